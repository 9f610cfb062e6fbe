// The mask rasteriser: turns one local-adjustment mask (linear, radial and
// brush components combined in order) into a coverage map of 0..1 per pixel
// at a requested size, in source orientation.
#pragma once

#include "image/cancelflag.h"
#include "image/pixelallocator.h"

#include <QRect>
#include <QSize>

#include <vector>

namespace pk::image {
class ImageBuffer;
}
namespace pk::develop {
struct Mask;
struct MaskComponent;

// Coverage of mask at size (width x height floats, row-major, 0 = no effect,
// 1 = full), already multiplied by the mask's amount. Empty for an invalid or
// empty size; all zeros for a disabled or empty mask, and when cancelled
// between components. source (may be null) feeds brush auto-masking when it
// has exactly the requested size. Rows run on the global pool.
//
// With a part (a rectangle inside size), only that part's coverage comes
// back (part.width() x part.height() floats), each value equal to the one at
// the same place of the whole coverage; source is still the whole image.
// Empty for a part that is empty or reaches outside size.
pk::image::FloatVector rasterizeMask(const Mask &mask, const QSize &size,
                                     const pk::image::ImageBuffer *source, pk::image::CancelFlag cancel,
                                     const QRect &part = QRect());

} // namespace pk::develop

namespace pk::develop::stages {

// One brush dab prepared for painting at a given size.
struct PreparedDab
{
    double cx = 0.0;
    double cy = 0.0;
    double inner = 0.0; // full strength inside this radius (pixels)
    double outer = 0.0; // no effect outside this radius (pixels)
    float flow = 0.0f;
    bool erase = false;
    int x0 = 0;
    int x1 = 0;
    int y0 = 0;
    int y1 = 0;
    float reference[3] = {0.0f, 0.0f, 0.0f}; // sqrt of the source colour under the centre
};

// The usable dabs of a brush component (flow > 0, radius > 0, a box inside
// the image), in painting order. source (may be null) gives the auto-mask
// reference colours.
std::vector<PreparedDab> prepareDabs(const MaskComponent &component, const QSize &size,
                                     const pk::image::ImageBuffer *source);

// 1 inside inner, 0 outside outer, a smooth step in between.
float radialFalloff(double inner, double outer, double radius);

} // namespace pk::develop::stages
