// The develop session's sharper render of the visible region at zooms below,
// at and above 1:1: what it shows is the same part of a whole render of the
// photo at the size that zoom needs.
#include "testmain.h"

#include "developfixture.h"
#include "regionpixels.h"

#include "services/renderrequest.h"

#include <QSignalSpy>

#include <algorithm>
#include <cmath>

using pk::develop::DevelopSettings;
using pk::services::PreviewSize;
using pk::services::RenderRequest;
using pk::services::RenderResult;
using pk::services::RenderService;
using pk::test::DevelopPhoto;
using pk::test::SessionFixture;
using pk::ui::DevelopSession;

// Checks the detail picture that the session renders for a zoomed view against the matching crop
// of a direct whole render. Each data row opens a 1200 x 800 photo in a 300 x 200 view, sets a
// zoom and perhaps a pan, and then applies one edit. A listener connected before the photo is
// opened collects the finished results tagged develop-detail, and exactly one is expected. Its
// region, a fraction of the photo, then picks the part of the whole render to compare with.
class TestDevelopRefine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void refinedRegionIsThePartOfTheWholeRender_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<double>("zoom");
        QTest::addColumn<QPointF>("pan");
        QTest::newRow("half size") << int(DevelopPhoto::Jpeg) << 0.5 << QPointF(0, 0);
        QTest::newRow("half size, panned") << int(DevelopPhoto::Jpeg) << 0.5 << QPointF(120, -70);
        QTest::newRow("three quarters") << int(DevelopPhoto::Jpeg) << 0.75 << QPointF(-200, 90);
        QTest::newRow("1:1") << int(DevelopPhoto::Jpeg) << 1.0 << QPointF(0, 0);
        QTest::newRow("half size, raw") << int(DevelopPhoto::Dng) << 0.5 << QPointF(0, 0);
    }

    void refinedRegionIsThePartOfTheWholeRender()
    {
        QFETCH(int, kind);
        QFETCH(double, zoom);
        QFETCH(QPointF, pan);
        DevelopPhoto photo;
        photo.kind = DevelopPhoto::Kind(kind);
        photo.width = 1200;
        photo.height = 800;
        SessionFixture f({photo}, QSize(300, 200));
        DevelopSession &session = *f.session;
        QList<RenderResult> detail;
        QObject context;
        QObject::connect(f.space->renders(), &RenderService::renderFinished, &context,
                         [&detail](const RenderResult &r) {
                             // Preliminary results arrive through the same signal and are skipped,
                             // so that the count awaited below stands for a finished picture.
                             if (r.tag == QLatin1String("develop-detail") && !r.preliminary)
                                 detail << r;
                         });
        QVERIFY(f.openSettled(f.space->ids[0]));
        f.after->setZoomRatio(zoom);
        if (!pan.isNull()) {
            // Drag the picture with the mouse to look at another part.
            const QRectF centred = f.after->visibleRect();
            const QPoint from = f.after->rect().center();
            QTest::mousePress(f.after.get(), Qt::LeftButton, Qt::NoModifier, from);
            QTest::mouseMove(f.after.get(), from + pan.toPoint() / 2);
            QTest::mouseMove(f.after.get(), from + pan.toPoint());
            QTest::mouseRelease(f.after.get(), Qt::LeftButton, Qt::NoModifier, from + pan.toPoint());
            // Without this check a drag that moved nothing would leave the panned rows testing the
            // centred region again.
            QVERIFY(f.after->visibleRect() != centred);
        }
        // A typical edit with neighbourhood stages, whose halos a region
        // render must take into account.
        QVERIFY(session.applyEdit(
            [](DevelopSettings &s) {
                s.exposure = 0.3;
                s.highlights = -35.0;
                s.shadows = 25.0;
                s.clarity = 12.0;
                s.detail.sharpenAmount = 40.0;
                s.detail.luminanceNoise = 20.0;
            },
            QStringLiteral("Typical")));
        QVERIFY(f.waitSettled());
        // The detail result is awaited by polling of its own, after the session has settled.
        QTRY_COMPARE(detail.size(), 1);
        const RenderResult result = detail.first();
        QVERIFY(result.isValid());
        // A region covering the whole photo would make the crop pointless, so at least one side
        // has to be shorter than 1.0.
        QVERIFY(result.region.width() < 1.0 || result.region.height() < 1.0);
        QTRY_VERIFY(!f.after->detailImage().isNull());

        // The same settings rendered whole at the size the zoom needs.
        const double e = std::min(zoom, 1.0);
        // The scale stops at 1:1. Zoom 0.5 gives 600 x 400, 0.75 gives 900 x 600 and 1.0 gives the
        // full 1200 x 800.
        const QSize target(int(std::lround(1200 * e)), int(std::lround(800 * e)));
        RenderRequest whole;
        whole.photo = session.photo();
        whole.settings = session.settings();
        whole.targetSize = target;
        whole.previewSize = PreviewSize::Full;
        whole.withHistogram = false;
        whole.allowPreliminary = false;
        const RenderResult all = f.space->renders()->render(whole);
        QVERIFY(all.isValid());
        QCOMPARE(all.image.size(), target);
        // The fractional region becomes a pixel rectangle of the whole render. Both pictures need
        // the same size before they can be compared pixel by pixel.
        const QRect rect = pk::test::regionPixels(result.region, target);
        QCOMPARE(result.image.size(), rect.size());
        QVERIFY(pk::test::largestCodeDifference(result.image, all.image.copy(rect)) <= 1);
        QCOMPARE(f.after->detailImage().size(), rect.size());
        // Both sides here come from one render, so unlike the comparison above not even one code
        // of difference is accepted.
        QVERIFY(pk::test::largestCodeDifference(f.after->detailImage(), result.image) == 0);
    }
};

PK_TEST_CLASS(TestDevelopRefine)
#include "tst_developrefine.moc"
