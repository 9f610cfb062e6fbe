// The overlay interface's default slots: draw nothing, take nothing.
#include "ui/widgets/imageviewoverlay.h"

namespace pk::ui {

ImageViewOverlay::~ImageViewOverlay() = default;

void ImageViewOverlay::paint(QPainter &, ImageView &) {}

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
