// The import service object with a real catalog file and task manager: the
// asynchronous scan's signals and task, cancelling, a catalog that cannot be
// opened, the asynchronous comparison and the shutdown.
#include "services/importservice.h"
#include "testmain.h"
#include "tst_importscan_fixture.h"

#include <QSignalSpy>
#include <QTest>

using namespace pk::services;
using pk::catalog::Catalog;
using pk::test::ScanTree;
using pk::test::wallClock;

namespace {

// Upper limit in milliseconds for one wait. A wait returns as soon as its signal arrives, so the
// length only costs time when a test fails.
constexpr int kServiceWaitMs = 30000;

// A catalog beside a tree of photos, with the service over both.
struct ScanServiceFixture
{
    // The order of these members matters. The service holds plain pointers to the catalog and the
    // task manager, so it is declared last and destroyed first; the tree goes last, because its
    // directory holds the catalog file.
    ScanTree tree;
    std::unique_ptr<Catalog> catalog;
    TaskManager tasks;
    std::unique_ptr<ImportService> service;

    // Without a catalog no service is made, so a test that has verified f.service may also use
    // f.catalog.
    ScanServiceFixture()
    {
        catalog = Catalog::create(tree.path(QStringLiteral("test.pkcat")));
        if (catalog)
            service = std::make_unique<ImportService>(catalog.get(), &tasks, nullptr);
    }
    // Stops the work before any member is destroyed. The service may already be gone, as when a
    // test resets the pointer itself, hence the check.
    ~ScanServiceFixture()
    {
        if (service)
            service->shutdown();
    }
};

// Argument 0 of scanFinished is the request id and argument 1 the list. The index picks the
// emission, which must already have been recorded, so call this only after a successful wait.
QList<ImportCandidate> candidatesOf(const QSignalSpy &spy, int index = 0)
{
    return spy.at(index).at(1).value<QList<ImportCandidate>>();
}

} // namespace

