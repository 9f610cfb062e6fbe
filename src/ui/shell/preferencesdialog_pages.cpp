// The Preferences dialog's eight pages and their choosers.
#include "ui/shell/preferencesdialog.h"

#include "services/externaleditor.h"
#include "services/workspace.h"
#include "ui/dialogs/pathprompt.h"
#include "update/updateinfo.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFontMetrics>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QThread>

#include <algorithm>

namespace pk::ui {

namespace {

// Fills the eight pages with controls, one build method for each page. The items carry the stored
// values as their data, while the texts are only for display; loading and reading back elsewhere
// in the class work on that data. Controls are only created and limited here, and their values
// arrive after all pages are built. The choosers write a picked path into its line edit and
// nothing more, so it takes effect like typed text, when the dialog is applied.
QComboBox *makeCombo(QWidget *parent, const char *name)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(QLatin1String(name));
    return box;
}

// The object name gives each control a fixed handle that does not change with the translated text.
QCheckBox *makeCheck(const QString &text, QWidget *parent, const char *name)
{
    auto *box = new QCheckBox(text, parent);
    box->setObjectName(QLatin1String(name));
    return box;
}

} // namespace

// Dark comes first and is therefore also the choice for a stored theme that neither item matches.
void PreferencesDialog::buildGeneral()
{
    QFormLayout *form = addPage(tr("General"));
    m_theme = makeCombo(this, "prefs.theme");
    m_theme->addItem(tr("Dark"), QStringLiteral("dark"));
    m_theme->addItem(tr("Light"), QStringLiteral("light"));
    form->addRow(tr("Theme:"), m_theme);
    m_language = makeCombo(this, "prefs.language");
    m_language->addItem(tr("English"));
    // Shown for information only: the box is disabled, its item has no data, and neither
    // setPreferences() nor preferences() touches it.
    m_language->setEnabled(false);
    form->addRow(tr("Language:"), m_language);
    m_autoCheckUpdates = makeCheck(tr("Check for updates automatically"), this, "prefs.autoCheckUpdates");
    form->addRow(QString(), m_autoCheckUpdates);
    addHint(form, tr("Orlenta looks for a new version a minute after it starts and once a day. It tells you in "
                     "the status bar; it never interrupts."));
}

// Holds two kinds of settings. The start options belong to the application preferences, while
// everything below the catalog's name belongs to the open catalog and is read back through
// catalogOptions().
void PreferencesDialog::buildCatalog()
{
    QFormLayout *form = addPage(tr("Catalog"));
    m_startCatalog = makeCombo(this, "prefs.startCatalog");
    m_startCatalog->addItem(tr("Open the most recent catalog"), 0);
    m_startCatalog->addItem(tr("Ask which catalog to open"), 1);
    m_startCatalog->addItem(tr("Always open this catalog:"), 2);
    form->addRow(tr("When starting:"), m_startCatalog);
    // The button must exist before pathRow is called, which creates only the line edit and places
    // the given button beside it.
    m_specificCatalogChoose = new QPushButton(tr("Choose..."), this);
    form->addRow(QString(), pathRow(&m_specificCatalog, &m_specificCatalogChoose,
                                    QStringLiteral("prefs.specificCatalog")));
    // The box selected its first item while it was filled, before the connection below, so the
    // path row has to be brought in line once by hand. The call needs both the edit and the
    // button, hence its place after pathRow.
    syncStartCatalog();
    connect(m_startCatalog, &QComboBox::currentIndexChanged, this, &PreferencesDialog::syncStartCatalog);
    connect(m_specificCatalogChoose, &QPushButton::clicked, this, &PreferencesDialog::chooseSpecificCatalog);

    // The label shows rich text, so the name is escaped; otherwise a name with an angle bracket or
    // an ampersand could be taken for markup. The name is read once, when the page is built.
    const QString name = m_workspace ? tr("<b>This catalog</b> (%1)").arg(m_workspace->catalogName().toHtmlEscaped())
                                     : tr("<b>This catalog</b> (no catalog is open)");
    auto *thisCatalog = new QLabel(name, this);
    thisCatalog->setTextFormat(Qt::RichText);
    form->addRow(thisCatalog);

    // The numbers are the stored policy values and must not be renumbered when items are moved.
    // Without a catalog loadCatalogOptions() selects 2, the weekly backup.
    m_backupPolicy = makeCombo(this, "prefs.backupPolicy");
    m_backupPolicy->addItem(tr("Never"), 0);
    m_backupPolicy->addItem(tr("Once a day, when Orlenta closes"), 1);
    m_backupPolicy->addItem(tr("Once a week, when Orlenta closes"), 2);
    m_backupPolicy->addItem(tr("Every time Orlenta closes"), 3);
    form->addRow(tr("Back up catalog:"), m_backupPolicy);
    m_backupFolderChoose = new QPushButton(tr("Choose..."), this);
    form->addRow(tr("Backup folder:"),
                 pathRow(&m_backupFolder, &m_backupFolderChoose, QStringLiteral("prefs.backupFolder")));
    connect(m_backupFolderChoose, &QPushButton::clicked, this, &PreferencesDialog::chooseBackupFolder);
    m_autoWriteXmp = makeCheck(tr("Automatically write changes into XMP"), this, "prefs.autoWriteXmp");
    form->addRow(QString(), m_autoWriteXmp);
    addHint(form, tr("Ratings, keywords and develop settings are then saved beside each photo (raw files) or "
                     "inside it (JPEG, TIFF, PNG), so other programs see them and a lost catalog can be rebuilt."));
}

