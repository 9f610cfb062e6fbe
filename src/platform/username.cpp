// The user name: the environment first (so a session can choose it), then the
// password database entry of the real user id.
#include "platform/username.h"

#include <QByteArray>
#include <QtGlobal>

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace pk::platform {

QString userName()
{
    for (const char *variable : {"USERNAME", "USER"}) {
        const QString value = qEnvironmentVariable(variable);
        if (!value.isEmpty())
            return value;
    }
    // getpwuid_r, not getlogin: there may be no controlling terminal, and the
    // reentrant form is safe from any thread.
    long bufferSize = sysconf(_SC_GETPW_R_SIZE_MAX);
    if (bufferSize <= 0)
        bufferSize = 16384;
    std::vector<char> buffer(static_cast<size_t>(bufferSize));
    passwd entry{};
    passwd *result = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result
        && result->pw_name)
        return QString::fromLocal8Bit(result->pw_name);
    return QString();
}

} // namespace pk::platform
