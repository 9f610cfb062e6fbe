// Tab and Shift+Tab from a text field stay among the text fields of its
// panel, so that keys typed after them never reach a window shortcut.
//
// One rule for every text input of the main window and of any modeless
// window (tabFromTextField), reached two ways. Qt hands a Tab from a widget
// to the focusNextPrevChild of the widget and then of each of its ancestors;
// a panel (a PanelSection, or a widget made a panel by setTextFieldScope)
// answers it there, so the field and its own event filters still get the key
// first. A text input with no panel around it (a field of a plain window)
// and an item view's editor have the Tab taken by the window's
// TypingKeyGuard first (tabPassesThePanel).
//
// A modal window is left to Qt (tabKeepsToTextFields): a modal dialog takes
// every key, so none typed after a Tab can reach the main window's
// shortcuts, and there Tab moves to the dialog's next control as in every
// dialog.
#pragma once

#include <functional>

class QWidget;

namespace pk::ui {

// Whether a Tab from field keeps to the text fields of its panel: true in
// the main window and any other window without modality, false in a modal
// one (a dialog run with exec or open, a file chooser, a message box). There
// Tab and Shift+Tab move along the dialog's own focus chain to its next or
// previous control, text input or not, exactly as Qt does, and a field is
// never committed by a Return: a dialog may take its field's Return as its
// answer (a file chooser takes its name field's as Open or Save). False for
// null.
bool tabKeepsToTextFields(const QWidget *field);

// The Tab of the focus widget. When the focus widget is a text input (see
// TypingKeyGuard::isTextInput) where tabKeepsToTextFields holds, the focus
// goes to the next (next true) or previous text input of the field's panel
// (textFieldScope) along the window's focus chain, wrapping around; where
// there is none, the field is committed (commitTextField) and keeps the
// focus. Returns true then: the key is used. It returns false, and leaves the
// key to Qt, for a focus widget that is no text input or is in a modal
// window, and for a Tab the field uses itself: a text edit that types tab
// characters, a date or time edit stepping to its next section. A panel's
// focusNextPrevChild override calls it first and hands on to its base class
// on false. GUI thread only.
bool tabFromTextField(bool next);

// The panel whose text fields a Tab from field moves among: the nearest of
// field's ancestors that is a PanelSection (a titled block of a side panel
// or of a dialog) or a widget made a panel by setTextFieldScope (an area of
// the main window such as a side column or the top bar; a slider row, whose
// value editor stands alone), else field's window. Null for null.
QWidget *textFieldScope(QWidget *field);

// Whether Qt's path would take a Tab from field past its panel: for a text
// input with no panel around it (its window hands the focus on to whatever
// follows) and for an item view's editor (its delegate closes it, or opens
// the next item's). The typing-key guard takes the Tab of those fields
// before Qt does. False for null.
bool tabPassesThePanel(QWidget *field);

// Makes panel a panel of its own for Tab among text fields. Its
// focusNextPrevChild must hand a Tab to tabFromTextField (or keep the Tab
// among its fields itself, as tabAmongTextFields does): the guard leaves the
// Tab of the fields inside it to Qt's path through the panel. GUI thread only.
void setTextFieldScope(QWidget *panel);

// What Return does in a text input, without what it does beyond the field: a
// Return press is handed to the field alone, so a dialog's default button
// never sees it (a line edit reports returnPressed and editingFinished, a
// spin box takes the typed value, an editable combo box takes the text). An
// item view's editor gives its data to the view and stays open. A text edit
// is left as it is (its Return starts a new line; its owner takes the text
// as it changes or when it is left). Nothing for null or a widget that is no
// text input.
void commitTextField(QWidget *field);

// The walk behind tabFromTextField, for a given scope and commit, for a panel
// with a commit of its own. When the focus widget is a text input (see
// TypingKeyGuard::isTextInput) inside scope and tabKeepsToTextFields holds
// for it, the focus goes to the next (next true) or previous text input of
// scope along the window's focus chain, wrapping around, and a scroll area
// around it scrolls to show it; where there is none, commit runs with the
// field and the focus stays. Both return true: the key is used. A focus
// widget outside scope, not a text input or in a modal window returns false:
// a panel's focusNextPrevChild then hands the Tab on to its base class, which
// moves it as Qt does. Inputs that are hidden, disabled, read-only or out of
// the Tab order are passed over, and so are widgets that only count as text
// inputs through TypingKeyGuard's property (a keyword chip is part of its
// field, not a field of its own). GUI thread only.
bool tabAmongTextFields(QWidget *scope, bool next, const std::function<void(QWidget *field)> &commit);

} // namespace pk::ui
