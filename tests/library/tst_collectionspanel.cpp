// The collections panel over a real catalog and a real Library controller:
// how the tree is built, the create, edit, rename, delete and move commands
// through the prompt handler and the dialogs, drops, the context menu and
// the delayed rebuild after photo changes.
#include "libraryfixture.h"
#include "testmain.h"
#include "treeshape.h"

#include "catalog/collectionrecord.h"
#include "catalog/undostack.h"
#include "ui/library/catalogreader.h"
#include "ui/library/collectionspanel.h"
#include "ui/library/librarycore.h"
#include "ui/library/libraryquery.h"
#include "ui/library/librarytexts.h"
#include "ui/library/smartcollectiondialog.h"
#include "ui/library/sourcetree.h"
#include "ui/library/rulegroupwidget.h"
#include "ui/library/rulerowwidget.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

using pk::catalog::CollectionKind;
using pk::catalog::CollectionRecord;
using pk::ui::CollectionsPanel;
using pk::ui::LibraryCore;

namespace {

// One prompt as the handler received it. The request is kept by value, so a test can still inspect
// it after the command that asked has returned.
struct Call
{
    QString id;
    QVariantMap request;
};

// A workspace, its controller with a recording prompt handler, and the panel.
class PanelEnv
{
public:
    // With handler false no prompt handler is installed and the commands open their real dialogs,
    // which the test then has to answer through answerNextModal.
    explicit PanelEnv(const QList<pk::test::TestPhoto> &photos = pk::test::fivePhotos(), bool handler = true)
        : env(photos)
    {
        // The context is set before the panel is built, so the panel finds the catalog at its
        // first build. The core gets the addresses of toasts and commands, which therefore have to
        // outlive it.
        core.setContext(env.context(&toasts, &commands));
        if (handler) {
            // The handler looks its answer up at the moment of the prompt, so a test must fill
            // answers before it runs the command. An id without an answer yields an empty map,
            // which deleteCollection, for one, takes as declined.
            pk::test::answerPrompts(core, [this](const QString &id, const QVariantMap &request) {
                calls.append(Call{id, request});
                return answers.value(id);
            });
        }
        panel = std::make_unique<CollectionsPanel>(&core);
        panel->resize(300, 500);
    }

    pk::catalog::Catalog *catalog() const { return env.catalog(); }
    QTreeWidget *tree() const { return panel->tree(); }

    // Kind 0 makes a set and kind 1 a regular collection; parent 0 means the top level. A failure
    // ends the run through qFatal, because QVERIFY expands to a plain return and cannot be used in
    // a function that returns a value.
    qint64 make(const QString &name, int kind, qint64 parent = 0)
    {
        const qint64 id = catalog()->createCollection(name, kind, parent);
        if (id == 0)
            qFatal("collection %s: %s", qPrintable(name), qPrintable(catalog()->lastError()));
        return id;
    }

    // Walks the whole tree, nested rows included, and compares the collection id kept in column 0
    // under Qt::UserRole. Returns null when the id has no row. The tests call it afresh after a
    // rebuild instead of keeping the pointer.
    QTreeWidgetItem *row(qint64 id) const
    {
        for (QTreeWidgetItemIterator it(tree()); *it; ++it) {
            if ((*it)->data(0, Qt::UserRole).toLongLong() == id)
                return *it;
        }
        return nullptr;
    }

    // "name" or "name[child, child]" for every top-level row, in order.
    QString shape() const { return pk::test::treeShape(tree()); }

    // The order of these members matters: they are destroyed from the last to the first, so the
    // panel goes before the core it points to, and the core before the string lists and the
    // workspace.
    pk::test::LibraryWorkspace env;
    QStringList toasts;
    QStringList commands;
    LibraryCore core;
    QList<Call> calls;
    QHash<QString, QVariantMap> answers;
    std::unique_ptr<CollectionsPanel> panel;
};

// Answers the next popup menu: the action with the text is triggered
// (none when empty); texts receives every entry ("-" for separators).
void answerNextMenu(const QString &choose, QStringList *texts = nullptr, bool *checked = nullptr)
{
    // showContextMenu returns only once its menu is closed, so the answer has to be armed
    // beforehand. A timer with interval 0 fires inside the menu's event loop and keeps polling
    // until a popup is active. The pointers are captured by value, so what they point to must live
    // until then.
    auto *timer = new QTimer;
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, timer, [=] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        // The timer is stopped at the first menu it meets, so one call answers one menu. It is
        // freed with deleteLater because this code runs from its own signal.
        timer->stop();
        timer->deleteLater();
        QAction *chosen = nullptr;
        for (QAction *action : menu->actions()) {
            const QString text = action->isSeparator() ? QStringLiteral("-") : action->text();
            if (texts)
                texts->append(text);
            if (text == choose)
                chosen = action;
        }
        // The check mark is read before trigger(), which toggles a checkable action; read
        // afterwards it would show the new state instead of the one the user saw.
        if (chosen && checked)
            *checked = chosen->isChecked();
        // The popup is closed before the action runs, so whatever the action starts has no open
        // menu above it.
        menu->close();
        if (chosen)
            chosen->trigger();
    });
    timer->start();
}

// The caller owns the returned data; the tests hold it in a unique_ptr. The data does not say
// where the drag began: that is passed to the drop separately as the source widget.
QMimeData *photoDrag(const pk::catalog::PhotoIds &ids)
{
    auto *data = new QMimeData;
    data->setData(QStringLiteral("application/x-pkor-photo-ids"), pk::ui::encodePhotoIds(ids));
    return data;
}

// The id travels as decimal text, so row 42 is carried as the bytes "42". Nothing in the data
// names the tree it came from, which is why handleDrop also looks at the source widget.
QMimeData *rowDrag(qint64 id)
{
    auto *data = new QMimeData;
    data->setData(QStringLiteral("application/x-pkor-source-row"), QByteArray::number(id));
    return data;
}

// A point two pixels above the lower edge of the viewport. It hits no row as long as the rows do
// not fill the panel, which PanelEnv makes 500 pixels high.
QPoint emptyArea(QTreeWidget *tree)
{
    return QPoint(5, tree->viewport()->height() - 2);
}

} // namespace

