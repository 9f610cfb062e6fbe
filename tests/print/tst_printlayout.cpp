// Page layout: bands, the centred grid, page counts, placing and sizing
// photos, and the page painter checked on real pixels.

#include "services/print/printlayout.h"
#include "testmain.h"

#include <QImage>
#include <QPainter>
#include <QTest>

#include <cmath>

using pk::services::PrintLayout;
using pk::services::PrintSettings;

namespace {

// US Letter in points, 8.5 x 11 inches at 72 points an inch. The expected rectangles below are
// worked out from these numbers, so another size here would change nearly all of them.
const QSizeF kLetter(612.0, 792.0);

// Compares with an absolute tolerance, limit included. Values such as 22.4 or 400 / 3 have no
// exact binary form, so layout results are not compared bit by bit. A NaN on either side makes the
// comparison false, and the check fails.
bool near(double a, double b, double tolerance = 1e-3)
{
    return std::abs(a - b) <= tolerance;
}

// Applies the tolerance to x, y, width and height separately. The right and bottom edges may
// therefore be off by up to twice the tolerance.
bool nearRect(const QRectF &a, const QRectF &b, double tolerance = 1e-3)
{
    return near(a.x(), b.x(), tolerance) && near(a.y(), b.y(), tolerance) && near(a.width(), b.width(), tolerance)
        && near(a.height(), b.height(), tolerance);
}

QByteArray rectText(const QRectF &r)
{
    return QByteArray("(") + QByteArray::number(r.x()) + ", " + QByteArray::number(r.y()) + ", "
        + QByteArray::number(r.width()) + ", " + QByteArray::number(r.height()) + ")";
}

// Prints both rectangles on failure. It expands to QVERIFY2, which returns from the enclosing
// function, so it belongs directly in a void test slot and not in a helper that returns a value.
// The arguments appear twice in the expansion and should have no side effects. The temporary
// QByteArray lives until the end of the full expression, long enough for constData().
#define COMPARE_RECT(actual, expected)                                                                   \
    QVERIFY2(nearRect((actual), (expected)), QByteArray(rectText(actual) + " is not " + rectText(expected)).constData())

// Sets just the style and the grid. Margins, spacing and automatic cell size stay at their
// defaults, and the expected cell sizes in the tests depend on those.
PrintSettings sheet(int rows, int columns)
{
    PrintSettings s;
    s.style = PrintSettings::ContactSheet;
    s.rows = rows;
    s.columns = columns;
    return s;
}

QImage flat(const QSize &size, const QColor &color)
{
    QImage image(size, QImage::Format_RGB888);
    image.fill(color);
    return image;
}

// The page painted at one pixel a point, on white unless filled.
QImage paint(const PrintLayout &layout, int page, const PrintLayout::ImageProvider &images,
             const QStringList &captions = {}, bool fill = false, int dpi = 72)
{
    // One pixel a point lets the tests use layout coordinates directly as pixel coordinates. The
    // dpi argument does not change this scale; it is passed on to paintPage, where it affects the
    // box size asked of the image provider.
    QImage image(layout.pageSize.toSize(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    layout.paintPage(&painter, page, images, captions, fill, dpi);
    // Painting must be finished before the image is handed out and its pixels are read.
    painter.end();
    return image;
}

// Checks each channel on its own and ignores alpha. A tolerance of 0 demands the exact colour; a
// small one allows for smoothing when an image is scaled.
bool pixelNear(QRgb pixel, const QColor &expected, int tolerance)
{
    return std::abs(qRed(pixel) - expected.red()) <= tolerance && std::abs(qGreen(pixel) - expected.green()) <= tolerance
        && std::abs(qBlue(pixel) - expected.blue()) <= tolerance;
}

// Pixels in the rect clearly darker than the page.
int darkPixels(const QImage &image, const QRect &rect)
{
    int count = 0;
    // Both loops include their end value, because QRect::right() is left + width - 1 and bottom()
    // works the same way. The rect must lie inside the image, as pixel() is not valid outside it.
    // The grey of an empty photo box, 200, is above the limit of 128 and does not count as dark.
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                ++count;
    return count;
}

} // namespace

// Qt Test runs each private slot as a test and takes the rows for a slot from the one with the
// same name plus _data. Most tests build a PrintLayout from settings, a page size and a photo
// count, then compare its rectangles; the later ones paint a page into an image and probe single
// pixels. Since Q_OBJECT is used in a .cpp file, the .moc include at the end is required.
class TestPrintLayout : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void bandsOfOnePhoto()
    {
        PrintSettings s;
        s.identityText = QStringLiteral("Proof");
        s.pageNumbers = true;
        const PrintLayout layout(s, kLetter, 1);
        QCOMPARE(layout.pages.size(), 1);
        const PrintLayout::Page &page = layout.pages.first();
        QCOMPARE(page.number, 1);
        // The bands are stacked inside the margins of 36 points. The identity band ends at 36 +
        // 22.4 = 58.4, where the content starts. The page number band ends at 792 - 36 = 756, so
        // it starts at 742, and the content gets 742 - 58.4 = 683.6 points of height.
        COMPARE_RECT(page.identityRect, QRectF(36, 36, 540, 22.4));
        COMPARE_RECT(page.pageNumberRect, QRectF(36, 742, 540, 14));
        COMPARE_RECT(layout.contentRect, QRectF(36, 58.4, 540, 683.6));
        QCOMPARE(layout.cellsPerPage(), 1);
        COMPARE_RECT(page.cells.first().cellRect, layout.contentRect);
    }

    void identityAtTheBottom()
    {
        PrintSettings s;
        s.identityText = QStringLiteral("Proof");
        s.identityAtTop = false;
        s.pageNumbers = true;
        const PrintLayout layout(s, kLetter, 1);
        const PrintLayout::Page &page = layout.pages.first();
        // The band now ends at the bottom margin: 733.6 + 22.4 = 756.
        COMPARE_RECT(page.identityRect, QRectF(36, 733.6, 540, 22.4));
        // The page numbers sit directly above the identity band.
        COMPARE_RECT(page.pageNumberRect, QRectF(36, 719.6, 540, 14));
        // With no band at the top, the content starts at the margin and ends where the page
        // numbers begin: 36 + 683.6 = 719.6. The height is the same as with the identity on top.
        COMPARE_RECT(layout.contentRect, QRectF(36, 36, 540, 683.6));
    }

    // Text made of spaces reserves no band, while text with spaces around it does. The settings
    // kept in the layout must still hold the text as given, untrimmed.
    void identityBlanks()
    {
        PrintSettings s;
        s.identityText = QStringLiteral("   ");
        QVERIFY(PrintLayout(s, kLetter, 1).pages.first().identityRect.isNull());
        s.identityText = QStringLiteral("  Proof  ");
        const PrintLayout layout(s, kLetter, 1);
        QVERIFY(!layout.pages.first().identityRect.isNull());
        QVERIFY(layout.pages.first().pageNumberRect.isNull());
        QCOMPARE(layout.settings.identityText, QStringLiteral("  Proof  "));
    }

    void contactSheetWithCaptions()
    {
        PrintSettings s = sheet(2, 2);
        s.showCaption = true;
        s.captionSize = 8;
        const PrintLayout layout(s, kLetter, 5);
        QCOMPARE(layout.pages.size(), 2);
        QCOMPARE(layout.cellsPerPage(), 4);
        // The content is 540 x 720 points with 12 points between cells: (540 - 12) / 2 = 264 and
        // (720 - 12) / 2 = 354.
        QCOMPARE(layout.cellSize, QSizeF(264, 354));
        const QList<PrintLayout::Cell> &cells = layout.pages.first().cells;
        COMPARE_RECT(cells[0].cellRect, QRectF(36, 36, 264, 354));
        COMPARE_RECT(cells[1].cellRect, QRectF(312, 36, 264, 354));
        COMPARE_RECT(cells[2].cellRect, QRectF(36, 402, 264, 354));
        COMPARE_RECT(cells[3].cellRect, QRectF(312, 402, 264, 354));
        // The caption band is 12 points high for a caption size of 8 and is cut from the bottom of
        // the cell: 354 - 12 = 342 points remain for the image, and the band starts at 36 + 342 =
        // 378.
        COMPARE_RECT(cells[0].imageRect, QRectF(36, 36, 264, 342));
        COMPARE_RECT(cells[0].captionRect, QRectF(36, 378, 264, 12));
        QCOMPARE(layout.photosOnPage(0), (QList<int>{0, 1, 2, 3}));
        QCOMPARE(layout.photosOnPage(1), QList<int>{4});
        // A page index past the end or below zero gives an empty list. Here the valid indexes are
        // 0 and 1, while the printed page numbers start at 1.
        QCOMPARE(layout.photosOnPage(2), QList<int>());
        QCOMPARE(layout.photosOnPage(-1), QList<int>());
        QCOMPARE(layout.pages[1].number, 2);
        // The last page keeps its full grid. Photo 4 takes the first cell, and the cells after it
        // are marked empty by index -1.
        QCOMPARE(layout.pages[1].cells[1].index, -1);
    }

    // The columns give the input (style, rows, columns, photos) and then the expected pages, cells
    // on each page and photos on the last page. For example, 25 photos at 12 a page need 3 pages,
    // and 25 - 24 = 1 is left for the last.
    void pageCounts_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("photos");
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("cells");
        QTest::addColumn<int>("filledOnLast");
        QTest::newRow("single image ignores the grid") << 0 << 4 << 5 << 7 << 7 << 1 << 1;
        QTest::newRow("3 x 4 sheet, 25 photos") << 1 << 3 << 4 << 25 << 3 << 12 << 1;
        QTest::newRow("no photos, one empty page") << 1 << 2 << 2 << 0 << 1 << 4 << 0;
        QTest::newRow("a negative count is none") << 0 << 1 << 1 << -3 << 1 << 1 << 0;
        QTest::newRow("exactly full pages") << 1 << 2 << 2 << 8 << 2 << 4 << 4;
    }
    void pageCounts()
    {
        QFETCH(int, style);
        QFETCH(int, rows);
        QFETCH(int, columns);
        QFETCH(int, photos);
        QFETCH(int, pages);
        QFETCH(int, cells);
        QFETCH(int, filledOnLast);
        PrintSettings s = sheet(rows, columns);
        s.style = PrintSettings::Style(style);
        const PrintLayout layout(s, kLetter, photos);
        QCOMPARE(layout.pages.size(), pages);
        QCOMPARE(layout.cellsPerPage(), cells);
        QCOMPARE(layout.photosOnPage(pages - 1).size(), filledOnLast);
        // Walks through the filled cells of all pages in order. Their indexes must run 0, 1, 2 and
        // so on, with no gap or repeat across page breaks.
        int expected = 0;
        for (const PrintLayout::Page &page : layout.pages) {
            QCOMPARE(page.cells.size(), cells);
            for (const PrintLayout::Cell &cell : page.cells) {
                if (cell.index >= 0)
                    QCOMPARE(cell.index, expected++);
            }
        }
        // The walk must have met every photo. A count of -3 is treated as 0, hence the max.
        QCOMPARE(expected, std::max(photos, 0));
    }

