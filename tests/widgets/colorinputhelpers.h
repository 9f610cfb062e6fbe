// Input helpers shared by the slider-row and colour-wheel tests: mouse moves
// with modifiers, wheel events delivered as the window system delivers them,
// and a widget shown in an active window.
#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>
#include <QtTest/qtestspontaneevent.h>

namespace pk::test {

// A move with the left button held and the given modifiers (QTest's own
// mouseMove carries no modifiers).
inline void dragTo(QWidget *widget, QPointF position, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QMouseEvent event(QEvent::MouseMove, position, widget->mapToGlobal(position), Qt::NoButton,
                      Qt::LeftButton, modifiers);
    QApplication::sendEvent(widget, &event);
}

// A press, move or release at a point between pixels.
inline void mouseAt(QWidget *widget, QEvent::Type type, QPointF position,
                    Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, position, widget->mapToGlobal(position),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, modifiers);
    QApplication::sendEvent(widget, &event);
}

// A wheel event marked as coming from the window system, so an ignored one
// travels on to the parents as a real one does. Returns whether some widget
// accepted it.
inline bool sendWheel(QWidget *widget, QPoint angle, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                      QPointF position = QPointF(5, 5))
{
    QWheelEvent event(position, widget->mapToGlobal(position), QPoint(), angle, Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&event);
    // Straight to notify: sendEvent would clear the spontaneous mark.
    qApp->notify(widget, &event);
    return event.isAccepted();
}

// Shows the window and waits until it is active, so focus works.
inline bool showActive(QWidget *window)
{
    window->show();
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

} // namespace pk::test
