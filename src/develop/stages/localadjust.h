// Local adjustments: which masks take part, the coverage records the stages
// receive, the summed strength planes of the neighbourhood stages, and the
// per-pixel local stages (exposure/temperature/tint, contrast/whites/blacks,
// saturation/colour).
#pragma once

#include "develop/stages/plane.h"
#include "image/cancelflag.h"

#include <vector>

namespace pk::image {
class ImageBuffer;
}
namespace pk::develop {
struct Mask;
struct MaskAdjust;
}

namespace pk::develop::stages {

// An active mask prepared for one render. adjust points into the settings
// being rendered, which outlive the render; coverage has the working image's
// size and already carries the mask's amount.
struct LocalMask
{
    const MaskAdjust *adjust = nullptr;
    Plane coverage;
};

// The per-pixel sum over the masks of coverage x (amount clamped to
// -100..100, / 100) for one of the sixteen amounts (e.g. &MaskAdjust::texture);
// empty when no mask sets it.
Plane localAmountPlane(const std::vector<LocalMask> &masks, double MaskAdjust::*amount);

// Local exposure (with highlight roll-off), temperature and tint, mask by
// mask in list order; pixels with coverage <= 0 are untouched.
void applyLocalLinear(pk::image::ImageBuffer &image, const std::vector<LocalMask> &masks,
                      pk::image::CancelFlag cancel);

// Local contrast, whites and blacks through each mask's own tone table,
// blended by coverage.
void applyLocalTone(pk::image::ImageBuffer &image, const std::vector<LocalMask> &masks,
                    pk::image::CancelFlag cancel);

// Local saturation (gamut-guarded when raising) and colour tint.
void applyLocalColor(pk::image::ImageBuffer &image, const std::vector<LocalMask> &masks,
                     pk::image::CancelFlag cancel);

} // namespace pk::develop::stages
