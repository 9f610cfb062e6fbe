// Files and folders as the file system sees them: whether this process may
// create files in a folder (permissions, a read-only mount), copying a file's
// content, and pushing a written file to the disk before it is renamed into
// place.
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

// Copies everything from the open file descriptor from, starting at its
// current offset, to the end of the open descriptor to. The kernel moves the
// bytes itself (copy_file_range) where the file systems allow it, which
// spares the copy through this process; otherwise, or where the kernel
// moves nothing at all (generated files such as those under /proc report no
// content to it), it reads and writes through a buffer. The number of bytes
// copied, or -1 on a read or write failure.
qint64 copyFileData(int from, int to);

} // namespace pk::platform
