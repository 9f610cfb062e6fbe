// Whether a mask index, and a component index within it, name a mask and
// component that the settings hold.
#pragma once

#include "develop/settings/developsettings.h"

namespace pk::ui {

inline bool validMask(const pk::develop::DevelopSettings &settings, int mask)
{
    return mask >= 0 && mask < settings.masks.size();
}

inline bool validComponent(const pk::develop::DevelopSettings &settings, int mask, int component)
{
    return validMask(settings, mask) && component >= 0 && component < settings.masks.at(mask).components.size();
}

} // namespace pk::ui
