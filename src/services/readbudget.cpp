// The shared read budget: one MemoryBudget for the process, behind a mutex
// only so that tests can put another in its place.
#include "services/readbudget.h"

#include "imageio/decode.h"
#include "services/filehelpers.h"
#include "services/memorybudget.h"

#include <QMutex>
#include <QMutexLocker>

#include <algorithm>

namespace pk::services {

namespace {

// Below this the budget would hold back reads of ordinary photos side by
// side.
constexpr quint64 kMinReadBudget = 512ull * 1024 * 1024;

QMutex g_budgetMutex;
std::shared_ptr<MemoryBudget> g_budget;

} // namespace

std::shared_ptr<MemoryBudget> readBudget()
{
    QMutexLocker lock(&g_budgetMutex);
    if (!g_budget) {
        // Half of what is free: the rest of the program and the pictures
        // already shown keep the other half. A single read larger than
        // this still runs, alone, when it fits in what is available.
        g_budget = std::make_shared<MemoryBudget>(std::max(availablePhysicalMemory() / 2, kMinReadBudget));
    }
    return g_budget;
}

void setReadBudget(std::shared_ptr<MemoryBudget> budget)
{
    QMutexLocker lock(&g_budgetMutex);
    g_budget = std::move(budget);
}

pk::imageio::MemoryGate readGate(pk::image::CancelFlag cancel)
{
    const std::shared_ptr<MemoryBudget> budget = readBudget();
    pk::imageio::MemoryGate gate;
    gate.acquire = [budget, cancel](quint64 bytes) {
        return budget->acquire(bytes, [cancel] { return pk::image::isCancelled(cancel); });
    };
    gate.release = [budget](quint64 bytes) { budget->release(bytes); };
    return gate;
}

QImage loadSharedThumbnail(const QString &path, const QSize &bound, pk::image::CancelFlag cancel)
{
    return pk::imageio::loadThumbnail(path, bound, readGate(cancel));
}

} // namespace pk::services
