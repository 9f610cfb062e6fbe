// The import dialog's frame, its scanning, the grid of found files with
// their thumbnails, check states and counts, and acceptance.
#include "ui/appdialogs/importdialog.h"

#include "services/importservice.h"
#include "services/namingtemplate.h"
#include "services/readbudget.h"
#include "services/workspace.h"
#include "ui/shell/apppreferences.h"
#include "ui/theme/theme.h"
#include "ui/widgets/checkboxdelegate.h"
#include "ui/widgets/segmentedcontrol.h"
#include "ui/widgets/uihelpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QThread>
#include <QThreadPool>
#include <QVBoxLayout>

#include <algorithm>

namespace pk::ui {

namespace {

// Side in pixels of the square cell picture. The grid's icon size, the requested decode size, the
// placeholders and the finished thumbnails all use it, so replacing a placeholder does not shift
// the layout.
constexpr int kThumbSide = 150;
constexpr int kPathRole = Qt::UserRole + 1;

void setWidgetTextColor(QWidget *widget, Theme::ColorRole role)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::All, QPalette::WindowText, Theme::color(role));
    widget->setPalette(palette);
}

// Either sign is enough: the file itself is in the catalog, or it duplicates another entry, with 0
// meaning none. The duplicate rule and the status line both use this test, so their counts agree.
bool isSuspectedDuplicate(const pk::services::ImportCandidate &candidate)
{
    return candidate.inCatalog || candidate.duplicateOf != 0;
}

// Expects forward slashes. A name without one is returned whole, as -1 + 1 starts at 0.
QString fileNameOf(const QString &path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace

// Builds the three panes first, then fills the preset lists, restores the last options and finally
// refreshes the hint and the counts. The later steps write into controls, so they have to follow
// the building.
ImportDialog::ImportDialog(pk::services::Workspace *workspace, QWidget *parent)
    : QDialog(parent)
    , m_workspace(workspace)
{
    // A pool of its own lets the destructor drop and await exactly this dialog's jobs, which the
    // global pool would mix with others.
    m_thumbnailPool = new QThreadPool(this);
    m_thumbnailPool->setObjectName(QStringLiteral("import.thumbnailPool"));
    // Half the processor's threads, held between 1 and 4: 1 thread gives 0 and is raised to 1, 6
    // give 3, and 16 give 8, which is cut to 4.
    m_thumbnailPool->setMaxThreadCount(std::clamp(QThread::idealThreadCount() / 2, 1, 4));
    setObjectName(QStringLiteral("importDialog"));
    setWindowTitle(tr("Import Photos"));

    auto *layout = new QVBoxLayout(this);
    auto *modeRow = new QHBoxLayout;
    modeRow->addStretch(0);
    m_mode = new SegmentedControl(this);
    m_mode->setObjectName(QStringLiteral("import.mode"));
    m_mode->addSegment(tr("Add"), QString(), tr("Add the photos to the catalog and leave the files where they are"));
    m_mode->addSegment(tr("Copy"), QString(), tr("Copy the photos to a new place and add them to the catalog"));
    m_mode->addSegment(tr("Move"), QString(), tr("Move the photos to a new place and add them to the catalog"));
    modeRow->addWidget(m_mode);
    modeRow->addSpacing(12);
    m_modeHint = new QLabel(this);
    m_modeHint->setObjectName(QStringLiteral("import.modeHint"));
    setWidgetTextColor(m_modeHint, Theme::textDim);
    modeRow->addWidget(m_modeHint, 1);
    layout->addLayout(modeRow);

    auto *splitter = new QSplitter(Qt::Horizontal, this);
    // Keeps the user from dragging a pane down to nothing.
    splitter->setChildrenCollapsible(false);
    splitter->addWidget(buildSourcesPane());
    splitter->addWidget(buildGridPane());
    splitter->addWidget(buildOptionsPane());
    splitter->setStretchFactor(0, 0);
    // Only the grid takes up extra width; the side panes keep theirs when the dialog grows.
    splitter->setStretchFactor(1, 1);
    splitter->setStretchFactor(2, 0);
    splitter->setSizes({250, 620, 330});
    layout->addWidget(splitter, 1);

    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("import.message"));
    m_message->setWordWrap(true);
    setWidgetTextColor(m_message, Theme::warning);
    // Stays hidden until tryAccept has a problem to show.
    m_message->hide();
    layout->addWidget(m_message);

    auto *bottomRow = new QHBoxLayout;
    bottomRow->addWidget(new QLabel(tr("Import preset:"), this));
    m_preset = new QComboBox(this);
    m_preset->setObjectName(QStringLiteral("import.preset"));
    m_preset->setMinimumWidth(180);
    bottomRow->addWidget(m_preset);
    auto *savePreset = new QPushButton(tr("Save..."), this);
    savePreset->setObjectName(QStringLiteral("import.savePreset"));
    bottomRow->addWidget(savePreset);
    bottomRow->addStretch();
    auto *buttons = new QDialogButtonBox(this);
    m_import = buttons->addButton(tr("Import"), QDialogButtonBox::AcceptRole);
    m_import->setObjectName(QStringLiteral("import.start"));
    m_import->setDefault(true);
    buttons->addButton(QDialogButtonBox::Cancel);
    bottomRow->addWidget(buttons);
    layout->addLayout(bottomRow);

    connect(buttons, &QDialogButtonBox::accepted, this, &ImportDialog::tryAccept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_mode, &SegmentedControl::currentChanged, this, &ImportDialog::updateModeHint);
    connect(savePreset, &QPushButton::clicked, this, &ImportDialog::saveImportPresetAsked);
    // activated comes only from the user, so selecting an entry from code does not apply a preset.
    // Row 0 applies nothing.
    connect(m_preset, &QComboBox::activated, this, [this](int index) {
        if (index > 0)
            applyImportPreset(m_preset->itemText(index));
    });
    // The signal carries a scan id, which showScanResult compares with the pending one. The
    // connection stands before any scan can be started from here.
    if (m_workspace && m_workspace->importService())
        connect(m_workspace->importService(), &pk::services::ImportService::scanFinished, this,
                &ImportDialog::showScanResult);

    refreshPresetLists();
    fillImportPresetList();

    restoreLastOptions();
    // Writing the mode emitted nothing: the hint and the enabling rules
    // follow the restored mode through the signal sent here.
    m_modeHint->setText(tr("The files stay where they are."));
    Q_EMIT m_mode->currentChanged(m_mode->currentIndex());

    // No files are listed yet, so this puts the Import button into its disabled state without a
    // number.
    updateCounts();
    resize(1220, 760);
}

