// XMP inside JPEG, PNG, TIFF and WebP files: locating the packet (through
// tag 700 for TIFF), joining and splitting Extended XMP, and rewriting the
// file's XMP through the container writers with an atomic replace.
#include "imageio/filemetadata.h"

#include "imageio/containers.h"
#include "imageio/extensions.h"
#include "imageio/filecontents.h"
#include "imageio/formats/exifreader.h"
#include "imageio/formats/jpegsegments.h"
#include "imageio/formats/metadataprobe.h"
#include "imageio/formats/pngchunks.h"
#include "imageio/formats/tiffxmp.h"
#include "imageio/formats/xmpnamespaces.h"
#include "imageio/imageiotext.h"
#include "imageio/imagemetadata.h"
#include "imageio/sidecar.h"
#include "imageio/xmpmapping.h"

#include <QCryptographicHash>

namespace pk::imageio {

namespace {

constexpr qsizetype kJpegPacketLimit = 65502;

void setError(QString *error, const QString &message)
{
    if (error)
        *error = message;
}

// The main packet of a file: the container's, or for TIFF the range tag 700
// points at (only when it lies inside the file). Over a file read on demand
// (loader set) only the directories walked and the packet are loaded. The
// view points into `file` or `container`, which must outlive it.
QByteArrayView mainPacket(QByteArrayView file, const detail::ByteLoader *loader,
    const detail::ContainerMetadata &container)
{
    if (container.kind != detail::ContainerMetadata::Tiff)
        return container.xmp;
    ImageMetadata scratch;
    detail::TiffBlockLocations locations;
    detail::parseExif(file, loader, false, false, scratch, &locations);
    const detail::BlockRange &r = locations.xmp;
    if (r.length < 1 || r.offset < 0 || r.offset > file.size() || r.length > file.size() - r.offset
        || !detail::ensureLoaded(loader, r.offset, r.length))
        return {};
    return file.sliced(r.offset, r.length);
}

bool isClassicTiff(const QByteArray &file)
{
    if (file.size() < 4)
        return false;
    const auto b2 = quint8(file.at(2));
    const auto b3 = quint8(file.at(3));
    const bool little = file.startsWith("II");
    const unsigned version = little ? (b2 | (b3 << 8)) : ((b2 << 8) | b3);
    return version == 42;
}

// Parses the main packet and appends the Extended XMP its
// xmpNote:HasExtendedXMP names. Tolerant for readers, where a broken
// extension is ignored; `complete` for writers, where main packet and
// extension must both parse whole, since a rewrite replaces both.
bool joinExtendedXmp(const QByteArray &main, const QHash<QByteArray, QByteArray> &extended,
    XmpPacket &packet, QString *error, bool complete)
{
    const auto parse = complete ? parseCompleteXmpPacket : parseXmpPacket;
    if (!parse(main, packet, error))
        return false;
    const QString note = xmpns::kXmpNote;
    const QString hasExtended = QStringLiteral("HasExtendedXMP");
    const XmpNode *marker = findProperty(packet, note, hasExtended);
    if (!marker)
        return true;
    const QByteArray guid = marker->value.trimmed().toLatin1();
    const auto it = extended.constFind(guid);
    if (it != extended.constEnd()) {
        XmpPacket extension;
        QString reason;
        if (parse(it.value(), extension, complete ? &reason : nullptr)) {
            packet.append(extension);
        } else if (complete) {
            packet.clear();
            setError(error, reason);
            return false;
        }
    }
    removeProperty(packet, note, hasExtended);
    return true;
}

} // namespace

bool parseXmpWithExtension(const QByteArray &main, const QHash<QByteArray, QByteArray> &extended,
    XmpPacket &packet, QString *error)
{
    return joinExtendedXmp(main, extended, packet, error, false);
}

bool splitXmpForJpeg(
    XmpPacket packet, QByteArray &main, QByteArray &extended, QByteArray &guid, QString *error)
{
    extended.clear();
    guid.clear();
    main = serializeXmpPacket(packet, true);
    if (main.size() <= kJpegPacketLimit)
        return true;
    const QString pkor = xmpns::kPkor;
    const QString settingsName = QStringLiteral("DevelopSettings");
    if (const XmpNode *settings = findProperty(packet, pkor, settingsName)) {
        const XmpPacket extension { *settings };
        removeProperty(packet, pkor, settingsName);
        extended = serializeXmpPacket(extension, false);
        guid = QCryptographicHash::hash(extended, QCryptographicHash::Md5).toHex().toUpper();
        packet.append(makeSimpleProperty(
            xmpns::kXmpNote, QStringLiteral("HasExtendedXMP"), QString::fromLatin1(guid)));
        main = serializeXmpPacket(packet, true);
        if (main.size() <= kJpegPacketLimit)
            return true;
    }
    main.clear();
    extended.clear();
    guid.clear();
    setError(error, ImageIoText::tr("The metadata is too large to be stored in a JPEG file."));
    return false;
}

bool readEmbeddedXmp(
    const QString &path, ImageMetadata *metadata, QJsonObject *developSettings, QString *error)
{
    // Read on demand: only the container's metadata parts, a TIFF's
    // directories and the packet are read, never the image data, so the
    // packet of a file of gigabytes costs what the packet does.
    detail::FileContents file(path, detail::FileContents::Reading::OnDemand);
    if (!file.opened) {
        setError(error, cannotOpenMessage(path, file.errorText));
        return false;
    }
    detail::ContainerMetadata container;
    detail::probeContainer(file.data, file.size, file.loader(), container);
    const QByteArrayView found = mainPacket(QByteArrayView(file.data, file.size), file.loader(), container);
    if (found.isEmpty()) {
        setError(error, ImageIoText::tr("The file has no XMP metadata."));
        return false;
    }
    // Parsed where it lies: a TIFF's packet may be as large as its file.
    const QByteArray packetBytes = QByteArray::fromRawData(found.data(), found.size());
    XmpPacket packet;
    if (!parseXmpWithExtension(packetBytes, container.extendedXmp, packet, error))
        return false;
    xmpToMetadata(packet, metadata, developSettings);
    return true;
}

bool writeMetadata(const QString &path, const ImageMetadata &metadata,
    const QJsonObject &developSettings, QString *error)
{
    if (isRawFile(path)) {
        setError(error,
            ImageIoText::tr("Camera raw files are never modified; their metadata goes into a "
                            "sidecar file."));
        return false;
    }
    QByteArray file;
    if (!readWholeFile(path, file, error))
        return false;
    detail::ContainerMetadata container;
    detail::sniffContainer(QByteArrayView(file), container);
    const int kind = container.kind;
    const bool writable = kind == detail::ContainerMetadata::Jpeg
        || kind == detail::ContainerMetadata::Png
        || (kind == detail::ContainerMetadata::Tiff && isClassicTiff(file));
    if (!writable) {
        setError(error, ImageIoText::tr("Metadata cannot be written into this kind of file."));
        return false;
    }

    const QByteArray oldBytes = mainPacket(QByteArrayView(file), nullptr, container).toByteArray();
    // The rewrite replaces every XMP block of the file, so each must be the
    // one packet that was read: a second packet, or one that could not be
    // unpacked, would be lost.
    const int blocks = kind == detail::ContainerMetadata::Jpeg
        ? detail::countJpegXmpPackets(QByteArrayView(file))
        : kind == detail::ContainerMetadata::Png ? detail::countPngXmpChunks(QByteArrayView(file))
                                                 : 0;
    if (blocks > 1) {
        setError(error,
            ImageIoText::tr("Cannot update %1: %2").arg(path, ImageIoText::tr("The file holds more than one XMP packet.")));
        return false;
    }
    if (blocks == 1 && oldBytes.isEmpty()) {
        setError(error,
            ImageIoText::tr("Cannot update %1: %2").arg(path, ImageIoText::tr("The XMP packet of the file cannot be unpacked.")));
        return false;
    }
    if (container.extendedXmpIncomplete) {
        setError(error,
            ImageIoText::tr("Cannot update %1: %2").arg(path, ImageIoText::tr("The Extended XMP of the file is incomplete.")));
        return false;
    }
    XmpPacket old;
    if (!oldBytes.isEmpty()) {
        // A packet the system cannot read whole may hold what other programs
        // need; it is never silently replaced, nor merged in part.
        QString reason;
        if (!joinExtendedXmp(oldBytes, container.extendedXmp, old, &reason, true)) {
            setError(error, ImageIoText::tr("Cannot update %1: %2").arg(path, reason));
            return false;
        }
    }
    // The capture time keeps the offset the file itself gives for the same
    // digits, from its XMP or else its EXIF, which the rewrite leaves alone.
    ImageMetadata written = metadata;
    ImageMetadata own;
    xmpToMetadata(old, &own, nullptr);
    written.captureTime = withOffsetOf(written.captureTime, own.captureTime);
    if (!container.exif.isEmpty()) {
        ImageMetadata exif;
        detail::parseExif(container.exif, false, false, exif, nullptr);
        written.captureTime = withOffsetOf(written.captureTime, exif.captureTime);
    }
    XmpPacket packet = metadataToXmp(written, developSettings, true);
    mergeUnmanagedProperties(packet, old);

    QByteArray out;
    bool ok = false;
    if (kind == detail::ContainerMetadata::Jpeg) {
        QByteArray main;
        QByteArray extended;
        QByteArray guid;
        if (!splitXmpForJpeg(packet, main, extended, guid, error))
            return false;
        ok = detail::writeJpegMetadata(file, nullptr, &main, extended, guid, nullptr, out, error);
    } else if (kind == detail::ContainerMetadata::Png) {
        const QByteArray xmp = serializeXmpPacket(packet, true);
        ok = detail::writePngMetadata(file, nullptr, &xmp, nullptr, 0.0, out, error);
    } else {
        ok = detail::updateTiffXmp(file, serializeXmpPacket(packet, true), out, error);
    }
    if (!ok)
        return false;
    return writeFileAtomically(path, out, error);
}

} // namespace pk::imageio
