// The colour pass. Hue-dependent amounts are tabulated at one-degree steps and
// grading at 256 luma steps, so a pixel costs the same whatever the number of
// bands and wheels set; the hue analysis runs only when a table needs it.
// Rows go four pixels at a time (colorFour): the square roots and divisions
// of the hue analysis and the branches of the gamut guards were most of the
// pass in scalar form. Each pixel still gets its scalar result bit for bit.
#include "develop/stages/color.h"

#include "develop/settings/developsettings.h"
#include "develop/settings/settingvalues.h"
#include "develop/stages/lanes.h"
#include "develop/stages/plane.h"
#include "image/imagebuffer.h"

#include <algorithm>
#include <cmath>

namespace pk::develop::stages {

namespace {

constexpr float kLumaR = 0.2126f;
constexpr float kLumaG = 0.7152f;
constexpr float kLumaB = 0.0722f;
constexpr float kBandCentres[9] = {0, 30, 60, 120, 180, 240, 270, 300, 360};

inline float luma(float r, float g, float b)
{
    return kLumaR * r + kLumaG * g + kLumaB * b;
}

inline float tableAt(const std::array<float, 361> &table, float hue)
{
    const int i = std::clamp(int(hue), 0, 359); // hue is finite and >= 0 here
    return table[std::size_t(i)] + (table[std::size_t(i + 1)] - table[std::size_t(i)]) * (hue - float(i));
}

// Scales the chroma of (r, g, b) around its luma by k; never pushes a channel
// below 0 and never boosts a pixel that already has a negative channel.
inline void scaleAroundLuma(float &r, float &g, float &b, float k)
{
    const float y = luma(r, g, b);
    if (k > 1.0f) {
        const float mn = std::min(r, std::min(g, b));
        if (mn >= 0.0f) {
            if (y > mn)
                k = std::min(k, y / (y - mn));
        } else {
            k = 1.0f;
        }
    }
    r = (r - y) * k + y;
    g = (g - y) * k + y;
    b = (b - y) * k + y;
}

// Inlined into the per-pixel pass; rgbToHsv is the public face of it.
inline Hsv hsvOf(float r, float g, float b)
{
    const float sr = std::sqrt(std::max(0.0f, r));
    const float sg = std::sqrt(std::max(0.0f, g));
    const float sb = std::sqrt(std::max(0.0f, b));
    Hsv out;
    out.value = std::max(sr, std::max(sg, sb));
    out.chroma = out.value - std::min(sr, std::min(sg, sb));
    if (out.chroma <= 1e-6f)
        return out;
    float h;
    if (out.value == sr)
        h = (sg - sb) / out.chroma;
    else if (out.value == sg)
        h = (sb - sr) / out.chroma + 2.0f;
    else
        h = (sr - sg) / out.chroma + 4.0f;
    h *= 60.0f;
    if (h < 0.0f)
        h += 360.0f;
    out.hue = std::min(h, 359.999f);
    return out;
}

void calibrationMatrix(ColorPlan &plan, const Calibration &c)
{
    if (c.shadowsTint == 0.0 && c.redHue == 0.0 && c.redSaturation == 0.0 && c.greenHue == 0.0
        && c.greenSaturation == 0.0 && c.blueHue == 0.0 && c.blueSaturation == 0.0)
        return;
    plan.calibrationActive = true;
    plan.shadowsTint = float(clampSetting(c.shadowsTint, -100.0, 100.0) / 100.0);
    const double rh = clampSetting(c.redHue / 100.0, -1.0, 1.0);
    const double rs = clampSetting(c.redSaturation / 100.0, -1.0, 1.0);
    const double gh = clampSetting(c.greenHue / 100.0, -1.0, 1.0);
    const double gs = clampSetting(c.greenSaturation / 100.0, -1.0, 1.0);
    const double bh = clampSetting(c.blueHue / 100.0, -1.0, 1.0);
    const double bs = clampSetting(c.blueSaturation / 100.0, -1.0, 1.0);
    // Each row sums to 1, so neutral greys stay neutral.
    const double m = 0.25 * std::max(0.0, -gh) - 0.2 * gs;
    const double o = 0.25 * std::max(0.0, bh) - 0.2 * bs;
    const double nR = 1.0 + m + o;
    const double t = 0.25 * std::max(0.0, rh) - 0.2 * rs;
    const double f = 0.25 * std::max(0.0, -bh) - 0.2 * bs;
    const double nG = 1.0 + t + f;
    const double l = 0.25 * std::max(0.0, -rh) - 0.2 * rs;
    const double e = 0.25 * std::max(0.0, gh) - 0.2 * gs;
    const double nB = 1.0 + l + e;
    plan.matrix = {float(1.0 / nR), float(m / nR), float(o / nR), float(t / nG), float(1.0 / nG),
                   float(f / nG),   float(l / nB), float(e / nB), float(1.0 / nB)};
}

void buildHslTables(ColorPlan &plan, const DevelopSettings &s)
{
    plan.blackAndWhite = s.treatment == Treatment::BlackWhite;
    std::array<float, 8> hue{};
    std::array<float, 8> sat{};
    std::array<float, 8> lum{};
    std::array<float, 8> mix{};
    bool anyHue = false;
    bool anySat = false;
    bool anyLum = false;
    bool anyMix = false;
    for (std::size_t k = 0; k < 8; ++k) {
        anyHue = anyHue || s.hsl[k].hue != 0.0;
        anySat = anySat || s.hsl[k].saturation != 0.0;
        anyLum = anyLum || s.hsl[k].luminance != 0.0;
        anyMix = anyMix || s.bwMix[k] != 0.0;
        hue[k] = float(clampSetting(s.hsl[k].hue, -100.0, 100.0) * 0.3);
        sat[k] = float(clampSetting(s.hsl[k].saturation, -100.0, 100.0) / 100.0);
        lum[k] = float(clampSetting(s.hsl[k].luminance, -100.0, 100.0) / 100.0);
        mix[k] = float(clampSetting(s.bwMix[k], -100.0, 100.0) / 100.0);
    }
    if (plan.blackAndWhite) {
        plan.mixActive = anyMix;
    } else {
        plan.hueActive = anyHue;
        plan.saturationActive = anySat;
        plan.luminanceActive = anyLum;
    }
    for (int i = 0; i <= 360; ++i) {
        std::array<float, 8> w{};
        hslBandWeights(float(i % 360), w);
        float h = 0.0f, sa = 0.0f, lu = 0.0f, mi = 0.0f;
        for (std::size_t k = 0; k < 8; ++k) {
            h += hue[k] * w[k];
            sa += sat[k] * w[k];
            lu += lum[k] * w[k];
            mi += mix[k] * w[k];
        }
        plan.hueTable[std::size_t(i)] = h;
        plan.saturationTable[std::size_t(i)] = sa;
        plan.luminanceTable[std::size_t(i)] = lu;
        plan.mixTable[std::size_t(i)] = mi;
        float *entry = plan.hueEntries.data() + 4 * i;
        entry[0] = h;
        entry[1] = sa;
        entry[2] = lu;
        entry[3] = mi;
    }
}

void colorGradingTable(ColorPlan &plan, const ColorGrading &grading)
{
    const ColorWheel *wheels[4] = {&grading.shadows, &grading.midtones, &grading.highlights, &grading.global};
    bool any = false;
    for (const ColorWheel *w : wheels)
        any = any || w->saturation != 0.0 || w->luminance != 0.0;
    if (!any)
        return;
    plan.gradingActive = true;
    std::array<std::array<float, 3>, 4> direction;
    std::array<double, 4> lum;
    std::array<double, 4> sat;
    for (std::size_t i = 0; i < 4; ++i) {
        direction[i] = hueTint(float(clampSetting(wheels[i]->hue, -1e6, 1e6)));
        lum[i] = clampSetting(wheels[i]->luminance, -100.0, 100.0) / 100.0;
        sat[i] = clampSetting(wheels[i]->saturation, 0.0, 100.0) / 100.0;
    }
    const double blend = clampSetting(grading.blending, 0.0, 100.0) / 100.0;
    const double gamma = std::exp2(clampSetting(grading.balance, -100.0, 100.0) / -100.0);
    const double g = 0.5 * blend + 0.35;
    const double h = 1.0 - g;
    const double f = 0.25 * (1.0 - blend);
    const double gp = g - f;
    const double l = 1.0 - f - h;
    for (int j = 0; j <= 256; ++j) {
        const double m = std::pow(j * 0.00390625, gamma);
        const double t = std::clamp((m - f) / gp, 0.0, 1.0);
        const double v = std::clamp((m - h) / l, 0.0, 1.0);
        const double wh = (3.0 - 2.0 * v) * v * v;
        const double ws = 1.0 - (3.0 - 2.0 * t) * t * t;
        const double wm = std::max(0.0, 1.0 - ws - wh);
        const double L = std::exp2(0.8 * (lum[0] * ws + lum[1] * wm + lum[2] * wh + lum[3]));
        for (std::size_t c = 0; c < 3; ++c) {
            const double tint = direction[0][c] * sat[0] * ws + direction[1][c] * sat[1] * wm
                                + direction[2][c] * sat[2] * wh + direction[3][c] * sat[3];
            plan.gradingTable[std::size_t(j) * 3 + c] = float(std::max(0.0, 1.0 + 0.6 * tint) * L);
        }
    }
}

// The colour pass of one pixel.
inline void colorPixel(const ColorPlan &plan, bool vibranceOrSaturation, float *px)
{
    const float *m = plan.matrix.data();
    const float *grading = plan.gradingTable.data();
    float r = px[0];
    float g = px[1];
    float b = px[2];

    if (plan.calibrationActive) {
        const float oldMin = std::min(r, std::min(g, b));
        float nr = m[0] * r + m[1] * g + m[2] * b;
        float ng = m[3] * r + m[4] * g + m[5] * b;
        float nb = m[6] * r + m[7] * g + m[8] * b;
        const float newMin = std::min(nr, std::min(ng, nb));
        if (newMin < 0.0f && oldMin >= 0.0f) {
            // Gamut guard: lift the smallest channel to 0 at constant luma.
            const float l = luma(nr, ng, nb);
            if (l > 0.0f) {
                const float k = l / (l - newMin);
                nr = (nr - l) * k + l;
                ng = (ng - l) * k + l;
                nb = (nb - l) * k + l;
            } else {
                nr = ng = nb = 0.0f;
            }
        }
        r = nr;
        g = ng;
        b = nb;
        if (plan.shadowsTint != 0.0f) {
            const float o = std::clamp(2.0f * std::sqrt(std::max(0.0f, luma(r, g, b))), 0.0f, 1.0f);
            const float a = (1.0f - (3.0f - 2.0f * o) * o * o) * plan.shadowsTint;
            r *= 1.0f + 0.05f * a;
            b *= 1.0f + 0.05f * a;
            g *= 1.0f - 0.15f * a;
        }
    }

    Hsv hsv;
    float sat = 0.0f;
    if (plan.needsHue) {
        hsv = hsvOf(r, g, b);
        sat = hsv.value > 1e-6f ? hsv.chroma / hsv.value : 0.0f;
    }
    const float H = hsv.hue;

    if (plan.hueActive) {
        const float shift = tableAt(plan.hueTable, H);
        if (shift != 0.0f && hsv.chroma > 1e-5f) {
            const std::array<float, 3> c = hsvToRgb(H + shift + 360.0f, hsv.chroma, hsv.value);
            const float oldLuma = luma(r, g, b);
            r = c[0] * c[0];
            g = c[1] * c[1];
            b = c[2] * c[2];
            const float newLuma = luma(r, g, b);
            if (newLuma > 1e-9f && oldLuma > 0.0f) {
                const float k = oldLuma / newLuma;
                r *= k;
                g *= k;
                b *= k;
            }
        }
    }
    if (plan.saturationActive) {
        const float k = 1.0f + tableAt(plan.saturationTable, H);
        if (k != 1.0f)
            scaleAroundLuma(r, g, b, k);
    }
    const float ws = std::clamp((sat - 0.02f) / 0.28f, 0.0f, 1.0f);
    const float S = (3.0f - 2.0f * ws) * ws * ws;
    if (plan.luminanceActive) {
        const float d = tableAt(plan.luminanceTable, H);
        if (d != 0.0f) {
            const float f = std::exp2(S * d);
            r *= f;
            g *= f;
            b *= f;
        }
    }
    if (plan.blackAndWhite) {
        float Y = luma(r, g, b);
        if (plan.mixActive) {
            const float mix = tableAt(plan.mixTable, H);
            if (mix != 0.0f)
                Y *= std::exp2(S * mix);
        }
        r = g = b = Y;
    }
    if (plan.gradingActive) {
        // Written so that a NaN luma reads entry 0 instead of feeding
        // NaN into the int conversion below.
        const float l = luma(r, g, b);
        const float q = std::sqrt(l > 0.0f ? std::min(l, 1.0f) : 0.0f) * 256.0f;
        const int j = std::min(int(q), 255);
        const float t = q - float(j);
        const float *e0 = grading + j * 3;
        const float *e1 = e0 + 3;
        r *= e0[0] + (e1[0] - e0[0]) * t;
        g *= e0[1] + (e1[1] - e0[1]) * t;
        b *= e0[2] + (e1[2] - e0[2]) * t;
    }
    if (vibranceOrSaturation) {
        float k = plan.saturationFactor;
        const float v = plan.vibrance;
        if (v != 0.0f) {
            const float mx = std::max(r, std::max(g, b));
            const float p = mx > 1e-6f
                                ? std::clamp((mx - std::max(std::min(r, std::min(g, b)), 0.0f)) / mx, 0.0f, 1.0f)
                                : 0.0f;
            if (v > 0.0f) {
                // Skin hues around 25 degrees get half the boost.
                const float D = std::max(0.0f, 1.0f - std::abs(H - 25.0f) / 20.0f);
                k *= 1.0f + (1.0f - 0.5f * D) * v * (1.0f - p) * (1.0f - p);
            } else {
                k *= 1.0f + (1.0f - 0.5f * p) * v;
            }
        }
        scaleAroundLuma(r, g, b, k);
    }
    px[0] = r;
    px[1] = g;
    px[2] = b;
}

#if defined(__SSE2__)
inline Lanes lumaOf(Lanes r, Lanes g, Lanes b)
{
    return lanes(kLumaR) * r + lanes(kLumaG) * g + lanes(kLumaB) * b;
}

// scaleAroundLuma on four pixels.
inline void scaleFourAroundLuma(Lanes &r, Lanes &g, Lanes &b, Lanes k)
{
    const Lanes zero = lanes(0.0f);
    const Lanes one = lanes(1.0f);
    const Lanes y = lumaOf(r, g, b);
    const Lanes mn = minOf(r, minOf(g, b));
    const Lanes limited = select(y > mn, minOf(k, y / (y - mn)), k);
    k = select(k > one, select(mn >= zero, limited, one), k);
    r = (r - y) * k + y;
    g = (g - y) * k + y;
    b = (b - y) * k + y;
}

// The entries tableAt reads for four hues: the clamped integer part (a NaN
// hue converts to the smallest int and reads entry 0, as in tableAt) and
// the fraction hue - index.
inline void tableIndices(Lanes hue, int *index, float *fraction)
{
    __m128i i = _mm_cvttps_epi32(hue.v);
    const __m128i first = _mm_setzero_si128();
    const __m128i last = _mm_set1_epi32(359);
    i = _mm_andnot_si128(_mm_cmplt_epi32(i, first), i);
    const __m128i over = _mm_cmpgt_epi32(i, last);
    i = _mm_or_si128(_mm_and_si128(over, last), _mm_andnot_si128(over, i));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(index), i);
    storeLanes(fraction, hue - Lanes{_mm_cvtepi32_ps(i)});
}

// tableAt on the four interleaved tables at once: entry + (next - entry) * t
// for each of hue, saturation, luminance and mix.
inline Lanes entryAt(const float *entries, int index, float t)
{
    const Lanes a = loadLanes(entries + 4 * index);
    const Lanes b = loadLanes(entries + 4 * index + 4);
    return a + (b - a) * lanes(t);
}

// The grading multipliers (R, G, B and an unused fourth) at entry j with
// fraction t, as colorPixel interpolates them.
inline Lanes gradingAt(const float *grading, int j, float t)
{
    const Lanes a = loadLanes(grading + 3 * j);
    const Lanes b = loadLanes(grading + 3 * j + 3);
    return a + (b - a) * lanes(t);
}

// std::exp2 of the lanes of stops named in bits, 1 in the others. The
// multipliers are put together in registers: lanes written one float at a
// time into memory and read back as four stall the load that follows. A
// stop of exactly 0 (a pixel without saturation) skips the call, whose
// answer there is exactly 1.
inline Lanes exp2OfLanes(Lanes stops, int bits)
{
    float s[4];
    storeLanes(s, stops);
    float f[4];
    for (int k = 0; k < 4; ++k)
        f[k] = (bits & (1 << k)) && s[k] != 0.0f ? std::exp2(s[k]) : 1.0f;
    return lanes(f[0], f[1], f[2], f[3]);
}

// std::floor for values of magnitude below 2^31 other than -0: truncation,
// less one where it rounded up.
inline Lanes floorOf(Lanes x)
{
    const Lanes t{_mm_cvtepi32_ps(_mm_cvttps_epi32(x.v))};
    return t - select(t > x, lanes(1.0f), lanes(0.0f));
}

// The hue shift of colorPixel on four pixels whose shifted hues (turned,
// degrees plus 360) are positive and finite, for the lanes in on: hsvToRgb
// with its sector switch as selections, squared back to linear at the old
// luma.
inline void shiftFourHues(LaneMask on, Lanes turned, Lanes chroma, Lanes value, Lanes &r, Lanes &g, Lanes &b)
{
    const Lanes zero = lanes(0.0f);
    const Lanes one = lanes(1.0f);
    Lanes h = turned / lanes(60.0f);
    h = h - floorOf(h / lanes(6.0f)) * lanes(6.0f);
    const Lanes x = chroma * (one - absOf(h - lanes(2.0f) * floorOf(h * lanes(0.5f)) - one));
    const Lanes sector = floorOf(h);
    const LaneMask s0 = sector == zero;
    const LaneMask s1 = sector == lanes(1.0f);
    const LaneMask s2 = sector == lanes(2.0f);
    const LaneMask s3 = sector == lanes(3.0f);
    const LaneMask s4 = sector == lanes(4.0f);
    // Sector 5 and anything outside 0 .. 5 take the last sector.
    const Lanes c = chroma;
    const Lanes add = value - chroma;
    Lanes nr = select(s0, c, select(s1, x, select(s2 || s3, zero, select(s4, x, c)))) + add;
    Lanes ng = select(s0, x, select(s1 || s2, c, select(s3, x, zero))) + add;
    Lanes nb = select(s0 || s1, zero, select(s2, x, select(s3 || s4, c, x))) + add;
    nr = nr * nr;
    ng = ng * ng;
    nb = nb * nb;
    const Lanes oldLuma = lumaOf(r, g, b);
    const Lanes newLuma = lumaOf(nr, ng, nb);
    const LaneMask keep = newLuma > lanes(1e-9f) && oldLuma > zero;
    const Lanes f = oldLuma / newLuma;
    nr = select(keep, nr * f, nr);
    ng = select(keep, ng * f, ng);
    nb = select(keep, nb * f, nb);
    r = select(on, nr, r);
    g = select(on, ng, g);
    b = select(on, nb, b);
}

// The hue shift of colorPixel on four pixels one at a time, for groups with
// a hue that is not finite.
void shiftHuesOneByOne(const ColorPlan &plan, Lanes H, Lanes chroma, Lanes value, Lanes &r, Lanes &g, Lanes &b)
{
    float hues[4], rs[4], gs[4], bs[4], cs[4], vs[4];
    storeLanes(hues, H);
    storeLanes(rs, r);
    storeLanes(gs, g);
    storeLanes(bs, b);
    storeLanes(cs, chroma);
    storeLanes(vs, value);
    for (int k = 0; k < 4; ++k) {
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
    r = loadLanes(rs);
    g = loadLanes(gs);
    b = loadLanes(bs);
}

// The colour pass of four neighbouring pixels, giving each the bits that
// colorPixel gives it: the branches become lane selections, and the table
// look-ups and the rare exp2 calls stay per pixel.
void colorFour(const ColorPlan &plan, bool vibranceOrSaturation, float *px)
{
    const Lanes zero = lanes(0.0f);
    const Lanes one = lanes(1.0f);
    auto [r, g, b] = loadRgbLanes(px);

    if (plan.calibrationActive) {
        const float *m = plan.matrix.data();
        const Lanes oldMin = minOf(r, minOf(g, b));
        Lanes nr = lanes(m[0]) * r + lanes(m[1]) * g + lanes(m[2]) * b;
        Lanes ng = lanes(m[3]) * r + lanes(m[4]) * g + lanes(m[5]) * b;
        Lanes nb = lanes(m[6]) * r + lanes(m[7]) * g + lanes(m[8]) * b;
        const Lanes newMin = minOf(nr, minOf(ng, nb));
        const LaneMask guard = newMin < zero && oldMin >= zero;
        if (laneBits(guard)) {
            const Lanes l = lumaOf(nr, ng, nb);
            const LaneMask lift = l > zero;
            const Lanes k = l / (l - newMin);
            nr = select(guard, select(lift, (nr - l) * k + l, zero), nr);
            ng = select(guard, select(lift, (ng - l) * k + l, zero), ng);
            nb = select(guard, select(lift, (nb - l) * k + l, zero), nb);
        }
        r = nr;
        g = ng;
        b = nb;
        if (plan.shadowsTint != 0.0f) {
            const Lanes o = clampOf(lanes(2.0f) * sqrtOf(maxOf(zero, lumaOf(r, g, b))), zero, one);
            const Lanes a = (one - (lanes(3.0f) - lanes(2.0f) * o) * o * o) * lanes(plan.shadowsTint);
            r = r * (one + lanes(0.05f) * a);
            b = b * (one + lanes(0.05f) * a);
            g = g * (one - lanes(0.15f) * a);
        }
    }

    Lanes H = zero;
    Lanes chroma = zero;
    Lanes value = zero;
    Lanes sat = zero;
    if (plan.needsHue) {
        const Lanes sr = sqrtOf(maxOf(zero, r));
        const Lanes sg = sqrtOf(maxOf(zero, g));
        const Lanes sb = sqrtOf(maxOf(zero, b));
        value = maxOf(sr, maxOf(sg, sb));
        chroma = value - minOf(sr, minOf(sg, sb));
        // One division for the three sectors: the numerator is chosen first.
        const LaneMask red = value == sr;
        const LaneMask green = value == sg;
        const Lanes q = select(red, sg - sb, select(green, sb - sr, sr - sg)) / chroma;
        Lanes h = select(red, q, q + select(green, lanes(2.0f), lanes(4.0f)));
        h = h * lanes(60.0f);
        h = select(h < zero, h + lanes(360.0f), h);
        H = select(chroma <= lanes(1e-6f), zero, minOf(h, lanes(359.999f)));
        sat = select(value > lanes(1e-6f), chroma / value, zero);
    }
    // The hue tables' entries of each pixel, read in one load per pixel and
    // turned into one lane set per table.
    Lanes shift = zero;
    Lanes saturationShift = zero;
    Lanes luminanceShift = zero;
    Lanes mixShift = zero;
    if (plan.hueActive || plan.saturationActive || plan.luminanceActive || plan.mixActive) {
        int index[4];
        float fraction[4];
        tableIndices(H, index, fraction);
        const float *entries = plan.hueEntries.data();
        __m128 e0 = entryAt(entries, index[0], fraction[0]).v;
        __m128 e1 = entryAt(entries, index[1], fraction[1]).v;
        __m128 e2 = entryAt(entries, index[2], fraction[2]).v;
        __m128 e3 = entryAt(entries, index[3], fraction[3]).v;
        _MM_TRANSPOSE4_PS(e0, e1, e2, e3);
        shift = {e0};
        saturationShift = {e1};
        luminanceShift = {e2};
        mixShift = {e3};
    }

    if (plan.hueActive) {
        const LaneMask on = shift != zero && chroma > lanes(1e-5f);
        if (laneBits(on)) {
            const Lanes turned = H + shift + lanes(360.0f);
            // The lane form of hsvToRgb floors by truncation, which is
            // the floor for the hues a finite pixel gives; anything else
            // takes the scalar form.
            if (laneBits(on && !(turned > zero && turned < lanes(1e6f))))
                shiftHuesOneByOne(plan, H, chroma, value, r, g, b);
            else
                shiftFourHues(on, turned, chroma, value, r, g, b);
        }
    }
    if (plan.saturationActive) {
        const Lanes k = one + saturationShift;
        const LaneMask on = k != one;
        if (laneBits(on)) {
            Lanes sr = r;
            Lanes sg = g;
            Lanes sb = b;
            scaleFourAroundLuma(sr, sg, sb, k);
            r = select(on, sr, r);
            g = select(on, sg, g);
            b = select(on, sb, b);
        }
    }
    const Lanes ws = clampOf((sat - lanes(0.02f)) / lanes(0.28f), zero, one);
    const Lanes S = (lanes(3.0f) - lanes(2.0f) * ws) * ws * ws;
    if (plan.luminanceActive) {
        const LaneMask on = luminanceShift != zero;
        if (const int bits = laneBits(on)) {
            const Lanes f = exp2OfLanes(S * luminanceShift, bits);
            r = select(on, r * f, r);
            g = select(on, g * f, g);
            b = select(on, b * f, b);
        }
    }
    if (plan.blackAndWhite) {
        Lanes Y = lumaOf(r, g, b);
        if (plan.mixActive) {
            const LaneMask on = mixShift != zero;
            if (const int bits = laneBits(on))
                Y = select(on, Y * exp2OfLanes(S * mixShift, bits), Y);
        }
        r = g = b = Y;
    }
    if (plan.gradingActive) {
        const Lanes l = lumaOf(r, g, b);
        const Lanes q = sqrtOf(select(l > zero, minOf(l, one), zero)) * lanes(256.0f);
        // q is in 0 .. 256, so truncation is the scalar form's conversion.
        __m128i j = _mm_cvttps_epi32(q.v);
        const __m128i last = _mm_set1_epi32(255);
        const __m128i over = _mm_cmpgt_epi32(j, last);
        j = _mm_or_si128(_mm_and_si128(over, last), _mm_andnot_si128(over, j));
        int index[4];
        float fraction[4];
        _mm_storeu_si128(reinterpret_cast<__m128i *>(index), j);
        storeLanes(fraction, q - Lanes{_mm_cvtepi32_ps(j)});
        const float *grading = plan.gradingTable.data();
        __m128 f0 = gradingAt(grading, index[0], fraction[0]).v;
        __m128 f1 = gradingAt(grading, index[1], fraction[1]).v;
        __m128 f2 = gradingAt(grading, index[2], fraction[2]).v;
        __m128 f3 = gradingAt(grading, index[3], fraction[3]).v;
        _MM_TRANSPOSE4_PS(f0, f1, f2, f3);
        r = r * Lanes{f0};
        g = g * Lanes{f1};
        b = b * Lanes{f2};
    }
    if (vibranceOrSaturation) {
        Lanes k = lanes(plan.saturationFactor);
        const float v = plan.vibrance;
        if (v != 0.0f) {
            const Lanes mx = maxOf(r, maxOf(g, b));
            const Lanes p = select(mx > lanes(1e-6f),
                                   clampOf((mx - maxOf(minOf(r, minOf(g, b)), zero)) / mx, zero, one), zero);
            if (v > 0.0f) {
                const Lanes D = maxOf(zero, one - absOf(H - lanes(25.0f)) / lanes(20.0f));
                k = k * (one + (one - lanes(0.5f) * D) * lanes(v) * (one - p) * (one - p));
            } else {
                k = k * (one + (one - lanes(0.5f) * p) * lanes(v));
            }
        }
        scaleFourAroundLuma(r, g, b, k);
    }
    storeRgbLanes(px, r, g, b);
}
#endif

} // namespace

std::array<float, 3> hsvToRgb(float hue, float chroma, float value)
{
    float h = hue / 60.0f;
    h = h - std::floor(h / 6.0f) * 6.0f;
    // h - 2 floor(h / 2) is fmod(h, 2) exactly for h in [0, 6) (every step
    // is exact in float), without the library call in the per-pixel path.
    const float x = chroma * (1.0f - std::abs(h - 2.0f * std::floor(h * 0.5f) - 1.0f));
    const float sector = std::floor(h);
    // Rounding can leave h at exactly 6 (and a NaN hue has no sector); both
    // take the last sector rather than an undefined conversion.
    const int s = sector >= 0.0f && sector <= 5.0f ? int(sector) : 5;
    std::array<float, 3> rgb;
    switch (s) {
    case 0: rgb = {chroma, x, 0.0f}; break;
    case 1: rgb = {x, chroma, 0.0f}; break;
    case 2: rgb = {0.0f, chroma, x}; break;
    case 3: rgb = {0.0f, x, chroma}; break;
    case 4: rgb = {x, 0.0f, chroma}; break;
    default: rgb = {chroma, 0.0f, x}; break;
    }
    const float add = value - chroma;
    return {rgb[0] + add, rgb[1] + add, rgb[2] + add};
}

Hsv rgbToHsv(float r, float g, float b)
{
    return hsvOf(r, g, b);
}

void hslBandWeights(float hue, std::array<float, 8> &weights)
{
    float h = hue - std::floor(hue / 360.0f) * 360.0f;
    if (h >= 360.0f) // rounding of a tiny negative hue
        h = 0.0f;
    for (int k = 0; k < 8; ++k) {
        const float c0 = kBandCentres[k];
        const float c1 = kBandCentres[k + 1];
        if (c0 <= h && h < c1) {
            const float t = std::clamp((h - c0) / (c1 - c0), 0.0f, 1.0f);
            const float s = (3.0f - 2.0f * t) * t * t;
            weights[std::size_t(k)] += 1.0f - s;
            weights[std::size_t((k + 1) % 8)] += s;
            return;
        }
    }
}

std::array<float, 3> hueTint(float hue)
{
    const std::array<float, 3> rgb = hsvToRgb(hue, 1.0f, 1.0f);
    const float l = luma(rgb[0], rgb[1], rgb[2]);
    const std::array<float, 3> d{rgb[0] - l, rgb[1] - l, rgb[2] - l};
    const float m = std::max(std::abs(d[0]), std::max(std::abs(d[1]), std::abs(d[2])));
    if (!(m > 0.0f))
        return {0.0f, 0.0f, 0.0f};
    return {d[0] / m, d[1] / m, d[2] / m};
}

ColorPlan makeColorPlan(const DevelopSettings &settings)
{
    ColorPlan plan;
    calibrationMatrix(plan, settings.calibration);
    buildHslTables(plan, settings);
    colorGradingTable(plan, settings.colorGrading);
    if (!plan.blackAndWhite) {
        plan.vibrance = float(clampSetting(settings.vibrance, -100.0, 100.0) / 100.0);
        plan.saturationFactor = float(clampSetting(settings.saturation, -100.0, 100.0) / 100.0 + 1.0);
    }
    plan.needsHue = plan.hueActive || plan.saturationActive || plan.luminanceActive || plan.mixActive
                    || plan.vibrance > 0.0f;
    return plan;
}

bool colorIsNeutral(const DevelopSettings &s)
{
    if (s.treatment != Treatment::Color || s.vibrance != 0.0 || s.saturation != 0.0)
        return false;
    const Calibration &c = s.calibration;
    if (c.shadowsTint != 0.0 || c.redHue != 0.0 || c.redSaturation != 0.0 || c.greenHue != 0.0
        || c.greenSaturation != 0.0 || c.blueHue != 0.0 || c.blueSaturation != 0.0)
        return false;
    for (const HslBand &band : s.hsl)
        if (band.hue != 0.0 || band.saturation != 0.0 || band.luminance != 0.0)
            return false;
    const ColorGrading &g = s.colorGrading;
    for (const ColorWheel *w : {&g.shadows, &g.midtones, &g.highlights, &g.global})
        if (w->saturation != 0.0 || w->luminance != 0.0)
            return false;
    return true;
}

PixelRowPass colorRowPass(const DevelopSettings &settings)
{
    if (colorIsNeutral(settings))
        return {};
    const ColorPlan plan = makeColorPlan(settings);
    const bool vibranceOrSaturation = !plan.blackAndWhite && (plan.vibrance != 0.0f || plan.saturationFactor != 1.0f);
    return [plan, vibranceOrSaturation](float *px, int width, int) {
        int x = 0;
#if defined(__SSE2__)
        for (; x + 4 <= width; x += 4, px += 12)
            colorFour(plan, vibranceOrSaturation, px);
#endif
        for (; x < width; ++x, px += 3)
            colorPixel(plan, vibranceOrSaturation, px);
    };
}

void applyColor(pk::image::ImageBuffer &image, const DevelopSettings &settings,
                pk::image::CancelFlag cancel)
{
    if (image.isNull())
        return;
    runRowPasses(image, {colorRowPass(settings)}, cancel);
}

} // namespace pk::develop::stages
