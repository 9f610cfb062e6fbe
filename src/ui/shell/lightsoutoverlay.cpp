/*
 * Darkens a widget while leaving chosen children uncovered. setHoles and setOpacity store what to
 * show, and paintEvent works out the cover afresh from the holes' current positions. The event
 * filter, installed on the parent and on each hole, keeps the two in step by asking for a repaint
 * whenever one of them moves, resizes, appears or disappears.
 */
#include "ui/shell/lightsoutoverlay.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace pk::ui {

LightsOutOverlay::LightsOutOverlay(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("lightsOutOverlay"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    if (parent) {
        parent->installEventFilter(this);
        setGeometry(parent->rect());
    }
    hide();
}

void LightsOutOverlay::setHoles(const QList<QWidget *> &holes)
{
    // The old holes lose the filter before the new ones get it, so a widget that is no longer a
    // hole stops causing repaints. A hole destroyed meanwhile reads as null and is passed over.
    for (const QPointer<QWidget> &hole : std::as_const(m_holes)) {
        if (hole)
            hole->removeEventFilter(this);
    }
    m_holes.clear();
    for (QWidget *hole : holes) {
        if (!hole)
            continue;
        m_holes.append(hole);
        hole->installEventFilter(this);
    }
    update();
}

void LightsOutOverlay::setOpacity(double opacity)
{
    m_opacity = std::clamp(opacity, 0.0, 1.0);
    if (m_opacity <= 0) {
        hide();
        return;
    }
    if (parentWidget())
        setGeometry(parentWidget()->rect());
    show();
    raise();
    update();
}

bool LightsOutOverlay::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Show:
    case QEvent::Hide:
        update();
        break;
    case QEvent::Resize:
        if (watched == parentWidget())
            setGeometry(parentWidget()->rect());
        update();
        break;
    case QEvent::ChildAdded:
        // A new child is stacked above its siblings and would lie uncovered on top of the cover.
        if (watched == parentWidget() && isVisible())
            raise();
        break;
    default:
        break;
    }
    // The base answers false, so the watched widgets still receive their events.
    return QWidget::eventFilter(watched, event);
}

void LightsOutOverlay::paintEvent(QPaintEvent *)
{
    QPainterPath cover;
    cover.addRect(rect());
    QWidget *window = parentWidget();
    for (const QPointer<QWidget> &hole : std::as_const(m_holes)) {
        if (!hole || !window || !hole->isVisibleTo(window))
            continue;
        QPainterPath cut;
        // The hole may be nested several levels deep, so its corner is mapped into the parent's
        // coordinates, which are also the overlay's.
        cut.addRect(QRect(hole->mapTo(window, QPoint(0, 0)), hole->size()));
        cover = cover.subtracted(cut);
    }
    QPainter painter(this);
    // The opacity becomes an alpha from 0 to 255: 0.8 gives 204.
    painter.fillPath(cover, QColor(0, 0, 0, qRound(m_opacity * 255)));
}

} // namespace pk::ui
