// Drawing in bands of device rows.
#include "ui/widgets/rowbands.h"

#include <QPainter>
#include <QRect>
#include <QRectF>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace pk::ui {

void drawInRowBands(QPainter &painter, const QRectF &area, const std::function<void()> &draw)
{
    const QTransform device = painter.deviceTransform();
    if (area.isEmpty() || device.type() > QTransform::TxScale) {
        draw();
        return;
    }
    // Every device pixel the area touches.
    const QRectF mapped = device.mapRect(area);
    const QRect rows(QPoint(int(std::floor(mapped.left())), int(std::floor(mapped.top()))),
                     QPoint(int(std::ceil(mapped.right())) - 1, int(std::ceil(mapped.bottom())) - 1));
    if (rows.height() <= kMaxBandRows) {
        draw();
        return;
    }
    // The bands are set in device pixels, so that they meet on whole rows at
    // any ratio; the drawing itself keeps the painter's transform.
    const QTransform world = painter.worldTransform();
    const QTransform onDevice = (world.inverted() * device).inverted();
    for (int top = rows.top(); top <= rows.bottom(); top += kMaxBandRows) {
        painter.save();
        painter.setWorldTransform(onDevice);
        painter.setClipRect(QRect(rows.left(), top, rows.width(), std::min(kMaxBandRows, rows.bottom() + 1 - top)),
                            Qt::IntersectClip);
        painter.setWorldTransform(world);
        draw();
        painter.restore();
    }
}

} // namespace pk::ui
