// The parts of the answer to "tools/list" (McpServer::toolList): the 26
// tools' descriptions and the JSON schemas of their argument objects, built
// from the tool table's rows and the key documentation rows below.
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <span>

namespace pk::headless {

// One row of the key documentation: a key ("photos") or a tool and key
// joined by a full stop ("render_image.photo"), the JSON schema type word
// (empty for a key that takes several kinds of value) and the description.
struct KeyDoc
{
    const char *name;
    const char *type;
    const char *description;
};

// The 102 rows in their fixed order; a key without a row of its tool falls
// back to the first plain row of that key.
std::span<const KeyDoc> keyDocs();

// The description shown for a tool (the batch step tools filled into the
// batch tool's); empty for a name that is no tool.
QString toolDescription(const QString &tool);

// The keys a tool's schema lists as required, in table order; empty for a
// tool without required keys and for a name that is no tool.
QStringList requiredKeys(const QString &tool);

// The schema of one key of a tool: {"type", "items" for arrays,
// "description"}; an empty object when no row documents the key.
QJsonObject propertySchema(const QString &tool, const QString &key);

// {"type": "object", "properties": one property schema per accepted key,
// "additionalProperties": false}, plus "required" when `required` is not
// empty.
QJsonObject inputSchema(const QString &tool, const QStringList &required);

// Appends {"name", "description", "inputSchema"} of one tool to `tools`.
void addToolDefinition(QJsonArray &tools, const QString &name, const QString &description,
                       const QStringList &required);

} // namespace pk::headless
