// The survey view: cells, layout, painting and the caption's hit tests.
#include "surveyview.h"

#include "librarycore.h"
#include "libraryquery.h"
#include "photoimagehub.h"

#include "catalog/catalog.h"
#include "catalog/photorecord.h"
#include "services/photolistmodel.h"
#include "services/selectionmodel.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"
#include "ui/widgets/markpickers.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace pk::ui {

namespace {

// Captions narrower than this show no marks.
constexpr int kMarksWidth = 110;
// Below this many cells the view asks for standard previews.
constexpr int kStandardBelow = 10;

// Rounds halves away from zero, so 10.5 becomes 11 where a plain int conversion would give 10.
// Layout and pixmap sizes both go through it.
int roundAway(double value)
{
    return int(std::lround(value));
}

} // namespace

// Wires the view to the core. Selection and photo changes are ignored while the view is inactive,
// because setActive rebuilds the cells when it is turned on; a context change is always handled.
// With a null core nothing is connected, and the view stays without cells.
SurveyView::SurveyView(LibraryCore *core, QWidget *parent)
    : QWidget(parent)
    , m_core(core)
{
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, move events arrive only while a button is held, and the hover marks and
    // close button would not follow the pointer.
    setMouseTracking(true);
    Theme::repaintOnChange(this);
    if (!core)
        return;
    connect(core, &LibraryCore::selectionChanged, this, [this] {
        if (m_active)
            rebuild();
    });
    connect(core, &LibraryCore::contextChanged, this, [this] {
        // The pixmaps must go before the rebuild, which keeps those whose ids are still shown and
        // so could carry a picture over from the old context.
        m_pixmaps.clear();
        rebuild();
    });
    connect(core, &LibraryCore::photosChanged, this, [this] {
        if (m_active)
            update();
    });
    if (PhotoImageHub *hub = core->imageHub()) {
        connect(hub, &PhotoImageHub::imageChanged, this, [this](PhotoId id) {
            if (!m_active)
                return;
            // Repaints just the cell that shows the photo. Its rectangle also holds the frame and
            // the caption, so nothing outside it changes.
            for (const Cell &cell : std::as_const(m_cells)) {
                if (cell.id == id) {
                    update(cell.cell);
                    return;
                }
            }
        });
    }
}

SurveyView::~SurveyView() = default;

// m_active has to change before rebuild, which makes no cells while it is false. Turning the view
// off frees the pixmaps but leaves the old cells in place until the next rebuild.
void SurveyView::setActive(bool on)
{
    if (on == m_active)
        return;
    m_active = on;
    if (on)
        rebuild();
    else
        m_pixmaps.clear();
}

// Starts from nothing each time, so without a selection model, a catalog or the active state the
// result is an empty view. The hover index is dropped too, as it would point into the old cells;
// the next mouse move sets it again.
void SurveyView::rebuild()
{
    m_cells.clear();
    m_hover = -1;
    m_hidden = 0;
    pk::services::SelectionModel *selection = m_core ? m_core->selectionModel() : nullptr;
    pk::catalog::Catalog *catalog = m_core ? m_core->catalog() : nullptr;
    if (selection && catalog && m_active) {
        pk::catalog::PhotoIds ids = selection->selectedIds();
        if (pk::services::PhotoListModel *list = m_core->listModel()) {
            // Ids with equal rows, such as those for which rowOf returns a negative number, keep
            // their selection order and come before the listed ones.
            std::stable_sort(ids.begin(), ids.end(),
                             [list](PhotoId a, PhotoId b) { return list->rowOf(a) < list->rowOf(b); });
        }
        // The cut follows the sort so that the first 64 in list order stay. With 70 photos
        // selected, m_hidden becomes 6.
        if (ids.size() > kMaxCells) {
            m_hidden = int(ids.size()) - kMaxCells;
            ids.resize(kMaxCells);
        }
        for (const pk::catalog::PhotoRecord &record : catalog->photos(ids)) {
            // Records with id 0 get no cell, so there can be fewer cells than ids; m_hidden does
            // not count them.
            if (record.id == 0)
                continue;
            Cell cell;
            cell.id = record.id;
            // The layout divides by the aspect, so a record without a usable width and height gets
            // 1.5 instead of zero.
            cell.aspect = record.width >= 1 && record.height >= 1 ? double(record.width) / record.height : 1.5;
            m_cells << cell;
        }
    }
    // Drops the pixmaps of photos that are no longer shown, which bounds the cache by the number
    // of cells. The loop header has no increment because erase already returns the next entry.
    for (auto it = m_pixmaps.begin(); it != m_pixmaps.end();) {
        const bool shown = std::any_of(m_cells.cbegin(), m_cells.cend(),
                                       [&](const Cell &cell) { return cell.id == it.key(); });
        it = shown ? std::next(it) : m_pixmaps.erase(it);
    }
    layoutCells();
    update();
}

