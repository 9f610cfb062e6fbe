// Search specs of the console program's tools: the parse of a six-key spec
// alone, and parse, query and first page of 100 ids on a generated catalog
// of 500,000 photos. Two yardsticks run beside them: reading the spec's JSON
// text (the work every tool call does before any check) and the catalog
// query of a plain rating filter.
#include "benchcatalog.h"

#include "catalog/catalog.h"
#include "headless/session/references.h"
#include "headless/session/searchspec.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace pk::catalog;

namespace {

constexpr int photoCount = 500000;

pk::bench::GeneratedCatalog *library = nullptr;

// Six keys: source, two filters, sort, direction and paging.
const QByteArray sixKeySpec = R"({"source":"all","rating":{">=":3},"date":{"from":"2019-01-01","to":"2021-12-31"},)"
                              R"("sort":"capture_time","ascending":false,"limit":100})";

// What the issue's figure names: rating, date and keyword filters, sorted by
// capture time, first page of 100.
const QByteArray pageSpec = R"({"rating":{">=":3},"date":{"from":"2019-01-01","to":"2021-12-31"},)"
                            R"("keywords":["beach"],"sort":"capture_time","limit":100})";

QJsonObject objectOf(const QByteArray &text)
{
    return QJsonDocument::fromJson(text).object();
}

void BM_YardstickReadSpecJson(benchmark::State &state)
{
    for (auto _ : state) {
        const QJsonObject object = objectOf(sixKeySpec);
        benchmark::DoNotOptimize(object.size());
    }
}
BENCHMARK(BM_YardstickReadSpecJson)->Unit(benchmark::kMicrosecond);

void BM_ParseSixKeySpec(benchmark::State &state)
{
    const QJsonObject spec = objectOf(sixKeySpec);
    for (auto _ : state) {
        Query query;
        int limit = 0;
        int offset = 0;
        QString error;
        const bool ok = pk::headless::parseSearch(spec, *library->catalog, query, limit, offset, &error);
        benchmark::DoNotOptimize(ok);
        if (!ok)
            state.SkipWithError(error.toUtf8().constData());
    }
}
BENCHMARK(BM_ParseSixKeySpec)->Unit(benchmark::kMicrosecond);

void BM_YardstickRatingQuery(benchmark::State &state)
{
    Query query;
    query.filter.addRule(FilterField::Rating, FilterOp::GreaterOrEqual, 4);
    for (auto _ : state) {
        const PhotoIds ids = library->catalog->query(query);
        benchmark::DoNotOptimize(ids.constData());
    }
}
BENCHMARK(BM_YardstickRatingQuery)->Unit(benchmark::kMillisecond);

// Timings are of a connection that has run the query before; main() reports
// the first, cold run.
void runFirstPage(benchmark::State &state, const QByteArray &text)
{
    qsizetype found = 0;
    for (auto _ : state) {
        Query query;
        int limit = 0;
        int offset = 0;
        QString error;
        if (!pk::headless::parseSearch(objectOf(text), *library->catalog, query, limit, offset, &error)) {
            state.SkipWithError(error.toUtf8().constData());
            break;
        }
        const PhotoIds ids = library->catalog->query(query);
        const PhotoIds first = ids.mid(offset, limit > 0 ? limit : -1);
        found = first.size();
        benchmark::DoNotOptimize(first.constData());
    }
    state.counters["ids"] = double(found);
}

void BM_ParseQueryFirstPage(benchmark::State &state)
{
    runFirstPage(state, pageSpec);
}
BENCHMARK(BM_ParseQueryFirstPage)->Unit(benchmark::kMillisecond);

// A keyword source is resolved by name against the whole keyword tree
// (100,000 keywords here) before the query runs.
void BM_ParseQueryFirstPageKeywordSource(benchmark::State &state)
{
    runFirstPage(state, R"({"source":{"keyword":"beach"},"rating":{">=":3},"sort":"capture_time","limit":100})");
}
BENCHMARK(BM_ParseQueryFirstPageKeywordSource)->Unit(benchmark::kMillisecond);

// The name lookup alone, against the same keyword tree.
void BM_ResolveKeywordByName(benchmark::State &state)
{
    for (auto _ : state) {
        QString error;
        const qint64 id = pk::headless::resolveKeyword(*library->catalog, QJsonValue(QStringLiteral("beach")), &error);
        benchmark::DoNotOptimize(id);
        if (id == 0)
            state.SkipWithError(error.toUtf8().constData());
    }
}
BENCHMARK(BM_ResolveKeywordByName)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const std::unique_ptr<pk::bench::GeneratedCatalog> generated = pk::bench::generateCatalog(photoCount);
    if (!generated)
        return 1;
    library = generated.get();
    QElapsedTimer timer;
    timer.start();
    QString error;
    Query query;
    int limit = 0;
    int offset = 0;
    if (!pk::headless::parseSearch(objectOf(pageSpec), *generated->catalog, query, limit, offset, &error)) {
        std::fprintf(stderr, "the spec failed: %s\n", qPrintable(error));
        return 1;
    }
    const qsizetype cold = generated->catalog->query(query).size();
    std::fprintf(stderr, "first (cold) parse and query: %lld ms for %lld photos\n",
                 static_cast<long long>(timer.elapsed()), static_cast<long long>(cold));

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    generated->catalog.reset();
    return 0;
}
