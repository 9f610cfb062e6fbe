// The shared read budget against real PNG files large enough to be counted,
// a real catalog, the real render service and preview cache: each read of a
// large file waits while the budget is held, reads started together hold no
// more than one read's worth at a time when only one fits, and a cancelled
// or closing read stops waiting at once.
#include "cachedcatalog.h"
#include "catalog/catalog.h"
#include "catalog/photorecord.h"
#include "services/memorybudget.h"
#include "services/previewcache.h"
#include "services/readbudget.h"
#include "services/renderservice.h"
#include "services/taskmanager.h"
#include "testmain.h"

#include <QElapsedTimer>
#include <QImage>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace pk::services;
using pk::catalog::Catalog;
using pk::catalog::PhotoId;
using pk::catalog::PhotoRecord;

namespace {

// 3000 x 2000 pixels: Qt's reader decodes a PNG at full size before it
// scales it, 16 bytes a pixel with its converted copy, about 92 MiB, well
// above the 64 MiB below which reads are not counted. One colour, so the
// file itself stays small.
const QSize kLargeSize(3000, 2000);
constexpr quint64 kDecodeBytes = 3000ull * 2000 * 16;

// A catalog whose photos are large PNG files beside it, with its render
// service and preview cache.
struct BudgetFixture : pk::test::CachedCatalog
{
    BudgetFixture()
        : CachedCatalog(QStringLiteral("test.pkcat"))
    {
    }

    PhotoId addLargePng(const QString &name, const QColor &colour = QColor(40, 120, 200))
    {
        QImage image(kLargeSize, QImage::Format_RGB32);
        image.fill(colour);
        return addImage(name, image, "PNG");
    }
};

// Bytes held by the test itself, as another read in flight would hold them;
// given back at the latest when it goes out of scope.
class Holding
{
public:
    Holding(MemoryBudget &budget, quint64 bytes)
        : m_budget(budget)
        , m_bytes(bytes)
    {
        m_budget.acquire(m_bytes);
    }
    ~Holding() { release(); }

    void release()
    {
        if (!m_released.exchange(true))
            m_budget.release(m_bytes);
    }

private:
    MemoryBudget &m_budget;
    quint64 m_bytes;
    std::atomic_bool m_released{false};
};

// Releases a holding after a long grace unless disarmed first, so that a
// read which fails to give up waiting makes a test fail, not hang.
class ReleaseLater
{
public:
    ReleaseLater(Holding &holding, int ms)
        : m_thread([this, &holding, ms] {
              std::unique_lock lock(m_mutex);
              if (!m_changed.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_disarmed; }))
                  holding.release();
          })
    {
    }
    ~ReleaseLater()
    {
        {
            std::lock_guard lock(m_mutex);
            m_disarmed = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_disarmed = false;
    std::thread m_thread;
};

// The most bytes held and reservations waiting that a budget showed while
// the sampler ran.
class Sampler
{
public:
    explicit Sampler(const MemoryBudget &budget)
        : m_thread([this, &budget] {
              while (!m_stop.load()) {
                  const quint64 held = budget.held();
                  const int waiting = budget.waiting();
                  if (held > maxHeld.load())
                      maxHeld.store(held);
                  if (waiting > maxWaiting.load())
                      maxWaiting.store(waiting);
                  std::this_thread::yield();
              }
          })
    {
    }
    ~Sampler() { stop(); }

    void stop()
    {
        m_stop.store(true);
        if (m_thread.joinable())
            m_thread.join();
    }

    std::atomic<quint64> maxHeld{0};
    std::atomic_int maxWaiting{0};

private:
    std::atomic_bool m_stop{false};
    std::thread m_thread;
};

} // namespace

class ReadBudgetTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { setReadBudget(nullptr); }

    void readWaitsWhileTheBudgetIsHeld_data()
    {
        QTest::addColumn<QString>("read");
        QTest::newRow("preview cache thumbnail") << "thumbnail";
        QTest::newRow("preview cache standard preview") << "preview";
        QTest::newRow("import's batch of standard previews") << "batch";
        QTest::newRow("import dialog thumbnail") << "shared thumbnail";
    }
    // Each read of a large file asks the shared budget before it reads:
    // while the bytes are held elsewhere it waits, once they are given back
    // it reads, and it gives its own back when done.
    void readWaitsWhileTheBudgetIsHeld()
    {
        QFETCH(QString, read);
        BudgetFixture f;
        QVERIFY(f.cache);
        const PhotoId id = f.addLargePng(QStringLiteral("large.png"));
        QVERIFY(id != 0);
        const QString path = f.catalog->photo(id).filePath();
        auto budget = std::make_shared<MemoryBudget>(512ull << 20);
        setReadBudget(budget);

        QSignalSpy thumbnails(f.cache.get(), &PreviewCache::thumbnailReady);
        QSignalSpy previews(f.cache.get(), &PreviewCache::previewReady);
        std::atomic_bool sharedDone{false};
        QImage shared;
        // Joined after the bytes below are given back, however the test ends.
        std::jthread sharedRead;
        Holding other(*budget, budget->limit());
        if (read == QLatin1String("thumbnail")) {
            QVERIFY(f.cache->requestThumbnail(id).isNull());
        } else if (read == QLatin1String("preview")) {
            f.cache->requestPreview(id, PreviewSize::Standard);
        } else if (read == QLatin1String("batch")) {
            QCOMPARE(f.cache->buildPreviews({id}, PreviewSize::Standard).code, 0);
        } else {
            sharedRead = std::jthread([&] {
                shared = loadSharedThumbnail(path, QSize(160, 160), nullptr);
                sharedDone = true;
            });
        }
        QTRY_COMPARE(budget->waiting(), 1);
        QCOMPARE(thumbnails.count(), 0);
        QCOMPARE(previews.count(), 0);
        QVERIFY(!sharedDone.load());
        QVERIFY(!f.cache->hasPreviewFile(id, PreviewSize::Standard));

        other.release();
        if (read == QLatin1String("thumbnail")) {
            QTRY_COMPARE(thumbnails.count(), 1);
        } else if (read == QLatin1String("preview")) {
            QTRY_COMPARE(previews.count(), 1);
            QCOMPARE(previews.first().at(1).value<QImage>().width(), 2560);
        } else if (read == QLatin1String("batch")) {
            QTRY_VERIFY(f.cache->hasPreviewFile(id, PreviewSize::Standard));
        } else {
            QTRY_VERIFY(sharedDone.load());
            QCOMPARE(shared.size(), QSize(240, 160));
        }
        QTRY_COMPARE(budget->held(), quint64(0));
        QCOMPARE(budget->waiting(), 0);
    }

    void readsStartedTogetherTakeTurns_data()
    {
        QTest::addColumn<quint64>("limit");
        QTest::newRow("budget of one and a half reads") << kDecodeBytes * 3 / 2;
        QTest::newRow("budget smaller than one read") << kDecodeBytes / 4;
    }
    // Thumbnails of three large files asked for at once: only one read's
    // bytes are held at a time while the others wait their turn, and a read
    // larger than the whole budget still runs, alone.
    void readsStartedTogetherTakeTurns()
    {
        QFETCH(quint64, limit);
        BudgetFixture f;
        QVERIFY(f.cache);
        const PhotoId a = f.addLargePng(QStringLiteral("a.png"), QColor(200, 40, 40));
        const PhotoId b = f.addLargePng(QStringLiteral("b.png"), QColor(40, 200, 40));
        const PhotoId c = f.addLargePng(QStringLiteral("c.png"), QColor(40, 40, 200));
        QVERIFY(a != 0 && b != 0 && c != 0);
        auto budget = std::make_shared<MemoryBudget>(limit);
        setReadBudget(budget);

        QSignalSpy thumbnails(f.cache.get(), &PreviewCache::thumbnailReady);
        Sampler sampler(*budget);
        for (PhotoId id : {a, b, c})
            QVERIFY(f.cache->requestThumbnail(id).isNull());
        QTRY_COMPARE(thumbnails.count(), 3);
        QTRY_COMPARE(budget->held(), quint64(0));
        sampler.stop();
        QVERIFY2(sampler.maxHeld.load() >= kDecodeBytes,
                 qPrintable(QStringLiteral("held at most %1 bytes").arg(sampler.maxHeld.load())));
        QVERIFY2(sampler.maxHeld.load() < 2 * kDecodeBytes,
                 qPrintable(QStringLiteral("held %1 bytes at once").arg(sampler.maxHeld.load())));
        QVERIFY(sampler.maxWaiting.load() >= 1);
    }

    void cancelledWaitEndsAtOnce_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("cancel flag of a shared thumbnail read") << "cancel";
        QTest::newRow("preview cache shut down") << "shutdown";
    }
    // A read waiting for the budget gives up as soon as it is cancelled,
    // while the budget is still held elsewhere, and leaves nothing held.
    void cancelledWaitEndsAtOnce()
    {
        QFETCH(QString, how);
        BudgetFixture f;
        QVERIFY(f.cache);
        const PhotoId id = f.addLargePng(QStringLiteral("large.png"));
        QVERIFY(id != 0);
        auto budget = std::make_shared<MemoryBudget>(512ull << 20);
        setReadBudget(budget);
        Holding other(*budget, budget->limit());
        // A generous grace: a wait that never ends fails the timing below.
        constexpr int kGraceMs = 20000;

        const QString path = f.catalog->photo(id).filePath();
        std::atomic_bool cancel{false};
        std::atomic_bool done{false};
        QImage image;
        std::jthread reader;
        // However the test ends, a waiting reader stops and is joined.
        const auto unblock = qScopeGuard([&] {
            cancel = true;
            other.release();
        });
        if (how == QLatin1String("cancel")) {
            reader = std::jthread([&] {
                image = loadSharedThumbnail(path, QSize(160, 160), &cancel);
                done = true;
            });
        } else {
            QVERIFY(f.cache->requestThumbnail(id).isNull());
        }
        QTRY_COMPARE(budget->waiting(), 1);
        const ReleaseLater guard(other, kGraceMs);
        QElapsedTimer timer;
        timer.start();
        if (how == QLatin1String("cancel")) {
            cancel = true;
            QTRY_VERIFY(done.load());
            QVERIFY(image.isNull());
        } else {
            f.cache->shutdown();
        }
        const qint64 elapsed = timer.elapsed();
        QVERIFY2(elapsed < kGraceMs / 2, qPrintable(QStringLiteral("%1 ms").arg(elapsed)));
        QCOMPARE(budget->waiting(), 0);
        QCOMPARE(budget->held(), budget->limit());
    }
};

PK_TEST_CLASS(ReadBudgetTest)
#include "tst_readbudget.moc"
