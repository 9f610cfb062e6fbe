// Library queries on a generated photographer's catalog of 500,000 photos:
// the statements behind the Library's photo list, its counts and its text
// search. The catalog is generated once per run into a temporary folder; the
// query plans SQLite chooses are printed before the timings.
#include "benchcatalog.h"

#include "catalog/catalog.h"
#include "catalog/catalog_p.h"
#include "catalog/querysql.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace pk::catalog;

namespace {

// Times catalog queries with Google Benchmark, each benchmark building a Query and handing it to
// runQuery or runCount, or building the SQL itself through CatalogPrivate to time one part of the
// work. They share one catalog through the library pointer, which main sets before it starts the
// benchmarks. main generates the catalog, times the first query on it, prints plans from a
// separate read-only connection, and only then runs the benchmarks. That order matters, since an
// earlier query would warm the cache and spoil the cold figure.
constexpr int photoCount = 500000;

// Borrowed from the unique_ptr in main, which outlives the benchmark runs. Null until main sets
// it, so nothing may use it during static initialization, when the BENCHMARK lines only register
// their functions.
pk::bench::GeneratedCatalog *library = nullptr;

// Sets no sort key, so the order comes from Query's default; changing that default changes what
// the benchmarks and plans built on this query measure.
Query ratingByCaptureTime()
{
    Query query;
    query.filter.addRule(FilterField::Rating, FilterOp::GreaterOrEqual, 4);
    return query;
}

Query anyTextContains(const QString &text)
{
    Query query;
    query.filter.addRule(FilterField::AnyText, FilterOp::Contains, text);
    return query;
}

// Timings are of a connection that has run the query before (the Library
// re-runs its query on every change); main() reports the first, cold run.
void runQuery(benchmark::State &state, const Query &query)
{
    // Untimed first run: work before the state loop is not measured, so its cache misses stay out
    // of the figure.
    library->catalog->query(query);
    qsizetype found = 0;
    for (auto _ : state) {
        const PhotoIds ids = library->catalog->query(query);
        found = ids.size();
        // Makes the result count as used, so the optimizer can't drop the work that produced it.
        benchmark::DoNotOptimize(ids.constData());
    }
    // Read once after the loop, outside the timing. An error here makes the benchmark report a
    // failure instead of a time that could come from a query that stopped early.
    if (!library->catalog->lastError().isEmpty())
        state.SkipWithError(library->catalog->lastError().toUtf8().constData());
    // The count from the last iteration, shown beside the time: a changed number means the two
    // timings compared different results.
    state.counters["photos"] = double(found);
}

// Counterpart of runQuery for count(), which returns a number rather than the ids, so no list of
// photos reaches the caller.
void runCount(benchmark::State &state, const Query &query)
{
    library->catalog->count(query);
    int found = 0;
    for (auto _ : state) {
        found = library->catalog->count(query);
        benchmark::DoNotOptimize(found);
    }
    if (!library->catalog->lastError().isEmpty())
        state.SkipWithError(library->catalog->lastError().toUtf8().constData());
    state.counters["photos"] = double(found);
}

void BM_RatingFilterSortedByCaptureTime(benchmark::State &state)
{
    runQuery(state, ratingByCaptureTime());
}
BENCHMARK(BM_RatingFilterSortedByCaptureTime)->Unit(benchmark::kMillisecond);

void BM_CountRatingFilter(benchmark::State &state)
{
    runCount(state, ratingByCaptureTime());
}
BENCHMARK(BM_CountRatingFilter)->Unit(benchmark::kMillisecond);

void BM_CountAllPhotos(benchmark::State &state)
{
    // A Query with no filter rule, the baseline for the filtered counts.
    runCount(state, Query());
}
BENCHMARK(BM_CountAllPhotos)->Unit(benchmark::kMillisecond);

void BM_AnyTextContainsKeyword(benchmark::State &state)
{
    runQuery(state, anyTextContains(QStringLiteral("beach")));
}
BENCHMARK(BM_AnyTextContainsKeyword)->Unit(benchmark::kMillisecond);

// The yardstick of the one above: the same query with the text rule's
// keyword match left inside the statement (how the catalog ran it before it
// gathered the matched photos first).
void BM_AnyTextContainsKeywordInStatement(benchmark::State &state)
{
    const CatalogPrivate *d = CatalogPrivate::get(library->catalog.get());
    const Query query = anyTextContains(QStringLiteral("beach"));
    qsizetype found = 0;
    for (auto _ : state) {
        // Without the third argument no sets are gathered, so the text match stays in the SQL.
        // Building the statement is inside the loop because Catalog::query's time is the one to
        // compare with.
        const QuerySql sql = buildQuerySql(d, query);
        QSqlQuery statement = d->newQuery();
        PhotoIds ids;
        // The three-argument arg() fills all places in one pass, so a percent sign and digit
        // inside one SQL part is not replaced by the next. The values of FROM go before those of
        // WHERE, as the parts stand in the statement. If either step fails, ids stays empty and
        // the count is 0.
        if (sql.ok
            && d->runQuery(statement,
                           QStringLiteral("SELECT p.id FROM %1 WHERE %2 ORDER BY %3").arg(sql.from, sql.where, sql.orderBy),
                           sql.fromValues + sql.whereValues)) {
            while (d->nextRow(statement))
                ids.append(statement.value(0).toLongLong());
        }
        found = ids.size();
        benchmark::DoNotOptimize(ids.constData());
    }
    if (!d->lastError.isEmpty())
        state.SkipWithError(d->lastError.toUtf8().constData());
    state.counters["photos"] = double(found);
}
BENCHMARK(BM_AnyTextContainsKeywordInStatement)->Unit(benchmark::kMillisecond);

// The parts of BM_AnyTextContainsKeyword: gathering the matched photos
// alone, and the whole query with the statement's rows read through SQLite
// directly rather than through the Qt driver.
void BM_AnyTextGatherOnly(benchmark::State &state)
{
    const CatalogPrivate *d = CatalogPrivate::get(library->catalog.get());
    const Query query = anyTextContains(QStringLiteral("beach"));
    for (auto _ : state) {
        // New in each iteration, so the gathering is repeated every time. The SQL built from it is
        // never run here.
        PhotoIdSets sets;
        const QuerySql sql = buildQuerySql(d, query, &sets);
        benchmark::DoNotOptimize(sql.ok);
    }
    if (!d->lastError.isEmpty())
        state.SkipWithError(d->lastError.toUtf8().constData());
}
BENCHMARK(BM_AnyTextGatherOnly)->Unit(benchmark::kMillisecond);

void BM_AnyTextRowsThroughSqlite(benchmark::State &state)
{
    const CatalogPrivate *d = CatalogPrivate::get(library->catalog.get());
    const Query query = anyTextContains(QStringLiteral("beach"));
    qsizetype found = 0;
    for (auto _ : state) {
        PhotoIdSets sets;
        const QuerySql sql = buildQuerySql(d, query, &sets);
        // Made after buildQuerySql has filled the sets and kept alive while the rows are read.
        // Declared after sets, it is destroyed before them, so the pointer it was given stays
        // valid for its whole life.
        const ActivePhotoSets active(&sets);
        PhotoIds ids;
        if (sql.ok)
            forEachIdRow(d, QStringLiteral("SELECT p.id FROM %1 WHERE %2 ORDER BY %3").arg(sql.from, sql.where, sql.orderBy),
                         sql.fromValues + sql.whereValues, [&ids](qint64 id) { ids.append(id); });
        found = ids.size();
        benchmark::DoNotOptimize(ids.constData());
    }
    if (!d->lastError.isEmpty())
        state.SkipWithError(d->lastError.toUtf8().constData());
    state.counters["photos"] = double(found);
}
BENCHMARK(BM_AnyTextRowsThroughSqlite)->Unit(benchmark::kMillisecond);

void BM_AnyTextSortedByFileName(benchmark::State &state)
{
    Query query = anyTextContains(QStringLiteral("beach"));
    query.sort = SortKey::FileName;
    runQuery(state, query);
}
BENCHMARK(BM_AnyTextSortedByFileName)->Unit(benchmark::kMillisecond);

// Sorted by a column no index holds.
void BM_AnyTextSortedByPick(benchmark::State &state)
{
    Query query = anyTextContains(QStringLiteral("beach"));
    query.sort = SortKey::Pick;
    runQuery(state, query);
}
BENCHMARK(BM_AnyTextSortedByPick)->Unit(benchmark::kMillisecond);

void BM_AnyTextCollapsedWithRating(benchmark::State &state)
{
    Query query = anyTextContains(QStringLiteral("beach"));
    query.filter.addRule(FilterField::Rating, FilterOp::GreaterOrEqual, 2);
    query.collapseStacks = true;
    runQuery(state, query);
}
BENCHMARK(BM_AnyTextCollapsedWithRating)->Unit(benchmark::kMillisecond);

void BM_CountAnyText(benchmark::State &state)
{
    runCount(state, anyTextContains(QStringLiteral("beach")));
}
BENCHMARK(BM_CountAnyText)->Unit(benchmark::kMillisecond);

// A text few photos hold: their ids are listed in the statement.
void BM_AnyTextContainsRareText(benchmark::State &state)
{
    runQuery(state, anyTextContains(QStringLiteral("Title 1234")));
}
BENCHMARK(BM_AnyTextContainsRareText)->Unit(benchmark::kMillisecond);

void BM_AllPhotosSortedByCaptureTime(benchmark::State &state)
{
    runQuery(state, Query());
}
BENCHMARK(BM_AllPhotosSortedByCaptureTime)->Unit(benchmark::kMillisecond);

void BM_FolderTreeCollapsedStacks(benchmark::State &state)
{
    Query query;
    query.kind = SourceKind::Folder;
    // The id is read according to kind, so the two must be set together; here it is the generated
    // root folder.
    query.id = library->generated.rootFolder;
    query.collapseStacks = true;
    runQuery(state, query);
}
BENCHMARK(BM_FolderTreeCollapsedStacks)->Unit(benchmark::kMillisecond);

void BM_KeywordTree(benchmark::State &state)
{
    Query query;
    query.kind = SourceKind::Keyword;
    query.id = library->generated.topKeyword;
    runQuery(state, query);
}
BENCHMARK(BM_KeywordTree)->Unit(benchmark::kMillisecond);

void BM_CollectionSetWithSmartCollection(benchmark::State &state)
{
    Query query;
    query.kind = SourceKind::Collection;
    query.id = library->generated.collectionSet;
    runQuery(state, query);
}
BENCHMARK(BM_CollectionSetWithSmartCollection)->Unit(benchmark::kMillisecond);

void BM_QuickCollectionCustomOrder(benchmark::State &state)
{
    Query query;
    // No id is set, unlike the folder, keyword and collection queries.
    query.kind = SourceKind::QuickCollection;
    query.sort = SortKey::CustomOrder;
    runQuery(state, query);
}
BENCHMARK(BM_QuickCollectionCustomOrder)->Unit(benchmark::kMillisecond);

void BM_CaptureMonthSortedByFileName(benchmark::State &state)
{
    Query query;
    query.sort = SortKey::FileName;
    query.filter.addRule(FilterField::CaptureDate, FilterOp::Equals, QStringLiteral("2020-05"));
    runQuery(state, query);
}
BENCHMARK(BM_CaptureMonthSortedByFileName)->Unit(benchmark::kMillisecond);

// The plan SQLite picks for one query, as the note about speed shows it;
// with gathered, for the statement Catalog::query runs (photoset_p.h).
void printPlan(const char *title, const Query &query, bool gathered = false)
{
    // A connection of its own on the same file, so the plans are made apart from the catalog being
    // timed. If it can't be opened, this plan is left out and the program goes on.
    CatalogPrivate d(nullptr);
    QString error;
    if (!d.open(library->catalog->path(), OpenMode::ReadOnly, &error))
        return;
    PhotoIdSets sets;
    // A null pointer keeps the text match inside the statement; passing the sets gives the
    // gathered form.
    const QuerySql sql = buildQuerySql(&d, query, gathered ? &sets : nullptr);
    QSqlQuery plan = d.newQuery();
    std::fprintf(stderr, "-- %s\n", title);
    if (sql.ok
        && d.runQuery(plan,
                      QStringLiteral("EXPLAIN QUERY PLAN SELECT p.id FROM %1 WHERE %2 ORDER BY %3")
                          .arg(sql.from, sql.where, sql.orderBy),
                      sql.fromValues + sql.whereValues)) {
        // Column 3 of SQLite's query plan rows is the readable detail text; the ones before it are
        // numeric ids.
        while (plan.next())
            std::fprintf(stderr, "   %s\n", qPrintable(plan.value(3).toString()));
    }
    d.close();
}

} // namespace

