// The point-pick overlay.
#include "pointpickoverlay.h"

#include "ui/widgets/imageview.h"

#include <QCursor>
#include <QMouseEvent>

#include <algorithm>

namespace pk::ui {

// Turns one left click into a picked point: an armed press is consumed, and its release is mapped
// through the view, clamped and emitted.
PointPickOverlay::PointPickOverlay(QObject *parent)
    : QObject(parent)
{
}

void PointPickOverlay::setArmed(bool armed)
{
    m_armed = armed;
}

bool PointPickOverlay::isArmed() const
{
    return m_armed;
}

bool PointPickOverlay::mousePress(QMouseEvent *event, ImageView &)
{
    return m_armed && event->button() == Qt::LeftButton;
}

bool PointPickOverlay::mouseRelease(QMouseEvent *event, ImageView &view)
{
    if (!m_armed || event->button() != Qt::LeftButton)
        return false;
    // Disarmed before the signal goes out, so a slot that arms the overlay again for another pick
    // is not undone on return.
    m_armed = false;
    const QPointF p = view.widgetToImage(event->position());
    Q_EMIT picked(QPointF(std::clamp(p.x(), 0.0, 1.0), std::clamp(p.y(), 0.0, 1.0)));
    return true;
}

bool PointPickOverlay::cursorAt(const QPointF &, ImageView &, QCursor &cursor)
{
    if (!m_armed)
        return false;
    cursor = QCursor(Qt::CrossCursor);
    return true;
}

} // namespace pk::ui
