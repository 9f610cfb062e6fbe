// The path prompt and its replaceable handler.
#include "ui/dialogs/pathprompt.h"

#include <QFileDialog>

namespace pk::ui {

namespace {
// Answers path questions through a replaceable program-wide handler, or through Qt's file dialogs
// when none is installed. Each handler lives in a function-local static, created empty on first
// use, so it can be installed at any point during start-up.
PathPromptHandler &handler()
{
    static PathPromptHandler installed;
    return installed;
}
PathListPromptHandler &listHandler()
{
    static PathListPromptHandler installed;
    return installed;
}
} // namespace

void setPathPromptHandler(PathPromptHandler answer)
{
    handler() = std::move(answer);
}

QString askForPath(PathKind kind, QWidget *parent, const QString &title, const QString &start,
                   const QString &filter)
{
    // The handler is not given the parent, unlike the one for several files.
    if (handler())
        return handler()(kind, title, start, filter);
    switch (kind) {
    case PathKind::OpenFile:
        return QFileDialog::getOpenFileName(parent, title, start, filter);
    case PathKind::SaveFile:
        return QFileDialog::getSaveFileName(parent, title, start, filter);
    case PathKind::Folder:
        return QFileDialog::getExistingDirectory(parent, title, start, QFileDialog::ShowDirsOnly);
    }
    // Reached only by a value outside the enumerators, and reads as a cancel.
    return QString();
}

AskPath pathPrompt(PathKind kind)
{
    // Captures just the kind and looks up the handler at each call, so a handler installed later
    // still takes effect.
    return [kind](QWidget *parent, const QString &title, const QString &start, const QString &filter) {
        return askForPath(kind, parent, title, start, filter);
    };
}

void setPathListPromptHandler(PathListPromptHandler answer)
{
    listHandler() = std::move(answer);
}

QStringList askForPaths(QWidget *parent, const QString &title, const QString &start, const QString &filter)
{
    if (listHandler())
        return listHandler()(parent, title, start, filter);
    return QFileDialog::getOpenFileNames(parent, title, start, filter);
}

} // namespace pk::ui
