// What the image view paints: the averaged grey of a large checkerboard drawn
// small, crisp photo pixels when a full-resolution image is enlarged and a
// smoothed preview, detail and partial images, the placeholder, the info box,
// and the busy spinner that repaints only its corner.
#include "imageviewtesthelpers.h"
#include "testmain.h"
#include "widgettesthelpers.h"
#include "windowtestenv.h"

#include "ui/theme/theme.h"

#include <QApplication>
#include <QPaintEvent>

#include <cmath>

using namespace pk::ui;
using pk::test::shownView;

namespace {

// Painting happens inside grab, so the image shows the view's state at the time of the call. The
// fixed RGB32 format drops alpha and lets two grabs be compared directly as images.
QImage grabOf(ImageView &view)
{
    return view.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Lengths of the runs of equal colour along a row, from x0 to x1 (exclusive).
QList<int> runs(const QImage &image, int y, int x0, int x1)
{
    // Run lengths always add up to x1 - x0; a row of A A B gives 2, 1. The first and last runs may
    // be cut off by x0 and x1, so only the inner ones tell a block's true width. An empty range
    // still gives one run of length 0, and the pixel at x0 is read in any case.
    QList<int> lengths;
    QRgb current = image.pixel(x0, y);
    int length = 0;
    for (int x = x0; x < x1; ++x) {
        if (image.pixel(x, y) == current) {
            ++length;
        } else {
            lengths.append(length);
            current = image.pixel(x, y);
            length = 1;
        }
    }
    lengths.append(length);
    return lengths;
}

// Counts pixels whose green value is 31 to 224, which blending makes and pure dark or light
// squares do not. QRect's bottom and right are inclusive, so an area of 400 by 200 looks at
// exactly 80000 pixels.
int intermediatePixels(const QImage &image, QRect area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const int g = qGreen(image.pixel(x, y));
            if (g > 30 && g < 225)
                ++count;
        }
    return count;
}

// Records the region of every paint event the view receives.
class PaintRecorder : public QObject
{
public:
    QList<QRegion> regions;

protected:
    // Returning false passes the event on, so the view still paints while it is being watched. The
    // region is copied out because the event is gone after delivery.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            regions.append(static_cast<QPaintEvent *>(event)->region());
        return false;
    }
};

} // namespace

