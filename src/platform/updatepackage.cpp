// The last step of an update: the system's installer on Windows, the file
// manager everywhere else.
#include "platform/updatepackage.h"

#include "platform/filemanager.h"
#include "platform/programs.h"

#include <QDir>

namespace pk::platform {

// Keeps building the command apart from running it: the first function only assembles strings from
// its arguments, while the second picks its branch at compile time, supplies the real system
// folder and returns the outcome of the start or of showing the package.
InstallerCommand windowsInstallerCommand(const QString &systemFolder, const QString &packagePath, bool passive)
{
    QString folder = systemFolder;
    // Trailing separators of either kind go first, so "C:\Windows\System32\" and
    // "C:\Windows\System32" both give "C:\Windows\System32\msiexec.exe".
    while (folder.endsWith(QLatin1Char('\\')) || folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return {folder + QStringLiteral("\\msiexec.exe"),
            {QStringLiteral("/i"), packagePath, passive ? QStringLiteral("/passive") : QStringLiteral("/quiet"),
             QStringLiteral("/norestart")}};
}

bool handOverUpdatePackage(const QString &path, bool passive)
{
    if constexpr (kRunsUpdateInstaller) {
        const QString systemRoot = qEnvironmentVariable("SystemRoot");
        if (systemRoot.isEmpty())
            return false;
        const InstallerCommand command =
            windowsInstallerCommand(systemRoot + QStringLiteral("\\System32"), QDir::toNativeSeparators(path), passive);
        return startDetached(command.program, command.arguments);
    } else {
        Q_UNUSED(passive)
        return showInFileManager(path);
    }
}

} // namespace pk::platform
