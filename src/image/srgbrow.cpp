// 8-bit sRGB encoding of whole rows. The vector forms give encodeSrgb8's
// codes without reading memory per value: gathers from the tables cost
// more than all the arithmetic below on the processors we run on. It
// estimates each value's code from the sRGB curve, to within a hundredth of
// a code, which leaves one threshold that can still decide it: the nearest.
// That threshold comes from the table held in registers and one exact
// comparison settles the code, so the bytes are encodeSrgb8's.
#include "image/srgbrow.h"

#include "image/srgb.h"

#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define PK_SRGB_X86 1
#endif

namespace pk::image::detail {

void encodeSrgb8RowPortable(const float *in, std::uint8_t *out, std::ptrdiff_t count, const SrgbTables &tables)
{
    for (std::ptrdiff_t i = 0; i < count; ++i)
        out[i] = encodeSrgb8(in[i], tables);
}

#ifdef PK_SRGB_X86

namespace {

// Every lane: the zero-masked forms of the intrinsics below then give the
// plain forms' results; the plain forms' undefined inputs read as
// uninitialised values to the compiler.
constexpr __mmask16 kAll = 0xFFFF;

// first8[j] for sixteen j in 0..255, out of the table's first 256 entries
// held in sixteen registers: a two-register permute serves each 32 entries,
// and bits 5 to 7 of j pick among the eight.
__attribute__((target("avx512f"))) inline __m512 thresholdsAt(const __m512 *table, __m512i j)
{
    const __mmask16 bit5 = _mm512_test_epi32_mask(j, _mm512_set1_epi32(32));
    const __mmask16 bit6 = _mm512_test_epi32_mask(j, _mm512_set1_epi32(64));
    const __mmask16 bit7 = _mm512_test_epi32_mask(j, _mm512_set1_epi32(128));
    __m512 quarter[4];
    for (int q = 0; q < 4; ++q) {
        const __m512 *t = table + 4 * q;
        quarter[q] = _mm512_mask_blend_ps(bit5, _mm512_permutex2var_ps(t[0], j, t[1]),
                                          _mm512_permutex2var_ps(t[2], j, t[3]));
    }
    return _mm512_mask_blend_ps(bit7, _mm512_mask_blend_ps(bit6, quarter[0], quarter[1]),
                                _mm512_mask_blend_ps(bit6, quarter[2], quarter[3]));
}

// 255 times the sRGB curve at x, for x in (0, 1), to within about 0.01: on
// the power segment 2^(log2(x) / 2.4) from the exponent and mantissa, with
// polynomials fitted by least squares on [1, 2) (log2, error 1e-4) and on
// [0, 1) (exp2, error 4e-6). Other values give something finite or NaN,
// which the caller masks.
__attribute__((target("avx512f"))) inline __m512 approximateCode(__m512 x)
{
    const __m512 one = _mm512_set1_ps(1.0f);
    const __m512 e = _mm512_maskz_getexp_ps(kAll, x);
    const __m512 m = _mm512_sub_ps(_mm512_maskz_getmant_ps(kAll, x, _MM_MANT_NORM_1_2, _MM_MANT_SIGN_src), one);
    __m512 log2m = _mm512_set1_ps(-0.080010877f);
    log2m = _mm512_fmadd_ps(log2m, m, _mm512_set1_ps(0.315467609f));
    log2m = _mm512_fmadd_ps(log2m, m, _mm512_set1_ps(-0.672934193f));
    log2m = _mm512_fmadd_ps(log2m, m, _mm512_set1_ps(1.43730217f));
    log2m = _mm512_fmadd_ps(log2m, m, _mm512_set1_ps(0.000100189031f));
    const __m512 power = _mm512_mul_ps(_mm512_add_ps(e, log2m), _mm512_set1_ps(float(1.0 / 2.4)));
    const __m512 whole = _mm512_maskz_roundscale_ps(kAll, power, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
    const __m512 f = _mm512_sub_ps(power, whole);
    __m512 exp2f = _mm512_set1_ps(0.0136839828f);
    exp2f = _mm512_fmadd_ps(exp2f, f, _mm512_set1_ps(0.0517177357f));
    exp2f = _mm512_fmadd_ps(exp2f, f, _mm512_set1_ps(0.241621322f));
    exp2f = _mm512_fmadd_ps(exp2f, f, _mm512_set1_ps(0.692969551f));
    exp2f = _mm512_fmadd_ps(exp2f, f, _mm512_set1_ps(1.0000036f));
    const __m512 root = _mm512_maskz_scalef_ps(kAll, exp2f, whole);
    const __m512 curve = _mm512_fmadd_ps(root, _mm512_set1_ps(float(255.0 * 1.055)), _mm512_set1_ps(float(-255.0 * 0.055)));
    const __mmask16 linear = _mm512_cmp_ps_mask(x, _mm512_set1_ps(0.0031308f), _CMP_LE_OQ);
    return _mm512_mask_mul_ps(curve, linear, x, _mm512_set1_ps(float(255.0 * 12.92)));
}

__attribute__((target("avx512f"))) void encodeRowAvx512(const float *in, std::uint8_t *out, std::ptrdiff_t count,
                                                        const SrgbTables &tables)
{
    // The estimate follows the sRGB curve; other tables take the scalar code.
    if (&tables != &srgbTables()) {
        encodeSrgb8RowPortable(in, out, count, tables);
        return;
    }
    __m512 table[16];
    for (int q = 0; q < 16; ++q)
        table[q] = _mm512_loadu_ps(tables.first8.data() + 16 * q);
    const __m512 zero = _mm512_setzero_ps();
    const __m512 oneValue = _mm512_set1_ps(1.0f);
    const __m512i oneCode = _mm512_set1_epi32(1);
    std::ptrdiff_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m512 x = _mm512_loadu_ps(in + i);
        // Ordered comparisons: NaN is neither above zero nor at one.
        const __mmask16 above = _mm512_cmp_ps_mask(x, zero, _CMP_GT_OQ);
        const __mmask16 whole = _mm512_cmp_ps_mask(x, oneValue, _CMP_GE_OQ);
        // Code k begins at first8[k]. The estimate lies within 0.01 of a
        // point inside code k's span, so the threshold nearest to it, j, is
        // k's or k + 1's: the code is j - 1, or j once x reaches first8[j].
        // j is kept to 1 .. 255, which keeps that true at both ends.
        __m512i j = _mm512_maskz_cvtps_epi32(kAll, _mm512_add_ps(approximateCode(x), _mm512_set1_ps(0.5f)));
        j = _mm512_maskz_max_epi32(kAll, _mm512_maskz_min_epi32(kAll, j, _mm512_set1_epi32(255)), oneCode);
        const __mmask16 reached = _mm512_cmp_ps_mask(x, thresholdsAt(table, j), _CMP_GE_OQ);
        __m512i k = _mm512_mask_sub_epi32(j, __mmask16(~reached), j, oneCode);
        k = _mm512_maskz_mov_epi32(above, k);
        k = _mm512_mask_mov_epi32(k, whole, _mm512_set1_epi32(255));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), _mm512_maskz_cvtepi32_epi8(kAll, k));
    }
    for (; i < count; ++i)
        out[i] = encodeSrgb8(in[i], tables);
}

