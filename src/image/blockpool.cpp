// The pool of freed huge-page blocks behind PixelAllocator.
#include "image/blockpool.h"

#include "platform/hugepages.h"

#include <algorithm>
#include <mutex>
#include <new>
#include <vector>

namespace pk::image {

namespace {

using Clock = std::chrono::steady_clock;

// Enough for the two or three full-size planes a render passes from stage to
// stage (a 24 MP image of three floats is 288 MB), well under what one
// full-size render holds live at its peak.
constexpr std::size_t kDefaultLimit = std::size_t(640) << 20;
constexpr std::chrono::milliseconds kDefaultIdle{2000};
// Room reserved up front, so that release() never allocates; a release that
// finds it full frees the oldest block.
constexpr std::size_t kMostBlocks = 64;
// A fresh block never costs the pool a block more than this many times its
// size. The planes a stage filters at reduced size (a few megabytes) come
// between the full-size planes of the same render; giving a warm full-size
// plane back for each would have the next full-size request fault the whole
// plane in again, to save a few megabytes.
constexpr std::size_t kMostGivenBackPerByte = 16;

void freeBlock(void *block) noexcept
{
    ::operator delete(block, std::align_val_t(pk::platform::kHugePageSize));
}

} // namespace

struct BlockPoolPrivate
{
    struct Entry
    {
        void *block = nullptr;
        std::size_t bytes = 0;
        Clock::time_point freed;
    };

    mutable std::mutex mutex;
    std::vector<Entry> entries; // oldest first
    std::size_t held = 0;
    std::size_t limit = kDefaultLimit;
    std::chrono::milliseconds idle = kDefaultIdle;
    BlockPool::Source source = &BlockPool::freshBlock;

    // Under mutex.
    void dropAt(std::size_t index) noexcept
    {
        freeBlock(entries[index].block);
        held -= entries[index].bytes;
        entries.erase(entries.begin() + std::ptrdiff_t(index));
    }

    // Under mutex.
    void dropAll() noexcept
    {
        for (const Entry &entry : entries)
            freeBlock(entry.block);
        entries.clear();
        held = 0;
    }

    // Under mutex: gives back blocks not reused within the idle time.
    void dropIdle(Clock::time_point now) noexcept
    {
        while (!entries.empty() && now - entries.front().freed >= idle)
            dropAt(0);
    }

    // Under mutex: before a block of bytes is taken fresh from the system,
    // at least as many pooled bytes go back, so pooled plus live memory
    // stays at or under the highest the same allocations reached without
    // the pool. The smallest block that covers the request goes alone if
    // there is one, since that keeps the most of what the pool holds;
    // otherwise the oldest blocks go until the request is covered. Blocks
    // more than kMostGivenBackPerByte times the request's size stay: such a
    // request may take fresh memory beside them.
    void coverFresh(std::size_t bytes) noexcept
    {
        const std::size_t most = bytes > std::size_t(-1) / kMostGivenBackPerByte ? std::size_t(-1)
                                                                                : bytes * kMostGivenBackPerByte;
        std::size_t best = entries.size();
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].bytes >= bytes && entries[i].bytes <= most
                && (best == entries.size() || entries[i].bytes < entries[best].bytes))
                best = i;
        }
        if (best != entries.size()) {
            dropAt(best);
            return;
        }
        std::size_t freed = 0;
        for (std::size_t i = 0; i < entries.size() && freed < bytes;) {
            if (entries[i].bytes > most) {
                ++i;
                continue;
            }
            freed += entries[i].bytes;
            dropAt(i);
        }
    }

    // Under mutex: the oldest blocks go until bytes more fit.
    void makeRoom(std::size_t bytes) noexcept
    {
        while (!entries.empty() && (held + bytes > limit || entries.size() >= kMostBlocks))
            dropAt(0);
    }
};

BlockPool::BlockPool()
    : d(std::make_unique<BlockPoolPrivate>())
{
    d->entries.reserve(kMostBlocks);
}

BlockPool::~BlockPool() = default;

BlockPool &BlockPool::instance()
{
    // Never destroyed: blocks may still be released by other static objects
    // as the program ends.
    static BlockPool *const pool = new BlockPool;
    return *pool;
}

void *BlockPool::freshBlock(std::size_t bytes)
{
    void *block = ::operator new(bytes, std::align_val_t(pk::platform::kHugePageSize));
    pk::platform::adviseHugePages(block, bytes);
    return block;
}

void *BlockPool::allocate(std::size_t bytes)
{
    Source source = nullptr;
    {
        std::lock_guard lock(d->mutex);
        d->dropIdle(Clock::now());
        // The newest match: its pages are the likeliest to be still warm.
        for (std::size_t i = d->entries.size(); i-- > 0;) {
            if (d->entries[i].bytes == bytes) {
                void *block = d->entries[i].block;
                d->held -= bytes;
                d->entries.erase(d->entries.begin() + std::ptrdiff_t(i));
                return block;
            }
        }
        // No match: pooled bytes go back before anything new is asked of
        // the system, so the pool never adds to the peak.
        d->coverFresh(bytes);
        source = d->source;
    }
    try {
        return source(bytes);
    } catch (const std::bad_alloc &) {
        // Another thread may have pooled blocks meanwhile; give them back
        // and try once more.
        trim();
        return source(bytes);
    }
}

void BlockPool::release(void *block, std::size_t bytes) noexcept
{
    if (!block)
        return;
    std::lock_guard lock(d->mutex);
    d->dropIdle(Clock::now());
    if (bytes > d->limit) {
        freeBlock(block);
        return;
    }
    d->makeRoom(bytes);
    d->entries.push_back({block, bytes, Clock::now()});
    d->held += bytes;
}

void BlockPool::trim() noexcept
{
    std::lock_guard lock(d->mutex);
    d->dropAll();
}

std::size_t BlockPool::heldBytes() const
{
    std::lock_guard lock(d->mutex);
    return d->held;
}

int BlockPool::heldBlocks() const
{
    std::lock_guard lock(d->mutex);
    return int(d->entries.size());
}

std::size_t BlockPool::limit() const
{
    std::lock_guard lock(d->mutex);
    return d->limit;
}

void BlockPool::setLimit(std::size_t bytes)
{
    std::lock_guard lock(d->mutex);
    d->limit = bytes;
    d->makeRoom(0);
}

std::chrono::milliseconds BlockPool::idleTime() const
{
    std::lock_guard lock(d->mutex);
    return d->idle;
}

void BlockPool::setIdleTime(std::chrono::milliseconds idle)
{
    std::lock_guard lock(d->mutex);
    d->idle = idle;
}

BlockPool::Source BlockPool::setSource(Source source)
{
    std::lock_guard lock(d->mutex);
    const Source old = d->source;
    d->source = source ? source : &BlockPool::freshBlock;
    return old;
}

} // namespace pk::image
