// The import dialog's options pane: its controls and enabling rules, the
// preset and collection lists, "New Metadata Preset", the conversion between
// the controls and ImportOptions, import presets, the remembered options of
// the last import and the destination preview.
#include "ui/appdialogs/importdialog.h"

#include "catalog/catalog.h"
#include "catalog/collectionrecord.h"
#include "catalog/keywordrecord.h"
#include "services/importservice.h"
#include "services/jsonpresetstore.h"
#include "services/namingtemplate.h"
#include "services/presetstore.h"
#include "services/workspace.h"
#include "ui/appdialogs/importoptions.h"
#include "ui/dialogs/pathprompt.h"
#include "ui/dialogs/valueprompt.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"
#include "ui/widgets/panelsection.h"
#include "ui/widgets/segmentedcontrol.h"
#include "ui/widgets/tagedit.h"
#include "ui/widgets/tokenedit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMap>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <initializer_list>

namespace pk::ui {

namespace {

// One key for the last accepted import beside a group with one key per preset. Because
// "import/lastOptions" lies outside "import/presets", the preset list built from that group does
// not show it.
const QString kLastOptionsKey = QStringLiteral("import/lastOptions");
const QString kPresetGroup = QStringLiteral("import/presets");

// Holds the runner in a function-local static, so it exists from the first call on and
// setDialogRunner can assign through the returned reference. An empty std::function tests false,
// which newMetadataPreset takes as the sign to call exec.
ImportDialog::DialogRunner &dialogRunner()
{
    static ImportDialog::DialogRunner runner;
    return runner;
}

// A section's content: a form with the pane's margins and spacing.
QFormLayout *sectionForm(PanelSection *section)
{
    auto *content = new QWidget;
    auto *form = new QFormLayout(content);
    form->setContentsMargins(10, 8, 10, 12);
    form->setHorizontalSpacing(8);
    form->setVerticalSpacing(6);
    // In a pane as narrow as 300 pixels a long label and its field may not fit on one line; the
    // field then moves below its label.
    form->setRowWrapPolicy(QFormLayout::WrapLongRows);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    section->setContent(content);
    return form;
}

// Several widgets side by side as one form field.
QWidget *rowOf(std::initializer_list<QWidget *> widgets)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    // Adding a widget to the layout makes the row its parent, so callers pass widgets without a
    // parent, and hiding the row, as syncEnabled does with m_secondCopyRow, hides what is in it.
    for (QWidget *widget : widgets)
        layout->addWidget(widget);
    return row;
}

QPushButton *browseButton(const QString &tooltip)
{
    auto *button = new QPushButton(QStringLiteral("..."));
    button->setFixedWidth(32);
    button->setToolTip(tooltip);
    return button;
}

// The inverse of the toNativeSeparators calls that fill the path fields: options carry forward
// slashes, the controls show the platform's separators. On Windows " C:\Photos " is read as
// "C:/Photos".
QString editedPath(const QLineEdit *edit)
{
    return QDir::fromNativeSeparators(edit->text().trimmed());
}

// The first item at or after `from` whose data is this JSON object; -1 when
// none is.
int findObject(const QComboBox *combo, const QJsonObject &object, int from = 0)
{
    for (int i = from; i < combo->count(); ++i) {
        // Item data that is not a JSON object converts to an empty one, and so does an unset
        // choice. Searching for an empty object therefore finds the "None" item at index 0, unless
        // the caller starts at 1 to skip it.
        if (combo->itemData(i).toJsonObject() == object)
            return i;
    }
    return -1;
}

// Parses JSON text read from the settings. Empty text, malformed JSON and a top-level array all
// come back as an empty object, so callers need no error path of their own.
QJsonObject stored(const QString &text)
{
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    return document.isObject() ? document.object() : QJsonObject();
}

QString compactJson(const pk::services::ImportOptions &options)
{
    return QString::fromUtf8(QJsonDocument(importOptionsToJson(options)).toJson(QJsonDocument::Compact));
}

// The stored import preset names, decoded, in an order that ignores case.
QStringList storedPresetNames()
{
    QSettings settings;
    settings.beginGroup(kPresetGroup);
    QStringList names;
    // childKeys returns just the keys directly inside the group, which is why names are stored in
    // escaped form: a raw slash in a name would open a subgroup and the preset would be missing
    // here.
    for (const QString &key : settings.childKeys())
        names.append(importPresetName(key));
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        const int folded = a.compare(b, Qt::CaseInsensitive);
        // Names that differ only in case compare as equal when folded, so the case-sensitive
        // comparison decides. "Bw" then comes before "bw" on every run, instead of std::sort
        // leaving their order open.
        return folded != 0 ? folded < 0 : a < b;
    });
    return names;
}

