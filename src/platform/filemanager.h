// Showing a file to the user in the desktop's file manager.
#pragma once

#include <QString>

class QDBusConnection;

namespace pk::platform {

// Shows the file at path selected in the file manager: the freedesktop
// org.freedesktop.FileManager1.ShowItems call on the session bus, and when
// no file manager answers there, the desktop's opening of the file's folder.
// False when neither worked.
bool showInFileManager(const QString &path);

// The ShowItems call on the given bus alone; true when a file manager
// answered it. Split out so it can be checked on a private bus.
bool showItemsOnBus(const QDBusConnection &bus, const QString &path);

} // namespace pk::platform
