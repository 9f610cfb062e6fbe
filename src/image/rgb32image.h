#pragma once

// A buffer as a 32-bit QImage, kept apart from imagebuffer.h so that the
// few callers that paint pictures include it alone.

#include "image/imagebuffer.h"

#include <QImage>

namespace pk::image {

// sRGB-encoded QImage::Format_RGB32 with the same values as
// ImageBuffer::toQImage: what Qt's painters and the PDF writer work in, so a
// picture meant for them skips a whole conversion. A null QImage for a null
// buffer.
QImage toRgb32Image(const ImageBuffer &buffer);

} // namespace pk::image
