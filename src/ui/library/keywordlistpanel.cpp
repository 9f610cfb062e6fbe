// The keyword list: the tree built in passes from the catalog's records, the
// check states over the target photos, the filter, and the create, edit,
// delete and move commands with their prompts.
#include "ui/library/keywordlistpanel.h"

#include "ui/library/catalogreader.h"
#include "ui/library/fillslice.h"
#include "ui/library/keyworddialog.h"
#include "ui/library/librarycore.h"
#include "ui/library/libraryprompts.h"
#include "ui/library/librarytexts.h"
#include "ui/library/sourcetree.h"
#include "ui/widgets/checkboxdelegate.h"
#include "ui/widgets/fieldtabbing.h"

#include "catalog/catalog.h"
#include "catalog/keywordrecord.h"
#include "catalog/undostack.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"
#include "ui/widgets/searchfield.h"
#include "ui/widgets/uihelpers.h"

#include <QHash>
#include <QHeaderView>
#include <QMenu>
#include <QSet>
#include <QSignalBlocker>
#include <QTreeWidgetItem>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <algorithm>
#include <numeric>
#include <thread>
#include <utility>
#include <vector>
#include <memory>

namespace pk::ui {

namespace {

using pk::catalog::KeywordRecord;

constexpr int kFilterDebounceMs = 120;
constexpr int kMaximumTreeHeight = 340;
constexpr int kShowColumnWidth = 22;

// Asks question for a keyword's fields. True when accepted; fields then hold
// the answer.
bool promptKeyword(const AskForm<KeywordFields> &question, QWidget *parent, KeywordFields &fields)
{
    const std::optional<KeywordFields> answer = question(parent, fields);
    if (!answer)
        return false;
    fields = *answer;
    return true;
}

// What every row shares, taken on the GUI thread: the theme's colours and
// icons are not read on the reader's thread.
struct RowLook
{
    QIcon showIcon;
    QString showTip;
    QString synonymsTip;
    QColor dim;
};

// A row, filled but not yet in a tree: filling detached rows sends no item
// signals, and needs no widget, so it may run on the reader's thread.
QTreeWidgetItem *makeRow(const KeywordRecord &keyword, const RowLook &look)
{
    auto *item = new QTreeWidgetItem;
    item->setText(0, keyword.name);
    if (!keyword.synonyms.isEmpty())
        item->setToolTip(0, look.synonymsTip.arg(keyword.synonyms.join(QStringLiteral(", "))));
    item->setData(0, Qt::UserRole, keyword.id);
    item->setCheckState(0, Qt::Unchecked);
    if (!keyword.includeOnExport)
        item->setForeground(0, look.dim);
    // As SourceTree::setCount, with the colour taken beforehand.
    item->setText(1, QString::number(keyword.photoCount));
    item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    item->setForeground(1, look.dim);
    item->setIcon(2, look.showIcon);
    item->setToolTip(2, look.showTip);
    Qt::ItemFlags flags = item->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
    flags &= ~Qt::ItemIsAutoTristate;
    item->setFlags(flags);
    return item;
}

// Rows that are not in a tree go with this; count is the number of rows
// at every level. Freeing a catalog's whole keyword tree takes long, so big
// ones are freed on a pool thread: the rows are plain data once out of the
// tree.
void disposeRows(QList<QTreeWidgetItem *> rows, qsizetype count)
{
    constexpr qsizetype kFreeHereBelow = 256;
    if (rows.isEmpty())
        return;
    if (count < kFreeHereBelow) {
        qDeleteAll(rows);
        return;
    }
    QThreadPool::globalInstance()->start([rows] { qDeleteAll(rows); });
}

} // namespace

// The keyword tree built away from the widget: the top-level rows in the
// tree's order, each holding its children in order, and how many of them
// the tree has taken. Rows no tree took are deleted with it.
struct KeywordRows
{
    QList<QTreeWidgetItem *> topLevel;
    QHash<qint64, QTreeWidgetItem *> byId;
    qsizetype placed = 0;

