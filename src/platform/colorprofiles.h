// Where colour profiles live on this system, as the ICC profile chooser
// needs it.
#pragma once

#include <QString>

namespace pk::platform {

// The folder an ICC profile chooser opens in when no profile is chosen yet:
// the first existing folder of $XDG_DATA_HOME/icc, ~/.local/share/icc,
// ~/.color/icc, /usr/local/share/color/icc, /usr/share/color/icc and
// /var/lib/colord/icc, else the home folder.
QString colorProfileFolder();

} // namespace pk::platform
