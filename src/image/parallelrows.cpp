// The pool runner behind every pixel loop. Chunks are handed out by an atomic
// counter instead of being assigned, so a worker that starts late simply finds
// less (or nothing) to do, and a refused worker costs nothing.
#include "image/parallelrows.h"

#include <QRunnable>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <memory>

namespace pk::image {

namespace {

int poolThreads()
{
    return std::max(1, QThreadPool::globalInstance()->maxThreadCount());
}

// One parallel call, shared with its workers. A worker offered to the pool
// may start long after the caller has taken the last chunk (the machine is
// shared, and a sleeping thread wakes late): the caller then does not wait
// for it. It waits only for the workers that joined while chunks could still
// be running; a worker that comes after the call is closed leaves without
// touching the caller's frame, which the shared record outlives.
struct ParallelCall
{
    static constexpr int kClosed = 1 << 30;

    std::atomic<int> next{0};
    // The workers inside the call, plus kClosed once the caller has run out
    // of chunks and admits no more.
    std::atomic<int> state{0};
    int chunks = 0;
    const std::function<void(int)> *chunkFunction = nullptr;

    void takeChunks()
    {
        for (int k = next.fetch_add(1); k < chunks; k = next.fetch_add(1))
            (*chunkFunction)(k);
    }

    void joinAsWorker()
    {
        if (!(state.fetch_add(1, std::memory_order_acq_rel) & kClosed))
            takeChunks();
        // The last worker out of a closed call wakes the caller.
        if (state.fetch_sub(1, std::memory_order_acq_rel) == kClosed + 1)
            state.notify_all();
    }

    void closeAndWait()
    {
        int s = state.fetch_or(kClosed, std::memory_order_acq_rel) | kClosed;
        while (s != kClosed) {
            state.wait(s, std::memory_order_acquire);
            s = state.load(std::memory_order_acquire);
        }
    }
};

// Calls chunkFunction(k) once for every k in 0..chunks - 1, on the caller and
// on at most threads - 1 workers, the chunks taken from a shared counter.
void runChunks(int chunks, int threads, const std::function<void(int)> &chunkFunction)
{
    if (chunks < 1)
        return;
    if (chunks == 1 || threads < 2) {
        for (int k = 0; k < chunks; ++k)
            chunkFunction(k);
        return;
    }

    const auto call = std::make_shared<ParallelCall>();
    call->chunks = chunks;
    call->chunkFunction = &chunkFunction;
    const int workers = std::min(chunks, threads) - 1;
    for (int i = 0; i < workers; ++i) {
        QRunnable *worker = QRunnable::create([call] { call->joinAsWorker(); });
        if (!QThreadPool::globalInstance()->tryStart(worker))
            delete worker;
    }
    call->takeChunks();
    // Every chunk is taken: wait for the workers still running one.
    call->closeAndWait();
}

} // namespace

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
