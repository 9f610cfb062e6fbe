// The library query as a value: a photo source, a filter of nested rule groups,
// a sort key with a direction and stack collapsing, with the name tables of its
// enumerations and the JSON forms that smart collections store.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariant>

namespace pk::catalog {

// How the members of a rule group combine.
enum class MatchMode : int {
    All = 0,  // every member holds
    Any = 1,  // at least one member holds
    None = 2, // no member holds
};

// Where the photos of a query come from.
enum class SourceKind : int {
    AllPhotos = 0,
    Folder = 1,
    Collection = 2,
    Keyword = 3,
    PreviousImport = 4,
    Missing = 5,
    QuickCollection = 6,
};

// The photo property a rule tests.
enum class FilterField : int {
    AnyText = 0,
    FileName = 1,
    Title = 2,
    Caption = 3,
    Keywords = 4,
    Copyright = 5,
    Creator = 6,
    Rating = 7,
    Flag = 8,
    Label = 9,
    Kind = 10,
    FileType = 11,
    IsRaw = 12,
    CaptureDate = 13,
    ImportDate = 14,
    EditDate = 15,
    Camera = 16,
    Lens = 17,
    Iso = 18,
    Aperture = 19,
    ExposureTime = 20,
    FocalLength = 21,
    HasAdjustments = 22,
    HasGps = 23,
    Folder = 24,
    Collection = 25,
    Keyword = 26,
    Missing = 27,
    Aspect = 28,
};

// How a rule tests its field.
enum class FilterOp : int {
    Contains = 0,
    ContainsAll = 1,
    NotContains = 2,
    StartsWith = 3,
    IsEmpty = 4,
    IsNotEmpty = 5,
    Equals = 6,
    NotEquals = 7,
    Less = 8,
    LessOrEqual = 9,
    Greater = 10,
    GreaterOrEqual = 11,
    Between = 12,
    InLastDays = 13,
};

// The primary order of a query's photos (ties are broken by the query's SQL).
enum class SortKey : int {
    CaptureTime = 0,
    AddedOrder = 1,
    EditTime = 2,
    FileName = 3,
    Rating = 4,
    Pick = 5,
    Label = 6,
    FileType = 7,
    AspectRatio = 8,
    CustomOrder = 9,
};

// Names from the enumerations' tables; an empty text for a value outside them.
QString filterFieldName(FilterField field);
QString filterOpName(FilterOp op);
QString sortKeyName(SortKey key);

// One condition on one property of a photo. The value's form depends on field
// and op: a text, a number, a list of two values for between, an id, a date
// text; an invalid value means none.
struct Rule
{
    FilterField field = FilterField::AnyText;
    FilterOp op = FilterOp::Contains;
    QVariant value;

    // {"field", "op"[, "value"]}; "value" only when the value is valid.
    QJsonObject toJson() const;
    // Reads a rule object. The verdict (when ok is given) is true only when
    // both the field and the op name are known and a "value", when present,
    // is text, a number, true / false or a list of those; the value is taken
    // as it is (its fit to the field is checked when a query runs).
    static Rule fromJson(const QJsonObject &object, bool *ok = nullptr);

    friend bool operator==(const Rule &, const Rule &) = default;
};

// Rules and nested groups combined by a match mode; the members are the
// rules first, then the groups. A group without members matches every photo.
struct RuleGroup
{
    MatchMode match = MatchMode::All;
    QList<Rule> rules;
    QList<RuleGroup> groups;

    // Appends the rule {field, op, value}.
    void addRule(FilterField field, FilterOp op, const QVariant &value = QVariant());

    // {"match", "rules"[, "groups"]}; "groups" only when there is a sub-group.
    QJsonObject toJson() const;
    // The group's JSON as compact UTF-8 text: the stored form of smart
    // collection rules.
    QByteArray toCompactJson() const;
    // Reads a group object, recursively. Never fails outright: an unknown match
    // name leaves match all, a rule with an unknown field or op is dropped, and
    // either makes the verdict (when ok is given) false, as does a false
    // verdict of any sub-group (which is kept, without its bad rules). A
    // "rules" or "groups" that is present but no list, and an element of
    // them that is no object, are dropped with a false verdict too: callers
    // that act on a group must refuse one read with a false verdict, since
    // what is left of it matches more photos than was asked for.
    static RuleGroup fromJson(const QJsonObject &object, bool *ok = nullptr);

    // Member by member, the sub-groups recursively.
    friend bool operator==(const RuleGroup &a, const RuleGroup &b);
    friend bool operator!=(const RuleGroup &a, const RuleGroup &b) { return !(a == b); }
};

// Reads stored rule text. Text that is no JSON document with an object at its
// top gives the empty group and a false verdict; otherwise as fromJson.
RuleGroup parseRuleGroup(const QByteArray &text, bool *ok = nullptr);

// Which photos the Library shows and in which order. A plain value; nothing in
// it refers to a catalog.
struct Query
{
    SourceKind kind = SourceKind::AllPhotos;
    // The folder, collection or keyword id of those source kinds.
    qint64 id = 0;
    // Folder source: the folders below too; keyword source: the keywords below too.
    bool recursive = true;
    RuleGroup filter;
    SortKey sort = SortKey::CaptureTime;
    // Direction of every sort expression, tie-breaks included.
    bool ascending = true;
    // Only photos outside stacks and the top photo of each stack.
    bool collapseStacks = false;

    // The query's JSON, which identifies it: two queries are the same query
    // exactly when their JSON objects are equal. There is no reader.
    QJsonObject toJson() const;
};

} // namespace pk::catalog
