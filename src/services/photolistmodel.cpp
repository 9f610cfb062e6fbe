// The photo list model: the ids of one query as rows, records fetched in
// blocks into a bounded cache, and a debounced refresh that turns the new
// query result into the fewest row removals or insertions, or a reset.
#include "services/photolistmodel.h"

#include "catalog/catalog.h"
#include "catalog/collectionrecord.h"
#include "catalog/query.h"
#include "services/previewcache.h"

#include <QCache>
#include <QHash>
#include <QSet>
#include <QTimer>

#include <utility>

namespace pk::services {

using pk::catalog::Catalog;
using pk::catalog::Change;
using pk::catalog::ChangeFlags;
using pk::catalog::CollectionId;
using pk::catalog::PhotoRecord;
using pk::catalog::Query;

namespace {

// Turns a catalog query into rows for item views and keeps them in step with the catalog. setQuery
// and refresh both run the query: setQuery swaps the id list inside a reset, while refresh hands
// the result to applyIds, which compares it with the present list. data finds the row's id first
// and asks record for the rest, so catalog reads follow what a view draws. Catalog signals drop
// stale records at once but reach the row list through the timer and refresh. Code that changes
// ids must do so between matching begin and end calls and clear rowIndexValid, or rowOf answers
// from old rows.
constexpr int kFetchBlock = 256;
// A record costs 1 in the cache, so this is a number of records. It must not fall below
// kFetchBlock, or a block just read could push out the very row that was asked for.
constexpr int kCachedRecords = 8192;
constexpr int kRefreshDelayMs = 60;
// Above this many changed photos one dataChanged over all rows is cheaper
// for views than one signal a row.
constexpr int kSingleChangeLimit = 2000;
// Stands in for width over height when a record lacks a positive width or height, so the division
// is skipped and no zero ratio reaches a layout.
constexpr double kDefaultAspect = 1.5;

// Consecutive rows [first, last].
struct RowRange
{
    // Both ends belong to the range, as Qt's beginRemoveRows and beginInsertRows expect: {4, 4} is
    // one row, and the length is last - first + 1.
    int first = 0;
    int last = 0;
};

// Rows of `longer` that are not matched, in order, by `shorter`, merged into
// ranges; false when `shorter` is not `longer` with some ids taken out.
bool unmatchedRanges(const PhotoListModel::PhotoIds &longer, const PhotoListModel::PhotoIds &shorter,
                     QList<RowRange> *ranges)
{
    // One walk over the longer list, with cursor at the next id of the shorter one still to be
    // met. For longer {1,2,3,4,5} and shorter {1,4}, rows 1 and 2 join into {1,2}, row 4 gives
    // {4,4}, and cursor ends at 2, the shorter list's size.
    qsizetype cursor = 0;
    const qsizetype shorterSize = shorter.size();
    const qsizetype longerSize = longer.size();
    for (qsizetype row = 0; row < longerSize; ++row) {
        if (cursor < shorterSize && longer[row] == shorter[cursor]) {
            ++cursor;
            continue;
        }
        const int r = int(row);
        if (!ranges->isEmpty() && ranges->last().last == r - 1)
            ranges->last().last = r;
        else
            ranges->append({r, r});
    }
    // An id left over means the shorter list holds something new or in another order: {3,1}
    // against {1,2,3} matches 3 and then never finds 1. The ranges filled so far are then
    // meaningless to the caller.
    return cursor == shorterSize;
}

} // namespace

// Holds the model's state and does the work behind its public methods. The mutable members are
// caches that const reads fill, so even the const methods must stay on one thread.
class PhotoListModelPrivate
{
public:
    PhotoListModel *q = nullptr;
    Catalog *catalog = nullptr;
    PreviewCache *previews = nullptr;
    Query query;
    PhotoListModel::PhotoIds ids;
    // Id to row, rebuilt whole by rowOf when rowIndexValid is false; read it through rowOf rather
    // than directly.
    mutable QHash<PhotoListModel::PhotoId, int> rowIndex;
    mutable bool rowIndexValid = false;
    // Keyed by id and not by row, so records survive resets and moved rows. The cache owns the
    // objects and may delete the least recently used ones on an insert.
    mutable QCache<PhotoListModel::PhotoId, PhotoRecord> records;
    mutable QHash<qint64, int> stackCounts;
    QTimer *refreshTimer = nullptr;

