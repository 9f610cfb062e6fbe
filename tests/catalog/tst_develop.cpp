// Develop settings in the catalog: storing a blob with its digest and one
// history step per photo, undo of exactly those rows, history reads and
// snapshots with their names, texts and refusals.
#include "catalog/catalog.h"
#include "catalog/undostack.h"
#include "catalogfixture.h"
#include "testmain.h"

#include <QTest>

using namespace pk::catalog;
using pk::test::CatalogFixture;
using pk::test::RawDb;
using pk::test::SignalLog;

namespace {

// Each test builds its own fixture, so history, snapshots and undo steps start out without traces
// of other tests. The ids are in the order the records were added: ids[0] is p0.jpg.
struct DevelopFixture : CatalogFixture
{
    DevelopFixture()
    {
        const qint64 folder = addFolder(QStringLiteral("/photos"));
        QList<PhotoRecord> records;
        for (int i = 0; i < 3; ++i) {
            PhotoRecord r;
            r.folderId = folder;
            r.fileName = QStringLiteral("p%1.jpg").arg(i);
            records << r;
        }
        ids = catalog->addPhotos(records);
    }
    // Opens the file by its path for a single statement and returns the stored columns as they
    // are, so a check made this way does not rest on the catalog's own read methods.
    QList<QVariantList> rows(const QString &sql)
    {
        RawDb raw(path);
        return raw.rows(sql);
    }
    PhotoIds ids;
};

} // namespace

class DevelopStorageTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The id list names one photo twice and adds -1, 0 and 999, which belong to none of the three
    // photos. Duplicates and unknown ids must drop out, leaving one signal, one history step and
    // one stored blob.
    void storesBlobColumnsAndOneStepPerPhoto()
    {
        DevelopFixture f;
        SignalLog log(f.catalog.get());
        const qint64 a = f.ids[0];
        QVERIFY(f.catalog->setDevelopSettings({a, a, -1, 0, 999}, QByteArray("{\"exposure\":1}"),
                                              QStringLiteral("abc"), true, QStringLiteral("Exposure")));
        QCOMPARE(log.take(), QStringList{QStringLiteral("changed %1 flags 2").arg(a)});
        const PhotoRecord r = f.catalog->photo(a);
        QCOMPARE(r.developSettings, QByteArray("{\"exposure\":1}"));
        QCOMPARE(r.settingsDigest, QStringLiteral("abc"));
        QVERIFY(r.hasAdjustments);
        QVERIFY(r.metadataDirty);
        const QList<HistoryStep> steps = f.catalog->history(a);
        QCOMPARE(steps.size(), 1);
        QCOMPARE(steps[0].stepName, QStringLiteral("Exposure"));
        QCOMPARE(steps[0].digest, QStringLiteral("abc"));
        QCOMPARE(steps[0].settings, QByteArray("{\"exposure\":1}"));
        // The step carries the very time written to the photo as its edit time, so the two can be
        // matched exactly, without a tolerance.
        QCOMPARE(steps[0].created, r.editTime);
        QCOMPARE(steps[0].created.timeSpec(), Qt::UTC);
        QCOMPARE(f.catalog->undoStack()->undoText(), QStringLiteral("Exposure"));
        QCOMPARE(f.catalog->history(f.ids[1]).size(), 0);
    }

    // With no id that names a photo the call still returns true, yet it must leave no signal, no
    // undo step and no history row. A caller can therefore pass a stale selection without getting
    // an empty undo entry.
    void nothingToStoreIsSuccessWithoutAStep()
    {
        DevelopFixture f;
        SignalLog log(f.catalog.get());
        QVERIFY(f.catalog->setDevelopSettings({998, 999}, QByteArray("{}"), QString(), false, QString()));
        QCOMPARE(log.lines, QStringList());
        QCOMPARE(f.catalog->undoStack()->count(), 0);
        QVERIFY(f.rows(QStringLiteral("SELECT * FROM history")).isEmpty());
    }

    // The catalog does not read the blob: text that is not JSON is kept as is.
    void blobsAreOpaque_data()
    {
        QTest::addColumn<QByteArray>("blob");
        QTest::newRow("not JSON") << QByteArray("not json {");
        // The length is given because the data starts with a zero byte; without it the constructor
        // would stop there and the blob would be empty.
        QTest::newRow("binary bytes") << QByteArray("\x00\xff\x01", 3);
    }

    void blobsAreOpaque()
    {
        QFETCH(QByteArray, blob);
        DevelopFixture f;
        QVERIFY(f.catalog->setDevelopSettings({f.ids[0]}, blob, QStringLiteral("d"), true, QString()));
        QCOMPARE(f.catalog->photo(f.ids[0]).developSettings, blob);
        // value(0) gives a default step when the list is empty, so a missing step shows up as a
        // failed comparison and not as an access out of range.
        QCOMPARE(f.catalog->history(f.ids[0]).value(0).settings, blob);
    }

    // The first call puts a row into photo_develop so that the second has something to remove: an
    // empty blob means no row in that table, not a row holding nothing. The history still gets a
    // step for it, since going back to no settings is a change like the others.
    void emptyBlobNullDigestEmptyName()
    {
        DevelopFixture f;
        QVERIFY(f.catalog->setDevelopSettings({f.ids[0]}, QByteArray("{}"), QStringLiteral("x"), true, QString()));
        QVERIFY(f.catalog->setDevelopSettings({f.ids[0]}, QByteArray(), QString(), false, QString()));
        const PhotoRecord r = f.catalog->photo(f.ids[0]);
        QVERIFY(r.developSettings.isEmpty());
        // A null and an empty QString compare equal, so this cannot tell how the digest was
        // stored. The typeof() checks below do that.
        QCOMPARE(r.settingsDigest, QString());
        QVERIFY(!r.hasAdjustments);
        QVERIFY(f.rows(QStringLiteral("SELECT * FROM photo_develop")).isEmpty());
        const QList<QVariantList> last = f.rows(QStringLiteral(
            "SELECT step_name, typeof(settings), length(settings), typeof(digest), digest FROM history ORDER BY id DESC LIMIT 1"));
        // The second step was stored without a name and shows the default one. The blob has length
        // 0 and the digest is empty text; had NULL been bound for either, typeof() would say
        // "null".
        QCOMPARE(last.value(0), (QVariantList{"Develop Settings", "blob", 0, "text", ""}));
        QCOMPARE(f.rows(QStringLiteral("SELECT typeof(settings_digest) FROM photos WHERE id = %1").arg(f.ids[0])).value(0).value(0).toString(),
                 QStringLiteral("text"));
        QCOMPARE(f.catalog->undoStack()->undoText(), QStringLiteral("Develop Settings"));
    }

    // Settings equal to the current ones are not skipped: each call adds its own step, and
    // history() lists the older one, with the smaller id, first.
    void sameSettingsTwiceMakeTwoSteps()
    {
        DevelopFixture f;
        for (int i = 0; i < 2; ++i)
            QVERIFY(f.catalog->setDevelopSettings({f.ids[1]}, QByteArray("{}"), QStringLiteral("d"), false, QString()));
        const QList<HistoryStep> steps = f.catalog->history(f.ids[1]);
        QCOMPARE(steps.size(), 2);
        QVERIFY(steps[0].id < steps[1].id);
        QCOMPARE(steps[0].settings, steps[1].settings);
    }

    void undoRemovesExactlyTheStepsRows()
    {
        DevelopFixture f;
        QVERIFY(f.catalog->setDevelopSettings(f.ids, QByteArray("{\"a\":1}"), QStringLiteral("one"), true, QStringLiteral("First")));
        // All columns are read, so undo has to put back edit times, dirty marks and digests too,
        // and not just the blob. ORDER BY makes the two readings comparable row by row.
        const QList<QVariantList> photos = f.rows(QStringLiteral("SELECT * FROM photos ORDER BY id"));
        const QList<QVariantList> develop = f.rows(QStringLiteral("SELECT * FROM photo_develop ORDER BY photo_id"));
        const QList<QVariantList> history = f.rows(QStringLiteral("SELECT * FROM history ORDER BY id"));
        QVERIFY(f.catalog->setDevelopSettings({f.ids[0], f.ids[2]}, QByteArray("{\"a\":2}"), QStringLiteral("two"), true, QStringLiteral("Second")));
        const QList<QVariantList> afterSecond = f.rows(QStringLiteral("SELECT * FROM history ORDER BY id"));
        // Three steps from the first call and two from the second, which leaves out ids[1].
        QCOMPARE(afterSecond.size(), 5);
        QVERIFY(f.catalog->undoStack()->undo());
        QCOMPARE(f.rows(QStringLiteral("SELECT * FROM photos ORDER BY id")), photos);
        QCOMPARE(f.rows(QStringLiteral("SELECT * FROM photo_develop ORDER BY photo_id")), develop);
        QCOMPARE(f.rows(QStringLiteral("SELECT * FROM history ORDER BY id")), history);
        QVERIFY(f.catalog->undoStack()->redo());
        // Redo must bring back the same rows with the same ids, not fresh rows of equal content.
        QCOMPARE(f.rows(QStringLiteral("SELECT * FROM history ORDER BY id")), afterSecond);
    }

    // Between beginBatch and endBatch the calls gather under the batch's name, which takes the
    // place of their own default name in the undo text. A single undo then takes back both photos'
    // rows.
    void severalCallsInABatchAreOneStep()
    {
        DevelopFixture f;
        QVERIFY(f.catalog->beginBatch(QStringLiteral("Paste Settings")));
        QVERIFY(f.catalog->setDevelopSettings({f.ids[0]}, QByteArray("{\"a\":1}"), QStringLiteral("1"), true, QString()));
        QVERIFY(f.catalog->setDevelopSettings({f.ids[1]}, QByteArray("{\"a\":2}"), QStringLiteral("2"), true, QString()));
        QVERIFY(f.catalog->endBatch());
        QCOMPARE(f.catalog->undoStack()->count(), 1);
        QCOMPARE(f.catalog->undoStack()->undoText(), QStringLiteral("Paste Settings"));
        QVERIFY(f.catalog->undoStack()->undo());
        QVERIFY(f.rows(QStringLiteral("SELECT * FROM history")).isEmpty());
        QVERIFY(f.rows(QStringLiteral("SELECT * FROM photo_develop")).isEmpty());
    }

    void clearHistory()
    {
        DevelopFixture f;
        QVERIFY(f.catalog->setDevelopSettings({f.ids[0]}, QByteArray("{}"), QString(), false, QString()));
        // Made after the settings were stored, so the log starts without that call's signal.
        SignalLog log(f.catalog.get());
        const int steps = f.catalog->undoStack()->count();
        // This photo has no history, so clearing it succeeds with no signal and no undo step.
        QVERIFY(f.catalog->clearHistory(f.ids[1]));
        QCOMPARE(log.lines, QStringList());
        QCOMPARE(f.catalog->undoStack()->count(), steps);
        const QList<HistoryStep> before = f.catalog->history(f.ids[0]);
        QVERIFY(f.catalog->clearHistory(f.ids[0]));
        QCOMPARE(log.take(), QStringList{QStringLiteral("changed %1 flags 2").arg(f.ids[0])});
        QVERIFY(f.catalog->history(f.ids[0]).isEmpty());
        QCOMPARE(f.catalog->undoStack()->undoText(), QStringLiteral("Clear History"));
        QVERIFY(f.catalog->undoStack()->undo());
        const QList<HistoryStep> back = f.catalog->history(f.ids[0]);
        QCOMPARE(back.size(), before.size());
        // The restored step keeps its old id, as ids also decide the order of the steps.
        QCOMPARE(back[0].id, before[0].id);
    }

    // Names are trimmed when stored, then sorted without regard to case, equal names by id. A
    // plain byte order would put "Banana" first, since capitals come before small letters in
    // ASCII.
    void snapshotsAreOrderedByNameIgnoringCase()
    {
        DevelopFixture f;
        const qint64 p = f.ids[0];
        const qint64 c = f.catalog->createSnapshot(p, QStringLiteral("cherry"), QByteArray("{}"));
        const qint64 b = f.catalog->createSnapshot(p, QStringLiteral("Banana"), QByteArray());
        const qint64 a1 = f.catalog->createSnapshot(p, QStringLiteral("  apple "), QByteArray("{}"));
        QCOMPARE(f.catalog->undoStack()->undoText(), QStringLiteral("Create Snapshot \"apple\""));
        const qint64 a2 = f.catalog->createSnapshot(p, QStringLiteral("apple"), QByteArray("{}"));
        QVERIFY(c > 0 && b > 0 && a1 > 0 && a2 > a1);
        QList<qint64> order;
        QStringList names;
        for (const SnapshotRecord &s : f.catalog->snapshots(p)) {
            order << s.id;
            names << s.name;
        }
        QCOMPARE(order, (QList<qint64>{a1, a2, b, c}));
        QCOMPARE(names, (QStringList{"apple", "apple", "Banana", "cherry"}));
        // Snapshot b was made from a null QByteArray; the column must still hold a blob of no
        // bytes and not NULL.
        QCOMPARE(f.rows(QStringLiteral("SELECT typeof(settings) FROM snapshots WHERE id = %1").arg(b)).value(0).value(0).toString(),
                 QStringLiteral("blob"));
    }

    void snapshotRefusals_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("message");
        QTest::newRow("create with blank name") << "create blank" << "A snapshot needs a name.";
        QTest::newRow("create for a missing photo") << "create missing photo" << "FOREIGN KEY";
        // Both the id and the name are wrong here. The message shows which is checked first: the
        // existence of the snapshot, then its name.
        QTest::newRow("rename a missing snapshot with an empty name") << "rename missing" << "The snapshot does not exist.";
        QTest::newRow("rename to blanks") << "rename blank" << "A snapshot needs a name.";
        QTest::newRow("delete a missing snapshot") << "delete missing" << "The snapshot does not exist.";
    }

    // A refused call must report failure, set lastError and leave both the undo stack and the
    // stored snapshots alone. The one good snapshot made at the start is what the last check
    // counts.
    void snapshotRefusals()
    {
        QFETCH(QString, operation);
        QFETCH(QString, message);
        DevelopFixture f;
        const qint64 s = f.catalog->createSnapshot(f.ids[0], QStringLiteral("s"), QByteArray("{}"));
        const int steps = f.catalog->undoStack()->count();
        bool ok = true;
        // createSnapshot returns an id, with 0 for failure, so its result is turned into a bool
        // like that of the other calls.
        if (operation == QLatin1String("create blank"))
            ok = f.catalog->createSnapshot(f.ids[0], QStringLiteral("   "), QByteArray()) != 0;
        else if (operation == QLatin1String("create missing photo"))
            ok = f.catalog->createSnapshot(999, QStringLiteral("x"), QByteArray()) != 0;
        else if (operation == QLatin1String("rename missing"))
            ok = f.catalog->renameSnapshot(s + 100, QString());
        else if (operation == QLatin1String("rename blank"))
            ok = f.catalog->renameSnapshot(s, QStringLiteral("  "));
        else
            ok = f.catalog->deleteSnapshot(s + 100);
        QVERIFY(!ok);
        // Only part of the text is compared, because the foreign key message comes from SQLite and
        // not from the catalog.
        QVERIFY2(f.catalog->lastError().contains(message), qPrintable(f.catalog->lastError()));
        QCOMPARE(f.catalog->undoStack()->count(), steps);
        QCOMPARE(f.catalog->snapshots(f.ids[0]).size(), 1);
    }

    void renameAndDeleteSnapshots()
    {
        DevelopFixture f;
        const qint64 s = f.catalog->createSnapshot(f.ids[0], QStringLiteral("Before"), QByteArray("{}"));
        const int steps = f.catalog->undoStack()->count();
        // Trimmed, the new name equals the present one, so the call succeeds without an undo step.
        // A change of case alone, as in the next rename, is a real one and gets a step.
        QVERIFY(f.catalog->renameSnapshot(s, QStringLiteral(" Before ")));
        QCOMPARE(f.catalog->undoStack()->count(), steps);
        QVERIFY(f.catalog->renameSnapshot(s, QStringLiteral("before")));
        QCOMPARE(f.catalog->undoStack()->undoText(), QStringLiteral("Rename Snapshot"));
        QCOMPARE(f.catalog->snapshots(f.ids[0]).value(0).name, QStringLiteral("before"));
        QVERIFY(f.catalog->undoStack()->undo());
        QCOMPARE(f.catalog->snapshots(f.ids[0]).value(0).name, QStringLiteral("Before"));
        SignalLog log(f.catalog.get());
        QVERIFY(f.catalog->deleteSnapshot(s));
        QCOMPARE(log.take(), QStringList{QStringLiteral("changed %1 flags 2").arg(f.ids[0])});
        QCOMPARE(f.catalog->undoStack()->undoText(), QStringLiteral("Delete Snapshot"));
        QVERIFY(f.catalog->snapshots(f.ids[0]).isEmpty());
        QVERIFY(f.catalog->undoStack()->undo());
        // Undo puts the deleted snapshot back under its old id, so an id held elsewhere stays
        // usable.
        QCOMPARE(f.catalog->snapshots(f.ids[0]).value(0).id, s);
    }
};

PK_TEST_CLASS(DevelopStorageTest)
#include "tst_develop.moc"
