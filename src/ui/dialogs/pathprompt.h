// Every file and folder chooser of the window program goes through
// askForPath, so that tests and scripted runs can answer without a modal
// dialog.
#pragma once

#include "ui/dialogs/prompts.h"

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace pk::ui {

enum class PathKind : int { OpenFile = 0, SaveFile = 1, Folder = 2 };

// Answers a path prompt; an empty answer is a cancel.
using PathPromptHandler = std::function<QString(PathKind kind, const QString &title,
                                                const QString &start, const QString &filter)>;

// Installs the handler for the whole program (GUI thread); an empty
// function restores the file dialogs.
void setPathPromptHandler(PathPromptHandler handler);

// The chosen path, empty when cancelled: the handler's answer when one is
// installed, else the answer of the file or folder dialog.
QString askForPath(PathKind kind, QWidget *parent, const QString &title, const QString &start,
                   const QString &filter = QString());

// The question for one path of the kind, as askForPath asks it: what a
// component's path member starts as.
AskPath pathPrompt(PathKind kind);

// Answers a prompt for several files to open; an empty list is a cancel.
using PathListPromptHandler = AskPaths;

// Installs the handler of askForPaths (GUI thread); an empty function
// restores the file dialog.
void setPathListPromptHandler(PathListPromptHandler handler);

// The chosen files to open, empty when cancelled: the handler's answer when
// one is installed, else the answer of the file dialog.
QStringList askForPaths(QWidget *parent, const QString &title, const QString &start,
                        const QString &filter = QString());

} // namespace pk::ui
