// The clipping overlay of the Develop canvas: pixels at the ends of the 8-bit
// range painted in warning colours, so the photographer sees where the
// picture loses detail.
#pragma once

#include <QImage>

namespace pk::ui {

// A copy of plain (RGB32) with clipped pixels painted: with highlights, a
// pixel with any channel at 255 takes highlight; otherwise, with shadows, a
// pixel with all three channels at 0 takes shadow. One pass that reads plain
// and writes the copy, so plain itself stays as it was. With neither flag, or
// a null image, plain is returned as it is.
QImage withClipping(const QImage &plain, bool shadows, bool highlights, QRgb shadow, QRgb highlight);

} // namespace pk::ui
