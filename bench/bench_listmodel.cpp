// The photo list on a generated catalog of 500,000 photos: setting a query,
// refreshing it (unchanged, and with scattered photos removed and brought
// back), reading a screenful of rows whose records are not cached, and
// selecting a range of 100,000 rows; then a verified copy of a 100 MB file
// beside `cp` followed by one read of its copy.
#include "benchcatalog.h"

#include "catalog/catalog.h"
#include "catalog/query.h"
#include "catalog/undostack.h"
#include "services/filehelpers.h"
#include "services/photolistmodel.h"
#include "services/selectionmodel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace pk::catalog;
using pk::services::PhotoListModel;

namespace {

constexpr int kPhotoCount = 500000;
// A grid of 8 by 6 thumbnails.
constexpr int kScreenful = 48;

pk::bench::GeneratedCatalog *library = nullptr;

void BM_SetQueryAllPhotos(benchmark::State &state)
{
    PhotoListModel model(library->catalog.get());
    for (auto _ : state)
        model.setQuery(Query());
    state.counters["rows"] = double(model.rowCount());
}
BENCHMARK(BM_SetQueryAllPhotos)->Unit(benchmark::kMillisecond)->Iterations(5);

// Reference for the refreshes below: the query alone. A refresh's own diff
// is its time less this one.
void BM_QueryAllPhotos(benchmark::State &state)
{
    for (auto _ : state) {
        const PhotoIds ids = library->catalog->query(Query());
        benchmark::DoNotOptimize(ids.constData());
    }
}
BENCHMARK(BM_QueryAllPhotos)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_RefreshUnchanged(benchmark::State &state)
{
    PhotoListModel model(library->catalog.get());
    model.setQuery(Query());
    for (auto _ : state)
        model.refresh();
    state.counters["rows"] = double(model.rowCount());
}
BENCHMARK(BM_RefreshUnchanged)->Unit(benchmark::kMillisecond)->Iterations(5);

// 100 photos spread over the list are removed (and their removal undone)
// between refreshes: 100 removal ranges, then 100 insertion ranges.
void refreshScattered(benchmark::State &state, bool removing)
{
    PhotoListModel model(library->catalog.get());
    model.setQuery(Query());
    PhotoIds scattered;
    for (int i = 0; i < 100; ++i)
        scattered << model.ids()[qsizetype(i) * (model.rowCount() / 100) + 7];
    int changes = 0;
    QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [&changes] { ++changes; });
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, [&changes] { ++changes; });
    for (auto _ : state) {
        state.PauseTiming();
        if (!library->catalog->removePhotos(scattered))
            state.SkipWithError("removing failed");
        if (!removing) {
            model.refresh();
            library->catalog->undoStack()->undo();
        }
        state.ResumeTiming();
        model.refresh();
        state.PauseTiming();
        if (removing) {
            library->catalog->undoStack()->undo();
            model.refresh();
        }
        state.ResumeTiming();
    }
    state.counters["ranges"] = double(changes) / double(2 * state.iterations());
    state.counters["rows"] = double(model.rowCount());
}

void BM_RefreshRemoving100Scattered(benchmark::State &state)
{
    refreshScattered(state, true);
}
BENCHMARK(BM_RefreshRemoving100Scattered)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_RefreshInserting100Scattered(benchmark::State &state)
{
    refreshScattered(state, false);
}
BENCHMARK(BM_RefreshInserting100Scattered)->Unit(benchmark::kMillisecond)->Iterations(5);