// The thumbnail jobs hold a raw pointer to this dialog, so none may outlive it. The flag is raised
// first because running loads were given its address; clear then drops the jobs that have not
// started, and the wait, which has no time limit, covers the running ones. All of this has to
// happen here, while the members still exist.
ImportDialog::~ImportDialog()
{
    if (m_pendingScan != 0 && m_workspace && m_workspace->importService())
        m_workspace->importService()->cancelScan(m_pendingScan);
    m_closing.store(true);
    m_thumbnailPool->clear();
    m_thumbnailPool->waitForDone(-1);
}

// Builds the middle pane. The signals are connected at the end, when the widgets that their
// handlers use exist.
QWidget *ImportDialog::buildGridPane()
{
    auto *pane = new QWidget(this);
    auto *layout = new QVBoxLayout(pane);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *topRow = new QHBoxLayout;
    auto *checkAll = new QPushButton(tr("Check All"), pane);
    checkAll->setObjectName(QStringLiteral("import.checkAll"));
    auto *uncheckAll = new QPushButton(tr("Uncheck All"), pane);
    uncheckAll->setObjectName(QStringLiteral("import.uncheckAll"));
    topRow->addWidget(checkAll);
    topRow->addWidget(uncheckAll);
    topRow->addStretch();
    topRow->addWidget(new QLabel(tr("Sort:"), pane));
    m_sort = new QComboBox(pane);
    m_sort->setObjectName(QStringLiteral("import.sort"));
    // rebuildGrid decides by the item data, 0 for time and 1 for name, so the translated texts do
    // not matter.
    m_sort->addItem(tr("Capture time"), 0);
    m_sort->addItem(tr("File name"), 1);
    topRow->addWidget(m_sort);
    layout->addLayout(topRow);

    m_grid = new QListWidget(pane);
    m_grid->setObjectName(QStringLiteral("import.grid"));
    m_grid->setItemDelegate(new CheckBoxDelegate(m_grid, CheckBoxDelegate::PartialMark::Empty));
    m_grid->setViewMode(QListView::IconMode);
    m_grid->setResizeMode(QListView::Adjust);
    // Icon mode would otherwise let the user drag the cells around.
    m_grid->setMovement(QListView::Static);
    m_grid->setIconSize(QSize(kThumbSide, kThumbSide));
    m_grid->setGridSize(QSize(172, 194));
    m_grid->setSpacing(4);
    // Lets the view measure one item instead of all, which matters with thousands of files. It
    // holds because each cell has the same icon size and a single line of text.
    m_grid->setUniformItemSizes(true);
    m_grid->setWordWrap(false);
    // Cutting names in the middle keeps their end visible, where the running number and the
    // extension usually are.
    m_grid->setTextElideMode(Qt::ElideMiddle);
    m_grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    QPalette palette = m_grid->palette();
    palette.setColor(QPalette::All, QPalette::Base, Theme::color(Theme::gridBackground));
    m_grid->setPalette(palette);
    layout->addWidget(m_grid, 1);

    auto *bottomRow = new QHBoxLayout;
    m_status = new QLabel(tr("Choose a source on the left."), pane);
    m_status->setObjectName(QStringLiteral("import.status"));
    m_count = new QLabel(pane);
    m_count->setObjectName(QStringLiteral("import.count"));
    bottomRow->addWidget(m_status, 1);
    bottomRow->addWidget(m_count);
    layout->addLayout(bottomRow);

    connect(checkAll, &QPushButton::clicked, this, [this] { setAllChecked(true); });
    connect(uncheckAll, &QPushButton::clicked, this, [this] { setAllChecked(false); });
    // Connected after the entries were added: the first addItem already changes the current index,
    // and rebuildGrid would then run before the grid existed.
    connect(m_sort, &QComboBox::currentIndexChanged, this, &ImportDialog::rebuildGrid);
    // itemChanged also fires for icons, flags and tool tips. The flag limits the reaction to ticks
    // the user changes; code that writes many items refreshes once by itself.
    connect(m_grid, &QListWidget::itemChanged, this, [this] {
        if (m_updating)
            return;
        updateCounts();
        updateDestinationPreview();
    });
    return pane;
}

