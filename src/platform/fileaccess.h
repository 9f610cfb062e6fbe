// Files and folders as the file system sees them: whether this process may
// create files in a folder (permissions, a read-only mount), opening only
// regular files, copying a file's content, replacing a file whole, and
// pushing written files and folder entries to the disk before anything that
// depends on them happens.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace pk::platform {

// True when files can be created and removed in folder: it exists, and the
// system grants write and search access to this process. False on a
// read-only mount even for the superuser.
bool isFolderWritable(const QString &folder);

// Why files cannot be created in folder, in the system's words ("Permission
// denied", "Read-only file system", "No such file or directory"); empty
// when isFolderWritable holds.
QString folderWriteRefusal(const QString &folder);

// Flushes the file's data to the storage device (fsync); false when the file
// cannot be opened or the flush fails.
bool syncFile(const QString &path);

// Flushes the folder's entries to the storage device (fsync on the folder),
// so that files created in it or renamed into it survive a power cut. False
// when the folder cannot be opened or the flush fails; *error (when not null)
// then holds the system's reason.
bool syncFolder(const QString &path, QString *error = nullptr);

// Flushes what was written through the open descriptor to the storage device
// (fsync). False when the flush fails, with the system's reason in *error
// when error is not null; a full disk or a failed write-back shows here.
bool syncDescriptor(int fd, QString *error = nullptr);

// A file opened for reading by openRegularFile.
struct RegularFile
{
    // The open descriptor (close-on-exec, owned by the caller), or -1.
    int descriptor = -1;
    // The file's size when it was opened.
    qint64 size = 0;
    // Why it was not opened: the system's reason, or "not a regular file".
    QString error;
    // Set when the path names something other than a regular file (a FIFO,
    // a device, a folder, a socket).
    bool notRegular = false;
};

// Opens path for reading only when it is a regular file (a symbolic link to
// one counts). The open never blocks: a FIFO with no writer would otherwise
// wait forever. The type is checked on the opened descriptor, so nothing
// can swap the file between the check and the read. On failure the
// descriptor is -1 and error says why.
RegularFile openRegularFile(const QString &path);

// Copies everything from the open file descriptor from, starting at its
// current offset, to the end of the open descriptor to. The kernel moves the
// bytes itself (copy_file_range) where the file systems allow it, which
// spares the copy through this process; otherwise, or where the kernel
// moves nothing at all (generated files such as those under /proc report no
// content to it), it reads and writes through a buffer. The number of bytes
// copied, or -1 on a read or write failure.
qint64 copyFileData(int from, int to);

// Replaces the file at path with bytes only when every byte was written and
// committed (written to a temporary file beside it, flushed to the device and
// renamed over it); on failure the old file, or its absence, is left as it
// was and no temporary stays behind. *reason (when not null) then holds the
// system's reason from the step that failed ("No space left on device" for a
// full disk). *opened (when not null) tells whether the temporary file could
// be made at all: false when the folder is missing or refuses new files,
// true when the write or its commit failed.
bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *reason = nullptr,
                         bool *opened = nullptr);

// A file for a writer that streams into a device of its own (a PDF writer)
// and stops at the first short write without saying why. Open it with
// QIODevice::Unbuffered: each write then reaches the system at once, a write
// the system cuts short (the disk filled up during it) is continued with the
// rest, whose failure gives the system's reason, and the first such reason
// is kept for writeFailure() whatever the file does afterwards.
class StreamedFile : public QFile
{
public:
    using QFile::QFile;

    // The system's reason for the first write that failed ("No space left on
    // device"); empty while every write succeeded.
    QString writeFailure() const { return m_writeFailure; }

protected:
    qint64 writeData(const char *data, qint64 length) override;

private:
    QString m_writeFailure;
};

} // namespace pk::platform
