// The import dialog's sources pane: camera cards, the Pictures folder and
// the mounted volumes, their sub-folders listed on demand, and the "chosen"
// entry that stands for picked or handed-over files and folders.
#include "ui/appdialogs/importdialog.h"

#include "imageio/extensions.h"
#include "services/importservice.h"
#include "ui/dialogs/pathprompt.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace pk::ui {

namespace {

// Fills the source tree and turns a click, a toggle of the sub-folder box or a picked path into a
// new scan. Each row carries its paths in an item data role, and selecting a source copies them to
// m_sourcePaths before startScan is called. Folder rows start without children and read one
// directory level when first expanded. Picked paths go through setChosenPaths, which replaces the
// previous chosen row, so the tree holds at most one.
constexpr int kPathsRole = Qt::UserRole + 1;
// Holds one of three things: nothing on a folder row not yet expanded, true once its sub-folders
// have been listed, or the string "chosen" on the row for picked paths. As text, true reads
// "true", so a listed folder is never mistaken for the chosen row.
constexpr int kListedRole = Qt::UserRole + 2;

// A single lister shared by every dialog, created on first use. It is returned by reference so
// that the setter can assign to it.
ImportDialog::VolumeLister &volumeLister()
{
    static ImportDialog::VolumeLister lister;
    return lister;
}

// The returned item has no parent; the caller must add it to the tree or to another item, which
// then owns it. The expand indicator is forced on because the row has no children yet, and
// expanding it is what triggers the listing.
QTreeWidgetItem *folderEntry(const QString &text, const QString &path, const QString &icon)
{
    auto *item = new QTreeWidgetItem(QStringList{text});
    item->setData(0, kPathsRole, QStringList{path});
    item->setIcon(0, Icons::icon(icon));
    item->setToolTip(0, QDir::toNativeSeparators(path));
    item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    return item;
}

// A volume's name counts as its own when it is not just its root again.
bool hasOwnName(const pk::services::ImportVolume &volume)
{
    // Both sides are converted first, so on Windows a name "E:/" equals the root "E:\" and does
    // not count as a name.
    return !volume.name.isEmpty()
           && QDir::toNativeSeparators(volume.name) != QDir::toNativeSeparators(volume.rootPath);
}

} // namespace

// Takes effect the next time a tree is filled; rows already shown stay as they are. An empty
// lister brings back ImportService::listVolumes.
void ImportDialog::setVolumeLister(VolumeLister lister)
{
    volumeLister() = std::move(lister);
}

QWidget *ImportDialog::buildSourcesPane()
{
    auto *pane = new QWidget(this);
    auto *layout = new QVBoxLayout(pane);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *title = new QLabel(tr("Source"), pane);
    title->setFont(Theme::boldFont());
    layout->addWidget(title);

    m_sources = new QTreeWidget(pane);
    m_sources->setObjectName(QStringLiteral("import.sources"));
    m_sources->setHeaderHidden(true);
    layout->addWidget(m_sources, 1);
    populateSources();

    m_recursive = new QCheckBox(tr("Include sub-folders"), pane);
    m_recursive->setObjectName(QStringLiteral("import.recursive"));
    // Checked before its signal is connected, so building the pane starts no scan.
    m_recursive->setChecked(true);
    layout->addWidget(m_recursive);

    auto *buttonRow = new QWidget(pane);
    auto *buttonLayout = new QHBoxLayout(buttonRow);
    buttonLayout->setContentsMargins(0, 0, 0, 0);
    auto *chooseFolderButton = new QPushButton(tr("Choose Folder..."), buttonRow);
    auto *chooseFilesButton = new QPushButton(tr("Choose Files..."), buttonRow);
    buttonLayout->addWidget(chooseFolderButton);
    buttonLayout->addWidget(chooseFilesButton);
    layout->addWidget(buttonRow);

    connect(m_sources, &QTreeWidget::itemExpanded, this, &ImportDialog::expandSourceItem);
    connect(m_sources, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) {
        const QStringList paths = item->data(0, kPathsRole).toStringList();
        // A row without paths leaves the current source and its scan alone.
        if (paths.isEmpty())
            return;
        m_sourcePaths = paths;
        startScan();
    });
    // Rescans the same source with the new setting; with no source selected there is nothing to
    // repeat.
    connect(m_recursive, &QCheckBox::toggled, this, [this] {
        if (!m_sourcePaths.isEmpty())
            startScan();
    });
    connect(chooseFolderButton, &QPushButton::clicked, this, &ImportDialog::chooseFolder);
    connect(chooseFilesButton, &QPushButton::clicked, this, &ImportDialog::chooseFiles);
    return pane;
}