    void marginsLargerThanThePage()
    {
        PrintSettings s = sheet(3, 3);
        s.marginLeft = 2000;
        s.marginRight = 2000;
        s.marginTop = 2000;
        const PrintLayout layout(s, kLetter, 9);
        // The margins leave a negative area, which is raised to 1 x 1 point so that later
        // divisions and cell sizes stay positive.
        QCOMPARE(layout.contentRect.size(), QSizeF(1, 1));
        QVERIFY(layout.cellSize.width() >= 1.0);
        QVERIFY(layout.cellSize.height() >= 1.0);
        QCOMPARE(layout.pages.size(), 1);
    }

    void fixedCellSize_data()
    {
        QTest::addColumn<double>("cellWidth");
        QTest::addColumn<double>("expected");
        // A fixed size has a lower limit of 4 points and an upper limit of the automatic size,
        // which is 264 for two columns on this page. That keeps the grid inside the content area.
        QTest::newRow("2 points becomes 4") << 2.0 << 4.0;
        QTest::newRow("100 points") << 100.0 << 100.0;
        QTest::newRow("5000 points is the automatic width") << 5000.0 << 264.0;
    }
    void fixedCellSize()
    {
        QFETCH(double, cellWidth);
        QFETCH(double, expected);
        PrintSettings s = sheet(2, 2);
        s.autoCellSize = false;
        s.cellWidth = cellWidth;
        s.cellHeight = 100;
        const PrintLayout layout(s, kLetter, 4);
        QCOMPARE(layout.cellSize, QSizeF(expected, 100));
        // The block is centred in the content area.
        const QRectF first = layout.pages.first().cells.first().cellRect;
        // The gap left of the first cell must equal the gap right of the second. With 100-point
        // cells the block is 2 x 100 + 12 = 212 wide, so each gap is (540 - 212) / 2 = 164. Cell 3
        // is the bottom right one, which is why it serves for the vertical check.
        QVERIFY(near(first.left() - 36, 576 - layout.pages.first().cells[1].cellRect.right()));
        QVERIFY(near(first.top() - 36, 756 - layout.pages.first().cells[3].cellRect.bottom()));
    }

