// The image presenter driving a real image view shown offscreen, with
// pictures from the real preview cache and detail renders from the real
// render service.
#include "testmain.h"

#include "photogridfixture.h"

#include "services/previewcache.h"
#include "services/renderrequest.h"
#include "services/renderservice.h"
#include "ui/library/imagepresenter.h"
#include "ui/library/photoimagehub.h"
#include "ui/widgets/imageview.h"

#include <QSignalSpy>

using pk::catalog::PhotoId;
using pk::services::RenderResult;
using pk::services::RenderService;
using pk::test::GridFixture;
using pk::test::GridPhoto;
using pk::ui::ImagePresenter;
using pk::ui::ImageView;
using pk::ui::PhotoImageHub;

namespace {

// Only the pixel dimensions are set, the other fields keep their defaults. Most tests here pick a
// size relative to the preview: 6000 x 4000 leaves room for a sharper render, 300 x 200 does not.
GridPhoto sized(int width, int height)
{
    GridPhoto photo;
    photo.width = width;
    photo.height = height;
    return photo;
}

// Compares the four edges in absolute terms. The regions are fractions of the photo, so the
// default tolerance of 1e-4 is 0.6 pixels across a photo 6000 pixels wide.
bool nearRect(const QRectF &a, const QRectF &b, double tolerance = 1e-4)
{
    return std::abs(a.left() - b.left()) <= tolerance && std::abs(a.top() - b.top()) <= tolerance
           && std::abs(a.right() - b.right()) <= tolerance && std::abs(a.bottom() - b.bottom()) <= tolerance;
}

// The render results and drops of one tag.
struct TagWatch
{
    // Only signals sent after construction are counted, so a watch has to exist before the request
    // it follows. The tag is copied into the lambdas, which lets a watch outlive its presenter.
    TagWatch(RenderService *renders, const QString &tag)
    {
        QObject::connect(renders, &RenderService::renderFinished, &context, [this, tag](const RenderResult &r) {
            if (r.tag == tag)
                finished << r;
        });
        QObject::connect(renders, &RenderService::renderDropped, &context,
                         [this, tag](quint64, const QString &t) {
                             if (t == tag)
                                 ++dropped;
                         });
    }
    // Receiver of both connections. They end when it is destroyed with the watch, so no lambda
    // runs with a dangling this.
    QObject context;
    QList<RenderResult> finished;
    int dropped = 0;
};

} // namespace

// Each test calls useFixture() first and then makes its presenter as a local. The presenter is
// therefore gone before cleanup() destroys the view and the hub it points to.
class TestImagePresenter : public QObject
{
    Q_OBJECT

    std::unique_ptr<GridFixture> fixture;
    std::unique_ptr<PhotoImageHub> hub;
    std::unique_ptr<ImageView> view;

    pk::services::PreviewCache *previews() const { return fixture->space.workspace->previewCache(); }
    RenderService *renders() const { return fixture->space.workspace->renderService(); }

    // Builds the catalog, the hub over its services, and a shown view, in that order because each
    // step needs the one before. No presenter is made here, as the tests differ in what must
    // happen before one exists.
    void useFixture(const QList<GridPhoto> &photos, QSize viewSize = QSize(400, 300))
    {
        fixture = std::make_unique<GridFixture>(photos);
        hub = std::make_unique<PhotoImageHub>();
        hub->setServices(fixture->space.catalog(), previews(), renders());
        view = std::make_unique<ImageView>();
        // A fixed ratio makes one widget pixel one device pixel, so the expected render sizes
        // don't depend on the screen the test runs on.
        view->setDevicePixelRatioOverride(1.0);
        view->resize(viewSize);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    }

