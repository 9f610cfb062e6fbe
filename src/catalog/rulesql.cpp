// Filter rules to SQL conditions: the dispatch by field, text, number,
// yes/no, membership and date rules, the text match over columns and keyword
// names, and date ranges. Every rule value is bound to a placeholder; LIKE
// patterns are escaped so that "%", "_" and "\" in a value match themselves.
#include "catalog/rulesql.h"

#include "catalog/catalog.h"
#include "catalog/catalog_p.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <limits>

namespace pk::catalog {

namespace {

// The columns compared in this file count milliseconds, so day numbers and day spans are scaled by
// this before they are bound.
constexpr qint64 msPerDay = 86400000;

// A 64-bit id from a rule value; anything that is not a number reads as 0.
// Doubles are checked first: converting a NaN or an out-of-range double to an
// integer is undefined.
qint64 idFromValue(const QVariant &value)
{
    // Float and double values take this check first; whole numbers and number texts go straight to
    // toLongLong, which gives 0 for text that is no number.
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
        const double number = value.toDouble();
        // The limit sits just below 2^63, about 9.22e18, so a double that passes fits a qint64 on
        // either side of zero.
        if (!std::isfinite(number) || std::abs(number) >= 9.0e18)
            return 0;
    }
    return value.toLongLong();
}

// The value as an int, false when it is none; doubles are checked as above.
bool intFromValue(const QVariant &value, int *result)
{
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
        const double number = value.toDouble();
        // The bound lies inside the int range, which ends at 2147483647, so 2.1e9 is refused
        // although it would still fit.
        if (!std::isfinite(number) || std::abs(number) >= 2.0e9)
            return false;
    }
    // A failed conversion may still write 0 to *result, so callers may use it only after a true
    // return.
    bool ok = false;
    *result = value.toInt(&ok);
    return ok;
}

// Milliseconds of a date-time: with wallClock its clock reading counted as
// UTC, else its instant.
qint64 dateTimeMs(const QDateTime &time, bool wallClock)
{
    // 10:00 at +02:00 becomes 10:00 UTC here, while the plain instant below gives 08:00 UTC.
    // Dropping the zone lets a photo's clock time be compared without knowing where it was taken.
    if (wallClock)
        return QDateTime(time.date(), time.time(), QTimeZone::utc()).toMSecsSinceEpoch();
    return time.toMSecsSinceEpoch();
}

// The date patterns are built at first use and then shared by later calls. The anchors keep them
// apart: "2024-05" is no year, and a date followed by a time is no day.
const QRegularExpression &yearPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^(\\d{4})$"));
    return pattern;
}

const QRegularExpression &monthPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^(\\d{4})-(\\d{1,2})$"));
    return pattern;
}

const QRegularExpression &dayPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})$"));
    return pattern;
}

const QRegularExpression &whiteSpace()
{
    static const QRegularExpression pattern(QStringLiteral("\\s+"));
    return pattern;
}

// Turns two dates into the half-open range from the start of first up to, but not including, the
// start of next. Either date being invalid gives false with both outputs untouched, which is how a
// text such as "2023-02-30" is refused.
bool dayRange(const QDate &first, const QDate &next, qint64 *start, qint64 *end)
{
    if (!first.isValid() || !next.isValid())
        return false;
    *start = utcDayStart(first);
    *end = utcDayStart(next);
    return true;
}

} // namespace

// Milliseconds from the epoch to UTC midnight of the date, negative before 1970. For 1970-01-02
// the Julian day is 2440589, so days is 1 and the result 86400000. The date must be valid;
// dayRange checks that before it calls.
qint64 utcDayStart(const QDate &date)
{
    // Days of 1970-01-01 in the Julian day count. Dates that far from the
    // epoch that their milliseconds do not fit saturate instead of overflowing.
    constexpr qint64 epochJulianDay = 2440588;
    // The division rounds toward zero, so a day count within plus or minus limit can be multiplied
    // by msPerDay without overflow.
    constexpr qint64 limit = std::numeric_limits<qint64>::max() / msPerDay;
    const qint64 days = date.toJulianDay() - epochJulianDay;
    if (days > limit)
        return std::numeric_limits<qint64>::max();
    if (days < -limit)
        return std::numeric_limits<qint64>::min();
    return days * msPerDay;
}

