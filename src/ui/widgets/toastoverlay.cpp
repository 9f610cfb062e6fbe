// Placement, fading and painting of the toast.
#include "ui/widgets/toastoverlay.h"

#include "ui/theme/icons.h"
#include "ui/theme/theme.h"

#include <QEvent>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace pk::ui {

namespace {
// Shows a line of text in a rounded box near the bottom of a parent widget. showMessage finds the
// parent's toast by this object name or creates it, sets text and kind, then places it and fades
// it in; when m_hideTimer runs out, the same animation fades it to 0, hides it and emits finished.
// m_shown stays true from showMessage to that end, and m_opacity holds the current fade level, so
// a new message can take over a running fade.
constexpr char kObjectName[] = "pkToastOverlay";

// The box is measured with the same exact advances that the painter elides
// with, rounded up: a width rounded to the nearest pixel can fall short by a
// fraction, and the painter then cuts a whole word's end for the ellipsis.
int textAdvance(const QString &text, const QWidget *device)
{
    return int(std::ceil(QFontMetricsF(Theme::font(), device).horizontalAdvance(text)));
}
} // namespace

ToastOverlay::ToastOverlay(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QLatin1String(kObjectName));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    hide();
    // The parent's resize events reach eventFilter through this, which keeps the toast in place.
    // The parent must not be null here; showMessage checks that.
    parent->installEventFilter(this);

    m_hideTimer.setSingleShot(true);
    connect(&m_hideTimer, &QTimer::timeout, this, [this] {
        m_hideTimer.stop();
        if (m_shown)
            fadeTo(0.0);
    });

    m_fade = new QVariantAnimation(this);
    m_fade->setDuration(160);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_opacity = value.toDouble();
        update();
    });
    connect(m_fade, &QVariantAnimation::finished, this, [this] {
        // Both fades end here, and the opacity tells them apart. The signal goes last, so a
        // handler that shows a new message is not undone by the hide.
        if (m_opacity <= 0.01 && m_shown) {
            m_shown = false;
            hide();
            Q_EMIT finished();
        }
    });
    Theme::repaintOnChange(this);
}

ToastOverlay *ToastOverlay::showMessage(QWidget *parent, const QString &text, int durationMs,
                                        int kind)
{
    if (!parent)
        return nullptr;
    // Direct children only, so a toast belonging to a nested widget is not taken for this
    // parent's.
    auto *toast = parent->findChild<ToastOverlay *>(QLatin1String(kObjectName),
                                                        Qt::FindDirectChildrenOnly);
    if (!toast)
        toast = new ToastOverlay(parent);
    toast->m_text = text;
    // Negative numbers become Error as well.
    toast->m_kind = kind == Information ? Information : kind == Warning ? Warning : Error;
    toast->m_shown = true;
    // Needs the new text and kind, which decide the width.
    toast->reposition();
    toast->show();
    toast->raise();
    toast->fadeTo(1.0);
    if (durationMs >= 1)
        toast->m_hideTimer.start(durationMs);
    else
        toast->m_hideTimer.stop();
    return toast;
}

void ToastOverlay::fadeTo(double target)
{
    // A fade that interrupts another starts from wherever that one got to; a
    // stopped animation does not report finished.
    m_fade->stop();
    m_fade->setStartValue(m_opacity);
    m_fade->setEndValue(target);
    m_fade->start();
}

void ToastOverlay::reposition()
{
    QWidget *owner = parentWidget();
    if (!owner)
        return;
    const int pw = owner->width();
    const int ph = owner->height();
    const QFontMetrics metrics(Theme::font(), this);
    // The margins of 14 on both sides, or 36 on the left where the icon is drawn; paintEvent and
    // shownText use the same figures.
    const int pad = m_kind == Information ? 28 : 50;
    const int maxText = std::max(40, pw - 32 - pad);
    const int w = std::min(textAdvance(m_text, this), maxText) + pad;
    const int fh = metrics.height();
    // With a parent of 300 by 200, a warning 400 wide and a font height of 16, the text gets 218,
    // so the box is 268 by 30 at (16, 146).
    setGeometry((pw - w) / 2, std::max(0, ph - fh - 38), w, fh + 14);
}

bool ToastOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parent() && event->type() == QEvent::Resize && m_shown)
        reposition();
    return QWidget::eventFilter(watched, event);
}

void ToastOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setOpacity(m_opacity);
    const QRectF box(rect());
    const double radius = height() / 2.0;
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::color(Theme::toastBackground));
    painter.drawRoundedRect(box, radius, radius);

    int start = 14;
    if (m_kind != Information) {
        const QColor tint = Theme::color(m_kind == Warning ? Theme::warning : Theme::error);
        Icons::paint(&painter, QRectF(14, (height() - 16) / 2, 16, 16), QStringLiteral("warning"), tint);
        start = 36;
    }
    painter.setFont(Theme::font());
    painter.setPen(Theme::color(Theme::toastText));
    const QRect textRect(start, 0, width() - start - 14, height());
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, shownText());
}

QString ToastOverlay::shownText() const
{
    // Gives back the text width that reposition allowed for: an advance of 120.3 is rounded to
    // 121, the information box is 149 wide, and 149 - 28 is 121 again, so the text stays whole.
    const int room = width() - (m_kind == Information ? 28 : 50);
    if (textAdvance(m_text, this) <= room)
        return m_text;
    return QFontMetricsF(Theme::font(), this).elidedText(m_text, Qt::ElideRight, room);
}

} // namespace pk::ui
