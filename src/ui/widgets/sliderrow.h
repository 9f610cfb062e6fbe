// The numeric control of the adjustment panels: a label, a slider groove with
// a round handle and the value as text, all painted by one widget, with
// linear or logarithmic mapping, fixed decimals, mouse, wheel, keyboard and
// typed input, and start and end signals around every user gesture.
#pragma once

#include <QGradientStops>
#include <QString>
#include <QTimer>
#include <QWidget>

class QLineEdit;

namespace pk::ui {

// One slider row. Setters never signal; valueChanged and the gesture signals
// come from user actions only. A gesture (a drag, a run of key presses or
// wheel notches 450 ms apart at most, a typed value, a reset) sends
// editingStarted just before its first valueChanged and exactly one
// editingFinished at its end; a gesture that changes nothing sends neither.
// Every stored value is rounded to the decimals (halves away from zero) and
// lies inside the range. Non-finite numbers given to any setter are ignored.
// The value editor is the row's only text field: Return commits it and
// hands the keys back to the row, Escape drops it, Tab and Shift+Tab commit
// it as Return does but keep it open with the focus, its text the value. In
// a modal dialog Tab and Shift+Tab move on from the row as Qt moves the
// focus, and the editor, left, commits.
// Painted from theme roles looked up at paint time. GUI thread only.
class SliderRow : public QWidget
{
    Q_OBJECT
public:
    explicit SliderRow(const QString &label, QWidget *parent = nullptr);
    ~SliderRow() override;

    // Swaps a reversed pair; pulls the default value and the value inside.
    void setRange(double minimum, double maximum);
    // Clamped to 0..6; the value is rounded again.
    void setDecimals(int decimals);
    // Value units of one key or wheel step; 1 when not positive. No repaint.
    void setStep(double step);
    // Clamped into the range.
    void setDefaultValue(double value);
    // Rounded and clamped; repaints only when the value changes.
    void setValue(double value);
    // Logarithmic position mapping; a row whose minimum is 0 or less stays linear.
    void setLogarithmic(bool on);
    void setShowPlusSign(bool on);
    void setSuffix(const QString &suffix);
    // Paints the groove with these stops; an empty list paints the plain groove.
    void setGradient(const QGradientStops &stops);
    // 0 hides the label column; values below 1 become 0.
    void setLabelWidth(int width);
    // At least 16 (values below 17 become 16).
    void setValueWidth(int width);

    QString label() const { return m_label; }
    QString suffix() const { return m_suffix; }
    double minimum() const { return m_minimum; }
    double maximum() const { return m_maximum; }
    double defaultValue() const { return m_default; }
    double step() const { return m_step; }
    double value() const { return m_value; }
    int decimals() const { return m_decimals; }
    bool showPlusSign() const { return m_plusSign; }
    bool isLogarithmic() const { return m_logarithmic; }
    QGradientStops gradient() const { return m_gradient; }
    int labelWidth() const { return m_labelWidth; }
    int valueWidth() const { return m_valueWidth; }

    // The handle position (0..1) of a value, and the value (clamped, not
    // rounded) at a position.
    double positionOf(double value) const;
    double valueAt(double position) const;
    // The value as shown: fixed decimals, no "-" on a zero, "+" on positive
    // values when asked for, then the suffix.
    QString valueText() const;

    // Geometry, public for owners and tests that aim at parts of the row.
    int grooveLeft() const;
    int grooveWidth() const;
    QPointF handleCenter() const;
    QRect handleHitRect() const;
    QRect valueRect() const;
    QRect labelRect() const;

    // Whether a gesture has sent editingStarted and still owes editingFinished.
    bool isGestureOpen() const { return m_gestureOpen; }
    // The open value editor, or null.
    QLineEdit *valueEditor() const { return m_editor; }

    // Groove gradients: the hue circle from red back to red (13 stops), the
    // white-balance temperature (blue to yellow) and tint (green to magenta).
    static QGradientStops hueStops();
    static QGradientStops temperatureStops();
    static QGradientStops tintStops();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void valueChanged(double value);
    void editingStarted();
    void editingFinished();
    void resetRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    enum class Drag { Idle, Handle, PressedOnValue, ValueDrag };

    double rounded(double value) const;
    double positionAtX(double x) const;
    void changeInteractively(double value);
    void endGesture();
    void stepBy(int steps, Qt::KeyboardModifiers modifiers);
    void openEditor(const QString &initial);
    void closeEditor(bool commit);
    // Turns typed text into the value as one gesture; text that is no
    // number changes nothing.
    void commitTyped(QString text);

    QString m_label;
    QString m_suffix;
    double m_minimum = 0.0;
    double m_maximum = 100.0;
    double m_default = 0.0;
    double m_step = 1.0;
    double m_value = 0.0;
    int m_decimals = 0;
    bool m_plusSign = false;
    bool m_logarithmic = false;
    QGradientStops m_gradient;
    int m_labelWidth = 84;
    int m_valueWidth = 48;

    Drag m_drag = Drag::Idle;
    bool m_gestureOpen = false;
    bool m_hoverHandle = false;
    double m_grabOffset = 0.0;
    QPoint m_pressPoint;
    double m_pressPosition = 0.0;
    // Vertical wheel angle not yet turned into a step (a notch is 120).
    int m_wheelRemainder = 0;
    QTimer m_gestureTimer;
    QLineEdit *m_editor = nullptr;
};

} // namespace pk::ui
