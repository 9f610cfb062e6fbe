// Rating, colour-label and flag controls: geometry, input, painting and the
// static painters shared with the photo grid.
#include "ui/widgets/markpickers.h"

#include "ui/theme/icons.h"
#include "ui/theme/theme.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>

namespace pk::ui {

using enum pk::catalog::Flag;

namespace {

// The focus mark of the three controls: a 1-pixel accent rectangle along the
// widget's edge, without antialiasing.
void paintFocusFrame(QPainter &painter, const QWidget &widget)
{
    // Changes the painter's hints, pen and brush without restoring them, so it has to be the last
    // thing a paint event draws.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(Theme::color(Theme::accent), 1));
    painter.setBrush(Qt::NoBrush);
    // A 1-pixel pen covers one pixel more than the rectangle's width and height, so the outline is
    // drawn one smaller: in a 92 x 22 widget it fills columns 0 to 91 and rows 0 to 21.
    painter.drawRect(widget.rect().adjusted(0, 0, -1, -1));
}

// Draws an icon from the icon pixmap cache at the painter's device pixel
// ratio: the grid paints these marks on every cell, and a cached pixmap saves
// parsing and rendering the drawing each time.
void paintIcon(QPainter *painter, const QRectF &rect, const QString &name, const QColor &color)
{
    // The pixmap is requested in device pixels: a 16 x 16 mark at ratio 1.5 asks for 24 x 24. The
    // lower bound of 1 keeps a tiny rectangle from asking for an empty pixmap.
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QSize deviceSize(std::max(1, qRound(rect.width() * ratio)),
                           std::max(1, qRound(rect.height() * ratio)));
    const QPixmap pixmap = Icons::cachedPixmap(name, deviceSize, ratio, color);
    // The source rectangle counts pixmap pixels and the target logical ones, so the whole pixmap
    // fills the rectangle at any ratio.
    if (!pixmap.isNull())
        painter->drawPixmap(rect, pixmap, QRectF(pixmap.rect()));
}

// Buttons from left to right. The index is the button number used by buttonRect and buttonAt, and
// the name and key tables in FlagButtons::event must keep the same order.
constexpr Flag kButtonFlags[3] = {Picked, Unflagged, Rejected};

int buttonOf(Flag flag)
{
    for (int b = 0; b < 3; ++b)
        if (kButtonFlags[b] == flag)
            return b;
    // A flag that has no button; callers must check before using the result as an index.
    return -1;
}

QString flagIcon(Flag flag)
{
    if (flag == Rejected)
        return QStringLiteral("flag-reject");
    if (flag == Picked)
        return QStringLiteral("flag-pick");
    return QStringLiteral("flag-none");
}

// Visual order of the label swatches: red to purple, then none.
constexpr int kLabelOrder[6] = {1, 2, 3, 4, 5, 0};

} // namespace

// ---------------------------------------------------------------- rating

RatingEdit::RatingEdit(QWidget *parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(tr("Rating"));
    // Without tracking, moves arrive only while a button is held, and the hover preview would not
    // follow the pointer.
    setMouseTracking(true);
    Theme::repaintOnChange(this);
}

// The setter for code: it clamps (7 becomes 5, -1 becomes 0) and does not emit changed, so loading
// a photo's rating is not mistaken for an edit. User input goes through userSet instead.
void RatingEdit::setRating(int rating)
{
    rating = std::clamp(rating, 0, 5);
    if (rating == m_rating)
        return;
    m_rating = rating;
    update();
}

QSize RatingEdit::sizeHint() const
{
    // The fifth star ends at x = 90; two more pixels match the margin left of the first star.
    return QSize(92, 22);
}

QSize RatingEdit::minimumSizeHint() const
{
    return sizeHint();
}

// Stars count from 1 and repeat every 18 pixels: star 1 starts at x = 2, star 5 at x = 74. They
// are centred vertically, at y = 3 in a 22-pixel-high widget.
QRect RatingEdit::starRect(int star) const
{
    return QRect(18 * star - 16, (height() - 16) / 2, 16, 16);
}

int RatingEdit::starAt(const QPoint &position) const
{
    // The hit areas are larger than the stars so that no gap lies between them: star 1 takes
    // columns 1 to 19 and star 2 columns 19 to 37. The shared column goes to the lower star, which
    // is tested first.
    for (int i = 1; i <= 5; ++i)
        if (starRect(i).adjusted(-1, -4, 2, 4).contains(position))
            return i;
    // Zero can mean "no star" here because stars count from 1; as a hover value it highlights
    // nothing.
    return 0;
}

// Takes a rating already in 0 to 5 and emits changed only for a real change. The member is set
// before the signal, so a slot that hands the same value back to setRating ends there.
void RatingEdit::userSet(int rating)
{
    if (rating == m_rating)
        return;
    m_rating = rating;
    update();
    Q_EMIT changed(rating);
}

void RatingEdit::mousePressEvent(QMouseEvent *event)
{
    // Presses of the other buttons are consumed too, so they do not travel on to the parent
    // widget.
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    const int star = starAt(event->position().toPoint());
    // Clicking the current rating clears it: at rating 3, star 3 gives 0 and star 4 gives 4.
    if (star > 0)
        userSet(star == m_rating ? 0 : star);
}

void RatingEdit::mouseMoveEvent(QMouseEvent *event)
{
    const int star = starAt(event->position().toPoint());
    if (star != m_hover) {
        m_hover = star;
        update();
    }
}

void RatingEdit::leaveEvent(QEvent *event)
{
    m_hover = 0;
    update();
    QWidget::leaveEvent(event);
}

void RatingEdit::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    // The digit key codes are consecutive, so the difference is the rating itself.
    if (key >= Qt::Key_0 && key <= Qt::Key_5)
        userSet(key - Qt::Key_0);
    else if (key == Qt::Key_BracketLeft || key == Qt::Key_Left)
        userSet(std::max(0, m_rating - 1));
    else if (key == Qt::Key_BracketRight || key == Qt::Key_Right)
        userSet(std::min(5, m_rating + 1));
    else if (key == Qt::Key_Backspace || key == Qt::Key_Delete)
        userSet(0);
    else
        return QWidget::keyPressEvent(event);
    // Also reached when the value was already at its limit, so Right at rating 5 is still consumed
    // here.
    event->accept();
}

