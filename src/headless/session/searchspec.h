// A photo search: the JSON object with which a tool names photos by their
// properties (where to look, filters, order and paging) instead of by ids.
#pragma once

#include "catalog/query.h"

#include <QJsonObject>
#include <QString>

namespace pk::catalog {
class Catalog;
}

namespace pk::headless {

// The largest "limit" and "offset" a search spec accepts.
inline constexpr int kMaxSearchLimit = 1000000;
inline constexpr int kMaxSearchOffset = 100000000;

// Checks `spec` and turns it into a whole catalog query (source, filter,
// sort, direction, stack collapsing) plus a limit (0: no limit) and an
// offset; absent keys take the defaults (all photos, no filter, capture
// time ascending, stacks kept, 0, 0). Named folders, collections and
// keywords are looked up in `catalog`, which is only read; the query is not
// run. True writes query, limit and offset; false leaves all three as they
// were and stores the one message of the first failing step through
// `error` when it is not null.
bool parseSearch(const QJsonObject &spec, const catalog::Catalog &catalog, catalog::Query &query, int &limit,
                 int &offset, QString *error);

} // namespace pk::headless
