// Program lookup and detached starts through Qt Core.
#include "platform/programs.h"

#include <QProcess>
#include <QStandardPaths>

namespace pk::platform {

QString findExecutable(const QString &name)
{
    return QStandardPaths::findExecutable(name);
}

bool startDetached(const QString &program, const QStringList &arguments)
{
    return QProcess::startDetached(program, arguments);
}

} // namespace pk::platform
