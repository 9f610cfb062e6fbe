// Going back in a photo's develop history and to its snapshots, before and
// after settings, and virtual copies made during a live edit.
#include "tst_developcontroller_fixture.h"

#include "testmain.h"

#include <QSignalSpy>

using pk::develop::DevelopSettings;
using pk::services::DevelopController;

namespace {
// Settings that differ from the defaults in exposure only, so that a whole DevelopSettings can be
// compared and any stray change shows.
DevelopSettings exposed(double ev)
{
    DevelopSettings s;
    s.exposure = ev;
    return s;
}
} // namespace

class DevelopHistoryTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The wanted step already matches the stored settings, so the call succeeds without adding to
    // the history. The open edit must survive it, and its contrast of 10 must not be committed on
    // the way.
    void goingToTheStoredStepStoresNothing()
    {
        pk::test::DevelopFixture f(1);
        QVERIFY(f.ok());
        QCOMPARE(f.controller->setSettings(f.ids, exposed(1), "One"), 1);
        const qint64 step = f.controller->history(f.ids[0]).last().id;
        f.controller->beginEdit(f.ids);
        f.controller->updateLive([](DevelopSettings &s) { s.contrast = 10; });
        QVERIFY(f.controller->goToHistory(f.ids[0], step));
        QCOMPARE(f.historyCount(f.ids[0]), 1);
        QCOMPARE(f.controller->editIds(), f.ids);
    }

    // Going back does not cut off later steps: it appends a copy of the old one, so exposures 1
    // and 2 become 1, 2, 1. A live edit open on another photo is dropped, not committed.
    void goingToAnOlderStepAppendsAStep()
    {
        pk::test::DevelopFixture f(2);
        QVERIFY(f.ok());
        QCOMPARE(f.controller->setSettings({f.ids[0]}, exposed(1), "One"), 1);
        QCOMPARE(f.controller->setSettings({f.ids[0]}, exposed(2), "Two"), 1);
        // History runs from oldest to newest, so first() is the step named One.
        const qint64 first = f.controller->history(f.ids[0]).first().id;
        f.controller->beginEdit({f.ids[1]});
        f.controller->updateLive([](DevelopSettings &s) { s.contrast = 10; });
        // Connected after updateLive(), so that only the signal caused by dropping the edit is
        // counted.
        QSignalSpy live(f.controller.get(), &DevelopController::liveSettingsChanged);
        QVERIFY(f.controller->goToHistory(f.ids[0], first));
        QCOMPARE(live.count(), 1);
        QCOMPARE(live.first().at(0).toLongLong(), f.ids[1]);
        // The signal carries the settings the photo falls back to, here the defaults, so a view
        // can stop showing the contrast of 10.
        QCOMPARE(live.first().at(1).value<DevelopSettings>(), DevelopSettings());
        QVERIFY(f.controller->editIds().isEmpty());
        QCOMPARE(f.stored(f.ids[1]), DevelopSettings());
        QCOMPARE(f.stored(f.ids[0]), exposed(1));
        const auto steps = f.controller->history(f.ids[0]);
        QCOMPARE(steps.size(), 3);
        QCOMPARE(steps.last().stepName, QStringLiteral("History: One"));
        QCOMPARE(f.undoText(), QStringLiteral("History: One"));
        // Undo takes the appended step away again.
        QVERIFY(f.catalog->undoStack()->undo());
        QCOMPARE(f.historyCount(f.ids[0]), 2);
        QCOMPARE(f.stored(f.ids[0]), exposed(2));
    }

    // History steps and snapshots are looked up by ids of their own, so the controller has to
    // check that such an id belongs to the given photo.
    void stepsAndSnapshotsOfAnotherPhotoAreRefused_data()
    {
        QTest::addColumn<bool>("snapshot");
        QTest::newRow("history step of another photo") << false;
        QTest::newRow("snapshot of another photo") << true;
    }
    void stepsAndSnapshotsOfAnotherPhotoAreRefused()
    {
        QFETCH(bool, snapshot);
        pk::test::DevelopFixture f(2);
        QVERIFY(f.ok());
        QCOMPARE(f.controller->setSettings({f.ids[1]}, exposed(1), "One"), 1);
        // This id exists but belongs to the second photo, which tests the ownership check; 987654
        // below tests an id that is not there at all.
        const qint64 foreign = snapshot ? f.controller->addSnapshot(f.ids[1], "B")
                                        : f.controller->history(f.ids[1]).first().id;
        QVERIFY(foreign > 0);
        const int before = f.undoCount();
        QVERIFY(!(snapshot ? f.controller->applySnapshot(f.ids[0], foreign)
                           : f.controller->goToHistory(f.ids[0], foreign)));
        QVERIFY(!(snapshot ? f.controller->applySnapshot(f.ids[0], 987654)
                           : f.controller->goToHistory(f.ids[0], 987654)));
        QCOMPARE(f.undoCount(), before);
        QCOMPARE(f.stored(f.ids[0]), DevelopSettings());
    }

    // A snapshot taken during an edit holds what the user sees, exposure 0.8, without committing
    // it: the stored settings remain the defaults.
    void aSnapshotDuringALiveEditHoldsTheLiveSettings()
    {
        pk::test::DevelopFixture f(1);
        QVERIFY(f.ok());
        f.controller->beginEdit(f.ids);
        f.controller->updateLive([](DevelopSettings &s) { s.exposure = 0.8; });
        const qint64 snap = f.controller->addSnapshot(f.ids[0], "Live");
        QVERIFY(snap > 0);
        QCOMPARE(f.stored(f.ids[0]), DevelopSettings());
        const auto list = f.controller->snapshots(f.ids[0]);
        QCOMPARE(list.size(), 1);
        QCOMPARE(pk::develop::loadStoredSettings(list.first().settings, false), exposed(0.8));
        // A name made of spaces counts as empty. The call returns 0 instead of an id and leaves
        // the reason in the catalog's last error.
        QCOMPARE(f.controller->addSnapshot(f.ids[0], "  "), 0);
        QCOMPARE(f.catalog->lastError(), QStringLiteral("A snapshot needs a name."));
    }

    void applyingASnapshot()
    {
        pk::test::DevelopFixture f(2);
        QVERIFY(f.ok());
        QCOMPARE(f.controller->setSettings({f.ids[0]}, exposed(1.5), "One"), 1);
        const qint64 snap = f.controller->addSnapshot(f.ids[0], "Bright");
        // Already stored: true without a new step.
        QVERIFY(f.controller->applySnapshot(f.ids[0], snap));
        QCOMPARE(f.historyCount(f.ids[0]), 1);
        // Moves the photo away from the snapshot, so that applying it again has something to
        // store. The history is then One, Dark and Snapshot: Bright, which makes 3 steps.
        QCOMPARE(f.controller->setSettings({f.ids[0]}, exposed(-1), "Dark"), 1);
        QVERIFY(f.controller->applySnapshot(f.ids[0], snap));
        QCOMPARE(f.stored(f.ids[0]), exposed(1.5));
        QCOMPARE(f.undoText(), QStringLiteral("Snapshot: Bright"));
        QCOMPARE(f.historyCount(f.ids[0]), 3);
        // The snapshot's settings are the last applied: another photo can
        // take them as the previous settings.
        QCOMPARE(f.controller->pastePrevious({f.ids[1]}), 1);
        QCOMPARE(f.stored(f.ids[1]), exposed(1.5));
        QVERIFY(f.controller->renameSnapshot(snap, "Renamed"));
        QCOMPARE(f.controller->snapshots(f.ids[0]).first().name, QStringLiteral("Renamed"));
        QVERIFY(f.controller->deleteSnapshot(snap));
        QVERIFY(f.controller->snapshots(f.ids[0]).isEmpty());
        // Deleting it a second time fails, as the id no longer exists.
        QVERIFY(!f.controller->deleteSnapshot(snap));
    }

    void beforeSettingsOfAPhotoNeverSet_data()
    {
        QTest::addColumn<bool>("raw");
        QTest::newRow("raw photo: raw defaults") << true;
        QTest::newRow("non-raw photo: plain defaults") << false;
    }
    // Without before settings of its own, a photo falls back to the defaults for its kind.
    // Sharpening shows the difference: 40 for raw, 0 otherwise.
    void beforeSettingsOfAPhotoNeverSet()
    {
        QFETCH(bool, raw);
        pk::test::DevelopFixture f(1, raw);
        QVERIFY(f.ok());
        QCOMPARE(f.controller->beforeSettings(f.ids[0]), DevelopSettings::defaults(raw));
        QCOMPARE(f.controller->beforeSettings(f.ids[0]).detail.sharpenAmount, raw ? 40.0 : 0.0);
    }

    void beforeAndAfterRoundTrip()
    {
        pk::test::DevelopFixture f(1);
        QVERIFY(f.ok());
        QCOMPARE(f.controller->setSettings(f.ids, exposed(0.5), "Half"), 1);
        // The spy counts over the whole test: one signal for copyAfterToBefore() and one for
        // setBefore(). Copying in the other direction changes the stored settings and adds none.
        QSignalSpy before(f.controller.get(), &DevelopController::beforeChanged);
        QVERIFY(f.controller->copyAfterToBefore(f.ids[0]));
        QCOMPARE(before.count(), 1);
        // Makes the stored settings differ from the before settings, so the copy back has a
        // contrast of 30 to remove.
        QCOMPARE(f.controller->adjustRelative(f.ids, pk::services::QuickSetting::Contrast, 30), 1);
        QVERIFY(f.controller->copyBeforeToAfter(f.ids[0]));
        QCOMPARE(f.stored(f.ids[0]), exposed(0.5));
        QCOMPARE(f.undoText(), QStringLiteral("Copy Before Settings to After"));
        // Nothing left to change.
        QVERIFY(!f.controller->copyBeforeToAfter(f.ids[0]));
        f.controller->setBefore(f.ids[0], exposed(3));
        QCOMPARE(before.count(), 2);
        QCOMPARE(f.controller->beforeSettings(f.ids[0]), exposed(3));
    }

    // Removing a photo must drop only its own before settings; those of the second photo stay at
    // exposure 3.
    void removedPhotosLoseTheirBeforeSettings()
    {
        pk::test::DevelopFixture f(2);
        QVERIFY(f.ok());
        f.controller->setBefore(f.ids[0], exposed(2));
        f.controller->setBefore(f.ids[1], exposed(3));
        QVERIFY(f.catalog->removePhotos({f.ids[0]}));
        QCOMPARE(f.controller->beforeSettings(f.ids[0]), DevelopSettings());
        QCOMPARE(f.controller->beforeSettings(f.ids[1]), exposed(3));
        // Undo brings the photo back, not its before settings.
        QVERIFY(f.catalog->undoStack()->undo());
        QCOMPARE(f.controller->beforeSettings(f.ids[0]), DevelopSettings());
    }

    // The open edit is committed before the copy is made, so the original and the copy both store
    // 1.1 and no edit remains open. Had the copy come first, it would have taken the old stored
    // settings.
    void aVirtualCopyTakesTheCommittedLiveEdit()
    {
        pk::test::DevelopFixture f(1);
        QVERIFY(f.ok());
        f.controller->beginEdit(f.ids);
        f.controller->updateLive([](DevelopSettings &s) { s.exposure = 1.1; });
        const qint64 copy = f.controller->createVirtualCopy(f.ids[0], "Copy 1");
        QVERIFY(copy > 0);
        QVERIFY(f.controller->editIds().isEmpty());
        QCOMPARE(f.stored(f.ids[0]), exposed(1.1));
        QCOMPARE(f.stored(copy), exposed(1.1));
        // An unknown photo gives 0 instead of a new id.
        QCOMPARE(f.controller->createVirtualCopy(555555, "None"), 0);
    }

    // Clearing removes the steps but not their effect: the photo keeps its exposure of 1, as its
    // current settings do not depend on the history rows.
    void clearHistoryForwardsToTheCatalog()
    {
        pk::test::DevelopFixture f(1);
        QVERIFY(f.ok());
        QCOMPARE(f.controller->setSettings(f.ids, exposed(1), "One"), 1);
        QVERIFY(f.controller->clearHistory(f.ids[0]));
        QVERIFY(f.controller->history(f.ids[0]).isEmpty());
        QCOMPARE(f.stored(f.ids[0]), exposed(1));
    }
};

PK_TEST_CLASS(DevelopHistoryTest)
#include "tst_develophistory.moc"
