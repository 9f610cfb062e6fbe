// Speed of the metadata service over 1,000 JPEG files of about 2 MB each: a
// write run (every file rewritten with new XMP) beside `cp` of the same files
// as the yardstick (plain, and flushed to disk as the write run's files are), a read run of all of them, and the time the read's apply
// step holds the GUI thread, with the catalog already agreeing with the
// files and with every keyword to be assigned afresh.
#include "catalog/catalog.h"
#include "catalog/photorecord.h"
#include "imageio/filemetadata.h"
#include "imageio/imagemetadata.h"
#include "services/metadataservice.h"
#include "services/taskmanager.h"
#include "benchmain.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace {

constexpr int kFileCount = 1000;
constexpr qint64 kTargetBytes = 2 * 1024 * 1024;

using pk::catalog::Catalog;
using pk::catalog::PhotoIds;
using pk::services::MetadataService;

// JPEG bytes of about 2 MB: noisy pixels, so that the size comes from real
// image data, not padding.
QByteArray photoBytes()
{
    int width = 2400;
    QByteArray bytes;
    for (int attempt = 0; attempt < 4; ++attempt) {
        const int height = width * 2 / 3;
        QImage image(width, height, QImage::Format_RGB32);
        QRandomGenerator random(7);
        for (int y = 0; y < height; ++y) {
            auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < width; ++x) {
                const int noise = int(random.bounded(64));
                row[x] = qRgb((x / 8 + noise) & 255, (y / 6 + noise) & 255, (x + y + noise) & 255);
            }
        }
        QBuffer buffer(&bytes);
        bytes.clear();
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "jpeg", 90);
        const double ratio = double(kTargetBytes) / double(bytes.size());
        if (ratio > 0.95 && ratio < 1.05)
            break;
        width = int(width * std::sqrt(ratio));
    }
    return bytes;
}

// The 1,000 files, each with its own title and keywords (fifty keyword sets),
// and a catalog with one photo for each, read once so that it agrees with
// the files. Built once for every benchmark.
struct Library
{
    QTemporaryDir dir;
    std::unique_ptr<Catalog> catalog;
    std::unique_ptr<pk::services::TaskManager> tasks;
    std::unique_ptr<MetadataService> service;
    PhotoIds ids;
    QStringList files;

    Library()
    {
        const QString folder = dir.filePath(QStringLiteral("photos"));
        QDir().mkpath(folder);
        const QByteArray bytes = photoBytes();
        catalog = Catalog::create(dir.filePath(QStringLiteral("bench.pkcat")));
        const qint64 folderId = catalog->ensureFolder(folder);
        QList<pk::catalog::PhotoRecord> records;
        for (int i = 0; i < kFileCount; ++i) {
            const QString name = QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
            const QString path = folder + QLatin1Char('/') + name;
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
                qFatal("cannot write %s", qPrintable(path));
            file.close();
            pk::imageio::ImageMetadata m;
            m.title = QStringLiteral("Photo %1").arg(i);
            m.rating = i % 6;
            m.keywords = {QStringLiteral("Places|Sea"), QStringLiteral("Trips|Day %1").arg(i % 50),
                          QStringLiteral("People|Guest %1").arg(i % 7)};
            pk::imageio::writeMetadata(path, m, {{QStringLiteral("exposure"), 0.25}}, nullptr);
            files.append(path);
            pk::catalog::PhotoRecord r;
            r.folderId = folderId;
            r.fileName = name;
            r.fileType = QStringLiteral("jpg");
            records.append(r);
        }
        ids = catalog->addPhotos(records);
        tasks = std::make_unique<pk::services::TaskManager>();
        service = std::make_unique<MetadataService>(catalog.get(), tasks.get());
        read();
    }

    void read() { run(true); }
    void write() { run(false); }
    void run(bool reading)
    {
        QEventLoop loop;
        const auto connection =
            reading ? QObject::connect(service.get(), &MetadataService::readFinished, &loop,
                                       &QEventLoop::quit)
                    : QObject::connect(service.get(), &MetadataService::writeFinished, &loop,
                                       &QEventLoop::quit);
        const auto started = reading ? service->readFromFiles(ids) : service->saveToFiles(ids);
        if (started.code == 0)
            loop.exec();
        QObject::disconnect(connection);
    }
};

