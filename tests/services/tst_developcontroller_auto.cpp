// Automatic tone and white balance through a real render service on JPEG
// files written by the test: refusals, one undo step, white balance chosen
// during the job, undecodable files, cancellation and shutdown.
#include "tst_developcontroller_fixture.h"

#include "../catalog/catalogfixture.h"
#include "services/renderservice.h"
#include "services/taskmanager.h"
#include "testmain.h"

#include <QDir>
#include <QImage>
#include <QSignalSpy>

using pk::develop::DevelopSettings;
using pk::develop::WhiteBalanceMode;
using pk::services::DevelopController;

namespace {

// The fixture's photos as files: dark, warm-tinted pictures; a photo listed
// in `broken` gets bytes that no decoder reads.
bool writeFiles(const pk::test::DevelopFixture &f, const QList<int> &broken = {})
{
    // The folder and the names img0.jpg, img1.jpg and so on must match the records that
    // DevelopFixture adds, because the catalog finds a picture only by these paths.
    const QString folder = f.dir.filePath(QStringLiteral("pictures"));
    if (!QDir().mkpath(folder))
        return false;
    for (qsizetype i = 0; i < f.ids.size(); ++i) {
        const QString path = folder + QStringLiteral("/img%1.jpg").arg(i);
        // The numbers in broken are positions in f.ids, not photo ids: {0} spoils img0.jpg, the
        // file of f.ids[0].
        if (broken.contains(int(i))) {
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write("not a picture") < 0)
                return false;
            continue;
        }
        QImage image(160, 120, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                // Red is twice and green a third above the blue value g, which gives the warm
                // cast. For photo 0 the corner pixel has g = 20, so its colour is (40, 26, 20);
                // the opposite corner has g = 20 + 278 / 6 = 66, so (132, 88, 66). Each further
                // photo is 3 steps of g brighter, which keeps the pictures from measuring alike.
                const int g = 20 + (x + y) / 6 + int(i) * 3;
                image.setPixel(x, y, qRgb(std::min(255, g * 2), g + g / 3, g));
            }
        if (!image.save(path, "JPEG", 95))
            return false;
    }
    return true;
}

// Joins the fixture's catalog to a render service and a task manager. Tests must use the
// controller of this struct: f.controller works on the same catalog but was built without either
// service. Members are destroyed in reverse order, so the controller goes before the services and
// the catalog it points to.
struct AutoSetup
{
    pk::test::DevelopFixture f;
    pk::services::TaskManager tasks;
    std::unique_ptr<pk::services::RenderService> render;
    std::unique_ptr<DevelopController> controller;

    explicit AutoSetup(int count) : f(count)
    {
        // After a failed fixture, render and controller stay null. A test therefore checks
        // s.f.ok() before it touches s.controller.
        if (!f.ok())
            return;
        render = std::make_unique<pk::services::RenderService>(f.catalog.get());
        controller = std::make_unique<DevelopController>(f.catalog.get(), render.get(), &tasks);
    }
    ~AutoSetup()
    {
        // The controller is shut down first, while the render service that its jobs use is still
        // running. Some tests have already called shutdown() themselves, so a second call must do
        // no harm. The null checks cover a fixture that failed.
        if (controller)
            controller->shutdown();
        if (render)
            render->shutdown();
    }
};

} // namespace

class DevelopAutoTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row sets one cause of refusal. The two rows without a usable photo share one message,
    // while shutdown has its own.
    void refusals_data()
    {
        QTest::addColumn<bool>("empty");
        QTest::addColumn<bool>("missing");
        QTest::addColumn<bool>("shutDown");
        QTest::addColumn<QString>("message");
        QTest::newRow("no photos") << true << false << false << "No photo to adjust.";
        QTest::newRow("every photo missing") << false << true << false << "No photo to adjust.";
        QTest::newRow("after shutdown") << false << false << true
                                        << "The catalog is being closed.";
    }
    void refusals()
    {
        QFETCH(bool, empty);
        QFETCH(bool, missing);
        QFETCH(bool, shutDown);
        AutoSetup s(2);
        QVERIFY(s.f.ok());
        // The photos stay in the catalog and are still passed in; only their missing flag makes
        // the request end up with nothing to adjust.
        if (missing)
            QVERIFY(s.f.catalog->setMissing(s.f.ids, true));
        if (shutDown)
            s.controller->shutdown();
        const pk::catalog::PhotoIds ids = empty ? pk::catalog::PhotoIds{} : s.f.ids;
        // Both entry points must refuse in the same way, so each row runs through autoTone and
        // then autoWhiteBalance.
        for (const bool whiteBalance : {false, true}) {
            const auto result = whiteBalance ? s.controller->autoWhiteBalance(ids)
                                             : s.controller->autoTone(ids);
            // A refusal is told by code 2 with task id 0, whereas a started job gives code 0 and a
            // task id other than 0.
            QCOMPARE(result.code, 2);
            QCOMPARE(result.taskId, quint64(0));
            QTEST(result.message, "message");
        }
        // A refused request must not leave an entry in the task list, not even a finished one.
        QCOMPARE(s.tasks.tasks().size(), 0);
    }

    void autoToneIsOneUndoStep()
    {
        // Runs one job over three photos, one of which already has settings of its own, and checks
        // that the whole batch becomes a single entry on the undo stack.
        AutoSetup s(3);
        QVERIFY(s.f.ok());
        QVERIFY(writeFiles(s.f));
        DevelopSettings start;
        // Texture is not a tone value, so it shows whether the job merges its result into the
        // stored settings or replaces them.
        start.texture = 33;
        QCOMPARE(s.controller->setSettings({s.f.ids[1]}, start, "Start"), 1);
        // Read after the preparing setSettings call, which adds an undo step itself; only the step
        // of the job may come on top.
        const int before = s.f.undoCount();
        // The spy is connected before the job starts, so the signal cannot be missed.
        QSignalSpy finished(s.controller.get(), &DevelopController::autoFinished);
        const auto result = s.controller->autoTone(s.f.ids);
        QCOMPARE(result.code, 0);
        QVERIFY(result.taskId != 0);
        QVERIFY(finished.wait(60000));
        // The signal's first argument lists the photos whose settings were stored, here expected
        // in the order in which they were passed.
        auto changed = finished.first().first().value<pk::catalog::PhotoIds>();
        QCOMPARE(changed, s.f.ids);
        QCOMPARE(s.f.undoCount(), before + 1);
        QCOMPARE(s.f.undoText(), QStringLiteral("Auto Tone"));
        for (const qint64 id : s.f.ids) {
            // Dark pictures are brightened; values outside tone stay.
            QVERIFY(s.f.stored(id).exposure > 0);
            // The batch shares one undo step, yet each photo gets a history step of its own.
            QCOMPARE(s.f.catalog->history(id).last().stepName, QStringLiteral("Auto Tone"));
        }
        QCOMPARE(s.f.stored(s.f.ids[1]).texture, 33.0);
        // The end of the task is polled, since it need not have been recorded at the moment
        // autoFinished arrives.
        QTRY_COMPARE(s.tasks.runningCount(), 0);
    }

    // Both rows change the first photo while the job is under way. They differ only in the mode,
    // which decides whether the measured values may still be written.
    void aWhiteBalanceChosenDuringTheJobWins_data()
    {
        QTest::addColumn<int>("meanwhileMode");
        QTest::addColumn<bool>("measuredStored");
        QTest::newRow("a preset chosen meanwhile is kept") << int(WhiteBalanceMode::Tungsten)
                                                           << false;
        QTest::newRow("auto meanwhile: the measured values are stored")
            << int(WhiteBalanceMode::Auto) << true;
    }
    void aWhiteBalanceChosenDuringTheJobWins()
    {
        QFETCH(int, meanwhileMode);
        QFETCH(bool, measuredStored);
        AutoSetup s(2);
        QVERIFY(s.f.ok());
        QVERIFY(writeFiles(s.f));
        QSignalSpy finished(s.controller.get(), &DevelopController::autoFinished);
        // Returns as soon as the job is started. Nothing can be stored before the event loop runs
        // again, which happens in finished.wait() below.
        QCOMPARE(s.controller->autoWhiteBalance(s.f.ids).code, 0);
        // The store runs on this thread later: this change comes first.
        DevelopSettings meanwhile;
        meanwhile.whiteBalance = WhiteBalanceMode(meanwhileMode);
        // These values mark the change made meanwhile: if 3100 is still stored afterwards, the
        // measurement was not written over it.
        meanwhile.temperature = 3100;
        meanwhile.tint = 4;
        QCOMPARE(s.controller->setSettings({s.f.ids[0]}, meanwhile, "Meanwhile"), 1);
        QVERIFY(finished.wait(60000));
        const auto changed = finished.first().first().value<pk::catalog::PhotoIds>();
        const DevelopSettings first = s.f.stored(s.f.ids[0]);
        const DevelopSettings second = s.f.stored(s.f.ids[1]);
        // The warm pictures measure below the neutral 5500 K.
        QCOMPARE(second.whiteBalance, WhiteBalanceMode::Auto);
        QVERIFY(second.temperature != 5500.0);
        // With Auto the photo still wants measured values, so 3100 gives way to them. With
        // Tungsten the first photo drops out of the stored set, and its settings must equal
        // meanwhile in full, tint 4 included.
        if (measuredStored) {
            QCOMPARE(changed, s.f.ids);
            QCOMPARE(first.whiteBalance, WhiteBalanceMode::Auto);
            QVERIFY(first.temperature != 3100.0);
        } else {
            QCOMPARE(changed, pk::catalog::PhotoIds{s.f.ids[1]});
            QCOMPARE(first, meanwhile);
        }
        // The job's step lies on top of the one named Meanwhile, since it was stored later.
        QCOMPARE(s.f.undoText(), QStringLiteral("Auto White Balance"));
    }

    // One unreadable file must not fail the job for the others. The first photo gets neither
    // settings nor a history step and is missing from the reported ids, while the second is stored
    // as usual.
    void anUndecodableFileKeepsItsWhiteBalance()
    {
        AutoSetup s(2);
        QVERIFY(s.f.ok());
        QVERIFY(writeFiles(s.f, {0}));
        QSignalSpy finished(s.controller.get(), &DevelopController::autoFinished);
        QCOMPARE(s.controller->autoWhiteBalance(s.f.ids).code, 0);
        QVERIFY(finished.wait(60000));
        QCOMPARE(finished.first().first().value<pk::catalog::PhotoIds>(),
                 pk::catalog::PhotoIds{s.f.ids[1]});
        QCOMPARE(s.f.stored(s.f.ids[0]), DevelopSettings());
        QCOMPARE(s.f.historyCount(s.f.ids[0]), 0);
    }

    // Triggers make stores fail: photos whose store failed are not reported.
    void onlyStoredPhotosAreReported_data()
    {
        // The two rows separate a partial failure, after which the job still reports the photo it
        // stored, from a total one, which also fails the task.
        QTest::addColumn<bool>("everyPhoto");
        QTest::newRow("the store of one photo fails") << false;
        QTest::newRow("every store fails: the task fails") << true;
    }
    void onlyStoredPhotosAreReported()
    {
        QFETCH(bool, everyPhoto);
        AutoSetup s(2);
        QVERIFY(s.f.ok());
        QVERIFY(writeFiles(s.f));
        {
            // The inner block destroys this second access to the catalog file before the job
            // starts; the trigger stays behind in the database.
            pk::test::RawDb raw(s.f.path());
            // An empty condition makes the trigger fire on every insert into history. Otherwise
            // WHEN limits it to rows of the first photo.
            const QString when =
                everyPhoto ? QString() : QStringLiteral("WHEN NEW.photo_id = %1").arg(s.f.ids[0]);
            // RAISE(ABORT) makes the insert fail with the text 'refused', which the test looks for
            // later in the task's detail.
            QVERIFY(raw.exec(QStringLiteral("CREATE TRIGGER fail_auto BEFORE INSERT ON history %1 "
                                            "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                                 .arg(when)));
        }
        QSignalSpy finished(s.controller.get(), &DevelopController::autoFinished);
        QSignalSpy ended(&s.tasks, &pk::services::TaskManager::taskFinished);
        QCOMPARE(s.controller->autoTone(s.f.ids).code, 0);
        QVERIFY(finished.wait(60000));
        const auto changed = finished.first().first().value<pk::catalog::PhotoIds>();
        // The trigger stops only the history row, but the settings must be unchanged too: a
        // photo's settings and its history step are stored together or not at all.
        QCOMPARE(s.f.stored(s.f.ids[0]), DevelopSettings());
        QVERIFY(!changed.contains(s.f.ids[0]));
        // The two pictures differ in brightness, so their results are two
        // groups and the second photo's store does not share the failure.
        const bool secondStored = !(s.f.stored(s.f.ids[1]) == DevelopSettings());
        // Comparing with the defaults tells whether anything was stored: true when only the first
        // photo's store fails, false when both do.
        QCOMPARE(secondStored, !everyPhoto);
        QCOMPARE(changed, everyPhoto ? pk::catalog::PhotoIds{} : pk::catalog::PhotoIds{s.f.ids[1]});
        if (everyPhoto) {
            QVERIFY(changed.isEmpty());
            // The failed state arrives through taskFinished, so it is awaited separately from
            // autoFinished. The database error must reach the task's detail, where a user can see
            // why nothing changed.
            QTRY_COMPARE(ended.count(), 1);
            const auto task = ended.first().first().value<pk::services::TaskInfo>();
            QCOMPARE(task.state, pk::services::TaskState::Failed);
            QVERIFY(task.detail.contains("refused"));
        }
    }

    // The second job waits behind the first on the one-thread pool, so its
    // cancellation is seen before it measures anything.
    void aCancelledJobStoresNothing()
    {
        // The first job covers one photo and the second all four. Tone does not touch the white
        // balance, so any photo that leaves AsShot would betray the second job.
        AutoSetup s(4);
        QVERIFY(s.f.ok());
        QVERIFY(writeFiles(s.f));
        QSignalSpy finished(s.controller.get(), &DevelopController::autoFinished);
        QSignalSpy ended(&s.tasks, &pk::services::TaskManager::taskFinished);
        QCOMPARE(s.controller->autoTone({s.f.ids[0]}).code, 0);
        const auto second = s.controller->autoWhiteBalance(s.f.ids);
        QCOMPARE(second.code, 0);
        // Called before the event loop runs again, so the request is made before any result of the
        // second job could be stored.
        s.tasks.requestCancel(second.taskId);
        // A cancelled job still sends autoFinished, with an empty list, so two signals are
        // expected. Index 1 is the second job because the jobs run one after the other.
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, 60000);
        QCOMPARE(finished.at(1).first().value<pk::catalog::PhotoIds>(), pk::catalog::PhotoIds{});
        for (const qint64 id : s.f.ids)
            QCOMPARE(s.f.stored(id).whiteBalance, WhiteBalanceMode::AsShot);
        QTRY_COMPARE(ended.count(), 2);
        // Checks the task state as well, because an empty list alone would also fit a job that
        // failed.
        QCOMPARE(ended.at(1).first().value<pk::services::TaskInfo>().state,
                 pk::services::TaskState::Cancelled);
    }

    // Unlike a cancelled job, one ended by shutdown sends no autoFinished at all. Its task must
    // still end, or the task list would show it as running for good.
    void shutdownDuringAJobStoresNothing()
    {
        AutoSetup s(4);
        QVERIFY(s.f.ok());
        QVERIFY(writeFiles(s.f));
        QSignalSpy finished(s.controller.get(), &DevelopController::autoFinished);
        QSignalSpy ended(&s.tasks, &pk::services::TaskManager::taskFinished);
        QCOMPARE(s.controller->autoTone(s.f.ids).code, 0);
        QCOMPARE(s.controller->autoWhiteBalance(s.f.ids).code, 0);
        // Called without running the event loop first, so nothing has been stored yet, however far
        // the worker has got with the first job.
        s.controller->shutdown();
        // Both tasks end as cancelled, the queued one included.
        QTRY_COMPARE(ended.count(), 2);
        for (const auto &args : ended)
            QCOMPARE(args.first().value<pk::services::TaskInfo>().state,
                     pk::services::TaskState::Cancelled);
        // Keeps the event loop running for a while, so that a result delivered late would show up
        // as a signal or as stored settings in the checks below.
        QTest::qWait(100);
        QCOMPARE(finished.count(), 0);
        QCOMPARE(s.tasks.runningCount(), 0);
        for (const qint64 id : s.f.ids)
            QCOMPARE(s.f.stored(id), DevelopSettings());
    }
};

// The class with Q_OBJECT is declared in a .cpp file, so moc's output has to be included after it;
// without that include the test does not link.
PK_TEST_CLASS(DevelopAutoTest)
#include "tst_developcontroller_auto.moc"
