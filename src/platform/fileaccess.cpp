// Folder write access through access(2), which applies the caller's
// credentials and reports a read-only mount (EROFS) for every user.
#include "platform/fileaccess.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

namespace pk::platform {

bool isFolderWritable(const QString &folder)
{
    const QByteArray name = QFile::encodeName(folder);
    return !name.isEmpty() && ::access(name.constData(), W_OK | X_OK) == 0;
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

} // namespace pk::platform
