// The export dialog's presets panel: the list with its headers and ticks,
// loading, adding, updating and removing presets, store refusals, and the
// settings one export run uses.
#include "exportdialogfixture.h"
#include "modalhelper.h"
#include "testmain.h"

#include <QFile>
#include <QInputDialog>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

using pk::services::ExportSettings;
using pk::ui::ExportDialog;
using namespace pk::test;

namespace {

// Header rows are part of the result, because the list holds them as ordinary items between the
// presets.
QStringList rowTexts(const QListWidget *list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts.append(list->item(i)->text());
    return texts;
}

// Everything not set here keeps its ExportSettings default, so a preset built this way has quality
// 90 and exports into a folder. An empty folder stands for a preset without a location of its own.
ExportSettings folderSettings(const QString &folder, const QString &subfolder = QString())
{
    ExportSettings s;
    s.folder = folder;
    s.subfolder = subfolder;
    return s;
}

QPushButton *button(const QObject *dialog, const char *name)
{
    return control<QPushButton>(dialog, name);
}

} // namespace

// Qt Test runs each private slot as a test of its own. A test builds a fresh fixture, so its store
// starts with the five built-in presets, and saves its presets before it constructs the dialog,
// which fills the list at that point. Tests that click or check visibility show the dialog and
// wait for exposure first. Ticks choose what an export run uses; the selected row is what Update
// and Remove act on.
class TestExportDialogPresets : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void listHasHeadersAndGroups()
    {
        ExportDialogFixture fixture;
        // The grouped preset is saved before the one without a group, yet the expected list has
        // Loose first, so the order tested is the list's own and not the order of saving.
        QVERIFY(!fixture.exportStore()->save(QStringLiteral("Alpha"), QStringLiteral("A1"),
                                             ExportSettings().toJson()).isEmpty());
        QVERIFY(!fixture.exportStore()->save(QString(), QStringLiteral("Loose"), ExportSettings().toJson()).isEmpty());
        ExportDialog dialog(fixture.workspace.get(), {});
        const QListWidget *list = presetList(&dialog);
        QStringList expected{QStringLiteral("Built-in")};
        for (const auto &[name, settings] : ExportSettings::builtInPresets())
            expected.append(name);
        // Pins one header plus five built-in presets. The row numbers below depend on it: 0 is the
        // Built-in header, 1 to 5 its presets, 6 the User Presets header, 7 Loose, 8 the Alpha
        // header and 9 A1.
        QCOMPARE(expected.size(), 6);
        expected << QStringLiteral("User Presets") << QStringLiteral("Loose") << QStringLiteral("Alpha")
                 << QStringLiteral("A1");
        QCOMPARE(rowTexts(list), expected);
        // Headers carry no check state at all, which is different from being unchecked: an item
        // view draws a box as soon as the role holds a valid value. Their id, kept in UserRole +
        // 1, is empty.
        for (int row : {0, 6, 8}) {
            const QListWidgetItem *header = list->item(row);
            QCOMPARE(header->flags(), Qt::ItemFlags(Qt::NoItemFlags));
            QVERIFY(!header->data(Qt::CheckStateRole).isValid());
            QVERIFY(header->data(Qt::UserRole + 1).toString().isEmpty());
        }
        // Rows 1 and 5 are the first and last built-in presets, 7 and 9 the user presets, so row <
        // 6 picks the expected id prefix.
        for (int row : {1, 5, 7, 9}) {
            const QListWidgetItem *item = list->item(row);
            QCOMPARE(item->flags(), Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
            QCOMPARE(item->checkState(), Qt::Unchecked);
            QVERIFY(item->data(Qt::UserRole + 1).toString().startsWith(row < 6 ? QLatin1String("builtin.")
                                                                                : QLatin1String("user:")));
        }
        // With no current row there is nothing to update or remove, so both buttons start
        // disabled.
        QVERIFY(!list->currentItem());
        QVERIFY(!button(&dialog, "export.updatePreset")->isEnabled());
        QVERIFY(!button(&dialog, "export.removePreset")->isEnabled());
    }

    // Opening must restore the settings of the previous export and leave the presets alone. A row
    // that became current by itself could load its preset over them.
    void openingLoadsNoPreset()
    {
        ExportDialogFixture fixture;
        ExportSettings previous = folderSettings(QStringLiteral("/data/previous"));
        previous.quality = 55;
        // Stored before the dialog is built so that it is there to be read on opening. Quality 55
        // and the folder differ from the defaults, so a dialog that ignored the stored value would
        // fail the comparison.
        QSettings().setValue(QStringLiteral("export/previous"), QString::fromUtf8(jsonText(previous)));
        ExportDialog dialog(fixture.workspace.get(), {});
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Exposure alone is not enough here. Keyboard focus arrives with activation, and a Qt item
        // view that gains focus without a current item can make its first enabled row current,
        // which is what the next check rules out.
        QTRY_VERIFY(dialog.isActiveWindow());
        QVERIFY(!presetList(&dialog)->currentItem());
        QCOMPARE(jsonText(dialog.settings()), jsonText(previous));
        QVERIFY(!button(&dialog, "export.updatePreset")->isEnabled());
    }

    void headersCannotBeSelectedOrTicked()
    {
        ExportDialogFixture fixture;
        ExportDialog dialog(fixture.workspace.get(), {});
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QListWidget *list = presetList(&dialog);
        // A real preset is selected first so that the click on the header has a selection it could
        // wrongly replace or clear.
        clickRow(list, list->item(2));
        const QString chosen = dialog.selectedPresetId();
        QVERIFY(chosen.startsWith(QLatin1String("builtin.")));
        clickRow(list, list->item(0));
        QCOMPARE(dialog.selectedPresetId(), chosen);
        QVERIFY(!list->item(0)->isSelected());
        // Selecting from code does not pass through mouse handling, so this checks that the item's
        // missing selectable flag is enough by itself.
        list->item(0)->setSelected(true);
        QVERIFY(!list->item(0)->isSelected());
        QVERIFY(dialog.checkedPresetIds().isEmpty());
    }

    void updateAndRemoveOnlyForUserPresets()
    {
        ExportDialogFixture fixture;
        const QString user =
            fixture.exportStore()->save(QStringLiteral("Mine"), QStringLiteral("Trip"), ExportSettings().toJson());
        ExportDialog dialog(fixture.workspace.get(), {});
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QListWidget *list = presetList(&dialog);
        clickRow(list, list->item(1));
        QVERIFY(dialog.selectedPresetId().startsWith(QLatin1String("builtin.")));
        QVERIFY(!button(&dialog, "export.updatePreset")->isEnabled());
        QVERIFY(!button(&dialog, "export.removePreset")->isEnabled());
        // Disabled buttons do not stop a direct call, so both methods must refuse a built-in
        // preset themselves and return false.
        QVERIFY(!dialog.updatePreset());
        QVERIFY(!dialog.removePreset());
        // Five built-in presets plus Trip: the refused calls neither removed nor added one.
        QCOMPARE(fixture.exportStore()->presets().size(), 6);
        clickRow(list, dialog.findPresetItem(user));
        QCOMPARE(dialog.selectedPresetId(), user);
        QVERIFY(button(&dialog, "export.updatePreset")->isEnabled());
        QVERIFY(button(&dialog, "export.removePreset")->isEnabled());
    }

    // A user preset's id is "user:", the group, a slash and the name, compared exactly. The test
    // below saves Trip in group Mine for each row, so only that spelling is found.
    void findPresetItem_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("found");
        QTest::newRow("a built-in") << QStringLiteral("builtin.export.original") << true;
        QTest::newRow("a user preset") << QStringLiteral("user:Mine/Trip") << true;
        QTest::newRow("letter case counts") << QStringLiteral("user:mine/trip") << false;
        // Header rows carry an empty id, so a plain comparison of ids would return the first
        // header here. An empty id must find nothing.
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("unknown") << QStringLiteral("user:Mine/Else") << false;
    }
    void findPresetItem()
    {
        QFETCH(QString, id);
        QFETCH(bool, found);
        ExportDialogFixture fixture;
        fixture.exportStore()->save(QStringLiteral("Mine"), QStringLiteral("Trip"), ExportSettings().toJson());
        ExportDialog dialog(fixture.workspace.get(), {});
        const QListWidgetItem *item = dialog.findPresetItem(id);
        QCOMPARE(item != nullptr, found);
        if (item)
            QCOMPARE(item->data(Qt::UserRole + 1).toString(), id);
    }

    void addingKeepsTicksAndControls()
    {
        ExportDialogFixture fixture;
        ExportDialog dialog(fixture.workspace.get(), {});
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QString builtin = QStringLiteral("builtin.export.original");
        // The ticked preset is not the one about to be added, so the test can tell a tick that was
        // kept from one the new row might have received.
        QVERIFY(tick(dialog, builtin));
        ExportSettings mine = folderSettings(QStringLiteral("/data/out"), QStringLiteral("web"));
        mine.quality = 61;
        dialog.setSettings(mine);
        // The snapshot comes from the dialog and not from mine, so the later comparisons measure
        // only what adding a preset changed.
        const QByteArray before = jsonText(dialog.settings());

        QString proposed;
        // The answer has to be arranged before the click: the prompt is modal, and the click
        // returns only once it has been closed. That is also why proposed can be read straight
        // after the click.
        answerNextModal([&proposed](QWidget *modal) {
            auto *prompt = qobject_cast<QInputDialog *>(modal);
            // Inside the lambda a failed QVERIFY returns from the lambda only. The test is still
            // marked as failed, but the test function itself carries on after the click.
            QVERIFY(prompt);
            QCOMPARE(prompt->windowTitle(), QStringLiteral("New Export Preset"));
            QCOMPARE(prompt->labelText(), QStringLiteral("Preset name:"));
            proposed = prompt->textValue();
            // The blanks around the name must be trimmed: the id expected below ends in "/Trip".
            prompt->setTextValue(QStringLiteral("  Trip  "));
            prompt->accept();
        });
        QTest::mouseClick(button(&dialog, "export.addPreset"), Qt::LeftButton);
        QCOMPARE(proposed, QStringLiteral("My preset"));
        // The prompt asks for a name only, so the preset goes into the group called User Presets.
        // That name is part of the id.
        const QString id = QStringLiteral("user:User Presets/Trip");
        QCOMPARE(dialog.selectedPresetId(), id);
        QCOMPARE(dialog.checkedPresetIds(), QStringList{builtin});
        // The new preset becomes the selected row, and this must not alter the controls.
        QCOMPARE(jsonText(dialog.settings()), before);
        const pk::services::Preset stored = fixture.exportStore()->preset(id);
        QCOMPARE(stored.group, QStringLiteral("User Presets"));
        // The stored JSON is read back through ExportSettings and written out again, so both sides
        // have the same form and only real differences in value count.
        QCOMPARE(jsonText(ExportSettings::fromJson(stored.settings)), before);
        QVERIFY(button(&dialog, "export.updatePreset")->isEnabled());
        QVERIFY(messageText(&dialog).isEmpty());
    }

    void cancelledOrBlankNameAddsNothing_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::addColumn<QString>("name");
        // The name is a valid one, so cancelling is the only thing that can keep the preset from
        // being added.
        QTest::newRow("cancelled") << false << QStringLiteral("Trip");
        // Trimming turns the four blanks into an empty name, which must be treated like the empty
        // row below even though the prompt was accepted.
        QTest::newRow("blanks") << true << QStringLiteral("    ");
        QTest::newRow("empty") << true << QString();
    }
    void cancelledOrBlankNameAddsNothing()
    {
        QFETCH(bool, accept);
        QFETCH(QString, name);
        ExportDialogFixture fixture;
        ExportDialog dialog(fixture.workspace.get(), {});
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        answerNextModal([accept, name](QWidget *modal) {
            auto *prompt = qobject_cast<QInputDialog *>(modal);
            QVERIFY(prompt);
            prompt->setTextValue(name);
            if (accept)
                prompt->accept();
            else
                prompt->reject();
        });
        QTest::mouseClick(button(&dialog, "export.addPreset"), Qt::LeftButton);
        QCOMPARE(fixture.exportStore()->presets().size(), 5);
        // Six rows are the Built-in header and its five presets. The User Presets header does not
        // appear while there are no user presets.
        QCOMPARE(presetList(&dialog)->count(), 6);
        QVERIFY(messageText(&dialog).isEmpty());
    }

    void addingTheSameNameReplaces()
    {
        ExportDialogFixture fixture;
        ExportDialog dialog(fixture.workspace.get(), {});
        dialog.setSettings(folderSettings(QStringLiteral("/data/one")));
        const QString first = dialog.addPreset(QStringLiteral("Trip"));
        dialog.setSettings(folderSettings(QStringLiteral("/data/two")));
        const QString second = dialog.addPreset(QStringLiteral("Trip"));
        // Group and name make the id, so the second call writes to the same preset. The store then
        // holds five built-in presets plus one, with the second folder, and not two Trips.
        QCOMPARE(second, first);
        QCOMPARE(fixture.exportStore()->presets().size(), 6);
        QCOMPARE(ExportSettings::fromJson(fixture.exportStore()->preset(first).settings).folder,
                 QStringLiteral("/data/two"));
    }

    // The folder field follows two rules when a preset is loaded. A preset that exports to a
    // folder but names none leaves the dialog's folder in place; one that exports beside the
    // original empties the field, since it needs no folder.
    void selectingLoadsThePreset_data()
    {
        QTest::addColumn<QString>("destination");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("shown");
        QTest::newRow("no folder: the dialog's stays") << "folder" << QString() << "/data/dialog";
        QTest::newRow("a folder of its own") << "folder" << "/data/preset" << "/data/preset";
        QTest::newRow("same folder as the original, no folder: emptied")
            << "same_as_original" << QString() << QString();
    }
    void selectingLoadsThePreset()
    {
        QFETCH(QString, destination);
        QFETCH(QString, folder);
        QFETCH(QString, shown);
        ExportDialogFixture fixture;
        // The JSON is written by hand so that the destination is given by its stored name. Quality
        // 42 is not the default, so it shows that the preset was really loaded even in the row
        // where the folder stays.
        QJsonObject settings{{QStringLiteral("destination"), destination},
                             {QStringLiteral("folder"), folder},
                             {QStringLiteral("quality"), 42}};
        const QString id = fixture.exportStore()->save(QStringLiteral("Mine"), QStringLiteral("P"), settings);
        ExportDialog dialog(fixture.workspace.get(), {});
        // Set before the click, because the first row expects this folder to survive loading the
        // preset.
        dialog.setSettings(folderSettings(QStringLiteral("/data/dialog")));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        clickRow(presetList(&dialog), dialog.findPresetItem(id));
        QCOMPARE(control<QLineEdit>(&dialog, "export.folder")->text(), shown);
        QCOMPARE(control<QSpinBox>(&dialog, "export.quality")->value(), 42);
        // A destination's position in destinationNames() is also its numeric value in the
        // settings, so the index can be compared directly.
        QCOMPARE(dialog.settings().destination, ExportSettings::destinationNames().indexOf(destination));
    }

    void badPresetSettingsLoadWithDefaults()
    {
        ExportDialogFixture fixture;
        // One valid key among bad ones: a text where a number belongs, a fraction for resize and
        // an unknown key. Each bad value falls back to its own default, 90 for quality and no
        // resizing, while png is still honoured.
        const QJsonObject settings{{QStringLiteral("format"), QStringLiteral("png")},
                                   {QStringLiteral("quality"), QStringLiteral("high")},
                                   {QStringLiteral("resize"), 3.5},
                                   {QStringLiteral("bogus"), true}};
        const QString id = fixture.exportStore()->save(QStringLiteral("Mine"), QStringLiteral("Odd"), settings);
        ExportDialog dialog(fixture.workspace.get(), {});
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        clickRow(presetList(&dialog), dialog.findPresetItem(id));
        QCOMPARE(dialog.settings().format, int(ExportSettings::Png));
        QCOMPARE(dialog.settings().quality, 90);
        QCOMPARE(dialog.settings().resize, int(ExportSettings::ResizeNone));
        QVERIFY(messageText(&dialog).isEmpty());
        // Loading into the controls and collecting the ticked presets for a run are separate
        // steps, so the odd settings are checked through both.
        QVERIFY(tick(dialog, id));
        QCOMPARE(dialog.exportSettingsList().size(), 1);
        QCOMPARE(dialog.exportSettingsList().first().format, int(ExportSettings::Png));
    }

    void ticksSurviveRebuilding()
    {
        ExportDialogFixture fixture;
        const QString a = fixture.exportStore()->save(QStringLiteral("G"), QStringLiteral("A"), ExportSettings().toJson());
        const QString b = fixture.exportStore()->save(QStringLiteral("G"), QStringLiteral("B"), ExportSettings().toJson());
        ExportDialog dialog(fixture.workspace.get(), {});
        QVERIFY(tick(dialog, b));
        QVERIFY(tick(dialog, QStringLiteral("builtin.export.original")));
        dialog.populatePresets(a);
        // B was ticked before the built-in preset but comes second here: ids are returned in the
        // order of the rows, not of the ticking. Rebuilding also moved the selection to A without
        // ticking it.
        QCOMPARE(dialog.checkedPresetIds(), (QStringList{QStringLiteral("builtin.export.original"), b}));
        QCOMPARE(dialog.selectedPresetId(), a);
        // A deleted preset's tick goes with its row.
        QVERIFY(fixture.exportStore()->remove(b));
        // An empty id asks for no selection, so the earlier selection of A is dropped although A
        // still exists.
        dialog.populatePresets(QString());
        QCOMPARE(dialog.checkedPresetIds(), QStringList{QStringLiteral("builtin.export.original")});
        QVERIFY(dialog.selectedPresetId().isEmpty());
    }

    void updateAndRemove()
    {
        ExportDialogFixture fixture;
        const QString id = fixture.exportStore()->save(QStringLiteral("Mine"), QStringLiteral("Trip"),
                                                       folderSettings(QStringLiteral("/data/a")).toJson());
        ExportDialog dialog(fixture.workspace.get(), {});
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        clickRow(presetList(&dialog), dialog.findPresetItem(id));
        // This changes only the control. The store keeps the old quality until Update is pressed,
        // and then the same id and group must hold 33.
        control<QSpinBox>(&dialog, "export.quality")->setValue(33);
        QTest::mouseClick(button(&dialog, "export.updatePreset"), Qt::LeftButton);
        QCOMPARE(ExportSettings::fromJson(fixture.exportStore()->preset(id).settings).quality, 33);
        QCOMPARE(fixture.exportStore()->preset(id).group, QStringLiteral("Mine"));
        QCOMPARE(dialog.selectedPresetId(), id);

        QTest::mouseClick(button(&dialog, "export.removePreset"), Qt::LeftButton);
        // For an id it does not know, the store returns a Preset with an empty id, which is how a
        // missing preset is recognised.
        QVERIFY(fixture.exportStore()->preset(id).id.isEmpty());
        QVERIFY(!dialog.findPresetItem(id));
        QVERIFY(dialog.selectedPresetId().isEmpty());
        // Removing a preset selects no neighbour, so both buttons go back to disabled and a second
        // press cannot remove another preset.
        QVERIFY(!button(&dialog, "export.updatePreset")->isEnabled());
        QVERIFY(!button(&dialog, "export.removePreset")->isEnabled());
        QVERIFY(messageText(&dialog).isEmpty());
    }

    void refusalsAreShown()
    {
        ExportDialogFixture fixture;
        pk::services::JsonPresetStore *store = fixture.exportStore();
        ExportDialog dialog(fixture.workspace.get(), {});
        auto *message = control<QLabel>(&dialog, "export.message");
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));

        // Two names that make one file name: the store refuses the second.
        const QString first = dialog.addPreset(QStringLiteral("a:b"));
        // The colon is replaced by a dash in the file name, so "a:b" and "a-b" would share one
        // file although their ids differ. Refusing the second keeps it from overwriting the first.
        QVERIFY(!first.isEmpty());
        QVERIFY(dialog.addPreset(QStringLiteral("a-b")).isEmpty());
        QVERIFY(!store->lastError().isEmpty());
        QCOMPARE(message->text(), QStringLiteral("The preset could not be saved: %1").arg(store->lastError()));
        QVERIFY(message->isVisible());
        // The refused add leaves the selection on the first preset, which the update and remove
        // steps below rely on.
        QCOMPARE(dialog.selectedPresetId(), first);
        // The next press of Export replaces the line with its own problems.
        control<QLineEdit>(&dialog, "export.folder")->clear();
        // With the folder cleared, Export stops at its own check, so no run starts and the text to
        // expect is known.
        QTest::mouseClick(button(&dialog, "export.start"), Qt::LeftButton);
        QCOMPARE(message->text(), QStringLiteral("Choose a destination folder."));

        // Update: the preset's folder has become a file.
        const QString file = store->preset(first).path;
        const QString groupFolder = QFileInfo(file).absolutePath();
        QVERIFY(QFile::remove(file));
        // rmdir removes only an empty folder, so the preset's file has to go first. A plain file
        // of the same name then takes the folder's place, and nothing can be written below that
        // path.
        QVERIFY(QDir().rmdir(groupFolder));
        QFile blocker(groupFolder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QVERIFY(!dialog.updatePreset());
        QCOMPARE(message->text(), QStringLiteral("The preset could not be saved: %1").arg(store->lastError()));
        QVERIFY(message->isVisible());

        // Remove: the file is already gone.
        message->hide();
        QVERIFY(!dialog.removePreset());
        // The removal message is the store's error as it stands, without the "could not be saved"
        // text that add and update put in front.
        QCOMPARE(message->text(), store->lastError());
        QVERIFY(message->text().endsWith(QLatin1String("could not be deleted.")));
        QVERIFY(message->isVisible());
        // A failed removal keeps the row, so the list still shows what the store still holds.
        QVERIFY(dialog.findPresetItem(first));
        QVERIFY(QFile::remove(groupFolder));
    }

    void presetDeletedWhileOpen()
    {
        ExportDialogFixture fixture;
        const QString id = fixture.exportStore()->save(QStringLiteral("Mine"), QStringLiteral("Gone"),
                                                       folderSettings(QStringLiteral("/data/gone")).toJson());
        ExportDialog dialog(fixture.workspace.get(), {});
        dialog.setSettings(folderSettings(QStringLiteral("/data/dialog")));
        // Selects the row without loading its settings: the folder stays /data/dialog. If the
        // preset had been loaded, the last folder check would find /data/gone.
        dialog.populatePresets(id);
        QVERIFY(tick(dialog, id));
        QVERIFY(fixture.exportStore()->remove(id));
        QVERIFY(!dialog.updatePreset());
        QVERIFY(!dialog.removePreset());
        // A ticked id that the store no longer knows is skipped. As nothing else is ticked, the
        // run falls back to the dialog's own settings.
        const QList<ExportSettings> list = dialog.exportSettingsList();
        QCOMPARE(list.size(), 1);
        QCOMPARE(list.first().folder, QStringLiteral("/data/dialog"));
        QCOMPARE(summaryText(&dialog), QStringLiteral("Using the ticked preset"));
    }

    // Each row gives the ticked names and, index by index, the folder and subfolder expected for
    // each export. A single preset without a location takes the dialog's folder and subfolder.
    // With two ticked, such presets get a subfolder named after themselves, so that their files do
    // not mix.
    void exportSettingsList_data()
    {
        QTest::addColumn<QStringList>("ticked");
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<QStringList>("subfolders");
        QTest::newRow("nothing ticked: the dialog's settings")
            << QStringList{} << QStringList{"/data/dialog"} << QStringList{"dsub"};
        QTest::newRow("one preset without a location")
            << QStringList{"Web: 2048"} << QStringList{"/data/dialog"} << QStringList{"dsub"};
        // Rows list the presets in the list's order (by name).
        QTest::newRow("two presets: a subfolder each")
            << QStringList{"Mail", "Web: 2048"} << QStringList{"/data/dialog", "/data/dialog"}
            << QStringList{"Mail", "Web- 2048"};
        QTest::newRow("a subfolder of its own stays")
            << QStringList{"Sub", "Web: 2048"} << QStringList{"/data/dialog", "/data/dialog"}
            << QStringList{"own", "Web- 2048"};
        QTest::newRow("a folder of its own is used as stored")
            << QStringList{"Own"} << QStringList{"/data/own"} << QStringList{""};
        // Mail gets its own subfolder even though Same does not write to the dialog's folder: the
        // number of ticked presets decides, not how many share a destination.
        QTest::newRow("same folder as the original is used as stored")
            << QStringList{"Mail", "Same"} << QStringList{"/data/dialog", ""} << QStringList{"Mail", ""};
    }
    void exportSettingsList()
    {
        QFETCH(QStringList, ticked);
        QFETCH(QStringList, folders);
        QFETCH(QStringList, subfolders);
        ExportDialogFixture fixture;
        pk::services::JsonPresetStore *store = fixture.exportStore();
        ExportSettings same;
        same.destination = ExportSettings::SameAsOriginal;
        // A QHash has no fixed order, so the presets are saved in an arbitrary one. The expected
        // order holds only because the dialog's list sorts them by name.
        const QHash<QString, ExportSettings> presets{
            {QStringLiteral("Web: 2048"), ExportSettings()},
            {QStringLiteral("Mail"), ExportSettings()},
            {QStringLiteral("Sub"), folderSettings(QString(), QStringLiteral("own"))},
            {QStringLiteral("Own"), folderSettings(QStringLiteral("/data/own"))},
            {QStringLiteral("Same"), same},
        };
        QHash<QString, QString> ids;
        for (auto it = presets.cbegin(); it != presets.cend(); ++it)
            ids.insert(it.key(), store->save(QStringLiteral("Mine"), it.key(), it.value().toJson()));
        ExportDialog dialog(fixture.workspace.get(), {});
        // The dialog's destination here is the folder of its own choice; a
        // preset without a location takes it.
        ExportSettings base = folderSettings(QStringLiteral("/data/dialog"), QStringLiteral("dsub"));
        base.quality = 55;
        dialog.setSettings(base);
        for (const QString &name : ticked)
            QVERIFY(tick(dialog, ids.value(name)));
        const QList<ExportSettings> list = dialog.exportSettingsList();
        // Checked before anything else because the code below uses first() and at(), which need
        // the entries to exist. A failed QCOMPARE leaves the test here.
        QCOMPARE(list.size(), folders.size());
        QStringList gotFolders, gotSubfolders;
        for (const ExportSettings &s : list) {
            gotFolders.append(s.folder);
            gotSubfolders.append(s.subfolder);
        }
        QCOMPARE(gotFolders, folders);
        QCOMPARE(gotSubfolders, subfolders);
        // Only "Same" keeps its rule; the others export into a folder.
        for (int i = 0; i < list.size(); ++i) {
            // With nothing ticked the list still has one entry. value(0) on the empty ticked list
            // then gives an empty string, where at(0) would be out of range.
            const bool sameAsOriginal = ticked.value(i) == QLatin1String("Same");
            QCOMPARE(list.at(i).destination, sameAsOriginal ? int(ExportSettings::SameAsOriginal)
                                                            : int(ExportSettings::DestinationFolder));
        }
        // Presets keep their own values; only the dialog's settings carry 55.
        QCOMPARE(list.first().quality, ticked.isEmpty() ? 55 : 90);
    }

    // A preset without a location takes over the dialog's whole destination, not just its folder.
    // Here the preset is stored with the folder destination but names no folder, so the dialog's
    // choice of the original's folder wins.
    void presetsTakeTheDialogsDestination()
    {
        ExportDialogFixture fixture;
        const QString id = fixture.exportStore()->save(QStringLiteral("Mine"), QStringLiteral("Web"),
                                                       ExportSettings().toJson());
        ExportDialog dialog(fixture.workspace.get(), {});
        ExportSettings base = folderSettings(QString());
        base.destination = ExportSettings::SameAsOriginal;
        dialog.setSettings(base);
        QVERIFY(tick(dialog, id));
        const QList<ExportSettings> list = dialog.exportSettingsList();
        QCOMPARE(list.size(), 1);
        QCOMPARE(list.first().destination, int(ExportSettings::SameAsOriginal));
        QVERIFY(list.first().folder.isEmpty());
    }

    void everyTickedPresetVanished()
    {
        ExportDialogFixture fixture;
        const QString a = fixture.exportStore()->save(QStringLiteral("Mine"), QStringLiteral("A"),
                                                      folderSettings(QStringLiteral("/data/a")).toJson());
        const QString b = fixture.exportStore()->save(QStringLiteral("Mine"), QStringLiteral("B"),
                                                      folderSettings(QStringLiteral("/data/b")).toJson());
        ExportDialog dialog(fixture.workspace.get(), {});
        dialog.setSettings(folderSettings(QStringLiteral("/data/dialog")));
        QVERIFY(tick(dialog, a));
        QVERIFY(tick(dialog, b));
        // Shows that both presets really count before they are deleted, so the single entry found
        // later comes from the fallback and not from a tick that never worked.
        QCOMPARE(dialog.exportSettingsList().size(), 2);
        QVERIFY(fixture.exportStore()->remove(a));
        QVERIFY(fixture.exportStore()->remove(b));
        // The rows are still ticked because the list has not been rebuilt, but neither id is in
        // the store. The result is one entry with the dialog's settings, not an empty list.
        const QList<ExportSettings> list = dialog.exportSettingsList();
        QCOMPARE(list.size(), 1);
        QCOMPARE(jsonText(list.first()), jsonText(dialog.settings()));
    }

    // A null workspace means there is no preset store. The list has no rows, not even the Built-in
    // header, and adding, updating and removing fail without a message, unlike a refusal by the
    // store. The settings for a run must still be available from the controls.
    void withoutWorkspace()
    {
        ExportDialog dialog(nullptr, {1, 2});
        QCOMPARE(presetList(&dialog)->count(), 0);
        QVERIFY(!button(&dialog, "export.updatePreset")->isEnabled());
        QVERIFY(!button(&dialog, "export.removePreset")->isEnabled());
        QVERIFY(dialog.addPreset(QStringLiteral("Trip")).isEmpty());
        QVERIFY(messageText(&dialog).isEmpty());
        QVERIFY(!dialog.updatePreset());
        QVERIFY(!dialog.removePreset());
        const QList<ExportSettings> list = dialog.exportSettingsList();
        QCOMPARE(list.size(), 1);
        QCOMPARE(jsonText(list.first()), jsonText(dialog.settings()));
        QCOMPARE(control<QComboBox>(&dialog, "export.watermark")->count(), 1);
    }
};

// The class with Q_OBJECT is defined in this .cpp and not in a header, so the code moc generates
// for it has to be included here, after the class.
PK_TEST_CLASS(TestExportDialogPresets)
#include "tst_exportdialogpresets.moc"
