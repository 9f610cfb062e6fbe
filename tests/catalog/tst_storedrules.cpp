// Smart collections whose stored rules do not read whole: the record says
// so, and every query over them (as a source, inside a set, named by a
// collection rule, counted) fails with a message and matches no photo,
// where what was left of the rules used to match every photo. Rules the
// catalog wrote itself keep reading as before.
#include "catalog/catalog.h"
#include "catalog/collectioncounts.h"
#include "catalog/collectionrecord.h"
#include "catalog/undostack.h"
#include "librarygenerator.h"
#include "testmain.h"

#include <QTemporaryDir>
#include <QTest>

using namespace pk::catalog;
using pk::test::CatalogFiller;

namespace {

struct StoredRulesFixture
{
    qint64 fives = 0, set = 0, looseSet = 0;
    QMap<QString, qint64> broken; // by row name
};

StoredRulesFixture sf;

// The stored texts that read with a false verdict, by row name.
const QList<std::pair<const char *, QByteArray>> &brokenTexts()
{
    static const QList<std::pair<const char *, QByteArray>> texts = {
        {"one rule written as an object", R"({"rules":{"field":"rating","op":"equals","value":5}})"},
        {"rules written as text", R"({"match":"any","rules":"rating >= 5"})"},
        {"sub-group written as text", R"({"match":"any","rules":[{"field":"rating","op":"equals","value":5}],)"
                                      R"("groups":["rating >= 4"]})"},
        {"rule value that is an object", R"({"rules":[{"field":"title","op":"contains","value":{"a":1}}]})"},
        {"rule with an unknown field", R"({"match":"none","rules":[{"field":"colour","op":"equals","value":1}]})"},
        {"no JSON at all", "[not a group"},
        {"empty text", ""},
    };
    return texts;
}

QString unreadable(const QString &name)
{
    return QStringLiteral("The rules of the smart collection \"%1\" cannot be read.").arg(name);
}

Query collectionSource(qint64 id)
{
    Query query;
    query.kind = SourceKind::Collection;
    query.id = id;
    return query;
}

} // namespace

class StoredRulesTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<Catalog> m_catalog;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QString path = m_dir.filePath(QStringLiteral("stored.pkcat"));
        QVERIFY(Catalog::create(path));
        {
            CatalogFiller f(path);
            const qint64 folder = f.folder(QStringLiteral("/p"));
            for (int rating = 0; rating <= 5; ++rating)
                f.photo(folder, {{QStringLiteral("file_name"), QStringLiteral("r%1.jpg").arg(rating)},
                                 {QStringLiteral("rating"), rating}});
            RuleGroup fives;
            fives.addRule(FilterField::Rating, FilterOp::Equals, 5);
            sf.fives = f.smartCollection(QStringLiteral("Fives"), fives);
            for (const auto &[name, text] : brokenTexts())
                sf.broken.insert(QLatin1String(name),
                                 f.collection(QLatin1String(name), 2, 0, text.isEmpty() ? QByteArray() : text));
            // A set holding a good and a broken smart collection.
            sf.set = f.collection(QStringLiteral("Both"), 0);
            f.smartCollection(QStringLiteral("Fives inside"), fives, sf.set);
            f.collection(QStringLiteral("Broken inside"), 2, sf.set, R"({"rules":{"field":"rating"}})");
            QVERIFY2(f.ok(), qPrintable(f.error()));
        }
        QString error;
        m_catalog = Catalog::open(path, &error);
        QVERIFY2(m_catalog, qPrintable(error));
    }

    void cleanupTestCase() { m_catalog.reset(); }

    void rulesTheCatalogWroteStillRead()
    {
        const CollectionRecord record = m_catalog->collection(sf.fives);
        QVERIFY(record.rulesReadable);
        QCOMPARE(record.rules.rules.size(), 1);
        QCOMPARE(m_catalog->query(collectionSource(sf.fives)), (PhotoIds{6}));
        QCOMPARE(m_catalog->lastError(), QString());

        // Rules stored through the catalog read back whole, every kind of
        // value and nesting included.
        RuleGroup rich;
        rich.match = MatchMode::Any;
        rich.addRule(FilterField::Title, FilterOp::Contains, QStringLiteral("a \"b\""));
        rich.addRule(FilterField::Rating, FilterOp::Between, QVariantList{2, 4});
        rich.addRule(FilterField::HasGps, FilterOp::Equals, false);
        rich.addRule(FilterField::Missing, FilterOp::Equals);
        RuleGroup inner;
        inner.match = MatchMode::None;
        inner.addRule(FilterField::CaptureDate, FilterOp::Between,
                      QVariantList{QStringLiteral("2024"), QStringLiteral("2022-03")});
        rich.groups.append(inner);
        rich.groups.append(RuleGroup());
        const CollectionId made = m_catalog->createSmartCollection(QStringLiteral("Rich"), rich, 0);
        QVERIFY2(made != 0, qPrintable(m_catalog->lastError()));
        const CollectionRecord stored = m_catalog->collection(made);
        QVERIFY(stored.rulesReadable);
        QCOMPARE(stored.rules, rich);
        QVERIFY(m_catalog->deleteCollection(made));
    }

    void unreadableRulesMatchNoPhoto_data()
    {
        QTest::addColumn<QString>("name");
        for (const auto &[name, text] : brokenTexts())
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void unreadableRulesMatchNoPhoto()
    {
        QFETCH(QString, name);
        const qint64 id = sf.broken.value(name);
        QVERIFY(id != 0);
        const CollectionRecord record = m_catalog->collection(id);
        QCOMPARE(record.kind, CollectionKind::Smart);
        QVERIFY(!record.rulesReadable);

        // As the source.
        QCOMPARE(m_catalog->query(collectionSource(id)), PhotoIds{});
        QCOMPARE(m_catalog->lastError(), unreadable(name));
        QCOMPARE(m_catalog->count(collectionSource(id)), 0);
        QCOMPARE(m_catalog->lastError(), unreadable(name));
        QCOMPARE(m_catalog->collectionPhotoCount(id), 0);

        // Named by a collection rule, in a group that would otherwise pass.
        Query named;
        named.filter.match = MatchMode::Any;
        named.filter.addRule(FilterField::Collection, FilterOp::Equals, id);
        named.filter.addRule(FilterField::Rating, FilterOp::GreaterOrEqual, 0);
        QCOMPARE(m_catalog->query(named), PhotoIds{});
        QCOMPARE(m_catalog->lastError(), unreadable(name));
        Query notNamed;
        notNamed.filter.addRule(FilterField::Collection, FilterOp::NotEquals, id);
        QCOMPARE(m_catalog->query(notNamed), PhotoIds{});
        QCOMPARE(m_catalog->lastError(), unreadable(name));

        // Counted with the collections panel's counts.
        const QHash<CollectionId, int> counts = collectionPhotoCounts(*m_catalog, {id, sf.fives});
        QCOMPARE(counts.value(id, -1), 0);
        QCOMPARE(counts.value(sf.fives), 1);
        QCOMPARE(m_catalog->lastError(), unreadable(name));
    }

    // A set that holds an unreadable smart collection fails as a whole, as a
    // set holding a smart collection that names itself does.
    void aSetHoldingOneFails()
    {
        QCOMPARE(m_catalog->query(collectionSource(sf.set)), PhotoIds{});
        QCOMPARE(m_catalog->lastError(), unreadable(QStringLiteral("Broken inside")));
        const QHash<CollectionId, int> counts = collectionPhotoCounts(*m_catalog, {sf.set});
        QCOMPARE(counts.value(sf.set, -1), 0);
        QCOMPARE(m_catalog->lastError(), unreadable(QStringLiteral("Broken inside")));
    }

    // New rules stored over unreadable ones make the collection work again.
    void storingRulesMendsIt()
    {
        const qint64 id = sf.broken.value(QStringLiteral("rules written as text"));
        RuleGroup top;
        top.addRule(FilterField::Rating, FilterOp::GreaterOrEqual, 4);
        QVERIFY(m_catalog->setSmartCollectionRules(id, top));
        QVERIFY(m_catalog->collection(id).rulesReadable);
        QCOMPARE(m_catalog->query(collectionSource(id)), (PhotoIds{5, 6}));
        QCOMPARE(m_catalog->lastError(), QString());
        QVERIFY(m_catalog->undoStack()->undo());
        QVERIFY(!m_catalog->collection(id).rulesReadable);
        QCOMPARE(m_catalog->query(collectionSource(id)), PhotoIds{});
    }
};

PK_TEST_CLASS(StoredRulesTest)
#include "tst_storedrules.moc"
