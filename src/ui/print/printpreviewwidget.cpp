// The print preview: view geometry, painting of the page, its guides and
// rulers, and the click, drag and wheel gestures.
#include "ui/print/printpreviewwidget.h"

#include "ui/theme/theme.h"

#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace pk::ui {

namespace {

constexpr int kDragDistance = 4;
// One point is 1/72 inch, so 96 dots per inch make 96/72 pixels per point: a page 612 points wide
// is shown 816 pixels wide.
constexpr double kActualScale = 4.0 / 3.0;
// Keeps the fitted scale positive when the view is smaller than its gaps: a view 50 pixels wide
// less two gaps of 28 would give a negative width, and other methods divide by the scale.
constexpr double kMinScale = 0.02;
constexpr int kMinDpi = 24;

// The tolerance is relative, about 0.0000006 points for a length of 612, so rounding noise doesn't
// count as a new page size. The comparison includes equality so that two zero lengths match.
bool sameLength(double a, double b)
{
    return std::abs(a - b) <= 1e-9 * std::max(std::abs(a), std::abs(b));
}

} // namespace

PrintPreviewWidget::PrintPreviewWidget(QWidget *parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::ClickFocus);
    // Tells Qt not to clear the background, so paintEvent must cover the whole widget itself. Its
    // first fill does that; without it old pixels would remain.
    setAttribute(Qt::WA_OpaquePaintEvent);
    Theme::repaintOnChange(this);
}

// A centimetre is 72 / 2.54 points and a millimetre a tenth of that. The rulers multiply this by
// scale() to get pixels per unit.
double PrintPreviewWidget::pointsPerUnit(int units)
{
    switch (units) {
    case 0:
        return 72.0;
    case 1:
        return 28.346456692913385;
    case 2:
        return 2.834645669291339;
    default:
        return 1.0;
    }
}

int PrintPreviewWidget::unitDecimals(int units)
{
    switch (units) {
    case 0:
    case 1:
        return 2;
    case 2:
        return 1;
    default:
        return 0;
    }
}

QString PrintPreviewWidget::unitSuffix(int units)
{
    switch (units) {
    case 0:
        return tr("in");
    case 1:
        return tr("cm");
    case 2:
        return tr("mm");
    default:
        return tr("pt");
    }
}

// For example, 612 points give 8.50 in inches and 21.59 in centimetres, with the decimal sign of
// the default locale.
QString PrintPreviewWidget::formatLength(double points, int units)
{
    return QLocale().toString(points / pointsPerUnit(units), 'f', unitDecimals(units));
}

// Picks the smallest step that puts labelled ticks at least 44 pixels apart, then thins out the
// ticks between them. At 96 pixels per inch the step is 1 with 8 subdivisions of 12 pixels. At
// 3.78 pixels per millimetre a step of 10 gives only 37.8 pixels, so 20 is taken, with ten
// subdivisions of 7.56 pixels. If no candidate is wide enough, the step stays at its default of
// 1000.
PrintPreviewWidget::RulerScale PrintPreviewWidget::rulerScale(double pixelsPerUnit, int units)
{
    static constexpr int kSteps[] = {1, 2, 5, 10, 20, 50, 100, 200, 500, 1000};
    RulerScale ruler;
    for (const int candidate : kSteps) {
        if (pixelsPerUnit * candidate >= 44) {
            ruler.step = candidate;
            break;
        }
    }
    // Single inches are split into eighths; larger inch steps and the other units into tenths.
    ruler.subdivisions = (units == 0 && ruler.step == 1) ? 8 : 10;
    // Ticks closer than 5 pixels would run together.
    while (ruler.subdivisions > 1 && pixelsPerUnit * ruler.step / ruler.subdivisions < 5) {
        // Each reduction gives a divisor of the previous count, so the remaining ticks stay on
        // round positions. At 45 pixels per centimetre, tenths would be 4.5 pixels apart, so the
        // count drops to 5 and the spacing becomes 9.
        switch (ruler.subdivisions) {
        case 8:
            ruler.subdivisions = 4;
            break;
        case 4:
            ruler.subdivisions = 2;
            break;
        case 10:
            ruler.subdivisions = 5;
            break;
        default:
            ruler.subdivisions = 1;
            break;
        }
    }
    return ruler;
}

