// The flag by which one thread asks work running on another to stop.
#pragma once

#include <atomic>

namespace pk::image {

// Points at a flag that another thread may set at any time to abandon the
// work it was handed to; null means the work is never cancelled. The flag is
// owned by whoever starts the work and must outlive it. Work that sees it
// set stops early and reports no result (each caller states which form that
// takes: a null buffer, an empty vector, a "Cancelled." error).
using CancelFlag = const std::atomic_bool *;

// True when the flag is given and set. A relaxed load: the flag carries no
// data, and work that misses a set flag once sees it at its next check.
inline bool isCancelled(CancelFlag cancel)
{
    return cancel && cancel->load(std::memory_order_relaxed);
}

} // namespace pk::image