// A folder below the root; the root "/" joined with "/2024" is "/2024".
QString joinRoot(const QString &root, const QString &relative)
{
    // The relative part must start with a slash, as the paths built in updateDestinationPreview
    // do. "/photos" and "/2024" give "/photos/2024"; a root that ends in a slash, such as "/",
    // drops the second one through mid(1).
    return root.endsWith(QLatin1Char('/')) ? root + relative.mid(1) : root + relative;
}

} // namespace

void ImportDialog::setDialogRunner(DialogRunner runner)
{
    dialogRunner() = std::move(runner);
}

// Creates the sections from top to bottom and connects them at the end. The preset and collection
// combos stay empty here; refreshPresetLists fills them. m_mode, m_modeHint and m_preset are made
// elsewhere, and since syncEnabled reads m_mode, that control has to exist before a connected
// signal fires.
QWidget *ImportDialog::buildOptionsPane()
{
    auto *area = new QScrollArea(this);
    area->setObjectName(QStringLiteral("import.options"));
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setMinimumWidth(300);
    auto *content = new QWidget(area);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);

    // File Handling.
    auto *handling = new PanelSection(tr("File Handling"), content);
    QFormLayout *form = sectionForm(handling);
    m_buildPreviews = new QCheckBox(tr("Build previews after import"));
    m_buildPreviews->setObjectName(QStringLiteral("import.buildPreviews"));
    form->addRow(m_buildPreviews);
    m_standardPreviews = new QComboBox;
    m_standardPreviews->setObjectName(QStringLiteral("import.standardPreviews"));
    // The item data is read back with toBool, while setOptions selects by index, 0 or 1. Position
    // and data must therefore stay in step if items are added or moved.
    m_standardPreviews->addItem(tr("Thumbnails only"), 0);
    m_standardPreviews->addItem(tr("Standard previews"), 1);
    form->addRow(tr("Build:"), m_standardPreviews);
    m_skipDuplicates = new QCheckBox(tr("Don't import suspected duplicates"));
    m_skipDuplicates->setObjectName(QStringLiteral("import.skipDuplicates"));
    form->addRow(m_skipDuplicates);
    m_secondCopy = new QCheckBox(tr("Make a second copy to:"));
    m_secondCopy->setObjectName(QStringLiteral("import.secondCopy"));
    form->addRow(m_secondCopy);
    m_backupFolder = new QLineEdit;
    m_backupFolder->setObjectName(QStringLiteral("import.backupFolder"));
    m_backupBrowse = browseButton(tr("Choose the folder for the second copy"));
    m_backupBrowse->setObjectName(QStringLiteral("import.backupBrowse"));
    m_secondCopyRow = rowOf({m_backupFolder, m_backupBrowse});
    form->addRow(m_secondCopyRow);
    layout->addWidget(handling);

    // File Renaming.
    m_renamingSection = new PanelSection(tr("File Renaming"), content);
    form = sectionForm(m_renamingSection);
    m_rename = new QCheckBox(tr("Rename files"));
    m_rename->setObjectName(QStringLiteral("import.rename"));
    form->addRow(m_rename);
    m_template = new TokenEdit;
    m_template->setObjectName(QStringLiteral("import.renameTemplate"));
    QList<TokenEdit::Token> tokens;
    for (const pk::services::NamingTemplate::TokenInfo &info : pk::services::NamingTemplate::tokens()) {
        QString key = info.token;
        // The editor is given token keys without their braces, while the naming template lists
        // them with braces, so one pair is cut off. A token written otherwise is passed on
        // unchanged.
        if (key.startsWith(QLatin1Char('{')) && key.endsWith(QLatin1Char('}')))
            key = key.mid(1, key.size() - 2);
        // The full token, braces included, is parsed as a template of its own to get a sample
        // value for the number 1.
        tokens.append({key, info.label, pk::services::NamingTemplate::parse(info.token).sample(1)});
    }
    m_template->setTokens(tokens);
    form->addRow(m_template);
    m_customText = new QLineEdit;
    m_customText->setObjectName(QStringLiteral("import.customText"));
    form->addRow(tr("Custom text:"), m_customText);
    m_sequenceStart = new QSpinBox;
    m_sequenceStart->setObjectName(QStringLiteral("import.sequenceStart"));
    // The spin box clamps what setOptions writes into it. A stored start number of 1000000 becomes
    // 999999, and that is also what optionsFromControls returns afterwards.
    m_sequenceStart->setRange(0, 999999);
    form->addRow(tr("Start number:"), m_sequenceStart);
    layout->addWidget(m_renamingSection);

    // Apply During Import.
    auto *apply = new PanelSection(tr("Apply During Import"), content);
    form = sectionForm(apply);
    m_developPreset = new QComboBox;
    m_developPreset->setObjectName(QStringLiteral("import.developPreset"));
    form->addRow(tr("Develop preset:"), m_developPreset);
    m_metadataPreset = new QComboBox;
    m_metadataPreset->setObjectName(QStringLiteral("import.metadataPreset"));
    auto *newMetadata = new QPushButton(tr("New..."));
    newMetadata->setObjectName(QStringLiteral("import.newMetadataPreset"));
    form->addRow(tr("Metadata:"), rowOf({m_metadataPreset, newMetadata}));
    m_keywords = new TagEdit;
    m_keywords->setObjectName(QStringLiteral("import.keywords"));
    m_keywords->setPlaceholderText(tr("Add keywords"));
    form->addRow(tr("Keywords:"), m_keywords);
    m_addToCollection = new QCheckBox(tr("Add to collection:"));
    m_addToCollection->setObjectName(QStringLiteral("import.addToCollection"));
    form->addRow(m_addToCollection);
    m_collection = new QComboBox;
    m_collection->setObjectName(QStringLiteral("import.collection"));
    form->addRow(m_collection);
    layout->addWidget(apply);

    // Destination.
    m_destinationSection = new PanelSection(tr("Destination"), content);
    form = sectionForm(m_destinationSection);
    m_destinationRoot = new QLineEdit;
    m_destinationRoot->setObjectName(QStringLiteral("import.destinationRoot"));
    auto *destinationBrowse = browseButton(tr("Choose the destination folder"));
    destinationBrowse->setObjectName(QStringLiteral("import.destinationBrowse"));
    form->addRow(tr("To:"), rowOf({m_destinationRoot, destinationBrowse}));
    m_subfolder = new QComboBox;
    m_subfolder->setObjectName(QStringLiteral("import.subfolder"));
    // The item data is the value of ImportOptions::subfolder and differs from the position: index
    // 0 holds 1 and index 1 holds 0. Code has to go through currentData and findData; syncEnabled
    // relies on 1 for the date format and 2 for the named subfolder.
    m_subfolder->addItem(tr("By date"), 1);
    m_subfolder->addItem(tr("Into one folder"), 0);
    m_subfolder->addItem(tr("Into a named subfolder"), 2);
    m_subfolder->addItem(tr("By original folders"), 3);
    form->addRow(tr("Organise:"), m_subfolder);
    m_dateFormat = new QComboBox;
    m_dateFormat->setObjectName(QStringLiteral("import.dateFormat"));
    // Being editable, the combo accepts a format outside the suggestions. It is read and written
    // as text for that reason, and a stored format missing from the list survives setOptions.
    m_dateFormat->setEditable(true);
    m_dateFormat->addItems({QStringLiteral("yyyy/yyyy-MM-dd"), QStringLiteral("yyyy/MM/dd"),
                            QStringLiteral("yyyy/MM"), QStringLiteral("yyyy-MM-dd"),
                            QStringLiteral("yyyy/MMMM/dd")});
    form->addRow(tr("Date format:"), m_dateFormat);
    m_customSubfolder = new QLineEdit;
    m_customSubfolder->setObjectName(QStringLiteral("import.customSubfolder"));
    form->addRow(tr("Subfolder:"), m_customSubfolder);
    m_preview = new QTreeWidget;
    m_preview->setObjectName(QStringLiteral("import.destinationPreview"));
    m_preview->setHeaderLabels({tr("Folder"), tr("New")});
    m_preview->setMinimumHeight(150);
    m_preview->setRootIsDecorated(true);
    // A header stretches its last column by default. That is switched off so the folder column
    // takes the spare width and the count column stays as wide as its text.
    m_preview->header()->setStretchLastSection(false);
    m_preview->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_preview->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    form->addRow(m_preview);
    layout->addWidget(m_destinationSection);

    layout->addStretch();
    area->setWidget(content);

    // The example follows the template and the start number.
    const auto exampleFunction = [this](const QString &text) {
        const pk::services::NamingTemplate parsed = pk::services::NamingTemplate::parse(text);
        return parsed.error.isEmpty() ? parsed.sample(m_sequenceStart->value()) : parsed.error;
    };
    m_template->setExampleFunction(exampleFunction);
    // The catalog is tested once, while the pane is built, but the provider fetches it again at
    // every lookup, so it has to remain available while the keyword editor can ask. Without a
    // catalog the editor works without completions. One lookup offers at most 10 names.
    if (m_workspace && m_workspace->catalog()) {
        m_keywords->setCompletionProvider([this](const QString &text) {
            QStringList names;
            for (const pk::catalog::KeywordRecord &keyword : m_workspace->catalog()->searchKeywords(text, 10))
                names.append(keyword.name);
            return names;
        });
    }

    // Reactions, connected once every control exists.
    connect(m_buildPreviews, &QCheckBox::toggled, m_standardPreviews, &QWidget::setEnabled);
    // The rule changes which grid items are checked, and both the counts and the preview read
    // those check states, so it runs first. While setOptions fills the controls this is skipped,
    // because setOptions makes the same calls once at its end.
    connect(m_skipDuplicates, &QCheckBox::toggled, this, [this] {
        if (m_updating)
            return;
        applyDuplicateRule();
        updateCounts();
        updateDestinationPreview();
    });
    connect(m_secondCopy, &QCheckBox::toggled, this, &ImportDialog::syncEnabled);
    connect(m_rename, &QCheckBox::toggled, this, &ImportDialog::syncEnabled);
    connect(m_backupBrowse, &QPushButton::clicked, this, [this] {
        const QString chosen = askForPath(PathKind::Folder, this, tr("Second Copy Folder"), m_backupFolder->text());
        // An empty answer means that no folder was chosen; the field then keeps its text.
        if (!chosen.isEmpty())
            m_backupFolder->setText(QDir::toNativeSeparators(chosen));
    });
    // A new start number does not alter the template text, so the same function is set again to
    // bring the example up to date.
    connect(m_sequenceStart, &QSpinBox::valueChanged, this,
            [this, exampleFunction] { m_template->setExampleFunction(exampleFunction); });
    connect(newMetadata, &QPushButton::clicked, this, &ImportDialog::newMetadataPreset);
    connect(m_addToCollection, &QCheckBox::toggled, m_collection, &QWidget::setEnabled);
    connect(destinationBrowse, &QPushButton::clicked, this, [this] {
        const QString chosen =
            askForPath(PathKind::Folder, this, tr("Destination Folder"), m_destinationRoot->text());
        if (!chosen.isEmpty())
            m_destinationRoot->setText(QDir::toNativeSeparators(chosen));
    });
    // setOptions changes several of these fields in a row. Without the flag each change would
    // rebuild the tree from a half-filled set of options and look up folders on disk again.
    const auto previewUnlessUpdating = [this] {
        if (!m_updating)
            updateDestinationPreview();
    };
    connect(m_destinationRoot, &QLineEdit::textChanged, this, previewUnlessUpdating);
    connect(m_customSubfolder, &QLineEdit::textChanged, this, previewUnlessUpdating);
    connect(m_dateFormat, &QComboBox::currentTextChanged, this, previewUnlessUpdating);
    // syncEnabled refreshes the preview itself unless the flag is set.
    connect(m_subfolder, &QComboBox::currentIndexChanged, this, &ImportDialog::syncEnabled);
    return area;
}

