// Whether the lengths a file's container declares stay inside the file: PNG
// chunks, JPEG marker segments, WebP's RIFF chunks and TIFF directories with
// their values, strips and tiles. A reader that trusts a declared length
// past the end allocates what it claims (one flipped bit in a PNG chunk
// length costs gigabytes), so such a file is refused as damaged before any
// image reader sees it.
#pragma once

#include <QByteArrayView>

namespace pk::imageio::detail {

// False when the file is one of these containers and a length or offset
// it declares runs past its end; true otherwise (other files included:
// this is no check that the file is whole or an image at all).
bool declaredLengthsFit(QByteArrayView file);

} // namespace pk::imageio::detail
