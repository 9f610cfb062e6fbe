// Export settings: defaults, the lenient JSON reader and its messages, the
// writer, validation, file extensions, output sizes and the built-in presets.
#include "services/exportsettings.h"
#include "testmain.h"

#include <QJsonDocument>
#include <QTest>

using pk::services::ExportSettings;

// outputSize_data stores whole ExportSettings values in a QTest column and outputSize fetches them
// back, which needs the type known to Qt's metatype system. The macro stands outside the anonymous
// namespace because it specialises a Qt template for the type.
Q_DECLARE_METATYPE(ExportSettings)

namespace {

// The 33 setting names in the sorted order that QJsonObject::keys() gives. defaults() compares
// this text with the writer's keys and with acceptedKeys(), and unknownKey() puts it into the
// expected message, so a new setting has to be inserted at its sorted place here.
const QString kAccepted = QStringLiteral(
    "addToCatalog, bitDepth, colorSpace, conflict, customText, destination, dontEnlarge, dpi, folder, "
    "format, iccProfile, keywordsAsHierarchy, limitFileSize, limitFileSizeKb, metadata, nameTemplate, "
    "postAction, postApplication, quality, removeLocation, renderingIntent, resize, resizeHeight, "
    "resizeLongEdge, resizeMegapixels, resizePercent, resizeWidth, sequenceStart, sharpenAmount, "
    "sharpenFor, subfolder, tiffCompression, watermark");

// Turns a test literal into the object the reader takes. Malformed text aborts the whole run, so a
// typing mistake in a row can't pass for a setting that fell back to its default. Valid JSON that
// isn't an object, such as an array, gives an empty object without stopping, so rows have to be
// written as objects.
QJsonObject parse(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonObject object = QJsonDocument::fromJson(json, &error).object();
    // qFatal rather than QVERIFY, because the QTest macros leave the function with a plain return
    // and this one has to return a value.
    if (error.error != QJsonParseError::NoError)
        qFatal("bad test JSON: %s", json.constData());
    return object;
}

// Builds the message expected for a key the reader doesn't know. Both texts go into a single arg()
// call, so a percent sign inside the key would not be taken for a placeholder.
QString unknownKey(const QString &key)
{
    return QStringLiteral("Unknown export setting \"%1\". Accepted: %2.").arg(key, kAccepted);
}

// The keys whose values differ between two settings.
QStringList differingKeys(const ExportSettings &a, const ExportSettings &b)
{
    // Comparing the written JSON instead of the fields covers each setting the writer knows
    // without naming it here. The watermark counts as one key however many of its own fields
    // differ.
    const QJsonObject ja = a.toJson();
    const QJsonObject jb = b.toJson();
    QStringList keys;
    // Walking the keys of one side is enough because the writer puts out the same keys for any
    // settings. They come sorted, so the expected lists in the tests have to be sorted too.
    for (const QString &key : ja.keys()) {
        if (ja.value(key) != jb.value(key))
            keys << key;
    }
    return keys;
}

// Settings for one resize mode with the target sizes left at their defaults: 2048 for an edge,
// 1920 x 1080 for the box, 12 megapixels and 50 percent. The mode is a plain int so that a number
// outside the enum, such as 42, can be passed.
ExportSettings resized(int mode, bool dontEnlarge = true)
{
    ExportSettings s;
    s.resize = mode;
    s.dontEnlarge = dontEnlarge;
    return s;
}

} // namespace

