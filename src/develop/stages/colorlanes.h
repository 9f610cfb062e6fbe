// The colour pass on a group of neighbouring pixels, written once for any
// lane width: colour.cpp runs it four pixels at a time and colorwide.cpp
// eight at a time. A kit K names the width's lane types and the few steps
// that depend on it (moving interleaved pixels in and out, table look-ups);
// everything else is the same operators in the same order, so each pixel
// gets the bits colorPixel gives it in either width.
//
// Everything here has internal linkage on purpose: the eight-lane file
// compiles this header for AVX2, and a shared inline copy of any of it could
// otherwise be picked by the linker for the portable form too.
#pragma once

#include "develop/stages/color.h"
#include "develop/stages/lanes.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace pk::develop::stages {
namespace {

constexpr float kLumaR = 0.2126f;
constexpr float kLumaG = 0.7152f;
constexpr float kLumaB = 0.0722f;

inline float luma(float r, float g, float b)
{
    return kLumaR * r + kLumaG * g + kLumaB * b;
}

inline float tableAt(const std::array<float, 361> &table, float hue)
{
    const int i = std::clamp(int(hue), 0, 359); // hue is finite and >= 0 here
    return table[std::size_t(i)] + (table[std::size_t(i + 1)] - table[std::size_t(i)]) * (hue - float(i));
}

#if defined(__SSE2__)

// tableAt on the four interleaved tables at once: entry + (next - entry) * t
// for each of hue, saturation, luminance and mix.
inline __m128 entryAt(const float *entries, int index, float t)
{
    const __m128 a = _mm_loadu_ps(entries + 4 * index);
    const __m128 b = _mm_loadu_ps(entries + 4 * index + 4);
    return _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), _mm_set1_ps(t)));
}

// The grading multipliers (R, G, B and an unused fourth) at entry j with
// fraction t, as colorPixel interpolates them.
inline __m128 gradingAt(const float *grading, int j, float t)
{
    const __m128 a = _mm_loadu_ps(grading + 3 * j);
    const __m128 b = _mm_loadu_ps(grading + 3 * j + 3);
    return _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), _mm_set1_ps(t)));
}

template <typename K>
inline typename K::V lumaOf(typename K::V r, typename K::V g, typename K::V b)
{
    return K::all(kLumaR) * r + K::all(kLumaG) * g + K::all(kLumaB) * b;
}

// scaleAroundLuma on a group of pixels.
template <typename K>
inline void scaleLanesAroundLuma(typename K::V &r, typename K::V &g, typename K::V &b, typename K::V k)
{
    using V = typename K::V;
    const V zero = K::all(0.0f);
    const V one = K::all(1.0f);
    const V y = lumaOf<K>(r, g, b);
    const V mn = minOf(r, minOf(g, b));
    const V limited = select(y > mn, minOf(k, y / (y - mn)), k);
    k = select(k > one, select(mn >= zero, limited, one), k);
    r = (r - y) * k + y;
    g = (g - y) * k + y;
    b = (b - y) * k + y;
}

// std::exp2 of the lanes of stops named in bits, 1 in the others. The
// multipliers are put together in registers: lanes written one float at a
// time into memory and read back as one vector stall the load that follows.
// A stop of exactly 0 (a pixel without saturation) skips the call, whose
// answer there is exactly 1.
template <typename K>
inline typename K::V exp2OfLanes(typename K::V stops, int bits)
{
    float s[K::width];
    K::store(s, stops);
    float f[K::width];
    for (int k = 0; k < K::width; ++k)
        f[k] = (bits & (1 << k)) && s[k] != 0.0f ? std::exp2(s[k]) : 1.0f;
    return K::set(f);
}

// std::floor for values of magnitude below 2^31 other than -0: truncation,
// less one where it rounded up.
template <typename K>
inline typename K::V floorOf(typename K::V x)
{
    const typename K::V t = K::truncate(x);
    return t - select(t > x, K::all(1.0f), K::all(0.0f));
}

