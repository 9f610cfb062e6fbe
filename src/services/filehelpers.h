// File helpers that the services share: free memory, one canonical form for
// paths, a copy that is verified before it replaces anything, and a move that
// falls back to that copy.
#pragma once

#include <QCoreApplication>
#include <QString>

namespace pk::services {

// Available physical memory in bytes; 4 GiB when it cannot be found.
quint64 availablePhysicalMemory();

// The absolute, cleaned form of path ("/" separators, no "." or ".." parts,
// no doubled or trailing separators); relative paths resolve against the
// current directory.
QString cleanPath(const QString &path);

// The path of the photo's XMP sidecar (same folder, complete base name +
// ".xmp") when that names an existing regular file other than the photo
// itself; otherwise an empty string.
QString existingSidecar(const QString &photoPath);

// The catalog's file fingerprint of path as text (40 hex digits); empty when
// the file cannot be read.
QString fingerprintHex(const QString &path);

// Copies the content of the regular file source into a new file at target
// (an existing target is refused); the kernel moves the bytes where it can.
// False on any open, read or write failure, with a partly written target
// removed and the system's reason ("No space left on device") in *reason;
// *copied gets the number of bytes copied.
bool copyContent(const QString &source, const QString &target, QString *reason = nullptr,
                 qint64 *copied = nullptr);

// Copying and moving photo files. Both are reentrant and meant for worker
// threads. On failure they return false, store one translated message in
// *error when error is not null, and leave the source as it was; on success
// *error is untouched.
class Files
{
    Q_DECLARE_TR_FUNCTIONS(pk::services::Files)

public:
    // Whether a copy's data is pushed to the disk before it is renamed into
    // place. A copy that precedes deleting its source needs it; the entry in
    // the destination folder is then the caller's to flush
    // (pk::platform::syncFolder), once for all copies into that folder.
    enum class Flush { No, ToDisk };

    // Copies source to destination through destination + ".pkpart": the
    // content is hashed while it is copied and the written file is read back
    // and hashed again; only a complete, identical copy is renamed into
    // place. The copy gets the source's modification time and is made
    // writable by its owner. Refuses an existing destination and a source
    // that is not a regular file. A failed write names the system's reason
    // ("No space left on device").
    static bool copyVerified(const QString &source, const QString &destination,
                             QString *error = nullptr, Flush flush = Flush::No);
    // Renames source to destination (never copying behind the caller's
    // back); where that fails, as across file systems, copies verified,
    // flushes the copy and its folder entry to the disk and then deletes the
    // source. When the source cannot be deleted the copy is removed again
    // and the move fails. Refuses an existing destination.
    static bool moveFile(const QString &source, const QString &destination,
                         QString *error = nullptr);
};

} // namespace pk::services
