// Check boxes of item views drawn in the theme's own style: a small rounded
// box in the theme's colours, filled with the accent and a check mark when
// checked, crossed by a short bar when partially checked.
#pragma once

#include <QStyledItemDelegate>

namespace pk::ui {

// Paints an item with a check indicator as the style would, but draws the
// box itself where the style's indicator would be; items without one are
// left to QStyledItemDelegate. Works in list, tree and icon views, on opaque
// and transparent backgrounds. Disabled items show the box at 35 % opacity.
// Stateless; clicks on the box are handled by the base class (the style's
// indicator rectangle stays where the box is drawn). GUI thread only.
class CheckBoxDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    // How a partially checked item shows: a short accent bar across the box
    // (a keyword only some of the selected photos carry), or the empty box
    // of an unchecked item (lists whose items are only ever on or off).
    enum class PartialMark
    {
        Bar,
        Empty
    };

    explicit CheckBoxDelegate(QObject *parent = nullptr, PartialMark partial = PartialMark::Bar);
    ~CheckBoxDelegate() override;

    PartialMark partialMark() const { return m_partial; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    PartialMark m_partial;
};

} // namespace pk::ui
