// Speed of whole exports: 24 MP JPEGs and 24 MP DNGs exported at long edge
// 2048 with screen sharpening, quality 82 and a text watermark, each beside
// the yardstick of decoding and rendering the same photos alone divided by
// the worker count; and of planning 10,000 photos for two settings.
//
// The photo count is 100 unless PK_BENCH_EXPORT_PHOTOS says otherwise (the
// JPEG fixtures take about 1 GB of disk at 100; the DNGs are hard links to
// one 48 MB file). Planning uses 10,000 photos
// unless PK_BENCH_PLAN_PHOTOS says otherwise (fewer for profiling).
#include "catalog/catalog.h"
#include "catalog/photorecord.h"
#include "develop/pipeline/render.h"
#include "develop/settings/developsettings.h"
#include "image/imagebuffer.h"
#include "services/exportservice.h"
#include "services/filehelpers.h"
#include "services/outputsharpening.h"
#include "services/renderservice.h"
#include "services/taskmanager.h"
#include "benchmain.h"

#include "../tests/common/dngwriter.cpp"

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

#include <sys/resource.h>
#include <unistd.h>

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

// A catalog of count 6000 x 4000 CFA DNGs (a noisy gradient under a
// daylight-like neutral): one file written, the others hard links to it,
// each its own photo with its own path.
struct RawLibrary
{
    QTemporaryDir dir;
    std::unique_ptr<pk::catalog::Catalog> catalog;
    PhotoIds ids;
    QStringList paths;
    QString error;

    explicit RawLibrary(int count)
    {
        catalog = pk::catalog::Catalog::create(dir.filePath(QStringLiteral("bench.pkcat")));
        const QString folder = dir.filePath(QStringLiteral("raws"));
        QDir().mkpath(folder);
        const qint64 folderId = catalog->ensureFolder(folder);
        pk::test::DngSpec spec;
        spec.width = 6000;
        spec.height = 4000;
        spec.asShotNeutral = {0.5, 1.0, 0.7};
        spec.whiteLevel = 16383;
        spec.blackLevel = 256;
        spec.dateTime = QStringLiteral("2024:05:17 10:00:00");
        quint32 noise = 11;
        spec.fill([&noise](int x, int y) -> std::array<double, 3> {
            noise = noise * 1664525u + 1013904223u;
            const double n = (double(noise >> 24) - 128.0) / 4096.0;
            return {std::clamp(0.05 + x / 7000.0 + n, 0.0, 1.0), std::clamp(0.1 + y / 5000.0 + n, 0.0, 1.0),
                    std::clamp(0.3 + n, 0.0, 1.0)};
        });
        const QString first = folder + QStringLiteral("/RAW_0000.dng");
        if (!pk::test::writeDng(first, spec)) {
            error = QStringLiteral("the DNG could not be written");
            return;
        }
        for (int i = 0; i < count; ++i) {
            const QString name = QStringLiteral("RAW_%1.dng").arg(i, 4, 10, QLatin1Char('0'));
            const QString path = folder + QLatin1Char('/') + name;
            if (i > 0 && ::link(QFile::encodeName(first).constData(), QFile::encodeName(path).constData()) != 0) {
                error = QStringLiteral("the DNG links could not be made");
                return;
            }
            pk::catalog::PhotoRecord r;
            r.folderId = folderId;
            r.fileName = name;
            r.fileType = QStringLiteral("dng");
            r.isRaw = true;
            r.width = spec.width;
            r.height = spec.height;
            ids.append(catalog->addPhoto(r));
            paths.append(path);
        }
    }
};