// The waits run an event loop, through which the asynchronous results arrive. A spy records only
// what is emitted after its creation, so each one is set up before the call it observes.
class ImportServiceScanTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // 0 of 0 first, one report per chunk of 128, then one scanFinished; the
    // task "Looking for photos" ends as succeeded.
    void scanReportsProgressThenFinishesOnce()
    {
        ScanServiceFixture f;
        QVERIFY(f.service);
        // One encoded JPEG is written under all names. The files are identical in content, and the
        // scan is still expected to list every one of them.
        const QByteArray bytes = pk::test::jpegWithDate(wallClock(2020, 1, 1, 0, 0));
        // 130 files are one full chunk of 128 and a second chunk of 2. The numbers are padded to
        // three digits, f000.jpg to f129.jpg.
        for (int i = 0; i < 130; ++i)
            QVERIFY(pk::test::writeBytes(f.tree.path(QStringLiteral("card/f%1.jpg").arg(i, 3, 10, QLatin1Char('0'))), bytes));
        QSignalSpy progress(f.service.get(), &ImportService::scanProgress);
        QSignalSpy finished(f.service.get(), &ImportService::scanFinished);
        QSignalSpy added(&f.tasks, &TaskManager::taskAdded);
        QSignalSpy ended(&f.tasks, &TaskManager::taskFinished);

        const quint64 id = f.service->scan({f.tree.path(QStringLiteral("card"))}, ScanOptions());
        QVERIFY(id != 0);
        QVERIFY(finished.wait(kServiceWaitMs));
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(0).value<quint64>(), id);
        const QList<ImportCandidate> list = candidatesOf(finished);
        QCOMPARE(list.size(), 130);
        QVERIFY(!list.first().fingerprint.isEmpty());

        QCOMPARE(progress.count(), 3);
        // Each pair is the number done and the total: 0 of 0 at the start, 128 of 130 after the
        // full chunk, 130 of 130 after the remaining 2.
        const int expected[3][2] = {{0, 0}, {128, 130}, {130, 130}};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(progress.at(i).at(0).value<quint64>(), id);
            QCOMPARE(progress.at(i).at(1).toInt(), expected[i][0]);
            QCOMPARE(progress.at(i).at(2).toInt(), expected[i][1]);
        }
        QCOMPARE(added.count(), 1);
        QCOMPARE(added.at(0).at(0).value<TaskInfo>().title, QStringLiteral("Looking for photos"));
        // The task may have ended while the test was still waiting for scanFinished. A plain wait
        // would then look for a second signal and time out, so the count is checked first.
        QVERIFY(ended.count() == 1 || ended.wait(kServiceWaitMs));
        QCOMPARE(ended.at(0).at(0).value<TaskInfo>().state, TaskState::Succeeded);
        // Gives a second scanFinished 200 ms to turn up; the wait has to time out.
        QVERIFY(!finished.wait(200));
    }

    // The task is cancelled the moment it is registered, before the worker
    // is started: the worker reports 0 of 0 once and delivers an empty list.
    void scanCancelledBeforeItStartsDeliversNothing()
    {
        ScanServiceFixture f;
        QVERIFY(f.service);
        f.tree.jpeg(QStringLiteral("card/a.jpg"));
        // Must be connected before scan, which registers the task. The handler runs within the
        // emission of taskAdded, so the request to cancel is in place before scan returns.
        QObject::connect(&f.tasks, &TaskManager::taskAdded, &f.tasks,
                         [&f](const TaskInfo &task) { f.tasks.requestCancel(task.id); });
        QSignalSpy progress(f.service.get(), &ImportService::scanProgress);
        QSignalSpy finished(f.service.get(), &ImportService::scanFinished);
        QSignalSpy ended(&f.tasks, &TaskManager::taskFinished);

        const quint64 id = f.service->scan({f.tree.path(QStringLiteral("card"))}, ScanOptions());
        QVERIFY(finished.wait(kServiceWaitMs));
        // A cancelled scan still answers under the id that scan returned, so a caller waiting for
        // that id is not left hanging.
        QCOMPARE(finished.at(0).at(0).value<quint64>(), id);
        QVERIFY(candidatesOf(finished).isEmpty());
        QCOMPARE(progress.count(), 1);
        QCOMPARE(progress.at(0).at(1).toInt(), 0);
        QCOMPARE(progress.at(0).at(2).toInt(), 0);
        QVERIFY(ended.count() == 1 || ended.wait(kServiceWaitMs));
        QCOMPARE(ended.at(0).at(0).value<TaskInfo>().state, TaskState::Cancelled);
    }

    // Whenever cancelScan lands, the scan ends with an empty list, once.
    void cancelScanDeliversAnEmptyList()
    {
        ScanServiceFixture f;
        QVERIFY(f.service);
        // Enough files to give the worker something to do; the junk content does not matter, as no
        // candidate may be delivered.
        for (int i = 0; i < 300; ++i)
            f.tree.junk(QStringLiteral("card/f%1.jpg").arg(i));
        QSignalSpy finished(f.service.get(), &ImportService::scanFinished);
        const quint64 id = f.service->scan({f.tree.path(QStringLiteral("card"))}, ScanOptions());
        // No event loop runs between scan and this call, so even a scan whose worker is already
        // done has not delivered its result yet and must still come out empty.
        f.service->cancelScan(id);
        f.service->cancelScan(id + 100); // unknown: ignored
        QVERIFY(finished.wait(kServiceWaitMs));
        QCOMPARE(finished.at(0).at(0).value<quint64>(), id);
        QVERIFY(candidatesOf(finished).isEmpty());
        f.service->cancelScan(id); // delivered: ignored
        QVERIFY(!finished.wait(200));
        QCOMPARE(finished.count(), 1);
    }

    // The worker's connection cannot be opened (the catalog file has moved
    // away under the open main connection): the scan still lists and
    // prepares the files, without catalog checks.
    void scanWithoutCatalogConnectionGoesOn()
    {
        ScanServiceFixture f;
        QVERIFY(f.service);
        const QString photo = f.tree.jpeg(QStringLiteral("lib/a.jpg"));
        const qint64 folder = f.catalog->ensureFolder(f.tree.clean(QStringLiteral("lib")));
        // The record has the real size, time and fingerprint, so the first scan can recognise the
        // file.
        QVERIFY(f.catalog->addPhoto(pk::test::recordFor(folder, photo)) != 0);
        // With the catalog in place the scan finds the photo catalogued.
        QSignalSpy finished(f.service.get(), &ImportService::scanFinished);
        f.service->scan({f.tree.path(QStringLiteral("lib"))}, ScanOptions());
        QVERIFY(finished.wait(kServiceWaitMs));
        QCOMPARE(candidatesOf(finished).size(), 1);
        QVERIFY(candidatesOf(finished).first().inCatalog);

        QVERIFY(QFile::rename(f.catalog->path(), f.tree.path(QStringLiteral("moved.pkcat"))));
        // Confirms the premise of the second scan: a further connection to the old path really
        // fails.
        QVERIFY(!Catalog::openSecondary(f.catalog->path()));
        f.service->scan({f.tree.path(QStringLiteral("lib"))}, ScanOptions());
        QVERIFY(finished.wait(kServiceWaitMs));
        // The spy still holds the first scan's result at index 0, so the second scan's is at index
        // 1.
        const QList<ImportCandidate> list = candidatesOf(finished, 1);
        QCOMPARE(list.size(), 1);
        // The same photo was in the catalog a moment ago. Without a connection it counts as not
        // catalogued, while the values read from the file are still filled in.
        QVERIFY(!list.first().inCatalog);
        QVERIFY(!list.first().fingerprint.isEmpty());
        // The JPEG was written without an EXIF date, so a valid time here has to come from another
        // source.
        QVERIFY(list.first().captureTime.isValid());
    }

    // Scans and comparisons draw their ids from one sequence starting at 1.
    void scansAndComparisonsShareOneIdSequence()
    {
        ScanServiceFixture f;
        QVERIFY(f.service);
        QSignalSpy scans(f.service.get(), &ImportService::scanFinished);
        QSignalSpy diffs(f.service.get(), &ImportService::folderDiffReady);
        // None of the three requests has anything to find: a folder that does not exist, a folder
        // id that is not catalogued and an empty list of sources. Each still gets an id and an
        // answer.
        const quint64 a = f.service->scan({f.tree.path(QStringLiteral("none"))}, ScanOptions());
        const quint64 b = f.service->compareFolder(42, true);
        const quint64 c = f.service->scan({}, ScanOptions());
        QCOMPARE(a, quint64(1));
        QCOMPARE(b, quint64(2));
        QCOMPARE(c, quint64(3));
        // One wait can return after the first of the two signals, so the loop goes on until both
        // are there.
        while (scans.count() < 2)
            QVERIFY(scans.wait(kServiceWaitMs));
        // The comparison may have been delivered while the loop above waited for the scans.
        QVERIFY(diffs.count() == 1 || diffs.wait(kServiceWaitMs));
        QCOMPARE(diffs.at(0).at(0).value<quint64>(), b);
    }

    // The asynchronous comparison delivers computeFolderDiff's result under
    // its request id; an unknown folder carries its id and nothing else.
    void compareFolderDeliversTheDiff()
    {
        ScanServiceFixture f;
        QVERIFY(f.service);
        const QString kept = f.tree.jpeg(QStringLiteral("lib/kept.jpg"));
        f.tree.jpeg(QStringLiteral("lib/new.jpg"), QDateTime(), 50);
        const qint64 folder = f.catalog->ensureFolder(f.tree.clean(QStringLiteral("lib")));
        const qint64 keptId = f.catalog->addPhoto(pk::test::recordFor(folder, kept));
        // Copied from the kept file and renamed, so size, time and fingerprint all match a file
        // that is present. The photo is still missing, because no file has its name.
        pk::catalog::PhotoRecord gone = pk::test::recordFor(folder, kept);
        gone.fileName = QStringLiteral("gone.jpg");
        const qint64 goneId = f.catalog->addPhoto(gone);
        QVERIFY(keptId && goneId);

        QSignalSpy diffs(f.service.get(), &ImportService::folderDiffReady);
        const quint64 id = f.service->compareFolder(folder, true);
        // A second request is made while the first is still open. The loop below tells the results
        // apart by request id, so they may arrive in either order.
        const quint64 unknown = f.service->compareFolder(folder + 1000, false);
        while (diffs.count() < 2)
            QVERIFY(diffs.wait(kServiceWaitMs));
        for (const QList<QVariant> &signal : std::as_const(diffs)) {
            const quint64 request = signal.at(0).value<quint64>();
            const FolderDiff diff = signal.at(1).value<FolderDiff>();
            if (request == id) {
                QCOMPARE(diff.folderId, folder);
                QCOMPARE(diff.folderPath, f.tree.clean(QStringLiteral("lib")));
                QCOMPARE(diff.newFiles, QStringList{f.tree.clean(QStringLiteral("lib/new.jpg"))});
                QCOMPARE(diff.missingPhotos, pk::catalog::PhotoIds{goneId});
                QVERIFY(diff.changedPhotos.isEmpty());
            } else {
                QCOMPARE(request, unknown);
                QCOMPARE(diff.folderId, folder + 1000);
                QVERIFY(diff.folderPath.isEmpty());
                // The value passed with the request comes back even though the folder is unknown.
                QVERIFY(!diff.includeSubfolders);
                QVERIFY(diff.isEmpty());
            }
        }
    }

    // After shutdown nothing starts and nothing is emitted; a second
    // shutdown and the destructor after it are harmless.
    void nothingAfterShutdown()
    {
        ScanServiceFixture f;
        QVERIFY(f.service);
        f.tree.jpeg(QStringLiteral("card/a.jpg"));
        const qint64 folder = f.catalog->ensureFolder(f.tree.clean(QStringLiteral("card")));
        f.service->shutdown();
        QSignalSpy progress(f.service.get(), &ImportService::scanProgress);
        QSignalSpy finished(f.service.get(), &ImportService::scanFinished);
        QSignalSpy diffs(f.service.get(), &ImportService::folderDiffReady);
        QSignalSpy added(&f.tasks, &TaskManager::taskAdded);
        // 0 stands for a request that was not started; real ids begin at 1.
        QCOMPARE(f.service->scan({f.tree.path(QStringLiteral("card"))}, ScanOptions()), quint64(0));
        QCOMPARE(f.service->compareFolder(folder, true), quint64(0));
        // What a caller would pass on after a refused scan; it must have no effect.
        f.service->cancelScan(0);
        // The event loop runs for 300 ms here, so stray signals of the other kinds would also have
        // arrived before their counts are checked.
        QVERIFY(!finished.wait(300));
        QCOMPARE(progress.count(), 0);
        QCOMPARE(diffs.count(), 0);
        QCOMPARE(added.count(), 0);
        // The second call; the fixture's destructor then makes a third.
        f.service->shutdown();
    }

    // A scan still running when the service shuts down delivers nothing,
    // and its task is finished (as cancelled, unless it was already done).
    void shutdownDuringScanDeliversNothing()
    {
        ScanServiceFixture f;
        QVERIFY(f.service);
        const QByteArray bytes = pk::test::jpegWithDate(wallClock(2020, 1, 1, 0, 0));
        // Real JPEGs in this number keep the scan busy, so that shutdown is likely to meet it at
        // work.
        for (int i = 0; i < 400; ++i)
            QVERIFY(pk::test::writeBytes(f.tree.path(QStringLiteral("card/f%1.jpg").arg(i)), bytes));
        QSignalSpy finished(f.service.get(), &ImportService::scanFinished);
        QSignalSpy ended(&f.tasks, &TaskManager::taskFinished);
        const quint64 id = f.service->scan({f.tree.path(QStringLiteral("card"))}, ScanOptions());
        QVERIFY(id != 0);
        // Called before any event loop has run, so a result that was already prepared must be
        // dropped as well.
        f.service->shutdown();
        QVERIFY(!finished.wait(300));
        // The task has to end exactly once although the scan's result is withheld; otherwise the
        // task manager would go on counting it as running.
        QCOMPARE(ended.count(), 1);
        QCOMPARE(f.tasks.runningCount(), 0);
    }

    // Deletes the service with a scan and a comparison possibly under way and without calling
    // shutdown first. There is nothing to compare afterwards: the test passes if the deletion
    // neither hangs nor crashes.
    void destructorStopsRunningWork()
    {
        ScanServiceFixture f;
        QVERIFY(f.service);
        for (int i = 0; i < 200; ++i)
            f.tree.junk(QStringLiteral("card/f%1.jpg").arg(i));
        f.service->scan({f.tree.path(QStringLiteral("card"))}, ScanOptions());
        f.service->compareFolder(1, true);
        f.service.reset();
        // Lets events that are already queued be processed now that the service is gone, while the
        // catalog and the task manager still exist.
        QTest::qWait(0);
    }
};

PK_TEST_CLASS(ImportServiceScanTest)

#include "tst_importscan_service.moc"
