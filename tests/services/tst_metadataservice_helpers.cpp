// The metadata service's static helpers: a photo's keywords for files and
// for export, keyword assignment with and without replacing, develop
// settings into a record, the metadata written for a record, and which file
// types carry their metadata inside.
#include "imageio/imagemetadata.h"

#include "testmain.h"
#include "tst_metadataservice_fixture.h"

#include <QtTest>

using pk::catalog::PhotoId;
using pk::catalog::PhotoIds;
using pk::catalog::PhotoRecord;
using pk::services::MetadataService;
using pk::test::MetadataFixture;

// Calls the service's static functions directly, without starting a run or writing a photo file.
// Most slots come in pairs: the one ending in _data fills a table, and Qt Test calls its partner
// once per row, which fetches the columns by name. The keyword slots need a catalog, so they build
// a fresh MetadataFixture for each call and nothing carries over between rows; the others work on
// a PhotoRecord or a plain string. A column name or type changed in one slot of a pair must change
// in the other too.
class TestMetadataServiceHelpers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The rows rely on the tree the partner slot builds: Places (synonym Locations), below it
    // Europe (synonym EU, not included on export), below that Paris (synonym City of Light).
    void keywordsForFile_data()
    {
        QTest::addColumn<QStringList>("assigned");
        QTest::addColumn<bool>("forExport");
        QTest::addColumn<QStringList>("expected");
        const QString paris = QStringLiteral("Places|Europe|Paris");
        QTest::newRow("full path") << QStringList{paris} << false << QStringList{paris};
        // Europe drops out of the middle of the path, which closes up to Places|Paris, and its
        // synonym EU goes with it. The synonyms of Places and Paris become entries of their own,
        // without a parent path.
        QTest::newRow("export skips the excluded level and adds synonyms")
            << QStringList{paris} << true
            << QStringList{QStringLiteral("City of Light"), QStringLiteral("Locations"),
                           QStringLiteral("Places|Paris")};
        // A case-sensitive sort would put boats last, since capitals come before small letters.
        QTest::newRow("paths sorted ignoring case")
            << QStringList{paris, QStringLiteral("boats"), QStringLiteral("Cats")} << false
            << QStringList{QStringLiteral("boats"), QStringLiteral("Cats"), paris};
        // Places is assigned in its own right and so stays beside Places|Paris, while Locations,
        // reached through both keywords, is listed once.
        QTest::newRow("export without duplicates")
            << QStringList{paris, QStringLiteral("Places")} << true
            << QStringList{QStringLiteral("City of Light"), QStringLiteral("Locations"),
                           QStringLiteral("Places"), QStringLiteral("Places|Paris")};
        // Europe itself may not be exported, so the assignment shrinks to Places and its synonym;
        // EU does not appear.
        QTest::newRow("an excluded leaf leaves its included parents")
            << QStringList{QStringLiteral("Places|Europe")} << true
            << QStringList{QStringLiteral("Locations"), QStringLiteral("Places")};
    }
    void keywordsForFile()
    {
        QFETCH(QStringList, assigned);
        QFETCH(bool, forExport);
        QFETCH(QStringList, expected);
        MetadataFixture f;
        QVERIFY(f.ok());
        const PhotoId id = f.addPhoto(QStringLiteral("a.jpg"));
        auto *catalog = f.catalog.get();
        // The call returns the leaf's id only, so the two levels above are found through parentId.
        const qint64 paris = catalog->ensureKeywordPath(QStringLiteral("Places|Europe|Paris"));
        const qint64 europe = catalog->keyword(paris).parentId;
        const qint64 places = catalog->keyword(europe).parentId;
        QVERIFY(paris && europe && places);
        QVERIFY(catalog->setKeywordIncludeOnExport(europe, false));
        QVERIFY(catalog->setKeywordSynonyms(places, {QStringLiteral("Locations")}));
        QVERIFY(catalog->setKeywordSynonyms(europe, {QStringLiteral("EU")}));
        QVERIFY(catalog->setKeywordSynonyms(paris, {QStringLiteral("City of Light")}));
        // The paths name keywords that exist by now, so the assignment picks up the export flag
        // and synonyms set above.
        QVERIFY(MetadataService::assignKeywords(catalog, {id}, assigned, false));
        QCOMPARE(MetadataService::keywordsForFile(catalog, id, forExport), expected);
    }

    void assignKeywords_data()
    {
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<bool>("replace");
        QTest::addColumn<QStringList>("expected");
        // The blanks around Sea are trimmed, and Old stays because nothing is replaced.
        QTest::newRow("adds to what is there")
            << QStringList{QStringLiteral(" Sea "), QStringLiteral("Places|Harbour")} << false
            << QStringList{QStringLiteral("Old"), QStringLiteral("Places|Harbour"), QStringLiteral("Sea")};
        // The repeated path counts once and the empty one is passed over, so neither makes a
        // keyword.
        QTest::newRow("replace keeps only the given paths")
            << QStringList{QStringLiteral("Sea"), QStringLiteral("Sea"), QString()} << true
            << QStringList{QStringLiteral("Sea")};
        QTest::newRow("replace with nothing removes all") << QStringList{} << true << QStringList{};
        QTest::newRow("replace keeps a path given again")
            << QStringList{QStringLiteral("Old")} << true << QStringList{QStringLiteral("Old")};
    }
    void assignKeywords()
    {
        QFETCH(QStringList, paths);
        QFETCH(bool, replace);
        QFETCH(QStringList, expected);
        MetadataFixture f;
        QVERIFY(f.ok());
        const PhotoIds ids{f.addPhoto(QStringLiteral("a.jpg")), f.addPhoto(QStringLiteral("b.jpg"))};
        // Both photos start with Old, so each row shows whether that keyword is kept or removed.
        QVERIFY(MetadataService::assignKeywords(f.catalog.get(), ids, {QStringLiteral("Old")}, false));
        QVERIFY(MetadataService::assignKeywords(f.catalog.get(), ids, paths, replace));
        for (const PhotoId id : ids)
            QCOMPARE(f.keywordPaths(id), expected);
    }

    void assignKeywordsReportsFailure()
    {
        MetadataFixture f;
        QVERIFY(f.ok());
        const PhotoId id = f.addPhoto(QStringLiteral("a.jpg"));
        // The service was built on a plain pointer to the catalog, so it has to go first. The
        // catalog is then closed and the same file opened read-only, where the assignment cannot
        // be stored.
        f.service.reset();
        f.catalog.reset();
        auto readOnly = pk::catalog::Catalog::openReadOnly(f.catalogPath());
        QVERIFY(readOnly);
        QVERIFY(!MetadataService::assignKeywords(readOnly.get(), {id}, {QStringLiteral("Sea")}, true));
        QVERIFY(!readOnly->lastError().isEmpty());
    }

    void setDevelopJson_data()
    {
        QTest::addColumn<bool>("raw");
        QTest::addColumn<QJsonObject>("settings");
        QTest::addColumn<bool>("adjusted");
        QTest::addColumn<double>("exposure");
        QTest::newRow("empty object means defaults") << false << QJsonObject() << false << 0.0;
        QTest::newRow("changed exposure")
            << false << QJsonObject{{QStringLiteral("exposure"), 1.5}} << true << 1.5;
        // -40 is pulled up to the lower limit of -5 and still counts as an adjustment.
        QTest::newRow("clamped exposure")
            << false << QJsonObject{{QStringLiteral("exposure"), -40}} << true << -5.0;
        // The text value is ignored and exposure stays at its default, so the result equals the
        // defaults and counts as unadjusted.
        QTest::newRow("wrong type is skipped")
            << false << QJsonObject{{QStringLiteral("exposure"), QStringLiteral("bright")}} << false << 0.0;
        // A raw file's defaults sharpen; reading them back changes nothing.
        QTest::newRow("raw defaults")
            << true
            << pk::develop::DevelopSettings::defaults(true).toJson() << false << 0.0;
    }
    void setDevelopJson()
    {
        QFETCH(bool, raw);
        QFETCH(QJsonObject, settings);
        QFETCH(bool, adjusted);
        QFETCH(double, exposure);
        PhotoRecord record;
        record.isRaw = raw;
        // The record starts out adjusted, with exposure 3 and an old digest, so a field the call
        // fails to replace shows up in the checks below.
        record.developSettings = "{\"exposure\":3}";
        record.settingsDigest = QStringLiteral("old");
        record.hasAdjustments = true;
        MetadataService::setDevelopJson(&record, settings);
        QCOMPARE(record.hasAdjustments, adjusted);
        // Settings equal to the defaults are stored as nothing at all: empty settings, empty
        // digest and no adjustment mark go together.
        QCOMPARE(record.developSettings.isEmpty(), !adjusted);
        QCOMPARE(record.settingsDigest.isEmpty(), !adjusted);
        // Empty settings load as the defaults for the file kind, hence the raw flag; that gives
        // the 0.0 expected in the unadjusted rows.
        const auto stored = pk::develop::loadStoredSettings(record.developSettings, raw);
        QCOMPARE(stored.exposure, exposure);
        // The digest must belong to the settings as stored, after clamping, not to the JSON passed
        // in.
        if (adjusted)
            QCOMPARE(record.settingsDigest, QString::fromLatin1(stored.hash()));
    }

    void metadataForPhoto_data()
    {
        QTest::addColumn<int>("orientation");
        QTest::addColumn<int>("rating");
        QTest::addColumn<int>("flag");
        QTest::addColumn<QSize>("stored");
        QTest::addColumn<int>("written");
        QTest::newRow("upright") << 1 << 2 << 0 << QSize(60, 40) << 2;
        // The record holds the upright size, 60 by 40. Orientations 6 and 8 are quarter turns, so
        // the size written for the file's own pixels is 40 by 60.
        QTest::newRow("turned stores the size swapped") << 6 << 2 << 0 << QSize(40, 60) << 2;
        // A rejected photo without stars is written as rating -1. In the next row the four stars
        // win and the rejection does not show in the rating.
        QTest::newRow("rejected and unrated") << 1 << 0 << -1 << QSize(60, 40) << -1;
        QTest::newRow("rejected with rating") << 8 << 4 << -1 << QSize(40, 60) << 4;
    }
    void metadataForPhoto()
    {
        QFETCH(int, orientation);
        QFETCH(int, rating);
        QFETCH(int, flag);
        QFETCH(QSize, stored);
        QFETCH(int, written);
        PhotoRecord record;
        record.width = 60;
        record.height = 40;
        record.orientation = orientation;
        record.rating = rating;
        record.flag = pk::catalog::flagFromValue(flag);
        record.captureTime = QDateTime(QDate(2022, 1, 2), QTime(3, 4, 5), Qt::UTC);
        record.caption = QStringLiteral("Caption");
        record.copyright = QStringLiteral("(c) Ann");
        record.iso = 400;
        record.aperture = 2.8;
        const auto m = MetadataService::metadataForPhoto(record, {QStringLiteral("Places|Sea")});
        QCOMPARE(QSize(m.width, m.height), stored);
        QCOMPARE(m.orientation, orientation);
        QCOMPARE(m.rating, written);
        QCOMPARE(m.keywords, QStringList{QStringLiteral("Places|Sea")});
        QCOMPARE(m.description, QStringLiteral("Caption"));
        QCOMPARE(m.rights, QStringLiteral("(c) Ann"));
        // The record's whole-number ISO becomes a floating-point value in the metadata.
        QCOMPARE(m.iso, 400.0);
        QCOMPARE(m.fNumber, 2.8);
        // The camera's wall clock, digits unchanged.
        QCOMPARE(m.captureTime.date(), QDate(2022, 1, 2));
        QCOMPARE(m.captureTime.time(), QTime(3, 4, 5));
    }

    void supportsEmbeddedXmp_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("embedded");
        // Mixed spellings show that the letter case of the type does not matter.
        for (const char *type : {"jpg", "JPEG", "tif", "TIFF", "png"})
            QTest::newRow(type) << QString::fromLatin1(type) << true;
        // The empty type stands for a file without a suffix; its row is named (none) so that it
        // can be told apart in the output.
        for (const char *type : {"webp", "dng", "cr2", "nef", "", "heic"})
            QTest::newRow(*type ? type : "(none)") << QString::fromLatin1(type) << false;
    }
    void supportsEmbeddedXmp()
    {
        QFETCH(QString, type);
        QFETCH(bool, embedded);
        QCOMPARE(MetadataService::supportsEmbeddedXmp(type), embedded);
    }
};

PK_TEST_CLASS(TestMetadataServiceHelpers)
#include "tst_metadataservice_helpers.moc"
