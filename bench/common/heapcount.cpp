// Replaces the global operator new and delete of the program it is linked
// into, so it goes only into the benchmarks that report peak memory.
#include "heapcount.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Atomic because threads allocate and free at the same time, and constant-initialized, so both
// counters are ready for allocations made by other static constructors.
std::atomic<long long> g_liveBytes{0};
std::atomic<long long> g_peakBytes{0};

void *countedAlloc(std::size_t size, std::size_t alignment = 0)
{
    // aligned_alloc wants a multiple of the alignment: 100 bytes at 64 become 163 / 64 * 64 = 128.
    // A plain request for 0 asks for 1, since malloc(0) may return null and would look like a
    // failure.
    void *p = alignment ? std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment)
                        : std::malloc(size ? size : 1);
    if (!p)
        throw std::bad_alloc();
    // The block's usable size is counted, not the requested one, because countedFree can read the
    // same figure back from the pointer alone.
    const long long bytes = static_cast<long long>(malloc_usable_size(p));
    const long long live = g_liveBytes.fetch_add(bytes) + bytes;
    long long peak = g_peakBytes.load(std::memory_order_relaxed);
    // A failed exchange reloads peak, so the loop ends once another thread has stored a higher
    // mark: with live 500 and peak 300, a rival's 600 stops it.
    while (live > peak && !g_peakBytes.compare_exchange_weak(peak, live)) {
    }
    return p;
}

void countedFree(void *p) noexcept
{
    if (!p)
        return;
    // The size has to be read before free, while the block still exists.
    g_liveBytes.fetch_sub(static_cast<long long>(malloc_usable_size(p)));
    std::free(p);
}

} // namespace

namespace pk::bench {

long long liveHeapBytes()
{
    return g_liveBytes.load();
}

void resetHeapPeak()
{
    g_peakBytes.store(g_liveBytes.load());
}

long long heapPeakBytes()
{
    return g_peakBytes.load();
}

} // namespace pk::bench

void *operator new(std::size_t size) { return countedAlloc(size); }
void *operator new[](std::size_t size) { return countedAlloc(size); }
void operator delete(void *p) noexcept { countedFree(p); }
void operator delete[](void *p) noexcept { countedFree(p); }
void operator delete(void *p, std::size_t) noexcept { countedFree(p); }
void operator delete[](void *p, std::size_t) noexcept { countedFree(p); }
void *operator new(std::size_t size, std::align_val_t a) { return countedAlloc(size, std::size_t(a)); }
void *operator new[](std::size_t size, std::align_val_t a) { return countedAlloc(size, std::size_t(a)); }
// Memory from aligned_alloc is released by plain free, so the aligned forms can share countedFree.
void operator delete(void *p, std::align_val_t) noexcept { countedFree(p); }
void operator delete[](void *p, std::align_val_t) noexcept { countedFree(p); }
void operator delete(void *p, std::size_t, std::align_val_t) noexcept { countedFree(p); }
void operator delete[](void *p, std::size_t, std::align_val_t) noexcept { countedFree(p); }
