// Tool dispatch: the name, size, key and required-key checks every call
// passes, then the tool table's handler of the tool; and the MCP methods of
// one received message.
#include "headless/mcp/mcpserver.h"

#include "headless/mcp/instructions.h"
#include "headless/mcp/mcpprotocol.h"
#include "headless/mcp/toolresult.h"
#include "headless/mcp/tooltable.h"
#include "headless/session/session.h"
#include "headless/session/toolargs.h"
#include "headless/session/translate_p.h"

namespace pk::headless {

namespace {

// The protocol versions the server speaks, the preferred one first.
const char *const kProtocolVersions[] = {"2025-06-18", "2025-03-26", "2024-11-05"};

QJsonObject initializeResult(const QJsonObject &params)
{
    const QString asked = params.value(QLatin1String("protocolVersion")).toString();
    QString version = QLatin1String(kProtocolVersions[0]);
    for (const char *known : kProtocolVersions) {
        if (asked == QLatin1String(known))
            version = asked;
    }
    return QJsonObject{
        {QLatin1String("protocolVersion"), version},
        {QLatin1String("capabilities"),
         QJsonObject{{QLatin1String("tools"), QJsonObject{{QLatin1String("listChanged"), false}}}}},
        {QLatin1String("serverInfo"),
         QJsonObject{
             {QLatin1String("name"), QLatin1String("orlenta")},
             {QLatin1String("title"), QLatin1String("Pelkamor Orlenta")},
             {QLatin1String("version"), QLatin1String("1.0.0")},
         }},
        {QLatin1String("instructions"), serverInstructions()},
    };
}

} // namespace

McpServer::McpServer(Session *session)
    : m_session(session)
{
}

ToolResult McpServer::callTool(const QString &name, const QJsonObject &arguments)
{
    const ToolRow *row = findToolRow(name);
    if (!row)
        return textResult(headlessText("Unknown tool: %1").arg(name), true);
    // Sizes first: nothing of an argument over its limit is read further.
    const QString tooLarge = argumentSizeError(arguments);
    if (!tooLarge.isEmpty())
        return textResult(tooLarge, true);
    const QString unknown = unknownKeyError(arguments, row->keys, name);
    if (!unknown.isEmpty()) {
        if (row->keys.isEmpty())
            return textResult(headlessText("%1 takes no arguments.").arg(name), true);
        return textResult(unknown, true);
    }
    // A required key that is missing is answered with the tool's own message
    // before the tool runs. Without an open catalog the no-catalog message
    // keeps its place in front of it: the tool runs its own checks, which
    // answer that message, or for the tools that need no catalog the same
    // missing-key message.
    if (m_session->requireCatalog().ok()) {
        const QString missing = missingKeyError(*row, arguments);
        if (!missing.isEmpty())
            return textResult(missing, true);
    }
    return row->handler(*this, *m_session, arguments);
}

QByteArray McpServer::handleMessage(const QByteArray &line)
{
    const RpcMessage message = readRpcMessage(line);
    if (!message.parsed)
        return rpcError(QJsonValue::Null, kRpcParseError, QStringLiteral("Parse error"),
                        message.problem.isEmpty() ? QJsonValue(QJsonValue::Undefined) : QJsonValue(message.problem));
    // A message without an id is a notification: none has an effect and
    // none is answered, whatever its method.
    if (message.notification)
        return {};
    const QJsonValue &id = message.id;
    const QString &method = message.method;
    const QJsonObject &params = message.params;

    if (method == QLatin1String("initialize"))
        return rpcResult(id, initializeResult(params));
    if (method == QLatin1String("ping"))
        return rpcResult(id, QJsonObject());
    if (method == QLatin1String("tools/list"))
        return rpcResult(id, toolList());
    if (method == QLatin1String("tools/call")) {
        const QString name = params.value(QLatin1String("name")).toString();
        const QJsonValue arguments = params.value(QLatin1String("arguments"));
        if (arguments.isUndefined() || arguments.isNull() || arguments.isObject())
            return rpcResult(id, callTool(name, arguments.toObject()));
        return rpcResult(id, textResult(headlessText("\"arguments\" must be an object."), true));
    }
    return rpcError(id, kRpcMethodNotFound, QStringLiteral("Method not found: %1").arg(method));
}

} // namespace pk::headless
