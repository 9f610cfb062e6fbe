// Filter bar columns: the distinct values of one field over the photos a
// library query yields, counted in one grouped statement per column; dates
// are grouped by day and folded into years, months and days here. A whole
// row of cascading columns reads the photos table once into a scratch table
// of the values it needs, and groups that instead; while a column lists every
// photo of the catalog, it is counted without the scratch table: a field with
// an index of its own (keywords, capture and edit dates, cameras, lenses)
// from that index alone, any other straight from the photos table. Those
// columns are independent reads and are counted at once: the small indexes
// on the catalog's own connection, the keyword assignments and the photos
// table each on a reader connection the catalog keeps.
#include "catalog/catalog.h"

#include "catalog/catalog_p.h"
#include "catalog/filtervalues.h"
#include "catalog/parallelreads_p.h"
#include "catalog/query.h"
#include "catalog/querysql.h"

#include <QDate>
#include <QHash>
#include <QLocale>
#include <QSqlQuery>

#include <limits>
#include <map>
#include <utility>
#include <vector>

namespace pk::catalog {

namespace {

// Milliseconds from 0001-01-01 to 1970-01-01 (proleptic Gregorian), and a day.
constexpr qint64 kEpochOffsetMs = 62135596800000;
constexpr qint64 kDayMs = 86400000;

// How the value and the label of a plain column's entry come from v.
enum class ValueForm { Text, Int, Flag, Kind, Bool, Real };

struct PlainColumn
{
    const char *expression;
    ValueForm form;
};

bool plainColumn(FilterField field, PlainColumn *column)
{
    switch (field) {
    case FilterField::Creator: *column = {"p.creator", ValueForm::Text}; return true;
    case FilterField::Rating: *column = {"p.rating", ValueForm::Int}; return true;
    case FilterField::Flag: *column = {"p.flag", ValueForm::Flag}; return true;
    case FilterField::Label: *column = {"p.label", ValueForm::Text}; return true;
    case FilterField::Kind: *column = {"(p.master_id != 0)", ValueForm::Kind}; return true;
    case FilterField::FileType: *column = {"p.file_type", ValueForm::Text}; return true;
    case FilterField::IsRaw: *column = {"(p.is_raw != 0)", ValueForm::Bool}; return true;
    case FilterField::Camera: *column = {"p.camera_model", ValueForm::Text}; return true;
    case FilterField::Lens: *column = {"p.lens", ValueForm::Text}; return true;
    case FilterField::Iso: *column = {"p.iso", ValueForm::Int}; return true;
    case FilterField::Aperture: *column = {"p.aperture", ValueForm::Real}; return true;
    case FilterField::ExposureTime: *column = {"p.exposure_time", ValueForm::Real}; return true;
    case FilterField::FocalLength: *column = {"p.focal_length", ValueForm::Real}; return true;
    case FilterField::HasAdjustments: *column = {"(p.has_adjustments != 0)", ValueForm::Bool}; return true;
    default: return false;
    }
}

const char *dateColumn(FilterField field)
{
    switch (field) {
    case FilterField::CaptureDate: return "p.capture_time";
    case FilterField::ImportDate: return "p.import_time";
    case FilterField::EditDate: return "p.edit_time";
    default: return nullptr;
    }
}

FilterValue plainEntry(const QVariant &v, ValueForm form, int count)
{
    FilterValue entry;
    entry.count = count;
    switch (form) {
    case ValueForm::Text:
        entry.value = v.toString();
        entry.label = v.toString();
        break;
    case ValueForm::Int:
        entry.value = v.toInt();
        entry.label = QString::number(v.toInt());
        break;
    case ValueForm::Flag: {
        const int flag = v.toInt();
        entry.value = flag;
        entry.label = flag >= 1   ? Catalog::tr("Pick")
                      : flag < 0 ? Catalog::tr("Rejected")
                                 : Catalog::tr("Unflagged");
        break;
    }
    case ValueForm::Kind: {
        const bool copy = v.toLongLong() != 0;
        entry.value = copy ? QStringLiteral("virtual_copy") : QStringLiteral("original");
        entry.label = copy ? Catalog::tr("Virtual Copy") : Catalog::tr("Original");
        break;
    }
    case ValueForm::Bool: {
        const bool yes = v.toLongLong() != 0;
        entry.value = yes;
        entry.label = yes ? Catalog::tr("Yes") : Catalog::tr("No");
        break;
    }
    case ValueForm::Real:
        entry.value = v.toDouble();
        entry.label = QString::number(v.toDouble(), 'g', 6);
        break;
    }
    return entry;
}

// The calendar date of a day number counted from 0001-01-01; invalid for a
// value that is not a whole day on or after that date (a stored time far
// outside the calendar comes back from SQLite as a real number).
QDate dateOfDay(const QVariant &day)
{
    const int type = day.typeId();
    if (type != QMetaType::LongLong && type != QMetaType::Int)
        return QDate();
    const qint64 days = day.toLongLong();
    if (days < 0)
        return QDate();
    return QDate(1, 1, 1).addDays(days);
}

// How a field's column is read: a plain value, a day number, or the
// keywords of each photo.
enum class ColumnKind { Plain, Date, Keyword };

struct ColumnRead
{
    ColumnKind kind = ColumnKind::Plain;
    // The value over the photos row p: the plain expression, or the day
    // number of the date column (the keyword column reads p.id).
    QString expression;
    ValueForm form = ValueForm::Text;
    // The text columns compare without case (their declared collation); their
    // values must be counted and sorted the same way.
    bool noCase = false;
};

bool columnRead(FilterField field, ColumnRead *read)
{
    if (field == FilterField::Keyword) {
        read->kind = ColumnKind::Keyword;
        read->expression = QStringLiteral("p.id");
        return true;
    }
    if (const char *date = dateColumn(field)) {
        read->kind = ColumnKind::Date;
        read->expression = QStringLiteral("(%1 + %2) / %3").arg(QLatin1String(date)).arg(kEpochOffsetMs).arg(kDayMs);
        return true;
    }
    PlainColumn plain{};
    if (!plainColumn(field, &plain))
        return false;
    read->kind = ColumnKind::Plain;
    read->expression = QLatin1String(plain.expression);
    read->form = plain.form;
    read->noCase = plain.form == ValueForm::Text;
    return true;
}

// The entries of a plain column from rows of (value, count).
QList<FilterValue> plainValues(const CatalogPrivate *d, QSqlQuery &statement, ValueForm form)
{
    QList<FilterValue> result;
    while (d->nextRow(statement))
        result.append(plainEntry(statement.value(0), form, statement.value(1).toInt()));
    return result;
}

// Photo counts by calendar day, and the photos whose day is outside the
// calendar.
struct DayCounts
{
    std::map<int, std::map<int, std::map<int, int>>> years;
    int undated = 0;

