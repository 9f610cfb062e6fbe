// Path kinds through stat(2), which follows symbolic links as an open
// would: its error tells a chain of links that leads round in a loop
// (ELOOP) from one that ends nowhere (ENOENT), and a folder on the way that
// may not be searched (EACCES) from both.
#include "platform/pathkind.h"

#include <QFile>

#include <cerrno>

#include <sys/stat.h>

namespace pk::platform {

bool holdsNul(const QString &path)
{
    return path.contains(QChar(u'\0'));
}

PathKind pathKind(const QString &path)
{
    if (holdsNul(path))
        return PathKind::NulInName;
    const QByteArray name = QFile::encodeName(path);
    if (name.isEmpty())
        return PathKind::Missing;
    struct stat info = {};
    if (::stat(name.constData(), &info) == 0) {
        if (S_ISREG(info.st_mode))
            return PathKind::File;
        return S_ISDIR(info.st_mode) ? PathKind::Folder : PathKind::Special;
    }
    switch (errno) {
    case ELOOP:
        return PathKind::LinkLoop;
    case EACCES:
        return PathKind::Denied;
    default:
        // ENOENT, and ENOTDIR for a path that runs on through a file.
        return PathKind::Missing;
    }
}

QString deniedReason()
{
    return qt_error_string(EACCES);
}

} // namespace pk::platform
