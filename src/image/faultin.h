// Backing a fresh block of memory before a one-thread writer fills it.
#pragma once

#include <cstddef>

namespace pk::image {

// Touches every 4 KiB page of [data, data + bytes) so that the kernel backs
// the whole block now, and shares the touching with the global pool's
// threads as they come free. A decoder fills its picture on one thread; left
// to fault the pages itself as it writes, it spends far longer on them than
// on the decode when the memory is new to the process (a quarter of a second
// for a 24-megapixel picture here), while other cores wait. Pages are written
// with zero: only for a block that holds nothing yet. Returns once every page
// is touched, having waited only for pool threads that took part: helpers no
// thread reached in time are withdrawn, so a busy pool never holds it up.
void faultInTogether(void *data, std::size_t bytes) noexcept;

} // namespace pk::image
