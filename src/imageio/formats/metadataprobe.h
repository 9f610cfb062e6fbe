// The one read of a file's container and EXIF metadata that decoding,
// thumbnails and metadata reading share.
#pragma once

#include "imageio/formats/containermetadata.h"
#include "imageio/formats/exifreader.h"
#include "imageio/imagemetadata.h"

namespace pk::imageio::detail {

// What probeFile found in one file's bytes. container.exif views those bytes,
// so the probe must not outlive them.
struct MetadataProbe
{
    ContainerMetadata container;
    // What the EXIF structure says; the default record when there is none.
    ImageMetadata exifMetadata;
    // Offsets and lengths within the EXIF structure (for TIFF-based files:
    // within the file); all 0 when absent.
    TiffBlockLocations locations;
    QByteArray icc;
    QByteArray xmp;
    QByteArray iptc;
};

// Recognises the container and reads its metadata blocks, as sniffContainer
// does over the whole file. With a loader, only the file's first bytes and
// the container's metadata parts are loaded (the segments before a JPEG's
// scan, the chunks of a PNG or WebP file other than image data, and of a
// WebP image chunk the first bytes that give the canvas); a TIFF structure's
// directories are left to its reader, which loads them as it walks. Never
// fails: a range that cannot be loaded reads as a file cut short there.
void probeContainer(const char *data, qint64 size, const ByteLoader *loader, ContainerMetadata &container);

// Reads the container and its EXIF structure. For TIFF-based files (raw
// files among them) the XMP, ICC and IPTC blocks come from the directories,
// each within its size limit (64, 32 and 16 MiB) and inside the file. Never
// fails: damaged data gives fewer fields.
void probeFile(const char *data, qint64 size, bool isRaw, MetadataProbe &probe);

// The same over a file read on demand (loader set): only the container's
// metadata parts, the TIFF directories and the metadata blocks are loaded,
// never the pixel data.
void probeFile(const char *data, qint64 size, const ByteLoader *loader, bool isRaw, MetadataProbe &probe);

} // namespace pk::imageio::detail
