// The Library query: setters with their equality rules, the filter turned
// into catalog rules in a fixed order, and the clamped JSON readers.
#include "libraryquery.h"

#include "catalog/marks/photomarks.h"
#include "services/photolistmodel.h"

#include <QJsonArray>

#include <cmath>

using pk::catalog::FilterField;
using pk::catalog::FilterOp;
using pk::catalog::MatchMode;
using pk::catalog::RuleGroup;

namespace pk::ui {

namespace {

// readFilterJson stops taking columns from stored JSON once this many are in the list.
constexpr int kMaxColumns = 8;

// A function and not a constant, because tr looks the text up on each call: the name then follows
// the translator installed at that moment. The constructor and fromJson both fall back to it.
QString allPhotographsName()
{
    return LibraryQuery::tr("All Photographs");
}

// An integer read from JSON: the default unless the value is a finite
// number, whose whole part is then clamped into [low, high].
int readInt(const QJsonValue &value, int fallback, int low, int high)
{
    if (!value.isDouble())
        return fallback;
    const double number = value.toDouble();
    // JSON text cannot spell NaN or infinity, but a QJsonValue built in memory can hold them, and
    // neither converts to an int.
    if (!std::isfinite(number))
        return fallback;
    // The clamp runs on the double, before the cast, because casting a double outside int's range
    // is undefined. With the range 0 to 5, 7.9 gives 5, 4.9 gives 4 and -3 gives 0.
    return int(std::trunc(qBound(double(low), number, double(high))));
}

// An integer read without a range: kept when it fits an int, else the default.
int readPlainInt(const QJsonValue &value, int fallback)
{
    if (!value.isDouble())
        return fallback;
    const double number = std::trunc(value.toDouble());
    // Tested before the cast for the same reason as in readInt, but a number that is too large
    // gives the fallback, not the nearest limit: 3e9 reads as the default.
    if (!std::isfinite(number) || number < double(INT_MIN) || number > double(INT_MAX))
        return fallback;
    return int(number);
}

// A stored 64-bit id: only a finite number whose whole part lies within
// +-2^53 (exact in a double) is taken; anything else reads as 0.
qint64 readId(const QJsonValue &value)
{
    if (!value.isDouble())
        return 0;
    const double number = std::trunc(value.toDouble());
    // toJson writes the id as a double. Above this limit neighbouring doubles are two apart, so a
    // larger number may already have been rounded to a different id; 2^53 + 1, for instance, is
    // stored as 2^53.
    constexpr double kLimit = 9007199254740992.0; // 2^53
    if (!std::isfinite(number) || number > kLimit || number < -kLimit)
        return 0;
    return qint64(number);
}

// No conversion between types: the number 1 or the text "true" gives the fallback.
bool readBool(const QJsonValue &value, bool fallback)
{
    return value.isBool() ? value.toBool() : fallback;
}

QString readString(const QJsonValue &value, const QString &fallback)
{
    return value.isString() ? value.toString() : fallback;
}

// A selected column value that stands for "no value".
bool isEmptyValue(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return true;
    // In Qt 6 a variant that holds a null or empty QString is not itself null, so the text needs
    // its own test. The number 0 and false are real values and do not count as empty.
    return value.typeId() == QMetaType::QString && value.toString().isEmpty();
}

// Fields whose missing value the catalog can select with is_empty.
bool takesIsEmpty(int field)
{
    switch (FilterField(field)) {
    case FilterField::Creator:
    case FilterField::Label:
    case FilterField::FileType:
    case FilterField::CaptureDate:
    case FilterField::ImportDate:
    case FilterField::EditDate:
    case FilterField::Camera:
    case FilterField::Lens:
        return true;
    default:
        return false;
    }
}

} // namespace

// Rating 0 counts as empty only with AtLeast, where it excludes nothing; Exactly 0 or AtMost 0 is
// a real condition. An empty filter must be one for which filterGroup adds no attribute rule, so a
// new field has to be handled in both places.
bool AttributeFilter::isEmpty() const
{
    return !pick && !unflagged && !rejected && rating < 1 && ratingOp == RatingOp::AtLeast && labels.isEmpty()
        && kind == KindChoice::All && edited == EditedChoice::Either;
}

// The order matters: setColumnSelection and the column limit of filterGroup both treat the columns
// as running from first to last.
QList<FilterColumn> LibraryFilter::defaultColumns()
{
    return {FilterColumn{int(FilterField::CaptureDate), {}}, FilterColumn{int(FilterField::Camera), {}},
            FilterColumn{int(FilterField::Lens), {}}, FilterColumn{int(FilterField::Label), {}}};
}

int colorLabelFromName(const QString &name)
{
    return int(pk::catalog::colorLabelFromText(name));
}

QString colorLabelName(int label)
{
    return pk::catalog::colorLabelText(pk::catalog::ColorLabel(label));
}

// Takes over the model's present source, sort and stacking, so a first apply does not move the
// model elsewhere. The rules in the model's query are not turned back into filter bar state; the
// bar starts with its defaults. The name is no part of a catalog query, so it starts as the
// general one until setSource, setSourceName or fromJson supplies another. Nothing is applied or
// emitted here.
LibraryQuery::LibraryQuery(pk::services::PhotoListModel *model)
    : QObject(model)
    , m_model(model)
    , m_sourceName(allPhotographsName())
{
    const pk::catalog::Query &query = model->query();
    m_sourceKind = query.kind;
    m_sourceId = query.id;
    m_sourceRecursive = query.recursive;
    m_sort = query.sort;
    m_ascending = query.ascending;
    m_collapseStacks = query.collapseStacks;
}

LibraryQuery *LibraryQuery::forModel(pk::services::PhotoListModel *model)
{
    if (!model)
        return nullptr;
    // The search stays with the model's direct children, so a LibraryQuery that belongs to some
    // object further down is not mistaken for this model's own.
    if (auto *existing = model->findChild<LibraryQuery *>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    // The model becomes the parent: it deletes the query with itself, and the next call finds the
    // query through it. Callers must not delete the result.
    return new LibraryQuery(model);
}

pk::services::PhotoListModel *LibraryQuery::model() const
{
    return m_model;
}

int LibraryQuery::sourceKind() const
{
    return choiceIndex(m_sourceKind);
}

qint64 LibraryQuery::sourceId() const
{
    return m_sourceId;
}

bool LibraryQuery::sourceRecursive() const
{
    return m_sourceRecursive;
}

QString LibraryQuery::sourceName() const
{
    return m_sourceName;
}

int LibraryQuery::sort() const
{
    return choiceIndex(m_sort);
}

bool LibraryQuery::ascending() const
{
    return m_ascending;
}

bool LibraryQuery::collapseStacks() const
{
    return m_collapseStacks;
}

bool LibraryQuery::filtersEnabled() const
{
    return m_filtersEnabled;
}

bool LibraryQuery::locked() const
{
    return m_locked;
}

const LibraryFilter &LibraryQuery::filter() const
{
    return m_filter;
}

// Puts the three text members together as a copy. Whether the section is on is not part of it;
// that is read from filter().
TextFilter LibraryQuery::textFilter() const
{
    return TextFilter{m_filter.textField, m_filter.textRule, m_filter.text};
}

const AttributeFilter &LibraryQuery::attributeFilter() const
{
    return m_filter.attribute;
}

const QList<FilterColumn> &LibraryQuery::columns() const
{
    return m_filter.columns;
}

void LibraryQuery::setSource(int kind, qint64 id, bool recursive, const QString &name)
{
    // Worked out before the members are overwritten, since the filter reset and sourceChanged
    // below both depend on it. When only the name differs, the name is stored and apply runs, but
    // the filter stays and sourceChanged is not emitted.
    const bool sourceMoved = kind != choiceIndex(m_sourceKind) || id != m_sourceId || recursive != m_sourceRecursive;
    if (!sourceMoved && name == m_sourceName)
        return;
    m_sourceKind = choiceAt<pk::catalog::SourceKind>(kind);
    m_sourceId = id;
    m_sourceRecursive = recursive;
    m_sourceName = name;
    // The reset comes before apply, so the model receives the new source and the cleared filter in
    // one query. The other way round it would first get the new source under the old filter.
    if (sourceMoved && !m_locked)
        resetFilter();
    apply();
    if (sourceMoved)
        Q_EMIT sourceChanged();
}

void LibraryQuery::setSourceName(const QString &name)
{
    if (name == m_sourceName)
        return;
    m_sourceName = name;
    // toCatalogQuery does not use the name, so there is nothing to hand to the model.
    Q_EMIT changed();
}

void LibraryQuery::setSort(int sort, bool ascending)
{
    if (sort == choiceIndex(m_sort) && ascending == m_ascending)
        return;
    m_sort = choiceAt<pk::catalog::SortKey>(sort);
    m_ascending = ascending;
    apply();
}

void LibraryQuery::setCollapseStacks(bool collapse)
{
    if (collapse == m_collapseStacks)
        return;
    m_collapseStacks = collapse;
    apply();
}

// The filter itself is left alone: filterGroup returns no rules while this is off, and switching
// it on again brings back the same rules.
void LibraryQuery::setFiltersEnabled(bool enabled)
{
    if (enabled == m_filtersEnabled)
        return;
    m_filtersEnabled = enabled;
    apply();
}

void LibraryQuery::setLocked(bool locked)
{
    if (locked == m_locked)
        return;
    m_locked = locked;
    // The lock only decides whether setSource clears the filter, so the catalog query stays the
    // same.
    Q_EMIT changed();
}

// Switches the sections without touching their contents, so a section that is switched off and on
// again filters as before.
void LibraryQuery::setFilterSections(bool textOn, bool attributeOn, bool metadataOn)
{
    if (textOn == m_filter.textOn && attributeOn == m_filter.attributeOn && metadataOn == m_filter.metadataOn)
        return;
    m_filter.textOn = textOn;
    m_filter.attributeOn = attributeOn;
    m_filter.metadataOn = metadataOn;
    apply();
}

void LibraryQuery::setTextFilter(const TextFilter &text)
{
    // Equal text is a reason to stop only while the section is on. Setting the same text again
    // with the section off must go on, because it has to switch the section on.
    if (m_filter.textOn && text.field == m_filter.textField && text.rule == m_filter.textRule
        && text.text == m_filter.text)
        return;
    m_filter.textField = text.field;
    m_filter.textRule = text.rule;
    m_filter.text = text.text;
    m_filter.textOn = true;
    apply();
}

void LibraryQuery::setAttributeFilter(const AttributeFilter &attribute)
{
    // An equal filter that is not empty still goes on while its section is off, so that the
    // section gets switched on. An equal empty filter has nothing to switch on and stops here.
    if (attribute == m_filter.attribute && (m_filter.attributeOn || attribute.isEmpty()))
        return;
    m_filter.attribute = attribute;
    if (!attribute.isEmpty())
        m_filter.attributeOn = true;
    apply();
}

void LibraryQuery::setColumns(const QList<FilterColumn> &columns)
{
    if (columns == m_filter.columns)
        return;
    m_filter.columns = columns;
    apply();
}

void LibraryQuery::setColumnSelection(int column, const QVariantList &values)
{
    // A column index outside the list is ignored. The bounds are tested first, because the last
    // comparison indexes the list.
    if (column < 0 || column >= m_filter.columns.size() || m_filter.columns[column].selected == values)
        return;
    m_filter.columns[column].selected = values;
    // Each column is narrowed by those before it, so values picked further along may no longer
    // occur under the new selection. With four columns, a new selection in column 1 keeps column 0
    // and empties columns 2 and 3.
    for (qsizetype later = column + 1; later < m_filter.columns.size(); ++later)
        m_filter.columns[later].selected.clear();
    m_filter.metadataOn = true;
    apply();
}

void LibraryQuery::clearFilters()
{
    resetFilter();
    apply();
}

// Changes the state without applying or emitting, so setSource can combine it with its own change.
// Callers must call apply afterwards. The lock and filtersEnabled are not touched.
void LibraryQuery::resetFilter()
{
    m_filter.textOn = false;
    m_filter.attributeOn = false;
    m_filter.metadataOn = false;
    m_filter.text.clear();
    m_filter.attribute = AttributeFilter();
    for (FilterColumn &column : m_filter.columns)
        column.selected.clear();
}

void LibraryQuery::apply()
{
    // The flag stays set during setQuery and the changed signal, so a slot that calls a setter
    // from there comes back at once and does not recurse.
    if (m_applying)
        return;
    m_applying = true;
    if (m_model) {
        const pk::catalog::Query query = toCatalogQuery();
        // Compares the whole query in its JSON form. Switching on the Attribute section while its
        // filter is empty adds no rule, for example, so the JSON is equal and setQuery is skipped.
        if (query.toJson() != m_model->query().toJson())
            m_model->setQuery(query);
    }
    // Emitted even when the model kept its query, because the filter bar's state can change
    // without changing any rule.
    Q_EMIT changed();
    m_applying = false;
}

// Builds one group in which everything must match. Single conditions go in as rules; alternatives
// go in as nested groups of which one rule must match. Picked and rejected flags with rating 3
// give one rating rule and one nested group of two flag rules. The same state must give the same
// order, since apply compares the JSON of the result.
RuleGroup LibraryQuery::filterGroup(int columnLimit) const
{
    RuleGroup group;
    group.match = MatchMode::All;
    if (!m_filtersEnabled)
        return group;

    if (m_filter.textOn) {
        // Text of spaces alone adds no rule. Only this local copy is trimmed; the stored text
        // keeps what was typed.
        const QString text = m_filter.text.trimmed();
        if (!text.isEmpty()) {
            // The stored choice can hold any int, so the index is clamped to the table's bounds: 9
            // uses entry 4 and -1 uses entry 0. The bounds here and below must follow the array
            // sizes in FilterRuleCodes.
            const int field = filterRuleCodes.textFields[qBound(0, choiceIndex(m_filter.textField), 4)];
            const int rule = filterRuleCodes.textRules[qBound(0, choiceIndex(m_filter.textRule), 3)];
            group.addRule(FilterField(field), FilterOp(rule), text);
        }
    }

    if (m_filter.attributeOn) {
        const AttributeFilter &a = m_filter.attribute;
        if (a.pick || a.unflagged || a.rejected) {
            // The ticked flags are alternatives, so they need a group of their own; as rules of
            // the outer group a photo would have to meet them all at once.
            RuleGroup flags;
            flags.match = MatchMode::Any;
            if (a.pick)
                flags.addRule(FilterField::Flag, FilterOp::Equals, QStringLiteral("pick"));
            if (a.unflagged)
                flags.addRule(FilterField::Flag, FilterOp::Equals, QStringLiteral("unflagged"));
            if (a.rejected)
                flags.addRule(FilterField::Flag, FilterOp::Equals, QStringLiteral("rejected"));
            group.groups.append(flags);
        }
        // The counterpart of the rating test in AttributeFilter::isEmpty: rating 0 adds a rule
        // with Exactly or AtMost, and none with AtLeast.
        if (a.rating > 0 || a.ratingOp != RatingOp::AtLeast) {
            const int op = filterRuleCodes.ratingOps[qBound(0, choiceIndex(a.ratingOp), 2)];
            group.addRule(FilterField::Rating, FilterOp(op), a.rating);
        }
        if (!a.labels.isEmpty()) {
            RuleGroup labels;
            labels.match = MatchMode::Any;
            for (int label : a.labels) {
                // Label 0 has no stored name to compare with, so it becomes a test for a missing
                // label. The labels 0 and 1 together keep photos that have no label or a red one.
                if (label == 0)
                    labels.addRule(FilterField::Label, FilterOp::IsEmpty);
                else
                    labels.addRule(FilterField::Label, FilterOp::Equals, colorLabelName(label));
            }
            group.groups.append(labels);
        }
        if (a.kind == KindChoice::Originals)
            group.addRule(FilterField::Kind, FilterOp::Equals, QStringLiteral("original"));
        else if (a.kind == KindChoice::VirtualCopies)
            group.addRule(FilterField::Kind, FilterOp::Equals, QStringLiteral("virtual_copy"));
        if (a.edited == EditedChoice::Edited)
            group.addRule(FilterField::HasAdjustments, FilterOp::Equals, true);
        else if (a.edited == EditedChoice::Unedited)
            group.addRule(FilterField::HasAdjustments, FilterOp::Equals, false);
    }

    if (m_filter.metadataOn) {
        // A negative limit takes every column, and one beyond the list takes what there is. A
        // limit of 2 takes columns 0 and 1, which gives the rules that apply ahead of column 2
        // without its own selection.
        qsizetype count = m_filter.columns.size();
        if (columnLimit >= 0 && columnLimit < count)
            count = columnLimit;
        for (qsizetype i = 0; i < count; ++i) {
            RuleGroup values = columnSelectionGroup(int(i));
            // A column with nothing selected must not leave an empty group behind: isFiltering
            // would count it, and the query's JSON would change.
            if (!values.rules.isEmpty() || !values.groups.isEmpty())
                group.groups.append(std::move(values));
        }
    }
    return group;
}

RuleGroup LibraryQuery::columnSelectionGroup(int column) const
{
    RuleGroup values;
    values.match = MatchMode::Any;
    // Repeats the tests of filterGroup because this method is public and can also be called on its
    // own.
    if (!m_filtersEnabled || !m_filter.metadataOn || column < 0 || column >= m_filter.columns.size())
        return values;
    const FilterColumn &entry = m_filter.columns[column];
    for (const QVariant &value : entry.selected) {
        // An empty value becomes IsEmpty where the field allows it and is otherwise compared like
        // any other value. Selecting the empty value and one camera name gives two alternatives:
        // no camera, or that camera.
        if (isEmptyValue(value) && takesIsEmpty(entry.fieldId))
            values.addRule(FilterField(entry.fieldId), FilterOp::IsEmpty);
        else
            values.addRule(FilterField(entry.fieldId), FilterOp::Equals, value);
    }
    return values;
}

pk::catalog::Query LibraryQuery::toCatalogQuery(int columnLimit) const
{
    pk::catalog::Query query;
    query.kind = m_sourceKind;
    query.id = m_sourceId;
    query.recursive = m_sourceRecursive;
    query.filter = filterGroup(columnLimit);
    query.sort = m_sort;
    query.ascending = m_ascending;
    query.collapseStacks = m_collapseStacks;
    return query;
}

// Looks at the rules that result, not at the section switches, so a Text section that is on but
// holds only spaces does not count as filtering.
bool LibraryQuery::isFiltering() const
{
    if (!m_filtersEnabled)
        return false;
    const RuleGroup group = filterGroup();
    return !group.rules.isEmpty() || !group.groups.isEmpty();
}

// Writes the contents of sections that are off as well, so they survive storing. The keys and
// value types must stay in step with isFilterJson and readFilterJson.
QJsonObject LibraryQuery::filterJson() const
{
    QJsonObject attribute;
    const AttributeFilter &a = m_filter.attribute;
    attribute.insert(QStringLiteral("pick"), a.pick);
    attribute.insert(QStringLiteral("unflagged"), a.unflagged);
    attribute.insert(QStringLiteral("rejected"), a.rejected);
    attribute.insert(QStringLiteral("rating"), a.rating);
    attribute.insert(QStringLiteral("ratingOp"), choiceIndex(a.ratingOp));
    QJsonArray labels;
    for (int label : a.labels)
        labels.append(label);
    attribute.insert(QStringLiteral("labels"), labels);
    attribute.insert(QStringLiteral("kind"), choiceIndex(a.kind));
    attribute.insert(QStringLiteral("edited"), choiceIndex(a.edited));

    QJsonArray columns;
    for (const FilterColumn &column : m_filter.columns) {
        QJsonObject entry;
        // The name goes in beside the number, but readFilterJson picks the field by fieldId alone.
        entry.insert(QStringLiteral("field"), pk::catalog::filterFieldName(FilterField(column.fieldId)));
        entry.insert(QStringLiteral("fieldId"), column.fieldId);
        entry.insert(QStringLiteral("selected"), QJsonArray::fromVariantList(column.selected));
        columns.append(entry);
    }

    QJsonObject object;
    object.insert(QStringLiteral("textOn"), m_filter.textOn);
    object.insert(QStringLiteral("attributeOn"), m_filter.attributeOn);
    object.insert(QStringLiteral("metadataOn"), m_filter.metadataOn);
    object.insert(QStringLiteral("textField"), choiceIndex(m_filter.textField));
    object.insert(QStringLiteral("textRule"), choiceIndex(m_filter.textRule));
    object.insert(QStringLiteral("text"), m_filter.text);
    object.insert(QStringLiteral("attribute"), attribute);
    object.insert(QStringLiteral("columns"), columns);
    return object;
}

bool LibraryQuery::isFilterJson(const QJsonObject &object)
{
    // A key that is absent, or present with the type `is` accepts.
    const auto fits = [](const QJsonObject &in, const char *key, bool (QJsonValue::*is)() const) {
        // An absent key gives an undefined value, which passes. A key that is present with null is
        // not undefined and fails the type test.
        const QJsonValue value = in.value(QLatin1String(key));
        return value.isUndefined() || (value.*is)();
    };
    for (const char *key : {"textOn", "attributeOn", "metadataOn"}) {
        if (!fits(object, key, &QJsonValue::isBool))
            return false;
    }
    if (!fits(object, "textField", &QJsonValue::isDouble) || !fits(object, "textRule", &QJsonValue::isDouble)
        || !fits(object, "text", &QJsonValue::isString) || !fits(object, "attribute", &QJsonValue::isObject)
        || !fits(object, "columns", &QJsonValue::isArray))
        return false;

    // An absent attribute key gives an empty object here, and all the tests on it then pass.
    const QJsonObject attribute = object.value(QLatin1String("attribute")).toObject();
    for (const char *key : {"pick", "unflagged", "rejected"}) {
        if (!fits(attribute, key, &QJsonValue::isBool))
            return false;
    }
    // Only the type is tested, not the range: a rating of 12 passes here and readFilterJson clamps
    // it to 5.
    for (const char *key : {"rating", "ratingOp", "kind", "edited"}) {
        if (!fits(attribute, key, &QJsonValue::isDouble))
            return false;
    }
    if (!fits(attribute, "labels", &QJsonValue::isArray))
        return false;
    for (const QJsonValue &label : attribute.value(QLatin1String("labels")).toArray()) {
        if (!label.isDouble())
            return false;
    }

    for (const QJsonValue &entry : object.value(QLatin1String("columns")).toArray()) {
        if (!entry.isObject())
            return false;
        const QJsonObject column = entry.toObject();
        if (!fits(column, "field", &QJsonValue::isString) || !fits(column, "fieldId", &QJsonValue::isDouble)
            || !fits(column, "selected", &QJsonValue::isArray))
            return false;
        // Selected values are column values: text, numbers, true / false,
        // or null for "no value".
        for (const QJsonValue &value : column.value(QLatin1String("selected")).toArray()) {
            if (value.isArray() || value.isObject())
                return false;
        }
    }
    return true;
}

// Replaces the state without applying it, so setFilterJson and fromJson each call apply once when
// they are done. Keys that are missing or of the wrong type take their defaults and do not keep
// the previous value; the columns are the exception.
void LibraryQuery::readFilterJson(const QJsonObject &object)
{
    m_filter.textOn = readBool(object.value(QLatin1String("textOn")), false);
    m_filter.attributeOn = readBool(object.value(QLatin1String("attributeOn")), false);
    m_filter.metadataOn = readBool(object.value(QLatin1String("metadataOn")), false);
    m_filter.textField = choiceAt<TextField>(readPlainInt(object.value(QLatin1String("textField")), 0));
    m_filter.textRule = choiceAt<TextRule>(readPlainInt(object.value(QLatin1String("textRule")), 0));
    m_filter.text = readString(object.value(QLatin1String("text")), QString());

    AttributeFilter &a = m_filter.attribute;
    // Starts from a fresh filter because the labels below are appended. Without this, reading
    // label 2 over a stored label 1 would give both.
    a = AttributeFilter();
    const QJsonObject attribute = object.value(QLatin1String("attribute")).toObject();
    a.pick = readBool(attribute.value(QLatin1String("pick")), false);
    a.unflagged = readBool(attribute.value(QLatin1String("unflagged")), false);
    a.rejected = readBool(attribute.value(QLatin1String("rejected")), false);
    a.rating = readInt(attribute.value(QLatin1String("rating")), 0, 0, 5);
    a.ratingOp = choiceAt<RatingOp>(readInt(attribute.value(QLatin1String("ratingOp")), 0, 0, 2));
    const QJsonArray labels = attribute.value(QLatin1String("labels")).toArray();
    // A label above 5 becomes 5, and one that is not a number becomes 0, the "no label" choice.
    // Order and duplicates are kept.
    for (const QJsonValue &label : labels)
        a.labels.append(readInt(label, 0, 0, 5));
    a.kind = choiceAt<KindChoice>(readInt(attribute.value(QLatin1String("kind")), 0, 0, 2));
    a.edited = choiceAt<EditedChoice>(readInt(attribute.value(QLatin1String("edited")), 0, 0, 2));

    const QJsonArray columns = object.value(QLatin1String("columns")).toArray();
    // A missing or empty array leaves the present columns in place, so reading does not empty the
    // list.
    if (!columns.isEmpty()) {
        m_filter.columns.clear();
        for (const QJsonValue &entry : columns) {
            if (m_filter.columns.size() == kMaxColumns)
                break;
            const QJsonObject column = entry.toObject();
            // An entry without a usable fieldId becomes a capture date column, and one that is not
            // an object also has no selection.
            m_filter.columns.append(
                FilterColumn{readPlainInt(column.value(QLatin1String("fieldId")), int(FilterField::CaptureDate)),
                             column.value(QLatin1String("selected")).toArray().toVariantList()});
        }
    }
}

// Replaces only the filter; source, sort, lock and filtersEnabled stay. It does not check types
// itself, so a stored filter has to pass isFilterJson before it comes here.
void LibraryQuery::setFilterJson(const QJsonObject &object)
{
    readFilterJson(object);
    apply();
}

QJsonObject LibraryQuery::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("sourceKind"), choiceIndex(m_sourceKind));
    object.insert(QStringLiteral("sourceId"), double(m_sourceId));
    object.insert(QStringLiteral("sourceRecursive"), m_sourceRecursive);
    object.insert(QStringLiteral("sourceName"), m_sourceName);
    object.insert(QStringLiteral("sort"), choiceIndex(m_sort));
    object.insert(QStringLiteral("ascending"), m_ascending);
    object.insert(QStringLiteral("collapseStacks"), m_collapseStacks);
    object.insert(QStringLiteral("locked"), m_locked);
    object.insert(QStringLiteral("filter"), filterJson());
    return object;
}