    ~KeywordRows() { disposeRows(topLevel.mid(placed), byId.size()); }
};

namespace {

RowLook rowLook()
{
    return {Icons::icon(QStringLiteral("chevron-right")), KeywordListPanel::tr("Show the photos with this keyword"),
            KeywordListPanel::tr("Synonyms: %1"), Theme::color(Theme::textDim)};
}

// Places the keywords in passes, as parents may come after their children
// in name order, until a pass places nothing; keywords whose parent never
// appears stay out. Each level is then put in the order the tree's sort on
// column 0 gives: a stable sort by the rows' own comparison, so the tree
// need not sort 100,000 rows on the GUI thread. Runs on any thread.
std::shared_ptr<KeywordRows> buildRows(const QList<KeywordRecord> &keywords, const RowLook &look)
{
    auto rows = std::make_shared<KeywordRows>();
    rows->byId.reserve(keywords.size());
    // The rows are filled a part a thread, as they share nothing; rows no
    // keyword's place takes are freed at the end.
    std::vector<QTreeWidgetItem *> made(size_t(keywords.size()), nullptr);
    {
        constexpr qsizetype kLeastPart = 10000;
        const qsizetype parts
            = std::clamp<qsizetype>(keywords.size() / kLeastPart, 1, std::max(1, QThread::idealThreadCount() / 2));
        const auto fill = [&keywords, &look, &made, parts](qsizetype part) {
            const qsizetype from = keywords.size() * part / parts;
            const qsizetype to = keywords.size() * (part + 1) / parts;
            for (qsizetype i = from; i < to; ++i)
                made[size_t(i)] = makeRow(keywords[i], look);
        };
        std::vector<std::thread> helpers;
        for (qsizetype part = 1; part < parts; ++part)
            helpers.emplace_back(fill, part);
        fill(0);
        for (std::thread &helper : helpers)
            helper.join();
    }
    // Each parent's children in the order they were placed.
    QHash<qint64, QList<QTreeWidgetItem *>> children;
    QList<qsizetype> waiting(keywords.size());
    std::iota(waiting.begin(), waiting.end(), qsizetype(0));
    bool placed = true;
    while (placed && !waiting.isEmpty()) {
        placed = false;
        QList<qsizetype> later;
        for (const qsizetype index : std::as_const(waiting)) {
            const KeywordRecord &keyword = keywords[index];
            if (keyword.parentId != 0 && !rows->byId.contains(keyword.parentId)) {
                later.append(index);
                continue;
            }
            QTreeWidgetItem *item = std::exchange(made[size_t(index)], nullptr);
            if (keyword.parentId != 0)
                children[keyword.parentId].append(item);
            else
                rows->topLevel.append(item);
            rows->byId.insert(keyword.id, item);
            placed = true;
        }
        waiting = later;
    }
    for (QTreeWidgetItem *unplaced : made)
        delete unplaced;
    const auto less = [](const QTreeWidgetItem *a, const QTreeWidgetItem *b) { return *a < *b; };
    std::stable_sort(rows->topLevel.begin(), rows->topLevel.end(), less);
    for (auto it = children.begin(); it != children.end(); ++it) {
        std::stable_sort(it->begin(), it->end(), less);
        rows->byId.value(it.key())->addChildren(*it);
    }
    return rows;
}

// An item is shown when it or a row below it matches; rows above a match
// are expanded. Returns whether the item or a descendant matches.
bool filterRow(QTreeWidgetItem *item, const QString &text)
{
    bool below = false;
    for (int i = 0; i < item->childCount(); ++i)
        below = filterRow(item->child(i), text) || below;
    const bool matches = text.isEmpty() || item->text(0).contains(text, Qt::CaseInsensitive);
    // Each change makes the view lay its rows out again: change only what differs.
    const bool hidden = !(matches || below);
    if (item->isHidden() != hidden)
        item->setHidden(hidden);
    if (below && !text.isEmpty() && !item->isExpanded())
        item->setExpanded(true);
    return matches || below;
}

} // namespace

KeywordListPanel::KeywordListPanel(LibraryCore *core, QWidget *parent)
    : QWidget(parent)
    , m_core(core)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);

    m_filter = new SearchField(this);
    m_filter->setObjectName(QStringLiteral("keywordFilter"));
    m_filter->setSearchPlaceholder(tr("Filter Keywords"));
    m_filter->setDebounceInterval(kFilterDebounceMs);
    layout->addWidget(m_filter);

    m_tree = new SourceTree(this);
    m_tree->setObjectName(QStringLiteral("keywordList"));
    m_tree->setColumnCount(3);
    m_tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_tree->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    m_tree->header()->setSectionResizeMode(2, QHeaderView::Fixed);
    m_tree->header()->setMinimumSectionSize(kShowColumnWidth);
    m_tree->header()->resizeSection(2, kShowColumnWidth);
    m_tree->setMaximumFitHeight(kMaximumTreeHeight);
    m_tree->setRowDragEnabled(true);
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tree->setItemDelegateForColumn(0, new CheckBoxDelegate(m_tree));
    layout->addWidget(m_tree);

    m_checksTimer = new QTimer(this);
    m_checksTimer->setSingleShot(true);
    m_checksTimer->setInterval(kChecksDelayMs);
    m_rebuildTimer = new QTimer(this);
    m_rebuildTimer->setSingleShot(true);
    m_rebuildTimer->setInterval(0);
    m_fillTimer = new QTimer(this);
    m_fillTimer->setSingleShot(true);
    m_fillTimer->setInterval(0);
    m_reader = new CatalogReader(this);
    m_switchRead = new SwitchRead(this, m_reader, [this] { readKeywords(m_core->catalog()); });

    connect(m_filter, &SearchField::searchChanged, this, [this] { applyFilter(); });
    connect(m_tree, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *item, int column) {
        if (m_updating || column != 0)
            return;
        // A box the user ticked is a marked row until the checks say otherwise.
        m_marked.insert(SourceTree::itemId(item));
        m_core->setKeywordAssigned(SourceTree::itemId(item), item->checkState(0) == Qt::Checked, {});
        m_checksTimer->start();
    });
    connect(m_tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item, int column) {
        if (column == 2)
            m_core->showKeyword(SourceTree::itemId(item));
    });
    connect(m_tree, &QWidget::customContextMenuRequested, this, &KeywordListPanel::showContextMenu);
    connect(m_tree, &SourceTree::photosDropped, this, [this](QTreeWidgetItem *item, const pk::catalog::PhotoIds &ids) {
        m_core->setKeywordAssigned(SourceTree::itemId(item), true, ids);
    });
    connect(m_tree, &SourceTree::rowDropped, this, [this](qint64 draggedId, QTreeWidgetItem *target) {
        // The rebuild after the move deletes rows the drop event still uses.
        const qint64 targetId = SourceTree::itemId(target);
        QMetaObject::invokeMethod(
            this, [this, draggedId, targetId] { moveKeyword(draggedId, targetId); }, Qt::QueuedConnection);
    });
    connect(m_rebuildTimer, &QTimer::timeout, this, &KeywordListPanel::rebuild);
    connect(m_fillTimer, &QTimer::timeout, this, &KeywordListPanel::fillSlice);
    connect(m_checksTimer, &QTimer::timeout, this, &KeywordListPanel::updateChecks);

    const auto checksLater = [this] { m_checksTimer->start(); };
    connect(m_core, &LibraryCore::contextChanged, this, &KeywordListPanel::onContextChanged);
    connect(m_core, &LibraryCore::keywordsChanged, m_rebuildTimer, qOverload<>(&QTimer::start));
    connect(m_core, &LibraryCore::selectionChanged, this, checksLater);
    connect(m_core, &LibraryCore::viewModeChanged, this, checksLater);
    connect(m_core, &LibraryCore::photosChanged, this,
            [this](const pk::catalog::PhotoIds &, pk::catalog::ChangeFlags what) {
                if (what.testFlag(pk::catalog::Change::Keywords))
                    m_checksTimer->start();
            });
    rebuild();
}

