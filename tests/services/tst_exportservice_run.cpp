// Export service: refused starts, failures per target, the end of a run
// (cancel, shutdown, one report per start, the task's state), adding files
// to the catalog, the worker count, post actions and the remembered
// previous settings.
#include "catalog/keywordrecord.h"
#include "imageio/decode.h"
#include "services/metadataservice.h"
#include "services/namingtemplate.h"
#include "smalldisk.h"
#include "testmain.h"
#include "tst_exportservice_fixture.h"

#include <QSettings>
#include <QtTest>

#include <atomic>

using pk::catalog::PhotoId;
using pk::catalog::PhotoIds;
using pk::services::ExportReport;
using pk::services::ExportService;
using pk::services::ExportSettings;
using pk::services::TaskInfo;
using pk::services::TaskState;
using pk::test::ExportFixture;
using pk::test::failureReasons;

namespace {

// The end state of a task as taskFinished reported it; Running when none.
TaskState finishedState(const QSignalSpy &spy, quint64 taskId)
{
    // Takes the first taskFinished with this id. When none has come yet the caller gets Running,
    // which no test expects as an end state, so a QTRY_COMPARE around this call keeps polling
    // until the signal arrives.
    for (const QList<QVariant> &args : spy) {
        const auto info = args.at(0).value<TaskInfo>();
        if (info.id == taskId)
            return info.state;
    }
    return TaskState::Running;
}

} // namespace

