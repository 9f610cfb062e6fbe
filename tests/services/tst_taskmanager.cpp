// Task registration, coalesced progress, cancel flags and single finishing of
// the task manager, in its own thread and from worker threads.
#include "services/taskmanager.h"
#include "testmain.h"

#include <QMutex>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <cmath>
#include <limits>

using pk::services::TaskInfo;
using pk::services::TaskManager;
using pk::services::TaskState;

namespace {

// Reads the task carried by the signal emission at the given index. There is no fallback for an
// index past the end, so callers compare the spy's size first.
TaskInfo infoOf(const QSignalSpy &spy, qsizetype index)
{
    return spy.at(index).at(0).value<TaskInfo>();
}

// Looks a task up in a snapshot of the manager's list. An id that is not listed gives a default
// TaskInfo with id 0, progress -1 and state Running, so a missing task can look like an
// indeterminate one.
TaskInfo registered(const TaskManager &manager, quint64 id)
{
    const QList<TaskInfo> all = manager.tasks();
    for (const TaskInfo &info : all) {
        if (info.id == id)
            return info;
    }
    return {};
}

// Runs fn on a thread of its own and waits for it.
template<typename Fn>
void onWorker(Fn fn)
{
    // The caller blocks in wait(), so its event loop does not run meanwhile. Whatever the worker
    // makes the manager post to its own thread is still queued when this function returns, and
    // several tests depend on that.
    QThread *thread = QThread::create(fn);
    thread->start();
    // The thread must have ended before it is deleted. Waiting also makes the values that fn wrote
    // through captured references ready to be read by the caller.
    thread->wait();
    delete thread;
}

} // namespace

