// The collections panel: building the tree in passes from the catalog's
// records with the counts of sets and smart collections read in the
// background, the prompts with their dialog fallbacks, and the create, edit,
// rename, delete and move commands.
#include "collectionspanel.h"

#include "catalogreader.h"
#include "librarycore.h"
#include "libraryprompts.h"
#include "libraryquery.h"
#include "librarytexts.h"
#include "photogridview.h"
#include "rulegroupwidget.h"
#include "sourcetree.h"

#include "catalog/catalog.h"
#include "catalog/collectioncounts.h"
#include "catalog/collectionrecord.h"
#include "catalog/photorecord.h"
#include "catalog/undostack.h"
#include "services/selectionmodel.h"
#include "ui/shell/mainwindow.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"

#include <QHash>
#include <QMenu>
#include <QMimeData>
#include <QSet>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace pk::ui {

namespace {

using pk::catalog::CollectionKind;
using pk::catalog::CollectionRecord;

// Turns the catalog's flat list of collections into a tree and keeps it in step with the catalog
// and the current query. placeRows() builds the rows and notes in m_countedRows those whose counts
// need a background read; readCounts() starts that read and showCounts() fills in the result. The
// commands prompt first, then change the catalog, and new rows follow from the core's signals or a
// direct rebuild(). m_updating is set while the panel itself changes the tree, so that the
// current-row handler does not mistake this for the user choosing a row.
constexpr int kKindRole = Qt::UserRole + 1;
constexpr int kRebuildDelayMs = 300;
constexpr int kMaximumTreeHeight = 420;

// Callers pass a null item for the empty area or a missing current row, and treat an id of 0 as no
// collection.
qint64 rowId(const QTreeWidgetItem *item)
{
    return SourceTree::itemId(item);
}

// A row that sorts by its name's character codes, case-sensitively. The
// toolkit's own item comparison turns locale-aware under some locales.
class CollectionItem : public QTreeWidgetItem
{
public:
    using QTreeWidgetItem::QTreeWidgetItem;

    // Compares the text as displayed, so the target's " +" takes part. By character code "Zoo"
    // comes before "apple".
    bool operator<(const QTreeWidgetItem &other) const override
    {
        return text(0).compare(other.text(0), Qt::CaseSensitive) < 0;
    }
};

// Kinds other than set and smart share the plain icon. The Quick Collection does not get this far,
// because placeRows() skips it.
QString iconName(CollectionKind kind)
{
    switch (kind) {
    case CollectionKind::Set:
        return QStringLiteral("collection-set");
    case CollectionKind::Smart:
        return QStringLiteral("smart-collection");
    default:
        return QStringLiteral("collection");
    }
}

} // namespace

CollectionsPanel::CollectionsPanel(LibraryCore *core, QWidget *parent)
    : QWidget(parent)
    , m_core(core)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 0, 4, 4);
    m_tree = new SourceTree(this);
    m_tree->setObjectName(QStringLiteral("collectionSources"));
    m_tree->setMaximumFitHeight(kMaximumTreeHeight);
    m_tree->setRowDragEnabled(true);
    layout->addWidget(m_tree);
    m_reader = new CatalogReader(this);
    // The callback asks the core for the catalog when it runs, since the one open at construction
    // may have been replaced by then.
    m_switchRead = new SwitchRead(this, m_reader, [this] {
        if (pk::catalog::Catalog *catalog = m_core->catalog())
            readCounts(catalog);
    });

    m_rebuildTimer = new QTimer(this);
    m_rebuildTimer->setSingleShot(true);
    m_rebuildTimer->setInterval(kRebuildDelayMs);
    connect(m_rebuildTimer, &QTimer::timeout, this, &CollectionsPanel::rebuild);

    // Reacts to the current row changing, by mouse or by keyboard. Without the m_updating test,
    // selectCurrentSource() answering a query change would ask the core to show the same
    // collection again.
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *current) {
        if (!m_updating && current)
            m_core->showCollection(rowId(current));
    });
    connect(m_tree, &QTreeWidget::customContextMenuRequested, this, &CollectionsPanel::showContextMenu);
    connect(m_tree, &SourceTree::photosDropped, this,
            [this](QTreeWidgetItem *target, const pk::catalog::PhotoIds &ids) {
                addDroppedPhotos(rowId(target), ids);
            });
    connect(m_tree, &SourceTree::rowDropped, this,
            [this](qint64 draggedId, QTreeWidgetItem *target) { queueMove(draggedId, rowId(target)); });
    connect(m_core, &LibraryCore::contextChanged, this, &CollectionsPanel::onContextChanged);
    connect(m_core, &LibraryCore::collectionsChanged, this, &CollectionsPanel::rebuild);
    // start() on a running timer begins its interval again, so signals at 0, 100 and 250 ms lead
    // to a single rebuild at 550 ms.
    connect(m_core, &LibraryCore::photosChanged, m_rebuildTimer, qOverload<>(&QTimer::start));
    connect(m_core, &LibraryCore::photosAddedOrRemoved, m_rebuildTimer, qOverload<>(&QTimer::start));
    connect(m_core, &LibraryCore::queryChanged, this, &CollectionsPanel::selectCurrentSource);
    // Covers a catalog that was already open before the signals above were connected.
    rebuild();
}

