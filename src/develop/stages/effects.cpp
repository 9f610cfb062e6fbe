// Post-crop vignette and grain. Both work in whole-frame coordinates, so a
// region render equals the same part of a full render. The grain is lattice
// value noise hashed from the frame position: no texture, no random state.
#include "develop/stages/effects.h"

#include "develop/settings/developsettings.h"
#include "develop/settings/settingvalues.h"
#include "develop/stages/lanes.h"
#include "develop/stages/plane.h"
#include "image/imagebuffer.h"
#include "image/parallelrows.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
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

} // namespace

void applyVignette(ImageBuffer &image, const Effects &effects, const OutputFrame &frame,
                   pk::image::CancelFlag cancel)
{
    const float a = clampf(effects.vignetteAmount, -100, 100) / 100.0f;
    if (a == 0.0f || frame.fullSize.isEmpty() || image.isNull())
        return;
    const float p = a < 0.0f ? clampf(effects.vignetteHighlights, 0, 100) / 100.0f : 0.0f;
    const float k = a < 0.0f ? 2.5f : 1.5f;
    const float W = float(frame.fullSize.width());
    const float H = float(frame.fullSize.height());
    const float aspect = W / H;
    const VignetteShape shape(effects, aspect);
    const int style = int(effects.vignetteStyle);
    if (style < 0 || style > 2)
        return;

    const int width = image.width();
    std::vector<float> columnTerms(static_cast<std::size_t>(width));
    for (int x = 0; x < width; ++x) {
        const float nx = (float(x) + float(frame.offset.x()) + 0.5f) / W * 2.0f - 1.0f;
        columnTerms[std::size_t(x)] = shape.axisTerm(nx, shape.xScale);
    }
    std::vector<float> rowTerms(static_cast<std::size_t>(image.height()));
    for (int y = 0; y < image.height(); ++y) {
        const float ny = (float(y) + float(frame.offset.y()) + 0.5f) / H * 2.0f - 1.0f;
        rowTerms[std::size_t(y)] = shape.axisTerm(ny, shape.yScale);
    }

    float *const pixels = image.data();
    const std::ptrdiff_t stride = std::ptrdiff_t(width) * 3;
    forRows(image.height(), cancel, [&](int y) {
        float *px = pixels + y * stride;
        const float rowTerm = rowTerms[std::size_t(y)];
        int x = 0;
#if defined(__SSE2__)
        // Four pixels at a time; the exp2 and the rectangular shape's pow
        // stay per pixel, as they would differ in a vector form.
        const Lanes zero = lanes(0.0f);
        const Lanes one = lanes(1.0f);
        const Lanes amount = lanes(a);
        for (; x + 4 <= width; x += 4, px += 12) {
            float ws[4];
            if (shape.roundness >= 0.0f) {
                const Lanes d = sqrtOf(loadLanes(columnTerms.data() + x) + lanes(rowTerm)) * lanes(0.70710677f);
                const Lanes u = clampOf((d - lanes(shape.inner)) / lanes(shape.span), zero, one);
                storeLanes(ws, u * u * (lanes(3.0f) - lanes(2.0f) * u));
            } else {
                for (int i = 0; i < 4; ++i)
                    ws[i] = shape.weight(columnTerms[std::size_t(x + i)], rowTerm);
            }
            const Lanes w = loadLanes(ws);
            const LaneMask on = w > zero;
            if (!laneBits(on))
                continue;
            Lanes E = one;
            if (style != 2) {
                float es[4];
                for (int i = 0; i < 4; ++i)
                    es[i] = ws[i] > 0.0f ? std::exp2(ws[i] * a * k) : 1.0f;
                E = loadLanes(es);
            }
            Lanes before[3];
            Lanes after[3];
            for (int c = 0; c < 3; ++c) {
                const Lanes v = lanes(px[c], px[3 + c], px[6 + c], px[9 + c]);
                before[c] = v;
                if (style == 2) {
                    const Lanes wa = w * amount;
                    after[c] = a < 0.0f ? v * (wa + one) : v + wa * (one - minOf(one, v));
                } else if (style == 1) {
                    after[c] = v * E;
                } else {
                    const Lanes u = maxOf(zero, v);
                    after[c] = v * (u + one) * E / (u * E + one);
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
            const float w = shape.weight(columnTerms[std::size_t(x)], rowTerm);
            if (!(w > 0.0f))
                continue;
            const float before[3] = {px[0], px[1], px[2]};
            if (style == 2) {
                const float wa = w * a;
                for (int c = 0; c < 3; ++c)
                    px[c] = a < 0.0f ? px[c] * (wa + 1.0f) : px[c] + wa * (1.0f - std::min(1.0f, px[c]));
            } else {
                const float E = std::exp2(w * a * k);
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
    });
}

void applyGrain(ImageBuffer &image, const Effects &effects, const OutputFrame &frame,
                pk::image::CancelFlag cancel)
{
    const double gd = clampSetting(effects.grainAmount, 0.0, 100.0) / 100.0;
    if (!(gd > 0.0) || image.isNull())
        return;
    const double s = std::max(1e-6, frame.scale);
    const double zd = 0.8 + 3.2 * clampSetting(effects.grainSize, 0.0, 100.0) / 100.0;
    const float F = float(1.0 / std::max(1.0, zd * s));
    const float z = float(zd);
    const float sf = float(s);
    const float g = float(gd);
    const float r = clampf(effects.grainRoughness, 0, 100) / 100.0f;
    const float w1 = 1.0f - 0.4f * r;
    const float w2 = 0.9f * r;
    const float A = std::min(1.0f, z * sf) * g * 0.1f;
    constexpr std::uint32_t kSeed1 = 0x1234ABCDu;
    constexpr std::uint32_t kSeed2 = 0x51F15EEDu;

    const int width = image.width();
    const float offsetX = float(frame.offset.x());
    const float offsetY = float(frame.offset.y());
    float *const pixels = image.data();
    const std::ptrdiff_t stride = std::ptrdiff_t(width) * 3;
    // Each range keeps one row of noise values and the lattice cells of its
    // columns: the noise is computed for the whole row first, so that the
    // tone part below is one branch-free loop, worked four pixels at a time
    // (its square root and division keep the compiler from doing so).
    pk::image::parallelForRows(image.height(), [&](int begin, int end) {
        std::vector<float> noise(static_cast<std::size_t>(width));
        std::vector<float> positions(static_cast<std::size_t>(width));
        NoiseRows fineRows;
        NoiseRows coarseRows;
        float *const N = noise.data();
        for (int x = 0; x < width; ++x)
            positions[std::size_t(x)] = (float(x) + offsetX + 0.5f) * F;
        const NoiseColumns fine(positions.data(), width);
        for (float &p : positions)
            p = 0.37f * p + 11.5f;
        const NoiseColumns coarse(positions.data(), width);
        for (int y = begin; y < end; ++y) {
            if (pk::image::isCancelled(cancel))
                return;
            const float fy = (float(y) + offsetY + 0.5f) * F;
            std::fill(noise.begin(), noise.end(), 0.0f);
            addRowNoise(fine, fineRows, fy, kSeed1, w1, N);
            if (w2 > 0.0f)
                addRowNoise(coarse, coarseRows, 0.37f * fy + 7.25f, kSeed2, w2, N);
            float *px = pixels + y * stride;
            int x = 0;
#if defined(__SSE2__)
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
    });
}

} // namespace pk::develop::stages
