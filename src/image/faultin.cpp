// Faulting in a fresh block with the pool's free threads. The block is cut
// into huge-page chunks handed out by an atomic counter; helpers are queued
// ahead of ordinary tasks, so a thread that comes free helps the waiting
// writer before it starts something new, and every helper that has not
// started when the caller runs out of chunks is taken back off the queue.
#include "image/faultin.h"

#include "platform/hugepages.h"

#include <QRunnable>
#include <QSemaphore>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

namespace pk::image {

namespace {

constexpr std::size_t kPage = 4096;
constexpr std::size_t kChunk = pk::platform::kHugePageSize;
// Ahead of the tasks queued at the default priority of zero.
constexpr int kHelperPriority = 1;

void touchChunk(char *data, std::size_t bytes, std::size_t chunk)
{
    const std::size_t begin = chunk * kChunk;
    const std::size_t end = std::min(bytes, begin + kChunk);
    // Volatile: the stores are the point, though nothing reads them back.
    for (std::size_t at = begin; at < end; at += kPage)
        static_cast<volatile char *>(data)[at] = 0;
}

} // namespace

void faultInTogether(void *data, std::size_t bytes) noexcept
{
    if (!data || bytes == 0)
        return;
    char *const block = static_cast<char *>(data);
    const std::size_t chunks = (bytes + kChunk - 1) / kChunk;
    QThreadPool *const pool = QThreadPool::globalInstance();
    const int helpers = int(std::min<std::size_t>(chunks, std::size_t(std::max(1, pool->maxThreadCount())))) - 1;
    if (helpers < 1) {
        for (std::size_t k = 0; k < chunks; ++k)
            touchChunk(block, bytes, k);
        return;
    }

    std::atomic<std::size_t> next{0};
    QSemaphore finished(0);
    const auto work = [&] {
        for (std::size_t k = next.fetch_add(1); k < chunks; k = next.fetch_add(1))
            touchChunk(block, bytes, k);
    };
    // Not deleted by the pool: a helper taken back off the queue is deleted
    // here, one that ran only after it has said so.
    std::vector<std::unique_ptr<QRunnable>> queued;
    try {
        queued.reserve(std::size_t(helpers));
        for (int i = 0; i < helpers; ++i) {
            std::unique_ptr<QRunnable> helper(QRunnable::create([&] {
                work();
                finished.release(1);
            }));
            helper->setAutoDelete(false);
            queued.push_back(nullptr);
            pool->start(helper.get(), kHelperPriority);
            queued.back() = std::move(helper);
        }
    } catch (const std::bad_alloc &) {
        // Fewer helpers, or none: the caller touches what they would have.
        if (!queued.empty() && !queued.back())
            queued.pop_back();
    }
    work();
    // The helpers' closures point into this frame: return only after every
    // helper that started has released.
    int started = 0;
    for (const std::unique_ptr<QRunnable> &helper : queued) {
        if (!pool->tryTake(helper.get()))
            ++started;
    }
    finished.acquire(started);
}

} // namespace pk::image
