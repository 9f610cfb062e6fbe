// The folder tree and photo locations on POSIX paths: creating folders with
// their intermediate rows and adopting folders inside them, counts, moving
// and removing folders, finding photos, moving photos with their copies and
// stacks, and removing photos with everything that belongs to them.
#include "catalog/catalog.h"
#include "catalog/undostack.h"
#include "catalogfixture.h"
#include "testmain.h"

#include <QTest>

using namespace pk::catalog;
using pk::test::CatalogFixture;
using pk::test::RawDb;
using pk::test::SignalLog;

namespace {

// "path<parent path" lines of every folder, in path order.
QStringList tree(Catalog *catalog)
{
    QHash<qint64, QString> paths;
    // Paths are gathered by id in a first pass, so a parent resolves wherever it stands in the
    // list. A parent id with no row gives an empty string, so a top-level folder reads "/a<" and a
    // child reads "/a/b</a".
    const QList<FolderRecord> all = catalog->folders();
    for (const FolderRecord &r : all)
        paths.insert(r.id, r.path);
    QStringList lines;
    for (const FolderRecord &r : all)
        lines << r.path + QLatin1Char('<') + paths.value(r.parentId);
    return lines;
}

// The returned ids follow the file names, so element 0 is p0.jpg and element 1 is p1.jpg.
// Numbering starts at 0 on each call, so a second call for the same folder needs another stem to
// avoid repeating names.
PhotoIds addIn(Catalog *catalog, qint64 folder, int n, const QString &stem = QStringLiteral("p"))
{
    QList<PhotoRecord> records;
    for (int i = 0; i < n; ++i) {
        PhotoRecord r;
        r.folderId = folder;
        r.fileName = QStringLiteral("%1%2.jpg").arg(stem).arg(i);
        records << r;
    }
    return catalog->addPhotos(records);
}

// Reads the rows straight from the catalog file instead of through Catalog, so a comparison covers
// every stored column. Sorting by the first two columns gives link tables, whose first column can
// repeat, a steadier order. The table name is pasted into the SQL because names cannot be bound as
// values.
QList<QVariantList> table(const QString &path, const QString &name)
{
    RawDb raw(path);
    return raw.rows(QStringLiteral("SELECT * FROM %1 ORDER BY 1, 2").arg(name));
}

} // namespace

