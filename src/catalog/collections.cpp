// The collection tree and its members: creating, renaming, moving and
// deleting collection sets, regular and smart collections, the photos of a
// collection and their custom order, and the target collection.
#include "catalog/catalog.h"

#include "catalog/catalog_p.h"
#include "catalog/collectioncounts.h"
#include "catalog/collectionrecord.h"
#include "catalog/helpers.h"
#include "catalog/organise_p.h"
#include "catalog/parallelreads_p.h"
#include "catalog/query.h"
#include "catalog/querysql.h"

#include <QHash>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

namespace pk::catalog {

namespace {

// Meta key under which the target collection's id is stored as decimal text. setTargetCollection
// writes it; deleteCollection leaves it alone, so a reader must check that the id still names a
// usable collection, as targetCollection does.
const QString kTargetKey = QStringLiteral("target_collection");

// True for the two kinds whose photos are stored as collection_photos rows. It decides what
// addToCollection and reorderCollection accept and what can be the target; a set or a smart
// collection gets its photos from its children or its rules and has no row to add or number.
bool holdsPhotos(CollectionKind kind)
{
    return kind == CollectionKind::Regular || kind == CollectionKind::Quick;
}

// Common path of createCollection and createSmartCollection. The name, kind, parent and sibling
// checks run before the Write is opened, so a refusal sets lastError and changes nothing. Returns
// the new id, or 0 on failure.
qint64 insertCollection(CatalogPrivate *d, const QString &name, int kind, CollectionId parentId,
                        const QString &rules)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) {
        d->lastError = Catalog::tr("A collection needs a name.");
        return 0;
    }
    if (kind == int(CollectionKind::Quick)) {
        d->lastError = Catalog::tr("A catalog has exactly one Quick Collection.");
        return 0;
    }
    // Parent 0 is the top level and has no row to look up. Any other parent must exist and be a
    // set, which keeps photo-holding and smart collections as leaves of the tree.
    if (parentId != 0) {
        const CollectionRecord parent = readCollection(*d, parentId);
        if (parent.id == 0) {
            d->lastError = Catalog::tr("The collection set does not exist.");
            return 0;
        }
        if (parent.kind != CollectionKind::Set) {
            d->lastError = Catalog::tr("Collections can only be put inside a collection set.");
            return 0;
        }
    }
    // Names are unique among the children of one parent, whatever their kinds: "Trips" may stand
    // in two different sets but not twice in the same one. The trimmed name is tested because that
    // is the one stored.
    if (d->queryValue(QStringLiteral("SELECT id FROM collections WHERE parent_id = ? AND name = ?"),
                      {parentId, trimmed}, 0)
            .toLongLong()
        != 0) {
        d->lastError = Catalog::tr("A collection named \"%1\" already exists there.").arg(trimmed);
        return 0;
    }
    QString undoText;
    if (kind == int(CollectionKind::Set))
        undoText = Catalog::tr("Create Collection Set \"%1\"").arg(trimmed);
    else if (kind == int(CollectionKind::Smart))
        undoText = Catalog::tr("Create Smart Collection \"%1\"").arg(trimmed);
    else
        undoText = Catalog::tr("Create Collection \"%1\"").arg(trimmed);

    Write w(d, undoText);
    if (!w.active)
        return 0;
    // createCollection passes a null string as the rules of a plain collection or a set. Qt binds
    // a null QString as SQL NULL, so emptyIfNull turns it into empty text first.
    const QVariantMap values{{QStringLiteral("parent_id"), parentId},
                             {QStringLiteral("name"), trimmed},
                             {QStringLiteral("kind"), kind},
                             {QStringLiteral("rules"), emptyIfNull(rules)}};
    qint64 id = 0;
    if (!d->captureInsert(w, QStringLiteral("collections"), values, &id))
        return 0;
    w.collectionsChanged = true;
    // The id counts only once the commit has succeeded; a failed commit gives 0 like the refusals
    // above, so the caller has one value to test.
    return w.commit() ? id : 0;
}

