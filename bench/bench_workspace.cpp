// Speed of the workspace and the preset stores: opening and closing a
// 500,000-photo catalog through a workspace without a backup, closing a
// workspace whose services are idle, and reloading 1,000 preset files.
// Yardsticks: opening and closing the same catalog without a workspace, and
// reading the 1,000 preset files' bytes without parsing them.
#include "catalog/catalog.h"
#include "catalog/photorecord.h"
#include "services/jsonpresetstore.h"
#include "services/workspace.h"
#include "benchmain.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using pk::catalog::Catalog;
using pk::services::JsonPresetStore;
using pk::services::Workspace;

namespace {

constexpr int kPhotos = 500000;
constexpr int kPresets = 1000;

QTemporaryDir &scratch()
{
    static QTemporaryDir dir;
    return dir;
}

// The 500,000-photo catalog, made once and closed.
const QString &bigCatalog()
{
    static const QString path = [] {
        const QString file = scratch().filePath(QStringLiteral("Big.pkcat"));
        std::unique_ptr<Catalog> catalog = Catalog::create(file);
        const qint64 folder = catalog->ensureFolder(QStringLiteral("/photos/bench"));
        const QDateTime base(QDate(2024, 1, 1), QTime(8, 0), Qt::UTC);
        for (int start = 0; start < kPhotos; start += 50000) {
            QList<pk::catalog::PhotoRecord> records;
            for (int i = start; i < start + 50000; ++i) {
                pk::catalog::PhotoRecord r;
                r.folderId = folder;
                r.fileName = QStringLiteral("IMG_%1.CR2").arg(i, 6, 10, QLatin1Char('0'));
                r.fileType = QStringLiteral("cr2");
                r.isRaw = true;
                r.width = 6000;
                r.height = 4000;
                r.captureTime = base.addSecs(i);
                records.append(r);
            }
            catalog->addPhotos(records);
        }
        return file;
    }();
    return path;
}

// 1,000 preset files in 10 groups.
const QString &presetFolder()
{
    static const QString folder = [] {
        const QString root = scratch().filePath(QStringLiteral("Develop Presets"));
        JsonPresetStore store(root, QStringLiteral("pkpreset"), QStringLiteral("develop"));
        QJsonObject settings{{QStringLiteral("exposure"), 0.5},
                             {QStringLiteral("contrast"), 12},
                             {QStringLiteral("highlights"), -30},
                             {QStringLiteral("shadows"), 25},
                             {QStringLiteral("clarity"), 10}};
        for (int i = 0; i < kPresets; ++i)
            store.save(QStringLiteral("Group %1").arg(i % 10), QStringLiteral("Preset %1").arg(i), settings);
        return root;
    }();
    return folder;
}

// Yardstick: the catalog alone, opened and closed.
void BM_CatalogOpenClose500k(benchmark::State &state)
{
    const QString path = bigCatalog();
    for (auto _ : state) {
        std::unique_ptr<Catalog> catalog = Catalog::open(path);
        benchmark::DoNotOptimize(catalog.get());
    }
}
BENCHMARK(BM_CatalogOpenClose500k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_WorkspaceOpenClose500k(benchmark::State &state)
{
    const QString path = bigCatalog();
    for (auto _ : state) {
        std::unique_ptr<Workspace> workspace = Workspace::open(path);
        if (!workspace) {
            state.SkipWithError("open failed");
            break;
        }
        workspace->close(false);
        workspace.reset();
    }
}
BENCHMARK(BM_WorkspaceOpenClose500k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// close alone, with services that have nothing to do.
void BM_WorkspaceCloseIdle(benchmark::State &state)
{
    const QString path = bigCatalog();
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<Workspace> workspace = Workspace::open(path);
        state.ResumeTiming();
        workspace->close(false);
        state.PauseTiming();
        workspace.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_WorkspaceCloseIdle)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// Yardstick: the bytes of the same 1,000 files, read without parsing.
void BM_ReadPresetFiles1000(benchmark::State &state)
{
    const QString root = presetFolder();
    for (auto _ : state) {
        qint64 bytes = 0;
        QDirIterator it(root, {QStringLiteral("*.pkpreset")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            if (file.open(QIODevice::ReadOnly))
                bytes += file.readAll().size();
        }
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_ReadPresetFiles1000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PresetReload1000(benchmark::State &state)
{
    JsonPresetStore store(presetFolder(), QStringLiteral("pkpreset"), QStringLiteral("develop"));
    if (store.presets().size() != kPresets)
        state.SkipWithError("the presets were not all written");
    for (auto _ : state)
        store.reload();
}
BENCHMARK(BM_PresetReload1000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The recent list and favourites go to the scratch folder, not the
    // user's settings.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, scratch().filePath(QStringLiteral("config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(scratch().filePath(QStringLiteral("data"))));
    return pk::bench::runBenchmarks(argc, argv);
}
