// EXIF data for exported files: the main, EXIF and GPS directories made from
// a photo's metadata record, for TIFF files, and as a stand-alone EXIF block
// for JPEG, PNG and WebP files.
#pragma once

#include "imageio/formats/tiffdirectory.h"

#include <QByteArray>
#include <QSize>

namespace pk::imageio {

struct ImageMetadata;

namespace detail {

// The directories of an exported image of `pixelSize` pixels (already upright:
// the orientation written is 1), all three in the given byte order. A
// resolution above 0 writes the resolution tags in dots per inch; `srgb`
// tells whether the pixels are in sRGB. With `resolutionOnly` only the
// resolution tags are written. Values the record lacks write no entry.
ExifDirectories buildExifDirectories(const ImageMetadata &metadata, QSize pixelSize, double dpi,
                                     bool srgb, bool resolutionOnly, bool littleEndian);

// buildExifDirectories (not resolution-only) as a stand-alone TIFF structure,
// ready for a JPEG "Exif" segment or a PNG or WebP EXIF chunk.
QByteArray exifBlock(const ImageMetadata &metadata, QSize pixelSize, double dpi, bool srgb,
                     bool littleEndian);

} // namespace detail
} // namespace pk::imageio