// The marker "previews" is what onPageChanged looks for to start the cache measurement, so both
// places must use the same word.
void PreferencesDialog::buildPreviews()
{
    QFormLayout *form = addPage(tr("Previews"), QStringLiteral("previews"));
    m_previewSize = makeCombo(this, "prefs.standardPreviewSize");
    // setPreferences() treats everything after the first 7 items as leftovers of an earlier call
    // and removes it. A size added here or taken away needs that number changed too.
    for (int size : {1440, 1680, 2048, 2560, 2880, 3840, 5120})
        m_previewSize->addItem(tr("%1 pixels").arg(size), size);
    form->addRow(tr("Standard preview size:"), m_previewSize);
    m_previewQuality = makeCombo(this, "prefs.previewQuality");
    // The same bond as with the sizes: setPreferences() keeps exactly 3 items. A stored quality of
    // 80 matches none of them and is shown as "Custom (80)".
    m_previewQuality->addItem(tr("Low"), 70);
    m_previewQuality->addItem(tr("Medium"), 85);
    m_previewQuality->addItem(tr("High"), 95);
    form->addRow(tr("Preview quality:"), m_previewQuality);
    m_discardDays = new QSpinBox(this);
    m_discardDays->setObjectName(QStringLiteral("prefs.discardFullPreviewsDays"));
    // Here preferences is the namespace with the limits, not the method of the same name; before a
    // double colon the compiler does not consider functions.
    m_discardDays->setRange(preferences::discardFullPreviewDays.minimum, preferences::discardFullPreviewDays.maximum);
    m_discardDays->setSuffix(tr(" days"));
    // A spin box shows this text in place of its minimum, so "Never" is stored as the lowest value
    // of the range.
    m_discardDays->setSpecialValueText(tr("Never"));
    form->addRow(tr("Discard 1:1 previews after:"), m_discardDays);
    // Stays empty until the page is first selected; measuring a large cache is not worth the work
    // for a user who never looks at it.
    m_cacheInfo = new QLabel(this);
    m_cacheInfo->setObjectName(QStringLiteral("prefs.cacheInfo"));
    m_cacheInfo->setWordWrap(true);
    // Lets the user select and copy the folder's path.
    m_cacheInfo->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow(tr("Preview cache:"), m_cacheInfo);
    m_purgeCache = new QPushButton(tr("Purge Cache"), this);
    m_purgeCache->setObjectName(QStringLiteral("prefs.purgeCache"));
    // Decided once, when the page is built. purgeCache() checks for the cache again before it does
    // anything.
    m_purgeCache->setEnabled(m_workspace && m_workspace->previewCache());
    connect(m_purgeCache, &QPushButton::clicked, this, &PreferencesDialog::purgeCache);
    form->addRow(QString(), m_purgeCache);
    addHint(form, tr("The cache only saves time: purging it deletes the standard and 1:1 previews of this catalog, "
                     "and they are built again when needed. Your photos and edits are not touched."));
}

