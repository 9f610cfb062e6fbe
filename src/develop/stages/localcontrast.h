// Texture, clarity and dehaze: local contrast from edge-aware bases of two
// sizes, and dark-channel haze removal (or added haze for negative amounts).
#pragma once

#include "develop/stages/plane.h"
#include "image/cancelflag.h"

namespace pk::image {
class ImageBuffer;
}

namespace pk::develop::stages {

// Adds back fine (texture) and midtone-weighted coarse (clarity) detail of
// the square-root norm with a gain, in place; the channels keep their ratios.
// Amounts are -1..1; local planes (of the image's size, may be null) add to
// them. radiusScale is working pixels per full-resolution pixel.
void applyLocalContrast(pk::image::ImageBuffer &image, float texture, float clarity,
                        const Plane *localTexture, const Plane *localClarity, double radiusScale,
                        bool fast, pk::image::CancelFlag cancel);

// Removes haze (amount > 0) with a dark-channel model and the atmospheric
// light of the brightest 1 % of the reduced dark channel, or blends towards a
// haze level (amount < 0), in place. The local plane (may be null) adds to
// the amount. The atmospheric light is taken from the image itself unless
// given (dehazeLight of the whole picture, when the image is a part of it).
void applyDehaze(pk::image::ImageBuffer &image, float amount, const Plane *localDehaze,
                 double radiusScale, bool fast, pk::image::CancelFlag cancel,
                 const float *light = nullptr);

// Dehaze's per-pixel step, in place: each pixel's strength is its local
// amount (local may be null) plus amount, clamped to -1..1; a positive one
// lifts the pixel by the transmission of its refined dark value (the smaller
// of refined and dark) under the atmospheric light, a negative one blends it
// towards the haze level. Planes must have the image's size (else nothing is
// done; a local plane of another size is ignored).
void dehazePixels(pk::image::ImageBuffer &image, const Plane &refined, const Plane &dark, const Plane *local,
                  float amount, float light, pk::image::CancelFlag cancel);

// The atmospheric light that applyDehaze takes from this image; NaN for a
// null image or when cancelled.
float dehazeLight(const pk::image::ImageBuffer &image, double radiusScale, bool fast,
                  pk::image::CancelFlag cancel);

// The block size of dehaze's reduced planes at this radius scale.
int dehazeBlock(double radiusScale, bool fast);

// The atmospheric light of a reduced dark plane and its matching reduced
// measure plane: the mean measure at the brightest max(1, K / 100) dark
// samples (ties: lower index first), clamped to 0.4..1.
float atmosphericLight(const Plane &dark, const Plane &measure);

} // namespace pk::develop::stages
