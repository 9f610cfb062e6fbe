// A small button that shows one colour, or a struck-through empty box when it
// holds none; the mask tool shows its overlay colour with it.
#pragma once

#include <QAbstractButton>
#include <QColor>

namespace pk::ui {

// Clicks are the button's own (clicked, pressed, released); setColor never
// signals. Painted from theme roles looked up at paint time. GUI thread only.
class ColorSwatch : public QAbstractButton
{
    Q_OBJECT
public:
    explicit ColorSwatch(const QColor &color = QColor(), QWidget *parent = nullptr);

    // Stores the colour, valid or not, and repaints.
    void setColor(const QColor &color);
    QColor color() const { return m_color; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
};

} // namespace pk::ui
