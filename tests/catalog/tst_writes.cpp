// Write transactions, row capture with exact undo and redo, batches, the
// undo stack with its groups and cap, and the change signals.
#include "catalog/catalog.h"
#include "catalog/catalog_p.h"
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

// A folder row captured through the write path; returns its id.
qint64 captureFolder(CatalogPrivate *d, Write &w, const QString &path)
{
    qint64 id = 0;
    const bool ok = d->captureInsert(w, QStringLiteral("folders"),
                                     {{QStringLiteral("name"), fileNameOf(path)},
                                      {QStringLiteral("path"), path}},
                                     &id);
    return ok ? id : 0;
}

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
    for (int i = 0; i < n; ++i) {
        PhotoRecord r;
        r.folderId = folder;
        r.fileName = QStringLiteral("img%1.jpg").arg(i);
        records << r;
    }
    return f.catalog->addPhotos(records);
}

} // namespace

class WritesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void nestedWritesCommitOnceAtTheTop()
    {
        CatalogFixture f;
        CatalogPrivate *d = CatalogPrivate::get(f.catalog.get());
        SignalLog log(f.catalog.get());
        {
            Write outer(d, QString());
            QVERIFY(outer.active);
            QCOMPARE(outer.depth, 0);
            {
                Write middle(d, QStringLiteral("Middle"));
                QCOMPARE(middle.depth, 1);
                {
                    Write inner(d, QStringLiteral("Inner"));
                    QCOMPARE(inner.depth, 2);
                    QVERIFY(captureFolder(d, inner, QStringLiteral("/a")) > 0);
                    inner.changed = {5};
                    inner.what = Change::Metadata;
                    QVERIFY(inner.commit());
                    QVERIFY(!inner.commit());
                }
                middle.foldersChanged = true;
                QVERIFY(middle.commit());
            }
            QCOMPARE(log.lines, QStringList());
            QCOMPARE(f.catalog->undoStack()->count(), 0);
            QCOMPARE(outer.text, QStringLiteral("Middle"));
            QVERIFY(outer.commit());
        }
        QCOMPARE(log.take(), (QStringList{"changed 5 flags 1", "folders"}));
        QCOMPARE(f.catalog->undoStack()->count(), 1);
        QCOMPARE(f.catalog->undoStack()->undoText(), QStringLiteral("Middle"));
        QVERIFY(d->openWrites.empty());
    }

    void nestedRollbackUndoesOnlyItsOwnWork()
    {
        CatalogFixture f;
        CatalogPrivate *d = CatalogPrivate::get(f.catalog.get());
        {
            Write outer(d, QStringLiteral("Outer"));
            QVERIFY(captureFolder(d, outer, QStringLiteral("/kept")) > 0);
            {
                Write inner(d, QString());
                QVERIFY(captureFolder(d, inner, QStringLiteral("/dropped")) > 0);
                d->lastError = QStringLiteral("why it failed");
            }
            QCOMPARE(d->lastError, QStringLiteral("why it failed"));
            QVERIFY(outer.commit());
        }
        RawDb raw(f.path);
        QCOMPARE(raw.value(QStringLiteral("SELECT group_concat(path) FROM folders")).toString(),
                 QStringLiteral("/kept"));
        // Undo removes exactly what was committed.
        QVERIFY(f.catalog->undoStack()->undo());
        QCOMPARE(raw.value(QStringLiteral("SELECT COUNT(*) FROM folders")).toInt(), 0);
    }

    void summaryWithoutRowsSignalsButPushesNothing()
    {
        CatalogFixture f;
        CatalogPrivate *d = CatalogPrivate::get(f.catalog.get());
        SignalLog log(f.catalog.get());
        QSignalSpy stackChanged(f.catalog->undoStack(), &UndoStack::changed);
        Write w(d, QStringLiteral("Nothing recorded"));
        w.changed = {3, 4};
        w.what = Change::File;
        QVERIFY(w.commit());
        QCOMPARE(log.take(), QStringList{"changed 3,4 flags 8"});
        QCOMPARE(f.catalog->undoStack()->count(), 0);
        QCOMPARE(stackChanged.count(), 0);
    }

    void signalOrderAndRemovedIdsLeaveChanged()
    {
        CatalogFixture f;
        CatalogPrivate *d = CatalogPrivate::get(f.catalog.get());
        SignalLog log(f.catalog.get());
        Write w(d, QString());
        w.added = {9};
        w.removed = {2, 3};
        w.changed = {1, 2, 3, 4};
        w.what = Change::Stack;
        w.foldersChanged = w.keywordsChanged = w.collectionsChanged = true;
        w.contentChanged = {7, 6};
        QVERIFY(w.commit());
        QCOMPARE(log.take(), (QStringList{"removed 2,3", "added 9", "changed 1,4 flags 16", "folders",
                                          "keywords", "collections", "content 7", "content 6"}));
    }

    // Every column of an inserted row comes back on redo exactly as stored,
    // empty texts and blobs stay empty (not NULL), the id is the same.
    void undoAndRedoReplayRowsExactly()
    {
        CatalogFixture f;
        const PhotoIds ids = addPhotos(f, 1);
        CatalogPrivate *d = CatalogPrivate::get(f.catalog.get());
        {
            Write w(d, QStringLiteral("Capture"));
            QVERIFY(d->captureInsert(w, QStringLiteral("history"),
                                     {{QStringLiteral("photo_id"), ids[0]},
                                      {QStringLiteral("settings"), QByteArray("")},
                                      {QStringLiteral("step_name"), QStringLiteral("")},
                                      {QStringLiteral("created"), 5}}));
            QVERIFY(d->captureInsert(w, QStringLiteral("snapshots"),
                                     {{QStringLiteral("photo_id"), ids[0]},
                                      {QStringLiteral("name"), QStringLiteral("s")},
                                      {QStringLiteral("settings"), QByteArray("{\"a\":1}")},
                                      {QStringLiteral("created"), 6}}));
            QVERIFY(w.commit());
        }
        const QList<QVariantList> history = allRows(f.path, QStringLiteral("history"));
        const QList<QVariantList> snapshots = allRows(f.path, QStringLiteral("snapshots"));
        QCOMPARE(history.size(), 1);
        QVERIFY(f.catalog->undoStack()->undo());
        QVERIFY(allRows(f.path, QStringLiteral("history")).isEmpty());
        QVERIFY(allRows(f.path, QStringLiteral("snapshots")).isEmpty());
        QVERIFY(f.catalog->undoStack()->redo());
        QCOMPARE(allRows(f.path, QStringLiteral("history")), history);
        QCOMPARE(allRows(f.path, QStringLiteral("snapshots")), snapshots);
        RawDb raw(f.path);
        QCOMPARE(raw.value(QStringLiteral("SELECT typeof(settings) || typeof(step_name) FROM history")).toString(),
                 QStringLiteral("blobtext"));
    }

    void deleteCapturesWholeRowsAndUndoRestoresThem()
    {
        CatalogFixture f;
        const PhotoIds ids = addPhotos(f, 3);
        CatalogPrivate *d = CatalogPrivate::get(f.catalog.get());
        QVERIFY(f.catalog->setDevelopSettings(ids, QByteArray("{}"), QStringLiteral("dg"), true, QString()));
        const QList<QVariantList> develop = allRows(f.path, QStringLiteral("photo_develop"));
        const QList<QVariantList> history = allRows(f.path, QStringLiteral("history"));
        const QList<QVariantList> photos = allRows(f.path, QStringLiteral("photos"));
        {
            Write w(d, QStringLiteral("Remove"));
            QVERIFY(d->captureDelete(w, QStringLiteral("history"), QStringLiteral("photo_id > ?"), {0}));
            QVERIFY(d->captureDelete(w, QStringLiteral("photo_develop"), QStringLiteral("photo_id > ?"), {0}));
            QVERIFY(d->captureDelete(w, QStringLiteral("photos"), QStringLiteral("id > ?"), {0}));
            // Matching nothing records nothing.
            QVERIFY(d->captureDelete(w, QStringLiteral("photos"), QStringLiteral("id = ?"), {999}));
            QCOMPARE(w.changes.size(), 3);
            w.removed = ids;
            QVERIFY(w.commit());
        }
        SignalLog log(f.catalog.get());
        QVERIFY(f.catalog->undoStack()->undo());
        QCOMPARE(log.take(), QStringList{QStringLiteral("added ") + SignalLog::join(ids)});
        QCOMPARE(allRows(f.path, QStringLiteral("photos")), photos);
        QCOMPARE(allRows(f.path, QStringLiteral("photo_develop")), develop);
        QCOMPARE(allRows(f.path, QStringLiteral("history")), history);
        QVERIFY(f.catalog->undoStack()->redo());
        QCOMPARE(log.take(), QStringList{QStringLiteral("removed ") + SignalLog::join(ids)});
        QVERIFY(allRows(f.path, QStringLiteral("photos")).isEmpty());
    }

    // A constraint violation half-way rolls the whole operation back and the
    // reason survives the rollback.
    void constraintViolationRollsEverythingBack()
    {
        CatalogFixture f;
        CatalogPrivate *d = CatalogPrivate::get(f.catalog.get());
        {
            Write w(d, QStringLiteral("Two folders"));
            QVERIFY(captureFolder(d, w, QStringLiteral("/one")) > 0);
            QCOMPARE(captureFolder(d, w, QStringLiteral("/one")), 0);
        }
        QVERIFY(f.catalog->lastError().contains(QStringLiteral("UNIQUE")));
        RawDb raw(f.path);
        QCOMPARE(raw.value(QStringLiteral("SELECT COUNT(*) FROM folders")).toInt(), 0);
        QCOMPARE(f.catalog->undoStack()->count(), 0);
        QVERIFY(d->openWrites.empty());
    }

    void insertRowsIntoTablesWithoutRowid()
    {
        CatalogFixture f;
        const PhotoIds ids = addPhotos(f, 2);
        CatalogPrivate *d = CatalogPrivate::get(f.catalog.get());
        {
            Write w(d, QStringLiteral("Collect"));
            QVERIFY(d->insertRows(w, QStringLiteral("collection_photos"),
                                  {{1, ids[0], 0}, {1, ids[1], 1}}));
            QCOMPARE(w.changes.size(), 1);
            QCOMPARE(w.changes[0].keys, (QList<QVariantList>{{1, ids[0]}, {1, ids[1]}}));
            QVERIFY(w.commit());
        }
        QCOMPARE(allRows(f.path, QStringLiteral("collection_photos")).size(), 2);
        QVERIFY(f.catalog->undoStack()->undo());
        QCOMPARE(allRows(f.path, QStringLiteral("collection_photos")).size(), 0);
    }

    void batchesMakeOneStep()
    {
        CatalogFixture f;
        const PhotoIds ids = addPhotos(f, 2);
        QVERIFY(f.catalog->setCaption(ids, QStringLiteral("first step")));
        SignalLog log(f.catalog.get());
        QVERIFY(f.catalog->beginBatch(QString()));
        QVERIFY(f.catalog->isBatchOpen());
        QVERIFY(!f.catalog->beginBatch(QStringLiteral("Again")));
        QCOMPARE(f.catalog->lastError(), QStringLiteral("A batch of changes is already open."));
        QVERIFY(f.catalog->setRating({ids[0]}, 2));
        QVERIFY(f.catalog->setTitle({ids[1]}, QStringLiteral("t")));
        QCOMPARE(log.lines, QStringList());
        QVERIFY(!f.catalog->undoStack()->undo());
        QCOMPARE(f.catalog->lastError(), QStringLiteral("Undo is not available while a batch of changes is open."));
        QVERIFY(f.catalog->endBatch());
        QVERIFY(!f.catalog->isBatchOpen());
        QCOMPARE(log.take(), QStringList{QStringLiteral("changed %1,%2 flags 1").arg(ids[0]).arg(ids[1])});
        QCOMPARE(f.catalog->undoStack()->count(), 2);
        QCOMPARE(f.catalog->undoStack()->undoText(), QStringLiteral("Set Rating"));
        QVERIFY(f.catalog->undoStack()->undo());
        QCOMPARE(f.catalog->photo(ids[0]).rating, 0);
        QCOMPARE(f.catalog->photo(ids[1]).title, QString());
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
        f.catalog->abortBatch();
        QVERIFY(!f.catalog->isBatchOpen());
        QCOMPARE(f.catalog->photo(ids[0]).rating, 0);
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
        f.catalog.reset();
        auto reopened = Catalog::open(f.path);
        QVERIFY(reopened);
        QCOMPARE(reopened->photo(ids[0]).rating, 0);
        QVERIFY(!reopened->wasUncleanShutdown());
    }

    // A refusal leaves the history as it was; a replay that fails after it
    // started drops the whole history.
    void refusalKeepsHistoryFailureClearsIt()
    {
        CatalogFixture f;
        CatalogPrivate *d = CatalogPrivate::get(f.catalog.get());
        const PhotoIds ids = addPhotos(f, 1);
        QVERIFY(f.catalog->setRating(ids, 1));
        qint64 folder = 0;
        {
            Write w(d, QStringLiteral("New Folder"));
            folder = captureFolder(d, w, QStringLiteral("/new"));
            QVERIFY(w.commit());
        }
        UndoStack *stack = f.catalog->undoStack();
        QCOMPARE(stack->count(), 2);
        QVERIFY(f.catalog->beginBatch(QString()));
        QVERIFY(!stack->undo());
        QVERIFY(!stack->redo());
        f.catalog->abortBatch();
        QCOMPARE(stack->count(), 2);
        QVERIFY(stack->canUndo());

        // A photo now lives in the folder the step created: deleting the
        // folder row again fails on its foreign key.
        PhotoRecord r;
        r.folderId = folder;
        r.fileName = QStringLiteral("x.jpg");
        QVERIFY(f.catalog->addPhoto(r) > 0);
        QSignalSpy stackChanged(stack, &UndoStack::changed);
        QVERIFY(!stack->undo());
        QVERIFY(f.catalog->lastError().contains(QStringLiteral("FOREIGN KEY")));
        QCOMPARE(stack->count(), 0);
        QVERIFY(!stack->canUndo());
        QVERIFY(!stack->canRedo());
        QCOMPARE(stackChanged.count(), 1);
        RawDb raw(f.path);
        QCOMPARE(raw.value(QStringLiteral("SELECT COUNT(*) FROM folders WHERE path = '/new'")).toInt(), 1);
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
            QVERIFY(raw.exec(QStringLiteral("BEGIN IMMEDIATE")));
            QVERIFY(!f.catalog->undoStack()->undo());
            QVERIFY(f.catalog->lastError().contains(QStringLiteral("locked")));
            QVERIFY(f.catalog->undoStack()->canUndo());
            QVERIFY(raw.exec(QStringLiteral("ROLLBACK")));
        }
        QVERIFY(f.catalog->undoStack()->undo());
        QCOMPARE(f.catalog->photo(ids[0]).rating, 0);
    }

    void historyIsCappedAt500()
    {
        CatalogFixture f;
        const PhotoIds ids = addPhotos(f, 1);
        for (int i = 0; i < 501; ++i)
            QVERIFY(f.catalog->setRating(ids, i % 2 ? 1 : 2));
        UndoStack *stack = f.catalog->undoStack();
        QCOMPARE(stack->count(), 500);
        QCOMPARE(stack->index(), 500);
        for (int i = 0; i < 500; ++i)
            QVERIFY(stack->undo());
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
        QVERIFY(stack->undo());
        QVERIFY(stack->undo());
        QVERIFY(stack->canRedo());
        QVERIFY(f.catalog->setTitle(ids, QStringLiteral("new")));
        QVERIFY(!stack->canRedo());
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
        stack->beginMacro(QStringLiteral("Outer Group"));
        stack->beginMacro(QStringLiteral("Inner Group"));
        QVERIFY(f.catalog->setRating({ids[0]}, 3));
        QCOMPARE(log.take(), QStringList{QStringLiteral("changed %1 flags 1").arg(ids[0])});
        QVERIFY(!stack->canUndo());
        QVERIFY(!stack->undo());
        QCOMPARE(stack->undoText(), QStringLiteral("Set Caption"));
        stack->endMacro();
        QVERIFY(f.catalog->setFlag({ids[1]}, 1));
        QCOMPARE(stack->count(), 1);
        stack->endMacro();
        QCOMPARE(stack->count(), 2);
        QCOMPARE(stack->undoText(), QStringLiteral("Outer Group"));
        QVERIFY(stack->undo());
        QCOMPARE(log.take().last(), QStringLiteral("changed %1,%2 flags 1").arg(ids[0]).arg(ids[1]));
        QCOMPARE(f.catalog->photo(ids[0]).rating, 0);
        QCOMPARE(f.catalog->photo(ids[1]).flag, 0);
        QCOMPARE(f.catalog->photo(ids[0]).caption, QStringLiteral("before"));
    }

    void emptyGroupAndUnmatchedEndChangeNothing()
    {
        CatalogFixture f;
        const PhotoIds ids = addPhotos(f, 1);
        UndoStack *stack = f.catalog->undoStack();
        QSignalSpy stackChanged(stack, &UndoStack::changed);
        stack->endMacro();
        stack->beginMacro(QStringLiteral("Nothing"));
        QVERIFY(f.catalog->setRating(ids, 0));
        stack->endMacro();
        QCOMPARE(stack->count(), 0);
        QCOMPARE(stackChanged.count(), 0);
        stack->clear();
        QCOMPARE(stackChanged.count(), 0);
    }

    // The signal argument types are known by name, so that the signals can
    // reach receivers on other threads.
    void signalTypesAreRegistered()
    {
        CatalogFixture f;
        for (const char *name : {"pk::catalog::PhotoIds", "pk::catalog::ChangeFlags", "pk::catalog::CollectionId"})
            QVERIFY2(QMetaType::fromName(name).isValid(), name);
        QCOMPARE(QMetaType::fromName("pk::catalog::PhotoIds"), QMetaType::fromType<PhotoIds>());
    }
};

PK_TEST_CLASS(WritesTest)
#include "tst_writes.moc"
