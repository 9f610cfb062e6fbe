// The photo counts of many collections at once, for lists that show every
// collection with its count.
#pragma once

#include "catalog/catalogtypes.h"

#include <QHash>
#include <QList>

namespace pk::catalog {

class Catalog;

// Catalog::collectionPhotoCount of each id (0 for an id it cannot count,
// with the catalog's lastError set). One pass over the photos table counts
// every smart collection and every set that holds one; the others count
// their members through the membership index.
QHash<CollectionId, int> collectionPhotoCounts(const Catalog &catalog, const QList<CollectionId> &ids);

} // namespace pk::catalog