KeywordListPanel::~KeywordListPanel() = default;

bool KeywordListPanel::isChecksPending() const
{
    return m_checksTimer->isActive();
}

bool KeywordListPanel::isRebuildPending() const
{
    return m_rebuildTimer->isActive() || m_switchRead->isPending() || m_filling != nullptr;
}

void KeywordListPanel::toastError()
{
    if (pk::catalog::Catalog *catalog = m_core->catalog())
        m_core->showToast(catalog->lastError());
}

void KeywordListPanel::rebuild()
{
    // Read here and now: whatever a background read still brings is older.
    m_switchRead->settle();
    pk::catalog::Catalog *catalog = m_core->catalog();
    fillTree(catalog ? buildRows(catalog->keywords(), rowLook()) : nullptr);
}

void KeywordListPanel::onContextChanged()
{
    pk::catalog::Catalog *catalog = m_core->catalog();
    if (!catalog) {
        rebuild();
        m_switchRead->close();
        return;
    }
    // The old catalog's rows (and their expansion, whose ids mean nothing in
    // another catalog) never stay beside the new catalog.
    m_rebuildTimer->stop();
    m_checksTimer->stop();
    setEnabled(true);
    m_updating = true;
    takeRows();
    m_updating = false;
    m_tree->fitHeightToContents();
    // A read begun for this catalog before the switch goes on.
    const bool early = m_early && m_early == catalog && m_reader->isPending();
    m_early = nullptr;
    if (early)
        m_switchRead->markReading();
    else
        m_switchRead->markStale();
}

