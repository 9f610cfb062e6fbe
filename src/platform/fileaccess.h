// Files and folders as the file system sees them: whether this process may
// create files in a folder (permissions, a read-only mount), and pushing a
// written file to the disk before it is renamed into place.
#pragma once

#include <QString>

namespace pk::platform {

// True when files can be created and removed in folder: it exists, and the
// system grants write and search access to this process. False on a
// read-only mount even for the superuser.
bool isFolderWritable(const QString &folder);

// Flushes the file's data to the storage device (fsync); false when the file
// cannot be opened or the flush fails.
bool syncFile(const QString &path);

} // namespace pk::platform
