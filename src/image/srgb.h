// The sRGB transfer functions and the process-wide look-up tables that the
// 8- and 16-bit conversions of ImageBuffer use.
#pragma once

#include <array>
#include <cstdint>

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
};

// The process-wide tables, built by the first caller (thread-safe).
const SrgbTables &srgbTables();

} // namespace pk::image
