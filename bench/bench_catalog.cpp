// Speed of the catalog on generated catalog files: opening and closing,
// capturing, undoing and redoing large updates, adding and reading photos,
// storing develop settings, and the memory a full undo history holds.
#include "catalog/catalog.h"
#include "catalog/catalog_p.h"
#include "catalog/undostack.h"
#include "benchmain.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <memory>

using namespace pk::catalog;

namespace {

// The offset moves name, capture time and fingerprint together, so lists with separate number
// ranges share none of them. Offset 1020 with i = 3 gives IMG_001023.CR2, taken at 08:17:03 UTC,
// with a fingerprint of 3ff padded with zeros to 40 digits. Neighbours are one second apart.
QList<PhotoRecord> records(qint64 folder, int n, int offset = 0)
{
    QList<PhotoRecord> list;
    list.reserve(n);
    const QDateTime base(QDate(2024, 1, 1), QTime(8, 0), Qt::UTC);
    for (int i = 0; i < n; ++i) {
        PhotoRecord r;
        r.folderId = folder;
        r.fileName = QStringLiteral("IMG_%1.CR2").arg(offset + i, 6, 10, QLatin1Char('0'));
        r.fileType = QStringLiteral("cr2");
        r.isRaw = true;
        r.width = 6000;
        r.height = 4000;
        r.fileSize = 25000000;
        r.captureTime = base.addSecs(offset + i);
        r.cameraMake = QStringLiteral("Maker");
        r.cameraModel = QStringLiteral("Model");
        r.fingerprint = QStringLiteral("%1").arg(offset + i, 40, 16, QLatin1Char('0'));
        list << r;
    }
    return list;
}

// Writes the row with SQL through the catalog's private side, as a folder without a parent, then
// reads its id back by path. The name is what follows the last slash, "bench" for "/photos/bench";
// a path with no slash is its own name.
qint64 addFolder(Catalog *catalog, const QString &path)
{
    CatalogPrivate *d = CatalogPrivate::get(catalog);
    d->exec(QStringLiteral("INSERT INTO folders(parent_id, name, path) VALUES(NULL, ?, ?)"),
            {path.mid(path.lastIndexOf(QLatin1Char('/')) + 1), path});
    return d->queryValue(QStringLiteral("SELECT id FROM folders WHERE path = ?"), {path}, 0).toLongLong();
}

// A catalog with n photos in one folder, in its own temporary folder.
struct Generated
{
    // With n = 0 the catalog has its folder and no photos, which BM_AddPhotos100k starts from.
    explicit Generated(int n)
    {
        path = dir.filePath(QStringLiteral("Bench.pkcat"));
        catalog = Catalog::create(path);
        folder = addFolder(catalog.get(), QStringLiteral("/photos/bench"));
        ids = catalog->addPhotos(records(folder, n));
    }
    // Declared before the catalog so that it is destroyed after it: the catalog file is closed
    // before its folder is removed.
    QTemporaryDir dir;
    QString path;
    std::unique_ptr<Catalog> catalog;
    qint64 folder = 0;
    PhotoIds ids;
};

void BM_OpenClose100k(benchmark::State &state)
{
    Generated g(100000);
    // Closes the catalog that wrote the file, so each timed open is the only one on it.
    g.catalog.reset();
    for (auto _ : state) {
        auto catalog = Catalog::open(g.path);
        benchmark::DoNotOptimize(catalog.get());
        catalog.reset();
    }
}
BENCHMARK(BM_OpenClose100k)->Unit(benchmark::kMillisecond)->Iterations(20);

// Capture of one 10,000-row update (rating), then its undo and its redo.
void BM_Update10k(benchmark::State &state)
{
    Generated g(10000);
    const int phase = static_cast<int>(state.range(0));
    int rating = 1;
    for (auto _ : state) {
        if (phase == 0) {
            benchmark::DoNotOptimize(g.catalog->setRating(g.ids, rating));
            // Ratings go 1 to 5 and back to 1, so no update repeats the rating of the one before
            // it.
            rating = rating % 5 + 1;
            continue;
        }
        // Undo and redo each need a fresh step to work on, which is made with the timer paused.
        // For redo that step is also undone here, leaving it next in line to be redone.
        state.PauseTiming();
        g.catalog->setRating(g.ids, rating);
        rating = rating % 5 + 1;
        if (phase == 2)
            g.catalog->undoStack()->undo();
        state.ResumeTiming();
        if (phase == 1)
            benchmark::DoNotOptimize(g.catalog->undoStack()->undo());
        else
            benchmark::DoNotOptimize(g.catalog->undoStack()->redo());
    }
}
BENCHMARK(BM_Update10k)->Arg(0)->Arg(1)->Arg(2)->ArgNames({"capture0_undo1_redo2"})
    ->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_AddPhotos100k(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        // On the heap so that it can be destroyed while the timer is paused; closing the catalog
        // and deleting its folder would otherwise count. The records are built before the timer
        // resumes for the same reason.
        auto g = std::make_unique<Generated>(0);
        const QList<PhotoRecord> list = records(g->folder, 100000);
        state.ResumeTiming();
        benchmark::DoNotOptimize(g->catalog->addPhotos(list));
        state.PauseTiming();
        g.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AddPhotos100k)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReadPhotos10k(benchmark::State &state)
{
    Generated g(10000);
    for (auto _ : state)
        benchmark::DoNotOptimize(g.catalog->photos(g.ids));
}
BENCHMARK(BM_ReadPhotos10k)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_DevelopSettings10k(benchmark::State &state)
{
    Generated g(10000);
    // Every photo gets this same blob in every iteration, so passes after the first write over
    // equal settings.
    const QByteArray blob = QByteArray("{\"processVersion\":1,\"basic\":{\"exposure\":0.5}}");
    for (auto _ : state)
        benchmark::DoNotOptimize(g.catalog->setDevelopSettings(g.ids, blob, QStringLiteral("digest"),
                                                               true, QStringLiteral("Exposure")));
}
BENCHMARK(BM_DevelopSettings10k)->Unit(benchmark::kMillisecond)->Iterations(3);

// The heap a full history holds: 500 steps that each rate 1,000 photos.
void BM_HistoryMemory500x1000(benchmark::State &state)
{
    for (auto _ : state) {
        Generated g(1000);
        malloc_trim(0);
        // uordblks counts the bytes malloc has handed out, not what the process holds from the
        // system. The difference is therefore what the 500 updates left allocated, including
        // anything they keep besides the history.
        const size_t before = mallinfo2().uordblks;
        for (int step = 0; step < 500; ++step)
            g.catalog->setRating(g.ids, step % 5 + 1);
        const size_t after = mallinfo2().uordblks;
        state.counters["history_MiB"] = double(after - before) / (1024.0 * 1024.0);
        // The number of steps the stack really holds, so the MiB figure can be read against it.
        state.counters["steps"] = g.catalog->undoStack()->count();
    }
}
BENCHMARK(BM_HistoryMemory500x1000)->Unit(benchmark::kMillisecond)->Iterations(1);

// Auto-stacking a folder of 20,000 photos taken in bursts.
void BM_AutoStack20k(benchmark::State &state)
{
    // The photos form one unbroken run a second apart, from 08:00:00 to 13:33:19.
    Generated g(20000);
    int gap = 1;
    for (auto _ : state) {
        // Alternating gaps make every run write new stacks.
        benchmark::DoNotOptimize(g.catalog->autoStackByCaptureTime(g.folder, gap));
        gap = gap == 1 ? 0 : 1;
    }
}
BENCHMARK(BM_AutoStack20k)->Unit(benchmark::kMillisecond)->Iterations(4);

// Removing 10,000 photos that carry keywords and collection memberships,
// and undoing the removal.
void BM_RemovePhotos10k(benchmark::State &state)
{
    const bool undo = state.range(0) == 1;
    for (auto _ : state) {
        state.PauseTiming();
        // A new catalog for each iteration, since a removal leaves no photos for the next one to
        // remove.
        auto g = std::make_unique<Generated>(10000);
        CatalogPrivate *d = CatalogPrivate::get(g->catalog.get());
        // The link rows below use the literal ids 1 and 2, so they rely on how a new catalog
        // numbers its first rows. If a new catalog came with other keywords or collections, those
        // numbers would have to change. With 10,000 photos they make 20,000 keyword links and
        // 10,000 memberships.
        d->exec(QStringLiteral("INSERT INTO keywords(parent_id, name) VALUES(0, 'a'), (0, 'b')"));
        d->exec(QStringLiteral("INSERT INTO collections(parent_id, name, kind) VALUES(0, 'c', 1)"));
        d->exec(QStringLiteral("INSERT INTO photo_keywords SELECT id, 1 FROM photos UNION ALL SELECT id, 2 FROM photos"));
        d->exec(QStringLiteral("INSERT INTO collection_photos SELECT 2, id, id FROM photos"));
        // For the undo run the removal is only preparation, so it happens before the timer
        // resumes.
        if (undo)
            g->catalog->removePhotos(g->ids);
        state.ResumeTiming();
        if (undo)
            benchmark::DoNotOptimize(g->catalog->undoStack()->undo());
        else
            benchmark::DoNotOptimize(g->catalog->removePhotos(g->ids));
        state.PauseTiming();
        g.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RemovePhotos10k)->Arg(0)->Arg(1)->ArgNames({"remove0_undo1"})
    ->Unit(benchmark::kMillisecond)->Iterations(3);

// Reading a tree of 5,000 folders with their counts.
void BM_Folders5000(benchmark::State &state)
{
    QTemporaryDir dir;
    auto catalog = Catalog::create(dir.filePath(QStringLiteral("Folders.pkcat")));
    // The whole tree is built inside one batch, which has to be ended before the timed reads
    // begin.
    catalog->beginBatch(QString());
    for (int year = 0; year < 50; ++year) {
        for (int day = 0; day < 100; ++day) {
            const qint64 folder =
                catalog->ensureFolder(QStringLiteral("/photos/%1/%2").arg(2000 + year).arg(day));
            // Every tenth day folder gets 20 photos: 10 a year over 50 years makes 500 folders
            // with photos and 10,000 photos in all, while the other day folders stay empty.
            if (day % 10 == 0)
                catalog->addPhotos(records(folder, 20, year * 1000 + day * 20));
        }
    }
    catalog->endBatch();
    for (auto _ : state)
        benchmark::DoNotOptimize(catalog->folders());
    // Taken from the catalog rather than from the loops, so parent folders are counted if the
    // catalog lists them.
    state.counters["folders"] = catalog->folders().size();
}
BENCHMARK(BM_Folders5000)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return pk::bench::runBenchmarks(argc, argv);
}
