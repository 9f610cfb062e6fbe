// Chunking, coverage and the no-deadlock promise of parallelForRows.
#include "image/parallelrows.h"
#include "image/workteam.h"
#include "testmain.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <set>
#include <vector>

using pk::image::parallelForChunks;
using pk::image::parallelForRows;
using pk::image::parallelThreads;

namespace {

using Range = std::pair<int, int>;

// Runs parallelForRows with the global pool set to poolThreads threads and
// returns the ranges it produced, sorted, and whether any ran off the caller.
std::vector<Range> rangesFor(int rows, int poolThreads, bool *offCaller = nullptr, int *threadsUsed = nullptr)
{
    QThreadPool *pool = QThreadPool::globalInstance();
    const int saved = pool->maxThreadCount();
    pool->setMaxThreadCount(poolThreads);
    std::vector<Range> ranges;
    QMutex mutex;
    const Qt::HANDLE caller = QThread::currentThreadId();
    bool other = false;
    std::set<Qt::HANDLE> threads;
    parallelForRows(rows, [&](int begin, int end) {
        // Long enough that every worker offered gets a chunk of its own.
        QThread::usleep(2000);
        QMutexLocker lock(&mutex);
        ranges.emplace_back(begin, end);
        threads.insert(QThread::currentThreadId());
        if (QThread::currentThreadId() != caller)
            other = true;
    });
    pool->setMaxThreadCount(saved);
    std::sort(ranges.begin(), ranges.end());
    if (offCaller)
        *offCaller = other;
    if (threadsUsed)
        *threadsUsed = int(threads.size());
    return ranges;
}

} // namespace

class ParallelRowsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void chunking_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("poolThreads");
        QTest::addColumn<QList<int>>("bounds");

        QTest::newRow("0 rows: never called") << 0 << 8 << QList<int>{};
        QTest::newRow("-5 rows: never called") << -5 << 8 << QList<int>{};
        QTest::newRow("31 rows: one chunk") << 31 << 8 << QList<int>{0, 31};
        QTest::newRow("32 rows: two chunks") << 32 << 8 << QList<int>{0, 16, 32};
        QTest::newRow("100 rows over 8 threads: 6 chunks")
            << 100 << 8 << QList<int>{0, 16, 33, 50, 66, 83, 100};
        QTest::newRow("4000 rows over 1 thread: one chunk") << 4000 << 1 << QList<int>{0, 4000};
        QTest::newRow("4000 rows over 3 threads: 12 chunks")
            << 4000 << 3 << QList<int>{0, 333, 666, 1000, 1333, 1666, 2000, 2333, 2666, 3000, 3333, 3666, 4000};
        QTest::newRow("200 rows over 2 threads: 8 chunks")
            << 200 << 2 << QList<int>{0, 25, 50, 75, 100, 125, 150, 175, 200};
    }

    void chunking()
    {
        QFETCH(int, rows);
        QFETCH(int, poolThreads);
        QFETCH(QList<int>, bounds);

        const std::vector<Range> ranges = rangesFor(rows, poolThreads);
        std::vector<Range> expected;
        for (qsizetype i = 0; i + 1 < bounds.size(); ++i)
            expected.emplace_back(bounds[i], bounds[i + 1]);
        QCOMPARE(ranges, expected);
    }

    // More chunks than threads: the caller and the workers together are
    // never more threads than the pool has, and the workers do take chunks.
    void threadsStayWithinThePool_data()
    {
        QTest::addColumn<int>("poolThreads");
        QTest::newRow("2 threads, 8 chunks") << 2;
        QTest::newRow("3 threads, 12 chunks") << 3;
    }

    void threadsStayWithinThePool()
    {
        QFETCH(int, poolThreads);
        bool offCaller = false;
        int threadsUsed = 0;
        rangesFor(4000, poolThreads, &offCaller, &threadsUsed);
        QVERIFY(offCaller);
        QVERIFY(threadsUsed <= poolThreads);
    }

    void singleChunkRunsOnCaller()
    {
        bool offCaller = true;
        rangesFor(31, 8, &offCaller);
        QVERIFY(!offCaller);
    }

    void everyRowOnce()
    {
        for (int rows : {33, 257, 1000, 4001}) {
            std::vector<std::atomic<int>> hits(rows);
            parallelForRows(rows, [&](int begin, int end) {
                for (int y = begin; y < end; ++y)
                    hits[y].fetch_add(1);
            });
            for (int y = 0; y < rows; ++y)
                QCOMPARE(hits[y].load(), 1);
        }
    }

    // Every pool thread is held by a blocker. Under a PoolOnlyScope every
    // tryStart fails and the caller runs all chunks itself, in counter
    // order; once the scope is gone, the standing team takes chunks even
    // though the pool is busy.
    void busyPoolRunsOnCaller()
    {
        QThreadPool *pool = QThreadPool::globalInstance();
        const int threads = pool->maxThreadCount();
        QSemaphore release(0);
        QSemaphore running(0);
        for (int i = 0; i < threads; ++i) {
            pool->start([&] {
                running.release();
                release.acquire();
            });
        }
        running.acquire(threads);

        std::vector<Range> order;
        const Qt::HANDLE caller = QThread::currentThreadId();
        bool allOnCaller = true;
        {
            const pk::image::PoolOnlyScope poolOnly;
            parallelForRows(1000, [&](int begin, int end) {
                order.emplace_back(begin, end);
                allOnCaller = allOnCaller && QThread::currentThreadId() == caller;
            });
        }
        // The caller's first chunk waits for a team thread to start one,
        // however slowly the team wakes on a loaded machine.
        const bool expectTeam = pk::image::WorkTeam::instance().size() > 0 && threads > 1;
        std::atomic<bool> teamStarted{false};
        QMutex mutex;
        std::set<Qt::HANDLE> teamThreads;
        parallelForRows(1000, [&](int, int) {
            if (QThread::currentThreadId() != caller) {
                teamStarted = true;
            } else if (expectTeam) {
                const QDeadlineTimer deadline(10000);
                while (!teamStarted && !deadline.hasExpired())
                    QThread::yieldCurrentThread();
            }
            QThread::usleep(500);
            QMutexLocker lock(&mutex);
            teamThreads.insert(QThread::currentThreadId());
        });
        release.release(threads);
        pool->waitForDone(-1);

        QVERIFY(allOnCaller);
        QVERIFY(std::is_sorted(order.begin(), order.end()));
        QCOMPARE(order.front().first, 0);
        QCOMPARE(order.back().second, 1000);
        if (expectTeam)
            QVERIFY(teamThreads.size() > 1);
    }

    // The caller returns only after every call has returned, whether the
    // workers finish together with it or long after it has run out of
    // chunks.
    void returnsAfterEveryCall_data()
    {
        QTest::addColumn<int>("workerMicroseconds");

        QTest::newRow("workers finish at once") << 0;
        QTest::newRow("workers finish shortly after the caller") << 80;
        QTest::newRow("workers finish long after the caller") << 20000;
    }

    void returnsAfterEveryCall()
    {
        QFETCH(int, workerMicroseconds);

        const Qt::HANDLE caller = QThread::currentThreadId();
        std::atomic<int> calls{0};
        std::atomic<int> returned{0};
        for (int round = 0; round < 20; ++round) {
            parallelForRows(1000, [&](int, int) {
                calls.fetch_add(1);
                if (QThread::currentThreadId() != caller)
                    QThread::usleep(static_cast<unsigned long>(workerMicroseconds));
                returned.fetch_add(1);
            });
            QCOMPARE(returned.load(), calls.load());
        }
        QVERIFY(calls.load() >= 20);
    }

    // Every chunk is called once, on no more threads than the pool has, and
    // the call returns only after the last one.
    void chunksEachOnce_data()
    {
        QTest::addColumn<int>("chunks");
        QTest::addColumn<int>("poolThreads");
        QTest::newRow("0 chunks: never called") << 0 << 4;
        QTest::newRow("-3 chunks: never called") << -3 << 4;
        QTest::newRow("1 chunk") << 1 << 4;
        QTest::newRow("as many chunks as threads") << 4 << 4;
        QTest::newRow("more chunks than threads") << 37 << 3;
        QTest::newRow("one thread") << 9 << 1;
    }

    void chunksEachOnce()
    {
        QFETCH(int, chunks);
        QFETCH(int, poolThreads);
        QThreadPool *pool = QThreadPool::globalInstance();
        const int saved = pool->maxThreadCount();
        pool->setMaxThreadCount(poolThreads);
        QCOMPARE(parallelThreads(), poolThreads);
        std::vector<std::atomic<int>> hits(std::size_t(std::max(chunks, 0)));
        std::atomic<int> returned{0};
        QMutex mutex;
        std::set<Qt::HANDLE> threads;
        parallelForChunks(chunks, [&](int k) {
            QThread::usleep(500);
            hits[std::size_t(k)].fetch_add(1);
            {
                QMutexLocker lock(&mutex);
                threads.insert(QThread::currentThreadId());
            }
            returned.fetch_add(1);
        });
        const int seen = returned.load();
        pool->setMaxThreadCount(saved);
        QCOMPARE(seen, std::max(chunks, 0));
        for (const auto &h : hits)
            QCOMPARE(h.load(), 1);
        QVERIFY(int(threads.size()) <= poolThreads);
    }

    // A row function that itself spreads work, from every pool thread at once.
    void nestedCallsFinish()
    {
        std::atomic<qint64> total{0};
        parallelForRows(512, [&](int begin, int end) {
            for (int y = begin; y < end; ++y) {
                parallelForRows(64, [&](int b, int e) { total.fetch_add(e - b); });
            }
        });
        QCOMPARE(total.load(), qint64(512) * 64);
    }
};

PK_TEST_CLASS(ParallelRowsTest)
#include "tst_parallelrows.moc"
