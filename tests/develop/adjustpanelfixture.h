// Helpers of the adjustment panel's tests: a develop session on a real
// workspace with the panel shown beside it, and QTest drives of its rows.
#pragma once

#include "developfixture.h"
#include "painttally.h"

#include "services/developcontroller.h"
#include "ui/develop/adjustpanel.h"
#include "ui/widgets/panelcolumn.h"
#include "ui/widgets/panelsection.h"
#include "ui/widgets/sliderrow.h"

#include <QEnterEvent>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>

namespace pk::test {

using pk::catalog::PhotoId;
using pk::develop::DevelopSettings;
using pk::ui::AdjustPanel;
using pk::ui::PanelSection;
using pk::ui::SliderRow;

inline QList<DevelopPhoto> photos(std::initializer_list<DevelopPhoto::Kind> kinds)
{
    QList<DevelopPhoto> list;
    for (auto kind : kinds) {
        DevelopPhoto photo;
        photo.kind = kind;
        photo.width = kind == DevelopPhoto::Dng ? 64 : 120;
        photo.height = kind == DevelopPhoto::Dng ? 48 : 80;
        list << photo;
    }
    return list;
}

// A session fixture with the panel shown beside it.
struct PanelFixture
{
    explicit PanelFixture(std::initializer_list<DevelopPhoto::Kind> kinds = {DevelopPhoto::Jpeg})
        : f(photos(kinds))
    {
        panel = std::make_unique<AdjustPanel>(f.session.get());
        // Tall enough that the Basic and Tone Curve sections fit without a
        // scroll bar, so a row is as wide as the column.
        panel->resize(360, 1700);
        panel->show();
        panel->histogram()->setFixedWidth(408);
    }
    ~PanelFixture() { panel.reset(); }

    bool open(int index = 0) { return f.openSettled(f.space->ids[index]); }
    PhotoId id(int index = 0) const { return f.space->ids[index]; }
    pk::services::DevelopController *controller() const { return f.space->workspace->developController(); }
    QStringList steps(int index = 0) const
    {
        QStringList names;
        for (const auto &step : controller()->history(id(index)))
            names << step.stepName;
        return names;
    }
    const DevelopSettings &settings() const { return f.session->settings(); }
    SliderRow *row(const QString &id) const
    {
        auto *row = panel->findChild<SliderRow *>(QStringLiteral("slider.") + id);
        if (row)
            panel->findChild<pk::ui::PanelColumn *>(QStringLiteral("develop.rightColumn"))->ensureWidgetVisible(row);
        return row;
    }
    PanelSection *section(const QString &id) const
    {
        return panel->findChild<PanelSection *>(QStringLiteral("section.") + id);
    }
    // Expands a section and lets the layout settle.
    void expand(const QString &id)
    {
        section(id)->setCollapsed(false);
        QCoreApplication::processEvents();
    }

    SessionFixture f;
    std::unique_ptr<AdjustPanel> panel;
};

// The x at which a drag that grabbed the handle at its centre shows value.
inline int xForValue(const SliderRow *row, double value, double grabOffset)
{
    const double factor = std::pow(10.0, row->decimals());
    for (int x = 0; x < row->width(); ++x) {
        const double p = std::clamp((x + grabOffset - row->grooveLeft()) / row->grooveWidth(), 0.0, 1.0);
        if (std::round(row->valueAt(p) * factor) / factor == value)
            return x;
    }
    return -1;
}

// Presses the handle, moves through the values and releases. A value must
// fall on a whole pixel, so the panel is widened a pixel at a time until every
// value does.
inline void dragRow(SliderRow *row, const QList<double> &values, Qt::KeyboardModifiers modifiers = {})
{
    QWidget *top = row->window();
    QPoint press;
    double offset = 0.0;
    QList<int> xs;
    for (int tries = 0; tries < 400; ++tries) {
        const QPointF centre = row->handleCenter();
        press = QPoint(qRound(centre.x()), row->height() / 2);
        offset = centre.x() - press.x();
        xs.clear();
        for (double value : values) {
            const int x = xForValue(row, value, offset);
            if (x < 0)
                break;
            xs << x;
        }
        if (xs.size() == values.size())
            break;
        top->resize(top->width() + 1, top->height());
        QCoreApplication::processEvents();
    }
    QCOMPARE(xs.size(), values.size());
    QTest::mousePress(row, Qt::LeftButton, modifiers, press);
    QPoint at = press;
    for (int x : xs) {
        at = QPoint(x, press.y());
        if (modifiers == Qt::NoModifier) {
            QTest::mouseMove(row, at);
        } else {
            // QTest's moves carry no modifiers and would clear the
            // application's; a held key stays on a real move.
            QMouseEvent move(QEvent::MouseMove, QPointF(at), row->mapToGlobal(QPointF(at)), Qt::NoButton,
                             Qt::LeftButton, modifiers);
            QCoreApplication::sendEvent(row, &move);
        }
    }
    QTest::mouseRelease(row, Qt::LeftButton, modifiers, at);
}

inline void hover(QWidget *widget)
{
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), widget->mapToGlobal(QPointF(5, 5)));
    QCoreApplication::sendEvent(widget, &enter);
}

inline void leave(QWidget *widget)
{
    QEvent event(QEvent::Leave);
    QCoreApplication::sendEvent(widget, &event);
}

} // namespace pk::test
