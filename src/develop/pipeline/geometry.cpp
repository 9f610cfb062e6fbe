// The geometry stage. Each output pixel is mapped back into the source
// through one projective matrix (plus the closed-form radial term when the
// lens distortion is corrected) and sampled there. Strong reductions shrink
// the input first so that supersampling stays cheap; quarter turns, flips
// and whole-pixel crops copy pixels exactly instead of interpolating.
#include "develop/pipeline/geometry.h"

#include "develop/pipeline/geometryplan.h"
#include "image/bilinear.h"
#include "image/parallelrows.h"

#include <algorithm>
#include <cmath>

namespace pk::develop {

using pk::image::ImageBuffer;

namespace {

constexpr double kMinDenominator = 1e-12;
constexpr double kSourceSlack = 1e-7;

// Target pixel position (whole fitted output) to source pixel position.
struct SamplingMap
{
    bool radial = false;
    Matrix3 direct{1, 0, 0, 0, 1, 0, 0, 0, 1};
    Matrix3 toTransformed{1, 0, 0, 0, 1, 0, 0, 0, 1};
    Affine2x3 inverseOrientation{1, 0, 0, 0, 1, 0};
    double radialK = 0.0;
    double radialScale = 1.0;
    double centreX = 0.0;
    double centreY = 0.0;
    double inverseRadiusSquared = 0.0;

    // The source point of (x, y), or false when it lies behind the horizon.
    inline bool map(double x, double y, double *sx, double *sy) const
    {
        if (!radial) {
            const double w = direct[6] * x + direct[7] * y + direct[8];
            if (!(w > kMinDenominator))
                return false;
            *sx = (direct[0] * x + direct[1] * y + direct[2]) / w;
            *sy = (direct[3] * x + direct[4] * y + direct[5]) / w;
            return true;
        }
        const double w = toTransformed[6] * x + toTransformed[7] * y + toTransformed[8];
        if (!(w > kMinDenominator))
            return false;
        const double dx = (toTransformed[0] * x + toTransformed[1] * y + toTransformed[2]) / w - centreX;
        const double dy = (toTransformed[3] * x + toTransformed[4] * y + toTransformed[5]) / w - centreY;
        const double f = ((dx * dx + dy * dy) * inverseRadiusSquared * radialK + 1.0) / radialScale;
        const double ox = centreX + f * dx;
        const double oy = centreY + f * dy;
        const Affine2x3 &m = inverseOrientation;
        *sx = m[0] * ox + m[1] * oy + m[2];
        *sy = m[3] * ox + m[4] * oy + m[5];
        return true;
    }
};

double snap(double v, double epsilon)
{
    const double r = std::round(v);
    return std::abs(v - r) <= epsilon ? r : v;
}

SamplingMap buildSamplingMap(const GeometryPlan &plan, int tw, int th)
{
    const QRectF crop = plan.crop();
    const double Wp = plan.transformedSize().width();
    const double Hp = plan.transformedSize().height();
    const double sx = snap(crop.width() * Wp / tw, 1e-9);
    const double sy = snap(crop.height() * Hp / th, 1e-9);
    const double ox = snap(crop.x() * Wp, 1e-7);
    const double oy = snap(crop.y() * Hp, 1e-7);
    Matrix3 c{sx, 0, ox, 0, sy, oy, 0, 0, 1};
    if (plan.warped())
        c = multiply3x3(plan.inverseWarp(), c);
    SamplingMap map;
    const Affine2x3 &io = plan.inverseOrientation();
    map.inverseOrientation = io;
    if (plan.radialK() == 0.0) {
        map.direct = multiply3x3(Matrix3{io[0], io[1], io[2], io[3], io[4], io[5], 0, 0, 1}, c);
    } else {
        map.radial = true;
        map.toTransformed = c;
        map.radialK = plan.radialK();
        map.radialScale = plan.radialScale();
        map.centreX = Wp / 2.0;
        map.centreY = Hp / 2.0;
        map.inverseRadiusSquared = 1.0 / (map.centreX * map.centreX + map.centreY * map.centreY);
    }
    return map;
}

// The largest number of source pixels one target pixel spans, measured at
// nine points spread over the target.
double maxFootprint(const SamplingMap &map, int tw, int th)
{
    double t = 0.0;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            const double X = (0.1 + 0.4 * j) * tw;
            const double Y = (0.1 + 0.4 * i) * th;
            double ax, ay, bx, by, cx, cy, dx, dy;
            if (!map.map(X - 0.5, Y, &ax, &ay) || !map.map(X + 0.5, Y, &bx, &by)
                || !map.map(X, Y - 0.5, &cx, &cy) || !map.map(X, Y + 0.5, &dx, &dy))
                continue;
            t = std::max({t, std::hypot(bx - ax, by - ay), std::hypot(dx - cx, dy - cy)});
        }
    }
    return t;
}

