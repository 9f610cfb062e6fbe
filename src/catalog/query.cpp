// Name tables of the query enumerations and the JSON writers and readers of
// rules, rule groups and queries.
#include "catalog/query.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <iterator>

namespace pk::catalog {

namespace {

struct NameEntry
{
    int value;
    const char *name; // Latin-1
};

constexpr NameEntry matchNames[] = {
    {0, "all"},
    {1, "any"},
    {2, "none"},
};

constexpr NameEntry sourceNames[] = {
    {0, "all_photos"},
    {1, "folder"},
    {2, "collection"},
    {3, "keyword"},
    {4, "previous_import"},
    {5, "missing"},
    {6, "quick_collection"},
};

constexpr NameEntry fieldNames[] = {
    {0, "any_text"},
    {1, "file_name"},
    {2, "title"},
    {3, "caption"},
    {4, "keywords"},
    {5, "copyright"},
    {6, "creator"},
    {7, "rating"},
    {8, "flag"},
    {9, "label"},
    {10, "kind"},
    {11, "file_type"},
    {12, "is_raw"},
    {13, "capture_date"},
    {14, "import_date"},
    {15, "edit_date"},
    {16, "camera"},
    {17, "lens"},
    {18, "iso"},
    {19, "aperture"},
    {20, "exposure_time"},
    {21, "focal_length"},
    {22, "has_adjustments"},
    {23, "has_gps"},
    {24, "folder"},
    {25, "collection"},
    {26, "keyword"},
    {27, "missing"},
    {28, "aspect"},
};

constexpr NameEntry opNames[] = {
    {0, "contains"},
    {1, "contains_all"},
    {2, "not_contains"},
    {3, "starts_with"},
    {4, "is_empty"},
    {5, "is_not_empty"},
    {6, "equals"},
    {7, "not_equals"},
    {8, "less"},
    {9, "less_or_equal"},
    {10, "greater"},
    {11, "greater_or_equal"},
    {12, "between"},
    {13, "in_last_days"},
};

constexpr NameEntry sortNames[] = {
    {0, "capture_time"},
    {1, "added_order"},
    {2, "edit_time"},
    {3, "file_name"},
    {4, "rating"},
    {5, "pick"},
    {6, "label"},
    {7, "file_type"},
    {8, "aspect_ratio"},
    {9, "custom_order"},
};

template<std::size_t N>
QString nameOf(const NameEntry (&table)[N], int value)
{
    for (const NameEntry &entry : table) {
        if (entry.value == value)
            return QString::fromLatin1(entry.name);
    }
    return QString();
}

// Exact, case-sensitive comparison of the whole name.
template<std::size_t N>
bool valueOf(const NameEntry (&table)[N], const QString &name, int *value)
{
    for (const NameEntry &entry : table) {
        if (name == QLatin1StringView(entry.name)) {
            *value = entry.value;
            return true;
        }
    }
    return false;
}

// A rule value as the writer produces it: text, a number, true or false, or a
// list of those (the two ends of a range). Null, an object or a nested list
// is no value any rule takes; read as a variant it would turn into an empty
// text, which a text rule matches everywhere.
bool isRuleValue(const QJsonValue &value, bool allowList = true)
{
    switch (value.type()) {
    case QJsonValue::String:
    case QJsonValue::Double:
    case QJsonValue::Bool:
        return true;
    case QJsonValue::Array:
        if (!allowList)
            return false;
        for (const QJsonValue &element : value.toArray()) {
            if (!isRuleValue(element, false))
                return false;
        }
        return true;
    default:
        return false;
    }
}

} // namespace

QString filterFieldName(FilterField field)
{
    return nameOf(fieldNames, int(field));
}

QString filterOpName(FilterOp op)
{
    return nameOf(opNames, int(op));
}

QString sortKeyName(SortKey key)
{
    return nameOf(sortNames, int(key));
}

QJsonObject Rule::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("field"), filterFieldName(field));
    object.insert(QStringLiteral("op"), filterOpName(op));
    if (value.isValid())
        object.insert(QStringLiteral("value"), QJsonValue::fromVariant(value));
    return object;
}

