// The tone-curve editor of the Develop module: control points of the master,
// red, green and blue curves over a histogram of that channel, or the four
// region amounts and three splits of the parametric curve.
#pragma once

#include "develop/settings/developsettings.h"

#include <QRect>
#include <QWidget>

#include <functional>
#include <memory>

namespace pk::image {
struct Histogram;
}

namespace pk::ui {

// Paints itself from theme roles looked up at paint time and repaints on
// every theme change. Draws the curve with the interpolation and parametric
// formula that rendering applies.
//
// Signals: every user change sends curveChanged with the whole new curve;
// the changes of one gesture (a drag, a run of keys ending 450 ms after the
// last, one double-click, Backspace, Delete or Insert) are framed by exactly
// one editingStarted before the first curveChanged and one editingFinished
// after the last. A press, a lost focus, a mode change and a channel change
// end an open gesture. Setters never signal. GUI thread only.
class ToneCurveWidget : public QWidget
{
    Q_OBJECT
public:
    enum class Mode { Point = 0, Parametric = 1 };
    Q_ENUM(Mode)
    enum class Channel { Rgb = 0, Red = 1, Green = 2, Blue = 3 };
    Q_ENUM(Channel)
    enum class Region { None = -1, Shadows = 0, Darks = 1, Lights = 2, Highlights = 3 };
    Q_ENUM(Region)

    // Given the shown curve and a level x in 0..1, the output level of the
    // parametric curve; the widget clamps it to 0..1 and draws a result that
    // is not a number as the identity.
    using ParametricFunction = std::function<double(const pk::develop::ToneCurve &, double)>;

    explicit ToneCurveWidget(QWidget *parent = nullptr);
    ~ToneCurveWidget() override;

    // Shows a curve; nothing when it equals the shown one. No signal.
    void setCurve(const pk::develop::ToneCurve &curve);
    pk::develop::ToneCurve curve() const;

    // The backdrop: shown while the histogram's pixel count is not 0.
    void setHistogram(const pk::image::Histogram &histogram);
    void clearHistogram();
    bool isHistogramShown() const;

    // Ends an open gesture when the mode changes and clears the hover.
    void setMode(Mode mode);
    Mode mode() const;
    Channel channel() const;

    // Replaces the built-in parametric curve for drawing; an empty function
    // restores it.
    void setParametricFunction(ParametricFunction function);

    // Index of the selected point in the current channel's points; -1 for none.
    int selectedPoint() const;
    Region hoveredRegion() const;
    Region focusedRegion() const;

    // The label drawn over a highlighted region, such as "Shadows +25"; an
    // amount that is not a number reads 0.
    static QString regionLabel(Region region, double amount);

    // The plot square and split handle i (0 to 2) in widget coordinates.
    QRect plotRect() const;
    QRectF splitHandleRect(int split) const;

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void curveChanged(const pk::develop::ToneCurve &curve);
    void editingStarted();
    void editingFinished();
    void channelChanged(pk::ui::ToneCurveWidget::Channel channel);
    void hoveredRegionChanged(pk::ui::ToneCurveWidget::Region region);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace pk::ui