    void photoBorderInset()
    {
        PrintSettings s;
        s.photoBorder = 10;
        s.showCaption = true;
        PrintLayout layout(s, kLetter, 1);
        // The border is taken off all four sides and the caption band off the bottom: 540 - 20 =
        // 520 wide and 720 - 20 - 12 = 688 high.
        COMPARE_RECT(layout.pages.first().cells.first().imageRect, QRectF(46, 46, 520, 720 - 20 - 12));
        s.photoBorder = 500;
        layout = PrintLayout(s, kLetter, 1);
        // At most a third of the cell.
        COMPARE_RECT(layout.pages.first().cells.first().imageRect, QRectF(216, 216, 180, 720 - 360 - 12));
    }

    // The target is in page points, while the source is the visible part of the image as fractions
    // from 0 to 1. Filling a square of 100 with 3000 x 2000 scales the image to 150 x 100, so 100
    // / 150 = 2/3 of the width shows, starting at (1 - 2/3) / 2 = 1/6.
    void placeImage_data()
    {
        QTest::addColumn<bool>("zoom");
        QTest::addColumn<bool>("rotate");
        QTest::addColumn<QSize>("image");
        QTest::addColumn<QRectF>("rect");
        QTest::addColumn<QRectF>("target");
        QTest::addColumn<QRectF>("source");
        QTest::addColumn<bool>("rotated");
        QTest::newRow("zoom to fill takes the middle two thirds")
            << true << true << QSize(3000, 2000) << QRectF(0, 0, 100, 100) << QRectF(0, 0, 100, 100)
            << QRectF(1.0 / 6.0, 0, 2.0 / 3.0, 1) << false;
        QTest::newRow("zoom to fill, tall image in a wide rect")
            << true << false << QSize(1000, 2000) << QRectF(0, 0, 200, 100) << QRectF(0, 0, 200, 100)
            << QRectF(0, 0.375, 1, 0.25) << false;
        QTest::newRow("fit turned to fit")
            << false << true << QSize(6000, 4000) << QRectF(10, 20, 200, 300) << QRectF(10, 20, 200, 300)
            << QRectF(0, 0, 1, 1) << true;
        // The image is scaled to the width of 200, which makes it 400 / 3 high. The remaining 300
        // - 400 / 3 = 500 / 3 is split evenly, giving an offset of 250 / 3 from the top of the
        // rect.
        QTest::newRow("fit without turning")
            << false << false << QSize(6000, 4000) << QRectF(10, 20, 200, 300)
            << QRectF(10, 20 + 250.0 / 3.0, 200, 400.0 / 3.0) << QRectF(0, 0, 1, 1) << false;
        QTest::newRow("square image is never turned")
            << false << true << QSize(500, 500) << QRectF(0, 0, 100, 300) << QRectF(0, 100, 100, 100)
            << QRectF(0, 0, 1, 1) << false;
        QTest::newRow("square rect is never turned")
            << false << true << QSize(400, 200) << QRectF(0, 0, 100, 100) << QRectF(0, 25, 100, 50)
            << QRectF(0, 0, 1, 1) << false;
        // A width of 0 has no aspect ratio to divide by, so the whole rect and the whole source
        // are returned.
        QTest::newRow("empty image fills the rect")
            << false << true << QSize(0, 10) << QRectF(5, 5, 50, 80) << QRectF(5, 5, 50, 80) << QRectF(0, 0, 1, 1)
            << false;
    }
    void placeImage()
    {
        QFETCH(bool, zoom);
        QFETCH(bool, rotate);
        QFETCH(QSize, image);
        QFETCH(QRectF, rect);
        QFETCH(QRectF, target);
        QFETCH(QRectF, source);
        QFETCH(bool, rotated);
        PrintSettings s;
        s.zoomToFill = zoom;
        s.rotateToFit = rotate;
        const PrintLayout layout(s, kLetter, 1);
        // The cell is built by hand, so the rect comes from the data row and not from the layout's
        // own grid. Only the settings of the layout matter here.
        PrintLayout::Cell cell;
        cell.index = 0;
        cell.cellRect = rect;
        cell.imageRect = rect;
        const PrintLayout::Placement placement = layout.placeImage(cell, image);
        COMPARE_RECT(placement.target, target);
        COMPARE_RECT(placement.source, source);
        QCOMPARE(placement.rotated, rotated);
    }

