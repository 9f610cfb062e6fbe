// Layout, painting and input of the photo grid and the filmstrip row.
#include "ui/library/photogridview.h"

#include "catalog/photorecord.h"
#include "services/photolistmodel.h"
#include "services/selectionmodel.h"
#include "ui/library/libraryquery.h"
#include "ui/library/librarytexts.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"
#include "ui/widgets/boxshrink.h"
#include "ui/widgets/markpickers.h"

#include <QApplication>
#include <QDrag>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QLocale>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QRegion>
#include <QScrollBar>
#include <QSet>
#include <QToolTip>
#include <QtEvents>

#include <algorithm>
#include <cmath>

namespace pk::ui {

using pk::services::PhotoListModel;
using pk::services::SelectionModel;

// Positions are not stored: layoutMetrics and cellRect derive them from the row count, the
// viewport size and the scroll value, and painting, hit testing and scrolling share them. Model
// signals lead to updateScrollBars or repaintRows, and paintEvent then draws the visible rows
// through paintCell, which fills m_pixmapCache. Mouse and keyboard input changes the selection
// model or emits signals, and ratings, flags and the photo order are not written here. Whatever
// changes the row count or the cell size has to be followed by updateScrollBars, because the
// visible range is read back from the scroll bars.
const char *const PhotoGridView::kPhotoIdsMimeType = "application/x-pkor-photo-ids";

namespace {

// Rounds to the nearest integer, halves away from zero.
int roundHalfAway(double value)
{
    return int(std::lround(value));
}

// Draws a named icon as Icons::paint does, from the icon pixmap cache: the
// grid paints flags and badges on hundreds of cells per frame, and parsing and
// rendering the drawing each time would dominate the paint.
void paintIcon(QPainter &painter, const QRect &rect, const QString &name, const QColor &color, double ratio)
{
    // The pixmap is requested in the opaque colour and the colour's alpha is applied as painter
    // opacity below, so one cached pixmap serves every alpha of a colour. A colour with alpha 150
    // is drawn at 150/255, about 0.59 of the opacity the painter already had.
    QColor opaque = color;
    opaque.setAlpha(255);
    const QSize deviceSize(std::max(1, roundHalfAway(rect.width() * ratio)),
                           std::max(1, roundHalfAway(rect.height() * ratio)));
    const QPixmap pixmap = Icons::cachedPixmap(name, deviceSize, ratio, opaque);
    if (pixmap.isNull())
        return;
    // The incoming opacity is multiplied, not replaced, and put back at the end, so an icon drawn
    // by an already faded painter stays faded and later drawing is unaffected.
    const qreal opacity = painter.opacity();
    if (color.alpha() < 255)
        painter.setOpacity(opacity * color.alphaF());
    painter.drawPixmap(QRectF(rect), pixmap, QRectF(pixmap.rect()));
    painter.setOpacity(opacity);
}


} // namespace

// The mode is fixed here and decides which axis scrolls. The bar of the scrolling axis is always
// on and the other always off, so a bar appearing or vanishing can't change the viewport size and
// with it the metrics that set the bar's range.
PhotoGridView::PhotoGridView(Mode mode, QWidget *parent)
    : QAbstractScrollArea(parent)
    , m_mode(mode)
{
    // The limit is in KiB, so the cost given with each insert in paintCell has to be in KiB too.
    m_pixmapCache.setMaxCost(kPixmapCacheKiB);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    // Without tracking, move events arrive only while a button is held, which is all
    // mouseMoveEvent needs to detect a drag.
    viewport()->setMouseTracking(false);
    viewport()->setAutoFillBackground(false);
    // The paint event covers every exposed pixel (cells or background), so
    // nothing needs to be cleared first and scrolled pixels can be moved.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent, true);
    if (m_mode == Grid) {
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    } else {
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        m_cellStyle = Standard;
    }
    // The button is a child of the viewport, so updateEmptyButton places it in viewport
    // coordinates, the same ones paintEmptyState uses for the text above it.
    m_emptyButton = new QPushButton(viewport());
    m_emptyButton->hide();
    connect(m_emptyButton, &QPushButton::clicked, this, &PhotoGridView::emptyActionClicked);
    Theme::repaintOnChange(viewport());
    updateScrollBars();
}

PhotoGridView::~PhotoGridView() = default;

// Drops the connections to the old model before taking the new one, so a model that is still alive
// elsewhere no longer drives this view. The pixmap cache and the anchor hold photo ids that belong
// to the old list and are reset with it. Null is allowed and leaves an empty view.
void PhotoGridView::setModel(PhotoListModel *model)
{
    for (const QMetaObject::Connection &connection : std::as_const(m_modelConnections))
        disconnect(connection);
    m_modelConnections.clear();
    m_model = model;
    m_pixmapCache.clear();
    m_anchor = 0;
    if (model) {
        // Changes that can alter the number or order of rows recompute the scroll range and
        // repaint everything, while dataChanged repaints just the affected cells. The destroyed
        // signal is queued so that the update runs after the model's destructor has finished, not
        // in the middle of it.
        m_modelConnections << connect(model, &QAbstractItemModel::modelReset, this, &PhotoGridView::updateScrollBars)
                           << connect(model, &QAbstractItemModel::rowsInserted, this, &PhotoGridView::updateScrollBars)
                           << connect(model, &QAbstractItemModel::rowsRemoved, this, &PhotoGridView::updateScrollBars)
                           << connect(model, &QAbstractItemModel::layoutChanged, this,
                                      &PhotoGridView::updateScrollBars)
                           << connect(model, &QAbstractItemModel::dataChanged, this, &PhotoGridView::repaintRows)
                           << connect(model, &QObject::destroyed, this, &PhotoGridView::updateScrollBars,
                                      Qt::QueuedConnection);
    }
    updateScrollBars();
}

PhotoListModel *PhotoGridView::model() const
{
    return m_model.data();
}

// Selection changes repaint the whole viewport, since one click can change the colours of many
// cells. A change of the active photo also scrolls it into view, whoever made the change, so a
// view sharing the selection model with another one follows it.
void PhotoGridView::setSelectionModel(SelectionModel *selection)
{
    for (const QMetaObject::Connection &connection : std::as_const(m_selectionConnections))
        disconnect(connection);
    m_selectionConnections.clear();
    m_selection = selection;
    if (selection) {
        m_selectionConnections << connect(selection, &SelectionModel::changed, viewport(),
                                          qOverload<>(&QWidget::update))
                               << connect(selection, &SelectionModel::activeChanged, this, [this](PhotoId id) {
                                      if (id != 0 && m_model)
                                          scrollTo(m_model->rowOf(id));
                                  })
                               // Its marks go with it: scrolling moves the pixels
                               // on screen rather than painting them again.
                               << connect(selection, &QObject::destroyed, viewport(),
                                          qOverload<>(&QWidget::update));
    }
    viewport()->update();
}

SelectionModel *PhotoGridView::selectionModel() const
{
    return m_selection.data();
}

void PhotoGridView::setThumbnailSize(int size)
{
    // The size is clamped to 96 to 420 before the comparison, so a request beyond a limit that is
    // already reached returns early without a repaint.
    size = std::clamp(size, 96, 420);
    if (size == m_thumbnailSize)
        return;
    // The first visible photo has to be read before the size changes, because it is computed from
    // the current metrics. Afterwards the row that now holds it goes to the top: if photo 12 was
    // first and the new size gives 4 columns, the grid scrolls to row 3. The scroll range must be
    // updated before the value is set, or the old range would cut it off.
    const int first = firstVisibleIndex();
    m_thumbnailSize = size;
    updateScrollBars();
    if (m_mode == Grid && first >= 1) {
        const GridMetrics metrics = layoutMetrics();
        verticalScrollBar()->setValue((first / metrics.columns) * metrics.cellHeight);
    }
}

void PhotoGridView::setCellStyle(CellStyle style)
{
    if (style == m_cellStyle)
        return;
    // The style takes part in the cell height (Expanded adds 34 pixels), so the scroll range is
    // recomputed and not just the picture repainted.
    m_cellStyle = style;
    updateScrollBars();
}

QString PhotoGridView::emptyButtonText() const
{
    return m_emptyButton->text();
}

void PhotoGridView::setEmptyState(const QString &text, const QString &buttonText)
{
    m_emptyText = text;
    m_emptyButton->setText(buttonText);
    updateEmptyButton();
    viewport()->update();
}

// Governs drops only: acceptsDrop and requestReorder check it, while drags still start when it is
// off, so photos can be dragged to other targets.
void PhotoGridView::setReorderEnabled(bool enabled)
{
    m_reorderEnabled = enabled;
}

void PhotoGridView::setDevicePixelRatioOverride(double ratio)
{
    m_ratioOverride = ratio;
    viewport()->update();
}

int PhotoGridView::pixmapCacheCost() const
{
    return int(m_pixmapCache.totalCost());
}

// Returns the pixmap by value, so the caller's copy stays valid when the cache later evicts the
// entry. The lookup also counts as a use and keeps the entry in the cache longer.
QPixmap PhotoGridView::cachedPixmap(PhotoId id) const
{
    const CachedThumbnail *entry = m_pixmapCache.object(id);
    return entry ? entry->pixmap : QPixmap();
}

QSize PhotoGridView::sizeHint() const
{
    return m_mode == Grid ? QSize(640, 480) : QSize(640, 112);
}

QSize PhotoGridView::minimumSizeHint() const
{
    return m_mode == Grid ? QSize(160, 120) : QSize(120, 72);
}

// ---------------------------------------------------------------------------
// Geometry

int PhotoGridView::rowCount() const
{
    return m_model ? int(m_model->ids().size()) : 0;
}

// Gives 0 for a row outside the list or without a model. Id 0 stands for "no photo" throughout
// this code, also in the signals.
PhotoGridView::PhotoId PhotoGridView::idAt(int row) const
{
    if (!m_model || row < 0 || row >= m_model->ids().size())
        return 0;
    return m_model->ids().at(row);
}

double PhotoGridView::pixelRatio() const
{
    // An override of 0 or less means none, and the viewport's own ratio applies.
    return m_ratioOverride > 0.0 ? m_ratioOverride : viewport()->devicePixelRatioF();
}

// The source of the cell geometry for both modes. The lower bounds keep cell sizes and the column
// count at 1 or more even in a viewport of zero size, and the callers divide by these values
// without a check of their own.
PhotoGridView::GridMetrics PhotoGridView::layoutMetrics() const
{
    GridMetrics metrics;
    const int n = rowCount();
    const QSize size = viewport()->size();
    if (m_mode == Filmstrip) {
        metrics.cellHeight = std::max(size.height(), 32);
        // The strip's cells follow its height: a viewport 100 pixels high gives cells 108 wide.
        // The thumbnail size plays no part here.
        metrics.cellWidth = std::max(roundHalfAway(metrics.cellHeight * 1.08), 40);
        metrics.columns = std::max(n, 1);
        metrics.rows = n > 0 ? 1 : 0;
    } else {
        // As many columns as fit at the wanted size, then the cells widen to fill the rest. A
        // width of 1000 at size 160 gives 6 columns with cellWidth 166, and 20 photos then need
        // (20 + 5) / 6 = 4 rows.
        metrics.columns = std::max(size.width() / m_thumbnailSize, 1);
        metrics.cellWidth = std::max(size.width() / metrics.columns, 1);
        metrics.cellHeight = metrics.cellWidth + (m_cellStyle == Expanded ? 34 : 0);
        metrics.rows = (n + metrics.columns - 1) / metrics.columns;
    }
    return metrics;
}

// Gives the cell in viewport coordinates, with the scroll value already subtracted, so cells
// scrolled out of view have positions outside the viewport. An invalid row gives an empty
// rectangle, which cellLayout passes on.
QRect PhotoGridView::cellRect(int row) const
{
    const int n = rowCount();
    if (row < 0 || row >= n)
        return {};
    const GridMetrics metrics = layoutMetrics();
    if (m_mode == Filmstrip)
        return QRect(row * metrics.cellWidth - horizontalScrollBar()->value(), 0, metrics.cellWidth,
                     metrics.cellHeight);
    const int c = row % metrics.columns;
    const int r = row / metrics.columns;
    const qint64 w = viewport()->width();
    // Each edge is computed from the full width, not from cellWidth, so that the division
    // remainder is spread and no gap is left at the right. A width of 1000 in 6 columns gives
    // edges 0, 166, 333, 500, 666, 833 and 1000, so cells are 166 or 167 wide. The product is
    // 64-bit to rule out overflow.
    const int x0 = int(w * c / metrics.columns);
    const int x1 = int(w * (c + 1) / metrics.columns);
    return QRect(x0, r * metrics.cellHeight - verticalScrollBar()->value(), x1 - x0, metrics.cellHeight);
}

// The way back from a viewport point to a row. It gives -1 outside the viewport, in the empty
// places after the last photo and below the last line, and callers take -1 as a click on the
// background.
int PhotoGridView::indexAt(const QPoint &p) const
{
    const int n = rowCount();
    if (n == 0 || !viewport()->rect().contains(p))
        return -1;
    const GridMetrics metrics = layoutMetrics();
    qint64 row;
    if (m_mode == Filmstrip) {
        row = (qint64(p.x()) + horizontalScrollBar()->value()) / metrics.cellWidth;
    } else {
        const qint64 w = std::max(viewport()->width(), 1);
        const qint64 column = std::min<qint64>(metrics.columns - 1, metrics.columns * qint64(p.x()) / w);
        row = column + qint64(metrics.columns) * ((qint64(p.y()) + verticalScrollBar()->value()) / metrics.cellHeight);
    }
    return row >= 0 && row < n ? int(row) : -1;
}

int PhotoGridView::firstVisibleIndex() const
{
    const int n = rowCount();
    if (n == 0)
        return 0;
    const GridMetrics metrics = layoutMetrics();
    const int index = m_mode == Filmstrip ? horizontalScrollBar()->value() / metrics.cellWidth
                                          : (verticalScrollBar()->value() / metrics.cellHeight) * metrics.columns;
    return std::clamp(index, 0, n - 1);
}

int PhotoGridView::lastVisibleIndex() const
{
    const int n = rowCount();
    if (n == 0)
        return -1;
    const GridMetrics metrics = layoutMetrics();
    if (m_mode == Filmstrip) {
        const int index = (horizontalScrollBar()->value() + viewport()->width() - 1) / metrics.cellWidth;
        return std::clamp(index, 0, n - 1);
    }
    const int lastRow = (verticalScrollBar()->value() + viewport()->height() - 1) / metrics.cellHeight;
    const qint64 end = std::min<qint64>(qint64(lastRow + 1) * metrics.columns, n);
    return std::max(int(end) - 1, 0);
}

// Recomputes the scroll range from the current metrics and must run after every change of row
// count, cell style, thumbnail size or viewport size. A shrinking range makes the bar pull its
// value back, so the view can't stay scrolled past the end. The full update is needed because
// cells may have moved without any scrolling.
void PhotoGridView::updateScrollBars()
{
    const GridMetrics metrics = layoutMetrics();
    const int n = rowCount();
    if (m_mode == Filmstrip) {
        const qint64 extent = qint64(n) * metrics.cellWidth - viewport()->width();
        // The extent is computed in 64 bits and then clamped: content smaller than the viewport
        // gives range 0, and an extent beyond INT_MAX is cut off there.
        horizontalScrollBar()->setRange(0, int(std::clamp<qint64>(extent, 0, INT_MAX)));
        horizontalScrollBar()->setPageStep(viewport()->width());
        horizontalScrollBar()->setSingleStep(std::max(metrics.cellWidth / 2, 8));
    } else {
        const qint64 extent = qint64(metrics.rows) * metrics.cellHeight - viewport()->height();
        verticalScrollBar()->setRange(0, int(std::clamp<qint64>(extent, 0, INT_MAX)));
        verticalScrollBar()->setPageStep(viewport()->height());
        verticalScrollBar()->setSingleStep(std::max(metrics.cellHeight / 4, 8));
    }
    updateEmptyButton();
    viewport()->update();
}

void PhotoGridView::scrollTo(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    const GridMetrics metrics = layoutMetrics();
    QScrollBar *bar = m_mode == Filmstrip ? horizontalScrollBar() : verticalScrollBar();
    const int start = m_mode == Filmstrip ? row * metrics.cellWidth : (row / metrics.columns) * metrics.cellHeight;
    const int extent = m_mode == Filmstrip ? metrics.cellWidth : metrics.cellHeight;
    const int viewExtent = m_mode == Filmstrip ? viewport()->width() : viewport()->height();
    const int value = bar->value();
    if (start < value)
        bar->setValue(start);
    else if (start + extent > value + viewExtent)
        bar->setValue(start + extent - viewExtent);
}

void PhotoGridView::scrollToActive()
{
    if (!m_model || !m_selection || m_selection->active() == 0)
        return;
    scrollTo(m_model->rowOf(m_selection->active()));
}

// Places the parts of a cell for both painting and hit testing, so a mark that moves here moves
// its click area too. A part the style doesn't show keeps an empty rectangle, and paintCell and
// mousePressEvent take an empty rectangle as "not there".
PhotoGridView::CellLayout PhotoGridView::cellLayout(int row) const
{
    CellLayout layout;
    layout.cell = cellRect(row);
    const QRect &cell = layout.cell;
    if (cell.isEmpty())
        return layout;
    const int x = cell.x();
    const int y = cell.y();
    const int right = cell.right();
    const int bottom = cell.bottom();
    const int width = cell.width();
    if (m_mode == Filmstrip) {
        layout.starSize = 9;
        const int h = cell.height();
        // Strips lower than 72 pixels give up the stars and the label swatch, and the picture
        // takes their room. From 72 on, 19 pixels at the bottom are kept free for them.
        layout.thumbnailArea = h < 72 ? cell.adjusted(5, 5, -6, -5) : cell.adjusted(5, 5, -6, -19);
        if (h >= 72) {
            layout.ratingRect = QRect(x + 6, bottom - 16, RatingEdit::starsWidth(9), 14);
            layout.labelRect = QRect(right - 20, bottom - 13, 14, 8);
        }
        layout.flagRect = QRect(x + 6, y + 6, 14, 14);
        return layout;
    }
    // The margin grows with the cell between 6 and 14 pixels: a cell 166 wide gets 10, one 96 wide
    // gets 6, and from 224 on it stays at 14.
    const int d = std::max(std::min(width / 16, 14), 6);
    if (m_cellStyle == ThumbnailOnly) {
        layout.thumbnailArea = cell.adjusted(d, d, -d - 1, -d - 1);
        return layout;
    }
    int top;
    if (m_cellStyle == Expanded) {
        layout.headerRect = QRect(x + d, y + 5, width - 2 * d - 1, 30);
        layout.flagRect = QRect(x + d, y + 20, 16, 16);
        top = y + 38;
    } else {
        layout.flagRect = QRect(x + 5, y + 5, 16, 16);
        top = y + d;
    }
    layout.starSize = width < 150 ? 10 : 12;
    // The 23 pixels taken off keep the picture clear of the star row. In a standard cell 166 high
    // at y 0, the area covers 10 to 141 and the stars start at 144.
    layout.thumbnailArea = QRect(x + d, top, width - 2 * d - 1, bottom - top - 23);
    layout.ratingRect = QRect(x + d, bottom - 21, RatingEdit::starsWidth(layout.starSize), 18);
    layout.labelRect = QRect(right - d - 18, bottom - 17, 18, 10);
    return layout;
}

// Fits a picture of the given aspect (width / height) into the area, centred, trying the full
// width first. In 200 × 150, aspect 1.5 gives 200 × 133, while aspect 0.75 would need a height of
// 267 and so becomes 113 × 150. The negated comparison also catches NaN, and then the area is
// returned whole.
QRect PhotoGridView::fitRect(const QRect &area, double aspect)
{
    if (area.isEmpty() || !(aspect > 0.0))
        return area;
    int w = area.width();
    int h = roundHalfAway(w / aspect);
    if (h > area.height()) {
        h = area.height();
        w = roundHalfAway(h * aspect);
    }
    w = std::max(w, 1);
    h = std::max(h, 1);
    return QRect(area.x() + (area.width() - w) / 2, area.y() + (area.height() - h) / 2, w, h);
}

QImage PhotoGridView::thumbnailAt(int row) const
{
    if (!m_model)
        return {};
    return m_model->data(m_model->index(row), PhotoListModel::ThumbnailRole).value<QImage>();
}

// The last picture painted of a missing photo, as long as the cache still holds it. For a photo
// that is not missing it is null, so that a stale picture never stands in for a thumbnail that is
// still on its way.
QPixmap PhotoGridView::keptPixmap(int row) const
{
    if (!m_model || !m_model->data(m_model->index(row), PhotoListModel::MissingRole).toBool())
        return {};
    return cachedPixmap(idAt(row));
}

// Finds where the picture goes, with the aspect taken from the best source there is: the
// thumbnail, then the kept pixmap, then the model's aspect ratio, and at last 1.5. Having the
// model's ratio early means the placeholder usually has the shape of the coming picture. The image
// is handed out too, so paintCell needn't ask the model twice.
QRect PhotoGridView::fittedThumbnail(int row, const CellLayout &layout, QImage *image) const
{
    const QImage thumbnail = thumbnailAt(row);
    double aspect = 0.0;
    QPixmap kept;
    if (!thumbnail.isNull() && thumbnail.height() > 0)
        aspect = double(thumbnail.width()) / thumbnail.height();
    else if (kept = keptPixmap(row); !kept.isNull())
        aspect = double(kept.width()) / kept.height();
    else if (m_model)
        aspect = m_model->data(m_model->index(row), PhotoListModel::AspectRatioRole).toDouble();
    if (image)
        *image = thumbnail;
    return fitRect(layout.thumbnailArea, aspect > 0.0 ? aspect : 1.5);
}

QRect PhotoGridView::stackBadgeRect(const QRect &fitted, int count)
{
    // The width follows the number of digits: 28 for one, 34 for two, 40 for more. The mouse code
    // calls this as well, so the click area matches the badge drawn.
    const int w = count < 10 ? 28 : count < 100 ? 34 : 40;
    return QRect(fitted.x() + 3, fitted.y() + 3, w, 16);
}

// ---------------------------------------------------------------------------
// Painting

void PhotoGridView::repaintRows(const QModelIndex &topLeft, const QModelIndex &bottomRight)
{
    // Narrows the changed rows to the visible ones, so thumbnails arriving for photos off screen
    // cost no repaint. When more than 65 visible rows changed, one update of the whole viewport
    // replaces the many small ones.
    if (!m_model || rowCount() == 0)
        return;
    const int lo = std::max(topLeft.row(), firstVisibleIndex());
    const int hi = std::min(bottomRight.row(), lastVisibleIndex());
    if (hi < lo)
        return;
    if (hi - lo > 64) {
        viewport()->update();
        return;
    }
    const QRect visible = viewport()->rect();
    for (int row = lo; row <= hi; ++row) {
        const QRect cell = cellRect(row);
        if (cell.intersects(visible))
            viewport()->update(cell);
    }
}

void PhotoGridView::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    const QRect exposed = event->rect();
    const int n = rowCount();
    if (n > 0) {
        // The cells tile the viewport and paint every pixel of their own
        // rectangle, so the background goes only where no cell lies.
        const int first = firstVisibleIndex();
        const int last = lastVisibleIndex();
        const int columns = m_mode == Grid ? std::max(1, layoutMetrics().columns) : n;
        // Starts from the exposed area and takes away one rectangle per line of cells. What
        // remains, such as the places after the last photo, is filled here. It has to be filled,
        // because the viewport is marked opaque and is not cleared before painting.
        QRegion background(exposed);
        for (int row = first; row <= last;) {
            // One band per line of cells (the whole strip in the filmstrip).
            const int end = std::min(last, row - row % columns + columns - 1);
            background -= cellRect(row).united(cellRect(end));
            row = end + 1;
        }
        for (const QRect &rect : background)
            painter.fillRect(rect, Theme::color(Theme::gridBackground));
        painter.setRenderHint(QPainter::Antialiasing, true);
        for (int row = first; row <= last; ++row) {
            const CellLayout layout = cellLayout(row);
            if (!layout.cell.intersects(exposed))
                continue;
            // The clip keeps a cell's frame and badges out of its neighbours. This matters because
            // a cell may be repainted alone, and anything spilled over it would stay behind. The
            // save and restore also undo the pens, fonts and opacity that paintCell leaves set.
            painter.save();
            painter.setClipRect(layout.cell);
            paintCell(painter, row, layout);
            painter.restore();
        }
        if (m_dropRow >= 0) {
            const QRect last = cellRect(n - 1);
            // The insertion bar stands at the left edge of the cell the drop goes before. For a
            // drop after the last photo there is no such cell, so the last one is shifted by its
            // own width. It is drawn after the cells, or they would cover it.
            const QRect ref = m_dropRow < n ? cellRect(m_dropRow) : last.translated(last.width(), 0);
            painter.fillRect(QRect(ref.x() - 1, ref.y() + 4, 3, ref.height() - 8), Theme::color(Theme::accent));
        }
        return;
    }
    painter.fillRect(exposed, Theme::color(Theme::gridBackground));
    paintEmptyState(painter);
}

