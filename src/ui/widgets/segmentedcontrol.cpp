// Geometry, input and painting of the segmented control.
#include "ui/widgets/segmentedcontrol.h"

#include "ui/theme/icons.h"
#include "ui/theme/theme.h"

#include <QFontMetrics>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace pk::ui {

SegmentedControl::SegmentedControl(QWidget *parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::TabFocus);
    // Without tracking, moves arrive only while a button is held, and the hover fill would not
    // follow the pointer.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    Theme::repaintOnChange(this);
}

int SegmentedControl::addSegment(const QString &text, const QString &icon, const QString &tooltip)
{
    m_segments.append(Segment{text, icon, tooltip, true});
    if (m_current < 0)
        m_current = 0;
    updateGeometry();
    update();
    return int(m_segments.size()) - 1;
}

void SegmentedControl::setCurrentIndex(int index)
{
    // Folding every bad index into -1 before the comparison means a second bad index changes
    // nothing and repaints nothing. A disabled segment is accepted here, unlike in
    // activateSegment.
    if (index < 0 || index >= count())
        index = -1;
    if (index == m_current)
        return;
    m_current = index;
    update();
}

void SegmentedControl::setSegmentEnabled(int index, bool enabled)
{
    if (index < 0 || index >= count() || m_segments.at(index).enabled == enabled)
        return;
    // Disabling the current segment leaves it current; only its look and the user's access to it
    // change.
    m_segments[index].enabled = enabled;
    update();
}

int SegmentedControl::segmentWidth(int index) const
{
    if (index < 0 || index >= count())
        return 0;
    const Segment &segment = m_segments.at(index);
    // 16 is the padding, 8 on each side; an icon adds 16 and a gap of 4 only when text follows.
    // With text 40 wide, icon and text take 76, text alone 56, and an icon alone 32.
    int width = 16;
    if (!segment.icon.isEmpty())
        width += 16;
    if (!segment.icon.isEmpty() && !segment.text.isEmpty())
        width += 4;
    if (!segment.text.isEmpty())
        width += QFontMetrics(Theme::font()).horizontalAdvance(segment.text);
    return width;
}

QSize SegmentedControl::sizeHint() const
{
    int total = 0;
    for (int i = 0; i < count(); ++i)
        total += segmentWidth(i);
    // The floor of 24 keeps a control without segments from having no width.
    return QSize(std::max(24, total), 24);
}

QSize SegmentedControl::minimumSizeHint() const
{
    return sizeHint();
}

QRect SegmentedControl::segmentRect(int index) const
{
    const int n = count();
    if (index < 0 || index >= n)
        return {};
    QList<int> widths(n);
    int sum = 0;
    for (int i = 0; i < n; ++i) {
        widths[i] = segmentWidth(i);
        sum += widths[i];
    }
    // Spare width is shared out equally; a control too narrow keeps the
    // natural widths and lets the last segment run past its right edge.
    const int room = width() - sum;
    // The range check above guarantees n is at least 1. With widths 40, 50 and 30 in a control 130
    // wide, each segment gets 3.33 more; segment 1 then runs from 43.33 to 96.67, rounded to 43
    // and 97.
    const double spare = double(room >= 1 ? room : 0) / n;
    double before = 0.0;
    for (int j = 0; j < index; ++j)
        before += widths[j] + spare;
    // The running sums are rounded, not the single widths, so that neighbours meet at the same
    // pixel and rounding errors do not add up along the row.
    const int left = int(std::lround(before));
    const int end = index == n - 1 ? std::max(width(), sum)
                                   : int(std::lround(before + widths[index] + spare));
    return QRect(left, 0, end - left, height());
}

// Disabled segments are found as well, so their tooltips still work; a position outside them all
// gives -1.
int SegmentedControl::segmentAt(const QPoint &position) const
{
    for (int i = 0; i < count(); ++i) {
        if (segmentRect(i).contains(position))
            return i;
    }
    return -1;
}

// Mouse and keys both end here. The -1 of a missed click is turned away with the disabled
// segments. Choosing the current segment again emits segmentClicked without currentChanged.
void SegmentedControl::activateSegment(int index)
{
    if (index < 0 || index >= count() || !m_segments.at(index).enabled)
        return;
    const int old = m_current;
    // Set before the signals, so handlers that ask currentIndex() get the new one.
    m_current = index;
    update();
    if (index != old)
        Q_EMIT currentChanged(index);
    Q_EMIT segmentClicked(index);
}