// Takes the mode as 0 for add, 1 for copy and any other value for move. Only the hint depends on
// the parameter: syncEnabled reads m_mode itself, so the control must already stand at the new
// mode when this is called.
void ImportDialog::updateModeHint(int mode)
{
    if (mode == 0)
        m_modeHint->setText(tr("The files stay where they are."));
    else if (mode == 1)
        m_modeHint->setText(tr("The files are copied; the originals stay on the source."));
    else
        m_modeHint->setText(tr("The files are moved; each one leaves the source only after its copy is verified."));
    syncEnabled();
}

// Derives visibility and enabling from the current state of the controls and keeps no state of its
// own, so it can be called at any time and more than once. Several toggles lead here directly,
// also while setOptions is running; then just the preview is left out.
void ImportDialog::syncEnabled()
{
    // Copy and move share the destination, renaming and second copy controls. Index 0 is add mode,
    // and -1, no selection, is treated the same way.
    const bool copying = m_mode->currentIndex() > 0;
    m_destinationSection->setVisible(copying);
    m_renamingSection->setVisible(copying);
    m_secondCopy->setVisible(copying);
    m_secondCopyRow->setVisible(copying);

    const bool secondCopy = m_secondCopy->isChecked();
    m_backupFolder->setEnabled(secondCopy);
    m_backupBrowse->setEnabled(secondCopy);
    const bool renaming = m_rename->isChecked();
    m_template->setEnabled(renaming);
    m_customText->setEnabled(renaming);
    m_sequenceStart->setEnabled(renaming);
    const int organise = m_subfolder->currentData().toInt();
    m_dateFormat->setEnabled(organise == 1);
    m_customSubfolder->setEnabled(organise == 2);
    m_standardPreviews->setEnabled(m_buildPreviews->isChecked());
    m_collection->setEnabled(m_addToCollection->isChecked());

    if (!m_updating)
        updateDestinationPreview();
}

