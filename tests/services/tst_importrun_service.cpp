// The import and synchronisation tasks of the import service over a real
// catalog file: refusals, the order of its signals, previews, the worker's
// report and task state, folder synchronisation and a connection that
// cannot be opened.
#include "services/importservice.h"
#include "services/previewcache.h"
#include "services/renderservice.h"
#include "testmain.h"
#include "tst_importrun_fixture.h"

#include <QSignalSpy>
#include <QTest>

using namespace pk::services;
using pk::catalog::PhotoIds;
using pk::test::ImportTree;
using pk::test::wallClock;

namespace {

// Upper bound for waiting on importFinished. Past it the wait gives up and await returns an empty
// report, so a stuck import shows as a failed comparison instead of a hung test.
constexpr int kImportWaitMs = 30000;

// A photo tree and catalog with the service, its task manager and
// previews over them.
struct ServiceFixture : ImportTree
{
    // Declared before the render service, previews and import service, and so destroyed after
    // them: previews and the import service are built with a pointer to it.
    TaskManager tasks;
    std::unique_ptr<RenderService> render;
    std::unique_ptr<PreviewCache> previews;
    std::unique_ptr<ImportService> service;

    // The ImportTree base has already tried to create the catalog when this body runs. If that
    // failed, the three services stay null, which is why each test checks f.service before it uses
    // the fixture.
    ServiceFixture()
    {
        if (!catalog)
            return;
        render = std::make_unique<RenderService>(catalog.get());
        previews = std::make_unique<PreviewCache>(catalog.get(), render.get(), &tasks);
        service = std::make_unique<ImportService>(catalog.get(), &tasks, previews.get());
    }
    // Shuts the services down in the reverse order of their construction, while all of them and
    // the catalog still exist. The null checks cover a constructor that returned early.
    ~ServiceFixture()
    {
        if (service)
            service->shutdown();
        if (previews)
            previews->shutdown();
        if (render)
            render->shutdown();
    }

    // The spy has to be made before the import starts. A signal that has already arrived is taken
    // from the spy's list, because wait() only answers to a new emission and would otherwise sit
    // out the whole timeout.
    ImportReport await(QSignalSpy &finished)
    {
        if (finished.isEmpty() && !finished.wait(kImportWaitMs))
            return {};
        // Takes the first emission and ignores later ones, so a test that cares about a repeated
        // importFinished has to check the spy's size itself.
        return finished.first().first().value<ImportReport>();
    }

    // Catalogues the files of a folder in place, on the main connection.
    PhotoIds addInPlace(const QString &relative)
    {
        // importNow is static and runs to its end on the calling thread, so the ids are ready on
        // return and no importFinished of the service can be mistaken for that of the run under
        // test.
        return ImportService::importNow(*catalog, scan({relative}), ImportOptions{}, nullptr, {}, {}).photos;
    }
};

// Finds the task by id, since the same spy also collects the ends of other tasks, such as one for
// previews. Running stands for "no end seen yet", which lets QTRY_COMPARE call this again until
// the entry arrives.
TaskState finalState(const QSignalSpy &finishedTasks, quint64 taskId)
{
    for (const auto &args : finishedTasks) {
        const auto info = args.first().value<TaskInfo>();
        if (info.id == taskId)
            return info.state;
    }
    return TaskState::Running;
}

} // namespace

