// Verified copies and moves of photo files. A copy that precedes deleting a
// source is checked over its whole content, not by the partial fingerprint
// that recognises duplicates: a fingerprint only reads the first and last
// 64 KiB and would let a damaged middle through before the original goes.
// The check is against damage, not an adversary, so the hash is the 64-bit
// ContentHash: at memory speed it keeps a verified copy close to the cost of
// a plain one, where SHA-1 took five times as long as the copy itself.
#include "services/filehelpers.h"

#include "imageio/decode.h"
#include "imageio/sidecar.h"
#include "platform/fileaccess.h"
#include "platform/memory.h"
#include "services/contenthash.h"
#include "services/errorout_p.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include <unistd.h>

namespace pk::services {

namespace {

constexpr qint64 kChunkBytes = 1 << 20;
constexpr QFileDevice::Permissions kOwnerWritable = QFileDevice::WriteOwner | QFileDevice::WriteUser;

// Anything at all, a dangling symbolic link included (QFileInfo::exists
// follows links and would miss it).
bool occupied(const QFileInfo &info)
{
    return info.exists() || info.isSymLink();
}

std::filesystem::path fsPath(const QString &path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

// rename(2) through the standard library: unlike QFile::rename it never
// falls back to copying, so a cross-device move is left to the verified copy.
bool renamePath(const QString &from, const QString &to)
{
    std::error_code ec;
    std::filesystem::rename(fsPath(from), fsPath(to), ec);
    return !ec;
}

// Opens a regular file for reading into file (a FIFO or a device is never
// opened for reading: the open could block, the read never end). False
// with the reason in *reason when reason is not null.
bool openForReading(const QString &path, QFile &file, QString *reason = nullptr)
{
    const pk::platform::RegularFile opened = pk::platform::openRegularFile(path);
    if (opened.descriptor < 0) {
        setError(reason, opened.error);
        return false;
    }
    if (!file.open(opened.descriptor, QIODevice::ReadOnly | QIODevice::Unbuffered,
                   QFileDevice::AutoCloseHandle)) {
        ::close(opened.descriptor);
        setError(reason, file.errorString());
        return false;
    }
    return true;
}

// The ContentHash of a file's whole content and the bytes it covered; false
// when the file cannot be read in full.
bool hashFile(const QString &path, QByteArray &buffer, quint64 *result, qint64 *size)
{
    QFile file;
    if (!openForReading(path, file))
        return false;
    ContentHash hash;
    qint64 total = 0;
    for (;;) {
        const qint64 got = file.read(buffer.data(), buffer.size());
        if (got < 0)
            return false;
        if (got == 0)
            break;
        hash.add(buffer.constData(), got);
        total += got;
    }
    *result = hash.result();
    *size = total;
    return true;
}

} // namespace

quint64 availablePhysicalMemory()
{
    return pk::platform::availableMemory();
}

bool copyContent(const QString &source, const QString &target, QString *reason, qint64 *copied)
{
    QString ignored;
    if (!reason)
        reason = &ignored;
    QFile in;
    if (!openForReading(source, in, reason))
        return false;
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
        *reason = out.errorString();
        return false;
    }
    const qint64 total = pk::platform::copyFileData(in.handle(), out.handle());
    const int copyError = errno;
    bool written = total >= 0;
    if (!written)
        *reason = qt_error_string(copyError);
    out.close();
    if (written && out.error() != QFileDevice::NoError) {
        *reason = out.errorString();
        written = false;
    }
    if (!written) {
        out.remove();
        return false;
    }
    if (copied)
        *copied = total;
    return true;
}

QString cleanPath(const QString &path)
{
    QString result = QDir::cleanPath(QDir::fromNativeSeparators(QDir::current().absoluteFilePath(path)));
    while (result.size() > 3 && result.endsWith(QLatin1Char('/')))
        result.chop(1);
    return result;
}

QString existingSidecar(const QString &photoPath)
{
    const QString sidecar = pk::imageio::sidecarPath(photoPath);
    const QFileInfo info(sidecar);
    if (sidecar.isEmpty() || !info.isFile())
        return QString();
    // "a.xmp" is its own sidecar name; a photo is never its own sidecar.
    if (info.canonicalFilePath() == QFileInfo(photoPath).canonicalFilePath())
        return QString();
    return sidecar;
}

QString fingerprintHex(const QString &path)
{
    return QString::fromLatin1(pk::imageio::fileFingerprint(path));
}

bool Files::copyVerified(const QString &source, const QString &destination, QString *error, Flush flush)
{
    const QFileInfo sourceInfo(source);
    if (!sourceInfo.isFile()) {
        setError(error, tr("%1 does not exist.").arg(source));
        return false;
    }
    const QFileInfo destinationInfo(destination);
    if (occupied(destinationInfo)) {
        setError(error, tr("%1 already exists.").arg(destination));
        return false;
    }
    const QString folder = destinationInfo.absolutePath();
    if (!QDir().mkpath(folder)) {
        setError(error, tr("The folder %1 could not be created.").arg(folder));
        return false;
    }

    const QString temporary = destination + QStringLiteral(".pkpart");
    QFile::remove(temporary); // a stale one from an earlier crash
    qint64 copied = 0;
    QString reason;
    if (!copyContent(source, temporary, &reason, &copied)) {
        setError(error, reason.isEmpty() ? tr("%1 could not be copied to %2.").arg(source, folder)
                                         : tr("%1 could not be copied to %2: %3").arg(source, folder, reason));
        return false;
    }

    // The check reads the source and the written file afresh, each to its
    // end, so a copy cut short, grown or damaged afterwards fails on its
    // size or its hash. Reading the source again costs little: the copy has
    // just brought it into the page cache.
    QByteArray buffer(kChunkBytes, Qt::Uninitialized);
    quint64 sourceHash = 0;
    qint64 sourceSize = -1;
    quint64 copyHash = 0;
    qint64 readBack = -1;
    if (!hashFile(source, buffer, &sourceHash, &sourceSize) || sourceSize != copied
        || !hashFile(temporary, buffer, &copyHash, &readBack) || readBack != copied || copyHash != sourceHash) {
        QFile::remove(temporary);
        setError(error, tr("The copy of %1 does not match the original.").arg(sourceInfo.fileName()));
        return false;
    }

    QFile::setPermissions(temporary, QFile::permissions(temporary) | kOwnerWritable);
    {
        QFile file(temporary);
        const bool opened = file.open(QIODevice::ReadWrite);
        if (opened)
            file.setFileTime(sourceInfo.lastModified(), QFileDevice::FileModificationTime);
        // The flush comes last, so the time and permissions go to the disk
        // with the data.
        if (flush == Flush::ToDisk && !(opened && pk::platform::syncDescriptor(file.handle(), &reason))) {
            if (!opened)
                reason = file.errorString();
            file.close();
            QFile::remove(temporary);
            setError(error, tr("%1 could not be copied to %2: %3").arg(source, folder, reason));
            return false;
        }
    }

    if (!renamePath(temporary, destination)) {
        QFile::remove(temporary);
        setError(error, tr("%1 could not be created.").arg(destination));
        return false;
    }
    return true;
}

bool Files::moveFile(const QString &source, const QString &destination, QString *error)
{
    const QFileInfo destinationInfo(destination);
    if (occupied(destinationInfo)) {
        setError(error, tr("%1 already exists.").arg(destination));
        return false;
    }
    const QString folder = destinationInfo.absolutePath();
    if (!QDir().mkpath(folder)) {
        setError(error, tr("The folder %1 could not be created.").arg(folder));
        return false;
    }
    if (renamePath(source, destination))
        return true;
    // The source goes only once the copy and its entry in the folder are on
    // the disk; a power cut must not leave neither.
    if (!copyVerified(source, destination, error, Flush::ToDisk))
        return false;
    QString reason;
    if (!pk::platform::syncFolder(folder, &reason)) {
        QFile::remove(destination);
        setError(error, tr("%1 could not be copied to %2: %3").arg(source, folder, reason));
        return false;
    }
    if (QFile::remove(source))
        return true;
    QFile::setPermissions(source, QFile::permissions(source) | kOwnerWritable);
    if (QFile::remove(source))
        return true;
    QFile::remove(destination);
    setError(error, tr("%1 could not be removed from its old place.").arg(source));
    return false;
}

} // namespace pk::services
