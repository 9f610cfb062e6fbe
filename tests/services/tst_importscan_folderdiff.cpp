// Comparing a catalog folder with the disk on a real catalog file: changed
// times and sizes, photos marked missing, companions, virtual copies,
// subfolders, unknown folders and a walk that is cut short.
#include "services/importservice.h"
#include "testmain.h"
#include "tst_importscan_fixture.h"

#include <QTest>

using namespace pk::services;
using pk::catalog::Catalog;
using pk::catalog::PhotoIds;
using pk::catalog::PhotoRecord;
using pk::test::ScanTree;
using pk::test::wallClock;

namespace {

// A catalog whose folder "lib" lies beside it on disk.
struct DiffFixture
{
    // Members are destroyed in reverse order, so the catalog goes before the tree, whose temporary
    // directory holds the catalog file.
    ScanTree tree;
    std::unique_ptr<Catalog> catalog;
    // Stays 0 when the catalog could not be created.
    qint64 folder = 0;

    // A failed create leaves the catalog null. The helpers below dereference it without a check,
    // so a test must verify f.catalog before it calls them.
    DiffFixture()
    {
        catalog = Catalog::create(tree.path(QStringLiteral("test.pkcat")));
        QDir().mkpath(tree.path(QStringLiteral("lib")));
        if (catalog)
            folder = catalog->ensureFolder(tree.clean(QStringLiteral("lib")));
    }

    // A file on disk and its photo, recorded as the file is now.
    qint64 photo(const QString &relative, int grey = 100)
    {
        // The file has to be written first, because recordFor reads its size, time and fingerprint
        // from disk. The folder comes from the file's own parent, so "lib/sub/known.jpg" is filed
        // under "lib/sub" and not under the fixture's folder.
        const QString path = tree.jpeg(relative, QDateTime(), grey);
        const qint64 folderId = catalog->ensureFolder(QFileInfo(tree.clean(relative)).absolutePath());
        return catalog->addPhoto(pk::test::recordFor(folderId, path));
    }

    // A photo whose file is not on disk.
    qint64 ghost(const QString &name)
    {
        // The record always belongs to "lib" itself and carries no modification time or
        // fingerprint, as there is no file to read them from.
        PhotoRecord r;
        r.folderId = folder;
        r.fileName = name;
        r.fileType = QStringLiteral("jpg");
        r.fileSize = 10;
        return catalog->addPhoto(r);
    }

    // Runs the comparison synchronously in the calling thread, without a service object. A null
    // cancel flag means the walk cannot be stopped.
    FolderDiff diff(bool subfolders = true, pk::services::CancelFlag cancel = nullptr)
    {
        return ImportService::computeFolderDiff(*catalog, folder, subfolders, cancel);
    }
};

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// one it is named after. Every test builds its own fixture, so no catalog or file carries over.
class ImportFolderDiffTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void changedFiles_data()
    {
        // The rows fix the time tolerance at two seconds inclusive, in both directions: 2000 ms is
        // unchanged, 2001 ms is changed. The size has no tolerance, so a single byte counts even
        // when the times agree.
        QTest::addColumn<qint64>("shiftMs");
        QTest::addColumn<qint64>("sizeChange");
        QTest::addColumn<bool>("changed");
        QTest::newRow("same size and time") << qint64(0) << qint64(0) << false;
        QTest::newRow("2.000 s later") << qint64(2000) << qint64(0) << false;
        QTest::newRow("2.000 s earlier") << qint64(-2000) << qint64(0) << false;
        QTest::newRow("2.001 s later") << qint64(2001) << qint64(0) << true;
        QTest::newRow("2.001 s earlier") << qint64(-2001) << qint64(0) << true;
        QTest::newRow("one byte more, same time") << qint64(0) << qint64(1) << true;
    }

