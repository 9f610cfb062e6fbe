// Private helpers that collections and keywords share: which of a list of
// ids are photos, the links of photos to a collection or keyword, and the
// keyword row reader. Included only by catalog code.
#pragma once

#include "catalog/catalogtypes.h"
#include "catalog/keywordrecord.h"

class QSqlQuery;

namespace pk::catalog {

class CatalogPrivate;
class Write;

// The ids that have a photos row, in the order given (chunks of at most 500
// ids a statement). A failing statement leaves its message in lastError and
// sets *ok false.
PhotoIds existingPhotos(const CatalogPrivate *d, const PhotoIds &ids, bool *ok = nullptr);

// The tables that link photos to what holds them: collection_photos and
// photo_keywords.
enum class PhotoLink { Collection, Keyword };

// The photos among `photos` linked to owner (a collection or keyword id), in
// the order the database gives (chunks of at most 500 ids a statement). A
// failing statement leaves its message in lastError and sets *ok false.
PhotoIds linkedPhotos(const CatalogPrivate *d, PhotoLink link, qint64 owner, const PhotoIds &photos,
                      bool *ok = nullptr);
// Deletes the links of owner to `photos` inside w; false when a statement
// failed (its message in lastError).
bool unlinkPhotos(CatalogPrivate *d, Write &w, PhotoLink link, qint64 owner, const PhotoIds &photos);

// The fixed keyword columns, read under the alias k; keywordFromQuery fills a
// record (without count) from columns 0 to 4 of the current row.
QString keywordColumns();
KeywordRecord keywordFromQuery(const QSqlQuery &query);

} // namespace pk::catalog
