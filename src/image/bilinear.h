// The one bilinear sampler of interleaved RGB float pixels, shared by the
// buffer's own sample, the geometry warp, the lens corrections and the spot
// heal. Header only, so that the hot loops inline it.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace pk::image {

// The four neighbours of one sample position and the fractions between them.
struct BilinearTap
{
    int x0 = 0;
    int y0 = 0;
    int x1 = 0;
    int y1 = 0;
    float fx = 0.0f;
    float fy = 0.0f;
};

// A position in pixel units (pixel centres at +0.5) as an offset from the
// first pixel centre, clamped to the outer centres, so that points beyond
// them repeat the edge pixels. NaN clamps like -infinity, to the first pixel.
inline double clampedCentre(double x, int size)
{
    return std::isnan(x) ? 0.0 : std::clamp(x - 0.5, 0.0, double(size - 1));
}
inline float clampedCentre(float x, int size)
{
    return std::isnan(x) ? 0.0f : std::clamp(x - 0.5f, 0.0f, float(size - 1));
}

// The tap at offsets u, v from clampedCentre. With double offsets the
// fractions are taken in double and then rounded; with float offsets they are
// taken in float, as the single-precision loops need.
inline BilinearTap bilinearTap(double u, double v, int width, int height)
{
    BilinearTap t;
    t.x0 = int(u);
    t.y0 = int(v);
    t.x1 = std::min(width - 1, t.x0 + 1);
    t.y1 = std::min(height - 1, t.y0 + 1);
    t.fx = float(u - t.x0);
    t.fy = float(v - t.y0);
    return t;
}
inline BilinearTap bilinearTap(float u, float v, int width, int height)
{
    BilinearTap t;
    t.x0 = int(u);
    t.y0 = int(v);
    t.x1 = std::min(width - 1, t.x0 + 1);
    t.y1 = std::min(height - 1, t.y0 + 1);
    t.fx = u - float(t.x0);
    t.fy = v - float(t.y0);
    return t;
}

// One channel of the sample: interpolated along x, then y, in float.
// pixels holds width x height RGB pixels, row after row.
inline float bilinearChannel(const float *pixels, int width, const BilinearTap &t, int channel)
{
    const std::ptrdiff_t stride = std::ptrdiff_t(width) * 3;
    const float *r0 = pixels + t.y0 * stride + channel;
    const float *r1 = pixels + t.y1 * stride + channel;
    const float p00 = r0[t.x0 * 3];
    const float p10 = r0[t.x1 * 3];
    const float p01 = r1[t.x0 * 3];
    const float p11 = r1[t.x1 * 3];
    const float top = p00 + (p10 - p00) * t.fx;
    const float bottom = p01 + (p11 - p01) * t.fx;
    return top + (bottom - top) * t.fy;
}

// All three channels of the sample.
inline std::array<float, 3> bilinearRgb(const float *pixels, int width, const BilinearTap &t)
{
    return {bilinearChannel(pixels, width, t, 0), bilinearChannel(pixels, width, t, 1),
            bilinearChannel(pixels, width, t, 2)};
}

// The sample at (x, y) in pixel units, clamped to the image, with the
// fractions taken in double.
inline std::array<float, 3> bilinearAt(const float *pixels, int width, int height, double x, double y)
{
    return bilinearRgb(pixels, width,
                       bilinearTap(clampedCentre(x, width), clampedCentre(y, height), width, height));
}

// One channel of the sample at (x, y), all in single precision.
inline float bilinearChannelAt(const float *pixels, int width, int height, int channel, float x, float y)
{
    return bilinearChannel(pixels, width,
                           bilinearTap(clampedCentre(x, width), clampedCentre(y, height), width, height),
                           channel);
}

} // namespace pk::image
