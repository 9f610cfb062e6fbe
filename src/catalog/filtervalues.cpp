// Filter bar columns: the distinct values of one field over the photos a
// library query yields, counted in one grouped statement per column; dates
// are grouped by day and folded into years, months and days here.
#include "catalog/catalog.h"

#include "catalog/catalog_p.h"
#include "catalog/filtervalues.h"
#include "catalog/query.h"
#include "catalog/querysql.h"

#include <QDate>
#include <QLocale>
#include <QSqlQuery>

#include <map>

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

} // namespace

QList<FilterValue> Catalog::filterColumnValues(const Query &query, FilterField field) const
{
    QList<FilterValue> result;
    Query counted = query;
    counted.sort = SortKey::CaptureTime;

    const QuerySql sql = buildQuerySql(d.get(), counted);
    if (!sql.ok)
        return result;
    PlainColumn plain{};
    const char *date = dateColumn(field);
    const bool keyword = field == FilterField::Keyword;
    if (!keyword && !date && !plainColumn(field, &plain)) {
        d->lastError = tr("There are no filter column values for \"%1\".").arg(filterFieldName(field));
        return result;
    }

    QSqlQuery statement = d->newQuery();
    if (keyword) {
        if (!d->runQuery(statement,
                         // CROSS JOIN keeps the photos outermost: they are read in
                         // their stored order and each one's keywords come from the
                         // assignment table's primary key. Led by the keyword index,
                         // SQLite would fetch the photo of every assignment at random,
                         // which on a large catalog reads its pages many times over.
                         // Counting keyword ids first leaves the names to one lookup
                         // per keyword.
                         QStringLiteral("SELECT k.id, k.name, c.n FROM ("
                                        "SELECT pk.keyword_id AS kid, COUNT(*) AS n FROM photos p "
                                        "CROSS JOIN photo_keywords pk ON pk.photo_id = p.id WHERE %1 "
                                        "GROUP BY pk.keyword_id) c "
                                        "JOIN keywords k ON k.id = c.kid ORDER BY k.name, k.id")
                             .arg(sql.where),
                         sql.whereValues))
            return result;
        while (d->nextRow(statement)) {
            FilterValue entry;
            entry.value = statement.value(0).toLongLong();
            entry.label = statement.value(1).toString();
            entry.count = statement.value(2).toInt();
            result.append(std::move(entry));
        }
        return result;
    }

    if (date) {
        if (!d->runQuery(statement,
                         QStringLiteral("SELECT (%1 + %2) / %3 AS day, COUNT(*) FROM photos p WHERE %4 "
                                        "GROUP BY day ORDER BY day")
                             .arg(QLatin1String(date))
                             .arg(kEpochOffsetMs)
                             .arg(kDayMs)
                             .arg(sql.where),
                         sql.whereValues))
            return result;
        std::map<int, std::map<int, std::map<int, int>>> years;
        int undated = 0;
        while (d->nextRow(statement)) {
            const int count = statement.value(1).toInt();
            const QDate day = dateOfDay(statement.value(0));
            if (!day.isValid()) {
                undated += count;
                continue;
            }
            years[day.year()][day.month()][day.day()] += count;
        }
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
                    const QString dayText =
                        monthText + QStringLiteral("-%1").arg(dayNumber, 2, 10, QLatin1Char('0'));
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
            unknown.label = tr("Unknown");
            unknown.count = undated;
            result.append(std::move(unknown));
        }
        return result;
    }

    if (!d->runQuery(statement,
                     QStringLiteral("SELECT %1 AS v, COUNT(*) FROM photos p WHERE %2 GROUP BY v ORDER BY v")
                         .arg(QLatin1String(plain.expression), sql.where),
                     sql.whereValues))
        return result;
    while (d->nextRow(statement))
        result.append(plainEntry(statement.value(0), plain.form, statement.value(1).toInt()));
    return result;
}

} // namespace pk::catalog
