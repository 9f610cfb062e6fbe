// The 1:1 detail preview on a real develop session and render service: the
// region it asks for, when it asks (debounce, open edits, unsettled canvas,
// visibility), what it keeps of results, dragging, photo changes and its
// painting, read back from grab() pixels.
#include "testmain.h"

#include "adjustpanelfixture.h"

#include "services/renderservice.h"
#include "ui/develop/detailpreview.h"
#include "ui/theme/theme.h"

#include <QFile>
#include <QSignalSpy>

#include <cmath>
#include <limits>
#include <memory>

using pk::test::DevelopPhoto;
using pk::test::SessionFixture;
using pk::ui::DetailPreview;

namespace {

// Describes a plain red JPEG of the given size. paintsThePictureCentred() later looks for this red
// in the grabbed pixels.
DevelopPhoto jpeg(int width, int height)
{
    DevelopPhoto photo;
    photo.kind = DevelopPhoto::Jpeg;
    photo.width = width;
    photo.height = height;
    photo.paint = [](QImage &image) { image.fill(QColor(220, 40, 30)); };
    return photo;
}

// A session with the preview shown on its own at 264 x 120.
struct PreviewFixture
{
    // The preview takes a raw pointer to the session, so the session fixture has to be built
    // first. The ratio override is in place before the widget is sized and shown, which makes the
    // requested region independent of the screen the test runs on.
    explicit PreviewFixture(const QList<DevelopPhoto> &photos, double ratio = 1.0)
        : f(photos)
    {
        preview = std::make_unique<DetailPreview>(f.session.get());
        preview->setDevicePixelRatioOverride(ratio);
        preview->resize(264, 120);
        preview->show();
    }
    // Destroys the preview while the session it points to still exists. The member order gives the
    // same sequence, since f is declared first and therefore destroyed last.
    ~PreviewFixture() { preview.reset(); }

    bool open(int index = 0) { return f.openSettled(f.space->ids[index]); }
    // Waits for the debounce to fire once more.
    bool waitTimer()
    {
        // The spy is connected before the check, and the event loop first runs inside wait(), so a
        // timeout can't slip by between them. With the timer stopped this returns false at once
        // instead of waiting out the limit.
        QSignalSpy fired(preview->renderTimer(), &QTimer::timeout);
        return preview->renderTimer()->isActive() && fired.wait(pk::test::kWaitMs);
    }
    // Waits until the preview has rendered and is idle: a crop of its tag
    // came back, nothing is scheduled or awaited, and a picture is shown.
    // The timer is started when it is not running, since a photo change may
    // already have sent its request while the test waited for the canvas.
    bool waitPicture()
    {
        // The spy starts empty on each call, so a crop that arrived earlier doesn't count: a
        // second waitPicture() needs a new render. It is connected before anything is scheduled so
        // that a quick result is not missed.
        QSignalSpy results(f.space->renders(), &pk::services::RenderService::renderFinished);
        if (!preview->renderTimer()->isActive())
            preview->scheduleRender();
        // qWaitFor keeps the event loop running, which the debounce timer needs in order to fire.
        // A crop alone is not enough, as it may belong to a superseded request; the stopped timer
        // and the job number 0 show that no later one is due.
        return QTest::qWaitFor(
            [&] {
                bool crop = false;
                // The session's canvas renders through the same service, so results are told apart
                // by their tag.
                for (const QList<QVariant> &args : std::as_const(results))
                    crop = crop || args.at(0).value<pk::services::RenderResult>().tag == DetailPreview::renderTag();
                return crop && !preview->renderTimer()->isActive() && preview->pendingJob() == 0
                       && !preview->image().isNull();
            },
            pk::test::kWaitMs);
    }

    SessionFixture f;
    std::unique_ptr<DetailPreview> preview;
};

// The tolerance is absolute because several expected coordinates are 0, where a relative
// comparison breaks down. On a 4000 px photo 1e-9 is far below one pixel. A NaN on either side
// gives false.
bool near(double a, double b)
{
    return std::fabs(a - b) < 1e-9;
}

} // namespace