// Relies on m_items[i] showing m_candidates[i], which rebuildGrid sets up. The shorter length is
// used because the two lists differ for a moment while one of them is being replaced.
QList<pk::services::ImportCandidate> ImportDialog::checkedCandidates() const
{
    QList<pk::services::ImportCandidate> checked;
    const qsizetype count = std::min(m_items.size(), m_candidates.size());
    for (qsizetype i = 0; i < count; ++i) {
        if (m_items[i]->checkState() == Qt::Checked)
            checked.append(m_candidates[i]);
    }
    return checked;
}

// Empties the grid at once and asks for a new scan; the result arrives later in showScanResult.
// Also the way to clear the grid when no source is left.
void ImportDialog::startScan()
{
    pk::services::ImportService *service = m_workspace ? m_workspace->importService() : nullptr;
    if (!service)
        return;
    if (m_pendingScan != 0)
        service->cancelScan(m_pendingScan);
    // Drops only jobs that have not started. A running one still delivers, and deliverThumbnail
    // ignores it unless its path is listed again.
    m_thumbnailPool->clear();
    m_candidates.clear();
    m_thumbnails.clear();
    // With the candidates already empty, no tick is remembered, so a new scan starts with fresh
    // ticks even for files that were listed before.
    rebuildGrid();
    if (m_sourcePaths.isEmpty()) {
        // Zero means that no scan is awaited, so a late result of the cancelled one is ignored.
        m_pendingScan = 0;
        m_status->setText(tr("Choose a source on the left."));
        return;
    }
    m_status->setText(tr("Looking for photos..."));
    pk::services::ScanOptions options;
    options.recursive = m_recursive->isChecked();
    options.pairRawJpeg = AppPreferences::load().pairRawAndJpeg;
    options.findDuplicates = true;
    // From here on only this id is accepted. A result of an earlier scan that is still on its way
    // no longer matches.
    m_pendingScan = service->scan(m_sourcePaths, options);
}

