// A budget of bytes that the photos of a batch reserve before their work
// starts and give back when it ends, so that the photos in flight at once
// follow the memory they need rather than a fixed count.
#pragma once

#include <QMutex>
#include <QWaitCondition>
#include <QtGlobal>

#include <deque>
#include <functional>

namespace pk::services {

// Thread-safe. A reservation waits while the bytes already held and its own
// would pass the limit; one that finds nothing held always goes ahead, so a
// photo larger than the whole budget still runs, alone. Reservations are
// granted in the order they were asked for: one that waits holds back every
// later one, even one that would fit, so a large photo is never passed over
// for ever by smaller ones.
class MemoryBudget
{
public:
    explicit MemoryBudget(quint64 limit);
    MemoryBudget(const MemoryBudget &) = delete;
    MemoryBudget &operator=(const MemoryBudget &) = delete;

    // Waits until bytes fit and reserves them; true then. While it waits,
    // stopped (when given) is asked on every release and at least every
    // 20 ms: once it says true, nothing is reserved, the place in the
    // order is given up and the result is false.
    bool acquire(quint64 bytes, const std::function<bool()> &stopped = {});
    // Gives back bytes reserved by acquire.
    void release(quint64 bytes);

    quint64 limit() const { return m_limit; }
    quint64 held() const;
    // Reservations waiting now.
    int waiting() const;

private:
    const quint64 m_limit;
    mutable QMutex m_mutex;
    QWaitCondition m_changed;
    quint64 m_held = 0;
    quint64 m_nextTicket = 0;
    // The tickets of the waiting reservations, oldest first.
    std::deque<quint64> m_queue;
};

} // namespace pk::services
