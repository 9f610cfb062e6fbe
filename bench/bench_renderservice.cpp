// Speed of the render service's decode cache and of the preview cache: a
// decode answered from the cache, a standard decode scaled from a cached full
// 24 MP decode, thumbnails built for a folder of 24 MP JPEGs beside the time
// vipsthumbnail takes for the same files, and a thumbnail answered from memory.
#include "catalog/catalog.h"
#include "catalog/photorecord.h"
#include "services/previewcache.h"
#include "services/renderservice.h"
#include "services/taskmanager.h"
#include "benchmain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using namespace pk::services;
using pk::catalog::Catalog;
using pk::catalog::PhotoId;
using pk::catalog::PhotoIds;
using pk::catalog::PhotoRecord;

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
// Files in the thumbnail run; a thousand 24 MP JPEGs take several GB and
// minutes to write, so the run uses a hundred.
constexpr int kThumbnailFiles = 100;
constexpr int kThumbnailEdge = 320;

// A 24 MP picture with smooth gradients and some fine texture, so that it
// compresses like a photo rather than like a flat colour; seed varies it.
bool writePhoto(const QString &path, int seed)
{
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    for (int y = 0; y < kHeight; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        const int g = y * 255 / kHeight;
        for (int x = 0; x < kWidth; ++x) {
            const int r = (x * 255 / kWidth + seed * 7) & 255;
            const int b = (((x ^ y) & 31) * 3 + seed * 13 + g / 2) & 255;
            line[x] = qRgb(r, g, b);
        }
    }
    return image.save(path, "JPG", 90);
}

// A catalog in a temporary folder with count 24 MP JPEG photos beside it,
// written on several threads.
struct Library
{
    QTemporaryDir dir;
    std::unique_ptr<Catalog> catalog;
    std::unique_ptr<RenderService> renderer;
    TaskManager tasks;
    std::unique_ptr<PreviewCache> cache;
    QStringList files;
    PhotoIds ids;
    bool ok = false;

    explicit Library(int count)
    {
        catalog = Catalog::create(dir.filePath(QStringLiteral("bench.pkcat")));
        if (!catalog)
            return;
        const qint64 folder = catalog->ensureFolder(dir.path());
        for (int i = 0; i < count; ++i)
            files << dir.filePath(QStringLiteral("photo%1.jpg").arg(i, 4, 10, QLatin1Char('0')));

        std::atomic<int> next{0};
        std::atomic<bool> failed{false};
        const int writers = std::clamp(int(std::thread::hardware_concurrency()) - 2, 1, 6);
        std::vector<std::thread> threads;
        for (int t = 0; t < writers; ++t) {
            threads.emplace_back([&] {
                for (int i = next++; i < count; i = next++) {
                    if (!writePhoto(files.at(i), i))
                        failed = true;
                }
            });
        }
        for (std::thread &thread : threads)
            thread.join();
        if (failed)
            return;

        for (int i = 0; i < count; ++i) {
            PhotoRecord r;
            r.folderId = folder;
            r.fileName = QFileInfo(files.at(i)).fileName();
            r.fileType = QStringLiteral("JPG");
            ids << catalog->addPhoto(r);
        }
        renderer = std::make_unique<RenderService>(catalog.get());
        cache = std::make_unique<PreviewCache>(catalog.get(), renderer.get(), &tasks);
        ok = std::all_of(ids.cbegin(), ids.cend(), [](PhotoId id) { return id > 0; });
    }

    ~Library()
    {
        if (cache)
            cache->shutdown();
        if (renderer)
            renderer->shutdown();
    }

    // Builds the missing thumbnails of every photo and waits for the task.
    bool buildThumbnails()
    {
        QEventLoop loop;
        bool succeeded = false;
        quint64 taskId = 0;
        const auto connection = QObject::connect(&tasks, &TaskManager::taskFinished, &loop,
                                                 [&](const TaskInfo &info) {
                                                     if (info.id != taskId)
                                                         return;
                                                     succeeded = info.state == TaskState::Succeeded;
                                                     loop.quit();
                                                 });
        const OpResult started = cache->buildPreviews(ids, PreviewSize::Thumbnail);
        taskId = started.taskId;
        if (started.code == 0 && taskId != 0)
            loop.exec();
        QObject::disconnect(connection);
        return succeeded;
    }
};

// One photo for the decode cache runs, made once.
Library &single()
{
    static Library library(1);
    return library;
}

