// The Library's image hub over a real workspace: standard previews built by
// the real preview cache from JPEG files, and the cache's signals emitted
// directly for pictures nobody asked for.
#include "testmain.h"

#include "photogridfixture.h"

#include "services/previewcache.h"
#include "services/renderservice.h"
#include "ui/library/librarycore.h"
#include "ui/library/photoimagehub.h"

#include <QSignalSpy>

using pk::catalog::PhotoId;
using pk::catalog::PhotoIds;
using pk::services::PreviewSize;
using pk::test::GridFixture;
using pk::test::GridPhoto;
using pk::ui::PhotoImageHub;

namespace {

GridPhoto sizedPhoto(int width, int height)
{
    GridPhoto photo;
    photo.width = width;
    photo.height = height;
    return photo;
}

// A picture of exactly mib MiB in 32-bit pixels; its contents do not matter.
QImage imageOfMiB(int mib)
{
    // A row is 1024 pixels of 4 bytes, so 4 KiB, and 256 rows make 1 MiB; for 96 the picture is
    // 1024 x 24576. The pixels stay uninitialised, so a test may look at its size but not at its
    // colours.
    return QImage(1024, 256 * mib, QImage::Format_RGB32);
}

QImage solid(int w, int h, QImage::Format format = QImage::Format_RGB32)
{
    QImage image(w, h, format);
    image.fill(Qt::red);
    return image;
}

} // namespace

// The tests drive the hub in two ways. Real answers of the cache arrive through the event loop, so
// they need a wait. Signals the tests emit themselves have reached the hub when the emit returns,
// so the checks follow at once, with no real preview in between.
class TestPhotoImageHub : public QObject
{
    Q_OBJECT

    std::unique_ptr<GridFixture> fixture;
    // Declared after the fixture and so destroyed before it, as it works on services the fixture
    // owns.
    std::unique_ptr<PhotoImageHub> hub;

    pk::services::PreviewCache *previews() const { return fixture->space.workspace->previewCache(); }

    // Replaces both objects. The old hub goes first because it still refers to the old workspace's
    // services, and the new one is filled only once there is a workspace to take them from.
    void useFixture(const QList<GridPhoto> &photos)
    {
        hub.reset();
        fixture = std::make_unique<GridFixture>(photos);
        hub = std::make_unique<PhotoImageHub>();
        hub->setServices(fixture->space.catalog(), previews(), fixture->space.workspace->renderService());
    }

private Q_SLOTS:
    void initTestCase() { pk::test::useTestSettings(); }
    void cleanup()
    {
        hub.reset();
        fixture.reset();
    }

    // The second argument of image decides whether a missing preview is requested. requestStandard
    // is not called here, so the wait can end only because image(id, true) asked.
    void requestsAndKeepsTheStandardPreview()
    {
        useFixture({sizedPhoto(3000, 2000), sizedPhoto(300, 200)});
        const PhotoId id = fixture->ids.at(0);
        QSignalSpy changed(hub.get(), &PhotoImageHub::imageChanged);
        QVERIFY(!hub->hasPreview(id));
        // Without asking, only a thumbnail (or nothing yet) comes back.
        const QImage first = hub->image(id, true);
        QVERIFY(first.isNull() || first.width() <= 320);
        QTRY_VERIFY(hub->hasPreview(id));
        QVERIFY(changed.contains(QVariantList{QVariant::fromValue<PhotoId>(id)}));
        const QImage standard = hub->image(id, false);
        // The long edge of 3000 comes down to 2560, which tells this picture from a thumbnail of
        // at most 320.
        QCOMPARE(standard.width(), 2560);
        QCOMPARE(standard.format(), QImage::Format_RGB32);
        // The same picture, not a copy of it.
        QCOMPARE(hub->image(id, true).cacheKey(), standard.cacheKey());
        QCOMPARE(hub->image(0, true), QImage());
        QVERIFY(!hub->hasPreview(fixture->ids.at(1)));
    }

    // A final and a preliminary picture are offered, the last argument of previewReady being the
    // preliminary flag. Neither is kept, because the hub takes pictures only for photos it has
    // pending.
    void aPreviewNobodyAskedForIsNotTaken()
    {
        useFixture({sizedPhoto(300, 200)});
        const PhotoId id = fixture->ids.at(0);
        QSignalSpy changed(hub.get(), &PhotoImageHub::imageChanged);
        Q_EMIT previews()->previewReady(id, solid(30, 20), PreviewSize::Standard, false);
        Q_EMIT previews()->previewReady(id, solid(30, 20), PreviewSize::Standard, true);
        QVERIFY(!hub->hasPreview(id));
        QCOMPARE(changed.count(), 0);
        // A photo not in the catalog fails at once and is no longer pending.
        hub->requestStandard(987654);
        Q_EMIT previews()->previewReady(987654, solid(30, 20), PreviewSize::Standard, false);
        QVERIFY(!hub->hasPreview(987654));
        QCOMPARE(changed.count(), 0);
    }

