// The sRGB transfer functions and the process-wide look-up tables that the
// 8- and 16-bit conversions of ImageBuffer use.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <vector>

namespace pk::image {

// Linear value of an sRGB-encoded value (single precision, odd for x < 0).
float srgbToLinear(float x);
// sRGB-encoded value of a linear value (single precision, odd for x < 0).
float linearToSrgb(float x);

// Tables built once per process and only read afterwards.
struct SrgbTables
{
    std::array<float, 256> decode8;      // srgbToLinear(i / 255)
    std::array<float, 65536> decode16;   // srgbToLinear(i / 65535)
    std::array<std::uint8_t, 4097> encode8; // lroundf(linearToSrgb(i / 4096) * 255)
    // shadow8[k]: the smallest float that encodes to the 8-bit code k or
    // more, for k in 1..kShadowCodes - 1 (shadow8[0] is 0). encode8 is too
    // coarse below kShadowLimit; there the code is found by stepping from the
    // table's code of the slice start over these thresholds, which gives
    // lround(linearToSrgb(x) * 255) to the bit without a powf.
    static constexpr int kShadowCodes = 64;
    static constexpr float kShadowLimit = 0.02f;
    std::array<float, kShadowCodes> shadow8;
    // The same codes found without branches on the value's range. first8[k]
    // is the smallest float whose code (by the two tables above) is k or
    // more, for k in 1..255; first8[0] is 0 and first8[256] infinity. The
    // floats in (0, 1) fall into kCodeBuckets slices by the top bits of
    // their patterns; code8[b] is the code of slice b's first float, and a
    // slice holds at most a few thresholds to step over.
    static constexpr int kCodeShift = 16;
    static constexpr int kCodeBuckets = 0x3f800000 >> kCodeShift; // the slices below 1.0f
    std::array<std::uint8_t, kCodeBuckets> code8;
    std::array<float, 257> first8;
};

// The 8-bit sRGB code of a linear value: 0 for x <= 0 or NaN, 255 for
// x >= 1, else lround(linearToSrgb(x) * 255) (to the bit below
// kShadowLimit; from the 1/4096 table above it).
inline std::uint8_t encodeSrgb8(float x, const SrgbTables &tables)
{
    if (!(x > 0.0f))
        return 0;
    if (x >= 1.0f)
        return 255;
    unsigned k = tables.code8[std::bit_cast<std::uint32_t>(x) >> SrgbTables::kCodeShift];
    // A slice of these tables holds at most one threshold: one step without
    // a branch, then a loop that only other tables would need.
    k += unsigned(tables.first8[k + 1] <= x);
    while (tables.first8[k + 1] <= x)
        ++k;
    return std::uint8_t(k);
}

// The process-wide tables, built by the first caller (thread-safe).
const SrgbTables &srgbTables();

// Tables that give lround(linearToSrgb(x) * 65535) without a powf. The
// encoding is monotonic, so the code of x is the last k whose threshold (the
// smallest float that encodes to k or more) is at most x; start gives, for
// each of kEncode16Buckets equal slices of [0, 1), the code of the slice's
// first value, so a lookup steps forward only a few thresholds.
struct SrgbEncode16Tables
{
    static constexpr int kBuckets = 1 << 18;
    std::vector<float> threshold;      // 65536 entries; threshold[0] is 0
    std::vector<std::uint16_t> start;  // kBuckets entries
};

// The process-wide 16-bit encoding tables, built by the first caller
// (thread-safe); kept apart from srgbTables so 8-bit work never builds them.
const SrgbEncode16Tables &srgbEncode16Tables();

// The 16-bit sRGB code of a linear value: 0 for x <= 0 or NaN, 65535 for
// x >= 1, else lround(linearToSrgb(x) * 65535), the same value to the bit.
inline std::uint16_t encodeSrgb16(float x, const float *threshold, const std::uint16_t *start)
{
    if (!(x > 0.0f))
        return 0;
    if (x >= 1.0f)
        return 65535;
    unsigned k = start[int(x * float(SrgbEncode16Tables::kBuckets))];
    while (k < 65535u && threshold[k + 1] <= x)
        ++k;
    return std::uint16_t(k);
}

} // namespace pk::image
