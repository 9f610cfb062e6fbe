// The colour and text prompts and their replaceable handlers.
#include "ui/dialogs/valueprompt.h"

#include <QColorDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>

namespace pk::ui {

namespace {
// Routes the colour and text prompts either to an installed handler or to the standard Qt dialogs.
// The handlers sit in function-local statics that start empty, and the askFor functions test them
// on each call, so installing or clearing one takes effect at the next prompt. The run functions
// call Qt directly and bypass the handlers.
ColorPromptHandler &colorHandler()
{
    static ColorPromptHandler installed;
    return installed;
}
TextPromptHandler &textHandler()
{
    static TextPromptHandler installed;
    return installed;
}
} // namespace

void setColorPromptHandler(ColorPromptHandler handler)
{
    colorHandler() = std::move(handler);
}

void setTextPromptHandler(TextPromptHandler handler)
{
    textHandler() = std::move(handler);
}

QColor askForColor(QWidget *parent, const QColor &start, const QString &title)
{
    if (colorHandler())
        return colorHandler()(parent, start, title);
    return runColorDialog(parent, start, title);
}

bool askForText(QWidget *parent, const QString &title, const QString &label, QString *text)
{
    const std::optional<QString> answer = textHandler() ? textHandler()(parent, title, label, QString())
                                                        : runTextDialog(parent, title, label, QString());
    // On cancel the caller's string is left as it was, and a null pointer just discards the
    // answer.
    if (answer && text)
        *text = *answer;
    return answer.has_value();
}

std::optional<QString> runTextDialog(QWidget *parent, const QString &title, const QString &label,
                                     const QString &text)
{
    bool ok = false;
    const QString answer = QInputDialog::getText(parent, title, label, QLineEdit::Normal, text, &ok);
    // The ok flag separates an accepted empty line, which is returned as an empty string, from a
    // cancel, which returns nothing.
    return ok ? std::optional<QString>(answer) : std::nullopt;
}

bool runYesNoDialog(QWidget *parent, const QString &title, const QString &text)
{
    // Dismissing the box with Escape counts as No, so only an explicit Yes returns true.
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

QColor runColorDialog(QWidget *parent, const QColor &start, const QString &title)
{
    return QColorDialog::getColor(start, parent, title);
}

QAction *runPopupMenu(QMenu &menu, const QPoint &globalPos)
{
    return menu.exec(globalPos);
}

} // namespace pk::ui
