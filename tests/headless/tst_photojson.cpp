// Photo JSON over a real catalog: the short and detailed forms, the keys that
// appear only under a condition, the shutter text and rounding, paths,
// keywords, collections, virtual copies and stacks.
#include "catalog/catalog.h"
#include "catalog/collectionrecord.h"
#include "catalog/photorecord.h"
#include "headless/session/photojson.h"
#include "organisefixture.h"
#include "testmain.h"
#include "timezoneoverride.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <optional>

using namespace pk::headless;
using pk::catalog::Catalog;
using pk::catalog::PhotoId;
using pk::catalog::PhotoRecord;

namespace {

// A throwaway catalog in its own temporary directory, with one folder record that the added photos
// belong to. A test makes its own instance, so ids, stacks and collections do not leak between
// tests. When creation fails the pointer stays null and the folder id 0, so tests check the
// catalog before calling add() or json(), which dereference it.
struct JsonCatalog
{
    // Declared before the catalog so that it is destroyed after it: members go in reverse order,
    // and the catalog file has to be closed before its directory is removed.
    QTemporaryDir dir;
    std::unique_ptr<Catalog> catalog;
    qint64 folder = 0;

    JsonCatalog()
    {
        catalog = Catalog::create(dir.filePath(QStringLiteral("Json.pkcat")));
        if (catalog)
            folder = catalog->ensureFolder(QStringLiteral("/shots/day"));
    }

    // Adds a 600 x 400 JPG record and returns its new id. The edit callback runs after the
    // defaults are set, so it can override them; being a plain function pointer, it accepts only
    // lambdas without captures.
    PhotoId add(const QString &name, void (*edit)(PhotoRecord &) = nullptr)
    {
        PhotoRecord record;
        record.folderId = folder;
        record.fileName = name;
        record.fileType = QStringLiteral("JPG");
        record.width = 600;
        record.height = 400;
        if (edit)
            edit(record);
        return catalog->addPhoto(record);
    }

    // Reads the record back from the catalog instead of reusing the one passed to add(), so the
    // tests also cover what was stored and see later changes.
    QJsonObject json(PhotoId id, bool detail) { return photoJson(*catalog, catalog->photo(id), detail); }
};

QStringList keysOf(const QJsonObject &object)
{
    return object.keys();
}

} // namespace

// Most tests add photos to a fresh JsonCatalog, turn them into JSON in the short or detailed form
// and compare keys and values. Key lists are compared whole where a form must hold nothing else,
// and a key's absence is checked explicitly where it depends on a condition.
class PhotoJsonTest : public QObject
{
    Q_OBJECT

private:
    // Kept in an optional so that the override starts in initTestCase() and ends in
    // cleanupTestCase(), not with the test object's own lifetime.
    std::optional<pk::test::TimeZoneOverride> zone;

private Q_SLOTS:
    // Capture times are wall clocks marked as UTC; an offset zone shows a
    // conversion to local time if one sneaks in.
    void initTestCase()
    {
        // This zone is 5:30 ahead of UTC, so a capture time of 10:30 wrongly turned into local
        // time would read 16:00 and fail the comparison.
        zone.emplace("Asia/Kolkata");
    }

    void cleanupTestCase()
    {
        zone.reset();
    }