int main(int argc, char **argv)
{
    // Must exist before the catalog is opened, because Qt loads its SQL drivers as plugins.
    QCoreApplication app(argc, argv);
    const std::unique_ptr<pk::bench::GeneratedCatalog> generated = pk::bench::generateCatalog(photoCount);
    if (!generated)
        return 1;
    library = generated.get();
    QElapsedTimer timer;
    timer.start();
    // Must stay the first query on the catalog: printPlan or a benchmark ahead of it would leave
    // pages cached.
    const qsizetype cold = generated->catalog->query(ratingByCaptureTime()).size();
    std::fprintf(stderr, "first (cold) run of the rating filter: %lld ms for %lld photos\n",
                 static_cast<long long>(timer.elapsed()), static_cast<long long>(cold));
    printPlan("rating filter sorted by capture time", ratingByCaptureTime());
    printPlan("any text contains, the keyword match inside the statement", anyTextContains(QStringLiteral("beach")));
    printPlan("any text contains, the matched photos gathered first", anyTextContains(QStringLiteral("beach")),
              true);

    // Removes the flags it knows from argv, so whatever the next check still finds there is a
    // mistyped option and ends the run with 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Closes the catalog while the rest of generated still exists. No benchmark may run after
    // this, as library still points to the object.
    generated->catalog.reset();
    return 0;
}
