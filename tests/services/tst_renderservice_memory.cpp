// The render service and memory: the freed pixel blocks kept for the next
// render go back when the service goes idle or its caches shrink, and a raw
// decode cancelled while it runs ends in a drop, never in a late picture.
#include "dngwriter.h"
#include "image/blockpool.h"
#include "imageio/decode.h"
#include "imageio/decodedimage.h"
#include "services/renderservice.h"
#include "testmain.h"

#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <memory>

using namespace pk::services;
using pk::image::BlockPool;
using pk::imageio::DecodedImage;
using pk::imageio::DecodeOptions;

namespace {

constexpr std::size_t kPage = pk::platform::kHugePageSize;

// Puts one freed block into the pool, as a finished stage would.
void poolOneBlock()
{
    BlockPool &pool = BlockPool::instance();
    pool.release(pool.allocate(kPage), kPage);
}

} // namespace

class TestRenderServiceMemory : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_jpeg;
    QString m_raw;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_jpeg = m_dir.filePath("photo.jpg");
        QImage image(640, 480, QImage::Format_RGB888);
        image.fill(QColor(120, 140, 160));
        QVERIFY(image.save(m_jpeg, "JPEG", 90));

        pk::test::DngSpec spec;
        spec.width = 3000;
        spec.height = 2000;
        spec.fill([](int x, int y) {
            return std::array<double, 3>{0.2 + (x % 97) / 400.0, 0.3 + (y % 89) / 400.0, 0.25};
        });
        m_raw = m_dir.filePath("large.dng");
        QVERIFY(pk::test::writeDng(m_raw, spec));
    }

    void cleanup()
    {
        BlockPool::instance().trim();
    }

    void idleServiceGivesBackPooledBlocks()
    {
        RenderService service(nullptr);
        QSignalSpy finished(&service, &RenderService::renderFinished);
        RenderRequest request;
        request.filePath = m_jpeg;
        service.request(request);
        QVERIFY(finished.wait(pk::test::kWaitMs));
        poolOneBlock();
        QVERIFY(BlockPool::instance().heldBytes() >= kPage);
        QTRY_COMPARE(BlockPool::instance().heldBytes(), std::size_t(0));
    }

    void shrinkingTheCacheGivesBackPooledBlocks_data()
    {
        QTest::addColumn<qlonglong>("limit");
        QTest::newRow("emptied") << qlonglong(0);
        QTest::newRow("lowered") << qlonglong(64) * 1048576;
    }
    void shrinkingTheCacheGivesBackPooledBlocks()
    {
        QFETCH(qlonglong, limit);
        RenderService service(nullptr);
        poolOneBlock();
        QVERIFY(BlockPool::instance().heldBytes() >= kPage);
        service.setCacheLimit(limit);
        QCOMPARE(BlockPool::instance().heldBytes(), std::size_t(0));
    }

    void shutdownGivesBackPooledBlocks()
    {
        RenderService service(nullptr);
        poolOneBlock();
        service.shutdown();
        QCOMPARE(BlockPool::instance().heldBytes(), std::size_t(0));
    }

    // The decode runs alone, so the raw library works with all its threads
    // when the cancel comes.
    void cancelledRawDecodeGivesNoLateResult()
    {
        RenderService service(nullptr);
        auto started = std::make_shared<std::atomic<bool>>(false);
        auto sawCancel = std::make_shared<std::atomic<bool>>(false);
        service.setDecoder([started, sawCancel](const QString &path, const DecodeOptions &options) {
            started->store(true);
            DecodedImage decoded = pk::imageio::decode(path, options);
            sawCancel->store(pk::image::isCancelled(options.cancel));
            return decoded;
        });
        QList<RenderResult> results;
        connect(&service, &RenderService::renderFinished, this,
                [&](const RenderResult &r) { results.append(r); });
        QSignalSpy dropped(&service, &RenderService::renderDropped);
        RenderRequest request;
        request.filePath = m_raw;
        request.previewSize = PreviewSize::Full;
        const quint64 id = service.request(request);
        QTRY_VERIFY(started->load());
        service.cancel(id);
        const qsizetype before = results.size();
        QVERIFY(dropped.wait(pk::test::kWaitMs));
        QCOMPARE(dropped.count(), 1);
        QCOMPARE(dropped.at(0).at(0).toULongLong(), id);
        for (qsizetype i = before; i < results.size(); ++i)
            QVERIFY(results.at(i).jobId != id);
        for (const RenderResult &r : std::as_const(results))
            QVERIFY(r.preliminary || r.jobId != id);

        // A render queued after the drop is the next thing that arrives.
        RenderRequest marker;
        marker.filePath = m_jpeg;
        const quint64 markerId = service.request(marker);
        QTRY_VERIFY(!results.isEmpty() && results.last().jobId == markerId);
        for (const RenderResult &r : std::as_const(results))
            QVERIFY(r.preliminary || r.jobId != id);
        QCOMPARE(dropped.count(), 1);
        // Nothing of the cancelled decode stays in the cache.
        QVERIFY(!service.isCached(m_raw, PreviewSize::Full) || !sawCancel->load());
    }
};

PK_TEST_CLASS(TestRenderServiceMemory)
#include "tst_renderservice_memory.moc"
