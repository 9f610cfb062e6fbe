// Painting of the on/off switch.
#include "ui/widgets/switchbutton.h"

#include "ui/theme/theme.h"

#include <QPainter>

namespace pk::ui {

// Draws a pill-shaped track with a knob at one end, chosen by the checked state that
// QAbstractButton keeps; the base class also does the toggling and signalling. In the constructor
// setCheckable has to come before setChecked, which a button that is not checkable ignores.
SwitchButton::SwitchButton(QWidget *parent)
    : QAbstractButton(parent)
{
    setCheckable(true);
    setChecked(true);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    Theme::repaintOnChange(this);
}

QSize SwitchButton::sizeHint() const
{
    return QSize(26, 16);
}

void SwitchButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QRectF track = QRectF(rect()).adjusted(1.5, 2.5, -1.5, -2.5);
    const double h = track.height();
    const bool on = isChecked();
    const QColor fill = !isEnabled() ? Theme::color(Theme::borderLight)
                                     : Theme::color(on ? Theme::accent : Theme::sliderGroove);
    painter.setPen(QPen(Theme::color(hasFocus() ? Theme::textBright : Theme::borderLight), 1.0,
                        Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.setBrush(fill);
    painter.drawRoundedRect(track, h / 2, h / 2);

    // At 26 by 16 the track is 23 by 11, so the knob is 8 wide and starts at x = 3 when off and 15
    // when on.
    const double knob = h - 3;
    const double x = on ? track.right() - knob - 1.5 : track.left() + 1.5;
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::color(on ? Theme::accentText : Theme::textDim));
    painter.drawEllipse(QRectF(x, track.top() + 1.5, knob, knob));
}

} // namespace pk::ui
