// The import spec and the export spec read on their own: every check with
// its exact message, the cleaned paths and words the import arguments store,
// the merge of an export spec over base settings, and the round trip of the
// export-preset form.
#include "headless/session/exportspec.h"
#include "headless/session/importspec.h"
#include "headless/session/keygroups.h"
#include "headless/session/references.h"
#include "headlessfixture.h"
#include "services/exportsettings.h"
#include "testmain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace pk::headless;
using pk::services::ExportSettings;
using pk::test::jsonObject;

namespace {

// The accepted keys in the order the refusal message lists them, spelled out instead of taken from
// exportKeys(). Adding or renaming an export key means editing this text too.
QString exportSpecKeys()
{
    return QStringLiteral(
        "add_to_catalog, bit_depth, color_space, conflict, custom_text, destination, dont_enlarge, dpi, folder, "
        "format, icc_profile, keywords_as_hierarchy, limit_file_size, limit_file_size_kb, metadata, name_template, "
        "post_action, post_application, quality, remove_location, rendering_intent, resize, resize_height, "
        "resize_long_edge, resize_megapixels, resize_percent, resize_width, sequence_start, sharpen_amount, "
        "sharpen_for, subfolder, tiff_compression, watermark");
}

// Turns the settings into one text, so that two of them can be compared in a single check. A field
// that toJson() does not write would go unnoticed.
QString compactSettings(const ExportSettings &settings)
{
    return pk::test::compact(settings.toJson());
}

} // namespace

// Import specs are parsed against a fixture library and a temporary folder, because paths must
// exist and collections must resolve; export specs need neither and are merged into plain
// settings. The library and folder are shared by the slots, so a test that changed them would
// affect those after it.
class ImportExportSpecTest : public QObject
{
    Q_OBJECT

private:
    // Empty until initTestCase() fills it. QTest runs that slot first and skips the test slots
    // when it fails, so they use the pointer without checking it.
    std::unique_ptr<pk::test::HeadlessLibrary> library;
    // QTemporaryDir deletes the folder and its contents when the test object is destroyed.
    QTemporaryDir dir;

