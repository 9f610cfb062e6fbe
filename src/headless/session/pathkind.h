// What a path given to a tool names, as far as reading a file from it goes,
// and the message that says why a path that names no regular file cannot
// be read. A FIFO, a device or a folder is never opened for that.
#pragma once

#include <QString>

namespace pk::headless {

enum class PathKind {
    File,      // a regular file, or a symbolic link to one
    Missing,   // nothing, or a symbolic link to nothing
    Folder,    // a folder, or a symbolic link to one
    Special,   // a FIFO, a device or a socket
    LinkLoop,  // symbolic links that lead round in a loop
    NulInName, // text with a NUL character, which no file name can hold
};

// True when the text holds a NUL character, which no file name can hold.
// Qt's file functions refuse such a path with a warning, so it is tested
// before any of them is called.
bool holdsNul(const QString &path);

// Looks at the path without opening anything; relative paths are taken
// against the current folder.
PathKind pathKind(const QString &path);

// The reason a path of `kind` cannot be read as a file, naming the path
// with native separators (the NUL message names none, as the path cannot be
// shown); empty for File and Missing, for which each caller has its own
// message.
QString notAFileMessage(const QString &path, PathKind kind);

} // namespace pk::headless
