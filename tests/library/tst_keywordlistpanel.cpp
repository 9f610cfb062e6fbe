// The keyword list over a real catalog and a real Library controller: the
// tree and its rows, check states over the target photos, ticking a box,
// the filter, drops of photos and rows, the create, edit and delete commands
// with their prompts and undo steps, the context menu and the check boxes'
// painting.
#include "libraryfixture.h"
#include "manykeywords.h"
#include "testmain.h"
#include "treeshape.h"

#include "catalog/keywordrecord.h"
#include "catalog/undostack.h"
#include "ui/library/keywordlistpanel.h"
#include "ui/library/librarycore.h"
#include "ui/library/libraryquery.h"
#include "ui/library/librarytexts.h"
#include "ui/library/photogridview.h"
#include "ui/library/sourcetree.h"
#include "ui/theme/theme.h"
#include "ui/widgets/checkboxdelegate.h"
#include "ui/widgets/searchfield.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeWidgetItemIterator>

using pk::catalog::PhotoIds;
using pk::test::PromptLog;
using pk::ui::KeywordListPanel;
using pk::ui::LibraryCore;
using pk::ui::SourceTree;

namespace {

// A workspace of five photos, its controller in the grid view with a
// recording prompt handler, and the panel.
class KeywordListEnv
{
public:
    // Without the handler, prompts go unanswered by the fixture, so a command that asks opens its
    // real dialog and the test has to drive it, as createThroughTheDialog does.
    explicit KeywordListEnv(bool handler = true)
        : env(pk::test::fivePhotos())
    {
        // The toasts and commands lists are handed over by pointer and have to live as long as the
        // controller uses them. The context is set before the panel is built, so the panel starts
        // on this catalog, and a later setContext in a test is a switch.
        core.setContext(env.context(&toasts, &commands));
        core.setViewMode(pk::ui::ViewMode::Grid);
        if (handler)
            pk::test::answerPrompts(core, prompts.handler());
        panel = std::make_unique<KeywordListPanel>(&core);
        // The fixed size leaves free space under the few rows of most tests. The drop and menu
        // tests rely on it when they take the bottom line of the viewport as the empty area.
        panel->resize(300, 400);
    }

    pk::catalog::Catalog *catalog() const { return env.catalog(); }
    SourceTree *tree() const { return panel->tree(); }

    // Writes straight to the catalog, so the panel hears of the keyword as it would of a change
    // made elsewhere: row() finds nothing for the id until flushPending() or the panel's own timer
    // has rebuilt the tree. Parent 0 is the top level. A refusal ends the whole run, because a
    // test with half its keywords would prove nothing.
    qint64 make(const QString &name, qint64 parent = 0)
    {
        const qint64 id = catalog()->createKeyword(name, parent);
        if (id == 0)
            qFatal("keyword %s: %s", qPrintable(name), qPrintable(catalog()->lastError()));
        return id;
    }
    // Photos are given as positions 0 to 4 in the workspace's id list, not as catalog ids. An
    // empty list writes nothing, which lets the rows of checkStates leave a keyword unassigned.
    void assign(qint64 keyword, const QList<int> &photos)
    {
        PhotoIds ids;
        for (int i : photos)
            ids << env.ids.at(i);
        if (!ids.isEmpty() && !catalog()->assignKeyword(ids, keyword))
            qFatal("assign: %s", qPrintable(catalog()->lastError()));
    }
    // Positions again, as in assign(). An empty list has to clear the selection, since there is no
    // first id to hand over with it.
    void select(const QList<int> &photos)
    {
        PhotoIds ids;
        for (int i : photos)
            ids << env.ids.at(i);
        if (ids.isEmpty())
            env.selection()->clear();
        else
            env.selection()->setSelection(ids, ids.first());
    }
    // Needed by tests that click, grab pixels or wait for a read in the background, which a hidden
    // panel puts off. A window that is not exposed in time gives a warning and the test goes on.
    void show()
    {
        panel->show();
        if (!QTest::qWaitForWindowExposed(panel.get()))
            qWarning("the panel was not exposed");
    }

    // Look the row up again after each rebuild: a rebuild clears the tree, which deletes its
    // items, so a pointer kept from before dangles. The result is null when no row has the id.
    QTreeWidgetItem *row(qint64 id) const { return SourceTree::findItem(tree(), id); }

    // "name" or "name[child, child]" for every top-level row, in order.
    QString shape() const { return pk::test::treeShape(tree()); }

    // The order of the members matters. They are destroyed from the last to the first, so the
    // panel goes before the controller it points to, and the controller before the lists and the
    // workspace its context refers to.
    pk::test::LibraryWorkspace env;
    QStringList toasts;
    QStringList commands;
    LibraryCore core;
    PromptLog prompts;
    std::unique_ptr<KeywordListPanel> panel;
};

// Answers the next popup menu: the action with the text is triggered (none
// when empty); texts receives every entry ("-" for separators) and enabled
// their states.
void answerNextKeywordMenu(const QString &choose, QStringList *texts = nullptr, QList<bool> *enabled = nullptr)
{
    // Arm this before the call that opens the menu: that call does not return until the menu has
    // closed, so the answer has to come from a timer running in the menu's own event loop. The
    // timer has no parent and frees itself once it has answered.
    auto *timer = new QTimer;
    timer->setInterval(0);
    // The pointers are copied into the lambda, so the caller's lists have to outlive the popup.
    // Until a menu is up, each timeout returns early and the next turn of the event loop tries
    // again.
    QObject::connect(timer, &QTimer::timeout, timer, [=] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        // Stopped first, so that one call answers one menu and a command that opens another popup
        // is not answered by this timer. It is inside its own signal here, so it may not be
        // deleted directly.
        timer->stop();
        timer->deleteLater();
        QAction *chosen = nullptr;
        for (QAction *action : menu->actions()) {
            // Separators are recorded as "-" to keep the texts and the enabled states in step,
            // entry by entry.
            const QString text = action->isSeparator() ? QStringLiteral("-") : action->text();
            if (texts)
                texts->append(text);
            if (enabled)
                enabled->append(action->isEnabled());
            if (text == choose)
                chosen = action;
        }
        // The menu is closed before the command runs, so a prompt or a rebuild set off by the
        // command does not meet an open popup. Triggering the action emits its signal, so the
        // command has to hang on that signal and not on what the menu returns.
        menu->close();
        if (chosen)
            chosen->trigger();
    });
    timer->start();
}

// The style's check indicator of a row, in viewport coordinates: where the
// delegate draws the box and where a click toggles it.
QRect checkIndicator(QTreeWidget *tree, QTreeWidgetItem *item)
{
    // initStyleOption is protected in QStyledItemDelegate; the using declaration makes it callable
    // from here.
    struct OptionReader : QStyledItemDelegate
    {
        using QStyledItemDelegate::initStyleOption;
    } reader;
    const QModelIndex index = tree->indexFromItem(item, 0);
    QStyleOptionViewItem option;
    option.initFrom(tree->viewport());
    option.rect = tree->visualRect(index);
    option.widget = tree;
    option.showDecorationSelected = true;
    // This step reads the check state from the model and marks the option as having a check
    // indicator. Without that mark the style lays out the row with no box, and the rectangle asked
    // for below would be empty.
    reader.initStyleOption(&option, index);
    return tree->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, tree);
}

// The 13 x 13 box the delegate paints for a row.
QRect checkBox(QTreeWidget *tree, QTreeWidgetItem *item)
{
    // The box is centred on the style's indicator across and on the row down. 13 pixels have their
    // middle at offset 6: with the indicator's centre at x = 10 and the row's at y = 30, the box
    // covers x 4 to 16 and y 24 to 36.
    const QRect indicator = checkIndicator(tree, item);
    const QRect rect = tree->visualItemRect(item);
    return QRect(indicator.center().x() - 6, rect.center().y() - 6, 13, 13);
}

// Each channel may differ by up to 8, which allows for blending at edges: 100 against 108 passes,
// 100 against 109 does not. Alpha is not compared.
bool near(const QColor &a, const QColor &b)
{
    return qAbs(a.red() - b.red()) <= 8 && qAbs(a.green() - b.green()) <= 8 && qAbs(a.blue() - b.blue()) <= 8;
}

// The data takes the form a drag out of the photo grid has, under the grid's own type. The caller
// owns the result.
QMimeData *draggedPhotos(const PhotoIds &ids)
{
    auto *data = new QMimeData;
    data->setData(QString::fromLatin1(pk::ui::PhotoGridView::kPhotoIdsMimeType), pk::ui::encodePhotoIds(ids));
    return data;
}

