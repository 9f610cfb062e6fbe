// Shrinks an 8-bit image quickly for grid thumbnails: dozens are made while
// a view paints, so each output pixel averages at most two by two source
// pixels spread over the block it stands for, instead of filtering every
// source pixel.
#pragma once

#include <QImage>
#include <QSize>

namespace pk::ui {

// The image shrunk to size. Output pixel (x, y) stands for the source block
// [x * W / w, (x + 1) * W / w) x [y * H / h, (y + 1) * H / h); along each axis
// a block one or two pixels long is taken whole, a longer one by the pixels
// at its first and third quarter, and the taken pixels are averaged. A plain
// area therefore stays exactly its colour, and a reduction by at most half
// is an exact box filter. Colours are averaged premultiplied, so a clear pixel
// adds no colour. The result is RGB32 for an opaque source and
// ARGB32_Premultiplied otherwise. A size not smaller than the image in both
// directions, or empty, gives Qt's smooth scaling instead; a null image stays
// null.
QImage boxShrink(const QImage &image, const QSize &size);

} // namespace pk::ui
