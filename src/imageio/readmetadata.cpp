// readMetadata: one read of the file, its container and EXIF probe, then the
// IPTC, XMP, ICC and raw readers laid over it in order of precedence.
#include "imageio/readmetadata.h"

#include "imageio/colorspaces.h"
#include "imageio/extensions.h"
#include "imageio/filecontents.h"
#include "imageio/filemetadata.h"
#include "imageio/formats/iptc.h"
#include "imageio/formats/metadataprobe.h"
#include "imageio/rawdecoder.h"
#include "imageio/xmpmapping.h"

#include <QImageReader>

#include <climits>
#include <exception>

namespace pk::imageio {

namespace {

// Fills record; develop, when not null, gets the develop settings of the
// container's packet. *tiff tells whether the file is TIFF-based.
void fill(const QString &path, ImageMetadata &record, QJsonObject *develop, bool *tiff)
{
    // Read on demand: only headers and metadata blocks are read, never the
    // whole file.
    detail::FileContents file(path, detail::FileContents::Reading::OnDemand);
    if (!file.opened || !file.data || file.size <= 0)
        return;
    const bool isRaw = isRawFile(path);
    detail::MetadataProbe probe;
    detail::probeFile(file.data, file.size, file.loader(), isRaw, probe);
    *tiff = probe.container.kind == detail::ContainerMetadata::Tiff;
    const ImageMetadata &exif = probe.exifMetadata;
    record = exif;
    if (probe.container.width > 0 && probe.container.height > 0
        && probe.container.width <= quint32(INT_MAX)
        && probe.container.height <= quint32(INT_MAX)) {
        record.width = int(probe.container.width);
        record.height = int(probe.container.height);
    }
    const int width = record.width;
    const int height = record.height;
    const int orientation = record.orientation;

    if (!probe.iptc.isEmpty()) {
        ImageMetadata iptc;
        detail::readIptc(QByteArrayView(probe.iptc), iptc);
        if (!iptc.title.isEmpty())
            record.title = iptc.title;
        if (!iptc.description.isEmpty())
            record.description = iptc.description;
        if (!iptc.rights.isEmpty())
            record.rights = iptc.rights;
        if (!iptc.creator.isEmpty())
            record.creator = iptc.creator;
        if (!iptc.keywords.isEmpty())
            record.keywords = iptc.keywords;
    }
    if (!probe.xmp.isEmpty()) {
        XmpPacket packet;
        if (parseXmpWithExtension(probe.xmp, probe.container.extendedXmp, packet))
            xmpToMetadata(packet, &record, *tiff ? nullptr : develop);
    }
    record.width = width;
    record.height = height;
    record.orientation = orientation;

    // Camera data of the EXIF record win over XMP.
    if (!exif.make.isEmpty())
        record.make = exif.make;
    if (!exif.model.isEmpty())
        record.model = exif.model;
    if (!exif.lens.isEmpty())
        record.lens = exif.lens;
    if (!exif.serialNumber.isEmpty())
        record.serialNumber = exif.serialNumber;
    if (exif.exposureTime > 0.0)
        record.exposureTime = exif.exposureTime;
    if (exif.fNumber > 0.0)
        record.fNumber = exif.fNumber;
    if (exif.iso > 0.0)
        record.iso = exif.iso;
    if (exif.focalLength > 0.0)
        record.focalLength = exif.focalLength;
    if (exif.focalLength35 > 0.0)
        record.focalLength35 = exif.focalLength35;
    if (exif.exposureTime > 0.0 || exif.fNumber > 0.0) {
        record.exposureBias = exif.exposureBias;
        record.flashFired = exif.flashFired;
    }

    if (isRaw) {
        detail::readRawMetadata(file.data, file.size, file.loader(), record);
    } else if (!probe.icc.isEmpty()) {
        record.iccProfile = probe.icc;
        record.iccDescription = ColorSpaces::profileDescription(probe.icc);
    }

    if (record.width < 1 || record.height < 1) {
        // The reader reads the header it needs from the file itself.
        file.file.seek(0);
        QImageReader reader(&file.file);
        const QSize size = reader.size();
        if (size.isValid() && size.width() > 0 && size.height() > 0) {
            record.width = size.width();
            record.height = size.height();
        }
    }
}

} // namespace

ImageMetadata readMetadata(const QString &path)
{
    return readMetadata(path, nullptr);
}

ImageMetadata readMetadata(const QString &path, QJsonObject *developSettings)
{
    ImageMetadata record;
    QJsonObject develop;
    bool tiff = false;
    try {
        fill(path, record, developSettings ? &develop : nullptr, &tiff);
    } catch (const std::exception &) {
        // The record keeps what was filled up to the failure.
    }
    if (developSettings) {
        // A TIFF structure's packet is found through the directories, which
        // the embedded-XMP reader walks its own way, reading on demand too.
        if (tiff)
            readEmbeddedXmp(path, nullptr, &develop, nullptr);
        *developSettings = develop;
    }
    return record;
}

} // namespace pk::imageio
