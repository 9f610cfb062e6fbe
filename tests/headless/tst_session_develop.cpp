// The develop-settings tools over a real catalog, real JPEG and DNG files,
// the real develop controller, render service and preset files: reading
// settings, merging them, presets, copied groups, automatic tone and the
// preset list, each through the MCP server's dispatch.
#include "catalog/catalog.h"
#include "catalog/photorecord.h"
#include "catalog/undostack.h"
#include "develop/settings/changetitles.h"
#include "develop/settings/developsettings.h"
#include "develop/settings/settingskeys.h"
#include "dngwriter.h"
#include "headless/mcp/toolresult.h"
#include "services/developcontroller.h"
#include "services/jsonpresetstore.h"
#include "services/presetstore.h"
#include "sessionfixture.h"
#include "testmain.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QTest>

using namespace pk::headless;
using pk::develop::DevelopSettings;
using pk::test::checkedDataOf;
using pk::test::jsonObject;

namespace {

// Gives the value as JSON text without whitespace, so that a test can compare a nested object with
// one plain string.
QString compactJson(const QJsonValue &value)
{
    // QJsonDocument takes an object or an array at its top level, so the value travels inside a
    // one-element array whose brackets are then cut off: [{"processVersion":1}] becomes
    // {"processVersion":1}. This relies on the compact format, which puts no line breaks around
    // the brackets.
    return QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
}

// A JPEG of `width` x `height` whose brightness runs from `low` to `high`
// across, with a coloured band, so that automatic tone has something to
// measure.
bool writeJpeg(const QString &path, int width, int height, int low, int high)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int x = 0; x < width; ++x) {
        // Multiplying before dividing keeps the integer ramp smooth. With width 96, low 10 and
        // high 120, x = 0 gives 10, x = 47 gives 10 + 5170 / 95 = 64 and x = 95 gives 120. The
        // qMax keeps a picture one pixel wide from dividing by zero.
        const int level = low + (high - low) * x / qMax(1, width - 1);
        // Green is nine tenths and blue eight tenths of red, so a level of 120 becomes (120, 108,
        // 96): a warm cast rather than a neutral grey.
        for (int y = 0; y < height; ++y)
            image.setPixel(x, y, qRgb(level, level * 9 / 10, level * 8 / 10));
    }
    QPainter painter(&image);
    // For a height of 64 the band starts at row 21 and is 10 rows high. With low 10 and high 120
    // its colour is (30, 60, 20), so green leads there while red leads in the ramp.
    painter.fillRect(0, height / 3, width, height / 6, QColor(low + 20, high / 2, low + 10));
    // The painter has to let go of the image before it is saved; it would otherwise still be
    // active on it during the save.
    painter.end();
    // The result is false when the file can't be written, for example because its folder is
    // missing, so callers have to check it.
    return image.save(path, "JPEG", 90);
}

} // namespace

// Tests of the develop tools that share one environment but no catalog contents: each test
// function, and each row of a data-driven one, asks newSetup for a setup of its own. Most tests
// call a tool by name, check the JSON it answers, and then read the develop controller and the
// undo stack to see whether the catalog agrees with the answer.
class SessionDevelopTest : public QObject
{
    Q_OBJECT

private:
    // Lives from initTestCase to cleanupTestCase. newSetup dereferences it without a check, so it
    // must exist before any test body runs.
    std::unique_ptr<pk::test::SessionEnvironment> environment;
    // Counts the setups made so far and is not reset between tests, so each setup gets a name of
    // its own: develop1, develop2 and so on.
    int made = 0;

    // Makes a setup with the given number of photo records. A setup that failed is returned as
    // well, which is why each test checks ok() first and prints the setup's error.
    std::unique_ptr<pk::test::SessionSetup> newSetup(int photos)
    {
        return std::make_unique<pk::test::SessionSetup>(*environment, QStringLiteral("develop%1").arg(++made), photos);
    }

    // Reads a photo's settings from the develop controller rather than from a tool's answer, so a
    // tool that reports a change it did not store is caught. The index counts from 0: index 0 is
    // IMG_1.jpg.
    static DevelopSettings stored(const pk::test::SessionSetup &setup, int index)
    {
        return setup.session.workspace()->developController()->settings(setup.photos.at(index));
    }

    // Tests compare this with a count taken just before the call under test, so steps that setting
    // up may have left on the stack don't matter.
    static int undoCount(const pk::test::SessionSetup &setup) { return setup.catalog()->undoStack()->count(); }

    // Real JPEG files for the setup's photos, IMG_1.jpg and on, each a
    // little darker than the one before.
    static bool writePhotoFiles(const pk::test::SessionSetup &setup, int count)
    {
        // Saving an image does not create folders, so the picture folder has to exist first.
        // mkpath also succeeds when it is already there.
        QDir().mkpath(setup.folder + QStringLiteral("/pictures"));
        for (int i = 0; i < count; ++i) {
            // The ramp shifts with the index: photo 0 runs from 10 to 120 and photo 24 from 34 to
            // 192, so automatic tone meets a different picture each time. The first file that
            // can't be written ends the loop.
            if (!writeJpeg(setup.photoPath(i), 96, 64, 10 + i, 120 + 3 * i))
                return false;
        }
        return true;
    }

    // Adds a photo record for a file in the setup's picture folder.
    static pk::catalog::PhotoId addRecord(pk::test::SessionSetup &setup, const QString &fileName, bool raw)
    {
        pk::catalog::PhotoRecord record;
        record.folderId = setup.catalog()->ensureFolder(setup.folder + QStringLiteral("/pictures"));
        record.fileName = fileName;
        // Takes what follows the last dot, in capitals: RAW_1.dng gives DNG.
        record.fileType = fileName.section(QLatin1Char('.'), -1).toUpper();
        // The caller states the kind; it is not worked out from the file name. Which develop
        // defaults the photo gets depends on it.
        record.isRaw = raw;
        // The same 96 x 64 that writePhotoFiles and writeRaw give their pictures, so record and
        // file agree.
        record.width = 96;
        record.height = 64;
        // The record can be added without a file on disk, and some tests do just that. Callers
        // treat an id of 0 as a failure.
        return setup.catalog()->addPhoto(record);
    }

    // Writes a small DNG file whose pixels come from a function of the position, the raw
    // counterpart of writeJpeg.
    static bool writeRaw(const QString &path)
    {
        pk::test::DngSpec spec;
        spec.width = 96;
        spec.height = 64;
        spec.fill([](int x, int y) {
            // Rises from 0.05 at the left edge to 0.55 at x = 95. The largest value of the picture
            // is green in the lower half, 0.55 * 1.1 = 0.605, so nothing reaches 1.0.
            const double level = 0.05 + 0.5 * x / 95.0;
            // Green changes from below red to above it at row 32, half way down, while blue stays
            // at 0.7 of red. The two halves therefore differ in colour as well as the columns in
            // brightness.
            return std::array<double, 3>{level, level * (y < 32 ? 0.9 : 1.1), level * 0.7};
        });
        return pk::test::writeDng(path, spec);
    }

private Q_SLOTS:
    // Qt Test runs this once before the first test and runs no test when it fails, so the tests
    // can take a valid environment for granted.
    void initTestCase()
    {
        environment = std::make_unique<pk::test::SessionEnvironment>();
        QVERIFY(environment->isValid());
    }

