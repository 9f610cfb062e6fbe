// The name of the user running the program, as the single-instance key and
// similar per-user names need it.
#pragma once

#include <QString>

namespace pk::platform {

// USERNAME from the environment, else USER, else the login name of the
// process's real user; empty only when none of these can be found.
QString userName();

} // namespace pk::platform