    // Presents the photo and waits until its standard preview is shown.
    void showStandard(ImagePresenter &presenter, PhotoId id)
    {
        presenter.setPhoto(id);
        // Images that share their data have the same cache key, so equal keys show that the view
        // holds the hub's own picture. The hasPreview() test keeps a thumbnail from satisfying the
        // wait.
        QTRY_VERIFY(hub->hasPreview(id) && view->image().cacheKey() == hub->image(id, false).cacheKey());
    }

private Q_SLOTS:
    void initTestCase() { pk::test::useTestSettings(); }
    void cleanup()
    {
        // Users go before what they use: the view and hub first, then the fixture that owns the
        // services the hub was given. Qt Test calls this after each test function.
        view.reset();
        hub.reset();
        fixture.reset();
    }

    void tagNamesThePresenter()
    {
        useFixture({});
        ImagePresenter presenter(view.get(), hub.get());
        // The tag ends in the presenter's address in hexadecimal. Two presenters alive at the same
        // time thus have different tags, and cancelling the renders of one leaves those of the
        // other alone.
        QCOMPARE(presenter.tag(),
                 QStringLiteral("library-detail-") + QString::number(quintptr(&presenter), 16));
        ImagePresenter other(view.get(), hub.get());
        QVERIFY(other.tag() != presenter.tag());
        QCOMPARE(presenter.detailTimer()->interval(), 140);
        QVERIFY(presenter.detailTimer()->isSingleShot());
        QVERIFY(presenter.isActive());
    }

    void thumbnailThenStandardWithoutMovingTheView()
    {
        useFixture({sized(3000, 2000)});
        const PhotoId id = fixture->ids.at(0);
        // The thumbnail is in memory before the presenter asks.
        QSignalSpy thumbnail(previews(), &pk::services::PreviewCache::thumbnailReady);
        // A null image means the thumbnail is not in memory yet and will be announced by the
        // signal. The spy is made before the request so that the signal can't be missed.
        if (previews()->requestThumbnail(id).isNull())
            QVERIFY(thumbnail.wait(pk::test::kWaitMs));
        const QImage small = previews()->cachedThumbnail(id);
        QVERIFY(!small.isNull());

        ImagePresenter presenter(view.get(), hub.get());
        QSignalSpy shown(&presenter, &ImagePresenter::imageShown);
        presenter.setPhoto(id);
        // Checked without a turn of the event loop: setPhoto() itself shows a thumbnail that is
        // already in memory.
        QCOMPARE(shown.count(), 1);
        QCOMPARE(view->image().cacheKey(), small.cacheKey());
        // The full size comes from the catalog record, not from the small picture, so zoom ratios
        // mean the same before and after the standard preview arrives.
        QCOMPARE(view->fullSize(), QSize(3000, 2000));
        // Busy stays on while only the thumbnail is shown, because the standard preview is still
        // to come.
        QVERIFY(view->isBusy());
        // A zoom and an off-centre position that differ from the defaults, so that a reset by the
        // second picture would show in the checks below.
        view->setZoomRatio(1.0);
        view->setCenter(QPointF(0.3, 0.4));
        const QPointF centre = view->center();

        // The record now says 3001 x 1999: within 2 pixels, so the shown full
        // size stays and the view does not move.
        pk::catalog::PhotoRecord record = fixture->space.catalog()->photo(id);
        record.width = 3001;
        record.height = 1999;
        QVERIFY(fixture->space.catalog()->updatePhoto(record));

        QTRY_VERIFY(!view->isBusy());
        // The preview is 2560 pixels wide although the photo has 3000, which tells it apart from
        // both the thumbnail and the full picture.
        QCOMPARE(view->image().width(), 2560);
        QVERIFY(shown.count() >= 2);
        QCOMPARE(shown.last().at(0).value<PhotoId>(), id);
        // The hub already reports the new record while the view keeps the old size: each side
        // differs by 1 pixel, inside the tolerance of 2.
        QCOMPARE(hub->fullSize(id, view->image()), QSize(3001, 1999));
        QCOMPARE(view->fullSize(), QSize(3000, 2000));
        QCOMPARE(view->zoomRatio(), 1.0);
        QCOMPARE(view->center(), centre);
    }

