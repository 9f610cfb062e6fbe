// The slider row: value rounding and position mapping, gestures, mouse, keys,
// wheel, the inline value editor and painting.
#include "ui/widgets/sliderrow.h"

#include "ui/theme/theme.h"
#include "ui/widgets/fieldtabbing.h"
#include "ui/widgets/gesturetiming_p.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLinearGradient>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace pk::ui {

namespace {

// Turns mouse, key, wheel and typed input into one clamped, rounded number and paints it as label,
// groove, handle and text. The input handlers work out a target value and pass it to
// changeInteractively, which stores it and emits the change; the setters store without emitting.
// m_gestureOpen ties them together: the first real change opens a gesture, and endGesture closes
// it on release, focus loss, timeout or commit. Positions from 0 to 1 link pixels and values
// through positionOf and valueAt. While m_editor is set, a line edit covers the value text and
// eventFilter watches its keys and focus.
constexpr int kNotch = 120;
constexpr double kPowersOfTen[7] = {1.0, 10.0, 100.0, 1000.0, 10000.0, 100000.0, 1000000.0};

// Needs low <= high. A NaN comes out as high, because std::min(high, NaN) returns its first
// argument, so positionOf and valueAt test for NaN before they clamp.
double clampTo(double value, double low, double high)
{
    return std::max(low, std::min(high, value));
}

} // namespace

SliderRow::SliderRow(const QString &label, QWidget *parent)
    : QWidget(parent)
    , m_label(label)
{
    // StrongFocus takes the focus on Tab and click but not on the wheel, so scrolling a panel
    // across the row does not make it start to take wheel events.
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(label);
    m_gestureTimer.setSingleShot(true);
    m_gestureTimer.setInterval(kGestureMs);
    // A run of key or wheel steps has no mouse release to end it, so a pause as long as the
    // interval does.
    connect(&m_gestureTimer, &QTimer::timeout, this, &SliderRow::endGesture);
    Theme::repaintOnChange(this);
    // The value editor is the row's one field (see focusNextPrevChild).
    setTextFieldScope(this);
}

SliderRow::~SliderRow()
{
    // The editor must not commit (and signal) from a row being destroyed.
    if (QLineEdit *editor = m_editor) {
        m_editor = nullptr;
        editor->removeEventFilter(this);
        delete editor;
    }
}

// ---------------------------------------------------------------- values

double SliderRow::rounded(double value) const
{
    // setDecimals keeps m_decimals in 0..6, so the index stays inside the table. With one decimal,
    // 2.25 scales to 22.5, rounds to 23 and gives 2.3. The clamp comes last, so a range end off
    // the grid wins: in 0..0.25, 0.25 rounds to 0.3 and is pulled back to 0.25.
    const double factor = kPowersOfTen[m_decimals];
    const double r = std::round(value * factor) / factor;
    // A value too large to scale keeps its own digits; the clamp still holds.
    return clampTo(std::isfinite(r) ? r : value, m_minimum, m_maximum);
}

// Call this before setValue and setDefaultValue, which clamp to the range in force. With the
// initial 0..100, setValue(5500) stores 100, and a later setRange(2000, 10000) only raises that to
// 2000.
void SliderRow::setRange(double minimum, double maximum)
{
    if (!std::isfinite(minimum) || !std::isfinite(maximum))
        return;
    if (minimum > maximum)
        std::swap(minimum, maximum);
    m_minimum = minimum;
    m_maximum = maximum;
    m_default = clampTo(m_default, m_minimum, m_maximum);
    m_value = rounded(m_value);
    update();
}

void SliderRow::setDecimals(int decimals)
{
    m_decimals = std::clamp(decimals, 0, 6);
    // Digits dropped here do not come back: 1.25 becomes 1.3 at one decimal and stays 1.3 when two
    // are set again.
    m_value = rounded(m_value);
    update();
}

void SliderRow::setStep(double step)
{
    if (!std::isfinite(step))
        return;
    m_step = step > 0.0 ? step : 1.0;
}

void SliderRow::setDefaultValue(double value)
{
    if (!std::isfinite(value))
        return;
    m_default = clampTo(value, m_minimum, m_maximum);
    update();
}