    void add(const QVariant &dayNumber, int count)
    {
        const QDate day = dateOfDay(dayNumber);
        if (!day.isValid()) {
            undated += count;
            return;
        }
        years[day.year()][day.month()][day.day()] += count;
    }

    // Rows of (day number, count); a row counting no photo adds nothing.
    void addRows(const CatalogPrivate *d, QSqlQuery &statement)
    {
        while (d->nextRow(statement)) {
            if (const int count = statement.value(1).toInt(); count > 0)
                add(statement.value(0), count);
        }
    }
};

// The year, month and day tree of a date column; days outside the calendar
// come last as one Unknown entry.
QList<FilterValue> dateValues(const DayCounts &counts)
{
    QList<FilterValue> result;
    const auto &years = counts.years;
    const int undated = counts.undated;
    const QLocale locale;
    for (const auto &[year, months] : years) {
        FilterValue yearEntry;
        const QString yearText = QStringLiteral("%1").arg(year, 4, 10, QLatin1Char('0'));
        yearEntry.value = yearText;
        yearEntry.label = yearText;
        for (const auto &[month, days] : months) {
            FilterValue monthEntry;
            const QString monthText = yearText + QStringLiteral("-%1").arg(month, 2, 10, QLatin1Char('0'));
            monthEntry.value = monthText;
            monthEntry.label = locale.standaloneMonthName(month, QLocale::LongFormat);
            for (const auto &[dayNumber, count] : days) {
                FilterValue dayEntry;
                const QString dayText = monthText + QStringLiteral("-%1").arg(dayNumber, 2, 10, QLatin1Char('0'));
                dayEntry.value = dayText;
                dayEntry.label = QString::number(dayNumber);
                dayEntry.count = count;
                monthEntry.count += count;
                monthEntry.children.append(std::move(dayEntry));
            }
            yearEntry.count += monthEntry.count;
            yearEntry.children.append(std::move(monthEntry));
        }
        result.append(std::move(yearEntry));
    }
    if (undated > 0) {
        FilterValue unknown;
        unknown.value = QString(QLatin1String(""));
        unknown.label = Catalog::tr("Unknown");
        unknown.count = undated;
        result.append(std::move(unknown));
    }
    return result;
}

// The date tree from rows of (day number, count).
QList<FilterValue> dateValues(const CatalogPrivate *d, QSqlQuery &statement)
{
    DayCounts counts;
    counts.addRows(d, statement);
    return dateValues(counts);
}

// The days of every photo's time in `column`, counted along the column's
// index rather than grouped: grouping sorts every photo by its day, while
// the index already holds the times in order. A walk steps from each day's
// first time to the next day's with one index seek and counts each day as
// one index range, so it costs a seek per day plus a step per photo. It
// takes the whole times from 0001-01-01 up to the largest whose day number
// the column's expression computes without overflow; the other times (none,
// earlier, later, or not a whole number) are grouped as before, and few
// catalogs hold any. A time stored as a fraction inside that span (which
// the catalog never writes) would not fall on a day, so its column is
// grouped as before. Returns false on a database error.
bool walkDays(const CatalogPrivate *d, const QString &column, const QString &dayOf, DayCounts *counts)
{
    const qint64 first = -kEpochOffsetMs;
    const qint64 last = std::numeric_limits<qint64>::max() - kEpochOffsetMs;
    const qint64 lastDay = (last + kEpochOffsetMs) / kDayMs;
    const QString span = QStringLiteral("%1 BETWEEN %2 AND %3").arg(column).arg(first).arg(last);

    QSqlQuery statement = d->newQuery();
    if (!d->runQuery(statement, QStringLiteral("SELECT COUNT(*) FROM photos WHERE %1 AND typeof(%2) != 'integer'")
                                    .arg(span, column)))
        return false;
    const bool fractions = d->nextRow(statement) && statement.value(0).toLongLong() != 0;
    statement = d->newQuery();
    if (fractions) {
        if (!d->runQuery(statement, QStringLiteral("SELECT %1 AS day, COUNT(*) FROM photos p GROUP BY day")
                                        .arg(dayOf)))
            return false;
        counts->addRows(d, statement);
        return true;
    }

    // A day's times run from its first millisecond to its last (the last
    // day's up to the span's end); the walk stops at the last day, past
    // which the next day's start would overflow.
    const auto dayStart = [](const QString &day) {
        return QStringLiteral("%1 * %2 - %3").arg(day).arg(kDayMs).arg(kEpochOffsetMs);
    };
    const auto firstDayFrom = [&column](const QString &where) {
        return QStringLiteral("SELECT CAST((MIN(%1) + %2) / %3 AS INTEGER) FROM photos WHERE %4")
            .arg(column)
            .arg(kEpochOffsetMs)
            .arg(kDayMs)
            .arg(where);
    };
    const QString next = QStringLiteral("%1 >= %2 AND %1 <= %3")
                             .arg(column, dayStart(QStringLiteral("(walk.day + 1)")))
                             .arg(last);
    const QString dayRange = QStringLiteral("%1 BETWEEN %2 AND %2 + %3 AND %1 <= %4")
                                 .arg(column, dayStart(QStringLiteral("walk.day")))
                                 .arg(kDayMs - 1)
                                 .arg(last);
    const QString walk = QStringLiteral("WITH RECURSIVE walk(day) AS (SELECT (%1) UNION ALL "
                                        "SELECT (%2) FROM walk WHERE walk.day < %3) "
                                        "SELECT walk.day, (SELECT COUNT(*) FROM photos WHERE %4) "
                                        "FROM walk WHERE walk.day IS NOT NULL")
                             .arg(firstDayFrom(span), firstDayFrom(next), QString::number(lastDay), dayRange);
    if (!d->runQuery(statement, walk))
        return false;
    counts->addRows(d, statement);

    // Every other time, read from the column's index as ranges: the photos
    // without one as one count, the few earlier or later ones grouped.
    statement = d->newQuery();
    if (!d->runQuery(statement,
                     QStringLiteral("SELECT %1 AS day, COUNT(*) FROM (SELECT %2 FROM photos WHERE %2 IS NULL) p "
                                    "UNION ALL "
                                    "SELECT %1 AS day, COUNT(*) FROM ("
                                    "SELECT %2 FROM photos WHERE %2 < %3 UNION ALL "
                                    "SELECT %2 FROM photos WHERE %2 > %4) p GROUP BY day")
                         .arg(dayOf, column)
                         .arg(first)
                         .arg(last)))
        return false;
    counts->addRows(d, statement);
    return true;
}

// The entries of a keyword column from rows of (keyword id, name, count).
QList<FilterValue> keywordValues(const CatalogPrivate *d, QSqlQuery &statement)
{
    QList<FilterValue> result;
    while (d->nextRow(statement)) {
        FilterValue entry;
        entry.value = statement.value(0).toLongLong();
        entry.label = statement.value(1).toString();
        entry.count = statement.value(2).toInt();
        result.append(std::move(entry));
    }
    return result;
}

// The keyword statement over a table of photo ids (the column `id` of
// `rows`, filtered by `where`). CROSS JOIN keeps the photos outermost: they
// are read in their stored order and each one's keywords come from the
// assignment table's primary key. Led by the keyword index, SQLite would
// fetch the photo of every assignment at random, which on a large catalog
// reads its pages many times over. Counting keyword ids first leaves the
// names to one lookup per keyword.
QString keywordStatement(const QString &rows, const QString &id, const QString &where)
{
    return QStringLiteral("SELECT k.id, k.name, c.n FROM ("
                          "SELECT pk.keyword_id AS kid, COUNT(*) AS n FROM %1 "
                          "CROSS JOIN photo_keywords pk ON pk.photo_id = %2 WHERE %3 "
                          "GROUP BY pk.keyword_id) c "
                          "JOIN keywords k ON k.id = c.kid ORDER BY k.name, k.id")
        .arg(rows, id, where);
}

// Whether a column over every photo of the catalog can be counted from an
// index alone: the keyword index, or an index on the column's one field
// (the date columns walk the index's times day by day). Such a column reads
// no photo row at all.
bool countedByIndex(FilterField field)
{
    switch (field) {
    case FilterField::Keyword:
    case FilterField::CaptureDate:
    case FilterField::EditDate:
    case FilterField::Camera:
    case FilterField::Lens:
        return true;
    default:
        return false;
    }
}

// Whether a query yields every photo of the catalog: all photos, no rule,
// stacks shown open. A group without rules or groups passes every photo
// whatever its match mode.
bool yieldsEveryPhoto(const Query &query)
{
    return query.kind == SourceKind::AllPhotos && query.filter.rules.isEmpty() && query.filter.groups.isEmpty()
           && !query.collapseStacks;
}

QString noColumnMessage(FilterField field)
{
    return Catalog::tr("There are no filter column values for \"%1\".").arg(filterFieldName(field));
}

// The scratch tables of a row of columns, in the connection's own temporary
// store. The rows table holds the matching photos' ids, the values the
// columns list (v0, v1, ...) and the outcome of each selection (s0, s1,
// ...). Its columns have no declared type, so that values keep the storage
// class their expression gives them (a day outside the calendar stays a real
// number).
//
// A column is counted into a table keyed by its value, one row a value:
// each photo finds its value's row and adds one. Grouping the photos with
// GROUP BY would sort every one of them, which on a large catalog costs
// several times more than the lookups; the few counted values are then
// sorted for display. Text values are keyed without case, as the text
// columns of the photos table compare; values without a key (NULL) each get
// a row and are summed when read.
//
// The tables are made once per connection and emptied before and after each
// use rather than dropped: SQLite refuses to drop a table while any statement
// of the connection is still reading, and a photo list may hold one open.
const QString kRowsTable = QStringLiteral("temp.filter_column_rows");
const QString kValueCounts = QStringLiteral("temp.filter_value_counts");
const QString kTextCounts = QStringLiteral("temp.filter_text_counts");
const QString kKeywordCounts = QStringLiteral("temp.filter_keyword_counts");
constexpr int kRowSlots = 16;

// Makes the scratch tables on connection d where they are missing.
bool createScratchTables(const CatalogPrivate *d)
{
    QStringList columns{QStringLiteral("id")};
    for (int i = 0; i < kRowSlots; ++i)
        columns << QStringLiteral("v%1").arg(i);
    for (int i = 0; i < kRowSlots; ++i)
        columns << QStringLiteral("s%1").arg(i);
    const QString create = QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2)");
    return d->exec(create.arg(kRowsTable, columns.join(QLatin1String(", "))))
           && d->exec(create.arg(kValueCounts, QStringLiteral("v PRIMARY KEY, n INTEGER NOT NULL")))
           && d->exec(create.arg(kTextCounts, QStringLiteral("v COLLATE NOCASE PRIMARY KEY, n INTEGER NOT NULL")))
           && d->exec(create.arg(kKeywordCounts, QStringLiteral("v INTEGER PRIMARY KEY, n INTEGER NOT NULL")));
}

// The scratch tables of connection d, the rows table empty.
bool prepareScratchTables(const CatalogPrivate *d)
{
    return createScratchTables(d) && d->exec(QStringLiteral("DELETE FROM %1").arg(kRowsTable));
}

// Counts `value` over the rows that pass `where` into `counts`, emptied
// first. Values that share a key (3 and 3.0, or texts that differ in case)
// are shown as the first of them read; GROUP BY over the photos shows one of
// them too, which one depending on its sort. The WHERE clause is always
// there: it tells SQLite's parser that the ON CONFLICT belongs to the
// insert, not to a join.
bool countInto(const CatalogPrivate *d, const QString &counts, const QString &value, const QString &from,
               const QString &where)
{
    return d->exec(QStringLiteral("DELETE FROM %1").arg(counts))
           && d->exec(QStringLiteral("INSERT INTO %1 (v, n) SELECT %2, 1 FROM %3 WHERE %4 "
                                     "ON CONFLICT(v) DO UPDATE SET n = n + 1")
                          .arg(counts, value, from, where));
}

// The values of a column that lists every photo of the catalog, counted
// through connection d and its own scratch tables, made when missing (the
// rows table is left as it is). The keyword index gives each keyword's
// photos in keyword order (an assignment always names a photo of the
// catalog), and a field's own index its values in order. Any other field is counted straight from the photos table, which
// costs less than copying every photo into the scratch table. Returns false
// on a database error, with d's lastError.
bool everyPhotoValues(const CatalogPrivate *d, FilterField field, const ColumnRead &read, QList<FilterValue> *values)
{
    if (!createScratchTables(d))
        return false;
    QSqlQuery statement = d->newQuery();
    if (!countedByIndex(field)) {
        const QString &counts = read.noCase ? kTextCounts : kValueCounts;
        if (!countInto(d, counts, QLatin1Char('+') + read.expression, QStringLiteral("photos p"), QStringLiteral("1"))
            || !d->runQuery(statement, QStringLiteral("SELECT v, SUM(n) FROM %1 GROUP BY v ORDER BY v").arg(counts)))
            return false;
        *values = read.kind == ColumnKind::Date ? dateValues(d, statement) : plainValues(d, statement, read.form);
        return true;
    }
    if (read.kind == ColumnKind::Keyword) {
        if (!d->exec(QStringLiteral("DELETE FROM %1").arg(kKeywordCounts))
            || !d->exec(QStringLiteral("INSERT INTO %1 (v, n) SELECT keyword_id, COUNT(*) "
                                       "FROM photo_keywords GROUP BY keyword_id")
                            .arg(kKeywordCounts))
            || !d->runQuery(statement, QStringLiteral("SELECT k.id, k.name, c.n FROM %1 c "
                                                      "JOIN keywords k ON k.id = c.v ORDER BY k.name, k.id")
                                           .arg(kKeywordCounts)))
            return false;
        *values = keywordValues(d, statement);
        return true;
    }
    if (read.kind == ColumnKind::Date) {
        DayCounts days;
        if (!walkDays(d, QLatin1String(dateColumn(field)).mid(2), read.expression, &days))
            return false;
        *values = dateValues(days);
        return true;
    }
    if (!d->runQuery(statement, QStringLiteral("SELECT %1 AS v, COUNT(*) FROM photos p GROUP BY v ORDER BY v")
                                    .arg(read.expression)))
        return false;
    *values = plainValues(d, statement, read.form);
    return true;
}

} // namespace

