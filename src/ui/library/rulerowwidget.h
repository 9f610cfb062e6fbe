// One rule of the smart collection editor: field, operator and value
// editors that follow the field's kind.
#pragma once

#include "catalog/query.h"

#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <optional>

class QComboBox;
class QHBoxLayout;
class QLabel;

namespace pk::catalog {
class Catalog;
}

namespace pk::ui {

// A row shows the default rule (Rating is greater than or equal to 1) until
// setRule. A loaded rule the row cannot show as it is (a field or operator
// the boxes do not offer, a value of another type or out of range, a date
// that does not read) gets a warning mark and rule() keeps returning it
// unchanged until the user edits the row. The catalog, when given, fills
// the folder, collection and keyword lists; it is not owned. GUI thread only.
//
// changed fires for every user edit and after setRule; removeRequested when
// the row's remove button is clicked.
class RuleRowWidget : public QWidget
{
    Q_OBJECT

public:
    explicit RuleRowWidget(pk::catalog::Catalog *catalog, QWidget *parent = nullptr);

    void setRule(const pk::catalog::Rule &rule);
    // The editors' value: none without editor, a list of two for a range,
    // else the one editor's value.
    QVariant value() const;
    // The rule to save: the stored one while the row keeps it, else the
    // boxes' field and operator with value() (no value for the empty tests).
    pk::catalog::Rule rule() const;
    // True while a rule that could not be shown is kept as stored.
    bool keepsStoredRule() const { return m_stored.has_value(); }

Q_SIGNALS:
    void changed();
    void removeRequested();

private:
    void rebuildOperators();
    void rebuildValueEditor(const QVariant &value);
    void onFieldChanged();
    void onOperatorChanged();
    void onEditorChanged();
    // A user edit: the row now saves what it shows.
    void dropStoredRule();
    bool showsFaithfully(const pk::catalog::Rule &stored) const;
    QWidget *makeEditor(int kind, int op, const QVariant &value);

    QPointer<pk::catalog::Catalog> m_catalog;
    QLabel *m_warning = nullptr;
    QComboBox *m_field = nullptr;
    QComboBox *m_operator = nullptr;
    QWidget *m_valueBox = nullptr;
    QHBoxLayout *m_valueLayout = nullptr;
    QWidget *m_first = nullptr;
    QWidget *m_second = nullptr;
    bool m_updating = false;
    std::optional<pk::catalog::Rule> m_stored;
};

} // namespace pk::ui