// Photo id ranges, in order and together covering every id, of about
// equal size: one a reader for a big catalog, a single one for a small.
QList<std::pair<qint64, qint64>> photoIdRanges(const CatalogPrivate *d)
{
    // A range should span at least this many ids, or a further connection is not worth opening.
    // With ids 1 to 120000 and eight threads, 120000 / 50000 gives 2 parts: up to 60000, and from
    // 60001 on.
    constexpr qint64 kLeastRange = 50000;
    constexpr qint64 kMostRanges = 4;
    constexpr qint64 kLowest = std::numeric_limits<qint64>::min();
    constexpr qint64 kHighest = std::numeric_limits<qint64>::max();
    QSqlQuery query = d->newQuery();
    qint64 low = 0;
    qint64 high = 0;
    // An empty table still returns a row, with both values NULL, which read as 0. That case and a
    // failed query both end in a span of 1 and so in a single range over all ids.
    if (d->runQuery(query, QStringLiteral("SELECT MIN(id), MAX(id) FROM photos")) && d->nextRow(query)) {
        low = query.value(0).toLongLong();
        high = query.value(1).toLongLong();
    }
    // Ids the catalog gives are positive; anything else is one range.
    const qint64 span = low > 0 && high > low ? high - low + 1 : 1;
    // The division gives 0 for a span below kLeastRange, which the clamp lifts to 1. The span
    // measures ids, not rows, so gaps left by deleted photos can make the ranges uneven in work
    // but not wrong.
    const qint64 parts = std::clamp<qint64>(
        std::min<qint64>(span / kLeastRange, QThread::idealThreadCount()), 1, kMostRanges);
    QList<std::pair<qint64, qint64>> ranges;
    qint64 from = kLowest;
    for (qint64 part = 1; part < parts; ++part) {
        // Integer division drops a remainder, which falls to the last range. For ids 1 to 170000
        // in 3 parts the step is 56666: the ranges end at 56666 and 113332, and the last one takes
        // the other 56668 ids.
        const qint64 to = low + span / parts * part - 1;
        ranges.append({from, to});
        from = to + 1;
    }
    // The outer ends are the limits of qint64 rather than low and high, so a photo outside the
    // bounds read above still falls into exactly one range.
    ranges.append({from, kHighest});
    return ranges;
}

// The stored text form of a rule group. setSmartCollectionRules compares new text with stored text
// to detect an unchanged edit, so creating and editing must both go through this function.
QString compactRules(const RuleGroup &rules)
{
    return emptyIfNull(QString::fromUtf8(rules.toCompactJson()));
}

} // namespace

// Keeps the ids that have a photos row, in the caller's order rather than the database's.
// Duplicates in the input stay duplicates in the result, so a caller that needs distinct ids
// removes them first, as addToCollection does. The result is to be used only when ok is true.
PhotoIds existingPhotos(const CatalogPrivate *d, const PhotoIds &ids, bool *ok)
{
    QSet<qint64> found;
    forEachIdChunk(ids, [&](const QString &chunk) {
        QSqlQuery query = d->newQuery();
        if (!d->runQuery(query, QStringLiteral("SELECT id FROM photos WHERE id IN (%1)").arg(chunk)))
            return false;
        while (d->nextRow(query))
            found.insert(query.value(0).toLongLong());
        // The row loop ends in the same way after the last row and after an error, so the
        // statement's error has to be asked for; otherwise a chunk read halfway would make
        // existing photos look missing.
        return !query.lastError().isValid();
    }, ok);
    PhotoIds result;
    result.reserve(found.size());
    for (qint64 id : ids) {
        if (found.contains(id))
            result.append(id);
    }
    return result;
}

QList<CollectionRecord> Catalog::collections() const
{
    return readCollections(*d);
}

CollectionRecord Catalog::collection(CollectionId id) const
{
    return readCollection(*d, id);
}

QList<CollectionId> Catalog::collectionsForPhoto(PhotoId photo) const
{
    return readCollectionsForPhoto(*d, photo);
}

CollectionId Catalog::quickCollectionId() const
{
    return d->quickCollectionId;
}

// Counts through the general query, so sets and smart collections get a real number here, unlike
// CollectionRecord::photoCount, which counts stored members alone. The recursive flag makes a set
// include what lies in its nested collections.
int Catalog::collectionPhotoCount(CollectionId id) const
{
    Query query;
    query.kind = SourceKind::Collection;
    query.id = id;
    query.recursive = true;
    return count(query);
}

