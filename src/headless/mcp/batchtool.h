// The batch tool: several editing tool calls as one catalog edit and one
// undo step, all of them or none.
#pragma once

#include "headless/mcp/toolresult.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace pk::headless {

class McpServer;
class Session;

// The step function that Session::runBatch calls while the catalog batch is
// open: every step of `operations` goes through McpServer::callTool with all
// its checks, in order. Stops at the first failing step and returns
// "Step n (tool) failed, so nothing was changed: message"; after the last
// step returns an empty text. A line "n. tool: result text" is appended to
// `lines` for every step that succeeded.
QString runBatchSteps(McpServer &server, const QJsonArray &operations, QStringList &lines);

// The batch tool's whole call (its keys already checked): checks
// "operations" and every step before anything runs, then runs the steps as
// one batch named by "name" ("Batch" by default). Success is the text
// "Batch done as one undo step.", a line feed and the step lines, followed
// by the outcome of the file work done after the commit when there was any;
// every failure is an error result and leaves the catalog as it was.
ToolResult runBatchTool(McpServer &server, Session &session, const QJsonObject &arguments);

// The batch tool's message for "operations" missing or not a list of steps.
QString operationsRequiredMessage();

} // namespace pk::headless