QList<FilterValue> Catalog::filterColumnValues(const Query &query, FilterField field) const
{
    QList<FilterValue> result;
    Query counted = query;
    counted.sort = SortKey::CaptureTime;

    const QuerySql sql = buildQuerySql(d.get(), counted);
    if (!sql.ok)
        return result;
    ColumnRead read;
    if (!columnRead(field, &read)) {
        d->lastError = noColumnMessage(field);
        return result;
    }

    QSqlQuery statement = d->newQuery();
    switch (read.kind) {
    case ColumnKind::Keyword:
        if (!d->runQuery(statement, keywordStatement(QStringLiteral("photos p"), QStringLiteral("p.id"), sql.where),
                         sql.whereValues))
            return result;
        return keywordValues(d.get(), statement);
    case ColumnKind::Date:
        if (!d->runQuery(statement,
                         QStringLiteral("SELECT %1 AS day, COUNT(*) FROM photos p WHERE %2 GROUP BY day ORDER BY day")
                             .arg(read.expression, sql.where),
                         sql.whereValues))
            return result;
        return dateValues(d.get(), statement);
    case ColumnKind::Plain:
        // The unary plus keeps the column's collation but not its index:
        // led by the index, SQLite would visit the photos in value order,
        // one random row fetch each, rather than read the table once.
        if (!d->runQuery(statement,
                         QStringLiteral("SELECT +%1 AS v, COUNT(*) FROM photos p WHERE %2 GROUP BY v ORDER BY v")
                             .arg(read.expression, sql.where),
                         sql.whereValues))
            return result;
        return plainValues(d.get(), statement, read.form);
    }
    return result;
}

