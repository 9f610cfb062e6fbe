// The single-instance hand-off. The reader parses the message itself instead
// of trusting QDataStream's count, so a peer cannot make it allocate more
// than the cap, and a message that arrives in parts is read once, whole.
#include "ui/shell/singleinstance.h"

#include "platform/username.h"

#include <QDataStream>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QtEndian>

namespace pk::ui {

namespace {

constexpr int kConnectMs = 300;
constexpr int kWriteMs = 1000;
constexpr int kDisconnectMs = 500;
// Bytes a socket has buffered; kept on the socket so that a dropped socket
// takes its buffer with it.
constexpr char kBufferProperty[] = "pkInstanceBuffer";

enum class Parse { Incomplete, Complete, Bad };

// Reads one QStringList from bytes. Counts and lengths are checked against
// the caps before anything is reserved.
Parse parseMessage(const QByteArray &bytes, QStringList *out)
{
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    const qint64 size = bytes.size();
    if (size < 4)
        return Parse::Incomplete;
    const quint32 count = qFromBigEndian<quint32>(data);
    if (count > SingleInstance::kMaxStrings)
        return Parse::Bad;
    qint64 at = 4;
    QStringList list;
    list.reserve(int(count));
    for (quint32 i = 0; i < count; ++i) {
        if (size - at < 4)
            return Parse::Incomplete;
        const quint32 length = qFromBigEndian<quint32>(data + at);
        at += 4;
        if (length == 0xFFFFFFFFu) {
            list.append(QString());
            continue;
        }
        if (length % 2 != 0 || length > SingleInstance::kMaxMessageBytes)
            return Parse::Bad;
        if (size - at < qint64(length))
            return Parse::Incomplete;
        QString text(int(length / 2), Qt::Uninitialized);
        for (quint32 c = 0; c < length / 2; ++c)
            text[c] = QChar(qFromBigEndian<quint16>(data + at + 2 * c));
        at += length;
        list.append(text);
    }
    *out = list;
    return Parse::Complete;
}

} // namespace

SingleInstance::SingleInstance(const QString &serverName, QObject *parent)
    : QObject(parent)
    , m_name(serverName)
{
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
}

QString SingleInstance::serverName()
{
    QString user = pk::platform::userName();
    if (user.isEmpty())
        user = QDir(QDir::homePath()).dirName();
    // Qt makes the runtime folder when it is missing, with mode 0700, and
    // refuses one that another user owns.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return folder + QStringLiteral("/PelkamorOrlenta-") + user;
}

QByteArray SingleInstance::encode(const QStringList &arguments)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << arguments;
    return bytes;
}

bool SingleInstance::forwardOrListen(const QStringList &arguments)
{
    m_handOffFailed = false;
    QLocalSocket socket;
    socket.connectToServer(m_name, QIODevice::ReadWrite);
    if (socket.waitForConnected(kConnectMs)) {
        const QByteArray bytes = encode(arguments);
        const qint64 written = socket.write(bytes);
        bool sent = written == bytes.size();
        while (sent && socket.bytesToWrite() > 0) {
            if (!socket.waitForBytesWritten(kWriteMs))
                sent = false;
        }
        m_handOffFailed = !sent;
        if (socket.state() != QLocalSocket::UnconnectedState)
            socket.waitForDisconnected(kDisconnectMs);
        return true;
    }

    // Nobody answered: a socket file left by an instance that ended
    // abnormally would stop listen, so it goes first.
    QLocalServer::removeServer(m_name);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_name)) {
        delete m_server;
        m_server = nullptr;
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
    return false;
}

bool SingleInstance::isListening() const
{
    return m_server && m_server->isListening();
}

void SingleInstance::acceptConnections()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        readFrom(socket);
    }
}

void SingleInstance::readFrom(QLocalSocket *socket)
{
    QByteArray buffer = socket->property(kBufferProperty).toByteArray();
    const qint64 room = kMaxMessageBytes - buffer.size();
    buffer += socket->read(room + 1);
    if (buffer.size() > kMaxMessageBytes) {
        drop(socket);
        return;
    }
    QStringList arguments;
    switch (parseMessage(buffer, &arguments)) {
    case Parse::Incomplete:
        socket->setProperty(kBufferProperty, buffer);
        return;
    case Parse::Bad:
        drop(socket);
        return;
    case Parse::Complete:
        break;
    }
    socket->setProperty(kBufferProperty, QVariant());
    disconnect(socket, nullptr, this, nullptr);
    socket->disconnectFromServer();
    socket->deleteLater();
    Q_EMIT messageReceived(arguments);
}

void SingleInstance::drop(QLocalSocket *socket)
{
    disconnect(socket, nullptr, this, nullptr);
    socket->setProperty(kBufferProperty, QVariant());
    socket->abort();
    socket->deleteLater();
}

} // namespace pk::ui
