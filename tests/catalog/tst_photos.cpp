// Photo records and photo writes: every column's round trip, ordered reads,
// the value rules of whole-row writes, adding and rewriting photos, the
// undoable column setters with their texts, orientation, capture times and
// the plain marks.
#include "catalog/catalog.h"
#include "catalog/undostack.h"
#include "catalogfixture.h"
#include "testmain.h"
#include "timezoneoverride.h"

#include <QTest>
#include <QTimeZone>

using namespace pk::catalog;
using pk::test::CatalogFixture;
using pk::test::RawDb;
using pk::test::SignalLog;
using pk::test::TimeZoneOverride;

namespace {

// Checks how photo rows are written, read back and changed through the catalog, judging results on
// two paths: records returned by the catalog itself, and raw SQL on the same file that shows what
// was really stored. A fully filled record and a field-by-field comparison serve the round trip,
// while a fixture with one folder supplies small batches of plain photos to most other tests.
// Where notifications matter, a signal log is attached after the setup, so that it holds only what
// the tested call emits. Undo is checked from both sides: column setters, turns and time shifts
// must leave a step, whole-row writes and plain marks must not.
PhotoRecord fullRecord(qint64 folder)
{
    PhotoRecord r;
    r.folderId = folder;
    r.fileName = QStringLiteral("IMG_0001.CR2");
    // 5 << 32 is 21474836480, too large for 32 bits, so a size narrowed to an int anywhere on the
    // way to the file or back would come out different.
    r.fileSize = qint64(5) << 32;
    // The 10 ms matter: a column that kept whole seconds would return 07:08:09.000 and fail the
    // comparison.
    r.fileModified = QDateTime(QDate(2023, 5, 6), QTime(7, 8, 9, 10), QTimeZone::utc());
    r.fingerprint = QStringLiteral("0123456789abcdef0123456789abcdef01234567");
    r.fileType = QStringLiteral("cr2");
    r.isRaw = true;
    r.sidecarJpeg = QStringLiteral("IMG_0001.JPG");
    r.width = 6000;
    r.height = 4000;
    r.orientation = 6;
    r.captureTime = QDateTime(QDate(2023, 5, 6), QTime(10, 30), QTimeZone::utc());
    r.importTime = QDateTime(QDate(2023, 6, 1), QTime(12, 0), QTimeZone::utc());
    r.editTime = QDateTime(QDate(2023, 6, 2), QTime(13, 0), QTimeZone::utc());
    r.cameraMake = QStringLiteral("Maker");
    r.cameraModel = QStringLiteral("Model X");
    r.lens = QStringLiteral("24-70mm");
    r.focalLength = 35.5;
    r.aperture = 2.8;
    // 1/250 has no exact binary form. QCOMPARE compares doubles with a small relative tolerance,
    // so the check does not hang on the last bit.
    r.exposureTime = 1.0 / 250;
    r.iso = 400;
    r.flash = true;
    r.hasGps = true;
    // South is negative here and east positive, so a lost sign or swapped coordinates show up in
    // the comparison.
    r.gpsLat = -33.5;
    r.gpsLon = 151.25;
    r.gpsAlt = 12.75;
    r.rating = 4;
    r.flag = pk::catalog::Flag::Rejected;
    r.label = QStringLiteral("red");
    r.title = QStringLiteral("Harbour");
    r.caption = QStringLiteral("Line one\nline two");
    r.copyright = QStringLiteral("(c) Me");
    r.creator = QStringLiteral("Me");
    r.developSettings = QByteArray("{\"processVersion\":1}");
    r.settingsDigest = QStringLiteral("digest");
    r.hasAdjustments = true;
    r.masterId = 0;
    r.copyName = QStringLiteral("");
    r.stackId = 0;
    r.stackPosition = 0;
    r.missing = true;
    r.metadataDirty = true;
    r.importSession = 3;
    return r;
}

// Compares every stored field of two records (folderPath is read-only).
void compareRecords(const PhotoRecord &a, const PhotoRecord &b)
{
    // A failing QCOMPARE returns from this helper only, not from the calling test, though the test
    // is still marked as failed. Call it last, or check QTest::currentTestFailed() before going
    // on. A new stored field needs a line here as well as a value in fullRecord(), otherwise the
    // round trip does not cover it.
    QCOMPARE(a.folderId, b.folderId);
    QCOMPARE(a.fileName, b.fileName);
    QCOMPARE(a.fileSize, b.fileSize);
    QCOMPARE(a.fileModified, b.fileModified);
    QCOMPARE(a.fingerprint, b.fingerprint);
    QCOMPARE(a.fileType, b.fileType);
    QCOMPARE(a.isRaw, b.isRaw);
    QCOMPARE(a.sidecarJpeg, b.sidecarJpeg);
    QCOMPARE(a.width, b.width);
    QCOMPARE(a.height, b.height);
    QCOMPARE(a.orientation, b.orientation);
    QCOMPARE(a.captureTime, b.captureTime);
    QCOMPARE(a.importTime, b.importTime);
    QCOMPARE(a.editTime, b.editTime);
    QCOMPARE(a.cameraMake, b.cameraMake);
    QCOMPARE(a.cameraModel, b.cameraModel);
    QCOMPARE(a.lens, b.lens);
    QCOMPARE(a.focalLength, b.focalLength);
    QCOMPARE(a.aperture, b.aperture);
    QCOMPARE(a.exposureTime, b.exposureTime);
    QCOMPARE(a.iso, b.iso);
    QCOMPARE(a.flash, b.flash);
    QCOMPARE(a.hasGps, b.hasGps);
    QCOMPARE(a.gpsLat, b.gpsLat);
    QCOMPARE(a.gpsLon, b.gpsLon);
    QCOMPARE(a.gpsAlt, b.gpsAlt);
    QCOMPARE(a.rating, b.rating);
    QCOMPARE(a.flag, b.flag);
    QCOMPARE(a.label, b.label);
    QCOMPARE(a.title, b.title);
    QCOMPARE(a.caption, b.caption);
    QCOMPARE(a.copyright, b.copyright);
    QCOMPARE(a.creator, b.creator);
    QCOMPARE(a.developSettings, b.developSettings);
    QCOMPARE(a.settingsDigest, b.settingsDigest);
    QCOMPARE(a.hasAdjustments, b.hasAdjustments);
    QCOMPARE(a.masterId, b.masterId);
    QCOMPARE(a.copyName, b.copyName);
    QCOMPARE(a.stackId, b.stackId);
    QCOMPARE(a.stackPosition, b.stackPosition);
    QCOMPARE(a.missing, b.missing);
    QCOMPARE(a.metadataDirty, b.metadataDirty);
    QCOMPARE(a.importSession, b.importSession);
}

// Extends the plain catalog fixture with one folder, because the catalog refuses a photo whose
// folder row does not exist.
struct PhotoFixture : CatalogFixture
{
    PhotoFixture()
    {
        folder = addFolder(QStringLiteral("/photos"));
    }
    // Adds n photos named p0.jpg, p1.jpg and so on in one batch and returns their ids in the order
    // of the records. Everything but folder and name stays at its default, which tests use as the
    // known starting state: rating 0, empty texts, no capture time.
    PhotoIds add(int n)
    {
        QList<PhotoRecord> records;
        for (int i = 0; i < n; ++i) {
            PhotoRecord r;
            r.folderId = folder;
            r.fileName = QStringLiteral("p%1.jpg").arg(i);
            records << r;
        }
        return catalog->addPhotos(records);
    }
    // Reads one stored value straight from the file, past the conversions done when the catalog
    // builds a record. The column name is pasted into the statement because SQL cannot bind
    // identifiers, so pass only fixed column names; the id is bound.
    QVariant column(qint64 id, const QString &name)
    {
        RawDb raw(path);
        return raw.value(QStringLiteral("SELECT %1 FROM photos WHERE id = ?").arg(name), {id});
    }
    qint64 folder = 0;
};

} // namespace

