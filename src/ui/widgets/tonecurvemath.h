// The curve arithmetic of the tone-curve widget: the monotone cubic through a
// point list and the built-in parametric curve, computed the way rendering
// computes them so the drawn curve is the applied one.
#pragma once

#include "develop/settings/developsettings.h"
#include "develop/settings/monotonecubic.h"

#include <QList>
#include <QPointF>

namespace pk::ui {

// The shape-preserving cubic Hermite curve through a point list, built once
// and evaluated many times. Fewer than two usable points, or every point on
// the diagonal, give the identity. Points with a coordinate that is not a
// number are left out; points are sorted by x (stable) and a point less than
// 1e-6 right of the last kept one is dropped. Outside the knots the end
// values hold; the result is not clamped.
class MonotoneCurve
{
public:
    MonotoneCurve() = default;
    explicit MonotoneCurve(const QList<QPointF> &points);

    bool isIdentity() const { return m_cubic.isEmpty(); }
    double value(double x) const;

private:
    pk::develop::MonotoneCubic m_cubic;
};

// The point curve's value at x (see MonotoneCurve); not clamped.
double pointCurveValue(const QList<QPointF> &points, double x);

// The built-in parametric curve at x: x plus the four region bumps of the
// curve's amounts between its splits, clamped to 0..1; 0 at or below 0 and 1
// at or above 1. An amount that is not a number adds nothing.
double parametricCurveValue(const pk::develop::ToneCurve &curve, double x);

} // namespace pk::ui
