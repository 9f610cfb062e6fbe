// The console's organising tools on a generated catalog of 500,000 photos:
// a search page of 100 photos with "detail", get_photo, set_metadata on
// 10,000 photos, and the keywords tool's "list" over 20,000 keywords (a
// generated catalog of 100,000 photos, which holds that many keywords; the
// list of the large catalog is timed too).
//
// Generating the catalogs takes minutes, so each is made once and kept
// beside the program ("bench-cache/organise-<photos>.pkcat" in the build
// folder); a later run reuses it. set_metadata changes the large catalog's
// ratings; every timed change is undone outside the timing. The application
// settings and the user's folders point into a temporary folder.
#include "../tests/common/librarygenerator.h"

#include "catalog/catalog.h"
#include "catalog/undostack.h"
#include "headless/session/session.h"
#include "services/workspace.h"
#include "benchmain.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

using namespace pk::headless;

namespace {

constexpr int kPhotoCount = 500000;
// Twenty keywords a hundred photos: 20,000 keywords.
constexpr int kKeywordCatalogPhotos = 100000;
constexpr int kChangedPhotos = 10000;

Session *large = nullptr;
Session *keywordCatalog = nullptr;

void run(benchmark::State &state, Session *session, Session::Result (Session::*tool)(const QJsonObject &),
         const QJsonObject &arguments, const char *counted)
{
    qsizetype listed = 0;
    for (auto _ : state) {
        const Session::Result result = (session->*tool)(arguments);
        if (!result.ok()) {
            state.SkipWithError(qPrintable(result.error));
            break;
        }
        listed = counted ? result.data.value(QLatin1String(counted)).toArray().size() : result.data.size();
    }
    state.counters["listed"] = double(listed);
}

void BM_SearchPageWithDetail(benchmark::State &state)
{
    run(state, large, &Session::searchPhotos,
        QJsonObject{{QStringLiteral("detail"), true}, {QStringLiteral("offset"), int(state.range(0))}}, "photos");
}
BENCHMARK(BM_SearchPageWithDetail)->Arg(0)->Arg(250000)->Unit(benchmark::kMillisecond);

// A filtered search: five-star picks, newest first.
void BM_SearchFilteredPageWithDetail(benchmark::State &state)
{
    run(state, large, &Session::searchPhotos,
        QJsonObject{{QStringLiteral("detail"), true},
                    {QStringLiteral("rating"), QJsonObject{{QStringLiteral(">="), 4}}},
                    {QStringLiteral("sort"), QStringLiteral("capture_time")},
                    {QStringLiteral("ascending"), false}},
        "photos");
}
BENCHMARK(BM_SearchFilteredPageWithDetail)->Unit(benchmark::kMillisecond);

// A photo in the middle of the catalog; the generated catalog gives most
// photos keywords and collections, many a stack.
void BM_GetPhoto(benchmark::State &state)
{
    run(state, large, &Session::getPhoto, QJsonObject{{QStringLiteral("photo"), qint64(state.range(0))}}, nullptr);
}
BENCHMARK(BM_GetPhoto)->Arg(1)->Arg(kPhotoCount / 2)->Unit(benchmark::kMillisecond);

// set_metadata of a rating on 10,000 ids spread over the catalog, each
// change stored as one undo step and undone again outside the timing.
void BM_SetRatingOfTenThousand(benchmark::State &state)
{
    QJsonArray ids;
    for (int i = 0; i < kChangedPhotos; ++i)
        ids.append(qint64(1) + qint64(i) * (kPhotoCount / kChangedPhotos));
    pk::catalog::UndoStack *undo = large->workspace()->catalog()->undoStack();
    int rating = 0;
    for (auto _ : state) {
        rating = rating % 5 + 1;
        const Session::Result result =
            large->setMetadata(QJsonObject{{QStringLiteral("photos"), ids}, {QStringLiteral("rating"), rating}});
        if (!result.ok()) {
            state.SkipWithError(qPrintable(result.error));
            break;
        }
        state.PauseTiming();
        undo->undo();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SetRatingOfTenThousand)->Unit(benchmark::kMillisecond);

// The catalog's own write of the same ratings, without the tool around it:
// the difference to the line above is what set_metadata adds.
void BM_CatalogSetRatingOfTenThousand(benchmark::State &state)
{
    pk::catalog::PhotoIds ids;
    for (int i = 0; i < kChangedPhotos; ++i)
        ids.append(qint64(1) + qint64(i) * (kPhotoCount / kChangedPhotos));
    pk::catalog::Catalog *catalog = large->workspace()->catalog();
    int rating = 0;
    for (auto _ : state) {
        rating = rating % 5 + 1;
        if (!catalog->setRating(ids, rating)) {
            state.SkipWithError(qPrintable(catalog->lastError()));
            break;
        }
        state.PauseTiming();
        catalog->undoStack()->undo();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CatalogSetRatingOfTenThousand)->Unit(benchmark::kMillisecond);

void BM_KeywordList(benchmark::State &state)
{
    run(state, keywordCatalog, &Session::keywords, QJsonObject{{QStringLiteral("action"), QStringLiteral("list")}},
        "keywords");
}
BENCHMARK(BM_KeywordList)->Unit(benchmark::kMillisecond);

void BM_KeywordListOfTheLargeCatalog(benchmark::State &state)
{
    run(state, large, &Session::keywords, QJsonObject{{QStringLiteral("action"), QStringLiteral("list")}},
        "keywords");
}
BENCHMARK(BM_KeywordListOfTheLargeCatalog)->Unit(benchmark::kMillisecond);

// The cached catalog of `photos` photos, generated first when it is not
// there yet.
QString cachedCatalog(int photos)
{
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/bench-cache");
    const QString path = folder + QStringLiteral("/organise-%1.pkcat").arg(photos);
    if (QFileInfo(path).isFile())
        return path;
    QDir().mkpath(folder);
    // Generated under another name and renamed when complete, so that an
    // interrupted run leaves no half catalog behind under the cached name.
    const QString partial = path + QStringLiteral(".part");
    QFile::remove(partial);
    QElapsedTimer timer;
    timer.start();
    const pk::test::GeneratedLibrary made = pk::test::generateLibrary(partial, photos);
    if (!made.ok || !QFile::rename(partial, path)) {
        std::fprintf(stderr, "generating the catalog failed: %s\n", qPrintable(made.error));
        QFile::remove(partial);
        return QString();
    }
    std::fprintf(stderr, "generated %d photos, %d keywords, %d stacks in %lld ms\n", made.photos, made.keywords,
                 made.stacks, static_cast<long long>(timer.elapsed()));
    return path;
}

bool open(Session &session, int photos)
{
    const QString path = cachedCatalog(photos);
    if (path.isEmpty())
        return false;
    const Session::Result result = session.openCatalog(path);
    if (!result.ok()) {
        std::fprintf(stderr, "opening the catalog failed: %s\n", qPrintable(result.error));
        return false;
    }
    // Every change the benchmarks make is undone: nothing to back up.
    session.workspace()->setBackupPolicy(pk::services::Workspace::Never);
    std::fprintf(stderr, "opened %lld photos, %lld keywords\n",
                 static_cast<long long>(result.data.value(QStringLiteral("photos")).toInteger()),
                 static_cast<long long>(result.data.value(QStringLiteral("keywords")).toInteger()));
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
    QCoreApplication app(argc, argv);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home.filePath(QStringLiteral("config")));

    Session big;
    Session keywords;
    if (!open(big, kPhotoCount) || !open(keywords, kKeywordCatalogPhotos))
        return 1;
    large = &big;
    keywordCatalog = &keywords;
    return pk::bench::runBenchmarks(argc, argv);
}