// Emits nothing, so an owner can write a value back from a valueChanged slot without starting a
// loop. An open gesture stays open.
void SliderRow::setValue(double value)
{
    if (!std::isfinite(value))
        return;
    const double v = rounded(value);
    if (v == m_value)
        return;
    m_value = v;
    update();
}

void SliderRow::setLogarithmic(bool on)
{
    m_logarithmic = on;
    update();
}

void SliderRow::setShowPlusSign(bool on)
{
    m_plusSign = on;
    update();
}

void SliderRow::setSuffix(const QString &suffix)
{
    m_suffix = suffix;
    update();
}

void SliderRow::setGradient(const QGradientStops &stops)
{
    m_gradient = stops;
    update();
}

void SliderRow::setLabelWidth(int width)
{
    m_labelWidth = width < 1 ? 0 : width;
    updateGeometry();
    update();
}

void SliderRow::setValueWidth(int width)
{
    m_valueWidth = width < 17 ? 16 : width;
    updateGeometry();
    update();
}

double SliderRow::positionOf(double value) const
{
    if (m_minimum >= m_maximum)
        return 0.0;
    double p;
    // Equal ratios take equal distances: in 10..1000, 100 lies at log(10) / log(100) = 0.5. The
    // std::max keeps the logarithm's argument at 1 or more for values below the minimum.
    if (m_logarithmic && m_minimum > 0.0)
        p = std::log(std::max(m_minimum, value) / m_minimum) / std::log(m_maximum / m_minimum);
    else
        p = (value - m_minimum) / (m_maximum - m_minimum);
    return std::isnan(p) ? 0.0 : clampTo(p, 0.0, 1.0);
}

// Inverse of positionOf: in logarithmic 10..1000, 0.5 gives 10 * 100^0.5 = 100. The last clamp
// catches floating-point error just past an end.
double SliderRow::valueAt(double position) const
{
    const double p = std::isnan(position) ? 0.0 : clampTo(position, 0.0, 1.0);
    double v;
    if (m_logarithmic && m_minimum > 0.0)
        v = m_minimum * std::pow(m_maximum / m_minimum, p);
    else
        v = m_minimum + (m_maximum - m_minimum) * p;
    return clampTo(v, m_minimum, m_maximum);
}

QString SliderRow::valueText() const
{
    QString text = QString::number(m_value, 'f', m_decimals);
    // The test reads the formatted text, not m_value: -0.4 without decimals is stored as -0.0, and
    // anything shown as zero must carry neither a minus nor a plus.
    const bool zero = text.toDouble() == 0.0;
    if (zero && text.startsWith(QLatin1Char('-')))
        text.remove(0, 1);
    if (m_plusSign && m_value > 0.0 && !zero)
        text.prepend(QLatin1Char('+'));
    return text + m_suffix;
}

// ---------------------------------------------------------------- geometry

int SliderRow::grooveLeft() const
{
    return 7 + (m_labelWidth > 0 ? m_labelWidth + 8 : 0);
}

int SliderRow::grooveWidth() const
{
    // With the initial widths grooveLeft is 7 + 84 + 8 = 99, and a 300 px row leaves 300 - 48 - 99
    // - 15 = 138. The floor of 1 keeps the divisor in positionAtX above zero on a very narrow row.
    return std::max(1, width() - m_valueWidth - grooveLeft() - 15);
}

QPointF SliderRow::handleCenter() const
{
    return QPointF(grooveLeft() + grooveWidth() * positionOf(m_value), height() / 2.0);
}

QRect SliderRow::handleHitRect() const
{
    return QRect(qRound(handleCenter().x()) - 8, height() / 2 - 8, 16, 16);
}

QRect SliderRow::valueRect() const
{
    return QRect(width() - m_valueWidth, 0, m_valueWidth, height());
}

QRect SliderRow::labelRect() const
{
    return m_labelWidth > 0 ? QRect(0, 0, m_labelWidth, height()) : QRect();
}

double SliderRow::positionAtX(double x) const
{
    return clampTo((x - grooveLeft()) / grooveWidth(), 0.0, 1.0);
}