void RatingEdit::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const bool enabled = isEnabled();
    const QColor full = Theme::color(enabled ? Theme::star : Theme::textDisabled);
    for (int i = 1; i <= 5; ++i) {
        const QRect r = starRect(i);
        if (i > m_rating) {
            // With rating 2 and the pointer on star 4, stars 1 and 2 are filled, 3 and 4 are
            // opaque bright outlines, and 5 stays a faint outline.
            const bool beyondHover = i > m_hover;
            QColor c = Theme::color(beyondHover || !enabled ? Theme::textDim : Theme::textBright);
            c.setAlpha(beyondHover ? 150 : 255);
            paintIcon(&painter, r, QStringLiteral("star-empty"), c);
        } else {
            paintIcon(&painter, r, QStringLiteral("star"), full);
        }
    }
    if (hasFocus())
        paintFocusFrame(painter, *this);
}

// Five stars and four gaps: size 16 has gaps of 2 and gives 88. The gap formula must stay the same
// as in paintStars, or reserved and painted widths differ. The size must be a real one, as the
// automatic size of paintStars is not worked out here.
int RatingEdit::starsWidth(int size)
{
    return 5 * size + 4 * std::max(1, size / 8);
}

// The rating is not clamped: above 5 fills all five stars, and 0 or less fills none.
void RatingEdit::paintStars(QPainter *painter, const QRect &rect, int rating, const QColor &color,
                            bool showEmpty, int size)
{
    if (!painter)
        return;
    // A size below 1 means "fit the height", within 6 to 16: a height of 12 gives 12, a height of
    // 30 gives 16.
    if (size < 1)
        size = std::max(6, std::min(16, rect.height()));
    const QColor fullColor = color.isValid() ? color : Theme::color(Theme::star);
    QColor emptyColor = fullColor;
    emptyColor.setAlpha(90);
    const int gap = std::max(1, size / 8);
    const QString star = QStringLiteral("star");
    const QString empty = QStringLiteral("star-empty");
    for (int i = 1; i <= 5; ++i) {
        // Stars start at the left edge and are centred vertically: at size 12 the gap is 1, so the
        // third star starts 26 pixels in.
        const QRectF r(rect.left() + (size + gap) * (i - 1), rect.top() + (rect.height() - size) / 2.0,
                       size, size);
        // Only stars that fit completely are drawn: at size 12 a width of 40 holds three, since
        // the fourth would end at 51. The edge is left plus width because QRect::right() is one
        // pixel less.
        if (r.right() > rect.left() + rect.width())
            break;
        if (i > rating) {
            if (showEmpty)
                paintIcon(painter, r, empty, emptyColor);
        } else {
            paintIcon(painter, r, star, fullColor);
        }
    }
}

