// The metadata service's read runs: develop settings from files and
// sidecars, keywords replaced in one undo step, changes made while the
// worker read surviving the apply step, and damaged or vanished files.
#include "imageio/filemetadata.h"
#include "imageio/imagemetadata.h"
#include "imageio/sidecar.h"

#include "permissionbits.h"
#include "testmain.h"
#include "tst_metadataservice_fixture.h"

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <functional>

using pk::catalog::PhotoId;
using pk::catalog::PhotoIds;
using pk::catalog::PhotoRecord;
using pk::services::MetadataReport;
using pk::services::MetadataService;
using pk::test::MetadataFixture;

namespace {

// Checks what a read run carries from photo files and sidecars into the catalog. A typical case
// puts metadata on disk, gives the catalog photo different values, calls the fixture's read, which
// waits for readFinished, and compares the record, the keywords or the undo stack. The worker
// reads the files first and a queued call to the service applies the result later; one case uses
// that gap to change the catalog in between. The failure cases also call readFile directly,
// without a run.
QJsonObject exposureJson(double exposure)
{
    return QJsonObject{{QStringLiteral("exposure"), exposure}};
}

// Runs `before` once, just before the first queued call reaches the object:
// for the service that is the apply step its worker posted, so `before`
// falls between the worker's read and the apply step.
class BeforeQueuedCall : public QObject
{
public:
    // Takes over the callable; it normally captures the test's locals by reference, so the filter
    // must not outlive them.
    explicit BeforeQueuedCall(std::function<void()> before) : m_before(std::move(before)) {}
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Qt delivers a queued call as a MetaCall event, and an event filter sees it before the
        // receiver does.
        if (event->type() == QEvent::MetaCall && m_before) {
            // The callable is moved out and the member cleared before it runs. Should the catalog
            // changes it makes lead to another queued call here, that one finds m_before empty and
            // passes straight through.
            auto run = std::move(m_before);
            m_before = nullptr;
            run();
        }
        // The base class returns false, so the event is not swallowed and the apply step still
        // runs, just after the hook.
        return QObject::eventFilter(watched, event);
    }

private:
    // Empty once the hook has run.
    std::function<void()> m_before;
};

} // namespace

