// The Library query: defaults, the catalog rules built from the filter bar's
// state in their fixed order, when apply re-runs the model's query, how a
// new source clears the filter, and the clamped JSON forms.
#include "libraryfixture.h"
#include "testmain.h"

#include "catalog/query.h"
#include "ui/library/libraryquery.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>

using pk::catalog::FilterField;
using pk::catalog::FilterOp;
using pk::catalog::MatchMode;
using pk::catalog::RuleGroup;
using pk::ui::AttributeFilter;
using pk::ui::FilterColumn;
using pk::ui::LibraryQuery;
using pk::ui::TextFilter;

namespace {

// Builds the shape the query gives to a choice among several values of one field: a nested group
// in which one matching rule is enough.
RuleGroup anyOf(const QList<pk::catalog::Rule> &rules)
{
    RuleGroup group;
    group.match = MatchMode::Any;
    group.rules = rules;
    return group;
}

// The compact JSON fits a QString data column and makes a failed comparison readable. It also
// keeps the order of rules and groups, so a comparison through it fails when the same rules come
// in another order.
QString describe(const RuleGroup &group)
{
    return QString::fromUtf8(group.toCompactJson());
}

} // namespace

class TestLibraryQuery : public QObject
{
    Q_OBJECT

private:
    // The workspace holds the list model, and the model is the parent of the query, so the raw
    // pointer below is valid only as long as ws is.
    std::unique_ptr<pk::test::LibraryWorkspace> ws;
    LibraryQuery *query = nullptr;

private Q_SLOTS:
    void init()
    {
        pk::test::useTestSettings();
        // Runs before each test function and each data row, so a row starts from a fresh
        // five-photo workspace and a query with default state.
        ws = std::make_unique<pk::test::LibraryWorkspace>(pk::test::fivePhotos());
        query = LibraryQuery::forModel(ws->list.get());
        QVERIFY(query);
    }
    void cleanup()
    {
        // Cleared first, because resetting the workspace destroys the model and the query with it.
        query = nullptr;
        ws.reset();
    }

    void newQueryDefaults()
    {
        // A model has one query: asking again returns the same object instead of building another,
        // and a null model gives null.
        QCOMPARE(LibraryQuery::forModel(ws->list.get()), query);
        QCOMPARE(LibraryQuery::forModel(nullptr), nullptr);
        QCOMPARE(query->parent(), ws->list.get());
        QCOMPARE(query->sourceKind(), int(pk::catalog::SourceKind::AllPhotos));
        QCOMPARE(query->sourceId(), 0);
        QVERIFY(query->sourceRecursive());
        QCOMPARE(query->sourceName(), QStringLiteral("All Photographs"));
        QCOMPARE(query->sort(), int(pk::catalog::SortKey::CaptureTime));
        QVERIFY(query->ascending());
        QVERIFY(!query->collapseStacks());
        QVERIFY(query->filtersEnabled());
        QVERIFY(!query->locked());
        QVERIFY(!query->filter().textOn);
        QVERIFY(!query->filter().attributeOn);
        QVERIFY(!query->filter().metadataOn);
        QList<int> fields;
        for (const FilterColumn &column : query->columns()) {
            fields << column.fieldId;
            QVERIFY(column.selected.isEmpty());
        }
        // The default columns exist although the metadata section is off. Their order matters,
        // because a column is addressed by its index and a selection empties the columns after it.
        QCOMPARE(fields, (QList<int>{13, 16, 17, 9}));
        QVERIFY(!query->isFiltering());
    }

    void queryCopiesTheModelsSourceAndSort()
    {
        pk::catalog::Query start;
        start.kind = pk::catalog::SourceKind::Folder;
        start.id = ws->folderId;
        start.recursive = false;
        start.sort = pk::catalog::SortKey::Rating;
        start.ascending = false;
        start.collapseStacks = true;
        // This rule is here to show that it is left behind: the new query must not report itself
        // as filtering.
        start.filter.addRule(FilterField::Rating, FilterOp::Equals, 3);
        pk::services::PhotoListModel other(ws->catalog());
        other.setQuery(start);
        // The query is created on this first call and takes its start values from the model, so
        // the model's own query has to be set before it.
        LibraryQuery *copied = LibraryQuery::forModel(&other);
        QCOMPARE(copied->sourceKind(), int(pk::catalog::SourceKind::Folder));
        QCOMPARE(copied->sourceId(), ws->folderId);
        QVERIFY(!copied->sourceRecursive());
        QCOMPARE(copied->sort(), int(pk::catalog::SortKey::Rating));
        QVERIFY(!copied->ascending());
        QVERIFY(copied->collapseStacks());
        // The source is a folder, but the name is not taken from it and stays at the default.
        QCOMPARE(copied->sourceName(), QStringLiteral("All Photographs"));
        QVERIFY(!copied->isFiltering()); // the model's filter is not copied
    }

