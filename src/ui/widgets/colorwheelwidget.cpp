// The colour wheel: geometry, picking on the disc, keys, the luminance row,
// gestures, the cached disc image and painting.
#include "ui/widgets/colorwheelwidget.h"

#include "image/parallelrows.h"
#include "ui/theme/theme.h"
#include "ui/widgets/gesturetiming_p.h"
#include "ui/widgets/sliderrow.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pk::ui {

namespace {

// Turns pointer, key and slider input into one hue, saturation and luminance value and draws it as
// a marker on a cached disc image. Disc picks, arrow keys and resets all pass through
// setInteractively, which rounds, clamps, opens a gesture and emits; the luminance row writes its
// component straight into m_wheel. A gesture is shared state: openGesture announces it once, and
// endGesture closes it only when neither the row nor a disc drag is active. setWheel loads values
// from outside without opening a gesture.
double roundToTenth(double value)
{
    return std::round(value * 10.0) / 10.0;
}

// The hue wrapped into 0 <= h < 360.
double wrapHue(double hue)
{
    // fmod keeps the sign of its argument: -30 stays -30 and becomes 330 below.
    double h = std::fmod(hue, 360.0);
    if (h < 0.0)
        h += 360.0;
    // A tiny negative remainder plus 360 can round to exactly 360.0, which would break h < 360.
    return h >= 360.0 ? 0.0 : h;
}

} // namespace

ColorWheelWidget::ColorWheelWidget(QWidget *parent)
    : ColorWheelWidget(QString(), parent)
{
}

ColorWheelWidget::ColorWheelWidget(const QString &title, QWidget *parent)
    : QWidget(parent)
    , m_title(title)
{
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setAccessibleName(title.isEmpty() ? tr("Colour wheel") : title);

    m_luminance = new SliderRow(tr("Luminance"), this);
    m_luminance->setLabelWidth(0);
    m_luminance->setValueWidth(30);
    m_luminance->setRange(-100.0, 100.0);
    m_luminance->setShowPlusSign(true);
    m_luminance->setToolTip(tr("Luminance"));
    m_luminance->setDecimals(0);
    m_luminance->setStep(1.0);
    // The flag keeps endGesture, called by the key timer or on focus loss, from closing the
    // gesture while the row is being edited. If a key run is still open, the row joins it and no
    // second editingStarted is sent.
    connect(m_luminance, &SliderRow::editingStarted, this, [this] {
        m_rowEditing = true;
        openGesture();
    });
    // The disc is painted from hue and saturation alone, so a luminance change needs no update()
    // here.
    connect(m_luminance, &SliderRow::valueChanged, this, [this](double value) {
        m_wheel.luminance = value;
        Q_EMIT wheelChanged(m_wheel);
    });
    // The flag has to be cleared first, or endGesture would return early and leave the gesture
    // open.
    connect(m_luminance, &SliderRow::editingFinished, this, [this] {
        m_rowEditing = false;
        endGesture();
    });

    m_gestureTimer.setSingleShot(true);
    m_gestureTimer.setInterval(kGestureMs);
    connect(&m_gestureTimer, &QTimer::timeout, this, &ColorWheelWidget::endGesture);
    // paintEvent compares only the width of the cached image; a null image has width 0, which
    // never matches, so the next paint rebuilds it.
    connect(Theme::notifier(), &ThemeNotifier::changed, this, [this] {
        m_disc = QImage();
        update();
    });
    placeRow();
}

void ColorWheelWidget::setWheel(const pk::develop::ColorWheel &wheel)
{
    const pk::develop::ColorWheel before = m_wheel;
    // Components that are not finite are dropped one by one: a stored NaN equals nothing, so the
    // no-change test in setInteractively could never hold again.
    if (std::isfinite(wheel.hue))
        m_wheel.hue = wrapHue(wheel.hue);
    if (std::isfinite(wheel.saturation))
        m_wheel.saturation = wheel.saturation;
    if (std::isfinite(wheel.luminance))
        m_wheel.luminance = wheel.luminance;
    m_luminance->setValue(m_wheel.luminance);
    // Every change of the settings passes all wheels their values; only a
    // wheel whose values changed is painted again.
    if (!(m_wheel == before))
        update();
}

// ---------------------------------------------------------------- geometry