bool SegmentedControl::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const int i = segmentAt(help->pos());
        // The segment's rectangle goes along so that Qt hides the tip once the pointer leaves that
        // segment, even if it stays on the control.
        if (i >= 0 && !m_segments.at(i).tooltip.isEmpty())
            QToolTip::showText(help->globalPos(), m_segments.at(i).tooltip, this, segmentRect(i));
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

void SegmentedControl::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        activateSegment(segmentAt(event->position().toPoint()));
    event->accept();
}

void SegmentedControl::mouseMoveEvent(QMouseEvent *event)
{
    // A disabled segment is recorded too; paintEvent is what withholds its fill. Repaints happen
    // only when the pointer crosses into another segment.
    const int hover = segmentAt(event->position().toPoint());
    if (hover != m_hover) {
        m_hover = hover;
        update();
    }
}

void SegmentedControl::leaveEvent(QEvent *event)
{
    m_hover = -1;
    update();
    QWidget::leaveEvent(event);
}

void SegmentedControl::keyPressEvent(QKeyEvent *event)
{
    const int n = count();
    int step = 0;
    switch (event->key()) {
    case Qt::Key_Left:
        step = -1;
        break;
    case Qt::Key_Right:
        step = 1;
        break;
    case Qt::Key_Home:
        // A step of n overshoots from any position, including -1 for none, and the clamp below
        // turns it into the first or last index.
        step = -n;
        break;
    case Qt::Key_End:
        step = n;
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    if (n == 0)
        return;
    // With none current, Left and Right both start at segment 0. At either end the clamp keeps the
    // index, so the key activates the same segment again and only segmentClicked fires.
    int e = std::max(0, std::min(n - 1, m_current + step));
    const int direction = step < 0 ? -1 : 1;
    // Left and Right walk on past disabled segments; Home and End walk back
    // from the far end, so they land on the first or last enabled one.
    const int walk = (step == 1 || step == -1) ? direction : -direction;
    // With segment 2 of four disabled and 1 current, Right starts at 2 and settles on 3. If the
    // walk leaves the row without an enabled segment, nothing changes.
    for (; e >= 0 && e < n; e += walk) {
        if (m_segments.at(e).enabled) {
            activateSegment(e);
            return;
        }
    }
}

void SegmentedControl::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(Theme::color(hasFocus() ? Theme::accent : Theme::borderLight), 1.0));
    painter.setBrush(Theme::color(Theme::panelHeader));
    painter.drawRoundedRect(frame, 3, 3);
    painter.setFont(Theme::font());

    const int h = height();
    for (int i = 0; i < count(); ++i) {
        const Segment &segment = m_segments.at(i);
        const QRect r = segmentRect(i);
        const bool enabled = segment.enabled && isEnabled();
        const bool selected = i == m_current;
        if (selected || (i == m_hover && enabled)) {
            painter.save();
            // The clip keeps the square fill of an end segment inside the rounded frame; save and
            // restore keep it from the dividers and text drawn next.
            QPainterPath clip;
            clip.addRoundedRect(QRectF(rect()).adjusted(1.0, 1.0, -1.0, -1.0), 2.5, 2.5);
            painter.setClipPath(clip);
            painter.fillRect(r, Theme::color(selected ? Theme::selection : Theme::hover));
            painter.restore();
        }
        // Each segment from the second on draws the divider at its own left edge, after its fill,
        // which would otherwise cover it.
        if (i > 0) {
            painter.setPen(QPen(Theme::color(Theme::borderLight), 1.0));
            painter.drawLine(QPointF(r.left() + 0.5, 1.5), QPointF(r.left() + 0.5, h - 1.5));
        }
        const QColor foreground = Theme::color(!enabled ? Theme::textDisabled
                                                        : selected ? Theme::selectionText
                                                                   : Theme::text);
        // Taking the 16 pixels of padding off the natural width leaves the content to centre: a
        // natural width of 76 in a segment 90 wide has 60 of content, which starts 15 from the
        // left.
        int x = r.left() + (r.width() - (segmentWidth(i) - 16)) / 2;
        if (!segment.icon.isEmpty()) {
            Icons::paint(&painter, QRectF(x, (h - 16) / 2.0, 16, 16), segment.icon, foreground);
            // 16 for the icon and 4 for the gap, the same figures segmentWidth counts.
            x += 20;
        }
        if (!segment.text.isEmpty()) {
            painter.setPen(foreground);
            // QRect::right() is the last pixel inside, so the added 1 makes the text area reach
            // the segment's full edge.
            painter.drawText(QRect(x, 0, r.right() - x + 1, h), Qt::AlignLeft | Qt::AlignVCenter,
                             segment.text);
        }
    }
}

} // namespace pk::ui
