// Sidecar naming, reading and writing, and the whole-file helpers behind
// every metadata write: files are read whole and replaced atomically.
#include "imageio/sidecar.h"

#include "imageio/filecontents.h"
#include "imageio/imageiotext.h"
#include "imageio/imagemetadata.h"
#include "imageio/xmpmapping.h"
#include "platform/fileaccess.h"

#include <QFile>
#include <QFileInfo>

namespace pk::imageio {

namespace {

void setError(QString *error, const QString &message)
{
    if (error)
        *error = message;
}

} // namespace

QString sidecarPath(const QString &photoPath)
{
    const QFileInfo info(photoPath);
    const QString name = info.completeBaseName() + QLatin1StringView(".xmp");
    const QString dir = info.path();
    if (dir == QLatin1StringView(".") && !photoPath.startsWith(QLatin1Char('.')))
        return name;
    if (dir.endsWith(QLatin1Char('/')))
        return dir + name;
    return dir + QLatin1Char('/') + name;
}

bool readWholeFile(const QString &path, QByteArray &bytes, QString *error)
{
    // Only a regular file: a FIFO would block the open, a device could be
    // endless.
    QFile file;
    qint64 length = 0;
    QString reason;
    if (!detail::openRegularFile(path, file, length, reason)) {
        setError(error, cannotOpenMessage(path, reason));
        return false;
    }
    bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        setError(error, cannotOpenMessage(path, file.errorString()));
        return false;
    }
    return true;
}

bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *error)
{
    QString reason;
    if (platform::writeFileAtomically(path, bytes, &reason))
        return true;
    setError(error,
        ImageIoText::tr("Cannot write %1: %2").arg(path, reason));
    return false;
}

bool readSidecar(
    const QString &path, ImageMetadata *metadata, QJsonObject *developSettings, QString *error)
{
    QByteArray bytes;
    if (!readWholeFile(path, bytes, error))
        return false;
    XmpPacket packet;
    if (!parseXmpPacket(bytes, packet, error))
        return false;
    xmpToMetadata(packet, metadata, developSettings);
    return true;
}

bool writeSidecar(const QString &path, const ImageMetadata &metadata,
    const QJsonObject &developSettings, QString *error)
{
    XmpPacket old;
    if (QFileInfo::exists(path)) {
        // An old sidecar is never silently replaced by one that loses what
        // it held: one that cannot be read, or parsed to its last byte
        // within the reader's bounds, stops the write. An empty file holds
        // nothing to lose.
        QByteArray bytes;
        QString reason;
        if (!readWholeFile(path, bytes, &reason)) {
            setError(error, reason);
            return false;
        }
        if (!bytes.isEmpty() && !parseCompleteXmpPacket(bytes, old, &reason)) {
            setError(error,
                ImageIoText::tr("Cannot update %1: %2")
                    .arg(path, reason));
            return false;
        }
    }
    // The capture time keeps the offset the old sidecar gives for the same
    // digits.
    ImageMetadata written = metadata;
    ImageMetadata own;
    xmpToMetadata(old, &own, nullptr);
    written.captureTime = withOffsetOf(written.captureTime, own.captureTime);
    XmpPacket packet = metadataToXmp(written, developSettings, false);
    mergeUnmanagedProperties(packet, old);
    return writeFileAtomically(path, serializeXmpPacket(packet, true), error);
}

} // namespace pk::imageio
