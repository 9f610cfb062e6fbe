// The render service: request resolution and its errors, background jobs
// with tags and exactly one ending each, the decode cache (one decode per key,
// standard decodes derived from full ones, eviction by bytes), thumbnail
// decode bounds, preliminary pictures of raw files, and shutdown.
#include "catalog/catalog.h"
#include "dngwriter.h"
#include "imageio/decodedimage.h"
#include "services/renderservice.h"
#include "testmain.h"

#include <QBuffer>
#include <QImage>
#include <QJsonDocument>
#include <QMutex>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace pk::services;
using pk::develop::DevelopSettings;
using pk::image::ImageBuffer;
using pk::imageio::DecodedImage;
using pk::imageio::DecodeOptions;

namespace {

// Exercises RenderService from the outside, mostly without a catalog, using small JPEGs written
// into a shared temporary folder. Direct calls to render, decode and the analyses return their
// answer at once, while request returns a job id and reports later through renderFinished or
// renderDropped, so those tests spin the event loop. Where timing, call counts or decode bounds
// matter, a CountingDecoder replaces the real decoder and must be installed before the first
// decode. Its pause keeps a decode running long enough for another thread or job to meet it.
QString writeShadedJpeg(const QString &path, int width, int height, QColor colour = QColor(120, 140, 160))
{
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(colour);
    for (int x = 0; x < width; x += 7)
        image.setPixelColor(x, height / 2, Qt::white);
    image.save(path, "JPEG", 90);
    return path;
}

// A decoder that counts its calls, remembers the bounds it was given, and
// answers with a flat image of the requested size after a pause.
struct CountingDecoder
{
    // The counters sit behind shared pointers because make copies the whole struct into the
    // decoder. The test's object and each copy of the decoder then see the same count and the same
    // list.
    std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<QList<QSize>> bounds = std::make_shared<QList<QSize>>();
    // Guards bounds, which several decoding threads may append to at once. The call count is
    // atomic and needs no lock.
    std::shared_ptr<QMutex> mutex = std::make_shared<QMutex>();
    // Size, delay and failFirst are plain values, so they are frozen when make is called. Set them
    // before that; later changes do not reach a decoder already handed out.
    QSize size{300, 200};
    int delayMs = 0;
    // Calls numbered below failFirst (0-based) fail.
    int failFirst = 0;

    RenderService::Decoder make() const
    {
        // Capturing a copy instead of this lets the decoder outlive the struct it came from, as
        // with the temporary in CountingDecoder().make().
        auto self = *this;
        return [self](const QString &, const DecodeOptions &options) {
            // fetch_add returns the count before the increment, so the first call is number 0 and
            // failFirst = 1 fails just that one. Counting comes before the pause, which lets a
            // test see that a decode has started while it is still running.
            const int call = self.calls->fetch_add(1);
            {
                // The inner block releases the lock before the pause, so decodes on different
                // threads can sleep side by side instead of queueing up here.
                QMutexLocker lock(self.mutex.get());
                self.bounds->append(options.targetSize);
            }
            if (self.delayMs)
                std::this_thread::sleep_for(std::chrono::milliseconds(self.delayMs));
            DecodedImage decoded;
            if (call < self.failFirst) {
                decoded.error = QStringLiteral("synthetic failure");
                return decoded;
            }
            decoded.image = ImageBuffer(self.size.width(), self.size.height());
            // The picture is reported as undiminished: full size and image size agree, whatever
            // bound was asked for.
            decoded.fullSize = self.size;
            return decoded;
        };
    }
};

} // namespace

