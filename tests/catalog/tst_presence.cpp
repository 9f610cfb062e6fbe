// The two lean reads the console session relies on: which of many ids name
// photos, and how many keywords there are, each without reading records.
#include "catalog/catalog.h"
#include "catalog/keywordrecord.h"
#include "catalogfixture.h"
#include "testmain.h"

#include <QTest>

using namespace pk::catalog;
using pk::test::CatalogFixture;

// Checks which requested ids the catalog reports as present and how many keywords it counts.
// Unlike a setup per test, one catalog is built before the first test and shared by all, with five
// photos of which the third is removed. The expected lists rely on those fixed ids, so changes to
// the setup must be matched in the tables.
class PresenceTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<CatalogFixture> fixture;
    PhotoIds photos;

private Q_SLOTS:
    void initTestCase()
    {
        fixture = std::make_unique<CatalogFixture>();
        QVERIFY2(fixture->catalog, qPrintable(fixture->createError));
        const qint64 folder = fixture->addFolder(QStringLiteral("/photos"));
        QList<PhotoRecord> records;
        for (int i = 0; i < 5; ++i) {
            PhotoRecord record;
            record.folderId = folder;
            record.fileName = QStringLiteral("p%1.jpg").arg(i);
            records << record;
        }
        photos = fixture->catalog->addPhotos(records);
        // The data tables write ids as plain numbers, so the numbering from 1 to 5 is pinned here.
        QCOMPARE(photos, (PhotoIds{1, 2, 3, 4, 5}));
        QVERIFY(fixture->catalog->removePhotos({3}));
    }

    void presentPhotos_data()
    {
        QTest::addColumn<PhotoIds>("ids");
        QTest::addColumn<PhotoIds>("present");
        QTest::newRow("in the order asked") << PhotoIds{5, 1, 2} << PhotoIds{5, 1, 2};
        // Unlike photos(), which repeats a record for a repeated id, this read names each id once.
        QTest::newRow("repeats once, at the first mention") << PhotoIds{2, 5, 2, 5} << PhotoIds{2, 5};
        QTest::newRow("a removed and an unknown id dropped") << PhotoIds{3, 4, 99} << PhotoIds{4};
        QTest::newRow("0 and negative ids dropped") << PhotoIds{0, -1, 1} << PhotoIds{1};
        QTest::newRow("nothing asked") << PhotoIds{} << PhotoIds{};
    }

    void presentPhotos()
    {
        QFETCH(PhotoIds, ids);
        QFETCH(PhotoIds, present);
        QCOMPARE(fixture->catalog->presentPhotos(ids), present);
    }

    void presentPhotosOfMoreThanOneChunk()
    {
        PhotoIds ids;
        // Counting down puts the few existing ids at the very end of a long request.
        for (qint64 id = 1200; id >= 1; --id)
            ids << id;
        QCOMPARE(fixture->catalog->presentPhotos(ids), (PhotoIds{5, 4, 2, 1}));
    }

    void keywordCount()
    {
        // Needs a catalog without keywords, so no other test here may create any.
        QCOMPARE(fixture->catalog->keywordCount(), 0);
        QVERIFY(fixture->catalog->ensureKeywordPath(QStringLiteral("a|b|c")) != 0);
        QVERIFY(fixture->catalog->createKeyword(QStringLiteral("d"), 0) != 0);
        // The path creates a, b and c, and d is the fourth.
        QCOMPARE(fixture->catalog->keywordCount(), 4);
        QCOMPARE(fixture->catalog->keywordCount(), int(fixture->catalog->keywords().size()));
    }
};

PK_TEST_CLASS(PresenceTest)

#include "tst_presence.moc"