// Reads a date value as the half-open range [start, end) that it covers: a year, a month, a day,
// or one millisecond for a moment in time. dateRule builds its comparisons from these two ends.
// Whole days, months and years are cut at UTC midnights whatever wallClock is; it matters only for
// moments. The outputs may be used only when the result is true.
bool parseDateRange(const QVariant &value, bool wallClock, qint64 *start, qint64 *end)
{
    // A moment becomes a range one millisecond long, so Equals can use the same two comparisons
    // for it as for a whole day.
    auto instant = [&](const QDateTime &time) {
        if (!time.isValid())
            return false;
        *start = dateTimeMs(time, wallClock);
        // The largest value has no successor: adding 1 below would overflow, so such a time is
        // refused.
        if (*start == std::numeric_limits<qint64>::max())
            return false;
        *end = *start + 1;
        return true;
    };
    if (value.typeId() == QMetaType::QDateTime)
        return instant(value.toDateTime());
    if (value.typeId() == QMetaType::QDate) {
        const QDate date = value.toDate();
        return dayRange(date, date.addDays(1), start, end);
    }

    // Texts are tried from the coarsest form to the finest, and the first pattern that fits
    // decides: "2024" is the whole year and never reaches the date-time parser at the end.
    const QString text = value.toString().trimmed();
    QRegularExpressionMatch match = yearPattern().match(text);
    if (match.hasMatch()) {
        const int year = match.captured(1).toInt();
        // "2024" gives 2024-01-01 up to 2025-01-01. There is no year 0 in QDate, so "0000" yields
        // an invalid date and is refused by dayRange.
        return dayRange(QDate(year, 1, 1), QDate(year + 1, 1, 1), start, end);
    }
    match = monthPattern().match(text);
    if (match.hasMatch()) {
        const int year = match.captured(1).toInt();
        const int month = match.captured(2).toInt();
        if (month < 1 || month > 12)
            return false;
        const QDate first(year, month, 1);
        // Adding a month to the first day takes care of month lengths and the turn of the year:
        // "2024-12" ends at 2025-01-01.
        return dayRange(first, first.addMonths(1), start, end);
    }
    // This form also takes one-digit months and days, such as "2024-5-1".
    match = dayPattern().match(text);
    if (match.hasMatch()) {
        const QDate day(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
        return dayRange(day, day.addDays(1), start, end);
    }
    QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!time.isValid())
        time = QDateTime::fromString(text, Qt::ISODate);
    // An invalid time, which is what a text in none of the forms ends up as, gives false here.
    return instant(time);
}

// Builds a full-text query from the overlapping three-character pieces of the text: "abcd" gives
// "abc" AND "bcd", each in double quotes. An empty result means the index cannot help, and
// textMatchParts then relies on the LIKE or equality tests alone. That happens for texts under
// three characters, a NUL character and unpaired surrogates.
QString trigramQuery(const QString &text)
{
    constexpr qsizetype kMaxPieces = 64;
    // Pieces are cut from code points, not UTF-16 units, since a character outside the basic plane
    // takes two units and a cut between them would leave broken text in a piece.
    QList<char32_t> points;
    points.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar unit = text.at(i);
        if (unit.isNull())
            return QString();
        if (!unit.isSurrogate()) {
            points.append(unit.unicode());
        } else if (unit.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            points.append(QChar::surrogateToUcs4(unit, text.at(i + 1)));
            // The low half of the pair has been used up, so the loop must step over it.
            ++i;
        } else {
            return QString();
        }
    }
    QStringList pieces;
    // Stopping at 64 pieces loses no match: leaving a piece out only lets more rows through the
    // index, and the exact test that goes with it still decides. With two characters the loop
    // never runs.
    for (qsizetype i = 0; i + 3 <= points.size() && pieces.size() < kMaxPieces; ++i) {
        QString piece = QString::fromUcs4(points.constData() + i, 3);
        // A quote inside a quoted phrase is written twice, so the piece a"b becomes "a""b" and
        // cannot end the phrase early.
        piece.replace(QLatin1Char('"'), QLatin1String("\"\""));
        piece = QLatin1Char('"') + piece + QLatin1Char('"');
        // Repeated pieces add nothing to an AND: "aaaa" gives "aaa" once.
        if (!pieces.contains(piece))
            pieces.append(piece);
    }
    // Holding every piece is necessary but not sufficient: a title "abc bcd" has both pieces of
    // "abcd" without containing it. The LIKE test must therefore stay beside the index lookup.
    return pieces.join(QLatin1String(" AND "));
}

