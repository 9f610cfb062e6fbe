// Tool dispatch: the name, size and key checks every call passes, then the
// session method of the tool; and the MCP methods of one received message.
#include "headless/mcp/mcpserver.h"

#include "headless/mcp/batchtool.h"
#include "headless/mcp/imageresult.h"
#include "headless/mcp/instructions.h"
#include "headless/mcp/mcpprotocol.h"
#include "headless/mcp/toolresult.h"
#include "headless/session/acceptedkeys.h"
#include "headless/session/session.h"
#include "headless/session/toolargs.h"
#include "headless/session/translate_p.h"

#include <QHash>

namespace pk::headless {

namespace {

const QLatin1String kCatalogInfo("catalog_info");

// The session method behind each tool that takes its arguments as they are.
using ToolMethod = Session::Result (Session::*)(const QJsonObject &);

ToolMethod toolMethod(const QString &name)
{
    static const QHash<QString, ToolMethod> methods = {
        // Finding and organising photos.
        {QStringLiteral("search_photos"), &Session::searchPhotos},
        {QStringLiteral("get_photo"), &Session::getPhoto},
        {QStringLiteral("set_metadata"), &Session::setMetadata},
        {QStringLiteral("keywords"), &Session::keywords},
        {QStringLiteral("write_metadata"), &Session::writeMetadata},
        {QStringLiteral("collections"), &Session::collections},
        {QStringLiteral("stack"), &Session::stack},
        {QStringLiteral("virtual_copy"), &Session::virtualCopy},
        {QStringLiteral("remove_photos"), &Session::removePhotos},
        // Developing.
        {QStringLiteral("get_develop_settings"), &Session::getDevelopSettings},
        {QStringLiteral("set_develop_settings"), &Session::setDevelopSettings},
        {QStringLiteral("apply_preset"), &Session::applyPreset},
        {QStringLiteral("copy_settings"), &Session::copySettings},
        {QStringLiteral("auto_tone"), &Session::autoTone},
        {QStringLiteral("list_presets"), &Session::listPresets},
        {QStringLiteral("history"), &Session::history},
        {QStringLiteral("histogram"), &Session::histogram},
        // Files in and out.
        {QStringLiteral("import_photos"), &Session::importPhotos},
        {QStringLiteral("export_photos"), &Session::exportPhotos},
        // The undo stack.
        {QStringLiteral("undo"), &Session::undo},
        {QStringLiteral("redo"), &Session::redo},
    };
    return methods.value(name, nullptr);
}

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
    const QStringList accepted = acceptedKeys(name);
    if (accepted.isEmpty() && name != kCatalogInfo)
        return textResult(headlessText("Unknown tool: %1").arg(name), true);
    // Sizes first: nothing of an argument over its limit is read further.
    const QString tooLarge = argumentSizeError(arguments);
    if (!tooLarge.isEmpty())
        return textResult(tooLarge, true);
    const QString unknown = unknownKeyError(arguments, accepted, name);
    if (!unknown.isEmpty()) {
        if (accepted.isEmpty())
            return textResult(headlessText("%1 takes no arguments.").arg(name), true);
        return textResult(unknown, true);
    }

    if (name == kCatalogInfo)
        return toolResult(m_session->catalogInfo());
    if (name == QLatin1String("open_catalog") || name == QLatin1String("new_catalog")) {
        const QJsonValue path = arguments.value(QLatin1String("path"));
        if (!path.isUndefined() && !path.isString())
            return textResult(headlessText("\"path\" must be text."), true);
        return toolResult(name == QLatin1String("open_catalog") ? m_session->openCatalog(path.toString())
                                                                 : m_session->newCatalog(path.toString()));
    }
    if (name == QLatin1String("batch"))
        return runBatchTool(*this, *m_session, arguments);
    if (name == QLatin1String("render_image"))
        return renderedImageResult(m_session->renderImage(arguments), arguments);
    const ToolMethod method = toolMethod(name);
    // Every tool of the key table has its branch above or a row in the
    // method table; the test of the dispatch calls each of them.
    Q_ASSERT(method);
    if (!method)
        return textResult(headlessText("Unknown tool: %1").arg(name), true);
    return toolResult((m_session->*method)(arguments));
}

QByteArray McpServer::handleMessage(const QByteArray &line)
{
    const RpcMessage message = readRpcMessage(line);
    if (!message.parsed)
        return rpcError(QJsonValue::Null, kRpcParseError, QStringLiteral("Parse error"));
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