// The tests drive the preview through its public calls and follow one path: a change starts the
// debounce timer, the timeout either sends a request, waits again or gives up, and the result
// replaces the picture. The timer, pendingJob(), lastRequest() and image() show how far it got.
// Tests that need a job in flight close the workspace's gate, which holds the decode.
class TestDetailPreview : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // No photo is opened here, so these are the values of a fresh preview, with the point in the
    // middle.
    void basics()
    {
        PreviewFixture p({jpeg(400, 100)});
        QCOMPARE(p.preview->sizeHint(), QSize(264, 120));
        QCOMPARE(p.preview->minimumSizeHint(), QSize(120, 120));
        QCOMPARE(p.preview->cursor().shape(), Qt::OpenHandCursor);
        QCOMPARE(p.preview->toolTip(), QStringLiteral("The picture at 1:1. Drag to move, or pick a point on the canvas."));
        QCOMPARE(p.preview->renderTimer()->interval(), 350);
        QVERIFY(p.preview->renderTimer()->isSingleShot());
        QCOMPARE(p.preview->point(), QPointF(0.5, 0.5));
        QCOMPARE(DetailPreview::renderTag(), QStringLiteral("develop-detailpreview"));
    }

    void regionOfTheRequest_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<double>("ratio");
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<QRectF>("region");
        // 264 px at ratio 2 cover 528 of 4000 px, so 0.132, and centred on 0.5 the region starts
        // at 0.5 - 0.066 = 0.434. In height 240 px exceed the photo's 60, so it is taken whole.
        QTest::newRow("264 px at ratio 2 on 4000 px is 0.132 wide")
            << 4000 << 60 << 2.0 << QPointF(0.5, 0.5) << QRectF(0.434, 0.0, 0.132, 1.0);
        QTest::newRow("a photo narrower than the preview is shown whole")
            << 400 << 100 << 2.0 << QPointF(0.5, 0.5) << QRectF(0.0, 0.0, 1.0, 1.0);
        // Centred on 0.02 the region would start at -0.046. It is shifted to 0 and keeps its
        // width, so the crop stays at 1:1.
        QTest::newRow("near the left edge the region moves inside")
            << 4000 << 60 << 2.0 << QPointF(0.02, 0.5) << QRectF(0.0, 0.0, 0.132, 1.0);
        // The rightmost possible start is 1 - 0.132 = 0.868.
        QTest::newRow("near the right edge the region moves inside")
            << 4000 << 60 << 2.0 << QPointF(0.99, 0.5) << QRectF(0.868, 0.0, 0.132, 1.0);
        // 264 of 1320 px give 0.2 and 120 of 1200 px give 0.1. Around 0.98 the top would be 0.93,
        // which is pulled up to 0.9 so that the region ends at 1.
        QTest::newRow("ratio 1 on a tall photo, near the bottom")
            << 1320 << 1200 << 1.0 << QPointF(0.5, 0.98) << QRectF(0.4, 0.9, 0.2, 0.1);
    }

    void regionOfTheRequest()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(double, ratio);
        QFETCH(QPointF, point);
        QFETCH(QRectF, region);
        PreviewFixture p({jpeg(width, height)}, ratio);
        QVERIFY(p.open());
        // The expected regions are fractions of the output size, so it must equal the photo's own
        // size for the table to hold.
        QCOMPARE(p.f.session->outputSize(), QSize(width, height));
        p.preview->setPoint(point);
        QVERIFY(p.waitPicture());
        const pk::services::RenderRequest &request = p.preview->lastRequest();
        QVERIFY2(near(request.region.left(), region.left()) && near(request.region.top(), region.top())
                     && near(request.region.width(), region.width())
                     && near(request.region.height(), region.height()),
                 qPrintable(QStringLiteral("%1 %2 %3 %4")
                                .arg(request.region.left())
                                .arg(request.region.top())
                                .arg(request.region.width())
                                .arg(request.region.height())));
        QCOMPARE(request.photo, p.f.space->ids[0]);
        QCOMPARE(request.previewSize, pk::services::PreviewSize::Full);
        QCOMPARE(request.priority, 0);
        // The target size is that of the whole photo, not of the crop: the region then cuts its
        // part out of the full-size picture.
        QCOMPARE(request.targetSize, QSize(width, height));
        QVERIFY(!request.withHistogram);
        QVERIFY(!request.allowPreliminary);
        QCOMPARE(request.tag, QStringLiteral("develop-detailpreview"));
        // has_value() comes first, since reading an empty optional would be undefined.
        QVERIFY(request.settings.has_value() && *request.settings == p.f.session->settings());
        // The crop comes at 1:1.
        QCOMPARE(p.preview->image().width(), qRound(region.width() * width));
        QCOMPARE(p.preview->image().height(), qRound(region.height() * height));
    }

    void requestNamesThePhotosFile()
    {
        // The request is made on the GUI thread: with the file named, the
        // service reads no catalog row there.
        PreviewFixture p({jpeg(1200, 300)});
        QVERIFY(p.open());
        p.preview->setPoint(QPointF(0.3, 0.5));
        QVERIFY(p.waitPicture());
        const pk::services::RenderRequest &request = p.preview->lastRequest();
        QCOMPARE(request.filePath, p.f.space->pathOf(p.f.space->ids[0]));
        QCOMPARE(request.filePath, p.f.session->sourcePath());
        QVERIFY(!p.preview->image().isNull());
    }

    // Each coordinate is clamped to 0..1 by itself, with y growing downwards. NaN has a row of its
    // own because its comparisons are false, so an ordinary clamp can let it through.
    void setPointClamps_data()
    {
        QTest::addColumn<QPointF>("given");
        QTest::addColumn<QPointF>("kept");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("inside") << QPointF(0.25, 0.75) << QPointF(0.25, 0.75);
        QTest::newRow("NaN is 0") << QPointF(nan, nan) << QPointF(0.0, 0.0);
        QTest::newRow("left of and below the photo") << QPointF(-0.4, 1.7) << QPointF(0.0, 1.0);
        QTest::newRow("beyond the right edge") << QPointF(3.0, 0.5) << QPointF(1.0, 0.5);
    }

    void setPointClamps()
    {
        QFETCH(QPointF, given);
        QFETCH(QPointF, kept);
        PreviewFixture p({jpeg(800, 600)});
        QVERIFY(p.open());
        p.preview->setPoint(given);
        QCOMPARE(p.preview->point(), kept);
        QVERIFY(p.preview->renderTimer()->isActive());
    }

    void waitsForTheEndOfAnEdit()
    {
        PreviewFixture p({jpeg(800, 600)});
        QVERIFY(p.open());
        QVERIFY(p.waitPicture());
        // The edit stays open across the next timeout. applyLive() changes the settings without
        // closing it, so the 0.5 is in the session but must not be requested yet.
        p.f.session->beginEdit();
        p.f.session->applyLive([](pk::develop::DevelopSettings &s) { s.exposure = 0.5; });
        p.preview->setPoint(QPointF(0.3, 0.3));
        QVERIFY(p.waitTimer());
        QCOMPARE(p.preview->pendingJob(), quint64(0));
        // Still open: the timer runs again instead.
        QVERIFY(p.preview->renderTimer()->isActive());
        // The last request is still the one from before the edit.
        QCOMPARE(p.preview->lastRequest().settings->exposure, 0.0);
        QVERIFY(p.f.session->commitEdit(QString()));
        // The next timeout after the edit asks for the crop with its value.
        QVERIFY(p.waitPicture());
        QCOMPARE(p.preview->lastRequest().settings->exposure, 0.5);
    }

    void waitsForASettledCanvas()
    {
        PreviewFixture p({jpeg(800, 600)});
        QVERIFY(p.open());
        QVERIFY(p.waitPicture());
        // The edit makes the canvas render anew, so the session is unsettled right after it. The
        // checks below run before the event loop turns, while that still holds.
        QVERIFY(p.f.session->applyEdit([](pk::develop::DevelopSettings &s) { s.exposure = 1; }, QStringLiteral("x")));
        QVERIFY(!p.f.session->isSettled());
        // A direct call skips the debounce, yet it also sends nothing while the canvas is
        // unsettled. It starts the timer to try again later.
        p.preview->requestRender();
        QCOMPARE(p.preview->pendingJob(), quint64(0));
        QVERIFY(p.preview->renderTimer()->isActive());
        // The canvas has to settle first, as until then a timeout just restarts the timer.
        QVERIFY(p.f.waitSettled());
        QVERIFY(p.waitPicture());
        QCOMPARE(p.preview->lastRequest().settings->exposure, 1.0);
    }

    void nothingWithoutPhotoOrWhileHidden()
    {
        PreviewFixture p({jpeg(800, 600)});
        // The session is made active so that the missing photo is the one reason left for not
        // rendering.
        p.f.session->setActive(true);
        QCOMPARE(p.f.session->photo(), pk::catalog::PhotoId(0));
        QVERIFY(p.f.session->outputSize().isEmpty());
        p.preview->setPoint(QPointF(0.2, 0.2));
        // The visible preview starts its timer even without a photo; the timeout is what finds
        // nothing to render. Unlike an open edit or an unsettled canvas, this ends the waiting.
        QVERIFY(p.waitTimer());
        QCOMPARE(p.preview->pendingJob(), quint64(0));
        // Nothing is rescheduled either.
        QVERIFY(!p.preview->renderTimer()->isActive());

        QVERIFY(p.open());
        QVERIFY(p.waitPicture());
        // While hidden, neither path leads to a job: setPoint() doesn't start the timer, and a
        // direct requestRender() sends nothing.
        p.preview->hide();
        p.preview->setPoint(QPointF(0.3, 0.3));
        QVERIFY(!p.preview->renderTimer()->isActive());
        p.preview->requestRender();
        QCOMPARE(p.preview->pendingJob(), quint64(0));
        // Shown again, it renders.
        p.preview->show();
        QVERIFY(p.waitPicture());

        // The widget is visible again here, so it is the inactive session that keeps the timer
        // from starting.
        p.f.session->setActive(false);
        p.preview->setPoint(QPointF(0.6, 0.6));
        QVERIFY(!p.preview->renderTimer()->isActive());
    }

    // Here the preview sits in the real panel, where the collapsed section hides it. The edit made
    // meanwhile is not lost: the first crop after expanding carries exposure 1.
    void collapsedDetailSectionRendersNothing()
    {
        pk::test::PanelFixture p({DevelopPhoto::Jpeg});
        QVERIFY(p.open());
        DetailPreview *preview = p.panel->detailPreview();
        QVERIFY(p.section("detail")->isCollapsed());
        QVERIFY(!preview->isVisible());
        QVERIFY(p.f.session->applyEdit([](pk::develop::DevelopSettings &s) { s.exposure = 1; }, QStringLiteral("x")));
        preview->setPoint(QPointF(0.2, 0.2));
        QVERIFY(!preview->renderTimer()->isActive());
        preview->requestRender();
        QCOMPARE(preview->pendingJob(), quint64(0));
        // Expanded, the preview renders; a settings change schedules again.
        p.expand(QStringLiteral("detail"));
        QVERIFY(preview->isVisible());
        // Becoming visible is enough to start the timer, with no further change of point or
        // settings.
        QVERIFY(preview->renderTimer()->isActive());
        QTRY_VERIFY(!preview->image().isNull());
        QCOMPARE(preview->lastRequest().settings->exposure, 1.0);
        QVERIFY(p.f.session->applyEdit([](pk::develop::DevelopSettings &s) { s.exposure = 2; }, QStringLiteral("y")));
        QVERIFY(preview->renderTimer()->isActive());
    }

    void preliminaryAndFailedResults()
    {
        PreviewFixture p({jpeg(800, 600)});
        QVERIFY(p.open());
        QVERIFY(p.waitPicture());
        // This copy keeps the first picture for comparison, whatever the preview does with its
        // own.
        const QImage first = p.preview->image();
        // Hold the next full decode so the job stays in flight.
        p.f.space->renders()->evictFile(p.f.space->pathOf(p.f.space->ids[0]));
        // The gate is closed before the timer can fire. With the cached file evicted, the request
        // needs a new decode, which waits at the gate and leaves the job pending.
        p.f.space->gate.close();
        p.preview->setPoint(QPointF(0.2, 0.2));
        QVERIFY(p.waitTimer());
        const quint64 job = p.preview->pendingJob();
        QVERIFY(job != 0);

        // This made-up result carries the awaited job number and tag, so the preliminary flag is
        // what must make the preview ignore it. Its green 40 x 40 picture would be noticed at once
        // if it were taken.
        pk::services::RenderResult preliminary;
        preliminary.jobId = job;
        preliminary.tag = DetailPreview::renderTag();
        preliminary.preliminary = true;
        preliminary.image = QImage(40, 40, QImage::Format_RGB888);
        preliminary.image.fill(Qt::green);
        Q_EMIT p.f.space->renders()->renderFinished(preliminary);
        // The job must stay awaited, since the final result is still to come.
        QCOMPARE(p.preview->pendingJob(), job);
        QCOMPARE(p.preview->image(), first);

        // The file is gone by the time the decode runs: the render fails and
        // the last picture stays.
        QFile::remove(p.f.space->pathOf(p.f.space->ids[0]));
        p.f.space->gate.open();
        // A failure also ends the wait. If the job number stayed, the preview would go on awaiting
        // a result that has already come.
        QTRY_COMPARE(p.preview->pendingJob(), quint64(0));
        QCOMPARE(p.preview->image(), first);
    }

    void newPhotoResetsPointAndPicture()
    {
        PreviewFixture p({jpeg(800, 600), jpeg(900, 500)});
        QVERIFY(p.open(0));
        p.preview->setPoint(QPointF(0.2, 0.7));
        QVERIFY(p.waitPicture());
        // The photo is selected without waiting, so the next checks see the preview's state before
        // the new canvas has been rendered. The old point would mean another spot in a photo of
        // other proportions, so it returns to the middle.
        p.f.space->selection()->select(p.f.space->ids[1]);
        QCOMPARE(p.preview->point(), QPointF(0.5, 0.5));
        QVERIFY(p.preview->image().isNull());
        // A result for the old photo is no longer awaited.
        QCOMPARE(p.preview->pendingJob(), quint64(0));
        QVERIFY(p.preview->renderTimer()->isActive());
        QVERIFY(p.f.waitSettled());
        QVERIFY(p.waitPicture());
        QCOMPARE(p.preview->lastRequest().photo, p.f.space->ids[1]);
    }

    void workspaceChangeForgetsTheJob()
    {
        PreviewFixture p({jpeg(800, 600)});
        QVERIFY(p.open());
        // Evicting the file and closing the gate keep the job in flight, so there is something to
        // forget when the workspace goes.
        p.f.space->renders()->evictFile(p.f.space->pathOf(p.f.space->ids[0]));
        p.f.space->gate.close();
        p.preview->setPoint(QPointF(0.4, 0.4));
        QVERIFY(p.waitTimer());
        QVERIFY(p.preview->pendingJob() != 0);
        p.f.session->setWorkspace(nullptr);
        QCOMPARE(p.preview->pendingJob(), quint64(0));
        // Lets the held decode run on before the fixture is torn down.
        p.f.space->gate.open();
    }

    void draggingMovesThePointAgainstThePointer()
    {
        PreviewFixture p({jpeg(4000, 60)}, 2.0);
        QVERIFY(p.open());
        // The press fixes where the drag starts, with the point still at its default 0.5, 0.5.
        QTest::mousePress(p.preview.get(), Qt::LeftButton, {}, QPoint(100, 60));
        QTest::mouseMove(p.preview.get(), QPoint(150, 40));
        // 50 px at ratio 2 on 4000 px: 0.025 to the left; 20 px up on 60 px: down.
        QVERIFY(near(p.preview->point().x(), 0.5 - 50.0 * 2.0 / 4000.0));
        // 20 px at ratio 2 on 60 px add 0.667 to 0.5, and the sum of 1.167 is clamped to 1.
        QCOMPARE(p.preview->point().y(), 1.0);
        QVERIFY(p.preview->renderTimer()->isActive());
        QTest::mouseRelease(p.preview.get(), Qt::LeftButton, {}, QPoint(150, 40));
        // Moves without a button do nothing.
        QTest::mouseMove(p.preview.get(), QPoint(10, 10));
        // Had the drag gone on, the pointer at x = 10 would have moved the point to 0.5 + 90 * 2 /
        // 4000 = 0.545.
        QVERIFY(near(p.preview->point().x(), 0.475));
    }

    void paintsThePictureCentred()
    {
        PreviewFixture p({jpeg(400, 100)}, 2.0);
        QVERIFY(p.open());
        QVERIFY(p.waitPicture());
        // At ratio 2 the widget has room for 528 x 240 device pixels, so the whole photo fits and
        // leaves a margin on every side.
        QCOMPARE(p.preview->image().size(), QSize(400, 100));
        const QImage shot = p.preview->grab().toImage();
        const QColor canvas = pk::ui::Theme::color(pk::ui::Theme::canvas);
        // 200 x 50 logical pixels in the middle of 264 x 120.
        QCOMPARE(shot.pixelColor(16, 60), canvas);
        QCOMPARE(shot.pixelColor(248, 60), canvas);
        QCOMPARE(shot.pixelColor(132, 20), canvas);
        const QColor inside = shot.pixelColor(132, 60);
        // The red is tested by wide limits, since JPEG compression need not return the painted
        // 220, 40, 30 exactly.
        QVERIFY2(inside.red() > 150 && inside.green() < 110, qPrintable(inside.name()));
        const QColor border = pk::ui::Theme::color(pk::ui::Theme::border);
        QVERIFY(shot.pixelColor(0, 60) == border || shot.pixelColor(1, 60) == border);
    }

    void paintsWithoutPicture()
    {
        PreviewFixture p({jpeg(400, 100)});
        const QColor canvas = pk::ui::Theme::color(pk::ui::Theme::canvas);
        // Counts the pixels that differ from the canvas colour. The outer two on each side are
        // left out, because the border is drawn there and would count even in an empty box.
        const auto othersInside = [&](const QImage &shot) {
            int count = 0;
            for (int y = 2; y < shot.height() - 2; ++y)
                for (int x = 2; x < shot.width() - 2; ++x)
                    count += shot.pixelColor(x, y) != canvas;
            return count;
        };
        // No photo: an empty box.
        QCOMPARE(othersInside(p.preview->grab().toImage()), 0);
        // A photo without picture yet: the placeholder text.
        p.f.space->gate.close();
        // With the gate closed beforehand no decode can finish, so the photo is known while its
        // picture is still missing.
        p.f.space->selection()->select(p.f.space->ids[0]);
        QVERIFY(p.preview->image().isNull());
        QVERIFY(othersInside(p.preview->grab().toImage()) > 0);
        p.f.space->gate.open();
    }
};

PK_TEST_CLASS(TestDetailPreview)
#include "tst_detailpreview.moc"
