// Moving photos with their sidecars and companions on disk, on tmpfs and
// between the two: conflicts, partial moves, virtual copies, cancelling and
// shutting down, with the catalog checked against the files after each run.
#include "taskend.h"
#include "tst_fileoperations_fixture.h"

using namespace pk::services;
using namespace pk::test;
using pk::catalog::PhotoId;
using pk::catalog::PhotoIds;

namespace {

// Where each run's photos start and end: both on one file system, or the
// destination on the other one (a copy, verified, then the source removed).
void addVolumeColumns()
{
    // The two columns are fetched by these exact names in each test that uses the rows, so
    // renaming one here means renaming it in every QFETCH.
    QTest::addColumn<QString>("sourceFs");
    QTest::addColumn<QString>("destinationFs");
    QTest::newRow("disk") << "disk" << "disk";
    QTest::newRow("tmpfs") << "tmpfs" << "tmpfs";
    // A rename cannot cross file systems, so only this row makes the service copy and then remove
    // the source.
    QTest::newRow("tmpfs to disk") << "tmpfs" << "disk";
}

// A destination folder on the chosen file system, kept for the test.
struct Destination
{
    // Stays null when both sides share a file system. Otherwise it owns the second temporary
    // folder, which is deleted with this object, so the object has to outlive all checks on the
    // moved files.
    std::unique_ptr<QTemporaryDir> other;
    // Only a name at this point: nothing here creates the "dest" folder, so the move itself has
    // to.
    QString path;

    Destination(const FileOpsFixture &f, const QString &sourceFs, const QString &destinationFs)
    {
        if (sourceFs == destinationFs) {
            // Below the fixture's root, so it is removed together with the fixture's own folder.
            path = f.path(QStringLiteral("dest"));
        } else {
            other = temporaryFolderOn(destinationFs);
            path = other->path() + QStringLiteral("/dest");
        }
    }
};

} // namespace

