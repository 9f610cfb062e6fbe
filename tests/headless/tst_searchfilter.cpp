// The filter keys of a search spec as catalog rules: the rules each form
// produces, the one message each fault gives, and that a failure writes
// nothing.
#include "headless/session/keygroups.h"
#include "headless/session/searchfilter.h"
#include "headlessfixture.h"
#include "testmain.h"

#include <QTest>

using namespace pk::headless;
using pk::catalog::RuleGroup;

namespace {

// The rules JSON of a group that holds only `rules`, written compactly.
QString rules(const QString &list)
{
    // Results are compared as exact text, so key order matters: QJsonObject sorts its keys, which
    // puts match before rules, and field, op, value inside a rule.
    return QStringLiteral(R"({"match":"all","rules":[%1]})").arg(list);
}

QString numberMessage(const QString &key)
{
    // The key is filled in so that one text serves the five numeric keys, both for a value of the
    // wrong type and for a wrong operand inside a comparison.
    return QStringLiteral("\"%1\" must be a number or a comparison such as {\">=\": 3} or {\"between\": [3, 5]}.")
        .arg(key);
}

// Covers a date value that is wrong as a whole, including an empty object. A fault in one of the
// object's own keys gets a more specific message that names that key.
const QString kDateMessage = QStringLiteral(
    "\"date\" must be \"YYYY\", \"YYYY-MM\", \"YYYY-MM-DD\" or an object with from / to / on / last_days.");
const QString kKeywordsMessage = QStringLiteral("\"keywords\" must be a list of keyword names, e.g. [\"owl\"].");
const QString kFileTypeMessage =
    QStringLiteral("\"file_type\" must be \"raw\", \"rendered\" or an extension such as \"jpg\".");
// One text for each fault inside a raw filter, whatever its depth; it does not say which group or
// rule was wrong.
const QString kFilterMessage = QStringLiteral(
    "\"filter\" is not a valid catalog filter: {\"match\": \"all\" | \"any\" | \"none\", \"rules\": [{\"field\", "
    "\"op\", \"value\"}], \"groups\": [...]} with the field and op names listed in the instructions.");

// A raw filter nested `depth` groups deep with one rule at the bottom.
QJsonObject deepFilter(int depth)
{
    // This innermost group counts as level 1 and leaves out match, which the parser accepts.
    QJsonObject group = pk::test::jsonObject(R"({"rules":[{"field":"rating","op":"equals","value":5}]})");
    // Starting at 1 makes depth count the innermost group too: deepFilter(3) wraps twice and
    // deepFilter(1) returns the bare group.
    for (int level = 1; level < depth; ++level)
        group = QJsonObject{{QStringLiteral("match"), QStringLiteral("all")},
                            {QStringLiteral("groups"), QJsonArray{group}}};
    return group;
}

} // namespace

