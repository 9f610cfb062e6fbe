// The run-time choice between a pass's portable four-lane form and its
// eight-lane (AVX2) form, for passes that have both. Both forms do the same
// IEEE operations in the same order, so the choice changes speed, never bits.
#pragma once

namespace pk::develop::stages {

// True when this build has the eight-lane forms and the processor (and the
// operating system, which must save the wide registers) supports AVX2.
bool wideLanesSupported();

// True when passes should take their eight-lane forms: supported, and not
// turned off with setWideLanesAllowed. Passes read it when they are set up,
// so a change applies to the passes built after it.
bool wideLanesInUse();

// Turns the eight-lane forms off (false) or back on where supported (true),
// for the whole process: lets a test run both forms on the same rows.
void setWideLanesAllowed(bool allowed);

} // namespace pk::develop::stages
