// The folders panel over real folders on disk and a real catalog: the tree's
// order, nesting and expansion, missing folders, the context menu (run by
// the test's menu runner), the folder commands through answered prompts,
// removal in one undo step, and photo drops that move files.
#include "libraryfixture.h"
#include "testmain.h"
#include "windowtestenv.h"

#include "catalog/undostack.h"
#include "services/fileoperations.h"
#include "ui/library/folderspanel.h"
#include "ui/library/librarycore.h"
#include "ui/library/libraryquery.h"
#include "ui/library/librarytexts.h"
#include "ui/library/photogridview.h"
#include "ui/library/sourcetree.h"
#include "ui/theme/theme.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>

#include <memory>

using pk::catalog::PhotoIds;
using pk::catalog::SourceKind;
using pk::test::LibraryWorkspace;
using pk::ui::FoldersPanel;
using pk::ui::LibraryCore;
using pk::ui::SourceTree;

namespace {

// One prompt the panel asked: its id and request.
struct Asked
{
    QString id;
    // The keys depend on the prompt: most carry a title and a text or label, the search for a
    // missing folder adds a start path, and showing a folder passes only its path.
    QVariantMap request;
};

// A catalog whose folders exist on disk:
//   <dir>/shoot                 (the workspace's own folder, no photos)
//   <dir>/photos
//   <dir>/photos/b
//   <dir>/photos/A
//   <dir>/photos/A/inner        two photos with their files
// a controller with a prompt handler that records every prompt and answers
// from the answers table, and the panel, shown.
struct FoldersFixture
{
    // Folders, photos, context and prompt handler are all in place before the panel is created, so
    // a test starts with a panel whose tree already holds the complete catalog.
    FoldersFixture()
    {
        pk::catalog::Catalog *catalog = space.catalog();
        photos = ensure(QStringLiteral("photos"));
        // Added before "A", so the expected order A, b in the tree cannot simply be the order of
        // insertion.
        b = ensure(QStringLiteral("photos/b"));
        a = ensure(QStringLiteral("photos/A"));
        inner = ensure(QStringLiteral("photos/A/inner"));
        QList<pk::catalog::PhotoRecord> records;
        // Both photos lie in the innermost folder. The counts of 2 at "A" and "photos" can
        // therefore come only from adding up the folders below them.
        for (int i = 0; i < 2; ++i) {
            pk::catalog::PhotoRecord record;
            record.folderId = inner;
            record.fileName = QStringLiteral("inner%1.jpg").arg(i);
            record.fileType = QStringLiteral("JPG");
            QFile file(pathOf(QStringLiteral("photos/A/inner/") + record.fileName));
            // The files have to exist because the move and removal tests look for them on disk;
            // their content is never read as an image there. Failing to write one ends the run at
            // once, since later checks would fail without a clear cause.
            if (!file.open(QIODevice::WriteOnly) || file.write("not really a JPEG") < 0)
                qFatal("could not write a photo file");
            records << record;
        }
        // The ids are used in the order of the records: at(0) stands for inner0.jpg and at(1) for
        // inner1.jpg.
        innerPhotos = catalog->addPhotos(records);

        core.setContext(space.context(&toasts, &commands));
        pk::test::answerPrompts(core, [this](const QString &id, const QVariantMap &request) {
            asked.append({id, request});
            // A prompt without an entry in the table gets an empty map, which the panel takes as
            // declined or cancelled. Tests rely on this and add an answer only where the user is
            // to agree.
            return answers.value(id);
        });
        panel = std::make_unique<FoldersPanel>(&core);
        panel->resize(300, 400);
        panel->show();
        // Rows need a laid out tree before they have rectangles to click on. A missing exposure
        // only warns, because many tests never use a position.
        if (!QTest::qWaitForWindowExposed(panel.get()))
            qWarning("the panel was not exposed");
        tree = panel->findChild<SourceTree *>(QStringLiteral("folderSources"));
        // Takes the place of a menu that would block until the user chooses. It counts the call,
        // notes the entries, triggers the one whose text equals choose, and returns it, or null
        // when nothing matches.
        panel->setMenuRunner([this](QMenu &menu, const QPoint &) -> QAction * {
            ++menus;
            menuEntries.clear();
            QAction *chosen = nullptr;
            for (QAction *action : menu.actions()) {
                // Disabled entries get " (off)" added to their text, so one list comparison covers
                // both the wording and the enabled state.
                menuEntries << (action->isSeparator() ? QStringLiteral("-")
                                                      : action->text() + (action->isEnabled() ? "" : " (off)"));
                // Separators have to be left out here: their text is empty and would match an
                // empty choose, which means that nothing is to be chosen.
                if (!action->isSeparator() && action->text() == choose)
                    chosen = action;
            }
            if (chosen)
                chosen->trigger();
            return chosen;
        });
    }

