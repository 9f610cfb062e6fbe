// Speed of the import run, warm cache: scanning and adding 10,000 JPEGs of
// about 30 KB in 100 folders (one in four with an XMP sidecar carrying
// keywords) into a fresh catalog, previews off, with the growth of the
// resident set; the same import again, all duplicates; and copying and
// moving 100 files of 25 MB. Yardsticks: `cp -r` of the 25 MB files, and
// `cp -r` followed by one read of the copies. Besides, adding three TIFFs
// made 2.5 GB long by a hole (sparse files, no disk cost) at once, with the
// growth of the resident peak.
#include "catalog/catalog.h"
#include "image/imagebuffer.h"
#include "imageio/encode.h"
#include "imageio/imagemetadata.h"
#include "imageio/sidecar.h"
#include "services/importservice.h"
#include "benchmain.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

using namespace pk::services;
using pk::catalog::Catalog;

namespace {

constexpr int kFolders = 100;
constexpr int kFilesPerFolder = 100;
constexpr int kBigFiles = 100;
constexpr qint64 kBigBytes = 25 * 1024 * 1024;

const QDateTime kBaseDate(QDate(2021, 7, 4), QTime(9, 30, 15), Qt::UTC);

QByteArray noisyJpeg(int width, int height, quint32 seed)
{
    pk::image::ImageBuffer buffer(width, height);
    quint32 state = seed;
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

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Resident set size in bytes, from /proc/self/statm.
double residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toDouble() * 4096.0 : 0.0;
}

QString shellQuote(const QString &path)
{
    QString quoted = path;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// The small-file tree, made once.
struct SmallTree
{
    QTemporaryDir dir;
    QString root;
    QString error;

    SmallTree()
    {
        root = dir.filePath(QStringLiteral("card"));
        const QByteArray base = noisyJpeg(208, 156, 12345);
        const QByteArray stamp = kBaseDate.toString(QStringLiteral("yyyy:MM:dd HH:mm:ss")).toLatin1();
        if (base.isEmpty() || !base.contains(stamp)) {
            error = QStringLiteral("the base JPEG could not be made");
            return;
        }
        pk::imageio::ImageMetadata metadata;
        metadata.keywords = {QStringLiteral("Places|Harbour"), QStringLiteral("Boats")};
        for (int folder = 0; folder < kFolders; ++folder) {
            const QString path = root + QStringLiteral("/%1").arg(100 + folder);
            QDir().mkpath(path);
            for (int i = 0; i < kFilesPerFolder; ++i) {
                const int n = folder * kFilesPerFolder + i;
                QByteArray bytes = base;
                const QByteArray date =
                    kBaseDate.addSecs(qint64(n) * 7).toString(QStringLiteral("yyyy:MM:dd HH:mm:ss")).toLatin1();
                qsizetype at = 0;
                while ((at = bytes.indexOf(stamp, at)) >= 0) {
                    bytes.replace(at, date.size(), date);
                    at += date.size();
                }
                const QString name = path + QStringLiteral("/IMG_%1").arg(n, 5, 10, QLatin1Char('0'));
                if (!writeFile(name + QStringLiteral(".JPG"), bytes)
                    || (n % 4 == 0 && !pk::imageio::writeSidecar(name + QStringLiteral(".xmp"), metadata, {}))) {
                    error = QStringLiteral("a file could not be written");
                    return;
                }
            }
        }
    }
};

SmallTree &smallTree()
{
    static SmallTree t;
    return t;
}

// Scan plus import in add mode into a fresh catalog; then, for the
// duplicates case, the same import again into that catalog.
void runAdd(benchmark::State &state, bool again)
{
    SmallTree &t = smallTree();
    if (!t.error.isEmpty()) {
        state.SkipWithError(qPrintable(t.error));
        return;
    }
    ImportOptions options;
    options.buildPreviews = false;
    double growth = 0;
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir catalogDir;
        auto catalog = Catalog::create(catalogDir.filePath(QStringLiteral("Bench.pkcat")));
        if (again)
            ImportService::importNow(*catalog, ImportService::scanNow({t.root}, {}, catalog.get(), nullptr, {}),
                                     options, nullptr, {}, {});
        const double before = residentBytes();
        state.ResumeTiming();
        const auto candidates = ImportService::scanNow({t.root}, {}, catalog.get(), nullptr, {});
        const ImportReport report = ImportService::importNow(*catalog, candidates, options, nullptr, {}, {});
        state.PauseTiming();
        growth += residentBytes() - before;
        ++run;
        const qsizetype expected = again ? 0 : kFolders * kFilesPerFolder;
        if (report.photos.size() != expected || !report.failures.isEmpty())
            state.SkipWithError("the import did not give the expected photos");
        catalog.reset();
        state.ResumeTiming();
    }
    if (run > 0)
        state.counters["rss_growth_MB"] = growth / run / (1024.0 * 1024.0);
}

void BM_ImportAdd10k(benchmark::State &state) { runAdd(state, false); }
BENCHMARK(BM_ImportAdd10k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_ImportAgainAllDuplicates10k(benchmark::State &state) { runAdd(state, true); }
BENCHMARK(BM_ImportAgainAllDuplicates10k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// 100 files of 25 MB: each a small JPEG with random bytes after its end.
struct BigFiles
{
    QTemporaryDir dir;
    QString source;
    QString error;

    BigFiles() { source = dir.filePath(QStringLiteral("big")); }

    bool make()
    {
        QDir(source).removeRecursively();
        QDir().mkpath(source);
        const QByteArray head = noisyJpeg(64, 48, 99);
        QByteArray bytes = head;
        bytes.resize(kBigBytes);
        quint64 state = 7;
        for (qsizetype i = head.size(); i + 8 <= bytes.size(); i += 8) {
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            memcpy(bytes.data() + i, &state, 8);
        }
        for (int i = 0; i < kBigFiles; ++i) {
            bytes[head.size() + i] = char(i); // every file its own content
            if (!writeFile(source + QStringLiteral("/BIG_%1.JPG").arg(i, 3, 10, QLatin1Char('0')), bytes))
                return false;
        }
        // Photos on a card or disk are not waiting to be written: without
        // this the timed runs would share the disk with the write-back of
        // the files just made, and removing a source would wait for it.
        ::sync();
        return true;
    }
};

BigFiles &bigFiles()
{
    static BigFiles b;
    if (b.error.isEmpty() && !QFileInfo::exists(b.source) && !b.make())
        b.error = QStringLiteral("the large files could not be written");
    return b;
}

qint64 readTree(const QString &root)
{
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    qint64 total = 0;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        qint64 got = 0;
        while ((got = file.read(buffer.data(), buffer.size())) > 0)
            total += got;
    }
    return total;
}

// Yardstick: cp -r of the large files, optionally followed by one read of
// the copies.
void runCp(benchmark::State &state, bool readBack)
{
    BigFiles &b = bigFiles();
    if (!b.error.isEmpty()) {
        state.SkipWithError(qPrintable(b.error));
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        const QString target = b.dir.filePath(QStringLiteral("cp"));
        QDir(target).removeRecursively();
        state.ResumeTiming();
        const QString command = QStringLiteral("cp -r %1 %2").arg(shellQuote(b.source), shellQuote(target));
        if (std::system(command.toLocal8Bit().constData()) != 0)
            state.SkipWithError("cp failed");
        if (readBack)
            benchmark::DoNotOptimize(readTree(target));
    }
    QDir(b.dir.filePath(QStringLiteral("cp"))).removeRecursively();
}

void BM_CpR100x25MB(benchmark::State &state) { runCp(state, false); }
BENCHMARK(BM_CpR100x25MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_CpRAndRead100x25MB(benchmark::State &state) { runCp(state, true); }
BENCHMARK(BM_CpRAndRead100x25MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// What the move's removal of its sources costs on this disk by itself:
// rm -r of a written-back copy of the large files. Not part of the move's
// yardstick; it shows how much of the move is the file system freeing blocks
// (a disk mounted with online discard frees them slowly).
void BM_RmWrittenBack100x25MB(benchmark::State &state)
{
    BigFiles &b = bigFiles();
    if (!b.error.isEmpty()) {
        state.SkipWithError(qPrintable(b.error));
        return;
    }
    const QString target = b.dir.filePath(QStringLiteral("rm"));
    for (auto _ : state) {
        state.PauseTiming();
        QDir(target).removeRecursively();
        const QString copy = QStringLiteral("cp -r %1 %2").arg(shellQuote(b.source), shellQuote(target));
        if (std::system(copy.toLocal8Bit().constData()) != 0)
            state.SkipWithError("cp failed");
        ::sync();
        state.ResumeTiming();
        const QString remove = QStringLiteral("rm -r %1").arg(shellQuote(target));
        if (std::system(remove.toLocal8Bit().constData()) != 0)
            state.SkipWithError("rm failed");
    }
}
BENCHMARK(BM_RmWrittenBack100x25MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// Copy (mode 1) or move (mode 2) import of the large files.
void runCopyImport(benchmark::State &state, int mode)
{
    BigFiles &b = bigFiles();
    if (!b.error.isEmpty()) {
        state.SkipWithError(qPrintable(b.error));
        return;
    }
    ImportOptions options;
    options.mode = mode;
    options.subfolder = 0;
    options.buildPreviews = false;
    for (auto _ : state) {
        state.PauseTiming();
        if (!QFileInfo::exists(b.source) && !b.make()) {
            state.SkipWithError("the large files could not be written");
            break;
        }
        const QString target = b.dir.filePath(QStringLiteral("imported"));
        QDir(target).removeRecursively();
        options.destinationRoot = target;
        QTemporaryDir catalogDir;
        auto catalog = Catalog::create(catalogDir.filePath(QStringLiteral("Bench.pkcat")));
        const auto candidates = ImportService::scanNow({b.source}, {}, catalog.get(), nullptr, {});
        state.ResumeTiming();
        const ImportReport report = ImportService::importNow(*catalog, candidates, options, nullptr, {}, {});
        state.PauseTiming();
        if (report.photos.size() != kBigFiles || !report.failures.isEmpty())
            state.SkipWithError("the import did not give the expected photos");
        if (mode == 2)
            QDir(b.source).removeRecursively(); // remade before the next run
        // Closing the catalog and removing it is not part of the import.
        catalog.reset();
        catalogDir.remove();
        state.ResumeTiming();
    }
    QDir(b.dir.filePath(QStringLiteral("imported"))).removeRecursively();
}

void BM_ImportCopy100x25MB(benchmark::State &state) { runCopyImport(state, 1); }
BENCHMARK(BM_ImportCopy100x25MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_ImportMove100x25MB(benchmark::State &state) { runCopyImport(state, 2); }
BENCHMARK(BM_ImportMove100x25MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// The resident peak (VmHWM) in bytes; 0 when unknown.
double residentPeakBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() * 1024.0;
    }
    return 0;
}

// Lowers the resident peak to what is resident now.
void resetResidentPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        refs.write("5", 1);
}

// Three small TIFFs, each with its own title in its XMP, made 2.5 GB long by
// a hole after the image, added together: only their metadata blocks are
// read, so the resident peak grows by a few megabytes, not by the files.
void BM_ImportAddThreeSparse2500MBTiffs(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("huge"));
    QDir().mkpath(root);
    pk::image::ImageBuffer buffer(64, 48);
    for (int i = 0; i < 3; ++i) {
        pk::imageio::EncodeOptions tiff;
        tiff.format = QStringLiteral("tiff");
        tiff.metadata.title = QStringLiteral("Huge %1").arg(i);
        QFile file(root + QStringLiteral("/HUGE_%1.TIF").arg(i));
        const QByteArray bytes = pk::imageio::encodeImage(buffer, tiff);
        if (bytes.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()
            || !file.resize(qint64(2'500'000'000))) {
            state.SkipWithError("the sparse files could not be written");
            return;
        }
    }
    ImportOptions options;
    options.buildPreviews = false;
    double growth = 0;
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir catalogDir;
        auto catalog = Catalog::create(catalogDir.filePath(QStringLiteral("Bench.pkcat")));
        resetResidentPeak();
        const double before = residentBytes();
        state.ResumeTiming();
        const auto candidates = ImportService::scanNow({root}, {}, catalog.get(), nullptr, {});
        const ImportReport report = ImportService::importNow(*catalog, candidates, options, nullptr, {}, {});
        state.PauseTiming();
        growth = std::max(growth, residentPeakBytes() - before);
        ++run;
        if (report.photos.size() != 3 || !report.failures.isEmpty())
            state.SkipWithError("the import did not give the expected photos");
        catalog.reset();
        state.ResumeTiming();
    }
    if (run > 0)
        state.counters["peak_rss_growth_MB"] = growth / (1024.0 * 1024.0);
}
BENCHMARK(BM_ImportAddThreeSparse2500MBTiffs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return pk::bench::runBenchmarks(argc, argv);
}
