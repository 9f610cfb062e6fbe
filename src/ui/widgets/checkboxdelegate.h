// The check boxes of the keyword list: a small rounded box in the theme's
// colours, filled with the accent and a check mark when checked, crossed by a
// short bar when only some photos carry the keyword.
#pragma once

#include <QStyledItemDelegate>

namespace pk::ui {

// Paints an item with a check indicator as the style would, but draws the
// box itself; items without one are left to QStyledItemDelegate. Stateless;
// clicks on the box are handled by the base class (the style's indicator
// rectangle stays where the box is drawn). GUI thread only.
class CheckBoxDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;
    ~CheckBoxDelegate() override;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

} // namespace pk::ui