QTreeWidget *CollectionsPanel::tree() const
{
    return m_tree;
}

bool CollectionsPanel::isCountPending() const
{
    return m_switchRead->isPending();
}

// m_createButton is a QPointer: once the owner of the button deletes it, the pointer reads null
// and the next call makes a new button.
QToolButton *CollectionsPanel::createButton()
{
    if (m_createButton)
        return m_createButton;
    auto *button = new QToolButton;
    button->setObjectName(QStringLiteral("collectionsCreate"));
    button->setIcon(Icons::icon(QStringLiteral("plus")));
    button->setToolTip(tr("Create a collection, smart collection or collection set"));
    button->setAutoRaise(true);
    button->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(button);
    // Context 0 makes parentForNew() start from the tree's current row, so the new collection goes
    // into or beside what is selected there.
    menu->addAction(tr("Create Collection…"), this, [this] { createCollection(0); });
    menu->addAction(tr("Create Smart Collection…"), this, [this] { createSmartCollection(0); });
    menu->addAction(tr("Create Collection Set…"), this, [this] { createCollectionSet(0); });
    button->setMenu(menu);
    // placeRows() updates the enabled state from here on, but the button may be made after the
    // last rebuild and needs the right state at once.
    button->setEnabled(m_core->catalog() != nullptr);
    m_createButton = button;
    return button;
}

// Shows whatever lastError() holds at this moment, so call it straight after the refused call,
// before another catalog operation.
void CollectionsPanel::toastError()
{
    if (pk::catalog::Catalog *catalog = m_core->catalog())
        m_core->showToast(catalog->lastError());
}

// Differs from rebuild() in when the counts are read: here they are left to m_switchRead, while
// rebuild() starts the read itself. Without a catalog, rebuild() just empties and disables the
// panel.
void CollectionsPanel::onContextChanged()
{
    // The open rows of the previous catalog say nothing about the new one's. The flag is cleared
    // only by a placeRows() that has a catalog, so it survives a time with none open.
    m_resetExpansion = true;
    pk::catalog::Catalog *catalog = m_core->catalog();
    if (!catalog) {
        rebuild();
        m_switchRead->close();
        return;
    }
    // The rows at once, the counts of sets and smart collections (a pass
    // over the new catalog's photos) when the panel is shown.
    placeRows();
    // With no set or smart collection there is nothing to count, and marking the read stale would
    // leave the panel waiting for counts without a reason.
    if (m_countedRows.isEmpty())
        m_switchRead->settle();
    else
        m_switchRead->markStale();
}

void CollectionsPanel::rebuild()
{
    placeRows();
    pk::catalog::Catalog *catalog = m_core->catalog();
    if (catalog && !m_countedRows.isEmpty())
        readCounts(catalog);
}

