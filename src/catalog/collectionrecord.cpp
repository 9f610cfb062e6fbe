// Reading collection rows into records: one statement for one collection or
// for all of them, the member count taken in the same statement.
#include "catalog/collectionrecord.h"

#include "catalog/catalog_p.h"

#include <QSqlQuery>

namespace pk::catalog {

namespace {

// The columns every collection read selects, the member count included.
const QString kRecordColumns = QStringLiteral(
    "c.id, c.parent_id, c.name, c.kind, c.rules, "
    "(SELECT COUNT(*) FROM collection_photos cp WHERE cp.collection_id = c.id)");

CollectionRecord recordFromRow(const QSqlQuery &query)
{
    CollectionRecord record;
    record.id = query.value(0).toLongLong();
    record.parentId = query.value(1).toLongLong();
    record.name = query.value(2).toString();
    record.kind = CollectionKind(query.value(3).toInt());
    if (record.kind == CollectionKind::Smart)
        record.rules = parseRuleGroup(query.value(4).toString().toUtf8(), &record.rulesReadable);
    record.photoCount = query.value(5).toInt();
    return record;
}

} // namespace

CollectionRecord readCollection(const CatalogPrivate &d, CollectionId id)
{
    QSqlQuery query = d.newQuery();
    if (!d.runQuery(query, QStringLiteral("SELECT %1 FROM collections c WHERE c.id = ?").arg(kRecordColumns), {id})
        || !d.nextRow(query))
        return CollectionRecord();
    return recordFromRow(query);
}

QList<CollectionRecord> readCollections(const CatalogPrivate &d)
{
    // One statement for the whole list: a list of many collections is read
    // on every rebuild of the collections panel.
    QList<CollectionRecord> records;
    QSqlQuery query = d.newQuery();
    if (!d.runQuery(query, QStringLiteral("SELECT %1 FROM collections c ORDER BY c.name, c.id").arg(kRecordColumns)))
        return records;
    while (d.nextRow(query))
        records.append(recordFromRow(query));
    return records;
}

QList<CollectionId> readCollectionsForPhoto(const CatalogPrivate &d, PhotoId photo)
{
    return d.queryIds(QStringLiteral("SELECT collection_id FROM collection_photos WHERE photo_id = ? "
                                     "ORDER BY collection_id"),
                      {photo});
}

} // namespace pk::catalog
