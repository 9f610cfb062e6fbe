// Post-crop vignette and grain. Both work in whole-frame coordinates, so a
// region render equals the same part of a full render. The grain is lattice
// value noise hashed from the frame position: no texture, no random state.
// What either effect computes from a pixel's place alone (the vignette's
// exp2 factor, the grain's noise) is a field that a stream of renders can
// keep: a drag of another setting then only applies it.
#include "develop/stages/effects.h"

#include "develop/settings/developsettings.h"
#include "develop/settings/settingvalues.h"
#include "develop/stages/lanes.h"
#include "develop/stages/plane.h"
#include "image/imagebuffer.h"
#include "image/parallelrows.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace pk::develop::stages {

using pk::image::ImageBuffer;

namespace {

// A settings value as a float in [lo, hi]; NaN reads as 0 (clampSetting), so
// a broken amount switches the effect off instead of spreading NaN.
float clampf(double v, double lo, double hi)
{
    return float(clampSetting(v, lo, hi));
}

float smooth(float t) { return (3.0f - 2.0f * t) * t * t; }

// The weight of the vignette at frame position (nx, ny) in -1..1 is built
// from a per-column and a per-row term, computed once per pass.
struct VignetteShape
{
    float roundness = 0; // -1..1
    float exponent = 2; // for roundness < 0
    float inverseExponent = 0.5f;
    float cornerNorm = 0.70710677f; // 2^(-1/e): the corners reach 1
    float inner = 0; // r0 - hw
    float span = 1; // (r0 + hw) - (r0 - hw)
    float xScale = 1; // for roundness >= 0
    float yScale = 1;

    VignetteShape(const Effects &e, float aspect)
    {
        roundness = clampf(e.vignetteRoundness, -100, 100) / 100.0f;
        if (roundness >= 0.0f) {
            const float h = std::sqrt(std::max(1e-6f, aspect));
            xScale = (aspect / h - 1.0f) * roundness + 1.0f;
            yScale = (1.0f / h - 1.0f) * roundness + 1.0f;
        } else {
            exponent = 2.0f - 6.0f * roundness;
            inverseExponent = 1.0f / exponent;
            cornerNorm = std::pow(2.0f, -1.0f / exponent);
        }
        const float m = clampf(e.vignetteMidpoint, 0, 100) / 100.0f;
        const float f = clampf(e.vignetteFeather, 0, 100) / 100.0f;
        const float r0 = 0.7f * m + 0.2f;
        const float hw = 0.45f * f + 0.05f;
        inner = r0 - hw;
        span = (r0 + hw) - (r0 - hw);
    }

    // The per-axis term: X^2 (round) or |nx|^e (rectangular).
    float axisTerm(float n, float scale) const
    {
        if (roundness >= 0.0f) {
            const float v = n * scale;
            return v * v;
        }
        return std::pow(std::abs(n), exponent);
    }

    float weight(float columnTerm, float rowTerm) const
    {
        float d;
        if (roundness >= 0.0f)
            d = std::sqrt(columnTerm + rowTerm) * 0.70710677f;
        else
            d = std::pow(columnTerm + rowTerm, inverseExponent) * cornerNorm;
        const float u = std::clamp((d - inner) / span, 0.0f, 1.0f);
        return u * u * (3.0f - 2.0f * u);
    }
};

// Unsigned 32-bit hash of a lattice point, mapped to -1..1.
inline float latticeHash(std::int32_t i, std::int32_t j, std::uint32_t seed)
{
    std::uint32_t h = (seed - std::uint32_t(j) * 2048144777u) ^ (std::uint32_t(i) * 2654435761u);
    h ^= h >> 16;
    h *= 2146121005u;
    h ^= h >> 15;
    h *= 2221713035u;
    return float((h >> 8) ^ (h >> 24)) * (1.0f / 8388608.0f) - 1.0f;
}

// The lattice cell index of a coordinate. Frame coordinates stay far inside
// the int range; the clamp only keeps the conversion defined for absurd
// frames.
inline std::int32_t cellOf(float v, float *floorOut)
{
    const float f = std::clamp(std::floor(v), -1073741824.0f, 1073741824.0f);
    *floorOut = f;
    return std::int32_t(f);
}

// Where the pixels of a row fall on the noise lattice: the positions xs are
// the same on every row, so the lattice column of each pixel and its
// smooth-step weight are worked out once per range of rows, not per row.
struct NoiseColumns
{
    std::int32_t first = 0;
    std::size_t columns = 0;
    std::vector<std::uint32_t> index; // lattice column - first
    std::vector<float> weight;        // smooth step across the cell

