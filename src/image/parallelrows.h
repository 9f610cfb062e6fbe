// Spreads one batch of row work over the standing work team, or over Qt's
// global thread pool when the team is taken.
#pragma once

#include <functional>

namespace pk::image {

// Calls rowFunction(begin, end) on disjoint half-open row ranges that together
// cover 0..rows exactly once, in parallel, and returns when every call has
// returned. The work is cut into min(max(1, rows / 16), 4 x pool threads)
// chunks (one chunk when the pool has one thread), taken dynamically from a
// shared counter by at most pool-threads threads; the calling thread works
// too.
//
// The workers are the threads of WorkTeam, which wait between calls, when
// the team is free. A call made while another call holds the team (another
// render at the same time) or from inside a row function offers workers with
// QThreadPool::tryStart instead, never queued, and waits only for the
// workers that actually started. No call therefore ever deadlocks: it runs on
// whatever threads are free, in the worst case all on the caller.
//
// The row function must be safe to run on several threads at once for
// different ranges; the order of the ranges is not defined. rows < 1 does
// nothing.
void parallelForRows(int rows, const std::function<void(int begin, int end)> &rowFunction);

// The number of threads parallelForRows spreads work over: the pool's
// thread count, at least 1.
int parallelThreads();

// Calls chunkFunction(k) once for every k in 0..chunks - 1, in parallel on at
// most parallelThreads() threads as parallelForRows does (the same promises
// on workers, waiting and nesting), for passes that cut their own ranges:
// the column strips of a vertical pass, which must stay wide enough that
// each row's step reads whole cache lines. chunks < 1 does nothing.
void parallelForChunks(int chunks, const std::function<void(int chunk)> &chunkFunction);

// While one lives, the calls made on its thread spread over the global pool
// only, never over the standing team. Work that runs several photos side by
// side on the pool (an export's photos) takes one on each of its threads:
// the pool's threads fill the processors already, and the team would only
// add more threads than there are processors.
class PoolOnlyScope
{
public:
    PoolOnlyScope();
    ~PoolOnlyScope();
    PoolOnlyScope(const PoolOnlyScope &) = delete;
    PoolOnlyScope &operator=(const PoolOnlyScope &) = delete;

private:
    bool m_previous;
};

} // namespace pk::image
