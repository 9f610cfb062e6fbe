// Reading collection rows into records: one statement per collection, the
// member count taken in the same statement.
#include "catalog/collectionrecord.h"

#include "catalog/catalog_p.h"

#include <QSqlQuery>

namespace pk::catalog {

CollectionRecord readCollection(const CatalogPrivate &d, CollectionId id)
{
    CollectionRecord record;
    QSqlQuery query = d.newQuery();
    if (!d.runQuery(query,
                    QStringLiteral("SELECT c.id, c.parent_id, c.name, c.kind, c.rules, "
                                   "(SELECT COUNT(*) FROM collection_photos cp WHERE cp.collection_id = c.id) "
                                   "FROM collections c WHERE c.id = ?"),
                    {id})
        || !d.nextRow(query))
        return record;
    record.id = query.value(0).toLongLong();
    record.parentId = query.value(1).toLongLong();
    record.name = query.value(2).toString();
    record.kind = CollectionKind(query.value(3).toInt());
    if (record.kind == CollectionKind::Smart)
        record.rules = parseRuleGroup(query.value(4).toString().toUtf8());
    record.photoCount = query.value(5).toInt();
    return record;
}

QList<CollectionRecord> readCollections(const CatalogPrivate &d)
{
    QList<CollectionRecord> records;
    const QList<qint64> ids = d.queryIds(QStringLiteral("SELECT id FROM collections ORDER BY name, id"));
    records.reserve(ids.size());
    for (qint64 id : ids)
        records.append(readCollection(d, id));
    return records;
}

QList<CollectionId> readCollectionsForPhoto(const CatalogPrivate &d, PhotoId photo)
{
    return d.queryIds(QStringLiteral("SELECT collection_id FROM collection_photos WHERE photo_id = ? "
                                     "ORDER BY collection_id"),
                      {photo});
}

} // namespace pk::catalog
