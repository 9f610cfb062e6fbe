// The page grid (bands, the centred block of cells, insets and caption
// bands), placing a photo in its cell, the render size a cell needs, and the
// page painter.

#include "services/print/printlayout.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPen>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace pk::services {

namespace {

// Fill for a cell whose photo has no image to draw.
const QColor kMissingGrey(200, 200, 200);

// Halves away from zero, as std::lround does.
int roundedPixels(double value)
{
    return int(std::lround(value));
}

// The size is set in pixels, so text scales with the painter's own units, which are points here,
// and not with the device resolution. The lower bound of 1 matters because QFont rejects a pixel
// size of zero or less.
QFont textFont(const QString &family, int pixelSize)
{
    QFont font(family);
    font.setPixelSize(std::max(1, pixelSize));
    return font;
}

// Draws two short lines at each corner of rect, pointing outwards so that they never cross the
// photo. Each starts 2 points off the corner and ends 10 points off: for a top left corner at
// (100, 50) they run from x 98 to 90 and from y 48 to 40.
void drawCropMarks(QPainter *painter, const QRectF &rect)
{
    QPen pen(QColor(0, 0, 0), 0.5, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    const QPointF centre = rect.center();
    const QPointF corners[] = {rect.topLeft(), rect.topRight(), rect.bottomLeft(), rect.bottomRight()};
    for (const QPointF &corner : corners) {
        const double s = corner.x() < centre.x() ? -1.0 : 1.0;
        const double t = corner.y() < centre.y() ? -1.0 : 1.0;
        painter->drawLine(QPointF(corner.x() + 2.0 * s, corner.y()), QPointF(corner.x() + 10.0 * s, corner.y()));
        painter->drawLine(QPointF(corner.x(), corner.y() + 2.0 * t), QPointF(corner.x(), corner.y() + 10.0 * t));
    }
}

} // namespace

// Works from the outside in: margins first, then the identity and page number bands, and the cells
// share what is left. Each step reads the top and height left by the one before, so the order
// decides where things land. Every page gets the same geometry; only its number and photo indices
// differ.
PrintLayout::PrintLayout(const PrintSettings &given, const QSizeF &size, int photoCount)
    : settings(given)
    , pageSize(size)
{
    const bool sheet = settings.style == PrintSettings::ContactSheet;
    // Any style but the contact sheet puts one photo on a page and ignores both counts. The lower
    // bound of 1 keeps the divisions below defined.
    const int columns = sheet ? std::max(1, settings.columns) : 1;
    const int rows = sheet ? std::max(1, settings.rows) : 1;

    double left = settings.marginLeft;
    double top = settings.marginTop;
    // Margins larger than the page still leave 1 point, so later sizes stay positive.
    double width = std::max(1.0, size.width() - settings.marginLeft - settings.marginRight);
    double height = std::max(1.0, size.height() - settings.marginTop - settings.marginBottom);

    QRectF identityRect;
    if (!settings.identityText.trimmed().isEmpty()) {
        const double h = std::min(settings.identitySize * 1.6, height / 3.0);
        if (settings.identityAtTop) {
            identityRect = QRectF(left, top, width, h);
            top += h;
        } else {
            identityRect = QRectF(left, top + height - h, width, h);
        }
        height -= h;
    }
    // Taken from the bottom of the remaining height, so an identity band that is also at the
    // bottom ends up below the page number.
    QRectF pageNumberRect;
    if (settings.pageNumbers) {
        const double h = std::min(14.0, height * 0.25);
        pageNumberRect = QRectF(left, top + height - h, width, h);
        height -= h;
    }
    contentRect = QRectF(left, top, width, height);

    // Gaps lie only between cells. With a width of 540, 3 columns and a spacing of 9, each cell is
    // (540 - 18) / 3 = 174 wide.
    double cellWidth = std::max(1.0, (width - (columns - 1) * settings.spacingH) / columns);
    double cellHeight = std::max(1.0, (height - (rows - 1) * settings.spacingV) / rows);
    // A fixed cell size can only shrink the cells: it is raised to at least 4 points, but the size
    // that fits the grid still wins.
    if (!settings.autoCellSize) {
        cellWidth = std::min(std::max(settings.cellWidth, 4.0), cellWidth);
        cellHeight = std::min(std::max(settings.cellHeight, 4.0), cellHeight);
    }
    cellSize = QSizeF(cellWidth, cellHeight);

    const double captionHeight = settings.showCaption ? std::min(settings.captionSize * 1.5, cellHeight / 3.0) : 0.0;
    const int perPage = columns * rows;
    const int count = std::max(photoCount, 0);
    // Rounds up, so 25 photos at 12 a page give (25 + 11) / 12 = 3 pages. No photos still give one
    // page, with every cell empty.
    const int pageCount = std::max(1, (count + perPage - 1) / perPage);
    // Centres the block of cells. Three fixed cells of 150 with gaps of 9 take 468 of a width of
    // 540, which leaves 36 on each side.
    const double x0 = left + (width - ((columns - 1) * settings.spacingH + columns * cellWidth)) * 0.5;
    const double y0 = top + (height - ((rows - 1) * settings.spacingV + rows * cellHeight)) * 0.5;
    // Two insets and the caption each take at most a third of the cell height, so the image area
    // can shrink to nothing but not turn inside out.
    const double inset = std::min({settings.photoBorder, cellWidth / 3.0, cellHeight / 3.0});

    pages.reserve(pageCount);
    for (int p = 0; p < pageCount; ++p) {
        Page page;
        page.number = p + 1;
        page.identityRect = identityRect;
        page.pageNumberRect = pageNumberRect;
        page.cells.reserve(perPage);
        for (int i = 0; i < rows; ++i) {
            for (int j = 0; j < columns; ++j) {
                Cell cell;
                const qint64 index = qint64(p) * perPage + i * columns + j;
                // -1 marks a cell past the last photo; photosOnPage and paintPage skip it.
                cell.index = index < count ? int(index) : -1;
                cell.cellRect = QRectF(x0 + (cellWidth + settings.spacingH) * j,
                                       y0 + (cellHeight + settings.spacingV) * i, cellWidth, cellHeight);
                cell.imageRect = cell.cellRect.adjusted(inset, inset, -inset, -(inset + captionHeight));
                if (captionHeight > 0.0)
                    cell.captionRect = QRectF(cell.cellRect.left(), cell.imageRect.bottom(), cellWidth,
                                              captionHeight);
                page.cells.append(cell);
            }
        }
        pages.append(page);
    }
}

int PrintLayout::cellsPerPage() const
{
    return pages.isEmpty() ? 0 : int(pages.first().cells.size());
}

QList<int> PrintLayout::photosOnPage(int page) const
{
    QList<int> indices;
    if (page < 0 || page >= pages.size())
        return indices;
    for (const Cell &cell : pages.at(page).cells) {
        if (cell.index >= 0)
            indices.append(cell.index);
    }
    return indices;
}

// Returns the target in page points and the source as fractions of the image, counted after the
// quarter turn when rotated is set. An empty image or cell gets the whole image rectangle as
// target and no turn.
PrintLayout::Placement PrintLayout::placeImage(const Cell &cell, const QSize &imageSize) const
{
    const QRectF r = cell.imageRect;
    Placement placement;
    placement.target = r;
    if (imageSize.isEmpty() || !(r.width() > 0.0) || !(r.height() > 0.0))
        return placement;

    double a = double(imageSize.width()) / imageSize.height();
    const double q = r.width() / r.height();
    // Turns the photo only when one of photo and cell is landscape and the other portrait. The
    // tolerance keeps square ones, and ratios off by rounding, unturned.
    if (settings.rotateToFit
        && ((a > 1.000000001 && q < 0.999999999) || (a < 0.999999999 && q > 1.000000001))) {
        placement.rotated = true;
        a = 1.0 / a;
    }
    // Fills the cell and crops the longer direction evenly on both sides. A 3:2 photo in a square
    // cell keeps 1 / 1.5 = 0.667 of its width, starting at 0.167.
    if (settings.zoomToFill) {
        if (a > q)
            placement.source = QRectF((1.0 - q / a) / 2.0, 0.0, q / a, 1.0);
        else
            placement.source = QRectF(0.0, (1.0 - a / q) / 2.0, 1.0, a / q);
        return placement;
    }
    // Fits the whole photo: full width first, then full height if that is too tall. In a 100 by
    // 100 cell a 2:3 photo would be 150 high, so it becomes 66.7 by 100, centred.
    double width = r.width();
    double height = width / a;
    if (r.height() < height) {
        height = r.height();
        width = height * a;
    }
    placement.target = QRectF(r.center().x() - width / 2.0, r.center().y() - height / 2.0, width, height);
    return placement;
}

// Gives the size for rendering the whole photo, unturned, so that the part shown reaches dpi on
// paper. Dividing by the source fractions adds back what is cropped. A 6000 by 4000 photo filling
// a 144 point square at 300 dpi needs 900 by 600, of which 600 by 600 is seen.
QSize PrintLayout::pixelSizeFor(const Cell &cell, const QSize &outputSize, int dpi) const
{
    if (outputSize.isEmpty())
        return QSize();
    const Placement placement = placeImage(cell, outputSize);
    const double v = placement.target.height() / placement.source.height() / 72.0 * dpi;
    const double h = placement.target.width() / placement.source.width() / 72.0 * dpi;
    const double w = outputSize.width();
    const double ht = outputSize.height();
    // For a turned photo the width on paper comes from the image's height, so the pairs are
    // swapped.
    double scale = placement.rotated ? std::max(h / ht, v / w) : std::max(v / ht, h / w);
    // Never asks for more pixels than the photo has.
    scale = std::min(scale, 1.0);
    return QSize(std::max(1, roundedPixels(w * scale)), std::max(1, roundedPixels(ht * scale)));
}

// The painter must already be scaled to points, with its origin at the page corner; dpi only sets
// the size asked of images. Painter state is restored at the end.
void PrintLayout::paintPage(QPainter *painter, int page, const ImageProvider &images, const QStringList &captions,
                            bool fillBackground, int dpi) const
{
    if (!painter || page < 0 || page >= pages.size())
        return;
    const Page &current = pages.at(page);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setRenderHint(QPainter::TextAntialiasing, true);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);

