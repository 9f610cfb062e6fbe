// The smart collection dialog over a real catalog: its first rule and
// count, Save and the name, loading rules, and the count that follows
// every change.
#include "libraryfixture.h"
#include "testmain.h"

#include "ui/library/rulegroupwidget.h"
#include "ui/library/rulerowwidget.h"
#include "ui/library/smartcollectiondialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>

using pk::catalog::FilterField;
using pk::catalog::FilterOp;
using pk::catalog::Rule;
using pk::catalog::RuleGroup;
using pk::ui::SmartCollectionDialog;

namespace {

// The label is found by its object name and used without a null check, so renaming it in the
// dialog crashes these tests instead of failing a comparison. The full sentence is returned, which
// lets the tests check "photo matches" against "photos match" as well as the number.
QString countText(SmartCollectionDialog &dialog)
{
    return dialog.findChild<QLabel *>(QStringLiteral("smartCollectionCount"))->text();
}

// Ratings 0, 0, 1, 2, 3, 4, 5; titles on two of them.
QList<pk::test::TestPhoto> ratedPhotos()
{
    QList<pk::test::TestPhoto> photos;
    // The rating is i - 1 held at zero from below: i = 0 gives qMax(0, -1) = 0, i = 1 gives 0 and
    // i = 6 gives 5. The expected counts in the tests below rest on this spread, so changing it
    // means working them all out again.
    for (int i = 0; i < 7; ++i)
        photos.append({QStringLiteral("p%1.jpg").arg(i), QString(), qMax(0, i - 1), 0, i});
    return photos;
}

} // namespace

