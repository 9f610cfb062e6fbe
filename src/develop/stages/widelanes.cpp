// The processor check is made once; the switch is a relaxed atomic because
// it is read when passes are set up, never inside the pixel loops.
#include "develop/stages/widelanes.h"

#include "develop/stages/lanes8.h"

#include <atomic>

namespace pk::develop::stages {

namespace {

std::atomic<bool> g_wideAllowed{true};

bool processorHasWideLanes()
{
#if PK_WIDE_LANES
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

} // namespace

bool wideLanesSupported()
{
    static const bool supported = processorHasWideLanes();
    return supported;
}

bool wideLanesInUse()
{
    return g_wideAllowed.load(std::memory_order_relaxed) && wideLanesSupported();
}

void setWideLanesAllowed(bool allowed)
{
    g_wideAllowed.store(allowed, std::memory_order_relaxed);
}

} // namespace pk::develop::stages
