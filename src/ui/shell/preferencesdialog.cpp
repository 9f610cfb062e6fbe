// The Preferences dialog's frame, loading and reading back the values, the
// catalog options and the preview-cache measurement.
#include "ui/shell/preferencesdialog.h"

#include "services/previewcache.h"
#include "services/renderrequest.h"
#include "services/workspace.h"
#include "ui/widgets/uihelpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDirIterator>
#include <QFormLayout>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace pk::ui {

namespace {

// Builds the dialog's window and moves values between its controls and plain structs. The
// constructor creates the page list and the page stack, lets the build methods fill them, and then
// loads the preferences and the open catalog's options, so the loading methods can rely on every
// control being there. Edits stay in the controls until applied is emitted and its receiver reads
// them back. Selecting the previews page measures the cache folder on a worker thread; the answer
// returns to the GUI thread through a future watcher and counts only if no newer measurement has
// started.
constexpr int kWidth = 760;
constexpr int kHeight = 500;
constexpr int kPageListWidth = 170;

// Selects the item whose data equals value; the first item when none does.
// True when an item matched.
bool selectData(QComboBox *box, const QVariant &value)
{
    // findData gives -1 for an unknown value. Passing that on would leave the box without a
    // current item, and its currentData() would then read back as 0 or an empty string.
    const int index = box->findData(value);
    box->setCurrentIndex(index >= 0 ? index : 0);
    return index >= 0;
}

// Turns typed text into the form used for storing. On Windows " C:\Photos " becomes "C:/Photos";
// text of blanks only becomes empty.
QString cleanPath(const QString &text)
{
    return QDir::fromNativeSeparators(text.trimmed());
}

// Every file below root, subfolders included; folders count nothing. A
// missing or unreadable folder measures 0.
qint64 folderSize(const QString &root)
{
    qint64 total = 0;
    // Links to folders are not followed, so a link that points back up the tree cannot make the
    // walk endless.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        // next() has to come before fileInfo(), which describes the entry last stepped to.
        it.next();
        total += it.fileInfo().size();
    }
    return total;
}

} // namespace

// Compares each option with the workspace first, so unchanged options cause no write at all.
bool PreferencesDialog::CatalogOptions::applyTo(pk::services::Workspace *workspace) const
{
    if (!workspace)
        return true;
    // The setters report nothing; a refused write is seen by reading back.
    bool ok = true;
    if (workspace->backupPolicy() != backupPolicy) {
        workspace->setBackupPolicy(backupPolicy);
        // The setter has already run when ok is updated, so one refused write does not keep the
        // later options from being tried; ok only remembers that a refusal happened.
        ok = ok && workspace->backupPolicy() == backupPolicy;
    }
    if (!backupFolder.isEmpty() && backupFolder != workspace->backupFolder()) {
        workspace->setBackupFolder(backupFolder);
        ok = ok && workspace->backupFolder() == backupFolder;
    }
    if (workspace->autoWriteXmp() != autoWriteXmp) {
        workspace->setAutoWriteXmp(autoWriteXmp);
        ok = ok && workspace->autoWriteXmp() == autoWriteXmp;
    }
    return ok;
}

PreferencesDialog::PreferencesDialog(const AppPreferences &preferences, pk::services::Workspace *workspace,
                                     QWidget *parent)
    : QDialog(parent)
    , m_workspace(workspace)
{
    setObjectName(QStringLiteral("preferencesDialog"));
    setWindowTitle(tr("Preferences"));

    auto *outer = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    outer->addLayout(row, 1);
    m_pages = new QListWidget(this);
    m_pages->setObjectName(QStringLiteral("prefs.pages"));
    m_pages->setFixedWidth(kPageListWidth);
    m_stack = new QStackedWidget(this);
    row->addWidget(m_pages);
    row->addWidget(m_stack, 1);
    auto *buttons =
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, this);
    outer->addWidget(buttons);

    // The order of these calls is the order of the pages, since addPage appends to the list and to
    // the stack.
    buildGeneral();
    buildCatalog();
    buildPreviews();
    buildExternalEditing();
    buildPerformance();
    buildFileHandling();
    buildInterface();
    buildUpdates();

    // Connected once the pages exist and before setCurrentRow(0) below, which therefore reaches
    // onPageChanged and puts the first page on top.
    connect(m_pages, &QListWidget::currentRowChanged, this, &PreferencesDialog::onPageChanged);
    // The signal goes out before accept(), so a directly connected receiver reads the values while
    // the dialog is still open.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        Q_EMIT applied();
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(buttons->button(QDialogButtonBox::Apply), &QPushButton::clicked, this, &PreferencesDialog::applied);

    // Both loaders write straight into the controls and need every build method to have run.
    setPreferences(preferences);
    loadCatalogOptions();
    m_pages->setCurrentRow(0);
    resize(kWidth, kHeight);
}

