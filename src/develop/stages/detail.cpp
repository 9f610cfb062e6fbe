// Noise reduction and sharpening. Both do their neighbourhood work on one or
// three planes (the guided filter at reduced size, one Gaussian blur) and
// finish with a single per-pixel pass over the image.
#include "develop/stages/detail.h"

#include "develop/settings/developsettings.h"
#include "develop/settings/settingvalues.h"
#include "develop/stages/lanes.h"
#include "develop/stages/planefilters.h"
#include "image/imagebuffer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace pk::develop::stages {

namespace {

constexpr float kLumaR = 0.2126f;
constexpr float kLumaG = 0.7152f;
constexpr float kLumaB = 0.0722f;

// What a pixel becomes when its sharpening factor is not a number (a
// non-finite luminance or blur at or beside it). Which NaN a product of two
// NaNs gives depends on the order of its operands, which the compiler is free
// to swap, so the factor is never multiplied in: the pixel takes this one
// NaN, and the one-pixel and four-pixel forms give the same bits under any
// optimisation.
const float kNotANumber = std::numeric_limits<float>::quiet_NaN();

inline float signedSqrt(float x)
{
    return x < 0.0f ? -std::sqrt(-x) : std::sqrt(x);
}

inline float signedSquare(float x)
{
    return x * std::abs(x);
}

#if defined(__SSE2__)
// signedSqrt of four values, to the bit: the sign flipped by its bit, as
// unary minus does (a NaN takes the square root's own branch).
inline Lanes signedSqrtOf(Lanes x)
{
    const LaneMask negative = x < lanes(0.0f);
    const Lanes sign = lanes(-0.0f);
    const Lanes root = sqrtOf(select(negative, Lanes{_mm_xor_ps(x.v, sign.v)}, x));
    return select(negative, Lanes{_mm_xor_ps(root.v, sign.v)}, root);
}

inline Lanes signedSquareOf(Lanes x)
{
    return x * absOf(x);
}
#endif

// The edge mask at x of a row of the blurred luminance (above and below are
// its neighbouring rows, repeated at the picture's edges): 1 on edges, 1 - s
// where the blurred luminance is flat, so that flat areas (noise) are
// sharpened less or not at all.
inline float edgeMaskAt(const SharpenStep &step, int x, int width, const float *row, const float *above,
                        const float *below)
{
    if (step.masking <= 0.0f)
        return 1.0f;
    const float gx = row[std::min(x + 1, width - 1)] - row[std::max(x - 1, 0)];
    const float gy = below[x] - above[x];
    const float t = std::clamp((0.5f * std::sqrt(gx * gx + gy * gy) - step.maskLow) / (step.maskHigh - step.maskLow),
                               0.0f, 1.0f);
    return 1.0f - step.maskFlat * (1.0f - (3.0f - 2.0f * t) * t * t);
}

// Sharpening of pixel x of a row: le and lb are the row's square-root
// luminance and its blur, lp its local amounts (null: none).
inline void sharpenPixel(const SharpenStep &step, float *px, int x, int width, const float *le, const float *lb,
                         const float *above, const float *below, const float *lp)
{
    const float k = step.amount;
    const float a = lp ? std::max(0.0f, step.localGain * lp[x] + k) : k;
    if (!(a > 0.0f))
        return;
    const float e = le[x];
    const float f = lb[x];
    const float diff = e - f;
    const float ad = std::abs(diff);
    if (ad <= 1e-7f || e <= 0.001f)
        return;
    const float c = ad / (ad + step.coring) * diff;           // noise coring
    const float cl = c / (std::abs(c) / step.haloLimit + 1.0f); // halo limit
    const float q = std::clamp((edgeMaskAt(step, x, width, lb, above, below) * a * cl + e) / e, 0.5f, 2.0f);
    if (std::isnan(q)) {
        px[0] = px[1] = px[2] = kNotANumber;
        return;
    }
    const float q2 = q * q;
    px[0] *= q2;
    px[1] *= q2;
    px[2] *= q2;
}

// Sharpening of a row of width pixels at px. Pixels with both horizontal
// neighbours go four at a time: the divisions and square root of each pixel
// kept the compiler from vectorising the loop; the first and the last
// pixels take the one-pixel form.
void sharpenRow(const SharpenStep &step, float *px, int width, const float *le, const float *lb,
                const float *above, const float *below, const float *lp)
{
    int x = 0;
#if defined(__SSE2__)
    if (width > 1) {
        sharpenPixel(step, px, 0, width, le, lb, above, below, lp);
        x = 1;
        const Lanes zero = lanes(0.0f);
        const Lanes one = lanes(1.0f);
        const Lanes k = lanes(step.amount);
        const bool masked = step.masking > 0.0f;
        for (; x + 4 <= width - 1; x += 4) {
            const Lanes a = lp ? maxOf(zero, lanes(step.localGain) * loadLanes(lp + x) + k) : k;
            const Lanes e = loadLanes(le + x);
            const Lanes diff = e - loadLanes(lb + x);
            const Lanes ad = absOf(diff);
            const LaneMask on = a > zero && !(ad <= lanes(1e-7f) || e <= lanes(0.001f));
            if (!laneBits(on))
                continue;
            const Lanes c = ad / (ad + lanes(step.coring)) * diff;
            const Lanes cl = c / (absOf(c) / lanes(step.haloLimit) + one);
            Lanes mask = one;
            if (masked) {
                const Lanes gx = loadLanes(lb + x + 1) - loadLanes(lb + x - 1);
                const Lanes gy = loadLanes(below + x) - loadLanes(above + x);
                const Lanes t = clampOf((lanes(0.5f) * sqrtOf(gx * gx + gy * gy) - lanes(step.maskLow))
                                            / lanes(step.maskHigh - step.maskLow),
                                        zero, one);
                mask = one - lanes(step.maskFlat) * (one - (lanes(3.0f) - lanes(2.0f) * t) * t * t);
            }
            const Lanes q = clampOf((mask * a * cl + e) / e, lanes(0.5f), lanes(2.0f));
            const Lanes q2 = q * q;
            const LaneMask notANumber = q != q;
            const Lanes nan = lanes(kNotANumber);
            float *p = px + 3 * x;
            const RgbLanes in = loadRgbLanes(p);
            storeRgbLanes(p, select(on, select(notANumber, nan, in.r * q2), in.r),
                          select(on, select(notANumber, nan, in.g * q2), in.g),
                          select(on, select(notANumber, nan, in.b * q2), in.b));
        }
    }
#endif
    for (; x < width; ++x)
        sharpenPixel(step, px + 3 * x, x, width, le, lb, above, below, lp);
}

} // namespace

