// Small image helpers shared by the pipeline tests.
#pragma once

#include "image/imagebuffer.h"

#include <algorithm>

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

} // namespace pk::test
