// The RIFF container of WebP files: scanning chunks, reading the canvas size
// and metadata, and writing a still image with new ICC, EXIF and XMP chunks.
#pragma once

#include "imageio/formats/containermetadata.h"

#include <QList>
#include <QString>

namespace pk::imageio::detail {

// One RIFF chunk: `offset` is that of its data.
struct RiffChunk
{
    QByteArray type;
    qint64 offset = 0;
    qint64 length = 0;
};

// Chunks of a "RIFF....WEBP" file, read up to the smaller of the RIFF size
// and the file size. False when the header is missing or a chunk's data runs
// past that end.
bool scanWebpChunks(QByteArrayView file, QList<RiffChunk> &chunks);

// Fills the canvas size, ICC profile, EXIF and XMP; never fails.
void readWebpMetadata(QByteArrayView file, ContainerMetadata &result);

// Writes an extended WebP: a new VP8X with the right flags, then ICCP, the
// image chunks (ALPH, VP8, VP8L), EXIF and XMP. Other chunks (the old VP8X,
// metadata, animation) are dropped, so animated files are refused. All three
// blocks empty returns the input. On failure `out` is untouched.
bool writeWebpMetadata(const QByteArray &file, const QByteArray &exif, const QByteArray &xmp,
                       const QByteArray &icc, QByteArray &out, QString *error = nullptr);

} // namespace pk::imageio::detail
