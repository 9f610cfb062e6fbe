// Tab among the text fields of a panel: the walk along the focus chain and
// the commit where a field stands alone.
#include "ui/widgets/fieldtabbing.h"

#include "ui/widgets/typingkeyguard.h"

#include <QApplication>
#include <QWidget>

namespace pk::ui {

namespace {

bool takesTab(const QWidget *widget)
{
    return widget->isVisible() && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus)
           && TypingKeyGuard::isTextInput(widget) && !widget->property(TypingKeyGuard::TextInputProperty).toBool();
}

} // namespace

bool tabAmongTextFields(QWidget *scope, bool next, const std::function<void(QWidget *field)> &commit)
{
    QWidget *field = QApplication::focusWidget();
    if (!scope || !field || !scope->isAncestorOf(field) || !TypingKeyGuard::isTextInput(field))
        return false;
    // The chain is a ring over the whole window; the walk ends at the field
    // at the latest.
    for (QWidget *w = next ? field->nextInFocusChain() : field->previousInFocusChain(); w && w != field;
         w = next ? w->nextInFocusChain() : w->previousInFocusChain()) {
        if (scope->isAncestorOf(w) && takesTab(w) && w->focusProxy() == nullptr) {
            w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    if (commit)
        commit(field);
    return true;
}

} // namespace pk::ui
