// import_photos and export_photos from outside, through `orlenta-cli run`:
// real JPEG and PNG files imported into a real catalog, exported files
// checked on disk and with exiftool, and the refusals word for word.
#include "clirunner.h"
#include "testmain.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using pk::test::CliRun;
using pk::test::cliEnvironment;
using pk::test::runCli;
using pk::test::writeImage;

namespace {

// Scripts here render 24-megapixel photos, which takes minutes under the
// sanitizers on a loaded two-core machine.
constexpr int kRenderWaitMs = 5 * pk::test::kWaitMs;

QJsonObject call(const QString &tool, const QJsonObject &arguments)
{
    // The form of one script entry, for example {"tool": "get_photo", "arguments": {"photo":
    // ...}}.
    return QJsonObject{{QStringLiteral("tool"), tool}, {QStringLiteral("arguments"), arguments}};
}

// One exiftool tag of a file, printed as its plain value.
QString exifValue(const QString &file, const QString &tag)
{
    QProcess exiftool;
    // With -s3 exiftool prints the value without the tag's name, so ImageWidth gives "2048" and a
    // line break, which trimmed() removes below.
    exiftool.start(QStringLiteral("exiftool"), {QStringLiteral("-s3"), QLatin1Char('-') + tag, file});
    // Also false when exiftool can't be started. The empty string then fails a text comparison,
    // and toInt() makes it 0.
    if (!exiftool.waitForFinished(pk::test::kWaitMs))
        return QString();
    return QString::fromUtf8(exiftool.readAllStandardOutput()).trimmed();
}

} // namespace

// Calls are gathered into a JSON array, run as one script, and their output lines are then read by
// the position of the call. The name given to run() picks the script, catalog and environment
// under m_dir: a new name starts from an empty catalog, while a repeated one goes on with what the
// earlier script left there.
class CliImportExportTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    QString path(const QString &name) const { return m_dir.filePath(name); }

    // Runs the calls as one script with --keep-going over the catalog;
    // returns the output lines as objects.
    QList<QJsonObject> run(const QString &name, const QJsonArray &calls, int *exitCode = nullptr)
    {
        QFile file(path(name + QStringLiteral(".json")));
        // On failure this returns before exitCode is set, so the caller keeps its own starting
        // value and gets no lines.
        if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(calls).toJson()) <= 0)
            return {};
        // The script must be on disk in full before the program starts reading it.
        file.close();
        // --keep-going lets the calls after a refused one still run, which importThenExport needs,
        // as its first call is refused on purpose. The longer wait is for scripts that render the
        // big photo.
        const CliRun done = runCli({QStringLiteral("run"), file.fileName(), QStringLiteral("--keep-going"),
                                    QStringLiteral("--catalog"), path(name + QStringLiteral("/Library"))},
                                   cliEnvironment(path(name + QStringLiteral("-env"))), {}, {}, kRenderWaitMs);
        // A crashed process has no meaningful exit code; -1 can't be mistaken for the 1 that a
        // refused call gives.
        if (exitCode)
            *exitCode = done.crashed ? -1 : done.exitCode;
        QList<QJsonObject> lines;
        // A line that isn't a JSON object becomes an empty one instead of being dropped, so that
        // the positions still match the calls.
        for (const QByteArray &line : done.outLines())
            lines.append(QJsonDocument::fromJson(line).object());
        return lines;
    }

    // Empty when the line has no error, so it can also serve as the failure text of a check on
    // "ok".
    static QString errorOf(const QJsonObject &line) { return line.value(QLatin1String("error")).toString(); }
    static QJsonObject resultOf(const QJsonObject &line) { return line.value(QLatin1String("result")).toObject(); }