// Sorts the ids into two groups. Those without rules are counted one by one through
// collectionPhotoCount; the rest become SQL conditions, summed in batches over the photos table.
// Sets that mix plain and rule-based children get a correction afterwards, so the sums must be
// stored before that last loop runs.
QHash<CollectionId, int> collectionPhotoCounts(const Catalog &catalog, const QList<CollectionId> &ids)
{
    const CatalogPrivate *d = CatalogPrivate::get(&catalog);
    QHash<CollectionId, int> counts;
    // Smart collections, and the sets that hold one at any depth, select
    // photos by rules that only a pass over the photos can count. Every
    // other collection counts its members through the membership index.
    QHash<CollectionId, CollectionKind> kinds;
    // Children by parent id, the top level under 0. If the collections cannot be read, both maps
    // stay empty and each id takes the path through collectionPhotoCount.
    QMultiHash<CollectionId, CollectionId> children;
    for (const CollectionRecord &record : readCollections(*d)) {
        kinds.insert(record.id, record.kind);
        children.insert(record.parentId, record.id);
    }
    // Walks down from the collection with an explicit stack and stops at the first smart
    // collection. The seen set ends the walk even if parent links in the file form a loop.
    const auto selectsByRules = [&kinds, &children](CollectionId id) {
        QSet<CollectionId> seen;
        QList<CollectionId> pending{id};
        while (!pending.isEmpty()) {
            const CollectionId next = pending.takeLast();
            if (seen.contains(next))
                continue;
            seen.insert(next);
            // An id without a row passes for a regular collection, so it is left to
            // collectionPhotoCount instead of entering the batch.
            const CollectionKind kind = kinds.value(next, CollectionKind::Regular);
            if (kind == CollectionKind::Smart)
                return true;
            if (kind == CollectionKind::Set)
                pending += children.values(next);
        }
        return false;
    };

    // A set that holds plain collections beside its rule-based ones counts
    // |members| + |ruled| - |members that the rules take too|: the pass over
    // the photos then tests the rules alone, and the membership is counted
    // through the membership index, where testing it for every photo would
    // look each photo up once a set.
    struct Members
    {
        CollectionId id = 0;
        SqlClause members;
        SqlClause ruled;
    };
    QList<Members> withMembers;
    // Parallel to clauses: scanned[i] is the collection that clauses[i] counts. Append to both
    // together, or sums land on the wrong collection.
    QList<CollectionId> scanned;
    QList<SqlClause> clauses;
    QString problem;
    // Later calls may overwrite the catalog's lastError, so the first message is held here and put
    // back at the end. Empty messages leave it untouched.
    const auto keep = [&problem](const QString &message) {
        if (problem.isEmpty())
            problem = message;
    };
    for (CollectionId id : ids) {
        // A repeated id is handled once. Without this test a mixed set would enter withMembers
        // twice and have its correction added twice.
        if (counts.contains(id))
            continue;
        // The entry exists from the start, so a collection that is skipped below still appears in
        // the result, with 0.
        counts.insert(id, 0);
        if (!selectsByRules(id)) {
            counts.insert(id, catalog.collectionPhotoCount(id));
            keep(d->lastError);
            continue;
        }
        // A builder for each collection keeps its ok and error apart from the others: one smart
        // collection with unreadable rules drops out alone and the remaining ones are still
        // counted.
        QueryBuilder builder(d);
        builder.rulesBeforeMembers = true;
        if (kinds.value(id) != CollectionKind::Set) {
            // The clause that collectionPhotoCount's query has.
            const SqlClause clause = builder.collectionClause(id, 0);
            if (!builder.ok) {
                keep(builder.error);
                continue;
            }
            scanned.append(id);
            clauses.append(clause);
            continue;
        }
        // A set: its children as the query's clause has them, one level down.
        QList<CollectionId> childIds = children.values(id);
        // QMultiHash returns values in no defined order; sorting gives the same SQL text for the
        // same tree.
        std::sort(childIds.begin(), childIds.end());
        QVariantList plainIds;
        QList<SqlClause> ruled;
        for (CollectionId child : std::as_const(childIds)) {
            const CollectionKind kind = kinds.value(child);
            // Nested sets go to the ruled side too, even one that holds nothing but plain
            // collections, because their clause is built as a whole.
            if (kind == CollectionKind::Regular || kind == CollectionKind::Quick)
                plainIds.append(child);
            else
                ruled.append(builder.collectionClause(child, 1));
        }
        if (!builder.ok) {
            keep(builder.error);
            continue;
        }
        // Joins the children's conditions with OR, each in its own parentheses so that an AND or
        // OR inside it binds as written. The values are appended in the same order as their
        // placeholders. The text cannot be empty here: a set that selects by rules has a smart
        // collection or another set as a child.
        SqlClause rules;
        for (const SqlClause &clause : std::as_const(ruled)) {
            if (!rules.sql.isEmpty())
                rules.sql += QLatin1String(" OR ");
            rules.sql += QLatin1Char('(') + clause.sql + QLatin1Char(')');
            rules.values += clause.values;
        }
        scanned.append(id);
        clauses.append(rules);
        // The scan counts just the ruled part of the set, so one with plain children is noted for
        // the correction. Since the condition tests p.id against a list, a photo in two of the
        // plain collections counts once.
        if (!plainIds.isEmpty()) {
            const SqlClause members{QStringLiteral("p.id IN (SELECT photo_id FROM collection_photos "
                                                   "WHERE collection_id IN (%1))")
                                        .arg(placeholders(int(plainIds.size()))),
                                    plainIds};
            withMembers.append({id, members, rules});
        }
    }

    // One pass over the photos counts a batch of collections; the batches
    // keep each statement within SQLite's limits on result columns and
    // bound values. A big catalog's pass is cut into ranges of photo ids,
    // each counted on a connection of its own at the same time: the sums
    // of disjoint ranges add up to the whole pass's.
    if (!scanned.isEmpty()) {
        // With 250 collections the batches cover the indexes 0 to 99, 100 to 199 and 200 to 249.
        constexpr qsizetype kBatch = 100;
        struct Batch
        {
            // A half-open stretch of scanned and clauses: end is one past the last index.
            qsizetype first = 0;
            qsizetype end = 0;
            QString sql;
            QVariantList values;
        };
        QList<Batch> batches;
        for (qsizetype first = 0; first < scanned.size(); first += kBatch) {
            Batch batch;
            batch.first = first;
            batch.end = qMin(first + kBatch, scanned.size());
            QStringList sums;
            for (qsizetype i = batch.first; i < batch.end; ++i) {
                // SUM over no rows is NULL, which happens when an id range holds no photos;
                // COALESCE makes it 0. A condition that evaluates to NULL takes the ELSE branch
                // and is not counted.
                sums << QStringLiteral("COALESCE(SUM(CASE WHEN (%1) THEN 1 ELSE 0 END), 0)").arg(clauses[i].sql);
                // Values follow the order of the result columns. The two id bounds stand last in
                // the statement, so they are appended after these when a job runs it.
                batch.values += clauses[i].values;
            }
            batch.sql = QStringLiteral("SELECT %1 FROM photos p WHERE p.id >= ? AND p.id <= ?")
                            .arg(sums.join(QLatin1String(", ")));
            batches.append(batch);
        }
        const QList<std::pair<qint64, qint64>> ranges = photoIdRanges(d);
        // Each range's sums, batch by batch; a failed batch leaves its
        // entry empty.
        std::vector<std::vector<QList<qint64>>> sums(size_t(ranges.size()),
                                                     std::vector<QList<qint64>>(size_t(batches.size())));
        QList<ReadJob> jobs;
        for (qsizetype r = 0; r < ranges.size(); ++r) {
            // Each job writes to its own element of sums, so the threads need no lock. The pointer
            // stays valid because sums has its full size already and is not resized; like batches,
            // it outlives the call that runs the jobs.
            std::vector<QList<qint64>> *into = &sums[size_t(r)];
            const std::pair<qint64, qint64> range = ranges[r];
            // The first range runs on the calling thread, through this
            // connection.
            jobs.append({[&batches, into, range](const CatalogPrivate *connection) {
                             bool ok = true;
                             for (qsizetype b = 0; b < batches.size(); ++b) {
                                 const Batch &batch = batches[b];
                                 QSqlQuery statement = connection->newQuery();
                                 if (!connection->runQuery(statement, batch.sql,
                                                           batch.values + QVariantList{range.first, range.second})
                                     || !connection->nextRow(statement)) {
                                     // Notes the failure and goes on with the next batch, so one
                                     // bad statement does not cost the other collections their
                                     // counts.
                                     ok = false;
                                     continue;
                                 }
                                 QList<qint64> &row = (*into)[size_t(b)];
                                 // Column i belongs to scanned[batch.first + i]; the totals below
                                 // rely on the same offset.
                                 for (qsizetype i = 0; i < batch.end - batch.first; ++i)
                                     row.append(statement.value(int(i)).toLongLong());
                             }
                             return ok;
                         },
                         r == 0});
        }
        const QList<ReadOutcome> outcomes = runReadsAtOnce(d, jobs);
        for (const ReadOutcome &outcome : outcomes) {
            if (!outcome.ok)
                keep(outcome.error);
        }
        for (qsizetype b = 0; b < batches.size(); ++b) {
            const Batch &batch = batches[b];
            // A batch is totalled only if all ranges delivered a full row. Adding up the ranges
            // that did succeed would give a count that is too low yet looks plausible.
            bool whole = true;
            for (const std::vector<QList<qint64>> &range : sums)
                whole = whole && range[size_t(b)].size() == batch.end - batch.first;
            if (!whole)
                continue;
            for (qsizetype i = batch.first; i < batch.end; ++i) {
                qint64 total = 0;
                for (const std::vector<QList<qint64>> &range : sums)
                    total += range[size_t(b)][i - batch.first];
                counts.insert(scanned[i], int(total));
            }
        }
    }
    for (const Members &set : std::as_const(withMembers)) {
        const int members = d->queryValue(QStringLiteral("SELECT COUNT(*) FROM photos p WHERE %1").arg(set.members.sql),
                                          set.members.values, 0)
                                .toInt();
        // Photos that are plain members and also match the rules; the scan has counted these
        // already.
        const int both = d->queryValue(QStringLiteral("SELECT COUNT(*) FROM photos p WHERE (%1) AND (%2)")
                                           .arg(set.members.sql, set.ruled.sql),
                                       set.members.values + set.ruled.values, 0)
                             .toInt();
        // For a set with 10 plain members and rules that take 25 photos, 4 of them among the
        // members, the scan stored 25; adding 10 - 4 gives 31 distinct photos.
        counts[set.id] += members - both;
    }
    // Replaces whatever the calls above left in lastError with the first problem kept, or with
    // empty text when there was none.
    d->lastError = problem;
    return counts;
}

