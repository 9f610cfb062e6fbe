// The eight hue bands of the per-colour adjustments (centre hues, names and
// the groove gradients of their sliders) and a row of eight colour buttons
// that selects one band.
#pragma once

#include <QGradientStops>
#include <QString>
#include <QWidget>

namespace pk::ui {

// Bands 0 to 7: red, orange, yellow, green, aqua, blue, purple, magenta.
// bandSelected comes from user actions (mouse press, keys) only, and only
// when the current band changes. Painted from theme roles looked up at paint
// time. GUI thread only; the static functions may run on any thread.
class HueBandButtons : public QWidget
{
    Q_OBJECT
public:
    explicit HueBandButtons(QWidget *parent = nullptr);

    int currentBand() const { return m_current; }

    // Centre hue of band 0..7 in degrees; 0 for any other value.
    static double bandHue(int band);
    // Translated name of band 0..7; empty for any other value.
    static QString bandName(int band);
    // Groove stops of the band's hue (channel 0), saturation (1) or
    // luminance (2) slider; empty for another band or channel.
    static QGradientStops bandStops(int band, int channel);

    // Button of band i (null outside 0..7), and the band under a point (-1: none).
    QRect bandRect(int band) const;
    int bandAt(const QPoint &position) const;

    QSize sizeHint() const override;

Q_SIGNALS:
    void bandSelected(int band);

protected:
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void select(int band);

    int m_current = 0;
};

} // namespace pk::ui