    void aRefreshWithTheSameImageOnlyUpdatesBusy()
    {
        useFixture({sized(300, 200)});
        const PhotoId id = fixture->ids.at(0);
        ImagePresenter presenter(view.get(), hub.get());
        showStandard(presenter, id);
        // Deactivating stops a detail timer that showing the preview may have started, so the last
        // check of this test sees only what refresh() does.
        presenter.setActive(false);
        presenter.setActive(true);
        QVERIFY(!view->isBusy());
        QSignalSpy shown(&presenter, &ImagePresenter::imageShown);
        QSignalSpy changed(view.get(), &ImageView::viewChanged);
        // Set by hand so that its clearing proves refresh() got as far as the busy state, while
        // the two spies prove that it did not show the image again.
        view->setBusy(true);
        presenter.refresh();
        QVERIFY(!view->isBusy());
        QCOMPARE(shown.count(), 0);
        QCOMPARE(changed.count(), 0);
        QVERIFY(!presenter.detailTimer()->isActive());
    }

    void photoZeroClearsTheView()
    {
        useFixture({sized(300, 200)});
        ImagePresenter presenter(view.get(), hub.get());
        presenter.setPhoto(fixture->ids.at(0));
        QTRY_VERIFY(view->hasImage());
        // Makes sure there is a busy state to clear, whatever the preview loading has left behind.
        view->setBusy(true);
        presenter.setPhoto(0);
        QVERIFY(!view->hasImage());
        QVERIFY(!view->isBusy());
        QCOMPARE(presenter.photo(), PhotoId(0));
    }

    void anInactivePresenterShowsNothingNew()
    {
        useFixture({sized(300, 200)});
        const PhotoId id = fixture->ids.at(0);
        ImagePresenter presenter(view.get(), hub.get());
        presenter.setActive(false);
        // The photo is remembered although nothing is shown. That is what lets setActive(true)
        // below show it without another setPhoto().
        presenter.setPhoto(id);
        QVERIFY(!view->hasImage());
        // The preview is requested from the hub directly, so its arrival is certain and the empty
        // view afterwards is due to the presenter being inactive.
        hub->requestStandard(id);
        QTRY_VERIFY(hub->hasPreview(id));
        QVERIFY(!view->hasImage());
        QSignalSpy shown(&presenter, &ImagePresenter::imageShown);
        presenter.setActive(true);
        QCOMPARE(shown.count(), 1);
        QCOMPARE(view->image().cacheKey(), hub->image(id, false).cacheKey());
        QVERIFY(!view->isBusy());
    }

    void noPictureWithoutServices()
    {
        useFixture({sized(300, 200)});
        // The hub stays alive but has nothing to ask. The presenter must cope with that: no image,
        // no imageShown, and the view left busy.
        hub->setServices(nullptr, nullptr, nullptr);
        ImagePresenter presenter(view.get(), hub.get());
        QSignalSpy shown(&presenter, &ImagePresenter::imageShown);
        presenter.setPhoto(fixture->ids.at(0));
        QVERIFY(!view->hasImage());
        QVERIFY(view->isBusy());
        QCOMPARE(shown.count(), 0);
    }