    const PhotoRecord *record(int row) const;
    int stackCount(qint64 stackId) const;
    PhotoListModel::PhotoIds runQuery() const;
    void applyIds(PhotoListModel::PhotoIds newIds);
    void emitCounts();
    bool sourceHasSmartCollection() const;
    void photosRemoved(const PhotoListModel::PhotoIds &removed);
    void photosChanged(const PhotoListModel::PhotoIds &changed, ChangeFlags what);
    void thumbnailChanged(PhotoListModel::PhotoId id);
};

PhotoListModel::PhotoIds PhotoListModelPrivate::runQuery() const
{
    // The catalog gives an empty list for a query that fails: all rows go.
    return catalog->query(query);
}

// Gives the row's record from the cache or reads the block around it. The pointer belongs to the
// cache and may dangle after the next insert or removal there, so callers copy what they keep.
// Null means the row is out of range or the catalog returned no such photo.
const PhotoRecord *PhotoListModelPrivate::record(int row) const
{
    if (row < 0 || row >= ids.size())
        return nullptr;
    const PhotoListModel::PhotoId id = ids[row];
    if (const PhotoRecord *cached = records.object(id))
        return cached;

    // Blocks start at multiples of kFetchBlock: row 600 gives first = 600 - 88 = 512 and end =
    // 768, or the list's size if that is smaller.
    const int first = row - row % kFetchBlock;
    const int end = int(std::min<qsizetype>(qsizetype(first) + kFetchBlock, ids.size()));
    PhotoListModel::PhotoIds wanted;
    wanted.reserve(end - first);
    for (int r = first; r < end; ++r) {
        if (!records.contains(ids[r]))
            wanted.append(ids[r]);
    }
    const QList<PhotoRecord> found = catalog->photos(wanted);
    // Records are stored under their own id and not by position, so the answer may be shorter than
    // the request; entries with id 0 are skipped.
    for (const PhotoRecord &r : found) {
        if (r.id != 0)
            records.insert(r.id, new PhotoRecord(r), 1);
    }
    return records.object(id);
}

// Remembers the count so that redrawing a stack's first photo needs no further catalog query until
// the counts are cleared.
int PhotoListModelPrivate::stackCount(qint64 stackId) const
{
    const auto it = stackCounts.constFind(stackId);
    if (it != stackCounts.constEnd())
        return *it;
    const int members = int(catalog->stackMembers(stackId).size());
    stackCounts.insert(stackId, members);
    return members;
}

// Call this after the end call of a row change, so that listeners see the finished list.
void PhotoListModelPrivate::emitCounts()
{
    Q_EMIT q->countChanged(int(ids.size()));
    Q_EMIT q->queryRefreshed();
}

// Tries a pure removal, then a pure insertion, and falls back to a reset.
void PhotoListModelPrivate::applyIds(PhotoListModel::PhotoIds newIds)
{
    // Stack membership can change while the ids stay the same, so the counts go before the early
    // return.
    stackCounts.clear();
    if (newIds == ids)
        return;

    QList<RowRange> ranges;
    if (newIds.size() < ids.size() && unmatchedRanges(ids, newIds, &ranges)) {
        // Last range first, so the rows of the earlier ranges keep their numbers: from {1,2,3,4,5}
        // to {1,4}, row 4 goes first and then rows 1 to 2.
        for (auto it = ranges.crbegin(); it != ranges.crend(); ++it) {
            q->beginRemoveRows(QModelIndex(), it->first, it->last);
            ids.remove(it->first, it->last - it->first + 1);
            rowIndexValid = false;
            q->endRemoveRows();
        }
        emitCounts();
        return;
    }
    // The failed removal attempt may have left ranges behind.
    ranges.clear();
    if (newIds.size() > ids.size() && unmatchedRanges(newIds, ids, &ranges)) {
        for (const RowRange &range : std::as_const(ranges)) {
            q->beginInsertRows(QModelIndex(), range.first, range.last);
            // The ranges hold rows of the new list, so going upward each one is already in its
            // final place. Zeros open the gap and the copy fills it before endInsertRows lets
            // views read the rows.
            ids.insert(range.first, range.last - range.first + 1, 0);
            std::copy(newIds.cbegin() + range.first, newIds.cbegin() + range.last + 1,
                      ids.begin() + range.first);
            rowIndexValid = false;
            q->endInsertRows();
        }
        emitCounts();
        return;
    }

    // Reached for a list of the same length with other ids or another order, such as {1,2} to
    // {2,1}, and for a mix of removals and insertions.
    q->beginResetModel();
    ids = std::move(newIds);
    rowIndexValid = false;
    q->endResetModel();
    emitCounts();
}

// A develop change can move photos into or out of a smart collection (its
// rules may test adjustments or edit dates), so such sources always refresh.
bool PhotoListModelPrivate::sourceHasSmartCollection() const
{
    using pk::catalog::CollectionKind;
    if (query.kind != pk::catalog::SourceKind::Collection)
        return false;
    const QList<pk::catalog::CollectionRecord> all = catalog->collections();
    QHash<CollectionId, CollectionId> parentOf;
    QList<CollectionId> smart;
    for (const auto &c : all) {
        parentOf.insert(c.id, c.parentId);
        if (c.kind == CollectionKind::Smart)
            smart.append(c.id);
    }
    for (CollectionId id : std::as_const(smart)) {
        // Walk up from each smart collection; the visited set guards a loop.
        QSet<CollectionId> seen;
        // With source 5 and smart collection 9 below 7 below 5, the walk visits 9, 7 and 5 and
        // answers true. An unknown parent reads as 0 and ends the walk.
        for (CollectionId at = id; at != 0 && !seen.contains(at); at = parentOf.value(at)) {
            if (at == query.id)
                return true;
            seen.insert(at);
        }
    }
    return false;
}

// Drops just the records; the rows wait for the new query result.
void PhotoListModelPrivate::photosRemoved(const PhotoListModel::PhotoIds &removed)
{
    for (PhotoListModel::PhotoId id : removed)
        records.remove(id);
    refreshTimer->start();
}

// Records are dropped before dataChanged goes out, because a view may read the row again inside
// the signal and would otherwise get the old record.
void PhotoListModelPrivate::photosChanged(const PhotoListModel::PhotoIds &changed, ChangeFlags what)
{
    for (PhotoListModel::PhotoId id : changed)
        records.remove(id);
    if (what.testFlag(Change::Stack))
        stackCounts.clear();

    // The empty role list tells views that all roles may have changed.
    if (changed.size() <= kSingleChangeLimit) {
        for (PhotoListModel::PhotoId id : changed) {
            const int row = q->rowOf(id);
            if (row >= 0) {
                const QModelIndex index = q->index(row);
                Q_EMIT q->dataChanged(index, index, {});
            }
        }
    } else if (!ids.isEmpty()) {
        Q_EMIT q->dataChanged(q->index(0), q->index(int(ids.size()) - 1), {});
    }

    // Equality, not a flag test: Develop together with Stack, for instance, still refreshes.
    const bool developOnly = what == ChangeFlags(Change::Develop);
    // The smart collection test comes last because it alone reads the catalog.
    const bool unaffected = developOnly && query.filter.rules.isEmpty() && query.filter.groups.isEmpty()
                            && query.sort != pk::catalog::SortKey::EditTime && !sourceHasSmartCollection();
    if (!unaffected)
        refreshTimer->start();
}

// Views ask again for the thumbnail roles of the photo's row, if it has one.
void PhotoListModelPrivate::thumbnailChanged(PhotoListModel::PhotoId id)
{
    const int row = q->rowOf(id);
    if (row < 0)
        return;
    const QModelIndex index = q->index(row);
    Q_EMIT q->dataChanged(index, index, {PhotoListModel::ThumbnailRole, Qt::DecorationRole});
}

PhotoListModel::PhotoListModel(Catalog *catalog, PreviewCache *previews, QObject *parent)
    : QAbstractListModel(parent)
    , d(std::make_unique<PhotoListModelPrivate>())
{
    d->q = this;
    d->catalog = catalog;
    d->previews = previews;
    d->records.setMaxCost(kCachedRecords);
    d->refreshTimer = new QTimer(this);
    d->refreshTimer->setSingleShot(true);
    d->refreshTimer->setInterval(kRefreshDelayMs);
    connect(d->refreshTimer, &QTimer::timeout, this, &PhotoListModel::refresh);

    QTimer *timer = d->refreshTimer;
    // Starting a running timer sets it back to its full interval, which is how a burst becomes one
    // refresh.
    auto restart = [timer] { timer->start(); };
    connect(catalog, &Catalog::photosAdded, this, restart);
    connect(catalog, &Catalog::collectionsChanged, this, restart);
    connect(catalog, &Catalog::collectionContentChanged, this, restart);
    connect(catalog, &Catalog::photosRemoved, this,
            [this](const PhotoIds &removed) { d->photosRemoved(removed); });
    connect(catalog, &Catalog::photosChanged, this,
            [this](const PhotoIds &changed, ChangeFlags what) { d->photosChanged(changed, what); });
    if (previews) {
        connect(previews, &PreviewCache::thumbnailReady, this,
                [this](PhotoId id, const QImage &) { d->thumbnailChanged(id); });
        connect(previews, &PreviewCache::thumbnailsInvalidated, this, [this](const PhotoIds &invalidated) {
            for (PhotoId id : invalidated)
                d->thumbnailChanged(id);
        });
    }
}

// Defined here because unique_ptr needs the complete private class to delete it.
PhotoListModel::~PhotoListModel() = default;

int PhotoListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(d->ids.size());
}

