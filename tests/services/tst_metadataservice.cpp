// The metadata service's write runs and starts: where metadata goes for each
// kind of file, the rejected state in files, virtual copies, a worker that
// cannot open the catalog, refused starts, and the table of metadata-file
// times. exiftool reads what was written.
#include "imageio/sidecar.h"
#include "services/filehelpers.h"

#include "testmain.h"
#include "tst_metadataservice_fixture.h"

#include <QDataStream>
#include <QtTest>

using pk::catalog::PhotoId;
using pk::catalog::PhotoIds;
using pk::catalog::PhotoRecord;
using pk::services::MetadataReport;
using pk::services::MetadataService;
using pk::services::TaskInfo;
using pk::services::TaskState;
using pk::test::MetadataFixture;

namespace {

// Undoes the storage steps in reverse: setting text, base64, then a QDataStream holding the hash
// of photo id to time in milliseconds. Key and value types must match what the service streams. A
// setting that is absent gives an empty table.
QHash<qint64, qint64> storedWriteTimes(pk::catalog::Catalog *catalog)
{
    const QByteArray text =
        catalog->setting(QStringLiteral("services/xmpWriteTimes")).toString().toLatin1();
    QDataStream stream(QByteArray::fromBase64(text));
    QHash<qint64, qint64> table;
    stream >> table;
    return table;
}

} // namespace