void PreferencesDialog::buildExternalEditing()
{
    QFormLayout *form = addPage(tr("External Editing"));
    // A local pointer is enough, as no other method needs this button; pathRow puts it into the
    // row's container, which then owns it.
    auto *browse = new QPushButton(tr("Browse..."), this);
    QWidget *row = pathRow(&m_editorPath, &browse, QStringLiteral("prefs.vantrelPath"));
    m_editorPath->setPlaceholderText(tr("Find Pelkamor Vantrel automatically"));
    connect(browse, &QPushButton::clicked, this, &PreferencesDialog::chooseEditor);
    form->addRow(tr("Vantrel:"), row);
    // Looked up once while the page is built. The line below the path reports this result and does
    // not follow what is typed into the edit.
    const QString located = pk::services::ExternalEditor::locateEditor();
    m_editorDetected = addHint(form, located.isEmpty()
                                         ? tr("Pelkamor Vantrel was not found on this computer.")
                                         : tr("Found: %1").arg(QDir::toNativeSeparators(located)));
    m_editorDetected->setObjectName(QStringLiteral("prefs.vantrelDetected"));
    // 16 bits comes first and so is the fallback for a stored depth that is neither 16 nor 8.
    m_editBitDepth = makeCombo(this, "prefs.editBitDepth");
    m_editBitDepth->addItem(tr("TIFF, 16 bits per channel"), 16);
    m_editBitDepth->addItem(tr("TIFF, 8 bits per channel"), 8);
    form->addRow(tr("File format:"), m_editBitDepth);
    m_editColorSpace = makeCombo(this, "prefs.editColorSpace");
    m_editColorSpace->addItem(tr("ProPhoto RGB (recommended for 16 bits)"), QStringLiteral("prophoto"));
    m_editColorSpace->addItem(tr("sRGB"), QStringLiteral("srgb"));
    form->addRow(tr("Colour space:"), m_editColorSpace);
}

// On a machine with one thread the limit for rendering is still 2, and with 8 threads it is 8. If
// 12 is stored there, setPreferences() raises the limit to 12 instead of losing the value.
void PreferencesDialog::buildPerformance()
{
    QFormLayout *form = addPage(tr("Performance"));
    m_renderThreads = new QSpinBox(this);
    m_renderThreads->setObjectName(QStringLiteral("prefs.renderThreads"));
    // At most the machine's threads (and two); a stored larger count widens
    // the box when it is shown.
    m_renderThreads->setRange(preferences::renderThreads.minimum, std::max(2, QThread::idealThreadCount()));
    // Shown in place of the range's minimum, so choosing it stores that minimum and not a thread
    // count worked out here.
    m_renderThreads->setSpecialValueText(tr("Automatic"));
    form->addRow(tr("Photos rendered at once:"), m_renderThreads);
    m_decodeCacheMb = new QSpinBox(this);
    m_decodeCacheMb->setObjectName(QStringLiteral("prefs.decodeCacheMb"));
    m_decodeCacheMb->setRange(preferences::decodeCacheMb.minimum, preferences::decodeCacheMb.maximum);
    // The step applies to the arrows only; a typed value between two steps is kept.
    m_decodeCacheMb->setSingleStep(256);
    m_decodeCacheMb->setSuffix(tr(" MB"));
    form->addRow(tr("Memory for decoded photos:"), m_decodeCacheMb);
    addHint(form, tr("More memory keeps more photos ready, so going back and forth in Develop is faster."));
}

void PreferencesDialog::buildFileHandling()
{
    QFormLayout *form = addPage(tr("File Handling"));
    m_pairRawAndJpeg =
        makeCheck(tr("Treat a raw file and the JPEG beside it as one photo"), this, "prefs.pairRawAndJpeg");
    form->addRow(QString(), m_pairRawAndJpeg);
    m_illegalReplacement = makeCombo(this, "prefs.illegalCharacterReplacement");
    // The data is the replacement text itself, while the item's text may be translated freely.
    m_illegalReplacement->addItem(tr("Dashes (-)"), QStringLiteral("-"));
    m_illegalReplacement->addItem(tr("Underscores (_)"), QStringLiteral("_"));
    form->addRow(tr("Replace illegal file name characters with:"), m_illegalReplacement);
}