QList<FilterColumnResult> filterColumnsValues(const Catalog &catalog, const Query &query,
                                              const QList<FilterColumnRequest> &columns)
{
    const CatalogPrivate *d = CatalogPrivate::get(&catalog);
    QList<FilterColumnResult> result(columns.size());
    Query counted = query;
    counted.sort = SortKey::CaptureTime;
    const QuerySql sql = buildQuerySql(d, counted);
    if (!sql.ok || columns.isEmpty())
        return result;

    // While the query yields every photo, the columns up to the first
    // selection list every photo too; they skip the scratch table, which is
    // filled only for the columns after a selection.
    qsizetype wholeCatalog = -1;
    if (yieldsEveryPhoto(counted)) {
        wholeCatalog = columns.size() - 1;
        for (qsizetype i = 0; i + 1 < columns.size(); ++i) {
            const RuleGroup &selection = columns[i].selection;
            if (!selection.rules.isEmpty() || !selection.groups.isEmpty()) {
                wholeCatalog = i;
                break;
            }
        }
    }

    // Each distinct value expression gets one value slot.
    QStringList slots{QStringLiteral("id")};
    QStringList selected{QStringLiteral("p.id")};
    QVariantList selectValues;
    QList<ColumnRead> reads(columns.size());
    QList<bool> readable(columns.size(), false);
    QList<bool> overEveryPhoto(columns.size(), false);
    QList<QString> valueColumn(columns.size());
    QHash<QString, QString> valueSlots;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        readable[i] = columnRead(columns[i].field, &reads[i]);
        overEveryPhoto[i] = i <= wholeCatalog;
        if (!readable[i] || reads[i].kind == ColumnKind::Keyword || overEveryPhoto[i])
            continue;
        QString &slot = valueSlots[reads[i].expression];
        if (slot.isEmpty()) {
            slot = QStringLiteral("v%1").arg(valueSlots.size() - 1);
            slots << slot;
            selected << reads[i].expression;
        }
        valueColumn[i] = slot;
    }

    // Column i's photos pass the tests of the selections before it. A
    // selection that cannot be translated leaves the columns after it empty.
    QueryBuilder builder(d);
    QStringList tests;
    qsizetype usable = columns.size();
    QList<QString> where(columns.size());
    for (qsizetype i = 0; i < columns.size(); ++i) {
        where[i] = tests.isEmpty() ? QStringLiteral("1") : tests.join(QLatin1String(" AND "));
        const RuleGroup &selection = columns[i].selection;
        if (i + 1 == columns.size() || (selection.rules.isEmpty() && selection.groups.isEmpty()))
            continue;
        const SqlClause clause = builder.groupClause(selection, 1);
        if (!builder.ok) {
            usable = i + 1;
            break;
        }
        const QString test = QStringLiteral("s%1").arg(tests.size());
        slots << test;
        selected << QLatin1Char('(') + clause.sql + QLatin1Char(')');
        selectValues += clause.values;
        tests << test;
    }

    // A row wider than the scratch table (more columns than the bar ever
    // shows) is read column by column instead.
    if (valueSlots.size() > kRowSlots || tests.size() > kRowSlots) {
        Query limited = counted;
        for (qsizetype i = 0; i < columns.size(); ++i) {
            result[i].values = catalog.filterColumnValues(limited, columns[i].field);
            result[i].photoCount = catalog.count(limited);
            const RuleGroup &selection = columns[i].selection;
            if (!selection.rules.isEmpty() || !selection.groups.isEmpty())
                limited.filter.groups.append(selection);
        }
        return result;
    }

    bool needRows = false;
    for (qsizetype i = 0; i < usable; ++i)
        needRows = needRows || !overEveryPhoto[i];
    bool ok = prepareScratchTables(d)
              && (!needRows
                  || d->exec(QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM %4 WHERE %5")
                                 .arg(kRowsTable, slots.join(QLatin1String(", ")),
                                      selected.join(QLatin1String(", ")), sql.from, sql.where),
                             selectValues + sql.fromValues + sql.whereValues));
    int photoTotal = -1;

    // The columns over every photo (a leading run of the row) are
    // independent reads of committed rows: they are counted at once, each
    // on a connection of its own. Their results are taken in column order
    // up to the first that failed; the columns after it stay empty, as when
    // they are counted one after another.
    if (ok) {
        QList<qsizetype> counted;
        for (qsizetype i = 0; i < usable; ++i) {
            if (overEveryPhoto[i] && readable[i])
                counted.append(i);
        }
        std::vector<QList<FilterValue>> values(size_t(counted.size()));
        QList<ReadJob> jobs;
        jobs.reserve(counted.size());
        for (qsizetype k = 0; k < counted.size(); ++k) {
            const FilterField field = columns[counted[k]].field;
            const ColumnRead read = reads[counted[k]];
            QList<FilterValue> *into = &values[size_t(k)];
            // The date, camera and lens indexes are small and stay in the
            // catalog connection's cache from one count to the next; the
            // whole photos table (a field without an index) and the keyword
            // assignments (one index entry per keyword of each photo) are
            // read from end to end, each on a connection of its own.
            const bool small = countedByIndex(field) && read.kind != ColumnKind::Keyword;
            jobs.append({[field, read, into](const CatalogPrivate *connection) {
                             return everyPhotoValues(connection, field, read, into);
                         },
                         small});
        }
        const QList<ReadOutcome> outcomes = runReadsAtOnce(d, jobs);
        for (qsizetype k = 0; ok && k < counted.size(); ++k) {
            const qsizetype i = counted[k];
            ok = outcomes[k].ok;
            if (!ok) {
                d->lastError = outcomes[k].error;
                break;
            }
            result[i].values = std::move(values[size_t(k)]);
            // A plain or date column over every photo counts each photo
            // once, so its counts add up to the catalog's photos.
            if (photoTotal < 0 && reads[i].kind != ColumnKind::Keyword) {
                photoTotal = 0;
                for (const FilterValue &value : std::as_const(result[i].values))
                    photoTotal += value.count;
            }
        }
    }

    for (qsizetype i = 0; ok && i < usable; ++i) {
        if (overEveryPhoto[i])
            continue;
        FilterColumnResult &column = result[i];
        QSqlQuery statement = d->newQuery();
        column.photoCount =
            d->queryValue(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(kRowsTable, where[i]), {}, 0).toInt();
        if (!readable[i])
            continue;
        switch (reads[i].kind) {
        case ColumnKind::Keyword:
            ok = countInto(d, kKeywordCounts, QStringLiteral("pk.keyword_id"),
                           kRowsTable + QStringLiteral(" r CROSS JOIN photo_keywords pk ON pk.photo_id = r.id"),
                           where[i])
                 && d->runQuery(statement, QStringLiteral("SELECT k.id, k.name, c.n FROM %1 c "
                                                          "JOIN keywords k ON k.id = c.v ORDER BY k.name, k.id")
                                               .arg(kKeywordCounts));
            if (ok)
                column.values = keywordValues(d, statement);
            break;
        case ColumnKind::Date:
        case ColumnKind::Plain: {
            const QString &counts = reads[i].noCase ? kTextCounts : kValueCounts;
            ok = countInto(d, counts, valueColumn[i], kRowsTable, where[i])
                 && d->runQuery(statement,
                                QStringLiteral("SELECT v, SUM(n) FROM %1 GROUP BY v ORDER BY v").arg(counts));
            if (ok)
                column.values = reads[i].kind == ColumnKind::Date ? dateValues(d, statement)
                                                                  : plainValues(d, statement, reads[i].form);
            break;
        }
        }
    }

    // The columns over every photo list the whole catalog; a row of keyword
    // columns alone (or one that failed) has it counted, keeping the error.
    for (qsizetype i = 0; i < usable; ++i) {
        if (!overEveryPhoto[i])
            continue;
        if (photoTotal < 0) {
            const QString error = d->lastError;
            photoTotal = d->queryValue(QStringLiteral("SELECT COUNT(*) FROM photos"), {}, 0).toInt();
            d->lastError = error;
        }
        result[i].photoCount = photoTotal;
    }

    // The first problem, in column order, is the one reported; emptying the
    // scratch table must not hide it.
    QString problem;
    for (qsizetype i = 0; i < usable && problem.isEmpty(); ++i) {
        if (!readable[i])
            problem = noColumnMessage(columns[i].field);
    }
    if (problem.isEmpty())
        problem = builder.ok ? d->lastError : builder.error;
    for (const QString &table : {kRowsTable, kValueCounts, kTextCounts, kKeywordCounts})
        d->exec(QStringLiteral("DELETE FROM %1").arg(table));
    d->lastError = problem;
    return result;
}

} // namespace pk::catalog
