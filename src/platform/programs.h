// Finding programs on the search path and starting them detached, as the
// hand-off to a separate editor needs.
#pragma once

#include <QString>
#include <QStringList>

namespace pk::platform {

// The absolute path of the executable named name in the folders of PATH,
// the first that holds one; empty when none does.
QString findExecutable(const QString &name);

// Starts program with arguments as a process of its own that outlives this
// one (no working folder given, no process id kept). False when it could not
// be started, for example because the file is not executable.
bool startDetached(const QString &program, const QStringList &arguments);

} // namespace pk::platform
