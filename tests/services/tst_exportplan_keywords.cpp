// The hierarchy keywords an export plans for its photos, read in bulk: the
// assigned keywords of many photos and the keywords above them give, per
// photo, the same texts as reading each photo on its own.
#include "services/exportservice_p.h"

#include "testmain.h"
#include "tst_metadataservice_fixture.h"

#include <QtTest>

using pk::catalog::KeywordRecord;
using pk::catalog::PhotoId;
using pk::catalog::PhotoIds;
using pk::services::MetadataService;
using pk::test::MetadataFixture;

namespace {

// Places|Europe|Paris with synonyms on every level and Europe left out of
// exports; false when the tree cannot be made.
bool makeTree(pk::catalog::Catalog *catalog)
{
    // Only the deepest id comes back from the path call, so the two levels above are found by
    // following parentId upwards. An id of 0 means the level is missing.
    const qint64 paris = catalog->ensureKeywordPath(QStringLiteral("Places|Europe|Paris"));
    const qint64 europe = catalog->keyword(paris).parentId;
    const qint64 places = catalog->keyword(europe).parentId;
    // The && chain stops at the first id of 0, so no setter runs on a keyword that was not made.
    return paris && europe && places && catalog->setKeywordIncludeOnExport(europe, false)
           && catalog->setKeywordSynonyms(places, {QStringLiteral("Locations")})
           && catalog->setKeywordSynonyms(europe, {QStringLiteral("EU")})
           && catalog->setKeywordSynonyms(paris, {QStringLiteral("City of Light")});
}

// Reads the keywords of all the ids in one call, then builds the texts of one photo from the
// result. A photo without an entry gets an empty list from value(), which gives no texts.
QStringList bulkHierarchy(pk::catalog::Catalog *catalog, const PhotoIds &ids, PhotoId photo)
{
    // One table for the whole read: photos that share a parent keyword share its record here.
    QHash<qint64, KeywordRecord> ancestors;
    const auto assigned = catalog->keywordsForPhotos(ids, &ancestors);
    return pk::services::hierarchyKeywords(assigned.value(photo), ancestors);
}

} // namespace

