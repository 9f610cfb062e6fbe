// Building and reading MCP tool results.
#include "headless/mcp/toolresult.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

namespace pk::headless {

// Turns session outcomes into the JSON object a tool call answers with, and reads such objects
// back. toolResult picks the data or the error and passes it to textResult, which wraps it in a
// one-item content array; isToolError and resultText take that same shape apart.
QJsonObject textItem(const QString &text)
{
    return QJsonObject{{QLatin1String("type"), QLatin1String("text")}, {QLatin1String("text"), text}};
}

ToolResult textResult(const QString &text, bool isError)
{
    ToolResult result;
    result.insert(QLatin1String("content"), QJsonArray{textItem(text)});
    if (isError)
        result.insert(QLatin1String("isError"), true);
    return result;
}

ToolResult toolResult(const Session::Result &result)
{
    if (result.ok())
        return textResult(jsonText(result.data), false);
    return textResult(result.error, true);
}

QString jsonText(const QJsonObject &object)
{
    // Indented output ends with a line feed, which trimmed() removes.
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Indented)).trimmed();
}

bool isToolError(const ToolResult &result)
{
    return result.value(QLatin1String("isError")).toBool();
}

QString resultText(const ToolResult &result)
{
    QStringList texts;
    // A missing or non-array "content" becomes an empty array, so the text is then empty.
    const QJsonArray content = result.value(QLatin1String("content")).toArray();
    for (const QJsonValue &item : content) {
        const QJsonObject object = item.toObject();
        if (object.value(QLatin1String("type")).toString() == QLatin1String("text"))
            texts.append(object.value(QLatin1String("text")).toString());
    }
    return texts.join(QLatin1Char('\n'));
}

} // namespace pk::headless