// Refills the develop, metadata and collection combos from the workspace and puts the former
// choices back. Data and text are taken before clear, which would lose them. Choices are found
// again by their data, not their position, since the stores may now hold more, fewer or reordered
// entries.
void ImportDialog::refreshPresetLists()
{
    const QJsonObject developData = m_developPreset->currentData().toJsonObject();
    const QString developText = m_developPreset->currentText();
    const QJsonObject metadataData = m_metadataPreset->currentData().toJsonObject();
    const QString metadataText = m_metadataPreset->currentText();
    const QVariant collectionData = m_collection->currentData();
    m_developPreset->clear();
    m_metadataPreset->clear();
    m_collection->clear();

    // The "None" items carry an empty object so that they match an unset choice in findObject, and
    // they must stay at index 0: setOptions and newMetadataPreset start their metadata searches at
    // 1 to pass over them.
    m_developPreset->addItem(tr("None"), QJsonObject());
    m_metadataPreset->addItem(tr("None"), QJsonObject());
    if (!m_workspace)
        return;

    pk::services::PresetStore *presets = m_workspace->presetStore();
    if (presets) {
        for (const pk::services::Preset &preset : presets->developPresets()->presets()) {
            const QString text =
                preset.group.isEmpty() ? preset.name : QStringLiteral("%1 \u2013 %2").arg(preset.group, preset.name);
            m_developPreset->addItem(text, preset.settings);
        }
        for (const pk::services::Preset &preset : presets->metadataPresets()->presets())
            m_metadataPreset->addItem(preset.name, preset.settings);
    }
    if (pk::catalog::Catalog *catalog = m_workspace->catalog()) {
        // Only regular collections are offered as import targets. An id of another kind is thus
        // not found by setOptions, which then clears the "Add to collection" box.
        for (const pk::catalog::CollectionRecord &collection : catalog->collections()) {
            if (collection.kind == pk::catalog::CollectionKind::Regular)
                m_collection->addItem(collection.name, QVariant::fromValue<qint64>(collection.id));
        }
    }

    // A chosen develop or metadata setting that no stored preset holds (one
    // that came with the options) stays chosen; a refill must not quietly
    // drop it.
    int develop = findObject(m_developPreset, developData);
    if (develop < 0) {
        m_developPreset->addItem(developText, developData);
        develop = m_developPreset->count() - 1;
    }
    m_developPreset->setCurrentIndex(develop);
    int metadata = findObject(m_metadataPreset, metadataData);
    if (metadata < 0) {
        m_metadataPreset->addItem(metadataText, metadataData);
        metadata = m_metadataPreset->count() - 1;
    }
    m_metadataPreset->setCurrentIndex(metadata);
    if (collectionData.isValid()) {
        // A collection that no longer exists is not added back, unlike the presets above: a preset
        // item carries its full settings, while this one holds just an id.
        const int collection = m_collection->findData(collectionData);
        if (collection >= 0)
            m_collection->setCurrentIndex(collection);
    }
}

