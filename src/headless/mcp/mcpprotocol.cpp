// The protocol layer of the MCP server: one received line in, one reply line
// (or nothing) out. Tool failures travel as ordinary results with "isError";
// the only JSON-RPC errors are for lines that are not JSON objects and for
// unknown methods.
#include "headless/mcp/mcpprotocol.h"

#include "headless/mcp/instructions.h"
#include "headless/mcp/mcpserver.h"
#include "headless/mcp/toolresult.h"
#include "headless/session/translate_p.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace pk::headless {

namespace {

constexpr int kParseError = -32700;
constexpr int kMethodNotFound = -32601;

// The protocol versions the server speaks, the preferred one first.
const char *const kProtocolVersions[] = {"2025-06-18", "2025-03-26", "2024-11-05"};

QByteArray envelope(const QJsonValue &id, const QString &key, const QJsonObject &body)
{
    const QJsonObject reply{
        {QLatin1String("jsonrpc"), QLatin1String("2.0")},
        {QLatin1String("id"), id},
        {key, body},
    };
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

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

QByteArray rpcResult(const QJsonValue &id, const QJsonObject &result)
{
    return envelope(id, QStringLiteral("result"), result);
}

QByteArray rpcError(const QJsonValue &id, int code, const QString &message)
{
    return envelope(id, QStringLiteral("error"),
                    QJsonObject{{QLatin1String("code"), code}, {QLatin1String("message"), message}});
}

QByteArray McpServer::handleMessage(const QByteArray &line)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(line, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return rpcError(QJsonValue::Null, kParseError, QStringLiteral("Parse error"));

    const QJsonObject message = document.object();
    // A message without an id is a notification: none has an effect and
    // none is answered, whatever its method.
    if (!message.contains(QLatin1String("id")))
        return {};
    const QJsonValue id = message.value(QLatin1String("id"));
    const QString method = message.value(QLatin1String("method")).toString();
    const QJsonObject params = message.value(QLatin1String("params")).toObject();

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
    return rpcError(id, kMethodNotFound, QStringLiteral("Method not found: %1").arg(method));
}

} // namespace pk::headless