bool noiseReductionOff(const Detail &detail)
{
    return detail.luminanceNoise <= 0.0 && detail.colorNoise <= 0.0;
}

void applyNoiseReduction(pk::image::ImageBuffer &image, const Detail &detail, const Plane *localNoise,
                         double radiusScale, bool fast, pk::image::CancelFlag cancel)
{
    if (image.isNull())
        return;
    // A local plane that does not cover the image cannot be read safely.
    const Plane *local = matchingPlane(localNoise, image);
    const float Ln = float(clampSetting(detail.luminanceNoise, 0.0, 100.0) / 100.0);
    const float Cn = float(clampSetting(detail.colorNoise, 0.0, 100.0) / 100.0);
    const bool luminanceOn = Ln > 0.0f || local;
    const bool colourOn = Cn > 0.0f;
    if (!luminanceOn && !colourOn)
        return;

    const int width = image.width();
    const int height = image.height();
    float *pixels = image.data();
    const float cap = luminanceOn ? float(std::min(2.5 * radiusScale, 1.0)) : 0.0f;
    const float amount = luminanceOn ? std::min(1.5f * Ln, 1.0f) : 0.0f;
    const float keep = float(clampSetting(detail.luminanceContrast, 0.0, 100.0) / 100.0) * 0.4f;
    // The luminance amount of a pixel: 0 leaves it as it is when colour
    // smoothing is off.
    const auto amountAt = [&](const float *rl, int x) {
        return std::clamp((rl ? rl[x] : 0.0f) + amount, 0.0f, 1.0f) * cap;
    };
    // The luminance model: a smoothing of the square-root luminance, blended
    // back by the pixel's amount. Luminance always takes the finer
    // reduction, whatever fast says.
    struct LuminanceFilter
    {
        double radius;
        float epsilon;
    };
    const auto luminanceFilter = [&] {
        const double s = 2.5 * radiusScale;
        const float base = std::max(Ln, local ? 0.3f : 0.0f) * 0.07f + 0.006f;
        const float eps = float(1.6 - clampSetting(detail.luminanceDetail, 0.0, 100.0) * 1.2 / 100.0) * base * base;
        return LuminanceFilter{std::max(s, 1.0), eps};
    };

    if (!colourOn) {
        // Luminance alone: one plane and its smoothing; the chroma of each
        // changed pixel is taken from the pixel itself in the final pass.
        // Columns c0 .. c1 - 1 of row y's luminance (c0 a multiple of four).
        const auto lumaSpan = [&](int y, int c0, int c1, float *oy) {
            const float *px = pixels + std::size_t(y) * std::size_t(width) * 3 + std::size_t(c0) * 3;
            int x = c0;
#if defined(__SSE2__)
            for (; x + 4 <= c1; x += 4, px += 12) {
                const RgbLanes in = loadRgbLanes(px);
                storeLanes(oy + x, lanes(kLumaR) * signedSqrtOf(in.r) + lanes(kLumaG) * signedSqrtOf(in.g)
                                       + lanes(kLumaB) * signedSqrtOf(in.b));
            }
#endif
            for (; x < c1; ++x, px += 3)
                oy[x] = kLumaR * signedSqrt(px[0]) + kLumaG * signedSqrt(px[1]) + kLumaB * signedSqrt(px[2]);
        };
        const auto lumaRow = [&](int y, float *oy) { lumaSpan(y, 0, width, oy); };
        // Columns c0 .. c1 - 1 of row y from its luminance ry and its
        // smoothing, smoothedAt(x).
        const auto blendLuminance = [&](int y, int c0, int c1, const float *ry, const auto &smoothedAt) {
            float *px = pixels + std::size_t(y) * std::size_t(width) * 3 + std::size_t(c0) * 3;
            const float *rl = local ? local->row(y) : nullptr;
            for (int x = c0; x < c1; ++x, px += 3) {
                const float a = amountAt(rl, x);
                if (!(a > 0.0f))
                    continue;
                const float r0 = signedSqrt(px[0]);
                const float b0 = signedSqrt(px[2]);
                const float ys = smoothedAt(x);
                const float Yp = ys + (ry[x] - ys) * (a * keep + 1.0f - a);
                const float r = (r0 - ry[x]) + Yp;
                const float b = (b0 - ry[x]) + Yp;
                const float g = (Yp - kLumaR * r - kLumaB * b) / kLumaG;
                px[0] = signedSquare(r);
                px[1] = signedSquare(g);
                px[2] = signedSquare(b);
            }
        };
        const LuminanceFilter filter = luminanceFilter();
        if (guidedGeometry(filter.radius, false).factor == 1 && inBands(width, height)) {
            // The smoothing goes down the image in strips of columns: the
            // luminance of a row's span is made where the filter first needs
            // it, and the span is blended as soon as its smoothing is final.
            GuidedBandRows rows;
            rows.guide = lumaSpan;
            rows.keepGuide = true;
            rows.apply = [&](int y, int c0, int c1, const float *ry, const float *a, const float *b) {
                blendLuminance(y, c0, c1, ry, [&](int x) { return a[x] * ry[x] + b[x]; });
            };
            guidedFilterInBands(width, height, guidedGeometry(filter.radius, false).radius, filter.epsilon, rows,
                                cancel);
            return;
        }
        Plane Y = Plane::uninitialised(width, height);
        forRows(height, cancel, [&](int y) { lumaRow(y, Y.row(y)); });
        if (pk::image::isCancelled(cancel))
            return;
        const Plane Ys = guidedFilter(Y, filter.radius, filter.epsilon, false, cancel);
        if (pk::image::isCancelled(cancel))
            return;
        forRows(height, cancel, [&](int y) {
            const float *rys = Ys.row(y);
            blendLuminance(y, 0, width, Y.row(y), [rys](int x) { return rys[x]; });
        });
        return;
    }

    // With colour smoothing every pixel changes, so the image itself holds
    // the square-root luminance and the two chroma differences while the
    // three are smoothed one after the other: one plane and its filter's
    // scratch are alive at a time, not six planes beside the image.
    const auto toOpponent = [&](int y) {
        float *px = pixels + std::size_t(y) * std::size_t(width) * 3;
        int x = 0;
#if defined(__SSE2__)
        // Four at a time: the square roots' errno keeps the compiler from
        // vectorising the plain loop.
        for (; x + 4 <= width; x += 4, px += 12) {
            const RgbLanes in = loadRgbLanes(px);
            const Lanes r = signedSqrtOf(in.r);
            const Lanes g = signedSqrtOf(in.g);
            const Lanes b = signedSqrtOf(in.b);
            const Lanes l = lanes(kLumaR) * r + lanes(kLumaG) * g + lanes(kLumaB) * b;
            storeRgbLanes(px, l, b - l, r - l);
        }
#endif
        for (; x < width; ++x, px += 3) {
            const float r = signedSqrt(px[0]);
            const float g = signedSqrt(px[1]);
            const float b = signedSqrt(px[2]);
            const float l = kLumaR * r + kLumaG * g + kLumaB * b;
            px[0] = l;
            px[1] = b - l;
            px[2] = r - l;
        }
    };
    // Columns c0 .. c1 - 1 of row y back from the smoothed luminance and
    // chroma to linear RGB.
    const auto fromOpponent = [&](int y, int c0, int c1) {
        float *px = pixels + std::size_t(y) * std::size_t(width) * 3 + std::size_t(c0) * 3;
        int x = c0;
#if defined(__SSE2__)
        for (; x + 4 <= c1; x += 4, px += 12) {
            const RgbLanes in = loadRgbLanes(px);
            const Lanes r = in.b + in.r;
            const Lanes b = in.g + in.r;
            const Lanes g = (in.r - lanes(kLumaR) * r - lanes(kLumaB) * b) / lanes(kLumaG);
            storeRgbLanes(px, signedSquareOf(r), signedSquareOf(g), signedSquareOf(b));
        }
#endif
        for (; x < c1; ++x, px += 3) {
            const float Yp = px[0];
            const float r = px[2] + Yp;
            const float b = px[1] + Yp;
            const float g = (Yp - kLumaR * r - kLumaB * b) / kLumaG;
            px[0] = signedSquare(r);
            px[1] = signedSquare(g);
            px[2] = signedSquare(b);
        }
    };

    const LuminanceFilter lumaFilter = luminanceFilter();
    const double F = (clampSetting(detail.colorSmoothness, 0.0, 100.0) * 9.0 / 100.0 + 3.0) * radiusScale;
    const double chromaRadius = std::max(F, 1.0);
    // Without block reduction the filter goes down the image in strips and
    // never holds a plane of its size; the last one turns its finished rows
    // back into RGB, so that takes no pass of its own. The opponent values
    // are made first, in a pass of their own: a strip reads its neighbours'
    // columns too, so they must not change under it.
    const bool bands = inBands(width, height);
    const bool chromaBanded = bands && guidedGeometry(chromaRadius, fast).factor == 1;
    forRows(height, cancel, [&](int y) { toOpponent(y); });
    if (pk::image::isCancelled(cancel))
        return;
    GuidedBandRings rings;

    // Channel c of the image smoothed by the guided filter at radius with
    // epsilon, and blended back into the channel by blend(value, smoothed,
    // local row, x); restore turns the finished rows back into RGB. The
    // banded filter reads the channel straight from the image. Otherwise the
    // channel's plane becomes the filter's mean; the guide of the model's
    // application is read from the image itself, which still holds the same
    // samples.
    const auto smoothChannel = [&](int c, double radius, float epsilon, bool reduced, bool restore,
                                   const auto &blend) {
        const GuidedGeometry geometry = guidedGeometry(radius, reduced);
        if (geometry.factor == 1 && bands) {
            GuidedBandRows rows;
            rows.guide = [&](int y, int c0, int c1, float *g) {
                const float *px = pixels + std::size_t(y) * std::size_t(width) * 3 + c;
                for (int x = c0; x < c1; ++x)
                    g[x] = px[std::size_t(x) * 3];
            };
            rows.apply = [&](int y, int c0, int c1, const float *, const float *a, const float *b) {
                float *px = pixels + std::size_t(y) * std::size_t(width) * 3 + c;
                const float *rl = local ? local->row(y) : nullptr;
                for (int x = c0; x < c1; ++x) {
                    float &v = px[std::size_t(x) * 3];
                    v = blend(v, a[x] * v + b[x], rl, x);
                }
                if (restore)
                    fromOpponent(y, c0, c1);
            };
            guidedFilterInBands(width, height, geometry.radius, epsilon, rows, cancel, &rings);
            return;
        }
        Plane channel = Plane::uninitialised(width, height);
        forRows(height, cancel, [&](int y) {
            const float *px = pixels + std::size_t(y) * std::size_t(width) * 3 + c;
            float *o = channel.row(y);
            for (int x = 0; x < width; ++x)
                o[x] = px[std::size_t(x) * 3];
        });
        if (pk::image::isCancelled(cancel))
            return;
        const GuidedCoefficients model = guidedModelTaking(std::move(channel), radius, epsilon, reduced, cancel);
        if (pk::image::isCancelled(cancel) || model.a.isEmpty())
            return;
        if (model.scale <= 1) {
            forRows(height, cancel, [&](int y) {
                float *px = pixels + std::size_t(y) * std::size_t(width) * 3 + c;
                const float *ra = model.a.row(y);
                const float *rb = model.b.row(y);
                const float *rl = local ? local->row(y) : nullptr;
                for (int x = 0; x < width; ++x) {
                    float &v = px[std::size_t(x) * 3];
                    v = blend(v, ra[x] * v + rb[x], rl, x);
                }
            });
            return;
        }
        const GuidedUpsampling upsampling(model, width);
        pk::image::parallelForRows(height, [&](int begin, int end) {
            GuidedRows rows(upsampling);
            std::vector<float> store(2 * std::size_t(width));
            float *guide = store.data();
            float *smoothed = guide + width;
            for (int y = begin; y < end; ++y) {
                if (pk::image::isCancelled(cancel))
                    return;
                float *px = pixels + std::size_t(y) * std::size_t(width) * 3 + c;
                for (int x = 0; x < width; ++x)
                    guide[x] = px[std::size_t(x) * 3];
                rows.apply(y, guide, smoothed);
                const float *rl = local ? local->row(y) : nullptr;
                for (int x = 0; x < width; ++x)
                    px[std::size_t(x) * 3] = blend(guide[x], smoothed[x], rl, x);
            }
        });
    };
    if (luminanceOn) {
        smoothChannel(0, lumaFilter.radius, lumaFilter.epsilon, false, false,
                      [&](float v, float vs, const float *rl, int x) {
                          const float a = amountAt(rl, x);
                          return vs + (v - vs) * (a * keep + 1.0f - a);
                      });
        if (pk::image::isCancelled(cancel))
            return;
    }
    const float c = 0.12f * Cn + 0.01f;
    const float eps = float(1.6 - clampSetting(detail.colorDetail, 0.0, 100.0) * 1.2 / 100.0) * c * c;
    const float w = float(std::min(F, 1.0)) * std::min(3.0f * Cn, 1.0f);
    const auto blendChroma = [w](float v, float vs, const float *, int) { return v + (vs - v) * w; };
    smoothChannel(1, chromaRadius, eps, fast, false, blendChroma);
    if (pk::image::isCancelled(cancel))
        return;
    smoothChannel(2, chromaRadius, eps, fast, chromaBanded, blendChroma);
    if (pk::image::isCancelled(cancel) || chromaBanded)
        return;
    forRows(height, cancel, [&](int y) { fromOpponent(y, 0, width); });
}

