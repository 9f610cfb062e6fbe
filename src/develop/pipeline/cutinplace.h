// Cutting a working image down to a rectangle of itself inside its own
// block, so a region render never holds the larger and the smaller copy of
// its part at once.
#pragma once

#include "image/imagebuffer.h"

#include <QRect>

namespace pk::develop {

// Leaves image holding only its pixels inside rect, the same values as
// image.copy(rect), in the block it already has: the rows move towards the
// start of the block and the block is not given back, so the cut needs no
// memory of its own. A shared image is first made private (a copy, as any
// write does). rect must lie inside the image and not be empty; otherwise
// the image is left as it was and false is returned.
bool cutInPlace(pk::image::ImageBuffer &image, const QRect &rect);

} // namespace pk::develop
