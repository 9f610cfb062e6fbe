// The anchor picker: hit test, arrow keys and painting.
#include "ui/appdialogs/anchorgrid.h"

#include "ui/theme/theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace pk::ui {

// Shows nine cells in three rows, numbered 0 to 8 from the top left, and lets the user pick one.
// Mouse and arrow keys both end in select, which stores the cell, repaints and notifies; hit test
// and painting share cellRect, so they agree on the geometry.
AnchorGrid::AnchorGrid(QWidget *parent)
    : QWidget(parent)
{
    // Three cells and two 3-pixel gaps each way: 3 * 30 + 2 * 3 = 96 and 3 * 20 + 2 * 3 = 66.
    setFixedSize(96, 66);
}

QRect AnchorGrid::cellRect(int cell)
{
    // Cell 5 is column 2, row 1, so its corner is at (66, 23).
    return QRect(33 * (cell % 3), 23 * (cell / 3), 30, 20);
}

void AnchorGrid::select(int cell)
{
    if (cell == anchor)
        return;
    // Stored before the callback runs, so that onChanged already reads the new cell.
    anchor = cell;
    update();
    if (onChanged)
        onChanged();
}

void AnchorGrid::mousePressEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    for (int cell = 0; cell < 9; ++cell) {
        // Grown by a pixel so that the cells' own edges count, while the
        // gaps between them (x = 31, 64; y = 21, 44) stay dead.
        if (cellRect(cell).adjusted(-1, -1, 1, 1).contains(at)) {
            select(cell);
            return;
        }
    }
}

void AnchorGrid::keyPressEvent(QKeyEvent *event)
{
    int row = anchor / 3;
    int column = anchor % 3;
    switch (event->key()) {
    case Qt::Key_Left:
        column = qMax(0, column - 1);
        break;
    case Qt::Key_Right:
        column = qMin(2, column + 1);
        break;
    case Qt::Key_Up:
        row = qMax(0, row - 1);
        break;
    case Qt::Key_Down:
        row = qMin(2, row + 1);
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    // Accepted even at an edge, where the clamped cell is unchanged and select does nothing.
    event->accept();
    select(row * 3 + column);
}

void AnchorGrid::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // The cell borders depend on focus.
    update();
}

void AnchorGrid::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}

void AnchorGrid::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isEnabled() ? 1.0 : 0.4);
    const QColor accent = Theme::color(Theme::accent);
    const QColor input = Theme::color(Theme::input);
    const QColor edge = Theme::color(Theme::borderLight);
    const bool focused = hasFocus();
    for (int cell = 0; cell < 9; ++cell) {
        const bool selected = cell == anchor;
        // Half a pixel inwards keeps the 1-pixel outline inside the cell.
        const QRectF rect = QRectF(cellRect(cell)).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setBrush(selected ? accent : input);
        painter.setPen(QPen(selected || focused ? accent : edge, 1.0));
        painter.drawRoundedRect(rect, 2.0, 2.0);
    }
}

} // namespace pk::ui
