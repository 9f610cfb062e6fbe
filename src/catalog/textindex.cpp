// Bringing the trigram indexes of the searched photo and keyword text up to
// date from the rows their triggers listed as stale (schema.cpp), once a
// transaction, inside it.
#include "catalog/catalog_p.h"

namespace pk::catalog {

namespace {

struct TextIndex
{
    const char *index;
    const char *table;
    const char *columns;
};

constexpr TextIndex kTextIndexes[] = {
    {"photos_text", "photos", "file_name, title, caption, camera_make, camera_model, lens"},
    {"keywords_text", "keywords", "name, synonyms"},
};

} // namespace

bool CatalogPrivate::refreshTextIndexes()
{
    if (!textIndex)
        return true;
    for (const TextIndex &entry : kTextIndexes) {
        const QString index = QLatin1String(entry.index);
        const QString stale = index + QLatin1String("_stale");
        const QVariant any = queryValue(QStringLiteral("SELECT EXISTS (SELECT 1 FROM %1)").arg(stale), {});
        if (!any.isValid())
            return false;
        if (!any.toBool())
            continue;
        // Deleting first makes the three steps safe to run again after a
        // failure: the listed rows are taken out, then put in as they are now.
        if (!exec(QStringLiteral("DELETE FROM %1 WHERE rowid IN (SELECT id FROM %2)").arg(index, stale))
            || !exec(QStringLiteral("INSERT INTO %1(rowid, %2) SELECT id, %2 FROM %3 WHERE id IN (SELECT id FROM %4)")
                         .arg(index, QLatin1String(entry.columns), QLatin1String(entry.table), stale))
            || !exec(QStringLiteral("DELETE FROM %1").arg(stale)))
            return false;
    }
    return true;
}

} // namespace pk::catalog
