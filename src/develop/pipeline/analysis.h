// Automatic analyses of a decoded photo: automatic tone, automatic and picked
// white balance, and an automatic black-and-white mix. Pure functions of their
// arguments, run on the calling thread, reporting no errors.
#pragma once

#include "develop/types.h"

#include <QPointF>

#include <array>

namespace pk::image {
class ImageBuffer;
}

namespace pk::develop {

struct DevelopSettings;

// A copy of current with exposure, contrast, highlights, shadows, whites,
// blacks, vibrance and saturation proposed from the image (after the current
// white balance); current unchanged for an empty image.
DevelopSettings autoTone(const pk::image::ImageBuffer &image, const SourceFacts &facts,
                         const DevelopSettings &current);

// The white balance that renders the image's grey areas neutral; the as-shot
// pair when the image is empty or has no usable pixel.
WhiteBalanceValue autoWhiteBalance(const pk::image::ImageBuffer &image, const SourceFacts &facts);

// The white balance that renders the small square around the normalised
// point ((0, 0) top-left, (1, 1) bottom-right) neutral; the as-shot pair when
// the image is empty or the square holds no colour.
WhiteBalanceValue pickWhiteBalance(const pk::image::ImageBuffer &image, const SourceFacts &facts,
                                   const QPointF &point);

// The eight bwMix values (red, orange, yellow, green, aqua, blue, purple,
// magenta) proposed from the image's colours; all 0 for an empty image.
std::array<double, 8> autoBlackWhiteMix(const pk::image::ImageBuffer &image);

} // namespace pk::develop