// Each slot that touches a catalog builds its own fixture, and a slot with a _data partner does so
// once per row. No test therefore depends on rows, ids or undo steps left by another, and they can
// be reordered or run singly.
class PhotosTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyColumnSurvivesARoundTrip()
    {
        PhotoFixture f;
        const PhotoRecord written = fullRecord(f.folder);
        const PhotoId id = f.catalog->addPhoto(written);
        QVERIFY2(id > 0, qPrintable(f.catalog->lastError()));
        const PhotoRecord read = f.catalog->photo(id);
        QCOMPARE(read.id, id);
        // The written record never had a folder path; the read fills it in from the folder row.
        // That is why it is checked here and not in compareRecords().
        QCOMPARE(read.folderPath, QStringLiteral("/photos"));
        QCOMPARE(read.filePath(), QStringLiteral("/photos/IMG_0001.CR2"));
        compareRecords(read, written);
    }

    void nullAndDefaultValuesAreStoredAsEmptyOrNull()
    {
        PhotoFixture f;
        PhotoRecord r;
        r.folderId = f.folder;
        r.fileName = QStringLiteral("a.jpg");
        const PhotoId id = f.catalog->addPhoto(r);
        RawDb raw(f.path);
        const QVariantList row = raw.rows(QStringLiteral(
            "SELECT typeof(title), typeof(fingerprint), typeof(capture_time), typeof(edit_time), "
            "typeof(file_modified), typeof(import_time) FROM photos WHERE id = ?"), {id}).value(0);
        // The types stand in the order of the SELECT. Texts that were never set are stored as
        // empty text, and unset times as NULL, except the import time, which the write fills in
        // and so has type integer.
        QCOMPARE(row, (QVariantList{"text", "text", "null", "null", "null", "integer"}));
        const PhotoRecord read = f.catalog->photo(id);
        QVERIFY(!read.captureTime.isValid());
        QVERIFY(!read.editTime.isValid());
        QVERIFY(read.importTime.isValid());
        QVERIFY(read.developSettings.isEmpty());
        // The default orientation is 1, not 0, so a photo added without one already holds a value
        // inside the range 1 to 8.
        QCOMPARE(read.orientation, 1);
    }

    void photoValuesClampAndConvert_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("given");
        QTest::addColumn<int>("bound");
        // Orientation is held to 1..8 and rating to 0..5, each out-of-range value going to the
        // nearer end: 12 becomes 8, -3 becomes 0. The flag row is the counter-example, since 2
        // must pass through unchanged.
        QTest::newRow("orientation 0 binds 1") << "orientation" << 0 << 1;
        QTest::newRow("orientation 9 binds 8") << "orientation" << 9 << 8;
        QTest::newRow("orientation 12 binds 8") << "orientation" << 12 << 8;
        QTest::newRow("rating -3 binds 0") << "rating" << -3 << 0;
        QTest::newRow("rating 7 binds 5") << "rating" << 7 << 5;
        QTest::newRow("flag 2 is not clamped") << "flag" << 2 << 2;
    }

    // What a whole-row write stores, read back from the file.
    void photoValuesClampAndConvert()
    {
        QFETCH(QString, field);
        QFETCH(int, given);
        QFETCH(int, bound);
        CatalogFixture f;
        PhotoRecord r;
        r.folderId = f.addFolder(QStringLiteral("/p"));
        r.fileName = QStringLiteral("a.jpg");
        // Only the field under test is set; the others keep their defaults. The row's field name
        // doubles as the column name in the SELECT below, so both must be spelled alike.
        if (field == QLatin1String("orientation"))
            r.orientation = given;
        else if (field == QLatin1String("rating"))
            r.rating = given;
        else
            r.flag = pk::catalog::Flag(given);
        const PhotoId id = f.catalog->addPhoto(r);
        QVERIFY2(id > 0, qPrintable(f.catalog->lastError()));
        RawDb raw(f.path);
        QCOMPARE(raw.value(QStringLiteral("SELECT %1 FROM photos WHERE id = ?").arg(field), {id}).toInt(), bound);
        // A rewrite of the whole row follows the same rules.
        r.id = id;
        // The record still carries the value as given, not the bound one, so updatePhoto() has to
        // apply the limits itself: with orientation 9 it is handed 9 again and must store 8 again.
        // The new file name makes the rewrite a real change.
        r.fileName = QStringLiteral("b.jpg");
        QVERIFY2(f.catalog->updatePhoto(r), qPrintable(f.catalog->lastError()));
        QCOMPARE(raw.value(QStringLiteral("SELECT %1 FROM photos WHERE id = ?").arg(field), {id}).toInt(), bound);
    }

    // A flag outside picked, unflagged and rejected that a caller stored
    // reads back into the record as it is, so rewriting the row keeps it.
    void flagOutsideTheThreeSurvivesARewrite()
    {
        CatalogFixture f;
        PhotoRecord r;
        r.folderId = f.addFolder(QStringLiteral("/p"));
        r.fileName = QStringLiteral("a.jpg");
        const PhotoId id = f.catalog->addPhoto(r);
        QVERIFY2(id > 0, qPrintable(f.catalog->lastError()));
        // The setter takes a plain int, so it can store a value that has no enumerator.
        QVERIFY(f.catalog->setFlag({id}, 2));
        PhotoRecord read = f.catalog->photo(id);
        QCOMPARE(pk::catalog::flagValue(read.flag), 2);
        // The stored number and the flag to display are separate: 2 is shown as unflagged but
        // stays 2 in the record. Mapping it to unflagged while reading would make the rewrite
        // below store a different number.
        QCOMPARE(pk::catalog::shownFlag(read.flag), pk::catalog::Flag::Unflagged);
        read.fileName = QStringLiteral("b.jpg");
        QVERIFY2(f.catalog->updatePhoto(read), qPrintable(f.catalog->lastError()));
        RawDb raw(f.path);
        QCOMPARE(raw.value(QStringLiteral("SELECT flag FROM photos WHERE id = ?"), {id}).toInt(), 2);
    }

    void photoValuesTextRules()
    {
        CatalogFixture f;
        PhotoRecord r;
        r.folderId = f.addFolder(QStringLiteral("/p"));
        r.fileName = QStringLiteral("a.nef");
        r.fileType = QStringLiteral("NEF");
        // The clock is read on both sides of the write, so the import time can be checked against
        // a range instead of an exact value that would depend on timing.
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        const PhotoId id = f.catalog->addPhoto(r);
        const qint64 after = QDateTime::currentMSecsSinceEpoch();
        QVERIFY2(id > 0, qPrintable(f.catalog->lastError()));
        RawDb raw(f.path);
        const QVariantList row = raw.rows(QStringLiteral("SELECT file_type, typeof(title), import_time, "
                                                         "capture_time IS NULL FROM photos WHERE id = ?"),
                                          {id})
                                     .value(0);
        // When no row is found, value(0) yields an empty list, and indexing it below would be out
        // of range. This check stops the test first.
        QCOMPARE(row.size(), 4);
        // The file type was given as "NEF" and is stored in lower case.
        QCOMPARE(row[0].toString(), QStringLiteral("nef"));
        // An empty text is stored as text, never as NULL.
        QCOMPARE(row[1].toString(), QStringLiteral("text"));
        // Without an import time the time of the write stands in.
        QVERIFY(row[2].toLongLong() >= before && row[2].toLongLong() <= after);
        QCOMPARE(row[3].toInt(), 1);
    }

    // The camera's 10:30 stays 10:30 whatever zone the value came in and
    // whatever zone the process runs in, daylight saving included.
    void captureTimeIsWallClock_data()
    {
        // An offset of 0 is a marker for "local time of the process zone", not for UTC; other
        // values are hours east of UTC.
        QTest::addColumn<QByteArray>("tz");
        QTest::addColumn<int>("offsetHours");
        QTest::newRow("process in Berlin summer, value in Berlin local") << QByteArray("Europe/Berlin") << 0;
        QTest::newRow("process in New York, value at +09:00") << QByteArray("America/New_York") << 9;
        QTest::newRow("process in UTC, value at -05:00") << QByteArray("UTC") << -5;
    }

    void captureTimeIsWallClock()
    {
        QFETCH(QByteArray, tz);
        QFETCH(int, offsetHours);
        // The override has to exist before the first date is built and live until the end of the
        // test, since local times are worked out from the process zone whenever they are used.
        const TimeZoneOverride zone(tz);
        PhotoFixture f;
        const QDate day(2023, 7, 15);
        const QDateTime given = offsetHours == 0
                                    ? QDateTime(day, QTime(10, 30), Qt::LocalTime)
                                    : QDateTime(day, QTime(10, 30), QTimeZone(offsetHours * 3600));
        PhotoRecord r;
        r.folderId = f.folder;
        r.fileName = QStringLiteral("a.jpg");
        r.captureTime = given;
        const PhotoId id = f.catalog->addPhoto(r);
        // The expected number is the wall clock read as if it were UTC, not the instant converted
        // to UTC. For 10:30 at +09:00 a true conversion would give 01:30, and for Berlin in July
        // 08:30; both would be wrong here.
        const QDateTime utcWall(day, QTime(10, 30), QTimeZone::utc());
        QCOMPARE(f.column(id, QStringLiteral("capture_time")).toLongLong(), utcWall.toMSecsSinceEpoch());
        const QDateTime read = f.catalog->photo(id).captureTime;
        QCOMPARE(read.timeSpec(), Qt::UTC);
        QCOMPARE(read.time(), QTime(10, 30));
        // The setter must follow the same rule as the whole-row write. One hour later in the given
        // zone is 11:30 on the wall, so 11:30 UTC is expected.
        QVERIFY(f.catalog->setCaptureTime({id}, given.addSecs(3600)));
        QCOMPARE(f.catalog->photo(id).captureTime, utcWall.addSecs(3600));
        // Writing the read value back stores the same number.
        PhotoRecord again = f.catalog->photo(id);
        // The record now holds a UTC value. If the write applied an offset of the process zone,
        // the time would drift with every read and rewrite.
        QVERIFY(f.catalog->updatePhoto(again));
        QCOMPARE(f.catalog->photo(id).captureTime, utcWall.addSecs(3600));
    }

    void photosKeepsOrderAndRepeats()
    {
        PhotoFixture f;
        const PhotoIds ids = f.add(3);
        QList<qint64> read;
        // The result follows the request, not the row order, and a repeated id gives a repeated
        // record. Ids that name no photo (0, -4, 999) are skipped without leaving a gap, so
        // positions in the result need not match positions in the request.
        for (const PhotoRecord &r : f.catalog->photos({ids[2], ids[0], ids[2], 0, -4, 999}))
            read << r.id;
        QCOMPARE(read, (QList<qint64>{ids[2], ids[0], ids[2]}));
        QVERIFY(f.catalog->photos({}).isEmpty());
        QVERIFY(f.catalog->photos({0, -4}).isEmpty());
        // A photo that is not found comes back as a default record: id 0 is the sign of failure,
        // while other fields hold ordinary defaults such as orientation 1.
        QCOMPARE(f.catalog->photo(0).id, 0);
        QCOMPARE(f.catalog->photo(999).orientation, 1);
        QCOMPARE(f.catalog->photoCount(), 3);
    }

    void photosReadsManyChunks()
    {
        PhotoFixture f;
        const PhotoIds ids = f.add(1203);
        // Asking in descending order tells request order apart from id order. Sorting by id, even
        // only within separate portions of the list, would put the wrong record first or last.
        PhotoIds reversed(ids.crbegin(), ids.crend());
        const QList<PhotoRecord> records = f.catalog->photos(reversed);
        QCOMPARE(records.size(), 1203);
        QCOMPARE(records.first().id, ids.last());
        QCOMPARE(records.last().id, ids.first());
    }

    void photoWithoutFolderRowIsNotRead()
    {
        PhotoFixture f;
        const PhotoIds ids = f.add(1);
        RawDb raw(f.path);
        // SQLite enforces foreign keys per connection, and this statement has to succeed on the
        // raw one although the catalog rejects such a folder. It leaves a photo row with no folder
        // to take a path from.
        QVERIFY(raw.exec(QStringLiteral("UPDATE photos SET folder_id = 999 WHERE id = ?"), {ids[0]}));
        // The row still exists, yet the read treats it like an unknown id and returns the default
        // record.
        QCOMPARE(f.catalog->photo(ids[0]).id, 0);
    }

    void filePath_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("expected");
        // The separator is added only where needed: "/photos" gets one, the root "/" already ends
        // in one and must not yield "//a.jpg", and an empty folder leaves the bare name instead of
        // making it absolute.
        QTest::newRow("folder without slash") << "/photos" << "/photos/a.jpg";
        QTest::newRow("root folder") << "/" << "/a.jpg";
        QTest::newRow("no folder") << "" << "a.jpg";
    }

    void filePath()
    {
        QFETCH(QString, folder);
        QFETCH(QString, expected);
        PhotoRecord r;
        r.fileName = QStringLiteral("a.jpg");
        r.folderPath = folder;
        QCOMPARE(r.filePath(), expected);
    }

    void photoCountTitles_data()
    {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("text");
        // Only 1 takes the singular, so 0 is plural. The number is written without a thousands
        // separator, as 1001 shows.
        QTest::newRow("0") << qint64(0) << "0 Photos";
        QTest::newRow("1") << qint64(1) << "1 Photo";
        QTest::newRow("2") << qint64(2) << "2 Photos";
        QTest::newRow("1001") << qint64(1001) << "1001 Photos";
    }

    void photoCountTitles()
    {
        QFETCH(qint64, count);
        QFETCH(QString, text);
        QCOMPARE(photoCountTitle(count), text);
    }

    void addPhotosSignalsAndSharesTheImportTime()
    {
        PhotoFixture f;
        // Created after the fixture, so the folder added in its constructor is not in the log.
        SignalLog log(f.catalog.get());
        const PhotoIds ids = f.add(3);
        QCOMPARE(ids.size(), 3);
        // One batch gives one "added" line with all ids, followed by one folder notice, not a pair
        // for each photo.
        QCOMPARE(log.take(), (QStringList{QStringLiteral("added ") + SignalLog::join(ids), "folders"}));
        QCOMPARE(f.catalog->undoStack()->count(), 0);
        RawDb raw(f.path);
        // The time of the write is taken once for the batch. Reading the clock for each record
        // could give photos of one import slightly different times.
        QCOMPARE(raw.value(QStringLiteral("SELECT COUNT(DISTINCT import_time) FROM photos")).toInt(), 1);
    }

    void addPhotosFailsWhole_data()
    {
        QTest::addColumn<QString>("bad");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty file name in the middle") << "name"
                                                       << "A photo without a file name cannot be added.";
        QTest::newRow("folder that does not exist") << "folder" << "FOREIGN KEY";
    }

    // A batch is stored completely or not at all. The bad record sits in the middle, so a valid
    // one comes before it and would remain in the file if the write were not rolled back.
    void addPhotosFailsWhole()
    {
        QFETCH(QString, bad);
        QFETCH(QString, message);
        PhotoFixture f;
        SignalLog log(f.catalog.get());
        QList<PhotoRecord> records;
        for (int i = 0; i < 3; ++i) {
            PhotoRecord r;
            r.folderId = f.folder;
            r.fileName = QStringLiteral("p%1.jpg").arg(i);
            // Develop settings go to a table of their own, photo_develop. Giving each record some
            // lets the test see that these rows are undone along with the photo rows.
            r.developSettings = QByteArray("{}");
            records << r;
        }
        if (bad == QLatin1String("name"))
            records[1].fileName = QString();
        else
            records[1].folderId = 4242;
        QVERIFY(f.catalog->addPhotos(records).isEmpty());
        QVERIFY2(f.catalog->lastError().contains(message), qPrintable(f.catalog->lastError()));
        QCOMPARE(f.catalog->photoCount(), 0);
        RawDb raw(f.path);
        QCOMPARE(raw.value(QStringLiteral("SELECT COUNT(*) FROM photo_develop")).toInt(), 0);
        QCOMPARE(log.lines, QStringList());
        // Adding nothing also returns an empty list, so an empty result alone does not tell a
        // caller that the write failed.
        QVERIFY(f.catalog->addPhotos({}).isEmpty());
    }

    void updatePhotoRewritesTheRow()
    {
        PhotoFixture f;
        PhotoRecord r = fullRecord(f.folder);
        const PhotoId id = f.catalog->addPhoto(r);
        const qint64 other = f.addFolder(QStringLiteral("/other"));
        SignalLog log(f.catalog.get());
        // Reading the photo back supplies its id, which updatePhoto() needs to find the row; the
        // record built above has none.
        r = f.catalog->photo(id);
        r.title = QStringLiteral("New");
        // An invalid import time in a rewrite means "keep the stored one". This differs from
        // adding, where the time of the write is filled in.
        r.importTime = QDateTime();
        r.developSettings.clear();
        QVERIFY(f.catalog->updatePhoto(r));
        QCOMPARE(log.take(), QStringList{QStringLiteral("changed %1 flags 59").arg(id)});
        const PhotoRecord read = f.catalog->photo(id);
        QCOMPARE(read.title, QStringLiteral("New"));
        QCOMPARE(read.importTime, fullRecord(0).importTime);
        QVERIFY(read.developSettings.isEmpty());
        RawDb raw(f.path);
        // Clearing the settings deletes the row in photo_develop instead of leaving an empty one
        // behind.
        QCOMPARE(raw.value(QStringLiteral("SELECT COUNT(*) FROM photo_develop")).toInt(), 0);

        r.folderId = other;
        QVERIFY(f.catalog->updatePhoto(r));
        // Moving the photo to another folder sends the same change notice as before, plus a folder
        // notice that a rewrite within one folder does not send.
        QCOMPARE(log.take(), (QStringList{QStringLiteral("changed %1 flags 59").arg(id), "folders"}));
        r.folderId = 4242;
        QVERIFY(!f.catalog->updatePhoto(r));
        QVERIFY(f.catalog->lastError().contains(QStringLiteral("FOREIGN KEY")));
        // The refused rewrite changed nothing: the photo is still in the folder set by the last
        // successful one.
        QCOMPARE(f.catalog->photo(id).folderId, other);
        // The record still names the nonexistent folder 4242, yet the error reported is the
        // unknown photo, not the foreign key.
        r.id = 999;
        QVERIFY(!f.catalog->updatePhoto(r));
        QCOMPARE(f.catalog->lastError(), QStringLiteral("The photo is not in the catalog."));
        QCOMPARE(f.catalog->undoStack()->count(), 0);
    }

    void updateFileInfoCoversMasterAndCopies()
    {
        PhotoFixture f;
        const PhotoIds ids = f.add(3);
        RawDb raw(f.path);
        // Makes the second and third photo copies of the first and marks just these two as
        // missing.
        QVERIFY(raw.exec(QStringLiteral("UPDATE photos SET master_id = ?, missing = 1 WHERE id IN (?, ?)"),
                         {ids[0], ids[1], ids[2]}));
        SignalLog log(f.catalog.get());
        const QDateTime modified(QDate(2024, 1, 2), QTime(3, 4), QTimeZone::utc());
        // The call names a copy, not the master. Master and copies share one file, so size, time
        // and fingerprint must reach all three rows whichever id is passed, and the missing mark
        // is cleared as well.
        QVERIFY(f.catalog->updateFileInfo(ids[2], 1234, modified, QStringLiteral("fp")));
        for (qint64 id : ids) {
            const PhotoRecord r = f.catalog->photo(id);
            QCOMPARE(r.fileSize, 1234);
            QCOMPARE(r.fileModified, modified);
            QCOMPARE(r.fingerprint, QStringLiteral("fp"));
            QVERIFY(!r.missing);
        }
        // The whole group is announced in one notice, including the two photos the caller did not
        // name.
        QCOMPARE(log.take(), QStringList{QStringLiteral("changed %1 flags 8").arg(SignalLog::join(ids))});
        QVERIFY(!f.catalog->updateFileInfo(999, 1, QDateTime(), QString()));
        QCOMPARE(f.catalog->lastError(), QStringLiteral("The photo is not in the catalog."));
    }

    void columnSetters_data()
    {
        QTest::addColumn<QString>("setter");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("undoText");
        QTest::newRow("rating 9 is stored as 5") << "rating" << QVariant(9) << "rating" << QVariant(5) << "Set Rating";
        // An empty undo text marks a row that must change nothing. New photos have rating 0, so -1
        // is first raised to 0 and then equals the stored value.
        QTest::newRow("rating -1 is stored as 0 (no change)") << "rating" << QVariant(-1) << "rating" << QVariant(0) << "";
        QTest::newRow("rating -3 is stored as 0 (no change)") << "rating" << QVariant(-3) << "rating" << QVariant(0) << "";
        QTest::newRow("pick") << "flag" << QVariant(1) << "flag" << QVariant(1) << "Flag as Pick";
        QTest::newRow("reject") << "flag" << QVariant(-1) << "flag" << QVariant(-1) << "Set as Rejected";
        // Only 1 and -1 have undo titles of their own; 2 gets the title of removing a flag
        // although the number itself is stored.
        QTest::newRow("flag 2 is stored as 2, titled Remove Flag") << "flag" << QVariant(2) << "flag" << QVariant(2) << "Remove Flag";
        QTest::newRow("label is trimmed") << "label" << QVariant(QStringLiteral("  red ")) << "label" << QVariant(QStringLiteral("red")) << "Set Colour Label";
        QTest::newRow("title") << "title" << QVariant(QStringLiteral("T")) << "title" << QVariant(QStringLiteral("T")) << "Set Title";
        QTest::newRow("caption") << "caption" << QVariant(QStringLiteral("C")) << "caption" << QVariant(QStringLiteral("C")) << "Set Caption";
        QTest::newRow("null caption is the empty text (no change)") << "caption" << QVariant(QString()) << "caption" << QVariant(QStringLiteral("")) << "";
        QTest::newRow("copyright") << "copyright" << QVariant(QStringLiteral("(c)")) << "copyright" << QVariant(QStringLiteral("(c)")) << "Set Copyright";
        QTest::newRow("creator") << "creator" << QVariant(QStringLiteral("Me")) << "creator" << QVariant(QStringLiteral("Me")) << "Set Creator";
    }

    void columnSetters()
    {
        QFETCH(QString, setter);
        QFETCH(QVariant, value);
        QFETCH(QString, column);
        QFETCH(QVariant, stored);
        QFETCH(QString, undoText);
        PhotoFixture f;
        const PhotoIds ids = f.add(2);
        SignalLog log(f.catalog.get());
        Catalog *c = f.catalog.get();
        // A repeated id, 0 and an unknown id must neither fail the call nor appear in the notice,
        // which is expected to name the first photo once.
        const PhotoIds target{ids[0], ids[0], 0, 999};
        bool ok = false;
        if (setter == QLatin1String("rating"))
            ok = c->setRating(target, value.toInt());
        else if (setter == QLatin1String("flag"))
            ok = c->setFlag(target, value.toInt());
        else if (setter == QLatin1String("label"))
            ok = c->setLabel(target, value.toString());
        else if (setter == QLatin1String("title"))
            ok = c->setTitle(target, value.toString());
        else if (setter == QLatin1String("caption"))
            ok = c->setCaption(target, value.toString());
        else if (setter == QLatin1String("copyright"))
            ok = c->setCopyright(target, value.toString());
        else
            ok = c->setCreator(target, value.toString());
        QVERIFY(ok);
        QCOMPARE(f.column(ids[0], column), stored);
        // The second photo is never a target. It shows that the write stays within the given ids
        // and serves below as the reference for the default value.
        QCOMPARE(f.column(ids[1], QStringLiteral("metadata_dirty")).toInt(), 0);
        QCOMPARE(c->undoStack()->undoText(), undoText);
        // When nothing changed, the call still succeeds but leaves no undo step, no notice and no
        // dirty mark.
        if (undoText.isEmpty()) {
            QCOMPARE(log.lines, QStringList());
            QCOMPARE(f.column(ids[0], QStringLiteral("metadata_dirty")).toInt(), 0);
            return;
        }
        QCOMPARE(log.take(), QStringList{QStringLiteral("changed %1 flags 1").arg(ids[0])});
        QCOMPARE(f.column(ids[0], QStringLiteral("metadata_dirty")).toInt(), 1);
        QVERIFY(c->undoStack()->undo());
        // Undo takes back the dirty mark together with the value, so a photo that was clean before
        // the edit is clean again.
        QCOMPARE(f.column(ids[0], QStringLiteral("metadata_dirty")).toInt(), 0);
        QCOMPARE(f.column(ids[0], column), f.column(ids[1], column));
        QVERIFY(c->undoStack()->redo());
        QCOMPARE(f.column(ids[0], column), stored);
    }

    void setCaptureTimeInvalidClears()
    {
        PhotoFixture f;
        const PhotoIds ids = f.add(1);
        // A real time is stored first, so that the invalid one has something to clear; otherwise
        // the call would find no change and the test would prove nothing.
        QVERIFY(f.catalog->setCaptureTime(ids, QDateTime(QDate(2020, 1, 1), QTime(0, 0), QTimeZone::utc())));
        QVERIFY(f.catalog->setCaptureTime(ids, QDateTime()));
        // An invalid time is stored as NULL, not as 0, which would be a real moment in 1970.
        QVERIFY(f.column(ids[0], QStringLiteral("capture_time")).isNull());
        QCOMPARE(f.catalog->undoStack()->undoText(), QStringLiteral("Set Capture Time"));
    }

    void rotateTable_data()
    {
        QTest::addColumn<int>("before");
        QTest::addColumn<QList<int>>("after"); // left, right, flip h, flip v
        // The four results stand in the order of the Turn values used in rotateTable(). The rows
        // can be checked against each other: right takes 1 to 6 and left takes 6 back to 1, while
        // each flip undoes itself, as 1 to 2 and 2 to 1.
        QTest::newRow("1") << 1 << QList<int>{8, 6, 2, 4};
        QTest::newRow("2") << 2 << QList<int>{5, 7, 1, 3};
        QTest::newRow("3") << 3 << QList<int>{6, 8, 4, 2};
        QTest::newRow("4") << 4 << QList<int>{7, 5, 3, 1};
        QTest::newRow("5") << 5 << QList<int>{4, 2, 6, 8};
        QTest::newRow("6") << 6 << QList<int>{1, 3, 5, 7};
        QTest::newRow("7") << 7 << QList<int>{2, 4, 8, 6};
        QTest::newRow("8") << 8 << QList<int>{3, 1, 7, 5};
        QTest::newRow("stored 0 behaves as 1") << 0 << QList<int>{8, 6, 2, 4};
    }

    void rotateTable()
    {
        QFETCH(int, before);
        QFETCH(QList<int>, after);
        PhotoFixture f;
        const PhotoIds ids = f.add(1);
        RawDb raw(f.path);
        const QStringList texts{"Rotate Left", "Rotate Right", "Flip Horizontal", "Flip Vertical"};
        for (int t = 0; t < 4; ++t) {
            // Each turn starts again from the same state, so the results do not build on one
            // another. Raw SQL is needed for the row with 0, since a write through the catalog
            // would raise it to 1.
            QVERIFY(raw.exec(QStringLiteral("UPDATE photos SET orientation = ?, width = 600, height = 400 WHERE id = ?"),
                             {before, ids[0]}));
            // The cast ties the loop to the enum order: left, right, flip horizontal, flip
            // vertical. Reordering Turn would break the tables here.
            QVERIFY(f.catalog->rotatePhotos(ids, Turn(t)));
            QCOMPARE(f.column(ids[0], QStringLiteral("orientation")).toInt(), after[t]);
            const bool rotation = t < 2;
            // Quarter turns swap width and height, so 600 x 400 becomes 400 x 600; flips keep
            // both.
            QCOMPARE(f.column(ids[0], QStringLiteral("width")).toInt(), rotation ? 400 : 600);
            QCOMPARE(f.catalog->undoStack()->undoText(), texts[t]);
        }
    }

    void rotateThenFlipAndUndo()
    {
        PhotoFixture f;
        PhotoRecord r;
        r.folderId = f.folder;
        r.fileName = QStringLiteral("a.jpg");
        r.width = 6000;
        r.height = 4000;
        const PhotoId id = f.catalog->addPhoto(r);
        // The turn changes orientation and size together: 1 becomes 6 and 6000 x 4000 becomes 4000
        // x 6000.
        QVERIFY(f.catalog->rotatePhotos({id}, Turn::RotateRight));
        PhotoRecord read = f.catalog->photo(id);
        QCOMPARE(read.orientation, 6);
        QCOMPARE(read.width, 4000);
        QCOMPARE(read.height, 6000);
        QVERIFY(read.metadataDirty);
        QVERIFY(f.catalog->rotatePhotos({id}, Turn::FlipHorizontal));
        read = f.catalog->photo(id);
        // The flip works on the turned photo, 6 to 5, and must not swap the sides a second time.
        QCOMPARE(read.orientation, 5);
        QCOMPARE(read.width, 4000);
        // Two edits need two undo steps. Afterwards orientation, both sides and the dirty mark
        // must all be back where they began.
        QVERIFY(f.catalog->undoStack()->undo());
        QVERIFY(f.catalog->undoStack()->undo());
        read = f.catalog->photo(id);
        QCOMPARE(read.orientation, 1);
        QCOMPARE(read.width, 6000);
        QCOMPARE(read.height, 4000);
        QVERIFY(!read.metadataDirty);
    }

    void shiftCaptureTime()
    {
        // A zone with daylight saving.
        const TimeZoneOverride zone("Europe/Berlin");
        PhotoFixture f;
        const PhotoIds ids = f.add(2);
        // Across the spring-forward night: the wall clock moves by exactly 3 h.
        const QDateTime start(QDate(2024, 3, 31), QTime(0, 30), QTimeZone::utc());
        // 00:30 plus 3 hours has to read 03:30. Counted in Berlin local time, where the clock
        // jumps from 02:00 to 03:00 that night, it would come out as 04:30.
        QVERIFY(f.catalog->setCaptureTime({ids[0]}, start));
        const int steps = f.catalog->undoStack()->count();
        // A shift by 0 seconds succeeds without adding an undo step.
        QVERIFY(f.catalog->shiftCaptureTime(ids, 0));
        QCOMPARE(f.catalog->undoStack()->count(), steps);
        SignalLog log(f.catalog.get());
        QVERIFY(f.catalog->shiftCaptureTime(ids, 3 * 3600));
        QCOMPARE(f.catalog->photo(ids[0]).captureTime, start.addSecs(3 * 3600));
        // The second photo has no capture time. It is passed over, not given one, and so is absent
        // from the notice as well.
        QVERIFY(!f.catalog->photo(ids[1]).captureTime.isValid());
        QCOMPARE(log.take(), QStringList{QStringLiteral("changed %1 flags 1").arg(ids[0])});
        QCOMPARE(f.catalog->undoStack()->undoText(), QStringLiteral("Shift Capture Time"));
        // A shift past the 64-bit range leaves the row alone.
        QVERIFY(f.catalog->shiftCaptureTime(ids, std::numeric_limits<qint64>::max() / 10));
        QCOMPARE(f.catalog->photo(ids[0]).captureTime, start.addSecs(3 * 3600));
    }

    void plainMarks_data()
    {
        QTest::addColumn<bool>("missing");
        QTest::newRow("missing") << true;
        QTest::newRow("metadata dirty") << false;
    }

    void plainMarks()
    {
        QFETCH(bool, missing);
        PhotoFixture f;
        const PhotoIds ids = f.add(3);
        SignalLog log(f.catalog.get());
        // Lets one test body drive both setters, which have to follow the same rules; only the
        // column and the expected change flags differ.
        auto set = [&](const PhotoIds &which, bool value) {
            return missing ? f.catalog->setMissing(which, value) : f.catalog->setMetadataDirty(which, value);
        };
        const QString column = missing ? QStringLiteral("missing") : QStringLiteral("metadata_dirty");
        const int flags = missing ? 8 : 1;
        // The notice lists the rows whose value really changed. Here 0 is dropped; repeating the
        // call sends nothing; and when the last two photos are unmarked, only the second is named,
        // because the third was never marked.
        QVERIFY(set({ids[0], ids[1], 0}, true));
        QCOMPARE(log.take(), QStringList{QStringLiteral("changed %1,%2 flags %3").arg(ids[0]).arg(ids[1]).arg(flags)});
        QVERIFY(set({ids[0], ids[1]}, true));
        QCOMPARE(log.take(), QStringList());
        QVERIFY(set({ids[1], ids[2]}, false));
        QCOMPARE(log.take(), QStringList{QStringLiteral("changed %1 flags %2").arg(ids[1]).arg(flags)});
        QCOMPARE(f.column(ids[0], column).toInt(), 1);
        QCOMPARE(f.column(ids[1], column).toInt(), 0);
        QCOMPARE(f.catalog->undoStack()->count(), 0);
        // A list without any usable id counts as success, not as an error.
        QVERIFY(set({0, -1}, true));
    }

    void readOnlyRefusesEveryWrite()
    {
        PhotoFixture f;
        const PhotoIds ids = f.add(1);
        // Closes the writing catalog before the file is opened again. From here on f.catalog is
        // null and only f.path may be used.
        f.catalog.reset();
        auto reader = Catalog::openReadOnly(f.path);
        QVERIFY(reader);
        const QString refusal = QStringLiteral("The catalog is open read-only.");
        QVERIFY(!reader->setTitle(ids, QStringLiteral("x")));
        QCOMPARE(reader->lastError(), refusal);
        QVERIFY(!reader->setMissing(ids, true));
        QVERIFY(reader->addPhotos({fullRecord(1)}).isEmpty());
        QCOMPARE(reader->lastError(), refusal);
        // Refused writes leave the reader usable, and the photo can still be read.
        QCOMPARE(reader->photo(ids[0]).id, ids[0]);
    }
};

PK_TEST_CLASS(PhotosTest)
#include "tst_photos.moc"