    void zoomedInAsksForASharperRegion()
    {
        useFixture({sized(6000, 4000)});
        const PhotoId id = fixture->ids.at(0);
        ImagePresenter presenter(view.get(), hub.get());
        showStandard(presenter, id);
        QCOMPARE(view->image().width(), 2560);
        QCOMPARE(view->fullSize(), QSize(6000, 4000));
        TagWatch watch(renders(), presenter.tag());
        // Made before the zoom so that the timeout is caught. Once it has fired, the presenter has
        // decided whether to ask for a render.
        QSignalSpy timeout(presenter.detailTimer(), &QTimer::timeout);
        view->setZoomRatio(2.0);
        QVERIFY(presenter.detailTimer()->isActive());
        QVERIFY(timeout.wait(pk::test::kWaitMs));
        const QRectF visible = view->visibleRect();
        // The request reaches 15% beyond the visible part on each side. At ratio 2.0 the 400 x 300
        // view shows about 200 x 150 photo pixels, so the region is 1.3 times that, about 260 x
        // 195.
        const QRectF widened = visible.adjusted(-0.15 * visible.width(), -0.15 * visible.height(),
                                                0.15 * visible.width(), 0.15 * visible.height());
        QTRY_COMPARE(watch.finished.size(), 1);
        const RenderResult result = watch.finished.first();
        QCOMPARE(result.photo, id);
        QVERIFY(!result.preliminary);
        QVERIFY(nearRect(result.region, widened));
        // Capped at 1:1: the region at 6000 pixels across the photo.
        QVERIFY(std::abs(result.image.width() - widened.width() * 6000) <= 2);
        QVERIFY(std::abs(result.image.height() - widened.height() * 4000) <= 2);
        QTRY_VERIFY(!view->detailImage().isNull());
        QVERIFY(nearRect(view->detailRect(), widened));
        QCOMPARE(view->detailImage().format(), QImage::Format_RGB32);

        // A small pan stays inside the detail image: no new request.
        view->panBy(QPointF(5, 5));
        // Panning starts the timer again. Waiting for it matters, since before the timeout the
        // absence of a request would prove nothing.
        QVERIFY(timeout.wait(pk::test::kWaitMs));
        QCOMPARE(watch.dropped, 0);
        QVERIFY(!view->detailImage().isNull());
        QCOMPARE(watch.finished.size(), 1);
    }

    void fitNeedsNoDetailAndCancelsTheOutstandingOne()
    {
        // Fitted into 1000 x 700 the photo is 1000 pixels wide (6000 / 6 against 4000 / 5.7), well
        // under the preview's 2560, so fit needs no detail.
        useFixture({sized(6000, 4000)}, QSize(1000, 700));
        const PhotoId id = fixture->ids.at(0);
        ImagePresenter presenter(view.get(), hub.get());
        showStandard(presenter, id);
        TagWatch watch(renders(), presenter.tag());
        view->setZoomRatio(1.0);
        // Called directly instead of waiting for the timer, so that no event is handled between
        // this request and the one that cancels it.
        presenter.requestDetail();
        // Back to fit before the render can report: the shown preview is
        // sharp enough, so the outstanding render is cancelled.
        view->setZoomMode(ImageView::Fit);
        presenter.requestDetail();
        QTRY_COMPARE(watch.dropped, 1);
        QCOMPARE(watch.finished.size(), 0);
        QVERIFY(view->detailImage().isNull());
    }

    void noDetailOverABareThumbnail()
    {
        useFixture({sized(6000, 4000)});
        const PhotoId id = fixture->ids.at(0);
        QSignalSpy thumbnail(previews(), &pk::services::PreviewCache::thumbnailReady);
        if (previews()->requestThumbnail(id).isNull())
            QVERIFY(thumbnail.wait(pk::test::kWaitMs));
        ImagePresenter presenter(view.get(), hub.get());
        presenter.setPhoto(id);
        // Guards the premise: the event loop has not turned since setPhoto(), so only the
        // thumbnail can be on screen.
        QVERIFY(!hub->hasPreview(id));
        TagWatch watch(renders(), presenter.tag());
        view->setZoomRatio(2.0);
        presenter.requestDetail();
        // Cancelling now would drop a request that had gone out.
        renders()->cancelTag(presenter.tag());
        // Waiting for the preview also gives the event loop the chance to deliver a drop, which
        // would show that a request had been sent.
        QTRY_VERIFY(hub->hasPreview(id));
        QCOMPARE(watch.dropped, 0);
        QCOMPARE(watch.finished.size(), 0);
    }

