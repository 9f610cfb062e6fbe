// Keeps the mouse wheel from changing a value that merely passes under the
// pointer while a panel or dialog scrolls.
#pragma once

#include <QObject>

class QWidget;

namespace pk::ui {

// An application-wide filter for value widgets (combo boxes, spin boxes with
// the date and time edits, sliders and dials; never scroll bars) that sit in
// a scroll area or a dialog. Such a widget changes by the wheel only while it
// or a child of it has the keyboard focus; otherwise the wheel event goes on
// to its parents, so the surrounding panel scrolls. As the wheel would hand
// such a widget the focus before any filter sees the event, a wheel focus
// policy becomes a strong one (click and Tab) when the widget is polished or
// shown. Value widgets elsewhere (tool bars, the filter bar) keep Qt's ways,
// as does the widget kit's own slider row, which follows the same rule itself.
//
// It installs itself on the application when made and removes itself when
// destroyed; every top-level window, dialogs included, is covered while it
// lives. More than one at a time is harmless. GUI thread only.
class WheelGuard : public QObject
{
    Q_OBJECT
public:
    // Needs a QApplication; without one the guard does nothing.
    explicit WheelGuard(QObject *parent = nullptr);
    ~WheelGuard() override;

    // A combo box, spin box, slider or dial (not a scroll bar) that has a
    // scroll area among its ancestors or lies in a dialog; false for null.
    static bool isGuarded(const QWidget *widget);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace pk::ui