    void pixelSizeFor_data()
    {
        QTest::addColumn<QRectF>("rect");
        QTest::addColumn<QSize>("output");
        QTest::addColumn<int>("dpi");
        QTest::addColumn<QSize>("expected");
        // 144 points are 2 inches, or 600 pixels at 300 dpi. The 3:2 image fitted into 600 x 600
        // becomes 600 x 400.
        QTest::newRow("2 inches at 300 dpi") << QRectF(0, 0, 144, 144) << QSize(6000, 4000) << 300 << QSize(600, 400);
        QTest::newRow("2 inches at 1200 dpi") << QRectF(0, 0, 144, 144) << QSize(6000, 4000) << 1200
                                              << QSize(2400, 1600);
        QTest::newRow("never above the developed size") << QRectF(0, 0, 7200, 7200) << QSize(6000, 4000) << 300
                                                        << QSize(6000, 4000);
        // The cell is 600 x 900 pixels. The image is turned to fit, so its long side runs along
        // the 900. The result is given for the image before turning, hence 900 x 600 and not 600 x
        // 900.
        QTest::newRow("turned in a portrait cell") << QRectF(0, 0, 144, 216) << QSize(6000, 4000) << 300
                                                   << QSize(900, 600);
        // 0.01 points at 36 dpi is 0.005 pixels, which is raised to 1 in both directions. An empty
        // output size, in contrast, gives the invalid QSize().
        QTest::newRow("at least one pixel") << QRectF(0, 0, 0.01, 0.01) << QSize(6000, 10) << 36 << QSize(1, 1);
        QTest::newRow("empty size is invalid") << QRectF(0, 0, 144, 144) << QSize(0, 400) << 300 << QSize();
    }
    void pixelSizeFor()
    {
        QFETCH(QRectF, rect);
        QFETCH(QSize, output);
        QFETCH(int, dpi);
        QFETCH(QSize, expected);
        const PrintLayout layout(PrintSettings(), kLetter, 1);
        PrintLayout::Cell cell;
        cell.index = 0;
        cell.cellRect = rect;
        cell.imageRect = rect;
        QCOMPARE(layout.pixelSizeFor(cell, output, dpi), expected);
    }

