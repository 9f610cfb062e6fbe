// PNG chunks: scanning, reading the size, ICC profile, EXIF and XMP, and
// rewriting a file's metadata chunks with fresh CRCs.
#pragma once

#include "imageio/formats/containermetadata.h"

#include <QList>
#include <QString>

namespace pk::imageio::detail {

// One chunk of a PNG file: `offset` is that of its length field.
struct PngChunk
{
    QByteArray type;
    qint64 offset = 0;
    qint64 length = 0;
};

// CRC-32 of ISO 3309 (PNG and zlib), continued from `crc` (0 to start).
quint32 crc32(QByteArrayView bytes, quint32 crc = 0);

// Chunks up to and including IEND. False when the signature is missing or
// the data ends (or a chunk runs past it) before IEND; `chunks` then holds
// those found. CRCs are not verified.
bool scanPngChunks(QByteArrayView file, QList<PngChunk> &chunks);

// The framed chunk: length, type, data and CRC.
QByteArray pngChunk(const QByteArray &type, QByteArrayView data);

// Fills size, ICC profile, EXIF and XMP; never fails.
void readPngMetadata(QByteArrayView file, ContainerMetadata &result);

// The number of XMP chunks (iTXt with the XMP keyword), whether or not
// their text can be unpacked.
int countPngXmpChunks(QByteArrayView file);

// Rewrites the metadata chunks. For exif, xmp and icc: null keeps the file's
// own chunk, non-null replaces it (empty removes it). A resolution above 0
// replaces pHYs. On failure `out` is untouched and `error` says why.
bool writePngMetadata(const QByteArray &file, const QByteArray *exif, const QByteArray *xmp,
                      const QByteArray *icc, double dpi, QByteArray &out,
                      QString *error = nullptr);

} // namespace pk::imageio::detail
