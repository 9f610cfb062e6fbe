// The import-options JSON: the default document, reading keys of the wrong
// type or unknown keys, whole round trips, and the stored form of import
// preset names.
#include "testmain.h"

#include "ui/appdialogs/importoptions.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using pk::services::ImportOptions;

namespace {

// Text that does not parse, or whose top level is not an object, comes back as an empty object
// without any error. A test that relies on its input being read must therefore check for emptiness
// itself.
QJsonObject parsed(const QByteArray &json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    return document.object();
}

// QJsonObject keeps its keys sorted, so two equal sets of options give the same bytes whatever
// order the writer inserts them in. That lets the tests compare whole documents as text.
QByteArray compactJson(const ImportOptions &options)
{
    return QJsonDocument(pk::ui::importOptionsToJson(options)).toJson(QJsonDocument::Compact);
}

// One field of the options by its JSON key, as a variant to compare.
QVariant field(const ImportOptions &options, const QString &key)
{
    if (key == QLatin1String("mode"))
        return options.mode;
    if (key == QLatin1String("subfolder"))
        return options.subfolder;
    if (key == QLatin1String("sequence_start"))
        return options.sequenceStart;
    if (key == QLatin1String("collection"))
        return options.collection;
    if (key == QLatin1String("keywords"))
        return options.keywords;
    if (key == QLatin1String("date_format"))
        return options.dateFormat;
    if (key == QLatin1String("destination_root"))
        return options.destinationRoot;
    if (key == QLatin1String("develop_preset"))
        return options.developPreset;
    if (key == QLatin1String("skip_duplicates"))
        return options.skipDuplicates;
    if (key == QLatin1String("standard_previews"))
        return options.standardPreviews;
    // A key without a branch above gives an invalid variant, which equals none of the expected
    // values. A new row in readingKeys_data() for another key needs its branch here first.
    return QVariant();
}

} // namespace

