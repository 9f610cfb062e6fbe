// The names with which tools choose parts of a photo's develop settings,
// and the reader of a tool's "groups" argument.
#pragma once

#include "develop/settings/settingsgroups.h"

#include <QJsonValue>
#include <QString>
#include <QStringList>

namespace pk::headless {

// The group set used when a tool is given no "groups": every group except
// crop, masks and spots (0x37FF).
inline constexpr int kDefaultSettingsGroups = 0x37FF;

// "white_balance", "basic_tone" ... "masks", "spots": the sixteen names in
// flag order (0x0001 first); a new list on each call.
QStringList settingsGroupNames();

// Reads a "groups" argument (possibly undefined) into `groups`. Undefined or
// null give kDefaultSettingsGroups; a text counts as a list of one text;
// each element is trimmed and lower-cased and must be "all" or a group
// name; repeats combine. On failure `groups` is untouched and `error` (when
// not null) holds the one message.
bool parseSettingsGroups(const QJsonValue &value, develop::SettingsGroups &groups, QString *error);

} // namespace pk::headless