// QTest calls each private slot as a test, and a slot whose name ends in _data fills the table for
// the slot of the same name, which then runs once per row. Settings are mostly built from JSON
// text or from a default object, and results are mostly compared through toJson(), so reader and
// writer are exercised together.
class ExportSettingsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Pins the values of a default-constructed object, then that the writer and the reader agree
    // with them. Many rows in fromJson_data() expect these same values as the fallback, so
    // changing a default means changing those rows as well.
    void defaults()
    {
        const ExportSettings s;
        // The enumerators are cast because the fields are plain ints and QCOMPARE wants the same
        // type on both sides.
        QCOMPARE(s.destination, int(ExportSettings::DestinationFolder));
        QCOMPARE(s.conflict, int(ExportSettings::ConflictUnique));
        QCOMPARE(s.nameTemplate, QStringLiteral("{filename}"));
        QCOMPARE(s.sequenceStart, 1);
        QCOMPARE(s.quality, 90);
        QCOMPARE(s.limitFileSizeKb, 1000);
        QCOMPARE(s.bitDepth, 8);
        QCOMPARE(s.tiffCompression, QStringLiteral("lzw"));
        QCOMPARE(s.colorSpace, QStringLiteral("srgb"));
        QCOMPARE(s.renderingIntent, 1);
        QCOMPARE(s.resizeLongEdge, 2048);
        QCOMPARE(s.resizeWidth, 1920);
        QCOMPARE(s.resizeHeight, 1080);
        QCOMPARE(s.resizeMegapixels, 12.0);
        QCOMPARE(s.resizePercent, 50.0);
        QVERIFY(s.dontEnlarge);
        QCOMPARE(s.dpi, 300.0);
        QCOMPARE(s.sharpenFor, int(pk::services::SharpenNone));
        QCOMPARE(s.sharpenAmount, int(pk::services::SharpenStandard));
        QVERIFY(s.watermark == pk::services::Watermark());

        const QJsonObject json = s.toJson();
        // The writer puts out each setting, even one that still has its default. The count appears
        // again in roundTrip().
        QCOMPARE(json.size(), 33);
        // Joining the keys checks names and order in one comparison, and the next line holds
        // acceptedKeys() to the same text.
        QCOMPARE(json.keys().join(", "), kAccepted);
        QCOMPARE(ExportSettings::acceptedKeys().join(", "), kAccepted);
        QCOMPARE(json.value("destination").toString(), QStringLiteral("folder"));
        QCOMPARE(json.value("conflict").toString(), QStringLiteral("unique"));
        QCOMPARE(json.value("sharpenAmount").toString(), QStringLiteral("standard"));
        QCOMPARE(json.value("watermark").toObject(), pk::services::Watermark().toJson());

        QStringList messages;
        // An absent key is no error: an empty object gives the defaults and no message.
        const ExportSettings read = ExportSettings::fromJson(QJsonObject(), &messages);
        QVERIFY(messages.isEmpty());
        QCOMPARE(read.toJson(), json);
    }

    // The order matters as much as the names. A format's place in its list is the number the
    // setting holds, so tiff, third in the list, is 2 in fileExtension_data(). The reader's
    // messages also list the names in this order.
    void nameTables()
    {
        QCOMPARE(ExportSettings::destinationNames().join(","), QStringLiteral("folder,same_as_original"));
        QCOMPARE(ExportSettings::conflictNames().join(","), QStringLiteral("ask,unique,overwrite,skip"));
        QCOMPARE(ExportSettings::formatNames().join(","), QStringLiteral("jpeg,png,tiff,webp,original"));
        QCOMPARE(ExportSettings::resizeNames().join(","),
                 QStringLiteral("none,long_edge,short_edge,width_height,megapixels,percentage"));
        QCOMPARE(ExportSettings::sharpenForNames().join(","), QStringLiteral("none,screen,matte,glossy"));
        QCOMPARE(ExportSettings::sharpenAmountNames().join(","), QStringLiteral("low,standard,high"));
        QCOMPARE(ExportSettings::metadataNames().join(","),
                 QStringLiteral("all,all_except_camera_and_location,copyright_only,none"));
        QCOMPARE(ExportSettings::postActionNames().join(","), QStringLiteral("none,reveal,vantrel,application"));
    }

    // One key read from JSON: the value the settings then write for it, and
    // the messages the reader gives.
    void fromJson_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("expected");
        QTest::addColumn<QStringList>("messages");

        // Builds the one-message list for a value that isn't in a name table. The value is empty
        // when the JSON held something other than a string, since only a string has text to quote.
        const auto notOneOf = [](const char *key, const char *value, const char *names) {
            return QStringList{QStringLiteral("\"%1\": \"%2\" is not one of %3.").arg(key, value, names)};
        };
        const char *formats = "jpeg, png, tiff, webp, original";

        QTest::newRow("format as a number keeps jpeg")
            << QByteArray("{\"format\": 3}") << "format" << QJsonValue("jpeg") << notOneOf("format", "", formats);
        // Names are matched with their letter case, unlike tiffCompression further down, where LZW
        // is read as lzw.
        QTest::newRow("format in capitals keeps jpeg")
            << QByteArray("{\"format\": \"JPEG\"}") << "format" << QJsonValue("jpeg")
            << notOneOf("format", "JPEG", formats);
        QTest::newRow("format by name") << QByteArray("{\"format\": \"webp\"}") << "format" << QJsonValue("webp")
                                        << QStringList();
        QTest::newRow("unknown resize mode")
            << QByteArray("{\"resize\": \"fit\"}") << "resize" << QJsonValue("none")
            << notOneOf("resize", "fit", "none, long_edge, short_edge, width_height, megapixels, percentage");
        QTest::newRow("post action by name") << QByteArray("{\"postAction\": \"vantrel\"}") << "postAction"
                                             << QJsonValue("vantrel") << QStringList();
        // A whole number outside the range is moved to the nearest limit, here 1 and in the next
        // row 100, and no message is given. Only unknown keys and unknown names produce messages
        // in this table.
        QTest::newRow("quality 0 becomes 1") << QByteArray("{\"quality\": 0}") << "quality" << QJsonValue(1)
                                             << QStringList();
        QTest::newRow("quality 150 becomes 100") << QByteArray("{\"quality\": 150}") << "quality"
                                                 << QJsonValue(100) << QStringList();
        // A fractional value is not rounded for an integer setting. It counts as the wrong type,
        // so the default 90 stays, rather than 85 or 86.
        QTest::newRow("quality 85.5 keeps 90") << QByteArray("{\"quality\": 85.5}") << "quality"
                                               << QJsonValue(90) << QStringList();
        QTest::newRow("quality as a string keeps 90") << QByteArray("{\"quality\": \"85\"}") << "quality"
                                                      << QJsonValue(90) << QStringList();
        // Bit depth is not moved to the nearest choice: 12 and 32 both end at 8, and 16 has to be
        // given exactly, as a number.
        QTest::newRow("bitDepth 12 becomes 8") << QByteArray("{\"bitDepth\": 12}") << "bitDepth"
                                               << QJsonValue(8) << QStringList();
        QTest::newRow("bitDepth 32 becomes 8") << QByteArray("{\"bitDepth\": 32}") << "bitDepth"
                                               << QJsonValue(8) << QStringList();
        QTest::newRow("bitDepth 16") << QByteArray("{\"bitDepth\": 16}") << "bitDepth" << QJsonValue(16)
                                     << QStringList();
        QTest::newRow("bitDepth as a string") << QByteArray("{\"bitDepth\": \"16\"}") << "bitDepth"
                                              << QJsonValue(8) << QStringList();
        QTest::newRow("tiffCompression LZW becomes lzw")
            << QByteArray("{\"tiffCompression\": \"LZW\"}") << "tiffCompression" << QJsonValue("lzw")
            << QStringList();
        QTest::newRow("tiffCompression zip") << QByteArray("{\"tiffCompression\": \"zip\"}") << "tiffCompression"
                                             << QJsonValue("zip") << QStringList();
        QTest::newRow("tiffCompression as a number") << QByteArray("{\"tiffCompression\": 5}")
                                                     << "tiffCompression" << QJsonValue("lzw") << QStringList();
        QTest::newRow("sequenceStart -5 becomes 0") << QByteArray("{\"sequenceStart\": -5}") << "sequenceStart"
                                                    << QJsonValue(0) << QStringList();
        // 3e9 is above 2147483647 and so no int at all, which leaves the default 1. The next row's
        // 2000000000 does fit an int and is therefore capped at 999999999 instead.
        QTest::newRow("sequenceStart beyond an int keeps 1") << QByteArray("{\"sequenceStart\": 3e9}")
                                                             << "sequenceStart" << QJsonValue(1) << QStringList();
        QTest::newRow("sequenceStart capped") << QByteArray("{\"sequenceStart\": 2000000000}") << "sequenceStart"
                                              << QJsonValue(999999999) << QStringList();
        QTest::newRow("renderingIntent 7 becomes 3") << QByteArray("{\"renderingIntent\": 7}")
                                                     << "renderingIntent" << QJsonValue(3) << QStringList();
        QTest::newRow("limitFileSizeKb 1 becomes 10") << QByteArray("{\"limitFileSizeKb\": 1}")
                                                      << "limitFileSizeKb" << QJsonValue(10) << QStringList();
        QTest::newRow("resizeLongEdge capped") << QByteArray("{\"resizeLongEdge\": 250000}") << "resizeLongEdge"
                                               << QJsonValue(100000) << QStringList();
        // The lower limit is above zero, so a target area of nothing can't be set through JSON.
        QTest::newRow("resizeMegapixels 0 becomes 0.01") << QByteArray("{\"resizeMegapixels\": 0}")
                                                         << "resizeMegapixels" << QJsonValue(0.01) << QStringList();
        QTest::newRow("resizePercent 5000 becomes 1000") << QByteArray("{\"resizePercent\": 5000}")
                                                         << "resizePercent" << QJsonValue(1000.0) << QStringList();
        // Numbers written as strings are not converted, even where the text would be a valid
        // value.
        QTest::newRow("dpi as a string keeps 300") << QByteArray("{\"dpi\": \"72\"}") << "dpi" << QJsonValue(300.0)
                                                   << QStringList();
        QTest::newRow("dpi 72.5") << QByteArray("{\"dpi\": 72.5}") << "dpi" << QJsonValue(72.5) << QStringList();
        // A number is not taken as a boolean: 1 would have to turn the setting on for this row to
        // fail.
        QTest::newRow("bool as a number keeps false") << QByteArray("{\"addToCatalog\": 1}") << "addToCatalog"
                                                      << QJsonValue(false) << QStringList();
        QTest::newRow("dontEnlarge false") << QByteArray("{\"dontEnlarge\": false}") << "dontEnlarge"
                                           << QJsonValue(false) << QStringList();
        QTest::newRow("text as a number is empty") << QByteArray("{\"folder\": 5}") << "folder" << QJsonValue("")
                                                   << QStringList();
        // The colour space is kept as any text, without a message. There is no name table for it,
        // unlike format or resize.
        QTest::newRow("colour space unchecked") << QByteArray("{\"colorSpace\": \"rec2020\"}") << "colorSpace"
                                                << QJsonValue("rec2020") << QStringList();
        // Anything but an object leaves the whole watermark at its default, without a message.
        QTest::newRow("watermark as a string keeps the default")
            << QByteArray("{\"watermark\": \"big\"}") << "watermark"
            << QJsonValue(pk::services::Watermark().toJson()) << QStringList();
        // Keys are matched with their letter case, so "Quality" draws the unknown-key message and
        // its value 1 never reaches quality, which stays 90.
        QTest::newRow("Quality in other letter case is unknown")
            << QByteArray("{\"Quality\": 1}") << "quality" << QJsonValue(90) << QStringList{unknownKey("Quality")};
    }

    // Reads one row's JSON and looks at the result from three sides: the named setting as written
    // back, the messages, and the settings that should not have moved.
    void fromJson()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, key);
        QFETCH(QJsonValue, expected);
        QFETCH(QStringList, messages);

        QStringList got;
        const ExportSettings s = ExportSettings::fromJson(parse(json), &got);
        // Compared through the writer, so a single QJsonValue column can serve numbers, names,
        // booleans and the watermark object.
        QCOMPARE(s.toJson().value(key), expected);
        QCOMPARE(got, messages);
        // Every other setting keeps its default.
        QStringList others = differingKeys(s, ExportSettings());
        // The row's own key may or may not differ from the default, depending on whether the value
        // was accepted. Removing it leaves only side effects, and there must be none.
        others.removeAll(key);
        QCOMPARE(others, QStringList());
        // Without a message list the result is the same.
        QCOMPARE(ExportSettings::fromJson(parse(json)).toJson(), s.toJson());
    }

    // Shows that the nested object gets its own rules: names are turned into numbers and an
    // opacity of 150 is brought down to 100.
    void watermarkIsReadByItsOwnReader()
    {
        const ExportSettings s =
            ExportSettings::fromJson(parse("{\"watermark\": {\"kind\": \"text\", \"opacity\": 150, \"anchor\": \"top\"}}"));
        QCOMPARE(s.watermark.kind, int(pk::services::Watermark::Text));
        QCOMPARE(s.watermark.opacity, 100.0);
        QCOMPARE(s.watermark.anchor, int(pk::services::Watermark::Top));
    }

    // Unknown keys are reported first, in sorted order with capitals ahead of small letters, so
    // Alpha precedes zeta. Bad names follow in the reader's own fixed order of format, sharpenFor,
    // metadata, which is neither alphabetical nor the order in the text. A null value is quoted as
    // an empty string.
    void messageOrder()
    {
        QStringList messages;
        ExportSettings::fromJson(
            parse("{\"sharpenFor\": \"web\", \"zeta\": 1, \"format\": \"gif\", \"Alpha\": true, \"metadata\": null}"),
            &messages);
        QCOMPARE(messages,
                 (QStringList{unknownKey("Alpha"), unknownKey("zeta"),
                              "\"format\": \"gif\" is not one of jpeg, png, tiff, webp, original.",
                              "\"sharpenFor\": \"web\" is not one of none, screen, matte, glossy.",
                              "\"metadata\": \"\" is not one of all, all_except_camera_and_location, "
                              "copyright_only, none."}));
    }

    // Gives each setting a value other than its default, writes, reads and compares. A setting
    // left at its default would prove nothing, because a reader that ignored it would give the
    // same result.
    void roundTrip()
    {
        ExportSettings s;
        s.destination = ExportSettings::SameAsOriginal;
        s.folder = QStringLiteral("/out");
        s.subfolder = QStringLiteral("web/2024");
        s.conflict = ExportSettings::ConflictSkip;
        s.addToCatalog = true;
        s.nameTemplate = QStringLiteral("{date}_{sequence:4}");
        // The lowest value the reader keeps. Together with quality 1, width 100000 and 0.01
        // megapixels it shows that values on a limit pass through unchanged.
        s.sequenceStart = 0;
        s.customText = QStringLiteral("trip");
        s.format = ExportSettings::Tiff;
        s.quality = 1;
        s.limitFileSize = true;
        s.limitFileSizeKb = 1'000'000;
        s.bitDepth = 16;
        s.tiffCompression = QStringLiteral("none");
        s.colorSpace = QStringLiteral("custom");
        s.iccProfile = QStringLiteral("/icc/paper.icc");
        s.renderingIntent = 0;
        s.resize = ExportSettings::ResizePercentage;
        s.resizeLongEdge = 1;
        s.resizeWidth = 100'000;
        s.resizeHeight = 77;
        s.resizeMegapixels = 0.01;
        // 33.3 has no exact binary form, so it also tests that a fraction survives being written
        // as text and parsed again.
        s.resizePercent = 33.3;
        s.dontEnlarge = false;
        s.dpi = 10'000.0;
        s.sharpenFor = pk::services::SharpenGlossy;
        s.sharpenAmount = pk::services::SharpenHigh;
        s.metadata = ExportSettings::MetadataAllExceptCameraAndLocation;
        s.removeLocation = true;
        s.keywordsAsHierarchy = true;
        // The watermark is a single key in the count below, but several of its fields are set so
        // that the comparison after reading covers more than its kind.
        s.watermark.kind = pk::services::Watermark::Text;
        s.watermark.text = QStringLiteral("Studio");
        s.watermark.rotation = 45.0;
        s.postAction = ExportSettings::PostApplication;
        s.postApplication = QStringLiteral("/usr/bin/viewer");

        const QJsonObject json = s.toJson();
        // Proves that the assignments above cover all settings. A new one needs an assignment here
        // and a higher count.
        QCOMPARE(differingKeys(s, ExportSettings()).size(), 33);
        // Through JSON text too, as presets store it.
        const QJsonObject stored = QJsonDocument::fromJson(QJsonDocument(json).toJson()).object();
        QStringList messages;
        const ExportSettings read = ExportSettings::fromJson(stored, &messages);
        QVERIFY(messages.isEmpty());
        QCOMPARE(read.toJson(), json);
        // Compares the watermarks as objects, in addition to the JSON comparison above.
        QVERIFY(read.watermark == s.watermark);
        QCOMPARE(read.resizePercent, 33.3);
    }

    // The expected name is the first entry of each table, which is not always the default:
    // conflict falls back to ask although its default is unique, and sharpenAmount to low although
    // its default is standard.
    void numbersOutsideTheTables_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("name");
        QTest::newRow("destination") << "destination" << "folder";
        QTest::newRow("conflict") << "conflict" << "ask";
        QTest::newRow("format") << "format" << "jpeg";
        QTest::newRow("resize") << "resize" << "none";
        QTest::newRow("sharpenFor") << "sharpenFor" << "none";
        QTest::newRow("sharpenAmount") << "sharpenAmount" << "low";
        QTest::newRow("metadata") << "metadata" << "all";
        QTest::newRow("postAction") << "postAction" << "none";
    }

    void numbersOutsideTheTables()
    {
        QFETCH(QString, key);
        QFETCH(QString, name);
        // One number below the tables and one past their end. Fields are assigned directly because
        // the reader turns names into numbers and would not let these through.
        for (int value : {-1, 99}) {
            ExportSettings s;
            s.destination = s.conflict = s.format = s.resize = value;
            s.sharpenFor = s.sharpenAmount = s.metadata = s.postAction = value;
            QCOMPARE(s.toJson().value(key).toString(), name);
        }
    }

    // Each row lists the problems in the order validate() has to report them. An empty list means
    // the settings can be used.
    void validate_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QStringList>("problems");

        const QString folder = QStringLiteral("Choose a destination folder.");
        const QString profile = QStringLiteral("Choose an ICC profile, or another colour space.");
        const QString application = QStringLiteral("Choose the application to open the exported photos with.");

        QTest::newRow("usable") << QByteArray("{\"folder\": \"/out\"}") << QStringList();
        QTest::newRow("defaults need a folder") << QByteArray("{}") << QStringList{folder};
        // A folder of nothing but spaces counts as no folder.
        QTest::newRow("a blank folder") << QByteArray("{\"folder\": \"  \"}") << QStringList{folder};
        QTest::newRow("same folder as the original needs none")
            << QByteArray("{\"destination\": \"same_as_original\"}") << QStringList();
        // Validation doesn't stop at the first problem. The order is folder, name template,
        // profile, application, and the template's message quotes the part from the unclosed brace
        // on.
        QTest::newRow("all four in order")
            << QByteArray("{\"nameTemplate\": \"{foo\", \"colorSpace\": \"custom\", \"postAction\": \"application\"}")
            << QStringList{folder, "A token is not closed: add \"}\" after \"{foo\".", profile, application};
        // With the format original, the custom colour space is not held to need a profile. The
        // same settings in the default jpeg format would, as the row above shows.
        QTest::newRow("custom space for originals needs no profile")
            << QByteArray("{\"folder\": \"/out\", \"colorSpace\": \"custom\", \"format\": \"original\"}") << QStringList();
        QTest::newRow("custom space with a profile")
            << QByteArray("{\"folder\": \"/out\", \"colorSpace\": \"custom\", \"iccProfile\": \"/a.icc\"}") << QStringList();
        // An empty template passes the reader as it is and is only reported here. It does not fall
        // back to {filename}.
        QTest::newRow("empty template")
            << QByteArray("{\"folder\": \"/out\", \"nameTemplate\": \"\"}") << QStringList{"The template is empty."};
    }

    // Goes through the reader without a message list, so the problems seen here come from
    // validate() alone.
    void validate()
    {
        QFETCH(QByteArray, json);
        QFETCH(QStringList, problems);
        QCOMPARE(ExportSettings::fromJson(parse(json)).validate(), problems);
    }

    // Plain numbers instead of enumerators, which also ties each format to its number. Any number
    // outside the table, such as 17, behaves like original and keeps the source's suffix.
    void fileExtension_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("extension");
        QTest::newRow("jpeg") << 0 << "jpg";
        QTest::newRow("png") << 1 << "png";
        QTest::newRow("tiff") << 2 << "tif";
        QTest::newRow("webp") << 3 << "webp";
        QTest::newRow("original keeps the suffix") << 4 << "CR3";
        QTest::newRow("unknown format keeps the suffix") << 17 << "CR3";
    }

    void fileExtension()
    {
        QFETCH(int, format);
        QFETCH(QString, extension);
        ExportSettings s;
        s.format = format;
        // The argument is the source file's suffix, and its capitals have to come back unchanged.
        QCOMPARE(s.fileExtension(QStringLiteral("CR3")), extension);
    }

    // Each mode gives one scale for both edges, and the results are rounded to the nearest pixel.
    // For a 6000 x 4000 photo and a long edge of 2048 the scale is 2048 / 6000, so the height is
    // 1365.33 and becomes 1365.
    void outputSize_data()
    {
        QTest::addColumn<ExportSettings>("settings");
        QTest::addColumn<QSize>("source");
        QTest::addColumn<QSize>("expected");

        const QSize photo(6000, 4000);
        ExportSettings box = resized(ExportSettings::ResizeWidthHeight);
        ExportSettings tenPercent = resized(ExportSettings::ResizePercentage);
        tenPercent.resizePercent = 10.0;
        // The short-edge mode takes its target from resizeLongEdge too, so there is no separate
        // field to set. Enlarging has to be allowed, or the scale would be held at 1.
        ExportSettings huge = resized(ExportSettings::ResizeShortEdge, false);
        huge.resizeLongEdge = 100'000;
        // Enlarging is allowed here so that a wrong scale above 1 would show in the result instead
        // of being held back by dontEnlarge.
        ExportSettings unknown = resized(42, false);

        QTest::newRow("none") << resized(ExportSettings::ResizeNone) << photo << photo;
        QTest::newRow("long edge 2048") << resized(ExportSettings::ResizeLongEdge) << photo << QSize(2048, 1365);
        QTest::newRow("short edge 2048") << resized(ExportSettings::ResizeShortEdge) << photo << QSize(3072, 2048);
        // The smaller of the two ratios wins: 1920 / 6000 is 0.32 and 1080 / 4000 is 0.27, so the
        // photo becomes 1620 x 1080 and stays inside the box.
        QTest::newRow("fits 1920 x 1080") << box << photo << QSize(1620, 1080);
        // The scale is the square root of the area ratio: 12 million over 24 million gives about
        // 0.7071, so 4242.64 x 2828.43 rounds to 4243 x 2828.
        QTest::newRow("12 megapixels") << resized(ExportSettings::ResizeMegapixels) << photo << QSize(4243, 2828);
        QTest::newRow("50 percent") << resized(ExportSettings::ResizePercentage) << photo << QSize(3000, 2000);
        QTest::newRow("small source not enlarged")
            << resized(ExportSettings::ResizeLongEdge) << QSize(1000, 800) << QSize(1000, 800);
        // The scale is 2048 / 1000, and 800 becomes 1638.4, rounded to 1638.
        QTest::newRow("small source enlarged when allowed")
            << resized(ExportSettings::ResizeLongEdge, false) << QSize(1000, 800) << QSize(2048, 1638);
        QTest::newRow("exactly the size") << resized(ExportSettings::ResizeLongEdge) << QSize(2048, 1000)
                                          << QSize(2048, 1000);
        // Ten percent of a 1-pixel edge rounds to 0 and is raised to 1, while the other edge
        // becomes 500.
        QTest::newRow("never a zero edge") << tenPercent << QSize(1, 5000) << QSize(1, 500);
        // A source with a zero edge comes back as it is. The one-pixel minimum of the row above
        // does not apply to it.
        QTest::newRow("empty source unchanged") << resized(ExportSettings::ResizeLongEdge) << QSize(0, 300)
                                                << QSize(0, 300);
        QTest::newRow("unknown mode keeps the scale 1") << unknown << photo << photo;
        // The short edge grows from 1 to 100000, so the long one would be 6,000,000,000, more than
        // an int holds. It is cut to 1073741823 while the other edge keeps its computed size.
        QTest::newRow("a huge scale stays within an int")
            << huge << QSize(60000, 1) << QSize(1073741823, 100000);
    }

    void outputSize()
    {
        QFETCH(ExportSettings, settings);
        QFETCH(QSize, source);
        QFETCH(QSize, expected);
        QCOMPARE(settings.outputSize(source), expected);
    }

    // Pins names, order and content of the presets. Listing the keys that differ from the defaults
    // also catches a preset that changes something it shouldn't, which checks of single values
    // would not.
    void builtInPresets()
    {
        const auto presets = ExportSettings::builtInPresets();
        QStringList names;
        for (const auto &preset : presets)
            names << preset.first;
        // A failed QCOMPARE leaves the test, so the fixed indexes below are only reached when
        // there are exactly five presets in this order.
        QCOMPARE(names, (QStringList{"Full-size JPEG", "Web 2048 px", "Email 1200 px", "16-bit TIFF", "Original"}));

        const ExportSettings defaults;
        QCOMPARE(differingKeys(presets[0].second, defaults), QStringList{"quality"});
        QCOMPARE(presets[0].second.quality, 92);

        // resizeLongEdge is not among the differing keys because 2048 is also the default. Its
        // value is checked separately, since a new default would otherwise change this preset
        // unnoticed.
        const ExportSettings &web = presets[1].second;
        QCOMPARE(differingKeys(web, defaults), (QStringList{"dpi", "quality", "resize", "sharpenFor"}));
        QCOMPARE(web.quality, 82);
        QCOMPARE(web.resize, int(ExportSettings::ResizeLongEdge));
        QCOMPARE(web.resizeLongEdge, 2048);
        QCOMPARE(web.sharpenFor, int(pk::services::SharpenScreen));
        QCOMPARE(web.dpi, 72.0);

        // Here 1200 differs from the default edge, so resizeLongEdge is listed along with the
        // mode.
        const ExportSettings &email = presets[2].second;
        QCOMPARE(differingKeys(email, defaults),
                 (QStringList{"dpi", "metadata", "quality", "removeLocation", "resize", "resizeLongEdge",
                              "sharpenFor"}));
        QCOMPARE(email.quality, 75);
        QCOMPARE(email.resizeLongEdge, 1200);
        QCOMPARE(email.metadata, int(ExportSettings::MetadataCopyrightOnly));
        QVERIFY(email.removeLocation);

        const ExportSettings &tiff = presets[3].second;
        QCOMPARE(differingKeys(tiff, defaults), (QStringList{"bitDepth", "colorSpace", "format", "tiffCompression"}));
        QCOMPARE(tiff.toJson().value("tiffCompression").toString(), QStringLiteral("zip"));
        QCOMPARE(tiff.toJson().value("colorSpace").toString(), QStringLiteral("prophoto"));
        QCOMPARE(tiff.bitDepth, 16);

        QCOMPARE(differingKeys(presets[4].second, defaults), QStringList{"format"});
        QCOMPARE(presets[4].second.format, int(ExportSettings::Original));
    }
};

// The class with Q_OBJECT is declared in this .cpp, so the moc file has to be included below it.
// Without that the class has no meta-object definition, which QTest needs to find the test slots.
PK_TEST_CLASS(ExportSettingsTest)
#include "tst_exportsettings.moc"
