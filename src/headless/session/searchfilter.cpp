// Translation of a search spec's filter keys into catalog rules. Every key
// has one message that stands for all of its faults, so an agent that got a
// key wrong learns the key's accepted forms in one reply.
#include "headless/session/searchfilter.h"

#include "headless/session/keygroups.h"
#include "headless/session/toolargs.h"
#include "headless/session/toolhelpers_p.h"
#include "headless/session/translate_p.h"

#include <QJsonArray>
#include <QRegularExpression>

#include <climits>
#include <cmath>

namespace pk::headless {

using catalog::FilterField;
using catalog::FilterOp;
using catalog::RuleGroup;

namespace {

// Turns the filter keys of a search spec into rules of one group. parseSearchFilter refuses
// unknown keys, then runs a chain of adders over the same object; an adder picks out its own key,
// adds nothing when it is absent, and otherwise checks the value before adding rules or storing a
// message. The chain stops at the first failure, and because the rules gather in a local group,
// the caller's group changes only on success. The word lists, key lists and date pattern near the
// top are built once and shared by these checks. isDateText and blankTextError also serve callers
// outside the chain.
QString quoted(const QString &key)
{
    return QLatin1Char('"') + key + QLatin1Char('"');
}

// Shared by the two places in addNumberRule that meet a value of the wrong type: the key's own
// value and a single operand inside a comparison object.
QString numberMessage(const QString &key)
{
    return headlessText("\"%1\" must be a number or a comparison such as {\">=\": 3} or {\"between\": [3, 5]}.")
        .arg(key);
}

QString dateMessage()
{
    return headlessText(
        "\"date\" must be \"YYYY\", \"YYYY-MM\", \"YYYY-MM-DD\" or an object with from / to / on / last_days.");
}

QString keywordsMessage()
{
    return headlessText("\"keywords\" must be a list of keyword names, e.g. [\"owl\"].");
}

const QRegularExpression &datePattern()
{
    // The optional parts are nested, so a part can appear only after the one before it: "2026",
    // "2026-05" and "2026-05-14T09:30" match, while "2026T09:30" does not. Seconds need minutes
    // and a fraction needs seconds, but a zone may follow either minutes or seconds. The anchors
    // refuse any text around the date.
    static const QRegularExpression pattern(QStringLiteral(
        R"(^\d{4}(-\d{2}(-\d{2}([T ]\d{2}:\d{2}(:\d{2}(\.\d+)?)?(Z|[+-]\d{2}:?\d{2})?)?)?)?$)"));
    return pattern;
}

const QStringList &flagWords()
{
    // addEnumRule compares lower-cased input with these words and joins them in this order for its
    // message, so new entries must be lower case.
    static const QStringList words{QStringLiteral("pick"), QStringLiteral("unflagged"), QStringLiteral("rejected")};
    return words;
}

const QStringList &kindWords()
{
    static const QStringList words{QStringLiteral("original"), QStringLiteral("virtual_copy")};
    return words;
}

const QStringList &aspectWords()
{
    static const QStringList words{QStringLiteral("portrait"), QStringLiteral("landscape"), QStringLiteral("square")};
    return words;
}

const QStringList &rawFilterKeys()
{
    // Serves both the top of a raw filter and its nested groups, which take the same three keys.
    static const QStringList keys{QStringLiteral("match"), QStringLiteral("rules"), QStringLiteral("groups")};
    return keys;
}

const QStringList &rawRuleKeys()
{
    static const QStringList keys{QStringLiteral("field"), QStringLiteral("op"), QStringLiteral("value")};
    return keys;
}

// Whether the nested groups and the rules of a raw filter name only their
// own keys. A misspelt key ("rule" for "rules") would otherwise leave an
// empty group, which matches every photo. Elements of the wrong type are
// left to the group reader, which refuses them.
bool nestedKeysKnown(const QJsonObject &group)
{
    for (const QJsonValue &rule : group.value(QLatin1String("rules")).toArray()) {
        // Only whether a message comes back matters here, so the name passed for it is empty;
        // addRawFilter answers with its own message for the whole key.
        if (rule.isObject() && !unknownKeyError(rule.toObject(), rawRuleKeys(), QString()).isEmpty())
            return false;
    }
    for (const QJsonValue &nested : group.value(QLatin1String("groups")).toArray()) {
        if (!nested.isObject())
            continue;
        // Checks the group's own keys first, then descends, so a misspelt key is found at whatever
        // depth it sits.
        if (!unknownKeyError(nested.toObject(), rawFilterKeys(), QString()).isEmpty()
            || !nestedKeysKnown(nested.toObject()))
            return false;
    }
    return true;
}

bool addLabelRule(const QJsonObject &object, RuleGroup &group, QString *error)
{
    const QJsonValue value = object.value(QLatin1String("label"));
    if (value.isUndefined())
        return true;
    if (!value.isString())
        return fail(error, headlessText("\"label\" must be a label name, or \"none\"."));
    const QString word = value.toString().trimmed().toLower();
    // Blank text means "no label" here, the same as "none", and does add a rule. That differs from
    // addTextRule, where blank text adds no condition.
    if (word.isEmpty() || word == QLatin1String("none"))
        group.addRule(FilterField::Label, FilterOp::IsEmpty);
    else
        group.addRule(FilterField::Label, FilterOp::Equals, word);
    return true;
}

bool addKeywordsRule(const QJsonObject &object, RuleGroup &group, QString *error)
{
    const QJsonValue value = object.value(QLatin1String("keywords"));
    if (value.isUndefined())
        return true;
    QJsonArray names;
    // A single name is wrapped into a list, so "owl" and ["owl"] take the same path below. Other
    // types leave the list empty and are refused together with [].
    if (value.isString())
        names.append(value);
    else if (value.isArray())
        names = value.toArray();
    if (names.isEmpty())
        return fail(error, keywordsMessage());
    // Names are gathered before any rule is added, so a bad element late in the list leaves the
    // group as it was.
    QStringList found;
    for (const QJsonValue &element : std::as_const(names)) {
        if (!element.isString())
            return fail(error, keywordsMessage());
        // A "parent|child" path names its last keyword; the catalog matches
        // that name anywhere in the tree, with its synonyms. A path with a
        // blank level ("nope|", "|owl", "a||b", or blank text) can name no
        // keyword, since names are never blank: it is refused rather than
        // read as some other path, so a selection is never wider than asked.
        const QStringList levels = element.toString().split(QLatin1Char('|'));
        for (const QString &level : levels) {
            if (level.trimmed().isEmpty())
                return fail(error, keywordsMessage());
        }
        // For "animals|birds|owl" the levels are three and only "owl" is kept; the upper levels
        // are checked for blanks but do not narrow the rule.
        found.append(levels.last().trimmed());
    }
    // One rule a name, in a group where all rules must hold: ["owl", "snow"] asks for photos that
    // match both keywords, not either.
    for (const QString &name : std::as_const(found))
        group.addRule(FilterField::Keywords, FilterOp::Equals, name);
    return true;
}

bool addFileTypeRule(const QJsonObject &object, RuleGroup &group, QString *error)
{
    const QJsonValue value = object.value(QLatin1String("file_type"));
    if (value.isUndefined())
        return true;
    // A value that is not text reads as an empty string here, so the type can be tested together
    // with blankness further down.
    QString type = value.toString().trimmed().toLower();
    // Lets ".JPG" and "jpg" mean the same. The dot goes before the comparison with "raw" and
    // "rendered", so ".raw" is also read as the raw class and not as an extension.
    if (type.startsWith(QLatin1Char('.')))
        type.remove(0, 1);
    // "." alone names no type: refused like blank text instead of matching nothing.
    if (!value.isString() || type.isEmpty())
        return fail(error, headlessText("\"file_type\" must be \"raw\", \"rendered\" or an extension such as \"jpg\"."));
    // These two words test the raw property of a photo, true or false, and so cover many
    // extensions; other text is compared as one file type.
    if (type == QLatin1String("raw"))
        group.addRule(FilterField::IsRaw, FilterOp::Equals, true);
    else if (type == QLatin1String("rendered"))
        group.addRule(FilterField::IsRaw, FilterOp::Equals, false);
    else
        group.addRule(FilterField::FileType, FilterOp::Equals, type);
    return true;
}

// Runs the key check before RuleGroup::fromJson, since a misspelt key must be caught while the
// JSON still shows it. The parsed filter is kept as a nested group so that its own match mode,
// such as "any", applies only among its own rules and the outer group still requires the other
// keys.
bool addRawFilter(const QJsonObject &object, RuleGroup &group, QString *error)
{
    const QJsonValue value = object.value(QLatin1String("filter"));
    if (value.isUndefined())
        return true;
    const QString message = headlessText(
        "\"filter\" is not a valid catalog filter: {\"match\": \"all\" | \"any\" | \"none\", \"rules\": "
        "[{\"field\", \"op\", \"value\"}], \"groups\": [...]} with the field and op names listed in the "
        "instructions.");
    if (!value.isObject())
        return fail(error, message);
    const QJsonObject raw = value.toObject();
    // An empty object is taken as no filter and accepted before the parser sees it.
    if (raw.isEmpty())
        return true;
    if (!unknownKeyError(raw, rawFilterKeys(), QStringLiteral("\"filter\"")).isEmpty() || !nestedKeysKnown(raw))
        return fail(error, message);
    bool ok = false;
    const RuleGroup parsed = RuleGroup::fromJson(raw, &ok);
    if (!ok)
        return fail(error, message);
    // A filter with only a match mode, such as {"match": "any"}, parses but holds no condition, so
    // no empty group is added for it.
    if (!parsed.rules.isEmpty() || !parsed.groups.isEmpty())
        group.groups.append(parsed);
    return true;
}

} // namespace

bool isDateText(const QJsonValue &value)
{
    return value.isString() && datePattern().match(value.toString().trimmed()).hasMatch();
}

QString blankTextError(const QJsonObject &object)
{
    static const char *const textKeys[] = {"text", "camera", "lens", "file_name", "title", "caption"};
    // The keys stand in the order in which parseSearchFilter handles them, so the key named first
    // is the same in both. Absent keys and values of other types are passed over; refusing a wrong
    // type is left to addTextRule.
    for (const char *key : textKeys) {
        const QJsonValue value = object.value(QLatin1String(key));
        if (value.isString() && value.toString().trimmed().isEmpty())
            return headlessText("\"%1\" must be the text to look for, not blank.").arg(QLatin1String(key));
    }
    return QString();
}

bool addTextRule(const QJsonObject &object, const QString &key, FilterField field, FilterOp op, RuleGroup &group,
                 QString *error)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined())
        return true;
    if (!value.isString())
        return fail(error, headlessText("\"%1\" must be text.").arg(key));
    const QString text = value.toString().trimmed();
    // Blank text is accepted without a rule. A caller that must not treat it as "no condition"
    // calls blankTextError as well, as selectPhotos does after parsing.
    if (!text.isEmpty())
        group.addRule(field, op, text);
    return true;
}

