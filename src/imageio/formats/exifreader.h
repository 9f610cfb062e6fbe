// Reading EXIF data (a TIFF structure: the EXIF block of a JPEG, PNG or WebP
// file, or a whole TIFF-based file) into ImageMetadata, and locating the
// metadata blocks and embedded JPEG previews a TIFF structure holds.
#pragma once

#include "imageio/formats/byteloader.h"

#include <QByteArrayView>
#include <QtGlobal>

namespace pk::imageio {
struct ImageMetadata;
}

namespace pk::imageio::detail {

// A byte range within a TIFF structure; 0 and 0 when absent.
struct BlockRange
{
    qint64 offset = 0;
    qint64 length = 0;
};

// Where a TIFF structure keeps its metadata blocks and previews. parseExif
// only overwrites the items it finds; callers start from all zeros.
struct TiffBlockLocations
{
    BlockRange xmp;        // tag 700 of the first directory
    BlockRange iptc;       // tag 33723 of the first directory
    BlockRange photoshop;  // tag 34377 (image resources) of the first directory
    BlockRange icc;        // tag 34675 of the first directory
    BlockRange thumbnail;  // the JPEG of IFD1
    BlockRange preview;    // the longest JPEG stream found anywhere
};

// Fills the fields of `metadata` that the TIFF structure gives. Never fails:
// damaged data gives fewer fields. The walk visits at most 48 directories and
// never one twice. With readDimensions false the pixel size is left alone;
// with preferLargestImage the largest directory's size is taken, else the
// first directory's. `locations` may be null.
void parseExif(QByteArrayView tiff, bool readDimensions, bool preferLargestImage,
               ImageMetadata &metadata, TiffBlockLocations *locations = nullptr);

// The same over a file read on demand: `tiff` spans the whole file and the
// walk loads only the directories and values it reads.
void parseExif(QByteArrayView tiff, const ByteLoader *loader, bool readDimensions, bool preferLargestImage,
               ImageMetadata &metadata, TiffBlockLocations *locations);

} // namespace pk::imageio::detail