// Rebuilds the whole tree from the catalog's records. What the user sees is carried across by id:
// expansion from the old rows, counts from m_shownCounts, and the current row from the query at
// the end.
void CollectionsPanel::placeRows()
{
    // These rows are newer than whatever a read still running counts.
    m_switchRead->settle();
    pk::catalog::Catalog *catalog = m_core->catalog();
    setEnabled(catalog != nullptr);
    if (m_createButton)
        m_createButton->setEnabled(catalog != nullptr);
    // Has to be read before clear(), which deletes the rows that hold the expansion state.
    const QSet<qint64> expanded = SourceTree::expandedIds(m_tree);
    // Clearing the tree changes its current item, which would otherwise reach the handler that
    // shows a collection.
    m_updating = true;
    // Emptied together with the tree, because clear() deletes the items these pointers refer to.
    m_countedRows.clear();
    m_tree->clear();
    // Ids of another catalog mean other collections: its counts go.
    if (catalog != m_countedCatalog) {
        m_shownCounts.clear();
        m_countedCatalog = catalog;
    }

    if (catalog) {
        const qint64 target = catalog->targetCollection();
        QList<CollectionRecord> pending = catalog->collections();
        QHash<qint64, QTreeWidgetItem *> rows;
        bool placed = true;
        // A child may be listed before its parent, so a pass places the records whose parent row
        // exists and defers the rest. With A inside B inside C, listed in that order, the first
        // pass places C, the second B and the third A. A pass without progress ends the loop, so
        // records whose parent is missing, or that are each other's parents, get no row instead of
        // looping forever.
        while (placed && !pending.isEmpty()) {
            placed = false;
            QList<CollectionRecord> later;
            for (const CollectionRecord &record : std::as_const(pending)) {
                // Dropped from the list, not deferred. Counting it as progress costs at most one
                // further pass.
                if (record.kind == CollectionKind::Quick) {
                    placed = true;
                    continue;
                }
                QTreeWidgetItem *parentRow = record.parentId == 0 ? nullptr : rows.value(record.parentId);
                if (record.parentId != 0 && !parentRow) {
                    later.append(record);
                    continue;
                }
                // Constructing an item with its parent inserts it there and hands over ownership,
                // so nothing here deletes rows by hand.
                QTreeWidgetItem *item = parentRow ? new CollectionItem(parentRow) : new CollectionItem(m_tree);
                const bool isTarget = record.id == target;
                // The mark is part of the displayed text only. Code that needs the plain name
                // takes it from the catalog's record.
                item->setText(0, isTarget ? tr("%1 +").arg(record.name) : record.name);
                if (isTarget)
                    item->setToolTip(0, tr("The target collection (key B adds photos to it)"));
                item->setIcon(0, Icons::icon(iconName(record.kind)));
                item->setData(0, Qt::UserRole, record.id);
                item->setData(0, kKindRole, int(record.kind));
                if (record.kind == CollectionKind::Regular) {
                    SourceTree::setCount(item, record.photoCount);
                } else {
                    // Sets and smart collections are counted in the
                    // background; meanwhile the last count stays.
                    m_countedRows.insert(record.id, item);
                    // A missing entry means not counted yet, which is not the same as a count of
                    // 0, so the row is then left without a number.
                    const auto shown = m_shownCounts.constFind(record.id);
                    if (shown != m_shownCounts.cend())
                        SourceTree::setCount(item, *shown);
                }
                // Qt creates tree items with the drop flag on, so it has to be taken off for the
                // kinds that cannot hold other collections.
                Qt::ItemFlags flags = item->flags() | Qt::ItemIsDragEnabled;
                if (record.kind == CollectionKind::Set)
                    flags |= Qt::ItemIsDropEnabled;
                else
                    flags &= ~Qt::ItemIsDropEnabled;
                item->setFlags(flags);
                // After a context change all rows open. Otherwise only those that were open before
                // do, so a collection added since then starts closed.
                item->setExpanded(m_resetExpansion || expanded.contains(record.id));
                rows.insert(record.id, item);
                placed = true;
            }
            pending = later;
        }
        // Sorts the children of the sets as well as the top level, through CollectionItem's
        // comparison, once the rows are in place.
        m_tree->sortItems(0, Qt::AscendingOrder);
        m_resetExpansion = false;
    }

    m_updating = false;
    m_tree->fitHeightToContents();
    // The old selection went with the old rows. This sets m_updating for itself, so it can run
    // after the flag is off.
    selectCurrentSource();
}

