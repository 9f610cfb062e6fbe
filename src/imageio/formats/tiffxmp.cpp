// In-place XMP update of a TIFF file: the image data and every other value
// stay where they are; only a new first directory and the packet are added
// at the end, so no offset inside the file has to be rewritten.
#include "imageio/formats/tiffxmp.h"

#include "imageio/formats/bytereader.h"
#include "imageio/formats/tiffdirectory.h"
#include "imageio/imageiotext.h"

#include <QList>

#include <algorithm>

namespace pk::imageio::detail {

namespace {
constexpr qint64 kMaxTiffSize = 0xFFFFFFF0LL;
constexpr quint16 kXmpTag = 700;
} // namespace

bool updateTiffXmp(const QByteArray &file, const QByteArray &xmp, QByteArray &out, QString *error)
{
    auto fail = [error](const QString &message) {
        if (error)
            *error = message;
        return false;
    };
    const TiffView view = openTiff(file);
    if (!view.valid || readU16(file.constData() + 2, view.littleEndian) != 42)
        return fail(ImageIoText::tr("The file is not a TIFF image."));
    const bool le = view.littleEndian;
    const qint64 p = view.ifd0Offset;
    const qint64 n = readU16(file.constData() + p, le);
    if (file.size() - p - 2 < n * 12 + 4)
        return fail(ImageIoText::tr("The TIFF directory is damaged."));
    if (qint64(file.size()) + 12 * n + xmp.size() + 64 > kMaxTiffSize)
        return fail(ImageIoText::tr("The TIFF file is too large to update."));

    QList<QByteArray> entries;
    for (qint64 i = 0; i < n; ++i) {
        const QByteArray entry = file.mid(p + 2 + 12 * i, 12);
        if (readU16(entry.constData(), le) != kXmpTag)
            entries.append(entry);
    }
    // A full directory with no XMP entry yet cannot take one more.
    if (!xmp.isEmpty() && entries.size() >= 0xFFFF)
        return fail(ImageIoText::tr("The TIFF directory is damaged."));

    QByteArray result = file;
    result.reserve(file.size() + xmp.size() + 12 * (n + 1) + 8);
    if (result.size() % 2)
        result.append('\0');
    const qint64 packetOffset = result.size();
    result.append(xmp);
    if (result.size() % 2)
        result.append('\0');
    const qint64 directoryOffset = result.size();

    if (!xmp.isEmpty()) {
        QByteArray entry;
        appendU16(entry, kXmpTag, le);
        appendU16(entry, 1, le);
        appendU32(entry, quint32(xmp.size()), le);
        appendU32(entry, quint32(packetOffset), le);
        entries.append(entry);
    }
    std::stable_sort(entries.begin(), entries.end(), [le](const QByteArray &a, const QByteArray &b) {
        return readU16(a.constData(), le) < readU16(b.constData(), le);
    });

    appendU16(result, quint16(entries.size()), le);
    for (const QByteArray &entry : std::as_const(entries))
        result.append(entry);
    result.append(file.mid(p + 2 + 12 * n, 4));
    writeU32At(result, 4, quint32(directoryOffset), le);
    out = result;
    return true;
}

} // namespace pk::imageio::detail
