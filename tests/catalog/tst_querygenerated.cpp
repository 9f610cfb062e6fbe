// Queries over a generated photographer's catalog: the generator makes what
// it promises, and properties that must hold on any data do (counts equal the
// lists, descending is ascending reversed, a smart collection equals its
// filter, a set equals the union of its children), and text rules whose
// matched photos are gathered before the statement runs select what the
// statement alone selects.
#include "catalog/catalog.h"
#include "catalog/catalog_p.h"
#include "catalog/querysql.h"
#include "catalogfixture.h"
#include "librarygenerator.h"
#include "testmain.h"

#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace pk::catalog;

// The slots share one generated catalog, which initTestCase builds before any row function runs,
// so those functions may already use ids from m_library. The shared catalog is only read; the one
// test that writes generates a smaller library of its own. Expected results come from plain SQL
// over a separate connection or from a second query that must agree.
class QueryGeneratedTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Holds the counts and ids the generator reported. Tests take ids from here instead of fixed
    // numbers.
    pk::test::GeneratedLibrary m_library;
    // Declared after m_dir, so it is destroyed first and the database is closed before its
    // directory is removed.
    std::unique_ptr<Catalog> m_catalog;

    // Runs one statement on a fresh connection, past the catalog's own query code. It returns -1
    // when no valid value comes back, which no count can equal and which also fails the "greater
    // than" checks.
    qint64 scalar(const QString &sql)
    {
        pk::test::RawDb raw(m_catalog->path());
        const QVariant value = raw.value(sql);
        return value.isValid() ? value.toLongLong() : -1;
    }

    // The ids the statement with every text rule left inside it selects, run
    // on a connection of its own; {-1} when it cannot run.
    static PhotoIds statementIds(const Catalog &catalog, const Query &query, qint64 offset = 0, qint64 limit = -1)
    {
        // Leaving out the third argument keeps the text rules inside the statement. That makes
        // this the reference the gathered forms are measured against.
        const QuerySql sql = buildQuerySql(catalog, query);
        if (!sql.ok)
            return {-1};
        pk::test::RawDb raw(catalog.path());
        // The values are bound by position, so their order has to follow the text: those of FROM,
        // those of WHERE, then limit before offset. The parameters of this method come the other
        // way round, offset first. SQLite reads a limit of -1 as no limit.
        const QList<QVariantList> rows =
            raw.rows(QStringLiteral("SELECT p.id FROM %1 WHERE %2 ORDER BY %3 LIMIT ? OFFSET ?")
                         .arg(sql.from, sql.where, sql.orderBy),
                     sql.fromValues + sql.whereValues + QVariantList{limit, offset});
        // The error is checked separately because a failed statement could otherwise pass for one
        // that matched no photo.
        if (!raw.error().isEmpty())
            return {-1};
        PhotoIds ids;
        for (const QVariantList &row : rows)
            ids.append(row.value(0).toLongLong());
        return ids;
    }

    static Query anyText(FilterOp op, const QString &text)
    {
        Query query;
        query.filter.addRule(FilterField::AnyText, op, text);
        return query;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QString path = m_dir.filePath(QStringLiteral("generated.pkcat"));
        // Everything below that mentions 3000 depends on this number.
        m_library = pk::test::generateLibrary(path, 3000);
        // A failure here makes Qt Test skip the remaining tests, so they need not check for a
        // missing catalog.
        QVERIFY2(m_library.ok, qPrintable(m_library.error));
        QString error;
        m_catalog = Catalog::open(path, &error);
        QVERIFY2(m_catalog, qPrintable(error));
    }

    // Closes the database while the temporary directory still exists. Some platforms refuse to
    // delete a file that is open.
    void cleanupTestCase() { m_catalog.reset(); }

    void generatorMakesWhatItPromises()
    {
        QCOMPARE(m_library.photos, 3000);
        QCOMPARE(m_catalog->count(Query()), 3000);
        QCOMPARE(m_library.keywords, 600);
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM keywords")), qint64(600));
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM photo_keywords")), qint64(m_library.keywordAssignments));
        // The bounds are loose: for 3000 photos they allow between about 1.3 and 2.7 keywords per
        // photo. The exact number is checked against the table just above.
        QVERIFY(m_library.keywordAssignments > 4000 && m_library.keywordAssignments < 8000);
        // A stack_id of 0 means that the photo is in no stack, so it is kept out of the count;
        // otherwise it would add one stack too many.
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(DISTINCT stack_id) FROM photos WHERE stack_id != 0")),
                 qint64(m_library.stacks));
        QVERIFY(m_library.stacks > 10);
        QVERIFY(scalar(QStringLiteral("SELECT COUNT(*) FROM photos WHERE master_id != 0")) > 5);
        QVERIFY(scalar(QStringLiteral("SELECT COUNT(*) FROM photos WHERE capture_time IS NULL")) > 5);
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(DISTINCT rating) FROM photos")), qint64(6));
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(DISTINCT flag) FROM photos")), qint64(3));
        // COUNT(DISTINCT ...) skips NULL, so photos without a camera model would not add a
        // thirteenth value.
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
        // Keys 10 and 11 are left out, the latter being CustomOrder, which other tests here use
        // with the quick collection.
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
        // The id set above matters only in the second pass, where the kind is Collection.
        for (SourceKind kind : {SourceKind::AllPhotos, SourceKind::Collection}) {
            query.kind = kind;
            const PhotoIds ascending = m_catalog->query(query);
            query.ascending = false;
            PhotoIds descending = m_catalog->query(query);
            // The query is reused for the next kind, which must start out ascending again.
            query.ascending = true;
            QVERIFY(!ascending.isEmpty());
            std::reverse(descending.begin(), descending.end());
            // This holds only if ties are reversed too. If photos 1 and 2 share a rating and come
            // as 1, 2 going up, they must come as 2, 1 going down; a tie-break fixed in one
            // direction would fail here.
            QCOMPARE(descending, ascending);
            // A join that yields a photo twice would still pass the reversal check, so duplicates
            // are ruled out separately.
            QCOMPARE(QSet<qint64>(ascending.begin(), ascending.end()).size(), ascending.size());
        }
    }

    void smartCollectionEqualsItsFilter()
    {
        Query smart;
        smart.kind = SourceKind::Collection;
        smart.id = m_library.smartCollection;
        Query filter;
        // These two rules have to stay the same as those the generator stores in its smart
        // collection. Both queries keep the default sort, so the lists must agree in order as
        // well.
        filter.filter.addRule(FilterField::Rating, FilterOp::GreaterOrEqual, 4);
        filter.filter.addRule(FilterField::Flag, FilterOp::Equals, QStringLiteral("pick"));
        const PhotoIds ids = m_catalog->query(smart);
        // Without this check, two empty lists would count as agreement.
        QVERIFY(ids.size() > 10);
        QCOMPARE(ids, m_catalog->query(filter));
        QCOMPARE(m_catalog->count(smart), ids.size());
    }

    void setIsTheUnionOfItsChildren()
    {
        Query set;
        set.kind = SourceKind::Collection;
        set.id = m_library.collectionSet;
        // The expected list is sorted by id further down, so the test relies on added order being
        // id order in this catalog.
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
        // A photo may be in several children but must appear once in the set's result, hence a
        // union and not a sum of the parts.
        QSet<qint64> united;
        for (qint64 child : children) {
            // The copy keeps the kind and the sort, so only the id changes from child to child.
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
        // With stacks collapsed, the count has to leave out the same hidden photos as the list.
        // Counting all rows of the source would be too high.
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
        // An empty list would match a count of 0 and prove nothing, so each row must select at
        // least one photo.
        QVERIFY(!ids.isEmpty());
        QCOMPARE(m_catalog->count(query), ids.size());
        QCOMPARE(m_catalog->lastError(), QString());
    }

    // How Catalog::query tests the text rules: "set" (the photos gathered
    // into a set the statement reads), "listed" (their ids in the
    // statement), "gathered" (either) or "statement" (the rule left inside
    // it).
    void gatheredTextSelectsWhatTheStatementSelects_data()
    {
        QTest::addColumn<Query>("query");
        QTest::addColumn<QString>("form");

        const Query beach = anyText(FilterOp::Contains, QStringLiteral("beach"));
        QTest::newRow("any text contains beach") << beach << "set";
        Query descending = beach;
        descending.ascending = false;
        QTest::newRow("descending") << descending << "set";
        // Capture time is missing from this list because it is the default sort, which the first
        // row already covers.
        for (SortKey key : {SortKey::AddedOrder, SortKey::EditTime, SortKey::FileName, SortKey::Rating,
                            SortKey::Pick, SortKey::Label, SortKey::AspectRatio}) {
            Query sorted = beach;
            sorted.sort = key;
            QTest::newRow(qPrintable(QStringLiteral("sorted by %1").arg(sortKeyName(key)))) << sorted << "set";
        }
        Query collapsed = beach;
        collapsed.collapseStacks = true;
        QTest::newRow("stacks collapsed") << collapsed << "set";
        Query rated = beach;
        rated.filter.addRule(FilterField::Rating, FilterOp::GreaterOrEqual, 3);
        rated.collapseStacks = true;
        QTest::newRow("with a rating rule, stacks collapsed") << rated << "set";
        Query either = beach;
        either.filter.match = MatchMode::Any;
        either.filter.addRule(FilterField::Flag, FilterOp::Equals, QStringLiteral("pick"));
        QTest::newRow("any of it or picked") << either << "set";
        Query none = beach;
        // A gathered set only replaces the test for one rule. The negation of the group still has
        // to be applied around it, or this row would return exactly the photos it should leave
        // out.
        none.filter.match = MatchMode::None;
        QTest::newRow("none group") << none << "set";
        QTest::newRow("not contains") << anyText(FilterOp::NotContains, QStringLiteral("beach")) << "set";
        QTest::newRow("starts with") << anyText(FilterOp::StartsWith, QStringLiteral("bea")) << "set";
        // The test does not fix which of the two gathered forms applies here, only that the rule
        // has left the statement.
        QTest::newRow("equals a keyword") << anyText(FilterOp::Equals, QStringLiteral("beach")) << "gathered";
        QTest::newRow("contains all") << anyText(FilterOp::ContainsAll, QStringLiteral("beach dog")) << "set";
        Query keywords;
        keywords.filter.addRule(FilterField::Keywords, FilterOp::Contains, QStringLiteral("sunset"));
        QTest::newRow("keywords contain") << keywords << "set";
        Query folder = beach;
        folder.kind = SourceKind::Folder;
        folder.id = m_library.rootFolder;
        QTest::newRow("folder tree") << folder << "set";
        Query quick = beach;
        quick.kind = SourceKind::QuickCollection;
        quick.sort = SortKey::CustomOrder;
        QTest::newRow("quick collection in custom order") << quick << "set";
        Query smart;
        smart.kind = SourceKind::Collection;
        // If the generator had no collection of this name, scalar would give -1 and the row would
        // fail instead of passing on an empty result.
        smart.id = scalar(QStringLiteral("SELECT id FROM collections WHERE name = 'Recent beaches'"));
        QTest::newRow("smart collection with a text rule") << smart << "set";
        QTest::newRow("a text few photos hold") << anyText(FilterOp::Contains, QStringLiteral("Title 12")) << "listed";
        QTest::newRow("a caption's words") << anyText(FilterOp::Contains, QStringLiteral("by the harbour"))
                                           << "listed";
        QTest::newRow("a text no photo holds") << anyText(FilterOp::Contains, QStringLiteral("zqxj")) << "listed";
        // Two characters are too few for the index, so nothing can be gathered and the rule stays
        // in the statement. The three characters of "bea" above are enough.
        QTest::newRow("a text too short for the index") << anyText(FilterOp::Contains, QStringLiteral("be"))
                                                        << "statement";
        Query title;
        title.filter.addRule(FilterField::Title, FilterOp::Contains, QStringLiteral("Title 1"));
        QTest::newRow("a rule over one column") << title << "statement";
    }

    void gatheredTextSelectsWhatTheStatementSelects()
    {
        QFETCH(Query, query);
        QFETCH(QString, form);

        // The form the catalog takes.
        PhotoIdSets sets;
        // Passing a place for the sets is what allows text rules to be gathered. The second call
        // omits it, and the two WHERE texts can then be compared.
        const QuerySql gathered = buildQuerySql(*m_catalog, query, &sets);
        QVERIFY2(gathered.ok, qPrintable(m_catalog->lastError()));
        const QuerySql alone = buildQuerySql(*m_catalog, query);
        QVERIFY(alone.ok);
        if (form == QLatin1String("set")) {
            QVERIFY(!sets.isEmpty());
            QVERIFY(gathered.where.contains(QLatin1String("pk_photo_in(?, p.id)")));
        } else if (form == QLatin1String("listed")) {
            QVERIFY(sets.isEmpty());
            // The rule as left in the statement looks up keywords through photo_keywords. If that
            // name is absent and no set was made, the matches must be in the statement as ids.
            QVERIFY(!gathered.where.contains(QLatin1String("photo_keywords")));
        } else if (form == QLatin1String("gathered")) {
            QVERIFY(!gathered.where.contains(QLatin1String("photo_keywords")));
        } else {
            QVERIFY(sets.isEmpty());
            // Identical text shows that offering the sets changes nothing for a rule that cannot
            // use them.
            QCOMPARE(gathered.where, alone.where);
        }

        const PhotoIds expected = statementIds(*m_catalog, query);
        // Rules out the failure marker first, so that a broken reference statement is not mistaken
        // for a result.
        QVERIFY(expected != PhotoIds{-1});
        const PhotoIds ids = m_catalog->query(query);
        QCOMPARE(m_catalog->lastError(), QString());
        QCOMPARE(ids, expected);
        QCOMPARE(m_catalog->count(query), expected.size());
        // Offset 7 and limit 25 ask for the eighth to the thirty-second photo. Paging depends on a
        // stable order, so a wrong tie-break in the gathered form could show here.
        QCOMPARE(m_catalog->queryPage(query, 7, 25), statementIds(*m_catalog, query, 7, 25));
        QCOMPARE(m_catalog->lastError(), QString());
    }

    void gatheredTextFollowsWrites()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("writes.pkcat"));
        // This test changes titles and keywords, so it works on its own copy. With the shared
        // catalog, the tests after it would see different data.
        const pk::test::GeneratedLibrary library = pk::test::generateLibrary(path, 400);
        QVERIFY2(library.ok, qPrintable(library.error));
        QString error;
        const std::unique_ptr<Catalog> catalog = Catalog::open(path, &error);
        QVERIFY2(catalog, qPrintable(error));
        const Query beach = anyText(FilterOp::Contains, QStringLiteral("beach"));
        PhotoIdSets sets;
        QVERIFY(buildQuerySql(*catalog, beach, &sets).ok);
        // Makes sure the query really takes the set form. Otherwise the test could pass without
        // touching gathered photos at all.
        QCOMPARE(sets.size(), 1);

        const PhotoIds before = catalog->query(beach);
        PhotoIds others;
        for (qint64 id : catalog->query(Query())) {
            if (!before.contains(id))
                others.append(id);
        }
        // Each of the three writes below needs a photo that does not match yet, so the growth can
        // be counted exactly.
        QVERIFY(others.size() >= 3);
        // The new title has a capital letter and "beach" as part of a longer word, and it still
        // has to match.
        QVERIFY(catalog->setTitle({others[0]}, QStringLiteral("Beachcomber")));
        // The bar separates the levels of the path. The id returned is that of the last level,
        // "Beach huts", whose name holds the text.
        const qint64 huts = catalog->ensureKeywordPath(QStringLiteral("Places|Beach huts"));
        QVERIFY(huts != 0);
        QVERIFY(catalog->assignKeyword({others[1]}, huts));
        const qint64 shore = catalog->ensureKeywordPath(QStringLiteral("Shore"));
        QVERIFY(catalog->assignKeyword({others[2]}, shore));
        // The photo is untouched by this step: "Shore" did not match when it was assigned, and
        // only the rename brings the text in. Anything remembered per photo must follow a change
        // of the keyword's name as well.
        QVERIFY(catalog->renameKeyword(shore, QStringLiteral("Beach front")));

        const PhotoIds after = catalog->query(beach);
        QCOMPARE(catalog->lastError(), QString());
        // Exactly three more means that each write took effect and that no earlier match was lost.
        QCOMPARE(after.size(), before.size() + 3);
        for (qsizetype i = 0; i < 3; ++i)
            QVERIFY(after.contains(others[i]));
        QCOMPARE(after, statementIds(*catalog, beach));
    }

    void setStatementWithoutItsSetsFails()
    {
        PhotoIdSets sets;
        const QuerySql sql = buildQuerySql(*m_catalog, anyText(FilterOp::Contains, QStringLiteral("beach")), &sets);
        QVERIFY(sql.ok);
        QCOMPARE(sets.size(), 1);
        const CatalogPrivate *d = CatalogPrivate::get(m_catalog.get());
        QSqlQuery statement = d->newQuery();
        const QString text = QStringLiteral("SELECT p.id FROM %1 WHERE %2").arg(sql.from, sql.where);
        // The error may surface when the statement is run or only when the first row is fetched,
        // so either step may fail.
        const bool ran = d->runQuery(statement, text, sql.fromValues + sql.whereValues) && d->nextRow(statement);
        QVERIFY(!ran);
        QVERIFY2(d->lastError.contains(QLatin1String("no such photo set")), qPrintable(d->lastError));
        // With its sets active it runs.
        const ActivePhotoSets active(&sets);
        QSqlQuery again = d->newQuery();
        QVERIFY(d->runQuery(again, text, sql.fromValues + sql.whereValues));
        QVERIFY(d->nextRow(again));
    }

    void photoIdSet_data()
    {
        QTest::addColumn<PhotoIds>("inserted");
        QTest::addColumn<PhotoIds>("absent");
        // 63 and 64 lie on either side of a 64-bit word boundary, and 5 is inserted twice. The
        // result must be 1, 5, 63, 64 with a size of 4.
        QTest::newRow("small ids") << PhotoIds{5, 1, 64, 63, 5} << PhotoIds{0, 2, 62, 65, 1000};
        // Two to the power of 27 and the number just below it straddle the limit of the bitmap;
        // the negative id and the very large one lie far outside. All must be found, and their
        // absent neighbours must not be, which would expose an id cut down to fewer bits.
        QTest::newRow("ids beyond the bitmap")
            << PhotoIds{qint64(1) << 40, -3, 7, (qint64(1) << 27) - 1, qint64(1) << 27}
            << PhotoIds{(qint64(1) << 40) + 1, -2, 6, (qint64(1) << 27) + 1};
        QTest::newRow("none") << PhotoIds{} << PhotoIds{0, 1, -1};
    }

    void photoIdSet()
    {
        QFETCH(PhotoIds, inserted);
        QFETCH(PhotoIds, absent);
        PhotoIdSet set;
        for (qint64 id : inserted)
            set.insert(id);
        PhotoIds expected = QSet<qint64>(inserted.begin(), inserted.end()).values();
        // QSet has no defined order, while ids() has to return ascending ids without repeats,
        // negative ones first.
        std::sort(expected.begin(), expected.end());
        QCOMPARE(set.size(), expected.size());
        QCOMPARE(set.ids(), expected);
        for (qint64 id : inserted)
            QVERIFY2(set.contains(id), qPrintable(QString::number(id)));
        for (qint64 id : absent)
            QVERIFY2(!set.contains(id), qPrintable(QString::number(id)));
    }

    void collapsedStacksLeaveOnlyTops()
    {
        Query collapsed;
        collapsed.collapseStacks = true;
        // Position 0 is the top of a stack, and a stack_id of 0 means no stack. A stack with
        // positions 0 to 3 therefore adds three hidden photos and leaves one showing.
        const qint64 hidden =
            scalar(QStringLiteral("SELECT COUNT(*) FROM photos WHERE stack_id != 0 AND stack_position != 0"));
        QVERIFY(hidden > 0);
        // The cast gives both sides the same type, which QCOMPARE needs.
        QCOMPARE(qint64(m_catalog->count(collapsed)), 3000 - hidden);
    }
};

PK_TEST_CLASS(QueryGeneratedTest)
#include "tst_querygenerated.moc"
