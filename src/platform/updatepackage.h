// Handing a downloaded and verified update package to the user or the
// system's installer.
#pragma once

#include <QString>
#include <QStringList>

namespace pk::platform {

// Whether this system installs update packages by running the system's
// installer (Windows) rather than handing them to the user.
#ifdef Q_OS_WIN
inline constexpr bool kRunsUpdateInstaller = true;
#else
inline constexpr bool kRunsUpdateInstaller = false;
#endif

// A program by absolute path and its arguments.
struct InstallerCommand
{
    QString program;
    QStringList arguments;
};

// The Windows Installer command for a package: the installer program in the
// system folder given (never found through the search path) with "/i", the
// package path, "/passive" or "/quiet", and "/norestart".
InstallerCommand windowsInstallerCommand(const QString &systemFolder, const QString &packagePath, bool passive);

// Hands the package at path over. On Windows the system's installer is
// started detached on it; elsewhere nothing is run or opened: the package is
// shown in the file manager for the user to install. False when that could
// not be done.
bool handOverUpdatePackage(const QString &path, bool passive);

} // namespace pk::platform
