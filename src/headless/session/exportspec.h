// The export spec of the export_photos tool: the export settings' own JSON
// keys in snake_case, laid over existing settings; and the same form written
// back from settings, as list_presets shows export presets.
#pragma once

#include <QJsonObject>
#include <QString>

namespace pk::services {
class ExportSettings;
}

namespace pk::headless {

// Checks `spec` against the JSON of `settings` as they stand and merges it:
// only the keys the object names change, a "watermark" object changes only
// the watermark keys it names. True with the merged result in `settings`;
// false with one message through `error` (when not null) and `settings`
// untouched. Numbers of integer settings must be whole; words are matched
// case-sensitively; the settings reader's problems name the object's
// snake_case keys.
bool parseExportSpec(const QJsonObject &spec, services::ExportSettings &settings, QString *error);

// The settings' JSON with every key, nested ones included, in snake_case:
// an object that parseExportSpec accepts over any base and that reproduces
// these settings.
QJsonObject exportPresetJson(const services::ExportSettings &settings);

} // namespace pk::headless
