// The update downloader: the download folder and file names, the body
// streamed to disk with its size watched, and the digest check.
#include "update/updatedownloader.h"

#include "platform/sha256.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStandardPaths>

#include <algorithm>

namespace pk::update {

namespace {

// Without a size in the feed a download still stops somewhere.
constexpr qint64 kUnannouncedLimit = qint64(4) * 1024 * 1024 * 1024;
// How much of the body the network layer holds before it waits for us: the
// package goes to disk as it arrives, never whole into memory.
constexpr qint64 kReadBufferBytes = 2 * 1024 * 1024;
constexpr qint64 kHashBlockBytes = 1024 * 1024;

bool isNameCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'.'
           || u == u'_' || u == u'+' || u == u'-';
}

QString partPathOf(const QString &target)
{
    return target + QStringLiteral(".part");
}

} // namespace

QString fileSha256(const QString &path)
{
    // Unbuffered: the blocks go straight from the file into our buffer, whose
    // size keeps it in the processor's cache while it is hashed.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return {};
    pk::platform::Sha256 hash;
    QByteArray block(kHashBlockBytes, Qt::Uninitialized);
    for (;;) {
        const qint64 read = file.read(block.data(), block.size());
        if (read < 0)
            return {};
        if (read == 0)
            break;
        hash.add(block.constData(), read);
    }
    return QString::fromLatin1(hash.result().toHex());
}

UpdateDownloader::UpdateDownloader(QObject *parent)
    : QObject(parent)
    , m_network(new QNetworkAccessManager(this))
{
}

UpdateDownloader::~UpdateDownloader()
{
    if (m_reply)
        cancel();
}

QString UpdateDownloader::downloadFolder()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (cache.isEmpty())
        return {};
    return cache + QStringLiteral("/updates");
}

QString UpdateDownloader::packageFileName(const UpdateInfo &info)
{
    // The segment is cut from the encoded path first, so an encoded "/"
    // stays inside it and then fails the character test.
    const QString encodedPath = info.url.path(QUrl::FullyEncoded);
    const QString segment =
        QUrl::fromPercentEncoding(encodedPath.mid(encodedPath.lastIndexOf(QLatin1Char('/')) + 1).toUtf8());
    if (!segment.isEmpty() && !segment.startsWith(QLatin1Char('.'))
        && std::all_of(segment.begin(), segment.end(), isNameCharacter))
        return segment;
    QString version = info.version;
    for (QChar &c : version) {
        if (!isNameCharacter(c))
            c = QLatin1Char('_');
    }
    return QStringLiteral("pelkamor-update-") + version;
}

void UpdateDownloader::start(const UpdateInfo &info)
{
    cancel();
    m_info = info;
    const QString refusal = checkUpdateUrl(info.url);
    if (!refusal.isEmpty()) {
        Q_EMIT downloadFailed(refusal);
        return;
    }

    const QString folder = downloadFolder();
    if (folder.isEmpty() || !QDir().mkpath(folder)
        || !QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        Q_EMIT downloadFailed(tr("Failed to write update file"));
        return;
    }
    // The folder holds one package at a time: leftovers of earlier runs go.
    const QFileInfoList leftovers =
        QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &leftover : leftovers)
        QFile::remove(leftover.filePath());

    m_target = folder + QLatin1Char('/') + packageFileName(info);
    m_part.setFileName(partPathOf(m_target));
    // Unbuffered: what arrived is on disk, and a failed write shows at once.
    if (!m_part.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
        m_target.clear();
        Q_EMIT downloadFailed(tr("Failed to write update file"));
        return;
    }
    m_written = 0;
    m_limit = info.size > 0 ? info.size : kUnannouncedLimit;
    m_tooLong = false;
    m_writeFailed = false;

    QNetworkRequest request(info.url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    m_reply = m_network->get(request);
    m_reply->setReadBufferSize(kReadBufferBytes);
    connect(m_reply, &QNetworkReply::readyRead, this, &UpdateDownloader::takeBody);
    connect(m_reply, &QNetworkReply::downloadProgress, this, &UpdateDownloader::onDownloadProgress);
    connect(m_reply, &QNetworkReply::finished, this, &UpdateDownloader::onDownloadFinished);
}

void UpdateDownloader::takeBody()
{
    if (!m_reply || m_tooLong || m_writeFailed)
        return;
    while (m_reply->bytesAvailable() > 0) {
        const QByteArray data = m_reply->read(std::min(m_reply->bytesAvailable(), kReadBufferBytes));
        if (m_written + data.size() > m_limit) {
            m_tooLong = true;
        } else if (m_part.write(data) != data.size()) {
            m_writeFailed = true;
        } else {
            m_written += data.size();
            continue;
        }
        // abort finishes the reply at once; onDownloadFinished reports why.
        m_reply->abort();
        return;
    }
}

void UpdateDownloader::onDownloadProgress(qint64 received, qint64 total)
{
    if (m_reply && sender() == m_reply)
        Q_EMIT downloadProgress(received, total);
}

void UpdateDownloader::onDownloadFinished()
{
    if (!m_reply || sender() != m_reply)
        return;
    if (m_reply->error() == QNetworkReply::NoError)
        takeBody();
    QNetworkReply *reply = m_reply.data();
    m_reply = nullptr;
    reply->deleteLater();
    const bool flushed = m_part.flush();
    m_part.close();

    if (m_writeFailed || !flushed) {
        failDownload(tr("Failed to write update file"));
        return;
    }
    if (m_tooLong) {
        failDownload(tr("The download does not have the size the update feed gives."));
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        failDownload(reply->errorString());
        return;
    }
    if (m_info.size > 0 && m_written != m_info.size) {
        failDownload(tr("The download does not have the size the update feed gives."));
        return;
    }
    if (!QFile::rename(m_part.fileName(), m_target)) {
        failDownload(tr("Failed to write update file"));
        return;
    }
    Q_EMIT downloadComplete(m_target);
}

void UpdateDownloader::failDownload(const QString &error)
{
    QFile::remove(m_part.fileName());
    m_target.clear();
    Q_EMIT downloadFailed(error);
}

void UpdateDownloader::cancel()
{
    if (QNetworkReply *reply = m_reply.data()) {
        m_reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    if (m_part.isOpen())
        m_part.close();
    if (!m_target.isEmpty()) {
        QFile::remove(partPathOf(m_target));
        QFile::remove(m_target);
    }
    m_target.clear();
}

bool UpdateDownloader::verify() const
{
    if (m_target.isEmpty() || m_reply || m_info.sha256.isEmpty() || !QFileInfo(m_target).isFile())
        return false;
    const QString digest = fileSha256(m_target);
    return !digest.isEmpty() && digest.compare(m_info.sha256, Qt::CaseInsensitive) == 0;
}

QString UpdateDownloader::filePath() const
{
    return m_target;
}

} // namespace pk::update
