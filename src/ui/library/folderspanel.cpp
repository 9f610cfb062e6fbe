// The folders panel: the tree built from the folders' parent links, its
// context menu and the folder commands behind it.
#include "ui/library/folderspanel.h"

#include "catalog/catalog.h"
#include "catalog/photorecord.h"
#include "catalog/query.h"
#include "services/fileoperations.h"
#include "services/workspace.h"
#include "ui/dialogs/valueprompt.h"
#include "ui/library/catalogreader.h"
#include "ui/library/librarycore.h"
#include "ui/library/libraryprompts.h"
#include "ui/library/libraryquery.h"
#include "ui/library/librarytexts.h"
#include "ui/library/sourcetree.h"
#include "ui/shell/mainwindow.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"

#include <QAction>
#include <QBoxLayout>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMenu>
#include <QSignalBlocker>

#include <algorithm>

namespace pk::ui {

using pk::catalog::FolderRecord;
using pk::catalog::SourceKind;

// Wires the panel in a fixed order: the tree, reader and pending-read helper must exist before the
// last line runs the first rebuild, because rebuilding settles the helper and fills the tree. All
// three are children of the panel, so Qt deletes them with it. A null core is accepted: the core's
// signals are then not connected and the tree stays empty and disabled.
FoldersPanel::FoldersPanel(LibraryCore *core, QWidget *parent)
    : QWidget(parent)
    , m_core(core)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 0, 4, 4);
    m_tree = new SourceTree(this);
    m_tree->setObjectName(QStringLiteral("folderSources"));
    m_tree->setMaximumFitHeight(420);
    layout->addWidget(m_tree);

    m_reader = new CatalogReader(this);
    // Calls back into readFolders when a read is due, so onContextChanged only has to mark the
    // tree stale and does not start a read itself.
    m_switchRead = new SwitchRead(this, m_reader, [this] { readFolders(); });
    m_menuRunner = runPopupMenu;

    // Clearing, filling and reselecting also change the current item. m_updating tells those
    // changes from the user's, which alone may switch the shown folder; without it a refill could
    // replace the source the query is on.
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *current) {
        if (!m_updating && current && m_core)
            m_core->showFolder(SourceTree::itemId(current));
    });
    connect(m_tree, &QWidget::customContextMenuRequested, this, &FoldersPanel::showContextMenu);
    connect(m_tree, &SourceTree::photosDropped, this, &FoldersPanel::dropPhotos);
    if (m_core) {
        connect(m_core, &LibraryCore::contextChanged, this, &FoldersPanel::onContextChanged);
        connect(m_core, &LibraryCore::foldersChanged, this, &FoldersPanel::rebuild);
        connect(m_core, &LibraryCore::queryChanged, this, &FoldersPanel::selectCurrentSource);
    }
    rebuild();
}

FoldersPanel::~FoldersPanel() = default;

// Replaces the way the context menu is run. The menu lives on the stack of showContextMenu, so a
// runner has to be done with it when it returns. An empty runner means the menu is built but not
// shown.
void FoldersPanel::setMenuRunner(const MenuRunner &runner)
{
    m_menuRunner = runner;
}

// The synchronous path: reads the folders on the calling thread and refills the tree before
// returning. It does not emit rebuilt(), which comes only from the end of a background read.
void FoldersPanel::rebuild()
{
    // Read here and now: whatever a background read still brings is older.
    m_switchRead->settle();
    pk::catalog::Catalog *catalog = m_core ? m_core->catalog() : nullptr;
    fillTree(catalog ? catalog->folders() : QList<FolderRecord>());
}

bool FoldersPanel::isRebuildPending() const
{
    return m_switchRead->isPending();
}

// A switch to another catalog empties the tree at once and leaves the refill to a background read;
// a switch to no catalog has nothing to read, so the tree is emptied and disabled directly.
void FoldersPanel::onContextChanged()
{
    // Stays set until a fill with a catalog uses it, so it survives both the wait for the
    // background read and a time without a catalog.
    m_resetExpansion = true;
    pk::catalog::Catalog *catalog = m_core ? m_core->catalog() : nullptr;
    if (!catalog) {
        rebuild();
        m_switchRead->close();
        return;
    }
    // The old catalog's rows never stay beside the new catalog.
    setEnabled(true);
    // Clearing here also drops the old catalog's expanded rows, so their ids cannot open unrelated
    // folders that happen to have the same ids in the new one.
    m_updating = true;
    m_tree->clear();
    m_updating = false;
    m_tree->fitHeightToContents();
    m_switchRead->markStale();
}