    QString pathOf(const QString &relative) const { return space.dir.filePath(relative); }
    qint64 ensure(const QString &relative)
    {
        // Makes missing parent folders too and succeeds when the folder is already there. It runs
        // before the catalog call, so a folder exists on disk by the time the catalog learns of
        // it.
        QDir().mkpath(pathOf(relative));
        return space.catalog()->ensureFolder(pathOf(relative));
    }
    QTreeWidgetItem *row(qint64 id) const { return SourceTree::findItem(tree, id); }
    QStringList childNames(qint64 id) const
    {
        QStringList names;
        // An id of 0 stands for the invisible root and so lists the top level. An id without a row
        // gives an empty list, the same as a folder without children, so tests check row() where
        // that difference matters.
        QTreeWidgetItem *item = id ? row(id) : tree->invisibleRootItem();
        for (int i = 0; item && i < item->childCount(); ++i)
            names << item->child(i)->text(0);
        return names;
    }
    // The context menu of a folder's row (or of a point), choosing an entry.
    void menuOf(qint64 id, const QString &entry = QString())
    {
        // A row under a collapsed parent has no rectangle, so its parent must be expanded first,
        // as findingAMissingFolder() does for "inner".
        menuAt(tree->visualItemRect(row(id)).center(), entry);
    }
    void menuAt(const QPoint &at, const QString &entry = QString())
    {
        // Set on each call, so a choice from an earlier menu never carries over; the default opens
        // the menu and chooses nothing.
        choose = entry;
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, tree->viewport()->mapToGlobal(at));
        // sendEvent() delivers directly, so the menu runner has finished and its results can be
        // read when this returns.
        QCoreApplication::sendEvent(tree->viewport(), &event);
    }
    void dropOn(qint64 id, const PhotoIds &ids)
    {
        QMimeData data;
        data.setData(QString::fromLatin1(pk::ui::PhotoGridView::kPhotoIdsMimeType), pk::ui::encodePhotoIds(ids));
        // Stands in for the photo grid as the source of the drag, so the tree sees a drop that
        // comes from another widget.
        QWidget grid;
        // The drop counts as taken even when the user then declines the move, or when no prompt
        // appears because the ids are unknown.
        QVERIFY(tree->dropAt(&data, &grid, tree->visualItemRect(row(id)).center()));
    }
    QStringList askedIds() const
    {
        QStringList ids;
        for (const Asked &a : asked)
            ids << a.id;
        return ids;
    }
    int shownKind() const { return core.query()->sourceKind(); }

    // The order of the members matters, as they are destroyed from last to first: the panel goes
    // before the core it points to, and the core before the prompt table, the toast and command
    // lists and the workspace it was given.
    LibraryWorkspace space;
    qint64 photos = 0, a = 0, b = 0, inner = 0;
    PhotoIds innerPhotos;
    QStringList toasts;
    QStringList commands;
    QList<Asked> asked;
    QHash<QString, QVariantMap> answers;
    LibraryCore core;
    std::unique_ptr<FoldersPanel> panel;
    // Not owned: the tree is a child of the panel and is deleted with it.
    SourceTree *tree = nullptr;
    int menus = 0;
    QStringList menuEntries;
    QString choose;
};

// Builds the answer of a user who agrees. Without a key it is a plain confirmation; with one it
// also carries the value, such as the text typed into a name prompt.
QVariantMap accepted(const QString &key = QString(), const QVariant &value = QVariant())
{
    QVariantMap answer{{QStringLiteral("accepted"), true}};
    if (!key.isEmpty())
        answer.insert(key, value);
    return answer;
}

} // namespace

