// The dialog that names a smart collection and edits its rules, with a live
// count of the catalog's photos that match them.
#pragma once

#include "catalog/query.h"

#include <QDialog>
#include <QPointer>

class QLabel;
class QLineEdit;
class QPushButton;

namespace pk::catalog {
class Catalog;
}

namespace pk::ui {

class RuleGroupWidget;

// Starts with one rule (Rating is greater than or equal to 1). Save is
// enabled exactly while the trimmed name is not empty; nothing else is
// checked. The count is asked of the catalog (not owned; may be null, then
// 0) synchronously on every change of the rules. The dialog only builds
// the rules; the caller stores them. GUI thread only; run with exec and
// read name() and rules() when it returns Accepted.
class SmartCollectionDialog : public QDialog
{
    Q_OBJECT

public:
    SmartCollectionDialog(pk::catalog::Catalog *catalog, const QString &title, QWidget *parent = nullptr);

    // The trimmed name.
    QString name() const;
    void setName(const QString &name);
    // Loads the rules into the root group and recounts. `readable` false
    // says the stored rules could not be read whole and `rules` is what was
    // read of them: a warning line (object name smartCollectionUnreadable)
    // says they are kept as stored, and the count is 0, as the collection
    // matches no photo, until the rules are edited.
    void setRules(const pk::catalog::RuleGroup &rules, bool readable = true);
    // The root group's rules.
    pk::catalog::RuleGroup rules() const;
    // Whether the rules were edited since the last setRules (or since the
    // dialog was made). A caller that loaded unreadable rules stores rules()
    // only when this is true.
    bool rulesEdited() const { return m_rulesEdited; }
    RuleGroupWidget *rootGroup() const { return m_root; }

public Q_SLOTS:
    void updateCount();

private:
    QPointer<pk::catalog::Catalog> m_catalog;
    QLineEdit *m_name = nullptr;
    RuleGroupWidget *m_root = nullptr;
    QLabel *m_count = nullptr;
    QLabel *m_unreadable = nullptr;
    bool m_rulesReadable = true;
    bool m_rulesEdited = false;
};

} // namespace pk::ui
