// The import-options JSON: the form in which the import dialog keeps the
// options of the last import and its named import presets in the
// application settings.
#pragma once

#include "services/importtypes.h"

#include <QJsonObject>
#include <QString>

namespace pk::ui {

// Reads options from their JSON object. Every key is read on its own: a
// missing key, or one of another type, keeps that field's default, and
// unknown keys are ignored. "collection" is taken only when it is a finite
// number whose whole part lies within +-2^53; it is truncated toward zero.
pk::services::ImportOptions importOptionsFromJson(const QJsonObject &object);

// Writes all eighteen keys of the options.
QJsonObject importOptionsToJson(const pk::services::ImportOptions &options);

// Import preset names are settings keys, in which "/" and "\" would nest
// groups: "%", "/" and "\" are stored as "%25", "%2F" and "%5C". Decoding
// turns exactly those three sequences back and leaves any other "%" alone.
QString importPresetKey(const QString &name);
QString importPresetName(const QString &key);

} // namespace pk::ui
