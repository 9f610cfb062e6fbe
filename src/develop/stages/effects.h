// The post-crop effects: a vignette in three styles and film grain, both
// defined over the whole output frame so that a region render matches the
// same part of a full render.
#pragma once

#include "image/cancelflag.h"

#include <QPoint>
#include <QSize>
#include <QtGlobal>

#include <memory>

namespace pk::image {
class ImageBuffer;
}

namespace pk::develop {
struct Effects;
}

namespace pk::develop::stages {

// Where the rendered pixels lie in the whole output frame.
struct OutputFrame
{
    // The whole output frame in output pixels.
    QSize fullSize;
    // The rendered image's top-left pixel inside the frame.
    QPoint offset;
    // Output pixels per pixel of the full-resolution photo.
    double scale = 1.0;
};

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

// Darkens (negative amount) or lightens the frame's edges in place. Does
// nothing when the amount is 0 or the frame is empty. Rows run in parallel
// and stop when cancel (may be null) is set, leaving the image partly done.
// With fields, the vignette's field is read from them when it was made for
// the same settings, frame and image size, else made whole and left there
// (not when cancelled); the pixels are the same either way.
void applyVignette(pk::image::ImageBuffer &image, const Effects &effects,
                   const OutputFrame &frame, pk::image::CancelFlag cancel,
                   EffectFields *fields = nullptr);

// Adds deterministic grain in place: a pure function of each pixel's frame
// coordinates and the frame's scale. Does nothing when the amount is 0.
// Fields are used and kept as by applyVignette.
void applyGrain(pk::image::ImageBuffer &image, const Effects &effects,
                const OutputFrame &frame, pk::image::CancelFlag cancel,
                EffectFields *fields = nullptr);

} // namespace pk::develop::stages
