// The wheel guard: which widgets it watches, their focus policy, and the
// application filter that passes an unfocused widget's wheel to its parents.
#include "ui/widgets/wheelguard.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QScrollBar>
#include <QWheelEvent>

namespace pk::ui {

namespace {

bool isValueWidget(const QWidget *widget)
{
    if (qobject_cast<const QComboBox *>(widget) || qobject_cast<const QAbstractSpinBox *>(widget))
        return true;
    return qobject_cast<const QAbstractSlider *>(widget) && !qobject_cast<const QScrollBar *>(widget);
}

// The focus widget is the value widget or, for editable combo and spin
// boxes, the line edit inside it.
bool hasFocusWithin(const QWidget *widget)
{
    const QWidget *focus = QApplication::focusWidget();
    return focus && (focus == widget || widget->isAncestorOf(focus));
}

} // namespace

WheelGuard::WheelGuard(QObject *parent)
    : QObject(parent)
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->installEventFilter(this);
}

WheelGuard::~WheelGuard()
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

bool WheelGuard::isGuarded(const QWidget *widget)
{
    if (!widget || !isValueWidget(widget))
        return false;
    for (const QWidget *up = widget->parentWidget(); up; up = up->parentWidget()) {
        if (qobject_cast<const QAbstractScrollArea *>(up))
            return true;
        if (up->isWindow())
            return qobject_cast<const QDialog *>(up) != nullptr;
    }
    return false;
}

bool WheelGuard::eventFilter(QObject *watched, QEvent *event)
{
    // Runs for every event of the application: the type test comes first.
    const QEvent::Type type = event->type();
    if (type != QEvent::Wheel && type != QEvent::Polish && type != QEvent::Show)
        return false;
    if (!watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    if (type != QEvent::Wheel) {
        // At polish the widget may not yet sit in its panel; at show it does.
        if (widget->focusPolicy() == Qt::WheelFocus && isGuarded(widget))
            widget->setFocusPolicy(Qt::StrongFocus);
        return false;
    }
    if (!isGuarded(widget) || hasFocusWithin(widget))
        return false;
    // Filtered and ignored, the event goes on to the widget's parents as one
    // the widget did not want, up to the scroll area.
    event->ignore();
    return true;
}

} // namespace pk::ui
