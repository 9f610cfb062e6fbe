// Clipping states, the cached histogram image, indicators, tone zones and
// input of the histogram widget.
#include "ui/widgets/histogramwidget.h"

#include "ui/theme/theme.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <array>
#include <cmath>

namespace pk::ui {

namespace {

// Zone boundaries as fractions of the plot width.
constexpr double kZoneBounds[HistogramWidget::ZoneCount + 1] = {0.0, 0.1, 0.3, 0.7, 0.9, 1.0};
// Height of the info and readout lines under the plot.
constexpr int kLineHeight = 16;
// The pointer must move this far before a press becomes a zone drag.
constexpr int kDragStart = 2;
// How far around an indicator square a press still hits it.
constexpr int kIndicatorSlack = 3;

using Smoothed = std::array<double, 256>;

// The counts for drawing: the end levels, which gather every clipped pixel,
// take their neighbours' values, then three passes of a 1-2-1 filter.
Smoothed smoothed(const std::array<quint32, 256> &counts)
{
    Smoothed a;
    for (std::size_t i = 0; i < 256; ++i)
        a[i] = counts[i];
    // This has to come before the filter, or a spike of clipped pixels would spread into the
    // neighbouring levels and raise the peak that scales the whole drawing.
    a[0] = a[1];
    a[255] = a[254];
    Smoothed b;
    // The weights add up to 1, so a flat stretch keeps its height; at the two ends the missing
    // neighbour is replaced by the end value itself. A lone 64 in the middle becomes 1, 6, 15, 20,
    // 15, 6, 1 after the three passes.
    for (int pass = 0; pass < 3; ++pass) {
        b[0] = 0.75 * a[0] + 0.25 * a[1];
        for (std::size_t i = 1; i < 255; ++i)
            b[i] = 0.25 * a[i - 1] + 0.5 * a[i] + 0.25 * a[i + 1];
        b[255] = 0.25 * a[254] + 0.75 * a[255];
        a = b;
    }
    return a;
}

// Tests one level, 0 or 255 in the callers, per channel. With a million pixels the limit is 500,
// so 500 pixels at that level do not clip and 501 do. Red and blue together give 5; an empty
// histogram gives 0.
int clipBits(const pk::image::Histogram &histogram, std::size_t level)
{
    if (histogram.count <= 0)
        return 0;
    const double limit = double(histogram.count) * HistogramWidget::kClipThreshold;
    int bits = 0;
    if (histogram.red[level] > limit)
        bits |= 1;
    if (histogram.green[level] > limit)
        bits |= 2;
    if (histogram.blue[level] > limit)
        bits |= 4;
    return bits;
}

// With all three channels clipping, the fill is the neutral accent text colour. Otherwise the
// theme colours of the clipping channels are summed per component and capped at 255, so bits 3
// mixes the red and green roles. paintEvent calls this only for non-zero bits.
QColor indicatorFill(int bits)
{
    if (bits == 7)
        return Theme::color(Theme::accentText);
    int r = 0;
    int g = 0;
    int b = 0;
    const Theme::ColorRole roles[3] = {Theme::histogramRed, Theme::histogramGreen, Theme::histogramBlue};
    for (int i = 0; i < 3; ++i) {
        if (bits & (1 << i)) {
            const QColor c = Theme::color(roles[i]);
            r += c.red();
            g += c.green();
            b += c.blue();
        }
    }
    return QColor(std::min(r, 255), std::min(g, 255), std::min(b, 255));
}

QString zoneName(HistogramWidget::Zone zone)
{
    switch (zone) {
    case HistogramWidget::Blacks:
        return HistogramWidget::tr("Blacks");
    case HistogramWidget::Shadows:
        return HistogramWidget::tr("Shadows");
    case HistogramWidget::Exposure:
        return HistogramWidget::tr("Exposure");
    case HistogramWidget::Highlights:
        return HistogramWidget::tr("Highlights");
    case HistogramWidget::Whites:
        return HistogramWidget::tr("Whites");
    default:
        return QString();
    }
}

} // namespace

HistogramWidget::HistogramWidget(QWidget *parent)
    : QWidget(parent)
{
    // Focus comes by the Tab key only; a click works the indicators and zones without taking the
    // focus.
    setFocusPolicy(Qt::TabFocus);
    // Without tracking, move events arrive only while a button is held, and zones could not light
    // up on hover.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(tr("Histogram"));
    // The theme's colours are drawn into the cached image, so a repaint alone would show the old
    // ones.
    connect(Theme::notifier(), &ThemeNotifier::changed, this, [this] {
        m_cacheDirty = true;
        update();
    });
}

void HistogramWidget::setHistogram(const pk::image::Histogram &histogram)
{
    if (sameHistogram(histogram, m_histogram))
        return;
    m_histogram = histogram;
    // The bits are worked out once here from the raw counts, not the smoothed ones, because
    // smoothing overwrites both end levels.
    m_shadowClipping = clipBits(m_histogram, 0);
    m_highlightClipping = clipBits(m_histogram, 255);
    m_cacheDirty = true;
    update();
}

void HistogramWidget::clear()
{
    m_histogram = pk::image::Histogram();
    m_shadowClipping = 0;
    m_highlightClipping = 0;
    m_cacheDirty = true;
    update();
}

void HistogramWidget::setInfoText(const QString &text)
{
    if (text == m_infoText)
        return;
    // Only a line that appears or disappears changes plotRect and the size hints. Replacing one
    // text with another needs just a repaint.
    const bool lineChanges = text.isEmpty() != m_infoText.isEmpty();
    m_infoText = text;
    if (lineChanges) {
        m_cacheDirty = true;
        updateGeometry();
    }
    update();
}

void HistogramWidget::setClippingIndicators(bool shadows, bool highlights)
{
    m_shadowOverlay = shadows;
    m_highlightOverlay = highlights;
    update();
}

void HistogramWidget::setZonesEnabled(bool on)
{
    m_zonesEnabled = on;
    // mouseMoveEvent stops updating the hover and the cursor once zones are off, so both would
    // otherwise stay as they were last set.
    if (!on) {
        m_hoveredZone = NoZone;
        unsetCursor();
    }
    update();
}

// The values are stored even when no line is reserved for them; paintEvent draws them only if
// setReadoutVisible is on as well.
void HistogramWidget::setReadout(double red, double green, double blue)
{
    m_readout[0] = red;
    m_readout[1] = green;
    m_readout[2] = blue;
    m_readoutValid = true;
    update();
}

void HistogramWidget::clearReadout()
{
    m_readoutValid = false;
    update();
}

void HistogramWidget::setReadoutVisible(bool on)
{
    if (on == m_readoutReserved)
        return;
    m_readoutReserved = on;
    m_cacheDirty = true;
    updateGeometry();
    update();
}

// The 24 pixels taken off include the readout's line, which is given back when that line is not
// reserved. At height 120 the plot is 96 high with the readout alone, 80 with an info text too,
// and 112 with neither. Hit tests, the cache and painting all depend on this rectangle, and the
// floor of 1 keeps divisions by its width valid.
QRect HistogramWidget::plotRect() const
{
    int height = this->height() - 24;
    if (!m_infoText.isEmpty())
        height -= kLineHeight;
    if (!m_readoutReserved)
        height += kLineHeight;
    return QRect(4, 4, std::max(1, width() - 8), std::max(1, height));
}

QRect HistogramWidget::shadowIndicatorRect() const
{
    const QRect plot = plotRect();
    return QRect(plot.left() + 2, plot.top() + 2, 13, 13);
}

QRect HistogramWidget::highlightIndicatorRect() const
{
    const QRect plot = plotRect();
    // right() is the last column of the plot, so the 13 pixel square ends two columns short of the
    // edge, mirroring the shadow square on the left.
    return QRect(plot.right() - 14, plot.top() + 2, 13, 13);
}

// Neighbouring zones round the same shared boundary, so they meet without gap or overlap. In a
// plot 272 wide the boundaries fall at 0, 27, 82, 190, 245 and 272, which makes Shadows 55 pixels
// wide. NoZone and ZoneCount give an empty rectangle, and the check also keeps the table index in
// range.
QRect HistogramWidget::zoneRect(Zone zone) const
{
    if (zone < 0 || zone >= ZoneCount)
        return {};
    const QRect plot = plotRect();
    const int from = plot.left() + int(std::lround(plot.width() * kZoneBounds[zone]));
    const int to = plot.left() + int(std::lround(plot.width() * kZoneBounds[zone + 1]));
    return QRect(from, plot.top(), to - from, plot.height());
}

QSize HistogramWidget::sizeHint() const
{
    // Mirrors the line arithmetic of plotRect, so that the plot is 96 pixels high at the hinted
    // size whichever lines are shown. minimumSizeHint does the same for a plot of 48. A change to
    // the lines has to be made in all three methods.
    const int extra = (m_infoText.isEmpty() ? 0 : kLineHeight) - (m_readoutReserved ? 0 : kLineHeight);
    return QSize(280, 120 + extra);
}

QSize HistogramWidget::minimumSizeHint() const
{
    const int extra = (m_infoText.isEmpty() ? 0 : kLineHeight) - (m_readoutReserved ? 0 : kLineHeight);
    return QSize(120, 72 + extra);
}

// Indicators are not considered here, so callers test them first. The zones span the whole plot
// width, and a point outside the plot gives NoZone.
HistogramWidget::Zone HistogramWidget::zoneAt(const QPoint &position) const
{
    if (!plotRect().contains(position))
        return NoZone;
    for (int z = 0; z < ZoneCount; ++z) {
        if (zoneRect(Zone(z)).contains(position))
            return Zone(z);
    }
    return Whites;
}

bool HistogramWidget::onIndicator(const QRect &indicator, const QPoint &position) const
{
    return indicator.adjusted(-kIndicatorSlack, -kIndicatorSlack, kIndicatorSlack, kIndicatorSlack)
        .contains(position);
}

void HistogramWidget::setHoveredZone(Zone zone)
{
    if (zone == m_hoveredZone)
        return;
    m_hoveredZone = zone;
    update();
}

void HistogramWidget::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPoint position = event->position().toPoint();
    // The indicators lie inside the Blacks and Whites zones, so they must be tested before the
    // zones or a click on them would begin a drag.
    if (onIndicator(shadowIndicatorRect(), position)) {
        m_shadowOverlay = !m_shadowOverlay;
        update();
        Q_EMIT clippingOverlayToggled(m_shadowOverlay, m_highlightOverlay);
    } else if (onIndicator(highlightIndicatorRect(), position)) {
        m_highlightOverlay = !m_highlightOverlay;
        update();
        Q_EMIT clippingOverlayToggled(m_shadowOverlay, m_highlightOverlay);
    } else if (m_zonesEnabled) {
        // A press only arms the drag; zoneDragStarted waits for mouseMoveEvent. Outside the plot
        // this stores NoZone, and the moves that follow count as hovering.
        m_pressedZone = zoneAt(position);
        m_dragStarted = false;
        m_pressX = position.x();
        // The arrow keys carry on from the zone last pressed, while a press outside the plot
        // leaves the earlier choice in place.
        if (m_pressedZone != NoZone)
            m_focusedZone = m_pressedZone;
        update();
    }
    event->accept();
}

