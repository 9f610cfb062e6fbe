// Pages of a library query: every page equals the matching slice of the
// whole query's list, whatever the source, filter, sort and direction.
#include "catalog/catalog.h"
#include "catalogfixture.h"
#include "librarygenerator.h"
#include "testmain.h"

#include <QTemporaryDir>
#include <QTest>

using namespace pk::catalog;

// Builds one generated library in initTestCase and only reads it afterwards, so no data row
// depends on another. The expected page is cut from the list that Catalog::query returns for the
// same query, which ties queryPage to query without naming photo ids.
class QueryPageTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    pk::test::GeneratedLibrary m_library;
    std::unique_ptr<Catalog> m_catalog;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QString path = m_dir.filePath(QStringLiteral("paged.pkcat"));
        m_library = pk::test::generateLibrary(path, 600);
        QVERIFY2(m_library.ok, qPrintable(m_library.error));
        QString error;
        m_catalog = Catalog::open(path, &error);
        QVERIFY2(m_catalog, qPrintable(error));
    }

    // Releases the catalog while the temporary directory that holds its file still exists.
    void cleanupTestCase() { m_catalog.reset(); }

    void aPageIsTheSliceOfTheWholeList_data()
    {
        QTest::addColumn<int>("query");
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("limit");
        // Crosses four queries with five windows, giving 20 rows. Offset 37 with limit 25, for
        // example, asks for positions 37 to 61 of the list.
        for (int query = 0; query < 4; ++query) {
            QTest::addRow("query %d, first page", query) << query << 0 << 100;
            QTest::addRow("query %d, a middle page", query) << query << 37 << 25;
            QTest::addRow("query %d, limit 0 is the rest", query) << query << 50 << 0;
            QTest::addRow("query %d, past the end", query) << query << 100000 << 10;
            QTest::addRow("query %d, everything", query) << query << 0 << 0;
        }
    }

    void aPageIsTheSliceOfTheWholeList()
    {
        QFETCH(int, query);
        QFETCH(int, offset);
        QFETCH(int, limit);
        Query q;
        switch (query) {
        case 0: // every photo, capture time ascending (ties and missing times included)
            break;
        case 1: // rating 3 and up, by rating, descending
            q.filter.addRule(FilterField::Rating, FilterOp::GreaterOrEqual, 3);
            q.sort = SortKey::Rating;
            q.ascending = false;
            break;
        case 2: // stacks collapsed, by file name
            q.collapseStacks = true;
            q.sort = SortKey::FileName;
            break;
        case 3: // a regular collection in its custom order
            q.kind = SourceKind::Collection;
            q.id = m_library.regularCollection;
            q.sort = SortKey::CustomOrder;
            break;
        }
        // The whole list is the reference. It must not be empty, or each page would match an empty
        // slice and prove nothing.
        const PhotoIds all = m_catalog->query(q);
        QVERIFY(!all.isEmpty());
        QCOMPARE(m_catalog->count(q), int(all.size()));
        const PhotoIds page = m_catalog->queryPage(q, offset, limit);
        // The offset is clamped to the list's size, so 100000 expects an empty page. A limit of 0
        // becomes -1, which makes mid() run to the end.
        QCOMPARE(page, all.mid(qMin<qsizetype>(offset, all.size()), limit > 0 ? limit : -1));
    }

    void aFailingQueryGivesNothingAndAnError()
    {
        // Groups nested deeper than the query builder goes.
        RuleGroup group;
        group.addRule(FilterField::Rating, FilterOp::GreaterOrEqual, 1);
        for (int level = 0; level < 20; ++level) {
            RuleGroup outer;
            // Each turn wraps the group once more, leaving the rule 20 levels down. The rule
            // itself is valid, so only the depth can make the query fail.
            outer.groups.append(group);
            group = outer;
        }
        Query q;
        q.filter = group;
        QVERIFY(m_catalog->queryPage(q, 0, 10).isEmpty());
        QVERIFY(!m_catalog->lastError().isEmpty());
    }
};

PK_TEST_CLASS(QueryPageTest)

#include "tst_querypage.moc"
