// The view's picture on device pixels: an image shown at one image pixel a
// device pixel lands pixel for pixel on the device grid (also when its
// display rectangle starts between device pixels, and from a format the
// screen does not use), a large image drawn small shows its smooth scaling
// pixel for pixel, and the canvas shows only around the picture. Each case
// runs at ratio 1 and 2 painted into a device-sized image, and at the
// screen's ratio through grab() (run with QT_SCALE_FACTOR=2 for ratio 2).
// An overlay that covers part of the view opaquely leaves the view's picture
// out there without changing a pixel.
#include "devicepixels.h"
#include "imageviewtesthelpers.h"
#include "testmain.h"

#include "ui/theme/theme.h"

#include <QApplication>
#include <QPaintEvent>
#include <QPainter>

#include <cmath>

using namespace pk::ui;

namespace {

// How many device pixels of the shot differ from the picture placed at
// `origin` with the canvas colour everywhere else.
int pixelsOffPicture(const QImage &shot, const QImage &picture, QPoint origin, QColor canvas)
{
    const QImage expected = picture.convertToFormat(QImage::Format_RGB32);
    const QRect placed(origin, expected.size());
    const QRgb background = canvas.rgb();
    int off = 0;
    for (int y = 0; y < shot.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(shot.constScanLine(y));
        for (int x = 0; x < shot.width(); ++x) {
            const QRgb want = placed.contains(x, y) ? expected.pixel(x - origin.x(), y - origin.y()) : background;
            if (row[x] != want)
                ++off;
        }
    }
    return off;
}

// Paints an opaque picture over its area, with antialiased edges where the
// area ends between device pixels, and reports the area as opaque when told
// to; with `paints` off it reports without painting, which shows what the
// view left out.
class CoveringOverlay : public pk::ui::ImageViewOverlay
{
public:
    QRectF area;
    bool reports = true;
    bool paints = true;
    int asked = 0;

    void paint(QPainter &painter, ImageView &) override
    {
        if (!paints)
            return;
        QBrush brush(pk::test::pixelPattern(QSize(64, 48), QImage::Format_RGB32).mirrored());
        painter.setPen(Qt::NoPen);
        painter.setBrush(brush);
        painter.drawRect(area);
    }
    QRectF opaqueArea(ImageView &) override
    {
        ++asked;
        return reports ? area : QRectF();
    }
};

} // namespace

