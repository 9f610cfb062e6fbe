// Small image helpers shared by the pipeline tests.
#pragma once

#include "image/imagebuffer.h"

#include <algorithm>
#include <cstddef>

namespace pk::test {

// A width x height image with every pixel (r, g, b).
inline pk::image::ImageBuffer filledImage(int width, int height, float r, float g, float b)
{
    pk::image::ImageBuffer image(width, height);
    float *px = image.data();
    for (qint64 i = 0; i < image.pixelCount(); ++i) {
        px[3 * i] = r;
        px[3 * i + 1] = g;
        px[3 * i + 2] = b;
    }
    return image;
}

// A copy with its own pixels, so a stage working in place cannot reach the original.
inline pk::image::ImageBuffer deepCopy(const pk::image::ImageBuffer &image)
{
    pk::image::ImageBuffer copy = image;
    copy.detach();
    return copy;
}

// True when both images hold bit-identical values (sizes must match).
inline bool sameValues(const pk::image::ImageBuffer &a, const pk::image::ImageBuffer &b)
{
    return a.size() == b.size()
        && std::equal(a.constData(), a.constData() + a.pixelCount() * 3, b.constData());
}

// A deterministic textured image: gradients, a hard edge and a fine pattern,
// so that neighbourhood stages see detail at several scales.
inline pk::image::ImageBuffer edgedTexture(int width, int height)
{
    pk::image::ImageBuffer image(width, height);
    float *px = image.data();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            float *p = px + (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3;
            const float base = 0.05f + 0.6f * float(x) / float(width) + 0.2f * float(y) / float(height);
            const float pattern = ((x / 3 + y / 5) % 2) ? 0.04f : -0.04f;
            const float edge = x > width / 2 ? 0.15f : 0.0f;
            p[0] = base * 1.1f + pattern + edge;
            p[1] = base + pattern;
            p[2] = base * 0.8f - pattern + edge * 0.5f;
        }
    return image;
}

} // namespace pk::test
