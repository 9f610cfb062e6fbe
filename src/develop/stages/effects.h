// The post-crop effects: a vignette in three styles and film grain, both
// defined over the whole output frame so that a region render matches the
// same part of a full render.
#pragma once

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
void applyVignette(pk::image::ImageBuffer &image, const Effects &effects,
                   const OutputFrame &frame, pk::image::CancelFlag cancel);

// Adds deterministic grain in place: a pure function of each pixel's frame
// coordinates and the frame's scale. Does nothing when the amount is 0.
void applyGrain(pk::image::ImageBuffer &image, const Effects &effects,
                const OutputFrame &frame, pk::image::CancelFlag cancel);

} // namespace pk::develop::stages
