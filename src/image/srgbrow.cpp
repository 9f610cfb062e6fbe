// 8-bit sRGB encoding of whole rows. The vector form follows encodeSrgb8
// step for step: values at or below zero (and NaN) give 0, values at or
// above one give 255, and the rest take their slice's code and step over
// the slice's threshold; a lane whose slice would hold a second threshold,
// which the tables never have, is done by encodeSrgb8 itself.
#include "image/srgbrow.h"

#include "image/srgb.h"

#include <array>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define PK_SRGB_AVX512 1
#endif

namespace pk::image::detail {

void encodeSrgb8RowPortable(const float *in, std::uint8_t *out, std::ptrdiff_t count, const SrgbTables &tables)
{
    for (std::ptrdiff_t i = 0; i < count; ++i)
        out[i] = encodeSrgb8(in[i], tables);
}

#ifdef PK_SRGB_AVX512

namespace {

// The zero-masked forms of the intrinsics below give the plain forms'
// results; the plain forms' undefined inputs read as uninitialised values to
// the compiler.
//
// The slice codes as 32-bit words: a gather reads whole words, and a word
// read from a byte table would pass its end at the last slices.
struct SliceCodes
{
    std::array<std::int32_t, SrgbTables::kCodeBuckets> codes;

    explicit SliceCodes(const SrgbTables &tables)
    {
        for (std::size_t b = 0; b < codes.size(); ++b)
            codes[b] = tables.code8[b];
    }
};

__attribute__((target("avx512f"))) void encodeRowAvx512(const float *in, std::uint8_t *out, std::ptrdiff_t count,
                                                        const SrgbTables &tables)
{
    // The word copy is made once, of the process's one set of tables; any
    // other tables take the scalar code.
    static const SliceCodes slices(srgbTables());
    if (&tables != &srgbTables()) {
        encodeSrgb8RowPortable(in, out, count, tables);
        return;
    }
    const int *const codes = slices.codes.data();
    const float *const first = tables.first8.data();
    const __m512 zero = _mm512_setzero_ps();
    const __m512 oneValue = _mm512_set1_ps(1.0f);
    const __m512i oneCode = _mm512_set1_epi32(1);
    std::ptrdiff_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m512 x = _mm512_loadu_ps(in + i);
        // Ordered comparisons: NaN is neither above zero nor at one.
        const __mmask16 above = _mm512_cmp_ps_mask(x, zero, _CMP_GT_OQ);
        const __mmask16 whole = _mm512_cmp_ps_mask(x, oneValue, _CMP_GE_OQ);
        const __mmask16 inside = __mmask16(above & ~whole);
        const __m512i slice = _mm512_maskz_srli_epi32(0xFFFF, _mm512_castps_si512(x), SrgbTables::kCodeShift);
        __m512i k = _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), inside, slice, codes, 4);
        __m512 threshold = _mm512_mask_i32gather_ps(zero, inside, _mm512_add_epi32(k, oneCode), first, 4);
        const __mmask16 step = _mm512_mask_cmp_ps_mask(inside, threshold, x, _CMP_LE_OQ);
        k = _mm512_mask_add_epi32(k, step, k, oneCode);
        threshold = _mm512_mask_i32gather_ps(zero, inside, _mm512_add_epi32(k, oneCode), first, 4);
        const __mmask16 further = _mm512_mask_cmp_ps_mask(inside, threshold, x, _CMP_LE_OQ);
        k = _mm512_mask_mov_epi32(k, whole, _mm512_set1_epi32(255));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), _mm512_maskz_cvtepi32_epi8(0xFFFF, k));
        if (further) {
            for (int lane = 0; lane < 16; ++lane) {
                if (further & (1u << lane))
                    out[i + lane] = encodeSrgb8(in[i + lane], tables);
            }
        }
    }
    for (; i < count; ++i)
        out[i] = encodeSrgb8(in[i], tables);
}

} // namespace

#endif

EncodeSrgb8Row encodeSrgb8RowAvx512()
{
#ifdef PK_SRGB_AVX512
    if (__builtin_cpu_supports("avx512f"))
        return &encodeRowAvx512;
#endif
    return nullptr;
}

EncodeSrgb8Row encodeSrgb8Row()
{
    static const EncodeSrgb8Row chosen = [] {
        const EncodeSrgb8Row wide = encodeSrgb8RowAvx512();
        return wide ? wide : &encodeSrgb8RowPortable;
    }();
    return chosen;
}

} // namespace pk::image::detail