// Checks photo moves from the outside: each test builds its own fixture, attaches a spy to the
// service's finished signal, calls movePhotos and then compares three things that must agree,
// namely the report, the files on disk and the paths in the catalog. The immediate result only
// tells whether the run was accepted; what happened to each photo comes later in the report, which
// needs the event loop that waitForReport runs. Spies are therefore created before the move
// starts.
class TestFileOperationsMove : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void movesFilesAndRecordsThem_data() { addVolumeColumns(); }
    void movesFilesAndRecordsThem()
    {
        QFETCH(QString, sourceFs);
        QFETCH(QString, destinationFs);
        FileOpsFixture f(sourceFs);
        QVERIFY(f.valid());
        Destination dest(f, sourceFs, destinationFs);
        // Four files for two photos: the NEF brings IMG_1.xmp and IMG_1.JPG. The NEF holds JPEG
        // data; its suffix alone makes the fixture record it as raw.
        const PhotoId raw = f.addPhoto(QStringLiteral("a"), QStringLiteral("IMG_1.NEF"), true, QStringLiteral("IMG_1.JPG"));
        const PhotoId plain = f.addPhoto(QStringLiteral("a"), QStringLiteral("IMG_2.jpg"));
        // Read now, because the source is gone after the move.
        const QByteArray bytes = readBytes(f.path(QStringLiteral("a/IMG_1.NEF")));

        QSignalSpy spy(f.ops.get(), &FileOperations::finished);
        QSignalSpy ended(f.tasks.get(), &TaskManager::taskFinished);
        // The trailing slash is deliberate: the paths expected below have a single slash, so the
        // service has to normalise the folder it is given.
        const OpResult started = f.ops->movePhotos({raw, plain}, dest.path + QStringLiteral("/"));
        QCOMPARE(started.code, 0);
        QVERIFY(started.taskId != 0);
        const FileOpReport report = f.waitForReport(spy);
        QCOMPARE(report.operation, QStringLiteral("move"));
        QCOMPARE(report.taskId, started.taskId);
        QCOMPARE(report.photos, (PhotoIds{raw, plain}));
        QCOMPARE(failureMessages(report), QStringList());
        QVERIFY(!report.cancelled);

        // Both sides are checked, since a copy that left its source behind would pass the first
        // check alone.
        for (const char *name : {"IMG_1.NEF", "IMG_1.xmp", "IMG_1.JPG", "IMG_2.jpg"}) {
            QVERIFY2(QFileInfo(dest.path + "/" + QString::fromLatin1(name)).isFile(), name);
            QVERIFY2(!QFileInfo::exists(f.path("a/") + QString::fromLatin1(name)), name);
        }
        QCOMPARE(readBytes(dest.path + QStringLiteral("/IMG_1.NEF")), bytes);
        QCOMPARE(f.filePathOf(raw), dest.path + QStringLiteral("/IMG_1.NEF"));
        QCOMPARE(f.filePathOf(plain), dest.path + QStringLiteral("/IMG_2.jpg"));
        // The companion is recorded by bare file name, so the value stays the same while the
        // folder changes.
        QCOMPARE(f.catalog->photo(raw).sidecarJpeg, QStringLiteral("IMG_1.JPG"));
        // Retried because the report may arrive before the task is marked as ended.
        QTRY_COMPARE(pk::test::taskEndState(ended, started.taskId), TaskState::Succeeded);
        // waitForReport took the first report out of the spy, so an empty spy means the run
        // reported exactly once.
        QCOMPARE(spy.size(), 0);
    }

    void moveIntoOwnFolderChangesNothing()
    {
        FileOpsFixture f;
        QVERIFY(f.valid());
        const PhotoId id = f.addPhoto(QStringLiteral("a"), QStringLiteral("IMG_1.jpg"), true);
        const QDateTime before = QFileInfo(f.path(QStringLiteral("a/IMG_1.jpg"))).lastModified();
        QSignalSpy spy(f.ops.get(), &FileOperations::finished);
        QSignalSpy ended(f.tasks.get(), &TaskManager::taskFinished);
        // "a/./" is the photo's own folder spelled differently; comparing the raw strings would
        // not recognise it.
        const OpResult started = f.ops->movePhotos({id}, f.path(QStringLiteral("a/./")));
        const FileOpReport report = f.waitForReport(spy);
        QCOMPARE(started.code, 0);
        // A photo that is already in place counts neither as moved nor as failed. An empty report
        // is also what waitForReport returns on a timeout, so the Succeeded state checked at the
        // end is what shows that the run finished.
        QVERIFY(report.photos.isEmpty());
        QVERIFY(report.failures.isEmpty());
        QVERIFY(!report.cancelled);
        QCOMPARE(f.filePathOf(id), f.path(QStringLiteral("a/IMG_1.jpg")));
        // An unchanged time shows that the file was not written anew.
        QCOMPARE(QFileInfo(f.path(QStringLiteral("a/IMG_1.jpg"))).lastModified(), before);
        QVERIFY(QFileInfo(f.path(QStringLiteral("a/IMG_1.xmp"))).isFile());
        QTRY_COMPARE(pk::test::taskEndState(ended, started.taskId), TaskState::Succeeded);
    }

    void masterAndVirtualCopyMoveOnce()
    {
        FileOpsFixture f;
        QVERIFY(f.valid());
        const PhotoId master = f.addPhoto(QStringLiteral("a"), QStringLiteral("IMG_1.jpg"), true);
        const PhotoId copy = f.catalog->createVirtualCopy(master, QStringLiteral("bw"));
        QVERIFY(copy != 0);
        QSignalSpy spy(f.ops.get(), &FileOperations::finished);
        // Three entries, but one file: the copy shares its master's file and is also listed twice.
        // Moving per entry would find the source gone the second time.
        QCOMPARE(f.ops->movePhotos({copy, master, copy}, f.path(QStringLiteral("b"))).code, 0);
        const FileOpReport report = f.waitForReport(spy);
        // The report names the master even though the request began with the copy.
        QCOMPARE(report.photos, PhotoIds{master});
        QCOMPARE(failureMessages(report), QStringList());
        QVERIFY(QFileInfo(f.path(QStringLiteral("b/IMG_1.jpg"))).isFile());
        QVERIFY(QFileInfo(f.path(QStringLiteral("b/IMG_1.xmp"))).isFile());
        QCOMPARE(f.filePathOf(master), f.path(QStringLiteral("b/IMG_1.jpg")));
        // The copy's path follows without a move of its own.
        QCOMPARE(f.filePathOf(copy), f.path(QStringLiteral("b/IMG_1.jpg")));
    }

    void conflictInDestinationMovesNothingOfThePhoto_data()
    {
        QTest::addColumn<QString>("blocking");
        // Both rows block a file that accompanies the photo, while the name IMG_1.NEF stays free
        // in the destination. The conflict has to be found before the photo itself is moved.
        QTest::newRow("sidecar already there") << "IMG_1.xmp";
        QTest::newRow("companion already there") << "IMG_1.JPG";
    }
    void conflictInDestinationMovesNothingOfThePhoto()
    {
        QFETCH(QString, blocking);
        FileOpsFixture f;
        QVERIFY(f.valid());
        const PhotoId id = f.addPhoto(QStringLiteral("a"), QStringLiteral("IMG_1.NEF"), true, QStringLiteral("IMG_1.JPG"));
        const PhotoId other = f.addPhoto(QStringLiteral("a"), QStringLiteral("IMG_2.jpg"));
        QVERIFY(writeBytes(f.path(QStringLiteral("b/")) + blocking, "theirs"));
        QSignalSpy spy(f.ops.get(), &FileOperations::finished);
        QCOMPARE(f.ops->movePhotos({id, other}, f.path(QStringLiteral("b"))).code, 0);
        const FileOpReport report = f.waitForReport(spy);

        // The message names the blocking file, for example "IMG_1.xmp already exists in the
        // destination.", while the failure's path below is that of the photo.
        QCOMPARE(failureMessages(report), QStringList{blocking + QStringLiteral(" already exists in the destination.")});
        QCOMPARE(report.failures.first().photo, id);
        QCOMPARE(report.failures.first().path, f.path(QStringLiteral("a/IMG_1.NEF")));
        // One photo's conflict does not stop the rest of the run.
        QCOMPARE(report.photos, PhotoIds{other});
        for (const char *name : {"IMG_1.NEF", "IMG_1.xmp", "IMG_1.JPG"})
            QVERIFY2(QFileInfo(f.path("a/") + QString::fromLatin1(name)).isFile(), name);
        QVERIFY(!QFileInfo::exists(f.path(QStringLiteral("b/IMG_1.NEF"))));
        // The file that was there first keeps its content.
        QCOMPARE(readBytes(f.path(QStringLiteral("b/")) + blocking), QByteArray("theirs"));
        QCOMPARE(f.filePathOf(id), f.path(QStringLiteral("a/IMG_1.NEF")));
    }

    void companionThatCannotMoveLeavesThePhotoMoved_data() { addVolumeColumns(); }
    void companionThatCannotMoveLeavesThePhotoMoved()
    {
        QFETCH(QString, sourceFs);
        QFETCH(QString, destinationFs);
        // Without root, Locked takes write permission from the whole folder, which would hold back
        // the NEF and the sidecar as well as the companion.
        if (geteuid() != 0)
            QSKIP("locking one file of a folder needs the immutable attribute, which needs root");
        FileOpsFixture f(sourceFs);
        QVERIFY(f.valid());
        Destination dest(f, sourceFs, destinationFs);
        const PhotoId id = f.addPhoto(QStringLiteral("a"), QStringLiteral("IMG_1.NEF"), true, QStringLiteral("IMG_1.JPG"));
        Locked lock(f.path(QStringLiteral("a/IMG_1.JPG")));
        // False when chattr failed; without the lock the companion would simply move and the test
        // would prove nothing.
        QVERIFY(lock.active());
        QSignalSpy spy(f.ops.get(), &FileOperations::finished);
        QCOMPARE(f.ops->movePhotos({id}, dest.path).code, 0);
        const FileOpReport report = f.waitForReport(spy);
        lock.release();

        // The same photo appears among the moved ones and in the failures: the photo file decides
        // whether it counts as moved, the companion only adds a failure.
        QCOMPARE(report.photos, PhotoIds{id});
        QCOMPARE(report.failures.size(), 1);
        QCOMPARE(report.failures.first().photo, id);
        // Only the fixed beginning is compared, as the rest carries the cause.
        QVERIFY2(report.failures.first().message.startsWith(
                     QStringLiteral("The photo was moved, but not everything that belongs to it: ")),
                 qPrintable(report.failures.first().message));
        QVERIFY(report.failures.first().message.contains(QStringLiteral("IMG_1.JPG")));
        QVERIFY(QFileInfo(dest.path + QStringLiteral("/IMG_1.NEF")).isFile());
        QVERIFY(QFileInfo(dest.path + QStringLiteral("/IMG_1.xmp")).isFile());
        QVERIFY(QFileInfo(f.path(QStringLiteral("a/IMG_1.JPG"))).isFile());
        // Matters most between file systems, where the companion can be copied although its source
        // cannot be removed: no such copy may stay behind.
        QVERIFY(!QFileInfo::exists(dest.path + QStringLiteral("/IMG_1.JPG")));
        QCOMPARE(f.filePathOf(id), dest.path + QStringLiteral("/IMG_1.NEF"));
    }

    void secondOfTwoSameNamedPhotosStays()
    {
        FileOpsFixture f;
        QVERIFY(f.valid());
        const PhotoId first = f.addPhoto(QStringLiteral("a"), QStringLiteral("IMG_1.jpg"));
        // Same name in another folder. The destination starts out empty, so the conflict arises
        // only once the first photo has arrived there.
        const PhotoId second = f.addPhoto(QStringLiteral("b"), QStringLiteral("IMG_1.jpg"), true);
        QSignalSpy spy(f.ops.get(), &FileOperations::finished);
        QCOMPARE(f.ops->movePhotos({first, second}, f.path(QStringLiteral("c"))).code, 0);
        const FileOpReport report = f.waitForReport(spy);
        QCOMPARE(report.photos, PhotoIds{first});
        QCOMPARE(failureMessages(report), QStringList{f.path(QStringLiteral("c/IMG_1.jpg")) + " already exists."});
        QCOMPARE(report.failures.first().photo, second);
        QVERIFY(QFileInfo(f.path(QStringLiteral("b/IMG_1.jpg"))).isFile());
        // IMG_1.xmp would be free in c, as the first photo has no sidecar, yet it must stay beside
        // its photo.
        QVERIFY(QFileInfo(f.path(QStringLiteral("b/IMG_1.xmp"))).isFile());
        QCOMPARE(f.filePathOf(first), f.path(QStringLiteral("c/IMG_1.jpg")));
        QCOMPARE(f.filePathOf(second), f.path(QStringLiteral("b/IMG_1.jpg")));
    }

    void unwritableDestinationMovesNothing()
    {
        FileOpsFixture f;
        QVERIFY(f.valid());
        const PhotoId id = f.addPhoto(QStringLiteral("a"), QStringLiteral("IMG_1.jpg"), true);
        // The folder has to exist before it is locked; Locked then locks the folder itself, which
        // works with and without root.
        QVERIFY(QDir().mkpath(f.path(QStringLiteral("locked"))));
        Locked lock(f.path(QStringLiteral("locked")));
        QVERIFY(lock.active());
        QSignalSpy spy(f.ops.get(), &FileOperations::finished);
        // "sub" does not exist and cannot be created in the locked folder. The run is still
        // accepted with code 0, and the failure arrives in the report.
        QCOMPARE(f.ops->movePhotos({id}, f.path(QStringLiteral("locked/sub"))).code, 0);
        const FileOpReport report = f.waitForReport(spy);
        lock.release();
        QVERIFY(report.photos.isEmpty());
        QCOMPARE(report.failures.size(), 1);
        QCOMPARE(report.failures.first().photo, id);
        QVERIFY(!report.failures.first().message.isEmpty());
        QVERIFY(QFileInfo(f.path(QStringLiteral("a/IMG_1.jpg"))).isFile());
        QVERIFY(QFileInfo(f.path(QStringLiteral("a/IMG_1.xmp"))).isFile());
        QCOMPARE(f.filePathOf(id), f.path(QStringLiteral("a/IMG_1.jpg")));
    }

    void catalogRefusalLeavesFilesAtTheDestination()
    {
        // The catalog already records another photo under the target name,
        // though no file is there: the file moves, the catalog step fails.
        FileOpsFixture f;
        QVERIFY(f.valid());
        const PhotoId id = f.addPhoto(QStringLiteral("a"), QStringLiteral("IMG_1.jpg"));
        const PhotoId ghost = f.addPhoto(QStringLiteral("b"), QStringLiteral("IMG_1.jpg"));
        // Removes the file but not the record, which leaves the name taken in the catalog and free
        // on disk.
        QVERIFY(QFile::remove(f.path(QStringLiteral("b/IMG_1.jpg"))));
        QSignalSpy spy(f.ops.get(), &FileOperations::finished);
        QCOMPARE(f.ops->movePhotos({id}, f.path(QStringLiteral("b"))).code, 0);
        const FileOpReport report = f.waitForReport(spy);
        QVERIFY(report.photos.isEmpty());
        QCOMPARE(report.failures.size(), 1);
        // The catalog's own error text is passed on unchanged.
        QCOMPARE(report.failures.first().message, f.catalog->lastError());
        QVERIFY(QFileInfo(f.path(QStringLiteral("b/IMG_1.jpg"))).isFile());
        QCOMPARE(f.filePathOf(ghost), f.path(QStringLiteral("b/IMG_1.jpg")));
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("destination");
        QTest::addColumn<bool>("withPhoto");
        QTest::addColumn<QString>("message");
        // Two spaces rather than an empty string, so blank input has to be trimmed before it is
        // tested.
        QTest::newRow("blank destination") << "  " << true << "No destination folder was chosen.";
        QTest::newRow("no photo") << "/somewhere" << false << "No photo was chosen.";
    }
    void refusals()
    {
        QFETCH(QString, destination);
        QFETCH(bool, withPhoto);
        QFETCH(QString, message);
        FileOpsFixture f;
        QVERIFY(f.valid());
        const PhotoId id = f.addPhoto(QStringLiteral("a"), QStringLiteral("IMG_1.jpg"));
        // The list without a photo is not empty: it holds 0 and 12345, neither of which is in this
        // catalog of one photo. Unknown ids must be dropped before the service decides that
        // nothing was chosen.
        const OpResult result = f.ops->movePhotos(withPhoto ? PhotoIds{id} : PhotoIds{0, 12345}, destination);
        QCOMPARE(result.code, 2);
        // A refusal creates no task, so the id is 0 and the task list below stays empty.
        QCOMPARE(result.taskId, quint64(0));
        QCOMPARE(result.message, message);
        QVERIFY(f.tasks->tasks().isEmpty());
    }

    void cancelledMoveKeepsWhatMoved()
    {
        // Photos cross from tmpfs to disk, each a verified copy of 1 MiB, so
        // the worker is still busy when the first catalog step reaches the
        // main thread and the task is cancelled there.
        FileOpsFixture f(QStringLiteral("tmpfs"));
        QVERIFY(f.valid());
        Destination dest(f, QStringLiteral("tmpfs"), QStringLiteral("disk"));
        PhotoIds ids;
        const int n = 200;
        for (int i = 0; i < n; ++i) {
            const QString name = QStringLiteral("IMG_%1.NEF").arg(i);
            // 1 << 20 is 1,048,576 bytes. The fill letter repeats after 26 files, so file 27 is
            // filled with 'b' like file 1.
            QVERIFY(writeBytes(f.path(QStringLiteral("a/")) + name, QByteArray(1 << 20, char('a' + i % 26))));
            pk::catalog::PhotoRecord record;
            record.folderId = f.catalog->ensureFolder(f.path(QStringLiteral("a")));
            record.fileName = name;
            ids.append(f.catalog->addPhoto(record));
        }
        QSignalSpy spy(f.ops.get(), &FileOperations::finished);
        QSignalSpy ended(f.tasks.get(), &TaskManager::taskFinished);
        const OpResult started = f.ops->movePhotos(ids, dest.path);
        QCOMPARE(started.code, 0);
        // Connected only after the start because the lambda needs the task id. This is not too
        // late: the catalog steps reach the main thread through the event loop, which first runs
        // in waitForReport.
        QObject::connect(f.catalog.get(), &pk::catalog::Catalog::photosChanged, f.tasks.get(),
                         [&] { f.tasks->requestCancel(started.taskId); });
        const FileOpReport report = f.waitForReport(spy);

        QVERIFY(report.cancelled);
        QVERIFY(!report.photos.isEmpty());
        // Together with the check above, between 1 and 199 photos moved, so the cancel took effect
        // in the middle of the run.
        QVERIFY(report.photos.size() < n);
        // Photos that were not reached are left out of the report rather than listed as failures.
        QCOMPARE(failureMessages(report), QStringList());
        for (PhotoId id : ids) {
            const QString name = f.catalog->photo(id).fileName;
            const bool moved = report.photos.contains(id);
            // Each photo must be wholly on one side: file at the destination, none at the source
            // and the new path recorded, or the reverse of all three.
            QCOMPARE(QFileInfo(dest.path + "/" + name).isFile(), moved);
            QCOMPARE(QFileInfo(f.path("a/") + name).isFile(), !moved);
            QCOMPARE(f.filePathOf(id), (moved ? dest.path : f.path(QStringLiteral("a"))) + "/" + name);
        }
        QTRY_COMPARE(pk::test::taskEndState(ended, started.taskId), TaskState::Cancelled);
    }

    void shutdownDeliversWhatTheRunPosted()
    {
        FileOpsFixture f;
        QVERIFY(f.valid());
        PhotoIds ids;
        for (int i = 0; i < 200; ++i)
            ids.append(f.addPhoto(QStringLiteral("a"), QStringLiteral("IMG_%1.jpg").arg(i)));
        QSignalSpy spy(f.ops.get(), &FileOperations::finished);
        QSignalSpy ended(f.tasks.get(), &TaskManager::taskFinished);
        // Two runs are requested back to back: the first 100 photos go to b, the remaining 100 to
        // c.
        const OpResult first = f.ops->movePhotos(ids.mid(0, 100), f.path(QStringLiteral("b")));
        const OpResult second = f.ops->movePhotos(ids.mid(100), f.path(QStringLiteral("c")));
        QCOMPARE(first.code, 0);
        QCOMPARE(second.code, 0);
        // No event loop has run since the moves were requested, so shutdown itself has to carry
        // out the catalog steps that are still waiting.
        f.ops->shutdown();

        // Without an event loop turn, everything moved is already recorded.
        for (PhotoId id : ids) {
            const QString name = f.catalog->photo(id).fileName;
            // The folder comes from the catalog, so the check holds for a photo that stayed in a
            // as well as for one recorded in b or c; what counts is that the file is where the
            // record says.
            const QString folder = QFileInfo(f.filePathOf(id)).path();
            QVERIFY2(QFileInfo(folder + "/" + name).isFile(), qPrintable(folder + "/" + name));
        }
        // A run that had started reported once; a dropped run reported nothing
        // and its task still ended.
        QVERIFY(spy.size() <= 2);
        // The spy is read directly, as waitForReport would wait in vain for a run that was
        // dropped.
        for (const QList<QVariant> &call : spy) {
            const FileOpReport report = call.at(0).value<FileOpReport>();
            QVERIFY(report.taskId == first.taskId || report.taskId == second.taskId);
        }
        // Which end state a run reaches depends on how far it got before the shutdown, so only the
        // fact that it ended is checked.
        QTRY_VERIFY(pk::test::taskEndState(ended, first.taskId) != TaskState::Running);
        QTRY_VERIFY(pk::test::taskEndState(ended, second.taskId) != TaskState::Running);
        QTRY_COMPARE(f.tasks->runningCount(), 0);

        // The ids are still in the catalog and the folder is named, so the shutdown is the only
        // reason left to refuse.
        const OpResult refused = f.ops->movePhotos(ids, f.path(QStringLiteral("d")));
        QCOMPARE(refused.code, 2);
        QCOMPARE(refused.message, QStringLiteral("The catalog is being closed."));
        QCOMPARE(f.ops->findMissing({}).message, QStringLiteral("The catalog is being closed."));
    }
};

PK_TEST_CLASS(TestFileOperationsMove)
#include "tst_fileoperations_move.moc"