    void zoomedSizeCoversTheCrop()
    {
        PrintSettings s;
        s.zoomToFill = true;
        const PrintLayout layout(s, kLetter, 1);
        PrintLayout::Cell cell;
        // 900 x 2/3 = 600, so the request has to be larger than the cell itself for the crop to
        // reach the full resolution.
        cell.imageRect = QRectF(0, 0, 144, 144);
        // The middle two thirds of the width must have 600 pixels across.
        QCOMPARE(layout.pixelSizeFor(cell, QSize(6000, 4000), 300), QSize(900, 600));
    }

    void paintsPhotosAndEmptyCells()
    {
        PrintSettings s = sheet(2, 2);
        s.marginLeft = s.marginTop = s.marginRight = s.marginBottom = 20;
        const PrintLayout layout(s, QSizeF(400, 400), 3);
        const QList<QColor> colours{QColor(220, 40, 40), QColor(40, 200, 40), QColor(40, 40, 220)};
        QList<QSize> boxes;
        // The provider records each box it is asked for and returns a flat colour chosen by photo
        // index, so a photo in the wrong cell shows up as a wrong colour.
        const QImage page = paint(layout, 0, [&](int index, const QSize &box) {
            boxes.append(box);
            return flat(QSize(60, 60), colours.at(index));
        });
        // One request for each photo; the empty fourth cell must not reach the provider, where
        // colours.at(3) would be out of range.
        QCOMPARE(boxes.size(), 3);
        // ceil(174 points / 72 x 72 dpi).
        QCOMPARE(boxes.first(), QSize(174, 174));
        const QList<PrintLayout::Cell> &cells = layout.pages.first().cells;
        for (int i = 0; i < 3; ++i)
            QVERIFY(pixelNear(page.pixel(cells[i].imageRect.center().toPoint()), colours[i], 2));
        // The fourth cell is empty: no grey box, the paper stays white.
        QVERIFY(pixelNear(page.pixel(cells[3].imageRect.center().toPoint()), Qt::white, 0));
        // A point in the margin: without fill, the page colour is not painted.
        QVERIFY(pixelNear(page.pixel(5, 5), Qt::white, 0));
    }

