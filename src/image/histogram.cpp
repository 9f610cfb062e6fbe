// Counts an 8-bit rendering into red, green, blue and luma bins.
#include "image/histogram.h"

#include <QImage>

namespace pk::image {

Histogram histogram(const QImage &image)
{
    Histogram h;
    if (image.isNull())
        return h;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    const int w = rgb.width();
    const int hgt = rgb.height();
    for (int y = 0; y < hgt; ++y) {
        const uchar *p = rgb.constScanLine(y);
        for (int x = 0; x < w; ++x, p += 3) {
            const unsigned r = p[0], g = p[1], b = p[2];
            ++h.red[r];
            ++h.green[g];
            ++h.blue[b];
            // The weights sum to 256, so the index stays within 0..255.
            ++h.luma[(54 * r + 183 * g + 19 * b) >> 8];
        }
    }
    h.count = qint64(w) * qint64(hgt);
    return h;
}

} // namespace pk::image