// These tests call the conversion functions directly, with no dialog and no stored settings. Qt
// Test runs a slot once per row of the slot that has the same name plus "_data", so a new case is
// normally just a new row. Reading is checked key by key, writing by exact text, and both together
// by the round trip.
class TestImportOptionsJson : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every key is written even when its value is empty, and in alphabetical order. Adding an
    // option or changing a default changes this text, and a new key also changes the count of 18
    // in outOfRangeValuesWritten().
    void defaultsWrittenCompact()
    {
        QCOMPARE(compactJson(ImportOptions()),
                 QByteArrayLiteral("{\"backup_folder\":\"\",\"build_previews\":true,\"collection\":0,"
                                   "\"copyright\":\"\",\"creator\":\"\",\"custom_subfolder\":\"\","
                                   "\"custom_text\":\"\",\"date_format\":\"yyyy/yyyy-MM-dd\","
                                   "\"destination_root\":\"\",\"develop_preset\":{},\"keywords\":[],"
                                   "\"mode\":\"add\",\"rename_template\":\"\",\"sequence_start\":1,"
                                   "\"skip_duplicates\":true,\"standard_previews\":true,"
                                   "\"subfolder\":\"by_date\",\"use_sidecars\":true}"));
    }

    void readingKeys_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("expected");
        // Mode names are matched with their case, so "Copy" is an unknown text and falls back to
        // 0, which is written as "add".
        QTest::newRow("mode Copy is add") << QByteArray("{\"mode\":\"Copy\"}") << "mode" << QVariant(0);
        QTest::newRow("mode copy") << QByteArray("{\"mode\":\"copy\"}") << "mode" << QVariant(1);
        QTest::newRow("mode move") << QByteArray("{\"mode\":\"move\"}") << "mode" << QVariant(2);
        // A mode is stored as text only. The number 2 is not taken as the index of "move" but
        // falls back to 0.
        QTest::newRow("mode number") << QByteArray("{\"mode\":2}") << "mode" << QVariant(0);
        QTest::newRow("sequence text") << QByteArray("{\"sequence_start\":\"5\"}") << "sequence_start" << QVariant(1);
        QTest::newRow("sequence number") << QByteArray("{\"sequence_start\":7}") << "sequence_start" << QVariant(7);
        // The sequence start must be a whole number that fits an int. 7.5 is not cut to 7, and
        // 1e12 is above 2147483647, so both give the default 1.
        QTest::newRow("sequence fraction") << QByteArray("{\"sequence_start\":7.5}") << "sequence_start"
                                           << QVariant(1);
        QTest::newRow("sequence beyond int") << QByteArray("{\"sequence_start\":1e12}") << "sequence_start"
                                             << QVariant(1);
        // Unlike the sequence start, a collection with a fraction is cut toward zero: 12.9 gives
        // 12 and -12.9 gives -12, where rounding down would give -13.
        QTest::newRow("collection truncated") << QByteArray("{\"collection\":12.9}") << "collection"
                                              << QVariant(qint64(12));
        QTest::newRow("collection negative") << QByteArray("{\"collection\":-12.9}") << "collection"
                                             << QVariant(qint64(-12));
        QTest::newRow("collection huge") << QByteArray("{\"collection\":1e300}") << "collection"
                                         << QVariant(qint64(0));
        // JSON numbers are read as doubles, which hold every whole number only up to 2^53.
        // 9007199254740992 is exactly that limit and is still accepted; the next row is 2^54 and
        // gives 0.
        QTest::newRow("collection at 2^53") << QByteArray("{\"collection\":9007199254740992}") << "collection"
                                            << QVariant(qint64(9007199254740992LL));
        QTest::newRow("collection past 2^53") << QByteArray("{\"collection\":18014398509481984}") << "collection"
                                              << QVariant(qint64(0));
        QTest::newRow("collection text") << QByteArray("{\"collection\":\"12\"}") << "collection"
                                         << QVariant(qint64(0));
        QTest::newRow("subfolder none") << QByteArray("{\"subfolder\":\"none\"}") << "subfolder" << QVariant(0);
        QTest::newRow("subfolder custom") << QByteArray("{\"subfolder\":\"custom\"}") << "subfolder" << QVariant(2);
        QTest::newRow("subfolder keep") << QByteArray("{\"subfolder\":\"keep_structure\"}") << "subfolder"
                                        << QVariant(3);
        // The fallback for the subfolder is 1, "by_date", and not 0, so an unknown text does not
        // turn into "none". The next row shows that case matters here too.
        QTest::newRow("subfolder bogus") << QByteArray("{\"subfolder\":\"bogus\"}") << "subfolder" << QVariant(1);
        QTest::newRow("subfolder other case") << QByteArray("{\"subfolder\":\"None\"}") << "subfolder"
                                              << QVariant(1);
        // An entry that is no string becomes an empty keyword instead of being dropped, so the
        // list keeps its length: ["a",3] gives "a" and "".
        QTest::newRow("keywords mixed") << QByteArray("{\"keywords\":[\"a\",3]}") << "keywords"
                                        << QVariant(QStringList{"a", ""});
        QTest::newRow("keywords not an array") << QByteArray("{\"keywords\":\"a\"}") << "keywords"
                                               << QVariant(QStringList());
        QTest::newRow("date format number") << QByteArray("{\"date_format\":5}") << "date_format"
                                            << QVariant(QStringLiteral("yyyy/yyyy-MM-dd"));
        QTest::newRow("root kept as written") << QByteArray("{\"destination_root\":\" /p \"}") << "destination_root"
                                              << QVariant(QStringLiteral(" /p "));
        QTest::newRow("develop preset array") << QByteArray("{\"develop_preset\":[1]}") << "develop_preset"
                                              << QVariant(QJsonObject());
        // The text "false" is not a boolean, so the flag keeps its default true. The next row uses
        // a real false, which differs from the default and so proves that the key is read.
        QTest::newRow("flag as text") << QByteArray("{\"skip_duplicates\":\"false\"}") << "skip_duplicates"
                                      << QVariant(true);
        QTest::newRow("flag false") << QByteArray("{\"standard_previews\":false}") << "standard_previews"
                                    << QVariant(false);
    }
    void readingKeys()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, key);
        QFETCH(QVariant, expected);
        const QJsonObject object = parsed(json);
        // A mistyped row would parse to an empty object and give defaults, and the rows that
        // expect a default would then pass without testing anything.
        QVERIFY(!object.isEmpty());
        const ImportOptions options = pk::ui::importOptionsFromJson(object);
        QCOMPARE(field(options, key), expected);
        // Every other key keeps its default.
        QJsonObject written = pk::ui::importOptionsToJson(options);
        QJsonObject defaults = pk::ui::importOptionsToJson(ImportOptions());
        // The key under test may differ, so it is taken out of both documents and the other 17
        // must match. For {"mode":"copy"} this shows that reading the mode leaves, say, the
        // subfolder alone.
        written.remove(key);
        defaults.remove(key);
        QCOMPARE(written, defaults);
    }

    void unknownOrEmptyGiveDefaults_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("empty") << QByteArray("{}");
        // Keys are matched with their case as well: "Mode" is not "mode", so its "copy" is
        // ignored. Extra keys, even an empty one, do no harm.
        QTest::newRow("unknown keys only") << QByteArray("{\"Mode\":\"copy\",\"extra\":[1,2],\"\":null}");
        // A null counts as a value of the wrong type, so "date_format" stays "yyyy/yyyy-MM-dd" and
        // "build_previews" stays true.
        QTest::newRow("every key null") << QByteArray(
            "{\"mode\":null,\"subfolder\":null,\"keywords\":null,\"collection\":null,\"date_format\":null,"
            "\"develop_preset\":null,\"build_previews\":null,\"sequence_start\":null}");
    }
    void unknownOrEmptyGiveDefaults()
    {
        QFETCH(QByteArray, json);
        QCOMPARE(compactJson(pk::ui::importOptionsFromJson(parsed(json))), compactJson(ImportOptions()));
    }

    // Three modes times four subfolder choices give 12 rows, one for each pair of valid indexes.
    void roundTrip_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("subfolder");
        for (int mode = 0; mode < 3; ++mode) {
            for (int subfolder = 0; subfolder < 4; ++subfolder)
                QTest::addRow("mode %d subfolder %d", mode, subfolder) << mode << subfolder;
        }
    }
    // The fields set to fixed values all differ from their defaults. If the reader skipped one,
    // its default would show up in the second text and the comparison would fail.
    void roundTrip()
    {
        QFETCH(int, mode);
        QFETCH(int, subfolder);
        ImportOptions options;
        options.mode = mode;
        options.subfolder = subfolder;
        options.destinationRoot = QStringLiteral("/photos/in");
        options.dateFormat = QStringLiteral("yyyy/MM");
        options.customSubfolder = QStringLiteral("Trip");
        options.renameTemplate = QStringLiteral("{filename}_{sequence:4}");
        options.sequenceStart = 42;
        options.customText = QStringLiteral(" text ");
        options.backupFolder = QStringLiteral("/backup");
        options.developPreset = parsed("{\"exposure\":0.5,\"tone\":{\"contrast\":10}}");
        options.keywords = QStringList{"Dog", "Beach"};
        options.copyright = QStringLiteral("\u00a9 Ann");
        options.creator = QStringLiteral("Ann");
        // This is 2^53 - 1, so it passes through a JSON double without losing a digit.
        options.collection = 9007199254740991LL;
        options.skipDuplicates = false;
        options.useSidecars = false;
        options.buildPreviews = false;
        options.standardPreviews = false;
        const QByteArray written = compactJson(options);
        const ImportOptions read = pk::ui::importOptionsFromJson(parsed(written));
        QCOMPARE(compactJson(read), written);
        // Equal texts alone would not notice a value already lost in the first writing, so these
        // fields are also compared with what was put in.
        QCOMPARE(read.mode, mode);
        QCOMPARE(read.subfolder, subfolder);
        QCOMPARE(read.collection, options.collection);
        QCOMPARE(read.developPreset, options.developPreset);
        QCOMPARE(read.keywords, options.keywords);
    }

    void outOfRangeValuesWritten_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("subfolder");
        QTest::addColumn<QString>("modeText");
        QTest::addColumn<QString>("subfolderText");
        QTest::newRow("high") << 7 << 9 << "move" << "by_date";
        QTest::newRow("negative") << -1 << -1 << "move" << "by_date";
    }
    // The writer does not reject an index outside the range. A mode of 7 or -1 is written as
    // "move", while a subfolder of 9 or -1 is written as "by_date". Reading such a document back
    // therefore gives mode 2 and subfolder 1, not the original numbers.
    void outOfRangeValuesWritten()
    {
        QFETCH(int, mode);
        QFETCH(int, subfolder);
        QFETCH(QString, modeText);
        QFETCH(QString, subfolderText);
        ImportOptions options;
        options.mode = mode;
        options.subfolder = subfolder;
        const QJsonObject object = pk::ui::importOptionsToJson(options);
        QCOMPARE(object.size(), 18);
        QCOMPARE(object.value(QLatin1String("mode")).toString(), modeText);
        QCOMPARE(object.value(QLatin1String("subfolder")).toString(), subfolderText);
    }

    // QSettings treats a slash in a key as a group separator, so a preset name has its slashes and
    // backslashes escaped before it becomes a key.
    void presetNameKeys_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("key");
        QTest::newRow("plain") << "Trip" << "Trip";
        QTest::newRow("slash") << "a/b" << "a%2Fb";
        QTest::newRow("backslash") << "a\\b" << "a%5Cb";
        QTest::newRow("percent") << "50%" << "50%25";
        // The percent sign must be escaped too. Otherwise the name "%2F" would be stored
        // unchanged, read back as "/", and share a key with the preset really called "/".
        QTest::newRow("escape-like text") << "%2F" << "%252F";
        QTest::newRow("all three") << "/\\%" << "%2F%5C%25";
    }
    void presetNameKeys()
    {
        QFETCH(QString, name);
        QFETCH(QString, key);
        // Both directions are checked on each row, so the two functions stay exact inverses for
        // these names.
        QCOMPARE(pk::ui::importPresetKey(name), key);
        QCOMPARE(pk::ui::importPresetName(key), name);
    }

    // A key written by hand keeps a "%" that starts no known sequence.
    void strayPercentKept()
    {
        QCOMPARE(pk::ui::importPresetName(QStringLiteral("100%")), QStringLiteral("100%"));
        // This is not general percent decoding: "%41" stays as it is instead of becoming "A". The
        // known sequences are accepted in lower case, so "%2f" gives a slash.
        QCOMPARE(pk::ui::importPresetName(QStringLiteral("%41%2f")), QStringLiteral("%41/"));
    }
};

// Q_OBJECT is used inside a .cpp here, so the .moc file has to be included below, after the class
// is complete.
PK_TEST_CLASS(TestImportOptionsJson)
#include "tst_importoptionsjson.moc"
