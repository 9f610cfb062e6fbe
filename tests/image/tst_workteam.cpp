// The standing work team: every chunk once on at most the allowed threads,
// the return only after the last chunk, one call at a time, no nesting, and
// a throwing chunk that leaves the team usable.
#include "image/workteam.h"
#include "testmain.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QSemaphore>
#include <QTest>
#include <QThread>

#include <atomic>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

using pk::image::WorkTeam;

class TestWorkTeam : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void chunksEachOnce_data()
    {
        QTest::addColumn<int>("chunks");
        QTest::addColumn<int>("helpers");
        QTest::addColumn<int>("idleMilliseconds");
        QTest::addColumn<int>("chunkMicroseconds");
        QTest::newRow("no chunks") << 0 << 4 << 0 << 0;
        QTest::newRow("one chunk") << 1 << 4 << 0 << 0;
        QTest::newRow("no helpers: all on the caller") << 40 << 0 << 0 << 200;
        QTest::newRow("one helper") << 40 << 1 << 0 << 200;
        QTest::newRow("more helpers than the team has") << 64 << 1000 << 0 << 200;
        QTest::newRow("many short chunks") << 5000 << 1000 << 0 << 0;
        // Long enough for the threads to stop spinning and sleep: the call
        // has to wake them.
        QTest::newRow("after the threads have gone to sleep") << 64 << 1000 << 50 << 500;
    }

    void chunksEachOnce()
    {
        QFETCH(int, chunks);
        QFETCH(int, helpers);
        QFETCH(int, idleMilliseconds);
        QFETCH(int, chunkMicroseconds);
        WorkTeam &team = WorkTeam::instance();
        QThread::msleep(static_cast<unsigned long>(idleMilliseconds));

        std::vector<std::atomic<int>> hits(std::size_t(std::max(chunks, 0)));
        std::atomic<int> returned{0};
        QMutex mutex;
        std::set<std::thread::id> threads;
        const std::thread::id caller = std::this_thread::get_id();
        // With chunks that take a while, the caller's first chunk waits for a
        // helper to start one, however slowly the helpers wake on a loaded
        // machine: the call must hand chunks to its helpers.
        const bool expectHelpers = chunkMicroseconds > 0 && chunks > 1 && helpers > 0 && team.size() > 0;
        std::atomic<bool> helperStarted{false};
        QVERIFY(team.tryRun(chunks, helpers, [&](int k) {
            if (std::this_thread::get_id() != caller) {
                helperStarted = true;
            } else if (expectHelpers) {
                const QDeadlineTimer deadline(10000);
                while (!helperStarted && !deadline.hasExpired())
                    QThread::yieldCurrentThread();
            }
            if (chunkMicroseconds > 0)
                QThread::usleep(static_cast<unsigned long>(chunkMicroseconds));
            {
                QMutexLocker lock(&mutex);
                threads.insert(std::this_thread::get_id());
            }
            hits[std::size_t(k)].fetch_add(1);
            returned.fetch_add(1);
        }));
        QCOMPARE(returned.load(), chunks);
        for (const auto &h : hits)
            QCOMPARE(h.load(), 1);
        const int allowed = std::min(helpers, team.size()) + 1;
        QVERIFY(int(threads.size()) <= allowed);
        if (helpers == 0 && chunks > 0)
            QVERIFY(threads == std::set<std::thread::id>{caller});
        if (expectHelpers)
            QVERIFY(threads.size() > 1);
    }

    // A helper still in its chunk when the caller runs out: the call
    // returns only once that chunk has returned.
    void returnsAfterTheLastChunk()
    {
        WorkTeam &team = WorkTeam::instance();
        if (team.size() == 0)
            QSKIP("the team has no threads on a single processor");
        const std::thread::id caller = std::this_thread::get_id();
        for (int round = 0; round < 10; ++round) {
            std::atomic<int> started{0};
            std::atomic<int> returned{0};
            QVERIFY(team.tryRun(16, team.size(), [&](int) {
                started.fetch_add(1);
                QThread::usleep(std::this_thread::get_id() == caller ? 100 : 3000);
                returned.fetch_add(1);
            }));
            QCOMPARE(returned.load(), 16);
            QCOMPARE(started.load(), 16);
        }
    }

    // While one call holds the team, a call from another thread is refused
    // at once and runs nothing; a call from inside a chunk is refused too,
    // on the caller's thread and on the helpers'.
    void oneCallAtATime()
    {
        WorkTeam &team = WorkTeam::instance();
        QSemaphore holding(0);
        QSemaphore release(0);
        std::atomic<int> nestedAccepted{0};
        std::atomic<int> nestedCalls{0};
        std::thread holder([&] {
            team.tryRun(8, team.size(), [&](int k) {
                if (team.tryRun(4, 1, [&](int) { nestedCalls.fetch_add(1); }))
                    nestedAccepted.fetch_add(1);
                if (k == 0) {
                    holding.release(1);
                    release.acquire(1);
                }
            });
        });
        QVERIFY(holding.tryAcquire(1, 10000));
        std::atomic<int> calls{0};
        const bool accepted = team.tryRun(4, 1, [&](int) { calls.fetch_add(1); });
        release.release(1);
        holder.join();
        QVERIFY(!accepted);
        QCOMPARE(calls.load(), 0);
        QCOMPARE(nestedAccepted.load(), 0);
        QCOMPARE(nestedCalls.load(), 0);
        // Free again once the holder has returned.
        QVERIFY(team.tryRun(4, 1, [&](int) { calls.fetch_add(1); }));
        QCOMPARE(calls.load(), 4);
    }

    // A chunk that throws on the caller: the exception reaches the caller
    // after the helpers' chunks have returned, and the team takes the next
    // call.
    void throwingChunkFreesTheTeam()
    {
        WorkTeam &team = WorkTeam::instance();
        const std::thread::id caller = std::this_thread::get_id();
        std::atomic<int> running{0};
        std::atomic<int> maxAfterThrow{0};
        bool thrown = false;
        try {
            team.tryRun(64, team.size(), [&](int) {
                running.fetch_add(1);
                QThread::usleep(500);
                running.fetch_sub(1);
                if (std::this_thread::get_id() == caller)
                    throw std::runtime_error("chunk failed");
            });
        } catch (const std::runtime_error &) {
            thrown = true;
            maxAfterThrow = running.load();
        }
        QVERIFY(thrown);
        QCOMPARE(maxAfterThrow.load(), 0);
        std::atomic<int> calls{0};
        QVERIFY(team.tryRun(8, team.size(), [&](int) { calls.fetch_add(1); }));
        QCOMPARE(calls.load(), 8);
    }
};

PK_TEST_CLASS(TestWorkTeam)
#include "tst_workteam.moc"
