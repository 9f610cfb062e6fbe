// The pool runner behind every pixel loop. Chunks are handed out by an atomic
// counter instead of being assigned, so a worker that starts late simply finds
// less (or nothing) to do, and a refused worker costs nothing.
#include "image/parallelrows.h"

#include "image/workteam.h"

#include <QRunnable>
#include <QSemaphore>
#include <QThreadPool>

#include <algorithm>
#include <atomic>

namespace pk::image {

namespace {

// Set while a PoolOnlyScope lives on the thread.
thread_local bool t_poolOnly = false;

int poolThreads()
{
    return std::max(1, QThreadPool::globalInstance()->maxThreadCount());
}

// Calls chunkFunction(k) once for every k in 0..chunks - 1, on the caller and
// on at most threads - 1 workers, the chunks taken from a shared counter. The
// workers are the standing team's when it is free, else pool workers.
void runChunks(int chunks, int threads, const std::function<void(int)> &chunkFunction)
{
    if (chunks < 1)
        return;
    if (chunks == 1 || threads < 2) {
        for (int k = 0; k < chunks; ++k)
            chunkFunction(k);
        return;
    }
    if (!t_poolOnly && WorkTeam::instance().tryRun(chunks, std::min(chunks, threads) - 1, chunkFunction))
        return;

    std::atomic<int> counter{0};
    QSemaphore finished(0);
    const auto work = [&] {
        for (int k = counter.fetch_add(1); k < chunks; k = counter.fetch_add(1))
            chunkFunction(k);
    };

    int started = 0;
    const int workers = std::min(chunks, threads) - 1;
    for (int i = 0; i < workers; ++i) {
        QRunnable *worker = QRunnable::create([&] {
            work();
            finished.release(1);
        });
        if (QThreadPool::globalInstance()->tryStart(worker))
            ++started;
        else
            delete worker;
    }
    work();
    // The workers' closures point into this frame: return only after every
    // started worker has released.
    finished.acquire(started);
}

} // namespace

PoolOnlyScope::PoolOnlyScope()
    : m_previous(t_poolOnly)
{
    t_poolOnly = true;
}

PoolOnlyScope::~PoolOnlyScope()
{
    t_poolOnly = m_previous;
}

int parallelThreads()
{
    return poolThreads();
}

void parallelForChunks(int chunks, const std::function<void(int)> &chunkFunction)
{
    runChunks(chunks, poolThreads(), chunkFunction);
}

void parallelForRows(int rows, const std::function<void(int, int)> &rowFunction)
{
    if (rows < 1)
        return;
    const int threads = poolThreads();
    // Several chunks a thread: the machine is shared, so threads start late
    // (the caller offers the workers one by one) and run at unequal speeds.
    // With one chunk each, the join waited for the slowest thread's whole
    // share; with smaller ones the threads that are ahead take what it has
    // not yet started.
    const int chunksPerThread = threads > 1 ? 4 : 1;
    const int chunks = std::min(std::max(1, rows / 16), threads * chunksPerThread);
    runChunks(chunks, threads, [&](int k) {
        const int begin = int(qint64(rows) * k / chunks);
        const int end = int(qint64(rows) * (k + 1) / chunks);
        rowFunction(begin, end);
    });
}

} // namespace pk::image
