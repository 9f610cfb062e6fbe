// The keyword list's check boxes: the item painted by the style without its
// indicator, then the box drawn in theme colours where the indicator was.
#include "ui/library/checkboxdelegate.h"

#include "ui/theme/icons.h"
#include "ui/theme/theme.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

namespace pk::ui {

CheckBoxDelegate::~CheckBoxDelegate() = default;

void CheckBoxDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    if (!(opt.features & QStyleOptionViewItem::HasCheckIndicator)) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }

    const QWidget *widget = opt.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    // The click handling of the base class uses this same rectangle, so the
    // box is drawn where a click toggles it.
    const QRect indicator = style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, widget);
    opt.features &= ~QStyleOptionViewItem::HasCheckIndicator;

    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);
    QStyleOptionViewItem text(opt);
    text.rect.setLeft(indicator.right() + 1 + 4);
    text.state &= ~(QStyle::State_Selected | QStyle::State_MouseOver);
    style->drawControl(QStyle::CE_ItemViewItem, &text, painter, widget);

    const QRect box(indicator.center().x() - 6, opt.rect.center().y() - 6, 13, 13);
    const Qt::CheckState state = opt.checkState;
    const QColor accent = Theme::color(Theme::accent);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(QPen(state == Qt::Unchecked ? Theme::color(Theme::borderLight) : accent, 1));
    painter->setBrush(state == Qt::Checked ? accent : Theme::color(Theme::input));
    painter->drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
    if (state == Qt::Checked) {
        Icons::paint(painter, QRectF(box).adjusted(1, 1, -1, -1), QStringLiteral("check"),
                     Theme::color(Theme::accentText));
    } else if (state == Qt::PartiallyChecked) {
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->fillRect(QRect(box.left() + 3, box.center().y(), box.width() - 6, 2), accent);
    }
    painter->restore();
}

} // namespace pk::ui
