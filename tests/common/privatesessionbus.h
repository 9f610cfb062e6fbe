// A message bus of the test's own: a dbus-daemon started for the test, so
// that fake desktop services can be registered on it without touching the
// session bus of whoever runs the tests.
#pragma once

#include <QProcess>
#include <QString>

namespace pk::test {

// Owns one dbus-daemon process, from start() until stop() or destruction.
// Connect to it with QDBusConnection::connectToBus(address(), name).
class PrivateSessionBus
{
public:
    PrivateSessionBus() = default;
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus &) = delete;
    PrivateSessionBus &operator=(const PrivateSessionBus &) = delete;

    // Starts the daemon and reads the address it prints. False, with the
    // reason in *error, when dbus-daemon is missing, does not start or
    // prints no address within kWaitMs.
    bool start(QString *error);

    // The bus address; empty until start() succeeds.
    QString address() const { return m_address; }

    // Ends the daemon (asked first, then killed) and waits for it.
    void stop();

private:
    QProcess m_daemon;
    QString m_address;
};

} // namespace pk::test