// Every iteration looks at rows far from the previous ones, so none of their
// records is cached: one or two block reads from the catalog.
void BM_DataColdScreenful(benchmark::State &state)
{
    PhotoListModel model(library->catalog.get());
    model.setQuery(Query());
    const int rows = model.rowCount();
    int first = 1000;
    for (auto _ : state) {
        for (int row = first; row < first + kScreenful; ++row) {
            const QModelIndex index = model.index(row);
            benchmark::DoNotOptimize(model.data(index, Qt::DisplayRole));
            benchmark::DoNotOptimize(model.data(index, PhotoListModel::RatingRole));
            benchmark::DoNotOptimize(model.data(index, PhotoListModel::FlagRole));
            benchmark::DoNotOptimize(model.data(index, PhotoListModel::StackCountRole));
            benchmark::DoNotOptimize(model.data(index, PhotoListModel::AspectRatioRole));
        }
        first = (first + 37501) % (rows - kScreenful);
    }
}
BENCHMARK(BM_DataColdScreenful)->Unit(benchmark::kMillisecond)->Iterations(50);

// References for the cold rows: the one catalog read of a block of 256 rows,
// and the member lookup behind a stack's count.
void BM_ReadBlockOfRecords(benchmark::State &state)
{
    const PhotoIds order = library->catalog->query(Query());
    qsizetype first = 1024;
    for (auto _ : state) {
        const QList<PhotoRecord> records = library->catalog->photos(order.mid(first, 256));
        benchmark::DoNotOptimize(records.constData());
        first = (first + 37632) % (order.size() - 256);
    }
}
BENCHMARK(BM_ReadBlockOfRecords)->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_StackMembers(benchmark::State &state)
{
    qint64 stack = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(library->catalog->stackMembers(stack).size());
        stack = stack % qint64(std::max(1, library->generated.stacks)) + 1;
    }
}
BENCHMARK(BM_StackMembers)->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_SelectRange100k(benchmark::State &state)
{
    const PhotoIds order = library->catalog->query(Query());
    pk::services::SelectionModel selection;
    for (auto _ : state) {
        state.PauseTiming();
        selection.setSelection({order[1000]}, order[1000]);
        state.ResumeTiming();
        selection.selectRange(order, order[1000 + 99999], false);
    }
    state.counters["selected"] = double(selection.count());
}
BENCHMARK(BM_SelectRange100k)->Unit(benchmark::kMillisecond)->Iterations(20);

constexpr qint64 kCopyBytes = 100 * 1024 * 1024;

QString bigFile(const QTemporaryDir &dir)
{
    const QString path = dir.filePath(QStringLiteral("source.bin"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        QByteArray bytes(1 << 20, Qt::Uninitialized);
        for (qint64 mb = 0; mb < kCopyBytes >> 20; ++mb) {
            for (int i = 0; i < bytes.size(); ++i)
                bytes[i] = char((mb * 1315423911 + i * 131 + (i >> 9)) & 0xff);
            file.write(bytes);
        }
    }
    return path;
}

// The whole file read once, as a check of a plain copy would.
qint64 readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    qint64 total = 0;
    for (qint64 got; (got = file.read(buffer.data(), buffer.size())) > 0;)
        total += got;
    return total;
}

// Reference: the system's cp, then one read of the copy.
void BM_CpAndRead100MB(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString source = bigFile(dir);
    const QString target = dir.filePath(QStringLiteral("copy.bin"));
    for (auto _ : state) {
        if (QProcess::execute(QStringLiteral("cp"), {source, target}) != 0 || readAll(target) != kCopyBytes)
            state.SkipWithError("cp failed");
        state.PauseTiming();
        QFile::remove(target);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * kCopyBytes);
}
BENCHMARK(BM_CpAndRead100MB)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_CopyVerified100MB(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString source = bigFile(dir);
    const QString target = dir.filePath(QStringLiteral("copy.bin"));
    for (auto _ : state) {
        if (!pk::services::Files::copyVerified(source, target))
            state.SkipWithError("copy failed");
        state.PauseTiming();
        QFile::remove(target);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * kCopyBytes);
}
BENCHMARK(BM_CopyVerified100MB)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const std::unique_ptr<pk::bench::GeneratedCatalog> generated = pk::bench::generateCatalog(kPhotoCount);
    if (!generated)
        return 1;
    library = generated.get();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    generated->catalog.reset();
    return 0;
}