void CollectionsPanel::readCounts(pk::catalog::Catalog *catalog)
{
    // Sets and smart collections are counted together, in one pass over
    // the photos rather than one each.
    const QList<qint64> ids = m_countedRows.keys();
    // The work gets a copy of the ids and no row pointers, since a rebuild may delete the rows
    // before the result arrives. The result handler looks the rows up again by id.
    m_reader->read<QHash<qint64, int>>(
        catalog,
        [ids](const pk::catalog::Catalog &connection) { return pk::catalog::collectionPhotoCounts(connection, ids); },
        [this, ids](const std::optional<QHash<qint64, int>> &counts) {
            // Ends the pending state first, because showCounts() emits countsShown() and its
            // listeners may ask isCountPending().
            m_switchRead->settle();
            if (counts) {
                showCounts(*counts);
                return;
            }
            // No connection of its own: count on the GUI thread's.
            if (pk::catalog::Catalog *current = m_core->catalog())
                showCounts(pk::catalog::collectionPhotoCounts(*current, ids));
        });
}

void CollectionsPanel::showCounts(const QHash<qint64, int> &counts)
{
    // In place: the rows, their selection and expansion stay as they are.
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        // An id without a row gives null here and is passed over.
        if (QTreeWidgetItem *item = m_countedRows.value(it.key()))
            SourceTree::setCount(item, it.value());
    }
    // Replaces the whole hash, which drops ids that are no longer counted. The next placeRows()
    // takes its interim counts from here.
    m_shownCounts = counts;
    Q_EMIT countsShown();
}

// Goes from the query to the tree, the opposite way from the current-row handler. When the query
// shows something other than a collection, or the collection has no row, nothing stays selected.
void CollectionsPanel::selectCurrentSource()
{
    LibraryQuery *query = m_core->query();
    QTreeWidgetItem *item = nullptr;
    if (query && query->sourceKind() == int(pk::catalog::SourceKind::Collection))
        item = SourceTree::findItem(m_tree, query->sourceId());
    m_updating = true;
    m_tree->setCurrentItem(item);
    // In Qt the current item and the selection are separate: setting no current item leaves a
    // highlighted row highlighted.
    if (!item)
        m_tree->clearSelection();
    m_updating = false;
}

// With set 7 holding collection 9, context 7 and context 9 both give 7. A plain collection at the
// top level gives 0, its own parent.
qint64 CollectionsPanel::parentForNew(qint64 contextId) const
{
    pk::catalog::Catalog *catalog = m_core->catalog();
    if (!catalog)
        return 0;
    const qint64 id = contextId != 0 ? contextId : rowId(m_tree->currentItem());
    if (id == 0)
        return 0;
    const CollectionRecord record = catalog->collection(id);
    // A record without an id means the catalog does not know the collection, so the new one goes
    // to the top level.
    if (record.id == 0)
        return 0;
    return record.kind == CollectionKind::Set ? record.id : record.parentId;
}

// If adding the photos fails, the new collection still stands: the error is shown as a toast and
// the id is returned all the same.
qint64 CollectionsPanel::addCollection(const QString &name, qint64 parentId, bool includeSelected, bool setAsTarget)
{
    pk::catalog::Catalog *catalog = m_core->catalog();
    const QString trimmed = name.trimmed();
    if (!catalog || trimmed.isEmpty())
        return 0;
    // Read before the catalog changes, so that nothing reacting to the new collection can alter
    // which photos go into it.
    const pk::catalog::PhotoIds selected
        = m_core->selectionModel() ? m_core->selectionModel()->selectedIds() : pk::catalog::PhotoIds();
    bool added = true;
    catalog->undoStack()->beginMacro(tr("Create Collection"));
    const qint64 id = catalog->createCollection(trimmed, int(CollectionKind::Regular), parentId);
    // Kept right away, because endMacro() runs before the message is shown and could change what
    // lastError() returns.
    QString error = id == 0 ? catalog->lastError() : QString();
    if (id != 0 && includeSelected && !selected.isEmpty()) {
        added = catalog->addToCollection(id, selected);
        if (!added)
            error = catalog->lastError();
    }
    // Closed on failure too, ahead of the early return. A macro left open would take in later
    // commands.
    catalog->undoStack()->endMacro();
    if (id == 0) {
        m_core->showToast(error);
        return 0;
    }
    if (!added)
        m_core->showToast(error);
    if (setAsTarget && !catalog->setTargetCollection(id))
        toastError();
    // The target's mark is part of the row text, so the rows are placed again after the target is
    // set.
    rebuild();
    return id;
}