QVariant PhotoListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= d->ids.size())
        return {};
    if (role == Qt::DisplayRole)
        role = FileNameRole;
    else if (role == Qt::DecorationRole)
        role = ThumbnailRole;
    // Turns away roles such as font or size hint before record can cause a catalog read.
    if (role < PhotoIdRole || role > AspectRatioRole)
        return {};
    if (role == PhotoIdRole)
        return QVariant::fromValue<qlonglong>(d->ids[index.row()]);

    const PhotoRecord *r = d->record(index.row());
    if (!r)
        return {};
    switch (role) {
    case RecordRole:
        return QVariant::fromValue(*r);
    case FileNameRole:
        // A copy with a name shows both parts, as in "a.jpg / Copy 1"; others show the file name
        // alone.
        if (r->masterId != 0 && !r->copyName.isEmpty())
            return QString(r->fileName + QStringLiteral(" / ") + r->copyName);
        return r->fileName;
    case ThumbnailRole:
        // A null image while the cache makes it; thumbnailReady then says
        // the row changed and the view asks again.
        if (!d->previews)
            return {};
        return d->previews->requestThumbnail(*r);
    case RatingRole:
        return r->rating;
    case FlagRole:
        return catalog::flagValue(r->flag);
    case LabelRole:
        return r->label;
    case HasAdjustmentsRole:
        return r->hasAdjustments;
    case IsVirtualCopyRole:
        return r->masterId != 0;
    case StackCountRole:
        // The count appears on the photo at position 0 alone; other members and unstacked photos
        // give 0.
        return (r->stackId != 0 && r->stackPosition == 0) ? d->stackCount(r->stackId) : 0;
    case StackPositionRole:
        return r->stackId != 0 ? r->stackPosition : 0;
    case MissingRole:
        return r->missing;
    case MetadataDirtyRole:
        return r->metadataDirty;
    case CaptureTimeRole:
        return r->captureTime;
    case AspectRatioRole:
        if (r->width > 0 && r->height > 0)
            return double(r->width) / double(r->height);
        return kDefaultAspect;
    default:
        return {};
    }
}

