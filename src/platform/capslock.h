// Whether Caps Lock is switched on, read from the keyboard LEDs the kernel
// exposes, since the windowing system does not report a key's toggle state.
#pragma once

#include <QString>

namespace pk::platform {

// True when any "<ledsRoot>/*::capslock/brightness" reads above 0. False
// where none can be read (no such LED, no permission, a file that holds no
// number); callers then rely on the Shift key alone.
bool capsLockOn(const QString &ledsRoot);
// The same over the kernel's own tree, "/sys/class/leds".
bool capsLockOn();

} // namespace pk::platform
