// Eliding, tooltip and painting of the one-line label.
#include "ui/widgets/elidedlabel.h"

#include "ui/theme/theme.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace pk::ui {

// Cuts the text to the current width twice: in paintEvent for drawing, and in refreshToolTip to
// decide whether the full text is offered as a tooltip. Changes of text, elide mode or width
// therefore refresh the tooltip, while alignment and dimming only repaint.
ElidedLabel::ElidedLabel(QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    Theme::repaintOnChange(this);
}

ElidedLabel::ElidedLabel(const QString &text, QWidget *parent)
    : ElidedLabel(parent)
{
    setText(text);
}

void ElidedLabel::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    refreshToolTip();
    // sizeHint follows the text width, so the layout has to ask for it again.
    updateGeometry();
    update();
}

void ElidedLabel::setElideMode(Qt::TextElideMode mode)
{
    m_elideMode = mode;
    refreshToolTip();
    update();
}

void ElidedLabel::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

void ElidedLabel::setDim(bool dim)
{
    m_dim = dim;
    update();
}

QSize ElidedLabel::sizeHint() const
{
    const QFontMetrics metrics(font());
    return QSize(metrics.horizontalAdvance(m_text) + 1, std::max(16, metrics.height() + 2));
}

QSize ElidedLabel::minimumSizeHint() const
{
    const QFontMetrics metrics(font());
    // Room for little more than an ellipsis, so a long text never keeps a layout from shrinking.
    return QSize(metrics.horizontalAdvance(QStringLiteral("...")) + 4,
                 std::max(16, metrics.height() + 2));
}

void ElidedLabel::refreshToolTip()
{
    const QString shown = fontMetrics().elidedText(m_text, m_elideMode, std::max(0, width()));
    // Eliding returns a text that fits unchanged, so equality means nothing was cut; the empty
    // string then removes an earlier tooltip.
    setToolTip(shown == m_text ? QString() : m_text);
}

void ElidedLabel::resizeEvent(QResizeEvent *event)
{
    refreshToolTip();
    QWidget::resizeEvent(event);
}

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(Theme::color(!isEnabled() ? Theme::textDisabled
                                : m_dim      ? Theme::textDim
                                             : Theme::text));
    const QString shown = fontMetrics().elidedText(m_text, m_elideMode, width());
    painter.drawText(rect(), int(m_alignment) | Qt::TextSingleLine, shown);
}

} // namespace pk::ui