// The same estimate with AVX2 and FMA, eight values at a time: the
// exponent and mantissa come from the bits (every value the curve part
// decides is a normal float), the power of two is put into the exponent
// bits, and the threshold nearest to the estimate is gathered from the
// table, as these registers cannot hold it. Every step gives the bits of
// its AVX-512 counterpart, so the codes are the same.
__attribute__((target("avx2,fma"))) inline __m256 approximateCodeAvx2(__m256 x)
{
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256i bits = _mm256_castps_si256(x);
    const __m256 e = _mm256_cvtepi32_ps(
        _mm256_sub_epi32(_mm256_srli_epi32(_mm256_and_si256(bits, _mm256_set1_epi32(0x7f800000)), 23),
                         _mm256_set1_epi32(127)));
    const __m256 m = _mm256_sub_ps(
        _mm256_castsi256_ps(_mm256_or_si256(_mm256_and_si256(bits, _mm256_set1_epi32(0x007fffff)),
                                            _mm256_set1_epi32(0x3f800000))),
        one);
    __m256 log2m = _mm256_set1_ps(-0.080010877f);
    log2m = _mm256_fmadd_ps(log2m, m, _mm256_set1_ps(0.315467609f));
    log2m = _mm256_fmadd_ps(log2m, m, _mm256_set1_ps(-0.672934193f));
    log2m = _mm256_fmadd_ps(log2m, m, _mm256_set1_ps(1.43730217f));
    log2m = _mm256_fmadd_ps(log2m, m, _mm256_set1_ps(0.000100189031f));
    const __m256 power = _mm256_mul_ps(_mm256_add_ps(e, log2m), _mm256_set1_ps(float(1.0 / 2.4)));
    const __m256 whole = _mm256_floor_ps(power);
    const __m256 f = _mm256_sub_ps(power, whole);
    __m256 exp2f = _mm256_set1_ps(0.0136839828f);
    exp2f = _mm256_fmadd_ps(exp2f, f, _mm256_set1_ps(0.0517177357f));
    exp2f = _mm256_fmadd_ps(exp2f, f, _mm256_set1_ps(0.241621322f));
    exp2f = _mm256_fmadd_ps(exp2f, f, _mm256_set1_ps(0.692969551f));
    exp2f = _mm256_fmadd_ps(exp2f, f, _mm256_set1_ps(1.0000036f));
    // whole is a small whole number for the values that reach the curve
    // (x in (0.0031308, 1) gives -4 .. 0); others are masked by the caller,
    // so it is clamped only to keep their exponent bits in range.
    const __m256i n = _mm256_max_epi32(_mm256_min_epi32(_mm256_cvtps_epi32(whole), _mm256_set1_epi32(127)),
                                       _mm256_set1_epi32(-126));
    const __m256 scale = _mm256_castsi256_ps(_mm256_slli_epi32(_mm256_add_epi32(n, _mm256_set1_epi32(127)), 23));
    const __m256 root = _mm256_mul_ps(exp2f, scale);
    const __m256 curve =
        _mm256_fmadd_ps(root, _mm256_set1_ps(float(255.0 * 1.055)), _mm256_set1_ps(float(-255.0 * 0.055)));
    const __m256 linear = _mm256_cmp_ps(x, _mm256_set1_ps(0.0031308f), _CMP_LE_OQ);
    return _mm256_blendv_ps(curve, _mm256_mul_ps(x, _mm256_set1_ps(float(255.0 * 12.92))), linear);
}

