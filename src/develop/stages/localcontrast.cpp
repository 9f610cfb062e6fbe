// Local contrast and dehaze. The neighbourhood work (guided filters, dark
// channel and atmospheric light) happens on reduced planes; only the final
// linear models and the per-pixel passes run at full size.
#include "develop/stages/localcontrast.h"

#include "develop/stages/lanes.h"
#include "develop/stages/planefilters.h"
#include "image/imagebuffer.h"
#include "image/parallelrows.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <optional>
#include <vector>

namespace pk::develop::stages {

namespace {

float orZero(float v)
{
    return std::isnan(v) ? 0.0f : v;
}

} // namespace

void applyLocalContrast(pk::image::ImageBuffer &image, float texture, float clarity,
                        const Plane *localTexture, const Plane *localClarity, double radiusScale,
                        bool fast, pk::image::CancelFlag cancel)
{
    // Local planes that do not cover the image cannot be read safely.
    const Plane *lt = matchingPlane(localTexture, image);
    const Plane *lc = matchingPlane(localClarity, image);
    const float t = orZero(texture);
    const float c = orZero(clarity);
    const bool clarityOn = c != 0.0f || lc;
    const bool textureOn = t != 0.0f || lt;
    if ((!clarityOn && !textureOn) || image.isNull())
        return;

    // Texture fades out below a quarter of full resolution.
    const float fade = float(std::min(4.0 * radiusScale, 1.0));
    float *pixels = image.data();
    const int width = image.width();
    const int height = image.height();
    // Columns c0 .. c1 - 1 of row y's final pass: n is the row's norm, bc
    // and sl clarity's base and slope (null: clarity off, or no slope), bt
    // texture's base; all are whole rows indexed by column. Spans that
    // start on a multiple of four go through the same four-pixel and
    // one-pixel steps as the whole row.
    const auto localContrastSpan = [&](int y, int c0, int c1, const float *n, const float *bc, const float *sl,
                                       const float *bt) {
        float *px = pixels + std::size_t(y) * std::size_t(width) * 3 + std::size_t(c0) * 3;
        const float *rlc = lc ? lc->row(y) : nullptr;
        const float *rlt = lt ? lt->row(y) : nullptr;
        int x = c0;
#if defined(__SSE2__)
        const Lanes zero = lanes(0.0f);
        const Lanes one = lanes(1.0f);
        const Lanes minusOne = lanes(-1.0f);
        for (; x + 4 <= c1; x += 4, px += 12) {
            Lanes sum = zero;
            const Lanes nx = loadLanes(n + x);
            if (clarityOn) {
                const Lanes kc = clampOf((rlc ? loadLanes(rlc + x) : zero) + lanes(c), minusOne, one);
                const LaneMask on = kc != zero;
                if (laneBits(on)) {
                    const Lanes w = select(nx < one, lanes(0.3f) + lanes(2.8f) * nx * (one - nx), lanes(0.3f));
                    const Lanes s = sl ? clampOf(loadLanes(sl + x), zero, one) : zero;
                    const Lanes term = (nx - loadLanes(bc + x)) * select(kc > zero, lanes(1.2f), lanes(0.8f)) * kc
                                       * w * (one - s);
                    sum = select(on, term, zero);
                }
            }
            if (textureOn) {
                const Lanes kt = clampOf((rlt ? loadLanes(rlt + x) : zero) + lanes(t), minusOne, one) * lanes(fade);
                const LaneMask on = kt != zero;
                if (laneBits(on))
                    sum = select(on, sum + (nx - loadLanes(bt + x)) * kt * select(kt > zero, lanes(1.5f), lanes(0.9f)),
                                 sum);
            }
            const LaneMask change = sum != zero;
            if (!laneBits(change))
                continue;
            const Lanes v = maxOf(zero, nx + sum);
            const LaneMask ratio = nx > lanes(0.001f);
            const Lanes q = v / nx;
            const Lanes k = q * q;
            const Lanes add = v * v - nx * nx;
            const LaneMask scaled = change && ratio;
            const LaneMask added = change && !ratio;
            const RgbLanes p = loadRgbLanes(px);
            const auto changed = [&](Lanes c) { return select(scaled, c * k, select(added, c + add, c)); };
            storeRgbLanes(px, changed(p.r), changed(p.g), changed(p.b));
        }
#endif
        for (; x < c1; ++x, px += 3) {
            float sum = 0.0f;
            const float nx = n[x];
            if (clarityOn) {
                const float kc = std::clamp((rlc ? rlc[x] : 0.0f) + c, -1.0f, 1.0f);
                if (kc != 0.0f) {
                    // Midtones get the most; strong edges (slope near 1) almost none.
                    const float w = nx < 1.0f ? 0.3f + 2.8f * nx * (1.0f - nx) : 0.3f;
                    const float s = sl ? std::clamp(sl[x], 0.0f, 1.0f) : 0.0f;
                    sum = (nx - bc[x]) * (kc > 0.0f ? 1.2f : 0.8f) * kc * w * (1.0f - s);
                }
            }
            if (textureOn) {
                const float kt = std::clamp((rlt ? rlt[x] : 0.0f) + t, -1.0f, 1.0f) * fade;
                if (kt != 0.0f)
                    sum += (nx - bt[x]) * kt * (kt > 0.0f ? 1.5f : 0.9f);
            }
            if (sum != 0.0f) {
                const float v = std::max(0.0f, nx + sum);
                if (nx > 0.001f) {
                    const float ratio = v / nx;
                    const float k = ratio * ratio;
                    px[0] *= k;
                    px[1] *= k;
                    px[2] *= k;
                } else {
                    // Near black there is no ratio to keep: add the change.
                    const float add = v * v - nx * nx;
                    px[0] += add;
                    px[1] += add;
                    px[2] += add;
                }
            }
        }
    };
    const double textureRadius = std::max(4.0 * radiusScale, 1.0);
    const double clarityRadius = std::max(40.0 * radiusScale, 2.0);
    const GuidedGeometry textureGeometry = guidedGeometry(textureRadius, fast);
    const bool clarityReduced = guidedGeometry(clarityRadius, fast).factor > 1;
    if (textureOn && textureGeometry.factor == 1 && (!clarityOn || clarityReduced) && inBands(width, height)) {
        // Texture's filter goes down the image in strips of columns and each
        // span's final pass runs as soon as its texture base is final:
        // neither the norm nor texture's model is held as a plane of the
        // image's size.
        // Clarity's reduced model is made from the norm's rows a block at a
        // time, and its base and slope are upsampled span by span.
        const auto normRow = [&](int y, float *out) { encodedNormRow(image.constRow(y), out, width); };
        // Columns c0 .. c1 - 1 of the norm's row y (c0 a multiple of four, so
        // they are the whole row's).
        const auto normSpan = [&](int y, int c0, int c1, float *out) {
            encodedNormRow(image.constRow(y) + std::size_t(c0) * 3, out + c0, c1 - c0);
        };
        GuidedCoefficients clarityModel;
        GuidedCoefficients slopeModel;
        if (clarityOn) {
            clarityModel = guidedModelOfRows(width, height, normRow, clarityRadius, 0.006f, fast, cancel);
            if (pk::image::isCancelled(cancel) || clarityModel.a.isEmpty()
                || clarityModel.b.values.size() != clarityModel.a.values.size())
                return;
            slopeModel = guidedSlopeModel(clarityModel);
        }
        const std::optional<GuidedUpsampling> clarityUp =
            clarityOn ? std::optional<GuidedUpsampling>(std::in_place, clarityModel, width) : std::nullopt;
        const std::optional<GuidedUpsampling> slopeUp =
            clarityOn ? std::optional<GuidedUpsampling>(std::in_place, slopeModel, width) : std::nullopt;
        // What a column strip keeps from row to row (strips start on
        // multiples of 16 columns, and one thread at a time works a strip).
        struct StripRows
        {
            std::optional<GuidedRows> clarity;
            std::optional<GuidedRows> slope;
            std::vector<float> store;
        };
        std::vector<StripRows> strips(std::size_t(width) / 16 + 1);
        GuidedBandRows rows;
        rows.guide = normSpan;
        rows.apply = [&](int y, int c0, int c1, const float *, const float *a, const float *b) {
            StripRows &strip = strips[std::size_t(c0) / 16];
            if (strip.store.empty()) {
                strip.store.resize(4 * std::size_t(width));
                if (clarityOn) {
                    strip.clarity.emplace(*clarityUp);
                    strip.slope.emplace(*slopeUp);
                }
            }
            float *bt = strip.store.data();
            float *bc = bt + width;
            float *sl = bc + width;
            // The span's norm is made again from its pixels, which the final
            // pass has not touched yet: the span starts on a multiple of four
            // columns, so its values are the whole row's.
            float *n = sl + width;
            encodedNormRow(image.constRow(y) + std::size_t(c0) * 3, n + c0, c1 - c0);
            for (int x = c0; x < c1; ++x)
                bt[x] = a[x] * n[x] + b[x];
            if (clarityOn) {
                strip.clarity->apply(y, n, bc, c0, c1);
                strip.slope->apply(y, n, sl, c0, c1);
            }
            localContrastSpan(y, c0, c1, n, clarityOn ? bc : nullptr, clarityOn ? sl : nullptr, bt);
        };
        guidedFilterInBands(width, height, textureGeometry.radius, 0.003f, rows, cancel);
        return;
    }

    const Plane N = encodedNormPlane(image, cancel);
    if (pk::image::isCancelled(cancel))
        return;
    // Texture's small radius filters at full size, with full-size scratch
    // planes of its own: it goes first, while only the norm plane is held.
    // Unreduced, its base a * N + b is formed row by row in the final pass
    // (as guidedFilter forms it) rather than written over b in a pass of
    // its own.
    bool textureRows = textureOn && guidedGeometry(textureRadius, fast).factor == 1;
    GuidedCoefficients textureModel;
    Plane BT;
    if (textureRows) {
        textureModel = guidedModel(N, textureRadius, 0.003f, fast, cancel);
        if (pk::image::isCancelled(cancel))
            return;
        textureRows = matchingPlane(&textureModel.a, image) && matchingPlane(&textureModel.b, image);
    }
    if (textureOn && !textureRows)
        BT = guidedFilter(N, textureRadius, 0.003f, fast, cancel);
    if (pk::image::isCancelled(cancel))
        return;
    // Clarity's model is reduced at any usual scale; its base and slope are
    // then upsampled row by row in the final pass instead of being held as
    // two more full-size planes.
    const bool clarityRows = clarityOn && guidedGeometry(clarityRadius, fast).factor > 1;
    Plane BC;
    Plane slope;
    GuidedCoefficients clarityModel;
    GuidedCoefficients slopeModel;
    if (clarityRows) {
        clarityModel = guidedModel(N, clarityRadius, 0.006f, fast, cancel);
        if (pk::image::isCancelled(cancel) || !guidedUpsamples(clarityModel, N))
            return;
        slopeModel = guidedSlopeModel(clarityModel);
    } else if (clarityOn) {
        BC = guidedFilter(N, clarityRadius, 0.006f, fast, cancel, &slope);
    }
    if (pk::image::isCancelled(cancel))
        return;
    const bool haveSlope = clarityRows || !slope.isEmpty();
    const std::optional<GuidedUpsampling> clarityUp =
        clarityRows ? std::optional<GuidedUpsampling>(std::in_place, clarityModel, width) : std::nullopt;
    const std::optional<GuidedUpsampling> slopeUp =
        clarityRows ? std::optional<GuidedUpsampling>(std::in_place, slopeModel, width) : std::nullopt;
    // One row of the final pass, with clarity's base and slope rows from
    // the planes or upsampled into rowStore.
    const auto localContrastRow = [&](int y, std::vector<float> &rowStore, std::optional<GuidedRows> &clarityRow,
                                      std::optional<GuidedRows> &slopeRow) {
        const float *n = N.row(y);
        const float *bc = nullptr;
        const float *sl = nullptr;
        if (clarityRows) {
            clarityRow->apply(y, n, rowStore.data());
            slopeRow->apply(y, n, rowStore.data() + width);
            bc = rowStore.data();
            sl = rowStore.data() + width;
        } else if (clarityOn) {
            bc = BC.row(y);
            sl = haveSlope ? slope.row(y) : nullptr;
        }
        const float *bt = nullptr;
        if (textureRows) {
            float *base = rowStore.data() + (clarityRows ? 2 * std::size_t(width) : 0);
            const float *ra = textureModel.a.row(y);
            const float *rb = textureModel.b.row(y);
            for (int i = 0; i < width; ++i)
                base[i] = ra[i] * n[i] + rb[i];
            bt = base;
        } else if (textureOn) {
            bt = BT.row(y);
        }
        localContrastSpan(y, 0, width, n, bc, sl, bt);
    };
    pk::image::parallelForRows(image.height(), [&](int begin, int end) {
        std::optional<GuidedRows> clarityRow;
        std::optional<GuidedRows> slopeRow;
        std::vector<float> rowStore((clarityRows ? 2 : 0) * std::size_t(width) + (textureRows ? std::size_t(width) : 0));
        if (clarityRows) {
            clarityRow.emplace(*clarityUp);
            slopeRow.emplace(*slopeUp);
        }
        for (int y = begin; y < end; ++y) {
            if (pk::image::isCancelled(cancel))
                return;
            localContrastRow(y, rowStore, clarityRow, slopeRow);
        }
    });
}

float atmosphericLight(const Plane &dark, const Plane &measure)
{
    const std::size_t K = dark.values.size();
    if (K == 0 || measure.values.size() != K)
        return 0.4f;
    const std::size_t k = std::max<std::size_t>(1, K / 100);
    std::vector<std::size_t> order(K);
    std::iota(order.begin(), order.end(), std::size_t(0));
    const float *d = dark.values.data();
    // Largest first; equal values by the lower index. The order is total, so
    // a linear-time selection of the top k followed by sorting only those k
    // picks exactly the samples (and order) a full sort would.
    // A NaN sample ranks below everything, so the order stays strict.
    const auto value = [d](std::size_t i) { return std::isnan(d[i]) ? -INFINITY : d[i]; };
    const auto before = [value](std::size_t a, std::size_t b) {
        const float va = value(a);
        const float vb = value(b);
        return va > vb || (va == vb && a < b);
    };
    std::nth_element(order.begin(), order.begin() + std::ptrdiff_t(k - 1), order.end(), before);
    std::sort(order.begin(), order.begin() + std::ptrdiff_t(k), before);
    double sum = 0.0;
    for (std::size_t i = 0; i < k; ++i)
        sum += measure.values[order[i]];
    return std::clamp(float(sum / double(k)), 0.4f, 1.0f);
}

namespace {

// One row of dehaze's source values: the dark value (the smallest channel,
// within 0..1) and the measure (the clamped encoded norm) of each pixel.
void dehazeSourceRow(const float *px, int width, float *dark, float *measure)
{
    int x = 0;
#if defined(__SSE2__)
    // Four pixels at a time with the scalar loop's operations in its order:
    // dehaze works these rows out twice (once for the reduced planes, once in
    // its final pass), and the interleaved channels keep the compiler from
    // vectorising the loop itself.
    const Lanes zero = lanes(0.0f);
    const Lanes one = lanes(1.0f);
    for (; x + 4 <= width; x += 4, px += 12) {
        const RgbLanes in = loadRgbLanes(px);
        const Lanes mn = minOf(in.r, minOf(in.g, in.b));
        storeLanes(dark + x, select(mn > zero, minOf(mn, one), zero));
        const Lanes sum = lanes(0.2126f) * in.r + lanes(0.7152f) * in.g + lanes(0.0722f) * in.b
                          + maxOf(in.r, maxOf(in.g, in.b));
        storeLanes(measure + x, minOf(lanes(1.5f), maxOf(zero, sum / lanes(2.0f))));
    }
#endif
    for (; x < width; ++x, px += 3) {
        const float r = px[0];
        const float g = px[1];
        const float b = px[2];
        // Written so that a NaN channel gives 0: the brightest-sample
        // selection needs a strict order over the dark plane.
        const float mn = std::min(r, std::min(g, b));
        dark[x] = mn > 0.0f ? std::min(mn, 1.0f) : 0.0f;
        measure[x] = std::min(1.5f, std::max(0.0f, (0.2126f * r + 0.7152f * g + 0.0722f * b + std::max(r, std::max(g, b))) / 2.0f));
    }
}

// The dark values reduced by block minima and the measures by block means,
// blocks of q x q pixels (q = 1: the values themselves).
struct DehazePlanes
{
    Plane dark;
    Plane measure;
};

// The reduced planes made straight from the image: each block row's source
// rows are worked out into a band of q rows and reduced with
// downsampleMinRow and downsampleMeanRow, so the values are those of
// downsampleMin and downsampleMean over full-size planes, which are never
// held. When cancelled, some rows are left unwritten.
DehazePlanes reducedDehazePlanes(const pk::image::ImageBuffer &image, int q, pk::image::CancelFlag cancel)
{
    const int width = image.width();
    const int height = image.height();
    const float *source = image.constData();
    const auto pixelRow = [&](int y) { return source + std::size_t(y) * std::size_t(width) * 3; };
    if (q < 2) {
        DehazePlanes planes{Plane::uninitialised(width, height), Plane::uninitialised(width, height)};
        forRows(height, cancel,
                [&](int y) { dehazeSourceRow(pixelRow(y), width, planes.dark.row(y), planes.measure.row(y)); });
        return planes;
    }
    const std::int64_t f = q;
    const int reducedWidth = int((width + f - 1) / f);
    const int reducedHeight = int((height + f - 1) / f);
    DehazePlanes reduced{Plane::uninitialised(reducedWidth, reducedHeight),
                         Plane::uninitialised(reducedWidth, reducedHeight)};
    const int bandRows = int(std::min<std::int64_t>(f, height));
    pk::image::parallelForRows(reducedHeight, [&](int begin, int end) {
        Plane dark = Plane::uninitialised(width, bandRows);
        Plane measure = Plane::uninitialised(width, bandRows);
        for (int j = begin; j < end; ++j) {
            if (pk::image::isCancelled(cancel))
                return;
            const int y0 = int(j * f);
            const int rows = int(std::min<std::int64_t>(f, height - y0));
            // The bottom band may be shorter: the bands keep their samples
            // and are read as that many rows.
            dark.height = rows;
            measure.height = rows;
            for (int k = 0; k < rows; ++k)
                dehazeSourceRow(pixelRow(y0 + k), width, dark.row(k), measure.row(k));
            downsampleMinRow(dark, q, 0, reduced.dark.row(j));
            downsampleMeanRow(measure, q, 0, reduced.measure.row(j));
        }
    });
    return reduced;
}

} // namespace

int dehazeBlock(double radiusScale, bool fast)
{
    const double wanted = radiusScale * (fast ? 8.0 : 6.0);
    return wanted >= 1.5 ? int(std::min(std::lround(wanted), 1L << 20)) : 1;
}

float dehazeLight(const pk::image::ImageBuffer &image, double radiusScale, bool fast,
                  pk::image::CancelFlag cancel)
{
    if (image.isNull())
        return std::numeric_limits<float>::quiet_NaN();
    DehazePlanes reduced = reducedDehazePlanes(image, dehazeBlock(radiusScale, fast), cancel);
    if (pk::image::isCancelled(cancel))
        return std::numeric_limits<float>::quiet_NaN();
    minFilter3x3(reduced.dark);
    return atmosphericLight(reduced.dark, reduced.measure);
}

namespace {

// One row of dehaze: px the row's pixels, rr the refined dark values, dr the
// dark plane's row and lr the local amounts (or null), haze max(0.7, A).
void dehazeRow(float *px, int width, const float *rr, const float *dr, const float *lr, float h, float A, float haze)
{
    int x = 0;
#if defined(__SSE2__)
    // Four pixels at a time, both branches worked and the lane's own
    // chosen: its four divisions a pixel were most of the pass.
    const Lanes zero = lanes(0.0f);
    const Lanes one = lanes(1.0f);
    const Lanes atmosphere = lanes(A);
    for (; x + 4 <= width; x += 4, px += 12) {
        const Lanes l = lr ? loadLanes(lr + x) : zero;
        const Lanes s = clampOf(l + lanes(h), lanes(-1.0f), one);
        const LaneMask lift = s > zero;
        const LaneMask flatten = s < zero;
        if (!laneBits(lift || flatten))
            continue;
        const Lanes d = minOf(maxOf(zero, minOf(loadLanes(rr + x), loadLanes(dr + x))), atmosphere);
        const Lanes tau = maxOf(lanes(0.2f), one - lanes(0.95f) * s * d / atmosphere);
        const Lanes k = lanes(-0.4f) * s;
        const RgbLanes in = loadRgbLanes(px);
        Lanes out[3];
        const Lanes channels[3] = {in.r, in.g, in.b};
        for (int c = 0; c < 3; ++c) {
            const Lanes v = channels[c];
            const Lanes lifted = (v - atmosphere) / tau + atmosphere;
            const Lanes kept = select(v >= zero, maxOf(zero, lifted), lifted);
            const Lanes flattened = v + (lanes(haze) - v) * k;
            out[c] = select(lift, kept, select(flatten, flattened, v));
        }
        storeRgbLanes(px, out[0], out[1], out[2]);
    }
#endif
    for (; x < width; ++x, px += 3) {
        const float s = std::clamp((lr ? lr[x] : 0.0f) + h, -1.0f, 1.0f);
        if (s > 0.0f) {
            const float d = std::min(std::max(0.0f, std::min(rr[x], dr[x])), A);
            const float tau = std::max(0.2f, 1.0f - 0.95f * s * d / A);
            for (int c = 0; c < 3; ++c) {
                const float v = (px[c] - A) / tau + A;
                // Channels that were in gamut stay there; negative inputs
                // are left as computed.
                px[c] = px[c] >= 0.0f ? std::max(0.0f, v) : v;
            }
        } else if (s < 0.0f) {
            const float k = -0.4f * s;
            for (int c = 0; c < 3; ++c)
                px[c] = px[c] + (haze - px[c]) * k;
        }
    }
}

// Dehaze's final pass: each row's dark values and measures are worked out
// from the row's own pixels just before they are rewritten, instead of being
// read from full-size planes. The refined dark values are the guided model
// applied to the row's measures with guidedApply's arithmetic: upsampled
// when the model is reduced, a * measure + b when it has the image's size,
// and zero (what guidedApply gives) for a model it cannot apply.
void dehazeImageRows(pk::image::ImageBuffer &image, const GuidedCoefficients &coefficients, bool upsampled,
                     const Plane *local, float amount, float A, pk::image::CancelFlag cancel)
{
    local = matchingPlane(local, image);
    const int width = image.width();
    const float haze = std::max(0.7f, A);
    float *pixels = image.data();
    const Plane &a = coefficients.a;
    const Plane &b = coefficients.b;
    const bool direct = !upsampled && coefficients.scale <= 1 && !a.isEmpty() && a.width == width
                        && a.height == image.height() && b.width == a.width && b.height == a.height
                        && b.values.size() == a.values.size();
    const std::optional<GuidedUpsampling> upsampling =
        upsampled ? std::optional<GuidedUpsampling>(std::in_place, coefficients, width) : std::nullopt;
    pk::image::parallelForRows(image.height(), [&](int begin, int end) {
        std::optional<GuidedRows> rows;
        if (upsampled)
            rows.emplace(*upsampling);
        std::vector<float> store(3 * std::size_t(width));
        float *dark = store.data();
        float *measure = dark + width;
        float *refined = measure + width;
        for (int y = begin; y < end; ++y) {
            if (pk::image::isCancelled(cancel))
                return;
            float *px = pixels + std::size_t(y) * std::size_t(width) * 3;
            dehazeSourceRow(px, width, dark, measure);
            if (upsampled) {
                rows->apply(y, measure, refined);
            } else if (direct) {
                const float *ra = a.row(y);
                const float *rb = b.row(y);
                for (int x = 0; x < width; ++x)
                    refined[x] = ra[x] * measure[x] + rb[x];
            } else {
                std::fill(refined, refined + width, 0.0f);
            }
            dehazeRow(px, width, refined, dark, local ? local->row(y) : nullptr, amount, A, haze);
        }
    });
}

} // namespace

void applyDehaze(pk::image::ImageBuffer &image, float amount, const Plane *localDehaze,
                 double radiusScale, bool fast, pk::image::CancelFlag cancel, const float *light)
{
    const Plane *local = matchingPlane(localDehaze, image);
    const float h = orZero(amount);
    if ((h == 0.0f && !local) || image.isNull())
        return;

    // The neighbourhood work runs on the reduced planes alone; the final
    // pass works each row's values out again from its pixels.
    const int q = dehazeBlock(radiusScale, fast);
    DehazePlanes reduced = reducedDehazePlanes(image, q, cancel);
    Plane &Ds = reduced.dark;
    const Plane &Ms = reduced.measure;
    if (pk::image::isCancelled(cancel))
        return;
    minFilter3x3(Ds);

    const float A = light && std::isfinite(*light) ? *light : atmosphericLight(Ds, Ms);
    const GuidedCoefficients coefficients = guidedCoefficients(Ms, Ds, 4, 0.001f, q, cancel);
    if (pk::image::isCancelled(cancel))
        return;
    // The guide (the full-size measures) is made row by row in the final
    // pass; the reduced measures stand for it here, being empty only when
    // the image is.
    const bool upsampled = guidedUpsamples(coefficients, Ms);
    // Unreduced (q = 1), these are full-size planes: they go before the pass.
    reduced = DehazePlanes();
    dehazeImageRows(image, coefficients, upsampled, local, h, A, cancel);
}

void dehazePixels(pk::image::ImageBuffer &image, const Plane &refined, const Plane &dark, const Plane *local,
                  float amount, float A, pk::image::CancelFlag cancel)
{
    if (image.isNull() || refined.width != image.width() || refined.height != image.height()
        || refined.values.size() != std::size_t(image.pixelCount()) || !matchingPlane(&dark, image))
        return;
    local = matchingPlane(local, image);
    const int width = image.width();
    const float haze = std::max(0.7f, A);
    float *pixels = image.data();
    forRows(image.height(), cancel, [&](int y) {
        dehazeRow(pixels + std::size_t(y) * std::size_t(width) * 3, width, refined.row(y), dark.row(y),
                  local ? local->row(y) : nullptr, amount, A, haze);
    });
}

} // namespace pk::develop::stages