void PhotoGridView::paintEmptyState(QPainter &painter)
{
    if (m_emptyText.isEmpty())
        return;
    painter.setPen(Theme::color(Theme::textDim));
    QFont font = Theme::font();
    font.setPointSizeF(font.pointSizeF() + 2);
    painter.setFont(font);
    QRect rect = viewport()->rect().adjusted(24, 0, -24, 0);
    if (m_emptyButton->isVisible()) {
        rect.setBottom(m_emptyButton->y() - 12);
        painter.drawText(rect, Qt::AlignHCenter | Qt::AlignBottom | Qt::TextWordWrap, m_emptyText);
    } else {
        painter.drawText(rect, Qt::AlignCenter | Qt::TextWordWrap, m_emptyText);
    }
}

void PhotoGridView::paintCell(QPainter &painter, int row, const CellLayout &layout)
{
    // Runs only from paintEvent when there are rows, which implies a model, so m_model is used
    // without a check. The steps below are in painting order, and later marks lie over earlier
    // ones.
    const pk::catalog::PhotoRecord record = m_model->recordAt(row);
    const PhotoId id = idAt(row);
    const bool grid = m_mode == Grid;

    // 1. Colours and the cell.
    const bool selected = m_selection && m_selection->isSelected(id);
    // Only a selected photo counts as active, and since selected is false without a selection
    // model, the test also guards the access to it.
    const bool active = selected && m_selection->active() == id;
    const QColor cellColor = Theme::color(active ? Theme::gridCellActive
                                          : selected ? Theme::gridCellSelected
                                                     : Theme::gridCell);
    const bool lightCell = cellColor.lightness() > 128;
    // Text and marks on a light cell take the role made to stand out on
    // every light cell shade; the grid background is too pale for that.
    const QColor textColor = lightCell ? Theme::color(Theme::gridCellMark) : Theme::color(Theme::text);
    QColor dimColor = textColor;
    dimColor.setAlpha(150);
    QColor badgeFill = Theme::color(Theme::gridBackground);
    badgeFill.setAlpha(215);
    // The cell, with its right and bottom pixel lines in the background
    // colour as the separators between cells.
    const QColor background = Theme::color(Theme::gridBackground);
    const QRect &c = layout.cell;
    // A translucent cell colour needs the background under it first, or the old pixels would show
    // through in a viewport that is not cleared.
    if (cellColor.alpha() < 255)
        painter.fillRect(c, background);
    painter.fillRect(c.adjusted(0, 0, -1, -1), cellColor);
    painter.fillRect(QRect(c.right(), c.top(), 1, c.height()), background);
    painter.fillRect(QRect(c.left(), c.bottom(), c.width() - 1, 1), background);
    const double ratio = pixelRatio();

    // 2. The thumbnail, or a placeholder while there is none (a missing
    // photo keeps the last one painted).
    QImage image;
    const QRect fitted = fittedThumbnail(row, layout, &image);
    const QPixmap kept = image.isNull() ? keptPixmap(row) : QPixmap();
    if (image.isNull() && kept.isNull()) {
        painter.fillRect(fitted, Theme::color(Theme::gridBackground));
    } else if (image.isNull()) {
        if (record.flag == Flag::Rejected)
            painter.setOpacity(0.4);
        painter.drawPixmap(QRectF(fitted), kept, QRectF(kept.rect()));
        painter.setOpacity(1.0);
    } else {
        if (record.flag == Flag::Rejected)
            painter.setOpacity(0.4);
        // The size in device pixels, so pictures stay sharp on high-density screens. A fitted area
        // of 300 × 200 at ratio 2 wants 600 × 400; a thumbnail of 256 × 171 caps that at 256 ×
        // 171.
        QSize target(std::max(1, roundHalfAway(fitted.width() * ratio)),
                     std::max(1, roundHalfAway(fitted.height() * ratio)));
        // A cached pixmap never holds more pixels than the thumbnail itself;
        // the painter scales it up when the cell is larger.
        if (target.width() > image.width() || target.height() > image.height())
            target = target.scaled(image.size(), Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
        const CachedThumbnail *cached = m_pixmapCache.object(id);
        QPixmap pixmap;
        // A cached pixmap is reused only if it came from the very same image and has the wanted
        // size, so a new thumbnail, a resized cell or another pixel ratio makes a new one. The
        // entry is keyed by photo id, and the new one replaces the old.
        if (cached && cached->imageKey == image.cacheKey() && cached->pixmap.size() == target) {
            pixmap = cached->pixmap;
        } else {
            pixmap = QPixmap::fromImage(boxShrink(image, target));
            pixmap.setDevicePixelRatio(ratio);
            auto *entry = new CachedThumbnail{pixmap, image.cacheKey()};
            // The cost is the memory in KiB, rounded up and at least 1: 400 × 300 pixels at 32
            // bits are 480000 bytes and cost 469. The insert may delete the entry at once if it is
            // too large for the cache, so the local pixmap is drawn and not the entry.
            const qint64 bytes = qint64(pixmap.width()) * pixmap.height() * std::max(pixmap.depth(), 8) / 8;
            m_pixmapCache.insert(id, entry, qint64(std::max<qint64>(1, (bytes + 1023) / 1024)));
        }
        // When the pixmap has exactly the device size of the target it is drawn at its place
        // without scaling, which keeps it sharp. Otherwise, as for a thumbnail smaller than its
        // cell, the painter stretches it to the fitted rectangle.
        if (pixmap.size() == QSize(roundHalfAway(fitted.width() * ratio), roundHalfAway(fitted.height() * ratio)))
            painter.drawPixmap(fitted.topLeft(), pixmap);
        else
            painter.drawPixmap(QRectF(fitted), pixmap, QRectF(pixmap.rect()));
        painter.setOpacity(1.0);
    }

    // 3. Frame: the colour label, or a thin border.
    const int labelIndex = colorLabelFromName(record.label);
    painter.setBrush(Qt::NoBrush);
    if (labelIndex != 0) {
        // Label index 0 means no label. The square cap and miter join keep the corners of the
        // thicker frame sharp.
        QPen pen(Theme::labelColor(labelIndex), 2);
        pen.setCapStyle(Qt::SquareCap);
        pen.setJoinStyle(Qt::MiterJoin);
        painter.setPen(pen);
        painter.drawRect(fitted.adjusted(-2, -2, 1, 1));
    } else {
        painter.setPen(QPen(Theme::color(Theme::border), 1));
        painter.drawRect(fitted.adjusted(-1, -1, 0, 0));
    }

    // 4. Stack badge on the top photo of a stack.
    const int stackCount = m_model->data(m_model->index(row), PhotoListModel::StackCountRole).toInt();
    if (stackCount > 1 && fitted.width() > 48) {
        const QRect badge = stackBadgeRect(fitted, stackCount);
        painter.setPen(Qt::NoPen);
        painter.setBrush(badgeFill);
        painter.drawRoundedRect(badge, 3, 3);
        paintIcon(painter, QRect(badge.x() + 2, badge.y() + 2, 12, 12), QStringLiteral("stack"),
                  Theme::color(Theme::textBright), ratio);
        painter.setFont(Theme::smallFont());
        painter.setPen(Theme::color(Theme::textBright));
        painter.drawText(badge.adjusted(15, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter, QString::number(stackCount));
    }

    // 5. The folded corner of a virtual copy.
    if (record.masterId != 0 && fitted.width() > 32) {
        // A quarter of the picture's width, at most 14 pixels. The first triangle paints the
        // corner over in the cell colour, as if cut off, and the second draws the fold along the
        // same diagonal, so both have to use the same s.
        const int s = std::min(fitted.width() / 4, 14);
        const int l = fitted.left();
        const int b = fitted.bottom() + 1;
        painter.setPen(Qt::NoPen);
        painter.setBrush(cellColor);
        const QPoint cut[] = {QPoint(l, b), QPoint(l + s, b), QPoint(l, b - s)};
        painter.drawPolygon(cut, 3);
        painter.setBrush(Theme::color(Theme::textDim));
        const QPoint fold[] = {QPoint(l + s, b), QPoint(l, b - s), QPoint(l + s, b - s)};
        painter.drawPolygon(fold, 3);
    }

    // 6. Badges along the bottom edge, right to left, and the missing mark.
    if (fitted.width() > 40) {
        // Each badge takes 14 pixels plus a gap of 4, and painting stops when the next would pass
        // the left edge. The order of the calls is therefore the order of importance: on a narrow
        // picture the later ones are dropped.
        int bx = fitted.right() - 16;
        const int by = fitted.bottom() - 16;
        auto paintBadge = [&](const QString &icon, const QColor &color) {
            if (bx < fitted.left() + 2)
                return;
            const QRect square(bx, by, 14, 14);
            painter.setPen(Qt::NoPen);
            painter.setBrush(badgeFill);
            painter.drawRoundedRect(square.adjusted(-1, -1, 1, 1), 3, 3);
            paintIcon(painter, square, icon, color, ratio);
            bx -= 18;
        };
        if (record.hasAdjustments)
            paintBadge(QStringLiteral("badge-edited"), Theme::color(Theme::textBright));
        if (record.metadataDirty && grid && m_cellStyle == Expanded)
            paintBadge(QStringLiteral("export"), Theme::color(Theme::textDim));
        if (record.missing) {
            // The missing mark has its own place at the top right, so it doesn't compete with the
            // badges for room.
            const QRect square(fitted.right() - 16, fitted.top() + 3, 14, 14);
            painter.setPen(Qt::NoPen);
            painter.setBrush(badgeFill);
            painter.drawRoundedRect(square.adjusted(-1, -1, 1, 1), 3, 3);
            paintIcon(painter, square, QStringLiteral("badge-missing"), Theme::color(Theme::warning), ratio);
        }
    }

    // 7. Header of the expanded style: row number, file name, info line.
    const QRect &h = layout.headerRect;
    if (!h.isEmpty()) {
        QFont numberFont = Theme::boldFont();
        numberFont.setPointSizeF(numberFont.pointSizeF() + 3);
        const QString number = QString::number(row + 1);
        const int advance = QFontMetrics(numberFont).horizontalAdvance(number);
        painter.setFont(numberFont);
        painter.setPen(dimColor);
        painter.drawText(QRect(h.x(), h.y() - 2, advance + 6, 18), Qt::AlignLeft | Qt::AlignVCenter, number);

        const QFont nameFont = Theme::font();
        const QRect nameRect(h.x() + advance + 6, h.y(), h.width() - advance - 6, 15);
        painter.setFont(nameFont);
        painter.setPen(textColor);
        painter.drawText(nameRect, Qt::AlignRight | Qt::AlignVCenter,
                         QFontMetrics(nameFont).elidedText(record.fileName, Qt::ElideMiddle, nameRect.width()));

        // A width of 0 or less counts as unknown, and the info line then shows only the copy name,
        // if there is one.
        const QString dims = record.width > 0 ? QStringLiteral("%1 × %2").arg(record.width).arg(record.height)
                                              : QString();
        QString info;
        if (!record.copyName.isEmpty() && !dims.isEmpty())
            info = record.copyName + QStringLiteral("  ·  ") + dims;
        else if (dims.isEmpty())
            info = record.copyName;
        else
            info = dims;
        const QFont smallFont = Theme::smallFont();
        painter.setFont(smallFont);
        painter.setPen(dimColor);
        // Elided on the left, so that in a narrow cell the copy name is shortened first and the
        // dimensions at the end stay readable.
        painter.drawText(QRect(h.x() + 20, h.y() + 15, h.width() - 20, 15), Qt::AlignRight | Qt::AlignVCenter,
                         QFontMetrics(smallFont).elidedText(info, Qt::ElideLeft, h.width() - 20));
    }

    // 8. Flag.
    if (!layout.flagRect.isEmpty()) {
        const Flag flag = shownFlag(record.flag);
        // In the filmstrip the flag lies on top of the picture and needs a backing to be readable
        // on any content. In the grid it stands on the cell itself.
        if (!grid && flag != Flag::Unflagged) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(badgeFill);
            painter.drawRoundedRect(layout.flagRect.adjusted(-1, -1, 1, 1), 3, 3);
        }
        if (flag == Flag::Picked) {
            const QColor color = grid && lightCell ? textColor : Theme::color(Theme::flagPick);
            paintIcon(painter, layout.flagRect, QStringLiteral("flag-pick"), color, ratio);
        } else if (flag == Flag::Rejected) {
            // A selected grid cell without a flag shows a dim empty one, which marks the place to
            // click.
            paintIcon(painter, layout.flagRect, QStringLiteral("flag-reject"), Theme::color(Theme::flagReject), ratio);
        } else if (selected && grid) {
            paintIcon(painter, layout.flagRect, QStringLiteral("flag-none"), dimColor, ratio);
        }
    }

    // 9. Stars.
    if (!layout.ratingRect.isEmpty() && (record.rating > 0 || (selected && grid))) {
        RatingEdit::paintStars(&painter, layout.ratingRect, record.rating, lightCell ? textColor : QColor(),
                               selected && grid, layout.starSize);
    }

    // 10. Colour label swatch.
    if (!layout.labelRect.isEmpty() && labelIndex != 0)
        ColorLabelPicker::paintLabel(&painter, layout.labelRect, labelIndex, false);
}

// The button shows only in an empty grid with a button text set. This runs from updateScrollBars,
// so it follows changes of the row count and of the viewport size, and from setEmptyState for a
// new text.
void PhotoGridView::updateEmptyButton()
{
    const bool show = rowCount() == 0 && !m_emptyButton->text().isEmpty() && m_mode == Grid;
    if (!show) {
        m_emptyButton->hide();
        return;
    }
    const QSize size = m_emptyButton->sizeHint().expandedTo(QSize(120, 28));
    m_emptyButton->resize(size);
    // Centred across and starting 8 pixels below the middle. paintEmptyState puts the text's lower
    // edge 12 pixels above the button, so the two stand as a pair round the middle.
    m_emptyButton->move((viewport()->width() - size.width()) / 2, viewport()->height() / 2 + 8);
    m_emptyButton->show();
}

void PhotoGridView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

void PhotoGridView::scrollContentsBy(int dx, int dy)
{
    // Every cell position is computed from the scroll values, and nothing is
    // painted at a fixed place while there are rows to scroll, so the pixels
    // on screen stay right when moved by the scroll: they are moved, and only
    // the strip the move uncovers is painted. Repaints still pending are moved
    // with them. The empty-state button (a child) stays where it is.
    viewport()->scroll(dx, dy, viewport()->rect());
}

bool PhotoGridView::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip && m_model) {
        auto *help = static_cast<QHelpEvent *>(event);
        const int row = indexAt(help->pos());
        // Over the background the tip of the last cell is hidden at once, and the event counts as
        // handled.
        if (row < 0) {
            QToolTip::hideText();
            return true;
        }
        const pk::catalog::PhotoRecord record = m_model->recordAt(row);
        QString text = record.fileName;
        if (record.captureTime.isValid()) {
            // The camera's wall clock: date and time as stored, no zone conversion.
            text += QLatin1Char('\n')
                    + QLocale().toString(QDateTime(record.captureTime.date(), record.captureTime.time()),
                                         QLocale::ShortFormat);
        }
        if (record.missing)
            text += QLatin1Char('\n') + tr("The file is missing");
        // The cell rectangle ties the tip to the cell: it goes away when the mouse leaves it, so
        // the next cell can show its own.
        QToolTip::showText(help->globalPos(), text, viewport(), cellRect(row));
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void PhotoGridView::wheelEvent(QWheelEvent *event)
{
    if (m_mode == Grid) {
        QAbstractScrollArea::wheelEvent(event);
        return;
    }
    // A strip has only one direction to scroll, so an ordinary vertical wheel moves it sideways.
    // The axis with the larger movement wins, and the angle is used as pixels: a wheel step of 120
    // moves the strip by 120. The scroll bar stops the value at its ends.
    const QPoint angle = event->angleDelta();
    const int delta = std::abs(angle.x()) > std::abs(angle.y()) ? angle.x() : angle.y();
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() - delta);
    event->accept();
}