// Builds the two halves of a text match separately: a condition over the photo columns, and a
// SELECT of the photos that carry a matching keyword. textMatch either joins them into one
// condition or hands them on to be gathered before the statement runs. Either half may be empty.
TextMatchParts textMatchParts(const QStringList &columns, bool includeKeywords, TextMatchMode mode,
                              const QString &text, bool textIndex)
{
    // The photo columns the text index holds.
    static const QStringList indexedColumns = {
        QStringLiteral("p.file_name"),    QStringLiteral("p.title"),
        QStringLiteral("p.caption"),      QStringLiteral("p.camera_make"),
        QStringLiteral("p.camera_model"), QStringLiteral("p.lens"),
    };
    TextMatchParts parts;
    const QString pieces = textIndex ? trigramQuery(text) : QString();
    const bool narrowColumns =
        !pieces.isEmpty() && !columns.isEmpty()
        && std::all_of(columns.cbegin(), columns.cend(),
                       [](const QString &column) { return indexedColumns.contains(column); });
    // With no columns, as in a rule over keywords alone, only the keyword lookup has to be
    // narrowed, so having pieces is enough.
    parts.narrowed = !pieces.isEmpty() && (columns.isEmpty() || narrowColumns);

    // The text 50% becomes 50\% here, and the Contains pattern built from it is %50\%%: the outer
    // signs are wildcards, the escaped one is a plain character.
    const QString escaped = likeEscape(text);
    const QString like = QStringLiteral(" LIKE ? ESCAPE '\\'");
    QStringList tests;
    SqlClause &clause = parts.columns;
    for (const QString &column : columns) {
        switch (mode) {
        case TextMatchMode::Exact:
            // Equality has no wildcards, so the text is bound unescaped. NOCASE ignores case for
            // ASCII letters only.
            tests.append(column + QLatin1String(" = ? COLLATE NOCASE"));
            clause.values.append(text);
            break;
        case TextMatchMode::Contains:
            tests.append(column + like);
            clause.values.append(QString(QLatin1Char('%') + escaped + QLatin1Char('%')));
            break;
        case TextMatchMode::Prefix:
            tests.append(column + like);
            clause.values.append(QString(escaped + QLatin1Char('%')));
            break;
        }
    }
    // The lookup and the tests are joined by AND, with the column tests in their own parentheses;
    // without those, AND would bind to the first test only and the others would run over every
    // photo.
    if (narrowColumns) {
        // The index first, with the rows it has not taken in yet: SQLite
        // then looks up only the rows they name.
        tests = QStringList{
            QStringLiteral("p.id IN (SELECT rowid FROM photos_text WHERE photos_text MATCH ? "
                           "UNION ALL SELECT id FROM photos_text_stale) AND (")
            + tests.join(QLatin1String(" OR ")) + QLatin1Char(')')};
        // The MATCH placeholder now comes first in the SQL, so its value has to move ahead of the
        // patterns already collected.
        clause.values.prepend(pieces);
    }
    clause.sql = tests.join(QLatin1String(" OR "));
    // Keyword names and synonyms are never empty, so the whole empty text
    // names no keyword. The synonym pattern would still take a keyword
    // without synonyms for one whose synonym is empty, and with it every
    // photo that carries such a keyword.
    if (includeKeywords && !(mode == TextMatchMode::Exact && text.isEmpty())) {
        // Synonyms are stored one a line; newlines on both sides let a
        // pattern anchor at the start or the end of one synonym.
        const QString names = QStringLiteral("name LIKE ? ESCAPE '\\' "
                                             "OR (char(10) || synonyms || char(10)) LIKE ? ESCAPE '\\'");
        // The same narrowing for keywords, with the rows the index has not taken in yet added by
        // the second SELECT.
        const QString hits = pieces.isEmpty()
            ? names
            : QStringLiteral("id IN (SELECT rowid FROM keywords_text WHERE keywords_text MATCH ? "
                             "UNION ALL SELECT id FROM keywords_text_stale) AND (")
                + names + QLatin1Char(')');
        SqlClause &keywords = parts.keywordPhotos;
        // Starts from the keywords that match and walks down through parent_id, so a photo tagged
        // only with a keyword below a matching one is found too. UNION rather than UNION ALL drops
        // keywords already reached, which also ends the walk if parent links form a loop.
        keywords.sql = QStringLiteral(
                           "SELECT pk.photo_id FROM photo_keywords pk WHERE pk.keyword_id IN "
                           "(WITH RECURSIVE hit(id) AS (SELECT id FROM keywords WHERE %1 "
                           "UNION SELECT k.id FROM keywords k JOIN hit ON k.parent_id = hit.id) SELECT id FROM hit)")
                           .arg(hits);
        // Value order follows the placeholders: the index query when there is one, then the
        // pattern for the name, then the one for the synonyms.
        if (!pieces.isEmpty())
            keywords.values.append(pieces);
        const QChar newline(10);
        switch (mode) {
        case TextMatchMode::Contains:
            keywords.values.append(QString(QLatin1Char('%') + escaped + QLatin1Char('%')));
            keywords.values.append(QString(QLatin1Char('%') + escaped + QLatin1Char('%')));
            break;
        case TextMatchMode::Prefix:
            keywords.values.append(QString(escaped + QLatin1Char('%')));
            // The newline marks the start of a synonym. For "sea" the pattern finds "seaside" on
            // the second line of a list, but not "undersea".
            keywords.values.append(QString(QLatin1Char('%') + newline + escaped + QLatin1Char('%')));
            break;
        case TextMatchMode::Exact:
            // LIKE without wildcards compares the whole name, still ignoring ASCII case.
            keywords.values.append(escaped);
            keywords.values.append(QString(QLatin1Char('%') + newline + escaped + newline + QLatin1Char('%')));
            break;
        }
    }
    return parts;
}