// Reads through the connection handed to the first callback, which captures nothing from the
// panel. The second callback gets the result, touches the widgets and emits rebuilt() on either
// outcome.
void FoldersPanel::readFolders()
{
    pk::catalog::Catalog *catalog = m_core ? m_core->catalog() : nullptr;
    if (!catalog)
        return;
    m_reader->read<QList<FolderRecord>>(
        catalog, [](const pk::catalog::Catalog &connection) { return connection.folders(); },
        [this](const std::optional<QList<FolderRecord>> &folders) {
            if (!folders) {
                // No connection of its own: read on the GUI thread's.
                rebuild();
            } else {
                // The other branch settles inside rebuild(); here the pending state has to be
                // ended before the tree is filled.
                m_switchRead->settle();
                fillTree(*folders);
            }
            Q_EMIT rebuilt();
        });
}

// Replaces all rows with the given folders while keeping the expansion and the selection. The list
// is taken by value because it is sorted in place.
void FoldersPanel::fillTree(QList<FolderRecord> folders)
{
    pk::catalog::Catalog *catalog = m_core ? m_core->catalog() : nullptr;
    setEnabled(catalog != nullptr);
    // Has to be read before clear(), which destroys the rows that hold the expansion state. Ids
    // are kept instead of items for the same reason.
    const QSet<qint64> expanded = SourceTree::expandedIds(m_tree);
    m_updating = true;
    m_tree->clear();

    if (catalog) {
        // A parent's path is a prefix of its children's, so parents come
        // first; the nesting itself comes from the parent ids alone.
        std::stable_sort(folders.begin(), folders.end(), [](const FolderRecord &a, const FolderRecord &b) {
            // A shorter path sorts before a longer one that starts with it, so "/Photos" comes
            // before "/photos/2020" even though the case differs. The same order also sorts
            // siblings by path.
            return QString::compare(a.path, b.path, Qt::CaseInsensitive) < 0;
        });
        QHash<qint64, QTreeWidgetItem *> rows;
        rows.reserve(folders.size());
        for (const FolderRecord &folder : std::as_const(folders)) {
            // Only a parent already placed takes the row, so parent links
            // that point nowhere or run in a circle end at the top level.
            QTreeWidgetItem *parent = folder.parentId != 0 ? rows.value(folder.parentId) : nullptr;
            // A folder with id 3 and parent id 3 finds no row 3 yet, since its own row is inserted
            // only after this lookup, and so lands at the top level.
            auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_tree);
            fillRow(item, folder);
            rows.insert(folder.id, item);
        }
        // One fit at the end instead of one per expanded row.
        const QSignalBlocker blocker(m_tree);
        for (auto it = rows.cbegin(); it != rows.cend(); ++it) {
            QTreeWidgetItem *item = it.value();
            // On an ordinary refill with rows 4 and 9 open, just those two open again. On the
            // first fill after a context change the top-level rows open as well, and their
            // subfolders start closed.
            if (expanded.contains(it.key()) || (m_resetExpansion && !item->parent()))
                item->setExpanded(true);
        }
        m_resetExpansion = false;
    }

    // Cleared before the reselection below, because selectCurrentSource sets and clears the flag
    // itself. It does not restore an earlier value, so calling it inside a guarded stretch would
    // end that guard early.
    m_updating = false;
    m_tree->fitHeightToContents();
    selectCurrentSource();
}

// Stores the folder id under Qt::UserRole on column 0. Native separators are used for the tooltip
// alone; the record's path is left as it is.
void FoldersPanel::fillRow(QTreeWidgetItem *item, const FolderRecord &folder) const
{
    const QString path = QDir::toNativeSeparators(folder.path);
    item->setText(0, folder.name);
    item->setData(0, Qt::UserRole, folder.id);
    if (folder.missing) {
        item->setIcon(0, Icons::icon(QStringLiteral("folder-missing")));
        item->setForeground(0, Theme::color(Theme::warning));
        item->setToolTip(0, tr("%1\nThis folder is missing").arg(path));
    } else {
        item->setIcon(0, Icons::icon(QStringLiteral("folder")));
        item->setToolTip(0, path);
    }
    SourceTree::setCount(item, folder.totalPhotoCount);
}

// Makes the tree follow the query, never the reverse. When the source is not a folder, or its row
// is not in the tree, nothing stays selected, so the panel does not point at a folder that is not
// being shown.
void FoldersPanel::selectCurrentSource()
{
    LibraryQuery *query = m_core ? m_core->query() : nullptr;
    QTreeWidgetItem *item = nullptr;
    if (query && query->sourceKind() == int(SourceKind::Folder))
        item = SourceTree::findItem(m_tree, query->sourceId());
    m_updating = true;
    if (item) {
        m_tree->setCurrentItem(item);
    } else {
        m_tree->setCurrentItem(nullptr);
        m_tree->clearSelection();
    }
    m_updating = false;
}

