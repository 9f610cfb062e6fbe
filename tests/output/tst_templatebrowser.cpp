// The template browser: grouped rows with built-ins first, its fixed
// height, clicks that apply and those that do not, the context menu of user
// templates, and the current row across rebuilds.
#include "testmain.h"

#include "services/jsonpresetstore.h"
#include "ui/output/templatebrowser.h"

#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTreeWidget>

using namespace pk::ui;
using pk::services::JsonPresetStore;
using pk::services::Preset;

namespace {

QList<Preset> builtins(int count)
{
    QList<Preset> list;
    for (int i = 0; i < count; ++i) {
        Preset p;
        p.id = QStringLiteral("builtin.test.%1").arg(i);
        p.group = QStringLiteral("Orlenta Templates");
        p.name = QStringLiteral("Built-in %1").arg(i);
        list << p;
    }
    return list;
}

// An empty tree reports -1 as the hint for row 0, so the floor of 22 gives it a usable row height:
// max(-1, 22) is 22.
int rowHeight(const QTreeWidget *tree)
{
    return std::max(tree->sizeHintForRow(0), 22);
}

// The expected height is the rows, the frame on both sides and 4 pixels more. With rows of 22 and
// no frame, one row gives 26 and eight give 180.
int heightFor(const QTreeWidget *tree, int rows)
{
    return rowHeight(tree) * rows + 2 * tree->frameWidth() + 4;
}

// A browser with a store in a temporary directory and a scripted answer to its context menu. A
// test fills the store first and then hands it to the browser with setStore(), because the
// constructor does not connect the two.
struct Browser
{
    Browser()
        : store(dir.path(), QStringLiteral("pktest"), QStringLiteral("test"))
    {
        browser.resize(240, 300);
        // Stands in for running the menu, which would wait for a user. It notes the texts and
        // returns the action that the test chose beforehand.
        browser.setMenuRunner([this](QMenu &menu, const QPoint &) -> QAction * {
            QList<QAction *> actions;
            QStringList entries;
            for (QAction *action : menu.actions()) {
                // Separators are left out, so the answer counts real entries only and 2 is the
                // third entry wherever a separator stands.
                if (!action->isSeparator()) {
                    actions << action;
                    entries << action->text();
                }
            }
            menus << entries;
            // value() gives a null action for an index outside the list, so -1 acts like a menu
            // closed without a choice.
            return actions.value(answer);
        });
    }

    // The order matters: the store is built from the directory's path, and on the way out the
    // browser goes first, then the store, then the directory.
    QTemporaryDir dir;
    JsonPresetStore store;
    TemplateBrowser browser;
    QList<QStringList> menus;
    int answer = -1;

    // A child of -1 asks for the group row itself. For any other child the group must exist.
    QTreeWidgetItem *row(int group, int child) const
    {
        QTreeWidgetItem *g = browser.tree()->topLevelItem(group);
        return child < 0 ? g : g->child(child);
    }
    void show()
    {
        browser.show();
        QVERIFY(QTest::qWaitForWindowExposed(&browser));
    }
    void rightClick(QTreeWidgetItem *item)
    {
        QTreeWidget *tree = browser.tree();
        const QPoint at = tree->visualItemRect(item).center();
        // Emits the tree's signal directly, with the position in viewport coordinates as Qt's own
        // signal has it, so no mouse event is needed.
        Q_EMIT tree->customContextMenuRequested(at);
    }
    void click(QTreeWidgetItem *item)
    {
        QTreeWidget *tree = browser.tree();
        // Item views receive their mouse events on the viewport, so the click goes there and not
        // to the tree.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
    }
};

} // namespace