// Validates on reading: a missing or non-numeric entry reads as 0, and a stored collection may
// have been deleted since. In these cases the Quick Collection is the target, so callers need no
// fallback of their own.
CollectionId Catalog::targetCollection() const
{
    const CollectionId stored = d->meta(kTargetKey).toLongLong();
    if (stored == 0)
        return d->quickCollectionId;
    const CollectionRecord record = readCollection(*d, stored);
    if (record.id != 0 && holdsPhotos(record.kind))
        return stored;
    return d->quickCollectionId;
}

bool Catalog::setTargetCollection(CollectionId id)
{
    const CollectionRecord record = readCollection(*d, id);
    if (record.id == 0 || !holdsPhotos(record.kind)) {
        d->lastError = tr("Only a regular collection or the Quick Collection can be the target collection.");
        return false;
    }
    Write w(d.get(), QString());
    if (!w.active)
        return false;
    if (!d->setMeta(kTargetKey, QString::number(id)))
        return false;
    // No collections row changes here, just a meta entry, so the flag has to be set explicitly for
    // the new target to count as a change to the collections.
    w.collectionsChanged = true;
    return w.commit();
}

// A smart collection made this way starts with the serialised form of an empty rule group; other
// kinds have no rules. insertCollection does the checking.
CollectionId Catalog::createCollection(const QString &name, int kind, CollectionId parentId)
{
    const QString rules = kind == int(CollectionKind::Smart) ? compactRules(RuleGroup()) : QString();
    return insertCollection(d.get(), name, kind, parentId, rules);
}