void ImportDialog::newMetadataPreset()
{
    if (!m_workspace || !m_workspace->presetStore())
        return;
    // The prompt lives on the stack and owns its fields, so the texts are still readable after it
    // closes but must be read before this function returns.
    QDialog prompt(this);
    prompt.setObjectName(QStringLiteral("import.metadataPresetDialog"));
    prompt.setWindowTitle(tr("New Metadata Preset"));
    auto *form = new QFormLayout(&prompt);
    auto *name = new QLineEdit(&prompt);
    name->setObjectName(QStringLiteral("metadataPreset.name"));
    auto *copyright = new QLineEdit(&prompt);
    copyright->setObjectName(QStringLiteral("metadataPreset.copyright"));
    copyright->setPlaceholderText(tr("\u00a9 2026 Your Name"));
    auto *creator = new QLineEdit(&prompt);
    creator->setObjectName(QStringLiteral("metadataPreset.creator"));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &prompt);
    form->addRow(tr("Preset name:"), name);
    form->addRow(tr("Copyright:"), copyright);
    form->addRow(tr("Creator:"), creator);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, &prompt, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &prompt, &QDialog::reject);
    prompt.resize(420, prompt.sizeHint().height());

    const int result = dialogRunner() ? dialogRunner()(&prompt) : prompt.exec();
    const QString presetName = name->text().trimmed();
    if (result != QDialog::Accepted || presetName.isEmpty())
        return;
    QJsonObject settings;
    settings.insert(QLatin1String("copyright"), copyright->text().trimmed());
    settings.insert(QLatin1String("creator"), creator->text().trimmed());
    pk::services::JsonPresetStore *store = m_workspace->presetStore()->metadataPresets();
    if (store->save(tr("User Presets"), presetName, settings).isEmpty()) {
        showMessage(tr("The preset could not be saved: %1").arg(store->lastError()));
        return;
    }
    refreshPresetLists();
    // The new preset: its name, else the first preset holding the same texts.
    int index = -1;
    // Both name and settings must match, because another preset may bear the same name with
    // different texts. Index 0 is skipped so that a preset called "None" is not confused with the
    // empty choice.
    for (int i = 1; i < m_metadataPreset->count() && index < 0; ++i) {
        if (m_metadataPreset->itemText(i) == presetName && m_metadataPreset->itemData(i).toJsonObject() == settings)
            index = i;
    }
    if (index < 0)
        index = findObject(m_metadataPreset, settings, 1);
    if (index >= 0)
        m_metadataPreset->setCurrentIndex(index);
}

