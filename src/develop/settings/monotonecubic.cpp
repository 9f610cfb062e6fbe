// Fritsch-Carlson style tangents (weighted harmonic means of the neighbouring
// slopes, zero at a local extremum) keep the curve from overshooting its
// points.
#include "develop/settings/monotonecubic.h"

#include <algorithm>

namespace pk::develop {

// Turns a list of points into knots with a slope at each, then evaluates the cubic between two
// neighbouring knots. The constructor does the sorting, thinning and slope work once, and inside()
// only finds the segment and blends its two end values and tangents. The members are filled
// together at the end, so inside() needs isEmpty() to be false.
MonotoneCubic::MonotoneCubic(const QList<QPointF> &points)
{
    QList<QPointF> sorted = points;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const QPointF &a, const QPointF &b) { return a.x() < b.x(); });
    std::vector<double> xs;
    std::vector<double> ys;
    xs.reserve(std::size_t(sorted.size()));
    ys.reserve(std::size_t(sorted.size()));
    for (const QPointF &p : std::as_const(sorted)) {
        // Of points sharing an x, the one given first stays. The gap also keeps the slope
        // divisions below from dividing by zero.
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
            // With both spacings 1 and slopes 1 and 3, each weight is 3 and the tangent is 6 / (3
            // + 1) = 1.5.
            m[i] = (w1 + w2) / (w1 / d[i - 1] + w2 / d[i]);
        }
    }
    m_x = std::move(xs);
    m_y = std::move(ys);
    m_tangent = std::move(m);
}

double MonotoneCubic::inside(double x) const
{
    const std::size_t n = m_x.size();
    const std::size_t upper = std::size_t(std::upper_bound(m_x.begin(), m_x.end(), x) - m_x.begin());
    // At the last knot upper equals n, so the clamp to n - 2 picks the final segment with t = 1.
    const std::size_t k = std::min(std::max<std::size_t>(upper, 1) - 1, n - 2);
    const double h = m_x[k + 1] - m_x[k];
    const double t = (x - m_x[k]) / h;
    const double t2 = t * t;
    const double t3 = t2 * t;
    return (t3 - 2.0 * t2 + t) * h * m_tangent[k] + (2.0 * t3 - 3.0 * t2 + 1.0) * m_y[k]
        + (3.0 * t2 - 2.0 * t3) * m_y[k + 1] + (t3 - t2) * h * m_tangent[k + 1];
}

} // namespace pk::develop
