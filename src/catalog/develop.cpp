// Develop data in the catalog: the current settings blob of each photo with
// its four photos columns, the append-only history and named snapshots. The
// blobs and digests are opaque here: stored as given, handed back as stored.
#include "catalog/catalog_p.h"

#include <QSqlQuery>

namespace pk::catalog {

namespace {

// Qt SQL binds a null QByteArray as SQL NULL. QByteArray("") is empty but not null, so history and
// snapshots get a zero-length blob for missing settings.
QByteArray nonNullBlob(const QByteArray &bytes)
{
    return bytes.isNull() ? QByteArray("") : bytes;
}

} // namespace

bool Catalog::setDevelopSettings(const QList<qint64> &ids, const QByteArray &settings,
                                 const QString &digest, bool hasAdjustments,
                                 const QString &stepName)
{
    // The ids are made unique before they are split into chunks: one repeated in two chunks would
    // be found by both queries and then get two photo_develop rows and two history steps.
    const QList<qint64> unique = uniqueIds(ids);
    PhotoIds existing;
    forEachIdChunk(unique, [&](const QString &chunk) {
        existing.append(d->queryIds(QStringLiteral("SELECT id FROM photos WHERE id IN (%1)").arg(chunk)));
        return true;
    });
    // With no photo left to change, the call succeeds without opening a write, so neither a
    // history step nor a change is recorded.
    if (existing.isEmpty())
        return true;

    // The same text names the write and is stored as the history step's name, so a default name
    // stays in the language it was saved in.
    const QString text = stepName.isEmpty() ? tr("Develop Settings") : stepName;
    Write w(d.get(), text);
    if (!w.active)
        return false;
    bool ok = true;
    // The old rows go first, so the insert below can't meet a row already there for the same
    // photo. With empty settings nothing replaces them, and the photo ends up without a
    // photo_develop row.
    forEachIdChunk(existing, [&](const QString &chunk) {
        return d->captureDelete(w, QStringLiteral("photo_develop"),
                                QStringLiteral("photo_id IN (%1)").arg(chunk));
    }, &ok);
    if (!ok)
        return false;
    if (!settings.isEmpty()) {
        QList<QVariantList> rows;
        rows.reserve(existing.size());
        for (qint64 id : existing)
            rows.append(QVariantList{id, settings});
        if (!d->insertRows(w, QStringLiteral("photo_develop"), rows))
            return false;
    }
    // One reading of the clock serves edit_time and the history rows' created, so the two match to
    // the millisecond for all photos of the call.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const QString storedDigest = emptyIfNull(digest);
    const int adjusted = hasAdjustments ? 1 : 0;
    if (!d->updatePhotoColumns(
            w, existing,
            {QStringLiteral("settings_digest"), QStringLiteral("has_adjustments"),
             QStringLiteral("edit_time"), QStringLiteral("metadata_dirty")},
            [&](PhotoId, const QVariantList &, QVariantList &next) {
                // The indexes of next follow the column list passed above: 0 is settings_digest, 3
                // is metadata_dirty. Reordering one without the other would write values to the
                // wrong columns.
                next[0] = storedDigest;
                next[1] = adjusted;
                next[2] = now;
                next[3] = 1;
            }))
        return false;
    const QByteArray blob = nonNullBlob(settings);
    // Three photos give three history rows with the same name, blob, digest and time. Empty
    // settings are recorded here too, as an empty blob, although photo_develop then holds no row.
    for (qint64 id : existing) {
        const QVariantMap row{
            {QStringLiteral("photo_id"), id},
            {QStringLiteral("step_name"), text},
            {QStringLiteral("settings"), blob},
            {QStringLiteral("digest"), storedDigest},
            {QStringLiteral("created"), now},
        };
        if (!d->captureInsert(w, QStringLiteral("history"), row))
            return false;
    }
    w.changed = existing;
    w.what = Change::Develop;
    return w.commit();
}

// Steps are ordered by id, not by created, since a clock can be set back or give two steps the
// same millisecond. A failed query returns an empty list, just like a photo without history.
QList<HistoryStep> Catalog::history(PhotoId photo) const
{
    QList<HistoryStep> steps;
    QSqlQuery query = d->newQuery();
    if (!d->runQuery(query,
                     QStringLiteral("SELECT id, photo_id, step_name, settings, digest, created "
                                    "FROM history WHERE photo_id = ? ORDER BY id"),
                     {photo}))
        return steps;
    while (d->nextRow(query)) {
        HistoryStep step;
        step.id = query.value(0).toLongLong();
        step.photoId = query.value(1).toLongLong();
        step.stepName = query.value(2).toString();
        step.settings = query.value(3).toByteArray();
        step.digest = query.value(4).toString();
        step.created = toDateTime(query.value(5));
        steps.append(step);
    }
    return steps;
}

bool Catalog::clearHistory(PhotoId photo)
{
    Write w(d.get(), tr("Clear History"));
    if (!w.active)
        return false;
    // Growth of w.changes shows whether the delete removed anything. If the count is the same
    // before and after, the photo is not marked as changed, yet the write is still committed and
    // its result returned.
    const qsizetype before = w.changes.size();
    if (!d->captureDelete(w, QStringLiteral("history"), QStringLiteral("photo_id = ?"), {photo}))
        return false;
    if (w.changes.size() > before) {
        w.changed = {photo};
        w.what = Change::Develop;
    }
    return w.commit();
}

// Sorted by name for display, with the id settling the order of snapshots that share a name.
QList<SnapshotRecord> Catalog::snapshots(PhotoId photo) const
{
    QList<SnapshotRecord> records;
    QSqlQuery query = d->newQuery();
    if (!d->runQuery(query,
                     QStringLiteral("SELECT id, photo_id, name, settings, created FROM snapshots "
                                    "WHERE photo_id = ? ORDER BY name, id"),
                     {photo}))
        return records;
    while (d->nextRow(query)) {
        SnapshotRecord record;
        record.id = query.value(0).toLongLong();
        record.photoId = query.value(1).toLongLong();
        record.name = query.value(2).toString();
        record.settings = query.value(3).toByteArray();
        record.created = toDateTime(query.value(4));
        records.append(record);
    }
    return records;
}

// Returns the new snapshot's id, or 0 on failure. The settings come from the caller and are not
// read from photo_develop, and a blank name is refused before a write is opened.
qint64 Catalog::createSnapshot(PhotoId photo, const QString &name, const QByteArray &settings)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) {
        d->lastError = tr("A snapshot needs a name.");
        return 0;
    }
    Write w(d.get(), tr("Create Snapshot \"%1\"").arg(trimmed));
    if (!w.active)
        return 0;
    qint64 id = 0;
    const QVariantMap row{
        {QStringLiteral("photo_id"), photo},
        {QStringLiteral("name"), trimmed},
        {QStringLiteral("settings"), nonNullBlob(settings)},
        {QStringLiteral("created"), QDateTime::currentMSecsSinceEpoch()},
    };
    if (!d->captureInsert(w, QStringLiteral("snapshots"), row, &id))
        return 0;
    w.changed = {photo};
    w.what = Change::Develop;
    // The id is known once the row is inserted, but it is handed out only if the commit succeeds,
    // so a caller can't keep the id of a row that was not committed.
    return w.commit() ? id : 0;
}