    // Runs once after the last test. By then each setup is gone, since it is a local of its test,
    // so nothing still refers to the environment.
    void cleanupTestCase() { environment.reset(); }

    // Reads the settings of one JPEG and one raw photo, neither of them edited, with and without
    // "all", and then finds the raw photo again by a search.
    void getSettingsOfUneditedPhotos()
    {
        auto setup = newSetup(1);
        QVERIFY2(setup->ok(), qPrintable(setup->error));
        // Just a record: this test writes no picture files, so the tool has to answer from the
        // catalog.
        const pk::catalog::PhotoId raw = addRecord(*setup, QStringLiteral("RAW_1.dng"), true);
        QVERIFY(raw != 0);
        const QString note = QStringLiteral(
            "Only values that differ from the defaults are listed (\"all\": true lists every value).");

        const QJsonObject jpeg = checkedDataOf(
            setup->call(QStringLiteral("get_develop_settings"), QStringLiteral("{\"photo\": %1}").arg(setup->photos[0])));
        QCOMPARE(jpeg.value(QLatin1String("has_adjustments")), QJsonValue(false));
        // processVersion is listed even for a photo that has nothing but defaults, so "no edits"
        // shows as this one key and not as an empty object.
        QCOMPARE(compactJson(jpeg.value(QLatin1String("settings"))), QStringLiteral("{\"processVersion\":1}"));
        QCOMPARE(jpeg.value(QLatin1String("note")).toString(), note);
        QCOMPARE(jpeg.value(QLatin1String("file_name")).toString(), QStringLiteral("IMG_1.jpg"));
        QCOMPARE(jpeg.value(QLatin1String("is_raw")), QJsonValue(false));

        // "all" that is no boolean counts as false.
        const QJsonObject yes = checkedDataOf(setup->call(QStringLiteral("get_develop_settings"),
                                                  QStringLiteral("{\"photo\": %1, \"all\": \"yes\"}").arg(setup->photos[0])));
        QCOMPARE(yes.value(QLatin1String("settings")), jpeg.value(QLatin1String("settings")));
        QCOMPARE(yes.value(QLatin1String("note")).toString(), note);

        const QJsonObject all = checkedDataOf(setup->call(QStringLiteral("get_develop_settings"),
                                                  QStringLiteral("{\"photo\": %1, \"all\": true}").arg(setup->photos[0])));
        // The note explains why values are left out. With every value listed it would be wrong, so
        // it has to be absent.
        QVERIFY(!all.contains(QLatin1String("note")));
        QCOMPARE(all.value(QLatin1String("settings")).toObject(), DevelopSettings().toSparseJson(0xFFFF));

        // A raw file without edits has its kind's defaults: no adjustments,
        // yet the values that differ from the plain defaults are listed.
        const QJsonObject rawData = checkedDataOf(
            setup->call(QStringLiteral("get_develop_settings"), QStringLiteral("{\"photo\": %1}").arg(raw)));
        QCOMPARE(rawData.value(QLatin1String("has_adjustments")), QJsonValue(false));
        QCOMPARE(rawData.value(QLatin1String("settings")).toObject(), DevelopSettings::defaults(true).toJson());
        // Makes the comparison above mean something: if the raw defaults equalled the plain ones,
        // one key would be left and a tool that ignored the photo's kind would pass.
        QVERIFY(rawData.value(QLatin1String("settings")).toObject().size() > 1);

        // A search spec describes the first photo the search yields.
        const QJsonObject searched = checkedDataOf(setup->call(QStringLiteral("get_develop_settings"),
                                                       QStringLiteral("{\"photo\": {\"file_name\": \"RAW\"}}")));
        // The other record is IMG_1.jpg, so "RAW" in the file name can match just the raw photo.
        QCOMPARE(searched.value(QLatin1String("photo")).toInteger(), raw);
    }

    // Each row is a call that must fail, with the exact text of its error. Several rows contain
    // two mistakes, or one mistake next to valid arguments, to pin down the order of the checks.
    void setSettingsRefusals_data()
    {
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<QString>("message");

        const QString required = QStringLiteral("\"settings\" is required: a develop settings object such as "
                                                "{\"exposure\": 0.3, \"toneCurve\": {\"lights\": 10}}.");
        // A missing object and one of the wrong type get the same message, which also shows the
        // caller what a valid object looks like.
        QTest::newRow("settings absent") << QStringLiteral("{\"photos\": 1}") << required;
        QTest::newRow("settings given as a list") << QStringLiteral("{\"photos\": 1, \"settings\": []}") << required;
        // An explicit null is not the same as leaving the key out: "replace" may be absent, but
        // when it is given it must be a boolean.
        QTest::newRow("replace null")
            << QStringLiteral("{\"photos\": 1, \"settings\": {}, \"replace\": null}")
            << QStringLiteral("\"replace\" must be true or false.");
        // Text is not converted to a boolean. This is stricter than "all" in get_develop_settings,
        // where a value that is no boolean counts as false.
        QTest::newRow("replace as text")
            << QStringLiteral("{\"photos\": 1, \"settings\": {}, \"replace\": \"true\"}")
            << QStringLiteral("\"replace\" must be true or false.");
        // Both the photo id and the exposure are bad here; the exposure message shows that the
        // values are checked before any photo is looked up.
        QTest::newRow("settings checked before the photos")
            << QStringLiteral("{\"photos\": 999999, \"settings\": {\"exposure\": 9}}")
            << QStringLiteral("exposure: 9 is out of range (-5 to 5)");
        // Keys are matched by exact case. The valid "settings" is present too, so the stray
        // "Settings" is the one thing left to refuse.
        QTest::newRow("unknown key of the tool")
            << QStringLiteral("{\"photos\": 1, \"settings\": {}, \"Settings\": {}}")
            << QStringLiteral("Unknown key \"Settings\" in set_develop_settings. Accepted: photos, settings, replace, "
                              "name.");
        // An empty settings object is valid, so this call gets past the settings check and fails
        // at the photo lookup.
        QTest::newRow("a bad photo") << QStringLiteral("{\"photos\": 999999, \"settings\": {}}")
                                     << QStringLiteral("There is no photo with id 999999 in the catalog.");
    }

    void setSettingsRefusals()
    {
        QFETCH(QString, arguments);
        QFETCH(QString, message);
        auto setup = newSetup(1);
        QVERIFY2(setup->ok(), qPrintable(setup->error));
        const int before = undoCount(*setup);
        const ToolResult result = setup->call(QStringLiteral("set_develop_settings"), arguments);
        QVERIFY(isToolError(result));
        QCOMPARE(resultText(result), message);
        // A refused call must not leave an undo step behind.
        QCOMPARE(undoCount(*setup), before);
    }

