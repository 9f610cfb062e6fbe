// The develop session's live rendering into real image views: one canvas
// render at a time, placeholders, the refine pass, clipping, the mask
// preview, the before picture, source info and the statistics.
#include "testmain.h"

#include "developfixture.h"

#include "services/previewcache.h"
#include "services/renderrequest.h"
#include "ui/theme/theme.h"

#include <QSignalSpy>

using pk::catalog::PhotoId;
using pk::develop::DevelopSettings;
using pk::services::PreviewSize;
using pk::services::RenderResult;
using pk::services::RenderService;
using pk::test::DevelopPhoto;
using pk::test::SessionFixture;
using pk::ui::DevelopSession;

namespace {

// Drives a develop session with real views and a real render service, and checks which renders it
// starts, what the views show and what the counters say. Many tests open a photo through the
// fixture, make a live change with setExposure, wait until the session settles and compare its
// picture with the view's or with a direct render. Where timing matters, the fixture's gate is
// closed first to hold decodes, so that changes meet a render in flight, and it is opened again
// before the final wait. TagWatch separates canvas results from detail results by their request
// tag.
void setExposure(DevelopSession &session, double value)
{
    session.applyLive([value](DevelopSettings &s) { s.exposure = value; });
}

// The finished (not preliminary) results and drops of one tag.
struct TagWatch
{
    TagWatch(RenderService *renders, const QString &tag)
    {
        // The context member ends both connections when the watch is destroyed, so the captured
        // pointer is not used afterwards. Signals from before construction are missed, which is
        // why the tests create a watch before opening a photo.
        QObject::connect(renders, &RenderService::renderFinished, &context, [this, tag](const RenderResult &r) {
            if (r.tag != tag)
                return;
            if (r.preliminary)
                ++preliminaries;
            else
                finished << r;
        });
        QObject::connect(renders, &RenderService::renderDropped, &context, [this, tag](quint64, const QString &t) {
            if (t == tag)
                ++dropped;
        });
    }
    QObject context;
    QList<RenderResult> finished;
    int preliminaries = 0;
    int dropped = 0;
};

// QImage equality also compares the pixel format, so pictures from different sources are brought
// to one format before they are compared.
QImage rgb32(const QImage &image)
{
    return image.convertToFormat(QImage::Format_RGB32);
}

// Samples a grid instead of reading each pixel: a 300 x 200 picture gives 60 columns in 29 rows.
// An empty image has no sample to fail on and counts as grey.
bool isGrey(const QImage &image)
{
    for (int y = 0; y < image.height(); y += 7) {
        for (int x = 0; x < image.width(); x += 5) {
            const QRgb p = image.pixel(x, y);
            if (qRed(p) != qGreen(p) || qGreen(p) != qBlue(p))
                return false;
        }
    }
    return true;
}

} // namespace