// The hue shift of colorPixel on a group of pixels whose shifted hues
// (turned, degrees plus 360) are positive and finite, for the lanes in on:
// hsvToRgb with its sector switch as selections, squared back to linear at
// the old luma.
template <typename K>
inline void shiftLaneHues(typename K::M on, typename K::V turned, typename K::V chroma, typename K::V value,
                          typename K::V &r, typename K::V &g, typename K::V &b)
{
    using V = typename K::V;
    using M = typename K::M;
    const V zero = K::all(0.0f);
    const V one = K::all(1.0f);
    V h = turned / K::all(60.0f);
    h = h - floorOf<K>(h / K::all(6.0f)) * K::all(6.0f);
    const V x = chroma * (one - absOf(h - K::all(2.0f) * floorOf<K>(h * K::all(0.5f)) - one));
    const V sector = floorOf<K>(h);
    const M s0 = sector == zero;
    const M s1 = sector == K::all(1.0f);
    const M s2 = sector == K::all(2.0f);
    const M s3 = sector == K::all(3.0f);
    const M s4 = sector == K::all(4.0f);
    // Sector 5 and anything outside 0 .. 5 take the last sector.
    const V c = chroma;
    const V add = value - chroma;
    V nr = select(s0, c, select(s1, x, select(s2 || s3, zero, select(s4, x, c)))) + add;
    V ng = select(s0, x, select(s1 || s2, c, select(s3, x, zero))) + add;
    V nb = select(s0 || s1, zero, select(s2, x, select(s3 || s4, c, x))) + add;
    nr = nr * nr;
    ng = ng * ng;
    nb = nb * nb;
    const V oldLuma = lumaOf<K>(r, g, b);
    const V newLuma = lumaOf<K>(nr, ng, nb);
    const M keep = newLuma > K::all(1e-9f) && oldLuma > zero;
    const V f = oldLuma / newLuma;
    nr = select(keep, nr * f, nr);
    ng = select(keep, ng * f, ng);
    nb = select(keep, nb * f, nb);
    r = select(on, nr, r);
    g = select(on, ng, g);
    b = select(on, nb, b);
}

// The hue shift of colorPixel on a group of pixels one at a time, for groups
// with a hue that is not finite.
template <typename K>
void shiftHuesOneByOne(const ColorPlan &plan, typename K::V H, typename K::V chroma, typename K::V value,
                       typename K::V &r, typename K::V &g, typename K::V &b)
{
    constexpr int n = K::width;
    float hues[n], rs[n], gs[n], bs[n], cs[n], vs[n];
    K::store(hues, H);
    K::store(rs, r);
    K::store(gs, g);
    K::store(bs, b);
    K::store(cs, chroma);
    K::store(vs, value);
    for (int k = 0; k < n; ++k) {
        const float shift = tableAt(plan.hueTable, hues[k]);
        if (shift != 0.0f && cs[k] > 1e-5f) {
            const std::array<float, 3> c = hsvToRgb(hues[k] + shift + 360.0f, cs[k], vs[k]);
            const float oldLuma = luma(rs[k], gs[k], bs[k]);
            float nr = c[0] * c[0];
            float ng = c[1] * c[1];
            float nb = c[2] * c[2];
            const float newLuma = luma(nr, ng, nb);
            if (newLuma > 1e-9f && oldLuma > 0.0f) {
                const float f = oldLuma / newLuma;
                nr *= f;
                ng *= f;
                nb *= f;
            }
            rs[k] = nr;
            gs[k] = ng;
            bs[k] = nb;
        }
    }
    r = K::load(rs);
    g = K::load(gs);
    b = K::load(bs);
}

