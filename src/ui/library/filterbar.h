// The Library's filter bar: the section switches, the filters switch, the
// presets menu and the lock in its header, and the Text, Attribute and
// Metadata rows under it. Every control writes straight into the Library
// query, and the bar redraws itself from the query whenever it changes.
#pragma once

#include "catalog/filtervalues.h"

#include <QList>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <array>
#include <memory>

class QComboBox;
class QHBoxLayout;
class QMenu;
class QToolButton;
class QTreeWidget;

namespace pk::services {
class JsonPresetStore;
}

namespace pk::ui {

class CatalogReader;
struct FilterColumn;
class LibraryCore;
class LibraryQuery;
class RatingEdit;
class SearchField;

// The text of one value row of a metadata column: stars for ratings, flag
// and label names, upper-case file types, "ISO %1", "f/%1", "%1 mm", shutter
// speeds, Edited or Unedited, and for the other fields the catalog's label,
// else the value, else "Unknown".
QString filterValueText(int field, const pk::catalog::FilterValue &value);

// Holds no filter state of its own: the controller's current LibraryQuery is
// read on every use, and syncFromQuery rewrites every control from it (on
// queryChanged and contextChanged) under the syncing flag, during which no
// handler writes back. The search field's text is never replaced while it
// has keyboard focus, so the user's typing survives query changes made
// elsewhere. The metadata columns are refilled from the catalog 60 ms after
// the last trigger (a sync with the Metadata section on, a selection in a
// column, a photo change reported by the controller), and only while the
// Metadata section is on. The values are counted and their rows built on a
// thread of the bar's own over a connection of its own (CatalogReader), and
// put into the columns when ready; a refill asked for meanwhile drops what
// an earlier one brings, and so do rows of columns changed since. The old
// rows are freed on a pool thread. Without a query the bar is disabled with every
// switch unchecked and every row hidden; every handler then does nothing.
// The controller is not owned and must outlive the bar. GUI thread only.
class FilterBar : public QWidget
{
    Q_OBJECT

public:
    FilterBar(LibraryCore *core, QWidget *parent = nullptr);
    ~FilterBar() override;

    // The find command: shows the bar, switches the Text section on (keeping
    // the other two), focuses the search field and selects its text.
    void focusTextSearch();

    // True while a refill of the metadata columns waits for its timer or
    // for its values, or is putting them into the columns.
    bool isColumnRefreshPending() const;

Q_SIGNALS:
    // The metadata columns show the values of a refill.
    void columnValuesShown();

protected:
    // Tab and Shift+Tab from the search field search at once, as Return
    // does, and the typing goes on there.
    bool focusNextPrevChild(bool next) override;

private:
    // The benchmarks and tests start the column refill directly.
    friend class FilterBarBenchmark;
    friend class FilterBarTest;

    // One metadata column's widgets, owned by the bar's widget tree.
    struct ColumnWidgets
    {
        QWidget *container = nullptr;
        QComboBox *field = nullptr;
        QTreeWidget *tree = nullptr;
    };

    LibraryQuery *query() const;

    QWidget *buildHeader();
    QWidget *buildTextRow();
    QWidget *buildAttributeRow();
    QWidget *buildMetadataRow();

    void syncFromQuery();
    void commitSections();
    void commitTextFilter();
    void commitAttributeFilter();

    // The rows of one refill, built off the GUI thread.
    struct ColumnRows;
    static std::shared_ptr<ColumnRows> buildColumnRows(const pk::catalog::Catalog &catalog,
                                                       const pk::catalog::Query &base,
                                                       const QList<FilterColumn> &columns,
                                                       const QList<pk::catalog::FilterColumnRequest> &requests);

    void rebuildColumns();
    // Starts a refill of the metadata columns: the values are read in the
    // background and shown by fillColumns.
    void refreshColumnValues();
    // Empties the columns and puts the rows of a refill in, a slice at a
    // time (fillSlice): a column of a big catalog's keywords holds a
    // hundred thousand rows, whose insertion in one go would keep the GUI
    // thread from answering for longer than a pause should last.
    void fillColumns(const std::shared_ptr<ColumnRows> &made);
    // Puts the next rows of the refill being shown into their columns, a
    // FillSlice's worth of them, and asks for the next slice on the next
    // turn of the event loop. After the last slice, selects the rows of the stored selections and emits
    // columnValuesShown.
    void fillSlice();
    void setColumnCount(int count);
    void onColumnFieldChanged(int column);
    void onColumnSelectionChanged(int column);

    pk::services::JsonPresetStore *presetStore() const;
    void rebuildPresetsMenu();
    void applyPreset(const QString &id);
    void promptSavePreset();
    bool savePreset(const QString &name);
    void deletePreset(const QString &id);

    LibraryCore *m_core = nullptr;
    bool m_syncing = false;
    QTimer m_refreshTimer;
    CatalogReader *m_columnReader = nullptr;
    // The refill whose rows are being put into the columns, and the timer
    // of its next slice.
    std::shared_ptr<ColumnRows> m_filling;
    QTimer m_fillTimer;

    QToolButton *m_textSwitch = nullptr;
    QToolButton *m_attributeSwitch = nullptr;
    QToolButton *m_metadataSwitch = nullptr;
    QToolButton *m_noneSwitch = nullptr;
    QToolButton *m_enabledSwitch = nullptr;
    QToolButton *m_presetsButton = nullptr;
    QMenu *m_presetsMenu = nullptr;
    QToolButton *m_lockSwitch = nullptr;

    QWidget *m_textRow = nullptr;
    QComboBox *m_textField = nullptr;
    QComboBox *m_textRule = nullptr;
    SearchField *m_search = nullptr;

    QWidget *m_attributeRow = nullptr;
    QToolButton *m_flagPick = nullptr;
    QToolButton *m_flagNone = nullptr;
    QToolButton *m_flagReject = nullptr;
    QComboBox *m_ratingOp = nullptr;
    RatingEdit *m_rating = nullptr;
    std::array<QToolButton *, 6> m_labels{}; // by label number, 0 the no-label button
    QComboBox *m_kind = nullptr;
    QComboBox *m_edited = nullptr;

    QWidget *m_metadataRow = nullptr;
    QHBoxLayout *m_columnsArea = nullptr;
    QList<ColumnWidgets> m_columns;
};

} // namespace pk::ui
