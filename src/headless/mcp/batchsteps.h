// The tools that may be steps of the batch tool.
#pragma once

#include <QStringList>

namespace pk::headless {

// The 13 editing tools a batch may run, read from the tool table's rows:
// the catalog edits in table order, then the tools whose file work runs
// after the batch's edits are stored. Every other tool (the batch tool
// itself included) is refused as a step. Defined with the tool table.
QStringList batchSteps();

} // namespace pk::headless
