// Row-wrapping placement of the flow layout.
#include "ui/widgets/flowlayout.h"

#include <QWidget>

#include <algorithm>

namespace pk::ui {

// The one margin value is used for all four sides, and doLayout takes it off the rectangle it is
// given. Both spacings are used exactly as passed, with no fallback to a style default.
FlowLayout::FlowLayout(QWidget *parent, int margin, int horizontalSpacing, int verticalSpacing)
    : QLayout(parent)
    , m_horizontalSpacing(horizontalSpacing)
    , m_verticalSpacing(verticalSpacing)
{
    setContentsMargins(margin, margin, margin, margin);
}

FlowLayout::~FlowLayout()
{
    // Only the layout items go here; a widget inside an item belongs to its parent widget.
    qDeleteAll(m_items);
}

void FlowLayout::setStretchLast(bool stretch)
{
    if (m_stretchLast == stretch)
        return;
    m_stretchLast = stretch;
    invalidate();
}

void FlowLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

int FlowLayout::count() const
{
    return int(m_items.size());
}

QLayoutItem *FlowLayout::itemAt(int index) const
{
    return index >= 0 && index < count() ? m_items.at(index) : nullptr;
}

// Hands ownership of the item to the caller, since the destructor deletes only what is still in
// the list.
QLayoutItem *FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= count())
        return nullptr;
    return m_items.takeAt(index);
}

Qt::Orientations FlowLayout::expandingDirections() const
{
    return {};
}

bool FlowLayout::hasHeightForWidth() const
{
    return true;
}

// A rectangle of height 0 is enough, because doLayout derives the height from the rows and never
// reads it from the rectangle.
int FlowLayout::heightForWidth(int width) const
{
    return doLayout(QRect(0, 0, width, 0), true);
}

// Large enough for the widest and the tallest single item, as rows can wrap down to one item each.
// The real height for a given width comes from heightForWidth.
QSize FlowLayout::minimumSize() const
{
    QSize size;
    for (const QLayoutItem *item : m_items)
        size = size.expandedTo(item->minimumSize());
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize FlowLayout::sizeHint() const
{
    return minimumSize();
}

void FlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    doLayout(rect, false);
}

int FlowLayout::doLayout(const QRect &rect, bool measureOnly) const
{
    const QMargins margins = contentsMargins();
    const QRect area = rect.marginsRemoved(margins);
    int x = area.x();
    int y = area.y();
    int rowHeight = 0;
    for (int i = 0; i < count(); ++i) {
        QLayoutItem *item = m_items.at(i);
        if (item->widget() && item->widget()->isHidden())
            continue;
        // The test goes by list position, so if the last item is hidden, no other item is
        // stretched in its place.
        const bool stretched = m_stretchLast && i == count() - 1;
        QSize size = item->sizeHint();
        // Starting from the minimum width lets the item stay in the current row whenever that much
        // fits; it is widened only after the wrap decision.
        if (stretched)
            size = QSize(item->minimumSize().width(),
                         std::max(item->minimumSize().height(), item->sizeHint().height()));
        size.setWidth(std::min(size.width(), std::max(1, area.width())));
        // The first item of a row never wraps: it has nowhere better to go.
        if (x + size.width() > area.right() + 1 && rowHeight > 0) {
            x = area.x();
            y += rowHeight + m_verticalSpacing;
            rowHeight = 0;
        }
        if (stretched)
            size.setWidth(std::max(size.width(), area.right() + 1 - x));
        if (!measureOnly)
            item->setGeometry(QRect(QPoint(x, y), size));
        rowHeight = std::max(rowHeight, size.height());
        x += size.width() + m_horizontalSpacing;
    }
    // The top margin is already in y, which started at the top of the inner area.
    return y + rowHeight + margins.bottom() - rect.y();
}

} // namespace pk::ui
