// The Library's collection and stack commands over a real workspace: the
// Quick Collection and the target collection, adding, removing and
// reordering in collections, stacks by hand and by capture time, and
// virtual copies as one undo step.
#include "libraryfixture.h"
#include "testmain.h"

#include "catalog/collectionrecord.h"
#include "catalog/undostack.h"
#include "ui/library/librarycore.h"
#include "ui/library/libraryquery.h"

#include <QSignalSpy>
#include <QTest>

using pk::catalog::CollectionId;
using pk::catalog::PhotoIds;
using pk::test::LibraryWorkspace;
using pk::ui::LibraryCore;

namespace {

// Reads the members with a catalog query instead of asking the core, so the tests check what was
// stored and not what the view shows. No sort is set here, so a caller that compares exact members
// has to sort them first.
PhotoIds quickMembers(LibraryWorkspace &ws)
{
    pk::catalog::Query query;
    query.kind = pk::catalog::SourceKind::QuickCollection;
    return ws.catalog()->query(query);
}

// Sorting by CustomOrder returns the photos by their position in the collection, so callers can
// compare the result with an exact list in which order counts as well as membership.
PhotoIds collectionMembers(LibraryWorkspace &ws, CollectionId id)
{
    pk::catalog::Query query;
    query.kind = pk::catalog::SourceKind::Collection;
    query.id = id;
    query.sort = pk::catalog::SortKey::CustomOrder;
    return ws.catalog()->query(query);
}

// Answers every prompt with answer, recording the ids and requests.
struct CollectionPromptLog
{
    QStringList ids;
    QList<QVariantMap> requests;
    // Stays an empty map unless a test fills it, which is enough where no prompt is expected to
    // appear.
    QVariantMap answer;

    // The returned function captures this, so the log must stay alive and in place for as long as
    // the core may still raise a prompt.
    pk::test::PromptAnswerer handler()
    {
        return [this](const QString &id, const QVariantMap &request) {
            ids << id;
            requests << request;
            return answer;
        };
    }
};

} // namespace

