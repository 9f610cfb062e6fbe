// The synchronous scan on real files and a real catalog: listing, raw and
// JPEG pairing, capture times and ordering, the catalog check, and what it
// does with files and paths that are not photos at all.
#include "services/importservice.h"
#include "services/importservice_p.h"
#include "testmain.h"
#include "tst_importscan_fixture.h"

#include <QTest>

#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

using namespace pk::services;
using pk::catalog::Catalog;
using pk::test::ScanTree;
using pk::test::wallClock;

namespace {

// The bare booleans at the call sites follow this order: optionsWith(true, pair, false) walks
// subfolders, pairs as the test row says and does not look for duplicates.
ScanOptions optionsWith(bool recursive, bool pair, bool duplicates)
{
    ScanOptions o;
    o.recursive = recursive;
    o.pairRawJpeg = pair;
    o.findDuplicates = duplicates;
    return o;
}

// Passes no cancel flag and no progress callback, so the scan runs to its end on the calling
// thread. Without a catalog there is nothing to check the files against.
QList<ImportCandidate> scanPaths(const QStringList &paths, const ScanOptions &options = ScanOptions(),
                                 Catalog *catalog = nullptr)
{
    return ImportService::scanNow(paths, options, catalog, nullptr, {});
}

// Keeps the order of the scan, so comparing the result checks the sorting too. Tests where the
// order depends on modification times sort the paths first.
QStringList pathsOf(const QList<ImportCandidate> &list)
{
    QStringList paths;
    for (const ImportCandidate &c : list)
        paths << c.path;
    return paths;
}

// The pointer refers into the list and holds only while that list lives unchanged. The path must
// be in the cleaned form that tree.clean() gives and match in case; otherwise the result is
// nullptr.
const ImportCandidate *find(const QList<ImportCandidate> &list, const QString &path)
{
    for (const ImportCandidate &c : list) {
        if (c.path == path)
            return &c;
    }
    return nullptr;
}

} // namespace

