// Rows of linear values encoded to 8-bit sRGB codes, value by value as
// encodeSrgb8 does, with an AVX-512 or AVX2 form picked at run time that
// gives the same bytes sixteen or eight values at a time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pk::image {

struct SrgbTables;

namespace detail {

// out[i] = encodeSrgb8(in[i], tables) for i in 0..count - 1.
using EncodeSrgb8Row = void (*)(const float *in, std::uint8_t *out, std::ptrdiff_t count,
                                const SrgbTables &tables);

// The plain loop, for every processor.
void encodeSrgb8RowPortable(const float *in, std::uint8_t *out, std::ptrdiff_t count, const SrgbTables &tables);
// The AVX-512 form; null when the processor or the build has none.
EncodeSrgb8Row encodeSrgb8RowAvx512();
// The AVX2 (with FMA) form; null when the processor or the build has none.
EncodeSrgb8Row encodeSrgb8RowAvx2();
// The AVX-512 form when there is one, else the AVX2 form, else the plain
// loop; chosen once.
EncodeSrgb8Row encodeSrgb8Row();

} // namespace detail

} // namespace pk::image