class TestFoldersPanel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before the first init(), so the clearing there works on the test settings.
    void initTestCase() { pk::test::useTestSettings(); }
    // Empties the settings before each test, so nothing a test or its panel stored can reach the
    // next one.
    void init() { QSettings().clear(); }

    void treeFromParentLinks()
    {
        FoldersFixture f;
        QVERIFY(f.panel->isEnabled());
        QCOMPARE(f.tree->maximumFitHeight(), 420);
        // The tree accepts photos dropped on it, but its own rows cannot be dragged away.
        QCOMPARE(f.tree->dragDropMode(), QAbstractItemView::DropOnly);
        QCOMPARE(f.childNames(0), QStringList({"photos", "shoot"}));
        // b and A: A first, whatever the letter case.
        QCOMPARE(f.childNames(f.photos), QStringList({"A", "b"}));
        QCOMPARE(f.childNames(f.a), QStringList({"inner"}));
        QTreeWidgetItem *inner = f.row(f.inner);
        // "inner" holds both photos itself, while "A" and "photos" show the sum of their
        // subfolders. A folder with none shows "0" and not an empty cell.
        QCOMPARE(inner->text(1), QStringLiteral("2"));
        QCOMPARE(f.row(f.a)->text(1), QStringLiteral("2"));
        QCOMPARE(f.row(f.photos)->text(1), QStringLiteral("2"));
        QCOMPARE(f.row(f.b)->text(1), QStringLiteral("0"));
        QCOMPARE(inner->toolTip(0), f.pathOf(QStringLiteral("photos/A/inner")));
        QCOMPARE(inner->icon(0).name(), QStringLiteral("folder"));
        QCOMPARE(SourceTree::itemId(inner), f.inner);

        // Paths that differ only in letter case are two folders here.
        const qint64 upper = f.ensure(QStringLiteral("photos/B"));
        QVERIFY(upper != 0 && upper != f.b);
        // Read straight after the folder was added, without waiting: a folder change in the shown
        // catalog rebuilds the tree at once.
        QCOMPARE(f.childNames(f.photos).size(), 3);
        // Only the place of "A" is fixed here; the order of "B" and "b" between themselves is left
        // open.
        QCOMPARE(f.childNames(f.photos).first(), QStringLiteral("A"));
        QVERIFY(f.row(upper) && f.row(f.b));
    }

    void orphansAndCyclesAreTopLevel()
    {
        FoldersFixture f;
        qint64 orphan = 0, first = 0, second = 0;
        {
            // Writes to the database file directly. The block ends the filler, and with it the
            // transaction opened below, before the panel reads the folders again.
            pk::test::CatalogFiller filler(f.space.catalog()->path());
            // A parent that is not in the catalog needs the key checks off.
            filler.exec(QStringLiteral("COMMIT"));
            filler.exec(QStringLiteral("PRAGMA foreign_keys=OFF"));
            filler.exec(QStringLiteral("BEGIN IMMEDIATE"));
            orphan = filler.folder(QStringLiteral("/elsewhere/orphan"), 999999);
            first = filler.folder(QStringLiteral("/loop/first"));
            second = filler.folder(QStringLiteral("/loop/first/second"), first);
            // Makes the circle: "first" now has "second" as its parent and "second" still has
            // "first". Neither can be reached from a folder without a parent, so a tree built only
            // downwards from such folders would lose both.
            filler.exec(QStringLiteral("UPDATE folders SET parent_id = ? WHERE id = ?"), {second, first});
            QVERIFY2(filler.ok(), qPrintable(filler.error()));
        }
        // The rows were written past the catalog object, which therefore announces no change, so
        // the panel is told to read them.
        f.panel->rebuild();
        QVERIFY(f.row(orphan));
        QCOMPARE(f.row(orphan)->parent(), nullptr);
        // The first of a circle in path order stands at the top.
        QCOMPARE(f.row(first)->parent(), nullptr);
        QCOMPARE(f.row(second)->parent(), f.row(first));
        // The top level is in path order and not in name order: /elsewhere/orphan comes before
        // /loop/first although "first" precedes "orphan" by name.
        QCOMPARE(f.childNames(0), QStringList({"orphan", "first", "photos", "shoot"}));
    }

    void expansionKeptOrReset()
    {
        FoldersFixture f;
        // The first rebuild expands the top level only.
        QVERIFY(f.row(f.photos)->isExpanded());
        QVERIFY(!f.row(f.a)->isExpanded());
        f.tree->expandItem(f.row(f.a));
        // Both rows are now the opposite of the default, "A" open and "photos" closed. A rebuild
        // that fell back to the default would be noticed at either of them.
        f.tree->collapseItem(f.row(f.photos));

        // A rename rebuilds and keeps what the user set.
        f.answers.insert(QStringLiteral("renameFolder"), accepted(QStringLiteral("text"), QStringLiteral("c")));
        // Renames a folder whose own row was not touched, so the two states checked below can only
        // have been carried through the rebuild.
        f.panel->renameFolder(f.b);
        QCOMPARE(f.toasts, QStringList());
        QCOMPARE(f.space.catalog()->folder(f.b).name, QStringLiteral("c"));
        QVERIFY(QFileInfo(f.pathOf(QStringLiteral("photos/c"))).isDir());
        QCOMPARE(f.childNames(f.photos), QStringList({"A", "c"}));
        QVERIFY(f.row(f.a)->isExpanded());
        QVERIFY(!f.row(f.photos)->isExpanded());

        // A catalog switch: the top level again.
        LibraryWorkspace other;
        f.core.setContext(other.context());
        // The folders of a new catalog are read in the background, so the rows are waited for.
        QTRY_COMPARE(f.childNames(0), QStringList({"shoot"}));
        f.core.setContext(f.space.context());
        // The row itself may not exist yet while waiting, so it is tested before its state is
        // asked for.
        QTRY_VERIFY(f.row(f.photos) && f.row(f.photos)->isExpanded());
        QVERIFY(f.row(f.space.folderId)->isExpanded());
        // "A" was open before the switch. Coming back finds it closed, so expansion is not
        // remembered across a change of catalog.
        QVERIFY(!f.row(f.a)->isExpanded());

        // Without a catalog: disabled and empty, and no menu opens.
        f.core.setContext(pk::ui::ModuleContext());
        QVERIFY(!f.panel->isEnabled());
        QCOMPARE(f.tree->topLevelItemCount(), 0);
        // Called directly, since a disabled widget receives no mouse events that could open the
        // menu.
        f.panel->showContextMenu(QPoint(10, 5));
        QCOMPARE(f.menus, 0);
    }

    void currentRowFollowsTheShownFolder()
    {
        FoldersFixture f;
        QCOMPARE(f.tree->currentItem(), nullptr);
        // This direction goes from the core to the tree; the click below goes the other way, from
        // the tree to the query.
        f.core.showFolder(f.a);
        QCOMPARE(f.tree->currentItem(), f.row(f.a));
        QTest::mouseClick(f.tree->viewport(), Qt::LeftButton, Qt::NoModifier,
                          f.tree->visualItemRect(f.row(f.b)).center());
        QCOMPARE(f.shownKind(), int(SourceKind::Folder));
        QCOMPARE(f.core.query()->sourceId(), f.b);
        QCOMPARE(f.tree->currentItem(), f.row(f.b));
        f.core.showAllPhotographs();
        // A source that is no folder has to clear the current row as well as the selection. A
        // leftover row would point at a folder that is not shown.
        QCOMPARE(f.tree->currentItem(), nullptr);
        QVERIFY(f.tree->selectedItems().isEmpty());
    }

    void menus_data()
    {
        QTest::addColumn<bool>("missing");
        // Four entries change with the state of the folder. Renaming, creating inside and showing
        // need it on disk, while finding it makes sense only when it is missing. Importing,
        // synchronising and removing stay enabled in both cases.
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("a folder on disk")
            << false
            << QStringList({"Import to this Folder…", "Synchronise Folder…", "-", "Rename…", "Create Folder Inside…",
                            "Find Missing Folder… (off)", "Show in File Manager", "-", "Remove…"});
        QTest::newRow("a missing folder")
            << true
            << QStringList({"Import to this Folder…", "Synchronise Folder…", "-", "Rename… (off)",
                            "Create Folder Inside… (off)", "Find Missing Folder…", "Show in File Manager (off)", "-",
                            "Remove…"});
    }
    void menus()
    {
        QFETCH(bool, missing);
        QFETCH(QStringList, entries);
        FoldersFixture f;
        // Only the flag in the catalog is set; the folder is still on disk. The panel must
        // therefore go by the flag and not look at the disk itself.
        if (missing)
            QVERIFY(f.space.catalog()->setFolderMissing(f.b, true));
        // Fetched after the flag was set, because a rebuild may replace the items of the tree.
        QTreeWidgetItem *row = f.row(f.b);
        QCOMPARE(row->icon(0).name(), missing ? QStringLiteral("folder-missing") : QStringLiteral("folder"));
        const QString path = f.pathOf(QStringLiteral("photos/b"));
        QCOMPARE(row->toolTip(0), missing ? path + QStringLiteral("\nThis folder is missing") : path);
        // Compares two truth values: the warning colour has to be there for a missing folder and
        // must be absent for any other.
        QCOMPARE(row->foreground(0).color() == pk::ui::Theme::color(pk::ui::Theme::warning), missing);
        f.menuOf(f.b);
        QCOMPARE(f.menus, 1);
        QCOMPARE(f.menuEntries, entries);

        // The empty area below the rows opens nothing.
        const QRect last = f.tree->visualItemRect(f.row(f.space.folderId));
        // Leaves about 40 pixels below the last row, so the point 10 pixels below it is still
        // inside the viewport but on no row. The count staying at 1 means the runner was not
        // called again.
        f.tree->setFixedHeight(last.bottom() + 40);
        f.menuAt(QPoint(20, last.bottom() + 10));
        QCOMPARE(f.menus, 1);
    }

    void importIntoAFolder()
    {
        FoldersFixture f;
        f.menuOf(f.a, QStringLiteral("Import to this Folder…"));
        QCOMPARE(f.shownKind(), int(SourceKind::Folder));
        QCOMPARE(f.core.query()->sourceId(), f.a);
        // The command is passed as a bare name without the folder, so the folder has to become the
        // shown source for the import to find its target.
        QCOMPARE(f.commands, QStringList({"import"}));
    }

    void createAndRenamePrompts_data()
    {
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<QVariantMap>("answer");
        // Holds the name the folder should end up with; an empty string means that nothing may be
        // created or renamed.
        QTest::addColumn<QString>("made");
        const QString create = QStringLiteral("createFolder");
        const QString rename = QStringLiteral("renameFolder");
        QTest::newRow("create, cancelled") << create << QVariantMap{{"accepted", false}} << QString();
        QTest::newRow("create, only spaces") << create << accepted("text", "   ") << QString();
        QTest::newRow("create, a name") << create << accepted("text", "  New  ") << QStringLiteral("New");
        // A slash becomes a dash, so "x/y" gives one folder named "x-y" and not a folder "y"
        // inside "x".
        QTest::newRow("create, a name with a slash") << create << accepted("text", "x/y") << QStringLiteral("x-y");
        QTest::newRow("rename, cancelled") << rename << QVariantMap{{"accepted", false}} << QString();
        QTest::newRow("rename, blank") << rename << accepted("text", "") << QString();
        QTest::newRow("rename, a name") << rename << accepted("text", " Renamed ") << QStringLiteral("Renamed");
        QTest::newRow("rename, a name with a slash") << rename << accepted("text", "x/y") << QStringLiteral("x-y");
    }
    void createAndRenamePrompts()
    {
        QFETCH(QString, prompt);
        QFETCH(QVariantMap, answer);
        QFETCH(QString, made);
        FoldersFixture f;
        f.answers.insert(prompt, answer);
        const bool create = prompt == QLatin1String("createFolder");
        f.menuOf(f.b, create ? QStringLiteral("Create Folder Inside…") : QStringLiteral("Rename…"));
        QCOMPARE(f.askedIds(), QStringList({prompt}));
        const QVariantMap request = f.asked.first().request;
        QCOMPARE(request.value("title").toString(), create ? QStringLiteral("Create Folder") : QStringLiteral("Rename Folder"));
        QCOMPARE(request.value("label").toString(), create ? QStringLiteral("Name of the new folder:")
                                                           : QStringLiteral("New name of the folder on disk:"));
        // Renaming starts from the current name so that it can be edited; a new folder starts with
        // an empty field.
        QCOMPARE(request.value("text").toString(), create ? QString() : QStringLiteral("b"));
        // Neither a cancelled or blank prompt nor a successful change shows a toast, so a toast
        // from these commands means a failure.
        QCOMPARE(f.toasts, QStringList());

        if (made.isEmpty()) {
            QCOMPARE(f.childNames(f.b), QStringList());
            QCOMPARE(f.space.catalog()->folder(f.b).name, QStringLiteral("b"));
            // Looks at the disk as well as the catalog, since a folder created or renamed only on
            // disk would leave the tree unchanged and go unnoticed.
            QCOMPARE(QDir(f.pathOf(QStringLiteral("photos"))).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
                     QStringList({"A", "b"}));
            return;
        }
        if (create) {
            QCOMPARE(f.childNames(f.b), QStringList({made}));
            QVERIFY(QFileInfo(f.pathOf(QStringLiteral("photos/b/") + made)).isDir());
            // The exact list also shows that the name with a slash has not left a second or a
            // nested folder.
            QCOMPARE(QDir(f.pathOf(QStringLiteral("photos/b"))).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
                     QStringList({made}));
        } else {
            // Found under the old id: a rename changes the name and path of the folder's record
            // and does not replace the record.
            QCOMPARE(f.row(f.b)->text(0), made);
            QCOMPARE(f.space.catalog()->folder(f.b).path, f.pathOf(QStringLiteral("photos/") + made));
            QVERIFY(QFileInfo(f.pathOf(QStringLiteral("photos/") + made)).isDir());
        }
    }

    void failuresShowToasts()
    {
        FoldersFixture f;
        // Renaming onto a folder that exists is refused by the file operations.
        f.answers.insert(QStringLiteral("renameFolder"), accepted("text", "A"));
        f.panel->renameFolder(f.b);
        QCOMPARE(f.toasts.size(), 1);
        // The wording belongs to the file operations, so only its presence is checked. What counts
        // is that catalog and tree still agree on the old name.
        QVERIFY(!f.toasts.first().isEmpty());
        QCOMPARE(f.space.catalog()->folder(f.b).name, QStringLiteral("b"));
        QCOMPARE(f.childNames(f.photos), QStringList({"A", "b"}));
    }

    void findingAMissingFolder()
    {
        FoldersFixture f;
        const QString moved = f.pathOf(QStringLiteral("moved/inner"));
        // QDir::rename() does not create the target's parent, so that has to be made first.
        QVERIFY(QDir().mkpath(f.pathOf(QStringLiteral("moved"))));
        QVERIFY(QDir().rename(f.pathOf(QStringLiteral("photos/A/inner")), moved));
        // The folder was moved behind the catalog's back, so the test sets the flag itself.
        QVERIFY(f.space.catalog()->setFolderMissing(f.inner, true));

        // Cancelled: nothing.
        f.tree->expandItem(f.row(f.a));
        f.menuOf(f.inner, QStringLiteral("Find Missing Folder…"));
        QCOMPARE(f.askedIds(), QStringList({"findMissingFolder"}));
        QCOMPARE(f.asked.first().request.value("title").toString(), QStringLiteral("Where is \"inner\" now?"));
        // The search starts in the parent of the old path, here photos/A, which still exists
        // although "inner" has left it.
        QCOMPARE(f.asked.first().request.value("start").toString(), f.pathOf(QStringLiteral("photos/A")));
        QVERIFY(f.toasts.isEmpty());
        QVERIFY(f.space.catalog()->folder(f.inner).missing);

        // Found.
        f.answers.insert(QStringLiteral("findMissingFolder"), {{QStringLiteral("path"), moved}});
        // This prompt answers with a path and no accepted value; an empty path, as in the first
        // round, means cancelled.
        f.panel->findMissingFolder(f.inner);
        QCOMPARE(f.toasts, QStringList({"Found \"inner\""}));
        // The same folder id gets the new path, so its photos need no new records.
        QCOMPARE(f.space.catalog()->folder(f.inner).path, moved);
        QVERIFY(!f.space.catalog()->folder(f.inner).missing);
        QCOMPARE(f.row(f.inner)->icon(0).name(), QStringLiteral("folder"));
    }

    void showingAFolderInTheFileManager()
    {
        FoldersFixture f;
        f.menuOf(f.a, QStringLiteral("Show in File Manager"));
        QCOMPARE(f.askedIds(), QStringList({"showInExplorer"}));
        // Showing a folder goes through the prompt handler like a question, so no file manager
        // opens during the test. The whole request is compared, which rules out further keys.
        QCOMPARE(f.asked.first().request, QVariantMap({{"path", f.pathOf(QStringLiteral("photos/A"))}}));
    }

    void removal_data()
    {
        QTest::addColumn<bool>("confirmed");
        QTest::addColumn<bool>("otherFolderShown");
        QTest::newRow("declined") << false << false;
        QTest::newRow("confirmed") << true << false;
        // The folder shown in this row, "b", is not part of the removed tree.
        QTest::newRow("confirmed while another folder is shown") << true << true;
    }
    void removal()
    {
        QFETCH(bool, confirmed);
        QFETCH(bool, otherFolderShown);
        FoldersFixture f;
        pk::catalog::Catalog *catalog = f.space.catalog();
        if (otherFolderShown)
            f.core.showFolder(f.b);
        // Setting up the fixture may already have made undo steps, so the tests compare with this
        // count and not with zero.
        const int steps = catalog->undoStack()->count();
        if (confirmed)
            f.answers.insert(QStringLiteral("removeFolder"), accepted());
        f.menuOf(f.a, QStringLiteral("Remove…"));
        QCOMPARE(f.askedIds(), QStringList({"removeFolder"}));
        QCOMPARE(f.asked.first().request.value("title").toString(), QStringLiteral("Remove Folder"));
        // "A" has no photos of its own; the 2 in the question come from "inner", which would be
        // removed along with it.
        QCOMPARE(f.asked.first().request.value("text").toString(),
                 QStringLiteral("Remove \"A\" and its 2 photos from the catalog? The files stay on disk."));
        if (!confirmed) {
            QCOMPARE(catalog->folder(f.a).id, f.a);
            QCOMPARE(catalog->presentPhotos(f.innerPhotos), f.innerPhotos);
            QCOMPARE(catalog->undoStack()->count(), steps);
            return;
        }
        // The catalog answers a lookup of an id it does not hold with a record whose id is 0.
        QCOMPARE(catalog->folder(f.a).id, 0);
        QCOMPARE(catalog->folder(f.inner).id, 0);
        QCOMPARE(catalog->presentPhotos(f.innerPhotos), PhotoIds());
        // Removal concerns the catalog alone, as the question promises: the file must still be in
        // its place.
        QVERIFY(QFileInfo::exists(f.pathOf(QStringLiteral("photos/A/inner/inner0.jpg"))));
        QCOMPARE(f.childNames(f.photos), QStringList({"b"}));
        // The view goes back to all photographs even when the shown folder "b" still exists, as in
        // the third row.
        QCOMPARE(f.shownKind(), int(SourceKind::AllPhotos));
        QVERIFY(f.toasts.isEmpty());

        // One undo step brings back the folders and their photos.
        QCOMPARE(catalog->undoStack()->count(), steps + 1);
        QVERIFY(catalog->undoStack()->undo());
        // Folders and photos come back under their old ids, so ids kept by the test, or by
        // anything else, are valid again.
        QCOMPARE(catalog->folder(f.a).id, f.a);
        QCOMPARE(catalog->folder(f.inner).id, f.inner);
        QCOMPARE(catalog->presentPhotos(f.innerPhotos), f.innerPhotos);
        QCOMPARE(f.childNames(f.a), QStringList({"inner"}));
    }

    void removalKeepsTheShownSourceOutsideFolders()
    {
        FoldersFixture f;
        f.core.showMissingPhotographs();
        f.answers.insert(QStringLiteral("removeFolder"), accepted());
        f.panel->removeFolder(f.b);
        QCOMPARE(f.space.catalog()->folder(f.b).id, 0);
        // The missing photographs are not a folder, so the removal leaves this source as it is, in
        // contrast to removal().
        QCOMPARE(f.shownKind(), int(SourceKind::Missing));
        // A folder the catalog no longer holds asks nothing.
        f.asked.clear();
        f.panel->removeFolder(f.b);
        QVERIFY(f.asked.isEmpty());
    }

    void failedRemovalChangesNothing()
    {
        FoldersFixture f;
        pk::catalog::Catalog *catalog = f.space.catalog();
        {
            // The trigger makes SQLite abort any deletion from the folders table, so the removal
            // fails inside the database after the user has agreed.
            pk::test::CatalogFiller filler(catalog->path());
            filler.exec(QStringLiteral("CREATE TRIGGER keep_folders BEFORE DELETE ON folders "
                                       "BEGIN SELECT RAISE(ABORT, 'folders are kept'); END"));
            QVERIFY2(filler.ok(), qPrintable(filler.error()));
        }
        const int steps = catalog->undoStack()->count();
        QSignalSpy removed(catalog, &pk::catalog::Catalog::photosRemoved);
        f.core.showFolder(f.b);
        f.answers.insert(QStringLiteral("removeFolder"), accepted());
        f.panel->removeFolder(f.a);
        QCOMPARE(f.toasts.size(), 1);
        QVERIFY2(f.toasts.first().contains(QStringLiteral("folders are kept")), qPrintable(f.toasts.first()));
        QCOMPARE(catalog->folder(f.a).id, f.a);
        // The photos must still be there too: whatever was done to them before the folder could
        // not be deleted has to be rolled back.
        QCOMPARE(catalog->presentPhotos(f.innerPhotos), f.innerPhotos);
        QCOMPARE(catalog->undoStack()->count(), steps);
        // No signal may go out for a removal that was undone, since listeners would drop photos
        // the catalog still holds.
        QCOMPARE(removed.count(), 0);
        // A batch left open after the error would take in the changes that follow it.
        QVERIFY(!catalog->isBatchOpen());
        // The view moves to all photographs only after a removal that succeeded; here it stays on
        // the folder.
        QCOMPARE(f.shownKind(), int(SourceKind::Folder));
    }

    void photoDropsMoveFiles_data()
    {
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("declined") << false;
        QTest::newRow("confirmed") << true;
    }
    void photoDropsMoveFiles()
    {
        QFETCH(bool, confirmed);
        FoldersFixture f;
        pk::catalog::Catalog *catalog = f.space.catalog();
        if (confirmed)
            f.answers.insert(QStringLiteral("movePhotos"), accepted());
        const qint64 unknown = f.innerPhotos.last() + 100;
        // The unknown id sits between the two real ones, so it has to be skipped without losing
        // what comes after it. The question then speaks of 2 files and not of 3.
        f.dropOn(f.b, {f.innerPhotos.at(0), unknown, f.innerPhotos.at(1)});
        QCOMPARE(f.askedIds(), QStringList({"movePhotos"}));
        const QVariantMap request = f.asked.first().request;
        QCOMPARE(request.value("title").toString(), QStringLiteral("Move Photos on Disk"));
        QCOMPARE(request.value("text").toString(),
                 QStringLiteral("This moves 2 files on disk to \"%1\". The files leave the folder they are in now.")
                     .arg(f.pathOf(QStringLiteral("photos/b"))));
        if (!confirmed) {
            QCOMPARE(catalog->photo(f.innerPhotos.at(0)).folderId, f.inner);
            QVERIFY(QFileInfo::exists(f.pathOf(QStringLiteral("photos/A/inner/inner0.jpg"))));
            return;
        }
        // The files are moved after the prompt has been answered, so both records are waited for
        // before the disk is examined.
        QTRY_COMPARE(catalog->photo(f.innerPhotos.at(1)).folderId, f.b);
        QTRY_COMPARE(catalog->photo(f.innerPhotos.at(0)).folderId, f.b);
        QVERIFY(QFileInfo::exists(f.pathOf(QStringLiteral("photos/b/inner0.jpg"))));
        QVERIFY(!QFileInfo::exists(f.pathOf(QStringLiteral("photos/A/inner/inner0.jpg"))));

        // Ids the catalog does not hold ask nothing.
        f.asked.clear();
        // With no known photo left there is nothing to move, and no question about 0 files
        // appears.
        f.dropOn(f.a, {unknown, unknown + 1});
        QVERIFY(f.asked.isEmpty());
    }

    // A switch reads the folders in the background: the old catalog's rows
    // go at once, the new catalog's come when they are read, with their
    // counts and the shown folder current.
    void aSwitchShowsTheNewCatalogsFolders()
    {
        FoldersFixture f;
        f.core.showFolder(f.photos);
        LibraryWorkspace other(pk::test::fivePhotos());
        QSignalSpy rebuilt(f.panel.get(), &FoldersPanel::rebuilt);
        f.core.setContext(other.context());
        // Checked before any event is processed: the old rows go during the switch itself, so no
        // row can be clicked whose id belongs to the other catalog.
        QCOMPARE(f.tree->topLevelItemCount(), 0);
        QVERIFY(f.panel->isEnabled());
        QVERIFY(f.panel->isRebuildPending());
        QVERIFY(rebuilt.wait(pk::test::kWaitMs));
        QCOMPARE(f.childNames(0), QStringList({"shoot"}));
        QCOMPARE(f.row(other.folderId)->text(1), QStringLiteral("5"));

        // The fixture's own catalog is set again before the other workspace, a local declared
        // after the fixture, is destroyed.
        f.core.setContext(f.space.context());
        // The shown folder has no row to mark until the read has finished; the check below finds
        // it current again.
        QCOMPARE(f.tree->currentItem(), nullptr);
        QVERIFY(rebuilt.wait(pk::test::kWaitMs));
        QCOMPARE(f.childNames(f.photos), QStringList({"A", "b"}));
        QCOMPARE(f.row(f.photos)->text(1), QStringLiteral("2"));
        QCOMPARE(f.tree->currentItem(), f.row(f.photos));
        // One signal for each of the two switches: clearing the tree at the start of a switch does
        // not count as a rebuild.
        QCOMPARE(rebuilt.count(), 2);
    }

    // Folders read for a catalog the panel has left never land, nor do
    // folders older than a rebuild made since.
    void staleFoldersNeverLand()
    {
        FoldersFixture f;
        LibraryWorkspace other(pk::test::fivePhotos());
        QSignalSpy rebuilt(f.panel.get(), &FoldersPanel::rebuilt);
        QList<QStringList> shown;
        // Notes the top level at every rebuild that is announced, so folders landing late would
        // show as an extra entry in the list.
        connect(f.panel.get(), &FoldersPanel::rebuilt, this, [&] { shown << f.childNames(0); });

        f.core.setContext(other.context());
        // Follows with no event processing in between, so the result of the first read cannot be
        // delivered before the panel has left that catalog. Just one rebuild is announced, with
        // the folders of the present catalog.
        f.core.setContext(f.space.context());
        QVERIFY(rebuilt.wait(pk::test::kWaitMs));
        QCOMPARE(shown, QList<QStringList>({f.childNames(0)}));
        QVERIFY(f.row(f.photos));

        // A folder change rebuilds at once and wins over the read running.
        f.core.setContext(other.context());
        QVERIFY(f.panel->isRebuildPending());
        const qint64 added = other.catalog()->ensureFolder(other.dir.filePath(QStringLiteral("added")));
        QVERIFY(added != 0);
        // The rebuild made for the added folder already holds everything the running read could
        // bring, so nothing is pending any more.
        QVERIFY(!f.panel->isRebuildPending());
        QVERIFY(f.row(added));
        // Leaving the catalog waits for the read still running; its result
        // is dropped.
        f.core.setContext(pk::ui::ModuleContext());
        // Gives a late result the chance to arrive, so that the checks below would notice it.
        QCoreApplication::processEvents();
        // The one entry is from the first pair of switches. Neither the immediate rebuild for the
        // added folder nor the dropped read has announced anything.
        QCOMPARE(shown.size(), 1);
        QCOMPARE(f.tree->topLevelItemCount(), 0);
    }

    // A panel hidden at the switch reads when it is shown.
    void aHiddenPanelReadsWhenShown()
    {
        FoldersFixture f;
        LibraryWorkspace other(pk::test::fivePhotos());
        f.panel->hide();
        f.core.setContext(other.context());
        QCOMPARE(f.tree->topLevelItemCount(), 0);
        // Pending here means that a read is due, not that one is running; it is put off until the
        // panel is shown.
        QVERIFY(f.panel->isRebuildPending());
        QSignalSpy rebuilt(f.panel.get(), &FoldersPanel::rebuilt);
        f.panel->show();
        QVERIFY(rebuilt.wait(pk::test::kWaitMs));
        QCOMPARE(f.childNames(0), QStringList({"shoot"}));
        // The other workspace is destroyed before the fixture, so the core and the panel have to
        // let go of it first.
        f.core.setContext(pk::ui::ModuleContext());
    }
};

PK_TEST_CLASS(TestFoldersPanel)
#include "tst_folderspanel.moc"
