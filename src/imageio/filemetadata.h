// XMP inside photo files: reading the packet of a JPEG, PNG, WebP or TIFF
// file, writing a new packet into JPEG, PNG and TIFF files, and splitting or
// joining Extended XMP for JPEG's segment size limit.
#pragma once

#include "imageio/formats/xmppacket.h"

#include <QHash>
#include <QJsonObject>

namespace pk::imageio {

struct ImageMetadata;

// Reads the file's own XMP (Extended XMP joined for JPEG) into the metadata
// fields it holds and the develop settings. Only the parts of the file that
// lead to the packet are read, never its image data. False with "The file
// has no XMP metadata." when there is none, or the parser's message.
bool readEmbeddedXmp(const QString &path, ImageMetadata *metadata, QJsonObject *developSettings,
    QString *error = nullptr);

// Rewrites the file with a new packet, keeping image data, other metadata
// and the old packet's foreign properties. Camera raw files are refused
// without being opened; WebP, BigTIFF and unknown files are refused; a file
// whose XMP cannot be read whole (an XML error anywhere, a reader bound
// reached, a broken Extended XMP, a second packet, one that cannot be
// unpacked) is left as it was and the write fails. The file is replaced
// atomically or not at all.
bool writeMetadata(const QString &path, const ImageMetadata &metadata,
    const QJsonObject &developSettings, QString *error = nullptr);

// Parses the main packet and appends the properties of the Extended XMP
// that its xmpNote:HasExtendedXMP names; the HasExtendedXMP nodes are
// removed. A missing or broken extension is ignored.
bool parseXmpWithExtension(const QByteArray &main, const QHash<QByteArray, QByteArray> &extended,
    XmpPacket &packet, QString *error = nullptr);

// Serialises for one JPEG segment (at most 65,502 bytes). A larger packet
// has its develop settings moved into an Extended XMP packet named by the
// upper-case MD5 `guid`; still too large, or nothing to move, fails.
bool splitXmpForJpeg(XmpPacket packet, QByteArray &main, QByteArray &extended, QByteArray &guid,
    QString *error = nullptr);

} // namespace pk::imageio
