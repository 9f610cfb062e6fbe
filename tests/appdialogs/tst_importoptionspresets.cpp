// Import presets in the import dialog: saving under escaped names, the list
// and its order, applying (move kept), "None", and stored texts that are no
// JSON object or are gone.
#include "importdialogfixture.h"

#include "ui/appdialogs/importoptions.h"

#include <QJsonDocument>
#include <QLineEdit>

using pk::services::ImportOptions;
using pk::test::ImportFixture;
using pk::ui::ImportDialog;

namespace {

// Each preset is one string value in this group, with the escaped name as its key and the compact
// JSON of the options as its text.
const QString kPresetGroup = QStringLiteral("import/presets");

QComboBox *presetCombo(const ImportDialog &dialog)
{
    return pk::test::child<QComboBox>(&dialog, "import.preset");
}

// The texts come in display order and include the fixed first item "None", so a list with one
// preset has two entries.
QStringList comboTexts(const QComboBox *combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts.append(combo->itemText(i));
    return texts;
}

// childKeys() returns only the keys directly in the group. A name stored with a bare slash would
// land in a subgroup and be absent here, which is how the tests notice missing escaping.
QStringList storedKeys()
{
    QSettings settings;
    settings.beginGroup(kPresetGroup);
    return settings.childKeys();
}

// Comparing this text compares every option at once, so a test need not list the fields.
QByteArray compactOptions(const ImportOptions &options)
{
    return QJsonDocument(pk::ui::importOptionsToJson(options)).toJson(QJsonDocument::Compact);
}

// Answers the next name prompt; records its title and label.
struct NamePrompt
{
    QString answer;
    // Set to false to act as a user who cancels; the answer is then ignored.
    bool accepted = true;
    QStringList asked;

    NamePrompt()
    {
        // The handler keeps a pointer to this object. It must stay in scope and must not be copied
        // or moved away while a dialog can still ask for a name.
        pk::ui::setTextPromptHandler([this](QWidget *, const QString &title, const QString &label,
                                            const QString &) -> std::optional<QString> {
            // The request is recorded before the answer is chosen, so a cancelled prompt counts
            // too.
            asked.append(title + QLatin1Char('|') + label);
            // No value means cancelled, while an empty string means accepted with nothing typed.
            // The blank-name test needs the two kept apart.
            if (!accepted)
                return std::nullopt;
            return answer;
        });
    }
};

void clickSave(const ImportDialog &dialog)
{
    QTest::mouseClick(pk::test::child<QPushButton>(&dialog, "import.savePreset"), Qt::LeftButton);
}

// Waits until the window is really on screen, since simulated clicks and isVisible() checks depend
// on that. Callers wrap it in QVERIFY so that a window that never appears ends the test there.
bool shown(ImportDialog &dialog)
{
    dialog.show();
    return QTest::qWaitForWindowExposed(&dialog);
}

// Builds options that are easy to tell from the defaults. Subfolder 2 is "custom", and the custom
// subfolder text serves as the marker that shows which set of options a dialog holds.
ImportOptions marked(int mode, const QString &subfolder)
{
    ImportOptions options;
    options.mode = mode;
    options.destinationRoot = QStringLiteral("/photos");
    options.subfolder = 2;
    options.customSubfolder = subfolder;
    options.keywords = QStringList{"Preset"};
    return options;
}

} // namespace