// An integer pixel map: source pixel = (A X + B Y + E, C X + D Y + F).
struct IntegerMap
{
    int a = 0, b = 0, e = 0;
    int c = 0, d = 0, f = 0;
};

bool nearInteger(double v, double epsilon) { return std::abs(v - std::round(v)) <= epsilon; }

bool integerPixelMap(const SamplingMap &map, IntegerMap *out)
{
    if (map.radial)
        return false;
    Matrix3 m = map.direct;
    if (std::abs(m[6]) > 1e-13 || std::abs(m[7]) > 1e-13 || !(std::abs(m[8]) >= 1e-12))
        return false;
    const double m33 = m[8];
    for (double &v : m)
        v /= m33;
    for (const double v : {m[0], m[1], m[3], m[4]})
        if (!nearInteger(v, 1e-10) || std::abs(v) > 1.5)
            return false;
    const int A = int(std::round(m[0]));
    const int B = int(std::round(m[1]));
    const int C = int(std::round(m[3]));
    const int D = int(std::round(m[4]));
    if (std::abs(A * D - B * C) != 1)
        return false;
    const double E = 0.5 * m[0] + 0.5 * m[1] + m[2] - 0.5;
    const double F = 0.5 * m[3] + 0.5 * m[4] + m[5] - 0.5;
    // The offsets must also fit an int; a crop far outside cannot.
    if (!nearInteger(E, 1e-6) || !nearInteger(F, 1e-6) || std::abs(E) > 1e9 || std::abs(F) > 1e9)
        return false;
    *out = IntegerMap{A, B, int(std::round(E)), C, D, int(std::round(F))};
    return true;
}

// Where the sampled pixels lie: a whole source, or a part of one (the part's
// width, the whole's size and the part's top-left pixel in it).
struct SourcePart
{
    int width = 0;
    int wholeWidth = 0;
    int wholeHeight = 0;
    int offsetX = 0;
    int offsetY = 0;
};

// Bilinear sample with the position clamped to the outer pixel centres, so
// points beyond them repeat the edge pixels. The clamped position is rounded
// to float before its fraction is taken, as this warp always did; both happen
// in whole-source pixels, so a part gives the whole's values bit for bit.
inline void sampleBilinear(const float *pixels, const SourcePart &part, double sx, double sy, float *rgb)
{
    using namespace pk::image;
    BilinearTap t = bilinearTap(float(clampedCentre(sx, part.wholeWidth)),
                                float(clampedCentre(sy, part.wholeHeight)), part.wholeWidth, part.wholeHeight);
    t.x0 -= part.offsetX;
    t.x1 -= part.offsetX;
    t.y0 -= part.offsetY;
    t.y1 -= part.offsetY;
    for (int c = 0; c < 3; ++c)
        rgb[c] = bilinearChannel(pixels, part.width, t, c);
}

inline void catmullRom(float f, float *w)
{
    w[0] = ((2.0f - f) * f - 1.0f) * f / 2.0f;
    w[1] = ((3.0f * f - 5.0f) * f * f + 2.0f) / 2.0f;
    w[2] = ((4.0f - 3.0f * f) * f + 1.0f) * f / 2.0f;
    w[3] = (f - 1.0f) * f * f / 2.0f;
}

