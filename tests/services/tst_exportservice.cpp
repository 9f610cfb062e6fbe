// Export service: target names and conflicts, originals that are never
// written over, copies in the original format, and exports that run side by
// side into one folder.
#include "testmain.h"
#include "tst_exportservice_fixture.h"

#include <QtTest>

#include <algorithm>

using pk::catalog::PhotoId;
using pk::catalog::PhotoIds;
using pk::services::ExportReport;
using pk::services::ExportService;
using pk::services::ExportSettings;
using pk::test::ExportFixture;
using pk::test::entryNames;
using pk::test::readBytes;
using pk::test::writeBytesTo;

// Each test has a fixture of its own, writes small JPEGs into subfolders of a temporary folder,
// exports them into "out", and checks both the names in the report and the files on disk. Where a
// name must be taken beforehand, the file holds the bytes "old", so a later read tells whether the
// export touched it.
class TestExportServiceNames : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this once before the other slots, so the configuration folder is set before a
    // fixture makes its services.
    void initTestCase() { pk::test::useTemporaryConfig(); }

    // The rows carry no expected names, because all four rules must give the same two.
    void sameNamesFromTwoFolders_data()
    {
        QTest::addColumn<int>("conflict");
        QTest::newRow("unique") << int(ExportSettings::ConflictUnique);
        QTest::newRow("overwrite still numbers the second") << int(ExportSettings::ConflictOverwrite);
        // No question can be answered during a run, so this rule has to settle the name by itself.
        QTest::newRow("ask behaves as unique") << int(ExportSettings::ConflictAsk);
        // Skipping concerns files that stood in the folder before the export. A name taken by
        // another photo of the same batch gets a number, so neither photo is lost.
        QTest::newRow("skip still numbers the second") << int(ExportSettings::ConflictSkip);
    }
    void sameNamesFromTwoFolders()
    {
        QFETCH(int, conflict);
        ExportFixture f;
        QVERIFY(f.ok());
        const PhotoId a = f.addJpeg(QStringLiteral("a"), QStringLiteral("IMG_1.jpg"));
        const PhotoId b = f.addJpeg(QStringLiteral("b"), QStringLiteral("IMG_1.jpg"));
        ExportSettings s = f.jpegSettings();
        s.conflict = conflict;
        // Planning must not claim the names or write anything: the export that follows still gets
        // the same two.
        QCOMPARE(f.service->plannedFileNames({a, b}, s),
                 QStringList({QStringLiteral("IMG_1.jpg"), QStringLiteral("IMG_1-2.jpg")}));
        const ExportReport report = f.exportOne({a, b}, s);
        QVERIFY(report.failed.isEmpty());
        QStringList names = entryNames(report.exported);
        // Sorted so that the order in which the photos finish does not matter. The numbered name
        // comes first because '-' sorts before '.'.
        names.sort();
        QCOMPARE(names, QStringList({QStringLiteral("IMG_1-2.jpg"), QStringLiteral("IMG_1.jpg")}));
        QCOMPARE(report.total, 2);
        QVERIFY(QFileInfo::exists(f.out() + QStringLiteral("/IMG_1.jpg")));
        QVERIFY(QFileInfo::exists(f.out() + QStringLiteral("/IMG_1-2.jpg")));
    }

    // Numbering starts at 2 and goes up to the first free name: IMG_1 and IMG_1-2 are taken, so
    // the photo becomes IMG_1-3.
    void uniqueSkipsEveryTakenNumber()
    {
        ExportFixture f;
        QVERIFY(f.ok());
        const PhotoId a = f.addJpeg(QStringLiteral("a"), QStringLiteral("IMG_1.jpg"));
        // out() creates the folder on the way, so the file can be placed before any export has
        // run.
        QVERIFY(writeBytesTo(f.out() + QStringLiteral("/IMG_1.jpg"), "old"));
        QVERIFY(writeBytesTo(f.out() + QStringLiteral("/IMG_1-2.jpg"), "old"));
        const ExportReport report = f.exportOne({a}, f.jpegSettings());
        QCOMPARE(entryNames(report.exported), QStringList{QStringLiteral("IMG_1-3.jpg")});
        QCOMPARE(readBytes(f.out() + QStringLiteral("/IMG_1.jpg")), QByteArray("old"));
        QCOMPARE(readBytes(f.out() + QStringLiteral("/IMG_1-2.jpg")), QByteArray("old"));
    }

    // The counterpart of anotherCatalogPhotoIsGuarded: a file that is no photo of the catalog may
    // be replaced under this rule.
    void overwriteReplacesAnUnrelatedFile()
    {
        ExportFixture f;
        QVERIFY(f.ok());
        const PhotoId a = f.addJpeg(QStringLiteral("a"), QStringLiteral("IMG_1.jpg"));
        QVERIFY(writeBytesTo(f.out() + QStringLiteral("/IMG_1.jpg"), "old"));
        ExportSettings s = f.jpegSettings();
        s.conflict = ExportSettings::ConflictOverwrite;
        const ExportReport report = f.exportOne({a}, s);
        QCOMPARE(entryNames(report.exported), QStringList{QStringLiteral("IMG_1.jpg")});
        // FF D8 is the marker a JPEG starts with, so the old text is gone and a picture stands in
        // its place.
        QVERIFY(readBytes(f.out() + QStringLiteral("/IMG_1.jpg")).startsWith("\xff\xd8"));
    }

    // One of two targets is taken. The photo behind it must land in skippedExisting, not in
    // failed, while the other one is still exported.
    void skipListsTheTargetWithoutFailing()
    {
        ExportFixture f;
        QVERIFY(f.ok());
        const PhotoId a = f.addJpeg(QStringLiteral("a"), QStringLiteral("IMG_1.jpg"));
        const PhotoId b = f.addJpeg(QStringLiteral("a"), QStringLiteral("IMG_2.jpg"));
        QVERIFY(writeBytesTo(f.out() + QStringLiteral("/IMG_1.jpg"), "old"));
        ExportSettings s = f.jpegSettings();
        s.conflict = ExportSettings::ConflictSkip;
        // The plan names the target of every photo, also the one that the export will then skip.
        QCOMPARE(f.service->plannedFileNames({a, b}, s),
                 QStringList({QStringLiteral("IMG_1.jpg"), QStringLiteral("IMG_2.jpg")}));
        // existingFiles gives full paths, and only for targets already on disk, so IMG_2.jpg is
        // not listed.
        QCOMPARE(f.service->existingFiles({a, b}, s), QStringList{f.out() + QStringLiteral("/IMG_1.jpg")});
        const ExportReport report = f.exportOne({a, b}, s);
        QVERIFY(report.failed.isEmpty());
        QCOMPARE(entryNames(report.skippedExisting), QStringList{QStringLiteral("IMG_1.jpg")});
        // The entry names the photo as well as the path, so a caller can tell which one was left
        // out.
        QCOMPARE(report.skippedExisting.first().photo, a);
        QCOMPARE(entryNames(report.exported), QStringList{QStringLiteral("IMG_2.jpg")});
        QCOMPARE(readBytes(f.out() + QStringLiteral("/IMG_1.jpg")), QByteArray("old"));
    }

    // The second name differs from the first only in case and is numbered all the same, keeping
    // its own spelling: img_1.jpg becomes img_1-2.jpg. Otherwise the two would be one file on a
    // file system that ignores case.
    void namesCollideIgnoringCase()
    {
        ExportFixture f;
        QVERIFY(f.ok());
        const PhotoId a = f.addJpeg(QStringLiteral("a"), QStringLiteral("IMG_1.jpg"));
        const PhotoId b = f.addJpeg(QStringLiteral("a"), QStringLiteral("img_1.jpg"));
        const ExportReport report = f.exportOne({a, b}, f.jpegSettings());
        QStringList names = entryNames(report.exported);
        names.sort();
        QCOMPARE(names, QStringList({QStringLiteral("IMG_1.jpg"), QStringLiteral("img_1-2.jpg")}));
    }

    // Under the unique rule the export itself would number both photos past the file that is
    // there. The question here is which unnumbered targets exist, so the answer has one entry per
    // photo, even when the paths are equal.
    void existingFilesIgnoresTheRule()
    {
        ExportFixture f;
        QVERIFY(f.ok());
        const PhotoId a = f.addJpeg(QStringLiteral("a"), QStringLiteral("IMG_1.jpg"));
        const PhotoId b = f.addJpeg(QStringLiteral("b"), QStringLiteral("IMG_1.jpg"));
        QVERIFY(writeBytesTo(f.out() + QStringLiteral("/IMG_1.jpg"), "old"));
        const QString existing = f.out() + QStringLiteral("/IMG_1.jpg");
        // Both photos plan the same raw path; repeats are kept.
        QCOMPARE(f.service->existingFiles({a, b}, f.jpegSettings()), QStringList({existing, existing}));
    }

    // The sequence number belongs to the photo, not to the written file: the first photo is 001
    // and the second 002 under all three settings. Only the third setting meets names already
    // taken, those of the first, and gets "-2" added.
    void settingsShareTheSequenceNumber()
    {
        ExportFixture f;
        QVERIFY(f.ok());
        // The first photo given is called B.jpg and the second A.jpg, so numbering by file name
        // instead of by the order of the ids would swap the numbers and fail the check at the end.
        const PhotoId a = f.addJpeg(QStringLiteral("a"), QStringLiteral("B.jpg"));
        const PhotoId b = f.addJpeg(QStringLiteral("a"), QStringLiteral("A.jpg"));
        ExportSettings first = f.jpegSettings();
        first.nameTemplate = QStringLiteral("trip_{sequence:3}");
        // Copied after the template is set, so all three settings use the same one.
        ExportSettings second = first;
        second.format = ExportSettings::Png;
        ExportSettings third = first; // same folder, template and format as the first
        const ExportReport report = f.exportBatch({a, b}, {first, second, third});
        QVERIFY(report.failed.isEmpty());
        // The total counts files to write, not photos: 2 photos times 3 settings.
        QCOMPARE(report.total, 6);
        QStringList names = entryNames(report.exported);
        names.sort();
        QCOMPARE(names, QStringList({QStringLiteral("trip_001-2.jpg"), QStringLiteral("trip_001.jpg"),
                                     QStringLiteral("trip_001.png"), QStringLiteral("trip_002-2.jpg"),
                                     QStringLiteral("trip_002.jpg"), QStringLiteral("trip_002.png")}));
        for (const ExportReport::FileEntry &e : report.exported) {
            // The prefix also matches trip_001-2.jpg, so the numbered copies are checked against
            // their photo too.
            const bool firstPhoto = QFileInfo(e.path).fileName().startsWith(QStringLiteral("trip_001"));
            QCOMPARE(e.photo, firstPhoto ? a : b);
        }
    }

    // The subfolder is split at its slashes, empty parts are dropped and the colon becomes a
    // hyphen, so "web//a:b/" turns into web/a-b. The export creates both levels.
    void subfolderPartsAreSanitised()
    {
        ExportFixture f;
        QVERIFY(f.ok());
        const PhotoId a = f.addJpeg(QStringLiteral("a"), QStringLiteral("IMG_1.jpg"));
        ExportSettings s = f.jpegSettings();
        s.subfolder = QStringLiteral("web//a:b/");
        const ExportReport report = f.exportOne({a}, s);
        // Checked before first() is called, which must not be used on an empty list.
        QCOMPARE(report.exported.size(), 1);
        QCOMPARE(report.exported.first().path, f.out() + QStringLiteral("/web/a-b/IMG_1.jpg"));
        QVERIFY(QFileInfo::exists(report.exported.first().path));
    }
};

