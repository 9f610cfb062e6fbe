/*
 * Builds one synthetic three-channel float image on first request, hands out that same object from
 * then on, and copies images of that layout in bands of whole rows. Both loops write through one
 * pointer shared by the workers and rely on parallelForRows giving each call its own rows, so
 * neither takes a lock.
 */
#include "benchphoto.h"

#include "image/imagebuffer.h"
#include "image/parallelrows.h"

#include <QRandomGenerator>

#include <cstring>

namespace pk::bench {

using pk::image::ImageBuffer;

const ImageBuffer &noisyGradientPhoto()
{
    static const ImageBuffer image = [] {
        ImageBuffer img(kPhotoWidth, kPhotoHeight);
        float *px = img.data();
        // Each row's noise is seeded by the row, so the photo is the same
        // however the rows are split over the pool.
        pk::image::parallelForRows(kPhotoHeight, [&](int begin, int end) {
            for (int y = begin; y < end; ++y) {
                QRandomGenerator rng{quint32(y)};
                for (int x = 0; x < kPhotoWidth; ++x) {
                    // At x 3000, y 2000 the ramp gives 0.35 + 0.15 = 0.5 and the cells 7 + 5 are
                    // even, so nothing is added; at x 3200 the cells 8 + 5 are odd and base jumps
                    // by 0.1.
                    const float base = float(x) / kPhotoWidth * 0.7f + float(y) / kPhotoHeight * 0.3f
                        + (((x / 400) + (y / 400)) % 2 ? 0.1f : 0.0f);
                    float *p = px + (std::size_t(y) * kPhotoWidth + std::size_t(x)) * 3;
                    p[0] = base * 1.1f + float(rng.generateDouble()) * 0.05f;
                    p[1] = base + float(rng.generateDouble()) * 0.05f;
                    p[2] = base * 0.7f + float(rng.generateDouble()) * 0.05f;
                }
            }
        });
        return img;
    }();
    return image;
}

void parallelCopy(const ImageBuffer &source, ImageBuffer &target)
{
    float *out = target.data();
    const std::size_t rowValues = std::size_t(source.width()) * 3;
    pk::image::parallelForRows(source.height(), [&](int begin, int end) {
        // Rows lie back to back, so one memcpy moves the whole band: 10 rows of 6000 pixels are 10
        // * 18000 floats.
        std::memcpy(out + std::size_t(begin) * rowValues, source.constRow(begin),
                    std::size_t(end - begin) * rowValues * sizeof(float));
    });
}

} // namespace pk::bench
