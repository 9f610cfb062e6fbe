// The JSON-RPC 2.0 reply envelopes of the MCP server.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace pk::headless {

// {"id": id, "jsonrpc": "2.0", "result": result} as compact JSON; the id is
// copied whatever its type.
QByteArray rpcResult(const QJsonValue &id, const QJsonObject &result);

// {"error": {"code": code, "message": message}, "id": id, "jsonrpc": "2.0"}
// as compact JSON.
QByteArray rpcError(const QJsonValue &id, int code, const QString &message);

} // namespace pk::headless
