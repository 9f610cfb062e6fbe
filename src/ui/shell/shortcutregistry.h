// Every named action of the window's menus with where it is active, where it
// sits in the menus and its default shortcuts; applies, checks and stores the
// user's own shortcuts.
#pragma once

#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QAction;

namespace pk::ui {

// The registry the main window fills while it builds its menus.
//
// GUI thread only. Entries hold weak references: an action destroyed after
// registration is skipped by load, save and the conflict checks, and assign
// refuses it. The live shortcuts are always the actions' own; the registry
// keeps only the defaults. The user's shortcuts are kept in the default
// QSettings under the group "shortcuts", one key per action whose list
// differs from its defaults, holding its primary shortcut in portable text
// (empty when the user removed it).
class ShortcutRegistry : public QObject
{
    Q_OBJECT

public:
    struct Entry
    {
        QPointer<QAction> action;
        QString id;
        QString scope;
        QString menuPath;
        QList<QKeySequence> defaults;
    };

    explicit ShortcutRegistry(QObject *parent = nullptr);

    void clear();
    // Ignores a null action, one without object name and a repeated id.
    void registerAction(QAction *action, const QString &scope, const QString &menuPath);
    void load();
    void save() const;
    bool assign(const QString &id, const QKeySequence &sequence, bool reassign);
    // Gives the action of id its whole default list back; false for an id
    // without a live action.
    bool resetToDefaults(const QString &id);
    QString conflictFor(const QString &id, const QKeySequence &sequence) const;
    QKeySequence defaultShortcut(const QString &id) const;
    QKeySequence currentShortcut(const QString &id) const;
    const Entry *find(const QString &id) const;
    const QList<Entry> &entries() const;

    // Two scopes overlap when either is empty or both are equal.
    static bool scopesOverlap(const QString &a, const QString &b);

Q_SIGNALS:
    void changed();

private:
    QList<Entry> m_entries;
};

} // namespace pk::ui
