// The Collections section of the Library's left column: the tree of
// collection sets, collections and smart collections with their counts, and
// the commands that create, edit, rename, move and delete them.
#pragma once

#include "catalog/catalogtypes.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

class QMimeData;
class QTimer;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace pk::catalog {
class Catalog;
} // namespace pk::catalog

namespace pk::ui {

class CatalogReader;
class LibraryCore;
class SourceTree;
class SwitchRead;

// Follows the controller (not owned): a context change expands every row
// at the next rebuild, a collection change rebuilds at once, photo changes
// rebuild 300 ms after the last of a burst, a query change selects the
// shown collection's row. Clicking a row shows that collection. The Quick
// Collection has no row here; the target collection reads "<name> +".
//
// Every create, edit, rename and delete asks the controller's prompt
// handler first (prompt ids "createCollection", "createSmartCollection",
// "editSmartCollection", "createCollectionSet", "renameCollection",
// "deleteCollection") and runs its dialog only without one. A catalog
// refusal shows the catalog's message as a toast.
//
// A rebuild places the rows at once, with the member counts of the plain
// collections; the counts of sets and smart collections, which take a pass
// over the photos, are read in the background (the panel's own
// CatalogReader) and filled into the rows in place when ready, so selection
// and expansion are untouched. Until then such a row keeps the count it
// last showed in the same catalog (none after a switch). A newer rebuild or
// a catalog switch drops a read still running: its counts are never shown.
// After a switch the counts are read while the panel is visible, or when it
// is next shown if it is hidden then. GUI thread only.
class CollectionsPanel : public QWidget
{
    Q_OBJECT

public:
    explicit CollectionsPanel(LibraryCore *core, QWidget *parent = nullptr);

    // The header's create button, made on the first call without parent:
    // the layout the caller puts it in owns it. Later calls return it.
    QToolButton *createButton();
    QTreeWidget *tree() const;
    // True from a rebuild, or a switch, until the counts it asked for are
    // shown.
    bool isCountPending() const;

    // Each creates under parentForNew(context); context 0 means none.
    void createCollection(qint64 contextId = 0);
    void createSmartCollection(qint64 contextId = 0);
    void createCollectionSet(qint64 contextId = 0);
    // Inside a set, beside anything else; context 0 takes the current row;
    // 0 (top level) without catalog or row.
    qint64 parentForNew(qint64 contextId) const;
    // Creates a regular collection, with the selected photos when asked, as
    // one undo step; then makes it the target when asked. The new id, or 0
    // (with a toast of the catalog's message when the catalog refused).
    qint64 addCollection(const QString &name, qint64 parentId, bool includeSelected, bool setAsTarget);
    void editSmartCollection(qint64 id);
    void renameCollection(qint64 id);
    void deleteCollection(qint64 id);

    // What a drop onto the tree carries: photos only from a widget of this
    // program, a dragged row only from this very tree; true when taken.
    // Photos the catalog does not hold are left out.
    bool handleDrop(const QMimeData *data, const QObject *source, QTreeWidgetItem *target);

public Q_SLOTS:
    // Runs from the event loop after a row drop: into a set, beside any
    // other row, to the top level for the empty area.
    void moveDroppedCollection(qint64 draggedId, qint64 targetId);
    void rebuild();
    void selectCurrentSource();
    // Position in the tree's viewport.
    void showContextMenu(const QPoint &position);

Q_SIGNALS:
    // The counts read in the background were filled into the rows.
    void countsShown();

private:
    // Photos dropped on a row, those the catalog holds, go to the controller.
    void addDroppedPhotos(qint64 collectionId, const pk::catalog::PhotoIds &ids);
    // A dropped row moves once the drop has finished.
    void queueMove(qint64 draggedId, qint64 targetId);
    void toastError();
    void onContextChanged();
    // The rows of the catalog, the counts of sets and smart collections
    // left as they last were in the same catalog.
    void placeRows();
    // Counts the rows of m_countedRows in the background.
    void readCounts(pk::catalog::Catalog *catalog);
    void showCounts(const QHash<qint64, int> &counts);

    LibraryCore *m_core = nullptr;
    SourceTree *m_tree = nullptr;
    CatalogReader *m_reader = nullptr;
    // The counts of the last switch, read when the panel is shown.
    SwitchRead *m_switchRead = nullptr;
    // The rows of the last rebuild whose counts come from a read.
    QHash<qint64, QTreeWidgetItem *> m_countedRows;
    // The counts last shown, and the catalog they belong to.
    QHash<qint64, int> m_shownCounts;
    QPointer<pk::catalog::Catalog> m_countedCatalog;
    QPointer<QToolButton> m_createButton;
    QTimer *m_rebuildTimer = nullptr;
    bool m_updating = false;
    bool m_resetExpansion = true;
};

} // namespace pk::ui
