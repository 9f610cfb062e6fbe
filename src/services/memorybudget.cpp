// The memory budget: one mutex over the held bytes and the queue of waiting
// reservations, each woken by every release and by a short timeout.
#include "services/memorybudget.h"

#include <QMutexLocker>

#include <algorithm>

namespace pk::services {

namespace {

// How long a waiting reservation goes without asking whether it should stop:
// a cancel set elsewhere wakes nobody.
constexpr unsigned long kStopPollMs = 20;

} // namespace

MemoryBudget::MemoryBudget(quint64 limit)
    : m_limit(limit)
{
}

bool MemoryBudget::acquire(quint64 bytes, const std::function<bool()> &stopped)
{
    QMutexLocker lock(&m_mutex);
    const quint64 ticket = m_nextTicket++;
    m_queue.push_back(ticket);
    for (;;) {
        const bool first = m_queue.front() == ticket;
        if (first && (m_held == 0 || (bytes <= m_limit && m_held <= m_limit - bytes))) {
            m_queue.pop_front();
            m_held += bytes;
            // The next in line may fit as well.
            m_changed.wakeAll();
            return true;
        }
        if (stopped && stopped()) {
            m_queue.erase(std::find(m_queue.begin(), m_queue.end(), ticket));
            // Whoever waited behind this one may be first now.
            m_changed.wakeAll();
            return false;
        }
        m_changed.wait(&m_mutex, kStopPollMs);
    }
}

void MemoryBudget::release(quint64 bytes)
{
    QMutexLocker lock(&m_mutex);
    m_held -= std::min(bytes, m_held);
    m_changed.wakeAll();
}

quint64 MemoryBudget::held() const
{
    QMutexLocker lock(&m_mutex);
    return m_held;
}

int MemoryBudget::waiting() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_queue.size());
}

} // namespace pk::services
