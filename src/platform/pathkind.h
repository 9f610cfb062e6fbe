// What a path names, as far as reading a file from it goes, found by looking
// at the path without opening anything: a FIFO, a device or a folder is
// never opened to find out, and a path that cannot be reached says why.
#pragma once

#include <QString>

namespace pk::platform {

enum class PathKind {
    File,      // a regular file, or a symbolic link to one
    Missing,   // nothing, or a symbolic link to nothing
    Folder,    // a folder, or a symbolic link to one
    Special,   // a FIFO, a device or a socket
    LinkLoop,  // symbolic links that lead round in a loop
    NulInName, // text with a NUL character, which no file name can hold
    Denied,    // a folder on the way may not be searched by this process
};

// True when the text holds a NUL character, which no file name can hold.
// Qt's file functions refuse such a path with a warning, so it is tested
// before any of them is called.
bool holdsNul(const QString &path);

// Looks at the path without opening anything; relative paths are taken
// against the current folder. Something at the path that this process may
// not reach is Denied, never Missing: whether it is there is unknown.
PathKind pathKind(const QString &path);

// The system's reason a path of kind Denied cannot be used ("Permission
// denied"), the same words the system gives a file that may not be opened.
QString deniedReason();

} // namespace pk::platform