    // xs ascending, n > 0.
    NoiseColumns(const float *xs, int n)
        : index(std::size_t(n))
        , weight(std::size_t(n))
    {
        float ignored;
        first = cellOf(xs[0], &ignored);
        const std::int32_t last = cellOf(xs[n - 1], &ignored);
        columns = std::size_t(std::int64_t(last) - std::int64_t(first)) + 2;
        for (int x = 0; x < n; ++x) {
            float fx;
            const std::int32_t i = cellOf(xs[x], &fx);
            index[std::size_t(x)] = std::uint32_t(std::int64_t(i) - std::int64_t(first));
            weight[std::size_t(x)] = smooth(xs[x] - fx);
        }
    }
};

// The hashes of the two lattice rows that a row of pixels lies between,
// kept from one row of pixels to the next: neighbouring pixel rows share
// both lattice rows, or the lower one becomes the upper one.
struct NoiseRows
{
    std::vector<float> hashes; // lattice row j, then j + 1
    std::int32_t j = 0;
    bool valid = false;
};

// Lattice value noise with smooth-step interpolation along one row at the
// positions the columns were made for. The row coordinate is fixed and a
// cell is at least one pixel wide, so the row crosses at most n + 1 lattice
// columns: their hashes are computed once into two arrays and every pixel
// interpolates between its four. The arithmetic per pixel is that of
// evaluating the noise alone, without a branch on when the cell changes.
// Adds weight * noise to out.
void addRowNoise(const NoiseColumns &cells, NoiseRows &rows, float y, std::uint32_t seed, float weight,
                 float *out)
{
    const int n = int(cells.index.size());
    if (n <= 0)
        return;
    float fy;
    const std::int32_t j = cellOf(y, &fy);
    const float sy = smooth(y - fy);
    const std::size_t columns = cells.columns;
    rows.hashes.resize(2 * columns);
    float *const h0 = rows.hashes.data();
    float *const h1 = h0 + columns;
    if (!rows.valid || rows.j != j) {
        const bool stepDown = rows.valid && std::int64_t(rows.j) + 1 == std::int64_t(j);
        if (stepDown)
            std::copy(h1, h1 + columns, h0);
        for (std::size_t k = 0; k < columns; ++k) {
            const std::int32_t i = std::int32_t(std::int64_t(cells.first) + std::int64_t(k));
            if (!stepDown)
                h0[k] = latticeHash(i, j, seed);
            h1[k] = latticeHash(i, j + 1, seed);
        }
        rows.j = j;
        rows.valid = true;
    }
    const std::uint32_t *index = cells.index.data();
    const float *across = cells.weight.data();
    int x = 0;
#if defined(__SSE2__)
    // Four pixels at a time, each reading its two neighbouring hashes of
    // both lattice rows with one load a row.
    const Lanes w = lanes(weight);
    const Lanes down = lanes(sy);
    for (; x + 4 <= n; x += 4) {
        const Lanes sx = loadLanes(across + x);
        const auto [t0, t1] = loadPairs(h0, index + x);
        const auto [b0, b1] = loadPairs(h1, index + x);
        const Lanes top = t0 + (t1 - t0) * sx;
        const Lanes bottom = b0 + (b1 - b0) * sx;
        storeLanes(out + x, loadLanes(out + x) + w * (top + (bottom - top) * down));
    }
#endif
    for (; x < n; ++x) {
        const std::size_t k = index[x];
        const float sx = across[x];
        const float top = h0[k] + (h0[k + 1] - h0[k]) * sx;
        const float bottom = h1[k] + (h1[k + 1] - h1[k]) * sx;
        out[x] += weight * (top + (bottom - top) * sy);
    }
}

// The bits of the values a field is made from: two keys are equal exactly
// when the fields made from them are. A -0 or a NaN never matches a 0, which
// only costs a rebuild.
class FieldKey
{
public:
    void add(float value) { m_bits.push_back(std::bit_cast<std::uint32_t>(value)); }
    void add(int value) { m_bits.push_back(std::uint32_t(value)); }
    const std::vector<std::uint32_t> &bits() const { return m_bits; }

private:
    std::vector<std::uint32_t> m_bits;
};

// The vignette made ready for one image: its settings read once, the
// per-column and per-row terms of its weight, and the key of its field.
struct VignettePlan
{
    float a;
    float p;
    float k;
    int style;
    VignetteShape shape;
    std::vector<float> columnTerms;
    std::vector<float> rowTerms;

