// The sidebar frame and its edge strip: input and the arrow that points
// towards the edge while the panel is open and away from it while closed.
#include "ui/widgets/collapsiblesidebar.h"

#include "ui/theme/theme.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>

namespace pk::ui {

namespace {
// Thickness of the strip in pixels, and also the sidebar's maximum size while collapsed. Using one
// value for both leaves exactly the strip showing.
constexpr int kStripSize = 10;
// Equal to Qt's QWIDGETSIZE_MAX (2^24 - 1), the default maximum of a widget. Setting it lifts the
// collapsed limit again.
constexpr int kLargest = 16777215;
} // namespace

// Keeps only its hover flag. Side and collapsed state are read from the sidebar at each paint, and
// input goes back through toggleFromStrip. The sidebar is its parent, so m_sidebar outlives normal
// use of the strip.
class CollapsibleSidebarStrip : public QWidget
{
public:
    explicit CollapsibleSidebarStrip(CollapsibleSidebar *sidebar)
        : QWidget(sidebar)
        , m_sidebar(sidebar)
    {
        // The strip is reached with Tab only, so a click on it does not take the keyboard focus
        // from another widget.
        setFocusPolicy(Qt::TabFocus);
        setAttribute(Qt::WA_Hover, true);
        setCursor(Qt::PointingHandCursor);
        Theme::repaintOnChange(this);
        // Read during construction, so the sidebar must have set m_side before it creates the
        // strip.
        const CollapsibleSidebar::Side side = sidebar->side();
        if (side == CollapsibleSidebar::Left || side == CollapsibleSidebar::Right)
            setFixedWidth(kStripSize);
        else
            setFixedHeight(kStripSize);
        setToolTip(CollapsibleSidebar::tr("Hide or show this panel"));
        setAccessibleName(CollapsibleSidebar::tr("Hide or show panel"));
    }

protected:
    void enterEvent(QEnterEvent *event) override
    {
        m_hovered = true;
        update();
        QWidget::enterEvent(event);
    }

    void leaveEvent(QEvent *event) override
    {
        m_hovered = false;
        update();
        QWidget::leaveEvent(event);
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton)
            m_sidebar->toggleFromStrip();
        // Other buttons are accepted too, without toggling, so their presses do not travel on to
        // the parent widget.
        event->accept();
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            m_sidebar->toggleFromStrip();
            event->accept();
            return;
        default:
            QWidget::keyPressEvent(event);
        }
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const bool hovered = m_hovered;
        painter.fillRect(rect(), Theme::color(hovered ? Theme::hover : Theme::window));

        const CollapsibleSidebar::Side side = m_sidebar->side();
        const bool collapsed = m_sidebar->isCollapsed();
        const bool nearEdge = side == CollapsibleSidebar::Left || side == CollapsibleSidebar::Top;
        // Direction of the arrow's tip along the axis: -1 is left or up, +1 is right or down. An
        // open Left panel gives -1, with the tip at c.x() - 3, and a collapsed one gives +1.
        const double d = nearEdge ? (collapsed ? 1.0 : -1.0) : (collapsed ? -1.0 : 1.0);
        // QRectF gives the true middle, 5.0 across a 10-pixel strip. QRect::center() would round
        // to 4 and put the arrow off centre.
        const QPointF c = QRectF(rect()).center();
        QPolygonF arrow;
        if (side == CollapsibleSidebar::Left || side == CollapsibleSidebar::Right)
            arrow << QPointF(c.x() + 3 * d, c.y()) << QPointF(c.x() - 3 * d, c.y() - 5)
                  << QPointF(c.x() - 3 * d, c.y() + 5);
        else
            arrow << QPointF(c.x(), c.y() + 3 * d) << QPointF(c.x() - 5, c.y() - 3 * d)
                  << QPointF(c.x() + 5, c.y() - 3 * d);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::color(hovered || hasFocus() ? Theme::textBright : Theme::textDim));
        painter.drawPolygon(arrow);

        if (hasFocus()) {
            painter.setRenderHint(QPainter::Antialiasing, false);
            painter.setPen(Theme::color(Theme::accent));
            painter.setBrush(Qt::NoBrush);
            // A one-pixel outline drawn with drawRect reaches one pixel past the rectangle at the
            // right and bottom, so it is shrunk to keep those sides inside the widget.
            painter.drawRect(rect().adjusted(0, 0, -1, -1));
        }
    }

private:
    CollapsibleSidebar *m_sidebar;
    bool m_hovered = false;
};

CollapsibleSidebar::CollapsibleSidebar(Side side, QWidget *parent)
    : QWidget(parent)
    , m_side(side)
{
    // The direction makes the layout start at the outer edge. The strip is added first and
    // therefore sits there: RightToLeft puts it at the far right, and content added later lies to
    // its left.
    QBoxLayout::Direction direction = QBoxLayout::LeftToRight;
    switch (side) {
    case Left:
        direction = QBoxLayout::LeftToRight;
        break;
    case Right:
        direction = QBoxLayout::RightToLeft;
        break;
    case Top:
        direction = QBoxLayout::TopToBottom;
        break;
    case Bottom:
        direction = QBoxLayout::BottomToTop;
        break;
    }
    m_layout = new QBoxLayout(direction, this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_strip = new CollapsibleSidebarStrip(this);
    m_layout->addWidget(m_strip);
}

QWidget *CollapsibleSidebar::strip() const
{
    return m_strip;
}

void CollapsibleSidebar::setContent(QWidget *content)
{
    // Without this check, setting the present content again would delete it and then go on using
    // it.
    if (content == m_content)
        return;
    // m_content is a QPointer, so if the content was already destroyed elsewhere it reads null and
    // the delete does nothing.
    delete m_content;
    m_content = content;
    if (m_content) {
        m_content->setParent(this);
        m_layout->addWidget(m_content, 1);
        // setParent hides a widget, so it has to be shown again explicitly, unless the sidebar is
        // collapsed.
        m_content->setVisible(!m_collapsed);
    }
    applyCollapsed();
}

void CollapsibleSidebar::setCollapsed(bool collapsed)
{
    // An unchanged value emits nothing, so a slot that writes the state back does not start a
    // loop.
    if (collapsed == m_collapsed)
        return;
    m_collapsed = collapsed;
    applyCollapsed();
    Q_EMIT collapsedChanged(m_collapsed);
}

// Always changes the state, so it needs no comparison. As in setCollapsed, the new state is
// applied before the signal, and receivers find the sidebar already updated.
void CollapsibleSidebar::toggleFromStrip()
{
    m_collapsed = !m_collapsed;
    applyCollapsed();
    Q_EMIT collapsedChanged(m_collapsed);
}

void CollapsibleSidebar::applyCollapsed()
{
    if (m_content)
        m_content->setVisible(!m_collapsed);
    // Only the maximum across the panel is limited: width for Left and Right, height for Top and
    // Bottom. The other direction is left to the surrounding layout.
    const int limit = m_collapsed ? kStripSize : kLargest;
    if (m_side == Left || m_side == Right)
        setMaximumWidth(limit);
    else
        setMaximumHeight(limit);
    // The arrow's direction depends on the collapsed state, so the strip must be painted again.
    // updateGeometry then tells the parent layout to work out the space anew.
    m_strip->update();
    updateGeometry();
}

} // namespace pk::ui
