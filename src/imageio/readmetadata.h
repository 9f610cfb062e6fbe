// Reading the metadata record of an image or raw file without decoding its
// pixels.
#pragma once

#include "imageio/imagemetadata.h"

namespace pk::imageio {

// The file's EXIF, IPTC, XMP, ICC profile and (raw files) LibRaw metadata
// merged in a fixed order of precedence: XMP wins for the descriptive
// fields, EXIF for camera data, and embedded XMP never changes size or
// orientation. Never fails: an unreadable file gives the default record.
// Runs on the caller's thread.
ImageMetadata readMetadata(const QString &path);

} // namespace pk::imageio