bool addNumberRule(const QJsonObject &object, const QString &key, FilterField field, RuleGroup &group,
                   QString *error)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined())
        return true;
    // The short form: "rating": 3 becomes one Equals rule with 3.0. Numbers written as text, such
    // as "3", do not pass here and are refused below.
    if (value.isDouble()) {
        group.addRule(field, FilterOp::Equals, value.toDouble());
        return true;
    }
    // toObject gives an empty object for other types, and an empty object has no comparison to
    // offer, so both cases get the same message.
    const QJsonObject comparisons = value.toObject();
    if (!value.isObject() || comparisons.isEmpty())
        return fail(error, numberMessage(key));
    // Must come before the loop: the operator lookup there uses the key's position in
    // searchNumberKeys, and an unlisted key would give the index -1.
    const QString unknown = unknownKeyError(comparisons, searchNumberKeys(), quoted(key));
    if (!unknown.isEmpty())
        return fail(error, unknown);
    // Parallel to searchNumberKeys, whose first six entries must stand in this same order: ">="
    // has to be at index 5 to reach GreaterOrEqual. A key added or moved there needs the same
    // change here.
    static const FilterOp ops[] = {FilterOp::Equals,    FilterOp::NotEquals, FilterOp::Less,
                                   FilterOp::LessOrEqual, FilterOp::Greater, FilterOp::GreaterOrEqual};
    // Entries combine, since all rules of the group must hold: {">=": 3, "<": 5} gives a
    // GreaterOrEqual 3 and a Less 5 rule. QJsonObject iterates in key order, so the order of the
    // rules does not follow the order in which the entries were written.
    for (auto it = comparisons.begin(); it != comparisons.end(); ++it) {
        const QJsonValue operand = it.value();
        // Handled apart from the table because it takes a pair and not a single number, so its
        // index is never used on the operator array.
        if (it.key() == QLatin1String("between")) {
            const QJsonArray pair = operand.toArray();
            if (!operand.isArray() || pair.size() != 2 || !pair.at(0).isDouble() || !pair.at(1).isDouble())
                return fail(error, headlessText("\"%1\": \"between\" takes two numbers, e.g. [3, 5].").arg(key));
            group.addRule(field, FilterOp::Between, QVariantList{pair.at(0).toDouble(), pair.at(1).toDouble()});
            continue;
        }
        if (!operand.isDouble())
            return fail(error, numberMessage(key));
        group.addRule(field, ops[searchNumberKeys().indexOf(it.key())], operand.toDouble());
    }
    return true;
}