void HistogramWidget::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint position = event->position().toPoint();
    if (m_pressedZone != NoZone) {
        const int distance = position.x() - m_pressX;
        // Once started, the drag stays started, so moving back to the press position still reports
        // a distance of 0 and lets the receiver return to its starting value.
        if (!m_dragStarted && std::abs(distance) >= kDragStart) {
            m_dragStarted = true;
            Q_EMIT zoneDragStarted(m_pressedZone);
        }
        // The fraction is measured from the press, not from the previous move, so each signal
        // replaces the last one and must not be added to it. In a plot 200 wide, 50 pixels to the
        // right gives 0.25. Leaving the plot does not limit it.
        if (m_dragStarted)
            Q_EMIT zoneDragged(m_pressedZone, double(distance) / plotRect().width());
    } else if (m_zonesEnabled) {
        const bool overIndicator = onIndicator(shadowIndicatorRect(), position)
            || onIndicator(highlightIndicatorRect(), position);
        // Over an indicator no zone lights up, because a press there toggles the overlay. The
        // hover has to be set before the cursor, which is chosen from m_hoveredZone.
        setHoveredZone(overIndicator ? NoZone : zoneAt(position));
        setCursor(m_hoveredZone != NoZone ? Qt::SizeHorCursor : Qt::ArrowCursor);
    }
    event->accept();
}

