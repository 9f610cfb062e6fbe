// Collections as the catalog hands them out: their kinds, the record of one
// collection, and the readers behind the catalog's collection reads.
#pragma once

#include "catalog/catalogtypes.h"
#include "catalog/query.h"

#include <QList>
#include <QString>

namespace pk::catalog {

class CatalogPrivate;

// The kind column of collections.
enum class CollectionKind : int {
    Set = 0,     // a collection set: holds other collections (never the Quick one), no photos
    Regular = 1, // photos in a custom order
    Smart = 2,   // no stored photos; its rules select them
    Quick = 3,   // the one Quick Collection of a catalog, at the top level
};

// One collection as the catalog returns it; a plain value. A record of a
// collection that does not exist (or could not be read) is the default one:
// callers test id to learn whether the collection exists.
struct CollectionRecord
{
    CollectionId id = 0;
    // The enclosing collection set; 0 at the top level.
    CollectionId parentId = 0;
    QString name;
    CollectionKind kind = CollectionKind::Regular;
    // The rules of a smart collection; an empty group for every other kind
    // and for stored text that is no rule group.
    RuleGroup rules;
    // False for a smart collection whose stored text does not read as a rule
    // group with a true verdict. `rules` then holds what could be read; a
    // query over the collection fails (it matches no photo) rather than
    // running the rest.
    bool rulesReadable = true;
    // Direct members (collection_photos rows); 0 for sets and smart collections.
    int photoCount = 0;
};

// Readers over the catalog's connection, without a Write. A failing statement
// gives the default record or an empty list and leaves the database's message
// in the catalog's last error.

// One collection; the default record when there is none.
CollectionRecord readCollection(const CatalogPrivate &d, CollectionId id);
// Every collection, the Quick Collection included, by name (ASCII case
// ignored), then id.
QList<CollectionRecord> readCollections(const CatalogPrivate &d);
// The collections that store the photo, ascending id.
QList<CollectionId> readCollectionsForPhoto(const CatalogPrivate &d, PhotoId photo);

} // namespace pk::catalog