    VignettePlan(const Effects &effects, const OutputFrame &frame, int width, int height)
        : a(clampf(effects.vignetteAmount, -100, 100) / 100.0f)
        , p(a < 0.0f ? clampf(effects.vignetteHighlights, 0, 100) / 100.0f : 0.0f)
        , k(a < 0.0f ? 2.5f : 1.5f)
        , style(int(effects.vignetteStyle))
        , shape(effects, float(frame.fullSize.width()) / float(std::max(1, frame.fullSize.height())))
        , columnTerms(std::size_t(std::max(0, width)))
        , rowTerms(std::size_t(std::max(0, height)))
    {
        const float W = float(frame.fullSize.width());
        const float H = float(frame.fullSize.height());
        for (int x = 0; x < width; ++x) {
            const float nx = (float(x) + float(frame.offset.x()) + 0.5f) / W * 2.0f - 1.0f;
            columnTerms[std::size_t(x)] = shape.axisTerm(nx, shape.xScale);
        }
        for (int y = 0; y < height; ++y) {
            const float ny = (float(y) + float(frame.offset.y()) + 0.5f) / H * 2.0f - 1.0f;
            rowTerms[std::size_t(y)] = shape.axisTerm(ny, shape.yScale);
        }
    }

    // Everything fieldRow reads besides the row number.
    FieldKey key(const OutputFrame &frame) const
    {
        FieldKey key;
        for (float v : {a, k, shape.roundness, shape.exponent, shape.inverseExponent, shape.cornerNorm, shape.inner,
                        shape.span, shape.xScale, shape.yScale})
            key.add(v);
        for (int v : {style, frame.fullSize.width(), frame.fullSize.height(), frame.offset.x(), frame.offset.y(),
                      int(columnTerms.size()), int(rowTerms.size())})
            key.add(v);
        return key;
    }

    // The field of row y: 0 where the vignette leaves a pixel alone, else
    // its weight (style 2) or its exposure factor exp2(w a k), both above 0.
    void fieldRow(int y, float *out) const
    {
        const int width = int(columnTerms.size());
        const float rowTerm = rowTerms[std::size_t(y)];
        int x = 0;
#if defined(__SSE2__)
        // Four pixels at a time; the exp2 and the rectangular shape's pow
        // stay per pixel, as they would differ in a vector form.
        const Lanes zero = lanes(0.0f);
        const Lanes one = lanes(1.0f);
        for (; x + 4 <= width; x += 4) {
            float ws[4];
            if (shape.roundness >= 0.0f) {
                const Lanes d = sqrtOf(loadLanes(columnTerms.data() + x) + lanes(rowTerm)) * lanes(0.70710677f);
                const Lanes u = clampOf((d - lanes(shape.inner)) / lanes(shape.span), zero, one);
                storeLanes(ws, u * u * (lanes(3.0f) - lanes(2.0f) * u));
            } else {
                for (int i = 0; i < 4; ++i)
                    ws[i] = shape.weight(columnTerms[std::size_t(x + i)], rowTerm);
            }
            for (int i = 0; i < 4; ++i) {
                const float w = ws[i];
                out[x + i] = !(w > 0.0f) ? 0.0f : style == 2 ? w : std::exp2(w * a * k);
            }
        }
#endif
        for (; x < width; ++x) {
            const float w = shape.weight(columnTerms[std::size_t(x)], rowTerm);
            out[x] = !(w > 0.0f) ? 0.0f : style == 2 ? w : std::exp2(w * a * k);
        }
    }

