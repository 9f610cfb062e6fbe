// The pool runner behind every pixel loop. Chunks are handed out by an atomic
// counter instead of being assigned, so a worker that starts late simply finds
// less (or nothing) to do, and a refused worker costs nothing.
#include "image/parallelrows.h"

#include <QRunnable>
#include <QSemaphore>
#include <QThreadPool>

#include <algorithm>
#include <atomic>

namespace pk::image {

void parallelForRows(int rows, const std::function<void(int, int)> &rowFunction)
{
    if (rows < 1)
        return;
    const int poolThreads = std::max(1, QThreadPool::globalInstance()->maxThreadCount());
    // Several chunks a thread: the machine is shared, so threads start late
    // (the caller offers the workers one by one) and run at unequal speeds.
    // With one chunk each, the join waited for the slowest thread's whole
    // share; with smaller ones the threads that are ahead take what it has
    // not yet started.
    const int chunksPerThread = poolThreads > 1 ? 4 : 1;
    const int chunks = std::min(std::max(1, rows / 16), poolThreads * chunksPerThread);
    if (chunks == 1) {
        rowFunction(0, rows);
        return;
    }

    std::atomic<int> counter{0};
    QSemaphore finished(0);
    const auto work = [&] {
        for (int k = counter.fetch_add(1); k < chunks; k = counter.fetch_add(1)) {
            const int begin = int(qint64(rows) * k / chunks);
            const int end = int(qint64(rows) * (k + 1) / chunks);
            rowFunction(begin, end);
        }
    };

    int started = 0;
    const int workers = std::min(chunks, poolThreads) - 1;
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

} // namespace pk::image
