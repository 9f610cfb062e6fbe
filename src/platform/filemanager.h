// Showing a file to the user in the desktop's file manager.
#pragma once

#include <QString>

#include <functional>

class QDBusConnection;
class QObject;

namespace pk::platform {

// Shows the file at path selected in the file manager: the freedesktop
// org.freedesktop.FileManager1.ShowItems call on the session bus, and when
// no file manager answers there, the desktop's opening of the file's folder.
// False when neither worked. The folder's opener is not waited for, so a
// launcher that starts and then finds no program for folders counts as shown
// here; the window's command uses the overload below.
bool showInFileManager(const QString &path);

// The same, with the desktop's launcher (xdg-open) run as a child whose exit
// status decides: done(true) once the file manager answered on the bus, or
// the launcher exited with 0 or is still running after a few seconds (it
// has handed the folder to a program that stays open); done(false) when the
// launcher is missing, cannot start, crashes or exits non-zero (it found no
// program for folders). done is called once, on the calling thread: at once
// when no launcher has to be waited for, else from the event loop. It is
// not called when context is destroyed first. Never blocks on the launcher.
void showInFileManager(const QString &path, QObject *context, std::function<void(bool shown)> done);

// The ShowItems call on the given bus alone; true when a file manager
// answered it. Split out so it can be checked on a private bus.
bool showItemsOnBus(const QDBusConnection &bus, const QString &path);

} // namespace pk::platform