void applySharpening(pk::image::ImageBuffer &image, const Detail &detail, const Plane *localSharpness,
                     double radiusScale, pk::image::CancelFlag cancel, Plane *mask)
{
    if (image.isNull())
        return;
    const Plane *local = matchingPlane(localSharpness, image);
    const float k = float(clampSetting(detail.sharpenAmount, 0.0, 150.0) / 100.0) * 2.0f;
    if (k <= 0.0f && !local && !mask)
        return;

    const int width = image.width();
    const int height = image.height();
    const float *source = image.constData();
    // Row y's square-root luminance.
    const auto lumaRow = [&](int y, float *o) {
        const float *px = source + std::size_t(y) * std::size_t(width) * 3;
        int x = 0;
#if defined(__SSE2__)
        for (; x + 4 <= width; x += 4, px += 12) {
            const auto [r, g, b] = loadRgbLanes(px);
            storeLanes(o + x, sqrtOf(maxOf(lanes(0.0f), lanes(kLumaR) * r + lanes(kLumaG) * g + lanes(kLumaB) * b)));
        }
#endif
        for (; x < width; ++x, px += 3)
            o[x] = std::sqrt(std::max(0.0f, kLumaR * px[0] + kLumaG * px[1] + kLumaB * px[2]));
    };
    const double sigma = radiusScale * clampSetting(detail.sharpenRadius, 0.5, 3.0);
    const SharpenStep step = sharpenStep(detail);
    if (!mask && sigma >= 0.05 && inBands(width, height)) {
        // The blur goes down the image in bands, and each row is sharpened
        // as soon as its blur and its neighbours' are final: neither the
        // luminance nor its blur is held at the image's size.
        const Plane *lp = matchingPlane(local, image);
        float *pixels = image.data();
        GaussianBandRows rows;
        rows.source = lumaRow;
        rows.apply = [&](int y, const float *luma, const float *blur, const float *above, const float *below) {
            sharpenRow(step, pixels + std::size_t(y) * std::size_t(width) * 3, width, luma, blur, above, below,
                       lp ? lp->row(y) : nullptr);
        };
        gaussianBlurInBands(width, height, sigma, rows, cancel);
        return;
    }
    Plane L = Plane::uninitialised(width, height);
    forRows(height, cancel, [&](int y) { lumaRow(y, L.row(y)); });
    if (pk::image::isCancelled(cancel))
        return;
    Plane B = L.parallelCopy();
    gaussianBlur(B, sigma, cancel);
    if (pk::image::isCancelled(cancel))
        return;

    if (mask) {
        Plane out(width, height);
        forRows(height, cancel, [&](int y) {
            const float *row = B.row(y);
            const float *above = B.row(std::max(y - 1, 0));
            const float *below = B.row(std::min(y + 1, height - 1));
            float *o = out.row(y);
            for (int x = 0; x < width; ++x)
                o[x] = edgeMaskAt(step, x, width, row, above, below);
        });
        *mask = std::move(out);
        return;
    }
    sharpenPixels(image, L, B, local, step, cancel);
}

