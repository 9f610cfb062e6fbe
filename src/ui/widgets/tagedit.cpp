// Chips, typing with separators, completion and painting of the keyword editor.
#include "ui/widgets/tagedit.h"

#include "ui/theme/icons.h"
#include "ui/theme/theme.h"
#include "ui/widgets/flowlayout.h"
#include "ui/widgets/typingkeyguard.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCompleter>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QStringListModel>

#include <algorithm>
#include <utility>

namespace pk::ui {

namespace {

// Comma, semicolon and line feed end a keyword. Splitting and finding the
// last separator each keep their own instance.
const QRegularExpression &splitSeparators()
{
    static const QRegularExpression separators(QStringLiteral("[,;\\n]"));
    return separators;
}

const QRegularExpression &lastSeparator()
{
    static const QRegularExpression separators(QStringLiteral("[,;\\n]"));
    return separators;
}

constexpr int kChipHeight = 20;
constexpr int kChipTextLimit = 180;

} // namespace

// ---- TagChip ----

TagChip::TagChip(std::function<void()> remove, const QString &tag, QWidget *parent)
    : QWidget(parent)
    , m_remove(std::move(remove))
    , m_tag(tag)
{
    setFocusPolicy(Qt::TabFocus);
    // Part of the field: Backspace and Delete take the chip away, and no
    // window shortcut may have them first.
    setProperty(TypingKeyGuard::TextInputProperty, true);
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    setAccessibleName(tag);
    setToolTip(tag);
    Theme::repaintOnChange(this);
}

QRect TagChip::closeBox() const
{
    return QRect(width() - 17, (height() - 14) / 2, 14, 14);
}

QSize TagChip::sizeHint() const
{
    const int advance = QFontMetrics(Theme::font()).horizontalAdvance(m_tag);
    return QSize(std::min(advance, kChipTextLimit) + 27, kChipHeight);
}

QSize TagChip::minimumSizeHint() const
{
    return QSize(38, kChipHeight);
}

void TagChip::mouseMoveEvent(QMouseEvent *event)
{
    const bool over = closeBox().contains(event->position().toPoint());
    if (over != m_overClose) {
        m_overClose = over;
        update();
    }
    QWidget::mouseMoveEvent(event);
}

void TagChip::leaveEvent(QEvent *event)
{
    m_overClose = false;
    update();
    QWidget::leaveEvent(event);
}

void TagChip::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    const QRect hit = closeBox().adjusted(-2, -2, 2, 2);
    if (event->button() == Qt::LeftButton && hit.contains(event->position().toPoint()) && m_remove)
        m_remove();
}

void TagChip::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) {
        if (m_remove)
            m_remove();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TagChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Theme::color(hasFocus() ? Theme::accent : Theme::borderLight), 1));
    painter.setBrush(Theme::color(underMouse() ? Theme::hover : Theme::panelHeader));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);

    const QFont font = Theme::font();
    painter.setFont(font);
    painter.setPen(Theme::color(isEnabled() ? Theme::text : Theme::textDisabled));
    const QRect textRect(6, 0, width() - 25, height());
    const QString shown =
        QFontMetrics(font).elidedText(m_tag, Qt::ElideRight, std::max(0, textRect.width()));
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);

    Icons::paint(&painter, QRectF(closeBox().adjusted(2, 2, -2, -2)), QStringLiteral("close"),
                 Theme::color(m_overClose ? Theme::textBright : Theme::textDim));
}

// ---- TagEdit ----