class TestMetadataService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A skip in initTestCase skips every test of the class, so none of them has to check for
    // exiftool again.
    void initTestCase()
    {
        if (pk::test::exiftoolPath().isEmpty())
            QSKIP("exiftool is not installed");
    }

    // The file suffix alone decides the place. The rows share the base name harbour, so the
    // sidecar to look for is harbour.xmp each time.
    void placement_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<bool>("inFile");
        QTest::newRow("JPEG inside the file") << QStringLiteral("harbour.jpg") << true;
        QTest::newRow("PNG inside the file") << QStringLiteral("harbour.png") << true;
        QTest::newRow("TIFF inside the file") << QStringLiteral("harbour.tif") << true;
        QTest::newRow("WebP in a sidecar") << QStringLiteral("harbour.webp") << false;
        QTest::newRow("DNG in a sidecar") << QStringLiteral("harbour.dng") << false;
    }
    // Follows one photo through the whole write: edits in the catalog, the run, the tags as
    // exiftool reads them, and then what the catalog has recorded about the file.
    void placement()
    {
        QFETCH(QString, fileName);
        QFETCH(bool, inFile);
        MetadataFixture f;
        QVERIFY(f.ok());
        const PhotoId id = f.addPhotoFile(fileName);
        QVERIFY(id != 0);
        const QString path = f.path(fileName);
        const QString sidecar = f.path(QStringLiteral("harbour.xmp"));
        QVERIFY(f.catalog->setTitle({id}, QStringLiteral("Harbour at dusk")));
        QVERIFY(f.catalog->setRating({id}, 4));
        QVERIFY(f.catalog->assignKeyword({id}, f.catalog->ensureKeywordPath(QStringLiteral("Places|Sea"))));
        // The edits above must have marked the photo as unsaved; otherwise finding the mark
        // cleared after the run would prove nothing.
        QVERIFY(f.catalog->photo(id).metadataDirty);
        // Taken after the catalog edits and right before the run, so a difference later comes from
        // the write.
        const QByteArray before = pk::test::fileBytes(path);

        const MetadataReport report = f.write({id});
        QCOMPARE(report.failures.size(), 0);
        QCOMPARE(report.photos, PhotoIds{id});
        QVERIFY(!report.cancelled);

        const QString metadataFile = inFile ? path : sidecar;
        const QJsonObject tags = pk::test::exiftoolTags(
            metadataFile, {QStringLiteral("XMP:Title"), QStringLiteral("XMP:Rating"),
                           QStringLiteral("XMP:HierarchicalSubject")});
        QCOMPARE(tags.value(QStringLiteral("XMP:Title")).toString(), QStringLiteral("Harbour at dusk"));
        QCOMPARE(tags.value(QStringLiteral("XMP:Rating")).toInt(), 4);
        QCOMPARE(tags.value(QStringLiteral("XMP:HierarchicalSubject")).toString(),
                 QStringLiteral("Places|Sea"));
        // Checks both directions: a photo with embedded metadata must not get a sidecar as well,
        // and one of the other kinds must have it.
        QCOMPARE(QFileInfo::exists(sidecar), !inFile);

        const PhotoRecord after = f.catalog->photo(id);
        QVERIFY(!after.metadataDirty);
        if (inFile) {
            // The catalog knows the rewritten file, so it is not seen as changed.
            const QFileInfo info(path);
            QVERIFY(pk::test::fileBytes(path) != before);
            QCOMPARE(after.fileSize, info.size());
            QCOMPARE(after.fileModified, info.lastModified().toUTC());
            QCOMPARE(after.fingerprint, pk::services::fingerprintHex(path));
            // Two empty strings would also have passed the comparison above, so a fingerprint that
            // could not be computed is ruled out here.
            QVERIFY(!after.fingerprint.isEmpty());
        } else {
            // Files with a sidecar must keep every byte, not just their size or time.
            QCOMPARE(pk::test::fileBytes(path), before);
        }
        // The write-time table holds the metadata file's time.
        QCOMPARE(storedWriteTimes(f.catalog.get()).value(id, -1),
                 QFileInfo(metadataFile).lastModified().toMSecsSinceEpoch());
    }

    // One rating number has to carry both stars and rejection. Stars win: flag -1 with rating 3
    // writes 3, and only flag -1 with rating 0 writes -1. A pick, flag 1, leaves the number as it
    // is.
    void writeRating_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<int>("rating");
        QTest::addColumn<int>("flag");
        QTest::addColumn<int>("written");
        QTest::newRow("rejected and unrated writes -1") << QStringLiteral("a.jpg") << 0 << -1 << -1;
        QTest::newRow("rejected with rating 3 writes 3") << QStringLiteral("a.jpg") << 3 << -1 << 3;
        QTest::newRow("picked with rating 2 writes 2") << QStringLiteral("a.jpg") << 2 << 1 << 2;
        QTest::newRow("rejected raw sidecar writes -1") << QStringLiteral("a.dng") << 0 << -1 << -1;
    }
    void writeRating()
    {
        QFETCH(QString, fileName);
        QFETCH(int, rating);
        QFETCH(int, flag);
        QFETCH(int, written);
        MetadataFixture f;
        QVERIFY(f.ok());
        const PhotoId id = f.addPhotoFile(fileName);
        QVERIFY(id != 0);
        QVERIFY(f.catalog->setRating({id}, rating));
        QVERIFY(f.catalog->setFlag({id}, flag));
        const MetadataReport report = f.write({id});
        QCOMPARE(report.photos, PhotoIds{id});
        // Asks the service's own suffix rule where to look, so a.jpg is read itself and a.dng
        // through its sidecar.
        const QString metadataFile = MetadataService::supportsEmbeddedXmp(QFileInfo(fileName).suffix())
                                         ? f.path(fileName)
                                         : pk::imageio::sidecarPath(f.path(fileName));
        const QJsonObject tags = pk::test::exiftoolTags(metadataFile, {QStringLiteral("XMP:Rating")});
        // A missing tag turns into 99, which no row expects. With the usual default of 0 it could
        // pass for an unrated photo.
        QCOMPARE(tags.value(QStringLiteral("XMP:Rating")).toInt(99), written);
    }

    // The way back from file to catalog. -1 becomes rating 0 with flag -1, even over a pick. A
    // rating of stars leaves a pick alone but resets a rejection to 0, since the file no longer
    // says rejected.
    void readRejectedRating_data()
    {
        QTest::addColumn<int>("fileRating");
        QTest::addColumn<int>("flagBefore");
        QTest::addColumn<int>("rating");
        QTest::addColumn<int>("flag");
        QTest::newRow("rating -1 rejects a pick") << -1 << 1 << 0 << -1;
        QTest::newRow("rating 3 keeps a pick") << 3 << 1 << 3 << 1;
        QTest::newRow("rating 2 lifts a rejection") << 2 << -1 << 2 << 0;
    }
    void readRejectedRating()
    {
        QFETCH(int, fileRating);
        QFETCH(int, flagBefore);
        QFETCH(int, rating);
        QFETCH(int, flag);
        MetadataFixture f;
        QVERIFY(f.ok());
        const PhotoId id = f.addPhotoFile(QStringLiteral("a.jpg"));
        QVERIFY(id != 0);
        // exiftool sets the rating directly in the file, for example -XMP-xmp:Rating=-1, so the
        // catalog has no part in the change before the read.
        QVERIFY(pk::test::exiftoolWrite(f.path(QStringLiteral("a.jpg")),
                                        {QStringLiteral("-XMP-xmp:Rating=%1").arg(fileRating)}));
        // No row expects 4 afterwards, so a read that left the catalog's rating untouched would be
        // noticed.
        QVERIFY(f.catalog->setRating({id}, 4));
        QVERIFY(f.catalog->setFlag({id}, flagBefore));
        const MetadataReport report = f.read({id});
        QCOMPARE(report.failures.size(), 0);
        QCOMPARE(report.photos, PhotoIds{id});
        const PhotoRecord after = f.catalog->photo(id);
        QCOMPARE(after.rating, rating);
        QCOMPARE(flagValue(after.flag), flag);
    }

    // A virtual copy has no file of its own, only its master's. Writing copies without the master
    // must therefore report them as done and clear their marks, yet leave the shared file alone.
    void virtualCopiesOnly()
    {
        MetadataFixture f;
        QVERIFY(f.ok());
        const PhotoId master = f.addPhotoFile(QStringLiteral("a.jpg"));
        QVERIFY(master != 0);
        const PhotoIds copies{f.catalog->createVirtualCopy(master, QStringLiteral("Copy 1")),
                              f.catalog->createVirtualCopy(master, QStringLiteral("Copy 2"))};
        // 0 is no valid photo id; a copy that could not be created would otherwise go into the run
        // unnoticed.
        QVERIFY(!copies.contains(0));
        // Set by hand so that the check at the end sees the run clear it.
        QVERIFY(f.catalog->setMetadataDirty(copies, true));
        const QByteArray before = pk::test::fileBytes(f.path(QStringLiteral("a.jpg")));

        const MetadataReport report = f.write(copies);
        QCOMPARE(report.photos, copies);
        QCOMPARE(report.failures.size(), 0);
        QCOMPARE(pk::test::fileBytes(f.path(QStringLiteral("a.jpg"))), before);
        QVERIFY(!QFileInfo::exists(f.path(QStringLiteral("a.xmp"))));
        for (const PhotoId copy : copies)
            QVERIFY(!f.catalog->photo(copy).metadataDirty);
    }

    void connectionFailure_data()
    {
        QTest::addColumn<bool>("reading");
        QTest::newRow("read") << true;
        QTest::newRow("write") << false;
    }
    // Both runs work in the background over a second catalog connection. With the catalog file
    // moved aside that connection fails, and the error has to reach the report as well as the
    // task.
    void connectionFailure()
    {
        QFETCH(bool, reading);
        MetadataFixture f;
        QVERIFY(f.ok());
        const PhotoId id = f.addPhotoFile(QStringLiteral("a.jpg"));
        QVERIFY(id != 0);
        QSignalSpy finished(f.tasks.get(), &pk::services::TaskManager::taskFinished);
        // The main connection keeps its open file; a second one finds no
        // catalog under the name.
        const QString moved = f.catalogPath() + QStringLiteral(".away");
        QVERIFY(QFile::rename(f.catalogPath(), moved));
        // The same failure is provoked here first to obtain its message, so the test does not
        // depend on the exact wording.
        QString expected;
        QVERIFY(!pk::catalog::Catalog::openSecondary(f.catalogPath(), &expected));
        QVERIFY(!expected.isEmpty());
        const MetadataReport report = reading ? f.read({id}) : f.write({id});
        // QFile::rename does not overwrite, so anything created under the old name has to go
        // first. There may be nothing to remove, which is why the result is ignored. The file is
        // put back before the comparisons, since a failing one leaves the function at once.
        QFile::remove(f.catalogPath());
        QVERIFY(QFile::rename(moved, f.catalogPath()));

        QCOMPARE(report.failures.size(), 1);
        // The failure concerns the whole run and not one photo, hence id 0 and an empty path.
        QCOMPARE(report.failures.first().photo, PhotoId(0));
        QCOMPARE(report.failures.first().path, QString());
        QCOMPARE(report.failures.first().message, expected);
        QVERIFY(report.photos.isEmpty());
        // The signal may already have arrived while the run was awaited. wait() looks only for a
        // further one and would then time out, so the spy is checked first.
        if (finished.isEmpty())
            QVERIFY(finished.wait(pk::test::kRunTimeoutMs));
        const TaskInfo task = finished.first().at(0).value<TaskInfo>();
        QCOMPARE(task.id, report.taskId);
        QCOMPARE(task.state, TaskState::Failed);
    }

    // A refused start answers at once with code 2, task id 0 and a message, and leaves no task
    // behind. Two causes are covered: an empty list and a service that has been shut down.
    void refusedStarts()
    {
        MetadataFixture f;
        QVERIFY(f.ok());
        const PhotoId id = f.addPhotoFile(QStringLiteral("a.jpg"));
        auto result = f.service->readFromFiles({});
        QCOMPARE(result.code, 2);
        QCOMPARE(result.taskId, quint64(0));
        QCOMPARE(result.message, QStringLiteral("No photo was chosen."));
        result = f.service->saveToFiles({});
        QCOMPARE(result.message, QStringLiteral("No photo was chosen."));
        f.service->shutdown();
        // The photo id is valid here, so the shutdown is the only reason left for refusing.
        for (const bool reading : {true, false}) {
            result = reading ? f.service->readFromFiles({id}) : f.service->saveToFiles({id});
            QCOMPARE(result.code, 2);
            QCOMPARE(result.taskId, quint64(0));
            QCOMPARE(result.message, QStringLiteral("The catalog is being closed."));
        }
        QCOMPARE(f.tasks->runningCount(), 0);
    }

    // Starts a read, queues a write behind it and shuts down straight away. The queued write must
    // end as a cancelled task without touching a file or sending writeFinished.
    void shutdownDropsQueuedRun()
    {
        MetadataFixture f;
        QVERIFY(f.ok());
        PhotoIds ids;
        // Forty files, p0.png to p39.png, give the read enough work for the write to be still
        // waiting when shutdown() is called.
        for (int i = 0; i < 40; ++i)
            ids.append(f.addPhotoFile(QStringLiteral("p%1.png").arg(i)));
        QVERIFY(!ids.contains(0));
        QVERIFY(f.catalog->setTitle(ids, QStringLiteral("Not written")));
        const QByteArray before = pk::test::fileBytes(f.path(QStringLiteral("p39.png")));
        // Both spies exist before the first start, so signals sent during shutdown() are counted
        // too.
        QSignalSpy written(f.service.get(), &MetadataService::writeFinished);
        QSignalSpy finished(f.tasks.get(), &pk::services::TaskManager::taskFinished);
        const auto first = f.service->readFromFiles(ids);
        const auto queued = f.service->saveToFiles(ids);
        QCOMPARE(queued.code, 0);
        f.service->shutdown();
        // The queued run never started: its task ended, and it signals nothing.
        while (finished.size() < 2)
            QVERIFY(finished.wait(pk::test::kRunTimeoutMs));
        // Keyed by task id, because the two tasks may end in either order.
        QHash<quint64, TaskState> states;
        for (const QList<QVariant> &arguments : std::as_const(finished)) {
            const TaskInfo task = arguments.at(0).value<TaskInfo>();
            states.insert(task.id, task.state);
        }
        QCOMPARE(states.value(queued.taskId), TaskState::Cancelled);
        // Only the end of the read is required, not its state: how far it got before the shutdown
        // depends on timing.
        QVERIFY(states.contains(first.taskId));
        QCOMPARE(written.size(), 0);
        QCOMPARE(f.tasks->runningCount(), 0);
        QCOMPARE(pk::test::fileBytes(f.path(QStringLiteral("p39.png"))), before);
    }

    // Two runs on the same photo must not overlap: the second is accepted while the first is
    // pending, and starts after it.
    void runsOneAfterAnother()
    {
        MetadataFixture f;
        QVERIFY(f.ok());
        const PhotoId id = f.addPhotoFile(QStringLiteral("a.jpg"));
        QVERIFY(f.catalog->setTitle({id}, QStringLiteral("First")));
        QSignalSpy written(f.service.get(), &MetadataService::writeFinished);
        QSignalSpy read(f.service.get(), &MetadataService::readFinished);
        // The spies count their signals separately and cannot tell which came first. This list
        // can: 1 stands for the write, 2 for the read.
        QList<int> order;
        connect(f.service.get(), &MetadataService::writeFinished, this, [&order] { order.append(1); });
        connect(f.service.get(), &MetadataService::readFinished, this, [&order] { order.append(2); });
        const auto write = f.service->saveToFiles({id});
        const auto readRun = f.service->readFromFiles({id});
        QCOMPARE(write.code, 0);
        QCOMPARE(readRun.code, 0);
        QVERIFY(write.taskId != readRun.taskId);
        // Waiting for the read alone is enough, as it was queued last; the order list then
        // confirms that the write had finished before it.
        QVERIFY(read.wait(pk::test::kRunTimeoutMs));
        QCOMPARE(order, (QList<int>{1, 2}));
        // The read found what the write had put into the file.
        QCOMPARE(f.catalog->photo(id).title, QStringLiteral("First"));
        QCOMPARE(f.tasks->runningCount(), 0);
    }
};

PK_TEST_CLASS(TestMetadataService)
#include "tst_metadataservice.moc"
