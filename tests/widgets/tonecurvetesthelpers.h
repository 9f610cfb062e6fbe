// A shown tone-curve widget whose plot is 200 px square in both modes, and
// the conversions from curve levels to its widget coordinates.
#pragma once

#include "ui/widgets/tonecurvewidget.h"

#include <QList>
#include <QPointF>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <memory>

namespace pk::test {

using pk::develop::ToneCurve;
using pk::ui::ToneCurveWidget;

struct ShownCurve
{
    ToneCurveWidget widget;
    QSignalSpy started{&widget, &ToneCurveWidget::editingStarted};
    QSignalSpy changed{&widget, &ToneCurveWidget::curveChanged};
    QSignalSpy finished{&widget, &ToneCurveWidget::editingFinished};

    explicit ShownCurve(ToneCurveWidget::Mode mode = ToneCurveWidget::Mode::Point)
    {
        widget.setMode(mode);
        widget.resize(212, 300);
        widget.show();
        widget.activateWindow();
    }

    // The widget position of a curve level, rounded to whole pixels.
    QPoint at(double x, double y) const
    {
        const QRect plot = widget.plotRect();
        return QPoint(int(std::lround(plot.left() + plot.width() * x)),
                      int(std::lround(plot.top() + plot.width() * (1.0 - y))));
    }

    ToneCurve lastCurve() const { return changed.last().at(0).value<ToneCurve>(); }
    void clearSpies()
    {
        started.clear();
        changed.clear();
        finished.clear();
    }
};

inline ToneCurve pointCurve(const QList<QPointF> &rgb)
{
    ToneCurve curve;
    curve.rgb = rgb;
    return curve;
}

} // namespace pk::test