// Joins both halves into one condition over p, columns first, with the values in the same order.
// The column half may hold an AND from the index lookup; it needs no parentheses here, since AND
// binds tighter than OR.
SqlClause joinTextMatch(const TextMatchParts &parts)
{
    SqlClause clause = parts.columns;
    if (!parts.keywordPhotos.sql.isEmpty()) {
        if (!clause.sql.isEmpty())
            clause.sql += QLatin1String(" OR ");
        clause.sql += QLatin1String("p.id IN (") + parts.keywordPhotos.sql + QLatin1Char(')');
        clause.values += parts.keywordPhotos.values;
    }
    // No test at all: nothing can match.
    if (clause.sql.isEmpty())
        clause.sql = QStringLiteral("0");
    return clause;
}

SqlClause textMatchClause(const QStringList &columns, bool includeKeywords, TextMatchMode mode,
                          const QString &text, bool textIndex)
{
    return joinTextMatch(textMatchParts(columns, includeKeywords, mode, text, textIndex));
}

// Chooses where the match is worked out. Gathering the photos beforehand needs a place to put
// them, a rule that covers keywords and an index that narrows the search. After an earlier failure
// it is skipped as well, since the translation is discarded anyway.
SqlClause QueryBuilder::textMatch(const QStringList &columns, bool includeKeywords, TextMatchMode mode,
                                  const QString &text)
{
    const TextMatchParts parts = textMatchParts(columns, includeKeywords, mode, text, d->textIndex);
    if (photoSets == nullptr || !includeKeywords || !parts.narrowed || !ok)
        return joinTextMatch(parts);
    return gatheredTextMatch(parts);
}

