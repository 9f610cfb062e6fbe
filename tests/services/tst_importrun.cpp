// The import run over a real catalog and real JPEG, DNG and XMP files: add
// mode with keywords, collection and session, duplicates, naming and
// copying with companion and sidecar, the second copy, a blank destination,
// move safety, cancelling, and bad input.
#include "catalog/query.h"
#include "services/importservice.h"
#include "services/importservice_p.h"
#include "testmain.h"
#include "tst_importrun_fixture.h"

#include <QTest>

#include <atomic>

using namespace pk::services;
using pk::catalog::PhotoIds;
using pk::test::ImportTree;
using pk::test::wallClock;

namespace {

// Mode 1 copies and mode 2 moves; options built without this helper leave the photos where they
// are. Duplicate skipping keeps its ImportOptions default, and the sequence, chunk and move tests
// rely on that default skipping repeats.
ImportOptions copyOptions(const QString &root, int mode = 1)
{
    ImportOptions o;
    o.mode = mode;
    o.destinationRoot = root;
    // Subfolder 0 puts files directly in the destination root, so a test can expect out/a.jpg
    // without date folders. Tests that need a subfolder overwrite this field afterwards.
    o.subfolder = 0;
    return o;
}

} // namespace

// The import tests each build their own ImportTree, write sources below in/, scan them into
// candidates and run the import, then check the report against the catalog and the files on disk.
// Qt Test feeds the rows of a function ending in _data to the test of the same name, so the two
// must be renamed together.
class ImportRunTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Photos are added where they are, in one batch, with the file's and the
    // options' keywords, the collection and one session that previous_import
    // counts; the progress ends at total of total.
    void addModeAddsInPlace()
    {
        ImportTree t;
        QVERIFY(t.catalog);
        // The last argument is the grey level of the picture. Different levels give the three
        // files different content, so none is taken for a duplicate of another.
        t.jpeg(QStringLiteral("in/a.jpg"), wallClock(2024, 5, 17, 10, 0), 10);
        t.jpeg(QStringLiteral("in/b.jpg"), wallClock(2024, 5, 17, 11, 0), 20);
        t.jpeg(QStringLiteral("in/c.jpg"), wallClock(2024, 5, 17, 12, 0), 30);
        // The sidecar belongs to b.jpg through its base name. The keyword is a path, and the check
        // below finds it under its last part, Paris.
        QVERIFY(pk::test::writeKeywordSidecar(t.path(QStringLiteral("in/b.xmp")), {QStringLiteral("Places|Paris")}));
        const auto collection = t.catalog->createCollection(QStringLiteral("Trip"), 1, 0);
        QVERIFY(collection != 0);

        ImportOptions o;
        o.keywords = {QStringLiteral("Holiday")};
        o.collection = collection;
        QList<PhotoIds> announced;
        QList<int> lastProgress;
        // The import is called directly here to pass the last callback, which receives the ids of
        // added photos.
        const ImportReport r = ImportService::importNow(
            *t.catalog, t.scan({QStringLiteral("in")}), o, nullptr,
            [&](int done, int total, const QString &) { lastProgress = {done, total}; },
            [&](const PhotoIds &ids) { announced.append(ids); });

        QVERIFY2(r.failures.isEmpty(), qPrintable(pk::test::failureMessages(r).join('\n')));
        QCOMPARE(r.photos.size(), 3);
        QVERIFY(r.sessionId != 0);
        // One list inside the outer list means the callback ran exactly once, with the same ids in
        // the same order as the report.
        QCOMPARE(announced, QList<PhotoIds>{r.photos});
        QCOMPARE(lastProgress, (QList<int>{3, 3}));
        for (const auto id : r.photos) {
            const auto record = t.catalog->photo(id);
            QCOMPARE(record.importSession, r.sessionId);
            QCOMPARE(record.folderPath, t.clean(QStringLiteral("in")));
            // Only b.jpg has a sidecar, so only it gets a second keyword. The comparison depends
            // on order: Holiday comes before Paris although Paris is the file's own.
            const QStringList expected = record.fileName == QLatin1String("b.jpg")
                                             ? QStringList{QStringLiteral("Holiday"), QStringLiteral("Paris")}
                                             : QStringList{QStringLiteral("Holiday")};
            QCOMPARE(t.keywordNames(id), expected);
        }
        QCOMPARE(t.catalog->collectionPhotoCount(collection), 3);
        // The query carries no session id. The catalog holds a single session here, so its count
        // must equal the three photos just added.
        pk::catalog::Query previous;
        previous.kind = pk::catalog::SourceKind::PreviousImport;
        QCOMPARE(t.catalog->count(previous), 3);
    }

    void fileKeywordsLeaveMetadataSaved_data()
    {
        QTest::addColumn<QStringList>("embedded");
        QTest::addColumn<QStringList>("sidecar");
        QTest::addColumn<QStringList>("added");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("unsaved");
        const QString paris = QStringLiteral("Places|Paris");
        const QString holiday = QStringLiteral("Holiday");
        QTest::newRow("keywords in the file alone") << QStringList{paris} << QStringList() << QStringList()
                                                    << QStringList{QStringLiteral("Paris")} << false;
        QTest::newRow("keywords in the sidecar alone") << QStringList() << QStringList{paris} << QStringList()
                                                       << QStringList{QStringLiteral("Paris")} << false;
        // The import is asked to add Holiday, but the file has it already, so nothing differs from
        // the file and the metadata counts as saved.
        QTest::newRow("a keyword the file already carries")
            << QStringList{holiday} << QStringList() << QStringList{holiday} << QStringList{holiday} << false;
        // Holiday exists only in the catalog after the import, so the photo has something unsaved
        // even though Paris came from the file.
        QTest::newRow("a keyword added to the file's") << QStringList{paris} << QStringList() << QStringList{holiday}
                                                       << QStringList{holiday, QStringLiteral("Paris")} << true;
        QTest::newRow("a keyword added to a file without any")
            << QStringList() << QStringList() << QStringList{holiday} << QStringList{holiday} << true;
    }
    // The keywords a file brings along are what the file already says: only
    // keywords the import adds leave the photo's metadata unsaved.
    void fileKeywordsLeaveMetadataSaved()
    {
        QFETCH(QStringList, embedded);
        QFETCH(QStringList, sidecar);
        QFETCH(QStringList, added);
        QFETCH(QStringList, expected);
        QFETCH(bool, unsaved);
        ImportTree t;
        QVERIFY(t.catalog);
        pk::image::ImageBuffer buffer(16, 16);
        pk::imageio::EncodeOptions encode;
        // The keywords are encoded into the image itself, which tests a different source than the
        // sidecar written below. An empty list gives a file without keywords.
        encode.metadata.keywords = embedded;
        QVERIFY(pk::test::writeBytes(t.path(QStringLiteral("in/a.jpg")), pk::imageio::encodeImage(buffer, encode)));
        // Rows without sidecar keywords get no XMP file at all, so they cover the missing sidecar
        // rather than an empty one.
        if (!sidecar.isEmpty())
            QVERIFY(pk::test::writeKeywordSidecar(t.path(QStringLiteral("in/a.xmp")), sidecar));

        ImportOptions o;
        o.keywords = added;
        const ImportReport r = t.run(t.scan({QStringLiteral("in")}), o);
        QVERIFY2(r.failures.isEmpty(), qPrintable(pk::test::failureMessages(r).join('\n')));
        QCOMPARE(r.photos.size(), 1);
        QCOMPARE(t.keywordNames(r.photos.first()), expected);
        QCOMPARE(t.catalog->photo(r.photos.first()).metadataDirty, unsaved);
    }

    void duplicates_data()
    {
        QTest::addColumn<bool>("skipDuplicates");
        QTest::addColumn<int>("imported");
        QTest::newRow("skipped") << true << 1;
        QTest::newRow("kept") << false << 2;
    }
    // The second of two identical files in one import is a duplicate even
    // though the first is not yet in the catalog.
    void duplicates()
    {
        QFETCH(bool, skipDuplicates);
        QFETCH(int, imported);
        ImportTree t;
        // Equal capture times and equal default pictures make the two files identical apart from
        // their names.
        t.jpeg(QStringLiteral("in/a.jpg"), wallClock(2024, 1, 1, 8, 0));
        t.jpeg(QStringLiteral("in/b.jpg"), wallClock(2024, 1, 1, 8, 0));
        ImportOptions o;
        o.skipDuplicates = skipDuplicates;
        const ImportReport r = t.run(t.scan({QStringLiteral("in")}), o);
        QCOMPARE(r.photos.size(), imported);
        // Each of the two files ends up in exactly one list: skipping gives 1 photo and 1
        // duplicate, keeping gives 2 photos and 0 duplicates.
        QCOMPARE(r.duplicates.size(), 2 - imported);
        if (skipDuplicates)
            QCOMPARE(r.duplicates, QStringList{t.clean(QStringLiteral("in/b.jpg"))});
        QVERIFY(r.failures.isEmpty());
    }

    // A file the catalog already holds at the target path is a duplicate,
    // not a failure.
    void alreadyCataloguedIsDuplicate()
    {
        ImportTree t;
        t.jpeg(QStringLiteral("in/a.jpg"), wallClock(2024, 1, 1, 8, 0));
        ImportOptions o;
        // With the content check off, only the path can reveal the second run's file as already
        // known.
        o.skipDuplicates = false;
        const auto candidates = t.scan({QStringLiteral("in")});
        // The same candidates are run twice. Photos are added in place, so the second run aims at
        // exactly the path the first one catalogued.
        QCOMPARE(t.run(candidates, o).photos.size(), 1);
        const ImportReport again = t.run(candidates, o);
        QVERIFY(again.photos.isEmpty());
        QVERIFY(again.failures.isEmpty());
        QCOMPARE(again.duplicates, QStringList{t.clean(QStringLiteral("in/a.jpg"))});
    }

    // A DNG with its JPEG and sidecar whose name is taken in the destination
    // moves on to one common free name.
    void companionAndSidecarShareFreeName()
    {
        ImportTree t;
        QVERIFY(!t.dng(QStringLiteral("in/IMG.DNG"), QStringLiteral("2024:05:17 10:00:00")).isEmpty());
        t.jpeg(QStringLiteral("in/IMG.JPG"), wallClock(2024, 5, 17, 10, 0));
        QVERIFY(pk::test::writeKeywordSidecar(t.path(QStringLiteral("in/IMG.xmp")), {QStringLiteral("Raw")}));
        // Only the sidecar's name is taken; out/IMG.DNG and out/IMG.JPG are free. A base name must
        // therefore be free for all three files: IMG fails because of this one file, and IMG-2 is
        // used for the whole group.
        t.junk(QStringLiteral("out/IMG.xmp"), "taken");

        const auto candidates = t.scan({QStringLiteral("in")});
        // The DNG and its JPEG form one candidate, with the JPEG in pairedJpeg. Two candidates
        // would be named separately and could drift apart.
        QCOMPARE(candidates.size(), 1);
        QVERIFY(!candidates.first().pairedJpeg.isEmpty());
        const ImportReport r = t.run(candidates, copyOptions(t.path(QStringLiteral("out"))));
        QVERIFY2(r.failures.isEmpty(), qPrintable(pk::test::failureMessages(r).join('\n')));
        QCOMPARE(r.photos.size(), 1);
        const auto record = t.catalog->photo(r.photos.first());
        QCOMPARE(record.fileName, QStringLiteral("IMG-2.DNG"));
        // sidecarJpeg names the companion JPEG, not the XMP file. It has to follow the rename, or
        // the record would point at a name that was never written.
        QCOMPARE(record.sidecarJpeg, QStringLiteral("IMG-2.JPG"));
        QCOMPARE(record.folderPath, t.clean(QStringLiteral("out")));
        for (const char *name : {"out/IMG-2.DNG", "out/IMG-2.JPG", "out/IMG-2.xmp", "in/IMG.DNG", "in/IMG.xmp"})
            QVERIFY2(QFileInfo::exists(t.path(QLatin1String(name))), name);
        // The keyword comes from the source's sidecar; the unrelated out/IMG.xmp that blocked the
        // name contributes nothing.
        QCOMPARE(t.keywordNames(record.id), QStringList{QStringLiteral("Raw")});
    }

    // Two sources with one name in two folders become name and name-2.
    void collisionsAcrossFolders()
    {
        ImportTree t;
        // The grey levels differ so that the second file reaches naming instead of being skipped
        // as a duplicate.
        t.jpeg(QStringLiteral("in/a/x.jpg"), wallClock(2024, 1, 1, 8, 0), 10);
        t.jpeg(QStringLiteral("in/b/x.jpg"), wallClock(2024, 1, 1, 9, 0), 20);
        const ImportReport r = t.run(t.scan({QStringLiteral("in")}), copyOptions(t.path(QStringLiteral("out"))));
        QCOMPARE(r.photos.size(), 2);
        QStringList names;
        for (const auto id : r.photos)
            names.append(t.catalog->photo(id).fileName);
        // The test does not fix which source gets the plain name, so the names are sorted.
        // "x-2.jpg" comes first because '-' sorts before '.'.
        names.sort();
        QCOMPARE(names, (QStringList{QStringLiteral("x-2.jpg"), QStringLiteral("x.jpg")}));
    }

    // Sequence numbers go only to candidates that reach naming: an
    // unreadable file and a duplicate take none.
    void sequenceCountsNamedCandidatesOnly()
    {
        ImportTree t;
        // The name sorts ahead of the others, so if a failed file used up a number, 1.jpg would
        // become 002 instead of 001.
        t.junk(QStringLiteral("in/0-broken.jpg"));
        const QString first = t.jpeg(QStringLiteral("in/1.jpg"), wallClock(2024, 1, 1, 8, 0), 10);
        // This has the time and grey level of 1.jpg and is the duplicate. If it took a number,
        // 3.jpg would become 003 instead of 002.
        t.jpeg(QStringLiteral("in/2.jpg"), wallClock(2024, 1, 1, 8, 0), 10);
        t.jpeg(QStringLiteral("in/3.jpg"), wallClock(2024, 1, 1, 9, 0), 30);
        QList<ImportCandidate> candidates = t.scan({QStringLiteral("in")});
        // Numbers follow the order of the candidates, so the list is sorted by path to make the
        // expected names predictable: broken, 1, 2, 3.
        std::sort(candidates.begin(), candidates.end(),
                  [](const ImportCandidate &a, const ImportCandidate &b) { return a.path < b.path; });
        ImportOptions o = copyOptions(t.path(QStringLiteral("out")));
        // The template yields a number padded to three digits, and the source's extension is kept,
        // as in 001.jpg.
        o.renameTemplate = QStringLiteral("{sequence:3}");
        const ImportReport r = t.run(candidates, o);
        QCOMPARE(r.failures.size(), 1);
        QCOMPARE(r.duplicates.size(), 1);
        QCOMPARE(r.photos.size(), 2);
        QCOMPARE(t.catalog->photo(r.photos.at(0)).fileName, QStringLiteral("001.jpg"));
        QCOMPARE(t.catalog->photo(r.photos.at(1)).fileName, QStringLiteral("002.jpg"));
        QVERIFY(QFileInfo::exists(first));
    }

    // Many candidates over several chunks, copied several at a time: names,
    // sequence numbers, duplicates and failures come out as if each
    // candidate were copied in its turn, and every copy equals its source.
    void chunksCopiedTogetherKeepTheirOrder()
    {
        ImportTree t;
        QVERIFY(t.catalog);
        // 40 files: every seventh repeats the content of the one before it,
        // and one in the middle is not an image.
        QStringList sources;
        QStringList expectedDuplicates;
        int grey = 0;
        for (int i = 0; i < 40; ++i) {
            // Two padded digits give n00 to n39, so sorting by path below is also sorting by
            // number.
            const QString relative = QStringLiteral("in/n%1.jpg").arg(i, 2, 10, QLatin1Char('0'));
            // This check must come before the one for repeats: 20 % 7 is 6, so the broken file
            // takes the place of a duplicate and must not be listed as one.
            if (i == 20) {
                sources.append(t.junk(relative));
                continue;
            }
            // The grey level rises by 5 except where i % 7 is 6, which repeats the previous
            // picture: n05 and n06 both get 30. The duplicates are n06, n13, n27 and n34. The
            // level ends at 175, so it stays within a byte and no other two files match.
            if (i % 7 != 6)
                grey += 5;
            else
                expectedDuplicates.append(t.clean(relative));
            // The capture time is the same for all files, so only the grey level tells them apart.
            sources.append(t.jpeg(relative, wallClock(2024, 5, 17, 10, 0), grey));
            QVERIFY(!sources.constLast().isEmpty());
        }
        QList<ImportCandidate> candidates = t.scan({QStringLiteral("in")});
        std::sort(candidates.begin(), candidates.end(),
                  [](const ImportCandidate &a, const ImportCandidate &b) { return a.path < b.path; });
        QCOMPARE(candidates.size(), 40);
        ImportOptions o = copyOptions(t.path(QStringLiteral("out")));
        o.renameTemplate = QStringLiteral("{sequence:3}");
        const ImportReport r = t.run(candidates, o);

        QCOMPARE(r.failures.size(), 1);
        QCOMPARE(r.failures.first().path, t.clean(QStringLiteral("in/n20.jpg")));
        // The whole list is compared, so the duplicates must also be reported in candidate order.
        QCOMPARE(r.duplicates, expectedDuplicates);
        // 40 files less 1 broken and 4 duplicates leave 35 photos.
        QCOMPARE(r.photos.size(), 40 - 1 - expectedDuplicates.size());
        int number = 0;
        // The ids come in candidate order, so the k-th photo must carry number k without gaps:
        // 001.jpg to 035.jpg.
        for (const pk::catalog::PhotoId id : r.photos) {
            const QString name = QStringLiteral("%1.jpg").arg(++number, 3, 10, QLatin1Char('0'));
            QCOMPARE(t.catalog->photo(id).fileName, name);
        }
        // The n-th named copy holds the n-th source that is neither broken
        // nor a duplicate.
        number = 0;
        for (int i = 0; i < 40; ++i) {
            if (i == 20 || i % 7 == 6)
                continue;
            // The number advances only for sources that were imported: n05 is 006.jpg, n06 is
            // skipped, and n07 is 007.jpg. Comparing bytes catches copies that ended up under each
            // other's names.
            const QString copy = t.path(QStringLiteral("out/%1.jpg").arg(++number, 3, 10, QLatin1Char('0')));
            QCOMPARE(pk::test::readBytes(copy), pk::test::readBytes(sources.at(i)));
        }
        // Hidden files are counted too, so a leftover temporary file in the destination would fail
        // the test. After the loop, number is 35.
        QCOMPARE(QDir(t.path(QStringLiteral("out"))).entryList(QDir::Files | QDir::Hidden).size(), number);
    }

    void destinationFolder_data()
    {
        // The folder is worked out from the candidate and options alone, so the paths in these
        // rows need not exist.
        QTest::addColumn<int>("subfolder");
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("custom");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("sourceRoot");
        QTest::addColumn<bool>("withCapture");
        QTest::addColumn<QString>("expected");
        QTest::newRow("by capture date") << 1 << "/dest" << "" << "/cards/x.jpg" << "/cards" << true
                                         << "/dest/2024/2024-05-17";
        // 23:30 local in New York is the next day in UTC: the wall clock counts.
        QTest::newRow("by modification date") << 1 << "/dest" << "" << "/cards/x.jpg" << "/cards" << false
                                              << "/dest/2024/2024-05-17";
        // Joining to the root "/" must not give a double slash, as in "//2024".
        QTest::newRow("root is slash") << 1 << "/" << "" << "/cards/x.jpg" << "/cards" << true
                                       << "/2024/2024-05-17";
        // Extra slashes in the root and in the custom subfolder are collapsed, and the custom part
        // stays below the root although it begins with a slash.
        QTest::newRow("custom") << 2 << "/dest/" << "/Trips//2024/Rome/" << "/c/x.jpg" << "/c" << true
                                << "/dest/Trips/2024/Rome";
        QTest::newRow("keep structure") << 3 << "/dest" << "" << "/cards/A/B/x.jpg" << "/cards" << true
                                        << "/dest/A/B";
        // The source root is matched without regard to case: /Cards/A still counts as below /cards
        // and leaves A.
        QTest::newRow("keep structure, other case") << 3 << "/dest" << "" << "/Cards/A/x.jpg" << "/cards"
                                                    << true << "/dest/A";
        QTest::newRow("keep structure outside root") << 3 << "/dest" << "" << "/other/x.jpg" << "/cards"
                                                     << true << "/dest";
        // "/cardsX" begins with the text "/cards" but is another folder. The match has to end at a
        // path separator; otherwise a part of the sibling's name would leak into the destination.
        QTest::newRow("keep structure, sibling with the root's name as prefix")
            << 3 << "/dest" << "" << "/cardsX/A/x.jpg" << "/cards" << true << "/dest";
        QTest::newRow("keep structure, file at the root") << 3 << "/dest" << "" << "/cards/x.jpg" << "/cards"
                                                          << true << "/dest";
        QTest::newRow("none") << 0 << "/dest" << "" << "/cards/x.jpg" << "/cards" << true << "/dest";
    }
    void destinationFolder()
    {
        QFETCH(int, subfolder);
        QFETCH(QString, root);
        QFETCH(QString, custom);
        QFETCH(QString, path);
        QFETCH(QString, sourceRoot);
        QFETCH(bool, withCapture);
        QFETCH(QString, expected);
        // The zone must be set before the local times below are made. New York is four hours
        // behind UTC in May, so 23:30 on the 17th is 03:30 UTC on the 18th, and a conversion to
        // UTC would show up as the wrong folder.
        pk::test::TimeZoneOverride zone("America/New_York");
        ImportCandidate c;
        c.path = path;
        c.sourceRoot = sourceRoot;
        // Only one of the two times is set. Without a capture time, the date folder has to come
        // from the modification time.
        if (withCapture)
            c.captureTime = wallClock(2024, 5, 17, 23, 30);
        else
            c.modified = QDateTime(QDate(2024, 5, 17), QTime(23, 30), Qt::LocalTime);
        ImportOptions o;
        o.subfolder = subfolder;
        o.destinationRoot = root;
        o.customSubfolder = custom;
        QCOMPARE(ImportService::destinationFolder(c, o), expected);
    }

    // The second copy lands below the backup folder with the path below the
    // destination root, also when that root is "/".
    void secondCopyKeepsRelativePath_data()
    {
        QTest::addColumn<bool>("slashRoot");
        QTest::newRow("folder root") << false;
        QTest::newRow("slash root") << true;
    }
    void secondCopyKeepsRelativePath()
    {
        QFETCH(bool, slashRoot);
        ImportTree t;
        t.jpeg(QStringLiteral("in/a.jpg"), wallClock(2024, 5, 17, 10, 0));
        ImportOptions o = copyOptions(slashRoot ? QStringLiteral("/") : t.path(QStringLiteral("out")));
        o.subfolder = 2;
        // With "/" as root, the subfolder spells out the whole path to out: if that is /tmp/t/out,
        // relative is tmp/t/out. The photo still lands inside the test tree, and the second copy
        // is expected at backup/tmp/t/out/a.jpg.
        const QString relative = slashRoot ? QDir(QStringLiteral("/")).relativeFilePath(t.clean(QStringLiteral("out")))
                                           : QStringLiteral("trip");
        o.customSubfolder = relative;
        o.backupFolder = t.path(QStringLiteral("backup"));
        const ImportReport r = t.run(t.scan({QStringLiteral("in")}), o);
        QVERIFY2(r.failures.isEmpty(), qPrintable(pk::test::failureMessages(r).join('\n')));
        QCOMPARE(r.photos.size(), 1);
        QVERIFY(QFileInfo::exists(t.path(QStringLiteral("backup/") + relative + QStringLiteral("/a.jpg"))));
    }

    // A failed second copy is reported and the photo stays imported.
    void secondCopyFailureKeepsPhoto()
    {
        ImportTree t;
        t.jpeg(QStringLiteral("in/a.jpg"), wallClock(2024, 5, 17, 10, 0));
        // An ordinary file stands where the backup folder should be, so the folder x cannot be
        // created below it and the second copy must fail.
        t.junk(QStringLiteral("backup"), "a file, not a folder");
        ImportOptions o = copyOptions(t.path(QStringLiteral("out")));
        o.subfolder = 2;
        o.customSubfolder = QStringLiteral("x");
        o.backupFolder = t.path(QStringLiteral("backup"));
        const ImportReport r = t.run(t.scan({QStringLiteral("in")}), o);
        QCOMPARE(r.photos.size(), 1);
        // The same source counts as a photo and as a failure here, so the two lists of a report
        // can overlap and their sizes need not add up to the number of candidates.
        QCOMPARE(r.failures.size(), 1);
        // Only the beginning is compared, because the reason that follows is not fixed by this
        // test.
        QVERIFY(r.failures.first().message.startsWith(QStringLiteral("Imported, but the second copy failed: ")));
        QCOMPARE(r.failures.first().path, t.clean(QStringLiteral("in/a.jpg")));
    }

    void blankDestinationFailsAll_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("root");
        QTest::newRow("copy, empty") << 1 << "";
        // A root of only spaces and a tab counts as no destination. In move mode this matters
        // most, since the sources would be deleted afterwards.
        QTest::newRow("move, blank") << 2 << "  \t";
    }
    void blankDestinationFailsAll()
    {
        QFETCH(int, mode);
        QFETCH(QString, root);
        ImportTree t;
        t.jpeg(QStringLiteral("in/a.jpg"), wallClock(2024, 5, 17, 10, 0), 10);
        t.jpeg(QStringLiteral("in/b.jpg"), wallClock(2024, 5, 17, 11, 0), 20);
        int progressCalls = 0;
        const ImportReport r = t.run(t.scan({QStringLiteral("in")}), copyOptions(root, mode), nullptr,
                                     [&](int, int, const QString &) { ++progressCalls; });
        QCOMPARE(r.failures.size(), 2);
        // Each candidate gets its own entry, so the report accounts for both files rather than
        // giving one general error.
        for (const auto &f : r.failures)
            QCOMPARE(f.message, QStringLiteral("No destination folder was chosen."));
        // The run is refused before any work begins: no session, no measured time, no progress
        // call and nothing in the catalog.
        QCOMPARE(r.sessionId, 0);
        QCOMPARE(r.elapsedMs, 0);
        QCOMPARE(progressCalls, 0);
        QCOMPARE(t.catalog->photoCount(), 0);
        // The first session of a new catalog has id 1. Had the refused run opened one, even an
        // empty one, this call would return a higher number.
        QCOMPARE(t.catalog->beginImportSession(), 1); // no session was made before
        QVERIFY(QFileInfo::exists(t.path(QStringLiteral("in/a.jpg"))));
    }

    // Move mode deletes the photo and its sidecar once committed; sources of
    // candidates that were not added stay.
    void moveDeletesOnlyAddedSources()
    {
        ImportTree t;
        // The three sources cover the three outcomes: a.jpg is added, b.jpg has the same content
        // and is a duplicate, and c.jpg is not an image.
        const QString a = t.jpeg(QStringLiteral("in/a.jpg"), wallClock(2024, 5, 17, 10, 0), 10);
        const QString dup = t.jpeg(QStringLiteral("in/b.jpg"), wallClock(2024, 5, 17, 10, 0), 10);
        const QString broken = t.junk(QStringLiteral("in/c.jpg"));
        QVERIFY(pk::test::writeKeywordSidecar(t.path(QStringLiteral("in/a.xmp")), {QStringLiteral("Moved")}));
        QFile::setPermissions(a, QFileDevice::ReadOwner); // read-only: made writable and deleted
        QList<ImportCandidate> candidates = t.scan({QStringLiteral("in")});
        // Sorting puts a.jpg before b.jpg, so it is certain which of the twins is added and
        // deleted and which one stays.
        std::sort(candidates.begin(), candidates.end(),
                  [](const ImportCandidate &x, const ImportCandidate &y) { return x.path < y.path; });
        const ImportReport r = t.run(candidates, copyOptions(t.path(QStringLiteral("out")), 2));
        QCOMPARE(r.photos.size(), 1);
        QCOMPARE(r.duplicates, QStringList{t.clean(QStringLiteral("in/b.jpg"))});
        QCOMPARE(r.failures.size(), 1);
        QVERIFY(!QFileInfo::exists(a));
        QVERIFY(!QFileInfo::exists(t.path(QStringLiteral("in/a.xmp"))));
        QVERIFY(QFileInfo::exists(dup));
        QVERIFY(QFileInfo::exists(broken));
        QVERIFY(QFileInfo::exists(t.path(QStringLiteral("out/a.jpg"))));
        // The sidecar has to arrive beside the photo, since its source is deleted as well and the
        // keywords in it would otherwise be lost.
        QVERIFY(QFileInfo::exists(t.path(QStringLiteral("out/a.xmp"))));
    }

    // Cancelling during a copy import commits what the chunk accepted.
    void cancelCommitsChunkSoFar()
    {
        ImportTree t;
        // Grey levels 10, 30, 50, 70 and 90 keep the five files distinct, so the counts below are
        // affected by cancelling alone.
        for (int i = 0; i < 5; ++i)
            t.jpeg(QStringLiteral("in/%1.jpg").arg(i), wallClock(2024, 5, 17, 10, i), 10 + 20 * i);
        std::atomic_bool cancel{false};
        const ImportReport r = t.run(t.scan({QStringLiteral("in")}), copyOptions(t.path(QStringLiteral("out"))),
                                     &cancel, [&](int done, int, const QString &) {
                                         // The flag is raised from within the progress call for
                                         // the second file. Those two are kept and committed, and
                                         // the remaining three are not added.
                                         if (done == 2)
                                             cancel.store(true);
                                     });
        QVERIFY(r.cancelled);
        QCOMPARE(r.photos.size(), 2);
        QCOMPARE(t.catalog->photoCount(), 2);
    }

    // A file deleted between the scan and the import fails on its own.
    void fileDeletedAfterScan()
    {
        ImportTree t;
        const QString gone = t.jpeg(QStringLiteral("in/a.jpg"), wallClock(2024, 5, 17, 10, 0), 10);
        t.jpeg(QStringLiteral("in/b.jpg"), wallClock(2024, 5, 17, 11, 0), 20);
        // The scan must come before the removal, so that the candidate list still names the file
        // when the import looks for it.
        const auto candidates = t.scan({QStringLiteral("in")});
        QVERIFY(QFile::remove(gone));
        // Default options add in place, so the missing file is noticed even though nothing has to
        // be copied.
        const ImportReport r = t.run(candidates, ImportOptions{});
        QCOMPARE(r.photos.size(), 1);
        QCOMPARE(r.failures.size(), 1);
        QCOMPARE(r.failures.first().path, t.clean(QStringLiteral("in/a.jpg")));
        QCOMPARE(r.failures.first().message, QStringLiteral("The file does not exist."));
    }

    // A smart collection as target is a failure entry; the photos stay.
    void smartCollectionTargetFails()
    {
        ImportTree t;
        t.jpeg(QStringLiteral("in/a.jpg"), wallClock(2024, 5, 17, 10, 0));
        pk::catalog::RuleGroup rules;
        rules.addRule(pk::catalog::FilterField::Rating, pk::catalog::FilterOp::GreaterOrEqual, 1);
        ImportOptions o;
        o.collection = t.catalog->createSmartCollection(QStringLiteral("Rated"), rules, 0);
        // A valid id shows that the smart collection exists, so the failure below is due to its
        // kind and not to an unknown collection.
        QVERIFY(o.collection != 0);
        const ImportReport r = t.run(t.scan({QStringLiteral("in")}), o);
        QCOMPARE(r.photos.size(), 1);
        QCOMPARE(r.failures.size(), 1);
        // The failure concerns the collection as a whole and not one file, so its path is empty.
        // Code that reads failures must allow for that.
        QVERIFY(r.failures.first().path.isEmpty());
        QCOMPARE(r.failures.first().message,
                 QStringLiteral("Photos cannot be added to a collection set or a smart collection."));
    }

    // A destination inside the scanned folder takes the copies and leaves
    // the sources.
    void destinationInsideSource()
    {
        ImportTree t;
        t.jpeg(QStringLiteral("in/a.jpg"), wallClock(2024, 5, 17, 10, 0), 10);
        t.jpeg(QStringLiteral("in/b.jpg"), wallClock(2024, 5, 17, 11, 0), 20);
        ImportOptions o = copyOptions(t.path(QStringLiteral("in/imported")));
        o.subfolder = 1;
        // The scan finishes before the import starts, so the copies written below in/imported do
        // not become candidates of the same run.
        const ImportReport r = t.run(t.scan({QStringLiteral("in")}), o);
        QCOMPARE(r.photos.size(), 2);
        QVERIFY(r.failures.isEmpty());
        QVERIFY(QFileInfo::exists(t.path(QStringLiteral("in/imported/2024/2024-05-17/a.jpg"))));
        QVERIFY(QFileInfo::exists(t.path(QStringLiteral("in/a.jpg"))));
    }
};

// The class is declared in a .cpp file, so the moc output included below must come after it;
// without that include, the code behind Q_OBJECT would be missing at link time.
PK_TEST_CLASS(ImportRunTest)

#include "tst_importrun.moc"