int ColorWheelWidget::rowSpace() const
{
    // isHidden() is true only after an explicit hide, so the row's space is already counted before
    // the window is first shown, when isVisible() would still be false.
    return m_luminance->isHidden() ? 0 : m_luminance->sizeHint().height() + 4;
}

// The largest square that fits between the title and the row, centred in what is left. With a
// title and the row hidden, 200 x 120 gives top 20, below 4 and side min(192, 96) = 96, placed at
// x = 4 + (192 - 96) / 2 = 52. The side never drops under 16, even in a smaller widget.
QRect ColorWheelWidget::discRect() const
{
    const int top = m_title.isEmpty() ? 4 : 20;
    const int below = rowSpace() + 4;
    const int side = std::max(16, std::min(width() - 8, height() - top - below));
    return QRect(4 + (width() - 8 - side) / 2, top + std::max(0, (height() - top - below - side) / 2),
                 side, side);
}

QPointF ColorWheelWidget::discCenter() const
{
    // Converted to QRectF first because QRect::center() works in whole pixels: a square from 4
    // with side 96 has its centre at 52, not 51.
    return QRectF(discRect()).center();
}

double ColorWheelWidget::discRadius() const
{
    return discRect().width() / 2.0;
}

void ColorWheelWidget::placeRow()
{
    const int rowHeight = m_luminance->sizeHint().height();
    // The row ends 4 above the bottom edge. discRect keeps the row height plus 8 free, which
    // leaves 4 between disc and row.
    m_luminance->setGeometry(4, height() - rowHeight - 4, std::max(width() - 8, 40), rowHeight);
}

void ColorWheelWidget::resizeEvent(QResizeEvent *event)
{
    placeRow();
    QWidget::resizeEvent(event);
}

QSize ColorWheelWidget::sizeHint() const
{
    // The 16 for a title is the difference between the two top margins in discRect, so the disc
    // keeps its size with or without one.
    return QSize(104, 104 + rowSpace() + (m_title.isEmpty() ? 0 : 16));
}

QSize ColorWheelWidget::minimumSizeHint() const
{
    return QSize(64, 64 + rowSpace() + (m_title.isEmpty() ? 0 : 16));
}

// ---------------------------------------------------------------- gestures

void ColorWheelWidget::openGesture()
{
    if (m_gestureOpen)
        return;
    // Set before the signal, so a slot that leads back here does not announce the gesture twice.
    m_gestureOpen = true;
    Q_EMIT editingStarted();
}

// A gesture of the luminance row or a running disc drag keeps it open; each
// of them calls this again when it ends.
void ColorWheelWidget::endGesture()
{
    m_gestureTimer.stop();
    if (!m_gestureOpen || m_rowEditing || m_dragging)
        return;
    // Cleared before the signal, so slots see the gesture as closed and a nested call emits
    // nothing.
    m_gestureOpen = false;
    Q_EMIT editingFinished();
}

void ColorWheelWidget::setInteractively(double hue, double saturation, double luminance)
{
    if (!std::isfinite(hue) || !std::isfinite(saturation) || !std::isfinite(luminance))
        return;
    // Wrapped again after rounding: 359.97 rounds to 360.0, which must become 0.
    const double h = wrapHue(roundToTenth(wrapHue(hue)));
    const double s = roundToTenth(std::clamp(saturation, 0.0, 100.0));
    // Luminance is not rounded: picks and arrow keys pass the current value through, and rounding
    // would alter it during a hue change.
    const double l = std::clamp(luminance, -100.0, 100.0);
    // Tested before the gesture opens, so input without effect, such as Down at saturation 0,
    // sends no signals.
    if (h == m_wheel.hue && s == m_wheel.saturation && l == m_wheel.luminance)
        return;
    // Opened before m_wheel changes, so a slot of editingStarted can still read the old value from
    // wheel().
    openGesture();
    m_wheel.hue = h;
    m_wheel.saturation = s;
    m_wheel.luminance = l;
    m_luminance->setValue(l);
    update();
    Q_EMIT wheelChanged(m_wheel);
}

// The first endGesture closes a pending key run so the reset becomes a gesture of its own; the
// second closes that one at once, as no release or timeout follows it.
void ColorWheelWidget::resetInteractively()
{
    endGesture();
    setInteractively(0.0, 0.0, 0.0);
    endGesture();
}