RawLibrary &rawLibrary()
{
    static RawLibrary lib(photoCount());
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

// CPU seconds of the whole process (every thread) so far: on a machine that
// others load, the work a step costs shows better in it than in wall time.
double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The CPU a timed run took and how many cores it kept busy on average. The
// yardstick's own decode and render already run on several cores; an export
// can only beat its figure divided by the workers as far as the cores left
// idle by the yardstick allow, which busy_cores shows.
void reportCpu(benchmark::State &state, double cpuSeconds, double wallSeconds)
{
    state.counters["cpu_s"] = cpuSeconds;
    state.counters["busy_cores"] = wallSeconds > 0.0 ? cpuSeconds / wallSeconds : 0.0;
}

// The yardstick: every photo decoded at full size and rendered at the
// export's size one after another, divided by the export's worker count.
void decodeRenderAlone(benchmark::State &state, pk::catalog::Catalog *catalog, const QStringList &paths,
                       bool raw)
{
    pk::services::TaskManager tasks;
    pk::services::RenderService render(catalog);
    const int workers =
        pk::services::ExportService::workerCount(QThread::idealThreadCount(), pk::services::availablePhysicalMemory());
    const pk::develop::DevelopSettings settings = pk::develop::DevelopSettings::defaults(raw);
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const double cpuBefore = processCpuSeconds();
        for (const QString &path : paths) {
            const pk::services::DecodedPhoto decoded =
                render.decode(path, pk::services::PreviewSize::Full, QSize(), nullptr, false);
            if (decoded.image.isNull()) {
                state.SkipWithError("decode failed");
                break;
            }
            pk::develop::RenderOptions options;
            options.targetSize = QSize(2048, 1365);
            benchmark::DoNotOptimize(pk::develop::render(decoded.image, decoded.facts(), settings, options));
        }
        reportCpu(state, processCpuSeconds() - cpuBefore, timer.elapsed() / 1000.0);
        state.SetIterationTime(timer.elapsed() / 1000.0 / workers);
    }
    state.counters["workers"] = workers;
    render.shutdown();
}

void exportWeb2048(benchmark::State &state, pk::catalog::Catalog *catalog, const PhotoIds &ids)
{
    pk::services::TaskManager tasks;
    pk::services::RenderService render(catalog);
    pk::services::ExportService service(catalog, &render, &tasks);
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
        const double cpuBefore = processCpuSeconds();
        if (service.start(ids, settings).code != 0) {
            state.SkipWithError("export refused");
            break;
        }
        loop.exec();
        if (report.exported.size() != ids.size())
            state.SkipWithError("export failed");
        reportCpu(state, processCpuSeconds() - cpuBefore, report.elapsedMs / 1000.0);
        state.SetIterationTime(report.elapsedMs / 1000.0);
    }
    state.counters["workers"] = service.workerThreadCount();
    service.shutdown();
    render.shutdown();
}

void BM_DecodeRenderAloneDividedByWorkers(benchmark::State &state)
{
    Library &lib = library();
    decodeRenderAlone(state, lib.catalog.get(), lib.paths, false);
}

void BM_ExportWeb2048(benchmark::State &state)
{
    Library &lib = library();
    exportWeb2048(state, lib.catalog.get(), lib.ids);
}

void BM_DngDecodeRenderAloneDividedByWorkers(benchmark::State &state)
{
    RawLibrary &lib = rawLibrary();
    if (!lib.error.isEmpty()) {
        state.SkipWithError(qPrintable(lib.error));
        return;
    }
    decodeRenderAlone(state, lib.catalog.get(), lib.paths, true);
}

void BM_DngExportWeb2048(benchmark::State &state)
{
    RawLibrary &lib = rawLibrary();
    if (!lib.error.isEmpty()) {
        state.SkipWithError(qPrintable(lib.error));
        return;
    }
    exportWeb2048(state, lib.catalog.get(), lib.ids);
}

// A linear-light picture like a developed photo: a gradient from deep
// shadow to highlights with a little noise.
pk::image::ImageBuffer photoLikeBuffer(int width, int height)
{
    pk::image::ImageBuffer b(width, height);
    float *p = b.data();
    quint32 noise = 7;
    for (qint64 i = 0; i < b.pixelCount(); ++i) {
        noise = noise * 1664525u + 1013904223u;
        const float n = (float(noise >> 24) - 128.0f) / 8192.0f;
        const float x = float(i % width) / float(width);
        const float y = float(i / width) / float(height);
        p[3 * i] = std::max(0.0f, x * x * 0.9f + n);
        p[3 * i + 1] = std::max(0.0f, x * y * 0.8f + n);
        p[3 * i + 2] = std::max(0.0f, y * y * 0.05f + n);
    }
    return b;
}

