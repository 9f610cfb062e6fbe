// The window program's identity: the names its settings are filed under,
// its version, and the desktop entry that launches it. main sets it before
// the application object exists; the shell tests check it as main sets it.
#pragma once

#include <QCoreApplication>
#include <QGuiApplication>

namespace pk::app {

// The desktop entry's file name without ".desktop", as installed under
// share/applications. Desktops that find windows by it (Wayland's
// application id, portals) group the window with its launcher; on X11 they
// go by the WM class, which the entry's StartupWMClass names.
inline constexpr char kDesktopEntry[] = "com.pelkamor.Orlenta";

inline void setProgramIdentity()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Pelkamor"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("pelkamor.com"));
    QCoreApplication::setApplicationName(QStringLiteral("Orlenta"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(kDesktopEntry));
}

} // namespace pk::app
