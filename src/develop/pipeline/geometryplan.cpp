// Builds the geometry plan and maps points through it. The forward mapping
// (source to transformed) needs the inverse of the radial term, found by
// Newton's method; the backward mapping, which the geometry stage evaluates
// per pixel, is closed-form.
#include "develop/pipeline/geometryplan.h"

#include <QtMath>

#include <algorithm>
#include <cmath>

namespace pk::develop {

namespace {

// Stands in for the coordinates of a point with no image. It lies so far outside that range tests
// such as fitsInSource fail, even after outputToSource divides it by the source size.
constexpr double kUnmappable = -1e12;
constexpr double kMinDenominator = 1e-12;
// In pixels. Rounding can put a point on the source border a hair outside, and without the slack a
// rectangle touching the border would be refused.
constexpr double kSourceSlack = 1e-7;

const Matrix3 kIdentity{1, 0, 0, 0, 1, 0, 0, 0, 1};

Matrix3 translate(double x, double y) { return Matrix3{1, 0, x, 0, 1, y, 0, 0, 1}; }
Matrix3 scale(double x, double y) { return Matrix3{x, 0, 0, 0, y, 0, 0, 0, 1}; }
// A positive angle carries the x axis towards the y axis, which is clockwise on screen as y runs
// down: at 90, (1, 0) goes to (0, 1).
Matrix3 rotate(double degrees)
{
    const double t = degrees * M_PI / 180.0;
    const double c = std::cos(t);
    const double s = std::sin(t);
    return Matrix3{c, -s, 0, s, c, 0, 0, 0, 1};
}

// Applies `step` after `m`.
Matrix3 then(const Matrix3 &m, const Matrix3 &step) { return multiply3x3(step, m); }

QPointF applyAffine(const Affine2x3 &m, const QPointF &p)
{
    return QPointF(m[0] * p.x() + m[1] * p.y() + m[2], m[3] * p.x() + m[4] * p.y() + m[5]);
}

// The projected point, or false when w is not above the minimum.
bool applyProjective(const Matrix3 &m, const QPointF &p, QPointF *out)
{
    const double w = m[6] * p.x() + m[7] * p.y() + m[8];
    // At or below zero the point lies on or behind the perspective's horizon, where dividing would
    // give a mirrored image. Written negated so that NaN is refused too.
    if (!(w > kMinDenominator))
        return false;
    *out = QPointF((m[0] * p.x() + m[1] * p.y() + m[2]) / w,
                   (m[3] * p.x() + m[4] * p.y() + m[5]) / w);
    return true;
}

} // namespace

// Inverts through the cofactors divided by the determinant. A determinant that is NaN or
// practically zero gives the identity, so callers get finite numbers.
Matrix3 invert3x3(const Matrix3 &m)
{
    const double c00 = m[4] * m[8] - m[5] * m[7];
    const double c01 = m[5] * m[6] - m[3] * m[8];
    const double c02 = m[3] * m[7] - m[4] * m[6];
    const double det = m[0] * c00 + m[1] * c01 + m[2] * c02;
    if (!(std::abs(det) >= 1e-300))
        return kIdentity;
    const double inv = 1.0 / det;
    return Matrix3{c00 * inv,
                   (m[2] * m[7] - m[1] * m[8]) * inv,
                   (m[1] * m[5] - m[2] * m[4]) * inv,
                   c01 * inv,
                   (m[0] * m[8] - m[2] * m[6]) * inv,
                   (m[2] * m[3] - m[0] * m[5]) * inv,
                   c02 * inv,
                   (m[1] * m[6] - m[0] * m[7]) * inv,
                   (m[0] * m[4] - m[1] * m[3]) * inv};
}

// Solves k*u^3 + u = rho*s for u, the transformed radius belonging to source radius rho, and
// returns u / rho as the factor for the offset from the centre. Radii are in units of the half
// diagonal. This is the inverse of the factor in transformedToSource.
double inverseRadialFactor(double rho, double k, double s)
{
    // Near the centre the cubic term vanishes and u tends to rho*s, so the factor is s; this also
    // avoids dividing by zero.
    if (rho < 1e-12)
        return s;
    // With negative k the cubic rises only up to sqrt(1 / (-3k)) and then folds back. Staying just
    // below that peak keeps the slope positive and the root on the rising branch: k = -0.12 gives
    // a peak at 1.667 and a limit of 1.665. A radius with no root ends at the limit.
    const double uMax = k < 0.0 ? 0.999 * std::sqrt(1.0 / (-3.0 * k)) : 1e9;
    double u = std::min(uMax, rho * s);
    for (int i = 0; i < 30; ++i) {
        const double derivative = 3.0 * k * u * u + 1.0;
        if (derivative < 1e-6)
            break;
        const double f = k * u * u * u + u - rho * s;
        const double next = std::clamp(u - f / derivative, 0.0, uMax);
        if (std::abs(next - u) < std::max(u, 1.0) * 1e-15) {
            u = next;
            break;
        }
        u = next;
    }
    return u / rho;
}

GeometryPlan planGeometry(const QSize &sourceSize, const DevelopSettings &settings, bool uncropped)
{
    GeometryPlan plan;
    plan.m_settings = settings;
    // The plan then carries only the settings. Its source size stays unset, which is what the
    // other methods test for.
    if (!sourceSize.isValid() || sourceSize.isEmpty())
        return plan;

    plan.m_sourceSize = sourceSize;
    const double W = sourceSize.width();
    const double H = sourceSize.height();
    const Crop &crop = settings.crop;
    const Transform &tr = settings.transform;

    // 90, 180 and 270 mean the same as 1, 2 and 3; other values count as
    // turns themselves.
    const int o = crop.orientation;
    const int turns = (o % 90 == 0) ? o / 90 : o;
    // The remainder of a negative number is negative in C++, hence the second step: -90 gives -1
    // turn, which becomes 3.
    plan.m_quarterTurns = ((turns % 4) + 4) % 4;

    // Maps source pixels to the turned frame of Wp x Hp. For one turn x' = H - y and y' = x, so
    // the top-left corner of a 6000 x 4000 source lands at (4000, 0), the top right.
    Affine2x3 m;
    double Wp = W, Hp = H;
    switch (plan.m_quarterTurns) {
    case 1: m = {0, -1, H, 1, 0, 0}; Wp = H; Hp = W; break;
    case 2: m = {-1, 0, W, 0, -1, H}; break;
    case 3: m = {0, 1, 0, -1, 0, W}; Wp = H; Hp = W; break;
    default: m = {1, 0, 0, 0, 1, 0}; break;
    }
    plan.m_flipHorizontal = crop.flipHorizontal;
    plan.m_flipVertical = crop.flipVertical;
    // The flips mirror the frame after the turn, so they use Wp and Hp, not the source's sides.
    if (crop.flipHorizontal)
        m = {-m[0], -m[1], Wp - m[2], m[3], m[4], m[5]};
    if (crop.flipVertical)
        m = {m[0], m[1], m[2], -m[3], -m[4], Hp - m[5]};
    plan.m_orientation = m;
    // The inverse of an affine map whose 2 x 2 part is a signed permutation.
    const double det = m[0] * m[4] - m[1] * m[3];
    Affine2x3 inv{m[4] / det, -m[1] / det, 0, -m[3] / det, m[0] / det, 0};
    // The inverse translation is the original one taken through the inverse 2 x 2 part and
    // negated.
    inv[2] = -(inv[0] * m[2] + inv[1] * m[5]);
    inv[5] = -(inv[3] * m[2] + inv[4] * m[5]);
    // The exact entries are whole numbers, so rounding removes any error of the division.
    for (double &v : inv)
        v = std::round(v) + 0.0; // + 0.0 turns -0 into 0
    plan.m_inverseOrientation = inv;
    plan.m_transformedSize = QSizeF(Wp, Hp);

    // Distortion 100 gives k = -0.12, and -100 gives 0.12.
    plan.m_radialK = std::clamp(settings.lens.distortion, -100.0, 100.0) * -0.12 / 100.0;
    if (plan.m_radialK != 0.0) {
        // B is the squared radius that stays fixed: the corners for positive k, the middle of the
        // longer edges for negative k. The radial term alone thus reads nothing outside the
        // source. For 6000 x 4000 and k = -0.12, B = 16/52 = 0.308 and the scale is 0.963.
        const double B = plan.m_radialK > 0.0
                             ? 1.0
                             : std::min(Wp, Hp) * std::min(Wp, Hp) / (Wp * Wp + Hp * Hp);
        plan.m_radialScale = 1.0 + plan.m_radialK * B;
    }

    plan.m_warped = tr.vertical != 0.0 || tr.horizontal != 0.0 || tr.rotate != 0.0
                    || tr.aspect != 0.0 || tr.offsetX != 0.0 || tr.offsetY != 0.0
                    || crop.angle != 0.0 || tr.scale != 100.0;
    if (plan.m_warped) {
        // The steps work about the frame's centre, so the origin moves there first and back last.
        // Their order matters: swapping two of them changes the picture.
        Matrix3 w = translate(-Wp / 2.0, -Hp / 2.0);
        w = then(w, scale(2.0 / Wp, 2.0 / Hp));
        const double px = std::clamp(tr.horizontal, -100.0, 100.0) * -0.35 / 100.0;
        const double py = std::clamp(tr.vertical, -100.0, 100.0) * -0.35 / 100.0;
        // Coordinates run from -1 to 1 here, so w = 1 + px*x + py*y stays between 0.3 and 1.7
        // within the frame and no corner passes the horizon. Vertical 100 gives w = 0.65 at the
        // bottom edge, enlarging it, and 1.35 at the top.
        w = then(w, Matrix3{1, 0, 0, 0, 1, 0, px, py, 1});
        // Back to pixels before rotating; in the normalised square a rotation would shear a frame
        // that is not square.
        w = then(w, scale(Wp / 2.0, Hp / 2.0));
        w = then(w, rotate(tr.rotate));
        const double alpha = std::pow(1.5, std::clamp(tr.aspect, -100.0, 100.0) / 100.0);
        // The two factors multiply to 1, so the area is kept: aspect 100 makes the picture 1.22
        // times as high and 0.82 times as wide.
        w = then(w, scale(1.0 / std::sqrt(alpha), std::sqrt(alpha)));
        // The lower bound keeps the matrix invertible at a scale of 0.
        const double s = std::clamp(tr.scale, 1.0, 1000.0) / 100.0;
        w = then(w, scale(s, s));
        // Offsets are percentages of the frame. Coming before the crop angle, the shift is turned
        // along with the picture.
        w = then(w, translate(tr.offsetX / 100.0 * Wp, tr.offsetY / 100.0 * Hp));
        w = then(w, rotate(crop.angle));
        w = then(w, translate(Wp / 2.0, Hp / 2.0));
        plan.m_warp = w;
        plan.m_inverseWarp = invert3x3(w);
    }

    if (uncropped) {
        plan.m_crop = QRectF(0, 0, 1, 1);
    } else if (crop.enabled) {
        plan.m_crop = QRectF(0, 0, 1, 1);
        // Swapped edges are put in order: left 0.8 and right 0.2 give x0 = 0.2 and a width of 0.6.
        // A crop without width or height leaves the whole frame set above.
        const double x0 = std::clamp(std::min(crop.left, crop.right), 0.0, 1.0);
        const double x1 = std::clamp(std::max(crop.left, crop.right), 0.0, 1.0);
        if (x1 - x0 > 1e-9) {
            const double y0 = std::clamp(std::min(crop.top, crop.bottom), 0.0, 1.0);
            const double y1 = std::clamp(std::max(crop.top, crop.bottom), 0.0, 1.0);
            if (y1 - y0 > 1e-9)
                plan.m_crop = QRectF(x0, y0, x1 - x0, y1 - y0);
        }
    } else {
        // Reads the sizes, the radial term and the warp from the plan, so it has to come after
        // them.
        plan.m_crop = plan.autoCropRect();
    }

    plan.m_identity = plan.m_quarterTurns == 0 && !plan.m_flipHorizontal && !plan.m_flipVertical
                      && plan.m_radialK == 0.0 && !plan.m_warped
                      && plan.m_crop.topLeft() == QPointF(0, 0)
                      && plan.m_crop.size() == QSizeF(1, 1);
    return plan;
}

QSize GeometryPlan::outputSize() const
{
    if (!m_sourceSize.isValid())
        return QSize(1, 1);
    const auto side = [](double v) {
        // Guards the conversion: a crop of a non-finite size counts as 1.
        if (!std::isfinite(v))
            return 1;
        // Limited before the conversion, since a double beyond the range of int has no defined
        // result. A very thin crop still gives one pixel.
        return int(std::max(1.0, std::min(double(INT_MAX), std::round(v))));
    };
    return QSize(side(m_crop.width() * m_transformedSize.width()),
                 side(m_crop.height() * m_transformedSize.height()));
}

// Orientation, radial term, warp: the reverse of the order in transformedToSource. Changing one
// without the other breaks the round trip.
QPointF GeometryPlan::sourceToTransformed(const QPointF &point) const
{
    QPointF p = applyAffine(m_orientation, point);
    if (m_radialK != 0.0) {
        const double cx = m_transformedSize.width() / 2.0;
        const double cy = m_transformedSize.height() / 2.0;
        const double R = std::sqrt(cx * cx + cy * cy);
        const double dx = p.x() - cx;
        const double dy = p.y() - cy;
        const double f = inverseRadialFactor(std::sqrt(dx * dx + dy * dy) / R, m_radialK, m_radialScale);
        p = QPointF(cx + dx * f, cy + dy * f);
    }
    if (m_warped) {
        QPointF out;
        if (!applyProjective(m_warp, p, &out))
            return QPointF(kUnmappable, kUnmappable);
        return out;
    }
    return p;
}

QPointF GeometryPlan::transformedToSource(const QPointF &point) const
{
    QPointF p = point;
    // Tested before the radial term, which would otherwise work on a point without an image.
    if (m_warped && !applyProjective(m_inverseWarp, point, &p))
        return QPointF(kUnmappable, kUnmappable);
    if (m_radialK != 0.0) {
        const double cx = m_transformedSize.width() / 2.0;
        const double cy = m_transformedSize.height() / 2.0;
        const double R2 = cx * cx + cy * cy;
        const double dx = p.x() - cx;
        const double dy = p.y() - cy;
        // For 6000 x 4000 and k = -0.12, a corner gets 0.88 / 0.963 = 0.914, so it reads the
        // source at 91% of the way from the centre.
        const double f = (1.0 + m_radialK * (dx * dx + dy * dy) / R2) / m_radialScale;
        p = QPointF(cx + dx * f, cy + dy * f);
    }
    return applyAffine(m_inverseOrientation, p);
}

bool GeometryPlan::fitsInSource(double x, double y) const
{
    const QPointF s = transformedToSource(QPointF(x, y));
    return s.x() >= -kSourceSlack && s.x() <= m_sourceSize.width() + kSourceSlack
           && s.y() >= -kSourceSlack && s.y() <= m_sourceSize.height() + kSourceSlack;
}

// Tests the rectangle of half height h and half width h * aspect around the centre by mapping
// points of its border to the source.
bool GeometryPlan::halfHeightFits(double cx, double cy, double h, double aspect) const
{
    // Without either term the frame is exactly the source, so the limit maxCropRect puts on h is
    // enough.
    if (!m_warped && m_radialK == 0.0)
        return true;
    // The image of a straight border is curved under the radial term, so its
    // edges are sampled; a projective map keeps them straight and the
    // corners suffice.
    const int n = m_radialK != 0.0 ? 12 : 1;
    const double a = h * aspect;
    for (int i = 0; i < n; ++i) {
        // Runs from -1 up to but not including 1, each edge leaving its end corner to the next
        // one. With n = 1 the four tests are exactly the four corners.
        const double e = 2.0 * i / n - 1.0;
        if (!fitsInSource(cx + e * a, cy - h) || !fitsInSource(cx + a, cy + e * h)
            || !fitsInSource(cx - e * a, cy + h) || !fitsInSource(cx - a, cy - e * h))
            return false;
    }
    return true;
}

QRectF GeometryPlan::maxCropRect(const QPointF &centre, double aspect) const
{
    const double Wp = m_transformedSize.width();
    const double Hp = m_transformedSize.height();
    if (Wp <= 0.0 || Hp <= 0.0)
        return QRectF(0, 0, 1, 1);
    // Zero, negative or NaN asks for the frame's own aspect; autoCropRect relies on this.
    if (!(aspect > 0.0))
        aspect = Wp / Hp;
    const double cx = std::clamp(centre.x(), 0.0, 1.0) * Wp;
    const double cy = std::clamp(centre.y(), 0.0, 1.0) * Hp;
    // The largest half height that stays within the frame: 2000 for a centred 3:2 crop of 6000 x
    // 4000. A centre on the border gives 0 and so an empty rectangle.
    const double h0 = std::min({cx / aspect, (Wp - cx) / aspect, cy, Hp - cy});
    const QRectF empty(cx / Wp, cy / Hp, 0, 0);
    if (!(h0 > 0.0))
        return empty;
    double h = h0;
    if (!halfHeightFits(cx, cy, h0, aspect)) {
        // The bisection needs a lower end that fits, and a rectangle of no size is just its
        // centre.
        if (!fitsInSource(cx, cy))
            return empty;
        double lo = 0.0, hi = h0;
        // lo keeps to sizes that fit and hi to sizes that do not, so taking lo afterwards gives a
        // tested size.
        for (int i = 0; i < 64; ++i) {
            const double mid = (lo + hi) / 2.0;
            if (halfHeightFits(cx, cy, mid, aspect))
                lo = mid;
            else
                hi = mid;
        }
        h = lo;
    }
    const double left = std::max(0.0, (cx - h * aspect) / Wp);
    const double top = std::max(0.0, (cy - h) / Hp);
    const double right = std::min(1.0, (cx + h * aspect) / Wp);
    const double bottom = std::min(1.0, (cy + h) / Hp);
    return QRectF(left, top, right - left, bottom - top);
}

QRectF GeometryPlan::autoCropRect() const
{
    const QRectF whole(0, 0, 1, 1);
    if (!m_sourceSize.isValid())
        return whole;
    // The automatic crop applies only with a crop angle or when asked for; other warps may leave
    // black corners.
    if (!(m_settings.crop.angle != 0.0 || m_settings.transform.constrainCrop))
        return whole;
    if (!(m_warped || m_radialK != 0.0))
        return whole;
    const QRectF r = maxCropRect(QPointF(0.5, 0.5), 0.0);
    // With the centre outside the source no crop fits, and the whole frame is used instead of an
    // empty output.
    if (r.width() <= 1e-9 || r.height() <= 1e-9)
        return whole;
    if (r.left() < 1e-12 && r.top() < 1e-12 && r.right() > 0.999999999999
        && r.bottom() > 0.999999999999)
        return whole;
    return r;
}

QPointF GeometryPlan::outputToSource(const QPointF &p) const
{
    const double Wp = m_transformedSize.width();
    const double Hp = m_transformedSize.height();
    if (Wp <= 0.0 || Hp <= 0.0)
        return p;
    // From output to frame: with a crop starting at 0.25 and 0.5 wide, the middle of the output
    // lies at 0.5 of the frame's width.
    const QPointF t((m_crop.x() + m_crop.width() * p.x()) * Wp,
                    (m_crop.y() + m_crop.height() * p.y()) * Hp);
    const QPointF s = transformedToSource(t);
    return QPointF(s.x() / m_sourceSize.width(), s.y() / m_sourceSize.height());
}

QPointF GeometryPlan::sourceToOutput(const QPointF &p) const
{
    const double Wp = m_transformedSize.width();
    const double Hp = m_transformedSize.height();
    if (Wp <= 0.0 || Hp <= 0.0)
        return p;
    const QPointF t = sourceToTransformed(
        QPointF(p.x() * m_sourceSize.width(), p.y() * m_sourceSize.height()));
    // The crop sides set by planGeometry exceed 1e-9, so the division holds. Points outside the
    // crop give values outside 0 to 1.
    return QPointF((t.x() / Wp - m_crop.x()) / m_crop.width(),
                   (t.y() / Hp - m_crop.y()) / m_crop.height());
}

QList<QPointF> GeometryPlan::sourceOutline() const
{
    QList<QPointF> outline;
    if (!m_sourceSize.isValid())
        return outline;
    const double W = m_sourceSize.width();
    const double H = m_sourceSize.height();
    const QPointF corners[4] = {{0, 0}, {W, 0}, {W, H}, {0, H}};
    // The radial term bends the sides, so each is split into 32 steps, 128 points in all;
    // otherwise the four corners do.
    const int n = m_radialK != 0.0 ? 32 : 1;
    outline.reserve(4 * n);
    for (int i = 0; i < 4; ++i) {
        const QPointF a = corners[i];
        const QPointF b = corners[(i + 1) % 4];
        for (int j = 0; j < n; ++j) {
            const double f = double(j) / n;
            // A point behind the horizon enters the outline as the unmappable coordinates.
            outline.append(sourceToTransformed(a + (b - a) * f));
        }
    }
    return outline;
}

} // namespace pk::develop
