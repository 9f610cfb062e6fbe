// The catalog panel: its four fixed rows, their counts and the Quick
// Collection drop.
#include "ui/library/catalogpanel.h"

#include "catalog/catalog.h"
#include "catalog/query.h"
#include "ui/library/catalogreader.h"
#include "ui/library/librarycore.h"
#include "ui/library/libraryquery.h"
#include "ui/library/sourcetree.h"
#include "ui/theme/icons.h"

#include <QBoxLayout>

#include <array>

namespace pk::ui {

using pk::catalog::SourceKind;

namespace {

// Shows four catalog-wide sources with their counts and keeps the current row in step with the
// source the Library shows. The row index ties everything together: it is stored in each item,
// selects the kind to count and chooses the command to run. Counts arrive by two paths that share
// countRow: refreshCounts reads them at once on the GUI thread, while a catalog switch goes
// through SwitchRead to readCounts and a background connection. Whichever path fills the rows
// calls settle first, so an older result cannot overwrite them.
constexpr int kRowCount = 4;

// The source kind whose row each row is, in row order.
constexpr SourceKind kRowKinds[kRowCount] = {SourceKind::AllPhotos, SourceKind::QuickCollection,
                                             SourceKind::PreviousImport, SourceKind::Missing};

using RowCounts = std::array<int, kRowCount>;

// The count of one row on a connection; a count the catalog could not take
// reads as none.
int countRow(const pk::catalog::Catalog &catalog, int row)
{
    int count = 0;
    switch (kRowKinds[row]) {
    case SourceKind::AllPhotos:
        count = catalog.photoCount();
        break;
    case SourceKind::QuickCollection:
        count = catalog.collectionPhotoCount(catalog.quickCollectionId());
        break;
    // Previous Import and Missing Photographs have no count call of their own here, so they are
    // counted through a query that sets only the kind.
    default: {
        pk::catalog::Query query;
        query.kind = kRowKinds[row];
        count = catalog.count(query);
        break;
    }
    }
    // A negative count is shown as 0.
    return qMax(0, count);
}

} // namespace

CatalogPanel::CatalogPanel(LibraryCore *core, QWidget *parent)
    : QWidget(parent)
    , m_core(core)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 0, 4, 4);
    m_tree = new SourceTree(this);
    m_tree->setObjectName(QStringLiteral("catalogSources"));
    m_tree->setRootIsDecorated(false);
    layout->addWidget(m_tree);

    // The order must match kRowKinds, the cases in showRow and the row number tested in
    // dropPhotos; moving a row here alone would pair its label with another source.
    const struct
    {
        QString text;
        const char *icon;
    } rows[kRowCount] = {
        {tr("All Photographs"), "grid"},
        {tr("Quick Collection"), "quick-collection"},
        {tr("Previous Import"), "import"},
        {tr("Missing Photographs"), "badge-missing"},
    };
    for (int row = 0; row < kRowCount; ++row) {
        auto *item = new QTreeWidgetItem(m_tree);
        item->setText(0, rows[row].text);
        item->setIcon(0, Icons::icon(QLatin1String(rows[row].icon)));
        item->setData(0, Qt::UserRole, qint64(row));
    }
    m_tree->fitHeightToContents();
    // The reader and the switch helper must exist before the first refreshCounts below, which
    // settles through them.
    m_reader = new CatalogReader(this);
    m_switchRead = new SwitchRead(this, m_reader, [this] { readCounts(); });

    // Follows the current item rather than clicks, so arrow keys switch sources too. The current
    // item is null when the selection is cleared, and that shows nothing.
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *current) {
        if (!m_updating && current)
            showRow(int(SourceTree::itemId(current)));
    });
    connect(m_tree, &SourceTree::photosDropped, this, &CatalogPanel::dropPhotos);
    if (m_core) {
        connect(m_core, &LibraryCore::contextChanged, this, &CatalogPanel::onContextChanged);
        connect(m_core, &LibraryCore::photosAddedOrRemoved, this, &CatalogPanel::refreshCounts);
        connect(m_core, &LibraryCore::collectionsChanged, this, &CatalogPanel::refreshCounts);
        connect(m_core, &LibraryCore::photosChanged, this,
                [this](const pk::catalog::PhotoIds &, pk::catalog::ChangeFlags what) {
                    // Only file and location changes move photos in or out
                    // of Missing Photographs.
                    if (what.testFlag(pk::catalog::Change::File))
                        refreshCounts();
                });
        connect(m_core, &LibraryCore::queryChanged, this, &CatalogPanel::selectCurrentSource);
    }
    refreshCounts();
}

CatalogPanel::~CatalogPanel() = default;