QSize SliderRow::sizeHint() const
{
    return QSize(m_labelWidth + m_valueWidth + 120, 22);
}

QSize SliderRow::minimumSizeHint() const
{
    return QSize(m_labelWidth + m_valueWidth + 56, 22);
}

// ---------------------------------------------------------------- gestures

void SliderRow::changeInteractively(double value)
{
    if (!std::isfinite(value))
        return;
    const double v = rounded(value);
    if (v == m_value)
        return;
    if (!m_gestureOpen) {
        // Set before the signal, so a slot that causes another change does not open the gesture
        // twice. m_value still holds the old value here, and a directly connected slot can read it
        // as the state before the gesture.
        m_gestureOpen = true;
        Q_EMIT editingStarted();
    }
    m_value = v;
    update();
    Q_EMIT valueChanged(m_value);
}

void SliderRow::endGesture()
{
    m_gestureTimer.stop();
    if (!m_gestureOpen)
        return;
    // Cleared before the signal: a slot that moves the focus away comes back here through
    // focusOutEvent and must not cause a second editingFinished.
    m_gestureOpen = false;
    Q_EMIT editingFinished();
}

void SliderRow::stepBy(int steps, Qt::KeyboardModifiers modifiers)
{
    double delta = steps * m_step;
    if (modifiers & Qt::ShiftModifier)
        delta *= 10.0;
    if (modifiers & Qt::AltModifier)
        delta *= 0.1;
    // The smallest step is one unit of the last decimal, so a fine step on a
    // row with few decimals still moves.
    const double unit = 1.0 / kPowersOfTen[m_decimals];
    // With no decimals and a step of 1, Alt gives 0.1, which would round back to the old value; it
    // is raised to 1.
    if (std::abs(delta) < unit)
        delta = delta < 0.0 ? -unit : unit;
    changeInteractively(m_value + delta);
    // Every step restarts the countdown, so steps in quick succession share one gesture. A step
    // blocked at a range end with no gesture open has nothing to time.
    if (m_gestureOpen)
        m_gestureTimer.start();
}

// ---------------------------------------------------------------- mouse

void SliderRow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Ends a run of key or wheel steps and stops its timer, which could otherwise close the
    // gesture in the middle of this drag.
    endGesture();
    const QPointF position = event->position();
    m_pressPoint = position.toPoint();
    const int grooveRight = grooveLeft() + grooveWidth() - 1;
    if (valueRect().contains(m_pressPoint)) {
        // No change yet: the release opens the editor, unless a move of 3 px or more turns the
        // press into a drag that counts from the position stored here.
        m_drag = Drag::PressedOnValue;
        m_pressPosition = positionOf(m_value);
    } else if (handleHitRect().contains(m_pressPoint)) {
        m_drag = Drag::Handle;
        // Keeps the handle from jumping to the pointer: caught at 171 with its centre at 168, the
        // offset is -3, and a move to 181 puts the centre at 178.
        m_grabOffset = handleCenter().x() - position.x();
        update();
    } else if (position.x() >= grooveLeft() - 8 && position.x() <= grooveRight + 8) {
        m_drag = Drag::Handle;
        m_grabOffset = 0.0;
        update();
        changeInteractively(valueAt(positionAtX(position.x())));
    }
    event->accept();
}

void SliderRow::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF position = event->position();
    switch (m_drag) {
    case Drag::Handle:
        changeInteractively(valueAt(positionAtX(position.x() + m_grabOffset)));
        break;
    case Drag::Idle: {
        const bool over = handleHitRect().contains(position.toPoint());
        if (over != m_hoverHandle) {
            m_hoverHandle = over;
            update();
        }
        setCursor(valueRect().contains(position.toPoint()) ? Qt::SizeHorCursor : Qt::ArrowCursor);
        break;
    }
    case Drag::PressedOnValue:
        if (std::abs(position.x() - m_pressPoint.x()) < 3.0)
            break;
        m_drag = Drag::ValueDrag;
        Q_FALLTHROUGH();
    case Drag::ValueDrag: {
        // The whole range over the groove's width, never over less than
        // 120 px; Shift makes the drag ten times finer.
        const double factor = (event->modifiers() & Qt::ShiftModifier) ? 0.1 : 1.0;
        // Measured from the press, not from the previous event, so rounding of the value does not
        // add up. On a 138 px groove, 69 px move half the range, or a twentieth of it with Shift.
        const double moved = (position.x() - m_pressPoint.x()) / std::max(grooveWidth(), 120);
        changeInteractively(valueAt(m_pressPosition + factor * moved));
        break;
    }
    }
    event->accept();
}

