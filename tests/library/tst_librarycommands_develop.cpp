// The Library's develop commands over a real workspace: develop presets on
// disk, named white balances, reset with its question, copy, paste and
// synchronise of settings, and turning photos, all through the real develop
// controller.
#include "libraryfixture.h"
#include "testmain.h"

#include "catalog/undostack.h"
#include "develop/settings/developsettings.h"
#include "services/developcontroller.h"
#include "services/jsonpresetstore.h"
#include "services/presetstore.h"
#include "ui/library/librarycore.h"

#include <QJsonObject>
#include <QTest>

using pk::catalog::PhotoIds;
using pk::develop::WhiteBalanceMode;
using pk::test::LibraryWorkspace;
using pk::test::PromptLog;
using pk::ui::LibraryCore;

namespace {


// Goes through the same controller the commands write to, so a test sees the stored result. The
// settings are returned by value: changing them here does not change the photo.
pk::develop::DevelopSettings settingsOf(LibraryWorkspace &ws, pk::catalog::PhotoId id)
{
    return ws.workspace->developController()->settings(id);
}

} // namespace

// Commands are issued on the core and checked through the controller, so each test covers the
// whole way from selection to stored settings.
class TestLibraryDevelopCommands : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { pk::test::useTestSettings(); }

    void applyPresetFromDisk()
    {
        LibraryWorkspace ws(pk::test::fivePhotos());
        pk::services::JsonPresetStore *store = ws.workspace->presetStore()->developPresets();
        // The store returns the id that applyPreset() needs, or an empty string if saving failed.
        // The unknown key checks that it does not stop the known exposure from being applied.
        const QString id = store->save(QStringLiteral("Mine"), QStringLiteral("Bright, \u00e9t\u00e9"),
                                       QJsonObject{{QStringLiteral("exposure"), 0.75},
                                                   {QStringLiteral("notAKey"), 3}});
        QVERIFY2(!id.isEmpty(), qPrintable(store->lastError()));
        LibraryCore core;
        QStringList toasts;
        core.setContext(ws.context(&toasts));
        ws.selection()->setSelection({ws.ids[0], ws.ids[1], ws.ids[2]}, ws.ids[0]);

        core.applyPreset(id);
        // Each selected photo gets the value and a history step of its own, named after the
        // preset.
        for (int i : {0, 1, 2}) {
            QCOMPARE(settingsOf(ws, ws.ids[i]).exposure, 0.75);
            const QList<pk::catalog::HistoryStep> history = ws.workspace->developController()->history(ws.ids[i]);
            QVERIFY(!history.isEmpty());
            QCOMPARE(history.last().stepName, QStringLiteral("Preset: Bright, \u00e9t\u00e9"));
        }
        // Photo 3 was not selected and must keep the default exposure.
        QCOMPARE(settingsOf(ws, ws.ids[3]).exposure, 0.0);
        QCOMPARE(toasts, QStringList{QStringLiteral("Applied \"Bright, \u00e9t\u00e9\" to 3 photos")});

        // Applied again, nothing changes: the count is what was changed.
        core.applyPreset(id);
        QCOMPARE(toasts.last(), QStringLiteral("Applied \"Bright, \u00e9t\u00e9\" to 0 photos"));

        // An unknown preset applies and shows nothing.
        core.applyPreset(QStringLiteral("user:Mine/none"));
        QCOMPARE(toasts.size(), 2);
    }

    // The mode column is cast to WhiteBalanceMode. The first two modes bring their own temperature
    // and tint; the last two must leave the starting values of 4321 and 7 alone, numbers no named
    // mode here uses.
    void namedWhiteBalance_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<double>("temperature");
        QTest::addColumn<double>("tint");
        QTest::newRow("tungsten sets 2850 K and tint 0") << 5 << 2850.0 << 0.0;
        QTest::newRow("shade") << 4 << 7500.0 << 10.0;
        QTest::newRow("as shot keeps the numbers") << 0 << 4321.0 << 7.0;
        QTest::newRow("custom keeps the numbers") << 8 << 4321.0 << 7.0;
    }
    void namedWhiteBalance()
    {
        QFETCH(int, mode);
        QFETCH(double, temperature);
        QFETCH(double, tint);
        LibraryWorkspace ws(pk::test::fivePhotos());
        LibraryCore core;
        core.setContext(ws.context());
        ws.selection()->setSelection({ws.ids[0], ws.ids[1]}, ws.ids[0]);
        // Both photos start at a custom 4321 K, tint 7.
        QVERIFY(ws.workspace->developController()->apply(
                    {ws.ids[0], ws.ids[1]},
                    [](pk::develop::DevelopSettings &s) {
                        // Writes all three fields in one edit; apply() returns how many photos it
                        // changed, so the 2 confirms the starting point for both.
                        s.whiteBalance = WhiteBalanceMode::Custom;
                        s.temperature = 4321;
                        s.tint = 7;
                    },
                    QStringLiteral("start"))
                == 2);
        // The photos are already Custom after the first edit, so choosing Custom would change
        // nothing. Going to AsShot first makes it a real change, from mode 0 to 8, with 4321 and 7
        // still in place.
        if (mode == 8)
            QVERIFY(ws.workspace->developController()->apply(
                        {ws.ids[0], ws.ids[1]},
                        [](pk::develop::DevelopSettings &s) { s.whiteBalance = WhiteBalanceMode::AsShot; },
                        QStringLiteral("as shot"))
                    == 2);
        core.setWhiteBalance(WhiteBalanceMode(mode));
        for (int i : {0, 1}) {
            const pk::develop::DevelopSettings s = settingsOf(ws, ws.ids[i]);
            QCOMPARE(int(s.whiteBalance), mode);
            QCOMPARE(s.temperature, temperature);
            QCOMPARE(s.tint, tint);
        }
        // The step made by the command must carry a name, whichever mode was chosen.
        QCOMPARE(ws.workspace->developController()->history(ws.ids[0]).last().stepName.isEmpty(), false);
    }

    void resetAsksForSeveralPhotos()
    {
        LibraryWorkspace ws(pk::test::fivePhotos());
        LibraryCore core;
        QStringList toasts;
        core.setContext(ws.context(&toasts));
        // Answers are looked up by prompt id. None is stored for "resetSettings" yet, so the first
        // question counts as declined.
        PromptLog prompts;
        pk::test::answerPrompts(core, prompts.handler());
        pk::services::DevelopController *develop = ws.workspace->developController();
        // Gives both photos an exposure of 1.0, so a reset has something to undo and a declined
        // one can be recognised.
        QCOMPARE(develop->adjustRelative({ws.ids[0], ws.ids[1]}, pk::services::QuickSetting::Exposure, 1.0), 2);

        ws.selection()->setSelection({ws.ids[0], ws.ids[1]}, ws.ids[0]);
        core.resetSettings();
        QCOMPARE(prompts.ids, QStringList{QStringLiteral("resetSettings")});
        QCOMPARE(prompts.requests.first().value(QStringLiteral("title")).toString(), QStringLiteral("Reset All Settings"));
        QCOMPARE(prompts.requests.first().value(QStringLiteral("text")).toString(),
                 QStringLiteral("This resets the develop settings of 2 photos to their defaults."));
        // Declining leaves the exposure at 1.0 and shows no toast.
        QCOMPARE(settingsOf(ws, ws.ids[0]).exposure, 1.0);
        QVERIFY(toasts.isEmpty());

        // From here the same question is accepted, so the second call goes through to the reset.
        prompts.answers.insert(QStringLiteral("resetSettings"), {{QStringLiteral("accepted"), true}});
        core.resetSettings();
        QCOMPARE(settingsOf(ws, ws.ids[0]).exposure, 0.0);
        QCOMPARE(settingsOf(ws, ws.ids[1]).exposure, 0.0);
        QCOMPARE(toasts, QStringList{QStringLiteral("Reset the settings of 2 photos")});

        // One photo is reset without a question.
        QCOMPARE(develop->adjustRelative({ws.ids[2]}, pk::services::QuickSetting::Exposure, 0.5), 1);
        ws.selection()->select(ws.ids[2]);
        core.resetSettings();
        // Both entries come from the two calls with two photos; the reset of a single photo added
        // none.
        QCOMPARE(prompts.ids.size(), 2);
        QCOMPARE(settingsOf(ws, ws.ids[2]).exposure, 0.0);
        QCOMPARE(toasts.last(), QStringLiteral("Reset the settings of 1 photo"));
    }

    // The amounts are relative and add up for each photo: 0 + 0.5 + 0.25 gives 0.75. A command
    // that set the value would end at 0.25. The unselected photo stays at 0.
    void quickAdjustAddsToEveryTarget()
    {
        LibraryWorkspace ws(pk::test::fivePhotos());
        LibraryCore core;
        core.setContext(ws.context());
        ws.selection()->setSelection({ws.ids[0], ws.ids[1]}, ws.ids[0]);
        core.quickAdjust(pk::services::QuickSetting::Exposure, 0.5);
        core.quickAdjust(pk::services::QuickSetting::Exposure, 0.25);
        QCOMPARE(settingsOf(ws, ws.ids[0]).exposure, 0.75);
        QCOMPARE(settingsOf(ws, ws.ids[1]).exposure, 0.75);
        QCOMPARE(settingsOf(ws, ws.ids[2]).exposure, 0.0);
    }

    void copyAndPaste()
    {
        LibraryWorkspace ws(pk::test::fivePhotos());
        LibraryCore core;
        QStringList toasts;
        core.setContext(ws.context(&toasts));
        PromptLog prompts;
        pk::test::answerPrompts(core, prompts.handler());
        ws.selection()->setSelection({ws.ids[1], ws.ids[2]}, ws.ids[1]);
        // Has to run before anything is copied, since it checks the refusal while there is nothing
        // to paste.
        core.pasteSettings();
        QCOMPARE(toasts, QStringList{QStringLiteral("Copy settings from a photo first")});

        // Without an active photo nothing is copied, even with a selection.
        ws.selection()->clear();
        core.copySettings();
        QVERIFY(prompts.ids.isEmpty());

        // Gives the source an exposure that differs from the default of the targets, so that a
        // paste can be seen.
        QCOMPARE(ws.workspace->developController()->adjustRelative({ws.ids[0]}, pk::services::QuickSetting::Exposure,
                                                                  1.5),
                 1);
        ws.selection()->select(ws.ids[0]);
        // Accepts the dialog with both entries of the checked list on, so nothing is held back
        // from the copy.
        prompts.answers.insert(QStringLiteral("copySettings"),
                               {{QStringLiteral("accepted"), true},
                                {QStringLiteral("checked"), QVariantList{true, true}}});
        core.copySettings();
        QCOMPARE(prompts.ids, QStringList{QStringLiteral("copySettings")});
        QCOMPARE(toasts.last(), QStringLiteral("Settings copied"));
        // The source is no longer selected when pasting, so the values must come from what
        // copySettings() kept and not from the active photo.
        ws.selection()->setSelection({ws.ids[1], ws.ids[2]}, ws.ids[1]);
        core.pasteSettings();
        QCOMPARE(settingsOf(ws, ws.ids[1]).exposure, 1.5);
        QCOMPARE(settingsOf(ws, ws.ids[2]).exposure, 1.5);
        QCOMPARE(toasts.last(), QStringLiteral("Pasted settings to 2 photos"));
    }

    void syncSettings()
    {
        LibraryWorkspace ws(pk::test::fivePhotos());
        LibraryCore core;
        QStringList toasts;
        core.setContext(ws.context(&toasts));
        PromptLog prompts;
        pk::test::answerPrompts(core, prompts.handler());
        ws.selection()->select(ws.ids[0]);
        // The active photo is the source and there is no other to receive its settings, so the
        // command stops before asking.
        core.syncSettings();
        QCOMPARE(toasts, QStringList{QStringLiteral("Select the photos to synchronise with the active photo")});
        QVERIFY(prompts.ids.isEmpty());

        QCOMPARE(ws.workspace->developController()->adjustRelative({ws.ids[0]}, pk::services::QuickSetting::Contrast,
                                                                  20),
                 1);
        // The first entry is off, yet the contrast must still arrive, so it does not depend on
        // that entry.
        prompts.answers.insert(QStringLiteral("syncSettings"),
                               {{QStringLiteral("accepted"), true},
                                {QStringLiteral("checked"), QVariantList{false, true}}});
        // Three photos are selected, but the active one is only the source, so the question and
        // the final toast both count 2.
        ws.selection()->setSelection({ws.ids[0], ws.ids[3], ws.ids[4]}, ws.ids[0]);
        core.syncSettings();
        QCOMPARE(prompts.ids, QStringList{QStringLiteral("syncSettings")});
        QCOMPARE(prompts.requests.first().value(QStringLiteral("text")).toString(),
                 QStringLiteral("Copy these develop settings from the active photo to the 2 other selected photos:"));
        QCOMPARE(settingsOf(ws, ws.ids[3]).contrast, 20.0);
        QCOMPARE(settingsOf(ws, ws.ids[4]).contrast, 20.0);
        QCOMPARE(toasts.last(), QStringLiteral("Synchronised settings of 2 photos"));
    }

    void rotateFlipsHorizontally()
    {
        LibraryWorkspace ws(pk::test::fivePhotos());
        LibraryCore core;
        core.setContext(ws.context());
        ws.selection()->setSelection({ws.ids[0], ws.ids[1]}, ws.ids[0]);
        // Turning is stored as a develop setting, in crop.flipHorizontal, so it is read back like
        // any other and leaves a history step.
        core.rotate(pk::catalog::Turn::FlipHorizontal);
        QVERIFY(settingsOf(ws, ws.ids[0]).crop.flipHorizontal);
        QVERIFY(settingsOf(ws, ws.ids[1]).crop.flipHorizontal);
        // The photo outside the selection must not be turned.
        QVERIFY(!settingsOf(ws, ws.ids[2]).crop.flipHorizontal);
        QCOMPARE(ws.workspace->developController()->history(ws.ids[0]).last().stepName,
                 QStringLiteral("Flip Horizontal"));
    }
};

PK_TEST_CLASS(TestLibraryDevelopCommands)

#include "tst_librarycommands_develop.moc"
