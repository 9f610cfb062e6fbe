// Queries over a generated photographer's catalog: the generator makes what
// it promises, and properties that must hold on any data do (counts equal the
// lists, descending is ascending reversed, a smart collection equals its
// filter, a set equals the union of its children).
#include "catalog/catalog.h"
#include "catalogfixture.h"
#include "librarygenerator.h"
#include "testmain.h"

#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace pk::catalog;

class QueryGeneratedTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    pk::test::GeneratedLibrary m_library;
    std::unique_ptr<Catalog> m_catalog;

    qint64 scalar(const QString &sql)
    {
        pk::test::RawDb raw(m_catalog->path());
        const QVariant value = raw.value(sql);
        return value.isValid() ? value.toLongLong() : -1;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QString path = m_dir.filePath(QStringLiteral("generated.pkcat"));
        m_library = pk::test::generateLibrary(path, 3000);
        QVERIFY2(m_library.ok, qPrintable(m_library.error));
        QString error;
        m_catalog = Catalog::open(path, &error);
        QVERIFY2(m_catalog, qPrintable(error));
    }

    void cleanupTestCase() { m_catalog.reset(); }

    void generatorMakesWhatItPromises()
    {
        QCOMPARE(m_library.photos, 3000);
        QCOMPARE(m_catalog->count(Query()), 3000);
        QCOMPARE(m_library.keywords, 600);
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM keywords")), qint64(600));
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM photo_keywords")), qint64(m_library.keywordAssignments));
        QVERIFY(m_library.keywordAssignments > 4000 && m_library.keywordAssignments < 8000);
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(DISTINCT stack_id) FROM photos WHERE stack_id != 0")),
                 qint64(m_library.stacks));
        QVERIFY(m_library.stacks > 10);
        QVERIFY(scalar(QStringLiteral("SELECT COUNT(*) FROM photos WHERE master_id != 0")) > 5);
        QVERIFY(scalar(QStringLiteral("SELECT COUNT(*) FROM photos WHERE capture_time IS NULL")) > 5);
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(DISTINCT rating) FROM photos")), qint64(6));
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(DISTINCT flag) FROM photos")), qint64(3));
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(DISTINCT camera_model) FROM photos")), qint64(12));
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM folders")), qint64(m_library.folders));
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM collections WHERE kind = 2")), qint64(3));
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM collection_photos WHERE collection_id = %1")
                            .arg(m_library.quickCollection)),
                 qint64(100));
        // The same seed gives the same catalog.
        QTemporaryDir other;
        const pk::test::GeneratedLibrary again =
            pk::test::generateLibrary(other.filePath(QStringLiteral("again.pkcat")), 3000);
        QCOMPARE(again.keywordAssignments, m_library.keywordAssignments);
        QCOMPARE(again.stacks, m_library.stacks);
    }

    void descendingIsAscendingReversed_data()
    {
        QTest::addColumn<int>("sort");
        for (int key = 0; key <= 9; ++key)
            QTest::newRow(qPrintable(sortKeyName(SortKey(key)))) << key;
    }

    void descendingIsAscendingReversed()
    {
        QFETCH(int, sort);
        Query query;
        query.kind = SourceKind::Collection;
        query.id = m_library.regularCollection;
        query.sort = SortKey(sort);
        for (SourceKind kind : {SourceKind::AllPhotos, SourceKind::Collection}) {
            query.kind = kind;
            const PhotoIds ascending = m_catalog->query(query);
            query.ascending = false;
            PhotoIds descending = m_catalog->query(query);
            query.ascending = true;
            QVERIFY(!ascending.isEmpty());
            std::reverse(descending.begin(), descending.end());
            QCOMPARE(descending, ascending);
            QCOMPARE(QSet<qint64>(ascending.begin(), ascending.end()).size(), ascending.size());
        }
    }

    void smartCollectionEqualsItsFilter()
    {
        Query smart;
        smart.kind = SourceKind::Collection;
        smart.id = m_library.smartCollection;
        Query filter;
        filter.filter.addRule(FilterField::Rating, FilterOp::GreaterOrEqual, 4);
        filter.filter.addRule(FilterField::Flag, FilterOp::Equals, QStringLiteral("pick"));
        const PhotoIds ids = m_catalog->query(smart);
        QVERIFY(ids.size() > 10);
        QCOMPARE(ids, m_catalog->query(filter));
        QCOMPARE(m_catalog->count(smart), ids.size());
    }

    void setIsTheUnionOfItsChildren()
    {
        Query set;
        set.kind = SourceKind::Collection;
        set.id = m_library.collectionSet;
        set.sort = SortKey::AddedOrder;
        const PhotoIds ids = m_catalog->query(set);
        QList<qint64> children;
        {
            pk::test::RawDb raw(m_catalog->path());
            for (const QVariantList &row : raw.rows(QStringLiteral("SELECT id FROM collections WHERE parent_id = ?"),
                                                    {m_library.collectionSet}))
                children.append(row.value(0).toLongLong());
        }
        QCOMPARE(children.size(), 6);
        QSet<qint64> united;
        for (qint64 child : children) {
            Query one = set;
            one.id = child;
            const PhotoIds part = m_catalog->query(one);
            QVERIFY(!part.isEmpty());
            united.unite(QSet<qint64>(part.begin(), part.end()));
        }
        PhotoIds expected(united.begin(), united.end());
        std::sort(expected.begin(), expected.end());
        QCOMPARE(ids, expected);
    }

    void countsEqualLists_data()
    {
        QTest::addColumn<Query>("query");

        Query collapsed;
        collapsed.collapseStacks = true;
        QTest::newRow("collapsed stacks") << collapsed;
        Query folder;
        folder.kind = SourceKind::Folder;
        folder.id = m_library.rootFolder;
        QTest::newRow("root folder and below") << folder;
        Query keyword;
        keyword.kind = SourceKind::Keyword;
        keyword.id = m_library.topKeyword;
        QTest::newRow("keyword tree") << keyword;
        Query text;
        text.filter.addRule(FilterField::AnyText, FilterOp::Contains, QStringLiteral("beach"));
        QTest::newRow("any text") << text;
        Query imported;
        imported.kind = SourceKind::PreviousImport;
        QTest::newRow("previous import") << imported;
        Query missing;
        missing.kind = SourceKind::Missing;
        QTest::newRow("missing") << missing;
        Query quick;
        quick.kind = SourceKind::QuickCollection;
        quick.sort = SortKey::CustomOrder;
        QTest::newRow("quick collection") << quick;
    }

    void countsEqualLists()
    {
        QFETCH(Query, query);
        const PhotoIds ids = m_catalog->query(query);
        QVERIFY(!ids.isEmpty());
        QCOMPARE(m_catalog->count(query), ids.size());
        QCOMPARE(m_catalog->lastError(), QString());
    }

    void collapsedStacksLeaveOnlyTops()
    {
        Query collapsed;
        collapsed.collapseStacks = true;
        const qint64 hidden =
            scalar(QStringLiteral("SELECT COUNT(*) FROM photos WHERE stack_id != 0 AND stack_position != 0"));
        QVERIFY(hidden > 0);
        QCOMPARE(qint64(m_catalog->count(collapsed)), 3000 - hidden);
    }
};

PK_TEST_CLASS(QueryGeneratedTest)
#include "tst_querygenerated.moc"
