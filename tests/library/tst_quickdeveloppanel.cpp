// The quick develop section over a real workspace: the step buttons and
// their tooltips, relative steps through the real develop controller with
// their clamps, auto-repeat, the automatic tone and white balance on real
// files, the white-balance combo following the active photo, and the preset
// combo over the real preset store.
#include "libraryfixture.h"
#include "testmain.h"

#include "catalog/undostack.h"
#include "develop/settings/developsettings.h"
#include "services/developcontroller.h"
#include "services/jsonpresetstore.h"
#include "services/presetstore.h"
#include "ui/library/librarycore.h"
#include "ui/library/quickdeveloppanel.h"

#include <QComboBox>
#include <QJsonObject>
#include <QPushButton>
#include <QSignalSpy>

using pk::catalog::PhotoId;
using pk::develop::WhiteBalanceMode;
using pk::services::DevelopController;
using pk::test::PromptLog;
using pk::ui::LibraryCore;
using pk::ui::QuickDevelopPanel;

namespace {

// Spelled as in the object names of the buttons: quick, then a name, then a direction, as in
// quickExposureDownBig. Eight names by four directions make 32 step buttons.
const char *const kNames[] = {"Exposure", "Contrast", "Highlights", "Shadows",
                              "Whites",   "Blacks",   "Clarity",    "Vibrance"};
const char *const kDirections[] = {"DownBig", "Down", "Up", "UpBig"};

// A workspace of five photos, its controller in the grid view with a
// recording prompt handler, and the panel, shown.
class QuickDevelopEnv
{
public:
    // The core gets its context, view mode and prompt handler before the panel is made, so the
    // panel starts on a core that is ready. It is shown because the tests send it mouse and key
    // events. If it is not exposed in time, the test warns and goes on.
    QuickDevelopEnv()
        : env(pk::test::fivePhotos())
    {
        core.setContext(env.context(&toasts));
        core.setViewMode(pk::ui::ViewMode::Grid);
        pk::test::answerPrompts(core, prompts.handler());
        panel = std::make_unique<QuickDevelopPanel>(&core);
        panel->show();
        if (!QTest::qWaitForWindowExposed(panel.get()))
            qWarning("the panel was not exposed");
    }

    DevelopController *develop() const { return env.workspace->developController(); }
    pk::develop::DevelopSettings settings(int photo) const { return develop()->settings(env.ids.at(photo)); }
    QPushButton *button(const QString &name) const { return panel->findChild<QPushButton *>(name); }
    // Selects photos by index, 0 to 4, the first one given becoming the active photo. An empty
    // list has no first id to pass on, so it clears the selection instead.
    void select(const QList<int> &photos)
    {
        pk::catalog::PhotoIds ids;
        for (int i : photos)
            ids << env.ids.at(i);
        if (ids.isEmpty())
            env.selection()->clear();
        else
            env.selection()->setSelection(ids, ids.first());
    }
    // Changes the mode through the controller, past the combo, so that a test can see how the
    // panel reacts to an edit made elsewhere.
    void setWhiteBalance(int photo, WhiteBalanceMode mode)
    {
        develop()->apply(
            {env.ids.at(photo)}, [mode](pk::develop::DevelopSettings &s) { s.whiteBalance = mode; },
            QStringLiteral("White balance for the test"));
    }

    // The order of the members is the order of their lifetimes. The workspace is made first and
    // goes last, the toast list outlives the core whose context points to it, and the panel goes
    // before the core it was built on.
    pk::test::LibraryWorkspace env;
    QStringList toasts;
    LibraryCore core;
    PromptLog prompts;
    std::unique_ptr<QuickDevelopPanel> panel;
};

} // namespace

