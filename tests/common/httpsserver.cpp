/*
 * Serves canned HTTP answers over TLS on a loopback port, from a thread of its own, and records
 * what was asked. The constructor blocks until the thread listens or has failed to. Each accepted
 * socket gets a connection object that reads one request, records it, looks up the answer by path
 * and writes it, streaming generated bodies piece by piece. The answers and the recorded requests
 * are shared between the test's thread and the server's, so they are touched only under the mutex.
 * Clients accept the server's certificate once trustTestAuthority() has run.
 */
#include "httpsserver.h"

#include <QFile>
#include <QHostAddress>
#include <QNetworkProxy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTimer>

#include <algorithm>

#ifndef ORLENTA_TEST_DATA_DIR
#error "ORLENTA_TEST_DATA_DIR must name tests/data"
#endif

namespace pk::test {

namespace {

// A prime length, so the pattern never lines up with block sizes.
constexpr int kPatternPeriod = 65521;
// The server keeps at most this much of a streamed body in its buffers.
constexpr qint64 kStreamWindow = 1024 * 1024;
// The window is checked before each chunk, so the buffers can pass it by about one chunk.
constexpr qint64 kStreamChunk = 256 * 1024;

// A xorshift sequence from a fixed seed, so the bytes are the same in each run. The seed must not
// be zero, or every byte would be zero. Initialization of a static local is thread-safe, which
// matters because the server's thread and a test can both ask for the block.
const QByteArray &patternBlock()
{
    static const QByteArray block = [] {
        QByteArray bytes(kPatternPeriod, Qt::Uninitialized);
        quint32 state = 0x9e3779b9u;
        for (char &c : bytes) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            c = char(state & 0xff);
        }
        return bytes;
    }();
    return block;
}

QString tlsFile(const char *name)
{
    return QStringLiteral(ORLENTA_TEST_DATA_DIR "/tls/") + QLatin1String(name);
}

QByteArray reasonOf(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

} // namespace

// Changes process-wide defaults, once however often it is called. Call it before building requests
// or configurations, since copies of the default made earlier lack the authority. Turning the
// proxy off keeps a system proxy from taking the loopback requests.
void trustTestAuthority()
{
    static const bool done = [] {
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        const QList<QSslCertificate> authority = QSslCertificate::fromPath(tlsFile("ca.pem"));
        if (authority.isEmpty())
            qFatal("the test authority tests/data/tls/ca.pem cannot be read");
        configuration.addCaCertificates(authority);
        QSslConfiguration::setDefaultConfiguration(configuration);
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
        return true;
    }();
    Q_UNUSED(done)
}

// The first match wins, ignoring case. A missing header and one with an empty value both give an
// empty result.
QByteArray HttpsTestServer::Request::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

// The same bytes that pump() streams for a generated body of this size, so a download can be
// compared with them. For 70000 bytes it appends the whole 65521-byte block and then its first
// 4479 bytes.
QByteArray HttpsTestServer::patternBytes(qint64 size)
{
    QByteArray bytes;
    bytes.reserve(size);
    const QByteArray &block = patternBlock();
    while (bytes.size() < size)
        bytes.append(block.constData(), std::min<qint64>(block.size(), size - bytes.size()));
    return bytes;
}

// One accepted connection in the server's thread: reads one request,
// answers it and closes (or holds) the connection.
class HttpsConnection : public QObject
{
public:
    // Being the socket's child, the connection is deleted together with it.
    HttpsConnection(HttpsTestServer *server, QSslSocket *socket)
        : QObject(socket)
        , m_server(server)
        , m_socket(socket)
    {
        connect(socket, &QSslSocket::readyRead, this, [this] { onReadyRead(); });
        connect(socket, &QSslSocket::bytesWritten, this, [this] { pump(); });
        // Data passes from the plain buffer to the encrypted one and then to the network. Progress
        // at either stage can make room in the window, so both signals call pump().
        connect(socket, &QSslSocket::encryptedBytesWritten, this, [this] { pump(); });
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        // Data may have arrived before readyRead was connected, and no further signal need come
        // for it.
        onReadyRead();
    }

private:
    void onReadyRead()
    {
        if (m_answered)
            return;
        // A request can arrive in pieces, so they are gathered until the blank line that ends the
        // headers. A request body is not parsed.
        m_buffer += m_socket->readAll();
        const qsizetype end = m_buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        m_answered = true;
        const QList<QByteArray> lines = m_buffer.left(end).split('\n');
        HttpsTestServer::Request request;
        // value() gives an empty array for a missing part, so a malformed request line yields an
        // empty method or path instead of failing.
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.path = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon > 0)
                request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        }
        // Recorded before anything is sent, so a client that has its answer finds its request in
        // the list.
        m_server->record(request);
        answer(m_server->responseFor(request.path));
    }

    void answer(const HttpsTestServer::Response &response)
    {
        // Kept as a copy because a delayed or streamed body is sent after the argument is gone.
        m_response = response;
        if (response.silent)
            return;
        QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonOf(response.status)
                          + "\r\n";
        for (const auto &[key, value] : response.headers)
            head += key + ": " + value + "\r\n";
        const qint64 bodySize = response.generatedBytes >= 0 ? response.generatedBytes : response.body.size();
        // -1 announces the real body size, another negative value leaves the header out, and the
        // rest is sent as given even when it differs from the body. Announcing 20 for a 10-byte
        // body makes the transfer end short.
        const qint64 announced = response.contentLength == -1 ? bodySize : response.contentLength;
        if (response.chunked)
            head += "Transfer-Encoding: chunked\r\n";
        else if (announced >= 0)
            head += "Content-Length: " + QByteArray::number(announced) + "\r\n";
        head += "Connection: close\r\n\r\n";
        m_socket->write(head);
        if (response.bodyDelayMs > 0)
            QTimer::singleShot(response.bodyDelayMs, this, [this] { sendBody(); });
        else
            sendBody();
    }

    void sendBody()
    {
        const HttpsTestServer::Response &response = m_response;
        if (response.generatedBytes >= 0) {
            m_remaining = response.generatedBytes;
            pump();
            return;
        }
        if (response.chunked) {
            // Chunk sizes are hexadecimal: a 26-byte body is announced as 1a. When the connection
            // is held open the closing zero chunk is withheld, so the client sees an unfinished
            // body.
            m_socket->write(QByteArray::number(response.body.size(), 16) + "\r\n" + response.body + "\r\n");
            if (!response.holdOpen)
                m_socket->write("0\r\n\r\n");
        } else {
            m_socket->write(response.body);
        }
        finish();
    }

    // Tops the socket's buffers up with the next part of a generated body.
    void pump()
    {
        // The write signals also arrive for fixed bodies and during a body delay; nothing remains
        // to stream then.
        if (m_remaining <= 0)
            return;
        const QByteArray &block = patternBlock();
        while (m_remaining > 0 && m_socket->bytesToWrite() + m_socket->encryptedBytesToWrite() < kStreamWindow) {
            QByteArray chunk;
            const qint64 size = std::min(kStreamChunk, m_remaining);
            chunk.reserve(size);
            while (chunk.size() < size) {
                // m_offset runs on across chunks, so the pattern continues without a seam. The
                // second chunk starts at 262144 % 65521 = 60 within the block.
                const qint64 at = m_offset % kPatternPeriod;
                const qint64 take = std::min<qint64>(kPatternPeriod - at, size - chunk.size());
                chunk.append(block.constData() + at, take);
                m_offset += take;
            }
            m_remaining -= size;
            m_socket->write(chunk);
        }
        if (m_remaining == 0)
            finish();
    }

    void finish()
    {
        // disconnectFromHost() lets queued data go out before it closes, so the end of the body is
        // not cut off.
        if (!m_response.holdOpen)
            m_socket->disconnectFromHost();
    }

    HttpsTestServer *m_server;
    QSslSocket *m_socket;
    QByteArray m_buffer;
    bool m_answered = false;
    HttpsTestServer::Response m_response;
    qint64 m_remaining = 0;
    qint64 m_offset = 0;
};