// Catmull-Rom sample, tap indices clamped to the image and the result
// clamped to its 16 taps, so edges do not ring.
inline void sampleBicubic(const float *pixels, int width, int height, double sx, double sy,
                          float *rgb)
{
    const double u = sx - 0.5;
    const double v = sy - 0.5;
    const double fu = std::floor(u);
    const double fv = std::floor(v);
    const int i = int(fu);
    const int j = int(fv);
    float wx[4], wy[4];
    catmullRom(float(u - fu), wx);
    catmullRom(float(v - fv), wy);
    int cols[4], rows[4];
    for (int k = 0; k < 4; ++k) {
        cols[k] = std::clamp(i - 1 + k, 0, width - 1) * 3;
        rows[k] = std::clamp(j - 1 + k, 0, height - 1);
    }
    const std::ptrdiff_t stride = std::ptrdiff_t(width) * 3;
    float sum[3] = {0, 0, 0};
    float lo[3], hi[3];
    for (int c = 0; c < 3; ++c) {
        lo[c] = pixels[rows[0] * stride + cols[0] + c];
        hi[c] = lo[c];
    }
    for (int ry = 0; ry < 4; ++ry) {
        const float *row = pixels + rows[ry] * stride;
        for (int rx = 0; rx < 4; ++rx) {
            const float w = wy[ry] * wx[rx];
            const float *p = row + cols[rx];
            for (int c = 0; c < 3; ++c) {
                sum[c] += w * p[c];
                lo[c] = std::min(lo[c], p[c]);
                hi[c] = std::max(hi[c], p[c]);
            }
        }
    }
    for (int c = 0; c < 3; ++c)
        rgb[c] = std::clamp(sum[c], lo[c], hi[c]);
}

// The fitted output size and the region's pixels inside it; usable is false
// when the request has no region (or an invalid or non-finite one).
struct OutputRegion
{
    int tw = 1;
    int th = 1;
    QRect region;
    bool usable = false;
};

OutputRegion outputRegion(const GeometryPlan &plan, const GeometryRequest &request)
{
    OutputRegion o;
    const QSize out = plan.outputSize();
    int tw = out.width();
    int th = out.height();
    if (request.targetSize.isValid() && !request.targetSize.isEmpty()) {
        const double m = std::min(double(request.targetSize.height()) / out.height(),
                                  double(request.targetSize.width()) / out.width());
        tw = int(std::clamp(std::round(out.width() * m), 1.0, double(request.targetSize.width())));
        th = int(std::clamp(std::round(out.height() * m), 1.0, double(request.targetSize.height())));
    }

    QRect region(0, 0, tw, th);
    const QRectF &r = request.region;
    // A region with a non-finite edge means nothing; it is treated like an
    // invalid one.
    const bool finiteRegion = std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width())
                              && std::isfinite(r.height());
    if (!r.isNull() && r.isValid() && finiteRegion) {
        // Clamped in double before the conversion, so a huge edge stays in range.
        const auto edge = [](double v, double size, double lo, double hi) {
            return int(std::clamp(std::round(v * size), lo, hi));
        };
        const int l = edge(r.left(), tw, 0, tw - 1);
        const int t = edge(r.top(), th, 0, th - 1);
        const int rr = edge(r.right(), tw, l + 1, tw);
        const int b = edge(r.bottom(), th, t + 1, th);
        region = QRect(l, t, rr - l, b - t);
        o.usable = true;
    }
    o.tw = tw;
    o.th = th;
    o.region = region;
    return o;
}

} // namespace

QRect geometryOutputRegion(const QSize &sourceSize, const DevelopSettings &settings,
                           const GeometryRequest &request, QSize *fullSize)
{
    const OutputRegion o = outputRegion(planGeometry(sourceSize, settings, request.uncropped), request);
    if (fullSize)
        *fullSize = QSize(o.tw, o.th);
    return o.region;
}