class TestDevelopRendering : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void oneCanvasRenderAtATime()
    {
        SessionFixture f({DevelopPhoto()});
        DevelopSession &session = *f.session;
        TagWatch canvas(f.space->renders(), QStringLiteral("develop-canvas"));
        // Closed before the photo is selected, so the first render cannot finish before the
        // changes below are made.
        f.space->gate.close();
        f.space->selection()->select(f.space->ids[0]);
        session.setActive(true);
        // Waits until the first render's decode has really reached the gate; the counts that
        // follow describe a render in flight.
        QVERIFY(f.space->gate.waitUntilHolding());
        QCOMPARE(session.stats().rendersStarted, 1);
        const qint64 version = session.version();
        // Each change raises the version by one but starts nothing while the first render is held.
        // Once the gate opens, one further render covers all ten, which makes two in total, none
        // of them dropped.
        for (int i = 1; i <= 10; ++i)
            setExposure(session, 0.1 * i);
        QCOMPARE(session.version(), version + 10);
        QCOMPARE(session.stats().rendersStarted, 1);
        QVERIFY(!session.isSettled());
        f.space->gate.open();
        QVERIFY(f.waitSettled());
        QCOMPARE(session.stats().rendersStarted, 2);
        QCOMPARE(canvas.finished.size(), 2);
        QCOMPARE(canvas.dropped, 0);
        QCOMPARE(session.displayedVersion(), session.version());

        pk::services::RenderRequest request;
        request.photo = f.space->ids[0];
        request.settings = session.settings();
        // Uses the session's own size rule, because a render for another target size would not
        // give the same pixels.
        request.targetSize = DevelopSession::previewSize(f.after.get());
        const RenderResult direct = f.space->renders()->render(request);
        QVERIFY(direct.isValid());
        QCOMPARE(rgb32(session.image()), rgb32(direct.image));
        QCOMPARE(f.after->image(), rgb32(direct.image));
        // Both pictures reached the view, the older one possibly overtaken
        // by the newer on the way and then left unshown.
        QCOMPARE(session.stats().framesShown + session.stats().framesOvertaken, 2);
        QVERIFY(session.stats().framesShown >= 1);
        // The histogram has to belong to the newest picture too. The count above zero rules out a
        // match between two empty histograms.
        QCOMPARE(session.histogram().count, direct.histogram.count);
        QVERIFY(session.histogram().count > 0);
        QCOMPARE(session.histogram().red, direct.histogram.red);
    }

    void previewSizeOfViews_data()
    {
        QTest::addColumn<QSize>("viewSize");
        QTest::addColumn<double>("ratio");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("device pixels") << QSize(400, 300) << 1.0 << QSize(400, 300);
        // The sides are raised separately: 200 becomes 256 while 300 is already large enough and
        // stays.
        QTest::newRow("height enlarged to 256") << QSize(300, 200) << 1.0 << QSize(300, 256);
        // 301 x 1.5 is 451.5 and 201 x 1.5 is 301.5; both are rounded up so that no device pixel
        // is left uncovered.
        QTest::newRow("ratio 1.5 rounds up") << QSize(301, 201) << 1.5 << QSize(452, 302);
        QTest::newRow("small view is enlarged to 256") << QSize(100, 80) << 1.0 << QSize(256, 256);
        // One side of 64 is enough for the fallback, whatever the other side measures. A null view
        // gets the same 1024 x 1024.
        QTest::newRow("64 pixels or less: 1024") << QSize(64, 300) << 1.0 << QSize(1024, 1024);
    }
    void previewSizeOfViews()
    {
        QFETCH(QSize, viewSize);
        QFETCH(double, ratio);
        QFETCH(QSize, expected);
        pk::ui::ImageView view;
        // The override keeps the expected sizes independent of the screen the test runs on.
        view.setDevicePixelRatioOverride(ratio);
        view.resize(viewSize);
        QCOMPARE(DevelopSession::previewSize(&view), expected);
        QCOMPARE(DevelopSession::previewSize(nullptr), QSize(1024, 1024));
    }

    void thumbnailIsInTheViewBeforeSetPhotoReturns()
    {
        SessionFixture f({DevelopPhoto(), DevelopPhoto()});
        DevelopSession &session = *f.session;
        auto *previews = f.space->workspace->previewCache();
        QSignalSpy ready(previews, &pk::services::PreviewCache::thumbnailReady);
        // The first request finds nothing and returns a null image; the thumbnail follows by
        // signal. It has to be cached before the photo is selected for the check below to mean
        // anything.
        QVERIFY(previews->requestThumbnail(f.space->ids[1]).isNull());
        QVERIFY(ready.wait(pk::test::kWaitMs));
        QVERIFY(f.openSettled(f.space->ids[0]));

        // With decodes held and no event loop run after the selection, the picture found in the
        // view can only have been put there during the select call.
        f.space->gate.close();
        f.space->selection()->select(f.space->ids[1]);
        QVERIFY(f.after->hasImage());
        QCOMPARE(f.after->image().size(), previews->cachedThumbnail(f.space->ids[1]).size());
        // The view is told the size of the finished photo, not of the small thumbnail standing in
        // for it, so its geometry need not change when the render arrives.
        QCOMPARE(f.after->fullSize(), session.outputSize());

        // Not while uncropped.
        session.setUncropped(true);
        // Moves away and back so that the second photo is loaded afresh with uncropped on. Its
        // thumbnail is still cached, yet the view has to stay empty.
        f.space->selection()->select(f.space->ids[0]);
        f.space->selection()->select(f.space->ids[1]);
        QVERIFY(!f.after->hasImage());
        f.space->gate.open();
        QVERIFY(f.waitSettled());
    }

    void embeddedPreviewComesFirst()
    {
        DevelopPhoto dng;
        dng.kind = DevelopPhoto::Dng;
        dng.width = 600;
        dng.height = 400;
        SessionFixture f({dng});
        DevelopSession &session = *f.session;
        TagWatch canvas(f.space->renders(), QStringLiteral("develop-canvas"));
        // Holds the raw decode so that the preliminary picture stays in the view long enough to be
        // examined. It still arrives, so it does not depend on the held decode.
        f.space->gate.close();
        f.space->selection()->select(f.space->ids[0]);
        session.setActive(true);
        QTRY_COMPARE(canvas.preliminaries, 1);
        QVERIFY(f.after->hasImage());
        const QImage preliminary = f.after->image();
        // The embedded preview's orange, not the rendered mosaic.
        QVERIFY(preliminary.pixelColor(preliminary.width() / 2, preliminary.height() / 2).red() > 150);
        // A preliminary picture is not the end of a render; the session settles once the finished
        // one is there.
        QVERIFY(!session.isSettled());
        f.space->gate.open();
        QVERIFY(f.waitSettled());
        QVERIFY(f.after->image() != preliminary);
        QCOMPARE(f.after->image(), session.shownImage());

        // A second photo load with the decode cached: no preliminary picture.
        session.setActive(false);
        // Switching off and on loads the same photo again, and the preliminary count has to stay
        // at 1.
        session.setActive(true);
        QVERIFY(f.waitSettled());
        QCOMPARE(canvas.preliminaries, 1);
    }

    void sourceInfoIsFilledOnce()
    {
        DevelopPhoto dng;
        dng.kind = DevelopPhoto::Dng;
        dng.width = 120;
        dng.height = 80;
        SessionFixture f({dng});
        DevelopSession &session = *f.session;
        QSignalSpy info(&session, &DevelopSession::sourceInfoChanged);
        QVERIFY(f.openSettled(f.space->ids[0]));
        QCOMPARE(info.count(), 1);
        QVERIFY(session.hasSourceInfo());
        const pk::services::DecodedPhoto decoded = session.decodeSource(session.sourcePath());
        QVERIFY(decoded.raw);
        QVERIFY(decoded.asShotTemperature != 5500.0);
        QCOMPARE(session.asShotTemperature(), decoded.asShotTemperature);
        QCOMPARE(session.asShotTint(), decoded.asShotTint);
        QVERIFY(session.sourceIsRaw());
        // A new render of the same photo must not announce the source again, so the signal count
        // stays at 1 below.
        setExposure(session, 0.5);
        QVERIFY(f.waitSettled());
        QCOMPARE(info.count(), 1);
    }

    void undecodableFilesShowThePlaceholder_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("corrupt file") << int(DevelopPhoto::Corrupt);
        QTest::newRow("empty file") << int(DevelopPhoto::Empty);
    }
    void undecodableFilesShowThePlaceholder()
    {
        QFETCH(int, kind);
        DevelopPhoto photo;
        photo.kind = DevelopPhoto::Kind(kind);
        SessionFixture f({photo});
        DevelopSession &session = *f.session;
        TagWatch canvas(f.space->renders(), QStringLiteral("develop-canvas"));
        // A failed decode still has to settle the session. The error result counts as displayed,
        // so the displayed version catches up although there is no picture.
        QVERIFY(f.openSettled(f.space->ids[0]));
        QCOMPARE(canvas.finished.size(), 1);
        QVERIFY(!canvas.finished.first().error.isEmpty());
        QVERIFY(session.image().isNull());
        QVERIFY(!f.after->hasImage());
        QCOMPARE(session.displayedVersion(), session.version());
        // The view paints the service's message as a view with that
        // placeholder does.
        const QString error = canvas.finished.first().error;
        pk::ui::ImageView reference;
        reference.setDevicePixelRatioOverride(1.0);
        // The grabs are compared pixel by pixel, so the reference views need the same size as the
        // real one.
        reference.resize(f.after->size());
        reference.setPlaceholderText(error);
        reference.show();
        pk::ui::ImageView blank;
        blank.resize(f.after->size());
        blank.show();
        const QImage painted = f.after->grab().toImage();
        QCOMPARE(painted, reference.grab().toImage());
        // Differing from a view without text shows that the message was really painted; two blank
        // views would pass the comparison above.
        QVERIFY(painted != blank.grab().toImage());
    }

    void refusedRequestsDoNotWait()
    {
        SessionFixture f({DevelopPhoto()});
        DevelopSession &session = *f.session;
        // Shut down before the photo is selected, so that the session's requests are refused from
        // the start.
        f.space->renders()->shutdown();
        f.space->selection()->select(f.space->ids[0]);
        session.setActive(true);
        // Checked without waiting: no result will ever come for a refused request, and a session
        // that counted on one would never settle. The attempt is still counted as a started
        // render.
        QVERIFY(session.isSettled());
        QCOMPARE(session.stats().rendersStarted, 1);
        setExposure(session, 1.0);
        QVERIFY(session.isSettled());
    }

    void refinePass_data()
    {
        QTest::addColumn<double>("zoom");
        QTest::addColumn<bool>("expectDetail");
        // The canvas picture is 600 pixels wide and the need is capped at the photo's 1200, so it
        // has half the pixels wanted.
        QTest::newRow("2:1 on a half-width picture") << 2.0 << true;
        // 0.52 x 1200 is 624 pixels, 4 % more than the 600 already there, which is too little to
        // be worth a refine render.
        QTest::newRow("within 5 % of the need") << 0.52 << false;
        // Zero is a marker for the test body, which then leaves the view at its fitted zoom.
        QTest::newRow("fit") << 0.0 << false;
    }
    void refinePass()
    {
        QFETCH(double, zoom);
        QFETCH(bool, expectDetail);
        DevelopPhoto photo;
        photo.width = 1200;
        photo.height = 800;
        SessionFixture f({photo}, QSize(600, 400));
        DevelopSession &session = *f.session;
        TagWatch detail(f.space->renders(), QStringLiteral("develop-detail"));
        QVERIFY(f.openSettled(f.space->ids[0]));
        QCOMPARE(f.after->image().width(), 600);
        if (zoom > 0)
            f.after->setZoomRatio(zoom);
        // Read before the edit, so that the refine pass can be shown to cost exactly one full-size
        // decode.
        const int fullBefore = f.space->gate.fullDecodes.load();
        setExposure(session, 0.2);
        QVERIFY(f.waitSettled());
        if (!expectDetail) {
            // The refine timer ran and asked for nothing.
            QTRY_VERIFY(!session.refineTimer()->isActive());
            QVERIFY(session.isSettled());
            QCOMPARE(detail.finished.size() + detail.dropped, 0);
            QVERIFY(!f.after->isBusy());
            return;
        }
        QTRY_COMPARE(detail.finished.size(), 1);
        const RenderResult result = detail.finished.first();
        QVERIFY(result.isValid());
        const QRectF visible = f.after->visibleRect();
        // The region is the visible part plus a tenth of its size on each side, cut off at the
        // photo's edges. At 2:1 the 600 pixel view spans 300 photo pixels, a width of 0.25;
        // widened it is 0.30, or 360 pixels of the 1200.
        const QRectF widened = visible
                                   .adjusted(-0.1 * visible.width(), -0.1 * visible.height(), 0.1 * visible.width(),
                                             0.1 * visible.height())
                                   .intersected(QRectF(0, 0, 1, 1));
        QVERIFY(std::abs(result.region.left() - widened.left()) < 1e-9);
        QVERIFY(std::abs(result.region.width() - widened.width()) < 1e-9);
        // Full resolution, capped at 1:1: the region at 1200 x 800.
        QVERIFY(std::abs(result.image.width() - widened.width() * 1200) <= 2);
        QCOMPARE(f.space->gate.fullDecodes.load(), fullBefore + 1);
        QTRY_VERIFY(!f.after->detailImage().isNull());
        QVERIFY(!f.after->isBusy());
        QCOMPARE(detail.finished.size(), 1);

        // A new change cancels a refine render in flight: the canvas renders,
        // and the refine's full-size decode is held at the gate.
        f.space->gate.closeToFullDecodes();
        // Without the eviction the full-size decode could come from the cache and the refine
        // render would never stop at the gate.
        f.space->renders()->evictFile(session.sourcePath());
        setExposure(session, 0.4);
        QVERIFY(f.waitSettled());
        // The session already counts as settled while the refine render is held; the view's busy
        // state is what shows it.
        QVERIFY(f.space->gate.waitUntilHolding());
        QVERIFY(f.after->isBusy());
        setExposure(session, 0.6);
        // The drop has to come while the gate is still closed, which shows that the change
        // cancelled the render and that it did not simply finish.
        QTRY_COMPARE(detail.dropped, 1);
        f.space->gate.open();
        QVERIFY(f.waitSettled());
    }

    void clippingOverlay_data()
    {
        QTest::addColumn<bool>("shadows");
        QTest::addColumn<bool>("highlights");
        QTest::newRow("both") << true << true;
        QTest::newRow("shadows only") << true << false;
        QTest::newRow("highlights only") << false << true;
    }
    void clippingOverlay()
    {
        QFETCH(bool, shadows);
        QFETCH(bool, highlights);
        SessionFixture f({DevelopPhoto()});
        DevelopSession &session = *f.session;
        QVERIFY(f.openSettled(f.space->ids[0]));
        // With the picture at rest, switching the warnings on recolours the existing one, so the
        // number of started renders must not move.
        const int started = session.stats().rendersStarted;
        QSignalSpy image(&session, &DevelopSession::imageChanged);
        session.setClipping(shadows, highlights);
        QVERIFY(image.wait(pk::test::kWaitMs));
        QVERIFY(f.waitSettled());
        QCOMPARE(session.stats().rendersStarted, started);

        // The session's image keeps the photo's own colours, and the expected overlay is worked
        // out from it pixel by pixel.
        const QImage plain = rgb32(session.image());
        const QImage shown = session.shownImage();
        QCOMPARE(f.after->image(), shown);
        const QRgb error = pk::ui::Theme::color(pk::ui::Theme::error).rgb();
        const QRgb blue = pk::ui::Theme::color(pk::ui::Theme::histogramBlue).rgb();
        int clippedHigh = 0;
        int clippedLow = 0;
        for (int y = 0; y < plain.height(); ++y) {
            for (int x = 0; x < plain.width(); ++x) {
                const QRgb p = plain.pixel(x, y);
                // One channel at 255 is enough for a highlight, while a shadow needs all three at
                // zero. A pixel of 255, 10, 10 is marked as a highlight; 0, 0, 1 is not marked as
                // a shadow.
                const bool high = qRed(p) == 255 || qGreen(p) == 255 || qBlue(p) == 255;
                const bool low = (qRed(p) | qGreen(p) | qBlue(p)) == 0;
                QRgb want = p;
                if (highlights && high) {
                    want = error;
                    ++clippedHigh;
                } else if (shadows && low) {
                    want = blue;
                    ++clippedLow;
                }
                if (shown.pixel(x, y) != want)
                    QFAIL(qPrintable(QStringLiteral("pixel %1,%2").arg(x).arg(y)));
            }
        }
        // Each enabled warning must have met at least one pixel, otherwise the loop could pass
        // without testing it. A disabled one leaves its counter at zero.
        QCOMPARE(clippedHigh > 0, highlights);
        QCOMPARE(clippedLow > 0, shadows);

        // colorAt reads the photo, not the warning colours.
        const QPoint white(plain.width() * 7 / 8, plain.height() / 8);
        // The added 0.5 aims at the middle of the pixel, so that rounding cannot slip to a
        // neighbour. In a 300 pixel row, column 262 gives 0.875, which leads back to 262.
        const QColor sampled = session.colorAt(QPointF((white.x() + 0.5) / plain.width(),
                                                        (white.y() + 0.5) / plain.height()));
        QCOMPARE(sampled.rgb(), plain.pixel(white));

        // During a drag a clipping change asks for a render.
        f.space->gate.close();
        // Eviction forces a new decode, which the closed gate then holds, so the clipping change
        // arrives while the exposure render is unfinished. It raises the version by one instead of
        // recolouring the old picture.
        f.space->renders()->evictFile(session.sourcePath());
        setExposure(session, 0.3);
        const qint64 version = session.version();
        session.setClipping(false, false);
        QCOMPARE(session.version(), version + 1);
        f.space->gate.open();
        QVERIFY(f.waitSettled());
        QCOMPARE(session.shownImage(), rgb32(session.image()));
    }

    void colorAtCoordinates_data()
    {
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("column");
        // The range is half open: 1.0 x 300 would be column 300, one past the last.
        QTest::newRow("x = 1.0") << QPointF(1.0, 0.5) << false << 0;
        QTest::newRow("negative") << QPointF(-0.01, 0.5) << false << 0;
        QTest::newRow("NaN") << QPointF(qQNaN(), 0.5) << false << 0;
        // 0.9999 x 300 is 299.97, which is cut down to column 299.
        QTest::newRow("0.9999: last column") << QPointF(0.9999, 0.5) << true << 299;
        QTest::newRow("0: first column") << QPointF(0.0, 0.5) << true << 0;
    }
    void colorAtCoordinates()
    {
        QFETCH(QPointF, point);
        QFETCH(bool, valid);
        QFETCH(int, column);
        SessionFixture f({DevelopPhoto()});
        DevelopSession &session = *f.session;
        // Before a photo is opened there is no picture to read, and even a point inside the range
        // gives an invalid colour.
        QVERIFY(!session.colorAt(QPointF(0.5, 0.5)).isValid());
        QVERIFY(f.openSettled(f.space->ids[0]));
        const QImage shown = session.shownImage();
        QCOMPARE(shown.width(), 300);
        const QColor colour = session.colorAt(point);
        QCOMPARE(colour.isValid(), valid);
        // The vertical 0.5 falls on row 100 of the 200. The column is compared for valid points
        // only; in the other rows it is a filler.
        if (valid)
            QCOMPARE(colour.rgb(), shown.pixel(column, 100));
    }

    void maskPreviewShowsGrey()
    {
        SessionFixture f({DevelopPhoto()});
        DevelopSession &session = *f.session;
        QVERIFY(f.openSettled(f.space->ids[0]));
        // The photo must show colour at first, or the grey found later would prove nothing about
        // the mask preview.
        QVERIFY(!isGrey(session.shownImage()));
        session.setMaskPreview(true);
        QVERIFY(f.waitSettled());
        QVERIFY(isGrey(session.shownImage()));
        QCOMPARE(f.after->image(), session.shownImage());
        // The photo fitted into the canvas's device pixels.
        QCOMPARE(session.shownImage().size(), QSize(300, 200));
        session.setMaskPreview(false);
        QVERIFY(f.waitSettled());
        QVERIFY(!isGrey(session.shownImage()));
    }

    void beforeImage()
    {
        SessionFixture f({DevelopPhoto()});
        DevelopSession &session = *f.session;
        QVERIFY(f.openSettled(f.space->ids[0]));
        QSignalSpy before(&session, &DevelopSession::beforeImageChanged);
        session.setBeforeVisible(true);
        QVERIFY(before.wait(pk::test::kWaitMs));
        QVERIFY(!session.beforeImage().isNull());
        QCOMPARE(f.before->image(), session.beforeImage());

        // Switched off while the picture is on its way: dropped.
        session.setBeforeVisible(false);
        // Emptied by hand, so that a picture found in the view at the end can only be a late
        // arrival.
        f.before->clear();
        QObject context;
        bool arrived = false;
        connect(f.space->renders(), &RenderService::renderFinished, &context, [&](const RenderResult &r) {
            if (r.tag == QStringLiteral("develop-before")) {
                arrived = true;
                // Switched off from within the result's own signal: the render is done, but its
                // picture has not yet been handed on to the view.
                session.setBeforeVisible(false);
            }
        });
        session.setBeforeVisible(true);
        before.clear();
        QTRY_VERIFY(arrived);
        QVERIFY(f.waitSettled());
        // The picture was converted on the pool and came back to nobody.
        QVERIFY(!QTest::qWaitFor([&] { return !before.isEmpty(); }, 300));
        QVERIFY(!f.before->hasImage());
    }

    void viewSizeChangedRendersOnlyForANewSize()
    {
        SessionFixture f({DevelopPhoto()});
        DevelopSession &session = *f.session;
        QVERIFY(f.openSettled(f.space->ids[0]));
        const qint64 version = session.version();
        // The view still has the size of the last render, so the call must leave the version
        // alone.
        session.viewSizeChanged();
        QCOMPARE(session.version(), version);
        f.after->resize(450, 300);
        session.viewSizeChanged();
        QCOMPARE(session.version(), version + 1);
        QVERIFY(f.waitSettled());
        QCOMPARE(session.image().size(), QSize(450, 300));
    }

    void afterViewDestroyedWhileRendering()
    {
        SessionFixture f({DevelopPhoto()});
        DevelopSession &session = *f.session;
        f.space->gate.close();
        f.space->selection()->select(f.space->ids[0]);
        session.setActive(true);
        QVERIFY(f.space->gate.waitUntilHolding());
        // Destroys the view while the decode is held. The session has to notice, drop its pointer
        // and still finish the render, keeping the picture for itself.
        f.after.reset();
        f.space->gate.open();
        QVERIFY(f.waitSettled());
        QCOMPARE(session.view(), nullptr);
        QVERIFY(!session.image().isNull());
    }

    void previewReadyOfAnotherPhotoIsIgnored()
    {
        SessionFixture f({DevelopPhoto(), DevelopPhoto()});
        DevelopSession &session = *f.session;
        // No render can finish while the gate is closed, so the pictures sent by hand below are
        // not overtaken by a real one.
        f.space->gate.close();
        f.space->selection()->select(f.space->ids[0]);
        session.setActive(true);
        // The width of 280 tells this picture apart from the 300 pixel render and leaves it narrow
        // enough to be replaced by that render at the end.
        QImage big(280, 180, QImage::Format_RGB32);
        big.fill(Qt::magenta);
        Q_EMIT f.space->workspace->previewCache()->previewReady(f.space->ids[1], big, PreviewSize::Standard, false);
        // Some other picture may already be in the view, so the check is only that it is not this
        // one.
        QVERIFY(!f.after->hasImage() || f.after->image().width() != 280);
        Q_EMIT f.space->workspace->previewCache()->previewReady(f.space->ids[0], big, PreviewSize::Standard, false);
        QCOMPARE(f.after->image().width(), 280);
        // A narrower picture never replaces a wider one.
        QImage small(100, 60, QImage::Format_RGB32);
        small.fill(Qt::cyan);
        Q_EMIT f.space->workspace->previewCache()->previewReady(f.space->ids[0], small, PreviewSize::Standard, false);
        QCOMPARE(f.after->image().width(), 280);
        f.space->gate.open();
        QVERIFY(f.waitSettled());
        QCOMPARE(f.after->image().width(), 300);
    }

    void statsFollowShownPictures()
    {
        SessionFixture f({DevelopPhoto()});
        DevelopSession &session = *f.session;
        QSignalSpy stats(&session, &DevelopSession::statsChanged);
        QVERIFY(f.openSettled(f.space->ids[0]));
        QCOMPARE(session.stats().framesShown, 1);
        QCOMPARE(stats.count(), 1);
        // Collects the largest latency beside the session, which must arrive at the same maximum.
        // Waiting after each change gives each one its own shown frame, so no latency is missed.
        double maxSeen = session.stats().lastLatencyMs;
        for (int i = 1; i <= 3; ++i) {
            setExposure(session, 0.1 * i);
            QVERIFY(f.waitSettled());
            maxSeen = std::max(maxSeen, session.stats().lastLatencyMs);
        }
        const pk::ui::RenderStats s = session.stats();
        // Opening the photo makes one frame and the three changes make three more. Since no change
        // meets a render in flight, requests, starts and frames agree.
        QCOMPARE(s.framesShown, 4);
        QCOMPARE(s.rendersStarted, 4);
        QCOMPARE(s.renderRequests, 4);
        QCOMPARE(s.rendersDropped, 0);
        QCOMPARE(s.maxLatencyMs, maxSeen);
        QVERIFY(s.meanLatencyMs <= s.maxLatencyMs);
        QVERIFY(s.lastLatencyMs > 0);
        QCOMPARE(stats.count(), 4);

        // A dropped canvas render is counted and retried.
        f.space->gate.close();
        // The decode has to run again and stop at the gate, or the render could finish before it
        // is cancelled.
        f.space->renders()->evictFile(session.sourcePath());
        setExposure(session, 0.9);
        QVERIFY(f.space->gate.waitUntilHolding());
        f.space->renders()->cancelTag(QStringLiteral("develop-canvas"));
        QTRY_COMPARE(session.stats().rendersDropped, 1);
        f.space->gate.open();
        QVERIFY(f.waitSettled());
        // Four renders from before, the cancelled one and its retry make six. The cancelled one
        // showed nothing, so the frames rise only from four to five.
        QCOMPARE(session.stats().rendersStarted, 6);
        QCOMPARE(session.stats().framesShown, 5);
    }
};

PK_TEST_CLASS(TestDevelopRendering)
#include "tst_developrendering.moc"
