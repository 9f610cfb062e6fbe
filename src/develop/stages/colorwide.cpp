// The eight-lane kit of colorLanes and the row loop that runs it. The kernel
// header is read under an AVX2 target (and nothing wider: no FMA, whose fused
// rounding would change bits), after every shared header has been read for
// the baseline target, so that only this file's own code uses AVX2.
#include "develop/stages/colorwide.h"

#include "develop/stages/lanes.h"
#include "develop/stages/lanes8.h"
#include "develop/stages/widetarget.h"

#include <algorithm>
#include <array>
#include <cmath>

#if PK_WIDE_LANES

PK_WIDE_TARGET_BEGIN

#include "develop/stages/colorlanes.h"

namespace pk::develop::stages {

namespace {

// The eight-lane kit: interleaved pixels and table look-ups go through the
// four-lane helpers a half at a time, which only move bits.
struct EightLanes
{
    using V = Lanes8;
    using M = LaneMask8;
    static constexpr int width = 8;
    static V all(float x) { return lanes8(x); }
    static V load(const float *p) { return loadLanes8(p); }
    static void store(float *p, V x) { storeLanes8(p, x); }
    static V set(const float *f) { return {_mm256_setr_ps(f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7])}; }
    static V truncate(V x) { return {_mm256_cvtepi32_ps(_mm256_cvttps_epi32(x.v))}; }
    static void loadRgb(const float *px, V &r, V &g, V &b)
    {
        const RgbLanes low = loadRgbLanes(px);
        const RgbLanes high = loadRgbLanes(px + 12);
        r = joinLanes8(low.r.v, high.r.v);
        g = joinLanes8(low.g.v, high.g.v);
        b = joinLanes8(low.b.v, high.b.v);
    }
    static void storeRgb(float *px, V r, V g, V b)
    {
        storeRgbLanes(px, {lowHalf(r)}, {lowHalf(g)}, {lowHalf(b)});
        storeRgbLanes(px + 12, {highHalf(r)}, {highHalf(g)}, {highHalf(b)});
    }
    static void hueEntries(const float *entries, V hue, V &e0, V &e1, V &e2, V &e3)
    {
        int index[8];
        float fraction[8];
        tableIndices(lowHalf(hue), index, fraction);
        tableIndices(highHalf(hue), index + 4, fraction + 4);
        __m128 low[4], high[4];
        hueEntriesOfFour(entries, index, fraction, low[0], low[1], low[2], low[3]);
        hueEntriesOfFour(entries, index + 4, fraction + 4, high[0], high[1], high[2], high[3]);
        e0 = joinLanes8(low[0], high[0]);
        e1 = joinLanes8(low[1], high[1]);
        e2 = joinLanes8(low[2], high[2]);
        e3 = joinLanes8(low[3], high[3]);
    }
    static void gradingFactors(const float *grading, V q, V &fr, V &fg, V &fb)
    {
        int index[8];
        float fraction[8];
        gradingIndices(lowHalf(q), index, fraction);
        gradingIndices(highHalf(q), index + 4, fraction + 4);
        __m128 low[3], high[3];
        gradingOfFour(grading, index, fraction, low[0], low[1], low[2]);
        gradingOfFour(grading, index + 4, fraction + 4, high[0], high[1], high[2]);
        fr = joinLanes8(low[0], high[0]);
        fg = joinLanes8(low[1], high[1]);
        fb = joinLanes8(low[2], high[2]);
    }
};

} // namespace

int colorEights(const ColorPlan &plan, bool vibranceOrSaturation, float *px, int width)
{
    const int done = width / 8 * 8;
    for (int x = 0; x < done; x += 8, px += 24)
        colorLanes<EightLanes>(plan, vibranceOrSaturation, px);
    return done;
}

} // namespace pk::develop::stages

PK_WIDE_TARGET_END

#else

namespace pk::develop::stages {

int colorEights(const ColorPlan &, bool, float *, int)
{
    return 0;
}

} // namespace pk::develop::stages

#endif
