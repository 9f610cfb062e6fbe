// The develop controller's apply core and edits on a real catalog file:
// grouping into undo steps, history step names, progress and tasks, failed
// stores, relative steps, turns and the live edit.
#include "tst_developcontroller_fixture.h"

#include "../catalog/catalogfixture.h"
#include "develop/settings/changetitles.h"
#include "services/taskmanager.h"
#include "testmain.h"

#include <QSignalSpy>

using pk::develop::DevelopSettings;
using pk::services::DevelopController;
using pk::services::QuickSetting;

// Each test builds its own fixture with a fresh catalog, so history and undo counts start at zero.
// Tests that prepare photos with setSettings add undo steps of their own and compare with a count
// taken afterwards.
class DevelopControllerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // An apply without photos returns before it touches the live edit: the edit keeps its photo
    // and nothing reaches the undo stack.
    void emptyIdsLeaveAnOpenEditOpen()
    {
        pk::test::DevelopFixture f(2);
        QVERIFY(f.ok());
        f.controller->beginEdit({f.ids[0]});
        f.controller->updateLive([](DevelopSettings &s) { s.exposure = 1; });
        QCOMPARE(f.controller->apply({}, [](DevelopSettings &s) { s.contrast = 5; }, "X"), 0);
        QCOMPARE(f.controller->editIds(), pk::catalog::PhotoIds{f.ids[0]});
        QCOMPARE(f.undoCount(), 0);
    }

    // An apply to other photos first commits the open edit, then finds that its own change has no
    // effect.
    void anEditThatChangesNothingStoresNothing()
    {
        pk::test::DevelopFixture f(3);
        QVERIFY(f.ok());
        f.controller->beginEdit({f.ids[0]});
        f.controller->updateLive([](DevelopSettings &s) { s.exposure = 1; });
        QSignalSpy progress(f.controller.get(), &DevelopController::batchProgress);
        // Both photos already have exposure 0, so the result equals what is stored: no history
        // row, no progress signal and a count of 0.
        const int stored = f.controller->apply({f.ids[1], f.ids[2]},
                                               [](DevelopSettings &s) { s.exposure = 0; }, "Zero");
        QCOMPARE(stored, 0);
        QCOMPARE(progress.count(), 0);
        // The open edit was committed: that is the only undo step.
        QCOMPARE(f.undoCount(), 1);
        QVERIFY(f.controller->editIds().isEmpty());
        QCOMPARE(f.stored(f.ids[0]).exposure, 1.0);
        QCOMPARE(f.historyCount(f.ids[1]), 0);
    }

    // The columns are the contrast each photo starts with, the label given to apply and the undo
    // text expected from it.
    void groupsOfEqualResultsMakeOneUndoStep_data()
    {
        QTest::addColumn<QList<double>>("startContrast");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("undoText");
        QTest::newRow("three equal results: one call") << QList<double>{0, 0, 0} << "Preset A"
                                                       << "Preset A";
        QTest::newRow("two different results: one batch named by the label")
            << QList<double>{0, 0, 20} << "Preset A" << "Preset A";
        // With an empty label the name comes from describeChange. The lambda builds the settings
        // after the change, exposure 1.5 on the defaults, so the expected text follows the real
        // titles instead of a copied string.
        QTest::newRow("no label: named by the first change title")
            << QList<double>{0, 0, 20} << "" << pk::develop::describeChange(DevelopSettings(), [] {
                   DevelopSettings s;
                   s.exposure = 1.5;
                   return s;
               }());
    }
    // Photos whose resulting settings are equal are stored as one group. With start contrasts 0, 0
    // and 20, the first two photos form a group and the third is another, yet the user must see a
    // single undo step.
    void groupsOfEqualResultsMakeOneUndoStep()
    {
        QFETCH(QList<double>, startContrast);
        QFETCH(QString, label);
        QFETCH(QString, undoText);
        pk::test::DevelopFixture f(3);
        QVERIFY(f.ok());
        for (int i = 0; i < 3; ++i) {
            // A photo with contrast 0 is already at that value, so storing it would change nothing
            // and the call would not return 1.
            if (startContrast[i] != 0) {
                DevelopSettings s;
                s.contrast = startContrast[i];
                QCOMPARE(f.controller->setSettings({f.ids[i]}, s, "Start"), 1);
            }
        }
        // Taken after the preparation, because each setSettings above has already put a step on
        // the undo stack.
        const int before = f.undoCount();
        const int stored = f.controller->apply(f.ids, [](DevelopSettings &s) { s.exposure = 1.5; },
                                               label);
        QCOMPARE(stored, 3);
        QCOMPARE(f.undoCount(), before + 1);
        QCOMPARE(f.undoText(), undoText);
        // The change touches exposure alone, so each photo has to keep its own contrast. The
        // history step carries the same name as the undo step.
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(f.stored(f.ids[i]).exposure, 1.5);
            QCOMPARE(f.stored(f.ids[i]).contrast, startContrast[i]);
            QCOMPARE(f.catalog->history(f.ids[i]).last().stepName, undoText);
        }
        // One undo has to take back both groups; if they were separate steps, some photos would
        // still have exposure 1.5.
        QVERIFY(f.catalog->undoStack()->undo());
        for (int i = 0; i < 3; ++i)
            QCOMPARE(f.stored(f.ids[i]).exposure, 0.0);
    }

    void repeatedAndUnknownIdsCountOnce()
    {
        pk::test::DevelopFixture f(2);
        QVERIFY(f.ok());
        // Seven entries name two real photos: the first one three times, and 0, -4 and 999999
        // belong to no photo. The count, the history rows and the undo step must come out as if
        // each photo had been given once.
        const pk::catalog::PhotoIds ids{f.ids[0], f.ids[0], 0, -4, 999999, f.ids[1], f.ids[0]};
        QCOMPARE(f.controller->apply(ids, [](DevelopSettings &s) { s.exposure = 2; }, "Two"), 2);
        QCOMPARE(f.historyCount(f.ids[0]), 1);
        QCOMPARE(f.historyCount(f.ids[1]), 1);
        QCOMPARE(f.undoCount(), 1);
    }

    void progressIsReportedPer200PhotosAndAtTheEnd()
    {
        // 450 photos are enough for progress reports but stay below the 500 that make a task in
        // the next test.
        pk::test::DevelopFixture f(450);
        QVERIFY(f.ok());
        // Three runs of 150 photos with different contrast: three groups.
        for (int g = 0; g < 3; ++g) {
            // Groups get contrast 10, 20 and 30, so the later change of exposure cannot merge them
            // into one result.
            DevelopSettings s;
            s.contrast = 10 * (g + 1);
            QCOMPARE(f.controller->setSettings(f.ids.mid(g * 150, 150), s, "Start"), 150);
        }
        pk::services::TaskManager tasks;
        // A second controller on the same catalog, so that the spies and the task manager see
        // nothing of the preparation.
        DevelopController controller(f.catalog.get(), nullptr, &tasks);
        QSignalSpy progress(&controller, &DevelopController::batchProgress);
        QSignalSpy added(&tasks, &pk::services::TaskManager::taskAdded);
        QCOMPARE(controller.apply(f.ids, [](DevelopSettings &s) { s.exposure = 1; }, "Up"), 450);
        QList<QPair<int, int>> seen;
        for (const auto &args : progress)
            seen.append({args[0].toInt(), args[1].toInt()});
        // Progress moves on by whole groups. The first ends at 150, short of 200, and reports
        // nothing; the second gives 300; the total of 450 is expected twice.
        const QList<QPair<int, int>> expected{{300, 450}, {450, 450}, {450, 450}};
        QCOMPARE(seen, expected);
        QCOMPARE(added.count(), 0);
    }

    void fiveHundredPhotosMakeATask()
    {
        // 500 is the smallest number tested that gives a task; 450 photos in the test above give
        // none.
        pk::test::DevelopFixture f(500);
        QVERIFY(f.ok());
        pk::services::TaskManager tasks;
        DevelopController controller(f.catalog.get(), nullptr, &tasks);
        QSignalSpy added(&tasks, &pk::services::TaskManager::taskAdded);
        QSignalSpy finished(&tasks, &pk::services::TaskManager::taskFinished);
        QCOMPARE(controller.apply(f.ids, [](DevelopSettings &s) { s.exposure = 1; }, "Bright"), 500);
        // Waits with the event loop running, since the finished signal need not have arrived when
        // apply returns.
        QTRY_COMPARE(finished.count(), 1);
        // The first signal's first argument is the task as it was added: its title joins the label
        // and the photo count, and it offers no cancelling.
        const auto task = added.first().first().value<pk::services::TaskInfo>();
        QCOMPARE(task.title, QStringLiteral("Bright on 500 photo(s)"));
        QVERIFY(!task.cancellable);
        QCOMPARE(finished.first().first().value<pk::services::TaskInfo>().state,
                 pk::services::TaskState::Succeeded);
    }

    // A trigger makes the stores of one photo fail: in a batch only that
    // group is lost; alone, the call stores nothing.
    void aFailingGroupIsLeftOutOfTheBatch()
    {
        pk::test::DevelopFixture f(3);
        QVERIFY(f.ok());
        // Contrast 30 puts the third photo in a group of its own. The first two stay equal and
        // share a group, so a failure on the first also costs the second.
        DevelopSettings s;
        s.contrast = 30;
        QCOMPARE(f.controller->setSettings({f.ids[2]}, s, "Start"), 1);
        {
            pk::test::RawDb raw(f.path());
            // The trigger is added after the preparation and hits history rows of the first photo
            // alone. In SQLite, ABORT undoes the failing statement but leaves the transaction
            // open, so the other group can still be committed.
            QVERIFY(raw.exec(QStringLiteral("CREATE TRIGGER fail_one BEFORE INSERT ON history "
                                            "WHEN NEW.photo_id = %1 BEGIN SELECT RAISE(ABORT, "
                                            "'refused'); END")
                                 .arg(f.ids[0])));
        }
        const int before = f.undoCount();
        // One photo is counted, not three: the group of two is lost as a whole, even though the
        // trigger names just one of them.
        QCOMPARE(f.controller->apply(f.ids, [](DevelopSettings &s) { s.exposure = 1; }, "Up"), 1);
        QCOMPARE(f.undoCount(), before + 1);
        QCOMPARE(f.stored(f.ids[0]).exposure, 0.0);
        QCOMPARE(f.stored(f.ids[1]).exposure, 0.0);
        QCOMPARE(f.stored(f.ids[2]).exposure, 1.0);
        // The error of the lost group stays readable although the batch itself went through.
        QVERIFY(f.catalog->lastError().contains("refused"));
    }

    // A deferred constraint broken by every history row makes the final
    // commit fail: nothing is stored, the task fails, no change is signalled.
    void aFailedCommitReportsNothingStored_data()
    {
        QTest::addColumn<bool>("twoGroups");
        QTest::newRow("one group, its own commit fails") << false;
        QTest::newRow("two groups, the batch commit fails") << true;
    }
    // Covers a failure that shows up after the inserts have succeeded: counts, signals and task
    // state must wait for the commit.
    void aFailedCommitReportsNothingStored()
    {
        QFETCH(bool, twoGroups);
        // 500 photos, so that there is a task whose final state can be checked.
        pk::test::DevelopFixture f(500);
        QVERIFY(f.ok());
        if (twoGroups) {
            // Splits the photos into a group of 1 and a group of 499, which takes the batch path.
            // Without this step they all give one result and are stored by a single call.
            DevelopSettings s;
            s.contrast = 30;
            QCOMPARE(f.controller->setSettings({f.ids[0]}, s, "Start"), 1);
        }
        {
            pk::test::RawDb raw(f.path());
            // A deferred foreign key is checked at COMMIT and not at the INSERT. No photo has the
            // id -7, so each history row leaves a broken reference that lets the statement pass
            // and makes the commit fail.
            QVERIFY(raw.exec(QStringLiteral("CREATE TABLE trap (x INTEGER REFERENCES photos(id) "
                                            "DEFERRABLE INITIALLY DEFERRED)")));
            QVERIFY(raw.exec(QStringLiteral("CREATE TRIGGER trap_history AFTER INSERT ON history "
                                            "BEGIN INSERT INTO trap VALUES (-7); END")));
        }
        pk::services::TaskManager tasks;
        DevelopController controller(f.catalog.get(), nullptr, &tasks);
        QSignalSpy changed(&controller, &DevelopController::settingsChanged);
        QSignalSpy finished(&tasks, &pk::services::TaskManager::taskFinished);
        // The result is 0 although the rows had been inserted, because the failed commit takes
        // them back.
        QCOMPARE(controller.apply(f.ids, [](DevelopSettings &s) { s.exposure = 1; }, "Up"), 0);
        QTRY_COMPARE(finished.count(), 1);
        const auto task = finished.first().first().value<pk::services::TaskInfo>();
        QCOMPARE(task.state, pk::services::TaskState::Failed);
        QVERIFY(!task.detail.isEmpty());
        // Listeners must not hear of settings that were rolled back.
        QCOMPARE(changed.count(), 0);
        QCOMPARE(f.stored(f.ids[1]).exposure, 0.0);
        QCOMPARE(f.historyCount(f.ids[1]), 0);
    }

    void aReadOnlyCatalogStoresNothing_data()
    {
        QTest::addColumn<bool>("twoGroups");
        QTest::newRow("one group") << false;
        QTest::newRow("two groups") << true;
    }
    // Prepares a catalog file, opens a copy of it read-only and checks that apply reports 0 and
    // leaves an error behind.
    void aReadOnlyCatalogStoresNothing()
    {
        QFETCH(bool, twoGroups);
        QString path;
        pk::catalog::PhotoIds ids;
        // Declared outside the block, so the folder with the copied catalog outlives the fixture.
        QTemporaryDir keep;
        {
            pk::test::DevelopFixture f(2);
            QVERIFY(f.ok());
            if (twoGroups) {
                DevelopSettings s;
                s.contrast = 30;
                QCOMPARE(f.controller->setSettings({f.ids[0]}, s, "Start"), 1);
            }
            ids = f.ids;
            path = keep.filePath("copy.pkcat");
            // The controller goes first because it works on the catalog. The catalog is closed
            // before the copy, since a database file copied while open can lack changes that are
            // still in its journal.
            f.controller.reset();
            f.catalog.reset();
            QVERIFY(QFile::copy(f.path(), path));
        }
        auto catalog = pk::catalog::Catalog::openReadOnly(path);
        QVERIFY(catalog);
        // Neither a task manager nor the second argument is given, so apply also has to work with
        // null for both.
        DevelopController controller(catalog.get(), nullptr, nullptr);
        QCOMPARE(controller.apply(ids, [](DevelopSettings &s) { s.exposure = 1; }, "Up"), 0);
        // The second photo had no preparation in either row, so its exposure must still read as
        // the default 0.
        QCOMPARE(controller.settings(ids[1]).exposure, 0.0);
        QVERIFY(!catalog->lastError().isEmpty());
    }

    // The start exposure is 4.5 in each row. The columns from "stored" on are what is expected
    // after the step; "stored" is the number of photos changed.
    void adjustRelativeStepsAndClamps_data()
    {
        QTest::addColumn<int>("setting");
        QTest::addColumn<double>("delta");
        QTest::addColumn<double>("startTemperature");
        QTest::addColumn<int>("startMode");
        QTest::addColumn<int>("stored");
        QTest::addColumn<double>("exposure");
        QTest::addColumn<double>("temperature");
        QTest::addColumn<double>("tint");
        QTest::addColumn<int>("mode");
        QTest::newRow("exposure 4.5 plus 1 is clamped to 5")
            << int(QuickSetting::Exposure) << 1.0 << 5500.0 << 0 << 1 << 5.0 << 5500.0 << 0.0 << 0;
        // In mode 0 the stored 3000 is not used: the step counts from 5500, giving 5600, and the
        // mode becomes 8.
        QTest::newRow("temperature from as shot starts at 5500")
            << int(QuickSetting::Temperature) << 100.0 << 3000.0 << 0 << 1 << 4.5 << 5600.0 << 0.0
            << 8;
        // 0 minus 200 is clamped to -150. The temperature of 3000 is kept while the mode goes from
        // 5 to 8.
        QTest::newRow("tint on a preset keeps its temperature and becomes custom")
            << int(QuickSetting::Tint) << -200.0 << 3000.0 << 5 << 1 << 4.5 << 3000.0 << -150.0
            << 8;
        // 3000 minus 5000 would be -2000, so the lower limit of 2000 is stored.
        QTest::newRow("temperature clamped to 2000")
            << int(QuickSetting::Temperature) << -5000.0 << 3000.0 << 8 << 1 << 4.5 << 2000.0
            << 0.0 << 8;
        QTest::newRow("an unknown setting changes nothing")
            << 13 << 1.0 << 5500.0 << 0 << 0 << 4.5 << 5500.0 << 0.0 << 0;
        // NaN compares false with any number, so a clamp alone need not catch it; the step has to
        // be refused with nothing stored.
        QTest::newRow("a delta that is not a number changes nothing")
            << int(QuickSetting::Exposure) << qQNaN() << 5500.0 << 0 << 0 << 4.5 << 5500.0 << 0.0
            << 0;
    }
    void adjustRelativeStepsAndClamps()
    {
        QFETCH(int, setting);
        QFETCH(double, delta);
        QFETCH(double, startTemperature);
        QFETCH(int, startMode);
        QFETCH(int, stored);
        pk::test::DevelopFixture f(1);
        QVERIFY(f.ok());
        DevelopSettings s;
        s.exposure = 4.5;
        s.temperature = startTemperature;
        s.whiteBalance = pk::develop::WhiteBalanceMode(startMode);
        QCOMPARE(f.controller->setSettings(f.ids, s, "Start"), 1);
        QCOMPARE(f.controller->adjustRelative(f.ids, QuickSetting(setting), delta), stored);
        const DevelopSettings after = f.stored(f.ids[0]);
        // QTEST compares with the column of the given name in the current row, which is why these
        // columns are not fetched above.
        QTEST(after.exposure, "exposure");
        QTEST(after.temperature, "temperature");
        QTEST(after.tint, "tint");
        QTEST(int(after.whiteBalance), "mode");
        // The step name is derived from the settings before and after, so it reflects the clamped
        // value and not the requested delta.
        if (stored)
            QCOMPARE(f.catalog->history(f.ids[0]).last().stepName,
                     pk::develop::describeChange(s, after));
    }

    // Turns are given as numbers: 0 left, 1 right, 2 flip horizontal, 3 flip vertical. Edges are
    // listed as left, top, right, bottom, in fractions of the picture.
    void turnsOfTheCrop_data()
    {
        QTest::addColumn<QList<int>>("turns");
        QTest::addColumn<bool>("flipped");
        QTest::addColumn<int>("orientation");
        QTest::addColumn<QList<double>>("edges");
        QTest::addColumn<double>("aspect");
        QTest::addColumn<QString>("step");
        const QList<double> start{0.1, 0.2, 0.7, 0.9};
        // A left turn makes the old top the new left and 1 minus the old right the new top: 0.1,
        // 0.2, 0.7, 0.9 becomes 0.2, 0.3, 0.9, 0.9. The aspect ratio 0.5 is inverted to 2.
        QTest::newRow("left") << QList<int>{0} << false << 270 << QList<double>{0.2, 0.3, 0.9, 0.9}
                              << 2.0 << "Rotate Left";
        // The other way round, the new left is 1 minus the old bottom, 0.1, and the new right is 1
        // minus the old top, 0.8.
        QTest::newRow("right") << QList<int>{1} << false << 90 << QList<double>{0.1, 0.1, 0.8, 0.7}
                               << 2.0 << "Rotate Right";
        QTest::newRow("left twice then right twice returns")
            << QList<int>{0, 0, 1, 1} << false << 0 << start << 0.5 << "Rotate Right";
        // The edges move as in an ordinary left turn, but the stored orientation goes up to 90
        // instead of down to 270, because the mirroring reverses the sense of the turn.
        QTest::newRow("left on a horizontally flipped photo adds 90")
            << QList<int>{0} << true << 90 << QList<double>{0.2, 0.3, 0.9, 0.9} << 2.0
            << "Rotate Left";
        // Left and right change places as they are mirrored: 1 - 0.7 = 0.3 and 1 - 0.1 = 0.9. The
        // aspect ratio stays.
        QTest::newRow("flip horizontal mirrors left and right")
            << QList<int>{2} << false << 0 << QList<double>{0.3, 0.2, 0.9, 0.9} << 0.5
            << "Flip Horizontal";
        QTest::newRow("flip vertical mirrors top and bottom")
            << QList<int>{3} << false << 0 << QList<double>{0.1, 0.1, 0.7, 0.8} << 0.5
            << "Flip Vertical";
    }
    void turnsOfTheCrop()
    {
        QFETCH(QList<int>, turns);
        QFETCH(bool, flipped);
        QFETCH(QList<double>, edges);
        pk::test::DevelopFixture f(1);
        QVERIFY(f.ok());
        DevelopSettings s;
        s.crop.enabled = true;
        s.crop.left = 0.1;
        s.crop.top = 0.2;
        s.crop.right = 0.7;
        s.crop.bottom = 0.9;
        s.crop.angle = 3;
        s.crop.aspectRatio = 0.5;
        s.crop.flipHorizontal = flipped;
        QCOMPARE(f.controller->setSettings(f.ids, s, "Start"), 1);
        // Each turn is a stored change of its own, so the undo text checked at the end is that of
        // the last one.
        for (int t : turns)
            QCOMPARE(f.controller->rotate(f.ids, pk::catalog::Turn(t)), 1);
        const auto c = f.stored(f.ids[0]).crop;
        QTEST(c.orientation, "orientation");
        QTEST(c.aspectRatio, "aspect");
        QCOMPARE(c.left, edges[0]);
        QCOMPARE(c.top, edges[1]);
        QCOMPARE(c.right, edges[2]);
        QCOMPARE(c.bottom, edges[3]);
        // Mirroring reverses the crop angle and turning keeps it. The first turn is enough to
        // decide, since no row mixes flips with rotations.
        const bool mirrored = turns.first() >= 2;
        QCOMPARE(c.angle, mirrored ? -3.0 : 3.0);
        QTEST(f.undoText(), "step");
    }

    // The fixture's second argument and the argument of defaults are both true here: reset must go
    // back to the defaults for these photos, not to those of a plain DevelopSettings.
    void resetGivesTheDefaultsOfTheKind()
    {
        pk::test::DevelopFixture f(2, true);
        QVERIFY(f.ok());
        // New photos are already at their defaults, so the first reset stores nothing and adds no
        // undo step.
        QCOMPARE(f.controller->reset(f.ids), 0);
        QCOMPARE(f.undoCount(), 0);
        QCOMPARE(f.controller->apply(f.ids, [](DevelopSettings &s) { s.detail.sharpenAmount = 0; },
                                     "No sharpening"),
                 2);
        QCOMPARE(f.controller->reset(f.ids), 2);
        QCOMPARE(f.undoText(), QStringLiteral("Reset Settings"));
        QCOMPARE(f.stored(f.ids[1]), DevelopSettings::defaults(true));
        // Settings equal to the defaults must also clear the mark that says the photo has
        // adjustments.
        QVERIFY(!f.catalog->photo(f.ids[1]).hasAdjustments);
    }

    // Several live updates lead to one history row, written at the commit.
    void aLiveEditIsOneHistoryStep()
    {
        pk::test::DevelopFixture f(1);
        QVERIFY(f.ok());
        QSignalSpy live(f.controller.get(), &DevelopController::liveSettingsChanged);
        f.controller->beginEdit(f.ids);
        f.controller->updateLive([](DevelopSettings &s) { s.exposure = 0.5; });
        f.controller->updateLive([](DevelopSettings &s) { s.exposure = 1.25; });
        // Repeats the value already set, so there is no third signal: the count below is 2 for
        // three updates.
        f.controller->updateLive([](DevelopSettings &s) { s.exposure = 1.25; });
        QCOMPARE(live.count(), 2);
        // The live value and the stored one differ until the commit: 1.25 is shown while the
        // catalog still has 0.
        QCOMPARE(f.controller->liveSettings(f.ids[0]).exposure, 1.25);
        QCOMPARE(f.controller->settings(f.ids[0]).exposure, 0.0);
        QVERIFY(f.controller->commitEdit(QString()));
        DevelopSettings expected;
        expected.exposure = 1.25;
        QCOMPARE(f.historyCount(f.ids[0]), 1);
        // The commit was given no name, so the step is named after the difference between the
        // baseline and the final settings.
        QCOMPARE(f.catalog->history(f.ids[0]).first().stepName,
                 pk::develop::describeChange(DevelopSettings(), expected));
        QCOMPARE(f.stored(f.ids[0]), expected);
        QVERIFY(f.controller->hasPreviousSettings());
    }

    // What counts at the commit is the difference from the baseline, not whether updates took
    // place: exposure goes 0, 0.5, 0. Even with a name given, commitEdit returns false, and the
    // edit is closed all the same.
    void aLiveEditBackAtItsBaselineStoresNothing()
    {
        pk::test::DevelopFixture f(1);
        QVERIFY(f.ok());
        f.controller->beginEdit(f.ids);
        f.controller->updateLive([](DevelopSettings &s) { s.exposure = 0.5; });
        f.controller->updateLive([](DevelopSettings &s) { s.exposure = 0; });
        QVERIFY(!f.controller->commitEdit("Named"));
        QCOMPARE(f.undoCount(), 0);
        QVERIFY(f.controller->editIds().isEmpty());
    }

    void cancelEditRestoresTheBaseline_data()
    {
        QTest::addColumn<bool>("changed");
        QTest::newRow("after changes: the baseline is signalled") << true;
        QTest::newRow("without changes: nothing is signalled") << false;
    }
    void cancelEditRestoresTheBaseline()
    {
        QFETCH(bool, changed);
        pk::test::DevelopFixture f(1);
        QVERIFY(f.ok());
        f.controller->beginEdit(f.ids);
        if (changed)
            f.controller->updateLive([](DevelopSettings &s) { s.contrast = 40; });
        // The spy starts after the update, so it counts the signal from cancelEdit alone.
        QSignalSpy live(f.controller.get(), &DevelopController::liveSettingsChanged);
        f.controller->cancelEdit();
        QCOMPARE(live.count(), changed ? 1 : 0);
        // The second argument holds the settings to show again, here the defaults the photo
        // started with.
        if (changed)
            QCOMPARE(live.first().at(1).value<DevelopSettings>(), DevelopSettings());
        QCOMPARE(f.undoCount(), 0);
        QVERIFY(f.controller->editIds().isEmpty());
    }

    // The photos begin with different settings. Copying the first photo's complete settings to the
    // others would wipe out contrast 25 and saturation 10, so just the changed field may be passed
    // on.
    void aLiveEditOnSeveralPhotosPassesOnlyWhatChanged()
    {
        pk::test::DevelopFixture f(3);
        QVERIFY(f.ok());
        DevelopSettings b;
        b.contrast = 25;
        DevelopSettings c;
        c.exposure = -1;
        c.saturation = 10;
        QCOMPARE(f.controller->setSettings({f.ids[1]}, b, "B"), 1);
        QCOMPARE(f.controller->setSettings({f.ids[2]}, c, "C"), 1);
        const int before = f.undoCount();
        f.controller->beginEdit(f.ids);
        f.controller->updateLive([](DevelopSettings &s) { s.exposure = 0.75; });
        QVERIFY(f.controller->commitEdit(QString()));
        // The three photos end with three different results, but the commit still makes one undo
        // step.
        QCOMPARE(f.undoCount(), before + 1);
        QCOMPARE(f.stored(f.ids[0]).exposure, 0.75);
        QCOMPARE(f.stored(f.ids[1]).exposure, 0.75);
        QCOMPARE(f.stored(f.ids[1]).contrast, 25.0);
        // The value itself is passed on, not the step: the third photo goes from -1 to 0.75, not
        // to -0.25.
        QCOMPARE(f.stored(f.ids[2]).exposure, 0.75);
        QCOMPARE(f.stored(f.ids[2]).saturation, 10.0);
    }

    // After a failed commit, views still show the live value, so the controller has to signal what
    // really applies.
    void aCommitThatStoresNothingSignalsTheStoredSettings()
    {
        pk::test::DevelopFixture f(1);
        QVERIFY(f.ok());
        // An id without a photo: the live edit accepts it, but the commit finds nothing to store.
        const qint64 gone = 424242;
        f.controller->beginEdit({gone});
        f.controller->updateLive([](DevelopSettings &s) { s.exposure = 1; });
        QSignalSpy live(f.controller.get(), &DevelopController::liveSettingsChanged);
        QVERIFY(!f.controller->commitEdit(QString()));
        QCOMPARE(live.count(), 1);
        // For the unknown photo the defaults are sent, which takes the unsaved exposure of 1 off
        // the display.
        QCOMPARE(live.first().at(1).value<DevelopSettings>(), DevelopSettings());
    }

    void settingsChangedFollowsAnotherComponentsUndo()
    {
        pk::test::DevelopFixture f(2);
        QVERIFY(f.ok());
        QCOMPARE(f.controller->apply(f.ids, [](DevelopSettings &s) { s.exposure = 1; }, "Up"), 2);
        QSignalSpy changed(f.controller.get(), &DevelopController::settingsChanged);
        // Puts a step without develop settings on top of the undo stack; it must not cause
        // settingsChanged, either when made or when undone.
        QVERIFY(f.catalog->setRating({f.ids[0]}, 3));
        QCOMPARE(changed.count(), 0);
        QVERIFY(f.catalog->undoStack()->undo());
        // The first undo takes back the rating and this one the exposure, so one signal is
        // expected for the two. It names both photos, while the rating concerned one.
        QVERIFY(f.catalog->undoStack()->undo());
        QCOMPARE(changed.count(), 1);
        auto ids = changed.first().first().value<pk::catalog::PhotoIds>();
        // Sorted because the order of the ids in the signal does not matter; the comparison relies
        // on the fixture's ids being in ascending order.
        std::sort(ids.begin(), ids.end());
        QCOMPARE(ids, f.ids);
        QCOMPARE(f.stored(f.ids[0]).exposure, 0.0);
    }

    void strictPartialAppliesRefuseUnknownKeys_data()
    {
        QTest::addColumn<bool>("strict");
        QTest::addColumn<int>("stored");
        QTest::newRow("strict: nothing stored") << true << 0;
        QTest::newRow("lenient: the usable keys are stored") << false << 1;
    }
    // The patch mixes a usable key with an unknown one. Strict refuses it as a whole, lenient
    // stores exposure 0.5; the problems are reported in both cases.
    void strictPartialAppliesRefuseUnknownKeys()
    {
        QFETCH(bool, strict);
        pk::test::DevelopFixture f(1);
        QVERIFY(f.ok());
        QJsonObject patch{{"exposure", 0.5}, {"noSuchKey", 3}};
        QList<QString> problems;
        QTEST(f.controller->applyPartial(f.ids, patch, "Patch", &problems, strict), "stored");
        QVERIFY(!problems.isEmpty());
        QCOMPARE(f.stored(f.ids[0]).exposure, strict ? 0.0 : 0.5);
    }

    void storedBlobsThatAreNotJsonReadAsDefaults()
    {
        pk::test::DevelopFixture f(1, true);
        QVERIFY(f.ok());
        // Written through the catalog and not the controller, so that text which is not JSON gets
        // into the database.
        QVERIFY(f.catalog->setDevelopSettings(f.ids, "not json {", "x", true, "Broken"));
        QCOMPARE(f.controller->settings(f.ids[0]), DevelopSettings::defaults(true));
        // The relative step starts from the defaults that stand in for the unreadable text, so
        // contrast goes from 0 to 10 and complete, readable settings replace the broken ones.
        QCOMPARE(f.controller->adjustRelative(f.ids, QuickSetting::Contrast, 10), 1);
        DevelopSettings expected = DevelopSettings::defaults(true);
        expected.contrast = 10;
        QCOMPARE(f.stored(f.ids[0]), expected);
    }
};

PK_TEST_CLASS(DevelopControllerTest)
#include "tst_developcontroller.moc"