bool addEnumRule(const QJsonObject &object, const QString &key, FilterField field, const QStringList &words,
                 RuleGroup &group, QString *error)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined())
        return true;
    const QString word = value.toString().trimmed().toLower();
    // The input is lower-cased but the words are not, so a word list with a capital letter could
    // never match. "Pick" is accepted and stored as "pick".
    if (!value.isString() || !words.contains(word))
        return fail(error, headlessText("\"%1\" must be one of %2.").arg(key, words.join(QLatin1String(", "))));
    group.addRule(field, FilterOp::Equals, word);
    return true;
}

bool addBoolRule(const QJsonObject &object, const QString &key, FilterField field, RuleGroup &group,
                 QString *error)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined())
        return true;
    // Strict about type: 1, "true" and null are refused, because only an absent key means "no
    // condition".
    if (!value.isBool())
        return fail(error, headlessText("\"%1\" must be true or false.").arg(key));
    group.addRule(field, FilterOp::Equals, value.toBool());
    return true;
}

bool addDateRule(const QJsonObject &object, RuleGroup &group, QString *error)
{
    const QJsonValue value = object.value(QLatin1String("date"));
    if (value.isUndefined())
        return true;
    if (value.isString()) {
        if (!isDateText(value))
            return fail(error, dateMessage());
        // The trimmed text goes into the rule as written, with no conversion to a date, so
        // "2026-05" stays a month and is not turned into a particular day.
        group.addRule(FilterField::CaptureDate, FilterOp::Equals, value.toString().trimmed());
        return true;
    }
    const QJsonObject period = value.toObject();
    if (!value.isObject() || period.isEmpty())
        return fail(error, dateMessage());
    const QString unknown = unknownKeyError(period, searchDateKeys(), QStringLiteral("\"date\""));
    if (!unknown.isEmpty())
        return fail(error, unknown);
    static const struct
    {
        const char *key;
        FilterOp op;
    } bounds[] = {{"from", FilterOp::GreaterOrEqual}, {"to", FilterOp::LessOrEqual}, {"on", FilterOp::Equals}};
    // Bounds add up: {"from": "2026-03", "to": "2026-05"} gives GreaterOrEqual "2026-03" and
    // LessOrEqual "2026-05", and both must hold. The order of this table, not of the input,
    // decides which bad bound is reported first.
    for (const auto &bound : bounds) {
        const QJsonValue text = period.value(QLatin1String(bound.key));
        // Only an absent bound is skipped; a null is present, fails isDateText and is refused.
        if (text.isUndefined())
            continue;
        if (!isDateText(text))
            return fail(error, headlessText("\"date\": \"%1\" must be \"YYYY\", \"YYYY-MM\" or \"YYYY-MM-DD\".")
                                   .arg(QLatin1String(bound.key)));
        group.addRule(FilterField::CaptureDate, bound.op, text.toString().trimmed());
    }
    const QJsonValue days = period.value(QLatin1String("last_days"));
    if (!days.isUndefined()) {
        // A fraction or a count beyond the int range counts as 0 days, which
        // is refused: compared as a double, so 1e300 is never cast.
        const double count = days.toDouble();
        if (!days.isDouble() || count != std::floor(count) || count < 1 || count > double(INT_MAX))
            return fail(error, headlessText("\"date\": \"last_days\" must be a number of days, 1 or more."));
        group.addRule(FilterField::CaptureDate, FilterOp::InLastDays, int(count));
    }
    return true;
}

