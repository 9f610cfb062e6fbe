// The develop presets built into the program, each a sparse settings object
// that is applied over a photo's settings like any other preset.
#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

namespace pk::develop {

// One built-in preset: id "builtin.<suffix>", the group it is listed under,
// its display name and the settings keys it changes.
struct BuiltinPreset
{
    QString id;
    QString group;
    QString name;
    QJsonObject settings;
};

// The 46 built-in presets in display order. Built on the first call (thread
// safe) and kept until the program exits; every call returns the same list.
const QList<BuiltinPreset> &builtinPresets();

} // namespace pk::develop
