// The key lists derived from the stored JSON forms (export settings, the
// watermark) and the named key groups over every list.
#include "headless/session/keycase.h"
#include "headless/session/keygroups.h"
#include "headless/session/settingsgroups.h"
#include "services/exportsettings.h"
#include "services/watermark.h"

namespace pk::headless {

// Derived from the stored forms, so a setting added there is accepted here
// without a second list to keep in step.
const QStringList &exportKeys()
{
    static const QStringList keys = snakeKeys(services::ExportSettings().toJson());
    return keys;
}

const QStringList &watermarkKeys()
{
    static const QStringList keys = snakeKeys(services::Watermark().toJson());
    return keys;
}

QMap<QString, QStringList> keyGroups()
{
    static const QStringList settingsGroups = QStringList{QStringLiteral("all")} + settingsGroupNames();
    QMap<QString, QStringList> groups;
    groups.insert(QStringLiteral("search"), searchKeys());
    groups.insert(QStringLiteral("search.source"), searchSourceKeys());
    groups.insert(QStringLiteral("search.number"), searchNumberKeys());
    groups.insert(QStringLiteral("search.date"), searchDateKeys());
    groups.insert(QStringLiteral("import"), importKeys());
    groups.insert(QStringLiteral("export"), exportKeys());
    groups.insert(QStringLiteral("export.watermark"), watermarkKeys());
    groups.insert(QStringLiteral("metadata"), metadataKeys());
    groups.insert(QStringLiteral("groups"), settingsGroups);
    return groups;
}

} // namespace pk::headless
