// The colour swatch of the output modules' right panels (stroke, text, page
// and backdrop colours): a small rounded rectangle in the chosen colour that
// asks for a new colour when clicked.
#pragma once

#include "ui/dialogs/prompts.h"

#include <QColor>
#include <QToolButton>

#include <functional>

namespace pk::ui {

// setColor never signals, so owners can set it from their settings without
// feedback; colorChanged comes only from the chooser, and only for a valid
// colour that differs from the current one. The chooser is a replaceable
// colour prompt asked with the current colour and the title "Choose a Colour";
// by default the colour dialog. GUI thread only.
class ColorButton : public QToolButton
{
    Q_OBJECT
public:
    using Chooser = AskColor;

    explicit ColorButton(QWidget *parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor &color);

    // A null function brings the colour dialog back.
    void setChooser(Chooser chooser);

    QSize sizeHint() const override;

Q_SIGNALS:
    void colorChanged(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void choose();

    QColor m_color;
    Chooser m_chooser;
};

} // namespace pk::ui
