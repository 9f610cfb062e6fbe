// Transparent huge pages through madvise. On this VM a fresh 4 KiB-page
// block costs about 1 ms a megabyte to fault in; huge pages cut that to a
// few percent, which is most of the time of a full-size render's planes.
#include "platform/hugepages.h"

#if defined(Q_OS_LINUX) || defined(__linux__)
#include <sys/mman.h>
#endif

namespace pk::platform {

void adviseHugePages(void *address, std::size_t bytes) noexcept
{
#if defined(MADV_HUGEPAGE)
    if (address && bytes > 0)
        (void)::madvise(address, bytes, MADV_HUGEPAGE);
#else
    (void)address;
    (void)bytes;
#endif
}

} // namespace pk::platform
