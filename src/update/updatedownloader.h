// Fetching an offered release's package into the user's own download folder
// and checking it against the digest the feed gives.
#pragma once

#include "update/updateinfo.h"

#include <QFile>
#include <QObject>
#include <QPointer>

class QNetworkAccessManager;
class QNetworkReply;

namespace pk::update {

// The lower-case hexadecimal SHA-256 of the file at path, read in blocks;
// empty when the file cannot be opened or read to its end.
QString fileSha256(const QString &path);

// The update downloader.
//
// GUI thread only; one download at a time. start streams the package named
// by the entry's https address into "<name>.part" in downloadFolder() (a
// folder of this user, mode 0700, emptied of earlier files when a download
// starts) and renames it to its name only when the body is complete and has
// the size the feed gives. Each start ends in exactly one downloadComplete
// (the package's path) or downloadFailed (the reason), unless cancel or a
// later start comes first, which end it without a signal. A failed or
// cancelled download leaves no file; a completed package stays until cancel
// or the next start, also when the downloader is destroyed.
class UpdateDownloader : public QObject
{
    Q_OBJECT

public:
    explicit UpdateDownloader(QObject *parent = nullptr);
    // Aborts a running download and removes its partial file.
    ~UpdateDownloader() override;

    // The folder every package is downloaded to: "updates" in the user's
    // cache location.
    static QString downloadFolder();
    // The file name a package is stored under: the address's last path
    // segment when it is made of [A-Za-z0-9._+-] and does not begin with
    // ".", else "pelkamor-update-" and the version with every other
    // character written as "_". No name holds a "/".
    static QString packageFileName(const UpdateInfo &info);

    void start(const UpdateInfo &info);
    // Stops a running download and deletes the partial or completed
    // package; emits nothing.
    void cancel();
    // Whether the downloaded package exists and its SHA-256 equals the
    // entry's, in either case. An entry without a digest never verifies.
    bool verify() const;
    // The package's path while a download runs or after it completed, else
    // empty.
    QString filePath() const;

Q_SIGNALS:
    void downloadProgress(qint64 received, qint64 total);
    void downloadComplete(const QString &filePath);
    void downloadFailed(const QString &error);

private Q_SLOTS:
    void onDownloadProgress(qint64 received, qint64 total);
    void onDownloadFinished();

private:
    void takeBody();
    void failDownload(const QString &error);

    QNetworkAccessManager *m_network = nullptr;
    QPointer<QNetworkReply> m_reply;
    UpdateInfo m_info;
    QString m_target;
    QFile m_part;
    qint64 m_written = 0;
    qint64 m_limit = 0;
    bool m_tooLong = false;
    bool m_writeFailed = false;
};

} // namespace pk::update
