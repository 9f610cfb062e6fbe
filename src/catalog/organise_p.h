// Private helpers that collections and keywords share: which of a list of
// ids are photos, and the keyword row reader. Included only by catalog code.
#pragma once

#include "catalog/catalogtypes.h"
#include "catalog/keywordrecord.h"

class QSqlQuery;

namespace pk::catalog {

class CatalogPrivate;

// The ids that have a photos row, in the order given (chunks of at most 500
// ids a statement). A failing statement leaves its message in lastError and
// sets *ok false.
PhotoIds existingPhotos(const CatalogPrivate *d, const PhotoIds &ids, bool *ok = nullptr);

// The fixed keyword columns, read under the alias k; keywordFromQuery fills a
// record (without count) from columns 0 to 4 of the current row.
QString keywordColumns();
KeywordRecord keywordFromQuery(const QSqlQuery &query);

} // namespace pk::catalog