TagEdit::TagEdit(QWidget *parent)
    : QWidget(parent)
{
    m_layout = new FlowLayout(this, 3, 4, 3);
    m_layout->setStretchLast(true);

    m_input = new QLineEdit(this);
    m_input->setFrame(false);
    m_input->setStyleSheet(
        QStringLiteral("QLineEdit { border: none; background: transparent; padding: 0px; }"));
    m_input->setMinimumWidth(64);
    m_input->setFixedHeight(20);
    m_input->setAccessibleName(tr("Add keyword"));
    m_input->installEventFilter(this);
    m_layout->addWidget(m_input);
    setFocusProxy(m_input);
    setMouseTracking(true);

    m_completionModel = new QStringListModel(this);
    m_completer = new QCompleter(m_completionModel, this);
    m_completer->setCaseSensitivity(Qt::CaseInsensitive);
    m_completer->setCompletionMode(QCompleter::PopupCompletion);
    m_completer->setFilterMode(Qt::MatchContains);
    m_input->setCompleter(m_completer);

    connect(m_input, &QLineEdit::textChanged, this, &TagEdit::onTextChanged);
    connect(m_input, &QLineEdit::textEdited, this, &TagEdit::updateCompletions);
    // With a candidate highlighted in the open popup, Return reaches the input
    // first and the completer then activates the candidate; committing on both
    // paths would add the typed prefix as a second keyword.
    connect(m_input, &QLineEdit::returnPressed, this, [this] {
        const QAbstractItemView *popup = m_completer->popup();
        if (!popup->isVisible() || !popup->currentIndex().isValid())
            commitText();
    });
    // The input connects to the same signal when it gains focus, after this
    // connection, and puts the chosen text back; it is taken out once control
    // returns to the event loop.
    connect(m_completer, qOverload<const QString &>(&QCompleter::activated), this,
            [this](const QString &text) {
                dropTypedWord();
                addTags(text);
                QMetaObject::invokeMethod(
                    this,
                    [this, text] {
                        if (m_input->text() == text)
                            setInputText(QString());
                    },
                    Qt::QueuedConnection);
            });

    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    Theme::repaintOnChange(this);
}

TagEdit::~TagEdit()
{
    // The input loses the focus while the children go; nothing may be
    // committed from a half-destroyed editor.
    m_input->removeEventFilter(this);
}

void TagEdit::setTags(const QStringList &tags)
{
    QStringList taken;
    for (const QString &tag : tags) {
        const QString trimmed = tag.trimmed();
        if (trimmed.isEmpty() || taken.contains(trimmed, Qt::CaseInsensitive))
            continue;
        taken.append(trimmed);
    }
    if (taken == m_tags)
        return;
    m_tags = taken;
    rebuildChips();
}

void TagEdit::setCompletionProvider(CompletionProvider provider)
{
    m_provider = std::move(provider);
}

void TagEdit::addSuggestionButton(QAbstractButton *button)
{
    // The press that clicks a suggestion takes the focus (to the button or
    // to a scrolled panel around it) before the button sees it, and the
    // focus-out would add the half-typed word beside the suggestion meant
    // to replace it; the filter notes the press in time to hold that.
    button->installEventFilter(this);
    connect(button, &QAbstractButton::clicked, this, [this] {
        const bool refocus = m_suggestionPressed && m_pressedWhileTyping;
        dropTypedWord();
        if (refocus && isEnabled())
            m_input->setFocus(Qt::OtherFocusReason);
    });
}

void TagEdit::dropTypedWord()
{
    setInputText(QString());
    m_completionModel->setStringList(QStringList());
    if (m_completer->popup()->isVisible())
        m_completer->popup()->hide();
}

void TagEdit::commitAfterFocusOut()
{
    m_leaving = false;
    if (m_input->hasFocus())
        return;
    if (m_suggestionPressed && QGuiApplication::mouseButtons().testFlag(Qt::LeftButton)) {
        m_commitHeld = true;
        return;
    }
    commitText();
}

void TagEdit::suggestionPressEnded()
{
    m_suggestionPressed = false;
    m_pressedWhileTyping = false;
    if (!m_commitHeld)
        return;
    // A click has dropped the word by now; released elsewhere, the press
    // left the field as any click on another widget does.
    m_commitHeld = false;
    if (!m_input->hasFocus())
        commitText();
}

void TagEdit::setPlaceholderText(const QString &text)
{
    m_input->setPlaceholderText(text);
}

void TagEdit::setInputText(const QString &text)
{
    m_suppress = true;
    m_input->setText(text);
    m_suppress = false;
}

void TagEdit::addTags(const QString &text)
{
    QStringList added;
    const QStringList parts = text.split(splitSeparators(), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        const QString keyword = part.simplified();
        if (keyword.isEmpty() || m_tags.contains(keyword, Qt::CaseInsensitive)
            || added.contains(keyword, Qt::CaseInsensitive))
            continue;
        added.append(keyword);
    }
    setInputText(QString());
    m_completionModel->setStringList(QStringList());
    if (added.isEmpty())
        return;
    m_tags.append(added);
    rebuildChips();
    Q_EMIT tagsAdded(added);
}

void TagEdit::removeTag(const QString &tag)
{
    // A copy: the argument may be an element of the list it is removed from.
    const QString removed = tag;
    const qsizetype index = m_tags.indexOf(removed);
    if (index < 0)
        return;
    m_tags.removeAt(index);
    rebuildChips();
    m_input->setFocus(Qt::OtherFocusReason);
    Q_EMIT tagRemoved(removed);
}