SqlClause QueryBuilder::unsupportedRule(const Rule &rule)
{
    return fail(Catalog::tr("The filter rule \"%1 %2\" is not supported.")
                    .arg(filterFieldName(rule.field), filterOpName(rule.op)));
}

// Picks the column or test for the rule's field and leaves the operator to the helper for that
// type of value. depth is that of the group holding the rule and matters only for collection
// rules, which can lead back into further groups.
SqlClause QueryBuilder::ruleClause(const Rule &rule, int depth)
{
    // These columns are all in the indexedColumns list of textMatchParts. Adding one here that is
    // missing there turns the index off for the columns of every any-text rule.
    static const QStringList anyTextColumns = {
        QStringLiteral("p.file_name"),    QStringLiteral("p.title"),
        QStringLiteral("p.caption"),      QStringLiteral("p.camera_make"),
        QStringLiteral("p.camera_model"), QStringLiteral("p.lens"),
    };
    auto text = [&](const char *column) {
        return textRule(rule, {QString::fromLatin1(column)}, false);
    };
    auto number = [&](const char *column) { return numberRule(rule, QString::fromLatin1(column)); };
    auto yesNo = [&](const char *expression) {
        return booleanRule(rule, QString::fromLatin1(expression));
    };
    // Trimmed and in lower case, so " Picked " is read as "picked".
    auto word = [&]() { return rule.value.toString().trimmed().toLower(); };

    switch (rule.field) {
    case FilterField::AnyText:
        return textRule(rule, anyTextColumns, true);
    case FilterField::FileName:
        return text("p.file_name");
    case FilterField::Title:
        return text("p.title");
    case FilterField::Caption:
        return text("p.caption");
    case FilterField::Keywords:
        return textRule(rule, {}, true);
    case FilterField::Copyright:
        return text("p.copyright");
    case FilterField::Creator:
        return text("p.creator");
    case FilterField::Rating:
        return number("p.rating");
    case FilterField::Flag: {
        // Names are tried first, then a whole number from -1 to 1: the value 1 and the text "1"
        // both mean the same as "pick".
        const QString w = word();
        int state = 0;
        if (w == QLatin1String("pick") || w == QLatin1String("picked") || w == QLatin1String("flagged"))
            state = 1;
        else if (w == QLatin1String("rejected") || w == QLatin1String("reject"))
            state = -1;
        else if (w == QLatin1String("unflagged") || w == QLatin1String("none"))
            state = 0;
        else if (!intFromValue(rule.value, &state) || state < -1 || state > 1)
            return membershipRule(rule, fail(Catalog::tr("\"%1\" is not a flag state.")
                                                 .arg(rule.value.toString())));
        // An unknown value goes through membershipRule as a failed clause. Negating its "0" would
        // match every photo, but fail has already cleared ok, so buildQuerySql throws the text
        // away.
        return membershipRule(rule, {QStringLiteral("p.flag = ?"), {state}});
    }
    case FilterField::Label:
        return text("p.label");
    case FilterField::Kind: {
        const QString w = word();
        if (w == QLatin1String("original") || w == QLatin1String("master"))
            return membershipRule(rule, {QStringLiteral("p.master_id = 0"), {}});
        if (w == QLatin1String("virtual_copy") || w == QLatin1String("copy"))
            return membershipRule(rule, {QStringLiteral("p.master_id != 0"), {}});
        return membershipRule(rule, fail(Catalog::tr("\"%1\" is not a kind of photo.")
                                             .arg(rule.value.toString())));
    }
    case FilterField::FileType:
        return text("p.file_type");
    case FilterField::IsRaw:
        return yesNo("p.is_raw != 0");
    case FilterField::CaptureDate:
        return dateRule(rule, QStringLiteral("p.capture_time"), true);
    case FilterField::ImportDate:
        return dateRule(rule, QStringLiteral("p.import_time"), false);
    case FilterField::EditDate:
        return dateRule(rule, QStringLiteral("p.edit_time"), false);
    case FilterField::Camera:
        return text("p.camera_model");
    case FilterField::Lens:
        return text("p.lens");
    case FilterField::Iso:
        return number("p.iso");
    case FilterField::Aperture:
        return number("p.aperture");
    case FilterField::ExposureTime:
        return number("p.exposure_time");
    case FilterField::FocalLength:
        return number("p.focal_length");
    case FilterField::HasAdjustments:
        return yesNo("p.has_adjustments != 0");
    case FilterField::HasGps:
        return yesNo("p.has_gps != 0");
    case FilterField::Folder:
        // As a rule, a folder always includes the folders below it, and the keyword rule does the
        // same with keywords; the query's recursive setting applies only to its source.
        return membershipRule(rule, folderClause(idFromValue(rule.value), true));
    case FilterField::Collection:
        // The extra level is what stops a smart collection that names itself. From a filter at
        // depth 0 its clause is at 1 and its rules at 2, then 3 and 4, and so on; the clause at 13
        // exceeds maxQueryDepth and fails.
        return membershipRule(rule, collectionClause(idFromValue(rule.value), depth + 1));
    case FilterField::Keyword:
        return membershipRule(rule, keywordClause(idFromValue(rule.value), true));
    case FilterField::Missing:
        return yesNo("p.missing != 0");
    case FilterField::Aspect: {
        const QString w = word();
        if (w == QLatin1String("portrait"))
            return membershipRule(rule, {QStringLiteral("p.height > p.width"), {}});
        if (w == QLatin1String("landscape"))
            return membershipRule(rule, {QStringLiteral("p.width > p.height"), {}});
        if (w == QLatin1String("square"))
            return membershipRule(rule, {QStringLiteral("p.width = p.height"), {}});
        return membershipRule(rule, fail(Catalog::tr("\"%1\" is not an aspect.")
                                             .arg(rule.value.toString())));
    }
    }
    // Reached when the field is a number outside the enumeration.
    return unsupportedRule(rule);
}

