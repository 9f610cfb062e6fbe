// The write path: nested Write transactions, the capture of changed rows,
// their replay for undo and redo, batches, and the change signals emitted
// once per committed outermost write.
#include "catalog/catalog_p.h"
#include "catalog/undostack.h"

#include <QSqlError>

namespace pk::catalog {

namespace {

// The RowChange of w to append rows of (kind, table, columns) to: the last
// one when it matches, else a new one.
RowChange &rowChangeFor(Write &w, int kind, const QString &table, const QStringList &columns)
{
    // Only the last entry may be extended: replay follows the order of the list, and adding rows
    // to an earlier entry would move them ahead of what was done in between. The returned
    // reference holds only until the next append to w.changes.
    if (!w.changes.isEmpty()) {
        RowChange &last = w.changes.last();
        if (last.kind == kind && last.table == table && last.columns == columns)
            return last;
    }
    RowChange change;
    change.kind = kind;
    change.table = table;
    change.columns = columns;
    change.keyColumns = keyColumns(table);
    w.changes.append(std::move(change));
    return w.changes.last();
}

QVariantList readRow(const QSqlQuery &query, int columns)
{
    QVariantList row;
    row.reserve(columns);
    for (int i = 0; i < columns; ++i)
        row.append(normaliseValue(query.value(i)));
    return row;
}

} // namespace

// Callers must test active, which is set only once the transaction has begun. The outermost Write
// starts a real transaction and takes the write lock at once; one opened inside it becomes a
// savepoint, w1 at depth 1, so that it can be rolled back without losing the outer work.
Write::Write(CatalogPrivate *priv, const QString &undoText)
    : d(priv)
{
    text = undoText;
    if (d->readOnly) {
        d->lastError = Catalog::tr("The catalog is open read-only.");
        return;
    }
    if (d->refuseWhenDamaged())
        return;
    depth = static_cast<int>(d->openWrites.size());
    const bool begun = depth == 0 ? d->exec(QStringLiteral("BEGIN IMMEDIATE"))
                                  : d->exec(QStringLiteral("SAVEPOINT w%1").arg(depth));
    if (!begun)
        return;
    d->openWrites.push_back(this);
    active = true;
}

// An active Write that was not committed is rolled back here, so an early return is enough to
// cancel it. Its captured changes go with it, without an undo step or a signal.
Write::~Write()
{
    if (!active || committed)
        return;
    // The rollback statements may set lastError themselves, which would hide the error that led
    // here.
    const QString kept = d->lastError;
    if (depth > 0) {
        d->exec(QStringLiteral("ROLLBACK TO w%1").arg(depth));
        // ROLLBACK TO undoes the work but leaves the savepoint in place; RELEASE then removes it.
        d->exec(QStringLiteral("RELEASE w%1").arg(depth));
    } else {
        d->exec(QStringLiteral("ROLLBACK"));
    }
    d->lastError = kept;
    if (!d->openWrites.empty() && d->openWrites.back() == this)
        d->openWrites.pop_back();
}

// The outermost Write commits to the database, adds the undo step and sends the signals. A nested
// one only hands its changes and summary to the enclosing Write, whose rollback would still
// discard them. When a statement fails, committed stays false and the destructor rolls back.
bool Write::commit()
{
    if (!active || committed)
        return false;
    if (depth == 0) {
        if (!d->refreshTextIndexes() || !d->exec(QStringLiteral("COMMIT")))
            return false;
        committed = true;
        // The Write leaves the open list before push and notify run, so that a slot reacting to
        // their signals can start a Write or an undo of its own instead of finding this finished
        // one still open.
        if (!d->openWrites.empty() && d->openWrites.back() == this)
            d->openWrites.pop_back();
        Command summaryCopy = summary();
        // A Write that captured no rows adds no undo step, but its summary is still announced
        // below.
        if (!changes.isEmpty()) {
            Command step = summary();
            step.text = text;
            step.changes = std::move(changes);
            changes.clear();
            d->undoStack->push(std::move(step));
        }
        d->notify(std::move(summaryCopy), false);
        return true;
    }
    if (!d->exec(QStringLiteral("RELEASE w%1").arg(depth)))
        return false;
    committed = true;
    if (!d->openWrites.empty() && d->openWrites.back() == this)
        d->openWrites.pop_back();
    if (!d->openWrites.empty()) {
        Write *outer = d->openWrites.back();
        // Appending behind the outer Write's earlier changes keeps the order of execution, which
        // replay depends on.
        outer->changes.append(std::move(changes));
        changes.clear();
        outer->mergeSummary(*this);
        if (outer->text.isEmpty())
            outer->text = text;
    }
    return true;
}

// Inserts one row and records it as read back from the table, so columns absent from values are
// captured with what the database stored. A redo can then insert the full row again under the same
// key. newId may be null.
bool CatalogPrivate::captureInsert(Write &w, const QString &table, const QVariantMap &values,
                                   qint64 *newId)
{
    const QStringList columns = values.keys();
    QSqlQuery insert = newQuery();
    if (!insert.prepare(QStringLiteral("INSERT INTO %1(%2) VALUES(%3)")
                            .arg(table, columns.join(QLatin1Char(',')),
                                 placeholders(static_cast<int>(columns.size()))))) {
        setSqlError(insert);
        return false;
    }
    int position = 0;
    // The map iterates in key order, the order keys() returned, so the values line up with the
    // column list.
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        insert.bindValue(position++, it.value());
    if (!execQuery(insert))
        return false;
    const qint64 id = insert.lastInsertId().toLongLong();
    if (newId)
        *newId = id;

    const QStringList all = tableColumns(table);
    QSqlQuery read = newQuery();
    if (!runQuery(read, QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?")
                            .arg(all.join(QLatin1Char(',')), table),
                  {id})
        || !nextRow(read)) {
        if (!damaged)
            lastError = QStringLiteral("inserted row not found in %1").arg(table);
        return false;
    }
    const QVariantList row = readRow(read, static_cast<int>(all.size()));
    RowChange &change = rowChangeFor(w, RowChange::Insert, table, all);
    change.keys.append(keyValues(change, row));
    change.after.append(row);
    return true;
}

// Rows must give their values in tableColumns order, key included. Unlike captureInsert, nothing
// is read back: the values are recorded as passed in. An empty list succeeds and records nothing.
bool CatalogPrivate::insertRows(Write &w, const QString &table, const QList<QVariantList> &rows)
{
    if (rows.isEmpty())
        return true;
    const QStringList all = tableColumns(table);
    QSqlQuery insert = newQuery();
    if (!insert.prepare(QStringLiteral("INSERT INTO %1(%2) VALUES(%3)")
                            .arg(table, all.join(QLatin1Char(',')),
                                 placeholders(static_cast<int>(all.size()))))) {
        setSqlError(insert);
        return false;
    }
    RowChange &change = rowChangeFor(w, RowChange::Insert, table, all);
    for (const QVariantList &row : rows) {
        for (qsizetype i = 0; i < all.size(); ++i)
            insert.bindValue(static_cast<int>(i), i < row.size() ? row[i] : QVariant());
        if (!execQuery(insert))
            return false;
        change.keys.append(keyValues(change, row));
        change.after.append(row);
    }
    return true;
}

// Reads the matching rows before deleting them, because undo rebuilds them from that copy. Both
// statements use the same condition and values, so they select the same rows. When nothing
// matches, the call succeeds and records nothing.
bool CatalogPrivate::captureDelete(Write &w, const QString &table, const QString &where,
                                   const QVariantList &values)
{
    const QStringList all = tableColumns(table);
    QSqlQuery select = newQuery();
    if (!runQuery(select, QStringLiteral("SELECT %1 FROM %2 WHERE %3")
                              .arg(all.join(QLatin1Char(',')), table, where),
                  values))
        return false;
    QList<QVariantList> rows;
    while (nextRow(select))
        rows.append(readRow(select, static_cast<int>(all.size())));
    // Rows that could not be read would be deleted without being recorded.
    if (select.lastError().isValid())
        return false;
    select.finish();
    if (rows.isEmpty())
        return true;
    if (!exec(QStringLiteral("DELETE FROM %1 WHERE %2").arg(table, where), values))
        return false;
    RowChange &change = rowChangeFor(w, RowChange::Delete, table, all);
    for (QVariantList &row : rows) {
        change.keys.append(keyValues(change, row));
        change.before.append(std::move(row));
    }
    return true;
}

// keys, before and after are parallel lists with one entry per row. The update runs through
// applyRowChange, just as a later redo will, and is recorded only when it succeeded.
bool CatalogPrivate::recordUpdate(Write &w, const QString &table, const QStringList &columns,
                                  const QList<QVariantList> &keys,
                                  const QList<QVariantList> &before,
                                  const QList<QVariantList> &after)
{
    if (keys.isEmpty())
        return true;
    RowChange change;
    change.kind = RowChange::Update;
    change.table = table;
    change.columns = columns;
    change.keyColumns = keyColumns(table);
    change.keys = keys;
    change.before = before;
    change.after = after;
    if (!applyRowChange(change, false))
        return false;
    w.changes.append(std::move(change));
    return true;
}

// Runs a change forwards or backwards. Undoing a Delete inserts the before rows, undoing an Insert
// deletes by key, and an Update writes the before or the after values. The statement is prepared
// once and bound anew for each row.
bool CatalogPrivate::applyRowChange(const RowChange &change, bool undo)
{
    const bool insert = (change.kind == RowChange::Insert && !undo)
                        || (change.kind == RowChange::Delete && undo);
    const bool update = change.kind == RowChange::Update;
    QString sql;
    if (update) {
        QStringList sets;
        sets.reserve(change.columns.size());
        for (const QString &column : change.columns)
            sets.append(column + QLatin1String(" = ?"));
        sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                  .arg(change.table, sets.join(QLatin1Char(',')), whereForKeys(change.keyColumns));
    } else if (insert) {
        sql = QStringLiteral("INSERT INTO %1(%2) VALUES(%3)")
                  .arg(change.table, change.columns.join(QLatin1Char(',')),
                       placeholders(static_cast<int>(change.columns.size())));
    } else {
        sql = QStringLiteral("DELETE FROM %1 WHERE %2")
                  .arg(change.table, whereForKeys(change.keyColumns));
    }
    QSqlQuery query = newQuery();
    if (!query.prepare(sql)) {
        setSqlError(query);
        return false;
    }
    const QList<QVariantList> &values =
        update ? (undo ? change.before : change.after)
               : (change.kind == RowChange::Insert ? change.after : change.before);
    const qsizetype rows = change.keys.size();
    for (qsizetype n = 0; n < rows; ++n) {
        // Undo walks the rows backwards, so three rows are visited as 2, 1, 0 and a later row is
        // reverted before an earlier one.
        const qsizetype i = undo ? rows - 1 - n : n;
        int position = 0;
        // Binding follows the order of the placeholders: column values first, then the keys of the
        // WHERE clause. An INSERT has no keys to bind and a DELETE no values.
        if (insert || update) {
            for (const QVariant &value : values[i])
                query.bindValue(position++, value);
        }
        if (!insert) {
            for (const QVariant &key : change.keys[i])
                query.bindValue(position++, key);
        }
        if (!execQuery(query))
            return false;
    }
    return true;
}

// Replays one step in a single transaction. Refused means that nothing was replayed, so the step
// stays usable; Failed means that the replay had begun and was rolled back, upon which UndoStack
// clears its history. No Write is involved, so a replay does not push a new step.
ApplyResult CatalogPrivate::applyCommand(const Command &command, bool undo)
{
    if (readOnly) {
        lastError = Catalog::tr("The catalog is open read-only.");
        return ApplyResult::Refused;
    }
    if (refuseWhenDamaged())
        return ApplyResult::Refused;
    if (!openWrites.empty()) {
        lastError = Catalog::tr("Undo is not available while a batch of changes is open.");
        return ApplyResult::Refused;
    }
    // Nothing has been replayed when the transaction cannot begin (another
    // connection holds the write lock past the busy time-out): a refusal.
    if (!exec(QStringLiteral("BEGIN IMMEDIATE")))
        return ApplyResult::Refused;
    const qsizetype count = command.changes.size();
    for (qsizetype n = 0; n < count; ++n) {
        // Undo takes the changes last to first, so each one meets the rows in the state it had
        // left them in.
        const RowChange &change = command.changes[undo ? count - 1 - n : n];
        if (!applyRowChange(change, undo)) {
            const QString kept = lastError;
            exec(QStringLiteral("ROLLBACK"));
            lastError = kept;
            return ApplyResult::Failed;
        }
    }
    if (!refreshTextIndexes() || !exec(QStringLiteral("COMMIT"))) {
        const QString kept = lastError;
        exec(QStringLiteral("ROLLBACK"));
        lastError = kept;
        return ApplyResult::Failed;
    }
    notify(command.summary(), undo);
    return ApplyResult::Applied;
}

// Works on its own copy of the summary, so the swap leaves the stored step untouched. Undoing the
// creation of photo 9 moves it from added to removed, and photosRemoved is emitted for it.
void CatalogPrivate::notify(Command summary, bool undo)
{
    if (undo)
        std::swap(summary.added, summary.removed);
    if (!summary.removed.isEmpty() && !summary.changed.isEmpty()) {
        const QSet<qint64> removed(summary.removed.cbegin(), summary.removed.cend());
        // A photo that is gone is reported as removed only, not as changed as well.
        summary.changed.removeIf([&](qint64 id) { return removed.contains(id); });
    }
    if (!summary.removed.isEmpty())
        Q_EMIT q->photosRemoved(summary.removed);
    if (!summary.added.isEmpty())
        Q_EMIT q->photosAdded(summary.added);
    if (!summary.changed.isEmpty())
        Q_EMIT q->photosChanged(summary.changed, summary.what);
    if (summary.foldersChanged)
        Q_EMIT q->foldersChanged();
    if (summary.keywordsChanged)
        Q_EMIT q->keywordsChanged();
    if (summary.collectionsChanged)
        Q_EMIT q->collectionsChanged();
    for (CollectionId id : summary.contentChanged)
        Q_EMIT q->collectionContentChanged(id);
}

// The batch's Write stays open in d->batch between calls, so Writes made meanwhile become
// savepoints inside it and end in one undo step. It has to be the outermost one, hence the refusal
// while another Write is open.
bool Catalog::beginBatch(const QString &undoText)
{
    if (d->batch || !d->openWrites.empty()) {
        d->lastError = tr("A batch of changes is already open.");
        return false;
    }
    auto write = std::make_unique<Write>(d.get(), undoText);
    if (!write->active)
        return false;
    d->batch = std::move(write);
    return true;
}

bool Catalog::endBatch()
{
    if (!d->batch) {
        d->lastError = tr("No batch of changes is open.");
        return false;
    }
    const bool ok = d->batch->commit();
    // A batch whose commit failed rolls back as its Write is destroyed.
    d->batch.reset();
    return ok;
}

// Destroying the uncommitted Write rolls the whole batch back. With no batch open this does
// nothing.
void Catalog::abortBatch()
{
    d->batch.reset();
}

bool Catalog::isBatchOpen() const
{
    return d->batch != nullptr;
}

} // namespace pk::catalog
