// Write transactions, row capture with exact undo and redo, batches, the
// undo stack with its groups and cap, and the change signals.
#include "catalog/catalog.h"
#include "catalog/collectionrecord.h"
#include "catalog/undostack.h"
#include "catalogfixture.h"
#include "testmain.h"

#include <QSignalSpy>
#include <QTest>

using namespace pk::catalog;
using pk::test::CatalogFixture;
using pk::test::RawDb;
using pk::test::SignalLog;

namespace {

// Reads whole rows through a connection of its own, so the result holds committed data only.
// Sorting by the first two columns gives a fixed order also where the key is a pair, as with a
// collection and its photos.
QList<QVariantList> allRows(const QString &path, const QString &table)
{
    RawDb raw(path);
    return raw.rows(QStringLiteral("SELECT * FROM %1 ORDER BY 1, 2").arg(table));
}

// n photos in one folder, added through the catalog.
PhotoIds addPhotos(CatalogFixture &f, int n)
{
    const qint64 folder = f.addFolder(QStringLiteral("/photos"));
    QList<PhotoRecord> records;
    // The names differ by their number, img0.jpg, img1.jpg and so on, and all records go to the
    // catalog in one call. The tests rely on adding photos leaving no undo step: after it the
    // stack still counts 0.
    for (int i = 0; i < n; ++i) {
        PhotoRecord r;
        r.folderId = folder;
        r.fileName = QStringLiteral("img%1.jpg").arg(i);
        records << r;
    }
    return f.catalog->addPhotos(records);
}

} // namespace