// Yes/no membership knows only two operators. The clause is already built when the operator is
// checked, so if both are wrong the message about the value is the one kept.
SqlClause QueryBuilder::membershipRule(const Rule &rule, const SqlClause &clause)
{
    if (rule.op == FilterOp::Equals)
        return clause;
    if (rule.op == FilterOp::NotEquals)
        return negateClause(clause);
    return unsupportedRule(rule);
}

SqlClause QueryBuilder::booleanRule(const Rule &rule, const QString &expression)
{
    if (rule.op != FilterOp::Equals && rule.op != FilterOp::NotEquals)
        return unsupportedRule(rule);
    // A rule without a value asks for true, so "is raw, equals" alone finds the raw photos.
    const bool wanted = rule.value.isValid() ? rule.value.toBool() : true;
    // The two negations cancel out: "not equals false" has wanted false and the comparison false,
    // which are equal, so the plain expression is used.
    if (wanted == (rule.op == FilterOp::Equals))
        return {expression, {}};
    return {QLatin1String("NOT (") + expression + QLatin1Char(')'), {}};
}

// Compares one column with a number bound as a double. Number texts such as "400" are accepted as
// well, since QVariant converts them.
SqlClause QueryBuilder::numberRule(const Rule &rule, const QString &column)
{
    const QString field = filterFieldName(rule.field);
    const char *comparison = nullptr;
    switch (rule.op) {
    case FilterOp::Equals:
        comparison = " = ?";
        break;
    case FilterOp::NotEquals:
        comparison = " != ?";
        break;
    case FilterOp::Less:
        comparison = " < ?";
        break;
    case FilterOp::LessOrEqual:
        comparison = " <= ?";
        break;
    case FilterOp::Greater:
        comparison = " > ?";
        break;
    case FilterOp::GreaterOrEqual:
        comparison = " >= ?";
        break;
    case FilterOp::Between: {
        const QVariantList bounds = rule.value.toList();
        bool firstOk = false;
        bool secondOk = false;
        // A list of any other length leaves both flags false and ends in the message below,
        // without reading past its end.
        const double a = bounds.size() == 2 ? bounds[0].toDouble(&firstOk) : 0.0;
        const double b = bounds.size() == 2 ? bounds[1].toDouble(&secondOk) : 0.0;
        if (!firstOk || !secondOk)
            return fail(Catalog::tr("\"%1 between\" needs two numbers.").arg(field));
        // Both ends are included and their order does not matter: 800 and 200 give >= 200 AND <=
        // 800.
        return {column + QLatin1String(" >= ? AND ") + column + QLatin1String(" <= ?"),
                {std::min(a, b), std::max(a, b)}};
    }
    default:
        return unsupportedRule(rule);
    }
    // This local ok hides the builder's member of the same name; the failure is recorded by fail,
    // not by setting this one.
    bool ok = false;
    const double number = rule.value.toDouble(&ok);
    if (!ok)
        return fail(Catalog::tr("\"%1\" needs a number.").arg(field));
    return {column + QLatin1String(comparison), {number}};
}