CollectionId Catalog::createSmartCollection(const QString &name, const RuleGroup &rules,
                                            CollectionId parentId)
{
    return insertCollection(d.get(), name, int(CollectionKind::Smart), parentId, compactRules(rules));
}

// Returns true without opening a Write when the trimmed name equals the present one, so an edit
// that changes nothing leaves no trace.
bool Catalog::renameCollection(CollectionId id, const QString &name)
{
    const QString trimmed = name.trimmed();
    const CollectionRecord record = readCollection(*d, id);
    if (record.id == 0) {
        d->lastError = tr("The collection does not exist.");
        return false;
    }
    if (record.kind == CollectionKind::Quick) {
        d->lastError = tr("The Quick Collection cannot be renamed.");
        return false;
    }
    if (trimmed.isEmpty()) {
        d->lastError = tr("A collection needs a name.");
        return false;
    }
    if (trimmed == record.name)
        return true;
    // Leaves out the collection's own row, which would otherwise count as a clash where the name
    // column compares without case and just the case of the name is changed.
    if (d->queryValue(QStringLiteral("SELECT id FROM collections WHERE parent_id = ? AND name = ? AND id != ?"),
                      {record.parentId, trimmed, id}, 0)
            .toLongLong()
        != 0) {
        d->lastError = tr("A collection named \"%1\" already exists there.").arg(trimmed);
        return false;
    }
    Write w(d.get(), tr("Rename Collection \"%1\"").arg(record.name));
    if (!w.active)
        return false;
    if (!d->recordUpdate(w, QStringLiteral("collections"), {QStringLiteral("name")}, {{id}},
                         {{record.name}}, {{trimmed}}))
        return false;
    w.collectionsChanged = true;
    return w.commit();
}

