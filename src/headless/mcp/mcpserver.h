// The tool-call object of the console program: every tool call, from an MCP
// client, a script or a batch step, passes through callTool.
#pragma once

#include "headless/mcp/toolresult.h"

#include <QByteArray>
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

    // Checks the tool name, the argument sizes, the argument keys and (once
    // a catalog is open) the required keys against the tool's row of the
    // tool table, then runs the row's handler, which calls the session
    // method of the tool and turns its answer into the tool result.
    ToolResult callTool(const QString &name, const QJsonObject &arguments);

    // One received line as a JSON-RPC 2.0 message: the reply as compact
    // JSON bytes, or empty bytes when nothing is to be sent (notifications).
    // Malformed input is answered, never fatal.
    QByteArray handleMessage(const QByteArray &line);

    // {"tools": [...]}: every tool's name, description and input schema, in
    // the tool table's order. Built anew on each call; it never
    // changes while the program runs.
    QJsonObject toolList() const;

private:
    Session *m_session;
};

} // namespace pk::headless
