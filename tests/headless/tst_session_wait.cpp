// The session's wait for a background report: the report of the awaited
// run ends it, another run's report does not, and a run that never reports
// is cancelled through the real task manager and answered with the time-out
// message once the grace period has passed. The one stand-in is the service
// whose run never reports.
#include "headless/session/session.h"
#include "services/metadataservice.h"
#include "services/taskmanager.h"
#include "services/workspace.h"
#include "sessionfixture.h"
#include "testmain.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

using namespace pk::headless;

namespace {

// A service whose runs report only when the test makes them.
class SilentService : public QObject
{
    Q_OBJECT

public:
    // Emits at once on the caller's thread. The marker travels as the only photo id, so a test can
    // tell from the received report which call produced it.
    void report(quint64 runId, int marker)
    {
        pk::services::MetadataReport report;
        report.taskId = runId;
        report.photos = pk::catalog::PhotoIds{marker};
        Q_EMIT writeFinished(report);
    }

Q_SIGNALS:
    void writeFinished(const pk::services::MetadataReport &report);
};

} // namespace

// Each test builds a fresh setup with its own time-out, schedules what the silent service does,
// and then blocks in waitForReport. The scheduled timers fire only while that call processes
// events, so they have to be started before it. Afterwards the test checks the return value, the
// copied report, the error text and, where a real task was added, its cancel flag. Two tests end
// by a report and two by the time-out.
class SessionWaitTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<pk::test::SessionEnvironment> environment;
    int made = 0;

    // The counter is raised first, so the setups are called wait1, wait2 and so on, and no two
    // tests share a name in the common environment.
    std::unique_ptr<pk::test::SessionSetup> newSetup(int timeoutMs)
    {
        return std::make_unique<pk::test::SessionSetup>(*environment, QStringLiteral("wait%1").arg(++made), 0,
                                                        timeoutMs);
    }

