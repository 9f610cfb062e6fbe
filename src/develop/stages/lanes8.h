// Eight floats worked on at once with AVX2, the wide twin of Lanes: the same
// operators and helpers, each the same single IEEE operation, so a pass
// written for both gives the same bits in either width. Every function here
// is compiled for AVX2 alone (never FMA, which would fuse a multiply and an
// add into one rounding) and may only run where wideLanesSupported() holds;
// code that calls them must be compiled for AVX2 too, so that they inline.
// PK_WIDE_LANES says whether this build has them (x86-64 with GCC or Clang).
#pragma once

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define PK_WIDE_LANES 1
#else
#define PK_WIDE_LANES 0
#endif

#if PK_WIDE_LANES

#include <immintrin.h>

#define PK_AVX2 __attribute__((target("avx2"), always_inline))

namespace pk::develop::stages {

struct Lanes8
{
    __m256 v;
};

// A lane-wise truth value (all bits set or clear), as the comparisons give.
struct LaneMask8
{
    __m256 v;
};

PK_AVX2 inline Lanes8 lanes8(float x) { return {_mm256_set1_ps(x)}; }
PK_AVX2 inline Lanes8 loadLanes8(const float *p) { return {_mm256_loadu_ps(p)}; }
PK_AVX2 inline void storeLanes8(float *p, Lanes8 x) { _mm256_storeu_ps(p, x.v); }
// Lanes 0-3 from low and 4-7 from high.
PK_AVX2 inline Lanes8 joinLanes8(__m128 low, __m128 high) { return {_mm256_set_m128(high, low)}; }
PK_AVX2 inline __m128 lowHalf(Lanes8 x) { return _mm256_castps256_ps128(x.v); }
PK_AVX2 inline __m128 highHalf(Lanes8 x) { return _mm256_extractf128_ps(x.v, 1); }

PK_AVX2 inline Lanes8 operator+(Lanes8 a, Lanes8 b) { return {_mm256_add_ps(a.v, b.v)}; }
PK_AVX2 inline Lanes8 operator-(Lanes8 a, Lanes8 b) { return {_mm256_sub_ps(a.v, b.v)}; }
PK_AVX2 inline Lanes8 operator*(Lanes8 a, Lanes8 b) { return {_mm256_mul_ps(a.v, b.v)}; }
PK_AVX2 inline Lanes8 operator/(Lanes8 a, Lanes8 b) { return {_mm256_div_ps(a.v, b.v)}; }

// The ordered, non-signalling predicates, as the SSE comparisons are.
PK_AVX2 inline LaneMask8 operator<(Lanes8 a, Lanes8 b) { return {_mm256_cmp_ps(a.v, b.v, _CMP_LT_OQ)}; }
PK_AVX2 inline LaneMask8 operator<=(Lanes8 a, Lanes8 b) { return {_mm256_cmp_ps(a.v, b.v, _CMP_LE_OQ)}; }
PK_AVX2 inline LaneMask8 operator>(Lanes8 a, Lanes8 b) { return {_mm256_cmp_ps(a.v, b.v, _CMP_GT_OQ)}; }
PK_AVX2 inline LaneMask8 operator>=(Lanes8 a, Lanes8 b) { return {_mm256_cmp_ps(a.v, b.v, _CMP_GE_OQ)}; }
PK_AVX2 inline LaneMask8 operator==(Lanes8 a, Lanes8 b) { return {_mm256_cmp_ps(a.v, b.v, _CMP_EQ_OQ)}; }
// True for a NaN, as != is.
PK_AVX2 inline LaneMask8 operator!=(Lanes8 a, Lanes8 b) { return {_mm256_cmp_ps(a.v, b.v, _CMP_NEQ_UQ)}; }
PK_AVX2 inline LaneMask8 operator&&(LaneMask8 a, LaneMask8 b) { return {_mm256_and_ps(a.v, b.v)}; }
PK_AVX2 inline LaneMask8 operator||(LaneMask8 a, LaneMask8 b) { return {_mm256_or_ps(a.v, b.v)}; }
PK_AVX2 inline LaneMask8 operator!(LaneMask8 a)
{
    return {_mm256_xor_ps(a.v, _mm256_castsi256_ps(_mm256_set1_epi32(-1)))};
}
// Bit k set when lane k is true.
PK_AVX2 inline int laneBits(LaneMask8 m) { return _mm256_movemask_ps(m.v); }

// yes where the mask is true, else no.
PK_AVX2 inline Lanes8 select(LaneMask8 m, Lanes8 yes, Lanes8 no) { return {_mm256_blendv_ps(no.v, yes.v, m.v)}; }

// std::min(a, b): b when b < a, else a.
PK_AVX2 inline Lanes8 minOf(Lanes8 a, Lanes8 b) { return {_mm256_min_ps(b.v, a.v)}; }
// std::max(a, b): b when a < b, else a.
PK_AVX2 inline Lanes8 maxOf(Lanes8 a, Lanes8 b) { return {_mm256_max_ps(b.v, a.v)}; }
// std::clamp(v, lo, hi), which is min(max(v, lo), hi).
PK_AVX2 inline Lanes8 clampOf(Lanes8 v, Lanes8 lo, Lanes8 hi) { return minOf(maxOf(v, lo), hi); }
PK_AVX2 inline Lanes8 sqrtOf(Lanes8 a) { return {_mm256_sqrt_ps(a.v)}; }
PK_AVX2 inline Lanes8 absOf(Lanes8 a) { return {_mm256_andnot_ps(_mm256_set1_ps(-0.0f), a.v)}; }

} // namespace pk::develop::stages

#endif