// ---------------------------------------------------------------------------
// Mouse

void PhotoGridView::mousePressEvent(QMouseEvent *event)
{
    setFocus(Qt::MouseFocusReason);
    // Cleared first, and set again only near the end of this method. A press on the background, a
    // right click or a click on a mark returns before that, so none of them can turn into a drag.
    m_pressRow = -1;
    m_dragStarted = false;
    if (!m_model || !m_selection)
        return;
    const Qt::MouseButton button = event->button();
    if (button != Qt::LeftButton && button != Qt::RightButton)
        return;
    const QPoint pos = event->position().toPoint();
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const int row = indexAt(pos);
    if (row < 0) {
        // A plain left click on the background clears the selection. With Shift or Ctrl held it
        // stays, so a missed click doesn't lose a selection built up by hand.
        if (button == Qt::LeftButton && !shift && !ctrl)
            m_selection->clear();
        return;
    }
    const PhotoId id = idAt(row);
    if (button == Qt::RightButton) {
        // A right click inside the selection keeps it and only moves the active photo, so that a
        // context menu can act on the whole selection. Outside it, the clicked photo alone is
        // selected.
        if (m_selection->isSelected(id))
            m_selection->setActive(id);
        else
            m_selection->select(id);
        return;
    }
    // The marks are tested before selecting and return early, so clicking one neither changes the
    // selection nor moves the anchor. With Shift or Ctrl held the click always goes to the
    // selection.
    if (m_mode == Grid && m_cellStyle != ThumbnailOnly && !shift && !ctrl) {
        const CellLayout layout = cellLayout(row);
        if (!layout.ratingRect.isEmpty() && layout.ratingRect.adjusted(0, -2, 4, 3).contains(pos)) {
            const int w = std::max(RatingEdit::starsWidth(layout.starSize) / 5, 1);
            // Turns the position into a star from 1 to 5, each a fifth of the row's width. A click
            // two and a half stars from the left gives 2 + 1 = 3. The clamp is needed because the
            // hit area reaches 4 pixels past the last star.
            Q_EMIT ratingClicked(id, std::clamp((pos.x() - layout.ratingRect.x()) / w + 1, 1, 5));
            return;
        }
        if (!layout.flagRect.isEmpty() && layout.flagRect.adjusted(-2, -2, 2, 2).contains(pos)) {
            Q_EMIT flagClicked(id);
            return;
        }
        if (!layout.labelRect.isEmpty() && layout.labelRect.adjusted(-3, -4, 3, 4).contains(pos)) {
            Q_EMIT labelClicked(id, event->globalPosition().toPoint());
            return;
        }
        const int stackCount = m_model->data(m_model->index(row), PhotoListModel::StackCountRole).toInt();
        if (stackCount > 1 && stackBadgeRect(fittedThumbnail(row, layout), stackCount).contains(pos)) {
            Q_EMIT stackBadgeClicked(id);
            return;
        }
    }
    m_pressRow = row;
    m_pressPos = pos;
    // A Shift click selects a range in list order and leaves m_anchor alone. With Ctrl as well,
    // that key is passed on to selectRange.
    if (shift) {
        m_selection->selectRange(m_model->ids(), id, ctrl);
        return;
    }
    // A plain click on one of several selected photos only makes it active. Selecting it alone
    // would break up the selection on the press, before the drag that may follow could carry all
    // of it.
    if (ctrl)
        m_selection->toggle(id);
    else if (m_selection->isSelected(id) && m_selection->count() > 1)
        m_selection->setActive(id);
    else
        m_selection->select(id);
    m_anchor = id;
}

