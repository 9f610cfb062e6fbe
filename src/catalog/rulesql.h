// Pieces of the filter-rule translation that stand on their own: the text
// match over columns and keywords, and reading a date rule's value into a
// half-open millisecond range. Included only by catalog code.
#pragma once

#include "catalog/querysql.h"

#include <QDate>

namespace pk::catalog {

// How a search text is matched: anywhere, at the start, or the whole text.
enum class TextMatchMode : int { Contains, Prefix, Exact };

// One search text against the columns and, when includeKeywords is set, the
// names and synonyms of the photo's keywords (and the keywords below a hit);
// the empty text matched whole names no keyword, as no name or synonym is
// empty, and with nothing left to compare the clause is "0". The text is
// escaped for LIKE and bound, never pasted into the SQL.
//
// With textIndex (the catalog has the text indexes of format 102), the rows
// that are compared are first narrowed to those whose indexed text holds
// every three-character piece of the search text (trigramQuery), which every
// row the comparisons accept does, and those the index lists as stale; the
// selected rows stay the same. The photo columns are narrowed only when each
// of them is indexed, and a text without pieces is not narrowed at all.
SqlClause textMatchClause(const QStringList &columns, bool includeKeywords, TextMatchMode mode,
                          const QString &text, bool textIndex = false);

// textMatchClause in its two halves: the comparisons of the photo columns (a
// condition over p; empty without columns) and the keyword match as a
// statement listing the ids of the photos it takes (empty without
// includeKeywords, and for the empty text in exact mode). narrowed tells
// that every half the text index can narrow is narrowed by it, so that
// neither half reads every photo.
struct TextMatchParts
{
    SqlClause columns;
    SqlClause keywordPhotos;
    bool narrowed = false;
};
TextMatchParts textMatchParts(const QStringList &columns, bool includeKeywords, TextMatchMode mode,
                              const QString &text, bool textIndex);
// The halves joined with OR, as textMatchClause gives them; "0" when both
// are empty.
SqlClause joinTextMatch(const TextMatchParts &parts);

// The text-index query that finds the rows holding every distinct
// three-character piece of text (at most the first 64 of them), each piece
// quoted: "bea" AND "eac" AND "ach". The index folds case as the comparisons
// do and further (every letter with a case), so it finds a row the
// comparisons accept. Empty when text has fewer than three characters, or a
// NUL or an unpaired surrogate, which are left to the comparisons alone.
QString trigramQuery(const QString &text);

// Reads a year ("2023"), a month ("2023-7"), a day ("2023-07-04"), an ISO date
// and time, or a date or date-time value into [start, end) in milliseconds.
// Periods are UTC days; with wallClock a date-time's clock reading counts as
// UTC (how capture times are stored). False when the value is no such date.
bool parseDateRange(const QVariant &value, bool wallClock, qint64 *start, qint64 *end);

// Milliseconds since the epoch of 00:00 UTC on the date.
qint64 utcDayStart(const QDate &date);

} // namespace pk::catalog
