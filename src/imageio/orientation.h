// Turning pixels upright by an EXIF orientation (1 to 8), on QImage values
// and on ImageBuffer values.
#pragma once

#include "image/imagebuffer.h"

class QImage;

namespace pk::imageio::detail {

// The image turned by orientation; a copy for values outside 2..8, and a
// null image for a null one.
QImage orientedImage(const QImage &image, int orientation);

// The buffer turned by orientation (rows filled in parallel). Returns the
// input itself (shared) when it is null or orientation lies outside 2..8.
pk::image::ImageBuffer orientedBuffer(const pk::image::ImageBuffer &buffer, int orientation);

} // namespace pk::imageio::detail
