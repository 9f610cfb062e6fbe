// The smart collection editor's rule groups: loading and reading back
// nested groups, adding and removing rows and groups, the root's missing
// remove button and the indentation of nested levels.
#include "testmain.h"

#include "ui/library/rulegroupwidget.h"
#include "ui/library/rulerowwidget.h"

#include <QComboBox>
#include <QLayout>
#include <QSignalSpy>
#include <QToolButton>

using pk::catalog::FilterField;
using pk::catalog::FilterOp;
using pk::catalog::MatchMode;
using pk::catalog::Rule;
using pk::catalog::RuleGroup;
using pk::ui::RuleGroupWidget;
using pk::ui::RuleRowWidget;

namespace {

// The rule expected from both add buttons in addButtons(): directly in the root, and as the first
// rule inside a newly added group.
const Rule kDefault{FilterField::Rating, FilterOp::GreaterOrEqual, 1};

// Searches direct children only, because nested groups use the same object names and a recursive
// search could return a button from a deeper level. The result is null when the group itself has
// no such button, which is how the root's missing remove button is detected.
QToolButton *ownButton(QWidget *group, const QString &name)
{
    return group->findChild<QToolButton *>(name, Qt::FindDirectChildrenOnly);
}

// Nests two levels below the top group and mixes text, list and boolean values. The first child
// has contents and the second is empty, so a test that removes the first can tell which one is
// left.
RuleGroup sampleGroup()
{
    RuleGroup group;
    group.match = MatchMode::Any;
    group.addRule(FilterField::Title, FilterOp::Contains, QStringLiteral("sea"));
    group.addRule(FilterField::Rating, FilterOp::Between, QVariantList{2, 4});
    RuleGroup nested;
    nested.match = MatchMode::None;
    nested.addRule(FilterField::Flag, FilterOp::Equals, QStringLiteral("rejected"));
    RuleGroup deeper;
    deeper.addRule(FilterField::IsRaw, FilterOp::Equals, true);
    nested.groups.append(deeper);
    group.groups.append(nested);
    group.groups.append(RuleGroup());
    return group;
}

} // namespace

