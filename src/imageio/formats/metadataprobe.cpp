// The file probe: the container sniffer, then the EXIF reader over the EXIF
// structure it found, with every block range checked against the file.
#include "imageio/formats/metadataprobe.h"

#include "imageio/containers.h"
#include "imageio/formats/jpegsegments.h"

namespace pk::imageio::detail {

namespace {

// The bytes a range points to when it is non-empty, within limit and inside
// the file; empty otherwise.
QByteArray blockOf(QByteArrayView file, const BlockRange &range, qint64 limit)
{
    if (range.length < 1 || range.length > limit || range.offset < 0 || range.offset > file.size()
        || range.length > file.size() - range.offset)
        return {};
    return file.sliced(range.offset, range.length).toByteArray();
}

} // namespace

void probeFile(const char *data, qint64 size, bool isRaw, MetadataProbe &probe)
{
    if (!data || size <= 0)
        return;
    const QByteArrayView file(data, size);
    sniffContainer(file, probe.container);
    probe.icc = probe.container.icc;
    probe.xmp = probe.container.xmp;
    probe.iptc = probe.container.iptc;
    const QByteArrayView exif = probe.container.exif;
    if (exif.isNull() || exif.size() <= 0)
        return;
    const bool tiff = probe.container.kind == ContainerMetadata::Tiff;
    parseExif(exif, tiff, tiff && isRaw, probe.exifMetadata, &probe.locations);
    if (!tiff)
        return;
    probe.xmp = blockOf(file, probe.locations.xmp, qint64(64) << 20);
    probe.icc = blockOf(file, probe.locations.icc, qint64(32) << 20);
    probe.iptc = blockOf(file, probe.locations.iptc, qint64(16) << 20);
    if (probe.iptc.isEmpty()) {
        const QByteArray resources = blockOf(file, probe.locations.photoshop, size);
        if (!resources.isEmpty())
            probe.iptc = findIptcResource(resources).toByteArray();
    }
}

} // namespace pk::imageio::detail
