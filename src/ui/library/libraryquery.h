// Which photos the Library shows: the source, the sort and the filter bar's
// state, turned into one catalog query for the photo list model, with the
// JSON form that the per-catalog Library state and filter presets store.
#pragma once

#include "catalog/query.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

#include <array>
#include <type_traits>

namespace pk::services {
class PhotoListModel;
}

namespace pk::ui {

// The filter bar's choices follow. Each combo lists its choices in enum
// order, and the stored JSON holds the same number, so a choice's combo
// index is its value.

// How the Attribute section compares the rating.
enum class RatingOp : int {
    AtLeast = 0,
    Exactly = 1,
    AtMost = 2,
};
// Which photos the Attribute section's kind choice keeps.
enum class KindChoice : int {
    All = 0,
    Originals = 1,
    VirtualCopies = 2,
};
// Which photos the Attribute section's edit choice keeps.
enum class EditedChoice : int {
    Either = 0,
    Edited = 1,
    Unedited = 2,
};
// What the Text section searches.
enum class TextField : int {
    AnyText = 0,
    FileName = 1,
    Title = 2,
    Caption = 3,
    Keywords = 4,
};
// How the Text section matches.
enum class TextRule : int {
    Contains = 0,
    ContainsAll = 1,
    DoesNotContain = 2,
    StartsWith = 3,
};

// The one conversion between a choice (these and the catalog's source kind
// and sort key) and its combo index or stored number. A number outside the
// enum is kept as it is.
template <typename Choice>
    requires std::is_enum_v<Choice>
constexpr int choiceIndex(Choice choice)
{
    return int(choice);
}
template <typename Choice>
    requires std::is_enum_v<Choice>
constexpr Choice choiceAt(int index)
{
    return Choice(index);
}

// The Attribute section: flags, rating, colour labels, kind and edit state.
struct AttributeFilter
{
    bool pick = false;
    bool unflagged = false;
    bool rejected = false;
    int rating = 0; // 0..5
    RatingOp ratingOp = RatingOp::AtLeast;
    // 0 no label, 1 red .. 5 purple; kept in the order given.
    QList<int> labels;
    KindChoice kind = KindChoice::All;
    EditedChoice edited = EditedChoice::Either;

    // No flag, rating below 1 with ratingOp AtLeast, no label, kind All and
    // edited Either.
    bool isEmpty() const;
    friend bool operator==(const AttributeFilter &, const AttributeFilter &) = default;
};

// The Text section's choices, the argument of LibraryQuery::setTextFilter.
struct TextFilter
{
    TextField field = TextField::AnyText;
    TextRule rule = TextRule::Contains;
    QString text;
};

// One metadata column: a catalog FilterField code and the values selected in
// it; an empty selection means every value.
struct FilterColumn
{
    int fieldId = int(pk::catalog::FilterField::CaptureDate);
    QVariantList selected;

    friend bool operator==(const FilterColumn &, const FilterColumn &) = default;
};

// The filter bar's whole state.
struct LibraryFilter
{
    bool textOn = false;
    bool attributeOn = false;
    bool metadataOn = false;
    TextField textField = TextField::AnyText;
    TextRule textRule = TextRule::Contains;
    QString text;
    AttributeFilter attribute;
    // 1 to 8 columns; by default capture date, camera, lens and label.
    QList<FilterColumn> columns = defaultColumns();

    static QList<FilterColumn> defaultColumns();
};

// The catalog codes of the filter bar's choices, by choice index: text
// fields as FilterField codes, text rules and rating operators as FilterOp
// codes.
struct FilterRuleCodes
{
    std::array<int, 5> textFields;
    std::array<int, 4> textRules;
    std::array<int, 3> ratingOps;
};
inline constexpr FilterRuleCodes filterRuleCodes{{0, 1, 2, 3, 4}, {0, 1, 2, 3}, {11, 6, 9}};

// The number of pk::catalog::ColorLabel a stored name gives (case ignored),
// 0 for any other text; forwards to pk::catalog::colorLabelFromText.
int colorLabelFromName(const QString &name);
// The stored name of label 1..5, empty for any other value; forwards to
// pk::catalog::colorLabelText.
QString colorLabelName(int label);

// The Library's query over one photo list model: exactly one per model, its
// child, found or made by forModel. GUI thread only.
//
// Every setter does nothing when the value equals the stored one. Setters
// that can change the catalog query end in apply, which hands the model a
// new query only when its catalog JSON differs from the model's, and always
// emits changed. setLocked and setSourceName emit changed without applying.
// sourceChanged follows a setSource that changed the source, and every
// fromJson. Nothing here fails: bad JSON reads as defaults, clamped.
class LibraryQuery : public QObject
{
    Q_OBJECT

public:
    // The model's LibraryQuery child, made on first request; null for null.
    static LibraryQuery *forModel(pk::services::PhotoListModel *model);

