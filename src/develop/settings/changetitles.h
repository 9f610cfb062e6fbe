// History titles of develop changes ("Exposure +0.50", "Crop", "Multiple
// Settings") and the temperature and tint of the named white-balance modes.
#pragma once

#include "develop/settings/developsettings.h"
#include "develop/types.h"

#include <QString>

namespace pk::develop {

// The one-line title of the change from `before` to `after`, as the edit
// history and the undo stack show it; a null string when the two are equal.
// "Settings" when they differ but no line describes the difference.
QString describeChange(const DevelopSettings &before, const DevelopSettings &after);

// Temperature and tint of a named white-balance mode; 5500 K and tint 0 for
// the modes without numbers of their own (as shot, auto, flash, custom) and
// for any other value.
WhiteBalanceValue presetWhiteBalance(WhiteBalanceMode mode);

} // namespace pk::develop