void CatalogPanel::refreshCounts()
{
    // Counted here and now: whatever a background read still brings is older.
    m_switchRead->settle();
    setEnabled(m_core && m_core->catalog());
    for (int row = 0; row < kRowCount; ++row)
        SourceTree::setCount(m_tree->topLevelItem(row), countForRow(row));
    selectCurrentSource();
}

bool CatalogPanel::isRefreshPending() const
{
    return m_switchRead->isPending();
}

void CatalogPanel::onContextChanged()
{
    pk::catalog::Catalog *catalog = m_core ? m_core->catalog() : nullptr;
    if (!catalog) {
        // Zeroes the counts and disables the panel at once; close then blocks until a read still
        // running has let go of the old file.
        refreshCounts();
        m_switchRead->close();
        return;
    }
    // The old catalog's counts never stay beside the new catalog's rows.
    setEnabled(true);
    for (int row = 0; row < kRowCount; ++row)
        m_tree->topLevelItem(row)->setText(1, QString());
    selectCurrentSource();
    // Cancels any read of the previous catalog and queues the new one, so the counts stay blank
    // rather than 0 until it delivers.
    m_switchRead->markStale();
}

// Called by SwitchRead once the panel is visible and no other read is pending.
void CatalogPanel::readCounts()
{
    pk::catalog::Catalog *catalog = m_core ? m_core->catalog() : nullptr;
    if (!catalog)
        return;
    // The first function runs on the reader's thread and touches only the connection it is given;
    // the second runs on the GUI thread and may use the widgets.
    m_reader->read<RowCounts>(
        catalog,
        [](const pk::catalog::Catalog &connection) {
            RowCounts counts{};
            for (int row = 0; row < kRowCount; ++row)
                counts[row] = countRow(connection, row);
            return counts;
        },
        [this](const std::optional<RowCounts> &counts) {
            if (!counts) {
                // No connection of its own: count on the GUI thread's.
                refreshCounts();
                Q_EMIT countsRefreshed();
                return;
            }
            // Ends the wait before the signal goes out, so isRefreshPending is already false for
            // its receivers. Left stale, the panel would read the same counts again each time it
            // was shown.
            m_switchRead->settle();
            for (int row = 0; row < kRowCount; ++row)
                SourceTree::setCount(m_tree->topLevelItem(row), (*counts)[row]);
            Q_EMIT countsRefreshed();
        });
}

int CatalogPanel::countForRow(int row) const
{
    pk::catalog::Catalog *catalog = m_core ? m_core->catalog() : nullptr;
    // The range check also guards the index into kRowKinds.
    if (!catalog || row < 0 || row >= kRowCount)
        return 0;
    return countRow(*catalog, row);
}

void CatalogPanel::selectCurrentSource()
{
    // Stays -1 when the shown source is none of the four, such as a folder, and the selection is
    // then cleared.
    int row = -1;
    if (LibraryQuery *query = m_core ? m_core->query() : nullptr) {
        for (int i = 0; i < kRowCount; ++i) {
            if (query->sourceKind() == int(kRowKinds[i]))
                row = i;
        }
    }
    // Setting the current item emits currentItemChanged synchronously. Without this flag the
    // handler would call showRow and ask the core to show the source it is already showing.
    m_updating = true;
    if (row >= 0) {
        m_tree->setCurrentItem(m_tree->topLevelItem(row));
    } else {
        m_tree->setCurrentItem(nullptr);
        m_tree->clearSelection();
    }
    m_updating = false;
}

void CatalogPanel::showRow(int row)
{
    if (!m_core)
        return;
    switch (row) {
    case 0:
        m_core->showAllPhotographs();
        break;
    case 1:
        m_core->showQuickCollection();
        break;
    case 2:
        m_core->showPreviousImport();
        break;
    case 3:
        m_core->showMissingPhotographs();
        break;
    default:
        break;
    }
}

void CatalogPanel::dropPhotos(QTreeWidgetItem *target, const pk::catalog::PhotoIds &ids)
{
    pk::catalog::Catalog *catalog = m_core ? m_core->catalog() : nullptr;
    // Row 1 is Quick Collection, the only row that takes a drop.
    if (!catalog || SourceTree::itemId(target) != 1)
        return;
    const pk::catalog::PhotoIds present = catalog->presentPhotos(ids);
    if (!present.isEmpty())
        addToQuickCollection(present);
}

// Uses m_core without a null test, so callers must have checked it, as dropPhotos does by finding
// a catalog first.
void CatalogPanel::addToQuickCollection(const pk::catalog::PhotoIds &ids)
{
    if (pk::catalog::Catalog *catalog = m_core->catalog())
        m_core->addToCollection(catalog->quickCollectionId(), ids);
}

} // namespace pk::ui
