// Reading collections from a real catalog file: records of every kind, the
// default record, stored rules that do not parse, the list order, a photo's
// collections and the subtree below a collection, all through the catalog.
#include "catalog/catalog.h"
#include "catalog/collectionrecord.h"
#include "catalog/undostack.h"
#include "catalogfixture.h"
#include "librarygenerator.h"
#include "testmain.h"

#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace pk::catalog;
using pk::test::CatalogFiller;

namespace {

// Checks how collections are read back from a catalog file that was filled beneath the catalog's
// own write methods. The shared ids and rules are set once at the start, when a filler writes the
// rows and the catalog is then opened on them; the data functions run later, so they can name rows
// by these ids. The read tests leave the shared catalog alone, while the subtree test deletes from
// it and has to undo that before its next row runs. The failing-statement test ruins its tables
// and therefore works on a catalog of its own.
struct CollectionFixture
{
    qint64 quick = 0, set = 0, inner = 0, alpha = 0, beta = 0, smart = 0, brokenSmart = 0, regularWithText = 0;
    // Kept next to the id so that the records test compares against the very group that was
    // written, not a second copy that could drift.
    RuleGroup smartRules;
};

CollectionFixture cf;

} // namespace

class CollectionRecordTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // The directory member comes first and the catalog last, so on destruction the catalog goes
    // before the directory that holds its file.
    QString m_path;
    std::unique_ptr<Catalog> m_catalog;

    // Keeps the order that collections() returns, so comparing two such lists checks the list
    // order as well as which collections exist.
    QList<qint64> collectionIds() const
    {
        QList<qint64> ids;
        for (const CollectionRecord &record : m_catalog->collections())
            ids.append(record.id);
        return ids;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("collections.pkcat"));
        // The result is only tested here. The filler then works on the file by its path, and the
        // catalog under test is opened after the rows are in.
        QVERIFY(Catalog::create(m_path));
        {
            CatalogFiller f(m_path);
            const qint64 folder = f.folder(QStringLiteral("/p"));
            // The tests name these photos by the literal ids 1 to 4. Photo 4 is put into no
            // collection on purpose; adding it to one would break the "no collection" row.
            for (int i = 0; i < 4; ++i)
                f.photo(folder);
            cf.quick = f.quickCollection();
            // The second argument is the kind that records_data expects back: 0 for a set, 1 for a
            // regular collection, 2 for a smart one. The last id is the parent, with none meaning
            // the top level.
            cf.set = f.collection(QStringLiteral("trips"), 0);
            cf.inner = f.collection(QStringLiteral("Europe"), 0, cf.set);
            cf.alpha = f.collection(QStringLiteral("alpha"), 1, cf.inner);
            cf.beta = f.collection(QStringLiteral("Beta"), 1, cf.set);
            cf.smartRules.match = MatchMode::Any;
            cf.smartRules.addRule(FilterField::Rating, FilterOp::GreaterOrEqual, 4);
            cf.smartRules.addRule(FilterField::Title, FilterOp::Contains, QStringLiteral("\u00e9t\u00e9"));
            cf.smart = f.smartCollection(QStringLiteral("quality"), cf.smartRules);
            // Kind 2 with text that cannot be parsed as a group. The record must still be
            // readable, with an empty group in place of the rules.
            cf.brokenSmart = f.collection(QStringLiteral("Broken"), 2, 0, "[not a group");
            // The opposite case: text that is a well-formed group, stored on a kind 1 collection,
            // where reading must pay it no attention.
            cf.regularWithText = f.collection(QStringLiteral("Odd text"), 1, 0, R"({"match":"any","rules":[]})");
            f.collect(cf.alpha, 1, 0);
            f.collect(cf.alpha, 2, 1);
            f.collect(cf.beta, 2, 0);
            f.collect(cf.quick, 2, 0);
            f.collect(cf.quick, 3, 0);
            // One check covers all the filler calls above. It stands inside the block because the
            // filler is gone after it.
            QVERIFY2(f.ok(), qPrintable(f.error()));
        }
        QString error;
        m_catalog = Catalog::open(m_path, &error);
        QVERIFY2(m_catalog, qPrintable(error));
    }

    // Closes the catalog while the temporary directory still exists; the directory is removed only
    // when the test object is destroyed.
    void cleanupTestCase() { m_catalog.reset(); }

    void records_data()
    {
        QTest::addColumn<qint64>("id");
        QTest::addColumn<qint64>("parentId");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("kind");
        QTest::addColumn<RuleGroup>("rules");
        QTest::addColumn<int>("photoCount");

        // Two photos, 2 and 3, were collected here. The count covers a collection's own member
        // rows: the set "trips" below expects 0 although Beta, inside it, holds photo 2.
        QTest::newRow("quick collection") << cf.quick << qint64(0) << QStringLiteral("Quick Collection") << 3
                                          << RuleGroup() << 2;
        QTest::newRow("set at the top") << cf.set << qint64(0) << QStringLiteral("trips") << 0 << RuleGroup() << 0;
        QTest::newRow("set inside a set") << cf.inner << cf.set << QStringLiteral("Europe") << 0 << RuleGroup()
                                          << 0;
        QTest::newRow("collection with two photos") << cf.alpha << cf.inner << QStringLiteral("alpha") << 1
                                                    << RuleGroup() << 2;
        QTest::newRow("smart collection with its rules")
            << cf.smart << qint64(0) << QStringLiteral("quality") << 2 << cf.smartRules << 0;
        QTest::newRow("smart collection whose text is no group reads with no rules")
            << cf.brokenSmart << qint64(0) << QStringLiteral("Broken") << 2 << RuleGroup() << 0;
        QTest::newRow("rules text of a collection that is not smart is ignored")
            << cf.regularWithText << qint64(0) << QStringLiteral("Odd text") << 1 << RuleGroup() << 0;
        // The default record has id 0, parent 0, no name and kind 1, so a caller can recognise a
        // missing collection by its id but not by its kind.
        QTest::newRow("id without a row gives the default record")
            << qint64(424242) << qint64(0) << QString() << 1 << RuleGroup() << 0;
        QTest::newRow("id 0 gives the default record") << qint64(0) << qint64(0) << QString() << 1 << RuleGroup()
                                                       << 0;
    }

    void records()
    {
        QFETCH(qint64, id);
        QFETCH(qint64, parentId);
        QFETCH(QString, name);
        QFETCH(int, kind);
        QFETCH(RuleGroup, rules);
        QFETCH(int, photoCount);
        const CollectionRecord record = m_catalog->collection(id);
        // An empty name marks the rows that expect the default record. For those the id must be 0
        // and not the one asked for: asking for 424242 gives 0.
        QCOMPARE(record.id, name.isEmpty() ? 0 : id);
        QCOMPARE(record.parentId, parentId);
        QCOMPARE(record.name, name);
        QCOMPARE(int(record.kind), kind);
        QCOMPARE(record.rules, rules);
        QCOMPARE(record.photoCount, photoCount);
    }

    // By name with ASCII case ignored, the Quick Collection among the others.
    void everyCollectionByName()
    {
        QList<qint64> ids;
        QStringList names;
        for (const CollectionRecord &record : m_catalog->collections()) {
            ids.append(record.id);
            names.append(record.name);
        }
        // Upper and lower case are mixed so that a plain byte comparison would fail: it would put
        // "Beta" before "alpha". "quality" precedes "Quick Collection" because "a" sorts before
        // "i" at the third letter.
        QCOMPARE(names, (QStringList{QStringLiteral("alpha"), QStringLiteral("Beta"), QStringLiteral("Broken"),
                                     QStringLiteral("Europe"), QStringLiteral("Odd text"),
                                     QStringLiteral("quality"), QStringLiteral("Quick Collection"),
                                     QStringLiteral("trips")}));
        // The ids in the same order tie each name to its own row.
        QCOMPARE(ids, (QList<qint64>{cf.alpha, cf.beta, cf.brokenSmart, cf.inner, cf.regularWithText, cf.smart,
                                     cf.quick, cf.set}));
    }

    void collectionsOfAPhoto_data()
    {
        QTest::addColumn<qint64>("photo");
        QTest::addColumn<QList<qint64>>("expected");

        QTest::newRow("one collection") << qint64(1) << QList<qint64>{cf.alpha};
        // The Quick Collection is expected first, so this list does not follow the name order of
        // collections(), which would put alpha and Beta ahead of it.
        QTest::newRow("two collections and the quick collection")
            << qint64(2) << QList<qint64>{cf.quick, cf.alpha, cf.beta};
        QTest::newRow("only the quick collection") << qint64(3) << QList<qint64>{cf.quick};
        QTest::newRow("no collection") << qint64(4) << QList<qint64>{};
        QTest::newRow("photo that does not exist") << qint64(99) << QList<qint64>{};
    }

    void collectionsOfAPhoto()
    {
        QFETCH(qint64, photo);
        QFETCH(QList<qint64>, expected);
        QCOMPARE(m_catalog->collectionsForPhoto(photo), expected);
    }

    void subtree_data()
    {
        QTest::addColumn<qint64>("root");
        QTest::addColumn<QList<qint64>>("expected");

        // Written from the root downwards for the reader; the test sorts both sides, so the order
        // in these lists carries no meaning.
        QTest::newRow("set with a set inside") << cf.set << QList<qint64>{cf.set, cf.inner, cf.alpha, cf.beta};
        QTest::newRow("inner set") << cf.inner << QList<qint64>{cf.inner, cf.alpha};
        QTest::newRow("leaf") << cf.alpha << QList<qint64>{cf.alpha};
    }

    // Deleting a collection takes the collection and every collection below
    // it, nothing else; undo brings them back.
    void subtree()
    {
        QFETCH(qint64, root);
        QFETCH(QList<qint64>, expected);
        // Taken before the delete and used twice: to work out what vanished, and to check that
        // undo restores the same ids in the same order.
        const QList<qint64> before = collectionIds();
        QVERIFY2(m_catalog->deleteCollection(root), qPrintable(m_catalog->lastError()));
        const QList<qint64> after = collectionIds();
        QList<qint64> removed;
        for (qint64 id : before) {
            if (!after.contains(id))
                removed.append(id);
        }
        // The removed ids arrive in name order, such as alpha, Beta, Europe, trips, while the
        // expected ones follow the tree, so both are sorted before they are compared.
        std::sort(removed.begin(), removed.end());
        QList<qint64> sortedExpected = expected;
        std::sort(sortedExpected.begin(), sortedExpected.end());
        QCOMPARE(removed, sortedExpected);
        // Needed for more than the check: the next data row uses the same catalog and expects the
        // full tree.
        QVERIFY(m_catalog->undoStack()->undo());
        QCOMPARE(collectionIds(), before);
    }

    // A statement that cannot run (here: its tables are gone) gives the empty
    // answers and leaves the driver's message.
    void failingReads()
    {
        pk::test::CatalogFixture f;
        QVERIFY2(f.catalog, qPrintable(f.createError));
        const CollectionId alpha = f.catalog->createCollection(QStringLiteral("alpha"), 1, 0);
        QVERIFY(alpha > 0);
        {
            // The tables are dropped behind the back of the open catalog, so its next statements
            // fail when they run.
            pk::test::RawDb raw(f.path);
            QVERIFY2(raw.exec(QStringLiteral("DROP TABLE collection_photos")), qPrintable(raw.error()));
            QVERIFY2(raw.exec(QStringLiteral("DROP TABLE collections")), qPrintable(raw.error()));
        }
        // A failed read looks the same as a missing collection, with id 0. Only the error text
        // tells the two apart.
        QCOMPARE(f.catalog->collection(alpha).id, qint64(0));
        QVERIFY(!f.catalog->lastError().isEmpty());
        QVERIFY(f.catalog->collections().isEmpty());
        QVERIFY(!f.catalog->lastError().isEmpty());
        QVERIFY(f.catalog->collectionsForPhoto(1).isEmpty());
        QVERIFY(!f.catalog->deleteCollection(alpha));
        QVERIFY(!f.catalog->lastError().isEmpty());
    }
};

PK_TEST_CLASS(CollectionRecordTest)
#include "tst_collectionrecord.moc"
