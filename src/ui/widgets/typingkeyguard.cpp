// The typing-key guard: which widgets count as text inputs, which keys are
// theirs, and the application filter that claims those keys for them.
#include "ui/widgets/typingkeyguard.h"

#include "ui/widgets/fieldtabbing.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace pk::ui {

TypingKeyGuard::TypingKeyGuard(QObject *parent)
    : QObject(parent)
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->installEventFilter(this);
}

TypingKeyGuard::~TypingKeyGuard()
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

bool TypingKeyGuard::isTextInput(const QWidget *widget)
{
    if (!widget)
        return false;
    if (const auto *line = qobject_cast<const QLineEdit *>(widget))
        return !line->isReadOnly();
    if (const auto *text = qobject_cast<const QTextEdit *>(widget))
        return !text->isReadOnly();
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(widget))
        return !plain->isReadOnly();
    if (const auto *spin = qobject_cast<const QAbstractSpinBox *>(widget))
        return !spin->isReadOnly();
    if (const auto *combo = qobject_cast<const QComboBox *>(widget))
        return combo->isEditable();
    return widget->property(TextInputProperty).toBool();
}

bool TypingKeyGuard::isTypingKey(const QKeyEvent *event)
{
    // Shift types capitals and symbols; the keypad and the group switch
    // (AltGr on some layouts) type too. Ctrl, Alt and Meta make commands.
    const Qt::KeyboardModifiers typing = Qt::ShiftModifier | Qt::KeypadModifier | Qt::GroupSwitchModifier;
    if (event->modifiers() & ~typing)
        return false;
    switch (event->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        return true;
    default:
        break;
    }
    // Qt's key codes below Escape are the characters themselves.
    if (event->key() > 0 && event->key() < Qt::Key_Escape)
        return true;
    const QString text = event->text();
    return !text.isEmpty() && text.at(0).isPrint();
}

namespace {

// The list a completer shows over the field; it hands the field its keys
// itself, past the application's filters.
bool isCompletionListOf(const QWidget *field, const QObject *watched)
{
    const QCompleter *completer = nullptr;
    if (const auto *line = qobject_cast<const QLineEdit *>(field))
        completer = line->completer();
    else if (const auto *combo = qobject_cast<const QComboBox *>(field))
        completer = combo->completer();
    QWidget *list = completer ? completer->popup() : nullptr;
    return list && list->isVisible() && watched->isWidgetType()
           && (list == watched || list->isAncestorOf(static_cast<const QWidget *>(watched)));
}

bool takeTab(QObject *watched, QKeyEvent *key)
{
    // The modifiers with which Qt moves the focus.
    if ((key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab)
        || (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        return false;
    QWidget *field = QApplication::focusWidget();
    // In a modal dialog the Tab is Qt's, the completion list's included.
    if (!TypingKeyGuard::isTextInput(field) || !tabKeepsToTextFields(field))
        return false;
    // In a panel, Qt's own path reaches the panel, which keeps the Tab
    // among its fields after the field had the key.
    if (!tabPassesThePanel(field))
        return false;
    const bool fromList = watched != field && isCompletionListOf(field, watched);
    if (watched != field && !fromList)
        return false;
    const bool next = key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier);
    if (fromList) {
        // The Tab ends the completion, as it does where Qt moves the focus.
        static_cast<QWidget *>(watched)->window()->hide();
    }
    if (!tabFromTextField(next))
        return false;
    key->accept();
    return true;
}

} // namespace

bool TypingKeyGuard::eventFilter(QObject *watched, QEvent *event)
{
    // Runs for every event of the application: the type test comes first.
    if (event->type() == QEvent::KeyPress)
        return takeTab(watched, static_cast<QKeyEvent *>(event));
    if (event->type() != QEvent::ShortcutOverride || !watched->isWidgetType())
        return false;
    // The override goes to the focus widget, the field itself.
    if (!isTextInput(static_cast<QWidget *>(watched)) || !isTypingKey(static_cast<QKeyEvent *>(event)))
        return false;
    // Accepted, the override keeps the shortcut map away and the key comes
    // to the field as a key press.
    event->accept();
    return true;
}

} // namespace pk::ui