    void paintsWithDeviceResolution()
    {
        const PrintLayout layout(PrintSettings(), kLetter, 1);
        QSize asked;
        paint(layout, 0, [&](int, const QSize &box) {
            asked = box;
            return QImage();
        }, {}, false, 300);
        // The 540 x 720 point image rect at 300 dpi.
        QCOMPARE(asked, QSize(3000, 3000));
    }

    void greyBoxWithOutlineAndCropMarks()
    {
        PrintSettings s;
        s.marginLeft = s.marginTop = s.marginRight = s.marginBottom = 50;
        s.strokeWidth = 4;
        s.strokeColor = QColor(255, 0, 0);
        s.cropMarks = true;
        s.pageColor = QColor(0, 0, 255);
        const PrintLayout layout(s, QSizeF(300, 300), 1);
        // Four pixels a point, so that the half-point marks cover whole pixels.
        QImage page(1200, 1200, QImage::Format_RGB32);
        page.fill(Qt::white);
        QPainter painter(&page);
        painter.scale(4, 4);
        // No image provider is passed, so the grey box is drawn in place of the photo. The 288 dpi
        // match the painter scale of 4 x 72.
        layout.paintPage(&painter, 0, {}, {}, true, 288);
        painter.end();
        // The box runs from 50 to 250 points, which is 200 to 1000 pixels. Its centre is at 600.
        QVERIFY(pixelNear(page.pixel(600, 600), QColor(200, 200, 200), 0));
        // The outline is centred on the edge of the box.
        QVERIFY(pixelNear(page.pixel(600, 195), QColor(255, 0, 0), 0));
        QVERIFY(pixelNear(page.pixel(600, 205), QColor(255, 0, 0), 0));
        QVERIFY(pixelNear(page.pixel(1000, 600), QColor(255, 0, 0), 0));
        // Crop marks point away from each corner, from 2 to 10 points off it.
        QVERIFY(pixelNear(page.pixel(172, 200), Qt::black, 8));
        QVERIFY(pixelNear(page.pixel(200, 172), Qt::black, 8));
        QVERIFY(pixelNear(page.pixel(1024, 1000), Qt::black, 8));
        QVERIFY(pixelNear(page.pixel(1000, 1024), Qt::black, 8));
        QVERIFY(pixelNear(page.pixel(1024, 200), Qt::black, 8));
        QVERIFY(pixelNear(page.pixel(200, 1024), Qt::black, 8));
        QVERIFY(pixelNear(page.pixel(150, 200), QColor(0, 0, 255), 0));
        // The filled background.
        QVERIFY(pixelNear(page.pixel(40, 40), QColor(0, 0, 255), 0));
        // Diagonally off the corner, between the two marks, nothing but the background may show.
        QVERIFY(pixelNear(page.pixel(180, 180), QColor(0, 0, 255), 0));
    }