QSize PrintPreviewWidget::sizeHint() const
{
    return QSize(640, 480);
}

QSize PrintPreviewWidget::minimumSizeHint() const
{
    return QSize(200, 160);
}

// Keeps the pan while the page size stays the same, so that a change to cells or margins doesn't
// move the view; a new page size centres the page again.
void PrintPreviewWidget::setPrintLayout(const pk::services::PrintLayout &layout, const QStringList &captions)
{
    // Must be worked out before m_layout is overwritten below.
    const bool samePage = sameLength(layout.pageSize.width(), m_layout.pageSize.width())
        && sameLength(layout.pageSize.height(), m_layout.pageSize.height());
    m_layout = layout;
    m_captions = captions;
    // The inner max keeps the upper limit at 0 for a layout without pages; std::clamp is undefined
    // when the upper limit lies below the lower.
    m_currentPage = std::clamp(m_currentPage, 0, std::max(0, int(m_layout.pages.size()) - 1));
    if (!samePage)
        m_pan = QPointF();
    clampPan();
    update();
}

void PrintPreviewWidget::setCaptions(const QStringList &captions)
{
    m_captions = captions;
    update();
}

// Only stores the provider and asks for no repaint; the new one is used from the next paint on.
void PrintPreviewWidget::setImageProvider(pk::services::PrintLayout::ImageProvider provider)
{
    m_imageProvider = std::move(provider);
}

void PrintPreviewWidget::setCurrentPage(int page)
{
    const int clamped = std::clamp(page, 0, std::max(0, int(m_layout.pages.size()) - 1));
    if (clamped == m_currentPage)
        return;
    m_currentPage = clamped;
    update();
}

void PrintPreviewWidget::setZoomMode(int number)
{
    const ZoomMode mode = number == ActualSize ? ActualSize : FitPage;
    if (mode == m_zoomMode)
        return;
    m_zoomMode = mode;
    // Centres the page, since a pan in pixels at the old scale would point at another part of the
    // page.
    m_pan = QPointF();
    clampPan();
    update();
    Q_EMIT viewChanged();
}

void PrintPreviewWidget::setGuides(const Guides &guides)
{
    if (guides == m_guides)
        return;
    // Compared before m_guides is replaced. The rulers are the only guide that takes room from the
    // view, so only they can alter the fitted scale and call for viewChanged.
    const bool rulersChanged = guides.rulers != m_guides.rulers;
    m_guides = guides;
    clampPan();
    update();
    if (rulersChanged)
        Q_EMIT viewChanged();
}

// Units affect only labels and ruler ticks, not the geometry, so neither the pan nor viewChanged
// is involved.
void PrintPreviewWidget::setUnits(int units)
{
    m_units = units;
    update();
}

// The index is compared with each cell's own index, so a photo that fills several cells gets an
// outline around every one of them on the page. A negative index turns the outline off.
void PrintPreviewWidget::setHighlightedPhoto(int index)
{
    if (index == m_highlightedPhoto)
        return;
    m_highlightedPhoto = index;
    update();
}

void PrintPreviewWidget::setEmptyText(const QString &text)
{
    m_emptyText = text;
    update();
}

// Guards the lookups of the current page and the divisions by the page size: an empty size is one
// with a side of zero or less.
bool PrintPreviewWidget::hasPage() const
{
    return !m_layout.pages.isEmpty() && !m_layout.pageSize.isEmpty();
}

// Each side is at least 1 pixel, even when the widget is narrower than the ruler band.
QRectF PrintPreviewWidget::viewRect() const
{
    const int r = m_guides.rulers ? kRulerSize : 0;
    return QRectF(r, r, std::max(1, width() - r), std::max(1, height() - r));
}

