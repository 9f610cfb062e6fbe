// Scrolling the photo grid and the filmstrip: the pixels on screen (read back
// from the window's backing store) after any scroll equal a fresh paint of
// the same position, and a scroll paints only the strip it uncovers. Over a
// real catalog, photo list model, preview cache and selection.
#include "testmain.h"

#include "photogridfixture.h"

#include "catalog/catalog.h"

#include <QPaintEvent>
#include <QScreen>
#include <QSignalSpy>

using pk::test::GridFixture;
using pk::test::GridPhoto;
using pk::ui::PhotoGridView;

namespace {

// Records the regions of the viewport's paint events.
class ScrollPaintRecorder : public QObject
{
public:
    explicit ScrollPaintRecorder(QWidget *widget) { widget->installEventFilter(this); }
    QList<QRegion> regions;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            regions << static_cast<QPaintEvent *>(event)->region();
        return false;
    }
};

// Photos with marks that differ from cell to cell, so that pixels moved by
// the wrong distance or painted for the wrong row cannot match.
QList<GridPhoto> scrollPhotos(int n)
{
    static const QStringList labels{QString(), QStringLiteral("Red"), QString(), QStringLiteral("Blue"),
                                    QStringLiteral("Green")};
    QList<GridPhoto> photos;
    for (int i = 0; i < n; ++i) {
        GridPhoto photo;
        photo.width = i % 3 == 1 ? 200 : i % 3 == 2 ? 250 : 300;
        photo.height = i % 3 == 2 ? 250 : i % 3 == 1 ? 300 : 200;
        photo.rating = i % 6;
        photo.flag = i % 4 == 1 ? 1 : i % 4 == 3 ? -1 : 0;
        photo.label = labels.at(i % labels.size());
        photo.edited = i % 5 == 2;
        photo.dirty = i % 7 == 3;
        photos << photo;
    }
    return photos;
}

