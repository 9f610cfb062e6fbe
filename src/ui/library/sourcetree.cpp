// The source panels' tree: fitting its height to the visible rows, the row
// payload, and the drag handling with its origin checks and highlight.
#include "ui/library/sourcetree.h"

#include "ui/library/librarytexts.h"
#include "ui/library/photogridview.h"
#include "ui/theme/theme.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QPainter>
#include <QTreeWidgetItemIterator>

namespace pk::ui {

namespace {

// Fits a tree widget's height to its rows and decides which drags may land on it. The event
// handlers only unpack the Qt event and hand its data, source and position to the plain drag
// functions, where acceptsDrag is the common gate for entering, moving and dropping. The hovered
// row travels from dragMoveTo through setDropTarget to paintEvent, which frames it. A drop ends in
// a signal and moves no row here, so the receiver has to act on it. After construction only
// expanding and collapsing refit the height, so code that adds, removes or hides rows must call
// fitHeightToContents.
QString photoFormat()
{
    return QString::fromLatin1(PhotoGridView::kPhotoIdsMimeType);
}

QString rowFormat()
{
    return QString::fromLatin1(SourceTree::kSourceRowMimeType);
}

} // namespace

const char *const SourceTree::kSourceRowMimeType = "application/x-pkor-source-row";

SourceTree::SourceTree(QWidget *parent)
    : QTreeWidget(parent)
{
    setColumnCount(2);
    header()->hide();
    // A tree view's header stretches its last section by default, which would give the count
    // column the room meant for the names.
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(0, QHeaderView::Stretch);
    header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    header()->setMinimumSectionSize(24);
    setFrameShape(QFrame::NoFrame);
    setStyleSheet(QStringLiteral("QTreeView { background: transparent; border: none; }"));
    setIndentation(14);
    setUniformRowHeights(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setIconSize(QSize(16, 16));
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DropOnly);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    connect(this, &QTreeWidget::itemExpanded, this, &SourceTree::fitHeightToContents);
    connect(this, &QTreeWidget::itemCollapsed, this, &SourceTree::fitHeightToContents);
    // A panel may rebuild its rows while a drag hovers; the highlight must
    // not point at a deleted row then.
    connect(model(), &QAbstractItemModel::rowsAboutToBeRemoved, this, &SourceTree::forgetDropTargetBelow);
    // Clearing the tree resets the model without announcing removed rows, so the connection above
    // would not catch it.
    connect(model(), &QAbstractItemModel::modelAboutToBeReset, this, [this] { setDropTarget(nullptr); });
    fitHeightToContents();
}

SourceTree::~SourceTree()
{
    // The base class clears its model after this part of the object is gone.
    disconnect(model(), nullptr, this, nullptr);
}

// With no frame and a row hint of 20, five visible rows give 5 * 22 + 2 = 112 pixels, and an empty
// tree gives 24. Twenty rows would give 442 and are cut to the default cap of 360. Row 0 stands
// for all rows, which relies on the uniform row heights set in the constructor.
void SourceTree::fitHeightToContents()
{
    const int rows = visibleRowCount(invisibleRootItem());
    const int rowHeight = topLevelItemCount() > 0 ? sizeHintForRow(0) : 0;
    int height = qMax(rows, 1) * qMax(rowHeight, 22) + 2 * frameWidth() + 2;
    height = qMin(m_maximumHeight, height);
    // Stored before the layout is told, because both size hints answer with this value.
    m_fittedHeight = height;
    setFixedHeight(height);
    updateGeometry();
}

// Both modes keep accepting drops, so switching row drags off leaves photo drops working.
void SourceTree::setRowDragEnabled(bool on)
{
    setDragEnabled(on);
    setDragDropMode(on ? QAbstractItemView::DragDrop : QAbstractItemView::DropOnly);
}

// A hidden row takes its whole subtree out of the count, even when it is expanded. The expansion
// of parent itself is not looked at, which lets the invisible root serve as the start.
int SourceTree::visibleRowCount(const QTreeWidgetItem *parent)
{
    if (!parent)
        return 0;
    int rows = 0;
    for (int i = 0; i < parent->childCount(); ++i) {
        const QTreeWidgetItem *child = parent->child(i);
        if (child->isHidden())
            continue;
        ++rows;
        if (child->isExpanded())
            rows += visibleRowCount(child);
    }
    return rows;
}

QSet<qint64> SourceTree::expandedIds(const QTreeWidget *tree)
{
    QSet<qint64> ids;
    if (!tree)
        return ids;
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget *>(tree)); *it; ++it) {
        if ((*it)->isExpanded())
            ids.insert(itemId(*it));
    }
    return ids;
}

// A row without a stored identifier reads as 0, so searching for 0 finds the first such row.
QTreeWidgetItem *SourceTree::findItem(const QTreeWidget *tree, qint64 id)
{
    if (!tree)
        return nullptr;
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget *>(tree)); *it; ++it) {
        if (itemId(*it) == id)
            return *it;
    }
    return nullptr;
}

void SourceTree::setCount(QTreeWidgetItem *item, int count)
{
    if (!item)
        return;
    item->setText(1, QString::number(count));
    item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    item->setForeground(1, Theme::color(Theme::textDim));
}

qint64 SourceTree::itemId(const QTreeWidgetItem *item)
{
    return item ? item->data(0, Qt::UserRole).toLongLong() : 0;
}

QByteArray SourceTree::rowPayload(qint64 id)
{
    return QByteArray::number(id);
}

// "42" gives 42, while "4x" and an empty payload give 0, so a receiver cannot tell an unreadable
// payload from identifier 0.
qint64 SourceTree::rowFromPayload(const QByteArray &payload)
{
    bool ok = false;
    const qint64 id = payload.toLongLong(&ok, 10);
    return ok ? id : 0;
}

