// The query model as data: name tables, the JSON of rules, groups and
// queries, and how the readers treat good, bad and odd input.
#include "catalog/query.h"
#include "testmain.h"

#include <QFile>
#include <QJsonDocument>
#include <QTest>

using namespace pk::catalog;

namespace {

// QJsonObject keeps its keys in sorted order, so the same object gives the same bytes whatever
// order it was filled in. That is what lets the tests below compare the result with literal text.
QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// A group that uses every kind of value the JSON carries, nested twice.
RuleGroup richGroup()
{
    RuleGroup inner;
    inner.match = MatchMode::None;
    inner.addRule(FilterField::Flag, FilterOp::Equals, QStringLiteral("rejected"));
    inner.addRule(FilterField::IsRaw, FilterOp::Equals, true);

    RuleGroup middle;
    middle.match = MatchMode::Any;
    // The later date comes first on purpose. The bounds have to come back in the order they were
    // written, because the round trip compares the whole list and a reader that sorted them would
    // fail it.
    middle.addRule(FilterField::CaptureDate, FilterOp::Between,
                   QVariantList{QStringLiteral("2024"), QStringLiteral("2022-03")});
    middle.groups.append(inner);

    RuleGroup group;
    // The double space and the trailing space belong to the value. Splitting into words is no
    // business of the JSON, so the text has to survive untouched.
    group.addRule(FilterField::AnyText, FilterOp::ContainsAll, QStringLiteral("red  dog "));
    group.addRule(FilterField::Rating, FilterOp::Between, QVariantList{5, 3});
    group.addRule(FilterField::Aperture, FilterOp::Less, 2.8);
    // With no third argument the rule holds an invalid QVariant, which is written without a
    // "value" key.
    group.addRule(FilterField::Keywords, FilterOp::IsEmpty);
    // JSON has a single number type, so this qint64 may not come back as the same C++ type. The
    // round trip therefore leans on rules comparing numbers by value: 42 as an integer equals 42
    // as a double.
    group.addRule(FilterField::Collection, FilterOp::NotEquals, qint64(42));
    group.groups.append(middle);
    // A sub-group with no rules and no groups still counts as content. Writer and reader have to
    // keep it as a member of the list, or the group read back would be one sub-group short.
    group.groups.append(RuleGroup());
    return group;
}

} // namespace

