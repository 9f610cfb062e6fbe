// Speed of collections and keywords on a generated catalog: adding 10,000
// photos to a collection, reordering 10,000 members, prefix search over
// 50,000 keywords, and assigning three keywords to 10,000 photos.
#include "../tests/common/librarygenerator.h"

#include "catalog/catalog.h"
#include "catalog/keywordrecord.h"
#include "catalog/undostack.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>

using namespace pk::catalog;

namespace {

// The collection benchmarks take the first 10,000 photos and the keyword benchmark the last
// 10,000, so kMembers must not exceed kPhotos.
constexpr int kPhotos = 12000;
constexpr int kMembers = 10000;
constexpr int kExtraKeywords = 50000;

// The generated catalog, opened once for every benchmark.
struct Library
{
    // Declared before the catalog because members are destroyed in reverse order: the catalog
    // closes before its folder is deleted.
    QTemporaryDir dir;
    std::unique_ptr<Catalog> catalog;
    PhotoIds photos;
};
// Points at a local of main, set before the benchmarks run; they dereference it without a check.
Library *library = nullptr;

// Deterministic keyword-like words: syllables picked by a linear
// congruential sequence, so that prefixes are shared as in real vocabularies.
QString word(quint64 &state)
{
    static const char *const syllables[] = {"ka", "lo", "mi", "ne", "ra", "so", "tu", "ve", "bri", "cha",
                                            "dor", "fen", "gal", "hin", "jor", "kel"};
    QString text;
    // Two to four syllables, chosen from the state before it advances: the seed 7 gives 7 % 3 = 1,
    // so three syllables.
    const int count = 2 + int(state % 3);
    for (int i = 0; i < count; ++i) {
        // Unsigned overflow wraps modulo 2^64, which is the generator's modulus. The state belongs
        // to the caller, so successive calls continue one sequence.
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // The low bits of such a sequence repeat after short periods, so the index comes from
        // higher ones. The 16 must match the length of the table.
        text += QLatin1String(syllables[(state >> 33) % 16]);
    }
    return text;
}

// 50,000 more keywords under a few hundred parents, a third with synonyms,
// written straight into the file before the catalog opens it.
bool addKeywords(const QString &path, const PhotoIds &photos)
{
    pk::test::CatalogFiller filler(path);
    quint64 state = 7;
    QList<qint64> parents;
    for (int i = 0; i < 300; ++i)
        parents << filler.keyword(QStringLiteral("%1 group %2").arg(word(state)).arg(i));
    for (int i = 0; i < kExtraKeywords; ++i) {
        const QString synonyms = i % 3 == 0 ? word(state) + QLatin1Char('\n') + word(state) : QString();
        // The running number keeps names distinct even when the word repeats. Parents are taken in
        // turn, so keyword 301 goes under parents[1] and each parent gets 166 or 167 children.
        const qint64 id =
            filler.keyword(QStringLiteral("%1 %2").arg(word(state)).arg(i), parents[i % parents.size()], synonyms);
        // Tags 5,000 of the keywords, one photo each: keyword 10 goes to photos[70], and the
        // modulo wraps past the end. The photo list must not be empty.
        if (i % 10 == 0)
            filler.tag(photos[(i * 7) % photos.size()], id);
    }
    return filler.ok();
}

void BM_AddToCollection10k(benchmark::State &state)
{
    Catalog &c = *library->catalog;
    const PhotoIds members = library->photos.mid(0, kMembers);
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A new collection each time, made off the clock, so every timed call adds all the members
        // instead of finding them present.
        const CollectionId id = c.createCollection(QStringLiteral("Add %1").arg(++n), 1, 0);
        state.ResumeTiming();
        if (!c.addToCollection(id, members))
            state.SkipWithError(qPrintable(c.lastError()));
    }
    state.counters["photos"] = double(members.size());
}
BENCHMARK(BM_AddToCollection10k)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ReorderCollection10k(benchmark::State &state)
{
    Catalog &c = *library->catalog;
    PhotoIds order = library->photos.mid(0, kMembers);
    const CollectionId id = c.createCollection(QStringLiteral("Reordered"), 1, 0);
    c.addToCollection(id, order);
    for (auto _ : state) {
        // Every iteration reverses the whole order, so all 10,000 rows move.
        state.PauseTiming();
        // The order carries over between iterations, so each call differs from what the previous
        // one stored. With an even count no middle row stays in place.
        std::reverse(order.begin(), order.end());
        state.ResumeTiming();
        if (!c.reorderCollection(id, order, 0))
            state.SkipWithError(qPrintable(c.lastError()));
    }
    state.counters["members"] = double(order.size());
}
BENCHMARK(BM_ReorderCollection10k)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_SearchKeywords50k(benchmark::State &state, const char *text)
{
    Catalog &c = *library->catalog;
    const QString prefix = QString::fromLatin1(text);
    qsizetype found = 0;
    for (auto _ : state) {
        const QList<KeywordRecord> records = c.searchKeywords(prefix, 20);
        found = records.size();
        // Keeps the compiler from dropping a result that is otherwise used only for its size.
        benchmark::DoNotOptimize(records.constData());
    }
    state.counters["found"] = double(found);
}
// The prefixes follow the syllable table: "ka" is one entry, "kelkelkel" needs the same entry
// three times running, and no entry contains a z.
BENCHMARK_CAPTURE(BM_SearchKeywords50k, common_prefix, "ka")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SearchKeywords50k, rare_prefix, "kelkelkel")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SearchKeywords50k, no_match, "zzz")->Unit(benchmark::kMillisecond);