// Clearing deletes every row, the chosen one included, but leaves m_sourcePaths untouched and
// starts no scan.
void ImportDialog::populateSources()
{
    m_sources->clear();
    // Fetched once and used by both loops, so the card rows and the volume rows describe the same
    // set of volumes.
    const QList<pk::services::ImportVolume> volumes =
        volumeLister() ? volumeLister()() : pk::services::ImportService::listVolumes();

    for (const pk::services::ImportVolume &volume : volumes) {
        // Only volumes with a DCIM path get a card row, and that row opens the DCIM folder rather
        // than the root.
        if (volume.dcimPath.isEmpty())
            continue;
        const QString root = QDir::toNativeSeparators(volume.rootPath);
        // Both values go into one arg call, so a volume name that contains "%2" is not itself
        // filled in. A volume "CARD" at "E:/" reads "Camera card CARD (E:\)" on Windows.
        const QString text = hasOwnName(volume) ? tr("Camera card %1 (%2)").arg(volume.name, root)
                                                : tr("Camera card (%1)").arg(root);
        QTreeWidgetItem *item = folderEntry(text, volume.dcimPath, QStringLiteral("import"));
        item->setFont(0, Theme::boldFont());
        m_sources->addTopLevelItem(item);
    }

    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty())
        m_sources->addTopLevelItem(folderEntry(tr("Pictures"), pictures, QStringLiteral("folder")));

    // Goes over all volumes again, so a card also appears here with its root, which makes folders
    // outside DCIM reachable.
    for (const pk::services::ImportVolume &volume : volumes) {
        const QString root = QDir::toNativeSeparators(volume.rootPath);
        const QString text = hasOwnName(volume) ? tr("%1 (%2)").arg(volume.name, root) : root;
        m_sources->addTopLevelItem(folderEntry(text, volume.rootPath, QStringLiteral("folder")));
    }
}

// Lists one level on the first expansion only. The new children are folder rows without the listed
// mark, so each reads its own sub-folders when it is expanded in turn.
void ImportDialog::expandSourceItem(QTreeWidgetItem *item)
{
    if (item->data(0, kListedRole).toBool())
        return;
    item->setData(0, kListedRole, true);
    // value(0) gives an empty string for a row without paths. That case must not reach QDir, which
    // takes an empty path as the current directory.
    const QString folder = item->data(0, kPathsRole).toStringList().value(0);
    const QFileInfoList entries =
        folder.isEmpty() ? QFileInfoList()
                         : QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot,
                                                      QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &entry : entries)
        item->addChild(folderEntry(entry.fileName(), entry.absoluteFilePath(), QStringLiteral("folder")));
    // Nothing was found, so the forced indicator is taken away and the row no longer looks
    // expandable.
    if (entries.isEmpty())
        item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
}

void ImportDialog::chooseFolder()
{
    const QString folder = askForPath(PathKind::Folder, this, tr("Import from Folder"), QString());
    // An empty answer keeps the current source and the row that stands for it.
    if (!folder.isEmpty())
        setChosenPaths({folder});
}

void ImportDialog::chooseFiles()
{
    QStringList patterns;
    const QStringList extensions = pk::imageio::supportedExtensions();
    // Builds a name filter from the extensions: "jpg" and "png" would give "Photos (*.jpg *.png)".
    patterns.reserve(extensions.size());
    for (const QString &extension : extensions)
        patterns.append(QStringLiteral("*.") + extension);
    const QString filter = tr("Photos (%1)").arg(patterns.join(QLatin1Char(' ')));
    const QStringList files = askForPaths(this, tr("Import Files"), QString(), filter);
    if (!files.isEmpty())
        setChosenPaths(files);
}

// Makes the given paths the current source and shows them as one row at the top. An empty list
// only removes the old row, and the scan still runs, now with no paths.
void ImportDialog::setChosenPaths(const QStringList &paths)
{
    m_sourcePaths = paths;
    // Counts down because removing a row shifts the ones after it. Taking a row out of the tree
    // hands over its ownership, hence the delete.
    for (int i = m_sources->topLevelItemCount() - 1; i >= 0; --i) {
        QTreeWidgetItem *item = m_sources->topLevelItem(i);
        if (item->data(0, kListedRole).toString() == QLatin1String("chosen"))
            delete m_sources->takeTopLevelItem(i);
    }
    if (!paths.isEmpty()) {
        QString text = paths.size() == 1 ? QFileInfo(paths.first()).fileName()
                                         : tr("%L1 files and folders").arg(paths.size());
        // A path that ends in a slash, such as "E:/", has no file name, so the whole path is shown
        // instead.
        if (text.isEmpty())
            text = QDir::toNativeSeparators(paths.first());
        QStringList tips;
        tips.reserve(paths.size());
        for (const QString &path : paths)
            tips.append(QDir::toNativeSeparators(path));
        auto *item = new QTreeWidgetItem(QStringList{text});
        item->setData(0, kPathsRole, paths);
        item->setData(0, kListedRole, QStringLiteral("chosen"));
        item->setIcon(0, Icons::icon(QStringLiteral("import")));
        item->setToolTip(0, tips.join(QLatin1Char('\n')));
        item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
        m_sources->insertTopLevelItem(0, item);
        // Only highlights the row: itemClicked is emitted for mouse clicks, not for this call, so
        // the scan has to be started explicitly below.
        m_sources->setCurrentItem(item);
    }
    startScan();
}

} // namespace pk::ui
