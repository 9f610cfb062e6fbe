// The photo grid's geometry, painting (read back from grab() pixels),
// repaint rule, tooltip, empty state and pixmap cache, over a real catalog,
// photo list model, preview cache and selection.
#include "testmain.h"

#include "photogridfixture.h"

#include "colorcontrast.h"
#include "ui/theme/theme.h"
#include "windowtestenv.h"

#include <QHelpEvent>
#include <QLocale>
#include <QPalette>
#include <QPushButton>
#include <QStyle>
#include <QSignalSpy>
#include <QToolTip>

using pk::test::GridFixture;
using pk::test::GridPhoto;
using pk::ui::PhotoGridView;
namespace Theme = pk::ui::Theme;

namespace {

// Counts the viewport's paint events and keeps the last painted region.
class PaintCounter : public QObject
{
public:
    // The filter is attached to the widget on construction, and Qt drops it when this object is
    // destroyed. Paint events delivered before construction are not counted, so a test that wants
    // a clean count lets pending paints run first.
    explicit PaintCounter(QWidget *widget) { widget->installEventFilter(this); }
    int count = 0;
    QRegion region;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Paint events reach the filter before the widget handles them. The count rises with each
        // event, while the region is overwritten, so it describes the latest paint alone. A test
        // that compares the region also has to check that the count is 1.
        if (event->type() == QEvent::Paint) {
            ++count;
            region = static_cast<QPaintEvent *>(event)->region();
        }
        // Returning false passes the event on to the widget; returning true would swallow the
        // paint and leave the viewport undrawn.
        return false;
    }
};

// Identical default photos, for tests where only the number of rows matters: without differing
// marks or shapes, geometry and repaint results depend on the row count and the view's settings.
QList<GridPhoto> plainPhotos(int n)
{
    return QList<GridPhoto>(n, GridPhoto());
}

// The fitted thumbnail rectangle of a row, as the view paints it.
QRect fittedRect(PhotoGridView &view, int row)
{
    // The thumbnail image is asked for first because its pixel size can differ in proportion from
    // what the record says. While no image is loaded, the aspect ratio role takes its place, so
    // the helper gives a rectangle for placeholders too.
    const QImage image = view.model()->data(view.model()->index(row), pk::services::PhotoListModel::ThumbnailRole)
                             .value<QImage>();
    // The width is cast to double before dividing. With integers a 300 by 200 image would give 1
    // instead of 1.5, and the rectangle would come out square.
    const double aspect = image.isNull()
                              ? view.model()->data(view.model()->index(row),
                                                   pk::services::PhotoListModel::AspectRatioRole)
                                    .toDouble()
                              : double(image.width()) / image.height();
    return PhotoGridView::fitRect(view.cellLayout(row).thumbnailArea, aspect);
}

// Puts a theme in force for one scope, then gives the application back the
// style, palette, font and style sheet it had, so later tests paint as before.
class ThemeInForce
{
public:
    // The initializers save the current state before the body applies the new theme. Declare this
    // object before the view it is meant for: the view is then painted under the chosen theme and
    // destroyed before the old one returns.
    explicit ThemeInForce(bool light)
        : m_wasLight(Theme::isLight())
        , m_style(qApp->style()->name())
        , m_palette(QApplication::palette())
        , m_font(QApplication::font())
        , m_sheet(qApp->styleSheet())
    {
        Theme::apply(*qApp, light);
    }
    ~ThemeInForce()
    {
        // The theme is applied again first, so that the saved sheet, font and palette set after it
        // have the last word over whatever it sets. In the other order, applying the theme could
        // overwrite the restored values.
        Theme::apply(*qApp, m_wasLight);
        qApp->setStyleSheet(m_sheet);
        QApplication::setFont(m_font);
        QApplication::setPalette(m_palette);
        // The style is replaced only if its name has changed, as setting a style makes Qt build a
        // new style object and repolish the widgets.
        if (qApp->style()->name() != m_style)
            QApplication::setStyle(m_style);
    }

private:
    bool m_wasLight;
    QString m_style;
    QPalette m_palette;
    QFont m_font;
    QString m_sheet;
};

// The pixel of the rectangle that stands out most against the colour.
QColor inkAgainst(const QImage &image, const QRect &rect, const QColor &back)
{
    // If no pixel differs in contrast from the background, the background colour itself is
    // returned. Its contrast ratio to itself is 1, so a caller that demands 3:1 fails instead of
    // passing on an unpainted rectangle.
    QColor ink = back;
    double best = 1.0;
    // QRect's bottom() and right() are the last row and column inside the rectangle, hence the
    // inclusive bounds. An empty rectangle has bottom() above top(), so the loops do not run and
    // the background colour comes back.
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Antialiased edge pixels are blends of mark and cell and contrast less than the
            // mark's solid interior. Keeping the strongest ratio therefore finds the colour of the
            // interior and not that of an edge.
            const double ratio = pk::test::contrastRatio(pixel, back);
            if (ratio > best) {
                best = ratio;
                ink = pixel;
            }
        }
    }
    return ink;
}

} // namespace

