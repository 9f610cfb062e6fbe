// Speed of whole exports: 24 MP JPEGs exported at long edge 2048 with
// screen sharpening, quality 82 and a text watermark, beside the yardstick
// of decoding and rendering the same photos alone divided by the worker
// count; and of planning 10,000 photos for two settings.
//
// The photo count is 100 unless PK_BENCH_EXPORT_PHOTOS says otherwise (the
// fixtures take about 1 GB of disk at 100). Planning uses 10,000 photos
// unless PK_BENCH_PLAN_PHOTOS says otherwise (fewer for profiling).
#include "catalog/catalog.h"
#include "catalog/photorecord.h"
#include "develop/pipeline/render.h"
#include "develop/settings/developsettings.h"
#include "services/exportservice.h"
#include "services/filehelpers.h"
#include "services/renderservice.h"
#include "services/taskmanager.h"
#include "benchmain.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <memory>

namespace {

using pk::catalog::PhotoIds;

int photoCount()
{
    const int n = qEnvironmentVariableIntValue("PK_BENCH_EXPORT_PHOTOS");
    return n > 0 ? n : 100;
}

// A catalog of count 6000 x 4000 JPEGs (noisy gradients), built once.
struct Library
{
    QTemporaryDir dir;
    std::unique_ptr<pk::catalog::Catalog> catalog;
    PhotoIds ids;
    QStringList paths;

    explicit Library(int count)
    {
        catalog = pk::catalog::Catalog::create(dir.filePath(QStringLiteral("bench.pkcat")));
        const QString folder = dir.filePath(QStringLiteral("photos"));
        QDir().mkpath(folder);
        const qint64 folderId = catalog->ensureFolder(folder);
        QImage image(6000, 4000, QImage::Format_RGB32);
        QRandomGenerator random(11);
        for (int y = 0; y < image.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const int n = int(random.bounded(16)) - 8;
                line[x] = qRgb(std::clamp(x / 24 + n, 0, 255), std::clamp(y / 16 + n, 0, 255), 120 + n);
            }
        }
        for (int i = 0; i < count; ++i) {
            const QString name = QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
            const QString path = folder + QLatin1Char('/') + name;
            image.save(path, "JPEG", 90);
            pk::catalog::PhotoRecord r;
            r.folderId = folderId;
            r.fileName = name;
            r.fileType = QStringLiteral("jpg");
            r.width = 6000;
            r.height = 4000;
            ids.append(catalog->addPhoto(r));
            paths.append(path);
        }
    }
};

Library &library()
{
    static Library lib(photoCount());
    return lib;
}

pk::services::ExportSettings webSettings(const QString &folder)
{
    pk::services::ExportSettings s;
    s.folder = folder;
    s.quality = 82;
    s.resize = pk::services::ExportSettings::ResizeLongEdge;
    s.resizeLongEdge = 2048;
    s.sharpenFor = pk::services::SharpenScreen;
    s.watermark.kind = pk::services::Watermark::Text;
    s.watermark.text = QStringLiteral("\u00A9 Harbour Studio");
    s.conflict = pk::services::ExportSettings::ConflictOverwrite;
    return s;
}

// The yardstick: every photo decoded at full size and rendered at the
// export's size one after another, divided by the export's worker count.
void BM_DecodeRenderAloneDividedByWorkers(benchmark::State &state)
{
    Library &lib = library();
    pk::services::TaskManager tasks;
    pk::services::RenderService render(lib.catalog.get());
    const int workers =
        pk::services::ExportService::workerCount(QThread::idealThreadCount(), pk::services::availablePhysicalMemory());
    const pk::develop::DevelopSettings settings = pk::develop::DevelopSettings::defaults(false);
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        for (const QString &path : std::as_const(lib.paths)) {
            const pk::services::DecodedPhoto decoded =
                render.decode(path, pk::services::PreviewSize::Full, QSize(), nullptr, false);
            pk::develop::RenderOptions options;
            options.targetSize = QSize(2048, 1365);
            benchmark::DoNotOptimize(pk::develop::render(decoded.image, decoded.facts(), settings, options));
        }
        state.SetIterationTime(timer.elapsed() / 1000.0 / workers);
    }
    state.counters["workers"] = workers;
    render.shutdown();
}

void BM_ExportWeb2048(benchmark::State &state)
{
    Library &lib = library();
    pk::services::TaskManager tasks;
    pk::services::RenderService render(lib.catalog.get());
    pk::services::ExportService service(lib.catalog.get(), &render, &tasks);
    QTemporaryDir out;
    const pk::services::ExportSettings settings = webSettings(out.path());
    for (auto _ : state) {
        QEventLoop loop;
        pk::services::ExportReport report;
        QObject::connect(&service, &pk::services::ExportService::exportFinished, &loop,
                         [&](const pk::services::ExportReport &r) {
                             report = r;
                             loop.quit();
                         });
        if (service.start(lib.ids, settings).code != 0) {
            state.SkipWithError("export refused");
            break;
        }
        loop.exec();
        if (report.exported.size() != lib.ids.size())
            state.SkipWithError("export failed");
        state.SetIterationTime(report.elapsedMs / 1000.0);
    }
    state.counters["workers"] = service.workerThreadCount();
    service.shutdown();
    render.shutdown();
}

// Planning alone: 10,000 photos for two settings, through the names the
// dialog lists.
void BM_Plan10000PhotosTwoSettings(benchmark::State &state)
{
    static Library *big = [] {
        auto *lib = new Library(0);
        const qint64 folderId = lib->catalog->ensureFolder(lib->dir.filePath(QStringLiteral("photos")));
        QList<pk::catalog::PhotoRecord> records;
        const int n = qEnvironmentVariableIntValue("PK_BENCH_PLAN_PHOTOS");
        for (int i = 0; i < (n > 0 ? n : 10000); ++i) {
            pk::catalog::PhotoRecord r;
            r.folderId = folderId;
            r.fileName = QStringLiteral("IMG_%1.jpg").arg(i, 5, 10, QLatin1Char('0'));
            r.fileType = QStringLiteral("jpg");
            records.append(r);
        }
        lib->ids = lib->catalog->addPhotos(records);
        return lib;
    }();
    pk::services::TaskManager tasks;
    pk::services::RenderService render(big->catalog.get());
    pk::services::ExportService service(big->catalog.get(), &render, &tasks);
    QTemporaryDir out;
    pk::services::ExportSettings jpeg = webSettings(out.path());
    pk::services::ExportSettings png = jpeg;
    png.format = pk::services::ExportSettings::Png;
    for (auto _ : state) {
        benchmark::DoNotOptimize(service.plannedFileNames(big->ids, jpeg));
        benchmark::DoNotOptimize(service.plannedFileNames(big->ids, png));
    }
    render.shutdown();
}

} // namespace

BENCHMARK(BM_DecodeRenderAloneDividedByWorkers)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_ExportWeb2048)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_Plan10000PhotosTwoSettings)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return pk::bench::runBenchmarks(argc, argv);
}
