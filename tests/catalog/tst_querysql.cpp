// Running library queries on a real catalog file: every source, every sort
// key with its ties and direction, stack collapsing, collection sets and
// smart collections, the depth limit, counts and the last error.
#include "catalog/catalog.h"
#include "catalog/querysql.h"
#include "librarygenerator.h"
#include "testmain.h"

#include <QTemporaryDir>
#include <QTest>

using namespace pk::catalog;
using pk::test::CatalogFiller;
using pk::test::wallClockMs;

namespace {

// Ids of the fixture, filled once by initTestCase.
struct Fixture
{
    // The first three folders form a chain, /a over /a/b over /a/b/c, while /x stands apart. A
    // recursive query on folderA therefore reaches three folders and still leaves one out.
    qint64 folderA = 0, folderB = 0, folderC = 0, folderX = 0;
    qint64 animals = 0, dog = 0, cat = 0;
    // `set` holds `regular` and `innerSet`, and `innerSet` holds the smart collection `rated0`.
    // `selfRef`, `selfMany`, `loopA` and `loopB` have rules that lead back to themselves, so
    // queries on them have to fail.
    qint64 regular = 0, quick = 0, set = 0, innerSet = 0, emptySet = 0, rated0 = 0, selfRef = 0,
           oddKind = 0, loopA = 0, loopB = 0, selfMany = 0;
    QList<qint64> setChain; // setChain[0] holds setChain[1] ... the last holds `regular`
};

// Shared by the whole file because the data functions need the ids to build their rows. Qt Test
// runs those functions after initTestCase, so the ids are set by then; a static initializer that
// read them would see zeros.
Fixture fx;

// An id of 0 is passed on as it is, and its meaning depends on the kind: a folder of 0 selects
// nothing, a recursive keyword of 0 selects every tagged photo, and a collection of 0 is an error.
Query source(SourceKind kind, qint64 id = 0, bool recursive = true)
{
    Query query;
    query.kind = kind;
    query.id = id;
    query.recursive = recursive;
    return query;
}

// Takes the query by value, so a shared base such as `all` in sorting_data stays unchanged from
// row to row.
Query sorted(Query query, SortKey key, bool ascending = true)
{
    query.sort = key;
    query.ascending = ascending;
    return query;
}

// A filter nested `levels` groups below the query's own group.
RuleGroup nested(int levels)
{
    RuleGroup group;
    // Rating 0 and up holds for every photo in the fixture, so a nested filter that works returns
    // all six and a wrong result can only come from the nesting.
    group.addRule(FilterField::Rating, FilterOp::GreaterOrEqual, 0);
    for (int i = 0; i < levels; ++i) {
        RuleGroup outer;
        outer.groups.append(group);
        // `outer` already holds a copy of `group`, so this makes the wrapped group the input of
        // the next turn. With levels = 0 the loop is skipped and the rule sits in the query's own
        // group.
        group = outer;
    }
    return group;
}

} // namespace

