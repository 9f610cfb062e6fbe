// Tab and Shift+Tab from a text field stay among the text fields of its
// panel, so that keys typed after them never reach a window shortcut.
#pragma once

#include <functional>

class QWidget;

namespace pk::ui {

// Called from a panel's (or a dialog's, or a compound widget's)
// focusNextPrevChild override, which Qt reaches for Tab and Shift+Tab from
// any widget inside it. When the focus widget is a text input (see
// TypingKeyGuard::isTextInput) inside scope, the focus goes to the next
// (next true) or previous text input of scope along the window's focus
// chain, wrapping around; where there is none, commit runs with the field
// (it should do what Return does there) and the focus stays. Both return
// true: the key is used. A focus widget outside scope or not a text input
// returns false, and the caller hands on to its base class. Inputs that are
// hidden, disabled, read-only or out of the Tab order are passed over, and
// so are widgets that only count as text inputs through TypingKeyGuard's
// property (a keyword chip is part of its field, not a field of its own).
// GUI thread only.
bool tabAmongTextFields(QWidget *scope, bool next, const std::function<void(QWidget *field)> &commit);

} // namespace pk::ui
