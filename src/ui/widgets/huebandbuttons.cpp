// The hue-band table and the band buttons: input, tooltips and painting.
#include "ui/widgets/huebandbuttons.h"

#include "ui/theme/theme.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>

namespace pk::ui {

namespace {

constexpr int kBands = 8;
// Centres in whole degrees, in the same order as the names in bandName. They are not evenly
// spaced: orange to yellow is 28 degrees, yellow to green 62.
constexpr double kCentreHues[kBands] = {0.0, 30.0, 58.0, 120.0, 180.0, 225.0, 270.0, 315.0};

// The remainder keeps the sign of a negative number, so 360 is added before the second one: -30
// becomes 330, and 370 becomes 10.
int wrapDegrees(int hue)
{
    return ((hue % 360) + 360) % 360;
}

} // namespace

HueBandButtons::HueBandButtons(QWidget *parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(tr("Colour band"));
    Theme::repaintOnChange(this);
}

// An unknown band gives 0, which is also the hue of band 0, so the result does not reveal a bad
// index.
double HueBandButtons::bandHue(int band)
{
    return band >= 0 && band < kBands ? kCentreHues[band] : 0.0;
}

QString HueBandButtons::bandName(int band)
{
    switch (band) {
    case 0:
        return tr("Red");
    case 1:
        return tr("Orange");
    case 2:
        return tr("Yellow");
    case 3:
        return tr("Green");
    case 4:
        return tr("Aqua");
    case 5:
        return tr("Blue");
    case 6:
        return tr("Purple");
    case 7:
        return tr("Magenta");
    default:
        return QString();
    }
}

// Channel 0 runs through the hues 30 degrees either side of the centre, 1 from grey to saturated,
// and 2 from dark to light. For band 0 the hue stops are 330, 0 and 30, which is why the outer
// ones are wrapped. An unknown band or channel gives no stops.
QGradientStops HueBandButtons::bandStops(int band, int channel)
{
    if (band < 0 || band >= kBands)
        return {};
    const int h = int(kCentreHues[band]);
    switch (channel) {
    case 0:
        return {{0.0, QColor::fromHsv(wrapDegrees(h - 30), 200, 222)},
                {0.5, QColor::fromHsv(h, 200, 222)},
                {1.0, QColor::fromHsv(wrapDegrees(h + 30), 200, 222)}};
    case 1:
        return {{0.0, QColor::fromHsv(h, 0, 150)}, {1.0, QColor::fromHsv(h, 230, 222)}};
    case 2:
        return {{0.0, QColor::fromHsv(h, 220, 70)},
                {0.5, QColor::fromHsv(h, 200, 200)},
                {1.0, QColor::fromHsv(h, 70, 250)}};
    default:
        return {};
    }
}

QRect HueBandButtons::bandRect(int band) const
{
    if (band < 0 || band >= kBands)
        return {};
    // Buttons are 18 wide and repeat every 22 pixels, so the last ends at 173, within the hinted
    // width of 174.
    return QRect(1 + 22 * band, (height() - 18) / 2, 18, 18);
}

int HueBandButtons::bandAt(const QPoint &position) const
{
    // Growing each button by 2 pixels splits the 4 pixel gaps evenly. Band 0 answers for x from -1
    // to 20 and band 1 from 21 to 42, so no position belongs to two bands.
    for (int band = 0; band < kBands; ++band)
        if (bandRect(band).adjusted(-2, -2, 2, 2).contains(position))
            return band;
    return -1;
}

QSize HueBandButtons::sizeHint() const
{
    return QSize(174, 24);
}

// Mouse and keys both end up here. The check drops the -1 of a click beside the buttons and a
// repeat of the current band, so the signal means a real change, and m_current is already new when
// it is sent.
void HueBandButtons::select(int band)
{
    if (band < 0 || band >= kBands || band == m_current)
        return;
    m_current = band;
    update();
    Q_EMIT bandSelected(band);
}

bool HueBandButtons::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const int band = bandAt(help->pos());
        // Passing the button's rectangle makes Qt hide the tip once the pointer leaves that
        // button, so the next band can show its own.
        if (band >= 0)
            QToolTip::showText(help->globalPos(), bandName(band), this, bandRect(band));
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

void HueBandButtons::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        select(bandAt(event->position().toPoint()));
    event->accept();
}

void HueBandButtons::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Home:
        select(0);
        break;
    case Qt::Key_End:
        select(kBands - 1);
        break;
    case Qt::Key_Left:
        // At either end the clamp yields the current band again, which select ignores.
        select(std::max(0, m_current - 1));
        break;
    case Qt::Key_Right:
        select(std::min(kBands - 1, m_current + 1));
        break;
    default:
        QWidget::keyPressEvent(event);
        break;
    }
}

void HueBandButtons::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const bool enabled = isEnabled();
    const QPen outline(Theme::color(Theme::border), 1.0);
    for (int band = 0; band < kBands; ++band) {
        const QRectF button = QRectF(bandRect(band)).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(outline);
        // Disabled buttons all share one neutral colour, leaving only size and outline to mark the
        // current band.
        painter.setBrush(enabled ? QColor::fromHsv(int(kCentreHues[band]), 200, 222)
                                 : Theme::color(Theme::borderLight));
        // The current band fills its whole rectangle and gets a brighter second outline, while the
        // others are drawn 2 pixels smaller on each side.
        if (band == m_current) {
            painter.drawRoundedRect(button, 3.0, 3.0);
            painter.setPen(QPen(Theme::color(Theme::textBright), 1.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(button.adjusted(-0.25, -0.25, 0.25, 0.25), 3.0, 3.0);
        } else {
            painter.drawRoundedRect(button.adjusted(2.0, 2.0, -2.0, -2.0), 3.0, 3.0);
        }
    }
    if (hasFocus()) {
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(QPen(Theme::color(Theme::accent), 1.0, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

} // namespace pk::ui
