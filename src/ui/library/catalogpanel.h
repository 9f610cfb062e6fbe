// The Catalog section of the Library's left column: the four catalog-wide
// sources with their photo counts.
#pragma once

#include "catalog/catalogtypes.h"

#include <QWidget>

class QTreeWidgetItem;

namespace pk::ui {

class LibraryCore;
class SourceTree;

// Rows 0 All Photographs, 1 Quick Collection, 2 Previous Import, 3 Missing
// Photographs, each with its count. A click on a row shows its source
// through the Library controller (not owned; it outlives the panel); the
// row of the shown source stays current, and no row is current while a
// folder, collection or keyword is shown. Photos dropped on the Quick
// Collection row are added to it; drops elsewhere do nothing, and ids the
// catalog does not hold are left out first. The counts follow additions,
// removals, collection changes and file changes, never other photo edits.
// Without a catalog the panel is disabled and every count is 0. GUI thread
// only.
class CatalogPanel : public QWidget
{
    Q_OBJECT

public:
    explicit CatalogPanel(LibraryCore *core, QWidget *parent = nullptr);
    ~CatalogPanel() override;

    // Enables the panel when a catalog is open, sets every count, then
    // selects the shown source's row.
    void refreshCounts();
    // The count of row 0 to 3; 0 without a catalog and for any other row.
    int countForRow(int row) const;
    // Makes the row of the shown source current, or none, without showing
    // anything.
    void selectCurrentSource();

private:
    void showRow(int row);
    void dropPhotos(QTreeWidgetItem *target, const pk::catalog::PhotoIds &ids);
    void addToQuickCollection(const pk::catalog::PhotoIds &ids);

    LibraryCore *m_core = nullptr;
    SourceTree *m_tree = nullptr;
    bool m_updating = false;
};

} // namespace pk::ui