void FoldersPanel::showContextMenu(const QPoint &position)
{
    QTreeWidgetItem *item = m_tree->itemAt(position);
    pk::catalog::Catalog *catalog = m_core ? m_core->catalog() : nullptr;
    if (!item || !catalog)
        return;
    // The record is read afresh instead of trusting the row, so the missing state that enables the
    // actions is the catalog's current one, and a folder that is gone gets no menu.
    const FolderRecord folder = catalog->folder(SourceTree::itemId(item));
    if (folder.id == 0)
        return;
    // The actions capture the id and not the item, because a rebuild while the menu is open would
    // delete the item.
    const qint64 id = folder.id;
    // Renaming, creating inside and showing need the folder on disk; finding it makes sense only
    // when it is missing. Importing, synchronising and removing stay enabled either way.
    const bool present = !folder.missing;

    QMenu menu(this);
    connect(menu.addAction(tr("Import to this Folder…")), &QAction::triggered, this, [this, id] {
        m_core->showFolder(id);
        m_core->runCommand(MainWindow::commandName(MainWindow::Command::Import));
    });
    connect(menu.addAction(tr("Synchronise Folder…")), &QAction::triggered, this,
            [this, id] { synchronizeFolder(id); });
    menu.addSeparator();
    QAction *rename = menu.addAction(tr("Rename…"));
    rename->setEnabled(present);
    connect(rename, &QAction::triggered, this, [this, id] { renameFolder(id); });
    QAction *create = menu.addAction(tr("Create Folder Inside…"));
    create->setEnabled(present);
    connect(create, &QAction::triggered, this, [this, id] { createFolderInside(id); });
    QAction *find = menu.addAction(tr("Find Missing Folder…"));
    find->setEnabled(!present);
    connect(find, &QAction::triggered, this, [this, id] { findMissingFolder(id); });
    QAction *show = menu.addAction(tr("Show in File Manager"));
    show->setEnabled(present);
    connect(show, &QAction::triggered, this, [this, id] { showInExplorer(id); });
    menu.addSeparator();
    connect(menu.addAction(tr("Remove…")), &QAction::triggered, this, [this, id] { removeFolder(id); });

    // The requested position is relative to the viewport of the scroll area, so the viewport, not
    // the tree widget, has to map it to the screen.
    if (m_menuRunner)
        m_menuRunner(menu, m_tree->viewport()->mapToGlobal(position));
}

// Null without a core or a workspace; the commands that change folders on disk then return before
// asking anything.
pk::services::FileOperations *FoldersPanel::fileOperations() const
{
    pk::services::Workspace *workspace = m_core ? m_core->workspace() : nullptr;
    return workspace ? workspace->fileOperations() : nullptr;
}

void FoldersPanel::createFolderInside(qint64 folderId)
{
    pk::catalog::Catalog *catalog = m_core ? m_core->catalog() : nullptr;
    pk::services::FileOperations *files = fileOperations();
    if (!catalog || !files)
        return;
    const std::optional<QString> answer = m_core->prompts().createFolder(m_core->window(), tr("Create Folder"),
                                                                         tr("Name of the new folder:"), QString());
    if (!answer)
        return;
    const QString name = answer->trimmed();
    if (name.isEmpty())
        return;
    // Looked up after the prompt, so the new folder goes under the path the parent has now, and
    // nothing is created if the parent left the catalog meanwhile.
    const FolderRecord parent = catalog->folder(folderId);
    if (parent.id == 0)
        return;
    QString error;
    // createFolder reports failure as 0. The general message is shown only when no reason was
    // given.
    if (files->createFolder(parent.path, name, &error) == 0)
        m_core->showToast(error.isEmpty() ? tr("The folder could not be created") : error);
}

void FoldersPanel::renameFolder(qint64 folderId)
{
    pk::catalog::Catalog *catalog = m_core ? m_core->catalog() : nullptr;
    pk::services::FileOperations *files = fileOperations();
    if (!catalog || !files)
        return;
    const FolderRecord folder = catalog->folder(folderId);
    if (folder.id == 0)
        return;
    // The prompt starts with the present name. A cancelled prompt gives no value, while a
    // confirmed blank one gives an empty string after trimming; both leave the folder alone.
    const std::optional<QString> answer = m_core->prompts().renameFolder(
        m_core->window(), tr("Rename Folder"), tr("New name of the folder on disk:"), folder.name);
    if (!answer)
        return;
    const QString name = answer->trimmed();
    if (name.isEmpty())
        return;
    QString error;
    if (!files->renameFolder(folderId, name, &error))
        m_core->showToast(error.isEmpty() ? tr("The folder could not be renamed") : error);
}

