// The tone stages' per-pixel rows eight pixels at a time, compiled for AVX2
// in a file of their own so that the rest of the program keeps running on any
// x86-64. Each pixel gets the operations of the four-lane and scalar forms in
// the same order, so the bits are the same.
#pragma once

namespace pk::develop::stages {

// The tone table's row (see toneLutRow in tone.cpp) on the first width / 8 *
// 8 pixels of the interleaved row at px; returns how many it did. Only to be
// called when wideLanesInUse(); returns 0 in builds without the eight-lane
// forms.
int toneLutEights(const float *table, float *px, int width);

// The highlight and shadow gain of a row (see highlightsShadowsRow in
// tone.cpp) on its first width / 8 * 8 pixels; returns how many it did. Only
// to be called when wideLanesInUse(); returns 0 in builds without the
// eight-lane forms.
int highlightsShadowsEights(float *px, int width, const float *f, const float *rowH, const float *rowS, float h,
                            float s);

} // namespace pk::develop::stages