void ImportDialog::showScanResult(quint64 scanId, const QList<pk::services::ImportCandidate> &candidates)
{
    // Rejects results of replaced or cancelled scans. Zero is tested separately because it would
    // equal the idle value of m_pendingScan.
    if (scanId == 0 || scanId != m_pendingScan)
        return;
    m_pendingScan = 0;
    m_candidates = candidates;
    // The grid is empty since startScan, so nothing is remembered and each file starts ticked
    // until the duplicate rule has its say.
    rebuildGrid();
    const qsizetype found = m_candidates.size();
    // Counts suspected duplicates whether or not the skip option is on. With 1200 files and 30
    // suspects the line reports both numbers; without suspects it reports just the files found.
    const qsizetype duplicates = std::count_if(m_candidates.cbegin(), m_candidates.cend(), isSuspectedDuplicate);
    if (found == 0)
        m_status->setText(tr("No photos were found there."));
    else if (duplicates == 0)
        m_status->setText(found == 1 ? tr("1 photo found") : tr("%L1 photos found").arg(found));
    else
        m_status->setText(tr("%L1 photos found, %L2 already in the catalog").arg(found).arg(duplicates));
    Q_EMIT scanCompleted();
}

// Sorts the candidates and creates the items anew in the same order, which keeps m_items[i] and
// m_candidates[i] a pair. Ticks are carried over by path, so changing the sort order does not lose
// them.
void ImportDialog::rebuildGrid()
{
    QHash<QString, bool> remembered;
    // Has to run before the sort, while the old items still match the candidates by index.
    const qsizetype known = std::min(m_items.size(), m_candidates.size());
    remembered.reserve(known);
    for (qsizetype i = 0; i < known; ++i)
        remembered.insert(m_candidates[i].path, m_items[i]->checkState() == Qt::Checked);

    // Sort an index with the keys taken out once: file names and times are
    // compared many times per entry.
    const bool byName = m_sort->currentData().toInt() == 1;
    struct Key
    {
        QString name;
        QDateTime time;
        // Position in the unsorted m_candidates, used afterwards to put the records in order.
        qsizetype index;
    };
    std::vector<Key> keys;
    keys.reserve(size_t(m_candidates.size()));
    for (qsizetype i = 0; i < m_candidates.size(); ++i)
        keys.push_back({fileNameOf(m_candidates[i].path), m_candidates[i].captureTime, i});
    const auto nameLess = [](const Key &a, const Key &b) {
        return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
    };
    if (byName) {
        // The stable sort keeps entries with equal names, such as the same name in two folders, in
        // the order they had.
        std::stable_sort(keys.begin(), keys.end(), nameLess);
    } else {
        std::stable_sort(keys.begin(), keys.end(), [&](const Key &a, const Key &b) {
            const bool aValid = a.time.isValid();
            const bool bValid = b.time.isValid();
            // Files without a capture time come first, then the dated ones by time, with the name
            // settling ties. An undated b.jpg, a.jpg of 10:00 and c.jpg of 09:00 come out as b, c,
            // a. Comparing validity first keeps the order consistent for the sort.
            if (aValid != bValid)
                return !aValid;
            if (aValid && a.time != b.time)
                return a.time < b.time;
            return nameLess(a, b);
        });
    }
    QList<pk::services::ImportCandidate> sorted;
    sorted.reserve(m_candidates.size());
    for (const Key &key : keys)
        sorted.append(m_candidates[key.index]);
    m_candidates = std::move(sorted);

    // Set for the whole rebuild, so that the item signals do not recount after each row.
    m_updating = true;
    // Deletes the items, so both containers of item pointers have to be emptied together with it.
    m_grid->clear();
    m_items.clear();
    m_pathItems.clear();
    m_items.reserve(m_candidates.size());
    m_pathItems.reserve(m_candidates.size());
    const QLocale locale;
    for (const pk::services::ImportCandidate &candidate : std::as_const(m_candidates)) {
        const QString name = fileNameOf(candidate.path);
        // Finished thumbnails are kept by path and survive a new sort order, so only files that
        // still lack one show a placeholder and are queued.
        const auto thumbnail = m_thumbnails.constFind(candidate.path);
        const bool haveThumbnail = thumbnail != m_thumbnails.cend();
        auto *item = new QListWidgetItem(
            haveThumbnail ? *thumbnail : placeholderIcon(QFileInfo(name).suffix().toUpper()), name);
        item->setData(kPathRole, candidate.path);
        item->setTextAlignment(Qt::AlignTop | Qt::AlignHCenter);
        // A path that was not listed before counts as ticked.
        item->setCheckState(remembered.value(candidate.path, true) ? Qt::Checked : Qt::Unchecked);
        QStringList tip{QDir::toNativeSeparators(candidate.path), formatDataSize(candidate.fileSize)};
        if (candidate.captureTime.isValid())
            tip.append(locale.toString(candidate.captureTime, QLocale::ShortFormat));
        if (!candidate.pairedJpeg.isEmpty())
            tip.append(tr("With %1").arg(fileNameOf(candidate.pairedJpeg)));
        item->setToolTip(tip.join(QLatin1Char('\n')));
        m_grid->addItem(item);
        m_items.append(item);
        m_pathItems.insert(candidate.path, item);
        if (!haveThumbnail)
            queueThumbnail(candidate.path);
    }
    m_updating = false;

    // Runs after the remembered ticks are in place because it overrides them for suspected
    // duplicates. New items start enabled, so the rule leaves the ticks of all other rows alone.
    applyDuplicateRule();
    updateCounts();
    updateDestinationPreview();
}