// The counterpart of draggedPhotos for one row of the tree, by its keyword id. The caller owns the
// result; the tests keep it in a unique_ptr and replace it for the next drop.
QMimeData *draggedRow(qint64 id)
{
    auto *data = new QMimeData;
    data->setData(QString::fromLatin1(SourceTree::kSourceRowMimeType), SourceTree::rowPayload(id));
    return data;
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data fills the table for the
// slot of the same name without the ending. Each test builds its own KeywordListEnv, so catalog,
// undo steps, prompts and toasts start afresh and the tests may run in any order. Most follow one
// pattern: write to the catalog, let the panel catch up with flushPending() or by waiting, then
// compare rows with catalog.
class TestKeywordListPanel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before each test and each row of a data table, so the test settings are in place before
    // an environment is built.
    void init() { pk::test::useTestSettings(); }

    void treeAndRows()
    {
        // Covers what one rebuild puts into a row (id, count, tool tip, colour, flags), then that
        // the expansion survives a second rebuild, and last what is left when the catalog is taken
        // away.
        KeywordListEnv p;
        // "Alps" sorts before its parent "Zone": it is placed in a later pass.
        const qint64 zone = p.make(QStringLiteral("Zone"));
        const qint64 alps = p.make(QStringLiteral("Alps"), zone);
        const qint64 beach = p.make(QStringLiteral("Beach"));
        const qint64 secret = p.make(QStringLiteral("Secret"));
        QVERIFY(p.catalog()->setKeywordSynonyms(beach, {QStringLiteral("shore"), QStringLiteral("coast")}));
        QVERIFY(p.catalog()->setKeywordIncludeOnExport(secret, false));
        // The two keywords are on different photos, so a count that took in sub-keywords would
        // show 3 for Zone instead of 1.
        p.assign(alps, {0, 1});
        p.assign(zone, {2});
        // Runs the rebuild and the check update that are waiting, instead of leaving them to their
        // timers.
        p.panel->flushPending();

        QCOMPARE(p.tree()->objectName(), QStringLiteral("keywordList"));
        QVERIFY(p.panel->findChild<pk::ui::SearchField *>(QStringLiteral("keywordFilter")));
        QCOMPARE(p.panel->filterField()->debounceInterval(), 120);
        QCOMPARE(p.panel->filterField()->placeholderText(), QStringLiteral("Filter Keywords"));
        QCOMPARE(p.tree()->columnCount(), 3);
        QCOMPARE(p.tree()->maximumFitHeight(), 340);
        QCOMPARE(p.tree()->header()->sectionResizeMode(2), QHeaderView::Fixed);
        QCOMPARE(p.tree()->header()->sectionSize(2), 22);
        QVERIFY(p.tree()->dragEnabled());
        QCOMPARE(p.tree()->dragDropMode(), QAbstractItemView::DragDrop);
        // The check boxes are drawn by this delegate on the name column, which
        // checkBoxesArePainted looks at pixel by pixel.
        QVERIFY(qobject_cast<pk::ui::CheckBoxDelegate *>(p.tree()->itemDelegateForColumn(0)));

        QCOMPARE(p.shape(), QStringLiteral("Beach, Secret, Zone[Alps]"));
        QTreeWidgetItem *alpsRow = p.row(alps);
        // The id is kept under Qt::UserRole in the first column; it ties a row to its keyword when
        // names repeat at different levels.
        QCOMPARE(alpsRow->data(0, Qt::UserRole).toLongLong(), alps);
        // Only the keyword's own photos count.
        QCOMPARE(alpsRow->text(1), QStringLiteral("2"));
        QCOMPARE(p.row(zone)->text(1), QStringLiteral("1"));
        QCOMPARE(p.row(beach)->text(1), QStringLiteral("0"));
        // The synonyms appear in the order they were given, not sorted.
        QCOMPARE(p.row(beach)->toolTip(0), QStringLiteral("Synonyms: shore, coast"));
        QVERIFY(alpsRow->toolTip(0).isEmpty());
        // A keyword left out of exports is dimmed. The others have no brush of their own and take
        // the colour of the palette, which is what the NoBrush comparison checks.
        QCOMPARE(p.row(secret)->foreground(0).color(), pk::ui::Theme::color(pk::ui::Theme::textDim));
        QCOMPARE(alpsRow->foreground(0).style(), Qt::NoBrush);
        QVERIFY(!alpsRow->icon(2).isNull());
        QCOMPARE(alpsRow->toolTip(2), QStringLiteral("Show the photos with this keyword"));
        QVERIFY(alpsRow->flags() & Qt::ItemIsUserCheckable);
        QVERIFY(alpsRow->flags() & Qt::ItemIsDragEnabled);
        QVERIFY(alpsRow->flags() & Qt::ItemIsDropEnabled);
        // With this flag Qt would work out a parent's box from its children and pass a tick on the
        // parent down to them. The panel sets the states itself, since a parent keyword can be
        // assigned without its children.
        QVERIFY(!(alpsRow->flags() & Qt::ItemIsAutoTristate));

        // Expanded rows stay expanded through a rebuild.
        QVERIFY(!p.row(zone)->isExpanded());
        // Rows start collapsed, so the expansion has to be made here for the rebuild to have
        // something to keep.
        p.row(zone)->setExpanded(true);
        p.make(QStringLiteral("Cliffs"), zone);
        QVERIFY(p.panel->isRebuildPending());
        p.panel->flushPending();
        QCOMPARE(p.shape(), QStringLiteral("Beach, Secret, Zone[Alps, Cliffs]"));
        QVERIFY(p.row(zone)->isExpanded());

        // Without a catalog the panel is disabled and empty.
        p.core.setContext(pk::ui::ModuleContext());
        // An empty context has no catalog.
        QVERIFY(!p.panel->isEnabled());
        QCOMPARE(p.tree()->topLevelItemCount(), 0);
        // Calls that arrive without a catalog have to return quietly. No menu answer is armed
        // here, so a context menu that did open would hold up the test.
        p.panel->updateChecks();
        p.panel->createKeyword(0);
        p.panel->showContextMenu(QPoint(5, 5));
        QVERIFY(p.prompts.ids.isEmpty());
    }

    void aBurstOfKeywordChangesRebuildsOnce()
    {
        // The three keywords are made without a turn of the event loop between them, so one
        // waiting rebuild has to serve them all.
        KeywordListEnv p;
        int rebuilds = 0;
        // A rebuild clears the tree, which resets the model once.
        QObject::connect(p.tree()->model(), &QAbstractItemModel::modelReset, [&rebuilds] { ++rebuilds; });
        p.make(QStringLiteral("One"));
        p.make(QStringLiteral("Two"));
        p.make(QStringLiteral("Three"));
        // Nothing is in the tree yet: a change marks the rebuild as due and leaves it to a timer.
        QCOMPARE(p.tree()->topLevelItemCount(), 0);
        QTRY_COMPARE(p.tree()->topLevelItemCount(), 3);
        QCOMPARE(rebuilds, 1);
    }

    void aCatalogClosedBeforeTheTimersRun()
    {
        KeywordListEnv p;
        const qint64 beach = p.make(QStringLiteral("Beach"));
        p.panel->flushPending();
        // The assignment makes the rows' counts out of date and so asks for a rebuild; the
        // selection asks for new checks. Both are still waiting when the catalog goes.
        p.assign(beach, {0});
        p.select({0});
        QVERIFY(p.panel->isRebuildPending());
        QVERIFY(p.panel->isChecksPending());
        // The workspace goes without a new context reaching the controller.
        p.env.list.reset();
        p.env.workspace->close(false);
        p.env.workspace.reset();
        // The timers fire while the controller still has its old context, whose catalog no longer
        // exists. The panel has to notice, end both waits, disable itself and drop its rows.
        QTRY_VERIFY(!p.panel->isRebuildPending() && !p.panel->isChecksPending());
        QVERIFY(!p.panel->isEnabled());
        QCOMPARE(p.tree()->topLevelItemCount(), 0);
        // Commands called after that have to end without a prompt and without a toast, even with
        // an id that was valid a moment ago.
        p.panel->createKeyword(0);
        p.panel->moveKeyword(beach, 0);
        QVERIFY(p.prompts.ids.isEmpty());
        QVERIFY(p.toasts.isEmpty());
    }

    void checkStates_data()
    {
        // The photo lists are positions for assign() and select(). "Parent" is France, "child" is
        // Paris and "top" is Places, which is assigned to no photo in any row of the table.
        QTest::addColumn<QList<int>>("targets");
        QTest::addColumn<QList<int>>("onParent");
        QTest::addColumn<QList<int>>("onChild");
        QTest::addColumn<Qt::CheckState>("parentState");
        QTest::addColumn<Qt::CheckState>("childState");
        QTest::addColumn<Qt::CheckState>("topState");
        const QList<int> three{0, 1, 2};
        // The keyword's parent shows that something below it is assigned.
        QTest::newRow("on two of three targets: partial")
            << three << QList<int>{0, 1} << QList<int>{} << Qt::PartiallyChecked << Qt::Unchecked
            << Qt::PartiallyChecked;
        // Places stays partial even though all three targets have France: a full tick is kept for
        // the keyword's own assignment, and what lies below it gives no more than a partial box.
        QTest::newRow("on all three: checked")
            << three << three << QList<int>{} << Qt::Checked << Qt::Unchecked << Qt::PartiallyChecked;
        // Paris is on photo 1 alone, one target of three, so it is partial itself. France and
        // Places have no photo of their own and become partial because of it.
        QTest::newRow("on none, a sub-keyword on one: partial up to the top")
            << three << QList<int>{} << QList<int>{1} << Qt::PartiallyChecked << Qt::PartiallyChecked
            << Qt::PartiallyChecked;
        QTest::newRow("only on photos that are no targets: unchecked")
            << three << QList<int>{3, 4} << QList<int>{4} << Qt::Unchecked << Qt::Unchecked << Qt::Unchecked;
        // With no targets, "on all of them" would hold trivially for each keyword; the boxes have
        // to be unchecked all the same.
        QTest::newRow("no targets: every box unchecked")
            << QList<int>{} << three << three << Qt::Unchecked << Qt::Unchecked << Qt::Unchecked;
    }
    void checkStates()
    {
        QFETCH(QList<int>, targets);
        QFETCH(QList<int>, onParent);
        QFETCH(QList<int>, onChild);
        QFETCH(Qt::CheckState, parentState);
        QFETCH(Qt::CheckState, childState);
        QFETCH(Qt::CheckState, topState);
        KeywordListEnv p;
        // Places > France > Paris: France is the parent, Paris the child.
        const qint64 places = p.make(QStringLiteral("Places"));
        const qint64 france = p.make(QStringLiteral("France"), places);
        const qint64 paris = p.make(QStringLiteral("Paris"), france);
        // A keyword outside the branch, to show that a partial state goes up through the parents
        // and not sideways.
        const qint64 other = p.make(QStringLiteral("Other"));
        p.assign(france, onParent);
        p.assign(paris, onChild);
        p.select(targets);
        // One call brings both the rows and their check states up to date.
        p.panel->flushPending();
        QCOMPARE(p.row(france)->checkState(0), parentState);
        QCOMPARE(p.row(paris)->checkState(0), childState);
        QCOMPARE(p.row(places)->checkState(0), topState);
        QCOMPARE(p.row(other)->checkState(0), Qt::Unchecked);
    }

    void checksFollowTheSelectionAfterTheDelay()
    {
        KeywordListEnv p;
        const qint64 beach = p.make(QStringLiteral("Beach"));
        p.assign(beach, {0});
        p.select({1});
        p.panel->flushPending();
        QCOMPARE(p.row(beach)->checkState(0), Qt::Unchecked);
        // Moves the target to the photo that has the keyword. The box keeps its old state until
        // the delay is over, which the comparison right after this checks.
        p.select({0});
        QVERIFY(p.panel->isChecksPending());
        QCOMPARE(p.row(beach)->checkState(0), Qt::Unchecked);
        QTRY_COMPARE(p.row(beach)->checkState(0), Qt::Checked);
        // A keyword change of a photo elsewhere is followed too.
        p.assign(beach, {1});
        // The keyword is now on photos 0 and 1 of three targets, hence partial.
        p.select({0, 1, 2});
        QTRY_COMPARE(p.row(beach)->checkState(0), Qt::PartiallyChecked);
        // The selection stays as it is here, so the new checks can come from the catalog's change
        // alone.
        QVERIFY(p.catalog()->unassignKeyword({p.env.ids.at(0), p.env.ids.at(1)}, beach));
        QVERIFY(p.panel->isChecksPending());
        QTRY_COMPARE(p.row(beach)->checkState(0), Qt::Unchecked);
    }

    void clickingAPartialBoxAssignsToAllTargets()
    {
        KeywordListEnv p;
        const qint64 beach = p.make(QStringLiteral("Beach"));
        p.assign(beach, {0, 1});
        p.select({0, 1, 2});
        p.show();
        p.panel->flushPending();
        QCOMPARE(p.row(beach)->checkState(0), Qt::PartiallyChecked);

        // The click has to hit the style's indicator, because that is where the delegate toggles
        // the box; elsewhere in the row it would be an ordinary click.
        const QPoint box = checkIndicator(p.tree(), p.row(beach)).center();
        QTest::mouseClick(p.tree()->viewport(), Qt::LeftButton, {}, box);
        // Photos 0 and 1 had the keyword and photo 2 gets it, so the count is 3. The assignment is
        // in the catalog as soon as the click returns.
        QCOMPARE(p.catalog()->keywordPhotoCount(beach, false), 3);
        QCOMPARE(p.row(beach)->checkState(0), Qt::Checked);
        // The tick shown so far is the one the click made. The checks still waiting work the state
        // out again from the catalog and have to arrive at the same result.
        QVERIFY(p.panel->isChecksPending());
        QTRY_VERIFY(!p.panel->isChecksPending());
        QCOMPARE(p.row(beach)->checkState(0), Qt::Checked);
        QCOMPARE(p.row(beach)->text(1), QStringLiteral("3"));

        // Unticking removes it from every target, and only from them.
        p.assign(beach, {4});
        p.panel->flushPending();
        // The row is looked up again, since the flush may have rebuilt the tree.
        QTest::mouseClick(p.tree()->viewport(), Qt::LeftButton, {}, checkIndicator(p.tree(), p.row(beach)).center());
        QCOMPARE(p.catalog()->keywordPhotoCount(beach, false), 1);
        QTRY_COMPARE(p.row(beach)->checkState(0), Qt::Unchecked);
        QVERIFY(p.toasts.isEmpty());
    }

    // A box ticked with no target photo assigns nothing: the checks that
    // follow clear it again.
    void aBoxTickedWithoutTargetsIsCleared()
    {
        KeywordListEnv p;
        const qint64 beach = p.make(QStringLiteral("Beach"));
        p.make(QStringLiteral("Alps"));
        p.select({});
        p.show();
        p.panel->flushPending();
        QCOMPARE(p.row(beach)->checkState(0), Qt::Unchecked);

        QTest::mouseClick(p.tree()->viewport(), Qt::LeftButton, {}, checkIndicator(p.tree(), p.row(beach)).center());
        // The view ticks the box by itself before the panel decides what to do, so for a moment
        // the box shows a state the catalog does not have.
        QCOMPARE(p.row(beach)->checkState(0), Qt::Checked);
        QCOMPARE(p.catalog()->keywordPhotoCount(beach, false), 0);
        QTRY_VERIFY(!p.panel->isChecksPending());
        QCOMPARE(p.row(beach)->checkState(0), Qt::Unchecked);
    }

    // The rows come in the order the tree's own sort on the first column
    // gives, whether built on the GUI thread or in the background after a
    // switch, at every level.
    void rowsComeInTheTreesOwnOrder_data()
    {
        // The expected order comes from a plain QTreeWidget and is not written out here, so the
        // test holds for whatever comparison Qt uses. The names are chosen where comparisons tend
        // to differ: upper and lower case, digits and signs, accents.
        QTest::addColumn<QStringList>("names");
        QTest::newRow("cases") << QStringList{"beach", "Alps", "zone", "Cliffs", "apple", "Banana"};
        QTest::newRow("digits and signs") << QStringList{"10", "9", "_x", "x_", "-a", "a-", "100"};
        QTest::newRow("accents") << QStringList{QStringLiteral("\u00c4hre"), "Ahre", "Zebra", QStringLiteral("\u00e9t\u00e9"), "ete", "Etage"};
    }
    void rowsComeInTheTreesOwnOrder()
    {
        QFETCH(QStringList, names);
        KeywordListEnv p;
        // The panel has to be visible: the read after a switch waits for that, as
        // aHiddenPanelReadsWhenShown checks.
        p.show();
        pk::test::LibraryWorkspace other(pk::test::fivePhotos());
        const qint64 parent = other.catalog()->createKeyword(QStringLiteral("Parent"), 0);
        QVERIFY(parent != 0);
        for (const QString &name : std::as_const(names)) {
            QVERIFY(other.catalog()->createKeyword(name, 0) != 0);
            // The same name may stand at two levels; it is refused among siblings alone. Each name
            // goes in at both, so the order is checked at the top and one level down.
            QVERIFY(other.catalog()->createKeyword(name, parent) != 0);
        }

        // The same rows, sorted by the tree widget itself.
        QTreeWidget reference;
        QList<QTreeWidgetItem *> top;
        auto *parentRow = new QTreeWidgetItem(QStringList{QStringLiteral("Parent")});
        top << parentRow;
        for (const QString &name : std::as_const(names)) {
            top << new QTreeWidgetItem(QStringList{name});
            parentRow->addChild(new QTreeWidgetItem(QStringList{name}));
        }
        // The reference tree takes ownership of these items. Sorting it afterwards sorts the
        // children of each row too, which gives the expected order inside Parent.
        reference.addTopLevelItems(top);
        reference.sortItems(0, Qt::AscendingOrder);
        QStringList expected;
        QStringList expectedChildren;
        for (int i = 0; i < reference.topLevelItemCount(); ++i)
            expected << reference.topLevelItem(i)->text(0);
        for (int i = 0; i < parentRow->childCount(); ++i)
            expectedChildren << parentRow->child(i)->text(0);

        // Lists the direct children of a row; the invisible root stands for the top level.
        const auto texts = [](QTreeWidgetItem *root) {
            QStringList list;
            for (int i = 0; i < root->childCount(); ++i)
                list << root->child(i)->text(0);
            return list;
        };
        // The spy is set up before the switch so that it cannot miss the signal.
        QSignalSpy rebuilt(p.panel.get(), &KeywordListPanel::rebuilt);
        p.core.setContext(other.context());
        QVERIFY(rebuilt.wait(pk::test::kWaitMs));
        QCOMPARE(texts(p.tree()->invisibleRootItem()), expected);
        QCOMPARE(texts(p.row(parent)), expectedChildren);

        // The same rows built by a direct call on the GUI thread, after the background read above.
        // Both ways have to give one order.
        p.panel->rebuild();
        QCOMPARE(texts(p.tree()->invisibleRootItem()), expected);
        QCOMPARE(texts(p.row(parent)), expectedChildren);
        // The second workspace was declared after the environment and is destroyed before it. The
        // controller has to let go of that catalog first.
        p.core.setContext(pk::ui::ModuleContext());
    }

    void showColumnShowsTheKeyword()
    {
        KeywordListEnv p;
        const qint64 beach = p.make(QStringLiteral("Beach"));
        p.show();
        p.panel->flushPending();
        // Column 2 holds the icon that makes the keyword the photo source.
        const QRect show = p.tree()->visualRect(p.tree()->indexFromItem(p.row(beach), 2));
        QTest::mouseClick(p.tree()->viewport(), Qt::LeftButton, {}, show.center());
        QCOMPARE(p.core.query()->sourceKind(), int(pk::catalog::SourceKind::Keyword));
        QCOMPARE(p.core.query()->sourceId(), beach);
        QCOMPARE(p.core.query()->sourceName(), QStringLiteral("Keyword: Beach"));
        // The name column does not change the source.
        p.core.showAllPhotographs();
        const QRect name = p.tree()->visualRect(p.tree()->indexFromItem(p.row(beach), 0));
        // Near the right end of the name column, well away from the check box at its left.
        QTest::mouseClick(p.tree()->viewport(), Qt::LeftButton, {}, QPoint(name.right() - 4, name.center().y()));
        QCOMPARE(p.core.query()->sourceKind(), int(pk::catalog::SourceKind::AllPhotos));
    }

    void filter()
    {
        KeywordListEnv p;
        const qint64 places = p.make(QStringLiteral("Places"));
        const qint64 france = p.make(QStringLiteral("France"), places);
        const qint64 paris = p.make(QStringLiteral("Paris"), france);
        const qint64 lyon = p.make(QStringLiteral("Lyon"), france);
        const qint64 italy = p.make(QStringLiteral("Italy"), places);
        const qint64 rome = p.make(QStringLiteral("Rome"), italy);
        const qint64 beach = p.make(QStringLiteral("Beach"));
        p.show();
        p.panel->flushPending();
        // Taken while the tree is still collapsed, with Places and Beach as its two rows; the last
        // line of the test compares against it.
        const int unfiltered = p.tree()->fittedHeight();

        QSignalSpy searched(p.panel->filterField(), &pk::ui::SearchField::searchChanged);
        p.panel->filterField()->setFocus();
        // The spaces in front and the capitals are deliberate: the filter has to trim its text and
        // ignore case to find Paris with this.
        QTest::keyClicks(p.panel->filterField(), QStringLiteral("  PAR"));
        QVERIFY(searched.wait(pk::test::kWaitMs));
        // Places and France do not match "par" themselves. They show because a match lies below
        // them, and they are expanded so that it can be seen.
        for (qint64 id : {places, france, paris})
            QVERIFY2(!p.row(id)->isHidden(), qPrintable(p.row(id)->text(0)));
        for (qint64 id : {lyon, italy, rome, beach})
            QVERIFY2(p.row(id)->isHidden(), qPrintable(p.row(id)->text(0)));
        QVERIFY(p.row(places)->isExpanded());
        QVERIFY(p.row(france)->isExpanded());
        // Places, France and Paris.
        QCOMPARE(SourceTree::visibleRowCount(p.tree()->invisibleRootItem()), 3);

        // The filter holds through a rebuild.
        p.make(QStringLiteral("Parma"), italy);
        p.panel->flushPending();
        QVERIFY(!p.row(italy)->isHidden());
        QVERIFY(p.row(rome)->isHidden());

        // A matching row shows, its non-matching children stay hidden.
        p.panel->filterField()->setText(QStringLiteral("places"));
        // Called directly, so the test need not wait for the field's delay.
        p.panel->applyFilter();
        QVERIFY(!p.row(places)->isHidden());
        QVERIFY(p.row(france)->isHidden());

        p.panel->filterField()->clear();
        p.panel->applyFilter();
        for (qint64 id : {places, france, paris, lyon, italy, rome, beach})
            QVERIFY(!p.row(id)->isHidden());
        // The branches the filter opened stay open after it is cleared, so more rows show than the
        // two at the start.
        QVERIFY(p.tree()->fittedHeight() > unfiltered);
    }

    void tabFiltersAtOnceAndKeepsTheFocus()
    {
        // The filter is the panel's one text field: Tab filters, as Return
        // does, and keeps the typing there, away from the tree.
        KeywordListEnv p;
        const qint64 paris = p.make(QStringLiteral("Paris"));
        const qint64 beach = p.make(QStringLiteral("Beach"));
        p.show();
        // Tab and focus work in the active window alone, and being exposed does not make a window
        // active.
        p.panel->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(p.panel.get()));
        p.panel->flushPending();
        pk::ui::SearchField *field = p.panel->filterField();
        // A delay of a minute takes the field's own timer out of play: if Beach is hidden right
        // after Tab, it was Tab that filtered.
        field->setDebounceInterval(60000);
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        QTest::keyClicks(field, QStringLiteral("par"));
        QTest::keyClick(field, Qt::Key_Tab);
        QVERIFY(!p.row(paris)->isHidden());
        QVERIFY(p.row(beach)->isHidden());
        // Shift+Tab would normally move the focus backwards, so it needs its own check.
        QTest::keyClick(field, Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY(field->hasFocus());
        // The digit is added to "par" and does not replace it, so Tab may not leave the text
        // selected either.
        QTest::keyClicks(field, QStringLiteral("3"));
        QCOMPARE(field->text(), QStringLiteral("par3"));
    }

    void dropsOfPhotosAndRows()
    {
        KeywordListEnv p;
        const qint64 places = p.make(QStringLiteral("Places"));
        const qint64 france = p.make(QStringLiteral("France"), places);
        const qint64 paris = p.make(QStringLiteral("Paris"), france);
        const qint64 italy = p.make(QStringLiteral("Italy"), places);
        p.show();
        p.panel->flushPending();
        // The rows inside have to be open, or they would have no rectangle on screen to drop on.
        p.row(places)->setExpanded(true);
        p.row(france)->setExpanded(true);
        pk::catalog::UndoStack *undo = p.catalog()->undoStack();

        // Photos dropped on a row get the keyword; unknown ids are left out.
        QWidget grid;
        std::unique_ptr<QMimeData> photos(draggedPhotos({p.env.ids.at(1), p.env.ids.at(3), 99999}));
        // Two of the three ids exist, so the count is 2, and the unknown one does not make the
        // drop fail.
        QVERIFY(p.tree()->dropAt(photos.get(), &grid, p.tree()->visualItemRect(p.row(italy)).center()));
        QCOMPARE(p.catalog()->keywordPhotoCount(italy, false), 2);

        // Onto its own parent: nothing happens.
        const int steps = undo->count();
        std::unique_ptr<QMimeData> row(draggedRow(paris));
        QVERIFY(p.tree()->dropAt(row.get(), p.tree(), p.tree()->visualItemRect(p.row(france)).center()));
        // Row moves run after the drop has returned. A turn of the event loop gives a wrongly
        // queued move its chance to run before the undo steps are compared.
        QCoreApplication::processEvents();
        QCOMPARE(undo->count(), steps);
        QCOMPARE(p.catalog()->keyword(paris).parentId, france);

        // France onto its own child: the catalog's refusal as a toast.
        row.reset(draggedRow(france));
        // The drop itself is accepted; the refusal comes when the queued move runs, so the toast
        // has to be waited for.
        QVERIFY(p.tree()->dropAt(row.get(), p.tree(), p.tree()->visualItemRect(p.row(paris)).center()));
        QTRY_COMPARE(p.toasts, QStringList{QStringLiteral("A keyword cannot be moved into itself.")});
        QCOMPARE(p.catalog()->keyword(france).parentId, places);

        // Paris onto the empty area: to the top level, after the drop returned.
        row.reset(draggedRow(paris));
        const QPoint empty(5, p.tree()->viewport()->height() - 1);
        // Makes sure of the assumption behind the point: no row reaches down to the last line of
        // the viewport.
        QVERIFY(!p.tree()->itemAt(empty));
        QVERIFY(p.tree()->dropAt(row.get(), p.tree(), empty));
        // Still the old parent at this moment. A move leads to a rebuild, which deletes the rows,
        // so it is put off until the tree has finished handling the drop.
        QCOMPARE(p.catalog()->keyword(paris).parentId, france);
        QTRY_COMPARE(p.catalog()->keyword(paris).parentId, 0);
        QCOMPARE(p.shape(), QStringLiteral("Paris, Places[France, Italy]"));

        // Paris onto a collapsed Italy: moved inside and Italy expands.
        p.row(italy)->setExpanded(false);
        row.reset(draggedRow(paris));
        QVERIFY(p.tree()->dropAt(row.get(), p.tree(), p.tree()->visualItemRect(p.row(italy)).center()));
        QTRY_COMPARE(p.catalog()->keyword(paris).parentId, italy);
        // Otherwise the row just dropped would vanish into a closed branch.
        QVERIFY(p.row(italy)->isExpanded());
        // Still the one toast of the refused move, so the two successful moves said nothing.
        QCOMPARE(p.toasts.size(), 1);
    }

    void deleteAsks_data()
    {
        QTest::addColumn<QList<int>>("photos");
        QTest::addColumn<QString>("counted");
        QTest::newRow("one photo: the singular") << QList<int>{2} << QStringLiteral("1 photo");
        // France is on photos 0 and 2, Places on photo 0. The prompt has to count different
        // photos, 2, and not assignments, which would be 3.
        QTest::newRow("the keyword and one below it on two photos") << QList<int>{0, 2} << QStringLiteral("2 photos");
    }
    void deleteAsks()
    {
        QFETCH(QList<int>, photos);
        QFETCH(QString, counted);
        KeywordListEnv p;
        const qint64 places = p.make(QStringLiteral("Places"));
        const qint64 france = p.make(QStringLiteral("France"), places);
        p.assign(france, photos);
        // Places goes on the first photo of the list, which France has as well, so each row of the
        // table has an overlap.
        p.assign(places, photos.mid(0, 1));
        p.panel->flushPending();

        // No answer is set yet. The request is recorded and the keywords have to stay.
        p.panel->deleteKeyword(places);
        QCOMPARE(p.prompts.ids, QStringList{QStringLiteral("deleteKeyword")});
        QCOMPARE(p.prompts.requests.at(0).value(QStringLiteral("title")).toString(), QStringLiteral("Delete Keyword"));
        QCOMPARE(p.prompts.requests.at(0).value(QStringLiteral("text")).toString(),
                 QStringLiteral("Delete the keyword \"Places\" and the keywords inside it? It is removed from %1.")
                     .arg(counted));
        QVERIFY(p.row(places));
        QCOMPARE(p.catalog()->keywords().size(), 2);

        p.prompts.answers.insert(QStringLiteral("deleteKeyword"), {{QStringLiteral("accepted"), true}});
        p.panel->deleteKeyword(places);
        QCOMPARE(p.catalog()->keywords().size(), 0);
        // The tree is current at once.
        QCOMPARE(p.tree()->topLevelItemCount(), 0);
        QVERIFY(p.toasts.isEmpty());

        // A keyword that is gone asks nothing.
        p.panel->deleteKeyword(places);
        QCOMPARE(p.prompts.ids.size(), 2);
    }

    void createInsideIsOneUndoStep()
    {
        KeywordListEnv p;
        const qint64 places = p.make(QStringLiteral("Places"));
        p.panel->flushPending();
        QVERIFY(!p.row(places)->isExpanded());
        pk::catalog::UndoStack *undo = p.catalog()->undoStack();
        const int steps = undo->count();
        // The spaces around the name have to be trimmed, as the shape shows below. There is no
        // "accepted" entry: an answer that gives a name counts as a yes without it.
        p.prompts.answers.insert(QStringLiteral("createKeyword"),
                                 {{QStringLiteral("name"), QStringLiteral(" France ")},
                                  {QStringLiteral("synonyms"), QStringList{QStringLiteral("a"), QStringLiteral("b")}},
                                  {QStringLiteral("includeOnExport"), false}});
        p.panel->createKeyword(places);
        QCOMPARE(p.prompts.ids, QStringList{QStringLiteral("createKeyword")});
        // The request carries the name to start from, empty for a new keyword.
        QCOMPARE(p.prompts.requests.at(0), (QVariantMap{{QStringLiteral("name"), QString()}}));
        QCOMPARE(p.shape(), QStringLiteral("Places[France]"));
        QVERIFY(p.row(places)->isExpanded());
        QTreeWidgetItem *france = p.row(places)->child(0);
        QCOMPARE(france->toolTip(0), QStringLiteral("Synonyms: a, b"));
        QCOMPARE(france->foreground(0).color(), pk::ui::Theme::color(pk::ui::Theme::textDim));
        // Creating the keyword, its synonyms and its export flag are several changes to the
        // catalog. They have to be grouped, or a single undo would leave a half-made keyword
        // behind.
        QCOMPARE(undo->count(), steps + 1);
        QCOMPARE(undo->undoText(), QStringLiteral("Create Keyword"));
        QVERIFY(undo->undo());
        QCOMPARE(p.catalog()->keywords().size(), 1);
        QVERIFY(p.toasts.isEmpty());
    }

    void createRefusedOrCancelled_data()
    {
        QTest::addColumn<QVariantMap>("answer");
        QTest::addColumn<QString>("toast");
        // The name is valid on purpose, so nothing but the declined answer can stop the keyword
        // from being made.
        QTest::newRow("declined") << QVariantMap{{QStringLiteral("accepted"), false},
                                                 {QStringLiteral("name"), QStringLiteral("X")}}
                                  << QString();
        // Trimmed, this is an empty name. It counts as having cancelled, so there is no toast,
        // unlike the names refused further down.
        QTest::newRow("blank name") << QVariantMap{{QStringLiteral("name"), QStringLiteral("   ")}} << QString();
        QTest::newRow("no name given") << QVariantMap{} << QString();
        QTest::newRow("a name with the level separator")
            << QVariantMap{{QStringLiteral("name"), QStringLiteral("a|b")}}
            << QStringLiteral("\"a|b\" is not a valid keyword name.");
        QTest::newRow("a sibling of that name")
            << QVariantMap{{QStringLiteral("name"), QStringLiteral("Places")}}
            << QStringLiteral("A keyword named \"Places\" already exists there.");
    }
    void createRefusedOrCancelled()
    {
        QFETCH(QVariantMap, answer);
        QFETCH(QString, toast);
        KeywordListEnv p;
        p.make(QStringLiteral("Places"));
        // Counted after Places was made, so the comparison below sees steps left by the refused
        // command alone.
        const int steps = p.catalog()->undoStack()->count();
        p.prompts.answers.insert(QStringLiteral("createKeyword"), answer);
        p.panel->createKeyword(0);
        QCOMPARE(p.catalog()->keywords().size(), 1);
        QCOMPARE(p.catalog()->undoStack()->count(), steps);
        QCOMPARE(p.toasts, toast.isEmpty() ? QStringList() : QStringList{toast});
    }

    void createThroughTheDialog()
    {
        KeywordListEnv p(false);
        // Armed before the command, because the modal dialog blocks createKeyword until it is
        // closed.
        pk::test::answerNextModal([](QWidget *modal) {
            QCOMPARE(modal->windowTitle(), QStringLiteral("Create Keyword Tag"));
            modal->findChild<QLineEdit *>(QStringLiteral("keywordName"))->setText(QStringLiteral("Harbour"));
            // One field holds all the synonyms; they are split at the comma and trimmed, which
            // gives "port" and "dock".
            modal->findChild<QLineEdit *>(QStringLiteral("keywordSynonyms"))->setText(QStringLiteral("port, dock"));
            modal->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        });
        p.panel->createKeyword(0);
        const QList<pk::catalog::KeywordRecord> all = p.catalog()->keywords();
        QCOMPARE(all.size(), 1);
        QCOMPARE(all.at(0).name, QStringLiteral("Harbour"));
        QCOMPARE(all.at(0).synonyms, (QStringList{QStringLiteral("port"), QStringLiteral("dock")}));
        QCOMPARE(p.shape(), QStringLiteral("Harbour"));
    }

    void editIsOneUndoStep()
    {
        KeywordListEnv p;
        const qint64 beach = p.make(QStringLiteral("Beach"));
        QVERIFY(p.catalog()->setKeywordSynonyms(beach, {QStringLiteral("shore")}));
        p.panel->flushPending();
        const int steps = p.catalog()->undoStack()->count();
        p.prompts.answers.insert(QStringLiteral("editKeyword"),
                                 {{QStringLiteral("name"), QStringLiteral("Coast")},
                                  {QStringLiteral("synonyms"), QStringList{QStringLiteral("shore"), QStringLiteral("strand")}},
                                  {QStringLiteral("includeOnExport"), false}});
        p.panel->editKeyword(beach);
        // Unlike a new keyword, an edit starts from the present name.
        QCOMPARE(p.prompts.requests.at(0), (QVariantMap{{QStringLiteral("name"), QStringLiteral("Beach")}}));
        const pk::catalog::KeywordRecord edited = p.catalog()->keyword(beach);
        QCOMPARE(edited.name, QStringLiteral("Coast"));
        QCOMPARE(edited.synonyms, (QStringList{QStringLiteral("shore"), QStringLiteral("strand")}));
        QVERIFY(!edited.includeOnExport);
        QCOMPARE(p.row(beach)->text(0), QStringLiteral("Coast"));
        QCOMPARE(p.row(beach)->toolTip(0), QStringLiteral("Synonyms: shore, strand"));
        // Name, synonyms and flag all changed, and together they make one step.
        QCOMPARE(p.catalog()->undoStack()->count(), steps + 1);
        QCOMPARE(p.catalog()->undoStack()->undoText(), QStringLiteral("Edit Keyword"));

        // Answers without synonyms or flag keep them; a prompt that changes
        // nothing leaves no step.
        p.prompts.answers.insert(QStringLiteral("editKeyword"), {{QStringLiteral("name"), QStringLiteral("Coast")}});
        p.panel->editKeyword(beach);
        QCOMPARE(p.catalog()->undoStack()->count(), steps + 1);
        QCOMPARE(p.catalog()->keyword(beach).synonyms.size(), 2);
        QVERIFY(p.toasts.isEmpty());
    }

    void aRefusedRenameStillStoresTheRest()
    {
        KeywordListEnv p;
        const qint64 beach = p.make(QStringLiteral("Beach"));
        p.make(QStringLiteral("Coast"));
        // The name is taken by a sibling while the synonyms are acceptable. The parts of an edit
        // are stored independently, so the refusal costs the name alone.
        p.prompts.answers.insert(QStringLiteral("editKeyword"),
                                 {{QStringLiteral("name"), QStringLiteral("Coast")},
                                  {QStringLiteral("synonyms"), QStringList{QStringLiteral("shore")}}});
        p.panel->editKeyword(beach);
        QCOMPARE(p.toasts, QStringList{QStringLiteral("A keyword named \"Coast\" already exists there.")});
        QCOMPARE(p.catalog()->keyword(beach).name, QStringLiteral("Beach"));
        QCOMPARE(p.catalog()->keyword(beach).synonyms, QStringList{QStringLiteral("shore")});
        // No flush was made: the command leaves the tree up to date by itself, after a partly
        // refused edit too.
        QCOMPARE(p.row(beach)->text(0), QStringLiteral("Beach"));
        QCOMPARE(p.row(beach)->toolTip(0), QStringLiteral("Synonyms: shore"));
    }

    void contextMenus_data()
    {
        QTest::addColumn<bool>("onRow");
        QTest::addColumn<bool>("withTargets");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QList<bool>>("enabled");
        // The entries in menu order, with "-" where answerNextKeywordMenu met a separator. The
        // lists of enabled states below follow the same positions, so a separator has a value as
        // well.
        const QStringList rowEntries{QStringLiteral("Assign \"Places\" to the Selected Photos"),
                                     QStringLiteral("Remove \"Places\" from the Selected Photos"),
                                     QStringLiteral("-"),
                                     QStringLiteral("Create Keyword Tag Inside \"Places\"…"),
                                     QStringLiteral("Edit Keyword Tag…"),
                                     QStringLiteral("Show Photos with this Keyword"),
                                     QStringLiteral("-"),
                                     QStringLiteral("Delete…")};
        QTest::newRow("on a keyword with targets")
            << true << true << rowEntries << QList<bool>{true, true, true, true, true, true, true, true};
        // Without target photos, assigning and removing have nothing to act on and are disabled
        // but still listed; the other commands need no photos.
        QTest::newRow("on a keyword without targets")
            << true << false << rowEntries << QList<bool>{false, false, true, true, true, true, true, true};
        QTest::newRow("on the empty area") << false << true << QStringList{QStringLiteral("Create Keyword Tag…")}
                                           << QList<bool>{true};
    }
    void contextMenus()
    {
        QFETCH(bool, onRow);
        QFETCH(bool, withTargets);
        QFETCH(QStringList, entries);
        QFETCH(QList<bool>, enabled);
        KeywordListEnv p;
        const qint64 places = p.make(QStringLiteral("Places"));
        p.select(withTargets ? QList<int>{0} : QList<int>{});
        p.show();
        p.panel->flushPending();
        const QPoint at = onRow ? p.tree()->visualItemRect(p.row(places)).center()
                                : QPoint(5, p.tree()->viewport()->height() - 1);
        QStringList shown;
        QList<bool> states;
        // An empty choice matches no entry, so the menu is read and closed without running a
        // command.
        answerNextKeywordMenu(QString(), &shown, &states);
        p.panel->showContextMenu(at);
        QCOMPARE(shown, entries);
        QCOMPARE(states, enabled);
    }

    void contextMenuCommands()
    {
        KeywordListEnv p;
        const qint64 places = p.make(QStringLiteral("Places"));
        p.select({0, 2});
        p.show();
        p.panel->flushPending();
        // The rectangle is asked for anew before each later menu on the row, because commands
        // rebuild the tree and can move it.
        const QPoint at = p.tree()->visualItemRect(p.row(places)).center();

        answerNextKeywordMenu(QStringLiteral("Assign \"Places\" to the Selected Photos"));
        p.panel->showContextMenu(at);
        QCOMPARE(p.catalog()->keywordPhotoCount(places, false), 2);
        // Waits for the checks to catch up, so the next command starts from a settled tree.
        QTRY_COMPARE(p.row(places)->checkState(0), Qt::Checked);

        answerNextKeywordMenu(QStringLiteral("Remove \"Places\" from the Selected Photos"));
        p.panel->showContextMenu(p.tree()->visualItemRect(p.row(places)).center());
        QCOMPARE(p.catalog()->keywordPhotoCount(places, false), 0);

        p.prompts.answers.insert(QStringLiteral("createKeyword"), {{QStringLiteral("name"), QStringLiteral("France")}});
        answerNextKeywordMenu(QStringLiteral("Create Keyword Tag Inside \"Places\"…"));
        p.panel->showContextMenu(p.tree()->visualItemRect(p.row(places)).center());
        QCOMPARE(p.shape(), QStringLiteral("Places[France]"));

        answerNextKeywordMenu(QStringLiteral("Show Photos with this Keyword"));
        p.panel->showContextMenu(p.tree()->visualItemRect(p.row(places)).center());
        QCOMPARE(p.core.query()->sourceKind(), int(pk::catalog::SourceKind::Keyword));
        QCOMPARE(p.core.query()->sourceId(), places);

        answerNextKeywordMenu(QStringLiteral("Edit Keyword Tag…"));
        p.panel->showContextMenu(p.tree()->visualItemRect(p.row(places)).center());
        QCOMPARE(p.prompts.ids.last(), QStringLiteral("editKeyword"));

        // No answer is set for deleting, so this checks that the entry leads to its prompt. The
        // keyword has to survive, as the last comparison of the shape confirms.
        answerNextKeywordMenu(QStringLiteral("Delete…"));
        p.panel->showContextMenu(p.tree()->visualItemRect(p.row(places)).center());
        QCOMPARE(p.prompts.ids.last(), QStringLiteral("deleteKeyword"));

        // Replaces the answer that made France: from here on creating is declined, so the prompt
        // appears and the tree stays as it is.
        p.prompts.answers.insert(QStringLiteral("createKeyword"), {{QStringLiteral("accepted"), false}});
        answerNextKeywordMenu(QStringLiteral("Create Keyword Tag…"));
        p.panel->showContextMenu(QPoint(5, p.tree()->viewport()->height() - 1));
        QCOMPARE(p.prompts.ids.last(), QStringLiteral("createKeyword"));
        QCOMPARE(p.shape(), QStringLiteral("Places[France]"));
    }

    void checkBoxesArePainted()
    {
        KeywordListEnv p;
        const qint64 all = p.make(QStringLiteral("All"));
        const qint64 some = p.make(QStringLiteral("Some"));
        const qint64 none = p.make(QStringLiteral("None"));
        // With photos 0 and 1 as targets this gives one keyword on both, one on a single target
        // and one on none: the three box states.
        p.assign(all, {0, 1});
        p.assign(some, {0});
        p.select({0, 1});
        p.show();
        p.panel->flushPending();
        QCOMPARE(p.row(all)->checkState(0), Qt::Checked);
        QCOMPARE(p.row(some)->checkState(0), Qt::PartiallyChecked);
        QCOMPARE(p.row(none)->checkState(0), Qt::Unchecked);

        // The grabbed image is in device pixels while the rectangles are in logical ones, so the
        // positions are scaled: at a ratio of 2 the point (10, 20) is read at (20, 40).
        const QImage image = p.tree()->viewport()->grab().toImage();
        const qreal ratio = image.devicePixelRatio();
        const auto pixel = [&](const QPoint &point) {
            return image.pixelColor(int(point.x() * ratio), int(point.y() * ratio));
        };
        const QColor accent = pk::ui::Theme::color(pk::ui::Theme::accent);
        const QColor input = pk::ui::Theme::color(pk::ui::Theme::input);
        const QColor border = pk::ui::Theme::color(pk::ui::Theme::borderLight);

        // Checked: filled with the accent (the check mark crosses the middle).
        const QRect checked = checkBox(p.tree(), p.row(all));
        // Both points lie near the edge of the box, clear of the check mark.
        QVERIFY(near(pixel(checked.topLeft() + QPoint(2, 2)), accent));
        QVERIFY(near(pixel(checked.topLeft() + QPoint(6, 1)), accent));

        // Partial: the input colour inside, the accent bar across the middle.
        const QRect partial = checkBox(p.tree(), p.row(some));
        // The column of points at x = 6 cuts the box from top to bottom: border at 0, bar at 6 and
        // 7, and the inside again at 10. This one and the last tell the bar from a box filled all
        // over.
        QVERIFY(near(pixel(partial.topLeft() + QPoint(3, 3)), input));
        QVERIFY(near(pixel(partial.topLeft() + QPoint(6, 6)), accent));
        QVERIFY(near(pixel(partial.topLeft() + QPoint(6, 7)), accent));
        QVERIFY(near(pixel(partial.topLeft() + QPoint(6, 10)), input));
        QVERIFY(near(pixel(partial.topLeft() + QPoint(6, 0)), accent));

        // Unchecked: the input colour inside a light border.
        const QRect unchecked = checkBox(p.tree(), p.row(none));
        QVERIFY(near(pixel(unchecked.topLeft() + QPoint(6, 6)), input));
        // The border tells this box from a partial one, whose outline has the accent colour.
        QVERIFY(near(pixel(unchecked.topLeft() + QPoint(6, 0)), border));
    }

    // A switch reads the keywords in the background: the old catalog's rows
    // go at once, the new catalog's come with their counts and checks when
    // they are read.
    void aSwitchShowsTheNewCatalogsKeywords()
    {
        // The environment's own catalog is the one switched away from and, at the end, back to.
        KeywordListEnv p;
        p.show();
        p.make(QStringLiteral("Beach"));
        p.panel->flushPending();
        QCOMPARE(p.shape(), QStringLiteral("Beach"));

        pk::test::LibraryWorkspace other(pk::test::fivePhotos());
        const qint64 alps = other.catalog()->createKeyword(QStringLiteral("Alps"), 0);
        const qint64 zone = other.catalog()->createKeyword(QStringLiteral("Zone"), 0);
        QVERIFY(other.catalog()->createKeyword(QStringLiteral("Cliffs"), zone) != 0);
        QVERIFY(other.catalog()->assignKeyword(other.ids.mid(0, 2), alps));
        // The selection is made before the switch, so the new rows have to come with their checks
        // already worked out: Alps is on both targets and is checked.
        other.selection()->setSelection(other.ids.mid(0, 2), other.ids.first());

        QSignalSpy rebuilt(p.panel.get(), &KeywordListPanel::rebuilt);
        p.core.setContext(other.context());
        // The old rows are gone before the new ones are read. The panel stays enabled meanwhile,
        // as it does have a catalog, and reports the wait as a pending rebuild.
        QCOMPARE(p.tree()->topLevelItemCount(), 0);
        QVERIFY(p.panel->isEnabled());
        QVERIFY(p.panel->isRebuildPending());
        QVERIFY(rebuilt.wait(pk::test::kWaitMs));
        QCOMPARE(p.shape(), QStringLiteral("Alps, Zone[Cliffs]"));
        QCOMPARE(p.row(alps)->text(1), QStringLiteral("2"));
        QCOMPARE(p.row(alps)->checkState(0), Qt::Checked);
        QCOMPARE(p.row(zone)->checkState(0), Qt::Unchecked);

        // Also takes the controller off the second catalog before that workspace is destroyed at
        // the end of the test.
        p.core.setContext(p.env.context());
        QVERIFY(rebuilt.wait(pk::test::kWaitMs));
        QCOMPARE(p.shape(), QStringLiteral("Beach"));
        QCOMPARE(rebuilt.count(), 2);
    }

    // Keywords read for a catalog the panel has left never land, nor do
    // keywords older than a rebuild made since.
    void staleKeywordsNeverLand()
    {
        KeywordListEnv p;
        p.show();
        p.make(QStringLiteral("Beach"));
        p.panel->flushPending();
        pk::test::LibraryWorkspace other(pk::test::fivePhotos());
        QVERIFY(other.catalog()->createKeyword(QStringLiteral("Alps"), 0) != 0);
        QSignalSpy rebuilt(p.panel.get(), &KeywordListPanel::rebuilt);
        QStringList shown;
        // Records the shape at each landing, so a result that came in by mistake would show up
        // even if a later one replaced it.
        connect(p.panel.get(), &KeywordListPanel::rebuilt, this, [&] { shown << p.shape(); });

        // Two switches with no turn of the event loop between them: the first read is out of date
        // before its result can be delivered.
        p.core.setContext(other.context());
        p.core.setContext(p.env.context());
        QVERIFY(rebuilt.wait(pk::test::kWaitMs));
        QCOMPARE(shown, QStringList({"Beach"}));

        // Flushing rebuilds at once and wins over the read running.
        p.core.setContext(other.context());
        QVERIFY(p.panel->isRebuildPending());
        // This rebuild is made directly and does not emit rebuilt(), so the list of shapes stays
        // as it was and a late landing would still stand out.
        p.panel->flushPending();
        QVERIFY(!p.panel->isRebuildPending());
        QCOMPARE(p.shape(), QStringLiteral("Alps"));
        // Leaving the catalog waits for the read still running; its result
        // is dropped.
        p.core.setContext(pk::ui::ModuleContext());
        // Gives a result that was already queued the chance to arrive before the tree is checked
        // again.
        QCoreApplication::processEvents();
        QCOMPARE(shown, QStringList({"Beach"}));
        QCOMPARE(p.tree()->topLevelItemCount(), 0);
    }

    // A big catalog's keywords go into the tree a slice at a time after a
    // switch: a call queued while rows go in finds the list partly filled
    // and the panel still busy, and at the end every row is there once.
    void manyKeywordsGoInBetweenTurnsOfTheEventLoop()
    {
        KeywordListEnv p;
        p.show();
        pk::test::LibraryWorkspace other(pk::test::fivePhotos());
        // Large enough that the rows do not go in as a single slice, which the probes below have
        // to see.
        constexpr int kMany = 45000;
        QVERIFY(pk::test::insertManyKeywords(other.catalog()->path(), other.ids.first(), kMany));

        // Each insertion posts a probe (one at a time) that notes how many
        // rows the tree held when the event loop came round to it.
        QList<int> seen;
        QList<bool> busy;
        bool probing = false;
        // Each insertion in the tree's model ends up here, inside the panel's own work. Reading
        // the tree at this point would say nothing about the event loop, hence the queued call.
        const auto watching = connect(p.tree()->model(), &QAbstractItemModel::rowsInserted, this, [&] {
            if (probing)
                return;
            probing = true;
            QMetaObject::invokeMethod(
                this,
                [&] {
                    probing = false;
                    seen << p.tree()->topLevelItemCount();
                    busy << p.panel->isRebuildPending();
                },
                Qt::QueuedConnection);
        });
        QSignalSpy rebuilt(p.panel.get(), &KeywordListPanel::rebuilt);
        p.core.setContext(other.context());
        QVERIFY(rebuilt.wait(pk::test::kWaitMs));
        // A posted probe writes to locals of this test, so the last one has to have run before
        // they go out of scope.
        QTRY_VERIFY(!probing);
        disconnect(watching);

        QCOMPARE(rebuilt.count(), 1);
        QVERIFY(!p.panel->isRebuildPending());
        QCOMPARE(p.tree()->topLevelItemCount(), kMany);
        // Had all rows gone in at one go, the probe would have found the full tree at its first
        // run.
        QVERIFY2(pk::test::filledBetweenTurns(seen, busy, kMany),
                 qPrintable(QStringLiteral("rows seen between turns: %1").arg(seen.size())));
        QSet<QString> names;
        for (int i = 0; i < kMany; ++i) {
            const QTreeWidgetItem *row = p.tree()->topLevelItem(i);
            names.insert(row->text(0));
            QCOMPARE(row->text(1), QStringLiteral("1"));
        }
        // The number of rows matches already, so as many different names mean that no keyword is
        // missing and none is there twice.
        QCOMPARE(names.size(), kMany);
        QCOMPARE(p.tree()->topLevelItem(0)->text(0), QStringLiteral("Many 00000"));
        QCOMPARE(p.tree()->topLevelItem(kMany - 1)->text(0), QStringLiteral("Many %1").arg(kMany - 1));
        p.core.setContext(pk::ui::ModuleContext());
    }

    // A switch while a big catalog's keywords are still going in drops the
    // rows not yet in: only the new catalog's keywords are shown.
    void aSwitchDropsTheRowsStillToGoIn()
    {
        KeywordListEnv p;
        p.show();
        p.make(QStringLiteral("Beach"));
        p.panel->flushPending();
        pk::test::LibraryWorkspace other(pk::test::fivePhotos());
        constexpr int kMany = 45000;
        QVERIFY(pk::test::insertManyKeywords(other.catalog()->path(), other.ids.first(), kMany));

        // Back to the first catalog once the first rows are in.
        bool switched = false;
        const auto watching = connect(p.tree()->model(), &QAbstractItemModel::rowsInserted, this, [&] {
            if (switched)
                return;
            switched = true;
            // Queued, because a switch clears the tree, and this handler runs while the tree is in
            // the middle of an insertion.
            QMetaObject::invokeMethod(
                this, [&] { p.core.setContext(p.env.context()); }, Qt::QueuedConnection);
        });
        QSignalSpy rebuilt(p.panel.get(), &KeywordListPanel::rebuilt);
        p.core.setContext(other.context());
        QVERIFY(rebuilt.wait(pk::test::kWaitMs));
        disconnect(watching);
        QVERIFY(switched);
        // The fill that was cut short does not announce itself; the one signal belongs to the
        // catalog switched back to.
        QCOMPARE(rebuilt.count(), 1);
        QCOMPARE(p.shape(), QStringLiteral("Beach"));
        QVERIFY(!p.panel->isRebuildPending());
        // A slice still queued for the big catalog would put its rows in during this turn.
        QCoreApplication::processEvents();
        QCOMPARE(p.shape(), QStringLiteral("Beach"));
    }

    // A big nested keyword tree read after a switch (its rows made in
    // parts at once) holds every keyword once, under its own parent, with
    // its own name and count; a keyword whose parent is missing has no row.
    void aBigTreeAfterASwitchHoldsEveryKeywordInItsPlace()
    {
        KeywordListEnv p;
        p.show();
        pk::test::LibraryWorkspace other(pk::test::fivePhotos());
        constexpr int kTop = 300;
        constexpr int kMany = 36000;
        {
            // Written over a separate connection in its own block: the queries and the handle have
            // to be gone before removeDatabase, which otherwise finds the connection in use. One
            // transaction holds all the inserts, since a commit for each would be slow.
            const QString name = QStringLiteral("nested-keywords");
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(other.catalog()->path());
            QVERIFY(db.open() && db.transaction());
            QSqlQuery keyword(db);
            QSqlQuery assign(db);
            QVERIFY(keyword.prepare(QStringLiteral("INSERT INTO keywords(id, parent_id, name) VALUES(?, ?, ?)")));
            QVERIFY(assign.prepare(QStringLiteral("INSERT INTO photo_keywords(photo_id, keyword_id) VALUES(?, ?)")));
            // Ids from 1000 up: the top-level rows, then even ones under a
            // top-level row and odd ones under the next (higher) id; the last
            // keyword's parent is absent.
            for (int i = 0; i < kMany; ++i) {
                const qint64 id = 1000 + i;
                qint64 parent = 0;
                // The last id is 36999. Its parent 999 lies below the first id, so no such keyword
                // exists.
                if (i == kMany - 1)
                    parent = 999;
                else if (i >= kTop)
                    parent = i % 2 == 0 ? 1000 + i % kTop : id + 1;
                keyword.addBindValue(id);
                keyword.addBindValue(parent);
                // 7919 has no common factor with 36000, so the names are all different while their
                // order has nothing to do with the ids: i = 1 gives K07919, i = 5 gives K03595.
                keyword.addBindValue(QStringLiteral("K%1").arg((i * 7919) % kMany, 5, 10, QLatin1Char('0')));
                QVERIFY2(keyword.exec(), qPrintable(keyword.lastError().text()));
                // Between 0 and 3 photos each, by the remainder of i: i = 7 gets three, i = 8
                // none. Rows next to each other thus differ in their counts, and a count on the
                // wrong row would show.
                for (int photo = 0; photo < i % 4; ++photo) {
                    assign.addBindValue(other.ids.at(photo));
                    assign.addBindValue(id);
                    QVERIFY(assign.exec());
                }
            }
            QVERIFY(db.commit());
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("nested-keywords"));

        QSignalSpy rebuilt(p.panel.get(), &KeywordListPanel::rebuilt);
        p.core.setContext(other.context());
        QVERIFY(rebuilt.wait(pk::test::kWaitMs));

        // What the catalog holds, read apart.
        QHash<qint64, qint64> parents;
        QHash<qint64, QString> names;
        QHash<qint64, int> counts;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("nested-read"));
            db.setDatabaseName(other.catalog()->path());
            QVERIFY(db.open());
            QSqlQuery query(db);
            QVERIFY(query.exec(QStringLiteral("SELECT id, parent_id, name FROM keywords")));
            while (query.next()) {
                parents.insert(query.value(0).toLongLong(), query.value(1).toLongLong());
                names.insert(query.value(0).toLongLong(), query.value(2).toString());
            }
            QVERIFY(query.exec(QStringLiteral("SELECT keyword_id, COUNT(*) FROM photo_keywords GROUP BY keyword_id")));
            while (query.next())
                counts.insert(query.value(0).toLongLong(), query.value(1).toInt());
            // Lets go of the statement before the connection is closed.
            query = QSqlQuery();
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("nested-read"));
        QCOMPARE(parents.size(), kMany);
        int rows = 0;
        for (QTreeWidgetItemIterator it(p.tree()); *it; ++it) {
            ++rows;
            const qint64 id = SourceTree::itemId(*it);
            QVERIFY(parents.contains(id));
            QCOMPARE((*it)->text(0), names.value(id));
            // A keyword with no photos has no entry in the grouped result; the hash then gives 0,
            // which is what the row has to show.
            QCOMPARE((*it)->text(1), QString::number(counts.value(id)));
            // A top-level row has no parent item, and its stored parent is 0, so itemId has to
            // give 0 for a null item.
            QCOMPARE(SourceTree::itemId((*it)->parent()), parents.value(id));
        }
        // Every keyword but the one whose parent is absent.
        QCOMPARE(rows, kMany - 1);
        QVERIFY(!p.row(1000 + kMany - 1));
        p.core.setContext(pk::ui::ModuleContext());
    }

    // A read begun ahead of a switch lands only with that switch: a switch
    // to another catalog shows that catalog's keywords, and a read ahead
    // that is never followed by its switch leaves the rows alone.
    void aReadAheadLandsOnlyWithItsSwitch()
    {
        // Three cases in a row on one panel: a read ahead with no switch, with a switch elsewhere,
        // and with its own switch.
        KeywordListEnv p;
        p.show();
        p.make(QStringLiteral("Beach"));
        p.panel->flushPending();
        pk::test::LibraryWorkspace alps(pk::test::fivePhotos());
        QVERIFY(alps.catalog()->createKeyword(QStringLiteral("Alps"), 0) != 0);
        pk::test::LibraryWorkspace zone(pk::test::fivePhotos());
        QVERIFY(zone.catalog()->createKeyword(QStringLiteral("Zone"), 0) != 0);
        QStringList shown;
        connect(p.panel.get(), &KeywordListPanel::rebuilt, this, [&] { shown << p.shape(); });
        QSignalSpy rebuilt(p.panel.get(), &KeywordListPanel::rebuilt);

        // Ahead of Alps, then no switch: the rows stay.
        p.panel->prepareSwitch(alps.catalog());
        // A read ahead counts as pending too, so this waits for it to finish, and the turn after
        // it lets a wrong landing happen before the rows are compared.
        QTRY_VERIFY(!p.panel->isRebuildPending());
        QCoreApplication::processEvents();
        QCOMPARE(p.shape(), QStringLiteral("Beach"));

        // Ahead of Alps, then the switch to Zone.
        p.panel->prepareSwitch(alps.catalog());
        p.core.setContext(zone.context());
        QVERIFY(rebuilt.wait(pk::test::kWaitMs));
        QCOMPARE(p.shape(), QStringLiteral("Zone"));

        // Ahead of Alps, then the switch to Alps.
        p.panel->prepareSwitch(alps.catalog());
        QVERIFY(p.panel->isRebuildPending());
        p.core.setContext(alps.context());
        // The switch takes over the read already begun, and the panel stays pending until the rows
        // are in.
        QVERIFY(p.panel->isRebuildPending());
        QVERIFY(rebuilt.wait(pk::test::kWaitMs));
        QCOMPARE(p.shape(), QStringLiteral("Alps"));
        QCoreApplication::processEvents();
        // One landing for each switch that was made: the read ahead and its switch do not land
        // separately, and the first read left nothing behind.
        QCOMPARE(shown, QStringList({"Zone", "Alps"}));
        QVERIFY(!p.panel->isRebuildPending());
        p.core.setContext(pk::ui::ModuleContext());
    }

    // A panel hidden at the switch, as the keyword list is until shown,
    // reads when it is shown.
    void aHiddenPanelReadsWhenShown()
    {
        KeywordListEnv p;
        pk::test::LibraryWorkspace other(pk::test::fivePhotos());
        QVERIFY(other.catalog()->createKeyword(QStringLiteral("Alps"), 0) != 0);
        // The panel has not been shown yet. The rebuild is noted as pending and the tree stays
        // empty until then.
        p.core.setContext(other.context());
        QCOMPARE(p.tree()->topLevelItemCount(), 0);
        QVERIFY(p.panel->isRebuildPending());
        QSignalSpy rebuilt(p.panel.get(), &KeywordListPanel::rebuilt);
        p.show();
        QVERIFY(rebuilt.wait(pk::test::kWaitMs));
        QCOMPARE(p.shape(), QStringLiteral("Alps"));
        p.core.setContext(pk::ui::ModuleContext());
    }
};

PK_TEST_CLASS(TestKeywordListPanel)
#include "tst_keywordlistpanel.moc"
