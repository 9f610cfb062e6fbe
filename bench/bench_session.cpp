// The console session on a generated catalog of 500,000 photos in about
// 5,000 folders: catalog_info, the selection of a list of 10,000 ids, and
// what callTool adds around a tool (the name and key checks, the dispatch
// and the indented JSON of the answer).
//
// Generating the catalog takes minutes, so it is made once and kept beside
// the program ("bench-cache/session-500000.pkcat" in the build folder); a
// later run reuses it. The application settings and the user's folders point
// into a temporary folder, so the run leaves the user's configuration alone.
#include "../tests/common/librarygenerator.h"

#include "catalog/catalog.h"
#include "headless/mcp/mcpserver.h"
#include "headless/mcp/toolresult.h"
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
// 100 photos a day folder: 5,000 day folders, plus the year folders and the root.
constexpr int kPhotosPerFolder = 100;
constexpr int kIdCount = 10000;

Session *session = nullptr;
McpServer *server = nullptr;

void BM_CatalogInfo(benchmark::State &state)
{
    for (auto _ : state) {
        const Session::Result result = session->catalogInfo();
        if (!result.ok()) {
            state.SkipWithError(qPrintable(result.error));
            break;
        }
        benchmark::DoNotOptimize(result.data.size());
    }
}
BENCHMARK(BM_CatalogInfo)->Unit(benchmark::kMillisecond);

void BM_CatalogInfoThroughCallTool(benchmark::State &state)
{
    for (auto _ : state) {
        const ToolResult result = server->callTool(QStringLiteral("catalog_info"), {});
        benchmark::DoNotOptimize(result.size());
    }
}
BENCHMARK(BM_CatalogInfoThroughCallTool)->Unit(benchmark::kMillisecond);

// 10,000 ids spread over the whole catalog, one in fifty.
QJsonArray spreadIds()
{
    QJsonArray ids;
    for (int i = 0; i < kIdCount; ++i)
        ids.append(qint64(1) + qint64(i) * (kPhotoCount / kIdCount));
    return ids;
}

// Timings are of a connection that has read these rows before; main()
// reports the first, cold selection.
void BM_SelectTenThousandIds(benchmark::State &state)
{
    const QJsonArray ids = spreadIds();
    qsizetype selected = 0;
    for (auto _ : state) {
        QString error;
        const pk::catalog::PhotoIds result = session->selectPhotos(ids, &error);
        if (result.isEmpty()) {
            state.SkipWithError(qPrintable(error));
            break;
        }
        selected = result.size();
    }
    state.counters["ids"] = double(selected);
}
BENCHMARK(BM_SelectTenThousandIds)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// A tool whose own work is tiny (redo with nothing to redo), called
// directly and through callTool: the difference is callTool's overhead.
void BM_RedoDirect(benchmark::State &state)
{
    const QJsonObject arguments{{QStringLiteral("steps"), 1}};
    for (auto _ : state) {
        const Session::Result result = session->redo(arguments);
        benchmark::DoNotOptimize(result.data.size());
    }
}
BENCHMARK(BM_RedoDirect)->Unit(benchmark::kMicrosecond);

void BM_RedoThroughCallTool(benchmark::State &state)
{
    const QJsonObject arguments{{QStringLiteral("steps"), 1}};
    for (auto _ : state) {
        const ToolResult result = server->callTool(QStringLiteral("redo"), arguments);
        benchmark::DoNotOptimize(result.size());
    }
}
BENCHMARK(BM_RedoThroughCallTool)->Unit(benchmark::kMicrosecond);

// The largest answer text callTool builds here: catalog_info's summary
// with 200 folders as indented JSON.
void BM_ToolResultOfCatalogInfo(benchmark::State &state)
{
    const Session::Result info = session->catalogInfo();
    for (auto _ : state) {
        const ToolResult result = toolResult(info);
        benchmark::DoNotOptimize(result.size());
    }
}
BENCHMARK(BM_ToolResultOfCatalogInfo)->Unit(benchmark::kMicrosecond);

// The cached catalog, generated first when it is not there yet.
QString cachedCatalog()
{
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/bench-cache");
    const QString path = folder + QStringLiteral("/session-%1.pkcat").arg(kPhotoCount);
    if (QFileInfo(path).isFile())
        return path;
    QDir().mkpath(folder);
    // Generated under another name and renamed when complete, so that an
    // interrupted run leaves no half catalog behind under the cached name.
    const QString partial = path + QStringLiteral(".part");
    QFile::remove(partial);
    QElapsedTimer timer;
    timer.start();
    const pk::test::GeneratedLibrary made = pk::test::generateLibrary(partial, kPhotoCount, 1, kPhotosPerFolder);
    if (!made.ok || !QFile::rename(partial, path)) {
        std::fprintf(stderr, "generating the catalog failed: %s\n", qPrintable(made.error));
        QFile::remove(partial);
        return QString();
    }
    std::fprintf(stderr, "generated %d photos in %d folders in %lld ms\n", made.photos, made.folders,
                 static_cast<long long>(timer.elapsed()));
    return path;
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

    const QString path = cachedCatalog();
    if (path.isEmpty())
        return 1;
    Session opened;
    McpServer dispatcher(&opened);
    QElapsedTimer timer;
    timer.start();
    const Session::Result result = opened.openCatalog(path);
    if (!result.ok()) {
        std::fprintf(stderr, "opening the catalog failed: %s\n", qPrintable(result.error));
        return 1;
    }
    std::fprintf(stderr, "opened %lld photos, %lld listed folders in %lld ms\n",
                 static_cast<long long>(result.data.value(QStringLiteral("photos")).toInteger()),
                 static_cast<long long>(result.data.value(QStringLiteral("folders")).toArray().size()),
                 static_cast<long long>(timer.elapsed()));
    // Nothing to back up on closing: the benchmark never changes the catalog.
    opened.workspace()->setBackupPolicy(pk::services::Workspace::Never);
    session = &opened;
    server = &dispatcher;

    timer.restart();
    QString error;
    const qsizetype cold = opened.selectPhotos(spreadIds(), &error).size();
    std::fprintf(stderr, "first (cold) selection of %d ids: %lld ms for %lld photos %s\n", kIdCount,
                 static_cast<long long>(timer.elapsed()), static_cast<long long>(cold), qPrintable(error));
    timer.restart();
    opened.selectPhotos(spreadIds(), &error);
    std::fprintf(stderr, "second selection: %lld ms\n", static_cast<long long>(timer.elapsed()));

    return pk::bench::runBenchmarks(argc, argv);
}
