// The file operations that run on the caller's thread (new folders, deleting
// to the freedesktop trash, removing from the catalog, renames and
// relocations) and the search for missing files, on real file systems with a
// real catalog.
#include "taskend.h"
#include "tst_fileoperations_fixture.h"

#include <QDirIterator>
#include <QSettings>

using namespace pk::services;
using namespace pk::test;
using pk::catalog::PhotoId;
using pk::catalog::PhotoIds;

namespace {

// A private home and data folder on the same file system as the photos, so
// that the trash used is $XDG_DATA_HOME/Trash.
struct PrivateTrash
{
    // Both variables are set from the fixture's own paths and belong to this object, so a test has
    // to construct it before it calls deletePhotos.
    EnvironmentValue home;
    EnvironmentValue data;
    // Expected location of the trash, worked out from the data path. The constructor does not
    // create it, so it may be absent until something is deleted.
    QString trash;

    // Takes the paths from the fixture, which puts home, data and photos below one root and so on
    // one file system. Under the freedesktop rules, files on the same file system as the home
    // trash go there and not into a trash folder at the top of a mounted volume.
    explicit PrivateTrash(const FileOpsFixture &f)
        : home("HOME", f.path(QStringLiteral("home")))
        , data("XDG_DATA_HOME", f.path(QStringLiteral("home/data")))
        , trash(f.path(QStringLiteral("home/data/Trash")))
    {
        // Creates home/data, and home with it, but not the Trash folder below it. Making that is
        // left to the delete under test.
        QDir().mkpath(f.path(QStringLiteral("home/data")));
    }

    // Names of the trashed files, sorted so that a test can compare them with a fixed list. QDir
    // gives an empty list for a folder that does not exist, so a test that trashes nothing can
    // also call this.
    QStringList files() const
    {
        QStringList names = QDir(trash + QStringLiteral("/files")).entryList(QDir::Files);
        names.sort();
        return names;
    }
    // Names of the .trashinfo records, which the trash format keeps beside the files, one for each
    // trashed item. Sorted for the same reason as files().
    QStringList infos() const
    {
        QStringList names = QDir(trash + QStringLiteral("/info")).entryList(QDir::Files);
        names.sort();
        return names;
    }
};

// Waits until the task with this id has an end state in the spy, or kWaitMs runs out. The spy must
// exist before the task is started, or an early end would go unrecorded. When the result is false,
// *state holds Running, the last value polled.
bool waitForTask(QSignalSpy &spy, quint64 id, TaskState *state)
{
    // Runs again at each poll and stores what it saw in *state, so the caller gets the end state
    // without a second lookup. qWaitFor handles events between polls, which lets signals queued
    // from a worker thread reach the spy.
    const auto ended = [&] {
        *state = pk::test::taskEndState(spy, id);
        return *state != TaskState::Running;
    };
    return QTest::qWaitFor(ended, kWaitMs);
}

} // namespace