bool Catalog::renameSnapshot(qint64 snapshot, const QString &name)
{
    const QString trimmed = name.trimmed();
    qint64 photo = 0;
    QString current;
    {
        // The inner block destroys the query before the write begins, so this read is no longer
        // open on the connection by then. The photo and the old name outlive it for use below.
        QSqlQuery query = d->newQuery();
        if (!d->runQuery(query, QStringLiteral("SELECT photo_id, name FROM snapshots WHERE id = ?"),
                         {snapshot})
            || !d->nextRow(query)) {
            d->lastError = tr("The snapshot does not exist.");
            return false;
        }
        photo = query.value(0).toLongLong();
        current = query.value(1).toString();
    }
    if (trimmed.isEmpty()) {
        d->lastError = tr("A snapshot needs a name.");
        return false;
    }
    // Compared after trimming and with case: renaming "Dawn" to " Dawn " succeeds without a write,
    // while "dawn" is a real change.
    if (current == trimmed)
        return true;
    Write w(d.get(), tr("Rename Snapshot"));
    if (!w.active)
        return false;
    // The lists run in parallel: columns, row keys, old values, new values. The old name must be
    // the stored one, which is why it was read first.
    if (!d->recordUpdate(w, QStringLiteral("snapshots"), {QStringLiteral("name")},
                         {QVariantList{snapshot}}, {QVariantList{current}},
                         {QVariantList{trimmed}}))
        return false;
    w.changed = {photo};
    w.what = Change::Develop;
    return w.commit();
}

bool Catalog::deleteSnapshot(qint64 snapshot)
{
    // The photo is looked up before the delete because w.changed needs it and the row is gone
    // afterwards. The default of 0 stands for no such snapshot, which relies on photo ids not
    // being 0.
    const qint64 photo =
        d->queryValue(QStringLiteral("SELECT photo_id FROM snapshots WHERE id = ?"), {snapshot}, 0)
            .toLongLong();
    if (photo == 0) {
        d->lastError = tr("The snapshot does not exist.");
        return false;
    }
    Write w(d.get(), tr("Delete Snapshot"));
    if (!w.active)
        return false;
    if (!d->captureDelete(w, QStringLiteral("snapshots"), QStringLiteral("id = ?"), {snapshot}))
        return false;
    w.changed = {photo};
    w.what = Change::Develop;
    return w.commit();
}

} // namespace pk::catalog
