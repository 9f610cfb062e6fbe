// Painting of the colour swatch button.
#include "ui/widgets/colorswatch.h"

#include "ui/theme/theme.h"

#include <QPainter>

namespace pk::ui {

// Paints a rounded box filled with the stored colour, or with the theme's input colour and a
// diagonal strike when that colour is invalid; setColor stores the value and schedules the
// repaint.
ColorSwatch::ColorSwatch(const QColor &color, QWidget *parent)
    : QAbstractButton(parent)
    , m_color(color)
{
    setFocusPolicy(Qt::TabFocus);
    Theme::repaintOnChange(this);
}

void ColorSwatch::setColor(const QColor &color)
{
    m_color = color;
    update();
}

QSize ColorSwatch::sizeHint() const
{
    return QSize(20, 16);
}

void ColorSwatch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Half of the widest pen, 0.75, falls outside the path, so the inset keeps the outline inside
    // the widget; 20 x 16 leaves a 17 x 13 box.
    const QRectF box = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    if (hasFocus() || isDown())
        painter.setPen(QPen(Theme::color(Theme::textBright), 1.5));
    else
        painter.setPen(QPen(Theme::color(Theme::border), 1.0));
    painter.setBrush(m_color.isValid() ? m_color : Theme::color(Theme::input));
    painter.drawRoundedRect(box, 2.5, 2.5);
    if (!m_color.isValid()) {
        painter.setPen(QPen(Theme::color(Theme::error), 1.5));
        painter.drawLine(box.bottomLeft() + QPointF(2.0, -2.0), box.topRight() + QPointF(-2.0, 2.0));
    }
}

} // namespace pk::ui