// Each test builds its own workspace and core, so none depends on what another left behind. The
// workspace is declared before the core and is therefore destroyed after it, which keeps the
// catalog alive while the core goes away.
class TestLibraryCollectionCommands : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before every test function and every data row, so the test settings are
    // in place before a workspace or a core is built.
    void init() { pk::test::useTestSettings(); }

    // Both rows run the same checks. The second can do so because nothing sets another target, so
    // addToTargetCollection() works on the Quick Collection and has to toggle just as
    // toggleQuickCollection() does.
    void toggleQuickCollection_data()
    {
        QTest::addColumn<bool>("throughTarget");
        QTest::newRow("toggle") << false;
        QTest::newRow("target collection is the Quick Collection") << true;
    }
    void toggleQuickCollection()
    {
        QFETCH(bool, throughTarget);
        LibraryWorkspace ws(pk::test::fivePhotos());
        LibraryCore core;
        QStringList toasts;
        core.setContext(ws.context(&toasts));
        const CollectionId quick = ws.catalog()->quickCollectionId();
        // Starts from a mixed state: photos 0 and 2 are members, photo 1 is not. A toggle decided
        // by the active photo alone would remove here, since photo 0 is already in.
        QVERIFY(ws.catalog()->addToCollection(quick, {ws.ids[0], ws.ids[2]}));
        ws.selection()->setSelection({ws.ids[0], ws.ids[1], ws.ids[2]}, ws.ids[0]);
        auto run = [&] { throughTarget ? core.addToTargetCollection() : core.toggleQuickCollection(); };

        run();
        PhotoIds members = quickMembers(ws);
        // quickMembers() gives no fixed order, so the ids are sorted before the comparison. The
        // expected list relies on the ids in ws.ids rising.
        std::sort(members.begin(), members.end());
        QCOMPARE(members, (PhotoIds{ws.ids[0], ws.ids[1], ws.ids[2]}));
        QCOMPARE(toasts, QStringList{QStringLiteral("Added to Quick Collection")});

        // Now every selected photo is a member, so the same call takes all three out. The photo
        // count afterwards shows that only the membership went, not the photos.
        run();
        QVERIFY(quickMembers(ws).isEmpty());
        QCOMPARE(toasts.last(), QStringLiteral("Removed from Quick Collection"));
        QCOMPARE(ws.catalog()->photoCount(), 5);
    }

    // A regular target only ever gains photos, unlike the Quick Collection as target, which
    // toggles.
    void addToTargetCollectionAddsToARegularTarget()
    {
        LibraryWorkspace ws(pk::test::fivePhotos());
        LibraryCore core;
        QStringList toasts;
        core.setContext(ws.context(&toasts));
        // The second argument, 1, makes a regular collection; onlyRegularCollectionsTakePhotos()
        // passes 0 there to get a set. The accented name and the comma check that the toast
        // carries the name unchanged.
        const CollectionId trip = ws.catalog()->createCollection(QStringLiteral("Trip, \u00e9t\u00e9"), 1, 0);
        QVERIFY(trip != 0);
        QVERIFY(ws.catalog()->setTargetCollection(trip));
        ws.selection()->setSelection({ws.ids[3], ws.ids[1]}, ws.ids[3]);
        core.addToTargetCollection();
        // The photos are stored in selection order, 3 before 1, and not in id order.
        QCOMPARE(collectionMembers(ws, trip), (PhotoIds{ws.ids[3], ws.ids[1]}));
        QCOMPARE(toasts, QStringList{QStringLiteral("Added 2 photos to \"Trip, \u00e9t\u00e9\"")});
        // A second time adds nothing new and does not toggle.
        core.addToTargetCollection();
        // The size tells the outcomes apart: a toggle would leave 0 members and duplicate entries
        // would make 4.
        QCOMPARE(collectionMembers(ws, trip).size(), 2);
    }

    void onlyRegularCollectionsTakePhotos_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("collection set") << 0;
        QTest::newRow("smart collection") << 2;
    }
    // The kind picks the creating call: 2 makes a smart collection, any other value a set. Both
    // must be refused with the same toast.
    void onlyRegularCollectionsTakePhotos()
    {
        QFETCH(int, kind);
        LibraryWorkspace ws(pk::test::fivePhotos());
        LibraryCore core;
        QStringList toasts;
        core.setContext(ws.context(&toasts));
        const CollectionId id = kind == 2 ? ws.catalog()->createSmartCollection(QStringLiteral("Smart"), {}, 0)
                                          : ws.catalog()->createCollection(QStringLiteral("Set"), 0, 0);
        QVERIFY(id != 0);
        // Counted after the collection exists, so that creating it cannot be mistaken for a step
        // made by the refused add.
        const int steps = ws.catalog()->undoStack()->count();
        core.addToCollection(id, {ws.ids[0], ws.ids[1]});
        QCOMPARE(toasts, QStringList{QStringLiteral("Photos can only be added to a regular collection")});
        // A refusal must leave no empty step behind, or the user's next undo would appear to do
        // nothing.
        QCOMPARE(ws.catalog()->undoStack()->count(), steps);
        QVERIFY(ws.catalog()->collectionsForPhoto(ws.ids[0]).isEmpty());
    }

    void addingToAMissingCollectionToastsTheCatalogError()
    {
        LibraryWorkspace ws(pk::test::fivePhotos());
        LibraryCore core;
        QStringList toasts;
        core.setContext(ws.context(&toasts));
        // No collection in the fresh workspace has this id, so the add gets past the check for id
        // 0 and fails in the catalog, whose message becomes the toast.
        core.addToCollection(987654, {ws.ids[0]});
        QCOMPARE(toasts.size(), 1);
        // lastError() is read before any further catalog command, since a later one could replace
        // the message being compared.
        QCOMPARE(toasts.first(), ws.catalog()->lastError());
        QVERIFY(!toasts.first().startsWith(QStringLiteral("Added")));
        // Nothing to add or no collection: nothing at all.
        core.addToCollection(0, {ws.ids[0]});
        // An empty photo list is ignored even for a collection that exists. The toast count stays
        // at 1, so neither call reports an error or a success.
        core.addToCollection(ws.catalog()->quickCollectionId(), {});
        QCOMPARE(toasts.size(), 1);
    }

    void removeFromCollectionKeepsThePhotos()
    {
        LibraryWorkspace ws(pk::test::fivePhotos());
        LibraryCore core;
        QStringList toasts;
        core.setContext(ws.context(&toasts));
        const CollectionId trip = ws.catalog()->createCollection(QStringLiteral("Trip"), 1, 0);
        QVERIFY(ws.catalog()->addToCollection(trip, ws.ids));
        // Not shown: nothing happens.
        ws.selection()->setSelection({ws.ids[1], ws.ids[2]}, ws.ids[1]);
        // The command takes its collection from the source on show, so a selection of member
        // photos is not enough by itself.
        core.removeFromCollection();
        QVERIFY(toasts.isEmpty());
        QCOMPARE(collectionMembers(ws, trip).size(), 5);

        core.showCollection(trip);
        // The selection is made again after the source changes, so the test does not depend on
        // what showCollection() does to it.
        ws.selection()->setSelection({ws.ids[1], ws.ids[2]}, ws.ids[1]);
        core.removeFromCollection();
        // The three that remain keep their relative order: removing 1 and 2 from 0, 1, 2, 3, 4
        // leaves 0, 3, 4.
        QCOMPARE(collectionMembers(ws, trip), (PhotoIds{ws.ids[0], ws.ids[3], ws.ids[4]}));
        QCOMPARE(toasts, QStringList{QStringLiteral("Removed 2 photos from the collection")});
        QCOMPARE(ws.catalog()->photoCount(), 5);
    }

    // Moving photos by hand only shows in custom order, so the command has to switch the sort as
    // well as store the new positions.
    void reorderSwitchesToCustomOrder()
    {
        LibraryWorkspace ws(pk::test::fivePhotos());
        LibraryCore core;
        core.setContext(ws.context());
        const CollectionId trip = ws.catalog()->createCollection(QStringLiteral("Trip"), 1, 0);
        QVERIFY(ws.catalog()->addToCollection(trip, ws.ids));
        core.showCollection(trip);
        // Forces a sort other than custom order, whatever showCollection() chose, so that the
        // first reorder has something to switch.
        core.query()->setSort(int(pk::catalog::SortKey::CaptureTime), true);
        // Created after the setup, so the signals from showing the collection and setting the sort
        // are not counted.
        QSignalSpy queries(&core, &LibraryCore::queryChanged);

        // The second argument is the photo that the moved ones are placed in front of: 4 before 0
        // turns 0, 1, 2, 3, 4 into 4, 0, 1, 2, 3.
        core.reorderInCollection({ws.ids[4]}, ws.ids[0]);
        QCOMPARE(core.query()->sort(), int(pk::catalog::SortKey::CustomOrder));
        QVERIFY(core.query()->ascending());
        QCOMPARE(queries.count(), 1);
        const PhotoIds order{ws.ids[4], ws.ids[0], ws.ids[1], ws.ids[2], ws.ids[3]};
        QCOMPARE(ws.list->ids(), order);

        // Already in custom order: the list refreshes at once, the query stays.
        core.reorderInCollection({ws.ids[2]}, ws.ids[4]);
        QCOMPARE(queries.count(), 1);
        // Photo 2 goes in front of 4, so 4, 0, 1, 2, 3 becomes 2, 4, 0, 1, 3. The signal count is
        // still 1, so the new order reached the list without a query change.
        QCOMPARE(ws.list->ids(), (PhotoIds{ws.ids[2], ws.ids[4], ws.ids[0], ws.ids[1], ws.ids[3]}));
    }

    // A folder has no custom positions to store, so neither an undo step nor a switch of the sort
    // may result.
    void reorderOutsideACollectionDoesNothing()
    {
        LibraryWorkspace ws(pk::test::fivePhotos());
        LibraryCore core;
        core.setContext(ws.context());
        core.showFolder(ws.folderId);
        const int steps = ws.catalog()->undoStack()->count();
        core.reorderInCollection({ws.ids[4]}, ws.ids[0]);
        QCOMPARE(ws.catalog()->undoStack()->count(), steps);
        QCOMPARE(core.query()->sort(), int(pk::catalog::SortKey::CaptureTime));
    }

    void groupIntoStackPutsTheActivePhotoOnTop()
    {
        LibraryWorkspace ws(pk::test::fivePhotos());
        LibraryCore core;
        QStringList toasts;
        core.setContext(ws.context(&toasts));
        // The active photo is the third of four, so the test can tell "active on top" from "first
        // selected on top".
        ws.selection()->setSelection({ws.ids[0], ws.ids[1], ws.ids[2], ws.ids[3]}, ws.ids[2]);
        core.groupIntoStack();
        QCOMPARE(toasts, QStringList{QStringLiteral("Stacked 4 photos")});
        const qint64 stack = ws.catalog()->photo(ws.ids[2]).stackId;
        QVERIFY(stack != 0);
        // The active photo moves to the front and the others keep their selection order: 0, 1, 2,
        // 3 with 2 active gives 2, 0, 1, 3.
        QCOMPARE(ws.catalog()->stackMembers(stack),
                 (PhotoIds{ws.ids[2], ws.ids[0], ws.ids[1], ws.ids[3]}));

        // Works on the selection that is still in place; a stackId of 0 afterwards means the photo
        // is in no stack.
        core.unstack();
        QCOMPARE(toasts.last(), QStringLiteral("Unstacked"));
        QCOMPARE(ws.catalog()->photo(ws.ids[2]).stackId, 0);
    }

    void groupIntoStackRefusals()
    {
        LibraryWorkspace ws(pk::test::fivePhotos());
        LibraryCore core;
        QStringList toasts;
        core.setContext(ws.context(&toasts));
        // One photo cannot form a stack, and this is checked before any question of folders.
        ws.selection()->select(ws.ids[0]);
        core.groupIntoStack();
        QCOMPARE(toasts.last(), QStringLiteral("Select two or more photos of one folder to stack them"));

        // Builds a second folder in the catalog with one photo record. The test writes no image
        // file, because stacking only looks at the record's folder.
        const qint64 other = ws.catalog()->ensureFolder(ws.dir.filePath(QStringLiteral("other")));
        pk::catalog::PhotoRecord record;
        record.folderId = other;
        record.fileName = QStringLiteral("z.jpg");
        const PhotoIds added = ws.catalog()->addPhotos({record});
        QCOMPARE(added.size(), 1);
        ws.selection()->setSelection({ws.ids[0], added.first()}, ws.ids[0]);
        core.groupIntoStack();
        QCOMPARE(toasts.last(), QStringLiteral("Only photos of the same folder can be stacked"));
        // The refusal has to come before anything is written, so not even the photo from the first
        // folder may end up in a stack.
        QCOMPARE(ws.catalog()->photo(ws.ids[0]).stackId, 0);
    }

    void toggleCollapseStacksToasts()
    {
        LibraryWorkspace ws(pk::test::fivePhotos());
        LibraryCore core;
        QStringList toasts;
        core.setContext(ws.context(&toasts));
        // The starting value is read instead of assumed, so the test holds for either default.
        const bool before = core.query()->collapseStacks();
        core.toggleCollapseStacks();
        QCOMPARE(core.query()->collapseStacks(), !before);
        core.toggleCollapseStacks();
        QCOMPARE(core.query()->collapseStacks(), before);
        // Each toast names the state just reached: starting collapsed, the first toggle says
        // "Stacks expanded" and the second "Stacks collapsed".
        QCOMPARE(toasts, before ? (QStringList{QStringLiteral("Stacks expanded"), QStringLiteral("Stacks collapsed")})
                                : (QStringList{QStringLiteral("Stacks collapsed"), QStringLiteral("Stacks expanded")}));
    }

    void autoStackNeedsAFolder()
    {
        LibraryWorkspace ws(pk::test::fivePhotos());
        LibraryCore core;
        QStringList toasts;
        core.setContext(ws.context(&toasts));
        CollectionPromptLog prompts;
        pk::test::answerPrompts(core, prompts.handler());
        const CollectionId trip = ws.catalog()->createCollection(QStringLiteral("Trip"), 1, 0);
        core.showCollection(trip);
        // An active photo would supply its folder, as one row of autoStackByTheGap() shows, so the
        // selection is emptied to leave only the collection, which has none.
        ws.selection()->clear();
        core.autoStack();
        QCOMPARE(toasts, QStringList{QStringLiteral("Choose a folder to auto-stack its photos")});
        // The folder is settled before the gap is asked for, so the user is not questioned for a
        // command that cannot run.
        QVERIFY(prompts.ids.isEmpty());
    }

    // An empty toast column means that no toast at all is expected. This separates a cancelled
    // prompt, which stays silent, from an accepted one that finds nothing and says "Made 0
    // stacks".
    void autoStackByTheGap_data()
    {
        QTest::addColumn<bool>("fromFolder");
        QTest::addColumn<QVariantMap>("answer");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<bool>("stacked");
        // Builds the map a prompt returns; value is the gap in seconds, so 120 is the two minutes
        // of the second row.
        const auto answer = [](bool accepted, int value) {
            return QVariantMap{{QStringLiteral("accepted"), accepted}, {QStringLiteral("value"), value}};
        };
        QTest::newRow("5 s: nothing qualifies") << true << answer(true, 5) << QStringLiteral("Made 0 stacks") << false;
        QTest::newRow("2 min from the active photo's folder")
            << false << answer(true, 120) << QStringLiteral("Made 1 stack") << true;
        QTest::newRow("cancelled") << true << answer(false, 120) << QString() << false;
    }
    void autoStackByTheGap()
    {
        QFETCH(bool, fromFolder);
        QFETCH(QVariantMap, answer);
        QFETCH(QString, toast);
        QFETCH(bool, stacked);
        LibraryWorkspace ws(pk::test::fivePhotos());
        LibraryCore core;
        QStringList toasts;
        core.setContext(ws.context(&toasts));
        CollectionPromptLog prompts;
        prompts.answer = answer;
        pk::test::answerPrompts(core, prompts.handler());
        // Without this the core keeps its initial source, and the folder has to come from the
        // active photo, ids[1].
        if (fromFolder)
            core.showFolder(ws.folderId);
        ws.selection()->select(ws.ids[1]);
        core.autoStack();
        QCOMPARE(prompts.ids, QStringList{QStringLiteral("autoStackGap")});
        // The request is the same in every row: the folder is named "shoot" however it was found,
        // and the field starts at 5 within a range of 1 second to 3600, one hour.
        const QVariantMap request = prompts.requests.first();
        QCOMPARE(request.value(QStringLiteral("title")).toString(), QStringLiteral("Auto-Stack by Capture Time"));
        QCOMPARE(request.value(QStringLiteral("text")).toString(),
                 QStringLiteral("Stack photos of \"shoot\" taken within this many seconds of each other:"));
        QCOMPARE(request.value(QStringLiteral("value")).toInt(), 5);
        QCOMPARE(request.value(QStringLiteral("minimum")).toInt(), 1);
        QCOMPARE(request.value(QStringLiteral("maximum")).toInt(), 3600);
        QCOMPARE(toasts, toast.isEmpty() ? QStringList() : QStringList{toast});
        // Photo 0 stands for the result: it belongs to the one stack made at 120 seconds and to
        // none at 5 seconds or after cancelling.
        QCOMPARE(ws.catalog()->photo(ws.ids[0]).stackId != 0, stacked);
    }

    void createVirtualCopiesIsOneStep()
    {
        LibraryWorkspace ws(pk::test::fivePhotos());
        LibraryCore core;
        QStringList toasts;
        core.setContext(ws.context(&toasts));
        ws.selection()->setSelection({ws.ids[0], ws.ids[1], ws.ids[2], ws.ids[3]}, ws.ids[0]);
        pk::catalog::UndoStack *undo = ws.catalog()->undoStack();
        // Taken just before the command, so the difference of 1 counts only what creating the four
        // copies added.
        const int steps = undo->count();
        const PhotoIds copies = core.createVirtualCopies();
        QCOMPARE(copies.size(), 4);
        QCOMPARE(undo->count(), steps + 1);
        QCOMPARE(undo->undoText(), QStringLiteral("Create Virtual Copies"));
        // The copies come back in the order of the selection, so copy i must name photo i as its
        // master.
        for (int i = 0; i < 4; ++i)
            QCOMPARE(ws.catalog()->photo(copies[i]).masterId, ws.ids[i]);
        // The selection moves from the masters to the copies, with the first one active, so a
        // following command works on the copies.
        QCOMPARE(ws.selection()->selectedIds(), copies);
        QCOMPARE(core.activePhoto(), copies.first());
        QCOMPARE(toasts, QStringList{QStringLiteral("Created 4 virtual copies")});
        for (pk::catalog::PhotoId copy : copies)
            QVERIFY(ws.list->ids().contains(copy));

        // A single undo removes all four copies, from 9 photos back to 5.
        QVERIFY(undo->undo());
        QCOMPARE(ws.catalog()->photoCount(), 5);

        // The undo took away the copies that were selected, so a remaining photo is chosen before
        // the singular wording is checked.
        ws.selection()->select(ws.ids[4]);
        QCOMPARE(core.createVirtualCopies().size(), 1);
        QCOMPARE(toasts.last(), QStringLiteral("Created a virtual copy"));
    }

    void aReadOnlyCatalogRefusesTheQuickCollection()
    {
        LibraryWorkspace ws(pk::test::fivePhotos());
        // Reopened before the core gets its context, so the core works with the read-only catalog
        // from the start.
        ws.reopenReadOnlyFile();
        LibraryCore core;
        QStringList toasts;
        core.setContext(ws.context(&toasts));
        ws.selection()->setSelection({ws.ids[0], ws.ids[1]}, ws.ids[0]);
        core.toggleQuickCollection();
        QCOMPARE(toasts.size(), 1);
        QVERIFY(!toasts.first().isEmpty());
        // The core shows the catalog's own message, compared before the next command can replace
        // it.
        QCOMPARE(toasts.first(), ws.catalog()->lastError());
        QVERIFY(quickMembers(ws).isEmpty());
        // A failed command returns an empty list and adds its own toast, which makes the second
        // one.
        QVERIFY(core.createVirtualCopies().isEmpty());
        QCOMPARE(toasts.size(), 2);
        QCOMPARE(toasts.last(), ws.catalog()->lastError());
        QCOMPARE(ws.catalog()->photoCount(), 5);
    }
};

PK_TEST_CLASS(TestLibraryCollectionCommands)

#include "tst_librarycommands_collections.moc"