void SliderRow::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const Drag was = m_drag;
    m_drag = Drag::Idle;
    if (was == Drag::PressedOnValue)
        openEditor(QString());
    else
        endGesture();
    update();
    event->accept();
}

void SliderRow::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QPoint point = event->position().toPoint();
    const bool onLabel = m_labelWidth > 0 && labelRect().contains(point);
    if (event->button() != Qt::LeftButton || !(onLabel || handleHitRect().contains(point))) {
        mousePressEvent(event);
        return;
    }
    m_drag = Drag::Idle;
    endGesture();
    // Sent even when the value already equals the default, and before m_default is read, so a slot
    // can still set another default for this reset.
    Q_EMIT resetRequested();
    changeInteractively(m_default);
    endGesture();
    update();
    event->accept();
}

// ---------------------------------------------------------------- keys and wheel

void SliderRow::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_F2:
        openEditor(QString());
        return;
    case Qt::Key_Home:
    case Qt::Key_End:
        changeInteractively(event->key() == Qt::Key_Home ? m_minimum : m_maximum);
        if (m_gestureOpen)
            m_gestureTimer.start();
        return;
    case Qt::Key_Left:
    case Qt::Key_Down:
        stepBy(-1, event->modifiers());
        return;
    case Qt::Key_Right:
    case Qt::Key_Up:
        stepBy(1, event->modifiers());
        return;
    case Qt::Key_PageUp:
        stepBy(10, event->modifiers());
        return;
    case Qt::Key_PageDown:
        stepBy(-10, event->modifiers());
        return;
    default:
        break;
    }
    const QString text = event->text();
    // The first character of a number opens the editor and becomes its text. Control and Alt
    // combinations go to the base class, which ignores them so that the parent gets them.
    if (text.size() == 1 && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        const QChar c = text.at(0);
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-')
            || c == QLatin1Char('+') || c == QLatin1Char('.') || c == QLatin1Char(',')) {
            openEditor(text);
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

void SliderRow::wheelEvent(QWheelEvent *event)
{
    // An unfocused row lets the surrounding panel scroll.
    if (!hasFocus() || !isEnabled()) {
        event->ignore();
        return;
    }
    int delta = event->angleDelta().y();
    // Some platforms move an Alt+wheel to the horizontal axis.
    if (delta == 0 && (event->modifiers() & Qt::AltModifier))
        delta = event->angleDelta().x();
    // High-resolution wheels and touchpads send parts of a notch; they add
    // up, one step per 120, and the rest waits for the next event.
    m_wheelRemainder += delta;
    // The division truncates toward zero and the remainder keeps its sign: 150 gives one step and
    // leaves 30, -150 gives minus one and leaves -30.
    const int steps = m_wheelRemainder / kNotch;
    m_wheelRemainder -= steps * kNotch;
    // stepBy must not get 0: a zero delta is smaller than one unit and would be raised to a whole
    // unit upwards.
    if (steps != 0)
        stepBy(steps, event->modifiers());
    event->accept();
}

// ---------------------------------------------------------------- focus and state

void SliderRow::focusOutEvent(QFocusEvent *event)
{
    endGesture();
    update();
    QWidget::focusOutEvent(event);
}

void SliderRow::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange)
        update();
    QWidget::changeEvent(event);
}

// ---------------------------------------------------------------- value editor

void SliderRow::openEditor(const QString &initial)
{
    if (m_editor || !isEnabled())
        return;
    endGesture();
    auto *editor = new QLineEdit(this);
    editor->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    const int editorWidth = std::max(m_valueWidth, 60);
    editor->setGeometry(width() - editorWidth, 1, editorWidth, std::max(1, height() - 2));
    if (initial.isEmpty()) {
        editor->setText(valueText());
        editor->selectAll();
    } else {
        editor->setText(initial);
    }
    editor->installEventFilter(this);
    // Set before show and setFocus, because the focus change delivers events at once, and
    // eventFilter and paintEvent both test m_editor.
    m_editor = editor;
    editor->show();
    editor->setFocus(Qt::OtherFocusReason);
    update();
}