void FoldersPanel::findMissingFolder(qint64 folderId)
{
    pk::catalog::Catalog *catalog = m_core ? m_core->catalog() : nullptr;
    pk::services::FileOperations *files = fileOperations();
    if (!catalog || !files)
        return;
    const FolderRecord folder = catalog->folder(folderId);
    if (folder.id == 0)
        return;
    // The search starts in the directory that held the folder: for "/photos/2021/trip" that is
    // "/photos/2021". An empty answer counts as cancelled.
    const QString chosen = m_core->prompts().findMissingFolder(m_core->window(),
                                                               tr("Where is \"%1\" now?").arg(folder.name),
                                                               QFileInfo(folder.path).absolutePath(), QString());
    if (chosen.isEmpty())
        return;
    QString error;
    if (!files->relocateFolder(folderId, chosen, &error)) {
        m_core->showToast(error.isEmpty() ? tr("The folder could not be relocated") : error);
        return;
    }
    m_core->showToast(tr("Found \"%1\"").arg(folder.name));
}

void FoldersPanel::showInExplorer(qint64 folderId)
{
    pk::catalog::Catalog *catalog = m_core ? m_core->catalog() : nullptr;
    if (!catalog)
        return;
    const FolderRecord folder = catalog->folder(folderId);
    if (folder.id == 0)
        return;
    m_core->prompts().showInExplorer(folder.path);
}

// Removes the folder and the photos below it from the catalog after a confirmation, and leaves the
// files on disk.
void FoldersPanel::removeFolder(qint64 folderId)
{
    pk::catalog::Catalog *catalog = m_core ? m_core->catalog() : nullptr;
    if (!catalog)
        return;
    const FolderRecord folder = catalog->folder(folderId);
    if (folder.id == 0)
        return;
    if (!m_core->prompts().removeFolder(m_core->window(), tr("Remove Folder"),
                                        tr("Remove \"%1\" and its %2 from the catalog? The files stay on disk.")
                                            .arg(folder.name, photoCountText(folder.totalPhotoCount))))
        return;

    pk::catalog::Query query;
    query.kind = SourceKind::Folder;
    query.id = folder.id;
    // Takes in the photos of subfolders too, in line with the total count named in the question.
    query.recursive = true;
    const pk::catalog::PhotoIds photos = catalog->query(query);

    // The photos and the folder go together or not at all: one batch, one
    // undo step that brings back the folders, then the photos.
    bool ok = catalog->beginBatch(tr("Remove Folder"));
    if (ok && !photos.isEmpty())
        ok = catalog->removePhotos(photos);
    if (ok)
        ok = catalog->removeFolder(folder.id);
    if (ok) {
        ok = catalog->endBatch();
    } else if (catalog->isBatchOpen()) {
        // Read before the batch is aborted, so the message shown is that of the step that failed
        // even if aborting changes the last error.
        const QString error = catalog->lastError();
        catalog->abortBatch();
        m_core->showToast(error);
        return;
    }
    if (!ok) {
        m_core->showToast(catalog->lastError());
        return;
    }
    // Any folder source is left, without comparing ids, since the one shown may be the removed
    // folder or one beneath it. Other sources stay as they are.
    LibraryQuery *shown = m_core->query();
    if (shown && shown->sourceKind() == int(SourceKind::Folder))
        m_core->showAllPhotographs();
}

// A drop that hits no row has no target and is ignored. The ids pass through presentPhotos first,
// and a drop left with none of them moves nothing.
void FoldersPanel::dropPhotos(QTreeWidgetItem *target, const pk::catalog::PhotoIds &ids)
{
    pk::catalog::Catalog *catalog = m_core ? m_core->catalog() : nullptr;
    if (!catalog || !target)
        return;
    const pk::catalog::PhotoIds present = catalog->presentPhotos(ids);
    if (!present.isEmpty())
        movePhotos(present, SourceTree::itemId(target));
}

// Uses m_core unchecked, so a caller needs a core first; dropPhotos has one once its catalog check
// has passed.
void FoldersPanel::movePhotos(const pk::catalog::PhotoIds &ids, qint64 folderId)
{
    m_core->movePhotos(ids, folderId);
}

void FoldersPanel::synchronizeFolder(qint64 folderId)
{
    m_core->synchronizeFolder(folderId);
}

} // namespace pk::ui
