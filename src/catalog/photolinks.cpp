// The links between photos and the collections or keywords that hold them:
// which of a list of photos are linked, and removing links, both in chunks of
// ids so that no statement grows past SQLite's limits.
#include "catalog/catalog_p.h"
#include "catalog/organise_p.h"

#include <QSqlError>
#include <QSqlQuery>

namespace pk::catalog {

namespace {

// Table and owner column come from here only, never from a caller's text.
struct LinkTable
{
    const char *table;
    const char *owner;
};

LinkTable linkTable(PhotoLink link)
{
    if (link == PhotoLink::Keyword)
        return {"photo_keywords", "keyword_id"};
    return {"collection_photos", "collection_id"};
}

} // namespace

PhotoIds linkedPhotos(const CatalogPrivate *d, PhotoLink link, qint64 owner, const PhotoIds &photos,
                      bool *ok)
{
    const LinkTable t = linkTable(link);
    PhotoIds linked;
    forEachIdChunk(photos, [&](const QString &chunk) {
        QSqlQuery query = d->newQuery();
        if (!d->runQuery(query,
                         QStringLiteral("SELECT photo_id FROM %1 WHERE %2 = ? AND photo_id IN (%3)")
                             .arg(QLatin1String(t.table), QLatin1String(t.owner), chunk),
                         {owner}))
            return false;
        while (d->nextRow(query))
            linked.append(query.value(0).toLongLong());
        return !query.lastError().isValid();
    }, ok);
    return linked;
}

bool unlinkPhotos(CatalogPrivate *d, Write &w, PhotoLink link, qint64 owner, const PhotoIds &photos)
{
    const LinkTable t = linkTable(link);
    bool ok = true;
    forEachIdChunk(photos, [&](const QString &chunk) {
        return d->captureDelete(w, QLatin1String(t.table),
                                QStringLiteral("%1 = ? AND photo_id IN (%2)").arg(QLatin1String(t.owner), chunk),
                                {owner});
    }, &ok);
    return ok;
}

} // namespace pk::catalog
