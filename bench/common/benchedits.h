// Develop settings the render benchmarks share.
#pragma once

#include "develop/settings/developsettings.h"

namespace pk::bench {

// The raw defaults with a JSON edit applied (problems ignored).
pk::develop::DevelopSettings settingsFromJson(const char *json);

// Every global stage on (no spots, no masks): the region benchmarks' edit.
const pk::develop::DevelopSettings &everyGlobalStageEdit();

} // namespace pk::bench
