// sRGB transfer functions in single precision, and their tables. The tables
// replace a powf per value in the 8- and 16-bit conversions.
#include "image/srgb.h"

#include <algorithm>
#include <cmath>

namespace pk::image {

float srgbToLinear(float x)
{
    if (x < 0.0f)
        return -srgbToLinear(-x);
    if (x <= 0.04045f)
        return x / 12.92f;
    return std::pow((x + 0.055f) / 1.055f, 2.4f);
}

float linearToSrgb(float x)
{
    if (x < 0.0f)
        return -linearToSrgb(-x);
    if (x <= 0.0031308f)
        return x * 12.92f;
    return 1.055f * std::pow(x, 0.41666666f) - 0.055f;
}

namespace {

SrgbTables buildTables()
{
    SrgbTables t;
    for (int i = 0; i < 256; ++i)
        t.decode8[std::size_t(i)] = srgbToLinear(float(i) / 255.0f);
    for (int i = 0; i < 65536; ++i)
        t.decode16[std::size_t(i)] = srgbToLinear(float(i) / 65535.0f);
    const float step = 1.0f / 4096.0f; // exactly 2^-12
    for (int i = 0; i <= 4096; ++i) {
        const long v = std::lround(linearToSrgb(float(i) * step) * 255.0f);
        t.encode8[std::size_t(i)] = std::uint8_t(std::clamp(v, 0L, 255L));
    }
    return t;
}

} // namespace

const SrgbTables &srgbTables()
{
    static const SrgbTables tables = buildTables();
    return tables;
}

} // namespace pk::image