void KeywordListPanel::prepareSwitch(pk::catalog::Catalog *next)
{
    m_early = nullptr;
    if (!next || next == m_core->catalog() || !isVisible())
        return;
    m_early = next;
    readKeywords(next);
}

void KeywordListPanel::readKeywords(pk::catalog::Catalog *catalog)
{
    if (!catalog)
        return;
    m_reader->read<std::shared_ptr<KeywordRows>>(
        catalog,
        [look = rowLook()](const pk::catalog::Catalog &connection) { return buildRows(connection.keywords(), look); },
        [this, catalog](const std::optional<std::shared_ptr<KeywordRows>> &rows) {
            // Read ahead of a switch that has not come (yet): the switch
            // reads again.
            if (m_core->catalog() != catalog)
                return;
            if (!rows) {
                // No connection of its own: read on the GUI thread's.
                rebuild();
                Q_EMIT rebuilt();
            } else {
                // The rows go in a slice at a time; the last slice emits
                // rebuilt.
                m_switchRead->settle();
                fillTree(*rows, true);
            }
        });
}

void KeywordListPanel::takeRows()
{
    // A fill still going in gives way; its rows the tree has not taken go
    // with it.
    m_fillTimer->stop();
    m_filling.reset();
    disposeRows(m_tree->invisibleRootItem()->takeChildren(), m_rows.size());
    m_tree->clear();
    m_rows.clear();
    m_marked.clear();
    m_filtered = false;
}

void KeywordListPanel::fillTree(const std::shared_ptr<KeywordRows> &rows, bool sliced)
{
    m_rebuildTimer->stop();
    pk::catalog::Catalog *catalog = m_core->catalog();
    setEnabled(catalog != nullptr);
    QSet<qint64> expanded;
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it) {
        if (it.value()->isExpanded())
            expanded.insert(it.key());
    }
    m_updating = true;
    takeRows();

    if (catalog && rows && sliced) {
        // Rows not yet in the tree are in m_rows already: a check state
        // set on them meanwhile goes in with them.
        m_rows = rows->byId;
        m_tree->header()->setSortIndicator(0, Qt::AscendingOrder);
        m_filling = rows;
        m_updating = false;
        fillSlice();
        return;
    }
    if (catalog && rows) {
        m_tree->addTopLevelItems(rows->topLevel.mid(rows->placed));
        rows->placed = rows->topLevel.size();
        m_rows = rows->byId;
        {
            // One height fit at the end instead of one per expanded row.
            const QSignalBlocker blocker(m_tree);
            for (qint64 id : std::as_const(expanded)) {
                if (QTreeWidgetItem *item = m_rows.value(id))
                    item->setExpanded(true);
            }
        }
        // The rows come sorted on column 0, ascending.
        m_tree->header()->setSortIndicator(0, Qt::AscendingOrder);
    }

    m_updating = false;
    applyFilter();
    updateChecks();
}

void KeywordListPanel::fillSlice()
{
    const std::shared_ptr<KeywordRows> rows = m_filling;
    if (!rows)
        return;
    FillSlice slice;
    m_updating = true;
    while (rows->placed < rows->topLevel.size()) {
        const qsizetype step = slice.nextStep(rows->topLevel.size() - rows->placed);
        if (step == 0) {
            m_updating = false;
            m_tree->fitHeightToContents();
            m_fillTimer->start();
            return;
        }
        m_tree->addTopLevelItems(rows->topLevel.mid(rows->placed, step));
        rows->placed += step;
    }
    m_updating = false;
    m_filling.reset();
    // A filter typed meanwhile saw only the rows then in the tree.
    applyFilter();
    updateChecks();
    Q_EMIT rebuilt();
}

