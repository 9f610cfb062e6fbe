// The fields of the post-crop effects that a stream of renders keeps: what
// the vignette and the grain compute from a pixel's place alone.
#pragma once

#include <QtGlobal>

#include <memory>

namespace pk::develop::stages {

// One value per pixel of an effect's part that depends only on where the
// pixel lies (the vignette's strength, the grain's noise), with what it was
// made from. Defined beside the effects; never changed once made.
struct EffectField;

// The position-only fields of the vignette and the grain, kept by a stream
// of renders so that renders whose effects settings, frame and size stay the
// same (a drag of any other setting) read them instead of computing them
// again. A field is replaced, never changed, so copies of a value share them
// safely across threads; a default value holds none.
struct EffectFields
{
    std::shared_ptr<const EffectField> vignette;
    std::shared_ptr<const EffectField> grain;

    // Bytes of the values held.
    qint64 bytes() const;
};

} // namespace pk::develop::stages
