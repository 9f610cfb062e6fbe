// The tool-call object of the console program: every tool call, from an MCP
// client, a script or a batch step, passes through callTool.
#pragma once

#include "headless/mcp/toolresult.h"

#include <QJsonObject>
#include <QString>

namespace pk::headless {

class Session;

// Drives one session, which it does not own; the owner destroys the server
// before the session. Main thread only. callTool never fails otherwise than
// by a result with "isError": true.
class McpServer
{
public:
    explicit McpServer(Session *session);

    // Checks the tool name and the argument keys against the accepted-keys
    // table, calls the session method of the tool and turns its answer into
    // the tool result.
    ToolResult callTool(const QString &name, const QJsonObject &arguments);

private:
    Session *m_session;
};

} // namespace pk::headless
