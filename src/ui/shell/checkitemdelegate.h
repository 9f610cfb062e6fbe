// Check boxes of item views drawn in the theme's own style.
#pragma once

#include <QStyledItemDelegate>

namespace pk::ui {

// Paints the item as usual, then a 14 by 14 themed box over the style's
// check indicator: accent-filled with the check mark when checked, an empty
// input-coloured box otherwise (partially checked included), at 35 %
// opacity for disabled items. Items without check-state data are unchanged.
class CheckItemDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

} // namespace pk::ui
