// Speed of the services' small shared parts: a progress report from workers
// (alone and contended), keeping a large selection in step with the photo
// list, and a verified copy of a 24 MB file beside a plain copy of it (the
// price of reading the copy back).
#include "services/filehelpers.h"
#include "services/selectionmodel.h"
#include "services/taskmanager.h"
#include "benchmain.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// One manager for every thread of the contended run. Without a running event
// loop the first report leaves a flush pending, so every later one is the
// steady state: one lock and a few stores, no posted call.
pk::services::TaskManager &manager()
{
    static pk::services::TaskManager instance;
    return instance;
}

void BM_TaskUpdate(benchmark::State &state)
{
    static quint64 id = 0;
    if (state.thread_index() == 0 && id == 0)
        id = manager().add(QStringLiteral("bench"), true);
    int done = 0;
    for (auto _ : state) {
        manager().update(id, (done++ % 1000) / 1000.0, QString());
    }
}
BENCHMARK(BM_TaskUpdate)->Threads(1)->Threads(8)->UseRealTime();

// The Library hands the whole list to retain after every refresh.
void BM_SelectionRetain(benchmark::State &state)
{
    const int count = int(state.range(0));
    pk::catalog::PhotoIds all;
    all.reserve(count);
    for (int i = 1; i <= count; ++i)
        all.append(i);
    pk::services::SelectionModel model;
    for (auto _ : state) {
        model.setSelection(all, count / 2);
        model.retain(all);
        benchmark::DoNotOptimize(model.count());
    }
}
BENCHMARK(BM_SelectionRetain)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

constexpr qint64 kFileBytes = 24 * 1024 * 1024;

QString sourceFile(const QTemporaryDir &dir)
{
    const QString path = dir.filePath(QStringLiteral("source.bin"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        QByteArray bytes(kFileBytes, Qt::Uninitialized);
        for (qint64 i = 0; i < kFileBytes; ++i)
            bytes[i] = char(i * 131 + (i >> 9));
        file.write(bytes);
    }
    return path;
}

// Reference: Qt's own copy of the same file.
void BM_PlainCopy24MB(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString source = sourceFile(dir);
    const QString target = dir.filePath(QStringLiteral("copy.bin"));
    for (auto _ : state) {
        QFile::copy(source, target);
        state.PauseTiming();
        QFile::remove(target);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * kFileBytes);
}
BENCHMARK(BM_PlainCopy24MB)->Unit(benchmark::kMillisecond);

void BM_CopyVerified24MB(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString source = sourceFile(dir);
    const QString target = dir.filePath(QStringLiteral("copy.bin"));
    for (auto _ : state) {
        if (!pk::services::Files::copyVerified(source, target))
            state.SkipWithError("copy failed");
        state.PauseTiming();
        QFile::remove(target);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * kFileBytes);
}
BENCHMARK(BM_CopyVerified24MB)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return pk::bench::runBenchmarks(argc, argv);
}
