/*
 * Tests each pixel of a picture for clipped channels and writes a warning colour or the pixel
 * itself into a new image.
 */
#include "ui/develop/clippingoverlay.h"

namespace pk::ui {

QImage withClipping(const QImage &plain, bool shadows, bool highlights, QRgb shadow, QRgb highlight)
{
    if (plain.isNull() || !(shadows || highlights))
        return plain;
    // The masks below expect 32-bit pixels with 8 bits a channel, so other formats are converted
    // first.
    const QImage source = plain.format() == QImage::Format_RGB32 ? plain
                                                                 : plain.convertToFormat(QImage::Format_RGB32);
    QImage shown(source.size(), QImage::Format_RGB32);
    // An image whose memory could not be allocated is null; the picture is then shown unpainted.
    if (shown.isNull())
        return plain;
    const int width = source.width();
    for (int y = 0; y < source.height(); ++y) {
        const auto *in = reinterpret_cast<const QRgb *>(source.constScanLine(y));
        auto *out = reinterpret_cast<QRgb *>(shown.scanLine(y));
        // Written without branches on the pixels so the compiler can take
        // several pixels a step.
        for (int x = 0; x < width; ++x) {
            const QRgb p = in[x];
            const bool high = highlights
                              & (((p & 0xffu) == 0xffu) | ((p & 0xff00u) == 0xff00u)
                                 | ((p & 0xff0000u) == 0xff0000u));
            // The mask leaves out the top byte, so 0xff000000 counts as black.
            const bool low = shadows & ((p & 0xffffffu) == 0);
            out[x] = high ? highlight : low ? shadow : p;
        }
    }
    return shown;
}

} // namespace pk::ui