pk::services::ImportOptions ImportDialog::importOptions() const
{
    return optionsFromControls(true);
}

// Reads the controls into a copy of the stored options. Switched-off features come back as empty
// values, which setOptions in turn reads as "off", so the two functions must be changed together.
pk::services::ImportOptions ImportDialog::optionsFromControls(bool commitKeywords) const
{
    // Starting from m_options keeps the values that no control writes. That includes the keywords
    // when commitKeywords is false: the result then holds those last given to setOptions, not the
    // ones now in the editor.
    pk::services::ImportOptions options = m_options;
    // currentIndex may be -1 when no segment is selected; the clamp turns that into 0, add mode.
    options.mode = std::clamp(m_mode->currentIndex(), 0, 2);
    options.destinationRoot = editedPath(m_destinationRoot);
    options.subfolder = m_subfolder->currentData().toInt();
    options.dateFormat = m_dateFormat->currentText();
    options.customSubfolder = m_customSubfolder->text().trimmed();
    // There is no separate rename flag in the options: an empty template means the files keep
    // their names. The text stays in the control, so ticking the box again brings it back.
    options.renameTemplate = m_rename->isChecked() ? m_template->templateText() : QString();
    options.sequenceStart = m_sequenceStart->value();
    options.customText = m_customText->text();
    options.backupFolder = m_secondCopy->isChecked() ? editedPath(m_backupFolder) : QString();
    options.developPreset = m_developPreset->currentData().toJsonObject();
    if (commitKeywords) {
        // Turns half-typed text into a keyword, which visibly changes the editor even though this
        // function is const. That suits accepting or saving, but would disturb the user if done
        // for a preview refresh.
        m_keywords->commitText();
        options.keywords = m_keywords->tags();
    }
    // Just these two texts travel in the options, not the preset's name or its other keys.
    // setOptions therefore has to find the preset again by comparing them.
    const QJsonObject metadata = m_metadataPreset->currentData().toJsonObject();
    options.copyright = metadata.value(QLatin1String("copyright")).toString();
    options.creator = metadata.value(QLatin1String("creator")).toString();
    // The id 0 stands for "no collection", both here and in setOptions. An empty combo gives 0 as
    // well, since missing data converts to 0.
    options.collection = m_addToCollection->isChecked() ? m_collection->currentData().toLongLong() : 0;
    options.skipDuplicates = m_skipDuplicates->isChecked();
    options.buildPreviews = m_buildPreviews->isChecked();
    options.standardPreviews = m_standardPreviews->currentData().toBool();
    return options;
}

