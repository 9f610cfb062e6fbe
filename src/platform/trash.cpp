// The trash through Qt, which implements the freedesktop trash specification
// (files plus info entries, the home trash or the volume's own trash).
#include "platform/trash.h"

#include <QFile>

namespace pk::platform {

bool moveToTrash(const QString &path)
{
    return QFile::moveToTrash(path);
}

} // namespace pk::platform
