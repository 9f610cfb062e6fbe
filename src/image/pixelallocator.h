// The allocator of pixel and plane storage: new elements are left
// uninitialised, and large blocks are aligned to huge pages, advised onto
// them and reused through the block pool.
#pragma once

#include "image/blockpool.h"
#include "platform/hugepages.h"

#include <cstddef>
#include <new>
#include <utility>
#include <vector>

namespace pk::image {

// Blocks of at least this many bytes take the huge-page path. Smaller ones
// would waste most of a 2 MiB page.
inline constexpr std::size_t kLargeBlockBytes = pk::platform::kHugePageSize;

// An allocator for std::vector that:
// - default-initialises new elements (floats stay uninitialised), so a new
//   buffer's pages are first touched by the parallel rows that fill it rather
//   than by one thread zeroing hundreds of megabytes; value-initialisation
//   asked for explicitly (resize(n, 0.0f), assign) still happens;
// - rounds blocks of kLargeBlockBytes or more up to whole huge pages, aligns
//   them to one and advises the kernel to back them with huge pages;
// - takes large blocks from BlockPool and gives them back to it, so a block
//   freed by one stage or render is reused by the next without the kernel
//   zeroing its pages again.
// Memory comes from the global operator new (the aligned form for large
// blocks), so heap accounting that replaces operator new sees every byte.
// Stateless: every instance can free what any other allocated.
template <typename T>
struct PixelAllocator
{
    using value_type = T;

    PixelAllocator() = default;
    template <typename U>
    PixelAllocator(const PixelAllocator<U> &) noexcept
    {
    }

    T *allocate(std::size_t n)
    {
        if (n > std::size_t(-1) / sizeof(T) - kLargeBlockBytes)
            throw std::bad_array_new_length();
        const std::size_t bytes = n * sizeof(T);
        if (bytes < kLargeBlockBytes)
            return static_cast<T *>(::operator new(bytes));
        return static_cast<T *>(BlockPool::instance().allocate(roundedBytes(bytes)));
    }

    void deallocate(T *p, std::size_t n) noexcept
    {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < kLargeBlockBytes)
            ::operator delete(p);
        else
            BlockPool::instance().release(p, roundedBytes(bytes));
    }

    template <typename U>
    void construct(U *p) noexcept
    {
        ::new (static_cast<void *>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U *p, Args &&...args)
    {
        ::new (static_cast<void *>(p)) U(std::forward<Args>(args)...);
    }

    template <typename U>
    bool operator==(const PixelAllocator<U> &) const noexcept
    {
        return true;
    }

private:
    static std::size_t roundedBytes(std::size_t bytes)
    {
        const std::size_t page = pk::platform::kHugePageSize;
        return (bytes + page - 1) / page * page;
    }
};

// The float storage of image buffers, planes, masks and filter scratch.
using FloatVector = std::vector<float, PixelAllocator<float>>;

} // namespace pk::image