// These tests put an original, a catalog photo or a folder in the way of the export, or export in
// the original format, which copies the file instead of rendering it. They compare bytes from
// before and after, since a report alone would not show a damaged file.
class TestExportServiceOriginals : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { pk::test::useTemporaryConfig(); }

    // Overwrite gives the same result as unique here, because the file in the way is the photo's
    // own original. Skip lists that original as existing and writes nothing.
    void anOriginalIsNeverReplaced_data()
    {
        QTest::addColumn<int>("conflict");
        QTest::addColumn<QStringList>("exported");
        QTest::addColumn<QStringList>("skipped");
        QTest::newRow("overwrite") << int(ExportSettings::ConflictOverwrite)
                                   << QStringList{QStringLiteral("IMG_1-2.jpg")} << QStringList();
        QTest::newRow("unique") << int(ExportSettings::ConflictUnique)
                                << QStringList{QStringLiteral("IMG_1-2.jpg")} << QStringList();
        QTest::newRow("skip") << int(ExportSettings::ConflictSkip) << QStringList()
                              << QStringList{QStringLiteral("IMG_1.jpg")};
    }
    void anOriginalIsNeverReplaced()
    {
        QFETCH(int, conflict);
        QFETCH(QStringList, exported);
        QFETCH(QStringList, skipped);
        ExportFixture f;
        QVERIFY(f.ok());
        const PhotoId a = f.addJpeg(QStringLiteral("a"), QStringLiteral("IMG_1.jpg"));
        const QByteArray before = readBytes(f.pathOf(a));
        ExportSettings s;
        // The target folder is the photo's own, so the plain target name is that of the original.
        s.destination = ExportSettings::SameAsOriginal;
        s.conflict = conflict;
        s.resize = ExportSettings::ResizeLongEdge;
        // The photo is 64 x 48, so an export that did land on the original would shrink it to 32
        // pixels and change its bytes.
        s.resizeLongEdge = 32;
        const ExportReport report = f.exportOne({a}, s);
        QVERIFY(report.failed.isEmpty());
        QCOMPARE(entryNames(report.exported), exported);
        QCOMPARE(entryNames(report.skippedExisting), skipped);
        QCOMPARE(readBytes(f.pathOf(a)), before);
    }

    void anotherCatalogPhotoIsGuarded()
    {
        ExportFixture f;
        QVERIFY(f.ok());
        const PhotoId a = f.addJpeg(QStringLiteral("a"), QStringLiteral("IMG_1.jpg"));
        // A photo of the catalog sits where the export would write.
        const PhotoId other = f.addJpeg(QStringLiteral("out"), QStringLiteral("IMG_1.jpg"));
        const QByteArray before = readBytes(f.pathOf(other));
        ExportSettings s = f.jpegSettings();
        // The rule that would replace any other file, so only the guard for catalog photos can
        // lead to the numbered name.
        s.conflict = ExportSettings::ConflictOverwrite;
        const ExportReport report = f.exportOne({a}, s);
        QCOMPARE(entryNames(report.exported), QStringList{QStringLiteral("IMG_1-2.jpg")});
        QCOMPARE(readBytes(f.pathOf(other)), before);
    }

    // Two exports in a row into the photo's own folder. The copy and its sidecar must always carry
    // the same number, so a name is free only when both files can have it.
    void originalFormatCopiesTheSidecar()
    {
        ExportFixture f;
        QVERIFY(f.ok());
        const QString folder = f.folder(QStringLiteral("raw"));
        // These bytes are no real raw file. The export works only because the original format
        // copies them without decoding.
        QVERIFY(writeBytesTo(folder + QStringLiteral("/IMG_1.CR3"), QByteArray("raw bytes ").repeated(1000)));
        // The sidecar shares the base name and replaces the extension: IMG_1.xmp, not
        // IMG_1.CR3.xmp.
        QVERIFY(writeBytesTo(folder + QStringLiteral("/IMG_1.xmp"), "<x:xmpmeta/>"));
        const PhotoId a = f.addRecord(folder, QStringLiteral("IMG_1.CR3"));
        ExportSettings s;
        s.destination = ExportSettings::SameAsOriginal;
        s.format = ExportSettings::Original;
        s.conflict = ExportSettings::ConflictOverwrite;
        ExportReport report = f.exportOne({a}, s);
        QVERIFY2(report.failed.isEmpty(), qPrintable(pk::test::failureReasons(report).join(u'\n')));
        QCOMPARE(entryNames(report.exported), QStringList{QStringLiteral("IMG_1-2.CR3")});
        QCOMPARE(readBytes(folder + QStringLiteral("/IMG_1-2.CR3")), readBytes(folder + QStringLiteral("/IMG_1.CR3")));
        QCOMPARE(readBytes(folder + QStringLiteral("/IMG_1-2.xmp")), QByteArray("<x:xmpmeta/>"));
        // No partly written file may stay beside the finished copy.
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/IMG_1-2.CR3.pkpart")));

        // An unrelated "IMG_1-3.xmp" makes that name not free for the copy.
        QVERIFY(writeBytesTo(folder + QStringLiteral("/IMG_1-3.xmp"), "unrelated"));
        // IMG_1-2.CR3 is left from the first export and number 3 is blocked by the sidecar name,
        // so the copy becomes number 4.
        s.conflict = ExportSettings::ConflictUnique;
        report = f.exportOne({a}, s);
        QCOMPARE(entryNames(report.exported), QStringList{QStringLiteral("IMG_1-4.CR3")});
        QCOMPARE(readBytes(folder + QStringLiteral("/IMG_1-3.xmp")), QByteArray("unrelated"));
        QCOMPARE(readBytes(folder + QStringLiteral("/IMG_1-4.xmp")), QByteArray("<x:xmpmeta/>"));
    }

    // Permissions must not travel with the bytes: a copy as locked as its original could not be
    // edited or replaced by its owner.
    void aReadOnlyOriginalGivesAWritableCopy()
    {
        ExportFixture f;
        QVERIFY(f.ok());
        const PhotoId a = f.addJpeg(QStringLiteral("a"), QStringLiteral("IMG_1.jpg"));
        // Set only after addJpeg has written the file.
        QVERIFY(QFile::setPermissions(f.pathOf(a), QFileDevice::ReadOwner | QFileDevice::ReadGroup));
        ExportSettings s = f.jpegSettings();
        s.format = ExportSettings::Original;
        const ExportReport report = f.exportOne({a}, s);
        QCOMPARE(entryNames(report.exported), QStringList{QStringLiteral("IMG_1.jpg")});
        const QString copy = report.exported.first().path;
        QVERIFY(QFileInfo(copy).permissions() & QFileDevice::WriteOwner);
        QCOMPARE(readBytes(copy), readBytes(f.pathOf(a)));
    }

    void aFailedRenameKeepsTheOldTarget()
    {
        ExportFixture f;
        QVERIFY(f.ok());
        const PhotoId a = f.addJpeg(QStringLiteral("a"), QStringLiteral("IMG_1.jpg"));
        // A folder holding a file stands where the copy would go: rename(2)
        // cannot put a file there.
        const QString target = f.out() + QStringLiteral("/IMG_1.jpg");
        QVERIFY(QDir().mkpath(target));
        QVERIFY(writeBytesTo(target + QStringLiteral("/keep"), "kept"));
        ExportSettings s = f.jpegSettings();
        s.format = ExportSettings::Original;
        // Under the unique rule the taken name would be numbered and the copy would succeed.
        // Overwrite keeps the name, so the export runs into the folder.
        s.conflict = ExportSettings::ConflictOverwrite;
        const ExportReport report = f.exportOne({a}, s);
        QVERIFY(report.exported.isEmpty());
        // The reason names the full target path, while the entry also gives the photo and a bare
        // file name.
        QCOMPARE(pk::test::failureReasons(report), QStringList{target + QStringLiteral(" could not be created.")});
        QCOMPARE(report.failed.first().photo, a);
        QCOMPARE(report.failed.first().fileName, QStringLiteral("IMG_1.jpg"));
        // A failed export clears its partly written file away as well.
        QVERIFY(!QFileInfo::exists(target + QStringLiteral(".pkpart")));
        QCOMPARE(readBytes(target + QStringLiteral("/keep")), QByteArray("kept"));
    }
};