void ImportDialog::setOptions(const pk::services::ImportOptions &options)
{
    // From here until the flag is cleared, the signals raised by the setters below do not rebuild
    // the preview or apply the duplicate rule. A return in between would leave the flag set and
    // those reactions silent.
    m_updating = true;
    m_options = options;

    m_mode->setCurrentIndex(options.mode);
    m_destinationRoot->setText(QDir::toNativeSeparators(options.destinationRoot));
    const int organise = m_subfolder->findData(options.subfolder);
    // A value with no matching item falls back to index 0, "By date".
    m_subfolder->setCurrentIndex(organise >= 0 ? organise : 0);
    m_dateFormat->setCurrentText(options.dateFormat);
    m_customSubfolder->setText(options.customSubfolder);

    m_rename->setChecked(!options.renameTemplate.isEmpty());
    if (!options.renameTemplate.isEmpty())
        m_template->setTemplateText(options.renameTemplate);
    else if (m_template->templateText().isEmpty())
        m_template->setTemplateText(QStringLiteral("{date:yyyy-MM-dd}_{sequence:3}"));
    m_sequenceStart->setValue(options.sequenceStart);
    m_customText->setText(options.customText);

    m_secondCopy->setChecked(!options.backupFolder.isEmpty());
    m_backupFolder->setText(QDir::toNativeSeparators(options.backupFolder));

    // Develop presets are recognised by equal settings, as the options carry no preset name. Of
    // two presets with the same settings the first is selected; settings that no item holds get an
    // item of their own, so they are not lost when the controls are read back.
    int develop = findObject(m_developPreset, options.developPreset);
    if (develop < 0) {
        m_developPreset->addItem(tr("Custom settings"), options.developPreset);
        develop = m_developPreset->count() - 1;
    }
    m_developPreset->setCurrentIndex(develop);

    if (options.copyright.isEmpty() && options.creator.isEmpty()) {
        m_metadataPreset->setCurrentIndex(0);
    } else {
        int metadata = -1;
        for (int i = 1; i < m_metadataPreset->count() && metadata < 0; ++i) {
            const QJsonObject data = m_metadataPreset->itemData(i).toJsonObject();
            if (data.value(QLatin1String("copyright")).toString() == options.copyright
                && data.value(QLatin1String("creator")).toString() == options.creator)
                metadata = i;
        }
        if (metadata < 0) {
            QJsonObject data;
            data.insert(QLatin1String("copyright"), options.copyright);
            data.insert(QLatin1String("creator"), options.creator);
            m_metadataPreset->addItem(options.copyright.isEmpty() ? options.creator : options.copyright, data);
            metadata = m_metadataPreset->count() - 1;
        }
        m_metadataPreset->setCurrentIndex(metadata);
    }

    m_keywords->setTags(options.keywords);

    if (options.collection != 0) {
        int found = -1;
        for (int i = 0; i < m_collection->count() && found < 0; ++i) {
            if (m_collection->itemData(i).toLongLong() == options.collection)
                found = i;
        }
        // An id that is not in the list clears the box, so reading the controls back gives 0
        // rather than whichever collection happens to be selected.
        m_addToCollection->setChecked(found >= 0);
        if (found >= 0)
            m_collection->setCurrentIndex(found);
    } else {
        m_addToCollection->setChecked(false);
    }

    m_skipDuplicates->setChecked(options.skipDuplicates);
    m_buildPreviews->setChecked(options.buildPreviews);
    m_standardPreviews->setCurrentIndex(options.standardPreviews ? 1 : 0);

    // The flag is cleared before the calls below, and their order matters: the duplicate rule sets
    // the check marks, the counts read them, and the last preview refresh replaces the one
    // syncEnabled made with the marks as they were before the rule ran.
    m_updating = false;
    syncEnabled();
    applyDuplicateRule();
    updateCounts();
    updateDestinationPreview();
}

void ImportDialog::fillImportPresetList()
{
    m_preset->clear();
    m_preset->addItem(tr("None"));
    m_preset->addItems(storedPresetNames());
}

void ImportDialog::saveImportPresetAsked()
{
    QString name;
    if (!askForText(this, tr("Save Import Preset"), tr("Preset name:"), &name))
        return;
    name = name.trimmed();
    if (!name.isEmpty())
        saveImportPreset(name);
}

// Stores what the controls show now, through importOptions, so pending keyword text is committed
// first. The name is trimmed here as well because callers other than saveImportPresetAsked may
// pass it as typed; a blank one saves nothing.
void ImportDialog::saveImportPreset(const QString &name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return;
    QSettings settings;
    settings.setValue(kPresetGroup + QLatin1Char('/') + importPresetKey(trimmed), compactJson(importOptions()));
    // Item 0 is "None" whatever a preset is called.
    int index = -1;
    for (int i = 1; i < m_preset->count() && index < 0; ++i) {
        if (m_preset->itemText(i) == trimmed)
            index = i;
    }
    // The new name goes to the end of the list, not to its sorted place; fillImportPresetList
    // sorts it in when the list is next filled.
    if (index < 0) {
        m_preset->addItem(trimmed);
        index = m_preset->count() - 1;
    }
    m_preset->setCurrentIndex(index);
}

// The name is looked up exactly as given, without the trimming that saving does. A preset that was
// saved holds at least a JSON object's braces, so empty text means that none is stored under this
// name.
bool ImportDialog::applyImportPreset(const QString &name)
{
    const QSettings settings;
    const QString text = settings.value(kPresetGroup + QLatin1Char('/') + importPresetKey(name)).toString();
    if (text.isEmpty())
        return false;
    setOptions(importOptionsFromJson(stored(text)));
    // Announces the mode once more after setOptions has cleared m_updating, so slots connected to
    // the signal run against the completed controls, even when the preset's mode equals the
    // previous one.
    Q_EMIT m_mode->currentChanged(m_mode->currentIndex());
    return true;
}

// On a first run the key is absent, which parses to an empty object, and importOptionsFromJson
// works from that. The adjustments are made to the options before setOptions, so the controls and
// m_options agree.
void ImportDialog::restoreLastOptions()
{
    const QSettings settings;
    pk::services::ImportOptions options = importOptionsFromJson(stored(settings.value(kLastOptionsKey).toString()));
    // A move is never taken over unasked: the next import copies.
    if (options.mode == 2)
        options.mode = 1;
    // A blank root would leave copy mode with no destination and an empty preview, so the user's
    // pictures folder is filled in.
    if (options.destinationRoot.trimmed().isEmpty())
        options.destinationRoot = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    setOptions(options);
}