// ---------------------------------------------------------------- colour label

ColorLabelPicker::ColorLabelPicker(QWidget *parent)
    : QWidget(parent)
{
    // Mouse tracking stays off, unlike in the other two controls, because the swatches have no
    // hover look.
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(tr("Colour label"));
    Theme::repaintOnChange(this);
}

// Clamps to 0 to 5, where 0 is no label, and does not emit changed; only userSet does.
void ColorLabelPicker::setLabel(int label)
{
    label = std::clamp(label, 0, 5);
    if (label == m_label)
        return;
    m_label = label;
    update();
}

QSize ColorLabelPicker::sizeHint() const
{
    return QSize(120, 24);
}

QSize ColorLabelPicker::minimumSizeHint() const
{
    return sizeHint();
}

// Labels 1 to 5 start at x = 2, 22, 42, 62 and 82. Label 0 sits at the right end, at 102, although
// its number is the lowest.
QRect ColorLabelPicker::swatchRect(int label) const
{
    const int x = label == 0 ? 102 : 20 * label - 18;
    return QRect(x, (height() - 16) / 2, 16, 16);
}

int ColorLabelPicker::labelAt(const QPoint &position) const
{
    // Widening by 2 on both sides makes the areas meet without overlap: label 1 takes columns 0 to
    // 19, label 2 starts at 20.
    for (int l = 0; l <= 5; ++l)
        if (swatchRect(l).adjusted(-2, -3, 2, 3).contains(position))
            return l;
    // Not 0, because 0 is a swatch that can be clicked.
    return -1;
}

void ColorLabelPicker::userSet(int label)
{
    if (label == m_label)
        return;
    m_label = label;
    update();
    Q_EMIT changed(label);
}

bool ColorLabelPicker::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const int l = labelAt(help->pos());
        // Passing the swatch's rectangle makes Qt hide the tip once the pointer leaves that
        // swatch, so each swatch shows its own name.
        if (l >= 0)
            QToolTip::showText(help->globalPos(), Theme::labelName(l), this, swatchRect(l));
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

void ColorLabelPicker::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    const int l = labelAt(event->position().toPoint());
    // Clicking the current label removes it; clicking the empty swatch when no label is set
    // changes nothing.
    if (l >= 0)
        userSet(l == m_label ? 0 : l);
}

void ColorLabelPicker::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    // Keys 6 to 9 stand for labels 1 to 4 and toggle like a click: 8 sets label 3, and 8 again
    // clears it. Label 5 has no digit and is reached by mouse or arrow keys.
    if (key >= Qt::Key_6 && key <= Qt::Key_9) {
        const int l = key - Qt::Key_6 + 1;
        userSet(l == m_label ? 0 : l);
    } else if (key == Qt::Key_0 || key == Qt::Key_Backspace || key == Qt::Key_Delete) {
        userSet(0);
    } else if (key == Qt::Key_Left || key == Qt::Key_Right) {
        // Arrows move through the visual order, not the label numbers. Label 0 is at position 5,
        // so Left from it gives label 5 and Right stays put. The label is always found while it is
        // kept within 0 to 5.
        const int at = int(std::find(std::begin(kLabelOrder), std::end(kLabelOrder), m_label)
                           - std::begin(kLabelOrder));
        const int next = std::clamp(at + (key == Qt::Key_Left ? -1 : 1), 0, 5);
        userSet(kLabelOrder[next]);
    } else {
        return QWidget::keyPressEvent(event);
    }
    event->accept();
}