// The colour pass of K::width neighbouring pixels at px, giving each the
// bits that colorPixel gives it: the branches become lane selections, and
// the table look-ups and the rare exp2 calls stay per pixel.
template <typename K>
inline void colorLanes(const ColorPlan &plan, bool vibranceOrSaturation, float *px)
{
    using V = typename K::V;
    using M = typename K::M;
    const V zero = K::all(0.0f);
    const V one = K::all(1.0f);
    V r, g, b;
    K::loadRgb(px, r, g, b);

    if (plan.calibrationActive) {
        const float *m = plan.matrix.data();
        const V oldMin = minOf(r, minOf(g, b));
        V nr = K::all(m[0]) * r + K::all(m[1]) * g + K::all(m[2]) * b;
        V ng = K::all(m[3]) * r + K::all(m[4]) * g + K::all(m[5]) * b;
        V nb = K::all(m[6]) * r + K::all(m[7]) * g + K::all(m[8]) * b;
        const V newMin = minOf(nr, minOf(ng, nb));
        const M guard = newMin < zero && oldMin >= zero;
        if (laneBits(guard)) {
            const V l = lumaOf<K>(nr, ng, nb);
            const M lift = l > zero;
            const V k = l / (l - newMin);
            nr = select(guard, select(lift, (nr - l) * k + l, zero), nr);
            ng = select(guard, select(lift, (ng - l) * k + l, zero), ng);
            nb = select(guard, select(lift, (nb - l) * k + l, zero), nb);
        }
        r = nr;
        g = ng;
        b = nb;
        if (plan.shadowsTint != 0.0f) {
            const V o = clampOf(K::all(2.0f) * sqrtOf(maxOf(zero, lumaOf<K>(r, g, b))), zero, one);
            const V a = (one - (K::all(3.0f) - K::all(2.0f) * o) * o * o) * K::all(plan.shadowsTint);
            r = r * (one + K::all(0.05f) * a);
            b = b * (one + K::all(0.05f) * a);
            g = g * (one - K::all(0.15f) * a);
        }
    }

    V H = zero;
    V chroma = zero;
    V value = zero;
    V sat = zero;
    if (plan.needsHue) {
        const V sr = sqrtOf(maxOf(zero, r));
        const V sg = sqrtOf(maxOf(zero, g));
        const V sb = sqrtOf(maxOf(zero, b));
        value = maxOf(sr, maxOf(sg, sb));
        chroma = value - minOf(sr, minOf(sg, sb));
        // One division for the three sectors: the numerator is chosen first.
        const M red = value == sr;
        const M green = value == sg;
        const V q = select(red, sg - sb, select(green, sb - sr, sr - sg)) / chroma;
        V h = select(red, q, q + select(green, K::all(2.0f), K::all(4.0f)));
        h = h * K::all(60.0f);
        h = select(h < zero, h + K::all(360.0f), h);
        H = select(chroma <= K::all(1e-6f), zero, minOf(h, K::all(359.999f)));
        sat = select(value > K::all(1e-6f), chroma / value, zero);
    }
    // The hue tables' entries of each pixel, read in one load per pixel and
    // turned into one lane set per table.
    V shift = zero;
    V saturationShift = zero;
    V luminanceShift = zero;
    V mixShift = zero;
    if (plan.hueActive || plan.saturationActive || plan.luminanceActive || plan.mixActive)
        K::hueEntries(plan.hueEntries.data(), H, shift, saturationShift, luminanceShift, mixShift);

    if (plan.hueActive) {
        const M on = shift != zero && chroma > K::all(1e-5f);
        if (laneBits(on)) {
            const V turned = H + shift + K::all(360.0f);
            // The lane form of hsvToRgb floors by truncation, which is
            // the floor for the hues a finite pixel gives; anything else
            // takes the scalar form.
            if (laneBits(on && !(turned > zero && turned < K::all(1e6f))))
                shiftHuesOneByOne<K>(plan, H, chroma, value, r, g, b);
            else
                shiftLaneHues<K>(on, turned, chroma, value, r, g, b);
        }
    }
    if (plan.saturationActive) {
        const V k = one + saturationShift;
        const M on = k != one;
        if (laneBits(on)) {
            V sr = r;
            V sg = g;
            V sb = b;
            scaleLanesAroundLuma<K>(sr, sg, sb, k);
            r = select(on, sr, r);
            g = select(on, sg, g);
            b = select(on, sb, b);
        }
    }
    const V ws = clampOf((sat - K::all(0.02f)) / K::all(0.28f), zero, one);
    const V S = (K::all(3.0f) - K::all(2.0f) * ws) * ws * ws;
    if (plan.luminanceActive) {
        const M on = luminanceShift != zero;
        if (const int bits = laneBits(on)) {
            const V f = exp2OfLanes<K>(S * luminanceShift, bits);
            r = select(on, r * f, r);
            g = select(on, g * f, g);
            b = select(on, b * f, b);
        }
    }
    if (plan.blackAndWhite) {
        V Y = lumaOf<K>(r, g, b);
        if (plan.mixActive) {
            const M on = mixShift != zero;
            if (const int bits = laneBits(on))
                Y = select(on, Y * exp2OfLanes<K>(S * mixShift, bits), Y);
        }
        r = g = b = Y;
    }
    if (plan.gradingActive) {
        const V l = lumaOf<K>(r, g, b);
        const V q = sqrtOf(select(l > zero, minOf(l, one), zero)) * K::all(256.0f);
        V fr, fg, fb;
        K::gradingFactors(plan.gradingTable.data(), q, fr, fg, fb);
        r = r * fr;
        g = g * fg;
        b = b * fb;
    }
    if (vibranceOrSaturation) {
        V k = K::all(plan.saturationFactor);
        const float v = plan.vibrance;
        if (v != 0.0f) {
            const V mx = maxOf(r, maxOf(g, b));
            const V p = select(mx > K::all(1e-6f),
                               clampOf((mx - maxOf(minOf(r, minOf(g, b)), zero)) / mx, zero, one), zero);
            if (v > 0.0f) {
                const V D = maxOf(zero, one - absOf(H - K::all(25.0f)) / K::all(20.0f));
                k = k * (one + (one - K::all(0.5f) * D) * K::all(v) * (one - p) * (one - p));
            } else {
                k = k * (one + (one - K::all(0.5f) * p) * K::all(v));
            }
        }
        scaleLanesAroundLuma<K>(r, g, b, k);
    }
    K::storeRgb(px, r, g, b);
}