class TestImageViewPaint : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { Theme::apply(*qApp, false); }

    void largeCheckerboardIsAveraged_data()
    {
        QTest::addColumn<QSize>("viewSize");
        QTest::addColumn<double>("dpr");
        // 6000 by 4000 into 600 by 400 puts 10 photo pixels on each device pixel in a row, and 5
        // at ratio 2. The 640 rows give 9.375 and 4.6875, so the sampling falls out of step with
        // the squares.
        QTest::newRow("600 by 400 at device pixel ratio 1") << QSize(600, 400) << 1.0;
        QTest::newRow("600 by 400 at device pixel ratio 2") << QSize(600, 400) << 2.0;
        // At a scale that is not a whole fraction, sampling the full image
        // directly would show a moire of light and dark pixels.
        QTest::newRow("640 by 427 at device pixel ratio 1") << QSize(640, 427) << 1.0;
        QTest::newRow("640 by 427 at device pixel ratio 2") << QSize(640, 427) << 2.0;
    }

    void largeCheckerboardIsAveraged()
    {
        QFETCH(QSize, viewSize);
        QFETCH(double, dpr);
        auto view = shownView(viewSize);
        QVERIFY(view);
        view->setDevicePixelRatioOverride(dpr);
        // Static, so the 24 million pixels are made once and shared by all four rows.
        static const QImage board = pk::test::checkerboard(6000, 4000);
        view->setImage(board, QSize(6000, 4000));
        // Width is the tighter side in both sizes: 640 / 6000 is just below 427 / 4000. The photo
        // therefore spans the full width, and the sampling below can use every column.
        QCOMPARE(view->displayRect().left(), 0.0);
        QCOMPARE(view->displayRect().width(), double(viewSize.width()));
        const QImage image = grabOf(*view);
        pk::test::keepScreenshot(image, QStringLiteral("imageview"),
                                 QStringLiteral("checkerboard-fit-%1-dpr%2").arg(viewSize.width()).arg(dpr));
        // Stops short of the bottom edge. At 640 by 427 the photo is only 426.67 high, so its last
        // row can be mixed with the canvas and is no measure of the averaging.
        const int bottom = int(std::floor(view->displayRect().bottom())) - 1;
        int worst = 0;
        // The odd step lands on even and odd coordinates in turn, so a pattern that alternates by
        // pixel cannot hide between the samples.
        for (int y = 0; y < bottom; y += 3) {
            for (int x = 0; x < image.width(); x += 3) {
                const QRgb p = image.pixel(x, y);
                worst = std::max({worst, std::abs(qRed(p) - 128), std::abs(qGreen(p) - 128),
                                  std::abs(qBlue(p) - 128)});
            }
        }
        // Every sampled channel must lie within 125 to 131. The worst deviation is printed on
        // failure.
        QVERIFY2(worst <= 3, qPrintable(QString::number(worst)));
        // Repainting at the same zoom gives the same picture.
        QCOMPARE(grabOf(*view), image);
    }

    void enlargedPixels_data()
    {
        QTest::addColumn<double>("dpr");
        QTest::newRow("device pixel ratio 1") << 1.0;
        QTest::newRow("device pixel ratio 2") << 2.0;
    }

    void enlargedPixels()
    {
        QFETCH(double, dpr);
        auto view = shownView(QSize(600, 400));
        QVERIFY(view);
        view->setDevicePixelRatioOverride(dpr);

        // Full resolution at 4:1: every photo pixel is a sharp square of
        // 4 device pixels, 4 / dpr pixels of the grab.
        view->setImage(pk::test::checkerboard(600, 400), QSize(600, 400));
        view->setZoomRatio(4);
        // The zoom ratio counts device pixels, so 4:1 gives blocks of 4 grab pixels at ratio 1 and
        // 2 at ratio 2.
        const int block = int(4 / dpr);
        const QImage crisp = grabOf(*view);
        pk::test::keepScreenshot(crisp, QStringLiteral("imageview"),
                                 QStringLiteral("full-resolution-4to1-dpr%1").arg(dpr));
        // At 4:1 the photo is at least 1200 by 800 view pixels, so this area holds photo only and
        // one blended pixel means that smoothing was on.
        QCOMPARE(intermediatePixels(crisp, QRect(100, 100, 400, 200)), 0);
        const QList<int> lengths = runs(crisp, 200, 100, 500);
        // Keeps the loop below from passing without checking much: a single flat colour would give
        // one run. 400 pixels in blocks of 4 give about 100.
        QVERIFY(lengths.size() > 10);
        for (int i = 1; i < lengths.size() - 1; ++i)
            QCOMPARE(lengths.at(i), block);

        // A quarter-size preview standing for the same photo is smoothed.
        view->setImage(pk::test::checkerboard(150, 100), QSize(600, 400));
        // The full size is the same as before, so the new image keeps the zoom. Each preview pixel
        // now spans 16 device pixels.
        QCOMPARE(view->zoomRatio(), 4.0);
        const QImage smooth = grabOf(*view);
        pk::test::keepScreenshot(smooth, QStringLiteral("imageview"),
                                 QStringLiteral("preview-4to1-dpr%1").arg(dpr));
        // At least a quarter of the 80000 pixels must be blends, far more than a few soft edges
        // would give.
        QVERIFY(intermediatePixels(smooth, QRect(100, 100, 400, 200)) > 400 * 200 / 4);
    }

    void detailAndPartialImages()
    {
        auto view = shownView(QSize(400, 200));
        QVERIFY(view);
        const QColor canvas = Theme::color(Theme::canvas);
        // An image that stands for the right half of the photo.
        view->setImage(pk::test::plain(50, 100, Qt::green), QSize(200, 100), QRectF(0.5, 0, 0.5, 1));
        QImage image = grabOf(*view);
        // The 200 by 100 photo fits the view exactly at scale 2, so its right half starts at x =
        // 200. No image data stands for the left half, and the canvas shows there.
        QVERIFY(pk::test::sameRgb(image.pixelColor(100, 100), canvas));
        QVERIFY(pk::test::sameRgb(image.pixelColor(300, 100), Qt::green));

        view->setImage(pk::test::plain(20, 10, Qt::gray), QSize(200, 100));
        // At Fit the whole photo is visible, so only a detail covering all of it is accepted. Red
        // at the middle then shows that it is drawn over the grey image.
        QVERIFY(view->setDetailImage(pk::test::plain(100, 50, Qt::red), QRectF(0, 0, 1, 1)));
        image = grabOf(*view);
        QVERIFY(pk::test::sameRgb(image.pixelColor(200, 100), Qt::red));
    }

    void placeholderAndInfoBox()
    {
        auto view = shownView(QSize(400, 300));
        QVERIFY(view);
        const QColor canvas = Theme::color(Theme::canvas);
        const QColor text = Theme::color(Theme::text);
        // Baseline: with no text set the colour is absent, so finding it next is due to the
        // placeholder.
        QVERIFY(!pk::test::holdsColor(grabOf(*view), text, QRect(), 128, 40));
        view->setPlaceholderText(QStringLiteral("No photo selected"));
        QVERIFY(pk::test::holdsColor(grabOf(*view), text, QRect(100, 130, 200, 40), 128, 40));
        // A photo in the canvas colour adds no text colour of its own, and gives the info box a
        // known backdrop for the blend computed below.
        view->setImage(pk::test::plain(40, 30, canvas), QSize(40, 30));
        QVERIFY(!pk::test::holdsColor(grabOf(*view), text, QRect(100, 130, 200, 40), 128, 40));

        const QColor box = Theme::color(Theme::toastBackground);
        const double a = box.alphaF();
        // Ordinary alpha blending of one channel: 255 over 0 at alpha 0.8 gives 204.
        auto mix = [a](int top, int bottom) { return int(std::lround(top * a + bottom * (1 - a))); };
        const QColor blended(mix(box.red(), canvas.red()), mix(box.green(), canvas.green()),
                             mix(box.blue(), canvas.blue()));
        view->setInfoLines({QStringLiteral("IMG_0001.CR2"), QStringLiteral("1/250 s  f/8")});
        const QImage image = grabOf(*view);
        // Column 13 lies left of the text, which is looked for from x = 16, so only the box
        // background is measured.
        QVERIFY(pk::test::sameRgb(image.pixelColor(13, 13), blended, 3));
        const QFontMetrics metrics(Theme::font());
        // With a line height of 16 this is 52: row 49 must still be box and row 54 canvas again.
        // It has to follow any change of the box's padding or line spacing.
        const int bottom = 8 + 2 * (metrics.height() + 2) + 8;
        QVERIFY(pk::test::sameRgb(image.pixelColor(13, bottom - 3), blended, 3));
        QVERIFY(pk::test::sameRgb(image.pixelColor(13, bottom + 2), canvas));
        QVERIFY(pk::test::holdsColor(image, Theme::color(Theme::toastText),
                                     QRect(16, 12, metrics.horizontalAdvance("IMG_0001.CR2"), bottom - 16),
                                     128, 60));
    }

    void spinnerRepaintsOnlyItsCorner()
    {
        auto view = shownView(QSize(300, 200));
        QVERIFY(view);
        view->setImage(pk::test::plain(30, 20, Qt::gray), QSize(300, 200));
        // Near the middle of the 40 by 40 corner. The photo fills the view, so this is plain photo
        // colour until the spinner covers it.
        const QColor before = grabOf(*view).pixelColor(281, 19);
        PaintRecorder recorder;
        view->installEventFilter(&recorder);
        view->setBusy(true);
        QVERIFY(view->isBusy());
        const QRegion corner(QRect(260, 0, 40, 40));
        // Waits in the event loop, since repaints arrive later and the first may cover the whole
        // view.
        QTRY_VERIFY(recorder.regions.contains(corner));
        // After the first full repaint every frame is the corner alone.
        const int firstCorner = recorder.regions.indexOf(corner);
        // Another paint with no call in between shows that the animation drives itself.
        const int seen = recorder.regions.size();
        QTRY_VERIFY(recorder.regions.size() > seen);
        for (int i = firstCorner; i < recorder.regions.size(); ++i)
            QCOMPARE(recorder.regions.at(i), corner);
        // Grabbing sends the view a paint event as well, so it must come after the regions are
        // checked or a full repaint would be among them.
        const QImage image = grabOf(*view);
        QVERIFY(!pk::test::sameRgb(image.pixelColor(281, 19), before, 10));
        QVERIFY(pk::test::sameRgb(image.pixelColor(200, 100), Qt::gray));

        view->setBusy(false);
        QVERIFY(pk::test::sameRgb(grabOf(*view).pixelColor(281, 19), before));
        view->removeEventFilter(&recorder);
    }
};

PK_TEST_CLASS(TestImageViewPaint)
#include "tst_imageviewpaint.moc"