// A label outside 1 to 5 is drawn as the empty swatch. The painter's state is saved and restored
// because callers go on painting with it.
void ColorLabelPicker::paintSwatch(QPainter *painter, const QRectF &rect, int label, bool selected,
                                   bool enabled)
{
    if (!painter)
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    const qreal width = selected ? 1.5 : 1.0;
    // The half-pixel inset puts the centre of a 1-pixel pen on pixel centres, which keeps the
    // antialiased border sharp.
    const QRectF box = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    if (label >= 1 && label <= 5) {
        // Disabling fades only the fill; the border and the empty swatch look the same either way.
        QColor fill = Theme::labelColor(label);
        if (!enabled)
            fill.setAlpha(90);
        painter->setPen(QPen(Theme::color(selected ? Theme::textBright : Theme::border), width));
        painter->setBrush(fill);
        painter->drawRoundedRect(box, 3, 3);
    } else {
        painter->setPen(QPen(Theme::color(selected ? Theme::textBright : Theme::borderLight), width));
        painter->setBrush(Theme::color(Theme::input));
        painter->drawRoundedRect(box, 3, 3);
        painter->setPen(QPen(Theme::color(Theme::textDim), 1.2));
        const qreal right = rect.x() + rect.width();
        const qreal bottom = rect.y() + rect.height();
        // The stroke that marks "none" runs from bottom left to top right, in a 16-pixel box from
        // (3.5, 12.5) to (12.5, 3.5).
        painter->drawLine(QPointF(rect.left() + 3.5, bottom - 3.5),
                          QPointF(right - 3.5, rect.top() + 3.5));
    }
    painter->restore();
}

void ColorLabelPicker::paintLabel(QPainter *painter, const QRect &rect, int label, bool showNone)
{
    // Values out of range draw nothing here, whereas paintSwatch would show them as the empty
    // swatch.
    if (!painter || label < 0 || label > 5 || (label == 0 && !showNone))
        return;
    // The largest square that fits, at most 16, centred: a 40 x 12 rectangle gets a 12-pixel
    // swatch 14 pixels from its left.
    const qreal side = std::min({rect.width(), rect.height(), 16});
    const QRectF box(rect.x() + (rect.width() - side) / 2.0, rect.y() + (rect.height() - side) / 2.0,
                     side, side);
    paintSwatch(painter, box, label, false, true);
}

void ColorLabelPicker::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const bool enabled = isEnabled();
    // The empty swatch is never drawn as selected, so with label 0 no swatch is highlighted.
    paintSwatch(&painter, swatchRect(0), 0, false, enabled);
    for (int l = 1; l <= 5; ++l)
        paintSwatch(&painter, swatchRect(l), l, l == m_label, enabled);
    if (hasFocus())
        paintFocusFrame(painter, *this);
}

// ---------------------------------------------------------------- flag

FlagButtons::FlagButtons(QWidget *parent)
    : QWidget(parent)
{
    // The signal names the flag by the kit's short name; register it too.
    qRegisterMetaType<pk::catalog::Flag>("pk::ui::Flag");
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(tr("Flag"));
    setMouseTracking(true);
    Theme::repaintOnChange(this);
}

// Stores the value as given, without emitting changed. A flag that has no button leaves all three
// unselected.
void FlagButtons::setFlag(Flag flag)
{
    if (flag == m_flag)
        return;
    m_flag = flag;
    update();
}

QSize FlagButtons::sizeHint() const
{
    return QSize(70, 24);
}

QSize FlagButtons::minimumSizeHint() const
{
    return sizeHint();
}

QRect FlagButtons::buttonRect(int button) const
{
    // Buttons are 22 wide and 2 apart, so the third ends at 70, the width in sizeHint. The 2-pixel
    // gaps belong to no button.
    return QRect(24 * button, (height() - 22) / 2, 22, 22);
}

int FlagButtons::buttonAt(const QPoint &position) const
{
    for (int b = 0; b < 3; ++b)
        if (buttonRect(b).contains(position))
            return b;
    return -1;
}

void FlagButtons::userSet(Flag flag)
{
    if (flag == m_flag)
        return;
    m_flag = flag;
    update();
    Q_EMIT changed(flag);
}

