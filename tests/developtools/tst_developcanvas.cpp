// The develop canvas: its six view modes, the resize debounce, the grid and
// the split before/after overlay, painted into grabs of the after view.
#include "developtoolsfixture.h"

#include "devicepixels.h"

#include "ui/develop/tools/developtool.h"
#include "ui/develop/tools/toolpaint.h"
#include "ui/theme/theme.h"

#include <QElapsedTimer>

using namespace pk::test;
using pk::ui::DevelopCanvas;
using pk::ui::ImageView;

Q_DECLARE_METATYPE(pk::ui::DevelopCanvas::Mode)

namespace {

// What a view of that size shows with the placeholder and the info lines
// and no picture: the reference for the canvas's views.
QImage referenceGrab(QSize size, const QString &placeholder, const QStringList &infoLines)
{
    ImageView view;
    view.setDevicePixelRatioOverride(1.0);
    view.resize(size);
    view.setPlaceholderText(placeholder);
    view.setInfoLines(infoLines);
    return view.grab().toImage();
}

// An 800 x 600 view at the ratio (the screen's for 0), shown, with the after
// picture standing for a 3000 x 2000 photo.
void showSplitTestView(ImageView &view, double ratio, const QImage &after)
{
    if (ratio > 0)
        view.setDevicePixelRatioOverride(ratio);
    view.resize(800, 600);
    view.show();
    view.setImage(after, QSize(3000, 2000));
}

// The split overlay as it paints, but reporting no opaque area: the view
// under it draws its whole picture, as it did before it could leave the
// covered half out. The reference for the pixels of the real overlay.
class SplitWithoutOpaqueArea : public pk::ui::SplitOverlay
{
public:
    QRectF opaqueArea(ImageView &) override { return {}; }
};

// The split overlay's area reported, nothing painted: what the view leaves
// out shows as the render target's own colour.
class SplitAreaOnly : public pk::ui::SplitOverlay
{
public:
    void paint(QPainter &, ImageView &) override {}
};

class NamedTool : public pk::ui::DevelopTool
{
public:
    using DevelopTool::DevelopTool;
    QString id() const override { return QStringLiteral("named"); }
    QString title() const override { return QStringLiteral("Named"); }
};

} // namespace

