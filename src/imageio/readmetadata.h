// Reading the metadata record of an image or raw file without decoding its
// pixels.
#pragma once

#include "imageio/imagemetadata.h"

#include <QJsonObject>

namespace pk::imageio {

// The file's EXIF, IPTC, XMP, ICC profile and (raw files) LibRaw metadata
// merged in a fixed order of precedence: XMP wins for the descriptive
// fields, EXIF for camera data, and embedded XMP never changes size or
// orientation. Never fails: an unreadable file gives the default record.
// Runs on the caller's thread.
ImageMetadata readMetadata(const QString &path);

// The same, and in *developSettings (when not null) the develop settings of
// the file's own XMP packet exactly as readEmbeddedXmp finds them (empty
// when there are none): taken from the packet this read parses anyway, so
// the file is not read and parsed a second time. For TIFF-based files the
// packet is located as readEmbeddedXmp locates it.
ImageMetadata readMetadata(const QString &path, QJsonObject *developSettings);

} // namespace pk::imageio
