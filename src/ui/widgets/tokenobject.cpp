// Size and painting of one token box.
#include "ui/widgets/tokenobject.h"

#include "ui/theme/theme.h"
#include "ui/widgets/tokenedit.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextFormat>

namespace pk::ui {

// Gives a token box its size and its look from the label stored in the character format. The
// document layout asks intrinsicSize for the space and later drawObject to fill it; both use
// Theme::font(), so the label fits.
TokenObject::TokenObject(QObject *parent)
    : QObject(parent)
{
}

QSizeF TokenObject::intrinsicSize(QTextDocument *, int, const QTextFormat &format)
{
    const QFontMetricsF metrics(Theme::font());
    const QString label = format.property(TokenEdit::TokenLabelProperty).toString();
    return QSizeF(metrics.horizontalAdvance(label) + 14, metrics.height() + 2);
}

void TokenObject::drawObject(QPainter *painter, const QRectF &rect, QTextDocument *, int,
                             const QTextFormat &format)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(Theme::color(Theme::selection));
    // The fill stays 1 pixel inside the rectangle at the left and right, so adjacent boxes show a
    // 2-pixel gap.
    painter->drawRoundedRect(rect.adjusted(1, 0.5, -1, -0.5), 3, 3);
    painter->setFont(Theme::font());
    painter->setPen(Theme::color(Theme::selectionText));
    painter->drawText(rect, Qt::AlignCenter | Qt::TextSingleLine,
                      format.property(TokenEdit::TokenLabelProperty).toString());
    painter->restore();
}

} // namespace pk::ui