// QtTest runs each private slot as a test, and a slot with the suffix _data supplies the rows for
// the slot of the same name. Every test builds its own FileOpsFixture, so none depends on files or
// catalog entries left by another. Because the class is declared in a .cpp file, its moc output
// has to be included at the end.
class TestFileOperations : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Parent and made are relative to the fixture's root. The name is trimmed and a slash in it
    // becomes a dash, so "a/b" under x makes the one folder x/a-b and not b inside a. The parent
    // is cleaned first: x/../z/ comes down to z.
    void createFolder_data()
    {
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("made");
        QTest::newRow("nested parents made") << "x/y" << " Trip " << "x/y/Trip";
        QTest::newRow("slash in the name is sanitised") << "x" << "a/b" << "x/a-b";
        QTest::newRow("parent with dots and a trailing slash") << "x/../z/" << "New" << "z/New";
    }
    void createFolder()
    {
        QFETCH(QString, parent);
        QFETCH(QString, name);
        QFETCH(QString, made);
        FileOpsFixture f;
        QVERIFY(f.valid());
        // A marker text: a call that succeeds must leave the caller's error string as it was, not
        // clear it.
        QString error = QStringLiteral("untouched");
        const qint64 id = f.ops->createFolder(f.path(parent), name, &error);
        QVERIFY(id != 0);
        QCOMPARE(error, QStringLiteral("untouched"));
        QVERIFY(QFileInfo(f.path(made)).isDir());
        // The catalog has to hold the cleaned path, without the dots, double slashes or spaces of
        // the input, as later lookups by path compare against it.
        QCOMPARE(f.catalog->folder(id).path, f.path(made));
    }

    // In each failure createFolder returns 0, explains itself through the error text and leaves
    // neither a folder nor a catalog entry behind.
    void createFolderFailures()
    {
        FileOpsFixture f;
        QVERIFY(f.valid());
        QVERIFY(QDir().mkpath(f.path(QStringLiteral("locked"))));
        QString error;
        // Two spaces trim to nothing. The name is refused before the parent is made, which is why
        // x must not exist afterwards.
        QCOMPARE(f.ops->createFolder(f.path(QStringLiteral("x")), QStringLiteral("  "), &error), qint64(0));
        QCOMPARE(error, QStringLiteral("A folder needs a name."));
        QVERIFY(!QFileInfo::exists(f.path(QStringLiteral("x"))));
        {
            Locked lock(f.path(QStringLiteral("locked")));
            // Stops the test if the lock did not take hold. Without it the folder would simply be
            // created and the failure below would be blamed on createFolder.
            QVERIFY(lock.active());
            QCOMPARE(f.ops->createFolder(f.path(QStringLiteral("locked")), QStringLiteral("New"), &error), qint64(0));
        }
        QCOMPARE(error, QStringLiteral("The folder %1 could not be created.").arg(f.path(QStringLiteral("locked/New"))));
        // The folder on disk comes first: when it cannot be made, the catalog must not list it.
        QCOMPARE(f.catalog->findFolder(f.path(QStringLiteral("locked/New"))), qint64(0));
        // A null error text is allowed.
        QCOMPARE(f.ops->createFolder(f.path(QStringLiteral("x")), QString(), nullptr), qint64(0));
    }

    // Runs the same delete on two kinds of file system, with the private trash on the same one as
    // the photos each time.
    void deleteMovesFilesToTheTrash_data()
    {
        QTest::addColumn<QString>("fs");
        QTest::newRow("disk") << "disk";
        QTest::newRow("tmpfs") << "tmpfs";
    }
    void deleteMovesFilesToTheTrash()
    {
        QFETCH(QString, fs);
        FileOpsFixture f(fs);
        QVERIFY(f.valid());
        PrivateTrash trash(f);
        // Stands for three files: the NEF, an IMG_1.xmp sidecar asked for by the true argument,
        // and the companion JPEG. Deleting this one photo has to move all three.
        const PhotoId raw = f.addPhoto(QStringLiteral("a"), QStringLiteral("IMG_1.NEF"), true, QStringLiteral("IMG_1.JPG"));
        const PhotoId plain = f.addPhoto(QStringLiteral("a"), QStringLiteral("IMG_2.jpg"));
        const PhotoId copy = f.catalog->createVirtualCopy(plain, QString());
        const PhotoId keep = f.addPhoto(QStringLiteral("a"), QStringLiteral("IMG_3.jpg"));
        // Counted after the set-up, so that undo steps pushed by adding photos or making the copy
        // do not disturb the comparison below.
        const int steps = f.catalog->undoStack()->count();

        // The first photo is passed twice on purpose. The repeat must neither fail on a file that
        // has already moved nor show up in the report: {raw, plain, raw} is reported as {raw,
        // plain}.
        const FileOpReport report = f.ops->deletePhotos({raw, plain, raw});
        QCOMPARE(report.operation, QStringLiteral("delete"));
        // Zero because the delete has finished by the time the call returns; no background task
        // was started that a caller could wait for.
        QCOMPARE(report.taskId, quint64(0));
        QCOMPARE(failureMessages(report), QStringList());
        QCOMPARE(report.photos, (PhotoIds{raw, plain}));
        // Four files for two photos: three from the raw one and one from the plain one. The names
        // are unchanged since nothing in the fresh trash clashes with them.
        QCOMPARE(trash.files(), (QStringList{"IMG_1.JPG", "IMG_1.NEF", "IMG_1.xmp", "IMG_2.jpg"}));
        QCOMPARE(trash.infos(), (QStringList{"IMG_1.JPG.trashinfo", "IMG_1.NEF.trashinfo", "IMG_1.xmp.trashinfo",
                                             "IMG_2.jpg.trashinfo"}));
        // Desktop programs restore a file from the original path in this record, so the header and
        // both keys have to be present.
        const QByteArray info = readBytes(trash.trash + QStringLiteral("/info/IMG_1.NEF.trashinfo"));
        QVERIFY2(info.contains("[Trash Info]") && info.contains("Path=") && info.contains("DeletionDate="), info);
        QVERIFY(!QFileInfo::exists(f.path(QStringLiteral("a/IMG_1.NEF"))));

        // The two photos and the copy that shares a file leave in one step.
        QCOMPARE(f.catalog->photo(raw).id, PhotoId(0));
        QCOMPARE(f.catalog->photo(plain).id, PhotoId(0));
        QCOMPARE(f.catalog->photo(copy).id, PhotoId(0));
        QCOMPARE(f.catalog->photo(keep).id, keep);
        QCOMPARE(f.catalog->undoStack()->count(), steps + 1);
        // Undo brings the records back under the ids they had before. The checks cover the catalog
        // alone and say nothing about the files in the trash.
        QVERIFY(f.catalog->undoStack()->undo());
        QCOMPARE(f.catalog->photo(raw).id, raw);
        QCOMPARE(f.catalog->photo(plain).id, plain);
    }

    // A photo whose main file cannot be moved stays in the catalog, and its failure does not stop
    // the rest of the batch.
    void deleteOfALockedFileKeepsThePhoto()
    {
        if (geteuid() != 0)
            QSKIP("locking one file of a folder needs the immutable attribute, which needs root");
        FileOpsFixture f;
        QVERIFY(f.valid());
        PrivateTrash trash(f);
        const PhotoId locked = f.addPhoto(QStringLiteral("a"), QStringLiteral("IMG_1.NEF"), true);
        const PhotoId free = f.addPhoto(QStringLiteral("a"), QStringLiteral("IMG_2.jpg"));
        // Declared outside the block so that the report outlives the lock and can be examined
        // after it.
        FileOpReport report;
        {
            Locked lock(f.path(QStringLiteral("a/IMG_1.NEF")));
            QVERIFY(lock.active());
            // The locked photo comes first, so the second one shows that the loop goes on after a
            // failure.
            report = f.ops->deletePhotos({locked, free});
        }
        QCOMPARE(failureMessages(report), QStringList{"IMG_1.NEF could not be moved to the Trash."});
        QCOMPARE(report.failures.first().photo, locked);
        QCOMPARE(report.failures.first().path, f.path(QStringLiteral("a/IMG_1.NEF")));
        // The report lists the photos that left the catalog, not those that were asked for.
        QCOMPARE(report.photos, PhotoIds{free});
        QCOMPARE(f.catalog->photo(locked).id, locked);
        QVERIFY(QFileInfo(f.path(QStringLiteral("a/IMG_1.NEF"))).isFile());
        // The sidecar must stay beside its photo. Had it gone to the trash by itself, the kept
        // photo would have lost the data stored in it.
        QVERIFY(QFileInfo(f.path(QStringLiteral("a/IMG_1.xmp"))).isFile());
        QCOMPARE(trash.files(), QStringList{"IMG_2.jpg"});
    }

    // The main file decides whether the photo goes. Here it can be moved and the sidecar cannot,
    // so the photo is removed and the sidecar is reported as left behind.
    void deleteOfALockedSidecarStillRemovesThePhoto()
    {
        if (geteuid() != 0)
            QSKIP("locking one file of a folder needs the immutable attribute, which needs root");
        FileOpsFixture f;
        QVERIFY(f.valid());
        PrivateTrash trash(f);
        const PhotoId id = f.addPhoto(QStringLiteral("a"), QStringLiteral("IMG_1.NEF"), true, QStringLiteral("IMG_1.JPG"));
        FileOpReport report;
        {
            Locked lock(f.path(QStringLiteral("a/IMG_1.xmp")));
            QVERIFY(lock.active());
            report = f.ops->deletePhotos({id});
        }
        QCOMPARE(failureMessages(report), QStringList{"IMG_1.xmp could not be moved to the Trash."});
        QCOMPARE(report.failures.first().path, f.path(QStringLiteral("a/IMG_1.xmp")));
        // The same photo appears under photos and has an entry under failures, so a caller must
        // not treat the two lists as exclusive.
        QCOMPARE(report.photos, PhotoIds{id});
        QCOMPARE(trash.files(), (QStringList{"IMG_1.JPG", "IMG_1.NEF"}));
        QVERIFY(QFileInfo(f.path(QStringLiteral("a/IMG_1.xmp"))).isFile());
    }

    // Two cases with nothing to put in the trash: a photo whose file has already vanished, which
    // is not counted as a failure, and a virtual copy, whose file still belongs to its master.
    void deleteOfGoneFilesAndCopiesTouchesNoFile()
    {
        FileOpsFixture f;
        QVERIFY(f.valid());
        PrivateTrash trash(f);
        const PhotoId gone = f.addPhoto(QStringLiteral("a"), QStringLiteral("IMG_1.jpg"));
        QVERIFY(QFile::remove(f.path(QStringLiteral("a/IMG_1.jpg"))));
        const PhotoId master = f.addPhoto(QStringLiteral("a"), QStringLiteral("IMG_2.jpg"));
        const PhotoId copy = f.catalog->createVirtualCopy(master, QString());
        // The master is not in the list. Deleting a master takes its copies along, as another test
        // shows, but deleting a copy must leave the master and its file alone.
        const FileOpReport report = f.ops->deletePhotos({gone, copy});
        QVERIFY(report.failures.isEmpty());
        QCOMPARE(report.photos, (PhotoIds{gone, copy}));
        // Also holds when the trash folder was never created, as files() is then empty.
        QVERIFY(trash.files().isEmpty());
        QCOMPARE(f.catalog->photo(master).id, master);
        QCOMPARE(f.catalog->photo(copy).id, PhotoId(0));
        QVERIFY(QFileInfo(f.path(QStringLiteral("a/IMG_2.jpg"))).isFile());
    }

    // The counterpart to deletePhotos: the record goes, while the photo file and its sidecar stay
    // where they are.
    void removeFromCatalogLeavesFiles()
    {
        FileOpsFixture f;
        QVERIFY(f.valid());
        const PhotoId id = f.addPhoto(QStringLiteral("a"), QStringLiteral("IMG_1.jpg"), true);
        QVERIFY(f.ops->removeFromCatalog({id}));
        QCOMPARE(f.catalog->photo(id).id, PhotoId(0));
        QVERIFY(QFileInfo(f.path(QStringLiteral("a/IMG_1.jpg"))).isFile());
        QVERIFY(QFileInfo(f.path(QStringLiteral("a/IMG_1.xmp"))).isFile());
        // The undo text is what the user sees in the menu; one photo gives the singular form.
        QCOMPARE(f.catalog->undoStack()->undoText(), QStringLiteral("Remove Photo from Catalog"));
    }

    // Each row renames IMG_1.NEF. The name column is the file name expected for the photo, and
    // base is the part shared by its .xmp and .JPG.
    void renamePhoto_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("base");
        QTest::newRow("extension added") << "beach" << "beach.NEF" << "beach";
        // The photo is a NEF, so a typed .jpg is not its extension: beach.jpg becomes
        // beach.jpg.NEF, with beach.jpg.xmp and beach.jpg.JPG beside it.
        QTest::newRow("another extension kept as part of the name") << "beach.jpg" << "beach.jpg.NEF" << "beach.jpg";
        // The extension is compared without regard to case and kept as typed, so nef is not
        // followed by a second NEF. The base is still beach, which gives beach.xmp.
        QTest::newRow("same extension in another case stays") << "beach.nef" << "beach.nef" << "beach";
        QTest::newRow("white space trimmed") << "  beach  " << "beach.NEF" << "beach";
        QTest::newRow("slash sanitised") << "a/b" << "a-b.NEF" << "a-b";
        // Only the case differs between IMG_1 and img_1. The photo's own old name must not be
        // taken for a clash.
        QTest::newRow("case of the name only") << "img_1" << "img_1.NEF" << "img_1";
    }
    void renamePhoto()
    {
        QFETCH(QString, typed);
        QFETCH(QString, name);
        QFETCH(QString, base);
        FileOpsFixture f;
        QVERIFY(f.valid());
        const PhotoId id = f.addPhoto(QStringLiteral("a"), QStringLiteral("IMG_1.NEF"), true, QStringLiteral("IMG_1.JPG"));
        const PhotoId copy = f.catalog->createVirtualCopy(id, QString());
        // Read before the rename, so that the content found under the new name can be matched to
        // the old file.
        const QByteArray bytes = readBytes(f.path(QStringLiteral("a/IMG_1.NEF")));
        QString error;
        // Renaming through the virtual copy renames its master's files.
        QVERIFY2(f.ops->renamePhoto(copy, typed, &error), qPrintable(error));
        QCOMPARE(readBytes(f.path("a/") + name), bytes);
        QVERIFY(QFileInfo(f.path("a/") + base + ".xmp").isFile());
        QVERIFY(QFileInfo(f.path("a/") + base + ".JPG").isFile());
        // Exactly the photo, sidecar and companion: a file left under its old name, or one copied
        // instead of moved, would raise the count.
        QCOMPARE(QDir(f.path(QStringLiteral("a"))).entryList(QDir::Files).size(), 3);
        QCOMPARE(f.catalog->photo(id).fileName, name);
        QCOMPARE(f.catalog->photo(id).sidecarJpeg, base + ".JPG");
        // The copy shares the master's file, so its record must show the new name as well.
        QCOMPARE(f.catalog->photo(copy).fileName, name);
    }

    // Rows where nothing may change. Occupied names a file written beforehand that blocks the
    // rename; it is empty where the name itself is at fault.
    void renamePhotoFailures_data()
    {
        QTest::addColumn<QString>("occupied");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        // Relies on a file system that tells case apart, where img_1.NEF can exist beside
        // IMG_1.NEF.
        QTest::newRow("photo name taken") << "img_1.NEF" << "img_1" << "A file named img_1.NEF already exists in this folder.";
        // Here beach.NEF itself is free and beach.xmp is taken. The message still gives the
        // photo's new name, the one the user asked for, whichever of the three files is in the
        // way.
        QTest::newRow("sidecar name taken") << "beach.xmp" << "beach" << "A file named beach.NEF already exists in this folder.";
        QTest::newRow("companion name taken") << "beach.JPG" << "beach" << "A file named beach.NEF already exists in this folder.";
        QTest::newRow("empty name") << "" << "   " << "A photo needs a file name.";
    }
    void renamePhotoFailures()
    {
        QFETCH(QString, occupied);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        FileOpsFixture f;
        QVERIFY(f.valid());
        const PhotoId id = f.addPhoto(QStringLiteral("a"), QStringLiteral("IMG_1.NEF"), true, QStringLiteral("IMG_1.JPG"));
        if (!occupied.isEmpty())
            QVERIFY(writeBytes(f.path("a/") + occupied, "other"));
        QString error;
        QVERIFY(!f.ops->renamePhoto(id, typed, &error));
        QCOMPARE(error, message);
        // The three files move together or not at all, so a clash on any one of them must leave
        // all of them under their old names.
        for (const char *name : {"IMG_1.NEF", "IMG_1.xmp", "IMG_1.JPG"})
            QVERIFY2(QFileInfo(f.path("a/") + QString::fromLatin1(name)).isFile(), name);
        // The blocking file must keep its content: a rename that replaced it would destroy a file
        // that may have nothing to do with the photo.
        if (!occupied.isEmpty())
            QCOMPARE(readBytes(f.path("a/") + occupied), QByteArray("other"));
        QCOMPARE(f.catalog->photo(id).fileName, QStringLiteral("IMG_1.NEF"));
    }

    void renamePhotoSimpleCases()
    {
        FileOpsFixture f;
        QVERIFY(f.valid());
        const PhotoId id = f.addPhoto(QStringLiteral("a"), QStringLiteral("IMG_1.NEF"));
        const PhotoId gone = f.addPhoto(QStringLiteral("a"), QStringLiteral("IMG_2.NEF"));
        QVERIFY(QFile::remove(f.path(QStringLiteral("a/IMG_2.NEF"))));
        QString error = QStringLiteral("untouched");
        // The missing extension is added, which gives the present name IMG_1.NEF. That counts as
        // success with nothing to do, and the error text stays as it was.
        QVERIFY(f.ops->renamePhoto(id, QStringLiteral("IMG_1"), &error));
        QCOMPARE(error, QStringLiteral("untouched"));
        // The record exists but its file does not, so the rename is refused and the name in the
        // message is the one from the catalog.
        QVERIFY(!f.ops->renamePhoto(gone, QStringLiteral("x"), &error));
        QCOMPARE(error, QStringLiteral("IMG_2.NEF is missing."));
        // An id that no photo has gets its own message, and the line after the check shows that a
        // null error pointer is accepted here too.
        QVERIFY(!f.ops->renamePhoto(987654, QStringLiteral("x"), &error));
        QCOMPARE(error, QStringLiteral("The photo is not in the catalog."));
        QVERIFY(!f.ops->renamePhoto(987654, QStringLiteral("x"), nullptr));
    }

    // A rename touches the disk and the catalog. With a catalog that can be read but not written,
    // the second half fails, and the files must end up under their old names again.
    void renamesRollBackUnderAReadOnlyCatalog()
    {
        FileOpsFixture f;
        QVERIFY(f.valid());
        // Registers the parent folder itself, as the photo goes into a/sub and the folder rename
        // further down needs an id for a.
        const qint64 folder = f.catalog->ensureFolder(f.path(QStringLiteral("a")));
        const PhotoId id = f.addPhoto(QStringLiteral("a/sub"), QStringLiteral("IMG_1.NEF"), true, QStringLiteral("IMG_1.JPG"));
        QVERIFY(folder != 0);
        // Copied out before the catalog is destroyed, since it is needed to open the same file
        // again.
        const QString path = f.catalog->path();
        // The operations go before the catalog because they were given a plain pointer to it. A
        // new FileOperations is then built on the read-only catalog.
        f.ops.reset();
        f.catalog.reset();
        QString error;
        f.catalog = pk::catalog::Catalog::openReadOnly(path, &error);
        QVERIFY2(f.catalog, qPrintable(error));
        f.ops = std::make_unique<FileOperations>(f.catalog.get(), f.tasks.get());

        QVERIFY(!f.ops->renamePhoto(id, QStringLiteral("beach"), &error));
        QVERIFY(!error.isEmpty());
        // All three names are back, not just the NEF: the rollback covers the sidecar and the
        // companion as well.
        QCOMPARE(QDir(f.path(QStringLiteral("a/sub"))).entryList(QDir::Files),
                 (QStringList{"IMG_1.JPG", "IMG_1.NEF", "IMG_1.xmp"}));

        // Emptied so that the message from the photo rename cannot satisfy the check on the folder
        // rename.
        error.clear();
        QVERIFY(!f.ops->renameFolder(folder, QStringLiteral("b"), &error));
        QVERIFY(!error.isEmpty());
        // The photo lies in a subfolder, so finding it at its old path shows that the whole tree
        // is in place again.
        QVERIFY(QFileInfo(f.path(QStringLiteral("a/sub/IMG_1.NEF"))).isFile());
        QVERIFY(!QFileInfo::exists(f.path(QStringLiteral("b"))));
    }

    // Renames a folder that holds a photo only in a subfolder, to show that the paths of
    // everything below it follow.
    void renameFolder()
    {
        FileOpsFixture f;
        QVERIFY(f.valid());
        const qint64 folder = f.catalog->ensureFolder(f.path(QStringLiteral("a")));
        const PhotoId id = f.addPhoto(QStringLiteral("a/sub"), QStringLiteral("IMG_1.jpg"));
        QString error;
        // Cleaned up like the name of a new folder: outer spaces go and the slash becomes a dash,
        // so the result is the single folder Trip-2024.
        QVERIFY2(f.ops->renameFolder(folder, QStringLiteral(" Trip/2024 "), &error), qPrintable(error));
        QVERIFY(QFileInfo(f.path(QStringLiteral("Trip-2024/sub/IMG_1.jpg"))).isFile());
        QVERIFY(!QFileInfo::exists(f.path(QStringLiteral("a"))));
        QCOMPARE(f.catalog->folder(folder).path, f.path(QStringLiteral("Trip-2024")));
        // The photo keeps its id, and its path is now found through the renamed parent.
        QCOMPARE(f.filePathOf(id), f.path(QStringLiteral("Trip-2024/sub/IMG_1.jpg")));
        // The same name again changes nothing.
        QVERIFY(f.ops->renameFolder(folder, QStringLiteral("Trip-2024"), &error));
        QCOMPARE(f.catalog->folder(folder).path, f.path(QStringLiteral("Trip-2024")));
    }

    // A slash at the end of existing asks for a folder of that name, no slash for a plain file,
    // and an empty text for neither. The %1 in a message stands for the full path of the wanted
    // name.
    void renameFolderFailures_data()
    {
        QTest::addColumn<QString>("existing");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::newRow("name taken by a folder") << "taken/" << "taken" << "%1 already exists.";
        QTest::newRow("name taken by a file") << "taken" << "taken" << "%1 already exists.";
        // Works on a file system that tells case apart: A is then a different folder from a, and
        // the rename must not merge the two or replace one.
        QTest::newRow("another case is another folder here") << "A/" << "A" << "%1 already exists.";
        QTest::newRow("empty name") << "" << " " << "The folder is not in the catalog.";
    }
    void renameFolderFailures()
    {
        QFETCH(QString, existing);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        FileOpsFixture f;
        QVERIFY(f.valid());
        f.addPhoto(QStringLiteral("a"), QStringLiteral("IMG_1.jpg"));
        const qint64 folder = f.catalog->findFolder(f.path(QStringLiteral("a")));
        // Turns the existing column into the obstacle on disk, by the rule given at the rows.
        if (existing.endsWith(QLatin1Char('/')))
            QVERIFY(QDir().mkpath(f.path(existing)));
        else if (!existing.isEmpty())
            QVERIFY(writeBytes(f.path(existing), "file"));
        QString error;
        QVERIFY(!f.ops->renameFolder(folder, typed, &error));
        // The path is filled in only where the text has a %1, as QString::arg warns about a text
        // without a place marker. The typed name is trimmed to match what the operation uses.
        QCOMPARE(error, message.contains(QLatin1String("%1")) ? message.arg(f.path(typed.trimmed())) : message);
        QVERIFY(QFileInfo(f.path(QStringLiteral("a/IMG_1.jpg"))).isFile());
        // A refused rename must leave the catalog on the old path, or the photos below would point
        // to files that are not there.
        QCOMPARE(f.catalog->folder(folder).path, f.path(QStringLiteral("a")));
        QVERIFY(!f.ops->renameFolder(4242, QStringLiteral("x"), &error));
        QCOMPARE(error, QStringLiteral("The folder is not in the catalog."));
    }

    // Makes the rename itself fail on disk, after the name has proved to be valid and free.
    void renameFolderThatIsBusy()
    {
        FileOpsFixture f;
        QVERIFY(f.valid());
        f.addPhoto(QStringLiteral("p/a"), QStringLiteral("IMG_1.jpg"));
        const qint64 folder = f.catalog->findFolder(f.path(QStringLiteral("p/a")));
        QString error;
        {
            // Locks p and not p/a: renaming an entry changes the folder that contains it, so that
            // is where the change has to be blocked.
            Locked lock(f.path(QStringLiteral("p")));
            QVERIFY(lock.active());
            QVERIFY(!f.ops->renameFolder(folder, QStringLiteral("b"), &error));
        }
        QCOMPARE(error, QStringLiteral("The folder a could not be renamed. A program may be using a file in it."));
        QCOMPARE(f.catalog->folder(folder).path, f.path(QStringLiteral("p/a")));
    }

    // Pointing one photo to its new place also relinks the others from the same folder whose files
    // are found next to it. The set-up has a neighbour whose file is lost, one with a virtual
    // copy, and a photo in a subfolder, to mark the limits of this.
    void relocatePhotoRelinksNeighbours()
    {
        FileOpsFixture f;
        QVERIFY(f.valid());
        const PhotoId one = f.addPhoto(QStringLiteral("old"), QStringLiteral("IMG_1.jpg"));
        const PhotoId two = f.addPhoto(QStringLiteral("old"), QStringLiteral("IMG_2.jpg"));
        const PhotoId three = f.addPhoto(QStringLiteral("old"), QStringLiteral("IMG_3.jpg"));
        const PhotoId lost = f.addPhoto(QStringLiteral("old"), QStringLiteral("IMG_4.jpg"));
        const PhotoId copy = f.catalog->createVirtualCopy(two, QString());
        const PhotoId sub = f.addPhoto(QStringLiteral("old/sub"), QStringLiteral("IMG_5.jpg"));
        // Moves the whole tree behind the catalog's back, so new/sub/IMG_5.jpg exists as well
        // while the records still say old.
        QVERIFY(QDir().rename(f.path(QStringLiteral("old")), f.path(QStringLiteral("new"))));
        QVERIFY(QFile::remove(f.path(QStringLiteral("new/IMG_4.jpg"))));
        // Marked by hand to show which marks the relocation clears and which it leaves.
        QVERIFY(f.catalog->setMissing({one, two, three, lost, sub}, true));

        QString error;
        // Three is the count of one, two and three. The copy moves along with two but is not
        // counted, the lost file is not there, and the subfolder is not searched. The "./" in the
        // path must not end up in the catalog.
        QCOMPARE(f.ops->relocatePhoto(one, f.path(QStringLiteral("new/./IMG_1.jpg")), &error), 3);
        for (PhotoId id : {one, two, three, copy}) {
            QCOMPARE(QFileInfo(f.filePathOf(id)).path(), f.path(QStringLiteral("new")));
            QVERIFY(!f.catalog->photo(id).missing);
        }
        // Size and fingerprint in the record have to agree with the file that is now linked.
        QCOMPARE(f.catalog->photo(one).fileSize, QFileInfo(f.path(QStringLiteral("new/IMG_1.jpg"))).size());
        QCOMPARE(f.catalog->photo(one).fingerprint, fingerprintHex(f.path(QStringLiteral("new/IMG_1.jpg"))));
        QCOMPARE(f.filePathOf(lost), f.path(QStringLiteral("old/IMG_4.jpg")));
        QVERIFY(f.catalog->photo(lost).missing);
        // Its file is in new/sub, yet it keeps its old path: neighbours are the photos of the same
        // folder, not those of folders below.
        QCOMPARE(f.filePathOf(sub), f.path(QStringLiteral("old/sub/IMG_5.jpg")));
    }

    // Zero is the result for a failure, as a success relinks at least the photo itself.
    void relocatePhotoFailures()
    {
        FileOpsFixture f;
        QVERIFY(f.valid());
        const PhotoId one = f.addPhoto(QStringLiteral("a"), QStringLiteral("IMG_1.jpg"));
        f.addPhoto(QStringLiteral("a"), QStringLiteral("IMG_2.jpg"));
        QString error;
        // Two masters must not claim one file, so a path that belongs to another photo is refused
        // even though the file exists.
        QCOMPARE(f.ops->relocatePhoto(one, f.path(QStringLiteral("a/IMG_2.jpg")), &error), 0);
        QCOMPARE(error, QStringLiteral("IMG_2.jpg is already in the catalog as another photo."));
        QCOMPARE(f.ops->relocatePhoto(one, f.path(QStringLiteral("a/nothing.jpg")), &error), 0);
        QCOMPARE(error, QStringLiteral("%1 does not exist.").arg(f.path(QStringLiteral("a/nothing.jpg"))));
        // A folder is not accepted as a photo's file and is reported in the same words as a path
        // that does not exist.
        QCOMPARE(f.ops->relocatePhoto(one, f.path(QStringLiteral("a")), &error), 0);
        QCOMPARE(error, QStringLiteral("%1 does not exist.").arg(f.path(QStringLiteral("a"))));
        QCOMPARE(f.ops->relocatePhoto(5555, f.path(QStringLiteral("a/IMG_2.jpg")), &error), 0);
        QCOMPARE(error, QStringLiteral("The photo is not in the catalog."));
        // Checked after all four refusals: none of them may have moved the record.
        QCOMPARE(f.filePathOf(one), f.path(QStringLiteral("a/IMG_1.jpg")));
        // Its own file is not another photo's.
        QCOMPARE(f.ops->relocatePhoto(one, f.path(QStringLiteral("a/IMG_1.jpg")), &error), 1);
    }

    // Relinks a whole folder tree. The folder entries keep their ids and take new paths, and the
    // missing marks are then settled by what is really on disk.
    void relocateFolder()
    {
        FileOpsFixture f;
        QVERIFY(f.valid());
        const PhotoId top = f.addPhoto(QStringLiteral("old"), QStringLiteral("IMG_1.jpg"));
        const PhotoId deep = f.addPhoto(QStringLiteral("old/sub"), QStringLiteral("IMG_2.jpg"));
        const PhotoId lost = f.addPhoto(QStringLiteral("old/sub"), QStringLiteral("IMG_3.jpg"));
        const qint64 folder = f.catalog->findFolder(f.path(QStringLiteral("old")));
        const qint64 subFolder = f.catalog->findFolder(f.path(QStringLiteral("old/sub")));
        QVERIFY(QDir().rename(f.path(QStringLiteral("old")), f.path(QStringLiteral("moved"))));
        QVERIFY(QFile::remove(f.path(QStringLiteral("moved/sub/IMG_3.jpg"))));
        // Everything is marked missing first, so that each mark cleared below must be the work of
        // relocateFolder.
        QVERIFY(f.catalog->setMissing({top, deep, lost}, true));
        QVERIFY(f.catalog->setFolderMissing(folder, true));
        QVERIFY(f.catalog->setFolderMissing(subFolder, true));

        QString error;
        // A target that is not there is refused. The good call that follows starts from the same
        // records, so this one must not have changed them.
        QVERIFY(!f.ops->relocateFolder(folder, f.path(QStringLiteral("nowhere")), &error));
        QCOMPARE(error, QStringLiteral("%1 does not exist.").arg(f.path(QStringLiteral("nowhere"))));
        // The slash at the end is dropped before the path is stored, as the next check shows.
        QVERIFY2(f.ops->relocateFolder(folder, f.path(QStringLiteral("moved/")), &error), qPrintable(error));
        QCOMPARE(f.catalog->folder(folder).path, f.path(QStringLiteral("moved")));
        QCOMPARE(f.catalog->folder(subFolder).path, f.path(QStringLiteral("moved/sub")));
        QVERIFY(!f.catalog->folder(folder).missing);
        QVERIFY(!f.catalog->folder(subFolder).missing);
        QVERIFY(!f.catalog->photo(top).missing);
        QVERIFY(!f.catalog->photo(deep).missing);
        // Marks are cleared file by file: IMG_3.jpg was deleted after the move, so its mark stays
        // although its folder has been found.
        QVERIFY(f.catalog->photo(lost).missing);
    }

    // Checks a given list in a background task. The photos cover the possible outcomes: still
    // there, newly gone, back again, gone with its folder, and an id that is not in the catalog.
    void findMissingWithAList()
    {
        FileOpsFixture f;
        QVERIFY(f.valid());
        const PhotoId present = f.addPhoto(QStringLiteral("a"), QStringLiteral("IMG_1.jpg"));
        const PhotoId vanished = f.addPhoto(QStringLiteral("a"), QStringLiteral("IMG_2.jpg"));
        const PhotoId returned = f.addPhoto(QStringLiteral("a"), QStringLiteral("IMG_3.jpg"));
        const PhotoId elsewhere = f.addPhoto(QStringLiteral("gone"), QStringLiteral("IMG_4.jpg"));
        const qint64 goneFolder = f.catalog->findFolder(f.path(QStringLiteral("gone")));
        QVERIFY(QFile::remove(f.path(QStringLiteral("a/IMG_2.jpg"))));
        QVERIFY(QDir(f.path(QStringLiteral("gone"))).removeRecursively());
        // A stale mark: the file is on disk, so the search has to take the mark off.
        QVERIFY(f.catalog->setMissing({returned}, true));

        // Both spies are set up before the search starts, since the worker may finish before the
        // next statement runs.
        QSignalSpy spy(f.ops.get(), &FileOperations::finished);
        QSignalSpy changed(f.catalog.get(), &pk::catalog::Catalog::photosChanged);
        // The unknown id 777 is passed over: it appears neither among the photos nor as a failure.
        const OpResult started = f.ops->findMissing({present, vanished, returned, elsewhere, 777});
        QCOMPARE(started.code, 0);
        const FileOpReport report = f.waitForReport(spy);
        QCOMPARE(report.operation, QStringLiteral("missing"));
        QCOMPARE(report.taskId, started.taskId);
        // The report holds the photos found missing. The one whose mark was cleared is not in it,
        // so a caller who needs to know about that must look at the catalog.
        QCOMPARE(report.photos, (PhotoIds{vanished, elsewhere}));
        QVERIFY(report.failures.isEmpty());
        QVERIFY(f.catalog->photo(vanished).missing);
        QVERIFY(f.catalog->photo(elsewhere).missing);
        QVERIFY(!f.catalog->photo(returned).missing);
        QVERIFY(!f.catalog->photo(present).missing);
        // Folder marks are left alone with a list.
        QVERIFY(!f.catalog->folder(goneFolder).missing);
        // The worker's changes reach the main catalog's listeners.
        QTRY_VERIFY(!changed.isEmpty());
    }

    // A reader whose read failed asks whether the file is gone: only a file
    // that is not there gets the missing mark, with the photos that share it.
    void markMissingIfGone_data()
    {
        // File says what is done to the photo's file, asked picks the virtual copy instead of the
        // master for the call, and gone is the answer expected.
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("gone");
        QTest::newRow("removed file, asked for the master") << "removed" << false << true;
        QTest::newRow("removed file, asked for its virtual copy") << "removed" << true << true;
        QTest::newRow("a folder where the file was") << "folder" << false << true;
        QTest::newRow("damaged file stays unmarked") << "damaged" << false << false;
        QTest::newRow("readable file stays unmarked") << "present" << true << false;
    }
    void markMissingIfGone()
    {
        QFETCH(QString, file);
        QFETCH(bool, asked);
        QFETCH(bool, gone);
        FileOpsFixture f;
        QVERIFY(f.valid());
        const PhotoId photo = f.addPhoto(QStringLiteral("a"), QStringLiteral("IMG_1.jpg"));
        const PhotoId other = f.addPhoto(QStringLiteral("a"), QStringLiteral("IMG_2.jpg"));
        const PhotoId copy = f.catalog->createVirtualCopy(photo, QStringLiteral("Copy 1"));
        QVERIFY(copy > 0);
        const QString path = f.path(QStringLiteral("a/IMG_1.jpg"));
        if (file == QLatin1String("removed") || file == QLatin1String("folder"))
            QVERIFY(QFile::remove(path));
        // Something does exist at the path now, but it is not a file. A bare test for existence
        // would miss this.
        if (file == QLatin1String("folder"))
            QVERIFY(QDir().mkdir(path));
        // Replaces the content but leaves the file in place: a reader would fail on it, yet it is
        // not missing.
        if (file == QLatin1String("damaged"))
            QVERIFY(writeBytes(path, QByteArray("\xff\xd8\xff\xe0 not a picture")));
        // The count and the spy are taken after the set-up, so they record just the effect of the
        // call under test.
        const int steps = f.catalog->undoStack()->count();
        QSignalSpy changed(f.catalog.get(), &pk::catalog::Catalog::photosChanged);

        // The result tells whether the file is gone, not whether a mark was written, which is why
        // a repeated call further down is still true.
        QCOMPARE(f.ops->markMissingIfGone(asked ? copy : photo), gone);
        QCOMPARE(f.catalog->photo(photo).missing, gone);
        QCOMPARE(f.catalog->photo(copy).missing, gone);
        QVERIFY(!f.catalog->photo(other).missing);
        // The catalog's own bookkeeping mark: no undo step, a file change.
        QCOMPARE(f.catalog->undoStack()->count(), steps);
        // One signal for master and copy together, and none where nothing was written.
        QCOMPARE(changed.count(), gone ? 1 : 0);
        if (gone) {
            // The same list in the same order in both rows that ask differently: asking for the
            // copy still reports the master first.
            QCOMPARE(changed.at(0).at(0).value<PhotoIds>(), (PhotoIds{photo, copy}));
            QVERIFY(changed.at(0).at(1).value<pk::catalog::ChangeFlags>().testFlag(pk::catalog::Change::File));
            // Asked again: still gone, nothing more to write.
            QVERIFY(f.ops->markMissingIfGone(photo));
            QCOMPARE(changed.count(), 1);
        }
    }

    // A reader whose read succeeded clears the mark, with the photos that
    // share the file, once the file is at its place again.
    void clearMissingIfFound_data()
    {
        // The columns work as in markMissingIfGone_data, with found as the answer expected. In
        // each row the photo starts out marked and its file moved aside.
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("found");
        QTest::newRow("file back, asked for the master") << "back" << false << true;
        QTest::newRow("file back, asked for its virtual copy") << "back" << true << true;
        QTest::newRow("still gone stays marked") << "gone" << false << false;
        QTest::newRow("a folder where the file was stays marked") << "folder" << false << false;
    }
    void clearMissingIfFound()
    {
        QFETCH(QString, file);
        QFETCH(bool, asked);
        QFETCH(bool, found);
        FileOpsFixture f;
        QVERIFY(f.valid());
        const PhotoId photo = f.addPhoto(QStringLiteral("a"), QStringLiteral("IMG_1.jpg"));
        const PhotoId other = f.addPhoto(QStringLiteral("a"), QStringLiteral("IMG_2.jpg"));
        const PhotoId copy = f.catalog->createVirtualCopy(photo, QStringLiteral("Copy 1"));
        QVERIFY(copy > 0);
        const QString path = f.path(QStringLiteral("a/IMG_1.jpg"));
        // Moved aside instead of deleted, so that the row "back" can restore the same file.
        QVERIFY(QFile::rename(path, path + QStringLiteral(".away")));
        // Uses the opposite operation to set the marks, which puts them on the copy as well as on
        // the photo.
        QVERIFY(f.ops->markMissingIfGone(photo));
        // The file of this photo is on disk, so its mark is stale too. It would be lost if the
        // call cleared more than the photos that share the file asked about.
        QVERIFY(f.catalog->setMissing({other}, true));
        if (file == QLatin1String("back"))
            QVERIFY(QFile::rename(path + QStringLiteral(".away"), path));
        if (file == QLatin1String("folder"))
            QVERIFY(QDir().mkdir(path));
        const int steps = f.catalog->undoStack()->count();
        QSignalSpy changed(f.catalog.get(), &pk::catalog::Catalog::photosChanged);

        // Here the result tells whether a mark was cleared. A second call therefore gives false,
        // while a second markMissingIfGone gives true.
        QCOMPARE(f.ops->clearMissingIfFound(asked ? copy : photo), found);
        QCOMPARE(f.catalog->photo(photo).missing, !found);
        QCOMPARE(f.catalog->photo(copy).missing, !found);
        // Another photo's mark is its own file's business.
        QVERIFY(f.catalog->photo(other).missing);
        QCOMPARE(f.catalog->undoStack()->count(), steps);
        // A mark that stays must not announce a change, as listeners would then update for
        // nothing.
        QCOMPARE(changed.count(), found ? 1 : 0);
        if (found) {
            QCOMPARE(changed.at(0).at(0).value<PhotoIds>(), (PhotoIds{photo, copy}));
            QVERIFY(changed.at(0).at(1).value<pk::catalog::ChangeFlags>().testFlag(pk::catalog::Change::File));
            // Asked again: nothing is marked, nothing to write.
            QVERIFY(!f.ops->clearMissingIfFound(photo));
            QCOMPARE(changed.count(), 1);
        }
    }

    // With no photo there is no file that could be gone, so the answer is false and no signal is
    // sent. This holds for the id 0 and for an id that is not in the catalog.
    void markMissingIfGoneWithoutAPhoto()
    {
        FileOpsFixture f;
        QVERIFY(f.valid());
        QSignalSpy changed(f.catalog.get(), &pk::catalog::Catalog::photosChanged);
        QVERIFY(!f.ops->markMissingIfGone(0));
        QVERIFY(!f.ops->markMissingIfGone(4242));
        QCOMPARE(changed.count(), 0);
    }

    // An empty list means the whole catalog, and in that case the marks of the folders are brought
    // up to date along with those of the photos.
    void findMissingOverTheWholeCatalog()
    {
        FileOpsFixture f;
        QVERIFY(f.valid());
        const PhotoId vanished = f.addPhoto(QStringLiteral("gone"), QStringLiteral("IMG_1.jpg"));
        const PhotoId back = f.addPhoto(QStringLiteral("back"), QStringLiteral("IMG_2.jpg"));
        const qint64 goneFolder = f.catalog->findFolder(f.path(QStringLiteral("gone")));
        const qint64 backFolder = f.catalog->findFolder(f.path(QStringLiteral("back")));
        QVERIFY(QDir(f.path(QStringLiteral("gone"))).removeRecursively());
        QVERIFY(f.catalog->setMissing({back}, true));
        // Photo and folder both carry a stale mark while the folder "back" exists, so the search
        // must clear as well as set.
        QVERIFY(f.catalog->setFolderMissing(backFolder, true));

        QSignalSpy spy(f.ops.get(), &FileOperations::finished);
        // Has to exist before findMissing is called, as waitForTask reads the end of the task from
        // it.
        QSignalSpy ended(f.tasks.get(), &TaskManager::taskFinished);
        const OpResult started = f.ops->findMissing({});
        const FileOpReport report = f.waitForReport(spy);
        QCOMPARE(report.photos, PhotoIds{vanished});
        QVERIFY(f.catalog->photo(vanished).missing);
        QVERIFY(!f.catalog->photo(back).missing);
        QVERIFY(f.catalog->folder(goneFolder).missing);
        QVERIFY(!f.catalog->folder(backFolder).missing);
        TaskState state = TaskState::Running;
        // The report and the end of the task are two separate signals from two objects, so having
        // the report does not mean that the task has ended.
        QVERIFY(waitForTask(ended, started.taskId, &state));
        QCOMPARE(state, TaskState::Succeeded);
    }

    // The search opens a connection of its own to the catalog file. When that is impossible, the
    // failure must arrive through the report and the task state.
    void findMissingFailsWithoutAConnection()
    {
        FileOpsFixture f;
        QVERIFY(f.valid());
        const PhotoId id = f.addPhoto(QStringLiteral("a"), QStringLiteral("IMG_1.jpg"));
        // The open connection keeps working on the unlinked file; a second
        // connection cannot be opened any more.
        QVERIFY(QFile::remove(f.catalog->path()));
        QSignalSpy spy(f.ops.get(), &FileOperations::finished);
        QSignalSpy ended(f.tasks.get(), &TaskManager::taskFinished);
        const OpResult started = f.ops->findMissing({id});
        // Starting still succeeds: the connection is opened later, inside the task, so a caller
        // who looks at this code alone would miss the failure.
        QCOMPARE(started.code, 0);
        const FileOpReport report = f.waitForReport(spy);
        // One entry for the search as a whole. It belongs to no single photo, hence the id 0 and
        // the empty path, and code that shows failures has to cope with both.
        QCOMPARE(report.failures.size(), 1);
        QCOMPARE(report.failures.first().photo, PhotoId(0));
        QVERIFY(report.failures.first().path.isEmpty());
        QVERIFY(!report.failures.first().message.isEmpty());
        QVERIFY(report.photos.isEmpty());
        TaskState state = TaskState::Running;
        QVERIFY(waitForTask(ended, started.taskId, &state));
        QCOMPARE(state, TaskState::Failed);
    }
};

PK_TEST_CLASS(TestFileOperations)
#include "tst_fileoperations.moc"
