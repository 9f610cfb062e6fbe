// The sixteen groups into which develop settings are divided whenever only a
// part of them is copied: copy and paste, sync, presets and the group patch.
#pragma once

#include <QFlags>
#include <QList>
#include <QString>

namespace pk::develop {

// One group of settings; used as QFlags<SettingsGroup>. Always written with
// the type's name, since several enumerators share names with record types.
enum class SettingsGroup : int {
    WhiteBalance = 0x0001,
    BasicTone = 0x0002,
    Presence = 0x0004,
    ToneCurve = 0x0008,
    Treatment = 0x0010,
    HslColor = 0x0020,
    ColorGrading = 0x0040,
    Sharpening = 0x0080,
    NoiseReduction = 0x0100,
    LensCorrections = 0x0200,
    Transform = 0x0400,
    Crop = 0x0800,
    Effects = 0x1000,
    Calibration = 0x2000,
    Masks = 0x4000,
    SpotRemoval = 0x8000,
};
Q_DECLARE_FLAGS(SettingsGroups, SettingsGroup)
Q_DECLARE_OPERATORS_FOR_FLAGS(SettingsGroups)

// Every group set: 0xFFFF.
inline constexpr int kAllSettingsGroups = 0xFFFF;

// The sixteen flags in display order (0x0001 first, 0x8000 last).
QList<SettingsGroup> allSettingsGroups();

// The translated label of one group, "All Settings" for 0xFFFF, and an empty
// text for any other value (a combination of several flags included).
QString settingsGroupName(int groups);
inline QString settingsGroupName(SettingsGroup group) { return settingsGroupName(int(group)); }
inline QString settingsGroupName(SettingsGroups groups) { return settingsGroupName(groups.toInt()); }

} // namespace pk::develop