    void turnsClockwise()
    {
        PrintSettings s;
        s.marginLeft = s.marginRight = 100;
        s.marginTop = s.marginBottom = 20;
        const PrintLayout layout(s, QSizeF(300, 400), 1);
        // Landscape: left half red, right half blue; in a portrait cell it is
        // turned clockwise, so red ends on top.
        QImage image(120, 80, QImage::Format_RGB888);
        image.fill(QColor(0, 0, 255));
        // The temporary painter is destroyed at the end of this statement, so the image is free
        // again before it is returned to paintPage.
        QPainter(&image).fillRect(0, 0, 60, 80, QColor(255, 0, 0));
        const QImage page = paint(layout, 0, [&](int, const QSize &) { return image; });
        // The image rect is 100 x 360 points from (100, 20). The turned photo is 100 x 150 and
        // covers y from 125 to 275, with the halves meeting at 200. So y = 150 must be red, 250
        // blue, and 115 still paper.
        QVERIFY(pixelNear(page.pixel(150, 150), QColor(255, 0, 0), 4));
        QVERIFY(pixelNear(page.pixel(150, 250), QColor(0, 0, 255), 4));
        // Fitted whole: 100 x 150 points centred in the image rect.
        QVERIFY(pixelNear(page.pixel(150, 115), Qt::white, 0));
    }

    void captionsAndText()
    {
        PrintSettings s = sheet(1, 2);
        s.showCaption = true;
        s.captionSize = 10;
        s.identityText = QStringLiteral("Proof sheet");
        s.pageNumbers = true;
        s.fontFamily = QStringLiteral("Segoe UI");
        const PrintLayout layout(s, QSizeF(400, 300), 2);
        const QString longCaption = QStringLiteral("a_very_long_caption_that_cannot_fit_into_its_band_at_all.jpg");
        const QImage page = paint(layout, 0, {}, {QStringLiteral("first.jpg"), longCaption});
        const PrintLayout::Page &first = layout.pages.first();
        // Glyph shapes depend on the fonts installed, so the test asks for a minimum of dark
        // pixels and not for exact ones. The page number has few characters, hence its lower
        // limit.
        QVERIFY(darkPixels(page, first.cells[0].captionRect.toAlignedRect()) > 10);
        QVERIFY(darkPixels(page, first.cells[1].captionRect.toAlignedRect()) > 10);
        QVERIFY(darkPixels(page, first.identityRect.toAlignedRect()) > 10);
        QVERIFY(darkPixels(page, first.pageNumberRect.toAlignedRect()) > 5);
        // The long caption stays inside its band.
        const QRectF band = first.cells[1].captionRect;
        // Counts in the strip from the right edge of the band to the edge of the 400-pixel page.
        // Text that ran on past the band would darken pixels there.
        QCOMPARE(darkPixels(page, QRect(int(band.right()) + 1, int(band.top()), 400 - int(band.right()) - 1,
                                        int(band.height()))),
                 0);

        // Without a caption text for the index, the band stays empty.
        const QImage bare = paint(layout, 0, {}, {QStringLiteral("first.jpg")});
        QCOMPARE(darkPixels(bare, first.cells[1].captionRect.toAlignedRect()), 0);
    }

    void pageOutOfRangePaintsNothing()
    {
        const PrintLayout layout(PrintSettings(), kLetter, 1);
        // One photo gives one page, with index 0, so index 1 is the first invalid one. Filling is
        // requested as well, to show that the early exit comes before any drawing.
        const QImage page = paint(layout, 1, {}, {}, true);
        QCOMPARE(darkPixels(page, page.rect()), 0);
        // A painted page would have a grey box here. Its value of 200 does not count as dark, so
        // the check above would miss it.
        QVERIFY(pixelNear(page.pixel(300, 400), Qt::white, 0));
        // A default-constructed layout has no page, no cells and no size, unlike one built for
        // zero photos, which has one empty page.
        const PrintLayout empty;
        QCOMPARE(empty.cellsPerPage(), 0);
        QVERIFY(empty.pageSize.isEmpty());
    }

    void restoresThePainter()
    {
        const PrintLayout layout(PrintSettings(), QSizeF(100, 100), 1);
        // The image is left uninitialised, which is fine because the test reads the painter state
        // and none of the pixels.
        QImage image(100, 100, QImage::Format_RGB32);
        QPainter painter(&image);
        painter.setPen(QColor(1, 2, 3));
        layout.paintPage(&painter, 0, {}, {}, true, 72);
        QCOMPARE(painter.pen().color(), QColor(1, 2, 3));
        // The hint is off on a new painter, so finding it on would mean that paintPage had left
        // its own state behind.
        QVERIFY(!painter.testRenderHint(QPainter::SmoothPixmapTransform));
    }
};

PK_TEST_CLASS(TestPrintLayout)
#include "tst_printlayout.moc"
