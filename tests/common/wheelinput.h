// Mouse wheel notches delivered the way the window system delivers them: to
// the deepest widget under the pointer, as spontaneous events, so that Qt
// hands focus to a wheel-focus widget and passes an ignored event on to the
// parents (a scroll area scrolls). An event sent with sendEvent does neither.
#pragma once

#include <QApplication>
#include <QPoint>
#include <QSpontaneKeyEvent>
#include <QWheelEvent>
#include <QWidget>

namespace pk::test {

// Turns the wheel notches times (positive away from the user) with the
// pointer held at the centre of widget, or at point in widget's coordinates.
// The widget under the pointer is looked up again for every notch, as a
// panel that scrolls brings other widgets under a pointer that stays put.
// Returns false when the point lies outside the widget's window.
inline bool turnWheel(QWidget *widget, int notches, QPoint point = QPoint(-1, -1))
{
    if (point == QPoint(-1, -1))
        point = widget->rect().center();
    QWidget *window = widget->window();
    const QPoint inWindow = widget->mapTo(window, point);
    if (!window->rect().contains(inWindow))
        return false;
    const int step = notches < 0 ? -1 : 1;
    for (int i = 0; i != notches; i += step) {
        QWidget *target = window->childAt(inWindow);
        if (!target)
            target = window;
        const QPoint local = target->mapFrom(window, inWindow);
        QWheelEvent event(QPointF(local), QPointF(target->mapToGlobal(local)), QPoint(), QPoint(0, 120 * step),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QSpontaneKeyEvent::setSpontaneous(&event);
        QApplication::instance()->notify(target, &event);
        QCoreApplication::processEvents();
    }
    return true;
}

} // namespace pk::test
