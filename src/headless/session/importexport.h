// Helpers of the import and export tools that other tools share: the preset
// lookup by id or name, and the JSON list of an export's files.
#pragma once

#include "catalog/catalogtypes.h"
#include "services/exportservice.h"
#include "services/jsonpresetstore.h"

#include <QJsonArray>
#include <QList>
#include <QString>

namespace pk::headless {

// The store's preset with exactly this id; else the first, built-ins first,
// whose name (and, when `group` is not empty, whose group) equals the text
// without regard to case. None: an empty preset (empty id) and "There is no
// preset "x". list_presets shows them." through `error` when not null.
services::Preset findPreset(const services::JsonPresetStore &store, const QString &nameOrId, const QString &group,
                            QString *error);

// One {"photo", "path", "preset", "bytes"} object per file, sorted by the
// index of the settings that made it and then by the photo's place among
// `requested` (a photo not among them comes first). "preset" (the index + 1)
// only when `settings` holds several; "bytes" only when the file exists.
QJsonArray exportedFilesJson(const QList<services::ExportReport::FileEntry> &files,
                             const catalog::PhotoIds &requested, const QList<services::ExportSettings> &settings);

} // namespace pk::headless
