// Keeps the keys a text field types, edits and moves focus with away from
// window and module shortcuts, so that typing never rates, labels or hides
// anything behind the user's back.
#pragma once

#include <QObject>

class QKeyEvent;
class QWidget;

namespace pk::ui {

// An application-wide filter of QEvent::ShortcutOverride: while the focus
// widget is a text input, a typing key (see isTypingKey) is claimed for the
// field, so Qt delivers it as a key press instead of running a shortcut on it.
// Keys with Ctrl, Alt or Meta are left to the field's own override: those it
// uses stay its own, the others run their shortcuts as before.
//
// Tab and Shift+Tab (without Ctrl or Alt, as Qt moves the focus) from a
// text input inside a panel go on Qt's path to the panel, which keeps them
// among its text fields (see fieldtabbing.h). The key press of a text input
// with no panel around it (a field of a plain window) or of an item view's
// editor (tabPassesThePanel), or of the completion list open over it, is the
// guard's: tabFromTextField moves the focus to another text input of the
// panel or window or commits a lone field, where Qt would hand the focus to
// a button and the next keys to a shortcut. A Tab the field uses itself (a
// tab character, a date's next section) reaches it as before, and so does
// every Tab in a modal dialog (tabKeepsToTextFields), which moves the focus
// to the dialog's next control as Qt does.
//
// It installs itself on the application when made and removes itself when
// destroyed; every top-level window, dialogs included, is covered while it
// lives. More than one at a time is harmless. GUI thread only.
class TypingKeyGuard : public QObject
{
    Q_OBJECT
public:
    // Needs a QApplication; without one the guard does nothing.
    explicit TypingKeyGuard(QObject *parent = nullptr);
    ~TypingKeyGuard() override;

    // A widget of a text field that is none of Qt's text widgets (a keyword
    // chip of the tag editor) sets this property to true to count as one.
    static constexpr const char *TextInputProperty = "pkTextInput";

    // An editable line edit, text edit, plain text edit or spin box (date
    // and time edits included), an editable combo box, or a widget with
    // TextInputProperty set. Read-only fields and null are not.
    static bool isTextInput(const QWidget *widget);
    // A printable key (with or without Shift), Tab, Shift+Tab, Backspace,
    // Delete, an arrow, Home, End, Return, Enter or Escape, with no Ctrl,
    // Alt or Meta held.
    static bool isTypingKey(const QKeyEvent *event);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace pk::ui
