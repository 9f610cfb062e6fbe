// The one way an action is made: named, shortcuts read as portable text, the
// window shortcut context, a menu place and a handler.
#include "ui/shell/actionbuilder.h"

#include "ui/theme/icons.h"

#include <QAction>
#include <QObject>
#include <QtDebug>

namespace pk::ui {

ActionBuilder::ActionBuilder(QObject *owner, const QString &namePrefix)
    : m_owner(owner)
    , m_prefix(namePrefix)
{
}

// Only the object is made here. The returned declaration holds this builder and the new action,
// and its chained calls change them directly, so there is no closing call to make.
ActionBuilder::Declaration ActionBuilder::add(const QString &id, const QString &text)
{
    const QString name = m_prefix + id;
    if (m_byName.contains(name))
        qWarning("ActionBuilder: the action \"%s\" is declared twice", qPrintable(name));
    auto *created = new QAction(text, m_owner);
    created->setObjectName(name);
    created->setShortcutContext(Qt::WindowShortcut);
    // The hash answers look-ups by whole name, while the list beside it keeps the order that a
    // hash loses.
    m_byName.insert(name, created);
    m_names.append(name);
    return Declaration(this, created);
}

void ActionBuilder::addSeparator(const QString &menu, const QString &submenu)
{
    // Separators share one list with the places that menu() adds, so the sequence of calls is the
    // sequence of entries.
    m_contributions.append({menu, submenu, nullptr});
}

QAction *ActionBuilder::action(const QString &id) const
{
    return m_byName.value(m_prefix + id, nullptr);
}

QAction *ActionBuilder::named(const QString &objectName) const
{
    return m_byName.value(objectName, nullptr);
}

QList<QKeySequence> ActionBuilder::keys(const QStringList &portable)
{
    QList<QKeySequence> sequences;
    for (const QString &text : portable)
        sequences << QKeySequence::fromString(text, QKeySequence::PortableText);
    return sequences;
}

ActionBuilder::Declaration &ActionBuilder::Declaration::keys(std::initializer_list<const char *> portable)
{
    QStringList texts;
    for (const char *text : portable)
        texts << QLatin1String(text);
    return keys(texts);
}

ActionBuilder::Declaration &ActionBuilder::Declaration::keys(const QStringList &portable)
{
    // The class name in front is needed: a plain keys(portable) would pick this same overload and
    // recurse without end.
    return keys(ActionBuilder::keys(portable));
}

ActionBuilder::Declaration &ActionBuilder::Declaration::keys(const QList<QKeySequence> &sequences)
{
    QList<QKeySequence> kept;
    for (const QKeySequence &sequence : sequences) {
        // Text that yields no sequence, such as "", would otherwise take a place in the list, and
        // in first position it would become the primary shortcut.
        if (!sequence.isEmpty())
            kept << sequence;
    }
    // Replaces the whole list, so a second keys() call on the same action drops the shortcuts of
    // the first.
    m_action->setShortcuts(kept);
    return *this;
}

ActionBuilder::Declaration &ActionBuilder::Declaration::context(Qt::ShortcutContext context)
{
    m_action->setShortcutContext(context);
    return *this;
}

ActionBuilder::Declaration &ActionBuilder::Declaration::menu(const QString &menu, const QString &submenu)
{
    // Appends without looking for an earlier entry; calling menu() twice gives the action two
    // places.
    m_builder->m_contributions.append({menu, submenu, m_action});
    return *this;
}

ActionBuilder::Declaration &ActionBuilder::Declaration::onTriggered(Handler handler)
{
    // An empty handler is not connected, since calling an empty std::function throws. The owner as
    // context ends the connection when the owner is destroyed.
    if (handler)
        QObject::connect(m_action, &QAction::triggered, m_builder->m_owner, [handler = std::move(handler)] { handler(); });
    return *this;
}

ActionBuilder::Declaration &ActionBuilder::Declaration::onToggled(ToggleHandler handler)
{
    // Uses triggered, not toggled, so the handler runs when the user picks the action but not when
    // code calls setChecked, as checkable() does.
    if (handler)
        QObject::connect(m_action, &QAction::triggered, m_builder->m_owner,
                         [handler = std::move(handler)](bool checked) { handler(checked); });
    return *this;
}

ActionBuilder::Declaration &ActionBuilder::Declaration::checkable(bool checked)
{
    m_action->setCheckable(true);
    m_action->setChecked(checked);
    return *this;
}

ActionBuilder::Declaration &ActionBuilder::Declaration::icon(const char *name)
{
    m_action->setIcon(Icons::icon(QLatin1String(name)));
    return *this;
}

ActionBuilder::Declaration &ActionBuilder::Declaration::toolTip(const QString &text)
{
    m_action->setToolTip(text);
    return *this;
}

ActionBuilder::Declaration &ActionBuilder::Declaration::global()
{
    m_action->setProperty("global", true);
    return *this;
}

} // namespace pk::ui