    // Settings errors are gathered and reported together, one line for each bad key, instead of
    // stopping at the first.
    void twoUnknownKeysGiveTwoLines()
    {
        auto setup = newSetup(1);
        QVERIFY2(setup->ok(), qPrintable(setup->error));
        // The photo does not exist: the settings are checked before any photo.
        const ToolResult result = setup->call(QStringLiteral("set_develop_settings"),
                                              QStringLiteral("{\"photos\": 424242, \"settings\": {\"bogus\": 1, "
                                                             "\"exposure\": 0.5, \"shine\": true}}"));
        QVERIFY(isToolError(result));
        const QStringList lines = resultText(result).split(QLatin1Char('\n'));
        // Three keys are given but exposure is valid, so two lines remain.
        QCOMPARE(lines.size(), 2);
        // Just the start of the line is compared, so the list of accepted keys can grow without
        // changing this test.
        QVERIFY2(lines.at(0).startsWith(QLatin1String("bogus: unknown key (accepted: ")), qPrintable(lines.at(0)));
        QVERIFY2(lines.at(1).startsWith(QLatin1String("shine: unknown key (accepted: ")), qPrintable(lines.at(1)));
        // The valid exposure of 0.5 must not end up on the setup's own photo either.
        QCOMPARE(stored(*setup, 0), DevelopSettings::defaults(false));
    }

    // An empty settings object is a valid request without effect: the call succeeds, answers with
    // a note, and leaves history, undo stack and stored settings as they were.
    void emptySettingsChangeNothing()
    {
        auto setup = newSetup(2);
        QVERIFY2(setup->ok(), qPrintable(setup->error));
        const int before = undoCount(*setup);
        const QString note = QStringLiteral("The photos already had these settings; nothing was changed.");

        const QJsonObject one = checkedDataOf(setup->call(
            QStringLiteral("set_develop_settings"),
            QStringLiteral("{\"photos\": %1, \"settings\": {}}").arg(setup->photos[0])));
        // The fallback of -1 matters: with the usual 0, an answer that lacks "changed" would pass
        // as "nothing changed".
        QCOMPARE(one.value(QLatin1String("changed")).toInt(-1), 0);
        QCOMPARE(one.value(QLatin1String("note")).toString(), note);
        QCOMPARE(compactJson(one.value(QLatin1String("settings"))), QStringLiteral("{\"processVersion\":1}"));
        // "photos" lists the photos that were changed, not the ones that were asked for, so it is
        // empty here.
        QCOMPARE(one.value(QLatin1String("photos")).toArray(), QJsonArray());
        // With no name given and no change to describe, the step gets this general title. It is in
        // the answer although no undo step is made.
        QCOMPARE(one.value(QLatin1String("step")).toString(), QStringLiteral("Develop Settings"));

        // With several photos only the count and the note answer.
        const QJsonObject two = checkedDataOf(setup->call(
            QStringLiteral("set_develop_settings"),
            QStringLiteral("{\"photos\": [%1, %2], \"settings\": {}}").arg(setup->photos[0]).arg(setup->photos[1])));
        QCOMPARE(two.value(QLatin1String("changed")).toInt(-1), 0);
        QCOMPARE(two.value(QLatin1String("note")).toString(), note);
        // The answer for one photo above carries the resulting settings; with two photos they are
        // left out.
        QVERIFY(!two.contains(QLatin1String("settings")));
        QCOMPARE(setup->session.workspace()->developController()->history(setup->photos[0]).size(), 0);
        QCOMPARE(undoCount(*setup), before);
        QCOMPARE(stored(*setup, 0), DevelopSettings::defaults(false));
    }

    // The name column holds JSON source text, which is why the names carry their own quotes. The
    // second column says whether the tool has to make up the step's name itself.
    void setSettingsIsOneUndoStep_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("automatic");