// Starts that are refused and runs that go wrong. Where the wording belongs to another component,
// the expected text is obtained by making that component fail in the same way, so these tests
// check that the reason is passed on unchanged and don't pin its wording.
class TestExportServiceFailures : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { pk::test::useTemporaryConfig(); }

    void refusedStarts_data()
    {
        QTest::addColumn<bool>("withPhoto");
        QTest::addColumn<QString>("nameTemplate");
        QTest::addColumn<QString>("message");
        // The template is a valid one here, so the empty photo list is the only reason left for
        // refusing. The other row does the reverse: a photo is passed and only the template is
        // wrong.
        QTest::newRow("no photo") << false << QStringLiteral("{filename}") << QStringLiteral("No photo was chosen.");
        QTest::newRow("invalid template") << true << QStringLiteral("{nonsense}")
                                          << pk::services::NamingTemplate::parse(QStringLiteral("{nonsense}")).error;
    }
    void refusedStarts()
    {
        QFETCH(bool, withPhoto);
        QFETCH(QString, nameTemplate);
        QFETCH(QString, message);
        // The second row's message comes from the parser. Were {nonsense} ever accepted, the
        // message would be empty, and this line stops the test before it compares against nothing.
        QVERIFY(!message.isEmpty());
        ExportFixture f;
        QVERIFY(f.ok());
        // The photo is added in both rows, so in the "no photo" row the catalog does hold one and
        // the refusal can only come from the empty id list passed to start.
        const PhotoId a = f.addJpeg(QStringLiteral("a"), QStringLiteral("IMG_1.jpg"));
        ExportSettings s = f.jpegSettings();
        s.nameTemplate = nameTemplate;
        // Has to exist before start is called, since a spy records only what is emitted after its
        // creation. Together with the task id 0 it shows that a refused start never creates a
        // task, not even one that ends at once.
        QSignalSpy added(f.tasks.get(), &pk::services::TaskManager::taskAdded);
        const pk::services::OpResult result = f.service->start(withPhoto ? PhotoIds{a} : PhotoIds(), s);
        QCOMPARE(result.code, 2);
        QCOMPARE(result.taskId, quint64(0));
        QCOMPARE(result.message, message);
        QCOMPARE(f.tasks->runningCount(), 0);
        QVERIFY(added.isEmpty());
    }

    // Failures are counted per photo and settings: one missing photo with two settings gives two
    // entries, with presetIndex 0 and then 1, while the photo beside it still gets both its files.
    void missingOriginalFailsOncePerSettings()
    {
        ExportFixture f;
        QVERIFY(f.ok());
        const PhotoId gone = f.addJpeg(QStringLiteral("a"), QStringLiteral("IMG_1.jpg"));
        const PhotoId kept = f.addJpeg(QStringLiteral("a"), QStringLiteral("IMG_2.jpg"));
        // Removed only after addJpeg, so the catalog still has a record for the photo and its name
        // can be reported.
        QVERIFY(QFile::remove(f.pathOf(gone)));
        ExportSettings png = f.jpegSettings();
        png.format = ExportSettings::Png;
        const ExportReport report = f.exportBatch({gone, kept}, {f.jpegSettings(), png});
        QCOMPARE(failureReasons(report), QStringList(2, QStringLiteral("The original file is missing.")));
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(report.failed.at(i).photo, gone);
            QCOMPARE(report.failed.at(i).fileName, QStringLiteral("IMG_1.jpg"));
            QCOMPARE(report.failed.at(i).presetIndex, i);
        }
        // Sorted because only the set of files matters here; the test makes no claim about the
        // order in which the exports finish.
        QStringList names = pk::test::entryNames(report.exported);
        names.sort();
        QCOMPARE(names, QStringList({QStringLiteral("IMG_2.jpg"), QStringLiteral("IMG_2.png")}));
    }

    // The rows cover different ways for a profile to be unusable: a device that can be read
    // without end, a file with the wrong content, a path with nothing behind it, and a folder.
    void badProfiles_data()
    {
        QTest::addColumn<QString>("profile");
        QTest::newRow("a device") << QStringLiteral("/dev/zero");
        QTest::newRow("junk bytes") << QStringLiteral("junk.icc");
        QTest::newRow("no such file") << QStringLiteral("missing.icc");
        QTest::newRow("a folder") << QStringLiteral(".");
    }
    void badProfiles()
    {
        QFETCH(QString, profile);
        ExportFixture f;
        QVERIFY(f.ok());
        // A relative row is placed in the fixture's folder, and /dev/zero stays as it is. The
        // changed string goes both into the settings and into the expected message, so the report
        // must quote the path exactly as it was set.
        if (!profile.startsWith(u'/'))
            profile = f.dir.filePath(profile);
        QVERIFY(pk::test::writeBytesTo(f.dir.filePath(QStringLiteral("junk.icc")), QByteArray(4096, 'j')));
        const PhotoId a = f.addJpeg(QStringLiteral("a"), QStringLiteral("IMG_1.jpg"));
        ExportSettings s = f.jpegSettings();
        s.colorSpace = QStringLiteral("custom");
        s.iccProfile = profile;
        const ExportReport report = f.exportOne({a}, s);
        QVERIFY(report.exported.isEmpty());
        QCOMPARE(failureReasons(report),
                 QStringList{QStringLiteral("The ICC profile %1 could not be read.").arg(profile)});
        // An unreadable profile must not fall back to another colour space: no JPEG may exist
        // under the name the export would have used.
        QVERIFY(!QFileInfo::exists(f.out() + QStringLiteral("/IMG_1.jpg")));
    }

    void missingWatermarkPictureFailsThatTargetOnly()
    {
        ExportFixture f;
        QVERIFY(f.ok());
        const PhotoId a = f.addJpeg(QStringLiteral("a"), QStringLiteral("IMG_1.jpg"));
        ExportSettings marked = f.jpegSettings();
        marked.watermark.kind = pk::services::Watermark::Image;
        // No picture is ever written at this path. Only settings 0 refer to it, so settings 1 must
        // still produce IMG_1.png from the same photo.
        marked.watermark.image = f.dir.filePath(QStringLiteral("logo.png"));
        ExportSettings plain = f.jpegSettings();
        plain.format = ExportSettings::Png;
        const ExportReport report = f.exportBatch({a}, {marked, plain});
        QCOMPARE(failureReasons(report),
                 QStringList{QStringLiteral("The watermark image %1 could not be read.").arg(marked.watermark.image)});
        QCOMPARE(report.failed.first().presetIndex, 0);
        QCOMPARE(pk::test::entryNames(report.exported), QStringList{QStringLiteral("IMG_1.png")});
    }

    // A full disk says so: a rendered target and a copied original fail with
    // the system's reason, and leave no file behind.
    void fullDiskSaysWhy_data()
    {
        QTest::addColumn<bool>("original");
        QTest::addColumn<QString>("reason");
        // The %1 stands for the full target path, known only once the fixture exists. The row for
        // the copied original names just the file and has no placeholder.
        QTest::newRow("rendered JPEG") << false << "Cannot write %1: No space left on device";
        QTest::newRow("original copied") << true << "IMG_1.jpg could not be copied: No space left on device";
    }
    void fullDiskSaysWhy()
    {
        QFETCH(bool, original);
        QFETCH(QString, reason);
        ExportFixture f;
        QVERIFY(f.ok());
        const PhotoId a = f.addJpeg(QStringLiteral("a"), QStringLiteral("IMG_1.jpg"), 640, 480, 40);
        const QString full = f.dir.filePath(QStringLiteral("full"));
        // Declared after the fixture and so destroyed before it, while the folder it is mounted on
        // still exists. Keep this order.
        const pk::test::SmallDisk disk(full, "64k");
        // QSKIP leaves the function, so without the right to mount the row is counted as skipped
        // and not as failed.
        if (!disk.mounted())
            QSKIP("a tmpfs cannot be mounted here (needs root)");
        // The disk is filled before the export starts, so the write itself fails and the system's
        // own reason has to reach the report.
        QVERIFY(disk.fill());
        ExportSettings s = f.jpegSettings();
        s.folder = full;
        if (original)
            s.format = ExportSettings::Original;
        const ExportReport report = f.exportOne({a}, s);
        QVERIFY(report.exported.isEmpty());
        // Calling arg on a string without a placeholder makes Qt print a warning and changes
        // nothing, hence the check.
        if (reason.contains(QLatin1String("%1")))
            reason = reason.arg(full + QStringLiteral("/IMG_1.jpg"));
        QCOMPARE(failureReasons(report), QStringList{reason});
        // Lists every visible file on the disk and not just IMG_1.jpg, so a partly written file
        // left under another name would be noticed too.
        QCOMPARE(QDir(full).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList());
    }

    void folderThatCannotBeCreated()
    {
        ExportFixture f;
        QVERIFY(f.ok());
        const PhotoId a = f.addJpeg(QStringLiteral("a"), QStringLiteral("IMG_1.jpg"));
        ExportSettings s = f.jpegSettings();
        // The kernel refuses new folders in /proc even to root. A folder that is merely
        // write-protected would not stop a test run as root.
        s.folder = QStringLiteral("/proc/pk-export-test/out");
        const ExportReport report = f.exportOne({a}, s);
        QCOMPARE(failureReasons(report),
                 QStringList{QStringLiteral("The folder /proc/pk-export-test/out could not be created.")});
    }

    // The run works on a connection of its own: when the catalog file cannot
    // be opened again, the report gives the reason once, nothing is exported
    // and the task ends failed; the report still comes.
    void catalogTheRunCannotOpen()
    {
        ExportFixture f;
        QVERIFY(f.ok());
        const PhotoId a = f.addJpeg(QStringLiteral("a"), QStringLiteral("IMG_1.jpg"));
        // The workspace's connection keeps the file it has open; the path
        // now names a file that is no catalog.
        const QString path = f.catalog->path();
        QVERIFY(QFile::rename(path, path + QStringLiteral(".moved")));
        QVERIFY(pk::test::writeBytesTo(path, QByteArray(8192, 'x')));
        QString expected;
        // Opens the bad file the way a second connection would, and keeps the error as the text
        // the report must carry. It also proves that the file really can't be opened, before the
        // run is tried.
        QVERIFY(!pk::catalog::Catalog::openSecondary(path, &expected));
        QVERIFY(!expected.isEmpty());
        // Created before the export, as the task may finish before exportBatch returns.
        QSignalSpy finished(f.tasks.get(), &pk::services::TaskManager::taskFinished);
        pk::services::OpResult started;
        const ExportReport report = f.exportBatch({a}, {f.jpegSettings()}, &started);
        // The start itself is accepted; the catalog fails only inside the run. The reason
        // therefore comes through the report and not through the OpResult, as it does for a
        // refused start.
        QCOMPARE(started.code, 0);
        QCOMPARE(report.taskId, started.taskId);
        QCOMPARE(failureReasons(report), QStringList{expected});
        // The failure belongs to the run and to no photo, which the report expresses with photo id
        // 0 and an empty file name.
        QCOMPARE(report.failed.first().photo, PhotoId(0));
        QCOMPARE(report.failed.first().fileName, QString());
        QCOMPARE(report.failed.first().presetIndex, 0);
        QVERIFY(report.exported.isEmpty());
        QVERIFY(!report.cancelled);
        QVERIFY(QDir(f.out()).entryList(QDir::Files).isEmpty());
        // The report and taskFinished are separate signals, so the test waits for the task's state
        // and does not assume that it is already there when the report is.
        QTRY_COMPARE(finishedState(finished, started.taskId), TaskState::Failed);
    }

    // A file that disappears after the run planned its photo and found it
    // there fails that photo's targets with the decode's error; the other
    // photos are exported.
    void fileVanishingBeforeItsDecode()
    {
        ExportFixture f;
        QVERIFY(f.ok());
        const PhotoId first = f.addJpeg(QStringLiteral("a"), QStringLiteral("IMG_1.jpg"));
        const PhotoId gone = f.addJpeg(QStringLiteral("a"), QStringLiteral("IMG_2.jpg"));
        const PhotoId last = f.addJpeg(QStringLiteral("a"), QStringLiteral("IMG_3.jpg"));
        const QString gonePath = f.pathOf(gone);
        // The real decoder, with the file removed just before it is read.
        f.render->setDecoder([](const QString &path, const pk::imageio::DecodeOptions &options) {
            // Only the middle photo loses its file, so there is one photo before it and one after
            // it to show that the run carries on.
            if (QFileInfo(path).fileName() == QLatin1String("IMG_2.jpg"))
                QFile::remove(path);
            return pk::imageio::decode(path, options);
        });
        ExportSettings png = f.jpegSettings();
        png.format = ExportSettings::Png;
        const ExportReport report = f.exportBatch({first, gone, last}, {f.jpegSettings(), png});
        // Shows that the decoder above was really called for this photo. It must also hold before
        // the next line, which decodes the now missing path to learn the error text to expect.
        QVERIFY(!QFileInfo::exists(gonePath));
        const QString expected = pk::imageio::decode(gonePath, pk::imageio::DecodeOptions()).error;
        QVERIFY(!expected.isEmpty());
        // One photo and two settings give two failures with the same decode error, just as for an
        // original that was missing from the start.
        QCOMPARE(failureReasons(report), QStringList(2, expected));
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(report.failed.at(i).photo, gone);
            QCOMPARE(report.failed.at(i).fileName, QStringLiteral("IMG_2.jpg"));
            QCOMPARE(report.failed.at(i).presetIndex, i);
        }
        QStringList names = pk::test::entryNames(report.exported);
        names.sort();
        QCOMPARE(names, QStringList({QStringLiteral("IMG_1.jpg"), QStringLiteral("IMG_1.png"),
                                     QStringLiteral("IMG_3.jpg"), QStringLiteral("IMG_3.png")}));
        QVERIFY(!report.cancelled);
    }
};