__attribute__((target("avx2,fma"))) void encodeRowAvx2(const float *in, std::uint8_t *out, std::ptrdiff_t count,
                                                       const SrgbTables &tables)
{
    if (&tables != &srgbTables()) {
        encodeSrgb8RowPortable(in, out, count, tables);
        return;
    }
    const float *const first8 = tables.first8.data();
    const __m256 zero = _mm256_setzero_ps();
    const __m256 oneValue = _mm256_set1_ps(1.0f);
    const __m256i oneCode = _mm256_set1_epi32(1);
    const __m256i allCodes = _mm256_set1_epi32(255);
    std::ptrdiff_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256 x = _mm256_loadu_ps(in + i);
        // Ordered comparisons: NaN is neither above zero nor at one.
        const __m256i above = _mm256_castps_si256(_mm256_cmp_ps(x, zero, _CMP_GT_OQ));
        const __m256i whole = _mm256_castps_si256(_mm256_cmp_ps(x, oneValue, _CMP_GE_OQ));
        // As in the AVX-512 form: j, the threshold nearest to the estimate,
        // kept to 1 .. 255, is k's or k + 1's.
        __m256i j = _mm256_cvtps_epi32(_mm256_add_ps(approximateCodeAvx2(x), _mm256_set1_ps(0.5f)));
        j = _mm256_max_epi32(_mm256_min_epi32(j, allCodes), oneCode);
        const __m256 threshold = _mm256_i32gather_ps(first8, j, 4);
        const __m256i reached = _mm256_castps_si256(_mm256_cmp_ps(x, threshold, _CMP_GE_OQ));
        // reached is all ones (-1) where x reached first8[j]: k = j - 1 + 1.
        __m256i k = _mm256_add_epi32(_mm256_sub_epi32(j, oneCode), _mm256_and_si256(reached, oneCode));
        k = _mm256_and_si256(k, above);
        k = _mm256_blendv_epi8(k, allCodes, whole);
        // Eight codes of 0 .. 255 in the low bytes of the words, packed.
        const __m256i words = _mm256_packus_epi32(k, k);
        const __m256i bytes = _mm256_packus_epi16(words, words);
        const std::uint32_t low = std::uint32_t(_mm256_extract_epi32(bytes, 0));
        const std::uint32_t high = std::uint32_t(_mm256_extract_epi32(bytes, 4));
        std::memcpy(out + i, &low, 4);
        std::memcpy(out + i + 4, &high, 4);
    }
    for (; i < count; ++i)
        out[i] = encodeSrgb8(in[i], tables);
}

} // namespace

#endif

EncodeSrgb8Row encodeSrgb8RowAvx2()
{
#ifdef PK_SRGB_X86
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
        return &encodeRowAvx2;
#endif
    return nullptr;
}

EncodeSrgb8Row encodeSrgb8RowAvx512()
{
#ifdef PK_SRGB_X86
    if (__builtin_cpu_supports("avx512f"))
        return &encodeRowAvx512;
#endif
    return nullptr;
}

EncodeSrgb8Row encodeSrgb8Row()
{
    static const EncodeSrgb8Row chosen = [] {
        if (const EncodeSrgb8Row wide = encodeSrgb8RowAvx512())
            return wide;
        const EncodeSrgb8Row avx2 = encodeSrgb8RowAvx2();
        return avx2 ? avx2 : &encodeSrgb8RowPortable;
    }();
    return chosen;
}

} // namespace pk::image::detail