void LibraryQuery::fromJson(const QJsonObject &object)
{
    // Kept so that a call made while apply is running puts the flag back as it was and does not
    // lift the outer guard; the apply below then returns at once.
    const bool wasApplying = m_applying;
    m_applying = true;
    // A stored number above 6 reads as 6, so a source kind with a higher number needs this bound
    // raised. The same holds for the sort key and its bound of 9 below.
    m_sourceKind = choiceAt<pk::catalog::SourceKind>(readInt(object.value(QLatin1String("sourceKind")), 0, 0, 6));
    m_sourceId = readId(object.value(QLatin1String("sourceId")));
    m_sourceRecursive = readBool(object.value(QLatin1String("sourceRecursive")), true);
    m_sourceName = readString(object.value(QLatin1String("sourceName")), allPhotographsName());
    m_sort = choiceAt<pk::catalog::SortKey>(readInt(object.value(QLatin1String("sort")), 0, 0, 9));
    m_ascending = readBool(object.value(QLatin1String("ascending")), true);
    m_collapseStacks = readBool(object.value(QLatin1String("collapseStacks")), false);
    m_locked = readBool(object.value(QLatin1String("locked")), false);
    // Without a filter key the present filter stays. A key whose value is not an object reads as
    // an empty one, which resets the filter apart from its columns.
    if (object.contains(QLatin1String("filter")))
        readFilterJson(object.value(QLatin1String("filter")).toObject());
    m_applying = wasApplying;
    apply();
    Q_EMIT sourceChanged();
}

} // namespace pk::ui