// How a run ends: its single report, its progress signals and the final state of its task. The
// state reaches the tests through taskFinished and is waited for separately from the report.
class TestExportServiceEnd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { pk::test::useTemporaryConfig(); }

    // With one worker, the third decode cancels the export: two files are
    // written, kept and still added to the catalog; no post action runs.
    void cancelledHalfWay()
    {
        ExportFixture f;
        QVERIFY(f.ok());
        // Two processors and 8 GiB. One worker makes the decodes follow one another, so the count
        // below says exactly how many photos are done at the moment of the cancel. The ull suffix
        // is needed because 8 << 30 does not fit an int.
        f.service->setMachineFigures([] { return std::pair<int, quint64>(2, 8ull << 30); });
        std::atomic_int decodes{0};
        pk::services::TaskManager *tasks = f.tasks.get();
        f.render->setDecoder([&decodes, tasks](const QString &path, const pk::imageio::DecodeOptions &options) {
            // fetch_add returns the value before the addition, so the calls see 0, 1, 2 and the
            // third one cancels. That decode still returns its picture, yet the photo is not
            // written, which leaves two files. The counter is atomic because decoding takes place
            // on worker threads.
            if (decodes.fetch_add(1) == 2)
                tasks->cancelAll();
            return pk::imageio::decode(path, options);
        });
        int reveals = 0;
        f.service->setRevealer([&reveals](const QString &) {
            ++reveals;
            return true;
        });
        PhotoIds ids;
        for (int i = 1; i <= 5; ++i)
            ids.append(f.addJpeg(QStringLiteral("a"), QStringLiteral("IMG_%1.jpg").arg(i)));
        ExportSettings s = f.jpegSettings();
        s.addToCatalog = true;
        // Asked for on purpose, so that a reveal count of 0 at the end means the cancel held the
        // action back and not that there was none to run.
        s.postAction = ExportSettings::PostReveal;
        QSignalSpy finished(f.tasks.get(), &pk::services::TaskManager::taskFinished);
        pk::services::OpResult started;
        const ExportReport report = f.exportBatch(ids, {s}, &started);
        QCOMPARE(started.code, 0);
        QVERIFY(report.cancelled);
        QCOMPARE(report.taskId, started.taskId);
        QCOMPARE(report.exported.size(), 2);
        // Photos that a cancel leaves undone are not failures. Of the five chosen, two are
        // exported and the other three appear in neither list.
        QVERIFY(report.failed.isEmpty());
        QCOMPARE(report.addedToCatalog.size(), 2);
        // Each exported file must exist on disk and be found in the catalog by its path, under an
        // id that the report lists as added.
        for (const ExportReport::FileEntry &e : report.exported) {
            QVERIFY(QFileInfo(e.path).isFile());
            QVERIFY(report.addedToCatalog.contains(f.catalog->findByPath(e.path)));
        }
        // Counts the folder itself and not the report, so a file left behind by the third photo
        // would show.
        QCOMPARE(QDir(f.out()).entryList(QDir::Files).size(), 2);
        QCOMPARE(reveals, 0);
        QTRY_COMPARE(finishedState(finished, started.taskId), TaskState::Cancelled);
    }

    void oneReportPerStartAndProgress()
    {
        ExportFixture f;
        QVERIFY(f.ok());
        PhotoIds ids;
        for (int i = 1; i <= 3; ++i)
            ids.append(f.addJpeg(QStringLiteral("a"), QStringLiteral("IMG_%1.jpg").arg(i)));
        QSignalSpy reports(f.service.get(), &ExportService::exportFinished);
        QSignalSpy progress(f.service.get(), &ExportService::exportProgress);
        const auto first = f.service->start(ids, f.jpegSettings());
        ExportSettings other = f.jpegSettings();
        // A folder of its own for the second export, as both write the same three file names.
        other.subfolder = QStringLiteral("second");
        const auto second = f.service->start(ids, other);
        QTRY_COMPARE(reports.size(), 2);
        // wait returns false when no further signal comes within 300 ms, so a third report, or a
        // second one for the same start, fails here.
        QVERIFY(!reports.wait(300));
        QSet<quint64> ids2;
        for (const QList<QVariant> &args : reports) {
            const auto report = args.at(0).value<ExportReport>();
            ids2.insert(report.taskId);
            QCOMPARE(report.total, 3);
            QCOMPARE(report.exported.size(), 3);
            QVERIFY(report.elapsedMs >= 0);
        }
        // A set drops duplicates, so two reports carrying the same task id would leave one element
        // and fail the comparison.
        QCOMPARE(ids2, QSet<quint64>({first.taskId, second.taskId}));
        // Every photo of both exports reported its progress before the report.
        QCOMPARE(progress.size(), 6);
        // The first argument is the number of photos done and the second the total. Each export of
        // three must reach 3 of 3 exactly once, which makes two such signals among the six.
        int finals = 0;
        for (const QList<QVariant> &args : progress) {
            QCOMPARE(args.at(1).toInt(), 3);
            finals += args.at(0).toInt() == 3 ? 1 : 0;
        }
        QCOMPARE(finals, 2);
    }

    void noReportAfterShutdown()
    {
        ExportFixture f;
        QVERIFY(f.ok());
        PhotoIds ids;
        for (int i = 1; i <= 4; ++i)
            ids.append(f.addJpeg(QStringLiteral("a"), QStringLiteral("IMG_%1.jpg").arg(i), 400, 300));
        QSignalSpy reports(f.service.get(), &ExportService::exportFinished);
        // Three starts in a row give shutdown more than one export to end. All three are accepted,
        // so the silence afterwards is not that of a refused start.
        QCOMPARE(f.service->start(ids, f.jpegSettings()).code, 0);
        QCOMPARE(f.service->start(ids, f.jpegSettings()).code, 0);
        QCOMPARE(f.service->start(ids, f.jpegSettings()).code, 0);
        f.service->shutdown();
        // First waits until no task is running, then gives late signals another 300 ms to be
        // delivered. Checking straight after shutdown could miss a report that was still on its
        // way.
        QTRY_COMPARE(f.tasks->runningCount(), 0);
        QVERIFY(!reports.wait(300));
        QVERIFY(reports.isEmpty());
        // Shutdown is final: a later start is refused with code 2, the same code as for wrong
        // settings, and only the message tells the two apart.
        const auto refused = f.service->start(ids, f.jpegSettings());
        QCOMPARE(refused.code, 2);
        QCOMPARE(refused.message, QStringLiteral("The catalog is being closed."));
    }

    void taskStateFollowsTheOutcome_data()
    {
        QTest::addColumn<bool>("withGood");
        QTest::addColumn<bool>("withMissing");
        QTest::addColumn<int>("state");
        // The states are stored as int so that the column needs no metatype for the enum. One
        // exported file is enough for Succeeded, even beside failures; Failed needs a failure and
        // nothing exported.
        QTest::newRow("all exported") << true << false << int(TaskState::Succeeded);
        QTest::newRow("nothing exported, a failure") << false << true << int(TaskState::Failed);
        QTest::newRow("some exported, some failed") << true << true << int(TaskState::Succeeded);
    }
    void taskStateFollowsTheOutcome()
    {
        QFETCH(bool, withGood);
        QFETCH(bool, withMissing);
        QFETCH(int, state);
        ExportFixture f;
        QVERIFY(f.ok());
        PhotoIds ids;
        if (withGood)
            ids.append(f.addJpeg(QStringLiteral("a"), QStringLiteral("IMG_1.jpg")));
        // Adds only a catalog record, so the run has an original to look for that is not on disk.
        if (withMissing)
            ids.append(f.addRecord(f.folder(QStringLiteral("a")), QStringLiteral("gone.jpg")));
        QSignalSpy finished(f.tasks.get(), &pk::services::TaskManager::taskFinished);
        pk::services::OpResult started;
        const ExportReport report = f.exportBatch(ids, {f.jpegSettings()}, &started);
        QCOMPARE(report.exported.size(), withGood ? 1 : 0);
        QTRY_COMPARE(int(finishedState(finished, started.taskId)), state);
    }

    void addedFilesKeepTheirKeywords()
    {
        ExportFixture f;
        QVERIFY(f.ok());
        const PhotoId a = f.addJpeg(QStringLiteral("a"), QStringLiteral("IMG_1.jpg"));
        QVERIFY(pk::services::MetadataService::assignKeywords(f.catalog.get(), {a},
                                                              {QStringLiteral("Harbour")}, false));
        // Listens to the workspace's catalog object, not to the connection the run writes through,
        // so a signal here shows that the change was passed on to it.
        QSignalSpy added(f.catalog.get(), &pk::catalog::Catalog::photosAdded);
        ExportSettings s = f.jpegSettings();
        s.addToCatalog = true;
        const ExportReport report = f.exportOne({a}, s);
        QCOMPARE(report.addedToCatalog.size(), 1);
        const PhotoId copy = report.addedToCatalog.first();
        // The id in the report and the one found by path must be the same photo, so the checks
        // that follow look at the exported copy and not at the original.
        QCOMPARE(f.catalog->findByPath(report.exported.first().path), copy);
        QCOMPARE(f.catalog->photo(copy).width, 64);
        QStringList names;
        for (const auto &k : f.catalog->keywordsForPhoto(copy, false))
            names.append(k.name);
        QCOMPARE(names, QStringList{QStringLiteral("Harbour")});
        // The run's own connection wrote it; the workspace's catalog heard.
        QTRY_VERIFY(!added.isEmpty());
    }
};

