// Builds the segments and TIFF blocks byte by byte, so that tests control
// every byte a reader sees, independently of the writers under test; reads
// segments with no help from the readers under test either.
#include "jpegbytes.h"

#include <QStringBuilder>

namespace pk::test {

namespace {

void putLe16(QByteArray &out, quint32 v)
{
    out.append(char(v & 0xFF));
    out.append(char((v >> 8) & 0xFF));
}

void putLe32(QByteArray &out, quint32 v)
{
    putLe16(out, v & 0xFFFF);
    putLe16(out, v >> 16);
}

// One twelve-byte directory entry whose value fits in its four bytes.
void putEntry(QByteArray &out, quint32 tag, quint32 type, quint32 count, quint32 value)
{
    putLe16(out, tag);
    putLe16(out, type);
    putLe32(out, count);
    putLe32(out, value);
}

enum : quint32 { kShort = 3, kLong = 4 };

} // namespace

QByteArray jpegSegment(int marker, const QByteArray &payload)
{
    const int length = int(payload.size()) + 2;
    QByteArray segment(1, char(0xFF));
    segment.append(char(marker));
    segment.append(char((length >> 8) & 0xFF));
    segment.append(char(length & 0xFF));
    return segment + payload;
}

QByteArray exifSegment(const QByteArray &tiff)
{
    return jpegSegment(0xE1, QByteArray("Exif\0\0", 6) + tiff);
}

QByteArray withSegmentAfterStart(const QByteArray &jpeg, const QByteArray &segment)
{
    return jpeg.left(2) + segment + jpeg.mid(2);
}

QByteArray orientationTiff(int orientation, quint32 nextDirectory)
{
    QByteArray tiff("II", 2);
    putLe16(tiff, 42);
    putLe32(tiff, 8); // the first directory follows the header
    putLe16(tiff, 1);
    // A SHORT sits in the first two bytes of the value field.
    putEntry(tiff, 274, kShort, 1, quint32(orientation) & 0xFFFF);
    putLe32(tiff, nextDirectory);
    return tiff;
}

QByteArray thumbnailDirectory(const QByteArray &thumbnail, quint32 at)
{
    QByteArray directory;
    putLe16(directory, 2);
    const quint32 thumbnailAt = at + 2 + 2 * 12 + 4;
    putEntry(directory, 513, kLong, 1, thumbnailAt);
    putEntry(directory, 514, kLong, 1, quint32(thumbnail.size()));
    putLe32(directory, 0);
    return directory + thumbnail;
}

QByteArray jpegWithOrientation(const QByteArray &jpeg, int orientation)
{
    return withSegmentAfterStart(jpeg, exifSegment(orientationTiff(orientation)));
}

QByteArray quantisationTables(const QByteArray &jpeg)
{
    QByteArray tables;
    int at = 2;
    while (at + 4 <= jpeg.size() && uchar(jpeg[at]) == 0xFF) {
        const uchar marker = uchar(jpeg[at + 1]);
        const int length = (uchar(jpeg[at + 2]) << 8) | uchar(jpeg[at + 3]);
        if (marker == 0xDB)
            tables += jpeg.mid(at + 4, length - 2);
        if (marker == 0xDA)
            break;
        at += 2 + length;
    }
    return tables;
}

} // namespace pk::test
