// The MCP tool result and the helpers that build and read it.
#pragma once

#include "headless/session/session.h"

#include <QJsonObject>
#include <QString>

namespace pk::headless {

// {"content": [items], "isError": true}: the content items in order (a text
// item is {"type": "text", "text": ...}); "isError" only on failure.
using ToolResult = QJsonObject;

// {"type": "text", "text": text}.
QJsonObject textItem(const QString &text);
// One text item; "isError": true added only for an error.
ToolResult textResult(const QString &text, bool isError);
// The data as indented JSON text, or the error text as an error.
ToolResult toolResult(const Session::Result &result);
// Indented JSON (four spaces a level) without surrounding white space; an
// empty object gives "{", a line feed and "}".
QString jsonText(const QJsonObject &object);
// The result's "isError", false when absent.
bool isToolError(const ToolResult &result);
// The texts of the text items, in order, joined by line feeds; other items
// are skipped.
QString resultText(const ToolResult &result);

} // namespace pk::headless