void PreferencesDialog::buildInterface()
{
    QFormLayout *form = addPage(tr("Interface"));
    m_panelFontSize = makeCombo(this, "prefs.panelFontSize");
    m_panelFontSize->addItem(tr("Small"), QStringLiteral("small"));
    m_panelFontSize->addItem(tr("Normal"), QStringLiteral("normal"));
    form->addRow(tr("Panel font size:"), m_panelFontSize);
    // A form row takes a single field, so the slider and its number share a container.
    auto *container = new QWidget(this);
    auto *layout = new QHBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    m_lightsOutDim = new QSlider(Qt::Horizontal, container);
    m_lightsOutDim->setObjectName(QStringLiteral("prefs.lightsOutDimLevel"));
    m_lightsOutDim->setRange(preferences::lightsOutDim.minimum, preferences::lightsOutDim.maximum);
    m_lightsOutValue = new QLabel(container);
    // Reserves room for the widest text. Without it the slider would change its length while being
    // dragged from 9 to 10 or from 99 to 100.
    m_lightsOutValue->setMinimumWidth(QFontMetrics(font()).horizontalAdvance(QStringLiteral("100 %")));
    layout->addWidget(m_lightsOutDim, 1);
    layout->addWidget(m_lightsOutValue);
    // Connected after the range is set and silent when a value does not change, so
    // setPreferences() fills the label itself.
    connect(m_lightsOutDim, &QSlider::valueChanged, this,
            [this](int value) { m_lightsOutValue->setText(tr("%1 %").arg(value)); });
    form->addRow(tr("Lights Out dim level:"), container);
    m_gridCellExtras = makeCheck(tr("Show badges and file names in grid cells"), this, "prefs.gridCellExtras");
    form->addRow(QString(), m_gridCellExtras);
}

void PreferencesDialog::buildUpdates()
{
    QFormLayout *form = addPage(tr("Updates"));
    m_updateChannel = makeCombo(this, "prefs.updateChannel");
    m_updateChannel->addItem(tr("Stable"), QStringLiteral("stable"));
    m_updateChannel->addItem(tr("Beta (earlier, less tested)"), QStringLiteral("beta"));
    form->addRow(tr("Release channel:"), m_updateChannel);
    // The host named in the hint comes from the stable channel's address and is fixed when the
    // page is built; choosing another channel does not change the text.
    const QString host = pk::update::feedUrl(pk::update::Channel::Stable).host();
#ifdef Q_OS_WIN
    addHint(form, tr("Updates are downloaded over HTTPS from %1 and verified before they are installed.").arg(host));
#else
    // Here the program never installs a package itself: it shows the verified
    // package in the file manager for the system's package manager.
    addHint(form, tr("Updates are downloaded over HTTPS from %1 and verified. Orlenta then shows the package in "
                     "the file manager; install it with your system's package manager.")
                      .arg(host));
#endif
}

// 2 is the data of the item for a fixed catalog. Disabling the row keeps its text, so the path
// survives a switch to another option and back, and preferences() still returns it.
void PreferencesDialog::syncStartCatalog()
{
    const bool specific = m_startCatalog->currentData().toInt() == 2;
    m_specificCatalog->setEnabled(specific);
    m_specificCatalogChoose->setEnabled(specific);
}

// Starts from the path now in the edit. An empty answer means nothing was chosen and leaves that
// path as it is.
void PreferencesDialog::chooseSpecificCatalog()
{
    const QString path = askForPath(PathKind::OpenFile, this, tr("Catalog"), m_specificCatalog->text(),
                                    tr("Orlenta catalogs (*.pkcat)"));
    if (!path.isEmpty())
        m_specificCatalog->setText(QDir::toNativeSeparators(path));
}

void PreferencesDialog::chooseBackupFolder()
{
    // No file filter is passed, since a folder is asked for.
    const QString path = askForPath(PathKind::Folder, this, tr("Backup Folder"), m_backupFolder->text());
    if (!path.isEmpty())
        m_backupFolder->setText(QDir::toNativeSeparators(path));
}

void PreferencesDialog::chooseEditor()
{
    // Programs have no extension here, so the chooser shows every file.
    const QString path = askForPath(PathKind::OpenFile, this, tr("Pelkamor Vantrel"), m_editorPath->text());
    if (!path.isEmpty())
        m_editorPath->setText(QDir::toNativeSeparators(path));
}

} // namespace pk::ui
