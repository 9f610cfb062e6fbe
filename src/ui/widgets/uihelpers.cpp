// The shared byte-count text, themed background, dim caption and data texts
// for buttons and menus.
#include "uihelpers.h"

#include <QColor>
#include <QLabel>
#include <QLocale>
#include <QPalette>
#include <QWidget>

namespace pk::ui {

QString formatDataSize(qint64 bytes)
{
    return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

void applyThemeBackground::operator()() const
{
    if (!widget)
        return;
    QPalette palette = widget->palette();
    palette.setBrush(QPalette::All, QPalette::Window, Theme::color(role));
    widget->setPalette(palette);
}

QLabel *makeDimLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setProperty("dim", true);
    return label;
}

QString escapeMnemonics(const QString &text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('&'), QLatin1String("&&"));
    return escaped;
}

} // namespace pk::ui