    // The request comes first, so that a refusal is due to the size or the null picture and not to
    // a photo that is not pending. A refused signal must also leave the request standing, or the
    // wait at the end would run out.
    void onlyNonNullStandardPreviewsAreTaken()
    {
        useFixture({sizedPhoto(300, 200)});
        const PhotoId id = fixture->ids.at(0);
        QSignalSpy changed(hub.get(), &PhotoImageHub::imageChanged);
        hub->requestStandard(id);
        Q_EMIT previews()->previewReady(id, solid(30, 20), PreviewSize::Full, false);
        Q_EMIT previews()->previewReady(id, solid(30, 20), PreviewSize::Thumbnail, false);
        Q_EMIT previews()->previewReady(id, QImage(), PreviewSize::Standard, false);
        QVERIFY(!hub->hasPreview(id));
        QCOMPARE(changed.count(), 0);
        // Still pending: the real preview is taken when it arrives.
        QTRY_VERIFY(hub->hasPreview(id));
    }

    void aPreliminaryPreviewIsReplacedByTheFinalOne()
    {
        useFixture({sizedPhoto(3000, 2000)});
        const PhotoId id = fixture->ids.at(0);
        QSignalSpy changed(hub.get(), &PhotoImageHub::imageChanged);
        hub->requestStandard(id);
        // Delivered before the real job can report: the photo stays pending.
        Q_EMIT previews()->previewReady(id, solid(60, 40, QImage::Format_RGB888), PreviewSize::Standard, true);
        QCOMPARE(changed.count(), 1);
        QVERIFY(hub->hasPreview(id));
        const QImage early = hub->image(id, false);
        QCOMPARE(early.size(), QSize(60, 40));
        QCOMPARE(early.format(), QImage::Format_RGB32);
        // The second signal can come only if the photo was still pending after the first picture.
        // The width then shows that the 60 pixel picture gave way to the real one.
        QTRY_COMPARE(changed.count(), 2);
        QCOMPARE(hub->image(id, false).width(), 2560);
    }

    void aFailedPreviewLeavesPending()
    {
        useFixture({sizedPhoto(300, 200)});
        const PhotoId id = fixture->ids.at(0);
        hub->requestStandard(id);
        // This failure is made up; the real job behind the request goes on and still delivers.
        // That late answer is what the test waits for.
        Q_EMIT previews()->previewFailed(id, QStringLiteral("broken"));
        // No longer pending: the late real preview is not taken.
        QSignalSpy ready(previews(), &pk::services::PreviewCache::previewReady);
        QSignalSpy changed(hub.get(), &PhotoImageHub::imageChanged);
        QVERIFY(ready.wait(pk::test::kWaitMs));
        QVERIFY(!hub->hasPreview(id));
        QCOMPARE(changed.count(), 0);
        // Asking again works.
        hub->requestStandard(id);
        QTRY_VERIFY(hub->hasPreview(id));
    }