void ImportDialog::rememberLastOptions(const pk::services::ImportOptions &options)
{
    QSettings settings;
    settings.setValue(kLastOptionsKey, compactJson(options));
}

void ImportDialog::showMessage(const QString &text)
{
    m_message->setText(text);
    m_message->show();
}

QList<QPair<QString, int>> ImportDialog::destinationFolders() const
{
    // Passes false because the preview calls this on every edit of the destination fields;
    // committing would turn an unfinished keyword into a tag meanwhile.
    return destinationFoldersFor(optionsFromControls(false));
}

// Counts the checked photos by absolute folder, then rewrites the folders relative to the root.
// With the root "/photos", three photos bound for "/photos/2024/2024-05-01" give
// ("2024/2024-05-01", 3).
QList<QPair<QString, int>> ImportDialog::destinationFoldersFor(const pk::services::ImportOptions &options) const
{
    if (options.mode == 0 || options.destinationRoot.isEmpty())
        return {};
    // Counted per folder first: the relative path is worked out once per
    // folder, not once per photo.
    QHash<QString, int> perFolder;
    // Item i in the grid belongs to candidate i, so the two lists must be kept in the same order.
    // The smaller size bounds the loop in case one is shorter.
    const qsizetype count = std::min(m_items.size(), m_candidates.size());
    for (qsizetype i = 0; i < count; ++i) {
        if (m_items[i]->checkState() == Qt::Checked)
            ++perFolder[pk::services::ImportService::destinationFolder(m_candidates[i], options)];
    }
    const QDir root(options.destinationRoot);
    QMap<QString, int> perRelative;
    for (auto it = perFolder.cbegin(); it != perFolder.cend(); ++it) {
        // QDir names the root itself ".", which is changed to the empty string that callers
        // expect. As the shortest key it sorts first in the map.
        QString relative = root.relativeFilePath(it.key());
        if (relative == QLatin1String("."))
            relative.clear();
        // Adds rather than assigns, since two spellings of one folder may reduce to the same
        // relative path.
        perRelative[relative] += it.value();
    }
    QList<QPair<QString, int>> folders;
    folders.reserve(perRelative.size());
    for (auto it = perRelative.cbegin(); it != perRelative.cend(); ++it)
        folders.append({it.key(), it.value()});
    return folders;
}

// Rebuilds the whole tree. It clears first, so add mode or a blank root leaves it empty. Photos in
// "2024/2024-05-01" (3) and "2024/2024-05-02" (2) give one "2024" item with two children showing 3
// and 2, and the root shows 5.
void ImportDialog::updateDestinationPreview()
{
    m_preview->clear();
    const QString root = editedPath(m_destinationRoot);
    if (m_mode->currentIndex() <= 0 || root.isEmpty())
        return;

    const QIcon folderIcon = Icons::icon(QStringLiteral("folder"));
    QFont missingFont = Theme::font();
    missingFont.setItalic(true);
    const QLocale locale;
    constexpr Qt::Alignment countAlignment = Qt::AlignRight | Qt::AlignVCenter;

    auto *top = new QTreeWidgetItem(m_preview, QStringList{QDir::toNativeSeparators(root)});
    top->setIcon(0, folderIcon);
    // Every folder item once, by its path below the root ("/2024/2024-05-01"),
    // so that each folder's existence is looked up once.
    QHash<QString, QTreeWidgetItem *> byPath;
    qint64 total = 0;
    for (const QPair<QString, int> &folder : destinationFolders()) {
        total += folder.second;
        QTreeWidgetItem *item = top;
        QString accumulated;
        for (const QString &part : folder.first.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
            accumulated += QLatin1Char('/') + part;
            // A reference into the hash, so creating the item also records it for later paths. It
            // must not be used after the next insertion, which may move the entries; that is why
            // the item pointer is copied to item before the next part.
            QTreeWidgetItem *&known = byPath[accumulated];
            if (!known) {
                known = new QTreeWidgetItem(item, QStringList{part});
                known->setIcon(0, folderIcon);
                // Italics mark a folder that does not exist on disk yet and would be new.
                if (!QFileInfo::exists(joinRoot(root, accumulated)))
                    known->setFont(0, missingFont);
            }
            item = known;
        }
        // The count goes to the last folder of the path. A folder that is merely passed through,
        // such as "2024" above its days, keeps an empty cell.
        item->setText(1, locale.toString(folder.second));
        item->setTextAlignment(1, countAlignment);
    }
    // The root shows the sum of all folders unless it receives photos itself; in that case the
    // loop has already written its own count, which stays. With nothing checked there are no
    // children, and the cell stays empty.
    if (top->childCount() > 0 && top->text(1).isEmpty())
        top->setText(1, locale.toString(total));
    top->setTextAlignment(1, countAlignment);
    m_preview->expandAll();
}

} // namespace pk::ui
