// Compiled for AVX2 and nothing wider (no FMA, whose fused rounding would
// change bits); the shared headers are read first, for the baseline target.
#include "develop/stages/tonewide.h"

#include "develop/stages/lanes.h"
#include "develop/stages/lanes8.h"
#include "develop/stages/widetarget.h"

#if PK_WIDE_LANES

// Works the tone table and the highlight and shadow gain on eight RGB pixels at a time, for the
// row loops of tone.cpp. Each entry point takes whole groups of eight from the start of the row
// and returns how many pixels it finished; the caller steps on three floats for each and does the
// rest with its narrower loops. The arithmetic keeps the order of operations of those loops, so a
// change to a formula here has to be made there too.
PK_WIDE_TARGET_BEGIN

namespace pk::develop::stages {

namespace {

// lookupFour of tone.cpp at eight positions.
inline Lanes8 lookupEight(const float *table, Lanes8 q)
{
    // Capping the index at 4095 keeps the read of entry j + 1 within the table's 4097 entries. At
    // q = 2048.25 the result lies a quarter of the way from entry 2048 to 2049.
    const __m256i inside = _mm256_castps_si256((q < lanes8(4095.0f)).v);
    const __m256i j = _mm256_or_si256(_mm256_and_si256(inside, _mm256_cvttps_epi32(q.v)),
                                      _mm256_andnot_si256(inside, _mm256_set1_epi32(4095)));
    alignas(32) int at[8];
    _mm256_store_si256(reinterpret_cast<__m256i *>(at), j);
    const LanePair low = loadPairs(table, at);
    const LanePair high = loadPairs(table, at + 4);
    const Lanes8 a = joinLanes8(low.first.v, high.first.v);
    const Lanes8 b = joinLanes8(low.second.v, high.second.v);
    const Lanes8 v = a + (b - a) * (q - Lanes8{_mm256_cvtepi32_ps(j)});
    return select(v > lanes8(0.0f), v * v, lanes8(0.0f));
}

struct Rgb8
{
    Lanes8 r, g, b;
};

inline Rgb8 loadRgb8(const float *px)
{
    const RgbLanes low = loadRgbLanes(px);
    // Four interleaved pixels fill 12 floats, so the upper four lanes start there.
    const RgbLanes high = loadRgbLanes(px + 12);
    return {joinLanes8(low.r.v, high.r.v), joinLanes8(low.g.v, high.g.v), joinLanes8(low.b.v, high.b.v)};
}

inline void storeRgb8(float *px, Lanes8 r, Lanes8 g, Lanes8 b)
{
    storeRgbLanes(px, {lowHalf(r)}, {lowHalf(g)}, {lowHalf(b)});
    storeRgbLanes(px + 12, {highHalf(r)}, {highHalf(g)}, {highHalf(b)});
}

} // namespace

int toneLutEights(const float *table, float *px, int width)
{
    // Rounds down to whole groups: a width of 21 gives 16 and leaves 5 pixels to the caller.
    const int done = width / 8 * 8;
    const Lanes8 zero = lanes8(0.0f);
    for (int x = 0; x < done; x += 8, px += 24) {
        const auto [r, g, b] = loadRgb8(px);
        const Lanes8 n = maxOf(zero, (lanes8(0.2126f) * r + lanes8(0.7152f) * g + lanes8(0.0722f) * b
                                      + maxOf(r, maxOf(g, b)))
                                         * lanes8(0.5f));
        const Lanes8 out = lookupEight(table, sqrtOf(n) * lanes8(1024.0f));
        // Both ways are worked in every lane; where n is 0 the quotient is unusable, and this mask
        // drops it for the added difference.
        const LaneMask8 ratio = n > lanes8(1e-6f);
        const Lanes8 scale = out / n;
        const Lanes8 add = out - n;
        storeRgb8(px, select(ratio, r * scale, r + add), select(ratio, g * scale, g + add),
                  select(ratio, b * scale, b + add));
    }
    return done;
}

int highlightsShadowsEights(float *px, int width, const float *f, const float *rowH, const float *rowS, float h,
                            float s)
{
    const int done = width / 8 * 8;
    const Lanes8 zero = lanes8(0.0f);
    const Lanes8 one = lanes8(1.0f);
    for (int x = 0; x < done; x += 8, px += 24) {
        const Lanes8 fx = loadLanes8(f + x);
        const Lanes8 hh = clampOf((rowH ? loadLanes8(rowH + x) : zero) + lanes8(h), lanes8(-1.0f), one);
        const LaneMask8 onH = hh != zero && fx > lanes8(0.45f);
        const Lanes8 below = fx - lanes8(0.45f);
        // The two pieces meet at fx = 1, both giving 0.55 with slope 2, so the gain has no step
        // there.
        const Lanes8 t =
            select(fx <= one, below * below / lanes8(0.55f), (fx - one) * lanes8(2.0f) + lanes8(0.55f));
        Lanes8 L = select(onH, hh * lanes8(0.3f) * t / fx + one, one);
        const Lanes8 ss = clampOf((rowS ? loadLanes8(rowS + x) : zero) + lanes8(s), lanes8(-1.0f), one);
        const LaneMask8 onS = ss != zero && fx < lanes8(0.6f);
        const Lanes8 u = one - fx / lanes8(0.6f);
        // Builds on the highlight result, since both amounts act between 0.45 and 0.6. With ss =
        // -1 at fx = 0, L falls from 1 to 0.3 and the pixel is multiplied by 0.09.
        L = select(onS, L + ss * select(ss > zero, one, lanes8(0.7f)) * u * u, L);
        const LaneMask8 change = L != one;
        if (!laneBits(change))
            continue;
        const Lanes8 m = select(L > zero, L * L, zero);
        const Rgb8 in = loadRgb8(px);
        storeRgb8(px, select(change, in.r * m, in.r), select(change, in.g * m, in.g), select(change, in.b * m, in.b));
    }
    return done;
}

} // namespace pk::develop::stages

PK_WIDE_TARGET_END

#else

namespace pk::develop::stages {

// Returning 0 makes the caller start at the first pixel with its own loops.
int toneLutEights(const float *, float *, int)
{
    return 0;
}

int highlightsShadowsEights(float *, int, const float *, const float *, const float *, float, float)
{
    return 0;
}

} // namespace pk::develop::stages

#endif