HttpsTestServer::HttpsTestServer()
{
    // run() releases the semaphore once it listens, or failed to.
    start();
    // Once this returns after a successful start, m_port is set and url() can be used.
    m_ready.acquire();
}

HttpsTestServer::~HttpsTestServer()
{
    quit();
    // The thread must have ended before the members go, since its connections use the mutex, the
    // answers and the request list.
    wait();
}

QUrl HttpsTestServer::url(const QString &path) const
{
    return QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(port()).arg(path));
}

// Replaces an earlier answer for the same path. Connections already answering keep their own copy.
void HttpsTestServer::setResponse(const QByteArray &path, const Response &response)
{
    QMutexLocker lock(&m_mutex);
    m_responses.insert(path, response);
}

QList<HttpsTestServer::Request> HttpsTestServer::requests() const
{
    QMutexLocker lock(&m_mutex);
    return m_requests;
}

int HttpsTestServer::requestCount() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_requests.size());
}

// The path must match exactly, including a query string, because it is the request line's target
// as received. Other paths get a 404.
HttpsTestServer::Response HttpsTestServer::responseFor(const QByteArray &path) const
{
    QMutexLocker lock(&m_mutex);
    const auto found = m_responses.constFind(path);
    if (found != m_responses.constEnd())
        return *found;
    Response missing;
    missing.status = 404;
    missing.body = "not found";
    return missing;
}

void HttpsTestServer::record(const Request &request)
{
    QMutexLocker lock(&m_mutex);
    m_requests.append(request);
}

void HttpsTestServer::run()
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    QFile keyFile(tlsFile("server.key"));
    if (keyFile.open(QIODevice::ReadOnly))
        configuration.setPrivateKey(QSslKey(&keyFile, QSsl::Rsa));
    const QList<QSslCertificate> chain = QSslCertificate::fromPath(tlsFile("server.pem"));
    if (!chain.isEmpty())
        configuration.setLocalCertificate(chain.first());
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);

    {
        // Created inside run() so that it and its sockets live in this thread and are served by
        // its event loop.
        QSslServer server;
        server.setSslConfiguration(configuration);
        server.setProxy(QNetworkProxy::NoProxy);
        QObject::connect(&server, &QSslServer::pendingConnectionAvailable, &server, [this, &server] {
            // One signal can stand for several waiting connections, so the queue is emptied each
            // time.
            while (QTcpSocket *socket = server.nextPendingConnection()) {
                if (auto *tls = qobject_cast<QSslSocket *>(socket))
                    new HttpsConnection(this, tls);
                else
                    socket->deleteLater();
            }
        });
        // Port 0 lets the system pick a free port. The semaphore is released on failure too, or
        // the constructor would wait forever.
        if (!keyFile.isOpen() || chain.isEmpty() || !server.listen(QHostAddress::LocalHost, 0)) {
            m_ready.release();
            return;
        }
        // Stored before the release, so the constructor's thread sees the port once it has
        // acquired the semaphore.
        m_port = server.serverPort();
        m_ready.release();
        exec();
        // Held connections are the server's children and go with it.
    }
}

} // namespace pk::test
