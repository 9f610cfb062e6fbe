/*
 * Replaces the check indicator of item views with one in the theme's colours. The base class
 * paints the whole item first; the code then asks the style where its indicator went, wipes that
 * spot with the row's background and draws the box there. It keeps no state, so each call depends
 * only on its arguments, the style and the theme.
 */
#include "ui/shell/checkitemdelegate.h"

#include "ui/theme/icons.h"
#include "ui/theme/theme.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

namespace pk::ui {

void CheckItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    const QVariant state = index.data(Qt::CheckStateRole);
    if (!state.isValid())
        return;

    QStyleOptionViewItem opt(option);
    // Fills in what the index provides, including the flag that the item has a check indicator;
    // the style needs it to work out the rectangle below.
    initStyleOption(&opt, index);
    QRect indicator;
    if (opt.widget) {
        indicator = opt.widget->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, opt.widget);
    } else {
        indicator = QApplication::style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, nullptr);
    }
    QRect box(0, 0, 14, 14);
    box.moveCenter(indicator.center());

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    // Disabled is tested first, so a disabled item in an active window still gets the disabled
    // colours.
    const QPalette::ColorGroup group = !(opt.state & QStyle::State_Enabled) ? QPalette::Disabled
                                       : (opt.state & QStyle::State_Active) ? QPalette::Active
                                                                            : QPalette::Inactive;
    const bool selected = opt.state & QStyle::State_Selected;
    // Covers what the style drew as its own indicator.
    painter->fillRect(indicator.united(box).adjusted(-1, -1, 1, 1),
                      opt.palette.brush(group, selected ? QPalette::Highlight : QPalette::Base));
    // Set only after the fill above: a fill at 0.35 would let the style's indicator show through.
    painter->setOpacity(opt.state & QStyle::State_Enabled ? 1.0 : 0.35);

    const bool checked = state.toInt() == Qt::Checked;
    // The half-pixel inset puts the one-pixel outline on whole pixels: the 14 by 14 box becomes a
    // shape from 0.5 to 13.5.
    const QRectF shape = QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5);
    if (checked) {
        painter->setPen(Theme::color(Theme::accent));
        painter->setBrush(Theme::color(Theme::accent));
    } else {
        painter->setPen(Theme::color(Theme::borderLight));
        painter->setBrush(Theme::color(Theme::input));
    }
    painter->drawRoundedRect(shape, 2, 2);
    if (checked)
        Icons::paint(painter, QRectF(box).adjusted(1, 1, -1, -1), QStringLiteral("check"),
                     Theme::color(Theme::accentText));
    painter->restore();
}

} // namespace pk::ui
