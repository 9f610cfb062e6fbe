// Test helper: lays out a TIFF structure from directories and data blobs at
// known offsets, so tests can build chains, loops, SubIFD lists and embedded
// JPEG previews. Directories stand one after another from offset 8, the
// blobs follow them (each at an even offset).
#pragma once

#include "imageio/formats/tiffdirectory.h"

#include <functional>

namespace pk::test {

struct TiffLayout
{
    bool littleEndian = true;
    QList<pk::imageio::detail::Ifd> dirs;
    // Next directory of each directory as an index into dirs; -1 for none.
    QList<int> next;
    QList<QByteArray> blobs;
    // Fills offsets into the directories once they are known. Only LONG
    // values set through Ifd::setLong/setLongs may change here, since the
    // directory sizes are fixed before it runs.
    std::function<void(QList<pk::imageio::detail::Ifd> &dirs, const QList<qint64> &dirOffsets,
                       const QList<qint64> &blobOffsets)>
        link;

    QByteArray build()
    {
        using namespace pk::imageio::detail;
        QList<qint64> dirOffsets, blobOffsets;
        qint64 at = 8;
        for (Ifd &d : dirs) {
            d.littleEndian = littleEndian;
            dirOffsets.append(at);
            at += byteSize(d);
        }
        for (const QByteArray &b : blobs) {
            blobOffsets.append(at);
            at += (b.size() + 1) & ~qsizetype(1);
        }
        if (link)
            link(dirs, dirOffsets, blobOffsets);
        QByteArray out = littleEndian ? QByteArray::fromHex("49492A0008000000")
                                      : QByteArray::fromHex("4D4D002A00000008");
        if (dirs.isEmpty())
            out.replace(4, 4, QByteArray(4, '\0'));
        for (int i = 0; i < dirs.size(); ++i) {
            const int n = i < next.size() ? next[i] : -1;
            out += serialize(dirs[i], dirOffsets[i], n >= 0 ? quint32(dirOffsets[n]) : 0);
        }
        for (const QByteArray &b : blobs) {
            out += b;
            if (b.size() % 2)
                out += '\0';
        }
        return out;
    }
};

// A fake JPEG stream of the given length: FF D8, filler, FF D9.
inline QByteArray fakeJpeg(int length)
{
    QByteArray bytes(length, char(0x55));
    bytes[0] = char(0xFF);
    bytes[1] = char(0xD8);
    if (length >= 4) {
        bytes[length - 2] = char(0xFF);
        bytes[length - 1] = char(0xD9);
    }
    return bytes;
}

} // namespace pk::test