// The tests hand over paths as a caller might write them and compare with tree.clean(), because
// candidates carry cleaned paths. Each test has a tree of its own, so files of one never appear in
// the scan of another.
class ImportScanTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every given form of one file, alone or inside a given folder, yields it once.
    void fileListedOnce_data()
    {
        // Paths relative to the tree; the test makes them absolute. The expected result is the
        // same for every row: one candidate with one source root.
        QTest::addColumn<QStringList>("given");
        QTest::newRow("folder then file") << QStringList{QStringLiteral("shoot"), QStringLiteral("shoot/a.jpg")};
        QTest::newRow("file then folder") << QStringList{QStringLiteral("shoot/a.jpg"), QStringLiteral("shoot")};
        QTest::newRow("folder twice, once with a trailing slash")
            << QStringList{QStringLiteral("shoot"), QStringLiteral("shoot/")};
        QTest::newRow("file through a dot-dot path")
            << QStringList{QStringLiteral("shoot"), QStringLiteral("shoot/sub/../a.jpg")};
    }

    void fileListedOnce()
    {
        QFETCH(QStringList, given);
        ScanTree tree;
        tree.jpeg(QStringLiteral("shoot/a.jpg"));
        // The folder has to exist for the dot-dot row: the system resolves shoot/sub/../a.jpg by
        // walking through sub, and without it the path would lead nowhere.
        QDir().mkpath(tree.path(QStringLiteral("shoot/sub")));
        QStringList absolute;
        for (const QString &g : given)
            absolute << tree.path(g);
        const QList<ImportCandidate> list = scanPaths(absolute);
        QCOMPARE(pathsOf(list), QStringList{tree.clean(QStringLiteral("shoot/a.jpg"))});
        // A file given by itself takes its own folder as root and a given folder is its own root,
        // so both forms agree on shoot whichever comes first.
        QCOMPARE(list.first().sourceRoot, tree.clean(QStringLiteral("shoot")));
    }

    void sourceRootIsTheGivenFolder()
    {
        ScanTree tree;
        tree.jpeg(QStringLiteral("card/DCIM/100/a.jpg"));
        const QString single = tree.jpeg(QStringLiteral("loose/b.jpg"));
        const QList<ImportCandidate> list = scanPaths({tree.path(QStringLiteral("card")), single});
        QCOMPARE(list.size(), 2);
        // The root is the folder that was given, not the one holding the file: a.jpg lies two
        // levels further down and still gets card. The loose file below falls back to the folder
        // it is in.
        QCOMPARE(find(list, tree.clean(QStringLiteral("card/DCIM/100/a.jpg")))->sourceRoot,
                 tree.clean(QStringLiteral("card")));
        QCOMPARE(find(list, tree.clean(QStringLiteral("loose/b.jpg")))->sourceRoot,
                 tree.clean(QStringLiteral("loose")));
    }

    void namesDifferingInCaseAreTwoFiles()
    {
        ScanTree tree;
        tree.jpeg(QStringLiteral("x.jpg"), QDateTime(), 10);
        tree.jpeg(QStringLiteral("X.JPG"), QDateTime(), 20);
        // X.JPG is given twice, through its folder and by itself. It has to be merged by its exact
        // path, since ignoring case would swallow x.jpg as well.
        const QList<ImportCandidate> list = scanPaths({tree.dir.path(), tree.path(QStringLiteral("X.JPG"))});
        QStringList paths = pathsOf(list);
        // Neither file has a date, so the scan's order hangs on their modification times. Sorted
        // by name, the capital X comes before the small one.
        paths.sort();
        QCOMPARE(paths, (QStringList{tree.clean(QStringLiteral("X.JPG")), tree.clean(QStringLiteral("x.jpg"))}));
    }

    void recursiveOnlyWhenAsked_data()
    {
        QTest::addColumn<bool>("recursive");
        QTest::addColumn<int>("count");
        // The three are top.jpg, a/one.jpg and a/b/two.jpg; without recursion only top.jpg is
        // left.
        QTest::newRow("recursive") << true << 3;
        QTest::newRow("top folder only") << false << 1;
    }

    void recursiveOnlyWhenAsked()
    {
        QFETCH(bool, recursive);
        QFETCH(int, count);
        ScanTree tree;
        tree.jpeg(QStringLiteral("top.jpg"));
        tree.jpeg(QStringLiteral("a/one.jpg"));
        tree.jpeg(QStringLiteral("a/b/two.jpg"));
        // This file and the next two must not be counted in either row: one without a photo's
        // extension, a hidden file with one, and a real photo inside a hidden folder.
        tree.junk(QStringLiteral("a/notes.txt"));
        tree.junk(QStringLiteral(".hidden.jpg"));
        tree.jpeg(QStringLiteral(".cache/three.jpg"));
        const QList<ImportCandidate> list = scanPaths({tree.dir.path()}, optionsWith(recursive, true, false));
        QCOMPARE(list.size(), count);
    }

    // A FIFO named like a photo is neither listed nor opened: the bytes
    // waiting in it are all still there after the scan.
    void fifoIsNeitherListedNorOpened()
    {
        ScanTree tree;
        const QString fifo = tree.path(QStringLiteral("x.jpg"));
        QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        // Held open for reading and writing, so that neither a reader of the
        // scan nor this test blocks on opening it.
        const int fd = ::open(QFile::encodeName(fifo).constData(), O_RDWR | O_NONBLOCK);
        QVERIFY(fd >= 0);
        const char payload[] = "0123456789";
        // Ten bytes, without the array's terminating zero, to match the count read back at the
        // end.
        QCOMPARE(::write(fd, payload, 10), ssize_t(10));
        // An ordinary photo beside the FIFO, so that an empty result cannot pass for a correct
        // one.
        tree.jpeg(QStringLiteral("real.jpg"));

        // The FIFO is offered both ways, through its folder and as a path of its own, as each
        // could let it in.
        const QList<ImportCandidate> list = scanPaths({tree.dir.path(), fifo});
        QCOMPARE(pathsOf(list), QStringList{tree.clean(QStringLiteral("real.jpg"))});
        char back[32];
        // The descriptor is non-blocking, so if the scan had drained the FIFO this read would fail
        // at once instead of hanging. It is closed before the comparison, which returns from the
        // test on failure.
        const ssize_t got = ::read(fd, back, sizeof back);
        ::close(fd);
        QCOMPARE(got, ssize_t(10));
    }

    void pairing_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<bool>("pair");
        QTest::addColumn<QStringList>("candidates");
        QTest::addColumn<QString>("paired"); // the first candidate's companion

        QTest::newRow("raw and JPEG of one name fold into the raw file")
            << QStringList{QStringLiteral("IMG_1.CR3"), QStringLiteral("IMG_1.JPG")} << true
            << QStringList{QStringLiteral("IMG_1.CR3")} << QStringLiteral("IMG_1.JPG");
        QTest::newRow("JPEG listed before the raw file")
            << QStringList{QStringLiteral("IMG_1.JPG"), QStringLiteral("IMG_1.CR3")} << true
            << QStringList{QStringLiteral("IMG_1.CR3")} << QStringLiteral("IMG_1.JPG");
        QTest::newRow("pairing off keeps both")
            << QStringList{QStringLiteral("IMG_1.CR3"), QStringLiteral("IMG_1.JPG")} << false
            << QStringList{QStringLiteral("IMG_1.CR3"), QStringLiteral("IMG_1.JPG")} << QString();
        // A raw file takes only one companion. This row and the next swap the two JPEGs to show
        // that the first one listed is taken and the other stays a candidate of its own.
        QTest::newRow("jpg first: jpg paired, jpeg stays")
            << QStringList{QStringLiteral("IMG_1.CR3"), QStringLiteral("IMG_1.jpg"), QStringLiteral("IMG_1.jpeg")}
            << true << QStringList{QStringLiteral("IMG_1.CR3"), QStringLiteral("IMG_1.jpeg")}
            << QStringLiteral("IMG_1.jpg");
        QTest::newRow("jpeg first: jpeg paired, jpg stays")
            << QStringList{QStringLiteral("IMG_1.CR3"), QStringLiteral("IMG_1.jpeg"), QStringLiteral("IMG_1.jpg")}
            << true << QStringList{QStringLiteral("IMG_1.CR3"), QStringLiteral("IMG_1.jpg")}
            << QStringLiteral("IMG_1.jpeg");
        // The expected order is the reverse of the given one: with equal times the paths decide,
        // and jpg/ sorts before raw/.
        QTest::newRow("raw file in another folder does not pair")
            << QStringList{QStringLiteral("raw/IMG_1.CR3"), QStringLiteral("jpg/IMG_1.JPG")} << true
            << QStringList{QStringLiteral("jpg/IMG_1.JPG"), QStringLiteral("raw/IMG_1.CR3")} << QString();
        QTest::newRow("a PNG of the same name is no companion")
            << QStringList{QStringLiteral("IMG_1.CR3"), QStringLiteral("IMG_1.png")} << true
            << QStringList{QStringLiteral("IMG_1.CR3"), QStringLiteral("IMG_1.png")} << QString();
        // The last column describes the first candidate, the CR3, which gets nothing here. The
        // JPEG belongs to the DNG, which the test checks separately.
        QTest::newRow("two raw files of one name: the last listed takes the JPEG")
            << QStringList{QStringLiteral("IMG_1.CR3"), QStringLiteral("IMG_1.DNG"), QStringLiteral("IMG_1.JPG")}
            << true << QStringList{QStringLiteral("IMG_1.CR3"), QStringLiteral("IMG_1.DNG")} << QString();
    }

    // Files are given one by one, so their list order is the given order;
    // every file has the same modification time, so the result is in path order.
    void pairing()
    {
        QFETCH(QStringList, files);
        QFETCH(bool, pair);
        QFETCH(QStringList, candidates);
        QFETCH(QString, paired);
        ScanTree tree;
        // One time for all files makes them tie, because none carries a date and each falls back
        // to its modification time.
        const QDateTime time = QDateTime::currentDateTime().addSecs(-3600);
        QStringList given;
        for (const QString &f : files) {
            // Only names ending in .jpg get a real JPEG; .jpeg, .png and the raw names hold junk.
            // The pairing rows with .jpeg therefore show that the name decides and not the
            // contents.
            given << (f.endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive) ? tree.jpeg(f) : tree.junk(f));
            QVERIFY(pk::test::setModified(given.last(), time));
        }
        const QList<ImportCandidate> list = scanPaths(given, optionsWith(true, pair, false));
        QStringList expected;
        for (const QString &c : candidates)
            expected << tree.clean(c);
        QCOMPARE(pathsOf(list), expected);
        QCOMPARE(list.first().pairedJpeg, paired.isEmpty() ? QString() : tree.clean(paired));
        // The one row with a DNG, where the companion hangs on the second candidate and the check
        // of the first cannot see it.
        if (files.contains(QStringLiteral("IMG_1.DNG"))) {
            QCOMPARE(find(list, tree.clean(QStringLiteral("IMG_1.DNG")))->pairedJpeg,
                     tree.clean(QStringLiteral("IMG_1.JPG")));
        }
        // The raw flag follows the extension as well: a .CR3 full of junk still counts as raw.
        for (const ImportCandidate &c : list)
            QCOMPARE(c.isRaw, !c.path.endsWith(QLatin1String("jpg"), Qt::CaseInsensitive)
                                  && !c.path.endsWith(QLatin1String("jpeg")) && !c.path.endsWith(QLatin1String("png")));
    }

    // Sorted by capture time from EXIF (a DNG's too), ties by path compared
    // case-sensitively; the files' modification times play no part.
    void orderedByCaptureTimeThenPath()
    {
        ScanTree tree;
        tree.jpeg(QStringLiteral("c.jpg"), wallClock(2021, 5, 1, 12, 0));
        tree.jpeg(QStringLiteral("a.jpg"), wallClock(2020, 5, 1, 12, 0), 20);
        // Ties with a.jpg on the capture time. By character code a capital B comes before a small
        // a, so B.jpg is first; a comparison ignoring case would turn them round.
        tree.jpeg(QStringLiteral("B.jpg"), wallClock(2020, 5, 1, 12, 0), 30);
        tree.jpeg(QStringLiteral("d.jpg"), wallClock(2019, 1, 2, 3, 4, 5), 40);
        tree.dng(QStringLiteral("e.dng"), QStringLiteral("2020:01:01 08:00:00"));
        const QList<ImportCandidate> list = scanPaths({tree.dir.path()});
        // Traced by date: d is from 2019, e from January 2020, B and a from May 2020, and c from
        // 2021.
        QCOMPARE(pathsOf(list), (QStringList{tree.clean(QStringLiteral("d.jpg")), tree.clean(QStringLiteral("e.dng")),
                                             tree.clean(QStringLiteral("B.jpg")), tree.clean(QStringLiteral("a.jpg")),
                                             tree.clean(QStringLiteral("c.jpg"))}));
        QCOMPARE(list[0].captureTime, wallClock(2019, 1, 2, 3, 4, 5));
        // The camera's clock digits are kept as they are and labelled UTC, so the computer's time
        // zone cannot shift them.
        QCOMPARE(list[0].captureTime.timeSpec(), Qt::UTC);
        QCOMPARE(list[1].captureTime, wallClock(2020, 1, 1, 8, 0));
        QVERIFY(list[1].isRaw);
        for (const ImportCandidate &c : list) {
            QCOMPARE(c.fileSize, QFileInfo(c.path).size());
            QCOMPARE(c.modified, QFileInfo(c.path).lastModified());
        }
    }

    // Without a date in the file, the modification time's local wall-clock
    // digits stand in, marked as UTC, and the file sorts by them.
    void modificationTimeStandsIn_data()
    {
        QTest::addColumn<QByteArray>("content"); // empty: a JPEG without a date
        QTest::addColumn<QString>("name");
        QTest::newRow("JPEG without a date") << QByteArray() << QStringLiteral("nodate.jpg");
        // An empty array that is not null, unlike the one in the row above; the test tells the two
        // apart with isNull().
        QTest::newRow("zero-byte file") << QByteArrayLiteral("") << QStringLiteral("empty.jpg");
        QTest::newRow("junk raw file") << QByteArrayLiteral("not a raw file at all") << QStringLiteral("junk.CR3");
        QTest::newRow("truncated JPEG") << QByteArray::fromHex("ffd8ffe100404578696600004949002a")
                                        << QStringLiteral("cut.jpg");
    }

    void modificationTimeStandsIn()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, name);
        // A zone away from UTC is needed: with an offset of zero, local and UTC digits would be
        // the same and a mix-up would go unnoticed.
        const pk::test::TimeZoneOverride zone("Asia/Kolkata");
        ScanTree tree;
        // Must be isNull() and not isEmpty(), or the zero-byte row would be given a proper JPEG
        // instead of an empty file.
        const QString path = content.isNull() ? tree.jpeg(name) : tree.junk(name, content);
        // 10:00 UTC is 15:30 in Kolkata.
        QVERIFY(pk::test::setModified(path, wallClock(2022, 3, 4, 10, 0)));
        // These two enclose the expected 15:30, at 12:00 and 16:00. Sorted by its UTC time of
        // 10:00, the file under test would come first and not in the middle.
        tree.jpeg(QStringLiteral("early.jpg"), wallClock(2022, 3, 4, 12, 0));
        tree.jpeg(QStringLiteral("late.jpg"), wallClock(2022, 3, 4, 16, 0), 30);

        const QList<ImportCandidate> list = scanPaths({tree.dir.path()});
        QCOMPARE(list.size(), 3);
        QCOMPARE(list[1].path, tree.clean(name));
        QCOMPARE(list[1].captureTime, wallClock(2022, 3, 4, 15, 30));
        QCOMPARE(list[1].captureTime.timeSpec(), Qt::UTC);
        QCOMPARE(list[1].fileSize, qint64(QFileInfo(path).size()));
        // Only the capture time takes on the local digits; the modification time remains the true
        // instant, 10:00 UTC.
        QCOMPARE(list[1].modified.toUTC(), wallClock(2022, 3, 4, 10, 0));
    }

    // Unreadable for anyone but root; for root the file is junk, which takes
    // the same path through the metadata reader.
    void unreadableFileIsListed()
    {
        ScanTree tree;
        const QString path = tree.junk(QStringLiteral("locked.jpg"), QByteArray(1000, 'x'));
        QVERIFY(pk::test::setModified(path, wallClock(2021, 1, 1, 0, 0)));
        QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions()));
        const QList<ImportCandidate> list = scanPaths({tree.dir.path()});
        // The permissions are given back before the checks, since a failing QCOMPARE leaves the
        // test at once.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QCOMPARE(list.size(), 1);
        // The size is still known because it comes from the file's directory data and needs no
        // reading of its contents.
        QCOMPARE(list[0].fileSize, qint64(1000));
        // Uses the scan's own helper for the expected value, so this shows only that the fallback
        // was taken. Its arithmetic is checked with fixed times in modificationTimeStandsIn.
        QCOMPARE(list[0].captureTime, pk::services::detail::asUtcWallClock(list[0].modified));
    }

    void missingPathsAreSkipped()
    {
        ScanTree tree;
        tree.jpeg(QStringLiteral("a.jpg"));
        // A missing folder, an empty string and a missing photo come before the real file, which
        // shows that a bad path is passed over without ending the scan.
        const QList<ImportCandidate> list =
            scanPaths({tree.path(QStringLiteral("gone")), QString(), tree.path(QStringLiteral("gone.jpg")),
                       tree.path(QStringLiteral("a.jpg")), tree.path(QStringLiteral("notes.txt"))});
        QCOMPARE(pathsOf(list), QStringList{tree.clean(QStringLiteral("a.jpg"))});
    }

    // A link back up the tree and a loop of file links end the walk normally;
    // a linked file is listed under its link's name.
    void symlinkLoopsAreNotFollowed()
    {
        ScanTree tree;
        tree.jpeg(QStringLiteral("top/a.jpg"));
        tree.jpeg(QStringLiteral("top/sub/b.jpg"), QDateTime(), 60);
        // The link up points back at top. A walk that followed it would find a.jpg again as
        // top/sub/up/a.jpg, and so on without end.
        QVERIFY(QFile::link(tree.path(QStringLiteral("top")), tree.path(QStringLiteral("top/sub/up"))));
        // q.jpg points to p.jpg, which does not exist yet, and the next line makes p.jpg point
        // back to q.jpg. Neither leads to a file, so neither may be listed in spite of its photo
        // name.
        QVERIFY(QFile::link(tree.path(QStringLiteral("top/p.jpg")), tree.path(QStringLiteral("top/q.jpg"))));
        QVERIFY(QFile::link(tree.path(QStringLiteral("top/q.jpg")), tree.path(QStringLiteral("top/p.jpg"))));
        const QList<ImportCandidate> list = scanPaths({tree.path(QStringLiteral("top"))});
        QStringList paths = pathsOf(list);
        paths.sort();
        QCOMPARE(paths, (QStringList{tree.clean(QStringLiteral("top/a.jpg")), tree.clean(QStringLiteral("top/sub/b.jpg"))}));
    }

    // The reader may throw anything; the candidate still gets its size, the
    // modification-time fallback and its fingerprint.
    void throwingReaderIsCaught_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("standard exception") << 0;
        QTest::newRow("non-standard exception") << 1;
        QTest::newRow("allocation failure") << 2;
    }

    void throwingReaderIsCaught()
    {
        QFETCH(int, kind);
        ScanTree tree;
        // The file does carry a date, 2001. Getting the modification time instead shows that the
        // reader's failure led to the fallback.
        const QString path = tree.jpeg(QStringLiteral("a.jpg"), wallClock(2001, 1, 1, 0, 0));
        ImportCandidate c;
        c.path = pk::services::cleanPath(path);
        // Called directly because scanNow takes no reader of the caller's choosing. The lambda
        // needs its return type spelled out, as it throws on every path and returns nothing to
        // deduce it from.
        pk::services::detail::prepareCandidate(c, true, [kind](const QString &) -> QDateTime {
            if (kind == 0)
                throw std::runtime_error("reader failed");
            // An int is not derived from std::exception, so only a catch-all handler stops it.
            if (kind == 1)
                throw 42;
            throw std::bad_alloc();
        });
        QCOMPARE(c.fileSize, QFileInfo(path).size());
        QVERIFY(c.modified.isValid());
        QCOMPARE(c.captureTime, pk::services::detail::asUtcWallClock(c.modified));
        // The fingerprint still matches one computed afresh, so the exception does not cut short
        // the rest of the preparation.
        QCOMPARE(c.fingerprint, pk::services::fingerprintHex(path));
        QVERIFY(!c.fingerprint.isEmpty());
    }

    void duplicates_data()
    {
        QTest::addColumn<bool>("findDuplicates");
        QTest::newRow("looking for duplicates") << true;
        QTest::newRow("not looking") << false;
    }

    // A file catalogued at its path, a byte copy of catalogued photos at
    // another path (two masters and a virtual copy share its fingerprint),
    // and a new file.
    void duplicates()
    {
        QFETCH(bool, findDuplicates);
        ScanTree tree;
        const QString known = tree.jpeg(QStringLiteral("lib/known.jpg"), wallClock(2020, 1, 1, 0, 0), 10);
        // The same date and the same last argument as other.jpg below, so the two files have equal
        // contents and share a fingerprint.
        const QString original = tree.jpeg(QStringLiteral("lib/original.jpg"), wallClock(2020, 1, 2, 0, 0), 20);
        const QString other = tree.jpeg(QStringLiteral("lib/other.jpg"), wallClock(2020, 1, 2, 0, 0), 20);
        QVERIFY(QDir().mkpath(tree.path(QStringLiteral("card"))));
        QVERIFY(QFile::copy(original, tree.path(QStringLiteral("card/copy.jpg"))));
        tree.jpeg(QStringLiteral("card/new.jpg"), wallClock(2020, 1, 3, 0, 0), 30);

        // The catalog file lies at the top of the tree, outside the two folders that are scanned.
        auto catalog = Catalog::create(tree.path(QStringLiteral("t.pkcat")));
        QVERIFY(catalog);
        const qint64 folder = catalog->ensureFolder(tree.clean(QStringLiteral("lib")));
        const qint64 knownId = catalog->addPhoto(pk::test::recordFor(folder, known));
        const qint64 originalId = catalog->addPhoto(pk::test::recordFor(folder, original));
        const qint64 otherId = catalog->addPhoto(pk::test::recordFor(folder, other));
        QVERIFY(knownId && originalId && otherId);
        // Adds a further record that shares the original's fingerprint without a file of its own,
        // as a rival to the two masters when the duplicate is looked up.
        QVERIFY(catalog->createVirtualCopy(originalId, QStringLiteral("v")) != 0);

        const QList<ImportCandidate> list = scanPaths({tree.dir.path() + QStringLiteral("/lib"),
                                                       tree.dir.path() + QStringLiteral("/card")},
                                                      optionsWith(true, true, findDuplicates), catalog.get());
        // Three files in lib and two in card; the virtual copy adds none, as the scan lists files
        // and not records.
        QCOMPARE(list.size(), 5);
        const ImportCandidate *k = find(list, tree.clean(QStringLiteral("lib/known.jpg")));
        const ImportCandidate *o = find(list, tree.clean(QStringLiteral("lib/other.jpg")));
        const ImportCandidate *copy = find(list, tree.clean(QStringLiteral("card/copy.jpg")));
        const ImportCandidate *fresh = find(list, tree.clean(QStringLiteral("card/new.jpg")));
        QVERIFY(k && o && copy && fresh);
        if (findDuplicates) {
            QVERIFY(k->inCatalog);
            QCOMPARE(k->duplicateOf, qint64(0));
            QVERIFY(o->inCatalog);
            // other.jpg has the same bytes as original.jpg, yet a file catalogued at its own path
            // is reported as known and not as a duplicate.
            QCOMPARE(o->duplicateOf, qint64(0));
            QVERIFY(!copy->inCatalog);
            // Two masters match the copy, and the one with the lower id is named, so the answer
            // does not depend on the order in which matches are found.
            QCOMPARE(copy->duplicateOf, qMin(originalId, otherId));
            QCOMPARE(copy->fingerprint, pk::services::fingerprintHex(original));
            QVERIFY(!fresh->inCatalog);
            QCOMPARE(fresh->duplicateOf, qint64(0));
            QVERIFY(!fresh->fingerprint.isEmpty());
        } else {
            // Without the search even known.jpg comes back with inCatalog false. In that case
            // false means "not looked up", not "new", and a caller must not read it otherwise.
            for (const ImportCandidate &c : list) {
                QVERIFY(c.fingerprint.isEmpty());
                QVERIFY(!c.inCatalog);
                QCOMPARE(c.duplicateOf, qint64(0));
            }
        }
    }

    // A set flag stops the scan at once; what was listed comes back unprepared.
    void cancelledScanReturnsWhatItHas()
    {
        ScanTree tree;
        for (int i = 0; i < 5; ++i)
            tree.jpeg(QStringLiteral("f%1.jpg").arg(i), wallClock(2020, 1, 1, 0, i), i);
        std::atomic_bool cancel{false};
        int calls = 0;
        // The flag is set from inside the progress callback. Five files bring a single report, at
        // 5 of 5, so the flag comes too late to cut this scan short and all five are returned.
        const QList<ImportCandidate> first = ImportService::scanNow(
            {tree.dir.path()}, ScanOptions(), nullptr, &cancel, [&](int done, int total) {
                ++calls;
                QCOMPARE(done, 5);
                QCOMPARE(total, 5);
                cancel.store(true);
            });
        QCOMPARE(calls, 1);
        QCOMPARE(first.size(), 5);
        // The flag is still set from the first scan, so this one stops before it has listed
        // anything and returns an empty list.
        const QList<ImportCandidate> second =
            ImportService::scanNow({tree.dir.path()}, ScanOptions(), nullptr, &cancel, {});
        QVERIFY(second.isEmpty());
    }
};

// The class is declared with Q_OBJECT in a .cpp file, so the moc output has to be included below,
// after the class definition, for its meta-object code to compile.
PK_TEST_CLASS(ImportScanTest)

#include "tst_importscan.moc"