void BM_AssignThreeKeywords10k(benchmark::State &state)
{
    Catalog &c = *library->catalog;
    // Indexes 2,000 to 11,999 of the photo list.
    const PhotoIds photos = library->photos.mid(kPhotos - kMembers, kMembers);
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QList<qint64> keywords;
        // The counter runs on across iterations (1 to 3, then 4 to 6), so no photo already has the
        // keywords being assigned.
        for (int i = 0; i < 3; ++i)
            keywords << c.createKeyword(QStringLiteral("assigned %1").arg(++n), 0);
        state.ResumeTiming();
        if (!c.assignKeywords(photos, keywords))
            state.SkipWithError(qPrintable(c.lastError()));
    }
    state.counters["photos"] = double(photos.size());
}
// The fixed count also bounds how far the shared catalog grows: 30 keywords and 300,000
// assignments.
BENCHMARK(BM_AssignThreeKeywords10k)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Library generated;
    library = &generated;
    const QString path = generated.dir.filePath(QStringLiteral("organise.pkcat"));
    const pk::test::GeneratedLibrary made = pk::test::generateLibrary(path, kPhotos);
    if (!made.ok) {
        std::fprintf(stderr, "generating the catalog failed: %s\n", qPrintable(made.error));
        return 1;
    }
    QString error;
    {
        // Opened only to fetch the photo ids; the block closes it before addKeywords writes to the
        // same file.
        auto probe = Catalog::open(path, &error);
        if (!probe) {
            std::fprintf(stderr, "opening the catalog failed: %s\n", qPrintable(error));
            return 1;
        }
        Query all;
        generated.photos = probe->query(all);
    }
    // The size is tested first, so addKeywords never sees a short or empty list.
    if (generated.photos.size() < kPhotos || !addKeywords(path, generated.photos)) {
        std::fprintf(stderr, "adding keywords failed\n");
        return 1;
    }
    // Reopened after the direct writes, so the benchmarks run on a catalog that includes the added
    // keywords.
    generated.catalog = Catalog::open(path, &error);
    if (!generated.catalog) {
        std::fprintf(stderr, "opening the catalog failed: %s\n", qPrintable(error));
        return 1;
    }
    std::fprintf(stderr, "generated %lld photos and %lld keywords\n",
                 static_cast<long long>(generated.photos.size()),
                 static_cast<long long>(generated.catalog->keywords().size()));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Closes the catalog while its temporary folder still exists.
    generated.catalog.reset();
    return 0;
}