// Works on parseSearchFilter and isDateText alone, with no catalog needed. The rows of
// rulesOfEachForm pin what a valid spec turns into, those of faults and nullIsNeverAbsent pin what
// is refused and with which words. A new filter key needs rows in all three, and it changes the
// list of accepted keys expected in faults_data.
class SearchFilterTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rulesOfEachForm_data()
    {
        QTest::addColumn<QString>("spec");
        QTest::addColumn<QString>("group");

        // An empty spec is valid and gives a group without rules, not an error.
        QTest::newRow("no keys, no rules") << "{}" << rules("");
        QTest::newRow("a rating") << R"({"rating":4})" << rules(R"({"field":"rating","op":"equals","value":4})");
        // The order is that of QJsonObject, which sorts its keys, not the order typed. "<=" sorts
        // before ">=", so the upper bound comes first although it was written second.
        QTest::newRow("two comparisons in the object's key order")
            << R"({"rating":{">=":3,"<=":4}})"
            << rules(R"({"field":"rating","op":"less_or_equal","value":4},)"
                     R"({"field":"rating","op":"greater_or_equal","value":3})");
        // The bounds are passed on as given; [5,3] is neither swapped nor refused here.
        QTest::newRow("between keeps its order") << R"({"rating":{"between":[5,3]}})"
                                                 << rules(R"({"field":"rating","op":"between","value":[5,3]})");
        // Sorted by character code the operators run !=, <, <=, =, >, >=, which is why equals
        // lands in fourth place.
        QTest::newRow("every comparison")
            << R"({"iso":{"=":100,"!=":200,"<":300,"<=":400,">":50,">=":60}})"
            << rules(R"({"field":"iso","op":"not_equals","value":200},{"field":"iso","op":"less","value":300},)"
                     R"({"field":"iso","op":"less_or_equal","value":400},{"field":"iso","op":"equals","value":100},)"
                     R"({"field":"iso","op":"greater","value":50},{"field":"iso","op":"greater_or_equal","value":60})");
        QTest::newRow("fractions for aperture, focal length and exposure time")
            << R"({"aperture":2.8,"focal_length":{"<":35.5},"exposure_time":0.004})"
            << rules(R"({"field":"aperture","op":"equals","value":2.8},)"
                     R"({"field":"focal_length","op":"less","value":35.5},)"
                     R"({"field":"exposure_time","op":"equals","value":0.004})");
        QTest::newRow("1e300 is a number like any other")
            << R"({"rating":1e300})" << rules(R"({"field":"rating","op":"equals","value":1e+300})");
        // The text is trimmed first and nothing is left, so no rule is made. A rule with an empty
        // value would not be the same as no rule.
        QTest::newRow("blank text adds nothing") << R"({"text":"   "})" << rules("");
        QTest::newRow("text requires every word") << R"({"text":"red car"})"
                                                  << rules(R"({"field":"any_text","op":"contains_all","value":"red car"})");
        // Only the outer blanks go. The two blanks between the words and the capitals reach the
        // rule unchanged.
        QTest::newRow("text keeps inner blanks and case")
            << R"({"text":" Red  Car "})" << rules(R"({"field":"any_text","op":"contains_all","value":"Red  Car"})");
        // The value must arrive in the rule character for character, quote and semicolon included,
        // with no escaping added at this stage.
        QTest::newRow("quotes and SQL stay literal text")
            << "{\"title\":\"Robert'); DROP TABLE photos;--\"}"
            << rules("{\"field\":\"title\",\"op\":\"contains\",\"value\":\"Robert'); DROP TABLE photos;--\"}");
        // These five keys share one form: a contains rule on the field of the same name, with the
        // value trimmed and its case kept.
        QTest::newRow("camera, lens, file name, title, caption")
            << R"({"camera":"X-T4","lens":" 56mm ","file_name":"IMG_","title":"Owl","caption":"dusk"})"
            << rules(R"({"field":"camera","op":"contains","value":"X-T4"},)"
                     R"({"field":"lens","op":"contains","value":"56mm"},)"
                     R"({"field":"file_name","op":"contains","value":"IMG_"},)"
                     R"({"field":"title","op":"contains","value":"Owl"},)"
                     R"({"field":"caption","op":"contains","value":"dusk"})");
        // Words from a fixed list are lowered before they go into the rule, so the rule holds pick
        // whatever the caller typed. The next row shows that they are trimmed as well.
        QTest::newRow("a flag in any case") << R"({"flag":"Pick"})"
                                            << rules(R"({"field":"flag","op":"equals","value":"pick"})");
        QTest::newRow("a flag with blanks") << R"({"flag":" rejected "})"
                                            << rules(R"({"field":"flag","op":"equals","value":"rejected"})");
        QTest::newRow("kind and aspect in any case")
            << R"({"kind":"Virtual_Copy","aspect":"SQUARE"})"
            << rules(R"({"field":"kind","op":"equals","value":"virtual_copy"},)"
                     R"({"field":"aspect","op":"equals","value":"square"})");
        // None and empty text both ask for photos without a label. The is_empty rule has no
        // operand, so its JSON has no value key.
        QTest::newRow("label none") << R"({"label":"None"})" << rules(R"({"field":"label","op":"is_empty"})");
        QTest::newRow("label empty") << R"({"label":""})" << rules(R"({"field":"label","op":"is_empty"})");
        QTest::newRow("label red") << R"({"label":"Red"})" << rules(R"({"field":"label","op":"equals","value":"red"})");
        // The parent is dropped: the rule holds norway alone and cannot tell trip|norway from
        // places|norway. This differs from resolveKeyword, where a path picks exactly one keyword.
        QTest::newRow("a keyword path names its last keyword")
            << R"({"keywords":"trip|norway"})" << rules(R"({"field":"keywords","op":"equals","value":"norway"})");
        // Each entry becomes a rule of its own, and the outer match of all is what makes them
        // apply together. Blanks around a bar are trimmed here, so "animals | birds " gives birds.
        QTest::newRow("every listed keyword must be there")
            << R"({"keywords":["owl","animals | birds "]})"
            << rules(R"({"field":"keywords","op":"equals","value":"owl"},)"
                     R"({"field":"keywords","op":"equals","value":"birds"})");
        QTest::newRow("an extension with a dot") << R"({"file_type":".JPG"})"
                                                 << rules(R"({"field":"file_type","op":"equals","value":"jpg"})");
        // The words raw and rendered move to the field is_raw with true or false; other values are
        // taken as extensions and stay on file_type.
        QTest::newRow("raw") << R"({"file_type":"RAW"})" << rules(R"({"field":"is_raw","op":"equals","value":true})");
        QTest::newRow("rendered") << R"({"file_type":" rendered "})"
                                  << rules(R"({"field":"is_raw","op":"equals","value":false})");
        // A partial date stays text in the rule; the parser does not turn 2026 into a first and a
        // last day.
        QTest::newRow("a year") << R"({"date":"2026"})"
                                << rules(R"({"field":"capture_date","op":"equals","value":"2026"})");
        QTest::newRow("a time of day with zone, trimmed")
            << R"({"date":" 2026-05-17 10:30:00.5+02:00 "})"
            << rules(R"({"field":"capture_date","op":"equals","value":"2026-05-17 10:30:00.5+02:00"})");
        QTest::newRow("from") << R"({"date":{"from":"2026-05-01"}})"
                              << rules(R"({"field":"capture_date","op":"greater_or_equal","value":"2026-05-01"})");
        // The order is fixed to from, to, on, last_days. QJsonObject's sorted order would give
        // from, last_days, on, to, so this row fails if the code simply walks the object.
        QTest::newRow("every date key, from to on then last_days")
            << R"({"date":{"last_days":7,"on":"2026-05-17T10:30Z","to":"2026-05","from":"2026"}})"
            << rules(R"({"field":"capture_date","op":"greater_or_equal","value":"2026"},)"
                     R"({"field":"capture_date","op":"less_or_equal","value":"2026-05"},)"
                     R"({"field":"capture_date","op":"equals","value":"2026-05-17T10:30Z"},)"
                     R"({"field":"capture_date","op":"in_last_days","value":7})");
        // JSON has a single number type, so a whole value counts as a day count however it is
        // written, and the rule shows it as 7.
        QTest::newRow("last_days 7.0 is seven days")
            << R"({"date":{"last_days":7.0}})" << rules(R"({"field":"capture_date","op":"in_last_days","value":7})");
        // The key edited maps to a field of another name, has_adjustments. False is a real
        // condition and still makes a rule, it does not mean that the key is absent.
        QTest::newRow("true/false keys")
            << R"({"edited":true,"missing":false,"has_gps":true})"
            << rules(R"({"field":"has_adjustments","op":"equals","value":true},)"
                     R"({"field":"missing","op":"equals","value":false},)"
                     R"({"field":"has_gps","op":"equals","value":true})");
        // The filter keeps its own match by staying a group. Merged into the outer group, its any
        // would be lost to the outer all. The groups key appears in the JSON only when there is a
        // sub-group.
        QTest::newRow("a raw filter becomes one nested group")
            << R"({"filter":{"match":"any","rules":[{"field":"creator","op":"contains","value":"Ann"}]}})"
            << R"({"groups":[{"match":"any","rules":[{"field":"creator","op":"contains","value":"Ann"}]}],)"
               R"("match":"all","rules":[]})";
        // A filter without any rule is left out entirely instead of being added as an empty group.
        QTest::newRow("an empty raw filter adds nothing") << R"({"filter":{}})" << rules("");
        QTest::newRow("a raw filter without rules adds nothing") << R"({"filter":{"match":"any","rules":[]}})"
                                                                 << rules("");
        // The typed order here differs from both the alphabetical and the expected one, so neither
        // of those two can pass by accident.
        QTest::newRow("keys are processed in a fixed order, not the object's")
            << R"({"file_type":"raw","text":"owl","rating":5,"label":"red","keywords":"owl","flag":"pick"})"
            << rules(R"({"field":"any_text","op":"contains_all","value":"owl"},)"
                     R"({"field":"rating","op":"equals","value":5},)"
                     R"({"field":"flag","op":"equals","value":"pick"},)"
                     R"({"field":"label","op":"equals","value":"red"},)"
                     R"({"field":"keywords","op":"equals","value":"owl"},)"
                     R"({"field":"is_raw","op":"equals","value":true})");
    }
    void rulesOfEachForm()
    {
        QFETCH(QString, spec);
        QFETCH(QString, group);
        RuleGroup parsed;
        // The group starts with a rule that no row expects. A parser that appended to the caller's
        // group instead of replacing its content would fail each row, even the empty spec.
        parsed.addRule(pk::catalog::FilterField::Title, pk::catalog::FilterOp::IsEmpty);
        QString error;
        QVERIFY2(parseSearchFilter(pk::test::jsonObject(spec), parsed, &error), qPrintable(error));
        QCOMPARE(pk::test::compact(parsed), group);
        // A success must leave the error string empty, so a caller will not find a stale or
        // partial message in it.
        QCOMPARE(error, QString());
    }

    void faults_data()
    {
        QTest::addColumn<QString>("spec");
        QTest::addColumn<QString>("message");

        // Any key outside the list fails the whole spec, so a caller that accepts further search
        // keys has to take them out before it calls parseSearchFilter.
        QTest::newRow("a search key that is no filter key")
            << R"({"text":"owl","source":"all"})"
            << "Unknown key \"source\" in the search spec. Accepted: text, rating, iso, aperture, focal_length, "
               "exposure_time, flag, label, keywords, camera, lens, file_name, title, caption, date, file_type, "
               "edited, kind, missing, has_gps, aspect, filter.";
        // Key names are matched exactly, unlike the words for flag, kind or aspect, which are
        // accepted in any case.
        QTest::newRow("keys differ in case") << R"({"Rating":4})"
                                             << "Unknown key \"Rating\" in the search spec. Accepted: text, rating, iso, "
                                                "aperture, focal_length, exposure_time, flag, label, keywords, camera, "
                                                "lens, file_name, title, caption, date, file_type, edited, kind, "
                                                "missing, has_gps, aspect, filter.";
        // An object without operators is refused rather than read as no restriction, which would
        // quietly widen the search.
        QTest::newRow("an empty comparison") << R"({"rating":{}})" << numberMessage("rating");
        QTest::newRow("a number as text") << R"({"rating":"4"})" << numberMessage("rating");
        QTest::newRow("a list") << R"({"rating":[4]})" << numberMessage("rating");
        QTest::newRow("true") << R"({"rating":true})" << numberMessage("rating");
        // The message lists the operators in a fixed order for reading, which is not the sorted
        // order in which they become rules.
        QTest::newRow("an unknown operator")
            << R"({"rating":{"=>":3}})" << "Unknown key \"=>\" in \"rating\". Accepted: =, !=, <, <=, >, >=, between.";
        QTest::newRow("between with one number")
            << R"({"rating":{"between":[3]}})" << "\"rating\": \"between\" takes two numbers, e.g. [3, 5].";
        QTest::newRow("between with three numbers")
            << R"({"focal_length":{"between":[3,4,5]}})" << "\"focal_length\": \"between\" takes two numbers, e.g. [3, 5].";
        QTest::newRow("between with text") << R"({"rating":{"between":[3,"5"]}})"
                                           << "\"rating\": \"between\" takes two numbers, e.g. [3, 5].";
        QTest::newRow("between without a list") << R"({"rating":{"between":3}})"
                                                << "\"rating\": \"between\" takes two numbers, e.g. [3, 5].";
        QTest::newRow("an operand as text") << R"({"iso":{">=":"800"}})" << numberMessage("iso");
        QTest::newRow("a null operand") << R"({"aperture":{"<":null}})" << numberMessage("aperture");
        // Both values are wrong and one message is returned. Keys are checked in the fixed order,
        // where rating precedes flag; the object's sorted order would report flag first.
        QTest::newRow("rating is reported before flag") << R"({"rating":"x","flag":"y"})" << numberMessage("rating");
        QTest::newRow("picked is no flag word") << R"({"flag":"picked"})"
                                                << "\"flag\" must be one of pick, unflagged, rejected.";
        QTest::newRow("a flag number") << R"({"flag":1})" << "\"flag\" must be one of pick, unflagged, rejected.";
        QTest::newRow("master is no kind word") << R"({"kind":"master"})"
                                                << "\"kind\" must be one of original, virtual_copy.";
        QTest::newRow("wide is no aspect") << R"({"aspect":"wide"})"
                                           << "\"aspect\" must be one of portrait, landscape, square.";
        // The message names no list of words, unlike those for flag and kind, so the type is what
        // fails here.
        QTest::newRow("a label number") << R"({"label":3})" << "\"label\" must be a label name, or \"none\".";
        QTest::newRow("the text true for edited") << R"({"edited":"true"})" << "\"edited\" must be true or false.";
        QTest::newRow("a camera number") << R"({"camera":5})" << "\"camera\" must be text.";
        // An empty list is a fault, while blank text for the text key is simply skipped.
        QTest::newRow("no keywords") << R"({"keywords":[]})" << kKeywordsMessage;
        QTest::newRow("a keyword that is no text") << R"({"keywords":["owl",5]})" << kKeywordsMessage;
        QTest::newRow("a blank keyword") << R"({"keywords":["owl"," "]})" << kKeywordsMessage;
        QTest::newRow("keywords as an object") << R"({"keywords":{"owl":true}})" << kKeywordsMessage;
        // A path with a blank level names no keyword; read by its last level
        // an empty name matched every photo that carries a keyword.
        QTest::newRow("a path whose last level is empty") << R"({"keywords":"nope|"})" << kKeywordsMessage;
        QTest::newRow("a bar alone") << R"({"keywords":"|"})" << kKeywordsMessage;
        QTest::newRow("two bars") << R"({"keywords":"||"})" << kKeywordsMessage;
        QTest::newRow("a blank last level in a list") << R"({"keywords":["owl","a| "]})" << kKeywordsMessage;
        QTest::newRow("a path whose first level is empty") << R"({"keywords":"|owl"})" << kKeywordsMessage;
        QTest::newRow("a path with an empty middle level") << R"({"keywords":["animals||owl"]})" << kKeywordsMessage;
        QTest::newRow("a path with a blank middle level") << R"({"keywords":"animals| \t|owl"})" << kKeywordsMessage;
        QTest::newRow("an empty file type") << R"({"file_type":""})" << kFileTypeMessage;
        QTest::newRow("a blank file type") << R"({"file_type":"  "})" << kFileTypeMessage;
        // Trimming leaves a dot and removing the leading dot leaves nothing, so the check for an
        // empty extension has to come after both steps.
        QTest::newRow("a dot alone names no file type") << R"({"file_type":" . "})" << kFileTypeMessage;
        QTest::newRow("a file type number") << R"({"file_type":3})" << kFileTypeMessage;
        QTest::newRow("a month needs two digits") << R"({"date":"2026-5"})" << kDateMessage;
        QTest::newRow("a word for a date") << R"({"date":"yesterday"})" << kDateMessage;
        QTest::newRow("a date number") << R"({"date":2026})" << kDateMessage;
        QTest::newRow("an empty date object") << R"({"date":{}})" << kDateMessage;
        QTest::newRow("an unknown date key")
            << R"({"date":{"since":"2026"}})" << "Unknown key \"since\" in \"date\". Accepted: from, to, on, last_days.";
        QTest::newRow("a bad from") << R"({"date":{"from":"May"}})"
                                    << "\"date\": \"from\" must be \"YYYY\", \"YYYY-MM\" or \"YYYY-MM-DD\".";
        // The rule for from may already have been built when to fails. Together with the
        // comparison in faults() this row shows that such a partial result does not reach the
        // caller's group.
        QTest::newRow("a bad to after a good from") << R"({"date":{"from":"2026","to":"2026-5-1"}})"
                                                    << "\"date\": \"to\" must be \"YYYY\", \"YYYY-MM\" or \"YYYY-MM-DD\".";
        QTest::newRow("on as a number") << R"({"date":{"on":20260517}})"
                                        << "\"date\": \"on\" must be \"YYYY\", \"YYYY-MM\" or \"YYYY-MM-DD\".";
        QTest::newRow("last_days 0") << R"({"date":{"last_days":0}})"
                                     << "\"date\": \"last_days\" must be a number of days, 1 or more.";
        QTest::newRow("last_days 2.5") << R"({"date":{"last_days":2.5}})"
                                       << "\"date\": \"last_days\" must be a number of days, 1 or more.";
        // 1e300 has no fraction, so a check for whole numbers alone would let it through. It needs
        // an upper limit as well, before any conversion to an integer.
        QTest::newRow("last_days 1e300") << R"({"date":{"last_days":1e300}})"
                                         << "\"date\": \"last_days\" must be a number of days, 1 or more.";
        QTest::newRow("last_days as text") << R"({"date":{"last_days":"7"}})"
                                           << "\"date\": \"last_days\" must be a number of days, 1 or more.";
        QTest::newRow("an unknown match") << R"({"filter":{"match":"some"}})" << kFilterMessage;
        QTest::newRow("an extra key in a raw filter") << R"({"filter":{"rules":[],"limit":3}})" << kFilterMessage;
        QTest::newRow("an unknown field") << R"({"filter":{"rules":[{"field":"nope","op":"equals"}]}})"
                                          << kFilterMessage;
        // The bad op sits three groups down, so validation has to descend through each level and
        // pass the failure all the way up.
        QTest::newRow("an unknown op deep down")
            << R"({"filter":{"groups":[{"groups":[{"rules":[{"field":"rating","op":"like"}]}]}]}})" << kFilterMessage;
        QTest::newRow("a filter as text") << R"({"filter":"rating >= 3"})" << kFilterMessage;
        // Parts of the wrong type are refused, never read as "no rules".
        QTest::newRow("one rule written as an object")
            << R"({"filter":{"rules":{"field":"rating","op":"equals","value":5}}})" << kFilterMessage;
        QTest::newRow("rules as text") << R"({"filter":{"rules":"rating >= 5"}})" << kFilterMessage;
        QTest::newRow("rules as null") << R"({"filter":{"rules":null}})" << kFilterMessage;
        QTest::newRow("groups as one object")
            << R"({"filter":{"match":"any","groups":{"rules":[]}}})" << kFilterMessage;
        QTest::newRow("a sub-group as text")
            << R"({"filter":{"match":"any","groups":["rating >= 4"]}})" << kFilterMessage;
        QTest::newRow("a sub-group as null") << R"({"filter":{"groups":[null]}})" << kFilterMessage;
        QTest::newRow("a rule as a number") << R"({"filter":{"rules":[5]}})" << kFilterMessage;
        QTest::newRow("a rule value as an object")
            << R"({"filter":{"rules":[{"field":"title","op":"contains","value":{"a":1}}]}})" << kFilterMessage;
        QTest::newRow("a rule value as null")
            << R"({"filter":{"rules":[{"field":"title","op":"contains","value":null}]}})" << kFilterMessage;
        QTest::newRow("a field as a number")
            << R"({"filter":{"rules":[{"field":7,"op":"equals","value":1}]}})" << kFilterMessage;
        QTest::newRow("a match as a list") << R"({"filter":{"match":["any"],"rules":[]}})" << kFilterMessage;
        QTest::newRow("rules of a nested group as an object")
            << R"({"filter":{"groups":[{"rules":{"field":"rating","op":"equals","value":5}}]}})" << kFilterMessage;
        // A misspelt key inside would leave an empty group or a rule
        // without its value, either of which can match every photo.
        QTest::newRow("a misspelt rules key in a nested group")
            << R"({"filter":{"match":"any","groups":[{"rule":[{"field":"rating","op":"equals","value":5}]}]}})"
            << kFilterMessage;
        QTest::newRow("an unknown key two groups down")
            << R"({"filter":{"groups":[{"groups":[{"rules":[],"limit":3}]}]}})" << kFilterMessage;
        QTest::newRow("a misspelt value key in a rule")
            << R"({"filter":{"rules":[{"field":"title","op":"contains","vlaue":"owl"}]}})" << kFilterMessage;
        QTest::newRow("an unknown key in a nested rule")
            << R"({"filter":{"groups":[{"rules":[{"field":"rating","op":"equals","value":5,"note":1}]}]}})"
            << kFilterMessage;
    }
    void faults()
    {
        QFETCH(QString, spec);
        QFETCH(QString, message);
        RuleGroup group;
        // A group that already holds a rule reveals both kinds of damage: rules added before the
        // fault was found, and a clear done at the start. An empty group would hide the second.
        group.addRule(pk::catalog::FilterField::Title, pk::catalog::FilterOp::IsEmpty);
        const RuleGroup before = group;
        QString error;
        QVERIFY(!parseSearchFilter(pk::test::jsonObject(spec), group, &error));
        QCOMPARE(error, message);
        QVERIFY(group == before);
        // The error pointer is optional, so each fault is run once more without it; a path that
        // writes the message unchecked would crash here.
        QVERIFY(!parseSearchFilter(pk::test::jsonObject(spec), group, nullptr));
    }

    // A key whose value is JSON null counts as present and gets the same message as any other
    // wrong type. The rows cover each key in the accepted list, so a key added there needs a row
    // here.
    void nullIsNeverAbsent_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("message");

        // The list holds C strings, converted to QString one by one. The outer QString() fixes the
        // type of the joined message, since QTest requires a cell to have exactly the type of its
        // column.
        for (const QString key : {"text", "camera", "lens", "file_name", "title", "caption"})
            QTest::newRow(qPrintable(key)) << key << QString("\"" + key + "\" must be text.");
        for (const QString key : {"rating", "iso", "aperture", "focal_length", "exposure_time"})
            QTest::newRow(qPrintable(key)) << key << numberMessage(key);
        for (const QString key : {"edited", "missing", "has_gps"})
            QTest::newRow(qPrintable(key)) << key << QString("\"" + key + "\" must be true or false.");
        QTest::newRow("flag") << "flag" << "\"flag\" must be one of pick, unflagged, rejected.";
        QTest::newRow("kind") << "kind" << "\"kind\" must be one of original, virtual_copy.";
        QTest::newRow("aspect") << "aspect" << "\"aspect\" must be one of portrait, landscape, square.";
        QTest::newRow("label") << "label" << "\"label\" must be a label name, or \"none\".";
        QTest::newRow("keywords") << "keywords" << kKeywordsMessage;
        QTest::newRow("file_type") << "file_type" << kFileTypeMessage;
        QTest::newRow("date") << "date" << kDateMessage;
        QTest::newRow("filter") << "filter" << kFilterMessage;
    }
    void nullIsNeverAbsent()
    {
        QFETCH(QString, key);
        QFETCH(QString, message);
        RuleGroup group;
        QString error;
        // The object is built directly because the key comes from the row. It is the only key, so
        // the message can come from nothing else.
        QVERIFY(!parseSearchFilter(QJsonObject{{key, QJsonValue::Null}}, group, &error));
        QCOMPARE(error, message);
    }

    void aHundredLevelsDeepRawFilterParses()
    {
        RuleGroup group;
        QString error;
        QVERIFY2(parseSearchFilter(QJsonObject{{QStringLiteral("filter"), deepFilter(100)}}, group, &error),
                 qPrintable(error));
        // The outer group belongs to the spec and is not one of the hundred; the raw filter is its
        // single child.
        QCOMPARE(group.groups.size(), 1);
        int depth = 0;
        // Follows the first sub-group down and adds one for each group visited, the innermost
        // included, before the null pointer ends the loop. deepFilter(100) makes 1 + 99 groups, so
        // a lost or doubled level shows up in the count.
        for (const RuleGroup *level = &group.groups.first(); level; ++depth)
            level = level->groups.isEmpty() ? nullptr : &level->groups.first();
        QCOMPARE(depth, 100);
    }

    // The accepted texts grow from the year downwards, and each part needs the one before it: a
    // time needs a full day, minutes must follow the hours, and a zone needs a time.
    void dateTexts_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("date");

        QTest::newRow("year") << R"("2026")" << true;
        QTest::newRow("month") << R"("2026-05")" << true;
        QTest::newRow("day") << R"("2026-05-17")" << true;
        QTest::newRow("minutes") << R"("2026-05-17T10:30")" << true;
        QTest::newRow("seconds with a blank") << R"("2026-05-17 10:30:59")" << true;
        QTest::newRow("fraction and Z") << R"("2026-05-17T10:30:59.123Z")" << true;
        // The offset may be written without its colon, as -0230, and may follow minutes directly
        // without seconds.
        QTest::newRow("zone without colon") << R"("2026-05-17T10:30-0230")" << true;
        QTest::newRow("surrounding blanks") << R"(" 2026-05 ")" << true;
        QTest::newRow("one-digit month") << R"("2026-5")" << false;
        QTest::newRow("five-digit year") << R"("20260")" << false;
        QTest::newRow("a zone without a time") << R"("2026-05-17Z")" << false;
        QTest::newRow("hours alone") << R"("2026-05-17T10")" << false;
        // QChar::isDigit accepts these digits, so a check built on it would let this year through;
        // the digits have to be compared with 0 to 9.
        QTest::newRow("other digits than ASCII") << R"("٢٠٢٦")" << false;
        // Without quotes this is a JSON number. It reads like a year but is refused, just as a
        // numeric date is in faults_data.
        QTest::newRow("a number") << "2026" << false;
        QTest::newRow("null") << "null" << false;
    }
    void dateTexts()
    {
        QFETCH(QString, value);
        QFETCH(bool, date);
        // isDateText takes the JSON value itself, so the type check is part of what is tested and
        // callers need not make sure of a string first.
        QCOMPARE(isDateText(pk::test::jsonValue(value)), date);
    }
};

PK_TEST_CLASS(SearchFilterTest)
#include "tst_searchfilter.moc"