// Each test starts from a fresh catalog, so counts of undo steps begin at 0. Signals are compared
// as lines of text from a SignalLog, which is made after the setup so that the setup's own signals
// stay out of it.
class WritesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every operation runs its own write; inside a batch those writes nest
    // and commit once, at the batch's end: until then another connection
    // sees none of it, and no signal or undo step comes.
    void nestedWritesCommitOnceAtTheTop()
    {
        CatalogFixture f;
        const PhotoIds ids = addPhotos(f, 2);
        RawDb raw(f.path);
        SignalLog log(f.catalog.get());
        // An empty text is given on purpose; the check of the undo text below depends on it.
        QVERIFY(f.catalog->beginBatch(QString()));
        QVERIFY(f.catalog->setRating({ids[0]}, 4));
        QVERIFY(f.catalog->setTitle({ids[1]}, QStringLiteral("t")));
        QVERIFY(f.catalog->setCaption(ids, QStringLiteral("c")));
        QCOMPARE(log.lines, QStringList());
        QCOMPARE(f.catalog->undoStack()->count(), 0);
        // The raw connection still sees the state before the batch, as the three writes sit in a
        // transaction that is not yet committed.
        QCOMPARE(raw.value(QStringLiteral("SELECT COUNT(*) FROM photos WHERE rating != 0 OR title != '' "
                                          "OR caption != ''"))
                     .toInt(),
                 0);
        QVERIFY(f.catalog->endBatch());
        // The three writes touched the first photo twice and the second twice, yet each id is
        // signalled once and in a single line.
        QCOMPARE(log.take(), QStringList{QStringLiteral("changed %1,%2 flags 1").arg(ids[0]).arg(ids[1])});
        QCOMPARE(raw.value(QStringLiteral("SELECT COUNT(*) FROM photos WHERE caption = 'c'")).toInt(), 2);
        QCOMPARE(f.catalog->undoStack()->count(), 1);
        // The batch without a text of its own takes its first step's.
        QCOMPARE(f.catalog->undoStack()->undoText(), QStringLiteral("Set Rating"));
        // One undo has to clear rating, title and captions together, since they were stored as one
        // step.
        QVERIFY(f.catalog->undoStack()->undo());
        QCOMPARE(raw.value(QStringLiteral("SELECT COUNT(*) FROM photos WHERE rating != 0 OR title != '' "
                                          "OR caption != ''"))
                     .toInt(),
                 0);
        QVERIFY(!f.catalog->isBatchOpen());
    }

    // An operation that fails half-way inside a batch takes back only its
    // own rows; the batch keeps the rest, and the reason survives.
    void nestedRollbackUndoesOnlyItsOwnWork()
    {
        CatalogFixture f;
        const PhotoIds ids = addPhotos(f, 1);
        const qint64 folder = f.catalog->photo(ids[0]).folderId;
        QVERIFY(f.catalog->beginBatch(QStringLiteral("Outer")));
        QVERIFY(f.catalog->setRating(ids, 3));
        // This record is fine by itself; it is the empty one after it that makes the call fail.
        // Were the call not rolled back as a whole, dropped.jpg would be committed with the batch.
        PhotoRecord dropped;
        dropped.folderId = folder;
        dropped.fileName = QStringLiteral("dropped.jpg");
        QVERIFY(f.catalog->addPhotos({dropped, PhotoRecord()}).isEmpty());
        // Taking back the rows runs more work on the database, which must not overwrite the
        // message of the first failure.
        QCOMPARE(f.catalog->lastError(), QStringLiteral("A photo without a file name cannot be added."));
        QVERIFY(f.catalog->endBatch());
        RawDb raw(f.path);
        // group_concat joins all names into one string, so one comparison shows both that img0.jpg
        // is there and that nothing else is.
        QCOMPARE(raw.value(QStringLiteral("SELECT group_concat(file_name) FROM photos")).toString(),
                 QStringLiteral("img0.jpg"));
        QCOMPARE(f.catalog->photo(ids[0]).rating, 3);
        // Undo takes back exactly what was committed.
        QCOMPARE(f.catalog->undoStack()->undoText(), QStringLiteral("Outer"));
        QVERIFY(f.catalog->undoStack()->undo());
        QCOMPARE(f.catalog->photo(ids[0]).rating, 0);
        // The photo stays after the undo because it was added before the batch and outside the
        // history.
        QCOMPARE(raw.value(QStringLiteral("SELECT COUNT(*) FROM photos")).toInt(), 1);
    }

    // Bookkeeping changes (folders, the missing mark) are signalled but are
    // no undo step.
    void summaryWithoutRowsSignalsButPushesNothing()
    {
        CatalogFixture f;
        const PhotoIds ids = addPhotos(f, 4);
        // Taken as a base, so that the check at the end speaks only of the calls in between.
        const int steps = f.catalog->undoStack()->count();
        SignalLog log(f.catalog.get());
        QSignalSpy stackChanged(f.catalog->undoStack(), &UndoStack::changed);
        // The new mark is signalled with flags 8, where the edits of rating, title and caption in
        // the other tests give flags 1.
        QVERIFY(f.catalog->setMissing({ids[2], ids[3]}, true));
        QCOMPARE(log.take(), QStringList{QStringLiteral("changed %1,%2 flags 8").arg(ids[2]).arg(ids[3])});
        QVERIFY(f.catalog->ensureFolder(QStringLiteral("/more")) > 0);
        QCOMPARE(log.take(), QStringList{QStringLiteral("folders")});
        QCOMPARE(f.catalog->undoStack()->count(), steps);
        // The stack must not announce a change either, or whoever shows the undo state would
        // update for nothing.
        QCOMPARE(stackChanged.count(), 0);
    }

    // One batch's signals come in a fixed order: removed, added, changed
    // (without the removed photos), folders, keywords, collections, then
    // the contents of collections.
    void signalOrderAndRemovedIdsLeaveChanged()
    {
        CatalogFixture f;
        const PhotoIds ids = addPhotos(f, 4);
        const CollectionId collection =
            f.catalog->createCollection(QStringLiteral("Trip"), int(CollectionKind::Regular), 0);
        QVERIFY(collection > 0);
        SignalLog log(f.catalog.get());
        // The calls below run in nearly the reverse of the expected order, collection first and
        // removal last, so the signals cannot just follow the order of the writes.
        QVERIFY(f.catalog->beginBatch(QStringLiteral("Everything")));
        QVERIFY(f.catalog->addToCollection(collection, {ids[0]}));
        QVERIFY(f.catalog->createCollection(QStringLiteral("Other"), int(CollectionKind::Regular), 0) > 0);
        QVERIFY(f.catalog->createKeyword(QStringLiteral("Sea"), 0) > 0);
        QVERIFY(f.catalog->ensureFolder(QStringLiteral("/more")) > 0);
        // All four photos are rated, but two are removed further down. The changed line may then
        // name only the first and the last, as a receiver could not look up the others any more.
        QVERIFY(f.catalog->setRating(ids, 2));
        PhotoRecord r;
        r.folderId = f.catalog->findFolder(QStringLiteral("/photos"));
        r.fileName = QStringLiteral("new.jpg");
        // The photo added inside the batch appears as added only, not as changed too.
        const PhotoId added = f.catalog->addPhoto(r);
        QVERIFY(added > 0);
        QVERIFY(f.catalog->removePhotos({ids[1], ids[2]}));
        QVERIFY(f.catalog->endBatch());
        // The collection signalled for its contents is the one made before the batch; the one
        // created inside it shows up only in the general collections line.
        QCOMPARE(log.take(), (QStringList{QStringLiteral("removed %1,%2").arg(ids[1]).arg(ids[2]),
                                          QStringLiteral("added %1").arg(added),
                                          QStringLiteral("changed %1,%2 flags 1").arg(ids[0]).arg(ids[3]),
                                          "folders", "keywords", "collections",
                                          QStringLiteral("content %1").arg(collection)}));
    }

    // Every column of an inserted row comes back on redo exactly as stored,
    // empty blobs stay empty (not NULL), the id is the same.
    void undoAndRedoReplayRowsExactly()
    {
        CatalogFixture f;
        const PhotoIds ids = addPhotos(f, 1);
        QVERIFY(f.catalog->beginBatch(QStringLiteral("Capture")));
        // QByteArray("") is empty but not null, while QString() is null. The two show whether
        // replay keeps an empty value apart from a missing one.
        QVERIFY(f.catalog->setDevelopSettings(ids, QByteArray(""), QString(), true, QString()));
        QVERIFY(f.catalog->createSnapshot(ids[0], QStringLiteral("s"), QByteArray("{\"a\":1}")) > 0);
        QVERIFY(f.catalog->endBatch());
        // Taken before the undo, as the rows that redo has to reproduce column by column, ids and
        // times included.
        const QList<QVariantList> history = allRows(f.path, QStringLiteral("history"));
        const QList<QVariantList> snapshots = allRows(f.path, QStringLiteral("snapshots"));
        const QList<QVariantList> develop = allRows(f.path, QStringLiteral("photo_develop"));
        QCOMPARE(history.size(), 1);
        QCOMPARE(snapshots.size(), 1);
        QVERIFY(f.catalog->undoStack()->undo());
        QVERIFY(allRows(f.path, QStringLiteral("history")).isEmpty());
        QVERIFY(allRows(f.path, QStringLiteral("snapshots")).isEmpty());
        QVERIFY(f.catalog->undoStack()->redo());
        QCOMPARE(allRows(f.path, QStringLiteral("history")), history);
        QCOMPARE(allRows(f.path, QStringLiteral("snapshots")), snapshots);
        QCOMPARE(allRows(f.path, QStringLiteral("photo_develop")), develop);
        RawDb raw(f.path);
        // The values alone could look alike, so the stored types are compared: "blob" and "text"
        // joined give "blobtext", and a NULL in either place would put "null" there instead.
        QCOMPARE(raw.value(QStringLiteral("SELECT typeof(settings) || typeof(step_name) FROM history")).toString(),
                 QStringLiteral("blobtext"));
    }

    // Removing photos records their whole rows and those of the tables
    // that hang on them; undo puts every row back as it was.
    void deleteCapturesWholeRowsAndUndoRestoresThem()
    {
        CatalogFixture f;
        const PhotoIds ids = addPhotos(f, 3);
        // Gives each of the three photos a develop row and a history row, so that the removal has
        // rows in other tables to take along.
        QVERIFY(f.catalog->setDevelopSettings(ids, QByteArray("{}"), QStringLiteral("dg"), true, QString()));
        const QList<QVariantList> develop = allRows(f.path, QStringLiteral("photo_develop"));
        const QList<QVariantList> history = allRows(f.path, QStringLiteral("history"));
        const QList<QVariantList> photos = allRows(f.path, QStringLiteral("photos"));
        QCOMPARE(history.size(), 3);
        QVERIFY(f.catalog->removePhotos(ids));
        QVERIFY(allRows(f.path, QStringLiteral("photos")).isEmpty());
        QVERIFY(allRows(f.path, QStringLiteral("history")).isEmpty());
        // Started after the removal, so that the next line read holds the signals of the undo
        // alone.
        SignalLog log(f.catalog.get());
        QVERIFY(f.catalog->undoStack()->undo());
        // Undoing a removal is reported as adding, with the ids the photos had before.
        QCOMPARE(log.take(), (QStringList{QStringLiteral("added ") + SignalLog::join(ids), "folders"}));
        QCOMPARE(allRows(f.path, QStringLiteral("photos")), photos);
        QCOMPARE(allRows(f.path, QStringLiteral("photo_develop")), develop);
        QCOMPARE(allRows(f.path, QStringLiteral("history")), history);
        // Redo has to report the same photos as removed again, so receivers need no special case
        // for undo and redo.
        QVERIFY(f.catalog->undoStack()->redo());
        QCOMPARE(log.take(), (QStringList{QStringLiteral("removed ") + SignalLog::join(ids), "folders"}));
        QVERIFY(allRows(f.path, QStringLiteral("photos")).isEmpty());
    }

    // A constraint violation half-way rolls the whole operation back and the
    // reason survives the rollback.
    void constraintViolationRollsEverythingBack()
    {
        CatalogFixture f;
        const qint64 folder = f.addFolder(QStringLiteral("/photos"));
        PhotoRecord good;
        good.folderId = folder;
        good.fileName = QStringLiteral("good.jpg");
        PhotoRecord orphan = good;
        // No folder has this id, so the row breaks the foreign key. It comes second in the list,
        // when the good record may already have been inserted.
        orphan.folderId = folder + 1000;
        QVERIFY(f.catalog->addPhotos({good, orphan}).isEmpty());
        // SQLite's own message is passed on, and only the part naming the kind of constraint is
        // compared.
        QVERIFY(f.catalog->lastError().contains(QStringLiteral("FOREIGN KEY")));
        RawDb raw(f.path);
        QCOMPARE(raw.value(QStringLiteral("SELECT COUNT(*) FROM photos")).toInt(), 0);
        QCOMPARE(f.catalog->undoStack()->count(), 0);
        // Nothing is left open: the next write stands on its own.
        QVERIFY(!f.catalog->isBatchOpen());
        // The same good record is accepted now, which also shows that no trace of it was left by
        // the first attempt.
        QCOMPARE(f.catalog->addPhotos({good}).size(), 1);
        QCOMPARE(raw.value(QStringLiteral("SELECT COUNT(*) FROM photos")).toInt(), 1);
    }

    // A table without a rowid has no single number by which replay can find a row again, so undo
    // and redo have to work by its key, here collection and photo together.
    void insertRowsIntoTablesWithoutRowid()
    {
        CatalogFixture f;
        const PhotoIds ids = addPhotos(f, 2);
        const CollectionId collection =
            f.catalog->createCollection(QStringLiteral("Trip"), int(CollectionKind::Regular), 0);
        QVERIFY(collection > 0);
        QVERIFY(f.catalog->addToCollection(collection, ids));
        const QList<QVariantList> rows = allRows(f.path, QStringLiteral("collection_photos"));
        QCOMPARE(rows.size(), 2);
        // Only the last step, the filling of the collection, is undone; the collection itself
        // stays, and redo can put the rows back into it.
        QVERIFY(f.catalog->undoStack()->undo());
        QCOMPARE(allRows(f.path, QStringLiteral("collection_photos")).size(), 0);
        QVERIFY(f.catalog->undoStack()->redo());
        QCOMPARE(allRows(f.path, QStringLiteral("collection_photos")), rows);
    }

    void batchesMakeOneStep()
    {
        CatalogFixture f;
        const PhotoIds ids = addPhotos(f, 2);
        // A step made before the batch, so that the count below is 2 and undoing the batch can be
        // seen to stop short of it.
        QVERIFY(f.catalog->setCaption(ids, QStringLiteral("first step")));
        SignalLog log(f.catalog.get());
        QVERIFY(f.catalog->beginBatch(QString()));
        QVERIFY(f.catalog->isBatchOpen());
        // Batches do not nest, unlike the groups of the undo stack. The refusal leaves the open
        // batch as it is, and the writes below still go into it.
        QVERIFY(!f.catalog->beginBatch(QStringLiteral("Again")));
        QCOMPARE(f.catalog->lastError(), QStringLiteral("A batch of changes is already open."));
        QVERIFY(f.catalog->setRating({ids[0]}, 2));
        QVERIFY(f.catalog->setTitle({ids[1]}, QStringLiteral("t")));
        QCOMPARE(log.lines, QStringList());
        // There is a step to undo, the caption, but replaying it in the middle of the batch's
        // transaction would mix the two.
        QVERIFY(!f.catalog->undoStack()->undo());
        QCOMPARE(f.catalog->lastError(), QStringLiteral("Undo is not available while a batch of changes is open."));
        QVERIFY(f.catalog->endBatch());
        QVERIFY(!f.catalog->isBatchOpen());
        QCOMPARE(log.take(), QStringList{QStringLiteral("changed %1,%2 flags 1").arg(ids[0]).arg(ids[1])});
        QCOMPARE(f.catalog->undoStack()->count(), 2);
        QCOMPARE(f.catalog->undoStack()->undoText(), QStringLiteral("Set Rating"));
        // One undo clears the rating of one photo and the title of the other.
        QVERIFY(f.catalog->undoStack()->undo());
        QCOMPARE(f.catalog->photo(ids[0]).rating, 0);
        QCOMPARE(f.catalog->photo(ids[1]).title, QString());
        // The batch was closed above, so ending it once more is refused with a reason and is not
        // silently accepted.
        QVERIFY(!f.catalog->endBatch());
        QCOMPARE(f.catalog->lastError(), QStringLiteral("No batch of changes is open."));
    }

    void abortBatchRollsBackSilently()
    {
        CatalogFixture f;
        const PhotoIds ids = addPhotos(f, 1);
        SignalLog log(f.catalog.get());
        QSignalSpy stackChanged(f.catalog->undoStack(), &UndoStack::changed);
        QVERIFY(f.catalog->beginBatch(QStringLiteral("Batch")));
        QVERIFY(f.catalog->setRating(ids, 4));
        f.catalog->abortBatch();
        // A second abort finds no open batch and does nothing, so code that cleans up may call it
        // without asking first.
        f.catalog->abortBatch();
        QVERIFY(!f.catalog->isBatchOpen());
        QCOMPARE(f.catalog->photo(ids[0]).rating, 0);
        // Neither the write inside the batch nor its rollback may be signalled: seen from outside,
        // nothing ever changed.
        QCOMPARE(log.lines, QStringList());
        QCOMPARE(stackChanged.count(), 0);
        QCOMPARE(f.catalog->undoStack()->count(), 0);
    }

    void failedOperationInsideABatchKeepsTheRest()
    {
        CatalogFixture f;
        const PhotoIds ids = addPhotos(f, 1);
        QVERIFY(f.catalog->beginBatch(QStringLiteral("Batch")));
        QVERIFY(f.catalog->setRating(ids, 3));
        // No photo has the id 9999. The call returns 0 in place of a new id, and the batch stays
        // open with the rating in it.
        QCOMPARE(f.catalog->createSnapshot(9999, QStringLiteral("s"), QByteArray("{}")), 0);
        QVERIFY(f.catalog->endBatch());
        QCOMPARE(f.catalog->photo(ids[0]).rating, 3);
        QCOMPARE(f.catalog->undoStack()->undoText(), QStringLiteral("Batch"));
    }

    void destroyingTheCatalogRollsBackAnOpenBatch()
    {
        CatalogFixture f;
        const PhotoIds ids = addPhotos(f, 1);
        QVERIFY(f.catalog->beginBatch(QStringLiteral("Batch")));
        QVERIFY(f.catalog->setRating(ids, 5));
        // Destroys the catalog while the batch is open, without endBatch() or abortBatch().
        f.catalog.reset();
        auto reopened = Catalog::open(f.path);
        QVERIFY(reopened);
        QCOMPARE(reopened->photo(ids[0]).rating, 0);
        // Giving up the batch this way still counts as an orderly close, so the next opening does
        // not take it for a crash.
        QVERIFY(!reopened->wasUncleanShutdown());
    }

    // A refusal leaves the history as it was; a replay that fails after it
    // started drops the whole history.
    void refusalKeepsHistoryFailureClearsIt()
    {
        CatalogFixture f;
        const PhotoIds ids = addPhotos(f, 1);
        QVERIFY(f.catalog->setRating(ids, 1));
        const qint64 folder = f.addFolder(QStringLiteral("/old"));
        // Unlike making a folder, removing one is an undo step; with the rating before it that
        // makes the 2 counted below.
        QVERIFY(f.catalog->removeFolder(folder));
        UndoStack *stack = f.catalog->undoStack();
        QCOMPARE(stack->count(), 2);
        // An open batch is the refusal under test: undo and redo are turned down before they touch
        // a row, so both steps survive.
        QVERIFY(f.catalog->beginBatch(QString()));
        QVERIFY(!stack->undo());
        QVERIFY(!stack->redo());
        f.catalog->abortBatch();
        QCOMPARE(stack->count(), 2);
        QVERIFY(stack->canUndo());

        // A new folder now holds the path of the one the step removed:
        // putting the old row back fails on the unique path.
        QVERIFY(f.addFolder(QStringLiteral("/old")) > 0);
        QSignalSpy stackChanged(stack, &UndoStack::changed);
        // Undo would insert the removed folder again, but its path is now taken. This time the
        // replay has begun, so the failure is no longer a refusal.
        QVERIFY(!stack->undo());
        QVERIFY(f.catalog->lastError().contains(QStringLiteral("UNIQUE")));
        // The rating step goes too, although it could still be undone: once a replay has failed,
        // the steps are no longer known to fit the rows.
        QCOMPARE(stack->count(), 0);
        QVERIFY(!stack->canUndo());
        QVERIFY(!stack->canRedo());
        QCOMPARE(stackChanged.count(), 1);
        RawDb raw(f.path);
        // Only the new folder has the path, so the failed replay was rolled back, and the rating
        // below is untouched as well.
        QCOMPARE(raw.value(QStringLiteral("SELECT COUNT(*) FROM folders WHERE path = '/old'")).toInt(), 1);
        QCOMPARE(f.catalog->photo(ids[0]).rating, 1);
    }

    // Another connection holding the write lock keeps undo from starting:
    // the history stays and the undo succeeds once the lock is gone.
    void lockedCatalogKeepsHistory()
    {
        CatalogFixture f;
        const PhotoIds ids = addPhotos(f, 1);
        QVERIFY(f.catalog->setRating(ids, 2));
        {
            RawDb raw(f.path);
            // IMMEDIATE takes the write lock at once, without waiting for a first write, so the
            // lock is held when undo tries to begin.
            QVERIFY(raw.exec(QStringLiteral("BEGIN IMMEDIATE")));
            // Undo fails before it has replayed anything, which is why this failure does not clear
            // the history as a broken replay would.
            QVERIFY(!f.catalog->undoStack()->undo());
            QVERIFY(f.catalog->lastError().contains(QStringLiteral("locked")));
            QVERIFY(f.catalog->undoStack()->canUndo());
            // Frees the lock; the very same step is then undone below.
            QVERIFY(raw.exec(QStringLiteral("ROLLBACK")));
        }
        QVERIFY(f.catalog->undoStack()->undo());
        QCOMPARE(f.catalog->photo(ids[0]).rating, 0);
    }

    void historyIsCappedAt500()
    {
        CatalogFixture f;
        const PhotoIds ids = addPhotos(f, 1);
        // The rating goes 2, 1, 2, 1 and so on. Each write has to change the value, because
        // setting the same rating again makes no step, and 501 writes give one step more than the
        // cap.
        for (int i = 0; i < 501; ++i)
            QVERIFY(f.catalog->setRating(ids, i % 2 ? 1 : 2));
        UndoStack *stack = f.catalog->undoStack();
        QCOMPARE(stack->count(), 500);
        // The position moves down together with the count when the oldest step is dropped, so it
        // still stands at the end of the list.
        QCOMPARE(stack->index(), 500);
        for (int i = 0; i < 500; ++i)
            QVERIFY(stack->undo());
        // With the cap reached, 500 undos use up the whole history and the next has nothing to
        // take back.
        QVERIFY(!stack->undo());
        // The oldest step (0 to 2) is gone: 500 undos end at the first step's result.
        QCOMPARE(f.catalog->photo(ids[0]).rating, 2);
    }

    void pushAfterUndoDropsTheRedoTail()
    {
        CatalogFixture f;
        const PhotoIds ids = addPhotos(f, 1);
        for (int r = 1; r <= 3; ++r)
            QVERIFY(f.catalog->setRating(ids, r));
        UndoStack *stack = f.catalog->undoStack();
        // Two of the three steps are undone, which leaves the rating at 1 with one step behind and
        // two ahead.
        QVERIFY(stack->undo());
        QVERIFY(stack->undo());
        QVERIFY(stack->canRedo());
        QVERIFY(f.catalog->setTitle(ids, QStringLiteral("new")));
        QVERIFY(!stack->canRedo());
        // The two undone steps are dropped and the title is added to the one that remained, 1 + 1
        // = 2.
        QCOMPARE(stack->count(), 2);
        QCOMPARE(stack->undoText(), QStringLiteral("Set Title"));
        QCOMPARE(stack->redoText(), QString());
    }

    void nestedGroupsMakeOneStep()
    {
        CatalogFixture f;
        const PhotoIds ids = addPhotos(f, 2);
        UndoStack *stack = f.catalog->undoStack();
        QVERIFY(f.catalog->setCaption(ids, QStringLiteral("before")));
        SignalLog log(f.catalog.get());
        // A group gathers steps that are each committed on their own, whereas a batch holds its
        // writes in one transaction. Groups may therefore be nested, and only the outermost end
        // makes a step.
        stack->beginMacro(QStringLiteral("Outer Group"));
        stack->beginMacro(QStringLiteral("Inner Group"));
        QVERIFY(f.catalog->setRating({ids[0]}, 3));
        // The signal comes at once although both groups are open; inside a batch it would wait for
        // the end.
        QCOMPARE(log.take(), QStringList{QStringLiteral("changed %1 flags 1").arg(ids[0])});
        // The caption step is there, but it cannot be undone while a group is open. Its text is
        // still shown below, as the open group is not yet part of the history.
        QVERIFY(!stack->canUndo());
        QVERIFY(!stack->undo());
        QCOMPARE(stack->undoText(), QStringLiteral("Set Caption"));
        stack->endMacro();
        QVERIFY(f.catalog->setFlag({ids[1]}, 1));
        // Still only the caption step: ending the inner group handed its step to the outer one and
        // put nothing on the stack.
        QCOMPARE(stack->count(), 1);
        stack->endMacro();
        QCOMPARE(stack->count(), 2);
        // The outer group's text names the step, and that of the inner one is not used.
        QCOMPARE(stack->undoText(), QStringLiteral("Outer Group"));
        QVERIFY(stack->undo());
        // Undo brings back both photos, and the last line signalled names them together although
        // they were changed by separate writes.
        QCOMPARE(log.take().last(), QStringLiteral("changed %1,%2 flags 1").arg(ids[0]).arg(ids[1]));
        QCOMPARE(f.catalog->photo(ids[0]).rating, 0);
        QCOMPARE(flagValue(f.catalog->photo(ids[1]).flag), 0);
        // Set before the group began, so undoing the group must not reach it.
        QCOMPARE(f.catalog->photo(ids[0]).caption, QStringLiteral("before"));
    }

    void emptyGroupAndUnmatchedEndChangeNothing()
    {
        CatalogFixture f;
        const PhotoIds ids = addPhotos(f, 1);
        UndoStack *stack = f.catalog->undoStack();
        QSignalSpy stackChanged(stack, &UndoStack::changed);
        // No group is open here. The call has to be ignored and must not disturb the group begun
        // next.
        stack->endMacro();
        stack->beginMacro(QStringLiteral("Nothing"));
        // The rating is 0 already, so the call succeeds without changing a row and the group stays
        // empty.
        QVERIFY(f.catalog->setRating(ids, 0));
        stack->endMacro();
        QCOMPARE(stack->count(), 0);
        QCOMPARE(stackChanged.count(), 0);
        // Clearing a history that is already empty is no change, so it is not announced.
        stack->clear();
        QCOMPARE(stackChanged.count(), 0);
    }

    // The signal argument types are known by name, so that the signals can
    // reach receivers on other threads.
    void signalTypesAreRegistered()
    {
        CatalogFixture f;
        // Qt looks up the argument types of a queued signal by name when it copies them for the
        // other thread; a name it does not know would keep the signal from being delivered.
        for (const char *name : {"pk::catalog::PhotoIds", "pk::catalog::ChangeFlags", "pk::catalog::CollectionId"})
            QVERIFY2(QMetaType::fromName(name).isValid(), name);
        // A valid name is not enough: it has to lead to the same type that the C++ code uses.
        QCOMPARE(QMetaType::fromName("pk::catalog::PhotoIds"), QMetaType::fromType<PhotoIds>());
    }
};

PK_TEST_CLASS(WritesTest)
#include "tst_writes.moc"
