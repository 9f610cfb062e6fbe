// The colour chooser and the one-line text prompt of the window program go
// through these helpers, so that tests and scripted runs can answer without a
// modal dialog.
#pragma once

#include "ui/dialogs/prompts.h"

#include <QColor>
#include <QString>

#include <optional>

class QWidget;

namespace pk::ui {

// Answers a colour prompt; an invalid colour is a cancel.
using ColorPromptHandler = AskColor;
// Answers a text prompt; nothing is a cancel. The starting text is empty.
using TextPromptHandler = AskText;

// Install the handlers for the whole program (GUI thread); an empty function
// restores the standard dialogs.
void setColorPromptHandler(ColorPromptHandler handler);
void setTextPromptHandler(TextPromptHandler handler);

// The chosen colour (opaque, no alpha channel offered), invalid when
// cancelled.
QColor askForColor(QWidget *parent, const QColor &start, const QString &title);

// Asks for one line of text with normal echo, starting empty. Returns false
// when cancelled; otherwise *text holds the answer.
bool askForText(QWidget *parent, const QString &title, const QString &label, QString *text);

// The standard dialogs behind the AskText, AskYesNo, AskColor and RunMenu shapes: the
// defaults of components' prompt members. Modal; never called by tests.
std::optional<QString> runTextDialog(QWidget *parent, const QString &title, const QString &label,
                                     const QString &text);
bool runYesNoDialog(QWidget *parent, const QString &title, const QString &text);
QColor runColorDialog(QWidget *parent, const QColor &start, const QString &title);
// The RunMenu default: QMenu::exec at the position.
QAction *runPopupMenu(QMenu &menu, const QPoint &globalPos);

} // namespace pk::ui
