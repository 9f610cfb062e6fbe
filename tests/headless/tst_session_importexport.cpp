// The import_photos and export_photos tools over real catalogs and real
// JPEG, PNG and DNG files: what each answers, the refusals with their exact
// messages, the export queued behind a batch, and bad input that must end
// in a message rather than a crash or a changed original.
#include "catalog/catalog.h"
#include "catalog/collectionrecord.h"
#include "dngwriter.h"
#include "headless/mcp/toolresult.h"
#include "headless/session/session.h"
#include "services/exportsettings.h"
#include "services/jsonpresetstore.h"
#include "services/presetstore.h"
#include "sessionfixture.h"
#include "testmain.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QTest>

using namespace pk::headless;
using pk::test::dataOf;
using pk::test::jsonObject;

namespace {

// Runs import_photos and export_photos on files the tests write themselves, and checks the answers
// against the catalog and the disk. A typical export test writes images into a folder, imports
// them, exports with a spec to a second folder, then looks at the answer's keys, the files' sizes
// and the pixel dimensions. Refusal tables hold the exact message for each bad argument and check
// that nothing was stored or created. Batch tests run the tools inside runBatch, where import is
// refused and export waits for the commit. The environment is shared, so folder names are kept
// apart from test to test.
bool writeImage(const QString &path, int width, int height, const char *format)
{
    QDir().mkpath(QFileInfo(path).path());
    // A new QImage holds undefined pixels, so the first fill has to cover the whole area before
    // the second draws on it.
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(image.rect(), QColor(40, 90, 160));
    // A second block in the middle, half as wide and half as high: for 1200 x 800 it is 600 x 400
    // starting at (300, 200).
    painter.fillRect(QRect(width / 4, height / 4, width / 2, height / 2), QColor(220, 180, 60));
    // Ends the painting before the image is saved, so that no painter is still active on it.
    painter.end();
    return image.save(path, format, 90);
}

// Writes a 64 x 48 DNG whose colour depends on the position: the callback gives 0.5, 0.5, 0.5 at x
// = 32, y = 24. The parent folder is made first, as in writeImage, so callers need not create it.
bool writeRaw(const QString &path)
{
    pk::test::DngSpec spec;
    spec.width = 64;
    spec.height = 48;
    spec.dateTime = QStringLiteral("2026:05:17 10:30:00");
    spec.fill([](int x, int y) { return std::array<double, 3>{x / 64.0, y / 48.0, 0.5}; });
    QDir().mkpath(QFileInfo(path).path());
    return pk::test::writeDng(path, spec);
}

// Fingerprints a file's bytes, to show that an original was left alone or that a copy is exact. A
// file that can't be opened gives an empty array and not the hash of empty data.
QByteArray sha1Of(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1);
}

// Names only, sorted, without subfolders. A folder that does not exist gives an empty list too, so
// an isEmpty() check holds whether or not a failed export got as far as making its folder.
QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

} // namespace

// Each test has a session of its own but writes below the one environment. A folder name used by
// two tests would let the files of one turn up in the counts of the other.
class SessionImportExportTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<pk::test::SessionEnvironment> environment;
    // Numbers the sessions io1, io2 and so on. badInputFailsPerTarget also reads it after
    // newSetup() to give each of its rows separate folders.
    int made = 0;

    // Starts with an empty catalog by default, so counts after an import are exact. Asking for
    // photos adds catalog entries that have no file behind them, which the failure tests rely on.
    std::unique_ptr<pk::test::SessionSetup> newSetup(int photos = 0)
    {
        return std::make_unique<pk::test::SessionSetup>(*environment, QStringLiteral("io%1").arg(++made), photos);
    }

    // A folder of real photos: two JPEGs (one in a subfolder), a PNG, a DNG
    // and a text file that is no photo.
    QString photoFolder(const QString &name)
    {
        // The chain stops at the first file that can't be written, and the caller then gets an
        // empty string to check. writeImage makes the subfolder for d.jpg on its way.
        const QString folder = environment->path(name);
        const bool ok = writeImage(folder + QStringLiteral("/a.jpg"), 1200, 800, "JPG")
                        && writeImage(folder + QStringLiteral("/b.png"), 300, 200, "PNG")
                        && writeRaw(folder + QStringLiteral("/c.dng"))
                        && writeImage(folder + QStringLiteral("/sub/d.jpg"), 800, 1200, "JPG");
        // The text file is there to be passed over: with it the folder holds five files, of which
        // an import must find four.
        QFile notes(folder + QStringLiteral("/notes.txt"));
        if (!ok || !notes.open(QIODevice::WriteOnly) || notes.write("not a photo") <= 0)
            return QString();
        return folder;
    }

    // Imports the files and returns the new photos' ids in the answer's order.
    static QJsonArray importFiles(pk::test::SessionSetup &setup, const QStringList &paths)
    {
        // Passes a JSON object straight to the server, so paths need no escaping. A refusal is
        // only logged here; the callers notice it because they check the size of the returned
        // list.
        QJsonObject arguments{{QStringLiteral("paths"), QJsonArray::fromStringList(paths)}};
        const ToolResult result = setup.server.callTool(QStringLiteral("import_photos"), arguments);
        if (isToolError(result))
            qWarning("%s", qPrintable(resultText(result)));
        return dataOf(result).value(QLatin1String("photos")).toArray();
    }

    // Hands back the result as it came, since half the callers expect a refusal and the others an
    // answer.
    static ToolResult exportWith(pk::test::SessionSetup &setup, const QJsonObject &arguments)
    {
        return setup.server.callTool(QStringLiteral("export_photos"), arguments);
    }