    // Applies a row's field to its pixels in place.
    void applyRow(float *px, const float *field, int width) const
    {
        int x = 0;
#if defined(__SSE2__)
        const Lanes zero = lanes(0.0f);
        const Lanes one = lanes(1.0f);
        const Lanes amount = lanes(a);
        for (; x + 4 <= width; x += 4, px += 12) {
            // f is w (style 2) or E; lanes left alone hold 0 and are not
            // written back.
            const Lanes f = loadLanes(field + x);
            const LaneMask on = f > zero;
            if (!laneBits(on))
                continue;
            Lanes before[3];
            Lanes after[3];
            for (int c = 0; c < 3; ++c) {
                const Lanes v = lanes(px[c], px[3 + c], px[6 + c], px[9 + c]);
                before[c] = v;
                if (style == 2) {
                    const Lanes wa = f * amount;
                    after[c] = a < 0.0f ? v * (wa + one) : v + wa * (one - minOf(one, v));
                } else if (style == 1) {
                    after[c] = v * f;
                } else {
                    const Lanes u = maxOf(zero, v);
                    after[c] = v * (u + one) * f / (u * f + one);
                }
            }
            if (p > 0.0f) {
                const Lanes Y = lanes(0.2126f) * before[0] + lanes(0.7152f) * before[1] + lanes(0.0722f) * before[2];
                const Lanes s = sqrtOf(maxOf(zero, Y));
                const Lanes u = clampOf((s - lanes(0.4f)) / lanes(0.6f), zero, one);
                const Lanes o = (lanes(3.0f) - lanes(2.0f) * u) * u * u * lanes(p);
                for (int c = 0; c < 3; ++c)
                    after[c] = after[c] + (before[c] - after[c]) * o;
            }
            storeRgbLanes(px, select(on, after[0], before[0]), select(on, after[1], before[1]),
                          select(on, after[2], before[2]));
        }
#endif
        for (; x < width; ++x, px += 3) {
            const float f = field[x];
            if (!(f > 0.0f))
                continue;
            const float before[3] = {px[0], px[1], px[2]};
            if (style == 2) {
                const float wa = f * a;
                for (int c = 0; c < 3; ++c)
                    px[c] = a < 0.0f ? px[c] * (wa + 1.0f) : px[c] + wa * (1.0f - std::min(1.0f, px[c]));
            } else {
                const float E = f;
                if (style == 1) {
                    for (int c = 0; c < 3; ++c)
                        px[c] *= E;
                } else {
                    for (int c = 0; c < 3; ++c) {
                        const float u = std::max(0.0f, px[c]);
                        px[c] = px[c] * (u + 1.0f) * E / (u * E + 1.0f);
                    }
                }
            }
            if (p > 0.0f) {
                const float Y = 0.2126f * before[0] + 0.7152f * before[1] + 0.0722f * before[2];
                const float s = std::sqrt(std::max(0.0f, Y));
                const float u = std::clamp((s - 0.4f) / 0.6f, 0.0f, 1.0f);
                const float o = (3.0f - 2.0f * u) * u * u * p;
                for (int c = 0; c < 3; ++c)
                    px[c] = px[c] + (before[c] - px[c]) * o;
            }
        }
    }
};

// The grain made ready for one image: its settings read once and the key
// of its noise field.
struct GrainPlan
{
    float F;
    float w1;
    float w2;
    float A;
    float offsetX;
    float offsetY;

    GrainPlan(const Effects &effects, const OutputFrame &frame)
    {
        const double gd = clampSetting(effects.grainAmount, 0.0, 100.0) / 100.0;
        const double s = std::max(1e-6, frame.scale);
        const double zd = 0.8 + 3.2 * clampSetting(effects.grainSize, 0.0, 100.0) / 100.0;
        F = float(1.0 / std::max(1.0, zd * s));
        const float r = clampf(effects.grainRoughness, 0, 100) / 100.0f;
        w1 = 1.0f - 0.4f * r;
        w2 = 0.9f * r;
        A = std::min(1.0f, float(zd) * float(s)) * float(gd) * 0.1f;
        offsetX = float(frame.offset.x());
        offsetY = float(frame.offset.y());
    }

    // Everything the noise reads besides the row number.
    FieldKey key(int width, int height) const
    {
        FieldKey key;
        for (float v : {F, w1, w2, offsetX, offsetY})
            key.add(v);
        key.add(width);
        key.add(height);
        return key;
    }