bool parseSearchFilter(const QJsonObject &object, RuleGroup &group, QString *error)
{
    // The object must already be free of keys such as "source" and "limit"; parseSearch removes
    // them before it calls here.
    const QString unknown = unknownKeyError(object, searchFilterKeys(), QStringLiteral("the search spec"));
    if (!unknown.isEmpty())
        return fail(error, unknown);
    // Adders may leave rules behind when they fail, so they work on this local group and not on
    // the caller's.
    RuleGroup working;
    // The && chain fixes the order of processing and stops at the first failure, so a later key
    // cannot overwrite the stored message: with both "rating" and "date" wrong, only "rating" is
    // reported. A new key needs a link here and an entry in searchFilterKeys, or the check above
    // refuses it.
    const bool ok = addTextRule(object, QStringLiteral("text"), FilterField::AnyText, FilterOp::ContainsAll, working, error)
        && addNumberRule(object, QStringLiteral("rating"), FilterField::Rating, working, error)
        && addNumberRule(object, QStringLiteral("iso"), FilterField::Iso, working, error)
        && addNumberRule(object, QStringLiteral("aperture"), FilterField::Aperture, working, error)
        && addNumberRule(object, QStringLiteral("focal_length"), FilterField::FocalLength, working, error)
        && addNumberRule(object, QStringLiteral("exposure_time"), FilterField::ExposureTime, working, error)
        && addEnumRule(object, QStringLiteral("flag"), FilterField::Flag, flagWords(), working, error)
        && addTextRule(object, QStringLiteral("camera"), FilterField::Camera, FilterOp::Contains, working, error)
        && addTextRule(object, QStringLiteral("lens"), FilterField::Lens, FilterOp::Contains, working, error)
        && addTextRule(object, QStringLiteral("file_name"), FilterField::FileName, FilterOp::Contains, working, error)
        && addTextRule(object, QStringLiteral("title"), FilterField::Title, FilterOp::Contains, working, error)
        && addTextRule(object, QStringLiteral("caption"), FilterField::Caption, FilterOp::Contains, working, error)
        && addDateRule(object, working, error)
        && addBoolRule(object, QStringLiteral("edited"), FilterField::HasAdjustments, working, error)
        && addEnumRule(object, QStringLiteral("kind"), FilterField::Kind, kindWords(), working, error)
        && addBoolRule(object, QStringLiteral("missing"), FilterField::Missing, working, error)
        && addBoolRule(object, QStringLiteral("has_gps"), FilterField::HasGps, working, error)
        && addEnumRule(object, QStringLiteral("aspect"), FilterField::Aspect, aspectWords(), working, error)
        && addLabelRule(object, working, error)
        && addKeywordsRule(object, working, error)
        && addFileTypeRule(object, working, error)
        && addRawFilter(object, working, error);
    if (!ok)
        return false;
    group = working;
    return true;
}

} // namespace pk::headless
