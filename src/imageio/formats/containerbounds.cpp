// The walks behind declaredLengthsFit. Each reads only the container's own
// framing (chunk and segment headers, directory entries), never the image
// data, so it costs a few reads even on a large file.
#include "imageio/formats/containerbounds.h"

#include "imageio/formats/bytereader.h"
#include "imageio/formats/tiffdirectory.h"

#include <QSet>

#include <algorithm>

namespace pk::imageio::detail {

namespace {

// Directories walked at most in a TIFF chain; a loop ends there too.
constexpr int kMaxTiffDirectories = 256;

bool fits(qint64 offset, qint64 length, qint64 size)
{
    return offset >= 0 && length >= 0 && offset <= size && length <= size - offset;
}

// A table of SHORT or LONG values inside the file.
struct Table
{
    qint64 at = -1;
    qint64 count = 0;
    int elementSize = 4;

    qint64 value(const char *data, bool le, qint64 k) const
    {
        const char *p = data + at + k * elementSize;
        return elementSize == 2 ? qint64(readU16(p, le)) : qint64(readU32(p, le));
    }
};

// Chunks up to IEND: each frame (length, type, data, CRC) inside the file.
bool pngFits(QByteArrayView file)
{
    const qint64 size = file.size();
    for (qint64 pos = 8; pos < size;) {
        if (size - pos < 12)
            return false;
        const qint64 length = readU32BE(file.data() + pos);
        if (length > size - pos - 12)
            return false;
        if (file.sliced(pos + 4, 4) == QByteArrayView("IEND"))
            return true;
        pos += 12 + length;
    }
    return true;
}

// Marker segments up to the start of scan; the entropy-coded data has no
// lengths of its own.
bool jpegFits(QByteArrayView file)
{
    const auto *d = reinterpret_cast<const uchar *>(file.data());
    const qint64 size = file.size();
    qint64 pos = 2;
    while (pos < size) {
        if (d[pos] != 0xFF)
            return true; // damaged otherwise, but no length is at stake
        if (size - pos < 2)
            return true;
        const uchar marker = d[pos + 1];
        if (marker == 0xFF) {
            ++pos;
            continue;
        }
        if (marker == 0xD9)
            return true;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
            pos += 2;
            continue;
        }
        if (size - pos < 4)
            return false;
        const qint64 length = (qint64(d[pos + 2]) << 8) | d[pos + 3];
        if (length < 2 || length > size - pos - 2)
            return false;
        pos += 2 + length;
        if (marker == 0xDA)
            return true;
    }
    return true;
}

// The RIFF size and every chunk within it.
bool webpFits(QByteArrayView file)
{
    const qint64 size = file.size();
    const qint64 end = qint64(readU32LE(file.data() + 4)) + 8;
    if (end > size)
        return false;
    for (qint64 pos = 12; pos < end;) {
        if (end - pos < 8)
            return false;
        const qint64 length = readU32LE(file.data() + pos + 4);
        if (length > end - pos - 8)
            return false;
        // A chunk of odd length is padded by one byte, which the last chunk
        // may lack.
        pos += 8 + length + (length & 1);
    }
    return true;
}

// The directory chain from the header: each directory's entry table and
// next offset, each entry's values, and the strips and tiles its offsets
// and byte counts declare.
bool tiffFits(QByteArrayView file)
{
    const char *data = file.data();
    const qint64 size = file.size();
    const bool le = data[0] == 'I';
    qint64 offset = readU32(data + 4, le);
    QSet<qint64> seen;
    for (int n = 0; offset != 0 && n < kMaxTiffDirectories && !seen.contains(offset); ++n) {
        seen.insert(offset);
        if (!fits(offset, 2, size))
            return false;
        const qint64 count = readU16(data + offset, le);
        if (!fits(offset + 2, count * 12 + 4, size))
            return false;
        // Strips or tiles: [0] their offsets, [1] their byte counts.
        Table tables[2];
        for (qint64 i = 0; i < count; ++i) {
            const qint64 entryAt = offset + 2 + 12 * i;
            const char *entry = data + entryAt;
            const quint16 tag = readU16(entry, le);
            const quint16 type = readU16(entry + 2, le);
            const qint64 elements = readU32(entry + 4, le);
            const int elementSize = tiffTypeSize(type);
            if (elementSize == 0)
                continue;
            const qint64 bytes = elements * elementSize;
            const qint64 at = bytes > 4 ? qint64(readU32(entry + 8, le)) : entryAt + 8;
            if (!fits(at, bytes, size))
                return false;
            const int which = (tag == 273 || tag == 324) ? 0 : (tag == 279 || tag == 325) ? 1 : -1;
            if (which >= 0 && (type == 3 || type == 4))
                tables[which] = {at, elements, type == 3 ? 2 : 4};
        }
        if (tables[0].at >= 0 && tables[1].at >= 0) {
            const qint64 parts = std::min(tables[0].count, tables[1].count);
            for (qint64 k = 0; k < parts; ++k) {
                if (!fits(tables[0].value(data, le, k), tables[1].value(data, le, k), size))
                    return false;
            }
        }
        offset = readU32(data + offset + 2 + count * 12, le);
    }
    return true;
}

} // namespace

bool declaredLengthsFit(QByteArrayView file)
{
    const qint64 size = file.size();
    const auto *d = reinterpret_cast<const uchar *>(file.data());
    if (size > 2 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF)
        return jpegFits(file);
    if (size >= 8 && file.startsWith(QByteArrayView("\x89PNG\r\n\x1a\n", 8)))
        return pngFits(file);
    if (size >= 12 && file.startsWith("RIFF") && file.sliced(8, 4) == QByteArrayView("WEBP"))
        return webpFits(file);
    if (size >= 8 && (file.startsWith(QByteArrayView("II*\0", 4)) || file.startsWith(QByteArrayView("MM\0*", 4))))
        return tiffFits(file);
    return true;
}

} // namespace pk::imageio::detail