        // "undefined" is no JSON but a mark for the test body, which then leaves the "name" key
        // out.
        QTest::newRow("no name: the first change's description") << QStringLiteral("undefined") << true;
        QTest::newRow("blank name: the first change's description") << QStringLiteral("\"   \"") << true;
        // A name of the wrong type is ignored as if it were absent; it is not refused the way a
        // wrong "replace" is.
        QTest::newRow("a name that is no text") << QStringLiteral("7") << true;
        QTest::newRow("a name, trimmed") << QStringLiteral("\"  Brighter  \"") << false;
    }

    // Follows one change to three photos through its whole life: the answer, the single undo step,
    // each photo's history, the same call repeated, and the undo.
    void setSettingsIsOneUndoStep()
    {
        QFETCH(QString, name);
        QFETCH(bool, automatic);
        auto setup = newSetup(3);
        QVERIFY2(setup->ok(), qPrintable(setup->error));
        const int before = undoCount(*setup);

        QJsonObject arguments = jsonObject(QStringLiteral("{\"settings\": {\"exposure\": 0.5, \"toneCurve\": "
                                                          "{\"lights\": 10}}}"));
        arguments.insert(QStringLiteral("photos"), idsJson(setup->photos));
        if (name != QLatin1String("undefined"))
            arguments.insert(QStringLiteral("name"), pk::test::jsonValue(name));
        const QJsonObject data = checkedDataOf(setup->server.callTool(QStringLiteral("set_develop_settings"), arguments));

        DevelopSettings expected;
        expected.exposure = 0.5;
        expected.toneCurve.lights = 10;
        // The made-up name must be the description of the change from the defaults to the new
        // settings, so the test asks describeChange for it instead of spelling out the text.
        const QString step = automatic ? pk::develop::describeChange(DevelopSettings(), expected)
                                       : QStringLiteral("Brighter");
        // If the description were empty, an empty step name would satisfy the comparisons below.
        QVERIFY(!step.isEmpty());
        QCOMPARE(data.value(QLatin1String("changed")).toInt(), 3);
        QCOMPARE(data.value(QLatin1String("step")).toString(), step);
        QCOMPARE(data.value(QLatin1String("photos")).toArray(), idsJson(setup->photos));
        QVERIFY(!data.contains(QLatin1String("note")));
        QVERIFY(!data.contains(QLatin1String("settings")));
        // Three photos changed, yet the stack grows by one, so the user takes the whole call back
        // at once.
        QCOMPARE(undoCount(*setup), before + 1);
        QCOMPARE(setup->catalog()->undoStack()->undoText(), step);
        // The undo step is shared but the history is kept per photo, so each of the three has one
        // entry of its own under the same step name.
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(stored(*setup, i), expected);
            const auto history = setup->session.workspace()->developController()->history(setup->photos[i]);
            QCOMPARE(history.size(), 1);
            QCOMPARE(history.first().stepName, step);
        }

        // The same settings again store nothing and make no history step.
        const QJsonObject again = checkedDataOf(setup->server.callTool(QStringLiteral("set_develop_settings"), arguments));
        QCOMPARE(again.value(QLatin1String("changed")).toInt(-1), 0);
        QCOMPARE(setup->session.workspace()->developController()->history(setup->photos[0]).size(), 1);

        // A repeated call that stores nothing must not add an empty step, or the next undo would
        // appear to do nothing.
        QCOMPARE(undoCount(*setup), before + 1);

        // One undo has to bring back all three photos, which shows that the single step covers the
        // whole call.
        QVERIFY(setup->catalog()->undoStack()->undo());
        for (int i = 0; i < 3; ++i)
            QCOMPARE(stored(*setup, i), DevelopSettings::defaults(false));
    }

    // Shows that "replace" starts from the defaults of each photo's own kind, so one call gives a
    // JPEG and a raw photo different results.
    void replaceResetsToTheKindsDefaults()
    {
        auto setup = newSetup(2);
        QVERIFY2(setup->ok(), qPrintable(setup->error));
        const pk::catalog::PhotoId raw = addRecord(*setup, QStringLiteral("RAW_2.dng"), true);
        QVERIFY(raw != 0);
        // Gives both photos a contrast of 20 first, so that the later replace has a value to
        // clear.
        QJsonObject warm = jsonObject(QStringLiteral("{\"settings\": {\"contrast\": 20}}"));
        warm.insert(QStringLiteral("photos"), QJsonArray{setup->photos[0], raw});
        QCOMPARE(checkedDataOf(setup->server.callTool(QStringLiteral("set_develop_settings"), warm))
                     .value(QLatin1String("changed")).toInt(), 2);

        // Replace with one value: every other value returns to the default
        // of the photo's kind; the untouched photo 2 already had them.
        QJsonObject replace = jsonObject(QStringLiteral("{\"settings\": {\"clarity\": 5}, \"replace\": true}"));
        replace.insert(QStringLiteral("photos"), QJsonArray{setup->photos[0], raw});
        QCOMPARE(checkedDataOf(setup->server.callTool(QStringLiteral("set_develop_settings"), replace))
                     .value(QLatin1String("changed")).toInt(), 2);
        // The expected settings are the kind's defaults plus clarity 5. They compare equal only if
        // the contrast of 20 is gone.
        DevelopSettings jpeg = DevelopSettings::defaults(false);
        jpeg.clarity = 5;
        DevelopSettings rawExpected = DevelopSettings::defaults(true);
        rawExpected.clarity = 5;
        QCOMPARE(stored(*setup, 0), jpeg);
        QCOMPARE(setup->session.workspace()->developController()->settings(raw), rawExpected);

        // No settings with "replace" is a plain reset. Compare emptySettingsChangeNothing, where
        // the same empty object without "replace" has no effect.
        QJsonObject reset = jsonObject(QStringLiteral("{\"settings\": {}, \"replace\": true}"));
        reset.insert(QStringLiteral("photos"), idsJson(setup->photos));
        const QJsonObject data = checkedDataOf(setup->server.callTool(QStringLiteral("set_develop_settings"), reset));
        // Two photos are named but one is counted: photos[1] was not touched before, so a reset
        // gives it what it already has.
        QCOMPARE(data.value(QLatin1String("changed")).toInt(), 1);
        QCOMPARE(data.value(QLatin1String("photos")).toArray(), QJsonArray{setup->photos[0]});
        QCOMPARE(stored(*setup, 0), DevelopSettings::defaults(false));
        // A photo that the reset did not alter gets no history entry either.
        QCOMPARE(setup->session.workspace()->developController()->history(setup->photos[1]).size(), 0);
    }

    void thousandPhotosAreOneUndoStep()
    {
        // Starts without photos; the records are added in bulk below.
        auto setup = newSetup(0);
        QVERIFY2(setup->ok(), qPrintable(setup->error));
        QList<pk::catalog::PhotoRecord> records;
        const qint64 folder = setup->catalog()->ensureFolder(setup->folder + QStringLiteral("/many"));
        // These records have no files behind them, so changing settings has to work without
        // reading a picture.
        for (int i = 0; i < 1000; ++i) {
            pk::catalog::PhotoRecord record;
            record.folderId = folder;
            record.fileName = QStringLiteral("M_%1.jpg").arg(i);
            record.fileType = QStringLiteral("JPG");
            records.append(record);
        }
        const pk::catalog::PhotoIds ids = setup->catalog()->addPhotos(records);
        QCOMPARE(ids.size(), 1000);
        // Taken after the photos were added, so any steps that adding them made are not counted.
        const int before = undoCount(*setup);

        QJsonObject arguments = jsonObject(QStringLiteral("{\"settings\": {\"vibrance\": 15}}"));
        arguments.insert(QStringLiteral("photos"), idsJson(ids));
        const QJsonObject data = checkedDataOf(setup->server.callTool(QStringLiteral("set_develop_settings"), arguments));
        QCOMPARE(data.value(QLatin1String("changed")).toInt(), 1000);
        // The list of ids is capped; the count is not.
        QCOMPARE(data.value(QLatin1String("photos")).toArray(), idsJson(ids.mid(0, 200)));
        QCOMPARE(undoCount(*setup), before + 1);
        // Samples the first, a middle and the last photo. Two of them lie beyond the 200 ids that
        // the answer lists.
        for (const pk::catalog::PhotoId id : {ids.first(), ids.at(499), ids.last()})
            QCOMPARE(setup->session.workspace()->developController()->history(id).size(), 1);

        QVERIFY(setup->catalog()->undoStack()->undo());
        // Index 777 is outside the 200 listed ids, so this shows that undo covers the whole set
        // and not just the part in the answer.
        QCOMPARE(setup->session.workspace()->developController()->settings(ids.at(777)).vibrance, 0.0);
    }

    // Covers how a preset is found, by exact id or by name and group, and what happens to values
    // outside their ranges.
    void applyPresetFindsAndClamps()
    {
        auto setup = newSetup(2);
        QVERIFY2(setup->ok(), qPrintable(setup->error));
        // Presets are saved through the workspace's own store, the one that apply_preset searches.
        pk::services::JsonPresetStore *store = setup->session.workspace()->presetStore()->developPresets();
        // Real preset files, one with numbers beyond their ranges.
        const QString tooBright = store->save(QStringLiteral("Mine"), QStringLiteral("Too Bright"),
                                              jsonObject(QStringLiteral("{\"exposure\": 9, \"contrast\": -300}")));
        // save returns the new preset's id, or an empty string with the reason in lastError. It
        // accepts exposure 9 as it stands; the limits come into play when the preset is applied.
        QVERIFY2(!tooBright.isEmpty(), qPrintable(store->lastError()));
        // A second preset of the same name in another group, so that the name alone does not tell
        // which one is meant.
        QVERIFY(!store->save(QStringLiteral("Other"), QStringLiteral("Too Bright"),
                             jsonObject(QStringLiteral("{\"exposure\": 1}")))
                     .isEmpty());

        // An exact id wins whatever "group" says.
        QJsonObject arguments{{QStringLiteral("photos"), setup->photos[0]},
                              {QStringLiteral("preset"), tooBright},
                              {QStringLiteral("group"), QStringLiteral("No Such Group")}};
        const QJsonObject data = checkedDataOf(setup->server.callTool(QStringLiteral("apply_preset"), arguments));
        QCOMPARE(data.value(QLatin1String("changed")).toInt(), 1);
        QCOMPARE(data.value(QLatin1String("step")).toString(), QStringLiteral("Preset: Too Bright"));
        // The answer tells the preset's real group, Mine, and not the group that the call passed.
        QCOMPARE(data.value(QLatin1String("preset")).toObject(),
                 jsonObject(QStringLiteral("{\"group\": \"Mine\", \"id\": \"%1\", \"name\": \"Too Bright\"}")
                                .arg(tooBright)));
        // Takes the limits from the key table, so the test follows when a range changes.
        const auto &exposure = pk::develop::keyRow(pk::develop::globalKeys, &DevelopSettings::exposure);
        const auto &contrast = pk::develop::keyRow(pk::develop::globalKeys, &DevelopSettings::contrast);
        // An exposure of 9 ends at the maximum here, whereas set_develop_settings refuses the same
        // 9 with an error. A preset is applied as far as possible, and so the contrast of -300
        // ends at its minimum.
        QCOMPARE(stored(*setup, 0).exposure, exposure.maximum);
        QCOMPARE(stored(*setup, 0).contrast, contrast.minimum);
        QCOMPARE(setup->catalog()->undoStack()->undoText(), QStringLiteral("Preset: Too Bright"));

        // A name with a group narrows the search; letter case is ignored.
        const QJsonObject other = checkedDataOf(setup->call(
            QStringLiteral("apply_preset"),
            QStringLiteral("{\"photos\": %1, \"preset\": \" too bright \", \"group\": \"OTHER\"}").arg(setup->photos[1])));
        QCOMPARE(other.value(QLatin1String("preset")).toObject().value(QLatin1String("group")).toString(),
                 QStringLiteral("Other"));
        // An exposure of 1 can only come from the preset in Other; the one in Mine would have
        // given the maximum. The spaces around the name did not matter either.
        QCOMPARE(stored(*setup, 1).exposure, 1.0);
    }

    void applyPresetRefusals_data()
    {
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<QString>("message");

        // One message for a missing, a blank and a non-text preset: a name made of spaces counts
        // as none.
        const QString required = QStringLiteral("\"preset\" is required: a preset's name or id (list_presets shows them).");
        QTest::newRow("no preset") << QStringLiteral("{\"photos\": 1}") << required;
        QTest::newRow("blank preset") << QStringLiteral("{\"photos\": 1, \"preset\": \"  \"}") << required;
        QTest::newRow("a preset that is no text") << QStringLiteral("{\"photos\": 1, \"preset\": 5}") << required;
        QTest::newRow("unknown preset")
            << QStringLiteral("{\"photos\": 1, \"preset\": \"Nope\"}")
            << QStringLiteral("There is no preset \"Nope\". list_presets shows them.");
        // A group that is given limits the search, and the message then names it, so the caller
        // sees where the tool looked.
        QTest::newRow("a name in another group")
            << QStringLiteral("{\"photos\": 1, \"preset\": \"Too Bright\", \"group\": \"Color\"}")
            << QStringLiteral("There is no preset \"Too Bright\" in group \"Color\". list_presets shows them.");
        // Preset and photo are both unknown; the preset is reported, so it is looked up first.
        QTest::newRow("the preset is checked before the photos")
            << QStringLiteral("{\"photos\": 99999, \"preset\": \"Nope\"}")
            << QStringLiteral("There is no preset \"Nope\". list_presets shows them.");
    }

    void applyPresetRefusals()
    {
        QFETCH(QString, arguments);
        QFETCH(QString, message);
        auto setup = newSetup(1);
        QVERIFY2(setup->ok(), qPrintable(setup->error));
        const ToolResult result = setup->call(QStringLiteral("apply_preset"), arguments);
        QVERIFY(isToolError(result));
        QCOMPARE(resultText(result), message);
    }

    // Finds a built-in preset by its name in capitals and checks that its settings reach the
    // photo.
    void builtinPresetByName()
    {
        auto setup = newSetup(1);
        QVERIFY2(setup->ok(), qPrintable(setup->error));
        const pk::services::Preset first =
            setup->session.workspace()->presetStore()->developPresets()->presets().first();
        // Relies on the store listing a built-in preset first, and fails here if that changes.
        QVERIFY(first.builtin);
        const QJsonObject data = checkedDataOf(setup->call(
            QStringLiteral("apply_preset"),
            QStringLiteral("{\"photos\": %1, \"preset\": \"%2\"}").arg(setup->photos[0]).arg(first.name.toUpper())));
        QCOMPARE(data.value(QLatin1String("preset")).toObject().value(QLatin1String("id")).toString(), first.id);
        // The expected settings are worked out from the preset itself on top of the defaults, so
        // the test does not depend on what the first preset contains.
        QCOMPARE(stored(*setup, 0), DevelopSettings::applyJson(DevelopSettings(), first.settings, nullptr, true));
    }

    // Checks which groups are copied when none are named, and that "all" lifts that limit.
    void copySettingsKeepsCropMasksAndSpots()
    {
        auto setup = newSetup(3);
        QVERIFY2(setup->ok(), qPrintable(setup->error));
        pk::services::DevelopController *controller = setup->session.workspace()->developController();
        // Exposure belongs to a group that is copied without being asked for; crop and spots
        // belong to groups that are not. One source thus shows both sides.
        DevelopSettings source;
        source.exposure = 1.25;
        source.crop.enabled = true;
        source.crop.left = 0.1;
        source.spots.append(pk::develop::Spot{});
        source.spots.first().id = QStringLiteral("s1");
        // setSettings returns how many photos it changed, which confirms the starting point before
        // the tool is called.
        QCOMPARE(controller->setSettings({setup->photos[0]}, source, QStringLiteral("Setup")), 1);
        DevelopSettings target;
        target.crop.enabled = true;
        // Source and target crop differ in different fields, left at 0.1 against right at 0.8, so
        // a crop that was copied by mistake would show.
        target.crop.right = 0.8;
        QCOMPARE(controller->setSettings({setup->photos[1], setup->photos[2]}, target, QStringLiteral("Setup")), 2);

        // "photos" may hold "from": it is dropped from the targets.
        const QJsonObject data = checkedDataOf(setup->call(
            QStringLiteral("copy_settings"),
            QStringLiteral("{\"from\": %1, \"photos\": [%1, %2]}").arg(setup->photos[0]).arg(setup->photos[1])));
        // Two photos were named, but one is the source itself, which leaves one to change.
        QCOMPARE(data.value(QLatin1String("changed")).toInt(), 1);
        QCOMPARE(data.value(QLatin1String("from")).toInteger(), setup->photos[0]);
        QCOMPARE(data.value(QLatin1String("step")).toString(), QStringLiteral("Copy Settings"));
        QVERIFY(!data.contains(QLatin1String("settings")));
        const QJsonArray groups = data.value(QLatin1String("groups")).toArray();
        // Of the 16 groups, crop, masks and spots stay out unless they are asked for: 16 - 3 = 13.
        QCOMPARE(groups.size(), 13);
        QCOMPARE(groups.first().toString(), QStringLiteral("White Balance"));
        QVERIFY(!groups.contains(QStringLiteral("Crop")));
        QCOMPARE(stored(*setup, 1).exposure, 1.25);
        // The target keeps the crop it had, rather than getting the source's crop or the default.
        QCOMPARE(stored(*setup, 1).crop, target.crop);
        QVERIFY(stored(*setup, 1).spots.isEmpty());
        // The source was also in "photos", so check that it came through unchanged.
        QCOMPARE(stored(*setup, 0), source);

        // "all" copies every group, crop and spots included.
        const QJsonObject all = checkedDataOf(setup->call(
            QStringLiteral("copy_settings"),
            QStringLiteral("{\"from\": %1, \"photos\": %2, \"groups\": \"all\"}")
                .arg(setup->photos[0])
                .arg(setup->photos[2])));
        QCOMPARE(all.value(QLatin1String("groups")).toArray().size(), 16);
        // The whole settings are equal, so the target's own right edge of 0.8 is gone too: a
        // copied group replaces the old one and is not mixed with it.
        QCOMPARE(stored(*setup, 2), source);
    }

    // The ids are not known until a setup exists, so the rows use "{p1}" to "{p3}" in their place,
    // and the test body puts in the numbers.
    void copySettingsRefusals_data()
    {
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<QString>("message");

        QTest::newRow("no from") << QStringLiteral("{\"photos\": \"{p2}\"}")
                                 << QStringLiteral("\"from\" is required: the photo whose settings are copied.");
        QTest::newRow("from names several photos")
            << QStringLiteral("{\"from\": [\"{p1}\", \"{p2}\"], \"photos\": \"{p3}\"}")
            << QStringLiteral("\"from\" must name one photo.");
        // IMG matches the three photos of the setup. A search is fine for "from" as long as it
        // yields a single photo.
        QTest::newRow("from as a search that finds several")
            << QStringLiteral("{\"from\": {\"file_name\": \"IMG\"}, \"photos\": \"{p3}\"}")
            << QStringLiteral("\"from\" must name one photo.");
        QTest::newRow("from names no photo") << QStringLiteral("{\"from\": 999999, \"photos\": \"{p3}\"}")
                                             << QStringLiteral("There is no photo with id 999999 in the catalog.");
        // A single group may be given as plain text, so "bogus" is judged as a group name and not
        // refused for its type.
        QTest::newRow("bogus group")
            << QStringLiteral("{\"from\": \"{p1}\", \"photos\": \"{p2}\", \"groups\": \"bogus\"}")
            << QStringLiteral("\"bogus\" is not a settings group. Accepted: all, white_balance, basic_tone, presence, "
                              "tone_curve, treatment, hsl, color_grading, sharpening, noise_reduction, "
                              "lens_corrections, transform, crop, effects, calibration, masks, spots.");
        // The photo id is wrong as well; the message about "groups" shows that groups come first.
        QTest::newRow("groups checked before the photos")
            << QStringLiteral("{\"from\": \"{p1}\", \"photos\": 999999, \"groups\": 5}")
            << QStringLiteral("\"groups\" must be a list of: all, white_balance, basic_tone, presence, tone_curve, "
                              "treatment, hsl, color_grading, sharpening, noise_reduction, lens_corrections, "
                              "transform, crop, effects, calibration, masks, spots.");
        // Once "from" is dropped from the list nothing is left, even though the source is named
        // twice.
        QTest::newRow("photos holding only from")
            << QStringLiteral("{\"from\": \"{p1}\", \"photos\": [\"{p1}\", \"{p1}\"]}")
            << QStringLiteral("\"photos\" must name at least one photo other than \"from\".");
        // An empty list gets a message of its own, different from that of a list which held
        // nothing but the source.
        QTest::newRow("photos that name nothing") << QStringLiteral("{\"from\": \"{p1}\", \"photos\": []}")
                                                  << QStringLiteral("No photo was named.");
    }

    void copySettingsRefusals()
    {
        QFETCH(QString, arguments);
        QFETCH(QString, message);
        auto setup = newSetup(3);
        QVERIFY2(setup->ok(), qPrintable(setup->error));
        // The quotes are replaced along with the mark, so the JSON ends up with a number: with an
        // id of 7, "{p1}" becomes 7 and not "7".
        for (int i = 0; i < 3; ++i)
            arguments.replace(QStringLiteral("\"{p%1}\"").arg(i + 1), QString::number(setup->photos[i]));
        const int before = undoCount(*setup);
        const ToolResult result = setup->call(QStringLiteral("copy_settings"), arguments);
        QVERIFY(isToolError(result));
        QCOMPARE(resultText(result), message);
        QCOMPARE(undoCount(*setup), before);
    }

    // Runs automatic tone on real files and checks that the limit on the detailed results does not
    // limit the work done.
    void autoToneStoresEveryReadablePhoto()
    {
        // 25 photos, because the answer details at most 20 and the rest must still be stored.
        auto setup = newSetup(25);
        QVERIFY2(setup->ok(), qPrintable(setup->error));
        QVERIFY(writePhotoFiles(*setup, 25));
        const QJsonObject data = checkedDataOf(setup->server.callTool(
            QStringLiteral("auto_tone"), QJsonObject{{QStringLiteral("photos"), idsJson(setup->photos)}}));
        QCOMPARE(data.value(QLatin1String("changed")).toInt(), 25);
        QCOMPARE(data.value(QLatin1String("photos")).toArray(), idsJson(setup->photos));
        QCOMPARE(data.value(QLatin1String("step")).toString(), QStringLiteral("Auto Tone"));
        QVERIFY(!data.contains(QLatin1String("unreadable")));
        QVERIFY(!data.contains(QLatin1String("settings")));
        const QJsonArray results = data.value(QLatin1String("results")).toArray();
        // Details stop at 20, while "changed" and "photos" above cover the full 25.
        QCOMPARE(results.size(), 20);
        const QJsonObject first = results.first().toObject();
        QCOMPARE(first.value(QLatin1String("photo")).toInteger(), setup->photos[0]);
        // Compares the reported settings with the stored ones, so the answer can't show values
        // that were computed but not saved.
        QCOMPARE(first.value(QLatin1String("settings")).toObject(), stored(*setup, 0).toJson());
        QCOMPARE(first.value(QLatin1String("change")).toString(),
                 pk::develop::describeChange(DevelopSettings(), stored(*setup, 0)));
        QCOMPARE(setup->catalog()->undoStack()->undoText(), QStringLiteral("Auto Tone"));
        // Without "white_balance" the white balance stays as shot. Photo 24 is the last one and
        // lies beyond the 20 that are detailed.
        QCOMPARE(stored(*setup, 24).whiteBalance, pk::develop::WhiteBalanceMode::AsShot);
    }

    // Mixes readable and unreadable photos: the readable ones are changed and the others named,
    // and the call fails when none can be read.
    void autoToneWithUnreadablePhotos()
    {
        auto setup = newSetup(3);
        QVERIFY2(setup->ok(), qPrintable(setup->error));
        // Writes IMG_1.jpg and also creates the picture folder, which the two files written below
        // need.
        QVERIFY(writePhotoFiles(*setup, 1));
        // IMG_2.jpg is missing; IMG_3.jpg is no picture at all.
        QFile broken(setup->photoPath(2));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("not a jpeg");
        // Closing writes out the buffered bytes, so the tool finds the file with its bad content
        // and not an empty one.
        broken.close();
        // A real DNG among them is read like the JPEG.
        QVERIFY(writeRaw(setup->folder + QStringLiteral("/pictures/RAW_1.dng")));
        const pk::catalog::PhotoId raw = addRecord(*setup, QStringLiteral("RAW_1.dng"), true);
        QVERIFY(raw != 0);

        QJsonObject arguments{{QStringLiteral("photos"), idsJson(setup->photos + pk::catalog::PhotoIds{raw})},
                              {QStringLiteral("white_balance"), true}};
        const QJsonObject data = checkedDataOf(setup->server.callTool(QStringLiteral("auto_tone"), arguments));
        // Unreadable photos are listed by file name, in the order of the request, whether the file
        // is missing or can't be decoded.
        QCOMPARE(data.value(QLatin1String("unreadable")).toArray(),
                 (QJsonArray{QStringLiteral("IMG_2.jpg"), QStringLiteral("IMG_3.jpg")}));
        // Four photos less the two unreadable ones; the failures did not stop the raw photo at the
        // end of the list.
        QCOMPARE(data.value(QLatin1String("changed")).toInt(), 2);
        QCOMPARE(data.value(QLatin1String("results")).toArray().size(), 2);
        QCOMPARE(data.value(QLatin1String("step")).toString(), QStringLiteral("Auto Tone and White Balance"));
        QCOMPARE(setup->catalog()->undoStack()->undoText(), QStringLiteral("Auto Tone and White Balance"));
        const DevelopSettings jpeg = stored(*setup, 0);
        QCOMPARE(jpeg.whiteBalance, pk::develop::WhiteBalanceMode::Auto);
        const DevelopSettings rawSettings = setup->session.workspace()->developController()->settings(raw);
        QCOMPARE(rawSettings.whiteBalance, pk::develop::WhiteBalanceMode::Auto);
        // Automatic white balance depends on the picture, so the test checks that the temperature
        // is within bounds instead of expecting one number.
        QVERIFY(rawSettings.temperature >= 2000 && rawSettings.temperature <= 50000);
        // A photo that could not be read keeps its defaults, although the same call changed
        // others.
        QCOMPARE(stored(*setup, 1), DevelopSettings::defaults(false));

        // Nothing readable at all fails and changes nothing.
        const int before = undoCount(*setup);
        const ToolResult none = setup->server.callTool(
            QStringLiteral("auto_tone"),
            QJsonObject{{QStringLiteral("photos"), QJsonArray{setup->photos[1], setup->photos[2]}}});
        // With some photos readable, the unreadable ones are just part of the answer; with none
        // readable the whole call becomes an error.
        QVERIFY(isToolError(none));
        QCOMPARE(resultText(none), QStringLiteral("The photo could not be read: IMG_2.jpg, IMG_3.jpg."));
        QCOMPARE(undoCount(*setup), before);
    }

    void autoToneRefusals_data()
    {
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<QString>("message");

        // The photo id is unknown too, so the message shows that the flag is checked before the
        // photos.
        QTest::newRow("white_balance yes") << QStringLiteral("{\"photos\": 999999, \"white_balance\": \"yes\"}")
                                           << QStringLiteral("\"white_balance\" must be true or false.");
        QTest::newRow("white_balance null") << QStringLiteral("{\"photos\": 1, \"white_balance\": null}")
                                            << QStringLiteral("\"white_balance\" must be true or false.");
        // "photos" has no default such as the whole catalog: leaving it out is an error.
        QTest::newRow("no photos") << QStringLiteral("{}")
                                   << QStringLiteral("\"photos\" is required: an id, a path, a list of those, or a "
                                                     "search spec such as {\"rating\": {\">=\": 4}}.");
    }

    void autoToneRefusals()
    {
        QFETCH(QString, arguments);
        QFETCH(QString, message);
        auto setup = newSetup(1);
        QVERIFY2(setup->ok(), qPrintable(setup->error));
        const ToolResult result = setup->call(QStringLiteral("auto_tone"), arguments);
        QVERIFY(isToolError(result));
        QCOMPARE(resultText(result), message);
    }

    // Checks the export side of list_presets: the order of the built-in presets, when their
    // settings are shown, and how the setting keys are spelled.
    void listExportPresets()
    {
        auto setup = newSetup(0);
        QVERIFY2(setup->ok(), qPrintable(setup->error));
        const QJsonObject data =
            checkedDataOf(setup->call(QStringLiteral("list_presets"), QStringLiteral("{\"kind\": \"export\"}")));
        QCOMPARE(data.value(QLatin1String("kind")).toString(), QStringLiteral("export"));
        const QJsonArray presets = data.value(QLatin1String("presets")).toArray();
        const QStringList firstIds{"builtin.export.full-size-jpeg", "builtin.export.web-2048-px",
                                   "builtin.export.email-1200-px", "builtin.export.16-bit-tiff",
                                   "builtin.export.original"};
        // More presets may follow these five, and the check also keeps the loop below inside the
        // array.
        QVERIFY(presets.size() >= firstIds.size());
        for (int i = 0; i < firstIds.size(); ++i) {
            const QJsonObject entry = presets.at(i).toObject();
            QCOMPARE(entry.value(QLatin1String("id")).toString(), firstIds.at(i));
            QCOMPARE(entry.value(QLatin1String("group")).toString(), QStringLiteral("Orlenta Presets"));
            QCOMPARE(entry.value(QLatin1String("builtin")), QJsonValue(true));
            // Settings are left out unless "include_settings" asks for them.
            QVERIFY(!entry.contains(QLatin1String("settings")));
        }

        const QJsonObject detailed = checkedDataOf(setup->call(
            QStringLiteral("list_presets"), QStringLiteral("{\"kind\": \"export\", \"include_settings\": true, "
                                                           "\"group\": \"orlenta presets\"}")));
        // Stays empty when no preset has the wanted name; the first check below then fails, with 0
        // instead of 82.
        QJsonObject web;
        for (const QJsonValue &entry : detailed.value(QLatin1String("presets")).toArray()) {
            if (entry.toObject().value(QLatin1String("name")).toString() == QLatin1String("Web 2048 px"))
                web = entry.toObject().value(QLatin1String("settings")).toObject();
        }
        QCOMPARE(web.value(QLatin1String("quality")).toInt(), 82);
        QCOMPARE(web.value(QLatin1String("resize")).toString(), QStringLiteral("long_edge"));
        QCOMPARE(web.value(QLatin1String("resize_long_edge")).toInt(), 2048);
        QCOMPARE(web.value(QLatin1String("sharpen_for")).toString(), QStringLiteral("screen"));
        QCOMPARE(web.value(QLatin1String("dpi")).toInt(), 72);
        // Every key is in snake case, the nested watermark's too.
        QVERIFY(web.contains(QLatin1String("name_template")));
        // Looks for the camel case spelling as well, to catch a key that is written in both forms.
        QVERIFY(!web.contains(QLatin1String("nameTemplate")));
    }

    // A row with an empty message expects a list of develop presets; any other row expects that
    // message as an error.
    void listDevelopPresets_data()
    {
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<QString>("message");

        // The kind is matched by exact case, unlike group and preset names.
        QTest::newRow("kind Export") << QStringLiteral("{\"kind\": \"Export\"}")
                                     << QStringLiteral("\"kind\" must be \"develop\" or \"export\".");
        QTest::newRow("kind print") << QStringLiteral("{\"kind\": \"print\"}")
                                    << QStringLiteral("\"kind\" must be \"develop\" or \"export\".");
        // A kind that is no text counts as absent and gives the default, whereas an unknown word
        // is refused.
        QTest::newRow("kind 5 lists develop presets") << QStringLiteral("{\"kind\": 5}") << QString();
        QTest::newRow("no kind lists develop presets") << QStringLiteral("{}") << QString();
    }

    void listDevelopPresets()
    {
        QFETCH(QString, arguments);
        QFETCH(QString, message);
        auto setup = newSetup(0);
        QVERIFY2(setup->ok(), qPrintable(setup->error));
        const ToolResult result = setup->call(QStringLiteral("list_presets"), arguments);
        // Ends the rows that expect an error here; the checks below read a successful answer.
        if (!message.isEmpty()) {
            QVERIFY(isToolError(result));
            QCOMPARE(resultText(result), message);
            return;
        }
        const QJsonObject data = checkedDataOf(result);
        QCOMPARE(data.value(QLatin1String("kind")).toString(), QStringLiteral("develop"));
        const QJsonArray presets = data.value(QLatin1String("presets")).toArray();
        // The expected number comes from the store itself, so adding a built-in preset does not
        // break the test.
        QCOMPARE(presets.size(), setup->session.workspace()->presetStore()->developPresets()->presets().size());
        QVERIFY(presets.first().toObject().value(QLatin1String("id")).toString().startsWith(QLatin1String("builtin.")));
    }

    // Saves one preset and lists it by its group, without and with its settings.
    void listPresetsByGroupWithSettings()
    {
        auto setup = newSetup(0);
        QVERIFY2(setup->ok(), qPrintable(setup->error));
        pk::services::JsonPresetStore *store = setup->session.workspace()->presetStore()->developPresets();
        const QJsonObject settings = jsonObject(QStringLiteral("{\"exposure\": 0.7, \"clarity\": 12}"));
        const QString id = store->save(QStringLiteral("My Looks"), QStringLiteral("Bright"), settings);
        QVERIFY2(!id.isEmpty(), qPrintable(store->lastError()));

        const QJsonObject data = checkedDataOf(setup->call(QStringLiteral("list_presets"),
                                                    QStringLiteral("{\"group\": \"MY LOOKS\", \"include_settings\": 1}")));
        // Comparing the whole array proves three things: the group matched in another letter case,
        // no other preset came along, and "include_settings": 1 did not count as true, since no
        // "settings" key is there.
        QCOMPARE(data.value(QLatin1String("presets")).toArray(),
                 (QJsonArray{QJsonObject{{QStringLiteral("id"), id},
                                         {QStringLiteral("group"), QStringLiteral("My Looks")},
                                         {QStringLiteral("name"), QStringLiteral("Bright")},
                                         {QStringLiteral("builtin"), false}}}));
        const QJsonObject withSettings = checkedDataOf(setup->call(
            QStringLiteral("list_presets"), QStringLiteral("{\"group\": \"my looks\", \"include_settings\": true}")));
        const QJsonObject listed = withSettings.value(QLatin1String("presets")).toArray().first().toObject();
        // The settings come back just as they were saved, two keys, without being filled up with
        // defaults.
        QCOMPARE(listed.value(QLatin1String("settings")).toObject(), settings);
    }

    // Most rows pass arguments that are incomplete or wrong on purpose, so a tool that checked its
    // arguments first would answer with another message.
    void toolsNeedACatalog_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("arguments");

        QTest::newRow("set_develop_settings") << QStringLiteral("set_develop_settings") << QStringLiteral("{}");
        QTest::newRow("apply_preset") << QStringLiteral("apply_preset") << QStringLiteral("{}");
        QTest::newRow("copy_settings") << QStringLiteral("copy_settings") << QStringLiteral("{}");
        QTest::newRow("auto_tone") << QStringLiteral("auto_tone") << QStringLiteral("{}");
        QTest::newRow("list_presets") << QStringLiteral("list_presets") << QStringLiteral("{\"kind\": \"x\"}");
        QTest::newRow("get_develop_settings") << QStringLiteral("get_develop_settings") << QStringLiteral("{\"photo\": 1}");
        QTest::newRow("history") << QStringLiteral("history") << QStringLiteral("{\"action\": \"x\"}");
    }

    void toolsNeedACatalog()
    {
        QFETCH(QString, tool);
        QFETCH(QString, arguments);
        // A session of its own on which no catalog is opened, instead of one from newSetup.
        Session session;
        // Asks the session for its own error, so the test holds the tools to that exact text
        // without repeating it.
        const Session::Result none = session.requireCatalog();
        // The server is given a pointer to the session. Declared after it, the server is destroyed
        // first and does not outlive what it points to.
        McpServer server(&session);
        const ToolResult result = server.callTool(tool, jsonObject(arguments));
        QVERIFY(isToolError(result));
        // The session's own check comes first, before the argument checks;
        // get_develop_settings has the selection report it.
        QCOMPARE(resultText(result), none.error);
    }
};

PK_TEST_CLASS(SessionDevelopTest)
#include "tst_session_develop.moc"
