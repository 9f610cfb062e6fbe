// The colour and text prompts and their replaceable handlers.
#include "ui/dialogs/valueprompt.h"

#include <QColorDialog>
#include <QInputDialog>
#include <QLineEdit>

namespace pk::ui {

namespace {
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
        return colorHandler()(start, title);
    return QColorDialog::getColor(start, parent, title);
}

bool askForText(QWidget *parent, const QString &title, const QString &label, QString *text)
{
    QString answer;
    bool ok = false;
    if (textHandler()) {
        ok = textHandler()(title, label, &answer);
    } else {
        answer = QInputDialog::getText(parent, title, label, QLineEdit::Normal, QString(), &ok);
    }
    if (ok && text)
        *text = answer;
    return ok;
}

} // namespace pk::ui
