// Spot removal. Each spot's patch is computed in parallel from the unchanged
// picture into a small box buffer and then composited on the calling thread,
// so a spot whose source overlaps its own target reads the original pixels.
#include "develop/stages/spots.h"

#include "develop/settings/developsettings.h"
#include "develop/settings/settingvalues.h"
#include "image/bilinear.h"
#include "image/imagebuffer.h"
#include "image/parallelrows.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pk::develop::stages {

using pk::image::bilinearAt;

namespace {

// Cubic ease 3t² - 2t³ with zero slope at both ends, so a feathered edge has no visible crease
// where it starts or stops. Input outside 0..1 is clamped; t = 0.25 gives 2.5 * 0.0625 = 0.15625.
inline float smoothStep(float t)
{
    t = std::clamp(t, 0.0f, 1.0f);
    return (3.0f - 2.0f * t) * t * t;
}

// Clamps while still in double, because converting a double beyond the int range is undefined. The
// clamp does not remove a NaN, so callers must check for finite geometry first, as spotShape does.
int boundToInt(double v, int limit)
{
    return int(std::clamp(v, 0.0, double(limit)));
}

} // namespace

// Evaluates the real part of the sum of k_j * z^j, where z is the position relative to the centre
// in units of the radius. Each term is harmonic, so the rim differences fade smoothly inwards and
// reach their mean at the centre.
std::array<double, 3> HealModel::correction(double px, double py) const
{
    std::complex<double> z((px - cx) * inverseRadius, (py - cy) * inverseRadius);
    const double length = std::abs(z);
    // Points outside the rim are pulled back onto it, since powers of a z longer than 1 would grow
    // with j instead of shrinking. The early stop in the loop relies on this too.
    if (length > 1.0)
        z /= length;
    std::array<double, 3> out = mean;
    std::complex<double> w(1.0, 0.0);
    // The three channels must have lists of equal length, as buildHealModel makes them. A model
    // with empty lists just returns its mean.
    const std::size_t n = coefficients[0].size();
    for (std::size_t j = 0; j < n; ++j) {
        w *= z;
        // Near the centre the powers of z vanish quickly: stop once they do.
        if (std::norm(w) < 1e-16)
            break;
        for (std::size_t c = 0; c < 3; ++c) {
            const std::complex<double> k = coefficients[c][j];
            out[c] += k.real() * w.real() - k.imag() * w.imag();
        }
    }
    return out;
}