void SliderRow::closeEditor(bool commit)
{
    QLineEdit *editor = m_editor;
    if (!editor)
        return;
    // Cleared first: hiding the editor takes its focus, and a focus-out handled with m_editor
    // still set would enter this method again.
    m_editor = nullptr;
    // Read before hide() drops the focus. An editor closed by its own focus-out has already lost
    // it, so the row does not pull the focus back from the widget the user went to.
    const bool hadFocus = editor->hasFocus();
    QString text = editor->text();
    editor->removeEventFilter(this);
    editor->hide();
    // Deleted later: this runs inside the editor's own event handling. It
    // stays a child until then, so a row destroyed first takes it along.
    editor->deleteLater();
    if (commit)
        commitTyped(text);
    if (hadFocus)
        setFocus(Qt::OtherFocusReason);
    update();
}

void SliderRow::commitTyped(QString text)
{
    text = text.trimmed();
    const QString suffix = m_suffix.trimmed();
    // With the suffix " K", both "5500 K" and "5500k" leave 5500, so the text that valueText put
    // into the editor can be read back.
    if (!suffix.isEmpty() && text.endsWith(suffix, Qt::CaseInsensitive))
        text.chop(suffix.size());
    text = text.trimmed();
    // Without a dot, a comma is the decimal separator: "1,5" becomes "1.5".
    if (!text.contains(QLatin1Char('.')))
        text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double typed = QLocale::c().toDouble(text, &ok);
    if (ok && std::isfinite(typed)) {
        // A number outside the range is clamped, and one equal to the present value sends no
        // signal.
        changeInteractively(typed);
        endGesture();
    }
}

// Qt passes a child's Tab up to its parent's focusNextPrevChild, so a Tab pressed in the editor
// arrives here as well as one pressed on the row itself.
bool SliderRow::focusNextPrevChild(bool next)
{
    if (m_editor && m_editor->hasFocus()) {
        // Tab from the editor would hand the focus to whatever follows in
        // the window, and the next digit typed to a window shortcut (a
        // rating, a label). The editor is the row's one field: Tab commits
        // and stays.
        const bool kept = tabAmongTextFields(this, next, [this](QWidget *) {
            if (!m_editor)
                return;
            commitTyped(m_editor->text());
            // A change of the value by the row's owner may close the editor.
            if (m_editor) {
                m_editor->setText(valueText());
                m_editor->selectAll();
            }
        });
        if (kept)
            return true;
        // In a modal dialog the Tab moves on as Qt moves it, from the row:
        // the editor, made later than the dialog's other controls, stands in
        // for the row, and leaving it commits it.
        setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    }
    return QWidget::focusNextPrevChild(next);
}

