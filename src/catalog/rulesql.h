// Pieces of the filter-rule translation that stand on their own: the text
// match over columns and keywords, and reading a date rule's value into a
// half-open millisecond range. Included only by catalog code.
#pragma once

#include "catalog/querysql.h"

#include <QDate>

namespace pk::catalog {

// How a search text is matched: anywhere, at the start, or the whole text.
enum class TextMatchMode { Contains, Prefix, Exact };

// One search text against the columns and, when includeKeywords is set, the
// names and synonyms of the photo's keywords (and the keywords below a hit).
// The text is escaped for LIKE and bound, never pasted into the SQL.
SqlClause textMatchClause(const QStringList &columns, bool includeKeywords, TextMatchMode mode,
                          const QString &text);

// Reads a year ("2023"), a month ("2023-7"), a day ("2023-07-04"), an ISO date
// and time, or a date or date-time value into [start, end) in milliseconds.
// Periods are UTC days; with wallClock a date-time's clock reading counts as
// UTC (how capture times are stored). False when the value is no such date.
bool parseDateRange(const QVariant &value, bool wallClock, qint64 *start, qint64 *end);

// Milliseconds since the epoch of 00:00 UTC on the date.
qint64 utcDayStart(const QDate &date);

} // namespace pk::catalog
