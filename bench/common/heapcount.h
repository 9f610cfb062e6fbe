// Heap accounting for the peak-memory figures: a program that links this
// counts every operator new and delete, with the allocator's real block
// sizes.
#pragma once

namespace pk::bench {

// Bytes allocated through operator new and not yet deleted.
long long liveHeapBytes();
// Starts a new high-water mark at the live bytes now.
void resetHeapPeak();
// The most live bytes since the last resetHeapPeak.
long long heapPeakBytes();

} // namespace pk::bench