// The tests drive a real dialog and check both its list and the settings beneath it. The fixture
// is created first, then the prompt, then the dialog. Locals are destroyed in reverse, so the
// dialog goes before the workspace it was given and before the prompt that answers it.
class TestImportPresets : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The typed text is trimmed and then escaped for the key, while the list shows the trimmed,
    // unescaped name. "50% off" gives the key "50%25 off" but still reads "50% off".
    void savedUnderEscapedNames_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("name");
        QTest::newRow("blanks around") << "  Trip  " << "Trip" << "Trip";
        QTest::newRow("slash") << "a/b" << "a%2Fb" << "a/b";
        QTest::newRow("backslash") << "a\\b" << "a%5Cb" << "a\\b";
        QTest::newRow("percent") << "50% off" << "50%25 off" << "50% off";
        QTest::newRow("only slashes") << "//" << "%2F%2F" << "//";
    }
    void savedUnderEscapedNames()
    {
        QFETCH(QString, typed);
        QFETCH(QString, key);
        QFETCH(QString, name);
        ImportFixture f;
        NamePrompt prompt;
        prompt.answer = typed;
        const ImportOptions options = marked(1, QStringLiteral("Marker"));
        {
            // This dialog lives only in the inner block. The second one below starts fresh, so
            // whatever it lists must have come from the settings.
            ImportDialog dialog(f.workspace.get());
            QVERIFY(shown(dialog));
            dialog.setOptions(options);
            clickSave(dialog);
            QCOMPARE(prompt.asked, QStringList{"Save Import Preset|Preset name:"});
            QCOMPARE(storedKeys(), QStringList{key});
            QCOMPARE(comboTexts(presetCombo(dialog)), (QStringList{"None", name}));
            // Saving also selects the new preset, which sits at index 1 after "None".
            QCOMPARE(presetCombo(dialog)->currentIndex(), 1);
            QCOMPARE(QSettings().value(kPresetGroup + QLatin1Char('/') + key).toString().toUtf8(), compactOptions(options));
        }

        ImportDialog dialog(f.workspace.get());
        QVERIFY(shown(dialog));
        QCOMPARE(comboTexts(presetCombo(dialog)), (QStringList{"None", name}));
        // Opening a dialog lists the presets but applies none. The marker is absent at this point,
        // so its arrival after the choice is due to the preset.
        QCOMPARE(dialog.importOptions().customSubfolder, QString());
        pk::test::chooseItem(presetCombo(dialog), 1);
        QCOMPARE(compactOptions(dialog.importOptions()), compactOptions(options));
        // Takes the name as shown, for example "a/b", and not the stored key "a%2Fb".
        QVERIFY(dialog.applyImportPreset(name));
    }

    void blankOrCancelledNameSavesNothing_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("blanks") << "   " << true;
        QTest::newRow("empty") << "" << true;
        QTest::newRow("cancelled") << "Trip" << false;
    }
    // Blanks are trimmed to nothing and then treated like an empty name. The prompt is asked once
    // and not repeated, and neither the settings nor the list change.
    void blankOrCancelledNameSavesNothing()
    {
        QFETCH(QString, typed);
        QFETCH(bool, accepted);
        ImportFixture f;
        NamePrompt prompt;
        prompt.answer = typed;
        prompt.accepted = accepted;
        ImportDialog dialog(f.workspace.get());
        QVERIFY(shown(dialog));
        clickSave(dialog);
        QCOMPARE(prompt.asked.size(), 1);
        QCOMPARE(storedKeys(), QStringList());
        QCOMPARE(comboTexts(presetCombo(dialog)), QStringList{"None"});
    }

    // Saving under a name already in use replaces the stored text, with no second prompt about it
    // and no second list item.
    void savingAgainOverwrites()
    {
        ImportFixture f;
        NamePrompt prompt;
        prompt.answer = QStringLiteral("Trip");
        ImportDialog dialog(f.workspace.get());
        QVERIFY(shown(dialog));
        dialog.setOptions(marked(1, QStringLiteral("First")));
        clickSave(dialog);
        dialog.setOptions(marked(1, QStringLiteral("Second")));
        clickSave(dialog);
        QCOMPARE(storedKeys(), QStringList{"Trip"});
        QCOMPARE(comboTexts(presetCombo(dialog)), (QStringList{"None", "Trip"}));
        // Back to the defaults first, so that "Second" can only come from the stored preset and
        // not from the options set before the last save.
        dialog.setOptions(ImportOptions());
        pk::test::chooseItem(presetCombo(dialog), 1);
        QCOMPARE(dialog.importOptions().customSubfolder, QStringLiteral("Second"));
    }

    // A preset may even be called "None"; it is its own item after the first.
    void presetNamedNone()
    {
        ImportFixture f;
        NamePrompt prompt;
        prompt.answer = QStringLiteral("None");
        ImportDialog dialog(f.workspace.get());
        QVERIFY(shown(dialog));
        dialog.setOptions(marked(1, QStringLiteral("Named")));
        clickSave(dialog);
        QCOMPARE(comboTexts(presetCombo(dialog)), (QStringList{"None", "None"}));
        // Both items read "None", so only the position tells them apart: index 0 is the fixed
        // entry and index 1 the preset. Looking items up by text would find the wrong one.
        QCOMPARE(presetCombo(dialog)->currentIndex(), 1);
        dialog.setOptions(ImportOptions());
        pk::test::chooseItem(presetCombo(dialog), 1);
        QCOMPARE(dialog.importOptions().customSubfolder, QStringLiteral("Named"));
    }

    void listedIgnoringCase()
    {
        ImportFixture f;
        QSettings settings;
        // The keys are written directly in their escaped form, in mixed order, without going
        // through a save.
        for (const QString &key : QStringList{"beta", "Alpha", "gamma", "a%2Fz", "Beta"})
            settings.setValue(kPresetGroup + QLatin1Char('/') + key, QStringLiteral("{}"));
        settings.sync();
        ImportDialog dialog(f.workspace.get());
        // The list is sorted by name without regard to case, so "Alpha" comes before "beta". Names
        // equal apart from case are both kept, here with "Beta" ahead of "beta". The dialog was
        // not shown, so the list is already filled by the constructor.
        QCOMPARE(comboTexts(presetCombo(dialog)), (QStringList{"None", "a/z", "Alpha", "Beta", "beta", "gamma"}));
    }

    void presetKeepsMove()
    {
        ImportFixture f;
        NamePrompt prompt;
        prompt.answer = QStringLiteral("Mover");
        {
            ImportDialog dialog(f.workspace.get());
            QVERIFY(shown(dialog));
            pk::test::chooseMode(dialog, 2);
            clickSave(dialog);
        }
        ImportDialog dialog(f.workspace.get());
        QVERIFY(shown(dialog));
        // A new dialog starts with mode 0 even though a preset with mode 2 is stored. Only
        // choosing the preset brings "move" back.
        QCOMPARE(dialog.importOptions().mode, 0);
        pk::test::chooseItem(presetCombo(dialog), 1);
        QCOMPARE(dialog.importOptions().mode, 2);
        // Applying must update what the user sees as well as the options: the mode control, its
        // hint and the destination field all have to follow.
        QCOMPARE(pk::test::child<pk::ui::SegmentedControl>(&dialog, "import.mode")->currentIndex(), 2);
        QCOMPARE(pk::test::child<QLabel>(&dialog, "import.modeHint")->text(),
                 QStringLiteral("The files are moved; each one leaves the source only after its copy is verified."));
        QVERIFY(pk::test::child<QLineEdit>(&dialog, "import.destinationRoot")->isVisible());
    }

    void choosingNoneChangesNothing()
    {
        ImportFixture f;
        NamePrompt prompt;
        prompt.answer = QStringLiteral("P");
        ImportDialog dialog(f.workspace.get());
        QVERIFY(shown(dialog));
        dialog.setOptions(marked(1, QStringLiteral("One")));
        clickSave(dialog);
        // The options now differ from both the saved preset and the defaults. Choosing "None" must
        // leave them as they are, so applying "P" again or resetting would each be noticed.
        dialog.setOptions(marked(2, QStringLiteral("Two")));
        const QByteArray before = compactOptions(dialog.importOptions());
        pk::test::chooseItem(presetCombo(dialog), 0);
        QCOMPARE(presetCombo(dialog)->currentIndex(), 0);
        QCOMPARE(compactOptions(dialog.importOptions()), before);
    }

    // A text that is no JSON object still applies: it reads as an empty object, and that gives the
    // defaults. Only an empty text counts as no preset and is refused.
    void storedTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("applies");
        QTest::newRow("an array") << QStringLiteral("[1]") << true;
        QTest::newRow("not JSON") << QStringLiteral("{\"mode\":") << true;
        QTest::newRow("a string") << QStringLiteral("\"copy\"") << true;
        QTest::newRow("empty object") << QStringLiteral("{}") << true;
        QTest::newRow("empty text") << QString() << false;
    }
    void storedTexts()
    {
        QFETCH(QString, text);
        QFETCH(bool, applies);
        ImportFixture f;
        QSettings().setValue(kPresetGroup + QStringLiteral("/Stored"), text);
        ImportDialog dialog(f.workspace.get());
        QVERIFY(shown(dialog));
        // The list is built from the keys alone, so even a preset with an empty text is shown.
        QCOMPARE(comboTexts(presetCombo(dialog)), (QStringList{"None", "Stored"}));
        // These options differ from the defaults, so the last comparison can tell a preset that
        // was applied from one that was refused.
        const ImportOptions before = marked(2, QStringLiteral("Before"));
        dialog.setOptions(before);
        QCOMPARE(dialog.applyImportPreset(QStringLiteral("Stored")), applies);
        // The defaults as they are: no Pictures folder in place of the root.
        QCOMPARE(compactOptions(dialog.importOptions()), compactOptions(applies ? ImportOptions() : before));
    }

    void missingPresetChangesNothing()
    {
        ImportFixture f;
        ImportDialog dialog(f.workspace.get());
        const ImportOptions before = marked(1, QStringLiteral("Kept"));
        dialog.setOptions(before);
        QVERIFY(!dialog.applyImportPreset(QStringLiteral("Gone")));
        // A name that needs escaping is refused like any other unknown name. Both calls return
        // false and leave the options untouched, and neither needs the dialog to be shown.
        QVERIFY(!dialog.applyImportPreset(QStringLiteral("a/b")));
        QCOMPARE(compactOptions(dialog.importOptions()), compactOptions(before));
    }
};

PK_TEST_CLASS(TestImportPresets)
#include "tst_importoptionspresets.moc"
