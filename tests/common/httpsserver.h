// A small HTTPS server on 127.0.0.1 for tests and benchmarks of network
// code: it serves fixed answers by path (files, statuses, redirects, stalls,
// bodies cut short or streamed from a pattern) and records every request.
// Its certificate is signed by the test authority in tests/data/tls, which
// trustTestAuthority adds to this process alone.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QSemaphore>
#include <QString>
#include <QThread>
#include <QUrl>

#include <atomic>

namespace pk::test {

// Adds the test authority to the process's default TLS configuration and
// turns every proxy off, so requests to the test server stay on the
// loopback. Safe to call more than once.
void trustTestAuthority();

class HttpsTestServer : public QThread
{
public:
    struct Response
    {
        int status = 200;
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;
        // -1: the body's size; -2: no Content-Length (the closed connection
        // ends the body). Another value is announced whatever is sent, so a
        // larger one with holdOpen false is a transfer cut short.
        qint64 contentLength = -1;
        // 0 or more: the body is that many bytes of patternBytes, streamed
        // as the connection takes them (body is ignored).
        qint64 generatedBytes = -1;
        // The body goes as one chunk of a chunked transfer (its size is not
        // announced); without holdOpen the last chunk follows.
        bool chunked = false;
        // The body follows the head after this many milliseconds. The network
        // layer reports progress at most every 100 ms, so a held body that
        // must be reported as progress comes this long after the head.
        int bodyDelayMs = 0;
        // After the body the connection stays open and silent.
        bool holdOpen = false;
        // Nothing at all is answered; the connection stays open.
        bool silent = false;
    };

    struct Request
    {
        QByteArray method;
        QByteArray path;
        QList<QPair<QByteArray, QByteArray>> headers;
        // The value of the named header (case-insensitive), or a null array.
        QByteArray header(const QByteArray &name) const;
    };

    // Starts listening at once on a port the system chooses.
    HttpsTestServer();
    ~HttpsTestServer() override;

    bool isListening() const { return m_port != 0; }
    quint16 port() const { return m_port; }
    // "https://127.0.0.1:<port>" followed by path.
    QUrl url(const QString &path) const;

    // The answer to every later GET of that path (the request target as
    // sent, query included); other paths get 404.
    void setResponse(const QByteArray &path, const Response &response);
    QList<Request> requests() const;
    int requestCount() const;

    // The first size bytes of the pattern that generated bodies carry.
    static QByteArray patternBytes(qint64 size);

protected:
    void run() override;

private:
    friend class HttpsConnection;
    Response responseFor(const QByteArray &path) const;
    void record(const Request &request);

    mutable QMutex m_mutex;
    QHash<QByteArray, Response> m_responses;
    QList<Request> m_requests;
    std::atomic<quint16> m_port{0};
    QSemaphore m_ready;
};

} // namespace pk::test
