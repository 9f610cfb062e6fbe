// The typed readers and checks of tool arguments: which values pass, which
// fail with which message, and that a failure leaves the caller's value.
#include "headless/session/keygroups.h"
#include "services/exportsettings.h"
#include "headless/session/toolargs.h"
#include "headlessfixture.h"
#include "testmain.h"

#include <QTest>

using namespace pk::headless;
using pk::test::jsonObject;
using pk::test::jsonValue;

namespace {

// Start value for error strings. A reader that succeeds must not write to the error, not even to
// clear it, and an empty start value could not show that.
const QString kUntouched = QStringLiteral("(untouched)");

// The search tool takes the 28 keys of a search spec and "detail" on top. The order matters,
// because the error message lists the accepted keys in the order given here.
QStringList searchToolKeys()
{
    return searchKeys() + QStringList{QStringLiteral("detail")};
}

// A stored JSON form in camelCase, with a nested object, a list and a null,
// like the export settings the export spec is checked against.
QJsonObject storedForm()
{
    // QJsonObject keeps its keys sorted, so the written order is lost and the expected texts below
    // start with dontEnlarge. The nested 60.0 and 3.0 come out as 60 and 3 in compact form.
    return jsonObject(QStringLiteral(
        R"({"format":"jpeg","quality":90,"nameTemplate":"{filename}","dontEnlarge":true,"keywords":["a"],)"
        R"("nothing":null,"watermark":{"kind":"none","opacity":60.0,"insetX":3.0}})"));
}

} // namespace