// Changes parent_id alone; whatever lies below the collection moves along, because it refers to
// its parent by id.
bool Catalog::moveCollection(CollectionId id, CollectionId parentId)
{
    const CollectionRecord record = readCollection(*d, id);
    if (record.id == 0) {
        d->lastError = tr("The collection does not exist.");
        return false;
    }
    if (record.kind == CollectionKind::Quick) {
        d->lastError = tr("The Quick Collection cannot be moved.");
        return false;
    }
    if (parentId == record.parentId)
        return true;
    if (parentId != 0) {
        const CollectionRecord parent = readCollection(*d, parentId);
        if (parent.id == 0) {
            d->lastError = tr("The collection set does not exist.");
            return false;
        }
        if (parent.kind != CollectionKind::Set) {
            d->lastError = tr("Collections can only be put inside a collection set.");
            return false;
        }
        // The subtree includes the collection itself, so this refuses both itself and its
        // descendants as the new parent. If set A holds B, putting A into B would form a loop that
        // cannot be reached from the top level.
        if (d->subtree(Tree::Collections, id).contains(parentId)) {
            d->lastError = tr("A collection set cannot be moved into itself.");
            return false;
        }
    }
    // Needs no exception for the collection's own row, as renameCollection does: the new parent is
    // known to differ from the present one by now.
    if (d->queryValue(QStringLiteral("SELECT id FROM collections WHERE parent_id = ? AND name = ?"),
                      {parentId, record.name}, 0)
            .toLongLong()
        != 0) {
        d->lastError = tr("A collection named \"%1\" already exists there.").arg(record.name);
        return false;
    }
    Write w(d.get(), tr("Move Collection \"%1\"").arg(record.name));
    if (!w.active)
        return false;
    if (!d->recordUpdate(w, QStringLiteral("collections"), {QStringLiteral("parent_id")}, {{id}},
                         {{record.parentId}}, {{parentId}}))
        return false;
    w.collectionsChanged = true;
    return w.commit();
}

// Deletes the collection with everything nested in it. Photos lose their membership but their own
// rows are not touched. If the target collection was among those deleted, targetCollection falls
// back to the Quick Collection.
bool Catalog::deleteCollection(CollectionId id)
{
    const CollectionRecord record = readCollection(*d, id);
    if (record.id == 0) {
        d->lastError = tr("The collection does not exist.");
        return false;
    }
    if (record.kind == CollectionKind::Quick) {
        d->lastError = tr("The Quick Collection cannot be deleted.");
        return false;
    }
    const QList<CollectionId> subtree = d->subtree(Tree::Collections, id);
    // The subtree contains at least the collection itself, so an empty list means that it could
    // not be read.
    if (subtree.isEmpty())
        return false;
    const QString list = joinIds(subtree);
    Write w(d.get(), tr("Delete Collection \"%1\"").arg(record.name));
    if (!w.active)
        return false;
    // Memberships go first, while the collections they refer to still exist.
    if (!d->captureDelete(w, QStringLiteral("collection_photos"),
                          QStringLiteral("collection_id IN (%1)").arg(list))
        || !d->captureDelete(w, QStringLiteral("collections"), QStringLiteral("id IN (%1)").arg(list)))
        return false;
    w.collectionsChanged = true;
    return w.commit();
}