void HistogramWidget::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_pressedZone != NoZone) {
        // The state is copied and reset before the signal goes out, so a slot that calls back into
        // the widget finds the drag already over. A press that never became a drag ends silently,
        // which keeps started and finished paired.
        const Zone zone = m_pressedZone;
        const bool started = m_dragStarted;
        m_pressedZone = NoZone;
        m_dragStarted = false;
        update();
        if (started)
            Q_EMIT zoneDragFinished(zone);
    }
    event->accept();
}

void HistogramWidget::leaveEvent(QEvent *event)
{
    setHoveredZone(NoZone);
    QWidget::leaveEvent(event);
}

void HistogramWidget::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    // With zones disabled the arrow, plus and minus keys pass on to QWidget, which leaves them to
    // the parent.
    if (m_zonesEnabled && (key == Qt::Key_Left || key == Qt::Key_Right)) {
        // The choice stops at Blacks and Whites instead of wrapping round.
        m_focusedZone = Zone(std::clamp(int(m_focusedZone) + (key == Qt::Key_Left ? -1 : 1), int(Blacks),
                                        int(Whites)));
        update();
        event->accept();
        return;
    }
    const bool up = key == Qt::Key_Up || key == Qt::Key_Plus;
    const bool down = key == Qt::Key_Down || key == Qt::Key_Minus;
    if (m_zonesEnabled && (up || down)) {
        const double step = event->modifiers() & Qt::ShiftModifier ? 0.1 : 0.02;
        const Zone zone = m_focusedZone;
        // Each key press is a complete gesture with its own start and end, so a receiver can treat
        // it like a short drag. A step of 0.02 equals 4 pixels in a plot 200 wide; with Shift it
        // is 0.1, or 20 pixels.
        Q_EMIT zoneDragStarted(zone);
        Q_EMIT zoneDragged(zone, up ? step : -step);
        Q_EMIT zoneDragFinished(zone);
        event->accept();
        return;
    }
    if (key == Qt::Key_J) {
        // Both overlays go on only if both were off; if just one is on, J turns it off, so the two
        // end up in the same state.
        const bool on = !m_shadowOverlay && !m_highlightOverlay;
        m_shadowOverlay = on;
        m_highlightOverlay = on;
        update();
        Q_EMIT clippingOverlayToggled(on, on);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void HistogramWidget::focusInEvent(QFocusEvent *event)
{
    // The frame colour and the highlight of the focused zone both depend on hasFocus.
    update();
    QWidget::focusInEvent(event);
}

void HistogramWidget::focusOutEvent(QFocusEvent *event)
{
    update();
    QWidget::focusOutEvent(event);
}

void HistogramWidget::resizeEvent(QResizeEvent *event)
{
    m_cacheDirty = true;
    QWidget::resizeEvent(event);
}

void HistogramWidget::rebuildCache(QSize deviceSize)
{
    // Cleared before the early returns below, so that a plain background also counts as an
    // up-to-date cache and is not rebuilt at each paint.
    m_cacheDirty = false;
    // The same size keeps its pixels' memory: a fresh block of this size
    // comes from the kernel page by page on every new histogram.
    if (m_cache.size() != deviceSize)
        m_cache = QImage(deviceSize, QImage::Format_ARGB32_Premultiplied);
    m_cache.fill(Theme::color(Theme::histogramBackground));
    if (m_histogram.count <= 0)
        return;
    const Smoothed red = smoothed(m_histogram.red);
    const Smoothed green = smoothed(m_histogram.green);
    const Smoothed blue = smoothed(m_histogram.blue);
    const Smoothed luma = smoothed(m_histogram.luma);
    // The three colour channels share one peak, so their heights stay comparable. Luminance is
    // left out of it, which is why levelPoint caps the ratio at 1.
    double peak = 0.0;
    for (const Smoothed *channel : {&red, &green, &blue})
        peak = std::max(peak, *std::max_element(channel->begin(), channel->end()));
    // The peak can be zero although there are pixels: if all of them sit at levels 0 and 255,
    // smoothing replaces both ends with empty neighbours. Going on would divide by zero in
    // levelPoint.
    if (!(peak > 0.0))
        return;

    const QRect plot = plotRect();
    const double w = plot.width();
    const double h = plot.height();
    QPainter painter(&m_cache);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.scale(deviceSize.width() / w, deviceSize.height() / h);
    // Spreads levels 0 to 255 over the full width and leaves 2 units free above the peak. With h
    // at 96, a value of half the peak lands at 96 - 0.5 * 94 = 49.
    const auto levelPoint = [&](const Smoothed &values, int i) {
        return QPointF(i * w / 255.0, h - std::min(values[std::size_t(i)] / peak, 1.0) * (h - 2.0));
    };

    // Overlapping channels add up towards white.
    painter.setCompositionMode(QPainter::CompositionMode_Plus);
    painter.setOpacity(0.52);
    painter.setPen(Qt::NoPen);
    const std::pair<const Smoothed *, Theme::ColorRole> areas[3] = {
        {&red, Theme::histogramRed}, {&green, Theme::histogramGreen}, {&blue, Theme::histogramBlue}};
    for (const auto &[values, role] : areas) {
        QPolygonF area;
        area.reserve(258);
        // The two bottom corners close the outline along the baseline, which makes 258 points with
        // the 256 levels.
        area.append(QPointF(0.0, h));
        for (int i = 0; i < 256; ++i)
            area.append(levelPoint(*values, i));
        area.append(QPointF(w, h));
        painter.setBrush(Theme::color(role));
        painter.drawPolygon(area);
    }

    // Back to normal blending, or the luminance line would be added to the colours beneath it.
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setOpacity(0.8);
    painter.setPen(QPen(Theme::color(Theme::histogramLuma), 1.0));
    painter.setBrush(Qt::NoBrush);
    QPolygonF line;
    line.reserve(256);
    for (int i = 0; i < 256; ++i)
        line.append(levelPoint(luma, i));
    painter.drawPolyline(line);
}

void HistogramWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect plot = plotRect();
    // The cache matches the device painted on, so a grab at another pixel
    // ratio than the screen's stays sharp.
    const QPaintDevice *target = painter.paintEngine() ? painter.paintEngine()->paintDevice() : nullptr;
    const qreal ratio = target ? target->devicePixelRatioF() : devicePixelRatioF();
    const QSize deviceSize(std::max(1, int(std::lround(plot.width() * ratio))),
                           std::max(1, int(std::lround(plot.height() * ratio))));
    // The size check also catches a new plot size or pixel ratio that set no flag. A plot of 272
    // by 96 at ratio 1.5 needs an image of 408 by 144.
    if (m_cacheDirty || m_cache.size() != deviceSize) {
        rebuildCache(deviceSize);
        m_cache.setDevicePixelRatio(ratio);
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(QRectF(plot), m_cache);

    if (m_zonesEnabled) {
        const bool pressed = m_pressedZone != NoZone;
        // A pressed zone wins over a hovered one, so the highlight stays put when a drag crosses
        // into another zone. The keyboard's zone shows only if neither exists and the widget has
        // focus.
        Zone zone = pressed ? m_pressedZone : m_hoveredZone;
        if (zone == NoZone && hasFocus())
            zone = m_focusedZone;
        if (zone != NoZone) {
            const QRect area = zoneRect(zone);
            QColor fill = Theme::color(Theme::accentText);
            fill.setAlpha(pressed ? 46 : 28);
            painter.fillRect(area, fill);
            painter.setFont(Theme::smallFont());
            painter.setPen(Theme::color(Theme::histogramLuma));
            // The outer zones take just a tenth of the plot width, so their names may run past the
            // edges instead of being cut.
            painter.drawText(QRect(area.left(), plot.top(), area.width(), plot.height() - 3),
                             Qt::AlignHCenter | Qt::AlignBottom | Qt::TextDontClip, zoneName(zone));
        }
    }

    painter.setRenderHint(QPainter::Antialiasing, true);
    const QColor luma = Theme::color(Theme::histogramLuma);
    const struct
    {
        QRect square;
        int bits;
        bool overlay;
        bool shadow;
    } indicators[2] = {{shadowIndicatorRect(), m_shadowClipping, m_shadowOverlay, true},
                       {highlightIndicatorRect(), m_highlightClipping, m_highlightOverlay, false}};
    for (const auto &indicator : indicators) {
        // The half pixel inset puts the one pixel outline on pixel centres, where antialiasing
        // leaves it sharp.
        const QRectF box = QRectF(indicator.square).adjusted(0.5, 0.5, -0.5, -0.5);
        // Each indicator is a triangle filling the outer top corner of its square: left for
        // shadows, right for highlights.
        const QPointF corners[3] = {box.topLeft(), box.topRight(),
                                    indicator.shadow ? box.bottomLeft() : box.bottomRight()};
        QColor outline = luma;
        if (indicator.bits == 0)
            outline.setAlpha(110);
        painter.setPen(QPen(outline, 1.0));
        if (indicator.bits == 0)
            painter.setBrush(Qt::NoBrush);
        else
            painter.setBrush(indicatorFill(indicator.bits));
        painter.drawPolygon(corners, 3);
        if (indicator.overlay) {
            painter.setPen(QPen(Theme::color(Theme::accentText), 1.0));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(QRectF(indicator.square).adjusted(-0.5, -0.5, 0.5, 0.5));
        }
    }

    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Theme::color(hasFocus() ? Theme::accent : Theme::border), 1.0));
    // drawRect with a one pixel pen covers one column and row more than the rectangle's size,
    // hence the adjustment.
    painter.drawRect(plot.adjusted(0, 0, -1, -1));

    painter.setFont(Theme::smallFont());
    // The info text takes the first line if there is one and pushes the readout down; without it
    // the readout moves up.
    int lineTop = plot.bottom() + 3;
    if (!m_infoText.isEmpty()) {
        const QString text = QFontMetrics(painter.font()).elidedText(m_infoText, Qt::ElideRight, plot.width());
        painter.setPen(Theme::color(isEnabled() ? Theme::textDim : Theme::textDisabled));
        painter.drawText(QRect(plot.left(), lineTop, plot.width(), kLineHeight), Qt::AlignCenter, text);
        lineTop += kLineHeight;
    }
    // A reserved line without a valid readout stays blank, so the plot keeps its height as
    // readouts come and go.
    if (m_readoutReserved && m_readoutValid) {
        const QString text = tr("R %1   G %2   B %3 %")
                                 .arg(m_readout[0], 0, 'f', 1)
                                 .arg(m_readout[1], 0, 'f', 1)
                                 .arg(m_readout[2], 0, 'f', 1);
        painter.setPen(Theme::color(Theme::textDim));
        painter.drawText(QRect(plot.left(), lineTop, plot.width(), kLineHeight), Qt::AlignCenter, text);
    }
}

} // namespace pk::ui
