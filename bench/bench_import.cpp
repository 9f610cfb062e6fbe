// Speed of import scanning and folder comparison on generated trees, warm
// cache: scanning 10,000 JPEGs of about 30 KB in 100 folders with duplicate
// finding against a catalog of 100,000 photos (and the bytes it reads per
// file, from rchar of /proc/self/io), and comparing a folder of 20,000 files
// with its 20,000 photos. Yardsticks: reading the same 10,000 files whole on
// one thread, and walking and stat-ing the 20,000 files.
#include "catalog/catalog.h"
#include "catalog/photorecord.h"
#include "image/imagebuffer.h"
#include "imageio/encode.h"
#include "services/filehelpers.h"
#include "services/importservice.h"
#include "benchmain.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

#include <sys/resource.h>

using namespace pk::catalog;
using pk::services::ImportCandidate;
using pk::services::ImportService;

namespace {

constexpr int kScanFolders = 100;
constexpr int kScanFilesPerFolder = 100;
constexpr int kCatalogPhotos = 100000;
constexpr int kCompareFolders = 20;
constexpr int kCompareFilesPerFolder = 1000;

// The base picture's EXIF date; every generated file gets its own date in
// its place, so that every file has its own fingerprint.
const QDateTime kBaseDate(QDate(2021, 7, 4), QTime(9, 30, 15), Qt::UTC);

// A JPEG of about 30 KB: noisy enough not to compress away.
QByteArray baseJpeg()
{
    pk::image::ImageBuffer buffer(208, 156);
    quint32 state = 12345;
    for (int y = 0; y < buffer.height(); ++y) {
        float *row = buffer.row(y);
        for (int i = 0; i < buffer.width() * 3; ++i) {
            state = state * 1664525u + 1013904223u;
            row[i] = float(state >> 24) / 255.0f;
        }
    }
    pk::imageio::EncodeOptions options;
    options.quality = 92;
    options.metadata.captureTime = kBaseDate;
    return pk::imageio::encodeImage(buffer, options);
}

qint64 readChars()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> lines = io.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return -1;
}

// CPU seconds of every thread of the process so far: with the machine busy,
// the scan's own work is told apart from the time it waited for a core.
double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Both trees and the catalog, made once for every benchmark.
struct Fixture
{
    QTemporaryDir dir;
    QString scanRoot;
    QString compareRoot;
    QString catalogPath;
    qint64 compareFolder = 0;
    qint64 jpegBytes = 0;
    QString error;

    Fixture()
    {
        scanRoot = dir.filePath(QStringLiteral("card"));
        compareRoot = dir.filePath(QStringLiteral("library"));
        catalogPath = dir.filePath(QStringLiteral("Bench.pkcat"));
        if (!makeScanTree() || !makeCatalog())
            return;
    }

    bool fail(const QString &message)
    {
        error = message;
        return false;
    }

    bool makeScanTree()
    {
        const QByteArray base = baseJpeg();
        const QByteArray stamp = kBaseDate.toString(QStringLiteral("yyyy:MM:dd HH:mm:ss")).toLatin1();
        if (base.isEmpty() || !base.contains(stamp))
            return fail(QStringLiteral("the base JPEG could not be made"));
        jpegBytes = base.size();
        QByteArray bytes = base;
        for (int folder = 0; folder < kScanFolders; ++folder) {
            const QString path = scanRoot + QStringLiteral("/%1").arg(100 + folder);
            if (!QDir().mkpath(path))
                return fail(QStringLiteral("no folder ") + path);
            for (int i = 0; i < kScanFilesPerFolder; ++i) {
                const int n = folder * kScanFilesPerFolder + i;
                const QByteArray date =
                    kBaseDate.addSecs(qint64(n) * 7).toString(QStringLiteral("yyyy:MM:dd HH:mm:ss")).toLatin1();
                qsizetype at = 0;
                while ((at = bytes.indexOf(stamp, at)) >= 0) {
                    bytes.replace(at, date.size(), date);
                    at += date.size();
                }
                if (!writeFile(path + QStringLiteral("/IMG_%1.JPG").arg(n, 5, 10, QLatin1Char('0')), bytes))
                    return fail(QStringLiteral("a JPEG could not be written"));
                bytes = base;
            }
        }
        return true;
    }

