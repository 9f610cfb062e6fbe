// The Develop module's commands on a real workspace: copy, paste and sync
// through the replaceable prompts, Previous, Reset All, presets, rotation,
// rating, flag and colour label by their keys, and a read-only catalog.
#include "testmain.h"

#include "developmodulefixture.h"

#include "services/jsonpresetstore.h"
#include "services/presetstore.h"
#include "services/selectionmodel.h"
#include "ui/develop/adjustpanel.h"
#include "ui/develop/developleftpanel.h"
#include "ui/develop/tools/croptool.h"

#include <QDir>

using pk::catalog::PhotoId;
using pk::develop::SettingsGroups;
using pk::test::ModuleFixture;
using pk::ui::DevelopModule;

namespace {

// The three lists grow together, one entry for each prompt, so the same index in each describes
// the same prompt. A declined prompt is recorded as well, which lets a test count prompts and read
// what was proposed without accepting anything.
struct PromptLog
{
    QStringList titles;
    QStringList messages;
    // The proposed groups as the integer form of SettingsGroups, so that a test can compare bit
    // masks such as 0x0003 directly.
    QList<int> offered;
};

// Answers chooseGroups with `answer` (or declines when it is negative).
void answerGroups(ModuleFixture &f, PromptLog &log, int answer)
{
    // The log is captured by reference and must outlive the callback, while the answer is captured
    // by value. To change the answer a test calls answerGroups again, which replaces the callback
    // and goes on filling the same log.
    f.module->chooseGroups = [&log, answer](QWidget *, const DevelopModule::GroupsChoice &start)
        -> std::optional<DevelopModule::GroupsChoice> {
        // Recording comes before the decision, so the log also grows when the prompt is declined.
        log.titles << start.title;
        log.messages << start.message;
        log.offered << start.groups.toInt();
        if (answer < 0)
            return std::nullopt;
        // Starting from a copy keeps the title and message of the request; only the groups are
        // replaced by the test's answer.
        DevelopModule::GroupsChoice chosen = start;
        chosen.groups = SettingsGroups::fromInt(answer);
        return chosen;
    };
}

// Asks the session on each call, so the result follows a change of photo. A test that needs a
// fixed photo keeps the returned id.
PhotoId current(ModuleFixture &f)
{
    return f.session()->photo();
}

} // namespace

