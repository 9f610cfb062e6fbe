// The crop tool's geometry: the working plan of the uncropped frame, the
// test of a rectangle against the picture's outline, resizing with the
// aspect lock, keeping a gesture inside the picture, handle hits and the
// level line's angle.
#include "croptool.h"

#include "ui/develop/developsession.h"
#include "ui/widgets/imageview.h"

#include <QLineF>

#include <algorithm>
#include <cmath>

namespace pk::ui {

using pk::develop::Crop;
using pk::develop::GeometryPlan;

namespace {

// Answers the geometric questions of a crop gesture: what was hit, how the rectangle changes and
// whether it still lies on the picture. Rectangles are normalised to the uncropped frame, while
// outline tests and aspects use the plan's pixels and hits use widget pixels. planCache supplies
// the plan, size and outline that the other steps share, so a drag does not plan the frame again
// at each test. In a drag, resizeRect proposes a rectangle and constrainRect pulls it back by
// repeated isInsideImage tests; fitRect does the same duty when the rectangle has to follow a
// changed frame.
double distanceToSegment(const QPointF &p, const QPointF &a, const QPointF &b)
{
    const QPointF ab = b - a;
    const double length2 = QPointF::dotProduct(ab, ab);
    // A segment of no length gives t = 0, so the distance is measured to a itself. The clamp keeps
    // the nearest point on the segment rather than on the endless line through it.
    double t = length2 > 0.0 ? QPointF::dotProduct(p - a, ab) / length2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    const QPointF nearest = a + ab * t;
    return std::hypot(p.x() - nearest.x(), p.y() - nearest.y());
}

QRectF spanned(double left, double top, double right, double bottom)
{
    // Built from two corners because QRectF's four-number constructor takes a width and a height,
    // not right and bottom.
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

// r moved (not resized) so that no side leaves 0..1, then cut to 0..1 when it
// is larger than the frame.
QRectF movedInside(QRectF r)
{
    // Left and top come first, so an r larger than the frame ends with its right or bottom side at
    // 1 and the opposite side below 0: -0.1..1.1 becomes 0..1.2, then -0.2..1. The intersection in
    // constrainRect does the cutting.
    if (r.left() < 0.0)
        r.moveLeft(0.0);
    if (r.top() < 0.0)
        r.moveTop(0.0);
    if (r.right() > 1.0)
        r.moveRight(1.0);
    if (r.bottom() > 1.0)
        r.moveBottom(1.0);
    return r;
}

} // namespace

const CropTool::PlanCache &CropTool::planCache() const
{
    const QSize source = m_session ? m_session->sourceSize() : QSize(3000, 2000);
    PlanCache &c = m_cache;
    // m_rect is no part of the key, so moving or resizing the crop keeps the plan. The session's
    // settings are compared only through m_settingsSerial, which therefore has to change whenever
    // they do. The reference returned points into m_cache, and the next rebuild overwrites it.
    if (c.valid && c.settingsSerial == m_settingsSerial && c.sourceSize == source
        && c.orientation == m_crop.orientation && c.flipHorizontal == m_crop.flipHorizontal
        && c.flipVertical == m_crop.flipVertical && c.angle == m_crop.angle)
        return c;
    // A copy of the settings takes the working crop, so planning leaves the session's own settings
    // as they are.
    pk::develop::DevelopSettings settings = m_session ? m_session->settings() : pk::develop::DevelopSettings();
    settings.crop = m_crop;
    c.plan = m_session ? m_session->geometryFor(settings, true) : pk::develop::planGeometry(source, settings, true);
    c.size = c.plan.transformedSize();
    // Written as a negated test so that NaN also falls back to 3 x 2; callers divide by this size.
    if (!(c.size.width() > 0.0 && c.size.height() > 0.0))
        c.size = QSizeF(3.0, 2.0);
    const QList<QPointF> outline = c.plan.sourceOutline();
    c.outline = QPolygonF(outline);
    c.valid = true;
    c.settingsSerial = m_settingsSerial;
    c.sourceSize = source;
    c.orientation = m_crop.orientation;
    c.flipHorizontal = m_crop.flipHorizontal;
    c.flipVertical = m_crop.flipVertical;
    c.angle = m_crop.angle;
    return c;
}

GeometryPlan CropTool::workingPlan() const
{
    return planCache().plan;
}

QSizeF CropTool::transformedSize() const
{
    return planCache().size;
}

double CropTool::rectAspect() const
{
    if (!(m_rect.height() > 0.0))
        return 1.0;
    const QSizeF s = transformedSize();
    // Normalised sides are scaled to pixels first: 0.5 x 0.5 of a 6000 x 4000 frame is 3000 x
    // 2000, an aspect of 1.5 and not 1.
    return m_rect.width() * s.width() / (m_rect.height() * s.height());
}

bool CropTool::isInsideImage(const QRectF &r) const
{
    const PlanCache &c = planCache();
    const QPolygonF &outline = c.outline;
    const int n = int(outline.size());
    // Two points or fewer enclose no area, so there is nothing to test against and every rectangle
    // passes.
    if (n <= 2)
        return true;
    const QSizeF s = c.plan.transformedSize();
    // Gives 3.6 pixels for a longer side of 6000 and 0.75 for any up to 1250. Without this slack,
    // rounding could reject a corner that lies right on the outline, where the largest crops end.
    const double tolerance = std::max(0.75, 0.0006 * std::max(s.width(), s.height()));
    const QPointF corners[4] = {r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft()};
    for (const QPointF &corner : corners) {
        const QPointF p(corner.x() * s.width(), corner.y() * s.height());
        if (outline.containsPoint(p, Qt::OddEvenFill))
            continue;
        bool near = false;
        // The modulo joins the last point to the first, so the closing edge is tested too.
        for (int i = 0; i < n && !near; ++i)
            near = distanceToSegment(p, outline[i], outline[(i + 1) % n]) <= tolerance;
        if (!near)
            return false;
    }
    return true;
}

QRectF CropTool::constrainRect(const QRectF &fallback, const QRectF &candidate) const
{
    if (!m_constrain)
        return candidate;
    // Moving before cutting keeps the size, and with it a locked aspect, whenever the candidate
    // fits the frame: 0.7..1.2 becomes 0.5..1.0 instead of 0.7..1.0.
    const QRectF c = movedInside(candidate).intersected(QRectF(0.0, 0.0, 1.0, 1.0));
    if (isInsideImage(c))
        return c;
    if (isInsideImage(fallback)) {
        // Blends the four sides, with t = 0 giving fallback and t = 1 giving c. When both have the
        // same aspect, so has every blend between them.
        const auto at = [&](double t) {
            return spanned(fallback.left() + (c.left() - fallback.left()) * t,
                           fallback.top() + (c.top() - fallback.top()) * t,
                           fallback.right() + (c.right() - fallback.right()) * t,
                           fallback.bottom() + (c.bottom() - fallback.bottom()) * t);
        };
        double lo = 0.0;
        double hi = 1.0;
        // lo only takes values that passed the test, starting from the fallback, so the result is
        // inside at whatever step the loop ends. 24 halvings narrow the gap to about 6e-8 of the
        // way.
        for (int i = 0; i < kBisectionSteps; ++i) {
            const double mid = (lo + hi) / 2.0;
            if (isInsideImage(at(mid)))
                lo = mid;
            else
                hi = mid;
        }
        return at(lo);
    }
    const QSizeF s = transformedSize();
    // Reached when neither rectangle fits, for example after the picture was turned under the
    // crop. The result may be empty, so the caller checks it before use.
    const double aspect = c.height() > 0.0 ? c.width() * s.width() / (c.height() * s.height()) : 0.0;
    return workingPlan().maxCropRect(c.center(), aspect);
}

QRectF CropTool::resizeRect(Handle h, const QRectF &r, const QPointF &delta) const
{
    double left = r.left();
    double top = r.top();
    double right = r.right();
    double bottom = r.bottom();
    const bool movesLeft = h == Handle::TopLeft || h == Handle::BottomLeft || h == Handle::Left;
    const bool movesRight = h == Handle::TopRight || h == Handle::Right || h == Handle::BottomRight;
    const bool movesTop = h == Handle::TopLeft || h == Handle::Top || h == Handle::TopRight;
    const bool movesBottom = h == Handle::BottomRight || h == Handle::Bottom || h == Handle::BottomLeft;
    // Each moving side stops kMinSide short of the opposite one, so a drag past it cannot turn the
    // rectangle inside out: with left 0.2, right 0.5 and a delta of 0.4, left becomes 0.47, not
    // 0.6. Handles that move no side return r's own bounds.
    if (movesLeft)
        left = std::min(left + delta.x(), right - kMinSide);
    if (movesRight)
        right = std::max(left + kMinSide, right + delta.x());
    if (movesTop)
        top = std::min(top + delta.y(), bottom - kMinSide);
    if (movesBottom)
        bottom = std::max(top + kMinSide, bottom + delta.y());
    const QRectF q = spanned(left, top, right, bottom);
    if (!m_aspectLocked || !(m_aspect > 0.0))
        return q;

    const QSizeF s = transformedSize();
    // k is the normalised width per normalised height that gives the pixel aspect. For a square in
    // a 3000 x 2000 frame k is 0.667, so a height of 0.6 needs a width of 0.4, both 1200 pixels.
    const double k = s.height() * m_aspect / s.width();
    const bool corner = h == Handle::TopLeft || h == Handle::TopRight || h == Handle::BottomRight
                        || h == Handle::BottomLeft;
    if (corner) {
        // The side dragged further leads and the other follows, while the corner opposite the
        // handle stays where it was in r. With k 0.667, a q of 0.5 x 0.6 gives a width of 0.5 and
        // a height of 0.75.
        const double w = std::max(q.height() * k, q.width());
        const double hh = w / k;
        const double x = movesLeft ? r.right() - w : r.left();
        const double y = movesTop ? r.bottom() - hh : r.top();
        return QRectF(x, y, w, hh);
    }
    // A side handle sets its own dimension; the other grows or shrinks evenly about r's centre. It
    // may leave the frame here, which constrainRect corrects under constrain.
    if (h == Handle::Left || h == Handle::Right) {
        const double w = q.width();
        const double hh = w / k;
        return QRectF(q.left(), r.center().y() - hh / 2.0, w, hh);
    }
    if (h == Handle::Top || h == Handle::Bottom) {
        const double hh = q.height();
        const double w = hh * k;
        return QRectF(r.center().x() - w / 2.0, q.top(), w, hh);
    }
    return q;
}

QRectF CropTool::widgetRect() const
{
    if (!m_view)
        return {};
    return m_view->imageRectToWidget(m_rect);
}

CropTool::Handle CropTool::hitTest(const QPointF &pos) const
{
    const QRectF c = widgetRect();
    const auto within = [&pos](const QPointF &p, double reach) { return QLineF(p, pos).length() <= reach; };
    const std::pair<QPointF, Handle> corners[4] = {{c.topLeft(), Handle::TopLeft},
                                                   {c.topRight(), Handle::TopRight},
                                                   {c.bottomRight(), Handle::BottomRight},
                                                   {c.bottomLeft(), Handle::BottomLeft}};
    // Corners go first because the edge bands below run past them and would otherwise take their
    // hits. On a very small crop the earlier entry wins.
    for (const auto &[point, handle] : corners) {
        if (within(point, kCornerReach))
            return handle;
    }
    if (c.left() - kEdgeReach < pos.x() && pos.x() < c.right() + kEdgeReach) {
        if (std::abs(pos.y() - c.top()) <= kEdgeReach)
            return Handle::Top;
        if (std::abs(pos.y() - c.bottom()) <= kEdgeReach)
            return Handle::Bottom;
    }
    if (c.top() - kEdgeReach < pos.y() && pos.y() < c.bottom() + kEdgeReach) {
        if (std::abs(pos.x() - c.left()) <= kEdgeReach)
            return Handle::Left;
        if (std::abs(pos.x() - c.right()) <= kEdgeReach)
            return Handle::Right;
    }
    // Any point beyond the handles and the crop turns the picture, however far away, so this never
    // returns None.
    return c.contains(pos) ? Handle::Move : Handle::Rotate;
}

QPointF CropTool::handlePos(Handle h) const
{
    const QRectF c = widgetRect();
    switch (h) {
    case Handle::TopLeft: return c.topLeft();
    case Handle::Top: return QPointF(c.center().x(), c.top());
    case Handle::TopRight: return c.topRight();
    case Handle::Right: return QPointF(c.right(), c.center().y());
    case Handle::BottomRight: return c.bottomRight();
    case Handle::Bottom: return QPointF(c.center().x(), c.bottom());
    case Handle::BottomLeft: return c.bottomLeft();
    case Handle::Left: return QPointF(c.left(), c.center().y());
    default: return c.center();
    }
}

double CropTool::levelAngle(const QPointF &p1, const QPointF &p2) const
{
    // Too short to have a direction: a mere click in level mode keeps the angle.
    if (QLineF(p1, p2).length() < 2.0)
        return m_crop.angle;
    double a = std::atan2(p2.y() - p1.y(), p2.x() - p1.x()) * 180.0 / M_PI;
    // The first fold makes the drawing direction irrelevant (170 becomes -10), the second picks
    // the nearer axis, so a line at 80 counts as 10 degrees off plumb.
    if (a > 90.0)
        a -= 180.0;
    else if (a <= -90.0)
        a += 180.0;
    if (a > 45.0)
        a -= 90.0;
    else if (a < -45.0)
        a += 90.0;
    // The line was drawn over a picture already turned by m_crop.angle, so its slope is taken off
    // that angle. At 2 degrees, a line falling 3 degrees to the right gives -1.
    return std::clamp(m_crop.angle - a, -kMaxAngle, kMaxAngle);
}

void CropTool::fitRect()
{
    // Until the user has a crop of their own, the rectangle follows the plan's automatic one. An
    // enabled crop is replaced only when it sticks out of the picture, keeping its centre and
    // pixel aspect, and stays as it is when no valid rectangle comes back.
    if (!m_enabled) {
        m_rect = workingPlan().autoCropRect();
        return;
    }
    if (m_constrain && !isInsideImage(m_rect)) {
        const QRectF r = workingPlan().maxCropRect(m_rect.center(), rectAspect());
        if (r.isValid() && r.width() > 0.0)
            m_rect = r;
    }
}

} // namespace pk::ui