// Most tests here come in pairs: a _data slot adds rows of input and expected outcome, and the
// slot of the same name runs once per row. Each run starts from a known value and error text, so a
// row can tell "not written" from "written with the same meaning". The readers for single keys
// come first, then checkNested, which applies type and key checks to a whole object and its nested
// objects.
class ToolArgsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void unknownKeys_data()
    {
        QTest::addColumn<QString>("object");
        QTest::addColumn<QStringList>("accepted");
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("expected");

        const QStringList search = searchToolKeys();
        // The object is walked in sorted key order, so "beta" is reported although "zeta" was
        // written first. Only one unknown key is named per call.
        QTest::newRow("the first unknown key in the object's order, not the written one")
            << R"({"zeta":1,"beta":2})" << search << "search_photos"
            << "Unknown key \"beta\" in search_photos. Accepted: source, text, rating, iso, aperture, focal_length, "
               "exposure_time, flag, label, keywords, camera, lens, file_name, title, caption, date, file_type, "
               "edited, kind, missing, has_gps, aspect, filter, sort, ascending, collapse_stacks, limit, offset, "
               "detail.";
        // Both keys exist side by side in the object, and only the capitalised one is unknown.
        QTest::newRow("keys that differ only in case are different keys")
            << R"({"rating":4,"Rating":4})" << QStringList{"rating"} << "set_metadata"
            << "Unknown key \"Rating\" in set_metadata. Accepted: rating.";
        QTest::newRow("an unknown key in a search spec lists the 28 keys")
            << R"({"sortby":"rating"})" << searchKeys() << "the search spec"
            << "Unknown key \"sortby\" in the search spec. Accepted: source, text, rating, iso, aperture, "
               "focal_length, exposure_time, flag, label, keywords, camera, lens, file_name, title, caption, date, "
               "file_type, edited, kind, missing, has_gps, aspect, filter, sort, ascending, collapse_stacks, limit, "
               "offset.";
        // The key is user text and may look like a QString::arg placeholder. Filling the message
        // with chained arg calls could replace %1 or %2 inside the key, so the key has to survive
        // verbatim.
        QTest::newRow("a key holding %1 is shown as given")
            << R"({"%1%2":true})" << QStringList{"a", "b"} << "\"source\""
            << "Unknown key \"%1%2\" in \"source\". Accepted: a, b.";
        // Only the key counts here, not its value: a null rating passes. An empty result means
        // that no unknown key was found.
        QTest::newRow("every key accepted") << R"({"rating":null,"limit":1})" << searchKeys() << "x" << "";
        QTest::newRow("an empty object always passes") << "{}" << QStringList{} << "x" << "";
    }
    void unknownKeys()
    {
        QFETCH(QString, object);
        QFETCH(QStringList, accepted);
        QFETCH(QString, where);
        QFETCH(QString, expected);
        QCOMPARE(unknownKeyError(jsonObject(object), accepted, where), expected);
    }

    // The result starts as true, so a failing row that expects true shows that the value was left
    // alone, and only the row "false" shows a write.
    void readBool_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("expected");
        QTest::addColumn<QString>("message");

        QTest::newRow("absent keeps the default") << "undefined" << true << true << kUntouched;
        QTest::newRow("false") << "false" << true << false << kUntouched;
        QTest::newRow("true") << "true" << true << true << kUntouched;
        // A key that is present with null is an error, while a missing key keeps the default. A
        // caller that wants the default must leave the key out.
        QTest::newRow("null is a wrong value, not absence") << "null" << false << true
                                                            << "\"ascending\" must be true or false.";
        QTest::newRow("the text true") << R"("true")" << false << true << "\"ascending\" must be true or false.";
        // No conversion takes place: 0 and "true" are refused although they could be read as a
        // boolean.
        QTest::newRow("the number 0") << "0" << false << true << "\"ascending\" must be true or false.";
        QTest::newRow("a list") << "[false]" << false << true << "\"ascending\" must be true or false.";
    }
    void readBool()
    {
        QFETCH(QString, value);
        QFETCH(bool, ok);
        QFETCH(bool, expected);
        QFETCH(QString, message);
        QJsonObject object;
        // The word "undefined" marks a missing key, so nothing is inserted for it and the reader
        // sees an empty object.
        if (value != QLatin1String("undefined"))
            object.insert(QStringLiteral("ascending"), jsonValue(value));
        bool result = true;
        QString error = kUntouched;
        QCOMPARE(pk::headless::readBool(object, QStringLiteral("ascending"), result, &error), ok);
        QCOMPARE(result, expected);
        QCOMPARE(error, message);
        // The same call without an error pointer must give the same answer and not write through
        // the null pointer.
        QCOMPARE(pk::headless::readBool(object, QStringLiteral("ascending"), result, nullptr), ok);
    }

    // The readInt slot asks for 0 to 1000000 with both ends included. 77 is its default, and it
    // remains after every failure.
    void readInt_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("expected");

        QTest::newRow("absent keeps the default") << "undefined" << true << 77;
        QTest::newRow("the upper end") << "1000000" << true << 1000000;
        QTest::newRow("the lower end") << "0" << true << 0;
        QTest::newRow("above the range") << "1000001" << false << 77;
        QTest::newRow("below the range") << "-1" << false << 77;
        // JSON has one number type, so "whole" is judged by the value and not by the spelling:
        // 10.0 and 1e3 pass, 3.5 does not.
        QTest::newRow("10.0 is a whole number") << "10.0" << true << 10;
        QTest::newRow("3.0 passes") << "3.0" << true << 3;
        QTest::newRow("3.5 fails") << "3.5" << false << 77;
        // Converting a double of this size to int is undefined in C++, so the range has to be
        // checked on the double before any cast.
        QTest::newRow("1e300 fails without overflow") << "1e300" << false << 77;
        QTest::newRow("-1e300 fails without overflow") << "-1e300" << false << 77;
        QTest::newRow("1e3 is a thousand") << "1e3" << true << 1000;
        QTest::newRow("the text 3") << R"("3")" << false << 77;
        QTest::newRow("true") << "true" << false << 77;
        QTest::newRow("null") << "null" << false << 77;
        QTest::newRow("an object") << R"({"=":3})" << false << 77;
    }
    void readInt()
    {
        QFETCH(QString, value);
        QFETCH(bool, ok);
        QFETCH(int, expected);
        QJsonObject object;
        if (value != QLatin1String("undefined"))
            object.insert(QStringLiteral("limit"), jsonValue(value));
        int result = 77;
        QString error = kUntouched;
        QCOMPARE(pk::headless::readInt(object, QStringLiteral("limit"), 0, 1000000, result, &error), ok);
        QCOMPARE(result, expected);
        // One message serves for a wrong type, a fraction and a value out of range, and it names
        // the bounds that were passed in.
        QCOMPARE(error, ok ? kUntouched : QStringLiteral("\"limit\" must be a whole number from 0 to 1000000."));
    }

    // The bounds may be negative, and the lower one is included: -11 fails and names both ends,
    // -10 passes and is stored.
    void readIntNegativeBounds()
    {
        int result = 0;
        QString error;
        QVERIFY(!pk::headless::readInt(jsonObject(R"({"shift":-11})"), QStringLiteral("shift"), -10, 10, result, &error));
        QCOMPARE(error, QStringLiteral("\"shift\" must be a whole number from -10 to 10."));
        QVERIFY(pk::headless::readInt(jsonObject(R"({"shift":-10})"), QStringLiteral("shift"), -10, 10, result, &error));
        QCOMPARE(result, -10);
    }

    // Text is taken as it is, without trimming or escaping. Anything else that is present fails
    // and keeps "default".
    void readText_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("expected");

        QTest::newRow("absent keeps the default") << "undefined" << true << "default";
        // Empty text is a value of its own and replaces the default, so a caller can clear a field
        // with it.
        QTest::newRow("empty text is stored") << R"("")" << true << "";
        QTest::newRow("blanks are kept") << R"("  two  words ")" << true << "  two  words ";
        // The reader does not alter quotes or SQL words; the JSON escapes are resolved and the
        // rest arrives unchanged.
        QTest::newRow("quotes and SQL are plain text") << "\"it's \\\"x\\\"; DROP TABLE photos\"" << true
                                                       << "it's \"x\"; DROP TABLE photos";
        QTest::newRow("a number") << "5" << false << "default";
        QTest::newRow("null") << "null" << false << "default";
        QTest::newRow("a list of text") << R"(["a"])" << false << "default";
    }
    void readText()
    {
        QFETCH(QString, value);
        QFETCH(bool, ok);
        QFETCH(QString, expected);
        QJsonObject object;
        if (value != QLatin1String("undefined"))
            object.insert(QStringLiteral("title"), jsonValue(value));
        QString result = QStringLiteral("default");
        QString error = kUntouched;
        QCOMPARE(pk::headless::readText(object, QStringLiteral("title"), result, &error), ok);
        QCOMPARE(result, expected);
        QCOMPARE(error, ok ? kUntouched : QStringLiteral("\"title\" must be text."));
    }

    // Unlike readInt, this reader takes the value itself and not an object with a key. It has no
    // error text, so the wording is left to the caller, and it drops a fraction where readInt
    // refuses it.
    void readWholeNumber_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<qint64>("minimum");
        QTest::addColumn<qint64>("maximum");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<qint64>("expected");

        // The limit is 2^53, up to which a double holds every whole number exactly. Above it
        // neighbouring ids would fall together.
        const qint64 big = kMaxWholeNumber;
        QTest::newRow("an id") << "42" << qint64(1) << big << true << qint64(42);
        QTest::newRow("the fraction is dropped") << "42.9" << qint64(1) << big << true << qint64(42);
        // Truncation goes towards zero, so -7.9 becomes -7 and not -8 as rounding down would give.
        QTest::newRow("towards zero for negatives") << "-7.9" << qint64(-10) << qint64(10) << true << qint64(-7);
        QTest::newRow("2^53 itself") << "9007199254740992" << -big << big << true << big;
        // 2^53 + 1 has no double of its own, so the next value that can be told apart is 2^53 + 2,
        // which ends in 994.
        QTest::newRow("beyond 2^53") << "9007199254740994" << -big << big << false << qint64(-1);
        // The caller's maximum can narrow the range but not widen it: 1e17 fits a qint64 and is
        // still refused.
        QTest::newRow("a wider maximum is still held to 2^53")
            << "1e17" << qint64(0) << std::numeric_limits<qint64>::max() << false << qint64(-1);
        QTest::newRow("1e300 without undefined behaviour") << "1e300" << qint64(1) << big << false << qint64(-1);
        QTest::newRow("-1e300") << "-1e300" << -big << big << false << qint64(-1);
        QTest::newRow("below the minimum") << "0" << qint64(1) << big << false << qint64(-1);
        // 100 years of 365.25 days with 86400 seconds each make 3155760000, which no longer fits a
        // 32-bit int. Both ends of the range are included.
        QTest::newRow("100 years of seconds") << "3155760000" << qint64(-3155760000) << qint64(3155760000) << true
                                              << qint64(3155760000);
        QTest::newRow("a second more") << "3155760001" << qint64(-3155760000) << qint64(3155760000) << false
                                       << qint64(-1);
        QTest::newRow("text") << R"("5")" << qint64(1) << big << false << qint64(-1);
        QTest::newRow("null") << "null" << qint64(1) << big << false << qint64(-1);
        QTest::newRow("true") << "true" << qint64(0) << big << false << qint64(-1);
        // There is no default to fall back on here, so a missing value fails, where the readers
        // that take a key would succeed.
        QTest::newRow("absent") << "undefined" << qint64(0) << big << false << qint64(-1);
    }
    void readWholeNumber()
    {
        QFETCH(QString, value);
        QFETCH(qint64, minimum);
        QFETCH(qint64, maximum);
        QFETCH(bool, ok);
        QFETCH(qint64, expected);
        // With the range -big to big, -1 is itself a permitted value, so a caller has to go by the
        // returned bool and not by the number.
        qint64 out = -1;
        QCOMPARE(pk::headless::readWholeNumber(jsonValue(value), minimum, maximum, out), ok);
        QCOMPARE(out, expected);
    }

    // The word must match an entry exactly. This is stricter than the settings group names, which
    // are trimmed and lower-cased before the comparison.
    void checkOneOf_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("message");

        QTest::newRow("in the list") << "png" << true << kUntouched;
        QTest::newRow("case matters") << "PNG" << false << "\"format\": \"PNG\" is not one of jpeg, png, tiff.";
        // The message quotes the word with its blank, which lets the reader of the message see why
        // it failed.
        QTest::newRow("blanks are not trimmed") << " png" << false
                                                << "\"format\": \" png\" is not one of jpeg, png, tiff.";
        QTest::newRow("empty") << "" << false << "\"format\": \"\" is not one of jpeg, png, tiff.";
    }
    void checkOneOf()
    {
        QFETCH(QString, word);
        QFETCH(bool, ok);
        QFETCH(QString, message);
        QString error = kUntouched;
        const QStringList allowed{QStringLiteral("jpeg"), QStringLiteral("png"), QStringLiteral("tiff")};
        QCOMPARE(pk::headless::checkOneOf(QStringLiteral("format"), word, allowed, &error), ok);
        QCOMPARE(error, message);
    }

    // These words complete the sentence "... must be ..." in the messages of checkNested, so a
    // change here changes those messages too.
    void typeWords_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("word");

        QTest::newRow("true") << "true" << "true / false";
        QTest::newRow("false") << "false" << "true / false";
        // Whole numbers and fractions share one word, and checkNested accordingly accepts a
        // fraction where the reference holds a whole number.
        QTest::newRow("whole number") << "3" << "a number";
        QTest::newRow("fraction") << "2.5" << "a number";
        QTest::newRow("text") << R"("x")" << "text";
        QTest::newRow("list") << "[]" << "a list";
        QTest::newRow("object") << "{}" << "an object";
        // Null and undefined have no type to name and share the neutral word.
        QTest::newRow("null") << "null" << "a value";
        QTest::newRow("undefined") << "undefined" << "a value";
    }
    void typeWords()
    {
        QFETCH(QString, value);
        QFETCH(QString, word);
        QCOMPARE(jsonTypeWord(jsonValue(value)), word);
    }

    // The reference serves as the schema: its keys, turned into snake_case, are the accepted ones,
    // and the type of each of its values is the type required. Accepted values are merged over the
    // output under the camelCase key.
    void checkNested_data()
    {
        QTest::addColumn<QString>("spec");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("result");

        // The snake_case names in the sorted order of the reference's camelCase keys.
        const QString accepted = QStringLiteral(
            "Accepted: dont_enlarge, format, keywords, name_template, nothing, quality, watermark.");
        // For a nested value the message names only the nested key and its parent. "the export
        // spec" appears for top-level keys alone.
        QTest::newRow("a nested value of the wrong type")
            << R"({"watermark":{"opacity":"high"}})" << false << "\"opacity\" in \"watermark\" must be a number.";
        // The stored spelling is refused at the top level, so that each setting has a single
        // accepted name.
        QTest::newRow("camelCase keys are not accepted")
            << R"({"nameTemplate":"{filename}"})" << false
            << QString("Unknown key \"nameTemplate\" in the export spec. " + accepted);
        QTest::newRow("an unknown nested key names the nested key alone")
            << R"({"watermark":{"inset_z":1}})" << false
            << "Unknown key \"inset_z\" in \"watermark\". Accepted: inset_x, kind, opacity.";
        // Dropping the underscores and raising the next letter would turn this into nameTemplate.
        // It must fail all the same, so a key is accepted by its snake_case spelling and not by
        // what it converts to.
        QTest::newRow("a key that converts to a known one but is no snake key")
            << R"({"name__template":"x"})" << false << QString("Unknown key \"name__template\" in the export spec. " + accepted);
        QTest::newRow("null against a number") << R"({"quality":null})" << false
                                               << "\"quality\" in the export spec must be a number.";
        QTest::newRow("a number against text") << R"({"format":5})" << false
                                               << "\"format\" in the export spec must be text.";
        QTest::newRow("the text true against a bool") << R"({"dont_enlarge":"true"})" << false
                                                      << "\"dont_enlarge\" in the export spec must be true / false.";
        QTest::newRow("an object against a list") << R"({"keywords":{}})" << false
                                                  << "\"keywords\" in the export spec must be a list.";
        QTest::newRow("text against an object") << R"({"watermark":"none"})" << false
                                                << "\"watermark\" in the export spec must be an object.";
        // A null in the reference gives no hint of a type, so null is the only value accepted for
        // it.
        QTest::newRow("a text against null") << R"({"nothing":"x"})" << false
                                             << "\"nothing\" in the export spec must be a value.";
        QTest::newRow("null against null") << R"({"nothing":null})" << true
                                           << R"({"dontEnlarge":true,"format":"jpeg","keywords":["a"],)"
                                              R"("nameTemplate":"{filename}","nothing":null,"quality":90,)"
                                              R"("watermark":{"insetX":3,"kind":"none","opacity":60}})";
        // Three rules in one row. 72.5 replaces 90 because both are numbers. The list replaces
        // ["a"] as a whole, with no check of its elements against the old ones. The watermark is
        // merged key by key: inset_x sets insetX to 5, while kind and opacity keep their values.
        QTest::newRow("a fraction against a whole number; lists whole; nested merge")
            << R"({"quality":72.5,"keywords":[1,{"x":2}],"name_template":"","watermark":{"inset_x":5}})" << true
            << R"({"dontEnlarge":true,"format":"jpeg","keywords":[1,{"x":2}],)"
               R"("nameTemplate":"","nothing":null,"quality":72.5,)"
               R"("watermark":{"insetX":5,"kind":"none","opacity":60}})";
        QTest::newRow("an empty spec keeps the reference") << "{}" << true << pk::test::compact(storedForm());
    }
    void checkNested()
    {
        QFETCH(QString, spec);
        QFETCH(bool, ok);
        QFETCH(QString, result);
        const QJsonObject reference = storedForm();
        // The output starts as a copy of the reference, so keys that the spec leaves out keep
        // their reference values.
        QJsonObject output = reference;
        QString error = kUntouched;
        QCOMPARE(pk::headless::checkNested(jsonObject(spec), reference, QStringLiteral("the export spec"), output,
                                           &error),
                 ok);
        // The result column holds the merged object for a passing row and the error message for a
        // failing one. What the output holds after a failure is not compared.
        QCOMPARE(ok ? pk::test::compact(output) : error, result);
        if (ok)
            QCOMPARE(error, kUntouched);
    }

    // Runs the same check against the real default export settings. A setting added to or renamed
    // in ExportSettings::toJson changes the accepted keys, and the two lists below have to follow.
    void checkNestedAgainstExportSettings_data()
    {
        QTest::addColumn<QString>("spec");
        QTest::addColumn<QString>("message");

        QTest::newRow("a watermark opacity as text")
            << R"({"watermark":{"opacity":"high"}})" << "\"opacity\" in \"watermark\" must be a number.";
        QTest::newRow("a camelCase key")
            << R"({"nameTemplate":"{filename}"})"
            << "Unknown key \"nameTemplate\" in the export spec. Accepted: add_to_catalog, bit_depth, color_space, "
               "conflict, custom_text, destination, dont_enlarge, dpi, folder, format, icc_profile, "
               "keywords_as_hierarchy, limit_file_size, limit_file_size_kb, metadata, name_template, post_action, "
               "post_application, quality, remove_location, rendering_intent, resize, resize_height, "
               "resize_long_edge, resize_megapixels, resize_percent, resize_width, sequence_start, sharpen_amount, "
               "sharpen_for, subfolder, tiff_compression, watermark.";
        // The spelling rule holds inside nested objects as well, and the list shows the
        // watermark's own keys only.
        QTest::newRow("a camelCase watermark key")
            << R"({"watermark":{"insetX":2}})"
            << "Unknown key \"insetX\" in \"watermark\". Accepted: anchor, bold, color, font, image, inset_x, "
               "inset_y, italic, kind, opacity, rotation, shadow, size, text.";
        QTest::newRow("quality as text") << R"({"quality":"90"})" << "\"quality\" in the export spec must be a number.";
        QTest::newRow("the text true") << R"({"dont_enlarge":"true"})"
                                       << "\"dont_enlarge\" in the export spec must be true / false.";
        // The default folder is text, so null cannot be used to reset it.
        QTest::newRow("null for a folder") << R"({"folder":null})" << "\"folder\" in the export spec must be text.";
        // The only row that passes. The values 85 and 7.5 are repeated in the test slot, so
        // another passing row would need its own expected values there.
        QTest::newRow("keys merged over the defaults") << R"({"quality":85,"watermark":{"kind":"text","inset_y":7.5}})" << "";
    }
    void checkNestedAgainstExportSettings()
    {
        QFETCH(QString, spec);
        QFETCH(QString, message);
        const QJsonObject reference = pk::services::ExportSettings().toJson();
        QJsonObject output = reference;
        QString error;
        // An empty message stands for success, which is why there is no separate ok column.
        QCOMPARE(pk::headless::checkNested(jsonObject(spec), reference, QStringLiteral("the export spec"), output,
                                           &error),
                 message.isEmpty());
        QCOMPARE(error, message);
        if (message.isEmpty()) {
            // Reading the output back shows that inset_y was stored under the name that fromJson
            // looks for.
            const pk::services::ExportSettings settings = pk::services::ExportSettings::fromJson(output);
            QCOMPARE(settings.quality, 85);
            QCOMPARE(settings.watermark.insetY, 7.5);
            // inset_x was not given, so the nested merge must have left the default in place.
            QCOMPARE(settings.watermark.insetX, pk::services::Watermark().insetX);
            // A key stored under its snake_case name would come in addition to the camelCase one
            // and raise the count.
            QCOMPARE(output.size(), reference.size());
        }
    }
};

PK_TEST_CLASS(ToolArgsTest)
#include "tst_toolargs.moc"
