// What the container readers (JPEG, PNG, TIFF, WebP) find in a file's bytes.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>

namespace pk::imageio::detail {

// The metadata blocks of one file as its container holds them. `exif` views
// the caller's file bytes, which must outlive it; the rest are copies.
struct ContainerMetadata
{
    enum Kind { None = 0, Jpeg = 1, Png = 2, Tiff = 3, Webp = 4 };

    int kind = None;
    quint32 width = 0;
    quint32 height = 0;
    QByteArrayView exif;
    QByteArray xmp;
    // Extended XMP (JPEG only) by its 32-character GUID: at most the one
    // GUID the main packet names, at most 64 MiB.
    QHash<QByteArray, QByteArray> extendedXmp;
    // The main packet names an Extended XMP of which the file holds more
    // than was assembled: a chunk was left out (a length out of bounds or
    // disagreeing with the first chunk's) or the chunks leave a gap, which
    // extendedXmp fills with spaces. Readers may take what was assembled; a
    // rewrite, which replaces every chunk, must not.
    bool extendedXmpIncomplete = false;
    QByteArray iptc;
    QByteArray icc;
};

} // namespace pk::imageio::detail