Qt::ItemFlags PhotoListModel::flags(const QModelIndex &index) const
{
    if (index.row() < 0 || index.column() < 0 || !index.model())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled;
}

QHash<int, QByteArray> PhotoListModel::roleNames() const
{
    return {
        {PhotoIdRole, "photoId"},
        {RecordRole, "record"},
        {FileNameRole, "fileName"},
        {ThumbnailRole, "thumbnail"},
        {RatingRole, "rating"},
        {FlagRole, "flag"},
        {LabelRole, "label"},
        {HasAdjustmentsRole, "hasAdjustments"},
        {IsVirtualCopyRole, "isVirtualCopy"},
        {StackCountRole, "stackCount"},
        {StackPositionRole, "stackPosition"},
        {MissingRole, "missing"},
        {MetadataDirtyRole, "metadataDirty"},
        {CaptureTimeRole, "captureTime"},
        {AspectRatioRole, "aspectRatio"},
    };
}

void PhotoListModel::setQuery(const Query &query)
{
    // A refresh still pending would run the new query a second time.
    d->refreshTimer->stop();
    beginResetModel();
    d->query = query;
    d->ids = d->runQuery();
    d->rowIndexValid = false;
    d->stackCounts.clear();
    endResetModel();
    d->emitCounts();
}

const Query &PhotoListModel::query() const
{
    return d->query;
}

const PhotoListModel::PhotoIds &PhotoListModel::ids() const
{
    return d->ids;
}

void PhotoListModel::refresh()
{
    d->refreshTimer->stop();
    d->applyIds(d->runQuery());
}

pk::catalog::PhotoRecord PhotoListModel::recordAt(int row) const
{
    const PhotoRecord *r = d->record(row);
    return r ? *r : PhotoRecord();
}

int PhotoListModel::rowOf(PhotoId id) const
{
    // Built on the first lookup after a row change, so many lookups in a row share one pass over
    // the list.
    if (!d->rowIndexValid) {
        d->rowIndex.clear();
        d->rowIndex.reserve(d->ids.size());
        for (int row = 0; row < d->ids.size(); ++row)
            d->rowIndex.insert(d->ids[row], row);
        d->rowIndexValid = true;
    }
    return d->rowIndex.value(id, -1);
}

} // namespace pk::services