private Q_SLOTS:
    void initTestCase()
    {
        environment = std::make_unique<pk::test::SessionEnvironment>();
        QVERIFY(environment->isValid());
    }

    void cleanupTestCase() { environment.reset(); }

    void theAwaitedReportEndsTheWait()
    {
        auto setup = newSetup(pk::test::kWaitMs);
        QVERIFY2(setup->ok(), qPrintable(setup->error));
        QCOMPARE(setup->session.waitTimeoutMs(), pk::test::kWaitMs);
        SilentService service;
        // A real task is added so that the run has an id and a cancel flag in the task manager,
        // though no work stands behind it.
        const quint64 run = setup->session.workspace()->taskManager()->add(QStringLiteral("Writing"), true);
        // Another run's report first: ignored. Then the awaited one.
        QTimer::singleShot(0, &service, [&] { service.report(run + 1, 1); });
        QTimer::singleShot(0, &service, [&] { service.report(run, 2); });
        pk::services::MetadataReport report;
        // A marker text rather than an empty string, so that a successful wait which cleared or
        // overwrote the error would be noticed.
        QString error = QStringLiteral("untouched");
        QVERIFY(setup->session.waitForReport(&service, &SilentService::writeFinished, run, &report, &error));
        QCOMPARE(report.taskId, run);
        QCOMPARE(report.photos, pk::catalog::PhotoIds{2});
        QCOMPARE(error, QStringLiteral("untouched"));
        // A wait that ends by its report must leave the run uncancelled.
        QVERIFY(!*setup->session.workspace()->taskManager()->cancelFlag(run));
        // The wait is over: later reports reach nobody.
        service.report(run, 3);
        QCOMPARE(report.photos, pk::catalog::PhotoIds{2});
    }

    void aReportWithRunIdZeroEndsTheWait()
    {
        auto setup = newSetup(pk::test::kWaitMs);
        QVERIFY2(setup->ok(), qPrintable(setup->error));
        SilentService service;
        // Run 77 is neither the awaited 42 nor 0, so its marker 1 must be passed over. The next
        // report carries id 0 and is accepted for any awaited run, which leaves marker 2 in the
        // result.
        QTimer::singleShot(0, &service, [&] { service.report(77, 1); });
        QTimer::singleShot(0, &service, [&] { service.report(0, 2); });
        pk::services::MetadataReport report;
        // The caller may pass no error string, as here.
        QVERIFY(setup->session.waitForReport(&service, &SilentService::writeFinished, 42, &report, nullptr));
        QCOMPARE(report.taskId, 0u);
        QCOMPARE(report.photos, pk::catalog::PhotoIds{2});
    }

    void aReportInTheGracePeriodIsKeptButTheWaitTimesOut()
    {
        // 1000 ms is the shortest time-out used here, and it appears as "1 s" in the expected
        // message.
        auto setup = newSetup(1000);
        QVERIFY2(setup->ok(), qPrintable(setup->error));
        pk::services::TaskManager *tasks = setup->session.workspace()->taskManager();
        const quint64 run = tasks->add(QStringLiteral("Writing"), true);
        SilentService service;
        // The run reports once it sees its cancel request.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &service, [&] {
            if (*tasks->cancelFlag(run)) {
                // Stopped before reporting, so the run reports just once.
                poll.stop();
                service.report(run, 5);
            }
        });
        poll.start(50);
        pk::services::MetadataReport report;
        QString error;
        QElapsedTimer clock;
        clock.start();
        // The answer is still false although a report came: once the time-out has passed, a late
        // report fills the result but does not turn the wait into a success.
        QVERIFY(!setup->session.waitForReport(&service, &SilentService::writeFinished, run, &report, &error));
        // Staying under 20 s shows that the late report cut the grace period short; sitting it out
        // would take about 21 s with this time-out.
        QVERIFY2(clock.elapsed() < 20000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(error, QStringLiteral("The operation took longer than 1 s and was cancelled."));
        QCOMPARE(report.photos, pk::catalog::PhotoIds{5});
    }

    // The one test that waits the whole 20 s grace period.
    void aRunThatNeverReportsIsCancelledAndTimesOut()
    {
        auto setup = newSetup(2000);
        QVERIFY2(setup->ok(), qPrintable(setup->error));
        pk::services::TaskManager *tasks = setup->session.workspace()->taskManager();
        const quint64 run = tasks->add(QStringLiteral("Writing"), true);
        SilentService service;
        QElapsedTimer clock;
        clock.start();
        // Minus one means no cancel seen yet; the poll records only the first sighting, up to
        // about 50 ms after the flag is set.
        qint64 cancelledAt = -1;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &service, [&] {
            if (cancelledAt < 0 && *tasks->cancelFlag(run))
                cancelledAt = clock.elapsed();
        });
        poll.start(50);
        pk::services::MetadataReport report;
        // Filled beforehand so the last check can show that a wait without a report leaves the
        // caller's value alone.
        report.photos = pk::catalog::PhotoIds{9};
        QString error;
        QVERIFY(!setup->session.waitForReport(&service, &SilentService::writeFinished, run, &report, &error));
        const qint64 total = clock.elapsed();
        QCOMPARE(error, QStringLiteral("The operation took longer than 2 s and was cancelled."));
        // Cancelling is due at 2000 ms. The lower bound allows 100 ms of timer inaccuracy, the
        // upper one 10 s of delay on a busy machine.
        QVERIFY2(cancelledAt >= 1900 && cancelledAt < 2000 + 10000, qPrintable(QString::number(cancelledAt)));
        // 2000 ms of waiting plus 20000 ms of grace makes 22000 ms, less the same 100 ms of
        // tolerance.
        QVERIFY2(total >= 21900, qPrintable(QString::number(total)));
        QVERIFY(*tasks->cancelFlag(run));
        QCOMPARE(report.photos, pk::catalog::PhotoIds{9});
    }
};

PK_TEST_CLASS(SessionWaitTest)

#include "tst_session_wait.moc"