// Works in two passes: the first scores each row count with fractional cell sizes, the second
// places the cells in whole pixels. It needs only m_cells and m_hidden, so a resize can call it
// without reading the selection again.
void SurveyView::layoutCells()
{
    const int n = int(m_cells.size());
    if (n == 0)
        return;
    // The bottom margin grows from 10 to 28 pixels when photos are hidden, to leave a strip for
    // the footer.
    const QRect area = rect().adjusted(10, 10, -10, m_hidden > 0 ? -28 : -10);

    // The row count whose cells let the photos cover the most area; the
    // smaller count wins a tie.
    int rows = 1;
    double best = -1.0;
    for (int r = 1; r <= n; ++r) {
        // Rounds up so that every cell finds a place: 5 cells in 2 rows need (5 + 2 - 1) / 2 = 3
        // columns.
        const int c = (n + r - 1) / r;
        // The 10 and 32 pixels taken off are the insets used for the inner rectangle below, 5 + 5
        // across and 5 + 27 down; the two places have to agree or the score would judge the wrong
        // sizes.
        const double w = double(area.width()) / c - 10.0;
        const double h = double(area.height()) / r - 32.0;
        // Row counts that leave hardly any room for a picture are passed over. If all of them are,
        // rows stays 1.
        if (w <= 8.0 || h <= 8.0)
            continue;
        double score = 0.0;
        for (const Cell &cell : std::as_const(m_cells)) {
            // This is the width of the photo once fitted, and width squared over aspect is its
            // area. In a space of 300 by 200, an aspect of 0.5 gives min(300, 100) = 100 and an
            // area of 100 * 100 / 0.5 = 20000, that is 100 by 200.
            const double covered = std::min(w, cell.aspect * h);
            score += covered * covered / cell.aspect;
        }
        if (score > best) {
            best = score;
            rows = r;
        }
    }

    const int columns = (n + rows - 1) / rows;
    const int cellWidth = area.width() / columns;
    const int cellHeight = area.height() / rows;
    for (int j = 0; j < n; ++j) {
        Cell &cell = m_cells[j];
        const int row = j / columns;
        const int k = j % columns;
        // The last row may be short and is centred. For 5 cells in 3 columns, row 1 holds 5 - 3 =
        // 2 cells; with an area 900 wide and cells of 300 they start (900 - 600) / 2 = 150 pixels
        // in.
        const int inRow = row == (n - 1) / columns ? n - row * columns : columns;
        const int x = area.x() + (area.width() - inRow * cellWidth) / 2 + k * cellWidth;
        const int y = area.y() + row * cellHeight;
        cell.cell = QRect(x, y, cellWidth, cellHeight);
        const QRect inner = cell.cell.adjusted(5, 5, -5, -27);
        int w = inner.width();
        // Fits to the width first and falls back to the height if that is too tall. For an aspect
        // of 1.5 in 290 by 168, the height would be 193, so the image becomes 252 by 168 and is
        // centred with 19 pixels on each side.
        int h = roundAway(w / cell.aspect);
        if (h > inner.height()) {
            h = inner.height();
            w = roundAway(h * cell.aspect);
        }
        // At least one pixel each way keeps the image rectangle from being empty when the widget
        // is tiny.
        cell.image = QRect(inner.x() + (inner.width() - w) / 2, inner.y() + (inner.height() - h) / 2, std::max(1, w),
                           std::max(1, h));
        // QRect's bottom is the last row inside it, so adding 3 leaves a gap of 2 pixels. Gap and
        // caption take 20 of the 27 pixels kept free below the image.
        cell.caption = QRect(cell.image.x(), cell.image.bottom() + 3, cell.image.width(), 18);
    }
}

// Painting, press and double click all take the rectangle from here, so the button is hit exactly
// where it is drawn.
QRect SurveyView::closeButtonRect(const Cell &cell)
{
    if (cell.image.isEmpty())
        return QRect();
    return QRect(cell.image.right() - 23, cell.image.top() + 5, 18, 18);
}

// The 22 pixels added below the image take in the gap, the 18 pixel caption and 2 pixels more. The
// remaining margins of a cell belong to no photo and give -1.
int SurveyView::cellAt(QPoint point) const
{
    for (int i = 0; i < m_cells.size(); ++i) {
        if (m_cells.at(i).image.adjusted(0, 0, 0, 22).contains(point))
            return i;
    }
    return -1;
}

QString SurveyView::footerText() const
{
    if (m_hidden <= 0)
        return QString();
    if (m_hidden == 1)
        return tr("1 more selected photo is not shown");
    return tr("%1 more selected photos are not shown").arg(m_hidden);
}

