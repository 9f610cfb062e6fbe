// The photo-sized image the pixel benchmarks share, and the plain parallel
// copy they are measured beside as the memory-speed yardstick.
#pragma once

namespace pk::image {
class ImageBuffer;
}

namespace pk::bench {

inline constexpr int kPhotoWidth = 6000;
inline constexpr int kPhotoHeight = 4000;

// A 6000 x 4000 smooth gradient with a little noise and hard edges every
// 400 pixels, so neighbourhood stages and edge masks see realistic,
// non-constant data. Built once, on first use, on every thread; the same
// values in every run.
const pk::image::ImageBuffer &noisyGradientPhoto();

// Copies source into target (which must have the same size and be private)
// row by row through parallelForRows.
void parallelCopy(const pk::image::ImageBuffer &source, pk::image::ImageBuffer &target);

} // namespace pk::bench
