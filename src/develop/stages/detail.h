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

// The amounts of sharpening's per-pixel step, taken from the settings once.
struct SharpenStep
{
    float amount = 0.0f;    // the unsharp-mask gain
    float localGain = 1.0f; // what a local amount of 1 adds to it
    float coring = 0.0f;    // noise coring threshold
    float haloLimit = 0.04f;
    float masking = 0.0f;   // edge mask strength setting, 0 .. 1
    float maskLow = 0.0f;   // the edge mask's ramp, in gradient units
    float maskHigh = 0.015f;
    float maskFlat = 0.0f;  // how much flat areas are spared, 0 .. 1
};
SharpenStep sharpenStep(const Detail &detail);

// The per-pixel step of applySharpening, in place: each pixel's three
// channels are scaled by one factor from its square-root luminance `luma`,
// its blur `blurred` and its edge mask (from the gradient of `blurred`);
// local adds to the amount. The planes are of the image's size; rows go
// four pixels at a time with the bits of the one-pixel form.
void sharpenPixels(pk::image::ImageBuffer &image, const Plane &luma, const Plane &blurred, const Plane *local,
                   const SharpenStep &step, pk::image::CancelFlag cancel);

} // namespace pk::develop::stages