// Samples target minus source at N angles around the rim and turns each channel into a short
// Fourier series. HealModel::correction then extends that series into the disc. The radius must be
// above zero, because its inverse is stored.
HealModel buildHealModel(const float *pixels, int width, int height, double cx, double cy, double sx,
                         double sy, double radius, double offsetX, double offsetY)
{
    HealModel model;
    model.cx = cx;
    model.cy = cy;
    model.inverseRadius = 1.0 / radius;
    // The caller passes a finite positive radius; the bound keeps the int
    // conversion defined anyway.
    const int raw = int(std::clamp(radius * std::numbers::pi, 0.0, 1024.0)) & ~1;
    // About one sample per two pixels of circumference, made even so that N / 2 is exact, within
    // 16..128. Radius 10 gives 31, then 30; radius 3 gives 9, then 8, raised to 16.
    const int N = std::clamp(raw, 16, 128);
    std::vector<double> radii;
    // Larger spots average three circles one pixel apart, so that noise or a fine line on the rim
    // does not get spread into the patch. At a radius of 3 or less those circles would differ too
    // much from the rim, so one is used.
    if (radius > 3.0)
        radii = {radius - 1.0, radius, radius + 1.0};
    else
        radii = {radius};

    std::vector<std::array<double, 3>> boundary(static_cast<std::size_t>(N));
    std::vector<double> cosines(static_cast<std::size_t>(N));
    std::vector<double> sines(static_cast<std::size_t>(N));
    for (int k = 0; k < N; ++k) {
        const double theta = 2.0 * std::numbers::pi * k / N;
        cosines[std::size_t(k)] = std::cos(theta);
        sines[std::size_t(k)] = std::sin(theta);
        std::array<double, 3> b{};
        for (double r : radii) {
            const double ox = r * cosines[std::size_t(k)];
            const double oy = r * sines[std::size_t(k)];
            const std::array<float, 3> t = bilinearAt(pixels, width, height, (cx + ox) - offsetX, (cy + oy) - offsetY);
            const std::array<float, 3> s = bilinearAt(pixels, width, height, (sx + ox) - offsetX, (sy + oy) - offsetY);
            for (std::size_t c = 0; c < 3; ++c)
                b[c] += double(t[c]) - double(s[c]);
        }
        for (std::size_t c = 0; c < 3; ++c)
            b[c] /= double(radii.size());
        boundary[std::size_t(k)] = b;
    }
    for (std::size_t c = 0; c < 3; ++c) {
        double sum = 0.0;
        for (const auto &b : boundary)
            sum += b[c];
        // The zeroth harmonic: the average colour difference around the rim, which applies
        // unchanged over the whole disc.
        model.mean[c] = sum / N;
    }
    // N samples can tell apart only harmonics below N / 2, so N = 16 keeps 1 to 7. Harmonic j is
    // stored at index j - 1, matching the order in which correction multiplies up its powers.
    const int harmonics = N / 2 - 1;
    for (auto &list : model.coefficients)
        list.resize(std::size_t(harmonics));
    for (int j = 1; j <= harmonics; ++j) {
        const double arg = j * std::numbers::pi / (N / 2);
        // The weight falls from near 1 for the low harmonics towards 0 at N / 2: with N = 16 it is
        // about 0.97 at j = 1 and 0.14 at j = 7. Since j starts at 1, arg is never zero.
        const double sigma = std::sin(arg) / arg; // damps the ringing of the series
        std::array<double, 3> re{};
        std::array<double, 3> im{};
        for (int k = 0; k < N; ++k) {
            const double theta = 2.0 * std::numbers::pi * k / N;
            const double cj = std::cos(j * theta);
            const double sj = std::sin(j * theta);
            for (std::size_t c = 0; c < 3; ++c) {
                re[c] += boundary[std::size_t(k)][c] * cj;
                im[c] += boundary[std::size_t(k)][c] * sj;
            }
        }
        // The sine sum is stored negated, so that the real part of coefficient times z^j comes out
        // as re * cos(j * theta) + im * sin(j * theta), scaled by the j-th power of the distance.
        for (std::size_t c = 0; c < 3; ++c)
            model.coefficients[c][std::size_t(j - 1)] = {2.0 / N * sigma * re[c], -2.0 / N * sigma * im[c]};
    }
    return model;
}

} // namespace pk::develop::stages

