// The one table of the console program's 26 tools: each row holds a tool's
// name, the argument keys it accepts, the keys it requires, what it may be in
// a batch and the function that runs it. The session's key checks
// (acceptedKeys), the tool list's names and input schemas, the batch steps
// and McpServer::callTool's dispatch all read these rows; no second list of
// tool names exists. The texts shown for a tool (its description, its key
// documentation) stay in toollist.cpp, looked up by the row's name.
#pragma once

#include "headless/mcp/toolresult.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

namespace pk::headless {

class McpServer;
class Session;

// What a tool may be inside a batch.
enum class BatchUse {
    Refused,  // never a batch step
    Edit,     // a step whose catalog changes join the batch
    FileWork, // a step checked at once and run after the batch's edits are stored
};

// A key a tool requires, and the message the tool itself gives when the key
// is missing (the same function its own reader calls).
struct RequiredKey
{
    const char *key;
    QString (*missing)();
};

// Runs one call whose name, sizes and keys have passed callTool's checks.
using ToolHandler = ToolResult (*)(McpServer &server, Session &session, const QJsonObject &arguments);

struct ToolRow
{
    const char *name;
    // The accepted keys, in the order a rejection message names them.
    QStringList keys;
    // In the order the input schema lists them.
    QList<RequiredKey> required;
    BatchUse batch = BatchUse::Refused;
    ToolHandler handler = nullptr;
};

// The rows in table order: "catalog_info" first, "batch" last. Built once on
// first use (thread-safe static initialisation); never changes.
const QList<ToolRow> &toolRows();

// The row of the tool named exactly `name`; null for a name that is no tool.
const ToolRow *findToolRow(const QString &name);

// The message of a required key that `arguments` does not hold at all, the
// one the tool itself would name first: the first in row order, except that
// the photo selection ("photos", or "photo" of the photo tools), which every
// tool reads after its other arguments, comes after the others. An empty
// text when every required key is present. A key present with JSON null
// counts as present: the tool judges its value.
QString missingKeyError(const ToolRow &row, const QJsonObject &arguments);

} // namespace pk::headless