    void destroyingThePresenterCancelsItsRender()
    {
        useFixture({sized(6000, 4000)});
        const PhotoId id = fixture->ids.at(0);
        // Held by pointer so that the test can destroy the presenter while its render is
        // outstanding and the view, hub and watch live on.
        auto presenter = std::make_unique<ImagePresenter>(view.get(), hub.get());
        showStandard(*presenter, id);
        TagWatch watch(renders(), presenter->tag());
        view->setZoomRatio(2.0);
        presenter->requestDetail();
        presenter.reset();
        QTRY_COMPARE(watch.dropped, 1);
        QCOMPARE(watch.finished.size(), 0);
    }

    void deactivatingCancelsItsRender()
    {
        useFixture({sized(6000, 4000)});
        const PhotoId id = fixture->ids.at(0);
        ImagePresenter presenter(view.get(), hub.get());
        showStandard(presenter, id);
        TagWatch watch(renders(), presenter.tag());
        view->setZoomRatio(2.0);
        presenter.requestDetail();
        presenter.setActive(false);
        QVERIFY(!presenter.detailTimer()->isActive());
        QTRY_COMPARE(watch.dropped, 1);
        // Deactivating stops the work but leaves the picture in place.
        QVERIFY(view->hasImage());
        // Inactive: zooming starts no timer.
        view->setZoomRatio(4.0);
        QVERIFY(!presenter.detailTimer()->isActive());
    }

    void foreignResultsAreIgnored()
    {
        // The second photo is there only for its id, which is valid but not the one presented.
        useFixture({sized(6000, 4000), sized(300, 200)});
        const PhotoId id = fixture->ids.at(0);
        ImagePresenter presenter(view.get(), hub.get());
        showStandard(presenter, id);
        TagWatch watch(renders(), presenter.tag());
        view->setZoomRatio(2.0);
        presenter.requestDetail();
        // The genuine render has to be finished first, otherwise it could arrive later and be
        // taken for one of the results made by hand.
        QTRY_VERIFY(!view->detailImage().isNull());
        // Drop the detail image, keeping zoom and centre.
        view->setImage(view->image(), view->fullSize());
        QVERIFY(view->detailImage().isNull());

        RenderResult good;
        good.tag = presenter.tag();
        good.photo = id;
        good.image = QImage(800, 600, QImage::Format_RGB888);
        good.image.fill(Qt::green);
        good.region = view->visibleRect();
        QList<RenderResult> bad;
        // Each bad result is a copy of the good one with a single field changed, so each stands
        // for one condition: tag, photo, preliminary, error, empty image. The good result at the
        // end shows that the rest of the fields were acceptable.
        bad << good;
        bad.last().tag = QStringLiteral("library-detail-0");
        bad << good;
        bad.last().photo = fixture->ids.at(1);
        bad << good;
        bad.last().preliminary = true;
        bad << good;
        bad.last().error = QStringLiteral("failed");
        bad << good;
        bad.last().image = QImage();
        for (const RenderResult &result : std::as_const(bad)) {
            // Emitted on the service itself, the same way real results arrive. The check follows
            // directly, so it relies on the presenter handling the signal before the emit returns.
            Q_EMIT renders()->renderFinished(result);
            QVERIFY(view->detailImage().isNull());
        }
        Q_EMIT renders()->renderFinished(good);
        // The image went in as RGB888, so the presenter converts it before handing it to the view.
        QCOMPARE(view->detailImage().format(), QImage::Format_RGB32);
        QVERIFY(nearRect(view->detailRect(), good.region));
        // Without a valid region the result stands for the whole photo,
        // which covers what is visible.
        view->setImage(view->image(), view->fullSize());
        good.region = QRectF();
        Q_EMIT renders()->renderFinished(good);
        QCOMPARE(view->detailRect(), QRectF(0, 0, 1, 1));
    }
};

PK_TEST_CLASS(TestImagePresenter)
#include "tst_imagepresenter.moc"
