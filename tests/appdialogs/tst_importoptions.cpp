// The import dialog's options pane: the mode and its hint, visibility and
// enabling, the copy and move checks on accepting, the remembered options,
// renaming, the preset and collection lists, "New Metadata Preset" and the
// keyword completion.
#include "importdialogfixture.h"

#include "catalog/collectionrecord.h"
#include "catalog/keywordrecord.h"
#include "services/jsonpresetstore.h"
#include "services/namingtemplate.h"
#include "services/presetstore.h"
#include "ui/appdialogs/importoptions.h"
#include "ui/widgets/panelsection.h"
#include "ui/widgets/tagedit.h"
#include "ui/widgets/tokenedit.h"

#include <QCompleter>
#include <QDialogButtonBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QSpinBox>
#include <QStringListModel>
#include <QStyleOptionButton>

using pk::services::ImportOptions;
using pk::test::ImportFixture;
using pk::ui::ImportDialog;

namespace {

// The hints are compared word for word, so a new wording in the dialog has to be repeated here.
const QString kCopyHint = QStringLiteral("The files are copied; the originals stay on the source.");
const QString kMoveHint =
    QStringLiteral("The files are moved; each one leaves the source only after its copy is verified.");
const QString kAddHint = QStringLiteral("The files stay where they are.");

// Returns null for a missing control after a warning with its name. Callers use the result
// unchecked, so that warning is what tells which control was missing when a test then crashes.
template <typename T>
T *dialogControl(const ImportDialog &dialog, const char *name)
{
    T *found = pk::test::child<T>(&dialog, name);
    if (!found)
        qWarning("no control %s", name);
    return found;
}

// Compares the title exactly and returns null when no section has it; the callers use the result
// unchecked.
pk::ui::PanelSection *section(const ImportDialog &dialog, const QString &title)
{
    for (pk::ui::PanelSection *candidate : dialog.findChildren<pk::ui::PanelSection *>()) {
        if (candidate->title() == title)
            return candidate;
    }
    return nullptr;
}

QString hintText(const ImportDialog &dialog)
{
    return dialogControl<QLabel>(dialog, "import.modeHint")->text();
}

QLabel *messageLabel(const ImportDialog &dialog)
{
    return dialogControl<QLabel>(dialog, "import.message");
}

// A click on the box's indicator, as the user toggles it.
void clickCheckBox(QCheckBox *box)
{
    // A plain mouseClick() hits the middle of the widget, which in a box stretched by its layout
    // can lie beyond the indicator and the label, where a click does nothing. The style is asked
    // for the indicator's place instead.
    QStyleOptionButton option;
    option.initFrom(box);
    const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    QTest::mouseClick(box, Qt::LeftButton, {}, indicator.center());
}

// Takes the button box's signal rather than a mouse click, so the dialog's checks run whatever
// state the start button is in.
void clickImport(const ImportDialog &dialog)
{
    Q_EMIT dialog.findChild<QDialogButtonBox *>()->accepted();
}

// The options are one setting that holds JSON text. A missing or malformed value gives an empty
// object, so a comparison with it fails instead of crashing.
QJsonObject lastOptions()
{
    return QJsonDocument::fromJson(QSettings().value(QStringLiteral("import/lastOptions")).toString().toUtf8())
        .object();
}

// Lets whole option sets be compared at once, as far as importOptionsToJson() writes them.
// QJsonObject keeps its keys sorted, so equal contents give equal bytes.
QByteArray compact(const ImportOptions &options)
{
    return QJsonDocument(pk::ui::importOptionsToJson(options)).toJson(QJsonDocument::Compact);
}

QStringList itemTexts(const QComboBox *combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts.append(combo->itemText(i));
    return texts;
}

// The dialog shown with one checked photo in its grid.
bool showWithOnePhoto(ImportFixture &f, ImportDialog &dialog)
{
    // The photo matters because accepting with nothing checked is refused with a message of its
    // own, which would hide what the tests want to see about the options.
    dialog.show();
    if (!QTest::qWaitForWindowExposed(&dialog))
        return false;
    // As in the grid tests, the scanned folder is real and empty while the candidate is handed in;
    // src/a.jpg is never written to disk.
    const QString empty = f.tree.path(QStringLiteral("empty"));
    QDir().mkpath(empty);
    pk::test::showCandidates(dialog, f.service(), empty,
                             {pk::test::candidateFor(f.tree.path(QStringLiteral("src/a.jpg")),
                                                     pk::test::wallClock(2024, 5, 1, 9, 0))});
    return dialog.checkedCandidates().size() == 1;
}

QString picturesFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
}

} // namespace