// Runs all tests against one small catalog of six photos whose values are chosen so that each sort
// key produces ties and each source leaves something out. Most tests compare the ids that
// Catalog::query returns and check that Catalog::count agrees; the last ones look at the SQL
// pieces from buildQuerySql and its helpers directly. Nothing writes to the catalog after
// initTestCase, so the expected lists hold in any test order.
class QuerySqlTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<Catalog> m_catalog;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QString path = m_dir.filePath(QStringLiteral("query.pkcat"));
        QVERIFY(Catalog::create(path));
        {
            // Lives in a block of its own so that the filler is destroyed before Catalog::open is
            // called on the same path.
            CatalogFiller f(path);
            fx.folderA = f.folder(QStringLiteral("/a"));
            fx.folderB = f.folder(QStringLiteral("/a/b"), fx.folderA);
            fx.folderC = f.folder(QStringLiteral("/a/b/c"), fx.folderB);
            fx.folderX = f.folder(QStringLiteral("/x"));

            // t1 to t4 ascend. Photos 1 and 4 share t2, which forces the tie on capture time that
            // the sorting rows rely on.
            const qint64 t1 = wallClockMs(2022, 6, 1);
            const qint64 t2 = wallClockMs(2023, 1, 1);
            const qint64 t3 = wallClockMs(2024, 3, 1);
            const qint64 t4 = wallClockMs(2024, 3, 2);
            auto photo = [&](qint64 folder, const char *name, QVariant capture, QVariant edit, int rating,
                             int flag, const char *label, const char *type, int width, int height,
                             int stack, int position, int session, int missing) {
                return f.photo(folder, {{QStringLiteral("file_name"), QString::fromLatin1(name)},
                                        {QStringLiteral("capture_time"), capture},
                                        {QStringLiteral("edit_time"), edit},
                                        {QStringLiteral("rating"), rating},
                                        {QStringLiteral("flag"), flag},
                                        {QStringLiteral("label"), QString::fromLatin1(label)},
                                        {QStringLiteral("file_type"), QString::fromLatin1(type)},
                                        {QStringLiteral("width"), width},
                                        {QStringLiteral("height"), height},
                                        {QStringLiteral("stack_id"), stack},
                                        {QStringLiteral("stack_position"), position},
                                        {QStringLiteral("import_session"), session},
                                        {QStringLiteral("missing"), missing}});
            };
            // An invalid QVariant stands for a missing value: photo 3 has no capture time, and
            // photos 1, 4 and 6 have no edit time.
            const QVariant none;
            // Each comparison pins the new photo's id. The expected lists below are written with
            // the literal ids 1 to 6, so adding or moving a photo here shifts them all.
            QCOMPARE(photo(fx.folderA, "b.jpg", t2, none, 3, 0, "", "JPG", 600, 400, 0, 0, 0, 0), 1);
            QCOMPARE(photo(fx.folderB, "A.jpg", t1, 2000, 5, 1, "red", "JPG", 400, 600, 0, 0, 1, 0), 2);
            QCOMPARE(photo(fx.folderC, "c.cr3", none, 1000, 3, -1, "blue", "CR3", 500, 500, 0, 0, 1, 1), 3);
            // Width and height of 0 test the aspect ratio's divisor, and the lower-case "jpg"
            // tests that file types compare without regard to case.
            QCOMPARE(photo(fx.folderX, "d.jpg", t2, none, 3, 0, "", "jpg", 0, 0, 0, 0, 2, 0), 4);
            // Photos 5 and 6 share stack 9 at positions 0 and 1, so collapsing stacks keeps 5 and
            // drops 6. The others have stack 0, which means unstacked.
            QCOMPARE(photo(fx.folderA, "e.nef", t3, 3000, 0, 1, "Green", "NEF", 300, 200, 9, 0, 2, 0), 5);
            QCOMPARE(photo(fx.folderA, "f.nef", t4, none, 0, 0, "", "NEF", 300, 200, 9, 1, 2, 1), 6);

            fx.animals = f.keyword(QStringLiteral("animals"));
            fx.dog = f.keyword(QStringLiteral("dog"), fx.animals);
            fx.cat = f.keyword(QStringLiteral("cat"));
            // Photo 1 carries only the child keyword and photo 4 only the parent, so a query on
            // `animals` tells recursive (1 and 4) from non-recursive (4 alone).
            f.tag(1, fx.dog);
            f.tag(2, fx.cat);
            f.tag(4, fx.animals);

            fx.quick = f.quickCollection();
            // Both photos get position 0, and 6 goes in before 3. A custom order of 3, 6 thus
            // shows that the id breaks the tie, not the order of insertion.
            f.collect(fx.quick, 6, 0);
            f.collect(fx.quick, 3, 0);
            fx.regular = f.collection(QStringLiteral("Trip"), 1);
            f.collect(fx.regular, 4, 0);
            // Photos 2 and 5 share position 1, between 4 at position 0 and 1 at position 2.
            f.collect(fx.regular, 2, 1);
            f.collect(fx.regular, 5, 1);
            f.collect(fx.regular, 1, 2);

            RuleGroup unrated;
            unrated.addRule(FilterField::Rating, FilterOp::Equals, 0);
            // The second argument is the collection's kind: 0 makes a set, 1 a regular collection
            // and 2 a smart one.
            fx.set = f.collection(QStringLiteral("Sets"), 0);
            fx.innerSet = f.collection(QStringLiteral("Inner"), 0, fx.set);
            // `regular` was created before the set existed, so its parent is assigned afterwards.
            f.exec(QStringLiteral("UPDATE collections SET parent_id = ? WHERE id = ?"), {fx.set, fx.regular});
            fx.rated0 = f.smartCollection(QStringLiteral("Unrated"), unrated, fx.innerSet);
            fx.emptySet = f.collection(QStringLiteral("Empty"), 0);

            // Created without rules first, because the rule has to contain the collection's own
            // id, which is known only after the insert. The update then stores the rules as
            // compact JSON text.
            fx.selfRef = f.collection(QStringLiteral("Myself"), 2);
            RuleGroup self;
            self.addRule(FilterField::Collection, FilterOp::Equals, fx.selfRef);
            f.exec(QStringLiteral("UPDATE collections SET rules = ? WHERE id = ?"),
                   {QString::fromUtf8(self.toCompactJson()), fx.selfRef});
            // A smart collection that names itself in eight rules: each turn
            // would branch eightfold if the translation went on after failing.
            fx.selfMany = f.collection(QStringLiteral("Myself, often"), 2);
            // Growth by a factor of eight passes a billion after ten turns (8^10 = 1,073,741,824),
            // so going on after the failure would show up as a test that hangs rather than as a
            // wrong result.
            RuleGroup many;
            many.match = MatchMode::Any;
            for (int i = 0; i < 8; ++i)
                many.addRule(FilterField::Collection, FilterOp::Equals, fx.selfMany);
            f.exec(QStringLiteral("UPDATE collections SET rules = ? WHERE id = ?"),
                   {QString::fromUtf8(many.toCompactJson()), fx.selfMany});
            // Two smart collections that name each other.
            fx.loopA = f.collection(QStringLiteral("Loop A"), 2);
            // The loop is closed in three steps: A is created empty, B is stored with a rule
            // naming A, and A then gets a rule naming B. The lambda needs no capture because `fx`
            // has static storage.
            fx.loopB = f.smartCollection(QStringLiteral("Loop B"), [] {
                RuleGroup g;
                g.match = MatchMode::Any;
                g.addRule(FilterField::Rating, FilterOp::Equals, 5);
                g.addRule(FilterField::Collection, FilterOp::Equals, fx.loopA);
                return g;
            }());
            RuleGroup toB;
            // Uses NotEquals so that the loop also runs through a negated rule.
            toB.addRule(FilterField::Collection, FilterOp::NotEquals, fx.loopB);
            f.exec(QStringLiteral("UPDATE collections SET rules = ? WHERE id = ?"),
                   {QString::fromUtf8(toB.toCompactJson()), fx.loopA});
            // Kind 7 matches none of the kinds used above and leads to the "unknown collection
            // kind" failure.
            fx.oddKind = f.collection(QStringLiteral("Odd"), 7);

            // Thirteen sets, each inside the one before, the last holding a collection.
            qint64 parent = 0;
            // Each set becomes the parent of the next, starting at the top level with parent 0.
            // Thirteen is one more than the accepted depth, so setChain[0] fails while
            // setChain[1], with twelve sets, still works.
            for (int i = 0; i < 13; ++i) {
                parent = f.collection(QStringLiteral("Level %1").arg(i), 0, parent);
                fx.setChain.append(parent);
            }
            // The innermost set gets a collection holding photo 2, the result expected when the
            // chain can be followed to its end.
            const qint64 deep = f.collection(QStringLiteral("Deep"), 1, parent);
            f.collect(deep, 2, 0);
            // Checks the filler's state once for all the writes above. A failure here fails
            // initTestCase, and Qt Test then runs none of the test functions.
            QVERIFY2(f.ok(), qPrintable(f.error()));
        }
        QString error;
        m_catalog = Catalog::open(path, &error);
        QVERIFY2(m_catalog, qPrintable(error));
    }

    void cleanupTestCase() { m_catalog.reset(); }

    void sources_data()
    {
        QTest::addColumn<Query>("query");
        QTest::addColumn<PhotoIds>("expected");

        // The list is in the default order, capture time ascending: 3 has no time, 2 has t1, 1 and
        // 4 share t2, then come 5 and 6. The rows below keep this relative order because they do
        // not set a sort key.
        QTest::newRow("all photos") << Query() << PhotoIds{3, 2, 1, 4, 5, 6};
        QTest::newRow("folder with the folders below")
            << source(SourceKind::Folder, fx.folderA) << PhotoIds{3, 2, 1, 5, 6};
        QTest::newRow("folder alone") << source(SourceKind::Folder, fx.folderA, false) << PhotoIds{1, 5, 6};
        QTest::newRow("deepest folder") << source(SourceKind::Folder, fx.folderC) << PhotoIds{3};
        QTest::newRow("folder 0 selects none") << source(SourceKind::Folder, 0) << PhotoIds{};
        QTest::newRow("folder that does not exist") << source(SourceKind::Folder, 999) << PhotoIds{};
        QTest::newRow("keyword with the keywords below")
            << source(SourceKind::Keyword, fx.animals) << PhotoIds{1, 4};
        QTest::newRow("keyword alone") << source(SourceKind::Keyword, fx.animals, false) << PhotoIds{4};
        // Unlike folder 0, keyword 0 does select photos when recursive: 1, 2 and 4 have a tag,
        // while 3, 5 and 6 have none.
        QTest::newRow("keyword 0 recursive: every photo with a keyword")
            << source(SourceKind::Keyword, 0) << PhotoIds{2, 1, 4};
        QTest::newRow("keyword 0 alone: none") << source(SourceKind::Keyword, 0, false) << PhotoIds{};
        // Sessions run from 0 to 2, and photos 4, 5 and 6 belong to session 2.
        QTest::newRow("previous import is the highest session")
            << source(SourceKind::PreviousImport) << PhotoIds{4, 5, 6};
        QTest::newRow("missing") << source(SourceKind::Missing) << PhotoIds{3, 6};
        QTest::newRow("quick collection") << source(SourceKind::QuickCollection) << PhotoIds{3, 6};
        QTest::newRow("regular collection") << source(SourceKind::Collection, fx.regular)
                                            << PhotoIds{2, 1, 4, 5};
        QTest::newRow("smart collection") << source(SourceKind::Collection, fx.rated0) << PhotoIds{5, 6};
        // The regular collection gives 1, 2, 4 and 5 and the smart one gives 5 and 6. Photo 5 is
        // in both and must be listed once.
        QTest::newRow("set: union of a collection and a set holding a smart collection")
            << source(SourceKind::Collection, fx.set) << PhotoIds{2, 1, 4, 5, 6};
        QTest::newRow("set without children") << source(SourceKind::Collection, fx.emptySet) << PhotoIds{};
        QTest::newRow("sets nested twelve deep")
            << source(SourceKind::Collection, fx.setChain[1]) << PhotoIds{2};
        Query collapsed;
        collapsed.collapseStacks = true;
        QTest::newRow("collapsed stacks keep the top and unstacked photos") << collapsed
                                                                            << PhotoIds{3, 2, 1, 4, 5};
    }

    void sources()
    {
        QFETCH(Query, query);
        QFETCH(PhotoIds, expected);
        // The last error is checked after both query and count, because an empty list or a 0 could
        // otherwise hide a failure.
        QCOMPARE(m_catalog->query(query), expected);
        QCOMPARE(m_catalog->lastError(), QString());
        QCOMPARE(m_catalog->count(query), expected.size());
        QCOMPARE(m_catalog->lastError(), QString());
    }

    void sorting_data()
    {
        QTest::addColumn<Query>("query");
        QTest::addColumn<PhotoIds>("expected");

        const Query all;
        QTest::newRow("capture time: no time first, ties by id") << all << PhotoIds{3, 2, 1, 4, 5, 6};
        // The direction applies to every key, including the final id. The tie of 1 and 4 turns
        // into 4, 1, which makes the list the exact reverse of the ascending one.
        QTest::newRow("capture time descending reverses the ties")
            << sorted(all, SortKey::CaptureTime, false) << PhotoIds{6, 5, 4, 1, 2, 3};
        QTest::newRow("added order") << sorted(all, SortKey::AddedOrder) << PhotoIds{1, 2, 3, 4, 5, 6};
        QTest::newRow("added order descending")
            << sorted(all, SortKey::AddedOrder, false) << PhotoIds{6, 5, 4, 3, 2, 1};
        QTest::newRow("edit time: never edited first")
            << sorted(all, SortKey::EditTime) << PhotoIds{1, 4, 6, 3, 2, 5};
        QTest::newRow("edit time descending")
            << sorted(all, SortKey::EditTime, false) << PhotoIds{5, 2, 3, 6, 4, 1};
        QTest::newRow("file name") << sorted(all, SortKey::FileName) << PhotoIds{2, 1, 3, 4, 5, 6};
        // Rating 0 gives 5, 6 by capture time. Rating 3 gives 3 first because it has no time, then
        // 1 and 4 by id. Rating 5 gives 2.
        QTest::newRow("rating, ties by capture time then id")
            << sorted(all, SortKey::Rating) << PhotoIds{5, 6, 3, 1, 4, 2};
        QTest::newRow("rating descending: ties by capture time and id descending")
            << sorted(all, SortKey::Rating, false) << PhotoIds{2, 4, 1, 3, 6, 5};
        // Sorts by the flag's number: -1 for photo 3, 0 for photos 1, 4 and 6, and 1 for photos 2
        // and 5.
        QTest::newRow("pick") << sorted(all, SortKey::Pick) << PhotoIds{3, 1, 4, 6, 2, 5};
        // The empty labels come first, then blue, Green and red. A comparison by character code
        // would put "Green" ahead of "blue" and swap 5 and 3.
        QTest::newRow("label ignores ASCII case")
            << sorted(all, SortKey::Label) << PhotoIds{1, 4, 6, 3, 5, 2};
        QTest::newRow("file type ignores ASCII case")
            << sorted(all, SortKey::FileType) << PhotoIds{3, 2, 1, 4, 5, 6};
        // The ratios are 0/1 = 0 for photo 4, 400/600 for photo 2, 1 for photo 3 and 1.5 for
        // photos 1, 5 and 6. Whole-number division would turn photo 2's ratio into 0 as well, and
        // its earlier capture time would then put it ahead of 4.
        QTest::newRow("aspect ratio, a height of 0 counts as 1")
            << sorted(all, SortKey::AspectRatio) << PhotoIds{4, 2, 3, 1, 5, 6};
        QTest::newRow("aspect ratio descending")
            << sorted(all, SortKey::AspectRatio, false) << PhotoIds{6, 5, 1, 3, 2, 4};
        QTest::newRow("custom order of all photos is capture time")
            << sorted(all, SortKey::CustomOrder) << PhotoIds{3, 2, 1, 4, 5, 6};
        QTest::newRow("custom order of a collection: position, ties by id")
            << sorted(source(SourceKind::Collection, fx.regular), SortKey::CustomOrder) << PhotoIds{4, 2, 5, 1};
        QTest::newRow("custom order of a collection, descending")
            << sorted(source(SourceKind::Collection, fx.regular), SortKey::CustomOrder, false)
            << PhotoIds{1, 5, 2, 4};
        QTest::newRow("custom order of the quick collection")
            << sorted(source(SourceKind::QuickCollection), SortKey::CustomOrder) << PhotoIds{3, 6};
        // Only a collection with stored positions has a custom order. Smart collections and sets
        // fall back to capture time, and the requested direction still applies.
        QTest::newRow("custom order of a smart collection is capture time")
            << sorted(source(SourceKind::Collection, fx.rated0), SortKey::CustomOrder, false) << PhotoIds{6, 5};
        QTest::newRow("custom order of a set is capture time")
            << sorted(source(SourceKind::Collection, fx.set), SortKey::CustomOrder) << PhotoIds{2, 1, 4, 5, 6};
        Query collapsedCustom = sorted(source(SourceKind::QuickCollection), SortKey::CustomOrder);
        collapsedCustom.collapseStacks = true;
        // Photo 6 is at stack position 1, so collapsing removes it from the quick collection and
        // leaves 3.
        QTest::newRow("custom order with collapsed stacks") << collapsedCustom << PhotoIds{3};
        QTest::newRow("custom order filtered")
            << [] {
                   Query q = sorted(source(SourceKind::Collection, fx.regular), SortKey::CustomOrder);
                   // Drops photo 5, rated 0, from the order 4, 2, 5, 1 without disturbing the
                   // rest.
                   q.filter.addRule(FilterField::Rating, FilterOp::Greater, 2);
                   return q;
               }()
            << PhotoIds{4, 2, 1};
    }

    void sorting()
    {
        QFETCH(Query, query);
        QFETCH(PhotoIds, expected);
        QCOMPARE(m_catalog->query(query), expected);
        QCOMPARE(m_catalog->count(query), expected.size());
    }

    void matchModes_data()
    {
        QTest::addColumn<Query>("query");
        QTest::addColumn<PhotoIds>("expected");

        Query none;
        none.filter.match = MatchMode::None;
        // The row stores a copy of the query, so the rule added to `none` further down does not
        // change this row.
        QTest::newRow("empty none group matches every photo") << none << PhotoIds{3, 2, 1, 4, 5, 6};
        Query any;
        any.filter.match = MatchMode::Any;
        QTest::newRow("empty any group matches every photo") << any << PhotoIds{3, 2, 1, 4, 5, 6};
        // Photos 1, 4, 5 and 6 satisfy the rule and are excluded. For photo 3 the comparison with
        // a missing time is NULL in SQL, and NOT NULL is still NULL, so it is left out too and
        // only photo 2 remains.
        none.filter.addRule(FilterField::CaptureDate, FilterOp::GreaterOrEqual, QStringLiteral("2023"));
        QTest::newRow("none with a rule: a photo without the column is out in both forms")
            << none << PhotoIds{2};
        any.filter.addRule(FilterField::Rating, FilterOp::Equals, 5);
        any.filter.addRule(FilterField::Flag, FilterOp::Equals, QStringLiteral("rejected"));
        QTest::newRow("any of two rules") << any << PhotoIds{3, 2};
        Query all;
        all.filter.addRule(FilterField::Rating, FilterOp::Equals, 3);
        // The rating rule leaves 1, 3 and 4. Photo 3 is missing but passes the inner group as a
        // CR3 file, while 1 and 4 pass it because they are not missing.
        RuleGroup sub;
        sub.match = MatchMode::Any;
        sub.addRule(FilterField::FileType, FilterOp::Equals, QStringLiteral("cr3"));
        sub.addRule(FilterField::Missing, FilterOp::Equals, false);
        all.filter.groups.append(sub);
        QTest::newRow("all with a nested any") << all << PhotoIds{3, 1, 4};
        Query rule;
        rule.filter.addRule(FilterField::Collection, FilterOp::Equals, fx.set);
        QTest::newRow("collection rule naming a set") << rule << PhotoIds{2, 1, 4, 5, 6};
        Query notIn;
        notIn.filter.addRule(FilterField::Collection, FilterOp::NotEquals, fx.regular);
        QTest::newRow("collection rule not equals") << notIn << PhotoIds{3, 6};
        Query twelve;
        // Twelve levels below the query's own group is the deepest filter accepted; failures_data
        // has the matching row with thirteen.
        twelve.filter = nested(12);
        QTest::newRow("groups nested twelve deep") << twelve << PhotoIds{3, 2, 1, 4, 5, 6};
    }

    void matchModes()
    {
        QFETCH(Query, query);
        QFETCH(PhotoIds, expected);
        QCOMPARE(m_catalog->query(query), expected);
        QCOMPARE(m_catalog->lastError(), QString());
        QCOMPARE(m_catalog->count(query), expected.size());
    }

    void failures_data()
    {
        QTest::addColumn<Query>("query");
        QTest::addColumn<QString>("message");

        // One message covers nested groups, nested sets and smart collections that refer back to
        // themselves, since each of them ends at the depth limit.
        const QString tooDeep =
            QStringLiteral("The filter is nested too deeply (does a smart collection refer to itself?).");
        QTest::newRow("smart collection that names itself")
            << source(SourceKind::Collection, fx.selfRef) << tooDeep;
        Query ruleToSelf;
        ruleToSelf.filter.addRule(FilterField::Collection, FilterOp::Equals, fx.selfRef);
        QTest::newRow("rule naming a self-referencing smart collection") << ruleToSelf << tooDeep;
        QTest::newRow("smart collections that name each other in a loop")
            << source(SourceKind::Collection, fx.loopA) << tooDeep;
        QTest::newRow("smart collection that names itself in eight rules")
            << source(SourceKind::Collection, fx.selfMany) << tooDeep;
        QTest::newRow("the other end of the loop") << source(SourceKind::Collection, fx.loopB) << tooDeep;
        Query thirteen;
        thirteen.filter = nested(13);
        QTest::newRow("groups nested thirteen deep") << thirteen << tooDeep;
        QTest::newRow("sets nested thirteen deep") << source(SourceKind::Collection, fx.setChain[0]) << tooDeep;
        QTest::newRow("collection that does not exist")
            << source(SourceKind::Collection, 99999) << QStringLiteral("The collection does not exist.");
        QTest::newRow("collection 0") << source(SourceKind::Collection, 0)
                                      << QStringLiteral("The collection does not exist.");
        Query ruleZero;
        ruleZero.filter.addRule(FilterField::Collection, FilterOp::Equals, 0);
        QTest::newRow("collection rule with 0") << ruleZero << QStringLiteral("The collection does not exist.");
        QTest::newRow("unknown source") << source(SourceKind(7)) << QStringLiteral("unknown source");
        // Custom order looks at the source as well, so this checks that a bad source kind is still
        // reported when that sort is chosen.
        QTest::newRow("unknown source with custom order")
            << sorted(source(SourceKind(-1)), SortKey::CustomOrder) << QStringLiteral("unknown source");
        QTest::newRow("unknown collection kind")
            << source(SourceKind::Collection, fx.oddKind) << QStringLiteral("unknown collection kind");
        // Both rules are invalid on their own: Contains does not apply to a rating, and "high" is
        // no ISO number. The message must come from the rule added first.
        Query first;
        first.filter.addRule(FilterField::Rating, FilterOp::Contains, 3);
        first.filter.addRule(FilterField::Iso, FilterOp::Equals, QStringLiteral("high"));
        QTest::newRow("the first failure's message stays")
            << first << QStringLiteral("The filter rule \"rating contains\" is not supported.");
        Query sourceFirst = source(SourceKind::Collection, 99999);
        sourceFirst.filter.addRule(FilterField::Iso, FilterOp::Equals, QStringLiteral("high"));
        QTest::newRow("the source fails before the filter")
            << sourceFirst << QStringLiteral("The collection does not exist.");
    }

    void failures()
    {
        QFETCH(Query, query);
        QFETCH(QString, message);
        // A failed query returns an empty list and a failed count returns 0, so the message is the
        // only sign of the failure.
        QCOMPARE(m_catalog->query(query), PhotoIds{});
        QCOMPARE(m_catalog->lastError(), message);
        QCOMPARE(m_catalog->count(query), 0);
        QCOMPARE(m_catalog->lastError(), message);
        // A query that runs afterwards clears the message.
        QCOMPARE(m_catalog->count(Query()), 6);
        QCOMPARE(m_catalog->lastError(), QString());
        // Fails once more so that the next successful call is a query. Together with the count
        // above, this shows that either kind of call clears the message.
        QCOMPARE(m_catalog->query(query), PhotoIds{});
        QCOMPARE(m_catalog->query(source(SourceKind::PreviousImport)), (PhotoIds{4, 5, 6}));
        QCOMPARE(m_catalog->lastError(), QString());
    }

    // An empty result and a failed query are told apart by the last error.
    void emptyResultIsNoFailure()
    {
        Query query;
        // The highest rating in the fixture is 5, so the rule is valid but matches nothing.
        query.filter.addRule(FilterField::Rating, FilterOp::Greater, 5);
        QCOMPARE(m_catalog->query(query), PhotoIds{});
        QCOMPARE(m_catalog->lastError(), QString());
        QCOMPARE(m_catalog->count(query), 0);
        QCOMPARE(m_catalog->lastError(), QString());
    }

    // The statement's parts, on a connection of its own.
    void statementText_data()
    {
        QTest::addColumn<Query>("query");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("where");
        QTest::addColumn<QVariantList>("values");
        QTest::addColumn<QString>("orderBy");

        // The source and the filter each contribute a parenthesized condition. With nothing to
        // restrict, each is the constant 1, so the statement keeps the same shape.
        QTest::newRow("default query") << Query() << QStringLiteral("photos p") << QStringLiteral("(1) AND (1)")
                                       << QVariantList{} << QStringLiteral("p.capture_time ASC, p.id ASC");
        Query folder = sorted(source(SourceKind::Folder, 12, false), SortKey::Rating, false);
        folder.collapseStacks = true;
        // The bounds are given in reverse, and the expected values show them put in order and
        // bound as the doubles 3.0 and 5.0. The folder id comes before them because its
        // placeholder comes first in the WHERE text.
        folder.filter.addRule(FilterField::Rating, FilterOp::Between, QVariantList{5, 3});
        QTest::newRow("folder, rating between, collapsed, descending")
            << folder << QStringLiteral("photos p")
            << QStringLiteral("(p.folder_id = ?) AND ((p.rating >= ? AND p.rating <= ?))"
                              " AND (p.stack_id = 0 OR p.stack_position = 0)")
            << QVariantList{qint64(12), 3.0, 5.0}
            << QStringLiteral("p.rating DESC, p.capture_time DESC, p.id DESC");
        Query none;
        none.filter.match = MatchMode::None;
        // A yes/no rule without a value means yes. The rule set to false is negated by itself, and
        // the None group then negates the OR of both, with no values to bind.
        none.filter.addRule(FilterField::IsRaw, FilterOp::Equals);
        none.filter.addRule(FilterField::HasGps, FilterOp::Equals, false);
        QTest::newRow("none group of two yes/no rules")
            << none << QStringLiteral("photos p")
            << QStringLiteral("(1) AND (NOT ((p.is_raw != 0) OR (NOT (p.has_gps != 0))))") << QVariantList{}
            << QStringLiteral("p.capture_time ASC, p.id ASC");
    }

    void statementText()
    {
        QFETCH(Query, query);
        QFETCH(QString, from);
        QFETCH(QString, where);
        QFETCH(QVariantList, values);
        QFETCH(QString, orderBy);
        // Only builds the parts of the statement; nothing is run, so the comparisons depend on the
        // exact text, including parentheses and spaces.
        const QuerySql sql = buildQuerySql(*m_catalog, query);
        QVERIFY(sql.ok);
        QCOMPARE(sql.from, from);
        QCOMPARE(sql.fromValues, QVariantList{});
        QCOMPARE(sql.where, where);
        QCOMPARE(sql.whereValues, values);
        QCOMPARE(sql.orderBy, orderBy);
    }

    void customOrderJoin()
    {
        const QuerySql sql = buildQuerySql(*m_catalog, sorted(source(SourceKind::QuickCollection), SortKey::CustomOrder));
        QVERIFY(sql.ok);
        // Membership is expressed by the join, which also makes cp.position available for sorting.
        // The WHERE part therefore stays at its constants, and the collection id goes into
        // fromValues, apart from the WHERE values, because its placeholder stands earlier in the
        // statement.
        QCOMPARE(sql.from,
                 QStringLiteral("photos p JOIN collection_photos cp ON cp.photo_id = p.id AND cp.collection_id = ?"));
        QCOMPARE(sql.fromValues, QVariantList{fx.quick});
        QCOMPARE(sql.where, QStringLiteral("(1) AND (1)"));
        QCOMPARE(sql.orderBy, QStringLiteral("cp.position ASC, p.id ASC"));
    }

    void helpers()
    {
        QCOMPARE(orderByText({QStringLiteral("a"), QStringLiteral("b")}, false), QStringLiteral("a DESC, b DESC"));
        QCOMPARE(orderByText({}, true), QString());
        // Negation wraps the text in NOT and leaves the bound values as they were, so placeholders
        // and values still match.
        const SqlClause negated = negateClause({QStringLiteral("x = ?"), {1}});
        QCOMPARE(negated.sql, QStringLiteral("NOT (x = ?)"));
        QCOMPARE(negated.values, QVariantList{1});
        // fail() uses no catalog, so a null one is enough here. It returns the condition "0",
        // which matches no row and binds nothing, and a second failure leaves the first message in
        // place.
        QueryBuilder builder(nullptr);
        QCOMPARE(builder.fail(QStringLiteral("first")).sql, QStringLiteral("0"));
        QCOMPARE(builder.fail(QStringLiteral("second")).values, QVariantList{});
        QCOMPARE(builder.ok, false);
        QCOMPARE(builder.error, QStringLiteral("first"));
    }
};

PK_TEST_CLASS(QuerySqlTest)
#include "tst_querysql.moc"
