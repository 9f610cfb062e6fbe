// How code that computes with settings values reads them: settings edited in
// memory may hold any double, NaN and the infinities included, and one such
// value must never spread over a whole picture or a written file.
#pragma once

#include "develop/settings/settingskeys.h"

#include <algorithm>
#include <cmath>

namespace pk::develop {

// The value when it is finite, else the fallback.
inline double finiteOr(double value, double fallback)
{
    return std::isfinite(value) ? value : fallback;
}

// The value clamped to [low, high]. NaN reads as 0 (and is then clamped, so a
// range above 0 gives its low end); an infinity gives the nearer end.
inline double clampSetting(double value, double low, double high)
{
    return std::clamp(std::isnan(value) ? 0.0 : value, low, high);
}

// The value clamped to the range its key-table row declares, as clampSetting.
template <class Record>
double clampToRow(double value, const SettingKey<Record> &row)
{
    return clampSetting(value, row.minimum, row.maximum);
}

// A -100..100 amount as the -1..1 fraction the stages compute with; NaN is 0.
inline double unitAmount(double value)
{
    return clampSetting(value, -100.0, 100.0) / 100.0;
}

} // namespace pk::develop