class TestImageViewDevice : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { Theme::apply(*qApp, false); }

    void pictureOnDevicePixels_data()
    {
        QTest::addColumn<double>("ratio");
        QTest::addColumn<QSize>("viewSize");
        // The image's size at ratio 1; at ratio d it is d times as large,
        // so that it is drawn at the same display size at every ratio.
        QTest::addColumn<QSize>("pictureSize");
        QTest::addColumn<bool>("small");
        QTest::addColumn<int>("format");
        const struct
        {
            const char *name;
            QSize view;
            QSize picture;
            bool small;
            QImage::Format format;
        } cases[] = {
            {"one image pixel a device pixel", QSize(800, 500), QSize(800, 400), false, QImage::Format_RGB32},
            // (501 - 400) / 2 puts the top between two pixels at ratio 1.
            {"one to one at a fractional offset", QSize(801, 501), QSize(801, 400), false, QImage::Format_RGB32},
            {"one to one from 24-bit RGB", QSize(801, 501), QSize(801, 400), false, QImage::Format_RGB888},
            {"one to one from ARGB", QSize(801, 501), QSize(801, 400), false, QImage::Format_ARGB32},
            // 900 x 700 fitted into 601 x 501: 601 x 467.4 from y 16.8, drawn
            // from the image itself (below two thirds, above one half).
            {"drawn small at a fractional offset", QSize(601, 501), QSize(900, 700), true, QImage::Format_RGB32},
        };
        const struct
        {
            const char *name;
            double ratio;
        } ratios[] = {{"ratio 1", 1.0}, {"ratio 2", 2.0}, {"the screen's ratio", 0.0}};
        for (const auto &c : cases)
            for (const auto &r : ratios)
                QTest::addRow("%s at %s", c.name, r.name)
                    << r.ratio << c.view << c.picture << c.small << int(c.format);
    }

    void pictureOnDevicePixels()
    {
        QFETCH(double, ratio);
        QFETCH(QSize, viewSize);
        QFETCH(QSize, pictureSize);
        QFETCH(bool, small);
        QFETCH(int, format);
        auto view = pk::test::shownView(viewSize);
        QVERIFY(view);
        if (ratio > 0)
            view->setDevicePixelRatioOverride(ratio);
        const double d = view->effectiveDevicePixelRatio();
        const QSize size = (QSizeF(pictureSize) * d).toSize();
        const QImage picture = pk::test::pixelPattern(size, QImage::Format(format));
        view->setImage(picture, size);

        const QRectF r = view->displayRect();
        const QPoint origin(int(std::lround(r.left() * d)), int(std::lround(r.top() * d)));
        const QImage expected =
            small ? picture.scaled(QSize(int(std::lround(r.width() * d)), int(std::lround(r.height() * d))),
                                   Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                  : picture;
        if (!small)
            QCOMPARE(r.size(), QSizeF(pictureSize));
        const QImage shot = pk::test::devicePixelShot(*view, ratio);
        QCOMPARE(shot.size(), (QSizeF(viewSize) * d).toSize());
        QCOMPARE(pixelsOffPicture(shot, expected, origin, Theme::color(Theme::canvas)), 0);
        // A second paint at the same zoom gives the same pixels.
        QCOMPARE(pk::test::devicePixelShot(*view, ratio), shot);
    }

    void partialRepaintMatchesTheFullOne_data()
    {
        QTest::addColumn<double>("ratio");
        QTest::addColumn<QRect>("area");
        QTest::newRow("inside the picture at ratio 1") << 1.0 << QRect(100, 120, 37, 41);
        QTest::newRow("inside the picture at ratio 2") << 2.0 << QRect(100, 120, 37, 41);
        QTest::newRow("across the top edge at ratio 1") << 1.0 << QRect(300, 30, 50, 50);
        QTest::newRow("across the top edge at ratio 2") << 2.0 << QRect(300, 30, 50, 50);
        QTest::newRow("beside the picture at ratio 2") << 2.0 << QRect(10, 2, 40, 20);
    }

    void partialRepaintMatchesTheFullOne()
    {
        QFETCH(double, ratio);
        QFETCH(QRect, area);
        auto view = pk::test::shownView(QSize(801, 501));
        QVERIFY(view);
        view->setDevicePixelRatioOverride(ratio);
        const QSize size = (QSizeF(801, 400) * ratio).toSize();
        view->setImage(pk::test::pixelPattern(size, QImage::Format_RGB32), size);
        const QImage full = pk::test::devicePixelShot(*view, ratio);
        // Only the area is painted, over a magenta device: inside it the
        // pixels of the full repaint, outside it nothing.
        const QImage part = pk::test::devicePixelShot(*view, ratio, QRegion(area));
        const QRect device(QPointF(area.topLeft()).toPoint() * ratio, area.size() * ratio);
        int wrong = 0;
        for (int y = 0; y < part.height(); ++y)
            for (int x = 0; x < part.width(); ++x) {
                const QRgb want = device.contains(x, y) ? full.pixel(x, y) : QColor(Qt::magenta).rgb();
                if (part.pixel(x, y) != want)
                    ++wrong;
            }
        QCOMPARE(wrong, 0);
    }

    void enlargedRepaintsKeepTheirPixels_data()
    {
        QTest::addColumn<double>("ratio");
        QTest::addColumn<QSize>("pictureSize");
        QTest::addColumn<double>("zoom");
        const struct
        {
            const char *name;
            QSize picture;
            double zoom;
        } cases[] = {
            // A quarter-size preview of a 1200 x 800 photo at 2:1: smoothed.
            {"a preview at 2 to 1", QSize(300, 200), 2.0},
            {"a preview at 3 to 2", QSize(400, 300), 1.5},
            // The full photo at 4:1: crisp pixels.
            {"full resolution at 4 to 1", QSize(1200, 800), 4.0},
        };
        const struct
        {
            const char *name;
            double ratio;
        } ratios[] = {{"ratio 1", 1.0}, {"ratio 2", 2.0}, {"the screen's ratio", 0.0}};
        for (const auto &c : cases)
            for (const auto &r : ratios)
                QTest::addRow("%s at %s", c.name, r.name) << r.ratio << c.picture << c.zoom;
    }

    void enlargedRepaintsKeepTheirPixels()
    {
        QFETCH(double, ratio);
        QFETCH(QSize, pictureSize);
        QFETCH(double, zoom);
        auto view = pk::test::shownView(QSize(601, 401));
        QVERIFY(view);
        if (ratio > 0)
            view->setDevicePixelRatioOverride(ratio);
        view->setImage(pk::test::pixelPattern(pictureSize, QImage::Format_RGB32), QSize(1200, 800));
        view->setZoomRatio(zoom);
        // A centre that puts the picture's edges between device pixels.
        view->setCenter(QPointF(0.4137, 0.5521));
        QCOMPARE(view->zoomRatio(), zoom);
        // The first paint at this geometry draws directly, the second keeps
        // a copy, the third copies it: all three alike, and a repaint of a
        // part alike within that part.
        const QImage first = pk::test::devicePixelShot(*view, ratio);
        QCOMPARE(pk::test::devicePixelShot(*view, ratio), first);
        QCOMPARE(pk::test::devicePixelShot(*view, ratio), first);
        if (ratio > 0) {
            const QRect area(123, 77, 91, 53);
            const QImage part = pk::test::devicePixelShot(*view, ratio, QRegion(area));
            const QRect device(area.topLeft() * ratio, area.size() * ratio);
            QCOMPARE(part.copy(device), first.copy(device));
        }
        // Panning draws the new geometry, not the kept copy.
        view->panBy(QPointF(17, 9));
        const QImage panned = pk::test::devicePixelShot(*view, ratio);
        QVERIFY(panned != first);
        QCOMPARE(pk::test::devicePixelShot(*view, ratio), panned);
    }

    void opaqueOverlayKeepsThePixels_data()
    {
        QTest::addColumn<double>("ratio");
        QTest::addColumn<QSize>("pictureSize");
        QTest::addColumn<double>("zoom");
        QTest::addColumn<QRectF>("area");
        QTest::addColumn<QRect>("repaint");
        const struct
        {
            const char *name;
            QSize picture;
            double zoom;
            QRectF area;
            QRect repaint;
        } cases[] = {
            // 801 x 400 at one image pixel a device pixel: the picture starts
            // at y 50.5, between two pixels at ratio 1.
            {"a copied picture, half covered", QSize(801, 400), 0, QRectF(0, 50.5, 400, 400), QRect()},
            {"a copied picture under an area off the pixel grid", QSize(801, 400), 0,
             QRectF(100.25, 60.75, 300.5, 200.3), QRect()},
            {"a copied picture, the canvas covered too", QSize(801, 400), 0, QRectF(-20, -20, 300, 600), QRect()},
            {"a copied picture, a repaint across the area's edge", QSize(801, 400), 0, QRectF(0, 50.5, 400, 400),
             QRect(350, 100, 120, 80)},
            {"a copied picture, a repaint inside the area", QSize(801, 400), 0, QRectF(0, 50.5, 400, 400),
             QRect(50, 100, 120, 80)},
            // 1600 x 900 drawn small through the kept scaled copy.
            {"a picture drawn small", QSize(1600, 900), 0, QRectF(0, 0, 400.5, 501), QRect()},
            {"a picture drawn small, a repaint across the area's edge", QSize(1600, 900), 0, QRectF(0, 0, 400.5, 501),
             QRect(380, 200, 60, 60)},
            // A preview of a 1200 x 800 photo enlarged at 2:1.
            {"an enlarged picture", QSize(300, 200), 2.0, QRectF(200.5, 0, 300, 501), QRect()},
            {"an enlarged picture, a repaint across the area's edge", QSize(300, 200), 2.0, QRectF(200.5, 0, 300, 501),
             QRect(180, 40, 50, 300)},
        };
        const struct
        {
            const char *name;
            double ratio;
        } ratios[] = {{"ratio 1", 1.0}, {"ratio 2", 2.0}, {"the screen's ratio", 0.0}};
        for (const auto &c : cases)
            for (const auto &r : ratios) {
                // grab() paints the whole view.
                if (r.ratio <= 0 && !c.repaint.isNull())
                    continue;
                QTest::addRow("%s at %s", c.name, r.name) << r.ratio << c.picture << c.zoom << c.area << c.repaint;
            }
    }

    void opaqueOverlayKeepsThePixels()
    {
        QFETCH(double, ratio);
        QFETCH(QSize, pictureSize);
        QFETCH(double, zoom);
        QFETCH(QRectF, area);
        QFETCH(QRect, repaint);
        auto view = pk::test::shownView(QSize(801, 501));
        QVERIFY(view);
        if (ratio > 0)
            view->setDevicePixelRatioOverride(ratio);
        const double d = view->effectiveDevicePixelRatio();
        if (zoom > 0) {
            view->setImage(pk::test::pixelPattern(pictureSize, QImage::Format_RGB32), QSize(1200, 800));
            view->setZoomRatio(zoom);
            view->setCenter(QPointF(0.4137, 0.5521));
        } else {
            const QSize size = (QSizeF(pictureSize) * d).toSize();
            view->setImage(pk::test::pixelPattern(size, QImage::Format_RGB32), size);
        }
        CoveringOverlay overlay;
        overlay.area = area;
        overlay.reports = false;
        view->addOverlay(&overlay);
        const QRegion region = repaint.isNull() ? QRegion() : QRegion(repaint);
        // Painted twice, so that an enlarged picture is copied from its kept
        // copy the second time, as it is in the repaints below.
        pk::test::devicePixelShot(*view, ratio, region);
        const QImage reference = pk::test::devicePixelShot(*view, ratio, region);
        overlay.reports = true;
        const int asked = overlay.asked;
        const QImage shot = pk::test::devicePixelShot(*view, ratio, region);
        QVERIFY(overlay.asked > asked);
        QCOMPARE(shot.size(), reference.size());
        QCOMPARE(shot, reference);
        // The view did leave the area out: painted without the overlay's
        // picture, the device pixels whole inside the area keep what lay
        // there before (magenta), and no other pixel does.
        if (ratio > 0) {
            overlay.paints = false;
            const QImage bare = pk::test::devicePixelShot(*view, ratio, region);
            const QRect inner(QPoint(int(std::ceil(area.left() * d - 1e-6)), int(std::ceil(area.top() * d - 1e-6))),
                              QPoint(int(std::floor(area.right() * d + 1e-6)) - 1,
                                     int(std::floor(area.bottom() * d + 1e-6)) - 1));
            const QRect painted = repaint.isNull() ? QRect(QPoint(0, 0), bare.size())
                                                   : QRect(repaint.topLeft() * d, repaint.size() * d);
            const QRect skipped = inner.intersected(painted).intersected(QRect(QPoint(0, 0), bare.size()));
            QVERIFY(!skipped.isEmpty());
            int wrong = 0;
            for (int y = 0; y < bare.height(); ++y)
                for (int x = 0; x < bare.width(); ++x) {
                    const bool magenta = bare.pixel(x, y) == QColor(Qt::magenta).rgb();
                    if (magenta != (skipped.contains(x, y) || !painted.contains(x, y)))
                        ++wrong;
                }
            QCOMPARE(wrong, 0);
        }
        view->removeOverlay(&overlay);
    }

    void opaqueAreaIsAskedOnlyWithAPicture()
    {
        auto view = pk::test::shownView(QSize(300, 200));
        QVERIFY(view);
        view->setDevicePixelRatioOverride(1.0);
        CoveringOverlay overlay;
        overlay.area = QRectF(0, 0, 300, 200);
        overlay.paints = false;
        view->addOverlay(&overlay);
        // Without a picture the canvas is painted whole.
        QImage shot = pk::test::devicePixelShot(*view, 1.0);
        QCOMPARE(overlay.asked, 0);
        QCOMPARE(shot.pixel(150, 100), Theme::color(Theme::canvas).rgb());
        view->setImage(pk::test::pixelPattern(QSize(300, 200), QImage::Format_RGB32), QSize(300, 200));
        shot = pk::test::devicePixelShot(*view, 1.0);
        QVERIFY(overlay.asked > 0);
        QCOMPARE(shot.pixel(150, 100), QColor(Qt::magenta).rgb());
        // The interface's default covers nothing.
        pk::test::SilentOverlay silent;
        QVERIFY(silent.opaqueArea(*view).isEmpty());
        view->removeOverlay(&overlay);
    }
};

PK_TEST_CLASS(TestImageViewDevice)
#include "tst_imageviewdevice.moc"
