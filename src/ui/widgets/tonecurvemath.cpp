// The tone curve's values for drawing, from the same cubic and region bumps
// the renderer uses; only the handling of unusable points and of the ends is
// the widget's own.
#include "ui/widgets/tonecurvemath.h"

#include <algorithm>
#include <cmath>

namespace pk::ui {

MonotoneCurve::MonotoneCurve(const QList<QPointF> &points)
{
    if (points.size() < 2)
        return;
    if (std::all_of(points.cbegin(), points.cend(), [](const QPointF &p) { return p.x() == p.y(); }))
        return;
    // Sorting with a point that is not a number would break the ordering the
    // sort relies on, so such points never take part.
    QList<QPointF> usable;
    usable.reserve(points.size());
    for (const QPointF &p : points) {
        if (!std::isnan(p.x()) && !std::isnan(p.y()))
            usable.append(p);
    }
    m_cubic = pk::develop::MonotoneCubic(usable);
}

double MonotoneCurve::value(double x) const
{
    if (m_cubic.isEmpty() || std::isnan(x))
        return x;
    if (x <= m_cubic.firstX())
        return m_cubic.firstY();
    if (x >= m_cubic.lastX())
        return m_cubic.lastY();
    return m_cubic.inside(x);
}

double pointCurveValue(const QList<QPointF> &points, double x)
{
    return MonotoneCurve(points).value(x);
}

double parametricCurveValue(const pk::develop::ToneCurve &curve, double x)
{
    if (x <= 0.0)
        return 0.0;
    if (x >= 1.0)
        return 1.0;
    const double y = x + pk::develop::ToneCurve::parametricOffset(curve, x);
    return y < 0.0 ? 0.0 : (y > 1.0 ? 1.0 : y);
}

} // namespace pk::ui
