// How long after its last key or wheel step a gesture of the Develop
// controls ends, so that a run of steps finishes as one edit.
#pragma once

namespace pk::ui {

inline constexpr int kGestureMs = 450;

} // namespace pk::ui
