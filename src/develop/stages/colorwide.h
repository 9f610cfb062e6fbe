// The colour pass eight pixels at a time, compiled for AVX2 in a file of its
// own so that the rest of the program keeps running on any x86-64.
#pragma once

#include "develop/stages/color.h"

namespace pk::develop::stages {

// Runs the colour pass of plan on the first width / 8 * 8 pixels of the
// interleaved RGB row at px and returns how many it did; the caller does the
// rest. Each pixel gets the bits the four-lane and scalar forms give it.
// Only to be called when wideLanesInUse(); returns 0 in builds without the
// eight-lane forms.
int colorEights(const ColorPlan &plan, bool vibranceOrSaturation, float *px, int width);

} // namespace pk::develop::stages