class TestRenderService : public QObject
{
    Q_OBJECT

private:
    // Shared by all tests of the class and deleted with it, so tests that write files here need
    // names of their own.
    QTemporaryDir m_dir;
    QString m_jpeg;

private Q_SLOTS:
    // Qt Test runs this once before the other slots. The 640 x 480 size is what later expectations
    // are worked out from.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_jpeg = writeShadedJpeg(m_dir.filePath("photo.jpg"), 640, 480);
    }

    void renderErrors_data()
    {
        QTest::addColumn<qint64>("photo");
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("withCatalog");
        QTest::addColumn<QString>("error");
        QTest::newRow("neither photo nor path") << qint64(0) << QString() << false << "No photo was given.";
        QTest::newRow("photo id without a catalog") << qint64(42) << QString() << false << "No catalog is open.";
        QTest::newRow("photo id unknown to the catalog")
            << qint64(42) << QString() << true << "Photo 42 is not in the catalog.";
    }

    void renderErrors()
    {
        QFETCH(qint64, photo);
        QFETCH(QString, file);
        QFETCH(bool, withCatalog);
        QFETCH(QString, error);
        QTemporaryDir dir;
        // Declared before the service so that it is destroyed after it; the service is given only
        // a raw pointer. Without a catalog the pointer stays null.
        std::unique_ptr<pk::catalog::Catalog> catalog;
        if (withCatalog) {
            catalog = pk::catalog::Catalog::create(dir.filePath("test.pkcat"));
            QVERIFY(catalog);
        }
        RenderService service(catalog.get());
        RenderRequest request;
        request.photo = photo;
        request.filePath = file;
        request.tag = QStringLiteral("t");
        const RenderResult result = service.render(request);
        QCOMPARE(result.error, error);
        QVERIFY(result.image.isNull());
        // Tag and photo id come back even on failure, so a receiver can tell which request an
        // error belongs to.
        QCOMPARE(result.tag, QStringLiteral("t"));
        QCOMPARE(result.photo, photo);
    }

    void badFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("exists");
        QTest::newRow("missing file") << QByteArray() << false;
        QTest::newRow("corrupt JPEG bytes") << QByteArray("\xff\xd8\xff\xe0garbage garbage", 20) << true;
        QTest::newRow("empty file") << QByteArray() << true;
    }

    void badFiles()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, exists);
        // The row name becomes part of the file name, for example badempty_file.jpg. Each row thus
        // has a file of its own, and the missing one cannot find a file left by another row.
        const QString path = m_dir.filePath(QString("bad%1.jpg").arg(QTest::currentDataTag()).replace(' ', '_'));
        if (exists) {
            // The file object ends with this block, which flushes and closes it before the service
            // reads the path.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
        RenderService service(nullptr);
        RenderRequest request;
        request.filePath = path;
        const RenderResult result = service.render(request);
        QVERIFY(!result.error.isEmpty());
        QVERIFY(!result.isValid());
        // A failed decode must leave no cache entry, or a file repaired later could keep giving
        // the old failure.
        QVERIFY(!service.isCached(path, PreviewSize::Standard));

        // The analyses answer with their neutral values.
        request.settings = DevelopSettings::defaults(false);
        // An exposure away from the default shows that autoTone hands back the caller's own
        // settings when it cannot measure, not a fresh set of defaults.
        request.settings->exposure = 0.7;
        QVERIFY(service.autoTone(request) == *request.settings);
        // The neutral white balance is 5500 with a tint of 0, both for the whole picture and for a
        // picked point.
        QCOMPARE(service.estimateWhiteBalance(request), std::make_pair(5500.0, 0.0));
        QCOMPARE(service.whiteBalanceAt(request, QPointF(0.5, 0.5)), std::make_pair(5500.0, 0.0));
        const std::array<double, 8> zeros{};
        QVERIFY(service.autoBlackAndWhite(request) == zeros);
    }

    // The source is 640 x 480. Fitting it into 320 x 320 halves it to 320 x 240, and the 100 x 100
    // box scales it by 100 / 640 to 100 x 75. Only the thumbnail row expects no cache entry
    // afterwards.
    void renderOfARealJpeg_data()
    {
        QTest::addColumn<int>("previewSize");
        QTest::addColumn<QSize>("target");
        QTest::addColumn<QSize>("imageSize");
        QTest::addColumn<bool>("cached");
        QTest::newRow("thumbnail fits 320 x 320 and is not cached")
            << int(PreviewSize::Thumbnail) << QSize() << QSize(320, 240) << false;
        QTest::newRow("standard at natural size is cached")
            << int(PreviewSize::Standard) << QSize() << QSize(640, 480) << true;
        QTest::newRow("full into a box") << int(PreviewSize::Full) << QSize(100, 100) << QSize(100, 75) << true;
    }

    void renderOfARealJpeg()
    {
        QFETCH(int, previewSize);
        QFETCH(QSize, target);
        QFETCH(QSize, imageSize);
        QFETCH(bool, cached);
        RenderService service(nullptr);
        RenderRequest request;
        request.filePath = m_jpeg;
        request.previewSize = PreviewSize(previewSize);
        request.targetSize = target;
        const RenderResult result = service.render(request);
        QVERIFY2(result.isValid(), qPrintable(result.error));
        QCOMPARE(result.image.size(), imageSize);
        // outputSize tells the size of the whole picture at full resolution, so it stays 640 x 480
        // even when the returned image is only 100 x 75.
        QCOMPARE(result.outputSize, QSize(640, 480));
        QCOMPARE(result.region, QRectF(0, 0, 1, 1));
        // A direct render belongs to no job and keeps id 0, while request gives accepted jobs an
        // id other than 0.
        QCOMPARE(result.jobId, quint64(0));
        // The histogram counts each pixel of the returned image once, so the 100 x 75 row expects
        // 7500.
        QCOMPARE(result.histogram.count, qint64(imageSize.width()) * imageSize.height());
        QCOMPARE(service.isCached(m_jpeg, PreviewSize(previewSize)), cached);
    }

    void loadImageGivesTheLinearBuffer()
    {
        RenderService service(nullptr);
        RenderRequest request;
        request.filePath = m_jpeg;
        request.targetSize = QSize(64, 64);
        // Error and embedded start with the wrong values on purpose. The checks below then prove
        // that loadImage writes both on success instead of leaving them alone.
        QString error = QStringLiteral("untouched");
        QSize outputSize;
        bool embedded = true;
        const ImageBuffer buffer = service.loadImage(request, nullptr, &error, nullptr, &outputSize, &embedded);
        QCOMPARE(error, QString());
        // The 64 x 64 box scales 640 x 480 by a tenth, giving 64 x 48.
        QCOMPARE(buffer.size(), QSize(64, 48));
        QCOMPARE(outputSize, QSize(640, 480));
        QVERIFY(!embedded);

        request.filePath = m_dir.filePath("nothing-here.jpg");
        QVERIFY(service.loadImage(request, nullptr, &error).isNull());
        QVERIFY(!error.isEmpty());
    }

    void decoderExceptions_data()
    {
        QTest::addColumn<bool>("withMessage");
        QTest::addColumn<QString>("error");
        QTest::newRow("a message is passed on") << true << "disk on fire";
        QTest::newRow("no message") << false << "The file could not be decoded.";
    }

    void decoderExceptions()
    {
        QFETCH(bool, withMessage);
        QFETCH(QString, error);
        RenderService service(nullptr);
        // The return type is spelled out because the body only throws; it would otherwise be
        // deduced as void and not fit the decoder signature.
        service.setDecoder([withMessage](const QString &, const DecodeOptions &) -> DecodedImage {
            if (withMessage)
                throw std::runtime_error("disk on fire");
            // An int carries no message and is not a std::exception, so this reaches the fallback
            // text and shows that other thrown types are caught too.
            throw 7;
        });
        RenderRequest request;
        request.filePath = m_jpeg;
        QCOMPARE(service.render(request).error, error);
    }

    // A cancel flag seen before, during or after the decode ends the render
    // with "Cancelled." and no picture.
    void cancellation_data()
    {
        QTest::addColumn<bool>("setBefore");
        QTest::addColumn<bool>("fakeDecoderSetsIt");
        QTest::newRow("set before the call") << true << false;
        QTest::newRow("set while decoding") << false << true;
    }

    void cancellation()
    {
        QFETCH(bool, setBefore);
        QFETCH(bool, fakeDecoderSetsIt);
        std::atomic<bool> cancel{setBefore};
        RenderService service(nullptr);
        if (fakeDecoderSetsIt) {
            service.setDecoder([&cancel](const QString &, const DecodeOptions &) {
                DecodedImage decoded;
                // The decode itself succeeds with a usable picture, so only the flag raised on the
                // next line can lead to the cancelled result.
                decoded.image = ImageBuffer(40, 30);
                cancel.store(true);
                return decoded;
            });
        }
        RenderRequest request;
        request.filePath = m_jpeg;
        request.previewSize = PreviewSize::Full;
        const RenderResult result = service.render(request, nullptr, &cancel);
        QCOMPARE(result.error, QStringLiteral("Cancelled."));
        QVERIFY(result.image.isNull());
        QString error;
        // The flag is never lowered again, so in both rows loadImage starts with it already set.
        QVERIFY(service.loadImage(request, nullptr, &error, &cancel).isNull());
        QCOMPARE(error, QStringLiteral("Cancelled."));
    }

    void decoderWithoutImageOrError()
    {
        RenderService service(nullptr);
        service.setDecoder([](const QString &, const DecodeOptions &) { return DecodedImage(); });
        RenderRequest request;
        request.filePath = m_jpeg;
        // The fallback message names the file without its folder.
        QCOMPARE(service.render(request).error, QStringLiteral("photo.jpg could not be decoded."));
    }

    // The decode bound of a thumbnail grows so that the cropped part still
    // fills the target; the render target stays the same.
    void thumbnailDecodeBound_data()
    {
        QTest::addColumn<bool>("cropEnabled");
        QTest::addColumn<double>("cropWidth");
        QTest::addColumn<double>("cropHeight");
        QTest::addColumn<QSize>("bound");
        QTest::newRow("no crop: 320 x 320") << false << 1.0 << 1.0 << QSize(320, 320);
        // The smaller crop side decides: 320 / 0.5 gives 640, although the height alone would need
        // only 400. In the next row 0.1 is raised to 0.25, and 320 / 0.25 gives 1280.
        QTest::newRow("crop 0.5 x 0.8: 640 x 640") << true << 0.5 << 0.8 << QSize(640, 640);
        QTest::newRow("crop 0.1 wide is clamped to a quarter") << true << 0.1 << 0.9 << QSize(1280, 1280);
        QTest::newRow("disabled crop is ignored") << false << 0.5 << 0.5 << QSize(320, 320);
    }

    void thumbnailDecodeBound()
    {
        QFETCH(bool, cropEnabled);
        QFETCH(double, cropWidth);
        QFETCH(double, cropHeight);
        QFETCH(QSize, bound);
        CountingDecoder counting;
        // Larger than the biggest bound tested, and the fake decoder ignores the bound it is
        // given. The render must therefore shrink the picture itself for the 320 limit below to
        // hold.
        counting.size = QSize(1600, 1200);
        RenderService service(nullptr);
        service.setDecoder(counting.make());
        RenderRequest request;
        request.filePath = m_jpeg;
        request.previewSize = PreviewSize::Thumbnail;
        DevelopSettings settings = DevelopSettings::defaults(false);
        settings.crop.enabled = cropEnabled;
        // Left and top keep their defaults, so right and bottom act as the width and height of the
        // crop.
        settings.crop.right = cropWidth;
        settings.crop.bottom = cropHeight;
        request.settings = settings;
        const RenderResult result = service.render(request);
        QVERIFY2(result.isValid(), qPrintable(result.error));
        // value(0) gives an invalid size when the decoder was not called, so that case fails the
        // comparison instead of reading past the list.
        QCOMPARE(counting.bounds->value(0), bound);
        QVERIFY(result.image.width() <= 320 && result.image.height() <= 320);
    }

    void concurrentDecodesOfOneFileDecodeOnce()
    {
        CountingDecoder counting;
        // The pause makes the four calls overlap. A thread that finds the decode running waits for
        // its result, and one that comes late takes it from the cache; either way the count stays
        // at 1.
        counting.delayMs = 100;
        RenderService service(nullptr);
        service.setDecoder(counting.make());
        std::vector<std::thread> threads;
        std::atomic<int> good{0};
        for (int i = 0; i < 4; ++i)
            threads.emplace_back([&] {
                const DecodedPhoto decoded = service.decode(m_jpeg, PreviewSize::Standard);
                if (decoded.error.isEmpty() && decoded.image.size() == QSize(300, 200))
                    ++good;
            });
        // All threads are joined before the first check, because a failed check returns from the
        // test and destroying a running std::thread ends the program.
        for (std::thread &t : threads)
            t.join();
        QCOMPARE(counting.calls->load(), 1);
        QCOMPARE(good.load(), 4);
    }

    void waiterDecodesItselfAfterAFailure()
    {
        CountingDecoder counting;
        counting.delayMs = 100;
        // Call 0, made by the helper thread, fails after the pause. The waiting call must not
        // inherit that failure: it decodes again as call 1 and succeeds, which makes two calls in
        // all.
        counting.failFirst = 1;
        RenderService service(nullptr);
        service.setDecoder(counting.make());
        DecodedPhoto first;
        std::thread t([&] { first = service.decode(m_jpeg, PreviewSize::Full); });
        // The other thread's decode is under way once the decoder was called.
        while (counting.calls->load() == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const DecodedPhoto second = service.decode(m_jpeg, PreviewSize::Full);
        // The join comes before first is read, since the helper thread writes it without a lock.
        t.join();
        QCOMPARE(first.error, QStringLiteral("synthetic failure"));
        QCOMPARE(second.error, QString());
        QCOMPARE(counting.calls->load(), 2);
    }

    void cancelledWaiterGivesUp()
    {
        CountingDecoder counting;
        // Long enough for the second call to find the first one still decoding.
        counting.delayMs = 300;
        RenderService service(nullptr);
        service.setDecoder(counting.make());
        std::thread t([&] { service.decode(m_jpeg, PreviewSize::Full); });
        // The other thread's decode is under way once the decoder was called.
        while (counting.calls->load() == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Already set when the wait begins, so the caller leaves with an error instead of waiting
        // for the result. The count of 1 below shows that it started no decode of its own either.
        std::atomic<bool> cancel{true};
        const DecodedPhoto waited = service.decode(m_jpeg, PreviewSize::Full, QSize(), &cancel);
        t.join();
        QCOMPARE(waited.error, QStringLiteral("Cancelled."));
        QCOMPARE(counting.calls->load(), 1);
    }

    void standardDecodeIsDerivedFromACachedFullOne()
    {
        CountingDecoder counting;
        counting.size = QSize(3000, 2000);
        RenderService service(nullptr);
        service.setDecoder(counting.make());
        const DecodedPhoto full = service.decode(m_jpeg, PreviewSize::Full);
        QCOMPARE(full.image.size(), QSize(3000, 2000));
        const DecodedPhoto standard = service.decode(m_jpeg, PreviewSize::Standard);
        QCOMPARE(counting.calls->load(), 1);
        // Standard limits the long side to 2560. The factor 2560 / 3000 turns the height of 2000
        // into about 1706.7, hence the tolerance of one pixel for rounding.
        QCOMPARE(standard.image.width(), 2560);
        QVERIFY(std::abs(standard.image.height() - 1707) <= 1);
        // Full size and scale still refer to the original picture, not to the cached one it was
        // reduced from, so positions can be mapped back to the file.
        QCOMPARE(standard.fullSize, QSize(3000, 2000));
        QCOMPARE(standard.scale, 2560.0 / 3000.0);
        // A thumbnail reuses a cached decode too, without caching itself.
        service.decode(m_jpeg, PreviewSize::Thumbnail);
        QCOMPARE(counting.calls->load(), 1);
    }

    void cacheLimit()
    {
        CountingDecoder counting;
        counting.size = QSize(100, 100); // 120,000 bytes an entry
        RenderService service(nullptr);
        service.setDecoder(counting.make());
        // The fake decoder does not read these files; they serve as three separate cache keys with
        // equally large entries.
        const QString a = writeShadedJpeg(m_dir.filePath("a.jpg"), 8, 8);
        const QString b = writeShadedJpeg(m_dir.filePath("b.jpg"), 8, 8);
        const QString c = writeShadedJpeg(m_dir.filePath("c.jpg"), 8, 8);

        service.setCacheLimit(100000);
        service.decode(a, PreviewSize::Full);
        QVERIFY(!service.isCached(a, PreviewSize::Full)); // larger than the limit
        QCOMPARE(service.cacheBytes(), qint64(0));

        // Room for two entries of 120,000 bytes, but not for the 360,000 that three would take.
        service.setCacheLimit(250000);
        service.decode(a, PreviewSize::Full);
        service.decode(b, PreviewSize::Full);
        QVERIFY(service.isCached(a, PreviewSize::Full)); // a is now the most recent use
        // The third entry pushes one out. By order of decoding that would be a, but asking
        // isCached just above counted as a use, so b is now the oldest and goes. Removing that
        // check would change the outcome.
        service.decode(c, PreviewSize::Full);
        QVERIFY(service.cacheBytes() <= 250000);
        QVERIFY(service.isCached(a, PreviewSize::Full));
        QVERIFY(!service.isCached(b, PreviewSize::Full));
        QVERIFY(service.isCached(c, PreviewSize::Full));

        // A negative limit is taken as 0, and lowering the limit evicts at once without waiting
        // for the next decode.
        service.setCacheLimit(-5);
        QCOMPARE(service.cacheLimit(), qint64(0));
        QCOMPARE(service.cacheBytes(), qint64(0));
        QVERIFY(!service.isCached(c, PreviewSize::Full));
    }

    void evictFileDropsEveryEntryOfThatPath()
    {
        RenderService service(nullptr);
        service.setDecoder(CountingDecoder().make());
        // Two sizes of one file make two entries, and a single evictFile call must remove both.
        service.decode(m_jpeg, PreviewSize::Full);
        service.decode(m_jpeg, PreviewSize::Standard);
        // Paths compare case-sensitively on Linux: another spelling is another file.
        service.evictFile(m_jpeg.toUpper());
        QVERIFY(service.isCached(m_jpeg, PreviewSize::Full));
        service.evictFile(m_jpeg);
        QVERIFY(!service.isCached(m_jpeg, PreviewSize::Full));
        QVERIFY(!service.isCached(m_jpeg, PreviewSize::Standard));
        QCOMPARE(service.cacheBytes(), qint64(0));
    }

    void threadCount_data()
    {
        QTest::addColumn<int>("asked");
        QTest::addColumn<int>("threads");
        // The count has a floor of one, since a service without threads would never run a job.
        QTest::newRow("0 gives one") << 0 << 1;
        QTest::newRow("1 gives one") << 1 << 1;
        QTest::newRow("6 gives six") << 6 << 6;
    }

    void threadCount()
    {
        QFETCH(int, asked);
        QFETCH(int, threads);
        RenderService service(nullptr);
        service.setThreadCount(asked);
        QCOMPARE(service.threadCount(), threads);
    }

    void unknownPhotoReportsLater()
    {
        QTemporaryDir dir;
        auto catalog = pk::catalog::Catalog::create(dir.filePath("test.pkcat"));
        QVERIFY(catalog);
        RenderService service(catalog.get());
        // The spy has to exist before the request, as it records only signals sent after it was
        // connected.
        QSignalSpy finished(&service, &RenderService::renderFinished);
        RenderRequest request;
        request.photo = 42;
        const quint64 id = service.request(request);
        QVERIFY(id != 0);
        QCOMPARE(finished.count(), 0); // never from inside request
        // QTRY_COMPARE runs the event loop while it waits, which is what lets the queued result
        // arrive.
        QTRY_COMPARE(finished.count(), 1);
        const RenderResult result = finished.at(0).at(0).value<RenderResult>();
        QCOMPARE(result.jobId, id);
        QCOMPARE(result.error, QStringLiteral("Photo 42 is not in the catalog."));
        QVERIFY(result.image.isNull());
    }

    void newerTagSupersedesOlder()
    {
        CountingDecoder counting;
        // Keeps the first job from finishing before the second request with the same tag replaces
        // it.
        counting.delayMs = 150;
        RenderService service(nullptr);
        service.setDecoder(counting.make());
        QSignalSpy finished(&service, &RenderService::renderFinished);
        QSignalSpy dropped(&service, &RenderService::renderDropped);
        RenderRequest request;
        request.filePath = m_jpeg;
        request.tag = QStringLiteral("develop-canvas");
        const quint64 first = service.request(request);
        const quint64 second = service.request(request);
        // Waits for both endings in whichever order they come. The older job must end as dropped
        // and the newer one as finished.
        QTRY_COMPARE(finished.count() + dropped.count(), 2);
        QCOMPARE(dropped.count(), 1);
        QCOMPARE(dropped.at(0).at(0).toULongLong(), first);
        QCOMPARE(dropped.at(0).at(1).toString(), QStringLiteral("develop-canvas"));
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(0).value<RenderResult>().jobId, second);
        QVERIFY(finished.at(0).at(0).value<RenderResult>().isValid());
        service.cancelTag(QStringLiteral("develop-canvas")); // nothing left to cancel
        // Leaves time for a stray signal, so the unchanged total of 2 means that cancelling a
        // finished tag adds no second ending.
        QTest::qWait(50);
        QCOMPARE(finished.count() + dropped.count(), 2);
    }

    // Whatever mix of tags, cancels and files, every job ends exactly once,
    // and the results arrive on the service's thread.
    void everyJobEndsExactlyOnce()
    {
        RenderService service(nullptr);
        QHash<quint64, int> endings;
        bool offThread = false;
        connect(&service, &RenderService::renderFinished, this, [&](const RenderResult &r) {
            offThread |= QThread::currentThread() != thread();
            // A preliminary picture does not end its job, so counting it would give that job two
            // endings.
            if (!r.preliminary)
                ++endings[r.jobId];
        });
        connect(&service, &RenderService::renderDropped, this, [&](quint64 id, const QString &) {
            offThread |= QThread::currentThread() != thread();
            ++endings[id];
        });
        QList<quint64> ids;
        for (int i = 0; i < 24; ++i) {
            RenderRequest request;
            // Jobs 4, 9, 14 and 19 point to a file that does not exist, so failing jobs are part
            // of the mix.
            request.filePath = i % 5 == 4 ? m_dir.filePath("missing.jpg") : m_jpeg;
            request.previewSize = PreviewSize(i % 3);
            request.targetSize = QSize(64, 64);
            // The twelve odd jobs share a tag and supersede one another, while the even ones have
            // no tag and stay independent.
            request.tag = i % 2 ? QStringLiteral("odd") : QString();
            request.priority = i % 4;
            ids.append(service.request(request));
            // Hits jobs 3, 10 and 17 straight after they were queued, when they may be waiting or
            // already running.
            if (i % 7 == 3)
                service.cancel(ids.last());
        }
        service.cancelAll();
        // The hash has one key per job, so its size shows only that each has ended at least once.
        // The loop below then finds any job that ended twice.
        QTRY_COMPARE_WITH_TIMEOUT(endings.size(), ids.size(), 20000);
        for (const quint64 id : ids)
            QCOMPARE(endings.value(id), 1);
        QVERIFY(!offThread);
    }

    void nothingAfterShutdown()
    {
        CountingDecoder counting;
        counting.delayMs = 100;
        RenderService service(nullptr);
        service.setDecoder(counting.make());
        QSignalSpy finished(&service, &RenderService::renderFinished);
        QSignalSpy dropped(&service, &RenderService::renderDropped);
        RenderRequest request;
        request.filePath = m_jpeg;
        // The requests have no tag, so none replaces another. The event loop does not run before
        // shutdown, so no result can have been delivered by then.
        for (int i = 0; i < 6; ++i)
            QVERIFY(service.request(request) != 0);
        service.shutdown();
        // After shutdown a request is refused, and the id 0 tells the caller that no signal will
        // follow.
        QCOMPARE(service.request(request), quint64(0));
        // Twice the decoder's pause, with the event loop running, so a late signal would have time
        // to show up.
        QTest::qWait(200);
        QCOMPARE(finished.count(), 0);
        QCOMPARE(dropped.count(), 0);
    }

    // A raw file shows its embedded preview first, then the real render.
    void preliminaryPictureOfARawFile()
    {
        QImage previewImage(160, 120, QImage::Format_RGB888);
        previewImage.fill(QColor(200, 100, 50));
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        // QImage writes into the buffer only while it is open for writing; the bytes end up in
        // jpeg.
        buffer.open(QIODevice::WriteOnly);
        previewImage.save(&buffer, "JPEG", 90);

        pk::test::DngSpec spec;
        spec.width = 64;
        spec.height = 48;
        spec.layout = pk::test::DngSpec::Layout::Linear;
        // Red rises from 0.2 at the left edge to 0.515 at x = 63, while green and blue stay flat.
        spec.fill([](int x, int) { return std::array<double, 3>{0.2 + x / 200.0, 0.3, 0.25}; });
        spec.previewJpeg = jpeg;
        // These have to match the size of the JPEG made above, as the file states them separately
        // from the preview bytes.
        spec.previewWidth = 160;
        spec.previewHeight = 120;
        const QString path = m_dir.filePath("raw.dng");
        QVERIFY(pk::test::writeDng(path, spec));

        RenderService service(nullptr);
        QList<RenderResult> results;
        connect(&service, &RenderService::renderFinished, this,
                [&](const RenderResult &r) { results.append(r); });
        RenderRequest request;
        request.filePath = path;
        request.targetSize = QSize(64, 64);
        const quint64 id = service.request(request);
        // Waits for the final picture and not just the first result. The size check that follows
        // then proves that exactly one preliminary came before it.
        QTRY_VERIFY_WITH_TIMEOUT(!results.isEmpty() && !results.last().preliminary, 10000);
        QCOMPARE(results.size(), 2);
        QVERIFY(results.at(0).preliminary);
        QVERIFY(results.at(0).fromEmbeddedPreview);
        QCOMPARE(results.at(0).jobId, id);
        QVERIFY(results.at(0).isValid());
        QVERIFY2(results.at(1).isValid(), qPrintable(results.at(1).error));
        QVERIFY(!results.at(1).fromEmbeddedPreview);

        // Once the decode is cached, no preliminary picture is made.
        results.clear();
        service.request(request);
        QTRY_VERIFY_WITH_TIMEOUT(!results.isEmpty(), 10000);
        // Gives a second result time to arrive, because the wait above stops at the first one.
        QTest::qWait(50);
        QCOMPARE(results.size(), 1);
        QVERIFY(!results.at(0).preliminary);
    }

    void analysesUseTheDecodedPhoto()
    {
        // More red than blue makes the picture warm, so the measured temperature must fall well
        // below the neutral 5500 that a failed measurement would give.
        const QString warm = writeShadedJpeg(m_dir.filePath("warm.jpg"), 200, 150, QColor(200, 150, 100));
        RenderService service(nullptr);
        RenderRequest request;
        request.filePath = warm;
        const auto [temperature, tint] = service.estimateWhiteBalance(request);
        QVERIFY2(temperature < 5000.0, qPrintable(QString::number(temperature)));
        // A height of 0.2 is row 30 of 150, well away from the white dots in row 75 that would
        // disturb the picked colour.
        const auto picked = service.whiteBalanceAt(request, QPointF(0.5, 0.2));
        QVERIFY(picked.first < 5000.0);
        // The analyses decode through the same cache as renders, so the ones that follow need not
        // decode this file again.
        QVERIFY(service.isCached(warm, PreviewSize::Standard));
        const DevelopSettings toned = service.autoTone(request);
        QVERIFY(toned.exposure != 0.0 || toned.contrast != 0.0);
        const std::array<double, 8> mix = service.autoBlackAndWhite(request);
        // A failed analysis answers with eight zeros, so a positive value also shows that
        // something was measured.
        QVERIFY(mix[1] > 0.0); // orange is brightened
    }

    // Each analysis says why it gave its neutral answer, and clears the text
    // when it measured.
    void analysesSayWhyTheyFailed_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<qint64>("photo");
        QTest::addColumn<bool>("cancelled");
        QTest::addColumn<QString>("expected");
        QTest::newRow("a photo id without a catalog") << QString() << qint64(42) << false << "No catalog is open.";
        QTest::newRow("neither photo nor path") << QString() << qint64(0) << false << "No photo was given.";
        QTest::newRow("an unreadable file") << "broken.jpg" << qint64(0) << false << "";
        QTest::newRow("a cancelled measure") << "cancelled.jpg" << qint64(0) << true << "Cancelled.";
        QTest::newRow("a readable file") << "fine.jpg" << qint64(0) << false << "";
    }

    void analysesSayWhyTheyFailed()
    {
        QFETCH(QString, file);
        QFETCH(qint64, photo);
        QFETCH(bool, cancelled);
        QFETCH(QString, expected);
        RenderRequest request;
        request.photo = photo;
        bool measurable = false;
        if (file == QLatin1String("broken.jpg")) {
            request.filePath = m_dir.filePath(file);
            QFile broken(request.filePath);
            QVERIFY(broken.open(QIODevice::WriteOnly));
            broken.write("not a picture");
        } else if (!file.isEmpty()) {
            request.filePath = writeShadedJpeg(m_dir.filePath(file), 64, 48, QColor(200, 150, 100));
            // The picture is written in the cancelled row too, so there the flag is the only
            // reason for the failure.
            measurable = !cancelled;
        }
        std::atomic_bool flag{cancelled};
        RenderService service(nullptr);
        // A marker that no analysis would produce. It separates an error text that was cleared or
        // replaced from one that was left untouched.
        const QString before = QStringLiteral("left over");
        // Measurable is tested first, and then the text must be empty whatever expected holds.
        // Otherwise an empty expected accepts any new message, since the wording depends on the
        // decoder, and a filled one must match exactly.
        const auto check = [&](const QString &error, const char *analysis) {
            if (measurable)
                QVERIFY2(error.isEmpty(), analysis);
            else if (expected.isEmpty())
                QVERIFY2(!error.isEmpty() && error != before, analysis);
            else
                QVERIFY2(error == expected, qPrintable(QString::fromLatin1(analysis) + ": " + error));
        };

        QString error = before;
        service.autoBlackAndWhite(request, nullptr, &flag, &error);
        check(error, "autoBlackAndWhite");
        // The marker is put back before each analysis, or a text left by the previous one could
        // pass for its answer.
        error = before;
        service.whiteBalanceAt(request, QPointF(0.5, 0.5), nullptr, &flag, &error);
        check(error, "whiteBalanceAt");
        if (cancelled)
            return; // the two others take no cancel flag
        error = before;
        service.estimateWhiteBalance(request, nullptr, &error);
        check(error, "estimateWhiteBalance");
        error = before;
        service.autoTone(request, nullptr, &error);
        check(error, "autoTone");
    }
};

// The moc file has to be included below because the Q_OBJECT class is declared in this source file
// and not in a header.
PK_TEST_CLASS(TestRenderService)
#include "tst_renderservice.moc"