PreferencesDialog::~PreferencesDialog() = default;

// Adds one list row and one stack page together. Their indexes must stay equal, because
// onPageChanged uses the row as the stack index. The marker is a name that does not change with
// the translation of the title.
QFormLayout *PreferencesDialog::addPage(const QString &title, const QString &marker)
{
    auto *item = new QListWidgetItem(title, m_pages);
    if (!marker.isEmpty())
        item->setData(Qt::UserRole, marker);
    auto *page = new QWidget(m_stack);
    m_stack->addWidget(page);
    return new QFormLayout(page);
}

QLabel *PreferencesDialog::addHint(QFormLayout *form, const QString &text)
{
    auto *hint = new QLabel(text, this);
    hint->setWordWrap(true);
    QPalette palette = hint->palette();
    const QColor dim = Theme::color(Theme::textDim);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::WindowText, dim);
    hint->setPalette(palette);
    // The application style sheet's label rule would override the palette.
    hint->setProperty("dim", true);
    // The empty label leaves the label column blank, so the hint lines up with the controls above
    // it.
    form->addRow(QString(), hint);
    return hint;
}

// Creates the line edit and hands it out through edit, but expects the caller to have created the
// button already. Adding the button to the layout makes the container its parent, whatever parent
// it had before.
QWidget *PreferencesDialog::pathRow(QLineEdit **edit, QPushButton **button, const QString &editName)
{
    auto *container = new QWidget(this);
    auto *layout = new QHBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    *edit = new QLineEdit(container);
    (*edit)->setObjectName(editName);
    layout->addWidget(*edit, 1);
    layout->addWidget(*button);
    return container;
}

void PreferencesDialog::loadCatalogOptions()
{
    const bool open = m_workspace != nullptr;
    if (open) {
        selectData(m_backupPolicy, m_workspace->backupPolicy());
        m_backupFolder->setText(QDir::toNativeSeparators(m_workspace->backupFolder()));
        m_autoWriteXmp->setChecked(m_workspace->autoWriteXmp());
    } else {
        // The same values as a default CatalogOptions, so catalogOptions() returns the defaults
        // while no catalog is open.
        selectData(m_backupPolicy, 2);
        m_backupFolder->clear();
        m_autoWriteXmp->setChecked(false);
    }
    for (QWidget *control : std::initializer_list<QWidget *>{m_backupPolicy, m_backupFolder, m_backupFolderChoose,
                                                            m_autoWriteXmp})
        control->setEnabled(open);
}

// Can be called again at any time; values that an earlier call added to the boxes do not pile up.
// A value that a box does not offer either gets an item of its own, as for preview size and
// quality, or falls back to the first item.
void PreferencesDialog::setPreferences(const AppPreferences &p)
{
    selectData(m_theme, p.theme);
    m_autoCheckUpdates->setChecked(p.autoCheckUpdates);
    selectData(m_startCatalog, p.catalogStart);
    m_specificCatalog->setText(QDir::toNativeSeparators(p.catalogSpecific));
    syncStartCatalog();

    // Drop the extra items of an earlier call before looking for the value.
    while (m_previewSize->count() > 7)
        m_previewSize->removeItem(m_previewSize->count() - 1);
    // A stored size of 3000 is not in the list, so it becomes an eighth item and preferences()
    // returns 3000 again instead of the first size. The quality below works the same way with
    // three fixed items.
    if (!selectData(m_previewSize, p.previewStandardSize)) {
        m_previewSize->addItem(tr("%1 pixels").arg(p.previewStandardSize), p.previewStandardSize);
        m_previewSize->setCurrentIndex(m_previewSize->count() - 1);
    }
    while (m_previewQuality->count() > 3)
        m_previewQuality->removeItem(m_previewQuality->count() - 1);
    if (!selectData(m_previewQuality, p.previewQuality)) {
        m_previewQuality->addItem(tr("Custom (%1)").arg(p.previewQuality), p.previewQuality);
        m_previewQuality->setCurrentIndex(m_previewQuality->count() - 1);
    }
    m_discardDays->setValue(p.discardFullPreviewDays);

    m_editorPath->setText(QDir::toNativeSeparators(p.externalEditorPath));
    selectData(m_editBitDepth, p.externalEditorBitDepth);
    selectData(m_editColorSpace, p.externalEditorColorSpace);

    // A spin box cuts values down to its maximum. With a maximum of 8 and a stored count of 12,
    // the limit has to grow to 12 first or the dialog would read back 8.
    if (p.renderThreads > m_renderThreads->maximum())
        m_renderThreads->setMaximum(p.renderThreads);
    m_renderThreads->setValue(p.renderThreads);
    m_decodeCacheMb->setValue(p.decodeCacheMb);

    m_pairRawAndJpeg->setChecked(p.pairRawAndJpeg);
    selectData(m_illegalReplacement, p.illegalCharacterReplacement);

    selectData(m_panelFontSize, p.panelFontSize);
    m_lightsOutDim->setValue(p.lightsOutDim);
    // Set by hand because the slider sends no valueChanged when it already has this value. The
    // slider's own value is shown, after it was limited to the range.
    m_lightsOutValue->setText(tr("%1 %").arg(m_lightsOutDim->value()));
    m_gridCellExtras->setChecked(p.gridCellExtras);

    selectData(m_updateChannel, p.updateChannel);
}

