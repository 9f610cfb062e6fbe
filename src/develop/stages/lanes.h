// Four floats worked on at once, for per-pixel passes whose square roots,
// divisions and branches keep the compiler from vectorising them (it may
// neither drop errno for sqrt nor speculate a division). Every operation is
// the single IEEE operation the scalar code does, so a pass written with
// these gives each pixel the very bits its scalar form gives; min, max and
// clamp keep std::min, std::max and std::clamp's argument order, which
// decides what a NaN gives. Only where SSE2 is there (every x86-64);
// elsewhere passes keep their scalar loops.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pk::develop::stages {

#if defined(__SSE2__)

struct Lanes
{
    __m128 v;
};

// A lane-wise truth value (all bits set or clear), as the comparisons give.
struct LaneMask
{
    __m128 v;
};

inline Lanes lanes(float x) { return {_mm_set1_ps(x)}; }
inline Lanes lanes(float a, float b, float c, float d) { return {_mm_setr_ps(a, b, c, d)}; }
inline Lanes loadLanes(const float *p) { return {_mm_loadu_ps(p)}; }
inline void storeLanes(float *p, Lanes x) { _mm_storeu_ps(p, x.v); }

inline Lanes operator+(Lanes a, Lanes b) { return {_mm_add_ps(a.v, b.v)}; }
inline Lanes operator-(Lanes a, Lanes b) { return {_mm_sub_ps(a.v, b.v)}; }
inline Lanes operator*(Lanes a, Lanes b) { return {_mm_mul_ps(a.v, b.v)}; }
inline Lanes operator/(Lanes a, Lanes b) { return {_mm_div_ps(a.v, b.v)}; }

inline LaneMask operator<(Lanes a, Lanes b) { return {_mm_cmplt_ps(a.v, b.v)}; }
inline LaneMask operator<=(Lanes a, Lanes b) { return {_mm_cmple_ps(a.v, b.v)}; }
inline LaneMask operator>(Lanes a, Lanes b) { return {_mm_cmpgt_ps(a.v, b.v)}; }
inline LaneMask operator>=(Lanes a, Lanes b) { return {_mm_cmpge_ps(a.v, b.v)}; }
inline LaneMask operator==(Lanes a, Lanes b) { return {_mm_cmpeq_ps(a.v, b.v)}; }
// True for a NaN, as != is.
inline LaneMask operator!=(Lanes a, Lanes b) { return {_mm_cmpneq_ps(a.v, b.v)}; }
inline LaneMask operator&&(LaneMask a, LaneMask b) { return {_mm_and_ps(a.v, b.v)}; }
inline LaneMask operator||(LaneMask a, LaneMask b) { return {_mm_or_ps(a.v, b.v)}; }
inline LaneMask operator!(LaneMask a) { return {_mm_xor_ps(a.v, _mm_castsi128_ps(_mm_set1_epi32(-1)))}; }
// Bit k set when lane k is true.
inline int laneBits(LaneMask m) { return _mm_movemask_ps(m.v); }

// yes where the mask is true, else no.
inline Lanes select(LaneMask m, Lanes yes, Lanes no)
{
    return {_mm_or_ps(_mm_and_ps(m.v, yes.v), _mm_andnot_ps(m.v, no.v))};
}

// std::min(a, b): b when b < a, else a.
inline Lanes minOf(Lanes a, Lanes b) { return {_mm_min_ps(b.v, a.v)}; }
// std::max(a, b): b when a < b, else a.
inline Lanes maxOf(Lanes a, Lanes b) { return {_mm_max_ps(b.v, a.v)}; }
// std::clamp(v, lo, hi), which is min(max(v, lo), hi).
inline Lanes clampOf(Lanes v, Lanes lo, Lanes hi) { return minOf(maxOf(v, lo), hi); }
inline Lanes sqrtOf(Lanes a) { return {_mm_sqrt_ps(a.v)}; }
inline Lanes absOf(Lanes a) { return {_mm_andnot_ps(_mm_set1_ps(-0.0f), a.v)}; }

// Entries at[k] and at[k] + 1 of table for four offsets: the first
// entries as one lane set and the second as another, each neighbouring pair
// read with one load (table look-ups with interpolation between entries).
struct LanePair
{
    Lanes first, second;
};
template <typename Offset>
inline LanePair loadPairs(const float *table, const Offset *at)
{
    const auto pair = [table](__m128 into, Offset k, bool high) {
        const __m64 *p = reinterpret_cast<const __m64 *>(table + k);
        return high ? _mm_loadh_pi(into, p) : _mm_loadl_pi(into, p);
    };
    const __m128 p01 = pair(pair(_mm_setzero_ps(), at[0], false), at[1], true);
    const __m128 p23 = pair(pair(_mm_setzero_ps(), at[2], false), at[3], true);
    return {{_mm_shuffle_ps(p01, p23, _MM_SHUFFLE(2, 0, 2, 0))}, {_mm_shuffle_ps(p01, p23, _MM_SHUFFLE(3, 1, 3, 1))}};
}

// Four interleaved RGB pixels at px (12 floats) as one lane set a channel:
// three loads and shuffles, which only move bits, instead of twelve single
// loads put together one by one.
struct RgbLanes
{
    Lanes r, g, b;
};
inline RgbLanes loadRgbLanes(const float *px)
{
    const __m128 a = _mm_loadu_ps(px);     // r0 g0 b0 r1
    const __m128 b = _mm_loadu_ps(px + 4); // g1 b1 r2 g2
    const __m128 c = _mm_loadu_ps(px + 8); // b2 r3 g3 b3
    const __m128 rTail = _mm_shuffle_ps(b, c, _MM_SHUFFLE(1, 0, 0, 2));
    const __m128 r = _mm_shuffle_ps(a, rTail, _MM_SHUFFLE(3, 0, 3, 0));
    const __m128 g = _mm_shuffle_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(0, 0, 1, 1)),
                                    _mm_shuffle_ps(b, c, _MM_SHUFFLE(2, 2, 3, 3)), _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 bl = _mm_shuffle_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(1, 1, 2, 2)),
                                     _mm_shuffle_ps(c, c, _MM_SHUFFLE(3, 3, 0, 0)), _MM_SHUFFLE(2, 0, 2, 0));
    return {{r}, {g}, {bl}};
}
// Writes lane k of r, g and b back as the k-th of the four pixels at px, as
// three stores of shuffled lanes.
inline void storeRgbLanes(float *px, Lanes r, Lanes g, Lanes b)
{
    const __m128 first = _mm_shuffle_ps(_mm_unpacklo_ps(r.v, g.v), _mm_shuffle_ps(b.v, r.v, _MM_SHUFFLE(1, 1, 0, 0)),
                                        _MM_SHUFFLE(2, 0, 1, 0));
    const __m128 second = _mm_shuffle_ps(_mm_shuffle_ps(g.v, b.v, _MM_SHUFFLE(1, 1, 1, 1)),
                                         _mm_shuffle_ps(r.v, g.v, _MM_SHUFFLE(2, 2, 2, 2)), _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 third = _mm_shuffle_ps(_mm_shuffle_ps(b.v, r.v, _MM_SHUFFLE(3, 3, 2, 2)),
                                        _mm_shuffle_ps(g.v, b.v, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(2, 0, 2, 0));
    _mm_storeu_ps(px, first);
    _mm_storeu_ps(px + 4, second);
    _mm_storeu_ps(px + 8, third);
}

#endif

} // namespace pk::develop::stages