// The first test checks small trees against written-out texts, the second checks a read of 1200
// photos. Both also hold the bulk result against MetadataService::keywordsForFile.
class TestExportPlanKeywords : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void bulkMatchesSingle_data()
    {
        QTest::addColumn<QStringList>("assigned");
        QTest::addColumn<QStringList>("expected");
        const QString paris = QStringLiteral("Places|Europe|Paris");
        // Europe drops out of the middle of the path, leaving Places|Paris, and its synonym EU
        // goes with it. The synonyms of the other two levels become entries of their own.
        QTest::newRow("excluded level skipped, synonyms added")
            << QStringList{paris}
            << QStringList{QStringLiteral("City of Light"), QStringLiteral("Locations"),
                           QStringLiteral("Places|Paris")};
        // Places counts twice here, as an assigned keyword and as a parent of Paris, yet its
        // synonym Locations is expected once.
        QTest::newRow("no duplicates")
            << QStringList{paris, QStringLiteral("Places")}
            << QStringList{QStringLiteral("City of Light"), QStringLiteral("Locations"), QStringLiteral("Places"),
                           QStringLiteral("Places|Paris")};
        // With Europe itself assigned, the text shrinks to the part above it, and EU stays out.
        QTest::newRow("excluded leaf keeps its included parents")
            << QStringList{QStringLiteral("Places|Europe")}
            << QStringList{QStringLiteral("Locations"), QStringLiteral("Places")};
        // The keywords are assigned in the reverse of the expected order.
        QTest::newRow("sorted ignoring case")
            << QStringList{QStringLiteral("boats"), QStringLiteral("Animals|Cats")}
            << QStringList{QStringLiteral("Animals|Cats"), QStringLiteral("boats")};
        QTest::newRow("no keywords") << QStringList{} << QStringList{};
    }
    // One photo with the row's keywords among others with keywords of their
    // own: its bulk texts are the row's, and equal the single read.
    void bulkMatchesSingle()
    {
        QFETCH(QStringList, assigned);
        QFETCH(QStringList, expected);
        MetadataFixture f;
        QVERIFY(f.ok());
        auto *catalog = f.catalog.get();
        QVERIFY(makeTree(catalog));
        const PhotoId before = f.addPhoto(QStringLiteral("a.jpg"));
        const PhotoId photo = f.addPhoto(QStringLiteral("b.jpg"));
        const PhotoId after = f.addPhoto(QStringLiteral("c.jpg"));
        QVERIFY(before && photo && after);
        // Lisbon shares Places and Europe with the photo under test, so a mix-up between photos
        // with common parents would show.
        QVERIFY(MetadataService::assignKeywords(catalog, {before}, {QStringLiteral("Places|Europe|Lisbon")}, false));
        QVERIFY(MetadataService::assignKeywords(catalog, {after}, {QStringLiteral("Zebra|Stripes")}, false));
        // The row without keywords skips the call, leaving the photo with nothing assigned.
        if (!assigned.isEmpty())
            QVERIFY(MetadataService::assignKeywords(catalog, {photo}, assigned, false));
        const PhotoIds ids{before, photo, after};
        // The written-out texts come first: comparing the two reads alone would pass if both were
        // wrong in the same way.
        QCOMPARE(bulkHierarchy(catalog, ids, photo), expected);
        for (const PhotoId id : ids)
            QCOMPARE(bulkHierarchy(catalog, ids, id), MetadataService::keywordsForFile(catalog, id, true));
    }

    // More photos than one statement takes: the later chunks still find the
    // keywords above their photos' keywords.
    void manyPhotosAcrossChunks()
    {
        MetadataFixture f;
        QVERIFY(f.ok());
        auto *catalog = f.catalog.get();
        QVERIFY(makeTree(catalog));
        QList<pk::catalog::PhotoRecord> records;
        for (int i = 0; i < 1200; ++i) {
            pk::catalog::PhotoRecord r;
            r.folderId = f.folderId;
            // Padding to four digits gives IMG_0000.jpg to IMG_1199.jpg, each name once in the
            // folder.
            r.fileName = QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
            r.fileType = QStringLiteral("jpg");
            records.append(r);
        }
        const PhotoIds ids = catalog->addPhotos(records);
        QCOMPARE(ids.size(), records.size());
        // Photos 0 to 599 get Paris, 600 to 1099 get nothing, and the 100 from 1100 on get
        // Harbour.
        const PhotoIds first = ids.mid(0, 600);
        const PhotoIds last = ids.mid(1100);
        QVERIFY(MetadataService::assignKeywords(catalog, first, {QStringLiteral("Places|Europe|Paris")}, false));
        // Sea and Coast belong to the last 100 photos alone, so their records cannot come from
        // reading the earlier ones.
        QVERIFY(MetadataService::assignKeywords(catalog, last, {QStringLiteral("Sea|Coast|Harbour")}, false));
        // The assignment above already made Sea as the top of its path, so this gives the id of
        // that same keyword.
        const qint64 sea = catalog->ensureKeywordPath(QStringLiteral("Sea"));
        QVERIFY(sea != 0);
        QVERIFY(catalog->setKeywordSynonyms(sea, {QStringLiteral("Ocean")}));

        QHash<qint64, KeywordRecord> ancestors;
        const auto assigned = catalog->keywordsForPhotos(ids, &ancestors);
        // 600 + 100 = 700 entries: the 500 photos without keywords have none.
        QCOMPARE(assigned.size(), first.size() + last.size());
        // The photos on both sides of each change: the first and last with Paris, the first
        // without keywords, the first and last with Harbour.
        for (const PhotoId id : {ids.first(), ids.at(599), ids.at(600), ids.at(1100), ids.last()}) {
            QCOMPARE(pk::services::hierarchyKeywords(assigned.value(id), ancestors),
                     MetadataService::keywordsForFile(catalog, id, true));
        }
        // Ocean is stored on Sea, two levels above the assigned keyword, so it appears only if the
        // table holds that record.
        QCOMPARE(pk::services::hierarchyKeywords(assigned.value(ids.last()), ancestors),
                 (QStringList{QStringLiteral("Ocean"), QStringLiteral("Sea|Coast|Harbour")}));
    }
};

PK_TEST_CLASS(TestExportPlanKeywords)

#include "tst_exportplan_keywords.moc"