// Reads the data of the chosen items, not their texts, so the result does not depend on the
// interface language.
AppPreferences PreferencesDialog::preferences() const
{
    AppPreferences p;
    p.theme = m_theme->currentData().toString();
    p.autoCheckUpdates = m_autoCheckUpdates->isChecked();
    p.catalogStart = m_startCatalog->currentData().toInt();
    p.catalogSpecific = cleanPath(m_specificCatalog->text());
    p.previewStandardSize = m_previewSize->currentData().toInt();
    p.previewQuality = m_previewQuality->currentData().toInt();
    p.discardFullPreviewDays = m_discardDays->value();
    p.externalEditorPath = cleanPath(m_editorPath->text());
    p.externalEditorBitDepth = m_editBitDepth->currentData().toInt();
    p.externalEditorColorSpace = m_editColorSpace->currentData().toString();
    p.renderThreads = m_renderThreads->value();
    p.decodeCacheMb = m_decodeCacheMb->value();
    p.pairRawAndJpeg = m_pairRawAndJpeg->isChecked();
    p.illegalCharacterReplacement = m_illegalReplacement->currentData().toString();
    p.panelFontSize = m_panelFontSize->currentData().toString();
    p.lightsOutDim = m_lightsOutDim->value();
    p.gridCellExtras = m_gridCellExtras->isChecked();
    p.updateChannel = m_updateChannel->currentData().toString();
    return p;
}

PreferencesDialog::CatalogOptions PreferencesDialog::catalogOptions() const
{
    CatalogOptions options;
    options.backupPolicy = m_backupPolicy->currentData().toInt();
    options.backupFolder = cleanPath(m_backupFolder->text());
    options.autoWriteXmp = m_autoWriteXmp->isChecked();
    return options;
}

void PreferencesDialog::onPageChanged(int row)
{
    m_stack->setCurrentIndex(row);
    // There is no item when the list has no current row, hence the null check.
    QListWidgetItem *item = m_pages->item(row);
    if (item && item->data(Qt::UserRole).toString() == QLatin1String("previews"))
        updateCacheInfo();
}

// Shows the folder at once and adds its size when the count is done. Each call starts a run of its
// own; earlier ones are not cancelled, only ignored.
void PreferencesDialog::updateCacheInfo()
{
    pk::services::PreviewCache *cache = m_workspace ? m_workspace->previewCache() : nullptr;
    if (!cache) {
        m_cacheInfo->setText(tr("No catalog is open."));
        return;
    }
    const QString root = cache->rootFolder();
    const QString shown = QDir::toNativeSeparators(root);
    m_cacheInfo->setText(tr("%1\nMeasuring...").arg(shown));
    // If run 1 finishes after run 2 has started, it compares 1 with 2 and leaves the label alone.
    const int generation = ++m_cacheGeneration;
    // As a child of the dialog the watcher dies with it, so a late result cannot reach a deleted
    // label.
    auto *watcher = new QFutureWatcher<qint64>(this);
    connect(watcher, &QFutureWatcher<qint64>::finished, this, [this, watcher, shown, generation] {
        if (generation == m_cacheGeneration)
            m_cacheInfo->setText(tr("%1\n%2 on disk").arg(shown, formatDataSize(watcher->result())));
        watcher->deleteLater();
    });
    // The future is set after the connection, so that a very quick run cannot finish unnoticed.
    // The task owns a copy of the path and touches neither the dialog nor the cache object.
    watcher->setFuture(QtConcurrent::run([root] { return folderSize(root); }));
}

void PreferencesDialog::purgeCache()
{
    pk::services::PreviewCache *cache = m_workspace ? m_workspace->previewCache() : nullptr;
    if (!cache)
        return;
    cache->expire(pk::services::PreviewSize::Standard, 0);
    cache->expire(pk::services::PreviewSize::Full, 0);
    cache->pruneOrphans();
    // Measures again, since the size on display dates from before the purge.
    updateCacheInfo();
}

} // namespace pk::ui