bool Catalog::setSmartCollectionRules(CollectionId id, const RuleGroup &rules)
{
    const CollectionRecord record = readCollection(*d, id);
    if (record.id == 0 || record.kind != CollectionKind::Smart) {
        d->lastError = tr("The collection is not a smart collection.");
        return false;
    }
    // Reads the stored text itself rather than using record.rules: a group parsed from text that
    // was partly unreadable would not give back the old value that recordUpdate is handed below.
    QSqlQuery query = d->newQuery();
    if (!d->runQuery(query, QStringLiteral("SELECT rules FROM collections WHERE id = ?"), {id})
        || !d->nextRow(query))
        return false;
    const QString oldText = emptyIfNull(query.value(0).toString());
    // Ends the read statement before the Write opens on the same connection.
    query.finish();
    const QString newText = compactRules(rules);
    if (oldText == newText)
        return true;
    Write w(d.get(), tr("Edit Smart Collection \"%1\"").arg(record.name));
    if (!w.active)
        return false;
    if (!d->recordUpdate(w, QStringLiteral("collections"), {QStringLiteral("rules")}, {{id}},
                         {{oldText}}, {{newText}}))
        return false;
    w.collectionsChanged = true;
    // Both marks are needed: the collection's definition changed, and with it the photos it
    // selects. Creating, renaming, moving and deleting set the first alone; adding, removing and
    // reordering photos set the second alone.
    w.contentChanged.append(id);
    return w.commit();
}

// Appends photos at the end of the custom order, in the order given. Ids without a photos row and
// photos already in the collection are passed over without an error, and the latter keep their
// place.
bool Catalog::addToCollection(CollectionId id, const PhotoIds &photos)
{
    const CollectionRecord record = readCollection(*d, id);
    if (record.id == 0) {
        d->lastError = tr("The collection does not exist.");
        return false;
    }
    if (!holdsPhotos(record.kind)) {
        d->lastError = tr("Photos cannot be added to a collection set or a smart collection.");
        return false;
    }
    bool ok = true;
    const PhotoIds candidates = existingPhotos(d.get(), uniqueIds(photos), &ok);
    if (!ok)
        return false;
    const PhotoIds presentList = linkedPhotos(d.get(), PhotoLink::Collection, id, candidates, &ok);
    if (!ok)
        return false;
    const QSet<qint64> present(presentList.cbegin(), presentList.cend());
    const QVariant maxPosition = d->queryValue(
        QStringLiteral("SELECT MAX(position) FROM collection_photos WHERE collection_id = ?"), {id}, -1);
    // Counted up before each use: if the highest stored position is 6, the new photos get 7, 8 and
    // so on. Positions need to be ascending, not gapless.
    qint64 position = maxPosition.toLongLong();

    QList<QVariantList> rows;
    rows.reserve(candidates.size());
    for (qint64 photo : candidates) {
        if (!present.contains(photo))
            rows.append(QVariantList{id, photo, ++position});
    }
    // Nothing left to add is a success, and no Write is opened for it.
    if (rows.isEmpty())
        return true;
    const QString count = photoCountTitle(rows.size());
    Write w(d.get(), record.kind == CollectionKind::Quick
                         ? tr("Add %1 to Quick Collection").arg(count)
                         : tr("Add %1 to Collection \"%2\"").arg(count, record.name));
    if (!w.active)
        return false;
    if (!d->insertRows(w, QStringLiteral("collection_photos"), rows))
        return false;
    w.contentChanged.append(id);
    return w.commit();
}