    void changedFiles()
    {
        QFETCH(qint64, shiftMs);
        QFETCH(qint64, sizeChange);
        QFETCH(bool, changed);
        DiffFixture f;
        QVERIFY(f.catalog);
        const QString path = f.tree.jpeg(QStringLiteral("lib/a.jpg"));
        // The 250 ms fraction makes whole-second comparisons fail. With a shift of 2001 ms the
        // file gets 12:00:02.251; cut to seconds, both times would lie exactly 2 s apart and pass
        // as unchanged.
        const QDateTime recorded = wallClock(2023, 6, 1, 12, 0).addMSecs(250);
        QVERIFY(pk::test::setModified(path, recorded.addMSecs(shiftMs)));
        // The record starts from the real file, then its time is replaced and its size adjusted,
        // so the row's two values are the only differences between catalog and disk.
        PhotoRecord r = pk::test::recordFor(f.folder, path);
        r.fileModified = recorded;
        r.fileSize += sizeChange;
        const qint64 id = f.catalog->addPhoto(r);
        QVERIFY(id != 0);

        const FolderDiff diff = f.diff();
        QCOMPARE(diff.changedPhotos, changed ? PhotoIds{id} : PhotoIds{});
        QVERIFY(diff.newFiles.isEmpty());
        QVERIFY(diff.missingPhotos.isEmpty());
    }

    // A photo marked missing whose file is back has changed; one whose file
    // is still gone is missing again.
    void missingPhotoWhoseFileIsBack()
    {
        DiffFixture f;
        QVERIFY(f.catalog);
        // This record matches the file in size and time, so the missing mark set below is the only
        // reason for it to be listed as changed.
        const qint64 back = f.photo(QStringLiteral("lib/back.jpg"));
        const qint64 gone = f.ghost(QStringLiteral("gone.jpg"));
        QVERIFY(f.catalog->setMissing({back, gone}, true));
        const FolderDiff diff = f.diff();
        QCOMPARE(diff.changedPhotos, PhotoIds{back});
        QCOMPARE(diff.missingPhotos, PhotoIds{gone});
        QVERIFY(diff.newFiles.isEmpty());
    }

    // The companion JPEG of a catalogued raw file is not new, and the
    // virtual copies of present and absent photos appear in no list.
    void companionsAndVirtualCopies()
    {
        DiffFixture f;
        QVERIFY(f.catalog);
        const QString raw = f.tree.junk(QStringLiteral("lib/IMG_1.CR3"));
        f.tree.jpeg(QStringLiteral("lib/IMG_1.JPG"));
        PhotoRecord r = pk::test::recordFor(f.folder, raw);
        r.isRaw = true;
        // The JPEG gets no photo record of its own. The catalog knows it only through this field,
        // which holds the bare file name without a folder.
        r.sidecarJpeg = QStringLiteral("IMG_1.JPG");
        const qint64 rawId = f.catalog->addPhoto(r);
        const qint64 present = f.photo(QStringLiteral("lib/present.jpg"));
        const qint64 absent = f.ghost(QStringLiteral("absent.jpg"));
        QVERIFY(rawId && present && absent);
        // A virtual copy has its own id but no file of its own. The copy of the absent photo is
        // the telling case: only the original's id may appear as missing.
        const qint64 copyOfPresent = f.catalog->createVirtualCopy(present, QStringLiteral("one"));
        const qint64 copyOfAbsent = f.catalog->createVirtualCopy(absent, QStringLiteral("two"));
        QVERIFY(copyOfPresent && copyOfAbsent);

        const FolderDiff diff = f.diff();
        QVERIFY(diff.newFiles.isEmpty());
        QCOMPARE(diff.missingPhotos, PhotoIds{absent});
        QVERIFY(diff.changedPhotos.isEmpty());
    }

    // New files: supported ones only, sorted without regard to case;
    // subfolders only when asked.
    void newFilesAndSubfolders_data()
    {
        QTest::addColumn<bool>("subfolders");
        QTest::newRow("with subfolders") << true;
        QTest::newRow("folder alone") << false;
    }