// A dialog reads the remembered options from QSettings when it is built and writes them when it is
// accepted, so whatever is stored there decides how the next dialog starts. Most tests then work
// in two directions: they operate the controls and read importOptions(), or pass options to
// setOptions() and look at the controls.
class TestImportOptions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void modeShowsItsControls_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("hint");
        // The numbers are those of ImportOptions::mode and also the positions in the mode control:
        // 0 add, 1 copy, 2 move.
        QTest::newRow("add") << 0 << kAddHint;
        QTest::newRow("copy") << 1 << kCopyHint;
        QTest::newRow("move") << 2 << kMoveHint;
    }
    void modeShowsItsControls()
    {
        QFETCH(int, mode);
        QFETCH(QString, hint);
        ImportFixture f;
        ImportDialog dialog(f.workspace.get());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Starts in add mode: the copy-only controls are hidden.
        QVERIFY(!section(dialog, QStringLiteral("Destination"))->isVisible());
        // Goes by way of another mode, so that choosing the tested one is a real change: add is
        // reached from move, copy and move are reached from add.
        pk::test::chooseMode(dialog, mode == 0 ? 2 : 0);
        pk::test::chooseMode(dialog, mode);
        QCOMPARE(hintText(dialog), hint);
        QCOMPARE(dialog.importOptions().mode, mode);
        const bool copying = mode > 0;
        // isVisible() needs every parent to be visible too, which is why the dialog was shown
        // first.
        QCOMPARE(section(dialog, QStringLiteral("Destination"))->isVisible(), copying);
        QCOMPARE(section(dialog, QStringLiteral("File Renaming"))->isVisible(), copying);
        QCOMPARE(dialogControl<QCheckBox>(dialog, "import.secondCopy")->isVisible(), copying);
        QCOMPARE(dialogControl<QLineEdit>(dialog, "import.backupFolder")->isVisible(), copying);
        QCOMPARE(dialogControl<QPushButton>(dialog, "import.backupBrowse")->isVisible(), copying);
        // These do not depend on the mode and have to stay visible in all three rows.
        QVERIFY(section(dialog, QStringLiteral("File Handling"))->isVisible());
        QVERIFY(section(dialog, QStringLiteral("Apply During Import"))->isVisible());
        QVERIFY(dialogControl<QCheckBox>(dialog, "import.skipDuplicates")->isVisible());
    }

    void organiseEnablesItsField_data()
    {
        QTest::addColumn<int>("organise");
        QTest::addColumn<bool>("dateFormat");
        QTest::addColumn<bool>("subfolder");
        // The number is the item's data and not its row: "By date" is row 0 with data 1, "Into one
        // folder" is row 1 with data 0. The other two have equal row and data.
        QTest::newRow("by date") << 1 << true << false;
        QTest::newRow("into one folder") << 0 << false << false;
        QTest::newRow("into a named subfolder") << 2 << false << true;
        QTest::newRow("by original folders") << 3 << false << false;
    }
    void organiseEnablesItsField()
    {
        QFETCH(int, organise);
        QFETCH(bool, dateFormat);
        QFETCH(bool, subfolder);
        ImportFixture f;
        ImportDialog dialog(f.workspace.get());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // The Destination section, which holds these controls, is hidden in add mode.
        pk::test::chooseMode(dialog, 1);
        auto *combo = dialogControl<QComboBox>(dialog, "import.subfolder");
        QCOMPARE(itemTexts(combo), (QStringList{"By date", "Into one folder", "Into a named subfolder",
                                                "By original folders"}));
        // Away first, so that every row is a change.
        pk::test::chooseItem(combo, organise == 1 ? 1 : 0);
        // For "by date" the step before went to row 1 and this goes to row 0. For the others it
        // went to row 0, and this goes to row 1, 2 or 3.
        pk::test::chooseItem(combo, combo->findData(organise));
        QCOMPARE(dialogControl<QComboBox>(dialog, "import.dateFormat")->isEnabled(), dateFormat);
        QCOMPARE(dialogControl<QLineEdit>(dialog, "import.customSubfolder")->isEnabled(), subfolder);
        // The options carry the item's data, so reordering the rows does not change what is
        // stored.
        QCOMPARE(dialog.importOptions().subfolder, organise);
    }

    void switchesEnableTheirFields()
    {
        ImportFixture f;
        ImportDialog dialog(f.workspace.get());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Copy mode, since the second copy and renaming controls are hidden in add mode.
        pk::test::chooseMode(dialog, 1);
        auto *secondCopy = dialogControl<QCheckBox>(dialog, "import.secondCopy");
        auto *rename = dialogControl<QCheckBox>(dialog, "import.rename");
        auto *build = dialogControl<QCheckBox>(dialog, "import.buildPreviews");
        auto *addToCollection = dialogControl<QCheckBox>(dialog, "import.addToCollection");
        // The starting state: only building previews is on. The four fields after it must match
        // their boxes before anything is clicked.
        QVERIFY(!secondCopy->isChecked());
        QVERIFY(!rename->isChecked());
        QVERIFY(build->isChecked());
        QVERIFY(!addToCollection->isChecked());
        QVERIFY(!dialogControl<QLineEdit>(dialog, "import.backupFolder")->isEnabled());
        QVERIFY(!dialogControl<QWidget>(dialog, "import.renameTemplate")->isEnabled());
        QVERIFY(dialogControl<QComboBox>(dialog, "import.standardPreviews")->isEnabled());
        QVERIFY(!dialogControl<QComboBox>(dialog, "import.collection")->isEnabled());

        // One click toggles each box, so three go on and building previews goes off. That is why
        // standardPreviews is the one field expected to be disabled below.
        clickCheckBox(secondCopy);
        clickCheckBox(rename);
        clickCheckBox(build);
        clickCheckBox(addToCollection);
        QVERIFY(dialogControl<QLineEdit>(dialog, "import.backupFolder")->isEnabled());
        QVERIFY(dialogControl<QPushButton>(dialog, "import.backupBrowse")->isEnabled());
        QVERIFY(dialogControl<QWidget>(dialog, "import.renameTemplate")->isEnabled());
        QVERIFY(dialogControl<QLineEdit>(dialog, "import.customText")->isEnabled());
        QVERIFY(dialogControl<QSpinBox>(dialog, "import.sequenceStart")->isEnabled());
        QVERIFY(!dialogControl<QComboBox>(dialog, "import.standardPreviews")->isEnabled());
        QVERIFY(dialogControl<QComboBox>(dialog, "import.collection")->isEnabled());
        const ImportOptions options = dialog.importOptions();
        QVERIFY(!options.buildPreviews);
        // Nothing was typed: switching renaming on uses the template the editor already held.
        QCOMPARE(options.renameTemplate, QStringLiteral("{date:yyyy-MM-dd}_{sequence:3}"));
        // No collection exists, so the box says yes to nothing.
        QCOMPARE(options.collection, qint64(0));
    }

    void folderButtonsAskForFolders()
    {
        ImportFixture f;
        ImportDialog dialog(f.workspace.get());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        pk::test::chooseMode(dialog, 1);
        QStringList titles;
        QString answer = f.tree.path(QStringLiteral("chosen"));
        // Stands in for the folder chooser. It captures by reference, so a later change of answer
        // changes what the next call returns. An empty string means cancelled, and any request for
        // something other than a folder gets that.
        pk::ui::setPathPromptHandler([&](pk::ui::PathKind kind, const QString &title, const QString &, const QString &) {
            titles.append(title);
            return kind == pk::ui::PathKind::Folder ? answer : QString();
        });
        QTest::mouseClick(dialogControl<QPushButton>(dialog, "import.destinationBrowse"), Qt::LeftButton);
        // The second copy is switched on first because its folder controls follow this box.
        clickCheckBox(dialogControl<QCheckBox>(dialog, "import.secondCopy"));
        QTest::mouseClick(dialogControl<QPushButton>(dialog, "import.backupBrowse"), Qt::LeftButton);
        QCOMPARE(titles, (QStringList{"Destination Folder", "Second Copy Folder"}));
        // The field shows the system's separators while the options keep forward slashes; on
        // Windows the two texts differ.
        QCOMPARE(dialogControl<QLineEdit>(dialog, "import.destinationRoot")->text(), QDir::toNativeSeparators(answer));
        QCOMPARE(dialog.importOptions().backupFolder, answer);
        // A cancelled chooser leaves the field alone.
        answer.clear();
        QTest::mouseClick(dialogControl<QPushButton>(dialog, "import.destinationBrowse"), Qt::LeftButton);
        // The path is built anew because answer is empty by now.
        QCOMPARE(dialog.importOptions().destinationRoot, f.tree.path(QStringLiteral("chosen")));
    }

    void copyChecksOnAccepting()
    {
        ImportFixture f;
        ImportDialog dialog(f.workspace.get());
        QVERIFY(showWithOnePhoto(f, dialog));
        pk::test::chooseMode(dialog, 1);
        // A root of blanks only has to count as no root.
        dialogControl<QLineEdit>(dialog, "import.destinationRoot")->setText(QStringLiteral("   "));
        auto *organise = dialogControl<QComboBox>(dialog, "import.subfolder");
        // Data 2 is the named subfolder; its name is left empty to provoke the second message.
        pk::test::chooseItem(organise, organise->findData(2));
        clickCheckBox(dialogControl<QCheckBox>(dialog, "import.rename"));
        dialogControl<pk::ui::TokenEdit>(dialog, "import.renameTemplate")->setTemplateText(QStringLiteral("{nope}"));
        // The expected text is taken from the parser, so its wording is not repeated here.
        const QString templateError = pk::services::NamingTemplate::parse(QStringLiteral("{nope}")).error;
        // Without an error text the list compared below would contain an empty line and prove
        // little.
        QVERIFY(!templateError.isEmpty());

        clickImport(dialog);
        QVERIFY(dialog.isVisible());
        QVERIFY(messageLabel(dialog)->isVisible());
        // The problems are reported together, one per line, in the order destination, subfolder,
        // template. Stopping at the first one would fail here.
        QCOMPARE(messageLabel(dialog)->text().split(QLatin1Char('\n')),
                 (QStringList{"Choose a destination folder.", "Type the name of the subfolder, or organise another way.",
                              templateError}));

        // A second copy without a folder adds a fourth line at the end.
        clickCheckBox(dialogControl<QCheckBox>(dialog, "import.secondCopy"));
        clickImport(dialog);
        QCOMPARE(messageLabel(dialog)->text().split(QLatin1Char('\n')),
                 (QStringList{"Choose a destination folder.", "Type the name of the subfolder, or organise another way.",
                              templateError, "Choose the folder for the second copy, or switch it off."}));
        // Two refused attempts must have stored nothing; the options are remembered on success
        // only.
        QVERIFY(!QSettings().contains(QStringLiteral("import/lastOptions")));

        const QString root = f.tree.path(QStringLiteral("out"));
        // From here the four problems are put right one by one, in the order of their messages.
        dialogControl<QLineEdit>(dialog, "import.destinationRoot")->setText(QDir::toNativeSeparators(root));
        // The blanks around the name are there to be trimmed: "Trip" is what gets stored.
        dialogControl<QLineEdit>(dialog, "import.customSubfolder")->setText(QStringLiteral(" Trip "));
        dialogControl<pk::ui::TokenEdit>(dialog, "import.renameTemplate")->setTemplateText(QStringLiteral("{filename}"));
        dialogControl<QLineEdit>(dialog, "import.backupFolder")->setText(f.tree.path(QStringLiteral("second")));
        clickImport(dialog);
        // After a successful accept the dialog is closed, so only isHidden() still says something
        // about the message itself.
        QVERIFY(messageLabel(dialog)->isHidden());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // Mode and subfolder are stored as words, not as the numbers used in ImportOptions: 1
        // becomes "copy", 2 becomes "custom". Changing one of these words would make options
        // stored earlier unreadable.
        const QJsonObject stored = lastOptions();
        QCOMPARE(stored.value(QLatin1String("mode")).toString(), QStringLiteral("copy"));
        QCOMPARE(stored.value(QLatin1String("destination_root")).toString(), root);
        QCOMPARE(stored.value(QLatin1String("custom_subfolder")).toString(), QStringLiteral("Trip"));
        QCOMPARE(stored.value(QLatin1String("subfolder")).toString(), QStringLiteral("custom"));
        QCOMPARE(stored.value(QLatin1String("rename_template")).toString(), QStringLiteral("{filename}"));
        QCOMPARE(stored.value(QLatin1String("backup_folder")).toString(), f.tree.path(QStringLiteral("second")));
    }

    // Those checks are for copying and moving only.
    void addModeAcceptsWithoutThem()
    {
        ImportFixture f;
        ImportDialog dialog(f.workspace.get());
        QVERIFY(showWithOnePhoto(f, dialog));
        // A named subfolder without a name and an unknown token would both be refused in copy
        // mode. The mode is left at its default, which the stored "add" confirms.
        ImportOptions options;
        options.destinationRoot.clear();
        options.subfolder = 2;
        options.renameTemplate = QStringLiteral("{nope}");
        dialog.setOptions(options);
        // Switches on the second copy without giving it a folder, one more thing that copy mode
        // refuses.
        clickCheckBox(dialogControl<QCheckBox>(dialog, "import.secondCopy"));
        clickImport(dialog);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(lastOptions().value(QLatin1String("mode")).toString(), QStringLiteral("add"));
    }

    void moveIsRememberedButReopensAsCopy()
    {
        ImportFixture f;
        const QString root = f.tree.path(QStringLiteral("library"));
        {
            ImportDialog dialog(f.workspace.get());
            QVERIFY(showWithOnePhoto(f, dialog));
            pk::test::chooseMode(dialog, 2);
            dialogControl<QLineEdit>(dialog, "import.destinationRoot")->setText(root);
            auto *keywords = dialogControl<pk::ui::TagEdit>(dialog, "import.keywords");
            // No Enter follows, so the word is still in the input field and not yet a tag when the
            // dialog is accepted.
            QTest::keyClicks(keywords->input(), QStringLiteral("Beach"));
            clickImport(dialog);
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
            // The accepted dialog itself still reports move; only a newly built one turns it into
            // copy.
            QCOMPARE(dialog.importOptions().mode, 2);
        }
        const QJsonObject stored = lastOptions();
        // The setting keeps "move" as chosen. The change to copy happens on reading, so it must
        // not be looked for in the stored text.
        QCOMPARE(stored.value(QLatin1String("mode")).toString(), QStringLiteral("move"));
        // The keyword still being typed was taken along.
        QCOMPARE(stored.value(QLatin1String("keywords")).toArray().size(), 1);
        QCOMPARE(stored.value(QLatin1String("keywords")).toArray().at(0).toString(), QStringLiteral("Beach"));

        ImportDialog again(f.workspace.get());
        again.show();
        QVERIFY(QTest::qWaitForWindowExposed(&again));
        // Index 1 is copy. The hint, the visible section and importOptions() must agree with it,
        // so that a move has to be chosen anew for each import.
        QCOMPARE(dialogControl<pk::ui::SegmentedControl>(again, "import.mode")->currentIndex(), 1);
        QCOMPARE(hintText(again), kCopyHint);
        QVERIFY(section(again, QStringLiteral("Destination"))->isVisible());
        QCOMPARE(dialogControl<QLineEdit>(again, "import.destinationRoot")->text(), QDir::toNativeSeparators(root));
        QCOMPARE(dialogControl<pk::ui::TagEdit>(again, "import.keywords")->tags(), QStringList{"Beach"});
        QCOMPARE(again.importOptions().mode, 1);
    }

    void noRememberedRootShowsPictures_data()
    {
        QTest::addColumn<bool>("store");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("mode");
        // With nothing stored the dialog starts in add mode, hence 0.
        QTest::newRow("nothing remembered") << false << QString() << 0;
        // An empty root must not spoil the rest: the stored copy mode still counts.
        QTest::newRow("empty root") << true << QStringLiteral("{\"mode\":\"copy\",\"destination_root\":\"\"}") << 1;
        // Tests two rules at once: blanks count as no root, and a remembered move comes back as
        // copy, hence mode 1.
        QTest::newRow("blank root") << true << QStringLiteral("{\"mode\":\"move\",\"destination_root\":\"  \"}") << 1;
        // Text that cannot be parsed counts as nothing remembered, so the mode is 0 again.
        QTest::newRow("not JSON") << true << QStringLiteral("{mode: copy") << 0;
        // This is valid JSON but not an object, so there are no fields to read and the defaults
        // hold.
        QTest::newRow("an array") << true << QStringLiteral("[\"copy\"]") << 0;
    }
    void noRememberedRootShowsPictures()
    {
        QFETCH(bool, store);
        QFETCH(QString, text);
        QFETCH(int, mode);
        ImportFixture f;
        // Stored before the dialog is built, because that is when the setting is read.
        if (store)
            QSettings().setValue(QStringLiteral("import/lastOptions"), text);
        // If the system named no pictures folder, the comparisons below would set one empty text
        // against another and pass for nothing.
        QVERIFY(!picturesFolder().isEmpty());
        ImportDialog dialog(f.workspace.get());
        QCOMPARE(dialogControl<QLineEdit>(dialog, "import.destinationRoot")->text(), QDir::toNativeSeparators(picturesFolder()));
        QCOMPARE(dialog.importOptions().destinationRoot, picturesFolder());
        QCOMPARE(dialog.importOptions().mode, mode);
        QCOMPARE(hintText(dialog), mode == 0 ? kAddHint : kCopyHint);
    }

    void renamingOffKeepsTheTemplate()
    {
        ImportFixture f;
        ImportDialog dialog(f.workspace.get());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto *editor = dialogControl<pk::ui::TokenEdit>(dialog, "import.renameTemplate");
        auto *rename = dialogControl<QCheckBox>(dialog, "import.rename");
        // An empty editor gets the standard template; renaming stays off.
        QCOMPARE(editor->templateText(), QStringLiteral("{date:yyyy-MM-dd}_{sequence:3}"));
        QVERIFY(!rename->isChecked());
        // An empty renameTemplate is how the options say that renaming is off, whatever text the
        // editor holds.
        QCOMPARE(dialog.importOptions().renameTemplate, QString());

        ImportOptions options;
        options.mode = 1;
        options.renameTemplate = QStringLiteral("{filename}-{sequence:2}");
        // There is no separate switch in the options: a template that is not empty checks the box.
        dialog.setOptions(options);
        QVERIFY(rename->isChecked());
        QCOMPARE(dialog.importOptions().renameTemplate, options.renameTemplate);

        // Unchecking empties the option but not the editor, so the user's template is not lost.
        clickCheckBox(rename);
        QCOMPARE(dialog.importOptions().renameTemplate, QString());
        QCOMPARE(editor->templateText(), options.renameTemplate);

        // Options without a template leave the editor as it is.
        options.renameTemplate.clear();
        dialog.setOptions(options);
        QVERIFY(!rename->isChecked());
        QCOMPARE(editor->templateText(), QStringLiteral("{filename}-{sequence:2}"));
        // Checking the box again brings back the template that setOptions() left in the editor,
        // not the standard one.
        clickCheckBox(rename);
        QCOMPARE(dialog.importOptions().renameTemplate, QStringLiteral("{filename}-{sequence:2}"));
    }

    void templateTokensAndExample()
    {
        ImportFixture f;
        ImportDialog dialog(f.workspace.get());
        auto *editor = dialogControl<pk::ui::TokenEdit>(dialog, "import.renameTemplate");
        // The parser's own list is the source. The editor has to offer the same tokens in the same
        // order, so a token added there needs no change here unless it moves the second place.
        const QList<pk::services::NamingTemplate::TokenInfo> infos = pk::services::NamingTemplate::tokens();
        const QList<pk::ui::TokenEdit::Token> tokens = editor->tokens();
        QCOMPARE(tokens.size(), infos.size());
        for (qsizetype i = 0; i < tokens.size(); ++i) {
            // The editor's keys lack the braces that the parser's tokens have: "sequence:3"
            // against "{sequence:3}".
            QCOMPARE(QLatin1Char('{') + tokens[i].key + QLatin1Char('}'), infos[i].token);
            QCOMPARE(tokens[i].label, infos[i].label);
            // The example of a token is the parser's sample for number 1.
            QCOMPARE(tokens[i].example, pk::services::NamingTemplate::parse(infos[i].token).sample(1));
        }
        // Fixes one entry by its text, since the loop would also pass if both lists changed
        // together.
        QCOMPARE(tokens[1].key, QStringLiteral("sequence:3"));

        ImportOptions options;
        options.mode = 1;
        options.renameTemplate = QStringLiteral("{filename}_{sequence:3}");
        options.sequenceStart = 1;
        dialog.setOptions(options);
        const pk::services::NamingTemplate parsed = pk::services::NamingTemplate::parse(options.renameTemplate);
        QCOMPARE(editor->exampleText(), parsed.sample(1));
        auto *start = dialogControl<QSpinBox>(dialog, "import.sequenceStart");
        QCOMPARE(start->maximum(), 999999);
        // The example has to follow the start number at once, without the template being touched.
        start->setValue(41);
        QCOMPARE(editor->exampleText(), parsed.sample(41));
        // Makes the check before it worth something: if sample() ignored its number, both texts
        // would be equal.
        QVERIFY(editor->exampleText() != parsed.sample(1));
        QCOMPARE(dialog.importOptions().sequenceStart, 41);

        // With a template that cannot be parsed the example line shows the parser's error instead.
        editor->setTemplateText(QStringLiteral("{nope}"));
        QCOMPARE(editor->exampleText(), pk::services::NamingTemplate::parse(QStringLiteral("{nope}")).error);
    }

    void presetAndCollectionLists()
    {
        ImportFixture f;
        pk::services::JsonPresetStore *develop = f.workspace->presetStore()->developPresets();
        pk::services::JsonPresetStore *metadata = f.workspace->presetStore()->metadataPresets();
        QJsonObject soft;
        soft.insert(QLatin1String("exposure"), 0.25);
        // save() gives the new preset's id, or an empty text when it failed; lastError() then has
        // the reason.
        const QString softId = develop->save(QStringLiteral("Portraits"), QStringLiteral("Soft"), soft);
        QVERIFY2(!softId.isEmpty(), qPrintable(develop->lastError()));
        QJsonObject ann;
        ann.insert(QLatin1String("copyright"), QStringLiteral("\u00a9 Ann"));
        ann.insert(QLatin1String("creator"), QStringLiteral("Ann"));
        const QString annId = metadata->save(QStringLiteral("User Presets"), QStringLiteral("Ann"), ann);
        QVERIFY2(!annId.isEmpty(), qPrintable(metadata->lastError()));
        // The second argument is 1 for a plain collection and 0 for a set, the third is the
        // parent's id with 0 for the top level. "Inside" lies in the set and must be listed all
        // the same.
        const qint64 trips = f.catalog()->createCollection(QStringLiteral("Trips"), 1, 0);
        const qint64 set = f.catalog()->createCollection(QStringLiteral("A set"), 0, 0);
        const qint64 inside = f.catalog()->createCollection(QStringLiteral("Inside"), 1, set);
        QVERIFY(trips != 0 && set != 0 && inside != 0);

        ImportDialog dialog(f.workspace.get());
        auto *developCombo = dialogControl<QComboBox>(dialog, "import.developPreset");
        QCOMPARE(developCombo->itemText(0), QStringLiteral("None"));
        // "None" carries an empty object, so reading the current item's data works for it as for a
        // preset.
        QCOMPARE(developCombo->itemData(0).toJsonObject(), QJsonObject());
        // The expected list is built from the store, which may hold other presets than the one
        // saved here. An item reads "group – name", or just the name where the group is empty.
        QStringList expected{QStringLiteral("None")};
        for (const pk::services::Preset &preset : develop->presets())
            expected.append(preset.group.isEmpty() ? preset.name : preset.group + QStringLiteral(" \u2013 ") + preset.name);
        QCOMPARE(itemTexts(developCombo), expected);
        const int softIndex = developCombo->findText(QStringLiteral("Portraits \u2013 Soft"));
        // Index 0 is "None" and -1 means not found, so only a value above 0 is right.
        QVERIFY(softIndex > 0);
        QCOMPARE(developCombo->itemData(softIndex).toJsonObject(), soft);

        auto *metadataCombo = dialogControl<QComboBox>(dialog, "import.metadataPreset");
        QCOMPARE(metadataCombo->itemText(0), QStringLiteral("None"));
        // Metadata presets are listed by name alone, without the group that the develop list
        // shows.
        QVERIFY(metadataCombo->findText(QStringLiteral("Ann")) > 0);

        // Plain collections only, by name: no set, no Quick Collection.
        auto *collections = dialogControl<QComboBox>(dialog, "import.collection");
        QCOMPARE(itemTexts(collections), (QStringList{"Inside", "Trips"}));
        // The item data is the collection's id, which is what the options hold.
        QCOMPARE(collections->itemData(1).toLongLong(), trips);

        ImportOptions options;
        options.developPreset = soft;
        options.collection = trips;
        options.copyright = QStringLiteral("\u00a9 Ann");
        options.creator = QStringLiteral("Ann");
        dialog.setOptions(options);
        QCOMPARE(developCombo->currentIndex(), softIndex);
        QCOMPARE(metadataCombo->currentText(), QStringLiteral("Ann"));
        QVERIFY(dialogControl<QCheckBox>(dialog, "import.addToCollection")->isChecked());
        QCOMPARE(collections->currentText(), QStringLiteral("Trips"));
        // The round trip through the controls must neither lose nor add anything.
        QCOMPARE(compact(dialog.importOptions()), compact(options));

        // The preset stores outlive this fixture, so what was saved here is removed;
        // vanishedChoices() counts the items of the metadata list and would find a leftover.
        QVERIFY(develop->remove(softId));
        QVERIFY(metadata->remove(annId));
    }

    void vanishedChoices()
    {
        ImportFixture f;
        // Created and deleted again, which gives an id that was once valid but no longer leads to
        // a collection.
        const qint64 gone = f.catalog()->createCollection(QStringLiteral("Gone"), 1, 0);
        QVERIFY(gone != 0);
        QVERIFY(f.catalog()->deleteCollection(gone));
        ImportDialog dialog(f.workspace.get());
        auto *developCombo = dialogControl<QComboBox>(dialog, "import.developPreset");
        auto *metadataCombo = dialogControl<QComboBox>(dialog, "import.metadataPreset");
        // Counted before setOptions(), since the settings without a preset add an item of their
        // own.
        const int developItems = developCombo->count();
        QJsonObject custom;
        custom.insert(QLatin1String("exposure"), 1.75);
        // A field with a text the dialog has no control for; it has to come back unchanged with
        // the rest of the object.
        custom.insert(QLatin1String("note"), QStringLiteral("kept as it is"));

        ImportOptions options;
        options.collection = gone;
        options.developPreset = custom;
        options.copyright = QStringLiteral("\u00a9 Ann");
        dialog.setOptions(options);
        // A collection that no longer exists switches the box off, and the option is then read as
        // 0 instead of the old id.
        QVERIFY(!dialogControl<QCheckBox>(dialog, "import.addToCollection")->isChecked());
        QCOMPARE(developCombo->currentText(), QStringLiteral("Custom settings"));
        QCOMPARE(developCombo->count(), developItems + 1);
        QCOMPARE(metadataCombo->currentText(), QStringLiteral("\u00a9 Ann"));
        const ImportOptions read = dialog.importOptions();
        QCOMPARE(read.collection, qint64(0));
        QCOMPARE(read.developPreset, custom);
        QCOMPARE(read.copyright, QStringLiteral("\u00a9 Ann"));
        QCOMPARE(read.creator, QString());

        // The same texts again find that item; a creator alone names a new one.
        dialog.setOptions(options);
        QCOMPARE(metadataCombo->count(), 2);
        options.copyright.clear();
        options.creator = QStringLiteral("Bo");
        dialog.setOptions(options);
        QCOMPARE(metadataCombo->currentText(), QStringLiteral("Bo"));
        QCOMPARE(metadataCombo->count(), 3);
        // With both texts empty the choice goes back to "None" at index 0.
        options.creator.clear();
        dialog.setOptions(options);
        QCOMPARE(metadataCombo->currentIndex(), 0);
        QCOMPARE(dialog.importOptions().creator, QString());
    }

    void newMetadataPreset_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("saved");
        // The name is typed with blanks around it and has to be found as "Studio" below.
        QTest::newRow("saved") << QStringLiteral("  Studio  ") << int(QDialog::Accepted) << true;
        QTest::newRow("cancelled") << QStringLiteral("Studio") << int(QDialog::Rejected) << false;
        // Accepting the prompt is not enough: a name of blanks only must save nothing.
        QTest::newRow("blank name") << QStringLiteral("   ") << int(QDialog::Accepted) << false;
    }
    void newMetadataPreset()
    {
        QFETCH(QString, name);
        QFETCH(int, result);
        QFETCH(bool, saved);
        ImportFixture f;
        pk::services::JsonPresetStore *store = f.workspace->presetStore()->metadataPresets();
        // The stores live in the shared data folder: no earlier row's preset.
        const QString earlier = store->findByName(QStringLiteral("Studio")).id;
        // An empty id means that no such preset exists; only a real one is removed.
        QVERIFY(earlier.isEmpty() || store->remove(earlier));
        QString title;
        int width = 0;
        QString placeholder;
        // Takes the place of running the prompt: it fills the fields and returns the code a user's
        // OK or Cancel would give. The title, width and placeholder are copied out here, because
        // the prompt need not exist once the runner has returned.
        ImportDialog::setDialogRunner([&](QDialog *prompt) {
            title = prompt->windowTitle();
            width = prompt->width();
            auto *copyright = prompt->findChild<QLineEdit *>(QStringLiteral("metadataPreset.copyright"));
            placeholder = copyright->placeholderText();
            prompt->findChild<QLineEdit *>(QStringLiteral("metadataPreset.name"))->setText(name);
            copyright->setText(QStringLiteral(" \u00a9 Bo "));
            prompt->findChild<QLineEdit *>(QStringLiteral("metadataPreset.creator"))->setText(QStringLiteral("Bo"));
            return result;
        });
        ImportDialog dialog(f.workspace.get());
        QJsonObject custom;
        custom.insert(QLatin1String("exposure"), -0.5);
        ImportOptions options;
        options.developPreset = custom;
        // Set before the preset is made, so that the refill of the lists afterwards has develop
        // settings to lose.
        dialog.setOptions(options);
        auto *metadataCombo = dialogControl<QComboBox>(dialog, "import.metadataPreset");
        // Counted after setOptions(), so the difference below comes from the new preset alone.
        const int before = metadataCombo->count();

        QTest::mouseClick(dialogControl<QPushButton>(dialog, "import.newMetadataPreset"), Qt::LeftButton);
        QCOMPARE(title, QStringLiteral("New Metadata Preset"));
        QCOMPARE(width, 420);
        QCOMPARE(placeholder, QStringLiteral("\u00a9 2026 Your Name"));
        const pk::services::Preset preset = store->findByName(QStringLiteral("Studio"));
        // For the cancelled and the blank row the list, the store and the choice must all be as
        // before; the checks after this block are for a saved preset.
        if (!saved) {
            QCOMPARE(metadataCombo->count(), before);
            QVERIFY(preset.id.isEmpty());
            QCOMPARE(metadataCombo->currentIndex(), 0);
            return;
        }
        QCOMPARE(preset.group, QStringLiteral("User Presets"));
        QCOMPARE(preset.name, QStringLiteral("Studio"));
        QCOMPARE(preset.settings.value(QLatin1String("copyright")).toString(), QStringLiteral("\u00a9 Bo"));
        QCOMPARE(metadataCombo->count(), before + 1);
        // The new preset is not only listed but chosen, so its texts appear in the options at
        // once.
        QCOMPARE(metadataCombo->currentText(), QStringLiteral("Studio"));
        const ImportOptions read = dialog.importOptions();
        QCOMPARE(read.copyright, QStringLiteral("\u00a9 Bo"));
        QCOMPARE(read.creator, QStringLiteral("Bo"));
        // Refilling the lists keeps the develop settings that came with the
        // options although no stored preset holds them.
        QCOMPARE(dialogControl<QComboBox>(dialog, "import.developPreset")->currentText(), QStringLiteral("Custom settings"));
        QCOMPARE(read.developPreset, custom);
        QVERIFY(messageLabel(dialog)->isHidden());
        // Leaves the shared store as it was found.
        QVERIFY(store->remove(preset.id));
    }

    // Two names that make one file name: the store refuses the second.
    void refusedMetadataPresetIsReported()
    {
        ImportFixture f;
        pk::services::JsonPresetStore *store = f.workspace->presetStore()->metadataPresets();
        QJsonObject first;
        first.insert(QLatin1String("copyright"), QStringLiteral("first"));
        // This one is saved directly and must succeed, or the second name would have nothing to
        // collide with.
        const QString firstId = store->save(QStringLiteral("User Presets"), QStringLiteral("A:B"), first);
        QVERIFY2(!firstId.isEmpty(), qPrintable(store->lastError()));
        // Accepts the prompt with a name that differs from the stored one in a single character.
        ImportDialog::setDialogRunner([](QDialog *prompt) {
            prompt->findChild<QLineEdit *>(QStringLiteral("metadataPreset.name"))->setText(QStringLiteral("A*B"));
            prompt->findChild<QLineEdit *>(QStringLiteral("metadataPreset.copyright"))->setText(QStringLiteral("second"));
            return int(QDialog::Accepted);
        });
        ImportDialog dialog(f.workspace.get());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto *metadataCombo = dialogControl<QComboBox>(dialog, "import.metadataPreset");
        // The texts are kept, not just their number, so a replaced item would show as well.
        const QStringList before = itemTexts(metadataCombo);
        QTest::mouseClick(dialogControl<QPushButton>(dialog, "import.newMetadataPreset"), Qt::LeftButton);
        QVERIFY(!store->lastError().isEmpty());
        QVERIFY(messageLabel(dialog)->isVisible());
        // The dialog passes on the store's own reason behind a fixed beginning.
        QCOMPARE(messageLabel(dialog)->text(), QStringLiteral("The preset could not be saved: ") + store->lastError());
        QCOMPARE(itemTexts(metadataCombo), before);
        // The refused save must not have overwritten the settings of the preset that owns the file
        // name.
        QCOMPARE(store->preset(firstId).settings, first);
        QVERIFY(store->remove(firstId));
    }

    void keywordCompletion()
    {
        ImportFixture f;
        // Twelve names begin with "Do", more than the ten asked for below, so the limit has an
        // effect. "Cat" does not match, and "Ado" has the letters only at its end.
        const QStringList names{"Dog",  "Door", "Dove", "Donut", "Dolphin", "Dome", "Doll",
                                "Dot",  "Dock", "Dough", "Down", "Dozen",  "Cat",  "Ado"};
        for (const QString &name : names)
            QVERIFY(f.catalog()->createKeyword(name, 0) != 0);
        // The catalog's own search gives the expected names and their order, so the test does not
        // repeat the ranking; it checks that the dialog asks for the same text and number.
        QStringList expected;
        for (const pk::catalog::KeywordRecord &keyword : f.catalog()->searchKeywords(QStringLiteral("Do"), 10))
            expected.append(keyword.name);
        // Makes sure the limit was reached; with fewer matches it would go untested.
        QCOMPARE(expected.size(), 10);

        ImportDialog dialog(f.workspace.get());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto *keywords = dialogControl<pk::ui::TagEdit>(dialog, "import.keywords");
        QCOMPARE(keywords->input()->placeholderText(), QStringLiteral("Add keywords"));
        QTest::keyClicks(keywords->input(), QStringLiteral("Do"));
        // The cast gives null if the completer works on another kind of model, which the next line
        // reports before it is used.
        auto *model = qobject_cast<QStringListModel *>(keywords->input()->completer()->model());
        QVERIFY(model);
        // Read right after typing, without waiting, so the list has to be filled while the keys
        // are handled.
        QCOMPARE(model->stringList(), expected);
    }

    void withoutWorkspace()
    {
        // There is no fixture in this test, so options left by an earlier one are removed by hand;
        // a remembered root would upset the last check.
        QSettings().remove(QStringLiteral("import"));
        int prompts = 0;
        // Counts the prompts instead of showing one, so an unwanted prompt fails the test rather
        // than blocking it.
        ImportDialog::setDialogRunner([&](QDialog *) {
            ++prompts;
            return int(QDialog::Rejected);
        });
        // Without a workspace there are no stores and no catalog: the preset lists keep just
        // "None" and the collection list is empty.
        ImportDialog dialog(nullptr);
        QCOMPARE(itemTexts(dialogControl<QComboBox>(dialog, "import.developPreset")), QStringList{"None"});
        QCOMPARE(itemTexts(dialogControl<QComboBox>(dialog, "import.metadataPreset")), QStringList{"None"});
        QCOMPARE(dialogControl<QComboBox>(dialog, "import.collection")->count(), 0);
        QTest::mouseClick(dialogControl<QPushButton>(dialog, "import.newMetadataPreset"), Qt::LeftButton);
        // With no store to save to, the button must do nothing, not even ask for a name.
        QCOMPARE(prompts, 0);
        // The runner refers to the local counter, so it is taken out before the function returns.
        ImportDialog::setDialogRunner({});
        QCOMPARE(dialogControl<QComboBox>(dialog, "import.metadataPreset")->count(), 1);
        QCOMPARE(dialog.importOptions().destinationRoot, picturesFolder());
    }
};

PK_TEST_CLASS(TestImportOptions)
#include "tst_importoptions.moc"