// Lets every pending paint of the view run.
void flushScrollPaints()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// The viewport's pixels as they are on screen: the window's backing store,
// not a new paint.
QImage shownViewport(PhotoGridView &view)
{
    QWidget *window = view.window();
    const QPoint at = view.viewport()->mapTo(window, QPoint(0, 0));
    return window->screen()
        ->grabWindow(window->winId(), at.x(), at.y(), view.viewport()->width(), view.viewport()->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// The first pixel where two images differ; (-1, -1) when they are equal.
QPoint firstDifference(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return QPoint(0, 0);
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return QPoint(x, y);
    return QPoint(-1, -1);
}

// The part of the viewport a scroll from one value to another uncovers.
QRegion uncoveredBy(PhotoGridView &view, int from, int to)
{
    const QRect all = view.viewport()->rect();
    const QPoint move = view.mode() == PhotoGridView::Grid ? QPoint(0, from - to) : QPoint(from - to, 0);
    return QRegion(all) - QRegion(all.translated(move) & all);
}

QScrollBar *scrollingBar(PhotoGridView &view)
{
    return view.mode() == PhotoGridView::Grid ? view.verticalScrollBar() : view.horizontalScrollBar();
}

// Shows a view over the fixture's photos with all thumbnails in memory and
// three photos selected (rows 8 and 9, 9 active, and 30).
bool showScrollView(PhotoGridView &view, GridFixture &f, QSize viewport)
{
    view.setModel(f.model.get());
    view.setSelectionModel(f.selection());
    view.setThumbnailSize(96);
    view.show();
    if (!QTest::qWaitForWindowExposed(&view))
        return false;
    pk::test::setViewportSize(&view, view.viewport(), viewport.width(), viewport.height());
    if (view.viewport()->size() != viewport || !f.waitForThumbnails())
        return false;
    const pk::catalog::PhotoIds &ids = f.model->ids();
    f.selection()->setSelection({ids.at(8), ids.at(9), ids.at(30)}, ids.at(9));
    scrollingBar(view)->setValue(0);
    flushScrollPaints();
    return true;
}

} // namespace

class TestPhotoGridScroll : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void scrolledPixelsMatchAFreshPaint_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("style");
        QTest::addColumn<QSize>("viewport");
        QTest::addColumn<QList<int>>("values"); // scroll values in turn; -1: the maximum
        // 7 columns of 100 pixels; 80 photos make 12 rows.
        QTest::newRow("grid, one row at a time")
            << int(PhotoGridView::Grid) << int(PhotoGridView::Standard) << QSize(700, 300) << QList<int>{100, 200, 300};
        QTest::newRow("grid, quarter rows down and up")
            << int(PhotoGridView::Grid) << int(PhotoGridView::Standard) << QSize(700, 300)
            << QList<int>{25, 50, 75, 130, 105, 5, 0};
        QTest::newRow("grid, pages and the end")
            << int(PhotoGridView::Grid) << int(PhotoGridView::Standard) << QSize(700, 300)
            << QList<int>{300, 650, -1, 450, 440, 0};
        QTest::newRow("expanded, headers cut by the scroll")
            << int(PhotoGridView::Grid) << int(PhotoGridView::Expanded) << QSize(700, 300)
            << QList<int>{33, 67, 134, 201, 100, 7};
        QTest::newRow("thumbnails only")
            << int(PhotoGridView::Grid) << int(PhotoGridView::ThumbnailOnly) << QSize(700, 300)
            << QList<int>{25, 250, 240};
        QTest::newRow("filmstrip")
            << int(PhotoGridView::Filmstrip) << int(PhotoGridView::Standard) << QSize(500, 100)
            << QList<int>{54, 108, 500, 460, -1, 3};
    }
    void scrolledPixelsMatchAFreshPaint()
    {
        QFETCH(int, mode);
        QFETCH(int, style);
        QFETCH(QSize, viewport);
        QFETCH(QList<int>, values);
        GridFixture f(scrollPhotos(80));
        PhotoGridView view(PhotoGridView::Mode(mode), nullptr);
        view.setCellStyle(PhotoGridView::CellStyle(style));
        QVERIFY(showScrollView(view, f, viewport));
        QCOMPARE(firstDifference(shownViewport(view), pk::test::grabViewport(view)), QPoint(-1, -1));

        QScrollBar *bar = scrollingBar(view);
        for (int value : std::as_const(values)) {
            if (value < 0)
                value = bar->maximum();
            QVERIFY(value <= bar->maximum());
            const int from = bar->value();
            ScrollPaintRecorder recorder(view.viewport());
            bar->setValue(value);
            flushScrollPaints();
            QCOMPARE(recorder.regions.size(), 1);
            QCOMPARE(recorder.regions.constFirst(), uncoveredBy(view, from, value));
            QCOMPARE(firstDifference(shownViewport(view), pk::test::grabViewport(view)), QPoint(-1, -1));
        }
    }

    // Cells waiting for a repaint when the scroll comes are painted where the
    // scroll put them.
    void pendingRepaintsMoveWithTheScroll_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("value");
        QTest::newRow("grid") << int(PhotoGridView::Grid) << 40;
        QTest::newRow("filmstrip") << int(PhotoGridView::Filmstrip) << 5;
    }
    void pendingRepaintsMoveWithTheScroll()
    {
        QFETCH(int, mode);
        QFETCH(int, value);
        GridFixture f(scrollPhotos(40));
        PhotoGridView view(PhotoGridView::Mode(mode), nullptr);
        QVERIFY(showScrollView(view, f, mode == PhotoGridView::Grid ? QSize(700, 300) : QSize(500, 100)));
        const QImage before = shownViewport(view);

        // Row 0 (unrated, unselected, visible before and after the scroll)
        // gets five stars: the model reports it at once and the view only
        // marks the cell for a repaint.
        const int row = 0;
        QSignalSpy changed(f.model.get(), &QAbstractItemModel::dataChanged);
        QVERIFY(f.space.catalog()->setRating({f.model->ids().at(row)}, 5));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(f.model->recordAt(row).rating, 5);
        scrollingBar(view)->setValue(value);
        flushScrollPaints();
        const QImage shown = shownViewport(view);
        QCOMPARE(firstDifference(shown, pk::test::grabViewport(view)), QPoint(-1, -1));
        // The stars are there, at the cell's new place.
        const QRect stars = view.cellLayout(row).ratingRect;
        QVERIFY(!stars.isEmpty());
        const QImage oldStars = before.copy(stars.translated(mode == PhotoGridView::Grid ? QPoint(0, value)
                                                                                          : QPoint(value, 0)));
        QVERIFY(shown.copy(stars) != oldStars);
    }

    // A selection model destroyed while set takes its marks with it at once,
    // so that no scroll moves them around afterwards.
    void destroyedSelectionLeavesNoMarks()
    {
        GridFixture f(scrollPhotos(40));
        PhotoGridView view(PhotoGridView::Grid);
        view.setModel(f.model.get());
        auto selection = std::make_unique<pk::services::SelectionModel>();
        view.setSelectionModel(selection.get());
        view.setThumbnailSize(96);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        pk::test::setViewportSize(&view, view.viewport(), 700, 300);
        QVERIFY(f.waitForThumbnails());
        selection->setSelection({f.model->ids().at(3)}, f.model->ids().at(3));
        flushScrollPaints();
        const QImage marked = shownViewport(view);
        selection.reset();
        flushScrollPaints();
        const QImage shown = shownViewport(view);
        QVERIFY(shown != marked);
        QCOMPARE(firstDifference(shown, pk::test::grabViewport(view)), QPoint(-1, -1));
        view.verticalScrollBar()->setValue(30);
        flushScrollPaints();
        QCOMPARE(firstDifference(shownViewport(view), pk::test::grabViewport(view)), QPoint(-1, -1));
    }
};

PK_TEST_CLASS(TestPhotoGridScroll)
#include "tst_photogridscroll.moc"