double PrintPreviewWidget::scale() const
{
    if (!hasPage())
        return 1.0;
    if (m_zoomMode == ActualSize)
        return kActualScale;
    const QRectF view = viewRect();
    // The tighter direction decides. In a 640 by 480 widget with rulers the view is 620 by 460; a
    // page of 612 by 792 points gives 564 / 612 = 0.92 and 404 / 792 = 0.51, so 0.51 is used.
    const double fit = std::min((view.width() - 2 * kFitGap) / m_layout.pageSize.width(),
                                (view.height() - 2 * kFitGap) / m_layout.pageSize.height());
    return std::max(kMinScale, fit);
}

// Painting, guides, rulers and click handling all take the page's position from here, which keeps
// them aligned. The top left corner is rounded to whole pixels so that the page edge stays sharp,
// while the width and height keep their fractions to match scale().
QRectF PrintPreviewWidget::pageRect() const
{
    if (!hasPage())
        return QRectF();
    const double s = scale();
    const QRectF view = viewRect();
    const double w = m_layout.pageSize.width() * s;
    const double h = m_layout.pageSize.height() * s;
    return QRectF(std::round(view.center().x() + m_pan.x() - w / 2),
                  std::round(view.center().y() + m_pan.y() - h / 2), w, h);
}

// Maps layout points to widget pixels; mouseReleaseEvent does the reverse for a click.
QRectF PrintPreviewWidget::toWidget(const QRectF &points) const
{
    const double s = scale();
    const QRectF page = pageRect();
    return QRectF(s * points.x() + page.left(), s * points.y() + page.top(), s * points.width(),
                  s * points.height());
}

// Rounds up so that images aren't requested coarser than the screen shows them. Actual size needs
// 96 on a plain screen and 192 where the device pixel ratio is 2.
int PrintPreviewWidget::previewDpi() const
{
    return std::max(kMinDpi, int(std::ceil(scale() * 72.0 * devicePixelRatioF())));
}

// Has to run after each change to the layout, zoom, rulers, widget size or pan, since the limits
// depend on all but the last of these.
void PrintPreviewWidget::clampPan()
{
    if (!hasPage()) {
        m_pan = QPointF();
        return;
    }
    const double s = scale();
    const QRectF view = viewRect();
    // The limit is half of what the page and its two gaps exceed the view by, because the pan is
    // measured from the centred position. A page 816 pixels wide in a view of 620 gives (816 + 56
    // - 620) / 2 = 126 to either side. A page that fits gives 0, which forces the pan back to the
    // centre.
    const double mx = std::max(0.0, (m_layout.pageSize.width() * s + 2 * kFitGap - view.width()) / 2);
    const double my = std::max(0.0, (m_layout.pageSize.height() * s + 2 * kFitGap - view.height()) / 2);
    m_pan = QPointF(std::clamp(m_pan.x(), -mx, mx), std::clamp(m_pan.y(), -my, my));
}

// Paints from back to front: canvas, shadow, page, guides and dimension labels, all but the canvas
// clipped to the view, and then the rulers, which need that clip lifted because they lie outside
// it.
void PrintPreviewWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QColor canvas = Theme::color(Theme::canvas);
    painter.fillRect(rect(), canvas);
    if (!hasPage()) {
        painter.setPen(Theme::color(Theme::textDim));
        painter.setFont(Theme::font());
        painter.drawText(QRectF(rect()).adjusted(24, 24, -24, -24), Qt::AlignCenter | Qt::TextWordWrap,
                         m_emptyText);
        return;
    }
    const QRectF page = pageRect();
    painter.save();
    painter.setClipRect(viewRect());
    paintShadow(painter, page);

    painter.save();
    // Intersects with the view's clip instead of replacing it, or a panned page would be painted
    // into the ruler bands.
    painter.setClipRect(page, Qt::IntersectClip);
    painter.translate(page.topLeft());
    // From here to the restore the painter works in points, as the layout does. The guides that
    // follow compute in widget pixels, so the restore has to come before them.
    painter.scale(scale(), scale());
    m_layout.paintPage(&painter, m_currentPage, m_imageProvider, m_captions, true, previewDpi());
    painter.restore();

    paintGuides(painter);
    if (m_guides.dimensions)
        paintDimensions(painter);
    painter.restore();

    if (m_guides.rulers)
        paintRulers(painter);
}