void CollectionsPanel::createCollection(qint64 contextId)
{
    pk::catalog::Catalog *catalog = m_core->catalog();
    if (!catalog)
        return;
    // The form gets just the number of photos. addCollection() reads the ids itself once the user
    // has accepted.
    const int selected = m_core->selectionModel() ? int(m_core->selectionModel()->selectedIds().size()) : 0;
    NewCollectionForm form;
    form.selectedCount = selected;
    const std::optional<NewCollectionForm> answer = m_core->prompts().createCollection(m_core->window(), form);
    if (!answer)
        return;
    const NewCollectionFields &fields = answer->fields;
    // The parent is worked out after the prompt, so context 0 follows the row that is current when
    // the form is accepted. addCollection() turns a blank name away.
    addCollection(fields.name, parentForNew(contextId), fields.includeSelected, fields.setAsTarget);
}

void CollectionsPanel::createCollectionSet(qint64 contextId)
{
    pk::catalog::Catalog *catalog = m_core->catalog();
    if (!catalog)
        return;
    const std::optional<QString> answer
        = m_core->prompts().createCollectionSet(m_core->window(), tr("Create Collection Set"), tr("Name:"), QString());
    if (!answer)
        return;
    const QString name = answer->trimmed();
    // A name of nothing but spaces ends the command quietly, like a cancelled prompt.
    if (name.isEmpty())
        return;
    // There is no rebuild() call here: the new row appears through the core's collectionsChanged
    // signal.
    if (catalog->createCollection(name, int(CollectionKind::Set), parentForNew(contextId)) == 0)
        toastError();
}

void CollectionsPanel::createSmartCollection(qint64 contextId)
{
    pk::catalog::Catalog *catalog = m_core->catalog();
    if (!catalog)
        return;
    const std::optional<SmartCollectionForm> answer
        = m_core->prompts().createSmartCollection(m_core->window(), SmartCollectionForm());
    if (!answer)
        return;
    const pk::catalog::RuleGroup &rules = answer->rules;
    const qint64 parentId = parentForNew(contextId);
    const QString name = answer->name.trimmed();
    if (name.isEmpty())
        return;
    // The id 0 means the catalog refused. The name and the rules are passed in one call, so no
    // macro is needed.
    if (catalog->createSmartCollection(name, rules, parentId) == 0)
        toastError();
}

// Name and rules change inside one macro, so they undo together. A refused rename does not stop
// the rules from being stored, and when both fail the first message is the one shown.
void CollectionsPanel::editSmartCollection(qint64 id)
{
    pk::catalog::Catalog *catalog = m_core->catalog();
    if (!catalog)
        return;
    const CollectionRecord record = catalog->collection(id);
    if (record.id == 0 || record.kind != CollectionKind::Smart)
        return;
    SmartCollectionForm form;
    form.name = record.name;
    form.rules = record.rules;
    form.rulesReadable = record.rulesReadable;
    const std::optional<SmartCollectionForm> answer = m_core->prompts().editSmartCollection(m_core->window(), form);
    if (!answer)
        return;
    QString error;
    catalog->undoStack()->beginMacro(tr("Edit Smart Collection"));
    const QString name = answer->name;
    // An empty or unchanged name skips the rename, so editing the rules alone does not issue a
    // rename command.
    if (!name.isEmpty() && name != record.name && !catalog->renameCollection(id, name))
        error = catalog->lastError();
    // Stored rules the dialog could not read whole stay as stored unless the
    // user changed them: what it shows of them may match far more photos.
    if ((record.rulesReadable || answer->rulesEdited) && !catalog->setSmartCollectionRules(id, answer->rules)
        && error.isEmpty())
        error = catalog->lastError();
    catalog->undoStack()->endMacro();
    if (!error.isEmpty())
        m_core->showToast(error);
}