Rule Rule::fromJson(const QJsonObject &object, bool *ok)
{
    Rule rule;
    bool verdict = false;
    int found = 0;
    if (valueOf(fieldNames, object.value(QLatin1String("field")).toString(), &found)) {
        rule.field = FilterField(found);
        if (valueOf(opNames, object.value(QLatin1String("op")).toString(), &found)) {
            rule.op = FilterOp(found);
            verdict = true;
        }
    }
    if (object.contains(QLatin1String("value"))) {
        const QJsonValue value = object.value(QLatin1String("value"));
        rule.value = value.toVariant();
        if (!isRuleValue(value))
            verdict = false;
    }
    if (ok)
        *ok = verdict;
    return rule;
}

void RuleGroup::addRule(FilterField field, FilterOp op, const QVariant &value)
{
    rules.append(Rule{field, op, value});
}

bool operator==(const RuleGroup &a, const RuleGroup &b)
{
    // Written out: a defaulted comparison would ask the container to compare
    // the very type that is still being defined.
    if (a.match != b.match || a.rules != b.rules || a.groups.size() != b.groups.size())
        return false;
    for (qsizetype i = 0; i < a.groups.size(); ++i) {
        if (!(a.groups.at(i) == b.groups.at(i)))
            return false;
    }
    return true;
}

QJsonObject RuleGroup::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("match"), nameOf(matchNames, int(match)));
    QJsonArray ruleArray;
    for (const Rule &rule : rules)
        ruleArray.append(rule.toJson());
    object.insert(QStringLiteral("rules"), ruleArray);
    if (!groups.isEmpty()) {
        QJsonArray groupArray;
        for (const RuleGroup &group : groups)
            groupArray.append(group.toJson());
        object.insert(QStringLiteral("groups"), groupArray);
    }
    return object;
}

QByteArray RuleGroup::toCompactJson() const
{
    return QJsonDocument(toJson()).toJson(QJsonDocument::Compact);
}

RuleGroup RuleGroup::fromJson(const QJsonObject &object, bool *ok)
{
    RuleGroup group;
    bool verdict = true;
    if (object.contains(QLatin1String("match"))) {
        int found = 0;
        if (valueOf(matchNames, object.value(QLatin1String("match")).toString(), &found))
            group.match = MatchMode(found);
        else
            verdict = false;
    }
    // "rules" and "groups" are lists when present. Anything else (one rule
    // written as an object, a text) is refused rather than read as no
    // members: a group without members matches every photo.
    const QJsonValue rulesValue = object.value(QLatin1String("rules"));
    if (!rulesValue.isUndefined() && !rulesValue.isArray())
        verdict = false;
    const QJsonArray ruleArray = rulesValue.toArray();
    for (const QJsonValue &element : ruleArray) {
        bool ruleOk = false;
        const Rule rule = Rule::fromJson(element.toObject(), &ruleOk);
        if (ruleOk && element.isObject())
            group.rules.append(rule);
        else
            verdict = false;
    }
    const QJsonValue groupsValue = object.value(QLatin1String("groups"));
    if (!groupsValue.isUndefined() && !groupsValue.isArray())
        verdict = false;
    const QJsonArray groupArray = groupsValue.toArray();
    for (const QJsonValue &element : groupArray) {
        // A sub-group that is no object is dropped like a bad rule: read as
        // the empty group it would match every photo.
        if (!element.isObject()) {
            verdict = false;
            continue;
        }
        bool groupOk = false;
        group.groups.append(RuleGroup::fromJson(element.toObject(), &groupOk));
        if (!groupOk)
            verdict = false;
    }
    if (ok)
        *ok = verdict;
    return group;
}

RuleGroup parseRuleGroup(const QByteArray &text, bool *ok)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        if (ok)
            *ok = false;
        return RuleGroup();
    }
    return RuleGroup::fromJson(document.object(), ok);
}

QJsonObject Query::toJson() const
{
    QJsonObject source;
    source.insert(QStringLiteral("kind"), nameOf(sourceNames, int(kind)));
    if (id != 0)
        source.insert(QStringLiteral("id"), id);
    if (!recursive)
        source.insert(QStringLiteral("recursive"), false);

    QJsonObject object;
    object.insert(QStringLiteral("source"), source);
    object.insert(QStringLiteral("filter"), filter.toJson());
    object.insert(QStringLiteral("sort"), sortKeyName(sort));
    object.insert(QStringLiteral("ascending"), ascending);
    object.insert(QStringLiteral("collapse_stacks"), collapseStacks);
    return object;
}

} // namespace pk::catalog