    bool makeCatalog()
    {
        auto catalog = Catalog::create(catalogPath, &error);
        if (!catalog)
            return false;
        // 100,000 photos elsewhere, none of them the scanned files.
        const qint64 elsewhere = catalog->ensureFolder(QStringLiteral("/photos/archive"));
        QList<PhotoRecord> records;
        records.reserve(kCatalogPhotos);
        for (int i = 0; i < kCatalogPhotos; ++i) {
            PhotoRecord r;
            r.folderId = elsewhere;
            r.fileName = QStringLiteral("IMG_%1.CR2").arg(i, 6, 10, QLatin1Char('0'));
            r.fileType = QStringLiteral("cr2");
            r.isRaw = true;
            r.fileSize = 25000000;
            r.captureTime = kBaseDate.addSecs(i);
            r.fingerprint = QStringLiteral("%1").arg(i, 40, 16, QLatin1Char('0'));
            records << r;
        }
        if (catalog->addPhotos(records).size() != kCatalogPhotos)
            return fail(catalog->lastError());

        // The compared folder: 20,000 files on disk, each recorded as it is.
        compareFolder = catalog->ensureFolder(pk::services::cleanPath(compareRoot));
        records.clear();
        for (int folder = 0; folder < kCompareFolders; ++folder) {
            const QString path = pk::services::cleanPath(compareRoot + QStringLiteral("/%1").arg(folder));
            if (!QDir().mkpath(path))
                return fail(QStringLiteral("no folder ") + path);
            const qint64 folderId = catalog->ensureFolder(path);
            for (int i = 0; i < kCompareFilesPerFolder; ++i) {
                const QString name = QStringLiteral("DSC_%1.JPG").arg(i, 5, 10, QLatin1Char('0'));
                if (!writeFile(path + QLatin1Char('/') + name, QByteArray::number(i)))
                    return fail(QStringLiteral("a file could not be written"));
                const QFileInfo info(path + QLatin1Char('/') + name);
                PhotoRecord r;
                r.folderId = folderId;
                r.fileName = name;
                r.fileType = QStringLiteral("jpg");
                r.fileSize = info.size();
                r.fileModified = info.lastModified().toUTC();
                records << r;
            }
        }
        if (catalog->addPhotos(records).size() != records.size())
            return fail(catalog->lastError());
        return true;
    }
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

// Yardstick: every scanned file read whole, one after the other.
void BM_ReadFiles10k(benchmark::State &state)
{
    Fixture &f = fixture();
    if (!f.error.isEmpty()) {
        state.SkipWithError(qPrintable(f.error));
        return;
    }
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (auto _ : state) {
        qint64 total = 0;
        QDirIterator it(f.scanRoot, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            if (file.open(QIODevice::ReadOnly))
                total += file.read(buffer.data(), buffer.size());
        }
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_ReadFiles10k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ScanNow10k(benchmark::State &state)
{
    Fixture &f = fixture();
    if (!f.error.isEmpty()) {
        state.SkipWithError(qPrintable(f.error));
        return;
    }
    auto catalog = Catalog::openSecondary(f.catalogPath);
    if (!catalog) {
        state.SkipWithError("no catalog connection");
        return;
    }
    pk::services::ScanOptions options; // recursive, pairing, duplicates
    // Warm the page cache and the catalog's.
    ImportService::scanNow({f.scanRoot}, options, catalog.get(), nullptr, {});
    qint64 bytes = 0;
    qsizetype files = 0;
    double cpu = 0.0;
    for (auto _ : state) {
        const qint64 before = readChars();
        const double cpuBefore = processCpuSeconds();
        const QList<ImportCandidate> list = ImportService::scanNow({f.scanRoot}, options, catalog.get(), nullptr, {});
        cpu += processCpuSeconds() - cpuBefore;
        bytes += readChars() - before;
        files += list.size();
        if (list.size() != kScanFolders * kScanFilesPerFolder || list.first().fingerprint.isEmpty())
            state.SkipWithError("the scan missed files");
    }
    if (state.iterations() > 0)
        state.counters["cpu_s_all_threads"] = cpu / double(state.iterations());
    if (files > 0) {
        state.counters["bytes_read_per_file"] = double(bytes) / double(files);
        state.counters["file_bytes"] = double(f.jpegBytes);
        // What each file may cost: its metadata segments (at most the whole
        // file here) and two 64 KiB fingerprint blocks.
        state.counters["allowed_per_file"] = double(f.jpegBytes + 2 * 65536);
    }
}
BENCHMARK(BM_ScanNow10k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Yardstick: walking the compared tree and reading each file's size and time.
void BM_StatFiles20k(benchmark::State &state)
{
    Fixture &f = fixture();
    if (!f.error.isEmpty()) {
        state.SkipWithError(qPrintable(f.error));
        return;
    }
    for (auto _ : state) {
        qint64 total = 0;
        QDirIterator it(f.compareRoot, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            total += it.fileInfo().size() + it.fileInfo().lastModified().toMSecsSinceEpoch();
        }
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_StatFiles20k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// A comparison's worker: its own connection, then the diff.
void BM_CompareFolder20k(benchmark::State &state)
{
    Fixture &f = fixture();
    if (!f.error.isEmpty()) {
        state.SkipWithError(qPrintable(f.error));
        return;
    }
    for (auto _ : state) {
        auto catalog = Catalog::openSecondary(f.catalogPath);
        const pk::services::FolderDiff diff =
            ImportService::computeFolderDiff(*catalog, f.compareFolder, true, nullptr);
        if (!diff.isEmpty())
            state.SkipWithError("the generated folder should be in step");
        benchmark::DoNotOptimize(diff.folderId);
    }
}
BENCHMARK(BM_CompareFolder20k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return pk::bench::runBenchmarks(argc, argv);
}
