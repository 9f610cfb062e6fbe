// The three quick marks of a photo and their small editors: a five-star
// rating, a colour label (the number of a pk::catalog::ColorLabel: 0 none,
// 1 red, 2 yellow, 3 green, 4 blue, 5 purple) and a pick flag. Each control reports the user's changes with changed();
// setting the value from outside never signals. The static painters draw the
// same marks on grid cells and elsewhere.
#pragma once

#include "catalog/marks/photomarks.h"

#include <QMetaType>
#include <QWidget>

class QColor;
class QPainter;
class QRect;
class QRectF;

namespace pk::ui {

// The kit's controls speak of the catalog's pick flag, by its short name here.
using pk::catalog::Flag;
using pk::catalog::flagFromValue;
using pk::catalog::flagValue;

// Zero to five stars. Mouse: a click on a star sets it, on the current star
// clears it; hovering previews. Keys: 0 to 5, the left bracket and Left,
// the right bracket and Right,
// Backspace and Delete. GUI thread only.
class RatingEdit : public QWidget
{
    Q_OBJECT
public:
    explicit RatingEdit(QWidget *parent = nullptr);

    // Clamped to 0 to 5; no signal.
    void setRating(int rating);
    int rating() const { return m_rating; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Star i (1 to 5) in the control.
    QRect starRect(int star) const;

    // Draws up to five stars of size pixels (below 1: min(16, height), at
    // least 6) from the left of the rectangle, vertically centred; stars that
    // do not fit whole are left out. An invalid colour means the theme's star
    // colour; empty stars are drawn in it at alpha 90 when showEmpty is set.
    static void paintStars(QPainter *painter, const QRect &rect, int rating, const QColor &color,
                           bool showEmpty, int size);
    // The width paintStars needs for five stars of that size.
    static int starsWidth(int size);

Q_SIGNALS:
    void changed(int rating);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    int starAt(const QPoint &position) const;
    void userSet(int rating);

    int m_rating = 0;
    int m_hover = 0;
};

// No label and the five colour labels as swatches. Keys: 6 to 9 choose red to
// blue (the current label's key clears it), 0, Backspace and Delete clear,
// Left and Right walk red, yellow, green, blue, purple, none. GUI thread only.
class ColorLabelPicker : public QWidget
{
    Q_OBJECT
public:
    explicit ColorLabelPicker(QWidget *parent = nullptr);

    // Clamped to 0 to 5; no signal.
    void setLabel(int label);
    int label() const { return m_label; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The swatch of label 0 (none) to 5 in the control.
    QRect swatchRect(int label) const;

    // One swatch: labels 1 to 5 in their colour, 0 as a slashed empty swatch.
    static void paintSwatch(QPainter *painter, const QRectF &rect, int label, bool selected,
                            bool enabled);
    // A swatch of side min(width, height, 16) centred in the rectangle;
    // nothing for labels outside 0 to 5, or 0 without showNone.
    static void paintLabel(QPainter *painter, const QRect &rect, int label, bool showNone);

Q_SIGNALS:
    void changed(int label);

protected:
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    int labelAt(const QPoint &position) const;
    void userSet(int label);

    int m_label = 0;
};

// Picked, unflagged and rejected as three buttons. Keys P, U and X (whatever
// the modifiers), Left and Right. GUI thread only.
class FlagButtons : public QWidget
{
    Q_OBJECT
public:
    explicit FlagButtons(QWidget *parent = nullptr);

    // Any value is kept; one outside -1 to 1 selects no button. No signal.
    void setFlag(Flag flag);
    Flag flag() const { return m_flag; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Button 0 (Picked), 1 (Unflagged) or 2 (Rejected) in the control.
    QRect buttonRect(int button) const;

    // The flag's icon of side min(width, height, 20) centred in the
    // rectangle; nothing for Unflagged without showNone.
    static void paintFlag(QPainter *painter, const QRect &rect, Flag flag, bool showNone);

Q_SIGNALS:
    void changed(pk::ui::Flag flag);

protected:
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    int buttonAt(const QPoint &position) const;
    void userSet(Flag flag);

    Flag m_flag = Flag::Unflagged;
    int m_hover = -1;
};

} // namespace pk::ui
