// One window program per user: a later start hands its command line to the
// running instance over a local socket and ends.
#pragma once

#include <QObject>
#include <QStringList>

class QLocalServer;
class QLocalSocket;

namespace pk::ui {

// The per-user hand-off channel.
//
// GUI thread only. The server name is a full socket path in the user's
// runtime folder (a 0700 folder no other user can enter); serverName builds
// it. A message is one QStringList in QDataStream's own form (default
// version, big-endian), with no header or terminator. The reading side
// takes at most kMaxMessageBytes and kMaxStrings a message: it reads the
// count and each length itself before anything is allocated and drops a
// connection that announces or sends more, or that sends a string that
// cannot be one (an odd byte length). messageReceived is emitted once per
// complete message, after its last byte arrived; the socket is then closed
// from this side. Listening failures are silent: the program runs as an
// instance nobody can reach.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 kMaxMessageBytes = 64 * 1024;
    static constexpr quint32 kMaxStrings = 1000;

    explicit SingleInstance(const QString &serverName, QObject *parent = nullptr);
    ~SingleInstance() override;

    // "<runtime folder>/PelkamorOrlenta-<user>", the user from
    // pk::platform::userName, else the name of the home folder.
    static QString serverName();

    // True when a running instance was reached (the caller ends); then
    // handOffFailed tells whether the message could not be written within
    // the wait. False when this process now listens, or could not listen.
    bool forwardOrListen(const QStringList &arguments);
    bool handOffFailed() const { return m_handOffFailed; }
    bool isListening() const;
    QString name() const { return m_name; }

    // A message in its wire form, as a later start writes it.
    static QByteArray encode(const QStringList &arguments);

Q_SIGNALS:
    void messageReceived(const QStringList &arguments);

private:
    void acceptConnections();
    void readFrom(QLocalSocket *socket);
    void drop(QLocalSocket *socket);

    QString m_name;
    QLocalServer *m_server = nullptr;
    bool m_handOffFailed = false;
};

} // namespace pk::ui
