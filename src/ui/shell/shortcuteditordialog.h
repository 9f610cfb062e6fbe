// The Keyboard Shortcuts dialog: every registered command under its menu,
// with search, assign, reassign, remove and reset, edited on a pending copy
// that reaches the actions only on OK.
#pragma once

#include <QDialog>
#include <QHash>
#include <QKeySequence>
#include <QList>
#include <QPointer>
#include <QString>

class QKeySequenceEdit;
class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace pk::ui {

class SearchField;
class ShortcutRegistry;

// GUI thread only. The pending copy holds each command's whole shortcut
// list, so Default and Reset All give back second default shortcuts too.
// Nothing reaches the registry, the actions or the settings before OK;
// Cancel, Escape and closing the window discard the pending copy. The
// registry is not owned; when it is destroyed while the dialog is open, OK
// changes nothing. Actions destroyed meanwhile are skipped.
class ShortcutEditorDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ShortcutEditorDialog(ShortcutRegistry *registry, QWidget *parent = nullptr);
    ~ShortcutEditorDialog() override;

    // The id a later holder of sequence would have to give it up to, or
    // empty; the scopes must overlap.
    QString pendingConflict(const QString &id, const QKeySequence &sequence) const;
    // The pending shortcuts of id.
    QList<QKeySequence> pendingShortcuts(const QString &id) const;

private:
    void populate();
    void refreshRow(const QString &id);
    QString commandName(const QString &id) const;
    QString currentId() const;
    bool tryAssign(const QString &id, const QList<QKeySequence> &sequences, bool reassign);
    void assignCurrent(bool reassign);
    void removeCurrent();
    void defaultCurrent();
    void resetAll();
    void syncSelection();
    void applyFilter(const QString &text);
    void applyChanges();
    QList<QKeySequence> defaultsOf(const QString &id) const;
    void onKeySequenceChanged(const QKeySequence &sequence);

    QPointer<ShortcutRegistry> m_registry;
    QHash<QString, QList<QKeySequence>> m_pending;
    QHash<QString, QTreeWidgetItem *> m_rows;
    SearchField *m_search = nullptr;
    QTreeWidget *m_tree = nullptr;
    QKeySequenceEdit *m_edit = nullptr;
    QPushButton *m_assign = nullptr;
    QPushButton *m_reassign = nullptr;
    QPushButton *m_remove = nullptr;
    QPushButton *m_default = nullptr;
    QLabel *m_message = nullptr;
};

} // namespace pk::ui
