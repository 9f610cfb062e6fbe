// The argument keys each of the console program's 26 tools accepts, as the
// session's key checks read them. Both functions read the one tool table
// (headless/mcp/tooltable.h), where they are defined; no second list exists.
#pragma once

#include <QString>
#include <QStringList>

namespace pk::headless {

// The tool's accepted keys, in the order a rejection message names them;
// an empty list for a name that is not a tool (and for "catalog_info",
// which takes no arguments). Names are compared exactly.
QStringList acceptedKeys(const QString &tool);

// The 26 tool names in table order: "catalog_info" first, "batch" last.
const QStringList &toolNames();

} // namespace pk::headless
