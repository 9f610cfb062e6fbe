// The values of one filter bar column: each distinct value of a field over
// the photos of a query, with the text to show and the number of photos.
#pragma once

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

} // namespace pk::catalog
