// The red, green, blue and luminance histogram of the photo on show, with
// clipping indicators that toggle the host's clipping overlay and optional
// tone zones that the user drags to change the matching adjustment.
#pragma once

#include "image/histogram.h"

#include <QImage>
#include <QRect>
#include <QString>
#include <QWidget>

namespace pk::ui {

// Whether two histograms hold the same counts: a render whose picture did
// not change brings an equal one, which the widgets need not draw again.
inline bool sameHistogram(const pk::image::Histogram &a, const pk::image::Histogram &b)
{
    return a.count == b.count && a.luma == b.luma && a.red == b.red && a.green == b.green && a.blue == b.blue;
}

// Paints from theme roles; the drawn histogram is kept as an image at device
// resolution and rebuilt only when the histogram, the plot size or the theme
// changes. The widget only reports gestures: clippingOverlayToggled after the
// user flips an indicator or presses J; a zone drag is zoneDragStarted once
// the pointer moved 2 px, zoneDragged with the distance from the press as a
// fraction of the plot width, and zoneDragFinished at the release; a keyboard
// nudge sends the three signals at once. Setters never signal. GUI thread only.
class HistogramWidget : public QWidget
{
    Q_OBJECT
public:
    enum Zone { NoZone = -1, Blacks = 0, Shadows = 1, Exposure = 2, Highlights = 3, Whites = 4, ZoneCount = 5 };
    Q_ENUM(Zone)

    // Fraction of all pixels a channel's end level must exceed to clip.
    static constexpr double kClipThreshold = 0.0005;

    explicit HistogramWidget(QWidget *parent = nullptr);

    // Copies the histogram and recomputes the clipping states.
    void setHistogram(const pk::image::Histogram &histogram);
    // Shows an empty histogram.
    void clear();
    // The line under the plot; an empty text hides it.
    void setInfoText(const QString &text);
    QString infoText() const { return m_infoText; }
    // The states of the two overlay toggles, without a signal.
    void setClippingIndicators(bool shadows, bool highlights);
    bool shadowOverlay() const { return m_shadowOverlay; }
    bool highlightOverlay() const { return m_highlightOverlay; }
    void setZonesEnabled(bool on);
    bool zonesEnabled() const { return m_zonesEnabled; }
    // The colour under the pointer, in percent; shown while valid.
    void setReadout(double red, double green, double blue);
    void clearReadout();
    // Whether a line is kept under the plot for the readout.
    void setReadoutVisible(bool on);

    // Which channels clip: bit 0 red, bit 1 green, bit 2 blue.
    int shadowClipping() const { return m_shadowClipping; }
    int highlightClipping() const { return m_highlightClipping; }
    Zone focusedZone() const { return m_focusedZone; }
    Zone hoveredZone() const { return m_hoveredZone; }

    // Widget geometry: the plot, the two indicator squares and zone z.
    QRect plotRect() const;
    QRect shadowIndicatorRect() const;
    QRect highlightIndicatorRect() const;
    QRect zoneRect(Zone zone) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void clippingOverlayToggled(bool shadows, bool highlights);
    void zoneDragStarted(pk::ui::HistogramWidget::Zone zone);
    void zoneDragged(pk::ui::HistogramWidget::Zone zone, double deltaFraction);
    void zoneDragFinished(pk::ui::HistogramWidget::Zone zone);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    Zone zoneAt(const QPoint &position) const;
    bool onIndicator(const QRect &indicator, const QPoint &position) const;
    void rebuildCache(QSize deviceSize);
    void setHoveredZone(Zone zone);

    pk::image::Histogram m_histogram;
    QImage m_cache;
    bool m_cacheDirty = true;
    int m_shadowClipping = 0;
    int m_highlightClipping = 0;
    bool m_shadowOverlay = false;
    bool m_highlightOverlay = false;
    bool m_zonesEnabled = false;
    bool m_readoutReserved = true;
    bool m_readoutValid = false;
    double m_readout[3] = {0.0, 0.0, 0.0};
    QString m_infoText;
    Zone m_hoveredZone = NoZone;
    Zone m_pressedZone = NoZone;
    Zone m_focusedZone = Exposure;
    bool m_dragStarted = false;
    int m_pressX = 0;
};

} // namespace pk::ui