// Six translucent rectangles are laid over each other from the largest to the smallest, so the
// shade builds up towards the page. The outermost reaches 3.6 pixels sideways and 7 below with an
// alpha of 10; the innermost reaches 0.6 and 2 with an alpha of 45. The page is painted afterwards
// and covers the middle.
void PrintPreviewWidget::paintShadow(QPainter &painter, const QRectF &page) const
{
    const QColor base = Theme::color(Theme::canvas).darker(400);
    painter.setPen(Qt::NoPen);
    for (int n = 6; n >= 1; --n) {
        QColor shade = base;
        shade.setAlpha(52 - 7 * n);
        painter.setBrush(shade);
        painter.drawRect(page.adjusted(-0.6 * n, 1 - 0.2 * n, 0.6 * n, n + 1));
    }
}

// Reads the current page without a check, so it may be called only while hasPage() holds, as
// paintEvent makes sure.
void PrintPreviewWidget::paintGuides(QPainter &painter) const
{
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);
    const QColor canvas = Theme::color(Theme::canvas);
    const QRectF page = pageRect();
    const pk::services::PrintSettings &s = m_layout.settings;
    const pk::services::PrintLayout::Page &current = m_layout.pages.at(m_currentPage);

    if (m_guides.margins) {
        QColor colour = canvas.darker(130);
        colour.setAlpha(200);
        QPen pen(colour, 1, Qt::DashLine);
        pen.setCosmetic(true);
        painter.setPen(pen);
        const QRectF margins = toWidget(QRectF(s.marginLeft, s.marginTop,
                                               m_layout.pageSize.width() - s.marginLeft - s.marginRight,
                                               m_layout.pageSize.height() - s.marginTop - s.marginBottom));
        // Margins that together exceed the page leave a negative width or height, and then no
        // margin lines are drawn: 400 and 300 points on a page 612 wide give -88.
        if (margins.isValid()) {
            // The half pixel puts a one-pixel line on the centre of a pixel, so that it falls on a
            // single row or column.
            const double left = std::round(margins.left()) + 0.5;
            const double right = std::round(margins.right()) + 0.5;
            const double top = std::round(margins.top()) + 0.5;
            const double bottom = std::round(margins.bottom()) + 0.5;
            // The lines run across the whole page, not just around the printable rectangle.
            painter.drawLine(QPointF(left, page.top()), QPointF(left, page.bottom()));
            painter.drawLine(QPointF(right, page.top()), QPointF(right, page.bottom()));
            painter.drawLine(QPointF(page.left(), top), QPointF(page.right(), top));
            painter.drawLine(QPointF(page.left(), bottom), QPointF(page.right(), bottom));
        }
    }
    if (m_guides.cells) {
        QColor colour = canvas.darker(160);
        colour.setAlpha(220);
        QPen pen(colour, 1);
        pen.setCosmetic(true);
        painter.setPen(pen);
        for (const pk::services::PrintLayout::Cell &cell : current.cells) {
            const QRectF r = toWidget(cell.cellRect);
            // The outline covers one pixel more than the rectangle's size, so a cell 100 pixels
            // wide is drawn with 99 to keep the line inside it.
            painter.drawRect(QRectF(std::round(r.left()) + 0.5, std::round(r.top()) + 0.5,
                                    std::round(r.width()) - 1, std::round(r.height()) - 1));
        }
    }
    // Comes after the cell guides so that the accent outline lies on top of them. Its two-pixel
    // pen straddles whole coordinates, one pixel to each side of the cell's edge, so no half-pixel
    // shift is needed.
    if (m_highlightedPhoto >= 0) {
        painter.setPen(QPen(Theme::color(Theme::accent), 2));
        for (const pk::services::PrintLayout::Cell &cell : current.cells) {
            if (cell.index != m_highlightedPhoto)
                continue;
            const QRectF r = toWidget(cell.cellRect);
            painter.drawRect(QRectF(std::round(r.left()), std::round(r.top()), std::round(r.width()),
                                    std::round(r.height())));
        }
    }
}