// Each test builds its own ModuleFixture, so no selection, toast or copied setting passes from one
// to the next. Where a command would ask the user, the test puts a callback on the module that
// records the question and returns an answer. Commands are reached by action id, by key or by
// emitting a panel signal, and the result is then read back from the session, the controller, the
// catalog or the toasts.
class TestDevelopModuleCommands : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Follows one remembered choice of groups through four prompts: 0xFFFF is proposed first and
    // declined, 0x0003 is copied, the sync is offered 0x0003 and takes 0x0001, and the last copy
    // is offered 0x0001.
    void copyThenSyncProposesTheCopiedGroups()
    {
        ModuleFixture f(pk::test::modulePhotos(3));
        QVERIFY(f.start());
        PromptLog log;
        answerGroups(f, log, -1);
        QVERIFY(!f.action("develop.pasteSettings")->isEnabled());
        f.action("develop.copySettings")->trigger();
        // With value(0) a prompt that never opened gives 0 and fails the comparison, where an
        // index into the empty list would be out of range.
        QCOMPARE(log.offered.value(0), 0xFFFF);
        QVERIFY(!f.action("develop.pasteSettings")->isEnabled());
        QVERIFY(f.toasts.isEmpty());

        answerGroups(f, log, 0x0003);
        f.action("develop.copySettings")->trigger();
        QCOMPARE(log.titles.last(), QStringLiteral("Copy Settings"));
        QCOMPARE(log.messages.last(), QStringLiteral("Choose the settings to copy from this photo."));
        QCOMPARE(f.toasts, QStringList{QStringLiteral("Settings copied")});
        QVERIFY(f.action("develop.pasteSettings")->isEnabled());
        QVERIFY(f.controller()->hasCopiedSettings());

        // Sync is off with one photo selected, and the panel's button does nothing.
        QVERIFY(!f.action("develop.syncSettings")->isEnabled());
        // Emitting the signal goes around the disabled action, so the command itself has to
        // refuse. The log stays at two entries, the declined copy and the accepted one.
        Q_EMIT f.module->adjustPanel()->syncRequested();
        QCOMPARE(log.titles.size(), 2);

        // The second argument is the active photo, the source of the sync. That leaves ids[1] and
        // ids[2] as targets, hence the 2 in the message and the toast below although three photos
        // are selected.
        f.space->selection()->setSelection({f.space->ids[0], f.space->ids[1], f.space->ids[2]}, f.space->ids[0]);
        // The action may only be updated once the event loop has run, so its state is polled and
        // not read once.
        QTRY_VERIFY(f.action("develop.syncSettings")->isEnabled());
        answerGroups(f, log, 0x0001);
        Q_EMIT f.module->adjustPanel()->syncRequested();
        QCOMPARE(log.titles.last(), QStringLiteral("Synchronize Settings"));
        QCOMPARE(log.offered.last(), 0x0003);
        QCOMPARE(log.messages.last(),
                 QStringLiteral("Choose the settings to copy from this photo to the 2 other selected photo(s)."));
        QCOMPARE(f.toasts.last(), QStringLiteral("Settings synchronized to 2 photo(s)"));
        // The next copy proposes the sync's choice.
        answerGroups(f, log, -1);
        // This copy is declined, yet its proposal is still logged. Declining must also leave the
        // remembered groups alone, which is why copyGroups still gives 0x0001.
        f.action("develop.copySettings")->trigger();
        QCOMPARE(log.offered.last(), 0x0001);
        QCOMPARE(f.module->copyGroups().toInt(), 0x0001);
    }

    void previousWithoutRememberedSettings()
    {
        ModuleFixture f(pk::test::modulePhotos(1));
        QVERIFY(f.start());
        QVERIFY(!f.controller()->hasPreviousSettings());
        // The request comes through the panel's signal with nothing remembered, and the user has
        // to be told why nothing happened.
        Q_EMIT f.module->adjustPanel()->previousRequested();
        QCOMPARE(f.toasts, QStringList{QStringLiteral("No previous photo to take settings from")});
    }

    // The number of photos selected does not decide alone: with three selected, the question
    // appears only once auto sync is on. Without it the reset concerns the session's photo and
    // runs at once.
    void resetAllAsksOnlyForSeveralPhotos()
    {
        ModuleFixture f(pk::test::modulePhotos(3));
        QVERIFY(f.start());
        QStringList asked;
        bool answer = false;
        // Everything is captured by reference, so setting answer to true further down changes the
        // reply without installing a new callback.
        f.module->confirm = [&](QWidget *, const QString &title, const QString &message) {
            // Title and message are joined with a bar so that one comparison covers both.
            asked << title + QLatin1Char('|') + message;
            return answer;
        };
        f.session()->applyEdit([](pk::develop::DevelopSettings &s) { s.exposure = 1.0; }, QString());
        f.space->selection()->setSelection({f.space->ids[0], f.space->ids[1], f.space->ids[2]}, f.space->ids[0]);
        // The crop tool is opened so that the reset can be seen to close it; currentTool must be
        // empty afterwards.
        f.module->setTool(QStringLiteral("crop"));
        f.action("develop.resetAll")->trigger();
        QVERIFY(asked.isEmpty());
        QCOMPARE(f.session()->settings().exposure, 0.0);
        QCOMPARE(f.module->currentTool(), QString());

        // The first reset put the exposure back to 0.0, so it is raised again to give the next one
        // something to change.
        f.session()->applyEdit([](pk::develop::DevelopSettings &s) { s.exposure = 1.0; }, QString());
        f.action("develop.autoSync")->trigger();
        QVERIFY(f.session()->autoSync());
        QVERIFY(f.action("develop.autoSync")->isChecked());
        Q_EMIT f.module->adjustPanel()->resetAllRequested();
        QCOMPARE(asked, QStringList{QStringLiteral("Reset All Settings|Reset the develop settings of 3 selected "
                                                   "photo(s)? Each keeps its history, and Undo brings the settings "
                                                   "back.")});
        // The answer was still false, so the edit must survive the question.
        QCOMPARE(f.session()->settings().exposure, 1.0);
        answer = true;
        Q_EMIT f.module->adjustPanel()->resetAllRequested();
        QCOMPARE(f.session()->settings().exposure, 0.0);
    }

    // The keys act on the photo that is open, and each result is read from the catalog, from the
    // toast or from both. Keys 3 and 0 set and clear the rating, P and U set and clear the pick,
    // and 6 toggles the red label.
    void ratingFlagAndLabelKeys()
    {
        ModuleFixture f(pk::test::modulePhotos(2));
        QVERIFY(f.start());
        // Qt delivers shortcuts only to the active window, so keys sent earlier could be lost.
        QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
        const PhotoId photo = current(f);
        const PhotoId other = f.space->ids[1];
        f.key(Qt::Key_3);
        QCOMPARE(f.space->catalog()->photo(photo).rating, 3);
        QCOMPARE(f.toasts.last(), QStringLiteral("Rating set to 3"));
        f.key(Qt::Key_0);
        QCOMPARE(f.space->catalog()->photo(photo).rating, 0);
        QCOMPARE(f.toasts.last(), QStringLiteral("Rating cleared"));
        f.key(Qt::Key_P);
        QCOMPARE(flagValue(f.space->catalog()->photo(photo).flag), 1);
        QCOMPARE(f.toasts.last(), QStringLiteral("Flagged as Pick"));
        f.key(Qt::Key_U);
        QCOMPARE(f.toasts.last(), QStringLiteral("Unflagged"));
        f.key(Qt::Key_6);
        QCOMPARE(f.space->catalog()->photo(photo).label, QStringLiteral("red"));
        QCOMPARE(f.toasts.last(), QStringLiteral("Color label set to Red"));
        // The same key on a photo that is already red takes the label away, leaving an empty
        // string in the catalog.
        f.key(Qt::Key_6);
        QCOMPARE(f.space->catalog()->photo(photo).label, QString());
        QCOMPARE(f.toasts.last(), QStringLiteral("Color label removed"));
        // A label stored as "Red" counts as red.
        QVERIFY(f.space->catalog()->setLabel({photo}, QStringLiteral("Red")));
        f.key(Qt::Key_6);
        QCOMPARE(f.space->catalog()->photo(photo).label, QString());
        // No other photo is touched, and no key gives purple.
        QCOMPARE(f.space->catalog()->photo(other).rating, 0);
        // Looks through the ids of the module's actions, ignoring case, so an action for purple
        // would be found whether or not it had a shortcut.
        for (auto it = f.module->actions().cbegin(); it != f.module->actions().cend(); ++it)
            QVERIFY(!it.key().contains(QLatin1String("Purple"), Qt::CaseInsensitive));
    }

    // X has two meanings. With the crop tool open it changes the crop's aspect and must leave the
    // flag and the toasts alone; with no tool open it rejects the photo, which flagValue gives as
    // -1.
    void rejectKeyGoesToTheCropToolFirst()
    {
        ModuleFixture f(pk::test::modulePhotos(1));
        QVERIFY(f.start());
        QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
        const PhotoId photo = current(f);
        f.module->setTool(QStringLiteral("crop"));
        f.module->cropTool()->command(QStringLiteral("swap")); // settle an aspect first
        const double aspect = f.module->cropTool()->aspect();
        f.key(Qt::Key_X);
        QCOMPARE(flagValue(f.space->catalog()->photo(photo).flag), 0);
        QVERIFY(f.toasts.isEmpty());
        // An aspect of 0.0 is accepted as it stands, since it gives no proportion to compare; any
        // other value must have changed.
        QVERIFY(aspect == 0.0 || f.module->cropTool()->aspect() != aspect);
        f.module->setTool(QString());
        f.key(Qt::Key_X);
        QCOMPARE(flagValue(f.space->catalog()->photo(photo).flag), -1);
        QCOMPARE(f.toasts.last(), QStringLiteral("Set as Rejected"));
    }

    // While the crop tool is open, rotation changes only its working crop: a left turn from 0
    // gives 270, and the stored orientation stays 0. With no tool open, rotation goes to the
    // stored settings at once.
    void rotateTurnsTheCropWhileItIsOpen()
    {
        ModuleFixture f(pk::test::modulePhotos(1));
        QVERIFY(f.start());
        f.module->setTool(QStringLiteral("crop"));
        f.action("develop.rotateLeft")->trigger();
        QCOMPARE(f.module->cropTool()->workingCrop().orientation, 270);
        QCOMPARE(f.controller()->settings(current(f)).crop.orientation, 0);
        f.module->setTool(QString());
        // Read after the tool has closed, so the test does not depend on what closing stored. A
        // stored 270 must become (270 + 90) % 360 = 0, and a stored 0 must become 90.
        const int stored = f.controller()->settings(current(f)).crop.orientation;
        f.action("develop.rotateRight")->trigger();
        QCOMPARE(f.controller()->settings(current(f)).crop.orientation, (stored + 90) % 360);
    }

    void nudgeKeysZoomAwayFromSliders_data()
    {
        // The column type must match both the inserted values and the QFETCH type exactly, hence
        // the casts of the key codes to int.
        QTest::addColumn<int>("key");
        QTest::newRow("plus") << int(Qt::Key_Plus);
        QTest::newRow("equal") << int(Qt::Key_Equal);
    }
    void nudgeKeysZoomAwayFromSliders()
    {
        QFETCH(int, key);
        ModuleFixture f(pk::test::modulePhotos(1));
        QVERIFY(f.start());
        QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
        // Only the direction is checked, each time against the ratio just before the key, so the
        // size of a zoom step can change freely.
        const double before = f.view()->zoomRatio();
        f.key(key);
        QVERIFY(f.view()->zoomRatio() > before);
        const double zoomed = f.view()->zoomRatio();
        f.key(Qt::Key_Minus);
        QVERIFY(f.view()->zoomRatio() < zoomed);
    }

    void convertToBlackAndWhiteToggles()
    {
        ModuleFixture f(pk::test::modulePhotos(1, pk::test::DevelopPhoto::Dng));
        QVERIFY(f.start());
        QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
        f.key(Qt::Key_V);
        QCOMPARE(f.session()->settings().treatment, pk::develop::Treatment::BlackWhite);
        f.key(Qt::Key_V);
        QCOMPARE(f.session()->settings().treatment, pk::develop::Treatment::Color);
    }

    void swapBeforeAndAfter()
    {
        ModuleFixture f(pk::test::modulePhotos(1));
        QVERIFY(f.start());
        const PhotoId photo = current(f);
        // Before receives 0.5, the photo then moves on to -1.0, and the swap must exchange the
        // two: 0.5 in the settings and -1.0 in before.
        f.session()->applyEdit([](pk::develop::DevelopSettings &s) { s.exposure = 0.5; }, QString());
        f.action("develop.copyAfterToBefore")->trigger();
        f.session()->applyEdit([](pk::develop::DevelopSettings &s) { s.exposure = -1.0; }, QString());
        f.action("develop.swapBeforeAfter")->trigger();
        QCOMPARE(f.controller()->settings(photo).exposure, 0.5);
        QCOMPARE(f.controller()->beforeSettings(photo).exposure, -1.0);
        // The swap must be recorded as a step of its own at the end of the history.
        QCOMPARE(f.controller()->history(photo).last().stepName, QStringLiteral("Swap Before and After"));
    }

    void newPresetCreatedOrRefused()
    {
        ModuleFixture f(pk::test::modulePhotos(1));
        QVERIFY(f.start());
        pk::services::JsonPresetStore *store = f.space->workspace->presetStore()->developPresets();
        QString name = QStringLiteral("Warm");
        QStringList started;
        // The name is captured by reference, so the empty name assigned later reaches the second
        // prompt through this same callback.
        f.module->askNewPreset = [&name, &started](QWidget *, const DevelopModule::NewPresetFields &start)
            -> std::optional<DevelopModule::NewPresetFields> {
            // Records what the prompt starts with. "||65535" means no name, no group and 0xFFFF as
            // the groups.
            started << start.name + QLatin1Char('|') + start.group + QLatin1Char('|')
                           + QString::number(start.groups.toInt());
            DevelopModule::NewPresetFields fields = start;
            fields.name = name;
            fields.group = QStringLiteral("Mine");
            return fields;
        };
        // The first preset is requested by the left panel's signal and the second by the action;
        // both must reach askNewPreset.
        Q_EMIT f.module->developLeftPanel()->newPresetRequested();
        QCOMPARE(f.toasts.last(), QStringLiteral("Preset “Warm” created"));
        QVERIFY(store->groups().contains(QStringLiteral("Mine")));
        QCOMPARE(started, QStringList{QStringLiteral("||65535")});
        // A name the store refuses shows the store's message.
        name = QString();
        f.action("develop.newPreset")->trigger();
        QVERIFY(!store->lastError().isEmpty());
        QCOMPARE(f.toasts.last(), store->lastError());
    }

    void commandsWithoutPhotoDoNothing()
    {
        ModuleFixture f(pk::test::modulePhotos(1));
        // The fixture's start is not called, so the module has a workspace but no open photo.
        f.module->setContext(f.context);
        int prompts = 0;
        // Both callbacks accept, so a command that failed to check for a photo would carry on and
        // show itself in the prompt count, the toasts or the rating.
        f.module->chooseGroups = [&](QWidget *, const DevelopModule::GroupsChoice &start)
            -> std::optional<DevelopModule::GroupsChoice> {
            ++prompts;
            return start;
        };
        f.module->confirm = [&](QWidget *, const QString &, const QString &) {
            ++prompts;
            return true;
        };
        for (auto it = f.module->actions().cbegin(); it != f.module->actions().cend(); ++it)
            it.value()->trigger();
        Q_EMIT f.module->adjustPanel()->previousRequested();
        QCOMPARE(prompts, 0);
        QVERIFY(f.toasts.isEmpty());
        QCOMPARE(f.space->catalog()->photo(f.space->ids[0]).rating, 0);
    }

    void readOnlyCatalogShowsTheCatalogsError()
    {
        ModuleFixture f(pk::test::modulePhotos(1));
        // The path is needed after the workspace is gone, so it is kept first. The workspace is
        // then closed and destroyed before the same catalog is opened again read-only.
        const QString path = f.space->workspace->catalogPath();
        f.space->workspace->close(false);
        f.space->workspace.reset();
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
        QString error;
        std::unique_ptr<pk::catalog::Catalog> readOnly = pk::catalog::Catalog::openReadOnly(path, &error);
        QVERIFY2(readOnly, qPrintable(error));
        // The catalog is moved into the new workspace, so from here on it is reached through
        // f.space.
        f.space->workspace = pk::services::WorkspaceTestAccess::adopt(std::move(readOnly));
        // The list and the context still refer to the workspace destroyed above. Both must be
        // renewed before setContext hands them to the module.
        f.list = std::make_unique<pk::services::PhotoListModel>(f.space->catalog());
        f.context.workspace = f.space->workspace.get();
        f.context.photoList = f.list.get();
        QVERIFY(f.space->catalog()->isReadOnly());
        f.module->setContext(f.context);
        f.module->activate();
        f.space->selection()->select(f.space->ids[0]);
        QTRY_COMPARE(current(f), f.space->ids[0]);
        f.action("develop.setRating3")->trigger();
        QCOMPARE(f.space->catalog()->photo(current(f)).rating, 0);
        QVERIFY(!f.toasts.isEmpty());
        QVERIFY(f.toasts.last() != QStringLiteral("Rating set to 3"));
        // The toast must carry the catalog's own message, not a success text and not a general
        // one.
        QCOMPARE(f.toasts.last(), f.space->catalog()->lastError());
        // The module lets go of the workspace and list before the fixture is torn down, and the
        // file then becomes writable again for its owner.
        f.module->setContext(pk::ui::ModuleContext());
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
};

PK_TEST_CLASS(TestDevelopModuleCommands)
#include "tst_developmodule_commands.moc"
