// The colour chooser and the one-line text prompt of the window program go
// through these helpers, so that tests and scripted runs can answer without a
// modal dialog.
#pragma once

#include <QColor>
#include <QString>

#include <functional>

class QWidget;

namespace pk::ui {

// Answers a colour prompt; an invalid colour is a cancel.
using ColorPromptHandler = std::function<QColor(const QColor &start, const QString &title)>;
// Answers a text prompt; false is a cancel.
using TextPromptHandler =
    std::function<bool(const QString &title, const QString &label, QString *text)>;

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

} // namespace pk::ui