// The labels give each cell's size on paper, taken from the layout in points, so zooming changes
// whether a label fits but not its numbers.
void PrintPreviewWidget::paintDimensions(QPainter &painter) const
{
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QFont font = Theme::smallFont();
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    QColor box = Theme::color(Theme::toastBackground);
    box.setAlpha(200);
    const QColor text = Theme::color(Theme::toastText);
    for (const pk::services::PrintLayout::Cell &cell : m_layout.pages.at(m_currentPage).cells) {
        const QString label = QStringLiteral("%1 × %2 %3")
                                  .arg(formatLength(cell.cellRect.width(), m_units),
                                       formatLength(cell.cellRect.height(), m_units), unitSuffix(m_units));
        const QRectF r = toWidget(cell.cellRect);
        const QRectF labelBox(r.left() + 3, r.top() + 3, metrics.horizontalAdvance(label) + 8,
                              metrics.height() + 2);
        // A cell too small for its label gets none, as the label would cover the photo or run into
        // the next cell.
        if (labelBox.width() > r.width() - 4 || labelBox.height() > r.height() - 4)
            continue;
        painter.setPen(Qt::NoPen);
        painter.setBrush(box);
        painter.drawRoundedRect(labelBox, 2, 2);
        painter.setPen(text);
        painter.drawText(labelBox, Qt::AlignCenter, label);
    }
}

void PrintPreviewWidget::paintRulers(QPainter &painter) const
{
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QColor header = Theme::color(Theme::panelHeader);
    const QColor dim = Theme::color(Theme::textDim);
    const int w = width();
    const int h = height();
    const QRectF topBand(0, 0, w, kRulerSize);
    // Starts below the top band, so the corner belongs to the top one.
    const QRectF leftBand(0, kRulerSize, kRulerSize, h - kRulerSize);
    painter.fillRect(topBand, header);
    painter.fillRect(leftBand, header);
    painter.setPen(QPen(Theme::color(Theme::border), 1));
    // The lines lie in the last pixel row and column of the 20-pixel bands.
    painter.drawLine(QPointF(0, 19.5), QPointF(w, 19.5));
    painter.drawLine(QPointF(19.5, 0), QPointF(19.5, h));

    // Everything that follows derives from p, the pixels per unit. In inches at actual size p is
    // 96, the step 1 and the subdivisions 8, so t, the distance between ticks, is 12 pixels.
    const double p = scale() * pointsPerUnit(m_units);
    const RulerScale ruler = rulerScale(p, m_units);
    const int step = ruler.step;
    const int subdivisions = ruler.subdivisions;
    const double t = p * step / subdivisions;
    QFont font = Theme::smallFont();
    font.setPixelSize(9);
    painter.setFont(font);
    painter.setPen(dim);

    const QRectF page = pageRect();
    // With 8 subdivisions, ticks 0, 8 and 16 are long, 4 and 12 medium and the others short. An
    // odd count has no middle tick. Negative ticks work as well, since the remainder of a multiple
    // is 0 for either sign.
    const auto tickLength = [subdivisions](int i) {
        if (i % subdivisions == 0)
            return 16;
        if (subdivisions % 2 == 0 && i % (subdivisions / 2) == 0)
            return 8;
        return 5;
    };
    // Called for long ticks only, where the integer division is exact: tick 20 with 10
    // subdivisions and a step of 2 is labelled 4.
    const auto label = [step, subdivisions](int i) { return QString::number(double(i / subdivisions * step), 'g', 6); };

    // Top ruler.
    painter.save();
    painter.setClipRect(topBand);
    // Tick 0 lies at the page's left edge, so the count starts below zero when canvas shows to the
    // left of it: with the edge at 156 and ticks 12 pixels apart, it starts at -13. Rounding
    // outwards includes ticks that are partly in view.
    for (int i = int(std::floor((0 - page.left()) / t)); i <= int(std::ceil((w - page.left()) / t)); ++i) {
        const double x = std::round(i * t + page.left()) + 0.5;
        const int length = tickLength(i);
        painter.drawLine(QPointF(x, kRulerSize - length), QPointF(x, kRulerSize - 1));
        if (length == 16)
            painter.drawText(QRectF(x + 3, 0, 40, 13), Qt::AlignLeft | Qt::AlignVCenter, label(i));
    }
    painter.restore();

    // Left ruler, its labels turned.
    painter.save();
    painter.setClipRect(leftBand);
    for (int i = int(std::floor((kRulerSize - page.top()) / t)); i <= int(std::ceil((h - page.top()) / t)); ++i) {
        const double y = std::round(i * t + page.top()) + 0.5;
        const int length = tickLength(i);
        painter.drawLine(QPointF(kRulerSize - length, y), QPointF(kRulerSize - 1, y));
        if (length == 16) {
            painter.save();
            // The origin moves to just below the tick and the axes turn clockwise, so the text
            // runs downwards. The rectangle's -13 to 0 then becomes 0 to 13 pixels from the left
            // edge of the band.
            painter.translate(0, y + 3);
            painter.rotate(90);
            painter.drawText(QRectF(0, -13, 40, 13), Qt::AlignLeft | Qt::AlignVCenter, label(i));
            painter.restore();
        }
    }
    painter.restore();

    // Painted last to hide top ruler ticks and labels that fall into the corner. It is 19 pixels
    // wide, not 20, so that the border lines stay visible.
    painter.fillRect(QRectF(0, 0, 19, 19), header);
    painter.setPen(dim);
    painter.drawText(QRectF(0, 0, 19, 19), Qt::AlignCenter, unitSuffix(m_units));
}

