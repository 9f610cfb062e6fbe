// The tools that may be steps of the batch tool.
#pragma once

#include <QStringList>

namespace pk::headless {

// The 13 editing tools a batch may run, in their fixed order; every other
// tool (the batch tool itself included) is refused as a step.
QStringList batchSteps();

} // namespace pk::headless
