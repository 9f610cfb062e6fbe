// The overlay interface's default slots (draw nothing, take nothing), and
// the device-pixel copy that the view and its overlays draw their cached
// pictures with.
#include "ui/widgets/imageviewoverlay.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QRect>
#include <QRectF>
#include <QTransform>

#include <cmath>
#include <optional>
#include <type_traits>

namespace pk::ui {

namespace {

// The device pixel under the logical point when the painter maps logical
// pixels to device pixels by the ratio alone plus a translation, and the
// point falls on the device grid; nothing otherwise.
std::optional<QPoint> deviceGridPoint(const QPainter &painter, const QPointF &logical, double ratio)
{
    const QTransform device = painter.deviceTransform();
    if (device.type() > QTransform::TxScale || std::abs(device.m11() - ratio) > 1e-9
        || std::abs(device.m22() - ratio) > 1e-9)
        return std::nullopt;
    const QPointF at = device.map(logical);
    const double x = std::round(at.x());
    const double y = std::round(at.y());
    if (std::abs(at.x() - x) > 1e-6 || std::abs(at.y() - y) > 1e-6)
        return std::nullopt;
    return QPoint(int(x), int(y));
}

template<typename Picture>
void drawPicture(QPainter &painter, const QRectF &target, const Picture &picture, const QRectF &source)
{
    if constexpr (std::is_same_v<Picture, QImage>)
        painter.drawImage(target, picture, source);
    else
        painter.drawPixmap(target, picture, source);
}

template<typename Picture>
void drawOnDevicePixels(QPainter &painter, const QPointF &topLeft, const Picture &picture, const QRect &source,
                        double ratio)
{
    const QRect part = source.intersected(picture.rect());
    if (picture.isNull() || part.isEmpty() || !(ratio > 0))
        return;
    const QPointF origin = topLeft + QPointF(part.topLeft()) / ratio;
    if (const std::optional<QPoint> at = deviceGridPoint(painter, origin, ratio)) {
        // A world transform that undoes the ratio leaves the painter a plain
        // translation, which the raster engine turns into row copies; a scaled
        // painter would run every pixel through its scaling loop.
        painter.save();
        const QTransform below = painter.worldTransform().inverted() * painter.deviceTransform();
        painter.setWorldTransform(QTransform::fromTranslate(at->x(), at->y()) * below.inverted());
        drawPicture(painter, QRectF(0, 0, part.width(), part.height()), picture, QRectF(part));
        painter.restore();
        return;
    }
    drawPicture(painter, QRectF(origin, QSizeF(part.size()) / ratio), picture, QRectF(part));
}

} // namespace

bool landsOnDevicePixels(const QPainter &painter, const QPointF &topLeft, double ratio)
{
    return ratio > 0 && deviceGridPoint(painter, topLeft, ratio).has_value();
}

void drawDevicePixels(QPainter &painter, const QPointF &topLeft, const QImage &picture, const QRect &source,
                      double ratio)
{
    drawOnDevicePixels(painter, topLeft, picture, source, ratio);
}

void drawDevicePixels(QPainter &painter, const QPointF &topLeft, const QPixmap &picture, const QRect &source,
                      double ratio)
{
    drawOnDevicePixels(painter, topLeft, picture, source, ratio);
}

ImageViewOverlay::~ImageViewOverlay() = default;

void ImageViewOverlay::paint(QPainter &, ImageView &) {}

QRectF ImageViewOverlay::opaqueArea(ImageView &)
{
    return {};
}

bool ImageViewOverlay::mousePress(QMouseEvent *, ImageView &)
{
    return false;
}

bool ImageViewOverlay::mouseMove(QMouseEvent *, ImageView &)
{
    return false;
}

bool ImageViewOverlay::mouseRelease(QMouseEvent *, ImageView &)
{
    return false;
}

bool ImageViewOverlay::hover(const QPointF &, ImageView &)
{
    return false;
}

bool ImageViewOverlay::keyPress(QKeyEvent *, ImageView &)
{
    return false;
}

bool ImageViewOverlay::cursorAt(const QPointF &, ImageView &, QCursor &)
{
    return false;
}

} // namespace pk::ui