// Each test builds its own view, and those that need rows build a fixture as well, so no scroll
// position, selection or cache carries over between tests. Pixel tests fix the viewport size
// before they grab it, since cell positions follow from that size. Fixtures made with false as
// second argument are used where placeholders suffice; tests that sample thumbnail pixels wait for
// the thumbnails first.
class TestPhotoGridView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Columns share the full width, and the rounding is spread over them: column c starts at c *
    // width / columns, rounded down. For 999 pixels and 5 columns that is 199.8, 399.6, 599.4 and
    // 799.2, giving 199, 399, 599 and 799. The first cell is 199 pixels wide and the others 200,
    // with no gap at the right edge. A viewport narrower than a cell still has one column, cut to
    // the viewport's width.
    void gridColumns_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QList<int>>("starts");
        QTest::addColumn<int>("lastWidth");
        QTest::newRow("999") << 999 << QList<int>{0, 199, 399, 599, 799} << 200;
        QTest::newRow("1000") << 1000 << QList<int>{0, 200, 400, 600, 800} << 200;
        QTest::newRow("narrower than a cell") << 60 << QList<int>{0} << 60;
    }
    void gridColumns()
    {
        QFETCH(int, width);
        QFETCH(QList<int>, starts);
        QFETCH(int, lastWidth);
        GridFixture f(plainPhotos(12), false);
        PhotoGridView view(PhotoGridView::Grid);
        view.setModel(f.model.get());
        view.show();
        pk::test::setViewportSize(&view, view.viewport(), width, 600);
        QCOMPARE(view.viewport()->width(), width);
        const PhotoGridView::GridMetrics m = view.layoutMetrics();
        QCOMPARE(m.columns, int(starts.size()));
        QList<int> xs;
        for (int c = 0; c < m.columns; ++c)
            xs << view.cellRect(c).x();
        QCOMPARE(xs, starts);
        QCOMPARE(view.cellRect(m.columns - 1).width(), lastWidth);
        // right() is the last pixel inside the cell, so the last column has to end at width - 1.
        // Together with the start positions this shows that the columns leave no unused strip.
        QCOMPARE(view.cellRect(m.columns - 1).right(), width - 1);
        // The second row starts one cell height down; a point maps back to its cell.
        QCOMPARE(view.cellRect(m.columns).y(), m.cellHeight);
        QCOMPARE(view.indexAt(view.cellRect(m.columns).center()), m.columns);
        // The rightmost pixel of the first row belongs to the last column, not to the next row: at
        // width 999, x = 998 maps to index 4.
        QCOMPARE(view.indexAt(QPoint(width - 1, 1)), m.columns - 1);
    }

    // The cell follows the viewport's height down to a floor. A height of 100 gives 108 by 100,
    // while a height of 20 stops at 40 by 32, so the cell is then taller than the viewport.
    void filmstripCells_data()
    {
        QTest::addColumn<int>("height");
        QTest::addColumn<QSize>("cell");
        QTest::newRow("100") << 100 << QSize(108, 100);
        QTest::newRow("20") << 20 << QSize(40, 32);
    }
    void filmstripCells()
    {
        QFETCH(int, height);
        QFETCH(QSize, cell);
        GridFixture f(plainPhotos(30), false);
        PhotoGridView view(PhotoGridView::Filmstrip);
        view.setModel(f.model.get());
        view.show();
        pk::test::setViewportSize(&view, view.viewport(), 500, height);
        QCOMPARE(view.viewport()->height(), height);
        const PhotoGridView::GridMetrics m = view.layoutMetrics();
        QCOMPARE(QSize(m.cellWidth, m.cellHeight), cell);
        QCOMPARE(m.columns, 30);
        QCOMPARE(m.rows, 1);
        // The scroll range is the strip's total width less the viewport: 30 * 108 - 500 = 2740 for
        // the tall strip, 30 * 40 - 500 = 700 for the low one.
        QCOMPARE(view.horizontalScrollBar()->maximum(), 30 * cell.width() - 500);
        view.scrollTo(20);
        // Scrolling to a cell on the right moves just far enough to show all of it, with its right
        // edge on the viewport's last pixel. For cells of 108 pixels the value is 21 * 108 - 500 =
        // 1768, which puts cell 20 at x 392 to 499.
        QCOMPARE(view.horizontalScrollBar()->value(), 21 * cell.width() - 500);
        QCOMPARE(view.cellRect(20).right(), 499);
        view.scrollTo(0);
        QCOMPARE(view.horizontalScrollBar()->value(), 0);
    }

    // The size is clamped to 96 to 420, and a change of size keeps the first visible photo in view
    // although the number of columns changes. 200 photos leave enough rows for that position to be
    // reachable at both sizes.
    void thumbnailSize()
    {
        GridFixture f(plainPhotos(200), false);
        PhotoGridView view(PhotoGridView::Grid);
        view.setModel(f.model.get());
        view.show();
        pk::test::setViewportSize(&view, view.viewport(), 1000, 600);
        view.setThumbnailSize(50);
        QCOMPARE(view.thumbnailSize(), 96);
        view.setThumbnailSize(1000);
        QCOMPARE(view.thumbnailSize(), 420);

        view.setThumbnailSize(180);
        view.verticalScrollBar()->setValue(10 * 200 + 50); // row 10 partly scrolled out
        // At 1000 pixels wide and size 180 there are 5 columns of 200-pixel rows. A scroll value
        // of 2050 cuts row 10 by 50 pixels, and a partly visible row counts as visible, so the
        // first index is 10 * 5 = 50.
        const int first = view.firstVisibleIndex();
        QCOMPARE(first, 50);
        const int value = view.verticalScrollBar()->value();
        // Setting the size already in force has to leave the scroll alone. Anchoring again here
        // would pull row 10 to the top and lose the 50 pixels of offset.
        view.setThumbnailSize(180);
        QCOMPARE(view.verticalScrollBar()->value(), value);

        view.setThumbnailSize(96);
        const PhotoGridView::GridMetrics m = view.layoutMetrics();
        QCOMPARE(m.columns, 10);
        // With 10 columns photo 50 starts row 5, and the view scrolls so that this row is flush
        // with the top. The photo that was first before stays first, though it has moved from row
        // 10 to row 5.
        const QRect cell = view.cellRect(first);
        QCOMPARE(cell.y(), 0);
        QCOMPARE(view.firstVisibleIndex(), 50);
    }

    // Without rows, the first visible index is 0 and the last is -1, so a loop from first to last
    // does nothing. The view is declared outside the inner block because it has to outlive the
    // fixture whose model it was given.
    void withoutModel()
    {
        PhotoGridView view(PhotoGridView::Grid);
        view.show();
        pk::test::setViewportSize(&view, view.viewport(), 400, 300);
        QCOMPARE(view.indexAt(QPoint(10, 10)), -1);
        QCOMPARE(view.lastVisibleIndex(), -1);
        QCOMPARE(view.firstVisibleIndex(), 0);
        QVERIFY(view.cellRect(0).isEmpty());
        view.scrollTo(3);
        QCOMPARE(view.verticalScrollBar()->value(), 0);

        // A model destroyed while set counts as absent; so does a selection model.
        {
            GridFixture f(plainPhotos(4), false);
            view.setModel(f.model.get());
            auto selection = std::make_unique<pk::services::SelectionModel>();
            view.setSelectionModel(selection.get());
            QCOMPARE(view.lastVisibleIndex(), 3);
            // The selection model goes while the photo model is still set, so the paint that
            // follows runs with rows but no selection. The view must have let go of the pointer by
            // then.
            selection.reset();
            QVERIFY(!view.selectionModel());
            (void)pk::test::grabViewport(view);
        }
        QVERIFY(!view.model());
        QCOMPARE(view.indexAt(QPoint(10, 10)), -1);
        QCOMPARE(view.lastVisibleIndex(), -1);
        const QImage image = pk::test::grabViewport(view);
        QVERIFY(pk::test::allPixels(image, image.rect(), Theme::color(Theme::gridBackground)));
    }

    void zeroSizeViewport()
    {
        GridFixture f(plainPhotos(10), false);
        PhotoGridView view(PhotoGridView::Grid);
        view.setModel(f.model.get());
        // The viewport is resized directly and the view never shown, which leads to a true zero
        // size. Metrics keep at least one column of width 1, so code that divides by either value
        // has no zero to meet.
        view.viewport()->resize(0, 0);
        QCOMPARE(view.layoutMetrics().columns, 1);
        QCOMPARE(view.layoutMetrics().cellWidth, 1);
        QCOMPARE(view.indexAt(QPoint(0, 0)), -1);
        view.scrollTo(9);
        // With no area to show, the exact visible range is left open. What has to hold is that
        // both ends are valid rows and in order, because callers use them as indexes into the
        // model.
        QVERIFY(view.firstVisibleIndex() >= 0 && view.firstVisibleIndex() <= 9);
        QVERIFY(view.lastVisibleIndex() >= view.firstVisibleIndex() && view.lastVisibleIndex() <= 9);
        (void)pk::test::grabViewport(view);
        PhotoGridView strip(PhotoGridView::Filmstrip);
        strip.setModel(f.model.get());
        strip.viewport()->resize(0, 0);
        // A strip of height zero gets the same smallest cell, 40 by 32, as one 20 pixels high.
        QCOMPARE(strip.layoutMetrics().cellWidth, 40);
        QCOMPARE(strip.layoutMetrics().cellHeight, 32);
    }

    // Cell, thumbnail and frame colours; the rejected photo's thumbnail is
    // drawn at 40 % opacity while the rest of its cell stays at full.
    void rejectedAndLabelled()
    {
        GridPhoto rejected;
        rejected.flag = -1;
        GridPhoto labelled;
        labelled.label = QStringLiteral("Green");
        GridFixture f({GridPhoto(), rejected, labelled});
        PhotoGridView view(PhotoGridView::Grid);
        view.setModel(f.model.get());
        view.setSelectionModel(f.selection());
        view.show();
        pk::test::setViewportSize(&view, view.viewport(), 600, 400);
        QVERIFY(f.waitForThumbnails());
        const QImage image = pk::test::grabViewport(view);
        pk::test::keepScreenshot(image, QStringLiteral("photogrid"), QStringLiteral("rejectedAndLabelled"));

        const QColor cell = Theme::color(Theme::gridCell);
        const QRect plain = fittedRect(view, 0);
        const QColor full = image.pixelColor(plain.center());
        QVERIFY2(pk::test::near(full, pk::test::kThumbnailColor, 12), qPrintable(full.name()));

        const QRect dim = fittedRect(view, 1);
        // This is source-over blending at 40 % opacity, worked out for each channel from the
        // undimmed thumbnail in row 0 and the cell colour. A channel of 200 over a cell value of
        // 50 gives (200 * 4 + 50 * 6) / 10 = 110. The tolerance of 4 absorbs rounding and small
        // differences between thumbnails.
        const QColor expected((full.red() * 4 + cell.red() * 6) / 10, (full.green() * 4 + cell.green() * 6) / 10,
                              (full.blue() * 4 + cell.blue() * 6) / 10);
        QVERIFY2(pk::test::near(image.pixelColor(dim.center()), expected, 4),
                 qPrintable(image.pixelColor(dim.center()).name() + QLatin1Char(' ') + expected.name()));
        // The cell around it, and the reject flag, at full strength.
        QCOMPARE(image.pixelColor(view.cellRect(1).topLeft() + QPoint(2, 100)).rgb(), cell.rgb());
        QVERIFY(pk::test::anyPixelNear(image, view.cellLayout(1).flagRect, Theme::color(Theme::flagReject), 10));

        // A 2-pixel frame in the label's colour left of the thumbnail.
        const QRect framed = fittedRect(view, 2);
        const int y = framed.center().y();
        const QColor green = Theme::labelColor(3);
        // The frame covers the pixels 3 and 2 to the left of the thumbnail, and the pixel at 4 is
        // plain cell again, which fixes its width at 2. The pixel next to the thumbnail is not
        // tested. The unlabelled photo in row 0 shows that the colour comes from the label.
        QCOMPARE(image.pixelColor(framed.x() - 3, y).rgb(), green.rgb());
        QCOMPARE(image.pixelColor(framed.x() - 2, y).rgb(), green.rgb());
        QCOMPARE(image.pixelColor(framed.x() - 4, y).rgb(), cell.rgb());
        QVERIFY(image.pixelColor(plain.x() - 3, plain.center().y()).rgb() != green.rgb());
    }

    // The badge widens by 6 pixels for each digit, 28, 34 and 40, and stops at three digits, so
    // 1000 is no wider than 120. A count of 7 on a 60 by 300 photo gives no badge at all, because
    // the fitted thumbnail is too narrow for it.
    void stackBadges_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("photoWidth");
        QTest::addColumn<int>("badgeWidth");
        QTest::newRow("7") << 7 << 300 << 28;
        QTest::newRow("12") << 12 << 300 << 34;
        QTest::newRow("120") << 120 << 300 << 40;
        QTest::newRow("1000") << 1000 << 300 << 40;
        QTest::newRow("narrow thumbnail") << 7 << 60 << 0;
    }
    void stackBadges()
    {
        QFETCH(int, count);
        QFETCH(int, photoWidth);
        QFETCH(int, badgeWidth);
        GridPhoto photo;
        photo.width = photoWidth;
        photo.height = photoWidth == 300 ? 200 : 300;
        GridFixture f(QList<GridPhoto>(count, photo));
        QVERIFY(f.space.catalog()->stackPhotos(f.ids) > 0);
        // The model is built again after stacking, so that its rows and stack counts come from the
        // changed catalog.
        f.makeModel(true);
        PhotoGridView view(PhotoGridView::Grid);
        view.setModel(f.model.get());
        view.setThumbnailSize(96);
        view.show();
        pk::test::setViewportSize(&view, view.viewport(), 300, 300);
        // The row is looked up through the stack's first member, since the order of the ids given
        // to the catalog need not be the order of the model's rows. Only this row's thumbnail is
        // waited for, which matters with 1000 photos.
        const int top = f.model->rowOf(f.space.catalog()->stackMembers(f.space.catalog()->photo(f.ids.first()).stackId)
                                           .first());
        QCOMPARE(f.model->data(f.model->index(top), pk::services::PhotoListModel::StackCountRole).toInt(), count);
        QVERIFY(f.waitForThumbnails(top, top));
        view.viewport()->update();
        const QImage image = pk::test::grabViewport(view);
        pk::test::keepScreenshot(image, QStringLiteral("photogrid"),
                                 QStringLiteral("stack%1_%2").arg(count).arg(photoWidth));
        const QRect fitted = fittedRect(view, top);
        const int y = fitted.y() + 3 + 8;
        const QColor thumb = image.pixelColor(fitted.center());
        if (badgeWidth == 0) {
            QVERIFY(fitted.width() <= 48);
            QVERIFY(pk::test::near(image.pixelColor(fitted.x() + 5, y), thumb, 10));
            return;
        }
        // The badge begins 3 pixels inside the thumbnail. For width 28 its last column is x + 30:
        // the sample at x + 29 must differ from the thumbnail and the one at x + 32 must match it,
        // which pins the width to within a few pixels.
        QVERIFY(!pk::test::near(image.pixelColor(fitted.x() + 3 + badgeWidth - 2, y), thumb, 30));
        QVERIFY(pk::test::near(image.pixelColor(fitted.x() + 3 + badgeWidth + 1, y), thumb, 10));
    }

    void badges_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<bool>("exportBadge");
        QTest::newRow("Standard") << int(PhotoGridView::Standard) << false;
        QTest::newRow("Expanded") << int(PhotoGridView::Expanded) << true;
    }
    void badges()
    {
        QFETCH(int, style);
        QFETCH(bool, exportBadge);
        GridPhoto photo;
        photo.edited = true;
        photo.dirty = true;
        GridPhoto missing;
        missing.missing = true;
        GridFixture f({photo, GridPhoto(), missing}, true);
        const pk::catalog::PhotoId copy = f.space.catalog()->createVirtualCopy(f.ids.at(1), QStringLiteral("Copy 1"));
        QVERIFY(copy > 0);
        f.makeModel(true);
        PhotoGridView view(PhotoGridView::Grid);
        view.setModel(f.model.get());
        view.setCellStyle(PhotoGridView::CellStyle(style));
        view.show();
        pk::test::setViewportSize(&view, view.viewport(), 800, 400);
        // The virtual copy adds a row, and its place among the others depends on the model's
        // order, so each photo's row is looked up by id instead of being assumed.
        const int copyRow = f.model->rowOf(copy);
        const int editedRow = f.model->rowOf(f.ids.at(0));
        const int missingRow = f.model->rowOf(f.ids.at(2));
        // Thumbnails are awaited just for the two photos whose image pixels are sampled. The
        // missing photo is left out; without an image, fittedRect() falls back to its aspect ratio
        // from the model.
        QVERIFY(f.waitForThumbnails(editedRow, editedRow));
        QVERIFY(f.waitForThumbnails(copyRow, copyRow));
        const QImage image = pk::test::grabViewport(view);
        pk::test::keepScreenshot(image, QStringLiteral("photogrid"), QStringLiteral("badges%1").arg(style));

        // The edited badge at the bottom right, the export badge 18 pixels to its left.
        const QRect fitted = fittedRect(view, editedRow);
        const QColor thumb = image.pixelColor(fitted.center());
        // Both samples are taken near the middle of where a badge lies. One comparison covers both
        // styles: the pixel 18 to the left differs from the thumbnail exactly when the style has
        // an export badge. The pixel 36 to the left shows that no third badge follows.
        const QPoint edited(fitted.right() - 16 + 1, fitted.bottom() - 16 + 1);
        QVERIFY(!pk::test::near(image.pixelColor(edited), thumb, 30));
        QCOMPARE(!pk::test::near(image.pixelColor(edited - QPoint(18, 0)), thumb, 30), exportBadge);
        QVERIFY(pk::test::near(image.pixelColor(edited - QPoint(36, 0)), thumb, 10));

        // The folded corner of the virtual copy.
        const QRect c = fittedRect(view, copyRow);
        // The fold's side is a quarter of the thumbnail's width, at most 14 pixels. With s = 14
        // the three samples, counted from the bottom left corner, lie 2 right and 3 up in the
        // cut-off corner (cell colour), 11 right and 11 up in the flap, and 17 right and 17 up
        // beyond the fold on the thumbnail.
        const int s = std::min(c.width() / 4, 14);
        const int b = c.bottom() + 1;
        const QColor cell = Theme::color(Theme::gridCell);
        QVERIFY(pk::test::near(image.pixelColor(c.left() + 2, b - 3), cell, 2));
        QVERIFY(pk::test::near(image.pixelColor(c.left() + s - 3, b - s + 3), Theme::color(Theme::textDim), 2));
        QVERIFY(pk::test::near(image.pixelColor(c.left() + s + 3, b - s - 3), thumb, 12));

        // The missing file's mark at the top right in the warning colour.
        const QRect m = fittedRect(view, missingRow);
        QVERIFY(pk::test::anyPixelNear(image, QRect(m.right() - 16, m.top() + 3, 14, 14),
                                       Theme::color(Theme::warning), 40));
        // The same corner of a photo that is not missing has no warning colour, so the match above
        // cannot come from the thumbnail or from a mark on every cell.
        QVERIFY(!pk::test::anyPixelNear(image, QRect(fitted.right() - 16, fitted.top() + 3, 14, 14),
                                        Theme::color(Theme::warning), 40));
    }

    void placeholder()
    {
        GridPhoto sizeless;
        sizeless.recordSize = false;
        sizeless.height = 600; // the file is portrait; the record does not know
        GridFixture f({sizeless}, false);
        PhotoGridView view(PhotoGridView::Grid);
        view.setModel(f.model.get());
        view.show();
        pk::test::setViewportSize(&view, view.viewport(), 400, 300);
        const QImage image = pk::test::grabViewport(view);
        const QRect area = view.cellLayout(0).thumbnailArea;
        // With no size in the record, the view assumes an aspect ratio of 1.5. The portrait file
        // would give a tall rectangle, so a full-width one shows that the file's own shape was not
        // used.
        const QRect fitted = PhotoGridView::fitRect(area, 1.5);
        QCOMPARE(fitted.width(), area.width());
        QCOMPARE(fitted.height(), qRound(area.width() / 1.5));
        // One pixel on each side is left out, so the check concerns the placeholder's fill and
        // says nothing about its edge.
        QVERIFY(pk::test::allPixels(image, fitted.adjusted(1, 1, -1, -1), Theme::color(Theme::gridBackground)));
        QCOMPARE(image.pixelColor(fitted.center().x(), fitted.top() - 4).rgb(), Theme::color(Theme::gridCell).rgb());
    }

    // The aspect is width divided by height, and the result is centred in the area. Wide: 150 /
    // 1.5 = 100 high, at y = 10 + (150 - 100) / 2 = 35. Tall: 60 * 0.5 = 30 wide, at x = (100 -
    // 30) / 2 = 35. An aspect of 0 fills the area, so it is never a divisor. For 1000 the height
    // of 0.1 is raised to 1, so that a thin photo stays visible, at y = 59 / 2 = 29.
    void fitRect_data()
    {
        QTest::addColumn<QRect>("area");
        QTest::addColumn<double>("aspect");
        QTest::addColumn<QRect>("fitted");
        QTest::newRow("wide") << QRect(10, 10, 150, 150) << 1.5 << QRect(10, 35, 150, 100);
        QTest::newRow("tall") << QRect(0, 0, 100, 60) << 0.5 << QRect(35, 0, 30, 60);
        QTest::newRow("no aspect") << QRect(0, 0, 100, 60) << 0.0 << QRect(0, 0, 100, 60);
        QTest::newRow("thin") << QRect(0, 0, 100, 60) << 1000.0 << QRect(0, 29, 100, 1);
        QTest::newRow("empty") << QRect() << 1.5 << QRect();
    }
    void fitRect()
    {
        QFETCH(QRect, area);
        QFETCH(double, aspect);
        QFETCH(QRect, fitted);
        QCOMPARE(PhotoGridView::fitRect(area, aspect), fitted);
    }

    // Flag outline and empty stars only on selected grid cells; nothing of
    // them in the filmstrip; a low filmstrip and ThumbnailOnly show no marks.
    void marks()
    {
        GridPhoto rated;
        rated.rating = 5;
        rated.flag = 1;
        rated.label = QStringLiteral("red");
        GridFixture f({GridPhoto(), GridPhoto(), rated}, false);
        PhotoGridView view(PhotoGridView::Grid);
        view.setModel(f.model.get());
        view.setSelectionModel(f.selection());
        view.show();
        pk::test::setViewportSize(&view, view.viewport(), 600, 300);
        // Row 1 is both selected and active, so its empty marks are compared with the active cell
        // colour. Row 0 has the same photo data but is unselected; it shows that the outlines
        // depend on the selection and not on the photo.
        f.selection()->setSelection({f.ids.at(1)}, f.ids.at(1));
        QImage image = pk::test::grabViewport(view);
        pk::test::keepScreenshot(image, QStringLiteral("photogrid"), QStringLiteral("marks"));
        const QColor cell = Theme::color(Theme::gridCell);
        const QColor active = Theme::color(Theme::gridCellActive);
        QVERIFY(pk::test::allPixels(image, view.cellLayout(0).flagRect, cell));
        QVERIFY(pk::test::allPixels(image, view.cellLayout(0).ratingRect, cell));
        QVERIFY(!pk::test::allPixels(image, view.cellLayout(1).flagRect, active));
        QVERIFY(!pk::test::allPixels(image, view.cellLayout(1).ratingRect, active));
        QVERIFY(!pk::test::allPixels(image, view.cellLayout(2).ratingRect, cell));
        QVERIFY(!pk::test::allPixels(image, view.cellLayout(2).labelRect, cell));

        // The rectangles are kept before the style changes, because ThumbnailOnly returns empty
        // ones. The old places are then searched for leftover marks.
        const QRect standardFlag = view.cellLayout(2).flagRect;
        const QRect standardStars = view.cellLayout(2).ratingRect;
        const QRect standardLabel = view.cellLayout(2).labelRect;
        view.setCellStyle(PhotoGridView::ThumbnailOnly);
        QVERIFY(view.cellLayout(2).flagRect.isEmpty() && view.cellLayout(2).ratingRect.isEmpty());
        image = pk::test::grabViewport(view);
        QVERIFY(pk::test::allPixels(image, standardFlag, cell));
        QVERIFY(pk::test::allPixels(image, standardStars, cell));
        QVERIFY(pk::test::allPixels(image, standardLabel, cell));

        // The filmstrip: portrait placeholders leave the flag corner free.
        GridPhoto portrait;
        portrait.width = 200;
        portrait.height = 300;
        GridPhoto portraitRated = portrait;
        portraitRated.rating = 4;
        portraitRated.label = QStringLiteral("blue");
        GridFixture g({portrait, portraitRated}, false);
        PhotoGridView strip(PhotoGridView::Filmstrip);
        strip.setModel(g.model.get());
        strip.setSelectionModel(g.selection());
        strip.show();
        pk::test::setViewportSize(&strip, strip.viewport(), 400, 100);
        g.selection()->setSelection({g.ids.at(0)}, g.ids.at(0));
        image = pk::test::grabViewport(strip);
        pk::test::keepScreenshot(image, QStringLiteral("photogrid"), QStringLiteral("filmstrip"));
        QVERIFY(pk::test::allPixels(image, strip.cellLayout(0).flagRect, active));
        QVERIFY(pk::test::allPixels(image, strip.cellLayout(0).ratingRect, active));
        QVERIFY(!pk::test::allPixels(image, strip.cellLayout(1).ratingRect, cell));
        QVERIFY(!pk::test::allPixels(image, strip.cellLayout(1).labelRect, cell));

        // At 71 pixels high the strip has no room for stars and labels, and their rectangles
        // become empty, while the flag keeps its place. The whole cell is then searched for the
        // star colour, as there is no rating rectangle left to look in.
        pk::test::setViewportSize(&strip, strip.viewport(), 400, 71);
        QVERIFY(strip.cellLayout(1).ratingRect.isEmpty());
        QVERIFY(strip.cellLayout(1).labelRect.isEmpty());
        QVERIFY(!strip.cellLayout(1).flagRect.isEmpty());
        image = pk::test::grabViewport(strip);
        QVERIFY(!pk::test::anyPixelNear(image, strip.cellRect(1), Theme::color(Theme::star), 6));
    }

    // Stars and pick flags are painted in their theme colour and stand out
    // at 3:1 or more against a cell of each shade, in both themes: the normal
    // cell, a selected one and the active one.
    void marksStandOutOnTheirCell_data()
    {
        QTest::addColumn<bool>("light");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("cell");
        QTest::addColumn<int>("star");
        QTest::addColumn<int>("pick");
        // The enum values are stored as plain ints because the columns are declared as int; the
        // test casts them back. A pick colour of -1 means that the flag is not measured for that
        // row.
        const int grid = PhotoGridView::Grid;
        const int strip = PhotoGridView::Filmstrip;
        QTest::newRow("dark grid, cell") << false << grid << 0 << int(Theme::gridCell) << int(Theme::star)
                                         << int(Theme::flagPick);
        QTest::newRow("dark grid, selected") << false << grid << 1 << int(Theme::gridCellSelected)
                                             << int(Theme::star) << int(Theme::flagPick);
        QTest::newRow("dark grid, active") << false << grid << 2 << int(Theme::gridCellActive)
                                           << int(Theme::gridCellMark) << int(Theme::gridCellMark);
        QTest::newRow("light grid, cell") << true << grid << 0 << int(Theme::gridCell) << int(Theme::gridCellMark)
                                          << int(Theme::gridCellMark);
        QTest::newRow("light grid, selected") << true << grid << 1 << int(Theme::gridCellSelected)
                                              << int(Theme::gridCellMark) << int(Theme::gridCellMark);
        QTest::newRow("light grid, active") << true << grid << 2 << int(Theme::gridCellActive)
                                            << int(Theme::gridCellMark) << int(Theme::gridCellMark);
        // The filmstrip puts its flags on a badge; its stars lie on the cell.
        QTest::newRow("dark filmstrip, cell") << false << strip << 0 << int(Theme::gridCell) << int(Theme::star)
                                              << -1;
        QTest::newRow("dark filmstrip, selected") << false << strip << 1 << int(Theme::gridCellSelected)
                                                  << int(Theme::star) << -1;
        QTest::newRow("dark filmstrip, active") << false << strip << 2 << int(Theme::gridCellActive)
                                                << int(Theme::gridCellMark) << -1;
        QTest::newRow("light filmstrip, cell") << true << strip << 0 << int(Theme::gridCell)
                                               << int(Theme::gridCellMark) << -1;
        QTest::newRow("light filmstrip, selected") << true << strip << 1 << int(Theme::gridCellSelected)
                                                   << int(Theme::gridCellMark) << -1;
        QTest::newRow("light filmstrip, active") << true << strip << 2 << int(Theme::gridCellActive)
                                                 << int(Theme::gridCellMark) << -1;
    }
    void marksStandOutOnTheirCell()
    {
        QFETCH(bool, light);
        QFETCH(int, mode);
        QFETCH(int, row);
        QFETCH(int, cell);
        QFETCH(int, star);
        QFETCH(int, pick);
        const ThemeInForce theme(light);
        GridPhoto marked;
        marked.rating = 5;
        marked.flag = 1;
        GridFixture f({marked, marked, marked}, false);
        PhotoGridView view{PhotoGridView::Mode(mode)};
        view.setModel(f.model.get());
        view.setSelectionModel(f.selection());
        view.show();
        pk::test::setViewportSize(&view, view.viewport(), 600, mode == PhotoGridView::Grid ? 300 : 100);
        // One selection yields all three shades: row 0 stays normal, row 1 is selected, and row 2
        // is selected and active. The row column picks which of them is measured.
        f.selection()->setSelection({f.ids.at(1), f.ids.at(2)}, f.ids.at(2));
        const QImage image = pk::test::grabViewport(view);
        pk::test::keepScreenshot(image, QStringLiteral("photogrid"),
                                 QStringLiteral("marks-") + QString::fromLatin1(QTest::currentDataTag()));
        const PhotoGridView::CellLayout layout = view.cellLayout(row);
        const QColor cellColor = Theme::color(Theme::ColorRole(cell));
        // The cell's own background is checked first. If it were not the expected shade, the
        // contrast figures below would be measured against the wrong colour.
        QCOMPARE(image.pixelColor(layout.cell.topLeft() + QPoint(1, 1)).rgb(), cellColor.rgb());

        QVERIFY(!layout.ratingRect.isEmpty());
        const QColor starColor = Theme::color(Theme::ColorRole(star));
        QVERIFY(pk::test::anyPixelNear(image, layout.ratingRect, starColor, 6));
        const QColor starInk = inkAgainst(image, layout.ratingRect, cellColor);
        // The strongest pixel has to be the mark's theme colour before its contrast counts.
        // Otherwise a stray pixel of some other colour could reach 3:1 while the stars themselves
        // stay too faint.
        QVERIFY2(pk::test::near(starInk, starColor, 6), qPrintable(starInk.name()));
        QVERIFY2(pk::test::contrastRatio(starInk, cellColor) >= 3.0, qPrintable(starInk.name()));
        if (pick >= 0) {
            QVERIFY(!layout.flagRect.isEmpty());
            const QColor pickColor = Theme::color(Theme::ColorRole(pick));
            const QColor pickInk = inkAgainst(image, layout.flagRect, cellColor);
            QVERIFY2(pk::test::near(pickInk, pickColor, 6), qPrintable(pickInk.name()));
            QVERIFY2(pk::test::contrastRatio(pickInk, cellColor) >= 3.0, qPrintable(pickInk.name()));
        }
    }

    void emptyState()
    {
        PhotoGridView view(PhotoGridView::Grid);
        view.show();
        pk::test::setViewportSize(&view, view.viewport(), 600, 400);
        // The button is a child of the viewport from the start and is merely shown or hidden, so
        // the pointer found here stays valid for the later calls.
        auto *button = view.viewport()->findChild<QPushButton *>();
        QVERIFY(button);
        view.setEmptyState(QStringLiteral("No photos here"), QString());
        // The message can stand alone: an empty button text hides the button.
        QVERIFY(!button->isVisible());
        view.setEmptyState(QStringLiteral("No photos here"), QStringLiteral("Go"));
        QVERIFY(button->isVisible());
        QVERIFY(button->width() >= 120 && button->height() >= 28);
        // The button is centred across the viewport and starts 8 pixels below its middle, here at
        // y = 208.
        QCOMPARE(button->pos(), QPoint((600 - button->width()) / 2, 400 / 2 + 8));
        const QImage image = pk::test::grabViewport(view);
        pk::test::keepScreenshot(image, QStringLiteral("photogrid"), QStringLiteral("empty"));
        // The message sits above the button.
        QRect above(24, 0, 600 - 48, button->y() - 11);
        QVERIFY(!pk::test::allPixels(image, above, Theme::color(Theme::gridBackground)));
        const int below = button->geometry().bottom() + 2;
        QVERIFY(pk::test::allPixels(image, QRect(0, below, 600, 400 - below), Theme::color(Theme::gridBackground)));
        QSignalSpy clicked(&view, &PhotoGridView::emptyActionClicked);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(clicked.count(), 1);

        // Rows hide it; the filmstrip never shows it.
        GridFixture f(plainPhotos(2), false);
        // Setting a model with rows has to hide the button by itself, without another call to
        // setEmptyState().
        view.setModel(f.model.get());
        QVERIFY(!button->isVisible());
        PhotoGridView strip(PhotoGridView::Filmstrip);
        strip.show();
        strip.setEmptyState(QStringLiteral("Nothing"), QStringLiteral("Go"));
        QVERIFY(!strip.viewport()->findChild<QPushButton *>()->isVisible());
    }

    void repaintRule_data()
    {
        QTest::addColumn<int>("scroll");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<int>("cells"); // 0: the whole viewport
        QTest::newRow("0..1000 over 0..99") << 0 << 0 << 1000 << 0;
        QTest::newRow("0..1000 over 40..79") << 1 << 0 << 1000 << 40;
        QTest::newRow("45..50") << 1 << 45 << 50 << 6;
        QTest::newRow("beyond the last row") << 1 << 75 << 5000 << 5;
    }
    void repaintRule()
    {
        QFETCH(int, scroll);
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(int, cells);
        GridFixture f(plainPhotos(1200), false);
        PhotoGridView view(PhotoGridView::Grid);
        view.setModel(f.model.get());
        view.setThumbnailSize(96);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // 10 columns of 100 pixels: 10 rows visible, or 4 after scrolling 4 rows.
        pk::test::setViewportSize(&view, view.viewport(), 1000, scroll ? 400 : 1000);
        if (scroll)
            view.verticalScrollBar()->setValue(400);
        QCOMPARE(view.lastVisibleIndex() - view.firstVisibleIndex() + 1, scroll ? 40 : 100);
        // Paints left over from showing, resizing and scrolling run before the counter exists;
        // otherwise they would be counted as answers to the data change.
        QCoreApplication::processEvents();
        PaintCounter counter(view.viewport());
        // The signal is emitted by hand, with no change in the data, so the repaint depends on the
        // row range alone. The end is held to row 1199 because an index past the last row would be
        // invalid.
        Q_EMIT f.model->dataChanged(f.model->index(first), f.model->index(std::min(last, 1199)));
        QTRY_COMPARE(counter.count, 1);
        // A second round of events gives a late extra paint the chance to show up. Waiting for the
        // count to reach 1 would not notice it.
        QCoreApplication::processEvents();
        QCOMPARE(counter.count, 1);
        if (cells == 0) {
            QCOMPARE(counter.region, QRegion(view.viewport()->rect()));
            return;
        }
        QRegion expected;
        // Rows above the viewport add nothing, so the expected region starts at the first visible
        // row. For 45 to 50 it joins six cells over two rows: 45 to 49 at the right end of one and
        // 50 at the left end of the next. For 75 onward it ends with the viewport, at row 79.
        const int lo = std::max(first, view.firstVisibleIndex());
        for (int row = lo; row < lo + cells; ++row)
            expected += view.cellRect(row);
        QCOMPARE(counter.region, expected);
    }

    void tooltip()
    {
        GridPhoto missing;
        missing.missing = true;
        GridFixture f({GridPhoto(), missing}, false);
        PhotoGridView view(PhotoGridView::Grid);
        view.setModel(f.model.get());
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        pk::test::setViewportSize(&view, view.viewport(), 600, 300);
        const pk::catalog::PhotoRecord record = f.model->recordAt(1);
        // The date and time are put together anew as local time, so the clock time is shown as
        // recorded and not converted from another zone.
        const QString time = QLocale().toString(
            QDateTime(record.captureTime.date(), record.captureTime.time()), QLocale::ShortFormat);
        const QPoint pos = view.cellRect(1).center();
        QHelpEvent help(QEvent::ToolTip, pos, view.viewport()->mapToGlobal(pos));
        QCoreApplication::sendEvent(view.viewport(), &help);
        // Showing and hiding are polled, since QToolTip can hide after a short delay instead of at
        // once.
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(),
                 record.fileName + QLatin1Char('\n') + time + QStringLiteral("\nThe file is missing"));
        // The expected text is derived from the same record, so it would agree even with a shifted
        // hour. This fixed clock time anchors it.
        QVERIFY(time.contains(QStringLiteral("10:02")));
        // No photo under the point hides it.
        QHelpEvent nothing(QEvent::ToolTip, QPoint(590, 290), view.viewport()->mapToGlobal(QPoint(590, 290)));
        QCoreApplication::sendEvent(view.viewport(), &nothing);
        QTRY_VERIFY(!QToolTip::isVisible());
    }

    // Scrolling through many photos at the largest size on a 2x screen: the
    // cache stays within its byte bound and never holds a pixmap larger than
    // the thumbnail it was made from.
    void pixmapCacheBound()
    {
        GridFixture f(plainPhotos(24));
        PhotoGridView view(PhotoGridView::Grid);
        view.setModel(f.model.get());
        view.setDevicePixelRatioOverride(2.0);
        view.setThumbnailSize(420);
        view.show();
        pk::test::setViewportSize(&view, view.viewport(), 1280, 900);
        QVERIFY(f.waitForThumbnails());
        // Steps of 200 pixels are much shorter than the viewport's 900, so every row is painted at
        // some point. Each grab makes the view paint, which is what fills the cache.
        for (int value = 0; value <= view.verticalScrollBar()->maximum(); value += 200) {
            view.verticalScrollBar()->setValue(value);
            (void)pk::test::grabViewport(view);
        }
        int cached = 0;
        for (int row = 0; row < f.model->rowCount(); ++row) {
            const QPixmap pixmap = view.cachedPixmap(f.ids.at(row));
            if (pixmap.isNull())
                continue;
            ++cached;
            // Photos are matched by id through rowOf(), because the order of the fixture's ids
            // need not be that of the model's rows.
            const QImage thumb = f.model->data(f.model->index(f.model->rowOf(f.ids.at(row))),
                                               pk::services::PhotoListModel::ThumbnailRole)
                                     .value<QImage>();
            // At size 420 and a ratio of 2 the cell asks for up to 840 device pixels. Enlarging
            // the thumbnail to that would cost memory without adding detail, so the cached pixmap
            // stays within the thumbnail's own size.
            QVERIFY(pixmap.width() <= thumb.width() && pixmap.height() <= thumb.height());
            QCOMPARE(pixmap.devicePixelRatio(), 2.0);
        }
        // All 24 photos are still cached at the end, so the bound below is met without having
        // dropped any of them.
        QCOMPARE(cached, 24);
        QVERIFY(view.pixmapCacheCost() > 0);
        QVERIFY(view.pixmapCacheCost() <= PhotoGridView::kPixmapCacheKiB);
        // The cost is counted in KiB, so the limit of 192 * 1024 is 192 MiB.
        QCOMPARE(PhotoGridView::kPixmapCacheKiB, 192 * 1024);

        // At size 96 the pixmaps are the cell's device size, smaller than the thumbnail.
        view.setThumbnailSize(96);
        (void)pk::test::grabViewport(view);
        const QRect fitted = fittedRect(view, 0);
        // Painting at the new size has to replace the large pixmap held for this photo. The factor
        // 2 turns the fitted size into device pixels.
        QCOMPARE(view.cachedPixmap(f.model->ids().at(0)).size(), fitted.size() * 2);
    }

    // A model reset between two paints, and data changes past the end.
    void modelReset()
    {
        GridFixture f(plainPhotos(30), false);
        PhotoGridView view(PhotoGridView::Grid);
        view.setModel(f.model.get());
        view.show();
        pk::test::setViewportSize(&view, view.viewport(), 600, 400);
        // Starting from the end of the range makes the reset harder: the old scroll value is out
        // of range once the rows are gone, and the view has to bring it back to 0.
        view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
        (void)pk::test::grabViewport(view);
        pk::catalog::Query query;
        // None of the plain photos is marked missing, so this query leaves the model without rows.
        query.kind = pk::catalog::SourceKind::Missing;
        f.model->setQuery(query);
        QCOMPARE(view.verticalScrollBar()->maximum(), 0);
        QCOMPARE(view.lastVisibleIndex(), -1);
        const QImage image = pk::test::grabViewport(view);
        QVERIFY(pk::test::allPixels(image, image.rect(), Theme::color(Theme::gridBackground)));
        // The model is empty by now, so the signal refers to rows that do not exist. The view has
        // to accept such a range and still paint.
        Q_EMIT f.model->dataChanged(f.model->index(0), f.model->index(40));
        (void)pk::test::grabViewport(view);
    }
};

PK_TEST_CLASS(TestPhotoGridView)
#include "tst_photogridview.moc"