    void shutterText_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        // The denominator is the reciprocal of the time: 1 / 0.0125 = 80.
        QTest::newRow("1/80") << 0.0125 << "1/80 s";
        // Read with the 1/4 row, this places the change of form: 0.25 s is still a fraction, while
        // 0.3 s is already written in seconds.
        QTest::newRow("exactly 0.3 s reads as seconds") << 0.3 << "0.3 s";
        QTest::newRow("0.2 s is a fraction") << 0.2 << "1/5 s";
        QTest::newRow("1/250") << 0.004 << "1/250 s";
        QTest::newRow("1/4") << 0.25 << "1/4 s";
        QTest::newRow("half a second") << 0.5 << "0.5 s";
        QTest::newRow("one third, three digits") << 1.0 / 3.0 << "0.333 s";
        QTest::newRow("two seconds") << 2.0 << "2 s";
        QTest::newRow("thirty seconds") << 30.0 << "30 s";
    }

    void shutterText()
    {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(pk::headless::shutterText(seconds), text);
    }

    void shortFormHoldsOnlyItsKeys()
    {
        JsonCatalog c;
        QVERIFY(c.catalog);
        const PhotoId id = c.add(QStringLiteral("IMG_1.jpg"), [](PhotoRecord &r) {
            r.rating = 4;
            r.flag = pk::catalog::Flag::Rejected;
            r.label = QStringLiteral("green");
            r.captureTime = QDateTime(QDate(2026, 5, 17), QTime(10, 30), QTimeZone::utc());
        });
        const QJsonObject json = c.json(id, false);
        // The list is exact, so a key leaking in from the detailed form fails here. It is
        // alphabetical because QJsonObject sorts its keys. This photo is neither stacked nor a
        // copy, so "stack" and "virtual_copy_of" are absent.
        QCOMPARE(keysOf(json), (QStringList{"capture_time", "file_name", "file_type", "flag", "has_adjustments",
                                            "height", "id", "is_raw", "label", "missing", "path", "rating", "width"}));
        // Ids are 64-bit, hence toInteger() and not toInt().
        QCOMPARE(json.value("id").toInteger(), id);
        QCOMPARE(json.value("path").toString(), QStringLiteral("/shots/day/IMG_1.jpg"));
        // No "Z" or offset follows the time, unlike "import_time", which does end in "Z": a
        // capture time is a wall clock without a zone.
        QCOMPARE(json.value("capture_time").toString(), QStringLiteral("2026-05-17T10:30:00"));
        QCOMPARE(json.value("flag").toString(), QStringLiteral("rejected"));
        QCOMPARE(json.value("label").toString(), QStringLiteral("green"));
        QCOMPARE(json.value("rating").toInt(), 4);
    }

    void aPhotoWithoutCaptureTimeHasNull()
    {
        JsonCatalog c;
        QVERIFY(c.catalog);
        const PhotoId id = c.add(QStringLiteral("plain.jpg"));
        for (const bool detail : {false, true}) {
            const QJsonObject json = c.json(id, detail);
            // The key has to be present and hold null. Checking presence separately tells a
            // dropped key apart from one with a wrong value.
            QVERIFY(json.contains("capture_time"));
            QVERIFY(json.value("capture_time").isNull());
        }
    }

    void path_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("path");
        QTest::newRow("ordinary folder") << "/shots" << "/shots/a.jpg";
        QTest::newRow("folder ending in a slash") << "/shots/" << "/shots/a.jpg";
        QTest::newRow("the root") << "/" << "/a.jpg";
        // An empty folder must not gain a slash, since "/a.jpg" would name a file in the root.
        QTest::newRow("no folder") << "" << "a.jpg";
    }

    void path()
    {
        QFETCH(QString, folder);
        QFETCH(QString, path);
        JsonCatalog c;
        QVERIFY(c.catalog);
        // The record is filled by hand and not added to the catalog, so the folder text reaches
        // photoJson() exactly as given in the row.
        PhotoRecord record;
        record.id = 7;
        record.fileName = QStringLiteral("a.jpg");
        record.folderPath = folder;
        QCOMPARE(photoJson(*c.catalog, record, false).value("path").toString(), path);
        // Only the joined path tidies the slash; "folder" gives "/shots/" back unchanged.
        QCOMPARE(photoJson(*c.catalog, record, true).value("folder").toString(), folder);
    }

    void cameraKeysAppearAboveZero()
    {
        JsonCatalog c;
        QVERIFY(c.catalog);
        const PhotoId full = c.add(QStringLiteral("full.jpg"), [](PhotoRecord &r) {
            r.cameraMake = QStringLiteral("Maker");
            r.cameraModel = QStringLiteral("M1");
            r.lens = QStringLiteral("23mm");
            r.focalLength = 23.456;
            r.aperture = 2.8;
            r.exposureTime = 0.0125;
            r.iso = 800;
            r.flash = true;
        });
        const QJsonObject camera = c.json(full, true).value("camera").toObject();
        // The focal length is rounded to two decimals, 23.456 to 23.46, but the exposure time
        // below keeps its four: two decimals would turn 0.0125 into 0.01.
        QCOMPARE(camera.value("focal_length").toDouble(), 23.46);
        QCOMPARE(camera.value("aperture").toDouble(), 2.8);
        QCOMPARE(camera.value("exposure_time").toDouble(), 0.0125);
        QCOMPARE(camera.value("shutter").toString(), QStringLiteral("1/80 s"));
        QCOMPARE(camera.value("iso").toInt(), 800);
        QCOMPARE(camera.value("flash").toBool(), true);
        QCOMPARE(camera.value("make").toString(), QStringLiteral("Maker"));

        const PhotoId bare = c.add(QStringLiteral("bare.jpg"));
        const QJsonObject none = c.json(bare, true).value("camera").toObject();
        // The numeric keys and "shutter" drop out when their values are not set, while the text
        // keys and "flash" stay even when empty or false.
        QCOMPARE(keysOf(none), (QStringList{"flash", "lens", "make", "model"}));
    }

    void gpsOnlyWhenThePhotoHasAPosition()
    {
        JsonCatalog c;
        QVERIFY(c.catalog);
        // Coordinates are set but hasGps is not: the flag decides, not the numbers, so leftover
        // coordinates do not show as a position.
        const PhotoId without = c.add(QStringLiteral("nogps.jpg"), [](PhotoRecord &r) {
            r.gpsLat = 59.9;
            r.gpsLon = 10.7;
        });
        QVERIFY(!c.json(without, true).contains("gps"));
        const PhotoId with = c.add(QStringLiteral("gps.jpg"), [](PhotoRecord &r) {
            r.hasGps = true;
            r.gpsLat = 59.9;
            r.gpsLon = 10.7;
            r.gpsAlt = 12.5;
        });
        // Comparing the compact text checks the keys and the values at once; the keys come out
        // sorted.
        QCOMPARE(pk::test::compact(c.json(with, true).value("gps").toObject()),
                 QStringLiteral("{\"altitude\":12.5,\"latitude\":59.9,\"longitude\":10.7}"));
        QVERIFY(!c.json(with, false).contains("gps"));
    }

    void keywordsAndCollections()
    {
        JsonCatalog c;
        QVERIFY(c.catalog);
        const PhotoId id = c.add(QStringLiteral("k.jpg"));
        // The returned id is that of the last level, "Banana", which is why assigning it shows up
        // below as the full path "Fruit|Banana".
        const qint64 banana = c.catalog->ensureKeywordPath(QStringLiteral("Fruit|Banana"));
        const qint64 apple = c.catalog->ensureKeywordPath(QStringLiteral("apple"));
        QVERIFY(banana != 0 && apple != 0);
        QVERIFY(c.catalog->assignKeywords({id}, {banana, apple}));
        const qint64 zoo = c.catalog->createCollection(QStringLiteral("Zoo"), 1, 0);
        const qint64 alpha = c.catalog->createCollection(QStringLiteral("Alpha"), 1, 0);
        QVERIFY(c.catalog->addToCollection(zoo, {id}) && c.catalog->addToCollection(alpha, {id}));
        QVERIFY(c.catalog->addToCollection(c.catalog->quickCollectionId(), {id}));

        const QJsonObject json = c.json(id, true);
        // Case ignored: "apple" before "Fruit|Banana"; the parent "Fruit" is
        // not an entry of its own.
        QCOMPARE(json.value("keywords").toArray(), (QJsonArray{"apple", "Fruit|Banana"}));
        // Collections are expected in order of id, not of name. The expected names are looked up
        // from the sorted ids, so the test does not rely on where the quick collection's id falls
        // or on what that collection is called.
        QStringList expected;
        QList<qint64> ids{zoo, alpha, c.catalog->quickCollectionId()};
        std::sort(ids.begin(), ids.end());
        for (const qint64 collection : ids)
            expected.append(c.catalog->collection(collection).name);
        QJsonArray names;
        for (const QString &name : expected)
            names.append(name);
        QCOMPARE(json.value("collections").toArray(), names);
        QVERIFY(!c.json(id, false).contains("keywords"));
    }

    void virtualCopies()
    {
        JsonCatalog c;
        QVERIFY(c.catalog);
        const PhotoId master = c.add(QStringLiteral("m.jpg"));
        const PhotoId lone = c.add(QStringLiteral("lone.jpg"));
        const PhotoId first = c.catalog->createVirtualCopy(master, QString());
        const PhotoId second = c.catalog->createVirtualCopy(master, QStringLiteral("Warm"));
        QVERIFY(first != 0 && second != 0);

        const QJsonObject masterJson = c.json(master, true);
        // The master lists its copies in the order they were made, including the one created with
        // an empty name.
        QCOMPARE(pk::test::idsOf(masterJson.value("virtual_copies")), (pk::catalog::PhotoIds{first, second}));
        QVERIFY(!masterJson.contains("virtual_copy_of"));
        QVERIFY(!masterJson.contains("copy_name"));

        const QJsonObject copy = c.json(second, true);
        QCOMPARE(copy.value("virtual_copy_of").toInteger(), master);
        QCOMPARE(copy.value("copy_name").toString(), QStringLiteral("Warm"));
        QVERIFY(!copy.contains("virtual_copies"));
        // The short form still says that a photo is a copy and of which master, but leaves its
        // name to the detailed form.
        QCOMPARE(c.json(second, false).value("virtual_copy_of").toInteger(), master);
        QVERIFY(!c.json(second, false).contains("copy_name"));

        QVERIFY(!c.json(lone, true).contains("virtual_copies"));
    }

    void stackMembersIncludeThePhotoItself()
    {
        JsonCatalog c;
        QVERIFY(c.catalog);
        const PhotoId a = c.add(QStringLiteral("a.jpg"));
        const PhotoId b = c.add(QStringLiteral("b.jpg"));
        const PhotoId out = c.add(QStringLiteral("out.jpg"));
        // The order given here differs from the order the photos were added in, so the checks
        // below can tell stack order from id order.
        const qint64 stack = c.catalog->stackPhotos({b, a});
        QVERIFY(stack != 0);

        const QJsonObject shortForm = c.json(a, false).value("stack").toObject();
        // Positions count from 0: b was given first and takes 0, so a has 1. The short form has no
        // "members" key.
        QCOMPARE(pk::test::compact(shortForm), QStringLiteral("{\"id\":%1,\"position\":1}").arg(stack));
        const QJsonObject detailed = c.json(a, true).value("stack").toObject();
        QCOMPARE(detailed.value("id").toInteger(), stack);
        QCOMPARE(detailed.value("position").toInt(), 1);
        // The members follow stack order, b before a, and include the photo being asked about.
        QCOMPARE(pk::test::idsOf(detailed.value("members")), (pk::catalog::PhotoIds{b, a}));
        QVERIFY(!c.json(out, false).contains("stack"));
        QVERIFY(!c.json(out, true).contains("stack"));
    }

    void timesAndUnsavedMetadata()
    {
        JsonCatalog c;
        QVERIFY(c.catalog);
        const PhotoId id = c.add(QStringLiteral("t.jpg"), [](PhotoRecord &r) {
            r.importTime = QDateTime(QDate(2026, 6, 1), QTime(9, 0), QTimeZone::utc());
        });
        QJsonObject json = c.json(id, true);
        QCOMPARE(json.value("import_time").toString(), QStringLiteral("2026-06-01T09:00:00Z"));
        // A photo that has not been edited has no "edit_time" key at all, unlike "capture_time",
        // which stays as null.
        QVERIFY(!json.contains("edit_time"));
        QCOMPARE(json.value("metadata_unsaved").toBool(), false);
        QVERIFY(c.catalog->setRating({id}, 2));
        // The JSON is built anew because the earlier object is a snapshot from before the rating
        // changed.
        QCOMPARE(c.json(id, true).value("metadata_unsaved").toBool(), true);
    }
};

PK_TEST_CLASS(PhotoJsonTest)

#include "tst_photojson.moc"
