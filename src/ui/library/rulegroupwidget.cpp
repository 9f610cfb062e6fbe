// The rule group widget: its header (match mode, add buttons, remove) and
// the children layout of rule rows followed by nested groups.
#include "rulegroupwidget.h"

#include "rulerowwidget.h"

#include "catalog/catalog.h"
#include "ui/theme/icons.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace pk::ui {

namespace {

// Rating of at least 1, the same rule a new RuleRowWidget starts with. Both add buttons use it, so
// a new row starts with a complete rule.
const pk::catalog::Rule kDefaultRule{pk::catalog::FilterField::Rating, pk::catalog::FilterOp::GreaterOrEqual, 1};

// The name identifies the button in code and stays untranslated, unlike the text and tooltip. The
// parent owns the button; the caller still has to put it into a layout.
QToolButton *addButton(QWidget *parent, const QString &name, const QString &text, const QString &toolTip)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(text);
    button->setIcon(Icons::icon(QStringLiteral("plus")));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setToolTip(toolTip);
    return button;
}

} // namespace

// The depth is fixed for life and decides the indent and whether the group can be removed. The
// group starts without children; setGroup or the add buttons fill it.
RuleGroupWidget::RuleGroupWidget(pk::catalog::Catalog *catalog, int depth, QWidget *parent)
    : QWidget(parent)
    , m_catalog(catalog)
    , m_depth(depth)
{
    auto *layout = new QVBoxLayout(this);
    // The margin is inside the group itself, so indents add up as groups are placed in one
    // another's children layout.
    layout->setContentsMargins(depth >= 1 ? 16 : 0, 0, 0, 0);
    layout->setSpacing(4);

    auto *header = new QHBoxLayout;
    header->setSpacing(4);
    header->addWidget(new QLabel(tr("Match"), this));
    m_match = new QComboBox(this);
    m_match->setObjectName(QStringLiteral("ruleMatch"));
    // The item data are the numeric match modes, which group() casts back and setGroup searches
    // for. The texts are free to change, the numbers are not.
    m_match->addItem(tr("all"), 0);
    m_match->addItem(tr("any"), 1);
    m_match->addItem(tr("none"), 2);
    header->addWidget(m_match);
    header->addWidget(new QLabel(tr("of the following rules:"), this));
    header->addStretch(1);
    QToolButton *rule = addButton(this, QStringLiteral("ruleAddRule"), tr("Rule"), tr("Add a rule to this group"));
    QToolButton *group
        = addButton(this, QStringLiteral("ruleAddGroup"), tr("Group"), tr("Add a nested group of rules"));
    header->addWidget(rule);
    header->addWidget(group);
    // The button only asks. The parent group, connected in addGroup, does the removal, and a root
    // has no such parent.
    if (depth >= 1) {
        auto *remove = new QToolButton(this);
        remove->setObjectName(QStringLiteral("ruleRemoveGroup"));
        remove->setAutoRaise(true);
        remove->setIcon(Icons::icon(QStringLiteral("minus")));
        remove->setToolTip(tr("Remove this group"));
        header->addWidget(remove);
        connect(remove, &QToolButton::clicked, this, &RuleGroupWidget::removeRequested);
    }
    layout->addLayout(header);

    m_children = new QVBoxLayout;
    m_children->setContentsMargins(8, 0, 0, 0);
    m_children->setSpacing(4);
    layout->addLayout(m_children);

    // Connected after the combo is filled, so adding its items announces no change.
    connect(m_match, &QComboBox::currentIndexChanged, this, &RuleGroupWidget::changed);
    connect(rule, &QToolButton::clicked, this, [this] { addRule(kDefaultRule); });
    // A nested group from the button starts with one rule instead of none. Listeners hear changed
    // twice, once for the group and once for its rule.
    connect(group, &QToolButton::clicked, this, [this] {
        RuleGroupWidget *nested = addGroup(pk::catalog::RuleGroup());
        nested->addRule(kDefaultRule);
    });
}

// Collects the tree by recursion from what the widgets hold now. A row that could not show its
// stored rule hands that rule back untouched.
pk::catalog::RuleGroup RuleGroupWidget::group() const
{
    pk::catalog::RuleGroup result;
    result.match = pk::catalog::MatchMode(m_match->currentData().toInt());
    for (const RuleRowWidget *row : m_rows)
        result.rules.append(row->rule());
    for (const RuleGroupWidget *nested : m_groups)
        result.groups.append(nested->group());
    return result;
}

void RuleGroupWidget::setGroup(const pk::catalog::RuleGroup &group)
{
    // While this widget is blocked, changes passed on from its children stop here as well, so
    // replacing a whole tree stays silent. The earlier state is restored at the end because a
    // caller may have blocked the signals already.
    const bool wasBlocked = blockSignals(true);
    // Ends because removeRule takes the row off the list at once, although the widget itself is
    // deleted later.
    while (!m_rows.isEmpty())
        removeRule(m_rows.last());
    while (!m_groups.isEmpty())
        removeGroup(m_groups.last());
    const int index = m_match->findData(int(group.match));
    // An unknown match mode shows as the first entry, "all".
    m_match->setCurrentIndex(index < 0 ? 0 : index);
    for (const pk::catalog::Rule &rule : group.rules)
        addRule(rule);
    for (const pk::catalog::RuleGroup &nested : group.groups)
        addGroup(nested);
    blockSignals(wasBlocked);
}

RuleRowWidget *RuleGroupWidget::addRule(const pk::catalog::Rule &rule)
{
    auto *row = new RuleRowWidget(m_catalog, this);
    // Filled before it is connected, so the row's own changed is not passed on and adding a rule
    // announces one change.
    row->setRule(rule);
    // The number of rows, read before the append, is the position just after the last row. With
    // two rows and one group the new row goes to index 2 and the group moves to 3.
    m_children->insertWidget(int(m_rows.size()), row);
    m_rows.append(row);
    connect(row, &RuleRowWidget::changed, this, &RuleGroupWidget::changed);
    connect(row, &RuleRowWidget::removeRequested, this, [this, row] { removeRule(row); });
    Q_EMIT changed();
    return row;
}

RuleGroupWidget *RuleGroupWidget::addGroup(const pk::catalog::RuleGroup &group)
{
    auto *nested = new RuleGroupWidget(m_catalog, m_depth + 1, this);
    // setGroup calls addGroup for the groups inside, so one call builds the whole subtree, each
    // level one deeper.
    nested->setGroup(group);
    m_children->addWidget(nested);
    m_groups.append(nested);
    connect(nested, &RuleGroupWidget::changed, this, &RuleGroupWidget::changed);
    connect(nested, &RuleGroupWidget::removeRequested, this, [this, nested] { removeGroup(nested); });
    Q_EMIT changed();
    return nested;
}

void RuleGroupWidget::removeRule(RuleRowWidget *row)
{
    // Also stops a second request for a row that has left the list but is still waiting for
    // deletion.
    if (!m_rows.removeOne(row))
        return;
    m_children->removeWidget(row);
    // Out of the layout but still a child of this widget, the row would stay painted until its
    // deletion; hiding it closes the gap.
    row->hide();
    // The call usually comes from the row's own remove signal, so the row must survive until that
    // signal has returned.
    row->deleteLater();
    Q_EMIT changed();
}

// Works like removeRule. The rows and groups inside go with the group, as its child widgets.
void RuleGroupWidget::removeGroup(RuleGroupWidget *group)
{
    if (!m_groups.removeOne(group))
        return;
    m_children->removeWidget(group);
    group->hide();
    group->deleteLater();
    Q_EMIT changed();
}

} // namespace pk::ui