    void thumbnailReadyAnnouncesOnlyUncachedPhotos()
    {
        useFixture({sizedPhoto(300, 200), sizedPhoto(300, 200)});
        const PhotoId cached = fixture->ids.at(0);
        const PhotoId other = fixture->ids.at(1);
        hub->requestStandard(cached);
        QTRY_VERIFY(hub->hasPreview(cached));
        QSignalSpy changed(hub.get(), &PhotoImageHub::imageChanged);
        Q_EMIT previews()->thumbnailReady(cached, solid(32, 20));
        QCOMPARE(changed.count(), 0);
        Q_EMIT previews()->thumbnailReady(other, solid(32, 20));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).value<PhotoId>(), other);
    }

    void invalidationKeepsTheCachedPictureAndAsksAgain()
    {
        useFixture({sizedPhoto(300, 200), sizedPhoto(300, 200)});
        const PhotoId cached = fixture->ids.at(0);
        const PhotoId other = fixture->ids.at(1);
        hub->requestStandard(cached);
        QTRY_VERIFY(hub->hasPreview(cached));
        // The cache key goes with the pixel data: copies that share the data share the key, and a
        // newly delivered picture has another. It tells the pictures apart although their size is
        // the same.
        const qint64 oldKey = hub->image(cached, false).cacheKey();
        // A pending request does not stop the new one.
        hub->requestStandard(cached);
        QSignalSpy changed(hub.get(), &PhotoImageHub::imageChanged);
        Q_EMIT previews()->thumbnailsInvalidated(PhotoIds{cached, other});
        // The uncached photo is announced at once. The cached one stays silent until its new
        // preview is there, which is why it turns up as the second signal, at index 1.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).value<PhotoId>(), other);
        QVERIFY(hub->hasPreview(cached));
        QCOMPARE(hub->image(cached, false).cacheKey(), oldKey);
        // The new standard preview replaces the old one.
        QTRY_VERIFY(hub->image(cached, false).cacheKey() != oldKey);
        QCOMPARE(changed.at(1).at(0).value<PhotoId>(), cached);
    }

    void setServicesForgetsThePreviousCatalog()
    {
        useFixture({sizedPhoto(300, 200)});
        const PhotoId id = fixture->ids.at(0);
        hub->requestStandard(id);
        QTRY_VERIFY(hub->hasPreview(id));
        QVERIFY(!hub->image(id, false).isNull());

        hub->setServices(nullptr, nullptr, nullptr);
        QVERIFY(!hub->hasPreview(id));
        QVERIFY(hub->image(id, true).isNull());
        QVERIFY(!hub->previewCache());
        QVERIFY(!hub->renderService());
        QVERIFY(!hub->catalog());
        QCOMPARE(hub->fullSize(id, QImage()), QSize());
        // The old cache's signals no longer reach the hub.
        QSignalSpy changed(hub.get(), &PhotoImageHub::imageChanged);
        Q_EMIT previews()->thumbnailReady(id, solid(32, 20));
        QCOMPARE(changed.count(), 0);
    }

    void setServicesWithRequestsOut()
    {
        useFixture({sizedPhoto(3000, 2000)});
        const PhotoId id = fixture->ids.at(0);
        QSignalSpy ready(previews(), &pk::services::PreviewCache::previewReady);
        hub->requestStandard(id);
        // The cache stays the same, so it is not a changed source that keeps the late preview out.
        // It is refused because setServices has cleared the pending requests.
        hub->setServices(fixture->space.catalog(), previews(), nullptr);
        QSignalSpy changed(hub.get(), &PhotoImageHub::imageChanged);
        QVERIFY(ready.wait(pk::test::kWaitMs));
        // The answer to the forgotten request is not taken.
        QVERIFY(!hub->hasPreview(id));
        QCOMPARE(changed.count(), 0);
    }

    void theCacheEvictsTheLeastRecentlyUsed()
    {
        useFixture({sizedPhoto(30, 20), sizedPhoto(30, 20), sizedPhoto(30, 20), sizedPhoto(30, 20), sizedPhoto(30, 20)});
        const PhotoIds ids = fixture->ids;
        // Everything here happens before the real previews can report.
        hub->prefetch(ids);
        // Four pictures of 96 MiB, 384 together, fit in the cache; a fifth would make 480 and does
        // not. The preliminary flag keeps the photos pending, so a photo can be delivered a second
        // time further down.
        for (int i = 0; i < 4; ++i)
            Q_EMIT previews()->previewReady(ids.at(i), imageOfMiB(96), PreviewSize::Standard, true);
        for (PhotoId id : ids.first(4))
            QVERIFY(hub->hasPreview(id));
        // hasPreview is no use; image is.
        QVERIFY(hub->hasPreview(ids.at(0)));
        // Reading photo 1 makes it the newest, so the order from the oldest is 0, 2, 3, 1. Had
        // hasPreview counted as a use, photo 0 would be newer than photo 2, and photo 2 would be
        // evicted instead.
        QVERIFY(!hub->image(ids.at(1), false).isNull());
        Q_EMIT previews()->previewReady(ids.at(4), imageOfMiB(96), PreviewSize::Standard, true);
        QVERIFY(!hub->hasPreview(ids.at(0)));
        QVERIFY(hub->hasPreview(ids.at(1)));
        QVERIFY(hub->hasPreview(ids.at(2)));
        QVERIFY(hub->hasPreview(ids.at(4)));
        // Replacing a photo's picture evicts nothing; a picture under 1 MiB
        // still costs 1.
        Q_EMIT previews()->previewReady(ids.at(1), imageOfMiB(96), PreviewSize::Standard, true);
        // The old 96 comes off before the new 96 is added, so the sum stays at 384. Were both
        // counted, it would be 480 and photo 2, by now the oldest, would go.
        QVERIFY(hub->hasPreview(ids.at(1)));
        QVERIFY(hub->hasPreview(ids.at(2)));
        // The cost of photo 4 drops from 96 to 1, so the sum falls from 384 to 289.
        Q_EMIT previews()->previewReady(ids.at(4), solid(10, 10), PreviewSize::Standard, true);
        QVERIFY(hub->hasPreview(ids.at(2)));
        QVERIFY(hub->hasPreview(ids.at(3)));
        QCOMPARE(hub->image(ids.at(4), false).size(), QSize(10, 10));
    }

    void prefetchSkipsCachedAndZero()
    {
        useFixture({sizedPhoto(300, 200), sizedPhoto(300, 200)});
        const PhotoId first = fixture->ids.at(0);
        const PhotoId second = fixture->ids.at(1);
        hub->requestStandard(first);
        QTRY_VERIFY(hub->hasPreview(first));
        QSignalSpy changed(hub.get(), &PhotoImageHub::imageChanged);
        // Of these three only the second photo should lead to a request. An answer for the cached
        // one would show up as a signal of its own.
        hub->prefetch(PhotoIds{0, first, second});
        QTRY_VERIFY(hub->hasPreview(second));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).value<PhotoId>(), second);
    }

    // The rows hold the recorded size, the picture at hand and the size to report. The recorded
    // long edge is kept, but the picture decides the shape: 2000 x 3000 against a record of 6000 x
    // 4000 gives 4000 x 6000.
    void fullSize_data()
    {
        QTest::addColumn<QSize>("record");
        QTest::addColumn<QSize>("image");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("matching") << QSize(6000, 4000) << QSize(2560, 1707) << QSize(6000, 4000);
        QTest::newRow("portrait picture, landscape record") << QSize(6000, 4000) << QSize(2000, 3000)
                                                            << QSize(4000, 6000);
        QTest::newRow("landscape picture, portrait record") << QSize(4000, 6000) << QSize(300, 200)
                                                            << QSize(6000, 4000);
        // 1520 / 1000 is 1.52 against 1.5, about 1.3 per cent off, so the record comes back
        // unchanged and not as 6000 x 3947.
        QTest::newRow("within 2 per cent") << QSize(6000, 4000) << QSize(1520, 1000) << QSize(6000, 4000);
        QTest::newRow("no recorded size") << QSize(0, 0) << QSize(320, 213) << QSize(320, 213);
        QTest::newRow("no picture") << QSize(6000, 4000) << QSize() << QSize(6000, 4000);
        // A ratio of 1 is far from 1.5 and turning the record does not help, so the long edge of
        // 6000 serves for both sides.
        QTest::newRow("square picture") << QSize(6000, 4000) << QSize(100, 100) << QSize(6000, 6000);
    }
    void fullSize()
    {
        QFETCH(QSize, record);
        QFETCH(QSize, image);
        QFETCH(QSize, expected);
        GridPhoto photo = sizedPhoto(30, 20);
        // The row with no recorded size has 0 x 0. The photo still gets sides of at least 1, and
        // recordSize is what marks the size as not recorded.
        photo.width = std::max(1, record.width());
        photo.height = std::max(1, record.height());
        photo.recordSize = !record.isEmpty();
        useFixture({photo});
        const QImage picture = image.isValid() ? solid(image.width(), image.height()) : QImage();
        QCOMPARE(hub->fullSize(fixture->ids.at(0), picture), expected);
    }

    void libraryCoreFollowsTheContext()
    {
        useFixture({sizedPhoto(300, 200)});
        pk::ui::LibraryCore core;
        PhotoImageHub *coreHub = core.imageHub();
        QVERIFY(coreHub);
        QCOMPARE(coreHub->parent(), &core);
        QVERIFY(!coreHub->previewCache());
        pk::ui::ModuleContext context = fixture->space.context();
        context.photoList = fixture->model.get();
        core.setContext(context);
        QCOMPARE(coreHub->previewCache(), previews());
        QCOMPARE(coreHub->renderService(), fixture->space.workspace->renderService());
        QCOMPARE(coreHub->catalog(), fixture->space.catalog());
        const PhotoId id = fixture->ids.at(0);
        coreHub->requestStandard(id);
        QTRY_VERIFY(coreHub->hasPreview(id));
        core.setContext(pk::ui::ModuleContext());
        // The hub is emptied, not replaced, so a pointer to it stays good across context changes
        // for as long as the core lives.
        QCOMPARE(core.imageHub(), coreHub);
        QVERIFY(!coreHub->previewCache());
        QVERIFY(!coreHub->hasPreview(id));
        QVERIFY(coreHub->image(id, true).isNull());
    }
};

PK_TEST_CLASS(TestPhotoImageHub)
#include "tst_photoimagehub.moc"
