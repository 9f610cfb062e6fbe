// The geometry stage: resamples the developed, uncropped image through its
// geometry plan into the output image of the requested size and region.
#pragma once

#include "image/cancelflag.h"
#include "image/imagebuffer.h"

#include <QRectF>
#include <QSize>

namespace pk::develop {

struct DevelopSettings;

// What the render driver asks of the geometry stage.
struct GeometryRequest
{
    // Box the output is fitted into (aspect kept, may enlarge); invalid or
    // empty = the plan's output size.
    QSize targetSize;
    // Part of the fitted output to produce, normalised to it; null or
    // invalid = all of it.
    QRectF region;
    // Plan without the crop.
    bool uncropped = false;
    // Preview quality: bilinear sampling, at most 2 x 2 sub-samples, no
    // pre-shrink.
    bool fast = false;
    // Cancellation flag; may be null.
    pk::image::CancelFlag cancel = nullptr;
};

// Applies orientation, flips, distortion, the warp and the crop, resampled to
// the fitted target size, and returns the region. The input is only read.
// Returns the input itself (shared) when nothing changes and the sizes agree;
// a null image for a null input or when cancelled. Pixels that map outside
// the source are black. Rows run on the global thread pool.
pk::image::ImageBuffer applyGeometry(const pk::image::ImageBuffer &image,
                                     const DevelopSettings &settings,
                                     const GeometryRequest &request);

} // namespace pk::develop
