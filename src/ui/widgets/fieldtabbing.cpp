// Tab among the text fields of a panel: which panel a field belongs to, the
// walk along the focus chain, and the commit where a field stands alone.
#include "ui/widgets/fieldtabbing.h"

#include "ui/widgets/panelsection.h"
#include "ui/widgets/typingkeyguard.h"

#include <QAbstractItemDelegate>
#include <QAbstractItemView>
#include <QApplication>
#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTextEdit>
#include <QWidget>

namespace pk::ui {

namespace {

// The property that makes a widget a panel.
constexpr const char *kScopeProperty = "pkTextFieldScope";

bool takesTab(const QWidget *widget)
{
    return widget->isVisible() && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus)
           && TypingKeyGuard::isTextInput(widget) && !widget->property(TypingKeyGuard::TextInputProperty).toBool();
}

// A Tab the field spends on itself: a tab character typed, or the next
// section of a date.
bool keepsTab(const QWidget *field, bool next)
{
    if (const auto *text = qobject_cast<const QTextEdit *>(field))
        return !text->tabChangesFocus();
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(field))
        return !plain->tabChangesFocus();
    if (const auto *date = qobject_cast<const QDateTimeEdit *>(field))
        return next ? date->currentSectionIndex() + 1 < date->sectionCount() : date->currentSectionIndex() > 0;
    return false;
}

// The item view whose editor the field is: a view keeps its editors on its
// viewport.
QAbstractItemView *editingView(const QWidget *field)
{
    QWidget *viewport = field->parentWidget();
    auto *view = viewport ? qobject_cast<QAbstractItemView *>(viewport->parentWidget()) : nullptr;
    return view && view->viewport() == viewport ? view : nullptr;
}

// Keeps a key press from going on to the parents of the field it was sent to.
class KeyStop : public QObject
{
public:
    explicit KeyStop(const QKeyEvent *press)
        : m_press(press)
    {
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event != m_press)
            return false;
        event->accept();
        return true;
    }

private:
    const QKeyEvent *m_press;
};

} // namespace

bool tabKeepsToTextFields(const QWidget *field)
{
    return field && !field->window()->isModal();
}

QWidget *textFieldScope(QWidget *field)
{
    if (!field)
        return nullptr;
    QWidget *w = field->parentWidget();
    for (; w && !w->isWindow(); w = w->parentWidget()) {
        if (qobject_cast<const PanelSection *>(w) || w->property(kScopeProperty).toBool())
            return w;
    }
    return w ? w : field;
}

bool tabPassesThePanel(QWidget *field)
{
    return field && (textFieldScope(field) == field->window() || editingView(field));
}

void setTextFieldScope(QWidget *panel)
{
    if (panel)
        panel->setProperty(kScopeProperty, true);
}

void commitTextField(QWidget *field)
{
    if (!TypingKeyGuard::isTextInput(field) || field->property(TypingKeyGuard::TextInputProperty).toBool())
        return;
    if (qobject_cast<QTextEdit *>(field) || qobject_cast<QPlainTextEdit *>(field))
        return;
    if (QAbstractItemView *view = editingView(field)) {
        // Return would also close the editor and leave the keys to the view.
        if (QAbstractItemDelegate *delegate = view->itemDelegateForIndex(view->currentIndex()))
            Q_EMIT delegate->commitData(field);
        return;
    }
    // A Return the field ignores goes on to its parents, and a dialog takes
    // it for its default button: the parent stops it.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    KeyStop stop(&press);
    QPointer<QWidget> parent = field->parentWidget();
    if (parent)
        parent->installEventFilter(&stop);
    QCoreApplication::sendEvent(field, &press);
    if (parent)
        parent->removeEventFilter(&stop);
}

bool tabFromTextField(bool next)
{
    QWidget *field = QApplication::focusWidget();
    if (!TypingKeyGuard::isTextInput(field) || keepsTab(field, next))
        return false;
    return tabAmongTextFields(textFieldScope(field), next, &commitTextField);
}

bool tabAmongTextFields(QWidget *scope, bool next, const std::function<void(QWidget *field)> &commit)
{
    QWidget *field = QApplication::focusWidget();
    if (!scope || !field || !(scope == field || scope->isAncestorOf(field)) || !TypingKeyGuard::isTextInput(field)
        || !tabKeepsToTextFields(field))
        return false;
    // The chain is a ring over the whole window; the walk ends at the field
    // at the latest.
    for (QWidget *w = next ? field->nextInFocusChain() : field->previousInFocusChain(); w && w != field;
         w = next ? w->nextInFocusChain() : w->previousInFocusChain()) {
        if (scope->isAncestorOf(w) && takesTab(w) && w->focusProxy() == nullptr) {
            w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            // As Qt's own Tab does in a scrolled panel.
            for (QWidget *p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget()) {
                if (auto *area = qobject_cast<QScrollArea *>(p)) {
                    area->ensureWidgetVisible(w);
                    break;
                }
            }
            return true;
        }
    }
    if (commit)
        commit(field);
    return true;
}

} // namespace pk::ui
