// One group of the smart collection editor: a match mode over rule rows and
// nested groups.
#pragma once

#include "catalog/query.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class QComboBox;
class QVBoxLayout;

namespace pk::catalog {
class Catalog;
}

namespace pk::ui {

class RuleRowWidget;

// Rows come first, then nested groups, each list in display order. Nested
// groups are indented 16 pixels a level and have a remove button; the root
// (depth 0) has none. changed fires for every edit anywhere below the group;
// setGroup fires nothing. Removed children leave the lists at once and are
// deleted on the next event-loop turn. GUI thread only.
class RuleGroupWidget : public QWidget
{
    Q_OBJECT

public:
    RuleGroupWidget(pk::catalog::Catalog *catalog, int depth, QWidget *parent = nullptr);

    // The match mode, the rows' rules and the nested groups' groups.
    pk::catalog::RuleGroup group() const;
    void setGroup(const pk::catalog::RuleGroup &group);
    RuleRowWidget *addRule(const pk::catalog::Rule &rule);
    RuleGroupWidget *addGroup(const pk::catalog::RuleGroup &group);
    // Nothing for a widget that is not a child of this group.
    void removeRule(RuleRowWidget *row);
    void removeGroup(RuleGroupWidget *group);

    int depth() const { return m_depth; }
    QList<RuleRowWidget *> rows() const { return m_rows; }
    QList<RuleGroupWidget *> groups() const { return m_groups; }

Q_SIGNALS:
    void changed();
    void removeRequested();

private:
    QPointer<pk::catalog::Catalog> m_catalog;
    int m_depth = 0;
    QComboBox *m_match = nullptr;
    QVBoxLayout *m_children = nullptr;
    QList<RuleRowWidget *> m_rows;
    QList<RuleGroupWidget *> m_groups;
};

} // namespace pk::ui