// Qt Test runs a slot once for each row that the slot of the same name ending in _data adds. Each
// test builds its own CatalogFixture, so ids and undo counts never carry over from one test or row
// to the next. A failed QVERIFY or QCOMPARE leaves the slot at once.
class FoldersTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The existing folders are created first, in the order given, and expected lists the whole
    // tree afterwards in path order, which need not be the order of creation.
    void ensureFolderBuildsTheTree_data()
    {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("storedPath");
        QTest::addColumn<QString>("storedName");
        // With no known folder above it, the path gets a single row; nothing is created for "/a"
        // or "/a/b".
        QTest::newRow("lone path: one top-level row")
            << QStringList{} << "/a/b/c" << QStringList{"/a/b/c<"} << "/a/b/c" << "c";
        // Once "/a" is known, the gap down to the new folder is filled: "/a/b" gets a row of its
        // own so that each parent link spans exactly one level.
        QTest::newRow("intermediate rows below a known ancestor")
            << QStringList{"/a"} << "/a/b/c" << QStringList{"/a<", "/a/b</a", "/a/b/c</a/b"} << "/a/b/c" << "c";
        // "/pictures" begins with the text "/p" but is not inside it, so matching must respect the
        // separator. "/p/2024" was never asked for; it appears because the adopted "/p/2024/jan"
        // needs a direct parent, while "/p/2023" hangs under "/p" at once.
        QTest::newRow("adopts top-level folders inside it, not look-alikes")
            << QStringList{"/p/2023", "/p/2024/jan", "/pictures"} << "/p"
            << QStringList{"/p<", "/p/2023</p", "/p/2024</p", "/p/2024/jan</p/2024", "/pictures<"} << "/p" << "p";
        // The outer blanks go first, then the doubled slash, the "." and "z/..", and last the
        // trailing slash, which leaves "/x/y/w".
        QTest::newRow("separators, dots and trailing slash cleaned")
            << QStringList{} << " /x//y/./z/../w/ " << QStringList{"/x/y/w<"} << "/x/y/w" << "w";
        // The root is the one path that keeps its closing slash, and having no last segment it is
        // named "/". A prefix built as path plus slash would be "//" here and would fail to adopt
        // "/home".
        QTest::newRow("root folder") << QStringList{"/home"} << "/"
                                     << QStringList{"/<", "/home</"} << "/" << "/";
        QTest::newRow("case differs: another folder")
            << QStringList{"/Photos"} << "/photos" << QStringList{"/Photos<", "/photos<"} << "/photos" << "photos";
    }

    void ensureFolderBuildsTheTree()
    {
        QFETCH(QStringList, existing);
        QFETCH(QString, path);
        QFETCH(QStringList, expected);
        QFETCH(QString, storedPath);
        QFETCH(QString, storedName);
        CatalogFixture f;
        for (const QString &e : existing)
            QVERIFY(f.catalog->ensureFolder(e) > 0);
        SignalLog log(f.catalog.get());
        const qint64 id = f.catalog->ensureFolder(path);
        QVERIFY2(id > 0, qPrintable(f.catalog->lastError()));
        QCOMPARE(tree(f.catalog.get()), expected);
        // One "folders" signal covers the whole call, however many intermediate rows it made or
        // folders it adopted.
        QCOMPARE(log.take(), QStringList{"folders"});
        QCOMPARE(f.catalog->folder(id).path, storedPath);
        QCOMPARE(f.catalog->folder(id).name, storedName);
        // A repeated call with the same uncleaned spelling must find the existing row and return
        // its id. take() above emptied the log, so the next check shows that finding a folder
        // signals nothing.
        QCOMPARE(f.catalog->ensureFolder(path), id);
        QCOMPARE(log.lines, QStringList());
        // Creating folders is not an undoable step, including those made for the existing list.
        QCOMPARE(f.catalog->undoStack()->count(), 0);
    }

    void ensureFolderRefusesRelativePaths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("relative") << "photos/2024";
        QTest::newRow("blank") << "   ";
        // On POSIX only a leading slash makes a path absolute, so "D:" is an ordinary relative
        // name.
        QTest::newRow("drive letter is a relative name here") << "D:";
    }

    void ensureFolderRefusesRelativePaths()
    {
        QFETCH(QString, path);
        CatalogFixture f;
        QCOMPARE(f.catalog->ensureFolder(path), 0);
        // The message quotes the path as the caller gave it, so the blank case shows its three
        // spaces rather than a trimmed empty string.
        QCOMPARE(f.catalog->lastError(), QStringLiteral("\"%1\" is not an absolute folder path.").arg(path));
        QVERIFY(f.catalog->folders().isEmpty());
    }

    void countsAddUpTheTree()
    {
        CatalogFixture f;
        const qint64 top = f.catalog->ensureFolder(QStringLiteral("/p"));
        const qint64 sub = f.catalog->ensureFolder(QStringLiteral("/p/s"));
        addIn(f.catalog.get(), top, 2);
        addIn(f.catalog.get(), sub, 3);
        const QList<FolderRecord> all = f.catalog->folders();
        QCOMPARE(all.size(), 2);
        // photoCount holds the folder's own photos and totalPhotoCount adds those of its
        // subfolders: 2 for "/p" itself, 2 + 3 = 5 in total. A folder without subfolders has the
        // same number in both.
        QCOMPARE(all[0].photoCount, 2);
        QCOMPARE(all[0].totalPhotoCount, 5);
        QCOMPARE(all[1].photoCount, 3);
        QCOMPARE(all[1].totalPhotoCount, 3);
        QCOMPARE(all[1].parentId, top);
        // The single look-up must fill in the same counts as the full list.
        QCOMPARE(f.catalog->folder(top).totalPhotoCount, 5);
        QCOMPARE(f.catalog->folder(sub).photoCount, 3);
        // An unknown id yields a record whose id is 0, so callers test the id rather than expect
        // an error.
        QCOMPARE(f.catalog->folder(999).id, 0);
        QVERIFY(f.catalog->hasFolder(top));
        QVERIFY(f.catalog->hasFolder(sub));
        QVERIFY(!f.catalog->hasFolder(999));
        QVERIFY(!f.catalog->hasFolder(0));
        QCOMPARE(f.catalog->rootFolders().size(), 1);
        QCOMPARE(f.catalog->rootFolders().value(0).id, top);
        // The search path is cleaned before comparing, so the trailing slash does no harm, but
        // letter case must match.
        QCOMPARE(f.catalog->findFolder(QStringLiteral("/p/s/")), sub);
        QCOMPARE(f.catalog->findFolder(QStringLiteral("/P/s")), 0);
        // A folder source reaches the photos of the whole subtree, or of the
        // folder alone.
        Query below;
        below.kind = SourceKind::Folder;
        below.id = top;
        // recursive has not been set yet, so this also pins its default: a folder query takes in
        // the subtree unless told otherwise.
        QCOMPARE(f.catalog->query(below).size(), 5);
        below.recursive = false;
        QCOMPARE(f.catalog->query(below).size(), 2);
        below.id = sub;
        below.recursive = true;
        QCOMPARE(f.catalog->query(below).size(), 3);
    }

    // All rows start from "/a", "/a/x", "/a/x/y" and "/other" and move "/a". An empty message
    // marks a row that must succeed; in the refused rows expected stays empty because the tree is
    // compared with its earlier state.
    void moveFolder_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("message");
        QTest::newRow("to a free path keeps the subtree")
            << "/b" << QStringList{"/b<", "/b/x</b", "/b/x/y</b/x", "/other<"} << "";
        // The target lies below the old path, so the old prefix must be replaced exactly once per
        // row: "/a/x" becomes "/a/y/z/x". No row is left at "/a" to serve as parent, and none is
        // created for "/a" or "/a/y", so the moved folder is top-level.
        QTest::newRow("below itself rewrites the subtree, stays top-level")
            << "/a/y/z" << QStringList{"/a/y/z<", "/a/y/z/x</a/y/z", "/a/y/z/x/y</a/y/z/x", "/other<"} << "";
        // The parent link is worked out anew from the target path, so the moved folder hangs under
        // "/other" while its own children keep their parents.
        QTest::newRow("inside another folder joins it")
            << "/other/a" << QStringList{"/other<", "/other/a</other", "/other/a/x</other/a", "/other/a/x/y</other/a/x"} << "";
        // The trailing slash is cleaned off, so this names the place the folder already has. It
        // must not count as a clash with itself, and it still signals and clears the missing mark
        // like any other successful move.
        QTest::newRow("to its current path") << "/a/" << QStringList{"/a<", "/a/x</a", "/a/x/y</a/x", "/other<"} << "";
        QTest::newRow("onto its own subfolder is refused")
            << "/a/x" << QStringList{} << "The catalog already has a folder at \"/a/x\".";
        QTest::newRow("onto another folder is refused")
            << "/other" << QStringList{} << "The catalog already has a folder at \"/other\".";
        QTest::newRow("relative target is refused")
            << "b" << QStringList{} << "\"b\" is not an absolute folder path.";
    }

    void moveFolder()
    {
        QFETCH(QString, target);
        QFETCH(QStringList, expected);
        QFETCH(QString, message);
        CatalogFixture f;
        const qint64 a = f.catalog->ensureFolder(QStringLiteral("/a"));
        const qint64 y = f.catalog->ensureFolder(QStringLiteral("/a/x/y"));
        QVERIFY(f.catalog->ensureFolder(QStringLiteral("/other")) > 0);
        const PhotoIds photos = addIn(f.catalog.get(), y, 2);
        // The mark is set on the deepest folder, not on the one being moved, so the later check
        // proves that a move clears it throughout the subtree.
        QVERIFY(f.catalog->setFolderMissing(y, true));
        const QStringList before = tree(f.catalog.get());
        SignalLog log(f.catalog.get());
        const bool ok = f.catalog->moveFolder(a, target);
        if (!message.isEmpty()) {
            QVERIFY(!ok);
            QCOMPARE(f.catalog->lastError(), message);
            // A refused move must leave each path and parent link as it was.
            QCOMPARE(tree(f.catalog.get()), before);
            return;
        }
        QVERIFY2(ok, qPrintable(f.catalog->lastError()));
        QCOMPARE(tree(f.catalog.get()), expected);
        // The photos sit two levels below the moved folder and are still reported, because their
        // full paths changed. Their signal comes before the one for the folders.
        QCOMPARE(log.take(), (QStringList{QStringLiteral("changed %1 flags 8").arg(SignalLog::join(photos)), "folders"}));
        QVERIFY(!f.catalog->folder(y).missing);
        // A photo's folderPath follows its folder's row, so it must show the new path without the
        // photo itself having been moved.
        QCOMPARE(f.catalog->photo(photos[0]).folderPath, f.catalog->folder(y).path);
        QCOMPARE(f.catalog->undoStack()->count(), 0);
    }

    void moveFolderOfUnknownId()
    {
        CatalogFixture f;
        QVERIFY(!f.catalog->moveFolder(77, QStringLiteral("/x")));
        QCOMPARE(f.catalog->lastError(), QStringLiteral("The folder is not in the catalog."));
    }

    void removeFolder()
    {
        CatalogFixture f;
        const qint64 a = f.catalog->ensureFolder(QStringLiteral("/a"));
        const qint64 sub = f.catalog->ensureFolder(QStringLiteral("/a/s"));
        f.catalog->ensureFolder(QStringLiteral("/a/s/t"));
        const PhotoIds photos = addIn(f.catalog.get(), sub, 1);
        // The photo is in "/a/s", not in "/a" itself, so the refusal counts the whole subtree.
        // Otherwise removing "/a" would leave that photo without a folder.
        QVERIFY(!f.catalog->removeFolder(a));
        QCOMPARE(f.catalog->lastError(), QStringLiteral("The folder still holds 1 Photo in the catalog."));
        QVERIFY(!f.catalog->removeFolder(999));
        QCOMPARE(f.catalog->lastError(), QStringLiteral("The folder is not in the catalog."));
        QVERIFY(f.catalog->removePhotos(photos));
        // With the photos gone, empty subfolders are no obstacle: the one call removes "/a",
        // "/a/s" and "/a/s/t".
        QVERIFY(f.catalog->removeFolder(a));
        QVERIFY(f.catalog->folders().isEmpty());
    }

    // Removing a folder's photos and then the folder in one batch is one
    // undo step: undo brings the folders back, then the photos.
    void removingAFolderWithItsPhotosIsOneUndoStep()
    {
        CatalogFixture f;
        const qint64 a = f.catalog->ensureFolder(QStringLiteral("/a"));
        const qint64 sub = f.catalog->ensureFolder(QStringLiteral("/a/s"));
        const PhotoIds photos = addIn(f.catalog.get(), sub, 2) + addIn(f.catalog.get(), a, 1, QStringLiteral("q"));
        // This gives each photo a history entry, so the undo below has dependent rows to restore
        // as well as the photos themselves.
        QVERIFY(f.catalog->setDevelopSettings(photos, QByteArray("{}"), QString(), false, QString()));
        // Both tables are read after the develop step and before the batch, which is exactly the
        // state one undo must return to.
        const QList<QVariantList> folders = table(f.path, QStringLiteral("folders"));
        const QList<QVariantList> rows = table(f.path, QStringLiteral("photos"));
        const int steps = f.catalog->undoStack()->count();
        QVERIFY(f.catalog->beginBatch(QStringLiteral("Remove Folder")));
        // The photos have to go first: removeFolder refuses a folder whose subtree still holds
        // any, even within a batch.
        QVERIFY(f.catalog->removePhotos(photos));
        QVERIFY(f.catalog->removeFolder(a));
        QVERIFY(f.catalog->endBatch());
        QCOMPARE(f.catalog->undoStack()->count(), steps + 1);
        QVERIFY(table(f.path, QStringLiteral("folders")).isEmpty());
        QVERIFY(f.catalog->undoStack()->undo());
        // Whole rows are compared, so ids and parent links must come back unchanged, not just the
        // paths. Photos refer to folders by id, and the database enforces that reference, which is
        // why the folders must be back before the photos.
        QCOMPARE(table(f.path, QStringLiteral("folders")), folders);
        QCOMPARE(table(f.path, QStringLiteral("photos")), rows);
        QCOMPARE(f.catalog->history(photos[0]).size(), 1);
        QVERIFY(f.catalog->undoStack()->redo());
        QVERIFY(table(f.path, QStringLiteral("folders")).isEmpty());
    }

    void setFolderMissingOnUnknownIdStillSignals()
    {
        CatalogFixture f;
        SignalLog log(f.catalog.get());
        // A true result means only that the call went through, not that the folder exists; callers
        // who need to know must ask hasFolder.
        QVERIFY(f.catalog->setFolderMissing(999, true));
        QCOMPARE(log.take(), QStringList{"folders"});
    }

    void findByPathAndFingerprint()
    {
        CatalogFixture f;
        const qint64 folder = f.catalog->ensureFolder(QStringLiteral("/photos"));
        PhotoRecord r;
        r.folderId = folder;
        r.fileName = QStringLiteral("IMG_1.JPG");
        r.fingerprint = QStringLiteral("ab12");
        const PhotoId id = f.catalog->addPhoto(r);
        // The record is reused with only its name changed, so both photos carry the same
        // fingerprint.
        r.fileName = QStringLiteral("IMG_2.JPG");
        const PhotoId second = f.catalog->addPhoto(r);
        const PhotoId copy = f.catalog->createVirtualCopy(id, QString());
        QVERIFY(copy > 0);
        // The virtual copy shares this file, yet the look-up returns the original's id.
        QCOMPARE(f.catalog->findByPath(QStringLiteral("/photos/IMG_1.JPG")), id);
        QCOMPARE(f.catalog->findByPath(QStringLiteral("/photos//./IMG_1.JPG")), id);
        QCOMPARE(f.catalog->findByPath(QStringLiteral("/photos/img_1.jpg")), 0);
        // A relative path is simply not found and gives 0; it is not matched by file name alone.
        QCOMPARE(f.catalog->findByPath(QStringLiteral("IMG_1.JPG")), 0);
        // Originals sharing a fingerprint come back in ascending id order, and the virtual copy is
        // left out. Fingerprints are compared with letter case, and an empty one matches nothing.
        QCOMPARE(f.catalog->findByFingerprint(QStringLiteral("ab12")), (PhotoIds{id, second}));
        QCOMPARE(f.catalog->findByFingerprint(QStringLiteral("AB12")), PhotoIds());
        QCOMPARE(f.catalog->findByFingerprint(QString()), PhotoIds());
    }

    // The batched look-ups answer as the single ones do, one id per entry
    // in the given order, also across several folders and statements.
    void batchedLookUpsMatchSingleOnes()
    {
        CatalogFixture f;
        PhotoRecord r;
        r.folderId = f.catalog->ensureFolder(QStringLiteral("/photos"));
        r.fileName = QStringLiteral("IMG_1.JPG");
        r.fingerprint = QStringLiteral("ab12");
        const PhotoId id = f.catalog->addPhoto(r);
        r.fileName = QStringLiteral("IMG_2.JPG");
        const PhotoId second = f.catalog->addPhoto(r);
        QVERIFY(f.catalog->createVirtualCopy(id, QString()) > 0);
        // The same file name in a second folder, so a batched look-up that matched by name alone
        // would return the wrong photo.
        r.folderId = f.catalog->ensureFolder(QStringLiteral("/other"));
        r.fileName = QStringLiteral("IMG_1.JPG");
        r.fingerprint = QStringLiteral("cd34");
        const PhotoId other = f.catalog->addPhoto(r);

        // In order: a hit, wrong letter case, a hit in the other folder, a relative path, an empty
        // entry, an uncleaned path that still hits, and an unknown folder. Misses have to hold
        // their place as 0, or later answers would shift.
        QStringList paths{QStringLiteral("/photos/IMG_2.JPG"), QStringLiteral("/photos/img_1.jpg"),
                          QStringLiteral("/other/IMG_1.JPG"), QStringLiteral("IMG_1.JPG"), QString(),
                          QStringLiteral("/photos//./IMG_1.JPG"), QStringLiteral("/missing/IMG_1.JPG")};
        // More names than one statement takes.
        for (int i = 0; i < 1200; ++i)
            paths.append(QStringLiteral("/photos/absent_%1.jpg").arg(i));
        // This comes after the 1200 absent names, so it is answered by a later statement. It also
        // names the same photo as the sixth entry, and both places must get the id.
        paths.append(QStringLiteral("/photos/IMG_1.JPG"));
        PhotoIds expected;
        for (const QString &path : std::as_const(paths))
            expected.append(f.catalog->findByPath(path));
        // Fixed values for the first seven entries guard against both kinds of look-up being wrong
        // in the same way.
        QCOMPARE(expected.mid(0, 7), (PhotoIds{second, 0, other, 0, 0, id, 0}));
        QCOMPARE(f.catalog->findByPaths(paths), expected);

        QStringList fingerprints{QStringLiteral("cd34"), QStringLiteral("AB12"), QString(), QStringLiteral("ab12")};
        for (int i = 0; i < 1200; ++i)
            fingerprints.append(QStringLiteral("ff%1").arg(i));
        fingerprints.append(QStringLiteral("ab12"));
        // The single look-up returns every match, the batched one a single id per entry. value(0,
        // 0) takes the first, which is the lowest id, or 0 when the list is empty: "ab12" matches
        // two photos and gives the earlier one.
        PhotoIds lowest;
        for (const QString &fingerprint : std::as_const(fingerprints))
            lowest.append(f.catalog->findByFingerprint(fingerprint).value(0, 0));
        QCOMPARE(lowest.mid(0, 4), (PhotoIds{other, 0, 0, id}));
        QCOMPARE(f.catalog->findByFingerprints(fingerprints), lowest);
        QCOMPARE(f.catalog->findByPaths({}), PhotoIds());
    }

    void movePhotoMovesTheGroup()
    {
        CatalogFixture f;
        const qint64 from = f.catalog->ensureFolder(QStringLiteral("/from"));
        const qint64 to = f.catalog->ensureFolder(QStringLiteral("/to"));
        const PhotoIds p = addIn(f.catalog.get(), from, 3);
        const PhotoId copy = f.catalog->createVirtualCopy(p[0], QString());
        QVERIFY(f.catalog->setMissing({p[0], copy}, true));
        // The name belongs to p[1] in the same folder, so the move is refused.
        QVERIFY(!f.catalog->movePhoto(p[0], from, QStringLiteral("p1.jpg")));
        QCOMPARE(f.catalog->lastError(), QStringLiteral("The catalog already has a photo named \"p1.jpg\" in that folder."));
        // A photo's own folder and name are no clash with itself, so this succeeds.
        QVERIFY(f.catalog->movePhoto(p[0], from, QStringLiteral("p0.jpg")));
        // The move is asked of the virtual copy but must carry the original along, since both
        // stand for one file.
        QVERIFY(f.catalog->movePhoto(copy, to, QStringLiteral("New.NEF")));
        for (PhotoId id : {p[0], copy}) {
            const PhotoRecord r = f.catalog->photo(id);
            QCOMPARE(r.filePath(), QStringLiteral("/to/New.NEF"));
            // The type is derived again from the new name, in lower case: "New.NEF" gives "nef". A
            // name without a dot, as further down, gives an empty type. Moving also clears the
            // missing mark on the whole group.
            QCOMPARE(r.fileType, QStringLiteral("nef"));
            QVERIFY(!r.missing);
        }
        QVERIFY(f.catalog->movePhoto(p[1], from, QStringLiteral("noext")));
        QCOMPARE(f.catalog->photo(p[1]).fileType, QString());
        // An unknown folder is caught by the database's foreign key, not by a check with its own
        // message, so the error holds SQLite's text. The photo must keep its old folder
        // afterwards.
        QVERIFY(!f.catalog->movePhoto(p[1], 4242, QStringLiteral("x.jpg")));
        QVERIFY(f.catalog->lastError().contains(QStringLiteral("FOREIGN KEY")));
        QCOMPARE(f.catalog->photo(p[1]).folderId, from);
        QVERIFY(!f.catalog->movePhoto(p[1], to, QString()));
        QCOMPARE(f.catalog->lastError(), QStringLiteral("A photo needs a file name."));
        QVERIFY(!f.catalog->movePhoto(999, to, QStringLiteral("x.jpg")));
        QCOMPARE(f.catalog->lastError(), QStringLiteral("The photo is not in the catalog."));
        QCOMPARE(f.catalog->undoStack()->count(), 1); // only the virtual copy
    }

    // Each entry of rest is "stack id:position" for a photo left behind. Three photos start at
    // positions 0, 1 and 2; when the first leaves, the others close up to 0 and 1. One photo alone
    // is no stack, so a pair falls back to "0:0". A rename within the folder leaves positions 1
    // and 2 alone.
    void movePhotoOutOfAStack_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("sameFolder");
        QTest::addColumn<QStringList>("rest");
        QTest::newRow("stack of three keeps two") << 3 << false << QStringList{"1:0", "1:1"};
        QTest::newRow("stack of two ends") << 2 << false << QStringList{"0:0"};
        QTest::newRow("same folder keeps the stack") << 3 << true << QStringList{"1:1", "1:2"};
    }

    void movePhotoOutOfAStack()
    {
        QFETCH(int, size);
        QFETCH(bool, sameFolder);
        QFETCH(QStringList, rest);
        CatalogFixture f;
        const qint64 from = f.catalog->ensureFolder(QStringLiteral("/from"));
        const qint64 to = f.catalog->ensureFolder(QStringLiteral("/to"));
        const PhotoIds p = addIn(f.catalog.get(), from, size);
        QCOMPARE(f.catalog->stackPhotos(p), 1);
        SignalLog log(f.catalog.get());
        QVERIFY(f.catalog->movePhoto(p[0], sameFolder ? from : to, QStringLiteral("moved.jpg")));
        QStringList places;
        // The moved photo is skipped; only those it left behind are listed.
        for (const PhotoRecord &r : f.catalog->photos(p.mid(1)))
            places << QStringLiteral("%1:%2").arg(r.stackId).arg(r.stackPosition);
        QCOMPARE(places, rest);
        const QString line = log.take().value(0);
        // 24 is 8 + 16, the values expected singly for photos of a moved folder and for a photo
        // that loses its stack on removal. A rename in place must not report the sum, as the stack
        // is untouched.
        QCOMPARE(line.endsWith(QStringLiteral("flags 24")), !sameFolder);
        if (!sameFolder)
            QVERIFY(line.contains(QString::number(p[1])));
        // The one step is the stacking; the move adds none.
        QCOMPARE(f.catalog->undoStack()->count(), 1);
    }

    void removePhotosWithEverythingTheyHold()
    {
        CatalogFixture f;
        const qint64 folder = f.catalog->ensureFolder(QStringLiteral("/photos"));
        const PhotoIds p = addIn(f.catalog.get(), folder, 3);
        const PhotoId copy1 = f.catalog->createVirtualCopy(p[0], QString());
        const PhotoId copy2 = f.catalog->createVirtualCopy(p[0], QString());
        // p[2] is stacked with p[1] but will not be removed, so it shows what happens to a stack
        // partner left alone.
        QCOMPARE(f.catalog->stackPhotos({p[1], p[2]}), 1);
        QVERIFY(f.catalog->setDevelopSettings({p[0], p[1]}, QByteArray("{\"a\":1}"), QStringLiteral("d"), true, QString()));
        QVERIFY(f.catalog->createSnapshot(p[0], QStringLiteral("snap"), QByteArray("{}")) > 0);
        {
            // The links are written directly and use fixed ids, keyword 1 and collections 1 and 2,
            // which hold only in a fresh catalog. The inner scope closes this connection before
            // the catalog is used again.
            RawDb raw(f.path);
            QVERIFY(raw.exec(QStringLiteral("INSERT INTO keywords(parent_id, name) VALUES(0, 'dog')")));
            QVERIFY(raw.exec(QStringLiteral("INSERT INTO photo_keywords VALUES(?, 1)"), {p[0]}));
            QVERIFY(raw.exec(QStringLiteral("INSERT INTO collections(parent_id, name, kind) VALUES(0, 'Best', 1)")));
            // The original and its copy go into different collections, so the removal has to
            // report both contents as changed.
            QVERIFY(raw.exec(QStringLiteral("INSERT INTO collection_photos VALUES(2, ?, 4), (1, ?, 0)"), {p[0], copy1}));
        }
        const QStringList tables{"photos", "photo_develop", "photo_keywords", "collection_photos", "history", "snapshots"};
        QHash<QString, QList<QVariantList>> before;
        for (const QString &t : tables)
            before.insert(t, table(f.path, t));
        SignalLog log(f.catalog.get());
        // Only the two originals are named, yet both copies of p[0] go with them, making the 4 in
        // the undo text. The unknown id 999 and the 0 are skipped without failing the call.
        QVERIFY(f.catalog->removePhotos({p[0], p[1], 999, 0}));
        QCOMPARE(f.catalog->undoStack()->undoText(), QStringLiteral("Remove 4 Photos from Catalog"));
        QCOMPARE(log.take(), (QStringList{QStringLiteral("removed %1").arg(SignalLog::join(PhotoIds{p[0], p[1], copy1, copy2})),
                                          QStringLiteral("changed %1 flags 16").arg(p[2]), "folders", "keywords",
                                          "content 1", "content 2"}));
        QCOMPARE(f.catalog->photoCount(), 1);
        QCOMPARE(f.catalog->photo(p[2]).stackId, 0);
        // The photos table is left out because p[2] remains there. p[2] had no rows in these
        // tables, so each must now be empty.
        for (const char *t : {"photo_develop", "photo_keywords", "collection_photos", "history", "snapshots"})
            QVERIFY2(table(f.path, QLatin1String(t)).isEmpty(), t);
        QVERIFY(f.catalog->undoStack()->undo());
        // Undo must restore complete rows, including positions in collections, history and
        // snapshots, and p[2] must be back in its stack.
        for (const QString &t : tables)
            QCOMPARE(table(f.path, t), before.value(t));
        QCOMPARE(f.catalog->photo(p[2]).stackId, 1);
        QVERIFY(f.catalog->undoStack()->redo());
        QCOMPARE(f.catalog->photoCount(), 1);
    }

    void removeSinglePhotoTextAndNothingToRemove()
    {
        CatalogFixture f;
        const qint64 folder = f.catalog->ensureFolder(QStringLiteral("/photos"));
        const PhotoIds p = addIn(f.catalog.get(), folder, 1);
        SignalLog log(f.catalog.get());
        // Nothing to remove counts as success, whether the list is empty or holds only unknown
        // ids, and no signal is sent.
        QVERIFY(f.catalog->removePhotos({}));
        QVERIFY(f.catalog->removePhotos({998, 999}));
        QCOMPARE(log.lines, QStringList());
        QVERIFY(f.catalog->removePhotos(p));
        QCOMPARE(f.catalog->undoStack()->undoText(), QStringLiteral("Remove Photo from Catalog"));
    }

    void importSessionsCount()
    {
        CatalogFixture f;
        const qint64 first = f.catalog->beginImportSession();
        const qint64 second = f.catalog->beginImportSession();
        QVERIFY(first > 0);
        QVERIFY(second > first);
        // The writing catalog is closed before the file is opened again for reading only.
        f.catalog.reset();
        auto reader = Catalog::openReadOnly(f.path);
        // 0 is the failure value; valid session ids start above it.
        QCOMPARE(reader->beginImportSession(), 0);
        QCOMPARE(reader->lastError(), QStringLiteral("The catalog is open read-only."));
    }
};

PK_TEST_CLASS(FoldersTest)
#include "tst_folders.moc"