// Text rules over the columns and, on request, keywords. A photo passes a match when at least one
// column or keyword does; the negated operators wrap that whole test, so they demand that none
// does.
SqlClause QueryBuilder::textRule(const Rule &rule, const QStringList &columns, bool includeKeywords)
{
    // A null text would be bound as NULL, which equals nothing; "no text" is
    // the empty text here. A list has no text: read as the empty text it
    // would match every photo.
    const QString text = emptyIfNull(rule.value.toString());
    // The two emptiness operators never look at the value, so a list there is no error.
    const bool readsText = rule.op == FilterOp::Contains || rule.op == FilterOp::ContainsAll
        || rule.op == FilterOp::NotContains || rule.op == FilterOp::StartsWith || rule.op == FilterOp::Equals
        || rule.op == FilterOp::NotEquals;
    if (readsText && rule.value.typeId() == QMetaType::QVariantList)
        return fail(Catalog::tr("\"%1\" needs text.").arg(filterFieldName(rule.field)));
    switch (rule.op) {
    case FilterOp::Contains:
        // Contains, ContainsAll, NotContains and StartsWith put no condition on the photos while
        // their text is empty. Equals and NotEquals do use the empty text, to find columns that
        // are or are not empty.
        if (text.isEmpty())
            return {QStringLiteral("1"), {}};
        return textMatch(columns, includeKeywords, TextMatchMode::Contains, text);
    case FilterOp::ContainsAll: {
        // Each word is matched on its own, so for "red barn" one word may be in the title and the
        // other in a keyword; Contains would need the phrase in one place.
        const QStringList words = text.split(whiteSpace(), Qt::SkipEmptyParts);
        if (words.isEmpty())
            return {QStringLiteral("1"), {}};
        SqlClause all;
        for (const QString &word : words) {
            const SqlClause one =
                textMatch(columns, includeKeywords, TextMatchMode::Contains, word);
            if (!all.sql.isEmpty())
                all.sql += QLatin1String(" AND ");
            all.sql += QLatin1Char('(') + one.sql + QLatin1Char(')');
            all.values += one.values;
        }
        return all;
    }
    case FilterOp::NotContains:
        if (text.isEmpty())
            return {QStringLiteral("1"), {}};
        return negateClause(
            textMatch(columns, includeKeywords, TextMatchMode::Contains, text));
    case FilterOp::StartsWith:
        if (text.isEmpty())
            return {QStringLiteral("1"), {}};
        return textMatch(columns, includeKeywords, TextMatchMode::Prefix, text);
    case FilterOp::Equals:
        return textMatch(columns, includeKeywords, TextMatchMode::Exact, text);
    case FilterOp::NotEquals:
        return negateClause(
            textMatch(columns, includeKeywords, TextMatchMode::Exact, text));
    case FilterOp::IsEmpty:
    case FilterOp::IsNotEmpty: {
        QStringList tests;
        for (const QString &column : columns)
            tests.append(column + QLatin1String(" = ''"));
        if (includeKeywords)
            tests.append(QStringLiteral(
                "NOT EXISTS (SELECT 1 FROM photo_keywords pk WHERE pk.photo_id = p.id)"));
        // All tests must hold for "is empty". Its negation therefore asks for at least one filled
        // column or one keyword, not for all of them to be filled.
        const SqlClause empty{tests.join(QLatin1String(" AND ")), {}};
        return rule.op == FilterOp::IsEmpty ? empty : negateClause(empty);
    }
    default:
        return unsupportedRule(rule);
    }
}

