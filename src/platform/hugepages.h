// Asks the kernel to back a large block of memory with huge pages, so that
// first touching it costs one fault per 2 MiB instead of one per 4 KiB.
#pragma once

#include <cstddef>

namespace pk::platform {

// The huge-page size the hint is aligned to: 2 MiB on x86-64 and most
// 64-bit Arm kernels.
inline constexpr std::size_t kHugePageSize = std::size_t(2) << 20;

// Advises the kernel that [address, address + bytes) should be backed by
// transparent huge pages. The block need not start on a page: the pages
// wholly inside it are advised. Only a hint: it changes neither the contents nor
// the lifetime of the block, and does nothing where the kernel has no such
// pages or refuses (the block then stays on ordinary pages).
void adviseHugePages(void *address, std::size_t bytes) noexcept;

} // namespace pk::platform