    // Adds the tone-weighted grain of a row of noise to its pixels in place.
    void applyRow(float *px, const float *N, int width) const
    {
        int x = 0;
#if defined(__SSE2__)
        // Four pixels at a time (the square root and division keep the
        // compiler from doing so).
        const Lanes zero = lanes(0.0f);
        const Lanes one = lanes(1.0f);
        const Lanes amount = lanes(A);
        for (; x + 4 <= width; x += 4, px += 12) {
            const auto [R, G, B] = loadRgbLanes(px);
            const Lanes luma = lanes(0.2126f) * R + lanes(0.7152f) * G + lanes(0.0722f) * B;
            const Lanes n = sqrtOf(maxOf(zero, (luma + maxOf(R, maxOf(G, B))) * lanes(0.5f)));
            const Lanes M = select(n < one, lanes(0.35f) + lanes(2.6f) * n * (one - n), lanes(0.35f));
            const Lanes n2 = maxOf(zero, n + M * amount * loadLanes(N + x));
            const LaneMask ratio = n > lanes(0.001f);
            const Lanes q = n2 / select(ratio, n, one);
            const Lanes gain = q * q;
            const Lanes add = n2 * n2 - n * n;
            storeRgbLanes(px, select(ratio, R * gain, R + add), select(ratio, G * gain, G + add),
                          select(ratio, B * gain, B + add));
        }
#endif
        for (; x < width; ++x, px += 3) {
            const float R = px[0], G = px[1], B = px[2];
            const float luma = 0.2126f * R + 0.7152f * G + 0.0722f * B;
            const float n = std::sqrt(std::max(0.0f, (luma + std::max(R, std::max(G, B))) * 0.5f));
            const float M = n < 1.0f ? 0.35f + 2.6f * n * (1.0f - n) : 0.35f;
            const float n2 = std::max(0.0f, n + M * A * N[x]);
            // Both forms are computed and one is kept, so the loop has
            // no branch; the kept value is exactly the branch's value.
            const bool ratio = n > 0.001f;
            const float q = n2 / (ratio ? n : 1.0f);
            const float gain = q * q;
            const float add = n2 * n2 - n * n;
            px[0] = ratio ? R * gain : R + add;
            px[1] = ratio ? G * gain : G + add;
            px[2] = ratio ? B * gain : B + add;
        }
    }
};

// The noise of the rows of one range of rows: the lattice cells of the
// columns are worked out once, and the lattice hashes carry from a row to
// the next.
class GrainNoiseRows
{
public:
    GrainNoiseRows(const GrainPlan &plan, int width)
        : m_plan(plan)
        , m_fine(positions(plan, width, false).data(), width)
        , m_coarse(positions(plan, width, true).data(), width)
    {
    }

    // The noise of row y into N (width values).
    void row(int y, float *N)
    {
        constexpr std::uint32_t kSeed1 = 0x1234ABCDu;
        constexpr std::uint32_t kSeed2 = 0x51F15EEDu;
        const float fy = (float(y) + m_plan.offsetY + 0.5f) * m_plan.F;
        std::fill(N, N + m_fine.index.size(), 0.0f);
        addRowNoise(m_fine, m_fineRows, fy, kSeed1, m_plan.w1, N);
        if (m_plan.w2 > 0.0f)
            addRowNoise(m_coarse, m_coarseRows, 0.37f * fy + 7.25f, kSeed2, m_plan.w2, N);
    }

private:
    static std::vector<float> positions(const GrainPlan &plan, int width, bool coarse)
    {
        std::vector<float> p(static_cast<std::size_t>(width));
        for (int x = 0; x < width; ++x) {
            p[std::size_t(x)] = (float(x) + plan.offsetX + 0.5f) * plan.F;
            if (coarse)
                p[std::size_t(x)] = 0.37f * p[std::size_t(x)] + 11.5f;
        }
        return p;
    }

    const GrainPlan &m_plan;
    NoiseColumns m_fine;
    NoiseColumns m_coarse;
    NoiseRows m_fineRows;
    NoiseRows m_coarseRows;
};

} // namespace

struct EffectField
{
    std::vector<std::uint32_t> key;
    Plane values;
};

namespace {

// The field in slot when it was made from key, else one whose rows fill
// writes (called on disjoint row ranges in parallel, polling cancel), left
// in slot. Null when cancelled; slot then keeps what it held.
template <typename Fill>
std::shared_ptr<const EffectField> keptField(std::shared_ptr<const EffectField> &slot, const FieldKey &key,
                                             int width, int height, pk::image::CancelFlag cancel, Fill fill)
{
    if (slot && slot->key == key.bits())
        return slot;
    auto field = std::make_shared<EffectField>();
    field->key = key.bits();
    field->values = Plane::uninitialised(width, height);
    pk::image::parallelForRows(height, [&](int begin, int end) { fill(field->values, begin, end); });
    if (pk::image::isCancelled(cancel))
        return nullptr;
    slot = field;
    return field;
}

// The vignette's settings when it changes pixels; empty when it does nothing.
std::optional<VignettePlan> vignettePlanFor(const Effects &effects, const OutputFrame &frame, const QSize &size)
{
    const float a = clampf(effects.vignetteAmount, -100, 100) / 100.0f;
    const int style = int(effects.vignetteStyle);
    if (a == 0.0f || frame.fullSize.isEmpty() || size.isEmpty() || style < 0 || style > 2)
        return std::nullopt;
    return VignettePlan(effects, frame, size.width(), size.height());
}

} // namespace