void KeywordListPanel::updateChecks()
{
    pk::catalog::Catalog *catalog = m_core->catalog();
    // Rows still to come get their checks when they are built.
    if (!catalog || m_switchRead->isStale())
        return;
    const pk::catalog::PhotoIds targets = m_core->targetPhotos().mid(0, kMaxChecked);
    const int n = int(targets.size());

    QHash<qint64, int> counts;
    QHash<qint64, qint64> parents;
    for (pk::catalog::PhotoId photo : targets) {
        for (const KeywordRecord &keyword : catalog->keywordsForPhoto(photo, false)) {
            ++counts[keyword.id];
            parents.insert(keyword.id, keyword.parentId);
        }
    }
    // Rows above an assigned keyword show that something below is assigned.
    QSet<qint64> ancestors;
    for (auto it = parents.cbegin(); it != parents.cend(); ++it) {
        qint64 parent = it.value();
        while (parent != 0 && !ancestors.contains(parent)) {
            ancestors.insert(parent);
            parent = catalog->keyword(parent).parentId;
        }
    }

    // Every other row is unchecked already: only the rows shown with a mark
    // and those the targets carry, or lie above, can change.
    QSet<qint64> visit = m_marked;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        visit.insert(it.key());
    visit.unite(ancestors);
    QSet<qint64> marked;
    m_updating = true;
    for (qint64 id : std::as_const(visit)) {
        QTreeWidgetItem *item = m_rows.value(id);
        if (!item)
            continue;
        const int c = counts.value(id);
        Qt::CheckState state = Qt::Unchecked;
        if (n > 0 && c == n)
            state = Qt::Checked;
        else if ((c > 0 && c < n) || (c == 0 && ancestors.contains(id)))
            state = Qt::PartiallyChecked;
        // Only real changes: each write is a signal and a repaint.
        if (item->checkState(0) != state)
            item->setCheckState(0, state);
        if (state != Qt::Unchecked)
            marked.insert(id);
    }
    m_updating = false;
    m_marked = marked;
}

void KeywordListPanel::flushPending()
{
    m_checksTimer->stop();
    if (isRebuildPending())
        rebuild();
    else
        updateChecks();
}

bool KeywordListPanel::focusNextPrevChild(bool next)
{
    if (tabAmongTextFields(this, next, [this](QWidget *) { m_filter->search(); }))
        return true;
    return QWidget::focusNextPrevChild(next);
}

void KeywordListPanel::applyFilter()
{
    const QString text = m_filter->text().trimmed();
    // Without a filter, rows no filter has hidden since they were built
    // have nothing to change: a visit of every row is skipped.
    if (!text.isEmpty() || m_filtered) {
        QTreeWidgetItem *root = m_tree->invisibleRootItem();
        const QSignalBlocker blocker(m_tree);
        for (int i = 0; i < root->childCount(); ++i)
            filterRow(root->child(i), text);
    }
    m_filtered = !text.isEmpty();
    m_tree->fitHeightToContents();
}

void KeywordListPanel::createKeyword(qint64 parentId)
{
    pk::catalog::Catalog *catalog = m_core->catalog();
    if (!catalog)
        return;
    KeywordFields fields;
    if (!promptKeyword(m_core->prompts().createKeyword, m_core->window(), fields) || fields.name.isEmpty())
        return;
    // The dialog runs an event loop: the catalog may have closed meanwhile.
    catalog = m_core->catalog();
    if (!catalog)
        return;
    catalog->undoStack()->beginMacro(tr("Create Keyword"));
    const qint64 id = catalog->createKeyword(fields.name, parentId);
    const QString error = id == 0 ? catalog->lastError() : QString();
    if (id != 0) {
        if (!fields.synonyms.isEmpty())
            catalog->setKeywordSynonyms(id, fields.synonyms);
        if (!fields.includeOnExport)
            catalog->setKeywordIncludeOnExport(id, false);
    }
    catalog->undoStack()->endMacro();
    if (id == 0)
        m_core->showToast(error);
    flushPending();
    if (QTreeWidgetItem *parent = m_rows.value(parentId)) {
        parent->setExpanded(true);
        m_tree->fitHeightToContents();
    }
}

