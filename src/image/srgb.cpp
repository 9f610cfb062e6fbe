// sRGB transfer functions in single precision, and their tables. The tables
// replace a powf per value in the 8- and 16-bit conversions.
#include "image/srgb.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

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

// Fills thresholds[1 .. count - 1] with the first float in (0, 1) whose code
// is k or more, by binary search over the floats' bit patterns (for positive
// floats the order of the patterns is the order of the values). codeOf must
// rise with its argument.
template<typename Code>
void findThresholds(float *thresholds, long count, Code codeOf)
{
    const std::uint32_t one = std::bit_cast<std::uint32_t>(1.0f);
    std::uint32_t low = 1;
    for (long k = 1; k < count; ++k) {
        std::uint32_t lo = low;
        std::uint32_t hi = one;
        while (lo < hi) {
            const std::uint32_t mid = lo + (hi - lo) / 2;
            if (long(codeOf(std::bit_cast<float>(mid))) >= k)
                hi = mid;
            else
                lo = mid + 1;
        }
        thresholds[k] = std::bit_cast<float>(lo);
        low = lo;
    }
}

// The 8-bit code by the 1/4096 table, and below kShadowLimit by stepping
// over the shadow thresholds from the code of the value's 1/4096 slice. This
// defines the codes; first8 and code8 find the same ones faster.
unsigned tableWalkCode8(float x, const SrgbTables &t)
{
    if (!(x > 0.0f))
        return 0;
    if (x >= 1.0f)
        return 255;
    if (x >= SrgbTables::kShadowLimit)
        return t.encode8[std::size_t(x * 4096.0f + 0.5f)];
    // x * 4096 is exact, so the slice start lies at or below x and its code
    // is at or below x's code.
    unsigned k = t.encode8[std::size_t(x * 4096.0f)];
    while (k + 1 < unsigned(SrgbTables::kShadowCodes) && t.shadow8[k + 1] <= x)
        ++k;
    return k;
}

// first8 from the walk's codes (they rise with the value), then each
// slice's first code.
void buildCodeSlices(SrgbTables &t)
{
    t.first8[0] = 0.0f;
    t.first8[256] = std::numeric_limits<float>::infinity();
    findThresholds(t.first8.data(), 256, [&t](float x) { return tableWalkCode8(x, t); });
    unsigned k = 0;
    for (std::uint32_t b = 0; b < std::uint32_t(SrgbTables::kCodeBuckets); ++b) {
        const float first = std::bit_cast<float>(b << SrgbTables::kCodeShift);
        while (t.first8[k + 1] <= first)
            ++k;
        t.code8[b] = std::uint8_t(k);
    }
}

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
    t.shadow8.fill(0.0f);
    findThresholds(t.shadow8.data(), SrgbTables::kShadowCodes,
                   [](float x) { return std::lround(linearToSrgb(x) * 255.0f); });
    buildCodeSlices(t);
    return t;
}

long referenceCode16(float x)
{
    return std::lround(linearToSrgb(x) * 65535.0f);
}

SrgbEncode16Tables buildEncode16Tables()
{
    SrgbEncode16Tables t;
    t.threshold.assign(65536, 0.0f);
    findThresholds(t.threshold.data(), 65536, referenceCode16);
    t.start.resize(SrgbEncode16Tables::kBuckets);
    unsigned k = 0;
    for (int b = 0; b < SrgbEncode16Tables::kBuckets; ++b) {
        const float x = float(b) / float(SrgbEncode16Tables::kBuckets); // exact
        while (k < 65535u && t.threshold[k + 1] <= x)
            ++k;
        t.start[std::size_t(b)] = std::uint16_t(k);
    }
    return t;
}

} // namespace

const SrgbEncode16Tables &srgbEncode16Tables()
{
    static const SrgbEncode16Tables tables = buildEncode16Tables();
    return tables;
}

const SrgbTables &srgbTables()
{
    static const SrgbTables tables = buildTables();
    return tables;
}

} // namespace pk::image