// Needs no test of the kind: a set or a smart collection stores no members, so the list of present
// photos comes out empty and the call succeeds without a change.
bool Catalog::removeFromCollection(CollectionId id, const PhotoIds &photos)
{
    const CollectionRecord record = readCollection(*d, id);
    if (record.id == 0) {
        d->lastError = tr("The collection does not exist.");
        return false;
    }
    bool ok = true;
    const PhotoIds present = linkedPhotos(d.get(), PhotoLink::Collection, id, uniqueIds(photos), &ok);
    if (!ok)
        return false;
    if (present.isEmpty())
        return true;
    const QString count = photoCountTitle(present.size());
    Write w(d.get(), record.kind == CollectionKind::Quick
                         ? tr("Remove %1 from Quick Collection").arg(count)
                         : tr("Remove %1 from Collection \"%2\"").arg(count, record.name));
    if (!w.active)
        return false;
    if (!unlinkPhotos(d.get(), w, PhotoLink::Collection, id, present))
        return false;
    w.contentChanged.append(id);
    return w.commit();
}

// Takes the given photos out of the stored order and puts them back as one block, in the order the
// caller lists them, in front of `before`. They go to the end when `before` is 0 or not a member.
// Ids that are not members are ignored.
bool Catalog::reorderCollection(CollectionId id, const PhotoIds &photos, PhotoId before)
{
    const CollectionRecord record = readCollection(*d, id);
    if (record.id == 0 || !holdsPhotos(record.kind)) {
        d->lastError = tr("Only a regular collection or the Quick Collection has a custom order.");
        return false;
    }
    PhotoIds order;
    QHash<qint64, qint64> stored;
    {
        // The enclosing block destroys this statement before the Write below opens. Equal
        // positions are ordered by photo id, so the starting order is well defined.
        QSqlQuery query = d->newQuery();
        if (!d->runQuery(query,
                         QStringLiteral("SELECT photo_id, position FROM collection_photos "
                                        "WHERE collection_id = ? ORDER BY position, photo_id"),
                         {id}))
            return false;
        while (d->nextRow(query)) {
            const qint64 photo = query.value(0).toLongLong();
            order.append(photo);
            stored.insert(photo, query.value(1).toLongLong());
        }
        if (query.lastError().isValid())
            return false;
    }
    PhotoIds moving;
    for (qint64 photo : uniqueIds(photos)) {
        if (stored.contains(photo))
            moving.append(photo);
    }
    if (moving.isEmpty())
        return true;
    const QSet<qint64> moved(moving.cbegin(), moving.cend());

    // The anchor is the first photo from `before` on that stays in place, so
    // a `before` among the moved photos means "before the next one that stays".
    qint64 anchor = 0;
    // With order 1, 2, 3, 4, 5, photos 4 and 2 moving and `before` 2, the search skips 2 and
    // settles on 3, giving 1, 4, 2, 3, 5. If no photo from there on stays, the anchor remains 0
    // and the block goes to the end.
    if (before != 0 && stored.contains(before)) {
        for (qsizetype i = order.indexOf(before); i < order.size(); ++i) {
            if (!moved.contains(order[i])) {
                anchor = order[i];
                break;
            }
        }
    }
    PhotoIds next;
    next.reserve(order.size());
    for (qint64 photo : order) {
        // The anchor is not a moved photo, so the second test appends it directly behind the
        // block.
        if (photo == anchor)
            next.append(moving);
        if (!moved.contains(photo))
            next.append(photo);
    }
    if (anchor == 0)
        next.append(moving);

    QList<QVariantList> keys, oldValues, newValues;
    for (qsizetype i = 0; i < next.size(); ++i) {
        // New positions are the indexes from 0, which also closes any gaps, and rows already in
        // place are skipped. In the example above, with old positions 0 to 4, photos 4, 2 and 3
        // are rewritten to 1, 2 and 3, while 1 and 5 stay.
        const qint64 was = stored.value(next[i]);
        if (was == i)
            continue;
        keys.append(QVariantList{id, next[i]});
        oldValues.append(QVariantList{was});
        newValues.append(QVariantList{qint64(i)});
    }
    if (keys.isEmpty())
        return true;
    // The title counts the photos the caller moved, not the rows rewritten: 2 in the example,
    // though 3 rows change.
    Write w(d.get(), tr("Reorder %1").arg(photoCountTitle(moving.size())));
    if (!w.active)
        return false;
    if (!d->recordUpdate(w, QStringLiteral("collection_photos"), {QStringLiteral("position")}, keys,
                         oldValues, newValues))
        return false;
    w.contentChanged.append(id);
    return w.commit();
}

} // namespace pk::catalog