class TestMetadataServiceRead : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void developSettings_data()
    {
        QTest::addColumn<QString>("fileName");
        // Exposure inside the file and in the sidecar; NaN: none written.
        QTest::addColumn<double>("inFile");
        // These two columns decide which files get settings; the photo itself has exposure 2.0 in
        // the catalog before each read, so an expected 2.0 means that the read left it alone.
        QTest::addColumn<double>("inSidecar");
        QTest::addColumn<double>("expected");
        QTest::addColumn<bool>("adjusted");
        // NaN marks a missing value because 0.0 is a real one here: it stands for settings written
        // out with the default exposure. It has to be tested with qIsNaN, since NaN does not
        // compare equal to itself.
        const double none = qQNaN();
        QTest::newRow("JPEG's own settings") << QStringLiteral("a.jpg") << 0.5 << none << 0.5 << true;
        // Both places hold settings, 0.5 in the file and 1.25 in the sidecar, and the sidecar
        // wins.
        QTest::newRow("JPEG's sidecar replaces its own")
            << QStringLiteral("a.jpg") << 0.5 << 1.25 << 1.25 << true;
        QTest::newRow("WebP reads only its sidecar")
            << QStringLiteral("a.webp") << none << 0.75 << 0.75 << true;
        QTest::newRow("DNG sidecar") << QStringLiteral("a.dng") << none << -1.5 << -1.5 << true;
        // The file does carry settings, only default ones, so the photo's 2.0 is replaced and its
        // stored settings become empty. The last row differs: without any settings on disk the 2.0
        // stays.
        QTest::newRow("defaults clear the settings")
            << QStringLiteral("a.jpg") << 0.0 << none << 0.0 << false;
        // 99 is cut to the upper limit of 5, as if 5 had been in the sidecar.
        QTest::newRow("out of range is clamped")
            << QStringLiteral("a.dng") << none << 99.0 << 5.0 << true;
        QTest::newRow("no settings keep the photo's")
            << QStringLiteral("a.png") << none << none << 2.0 << true;
    }
    void developSettings()
    {
        QFETCH(QString, fileName);
        QFETCH(double, inFile);
        QFETCH(double, inSidecar);
        QFETCH(double, expected);
        QFETCH(bool, adjusted);
        MetadataFixture f;
        QVERIFY(f.ok());
        const PhotoId id = f.addPhotoFile(fileName);
        QVERIFY(id != 0);
        const QString path = f.path(fileName);
        QString error;
        if (!qIsNaN(inFile))
            QVERIFY2(pk::imageio::writeMetadata(path, {}, exposureJson(inFile), &error), qPrintable(error));
        if (!qIsNaN(inSidecar))
            QVERIFY(pk::imageio::writeSidecar(pk::imageio::sidecarPath(path), {}, exposureJson(inSidecar)));
        // Set through the catalog only, so the files written above keep their own values.
        QVERIFY(f.setExposure(id, 2.0));

        const MetadataReport report = f.read({id});
        QCOMPARE(report.failures.size(), 0);
        QCOMPARE(report.photos, PhotoIds{id});
        const PhotoRecord after = f.catalog->photo(id);
        QCOMPARE(f.storedExposure(id), expected);
        QCOMPARE(after.hasAdjustments, adjusted);
        // An unadjusted photo stores neither settings nor a digest, so both must be empty exactly
        // when the adjustment mark is off.
        QCOMPARE(after.developSettings.isEmpty(), !adjusted);
        QCOMPARE(after.settingsDigest.isEmpty(), !adjusted);
    }

    // Broken develop settings inside an otherwise readable sidecar are passed over: the read
    // succeeds and the photo keeps what it had.
    void unparsableDevelopJsonKeepsSettings()
    {
        MetadataFixture f;
        QVERIFY(f.ok());
        const PhotoId id = f.addPhotoFile(QStringLiteral("a.dng"));
        // The sidecar replaces the photo's suffix, so a.dng goes with a.xmp.
        const QString sidecar = f.path(QStringLiteral("a.xmp"));
        QVERIFY(pk::imageio::writeSidecar(sidecar, {}, exposureJson(1.0)));
        QByteArray bytes = pk::test::fileBytes(sidecar);
        const QByteArray json = QJsonDocument(exposureJson(1.0)).toJson(QJsonDocument::Compact);
        // In the XMP the JSON's quotes may be escaped or plain, depending on whether it was
        // written as an attribute or as text; both forms are looked for.
        const QByteArray escaped = QByteArray(json).replace("\"", "&quot;");
        QVERIFY(bytes.contains(escaped) || bytes.contains(json));
        // The replacement has an unquoted key and no closing brace, so it is not JSON, yet it
        // holds nothing that is special in XML. Only the settings are damaged, not the sidecar
        // around them.
        bytes.replace(escaped, "{exposure: one").replace(json, "{exposure: one");
        QVERIFY(pk::test::writeBytes(sidecar, bytes));
        QVERIFY(f.setExposure(id, 2.0));
        const MetadataReport report = f.read({id});
        QCOMPARE(report.photos, PhotoIds{id});
        QCOMPARE(f.storedExposure(id), 2.0);
    }

    // A raw photo without a sidecar has no keywords on disk, and the read takes that as an empty
    // list which replaces the catalog's. Missing develop settings are treated the other way: they
    // leave the catalog's as they are.
    void rawWithoutSidecarLosesKeywords()
    {
        MetadataFixture f;
        QVERIFY(f.ok());
        const PhotoId id = f.addPhotoFile(QStringLiteral("raw.dng"));
        QVERIFY(id != 0);
        QVERIFY(MetadataService::assignKeywords(
            f.catalog.get(), {id}, {QStringLiteral("Places|Sea"), QStringLiteral("Boats")}, false));
        QVERIFY(f.setExposure(id, 1.5));
        const QByteArray settings = f.catalog->photo(id).developSettings;
        // Taken after the preparations, so the difference below counts the read's own undo steps
        // only.
        const int steps = f.catalog->undoStack()->index();

        const MetadataReport report = f.read({id});
        QCOMPARE(report.failures.size(), 0);
        QCOMPARE(report.photos, PhotoIds{id});
        QVERIFY(f.keywordPaths(id).isEmpty());
        QCOMPARE(f.catalog->photo(id).developSettings, settings);
        // After the read the photo no longer counts as having unsaved metadata, although its
        // keywords and settings were changed above.
        QVERIFY(!f.catalog->photo(id).metadataDirty);
        QCOMPARE(f.catalog->undoStack()->index(), steps + 1);
        QCOMPARE(f.catalog->undoStack()->undoText(), QStringLiteral("Read Metadata from Files"));
        // One undo has to bring back both keywords.
        QVERIFY(f.catalog->undoStack()->undo());
        QCOMPARE(f.keywordPaths(id), (QStringList{QStringLiteral("Boats"), QStringLiteral("Places|Sea")}));
    }

    void keywordsAndFieldsFromFile()
    {
        MetadataFixture f;
        QVERIFY(f.ok());
        const PhotoId id = f.addPhotoFile(QStringLiteral("a.jpg"));
        QVERIFY(id != 0);
        // Repeating the Subject assignment adds a second entry to the list, so the file ends up
        // with two keywords.
        QVERIFY(pk::test::exiftoolWrite(
            f.path(QStringLiteral("a.jpg")),
            {QStringLiteral("-XMP-dc:Title=Quay"), QStringLiteral("-XMP-dc:Subject=Harbour"),
             QStringLiteral("-XMP-dc:Subject=Quay"), QStringLiteral("-EXIF:ISO=200"),
             QStringLiteral("-EXIF:DateTimeOriginal=2021:06:07 08:09:10")}));
        // Old is not in the file and must be gone after the read.
        QVERIFY(MetadataService::assignKeywords(f.catalog.get(), {id}, {QStringLiteral("Old")}, false));
        const MetadataReport report = f.read({id});
        QCOMPARE(report.photos, PhotoIds{id});
        const PhotoRecord after = f.catalog->photo(id);
        QCOMPARE(after.title, QStringLiteral("Quay"));
        QCOMPARE(after.iso, 200);
        // The EXIF time has no zone; the catalog keeps its digits unchanged in a UTC value, so the
        // test does not depend on the machine's time zone.
        QCOMPARE(after.captureTime, QDateTime(QDate(2021, 6, 7), QTime(8, 9, 10), Qt::UTC));
        QCOMPARE(after.fileType, QStringLiteral("jpg"));
        QCOMPARE(after.width, 64);
        QCOMPARE(after.height, 48);
        QCOMPARE(f.keywordPaths(id), (QStringList{QStringLiteral("Harbour"), QStringLiteral("Quay")}));
    }

    // Reads three photos in one run whose keywords have to change in different ways, so a mix-up
    // between photos would show.
    void eachPhotoGetsItsFilesKeywords()
    {
        MetadataFixture f;
        QVERIFY(f.ok());
        const PhotoIds ids{f.addPhotoFile(QStringLiteral("a.jpg")), f.addPhotoFile(QStringLiteral("b.jpg")),
                           f.addPhotoFile(QStringLiteral("c.jpg"))};
        // addPhotoFile returns 0 when the file or the catalog entry could not be made.
        QVERIFY(!ids.contains(0));
        QVERIFY(pk::test::exiftoolWrite(f.path(QStringLiteral("a.jpg")),
                                        {QStringLiteral("-XMP-dc:Subject=Sea"), QStringLiteral("-XMP-dc:Subject=Boats")}));
        QVERIFY(pk::test::exiftoolWrite(f.path(QStringLiteral("b.jpg")), {QStringLiteral("-XMP-dc:Subject=Sea")}));
        QVERIFY(MetadataService::assignKeywords(f.catalog.get(), {ids[0]}, {QStringLiteral("Old")}, false));
        // Starting from Boats and Sea, b has only Sea in its file and must lose Boats, while c has
        // no keywords in its file and must lose both. The first photo trades Old for two new ones.
        QVERIFY(MetadataService::assignKeywords(f.catalog.get(), {ids[1], ids[2]},
                                                {QStringLiteral("Boats"), QStringLiteral("Sea")}, false));
        const MetadataReport report = f.read(ids);
        QCOMPARE(report.photos, ids);
        QCOMPARE(f.keywordPaths(ids[0]), (QStringList{QStringLiteral("Boats"), QStringLiteral("Sea")}));
        QCOMPARE(f.keywordPaths(ids[1]), QStringList{QStringLiteral("Sea")});
        QCOMPARE(f.keywordPaths(ids[2]), QStringList{});
        // Reading the same files again changes nothing and adds no undo step.
        const int steps = f.catalog->undoStack()->index();
        QCOMPARE(f.read(ids).photos, ids);
        QCOMPARE(f.catalog->undoStack()->index(), steps);
        QCOMPARE(f.keywordPaths(ids[0]), (QStringList{QStringLiteral("Boats"), QStringLiteral("Sea")}));
    }

    void changesWhileReadingSurvive()
    {
        MetadataFixture f;
        QVERIFY(f.ok());
        const PhotoId a = f.addPhotoFile(QStringLiteral("a.jpg"));
        const PhotoId b = f.addPhotoFile(QStringLiteral("b.jpg"));
        QVERIFY(a != 0 && b != 0);
        QVERIFY(pk::test::exiftoolWrite(f.path(QStringLiteral("a.jpg")), {QStringLiteral("-XMP-xmp:Rating=2")}));
        // Stays 0 unless the hook runs and the stacking works, which is checked after the read.
        qint64 stack = 0;
        // The flag and the stack are set after the worker has read the file but before its result
        // is applied. Applying a whole record as it stood earlier would wipe out both.
        BeforeQueuedCall hook([&] {
            QVERIFY(f.catalog->setFlag({a}, 1));
            stack = f.catalog->stackPhotos({a, b});
        });
        // The filter sits on the service because the apply step is queued to that object.
        f.service->installEventFilter(&hook);
        const MetadataReport report = f.read({a});
        f.service->removeEventFilter(&hook);
        QVERIFY(stack != 0);
        QCOMPARE(report.photos, PhotoIds{a});
        const PhotoRecord after = f.catalog->photo(a);
        // The rating comes from the file, the flag and the stack from the hook: the apply step has
        // to merge the two.
        QCOMPARE(after.rating, 2);
        QCOMPARE(flagValue(after.flag), 1);
        QCOMPARE(after.stackId, stack);
        QCOMPARE(f.catalog->photo(b).stackId, stack);
    }

    void failures_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message");
        // The content of this row is not used, as the partner slot leaves the file unwritten.
        QTest::newRow("vanished file")
            << QStringLiteral("gone.jpg") << QByteArray() << QStringLiteral("The file does not exist.");
        // Begins like a JPEG and goes on as text. The length of 12 takes in the literal's 11
        // characters and its closing zero byte.
        QTest::newRow("damaged JPEG") << QStringLiteral("bad.jpg") << QByteArray("\xff\xd8\xff garbage", 12)
                                      << QStringLiteral("The file is damaged or not an image.");
        // The file exists with no bytes in it, which counts as damaged, not as missing.
        QTest::newRow("empty PNG") << QStringLiteral("empty.png") << QByteArray("")
                                   << QStringLiteral("The file is damaged or not an image.");
    }
    void failures()
    {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        MetadataFixture f;
        QVERIFY(f.ok());
        const PhotoId good = f.addPhotoFile(QStringLiteral("good.jpg"));
        // Adds only the catalog entry; the file, where there is one, is written below with the
        // row's bytes.
        const PhotoId bad = f.addPhoto(fileName);
        if (fileName != QLatin1StringView("gone.jpg"))
            QVERIFY(pk::test::writeBytes(f.path(fileName), content));
        QVERIFY(f.catalog->setTitle({bad}, QStringLiteral("Kept")));

        // The bad photo comes first and an id unknown to the catalog last, so the good one in the
        // middle shows that a failure does not stop the run. Failures are reported in the order of
        // the ids.
        const MetadataReport report = f.read({bad, good, 999});
        QCOMPARE(report.photos, PhotoIds{good});
        QCOMPARE(report.failures.size(), 2);
        QCOMPARE(report.failures.at(0).photo, bad);
        // The report names the photo by its file name, not by the full path; an unknown id has no
        // name, so its path is empty.
        QCOMPARE(report.failures.at(0).path, fileName);
        QCOMPARE(report.failures.at(0).message, message);
        QCOMPARE(report.failures.at(1).photo, PhotoId(999));
        QCOMPARE(report.failures.at(1).path, QString());
        QCOMPARE(report.failures.at(1).message, QStringLiteral("The photo is no longer in the catalog."));
        // A failed read must leave the photo's catalog fields alone.
        QCOMPARE(f.catalog->photo(bad).title, QStringLiteral("Kept"));

        // The helper says the same on its own.
        PhotoRecord record;
        QString error;
        // The two null arguments are results this check does not need.
        QVERIFY(!MetadataService::readFile(f.path(fileName), &record, nullptr, nullptr, &error, true));
        QCOMPARE(error, message);
    }

    // A file this process may not open, or one in a folder it may not
    // search, is named for that with the system's reason: it is neither
    // damaged nor gone. The call runs bound by the permission bits, root
    // included.
    void filesThatMayNotBeRead_data()
    {
        // The first column is the photo to read, the second the thing that gets locked: the photo
        // itself or the folder around it.
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("locked");
        QTest::newRow("a photo that may not be read") << QStringLiteral("locked.jpg") << QStringLiteral("locked.jpg");
        QTest::newRow("a raw photo that may not be read")
            << QStringLiteral("locked.dng") << QStringLiteral("locked.dng");
        QTest::newRow("a photo in a folder that may not be searched")
            << QStringLiteral("shut/a.jpg") << QStringLiteral("shut");
    }
    void filesThatMayNotBeRead()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, locked);
        MetadataFixture f;
        QVERIFY(f.ok());
        QVERIFY(QDir().mkpath(f.path(QStringLiteral("shut"))));
        // Written before the lock is set, since the folder could not be entered afterwards.
        QVERIFY(pk::test::writePhotoFile(f.path(fileName), QFileInfo(fileName).suffix()));
        // The folder may not be searched, the file not be read.
        const QString lockedPath = f.path(locked);
        // A folder loses the right to be searched; a file gets an empty permission set, so nobody
        // may read it by its bits.
        const pk::test::PermissionsChange lock(
            lockedPath, QFileInfo(lockedPath).isDir() ? pk::test::kUnsearchable : QFileDevice::Permissions());
        QVERIFY(lock.changed());

        PhotoRecord record;
        QString error;
        // Starts as true so that only a real refusal by readFile can turn it to false.
        bool read = true;
        {
            // Lives for this block only, so the comparisons below run outside it.
            pk::test::PermissionBitsBind bound;
            QVERIFY(bound.active());
            read = MetadataService::readFile(f.path(fileName), &record, nullptr, nullptr, &error, true);
        }
        QVERIFY(!read);
        // The message carries the full path and the system's own reason, and it is the same for a
        // locked file and for a locked folder.
        QCOMPARE(error, QStringLiteral("Cannot open %1: Permission denied").arg(f.path(fileName)));
    }
};

PK_TEST_CLASS(TestMetadataServiceRead)
#include "tst_metadataservice_read.moc"
