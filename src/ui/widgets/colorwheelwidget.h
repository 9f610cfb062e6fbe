// One colour-grading wheel: hue and saturation picked on a colour disc, the
// luminance set with a slider row under it, reported as a whole ColorWheel
// value with gesture start and end signals.
#pragma once

#include "develop/settings/developsettings.h"

#include <QImage>
#include <QString>
#include <QTimer>
#include <QWidget>

namespace pk::ui {

class SliderRow;

// setWheel never signals. A disc drag, a run of key presses (450 ms apart at
// most) and a gesture of the luminance row each send editingStarted once,
// wheelChanged for every change with the whole value, and editingFinished
// once at the end; a gesture that changes nothing sends neither. The hue is
// kept in 0 <= h < 360 (360 wraps to 0), the saturation in 0..100 and the
// luminance in -100..100. The disc is drawn from an image cached at device
// resolution and rebuilt when its size or the theme changes. The mouse wheel
// acts on the luminance row only (while it has the focus); over the disc it
// scrolls the surrounding panel. GUI thread only.
class ColorWheelWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ColorWheelWidget(QWidget *parent = nullptr);
    explicit ColorWheelWidget(const QString &title, QWidget *parent = nullptr);

    // Shows a wheel without a signal: the hue wraps into 0..360 (360 becomes
    // 0); a component that is not a finite number keeps its current value.
    void setWheel(const pk::develop::ColorWheel &wheel);
    pk::develop::ColorWheel wheel() const { return m_wheel; }
    QString title() const { return m_title; }

    // The luminance row, for owners that hide it or aim at it.
    SliderRow *luminanceRow() const { return m_luminance; }
    // The disc's square in widget coordinates; its centre and radius.
    QRect discRect() const;
    QPointF discCenter() const;
    double discRadius() const;

    bool isGestureOpen() const { return m_gestureOpen; }

    // The disc of side pixels (at least 1): an antialiased rim on a
    // transparent square, hue by angle (0 at the right, counter-clockwise),
    // saturation growing to 0.85 at the rim, value 0.82.
    static QImage discImage(int side);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void wheelChanged(const pk::develop::ColorWheel &wheel);
    void editingStarted();
    void editingFinished();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    int rowSpace() const;
    void placeRow();
    void setInteractively(double hue, double saturation, double luminance);
    void openGesture();
    void endGesture();
    void resetInteractively();
    void pickAt(const QPointF &point, Qt::KeyboardModifiers modifiers);

    QString m_title;
    pk::develop::ColorWheel m_wheel;
    SliderRow *m_luminance = nullptr;
    QImage m_disc;
    bool m_dragging = false;
    bool m_gestureOpen = false;
    bool m_rowEditing = false;
    QTimer m_gestureTimer;
};

} // namespace pk::ui