// Qt Test runs each private slot as a test, and where a slot has a partner ending in _data it runs
// once for each row of that partner. The slots build their own rules, groups and queries and share
// no member state, so they can run singly or in another order. Only the two golden tests depend on
// something outside the class, and both read the same file.
class QueryModelTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void names_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");

        QTest::newRow("first field") << filterFieldName(FilterField::AnyText) << "any_text";
        QTest::newRow("last field") << filterFieldName(FilterField::Aspect) << "aspect";
        // Casting a bare number pins the position of a name as well as its spelling. Inserting an
        // enumerator before this one would shift the values, and the row would then fail even if
        // enum and table still agreed with each other.
        QTest::newRow("field 13") << filterFieldName(FilterField(13)) << "capture_date";
        // The fields run from 0 to 28, so 29 is the first value past the end. A name lookup
        // outside its table gives an empty string, on the negative side too, and must not read
        // beyond the array.
        QTest::newRow("field 29 is outside") << filterFieldName(FilterField(29)) << "";
        QTest::newRow("field -1 is outside") << filterFieldName(FilterField(-1)) << "";
        QTest::newRow("first op") << filterOpName(FilterOp::Contains) << "contains";
        QTest::newRow("last op") << filterOpName(FilterOp::InLastDays) << "in_last_days";
        QTest::newRow("op 11") << filterOpName(FilterOp(11)) << "greater_or_equal";
        QTest::newRow("op 14 is outside") << filterOpName(FilterOp(14)) << "";
        QTest::newRow("first sort") << sortKeyName(SortKey::CaptureTime) << "capture_time";
        QTest::newRow("last sort") << sortKeyName(SortKey::CustomOrder) << "custom_order";
        QTest::newRow("sort 8") << sortKeyName(SortKey(8)) << "aspect_ratio";
        QTest::newRow("sort 12 is outside") << sortKeyName(SortKey(12)) << "";
    }

    void names()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(name, expected);
    }

    // Every value of every table reads back from its own name.
    void everyNameReadsBack()
    {
        for (int field = 0; field < 29; ++field) {
            // The loops try 29 x 14 = 406 pairs, including ones that make little sense together.
            // All have to read with a true verdict, so the reader checks that both names are known
            // but not that the operator suits the field.
            for (int op = 0; op < 14; ++op) {
                // The rule carries no value, so this also shows that a missing "value" key is no
                // error for any field or operator.
                const Rule rule{FilterField(field), FilterOp(op), QVariant()};
                bool ok = false;
                const Rule back = Rule::fromJson(rule.toJson(), &ok);
                QVERIFY2(ok, qPrintable(compact(rule.toJson())));
                QCOMPARE(back, rule);
            }
        }
        for (int match = 0; match < 3; ++match) {
            RuleGroup group;
            // The three match modes are numbered 0 to 2. The group is otherwise empty, so the mode
            // is the one thing that can differ after reading back.
            group.match = MatchMode(match);
            bool ok = false;
            QCOMPARE(RuleGroup::fromJson(group.toJson(), &ok), group);
            QVERIFY(ok);
        }
    }

    void groupRoundTrip_data()
    {
        QTest::addColumn<RuleGroup>("group");

        QTest::newRow("empty group") << RuleGroup();
        RuleGroup none;
        none.match = MatchMode::None;
        none.addRule(FilterField::Title, FilterOp::Contains, QStringLiteral("50%"));
        QTest::newRow("match none with one text rule") << none;
        QTest::newRow("every value type, nested twice") << richGroup();
        RuleGroup odd;
        odd.addRule(FilterField::Caption, FilterOp::Equals,
                    QStringLiteral("'; DROP TABLE photos;-- \\ _ \"quoted\" \u00e9\u6f22"));
        // Zero and, in the next rule, the empty string are real values. They must be written out
        // and come back valid, which sets them apart from a rule without a value; a writer that
        // skipped "empty looking" values would lose them here.
        odd.addRule(FilterField::Iso, FilterOp::GreaterOrEqual, 0);
        odd.addRule(FilterField::Title, FilterOp::Equals, QString(""));
        QTest::newRow("quotes, backslashes, non-Latin text, zero, empty text") << odd;
    }

    void groupRoundTrip()
    {
        QFETCH(RuleGroup, group);
        const QByteArray text = group.toCompactJson();
        // The compact form has to stay on a single line. A line break inside a value would be
        // escaped by JSON, so a raw one could only come from indented output.
        QVERIFY(!text.contains('\n'));
        bool ok = false;
        const RuleGroup back = parseRuleGroup(text, &ok);
        QVERIFY(ok);
        QCOMPARE(back, group);
        // Writing the group again has to give the same bytes. This catches what the comparison
        // above may let pass, such as a number that compares equal after a change of type but
        // prints differently.
        QCOMPARE(back.toCompactJson(), text);
    }

    // The stored text of a smart collection, byte for byte.
    void compactTextMatchesGolden()
    {
        // The directory macro must expand to a string literal, since it is joined with the path at
        // compile time.
        QFile golden(QStringLiteral(ORLENTA_TEST_DATA_DIR "/query/rich_group.json"));
        QVERIFY(golden.open(QIODevice::ReadOnly));
        // Trimming allows the data file to end in a line break, which the writer does not produce.
        // Everything else must match exactly, so a renamed field, a changed key or another number
        // format shows up here even when writer and reader were changed together.
        QCOMPARE(richGroup().toCompactJson(), golden.readAll().trimmed());
    }

    // Stored text the catalog wrote reads back whole with a true verdict.
    void goldenTextReadsWhole()
    {
        QFile golden(QStringLiteral(ORLENTA_TEST_DATA_DIR "/query/rich_group.json"));
        QVERIFY(golden.open(QIODevice::ReadOnly));
        bool ok = false;
        QCOMPARE(parseRuleGroup(golden.readAll().trimmed(), &ok), richGroup());
        QVERIFY(ok);
    }

    void readText_data()
    {
        // Each row gives the input, the group expected from it and the verdict. The verdict is
        // true only if nothing had to be dropped or replaced by a default; a false one still comes
        // with whatever part could be read.
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("expected"); // JSON of the group read
        QTest::addColumn<bool>("verdict");

        // Absent keys are fine: a missing "match" means all and missing "rules" mean an empty
        // list. The rows below show that a key which is present with a wrong value gives the same
        // group but a false verdict.
        QTest::newRow("minimal object")
            << QByteArray("{}") << QByteArray(R"({"match":"all","rules":[]})") << true;
        QTest::newRow("match any")
            << QByteArray(R"({"match":"any","rules":[]})")
            << QByteArray(R"({"match":"any","rules":[]})") << true;
        QTest::newRow("upper-case match reads as all, false")
            << QByteArray(R"({"match":"ANY","rules":[]})")
            << QByteArray(R"({"match":"all","rules":[]})") << false;
        QTest::newRow("match that is a number reads as all, false")
            << QByteArray(R"({"match":1,"rules":[]})")
            << QByteArray(R"({"match":"all","rules":[]})") << false;
        // A bad rule is dropped on its own. Its neighbours stay in their order and the verdict
        // turns false, so a caller that ignores the verdict would run a filter wider than the
        // stored one.
        QTest::newRow("second of three rules has an unknown field")
            << QByteArray(R"({"rules":[{"field":"title","op":"contains","value":"a"},)"
                          R"({"field":"colour","op":"contains","value":"b"},)"
                          R"({"field":"rating","op":"equals","value":3}]})")
            << QByteArray(R"({"match":"all","rules":[{"field":"title","op":"contains","value":"a"},)"
                          R"({"field":"rating","op":"equals","value":3}]})")
            << false;
        QTest::newRow("known field with an unknown op is dropped")
            << QByteArray(R"({"rules":[{"field":"rating","op":"about","value":3}]})")
            << QByteArray(R"({"match":"all","rules":[]})") << false;
        QTest::newRow("upper-case field is unknown")
            << QByteArray(R"({"rules":[{"field":"Rating","op":"equals","value":3}]})")
            << QByteArray(R"({"match":"all","rules":[]})") << false;
        QTest::newRow("upper-case op is unknown")
            << QByteArray(R"({"rules":[{"field":"rating","op":"EQUALS","value":3}]})")
            << QByteArray(R"({"match":"all","rules":[]})") << false;
        QTest::newRow("rule without field")
            << QByteArray(R"({"rules":[{"op":"equals","value":3}]})")
            << QByteArray(R"({"match":"all","rules":[]})") << false;
        QTest::newRow("rule element that is not an object")
            << QByteArray(R"({"rules":["title contains a",7]})")
            << QByteArray(R"({"match":"all","rules":[]})") << false;
        // Unknown keys, unlike unknown names in "field" or "op", leave the verdict true. They are
        // not carried along either: "colour" and "note" are gone when the group is written again.
        QTest::newRow("unknown keys are ignored")
            << QByteArray(R"({"colour":"red","rules":[{"field":"label","op":"equals","value":"red","note":1}]})")
            << QByteArray(R"({"match":"all","rules":[{"field":"label","op":"equals","value":"red"}]})")
            << true;
        QTest::newRow("rules that are not an array give no rules, false")
            << QByteArray(R"({"rules":{"field":"label"}})")
            << QByteArray(R"({"match":"all","rules":[]})") << false;
        QTest::newRow("one rule written as an object instead of a list, false")
            << QByteArray(R"({"rules":{"field":"rating","op":"equals","value":5}})")
            << QByteArray(R"({"match":"all","rules":[]})") << false;
        QTest::newRow("rules written as text, false")
            << QByteArray(R"({"rules":"rating >= 5"})") << QByteArray(R"({"match":"all","rules":[]})") << false;
        // A null is not the same as an absent key. Leaving "rules" out is accepted, while writing
        // null there counts as damage.
        QTest::newRow("rules that are null, false")
            << QByteArray(R"({"rules":null})") << QByteArray(R"({"match":"all","rules":[]})") << false;
        QTest::newRow("groups written as one object, false")
            << QByteArray(R"({"match":"any","groups":{"rules":[{"field":"rating","op":"equals","value":5}]}})")
            << QByteArray(R"({"match":"any","rules":[]})") << false;
        QTest::newRow("groups written as a number, false")
            << QByteArray(R"({"groups":3})") << QByteArray(R"({"match":"all","rules":[]})") << false;
        QTest::newRow("rule value that is an object, false")
            << QByteArray(R"({"rules":[{"field":"title","op":"contains","value":{"text":"a"}}]})")
            << QByteArray(R"({"match":"all","rules":[]})") << false;
        // The same distinction holds for values. A null value drops the rule, whereas a rule
        // without the key is kept, as the row "rule without value" shows.
        QTest::newRow("rule value that is null, false")
            << QByteArray(R"({"rules":[{"field":"title","op":"contains","value":null}]})")
            << QByteArray(R"({"match":"all","rules":[]})") << false;
        // A value may be a list, but only a flat one. The list inside the list makes the whole
        // rule invalid; the readable 5 is not salvaged.
        QTest::newRow("rule value with a nested list, false")
            << QByteArray(R"({"rules":[{"field":"rating","op":"between","value":[[1],5]}]})")
            << QByteArray(R"({"match":"all","rules":[]})") << false;
        QTest::newRow("rule value list with an object, false")
            << QByteArray(R"({"rules":[{"field":"rating","op":"between","value":[1,{}]}]})")
            << QByteArray(R"({"match":"all","rules":[]})") << false;
        QTest::newRow("field name that is a number, false")
            << QByteArray(R"({"rules":[{"field":7,"op":"equals","value":5}]})")
            << QByteArray(R"({"match":"all","rules":[]})") << false;
        QTest::newRow("op name that is a list, false")
            << QByteArray(R"({"rules":[{"field":"rating","op":["equals"],"value":5}]})")
            << QByteArray(R"({"match":"all","rules":[]})") << false;
        // The verdict has to travel up from nested groups. The outer group is well formed here,
        // and the sub-group survives with its own match mode, yet the result is false.
        QTest::newRow("rules of a sub-group written as an object, false")
            << QByteArray(R"({"groups":[{"match":"any","rules":{"field":"rating","op":"equals","value":5}}]})")
            << QByteArray(R"({"match":"all","rules":[],"groups":[{"match":"any","rules":[]}]})") << false;
        QTest::newRow("sub-group with a bad rule stays, without the rule")
            << QByteArray(R"({"rules":[],"groups":[{"match":"none","rules":[)"
                          R"({"field":"flag","op":"equals","value":1},{"field":"nope","op":"equals"}]}]})")
            << QByteArray(R"({"match":"all","rules":[],"groups":[{"match":"none","rules":[)"
                          R"({"field":"flag","op":"equals","value":1}]}]})")
            << false;
        QTest::newRow("sub-group that is not an object is dropped, false")
            << QByteArray(R"({"groups":[3]})")
            << QByteArray(R"({"match":"all","rules":[]})")
            << false;
        // The bad entry goes and the good one after it moves up, so the position of a sub-group
        // may change when the verdict is false.
        QTest::newRow("sub-group written as text beside a good one is dropped, false")
            << QByteArray(R"({"match":"any","rules":[{"field":"rating","op":"equals","value":5}],)"
                          R"("groups":["rating >= 4",{"match":"all","rules":[]}]})")
            << QByteArray(R"({"match":"any","rules":[{"field":"rating","op":"equals","value":5}],)"
                          R"("groups":[{"match":"all","rules":[]}]})")
            << false;
        // An empty "groups" list is accepted on reading and left out on writing, while an empty
        // "rules" list is written. The expected text has just the one key.
        QTest::newRow("empty lists of rules and groups are fine")
            << QByteArray(R"({"match":"none","rules":[],"groups":[]})")
            << QByteArray(R"({"match":"none","rules":[]})") << true;
        QTest::newRow("rule values of every written kind are fine")
            << QByteArray(R"({"rules":[{"field":"title","op":"equals","value":"a"},)"
                          R"({"field":"rating","op":"between","value":[1,"5"]},)"
                          R"({"field":"is_raw","op":"equals","value":false}]})")
            << QByteArray(R"({"match":"all","rules":[{"field":"title","op":"equals","value":"a"},)"
                          R"({"field":"rating","op":"between","value":[1,"5"]},)"
                          R"({"field":"is_raw","op":"equals","value":false}]})")
            << true;
        QTest::newRow("rule without value")
            << QByteArray(R"({"rules":[{"field":"is_raw","op":"equals"}]})")
            << QByteArray(R"({"match":"all","rules":[{"field":"is_raw","op":"equals"}]})") << true;
        // The reader does not check how many bounds a range has. A list of one element passes with
        // a true verdict, so code that uses the range must not count on finding two.
        QTest::newRow("one-element range is read as it is")
            << QByteArray(R"({"rules":[{"field":"rating","op":"between","value":[3]}]})")
            << QByteArray(R"({"match":"all","rules":[{"field":"rating","op":"between","value":[3]}]})")
            << true;
        QTest::newRow("empty array") << QByteArray("[]") << QByteArray(R"({"match":"all","rules":[]})")
                                     << false;
        // A group wrapped in an array is not unwrapped. The top level must be an object, and the
        // inner "any" does not leak into the result.
        QTest::newRow("array of a group")
            << QByteArray(R"([{"match":"any","rules":[]}])")
            << QByteArray(R"({"match":"all","rules":[]})") << false;
        QTest::newRow("bare string") << QByteArray(R"("title contains dog")")
                                     << QByteArray(R"({"match":"all","rules":[]})") << false;
        // Nothing is salvaged from text that does not parse. Although "match" is complete before
        // the break, the result is a default group that matches all.
        QTest::newRow("broken JSON") << QByteArray(R"({"match":"any","rules":[)")
                                     << QByteArray(R"({"match":"all","rules":[]})") << false;
        QTest::newRow("empty text") << QByteArray() << QByteArray(R"({"match":"all","rules":[]})")
                                    << false;
    }

    void readText()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, expected);
        QFETCH(bool, verdict);
        // The flag starts as the opposite of what is expected, so a reader that forgot to set it
        // would fail on good and bad input alike.
        bool ok = !verdict;
        const RuleGroup group = parseRuleGroup(text, &ok);
        // The comparison is between JSON objects, not bytes. The expected texts can therefore list
        // their keys in a readable order, with "rules" before "groups".
        QCOMPARE(group.toJson(), QJsonDocument::fromJson(expected).object());
        QCOMPARE(ok, verdict);
        // Without a verdict pointer the same group comes back.
        QCOMPARE(parseRuleGroup(text), group);
    }

    // Sets nested 13 deep read whole; the depth limit belongs to the translation.
    void deepNesting()
    {
        // This innermost group is the only one with match "any" and with a rule. Finding both
        // after the descent proves that the walk arrived at the original group and that no level
        // replaced it with a default.
        QByteArray text = R"({"match":"any","rules":[{"field":"rating","op":"equals","value":5}]})";
        // Each pass wraps the text so far as the single sub-group of a new outer group. After 13
        // passes there are 14 groups in all, and so 13 steps down from the outermost.
        for (int level = 0; level < 13; ++level)
            text = R"({"rules":[],"groups":[)" + text + "]}";
        bool ok = false;
        RuleGroup group = parseRuleGroup(text, &ok);
        QVERIFY(ok);
        int depth = 0;
        while (!group.groups.isEmpty()) {
            QCOMPARE(group.groups.size(), 1);
            group = group.groups.first();
            ++depth;
        }
        QCOMPARE(depth, 13);
        QCOMPARE(group.match, MatchMode::Any);
        QCOMPARE(group.rules.size(), 1);
    }

    void ruleValues_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QVariant>("value");

        QTest::newRow("text") << QByteArray(R"("dog")") << QVariant(QStringLiteral("dog"));
        // JSON does not tell 3 from 3.0, so the expected value is given as a double. Code that
        // uses rule values has to accept a number in that form even where a whole number is meant.
        QTest::newRow("integer number") << QByteArray("3") << QVariant(3.0);
        QTest::newRow("fraction") << QByteArray("1.5") << QVariant(1.5);
        QTest::newRow("bool") << QByteArray("false") << QVariant(false);
        QTest::newRow("list")
            << QByteArray(R"(["2024",2022])")
            << QVariant(QVariantList{QStringLiteral("2024"), 2022.0});
    }

    void ruleValues()
    {
        QFETCH(QByteArray, text);
        QFETCH(QVariant, value);
        bool ok = false;
        // The value is placed into a complete rule, so it takes the same path as stored text. The
        // field is the title in all rows, even for numbers and booleans, which shows that the
        // reader does not match the kind of value to the field.
        const RuleGroup group =
            parseRuleGroup(R"({"rules":[{"field":"title","op":"equals","value":)" + text + "}]}", &ok);
        QVERIFY(ok);
        QCOMPARE(group.rules.size(), 1);
        QCOMPARE(group.rules.first().value, value);
    }

    void ruleWithoutValueWritesNoValue()
    {
        const Rule rule{FilterField::HasGps, FilterOp::Equals, QVariant()};
        QCOMPARE(compact(rule.toJson()), QByteArray(R"({"field":"has_gps","op":"equals"})"));
        bool ok = false;
        const Rule back = Rule::fromJson(rule.toJson(), &ok);
        QVERIFY(ok);
        QVERIFY(!back.value.isValid());
    }

    void ruleOutsideTablesWritesEmptyNames()
    {
        // Neither number is in its table, so both names are written as empty strings. Writing
        // gives no error; the damage is noticed only on reading.
        const Rule rule{FilterField(40), FilterOp(-2), 1};
        QCOMPARE(compact(rule.toJson()), QByteArray(R"({"field":"","op":"","value":1})"));
        bool ok = true;
        const Rule back = Rule::fromJson(rule.toJson(), &ok);
        QVERIFY(!ok);
        // The rule that comes back looks usable: it has a valid field and its value. Only the flag
        // tells that it is a fallback, so callers of Rule::fromJson must test it before using the
        // rule.
        QCOMPARE(back.field, FilterField::AnyText);
        QCOMPARE(back.value, QVariant(1.0));
    }

    void addRuleAppends()
    {
        RuleGroup group;
        group.addRule(FilterField::Rating, FilterOp::GreaterOrEqual, 4);
        group.addRule(FilterField::Missing, FilterOp::Equals);
        QCOMPARE(group.rules.size(), 2);
        // The extra parentheses are needed because the preprocessor splits macro arguments at the
        // commas inside the braces.
        QCOMPARE(group.rules.at(0), (Rule{FilterField::Rating, FilterOp::GreaterOrEqual, 4}));
        QCOMPARE(group.rules.at(1).field, FilterField::Missing);
        QVERIFY(!group.rules.at(1).value.isValid());
    }

    void queryJson_data()
    {
        QTest::addColumn<Query>("query");
        QTest::addColumn<QByteArray>("expected");

        // A source writes only what departs from its defaults. Here the id is 0 and the query is
        // recursive, so "kind" stands alone.
        QTest::newRow("default query")
            << Query()
            << QByteArray(R"({"ascending":true,"collapse_stacks":false,)"
                          R"("filter":{"match":"all","rules":[]},"sort":"capture_time",)"
                          R"("source":{"kind":"all_photos"}})");
        Query folder;
        folder.kind = SourceKind::Folder;
        folder.id = 17;
        folder.recursive = false;
        folder.sort = SortKey::FileName;
        folder.ascending = false;
        folder.collapseStacks = true;
        QTest::newRow("folder, not recursive, descending, collapsed")
            << folder
            << QByteArray(R"({"ascending":false,"collapse_stacks":true,)"
                          R"("filter":{"match":"all","rules":[]},"sort":"file_name",)"
                          R"("source":{"id":17,"kind":"folder","recursive":false}})");
        // The id stays 0 and is therefore absent from the JSON, just as for the default query.
        Query keyword;
        keyword.kind = SourceKind::Keyword;
        keyword.filter.match = MatchMode::Any;
        keyword.filter.addRule(FilterField::Rating, FilterOp::Equals, 5);
        QTest::newRow("keyword 0, recursive, with a filter")
            << keyword
            << QByteArray(R"({"ascending":true,"collapse_stacks":false,)"
                          R"("filter":{"match":"any","rules":[{"field":"rating","op":"equals","value":5}]},)"
                          R"("sort":"capture_time","source":{"kind":"keyword"}})");
        Query outside;
        outside.kind = SourceKind(9);
        outside.sort = SortKey(12);
        // Only zero is left out. A negative id is written as it stands, so it stays visible next
        // to the empty names.
        outside.id = -3;
        QTest::newRow("source and sort outside the tables")
            << outside
            << QByteArray(R"({"ascending":true,"collapse_stacks":false,)"
                          R"("filter":{"match":"all","rules":[]},"sort":"",)"
                          R"("source":{"id":-3,"kind":""}})");
        Query big;
        big.kind = SourceKind::Collection;
        // The cast comes before the shift because an int has too few bits to shift by 40. The
        // result, 1099511627777, must appear with all its digits and not rounded or in exponent
        // form.
        big.id = (qint64(1) << 40) + 1;
        big.sort = SortKey::CustomOrder;
        QTest::newRow("large collection id")
            << big
            << QByteArray(R"({"ascending":true,"collapse_stacks":false,)"
                          R"("filter":{"match":"all","rules":[]},"sort":"custom_order",)"
                          R"("source":{"id":1099511627777,"kind":"collection"}})");
    }

    void queryJson()
    {
        QFETCH(Query, query);
        QFETCH(QByteArray, expected);
        QCOMPARE(compact(query.toJson()), expected);
    }

    // Queries are told apart by their JSON alone.
    void queryIdentity()
    {
        Query a;
        Query b;
        QCOMPARE(a.toJson(), b.toJson());
        b.recursive = false; // ignored by the all-photos source, but part of the JSON
        QVERIFY(a.toJson() != b.toJson());
        // Copying a also sets recursive back, so the added rule is the only difference in the next
        // comparison.
        b = a;
        b.filter.addRule(FilterField::Title, FilterOp::Contains, QStringLiteral("x"));
        QVERIFY(a.toJson() != b.toJson());
        a.filter.addRule(FilterField::Title, FilterOp::Contains, QStringLiteral("x"));
        QCOMPARE(a.toJson(), b.toJson());
    }
};

// The class uses Q_OBJECT inside a .cpp file, so the generated .moc file has to be included after
// the class definition, as the next line does.
PK_TEST_CLASS(QueryModelTest)
#include "tst_query.moc"