// The tests run in the thread that owns each manager, so direct calls take the immediate path.
// Calls through onWorker() or a thread pool take the posted one.
class TaskManagerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaultInfo()
    {
        const TaskInfo info;
        QCOMPARE(info.id, quint64(0));
        // Progress -1 stands for indeterminate, which keeps it apart from 0, a real value meaning
        // that nothing is done yet.
        QCOMPARE(info.progress, -1.0);
        QVERIFY(info.cancellable);
        QVERIFY(!info.cancelRequested);
        QCOMPARE(info.state, TaskState::Running);
        const pk::services::OpResult result;
        QCOMPARE(result.code, 0);
        QCOMPARE(result.taskId, quint64(0));
        QVERIFY(result.message.isEmpty());
    }

    void idsStartAtOneAndKeepRising()
    {
        TaskManager manager;
        QSignalSpy added(&manager, &TaskManager::taskAdded);
        QSignalSpy count(&manager, &TaskManager::runningCountChanged);
        QCOMPARE(manager.add(QStringLiteral("first"), true), quint64(1));
        QCOMPARE(manager.add(QStringLiteral("second"), false), quint64(2));
        // Both tasks are finished before the third is added, so getting id 3 shows that the ids of
        // ended tasks are not handed out again.
        manager.finish(1, TaskState::Succeeded);
        manager.finish(2, TaskState::Succeeded);
        QCOMPARE(manager.add(QStringLiteral("third"), true), quint64(3));

        // Added in the manager's thread: announced at once, inside the call.
        QCOMPARE(added.size(), 3);
        QCOMPARE(infoOf(added, 1).title, QStringLiteral("second"));
        QVERIFY(!infoOf(added, 1).cancellable);
        // Three adds and two finishes each report the count: 1, 2, 1, 0, 1.
        QCOMPARE(count.size(), 5);
        QCOMPARE(count.last().at(0).toInt(), 1);
        QCOMPARE(manager.runningCount(), 1);
    }

    void progressIsClamped_data()
    {
        QTest::addColumn<double>("fraction");
        QTest::addColumn<double>("stored");
        QTest::newRow("-0.5 is indeterminate") << -0.5 << -1.0;
        QTest::newRow("1.7 is complete") << 1.7 << 1.0;
        QTest::newRow("0.25 is kept") << 0.25 << 0.25;
        QTest::newRow("0 is kept") << 0.0 << 0.0;
        // Every ordered comparison with NaN is false, so a plain clamp between two limits could
        // let it through. It has to end as -1 like a negative fraction.
        QTest::newRow("NaN is indeterminate") << std::numeric_limits<double>::quiet_NaN() << -1.0;
    }

    void progressIsClamped()
    {
        QFETCH(double, fraction);
        QFETCH(double, stored);
        TaskManager manager;
        const quint64 id = manager.add(QStringLiteral("task"), true);
        // The first update moves the progress off its default of -1. Without it, the rows that
        // expect -1 would pass even if the second update were ignored.
        manager.update(id, 0.5);
        manager.update(id, fraction);
        // The value is read from the manager's own list with no wait, since update() stores it at
        // once and only the signal is held back.
        QCOMPARE(registered(manager, id).progress, stored);
    }

    void updatesAreCoalesced()
    {
        TaskManager manager;
        QSignalSpy updated(&manager, &TaskManager::taskUpdated);
        const quint64 a = manager.add(QStringLiteral("a"), true);
        const quint64 b = manager.add(QStringLiteral("b"), true);
        // The loop does not return to the event loop, so all ten values fall into one flush period
        // and only the last, 10 / 10.0 with "step 10", may be reported.
        for (int i = 1; i <= 10; ++i)
            manager.update(a, i / 10.0, QStringLiteral("step %1").arg(i));
        manager.update(b, 0.5, QStringLiteral("half"));
        QCOMPARE(updated.size(), 0); // nothing before the flush

        // wait() can return as soon as the first signal arrives. The pause after it leaves time
        // for the rest of the flush and for any unwanted second one before the signals are
        // counted.
        QVERIFY(updated.wait(pk::test::kWaitMs));
        QTest::qWait(150); // a second flush would have come by now
        QCOMPARE(updated.size(), 2);
        // The flush reports each changed task once, here in the order in which the tasks were
        // added.
        QCOMPARE(infoOf(updated, 0).id, a);
        QCOMPARE(infoOf(updated, 0).progress, 1.0);
        QCOMPARE(infoOf(updated, 0).detail, QStringLiteral("step 10"));
        QCOMPARE(infoOf(updated, 1).id, b);

        // The next change starts a new flush period.
        manager.update(a, 0.3);
        QVERIFY(updated.wait(pk::test::kWaitMs));
        QCOMPARE(updated.size(), 3);
        QCOMPARE(infoOf(updated, 2).progress, 0.3);
    }

    void detailNullKeepsEmptyClears_data()
    {
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("stored");
        // A default-built QString is null and means that no new detail is given, so an update can
        // change the progress alone and keep the text.
        QTest::newRow("null detail keeps the previous one") << QString() << QStringLiteral("before");
        QTest::newRow("empty detail clears it") << QStringLiteral("") << QString();
        QTest::newRow("text replaces it") << QStringLiteral("after") << QStringLiteral("after");
    }

    void detailNullKeepsEmptyClears()
    {
        QFETCH(QString, detail);
        QFETCH(QString, stored);
        TaskManager manager;
        const quint64 id = manager.add(QStringLiteral("task"), true);
        manager.update(id, 0.1, QStringLiteral("before"));
        manager.update(id, 0.2, detail);
        QCOMPARE(registered(manager, id).detail, stored);
    }

    void finishStoresEndState_data()
    {
        QTest::addColumn<TaskState>("given");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<TaskState>("state");
        QTest::addColumn<double>("progress");
        QTest::addColumn<QString>("finalDetail");
        // Success sets the progress to 1.0 although the last update said 0.4. Failed and cancelled
        // tasks keep 0.4, so a listener can still see how far they got.
        QTest::newRow("succeeded with null detail: complete, detail kept")
            << TaskState::Succeeded << QString() << TaskState::Succeeded << 1.0 << QStringLiteral("working");
        QTest::newRow("failed with a text: progress kept, detail replaced")
            << TaskState::Failed << QStringLiteral("Disk full.") << TaskState::Failed << 0.4
            << QStringLiteral("Disk full.");
        QTest::newRow("cancelled: progress kept")
            << TaskState::Cancelled << QString() << TaskState::Cancelled << 0.4 << QStringLiteral("working");
        // Running is not an end state, so it is stored as Succeeded. The progress is not raised to
        // 1.0 as it is for a task that was given Succeeded.
        QTest::newRow("running is taken as succeeded, progress kept")
            << TaskState::Running << QString() << TaskState::Succeeded << 0.4 << QStringLiteral("working");
    }

    void finishStoresEndState()
    {
        QFETCH(TaskState, given);
        QFETCH(QString, detail);
        QFETCH(TaskState, state);
        QFETCH(double, progress);
        QFETCH(QString, finalDetail);
        TaskManager manager;
        QSignalSpy finished(&manager, &TaskManager::taskFinished);
        QSignalSpy count(&manager, &TaskManager::runningCountChanged);
        const quint64 id = manager.add(QStringLiteral("task"), true);
        manager.update(id, 0.4, QStringLiteral("working"));
        manager.finish(id, given, detail);

        QCOMPARE(finished.size(), 1);
        // The end state has to be read from the signal, because the finished task is no longer in
        // tasks().
        const TaskInfo info = infoOf(finished, 0);
        QCOMPARE(info.id, id);
        QCOMPARE(info.state, state);
        QCOMPARE(info.progress, progress);
        QCOMPARE(info.detail, finalDetail);
        QVERIFY(manager.tasks().isEmpty());
        QCOMPARE(manager.runningCount(), 0);
        QCOMPARE(count.last().at(0).toInt(), 0);
        // Once the task has ended, the manager gives out no flag for its id. A worker that needs
        // it has to fetch it earlier.
        QVERIFY(!manager.cancelFlag(id));
    }

    void secondFinishChangesNothing()
    {
        TaskManager manager;
        QSignalSpy finished(&manager, &TaskManager::taskFinished);
        QSignalSpy count(&manager, &TaskManager::runningCountChanged);
        const quint64 id = manager.add(QStringLiteral("task"), true);
        manager.finish(id, TaskState::Failed, QStringLiteral("first"));
        manager.finish(id, TaskState::Succeeded, QStringLiteral("second"));
        QCOMPARE(finished.size(), 1);
        QCOMPARE(infoOf(finished, 0).state, TaskState::Failed);
        QCOMPARE(infoOf(finished, 0).detail, QStringLiteral("first"));
        // One change for the add and one for the first finish. The second finish must not lower
        // the count again.
        QCOMPARE(count.size(), 2);
    }

    // A second finish arriving while the first is still posted is ignored too.
    void secondFinishFromWorkersIgnored()
    {
        TaskManager manager;
        QSignalSpy finished(&manager, &TaskManager::taskFinished);
        const quint64 id = manager.add(QStringLiteral("task"), true);
        // Both calls are made before the manager's thread can handle an event, so the second
        // arrives while the first is still waiting to be delivered.
        onWorker([&] {
            manager.finish(id, TaskState::Cancelled);
            manager.finish(id, TaskState::Succeeded);
        });
        QCOMPARE(finished.size(), 0);
        QTRY_COMPARE(finished.size(), 1);
        // Runs the event loop once more, so that a second posted finish would show up before the
        // count is compared again.
        QCoreApplication::processEvents();
        QCOMPARE(finished.size(), 1);
        QCOMPARE(infoOf(finished, 0).state, TaskState::Cancelled);
    }

    void unknownIdsAreIgnored()
    {
        TaskManager manager;
        QSignalSpy updated(&manager, &TaskManager::taskUpdated);
        QSignalSpy finished(&manager, &TaskManager::taskFinished);
        manager.update(42, 0.5, QStringLiteral("x"));
        manager.finish(42, TaskState::Succeeded);
        manager.requestCancel(42);
        QVERIFY(!manager.cancelFlag(42));
        // 0 is the id of a default TaskInfo, and real ids start at 1, so it must never lead to a
        // flag.
        QVERIFY(!manager.cancelFlag(0));
        // The pause gives a flush wrongly started by the update time to happen before the spies
        // are checked.
        QTest::qWait(100);
        QCOMPARE(updated.size(), 0);
        QCOMPARE(finished.size(), 0);
    }

    void requestCancelActsOnce_data()
    {
        QTest::addColumn<bool>("cancellable");
        QTest::addColumn<int>("updates");
        QTest::addColumn<bool>("flag");
        QTest::newRow("cancellable: one update, flag set") << true << 1 << true;
        QTest::newRow("not cancellable: nothing, flag clear") << false << 0 << false;
    }

    void requestCancelActsOnce()
    {
        QFETCH(bool, cancellable);
        QFETCH(int, updates);
        QFETCH(bool, flag);
        TaskManager manager;
        QSignalSpy updated(&manager, &TaskManager::taskUpdated);
        const quint64 id = manager.add(QStringLiteral("task"), cancellable);
        // A task that cannot be cancelled has a flag too. It just stays clear, so a worker can
        // poll it without asking which kind of task it runs.
        const auto cancel = manager.cancelFlag(id);
        QVERIFY(cancel);
        QVERIFY(!cancel->load());
        manager.requestCancel(id);
        // Repeating the request must change nothing: the spy holds one update for the cancellable
        // task and none for the other.
        manager.requestCancel(id);
        QCOMPARE(updated.size(), updates); // direct, not through the flush
        QCOMPARE(cancel->load(), flag);
        QCOMPARE(registered(manager, id).cancelRequested, flag);
        // Only the cancellable row has an emission to look at; in the other row the spy is empty.
        if (flag)
            QVERIFY(infoOf(updated, 0).cancelRequested);
        // Waits past the flush period to show that the direct update is not reported a second time
        // by a flush.
        QTest::qWait(100);
        QCOMPARE(updated.size(), updates);
    }

    void cancelAllAsksEveryCancellableTask()
    {
        TaskManager manager;
        const quint64 a = manager.add(QStringLiteral("a"), true);
        const quint64 b = manager.add(QStringLiteral("b"), false);
        const quint64 c = manager.add(QStringLiteral("c"), true);
        QSignalSpy updated(&manager, &TaskManager::taskUpdated);
        manager.cancelAll();
        QVERIFY(manager.cancelFlag(a)->load());
        QVERIFY(!manager.cancelFlag(b)->load());
        QVERIFY(manager.cancelFlag(c)->load());
        // Task b cannot be cancelled and is skipped, so the updates are those of a and c, in the
        // order in which they were added.
        QCOMPARE(updated.size(), 2);
        QCOMPARE(infoOf(updated, 0).id, a);
        QCOMPARE(infoOf(updated, 1).id, c);
        QCOMPARE(manager.runningCount(), 3); // asking to stop does not end a task
    }

    // The flag outlives the task for a worker that still holds it.
    void cancelFlagOutlivesTask()
    {
        TaskManager manager;
        const quint64 id = manager.add(QStringLiteral("task"), true);
        // The flag is fetched while the task is running, since cancelFlag() returns nothing after
        // finish(). The copy held here keeps the flag alive and readable.
        const auto cancel = manager.cancelFlag(id);
        manager.requestCancel(id);
        manager.finish(id, TaskState::Cancelled);
        QVERIFY(cancel->load());
    }

    void addFromWorkerAnnouncesInOwnThread()
    {
        TaskManager manager;
        QThread *owner = manager.thread();
        QList<QThread *> emittedIn;
        QStringList order;
        // With a direct connection the lambda runs in the thread that emits, so currentThread()
        // tells where the signal came from. A queued one would run in the test's thread and hide
        // an emission from the worker.
        connect(&manager, &TaskManager::taskAdded, this, [&](const TaskInfo &info) {
            emittedIn << QThread::currentThread();
            order << QStringLiteral("added %1 %2").arg(info.id).arg(info.progress);
        }, Qt::DirectConnection);
        connect(&manager, &TaskManager::taskFinished, this, [&](const TaskInfo &info) {
            emittedIn << QThread::currentThread();
            order << QStringLiteral("finished %1").arg(info.id);
        }, Qt::DirectConnection);

        quint64 id = 0;
        int countSeenByWorker = -1;
        onWorker([&] {
            id = manager.add(QStringLiteral("from a worker"), true);
            // The count is already 1 inside the worker, so the task is registered during add() and
            // only the announcement waits for the manager's thread.
            countSeenByWorker = manager.runningCount();
            // Success then raises 0.75 to 1. Both happen before the announcement is delivered, so
            // it reads "added 1 1" and not the -1 the task began with.
            manager.update(id, 0.75);
            manager.finish(id, TaskState::Succeeded);
        });
        QCOMPARE(id, quint64(1));
        QCOMPARE(countSeenByWorker, 1);
        QVERIFY(order.isEmpty()); // nothing emitted in the worker
        QTRY_COMPARE(order.size(), 2);
        // The announcement carries the latest values.
        QCOMPARE(order, (QStringList{QStringLiteral("added 1 1"), QStringLiteral("finished 1")}));
        for (QThread *thread : std::as_const(emittedIn))
            QCOMPARE(thread, owner);
    }

    // A task added by a worker and finished in the manager's thread before the
    // announcement ran is not announced afterwards: no listener keeps a task
    // that never finishes.
    void finishedBeforeAnnouncementStaysGone()
    {
        TaskManager manager;
        QSignalSpy added(&manager, &TaskManager::taskAdded);
        QSignalSpy finished(&manager, &TaskManager::taskFinished);
        QSignalSpy count(&manager, &TaskManager::runningCountChanged);
        quint64 id = 0;
        // The announcement is now queued, since the test's thread has not handled events since the
        // worker ran.
        onWorker([&] { id = manager.add(QStringLiteral("quick"), true); });
        // Called in the manager's own thread, this finish is reported at once and so overtakes the
        // queued announcement.
        manager.finish(id, TaskState::Succeeded);
        QCOMPARE(finished.size(), 1);
        // Lets the queued announcement run. It has to find the task gone and stay silent.
        QTest::qWait(100);
        QCOMPARE(added.size(), 0);
        QCOMPARE(count.last().at(0).toInt(), 0);
        QCOMPARE(manager.runningCount(), 0);
    }

    // An update flushed after the task is gone reports nothing.
    void flushAfterFinishReportsNothing()
    {
        TaskManager manager;
        QSignalSpy updated(&manager, &TaskManager::taskUpdated);
        const quint64 id = manager.add(QStringLiteral("task"), true);
        manager.update(id, 0.5);
        // The task ends while its 0.5 update is still waiting for the flush, and the flush must
        // then skip it.
        manager.finish(id, TaskState::Succeeded);
        QTest::qWait(150);
        QCOMPARE(updated.size(), 0);
    }

    // Pending posted work and a pending flush die with the manager.
    void destroyedWithPendingWork()
    {
        // Created on the heap so that it can be deleted at a chosen moment, with posted calls and
        // a flush still outstanding.
        auto *manager = new TaskManager;
        const quint64 id = manager->add(QStringLiteral("task"), true);
        manager->update(id, 0.5, QStringLiteral("half"));
        // The worker has ended when onWorker() returns, so no other thread uses the manager while
        // it is being deleted.
        onWorker([&] {
            manager->update(id, 0.6);
            manager->finish(id, TaskState::Succeeded);
            manager->add(QStringLiteral("late"), false);
        });
        delete manager;
        // There is nothing to compare here. The test passes if the events and timers left over do
        // not reach the deleted manager while the event loop runs.
        QTest::qWait(120); // the flush period passes without the manager
    }

    // Task values travel to receivers in other threads through queued
    // connections (the type is registered by the manager).
    void infoTravelsToOtherThreads()
    {
        TaskManager manager;
        QThread receiverThread;
        QObject receiver;
        receiver.moveToThread(&receiverThread);
        receiverThread.start();
        // The list is filled in the receiver's thread and polled from this one, so both sides take
        // the lock.
        QMutex mutex;
        QList<TaskInfo> received;
        connect(&manager, &TaskManager::taskFinished, &receiver, [&](const TaskInfo &info) {
            QMutexLocker lock(&mutex);
            received << info;
        }, Qt::QueuedConnection);
        const quint64 id = manager.add(QStringLiteral("export"), true);
        manager.finish(id, TaskState::Failed, QStringLiteral("Disk full."));
        // The lambda takes the lock anew on each poll and lets go of it in between, so the
        // receiver can get in to add its entry.
        QTRY_VERIFY([&] { QMutexLocker lock(&mutex); return received.size() == 1; }());
        receiverThread.quit();
        // Once the thread has stopped, nothing else touches the list and it can be read below
        // without the lock. The thread must also have ended before it and the receiver are
        // destroyed.
        receiverThread.wait();
        QCOMPARE(received.first().title, QStringLiteral("export"));
        QCOMPARE(received.first().state, TaskState::Failed);
        QCOMPARE(received.first().detail, QStringLiteral("Disk full."));
    }

    // Many workers adding, updating and finishing at once: every task is
    // announced once and finished once, and the count comes back to 0.
    void concurrentWorkersFinishEveryTaskOnce()
    {
        TaskManager manager;
        // Both counters are changed only by slots running in the test's thread, so they need no
        // lock although the tasks run in eight threads.
        QHash<quint64, int> addedCount;
        QHash<quint64, int> finishedCount;
        connect(&manager, &TaskManager::taskAdded, this,
                [&](const TaskInfo &info) { ++addedCount[info.id]; });
        connect(&manager, &TaskManager::taskFinished, this,
                [&](const TaskInfo &info) { ++finishedCount[info.id]; });

        QThreadPool pool;
        pool.setMaxThreadCount(8);
        constexpr int kTasks = 200;
        for (int t = 0; t < kTasks; ++t) {
            // The loop variable is captured by value because it goes on changing while the job
            // waits for a thread. The manager is shared by reference and must outlive the jobs.
            pool.start([&manager, t] {
                const quint64 id = manager.add(QStringLiteral("task %1").arg(t), true);
                for (int i = 0; i < 20; ++i)
                    manager.update(id, i / 20.0, QStringLiteral("step"));
                // Every third task, t = 0, 3, up to 198, is asked to stop and ends as Cancelled,
                // which mixes requests, updates and finishes from several threads.
                if (t % 3 == 0)
                    manager.requestCancel(id);
                manager.finish(id, t % 3 == 0 ? TaskState::Cancelled : TaskState::Succeeded);
                // A second finish for the same id has to be ignored; otherwise a task would be
                // counted twice below.
                manager.finish(id, TaskState::Failed);
            });
        }
        // Waits without a time limit for the jobs themselves. Their signals are still queued for
        // this thread at that point, which is why the next check keeps the event loop running.
        pool.waitForDone(-1);
        QTRY_COMPARE(finishedCount.size(), kTasks);
        // Each job adds and finishes its task from the same worker, so the announcement is posted
        // ahead of the finish and none of the 200 is dropped as already gone.
        QCOMPARE(addedCount.size(), kTasks);
        for (auto it = finishedCount.cbegin(); it != finishedCount.cend(); ++it) {
            QCOMPARE(it.value(), 1);
            QCOMPARE(addedCount.value(it.key()), 1);
        }
        QCOMPARE(manager.runningCount(), 0);
    }
};

PK_TEST_CLASS(TaskManagerTest)
#include "tst_taskmanager.moc"
