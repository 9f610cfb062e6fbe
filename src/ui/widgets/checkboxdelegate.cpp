// The themed check boxes of item views: the item painted by the style
// everywhere but on its indicator, then the box drawn in theme colours where
// the indicator was.
#include "ui/widgets/checkboxdelegate.h"

#include "ui/theme/icons.h"
#include "ui/theme/theme.h"

#include <QApplication>
#include <QPainter>
#include <QRegion>
#include <QStyle>

namespace pk::ui {

namespace {

constexpr double kDisabledOpacity = 0.35;

} // namespace

CheckBoxDelegate::CheckBoxDelegate(QObject *parent, PartialMark partial)
    : QStyledItemDelegate(parent)
    , m_partial(partial)
{
}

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

    // The style lays the item out with its indicator, so icon and text stay
    // where they always are, but its indicator is clipped away; under the
    // box goes only the item's own background (selection, hover), which
    // keeps a transparent view transparent there.
    painter->save();
    painter->setClipRegion(QRegion(opt.rect).subtracted(QRegion(indicator)), Qt::IntersectClip);
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    painter->restore();
    painter->save();
    painter->setClipRect(indicator, Qt::IntersectClip);
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);
    painter->restore();

    const QRect box(indicator.center().x() - 6, indicator.center().y() - 6, 13, 13);
    Qt::CheckState state = opt.checkState;
    if (state == Qt::PartiallyChecked && m_partial == PartialMark::Empty)
        state = Qt::Unchecked;
    const QColor accent = Theme::color(Theme::accent);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setOpacity(opt.state & QStyle::State_Enabled ? 1.0 : kDisabledOpacity);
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
