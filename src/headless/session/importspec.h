// The arguments of the import_photos tool: one flat argument object that
// names the files and folders to import and how to import them.
#pragma once

#include "services/importtypes.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace pk::catalog {
class Catalog;
}

namespace pk::headless {

// What one import_photos call scans and imports.
struct ImportSpec
{
    // Absolute, cleaned ("/" separators) files and folders, in the order given.
    QStringList paths;
    // recursive and pairRawJpeg from the arguments; duplicates are always looked for.
    services::ScanOptions scan;
    services::ImportOptions options;
};

// Checks the arguments of import_photos (their keys are importKeys()) and
// fills `spec`. The catalog is only read, to resolve "collection", which
// must be a regular collection or the Quick Collection. Every path must
// exist now. True on success; false with one message through `error` (when
// not null) and `spec` untouched.
bool parseImportSpec(const QJsonObject &arguments, const catalog::Catalog &catalog, ImportSpec *spec,
                     QString *error);

} // namespace pk::headless
