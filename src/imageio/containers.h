// Recognising a file's container (JPEG, PNG, WebP, TIFF) from its bytes and
// reading its metadata blocks.
#pragma once

#include "imageio/formats/containermetadata.h"

namespace pk::imageio::detail {

// Sets result.kind and lets the matching reader fill the rest; a TIFF file
// is its own EXIF structure (`exif` views all of it). Never fails.
void sniffContainer(QByteArrayView file, ContainerMetadata &result);

} // namespace pk::imageio::detail
