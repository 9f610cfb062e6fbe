// The colour swatch button: its chooser and its painting.
#include "ui/output/colorbutton.h"

#include "ui/dialogs/valueprompt.h"
#include "ui/theme/theme.h"

#include <QPainter>

namespace pk::ui {

// Each click runs the chooser on the current colour and, if a new one comes back, stores it,
// repaints and then signals. The constructor sets a working chooser, and setChooser never leaves
// an empty one, so choose can call it unchecked.
ColorButton::ColorButton(QWidget *parent)
    : QToolButton(parent)
    , m_chooser(runColorDialog)
{
    setCursor(Qt::PointingHandCursor);
    setToolTip(tr("Choose a colour"));
    Theme::repaintOnChange(this);
    connect(this, &QToolButton::clicked, this, &ColorButton::choose);
}

void ColorButton::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void ColorButton::setChooser(Chooser chooser)
{
    m_chooser = chooser ? std::move(chooser) : Chooser(runColorDialog);
}

QSize ColorButton::sizeHint() const
{
    return QSize(44, 20);
}

void ColorButton::choose()
{
    const QColor chosen = m_chooser(window(), m_color, tr("Choose a Colour"));
    // An invalid colour means that nothing was chosen.
    if (!chosen.isValid() || chosen == m_color)
        return;
    m_color = chosen;
    update();
    Q_EMIT colorChanged(chosen);
}

void ColorButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QRectF box = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    painter.setPen(QPen(Theme::color(hasFocus() ? Theme::accent : Theme::borderLight), 1.0));
    // A disabled button hides its colour behind the panel's, but m_color is kept.
    painter.setBrush(isEnabled() ? m_color : Theme::color(Theme::panelHeader));
    painter.drawRoundedRect(box, 3.0, 3.0);
}

} // namespace pk::ui