void PhotoGridView::mouseReleaseEvent(QMouseEvent *event)
{
    Q_UNUSED(event);
    m_pressRow = -1;
    m_dragStarted = false;
}

void PhotoGridView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_model)
        return;
    const int row = indexAt(event->position().toPoint());
    if (row >= 0)
        Q_EMIT activated(idAt(row));
}

void PhotoGridView::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton) || m_pressRow < 0 || m_dragStarted)
        return;
    const QPoint pos = event->position().toPoint();
    // A drag starts only after the pointer has moved the platform's drag distance, so a slightly
    // shaky click stays a click. The flag is set before startDrag, which doesn't return until the
    // drag is over, so that further moves can't start a second one.
    if ((pos - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
        m_dragStarted = true;
        startDrag();
    }
}

void PhotoGridView::contextMenuEvent(QContextMenuEvent *event)
{
    if (!m_model)
        return;
    QPoint globalPos = event->globalPos();
    int row;
    if (event->reason() == QContextMenuEvent::Mouse) {
        // With the mouse, the photo under the pointer counts. From the keyboard it is the active
        // photo, and the menu position moves to the middle of its cell. Id 0 is emitted when there
        // is no photo, so the receiver has to handle it.
        row = indexAt(viewport()->mapFromGlobal(globalPos));
    } else {
        row = m_selection ? m_model->rowOf(m_selection->active()) : -1;
        if (row >= 0)
            globalPos = viewport()->mapToGlobal(cellRect(row).center());
    }
    Q_EMIT contextMenuRequested(row >= 0 ? idAt(row) : 0, globalPos);
    event->accept();
}

