// The Library's keyword list section: the catalog's keyword tree with a
// filter, a photo count per keyword and a check box that shows, and sets,
// whether the photos the Library's commands act on carry the keyword.
#pragma once

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <memory>

class QPoint;
class QTimer;
class QTreeWidgetItem;

namespace pk::catalog {
class Catalog;
struct KeywordRecord;
} // namespace pk::catalog

namespace pk::ui {

class CatalogReader;
struct KeywordRows;
class LibraryCore;
class SearchField;
class SourceTree;
class SwitchRead;

// Follows the controller (not owned): a keyword change rebuilds on the next
// turn of the event loop (a burst gives one rebuild), and selection, view-mode and keyword-assignment changes
// recompute the check states 100 ms after the last of them. Check states
// read the first 500 target photos; ticking a box assigns or removes the
// keyword on all of them.
//
// Create, edit and delete ask the controller's prompt handler first (prompt
// ids "createKeyword", "editKeyword" and the confirmation "deleteKeyword")
// and run the keyword dialog only without one. A write the catalog refuses
// shows the catalog's message as a toast; the tree is then rebuilt from what
// is stored. Without a catalog the panel is disabled and empty.
//
// A catalog switch does not read the keywords on the GUI thread: the tree is
// emptied, and the new catalog's keywords with their counts are read in the
// background (the panel's own CatalogReader), their rows built and sorted
// there as well, and put into the tree when ready, or when the panel is
// next shown if it is hidden at the switch: a slice of rows a turn of the
// event loop (FillSlice), so that the window answers meanwhile. Every other
// rebuild reads at once, fills in one go and drops a background result or
// fill still to come. Rows taken out of the tree are freed on a pool
// thread. GUI thread only.
class KeywordListPanel : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kChecksDelayMs = 100;
    static constexpr int kMaxChecked = 500;

    explicit KeywordListPanel(LibraryCore *core, QWidget *parent = nullptr);
    ~KeywordListPanel() override;

    SourceTree *tree() const { return m_tree; }
    SearchField *filterField() const { return m_filter; }
    bool isChecksPending() const;
    // Also true while the keywords of a switch are being read or wait for
    // the panel to be shown.
    bool isRebuildPending() const;

    // Recreates every row from the catalog, keeping expanded rows and the
    // filter; then filters and updates the checks.
    void rebuild();
    // Checked: every considered target carries the keyword; partial: some
    // do, or none does but one carries a keyword below it.
    void updateChecks();
    // Runs at once what the timers and a background read hold back.
    void flushPending();
    // Shows the rows whose name contains the filter text (any case) and the
    // rows above them, expanding those; hides the rest.
    void applyFilter();
    // Before the controller switches to next: a shown panel starts reading
    // next's keywords at once, beside the switch's own work, and the switch
    // keeps that read. A switch to another catalog, a rebuild or a newer
    // call drops it; its rows never land before the switch.
    void prepareSwitch(pk::catalog::Catalog *next);

    // Parent 0 creates at the top level.
    void createKeyword(qint64 parentId);
    void editKeyword(qint64 id);
    void deleteKeyword(qint64 id);
    // Position in the tree's viewport.
    void showContextMenu(const QPoint &position);

public Q_SLOTS:
    // Runs after the drop event has returned; target 0 is the top level.
    void moveKeyword(qint64 draggedId, qint64 targetId);

Q_SIGNALS:
    // The tree holds every row of the keywords read in the background.
    void rebuilt();

protected:
    // Tab and Shift+Tab from the filter apply it at once, as Return does,
    // and the typing goes on there.
    bool focusNextPrevChild(bool next) override;

private:
    void onContextChanged();
    void readKeywords(pk::catalog::Catalog *catalog);
    // Puts built rows in place of the tree's; null leaves it empty. Sliced,
    // the top-level rows go in a slice at a time (fillSlice).
    void fillTree(const std::shared_ptr<KeywordRows> &rows, bool sliced = false);
    // Puts the next FillSlice's worth of the rows being filled into the
    // tree and asks for the next slice on the next turn of the event loop;
    // after the last one filters the rows, updates the checks and emits
    // rebuilt.
    void fillSlice();
    // Takes every row out of the tree and frees them.
    void takeRows();
    void toastError();

    LibraryCore *m_core = nullptr;
    SearchField *m_filter = nullptr;
    SourceTree *m_tree = nullptr;
    QTimer *m_checksTimer = nullptr;
    QTimer *m_rebuildTimer = nullptr;
    QTimer *m_fillTimer = nullptr;
    // The rows of a background read still going into the tree.
    std::shared_ptr<KeywordRows> m_filling;
    CatalogReader *m_reader = nullptr;
    // The keywords of the last switch, read when the panel is shown.
    SwitchRead *m_switchRead = nullptr;
    // The catalog whose keywords prepareSwitch began to read.
    QPointer<pk::catalog::Catalog> m_early;
    // The tree's rows by keyword id.
    QHash<qint64, QTreeWidgetItem *> m_rows;
    // The rows that may show a check or partial mark; every other row is
    // unchecked.
    QSet<qint64> m_marked;
    // A filter may have hidden rows since they were built.
    bool m_filtered = false;
    bool m_updating = false;
};

} // namespace pk::ui