// Two exports run at once through one service, so names must be kept apart between exports and not
// just within one.
class TestExportServiceConcurrent : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { pk::test::useTemporaryConfig(); }

    void twoExportsIntoOneFolderWriteDistinctFiles()
    {
        ExportFixture f;
        QVERIFY(f.ok());
        PhotoIds ids;
        for (int i = 1; i <= 4; ++i)
            ids.append(f.addJpeg(QStringLiteral("a"), QStringLiteral("IMG_%1.jpg").arg(i)));
        // Made before the exports start, so that neither finish signal can be missed.
        QSignalSpy spy(f.service.get(), &ExportService::exportFinished);
        // Both calls return before the work is done and ask for the same four names in the same
        // folder. A code of 0 means the start was accepted.
        const auto first = f.service->start(ids, f.jpegSettings());
        const auto second = f.service->start(ids, f.jpegSettings());
        QCOMPARE(first.code, 0);
        QCOMPARE(second.code, 0);
        // Keeps the event loop running while it waits, until both reports are in.
        QTRY_COMPARE(spy.size(), 2);
        QSet<QString> paths;
        QSet<quint64> tasks;
        for (const QList<QVariant> &args : spy) {
            const auto report = args.at(0).value<ExportReport>();
            QVERIFY(report.failed.isEmpty());
            QCOMPARE(report.exported.size(), 4);
            tasks.insert(report.taskId);
            for (const auto &e : report.exported) {
                QVERIFY(QFileInfo(e.path).isFile());
                // A set keeps equal paths once, so two exports that wrote the same file would
                // leave fewer than 8.
                paths.insert(e.path);
            }
        }
        // Compared as sets because either export may finish first.
        QCOMPARE(tasks, QSet<quint64>({first.taskId, second.taskId}));
        QCOMPARE(paths.size(), 8);
        // 2 exports of 4 photos leave exactly 8 files, so nothing was overwritten and no partly
        // written file remains.
        QCOMPARE(QDir(f.out()).entryList(QDir::Files).size(), 8);
    }
};

PK_TEST_CLASS(TestExportServiceNames)
PK_TEST_CLASS(TestExportServiceOriginals)
PK_TEST_CLASS(TestExportServiceConcurrent)
#include "tst_exportservice.moc"
