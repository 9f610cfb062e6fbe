// Tone stages. Curves and shapes are evaluated once per table entry (4097 of
// them) in double; per pixel only a square root, one table interpolation and
// a multiplication remain, so that hue is kept and rows stay cheap. The
// table's and highlights and shadows' rows go eight pixels at a time where
// the processor has AVX2 (tonewide.cpp), four at a time elsewhere.
#include "develop/stages/tone.h"

#include "develop/settings/developsettings.h"
#include "develop/settings/settingvalues.h"
#include "develop/stages/lanes.h"
#include "develop/stages/planefilters.h"
#include "develop/stages/tonewide.h"
#include "develop/stages/widelanes.h"
#include "image/imagebuffer.h"
#include "image/parallelrows.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace pk::develop::stages {

namespace {

double srgbEncode(double x)
{
    if (x <= 0.0)
        return 0.0;
    if (x <= 0.0031308)
        return 12.92 * x;
    return 1.055 * std::pow(x, 1.0 / 2.4) - 0.055;
}

double srgbDecode(double y)
{
    if (y <= 0.0)
        return 0.0;
    if (y <= 0.04045)
        return y / 12.92;
    return std::pow((y + 0.055) / 1.055, 2.4);
}

// Square-root-domain lookup: the table at sqrt(n) * 1024 with the last
// segment extended linearly, squared back to linear.
inline float lookupAt(const float *table, float q)
{
    const int j = q < 4095.0f ? int(q) : 4095;
    const float v = table[j] + (table[j + 1] - table[j]) * (q - float(j));
    return v > 0.0f ? v * v : 0.0f;
}

inline float lookup(const float *table, float n)
{
    return lookupAt(table, std::sqrt(n) * 1024.0f);
}

#if defined(__SSE2__)
// lookupAt at four positions: the same index, interpolation and square in
// each lane, with the two neighbouring entries of each read in one load. A
// position that is not below the last segment (a NaN too) reads the last
// segment, as in lookupAt.
inline Lanes lookupFour(const float *table, Lanes q)
{
    const __m128i inside = _mm_castps_si128((q < lanes(4095.0f)).v);
    const __m128i j = _mm_or_si128(_mm_and_si128(inside, _mm_cvttps_epi32(q.v)),
                                   _mm_andnot_si128(inside, _mm_set1_epi32(4095)));
    alignas(16) int at[4];
    _mm_store_si128(reinterpret_cast<__m128i *>(at), j);
    const auto [a, b] = loadPairs(table, at);
    const Lanes v = a + (b - a) * (q - Lanes{_mm_cvtepi32_ps(j)});
    return select(v > lanes(0.0f), v * v, lanes(0.0f));
}
#endif

} // namespace

PixelRowPass exposureRowPass(double ev)
{
    if (ev == 0.0 || std::isnan(ev))
        return {};
    const float g = float(std::exp2(ev));
    const bool shoulder = g > 1.0f;
    const float k = shoulder ? 2.857142686843872f - 1.0f / (g - 0.65f) : 0.0f;
    return [g, shoulder, k](float *px, int width, int) {
        int x = 0;
#if defined(__SSE2__)
        // Four pixels at a time: every branch of the shoulder is worked and
        // each lane keeps its own, as the pixel alone would.
        const Lanes gain = lanes(g);
        for (; x + 4 <= width; x += 4, px += 12) {
            const auto [r, gr, b] = loadRgbLanes(px);
            Lanes factor = gain;
            if (shoulder) {
                const Lanes m = maxOf(r, maxOf(gr, b));
                const Lanes t = m * gain - lanes(0.65f);
                const Lanes rolled = (t / (t * lanes(k) + lanes(1.0f)) + lanes(0.65f)) / m;
                factor = select(m * gain > lanes(0.65f), select(m >= lanes(1.0f), lanes(1.0f), rolled), gain);
            }
            storeRgbLanes(px, r * factor, gr * factor, b * factor);
        }
#endif
        for (; x < width; ++x, px += 3) {
            float factor = g;
            if (shoulder) {
                const float m = std::max(px[0], std::max(px[1], px[2]));
                if (m * g > 0.65f) {
                    if (m >= 1.0f) {
                        factor = 1.0f;
                    } else {
                        const float t = m * g - 0.65f;
                        factor = (t / (t * k + 1.0f) + 0.65f) / m;
                    }
                }
            }
            px[0] *= factor;
            px[1] *= factor;
            px[2] *= factor;
        }
    };
}