private Q_SLOTS:
    void initTestCase()
    {
        environment = std::make_unique<pk::test::SessionEnvironment>();
        QVERIFY(environment->isValid());
    }

    void cleanupTestCase() { environment.reset(); }

    // Imports the same folder twice. The first run takes all four photos, including the one in the
    // subfolder; the second must recognise each of them and still count as a success.
    void importsAFolderAndThenFindsOnlyDuplicates()
    {
        auto setup = newSetup();
        QVERIFY2(setup->ok(), qPrintable(setup->error));
        const QString folder = photoFolder(QStringLiteral("import-folder"));
        QVERIFY(!folder.isEmpty());

        // Here "paths" is a single string, in the second call below a list; both forms are
        // accepted.
        const ToolResult first = setup->call(QStringLiteral("import_photos"),
                                             QStringLiteral("{\"paths\": \"%1\"}").arg(folder));
        QVERIFY2(!isToolError(first), qPrintable(resultText(first)));
        const QJsonObject data = dataOf(first);
        // The whole key set is compared, in the sorted order QJsonObject gives, so it also shows
        // that a clean import mentions neither failures nor duplicates.
        QCOMPARE(data.keys(), (QStringList{"catalog_photos", "elapsed_ms", "found", "imported", "photos"}));
        QCOMPARE(data.value(QLatin1String("found")).toInt(), 4);
        QCOMPARE(data.value(QLatin1String("imported")).toInt(), 4);
        QCOMPARE(data.value(QLatin1String("photos")).toArray().size(), 4);
        QCOMPARE(data.value(QLatin1String("catalog_photos")).toInt(), 4);
        QVERIFY(data.value(QLatin1String("elapsed_ms")).toDouble() >= 0);
        QCOMPARE(setup->catalog()->photoCount(), 4);
        for (const QJsonValue id : data.value(QLatin1String("photos")).toArray())
            QVERIFY(setup->catalog()->photo(id.toInteger()).id != 0);

        const ToolResult again = setup->call(QStringLiteral("import_photos"),
                                             QStringLiteral("{\"paths\": [\"%1\"]}").arg(folder));
        QVERIFY2(!isToolError(again), qPrintable(resultText(again)));
        const QJsonObject second = dataOf(again);
        // Finding only duplicates is no error: nothing is imported, the list of new photos is
        // empty, and the four files are named as skipped.
        QCOMPARE(second.value(QLatin1String("imported")).toInt(), 0);
        QCOMPARE(second.value(QLatin1String("photos")).toArray(), QJsonArray());
        QCOMPARE(second.value(QLatin1String("skipped_duplicates")).toArray().size(), 4);
        QCOMPARE(second.value(QLatin1String("catalog_photos")).toInt(), 4);
        QVERIFY(!second.contains(QLatin1String("failed")));
    }

    // {home} and {loops} stand for folders known only at run time; importRefusals fills them in.
    void importRefusals_data()
    {
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty paths") << "{\"paths\": []}" << "\"paths\" is required: the files and folders to import.";
        QTest::newRow("missing path") << "{\"paths\": [\"/no/such\"]}" << "\"/no/such\" does not exist.";
        QTest::newRow("a symbolic-link loop")
            << "{\"paths\": [\"{loops}/a.jpg\"]}"
            << "{loops}/a.jpg cannot be reached: its symbolic links lead round in a loop.";
        // The first path is good and the second is not: one bad path refuses the whole call. The
        // loop also has to be noticed when it lies in the middle of the path and not at its end.
        QTest::newRow("a path through a symbolic-link loop")
            << "{\"paths\": [\"{home}\", \"{loops}/b.jpg/photos\"]}"
            << "{loops}/b.jpg/photos cannot be reached: its symbolic links lead round in a loop.";
        QTest::newRow("a NUL in the path") << "{\"paths\": [\"{home}\", \"{home}/a\\u0000.jpg\"]}"
                                           << "The path holds a NUL character, which no file name can have.";
        QTest::newRow("copy without destination")
            << "{\"paths\": \"{home}\", \"mode\": \"copy\"}"
            << "\"destination\" is required to copy photos: the folder to put them under.";
        // The mode is matched with its letter case, so "Copy" is not "copy".
        QTest::newRow("mode Copy") << "{\"paths\": \"{home}\", \"mode\": \"Copy\"}"
                                   << "\"mode\": \"Copy\" is not one of add, copy, move.";
        // One more than the highest number allowed, 999999999.
        QTest::newRow("sequence start") << "{\"paths\": \"{home}\", \"sequence_start\": 1000000000}"
                                        << "\"sequence_start\" must be a whole number from 0 to 999999999.";
        // An explicit null is not the same as leaving the key out: it is refused as the wrong
        // type.
        QTest::newRow("develop settings null") << "{\"paths\": \"{home}\", \"develop_settings\": null}"
                                               << "\"develop_settings\" must be a develop settings object.";
        // Picks is the smart collection importRefusals creates. The name is found, and the refusal
        // is about the kind of collection.
        QTest::newRow("smart collection") << "{\"paths\": \"{home}\", \"collection\": \"Picks\"}"
                                          << "Photos cannot be added to a collection set or a smart collection.";
    }

    void importRefusals()
    {
        QFETCH(QString, arguments);
        QFETCH(QString, message);
        auto setup = newSetup();
        QVERIFY2(setup->ok(), qPrintable(setup->error));
        pk::catalog::RuleGroup rules;
        rules.addRule(pk::catalog::FilterField::Flag, pk::catalog::FilterOp::Equals, QStringLiteral("pick"));
        QVERIFY(setup->catalog()->createSmartCollection(QStringLiteral("Picks"), rules, 0) != 0);
        // a.jpg and b.jpg lead to each other.
        const QString loops = environment->path(QStringLiteral("loops"));
        QVERIFY(QDir().mkpath(loops));
        // The first link is made before its target exists, which a symbolic link allows. From the
        // second row on both links are already there and these calls change nothing; the check
        // below asks only whether the link is in place.
        QFile::link(loops + QStringLiteral("/b.jpg"), loops + QStringLiteral("/a.jpg"));
        QFile::link(loops + QStringLiteral("/a.jpg"), loops + QStringLiteral("/b.jpg"));
        QVERIFY(QFileInfo(loops + QStringLiteral("/a.jpg")).isSymLink());
        arguments.replace(QStringLiteral("{home}"), environment->home());
        arguments.replace(QStringLiteral("{loops}"), loops);
        const ToolResult result = setup->call(QStringLiteral("import_photos"), arguments);
        QVERIFY(isToolError(result));
        // The placeholder is filled in the expected text as well; rows without it stay as they
        // are.
        QCOMPARE(resultText(result), message.replace(QStringLiteral("{loops}"), loops));
        // A refusal must come before any photo is stored, also where an earlier path in the list
        // was good.
        QCOMPARE(setup->catalog()->photoCount(), 0);
    }

    // One folder is empty and the other holds just a text file one level down, so the search has
    // to go into subfolders before it gives up. Unlike a run that meets only duplicates, this is
    // an error.
    void importFindsNothingIn()
    {
        auto setup = newSetup();
        QVERIFY2(setup->ok(), qPrintable(setup->error));
        const QString a = environment->path(QStringLiteral("empty-a"));
        const QString b = environment->path(QStringLiteral("empty-b"));
        QVERIFY(QDir().mkpath(a) && QDir().mkpath(b + QStringLiteral("/deeper")));
        QFile text(b + QStringLiteral("/deeper/readme.txt"));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.close();
        const ToolResult result = setup->call(QStringLiteral("import_photos"),
                                              QStringLiteral("{\"paths\": [\"%1\", \"%2/\"]}").arg(a, b));
        QVERIFY(isToolError(result));
        // The second folder was passed with a slash at its end; the message shows it without.
        QCOMPARE(resultText(result), QStringLiteral("No photos that can be imported were found in %1, %2.").arg(a, b));
    }

    // Shows the two outcomes of a damaged file: alone it turns the call into an error, beside a
    // good photo it becomes an entry under "failed".
    void damagedFilesAreFailures()
    {
        auto setup = newSetup();
        QVERIFY2(setup->ok(), qPrintable(setup->error));
        const QString folder = environment->path(QStringLiteral("damaged"));
        QVERIFY(QDir().mkpath(folder));
        QFile broken(folder + QStringLiteral("/broken.jpg"));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        // 4000 equal bytes under a .jpg name. They lack the marker a JPEG starts with, so the file
        // is picked up as a candidate and fails when it is read.
        QVERIFY(broken.write(QByteArray(4000, '\x5a')) == 4000);
        broken.close();

        const ToolResult only = setup->call(QStringLiteral("import_photos"), QStringLiteral("{\"paths\": \"%1\"}").arg(folder));
        QVERIFY(isToolError(only));
        QCOMPARE(resultText(only), QStringLiteral("Nothing was imported: The file is damaged or not an image."));

        // Beside a good photo the failure is listed and the call succeeds.
        QVERIFY(writeImage(folder + QStringLiteral("/good.jpg"), 200, 100, "JPG"));
        const ToolResult mixed = setup->call(QStringLiteral("import_photos"), QStringLiteral("{\"paths\": \"%1\"}").arg(folder));
        QVERIFY2(!isToolError(mixed), qPrintable(resultText(mixed)));
        const QJsonObject data = dataOf(mixed);
        // The broken file counts as found but not as imported: found 2, imported 1, failed 1.
        QCOMPARE(data.value(QLatin1String("found")).toInt(), 2);
        QCOMPARE(data.value(QLatin1String("imported")).toInt(), 1);
        QCOMPARE(data.value(QLatin1String("failed")).toArray(),
                 (QJsonArray{QJsonObject{{"path", QString(folder + QStringLiteral("/broken.jpg"))},
                                         {"reason", "The file is damaged or not an image."}}}));
    }

    void importIsRefusedInABatch()
    {
        auto setup = newSetup();
        QVERIFY2(setup->ok(), qPrintable(setup->error));
        QString message;
        // The callback's return value is the batch's error text. Returning an empty string in
        // spite of the refusal lets the batch finish, so the test can show that the refused import
        // did not spoil it.
        const Session::Result batch = setup->session.runBatch(QString(), [&] {
            // Refused before the arguments are read: the path does not exist.
            message = resultText(setup->call(QStringLiteral("import_photos"), QStringLiteral("{\"paths\": \"/no/such\"}")));
            return QString();
        });
        QVERIFY2(batch.ok(), qPrintable(batch.error));
        QCOMPARE(message, QStringLiteral("import_photos can't be part of a batch (it is not an undoable edit)."));
    }

    // Checks that relative and untidy paths reach the catalog absolute and tidy: seen from the
    // clean folder, photos/../photos//one.jpg becomes the full path of photos/one.jpg.
    void importStoresCleanedPaths()
    {
        auto setup = newSetup();
        QVERIFY2(setup->ok(), qPrintable(setup->error));
        const QString folder = environment->path(QStringLiteral("clean/photos"));
        QVERIFY(writeImage(folder + QStringLiteral("/one.jpg"), 200, 100, "JPG"));
        // Ten pixels wider than the first, so the two files do not have the same content.
        QVERIFY(writeImage(folder + QStringLiteral("/two.jpg"), 210, 100, "JPG"));
        const QString previous = QDir::currentPath();
        // The current folder belongs to the whole process, and relative paths are resolved against
        // it.
        QVERIFY(QDir::setCurrent(environment->path(QStringLiteral("clean"))));
        const ToolResult result = setup->call(
            QStringLiteral("import_photos"),
            QStringLiteral("{\"paths\": [\"photos/../photos//one.jpg\", \"./photos/./two.jpg\"]}"));
        // Set back before the result is checked, because a failing QVERIFY leaves the function at
        // once and later tests would run in the wrong folder.
        QVERIFY(QDir::setCurrent(previous));
        QVERIFY2(!isToolError(result), qPrintable(resultText(result)));
        QStringList stored;
        for (const QJsonValue id : dataOf(result).value(QLatin1String("photos")).toArray())
            stored.append(setup->catalog()->photo(id.toInteger()).filePath());
        // Sorted so that the comparison does not depend on the order in which the photos were
        // imported.
        stored.sort();
        QCOMPARE(stored, (QStringList{folder + QStringLiteral("/one.jpg"), folder + QStringLiteral("/two.jpg")}));
    }

    // Copies one file and follows it everywhere it should show: on disk at the destination, in the
    // catalog under the new path, and in the named collection.
    void importCopiesWithKeywordsIntoACollection()
    {
        auto setup = newSetup();
        QVERIFY2(setup->ok(), qPrintable(setup->error));
        const QString source = environment->path(QStringLiteral("copy-source"));
        QVERIFY(writeImage(source + QStringLiteral("/trip.jpg"), 300, 200, "JPG"));
        const QByteArray before = sha1Of(source + QStringLiteral("/trip.jpg"));
        const pk::catalog::CollectionId owls =
            setup->catalog()->createCollection(QStringLiteral("Owls"), int(pk::catalog::CollectionKind::Regular), 0);
        QVERIFY(owls != 0);
        const QString destination = environment->path(QStringLiteral("copy-destination"));
        // The destination ends in two slashes, which must not appear in the stored path, and the
        // collection is asked for as "owls" although it was created as "Owls". With "subfolder"
        // set to "none" the copy lies directly in the destination.
        const ToolResult result = setup->call(
            QStringLiteral("import_photos"),
            QStringLiteral("{\"paths\": \"%1\", \"mode\": \"copy\", \"destination\": \"%2//\", \"subfolder\": \"none\", "
                           "\"keywords\": \"trip|norway\", \"collection\": \"owls\", \"copyright\": \"(c) Me\"}")
                .arg(source, destination));
        QVERIFY2(!isToolError(result), qPrintable(resultText(result)));
        const QJsonArray photos = dataOf(result).value(QLatin1String("photos")).toArray();
        QCOMPARE(photos.size(), 1);
        const pk::catalog::PhotoId id = photos.first().toInteger();
        QCOMPARE(setup->catalog()->photo(id).filePath(), destination + QStringLiteral("/trip.jpg"));
        QCOMPARE(sha1Of(destination + QStringLiteral("/trip.jpg")), before);
        QCOMPARE(sha1Of(source + QStringLiteral("/trip.jpg")), before);
        QCOMPARE(setup->catalog()->photo(id).copyright, QStringLiteral("(c) Me"));
        QVERIFY(setup->catalog()->collectionsForPhoto(id).contains(owls));
    }

    // Halves a 1200 x 800 photo: a long edge of 600 gives the factor 0.5, and so 600 x 400.
    void exportResizesByTheSpec()
    {
        auto setup = newSetup();
        QVERIFY2(setup->ok(), qPrintable(setup->error));
        const QString folder = environment->path(QStringLiteral("export-one"));
        QVERIFY(writeImage(folder + QStringLiteral("/wide.jpg"), 1200, 800, "JPG"));
        const QJsonArray ids = importFiles(*setup, {folder});
        QCOMPARE(ids.size(), 1);
        const QString out = environment->path(QStringLiteral("export-one-out"));

        // The folder is stored cleaned.
        const ToolResult result = exportWith(
            *setup, QJsonObject{{"photos", ids},
                                {"spec", QJsonObject{{"folder", QString(out + QStringLiteral("/./x//.."))},
                                                     {"resize", "long_edge"},
                                                     {"resize_long_edge", 600}}}});
        QVERIFY2(!isToolError(result), qPrintable(resultText(result)));
        const QJsonObject data = dataOf(result);
        // The exact key set again: with nothing gone wrong there is no "failed" entry.
        QCOMPARE(data.keys(), (QStringList{"count", "elapsed_ms", "exported"}));
        QCOMPARE(data.value(QLatin1String("count")).toInt(), 1);
        const QJsonObject file = data.value(QLatin1String("exported")).toArray().first().toObject();
        // No "preset" key here, since the export was described by a spec alone.
        QCOMPARE(file.keys(), (QStringList{"bytes", "path", "photo"}));
        // The folder was given as out/./x//.., where x and the .. after it cancel out, leaving out
        // itself.
        QCOMPARE(file.value(QLatin1String("path")).toString(), out + QStringLiteral("/wide.jpg"));
        QCOMPARE(file.value(QLatin1String("photo")).toInteger(), ids.first().toInteger());
        // The size in the answer has to be that of the finished file on disk.
        QCOMPARE(file.value(QLatin1String("bytes")).toInteger(), QFileInfo(out + QStringLiteral("/wide.jpg")).size());
        QCOMPARE(QImageReader(out + QStringLiteral("/wide.jpg")).size(), QSize(600, 400));
    }

    // Two photos and two presets give four files. The spec is laid over both presets: it supplies
    // the folder and the size, while the format stays the preset's own.
    void twoPresetsAndASpecExportEveryPhotoTwice()
    {
        auto setup = newSetup();
        QVERIFY2(setup->ok(), qPrintable(setup->error));
        const QString folder = environment->path(QStringLiteral("export-two"));
        QVERIFY(writeImage(folder + QStringLiteral("/p1.jpg"), 400, 300, "JPG"));
        QVERIFY(writeImage(folder + QStringLiteral("/p2.png"), 300, 400, "PNG"));
        const QJsonArray imported = importFiles(*setup, {folder + QStringLiteral("/p1.jpg"), folder + QStringLiteral("/p2.png")});
        QCOMPARE(imported.size(), 2);
        // Looks the ids up by path, so the test need not assume that the import answered in the
        // order asked.
        const qint64 p1 = setup->catalog()->findByPath(folder + QStringLiteral("/p1.jpg"));
        const qint64 p2 = setup->catalog()->findByPath(folder + QStringLiteral("/p2.png"));
        const QString out = environment->path(QStringLiteral("export-two-out"));

        // Asked for p2 first: within each preset the files follow that order.
        QJsonObject arguments{
            {QStringLiteral("photos"), QJsonArray{p2, p1}},
            {QStringLiteral("presets"), QJsonArray{QStringLiteral(" full-size jpeg "), QJsonObject{{"format", "png"}}}},
            {QStringLiteral("spec"), QJsonObject{{"folder", out}, {"resize", "long_edge"}, {"resize_long_edge", 200}}}};
        const ToolResult result = exportWith(*setup, arguments);
        QVERIFY2(!isToolError(result), qPrintable(resultText(result)));
        const QJsonObject data = dataOf(result);
        QCOMPARE(data.value(QLatin1String("count")).toInt(), 4);
        const QJsonArray files = data.value(QLatin1String("exported")).toArray();
        QCOMPARE(files.size(), 4);
        // Pairs of photo and preset number, the latter counting from 1. The presets form the outer
        // order and the photos, as requested, the inner one.
        const QList<QPair<qint64, int>> expected{{p2, 1}, {p1, 1}, {p2, 2}, {p1, 2}};
        for (int i = 0; i < 4; ++i) {
            const QJsonObject file = files.at(i).toObject();
            QCOMPARE(file.value(QLatin1String("photo")).toInteger(), expected.at(i).first);
            QCOMPARE(file.value(QLatin1String("preset")).toInt(), expected.at(i).second);
            const QString path = file.value(QLatin1String("path")).toString();
            // The format follows the preset and not the source: p2 comes from a PNG and is still a
            // .jpg under preset 1.
            QCOMPARE(QFileInfo(path).suffix(), expected.at(i).second == 1 ? QStringLiteral("jpg") : QStringLiteral("png"));
            // The longer side is 200 whichever way the photo lies: 400 x 300 becomes 200 x 150,
            // and 300 x 400 becomes 150 x 200.
            QCOMPARE(qMax(QImageReader(path).size().width(), QImageReader(path).size().height()), 200);
        }
        // p1 and p2 as .jpg and as .png make four different names, so no file took another's
        // place.
        QCOMPARE(filesIn(out).size(), 4);

        // One preset alone: no "preset" key.
        arguments.remove(QStringLiteral("presets"));
        // "presets" was taken out first because the two keys are not accepted together. The photo
        // is given as a bare number this time, which works like a list of one.
        arguments.insert(QStringLiteral("preset"), QStringLiteral("Full-size JPEG"));
        arguments.insert(QStringLiteral("photos"), p1);
        const ToolResult single = exportWith(*setup, arguments);
        QVERIFY2(!isToolError(single), qPrintable(resultText(single)));
        const QJsonObject only = dataOf(single).value(QLatin1String("exported")).toArray().first().toObject();
        QVERIFY(!only.contains(QLatin1String("preset")));
        QCOMPARE(only.value(QLatin1String("photo")).toInteger(), p1);
    }

    // {out} is replaced by a real folder at run time. An empty message marks the row whose
    // expected text is asked from the session instead.
    void exportRefusals_data()
    {
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty spec")
            << "{\"spec\": {}}"
            << "Say how to export: \"spec\" (an export spec with at least \"folder\"), and / or \"preset\" "
               "(list_presets with \"kind\": \"export\" shows them).";
        QTest::newRow("spec as text")
            << "{\"spec\": \"{out}\"}"
            << "\"spec\" must be an export spec object, e.g. {\"folder\": \"D:/Out\", \"resize\": \"long_edge\", "
               "\"resize_long_edge\": 2048}.";
        QTest::newRow("empty presets")
            << "{\"presets\": [], \"spec\": {\"folder\": \"{out}\"}}"
            << "\"presets\" must be a list of export preset names and / or export spec objects (and replaces "
               "\"preset\").";
        QTest::newRow("presets and preset")
            << "{\"presets\": [\"Original\"], \"preset\": \"Original\", \"spec\": {\"folder\": \"{out}\"}}"
            << "\"presets\" must be a list of export preset names and / or export spec objects (and replaces "
               "\"preset\").";
        QTest::newRow("unknown preset") << "{\"preset\": \"x\", \"spec\": {\"folder\": \"{out}\"}}"
                                        << "There is no preset \"x\". list_presets shows them.";
        // The first entry is a good preset; one bad entry refuses the whole list, and nothing is
        // exported with the good one.
        QTest::newRow("number as preset")
            << "{\"presets\": [\"Original\", 5], \"spec\": {\"folder\": \"{out}\"}}"
            << "An export preset is named by its name / id, or given as an export spec object.";
        // This spec is not empty, so it passes the check of the row "empty spec" and fails on the
        // missing folder.
        QTest::newRow("no folder") << "{\"spec\": {\"quality\": 80}}"
                                   << "Choose a destination folder. (export spec key \"folder\".)";
        QTest::newRow("quality 0") << "{\"spec\": {\"folder\": \"{out}\", \"quality\": 0}}"
                                   << "\"quality\" must be from 1 to 100.";
        QTest::newRow("quality text") << "{\"spec\": {\"folder\": \"{out}\", \"quality\": \"90\"}}"
                                      << "\"quality\" in the export spec must be a number.";
        // A fraction is refused and not rounded to a neighbouring whole number.
        QTest::newRow("quality fraction") << "{\"spec\": {\"folder\": \"{out}\", \"quality\": 85.5}}"
                                          << "\"quality\" in the export spec must be a whole number.";
        // A preset may itself be a spec object, and its values are checked as strictly as those in
        // "spec".
        QTest::newRow("bad preset spec") << "{\"preset\": {\"bit_depth\": 12}, \"spec\": {\"folder\": \"{out}\"}}"
                                         << "\"bit_depth\" must be 8 or 16.";
        QTest::newRow("post action application")
            << "{\"spec\": {\"folder\": \"{out}\", \"post_action\": \"application\"}}"
            << "\"post_action\" must be \"none\": orlenta-cli does not start other programs.";
        // Naming a program makes no difference: the answer is the same as without one.
        QTest::newRow("post action with program")
            << "{\"spec\": {\"folder\": \"{out}\", \"post_action\": \"application\", \"post_application\": "
               "\"/usr/bin/touch\"}}"
            << "\"post_action\" must be \"none\": orlenta-cli does not start other programs.";
        // The action comes from the preset while the spec is silent about it, so the check has to
        // look at the two combined.
        QTest::newRow("reveal") << "{\"preset\": {\"post_action\": \"reveal\"}, \"spec\": {\"folder\": \"{out}\"}}"
                                << "\"post_action\" must be \"none\": orlenta-cli does not start other programs.";
        QTest::newRow("unknown key") << "{\"spec\": {\"folder\": \"{out}\"}, \"preset_name\": \"x\"}"
                                     << "Unknown key \"preset_name\" in export_photos. Accepted: photos, spec, "
                                        "preset, presets.";
        QTest::newRow("no photos") << "{\"spec\": {\"folder\": \"{out}\"}}"
                                   << "";
    }

    void exportRefusals()
    {
        QFETCH(QString, arguments);
        QFETCH(QString, message);
        auto setup = newSetup(2);
        QVERIFY2(setup->ok(), qPrintable(setup->error));
        const QString out = environment->path(QStringLiteral("refused-out"));
        arguments.replace(QStringLiteral("{out}"), out);
        QJsonObject object = jsonObject(arguments);
        // Every row but the last gets a valid photo, so that the refusal is about the argument
        // under test. That photo has no file, which would give a different message if the export
        // got as far as opening it.
        if (!message.isEmpty())
            object.insert(QStringLiteral("photos"), QJsonArray{setup->photos.first()});
        const ToolResult result = exportWith(*setup, object);
        QVERIFY(isToolError(result));
        if (message.isEmpty()) {
            // The photos argument's own message, whatever it says.
            QString expected;
            // Asks the session for its text on missing photos, so the wording is not repeated here
            // and may change without breaking this test.
            setup->session.photosArgument(QJsonObject(), &expected);
            QCOMPARE(resultText(result), expected);
        } else {
            QCOMPARE(resultText(result), message);
        }
        // The output folder must not even be created. The rows share its name, so a row that made
        // it would fail the following ones as well.
        QVERIFY(!QFileInfo::exists(out));
    }

    // Every refusal of an export spec names the key that is wrong; a resize
    // to nothing is refused rather than exported as a picture of a pixel.
    void exportSpecErrorsNameTheirKey_data()
    {
        QTest::addColumn<QString>("spec");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("message"); // empty: only the key is checked
        // %1 takes the key's name; the six rows on sizes of 0 or less share this text.
        const QString nothing = QStringLiteral(
            "\"%1\" in the export spec must be more than 0: a resize to nothing gives no picture.");
        QTest::newRow("resize_long_edge 0") << "{\"resize\": \"long_edge\", \"resize_long_edge\": 0}"
                                            << "resize_long_edge" << nothing.arg("resize_long_edge");
        // "short_edge" takes its length from resize_long_edge too, so that is the key to be named.
        QTest::newRow("resize_long_edge -10") << "{\"resize\": \"short_edge\", \"resize_long_edge\": -10}"
                                              << "resize_long_edge" << nothing.arg("resize_long_edge");
        QTest::newRow("resize_width 0") << "{\"resize\": \"width_height\", \"resize_width\": 0}"
                                        << "resize_width" << nothing.arg("resize_width");
        QTest::newRow("resize_height 0") << "{\"resize\": \"width_height\", \"resize_height\": 0}"
                                         << "resize_height" << nothing.arg("resize_height");
        QTest::newRow("resize_megapixels 0") << "{\"resize\": \"megapixels\", \"resize_megapixels\": 0}"
                                             << "resize_megapixels" << nothing.arg("resize_megapixels");
        QTest::newRow("resize_percent -5") << "{\"resize\": \"percentage\", \"resize_percent\": -5}"
                                           << "resize_percent" << nothing.arg("resize_percent");
        // The opening brace of the placeholder is never closed.
        QTest::newRow("name_template") << "{\"name_template\": \"{filename\"}" << "name_template" << "";
        // A custom colour space needs a profile. The key to name is the one that is missing and
        // not color_space, whose value is valid.
        QTest::newRow("icc_profile") << "{\"color_space\": \"custom\"}" << "icc_profile"
                                     << "Choose an ICC profile, or another colour space. (export spec key "
                                        "\"icc_profile\".)";
        QTest::newRow("color_space") << "{\"color_space\": \"cmyk\"}" << "color_space" << "";
        QTest::newRow("format") << "{\"format\": \"gif\"}" << "format" << "";
        QTest::newRow("quality") << "{\"quality\": 101}" << "quality" << "";
        QTest::newRow("bit_depth") << "{\"bit_depth\": 12}" << "bit_depth" << "";
        QTest::newRow("tiff_compression") << "{\"tiff_compression\": \"rar\"}" << "tiff_compression" << "";
        QTest::newRow("sequence_start") << "{\"sequence_start\": 1.5}" << "sequence_start" << "";
        QTest::newRow("rendering_intent") << "{\"rendering_intent\": \"perceptual\"}" << "rendering_intent" << "";
        // A key inside a nested object is named with its path, watermark.kind.
        QTest::newRow("watermark kind") << "{\"watermark\": {\"kind\": \"logo\"}}" << "watermark.kind" << "";
        QTest::newRow("resize") << "{\"resize\": \"fit\"}" << "resize" << "";
        QTest::newRow("post_action") << "{\"post_action\": \"reveal\"}" << "post_action" << "";
        QTest::newRow("an unknown key") << "{\"colour_space\": \"srgb\"}" << "colour_space" << "";
    }

    void exportSpecErrorsNameTheirKey()
    {
        QFETCH(QString, spec);
        QFETCH(QString, key);
        QFETCH(QString, message);
        auto setup = newSetup(1);
        QVERIFY2(setup->ok(), qPrintable(setup->error));
        // The row's name is part of the folder's name, so the check that nothing was created
        // stands for this row alone.
        const QString out =
            environment->path(QStringLiteral("key-out-%1").arg(QString::fromLatin1(QTest::currentDataTag())));
        QJsonObject object = jsonObject(spec);
        object.insert(QStringLiteral("folder"), out);
        const ToolResult result =
            exportWith(*setup, QJsonObject{{"photos", QJsonArray{setup->photos.first()}}, {"spec", object}});
        QVERIFY(isToolError(result));
        const QString text = resultText(result);
        // The quotes belong to the search: "resize" with them does not match inside
        // "resize_width".
        QVERIFY2(text.contains(QLatin1Char('"') + key + QLatin1Char('"')), qPrintable(text));
        // No other key of the spec is blamed.
        QVERIFY2(!text.contains(QLatin1String("\"folder\"")), qPrintable(text));
        if (!message.isEmpty())
            QCOMPARE(text, message);
        QVERIFY(!QFileInfo::exists(out));
    }

    // Stores a preset that reveals the exported files, then exports with it twice. The first spec
    // says nothing about the action and is refused; the second overrides it with "none" and goes
    // through.
    void aPresetsPostActionIsRefusedUnlessTheSpecClearsIt()
    {
        auto setup = newSetup();
        QVERIFY2(setup->ok(), qPrintable(setup->error));
        const QString folder = environment->path(QStringLiteral("export-post"));
        QVERIFY(writeImage(folder + QStringLiteral("/post.jpg"), 200, 100, "JPG"));
        const QJsonArray ids = importFiles(*setup, {folder});
        QCOMPARE(ids.size(), 1);
        pk::services::ExportSettings revealing;
        revealing.postAction = pk::services::ExportSettings::PostReveal;
        pk::services::JsonPresetStore *store = setup->session.workspace()->presetStore()->exportPresets();
        // An empty result from save() is taken as a failure. The preset is saved as Reveal and
        // asked for as reveal below, so letter case must not matter.
        QVERIFY(!store->save(QStringLiteral("Mine"), QStringLiteral("Reveal"), revealing.toJson()).isEmpty());
        const QString out = environment->path(QStringLiteral("export-post-out"));

        QJsonObject arguments{{QStringLiteral("photos"), ids},
                              {QStringLiteral("preset"), QStringLiteral("reveal")},
                              {QStringLiteral("spec"), QJsonObject{{"folder", out}}}};
        const ToolResult refused = exportWith(*setup, arguments);
        QCOMPARE(resultText(refused), QStringLiteral("\"post_action\" must be \"none\": orlenta-cli does not start "
                                                     "other programs."));
        QVERIFY(!QFileInfo::exists(out));

        // Only the spec changes between the two calls. That the second succeeds shows that the
        // spec is laid over the preset before the action is judged.
        arguments.insert(QStringLiteral("spec"), QJsonObject{{"folder", out}, {"post_action", "none"}});
        const ToolResult allowed = exportWith(*setup, arguments);
        QVERIFY2(!isToolError(allowed), qPrintable(resultText(allowed)));
        QCOMPARE(filesIn(out), QStringList{QStringLiteral("post.jpg")});
    }

    // When no photo could be exported, the call is an error that gives the reasons, each with the
    // photo's file name in front.
    void nothingExportedListsTheFailures()
    {
        // The fixture's photos have no files.
        auto setup = newSetup(2);
        QVERIFY2(setup->ok(), qPrintable(setup->error));
        const QString out = environment->path(QStringLiteral("missing-out"));
        const ToolResult one = exportWith(*setup, QJsonObject{{"photos", setup->photos.first()},
                                                              {"spec", QJsonObject{{"folder", out}}}});
        QVERIFY(isToolError(one));
        QCOMPARE(resultText(one), QStringLiteral("Nothing was exported. IMG_1.jpg: The original file is missing."));

        const ToolResult two = exportWith(*setup, QJsonObject{{"photos", idsJson(setup->photos)},
                                                              {"spec", QJsonObject{{"folder", out}}}});
        QVERIFY(isToolError(two));
        // Only the beginning and the separator are checked, which leaves open which of the two
        // photos is named first.
        QVERIFY2(resultText(two).startsWith(QStringLiteral("Nothing was exported. IMG_")), qPrintable(resultText(two)));
        QVERIFY(resultText(two).contains(QStringLiteral("; ")));
        QVERIFY(filesIn(out).isEmpty());
    }

    // Mixes a catalog entry without a file with a real photo. One success is enough for the call
    // to succeed, and the failure moves into the answer under "failed".
    void someFailedSomeExported()
    {
        auto setup = newSetup(1);
        QVERIFY2(setup->ok(), qPrintable(setup->error));
        const QString folder = environment->path(QStringLiteral("export-mixed"));
        QVERIFY(writeImage(folder + QStringLiteral("/real.jpg"), 200, 100, "JPG"));
        const QJsonArray ids = importFiles(*setup, {folder});
        QCOMPARE(ids.size(), 1);
        const QString out = environment->path(QStringLiteral("export-mixed-out"));
        const ToolResult result = exportWith(*setup, QJsonObject{{"photos", QJsonArray{setup->photos.first(), ids.first()}},
                                                                 {"spec", QJsonObject{{"folder", out}}}});
        QVERIFY2(!isToolError(result), qPrintable(resultText(result)));
        const QJsonObject data = dataOf(result);
        QCOMPARE(data.value(QLatin1String("count")).toInt(), 1);
        const QJsonArray failed = data.value(QLatin1String("failed")).toArray();
        QCOMPARE(failed.size(), 1);
        // A failure carries the photo's id as well as its file name, so a client can match it with
        // its request.
        QCOMPARE(failed.first().toObject(),
                 (QJsonObject{{"photo", setup->photos.first()},
                              {"file_name", "IMG_1.jpg"},
                              {"reason", "The original file is missing."}}));
    }

    // Inside a batch the export is only noted down; it runs once the batch's edits are stored, and
    // its answer comes back in the batch's data.
    void anExportInABatchWaitsForTheCommit()
    {
        auto setup = newSetup();
        QVERIFY2(setup->ok(), qPrintable(setup->error));
        const QString folder = environment->path(QStringLiteral("export-batch"));
        QVERIFY(writeImage(folder + QStringLiteral("/queued.jpg"), 200, 100, "JPG"));
        const QJsonArray ids = importFiles(*setup, {folder});
        QCOMPARE(ids.size(), 1);
        const QString out = environment->path(QStringLiteral("export-batch-out"));

        QString answer;
        // Starts as true so that the check further down fails if the callback never runs.
        bool writtenInside = true;
        const Session::Result batch = setup->session.runBatch(QStringLiteral("Export later"), [&] {
            const ToolResult queued = exportWith(*setup, QJsonObject{{"photos", ids}, {"spec", QJsonObject{{"folder", out}}}});
            answer = resultText(queued);
            writtenInside = QFileInfo::exists(out);
            // Passes a refusal on as the batch's error, so the batch.ok() check below would show
            // its text.
            return isToolError(queued) ? answer : QString();
        });
        QVERIFY2(batch.ok(), qPrintable(batch.error));
        QCOMPARE(QJsonDocument::fromJson(answer.toUtf8()).object(),
                 (QJsonObject{{"queued", "export of 1 photo(s) with 1 preset(s), after the batch's edits are stored"}}));
        QVERIFY(!writtenInside);
        // One entry per queued export, holding what the tool would have answered outside a batch,
        // such as the count.
        const QJsonArray after = batch.data.value(QLatin1String("after_commit")).toArray();
        QCOMPARE(after.size(), 1);
        QCOMPARE(after.first().toObject().value(QLatin1String("count")).toInt(), 1);
        QVERIFY(!batch.data.contains(QLatin1String("note")));
        QCOMPARE(filesIn(out), QStringList{QStringLiteral("queued.jpg")});
        // The queue must be empty once the batch is over, or the export could run again with a
        // later one.
        QCOMPARE(pk::headless::SessionTestAccess::queued(setup->session), 0);
    }

    // The spec is checked when the tool is called and not when the batch commits. The callback
    // returns an empty string, so the batch itself succeeds and only the export is dropped.
    void aRefusedExportInABatchQueuesNothing()
    {
        auto setup = newSetup(1);
        QVERIFY2(setup->ok(), qPrintable(setup->error));
        QString answer;
        const Session::Result batch = setup->session.runBatch(QString(), [&] {
            answer = resultText(exportWith(*setup, QJsonObject{{"photos", setup->photos.first()},
                                                               {"spec", QJsonObject{{"post_action", "reveal"}}}}));
            return QString();
        });
        QVERIFY2(batch.ok(), qPrintable(batch.error));
        QCOMPARE(answer, QStringLiteral("\"post_action\" must be \"none\": orlenta-cli does not start other programs."));
        // With nothing queued the key is left out and not sent as an empty list.
        QVERIFY(!batch.data.contains(QLatin1String("after_commit")));
    }

    // These specs pass the checks of the refusal tests; they fail only when a photo is exported,
    // so the reason appears behind the photo's name.
    void badInputFailsPerTarget_data()
    {
        QTest::addColumn<QString>("spec");
        QTest::addColumn<QString>("reason");
        // /dev/zero can be opened but never comes to an end, so reading until the end of the file
        // would not finish.
        QTest::newRow("ICC profile /dev/zero")
            << "{\"color_space\": \"custom\", \"icc_profile\": \"/dev/zero\"}"
            << "The ICC profile /dev/zero could not be read.";
        // 3000 x 2000 at 1000 per cent is ten times each side, 30000 x 20000. "dont_enlarge" is
        // turned off so that the enlargement is really asked for.
        QTest::newRow("1000 per cent") << "{\"resize\": \"percentage\", \"resize_percent\": 1000, \"dont_enlarge\": false}"
                                       << "The output size 30000 x 20000 is too large.";
    }

    void badInputFailsPerTarget()
    {
        QFETCH(QString, spec);
        QFETCH(QString, reason);
        auto setup = newSetup();
        QVERIFY2(setup->ok(), qPrintable(setup->error));
        // made has just been raised by newSetup(), so each row gets its own source and output
        // folder.
        const QString folder = environment->path(QStringLiteral("bad-input%1").arg(made));
        QVERIFY(writeImage(folder + QStringLiteral("/big.jpg"), 3000, 2000, "JPG"));
        const QJsonArray ids = importFiles(*setup, {folder});
        QCOMPARE(ids.size(), 1);
        const QString out = environment->path(QStringLiteral("bad-input-out%1").arg(made));
        QJsonObject object = jsonObject(spec);
        object.insert(QStringLiteral("folder"), out);
        const ToolResult result = exportWith(*setup, QJsonObject{{"photos", ids}, {"spec", object}});
        QVERIFY(isToolError(result));
        QCOMPARE(resultText(result), QStringLiteral("Nothing was exported. big.jpg: %1").arg(reason));
        QVERIFY(filesIn(out).isEmpty());
    }

    // Sets up the worst case for the original: the export goes to the same folder, in the same
    // format, with conflicts set to overwrite. The plain output name would be keep.jpg, the
    // original itself.
    void exportBesideTheOriginalNeverOverwritesIt()
    {
        auto setup = newSetup();
        QVERIFY2(setup->ok(), qPrintable(setup->error));
        const QString folder = environment->path(QStringLiteral("same-folder"));
        QVERIFY(writeImage(folder + QStringLiteral("/keep.jpg"), 400, 300, "JPG"));
        const QByteArray before = sha1Of(folder + QStringLiteral("/keep.jpg"));
        const QJsonArray ids = importFiles(*setup, {folder});
        QCOMPARE(ids.size(), 1);
        const ToolResult result = exportWith(
            *setup, QJsonObject{{"photos", ids},
                                {"spec", QJsonObject{{"destination", "same_as_original"}, {"conflict", "overwrite"},
                                                     {"resize", "long_edge"}, {"resize_long_edge", 100}}}});
        QVERIFY2(!isToolError(result), qPrintable(resultText(result)));
        const QString path = dataOf(result).value(QLatin1String("exported")).toArray().first().toObject().value(
            QLatin1String("path")).toString();
        // The export has to move to another name, yet stay in the same folder.
        QVERIFY(path != folder + QStringLiteral("/keep.jpg"));
        QCOMPARE(QFileInfo(path).path(), folder);
        // The bytes must be unchanged. The size check after it would show 100 pixels on the long
        // side if the export had landed on the original.
        QCOMPARE(sha1Of(folder + QStringLiteral("/keep.jpg")), before);
        QCOMPARE(QImageReader(folder + QStringLiteral("/keep.jpg")).size(), QSize(400, 300));
    }
};

PK_TEST_CLASS(SessionImportExportTest)
#include "tst_session_importexport.moc"
