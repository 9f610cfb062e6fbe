/*
 * Keeps a list of named actions with the shortcuts they had when registered, while the actions
 * themselves hold the live ones. Registration has to come before load(), because the defaults are
 * copied from the action at that moment and load() only touches entries already in the list.
 * load() and assign() both ask conflictFor() whether another live action with an overlapping scope
 * holds the same sequence. Neither assign() nor resetToDefaults() writes settings, so a change
 * lasts only once save() runs.
 */
#include "ui/shell/shortcutregistry.h"

#include <QAction>
#include <QHash>
#include <QSet>
#include <QSettings>

namespace pk::ui {

namespace {

const QString kGroup = QStringLiteral("shortcuts");

// The stored text as a sequence; false when the text is not empty but does
// not name keys.
bool parseStored(const QString &text, QKeySequence *sequence)
{
    *sequence = QKeySequence::fromString(text, QKeySequence::PortableText);
    // Empty text is a valid stored value: it means no shortcut, so it must not be rejected like
    // unreadable text below.
    if (text.trimmed().isEmpty()) {
        *sequence = QKeySequence();
        return true;
    }
    if (sequence->isEmpty())
        return false;
    for (int i = 0; i < sequence->count(); ++i) {
        if ((*sequence)[i].key() == Qt::Key_unknown)
            return false;
    }
    return true;
}

} // namespace

ShortcutRegistry::ShortcutRegistry(QObject *parent)
    : QObject(parent)
{
}

void ShortcutRegistry::clear()
{
    m_entries.clear();
}

void ShortcutRegistry::registerAction(QAction *action, const QString &scope, const QString &menuPath)
{
    // The id must stay unique because find() returns the first match and the settings use it as
    // their key.
    if (!action || action->objectName().isEmpty() || find(action->objectName()))
        return;
    m_entries.append({action, action->objectName(), scope, menuPath, action->shortcuts()});
}

void ShortcutRegistry::load()
{
    QSettings settings;
    settings.beginGroup(kGroup);
    const QStringList keyList = settings.childKeys();
    const QSet<QString> keys(keyList.cbegin(), keyList.cend());
    // Stored shortcuts may take keys these actions held by default.
    // Text that does not parse is ignored and the default stays.
    QHash<QString, QKeySequence> stored;
    for (const QString &key : keys) {
        QKeySequence sequence;
        if (parseStored(settings.value(key).toString(), &sequence))
            stored.insert(key, sequence);
    }
    // All stored actions are cleared before one is set, so swapped keys load. If A and B default
    // to Ctrl+1 and Ctrl+2 and are stored the other way round, A would otherwise clash with B's
    // default.
    for (Entry &entry : m_entries) {
        if (entry.action && stored.contains(entry.id))
            entry.action->setShortcuts(QList<QKeySequence>());
    }
    for (Entry &entry : m_entries) {
        if (!entry.action || !stored.contains(entry.id))
            continue;
        const QKeySequence sequence = stored.value(entry.id);
        // When two stored entries name the same keys in overlapping scopes, the one registered
        // first gets them.
        if (!sequence.isEmpty() && !conflictFor(entry.id, sequence).isEmpty())
            continue;
        entry.action->setShortcuts(sequence.isEmpty() ? QList<QKeySequence>() : QList<QKeySequence>{sequence});
    }
    settings.endGroup();
    Q_EMIT changed();
}

void ShortcutRegistry::save() const
{
    QSettings settings;
    settings.beginGroup(kGroup);
    // An empty key removes everything in the current group, so a command that is back at its
    // defaults leaves no old value behind.
    settings.remove(QString());
    for (const Entry &entry : m_entries) {
        if (!entry.action)
            continue;
        const QList<QKeySequence> current = entry.action->shortcuts();
        if (current == entry.defaults)
            continue;
        settings.setValue(entry.id, current.isEmpty() ? QString()
                                                      : current.first().toString(QKeySequence::PortableText));
    }
    settings.endGroup();
}

bool ShortcutRegistry::assign(const QString &id, const QKeySequence &sequence, bool reassign)
{
    const Entry *entry = find(id);
    if (!entry || !entry->action)
        return false;
    QString holder = conflictFor(id, sequence);
    if (!holder.isEmpty() && !reassign)
        return false;
    // Several actions can hold the sequence when their own scopes do not overlap, for example two
    // module actions against one with an empty scope. Each pass takes it from one holder, which
    // keeps its other shortcuts, so the loop ends.
    while (!holder.isEmpty()) {
        QAction *action = find(holder)->action;
        QList<QKeySequence> list = action->shortcuts();
        list.removeAll(sequence);
        action->setShortcuts(list);
        holder = conflictFor(id, sequence);
    }
    entry->action->setShortcuts(sequence.isEmpty() ? QList<QKeySequence>() : QList<QKeySequence>{sequence});
    Q_EMIT changed();
    return true;
}

bool ShortcutRegistry::resetToDefaults(const QString &id)
{
    const Entry *entry = find(id);
    if (!entry || !entry->action)
        return false;
    entry->action->setShortcuts(entry->defaults);
    Q_EMIT changed();
    return true;
}

QString ShortcutRegistry::conflictFor(const QString &id, const QKeySequence &sequence) const
{
    const Entry *own = find(id);
    if (sequence.isEmpty() || !own)
        return QString();
    for (const Entry &entry : m_entries) {
        if (entry.id == id || !entry.action || !scopesOverlap(entry.scope, own->scope))
            continue;
        if (entry.action->shortcuts().contains(sequence))
            return entry.id;
    }
    return QString();
}

QKeySequence ShortcutRegistry::defaultShortcut(const QString &id) const
{
    const Entry *entry = find(id);
    return entry && !entry->defaults.isEmpty() ? entry->defaults.first() : QKeySequence();
}

QKeySequence ShortcutRegistry::currentShortcut(const QString &id) const
{
    const Entry *entry = find(id);
    return entry && entry->action ? entry->action->shortcut() : QKeySequence();
}

const ShortcutRegistry::Entry *ShortcutRegistry::find(const QString &id) const
{
    // The returned pointer points into m_entries and is valid only until the list changes.
    for (const Entry &entry : m_entries) {
        if (entry.id == id)
            return &entry;
    }
    return nullptr;
}

const QList<ShortcutRegistry::Entry> &ShortcutRegistry::entries() const
{
    return m_entries;
}

bool ShortcutRegistry::scopesOverlap(const QString &a, const QString &b)
{
    return a.isEmpty() || b.isEmpty() || a == b;
}

} // namespace pk::ui