qint64 EffectFields::bytes() const
{
    qint64 total = 0;
    for (const std::shared_ptr<const EffectField> &field : {vignette, grain}) {
        if (field)
            total += qint64(field->values.values.size() * sizeof(float));
    }
    return total;
}

PixelRowPass vignetteRowPass(const Effects &effects, const OutputFrame &frame, const QSize &size,
                             pk::image::CancelFlag cancel, EffectFields &fields)
{
    std::optional<VignettePlan> plan = vignettePlanFor(effects, frame, size);
    if (!plan)
        return {};
    const std::shared_ptr<const EffectField> field =
        keptField(fields.vignette, plan->key(frame), size.width(), size.height(), cancel,
                  [&](Plane &values, int begin, int end) {
                      for (int y = begin; y < end && !pk::image::isCancelled(cancel); ++y)
                          plan->fieldRow(y, values.row(y));
                  });
    if (!field)
        return {};
    // The terms were for the field; the pass needs only the amounts.
    plan->columnTerms = {};
    plan->rowTerms = {};
    return [plan = std::move(*plan), field](float *px, int width, int y) {
        plan.applyRow(px, field->values.row(y), width);
    };
}

void applyVignette(ImageBuffer &image, const Effects &effects, const OutputFrame &frame,
                   pk::image::CancelFlag cancel, EffectFields *fields)
{
    if (image.isNull())
        return;
    if (fields) {
        const PixelRowPass pass = vignetteRowPass(effects, frame, image.size(), cancel, *fields);
        runRowPasses(image, {pass}, cancel);
        return;
    }
    const std::optional<VignettePlan> plan = vignettePlanFor(effects, frame, image.size());
    if (!plan)
        return;
    const int width = image.width();
    float *const pixels = image.data();
    const std::ptrdiff_t stride = std::ptrdiff_t(width) * 3;
    // Without kept fields each range makes a row of the field at a time.
    pk::image::parallelForRows(image.height(), [&](int begin, int end) {
        std::vector<float> row(static_cast<std::size_t>(width));
        for (int y = begin; y < end && !pk::image::isCancelled(cancel); ++y) {
            plan->fieldRow(y, row.data());
            plan->applyRow(pixels + y * stride, row.data(), width);
        }
    });
}

PixelRowPass grainRowPass(const Effects &effects, const OutputFrame &frame, const QSize &size,
                          pk::image::CancelFlag cancel, EffectFields &fields)
{
    const double gd = clampSetting(effects.grainAmount, 0.0, 100.0) / 100.0;
    if (!(gd > 0.0) || size.isEmpty())
        return {};
    const GrainPlan plan(effects, frame);
    const int width = size.width();
    const std::shared_ptr<const EffectField> field =
        keptField(fields.grain, plan.key(width, size.height()), width, size.height(), cancel,
                  [&](Plane &values, int begin, int end) {
                      GrainNoiseRows noise(plan, width);
                      for (int y = begin; y < end && !pk::image::isCancelled(cancel); ++y)
                          noise.row(y, values.row(y));
                  });
    if (!field)
        return {};
    return [plan, field](float *px, int w, int y) { plan.applyRow(px, field->values.row(y), w); };
}

void applyGrain(ImageBuffer &image, const Effects &effects, const OutputFrame &frame,
                pk::image::CancelFlag cancel, EffectFields *fields)
{
    const double gd = clampSetting(effects.grainAmount, 0.0, 100.0) / 100.0;
    if (!(gd > 0.0) || image.isNull())
        return;
    if (fields) {
        const PixelRowPass pass = grainRowPass(effects, frame, image.size(), cancel, *fields);
        runRowPasses(image, {pass}, cancel);
        return;
    }
    const GrainPlan plan(effects, frame);
    const int width = image.width();
    float *const pixels = image.data();
    const std::ptrdiff_t stride = std::ptrdiff_t(width) * 3;
    // Without kept fields each range keeps one row of noise values: the
    // noise is computed for the whole row first, so that the tone part is
    // one branch-free loop.
    pk::image::parallelForRows(image.height(), [&](int begin, int end) {
        std::vector<float> noise(static_cast<std::size_t>(width));
        GrainNoiseRows rows(plan, width);
        for (int y = begin; y < end && !pk::image::isCancelled(cancel); ++y) {
            rows.row(y, noise.data());
            plan.applyRow(pixels + y * stride, noise.data(), width);
        }
    });
}

} // namespace pk::develop::stages
