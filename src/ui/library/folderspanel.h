// The Folders section of the Library's left column: the catalog's folders as
// a tree with their photo counts, and the folder commands of its menu.
#pragma once

#include "catalog/catalogtypes.h"
#include "ui/dialogs/prompts.h"

#include <QWidget>

#include <functional>

class QAction;
class QMenu;
class QTreeWidgetItem;

namespace pk::catalog {
struct FolderRecord;
}
namespace pk::services {
class FileOperations;
}

namespace pk::ui {

class CatalogReader;
class LibraryCore;
class SourceTree;
class SwitchRead;

// The tree's nesting comes from the folders' parent ids; siblings are in
// the order of their paths compared without regard to case, and a folder
// whose parent is not in the catalog is a top-level row. Each row counts the
// photos of its folder and all folders below; missing folders are marked.
// The first rebuild after a catalog switch expands the top-level folders,
// later rebuilds keep the expansion. A click shows the folder; photos
// dropped on a folder are moved there on disk after a confirmation; the
// context menu imports, synchronises, renames, creates, relocates, opens and
// removes folders.
//
// Every question goes through the Library controller's prompts (not owned;
// it outlives the panel). File-system failures appear as toasts and leave
// the tree as it is: only catalog changes rebuild it. Removing a folder
// removes it and its photos in one catalog batch, one undo step, or not at
// all. GUI thread only.
class FoldersPanel : public QWidget
{
    Q_OBJECT

public:
    // Runs a context menu at a global position and returns the chosen
    // action (null when none); by default QMenu::exec.
    using MenuRunner = RunMenu;

    explicit FoldersPanel(LibraryCore *core, QWidget *parent = nullptr);
    ~FoldersPanel() override;

    void rebuild();
    // True while the folders of a switch are being read or wait for the
    // panel to be shown.
    bool isRebuildPending() const;
    // Makes the shown folder's row current, or none, without showing it again.
    void selectCurrentSource();
    // The menu of the folder under a point of the tree's viewport; nothing
    // over the empty area or without a catalog.
    void showContextMenu(const QPoint &position);
    void setMenuRunner(const MenuRunner &runner);

    void createFolderInside(qint64 folderId);
    void renameFolder(qint64 folderId);
    void findMissingFolder(qint64 folderId);
    // Opens the folder itself in the file manager.
    void showInExplorer(qint64 folderId);
    void removeFolder(qint64 folderId);

Q_SIGNALS:
    // The tree was built from the folders read in the background.
    void rebuilt();

private:
    void onContextChanged();
    void readFolders();
    void fillTree(QList<pk::catalog::FolderRecord> folders);
    // The open workspace's file operations; null without a workspace.
    pk::services::FileOperations *fileOperations() const;
    void fillRow(QTreeWidgetItem *item, const pk::catalog::FolderRecord &folder) const;
    void dropPhotos(QTreeWidgetItem *target, const pk::catalog::PhotoIds &ids);
    void movePhotos(const pk::catalog::PhotoIds &ids, qint64 folderId);
    void synchronizeFolder(qint64 folderId);

    LibraryCore *m_core = nullptr;
    SourceTree *m_tree = nullptr;
    CatalogReader *m_reader = nullptr;
    // The folders of the last switch, read when the panel is shown.
    SwitchRead *m_switchRead = nullptr;
    MenuRunner m_menuRunner;
    bool m_updating = false;
    bool m_resetExpansion = true;
};

} // namespace pk::ui
