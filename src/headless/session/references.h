// Collections and keywords named the way a person names them: by id, by
// name, or for keywords by their "parent|child" path.
#pragma once

#include "catalog/catalogtypes.h"

#include <QJsonValue>
#include <QString>

namespace pk::catalog {
class Catalog;
}

namespace pk::headless {

// Both resolvers only read the catalog and never create anything. They
// return 0 on failure, never the id of a real row, and then store one
// message through `error` when it is not null. Names are compared whole and
// without regard to case; surrounding blanks are ignored.

// A number is a collection id (its whole part). Text is a collection name
// of any kind; "quick" and "quick_collection" name the Quick Collection
// when no collection bears that name. Several collections of the name fail
// with a message listing their ids.
catalog::CollectionId resolveCollection(const catalog::Catalog &catalog, const QJsonValue &value,
                                        QString *error);

// A number is a keyword id (its whole part). Text with "|" is a keyword
// path: the first keyword, in the catalog's order, whose full path matches.
// Other text is a keyword name; a name under several parents fails with a
// message listing their full paths.
qint64 resolveKeyword(const catalog::Catalog &catalog, const QJsonValue &value, QString *error);

} // namespace pk::headless
