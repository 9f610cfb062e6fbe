// Mask coverage. Linear and radial components are evaluated per pixel and
// combined into the accumulator in the same pass, so they need no scratch
// plane; only a brush that is not the first "add" component paints into a
// scratch plane first, because painting depends on what it painted before.
#include "develop/stages/maskraster.h"

#include "develop/settings/developsettings.h"
#include "develop/settings/settingvalues.h"
#include "image/imagebuffer.h"
#include "image/parallelrows.h"

#include <algorithm>
#include <cmath>

namespace pk::develop::stages {

namespace {

// The cubic 3t² - 2t³ is flat at both ends, so a falloff joins its full and empty zones without a
// visible crease. For t = 0.25 it gives 2.5 * 0.0625 = 0.15625.
inline float smoothStep(float t)
{
    t = std::clamp(t, 0.0f, 1.0f);
    return (3.0f - 2.0f * t) * t * t;
}

// Clamps a pixel bound worked out in double into [0, limit] before it becomes
// an int; callers have already rejected non-finite geometry.
int boundToInt(double v, int limit)
{
    return int(std::clamp(v, 0.0, double(limit)));
}

// Write has no counterpart among the component modes that rasterizeMask maps; it picks Write
// itself when the first component adds, because the accumulator is still zero then.
enum class Combine { Write, Add, Subtract, Intersect };

inline void combineInto(float &a, float c, Combine mode)
{
    switch (mode) {
    case Combine::Write: a = c; break;
    // Multiplies what is left uncovered, so overlaps build up without passing 1: 0.5 added to 0.5
    // gives 0.75.
    case Combine::Add: a = 1.0f - (1.0f - a) * (1.0f - c); break;
    case Combine::Subtract: a = a * (1.0f - c); break;
    case Combine::Intersect: a = a * c; break;
    }
}

// Evaluates coverage(x, y) at every pixel of area (in the coordinates of the
// whole mask), inverts it when asked and combines it into out, which holds
// area's pixels only, rows in parallel.
template <typename Coverage>
void rasterizePerPixel(float *out, const QRect &area, bool invert, Combine mode, const Coverage &coverage)
{
    const int width = area.width();
    const int left = area.x();
    const int top = area.y();
    pk::image::parallelForRows(area.height(), [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            // Rows are addressed relative to area, while coverage gets whole-mask coordinates;
            // that offset is what makes a part match the same place in the full mask.
            float *row = out + std::size_t(y) * std::size_t(width);
            for (int x = 0; x < width; ++x) {
                float c = coverage(left + x, top + y);
                // Inversion comes before combining, so it flips this component only and not what
                // has been accumulated so far.
                if (invert)
                    c = 1.0f - c;
                combineInto(row[x], c, mode);
            }
        }
    });
}

void rasterizeLinear(const MaskComponent &c, int width, int height, const QRect &area, float *out, Combine mode)
{
    // End points are fractions of the whole mask, so they scale by width and height and not by the
    // size of area.
    const double x0 = c.p0.x() * width;
    const double y0 = c.p0.y() * height;
    const double dx = (c.p1.x() - c.p0.x()) * width;
    const double dy = (c.p1.y() - c.p0.y()) * height;
    const double lengthSquared = dx * dx + dy * dy;
    // A NaN length counts as degenerate too.
    const bool degenerate = !(lengthSquared >= 1e-12);
    const double inverse = degenerate ? 0.0 : 1.0 / lengthSquared;
    rasterizePerPixel(out, area, c.invert, mode, [&](int x, int y) {
        // Without a direction there is no gradient, so the component covers everything, or nothing
        // once inverted.
        if (degenerate)
            return 1.0f;
        // Projects the pixel centre onto the line from p0 to p1: t is 0 at p0 and 1 at p1, and
        // moving at right angles to the line changes nothing. With x0 = 20, dx = 40 and dy = 0,
        // pixel x = 39 gives 19.5 * 40 / 1600 = 0.4875.
        const double t = ((y + 0.5 - y0) * dy + (x + 0.5 - x0) * dx) * inverse;
        return 1.0f - smoothStep(float(t));
    });
}

void rasterizeRadial(const MaskComponent &c, int width, int height, const QRect &area, float *out, Combine mode)
{
    const double cx = c.center.x() * width;
    const double cy = c.center.y() * height;
    const double angle = c.angle * 3.141592653589793 / 180.0;
    const double cosA = std::cos(angle);
    const double sinA = std::sin(angle);
    // The tiny floor keeps the reciprocals below finite when a radius is zero.
    const double rx = std::max(1e-6, width * std::abs(c.radiusX));
    const double ry = std::max(1e-6, height * std::abs(c.radiusY));
    const double invRx = 1.0 / rx;
    const double invRy = 1.0 / ry;
    // Radii are normalised so that the ellipse's edge is at 1. Feather 0 puts the full-strength
    // limit d at that edge, feather 100 puts it at the centre.
    const double d = 1.0 - clampSetting(c.feather, 0.0, 100.0) / 100.0;
    // One pixel in normalised units, measured along the shorter radius, where a pixel takes up the
    // largest share.
    const double p = std::min(1.0, 1.0 / std::min(rx, ry));
    double inner = d;
    double outer = 1.0;
    // Both limits stay centred on the middle of the old edge. With radii of 50 pixels and no
    // feather, d = 1 and p = 0.02, so the edge runs from 0.99 to 1.01.
    if (p > 1.0 - d) {
        // The soft edge would be thinner than a pixel: make it one pixel wide.
        inner = (1.0 + d) / 2.0 - p / 2.0;
        outer = (1.0 + d) / 2.0 + p / 2.0;
    }
    const double outerSquared = outer * outer;
    rasterizePerPixel(out, area, c.invert, mode, [&](int x, int y) {
        const double ex = x + 0.5 - cx;
        const double ey = y + 0.5 - cy;
        // Turns the offset back by the ellipse's angle and divides by each radius, so the ellipse
        // becomes a unit circle and one radius describes the falloff.
        const double u = (cosA * ex + sinA * ey) * invRx;
        const double v = (cosA * ey - sinA * ex) * invRy;
        const double r2 = u * u + v * v;
        // Comparing squares spares the square root for pixels outside, and the negated form also
        // sends a NaN to zero coverage.
        if (!(r2 < outerSquared))
            return 0.0f;
        return radialFalloff(inner, outer, std::sqrt(r2));
    });
}

// Paints the dabs of a brush over out's current values; out holds area's
// pixels of the whole width x height mask.
void rasterizeBrush(const MaskComponent &c, int width, int height, const QRect &area,
                    const pk::image::ImageBuffer *source, float *out, pk::image::CancelFlag cancel)
{
    // The source is indexed with the mask's own coordinates, so one of another size would be read
    // at wrong places or out of bounds; auto-masking is then left off.
    const pk::image::ImageBuffer *autoSource =
        c.autoMask && source && source->width() == width && source->height() == height ? source : nullptr;
    const std::vector<PreparedDab> dabs = prepareDabs(c, QSize(width, height), autoSource);
    if (dabs.empty())
        return;
    const float density = float(clampSetting(c.density, 0.0, 100.0) / 100.0);
    const float *sourcePixels = autoSource ? autoSource->constData() : nullptr;
    const int left = area.x();
    const int top = area.y();
    const int right = area.x() + area.width();
    const std::size_t outWidth = std::size_t(area.width());

    // Each worker owns a band of rows and paints every dab into it in list
    // order, which equals painting the dabs one after another.
    pk::image::parallelForRows(area.height(), [&](int bandBegin, int bandEnd) {
        const int a = top + bandBegin;
        const int b = top + bandEnd;
        for (const PreparedDab &dab : dabs) {
            // Checked once per dab in each band, so a cancelled call can leave bands with
            // different numbers of dabs painted.
            if (pk::image::isCancelled(cancel))
                return;
            const double outerSquared = dab.outer * dab.outer;
            const double innerSquared = dab.inner * dab.inner;
            const int yEnd = std::min(b, dab.y1);
            for (int y = std::max(a, dab.y0); y < yEnd; ++y) {
                const double ey = y + 0.5 - dab.cy;
                // Half the chord that the dab's circle cuts from this row, squared: with outer 5
                // and ey 3 it is 16, so only columns within 4 pixels of cx need a visit.
                const double spanSquared = outerSquared - ey * ey;
                if (spanSquared <= 0.0)
                    continue;
                const double l = std::sqrt(spanSquared);
                // The span is rounded outwards by a little more than needed; the exact distance
                // test inside the loop decides which pixels count.
                const int xs = std::max({dab.x0, left, boundToInt(std::floor(dab.cx - l - 0.5), width)});
                const int xe = std::min({dab.x1, right, boundToInt(std::ceil(dab.cx + l + 0.5), width)});
                float *row = out + std::size_t(y - top) * outWidth;
                for (int x = xs; x < xe; ++x) {
                    const double ex = x + 0.5 - dab.cx;
                    const double d2 = ex * ex + ey * ey;
                    if (!(d2 < outerSquared))
                        continue;
                    float D = dab.flow;
                    // Pixels in the core keep the full flow without a square root. A very small
                    // dab can have a negative inner, whose square is positive, so the second
                    // condition stops its centre from passing as core.
                    if (d2 > innerSquared || dab.inner <= 0.0) {
                        const double d = std::sqrt(d2);
                        if (d >= dab.outer)
                            D = 0.0f;
                        else if (d > dab.inner)
                            D = dab.flow * (1.0f - smoothStep(float((d - dab.inner) / (dab.outer - dab.inner))));
                    }
                    if (sourcePixels) {
                        // The source holds the whole picture, so this index uses the full width,
                        // unlike the row in out, which is relative to area.
                        const float *px = sourcePixels + (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3;
                        const float dr = std::sqrt(std::max(0.0f, px[0])) - dab.reference[0];
                        const float dg = std::sqrt(std::max(0.0f, px[1])) - dab.reference[1];
                        const float db = std::sqrt(std::max(0.0f, px[2])) - dab.reference[2];
                        const float delta = std::sqrt(dr * dr + dg * dg + db * db);
                        // Colours within 0.06 of the reference keep their full strength and those
                        // 0.16 or more away get none; a distance of 0.11 halves it.
                        D *= 1.0f - smoothStep((delta - 0.06f) / 0.1f);
                    }
                    float &E = row[x - left];
                    // Erasing scales the value towards zero and takes no account of density.
                    if (dab.erase)
                        E = (1.0f - D) * E;
                    else if (density > E)
                        E = E + (density - E) * D;
                }
            }
        }
    });
}

} // namespace

// The two early returns also cover inner equal to outer, so the division never sees a zero width.
float radialFalloff(double inner, double outer, double radius)
{
    if (radius <= inner)
        return 1.0f;
    if (radius >= outer)
        return 0.0f;
    return 1.0f - smoothStep(float((radius - inner) / (outer - inner)));
}

std::vector<PreparedDab> prepareDabs(const MaskComponent &component, const QSize &size,
                                     const pk::image::ImageBuffer *source)
{
    std::vector<PreparedDab> dabs;
    const int width = size.width();
    const int height = size.height();
    if (width <= 0 || height <= 0)
        return dabs;
    dabs.reserve(std::size_t(component.dabs.size()));
    // List order must survive, because a dab that erases undoes only what was painted before it.
    for (const BrushDab &dab : component.dabs) {
        PreparedDab p;
        p.flow = float(std::clamp(dab.flow, 0.0, 100.0) / 100.0);
        // A NaN flow passes through the clamp unchanged and is dropped by this negated test.
        if (!(p.flow > 0.0f))
            continue;
        // The radius is a fraction of the longer side for both axes, which keeps dabs round on any
        // aspect ratio.
        const double R = std::abs(dab.radius) * std::max(width, height);
        p.cx = dab.x * width;
        p.cy = dab.y * height;
        // Geometry that is not a finite positive size paints nothing.
        if (!(R > 0.0) || !std::isfinite(R) || !std::isfinite(p.cx) || !std::isfinite(p.cy))
            continue;
        const double m = (1.0 - clampSetting(dab.feather, 0.0, 100.0) / 100.0) * R;
        // A soft edge thinner than a pixel is widened to one pixel about its middle. With R = 10
        // and feather 5, m = 9.5 and c = 9.75, so the edge runs from 9.25 to 10.25.
        if (R - m < 1.0) {
            const double c = (R + m) / 2.0;
            p.inner = c - 0.5;
            p.outer = c + 0.5;
        } else {
            p.inner = m;
            p.outer = R;
        }
        // The box is half-open, x0 and y0 included, x1 and y1 not. Clamping collapses the box of a
        // dab wholly outside the image to nothing, which the test below drops.
        p.x0 = boundToInt(std::floor(p.cx - p.outer - 0.5), width);
        p.y0 = boundToInt(std::floor(p.cy - p.outer - 0.5), height);
        p.x1 = boundToInt(std::ceil(p.cx + p.outer + 0.5), width);
        p.y1 = boundToInt(std::ceil(p.cy + p.outer + 0.5), height);
        if (!(p.x0 < p.x1 && p.y0 < p.y1))
            continue;
        p.erase = dab.erase;
        if (source) {
            const std::array<float, 3> colour = source->sample(p.cx, p.cy);
            // Stored as square roots because rasterizeBrush measures colour distance between
            // square roots.
            for (int i = 0; i < 3; ++i)
                p.reference[i] = std::sqrt(std::max(0.0f, colour[std::size_t(i)]));
        }
        dabs.push_back(p);
    }
    return dabs;
}

} // namespace pk::develop::stages

