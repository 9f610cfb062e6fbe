// TIFF image file directories: building and serialising them in either byte
// order (EXIF blocks, TIFF files) and reading them from bytes in memory with
// every offset and count checked against the data. Nothing here opens files.
#pragma once

#include "imageio/formats/byteloader.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

namespace pk::imageio::detail {

// Element size in bytes of a TIFF field type code; 0 for codes outside 1..13.
int tiffTypeSize(quint16 type);

// One entry of a directory being built. `value` holds the values element
// after element, every element little-endian whatever the byte order the
// directory is written in; an ASCII value includes its terminating NUL.
struct IfdEntry
{
    quint16 tag = 0;
    quint16 type = 0;
    quint32 count = 0;
    QByteArray value;
};

// A directory being built. The setters keep at most one entry per tag: each
// removes the tag's entries and appends the new one at the end.
struct Ifd
{
    bool littleEndian = true;
    QList<IfdEntry> entries;

    bool isEmpty() const { return entries.isEmpty(); }
    const IfdEntry *find(quint16 tag) const;
    void remove(quint16 tag);

    // An empty text leaves the directory unchanged.
    void setAscii(quint16 tag, const QString &text);
    void setBytes(quint16 tag, quint16 type, const QByteArray &bytes);
    void setShort(quint16 tag, quint16 value);
    void setShorts(quint16 tag, const QList<quint16> &values);
    void setLong(quint16 tag, quint32 value);
    void setLongs(quint16 tag, const QList<quint32> &values);
    // Values not above 0 (NaN included) are stored as 0/1.
    void setRational(quint16 tag, double value);
    void setRationals(quint16 tag, const QList<double> &values);
    void setSRational(quint16 tag, double value);
    void setSRationals(quint16 tag, const QList<double> &values);
};

// The main image directory, the EXIF private directory and the GPS directory
// of one EXIF block or TIFF file; whoever fills it gives all three one byte order.
struct ExifDirectories
{
    Ifd ifd0;
    Ifd exif;
    Ifd gps;
};

// Number of bytes serialize() writes for the directory.
qint64 byteSize(const Ifd &ifd);
// The directory (entries sorted by tag) followed by its out-of-line values,
// for a directory that stands at `offset` in the final TIFF structure.
QByteArray serialize(const Ifd &ifd, qint64 offset, quint32 nextOffset);
// ifd0 at `baseOffset`, then the EXIF and GPS directories when not empty,
// with the pointer tags 34665 and 34853 filled in.
QByteArray serializeDirectories(const ExifDirectories &dirs, qint64 baseOffset);
// A stand-alone TIFF structure (header and directories) for an EXIF segment
// or chunk; empty when all three directories are empty.
QByteArray exifTiffBlock(const ExifDirectories &dirs, bool littleEndian);

// A checked read-only view of a TIFF structure; the bytes belong to the caller.
struct TiffView
{
    const char *data = nullptr;
    qint64 size = 0;
    bool valid = false;
    bool littleEndian = true;
    qint64 ifd0Offset = 0;
    // Set when the bytes are a file read on demand: every read below loads
    // its range first.
    const ByteLoader *loader = nullptr;
};

// One entry read from a directory; its values lie wholly inside the view.
struct IfdEntryView
{
    quint16 tag = 0;
    quint16 type = 0;
    quint32 count = 0;
    qint64 valueOffset = 0;
    qint64 byteLength = 0;
};

// Header check: "II" or "MM", magic 42 (or the raw variants 85, 0x4F52,
// 0x5352) and a first directory offset with room for its entry count.
// With a loader, the view spans a file read on demand (see ByteLoader).
TiffView openTiff(QByteArrayView bytes, const ByteLoader *loader = nullptr);

// Reads the directory at `offset` into `entries`, skipping entries of unknown
// type or with values outside the data. A directory cut short by the end of
// the data yields the entries that fit and no next offset. False only when the
// view is invalid or the offset cannot hold an entry count.
bool readDirectory(const TiffView &view, qint64 offset, QList<IfdEntryView> &entries,
                   qint64 *nextOffset = nullptr);

// Element `index` of an entry as a number; 0 when out of range, of unknown
// type, a zero denominator or not finite.
double numericValue(const TiffView &view, const IfdEntryView &entry, quint32 index = 0);
// numericValue clamped to 0..4294967295 and truncated.
quint32 unsignedValue(const TiffView &view, const IfdEntryView &entry, quint32 index = 0);
// The text of a BYTE, ASCII or UNDEFINED entry of at most 1 MiB, else empty.
QString stringValue(const TiffView &view, const IfdEntryView &entry);

// Text up to the first NUL as UTF-8, or as Latin-1 when it is not valid
// UTF-8, with surrounding white space removed.
QString decodeText(QByteArrayView bytes);

struct Rational
{
    qint64 numerator = 0;
    qint64 denominator = 1;
};

// The closest fraction to `value` by continued fractions whose denominator
// does not exceed `maxDenominator` and whose numerator stays within 31 bits.
Rational toRational(double value, qint64 maxDenominator);

} // namespace pk::imageio::detail