// Most tests use a fresh Browser, so no saved template carries over. They read the tree directly
// after a call, which means that filling and resizing must be done when the call returns.
class TestTemplateBrowser : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void theTree()
    {
        TemplateBrowser browser;
        QTreeWidget *tree = browser.findChild<QTreeWidget *>(QStringLiteral("templateTree"));
        QCOMPARE(tree, browser.tree());
        QVERIFY(tree->isHeaderHidden());
        QCOMPARE(tree->indentation(), 12);
        QCOMPARE(tree->frameShape(), QFrame::NoFrame);
        QCOMPARE(tree->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(tree->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(tree->contextMenuPolicy(), Qt::CustomContextMenu);
        QCOMPARE(tree->topLevelItemCount(), 0);
        // Without any item the tree still keeps the height of one row.
        QCOMPARE(tree->height(), heightFor(tree, 1));
    }

    void groupsWithBuiltinsFirst()
    {
        Browser b;
        b.store.setBuiltins(builtins(2));
        // save() returns the new id, and an empty one would mean that nothing was stored. Zeta is
        // saved before Alpha, so the order found below comes from sorting and not from saving.
        QVERIFY(!b.store.save(QStringLiteral("User Templates"), QStringLiteral("Zeta"), {}).isEmpty());
        QVERIFY(!b.store.save(QStringLiteral("User Templates"), QStringLiteral("Alpha"), {}).isEmpty());
        QVERIFY(!b.store.save(QStringLiteral("Weddings"), QStringLiteral("Church"), {}).isEmpty());
        b.browser.setStore(&b.store);
        QTreeWidget *tree = b.browser.tree();
        QCOMPARE(tree->topLevelItemCount(), 3);
        QCOMPARE(b.row(0, -1)->text(0), QStringLiteral("Orlenta Templates"));
        // Enabled is the only flag, so a group row cannot be selected.
        QCOMPARE(b.row(0, -1)->flags(), Qt::ItemIsEnabled);
        QCOMPARE(b.row(0, -1)->font(0).weight(), QFont::DemiBold);
        // A group row carries no id, which sets it apart from a template.
        QVERIFY(b.row(0, -1)->data(0, TemplateBrowser::IdRole).isNull());
        QCOMPARE(b.row(0, 0)->data(0, TemplateBrowser::IdRole).toString(), QStringLiteral("builtin.test.0"));
        QVERIFY(b.row(0, 0)->data(0, TemplateBrowser::BuiltinRole).toBool());
        QCOMPARE(b.row(1, -1)->text(0), QStringLiteral("User Templates"));
        QCOMPARE(b.row(1, 0)->text(0), QStringLiteral("Alpha"));
        QCOMPARE(b.row(1, 1)->text(0), QStringLiteral("Zeta"));
        QVERIFY(!b.row(1, 1)->data(0, TemplateBrowser::BuiltinRole).toBool());
        QCOMPARE(b.row(2, -1)->text(0), QStringLiteral("Weddings"));
        QVERIFY(b.row(0, -1)->isExpanded() && b.row(1, -1)->isExpanded() && b.row(2, -1)->isExpanded());
        // Three group rows and 2 + 2 + 1 templates make eight visible rows.
        QCOMPARE(tree->height(), heightFor(tree, 3 + 5));
    }

    void heightFollowsExpansion()
    {
        Browser b;
        b.store.setBuiltins(builtins(3));
        b.browser.setStore(&b.store);
        QTreeWidget *tree = b.browser.tree();
        // One group row and its three templates; collapsing the group leaves one row.
        QCOMPARE(tree->height(), heightFor(tree, 4));
        b.row(0, -1)->setExpanded(false);
        QCOMPARE(tree->height(), heightFor(tree, 1));
        b.row(0, -1)->setExpanded(true);
        QCOMPARE(tree->height(), heightFor(tree, 4));
        // A null store is allowed and empties the tree, which returns to its one-row height.
        b.browser.setStore(nullptr);
        QCOMPARE(tree->topLevelItemCount(), 0);
        QCOMPARE(tree->height(), heightFor(tree, 1));
    }

    void clicksApplyOnlyTemplates()
    {
        Browser b;
        b.store.setBuiltins(builtins(3));
        b.browser.setStore(&b.store);
        b.show();
        QSignalSpy activated(&b.browser, &TemplateBrowser::templateActivated);
        b.click(b.row(0, -1));
        QCOMPARE(activated.count(), 0);
        // Child 1 is the second template, hence the id ending in 1.
        b.click(b.row(0, 1));
        QCOMPARE(activated.count(), 1);
        QCOMPARE(activated.at(0).at(0).toString(), QStringLiteral("builtin.test.1"));
        b.browser.tree()->setFocus();
        // The Down key moves the current row from builtin.test.1 to builtin.test.2 but sends no
        // signal, so walking through the list applies nothing.
        QTest::keyClick(b.browser.tree(), Qt::Key_Down);
        QCOMPARE(b.browser.currentTemplate(), QStringLiteral("builtin.test.2"));
        QCOMPARE(activated.count(), 1);
    }

    void theContextMenu_data()
    {
        // The answer is the position of the chosen entry, and the other columns say how often each
        // signal must come. A closed menu sends none.
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("renames");
        QTest::addColumn<int>("updates");
        QTest::addColumn<int>("deletes");
        QTest::newRow("rename") << 0 << 1 << 0 << 0;
        QTest::newRow("update") << 1 << 0 << 1 << 0;
        QTest::newRow("delete") << 2 << 0 << 0 << 1;
        QTest::newRow("closed") << -1 << 0 << 0 << 0;
    }

    void theContextMenu()
    {
        QFETCH(int, answer);
        QFETCH(int, renames);
        QFETCH(int, updates);
        QFETCH(int, deletes);
        Browser b;
        b.store.setBuiltins(builtins(1));
        const QString id = b.store.save(QStringLiteral("User Templates"), QStringLiteral("Mine"), {});
        b.browser.setStore(&b.store);
        b.show();
        // The runner reads the answer when the menu runs, so it has to be set before the right
        // click.
        b.answer = answer;
        QSignalSpy rename(&b.browser, &TemplateBrowser::renameRequested);
        QSignalSpy update(&b.browser, &TemplateBrowser::updateRequested);
        QSignalSpy remove(&b.browser, &TemplateBrowser::deleteRequested);

        b.rightClick(b.row(0, 0));
        b.rightClick(b.row(0, -1));
        b.rightClick(b.row(1, -1));
        // Neither a built-in template nor a group row may reach the runner, which would have added
        // a list here.
        QVERIFY(b.menus.isEmpty());

        b.rightClick(b.row(1, 0));
        QCOMPARE(b.menus.size(), 1);
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(b.menus.at(0), (QStringList{QStringLiteral("Rename…"), QStringLiteral("Update with Current Settings"),
                                             QStringLiteral("Delete")}));
        QCOMPARE(rename.count(), renames);
        QCOMPARE(update.count(), updates);
        QCOMPARE(remove.count(), deletes);
        for (const QSignalSpy *spy : {&rename, &update, &remove}) {
            // Only a spy that has counted something has a first entry to read, and its argument
            // must be the id of the clicked template.
            if (spy->count())
                QCOMPARE(spy->at(0).at(0).toString(), id);
        }
    }

    void theCurrentRowSurvivesRebuilds()
    {
        Browser b;
        b.store.setBuiltins(builtins(2));
        const QString mine = b.store.save(QStringLiteral("User Templates"), QStringLiteral("Mine"), {});
        b.browser.setStore(&b.store);
        QSignalSpy activated(&b.browser, &TemplateBrowser::templateActivated);
        QSignalSpy selection(b.browser.tree(), &QTreeWidget::itemSelectionChanged);
        b.browser.setCurrentTemplate(mine);
        QCOMPARE(b.browser.currentTemplate(), mine);
        // Setting the current template from code must stay silent, even for listeners on the tree
        // itself.
        QCOMPARE(selection.count(), 0);
        // Another sorts before Mine, so the current template moves from child 0 to child 1 and a
        // rebuild that remembered only the position would pick the wrong one.
        QVERIFY(!b.store.save(QStringLiteral("User Templates"), QStringLiteral("Another"), {}).isEmpty());
        b.browser.rebuild();
        QCOMPARE(b.browser.currentTemplate(), mine);
        QCOMPARE(b.browser.tree()->selectedItems().size(), 1);
        QVERIFY(b.store.remove(mine));
        // The current id is gone from the store, so the rebuild must end with no selection and not
        // move on to a neighbour.
        b.browser.rebuild();
        QVERIFY(b.browser.currentTemplate().isEmpty());
        QVERIFY(b.browser.tree()->selectedItems().isEmpty());
        b.browser.setCurrentTemplate(QString());
        QVERIFY(b.browser.tree()->selectedItems().isEmpty());
        // Over the whole sequence of setting, rebuilding and removing, no template was applied.
        QCOMPARE(activated.count(), 0);
    }
};

PK_TEST_CLASS(TestTemplateBrowser)
#include "tst_templatebrowser.moc"
