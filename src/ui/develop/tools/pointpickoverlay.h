// A one-shot point picker on the after view: once armed, the next left
// click reports its point of the picture and disarms it.
#pragma once

#include "ui/widgets/imageviewoverlay.h"

#include <QObject>
#include <QPointF>

namespace pk::ui {

// Stays on the view for good; unarmed it takes no input. The point is in
// normalised output coordinates, clamped to [0, 1] on both axes. GUI thread only.
class PointPickOverlay : public QObject, public ImageViewOverlay
{
    Q_OBJECT
public:
    explicit PointPickOverlay(QObject *parent = nullptr);

    void setArmed(bool armed);
    bool isArmed() const;

    bool mousePress(QMouseEvent *event, ImageView &view) override;
    bool mouseRelease(QMouseEvent *event, ImageView &view) override;
    bool cursorAt(const QPointF &position, ImageView &view, QCursor &cursor) override;

Q_SIGNALS:
    void picked(QPointF normalizedOutput);

private:
    bool m_armed = false;
};

} // namespace pk::ui
