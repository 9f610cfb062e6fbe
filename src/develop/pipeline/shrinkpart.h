// One part of a shrunk working image, made from only the source pixels that
// part covers, for region renders that shrink the photo first.
#pragma once

#include "image/imagebuffer.h"

#include <QRect>
#include <QSize>

namespace pk::develop {

// The pixels in part of image.scaled(size.width(), size.height()), bit for
// bit, reading only the source pixels that part covers. part is clipped to
// the scaled size; a 0 x 0 buffer when nothing of it is left, for a null
// image or a side < 1.
pk::image::ImageBuffer shrunkPart(const pk::image::ImageBuffer &image, const QSize &size, const QRect &part);

// The source pixels that shrunkPart reads for part (clipped likewise); a
// null rectangle when it reads none.
QRect shrunkPartSource(const QSize &sourceSize, const QSize &size, const QRect &part);

} // namespace pk::develop
