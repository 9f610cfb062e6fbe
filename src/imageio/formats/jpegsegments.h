// JPEG marker segments: scanning the segments before the image data, reading
// EXIF, XMP, Extended XMP, ICC and IPTC from them, and rewriting a file's
// metadata segments without touching its compressed image data.
#pragma once

#include "imageio/formats/containermetadata.h"

#include <QList>
#include <QString>

namespace pk::imageio::detail {

// One marker segment before the start of scan.
struct JpegSegment
{
    enum Kind { App0 = 0, Exif = 1, Xmp = 2, ExtendedXmp = 3, Icc = 4, Other = 5 };

    quint8 marker = 0;
    qint64 begin = 0; // offset of the marker's FF byte
    qint64 end = 0;   // offset just after the segment
    int kind = Other;
};

// Reads the segments up to the start of scan. False (and sosOffset -1) when
// the file is not a JPEG or is damaged before its start of scan; `segments`
// then holds those found before the damage.
bool scanJpegSegments(QByteArrayView file, QList<JpegSegment> &segments, qint64 &sosOffset);

// Rewrites the metadata segments. For each of exif, xmp and icc: null keeps
// the file's own segments, an empty array removes them, anything else
// replaces them. extendedXmp and guid are used only with a new non-empty
// xmp. New segments stand right after APP0 in the order EXIF, XMP, Extended
// XMP, ICC. On failure `out` is untouched and `error` says why.
bool writeJpegMetadata(const QByteArray &file, const QByteArray *exif, const QByteArray *xmp,
                       const QByteArray &extendedXmp, const QByteArray &guid,
                       const QByteArray *icc, QByteArray &out, QString *error = nullptr);

// Fills `result` from the segments; never fails. Extended XMP is assembled
// only for the GUID the main packet names (the first GUID seen when there is
// no main packet), within 64 MiB, from chunks that agree on the full length.
void readJpegMetadata(QByteArrayView file, ContainerMetadata &result);

// The number of main XMP segments that hold a packet. Readers take the
// first; a rewrite replaces them all.
int countJpegXmpPackets(QByteArrayView file);

// The data of the IPTC-NAA resource (0x0404) among Photoshop image resource
// blocks, or an empty view.
QByteArrayView findIptcResource(QByteArrayView resources);

} // namespace pk::imageio::detail
