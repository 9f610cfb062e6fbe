// Device-pixel pictures for the tests of views that draw on the device grid.
#include "devicepixels.h"

#include <QColor>
#include <QPixmap>
#include <QSizeF>
#include <QWidget>

namespace pk::test {

QImage pixelPattern(QSize size, QImage::Format format)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            row[x] = qRgb((x * 7 + y * 3) & 0xff, ((x * 13) ^ (y * 5)) & 0xff, (x + y * 11) & 0xff);
    }
    return image.convertToFormat(format);
}

QImage devicePixelShot(QWidget &widget, double ratio, const QRegion &region)
{
    if (ratio <= 0)
        return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
    QImage target((QSizeF(widget.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(ratio);
    target.fill(Qt::magenta);
    // render() puts the region's top-left corner at the target offset.
    widget.render(&target, region.boundingRect().topLeft(), region);
    return target.convertToFormat(QImage::Format_RGB32);
}

} // namespace pk::test