    // The arguments with "{dir}" standing for the test folder and the
    // library's "{collection X}" ids filled in.
    QJsonObject arguments(const QString &text) const
    {
        // The replacements are made in the text before it is parsed, so the folder path goes into
        // the JSON unescaped and must hold no quotes or backslashes. Other braces, such as
        // "{filename}", pass through unchanged.
        QString expanded = library->expand(text);
        expanded.replace(QStringLiteral("{dir}"), dir.path());
        return jsonObject(expanded);
    }

private Q_SLOTS:
    void initTestCase()
    {
        library = std::make_unique<pk::test::HeadlessLibrary>();
        QVERIFY2(library->ok(), qPrintable(library->error));
        QVERIFY(dir.isValid());
        // mkpath() creates card and DCIM in one call, which gives the path tests two nested
        // folders that exist.
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("card/DCIM"))));
        // Opening the file for writing creates it, and it stays empty: the spec tests need a path
        // that exists, not a readable picture.
        QFile file(dir.filePath(QStringLiteral("card/one.jpg")));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }

    // Each row pairs a spec with the exact message that refuses it. Apart from the rows about
    // paths, the specs name the existing test folder, so the key under test is what fails.
    void importSpecRefusals_data()
    {
        QTest::addColumn<QString>("spec");
        QTest::addColumn<QString>("message");

        const QString dirPath = dir.path();
        QTest::newRow("no paths") << "{}" << "\"paths\" is required: the files and folders to import.";
        QTest::newRow("empty paths") << "{\"paths\": []}" << "\"paths\" is required: the files and folders to import.";
        // A bare number counts as no paths at all, while a number inside a list, two rows below,
        // is a bad entry of that list and gets the other message.
        QTest::newRow("paths a number") << "{\"paths\": 7}" << "\"paths\" is required: the files and folders to import.";
        // One blank entry refuses the whole list, even though the entry before it is a real
        // folder.
        QTest::newRow("blank path") << "{\"paths\": [\"{dir}\", \"  \"]}"
                                    << "\"paths\" must be a list of files and folders.";
        QTest::newRow("number in paths") << "{\"paths\": [3]}" << "\"paths\" must be a list of files and folders.";
        // A single text is taken as a list of one path, so the refusal is about the missing file
        // and not about the type.
        QTest::newRow("missing path") << "{\"paths\": \"/no/such\"}" << "\"/no/such\" does not exist.";
        // The path is cleaned before it is looked up, and the message quotes the cleaned form:
        // "//gone/../lost/." shrinks to "/lost".
        QTest::newRow("missing path, cleaned") << "{\"paths\": [\"{dir}\", \"{dir}//gone/../lost/.\"]}"
                                               << QStringLiteral("\"%1/lost\" does not exist.").arg(dirPath);
        QTest::newRow("camelCase key") << "{\"paths\": \"{dir}\", \"pairRawJpeg\": false}"
                                       << QStringLiteral("Unknown key \"pairRawJpeg\" in import_photos. Accepted: %1.")
                                              .arg(importKeys().join(QStringLiteral(", ")));
        QTest::newRow("recursive as text") << "{\"paths\": \"{dir}\", \"recursive\": \"true\"}"
                                           << "\"recursive\" must be true or false.";
        // A null is not treated as a key left out: it is refused instead of falling back to the
        // default.
        QTest::newRow("null flag") << "{\"paths\": \"{dir}\", \"skip_duplicates\": null}"
                                   << "\"skip_duplicates\" must be true or false.";
        // Mode words are matched with their case, so "Copy" is not copy.
        QTest::newRow("mode in capitals") << "{\"paths\": \"{dir}\", \"mode\": \"Copy\"}"
                                          << "\"mode\": \"Copy\" is not one of add, copy, move.";
        QTest::newRow("null mode") << "{\"paths\": \"{dir}\", \"mode\": null}" << "\"mode\" must be text.";
        QTest::newRow("unknown subfolder") << "{\"paths\": \"{dir}\", \"subfolder\": \"by_month\"}"
                                           << "\"subfolder\": \"by_month\" is not one of by_date, none, custom, "
                                              "keep_structure.";
        // One above the upper limit of 999999999; the next row is one below the lower limit of 0.
        QTest::newRow("sequence too big") << "{\"paths\": \"{dir}\", \"sequence_start\": 1000000000}"
                                          << "\"sequence_start\" must be a whole number from 0 to 999999999.";
        QTest::newRow("sequence negative") << "{\"paths\": \"{dir}\", \"sequence_start\": -1}"
                                           << "\"sequence_start\" must be a whole number from 0 to 999999999.";
        // A fraction is refused, not cut down to 1.
        QTest::newRow("sequence fraction") << "{\"paths\": \"{dir}\", \"sequence_start\": 1.5}"
                                           << "\"sequence_start\" must be a whole number from 0 to 999999999.";
        QTest::newRow("copy without destination") << "{\"paths\": \"{dir}\", \"mode\": \"copy\"}"
                                                  << "\"destination\" is required to copy photos: the folder to put "
                                                     "them under.";
        // Blanks are trimmed before the check, so a destination of spaces counts as missing. The
        // message names the mode that needs it, here move instead of copy.
        QTest::newRow("move to blanks") << "{\"paths\": \"{dir}\", \"mode\": \"move\", \"destination\": \"   \"}"
                                        << "\"destination\" is required to move photos: the folder to put them "
                                           "under.";
        QTest::newRow("develop settings null") << "{\"paths\": \"{dir}\", \"develop_settings\": null}"
                                               << "\"develop_settings\" must be a develop settings object.";
        QTest::newRow("develop settings list") << "{\"paths\": \"{dir}\", \"develop_settings\": []}"
                                               << "\"develop_settings\" must be a develop settings object.";
        QTest::newRow("blank keyword") << "{\"paths\": \"{dir}\", \"keywords\": [\"trip\", \" \"]}"
                                       << "\"keywords\" must be a list of keywords, e.g. [\"trip|norway\"].";
        QTest::newRow("collection set") << "{\"paths\": \"{dir}\", \"collection\": \"Travel\"}"
                                        << "Photos cannot be added to a collection set or a smart collection.";
        // The placeholder has no quotes around it because it expands to an id, which JSON takes as
        // a number; the row above names its collection by text.
        QTest::newRow("smart collection") << "{\"paths\": \"{dir}\", \"collection\": {collection Picks}}"
                                          << "Photos cannot be added to a collection set or a smart collection.";
    }

    void importSpecRefusals()
    {
        QFETCH(QString, spec);
        QFETCH(QString, message);
        ImportSpec out;
        // A marker value: if the parser cleared or filled the output before finding the problem,
        // the check at the end would see it.
        out.paths = QStringList{QStringLiteral("kept")};
        QString error;
        QVERIFY(!parseImportSpec(arguments(spec), *library->catalog, &out, &error));
        QCOMPARE(error, message);
        // A refused settings object leaves the output as it was.
        QCOMPARE(out.paths, QStringList{QStringLiteral("kept")});
    }

    void importSpecCollectionFailuresAreTheResolversOwn_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("null") << "null";
        QTest::newRow("unknown name") << "\"Nowhere\"";
        QTest::newRow("unknown id") << "999999";
    }

    // The expected message is not written out here but fetched from resolveCollection(), so the
    // import spec must pass the resolver's text on without adding to it.
    void importSpecCollectionFailuresAreTheResolversOwn()
    {
        QFETCH(QString, value);
        QString expected;
        // An id of 0 is the resolver's failure result, with the reason left in the last argument.
        QCOMPARE(resolveCollection(*library->catalog, pk::test::jsonValue(value), &expected), 0);
        // Without this, two empty messages would compare equal and the test would pass without
        // checking a thing.
        QVERIFY(!expected.isEmpty());
        QString error;
        // The output pointer may be null when just the verdict and the message are wanted.
        QVERIFY(!parseImportSpec(arguments(QStringLiteral("{\"paths\": \"{dir}\", \"collection\": %1}").arg(value)),
                                 *library->catalog, nullptr, &error));
        QCOMPARE(error, expected);
    }

    void importSpecDevelopProblemsAreListed()
    {
        QString error;
        QVERIFY(!parseImportSpec(arguments(QStringLiteral("{\"paths\": \"{dir}\", \"develop_settings\": "
                                                          "{\"exposure\": \"bright\"}}")),
                                 *library->catalog, nullptr, &error));
        // Just the prefix and the name of the bad key are checked, so the wording of the develop
        // settings problem can change without breaking this test.
        QVERIFY2(error.startsWith(QStringLiteral("\"develop_settings\": ")), qPrintable(error));
        QVERIFY2(error.contains(QStringLiteral("exposure")), qPrintable(error));
    }

    // Names one existing file and nothing else, so the values checked below are what an import
    // gets when the caller leaves every other key out.
    void importSpecDefaults()
    {
        ImportSpec spec;
        QString error;
        QVERIFY2(parseImportSpec(arguments(QStringLiteral("{\"paths\": \"{dir}/card/one.jpg\"}")), *library->catalog,
                                 &spec, &error),
                 qPrintable(error));
        QCOMPARE(spec.paths, QStringList{dir.filePath(QStringLiteral("card/one.jpg"))});
        QVERIFY(spec.scan.recursive);
        QVERIFY(spec.scan.pairRawJpeg);
        QVERIFY(spec.scan.findDuplicates);
        // Mode 0 is add, the one of the three modes that does without a destination, which is why
        // the empty destinationRoot at the end is accepted.
        QCOMPARE(spec.options.mode, 0);
        // Subfolder 1 is by_date, to which the date format in the next check belongs.
        QCOMPARE(spec.options.subfolder, 1);
        QCOMPARE(spec.options.dateFormat, QStringLiteral("yyyy/yyyy-MM-dd"));
        QCOMPARE(spec.options.sequenceStart, 1);
        QVERIFY(spec.options.skipDuplicates);
        QVERIFY(spec.options.useSidecars);
        QVERIFY(!spec.options.buildPreviews);
        QVERIFY(!spec.options.standardPreviews);
        QVERIFY(spec.options.developPreset.isEmpty());
        QVERIFY(spec.options.keywords.isEmpty());
        QCOMPARE(spec.options.collection, 0);
        QVERIFY(spec.options.destinationRoot.isEmpty());
    }

    void importSpecFillsEveryField()
    {
        // Relative paths in the spec are resolved against the current folder, so the test moves
        // into its own folder and remembers where it came from.
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir.path()));
        ImportSpec spec;
        QString error;
        const bool ok = parseImportSpec(
            arguments(QStringLiteral(
                "{\"paths\": [\" card \", \"{dir}//card/DCIM/..\", \"./card/DCIM\"], \"recursive\": false, "
                "\"pair_raw_jpeg\": false, \"mode\": \"move\", \"destination\": \" out//2026/../sorted/ \", "
                "\"subfolder\": \"keep_structure\", \"date_format\": \"yyyy\", \"custom_subfolder\": \" Trip \", "
                "\"backup_folder\": \"/backup\", \"rename_template\": \"{filename}-{seq}\", \"sequence_start\": 0, "
                "\"custom_text\": \" x \", \"develop_settings\": {\"exposure\": 0.5}, \"keywords\": \" trip|norway \", "
                "\"copyright\": \"(c) Me\", \"creator\": \"Me\", \"collection\": \"quick\", \"skip_duplicates\": false, "
                "\"use_sidecars\": false, \"build_previews\": true}")),
            *library->catalog, &spec, &error);
        // The old folder is restored before the result is checked: a failed QVERIFY2 leaves the
        // function at once, and the later tests would then run in the wrong folder.
        QVERIFY(QDir::setCurrent(previous));
        QVERIFY2(ok, qPrintable(error));
        const QString card = dir.filePath(QStringLiteral("card"));
        // " card " is trimmed and made absolute, "card/DCIM/.." folds back to card, and
        // "./card/DCIM" loses its dot. The first two end up equal and both stay, so the parser
        // does not remove duplicates.
        QCOMPARE(spec.paths, (QStringList{card, card, card + QStringLiteral("/DCIM")}));
        QVERIFY(!spec.scan.recursive);
        QVERIFY(!spec.scan.pairRawJpeg);
        // Still true although the spec says "skip_duplicates": false: that key changes
        // options.skipDuplicates, not the search for duplicates during the scan.
        QVERIFY(spec.scan.findDuplicates);
        QCOMPARE(spec.options.mode, 2);
        // " out//2026/../sorted/ " is trimmed, cleaned and made absolute, which also drops the
        // closing slash.
        QCOMPARE(spec.options.destinationRoot, dir.filePath(QStringLiteral("out/sorted")));
        QCOMPARE(spec.options.subfolder, 3);
        QCOMPARE(spec.options.dateFormat, QStringLiteral("yyyy"));
        // Texts other than paths and keywords are kept as given.
        QCOMPARE(spec.options.customSubfolder, QStringLiteral(" Trip "));
        QCOMPARE(spec.options.customText, QStringLiteral(" x "));
        QCOMPARE(spec.options.backupFolder, QStringLiteral("/backup"));
        QCOMPARE(spec.options.renameTemplate, QStringLiteral("{filename}-{seq}"));
        // 0 is the lowest number accepted, and it must not be mistaken for a missing value and
        // turned into the default of 1.
        QCOMPARE(spec.options.sequenceStart, 0);
        QCOMPARE(pk::test::compact(spec.options.developPreset), QStringLiteral("{\"exposure\":0.5}"));
        // A single text becomes a list of one keyword, with the blanks around it trimmed and the
        // "|" kept.
        QCOMPARE(spec.options.keywords, QStringList{QStringLiteral("trip|norway")});
        QCOMPARE(spec.options.copyright, QStringLiteral("(c) Me"));
        QCOMPARE(spec.options.creator, QStringLiteral("Me"));
        // The lower-case word "quick" resolves to the id of the fixture's Quick collection.
        QCOMPARE(spec.options.collection, library->id(QStringLiteral("collection Quick")));
        QVERIFY(!spec.options.skipDuplicates);
        QVERIFY(!spec.options.useSidecars);
        QVERIFY(spec.options.buildPreviews);
        // The one key build_previews switches both preview fields on; with the key left out both
        // are off.
        QVERIFY(spec.options.standardPreviews);
    }

    // The numbers are those stored in the options and do not follow the order of the refusal
    // message, which lists by_date before none.
    void importSpecSubfolderWords_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<int>("number");
        QTest::newRow("none") << "none" << 0;
        QTest::newRow("by_date") << "by_date" << 1;
        // No custom_subfolder is given, and the spec is accepted all the same.
        QTest::newRow("custom, empty name") << "custom" << 2;
        QTest::newRow("keep_structure") << "keep_structure" << 3;
    }

    void importSpecSubfolderWords()
    {
        QFETCH(QString, word);
        QFETCH(int, number);
        ImportSpec spec;
        QString error;
        // Copy mode needs a destination, so the spec carries one; the subfolder word is the part
        // that varies from row to row.
        QVERIFY2(parseImportSpec(arguments(QStringLiteral("{\"paths\": \"{dir}\", \"mode\": \"copy\", "
                                                          "\"destination\": \"{dir}/out\", \"subfolder\": \"%1\"}")
                                               .arg(word)),
                                 *library->catalog, &spec, &error),
                 qPrintable(error));
        QCOMPARE(spec.options.subfolder, number);
        QCOMPARE(spec.options.mode, 1);
    }

    void exportSpecRefusals_data()
    {
        QTest::addColumn<QString>("spec");
        QTest::addColumn<QString>("message");

        // 0 and 101 are the values just outside the accepted range of 1 to 100.
        QTest::newRow("quality 0") << "{\"quality\": 0}" << "\"quality\" must be from 1 to 100.";
        QTest::newRow("quality 101") << "{\"quality\": 101}" << "\"quality\" must be from 1 to 100.";
        QTest::newRow("quality as text") << "{\"quality\": \"90\"}"
                                         << "\"quality\" in the export spec must be a number.";
        QTest::newRow("quality null") << "{\"quality\": null}" << "\"quality\" in the export spec must be a number.";
        QTest::newRow("quality fraction") << "{\"quality\": 85.5}"
                                          << "\"quality\" in the export spec must be a whole number.";
        QTest::newRow("long edge fraction") << "{\"resize_long_edge\": 2048.5}"
                                            << "\"resize_long_edge\" in the export spec must be a whole number.";
        // 1e300 has no fraction but does not fit an int, and converting such a double to int is
        // undefined in C++, so it has to be refused before the conversion.
        QTest::newRow("width beyond any int") << "{\"resize_width\": 1e300}"
                                              << "\"resize_width\" in the export spec must be a whole number.";
        QTest::newRow("bit depth 12") << "{\"bit_depth\": 12}" << "\"bit_depth\" must be 8 or 16.";
        // Problems inside the nested object name "watermark" as the place, not the export spec.
        QTest::newRow("watermark opacity text") << "{\"watermark\": {\"opacity\": \"high\"}}"
                                                << "\"opacity\" in \"watermark\" must be a number.";
        QTest::newRow("watermark not an object") << "{\"watermark\": \"none\"}"
                                                 << "\"watermark\" in the export spec must be an object.";
        QTest::newRow("watermark camelCase key")
            << "{\"watermark\": {\"insetX\": 4}}"
            << "Unknown key \"insetX\" in \"watermark\". Accepted: anchor, bold, color, font, image, inset_x, "
               "inset_y, italic, kind, opacity, rotation, shadow, size, text.";
        QTest::newRow("watermark kind") << "{\"watermark\": {\"kind\": \"logo\"}}"
                                        << "\"watermark.kind\": \"logo\" is not one of none, text, image.";
        QTest::newRow("colour space in capitals")
            << "{\"color_space\": \"SRGB\"}"
            << "\"color_space\": \"SRGB\" is not one of srgb, adobergb, displayp3, prophoto, custom.";
        QTest::newRow("tiff compression") << "{\"tiff_compression\": \"LZW\"}"
                                          << "\"tiff_compression\": \"LZW\" is not one of none, lzw, zip.";
        QTest::newRow("camelCase key") << "{\"nameTemplate\": \"{filename}\"}"
                                       << QStringLiteral("Unknown key \"nameTemplate\" in the export spec. "
                                                         "Accepted: %1.")
                                              .arg(exportSpecKeys());
        QTest::newRow("capitalised key") << "{\"Resize\": \"none\"}"
                                         << QStringLiteral("Unknown key \"Resize\" in the export spec. Accepted: %1.")
                                                .arg(exportSpecKeys());
        // The message uses the key as the caller wrote it, sharpen_for, and not the camelCase form
        // of the settings field.
        QTest::newRow("reader's word, snake_case name")
            << "{\"sharpen_for\": \"web\"}"
            << "\"sharpen_for\": \"web\" is not one of none, screen, matte, glossy.";
        // Both bad words are reported in one message, joined by a space, so a caller can correct
        // them in one go.
        QTest::newRow("two reader problems")
            << "{\"format\": \"gif\", \"post_action\": \"open\"}"
            << "\"format\": \"gif\" is not one of jpeg, png, tiff, webp, original. \"post_action\": \"open\" is not "
               "one of none, reveal, vantrel, application.";
    }

    // parseExportSpec() writes into the settings it is given, so a refusal must leave them as they
    // were; the whole object is compared before and after, not just the key at fault.
    void exportSpecRefusals()
    {
        QFETCH(QString, spec);
        QFETCH(QString, message);
        ExportSettings settings;
        // Marks the base with a quality of the test's own, so that a reset to other values would
        // show.
        settings.quality = 77;
        const QString before = compactSettings(settings);
        QString error;
        QVERIFY(!parseExportSpec(jsonObject(spec), settings, &error));
        QCOMPARE(error, message);
        QCOMPARE(compactSettings(settings), before);
    }

    void exportSpecMergesOverTheBase()
    {
        // Presets are picked by position, so reordering the built-in list would break the checks
        // on 1200 and on the metadata below.
        ExportSettings settings = ExportSettings::builtInPresets().at(2).second; // e-mail: 1200 px, quality 75
        // Text and opacity are both set in the base, and the spec names just the text. That tells
        // a key-by-key merge of the watermark from a replacement of the whole object.
        settings.watermark.text = QStringLiteral("Base");
        settings.watermark.opacity = 35.0;
        QString error;
        QVERIFY2(parseExportSpec(jsonObject(QStringLiteral(
                                     "{\"folder\": \"/out\", \"quality\": 85.0, \"bit_depth\": 16, "
                                     "\"watermark\": {\"kind\": \"text\", \"text\": \"Mine\"}}")),
                                 settings, &error),
                 qPrintable(error));
        QCOMPARE(settings.folder, QStringLiteral("/out"));
        // 85.0 in JSON is a whole number and is accepted, unlike the 85.5 among the refusals.
        QCOMPARE(settings.quality, 85);
        QCOMPARE(settings.bitDepth, 16);
        // The size and the metadata choice come from the preset, since the spec does not mention
        // them.
        QCOMPARE(settings.resizeLongEdge, 1200);
        QCOMPARE(settings.metadata, int(ExportSettings::MetadataCopyrightOnly));
        QCOMPARE(settings.watermark.text, QStringLiteral("Mine"));
        // Unnamed watermark keys keep the base's values.
        QCOMPARE(settings.watermark.opacity, 35.0);
    }

    void anEmptyExportSpecKeepsTheBase()
    {
        for (const auto &[name, preset] : ExportSettings::builtInPresets()) {
            ExportSettings settings = preset;
            QString error;
            // The loop has no data rows to tell the presets apart, so the preset's name goes into
            // the failure text.
            QVERIFY2(parseExportSpec(QJsonObject(), settings, &error), qPrintable(name + QStringLiteral(": ") + error));
            QCOMPARE(compactSettings(settings), compactSettings(preset));
        }
    }

    void exportPresetJsonIsSnakeCase()
    {
        ExportSettings settings;
        settings.watermark.insetX = 7.0;
        const QJsonObject json = exportPresetJson(settings);
        // QJsonObject::keys() returns sorted names, so exportKeys() must be sorted too and match
        // the written form exactly, with no key missing or extra. The same holds for
        // watermarkKeys() below.
        QCOMPARE(json.keys(), exportKeys());
        QCOMPARE(json.value(QStringLiteral("name_template")).toString(), QStringLiteral("{filename}"));
        QCOMPARE(json.value(QStringLiteral("watermark")).toObject().keys(), watermarkKeys());
        QCOMPARE(json.value(QStringLiteral("watermark")).toObject().value(QStringLiteral("inset_x")).toDouble(), 7.0);
    }

    void builtInPresetsRoundTrip()
    {
        const auto presets = ExportSettings::builtInPresets();
        // Fixes the number of presets and also covers the at(3) below, which needs at least four.
        QCOMPARE(presets.size(), 5);
        for (const auto &[name, preset] : presets) {
            // Over the defaults and over another preset alike.
            for (const ExportSettings &base : {ExportSettings(), presets.at(3).second}) {
                // The parser changes its argument, so each round starts from a fresh copy of the
                // base.
                ExportSettings settings = base;
                QString error;
                // Merging over a different preset shows that exportPresetJson() writes the keys in
                // full: a key left out would keep the base's value, and the comparison would fail
                // wherever the two presets differ.
                QVERIFY2(parseExportSpec(exportPresetJson(preset), settings, &error),
                         qPrintable(name + QStringLiteral(": ") + error));
                QCOMPARE(compactSettings(settings), compactSettings(preset));
            }
        }
    }
};

PK_TEST_CLASS(ImportExportSpecTest)
#include "tst_importexportspec.moc"
