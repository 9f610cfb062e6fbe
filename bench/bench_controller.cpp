// Speed of the develop controller on a generated catalog of 10,000 photos:
// one preset onto all of them (one stored result), a relative step on photos
// that all differ (one stored result each), and the memory that the undo
// step of such a change holds.
#include "catalog/catalog.h"
#include "catalog/photorecord.h"
#include "catalog/undostack.h"
#include "services/developcontroller.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdio>
#include <memory>

using namespace pk::catalog;
using pk::develop::DevelopSettings;
using pk::services::DevelopController;

namespace {

constexpr int kPhotos = 10000;

struct Library
{
    QTemporaryDir dir;
    std::unique_ptr<Catalog> catalog;
    std::unique_ptr<DevelopController> controller;
    PhotoIds photos;
};
Library *library = nullptr;

// Heap bytes in use, for the size of an undo step.
double heapBytes()
{
    malloc_trim(0);
    return double(mallinfo2().uordblks);
}

// Gives every photo its own temperature, so that each stores its own result.
void makeAllDifferent()
{
    int n = 0;
    library->controller->apply(
        library->photos,
        [&n](DevelopSettings &s) {
            s.whiteBalance = pk::develop::WhiteBalanceMode::Custom;
            s.temperature = 3000.0 + n++;
        },
        QStringLiteral("Spread"));
}

void BM_PresetOnto10k(benchmark::State &state)
{
    DevelopSettings presets[2];
    presets[0].exposure = 0.5;
    presets[0].contrast = 20;
    presets[0].vibrance = 15;
    presets[1] = presets[0];
    presets[1].exposure = -0.5;
    int round = 0;
    int stored = 0;
    for (auto _ : state) {
        stored = library->controller->setSettings(library->photos, presets[round++ % 2],
                                                  QStringLiteral("Preset"));
        benchmark::DoNotOptimize(stored);
    }
    state.counters["stored"] = stored;
}
BENCHMARK(BM_PresetOnto10k)->Unit(benchmark::kMillisecond)->Iterations(6)->MeasureProcessCPUTime();

void BM_RelativeOn10kDifferent(benchmark::State &state)
{
    makeAllDifferent();
    int round = 0;
    int stored = 0;
    for (auto _ : state) {
        stored = library->controller->adjustRelative(
            library->photos, pk::services::QuickSetting::Exposure, (round++ % 2) ? -0.25 : 0.25);
        benchmark::DoNotOptimize(stored);
    }
    state.counters["stored"] = stored;
}
BENCHMARK(BM_RelativeOn10kDifferent)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(4)
    ->MeasureProcessCPUTime();

// The heap that one undo step of a relative step on 10,000 different photos
// holds: what clearing the undo history gives back.
void BM_UndoStepMemory10k(benchmark::State &state)
{
    makeAllDifferent();
    double stepBytes = 0;
    for (auto _ : state) {
        library->catalog->undoStack()->clear();
        library->controller->adjustRelative(library->photos,
                                            pk::services::QuickSetting::Exposure, 0.25);
        const double withStep = heapBytes();
        library->catalog->undoStack()->clear();
        stepBytes = withStep - heapBytes();
    }
    state.counters["undo_step_MiB"] = stepBytes / (1024.0 * 1024.0);
    state.counters["bytes_per_photo"] = stepBytes / kPhotos;
}
BENCHMARK(BM_UndoStepMemory10k)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Library generated;
    library = &generated;
    QString error;
    generated.catalog = Catalog::create(generated.dir.filePath(QStringLiteral("bench.pkcat")),
                                        &error);
    if (!generated.catalog) {
        std::fprintf(stderr, "creating the catalog failed: %s\n", qPrintable(error));
        return 1;
    }
    const qint64 folder = generated.catalog->ensureFolder(QStringLiteral("/photos/2026"));
    QList<PhotoRecord> records;
    for (int i = 0; i < kPhotos; ++i) {
        PhotoRecord r;
        r.folderId = folder;
        r.fileName = QStringLiteral("IMG_%1.dng").arg(i, 5, 10, QLatin1Char('0'));
        r.fileType = QStringLiteral("DNG");
        r.isRaw = true;
        records.append(r);
    }
    generated.photos = generated.catalog->addPhotos(records);
    if (generated.photos.size() != kPhotos) {
        std::fprintf(stderr, "adding photos failed: %s\n",
                     qPrintable(generated.catalog->lastError()));
        return 1;
    }
    generated.controller =
        std::make_unique<DevelopController>(generated.catalog.get(), nullptr, nullptr);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    generated.controller.reset();
    generated.catalog.reset();
    return 0;
}
