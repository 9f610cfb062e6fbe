// The shared byte-count text, themed background and dim caption.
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

} // namespace pk::ui