// ---------------------------------------------------------------------------
// Keyboard

void PhotoGridView::keyPressEvent(QKeyEvent *event)
{
    const int n = rowCount();
    // Keys with Ctrl or Alt are ignored here and go on to the parent, which leaves them free for
    // shortcuts.
    if (!m_model || !m_selection || n == 0 || (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        event->ignore();
        return;
    }
    const PhotoId activeId = m_selection->active();
    // The active photo's row, or -1 if there is none. The arrow keys then start at the first
    // photo.
    const int f = activeId ? m_model->rowOf(activeId) : -1;
    const GridMetrics metrics = layoutMetrics();
    const bool grid = m_mode == Grid;
    // A page is the number of photos in the lines that fit whole, at least one line: 5 columns in
    // a viewport 600 high with cells of 180 give 3 lines and 15 photos. In the strip it is the
    // cells that fit the width.
    const int page = grid ? metrics.columns * std::max(viewport()->height() / metrics.cellHeight, 1)
                          : std::max(viewport()->width() / metrics.cellWidth, 1);
    int target;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (activeId != 0)
            Q_EMIT activated(activeId);
        event->accept();
        return;
    case Qt::Key_Left:
        target = f < 0 ? 0 : f - 1;
        break;
    case Qt::Key_Right:
        target = f < 0 ? 0 : f + 1;
        break;
    case Qt::Key_Up:
        if (!grid) {
            event->ignore();
            return;
        }
        // Up and Down stay put when the line above or below has no photo in that column, rather
        // than jumping to the first or last photo. Left, Right and the page keys may run past the
        // ends, and moveCurrent clamps them.
        target = f < 0 ? 0 : (f - metrics.columns >= 0 ? f - metrics.columns : f);
        break;
    case Qt::Key_Down:
        if (!grid) {
            event->ignore();
            return;
        }
        target = f < 0 ? 0 : (f + metrics.columns < n ? f + metrics.columns : f);
        break;
    case Qt::Key_Home:
        target = 0;
        break;
    case Qt::Key_End:
        target = n - 1;
        break;
    case Qt::Key_PageUp:
        target = std::max(f, 0) - page;
        break;
    case Qt::Key_PageDown:
        target = std::max(f, 0) + page;
        break;
    default:
        event->ignore();
        return;
    }
    moveCurrent(target, event->modifiers() & Qt::ShiftModifier);
    event->accept();
}

