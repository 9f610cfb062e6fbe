// What a path given to a tool names, as far as reading a file from it goes,
// and the message that says why a path that names no regular file cannot
// be read. The kinds themselves come from the platform layer, which the
// import and metadata reading below the session share.
#pragma once

#include "platform/pathkind.h"

#include <QString>

namespace pk::headless {

using platform::holdsNul;
using platform::PathKind;
using platform::pathKind;

// The reason a path of `kind` cannot be read as a file, naming the path
// with native separators (the NUL message names none, as the path cannot be
// shown); empty for File and Missing, for which each caller has its own
// message. A path that may not be reached gets the words of a file that may
// not be opened ("Cannot open %1: Permission denied").
QString notAFileMessage(const QString &path, PathKind kind);

} // namespace pk::headless