    if (fillBackground)
        painter->fillRect(QRectF(0.0, 0.0, pageSize.width(), pageSize.height()), settings.pageColor);

    for (const Cell &cell : current.cells) {
        if (cell.index < 0)
            continue;
        const double longSide = std::max(cell.imageRect.width(), cell.imageRect.height());
        // A square as long as the image area's longer side, so it holds for either orientation.
        // The placement below uses the size of the image that comes back, not this box.
        const int box = std::max(1, int(std::ceil(longSide / 72.0 * dpi)));
        QImage image = images ? images(cell.index, QSize(box, box)) : QImage();
        QRectF drawn = cell.imageRect;
        if (image.isNull()) {
            painter->fillRect(cell.imageRect, kMissingGrey);
        } else {
            // The turn must come before the source rectangle is worked out, since the fractions
            // apply to the turned width and height.
            const Placement placement = placeImage(cell, image.size());
            if (placement.rotated)
                image = image.transformed(QTransform().rotate(90.0), Qt::FastTransformation);
            const QRectF source(placement.source.x() * image.width(), placement.source.y() * image.height(),
                                placement.source.width() * image.width(),
                                placement.source.height() * image.height());
            // Antialiased image edges send the raster engine down its
            // generic path, which is twenty times slower on a contact sheet;
            // at print resolution a pixel-snapped edge cannot be seen.
            painter->setRenderHint(QPainter::Antialiasing, false);
            painter->drawImage(placement.target, image, source);
            // The stroke and crop marks that follow are drawn antialiased.
            painter->setRenderHint(QPainter::Antialiasing, true);
            drawn = placement.target;
        }
        // Stroke and crop marks follow the edge of the photo as drawn, which may be smaller than
        // the image area; for a missing photo they follow the grey box.
        if (settings.strokeWidth > 0.0) {
            painter->setPen(QPen(settings.strokeColor, settings.strokeWidth, Qt::SolidLine, Qt::SquareCap,
                                 Qt::MiterJoin));
            painter->setBrush(Qt::NoBrush);
            painter->drawRect(drawn);
        }
        if (settings.cropMarks)
            drawCropMarks(painter, drawn);
        // Captions are looked up by photo index, not by cell, and a list that is too short just
        // leaves the rest without one. Eliding in the middle keeps the start and end of a long
        // name.
        if (settings.showCaption && !cell.captionRect.isEmpty() && cell.index < captions.size()) {
            painter->setPen(settings.textColor);
            const QFont font = textFont(settings.fontFamily, roundedPixels(settings.captionSize));
            painter->setFont(font);
            const QString text = QFontMetrics(font).elidedText(captions.at(cell.index), Qt::ElideMiddle,
                                                               int(cell.captionRect.width()));
            painter->drawText(cell.captionRect, Qt::AlignCenter, text);
        }
    }

    painter->setPen(settings.textColor);
    if (!current.identityRect.isEmpty()) {
        painter->setFont(textFont(settings.fontFamily, roundedPixels(settings.identitySize)));
        painter->drawText(current.identityRect, Qt::AlignCenter, settings.identityText);
    }
    if (!current.pageNumberRect.isEmpty()) {
        painter->setFont(textFont(settings.fontFamily, 8));
        painter->drawText(current.pageNumberRect, Qt::AlignCenter,
                          tr("Page %1 of %2").arg(current.number).arg(pages.size()));
    }
    painter->restore();
}

} // namespace pk::services