// Draws one picture per suffix and shares it between all files of that kind. An empty suffix gives
// a plain cell.
QIcon ImportDialog::placeholderIcon(const QString &suffix)
{
    const auto found = m_placeholders.constFind(suffix);
    if (found != m_placeholders.cend())
        return *found;
    QPixmap pixmap(kThumbSide, kThumbSide);
    pixmap.fill(Theme::color(Theme::gridCell));
    QPainter painter(&pixmap);
    painter.setPen(Theme::color(Theme::textDim));
    painter.setFont(Theme::boldFont());
    painter.drawText(pixmap.rect(), Qt::AlignCenter, suffix);
    // The painter has to let go of the pixmap before the icon copies it.
    painter.end();
    const QIcon icon(pixmap);
    m_placeholders.insert(suffix, icon);
    return icon;
}

// Loads on a pool thread and hands the result back to the GUI thread. The job works on a QImage,
// since pixmaps belong to the GUI thread, and leaves the items and maps to deliverThumbnail.
void ImportDialog::queueThumbnail(const QString &path)
{
    ImportDialog *self = this;
    m_thumbnailPool->start([self, path] {
        // The decode of a huge file waits while the reads in flight, the
        // catalog's thumbnails among them, hold the shared read budget.
        QImage image = pk::services::loadSharedThumbnail(path, QSize(kThumbSide, kThumbSide), &self->m_closing);
        // A file that cannot be loaded keeps its placeholder.
        if (image.isNull())
            return;
        // Fits the picture into the square without distorting it: 6000 × 4000 becomes 150 × 100.
        // Doing it here keeps the smooth scaling off the GUI thread.
        image = image.scaled(kThumbSide, kThumbSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        // The queued call dies with the dialog: its destructor waits for this
        // job, and destroying the dialog drops the calls posted to it.
        QMetaObject::invokeMethod(
            self, [self, path, image] { self->deliverThumbnail(path, image); }, Qt::QueuedConnection);
    });
}

void ImportDialog::deliverThumbnail(const QString &path, const QImage &image)
{
    // The list may have changed while the job ran. value gives null for a path that is no longer
    // shown, and the picture is dropped.
    QListWidgetItem *item = m_pathItems.value(path);
    if (!item)
        return;
    QPixmap pixmap(kThumbSide, kThumbSide);
    pixmap.fill(Theme::color(Theme::gridCell));
    QPainter painter(&pixmap);
    // Centres the picture on a full square, so icons of every shape have the same size. A 150 ×
    // 100 image is drawn 25 pixels from the top.
    painter.drawImage((kThumbSide - image.width()) / 2, (kThumbSide - image.height()) / 2, image);
    painter.end();
    const QIcon icon(pixmap);
    // Kept for the next rebuild, which creates new items for the same paths.
    m_thumbnails.insert(path, icon);
    const bool wasUpdating = m_updating;
    // Setting an icon emits itemChanged as well; without the flag each arriving thumbnail would
    // recount the ticks and rebuild the destination preview.
    m_updating = true;
    item->setIcon(icon);
    m_updating = wasUpdating;
}

// Brings ticks and flags in line with the skip option. It does not refresh the counts or the
// preview; that is left to the caller, as rebuildGrid does.
void ImportDialog::applyDuplicateRule()
{
    const bool ruleOn = m_skipDuplicates->isChecked();
    m_updating = true;
    const qsizetype count = std::min(m_items.size(), m_candidates.size());
    for (qsizetype i = 0; i < count; ++i) {
        QListWidgetItem *item = m_items[i];
        const pk::services::ImportCandidate &candidate = m_candidates[i];
        if (ruleOn && isSuspectedDuplicate(candidate)) {
            item->setCheckState(Qt::Unchecked);
            // Leaving out the enabled flag greys the row and blocks its check box. setAllChecked
            // tests the same flag, so Check All cannot tick it either.
            item->setFlags(Qt::ItemIsUserCheckable);
            item->setToolTip(tr("Already in the catalog") + QLatin1Char('\n')
                             + QDir::toNativeSeparators(candidate.path));
        } else {
            // A disabled row was switched off by this rule, so it is ticked when the rule lets go
            // of it. A row that was enabled keeps its tick, so the user's own unticking survives.
            const bool wasEnabled = item->flags().testFlag(Qt::ItemIsEnabled);
            item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
            if (!wasEnabled)
                item->setCheckState(Qt::Checked);
        }
    }
    m_updating = false;
}

// Rows disabled by the duplicate rule are skipped. The flag turns many item changes into a single
// refresh at the end.
void ImportDialog::setAllChecked(bool checked)
{
    m_updating = true;
    for (QListWidgetItem *item : std::as_const(m_items)) {
        if (item->flags().testFlag(Qt::ItemIsEnabled))
            item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    }
    m_updating = false;
    updateCounts();
    updateDestinationPreview();
}

// Empty before there are candidates, which leaves the count label blank. Otherwise 3 ticked files
// of 10 read "3 of 10 photos", followed by the size of those three.
QString ImportDialog::checkedSummary() const
{
    if (m_candidates.isEmpty())
        return QString();
    int checked = 0;
    // 64 bits, because 100 raw files of 50 MB already pass the range of a 32-bit int.
    qint64 bytes = 0;
    const qsizetype count = std::min(m_items.size(), m_candidates.size());
    for (qsizetype i = 0; i < count; ++i) {
        if (m_items[i]->checkState() == Qt::Checked) {
            ++checked;
            bytes += m_candidates[i].fileSize;
        }
    }
    return tr("%L1 of %L2 photos \u00b7 %3").arg(checked).arg(m_candidates.size()).arg(formatDataSize(bytes));
}

// Refreshes the count label and the button together. With 5 ticks the button reads "Import 5";
// with none it loses its number and is disabled, so an empty import cannot be started by clicking
// it.
void ImportDialog::updateCounts()
{
    m_count->setText(checkedSummary());
    int checked = 0;
    for (const QListWidgetItem *item : std::as_const(m_items)) {
        if (item->checkState() == Qt::Checked)
            ++checked;
    }
    m_import->setText(checked == 0 ? tr("Import") : tr("Import %L1").arg(checked));
    m_import->setEnabled(checked > 0);
}

// Collects every problem before showing them, one per line, so the user can settle them in one go.
// The dialog stays open, and neither the options nor the remembered settings change, until no
// problem is left.
void ImportDialog::tryAccept()
{
    m_message->hide();
    const pk::services::ImportOptions options = importOptions();
    QStringList messages;
    const bool anyChecked = std::any_of(m_items.cbegin(), m_items.cend(), [](const QListWidgetItem *item) {
        return item->checkState() == Qt::Checked;
    });
    if (!anyChecked)
        messages.append(tr("Check at least one photo to import."));
    // Mode follows the order of the segments: 0 adds, 1 copies, 2 moves. Adding leaves the files
    // in place, so unfinished destination, renaming and second copy fields do not hold it up.
    if (options.mode > 0) {
        if (options.destinationRoot.isEmpty())
            messages.append(tr("Choose a destination folder."));
        // Choice 2 is the subfolder whose name the user types, the only one that needs a text.
        if (options.subfolder == 2 && options.customSubfolder.isEmpty())
            messages.append(tr("Type the name of the subfolder, or organise another way."));
        // An empty template passes; only a typed one is parsed, and the parser's own message is
        // shown.
        if (!options.renameTemplate.isEmpty()) {
            const QString error = pk::services::NamingTemplate::parse(options.renameTemplate).error;
            if (!error.isEmpty())
                messages.append(error);
        }
        if (m_secondCopy->isChecked() && options.backupFolder.isEmpty())
            messages.append(tr("Choose the folder for the second copy, or switch it off."));
    }
    if (!messages.isEmpty()) {
        m_message->setText(messages.join(QLatin1Char('\n')));
        m_message->show();
        return;
    }
    // Stored before accept closes the dialog, so the checked options are in place when exec
    // returns. They are remembered for the next time only on this path, not after a cancel.
    m_options = options;
    rememberLastOptions(options);
    accept();
}

} // namespace pk::ui