void PrintPreviewWidget::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        // Leaves other buttons to the parent widget.
        event->ignore();
        return;
    }
    m_pressed = true;
    m_dragging = false;
    m_pressPos = event->position();
    m_lastPos = event->position();
}

void PrintPreviewWidget::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed)
        return;
    // Positions are followed even before the drag starts, so the page doesn't jump by the distance
    // already covered once it does. The distance is the sum of both directions: 3 across and 2
    // down make 5 and start a drag.
    const QPointF pos = event->position();
    if (!m_dragging && (pos - m_pressPos).manhattanLength() > kDragDistance)
        m_dragging = true;
    if (m_dragging) {
        const QPointF before = m_pan;
        m_pan += pos - m_lastPos;
        // Movement beyond the limit is dropped, not saved up, so the page follows at once when the
        // pointer turns back.
        clampPan();
        if (m_pan != before)
            update();
    }
    m_lastPos = pos;
}

void PrintPreviewWidget::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_pressed)
        return;
    // Cleared before the checks below, so that the press also ends after a drag or without a page.
    // m_dragging keeps its value until the next press resets it.
    m_pressed = false;
    if (m_dragging || !hasPage())
        return;
    const QRectF page = pageRect();
    // Brings the click back to layout points, the units of the cell rectangles.
    const QPointF at = (event->position() - page.topLeft()) / scale();
    for (const pk::services::PrintLayout::Cell &cell : m_layout.pages.at(m_currentPage).cells) {
        if (cell.cellRect.contains(at)) {
            // The first cell under the pointer ends the search even when it is empty, which a
            // negative index marks.
            if (cell.index >= 0)
                Q_EMIT photoClicked(cell.index);
            return;
        }
    }
}

void PrintPreviewWidget::wheelEvent(QWheelEvent *event)
{
    QPointF delta = event->pixelDelta();
    // Touchpads usually report pixels, which are used as they are. An ordinary wheel gives only
    // angles in eighths of a degree, so a usual notch of 120 moves the page 60 pixels.
    if (delta.isNull()) {
        const QPoint angle = event->angleDelta();
        delta = QPointF(std::lround(angle.x() / 2.0), std::lround(angle.y() / 2.0));
    }
    const QPointF before = m_pan;
    m_pan += delta;
    clampPan();
    if (m_pan != before)
        update();
    // Accepted even when the pan is at its limit, so that a scrolling parent doesn't take over
    // there.
    event->accept();
}

void PrintPreviewWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The pan is corrected before the signal, so that its receivers see the final geometry.
    clampPan();
    Q_EMIT viewChanged();
}

} // namespace pk::ui
