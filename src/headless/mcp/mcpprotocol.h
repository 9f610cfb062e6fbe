// JSON-RPC 2.0 as the MCP server speaks it: reading one received line as a
// message, and the reply envelopes.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace pk::headless {

// The JSON-RPC error codes the server answers with.
inline constexpr int kRpcParseError = -32700;
inline constexpr int kRpcInvalidRequest = -32600;
inline constexpr int kRpcMethodNotFound = -32601;

// One received line read as a JSON-RPC message. Reading never fails
// outright: a line that is no JSON object is `parsed` false, and the other
// members keep their defaults.
struct RpcMessage
{
    bool parsed = false;
    // No "id": a notification, which is never answered.
    bool notification = false;
    QJsonValue id;
    // "method" as text (empty when it is missing or no text).
    QString method;
    // "params" as an object (empty when it is missing or no object).
    QJsonObject params;
    // For a line that is not `parsed`, what the parse error's "data" says
    // beyond "Parse error" when the line's fault is not plain to see: JSON
    // nested deeper than kMaxJsonNesting. Empty otherwise.
    QString problem;
};

RpcMessage readRpcMessage(const QByteArray &line);

// {"id": id, "jsonrpc": "2.0", "result": result} as compact JSON; the id is
// copied whatever its type.
QByteArray rpcResult(const QJsonValue &id, const QJsonObject &result);

// {"error": {"code": code, "message": message}, "id": id, "jsonrpc": "2.0"}
// as compact JSON; with `data` unless it is undefined, as the error's
// "data" member.
QByteArray rpcError(const QJsonValue &id, int code, const QString &message,
                    const QJsonValue &data = QJsonValue(QJsonValue::Undefined));

// The reply to a line longer than kMaxMessageBytes, which the transport
// skipped unread: an invalid-request error without id that names the limit.
QByteArray messageTooLongReply();

} // namespace pk::headless