Library &library()
{
    static Library instance;
    return instance;
}

// Yardstick: `cp` of the same 1,000 files into another folder.
void BM_CopyFilesWithCp(benchmark::State &state)
{
    Library &lib = library();
    const QString target = lib.dir.filePath(QStringLiteral("copies"));
    for (auto _ : state) {
        state.PauseTiming();
        QDir(target).removeRecursively();
        QDir().mkpath(target);
        state.ResumeTiming();
        QProcess cp;
        cp.start(QStringLiteral("cp"), QStringList(lib.files) << target);
        cp.waitForFinished(-1);
        if (cp.exitCode() != 0)
            state.SkipWithError("cp failed");
    }
    QDir(target).removeRecursively();
}
BENCHMARK(BM_CopyFilesWithCp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Second yardstick: the same copy made durable, each copy flushed to disk
// with `sync`, as the write run's atomic replacement flushes every file.
void BM_CopyFilesWithCpAndSync(benchmark::State &state)
{
    Library &lib = library();
    const QString target = lib.dir.filePath(QStringLiteral("copies"));
    QStringList copies;
    for (const QString &file : std::as_const(lib.files))
        copies.append(target + QLatin1Char('/') + QFileInfo(file).fileName());
    for (auto _ : state) {
        state.PauseTiming();
        QDir(target).removeRecursively();
        QDir().mkpath(target);
        state.ResumeTiming();
        QProcess cp;
        cp.start(QStringLiteral("cp"), QStringList(lib.files) << target);
        cp.waitForFinished(-1);
        QProcess sync;
        sync.start(QStringLiteral("sync"), copies);
        sync.waitForFinished(-1);
        if (cp.exitCode() != 0 || sync.exitCode() != 0)
            state.SkipWithError("cp or sync failed");
    }
    QDir(target).removeRecursively();
}
BENCHMARK(BM_CopyFilesWithCpAndSync)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Every file rewritten in place with the catalog's metadata.
void BM_WriteRun(benchmark::State &state)
{
    Library &lib = library();
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A new title each round, so every file really changes.
        lib.catalog->setTitle(lib.ids, QStringLiteral("Round %1").arg(++round));
        state.ResumeTiming();
        lib.write();
    }
}
BENCHMARK(BM_WriteRun)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Every file read into the catalog (worker and apply step together).
void BM_ReadRun(benchmark::State &state)
{
    Library &lib = library();
    for (auto _ : state)
        lib.read();
}
BENCHMARK(BM_ReadRun)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Times the queued apply step: from its delivery to the service until the
// report signal it ends with.
class ApplyClock : public QObject
{
public:
    QElapsedTimer clock;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MetaCall)
            clock.start();
        return QObject::eventFilter(watched, event);
    }
};

// The read's apply step on the GUI thread. Arg 0: the catalog already holds
// the files' keywords; arg 1: every photo gets its three keywords afresh.
void BM_ReadApplyStep(benchmark::State &state)
{
    Library &lib = library();
    const bool fresh = state.range(0) == 1;
    ApplyClock applyClock;
    lib.service->installEventFilter(&applyClock);
    qint64 applyNs = 0;
    const auto connection = QObject::connect(
        lib.service.get(), &MetadataService::readFinished, lib.service.get(),
        [&] { applyNs = applyClock.clock.nsecsElapsed(); });
    for (auto _ : state) {
        if (fresh)
            MetadataService::assignKeywords(lib.catalog.get(), lib.ids, {}, true);
        lib.read();
        state.SetIterationTime(double(applyNs) / 1e9);
    }
    QObject::disconnect(connection);
    lib.service->removeEventFilter(&applyClock);
}
BENCHMARK(BM_ReadApplyStep)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return pk::bench::runBenchmarks(argc, argv);
}
