// The values of one filter bar column: each distinct value of a field over
// the photos of a query, with the text to show and the number of photos.
#pragma once

#include "catalog/query.h"

#include <QList>
#include <QString>
#include <QVariant>

namespace pk::catalog {

// One entry of a filter column; a plain value. The value has the form the
// rule of the same field accepts (keyword id, date text "yyyy", "yyyy-MM" or
// "yyyy-MM-dd", kind word, flag state, number or text). A year's or month's
// count is the sum of its children.
struct FilterValue
{
    QVariant value;
    QString label;
    int count = 0;
    // The months of a year, the days of a month; empty elsewhere.
    QList<FilterValue> children;
};

// One column of a row of cascading filter columns: the field it lists and
// the rules its selection stands for (a group without rules or groups when
// nothing is selected). A column lists the photos that pass the selections
// of the columns before it.
struct FilterColumnRequest
{
    FilterField field = FilterField::CaptureDate;
    RuleGroup selection;
};

// What one column of such a row lists: its values, as filterColumnValues
// gives them, and the number of photos it covers, each counted once however
// many values it has (a photo with three keywords counts once here).
struct FilterColumnResult
{
    QList<FilterValue> values;
    int photoCount = 0;
};

class Catalog;

// A row of cascading filter columns at once: column i lists the photos of
// query that also pass the selections of columns 0..i-1, as
// Catalog::filterColumnValues would with those selections added to query's
// filter, and counts them. The photos table is read once for the whole row.
// Called on the catalog's thread, which waits while the leading columns
// over every photo are counted at once on reader connections of the
// catalog; with a write open, all is read through the catalog's connection.
// One result per column, in column order; a column whose field has no
// column, or that follows a selection that cannot be translated, comes back
// empty with the catalog's lastError set.
QList<FilterColumnResult> filterColumnsValues(const Catalog &catalog, const Query &query,
                                              const QList<FilterColumnRequest> &columns);

} // namespace pk::catalog
