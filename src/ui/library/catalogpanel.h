// The Catalog section of the Library's left column: the four catalog-wide
// sources with their photo counts.
#pragma once

#include "catalog/catalogtypes.h"

#include <QWidget>

class QTreeWidgetItem;

namespace pk::ui {

class CatalogReader;
class LibraryCore;
class SourceTree;
class SwitchRead;

// Rows 0 All Photographs, 1 Quick Collection, 2 Previous Import, 3 Missing
// Photographs, each with its count. A click on a row shows its source
// through the Library controller (not owned; it outlives the panel); the
// row of the shown source stays current, and no row is current while a
// folder, collection or keyword is shown. Photos dropped on the Quick
// Collection row are added to it; drops elsewhere do nothing, and ids the
// catalog does not hold are left out first. The counts follow additions,
// removals, collection changes and file changes, never other photo edits.
// Without a catalog the panel is disabled and every count is 0.
//
// A catalog switch does not count on the GUI thread: the rows lose their
// counts, and the four counts of the new catalog are read in the background
// (CatalogPanel's own CatalogReader) and filled in when ready, or when the
// panel is next shown if it is hidden at the switch. Every other refresh
// counts at once and drops a background result still to come. GUI thread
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
    // True while the counts of a switch are being read or wait for the
    // panel to be shown.
    bool isRefreshPending() const;

Q_SIGNALS:
    // The counts read in the background after a switch are shown.
    void countsRefreshed();

private:
    void onContextChanged();
    void readCounts();
    void showRow(int row);
    void dropPhotos(QTreeWidgetItem *target, const pk::catalog::PhotoIds &ids);
    void addToQuickCollection(const pk::catalog::PhotoIds &ids);

    LibraryCore *m_core = nullptr;
    SourceTree *m_tree = nullptr;
    CatalogReader *m_reader = nullptr;
    // The counts of the last switch, read when the panel is shown.
    SwitchRead *m_switchRead = nullptr;
    bool m_updating = false;
};

} // namespace pk::ui
