// The file probe: the container sniffer, then the EXIF reader over the EXIF
// structure it found, with every block range checked against the file.
#include "imageio/formats/metadataprobe.h"

#include "imageio/containers.h"
#include "imageio/formats/jpegsegments.h"

#include <algorithm>

namespace pk::imageio::detail {

namespace {

// The bytes a range points to when it is non-empty, within limit and inside
// the file; empty otherwise.
QByteArray blockOf(QByteArrayView file, const ByteLoader *loader, const BlockRange &range, qint64 limit)
{
    if (range.length < 1 || range.length > limit || range.offset < 0 || range.offset > file.size()
        || range.length > file.size() - range.offset || !ensureLoaded(loader, range.offset, range.length))
        return {};
    return file.sliced(range.offset, range.length).toByteArray();
}

quint32 bigEndian32(const char *p)
{
    const auto *u = reinterpret_cast<const uchar *>(p);
    return (quint32(u[0]) << 24) | (quint32(u[1]) << 16) | (quint32(u[2]) << 8) | u[3];
}

quint32 littleEndian32(const char *p)
{
    const auto *u = reinterpret_cast<const uchar *>(p);
    return (quint32(u[3]) << 24) | (quint32(u[2]) << 16) | (quint32(u[1]) << 8) | u[0];
}

// Loads the parts of a JPEG, PNG or WebP file that its container reader
// looks at: the segments before the first scan, the chunks other than image
// data (of those only the first bytes, which hold the canvas). The pixel data
// is never loaded. A range that cannot be loaded ends the walk; the reader
// then sees zeros there, as in a file cut short.
void loadContainerParts(const char *data, qint64 size, const ByteLoader &loader)
{
    const auto *d = reinterpret_cast<const uchar *>(data);
    if (size > 2 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) {
        qint64 pos = 2;
        while (size - pos >= 2 && loader.load(pos, 2) && d[pos] == 0xFF) {
            while (size - (pos + 1) >= 2 && d[pos + 1] == 0xFF && loader.load(pos + 2, 1))
                ++pos;
            const uchar marker = d[pos + 1];
            if (marker == 0xDA || marker == 0xD9)
                return;
            if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
                pos += 2;
                continue;
            }
            if (size - pos < 4 || !loader.load(pos + 2, 2))
                return;
            const qint64 length = (qint64(d[pos + 2]) << 8) | d[pos + 3];
            if (length < 2 || length > size - pos - 2 || !loader.load(pos, 2 + length))
                return;
            pos += 2 + length;
        }
    } else if (size >= 8 && QByteArrayView(data, 8) == QByteArrayView("\x89PNG\r\n\x1a\n", 8)) {
        qint64 pos = 8;
        while (size - pos >= 12 && loader.load(pos, 8)) {
            const qint64 length = bigEndian32(data + pos);
            const QByteArrayView type(data + pos + 4, 4);
            if (length > size - pos - 12)
                return;
            const bool pixels = type == QByteArrayView("IDAT") || type == QByteArrayView("fdAT");
            if (!pixels && !loader.load(pos + 8, length + 4))
                return;
            if (type == QByteArrayView("IEND"))
                return;
            pos += length + 12;
        }
    } else if (size >= 12 && QByteArrayView(data, 4) == QByteArrayView("RIFF")
               && QByteArrayView(data + 8, 4) == QByteArrayView("WEBP")) {
        const qint64 end = std::min<qint64>(qint64(littleEndian32(data + 4)) + 8, size);
        qint64 pos = 12;
        while (end - pos >= 8 && loader.load(pos, 8)) {
            const qint64 length = littleEndian32(data + pos + 4);
            const QByteArrayView type(data + pos, 4);
            if (length > end - pos - 8)
                return;
            const bool pixels = type == QByteArrayView("VP8 ") || type == QByteArrayView("VP8L")
                || type == QByteArrayView("ALPH") || type == QByteArrayView("ANMF");
            if (!loader.load(pos + 8, pixels ? std::min<qint64>(length, 64) : length))
                return;
            pos += 8 + length + (length & 1);
        }
    }
}

} // namespace

void probeContainer(const char *data, qint64 size, const ByteLoader *loader, ContainerMetadata &container)
{
    if (!data || size <= 0)
        return;
    if (loader) {
        if (!loader->load(0, std::min<qint64>(size, 16)))
            return;
        loadContainerParts(data, size, *loader);
    }
    sniffContainer(QByteArrayView(data, size), container);
}

void probeFile(const char *data, qint64 size, bool isRaw, MetadataProbe &probe)
{
    probeFile(data, size, nullptr, isRaw, probe);
}

void probeFile(const char *data, qint64 size, const ByteLoader *loader, bool isRaw, MetadataProbe &probe)
{
    if (!data || size <= 0)
        return;
    const QByteArrayView file(data, size);
    probeContainer(data, size, loader, probe.container);
    probe.icc = probe.container.icc;
    probe.xmp = probe.container.xmp;
    probe.iptc = probe.container.iptc;
    const QByteArrayView exif = probe.container.exif;
    if (exif.isNull() || exif.size() <= 0)
        return;
    const bool tiff = probe.container.kind == ContainerMetadata::Tiff;
    // Only a TIFF structure that is the file itself can reach beyond what the
    // container walk loaded.
    parseExif(exif, tiff ? loader : nullptr, tiff, tiff && isRaw, probe.exifMetadata, &probe.locations);
    if (!tiff)
        return;
    probe.xmp = blockOf(file, loader, probe.locations.xmp, qint64(64) << 20);
    probe.icc = blockOf(file, loader, probe.locations.icc, qint64(32) << 20);
    probe.iptc = blockOf(file, loader, probe.locations.iptc, qint64(16) << 20);
    if (probe.iptc.isEmpty()) {
        const QByteArray resources = blockOf(file, loader, probe.locations.photoshop, qint64(64) << 20);
        if (!resources.isEmpty())
            probe.iptc = findIptcResource(resources).toByteArray();
    }
}

} // namespace pk::imageio::detail