class TestRuleGroupWidget : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void setGroupReadsBackAndIsSilent()
    {
        RuleGroupWidget root(nullptr, 0);
        // This row exists before loading, so the later count of two rows also shows that
        // setGroup() discards old rows. It is added before the spy, which keeps its signal out of
        // the count.
        root.addRule(kDefault);
        QSignalSpy changed(&root, &RuleGroupWidget::changed);
        const RuleGroup group = sampleGroup();
        root.setGroup(group);
        QCOMPARE(changed.size(), 0);
        QCOMPARE(root.group(), group);
        QCOMPARE(root.rows().size(), 2);
        QCOMPARE(root.groups().size(), 2);
        // The search is recursive, but findChild() prefers the match nearest to the root, so this
        // is the root's own box and not that of a nested group.
        QCOMPARE(root.findChild<QComboBox *>(QStringLiteral("ruleMatch"))->currentText(), QStringLiteral("any"));
        // Loading again replaces everything.
        RuleGroup other;
        other.addRule(FilterField::Iso, FilterOp::Less, 800);
        root.setGroup(other);
        QCOMPARE(root.group(), other);
        QCOMPARE(changed.size(), 0);
    }

    void unknownMatchTakesTheFirstEntry()
    {
        RuleGroupWidget root(nullptr, 0);
        RuleGroup group;
        // The match box has no entry for 9, so the value cannot survive the round trip.
        group.match = MatchMode(9);
        root.setGroup(group);
        QCOMPARE(root.group().match, MatchMode::All);
    }

    void tenLevelsDeep()
    {
        RuleGroup group;
        // Builds from the inside out: each pass wraps the previous result. The plain group from
        // before the loop ends up innermost, and the last pass, level 9, becomes the root with
        // mode 9 % 3 = 0 and ISO greater than 900.
        for (int level = 0; level < 10; ++level) {
            RuleGroup outer;
            outer.match = MatchMode(level % 3);
            outer.addRule(FilterField::Iso, FilterOp::Greater, 100 * level);
            outer.groups.append(group);
            group = outer;
        }
        RuleGroupWidget root(nullptr, 0);
        root.setGroup(group);
        QCOMPARE(root.group(), group);
        RuleGroupWidget *deepest = &root;
        while (!deepest->groups().isEmpty())
            deepest = deepest->groups().first();
        // The root was created with depth 0 and the loop wrapped ten times, so the innermost group
        // sits at 10.
        QCOMPARE(deepest->depth(), 10);
    }

    void addButtons()
    {
        RuleGroupWidget root(nullptr, 0);
        root.show();
        QSignalSpy changed(&root, &RuleGroupWidget::changed);
        QToolButton *ruleButton = ownButton(&root, QStringLiteral("ruleAddRule"));
        QToolButton *groupButton = ownButton(&root, QStringLiteral("ruleAddGroup"));
        QCOMPARE(ruleButton->text(), QStringLiteral("Rule"));
        QCOMPARE(ruleButton->toolTip(), QStringLiteral("Add a rule to this group"));
        QCOMPARE(groupButton->text(), QStringLiteral("Group"));
        QCOMPARE(groupButton->toolTip(), QStringLiteral("Add a nested group of rules"));
        QCOMPARE(ruleButton->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
        QTest::mouseClick(ruleButton, Qt::LeftButton);
        QTest::mouseClick(groupButton, Qt::LeftButton);
        // Only a lower bound here; the exact counts start after the spy is cleared below.
        QVERIFY(changed.size() >= 2);
        RuleGroup expected;
        expected.rules.append(kDefault);
        RuleGroup nested;
        // A group added by the button starts with one default rule instead of being empty.
        nested.rules.append(kDefault);
        expected.groups.append(nested);
        QCOMPARE(root.group(), expected);

        // An edit deep down reaches the root.
        changed.clear();
        // setRule() on a row does emit changed, unlike setGroup() on a group. The signal must pass
        // from the row through the nested group to the root exactly once.
        root.groups().first()->rows().first()->setRule(Rule{FilterField::Iso, FilterOp::Equals, 200});
        QCOMPARE(changed.size(), 1);
        root.groups().first()->findChild<QComboBox *>(QStringLiteral("ruleMatch"))->setCurrentIndex(2);
        QCOMPARE(changed.size(), 2);
        QCOMPARE(root.group().groups.first().match, MatchMode::None);
    }

    void removingEveryRowLeavesAnEmptyGroup()
    {
        RuleGroupWidget root(nullptr, 0);
        root.show();
        root.addRule(kDefault);
        root.addRule(Rule{FilterField::Iso, FilterOp::Equals, 100});
        QSignalSpy changed(&root, &RuleGroupWidget::changed);
        // Iterates over a copy, because each click changes the list that rows() returns.
        const QList<RuleRowWidget *> rows = root.rows();
        for (RuleRowWidget *row : rows) {
            QPointer<RuleRowWidget> guard(row);
            QTest::mouseClick(row->findChild<QToolButton *>(QStringLiteral("ruleRemove")), Qt::LeftButton);
            // The clicked button is a child of the row, so deleting the row inside the click would
            // destroy the sender while it is still emitting. The next line also still uses the
            // row.
            QVERIFY(guard); // deleted later, not at once
            QVERIFY(row->isHidden());
        }
        QCOMPARE(changed.size(), 2);
        // Checked before any deferred deletion is waited for: group() must already leave out rows
        // that were removed but still exist.
        QCOMPARE(root.group(), RuleGroup());
        // Keeps processing events until the deferred deletions have run.
        QTRY_VERIFY(root.findChildren<RuleRowWidget *>().isEmpty());
    }

    void removeOnlyOwnChildren()
    {
        RuleGroupWidget root(nullptr, 0);
        RuleGroupWidget other(nullptr, 0);
        RuleRowWidget *foreign = other.addRule(kDefault);
        RuleGroupWidget *foreignGroup = other.addGroup(RuleGroup());
        root.addRule(kDefault);
        QSignalSpy changed(&root, &RuleGroupWidget::changed);
        // Both pointers belong to the other group. The calls must neither touch that group nor
        // emit from this one.
        root.removeRule(foreign);
        root.removeGroup(foreignGroup);
        QCOMPARE(changed.size(), 0);
        QCOMPARE(other.rows().size(), 1);
        QCOMPARE(other.groups().size(), 1);
        QCOMPARE(root.rows().size(), 1);
    }

    void nestedGroupsIndentAndRemove()
    {
        RuleGroupWidget root(nullptr, 0);
        root.resize(700, 400);
        root.setGroup(sampleGroup());
        root.show();
        // The positions compared below are only meaningful once the layouts have been applied.
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        QVERIFY(!ownButton(&root, QStringLiteral("ruleRemoveGroup")));
        QCOMPARE(root.layout()->contentsMargins().left(), 0);
        RuleGroupWidget *level1 = root.groups().first();
        RuleGroupWidget *level2 = level1->groups().first();
        // Margins are relative to the parent group, so both levels have 16; the second does not
        // have 32. The indentation adds up through nesting.
        QCOMPARE(level1->layout()->contentsMargins().left(), 16);
        QCOMPARE(level2->layout()->contentsMargins().left(), 16);
        // Each level's match box sits 16 pixels (plus the children margin of
        // 8) right of its parent's.
        auto matchX = [](RuleGroupWidget *group) {
            // Restricted to direct children so that each level is measured by its own box. Mapping
            // to the window gives all levels a common origin.
            QWidget *match = group->findChild<QComboBox *>(QStringLiteral("ruleMatch"), Qt::FindDirectChildrenOnly);
            return match->mapTo(group->window(), QPoint(0, 0)).x();
        };
        QCOMPARE(matchX(level1) - matchX(&root), 24);
        QCOMPARE(matchX(level2) - matchX(level1), 24);

        QToolButton *remove = ownButton(level1, QStringLiteral("ruleRemoveGroup"));
        QVERIFY(remove);
        QCOMPARE(remove->toolTip(), QStringLiteral("Remove this group"));
        QVERIFY(remove->autoRaise());
        QSignalSpy changed(&root, &RuleGroupWidget::changed);
        QTest::mouseClick(remove, Qt::LeftButton);
        QCOMPARE(changed.size(), 1);
        RuleGroup expected = sampleGroup();
        // Removing the first group takes its own nested group with it. The empty second group and
        // both rules of the root stay.
        expected.groups.removeFirst();
        QCOMPARE(root.group(), expected);
    }
};

PK_TEST_CLASS(TestRuleGroupWidget)
#include "tst_rulegroupwidget.moc"
