// A standing team of worker threads for the pixel loops. A render makes
// dozens of parallel calls, a millisecond or so apart; starting pool workers
// for each one wakes sleeping threads every time, and on a virtual machine a
// wake costs tens of microseconds a thread, paid by the caller one worker
// after another. The team's threads stay awake a short while after each
// call, so the next call of the same render finds them ready.
#pragma once

#include <functional>

namespace pk::image {

struct WorkTeamPrivate;

// The process-wide team behind parallelForRows and parallelForChunks. One
// call at a time has it: a call made while another holds it, or from inside
// a team thread, is refused and the caller spreads its work another way.
//
// Between calls the threads spin a fraction of a millisecond, then sleep
// until the next call wakes them. They are made on first use and live as
// long as the process.
class WorkTeam
{
public:
    static WorkTeam &instance();

    // The threads beside the caller (the processor count less one, at
    // least 0).
    int size() const;

    // Calls chunkFunction(k) once for every k in 0..chunks - 1, on the
    // calling thread and on at most helpers team threads, the chunks taken
    // from a shared counter; returns once every call has returned. Returns
    // false, having called nothing, when the team is held by another call or
    // the caller is one of its threads. chunkFunction must be safe to run on
    // several threads at once for different chunks.
    bool tryRun(int chunks, int helpers, const std::function<void(int chunk)> &chunkFunction);

    WorkTeam(const WorkTeam &) = delete;
    WorkTeam &operator=(const WorkTeam &) = delete;

private:
    WorkTeam();
    ~WorkTeam();

    WorkTeamPrivate *d;
};

} // namespace pk::image