// The early downscale of a 24 MP photo to the export's 2048 x 1365, with the
// process CPU time it takes beside the wall time.
void BM_Resample6000x4000To2048x1365(benchmark::State &state)
{
    static const pk::image::ImageBuffer source = photoLikeBuffer(6000, 4000);
    double cpu = 0.0;
    for (auto _ : state) {
        const double before = processCpuSeconds();
        benchmark::DoNotOptimize(source.scaled(2048, 1365).constData());
        cpu += processCpuSeconds() - before;
    }
    state.counters["cpu_ms"] = benchmark::Counter(cpu * 1000.0, benchmark::Counter::kAvgIterations);
}

// Screen sharpening of an exported 2048 x 1365 picture. In an export the
// other photos keep the cores busy, so its CPU time is what counts.
void BM_OutputSharpen2048x1365(benchmark::State &state)
{
    static const pk::image::ImageBuffer source = photoLikeBuffer(2048, 1365);
    for (auto _ : state) {
        state.PauseTiming();
        pk::image::ImageBuffer work = source;
        work.detach();
        state.ResumeTiming();
        pk::services::applyOutputSharpening(work, pk::services::SharpenScreen, pk::services::SharpenStandard);
        benchmark::DoNotOptimize(work.constData());
    }
}

// The 8-bit sRGB encoding of an exported 2048 x 1365 picture.
void BM_EncodeSrgb8At2048x1365(benchmark::State &state)
{
    static const pk::image::ImageBuffer source = photoLikeBuffer(2048, 1365);
    double cpu = 0.0;
    for (auto _ : state) {
        const double before = processCpuSeconds();
        const QImage image = source.toQImage();
        benchmark::DoNotOptimize(image.constBits());
        cpu += processCpuSeconds() - before;
    }
    state.counters["cpu_ms"] = benchmark::Counter(cpu * 1000.0, benchmark::Counter::kAvgIterations);
}

// 10,000 photos in one folder (fewer with PK_BENCH_PLAN_PHOTOS); with
// keywords, each photo carries one of 20 three-level keyword paths with
// synonyms.
Library *planLibrary(bool withKeywords)
{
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
    if (!withKeywords)
        return lib;
    for (int k = 0; k < 20; ++k) {
        const qint64 leaf =
            lib->catalog->ensureKeywordPath(QStringLiteral("Places|Region %1|Harbour %2").arg(k % 4).arg(k));
        lib->catalog->setKeywordSynonyms(leaf, {QStringLiteral("Port %1").arg(k)});
        PhotoIds photos;
        for (qsizetype i = k; i < lib->ids.size(); i += 20)
            photos.append(lib->ids.at(i));
        lib->catalog->assignKeyword(photos, leaf);
    }
    return lib;
}

void planTwice(benchmark::State &state, Library *big, bool hierarchy)
{
    pk::services::TaskManager tasks;
    pk::services::RenderService render(big->catalog.get());
    pk::services::ExportService service(big->catalog.get(), &render, &tasks);
    QTemporaryDir out;
    pk::services::ExportSettings jpeg = webSettings(out.path());
    jpeg.keywordsAsHierarchy = hierarchy;
    pk::services::ExportSettings png = jpeg;
    png.format = pk::services::ExportSettings::Png;
    for (auto _ : state) {
        benchmark::DoNotOptimize(service.plannedFileNames(big->ids, jpeg));
        benchmark::DoNotOptimize(service.plannedFileNames(big->ids, png));
    }
    render.shutdown();
}

// Planning alone: 10,000 photos for two settings, through the names the
// dialog lists.
void BM_Plan10000PhotosTwoSettings(benchmark::State &state)
{
    static Library *big = planLibrary(false);
    planTwice(state, big, false);
}

// The same with keywords written as hierarchy paths.
void BM_Plan10000PhotosTwoSettingsHierarchy(benchmark::State &state)
{
    static Library *big = planLibrary(true);
    planTwice(state, big, true);
}

} // namespace

BENCHMARK(BM_DecodeRenderAloneDividedByWorkers)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_ExportWeb2048)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_DngDecodeRenderAloneDividedByWorkers)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_DngExportWeb2048)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_Resample6000x4000To2048x1365)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OutputSharpen2048x1365)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_EncodeSrgb8At2048x1365)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Plan10000PhotosTwoSettings)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Plan10000PhotosTwoSettingsHierarchy)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return pk::bench::runBenchmarks(argc, argv);
}