// Each test makes its own QuickDevelopEnv, so selection, settings and undo history start afresh.
// The preset store is the exception: what a test saves there can be met by others, so it has to be
// removed again.
class TestQuickDevelopPanel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { pk::test::useTestSettings(); }

    void stepButtons()
    {
        QuickDevelopEnv p;
        int found = 0;
        for (const char *name : kNames) {
            for (const char *direction : kDirections) {
                const QString objectName = QStringLiteral("quick%1%2").arg(QLatin1String(name), QLatin1String(direction));
                QPushButton *button = p.button(objectName);
                QVERIFY2(button, qPrintable(objectName));
                QVERIFY(button->autoRepeat());
                QCOMPARE(button->size(), QSize(34, 22));
                QCOMPARE(button->styleSheet(), QStringLiteral("QPushButton { padding: 0px; font-size: 13px; }"));
                ++found;
            }
        }
        QCOMPARE(found, 32);
        // The 32 step buttons plus Auto Tone and Reset All. The two combo boxes are no push
        // buttons and do not count.
        QCOMPARE(p.panel->findChildren<QPushButton *>().size(), 34);
        // The codes are the angle quotation marks, double for the big step and single for the
        // small one, pointing left for down and right for up.
        QCOMPARE(p.button(QStringLiteral("quickExposureDownBig"))->text(), QString(QChar(0x00AB)));
        QCOMPARE(p.button(QStringLiteral("quickExposureDown"))->text(), QString(QChar(0x2039)));
        QCOMPARE(p.button(QStringLiteral("quickExposureUp"))->text(), QString(QChar(0x203A)));
        QCOMPARE(p.button(QStringLiteral("quickExposureUpBig"))->text(), QString(QChar(0x00BB)));
        QVERIFY(p.button(QStringLiteral("quickAutoTone")));
        QCOMPARE(p.button(QStringLiteral("quickResetAll"))->toolTip(),
                 QStringLiteral("Reset every develop setting of the selected photos"));
    }

    void tooltips_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("tooltip");
        QTest::newRow("exposure up a third") << "quickExposureUp" << "Increase Exposure by 1/3 stop";
        QTest::newRow("exposure down a stop") << "quickExposureDownBig" << "Decrease Exposure by 1 stop";
        QTest::newRow("contrast down 20") << "quickContrastDownBig" << "Decrease Contrast by 20";
        QTest::newRow("contrast down 5") << "quickContrastDown" << "Decrease Contrast by 5";
        QTest::newRow("clarity up 5") << "quickClarityUp" << "Increase Clarity by 5";
        QTest::newRow("vibrance up 20") << "quickVibranceUpBig" << "Increase Vibrance by 20";
    }
    void tooltips()
    {
        QFETCH(QString, button);
        QFETCH(QString, tooltip);
        QuickDevelopEnv p;
        QCOMPARE(p.button(button)->toolTip(), tooltip);
    }

    // The setting number has a meaning only inside this test, where the lambda turns it into a
    // field. The delta doubles as the expected value because the settings start at 0.
    void stepsActOnEveryTarget_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("setting");
        QTest::addColumn<double>("delta");
        QTest::newRow("highlights down 20") << "quickHighlightsDownBig" << 2 << -20.0;
        QTest::newRow("shadows up 5") << "quickShadowsUp" << 3 << 5.0;
        QTest::newRow("whites down 5") << "quickWhitesDown" << 4 << -5.0;
        QTest::newRow("blacks up 20") << "quickBlacksUpBig" << 5 << 20.0;
        QTest::newRow("clarity up 5") << "quickClarityUp" << 7 << 5.0;
        QTest::newRow("vibrance down 20") << "quickVibranceDownBig" << 9 << -20.0;
    }
    void stepsActOnEveryTarget()
    {
        QFETCH(QString, button);
        QFETCH(int, setting);
        QFETCH(double, delta);
        QuickDevelopEnv p;
        // Photo 1 is the active one and photo 2 is merely selected. The step has to reach both,
        // and photo 0 shows that it goes no further.
        p.select({1, 2});
        QTest::mouseClick(p.button(button), Qt::LeftButton);
        // A number without a case of its own reads vibrance, so a new row for another setting
        // needs a new case as well.
        const auto value = [setting](const pk::develop::DevelopSettings &s) {
            switch (setting) {
            case 2:
                return s.highlights;
            case 3:
                return s.shadows;
            case 4:
                return s.whites;
            case 5:
                return s.blacks;
            case 7:
                return s.clarity;
            default:
                return s.vibrance;
            }
        };
        QCOMPARE(value(p.settings(1)), delta);
        QCOMPARE(value(p.settings(2)), delta);
        QCOMPARE(value(p.settings(0)), 0.0);
    }

    void exposureStepsAndClamp()
    {
        QuickDevelopEnv p;
        p.select({0, 1, 2});
        QTest::mouseClick(p.button(QStringLiteral("quickExposureUp")), Qt::LeftButton);
        for (int i : {0, 1, 2})
            QVERIFY(qFuzzyCompare(p.settings(i).exposure, 1.0 / 3.0));
        QCOMPARE(p.settings(3).exposure, 0.0);

        // From 1/3, one stop up gives 4/3, and a third down from there gives 1.
        QTest::mouseClick(p.button(QStringLiteral("quickExposureUpBig")), Qt::LeftButton);
        QTest::mouseClick(p.button(QStringLiteral("quickExposureDown")), Qt::LeftButton);
        QVERIFY(qFuzzyCompare(p.settings(0).exposure, 1.0));
        for (int n = 0; n < 5; ++n)
            QTest::mouseClick(p.button(QStringLiteral("quickExposureDownBig")), Qt::LeftButton);
        // Five stops down from 1 is -4. Adding and taking off thirds can leave a rounding error,
        // so the value is compared with a tolerance.
        for (int i : {0, 1, 2})
            QVERIFY2(qAbs(p.settings(i).exposure + 4.0) < 1e-9, qPrintable(QString::number(p.settings(i).exposure)));
        // The first click reaches -5 and the second would give -6, so it is the clamp that holds
        // the value.
        QTest::mouseClick(p.button(QStringLiteral("quickExposureDownBig")), Qt::LeftButton);
        QTest::mouseClick(p.button(QStringLiteral("quickExposureDownBig")), Qt::LeftButton);
        for (int i : {0, 1, 2})
            QCOMPARE(p.settings(i).exposure, -5.0);
    }

    void holdingTheButtonRepeatsUntilTheClamp()
    {
        QuickDevelopEnv p;
        p.select({0, 1});
        QPushButton *button = p.button(QStringLiteral("quickContrastUpBig"));
        QSignalSpy clicks(button, &QPushButton::clicked);
        // The press starts the button's repeat timer, which fires while QTRY_VERIFY runs the event
        // loop. Seven clicks of 20 would add up to 140, so at least two of them fall past the
        // limit of 100.
        QTest::mousePress(button, Qt::LeftButton);
        // Five steps of 20 reach 100; the repeats go on past it.
        QTRY_VERIFY(clicks.size() >= 7);
        QTest::mouseRelease(button, Qt::LeftButton);
        QCOMPARE(p.settings(0).contrast, 100.0);
        QCOMPARE(p.settings(1).contrast, 100.0);
    }

    void autoWhiteBalanceAndAutoTone()
    {
        QuickDevelopEnv p;
        // The automatic modes work from the picture files, so these have to be there before the
        // first request.
        p.env.writePhotoFiles(false);
        p.select({0, 1});
        QComboBox *combo = p.panel->whiteBalanceCombo();
        QCOMPARE(combo->currentText(), QStringLiteral("As Shot"));
        // The automatic edits finish after the key press or click has returned, so the test waits
        // for this signal before it reads any result. The spy is connected before the first
        // request goes out.
        QSignalSpy finished(p.develop(), &DevelopController::autoFinished);
        combo->setFocus();
        QTest::keyClick(combo, Qt::Key_Down);
        QCOMPARE(combo->currentText(), QStringLiteral("Auto"));
        QVERIFY(finished.wait(pk::test::kWaitMs));
        QCOMPARE(finished.first().first().value<pk::catalog::PhotoIds>(),
                 (pk::catalog::PhotoIds{p.env.ids.at(0), p.env.ids.at(1)}));
        QCOMPARE(p.settings(0).whiteBalance, WhiteBalanceMode::Auto);
        QCOMPARE(p.settings(1).whiteBalance, WhiteBalanceMode::Auto);
        QCOMPARE(p.settings(2).whiteBalance, WhiteBalanceMode::AsShot);
        QCOMPARE(p.env.catalog()->undoStack()->undoText(), QStringLiteral("Auto White Balance"));

        finished.clear();
        QTest::mouseClick(p.button(QStringLiteral("quickAutoTone")), Qt::LeftButton);
        QVERIFY(finished.wait(pk::test::kWaitMs));
        QCOMPARE(p.env.catalog()->undoStack()->undoText(), QStringLiteral("Auto Tone"));
    }

    void namedWhiteBalanceFromTheCombo()
    {
        QuickDevelopEnv p;
        p.select({2, 3});
        QComboBox *combo = p.panel->whiteBalanceCombo();
        combo->setFocus();
        // As Shot, Auto, Daylight, Cloudy, Shade, Tungsten.
        QTest::keyClick(combo, Qt::Key_End);
        QCOMPARE(combo->currentText(), QStringLiteral("Custom"));
        QCOMPARE(p.settings(2).whiteBalance, WhiteBalanceMode::Custom);
        // End went to the last item, Custom. Three steps up pass Flash and Fluorescent and stop at
        // Tungsten. A key press applies its mode at once, as the check on Custom has shown.
        QTest::keyClick(combo, Qt::Key_Up);
        QTest::keyClick(combo, Qt::Key_Up);
        QTest::keyClick(combo, Qt::Key_Up);
        QCOMPARE(combo->currentText(), QStringLiteral("Tungsten"));
        QCOMPARE(p.settings(2).whiteBalance, WhiteBalanceMode::Tungsten);
        QCOMPARE(p.settings(3).whiteBalance, WhiteBalanceMode::Tungsten);
        // A named mode brings its colour temperature with it. Photo 3 is selected but not active,
        // so the value was written to the whole selection.
        QCOMPARE(p.settings(3).temperature, 2850.0);
        QCOMPARE(p.env.catalog()->undoStack()->undoText(), QStringLiteral("White Balance"));
    }

    // The numbers are WhiteBalanceMode values, cast in the test, so the rows have to be kept in
    // step with the enum and with the combo's texts.
    void whiteBalanceFollowsTheActivePhoto_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("text");
        QTest::newRow("daylight") << 2 << "Daylight";
        QTest::newRow("cloudy") << 3 << "Cloudy";
        QTest::newRow("shade") << 4 << "Shade";
        QTest::newRow("fluorescent") << 6 << "Fluorescent";
        QTest::newRow("flash") << 7 << "Flash";
        QTest::newRow("custom") << 8 << "Custom";
    }
    void whiteBalanceFollowsTheActivePhoto()
    {
        QFETCH(int, mode);
        QFETCH(QString, text);
        QuickDevelopEnv p;
        QComboBox *combo = p.panel->whiteBalanceCombo();
        // QComboBox emits activated for a choice made by the user and not for a change made by
        // code, so the spy stays empty as long as the panel merely follows.
        QSignalSpy activated(combo, &QComboBox::activated);
        p.setWhiteBalance(1, WhiteBalanceMode(mode));
        p.select({0});
        QCOMPARE(combo->currentText(), QStringLiteral("As Shot"));
        p.select({1});
        QCOMPARE(combo->currentText(), text);
        // A develop change of the active photo is followed at once.
        p.setWhiteBalance(1, WhiteBalanceMode::Tungsten);
        QCOMPARE(combo->currentText(), QStringLiteral("Tungsten"));
        p.select({0});
        QCOMPARE(combo->currentText(), QStringLiteral("As Shot"));
        // Following the photo is no edit.
        QCOMPARE(activated.size(), 0);
        QCOMPARE(p.settings(0).whiteBalance, WhiteBalanceMode::AsShot);
    }

    void aModeTheComboLacksShowsAsShot()
    {
        QuickDevelopEnv p;
        // With Tungsten on photo 0 the combo shows something else first. As Shot for photo 1 is
        // then a real change and not just what the combo stood at from the start.
        p.setWhiteBalance(0, WhiteBalanceMode::Tungsten);
        pk::catalog::PhotoRecord record = p.env.catalog()->photo(p.env.ids.at(1));
        record.developSettings = QByteArray("{\"whiteBalance\": \"moonlight\", \"exposure\": 0.5}");
        QVERIFY(p.env.catalog()->updatePhoto(record));
        // The stored settings are read, the unknown mode as the default.
        QCOMPARE(p.settings(1).exposure, 0.5);
        p.select({0});
        QCOMPARE(p.panel->whiteBalanceCombo()->currentText(), QStringLiteral("Tungsten"));
        p.select({1});
        QCOMPARE(p.panel->whiteBalanceCombo()->currentText(), QStringLiteral("As Shot"));
    }

    void enabledOnlyWithAnActivePhoto()
    {
        QuickDevelopEnv p;
        QVERIFY(!p.panel->isEnabled());
        p.select({0});
        QVERIFY(p.panel->isEnabled());
        p.select({});
        QVERIFY(!p.panel->isEnabled());
        p.select({0});
        // Photo 0 has just been selected, so it is the lost context alone that disables the panel.
        p.core.setContext(pk::ui::ModuleContext());
        QVERIFY(!p.panel->isEnabled());
        // Without a preset store only the item that invites a choice is left.
        QCOMPARE(p.panel->presetCombo()->count(), 1);
    }

    void presets()
    {
        QuickDevelopEnv p;
        pk::services::JsonPresetStore *store = p.env.workspace->presetStore()->developPresets();
        const QList<pk::services::Preset> builtins = store->presets();
        QVERIFY(!builtins.isEmpty());
        // A group of its own: other tests leave presets in the same store.
        const QString id = store->save(QStringLiteral("Quick Panel Test"), QStringLiteral("Warm"),
                                       QJsonObject{{QStringLiteral("exposure"), 0.5}});
        QVERIFY2(!id.isEmpty(), qPrintable(store->lastError()));
        // Made elsewhere: the combo waits for the next context.
        QComboBox *combo = p.panel->presetCombo();
        QVERIFY(combo->findData(id) < 0);
        p.core.setContext(p.env.context(&p.toasts));
        const int index = combo->findData(id);
        QVERIFY(index > 0);
        QCOMPARE(combo->itemText(index), QStringLiteral("Quick Panel Test  \u203a  Warm"));
        // QComboBox marks a separator item with this accessible description. Warm is the only
        // preset of its group, so the separator comes right before it.
        QCOMPARE(combo->itemData(index - 1, Qt::AccessibleDescriptionRole).toString(), QStringLiteral("separator"));
        QCOMPARE(combo->itemText(0), QStringLiteral("Choose a preset…"));
        QCOMPARE(combo->currentIndex(), 0);
        QCOMPARE(combo->maxVisibleItems(), 24);
        QCOMPARE(combo->sizeAdjustPolicy(), QComboBox::AdjustToMinimumContentsLengthWithIcon);

        // One separator a group, the group and name in each item.
        QStringList groups;
        // Counts the runs of equal group names, which is the number of groups as long as the store
        // lists the presets of a group together.
        for (const pk::services::Preset &preset : store->presets()) {
            if (groups.isEmpty() || groups.last() != preset.group)
                groups << preset.group;
        }
        int separators = 0;
        for (int i = 0; i < combo->count(); ++i) {
            if (combo->itemData(i, Qt::AccessibleDescriptionRole).toString() == QLatin1String("separator"))
                ++separators;
        }
        QCOMPARE(separators, groups.size());
        // The inviting item is at 0, the first group's separator at 1 and its first preset at 2,
        // hence the index 2 below. Three presets in two groups would make 1 + 2 + 3 = 6 items.
        QCOMPARE(combo->count(), 1 + separators + int(store->presets().size()));
        const pk::services::Preset first = store->presets().first();
        QCOMPARE(combo->itemText(2), QStringLiteral("%1  \u203a  %2").arg(first.group, first.name));
        QCOMPARE(combo->itemData(2).toString(), first.id);

        // Choosing applies it and goes back to the first item.
        p.select({0, 4});
        combo->setFocus();
        // From the item before the separator, one step down skips it.
        combo->setCurrentIndex(index - 2);
        // setCurrentIndex does not emit activated, so moving to index - 2 applied nothing, and the
        // single toast below confirms it. The key press then goes past the separator at index - 1
        // and lands on Warm, which is applied to both selected photos.
        QTest::keyClick(combo, Qt::Key_Down);
        QCOMPARE(p.settings(0).exposure, 0.5);
        QCOMPARE(p.settings(4).exposure, 0.5);
        QCOMPARE(p.settings(1).exposure, 0.0);
        QCOMPARE(p.toasts, QStringList{QStringLiteral("Applied \"Warm\" to 2 photos")});
        QCOMPARE(combo->currentIndex(), 0);
        QVERIFY(store->remove(id));
    }

    void resetAllAsks()
    {
        QuickDevelopEnv p;
        p.select({0, 1});
        QTest::mouseClick(p.button(QStringLiteral("quickExposureUpBig")), Qt::LeftButton);
        QCOMPARE(p.settings(1).exposure, 1.0);
        // No answer is set for the prompt yet, so the reset is asked for but not carried out, and
        // the exposure stays at 1.
        QTest::mouseClick(p.button(QStringLiteral("quickResetAll")), Qt::LeftButton);
        QCOMPARE(p.prompts.ids, QStringList{QStringLiteral("resetSettings")});
        QCOMPARE(p.settings(1).exposure, 1.0);
        p.prompts.answers.insert(QStringLiteral("resetSettings"), {{QStringLiteral("accepted"), true}});
        QTest::mouseClick(p.button(QStringLiteral("quickResetAll")), Qt::LeftButton);
        QCOMPARE(p.settings(0).exposure, 0.0);
        QCOMPARE(p.settings(1).exposure, 0.0);
        QCOMPARE(p.toasts.last(), QStringLiteral("Reset the settings of 2 photos"));
    }
};

PK_TEST_CLASS(TestQuickDevelopPanel)
#include "tst_quickdeveloppanel.moc"