// The entries tableAt reads for four hues: the clamped integer part (a NaN
// hue converts to the smallest int and reads entry 0, as in tableAt) and
// the fraction hue - index.
inline void tableIndices(__m128 hue, int *index, float *fraction)
{
    __m128i i = _mm_cvttps_epi32(hue);
    const __m128i first = _mm_setzero_si128();
    const __m128i last = _mm_set1_epi32(359);
    i = _mm_andnot_si128(_mm_cmplt_epi32(i, first), i);
    const __m128i over = _mm_cmpgt_epi32(i, last);
    i = _mm_or_si128(_mm_and_si128(over, last), _mm_andnot_si128(over, i));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(index), i);
    _mm_storeu_ps(fraction, _mm_sub_ps(hue, _mm_cvtepi32_ps(i)));
}

// The grading entries for four sqrt-encoded lumas q in 0 .. 256: truncation
// is there the scalar form's conversion, and 256 reads entry 255.
inline void gradingIndices(__m128 q, int *index, float *fraction)
{
    __m128i j = _mm_cvttps_epi32(q);
    const __m128i last = _mm_set1_epi32(255);
    const __m128i over = _mm_cmpgt_epi32(j, last);
    j = _mm_or_si128(_mm_and_si128(over, last), _mm_andnot_si128(over, j));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(index), j);
    _mm_storeu_ps(fraction, _mm_sub_ps(q, _mm_cvtepi32_ps(j)));
}

// The four tables' entries of four pixels (index and fraction from
// tableIndices), one register a table.
inline void hueEntriesOfFour(const float *entries, const int *index, const float *fraction, __m128 &e0, __m128 &e1,
                             __m128 &e2, __m128 &e3)
{
    e0 = entryAt(entries, index[0], fraction[0]);
    e1 = entryAt(entries, index[1], fraction[1]);
    e2 = entryAt(entries, index[2], fraction[2]);
    e3 = entryAt(entries, index[3], fraction[3]);
    _MM_TRANSPOSE4_PS(e0, e1, e2, e3);
}

// The grading multipliers of four pixels, one register a channel.
inline void gradingOfFour(const float *grading, const int *index, const float *fraction, __m128 &f0, __m128 &f1,
                          __m128 &f2)
{
    f0 = gradingAt(grading, index[0], fraction[0]);
    f1 = gradingAt(grading, index[1], fraction[1]);
    f2 = gradingAt(grading, index[2], fraction[2]);
    __m128 f3 = gradingAt(grading, index[3], fraction[3]);
    _MM_TRANSPOSE4_PS(f0, f1, f2, f3);
}

#endif

} // namespace
} // namespace pk::develop::stages