void applyExposure(pk::image::ImageBuffer &image, double ev, pk::image::CancelFlag cancel)
{
    runRowPasses(image, {exposureRowPass(ev)}, cancel);
}

namespace {

// The highlight and shadow gain of one row from its smoothed norm f and
// the local amounts (null: none) added to h and s. wide: eight pixels at a
// time first (wideLanesInUse()).
void highlightsShadowsRow(float *px, int width, const float *f, const float *rowH, const float *rowS, float h,
                          float s, bool wide)
{
    int x = 0;
    if (wide) {
        x = highlightsShadowsEights(px, width, f, rowH, rowS, h, s);
        px += 3 * x;
    }
#if defined(__SSE2__)
    // Four pixels at a time: both branches of each amount are worked and
    // each lane takes its own, as the pixel alone would.
    const Lanes zero = lanes(0.0f);
    const Lanes one = lanes(1.0f);
    for (; x + 4 <= width; x += 4, px += 12) {
        const Lanes fx = loadLanes(f + x);
        const Lanes hh = clampOf((rowH ? loadLanes(rowH + x) : zero) + lanes(h), lanes(-1.0f), one);
        const LaneMask onH = hh != zero && fx > lanes(0.45f);
        const Lanes below = fx - lanes(0.45f);
        const Lanes t = select(fx <= one, below * below / lanes(0.55f), (fx - one) * lanes(2.0f) + lanes(0.55f));
        Lanes L = select(onH, hh * lanes(0.3f) * t / fx + one, one);
        const Lanes ss = clampOf((rowS ? loadLanes(rowS + x) : zero) + lanes(s), lanes(-1.0f), one);
        const LaneMask onS = ss != zero && fx < lanes(0.6f);
        const Lanes u = one - fx / lanes(0.6f);
        L = select(onS, L + ss * select(ss > zero, one, lanes(0.7f)) * u * u, L);
        const LaneMask change = L != one;
        if (!laneBits(change))
            continue;
        const Lanes m = select(L > zero, L * L, zero);
        const RgbLanes in = loadRgbLanes(px);
        storeRgbLanes(px, select(change, in.r * m, in.r), select(change, in.g * m, in.g),
                      select(change, in.b * m, in.b));
    }
#endif
    for (; x < width; ++x, px += 3) {
        const float fx = f[x];
        float L = 1.0f;
        const float hh = std::clamp((rowH ? rowH[x] : 0.0f) + h, -1.0f, 1.0f);
        if (hh != 0.0f && fx > 0.45f) {
            const float t = fx <= 1.0f ? (fx - 0.45f) * (fx - 0.45f) / 0.55f : (fx - 1.0f) * 2.0f + 0.55f;
            L = hh * 0.3f * t / fx + 1.0f;
        }
        const float ss = std::clamp((rowS ? rowS[x] : 0.0f) + s, -1.0f, 1.0f);
        if (ss != 0.0f && fx < 0.6f) {
            const float u = 1.0f - fx / 0.6f;
            L = L + ss * (ss > 0.0f ? 1.0f : 0.7f) * u * u;
        }
        if (L != 1.0f) {
            const float m = L > 0.0f ? L * L : 0.0f;
            px[0] *= m;
            px[1] *= m;
            px[2] *= m;
        }
    }
}

// A number no other SmoothedNormRows of this process has had.
std::uint64_t nextNormRowsSerial()
{
    static std::atomic<std::uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

// The norm plane and the reduced guided model of it that give the smoothed
// norm row by row; upsampling refers to model.
struct SmoothedNormRows
{
    Plane norm;
    GuidedCoefficients model;
    std::optional<GuidedUpsampling> upsampling;
    std::uint64_t serial = nextNormRowsSerial();
};

// A thread's GuidedRows and smoothed-norm row, kept from one row of a sweep
// to the next: the rows of a sweep come to a thread in runs, so neighbouring
// rows between the same two coefficient rows reuse the interpolated
// coefficient rows (and the buffers) instead of making them afresh for each
// row. serial names the SmoothedNormRows they were made for; rows made for
// another are never applied, since their upsampling may be gone. GuidedRows
// gives a row the same bits whatever row it did before.
struct NormRowsOfThread
{
    std::uint64_t serial = 0;
    std::optional<GuidedRows> rows;
    std::vector<float> base;
};

// The smoothed norm that highlights and shadows read.
Plane highlightsShadowsBase(const pk::image::ImageBuffer &image, double radiusScale, bool fast,
                            pk::image::CancelFlag cancel)
{
    const Plane norm = encodedNormPlane(image, cancel);
    if (pk::image::isCancelled(cancel))
        return Plane();
    return guidedFilter(norm, std::max(24.0 * radiusScale, 2.0), 0.01f, fast, cancel);
}

} // namespace

void applyHighlightsShadows(pk::image::ImageBuffer &image, float highlights, float shadows,
                            const Plane *localHighlights, const Plane *localShadows,
                            double radiusScale, bool fast, pk::image::CancelFlag cancel)
{
    const float h = std::isnan(highlights) ? 0.0f : highlights;
    const float s = std::isnan(shadows) ? 0.0f : shadows;
    // A local plane that does not cover the image cannot be read safely.
    const Plane *lh = matchingPlane(localHighlights, image);
    const Plane *ls = matchingPlane(localShadows, image);
    if ((h == 0.0f && s == 0.0f && !lh && !ls) || image.isNull())
        return;

    const double radius = std::max(24.0 * radiusScale, 2.0);
    if (guidedGeometry(radius, fast).factor > 1) {
        // With a reduced model neither the norm nor the smoothed norm is
        // held at the image's size: the model is made from the norm's rows
        // a block at a time, and each row of the final pass makes its own
        // norm again (the row is still the stage's input) and upsamples its
        // smoothed norm from the model, as guidedFilter's application does.
        const int width = image.width();
        const auto normRow = [&](int y, float *out) { encodedNormRow(image.constRow(y), out, width); };
        const GuidedCoefficients model = guidedModelOfRows(width, image.height(), normRow, radius, 0.01f, fast, cancel);
        if (pk::image::isCancelled(cancel) || model.a.isEmpty() || model.b.values.size() != model.a.values.size())
            return;
        const GuidedUpsampling upsampling(model, width);
        float *pixels = image.data();
        const bool wide = wideLanesInUse();
        pk::image::parallelForRows(image.height(), [&](int begin, int end) {
            GuidedRows rows(upsampling);
            std::vector<float> store(2 * std::size_t(width));
            float *norm = store.data();
            float *base = norm + width;
            for (int y = begin; y < end; ++y) {
                if (pk::image::isCancelled(cancel))
                    return;
                normRow(y, norm);
                rows.apply(y, norm, base);
                highlightsShadowsRow(pixels + std::size_t(y) * std::size_t(width) * 3, width, base,
                                     lh ? lh->row(y) : nullptr, ls ? ls->row(y) : nullptr, h, s, wide);
            }
        });
        return;
    }
    const Plane base = highlightsShadowsBase(image, radiusScale, fast, cancel);
    if (pk::image::isCancelled(cancel))
        return;
    highlightsShadowsPixels(image, base, lh, ls, h, s, cancel);
}

void highlightsShadowsPixels(pk::image::ImageBuffer &image, const Plane &base, const Plane *localHighlights,
                             const Plane *localShadows, float h, float s, pk::image::CancelFlag cancel)
{
    if (!matchingPlane(&base, image))
        return;
    const Plane *lh = matchingPlane(localHighlights, image);
    const Plane *ls = matchingPlane(localShadows, image);
    float *pixels = image.data();
    const int width = image.width();
    const bool wide = wideLanesInUse();
    forRows(image.height(), cancel, [&](int y) {
        highlightsShadowsRow(pixels + std::size_t(y) * std::size_t(width) * 3, width, base.row(y),
                             lh ? lh->row(y) : nullptr, ls ? ls->row(y) : nullptr, h, s, wide);
    });
}

PixelRowPass highlightsShadowsRowPass(const pk::image::ImageBuffer &image, float highlights, float shadows,
                                      Plane localHighlights, Plane localShadows, double radiusScale, bool fast,
                                      pk::image::CancelFlag cancel)
{
    const float h = std::isnan(highlights) ? 0.0f : highlights;
    const float s = std::isnan(shadows) ? 0.0f : shadows;
    const bool withH = matchingPlane(&localHighlights, image) != nullptr;
    const bool withS = matchingPlane(&localShadows, image) != nullptr;
    if ((h == 0.0f && s == 0.0f && !withH && !withS) || image.isNull())
        return {};
    if (!withH)
        localHighlights = Plane();
    if (!withS)
        localShadows = Plane();

    // With a reduced model (any usual scale) the smoothed norm is not made
    // as a plane: each row of the sweep upsamples its own from the model,
    // as guidedFilter's application does, instead of a pass writing a
    // full-size plane that the sweep then reads back.
    const double radius = std::max(24.0 * radiusScale, 2.0);
    if (guidedGeometry(radius, fast).factor > 1) {
        auto rows = std::make_shared<SmoothedNormRows>();
        rows->norm = encodedNormPlane(image, cancel);
        if (pk::image::isCancelled(cancel))
            return {};
        rows->model = guidedModel(rows->norm, radius, 0.01f, fast, cancel);
        if (pk::image::isCancelled(cancel))
            return {};
        if (guidedUpsamples(rows->model, rows->norm)) {
            rows->upsampling.emplace(rows->model, rows->norm.width);
            return [rows = std::shared_ptr<const SmoothedNormRows>(std::move(rows)), lh = std::move(localHighlights),
                    ls = std::move(localShadows), h, s, wide = wideLanesInUse()](float *px, int width, int y) {
                thread_local NormRowsOfThread mine;
                if (mine.serial != rows->serial || !mine.rows) {
                    mine.rows.emplace(*rows->upsampling);
                    mine.serial = rows->serial;
                }
                if (mine.base.size() < std::size_t(std::max(width, 0)))
                    mine.base.resize(std::size_t(width));
                mine.rows->apply(y, rows->norm.row(y), mine.base.data());
                highlightsShadowsRow(px, width, mine.base.data(), lh.isEmpty() ? nullptr : lh.row(y),
                                     ls.isEmpty() ? nullptr : ls.row(y), h, s, wide);
            };
        }
    }

    Plane base = highlightsShadowsBase(image, radiusScale, fast, cancel);
    if (pk::image::isCancelled(cancel))
        return {};
    return [base = std::move(base), lh = std::move(localHighlights), ls = std::move(localShadows), h, s,
            wide = wideLanesInUse()](float *px, int width, int y) {
        highlightsShadowsRow(px, width, base.row(y), lh.isEmpty() ? nullptr : lh.row(y),
                             ls.isEmpty() ? nullptr : ls.row(y), h, s, wide);
    };
}

PointCurveSpline::PointCurveSpline(const QList<QPointF> &points)
{
    if (points.size() < 2 || isIdentityCurve(points))
        return;
    m_cubic = MonotoneCubic(points);
}

double PointCurveSpline::value(double x) const
{
    if (m_cubic.isEmpty())
        return x;
    if (x <= m_cubic.firstX())
        return m_cubic.firstY();
    if (x >= m_cubic.lastX()) {
        if (m_cubic.lastX() >= 0.999999999)
            return m_cubic.lastY() + (x - m_cubic.lastX()) * std::max(m_cubic.lastTangent(), 0.0);
        return m_cubic.lastY();
    }
    if (std::isnan(x))
        return x;
    return m_cubic.inside(x);
}

ToneLut::ToneLut(double contrast, double whites, double blacks, const ToneCurve *curve)
    : m_table(kToneTableSize)
{
    const double c = unitAmount(contrast);
    const double w = unitAmount(whites);
    const double k = unitAmount(blacks);
    const PointCurveSpline spline = curve ? PointCurveSpline(curve->rgb) : PointCurveSpline();
    const double cc = 0.6 * c;
    float previous = 0.0f;
    for (int i = 0; i < kToneTableSize; ++i) {
        const double root = i * 0.0009765625;
        double b = srgbEncode(root * root);
        if (c != 0.0) {
            // An S-shape pivoting at 0.46 whose slope above 1 is 1 - c'.
            if (b <= 0.46)
                b = b - cc * b * (0.46 - b) / 0.46;
            else if (b <= 1.0)
                b = b + (b - 0.46) * cc * (1.0 - b) / 0.54;
            else
                b = b - (b - 1.0) * cc;
        }
        double f = b;
        if (w != 0.0 && b > 0.3) {
            const double t = b <= 1.0 ? ((b - 0.3) / 0.7) * ((b - 0.3) / 0.7) : 2.0 * (b - 1.0) / 0.7 + 1.0;
            f += 0.2 * w * t;
        }
        if (k != 0.0 && b < 0.6) {
            const double t = 1.0 - b / 0.6;
            f += 0.12 * k * t * t;
        }
        if (curve)
            f = spline.value(f + ToneCurve::parametricOffset(*curve, f));
        const float e = float(std::sqrt(srgbDecode(f)));
        previous = std::max(e, previous);
        m_table[std::size_t(i)] = previous;
    }
}

namespace {

// Moves a pixel whose tone norm is n to the norm out: by scaling its
// channels while n is above zero, else by adding the difference.
inline void moveToneNorm(float *px, float n, float out)
{
    const float r = px[0];
    const float g = px[1];
    const float b = px[2];
    if (n > 1e-6f) {
        const float scale = out / n;
        px[0] = r * scale;
        px[1] = g * scale;
        px[2] = b * scale;
    } else {
        const float add = out - n;
        px[0] = r + add;
        px[1] = g + add;
        px[2] = b + add;
    }
}

// The tone table over one row without a strength plane.
void toneLutRow(const float *table, float *px, int width, bool wide)
{
    int x = 0;
    if (wide) {
        x = toneLutEights(table, px, width);
        px += 3 * x;
    }
#if defined(__SSE2__)
    // Four pixels at a time.
    const Lanes zero = lanes(0.0f);
    for (; x + 4 <= width; x += 4, px += 12) {
        const auto [r, g, b] = loadRgbLanes(px);
        const Lanes n = maxOf(zero, (lanes(0.2126f) * r + lanes(0.7152f) * g + lanes(0.0722f) * b
                                     + maxOf(r, maxOf(g, b)))
                                        * lanes(0.5f));
        const Lanes out = lookupFour(table, sqrtOf(n) * lanes(1024.0f));
        const LaneMask ratio = n > lanes(1e-6f);
        const Lanes scale = out / n;
        const Lanes add = out - n;
        storeRgbLanes(px, select(ratio, r * scale, r + add), select(ratio, g * scale, g + add),
                      select(ratio, b * scale, b + add));
    }
#endif
    for (; x < width; ++x, px += 3) {
        const float r = px[0];
        const float g = px[1];
        const float b = px[2];
        const float n = std::max(0.0f, (0.2126f * r + 0.7152f * g + 0.0722f * b + std::max(r, std::max(g, b))) * 0.5f);
        moveToneNorm(px, n, lookup(table, n));
    }
}

} // namespace

PixelRowPass toneLutRowPass(const ToneLut &lut)
{
    return [table = lut.table(), wide = wideLanesInUse()](float *px, int width, int) {
        toneLutRow(table.data(), px, width, wide);
    };
}

void applyToneLut(pk::image::ImageBuffer &image, const ToneLut &lut, const Plane *strength,
                  pk::image::CancelFlag cancel)
{
    if (image.isNull())
        return;
    if (!strength) {
        const float *table = lut.table().data();
        const bool wide = wideLanesInUse();
        runRowPasses(image, {[table, wide](float *px, int width, int) { toneLutRow(table, px, width, wide); }},
                     cancel);
        return;
    }
    // A strength plane that does not cover the image cannot be read safely.
    if (!matchingPlane(strength, image))
        return;
    const float *table = lut.table().data();
    float *pixels = image.data();
    const int width = image.width();
    forRows(image.height(), cancel, [&](int y) {
        float *px = pixels + std::size_t(y) * std::size_t(width) * 3;
        const float *p = strength->row(y);
        for (int x = 0; x < width; ++x, px += 3) {
            if (!(p[x] > 0.0f))
                continue;
            const float r = px[0];
            const float g = px[1];
            const float b = px[2];
            const float n = std::max(0.0f, (0.2126f * r + 0.7152f * g + 0.0722f * b + std::max(r, std::max(g, b))) * 0.5f);
            moveToneNorm(px, n, (lookup(table, n) - n) * p[x] + n);
        }
    });
}

std::vector<float> curveLut(const QList<QPointF> &points)
{
    const PointCurveSpline spline(points);
    std::vector<float> table(kToneTableSize);
    float previous = 0.0f;
    for (int i = 0; i < kToneTableSize; ++i) {
        const double root = i / 1024.0;
        const double y = spline.value(srgbEncode(root * root));
        const float e = float(std::sqrt(srgbDecode(y)));
        previous = std::max(e, previous);
        table[std::size_t(i)] = previous;
    }
    return table;
}

PixelRowPass channelCurvesRowPass(const ToneCurve &curve)
{
    // Each curve changes only its own channel, so the three are applied in
    // one pass over the pixels instead of one pass per curve.
    struct Channel
    {
        std::vector<float> table;
        float offset = 0.0f;
    };
    const QList<QPointF> *curves[3] = {&curve.red, &curve.green, &curve.blue};
    std::array<Channel, 3> channels;
    bool any = false;
    for (std::size_t channel = 0; channel < 3; ++channel) {
        const QList<QPointF> &points = *curves[channel];
        if (points.size() < 2 || isIdentityCurve(points))
            continue;
        channels[channel].table = curveLut(points);
        const float first = channels[channel].table[0];
        channels[channel].offset = first > 0.0f ? first * first : 0.0f;
        any = true;
    }
    if (!any)
        return {};
    return [channels = std::move(channels)](float *row, int width, int) {
        for (std::size_t channel = 0; channel < 3; ++channel) {
            if (channels[channel].table.empty())
                continue;
            const float *t = channels[channel].table.data();
            const float add = channels[channel].offset;
            float *px = row + channel;
            int x = 0;
#if defined(__SSE2__)
            // Four pixels at a time: the lookup of a negative or NaN value
            // is worked too (it reads the last segment) and then dropped.
            for (; x + 4 <= width; x += 4, px += 12) {
                const Lanes c = lanes(px[0], px[3], px[6], px[9]);
                const Lanes out = select(c >= lanes(0.0f), lookupFour(t, sqrtOf(c) * lanes(1024.0f)), c + lanes(add));
                float outs[4];
                storeLanes(outs, out);
                px[0] = outs[0];
                px[3] = outs[1];
                px[6] = outs[2];
                px[9] = outs[3];
            }
#endif
            for (; x < width; ++x, px += 3) {
                const float c = *px;
                *px = c >= 0.0f ? lookup(t, c) : c + add;
            }
        }
    };
}

void applyChannelCurves(pk::image::ImageBuffer &image, const ToneCurve &curve,
                        pk::image::CancelFlag cancel)
{
    if (image.isNull())
        return;
    PixelRowPass pass = channelCurvesRowPass(curve);
    if (!pass || pk::image::isCancelled(cancel))
        return;
    runRowPasses(image, {std::move(pass)}, cancel);
}

} // namespace pk::develop::stages