// Prefers the list's record and asks the catalog only for a photo the list does not hold. Without
// either, the result is a default record.
pk::catalog::PhotoRecord SurveyView::record(PhotoId id) const
{
    if (pk::services::PhotoListModel *list = m_core ? m_core->listModel() : nullptr) {
        const int row = list->rowOf(id);
        if (row >= 0)
            return list->recordAt(row);
    }
    pk::catalog::Catalog *catalog = m_core ? m_core->catalog() : nullptr;
    return catalog ? catalog->photo(id) : pk::catalog::PhotoRecord();
}

void SurveyView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Theme::color(Theme::canvas));
    if (m_cells.isEmpty()) {
        QFont font = Theme::font();
        font.setPointSizeF(font.pointSizeF() + 2);
        painter.setFont(font);
        painter.setPen(Theme::color(Theme::textDim));
        const bool catalog = m_core && m_core->catalog();
        painter.drawText(rect().adjusted(24, 24, -24, -24), Qt::AlignCenter | Qt::TextWordWrap,
                         catalog ? tr("Select photos in the grid or the filmstrip to survey them")
                                 : tr("No catalog open"));
        return;
    }

    painter.setRenderHint(QPainter::Antialiasing, true);
    PhotoImageHub *hub = m_core ? m_core->imageHub() : nullptr;
    // Cells never have id 0, so without a core no cell is framed as active.
    const PhotoId active = m_core ? m_core->activePhoto() : 0;
    const bool standard = m_cells.size() < kStandardBelow;
    const double ratio = devicePixelRatioF();
    for (int i = 0; i < m_cells.size(); ++i) {
        const Cell &cell = m_cells.at(i);
        const QImage image = hub ? hub->image(cell.id, standard) : QImage();
        auto cached = m_pixmaps.find(cell.id);
        if (!image.isNull()) {
            // The target is in device pixels: an image 200 wide at a ratio of 1.5 is scaled to
            // 300, and the ratio set on the pixmap makes it draw 200 wide again.
            const QSize target(roundAway(cell.image.width() * ratio), roundAway(cell.image.height() * ratio));
            if (cached == m_pixmaps.end())
                cached = m_pixmaps.insert(cell.id, CachedPixmap());
            // Scaling is the costly step, so it is repeated only for a new picture or size;
            // repaints for hover or marks reuse the pixmap. A freshly inserted entry has an empty
            // pixmap, whose size never equals the target, so it is filled here.
            if (cached->imageKey != image.cacheKey() || cached->pixmap.size() != target) {
                cached->pixmap
                    = QPixmap::fromImage(image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
                cached->pixmap.setDevicePixelRatio(ratio);
                cached->imageKey = image.cacheKey();
            }
            painter.drawPixmap(cell.image.topLeft(), cached->pixmap);
        } else if (cached != m_pixmaps.end()) {
            // While the hub has no image, the last pixmap is stretched into the current rectangle;
            // its size may be from before a new layout.
            painter.drawPixmap(cell.image, cached->pixmap);
        } else {
            painter.fillRect(cell.image, Theme::color(Theme::gridCell));
        }

        painter.setBrush(Qt::NoBrush);
        if (cell.id == active) {
            painter.setPen(QPen(Theme::color(Theme::textBright), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
            painter.drawRect(cell.image.adjusted(-2, -2, 1, 1));
        } else {
            painter.setPen(QPen(Theme::color(Theme::border), 1));
            painter.drawRect(cell.image.adjusted(-1, -1, 0, 0));
        }

        const bool hovered = i == m_hover;
        // mousePressEvent applies the same width limit, so marks can be clicked only where they
        // are painted.
        if (cell.caption.width() >= kMarksWidth) {
            const pk::catalog::PhotoRecord marks = record(cell.id);
            // The 70 pixels for the stars and the flag's place at the right end must match the
            // zones tested in mousePressEvent.
            RatingEdit::paintStars(&painter, QRect(cell.caption.x(), cell.caption.y(), 70, cell.caption.height()),
                                   marks.rating, QColor(), hovered, 12);
            const Flag flag = shownFlag(marks.flag);
            FlagButtons::paintFlag(&painter, QRect(cell.caption.right() - 17, cell.caption.y(), 16, 16), flag,
                                   hovered);
            const int label = colorLabelFromName(marks.label);
            if (label != 0) {
                ColorLabelPicker::paintLabel(&painter,
                                             QRect(cell.caption.right() - 42, cell.caption.y() + 3, 18, 10), label,
                                             false);
            }
        }
        if (hovered) {
            const QRect close = closeButtonRect(cell);
            QColor back = Theme::color(Theme::gridBackground);
            back.setAlpha(220);
            painter.setPen(Qt::NoPen);
            painter.setBrush(back);
            painter.drawRoundedRect(close, 4, 4);
            painter.setBrush(Qt::NoBrush);
            Icons::paint(&painter, QRectF(close.adjusted(3, 3, -3, -3)), QStringLiteral("close"),
                         Theme::color(Theme::textBright));
        }
    }

    if (m_hidden > 0) {
        painter.setFont(Theme::smallFont());
        painter.setPen(Theme::color(Theme::textDim));
        painter.drawText(rect().adjusted(0, 0, 0, -6), Qt::AlignHCenter | Qt::AlignBottom, footerText());
    }
}

// New sizes need no rebuild. The pixmaps stay and are rescaled when the next paint finds that
// their size no longer fits.
void SurveyView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutCells();
}

// Tests the close button first, since it lies over the image, then the image and caption as a
// whole, then the caption's zones from left to right.
void SurveyView::mousePressEvent(QMouseEvent *event)
{
    setFocus(Qt::MouseFocusReason);
    m_pressClosed = false;
    pk::services::SelectionModel *selection = m_core ? m_core->selectionModel() : nullptr;
    if (event->button() != Qt::LeftButton || !selection)
        return;
    const QPoint point = event->position().toPoint();
    const int index = cellAt(point);
    if (index < 0)
        return;
    // A copy, because removing the photo from the selection can lead to a rebuild that clears
    // m_cells while the cell is still in use.
    const Cell cell = m_cells.at(index);
    if (closeButtonRect(cell).contains(point)) {
        m_pressClosed = true;
        selection->remove({cell.id});
        return;
    }
    const QRect caption = cell.caption;
    // The marks can be hit 2 pixels above and 4 below the caption. Any other press on the cell
    // makes the photo active.
    if (caption.width() < kMarksWidth || !caption.adjusted(0, -2, 0, 4).contains(point)) {
        selection->setActive(cell.id);
        update();
        return;
    }
    const int x = point.x();
    if (x < caption.x() + 70) {
        // Each star takes 13 pixels: an offset of 30 gives 30 / 13 + 1 = 3. Offsets 65 to 69 would
        // give 6 and are held at 5. Pressing the star that equals the current rating clears it to
        // 0.
        const int stars = std::min(5, (x - caption.x()) / 13 + 1);
        setPhotoRating(cell.id, record(cell.id).rating == stars ? 0 : stars);
    } else if (x <= caption.right() - 20) {
        selection->setActive(cell.id);
        update();
    } else {
        // A picked photo loses its flag, and one in any other state becomes picked.
        setPhotoFlag(cell.id, flagValue(record(cell.id).flag == Flag::Picked ? Flag::Unflagged : Flag::Picked));
    }
}

void SurveyView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Reads and clears the mark before the early returns, so it counts for one double click at
    // most.
    const bool closed = std::exchange(m_pressClosed, false);
    if (event->button() != Qt::LeftButton || closed)
        return;
    const QPoint point = event->position().toPoint();
    const int index = cellAt(point);
    if (index < 0 || closeButtonRect(m_cells.at(index)).contains(point))
        return;
    Q_EMIT activated(m_cells.at(index).id);
}