void CollectionsPanel::renameCollection(qint64 id)
{
    pk::catalog::Catalog *catalog = m_core->catalog();
    if (!catalog)
        return;
    const CollectionRecord record = catalog->collection(id);
    const std::optional<QString> answer
        = m_core->prompts().renameCollection(m_core->window(), tr("Rename Collection"), tr("Name:"), record.name);
    if (!answer)
        return;
    const QString name = answer->trimmed();
    if (name.isEmpty())
        return;
    if (!catalog->renameCollection(id, name)) {
        toastError();
        return;
    }
    // The query holds the source's name separately, so renaming the collection on show has to be
    // passed on to it.
    LibraryQuery *query = m_core->query();
    if (query && query->sourceKind() == int(pk::catalog::SourceKind::Collection) && query->sourceId() == id)
        query->setSourceName(name);
}

void CollectionsPanel::deleteCollection(qint64 id)
{
    pk::catalog::Catalog *catalog = m_core->catalog();
    if (!catalog)
        return;
    const CollectionRecord record = catalog->collection(id);
    if (record.id == 0)
        return;
    const QString text = record.kind == CollectionKind::Set
        ? tr("Delete the collection set \"%1\" and every collection inside it? The photos stay in the catalog.")
              .arg(record.name)
        : tr("Delete the collection \"%1\"? Its %2 stay in the catalog.")
              .arg(record.name, photoCountText(catalog->collectionPhotoCount(id)));
    if (!m_core->prompts().deleteCollection(m_core->window(), tr("Delete Collection"), text))
        return;
    LibraryQuery *query = m_core->query();
    // Notes just the kind of source, because deleting a set can also remove the shown collection,
    // whose id differs from the deleted one. If set 7 holds the shown collection 9, deleting 7
    // leaves 9 without a record, and the test after the deletion switches to all photographs.
    const bool showedCollection = query && query->sourceKind() == int(pk::catalog::SourceKind::Collection);
    if (!catalog->deleteCollection(id)) {
        toastError();
        return;
    }
    // Fetched again, since the pointer taken before the deletion may no longer be the core's
    // current query.
    query = m_core->query();
    if (showedCollection && query && catalog->collection(query->sourceId()).id == 0)
        m_core->showAllPhotographs();
}

// The ids were queued, so both are looked up afresh. With set 7 holding collection 9, dropping 12
// on either of them gives parent 7, and a target of 0 gives the top level.
void CollectionsPanel::moveDroppedCollection(qint64 draggedId, qint64 targetId)
{
    pk::catalog::Catalog *catalog = m_core->catalog();
    if (!catalog || draggedId == 0 || targetId == draggedId)
        return;
    const CollectionRecord dragged = catalog->collection(draggedId);
    if (dragged.id == 0)
        return;
    qint64 parentId = 0;
    if (targetId != 0) {
        const CollectionRecord target = catalog->collection(targetId);
        parentId = target.kind == CollectionKind::Set ? target.id : target.parentId;
    }
    // Dropping a row beside a sibling or onto its own set changes nothing, so no move is sent to
    // the catalog.
    if (parentId == dragged.parentId)
        return;
    if (!catalog->moveCollection(draggedId, parentId))
        toastError();
}

bool CollectionsPanel::handleDrop(const QMimeData *data, const QObject *source, QTreeWidgetItem *target)
{
    // Photos come only from this program's own widgets, a row only from this
    // very tree: another panel's row id is not a collection id.
    if (!m_tree->acceptsDrag(data, source))
        return false;
    const QString photoFormat = QString::fromLatin1(PhotoGridView::kPhotoIdsMimeType);
    // Tested first, so data that carries both formats is handled as photos.
    if (data->hasFormat(photoFormat)) {
        // Photos need a row to land on. A dragged row does not: without a target it goes on with
        // id 0, to the top level.
        if (!target)
            return false;
        addDroppedPhotos(rowId(target), decodePhotoIds(data->data(photoFormat)));
        return true;
    }
    queueMove(SourceTree::rowFromPayload(data->data(QString::fromLatin1(SourceTree::kSourceRowMimeType))),
              rowId(target));
    return true;
}

