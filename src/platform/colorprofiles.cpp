/*
 * Probes a list of candidate folders, per-user ones before system-wide ones, afresh on each call
 * and without creating any.
 */
#include "platform/colorprofiles.h"

#include <QDir>
#include <QFileInfo>

namespace pk::platform {

QString colorProfileFolder()
{
    const QString home = QDir::homePath();
    QStringList candidates;
    const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    // Unset and empty look alike here; without this check an empty value would probe "/icc" at the
    // root.
    if (!dataHome.isEmpty())
        candidates << dataHome + QStringLiteral("/icc");
    candidates << home + QStringLiteral("/.local/share/icc") << home + QStringLiteral("/.color/icc")
               << QStringLiteral("/usr/local/share/color/icc") << QStringLiteral("/usr/share/color/icc")
               << QStringLiteral("/var/lib/colord/icc");
    for (const QString &folder : std::as_const(candidates)) {
        // A plain file fails this test; cleaning turns "/data//icc", from a value of "/data/",
        // into "/data/icc".
        if (QFileInfo(folder).isDir())
            return QDir::cleanPath(folder);
    }
    return home;
}

} // namespace pk::platform