bool SliderRow::eventFilter(QObject *watched, QEvent *event)
{
    if (m_editor && watched == m_editor) {
        switch (event->type()) {
        case QEvent::ShortcutOverride:
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key != Qt::Key_Escape && key != Qt::Key_Return && key != Qt::Key_Enter)
                break;
            // Accepting the override makes Qt deliver the key as a press instead of running a
            // window shortcut. The editor closes only on that press; closing at the override would
            // remove it before the press arrives.
            event->accept();
            if (event->type() == QEvent::KeyPress)
                closeEditor(key != Qt::Key_Escape);
            // Consumed, so that a dialog around the row does not close on Escape or press its
            // default button on Return.
            return true;
        }
        case QEvent::FocusOut:
            // The editor's own context menu takes the focus for a while;
            // that is no end of the edit.
            if (static_cast<QFocusEvent *>(event)->reason() != Qt::PopupFocusReason)
                closeEditor(true);
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------- painting

void SliderRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const bool enabled = isEnabled();
    const int h = height();
    const double centerY = h / 2.0;

    if (m_labelWidth > 0) {
        painter.setFont(font());
        painter.setPen(Theme::color(!enabled ? Theme::textDisabled
                                    : hasFocus() ? Theme::text
                                                 : Theme::textDim));
        const QString shown = fontMetrics().elidedText(m_label, Qt::ElideRight, m_labelWidth);
        painter.drawText(QRect(0, 0, m_labelWidth, h), Qt::AlignLeft | Qt::AlignVCenter, shown);
    }

    const double left = grooveLeft();
    const double span = grooveWidth();
    const QPointF handle = handleCenter();
    if (!m_gradient.isEmpty()) {
        QLinearGradient gradient(left, 0.0, left + span, 0.0);
        gradient.setStops(m_gradient);
        if (!enabled)
            painter.setOpacity(0.4);
        painter.setPen(QPen(Theme::color(Theme::border), 1.0));
        painter.setBrush(gradient);
        // The gradient runs from left to left + span exactly, so the colour at a stop of 0.5 lies
        // under the handle at position 0.5; the 2 px overhang on both sides repeats the end
        // colours.
        painter.drawRoundedRect(QRectF(left - 2.0, centerY - 2.5, span + 4.0, 5.0), 2.5, 2.5);
        // The opacity would otherwise also dim the handle and the value text, which have their own
        // disabled colours.
        painter.setOpacity(1.0);
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::color(Theme::sliderGroove));
        painter.drawRoundedRect(QRectF(left - 2.0, centerY - 1.5, span + 4.0, 3.0), 1.5, 1.5);
        const double defaultX = left + span * positionOf(m_default);
        // The accent bar joins default and value in either direction: in 0..100 with default 0,
        // the value 50 on a 138 px groove paints from 99 to 168.
        if (enabled && std::abs(handle.x() - defaultX) > 0.5) {
            painter.setBrush(Theme::color(Theme::accent));
            const double from = std::min(defaultX, handle.x());
            painter.drawRoundedRect(QRectF(from, centerY - 1.5, std::abs(handle.x() - defaultX), 3.0),
                                    1.5, 1.5);
        }
    }

    if (hasFocus() && enabled) {
        painter.setPen(QPen(Theme::color(Theme::accent), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(handle, 7.5, 7.5);
    }

    painter.setPen(QPen(Theme::color(Theme::border), 1.0));
    // m_hoverHandle is updated only while no drag runs, so m_drag keeps the handle bright when the
    // pointer leaves it during a drag.
    painter.setBrush(Theme::color(!enabled ? Theme::textDisabled
                                  : (m_drag == Drag::Handle || m_hoverHandle) ? Theme::textBright
                                                                              : Theme::sliderHandle));
    painter.drawEllipse(handle, 5.5, 5.5);

    if (!m_editor) {
        painter.setFont(font());
        painter.setPen(Theme::color(enabled ? Theme::text : Theme::textDisabled));
        painter.drawText(QRect(width() - m_valueWidth, 0, m_valueWidth - 2, h),
                         Qt::AlignRight | Qt::AlignVCenter, valueText());
    }
}

// ---------------------------------------------------------------- gradients

QGradientStops SliderRow::hueStops()
{
    QGradientStops stops;
    // Steps of 30 degrees need 13 stops to close the circle, and % 360 turns the last hue, 360,
    // into 0, since fromHsv takes 0 to 359. Stops at the two ends alone would both be red and give
    // one flat colour.
    for (int i = 0; i <= 12; ++i)
        stops.append({i / 12.0, QColor::fromHsv((30 * i) % 360, 200, 220)});
    return stops;
}

QGradientStops SliderRow::temperatureStops()
{
    // The middle stop has saturation 0, so its hue has no effect: it is a neutral grey at the
    // centre of the groove.
    return {{0.0, QColor::fromHsv(218, 190, 215)},
            {0.5, QColor::fromHsv(0, 0, 205)},
            {1.0, QColor::fromHsv(48, 205, 232)}};
}

QGradientStops SliderRow::tintStops()
{
    return {{0.0, QColor::fromHsv(128, 170, 185)},
            {0.5, QColor::fromHsv(0, 0, 205)},
            {1.0, QColor::fromHsv(300, 170, 205)}};
}

} // namespace pk::ui