// Queued because a move leads to a rebuild, which would delete the rows while the tree is still
// handling their drop. Ids are sent instead of items for the same reason.
void CollectionsPanel::queueMove(qint64 draggedId, qint64 targetId)
{
    // Qt finds the slot by this string and the argument types at run time. Renaming
    // moveDroppedCollection() or changing its parameters must be matched here, as the compiler
    // does not notice a mismatch.
    QMetaObject::invokeMethod(this, "moveDroppedCollection", Qt::QueuedConnection, Q_ARG(qint64, draggedId),
                              Q_ARG(qint64, targetId));
}

void CollectionsPanel::addDroppedPhotos(qint64 collectionId, const pk::catalog::PhotoIds &ids)
{
    // Photos the catalog does not hold are left out.
    pk::catalog::PhotoIds held;
    if (pk::catalog::Catalog *catalog = m_core->catalog()) {
        for (const pk::catalog::PhotoRecord &photo : catalog->photos(ids))
            held.append(photo.id);
    }
    // Runs without a catalog too, then with an empty list of photos.
    m_core->addToCollection(collectionId, held);
}

void CollectionsPanel::showContextMenu(const QPoint &position)
{
    pk::catalog::Catalog *catalog = m_core->catalog();
    if (!catalog)
        return;
    // The actions capture the id, not the item, because the rows may be rebuilt while the menu is
    // open. In the empty area the id is 0 and just the create commands are offered.
    const qint64 id = rowId(m_tree->itemAt(position));
    const CollectionRecord record = id != 0 ? catalog->collection(id) : CollectionRecord();
    QMenu menu(this);
    menu.addAction(tr("Create Collection…"), this, [this, id] { createCollection(id); });
    menu.addAction(tr("Create Smart Collection…"), this, [this, id] { createSmartCollection(id); });
    menu.addAction(tr("Create Collection Set…"), this, [this, id] { createCollectionSet(id); });
    if (id != 0) {
        menu.addSeparator();
        if (record.kind == CollectionKind::Smart)
            menu.addAction(tr("Edit Smart Collection…"), this, [this, id] { editSmartCollection(id); });
        if (record.kind == CollectionKind::Regular) {
            QAction *target = menu.addAction(tr("Set as Target Collection"));
            target->setCheckable(true);
            target->setChecked(id == catalog->targetCollection());
            connect(target, &QAction::triggered, this, [this, id](bool checked) {
                // Looked up again, since events are handled while the menu is open and the catalog
                // may have changed.
                pk::catalog::Catalog *current = m_core->catalog();
                if (!current)
                    return;
                // The signal carries the new check state: choosing the entry on the present target
                // unchecks it, which makes the Quick Collection the target again.
                if (!current->setTargetCollection(checked ? id : current->quickCollectionId()))
                    toastError();
                rebuild();
            });
        }
        menu.addAction(tr("Rename…"), this, [this, id] { renameCollection(id); });
        // Sets are left out, as the export entry is offered for collections of photos alone.
        if (record.kind == CollectionKind::Regular || record.kind == CollectionKind::Smart) {
            menu.addAction(tr("Export this Collection…"), this, [this, id] {
                // The order matters: the collection has to be the source before selectAll(), so
                // that the export command starts with that collection's photos selected.
                m_core->showCollection(id);
                m_core->setViewMode(ViewMode::Grid);
                m_core->selectAll();
                m_core->runCommand(MainWindow::commandName(MainWindow::Command::Export));
            });
        }
        menu.addSeparator();
        menu.addAction(tr("Delete…"), this, [this, id] { deleteCollection(id); });
    }
    // exec() returns after the menu closes, so the menu can live on the stack. The position is in
    // viewport coordinates, the same ones itemAt() takes above.
    menu.exec(m_tree->viewport()->mapToGlobal(position));
}

} // namespace pk::ui