QRect geometrySourceRect(const QSize &sourceSize, const DevelopSettings &settings,
                         const GeometryRequest &request)
{
    if (sourceSize.isEmpty())
        return QRect();
    const GeometryPlan plan = planGeometry(sourceSize, settings, request.uncropped);
    const OutputRegion o = outputRegion(plan, request);
    if (!o.usable)
        return QRect();
    const SamplingMap map = buildSamplingMap(plan, o.tw, o.th);
    const double t = maxFootprint(map, o.tw, o.th);
    if (plan.isIdentity() && (sourceSize.width() != o.tw || sourceSize.height() != o.th))
        return QRect();
    // Without geometry the region's own pixels are copied: nothing around
    // them is read.
    if (plan.isIdentity())
        return o.region;
    if (!(t <= 6.0) && !request.fast)
        return QRect();
    const double cap = request.fast ? 2.0 : 8.0;
    const int n = (std::isnan(t) || t <= 1.5) ? 1 : int(std::clamp(std::ceil(t - 1e-9), 1.0, cap));

    // The mapped region border, sampled densely enough for the radial term.
    double left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;
    const QRect &r = o.region;
    constexpr int kSteps = 64;
    for (int i = 0; i <= kSteps; ++i) {
        const double fx = r.x() + r.width() * double(i) / kSteps;
        const double fy = r.y() + r.height() * double(i) / kSteps;
        const QPointF border[4] = {{fx, double(r.y())}, {fx, double(r.y() + r.height())},
                                   {double(r.x()), fy}, {double(r.x() + r.width()), fy}};
        for (const QPointF &p : border) {
            double sx, sy;
            if (!map.map(p.x(), p.y(), &sx, &sy) || !std::isfinite(sx) || !std::isfinite(sy))
                return QRect();
            left = std::min(left, sx);
            top = std::min(top, sy);
            right = std::max(right, sx);
            bottom = std::max(bottom, sy);
        }
    }
    // A map that bends between border samples, the bicubic taps and the
    // spacing of the supersamples all stay within this margin.
    const double margin = 4.0 + t + 2.0 * n;
    const int l = int(std::clamp(std::floor(left - margin), 0.0, double(sourceSize.width())));
    const int tp = int(std::clamp(std::floor(top - margin), 0.0, double(sourceSize.height())));
    const int rr = int(std::clamp(std::ceil(right + margin), 0.0, double(sourceSize.width())));
    const int b = int(std::clamp(std::ceil(bottom + margin), 0.0, double(sourceSize.height())));
    if (rr <= l || b <= tp)
        return QRect();
    return QRect(l, tp, rr - l, b - tp);
}

QRect geometryCopiedRect(const QSize &partSize, const DevelopSettings &settings,
                         const GeometryRequest &request)
{
    if (!request.sourceSize.isValid() || request.sourceSize.isEmpty() || partSize.isEmpty())
        return QRect();
    const GeometryPlan plan = planGeometry(request.sourceSize, settings, request.uncropped);
    if (!plan.isIdentity())
        return QRect();
    const OutputRegion o = outputRegion(plan, request);
    if (request.sourceSize != QSize(o.tw, o.th))
        return QRect();
    const QRect rect = o.region.translated(-request.sourceOffset);
    return QRect(QPoint(0, 0), partSize).contains(rect) ? rect : QRect();
}

