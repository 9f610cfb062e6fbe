// Folder write access through access(2), which applies the caller's
// credentials and reports a read-only mount (EROFS) for every user; reading
// only regular files through a non-blocking open and fstat(2); flushes
// through fsync(2); file copies through copy_file_range(2) with a plain
// read/write fallback; whole-file replacement through an unbuffered save
// file.
#include "platform/fileaccess.h"

#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pk::platform {

bool isFolderWritable(const QString &folder)
{
    const QByteArray name = QFile::encodeName(folder);
    return !name.isEmpty() && ::access(name.constData(), W_OK | X_OK) == 0;
}

QString folderWriteRefusal(const QString &folder)
{
    const QByteArray name = QFile::encodeName(folder);
    if (name.isEmpty())
        return qt_error_string(ENOENT);
    return ::access(name.constData(), W_OK | X_OK) == 0 ? QString() : qt_error_string(errno);
}

bool syncFile(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

bool syncDescriptor(int fd, QString *error)
{
    if (fd >= 0 && ::fsync(fd) == 0)
        return true;
    if (error)
        *error = qt_error_string(fd < 0 ? EBADF : errno);
    return false;
}

bool syncFolder(const QString &path, QString *error)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = name.isEmpty() ? -1 : ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        if (error)
            *error = qt_error_string(name.isEmpty() ? ENOENT : errno);
        return false;
    }
    const bool synced = syncDescriptor(fd, error);
    ::close(fd);
    return synced;
}

RegularFile openRegularFile(const QString &path)
{
    RegularFile result;
    const QByteArray name = QFile::encodeName(path);
    if (name.isEmpty()) {
        result.error = qt_error_string(ENOENT);
        return result;
    }
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        result.error = qt_error_string(errno);
        return result;
    }
    struct stat info = {};
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        result.error = qt_error_string(error);
        return result;
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        result.notRegular = true;
        result.error = QStringLiteral("not a regular file");
        return result;
    }
    // Reads of a regular file never block anyway; the flag is dropped so the
    // descriptor behaves like any other.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    result.descriptor = fd;
    result.size = qint64(info.st_size);
    return result;
}

namespace {

constexpr size_t kBufferBytes = 1 << 20;
// The most one copy_file_range call is asked to move; the kernel may move
// less, and the loop goes on until the end of the file.
constexpr size_t kKernelChunk = size_t(1) << 30;

qint64 copyThroughBuffer(int from, int to)
{
    const std::unique_ptr<char[]> buffer(new char[kBufferBytes]);
    qint64 total = 0;
    for (;;) {
        const ssize_t got = ::read(from, buffer.get(), kBufferBytes);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (got == 0)
            return total;
        for (ssize_t written = 0; written < got;) {
            const ssize_t put = ::write(to, buffer.get() + written, size_t(got - written));
            if (put < 0) {
                if (errno == EINTR)
                    continue;
                return -1;
            }
            written += put;
        }
        total += got;
    }
}

// Errors that mean "not between these two files", not a failed copy.
bool kernelCopyUnsupported(int error)
{
    return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == EBADF
           || error == EPERM;
}

} // namespace

qint64 copyFileData(int from, int to)
{
    if (from < 0 || to < 0)
        return -1;
    qint64 total = 0;
    for (;;) {
        const ssize_t moved = ::copy_file_range(from, nullptr, to, nullptr, kKernelChunk, 0);
        if (moved > 0) {
            total += moved;
            continue;
        }
        if (moved < 0 && errno == EINTR)
            continue;
        if (moved < 0 && !(total == 0 && kernelCopyUnsupported(errno)))
            return -1;
        if (moved == 0 && total > 0)
            return total;
        // Not supported between these files, or nothing moved at all: some
        // file systems (proc and other generated files) report nothing to
        // copy for a file that has content. A plain read tells.
        return copyThroughBuffer(from, to);
    }
}

namespace {

// Writes every byte. A write the system cuts short (the disk filled up
// during it) reports no error of its own; the next write of the rest then
// fails with the system's reason, which the file's error text keeps.
bool writeAll(QFileDevice &file, const QByteArray &bytes)
{
    for (qint64 done = 0; done < bytes.size();) {
        const qint64 put = file.write(bytes.constData() + done, bytes.size() - done);
        if (put <= 0)
            return false;
        done += put;
    }
    return true;
}

} // namespace

bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *reason, bool *opened)
{
    // Unbuffered, a failed write reports the system's reason ("No space left
    // on device") at once; buffered, it would surface only inside commit(),
    // which then loses the text and, on a full disk, may even put an empty
    // file in place. Each step's reason is taken before anything else
    // touches the file.
    QSaveFile file(path);
    QString why;
    const bool isOpen = file.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    if (opened)
        *opened = isOpen;
    if (!isOpen)
        why = file.errorString();
    else if (!writeAll(file, bytes))
        why = file.errorString();
    else if (!file.commit())
        why = file.errorString();
    else
        return true;
    file.cancelWriting();
    if (reason)
        *reason = why;
    return false;
}

qint64 StreamedFile::writeData(const char *data, qint64 length)
{
    qint64 done = 0;
    while (done < length) {
        const qint64 put = QFile::writeData(data + done, length - done);
        if (put <= 0) {
            if (m_writeFailure.isEmpty())
                m_writeFailure = error() != QFileDevice::NoError ? errorString() : qt_error_string(EIO);
            return done > 0 ? done : -1;
        }
        done += put;
    }
    return done;
}

} // namespace pk::platform
