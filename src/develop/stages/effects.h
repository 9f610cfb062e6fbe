// The post-crop effects: a vignette in three styles and film grain, both
// defined over the whole output frame so that a region render matches the
// same part of a full render.
#pragma once

#include "develop/stages/effectfields.h"
#include "develop/stages/plane.h"
#include "image/cancelflag.h"

#include <QPoint>
#include <QSize>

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

// The vignette and the grain over an image of size as row passes reading the
// fields kept in fields (made there first when missing or made for other
// settings, frame or size): each does to row y what applyVignette or
// applyGrain with those fields does, so that both go over the rows in one
// sweep. An empty pass where the effect does nothing, or when cancelled while
// its field was made.
PixelRowPass vignetteRowPass(const Effects &effects, const OutputFrame &frame, const QSize &size,
                             pk::image::CancelFlag cancel, EffectFields &fields);
PixelRowPass grainRowPass(const Effects &effects, const OutputFrame &frame, const QSize &size,
                          pk::image::CancelFlag cancel, EffectFields &fields);

} // namespace pk::develop::stages