namespace pk::develop {

namespace {

using stages::boundToInt;

// One spot laid on a picture of width x height pixels: its circles in pixel
// units and the box of pixels it may change. Invalid when the spot does
// nothing (no size, no strength, geometry that is not finite, or a box
// outside the picture).
struct SpotShape
{
    bool valid = false;
    float opacity = 0.0f;
    double cx = 0.0;
    double cy = 0.0;
    double sx = 0.0;
    double sy = 0.0;
    double inner = 0.0;
    double outer = 0.0;
    int x0 = 0;
    int y0 = 0;
    int x1 = 0;
    int y1 = 0;
};

// Both applySpots and spotsReadRect take their geometry from here, so they agree on which spots
// count and which pixels each may change. A change to the box or the radii therefore affects both.
SpotShape spotShape(const Spot &spot, int width, int height)
{
    SpotShape shape;
    // The radius is a fraction of the long edge, and its sign is ignored. A radius of 0.01 on 4000
    // x 3000 pixels gives R = 40.
    const double R = std::abs(spot.radius) * std::max(width, height);
    shape.opacity = float(std::clamp(spot.opacity, 0.0, 100.0) / 100.0);
    shape.cx = spot.center.x() * width;
    shape.cy = spot.center.y() * height;
    shape.sx = spot.source.x() * width;
    shape.sy = spot.source.y() * height;
    // The negated comparisons also reject NaN, which a plain "R <= 0" would let through to the int
    // conversions below.
    if (!(R > 0.0) || !(shape.opacity > 0.0f) || !std::isfinite(R) || !std::isfinite(shape.cx)
        || !std::isfinite(shape.cy) || !std::isfinite(shape.sx) || !std::isfinite(shape.sy))
        return shape;
    // Feather sets how much of the radius fades: 0 puts the inner circle on the outer one, 100
    // puts it at the centre. R = 20 with feather 50 is opaque up to 10 and fades out by 20.
    const double m = (1.0 - clampSetting(spot.feather, 0.0, 100.0) / 100.0) * R;
    shape.inner = m;
    shape.outer = R;
    // A fade narrower than a pixel is widened to one pixel around its middle, which smooths a hard
    // edge and keeps outer - inner from being zero where applySpots divides by it. R = 20 with
    // feather 0 becomes 19.5 to 20.5. For a very small spot inner may be negative, and then even
    // the centre is partly faded.
    if (R - m < 1.0) {
        const double c = (R + m) / 2.0;
        shape.inner = c - 0.5;
        shape.outer = c + 0.5;
    }
    // The box is half open, x0 to x1 - 1, and slightly generous; the distance test in applySpots
    // decides the exact pixels. A centre at 100 with outer 20 gives 79 to 121.
    shape.x0 = boundToInt(std::floor(shape.cx - shape.outer - 0.5), width);
    shape.y0 = boundToInt(std::floor(shape.cy - shape.outer - 0.5), height);
    shape.x1 = boundToInt(std::ceil(shape.cx + shape.outer + 0.5), width);
    shape.y1 = boundToInt(std::ceil(shape.cy + shape.outer + 0.5), height);
    shape.valid = shape.x0 < shape.x1 && shape.y0 < shape.y1;
    return shape;
}

// The pixels within reach of a centre, clamped to the picture but never
// empty: samples beyond the picture repeat its edge pixels, so those are
// read instead.
QRect boxWithin(double x, double y, double reach, int width, int height)
{
    // The picture must be at least one pixel each way, or the clamp bounds would cross. With width
    // 100, x = -50 and reach 5, left is 0 and right is raised to 1, leaving just the edge column.
    const int left = int(std::clamp(std::floor(x - reach), 0.0, double(width - 1)));
    const int top = int(std::clamp(std::floor(y - reach), 0.0, double(height - 1)));
    const int right = int(std::clamp(std::ceil(x + reach) + 1.0, double(left + 1), double(width)));
    const int bottom = int(std::clamp(std::ceil(y + reach) + 1.0, double(top + 1), double(height)));
    return QRect(left, top, right - left, bottom - top);
}

} // namespace

void applySpots(pk::image::ImageBuffer &image, const QList<Spot> &spots, pk::image::CancelFlag cancel,
                const QSize &whole, const QPoint &offset)
{
    using namespace pk::develop::stages;
    if (image.isNull() || spots.isEmpty())
        return;
    // The default QSize is invalid, so calls without a whole size treat image as the entire
    // picture at offset zero.
    const bool isPart = whole.isValid();
    // Spots are laid out over the whole picture; image holds the pixels from
    // offset on.
    const int width = isPart ? whole.width() : image.width();
    const int height = isPart ? whole.height() : image.height();
    const int partWidth = image.width();
    const int partHeight = image.height();
    const int left = isPart ? offset.x() : 0;
    const int top = isPart ? offset.y() : 0;
    const double offsetX = left;
    const double offsetY = top;
    std::vector<float> patch;

    for (const Spot &spot : spots) {
        if (pk::image::isCancelled(cancel))
            return;
        const SpotShape shape = spotShape(spot, width, height);
        if (!shape.valid)
            continue;
        // The spot's box, cut to the pixels that image holds.
        const int x0 = std::max(shape.x0, left);
        const int y0 = std::max(shape.y0, top);
        const int x1 = std::min(shape.x1, left + partWidth);
        const int y1 = std::min(shape.y1, top + partHeight);
        if (x0 >= x1 || y0 >= y1)
            continue;
        const double cx = shape.cx;
        const double cy = shape.cy;
        const double inner = shape.inner;
        const double outer = shape.outer;
        const float o = shape.opacity;

        // Fetched anew for each spot, after the previous one was composited, which is how a later
        // spot sees the earlier ones' result.
        const float *pixels = image.constData();
        const bool heal = spot.mode == SpotMode::Heal;
        HealModel model;
        // The model is built on the outer radius, where the patch's alpha reaches zero, so the
        // healed colour meets the surroundings at the edge of the fade.
        if (heal)
            model = buildHealModel(pixels, partWidth, partHeight, cx, cy, shape.sx, shape.sy, outer, offsetX,
                                   offsetY);
        const double dx = shape.sx - cx;
        const double dy = shape.sy - cy;
        const int boxWidth = x1 - x0;
        const int boxHeight = y1 - y0;
        // Four floats per pixel: colour and alpha. Refilling with zeros matters because the buffer
        // is reused between spots and the pixels skipped below must keep alpha 0.
        patch.assign(std::size_t(boxWidth) * std::size_t(boxHeight) * 4, 0.0f);
        const double outerSquared = outer * outer;

        // Each row range writes its own slice of patch and only reads the picture and the model,
        // so no locking is needed. Cancellation is not checked in here: a spot that was started is
        // also composited.
        pk::image::parallelForRows(boxHeight, [&](int begin, int end) {
            for (int by = begin; by < end; ++by) {
                const int y = y0 + by;
                float *out = patch.data() + std::size_t(by) * std::size_t(boxWidth) * 4;
                for (int bx = 0; bx < boxWidth; ++bx, out += 4) {
                    const int x = x0 + bx;
                    const double ex = x + 0.5 - cx;
                    const double ey = y + 0.5 - cy;
                    const double d2 = ex * ex + ey * ey;
                    if (d2 >= outerSquared)
                        continue;
                    const double d = std::sqrt(d2);
                    float a = 1.0f;
                    // Rounding in the square root can give d equal to outer although d2 passed the
                    // test above.
                    if (d >= outer)
                        a = 0.0f;
                    else if (d > inner)
                        a = 1.0f - smoothStep(float((d - inner) / (outer - inner)));
                    // With inner 10, outer 20 and d = 12.5 the fade gives 1 - 0.15625 = 0.84375;
                    // an opacity of 0.5 then makes alpha 0.421875.
                    a *= o;
                    if (!(a > 0.0f))
                        continue;
                    // The source position in whole-picture pixels, then moved
                    // into image; both steps are exact, so a part samples
                    // what the whole picture samples.
                    std::array<float, 3> colour = bilinearAt(pixels, partWidth, partHeight,
                                                             (x + 0.5 + dx) - offsetX, (y + 0.5 + dy) - offsetY);
                    // The model holds target minus source, so adding it to the source colour gives
                    // roughly the target's own colour at the rim, while the source's texture
                    // remains inside.
                    if (heal) {
                        const std::array<double, 3> fix = model.correction(x + 0.5, y + 0.5);
                        for (std::size_t c = 0; c < 3; ++c)
                            colour[c] = float(double(colour[c]) + fix[c]);
                    }
                    out[0] = colour[0];
                    out[1] = colour[1];
                    out[2] = colour[2];
                    out[3] = a;
                }
            }
        });

        float *target = image.data();
        for (int by = 0; by < boxHeight; ++by) {
            const float *in = patch.data() + std::size_t(by) * std::size_t(boxWidth) * 4;
            // x0 and y0 are in whole-picture pixels, so left and top are taken off to index the
            // part that image holds.
            float *px = target
                + (std::size_t(y0 - top + by) * std::size_t(partWidth) + std::size_t(x0 - left)) * 3;
            for (int bx = 0; bx < boxWidth; ++bx, in += 4, px += 3) {
                const float a = in[3];
                // Full alpha copies the patch value directly, avoiding the rounding of the blend
                // below. Pixels with alpha 0 are left untouched.
                if (a >= 1.0f) {
                    px[0] = in[0];
                    px[1] = in[1];
                    px[2] = in[2];
                } else if (a > 0.0f) {
                    px[0] += (in[0] - px[0]) * a;
                    px[1] += (in[1] - px[1]) * a;
                    px[2] += (in[2] - px[2]) * a;
                }
            }
        }
    }
}

QRect spotsReadRect(const QList<Spot> &spots, const QSize &whole, const QRect &wanted)
{
    if (whole.isEmpty() || wanted.isEmpty())
        return wanted;
    QRect rect = wanted;
    // From the last spot back: a spot whose box meets what is read later
    // reads its own circles, and an earlier spot that changes those pixels
    // must then be counted too.
    for (auto it = spots.crbegin(); it != spots.crend(); ++it) {
        const SpotShape shape = spotShape(*it, whole.width(), whole.height());
        if (!shape.valid)
            continue;
        // Tested against the rectangle grown so far, not just wanted: if the last spot copies from
        // an area that an earlier spot repairs, the earlier spot's circles are included as well.
        if (!QRect(shape.x0, shape.y0, shape.x1 - shape.x0, shape.y1 - shape.y0).intersects(rect))
            continue;
        // The heal rim lies up to a pixel outside the circle and is sampled
        // bilinearly; the copied pixels are sampled bilinearly too.
        const double reach = shape.outer + 3.0;
        // The union is a bounding rectangle, so it also takes in the pixels between the target and
        // a distant source.
        rect |= boxWithin(shape.cx, shape.cy, reach, whole.width(), whole.height());
        rect |= boxWithin(shape.sx, shape.sy, reach, whole.width(), whole.height());
    }
    return rect;
}

// Tries 16 directions at four distances and scores each candidate by how closely the colours
// around it match those around the target. The spot's own interior is not compared, since that is
// what will be replaced.
QPointF autoSpotSource(const pk::image::ImageBuffer &image, const QPointF &target, double radius)
{
    using namespace pk::develop::stages;
    if (image.isNull())
        return target;
    const int width = image.width();
    const int height = image.height();
    const float *pixels = image.constData();
    const double cx = target.x() * width;
    const double cy = target.y() * height;
    double R = std::abs(radius) * std::max(width, height);
    // At least one pixel, and one pixel for a radius that is not finite, because the scores below
    // divide by R.
    R = std::isfinite(R) ? std::max(1.0, R) : 1.0;
    if (!std::isfinite(cx) || !std::isfinite(cy))
        return target;

    // The target's surroundings: two rings just outside the spot.
    std::array<std::array<double, 2>, 48> offsets;
    std::array<std::array<float, 3>, 48> reference;
    for (int ring = 0; ring < 2; ++ring) {
        // For R = 20 the rings have radii 24 and 31, with 24 samples on each.
        const double r = (ring == 0 ? 1.15 : 1.5) * R + 1.0;
        for (int i = 0; i < 24; ++i) {
            const double angle = 2.0 * std::numbers::pi * i / 24.0;
            const std::size_t k = std::size_t(ring * 24 + i);
            offsets[k] = {r * std::cos(angle), r * std::sin(angle)};
            reference[k] = bilinearAt(pixels, width, height, cx + offsets[k][0], cy + offsets[k][1]);
        }
    }

    // Every distance exceeds 2R, so the source circle never overlaps the target's. The first term
    // wins below R = 8. R = 20 gives distances of 45, 60, 80 and 110.
    const double D0 = std::max(2.0 * R + 2.0, 2.25 * R);
    const double distances[4] = {D0, D0 + 0.75 * R, D0 + 1.75 * R, D0 + 3.25 * R};
    // The first pass accepts only sources whose whole circle lies inside the picture. The second
    // runs only if none did, and asks just that the centre be at least half a pixel inside.
    for (const double margin : {R, 0.5}) {
        bool found = false;
        double bestScore = 0.0;
        double bestU = 0.0;
        double bestV = 0.0;
        for (const double B : distances) {
            for (int j = 0; j < 16; ++j) {
                const double angle = 2.0 * std::numbers::pi * j / 16.0;
                const double u = cx + B * std::cos(angle);
                const double v = cy + B * std::sin(angle);
                if (u < margin || v < margin || u > width - margin || v > height - margin)
                    continue;
                double s = 0.0;
                for (std::size_t k = 0; k < 48; ++k) {
                    const std::array<float, 3> c = bilinearAt(pixels, width, height, u + offsets[k][0], v + offsets[k][1]);
                    for (std::size_t ch = 0; ch < 3; ++ch) {
                        const double diff = double(c[ch]) - double(reference[k][ch]);
                        s += diff * diff;
                    }
                }
                // Mean squared difference with a mild penalty for distance: at R = 20 the factor
                // is 1.045 at 45 pixels and 1.11 at 110. The tiny added term lets the nearer
                // candidate win where the match is perfect, as on a flat area, when the product is
                // zero for both.
                const double score = (1.0 + 0.02 * B / R) * s / 48.0 + 1e-9 * B / R;
                // The strict comparison keeps the earlier candidate on a tie, so the result does
                // not vary between runs.
                if (!found || score < bestScore) {
                    found = true;
                    bestScore = score;
                    bestU = u;
                    bestV = v;
                }
            }
        }
        if (found)
            return QPointF(bestU / width, bestV / height);
    }
    // Nothing fits: the opposite horizontal edge.
    const double x = cx < width / 2.0 ? (width - 0.5) / width : 0.5 / width;
    const double y = std::clamp(cy, 0.5, height - 0.5) / height;
    return QPointF(x, y);
}

} // namespace pk::develop
