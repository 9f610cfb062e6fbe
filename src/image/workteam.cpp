// The standing team behind the pixel loops.
//
// A call opens itself through one word: helpers join by counting themselves
// into it while it is open, and the caller closes it once the chunks have
// run out, which tells it how many helpers it must wait for. A helper that
// comes too late finds the word closed and leaves the call alone, so nothing
// ever touches a call's frame after the caller has returned.
#include "image/workteam.h"

#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include <pthread.h>

namespace pk::image {

namespace {

using Clock = std::chrono::steady_clock;

// How long a thread that has finished its part of a call keeps looking for
// the next one before it sleeps: longer than the gaps between the calls of
// one render, short enough that a program at rest leaves the processors
// alone.
constexpr std::chrono::microseconds kSpinTime{250};
// How long the caller spins for helpers still in their last chunk before
// it sleeps.
constexpr std::chrono::microseconds kJoinSpinTime{50};
// The join word's top bit: the call takes no more helpers.
constexpr unsigned kClosed = 1u << 31;

// Set on the team's threads, and on a caller while it holds the team.
thread_local bool t_inTeam = false;

inline void relax()
{
#if defined(__SSE2__)
    _mm_pause();
#endif
}

// Spins until ready() holds or the time is up; true when it holds.
template <typename Ready>
bool spinUntil(Ready ready, std::chrono::microseconds time)
{
    const Clock::time_point until = Clock::now() + time;
    for (int spins = 1;; ++spins) {
        if (ready())
            return true;
        relax();
        if (spins % 64 == 0 && Clock::now() >= until)
            return ready();
    }
}

} // namespace

struct WorkTeamPrivate
{
    int size = 0;
    std::atomic<bool> held{false};
    // Bumped for every call; sleeping threads wait on it.
    std::atomic<unsigned> generation{0};
    // The helpers counted into the current call, with kClosed once it takes
    // no more. Closed between calls.
    std::atomic<unsigned> joined{kClosed};
    // The helpers done with the current call.
    std::atomic<unsigned> left{0};
    std::atomic<int> next{0};
    // The current call: written while joined is closed, read by a helper
    // only once it has joined.
    const std::function<void(int)> *function = nullptr;
    int chunks = 0;
    unsigned helpers = 0;

    void work()
    {
        for (int k = next.fetch_add(1, std::memory_order_relaxed); k < chunks;
             k = next.fetch_add(1, std::memory_order_relaxed))
            (*function)(k);
    }

    // Joins the open call if there is one and takes chunks while any are
    // left; the helpers beyond the call's limit join and leave at once.
    void help()
    {
        unsigned j = joined.load(std::memory_order_relaxed);
        while (!(j & kClosed)
               && !joined.compare_exchange_weak(j, j + 1, std::memory_order_acquire, std::memory_order_relaxed)) {
        }
        if (j & kClosed)
            return;
        if (j < helpers)
            work();
        left.fetch_add(1, std::memory_order_release);
        left.notify_one();
    }

    [[noreturn]] void run()
    {
        t_inTeam = true;
        pthread_setname_np(pthread_self(), "pk-team");
        unsigned seen = generation.load(std::memory_order_acquire);
        for (;;) {
            if (!spinUntil([&] { return generation.load(std::memory_order_acquire) != seen; }, kSpinTime))
                generation.wait(seen, std::memory_order_acquire);
            seen = generation.load(std::memory_order_acquire);
            help();
        }
    }

    // Closes the call and waits until every helper that joined it is done.
    void finish()
    {
        const unsigned count = joined.fetch_or(kClosed, std::memory_order_acq_rel) & ~kClosed;
        if (!spinUntil([&] { return left.load(std::memory_order_acquire) == count; }, kJoinSpinTime)) {
            for (unsigned now = left.load(std::memory_order_acquire); now != count;
                 now = left.load(std::memory_order_acquire))
                left.wait(now, std::memory_order_acquire);
        }
    }
};

WorkTeam::WorkTeam()
    : d(new WorkTeamPrivate)
{
    d->size = std::max(1, QThread::idealThreadCount()) - 1;
    // The threads never end: they sleep when there is nothing to do, and
    // the team is never destroyed.
    for (int i = 0; i < d->size; ++i)
        std::thread([team = d] { team->run(); }).detach();
}

WorkTeam::~WorkTeam() = default;

WorkTeam &WorkTeam::instance()
{
    // Never destroyed: its threads hold on to it.
    static WorkTeam *const team = new WorkTeam;
    return *team;
}

int WorkTeam::size() const
{
    return d->size;
}

bool WorkTeam::tryRun(int chunks, int helpers, const std::function<void(int)> &chunkFunction)
{
    if (t_inTeam)
        return false;
    bool free = false;
    if (!d->held.compare_exchange_strong(free, true, std::memory_order_acquire))
        return false;
    // Calls made from the chunks that run here go another way.
    t_inTeam = true;
    d->function = &chunkFunction;
    d->chunks = std::max(chunks, 0);
    d->helpers = unsigned(std::clamp(helpers, 0, d->size));
    d->next.store(0, std::memory_order_relaxed);
    d->left.store(0, std::memory_order_relaxed);
    d->joined.store(0, std::memory_order_release);
    d->generation.fetch_add(1, std::memory_order_release);
    d->generation.notify_all();
    const auto release = [this] {
        d->finish();
        t_inTeam = false;
        d->held.store(false, std::memory_order_release);
    };
    try {
        d->work();
    } catch (...) {
        release();
        throw;
    }
    release();
    return true;
}

} // namespace pk::image