void KeywordListPanel::editKeyword(qint64 id)
{
    pk::catalog::Catalog *catalog = m_core->catalog();
    if (!catalog)
        return;
    const KeywordRecord stored = catalog->keyword(id);
    if (stored.id == 0)
        return;
    KeywordFields fields{stored.name, stored.synonyms, stored.includeOnExport};
    if (!promptKeyword(m_core->prompts().editKeyword, m_core->window(), fields) || fields.name.isEmpty())
        return;
    catalog = m_core->catalog();
    if (!catalog)
        return;
    catalog->undoStack()->beginMacro(tr("Edit Keyword"));
    bool renamed = true;
    QString error;
    if (fields.name != stored.name) {
        renamed = catalog->renameKeyword(id, fields.name);
        if (!renamed)
            error = catalog->lastError();
    }
    // Synonyms and the export flag are kept even when the rename failed.
    if (fields.synonyms != stored.synonyms)
        catalog->setKeywordSynonyms(id, fields.synonyms);
    if (fields.includeOnExport != stored.includeOnExport)
        catalog->setKeywordIncludeOnExport(id, fields.includeOnExport);
    catalog->undoStack()->endMacro();
    if (!renamed)
        m_core->showToast(error);
    flushPending();
}

void KeywordListPanel::deleteKeyword(qint64 id)
{
    pk::catalog::Catalog *catalog = m_core->catalog();
    if (!catalog)
        return;
    const KeywordRecord stored = catalog->keyword(id);
    if (stored.id == 0)
        return;
    const int photos = catalog->keywordPhotoCount(id, true);
    const QString text = tr("Delete the keyword \"%1\" and the keywords inside it? It is removed from %2.")
                             .arg(stored.name, photoCountText(photos));
    if (!m_core->prompts().deleteKeyword(m_core->window(), tr("Delete Keyword"), text))
        return;
    catalog = m_core->catalog();
    if (!catalog)
        return;
    if (!catalog->deleteKeyword(id))
        toastError();
    flushPending();
}

void KeywordListPanel::moveKeyword(qint64 draggedId, qint64 targetId)
{
    pk::catalog::Catalog *catalog = m_core->catalog();
    if (!catalog || draggedId == 0 || draggedId == targetId)
        return;
    if (catalog->keyword(draggedId).parentId == targetId)
        return;
    if (!catalog->moveKeyword(draggedId, targetId)) {
        toastError();
        return;
    }
    flushPending();
    if (QTreeWidgetItem *target = m_rows.value(targetId)) {
        target->setExpanded(true);
        m_tree->fitHeightToContents();
    }
}

void KeywordListPanel::showContextMenu(const QPoint &position)
{
    pk::catalog::Catalog *catalog = m_core->catalog();
    if (!catalog)
        return;
    const qint64 id = SourceTree::itemId(m_tree->itemAt(position));
    QMenu menu(this);
    if (id != 0) {
        const QString name = escapeMnemonics(catalog->keyword(id).name);
        const bool targets = !m_core->targetPhotos().isEmpty();
        QAction *assign = menu.addAction(tr("Assign \"%1\" to the Selected Photos").arg(name), this,
                                         [this, id] { m_core->setKeywordAssigned(id, true, {}); });
        assign->setEnabled(targets);
        QAction *remove = menu.addAction(tr("Remove \"%1\" from the Selected Photos").arg(name), this,
                                         [this, id] { m_core->setKeywordAssigned(id, false, {}); });
        remove->setEnabled(targets);
        menu.addSeparator();
        menu.addAction(tr("Create Keyword Tag Inside \"%1\"…").arg(name), this, [this, id] { createKeyword(id); });
        menu.addAction(tr("Edit Keyword Tag…"), this, [this, id] { editKeyword(id); });
        menu.addAction(tr("Show Photos with this Keyword"), this, [this, id] { m_core->showKeyword(id); });
        menu.addSeparator();
        menu.addAction(tr("Delete…"), this, [this, id] { deleteKeyword(id); });
    } else {
        menu.addAction(tr("Create Keyword Tag…"), this, [this] { createKeyword(0); });
    }
    menu.exec(m_tree->viewport()->mapToGlobal(position));
}

} // namespace pk::ui
