// Tool dispatch: the name and key checks every call passes, then the
// session method of the tool.
#include "headless/mcp/mcpserver.h"

#include "headless/mcp/batchtool.h"
#include "headless/mcp/imageresult.h"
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

} // namespace pk::headless