// Decode of a photo whose full decode the cache holds.
void BM_DecodeCacheHit(benchmark::State &state)
{
    Library &library = single();
    if (!library.ok) {
        state.SkipWithError("could not write the photo");
        return;
    }
    const QString path = library.files.first();
    library.renderer->setCacheLimit(qint64(4) << 30);
    if (library.renderer->decode(path, PreviewSize::Full).image.isNull()) {
        state.SkipWithError("decode failed");
        return;
    }
    for (auto _ : state) {
        const DecodedPhoto photo = library.renderer->decode(path, PreviewSize::Full);
        benchmark::DoNotOptimize(photo.image.pixelCount());
    }
}
BENCHMARK(BM_DecodeCacheHit)->Unit(benchmark::kMicrosecond);

// A standard decode scaled from the cached full decode; not kept, so every
// iteration derives it again.
void BM_StandardFromCachedFull(benchmark::State &state)
{
    Library &library = single();
    if (!library.ok) {
        state.SkipWithError("could not write the photo");
        return;
    }
    const QString path = library.files.first();
    library.renderer->setCacheLimit(qint64(4) << 30);
    library.renderer->evictFile(path);
    if (library.renderer->decode(path, PreviewSize::Full).image.isNull()) {
        state.SkipWithError("decode failed");
        return;
    }
    for (auto _ : state) {
        const DecodedPhoto photo = library.renderer->decode(path, PreviewSize::Standard, QSize(), nullptr, false);
        if (photo.image.isNull())
            state.SkipWithError("standard decode failed");
        benchmark::DoNotOptimize(photo.image.pixelCount());
    }
}
BENCHMARK(BM_StandardFromCachedFull)->Unit(benchmark::kMillisecond)->UseRealTime();

// The thumbnail folder, made once and shared by the two thumbnail runs.
Library &folder()
{
    static Library library(kThumbnailFiles);
    return library;
}

// Seconds per vipsthumbnail run over the folder, 0 until measured.
double vipsSeconds = 0.0;

// Reference: vipsthumbnail making the same thumbnails, in one process.
void BM_VipsThumbnails(benchmark::State &state)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("vipsthumbnail"));
    if (program.isEmpty()) {
        state.SkipWithError("vipsthumbnail is not installed (libvips-tools); comparison skipped");
        return;
    }
    Library &library = folder();
    if (!library.ok) {
        state.SkipWithError("could not write the photos");
        return;
    }
    QTemporaryDir out;
    const QStringList arguments = QStringList{QStringLiteral("-s"), QString::number(kThumbnailEdge),
                                              QStringLiteral("-o"), out.filePath(QStringLiteral("%s_t.jpg"))}
        + library.files;
    double total = 0.0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QProcess process;
        process.start(program, arguments);
        if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit
            || process.exitCode() != 0) {
            state.SkipWithError("vipsthumbnail failed");
            return;
        }
        total += timer.nsecsElapsed() / 1e9;
        state.PauseTiming();
        QDir(out.path()).removeRecursively();
        QDir().mkpath(out.path());
        state.ResumeTiming();
    }
    vipsSeconds = total / double(state.iterations());
    state.counters["files"] = library.files.size();
}
BENCHMARK(BM_VipsThumbnails)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The preview cache building the missing thumbnails of the whole folder;
// files and memory are cleared between iterations. vs_vips is this run's time
// over vipsthumbnail's (the target is at most 1.5).
void BM_BuildThumbnails(benchmark::State &state)
{
    Library &library = folder();
    if (!library.ok) {
        state.SkipWithError("could not write the photos");
        return;
    }
    double total = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        library.cache->invalidate(library.ids, true);
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        if (!library.buildThumbnails()) {
            state.SkipWithError("thumbnail build failed");
            return;
        }
        total += timer.nsecsElapsed() / 1e9;
    }
    state.counters["files"] = library.files.size();
    if (vipsSeconds > 0.0)
        state.counters["vs_vips"] = total / double(state.iterations()) / vipsSeconds;
}
BENCHMARK(BM_BuildThumbnails)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// A thumbnail answered from the preview cache's memory.
void BM_ThumbnailMemoryHit(benchmark::State &state)
{
    Library &library = single();
    if (!library.ok) {
        state.SkipWithError("could not write the photo");
        return;
    }
    const PhotoId id = library.ids.first();
    // Ask once and let the answer reach the memory cache.
    if (library.cache->requestThumbnail(id).isNull()) {
        QEventLoop loop;
        QObject::connect(library.cache.get(), &PreviewCache::thumbnailReady, &loop,
                         [&](PhotoId ready) {
                             if (ready == id)
                                 loop.quit();
                         });
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (library.cache->cachedThumbnail(id).isNull()) {
        state.SkipWithError("thumbnail not held in memory");
        return;
    }
    for (auto _ : state) {
        const QImage image = library.cache->requestThumbnail(id);
        if (image.isNull())
            state.SkipWithError("memory miss");
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_ThumbnailMemoryHit)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return pk::bench::runBenchmarks(argc, argv);
}
