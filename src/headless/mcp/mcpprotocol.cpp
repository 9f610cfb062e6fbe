// JSON-RPC 2.0 reading and envelopes: one received line in as a message,
// replies out as compact JSON. Nothing here knows the tools; the server's
// message handling (mcpserver.cpp) builds on it.
#include "headless/mcp/mcpprotocol.h"

#include "headless/session/inputlimits.h"
#include "headless/session/translate_p.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace pk::headless {

namespace {

// Both rpcResult and rpcError build their reply here, passing the member name as `key`, so one
// envelope holds either "result" or "error". QJsonObject keeps its keys sorted, so the order
// written below is not the order sent.
QByteArray envelope(const QJsonValue &id, const QString &key, const QJsonObject &body)
{
    const QJsonObject reply{
        {QLatin1String("jsonrpc"), QLatin1String("2.0")},
        {QLatin1String("id"), id},
        {key, body},
    };
    // Compact output has no line feeds, and those inside strings are escaped, so a reply stays on
    // one line.
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

} // namespace

RpcMessage readRpcMessage(const QByteArray &line)
{
    RpcMessage message;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(line, &parseError);
    // This branch does not return: the check below sees the same error and returns with `problem`
    // filled in.
    if (parseError.error == QJsonParseError::DeepNesting)
        message.problem = headlessText("The message nests arrays and objects more than %1 levels deep.")
                              .arg(kMaxJsonNesting);
    // Valid JSON that is no object, such as [1, 2], also ends here, with `problem` empty.
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return message;
    const QJsonObject object = document.object();
    message.parsed = true;
    // Tests for presence, not value: "id": null still counts as a request and is answered.
    message.notification = !object.contains(QLatin1String("id"));
    message.id = object.value(QLatin1String("id"));
    message.method = object.value(QLatin1String("method")).toString();
    message.params = object.value(QLatin1String("params")).toObject();
    return message;
}

QByteArray rpcResult(const QJsonValue &id, const QJsonObject &result)
{
    return envelope(id, QStringLiteral("result"), result);
}

QByteArray rpcError(const QJsonValue &id, int code, const QString &message, const QJsonValue &data)
{
    QJsonObject error{{QLatin1String("code"), code}, {QLatin1String("message"), message}};
    // A null `data` is sent as "data": null; the undefined default leaves the member out.
    if (!data.isUndefined())
        error.insert(QLatin1String("data"), data);
    return envelope(id, QStringLiteral("error"), error);
}

QByteArray messageTooLongReply()
{
    return rpcError(QJsonValue::Null, kRpcInvalidRequest,
                    headlessText("The message is longer than the %1 bytes (64 MiB) a line may have; it was "
                                 "skipped unread.")
                        .arg(kMaxMessageBytes));
}

} // namespace pk::headless