// Each slot builds its own dialog, and its own workspace where it needs a catalog, so no edit
// carries over into another test.
class TestSmartCollectionDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void newDialog()
    {
        pk::test::LibraryWorkspace env(ratedPhotos());
        SmartCollectionDialog dialog(env.catalog(), QStringLiteral("Create Smart Collection"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Create Smart Collection"));
        QCOMPARE(dialog.size(), QSize(760, 460));
        // A new dialog starts with one usable rule, not an empty group, and an empty group would
        // count all seven photos.
        QCOMPARE(dialog.rules(), (RuleGroup{pk::catalog::MatchMode::All, {Rule{FilterField::Rating, FilterOp::GreaterOrEqual, 1}}, {}}));
        QCOMPARE(dialog.rootGroup()->rows().size(), 1);
        // Ratings 1 to 5 pass the first rule and the two photos rated 0 do not, which leaves five.
        QCOMPARE(countText(dialog), QStringLiteral("5 photos match these rules"));
        auto *name = dialog.findChild<QLineEdit *>(QStringLiteral("smartCollectionName"));
        QCOMPARE(name->placeholderText(), QStringLiteral("Smart collection name"));
        QVERIFY(dialog.findChild<QScrollArea *>()->widgetResizable());

        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QPushButton *save = dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
        QCOMPARE(save->text(), QStringLiteral("Save"));
        QVERIFY(!save->isEnabled());
        // Spaces alone are no name, so Save has to stay disabled although the field is no longer
        // empty.
        QTest::keyClicks(name, QStringLiteral("  "));
        QVERIFY(!save->isEnabled());
        // Key clicks add to the text already there, so the field now holds two leading spaces and
        // one trailing space. The name() check below therefore covers trimming at both ends.
        QTest::keyClicks(name, QStringLiteral("Good ones "));
        QVERIFY(save->isEnabled());
        QCOMPARE(dialog.name(), QStringLiteral("Good ones"));
    }

    void countFollowsEdits()
    {
        pk::test::LibraryWorkspace env(ratedPhotos());
        SmartCollectionDialog dialog(env.catalog(), QStringLiteral("Create Smart Collection"));
        pk::ui::RuleRowWidget *row = dialog.rootGroup()->rows().first();
        // The editor is looked up in two steps, first the row's value widget by name and then the
        // spin box inside it, so another spin box elsewhere in the row could not be picked up by
        // mistake.
        auto *spin = row->findChild<QWidget *>(QStringLiteral("ruleValue"))->findChild<QSpinBox *>();
        spin->setValue(5);
        // The count is read straight after setValue with no event loop in between, so the dialog
        // has to update it within the value's change signal. One match also needs the singular
        // wording.
        QCOMPARE(countText(dialog), QStringLiteral("1 photo matches these rules"));
        spin->setValue(4);
        // At least 4 leaves the photos rated 4 and 5.
        QCOMPARE(countText(dialog), QStringLiteral("2 photos match these rules"));
        // An empty root matches every photo.
        dialog.rootGroup()->removeRule(row);
        QCOMPARE(countText(dialog), QStringLiteral("7 photos match these rules"));
        // Removing the last rule has to leave a group equal to a default one, with no trace of the
        // old rule.
        QCOMPARE(dialog.rules(), RuleGroup());
        // A title rule that nothing matches.
        pk::ui::RuleRowWidget *title = dialog.rootGroup()->addRule(Rule{FilterField::Title, FilterOp::Contains, QStringLiteral("zzz")});
        QVERIFY(title);
        QCOMPARE(countText(dialog), QStringLiteral("0 photos match these rules"));
    }

    void loadRules()
    {
        pk::test::LibraryWorkspace env(ratedPhotos());
        SmartCollectionDialog dialog(env.catalog(), QStringLiteral("Edit Smart Collection"));
        RuleGroup rules;
        // Any is needed for a match here: no photo is rated both 0 and 5, so matching all rules
        // would count none. With Any, two photos rated 0 and one rated 5 make three.
        rules.match = pk::catalog::MatchMode::Any;
        rules.addRule(FilterField::Rating, FilterOp::Equals, 0);
        rules.addRule(FilterField::Rating, FilterOp::Equals, 5);
        dialog.setName(QStringLiteral("Edges"));
        // The loaded rules replace the dialog's first rule. Had "at least 1" stayed in the group,
        // the count below would be 7 instead of 3.
        dialog.setRules(rules);
        QCOMPARE(dialog.name(), QStringLiteral("Edges"));
        QCOMPARE(dialog.rules(), rules);
        QCOMPARE(countText(dialog), QStringLiteral("3 photos match these rules"));
        // A name set from code enables Save just as typing does.
        QVERIFY(dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->isEnabled());
    }

    // Stored rules that could not be read whole: the dialog says so, counts
    // no photo (the collection matches none) and reports no edit until the
    // user changes a rule.
    void unreadableStoredRules()
    {
        pk::test::LibraryWorkspace env(ratedPhotos());
        SmartCollectionDialog dialog(env.catalog(), QStringLiteral("Edit Smart Collection"));
        QVERIFY(!dialog.rulesEdited());
        auto *warning = dialog.findChild<QLabel *>(QStringLiteral("smartCollectionUnreadable"));
        QVERIFY(warning);
        // isVisibleTo asks whether the label would show once the dialog does. isVisible would be
        // false for every child of an unshown dialog and so prove nothing.
        QVERIFY(!warning->isVisibleTo(&dialog));

        RuleGroup partial;
        // This rule matches all seven photos, so the count of 0 below can only come from the
        // unreadable flag and not from the rules themselves.
        partial.addRule(FilterField::Rating, FilterOp::GreaterOrEqual, 0);
        dialog.setRules(partial, false);
        QCOMPARE(warning->text(),
                 QStringLiteral("The stored rules could not be read; they are kept as stored unless you change them."));
        QVERIFY(warning->isVisibleTo(&dialog));
        QCOMPARE(countText(dialog), QStringLiteral("0 photos match these rules"));
        QCOMPARE(dialog.rules(), partial);
        // Showing the dialog and running pending events gives late widget signals a chance to
        // arrive; none of them may count as an edit by the user.
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCoreApplication::processEvents();
        QVERIFY(!dialog.rulesEdited());

        auto *spin = dialog.rootGroup()->rows().first()->findChild<QWidget *>(QStringLiteral("ruleValue"))
                         ->findChild<QSpinBox *>();
        // The value moves from 0 to 5, a real change that emits a signal. From then on the rules
        // on screen apply, so the warning goes and the count is taken from the catalog again.
        spin->setValue(5);
        QVERIFY(dialog.rulesEdited());
        QVERIFY(!warning->isVisibleTo(&dialog));
        QCOMPARE(countText(dialog), QStringLiteral("1 photo matches these rules"));

        // Readable rules loaded afterwards start unedited, without the warning.
        dialog.setRules(partial);
        // Loading fills the rule widgets again, yet the edited flag left by the spin box change
        // has to be reset.
        QVERIFY(!dialog.rulesEdited());
        QVERIFY(!warning->isVisibleTo(&dialog));
        QCOMPARE(countText(dialog), QStringLiteral("7 photos match these rules"));
    }

    void withoutCatalog()
    {
        SmartCollectionDialog dialog(nullptr, QStringLiteral("Create Smart Collection"));
        // With a null catalog the count stays 0 even for the first rule, and building the dialog
        // must not fail.
        QCOMPARE(countText(dialog), QStringLiteral("0 photos match these rules"));
        // Adding a rule triggers a recount, which has to cope with the null catalog too.
        dialog.rootGroup()->addRule(Rule{FilterField::Keyword, FilterOp::Equals, 5});
        QCOMPARE(countText(dialog), QStringLiteral("0 photos match these rules"));
    }
};

PK_TEST_CLASS(TestSmartCollectionDialog)
#include "tst_smartcollectiondialog.moc"