// The photo format is tested first, so data carrying both formats is judged as photos.
bool SourceTree::acceptsDrag(const QMimeData *data, const QObject *source) const
{
    if (!data || !source)
        return false;
    // Photos come from any widget of this program (a grid, the filmstrip);
    // a row only from this tree, where its identifier means what it says.
    if (data->hasFormat(photoFormat()))
        return source->isWidgetType();
    if (data->hasFormat(rowFormat()))
        return source == this || source == viewport();
    return false;
}

// The position plays no part yet. A widget that ignores the enter event gets no move events, so
// refusing photos over the empty area here would keep them from ever reaching a row.
bool SourceTree::dragEnterWith(const QMimeData *data, const QObject *source)
{
    return acceptsDrag(data, source);
}

// Photos need a row under the pointer, a dragged row does not. Over the empty area a row drag is
// therefore accepted with no highlight, while photos are refused until the pointer reaches a row.
bool SourceTree::dragMoveTo(const QMimeData *data, const QObject *source, const QPoint &position)
{
    QTreeWidgetItem *item = itemAt(position);
    const bool accepted = acceptsDrag(data, source)
                          && (data->hasFormat(photoFormat()) ? item != nullptr : data->hasFormat(rowFormat()));
    setDropTarget(accepted ? item : nullptr);
    return accepted;
}

void SourceTree::dragLeft()
{
    setDropTarget(nullptr);
}

bool SourceTree::dropAt(const QMimeData *data, const QObject *source, const QPoint &position)
{
    // Cleared first, so a refused drop leaves no highlight behind and receivers that rebuild the
    // rows start without one.
    setDropTarget(nullptr);
    if (!acceptsDrag(data, source))
        return false;
    QTreeWidgetItem *target = itemAt(position);
    if (data->hasFormat(photoFormat())) {
        if (target)
            Q_EMIT photosDropped(target, decodePhotoIds(data->data(photoFormat())));
        return true;
    }
    // A null target tells the receiver that the row was dropped on the empty area.
    Q_EMIT rowDropped(rowFromPayload(data->data(rowFormat())), target);
    return true;
}

QSize SourceTree::sizeHint() const
{
    return QSize(200, m_fittedHeight);
}

QSize SourceTree::minimumSizeHint() const
{
    return QSize(80, m_fittedHeight);
}

// The base class paints first so that the frame lies on top of the rows. Painting goes to the
// viewport, since that is the surface an item view draws on.
void SourceTree::paintEvent(QPaintEvent *event)
{
    QTreeWidget::paintEvent(event);
    if (!m_dropTarget)
        return;
    QRect rect = visualItemRect(m_dropTarget);
    // A row under a collapsed parent has no visible rectangle.
    if (rect.isEmpty())
        return;
    rect.setLeft(0);
    rect.setRight(viewport()->width() - 1);
    // A one-pixel outline reaches one pixel past the rectangle's width and height. In a viewport
    // 200 wide the right edge moves from 199 to 198, so the line lands on column 199 and stays
    // visible.
    rect.adjust(0, 0, -1, -1);
    QPainter painter(viewport());
    painter.setPen(QPen(Theme::color(Theme::accent), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect);
}

void SourceTree::dragEnterEvent(QDragEnterEvent *event)
{
    if (dragEnterWith(event->mimeData(), event->source()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void SourceTree::dragMoveEvent(QDragMoveEvent *event)
{
    if (dragMoveTo(event->mimeData(), event->source(), event->position().toPoint()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void SourceTree::dragLeaveEvent(QDragLeaveEvent *event)
{
    Q_UNUSED(event);
    dragLeft();
}

// The base handler is not called on any path, so QTreeWidget never moves or inserts items by
// itself.
void SourceTree::dropEvent(QDropEvent *event)
{
    const QMimeData *data = event->mimeData();
    if (!dropAt(data, event->source(), event->position().toPoint())) {
        event->ignore();
        return;
    }
    if (data->hasFormat(photoFormat())) {
        event->acceptProposedAction();
        return;
    }
    // The ignore action keeps a dragging view from deleting the row on its
    // side: the panel rebuilds its rows after the catalog changed.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
}

QStringList SourceTree::mimeTypes() const
{
    return {rowFormat()};
}

// The new object has no parent; whoever asked for it, normally Qt's drag, takes ownership.
QMimeData *SourceTree::mimeData(const QList<QTreeWidgetItem *> &items) const
{
    if (items.isEmpty() || !items.first())
        return nullptr;
    auto *data = new QMimeData;
    data->setData(rowFormat(), rowPayload(itemId(items.first())));
    return data;
}

// Move events arrive far more often than the row changes, so an unchanged target asks for no
// repaint. update() only schedules painting, which makes it usable while rows are being removed.
void SourceTree::setDropTarget(QTreeWidgetItem *item)
{
    if (m_dropTarget == item)
        return;
    m_dropTarget = item;
    viewport()->update();
}

// Runs before the removal, while the indexes are still valid. If the highlight is on a child of
// top-level row 3 and top-level rows 2 to 4 go, the child's own parent does not match; the next
// step up finds row 3 within the range and clears the highlight.
void SourceTree::forgetDropTargetBelow(const QModelIndex &parent, int first, int last)
{
    if (!m_dropTarget)
        return;
    // The highlighted row goes when it, or one of its ancestors, is among
    // the removed rows.
    for (QTreeWidgetItem *item = m_dropTarget; item; item = item->parent()) {
        const QModelIndex index = indexFromItem(item);
        if (index.parent() == parent && index.row() >= first && index.row() <= last) {
            setDropTarget(nullptr);
            return;
        }
    }
}

} // namespace pk::ui
