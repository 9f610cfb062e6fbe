// Stacks and virtual copies: grouping photos of one folder under a stack
// number with closed-up positions, and second catalog entries of one file.
// Every write is captured, so each is one undo step.
#include "catalog/catalog_p.h"

#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>

namespace pk::catalog {

namespace {

// Id 0 means "not stacked", so the first id handed out is 1 and a later one is the highest in use
// plus one. Call it with a Write already active: the transaction holds the write lock, which keeps
// another connection from taking the same number before the commit.
qint64 nextStackId(CatalogPrivate *d)
{
    return d->queryValue(QStringLiteral("SELECT MAX(stack_id) FROM photos"), {}, 0).toLongLong() + 1;
}

// Writes (stack id, position) per photo from a plan, captured in w.
bool writeStackPlan(CatalogPrivate *d, Write &w, const PhotoIds &ids,
                    const QHash<qint64, std::pair<qint64, int>> &plan, PhotoIds *changed)
{
    return d->updatePhotoColumns(
        w, ids, {QStringLiteral("stack_id"), QStringLiteral("stack_position")},
        [&plan](PhotoId id, const QVariantList &, QVariantList &next) {
            // A photo missing from the plan falls back to (0, 0), which takes it out of its stack.
            const auto [stack, position] = plan.value(id, {0, 0});
            next[0] = stack;
            next[1] = position;
        },
        changed);
}

} // namespace

// Closes the gaps left when photos leave a stack and dissolves a stack with fewer than two photos.
// Members at positions 0, 2 and 5 become 0, 1 and 2; a single one left gets (0, 0). Run it after
// the leaving photos have been written, since it reads the remaining members from the table.
bool CatalogPrivate::restack(Write &w, const QList<qint64> &stackIds, QList<qint64> *renumbered)
{
    for (qint64 stack : stackIds) {
        if (stack == 0)
            continue;
        const PhotoIds members = queryIds(
            QStringLiteral("SELECT id FROM photos WHERE stack_id = ? AND stack_id != 0 "
                           "ORDER BY stack_position, id"),
            {stack});
        QHash<qint64, std::pair<qint64, int>> plan;
        const bool keep = members.size() >= 2;
        for (qsizetype i = 0; i < members.size(); ++i)
            plan.insert(members[i], keep ? std::pair<qint64, int>(stack, int(i)) : std::pair<qint64, int>(0, 0));
        if (!writeStackPlan(this, w, members, plan, renumbered))
            return false;
    }
    return true;
}

// With wholeStacks the ids only pick the stacks, and the members of those stacks are cleared;
// without it just the given photos are cleared and the stacks they leave are closed up. For a
// stack of 4, 5 and 6 and the id 5, the first clears all three, the second leaves 4 and 6 at
// positions 0 and 1.
bool clearStacks(CatalogPrivate *d, const QList<qint64> &ids, bool wholeStacks,
                 const QString &undoText)
{
    const QList<qint64> unique = uniqueIds(ids);
    // DISTINCT works within one chunk; the set also merges a stack whose photos fall into
    // different chunks.
    QSet<qint64> stackSet;
    forEachIdChunk(unique, [&](const QString &chunk) {
        for (qint64 stack : d->queryIds(QStringLiteral("SELECT DISTINCT stack_id FROM photos "
                                                       "WHERE stack_id != 0 AND id IN (%1)")
                                            .arg(chunk)))
            stackSet.insert(stack);
        return true;
    });
    // Having nothing to clear counts as success, and returning before the Write is opened leaves
    // no undo step.
    if (stackSet.isEmpty())
        return true;
    QList<qint64> stacks(stackSet.cbegin(), stackSet.cend());
    std::sort(stacks.begin(), stacks.end());

    Write w(d, undoText);
    if (!w.active)
        return false;
    PhotoIds targets = unique;
    if (wholeStacks) {
        targets = d->queryIds(QStringLiteral("SELECT id FROM photos WHERE stack_id IN (%1)").arg(joinIds(stacks)));
    }
    PhotoIds written;
    if (!d->updatePhotoColumns(w, targets, {QStringLiteral("stack_id"), QStringLiteral("stack_position")},
                               [](PhotoId, const QVariantList &, QVariantList &next) {
                                   next[0] = qint64(0);
                                   next[1] = 0;
                               },
                               &written))
        return false;
    // The order matters: photos just cleared no longer carry their old stack id, so restack counts
    // and numbers only those that stay.
    if (!wholeStacks && !d->restack(w, stacks, &written))
        return false;
    w.changed = uniqueIds(written);
    w.what = Change::Stack;
    return w.commit();
}

// Returns the new stack's id, or 0 when refused or failed. Positions follow the list, with its
// first photo on top, and photos already stacked elsewhere are moved over. If 7 and 8 are taken
// from a stack of 7, 8 and 9, photo 9 is left alone and its old stack is dissolved in the same
// undo step.
qint64 Catalog::stackPhotos(const PhotoIds &ids)
{
    const PhotoIds list = uniqueIds(ids);
    if (list.size() < 2) {
        d->lastError = tr("A stack needs at least two photos.");
        return 0;
    }
    qsizetype rows = 0;
    QSet<qint64> folders;
    QSet<qint64> oldStacks;
    bool readOk = true;
    forEachIdChunk(list, [&](const QString &chunk) {
        QSqlQuery query = d->newQuery();
        if (!d->runQuery(query, QStringLiteral("SELECT folder_id, stack_id FROM photos WHERE id IN (%1)").arg(chunk)))
            return false;
        while (d->nextRow(query)) {
            ++rows;
            folders.insert(query.value(0).toLongLong());
            if (const qint64 stack = query.value(1).toLongLong(); stack != 0)
                oldStacks.insert(stack);
        }
        // The row loop also ends when a row cannot be read, so the error is checked here; the
        // false result reaches the caller through readOk.
        return !query.lastError().isValid();
    }, &readOk);
    if (!readOk)
        return 0;
    // An unknown id yields no row rather than an error, so only the count reveals it. The ids are
    // unique by now, so the two numbers can be compared directly.
    if (rows != list.size()) {
        d->lastError = tr("Some of the photos are not in the catalog.");
        return 0;
    }
    if (folders.size() > 1) {
        d->lastError = tr("Only photos in the same folder can be stacked.");
        return 0;
    }
    Write w(d.get(), tr("Stack %1").arg(photoCountTitle(list.size())));
    if (!w.active)
        return 0;
    const qint64 newId = nextStackId(d.get());
    QHash<qint64, std::pair<qint64, int>> plan;
    for (qsizetype i = 0; i < list.size(); ++i)
        plan.insert(list[i], {newId, int(i)});
    PhotoIds written;
    if (!writeStackPlan(d.get(), w, list, plan, &written))
        return 0;
    QList<qint64> leaving(oldStacks.cbegin(), oldStacks.cend());
    std::sort(leaving.begin(), leaving.end());
    // The new stack is written first, so the old ones are read here without the photos that moved.
    if (!d->restack(w, leaving, &written))
        return 0;
    w.changed = uniqueIds(written);
    w.what = Change::Stack;
    return w.commit() ? newId : 0;
}

bool Catalog::unstack(const PhotoIds &ids)
{
    return clearStacks(d.get(), ids, true, tr("Unstack"));
}

bool Catalog::removeFromStack(const PhotoIds &ids)
{
    return clearStacks(d.get(), ids, false, tr("Remove from Stack"));
}

// Position 0 is the top. The photo moves there and the others keep their order: with members 4, 5
// and 6, choosing 6 gives 6, 4, 5 at positions 0, 1 and 2. The stack id does not change, so just
// the position column is written.
bool Catalog::setStackTop(PhotoId id)
{
    const qint64 stack =
        d->queryValue(QStringLiteral("SELECT stack_id FROM photos WHERE id = ?"), {id}, 0).toLongLong();
    if (stack == 0) {
        d->lastError = tr("The photo is not in a stack.");
        return false;
    }
    PhotoIds order = stackMembers(stack);
    order.removeAll(id);
    order.prepend(id);
    Write w(d.get(), tr("Move to Top of Stack"));
    if (!w.active)
        return false;
    PhotoIds written;
    if (!d->updatePhotoColumns(w, order, {QStringLiteral("stack_position")},
                               [&order](PhotoId member, const QVariantList &, QVariantList &next) {
                                   next[0] = int(order.indexOf(member));
                               },
                               &written))
        return false;
    w.changed = written;
    w.what = Change::Stack;
    return w.commit();
}

// Rebuilds the stacks of a whole folder and returns how many were made, or -1 on failure. A photo
// is compared with the one before it, not with the first of its run, so a run may span more than
// the gap: with 2 seconds, times of 0, 2000, 4000 and 9000 ms give one stack of three and leave
// the last photo single.
int Catalog::autoStackByCaptureTime(qint64 folderId, int seconds)
{
    PhotoIds ids;
    QList<QVariant> times;
    {
        QSqlQuery query = d->newQuery();
        if (!d->runQuery(query,
                         QStringLiteral("SELECT id, capture_time FROM photos WHERE folder_id = ? "
                                        "ORDER BY capture_time, id"),
                         {folderId}))
            return -1;
        while (d->nextRow(query)) {
            ids.append(query.value(0).toLongLong());
            times.append(query.value(1));
        }
        if (query.lastError().isValid())
            return -1;
    }
    Write w(d.get(), tr("Auto-Stack by Capture Time"));
    if (!w.active)
        return -1;
    qint64 next = nextStackId(d.get());
    // Capture times are compared in milliseconds. Negative seconds count as 0, which groups only
    // photos with equal times, and widening before the multiplication keeps it from overflowing
    // int.
    const qint64 gap = qint64(std::max(seconds, 0)) * 1000;
    int count = 0;
    QHash<qint64, std::pair<qint64, int>> plan;
    plan.reserve(ids.size());
    const qsizetype n = ids.size();
    for (qsizetype j = 0; j < n;) {
        qsizetype end = j + 1;
        // A photo without a capture time cannot be compared with a neighbour, so it forms a run of
        // its own and ends up unstacked.
        if (!times[j].isNull()) {
            while (end < n && !times[end].isNull()) {
                qint64 step = 0;
                // Times so far apart that their difference leaves the 64-bit
                // range are certainly further apart than any gap.
                if (__builtin_sub_overflow(times[end].toLongLong(), times[end - 1].toLongLong(), &step)
                    || step > gap)
                    break;
                ++end;
            }
        }
        if (end - j >= 2) {
            for (qsizetype i = j; i < end; ++i)
                plan.insert(ids[i], {next, int(i - j)});
            ++next;
            ++count;
        } else {
            // Single photos are planned too, so one that was stacked before loses its old stack.
            plan.insert(ids[j], {0, 0});
        }
        j = end;
    }
    PhotoIds written;
    if (!writeStackPlan(d.get(), w, ids, plan, &written))
        return -1;
    w.changed = written;
    w.what = Change::Stack;
    return w.commit() ? count : -1;
}

PhotoIds Catalog::stackMembers(qint64 stackId) const
{
    if (stackId == 0)
        return {};
    // "stack_id != 0" restates what stackId already guarantees, so that
    // SQLite may use the partial stack index instead of scanning the table.
    return d->queryIds(QStringLiteral("SELECT id FROM photos WHERE stack_id = ? AND stack_id != 0 "
                                      "ORDER BY stack_position, id"),
                       {stackId});
}

// Adds a second photos row for the same file, with the source's develop settings and keywords, as
// one undo step; returns its id, or 0 on failure. The whole source row is read and the columns
// that must differ are replaced afterwards, so a column new to the table is carried over unless it
// is overridden here.
PhotoId Catalog::createVirtualCopy(PhotoId id, const QString &name)
{
    const QStringList columns = d->tableColumns(QStringLiteral("photos"));
    QVariantMap row;
    {
        QSqlQuery query = d->newQuery();
        if (!d->runQuery(query, QStringLiteral("SELECT %1 FROM photos WHERE id = ?").arg(columns.join(QLatin1Char(','))),
                         {id})
            || !d->nextRow(query)) {
            d->lastError = tr("The photo is not in the catalog.");
            return 0;
        }
        for (qsizetype i = 0; i < columns.size(); ++i)
            row.insert(columns[i], normaliseValue(query.value(int(i))));
    }
    const qint64 stored = row.value(QStringLiteral("master_id")).toLongLong();
    // A copy of a copy points at the original: copying photo 12, whose master_id is 4, gives a row
    // with master_id 4.
    const qint64 master = stored != 0 ? stored : id;
    QString copyName = name.trimmed();
    if (copyName.isEmpty()) {
        const qint64 copies =
            d->queryValue(QStringLiteral("SELECT COUNT(*) FROM photos WHERE master_id = ?"), {master}, 0).toLongLong();
        copyName = tr("Copy %1").arg(copies + 1);
    }
    // Without an id the database assigns a new one; the source's own id would collide with its
    // row.
    row.remove(QStringLiteral("id"));
    row.insert(QStringLiteral("master_id"), master);
    row.insert(QStringLiteral("copy_name"), copyName);
    row.insert(QStringLiteral("stack_id"), qint64(0));
    row.insert(QStringLiteral("stack_position"), 0);
    row.insert(QStringLiteral("import_time"), QDateTime::currentMSecsSinceEpoch());
    row.insert(QStringLiteral("import_session"), qint64(0));

    Write w(d.get(), tr("Create Virtual Copy"));
    if (!w.active)
        return 0;
    qint64 newId = 0;
    if (!d->captureInsert(w, QStringLiteral("photos"), row, &newId))
        return 0;
    {
        QSqlQuery query = d->newQuery();
        if (!d->runQuery(query, QStringLiteral("SELECT settings FROM photo_develop WHERE photo_id = ?"), {id}))
            return 0;
        // A photo may have no develop row, and then the copy gets none either. The error check
        // below tells that case from a failed read.
        if (d->nextRow(query)) {
            const QVariant settings = normaliseValue(query.value(0));
            query.finish();
            // insertRows binds by position, so the pair must follow the table's column order; the
            // same holds for the keyword rows below.
            if (!d->insertRows(w, QStringLiteral("photo_develop"), {{newId, settings}}))
                return 0;
        } else if (query.lastError().isValid()) {
            return 0;
        }
    }
    const QList<qint64> keywords =
        d->queryIds(QStringLiteral("SELECT keyword_id FROM photo_keywords WHERE photo_id = ?"), {id});
    QList<QVariantList> keywordRows;
    for (qint64 keyword : keywords)
        keywordRows.append({newId, keyword});
    if (!d->insertRows(w, QStringLiteral("photo_keywords"), keywordRows))
        return 0;
    w.added.append(newId);
    w.foldersChanged = true;
    w.keywordsChanged = !keywordRows.isEmpty();
    return w.commit() ? newId : 0;
}

PhotoIds Catalog::virtualCopiesOf(PhotoId masterId) const
{
    if (masterId == 0)
        return {};
    // "master_id != 0" restates what masterId already guarantees, so that
    // SQLite uses the partial master index instead of scanning the table:
    // the detailed photo JSON asks this for every photo it describes.
    return d->queryIds(QStringLiteral("SELECT id FROM photos WHERE master_id = ? AND master_id != 0 ORDER BY id"),
                       {masterId});
}

} // namespace pk::catalog