namespace pk::develop {

// Folds the components into one accumulator in list order and applies the mask's amount last.
// Geometry is always scaled by size; part only selects which pixels are worked out.
pk::image::FloatVector rasterizeMask(const Mask &mask, const QSize &size,
                                     const pk::image::ImageBuffer *source, pk::image::CancelFlag cancel,
                                     const QRect &part)
{
    using namespace pk::develop::stages;
    if (!size.isValid() || size.isEmpty())
        return {};
    const int width = size.width();
    const int height = size.height();
    const QRect area = part.isNull() ? QRect(QPoint(0, 0), size) : part;
    if (area.isEmpty() || !QRect(QPoint(0, 0), size).contains(area))
        return {};
    const int areaWidth = area.width();
    const int areaHeight = area.height();
    const std::size_t count = std::size_t(areaWidth) * std::size_t(areaHeight);
    pk::image::FloatVector accumulator(count, 0.0f);
    const double amount = clampSetting(mask.amount, 0.0, 100.0) / 100.0;
    if (!mask.enabled || mask.components.isEmpty() || amount <= 0.0)
        return accumulator;

    // Allocated only when a brush needs it, then reused by later brushes.
    pk::image::FloatVector scratch;
    bool first = true;
    for (const MaskComponent &component : mask.components) {
        if (pk::image::isCancelled(cancel))
            return pk::image::FloatVector(count, 0.0f);
        Combine mode = Combine::Add;
        if (component.combine == MaskCombine::Subtract)
            mode = Combine::Subtract;
        else if (component.combine == MaskCombine::Intersect)
            mode = Combine::Intersect;
        // The first "add" component lands on zeros: writing it is the same.
        if (first && mode == Combine::Add)
            mode = Combine::Write;
        // Cleared by any mode. A leading subtract or intersect leaves the zeros as they are, and a
        // later add then takes the general formula with the same result.
        first = false;

        switch (component.shape) {
        case MaskShape::Radial:
            rasterizeRadial(component, width, height, area, accumulator.data(), mode);
            break;
        case MaskShape::Brush: {
            float *target = accumulator.data();
            // Painting reads the values it changes, so it must start from zeros. With Write the
            // accumulator still is zero; otherwise the scratch plane is reset, clearing what an
            // earlier brush left.
            if (mode != Combine::Write) {
                scratch.assign(count, 0.0f);
                target = scratch.data();
            }
            rasterizeBrush(component, width, height, area, source, target, cancel);
            if (mode == Combine::Write && !component.invert)
                break;
            const bool invert = component.invert;
            const float *painted = target;
            const std::size_t rowLength = std::size_t(areaWidth);
            pk::image::parallelForRows(areaHeight, [&](int begin, int end) {
                for (std::size_t i = std::size_t(begin) * rowLength; i < std::size_t(end) * rowLength; ++i) {
                    // For an inverted first brush, painted is the accumulator itself. That works
                    // in place because each value is read before the same index is written.
                    const float c = invert ? 1.0f - painted[i] : painted[i];
                    combineInto(accumulator[i], c, mode);
                }
            });
            break;
        }
        case MaskShape::Linear:
        default:
            rasterizeLinear(component, width, height, area, accumulator.data(), mode);
            break;
        }
    }

    // Scales the combined result, not each component: coverage 0.75 at amount 50 becomes 0.375. At
    // full amount the pass would change nothing, so it is skipped.
    if (amount < 1.0) {
        const float factor = float(amount);
        const std::size_t rowLength = std::size_t(areaWidth);
        pk::image::parallelForRows(areaHeight, [&](int begin, int end) {
            for (std::size_t i = std::size_t(begin) * rowLength; i < std::size_t(end) * rowLength; ++i)
                accumulator[i] *= factor;
        });
    }
    return accumulator;
}

} // namespace pk::develop