    void textRule_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<int>("rule");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        RuleGroup paris;
        paris.addRule(FilterField::Keywords, FilterOp::StartsWith, QStringLiteral("Paris"));
        // Field 4 is Keywords and rule 3 is StartsWith, as the expected group shows.
        QTest::newRow("blanks around one word are trimmed") << 4 << 3 << QStringLiteral("  Paris ") << describe(paris);
        QTest::newRow("blanks only give no rule") << 0 << 0 << QStringLiteral("   ") << describe(RuleGroup());
        RuleGroup clamped;
        clamped.addRule(FilterField::Keywords, FilterOp::Contains, QStringLiteral("x"));
        // 9 is past the end and becomes the last text field, Keywords, while -2 becomes the first
        // rule, Contains.
        QTest::newRow("choices out of range are clamped") << 9 << -2 << QStringLiteral("x") << describe(clamped);
    }
    void textRule()
    {
        QFETCH(int, field);
        QFETCH(int, rule);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        query->setTextFilter(
            TextFilter{pk::ui::choiceAt<pk::ui::TextField>(field), pk::ui::choiceAt<pk::ui::TextRule>(rule), text});
        QVERIFY(query->filter().textOn);
        // The state keeps the text with its blanks, as typed; trimming happens when the rule is
        // built. The section is also on for a text of blanks only, even though that adds no rule.
        QCOMPARE(query->filter().text, text);
        QCOMPARE(describe(query->filterGroup()), expected);
    }

    void attributeRulesInOrder()
    {
        AttributeFilter a;
        a.pick = true;
        a.rejected = true;
        a.ratingOp = pk::ui::RatingOp::AtMost;
        a.rating = 3;
        // Label 3 is green and 0 stands for no label, which turns into an IsEmpty rule below. The
        // rules in the label group follow the order of this list.
        a.labels = {3, 0};
        a.kind = pk::ui::KindChoice::VirtualCopies;
        a.edited = pk::ui::EditedChoice::Edited;
        query->setAttributeFilter(a);
        QVERIFY(query->filter().attributeOn);

        // Single conditions come first as plain rules, in the order rating, kind, edited. Flags
        // and labels follow as groups in which one match is enough, so a photo may be picked or
        // rejected but must still meet the other conditions.
        RuleGroup expected;
        expected.addRule(FilterField::Rating, FilterOp::LessOrEqual, 3);
        expected.addRule(FilterField::Kind, FilterOp::Equals, QStringLiteral("virtual_copy"));
        expected.addRule(FilterField::HasAdjustments, FilterOp::Equals, true);
        expected.groups << anyOf({{FilterField::Flag, FilterOp::Equals, QStringLiteral("pick")},
                                  {FilterField::Flag, FilterOp::Equals, QStringLiteral("rejected")}});
        expected.groups << anyOf({{FilterField::Label, FilterOp::Equals, QStringLiteral("green")},
                                  {FilterField::Label, FilterOp::IsEmpty, QVariant()}});
        QCOMPARE(describe(query->filterGroup()), describe(expected));
        QVERIFY(query->filterGroup() == expected);
        QVERIFY(query->isFiltering());
    }

    void ratingOperand_data()
    {
        QTest::addColumn<int>("ratingOp");
        QTest::addColumn<int>("rating");
        QTest::addColumn<QString>("expected");
        RuleGroup unrated;
        unrated.addRule(FilterField::Rating, FilterOp::Equals, 0);
        // A rating of 0 means something different by operator: equal to 0 is a real condition,
        // while at least 0 would let every rating through and is left out.
        QTest::newRow("equal to 0 selects unrated photos") << 1 << 0 << describe(unrated);
        QTest::newRow("at least 0 adds no rule") << 0 << 0 << describe(RuleGroup());
        RuleGroup four;
        four.addRule(FilterField::Rating, FilterOp::GreaterOrEqual, 4);
        QTest::newRow("at least 4") << 0 << 4 << describe(four);
    }
    void ratingOperand()
    {
        QFETCH(int, ratingOp);
        QFETCH(int, rating);
        QFETCH(QString, expected);
        AttributeFilter a;
        a.ratingOp = pk::ui::choiceAt<pk::ui::RatingOp>(ratingOp);
        a.rating = rating;
        // An empty attribute filter does not switch its own section on. Without this call, the row
        // that expects no rule could pass merely because the section was off.
        query->setFilterSections(false, true, false);
        query->setAttributeFilter(a);
        QCOMPARE(describe(query->filterGroup()), expected);
    }

    void emptyColumnValue_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("expected");
        RuleGroup camera;
        camera.groups << anyOf({{FilterField::Camera, FilterOp::IsEmpty, QVariant()}});
        // The same selected value gives a different rule by field: Camera tests for a missing
        // value with IsEmpty and no operand, while Rating compares with the value itself through
        // Equals.
        QTest::newRow("camera: no value") << int(FilterField::Camera) << describe(camera);
        RuleGroup rating;
        rating.groups << anyOf({{FilterField::Rating, FilterOp::Equals, QString(QLatin1String(""))}});
        QTest::newRow("rating: the empty text") << int(FilterField::Rating) << describe(rating);
    }
    void emptyColumnValue()
    {
        QFETCH(int, field);
        QFETCH(QString, expected);
        query->setColumns({FilterColumn{field, {}}});
        // Selecting a value also switches the metadata section on, which setColumns alone does not
        // do, so filterGroup has something to return.
        query->setColumnSelection(0, {QString(QLatin1String(""))});
        QCOMPARE(describe(query->filterGroup()), expected);
    }

    void columnLimit_data()
    {
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("groups");
        QTest::newRow("limit 1: the first column") << 1 << 1;
        QTest::newRow("limit 0: no column") << 0 << 0;
        // The limit counts columns from the left, and a negative one lifts it.
        QTest::newRow("limit -1: every column") << -1 << 3;
    }
    void columnLimit()
    {
        QFETCH(int, limit);
        QFETCH(int, groups);
        query->setColumns({FilterColumn{int(FilterField::Camera), {QStringLiteral("X")}},
                           FilterColumn{int(FilterField::Lens), {QStringLiteral("Y")}},
                           FilterColumn{int(FilterField::Rating), {3}}});
        // The columns arrive with values already selected, but their section is still off and
        // would add no groups.
        query->setFilterSections(false, false, true);
        const RuleGroup group = query->filterGroup(limit);
        QCOMPARE(group.groups.size(), groups);
        QVERIFY(group.rules.isEmpty());
        // Group i belongs to column i, so the first rule of a group has to carry that column's
        // field.
        for (int i = 0; i < groups; ++i)
            QCOMPARE(int(group.groups[i].rules.first().field), query->columns()[i].fieldId);
        // The same limit passed to toCatalogQuery has to give the same filter.
        QCOMPARE(query->toCatalogQuery(limit).filter, group);
    }

    // Each column's own group is the one the full filter carries for it, and
    // a column that adds nothing has an empty group.
    void columnSelectionGroups_data()
    {
        QTest::addColumn<bool>("metadataOn");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QList<int>>("rules");
        // One entry for each index asked: Camera has one value, Lens none and Rating two. The last
        // entry asks for index 3, past the three columns, and expects an empty group like -1
        // below.
        QTest::newRow("metadata on") << true << true << QList<int>{1, 0, 2, 0};
        QTest::newRow("metadata off") << false << true << QList<int>{0, 0, 0, 0};
        QTest::newRow("filters disabled") << true << false << QList<int>{0, 0, 0, 0};
    }
    void columnSelectionGroups()
    {
        QFETCH(bool, metadataOn);
        QFETCH(bool, enabled);
        QFETCH(QList<int>, rules);
        query->setColumns({FilterColumn{int(FilterField::Camera), {QStringLiteral("X")}},
                           FilterColumn{int(FilterField::Lens), {}},
                           FilterColumn{int(FilterField::Rating), {3, QString(QLatin1String(""))}}});
        query->setFilterSections(false, false, metadataOn);
        query->setFiltersEnabled(enabled);
        // Collects the non-empty groups in column order. With text and attributes off, the full
        // filter must equal exactly this, and with the section off or the filters disabled both
        // are empty.
        RuleGroup joined;
        for (int i = 0; i < rules.size(); ++i) {
            const RuleGroup group = query->columnSelectionGroup(i);
            QCOMPARE(int(group.rules.size()), rules[i]);
            QVERIFY(group.groups.isEmpty());
            if (!group.rules.isEmpty()) {
                QCOMPARE(group.match, MatchMode::Any);
                joined.groups << group;
            }
        }
        QCOMPARE(describe(query->filterGroup()), describe(joined));
        QCOMPARE(query->columnSelectionGroup(-1).rules.size(), 0);
    }

    void columnSelectionEmptiesLaterColumns()
    {
        query->setColumns({FilterColumn{int(FilterField::Camera), {QStringLiteral("X")}},
                           FilterColumn{int(FilterField::Lens), {QStringLiteral("Y")}},
                           FilterColumn{int(FilterField::Label), {QStringLiteral("red")}}});
        QVERIFY(!query->filter().metadataOn);
        // A selection replaces the column's values and empties the columns to its right: Y and red
        // are gone afterwards, while the columns themselves stay.
        query->setColumnSelection(0, {QStringLiteral("Z")});
        QVERIFY(query->filter().metadataOn);
        QCOMPARE(query->columns()[0].selected, QVariantList{QStringLiteral("Z")});
        QVERIFY(query->columns()[1].selected.isEmpty());
        QVERIFY(query->columns()[2].selected.isEmpty());

        // Created after the real change, so the count covers just the three calls below: an index
        // past the end, a negative index and a selection equal to the current one.
        QSignalSpy changed(query, &LibraryQuery::changed);
        query->setColumnSelection(3, {QStringLiteral("out of range")});
        query->setColumnSelection(-1, {QStringLiteral("out of range")});
        query->setColumnSelection(0, {QStringLiteral("Z")});
        QCOMPARE(changed.count(), 0);
    }

    void filtersDisabledKeepTheState()
    {
        query->setTextFilter(TextFilter{pk::ui::TextField::AnyText, pk::ui::TextRule::Contains, QStringLiteral("b.jpg")});
        QVERIFY(query->isFiltering());
        // The model's rows are already updated when the setter returns, so the tests can count
        // them without waiting for an event loop.
        QCOMPARE(ws->list->rowCount(), 1);
        query->setFiltersEnabled(false);
        QVERIFY(!query->isFiltering());
        // Disabling takes the rules out of the catalog query and brings back the five photos, but
        // the text stays in the state, so enabling the filters again restores the single match.
        QCOMPARE(query->toCatalogQuery().filter, RuleGroup());
        QCOMPARE(ws->list->rowCount(), 5);
        QCOMPARE(query->filter().text, QStringLiteral("b.jpg"));
        query->setFiltersEnabled(true);
        QCOMPARE(ws->list->rowCount(), 1);
    }

    void changeWithoutRequery_data()
    {
        QTest::addColumn<int>("change");
        QTest::newRow("renaming the source") << 0;
        QTest::newRow("locking") << 1;
        // Switching the section on changes the state, but an empty text adds no rule. The catalog
        // query stays equal and the model has no reason to run it again.
        QTest::newRow("Text section on with an empty text") << 2;
        QTest::newRow("the same source under a new name") << 3;
    }
    void changeWithoutRequery()
    {
        QFETCH(int, change);
        QSignalSpy refreshed(ws->list.get(), &pk::services::PhotoListModel::queryRefreshed);
        QSignalSpy changed(query, &LibraryQuery::changed);
        QSignalSpy sourceChanged(query, &LibraryQuery::sourceChanged);
        switch (change) {
        case 0:
            query->setSourceName(QStringLiteral("Everything"));
            break;
        case 1:
            query->setLocked(true);
            break;
        case 2:
            query->setFilterSections(true, false, false);
            break;
        case 3:
            // Kind 0, id 0 and recursive are the values a new query already has. Only the name
            // differs, so this counts as a rename and not as a change of source.
            query->setSource(0, 0, true, QStringLiteral("Everything"));
            break;
        }
        // Two kinds of change are told apart here: changed reports new state, while queryRefreshed
        // follows only when the catalog query itself differs.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(refreshed.count(), 0);
        QCOMPARE(sourceChanged.count(), 0);
    }

    void equalValuesEmitNothing()
    {
        QSignalSpy changed(query, &LibraryQuery::changed);
        query->setSort(query->sort(), query->ascending());
        query->setCollapseStacks(false);
        query->setFiltersEnabled(true);
        query->setLocked(false);
        query->setSourceName(QStringLiteral("All Photographs"));
        // Repeats the default source, name included. With another name this call would emit
        // changed, as the rename case in changeWithoutRequery shows.
        query->setSource(0, 0, true, QStringLiteral("All Photographs"));
        query->setFilterSections(false, false, false);
        query->setColumns(query->columns());
        // An empty attribute filter while the section is off changes nothing.
        query->setAttributeFilter(AttributeFilter());
        QCOMPARE(changed.count(), 0);
    }

    void sortRunsTheQuery()
    {
        QSignalSpy refreshed(ws->list.get(), &pk::services::PhotoListModel::queryRefreshed);
        QSignalSpy changed(query, &LibraryQuery::changed);
        query->setSort(int(pk::catalog::SortKey::Rating), false);
        QCOMPARE(refreshed.count(), 1);
        QCOMPARE(changed.count(), 1);
        // Descending by rating gives the workspace's photos from last to first.
        QCOMPARE(ws->list->ids(), (pk::catalog::PhotoIds{ws->ids[4], ws->ids[3], ws->ids[2], ws->ids[1], ws->ids[0]}));
    }

    void textFilterAlwaysSwitchesTextOn()
    {
        query->setTextFilter(TextFilter{pk::ui::TextField::FileName, pk::ui::TextRule::Contains, QStringLiteral("a")});
        // Switches the section off but keeps the text, so the next call sets an equal text and
        // differs only in textOn.
        query->setFilterSections(false, false, false);
        QSignalSpy changed(query, &LibraryQuery::changed);
        query->setTextFilter(TextFilter{pk::ui::TextField::FileName, pk::ui::TextRule::Contains, QStringLiteral("a")});
        QVERIFY(query->filter().textOn);
        QCOMPARE(changed.count(), 1);
        // Now the text and the switch are both unchanged, so the count stays at 1.
        query->setTextFilter(TextFilter{pk::ui::TextField::FileName, pk::ui::TextRule::Contains, QStringLiteral("a")});
        QCOMPARE(changed.count(), 1);
    }

    void attributeFilterNeverSwitchesItselfOff()
    {
        AttributeFilter picked;
        picked.pick = true;
        query->setAttributeFilter(picked);
        QVERIFY(query->filter().attributeOn);
        QCOMPARE(ws->list->rowCount(), 2);
        // An empty filter lifts the conditions, and the list goes from 2 photos back to 5, but the
        // section stays on. Switching it off takes setFilterSections.
        query->setAttributeFilter(AttributeFilter());
        QVERIFY(query->filter().attributeOn);
        QCOMPARE(ws->list->rowCount(), 5);
        // Off by the section switch, the same filter switches it on again.
        query->setAttributeFilter(picked);
        query->setFilterSections(false, false, false);
        // Created after the section was switched off, so the one signal counted comes from
        // switching it on again with an equal filter.
        QSignalSpy changed(query, &LibraryQuery::changed);
        query->setAttributeFilter(picked);
        QVERIFY(query->filter().attributeOn);
        QCOMPARE(changed.count(), 1);
    }

    void setSourceClearsTheFilter_data()
    {
        QTest::addColumn<bool>("locked");
        QTest::newRow("unlocked: the filter is cleared") << false;
        QTest::newRow("locked: the filter stays") << true;
    }
    void setSourceClearsTheFilter()
    {
        QFETCH(bool, locked);
        query->setTextFilter(TextFilter{pk::ui::TextField::Keywords, pk::ui::TextRule::StartsWith, QStringLiteral("x")});
        AttributeFilter a;
        // A rating is enough to make the attribute filter non-empty, which switches its section
        // on. Together with the text and the column selection, all three sections are on before
        // the source changes.
        a.rating = 2;
        query->setAttributeFilter(a);
        query->setColumns({FilterColumn{int(FilterField::Camera), {}}, FilterColumn{int(FilterField::Lens), {}}});
        query->setColumnSelection(0, {QStringLiteral("Cam")});
        query->setLocked(locked);
        // Taken before the source changes, as the locked row has to find the same filter
        // afterwards.
        const QJsonObject before = query->filterJson();

        const qint64 other = ws->catalog()->ensureFolder(ws->dir.filePath(QStringLiteral("other")));
        QSignalSpy sourceChanged(query, &LibraryQuery::sourceChanged);
        QSignalSpy changed(query, &LibraryQuery::changed);
        query->setSource(1, other, true, QStringLiteral("other"));
        QCOMPARE(sourceChanged.count(), 1);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(query->sourceName(), QStringLiteral("other"));
        // The model already runs on the new folder when setSource returns.
        QCOMPARE(ws->list->query().id, other);

        const pk::ui::LibraryFilter &after = query->filter();
        // These hold in both rows. Clearing removes the text, the attributes and the selected
        // values but keeps the choice of text field, text rule and columns.
        QCOMPARE(after.textField, pk::ui::TextField::Keywords);
        QCOMPARE(after.textRule, pk::ui::TextRule::StartsWith);
        QCOMPARE(after.columns.size(), 2);
        QCOMPARE(after.columns[0].fieldId, int(FilterField::Camera));
        QCOMPARE(after.columns[1].fieldId, int(FilterField::Lens));
        if (locked) {
            QCOMPARE(query->filterJson(), before);
            QVERIFY(after.textOn && after.attributeOn && after.metadataOn);
        } else {
            QVERIFY(!after.textOn && !after.attributeOn && !after.metadataOn);
            QVERIFY(after.text.isEmpty());
            QVERIFY(after.attribute.isEmpty());
            QVERIFY(after.columns[0].selected.isEmpty());
        }
    }

    void fromJsonRunsTheQueryOnce()
    {
        // Starting from the query's own JSON means that no key is missing, so the last check can
        // compare the whole object with what the query writes back.
        QJsonObject object = query->toJson();
        object.insert(QStringLiteral("sourceKind"), 1);
        // JSON numbers are doubles in Qt, so the 64-bit id is converted explicitly.
        object.insert(QStringLiteral("sourceId"), double(ws->folderId));
        object.insert(QStringLiteral("sourceName"), QStringLiteral("shoot"));
        object.insert(QStringLiteral("sort"), int(pk::catalog::SortKey::FileName));
        object.insert(QStringLiteral("ascending"), false);
        QJsonObject filter = object.value(QStringLiteral("filter")).toObject();
        filter.insert(QStringLiteral("textOn"), true);
        filter.insert(QStringLiteral("text"), QStringLiteral("jpg"));
        // value() returned a copy, so the edited filter has to be put back into the outer object.
        object.insert(QStringLiteral("filter"), filter);

        QSignalSpy refreshed(ws->list.get(), &pk::services::PhotoListModel::queryRefreshed);
        QSignalSpy sourceChanged(query, &LibraryQuery::sourceChanged);
        QSignalSpy changed(query, &LibraryQuery::changed);
        query->fromJson(object);
        // Source, sort and filter change together, yet the model runs its query once and each
        // signal comes once. Applying the parts one by one through the setters would run it
        // several times.
        QCOMPARE(refreshed.count(), 1);
        QCOMPARE(sourceChanged.count(), 1);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(ws->list->query().toJson(), query->toCatalogQuery().toJson());
        QCOMPARE(ws->list->rowCount(), 5);
        // Sorted by file name in descending order, so the last photo comes first. The text jpg
        // matches all five.
        QCOMPARE(ws->list->ids().first(), ws->ids[4]);
        QCOMPARE(query->toJson(), object);
    }

    void jsonIsClamped()
    {
        const QJsonObject object
            = QJsonDocument::fromJson(
                  "{\"sourceKind\":9,\"sort\":-3,\"filter\":{\"attribute\":{\"rating\":7,\"labels\":[9,-1]}}}")
                  .object();
        // Numbers out of range move to the nearest limit: source kind 9 to 6, sort -3 to 0, rating
        // 7 to 5, and the labels 9 and -1 to 5 and 0 in the same order. Absent keys, such as the
        // name, give the defaults.
        query->fromJson(object);
        QCOMPARE(query->sourceKind(), 6);
        QCOMPARE(query->sort(), 0);
        QCOMPARE(query->attributeFilter().rating, 5);
        QCOMPARE(query->attributeFilter().labels, (QList<int>{5, 0}));
        QCOMPARE(query->sourceName(), QStringLiteral("All Photographs"));
        QVERIFY(query->sourceRecursive());
    }

    void wrongTypesReadAsDefaults()
    {
        // Sort, direction and lock are moved off their defaults first, so the checks below show
        // that a bad value resets the state instead of leaving the old one.
        query->setSort(4, false);
        query->setLocked(true);
        // Values are not converted between types: the text "3" is not read as kind 3, and true is
        // not read as sort 1. A filter that is an array gives the default filter with its four
        // columns, and the unknown key is ignored.
        const QJsonObject object
            = QJsonDocument::fromJson("{\"sourceKind\":\"3\",\"sourceId\":[1],\"sourceRecursive\":1,\"sourceName\":5,"
                                      "\"sort\":true,\"ascending\":\"no\",\"locked\":null,\"filter\":[1,2],"
                                      "\"extra\":1}")
                  .object();
        query->fromJson(object);
        QCOMPARE(query->sourceKind(), 0);
        QCOMPARE(query->sourceId(), 0);
        QVERIFY(query->sourceRecursive());
        QCOMPARE(query->sourceName(), QStringLiteral("All Photographs"));
        QCOMPARE(query->sort(), 0);
        QVERIFY(query->ascending());
        QVERIFY(!query->locked());
        QVERIFY(!query->filter().textOn);
        QCOMPARE(query->columns().size(), 4);
    }

    void sourceIdRange_data()
    {
        QTest::addColumn<double>("stored");
        QTest::addColumn<qint64>("read");
        QTest::newRow("an ordinary id") << 42.0 << qint64(42);
        QTest::newRow("a fraction is truncated") << 42.9 << qint64(42);
        // Doubles hold whole numbers exactly up to 2^53, so this is the largest id accepted.
        QTest::newRow("2^53 is exact") << 9007199254740992.0 << qint64(9007199254740992LL);
        // This is 2^53 + 2, the next double after 2^53, since 2^53 + 1 cannot be represented. An
        // id out of range becomes 0 and is not clamped to the limit.
        QTest::newRow("past 2^53") << 9007199254740994.0 << qint64(0);
        // This value does not fit into a qint64, and converting such a double is undefined in C++,
        // so the range has to be checked before the cast. The next row covers the negative side.
        QTest::newRow("1e300") << 1e300 << qint64(0);
        QTest::newRow("-1e300") << -1e300 << qint64(0);
    }
    void sourceIdRange()
    {
        QFETCH(double, stored);
        QFETCH(qint64, read);
        QJsonObject object;
        object.insert(QStringLiteral("sourceKind"), 1);
        object.insert(QStringLiteral("sourceId"), stored);
        query->fromJson(object);
        QCOMPARE(query->sourceId(), read);
    }

    void columnsJson()
    {
        QJsonArray twelve;
        for (int i = 0; i < 12; ++i)
            twelve.append(QJsonObject{{QStringLiteral("fieldId"), 16}, {QStringLiteral("selected"), QJsonArray{i}}});
        query->setFilterJson(QJsonObject{{QStringLiteral("columns"), twelve}});
        // The first eight of the twelve are kept: the last one left has index 7 and holds the
        // value 7.
        QCOMPARE(query->columns().size(), 8);
        QCOMPARE(query->columns()[7].selected, QVariantList{7});

        // An empty list does not remove the columns; the eight from before stay.
        query->setFilterJson(QJsonObject{{QStringLiteral("columns"), QJsonArray()}});
        QCOMPARE(query->columns().size(), 8);

        // Entries that cannot be read still count as columns. Both the empty object and the number
        // 5 become a column with field 13, which is also the first default column.
        query->setFilterJson(QJsonObject{{QStringLiteral("columns"), QJsonArray{QJsonObject(), 5}}});
        QCOMPARE(query->columns().size(), 2);
        QCOMPARE(query->columns()[0].fieldId, 13);
        QCOMPARE(query->columns()[1].fieldId, 13);
    }

    void jsonRoundTrip()
    {
        // The source is set before the filter, because changing it on an unlocked query would
        // clear the filter again.
        query->setSource(3, 77, false, QStringLiteral("Keyword: x"));
        query->setSort(6, false);
        query->setCollapseStacks(true);
        query->setLocked(true);
        query->setTextFilter(TextFilter{pk::ui::TextField::Title, pk::ui::TextRule::ContainsAll, QStringLiteral("sea sky")});
        AttributeFilter a;
        a.unflagged = true;
        a.labels = {1, 0, 5};
        a.edited = pk::ui::EditedChoice::Unedited;
        query->setAttributeFilter(a);
        query->setColumns({FilterColumn{int(FilterField::Camera), {QStringLiteral("A"), QStringLiteral("B")}}});
        // Set to false so that the checks can show the switch is not saved: the key is absent at
        // both levels, and the copy below reads as enabled.
        query->setFiltersEnabled(false);

        const QJsonObject saved = query->toJson();
        QVERIFY(!saved.contains(QStringLiteral("filtersEnabled")));
        QVERIFY(!saved.value(QStringLiteral("filter")).toObject().contains(QStringLiteral("filtersEnabled")));
        // A saved column also carries its field as a name, here camera, besides the number that
        // other tests use for reading.
        QCOMPARE(saved.value(QStringLiteral("filter"))
                     .toObject()
                     .value(QStringLiteral("columns"))
                     .toArray()
                     .at(0)
                     .toObject()
                     .value(QStringLiteral("field"))
                     .toString(),
                 QStringLiteral("camera"));

        // A second model on the same catalog gets its own query, so the copy owes its state to the
        // JSON and shares nothing with the first query.
        pk::services::PhotoListModel other(ws->catalog());
        LibraryQuery *copy = LibraryQuery::forModel(&other);
        copy->fromJson(saved);
        QCOMPARE(copy->toJson(), saved);
        QVERIFY(copy->filtersEnabled());
        QVERIFY(copy->attributeFilter() == a);
    }

    void colorLabels_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("label");
        QTest::newRow("red") << QStringLiteral("red") << 1;
        QTest::newRow("Yellow, case ignored") << QStringLiteral("Yellow") << 2;
        QTest::newRow("GREEN") << QStringLiteral("GREEN") << 3;
        QTest::newRow("blue") << QStringLiteral("blue") << 4;
        QTest::newRow("purple") << QStringLiteral("purple") << 5;
        QTest::newRow("empty") << QString() << 0;
        // An unknown name gives 0, the same as an empty one, so a caller cannot tell the two apart
        // by the number.
        QTest::newRow("orange is no label") << QStringLiteral("orange") << 0;
    }
    void colorLabels()
    {
        QFETCH(QString, name);
        QFETCH(int, label);
        // The way back is checked for real labels only and gives the name in lower case, so Yellow
        // becomes 2 and 2 becomes yellow.
        QCOMPARE(pk::ui::colorLabelFromName(name), label);
        if (label)
            QCOMPARE(pk::ui::colorLabelName(label), name.toLower());
    }
    void colorLabelNamesOutOfRange()
    {
        // Names exist for 1 to 5. 0 means no label, and the numbers on either side of the range
        // give an empty string as well.
        QCOMPARE(pk::ui::colorLabelName(0), QString());
        QCOMPARE(pk::ui::colorLabelName(6), QString());
        QCOMPARE(pk::ui::colorLabelName(-1), QString());
        // Entry 0 of the table is the operator for at least, the same choice number 0 that
        // ratingOperand uses.
        QCOMPARE(pk::ui::filterRuleCodes.ratingOps[0], int(FilterOp::GreaterOrEqual));
    }
};

// The moc include comes after the class, since the generated code needs its full definition.
PK_TEST_CLASS(TestLibraryQuery)
#include "tst_libraryquery.moc"
