// The colour pass. Hue-dependent amounts are tabulated at one-degree steps and
// grading at 256 luma steps, so a pixel costs the same whatever the number of
// bands and wheels set; the hue analysis runs only when a table needs it.
// Rows go eight pixels at a time where the processor has AVX2 and four at a
// time elsewhere (colorLanes): the square roots and divisions of the hue
// analysis and the branches of the gamut guards were most of the pass in
// scalar form, and the wide form does them at twice the width. Each pixel
// still gets its scalar result bit for bit, in either width.
#include "develop/stages/color.h"

#include "develop/settings/developsettings.h"
#include "develop/settings/settingvalues.h"
#include "develop/stages/colorlanes.h"
#include "develop/stages/colorwide.h"
#include "develop/stages/lanes.h"
#include "develop/stages/plane.h"
#include "develop/stages/widelanes.h"
#include "image/imagebuffer.h"

#include <algorithm>
#include <cmath>

namespace pk::develop::stages {

namespace {

// Turns the colour settings into a plan of tables and factors once, then applies that plan to rows
// of interleaved RGB floats. A pixel passes through calibration, hue shift, band saturation, band
// luminance, the black-and-white mix, grading and lastly vibrance with saturation, and each stage
// works on the result of the one before, so their order is part of the look. Scalar code and lane
// kits read the same plan and must change together to keep their bits equal. The band centres here
// are in degrees; the ninth closes the circle back to the first band.
constexpr float kBandCentres[9] = {0, 30, 60, 120, 180, 240, 270, 300, 360};

// Scales the chroma of (r, g, b) around its luma by k; never pushes a channel
// below 0 and never boosts a pixel that already has a negative channel.
inline void scaleAroundLuma(float &r, float &g, float &b, float k)
{
    const float y = luma(r, g, b);
    // At k = y / (y - mn) the smallest channel lands exactly on 0, so a larger boost is cut to
    // that. With luma 0.2 and a smallest channel of 0.1 the limit is 2. A grey pixel has y equal
    // to mn and skips the division.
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
    // Hue and chroma are measured on square roots of the linear channels, with negatives read as
    // 0. The hue shift therefore squares what hsvToRgb returns to get back to linear values.
    const float sr = std::sqrt(std::max(0.0f, r));
    const float sg = std::sqrt(std::max(0.0f, g));
    const float sb = std::sqrt(std::max(0.0f, b));
    Hsv out;
    out.value = std::max(sr, std::max(sg, sb));
    out.chroma = out.value - std::min(sr, std::min(sg, sb));
    // A nearly grey pixel leaves before the divisions by chroma, with its hue still at the value
    // Hsv starts with.
    if (out.chroma <= 1e-6f)
        return out;
    float h;
    // Comparing floats for equality works here because the maximum is a copy of one of the three
    // roots. For (1, 0.25, 0) the roots are 1, 0.5 and 0, which gives h = 0.5 and a hue of 30
    // degrees.
    if (out.value == sr)
        h = (sg - sb) / out.chroma;
    else if (out.value == sg)
        h = (sb - sr) / out.chroma + 2.0f;
    else
        h = (sr - sg) / out.chroma + 4.0f;
    h *= 60.0f;
    // Red as the largest channel with blue above green gives a negative angle: -30 becomes 330. A
    // tiny negative angle can round to 360 in the addition, which the cap below brings back under
    // a full turn.
    if (h < 0.0f)
        h += 360.0f;
    out.hue = std::min(h, 359.999f);
    return out;
}

// Builds a 3x3 matrix in which a primary's hue slider leaks it into one of the other two channels
// and its saturation slider takes it out of both. When every slider is 0 the plan keeps its
// inactive state. A NaN slider is not equal to 0, so it switches calibration on but then counts as
// 0.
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
    // t and l are the shares of red that go into green and blue. A redHue of 100 gives t = 0.25
    // and nG = 1.25, so the green row becomes 0.2, 0.8, 0 and reds turn towards yellow; -100 feeds
    // blue instead.
    const double t = 0.25 * std::max(0.0, rh) - 0.2 * rs;
    const double f = 0.25 * std::max(0.0, -bh) - 0.2 * bs;
    // Each of the two shares is at least -0.2, so the three row sums stay at 0.6 or more and the
    // divisions below cannot meet zero.
    const double nG = 1.0 + t + f;
    const double l = 0.25 * std::max(0.0, -rh) - 0.2 * rs;
    const double e = 0.25 * std::max(0.0, gh) - 0.2 * gs;
    const double nB = 1.0 + l + e;
    plan.matrix = {float(1.0 / nR), float(m / nR), float(o / nR), float(t / nG), float(1.0 / nG),
                   float(f / nG),   float(l / nB), float(e / nB), float(1.0 / nB)};
}

// Spreads the eight band settings over the hue circle, so that a pixel needs one lookup instead of
// a loop over bands. A hue slider at 100 means a shift of 30 degrees; the other amounts become
// fractions from -1 to 1.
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
    // The two treatments exclude each other: black and white leaves the three HSL flags off, and
    // colour leaves the mix flag off. The tables are filled in both cases, so the flags alone
    // decide what is applied.
    if (plan.blackAndWhite) {
        plan.mixActive = anyMix;
    } else {
        plan.hueActive = anyHue;
        plan.saturationActive = anySat;
        plan.luminanceActive = anyLum;
    }
    // There are 361 entries, and the last repeats entry 0 through i % 360, so interpolating
    // between 359 and 360 degrees joins up with red without a wrap test.
    for (int i = 0; i <= 360; ++i) {
        // The weights must start at zero for each degree, because hslBandWeights adds to what it
        // finds.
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
        // The same four amounts are stored again side by side, so the lane kits can fetch a
        // degree's whole set from adjacent floats.
        float *entry = plan.hueEntries.data() + 4 * i;
        entry[0] = h;
        entry[1] = sa;
        entry[2] = lu;
        entry[3] = mi;
    }
}