// Each test builds its own fixture, so no catalog, task or file carries over. The spies are
// declared after the fixture and are therefore gone before its services shut down.
class ImportRunServiceTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A refusal is answered at once through the OpResult with code 2, whereas a run that starts
    // returns code 0 and reports through importFinished.
    void refusals()
    {
        ServiceFixture f;
        QVERIFY(f.service);
        OpResult r = f.service->importCandidates({}, ImportOptions{});
        QCOMPARE(r.code, 2);
        QCOMPARE(r.taskId, quint64(0));
        QCOMPARE(r.message, QStringLiteral("No photo was chosen."));
        FolderDiff empty;
        empty.folderId = 1;
        r = f.service->synchronize(empty, SyncOptions{}, ImportOptions{});
        QCOMPARE(r.code, 2);
        QCOMPARE(r.message, QStringLiteral("The folder is already in step with the catalog."));
        f.jpeg(QStringLiteral("in/a.jpg"), wallClock(2024, 1, 1, 8, 0));
        // A real candidate is needed here: with an empty list the call could be refused for having
        // no photo, and the closing catalog would go untested.
        const auto candidates = f.scan({QStringLiteral("in")});
        // The fixture's destructor calls shutdown() again, so this also relies on a second call
        // being harmless.
        f.service->shutdown();
        r = f.service->importCandidates(candidates, ImportOptions{});
        QCOMPARE(r.code, 2);
        QCOMPARE(r.message, QStringLiteral("The catalog is being closed."));
    }

    void signalsAndPreviews_data()
    {
        QTest::addColumn<bool>("buildPreviews");
        QTest::newRow("previews") << true;
        QTest::newRow("no previews") << false;
    }
    // photosImported precedes the one importFinished; the task succeeds and
    // previews are asked for only when wanted.
    void signalsAndPreviews()
    {
        QFETCH(bool, buildPreviews);
        ServiceFixture f;
        QVERIFY(f.service);
        f.jpeg(QStringLiteral("in/a.jpg"), wallClock(2024, 1, 1, 8, 0), 10);
        f.jpeg(QStringLiteral("in/b.jpg"), wallClock(2024, 1, 1, 9, 0), 20);
        ImportOptions o;
        o.buildPreviews = buildPreviews;
        QList<int> order; // 1 photosImported, 2 importFinished
        connect(f.service.get(), &ImportService::photosImported, this, [&] { order.append(1); });
        connect(f.service.get(), &ImportService::importFinished, this, [&] { order.append(2); });
        // The spies are connected before the import starts, as a taskAdded emitted during
        // importCandidates would otherwise be missed.
        QSignalSpy added(&f.tasks, &TaskManager::taskAdded);
        QSignalSpy ended(&f.tasks, &TaskManager::taskFinished);
        QSignalSpy finished(f.service.get(), &ImportService::importFinished);
        const OpResult started = f.service->importCandidates(f.scan({QStringLiteral("in")}), o);
        QCOMPARE(started.code, 0);
        QVERIFY(started.taskId != 0);
        const ImportReport report = f.await(finished);
        QCOMPARE(report.taskId, started.taskId);
        QCOMPARE(report.photos.size(), 2);
        // The exact list also shows that two photos are announced by a single photosImported; one
        // signal for each photo would give 1, 1, 2.
        QCOMPARE(order, (QList<int>{1, 2}));
        // The task's end may be delivered after importFinished, so the state is polled rather than
        // read once.
        QTRY_COMPARE(finalState(ended, started.taskId), TaskState::Succeeded);
        QCOMPARE(added.first().first().value<TaskInfo>().title, QStringLiteral("Importing 2 photo(s)"));
        // With previews wanted, a second task joins the import's own, giving 2; without them the
        // import's task stays alone.
        QTRY_COMPARE(added.size(), buildPreviews ? 2 : 1);
        QCOMPARE(finished.size(), 1);
    }

    // A cancelled task ends cancelled, with the report marked so.
    void cancelledTaskEndsCancelled()
    {
        ServiceFixture f;
        QVERIFY(f.service);
        // The loop index reaches 39, so the minutes stay valid and the last argument ends at 195.
        // Each file gets its own date and its own contents.
        for (int i = 0; i < 40; ++i)
            f.jpeg(QStringLiteral("in/%1.jpg").arg(i), wallClock(2024, 1, 1, 8, i), i * 5);
        ImportOptions o;
        o.mode = 1;
        o.destinationRoot = f.path(QStringLiteral("out"));
        o.buildPreviews = false;
        QSignalSpy ended(&f.tasks, &TaskManager::taskFinished);
        QSignalSpy finished(f.service.get(), &ImportService::importFinished);
        const OpResult started = f.service->importCandidates(f.scan({QStringLiteral("in")}), o);
        // Cancelled right after the start, while the worker may already be running. How many
        // photos get in first depends on timing, so the test accepts any number below 40.
        f.tasks.requestCancel(started.taskId);
        const ImportReport report = f.await(finished);
        QVERIFY(report.cancelled);
        QVERIFY(report.photos.size() < 40);
        // What was imported before the cancel stays: if the report lists 7 photos, the catalog
        // must hold exactly 7.
        QCOMPARE(f.catalog->photoCount(), int(report.photos.size()));
        QTRY_COMPARE(finalState(ended, started.taskId), TaskState::Cancelled);
    }

    void synchronizeMissing_data()
    {
        QTest::addColumn<bool>("removeMissing");
        QTest::addColumn<bool>("folderGone");
        QTest::addColumn<int>("photosLeft");
        QTest::addColumn<bool>("folderFailure");
        // Two photos are catalogued and one file is deleted. Marking keeps both records, removing
        // leaves one, and with the whole folder gone both stay although removal was asked for.
        QTest::newRow("marked") << false << false << 2 << false;
        QTest::newRow("removed") << true << false << 1 << false;
        QTest::newRow("folder gone, marked") << true << true << 2 << true;
    }
    // Only the missing photos are marked; removing them is refused for a
    // folder that is gone.
    void synchronizeMissing()
    {
        QFETCH(bool, removeMissing);
        QFETCH(bool, folderGone);
        QFETCH(int, photosLeft);
        QFETCH(bool, folderFailure);
        ServiceFixture f;
        QVERIFY(f.service);
        f.jpeg(QStringLiteral("in/a.jpg"), wallClock(2024, 1, 1, 8, 0), 10);
        const QString b = f.jpeg(QStringLiteral("in/b.jpg"), wallClock(2024, 1, 1, 9, 0), 20);
        const PhotoIds ids = f.addInPlace(QStringLiteral("in"));
        QCOMPARE(ids.size(), 2);
        const auto folderId = f.catalog->photo(ids.first()).folderId;
        QVERIFY(QFile::remove(b));
        // Now a.jpg is gone as well, so both photos are missing and not just b.jpg.
        if (folderGone)
            QVERIFY(QDir(f.path(QStringLiteral("in"))).removeRecursively());
        const FolderDiff diff = ImportService::computeFolderDiff(*f.catalog, folderId, true, nullptr);
        QVERIFY(!diff.missingPhotos.isEmpty());
        SyncOptions sync;
        sync.removeMissing = removeMissing;
        QSignalSpy finished(f.service.get(), &ImportService::importFinished);
        QCOMPARE(f.service->synchronize(diff, sync, ImportOptions{}).code, 0);
        const ImportReport report = f.await(finished);
        QCOMPARE(f.catalog->photoCount(), photosLeft);
        for (const auto id : ids) {
            const auto record = f.catalog->photo(id);
            // A photo taken out of the catalog reads back as a record with id 0 and has no missing
            // flag to compare.
            if (record.id == 0)
                continue;
            // Compared in both directions: a missing photo has to be marked, and one still on disk
            // must not be.
            QCOMPARE(record.missing, diff.missingPhotos.contains(id));
        }
        QCOMPARE(report.failures.size(), folderFailure ? 1 : 0);
        if (folderFailure)
            QCOMPARE(report.failures.first().message,
                     QStringLiteral("The folder is not on disk; its photos were marked missing, not removed."));
    }

    // Changed photos are read again without taking their keywords; new
    // files are added in place even when the options ask for a copy.
    void synchronizeChangedAndNew()
    {
        ServiceFixture f;
        QVERIFY(f.service);
        const QString a = f.jpeg(QStringLiteral("in/a.jpg"), wallClock(2024, 1, 1, 8, 0), 10);
        const PhotoIds ids = f.addInPlace(QStringLiteral("in"));
        QCOMPARE(ids.size(), 1);
        const auto before = f.catalog->photo(ids.first());
        // Other contents, another date and 1000 extra bytes, so that size, fingerprint and capture
        // time can each be seen to change.
        QVERIFY(pk::test::writeBytes(a, pk::test::jpegWithDate(wallClock(2023, 6, 1, 12, 0), 200)
                                            + QByteArray(1000, '\0')));
        // An hour ahead, so the modification time differs from the catalogued one even when the
        // rewrite follows within the same clock tick.
        QVERIFY(pk::test::setModified(a, QDateTime::currentDateTime().addSecs(3600)));
        // Written after the photo was catalogued, so the keyword could only reach the catalog
        // through the second reading.
        QVERIFY(pk::test::writeKeywordSidecar(f.path(QStringLiteral("in/a.xmp")), {QStringLiteral("Ignored")}));
        f.jpeg(QStringLiteral("in/new.jpg"), wallClock(2024, 1, 2, 8, 0), 90);
        const FolderDiff diff = ImportService::computeFolderDiff(*f.catalog, before.folderId, true, nullptr);
        QCOMPARE(diff.changedPhotos, ids);
        QCOMPARE(diff.newFiles.size(), 1);
        ImportOptions o;
        o.mode = 1;
        o.destinationRoot = f.path(QStringLiteral("out"));
        QSignalSpy finished(f.service.get(), &ImportService::importFinished);
        QCOMPARE(f.service->synchronize(diff, SyncOptions{}, o).code, 0);
        const ImportReport report = f.await(finished);
        QVERIFY2(report.failures.isEmpty(), qPrintable(pk::test::failureMessages(report).join('\n')));
        // The report lists the newly added photo only; a.jpg, which was read again, is not counted
        // among the photos.
        QCOMPARE(report.photos.size(), 1);
        QCOMPARE(f.catalog->photo(report.photos.first()).folderPath, f.clean(QStringLiteral("in")));
        const auto after = f.catalog->photo(ids.first());
        QVERIFY(after.fileSize != before.fileSize);
        QVERIFY(after.fingerprint != before.fingerprint);
        // The date comes from the rewritten file, while the check below shows that the sidecar's
        // keyword was left out.
        QCOMPARE(after.captureTime, wallClock(2023, 6, 1, 12, 0));
        QVERIFY(f.keywordNames(ids.first()).isEmpty());
        // The copy's destination is not even created, although the options name it.
        QVERIFY(!QFileInfo::exists(f.path(QStringLiteral("out"))));
    }

    // A worker that cannot open its connection reports that failure and its
    // task fails.
    void connectionFailureFailsTask()
    {
        ServiceFixture f;
        QVERIFY(f.service);
        f.jpeg(QStringLiteral("in/a.jpg"), wallClock(2024, 1, 1, 8, 0));
        // Scanned while the catalog is still on disk, since the scan looks things up in it.
        const auto candidates = f.scan({QStringLiteral("in")});
        const QString catalogPath = f.catalog->path();
        // The catalog's folder goes with everything in it (the file, its WAL
        // files and the writer lock), so no second connection can open.
        QVERIFY(QDir(QFileInfo(catalogPath).absolutePath()).removeRecursively());
        QSignalSpy ended(&f.tasks, &TaskManager::taskFinished);
        QSignalSpy finished(f.service.get(), &ImportService::importFinished);
        const OpResult started = f.service->importCandidates(candidates, ImportOptions{});
        const ImportReport report = f.await(finished);
        QCOMPARE(report.taskId, started.taskId);
        QCOMPARE(report.failures.size(), 1);
        // The failure concerns the run as a whole and no single photo, hence the empty path.
        QVERIFY(report.failures.first().path.isEmpty());
        QVERIFY(!report.failures.first().message.isEmpty());
        QVERIFY(report.photos.isEmpty());
        QTRY_COMPARE(finalState(ended, started.taskId), TaskState::Failed);
    }
};

PK_TEST_CLASS(ImportRunServiceTest)

#include "tst_importrun_service.moc"