class TestExportServiceWorkersAndActions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { pk::test::useTemporaryConfig(); }

    // The smaller of two limits decides, and the result is never below 1. 16 processors give 4
    // workers with 16384 MiB but only 3 with 3600 MiB, so memory is the limit there; 4 processors
    // give 2 however much memory is free.
    void workerCount_data()
    {
        QTest::addColumn<int>("processors");
        QTest::addColumn<qint64>("freeMiB");
        QTest::addColumn<int>("workers");
        QTest::newRow("8 processors, 2 GiB") << 8 << qint64(2048) << 1;
        QTest::newRow("16 processors, 16 GiB") << 16 << qint64(16384) << 4;
        QTest::newRow("memory allows 3") << 16 << qint64(3600) << 3;
        QTest::newRow("processors allow 2") << 4 << qint64(65536) << 2;
        QTest::newRow("nothing free still 1") << 1 << qint64(0) << 1;
    }
    void workerCount()
    {
        QFETCH(int, processors);
        QFETCH(qint64, freeMiB);
        QFETCH(int, workers);
        // A shift by 20 turns MiB into bytes: 2048 becomes 2147483648. The value is widened to
        // quint64 first, as both workerCount and the injected figures take bytes.
        const quint64 bytes = quint64(freeMiB) << 20;
        QCOMPARE(ExportService::workerCount(processors, bytes), workers);

        // The figures injected into a service size its pool at the start.
        ExportFixture f;
        QVERIFY(f.ok());
        f.service->setMachineFigures([processors, bytes] { return std::pair<int, quint64>(processors, bytes); });
        const PhotoId a = f.addJpeg(QStringLiteral("a"), QStringLiteral("IMG_1.jpg"));
        QCOMPARE(f.exportOne({a}, f.jpegSettings()).exported.size(), 1);
        // Read only after an export, because the pool gets its size when an export starts and not
        // when the figures are set.
        QCOMPARE(f.service->workerThreadCount(), workers);
    }

    void revealShowsTheFirstFileOfEachSettings()
    {
        ExportFixture f;
        QVERIFY(f.ok());
        QStringList revealed;
        f.service->setRevealer([&revealed](const QString &path) {
            revealed.append(path);
            return true;
        });
        PhotoIds ids;
        for (int i = 1; i <= 3; ++i)
            ids.append(f.addJpeg(QStringLiteral("a"), QStringLiteral("IMG_%1.jpg").arg(i)));
        ExportSettings jpeg = f.jpegSettings();
        jpeg.postAction = ExportSettings::PostReveal;
        ExportSettings png = jpeg;
        png.format = ExportSettings::Png;
        const ExportReport report = f.exportBatch(ids, {jpeg, png});
        QVERIFY(report.failed.isEmpty());
        // The expected paths come from the report: for each settings the first entry with its
        // index, where break leaves only the inner loop. Six files thus give two paths. Comparing
        // whole lists also checks that the revealer is called once per settings, in the order of
        // the settings.
        QStringList firsts;
        for (int preset = 0; preset < 2; ++preset) {
            for (const auto &e : report.exported) {
                if (e.presetIndex == preset) {
                    firsts.append(e.path);
                    break;
                }
            }
        }
        QCOMPARE(revealed, firsts);
    }

    void programsThatDoNotStart_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("editor");
        QTest::addColumn<bool>("launches");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("program");
        // An empty editor path means that it isn't installed. The launcher would succeed in this
        // row, so the failure must be found before it is called; the empty program tells the test
        // to expect no call.
        QTest::newRow("editor not installed") << int(ExportSettings::PostVantrel) << QString() << true
                                              << QStringLiteral("Pelkamor Vantrel could not be started.")
                                              << QString();
        QTest::newRow("editor starts") << int(ExportSettings::PostVantrel) << QStringLiteral("/opt/vantrel")
                                       << true << QString() << QStringLiteral("/opt/vantrel");
        QTest::newRow("editor fails to start") << int(ExportSettings::PostVantrel) << QStringLiteral("/opt/vantrel")
                                               << false << QStringLiteral("Pelkamor Vantrel could not be started.")
                                               << QStringLiteral("/opt/vantrel");
        // The editor path is empty here as well, which must not matter: this action starts the
        // program named in postApplication.
        QTest::newRow("application starts") << int(ExportSettings::PostApplication) << QString() << true
                                            << QString() << QStringLiteral("/usr/bin/viewer");
        QTest::newRow("application fails") << int(ExportSettings::PostApplication) << QString() << false
                                           << QStringLiteral("/usr/bin/viewer could not be started.")
                                           << QStringLiteral("/usr/bin/viewer");
    }
    void programsThatDoNotStart()
    {
        QFETCH(int, action);
        QFETCH(QString, editor);
        QFETCH(bool, launches);
        QFETCH(QString, reason);
        QFETCH(QString, program);
        ExportFixture f;
        QVERIFY(f.ok());
        QList<std::pair<QString, QStringList>> calls;
        // Records the call and answers for the system, so no real program is started and both
        // outcomes can be played through.
        f.service->setLauncher([&calls, launches](const QString &p, const QStringList &arguments) {
            calls.append({p, arguments});
            return launches;
        });
        f.service->setEditorPath([editor] { return editor; });
        const PhotoId a = f.addJpeg(QStringLiteral("a"), QStringLiteral("IMG_1.jpg"));
        const PhotoId b = f.addJpeg(QStringLiteral("a"), QStringLiteral("IMG_2.jpg"));
        ExportSettings jpeg = f.jpegSettings();
        jpeg.postAction = action;
        jpeg.postApplication = QStringLiteral("/usr/bin/viewer");
        // Copied after the action and the application were set, so both settings ask for the same
        // program and differ only in format.
        ExportSettings png = jpeg;
        png.format = ExportSettings::Png;
        const ExportReport report = f.exportBatch({a, b}, {jpeg, png});
        // Two photos times two settings. The files count as exported even when the program
        // afterwards does not start.
        QCOMPARE(report.exported.size(), 4);
        if (reason.isEmpty()) {
            QVERIFY(report.failed.isEmpty());
        } else {
            // One failure per settings and not per file: four files, two entries. Photo id 0 marks
            // them as belonging to no single photo.
            QCOMPARE(failureReasons(report), QStringList(2, reason));
            QCOMPARE(report.failed.at(0).presetIndex, 0);
            QCOMPARE(report.failed.at(1).presetIndex, 1);
            QCOMPARE(report.failed.at(0).photo, PhotoId(0));
        }
        // Each settings start the program once and hand over all their files together. The loop
        // below relies on the calls coming in the order of the settings: call 0 must carry the two
        // JPEG paths, call 1 the two PNG paths, each in report order.
        QCOMPARE(calls.size(), program.isEmpty() ? 0 : 2);
        for (int preset = 0; preset < calls.size(); ++preset) {
            QCOMPARE(calls.at(preset).first, program);
            QStringList files;
            for (const auto &e : report.exported) {
                if (e.presetIndex == preset)
                    files.append(e.path);
            }
            QCOMPARE(calls.at(preset).second, files);
        }
    }

    void previousSettingsAreRemembered()
    {
        // The settings are shared by all the tests of the process and any earlier export may have
        // stored this key, so it has to go before the empty state can be checked.
        QSettings().remove(QStringLiteral("export/previous"));
        QVERIFY(!ExportService::hasPreviousSettings());
        QCOMPARE(ExportService::previousSettings().toJson(), ExportSettings::fromJson(QJsonObject()).toJson());

        ExportFixture f;
        QVERIFY(f.ok());
        const PhotoId a = f.addJpeg(QStringLiteral("a"), QStringLiteral("IMG_1.jpg"));
        ExportSettings first = f.jpegSettings();
        // The quality and the template are changed from the fixture's settings, so the comparison
        // below can tell the first settings from the second as well as from the defaults.
        first.quality = 77;
        first.nameTemplate = QStringLiteral("{filename}_web");
        ExportSettings second = f.jpegSettings();
        second.format = ExportSettings::Png;
        QCOMPARE(f.exportBatch({a}, {first, second}).exported.size(), 2);
        QVERIFY(ExportService::hasPreviousSettings());
        // Of a batch, the first settings are the ones remembered, not the last.
        QCOMPARE(ExportService::previousSettings().toJson(), first.toJson());

        // Text that is not JSON still counts as stored, since hasPreviousSettings does not look at
        // the content. Reading it then gives the same defaults as an empty object, so callers
        // can't take a true answer as proof of usable settings.
        QSettings().setValue(QStringLiteral("export/previous"), QStringLiteral("{not json"));
        QVERIFY(ExportService::hasPreviousSettings());
        QCOMPARE(ExportService::previousSettings().toJson(), ExportSettings::fromJson(QJsonObject()).toJson());
    }
};

// The test classes are declared in a .cpp file with Q_OBJECT, so the .moc file has to be included
// after them; without it their meta-objects would be missing at link time.
PK_TEST_CLASS(TestExportServiceFailures)
PK_TEST_CLASS(TestExportServiceEnd)
PK_TEST_CLASS(TestExportServiceWorkersAndActions)
#include "tst_exportservice_run.moc"