SharpenStep sharpenStep(const Detail &detail)
{
    SharpenStep step;
    step.amount = float(clampSetting(detail.sharpenAmount, 0.0, 150.0) / 100.0) * 2.0f;
    step.localGain = std::max(1.0f, step.amount);
    const float m = float(clampSetting(detail.sharpenMasking, 0.0, 100.0) / 100.0);
    step.masking = m;
    step.maskLow = 0.03f * m;
    step.maskHigh = 0.03f * m + 0.015f + 0.04f * m;
    step.maskFlat = std::min(5.0f * m, 1.0f);
    const float d = float(clampSetting(detail.sharpenDetail, 0.0, 100.0) / 100.0);
    step.coring = 0.004f * (1.0f - d) * (1.0f - d);
    step.haloLimit = 0.2f * d + 0.04f;
    return step;
}

void sharpenPixels(pk::image::ImageBuffer &image, const Plane &luma, const Plane &blurred, const Plane *local,
                   const SharpenStep &step, pk::image::CancelFlag cancel)
{
    const int width = image.width();
    const int height = image.height();
    if (image.isNull() || luma.width != width || luma.height != height || blurred.width != width
        || blurred.height != height || luma.isEmpty() || blurred.isEmpty())
        return;
    const Plane *lp = matchingPlane(local, image);
    float *pixels = image.data();
    forRows(height, cancel, [&](int y) {
        float *px = pixels + std::size_t(y) * std::size_t(width) * 3;
        sharpenRow(step, px, width, luma.row(y), blurred.row(y), blurred.row(std::max(y - 1, 0)),
                   blurred.row(std::min(y + 1, height - 1)), lp ? lp->row(y) : nullptr);
    });
}

} // namespace pk::develop::stages
