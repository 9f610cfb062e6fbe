// The targeted adjustment: dragging up or down on a colour of the picture
// moves the HSL (or black-and-white mix) bands of that colour.
#pragma once

#include "developtool.h"

#include "develop/settings/developsettings.h"

#include <array>

namespace pk::ui {

// A press on a valid preview colour weighs the two nearest hue bands; each
// move applies start + round(weight * travel) to the bands of the chosen
// channel (clamped to -100..100) as live steps; the release commits the
// drag as one history step. Esc cancels a running drag (the settings from
// before it come back) and asks to close the tool. A press on a point
// without preview colour is left to the view.
class HslTargetTool : public DevelopTool
{
    Q_OBJECT
public:
    enum Channel { Hue = 0, Saturation = 1, Luminance = 2, BwMix = 3 };
    Q_ENUM(Channel)
    using Weights = std::array<double, 8>;

    explicit HslTargetTool(DevelopSession *session, QObject *parent = nullptr);

    QString id() const override;
    QString title() const override;
    QString hint() const override;

    bool mousePress(QMouseEvent *event, ImageView &view) override;
    bool mouseMove(QMouseEvent *event, ImageView &view) override;
    bool mouseRelease(QMouseEvent *event, ImageView &view) override;
    bool keyPress(QKeyEvent *event, ImageView &view) override;
    bool cursorAt(const QPointF &position, ImageView &view, QCursor &cursor) override;

    void setChannel(Channel channel);
    Channel channel() const;
    bool isDragging() const;
    const Weights &weights() const;

    // The weights of the two hue bands nearest to a hue in degrees, shared
    // in inverse proportion to their distances; the other six are 0.
    static Weights hueWeights(double hueDegrees);

private:
    Channel m_channel = Saturation;
    bool m_dragging = false;
    QPointF m_pressPos;
    Weights m_weights{};
    pk::develop::DevelopSettings m_startSettings;
};

} // namespace pk::ui