// ---------------------------------------------------------------- input

void ColorWheelWidget::pickAt(const QPointF &point, Qt::KeyboardModifiers modifiers)
{
    const QPointF center = discCenter();
    const double radius = discRadius();
    // Offsets are in units of the radius, and y grows downwards, hence the -y below. A point half
    // a radius straight above the centre gives x = 0, y = -0.5, so hue 90 and saturation 50.
    const double x = (point.x() - center.x()) / radius;
    const double y = (point.y() - center.y()) / radius;
    const double r = std::hypot(x, y);
    double hue = 0.0;
    if (r > 0.0) {
        hue = std::atan2(-y, x) * 180.0 / std::numbers::pi;
        if (hue < 0.0)
            hue += 360.0;
    }
    double saturation = std::min(r, 1.0) * 100.0;
    // Shift holds the hue and Control the saturation. With Control held the centre test is
    // skipped, so the hue can still follow a pointer close to the centre.
    if (modifiers & Qt::ShiftModifier)
        hue = m_wheel.hue;
    if (modifiers & Qt::ControlModifier)
        saturation = m_wheel.saturation;
    else if (roundToTenth(saturation) == 0.0)
        hue = m_wheel.hue; // the centre has no hue of its own
    setInteractively(hue, saturation, m_wheel.luminance);
}

void ColorWheelWidget::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPointF offset = event->position() - discCenter();
    if (std::hypot(offset.x(), offset.y()) <= discRadius() + 4.0) {
        // Ends a key run still waiting for its timer, so the drag gets its own start and end. This
        // must precede m_dragging = true, which makes endGesture return early.
        endGesture();
        m_dragging = true;
        pickAt(event->position(), event->modifiers());
    }
    event->accept();
}

void ColorWheelWidget::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragging) {
        pickAt(event->position(), event->modifiers());
        event->accept();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void ColorWheelWidget::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // Cleared first, since endGesture leaves the gesture open while a drag is running.
    m_dragging = false;
    endGesture();
    event->accept();
}

void ColorWheelWidget::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The whole square counts, corners outside the circle included.
    if (event->button() == Qt::LeftButton && discRect().contains(event->position().toPoint())) {
        // Lets the endGesture calls of the reset take effect, and stops moves before the second
        // release from picking a colour again.
        m_dragging = false;
        resetInteractively();
    }
    event->accept();
}

void ColorWheelWidget::keyPressEvent(QKeyEvent *event)
{
    // Left turns the marker counter-clockwise and Right clockwise; from hue 0, Right gives -1,
    // which setInteractively wraps to 359.
    const double step = (event->modifiers() & Qt::ShiftModifier) ? 10.0 : 1.0;
    double hue = m_wheel.hue;
    double saturation = m_wheel.saturation;
    switch (event->key()) {
    case Qt::Key_Left:
        hue += step;
        break;
    case Qt::Key_Right:
        hue -= step;
        break;
    case Qt::Key_Up:
        saturation += step;
        break;
    case Qt::Key_Down:
        saturation -= step;
        break;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        resetInteractively();
        return;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    setInteractively(hue, saturation, m_wheel.luminance);
    // Each handled arrow key restarts the timer, even one without effect inside an open run, such
    // as Up at saturation 100. With no gesture open there is nothing to close later.
    if (m_gestureOpen)
        m_gestureTimer.start();
}

void ColorWheelWidget::focusOutEvent(QFocusEvent *event)
{
    // Closes a key run now instead of waiting for the timer.
    endGesture();
    update();
    QWidget::focusOutEvent(event);
}

// ---------------------------------------------------------------- painting

QImage ColorWheelWidget::discImage(int side)
{
    const int n = std::max(1, side);
    QImage image(n, n, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // bits() may detach the image, so it is called once before the rows are shared out; the
    // workers write through the plain pointer.
    uchar *const bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    const double a = n / 2.0;
    const double toTurns = 0.5 / std::numbers::pi;
    constexpr double kValue = 0.82;
    pk::image::parallelForRows(n, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            auto *line = reinterpret_cast<QRgb *>(bits + y * stride);
            // Distances are measured from pixel centres: with n = 96, a is 48 and the first row
            // has dy = -47.5.
            const double dy = y + 0.5 - a;
            for (int x = 0; x < n; ++x) {
                const double dx = x + 0.5 - a;
                const double distance = std::sqrt(dx * dx + dy * dy);
                // One pixel of soft edge antialiases the rim.
                const double coverage = std::clamp(a - distance + 0.5, 0.0, 1.0);
                if (coverage <= 0.0)
                    continue;
                double turns = distance > 0.0 ? std::atan2(-dy, dx) * toTurns : 0.0;
                if (turns < 0.0)
                    turns += 1.0;
                const double s = std::min(distance / a, 1.0) * 0.85;
                // HSV to RGB, inline: a QColor per pixel costs more than the rest.
                const double h6 = turns * 6.0;
                // Should turns round up to 1.0, h6 is 6 and the cap gives sector 5 with f = 1; q
                // then equals p, the same red as sector 0 at f = 0.
                const int sector = std::min(5, int(h6));
                const double f = h6 - sector;
                const double p = kValue * (1.0 - s);
                const double q = kValue * (1.0 - s * f);
                const double t = kValue * (1.0 - s * (1.0 - f));
                double r, g, b;
                switch (sector) {
                case 0: r = kValue; g = t; b = p; break;
                case 1: r = q; g = kValue; b = p; break;
                case 2: r = p; g = kValue; b = t; break;
                case 3: r = p; g = q; b = kValue; break;
                case 4: r = t; g = p; b = kValue; break;
                default: r = kValue; g = p; b = q; break;
                }
                // The format is premultiplied, so the colour channels carry the coverage too. At
                // coverage 0.5 the scale is 127.5: a channel at 0.82 becomes 105 and alpha 128.
                const double scale = 255.0 * coverage;
                line[x] = qRgba(int(r * scale + 0.5), int(g * scale + 0.5), int(b * scale + 0.5),
                                int(scale + 0.5));
            }
        }
    });
    return image;
}

void ColorWheelWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const bool enabled = isEnabled();

    if (!m_title.isEmpty()) {
        const QFont font = Theme::smallFont();
        painter.setFont(font);
        painter.setPen(Theme::color(enabled ? Theme::textDim : Theme::textDisabled));
        const QString shown = QFontMetrics(font).elidedText(m_title, Qt::ElideRight, width());
        painter.drawText(QRect(0, 4, width(), 16), Qt::AlignHCenter | Qt::AlignVCenter, shown);
    }

    const QRect square = discRect();
    // The image is built in device pixels: a side of 96 at a ratio of 1.5 needs 144.
    const int side = std::max(1, qRound(square.width() * devicePixelRatioF()));
    if (m_disc.width() != side)
        m_disc = discImage(side);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    if (!enabled)
        painter.setOpacity(0.35);
    painter.drawImage(QRectF(square), m_disc);
    painter.setOpacity(1.0);

    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(Qt::NoBrush);
    if (hasFocus())
        painter.setPen(QPen(Theme::color(Theme::accent), 1.5));
    else
        painter.setPen(QPen(Theme::color(Theme::border), 1.0));
    painter.drawEllipse(QRectF(square).adjusted(0.5, 0.5, -0.5, -0.5));

    const QPointF center = discCenter();
    const double radius = discRadius();
    const double angle = m_wheel.hue * std::numbers::pi / 180.0;
    // setWheel stores any finite saturation, so the clamp keeps the marker on the disc.
    const double reach = std::clamp(m_wheel.saturation / 100.0, 0.0, 1.0) * radius;
    // The inverse of pickAt, with y negated again: hue 90, saturation 50 and radius 48 put the
    // marker 24 above the centre.
    const QPointF marker = center + QPointF(std::cos(angle), -std::sin(angle)) * reach;

    QColor line = Theme::color(Theme::border);
    line.setAlpha(170);
    painter.setPen(QPen(line, 1.0));
    painter.drawLine(center - QPointF(3.0, 0.0), center + QPointF(3.0, 0.0));
    painter.drawLine(center - QPointF(0.0, 3.0), center + QPointF(0.0, 3.0));
    if (m_wheel.saturation > 0.0)
        painter.drawLine(center, marker);

    painter.setPen(QPen(Theme::color(Theme::border), 1.0));
    painter.setBrush(Theme::color(enabled ? Theme::accentText : Theme::textDisabled));
    painter.drawEllipse(marker, 4.0, 4.0);
}

} // namespace pk::ui
