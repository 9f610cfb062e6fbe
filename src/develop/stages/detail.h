// The detail stages: guided-filter noise reduction of luminance and colour in
// the signed-square-root space, and unsharp-mask sharpening with noise
// coring, a halo limit and an edge mask (which can be delivered as a plane).
#pragma once

#include "develop/stages/plane.h"
#include "image/cancelflag.h"

namespace pk::image {
class ImageBuffer;
}
namespace pk::develop {
struct Detail;
}

namespace pk::develop::stages {

// True when the settings ask for no noise reduction (both amounts <= 0).
bool noiseReductionOff(const Detail &detail);

// Smooths luminance and colour separately, in place. localNoise (per-pixel
// sums of mask coverage x noise amount / 100, of the image's size) adds to the
// luminance amount. Luminance always uses the finer filter; colour follows
// fast. Cancellation before the final pass leaves the image unchanged.
void applyNoiseReduction(pk::image::ImageBuffer &image, const Detail &detail, const Plane *localNoise,
                         double radiusScale, bool fast, pk::image::CancelFlag cancel);

// Sharpens the square-root luminance with an unsharp mask, multiplying the
// three channels of a pixel by one factor (so colours keep their ratios).
// localSharpness (of the image's size) adds to the amount. With mask given,
// the image is left alone and *mask receives the edge mask (1 on edges,
// 1 - s in flat areas) at the image's size.
void applySharpening(pk::image::ImageBuffer &image, const Detail &detail, const Plane *localSharpness,
                     double radiusScale, pk::image::CancelFlag cancel, Plane *mask = nullptr);

} // namespace pk::develop::stages
