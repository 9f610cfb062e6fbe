// Shared by the encoder tests: generated test pictures, a reader of the
// first directory of a written TIFF file, and libtiff's tools as an
// independent reader of the files this system writes.
#pragma once

#include "imageio/formats/tiffdirectory.h"

#include <QImage>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QtEndian>

namespace pk::test {

// A picture with smooth gradients and a pseudo-random texture, so that the
// predictor and both compressors see realistic, varied data.
inline QImage encodeTestImage(int width, int height, bool deep)
{
    QImage image(width, height, deep ? QImage::Format_RGBX64 : QImage::Format_RGB888);
    quint32 seed = 12345u;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int noise = int(seed >> 28);
            const int r = int((qint64(x) * 65535 / std::max(1, width - 1) + noise * 97) % 65536);
            const int g = int((qint64(y) * 65535 / std::max(1, height - 1) + noise * 31) % 65536);
            const int b = int((qint64(x + y) * 977 + noise * 4099) % 65536);
            if (deep) {
                quint16 *p = reinterpret_cast<quint16 *>(image.scanLine(y)) + 4 * x;
                p[0] = quint16(r);
                p[1] = quint16(g);
                p[2] = quint16(b);
                p[3] = 65535;
            } else {
                uchar *p = image.scanLine(y) + 3 * x;
                p[0] = uchar(r >> 8);
                p[1] = uchar(g >> 8);
                p[2] = uchar(b >> 8);
            }
        }
    }
    return image;
}

// The entries of the first directory of a TIFF file: every value of each tag
// as unsigned numbers, and the raw bytes of BYTE and UNDEFINED values.
struct TiffTags
{
    bool valid = false;
    qint64 firstOffset = 0;
    QMap<int, QList<quint32>> values;
    QMap<int, QByteArray> bytes;
    QMap<int, QString> texts;
    QList<int> order;

    quint32 value(int tag, int index = 0) const
    {
        const QList<quint32> list = values.value(tag);
        return index < list.size() ? list.at(index) : 0xFFFFFFFFu;
    }
};

inline TiffTags readTiffTags(const QByteArray &file, qint64 offset = -1)
{
    using namespace pk::imageio::detail;
    TiffTags tags;
    const TiffView view = openTiff(file);
    if (!view.valid)
        return tags;
    tags.firstOffset = view.ifd0Offset;
    QList<IfdEntryView> entries;
    if (!readDirectory(view, offset < 0 ? view.ifd0Offset : offset, entries))
        return tags;
    tags.valid = true;
    for (const IfdEntryView &e : entries) {
        tags.order.append(e.tag);
        QList<quint32> list;
        const quint32 n = std::min<quint32>(e.count, 100000);
        for (quint32 i = 0; i < n; ++i)
            list.append(unsignedValue(view, e, i));
        tags.values.insert(e.tag, list);
        if (e.type == 1 || e.type == 7 || e.type == 2)
            tags.bytes.insert(e.tag, QByteArray(view.data + e.valueOffset, qsizetype(e.byteLength)));
        if (e.type == 2)
            tags.texts.insert(e.tag, stringValue(view, e));
    }
    return tags;
}

inline QString libtiffTool(const char *name)
{
    return QStandardPaths::findExecutable(QString::fromLatin1(name));
}

// Runs a libtiff tool; true when it exits with 0 and wrote nothing but
// unknown-tag warnings to its error output (libtiff reports damaged data there).
inline bool runLibtiffTool(const char *name, const QStringList &arguments, QByteArray *output = nullptr,
                           QByteArray *errors = nullptr)
{
    QProcess process;
    process.start(libtiffTool(name), arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return false;
    const QByteArray err = process.readAllStandardError();
    if (output)
        *output = process.readAllStandardOutput();
    if (errors)
        *errors = err;
    // Warnings about private tags (such as the rating) are no reading errors.
    bool clean = true;
    for (const QByteArray &line : err.split('\n'))
        clean = clean && (line.trimmed().isEmpty() || line.contains("Warning, Unknown field"));
    return process.exitCode() == 0 && clean;
}

// The samples of an uncompressed, chunky, little-endian RGB TIFF (as tiffcp
// writes it) as an image of the same kind encodeTestImage makes; null when
// the file is not of that form.
inline QImage uncompressedTiffPixels(const QByteArray &file)
{
    const TiffTags tags = readTiffTags(file);
    if (!tags.valid || file.left(2) != "II" || tags.value(259) != 1 || tags.value(277) != 3
        || tags.value(284, 0) == 2)
        return {};
    const int width = int(tags.value(256));
    const int height = int(tags.value(257));
    const int bits = int(tags.value(258));
    if (width <= 0 || height <= 0 || (bits != 8 && bits != 16))
        return {};
    const bool deep = bits == 16;
    const qint64 rowBytes = qint64(width) * (deep ? 6 : 3);
    QByteArray samples;
    const QList<quint32> offsets = tags.values.value(273);
    const QList<quint32> counts = tags.values.value(279);
    if (offsets.size() != counts.size())
        return {};
    for (int i = 0; i < offsets.size(); ++i) {
        if (qint64(offsets[i]) + counts[i] > file.size())
            return {};
        samples.append(file.constData() + offsets[i], counts[i]);
    }
    if (samples.size() < rowBytes * height)
        return {};
    QImage image(width, height, deep ? QImage::Format_RGBX64 : QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        const uchar *src = reinterpret_cast<const uchar *>(samples.constData()) + y * rowBytes;
        if (!deep) {
            std::memcpy(image.scanLine(y), src, size_t(rowBytes));
            continue;
        }
        quint16 *dst = reinterpret_cast<quint16 *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < 3; ++c)
                dst[4 * x + c] = qFromLittleEndian<quint16>(src + 6 * x + 2 * c);
            dst[4 * x + 3] = 65535;
        }
    }
    return image;
}

} // namespace pk::test
