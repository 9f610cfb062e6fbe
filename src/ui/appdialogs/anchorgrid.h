// The watermark editor's 3 by 3 picker of the anchor: which corner, edge
// centre or the centre of the photo a watermark sits at.
#pragma once

#include <QRect>
#include <QWidget>

#include <functional>

namespace pk::ui {

// Cells 0 to 8 in reading order (row times 3 plus column). Cell (r, c) lies at
// x = 33 c, y = 23 r, 30 by 20 pixels; the widget is fixed at 96 by 66.
// Setting anchor from code and calling update() repaints without calling
// onChanged; onChanged runs only after the user changed the selection.
// Painted from theme roles at paint time. GUI thread only.
class AnchorGrid : public QWidget
{
    Q_OBJECT
public:
    explicit AnchorGrid(QWidget *parent = nullptr);

    // The cell's rectangle in widget pixels.
    static QRect cellRect(int cell);

    int anchor = 8;
    std::function<void()> onChanged;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void select(int cell);
};

} // namespace pk::ui