// Bakes the four wheels into one gain per channel for each of 257 steps of square-root luma. A
// wheel with a hue but no saturation or luminance has no effect, so it does not switch grading on.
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
        // The wide clamp turns an infinite hue into a finite one, which the wrap in hsvToRgb
        // needs, while ordinary angles pass unchanged.
        direction[i] = hueTint(float(clampSetting(wheels[i]->hue, -1e6, 1e6)));
        lum[i] = clampSetting(wheels[i]->luminance, -100.0, 100.0) / 100.0;
        sat[i] = clampSetting(wheels[i]->saturation, 0.0, 100.0) / 100.0;
    }
    const double blend = clampSetting(grading.blending, 0.0, 100.0) / 100.0;
    // Balance bends the luma axis: 100 gives an exponent of 0.5, which lifts m and hands more of
    // the tones to the highlights wheel, and -100 gives 2, which favours the shadows.
    const double gamma = std::exp2(clampSetting(grading.balance, -100.0, 100.0) / -100.0);
    // g is where the shadows end, h where the highlights begin and f where the shadows start to
    // fade. At blending 50 that is 0.6, 0.4 and 0.125, so shadows fade from 0.125 to 0.6 and
    // highlights rise from 0.4 to 0.875. Both ramps are 0.1 + 0.75 * blend wide, so neither
    // division meets zero.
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
        // Midtones take what the other two leave. Since f is below h and the ramps are equally
        // wide, v does not pass t and the two weights do not add up to more than 1; the max is
        // there for rounding.
        const double wm = std::max(0.0, 1.0 - ws - wh);
        // A wheel's luminance at 100 is 0.8 of a stop, a gain of about 1.74. The global wheel is
        // added without a weight, so it can stack with a tonal wheel to 1.6 stops.
        const double L = std::exp2(0.8 * (lum[0] * ws + lum[1] * wm + lum[2] * wh + lum[3]));
        for (std::size_t c = 0; c < 3; ++c) {
            const double tint = direction[0][c] * sat[0] * ws + direction[1][c] * sat[1] * wm
                                + direction[2][c] * sat[2] * wh + direction[3][c] * sat[3];
            // One wheel at full saturation moves its strongest channel by 60 percent. A tonal
            // wheel and the global wheel pulling the same way can reach a tint of -2, or 1 - 1.2,
            // and the max holds that gain at 0 instead of flipping the sign.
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
        // The guard acts when the matrix itself created the negative channel; a pixel that came in
        // with one passes on unchanged by it.
        if (newMin < 0.0f && oldMin >= 0.0f) {
            // Gamut guard: lift the smallest channel to 0 at constant luma.
            const float l = luma(nr, ng, nb);
            if (l > 0.0f) {
                // With luma 0.3 and a smallest channel of -0.1, k is 0.75 and that channel becomes
                // -0.4 * 0.75 + 0.3 = 0.
                const float k = l / (l - newMin);
                nr = (nr - l) * k + l;
                ng = (ng - l) * k + l;
                nb = (nb - l) * k + l;
            } else {
                // Without positive luma there is no point to shrink towards, so the pixel becomes
                // black.
                nr = ng = nb = 0.0f;
            }
        }
        r = nr;
        g = ng;
        b = nb;
        if (plan.shadowsTint != 0.0f) {
            // o reaches 1 at a luma of 0.25, so the tint is strongest at black and gone from there
            // up. A positive tint raises red and blue by up to 5 percent and lowers green by up to
            // 15, which leans to magenta.
            const float o = std::clamp(2.0f * std::sqrt(std::max(0.0f, luma(r, g, b))), 0.0f, 1.0f);
            const float a = (1.0f - (3.0f - 2.0f * o) * o * o) * plan.shadowsTint;
            r *= 1.0f + 0.05f * a;
            b *= 1.0f + 0.05f * a;
            g *= 1.0f - 0.15f * a;
        }
    }

    Hsv hsv;
    float sat = 0.0f;
    // When no stage needs the hue, hsv keeps its starting values and sat stays 0; the stages below
    // that read them are switched off in that case.
    if (plan.needsHue) {
        hsv = hsvOf(r, g, b);
        sat = hsv.value > 1e-6f ? hsv.chroma / hsv.value : 0.0f;
    }
    const float H = hsv.hue;

    if (plan.hueActive) {
        const float shift = tableAt(plan.hueTable, H);
        if (shift != 0.0f && hsv.chroma > 1e-5f) {
            // The shift is at least -30 degrees, so adding a full turn keeps the angle positive.
            // Chroma and value are kept, and the luma change that comes with the new hue is undone
            // just below.
            const std::array<float, 3> c = hsvToRgb(H + shift + 360.0f, hsv.chroma, hsv.value);
            const float oldLuma = luma(r, g, b);
            r = c[0] * c[0];
            g = c[1] * c[1];
            b = c[2] * c[2];
            const float newLuma = luma(r, g, b);
            // Skips the rescale when the new luma is too small to divide by, or when the old one
            // is not positive and would blacken or invert the pixel.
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
    // Fades the luminance and mix amounts in between saturations of 0.02 and 0.30, because the hue
    // of a nearly grey pixel is mostly noise and would show as blotches of brightness.
    const float ws = std::clamp((sat - 0.02f) / 0.28f, 0.0f, 1.0f);
    const float S = (3.0f - 2.0f * ws) * ws * ws;
    if (plan.luminanceActive) {
        const float d = tableAt(plan.luminanceTable, H);
        if (d != 0.0f) {
            // An amount of 1 on a well saturated pixel is one stop, a doubling, and -1 halves it.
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
        // The grey value is written to three channels and then still goes through grading, so the
        // wheels can tone a black-and-white picture.
        r = g = b = Y;
    }
    if (plan.gradingActive) {
        // Written so that a NaN luma reads entry 0 instead of feeding
        // NaN into the int conversion below.
        const float l = luma(r, g, b);
        const float q = std::sqrt(l > 0.0f ? std::min(l, 1.0f) : 0.0f) * 256.0f;
        // A luma of 1 or more gives q = 256, and the cap turns that into entry 255 with a fraction
        // of 1, which reaches the last entry without reading beyond it. A luma of 0.25 gives q =
        // 128, exactly entry 128.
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
            // p is the pixel's own saturation, from 0 for grey to 1 once the smallest channel is 0
            // or less.
            const float p = mx > 1e-6f
                                ? std::clamp((mx - std::max(std::min(r, std::min(g, b)), 0.0f)) / mx, 0.0f, 1.0f)
                                : 0.0f;
            if (v > 0.0f) {
                // Skin hues around 25 degrees get half the boost.
                const float D = std::max(0.0f, 1.0f - std::abs(H - 25.0f) / 20.0f);
                // Pale colours gain the most: at v = 1 and p = 0.5 the factor is 1.25, or 1.125 at
                // a hue of 25 degrees. The skin protection fades out at 5 and 45 degrees.
                k *= 1.0f + (1.0f - 0.5f * D) * v * (1.0f - p) * (1.0f - p);
            } else {
                // Negative vibrance also hits pale colours hardest: at v = -1 the factor is 0.5 *
                // p, so greyish tones lose their colour while a fully saturated one keeps half. No
                // hue is read here, which is why needsHue asks for positive vibrance only.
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
// The four-lane kit of colorLanes: SSE2, which every x86-64 has.
struct FourLanes
{
    using V = Lanes;
    using M = LaneMask;
    static constexpr int width = 4;
    static V all(float x) { return lanes(x); }
    static V load(const float *p) { return loadLanes(p); }
    static void store(float *p, V x) { storeLanes(p, x); }
    static V set(const float *f) { return lanes(f[0], f[1], f[2], f[3]); }
    // Drops the fraction by way of 32-bit integers, so it holds for values within that integer
    // range.
    static V truncate(V x) { return {_mm_cvtepi32_ps(_mm_cvttps_epi32(x.v))}; }
    static void loadRgb(const float *px, V &r, V &g, V &b)
    {
        const RgbLanes in = loadRgbLanes(px);
        r = in.r;
        g = in.g;
        b = in.b;
    }
    static void storeRgb(float *px, V r, V g, V b) { storeRgbLanes(px, r, g, b); }
    // Splits each hue into a table index and a fraction, then fetches the interleaved entries with
    // them, so the four amounts come from one index calculation.
    static void hueEntries(const float *entries, V hue, V &e0, V &e1, V &e2, V &e3)
    {
        int index[4];
        float fraction[4];
        tableIndices(hue.v, index, fraction);
        hueEntriesOfFour(entries, index, fraction, e0.v, e1.v, e2.v, e3.v);
    }
    static void gradingFactors(const float *grading, V q, V &fr, V &fg, V &fb)
    {
        int index[4];
        float fraction[4];
        gradingIndices(q.v, index, fraction);
        gradingOfFour(grading, index, fraction, fr.v, fg.v, fb.v);
    }
};
#endif

} // namespace

// Rebuilds three channels from hue in degrees, chroma and value, undoing hsvOf and staying in its
// square-root domain. Hue 30 with chroma and value 1 gives h = 0.5, x = 0.5 and the result (1,
// 0.5, 0).
std::array<float, 3> hsvToRgb(float hue, float chroma, float value)
{
    float h = hue / 60.0f;
    // Wraps a finite hue into one turn, negative ones included: -30 degrees is -0.5 and becomes
    // 5.5.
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

// Adds the weights of the two bands on either side of the hue, blended by a smooth step, without
// clearing the array first. The two sum to 1, so equal sliders give an even amount around the
// circle. At 45 degrees orange and yellow get 0.5 each. A NaN hue matches no band and adds
// nothing.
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
            // The modulo sends the upper neighbour of the last band to red: a hue of 330 is half
            // magenta and half red.
            weights[std::size_t((k + 1) % 8)] += s;
            return;
        }
    }
}

// Gives the direction in RGB that leads from grey to the hue, found by subtracting luma and
// scaling the largest component to 1 in size. Hues thus tint with the same peak strength.
std::array<float, 3> hueTint(float hue)
{
    const std::array<float, 3> rgb = hsvToRgb(hue, 1.0f, 1.0f);
    const float l = luma(rgb[0], rgb[1], rgb[2]);
    const std::array<float, 3> d{rgb[0] - l, rgb[1] - l, rgb[2] - l};
    const float m = std::max(std::abs(d[0]), std::max(std::abs(d[1]), std::abs(d[2])));
    // Written as a negation so that a NaN m also returns no tint.
    if (!(m > 0.0f))
        return {0.0f, 0.0f, 0.0f};
    return {d[0] / m, d[1] / m, d[2] / m};
}

// The order matters: buildHslTables sets blackAndWhite and the stage flags, which the vibrance
// branch and needsHue then read. In black and white, vibrance and saturation are left at the
// plan's defaults.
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

// Tells whether the pass can be left out. It has to test each setting that can change a pixel, or
// an edit to that setting alone would be skipped. Wheel hues, blending and balance do nothing by
// themselves and are not tested; bwMix matters only in black and white, which has already returned
// false.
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

// Returns an empty pass for neutral settings. Otherwise the plan is built once and captured by
// value, so the returned pass carries its own tables and does not depend on the settings object
// afterwards.
PixelRowPass colorRowPass(const DevelopSettings &settings)
{
    if (colorIsNeutral(settings))
        return {};
    const ColorPlan plan = makeColorPlan(settings);
    const bool vibranceOrSaturation = !plan.blackAndWhite && (plan.vibrance != 0.0f || plan.saturationFactor != 1.0f);
    const bool wide = wideLanesInUse();
    return [plan, vibranceOrSaturation, wide](float *px, int width, int) {
        int x = 0;
        if (wide) {
            // colorEights reports how many pixels it has done, and px moves on three floats for
            // each. If it does 16 of a 23-pixel row, the four-lane loop takes the next 4 and the
            // scalar loop the last 3.
            x = colorEights(plan, vibranceOrSaturation, px, width);
            px += 3 * x;
        }
#if defined(__SSE2__)
        for (; x + 4 <= width; x += 4, px += 12)
            colorLanes<FourLanes>(plan, vibranceOrSaturation, px);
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