    void newFilesAndSubfolders()
    {
        QFETCH(bool, subfolders);
        DiffFixture f;
        QVERIFY(f.catalog);
        // The files are created in an order that differs from the expected one, and each has its
        // own grey level so that their contents differ.
        f.tree.jpeg(QStringLiteral("lib/b.jpg"), QDateTime(), 1);
        f.tree.jpeg(QStringLiteral("lib/A.jpg"), QDateTime(), 2);
        f.tree.jpeg(QStringLiteral("lib/c.jpg"), QDateTime(), 3);
        // Neither of these two may show up: the first has an unsupported extension, the second a
        // supported one but a name starting with a dot.
        f.tree.junk(QStringLiteral("lib/notes.txt"));
        f.tree.junk(QStringLiteral("lib/.hidden.jpg"));
        f.tree.jpeg(QStringLiteral("lib/sub/d.jpg"), QDateTime(), 4);
        const qint64 inSub = f.photo(QStringLiteral("lib/sub/known.jpg"), 5);
        // A record without a file, filed under the subfolder. It must be reported missing when
        // subfolders are included and left out when "lib" is compared alone, since that walk never
        // looks where the file would be.
        PhotoRecord subGhost;
        subGhost.folderId = f.catalog->ensureFolder(f.tree.clean(QStringLiteral("lib/sub")));
        subGhost.fileName = QStringLiteral("lost.jpg");
        const qint64 lost = f.catalog->addPhoto(subGhost);
        QVERIFY(inSub && lost);

        const FolderDiff diff = f.diff(subfolders);
        QCOMPARE(diff.folderId, f.folder);
        QCOMPARE(diff.folderPath, f.tree.clean(QStringLiteral("lib")));
        QCOMPARE(diff.includeSubfolders, subfolders);
        QStringList expected{f.tree.clean(QStringLiteral("lib/A.jpg")), f.tree.clean(QStringLiteral("lib/b.jpg")),
                             f.tree.clean(QStringLiteral("lib/c.jpg"))};
        if (subfolders)
            expected << f.tree.clean(QStringLiteral("lib/sub/d.jpg"));
        QCOMPARE(diff.newFiles, expected);
        QCOMPARE(diff.missingPhotos, subfolders ? PhotoIds{lost} : PhotoIds{});
        QVERIFY(diff.changedPhotos.isEmpty());
    }

    // The names run backwards, from g4.jpg for the first photo to g0.jpg for the last, so a list
    // left in name order would not match the ids in ascending order.
    void listsAreAscending()
    {
        DiffFixture f;
        QVERIFY(f.catalog);
        PhotoIds ghosts;
        for (int i = 0; i < 5; ++i)
            ghosts << f.ghost(QStringLiteral("g%1.jpg").arg(4 - i));
        const FolderDiff diff = f.diff();
        PhotoIds sorted = ghosts;
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(diff.missingPhotos, sorted);
    }

    // The result keeps the id that was asked for, but without a catalogued folder there is no path
    // to walk, so the file in "lib" is not reported either.
    void unknownFolderGivesAnEmptyDiff()
    {
        DiffFixture f;
        QVERIFY(f.catalog);
        f.tree.jpeg(QStringLiteral("lib/a.jpg"));
        const FolderDiff diff = ImportService::computeFolderDiff(*f.catalog, 987654, true, nullptr);
        QCOMPARE(diff.folderId, qint64(987654));
        QVERIFY(diff.folderPath.isEmpty());
        QVERIFY(diff.isEmpty());
    }

    // A walk that was cut short has not seen every file, so it names no
    // photo as missing.
    void cancelledWalkNamesNothingMissing()
    {
        DiffFixture f;
        QVERIFY(f.catalog);
        f.photo(QStringLiteral("lib/a.jpg"));
        f.ghost(QStringLiteral("gone.jpg"));
        // The flag is already set when the comparison begins, so the walk is cut short from the
        // start. The caller owns it and must keep it alive for the whole call.
        const std::atomic_bool cancel{true};
        const FolderDiff diff = f.diff(true, &cancel);
        QCOMPARE(diff.folderId, f.folder);
        QVERIFY(diff.missingPhotos.isEmpty());
        // The same catalog compared without the flag does report the ghost, which shows that the
        // empty list above came from the cancelling.
        QVERIFY(!f.diff().missingPhotos.isEmpty());
    }
};

PK_TEST_CLASS(ImportFolderDiffTest)

#include "tst_importscan_folderdiff.moc"
