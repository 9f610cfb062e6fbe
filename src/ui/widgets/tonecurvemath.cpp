// Monotone cubic interpolation and the parametric region bumps of the tone
// curve, for drawing. They follow the render pipeline's formulas step by step;
// the widget tests compare both.
#include "ui/widgets/tonecurvemath.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pk::ui {

MonotoneCurve::MonotoneCurve(const QList<QPointF> &points)
{
    if (points.size() < 2)
        return;
    if (std::all_of(points.cbegin(), points.cend(), [](const QPointF &p) { return p.x() == p.y(); }))
        return;
    // Sorting with a point that is not a number would break the ordering the
    // sort relies on, so such points never take part.
    QList<QPointF> sorted;
    sorted.reserve(points.size());
    for (const QPointF &p : points) {
        if (!std::isnan(p.x()) && !std::isnan(p.y()))
            sorted.append(p);
    }
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const QPointF &a, const QPointF &b) { return a.x() < b.x(); });
    std::vector<double> xs;
    std::vector<double> ys;
    xs.reserve(std::size_t(sorted.size()));
    ys.reserve(std::size_t(sorted.size()));
    for (const QPointF &p : std::as_const(sorted)) {
        if (!xs.empty() && p.x() < xs.back() + 1e-6)
            continue;
        xs.push_back(p.x());
        ys.push_back(p.y());
    }
    if (xs.size() < 2)
        return;

    const std::size_t n = xs.size();
    std::vector<double> d(n - 1);
    for (std::size_t i = 0; i + 1 < n; ++i)
        d[i] = (ys[i + 1] - ys[i]) / (xs[i + 1] - xs[i]);
    std::vector<double> m(n, 0.0);
    m[0] = d[0];
    m[n - 1] = d[n - 2];
    for (std::size_t i = 1; i + 1 < n; ++i) {
        if (d[i - 1] * d[i] > 0.0) {
            const double h0 = xs[i] - xs[i - 1];
            const double h1 = xs[i + 1] - xs[i];
            const double w1 = 2.0 * h1 + h0;
            const double w2 = h1 + 2.0 * h0;
            m[i] = (w1 + w2) / (w1 / d[i - 1] + w2 / d[i]);
        }
    }
    m_x = std::move(xs);
    m_y = std::move(ys);
    m_tangent = std::move(m);
}

double MonotoneCurve::value(double x) const
{
    if (m_x.empty() || std::isnan(x))
        return x;
    if (x <= m_x.front())
        return m_y.front();
    if (x >= m_x.back())
        return m_y.back();
    const std::size_t n = m_x.size();
    const std::size_t upper = std::size_t(std::upper_bound(m_x.begin(), m_x.end(), x) - m_x.begin());
    const std::size_t k = std::min(upper - 1, n - 2);
    const double h = m_x[k + 1] - m_x[k];
    const double t = (x - m_x[k]) / h;
    const double t2 = t * t;
    const double t3 = t2 * t;
    return (t3 - 2.0 * t2 + t) * h * m_tangent[k] + (2.0 * t3 - 3.0 * t2 + 1.0) * m_y[k]
        + (3.0 * t2 - 2.0 * t3) * m_y[k + 1] + (t3 - t2) * h * m_tangent[k + 1];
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
    // The upper bound is applied first, like the renderer does, so splits
    // that are too close are pushed apart rather than squeezed.
    const auto bound = [](double v, double lo, double hi) { return v > hi ? hi : (v < lo ? lo : v); };
    const double b = bound(curve.shadowSplit / 100.0, 0.05, 0.85);
    const double c = bound(curve.midtoneSplit / 100.0, b + 0.05, 0.9);
    const double e = bound(curve.highlightSplit / 100.0, c + 0.05, 0.95);

    struct Bump
    {
        double amount;
        double low;
        double centre;
        double high;
        double cap;
    };
    const Bump bumps[4] = {
        {curve.shadows, 0.0, b / 2.0, c, 0.1},
        {curve.darks, 0.0, (b + c) / 2.0, e, 0.15},
        {curve.lights, b, (c + e) / 2.0, 1.0, 0.15},
        {curve.highlights, c, (e + 1.0) / 2.0, 1.0, 0.1},
    };
    double sum = 0.0;
    for (const Bump &bump : bumps) {
        if (bump.amount == 0.0 || std::isnan(bump.amount))
            continue;
        if (x <= bump.low || x >= bump.high)
            continue;
        const double height = std::min(std::min(bump.high - bump.centre, bump.centre - bump.low) * 0.9 * 2.0
                                           / std::numbers::pi,
                                       bump.cap);
        const double u = x < bump.centre ? (x - bump.low) / (bump.centre - bump.low)
                                         : (bump.high - x) / (bump.high - bump.centre);
        const double s = std::sin(std::numbers::pi / 2.0 * u);
        sum += std::clamp(bump.amount, -100.0, 100.0) / 100.0 * height * s * s;
    }
    const double y = x + sum;
    return y < 0.0 ? 0.0 : (y > 1.0 ? 1.0 : y);
}

} // namespace pk::ui