// Each test builds its own catalog, acts through the panel, and checks both the catalog and the
// tree. Rows and the counts of regular collections are there at once and are compared directly;
// the counts of sets and smart collections come later from a background read, so they are awaited
// with QTRY_COMPARE or the countsShown signal.
class TestCollectionsPanel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QTest calls init before each test function, and again before each row of a data-driven one,
    // so no test depends on settings left by another.
    void init() { pk::test::useTestSettings(); }

    void treeShape()
    {
        PanelEnv p;
        // "Alpha" is listed before its set "Zeta": it is placed in a later pass.
        const qint64 zeta = p.make(QStringLiteral("Zeta"), 0);
        const qint64 alpha = p.make(QStringLiteral("Alpha"), 1, zeta);
        p.make(QStringLiteral("banana"), 1);
        p.make(QStringLiteral("Cherry"), 0);
        // A rule group without rules matches every photo, which is why this row ends up with a
        // count of 5.
        const qint64 smart = p.catalog()->createSmartCollection(QStringLiteral("apple"), pk::catalog::RuleGroup(), 0);
        QVERIFY(p.catalog()->addToCollection(alpha, p.env.ids.mid(0, 2)));
        // Rows of all kinds are sorted together by name with capitals before small letters, so
        // "Zeta" comes before "apple". Alpha is found under its set and not among the top-level
        // rows.
        QCOMPARE(p.shape(), QStringLiteral("Cherry, Zeta[Alpha], apple, banana"));
        // The quick collection is a record in the catalog but gets no row in this tree.
        QVERIFY(!p.row(p.catalog()->quickCollectionId()));
        QCOMPARE(p.row(alpha)->text(1), QStringLiteral("2"));
        QTRY_COMPARE(p.row(zeta)->text(1), QStringLiteral("2"));
        QTRY_COMPARE(p.row(smart)->text(1), QStringLiteral("5"));
        // The role after the id holds the kind of the row: 2 is a smart collection.
        QCOMPARE(p.row(smart)->data(0, Qt::UserRole + 1).toInt(), 2);
        // The drop flag is set on sets and missing on regular collections. It does not settle
        // alone what can be dropped: dropsThroughTheTree adds photos by dropping them on a regular
        // collection's row.
        QVERIFY(p.row(zeta)->flags() & Qt::ItemIsDropEnabled);
        QVERIFY(!(p.row(alpha)->flags() & Qt::ItemIsDropEnabled));
        QVERIFY(p.row(alpha)->flags() & Qt::ItemIsDragEnabled);
        // A set made after the first build starts collapsed; a context
        // change expands every row again.
        QVERIFY(!p.row(zeta)->isExpanded());
        // The same workspace is handed over again; setting it counts as a context change all the
        // same, and that is what opens the row.
        p.core.setContext(p.env.context(&p.toasts, &p.commands));
        QVERIFY(p.row(zeta)->isExpanded());

        QVERIFY(p.catalog()->setTargetCollection(alpha));
        p.panel->rebuild();
        // The plus sign is added to the row's text to mark the target; it is no part of the
        // collection's name.
        QCOMPARE(p.row(alpha)->text(0), QStringLiteral("Alpha +"));
        QCOMPARE(p.row(alpha)->toolTip(0), QStringLiteral("The target collection (key B adds photos to it)"));
        QVERIFY(p.row(zeta)->toolTip(0).isEmpty());

        // The user's expansion survives a rebuild.
        p.row(zeta)->setExpanded(false);
        p.panel->rebuild();
        QVERIFY(!p.row(zeta)->isExpanded());
    }

    void brokenParentsAreLeftOut()
    {
        // The damage is written straight into the file before any workspace opens it, so this test
        // builds its own core and panel instead of using PanelEnv.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Broken.pkcat"));
        QString error;
        QVERIFY(pk::catalog::Catalog::create(path, &error));
        {
            // The filler lives in a scope of its own so that it is gone before the workspace opens
            // the same file.
            pk::test::CatalogFiller fill(path);
            const qint64 loopA = fill.collection(QStringLiteral("Loop A"), 0, 0);
            const qint64 loopB = fill.collection(QStringLiteral("Loop B"), 0, loopA);
            // Loop A is made first, when the id of Loop B is not known yet, and is pointed at B
            // afterwards. Each is then the parent of the other, and following the parents never
            // reaches the top level.
            fill.exec(QStringLiteral("UPDATE collections SET parent_id = ? WHERE id = ?"), {loopB, loopA});
            fill.collection(QStringLiteral("Inside loop"), 1, loopB);
            // No collection has the id 9999, so this one names a parent that does not exist.
            fill.collection(QStringLiteral("Orphan"), 1, 9999);
            const qint64 quick = fill.quickCollection();
            QVERIFY(quick != 0);
            // The parent exists but has no row of its own, so this collection has nothing to hang
            // from.
            fill.collection(QStringLiteral("Under quick"), 1, quick);
            fill.collection(QStringLiteral("Fine"), 1, 0);
            QVERIFY2(fill.ok(), qPrintable(fill.error()));
        }
        std::unique_ptr<pk::services::Workspace> workspace(pk::services::Workspace::open(path, &error));
        QVERIFY2(workspace, qPrintable(error));
        pk::services::PhotoListModel list(workspace->catalog(), workspace->previewCache());
        LibraryCore core;
        pk::ui::ModuleContext context;
        context.workspace = workspace.get();
        context.photoList = &list;
        core.setContext(context);
        CollectionsPanel panel(&core);
        // Of the six collections added, only "Fine" has a parent chain that ends at the top level.
        // The others are left out altogether; they are not moved up to the top.
        QCOMPARE(panel.tree()->topLevelItemCount(), 1);
        QCOMPARE(panel.tree()->topLevelItem(0)->text(0), QStringLiteral("Fine"));
        QCOMPARE(panel.tree()->topLevelItem(0)->childCount(), 0);
        // An empty context disables the panel and clears its rows. It is set before the workspace
        // is closed, so the core and the panel have let go of the catalog by then.
        core.setContext(pk::ui::ModuleContext());
        QVERIFY(!panel.isEnabled());
        QCOMPARE(panel.tree()->topLevelItemCount(), 0);
        workspace->close(false);
    }

    void emptyAreaMenuCreatesBesideTheCurrentRow_data()
    {
        QTest::addColumn<bool>("currentIsSet");
        QTest::newRow("current set: inside it") << true;
        QTest::newRow("current collection: beside it") << false;
    }
    void emptyAreaMenuCreatesBesideTheCurrentRow()
    {
        // Both rows of data end in the same tree: a current set is itself the parent of the new
        // collection, while a current collection passes on its own parent, here "Travel" in either
        // case.
        QFETCH(bool, currentIsSet);
        PanelEnv p;
        const qint64 set = p.make(QStringLiteral("Travel"), 0);
        const qint64 inner = p.make(QStringLiteral("Alps"), 1, set);
        p.panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(p.panel.get()));
        p.tree()->setCurrentItem(p.row(currentIsSet ? set : inner));
        // Making a row current also makes it the shown source. The test waits for that to settle
        // before it opens the menu.
        QTRY_COMPARE(p.core.query()->sourceId(), currentIsSet ? set : inner);
        p.answers.insert(QStringLiteral("createCollection"),
                         {{QStringLiteral("name"), QStringLiteral("Dolomites")}, {QStringLiteral("includeSelected"), false}});
        QStringList entries;
        answerNextMenu(QStringLiteral("Create Collection…"), &entries);
        p.panel->showContextMenu(emptyArea(p.tree()));
        // Away from the rows the menu holds the three create commands and nothing else, without
        // the separator that follows them in a row's menu.
        QCOMPARE(entries, (QStringList{QStringLiteral("Create Collection…"), QStringLiteral("Create Smart Collection…"),
                                       QStringLiteral("Create Collection Set…")}));
        QCOMPARE(p.calls.size(), 1);
        QCOMPARE(p.calls.at(0).id, QStringLiteral("createCollection"));
        // The request tells the prompt how many photos are selected. None are here, so it carries
        // 0.
        QCOMPARE(p.calls.at(0).request, (QVariantMap{{QStringLiteral("selected"), 0}}));
        QCOMPARE(p.shape(), QStringLiteral("Travel[Alps, Dolomites]"));
    }

    void rowMenuEntries_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("entries");
        // The create commands and a separator open the menu of every kind of row; the data rows
        // add what differs by kind.
        const QStringList create{QStringLiteral("Create Collection…"), QStringLiteral("Create Smart Collection…"),
                                 QStringLiteral("Create Collection Set…"), QStringLiteral("-")};
        // A set can be neither the target nor exported, so it has just renaming and deleting after
        // the shared part.
        QTest::newRow("set") << 0 << create + QStringList{"Rename…", "-", "Delete…"};
        QTest::newRow("collection")
            << 1 << create + QStringList{"Set as Target Collection", "Rename…", "Export this Collection…", "-", "Delete…"};
        QTest::newRow("smart collection")
            << 2 << create + QStringList{"Edit Smart Collection…", "Rename…", "Export this Collection…", "-", "Delete…"};
    }
    void rowMenuEntries()
    {
        QFETCH(int, kind);
        QFETCH(QStringList, entries);
        PanelEnv p;
        // A smart collection needs rules, so it is made by a call of its own instead of through
        // make().
        const qint64 id = kind == 2 ? p.catalog()->createSmartCollection(QStringLiteral("Row"), {}, 0)
                                    : p.make(QStringLiteral("Row"), kind);
        p.panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(p.panel.get()));
        QStringList shown;
        // The empty text matches none of the entries, so the menu is read and closed without
        // running a command.
        answerNextMenu(QString(), &shown);
        // showContextMenu takes a position in the viewport, which is also what visualItemRect
        // returns.
        p.panel->showContextMenu(p.tree()->visualItemRect(p.row(id)).center());
        QCOMPARE(shown, entries);
    }

    void exportFromTheMenu()
    {
        PanelEnv p;
        const qint64 id = p.make(QStringLiteral("Keepers"), 1);
        // mid(1, 3) takes the second to the fourth photo, three of five, so the selection checked
        // below cannot be mistaken for the whole catalog.
        QVERIFY(p.catalog()->addToCollection(id, p.env.ids.mid(1, 3)));
        p.panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(p.panel.get()));
        // The test starts in Loupe so that the switch to Grid made by the command can be seen.
        p.core.setViewMode(pk::ui::ViewMode::Loupe);
        answerNextMenu(QStringLiteral("Export this Collection…"));
        p.panel->showContextMenu(p.tree()->visualItemRect(p.row(id)).center());
        // The command makes the collection the source, goes to the grid and asks for "export"
        // before it returns. The selection of its three photos may come later, so only that is
        // awaited.
        QCOMPARE(p.core.query()->sourceId(), id);
        QCOMPARE(p.core.viewMode(), pk::ui::ViewMode::Grid);
        QCOMPARE(p.commands, QStringList{QStringLiteral("export")});
        QTRY_COMPARE(p.env.selection()->selectedIds().size(), 3);
        QCOMPARE(p.tree()->currentItem(), p.row(id));
    }

    void createWithSelectedPhotosIsOneUndoStep()
    {
        PanelEnv p;
        p.env.selection()->setSelection(p.env.ids.mid(0, 4), p.env.ids.at(0));
        // The blanks around the name check that it is trimmed. The answer has no
        // "includeSelected", and the four photos are added all the same: including them is the
        // default.
        p.answers.insert(QStringLiteral("createCollection"), {{QStringLiteral("name"), QStringLiteral(" Four ")}});
        auto *button = p.panel->createButton();
        // A second call returns the same button and does not make another.
        QCOMPARE(p.panel->createButton(), button);
        QCOMPARE(button->objectName(), QStringLiteral("collectionsCreate"));
        QCOMPARE(button->popupMode(), QToolButton::InstantPopup);
        button->menu()->actions().at(0)->trigger();
        QCOMPARE(p.calls.at(0).request.value(QStringLiteral("selected")).toInt(), 4);
        const QList<CollectionRecord> all = p.catalog()->collections();
        auto found = std::find_if(all.begin(), all.end(), [](const CollectionRecord &r) { return r.name == QLatin1String("Four"); });
        QVERIFY(found != all.end());
        QCOMPARE(found->photoCount, 4);
        // Making the collection and adding its photos share one undo step, so the single undo
        // below takes back both.
        QCOMPARE(p.catalog()->undoStack()->undoText(), QStringLiteral("Create Collection"));
        QVERIFY(p.catalog()->undoStack()->undo());
        // Asking for a collection that is gone gives a record with id 0.
        QCOMPARE(p.catalog()->collection(found->id).id, 0);
        QCOMPARE(p.shape(), QString());
        // The test deletes the button itself, while the panel is still alive.
        delete button;
    }

    void targetToggles()
    {
        PanelEnv p;
        p.answers.insert(QStringLiteral("createCollection"),
                         {{QStringLiteral("name"), QStringLiteral("Picks")}, {QStringLiteral("setAsTarget"), true}});
        p.panel->createCollection(0);
        const qint64 id = p.catalog()->targetCollection();
        // The quick collection is the target when no other is set, so a different id proves that
        // "setAsTarget" was followed.
        QVERIFY(id != p.catalog()->quickCollectionId());
        QCOMPARE(p.row(id)->text(0), QStringLiteral("Picks +"));
        p.panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(p.panel.get()));
        bool wasChecked = false;
        answerNextMenu(QStringLiteral("Set as Target Collection"), nullptr, &wasChecked);
        p.panel->showContextMenu(p.tree()->visualItemRect(p.row(id)).center());
        // wasChecked holds the mark as it stood before the action ran: Picks was the target, so
        // the entry was checked, and choosing it turns the target off.
        QVERIFY(wasChecked);
        QCOMPARE(p.catalog()->targetCollection(), p.catalog()->quickCollectionId());
        // The target has fallen back to the quick collection, which has no row, so no row may
        // carry the mark.
        for (QTreeWidgetItemIterator it(p.tree()); *it; ++it)
            QVERIFY(!(*it)->text(0).endsWith(QStringLiteral(" +")));
        // wasChecked is still true from the first menu, so the second one must really overwrite it
        // for the check below to pass.
        answerNextMenu(QStringLiteral("Set as Target Collection"), nullptr, &wasChecked);
        p.panel->showContextMenu(p.tree()->visualItemRect(p.row(id)).center());
        QVERIFY(!wasChecked);
        QCOMPARE(p.catalog()->targetCollection(), id);
    }

    void moveDroppedRow_data()
    {
        QTest::addColumn<QString>("target"); // a name, or empty for the empty area
        QTest::addColumn<QString>("shape");
        // A drop on a collection means a move into that collection's set. Beach and the dragged
        // Lake share Summer, so nothing changes.
        QTest::newRow("on a collection of the same set") << "Beach"
                                                         << "Mountains[Peak], Summer[Beach, Lake]";
        QTest::newRow("on a collection in another set") << "Peak" << "Mountains[Lake, Peak], Summer[Beach]";
        QTest::newRow("on a set") << "Mountains" << "Mountains[Lake, Peak], Summer[Beach]";
        // Without a row under the drop the collection goes to the top level, where "Lake" sorts
        // before the two sets by name.
        QTest::newRow("on the empty area") << "" << "Lake, Mountains[Peak], Summer[Beach]";
    }
    void moveDroppedRow()
    {
        QFETCH(QString, target);
        QFETCH(QString, shape);
        PanelEnv p;
        const qint64 summer = p.make(QStringLiteral("Summer"), 0);
        const qint64 mountains = p.make(QStringLiteral("Mountains"), 0);
        QHash<QString, qint64> ids{{QStringLiteral("Summer"), summer}, {QStringLiteral("Mountains"), mountains}};
        ids.insert(QStringLiteral("Beach"), p.make(QStringLiteral("Beach"), 1, summer));
        const qint64 lake = p.make(QStringLiteral("Lake"), 1, summer);
        ids.insert(QStringLiteral("Peak"), p.make(QStringLiteral("Peak"), 1, mountains));
        // The spy is attached after the tree has been set up, so it counts the move and none of
        // the creations.
        QSignalSpy changed(p.catalog(), &pk::catalog::Catalog::collectionsChanged);
        std::unique_ptr<QMimeData> data(rowDrag(lake));
        QTreeWidgetItem *item = target.isEmpty() ? nullptr : p.row(ids.value(target));
        // A true result means that the drop was taken, not that the move has been made.
        QVERIFY(p.panel->handleDrop(data.get(), p.tree(), item));
        // The move waits for the event loop.
        QCOMPARE(changed.size(), 0);
        const QString before = p.shape();
        QCoreApplication::processEvents();
        QCOMPARE(p.shape(), shape);
        // A move to the parent the row already has must not reach the catalog: no signal for
        // Beach, exactly one for the other targets.
        QCOMPARE(changed.size(), shape == before ? 0 : 1);
        QVERIFY(p.toasts.isEmpty());
    }

    void refusedMoveShowsTheMessage()
    {
        // Putting Outer into its own child Inner would close a loop. The catalog refuses it, the
        // panel passes on the catalog's message as a toast, and the tree stays as it was.
        PanelEnv p;
        const qint64 outer = p.make(QStringLiteral("Outer"), 0);
        const qint64 inner = p.make(QStringLiteral("Inner"), 0, outer);
        p.panel->moveDroppedCollection(outer, inner);
        QCOMPARE(p.toasts.size(), 1);
        QCOMPARE(p.toasts.at(0), p.catalog()->lastError());
        QCOMPARE(p.shape(), QStringLiteral("Outer[Inner]"));
    }

    void foreignRowsAreRefused()
    {
        PanelEnv p;
        const qint64 set = p.make(QStringLiteral("Set"), 0);
        const qint64 loose = p.make(QStringLiteral("Loose"), 1);
        // Another tree can offer the same data format, but its number would mean something else
        // there. Taken at its word, the id would fit a collection of this panel.
        QTreeWidget keywordTree;
        std::unique_ptr<QMimeData> data(rowDrag(loose));
        QVERIFY(!p.panel->handleDrop(data.get(), &keywordTree, p.row(set)));
        // A null source is a drag that began outside this program.
        QVERIFY(!p.panel->handleDrop(data.get(), nullptr, p.row(set)));
        // Accepted moves are made from the event loop, so it has to run once before the unchanged
        // tree proves anything.
        QCoreApplication::processEvents();
        QCOMPARE(p.shape(), QStringLiteral("Loose, Set"));
        // Photos from another program are refused too.
        std::unique_ptr<QMimeData> photos(photoDrag(p.env.ids));
        QVERIFY(!p.panel->handleDrop(photos.get(), nullptr, p.row(loose)));
        QCOMPARE(p.catalog()->collection(loose).photoCount, 0);
    }

    void photosDropped_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("added");
        QTest::addColumn<QString>("toast");
        // Three ids are dropped and one of them is unknown to the catalog, so two photos are added
        // and the message counts two.
        QTest::newRow("regular collection") << 1 << 2 << "Added 2 photos to \"Target\"";
        QTest::newRow("collection set") << 0 << 0 << "Photos can only be added to a regular collection";
        QTest::newRow("smart collection") << 2 << 0 << "Photos can only be added to a regular collection";
    }
    void photosDropped()
    {
        QFETCH(int, kind);
        QFETCH(int, added);
        QFETCH(QString, toast);
        PanelEnv p;
        const qint64 id = kind == 2 ? p.catalog()->createSmartCollection(QStringLiteral("Target"), {}, 0)
                                    : p.make(QStringLiteral("Target"), kind);
        // Any widget of this program will do as the source of a photo drag; it just must not be
        // null.
        QWidget grid;
        // An id the catalog does not hold is left out.
        std::unique_ptr<QMimeData> data(photoDrag({p.env.ids.at(0), 999999, p.env.ids.at(3)}));
        // The drop counts as handled for a set and a smart collection too. The refusal shows in
        // the toast and in the photo belonging to no collection afterwards.
        QVERIFY(p.panel->handleDrop(data.get(), &grid, p.row(id)));
        QCOMPARE(p.toasts, QStringList{toast});
        if (kind == 1)
            QCOMPARE(p.catalog()->collection(id).photoCount, added);
        QCOMPARE(p.catalog()->collectionsForPhoto(p.env.ids.at(0)).size(), added ? 1 : 0);
    }

    // Drops reach the panel through its tree: photos from a widget of this
    // program onto a collection's row, and a row of this very tree onto a
    // set, which moves once the drop has finished; a row of another tree is
    // refused.
    void dropsThroughTheTree()
    {
        PanelEnv p;
        const qint64 set = p.make(QStringLiteral("Trips"), 0);
        const qint64 target = p.make(QStringLiteral("Target"), 1);
        p.panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(p.panel.get()));
        auto *tree = qobject_cast<pk::ui::SourceTree *>(p.tree());
        QVERIFY(tree);

        QWidget grid;
        std::unique_ptr<QMimeData> photos(photoDrag({p.env.ids.at(1), p.env.ids.at(2)}));
        // dropAt finds the row under the position and leads to the panel's drop handling, so this
        // covers the path from the tree to the catalog.
        QVERIFY(tree->dropAt(photos.get(), &grid, tree->visualItemRect(p.row(target)).center()));
        QCOMPARE(p.catalog()->collection(target).photoCount, 2);
        QCOMPARE(p.toasts, QStringList{QStringLiteral("Added 2 photos to \"Target\"")});

        QTreeWidget otherTree;
        std::unique_ptr<QMimeData> row(rowDrag(target));
        QVERIFY(!tree->dropAt(row.get(), &otherTree, tree->visualItemRect(p.row(set)).center()));
        // The tree's own viewport counts as the tree itself when it is the source of the drag.
        QVERIFY(tree->dropAt(row.get(), tree->viewport(), tree->visualItemRect(p.row(set)).center()));
        // The tree is unchanged right after the drop; QTRY_COMPARE then runs the event loop, in
        // which the waiting move is made.
        QCOMPARE(p.shape(), QStringLiteral("Target, Trips"));
        QTRY_COMPARE(p.shape(), QStringLiteral("Trips[Target]"));
        QCOMPARE(p.catalog()->collection(target).parentId, set);
    }

    void deleteSwitchesSourceOnlyWhenNeeded_data()
    {
        QTest::addColumn<bool>("related");
        QTest::newRow("the shown collection's set") << true;
        QTest::newRow("an unrelated collection") << false;
    }
    void deleteSwitchesSourceOnlyWhenNeeded()
    {
        QFETCH(bool, related);
        PanelEnv p;
        const qint64 set = p.make(QStringLiteral("Years"), 0);
        const qint64 shown = p.make(QStringLiteral("2024"), 1, set);
        const qint64 other = p.make(QStringLiteral("Other"), 1);
        QVERIFY(p.catalog()->addToCollection(other, p.env.ids.mid(0, 1)));
        p.core.showCollection(shown);
        // Showing a collection through the core also makes its row the current one.
        QCOMPARE(p.tree()->currentItem(), p.row(shown));
        p.answers.insert(QStringLiteral("deleteCollection"), {{QStringLiteral("accepted"), true}});
        // Deleting Years takes the shown "2024" with it, so the source has to change. Deleting
        // Other leaves the shown collection alone, and the source must stay.
        p.panel->deleteCollection(related ? set : other);
        QCOMPARE(p.calls.size(), 1);
        QCOMPARE(p.calls.at(0).request.value(QStringLiteral("title")).toString(), QStringLiteral("Delete Collection"));
        QCOMPARE(p.calls.at(0).request.value(QStringLiteral("text")).toString(),
                 related ? QStringLiteral("Delete the collection set \"Years\" and every collection inside it? The "
                                          "photos stay in the catalog.")
                         : QStringLiteral("Delete the collection \"Other\"? Its 1 photo stay in the catalog."));
        QCOMPARE(p.catalog()->collection(related ? set : other).id, 0);
        QCOMPARE(p.core.query()->sourceKind(), int(related ? pk::catalog::SourceKind::AllPhotos
                                                            : pk::catalog::SourceKind::Collection));
        // All Photos has no row in this tree, so no row is current after the switch.
        QCOMPARE(p.tree()->currentItem(), related ? nullptr : p.row(shown));
    }

    void declinedDeleteKeepsIt()
    {
        PanelEnv p;
        const qint64 id = p.make(QStringLiteral("Keep"), 1);
        p.panel->deleteCollection(id); // no "accepted": declined
        QCOMPARE(p.catalog()->collection(id).id, id);
    }

    // The prompt starts with the present name, and the answer is trimmed before it is stored. When
    // the renamed collection is the shown source, the query's source name changes with it. A name
    // that is already taken leaves the collection as it was and shows the catalog's message.
    void renameFollowsTheShownSource()
    {
        PanelEnv p;
        const qint64 id = p.make(QStringLiteral("Old"), 1);
        p.make(QStringLiteral("Taken"), 1);
        p.core.showCollection(id);
        p.answers.insert(QStringLiteral("renameCollection"), {{QStringLiteral("text"), QStringLiteral(" New ")}});
        p.panel->renameCollection(id);
        QCOMPARE(p.calls.at(0).request.value(QStringLiteral("text")).toString(), QStringLiteral("Old"));
        QCOMPARE(p.calls.at(0).request.value(QStringLiteral("title")).toString(), QStringLiteral("Rename Collection"));
        QCOMPARE(p.catalog()->collection(id).name, QStringLiteral("New"));
        QCOMPARE(p.core.query()->sourceName(), QStringLiteral("New"));
        p.answers.insert(QStringLiteral("renameCollection"), {{QStringLiteral("text"), QStringLiteral("Taken")}});
        p.panel->renameCollection(id);
        QCOMPARE(p.toasts.size(), 1);
        QCOMPARE(p.toasts.at(0), p.catalog()->lastError());
        QVERIFY(!p.toasts.at(0).isEmpty());
        QCOMPARE(p.catalog()->collection(id).name, QStringLiteral("New"));
    }

    // A set counts every photo below it once, whether a collection or a
    // smart collection at any depth brings it; the counts follow a change of
    // the photos at the next rebuild.
    void setCountsJoinTheirMembersOnce()
    {
        PanelEnv p;
        pk::catalog::Catalog *catalog = p.catalog();
        const qint64 trips = p.make(QStringLiteral("Trips"), 0);
        const qint64 picked = p.make(QStringLiteral("Picked"), 1, trips);
        QVERIFY(catalog->addToCollection(picked, {p.env.ids.at(0), p.env.ids.at(4)}));
        pk::catalog::RuleGroup high;
        high.addRule(pk::catalog::FilterField::Rating, pk::catalog::FilterOp::GreaterOrEqual, 4);
        const qint64 best = catalog->createSmartCollection(QStringLiteral("Best"), high, trips);
        const qint64 inner = p.make(QStringLiteral("Inner"), 0, trips);
        pk::catalog::RuleGroup two;
        two.addRule(pk::catalog::FilterField::Rating, pk::catalog::FilterOp::Equals, 2);
        const qint64 twos = catalog->createSmartCollection(QStringLiteral("Twos"), two, inner);
        // Ratings 1 to 5: Picked holds 1 and 5, Best takes 4 and 5, Twos takes 2.
        QCOMPARE(p.row(picked)->text(1), QStringLiteral("2"));
        QTRY_COMPARE(p.row(best)->text(1), QStringLiteral("2"));
        QTRY_COMPARE(p.row(twos)->text(1), QStringLiteral("1"));
        QTRY_COMPARE(p.row(inner)->text(1), QStringLiteral("1"));
        // The photos rated 1 and 5, 4 and 5, and 2 come to four different ones. Adding up the
        // members' counts would give 5, because the photo rated 5 is in both Picked and Best.
        QTRY_COMPARE(p.row(trips)->text(1), QStringLiteral("4"));

        // The photo rated 3 was in none of the members. Rated 2 it joins Twos, and through Inner
        // it also counts for Trips, which now holds all five.
        QVERIFY(catalog->setRating({p.env.ids.at(2)}, 2));
        p.panel->rebuild();
        QTRY_COMPARE(p.row(twos)->text(1), QStringLiteral("2"));
        QTRY_COMPARE(p.row(trips)->text(1), QStringLiteral("5"));
        QCOMPARE(p.row(trips)->text(1).toInt(), catalog->collectionPhotoCount(trips));
    }

    void createSetAndSmartThroughTheHandler()
    {
        PanelEnv p;
        p.answers.insert(QStringLiteral("createCollectionSet"), {{QStringLiteral("text"), QStringLiteral("Archive")}});
        p.panel->createCollectionSet(0);
        QCOMPARE(p.calls.at(0).request.value(QStringLiteral("title")).toString(), QStringLiteral("Create Collection Set"));
        QCOMPARE(p.calls.at(0).request.value(QStringLiteral("text")).toString(), QString());
        // The quick collection is in this list as well but has no row. Asking for a row makes sure
        // that the first record is the new set.
        const qint64 set = p.row(p.catalog()->collections().at(0).id) ? p.catalog()->collections().at(0).id : 0;
        QVERIFY(set);
        p.tree()->setCurrentItem(p.row(set));
        p.answers.insert(QStringLiteral("createSmartCollection"),
                         {{QStringLiteral("name"), QStringLiteral("Top rated")},
                          {QStringLiteral("rules"),
                           QStringLiteral("{\"match\":\"all\",\"rules\":[{\"field\":\"rating\",\"op\":\"greater_or_equal\",\"value\":4}]}")}});
        // With 0 as the parent the place comes from the current row, so the smart collection goes
        // into Archive.
        p.panel->createSmartCollection(0);
        QCOMPARE(p.shape(), QStringLiteral("Archive[Top rated]"));
        // The rule asks for a rating of at least 4, which the photos rated 4 and 5 meet.
        QTRY_COMPARE(p.tree()->topLevelItem(0)->child(0)->text(1), QStringLiteral("2"));
        // Rules that are no JSON object make an empty group: every photo.
        p.answers.insert(QStringLiteral("createSmartCollection"),
                         {{QStringLiteral("name"), QStringLiteral("Broken")}, {QStringLiteral("rules"), QVariantList{1, 2}}});
        // A negative parent does not fall back on the current row: the collection is made at the
        // top level.
        p.panel->createSmartCollection(-5);
        QCOMPARE(p.shape(), QStringLiteral("Archive[Top rated], Broken"));
        QTRY_COMPARE(p.tree()->topLevelItem(1)->text(1), QStringLiteral("5"));
        // A declined prompt and a blank name create nothing.
        p.answers.insert(QStringLiteral("createCollectionSet"), {{QStringLiteral("accepted"), false}});
        p.panel->createCollectionSet(0);
        p.answers.insert(QStringLiteral("createCollectionSet"), {{QStringLiteral("text"), QStringLiteral("  ")}});
        p.panel->createCollectionSet(0);
        // The four are the quick collection, Archive, Top rated and Broken, so neither of the last
        // two prompts added one.
        QCOMPARE(p.catalog()->collections().size(), 4);
        QVERIFY(p.toasts.isEmpty());
    }

    void editThroughTheHandler()
    {
        PanelEnv p;
        pk::catalog::RuleGroup rules;
        rules.addRule(pk::catalog::FilterField::Rating, pk::catalog::FilterOp::Equals, 5);
        const qint64 id = p.catalog()->createSmartCollection(QStringLiteral("Fives"), rules, 0);
        // The answer has a name but no rules. The handler path takes rules alone, so neither the
        // name nor the rules may change.
        p.answers.insert(QStringLiteral("editSmartCollection"), {{QStringLiteral("name"), QStringLiteral("Ignored")}});
        p.panel->editSmartCollection(id);
        QCOMPARE(p.calls.at(0).request, (QVariantMap{{QStringLiteral("name"), QStringLiteral("Fives")}}));
        QCOMPARE(p.catalog()->collection(id).rules, rules);
        p.answers.insert(QStringLiteral("editSmartCollection"),
                         {{QStringLiteral("rules"), QStringLiteral("{\"match\":\"any\",\"rules\":[]}")}});
        p.panel->editSmartCollection(id);
        QCOMPARE(p.catalog()->collection(id).rules.match, pk::catalog::MatchMode::Any);
        // This also settles the first answer: the name it gave was not applied.
        QCOMPARE(p.catalog()->collection(id).name, QStringLiteral("Fives"));
        // Other kinds are not edited.
        const qint64 regular = p.make(QStringLiteral("Plain"), 1);
        p.panel->editSmartCollection(regular);
        // The count stays at two because a regular collection is turned away before any prompt.
        QCOMPARE(p.calls.size(), 2);
    }

    void editThroughTheDialogIsOneStep()
    {
        PanelEnv p(pk::test::fivePhotos(), false);
        pk::catalog::RuleGroup rules;
        rules.addRule(pk::catalog::FilterField::Rating, pk::catalog::FilterOp::Equals, 5);
        const qint64 id = p.catalog()->createSmartCollection(QStringLiteral("Fives"), rules, 0);
        const int steps = p.catalog()->undoStack()->count();
        QString title;
        // The dialog blocks inside editSmartCollection, so its answer must be set up before that
        // call. A modal window of another type is closed, which lets the call return and the
        // checks below fail instead of the test hanging.
        pk::test::answerNextModal([&](QWidget *modal) {
            auto *dialog = qobject_cast<pk::ui::SmartCollectionDialog *>(modal);
            if (!dialog)
                return void(modal->close());
            title = dialog->windowTitle();
            dialog->findChild<QLineEdit *>(QStringLiteral("smartCollectionName"))->setText(QStringLiteral("Fours"));
            // The value editor is a container whose spin box holds the rating, so the spin box is
            // looked up inside it.
            dialog->rootGroup()->rows().at(0)->findChild<QWidget *>(QStringLiteral("ruleValue"))->findChild<QSpinBox *>()->setValue(4);
            QTest::mouseClick(dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
        });
        p.panel->editSmartCollection(id);
        QCOMPARE(title, QStringLiteral("Edit Smart Collection"));
        const CollectionRecord record = p.catalog()->collection(id);
        QCOMPARE(record.name, QStringLiteral("Fours"));
        QCOMPARE(record.rules.rules.at(0).value.toInt(), 4);
        // The new name and the new rule make one step together, so a single undo brings back both.
        QCOMPARE(p.catalog()->undoStack()->count(), steps + 1);
        QCOMPARE(p.catalog()->undoStack()->undoText(), QStringLiteral("Edit Smart Collection"));
        QVERIFY(p.catalog()->undoStack()->undo());
        QCOMPARE(p.catalog()->collection(id).name, QStringLiteral("Fives"));
        QCOMPARE(p.catalog()->collection(id).rules, rules);

        // A name the catalog refuses shows its message.
        p.make(QStringLiteral("Taken"), 1);
        pk::test::answerNextModal([&](QWidget *modal) {
            auto *dialog = qobject_cast<pk::ui::SmartCollectionDialog *>(modal);
            if (!dialog)
                return void(modal->close());
            dialog->findChild<QLineEdit *>(QStringLiteral("smartCollectionName"))->setText(QStringLiteral("Taken"));
            QTest::mouseClick(dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
        });
        p.panel->editSmartCollection(id);
        QCOMPARE(p.toasts.size(), 1);
        QVERIFY(!p.toasts.at(0).isEmpty());
        QCOMPARE(p.catalog()->collection(id).name, QStringLiteral("Fives"));
    }

    // Stored rules the dialog cannot read whole stay as stored when only the
    // name changes; an edited rule replaces them.
    void unreadableRulesStayUnlessEdited()
    {
        // No handler is installed, since this is about what the dialog does with rules it cannot
        // read.
        PanelEnv p(pk::test::fivePhotos(), false);
        pk::catalog::RuleGroup rules;
        rules.addRule(pk::catalog::FilterField::Rating, pk::catalog::FilterOp::Equals, 5);
        const qint64 id = p.catalog()->createSmartCollection(QStringLiteral("Fives"), rules, 0);
        // The text is valid JSON, but "rules" is an object where a list belongs, so the group
        // cannot be read whole.
        const QString stored = QStringLiteral(R"({"match":"any","rules":{"field":"rating","op":"equals","value":5}})");
        {
            // The filler writes to the file behind the catalog's back, because the catalog's own
            // calls would store readable rules.
            pk::test::CatalogFiller fill(p.catalog()->path());
            fill.exec(QStringLiteral("UPDATE collections SET rules = ? WHERE id = ?"), {stored, id});
            QVERIFY2(fill.ok(), qPrintable(fill.error()));
        }
        QVERIFY(!p.catalog()->collection(id).rulesReadable);
        pk::catalog::Query source;
        source.kind = pk::catalog::SourceKind::Collection;
        source.id = id;
        // Unreadable rules match nothing. Treated as an empty group they would match all five
        // photos.
        QCOMPARE(p.catalog()->count(source), 0);

        bool warned = false;
        QString count;
        pk::test::answerNextModal([&](QWidget *modal) {
            auto *dialog = qobject_cast<pk::ui::SmartCollectionDialog *>(modal);
            if (!dialog)
                return void(modal->close());
            // isVisibleTo asks whether the label would show with the dialog, so the answer does
            // not depend on the dialog being on screen already.
            warned = dialog->findChild<QLabel *>(QStringLiteral("smartCollectionUnreadable"))->isVisibleTo(dialog);
            count = dialog->findChild<QLabel *>(QStringLiteral("smartCollectionCount"))->text();
            dialog->findChild<QLineEdit *>(QStringLiteral("smartCollectionName"))->setText(QStringLiteral("Renamed"));
            QTest::mouseClick(dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
        });
        p.panel->editSmartCollection(id);
        QVERIFY(warned);
        QCOMPARE(count, QStringLiteral("0 photos match these rules"));
        CollectionRecord record = p.catalog()->collection(id);
        QCOMPARE(record.name, QStringLiteral("Renamed"));
        QVERIFY(!record.rulesReadable);
        // The record still equals what the parser makes of the stored text, so saving a new name
        // did not write the rules back in another form.
        QCOMPARE(record.rules, pk::catalog::parseRuleGroup(stored.toUtf8()));
        QCOMPARE(p.catalog()->count(source), 0);
        // A count over unreadable rules leaves an error message behind; a count that works, as at
        // the end of this test, leaves it empty.
        QVERIFY(!p.catalog()->lastError().isEmpty());

        // A rule added in the dialog replaces what was stored.
        pk::test::answerNextModal([&](QWidget *modal) {
            auto *dialog = qobject_cast<pk::ui::SmartCollectionDialog *>(modal);
            if (!dialog)
                return void(modal->close());
            dialog->rootGroup()->addRule(
                pk::catalog::Rule{pk::catalog::FilterField::Rating, pk::catalog::FilterOp::GreaterOrEqual, 0});
            QTest::mouseClick(dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
        });
        p.panel->editSmartCollection(id);
        record = p.catalog()->collection(id);
        QVERIFY(record.rulesReadable);
        // The added rule is the only one: nothing of the unreadable text was carried over. A
        // rating of at least 0 holds for all five photos.
        QCOMPARE(record.rules.rules.size(), 1);
        QCOMPARE(p.catalog()->count(source), 5);
        QCOMPARE(p.catalog()->lastError(), QString());
    }

    void createThroughTheDialog()
    {
        PanelEnv p(pk::test::fivePhotos(), false);
        p.env.selection()->setSelection(p.env.ids.mid(0, 2), p.env.ids.at(0));
        QString include;
        pk::test::answerNextModal([&](QWidget *modal) {
            auto *check = modal->findChild<QCheckBox *>(QStringLiteral("collectionIncludeSelected"));
            // The check box is looked for before its text is read; if the dialog had none, the
            // comparison below would fail on an empty string.
            include = check ? check->text() : QString();
            QTest::keyClicks(modal->findChild<QLineEdit *>(QStringLiteral("collectionName")), QStringLiteral("Pair"));
            QTest::mouseClick(modal->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
        });
        p.panel->createCollection(0);
        QCOMPARE(include, QStringLiteral("Include the selected photos (2)"));
        QCOMPARE(p.shape(), QStringLiteral("Pair"));
        // The box was never clicked, so the count of 2 shows that it starts checked.
        QCOMPARE(p.tree()->topLevelItem(0)->text(1), QStringLiteral("2"));
        // Cancelled: nothing.
        pk::test::answerNextModal([](QWidget *modal) { QTest::keyClick(modal, Qt::Key_Escape); });
        p.panel->createCollectionSet(0);
        // The quick collection and Pair are the two records; the cancelled set is not among them.
        QCOMPARE(p.catalog()->collections().size(), 2);
    }

    void photoChangesRebuildOnceAfterTheBurst()
    {
        PanelEnv p;
        pk::catalog::RuleGroup rules;
        rules.addRule(pk::catalog::FilterField::Rating, pk::catalog::FilterOp::Equals, 0);
        const qint64 id = p.catalog()->createSmartCollection(QStringLiteral("Unrated"), rules, 0);
        QTRY_COMPARE(p.row(id)->text(1), QStringLiteral("0"));
        // The timer has no name to look for, so this takes the first one below the panel.
        QTimer *timer = p.panel->findChild<QTimer *>();
        QVERIFY(timer);
        QCOMPARE(timer->interval(), 300);
        QVERIFY(timer->isSingleShot());
        QSignalSpy rebuilt(timer, &QTimer::timeout);
        // Five changes one after another without the event loop running: the single-shot timer is
        // active after them and must fire once for the whole burst.
        for (qint64 photo : p.env.ids)
            p.catalog()->setRating({photo}, 0);
        QVERIFY(timer->isActive());
        // The rebuild has not come yet, so the row still shows the old count.
        QCOMPARE(p.row(id)->text(1), QStringLiteral("0"));
        QVERIFY(rebuilt.wait(pk::test::kWaitMs));
        QCOMPARE(rebuilt.size(), 1);
        // The timeout only begins the rebuild, and the smart collection's count follows from its
        // background read.
        QTRY_COMPARE(p.row(id)->text(1), QStringLiteral("5"));
        // The rebuild must not start the timer again, or the panel would go on rebuilding without
        // any change.
        QVERIFY(!timer->isActive());
    }

    // A rebuild places every row at once with the plain collections' member
    // counts; the counts of sets and smart collections come from a read in
    // the background and are filled in when it is done.
    void countsArriveAfterTheRead()
    {
        PanelEnv p;
        pk::catalog::Catalog *catalog = p.catalog();
        p.make(QStringLiteral("Plain"), 1);
        // Nothing to count in the background.
        QVERIFY(!p.panel->isCountPending());
        const qint64 trips = p.make(QStringLiteral("Trips"), 0);
        const qint64 picked = p.make(QStringLiteral("Picked"), 1, trips);
        QVERIFY(catalog->addToCollection(picked, p.env.ids.mid(0, 3)));
        // The event loop has not run since Trips was made, so whatever earlier steps began to read
        // is not delivered yet. The single signal counted below shows that only the newest read
        // lands.
        QSignalSpy shown(p.panel.get(), &CollectionsPanel::countsShown);
        pk::catalog::RuleGroup high;
        high.addRule(pk::catalog::FilterField::Rating, pk::catalog::FilterOp::GreaterOrEqual, 4);
        const qint64 best = catalog->createSmartCollection(QStringLiteral("Best"), high, trips);
        QVERIFY(best != 0);
        QVERIFY(p.panel->isCountPending());
        QCOMPARE(p.row(picked)->text(1), QStringLiteral("3"));
        // A row that was never counted stays blank and does not show a 0 that could be taken for a
        // result.
        QVERIFY(p.row(best)->text(1).isEmpty());
        QVERIFY(p.row(trips)->text(1).isEmpty());
        QVERIFY(shown.wait(pk::test::kWaitMs));
        QCOMPARE(shown.size(), 1);
        QVERIFY(!p.panel->isCountPending());
        // Ratings 1 to 5: Picked holds 1, 2 and 3, Best takes 4 and 5.
        QCOMPARE(p.row(best)->text(1), QStringLiteral("2"));
        // Picked and Best share no photo, so their three and two add up to all five.
        QCOMPARE(p.row(trips)->text(1), QStringLiteral("5"));
        QCOMPARE(p.row(trips)->text(1).toInt(), catalog->collectionPhotoCount(trips));
        QCOMPARE(p.row(best)->textAlignment(1), int(Qt::AlignRight | Qt::AlignVCenter));
    }

    // A read whose counts are ready but not yet shown when a newer rebuild
    // comes is dropped: only the newer rebuild's counts land, and until then
    // the row keeps the count it showed.
    void aStaleReadIsDropped()
    {
        PanelEnv p;
        pk::catalog::RuleGroup rules;
        rules.addRule(pk::catalog::FilterField::Rating, pk::catalog::FilterOp::Equals, 0);
        const qint64 id = p.catalog()->createSmartCollection(QStringLiteral("Unrated"), rules, 0);
        QTRY_VERIFY(!p.panel->isCountPending());
        QCOMPARE(p.row(id)->text(1), QStringLiteral("0"));
        auto *reader = p.panel->findChild<pk::ui::CatalogReader *>();
        QVERIFY(reader);
        QStringList shown;
        // Notes the row's count at each countsShown, so a result that landed too early would leave
        // its own entry.
        connect(p.panel.get(), &CollectionsPanel::countsShown, this, [&] { shown << p.row(id)->text(1); });

        // The first read is done (no photo unrated); its result waits in
        // the event queue.
        p.panel->rebuild();
        // Waits for the read without running the event loop, so the finished result is left
        // undelivered while the ratings change.
        reader->waitForIdle();
        for (qint64 photo : p.env.ids)
            QVERIFY(p.catalog()->setRating({photo}, 0));
        // The rating changes have started the delayed rebuild. It is stopped so that the explicit
        // rebuild below is the only newer one.
        p.panel->findChild<QTimer *>()->stop();
        p.panel->rebuild();
        QCOMPARE(p.row(id)->text(1), QStringLiteral("0"));
        QVERIFY(p.panel->isCountPending());
        QTRY_VERIFY(!p.panel->isCountPending());
        // One more pass through the events gives a stale result the chance to arrive; it would add
        // a "0" to the list.
        QCoreApplication::processEvents();
        QCOMPARE(shown, QStringList({QStringLiteral("5")}));
        QCOMPARE(p.row(id)->text(1), QStringLiteral("5"));
    }

    // Counts read for the catalog the panel has left never land on the new
    // catalog's rows, not even on a row with the same id; leaving for no
    // catalog drops the read as well.
    void aSwitchDropsTheReadRunning()
    {
        // Declared before the environment so that it is destroyed after it: the core is switched
        // to this workspace below and must not outlive it.
        pk::test::LibraryWorkspace other(pk::test::fivePhotos());
        PanelEnv p;
        // Shown: a hidden panel reads the counts of a switch only when shown.
        p.panel->show();
        pk::catalog::RuleGroup fives;
        fives.addRule(pk::catalog::FilterField::Rating, pk::catalog::FilterOp::Equals, 5);
        const qint64 id = p.catalog()->createSmartCollection(QStringLiteral("Fives"), fives, 0);
        // Both catalogs give their first smart collection the same id, so a late count from the
        // old catalog would find a row to land on.
        QCOMPARE(other.catalog()->createSmartCollection(QStringLiteral("Everything"), pk::catalog::RuleGroup(), 0), id);
        QTRY_COMPARE(p.row(id)->text(1), QStringLiteral("1"));
        auto *reader = p.panel->findChild<pk::ui::CatalogReader *>();
        QVERIFY(reader);
        QStringList shown;
        // The name is noted with the count because the id alone cannot tell which catalog a row
        // belongs to.
        connect(p.panel.get(), &CollectionsPanel::countsShown, this, [&] {
            const QTreeWidgetItem *row = p.row(id);
            shown << (row ? row->text(0) + QLatin1Char('=') + row->text(1) : QString());
        });

        p.panel->rebuild();
        // The old catalog's result, a count of 1, is now finished but not delivered when the
        // switch comes.
        reader->waitForIdle();
        p.core.setContext(other.context());
        QCOMPARE(p.row(id)->text(0), QStringLiteral("Everything"));
        // The earlier "1" is not carried over to the new row, although the id is the same.
        QVERIFY(p.row(id)->text(1).isEmpty());
        QVERIFY(p.panel->isCountPending());
        QTRY_VERIFY(!p.panel->isCountPending());
        QCoreApplication::processEvents();
        // Had the old result landed, the list would hold an entry with a count of 1.
        QCOMPARE(shown, QStringList({QStringLiteral("Everything=5")}));

        p.panel->rebuild();
        QVERIFY(p.panel->isCountPending());
        p.core.setContext(pk::ui::ModuleContext());
        // Leaving for no catalog ends the waiting state at once; no signal follows for the dropped
        // read.
        QVERIFY(!p.panel->isCountPending());
        QCOMPARE(p.tree()->topLevelItemCount(), 0);
        QCoreApplication::processEvents();
        QCOMPARE(shown.size(), 1);
    }

    // A panel hidden at a switch places the new catalog's rows at once but
    // reads their counts only when it is shown; a rebuild meanwhile reads
    // at once, hidden or not.
    void aHiddenPanelReadsTheCountsOfASwitchWhenShown()
    {
        pk::test::LibraryWorkspace other(pk::test::fivePhotos());
        PanelEnv p;
        pk::catalog::RuleGroup fives;
        fives.addRule(pk::catalog::FilterField::Rating, pk::catalog::FilterOp::Equals, 5);
        const qint64 id = other.catalog()->createSmartCollection(QStringLiteral("Fives"), fives, 0);
        QVERIFY(id != 0);
        // The first catalog's counts are settled before the switch, so what is pending afterwards
        // belongs to the new catalog.
        QTRY_VERIFY(!p.panel->isCountPending());
        auto *reader = p.panel->findChild<pk::ui::CatalogReader *>();
        QVERIFY(reader);
        QSignalSpy shown(p.panel.get(), &CollectionsPanel::countsShown);

        p.core.setContext(other.context());
        QVERIFY(p.row(id));
        QVERIFY(p.row(id)->text(1).isEmpty());
        // The panel reports counts as pending while the reader is idle: the read is owed but has
        // not begun. Both are checked, since either alone would miss the difference.
        QVERIFY(p.panel->isCountPending());
        QVERIFY(!reader->isPending());
        QCoreApplication::processEvents();
        QCOMPARE(shown.size(), 0);

        p.panel->show();
        QVERIFY(shown.wait(pk::test::kWaitMs));
        QCOMPARE(p.row(id)->text(1), QStringLiteral("1"));
        QVERIFY(!p.panel->isCountPending());

        // Hidden again: a rebuild after a change still counts at once.
        p.panel->hide();
        // A second photo now has the rating 5, so the count must go from 1 to 2.
        QVERIFY(other.catalog()->setRating({other.ids.at(0)}, 5));
        // Without the delayed rebuild, the read seen below can only come from the explicit call.
        p.panel->findChild<QTimer *>()->stop();
        p.panel->rebuild();
        QVERIFY(reader->isPending());
        QVERIFY(shown.wait(pk::test::kWaitMs));
        QCOMPARE(p.row(id)->text(1), QStringLiteral("2"));
    }

    // The counts are filled into the rows in place: the current row, its
    // selection and the expansion, also one changed while the read ran,
    // stay, and nothing is shown anew.
    void selectionAndExpansionSurviveTheCounts()
    {
        PanelEnv p;
        pk::catalog::Catalog *catalog = p.catalog();
        const qint64 trips = p.make(QStringLiteral("Trips"), 0);
        pk::catalog::RuleGroup high;
        high.addRule(pk::catalog::FilterField::Rating, pk::catalog::FilterOp::GreaterOrEqual, 4);
        const qint64 best = catalog->createSmartCollection(QStringLiteral("Best"), high, trips);
        const qint64 inner = p.make(QStringLiteral("Inner"), 0, trips);
        // The group has no rules, so this row counts all five photos whatever its name says.
        const qint64 twos = catalog->createSmartCollection(QStringLiteral("Twos"), pk::catalog::RuleGroup(), inner);
        QVERIFY(best != 0 && twos != 0);
        p.row(trips)->setExpanded(true);
        p.row(inner)->setExpanded(true);
        p.core.showCollection(best);
        QTRY_VERIFY(!p.panel->isCountPending());
        QCOMPARE(p.tree()->currentItem(), p.row(best));

        QSignalSpy shown(p.panel.get(), &CollectionsPanel::countsShown);
        QSignalSpy current(p.tree(), &QTreeWidget::currentItemChanged);
        QSignalSpy queried(&p.core, &LibraryCore::queryChanged);
        // The photo rated 1 rises to 4 and joins the two that Best already takes, which makes 3.
        QVERIFY(catalog->setRating({p.env.ids.at(0)}, 4));
        p.panel->findChild<QTimer *>()->stop();
        p.panel->rebuild();
        QVERIFY(p.panel->isCountPending());
        // Placing the rows anew may change the current item; those signals are cleared so that the
        // spy sees just the filling in of the counts. The query spy is not cleared: the rebuild
        // must not change the query either.
        current.clear();
        // The user folds a set while the counts are read.
        p.row(inner)->setExpanded(false);
        QVERIFY(shown.wait(pk::test::kWaitMs));
        QCOMPARE(p.row(best)->text(1), QStringLiteral("3"));
        QCOMPARE(p.row(twos)->text(1), QStringLiteral("5"));
        QCOMPARE(p.tree()->currentItem(), p.row(best));
        QVERIFY(p.row(best)->isSelected());
        QCOMPARE(current.size(), 0);
        QCOMPARE(queried.size(), 0);
        QCOMPARE(p.core.query()->sourceId(), best);
        QVERIFY(p.row(trips)->isExpanded());
        QVERIFY(!p.row(inner)->isExpanded());
    }
};

PK_TEST_CLASS(TestCollectionsPanel)
#include "tst_collectionspanel.moc"