void SurveyView::mouseMoveEvent(QMouseEvent *event)
{
    const int index = cellAt(event->position().toPoint());
    // Moves within one cell change nothing on screen, so they cause no repaint.
    if (index != m_hover) {
        m_hover = index;
        update();
    }
}

void SurveyView::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    // No more moves arrive once the pointer is outside, so the hover marks would otherwise stay.
    if (m_hover != -1) {
        m_hover = -1;
        update();
    }
}

void SurveyView::keyPressEvent(QKeyEvent *event)
{
    pk::services::SelectionModel *selection = m_core ? m_core->selectionModel() : nullptr;
    if (selection && (event->key() == Qt::Key_Right || event->key() == Qt::Key_Left)) {
        if (event->key() == Qt::Key_Right)
            selection->activateNext();
        else
            selection->activatePrevious();
        update();
        event->accept();
        return;
    }
    // Other keys, and the arrows without a selection model, go to the base class, which leaves
    // them to the parent widget.
    QWidget::keyPressEvent(event);
}

// Changes the one photo through the core, whatever else is selected. The view stores no marks, so
// the new value shows when the caption is next painted.
void SurveyView::setPhotoRating(PhotoId id, int rating)
{
    if (m_core)
        m_core->setRating({id}, rating);
}

void SurveyView::setPhotoFlag(PhotoId id, int flag)
{
    if (m_core)
        m_core->setFlag({id}, flag);
}

} // namespace pk::ui