private Q_SLOTS:
    // A failure here makes Qt Test skip the other cases, so a missing exiftool is reported once
    // and by name instead of as many empty tag values.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty(),
                 "exiftool is missing: scripts/install-deps.sh installs it");
    }

    // Arguments are kept as JSON text in which {dir} stands for the temporary folder, filled in by
    // the test before parsing. A row should hold one fault, since the whole message is compared
    // and another fault might be reported first.
    void refusalsWordForWord_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<QString>("message");

        QTest::newRow("paths empty") << "import_photos" << "{\"paths\": []}"
                                     << "\"paths\" is required: the files and folders to import.";
        // "paths" is a plain string here, not a list. The complaint is about the path itself, so
        // the single-string form was accepted.
        QTest::newRow("no such path") << "import_photos" << "{\"paths\": \"/no/such\"}" << "\"/no/such\" does not exist.";
        QTest::newRow("copy without destination")
            << "import_photos" << "{\"paths\": \"{dir}\", \"mode\": \"copy\"}"
            << "\"destination\" is required to copy photos: the folder to put them under.";
        QTest::newRow("mode Copy") << "import_photos" << "{\"paths\": \"{dir}\", \"mode\": \"Copy\"}"
                                   << "\"mode\": \"Copy\" is not one of add, copy, move.";
        // One more than the highest number accepted, 999999999.
        QTest::newRow("sequence start") << "import_photos" << "{\"paths\": \"{dir}\", \"sequence_start\": 1000000000}"
                                        << "\"sequence_start\" must be a whole number from 0 to 999999999.";
        // Null counts as a wrong value, not as an absent key.
        QTest::newRow("develop settings null") << "import_photos"
                                               << "{\"paths\": \"{dir}\", \"develop_settings\": null}"
                                               << "\"develop_settings\" must be a develop settings object.";
        // The message spells out the accepted keys, so adding, renaming or reordering an import
        // argument changes this row too.
        QTest::newRow("camelCase import key") << "import_photos" << "{\"paths\": \"{dir}\", \"skipDuplicates\": true}"
                                              << "Unknown key \"skipDuplicates\" in import_photos. Accepted: paths, "
                                                 "recursive, pair_raw_jpeg, mode, destination, subfolder, date_format, "
                                                 "custom_subfolder, backup_folder, rename_template, sequence_start, "
                                                 "custom_text, develop_settings, keywords, copyright, creator, "
                                                 "collection, skip_duplicates, use_sidecars, build_previews.";

        // The %1 takes the faulty part of the spec; the folder is valid, so that it isn't what
        // gets refused. Photo 1 doesn't exist in the new catalog, yet the expected messages are
        // about the spec: it has to be checked before the photo is missed.
        const QString exportRow = QStringLiteral("{\"photos\": 1, \"spec\": {\"folder\": \"{dir}/out\", %1}}");
        // Three rows test "quality" in different ways: 0 is a number out of range, "90" is text
        // and not converted, and 85.5 is within the range but not whole.
        QTest::newRow("quality 0") << "export_photos" << exportRow.arg("\"quality\": 0")
                                   << "\"quality\" must be from 1 to 100.";
        QTest::newRow("quality \"90\"") << "export_photos" << exportRow.arg("\"quality\": \"90\"")
                                        << "\"quality\" in the export spec must be a number.";
        QTest::newRow("quality 85.5") << "export_photos" << exportRow.arg("\"quality\": 85.5")
                                      << "\"quality\" in the export spec must be a whole number.";
        QTest::newRow("bit depth 12") << "export_photos" << exportRow.arg("\"bit_depth\": 12")
                                      << "\"bit_depth\" must be 8 or 16.";
        QTest::newRow("opacity high") << "export_photos" << exportRow.arg("\"watermark\": {\"opacity\": \"high\"}")
                                      << "\"opacity\" in \"watermark\" must be a number.";
        // The names of color spaces are case-sensitive, as those of the import modes are.
        QTest::newRow("SRGB") << "export_photos" << exportRow.arg("\"color_space\": \"SRGB\"")
                              << "\"color_space\": \"SRGB\" is not one of srgb, adobergb, displayp3, prophoto, custom.";
        // The braces of {filename} stay as they are, since just {dir} is replaced. The accepted
        // keys are in alphabetical order here, unlike those of import_photos, so a new key goes in
        // its sorted place.
        QTest::newRow("nameTemplate")
            << "export_photos" << exportRow.arg("\"nameTemplate\": \"{filename}\"")
            << "Unknown key \"nameTemplate\" in the export spec. Accepted: add_to_catalog, bit_depth, color_space, "
               "conflict, custom_text, destination, dont_enlarge, dpi, folder, format, icc_profile, "
               "keywords_as_hierarchy, limit_file_size, limit_file_size_kb, metadata, name_template, post_action, "
               "post_application, quality, remove_location, rendering_intent, resize, resize_height, "
               "resize_long_edge, resize_megapixels, resize_percent, resize_width, sequence_start, sharpen_amount, "
               "sharpen_for, subfolder, tiff_compression, watermark.";
        QTest::newRow("post action application")
            << "export_photos" << exportRow.arg("\"post_action\": \"application\"")
            << "\"post_action\" must be \"none\": orlenta-cli does not start other programs.";
        // An empty spec counts as none, and with no preset beside it there is nothing that says
        // how to export.
        QTest::newRow("spec {}")
            << "export_photos" << "{\"photos\": 1, \"spec\": {}}"
            << "Say how to export: \"spec\" (an export spec with at least \"folder\"), and / or \"preset\" "
               "(list_presets with \"kind\": \"export\" shows them).";
        // The spec alone would be enough to export with, but an empty "presets" list is still
        // refused instead of being ignored.
        QTest::newRow("presets []")
            << "export_photos" << "{\"photos\": 1, \"presets\": [], \"spec\": {\"folder\": \"{dir}/out\"}}"
            << "\"presets\" must be a list of export preset names and / or export spec objects (and replaces "
               "\"preset\").";
        QTest::newRow("unknown preset") << "export_photos"
                                        << "{\"photos\": 1, \"preset\": \"x\", \"spec\": {\"folder\": \"{dir}/out\"}}"
                                        << "There is no preset \"x\". list_presets shows them.";
    }

    void refusalsWordForWord()
    {
        QFETCH(QString, tool);
        QFETCH(QString, arguments);
        QFETCH(QString, message);
        // Done on the text before it is parsed, so that one replacement reaches nested values such
        // as the folder in a spec.
        arguments.replace(QStringLiteral("{dir}"), m_dir.path());
        const QJsonObject object = QJsonDocument::fromJson(arguments.toUtf8()).object();
        // A typing error in a row's JSON would give an empty object, and the refusal tested would
        // then be a different one.
        QVERIFY(!object.isEmpty());
        int exitCode = 0;
        // The row's name becomes part of file names: "quality 0" gives refusal-quality-0. Row
        // names must therefore differ, or two rows would share a catalog.
        const QList<QJsonObject> lines =
            run(QStringLiteral("refusal-%1").arg(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')),
                QJsonArray{call(tool, object)}, &exitCode);
        // One refused call makes the exit code 1 even with --keep-going.
        QCOMPARE(exitCode, 1);
        QCOMPARE(lines.size(), 1);
        // The default is true so that a line without "ok" fails here; a default of false would let
        // it pass.
        QCOMPARE(lines.first().value(QLatin1String("ok")).toBool(true), false);
        QCOMPARE(errorOf(lines.first()), message);
        // The refusal must come before the export folder is made. The export rows share this
        // folder, so one that did create it would make the rows after it fail as well.
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("out"))));
    }

    // Keywords written into a file by another program arrive with the photo
    // as what its file says; keywords the import adds are not in the file
    // yet, so that photo's metadata is unsaved.
    void importedFileKeywordsAreSaved()
    {
        // The two files lie in separate folders because the imports below are given folders; in
        // one folder, the first import would take both.
        const QString asRead = path(QStringLiteral("keyworded/as-read.jpg"));
        const QString added = path(QStringLiteral("keyworded-added/added.jpg"));
        // Of two sizes, so that the second is no duplicate of the first.
        for (const QString &file : {asRead, added}) {
            QVERIFY(writeImage(file, file == asRead ? 64 : 48, 48, "JPG"));
            QProcess exiftool;
            // Giving the tag twice writes a list of two keywords. -overwrite_original keeps
            // exiftool from leaving a backup copy beside the photo.
            exiftool.start(QStringLiteral("exiftool"), {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                                                        QStringLiteral("-XMP-dc:Subject=Harbour"),
                                                        QStringLiteral("-XMP-dc:Subject=Boats"), file});
            QVERIFY(exiftool.waitForFinished(pk::test::kWaitMs));
            QCOMPARE(exiftool.exitCode(), 0);
        }

        // The first two calls import and the last two read the photos back by path, so the results
        // checked below are at positions 2 and 3.
        const QJsonArray calls{
            call(QStringLiteral("import_photos"), {{"paths", QFileInfo(asRead).path()}}),
            call(QStringLiteral("import_photos"),
                 {{"paths", QFileInfo(added).path()}, {"keywords", QJsonArray{"Holiday"}}}),
            call(QStringLiteral("get_photo"), {{"photo", asRead}}),
            call(QStringLiteral("get_photo"), {{"photo", added}}),
        };
        const QList<QJsonObject> lines = run(QStringLiteral("keyworded"), calls);
        QCOMPARE(lines.size(), calls.size());
        for (const QJsonObject &line : lines)
            QVERIFY2(line.value(QLatin1String("ok")).toBool(), qPrintable(errorOf(line)));

        const QJsonObject read = resultOf(lines.at(2));
        // The keywords come back in alphabetical order, although Harbour was written first. The
        // extra parentheses keep the macro from splitting its arguments at the comma inside the
        // braces.
        QCOMPARE(read.value(QLatin1String("keywords")).toArray(), (QJsonArray{"Boats", "Harbour"}));
        // Compared as a JSON value, so a missing key fails instead of counting as false.
        QCOMPARE(read.value(QLatin1String("metadata_unsaved")), QJsonValue(false));
        const QJsonObject changed = resultOf(lines.at(3));
        // The import's own keyword joins those read from the file and doesn't replace them.
        QCOMPARE(changed.value(QLatin1String("keywords")).toArray(), (QJsonArray{"Boats", "Harbour", "Holiday"}));
        QCOMPARE(changed.value(QLatin1String("metadata_unsaved")), QJsonValue(true));
    }

    // One script takes photos from import to export, with refused calls in between, and a second
    // one then goes on with the same catalog after an original has been deleted. Expected sizes
    // follow from the pictures written at the start, so changing one of those changes the numbers
    // checked further down.
    void importThenExport()
    {
        const QString photos = path(QStringLiteral("photos"));
        QVERIFY(writeImage(photos + QStringLiteral("/big.jpg"), 6000, 4000, "JPG"));
        QVERIFY(writeImage(photos + QStringLiteral("/small.png"), 640, 480, "PNG"));
        // Kept outside the "photos" folder, so that the counts of 2 below don't include it; it is
        // imported by the last call.
        QVERIFY(writeImage(path(QStringLiteral("gone/IMG_1.jpg")), 320, 240, "JPG"));
        const QString a = path(QStringLiteral("nothing-a"));
        const QString b = path(QStringLiteral("nothing-b"));
        // The folders must exist: a missing one would be refused as "does not exist", not for
        // having no photos in it.
        QVERIFY(QDir().mkpath(a) && QDir().mkpath(b));
        const QString out = path(QStringLiteral("exported"));
        const QString twice = path(QStringLiteral("exported-twice"));
        // Passed to the program but not created here, so that its absence shows that a refused
        // export made nothing.
        const QString refused = path(QStringLiteral("exported-refused"));

        // The checks below use these positions, 0 to 6, so a new call belongs at the end or the
        // numbers must be moved. The import at 1 must come before the exports, which find their
        // photos in the catalog by path, and the one at 2 repeats it to meet duplicates.
        const QJsonArray calls{
            call(QStringLiteral("import_photos"), {{"paths", QJsonArray{a, b}}}),
            call(QStringLiteral("import_photos"), {{"paths", photos}}),
            call(QStringLiteral("import_photos"), {{"paths", QJsonArray{photos}}}),
            call(QStringLiteral("export_photos"),
                 {{"photos", QString(photos + QStringLiteral("/big.jpg"))},
                  {"spec", QJsonObject{{"folder", out}, {"resize", "long_edge"}, {"resize_long_edge", 2048}}}}),
            call(QStringLiteral("export_photos"),
                 {{"photos", QJsonArray{QString(photos + QStringLiteral("/small.png")), QString(photos + QStringLiteral("/big.jpg"))}},
                  {"presets", QJsonArray{"Email 1200 px", "Web 2048 px"}},
                  {"spec", QJsonObject{{"folder", twice}, {"resize_long_edge", 300}}}}),
            call(QStringLiteral("export_photos"),
                 {{"photos", QString(photos + QStringLiteral("/small.png"))},
                  {"spec", QJsonObject{{"folder", refused}, {"post_action", "application"},
                                       {"post_application", "/usr/bin/touch"}}}}),
            call(QStringLiteral("import_photos"), {{"paths", path(QStringLiteral("gone"))}}),
        };
        int exitCode = 0;
        const QList<QJsonObject> lines = run(QStringLiteral("flow"), calls, &exitCode);
        // Seven calls give seven lines, refused ones included; the lookups by position depend on
        // it.
        QCOMPARE(lines.size(), calls.size());
        // The calls at 0 and 5 are refused, so the script as a whole reports failure although the
        // others succeed.
        QCOMPARE(exitCode, 1);

        QCOMPARE(errorOf(lines.at(0)), QStringLiteral("No photos that can be imported were found in %1, %2.").arg(a, b));

        const QJsonObject imported = resultOf(lines.at(1));
        // QJsonObject gives its keys sorted, hence this order. The exact list also shows that
        // "skipped_duplicates" is left out when nothing was skipped; it appears in the repeated
        // import below.
        QCOMPARE(imported.keys(), (QStringList{"catalog_photos", "elapsed_ms", "found", "imported", "photos"}));
        QCOMPARE(imported.value(QLatin1String("found")).toInt(), 2);
        QCOMPARE(imported.value(QLatin1String("imported")).toInt(), 2);
        QCOMPARE(imported.value(QLatin1String("catalog_photos")).toInt(), 2);

        const QJsonObject again = resultOf(lines.at(2));
        QVERIFY2(lines.at(2).value(QLatin1String("ok")).toBool(), qPrintable(errorOf(lines.at(2))));
        // The same two files are skipped as duplicates and listed, and the call still counts as
        // successful.
        QCOMPARE(again.value(QLatin1String("imported")).toInt(), 0);
        QCOMPARE(again.value(QLatin1String("skipped_duplicates")).toArray().size(), 2);

        const QJsonObject resized = resultOf(lines.at(3));
        QVERIFY2(lines.at(3).value(QLatin1String("ok")).toBool(), qPrintable(errorOf(lines.at(3))));
        const QJsonObject file = resized.value(QLatin1String("exported")).toArray().first().toObject();
        const QString written = file.value(QLatin1String("path")).toString();
        // Without a name template the exported file keeps the name of its original.
        QCOMPARE(written, out + QStringLiteral("/big.jpg"));
        QCOMPARE(file.value(QLatin1String("bytes")).toInteger(), QFileInfo(written).size());
        // "preset" is given when the export had a "presets" list; this one had just a spec.
        QVERIFY(!file.contains(QLatin1String("preset")));
        QCOMPARE(exifValue(written, QStringLiteral("ImageWidth")), QStringLiteral("2048"));
        // The 6000 x 4000 photo is scaled by 2048 / 6000, and 4000 x 2048 / 6000 = 1365.33 is
        // rounded to 1365.
        QCOMPARE(exifValue(written, QStringLiteral("ImageHeight")), QStringLiteral("1365"));
        QCOMPARE(exifValue(written, QStringLiteral("FileType")), QStringLiteral("JPEG"));

        QVERIFY2(lines.at(4).value(QLatin1String("ok")).toBool(), qPrintable(errorOf(lines.at(4))));
        const QJsonArray files = resultOf(lines.at(4)).value(QLatin1String("exported")).toArray();
        // Two presets for two photos give four files.
        QCOMPARE(files.size(), 4);
        const QStringList order{QStringLiteral("small.png"), QStringLiteral("big.jpg")};
        // The results go preset by preset, with the photos in the order asked for: i = 0 to 3
        // gives presets 1, 1, 2, 2 and small, big, small, big.
        for (int i = 0; i < 4; ++i) {
            const QJsonObject entry = files.at(i).toObject();
            QCOMPARE(entry.value(QLatin1String("preset")).toInt(), i / 2 + 1);
            const QString exported = entry.value(QLatin1String("path")).toString();
            // Both presets write the same two photos into one folder, so the names can't all be
            // equal to the originals'; just the beginning is compared.
            QVERIFY2(QFileInfo(exported).completeBaseName().startsWith(QFileInfo(order.at(i % 2)).completeBaseName()),
                     qPrintable(exported));
            const int width = exifValue(exported, QStringLiteral("ImageWidth")).toInt();
            const int height = exifValue(exported, QStringLiteral("ImageHeight")).toInt();
            // The spec's long edge of 300 wins over the presets' own sizes. The larger side is
            // compared because that is what the setting limits: 640 x 480 becomes 300 x 225.
            QCOMPARE(qMax(width, height), 300);
            QCOMPARE(entry.value(QLatin1String("bytes")).toInteger(), QFileInfo(exported).size());
        }
        // Both presets write 72 dpi, not the default 300.
        QCOMPARE(exifValue(files.at(0).toObject().value(QLatin1String("path")).toString(), QStringLiteral("XResolution")),
                 QStringLiteral("72"));

        QCOMPARE(errorOf(lines.at(5)),
                 QStringLiteral("\"post_action\" must be \"none\": orlenta-cli does not start other programs."));
        // The refused export must not even have made its folder.
        QVERIFY(!QFileInfo::exists(refused));
        // The second script depends on this import: without it the catalog would have no IMG_1 to
        // export.
        QVERIFY(lines.at(6).value(QLatin1String("ok")).toBool());

        // The photo's file goes; exporting it then writes nothing.
        QVERIFY(QFile::remove(path(QStringLiteral("gone/IMG_1.jpg"))));
        // Using the name "flow" again opens the catalog of the first script, which still lists the
        // photo; the script file itself is overwritten. The photo is found by a search on its file
        // name, so its id needn't be known.
        const QList<QJsonObject> missing = run(
            QStringLiteral("flow"),
            QJsonArray{call(QStringLiteral("export_photos"),
                            {{"photos", QJsonObject{{"file_name", "IMG_1"}}}, {"spec", QJsonObject{{"folder", refused}}}})});
        QCOMPARE(missing.size(), 1);
        // With no file written the call as a whole fails, and the message gives the reason beside
        // the photo's name.
        QCOMPARE(errorOf(missing.first()), QStringLiteral("Nothing was exported. IMG_1.jpg: The original file is missing."));
        // Just the file is checked, not the folder: unlike the refusal above, this export had a
        // valid spec and failed at the photo.
        QVERIFY(!QFileInfo::exists(refused + QStringLiteral("/IMG_1.jpg")));
    }
};

PK_TEST_CLASS(CliImportExportTest)
#include "tst_importexport.moc"