void TagEdit::commitText()
{
    const QString text = m_input->text();
    if (text.trimmed().isEmpty()) {
        if (!text.isEmpty())
            setInputText(QString());
        return;
    }
    addTags(text);
}

void TagEdit::onTextChanged(const QString &text)
{
    if (m_suppress)
        return;
    const qsizetype last = text.lastIndexOf(lastSeparator());
    if (last < 0)
        return;
    addTags(text.left(last));
    const QString rest = text.mid(last + 1).trimmed();
    if (!rest.isEmpty())
        setInputText(rest);
}

void TagEdit::updateCompletions(const QString &text)
{
    if (!m_provider)
        return;
    const QString typed = text.trimmed();
    m_completionModel->setStringList(typed.isEmpty() ? QStringList() : m_provider(typed));
}

void TagEdit::rebuildChips()
{
    // Showing a child activates its parent's layout at once; with the layout
    // off while the chips come and go, it runs once at the end, not per chip.
    m_layout->setEnabled(false);
    for (TagChip *chip : std::as_const(m_chips)) {
        m_layout->removeWidget(chip);
        chip->hide();
        chip->deleteLater();
    }
    m_chips.clear();
    m_layout->removeWidget(m_input);

    m_chips.reserve(m_tags.size());
    for (const QString &tag : std::as_const(m_tags)) {
        auto *chip = new TagChip([this, tag] { removeTag(tag); }, tag, this);
        m_layout->addWidget(chip);
        chip->show();
        m_chips.append(chip);
    }
    m_layout->addWidget(m_input);

    for (qsizetype i = 0; i + 1 < m_chips.size(); ++i)
        setTabOrder(m_chips[i], m_chips[i + 1]);
    if (!m_chips.isEmpty())
        setTabOrder(m_chips.last(), m_input);

    m_layout->setEnabled(true);
    m_layout->invalidate();
    m_layout->activate();
    updateGeometry();
    update();
}

bool TagEdit::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_input) {
        switch (event->type()) {
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Backspace
                && m_input->text().isEmpty() && !m_tags.isEmpty()) {
                removeTag(m_tags.last());
                return true;
            }
            break;
        case QEvent::FocusOut: {
            // Text typed and left for another widget is meant as keywords,
            // as the other fields of a form keep what was typed in them. It
            // becomes chips once the focus has settled, since the widgets
            // around may be going away. The completion popup takes the focus
            // only for a while, and a window left for another keeps the text
            // for the user's return.
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason) {
                m_leaving = true;
                QMetaObject::invokeMethod(this, &TagEdit::commitAfterFocusOut, Qt::QueuedConnection);
            }
            update();
            break;
        }
        case QEvent::FocusIn:
            update();
            break;
        default:
            break;
        }
    } else if (qobject_cast<QAbstractButton *>(watched)) {
        // Only suggestion buttons are watched besides the input. The focus
        // has moved by the time a press gets here, and the commit of the
        // focus-out comes on a later turn of the event loop.
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
                m_suggestionPressed = true;
                m_pressedWhileTyping = m_leaving || m_input->hasFocus();
            }
            break;
        case QEvent::MouseButtonRelease:
            // The button clicks after this filter; the press ends once it has.
            if (m_suggestionPressed && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
                QMetaObject::invokeMethod(this, &TagEdit::suggestionPressEnded, Qt::QueuedConnection);
            break;
        case QEvent::Hide:
            // A button hidden under the mouse sees no release.
            if (m_suggestionPressed)
                QMetaObject::invokeMethod(this, &TagEdit::suggestionPressEnded, Qt::QueuedConnection);
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TagEdit::mousePressEvent(QMouseEvent *event)
{
    m_input->setFocus(Qt::MouseFocusReason);
    event->accept();
}

void TagEdit::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Theme::color(m_input->hasFocus() ? Theme::accent : Theme::borderLight), 1));
    painter.setBrush(Theme::color(Theme::input));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
}

QSize TagEdit::sizeHint() const
{
    return QSize(160, heightForWidth(std::max(160, width())));
}

QSize TagEdit::minimumSizeHint() const
{
    return QSize(96, 26);
}

bool TagEdit::hasHeightForWidth() const
{
    return true;
}

int TagEdit::heightForWidth(int width) const
{
    return std::max(26, m_layout->heightForWidth(width));
}

} // namespace pk::ui
