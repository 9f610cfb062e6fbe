// The shape-preserving cubic Hermite interpolation behind every point curve:
// the renderer's tone tables and the tone-curve widget's drawing evaluate the
// same knots and tangents, so the drawn curve is the applied one.
#pragma once

#include <QList>
#include <QPointF>

#include <vector>

namespace pk::develop {

// Knots with their tangents. Built from points in any order: they are sorted
// by x (stable) and a point less than 1e-6 right of the last kept one is
// dropped. Fewer than two knots left make an empty cubic. The caller decides
// which points take part (the renderer and the widget differ only there) and
// what happens outside the knots.
class MonotoneCubic
{
public:
    MonotoneCubic() = default;
    explicit MonotoneCubic(const QList<QPointF> &points);

    bool isEmpty() const { return m_x.empty(); }
    double firstX() const { return m_x.front(); }
    double lastX() const { return m_x.back(); }
    double firstY() const { return m_y.front(); }
    double lastY() const { return m_y.back(); }
    double lastTangent() const { return m_tangent.back(); }

    // The cubic at x, which must lie between the first and the last knot.
    double inside(double x) const;

private:
    std::vector<double> m_x;
    std::vector<double> m_y;
    std::vector<double> m_tangent;
};

} // namespace pk::develop