    pk::services::PhotoListModel *model() const;

    int sourceKind() const;
    qint64 sourceId() const;
    bool sourceRecursive() const;
    QString sourceName() const;
    int sort() const;
    bool ascending() const;
    bool collapseStacks() const;
    bool filtersEnabled() const;
    bool locked() const;
    const LibraryFilter &filter() const;
    TextFilter textFilter() const;
    const AttributeFilter &attributeFilter() const;
    const QList<FilterColumn> &columns() const;

    // A changed source clears the filter (as clearFilters) unless locked;
    // the name is stored whatever the source.
    void setSource(int kind, qint64 id, bool recursive, const QString &name);
    void setSourceName(const QString &name);
    void setSort(int sort, bool ascending);
    void setCollapseStacks(bool collapse);
    void setFiltersEnabled(bool enabled);
    void setLocked(bool locked);
    void setFilterSections(bool textOn, bool attributeOn, bool metadataOn);
    // Always leaves the Text section on.
    void setTextFilter(const TextFilter &text);
    // Switches the Attribute section on for a filter that is not empty,
    // never off.
    void setAttributeFilter(const AttributeFilter &attribute);
    // Leaves the Metadata section as it is.
    void setColumns(const QList<FilterColumn> &columns);
    // Empties the selections of the later columns and switches the Metadata
    // section on.
    void setColumnSelection(int column, const QVariantList &values);
    // Sections off, text, attribute filter and column selections empty; the
    // text field and rule and the columns' fields stay.
    void clearFilters();

    void apply();

    // The filter as catalog rules; columnLimit >= 0 takes only the columns
    // before it. Empty while filters are disabled.
    pk::catalog::RuleGroup filterGroup(int columnLimit = -1) const;
    pk::catalog::Query toCatalogQuery(int columnLimit = -1) const;
    // The rules that column `column`'s selection adds to the filter (an
    // empty group when it adds none: nothing selected, the Metadata section
    // off, filters disabled or no such column).
    pk::catalog::RuleGroup columnSelectionGroup(int column) const;
    bool isFiltering() const;

    QJsonObject filterJson() const;
    void setFilterJson(const QJsonObject &object);
    // Whether every key of the filter JSON that is present has the type
    // filterJson writes (a missing key is fine: it keeps its default). A
    // stored filter that fails is damaged and must not be applied: its
    // parts of the wrong type would read as "no filter" and show more
    // photos than it holds.
    static bool isFilterJson(const QJsonObject &object);
    // The whole query but filtersEnabled.
    QJsonObject toJson() const;
    // Reads the whole query, then applies once and emits sourceChanged.
    void fromJson(const QJsonObject &object);

Q_SIGNALS:
    void changed();
    void sourceChanged();

private:
    explicit LibraryQuery(pk::services::PhotoListModel *model);
    void resetFilter();
    void readFilterJson(const QJsonObject &object);

    pk::services::PhotoListModel *m_model = nullptr;
    // The source kind and sort key; the int accessors and setters convert
    // with choiceIndex and choiceAt, and any int is kept as it is.
    pk::catalog::SourceKind m_sourceKind = pk::catalog::SourceKind::AllPhotos;
    qint64 m_sourceId = 0;
    bool m_sourceRecursive = true;
    QString m_sourceName;
    pk::catalog::SortKey m_sort = pk::catalog::SortKey::CaptureTime;
    bool m_ascending = true;
    bool m_collapseStacks = false;
    bool m_filtersEnabled = true;
    bool m_locked = false;
    LibraryFilter m_filter;
    bool m_applying = false;
};

} // namespace pk::ui
