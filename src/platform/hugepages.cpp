// Transparent huge pages through madvise. On this VM a fresh 4 KiB-page
// block costs about 1 ms a megabyte to fault in; huge pages cut that to a
// few percent, which is most of the time of a full-size render's planes.
#include "platform/hugepages.h"

#include <cstdint>

#if defined(Q_OS_LINUX) || defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace pk::platform {

void adviseHugePages(void *address, std::size_t bytes) noexcept
{
#if defined(MADV_HUGEPAGE)
    // madvise takes whole pages; a block from malloc starts inside its first
    // page, so only the pages wholly inside the block are advised.
    const std::uintptr_t page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(address) + page - 1) / page * page;
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(address) + bytes) / page * page;
    if (address && bytes > 0 && end > first)
        (void)::madvise(reinterpret_cast<void *>(first), end - first, MADV_HUGEPAGE);
#else
    (void)address;
    (void)bytes;
#endif
}

} // namespace pk::platform