// Turns a date rule into comparisons on a millisecond column, where NULL means no date. wallClock
// must agree with how the column counts time: ruleClause sets it for the capture time, and leaves
// it off for import and edit times.
SqlClause QueryBuilder::dateRule(const Rule &rule, const QString &column, bool wallClock)
{
    const QString field = filterFieldName(rule.field);
    if (rule.op == FilterOp::IsEmpty)
        return {column + QLatin1String(" IS NULL"), {}};
    if (rule.op == FilterOp::IsNotEmpty)
        return {column + QLatin1String(" IS NOT NULL"), {}};

    if (rule.op == FilterOp::InLastDays) {
        bool ok = false;
        const double days = rule.value.toDouble(&ok);
        // NaN and infinities are no number of days (and would make the
        // bound's conversion to an integer undefined).
        if (!ok || !std::isfinite(days) || days < 0)
            return fail(Catalog::tr("\"%1 in the last\" needs a number of days.").arg(field));
        // The span is counted back from the present moment, not from midnight, and fractions work:
        // 1.5 days reaches back 129600000 ms. The moment is fixed when the SQL is built, and there
        // is no upper bound.
        const QDateTime now = QDateTime::currentDateTime();
        const qint64 nowMs = dateTimeMs(now, wallClock);
        // A span longer than the range of the column reaches back to its start.
        const double bound = double(nowMs) - days * double(msPerDay);
        // Converting a double below the qint64 range would be undefined, so the cut is made at
        // -9.2e18, just inside the minimum of about -9.22e18.
        const qint64 start = bound <= -9.2e18 ? std::numeric_limits<qint64>::min() : qint64(bound);
        return {column + QLatin1String(" >= ?"), {start}};
    }

    if (rule.op == FilterOp::Between) {
        const QVariantList bounds = rule.value.toList();
        qint64 start1 = 0, end1 = 0, start2 = 0, end2 = 0;
        if (bounds.size() != 2 || !parseDateRange(bounds[0], wallClock, &start1, &end1)
            || !parseDateRange(bounds[1], wallClock, &start2, &end2))
            return fail(Catalog::tr("\"%1\" needs a date.").arg(field));
        // Covers both dates in full, in either order: "2024-03" and "2023" select from 2023-01-01
        // up to, but not including, 2024-04-01.
        return {column + QLatin1String(" >= ? AND ") + column + QLatin1String(" < ?"),
                {std::min(start1, start2), std::max(end1, end2)}};
    }

    qint64 start = 0;
    qint64 end = 0;
    // The value is read before the operator is looked at, so an unreadable date is reported even
    // when the operator is unsupported too.
    if (!parseDateRange(rule.value, wallClock, &start, &end))
        return fail(Catalog::tr("\"%1\" needs a date.").arg(field));
    switch (rule.op) {
    case FilterOp::Equals:
        return {column + QLatin1String(" >= ? AND ") + column + QLatin1String(" < ?"), {start, end}};
    case FilterOp::NotEquals:
        // Comparisons with NULL are never true in SQL, so photos without a date need their own
        // test to count as "not on that date".
        return {QLatin1Char('(') + column + QLatin1String(" IS NULL OR ") + column + QLatin1String(" < ? OR ")
                    + column + QLatin1String(" >= ?)"),
                {start, end}};
    // The four comparisons treat the date as a whole span. For "2024", Less ends where the year
    // starts and LessOrEqual where it ends; Greater begins at 2025-01-01 and GreaterOrEqual at
    // 2024-01-01.
    case FilterOp::Less:
        return {column + QLatin1String(" < ?"), {start}};
    case FilterOp::LessOrEqual:
        return {column + QLatin1String(" < ?"), {end}};
    case FilterOp::Greater:
        return {column + QLatin1String(" >= ?"), {end}};
    case FilterOp::GreaterOrEqual:
        return {column + QLatin1String(" >= ?"), {start}};
    default:
        return unsupportedRule(rule);
    }
}

} // namespace pk::catalog