// Moves the active photo to the target row, clamped to the list, and scrolls to it. When
// extending, the selection becomes exactly the rows between the anchor and the target, so moving
// back towards the anchor shrinks it again.
void PhotoGridView::moveCurrent(int target, bool extend)
{
    const int n = rowCount();
    if (!m_model || !m_selection || n == 0)
        return;
    const int t = std::clamp(target, 0, n - 1);
    const PhotoIds &ids = m_model->ids();
    const PhotoId id = ids.at(t);
    if (extend) {
        // The anchor is kept as a photo id, not a row, so it survives sorting and filtering. If
        // its photo is no longer in the list, the active photo takes over, or else the first one,
        // and is stored as the new anchor.
        int a = m_anchor ? m_model->rowOf(m_anchor) : -1;
        if (a < 0) {
            const PhotoId activeId = m_selection->active();
            a = std::max(activeId ? m_model->rowOf(activeId) : -1, 0);
            m_anchor = ids.at(a);
        }
        const int lo = std::min(a, t);
        const int hi = std::max(a, t);
        m_selection->setSelection(ids.mid(lo, hi - lo + 1), id);
    } else {
        m_selection->select(id);
        m_anchor = id;
    }
    scrollTo(t);
}

// ---------------------------------------------------------------------------
// Drag and drop

