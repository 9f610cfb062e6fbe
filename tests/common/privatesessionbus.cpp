// Runs dbus-daemon in the foreground with --print-address: the first line it
// writes is the address clients connect to.
#include "privatesessionbus.h"

#include "testmain.h"

#include <QDeadlineTimer>
#include <QStandardPaths>

namespace pk::test {

PrivateSessionBus::~PrivateSessionBus()
{
    // stop() returns early when no process runs, so a bus that never started needs no special case
    // here.
    stop();
}

bool PrivateSessionBus::start(QString *error)
{
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty()) {
        *error = QStringLiteral("dbus-daemon is needed (scripts/install-deps.sh installs it)");
        return false;
    }
    // Without a fork the daemon stays m_daemon's own child, so state(), terminate() and kill() act
    // on the bus itself.
    m_daemon.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
    if (!m_daemon.waitForStarted(kWaitMs)) {
        *error = QStringLiteral("dbus-daemon did not start: ") + m_daemon.errorString();
        return false;
    }
    const QDeadlineTimer deadline(kWaitMs);
    // Output can arrive in pieces, so this waits for a whole line, in slices of at most 100 ms to
    // notice an exit or the deadline. After a timeout the process keeps running until stop() or
    // the destructor ends it.
    while (!m_daemon.canReadLine()) {
        if (deadline.hasExpired() || m_daemon.state() != QProcess::Running) {
            *error = QStringLiteral("dbus-daemon printed no address");
            return false;
        }
        m_daemon.waitForReadyRead(100);
    }
    m_address = QString::fromLocal8Bit(m_daemon.readLine()).trimmed();
    if (m_address.isEmpty()) {
        *error = QStringLiteral("dbus-daemon printed an empty address");
        return false;
    }
    return true;
}

void PrivateSessionBus::stop()
{
    // Cleared before the state check, so the address also goes when the daemon has already exited
    // by itself.
    m_address.clear();
    if (m_daemon.state() == QProcess::NotRunning)
        return;
    m_daemon.terminate();
    if (!m_daemon.waitForFinished(kWaitMs)) {
        m_daemon.kill();
        m_daemon.waitForFinished(kWaitMs);
    }
}

} // namespace pk::test
