// Reads over many photos at once that panels use instead of one read per
// photo: the flags alone, and the stored develop settings each record of a
// many-photo read carries (the metadata panel's cropped size comes from them).
#include "catalog/catalog.h"
#include "catalogfixture.h"
#include "testmain.h"

#include <QTest>

using namespace pk::catalog;
using pk::test::CatalogFixture;

using F = pk::catalog::Flag;
using FlagMap = QHash<pk::catalog::PhotoId, F>;
Q_DECLARE_METATYPE(FlagMap)

class PhotoReadsTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<CatalogFixture> fixture;
    // Photos 1 to 5 (3 removed); 1 picked, 2 rejected, 4 and 5 unflagged;
    // 6 is a virtual copy of 1, rejected while its master stays picked.
    PhotoId copy = 0;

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
        QCOMPARE(fixture->catalog->addPhotos(records), (PhotoIds{1, 2, 3, 4, 5}));
        QVERIFY(fixture->catalog->setFlag({1, 3}, 1));
        QVERIFY(fixture->catalog->setFlag({2}, -1));
        QVERIFY(fixture->catalog->removePhotos({3}));
        QVERIFY(fixture->catalog->setDevelopSettings({1}, QByteArrayLiteral("{\"master\":1}"), QStringLiteral("m"),
                                                     true, QString()));
        copy = fixture->catalog->createVirtualCopy(1, QString());
        QCOMPARE(copy, PhotoId(6));
        QVERIFY(fixture->catalog->setFlag({copy}, -1));
        QVERIFY(fixture->catalog->setDevelopSettings({copy}, QByteArrayLiteral("{\"copy\":1}"), QStringLiteral("c"),
                                                     true, QString()));
    }

    void photoFlags_data()
    {
        QTest::addColumn<PhotoIds>("ids");
        QTest::addColumn<FlagMap>("flags");
        QTest::newRow("picked, rejected and unflagged")
            << PhotoIds{5, 1, 2, 4}
            << FlagMap{{5, F::Unflagged}, {1, F::Picked}, {2, F::Rejected}, {4, F::Unflagged}};
        QTest::newRow("a virtual copy has its own flag") << PhotoIds{6, 1} << FlagMap{{6, F::Rejected}, {1, F::Picked}};
        QTest::newRow("repeats give one entry") << PhotoIds{1, 1, 2, 1} << FlagMap{{1, F::Picked}, {2, F::Rejected}};
        QTest::newRow("removed, unknown, 0 and negative ids absent")
            << PhotoIds{3, 99, 0, -1, 4} << FlagMap{{4, F::Unflagged}};
        QTest::newRow("nothing asked") << PhotoIds{} << FlagMap{};
    }

    void photoFlags()
    {
        QFETCH(PhotoIds, ids);
        QFETCH(FlagMap, flags);
        QCOMPARE(fixture->catalog->photoFlags(ids), flags);
    }

    // More ids than one statement may bind: every chunk is read.
    void photoFlagsOfMoreThanOneChunk()
    {
        PhotoIds ids;
        for (qint64 id = 1200; id >= 1; --id)
            ids << id;
        QCOMPARE(fixture->catalog->photoFlags(ids),
                 (FlagMap{{1, F::Picked}, {2, F::Rejected}, {4, F::Unflagged}, {5, F::Unflagged}, {6, F::Rejected}}));
    }

    // The flags agree with the full records for the same ids.
    void photoFlagsMatchRecords()
    {
        const PhotoIds ids{6, 5, 4, 3, 2, 1, 42};
        const FlagMap flags = fixture->catalog->photoFlags(ids);
        const QList<PhotoRecord> records = fixture->catalog->photos(ids);
        QCOMPARE(flags.size(), records.size());
        for (const PhotoRecord &record : records)
            QCOMPARE(flags.value(record.id, F(99)), record.flag);
    }

    // One read of many records hands back each photo's own stored settings:
    // none for a photo without, the copy's own for a virtual copy, nothing
    // for ids that name no photo; the same bytes a read of one photo gives.
    void developSettingsOfMany()
    {
        const QList<PhotoRecord> records = fixture->catalog->photos({4, 6, 99, 1, 3, 5});
        QCOMPARE(records.size(), 4);
        QCOMPARE(records.at(0).id, PhotoId(4));
        QVERIFY(records.at(0).developSettings.isEmpty());
        QCOMPARE(records.at(1).id, copy);
        QCOMPARE(records.at(1).masterId, PhotoId(1));
        QCOMPARE(records.at(1).developSettings, QByteArrayLiteral("{\"copy\":1}"));
        QCOMPARE(records.at(2).id, PhotoId(1));
        QCOMPARE(records.at(2).developSettings, QByteArrayLiteral("{\"master\":1}"));
        QCOMPARE(records.at(3).id, PhotoId(5));
        QVERIFY(records.at(3).developSettings.isEmpty());
        for (const PhotoRecord &record : records)
            QCOMPARE(record.developSettings, fixture->catalog->photo(record.id).developSettings);
    }
};

PK_TEST_CLASS(PhotoReadsTest)

#include "tst_photoreads.moc"