bool FlagButtons::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const int b = buttonAt(help->pos());
        if (b >= 0) {
            static const char *const names[3] = {QT_TR_NOOP("Picked"), QT_TR_NOOP("Unflagged"),
                                                 QT_TR_NOOP("Rejected")};
            // These letters must match the keys handled in keyPressEvent. They are shown
            // untranslated, while the names are only marked in their table and translated when the
            // tip is shown.
            static const char *const keys[3] = {"P", "U", "X"};
            QToolTip::showText(help->globalPos(),
                               QStringLiteral("%1 (%2)").arg(tr(names[b]), QLatin1String(keys[b])),
                               this, buttonRect(b));
        } else {
            QToolTip::hideText();
        }
        return true;
    }
    return QWidget::event(event);
}

void FlagButtons::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    const int b = buttonAt(event->position().toPoint());
    if (b < 0)
        return;
    const Flag f = kButtonFlags[b];
    // Clicking the active flag returns to Unflagged; clicking Unflagged while it is active changes
    // nothing.
    userSet(f == m_flag ? Unflagged : f);
}

void FlagButtons::mouseMoveEvent(QMouseEvent *event)
{
    const int b = buttonAt(event->position().toPoint());
    if (b != m_hover) {
        m_hover = b;
        update();
    }
}

void FlagButtons::leaveEvent(QEvent *event)
{
    // The reset value is -1, not 0 as for the stars, because 0 is the first button.
    m_hover = -1;
    update();
    QWidget::leaveEvent(event);
}

void FlagButtons::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_P:
        // The letter keys set and do not toggle: P on a picked photo leaves it picked, unlike a
        // click.
        userSet(Picked);
        break;
    case Qt::Key_U:
        userSet(Unflagged);
        break;
    case Qt::Key_X:
        userSet(Rejected);
        break;
    case Qt::Key_Left:
    case Qt::Key_Right: {
        // A value outside the three buttons has no neighbour to move to.
        const int at = buttonOf(m_flag);
        // The ends do not wrap: Left on Picked stays there, Right goes to Unflagged.
        if (at >= 0)
            userSet(kButtonFlags[std::clamp(at + (event->key() == Qt::Key_Left ? -1 : 1), 0, 2)]);
        break;
    }
    default:
        return QWidget::keyPressEvent(event);
    }
    event->accept();
}

void FlagButtons::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const bool enabled = isEnabled();
    for (int b = 0; b < 3; ++b) {
        const Flag f = kButtonFlags[b];
        const bool selected = f == m_flag;
        const QRect r = buttonRect(b);
        const QRectF box = QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5);
        // Selection is tested first, so hovering does not change the look of the active button.
        if (selected) {
            painter.setPen(QPen(Theme::color(Theme::borderLight), 1));
            painter.setBrush(Theme::color(Theme::pressed));
            painter.drawRoundedRect(box, 3, 3);
        } else if (b == m_hover) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(Theme::color(Theme::hover));
            painter.drawRoundedRect(box, 3, 3);
        }
        // The order of the tests matters: an active Unflagged button keeps the normal text colour
        // even when disabled, while Picked and Rejected lose their own colours.
        Theme::ColorRole role = Theme::textDim;
        if (selected && f == Unflagged)
            role = Theme::text;
        else if (!enabled)
            role = Theme::textDisabled;
        else if (selected)
            role = f == Rejected ? Theme::flagReject : Theme::flagPick;
        // The 3-pixel inset leaves a 16-pixel icon inside the 22-pixel button.
        paintIcon(&painter, r.adjusted(3, 3, -3, -3), flagIcon(f), Theme::color(role));
    }
    if (hasFocus())
        paintFocusFrame(painter, *this);
}

void FlagButtons::paintFlag(QPainter *painter, const QRect &rect, Flag flag, bool showNone)
{
    if (!painter || (flag == Unflagged && !showNone))
        return;
    // A centred square of at most 20 pixels: a 30 x 14 rectangle gets a 14-pixel icon 8 pixels
    // from its left.
    const qreal side = std::min({rect.width(), rect.height(), 20});
    const QRectF box(rect.x() + (rect.width() - side) / 2.0, rect.y() + (rect.height() - side) / 2.0,
                     side, side);
    Theme::ColorRole role = Theme::textDim;
    if (flag == Rejected)
        role = Theme::flagReject;
    else if (flag == Picked)
        role = Theme::flagPick;
    paintIcon(painter, box, flagIcon(flag), Theme::color(role));
}

} // namespace pk::ui