PhotoGridView::DragPackage PhotoGridView::dragPackage(int row) const
{
    // Builds what a drag carries apart from running it. The package stays empty without a model, a
    // selection model or a photo at the row, and startDrag then gives up.
    DragPackage package;
    const PhotoId pressed = idAt(row);
    if (!m_model || !m_selection || pressed == 0)
        return package;
    // Dragging a selected photo takes the whole selection along, while dragging an unselected one
    // takes that photo alone.
    if (m_selection->isSelected(pressed)) {
        QList<QPair<int, PhotoId>> rows;
        for (const PhotoId id : m_selection->selectedIds()) {
            const int r = m_model->rowOf(id);
            if (r >= 0)
                rows.append({r, id});
        }
        // Sorted by row, so the photos travel in the order the list shows them, whatever order the
        // selection gives. Selected photos that are not in this list were left out above.
        std::sort(rows.begin(), rows.end());
        for (const auto &entry : std::as_const(rows))
            package.ids.append(entry.second);
    } else {
        package.ids.append(pressed);
    }
    package.mimeData = std::make_unique<QMimeData>();
    package.mimeData->setData(QString::fromLatin1(kPhotoIdsMimeType), encodePhotoIds(package.ids));

    const QImage thumbnail = thumbnailAt(row);
    if (!thumbnail.isNull()) {
        QPixmap pixmap = QPixmap::fromImage(thumbnail.scaled(96, 96, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        if (package.ids.size() > 1) {
            QPainter painter(&pixmap);
            painter.setRenderHint(QPainter::Antialiasing, true);
            const QString count = QString::number(package.ids.size());
            const QFont font = Theme::boldFont();
            const QRect badge(4, 4, QFontMetrics(font).horizontalAdvance(count) + 12, 18);
            painter.setPen(Qt::NoPen);
            painter.setBrush(Theme::color(Theme::accent));
            painter.drawRoundedRect(badge, 9, 9);
            painter.setFont(font);
            painter.setPen(Theme::color(Theme::accentText));
            painter.drawText(badge, Qt::AlignCenter, count);
        }
        package.pixmap = pixmap;
    }
    return package;
}

void PhotoGridView::startDrag()
{
    if (!m_model || !m_selection || m_pressRow < 0)
        return;
    DragPackage package = dragPackage(m_pressRow);
    if (package.ids.isEmpty()) {
        m_pressRow = -1;
        m_dragStarted = false;
        return;
    }
    auto *drag = new QDrag(this);
    // The drag takes ownership of the data, hence the release.
    drag->setMimeData(package.mimeData.release());
    if (!package.pixmap.isNull()) {
        drag->setPixmap(package.pixmap);
        drag->setHotSpot(QPoint(package.pixmap.width() / 2, package.pixmap.height() / 2));
    }
    // Returns only when the drag has ended. The button's release went to the drag and may never
    // reach mouseReleaseEvent, so the press state is reset here too.
    drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
    m_pressRow = -1;
    m_dragStarted = false;
}

bool PhotoGridView::acceptsDrop(const QMimeData *data, const QObject *source) const
{
    // Only a drag that started in this same view may reorder. Photos from another view or
    // application are refused even if they carry the right format, as is everything while
    // reordering is off.
    return m_reorderEnabled && data && data->hasFormat(QString::fromLatin1(kPhotoIdsMimeType)) && source
           && source == this;
}

void PhotoGridView::dragEnterEvent(QDragEnterEvent *event)
{
    if (acceptsDrop(event->mimeData(), event->source()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void PhotoGridView::dragMoveEvent(QDragMoveEvent *event)
{
    if (!acceptsDrop(event->mimeData(), event->source())) {
        event->ignore();
        return;
    }
    // The position may equal the row count, which means after the last photo. paintEvent draws the
    // bar there while m_dropRow is not negative, and leaving or dropping sets it back to -1.
    m_dropRow = dropIndexAt(event->position().toPoint());
    viewport()->update();
    event->acceptProposedAction();
}

void PhotoGridView::dragLeaveEvent(QDragLeaveEvent *event)
{
    Q_UNUSED(event);
    m_dropRow = -1;
    viewport()->update();
}

void PhotoGridView::dropEvent(QDropEvent *event)
{
    // Reset before the check, so the insertion bar disappears even when the drop is refused.
    m_dropRow = -1;
    viewport()->update();
    if (!acceptsDrop(event->mimeData(), event->source())) {
        event->ignore();
        return;
    }
    requestReorder(decodePhotoIds(event->mimeData()->data(QString::fromLatin1(kPhotoIdsMimeType))),
                   event->position().toPoint());
    event->acceptProposedAction();
}

int PhotoGridView::dropIndexAt(const QPoint &p) const
{
    const int n = rowCount();
    if (n == 0)
        return 0;
    const int row = indexAt(p);
    if (row < 0)
        return n;
    // The half of the cell under the pointer decides between before and after. For a cell from x
    // 166 to 332 the middle is 249, so x 250 gives the next row. A point on no cell means the end
    // of the list.
    return p.x() > cellRect(row).center().x() ? row + 1 : row;
}

// Works out the request and emits it; the order itself is not changed here. Duplicate ids count
// once, and the photos keep the order in which they were passed.
void PhotoGridView::requestReorder(const PhotoIds &ids, const QPoint &p)
{
    if (!m_model || !m_reorderEnabled)
        return;
    // Only photos the list holds take part; others are dropped before asking.
    PhotoIds moving;
    QSet<PhotoId> members;
    for (const PhotoId id : ids) {
        if (m_model->rowOf(id) >= 0 && !members.contains(id)) {
            members.insert(id);
            moving.append(id);
        }
    }
    if (moving.isEmpty())
        return;
    const int n = rowCount();
    const PhotoIds &order = m_model->ids();
    int i = dropIndexAt(p);
    // The target must not be one of the moving photos, since a place before a photo that is itself
    // moving means nothing. With the order A B C D E, dropping B and C onto B's place skips both
    // and names D. If only moving photos follow, the id is 0, which stands for the end.
    while (i < n && members.contains(order.at(i)))
        ++i;
    Q_EMIT reorderRequested(moving, i >= n ? PhotoId(0) : order.at(i));
}

} // namespace pk::ui