ImageBuffer applyGeometry(const ImageBuffer &image, const DevelopSettings &settings,
                          const GeometryRequest &request)
{
    if (image.isNull())
        return ImageBuffer();

    // A part of the source is placed at its offset inside the whole source.
    const bool part = request.sourceSize.isValid() && !request.sourceSize.isEmpty();
    const QSize sourceSize = part ? request.sourceSize : image.size();
    const int offsetX = part ? request.sourceOffset.x() : 0;
    const int offsetY = part ? request.sourceOffset.y() : 0;
    GeometryPlan plan = planGeometry(sourceSize, settings, request.uncropped);
    const OutputRegion o = outputRegion(plan, request);
    const int tw = o.tw;
    const int th = o.th;
    const QRect region = o.region;
    const bool wholeRegion = region == QRect(0, 0, tw, th);

    if (plan.isIdentity() && part) {
        if (sourceSize.width() == tw && sourceSize.height() == th)
            return image.copy(region.translated(-offsetX, -offsetY));
    } else if (plan.isIdentity()) {
        if (image.width() == tw && image.height() == th)
            return wholeRegion ? image : image.copy(region);
        if (image.width() >= tw && image.height() >= th) {
            const ImageBuffer s = image.scaled(tw, th);
            return wholeRegion ? s : s.copy(region);
        }
    }

    ImageBuffer source = image;
    SamplingMap map = buildSamplingMap(plan, tw, th);
    double t = maxFootprint(map, tw, th);
    if (t > 6.0 && !request.fast && !part) {
        const double f = t / 3.0;
        const int w = int(std::max(1.0, std::round(source.width() / f)));
        const int h = int(std::max(1.0, std::round(source.height() / f)));
        source = source.scaled(w, h);
        if (pk::image::isCancelled(request.cancel))
            return ImageBuffer();
        plan = planGeometry(source.size(), settings, request.uncropped);
        map = buildSamplingMap(plan, tw, th);
        t = maxFootprint(map, tw, th);
    }
    // Converted only after clamping in double: a footprint can be infinite
    // near a perspective's horizon.
    const double cap = request.fast ? 2.0 : 8.0;
    const int n = (std::isnan(t) || t <= 1.5) ? 1 : int(std::clamp(std::ceil(t - 1e-9), 1.0, cap));

    ImageBuffer output(region.width(), region.height());
    const int W = source.width();
    const int H = source.height();
    // Sample positions are in whole-source pixels; a part's pixels start at
    // its offset. geometrySourceRect keeps every kernel inside the part, so
    // clamping happens only at the whole source's own edges, as before.
    const float *const src = source.constData();
    float *const dst = output.data();
    const std::ptrdiff_t srcStride = std::ptrdiff_t(W) * 3;
    const std::ptrdiff_t dstStride = std::ptrdiff_t(region.width()) * 3;
    const int rx = region.x();
    const int ry = region.y();
    const int rw = region.width();

    IntegerMap im;
    if (n == 1 && integerPixelMap(map, &im)) {
        pk::image::parallelForRows(region.height(), [&](int begin, int end) {
            for (int y = begin; y < end; ++y) {
                const qint64 Y = y + ry;
                float *o = dst + y * dstStride;
                for (int x = 0; x < rw; ++x, o += 3) {
                    const qint64 X = x + rx;
                    const qint64 sx = im.a * X + im.b * Y + im.e - offsetX;
                    const qint64 sy = im.c * X + im.d * Y + im.f - offsetY;
                    if (sx < 0 || sx >= W || sy < 0 || sy >= H)
                        continue;
                    const float *p = src + sy * srcStride + sx * 3;
                    o[0] = p[0];
                    o[1] = p[1];
                    o[2] = p[2];
                }
            }
        });
        return output;
    }

    const bool bicubic = n == 1 && !request.fast;
    const double maxX = sourceSize.width() + kSourceSlack;
    const double maxY = sourceSize.height() + kSourceSlack;
    const auto inside = [&](double sx, double sy) {
        return sx >= -kSourceSlack && sx <= maxX && sy >= -kSourceSlack && sy <= maxY;
    };
    const float weight = 1.0f / float(n * n);
    const SourcePart sourcePart{W, part ? sourceSize.width() : W, part ? sourceSize.height() : H, offsetX,
                                offsetY};
    pk::image::CancelFlag cancel = request.cancel;
    pk::image::parallelForRows(region.height(), [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            if (pk::image::isCancelled(cancel))
                return;
            const double Y = double(y + ry);
            float *o = dst + y * dstStride;
            for (int x = 0; x < rw; ++x, o += 3) {
                const double X = double(x + rx);
                double sx, sy;
                if (n == 1) {
                    if (!map.map(X + 0.5, Y + 0.5, &sx, &sy) || !inside(sx, sy))
                        continue;
                    if (bicubic)
                        sampleBicubic(src, W, H, sx - offsetX, sy - offsetY, o);
                    else
                        sampleBilinear(src, sourcePart, sx, sy, o);
                    continue;
                }
                float sum[3] = {0, 0, 0};
                for (int j = 0; j < n; ++j) {
                    const double py = Y + (j + 0.5) / n;
                    for (int k = 0; k < n; ++k) {
                        if (!map.map(X + (k + 0.5) / n, py, &sx, &sy) || !inside(sx, sy))
                            continue;
                        float rgb[3];
                        sampleBilinear(src, sourcePart, sx, sy, rgb);
                        sum[0] += rgb[0];
                        sum[1] += rgb[1];
                        sum[2] += rgb[2];
                    }
                }
                o[0] = sum[0] * weight;
                o[1] = sum[1] * weight;
                o[2] = sum[2] * weight;
            }
        }
    });
    if (pk::image::isCancelled(cancel))
        return ImageBuffer();
    return output;
}

} // namespace pk::develop