class TstDevelopCanvas : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void construction()
    {
        ToolsFixture f;
        QCOMPARE(f.canvas->objectName(), QStringLiteral("develop.canvas"));
        QCOMPARE(f.after()->objectName(), QStringLiteral("develop.afterView"));
        QCOMPARE(f.canvas->beforeView()->objectName(), QStringLiteral("develop.beforeView"));
        QCOMPARE(f.canvas->mode(), DevelopCanvas::After);
        QCOMPARE(f.session->view(), f.after());
        QCOMPARE(f.session->beforeView(), f.canvas->beforeView());
        QVERIFY(!f.canvas->isGridVisible());
        QCOMPARE(f.canvas->grid().columns, 12);
        QCOMPARE(f.canvas->resizeTimer().interval(), 120);
        QVERIFY(f.canvas->resizeTimer().isSingleShot());
        QCOMPARE(f.canvas->resizeTimer().timerType(), Qt::PreciseTimer);
        QVERIFY(f.after()->isVisible());
        QVERIFY(!f.canvas->beforeView()->isVisible());
        QCOMPARE(f.after()->size(), QSize(1200, 800));
        QVERIFY(QMetaType::fromType<DevelopCanvas::Mode>().isRegistered());
    }

    void modes_data()
    {
        QTest::addColumn<DevelopCanvas::Mode>("mode");
        QTest::addColumn<bool>("beforeShown");
        QTest::addColumn<bool>("afterShown");
        QTest::addColumn<bool>("afterLine");
        QTest::addColumn<bool>("linked");
        QTest::addColumn<int>("split");
        QTest::addColumn<bool>("vertical");
        QTest::newRow("After") << DevelopCanvas::After << false << true << false << false << 0 << false;
        QTest::newRow("Before") << DevelopCanvas::Before << true << false << true << false << 0 << false;
        QTest::newRow("SideBySide") << DevelopCanvas::SideBySide << true << true << true << true << 0 << false;
        QTest::newRow("TopBottom") << DevelopCanvas::TopBottom << true << true << true << true << 0 << true;
        QTest::newRow("SplitLeftRight") << DevelopCanvas::SplitLeftRight << false << true << true << false << 1 << false;
        QTest::newRow("SplitTopBottom") << DevelopCanvas::SplitTopBottom << false << true << true << false << 2 << false;
    }
    void modes()
    {
        QFETCH(DevelopCanvas::Mode, mode);
        QFETCH(bool, beforeShown);
        QFETCH(bool, afterShown);
        QFETCH(bool, afterLine);
        QFETCH(bool, linked);
        QFETCH(int, split);
        QFETCH(bool, vertical);

        ToolsFixture f;
        ImageView *after = f.after();
        ImageView *before = f.canvas->beforeView();
        QSignalSpy changed(f.canvas.get(), &DevelopCanvas::modeChanged);
        // Through another mode first, so that After, too, is a change.
        f.canvas->setMode(mode == DevelopCanvas::Before ? DevelopCanvas::SideBySide : DevelopCanvas::Before);
        f.canvas->setMode(mode);
        QCOMPARE(changed.count(), 2);
        QCOMPARE(changed.last().first().value<DevelopCanvas::Mode>(), mode);
        QCOMPARE(f.canvas->mode(), mode);
        f.canvas->setMode(mode);
        QCOMPARE(changed.count(), 2);

        QCOMPARE(before->isVisible(), beforeShown);
        QCOMPARE(after->isVisible(), afterShown);
        QCOMPARE(f.canvas->splitOverlay().split, split);
        QCOMPARE(f.session->isBeforeVisible(), mode != DevelopCanvas::After);
        QCOMPARE(after->linkedView(), linked ? before : nullptr);
        if (beforeShown && afterShown) {
            if (vertical)
                QVERIFY(before->geometry().bottom() < after->geometry().top());
            else
                QVERIFY(before->geometry().right() < after->geometry().left());
        }

        // No photo: the after view shows its placeholder with its info line,
        // the before view "Before" and no placeholder.
        QCoreApplication::processEvents();
        if (afterShown) {
            const QStringList lines = afterLine ? QStringList{QStringLiteral("After")} : QStringList();
            QCOMPARE(after->grab().toImage(), referenceGrab(after->size(), QStringLiteral("No photo selected"), lines));
            QVERIFY(after->grab().toImage()
                    != referenceGrab(after->size(), QStringLiteral("No photo selected"),
                                     afterLine ? QStringList() : QStringList{QStringLiteral("After")}));
        }
        if (beforeShown)
            QCOMPARE(before->grab().toImage(), referenceGrab(before->size(), QString(), {QStringLiteral("Before")}));
    }

    void zoomIsLinkedOnlySideBySideAndTopBottom_data()
    {
        QTest::addColumn<DevelopCanvas::Mode>("mode");
        QTest::addColumn<bool>("linked");
        QTest::newRow("Before") << DevelopCanvas::Before << false;
        QTest::newRow("SideBySide") << DevelopCanvas::SideBySide << true;
        QTest::newRow("TopBottom") << DevelopCanvas::TopBottom << true;
        QTest::newRow("SplitLeftRight") << DevelopCanvas::SplitLeftRight << false;
        QTest::newRow("SplitTopBottom") << DevelopCanvas::SplitTopBottom << false;
    }
    void zoomIsLinkedOnlySideBySideAndTopBottom()
    {
        QFETCH(DevelopCanvas::Mode, mode);
        QFETCH(bool, linked);
        ToolsFixture f;
        QVERIFY(f.open(f.jpeg()));
        ImageView *before = f.canvas->beforeView();
        f.canvas->setMode(mode);
        QVERIFY(QTest::qWaitFor([&] { return before->hasImage() && f.waitSettled(); }, kWaitMs));
        const double beforeRatio = before->zoomRatio();
        f.after()->setZoomRatio(1.0);
        QCOMPARE(before->zoomRatio() == 1.0, linked);
        if (!linked)
            QCOMPARE(before->zoomRatio(), beforeRatio);

        f.canvas->setMode(DevelopCanvas::After);
        QCOMPARE(f.after()->linkedView(), nullptr);
        const double kept = before->zoomRatio();
        f.after()->setZoomRatio(0.5);
        QCOMPARE(before->zoomRatio(), kept);
        QVERIFY(!f.session->isBeforeVisible());
    }

    void placeholderFollowsTheWorkspace()
    {
        ToolsFixture f;
        QVERIFY(f.open(f.jpeg()));
        const QSize size = f.after()->size();
        f.session->setWorkspace(nullptr);
        QTRY_VERIFY(!f.after()->hasImage());
        QCOMPARE(f.after()->grab().toImage(), referenceGrab(size, QStringLiteral("No catalog is open"), {}));
        f.session->setWorkspace(f.space->workspace.get());
        f.space->selection()->clear();
        QTRY_COMPARE(f.session->photo(), pk::catalog::PhotoId(0));
        QTRY_COMPARE(f.after()->grab().toImage(), referenceGrab(size, QStringLiteral("No photo selected"), {}));
    }

    void gridRows_data()
    {
        QTest::addColumn<QSizeF>("display");
        QTest::addColumn<int>("rows");
        QTest::newRow("1200 x 300") << QSizeF(1200, 300) << 3;
        QTest::newRow("300 x 1200") << QSizeF(300, 1200) << 48;
        QTest::newRow("very wide") << QSizeF(100000, 10) << 2;
        QTest::newRow("1200 x 800") << QSizeF(1200, 800) << 8;
        QTest::newRow("empty") << QSizeF(0, 0) << 2;
    }
    void gridRows()
    {
        QFETCH(QSizeF, display);
        QFETCH(int, rows);
        pk::ui::GridOverlay grid;
        QCOMPARE(grid.columns, 12);
        QCOMPARE(grid.rowsFor(display), rows);
    }

    void gridLinesLieOnDevicePixels_data()
    {
        QTest::addColumn<double>("ratio");
        QTest::newRow("ratio 1") << 1.0;
        QTest::newRow("ratio 2") << 2.0;
    }
    void gridLinesLieOnDevicePixels()
    {
        QFETCH(double, ratio);
        // A grey picture of 1200 x 300 in a view of the same size.
        ImageView view;
        view.setDevicePixelRatioOverride(ratio);
        view.resize(1200, 300);
        view.show();
        QImage grey(1200, 300, QImage::Format_RGB32);
        grey.fill(QColor(60, 60, 60));
        view.setImage(grey, QSize(1200, 300));
        const QRectF r = view.displayRect();
        pk::ui::GridOverlay grid;
        grid.visible = true;
        // The overlay painted on a transparent device of the view's ratio.
        QImage lined((QSizeF(1200, 300) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        lined.setDevicePixelRatio(ratio);
        lined.fill(Qt::transparent);
        QPainter painter(&lined);
        painter.setRenderHint(QPainter::Antialiasing, true);
        grid.paint(painter, view);
        painter.end();
        const int y = int(r.center().y() * ratio) + 3;
        int columns = 0;
        for (int x = 0; x < lined.width(); ++x)
            if (qAlpha(lined.pixel(x, y)) > 0)
                ++columns;
        // 11 vertical lines of one logical pixel, whole device pixels each
        // (no half-covered neighbours).
        QCOMPARE(columns, 11 * int(ratio));
        for (int i = 1; i < 12; ++i) {
            const int device = int(std::floor((r.left() + r.width() * i / 12.0) * ratio));
            QCOMPARE(qAlpha(lined.pixel(device, y)), 110);
        }
        const int x = int(r.left() * ratio) + 5;
        int lines = 0;
        for (int row = 0; row < lined.height(); ++row)
            if (qAlpha(lined.pixel(x, row)) > 0)
                ++lines;
        QCOMPARE(lines, 2 * int(ratio));
    }

    void gridIsShownAndHiddenOnTheAfterView()
    {
        ToolsFixture f;
        QVERIFY(f.open(f.jpeg()));
        const QImage plain = f.after()->grab().toImage();
        f.canvas->setGridVisible(true);
        QVERIFY(f.canvas->isGridVisible());
        QVERIFY(f.after()->grab().toImage() != plain);
        f.canvas->setGridVisible(false);
        QCOMPARE(f.after()->grab().toImage(), plain);
    }

    void tenResizesGiveOneViewSizeChange()
    {
        ToolsFixture f;
        QVERIFY(f.open(f.jpeg()));
        // Both views shown, so that both deliver their resizes at once.
        f.canvas->setMode(DevelopCanvas::SideBySide);
        QVERIFY(f.waitSettled());
        QSignalSpy fired(&f.canvas->resizeTimer(), &QTimer::timeout);
        if (fired.wait(400))
            fired.clear();
        const qint64 requests = f.session->stats().renderRequests;
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0;
        for (int i = 0; i < 10; ++i) {
            ImageView *view = i % 2 ? f.canvas->beforeView() : f.after();
            view->resize(1000 + 10 * i, 700 + 5 * i);
            last = clock.elapsed();
        }
        QVERIFY(last < 100);
        QVERIFY(fired.wait(kWaitMs));
        QVERIFY(clock.elapsed() - last >= 120);
        QVERIFY(!fired.wait(400));
        QCOMPARE(fired.count(), 1);
        // The timeout asked the session for a picture of the new size.
        QTRY_VERIFY(f.session->stats().renderRequests > requests);
    }

    void split_data()
    {
        QTest::addColumn<int>("split");
        QTest::newRow("left and right") << 1;
        QTest::newRow("top and bottom") << 2;
    }
    void split()
    {
        QFETCH(int, split);
        // The screen's ratio: run with QT_SCALE_FACTOR=2 for ratio 2.
        ImageView view;
        view.resize(800, 600);
        view.show();
        QImage blue(300, 200, QImage::Format_RGB32);
        blue.fill(QColor(0, 0, 255));
        QImage red(300, 200, QImage::Format_RGB32);
        red.fill(QColor(255, 0, 0));
        view.setImage(blue, QSize(3000, 2000));
        pk::ui::SplitOverlay overlay;
        overlay.split = split;
        view.addOverlay(&overlay);
        const QRect r = view.displayRect().toRect();

        // Without a before picture only the after picture, and no divider.
        QImage shot = view.grab().toImage();
        const double dpr = shot.devicePixelRatio();
        QCOMPARE(view.effectiveDevicePixelRatio(), dpr);
        const auto at = [&shot, dpr](double x, double y) {
            return shot.pixelColor(int(std::floor(x * dpr)), int(std::floor(y * dpr)));
        };
        for (const QPoint &p : {r.topLeft() + QPoint(4, 4), r.center(), r.bottomRight() - QPoint(4, 4)})
            QCOMPARE(at(p.x(), p.y()), QColor(0, 0, 255));

        overlay.setImage(red);
        shot = view.grab().toImage();
        QCOMPARE(overlay.cacheBuilds(), 1);
        const QPoint c = r.center();
        if (split == 1) {
            QCOMPARE(at(r.left() + 10, c.y()), QColor(255, 0, 0));
            QCOMPARE(at(c.x() - 5, c.y()), QColor(255, 0, 0));
            QCOMPARE(at(c.x() + 5, c.y()), QColor(0, 0, 255));
            QCOMPARE(at(r.right() - 10, c.y()), QColor(0, 0, 255));
            const QColor divider = at(view.displayRect().left() + std::round(view.displayRect().width() / 2.0), c.y());
            QVERIFY(divider != QColor(255, 0, 0) && divider != QColor(0, 0, 255));
        } else {
            QCOMPARE(at(c.x(), r.top() + 10), QColor(255, 0, 0));
            QCOMPARE(at(c.x(), c.y() - 5), QColor(255, 0, 0));
            QCOMPARE(at(c.x(), c.y() + 5), QColor(0, 0, 255));
            QCOMPARE(at(c.x(), r.bottom() - 10), QColor(0, 0, 255));
            const QColor divider = at(c.x(), view.displayRect().top() + std::round(view.displayRect().height() / 2.0));
            QVERIFY(divider != QColor(255, 0, 0) && divider != QColor(0, 0, 255));
        }
        // A second paint at the same size keeps the scaled picture.
        QCOMPARE(view.grab().toImage(), shot);
        QCOMPARE(overlay.cacheBuilds(), 1);
        // A new size scales once more.
        view.resize(700, 600);
        view.grab();
        QCOMPARE(overlay.cacheBuilds(), 2);
        view.removeOverlay(&overlay);
    }

    void splitLinesUpWithThePicture_data()
    {
        QTest::addColumn<int>("split");
        QTest::addColumn<double>("ratio");
        for (const int split : {1, 2}) {
            const char *name = split == 1 ? "left and right" : "top and bottom";
            QTest::addRow("%s at ratio 1", name) << split << 1.0;
            QTest::addRow("%s at ratio 2", name) << split << 2.0;
            QTest::addRow("%s at the screen's ratio", name) << split << 0.0;
        }
    }
    void splitLinesUpWithThePicture()
    {
        QFETCH(int, split);
        QFETCH(double, ratio);
        // 3000 x 2000 fitted into 800 x 600 is 800 x 533.3 from y 33.3: the
        // display rectangle starts between two device pixels.
        QImage blue(300, 200, QImage::Format_RGB32);
        blue.fill(QColor(0, 0, 255));
        ImageView view;
        showSplitTestView(view, ratio, blue);
        const double d = view.effectiveDevicePixelRatio();
        const QRectF r = view.displayRect();
        QVERIFY(std::abs(r.top() * d - std::round(r.top() * d)) > 0.2);
        // A before picture of the picture's device size: the cache is the
        // picture itself, so every device pixel of the half is known.
        const QSize device(int(std::lround(r.width() * d)), int(std::lround(r.height() * d)));
        const QImage before = pixelPattern(device);
        pk::ui::SplitOverlay overlay;
        overlay.split = split;
        overlay.setImage(before);
        view.addOverlay(&overlay);
        const QImage shot = devicePixelShot(view, ratio);
        QCOMPARE(overlay.cacheBuilds(), 1);
        QCOMPARE(overlay.cacheSize, QSizeF(device));

        // Both pictures start on the device pixel the view snaps to; the
        // before picture fills the left or upper half, the after picture the
        // rest, and the canvas shows around them. The divider's few pixels
        // at the end of the half are left out.
        const QPoint origin(int(std::lround(r.left() * d)), int(std::lround(r.top() * d)));
        const QRect placed(origin, device);
        const int half = int(std::lround((split == 1 ? r.width() : r.height()) / 2.0) * d);
        const QRgb canvas = pk::ui::Theme::color(pk::ui::Theme::canvas).rgb();
        int wrong = 0;
        QPoint firstWrong(-1, -1);
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                const int along = split == 1 ? x - origin.x() : y - origin.y();
                if (std::abs(along - half) <= int(std::ceil(2 * d)))
                    continue;
                QRgb want = canvas;
                if (placed.contains(x, y))
                    want = along < half ? before.pixel(x - origin.x(), y - origin.y()) : qRgb(0, 0, 255);
                if (shot.pixel(x, y) != want && wrong++ == 0)
                    firstWrong = QPoint(x, y);
            }
        }
        QVERIFY2(wrong == 0, qPrintable(QStringLiteral("%1 pixels off, the first at (%2, %3)")
                                            .arg(wrong).arg(firstWrong.x()).arg(firstWrong.y())));
        view.removeOverlay(&overlay);
    }

    void splitLeavesTheCoveredHalfToTheOverlay_data()
    {
        QTest::addColumn<int>("split");
        QTest::addColumn<double>("ratio");
        // 0: an opaque before picture, 1: one with transparency, 2: none yet.
        QTest::addColumn<int>("before");
        QTest::addColumn<QRect>("repaint");
        const char *const befores[] = {"an opaque before picture", "a before picture with transparency",
                                       "no before picture yet"};
        for (const int split : {1, 2}) {
            const char *name = split == 1 ? "left and right" : "top and bottom";
            // Across the split line: the middle of the 800 x 600 view.
            const QRect across = split == 1 ? QRect(350, 200, 100, 90) : QRect(300, 250, 90, 100);
            for (int before = 0; before < 3; ++before) {
                QTest::addRow("%s, %s, at ratio 1", name, befores[before]) << split << 1.0 << before << QRect();
                QTest::addRow("%s, %s, at ratio 2", name, befores[before]) << split << 2.0 << before << QRect();
                QTest::addRow("%s, %s, at the screen's ratio", name, befores[before])
                    << split << 0.0 << before << QRect();
                QTest::addRow("%s, %s, a repaint across the line at ratio 1", name, befores[before])
                    << split << 1.0 << before << across;
                QTest::addRow("%s, %s, a repaint across the line at ratio 2", name, befores[before])
                    << split << 2.0 << before << across;
            }
        }
    }
    void splitLeavesTheCoveredHalfToTheOverlay()
    {
        QFETCH(int, split);
        QFETCH(double, ratio);
        QFETCH(int, before);
        QFETCH(QRect, repaint);
        // 3000 x 2000 fitted into 800 x 600 starts at y 33.3, between device
        // pixels; the after picture is drawn small through the view's kept copy.
        ImageView view;
        showSplitTestView(view, ratio, pixelPattern(QSize(1500, 1000)));
        const double d = view.effectiveDevicePixelRatio();
        QImage picture = pixelPattern(QSize(700, 500)).mirrored(true, false);
        if (before == 1) {
            picture = picture.convertToFormat(QImage::Format_ARGB32);
            for (int y = 0; y < picture.height(); ++y)
                for (int x = 0; x < picture.width(); x += 3)
                    picture.setPixelColor(x, y, QColor(255, 255, 0, 90));
        }
        pk::ui::SplitOverlay overlay;
        overlay.split = split;
        if (before != 2)
            overlay.setImage(picture);
        SplitWithoutOpaqueArea reference;
        reference.split = split;
        if (before != 2)
            reference.setImage(picture);
        const QRegion region = repaint.isNull() ? QRegion() : QRegion(repaint);

        view.addOverlay(&overlay);
        const QRectF covered = overlay.opaqueArea(view);
        const QImage shot = devicePixelShot(view, ratio, region);
        view.removeOverlay(&overlay);
        view.addOverlay(&reference);
        const QImage expected = devicePixelShot(view, ratio, region);
        view.removeOverlay(&reference);
        QCOMPARE(shot, expected);
        // The reference drew the before picture where it had to.
        if (before != 2)
            QVERIFY(devicePixelShot(view, ratio, region) != expected);

        // Only an opaque, kept before picture covers its half.
        if (before != 0) {
            QVERIFY(covered.isEmpty());
            return;
        }
        QRectF r = view.displayRect();
        r.moveTopLeft(QPointF(std::round(r.left() * d) / d, std::round(r.top() * d) / d));
        QRectF half = r;
        if (split == 1)
            half.setWidth(std::round(r.width() / 2.0));
        else
            half.setHeight(std::round(r.height() / 2.0));
        const QRectF kept(r.topLeft(), overlay.cacheSize / d);
        QCOMPARE(covered, half.intersected(kept));
        if (ratio <= 0)
            return;
        // The view leaves the whole device pixels of that half out, and
        // paints every other pixel of the repaint.
        SplitAreaOnly areaOnly;
        areaOnly.split = split;
        areaOnly.setImage(picture);
        view.addOverlay(&areaOnly);
        const QImage bare = devicePixelShot(view, ratio, region);
        view.removeOverlay(&areaOnly);
        const QRect inner(QPoint(int(std::ceil(covered.left() * d - 1e-6)), int(std::ceil(covered.top() * d - 1e-6))),
                          QPoint(int(std::floor(covered.right() * d + 1e-6)) - 1,
                                 int(std::floor(covered.bottom() * d + 1e-6)) - 1));
        const QRect painted =
            repaint.isNull() ? QRect(QPoint(0, 0), bare.size()) : QRect(repaint.topLeft() * d, repaint.size() * d);
        int wrong = 0;
        for (int y = 0; y < bare.height(); ++y)
            for (int x = 0; x < bare.width(); ++x) {
                const bool magenta = bare.pixel(x, y) == QColor(Qt::magenta).rgb();
                if (magenta != (inner.contains(x, y) || !painted.contains(x, y)))
                    ++wrong;
            }
        QCOMPARE(wrong, 0);
    }

    void splitDividerLooksAsOneStroke_data()
    {
        QTest::addColumn<int>("split");
        QTest::addColumn<double>("ratio");
        for (const int split : {1, 2}) {
            for (const double ratio : {1.0, 1.5, 2.0})
                QTest::addRow("%s at ratio %g", split == 1 ? "left and right" : "top and bottom", ratio)
                    << split << ratio;
        }
    }
    void splitDividerLooksAsOneStroke()
    {
        QFETCH(int, split);
        QFETCH(double, ratio);
        // A tall photo that fills a tall view, both pictures one picture
        // pixel a device pixel: the divider of a left and right split runs
        // 1000 logical rows, far more than one band of the overlay's strokes.
        const QSize device = (QSizeF(400, 1000) * ratio).toSize();
        QImage blue(device, QImage::Format_RGB32);
        blue.fill(QColor(0, 0, 255));
        QImage red(device, QImage::Format_RGB32);
        red.fill(QColor(255, 0, 0));
        ImageView view;
        view.setDevicePixelRatioOverride(ratio);
        view.resize(400, 1000);
        view.show();
        view.setImage(blue, device);
        QCOMPARE(view.displayRect(), QRectF(0, 0, 400, 1000));
        pk::ui::SplitOverlay overlay;
        overlay.split = split;
        overlay.setImage(red);
        view.addOverlay(&overlay);
        const QImage shot = devicePixelShot(view, ratio);
        view.removeOverlay(&overlay);

        // The same picture by hand: the halves filled, the divider stroked
        // once over its whole length on a painter set up as the view's.
        QImage expected(device, QImage::Format_ARGB32_Premultiplied);
        expected.fill(QColor(0, 0, 255));
        {
            QPainter painter(&expected);
            painter.fillRect(split == 1 ? QRect(0, 0, int(200 * ratio), device.height())
                                        : QRect(0, 0, device.width(), int(500 * ratio)),
                             QColor(255, 0, 0));
        }
        expected.setDevicePixelRatio(ratio);
        {
            QPainter painter(&expected);
            painter.setRenderHint(QPainter::Antialiasing, true);
            painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
            QColor color = pk::ui::Theme::color(pk::ui::Theme::textBright);
            color.setAlpha(235);
            if (split == 1)
                pk::ui::toolpaint::drawOutlinedLine(painter, QPointF(200, 0), QPointF(200, 1000), color, ratio, false);
            else
                pk::ui::toolpaint::drawOutlinedLine(painter, QPointF(0, 500), QPointF(400, 500), color, ratio, false);
        }
        QCOMPARE(shot, expected.convertToFormat(QImage::Format_RGB32));
    }

    void canvasAfterViewKeepsItsPixels_data()
    {
        QTest::addColumn<DevelopCanvas::Mode>("mode");
        QTest::newRow("SideBySide") << DevelopCanvas::SideBySide;
        QTest::newRow("SplitLeftRight") << DevelopCanvas::SplitLeftRight;
        QTest::newRow("SplitTopBottom") << DevelopCanvas::SplitTopBottom;
    }
    void canvasAfterViewKeepsItsPixels()
    {
        QFETCH(DevelopCanvas::Mode, mode);
        ToolsFixture f;
        QVERIFY(f.open(f.jpeg()));
        QSignalSpy beforeChanged(f.session.get(), &pk::ui::DevelopSession::beforeImageChanged);
        f.canvas->setMode(mode);
        QVERIFY(beforeChanged.count() > 0 || beforeChanged.wait(kWaitMs));
        QVERIFY(f.waitSettled());
        const bool split = mode == DevelopCanvas::SplitLeftRight || mode == DevelopCanvas::SplitTopBottom;
        // The overlay keeps the before picture in every mode but After.
        QTRY_VERIFY(!f.canvas->splitOverlay().image.isNull());
        QVERIFY(!f.after()->isBusy());
        const QImage shot = f.after()->grab().toImage();
        // The same view with the split drawn over its whole picture. The
        // canvas's overlay goes back after, where it was.
        auto *own = const_cast<pk::ui::SplitOverlay *>(&f.canvas->splitOverlay());
        QCOMPARE(own->opaqueArea(*f.after()).isEmpty(), !split);
        SplitWithoutOpaqueArea reference;
        reference.split = own->split;
        reference.setImage(own->image);
        f.after()->removeOverlay(own);
        f.after()->addOverlay(&reference);
        const QImage expected = f.after()->grab().toImage();
        f.after()->removeOverlay(&reference);
        f.after()->addOverlay(own);
        QCOMPARE(shot, expected);
    }

    void aSplitAboveTheCacheLimitDrawsDirectly()
    {
        // 1000 x 1000 logical pixels at ratio 5 are 25,000,000 device pixels.
        ImageView view;
        view.setDevicePixelRatioOverride(5.0);
        view.resize(1000, 1000);
        view.show();
        QImage blue(100, 100, QImage::Format_RGB32);
        blue.fill(QColor(0, 0, 255));
        QImage red(100, 100, QImage::Format_RGB32);
        red.fill(QColor(255, 0, 0));
        view.setImage(blue, QSize(1000, 1000));
        pk::ui::SplitOverlay overlay;
        overlay.split = 1;
        overlay.setImage(red);
        view.addOverlay(&overlay);
        QImage target(200, 200, QImage::Format_RGB32);
        QPainter painter(&target);
        overlay.paint(painter, view);
        painter.end();
        QCOMPARE(overlay.cacheBuilds(), 0);
        QVERIFY(overlay.cache.isNull());
        QCOMPARE(overlay.cacheSize, QSizeF(5000, 5000));
        QCOMPARE(target.pixelColor(10, 10), QColor(255, 0, 0));
        // A picture drawn directly may leave its edges blended: it covers
        // nothing for sure.
        QVERIFY(overlay.opaqueArea(view).isEmpty());
        view.removeOverlay(&overlay);
    }

    void splitFollowsTheSessionsBeforePicture()
    {
        ToolsFixture f;
        QVERIFY(f.open(f.jpeg()));
        QSignalSpy beforeChanged(f.session.get(), &pk::ui::DevelopSession::beforeImageChanged);
        f.canvas->setMode(DevelopCanvas::SplitLeftRight);
        QVERIFY(beforeChanged.count() > 0 || beforeChanged.wait(kWaitMs));
        QTRY_VERIFY(!f.canvas->splitOverlay().image.isNull());
        QCOMPARE(f.canvas->splitOverlay().image, f.session->beforeImage());
        // A photo change drops it at once (this slot runs after the canvas's).
        bool droppedOnChange = false;
        connect(f.session.get(), &pk::ui::DevelopSession::photoChanged, this,
                [&] { droppedOnChange = f.canvas->splitOverlay().image.isNull(); });
        f.space->selection()->select(f.dng());
        QTRY_COMPARE(f.session->photo(), f.dng());
        QVERIFY(droppedOnChange);
    }

    void canvasDestroyedWithAToolAttached()
    {
        ToolsFixture f;
        NamedTool tool(f.session.get());
        tool.activate(f.after());
        f.canvas.reset();
        QCOMPARE(tool.view(), nullptr);
        QVERIFY(tool.isActive());
        tool.deactivate();
        QVERIFY(!tool.isActive());
    }
};

PK_TEST_CLASS(TstDevelopCanvas)
#include "tst_developcanvas.moc"
