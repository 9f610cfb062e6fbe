// A small pool of freed huge-page blocks. Every render frees and allocates
// blocks of the same few sizes, stage after stage; handing a freed one back
// to the kernel means it comes back as freshly zeroed pages, and the page
// zeroing costs more than the stage that fills them. The pool keeps a few
// freed blocks, bounded by bytes, and hands them out again on an exact size
// match.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>

namespace pk::image {

struct BlockPoolPrivate;

// The process-wide pool behind PixelAllocator's large blocks. Thread-safe:
// any thread may allocate, release and trim at once.
//
// Sizes are whole huge pages and blocks are aligned to one. A block is
// reused only for a request of exactly its size; any other request first
// gives at least as many pooled bytes back to the system (the smallest
// block that covers it, else the oldest blocks) and then allocates fresh,
// so pooled plus live memory never rises above the most that the same
// sequence of allocations held live without the pool. The one exception:
// a block more than 16 times the request's size is not given back for it
// (a few megabytes of scratch do not cost a warm full-size plane), so
// such small requests may add their own size on top. Blocks of other
// sizes stay pooled across the request: workers rendering side by side ask
// for different sizes in turn, and giving everything back on each would
// hand every block to the kernel. The pool never holds more than
// limit() bytes; a block that is not reused within idleTime() goes back at
// the next call into the pool, and trim() gives back everything at once
// (the render service calls it under memory pressure and when it goes idle).
class BlockPool
{
public:
    // Makes a fresh block of the given size (whole huge pages), aligned to a
    // huge page and advised onto huge pages; throws std::bad_alloc when the
    // system refuses. Blocks are always freed with the aligned operator
    // delete, so a source must allocate with the aligned operator new.
    using Source = void *(*)(std::size_t bytes);

    static BlockPool &instance();

    // A block of bytes (a whole number of huge pages): a pooled one of
    // exactly that size, else a fresh one. A refused fresh allocation gives
    // back everything pooled and is tried once more; throws std::bad_alloc
    // when that fails too.
    void *allocate(std::size_t bytes);
    // Takes back a block from allocate(). It is kept for reuse when it fits
    // under the limit (the oldest pooled blocks make room), else freed.
    void release(void *block, std::size_t bytes) noexcept;
    // Gives every pooled block back to the system.
    void trim() noexcept;

    // Bytes pooled now, and how many blocks.
    std::size_t heldBytes() const;
    int heldBlocks() const;

    std::size_t limit() const;
    // Trims down to the new limit at once; 0 turns pooling off.
    void setLimit(std::size_t bytes);
    std::chrono::milliseconds idleTime() const;
    void setIdleTime(std::chrono::milliseconds idle);
    // Where fresh blocks come from; null restores freshBlock. Returns the
    // source it replaces.
    Source setSource(Source source);

    // The usual source: the aligned global operator new, so heap accounting
    // that replaces operator new sees every byte, then the huge-page advice.
    static void *freshBlock(std::size_t bytes);

    BlockPool(const BlockPool &) = delete;
    BlockPool &operator=(const BlockPool &) = delete;

private:
    BlockPool();
    ~BlockPool();

    std::unique_ptr<BlockPoolPrivate> d;
};

} // namespace pk::image
