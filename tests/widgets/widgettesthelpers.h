// Pixel checks shared by the widget tests.
#pragma once

#include "painttally.h"

#include <QColor>
#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QObject>
#include <QRect>
#include <QWidget>

#include <cstdlib>

namespace pk::test {

// Whether two colours agree within tolerance on every channel (alpha ignored).
inline bool sameRgb(QColor a, QColor b, int tolerance = 2)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

// The opaque colour of a grabbed widget at a device-independent point.
inline QColor pixelAt(const QImage &image, int x, int y)
{
    return image.pixelColor(x, y);
}

// Whether some pixel of the area (whole image when null) has at least
// minAlpha and, un-premultiplied, the colour within tolerance.
inline bool holdsColor(const QImage &source, QColor color, QRect area = QRect(), int minAlpha = 128,
                       int tolerance = 3)
{
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    const QRect box = area.isNull() ? image.rect() : area.intersected(image.rect());
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() >= minAlpha && sameRgb(c, color, tolerance))
                return true;
        }
    }
    return false;
}

// The largest alpha in the image.
inline int maxAlpha(const QImage &source)
{
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    int best = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            best = std::max(best, qAlpha(image.pixel(x, y)));
    return best;
}

} // namespace pk::test
