// The batch tool through the MCP server's dispatch over a real catalog:
// every step checked before any runs, all steps as one undo step, and a
// failing step leaving nothing behind.
#include "catalog/catalog.h"
#include "catalog/undostack.h"
#include "develop/settings/developsettings.h"
#include "headless/mcp/batchsteps.h"
#include "headless/mcp/toolresult.h"
#include "services/developcontroller.h"
#include "organisefixture.h"
#include "sessionfixture.h"
#include "testmain.h"

#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace pk::headless;
using pk::develop::DevelopSettings;
using pk::test::jsonObject;

namespace {

// The mean of the green channel of an image file; -1 when it cannot be read.
double meanLevel(const QString &path)
{
    const QImage image(path);
    // A null image is 0 by 0 pixels, so going on would divide zero by zero. A real mean lies
    // between 0 and 255, which keeps -1 distinct from it.
    if (image.isNull())
        return -1;
    double sum = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            sum += qGreen(image.pixel(x, y));
    }
    // The cast makes the product a double before it is formed, so a large picture cannot overflow
    // an int.
    return sum / (double(image.width()) * image.height());
}

} // namespace

// Runs batches against a fresh three-photo catalog per test and looks at the results from several
// sides: the answer's text, the undo stack, the stored develop settings, snapshots, and files on
// disk. Most argument texts carry placeholders for photo ids, which expand() fills in once the
// catalog exists. Refusals come in two kinds that the tests keep apart: those of the batch's own
// check, before a step runs, and those of a step's tool, after which the earlier steps must be
// undone.
class BatchToolTest : public QObject
{
    Q_OBJECT

private:
    // Has to outlive each setup, since their catalog files lie in its folder.
    std::unique_ptr<pk::test::SessionEnvironment> environment;
    // Numbers the setups (batch1, batch2 and so on), so no test opens a catalog left by an earlier
    // one.
    int made = 0;

    // The photos are catalog records only, without files on disk; a test that exports or writes
    // metadata must save the picture first. A failed set-up is still returned, so callers check
    // ok() before using it.
    std::unique_ptr<pk::test::SessionSetup> newSetup()
    {
        return std::make_unique<pk::test::SessionSetup>(*environment, QStringLiteral("batch%1").arg(++made), 3);
    }

    // The text with "{p1}" ... "{p3}" replaced by the setup's photo ids.
    static QString expand(const pk::test::SessionSetup &setup, QString text)
    {
        // The braces belong to the placeholder and the JSON's own braces stay: with id 7 for the
        // first photo, {"photo": {p1}} becomes {"photo": 7}. The text is a copy, so the caller's
        // string is unchanged.
        for (int i = 0; i < setup.photos.size(); ++i)
            text.replace(QStringLiteral("{p%1}").arg(i + 1), QString::number(setup.photos[i]));
        return text;
    }

    // Reads the name of the next undo through catalog_info, as a client would see it. A failed
    // call or a missing key gives an empty text.
    static QString undoText(pk::test::SessionSetup &setup)
    {
        const ToolResult info = setup.call(QStringLiteral("catalog_info"));
        return QJsonDocument::fromJson(resultText(info).toUtf8()).object().value(QLatin1String("undo")).toString();
    }

    // The index counts from zero while the placeholders count from one, so index 0 is the photo of
    // {p1}.
    static DevelopSettings stored(const pk::test::SessionSetup &setup, int index)
    {
        return setup.session.workspace()->developController()->settings(setup.photos[index]);
    }

private Q_SLOTS:
    void initTestCase()
    {
        environment = std::make_unique<pk::test::SessionEnvironment>();
        QVERIFY(environment->isValid());
    }

    void cleanupTestCase() { environment.reset(); }

    void refusedBeforeAnyStepRuns_data()
    {
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<QString>("message");

        // One message serves an empty list, a value of the wrong type and a missing key alike.
        const QString shape = QStringLiteral("\"operations\" is a list of {\"tool\": name, \"arguments\": {...}}.");
        QTest::newRow("an empty list") << QStringLiteral("{\"operations\": []}") << shape;
        QTest::newRow("a text") << QStringLiteral("{\"operations\": \"set_develop_settings\"}") << shape;
        QTest::newRow("an object") << QStringLiteral("{\"operations\": {\"tool\": \"history\"}}") << shape;
        QTest::newRow("no operations") << QStringLiteral("{\"name\": \"x\"}") << shape;
        // Taken from the batch's own list, so a newly allowed step does not change the rows below.
        const QString steps = batchSteps().join(QStringLiteral(", "));
        QTest::newRow("undo") << QStringLiteral("{\"operations\": [{\"tool\": \"undo\"}]}")
                              << QStringLiteral("Step 1: \"undo\" can't be part of a batch. Batch steps: %1.").arg(steps);
        // Step 1 is valid and would set the exposure of the first photo; the test's look at that
        // photo's settings shows that it never ran.
        QTest::newRow("batch after a valid step")
            << QStringLiteral("{\"operations\": [{\"tool\": \"set_develop_settings\", \"arguments\": {\"photos\": "
                              "{p1}, \"settings\": {\"exposure\": 1}}}, {\"tool\": \"batch\"}]}")
            << QStringLiteral("Step 2: \"batch\" can't be part of a batch. Batch steps: %1.").arg(steps);
        // The two history steps have no arguments, yet the refusal is about step 3: tool names are
        // checked across the whole list before a step runs.
        QTest::newRow("import_photos")
            << QStringLiteral("{\"operations\": [{\"tool\": \"history\"}, {\"tool\": \"history\"}, "
                              "{\"tool\": \"import_photos\"}]}")
            << QStringLiteral("Step 3: \"import_photos\" can't be part of a batch. Batch steps: %1.").arg(steps);
        QTest::newRow("search_photos") << QStringLiteral("{\"operations\": [{\"tool\": \"search_photos\"}]}")
                                       << QStringLiteral("Step 1: \"search_photos\" can't be part of a batch. "
                                                         "Batch steps: %1.").arg(steps);
        // A number in place of a step counts as a step with an empty tool name, hence the empty
        // quotes in the message.
        QTest::newRow("a step that is no object")
            << QStringLiteral("{\"operations\": [5]}")
            << QStringLiteral("Step 1: \"\" can't be part of a batch. Batch steps: %1.").arg(steps);
        QTest::newRow("a step with an extra key")
            << QStringLiteral("{\"operations\": [{\"tool\": \"history\", \"arguments\": {}, \"x\": 1}]}")
            << QStringLiteral("Unknown key \"x\" in step 1. Accepted: tool, arguments.");
        QTest::newRow("step 2 with an extra key, step 1 valid")
            << QStringLiteral("{\"operations\": [{\"tool\": \"set_develop_settings\", \"arguments\": {\"photos\": "
                              "{p1}, \"settings\": {\"exposure\": 1}}}, {\"tool\": \"history\", \"args\": {}}]}")
            << QStringLiteral("Unknown key \"args\" in step 2. Accepted: tool, arguments.");
        // The empty list is wrong too, but the unknown key is reported, so the batch's keys are
        // checked before its operations.
        QTest::newRow("an unknown key of the batch itself")
            << QStringLiteral("{\"operations\": [], \"steps\": 1}")
            << QStringLiteral("Unknown key \"steps\" in batch. Accepted: operations, name.");
    }

    void refusedBeforeAnyStepRuns()
    {
        QFETCH(QString, arguments);
        QFETCH(QString, message);
        auto setup = newSetup();
        QVERIFY2(setup->ok(), qPrintable(setup->error));
        const int before = setup->catalog()->undoStack()->count();
        const ToolResult result = setup->call(QStringLiteral("batch"), expand(*setup, arguments));
        QVERIFY(isToolError(result));
        QCOMPARE(resultText(result), message);
        QCOMPARE(setup->catalog()->undoStack()->count(), before);
        // Rows whose first step is a valid edit would leave an exposure of 1 here if that step had
        // run.
        QCOMPARE(stored(*setup, 0), DevelopSettings::defaults(false));
        // The catalog and the session each keep their own batch state, and a refused call must
        // leave neither of them open.
        QVERIFY(!setup->catalog()->isBatchOpen());
        QVERIFY(!setup->session.inBatch());
    }

    void aFailingStepUndoesTheEarlierOnes()
    {
        auto setup = newSetup();
        QVERIFY2(setup->ok(), qPrintable(setup->error));
        // Gives the undo stack a named step to return to. It edits the third photo, which the
        // failing batch does not touch, so undoing the batch must stop short of it.
        QVERIFY(!isToolError(setup->call(QStringLiteral("set_develop_settings"),
                                         expand(*setup, QStringLiteral("{\"photos\": {p3}, \"settings\": "
                                                                       "{\"clarity\": 9}, \"name\": \"Before\"}")))));
        const QString undoBefore = undoText(*setup);
        QCOMPARE(undoBefore, QStringLiteral("Before"));
        const int before = setup->catalog()->undoStack()->count();

        // An unknown preset is only found when apply_preset runs, so step 1 has already edited two
        // photos by then and really has to be rolled back.
        const ToolResult result = setup->call(
            QStringLiteral("batch"),
            expand(*setup, QStringLiteral("{\"operations\": [{\"tool\": \"set_develop_settings\", \"arguments\": "
                                          "{\"photos\": [{p1}, {p2}], \"settings\": {\"exposure\": 1}}}, "
                                          "{\"tool\": \"apply_preset\", \"arguments\": {\"photos\": {p1}, "
                                          "\"preset\": \"Nope\"}}]}")));
        QVERIFY(isToolError(result));
        QCOMPARE(resultText(result), QStringLiteral("Step 2 (apply_preset) failed, so nothing was changed: There is "
                                                    "no preset \"Nope\". list_presets shows them."));
        QCOMPARE(undoText(*setup), undoBefore);
        QCOMPARE(setup->catalog()->undoStack()->count(), before);
        QCOMPARE(stored(*setup, 0), DevelopSettings::defaults(false));
        // The rollback must also take away the history entry of step 1, not just put the settings
        // back.
        QCOMPARE(setup->session.workspace()->developController()->history(setup->photos[0]).size(), 0);
        QVERIFY(!setup->session.inBatch());
    }

    void refusalsInsideABatch_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("message");

        // Steps that pass the batch's own check but fail as tools.
        QTest::newRow("a step's bad argument value")
            << QStringLiteral("{\"tool\": \"history\", \"arguments\": {\"photo\": {p1}, \"action\": \"List\"}}")
            << QStringLiteral("Step 2 (history) failed, so nothing was changed: \"action\": \"List\" is not one of "
                              "list, go_to, snapshots, create_snapshot, apply_snapshot, delete_snapshot.");
        // The batch's check looks at the keys of a step, not at those inside its arguments; this
        // one is left to auto_tone, which takes photos and not photo.
        QTest::newRow("a step's unknown key")
            << QStringLiteral("{\"tool\": \"auto_tone\", \"arguments\": {\"photo\": {p1}}}")
            << QStringLiteral("Step 2 (auto_tone) failed, so nothing was changed: Unknown key \"photo\" in auto_tone. "
                              "Accepted: photos, white_balance.");
    }

    void refusalsInsideABatch()
    {
        QFETCH(QString, step);
        QFETCH(QString, message);
        auto setup = newSetup();
        QVERIFY2(setup->ok(), qPrintable(setup->error));
        // The row's step is spliced in before expand() runs, so placeholders inside it are
        // replaced as well. The snapshot of step 1 is something the failure has to undo.
        const ToolResult result = setup->call(
            QStringLiteral("batch"),
            expand(*setup, QStringLiteral("{\"operations\": [{\"tool\": \"history\", \"arguments\": {\"photo\": {p1}, "
                                          "\"action\": \"create_snapshot\", \"name\": \"Gone\"}}, %1]}")
                               .arg(step)));
        QVERIFY(isToolError(result));
        QCOMPARE(resultText(result), message);
        // The snapshot of step 1 went with the batch.
        QVERIFY(setup->session.workspace()->developController()->snapshots(setup->photos[0]).isEmpty());
    }

    void successIsOneUndoStep_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("undo");

        QTest::newRow("no name") << QString() << QStringLiteral("Batch");
        // A name of the wrong type is not refused; the undo step falls back to the default name.
        QTest::newRow("a name that is no text") << QStringLiteral(", \"name\": 5") << QStringLiteral("Batch");
        QTest::newRow("a name") << QStringLiteral(", \"name\": \"Morning look\"") << QStringLiteral("Morning look");
    }

    void successIsOneUndoStep()
    {
        QFETCH(QString, name);
        QFETCH(QString, undo);
        auto setup = newSetup();
        QVERIFY2(setup->ok(), qPrintable(setup->error));
        const int before = setup->catalog()->undoStack()->count();

        const QString undoBefore = undoText(*setup);
        // The copy in step 2 must see the exposure that step 1 set moments before, inside the same
        // open batch. The optional name goes in after the list, with its own leading comma.
        const QString operations = QStringLiteral(
            "{\"operations\": [{\"tool\": \"set_develop_settings\", \"arguments\": {\"photos\": [{p1}, {p2}], "
            "\"settings\": {\"exposure\": 1}}}, "
            "{\"tool\": \"copy_settings\", \"arguments\": {\"from\": {p1}, \"photos\": {p3}}}, "
            "{\"tool\": \"history\", \"arguments\": {\"photo\": {p1}, \"action\": \"create_snapshot\", "
            "\"name\": \"Bright\"}}]%1}");
        const ToolResult result = setup->call(QStringLiteral("batch"), expand(*setup, operations.arg(name)));
        QVERIFY2(!isToolError(result), qPrintable(resultText(result)));
        const QString text = resultText(result);
        // Each step's answer follows its number and tool name as indented JSON, so the text as a
        // whole is not one JSON document.
        QVERIFY2(text.startsWith(QLatin1String("Batch done as one undo step.\n1. set_develop_settings: {\n")),
                 qPrintable(text));
        QVERIFY(text.contains(QLatin1String("\n2. copy_settings: {\n")));
        QVERIFY(text.contains(QLatin1String("\n3. history: {\n")));
        QVERIFY(text.endsWith(QLatin1String("}")));
        // No step queued file work, so there is no closing summary and the text ends with the last
        // step's object.
        QVERIFY(!text.contains(QLatin1String("after_commit")));

        // Three steps over three photos add a single entry to the undo stack.
        QCOMPARE(setup->catalog()->undoStack()->count(), before + 1);
        QCOMPARE(undoText(*setup), undo);
        // The third photo can only have its exposure from copy_settings, since step 1 names the
        // first two.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(stored(*setup, i).exposure, 1.0);
        QCOMPARE(setup->session.workspace()->developController()->snapshots(setup->photos[0]).size(), 1);

        // One undo reverts every step.
        const ToolResult undone = setup->call(QStringLiteral("undo"));
        QVERIFY(!isToolError(undone));
        for (int i = 0; i < 3; ++i)
            QCOMPARE(stored(*setup, i), DevelopSettings::defaults(false));
        // The snapshot was made by the batch, so the same undo has to remove it.
        QVERIFY(setup->session.workspace()->developController()->snapshots(setup->photos[0]).isEmpty());
        QCOMPARE(undoText(*setup), undoBefore);
        // The undone batch stays on the stack and can be brought back.
        QVERIFY(setup->catalog()->undoStack()->canRedo());
    }

    // The value 7 passes the batch's check, which accepts the tool's name and the step's two keys.
    // The tool then finds no settings in it and refuses in its own words, behind the step prefix.
    void aStepRunsEveryCheckOfItsTool()
    {
        auto setup = newSetup();
        QVERIFY2(setup->ok(), qPrintable(setup->error));
        // A batch step of the list runs every check of its tool: a step that
        // names no photo fails the batch.
        const ToolResult result = setup->call(
            QStringLiteral("batch"), QStringLiteral("{\"operations\": [{\"tool\": \"set_develop_settings\", "
                                                    "\"arguments\": 7}]}"));
        QVERIFY(isToolError(result));
        QCOMPARE(resultText(result),
                 QStringLiteral("Step 1 (set_develop_settings) failed, so nothing was changed: \"settings\" is "
                                "required: a develop settings object such as {\"exposure\": 0.3, \"toneCurve\": "
                                "{\"lights\": 10}}."));
    }

    void fileWorkRunsAfterTheCommit()
    {
        auto setup = newSetup();
        QVERIFY2(setup->ok(), qPrintable(setup->error));
        // The set-up records this folder in the catalog without making it, and QImage::save() does
        // not create folders.
        QVERIFY(QDir().mkpath(setup->folder + QStringLiteral("/pictures")));
        // A flat grey of 60 leaves much room to brighten, so the effect of the exposure shows up
        // clearly in the mean.
        QImage grey(64, 48, QImage::Format_RGB32);
        grey.fill(qRgb(60, 60, 60));
        QVERIFY(grey.save(setup->photoPath(0), "JPEG", 95));
        const QString out = setup->folder + QStringLiteral("/out");

        // The export of step 2 sees the exposure of step 1: it ran after the
        // batch's edits were stored.
        const ToolResult result = setup->call(
            QStringLiteral("batch"),
            expand(*setup, QStringLiteral("{\"operations\": [{\"tool\": \"set_develop_settings\", \"arguments\": "
                                          "{\"photos\": {p1}, \"settings\": {\"exposure\": 2}}}, "
                                          "{\"tool\": \"export_photos\", \"arguments\": {\"photos\": {p1}, "
                                          "\"spec\": {\"folder\": \"%1\"}}}]}")
                               .arg(out)));
        QVERIFY2(!isToolError(result), qPrintable(resultText(result)));
        const QString text = resultText(result);
        QVERIFY(text.startsWith(QLatin1String("Batch done as one undo step.\n1. set_develop_settings: {\n")));
        // While the batch is open the export only reports that it is queued; its real result comes
        // in the summary after the last step.
        QVERIFY(text.contains(QLatin1String("\n2. export_photos: {\n    \"queued\": \"export of 1 photo(s) with 1 "
                                            "preset(s), after the batch's edits are stored\"\n}\n{\n")));
        // Cuts the summary off the end of the text. The pattern found is the closing brace of the
        // last step followed by the opening brace of the summary; skipping three characters (line
        // break, brace, line break) leaves the text starting at the summary's own brace.
        const QJsonObject data =
            QJsonDocument::fromJson(text.mid(text.lastIndexOf(QLatin1String("\n}\n{\n")) + 3).toUtf8()).object();
        const QJsonArray afterCommit = data.value(QLatin1String("after_commit")).toArray();
        QCOMPARE(afterCommit.size(), 1);
        QCOMPARE(afterCommit.first().toObject().value(QLatin1String("count")).toInt(), 1);
        // The note appears only when file work had problems, so its absence is part of the
        // success.
        QVERIFY(!data.contains(QLatin1String("note")));
        const QString exported = out + QStringLiteral("/IMG_1.jpg");
        QVERIFY(QFileInfo::exists(exported));
        // The source averages about 60, so the export must exceed about 100. JPEG rounding alone
        // cannot bridge 40 levels, so an export made from the unedited settings would fail here.
        QVERIFY2(meanLevel(exported) > meanLevel(setup->photoPath(0)) + 40,
                 qPrintable(QStringLiteral("%1 against %2").arg(meanLevel(exported)).arg(meanLevel(setup->photoPath(0)))));
        QCOMPARE(undoText(*setup), QStringLiteral("Batch"));
        // The queue must be empty once the call returns, with the export run and taken off it.
        QCOMPARE(pk::headless::SessionTestAccess::queued(setup->session), 0);
    }

    void metadataIsWrittenAfterTheCommit()
    {
        // Fails instead of skipping, so a machine without exiftool cannot pass the run with this
        // check left out.
        if (pk::test::exiftoolPath().isEmpty())
            QFAIL("exiftool is not installed (scripts/install-deps.sh installs it)");
        auto setup = newSetup();
        QVERIFY2(setup->ok(), qPrintable(setup->error));
        QVERIFY(QDir().mkpath(setup->folder + QStringLiteral("/pictures")));
        QImage grey(64, 48, QImage::Format_RGB32);
        grey.fill(qRgb(60, 60, 60));
        // The rating is read back from this very file, so it must exist before the batch runs.
        QVERIFY(grey.save(setup->photoPath(0), "JPEG", 95));

        // The metadata write of step 2 sees the rating of step 1: it ran after
        // the batch's edits were stored.
        const ToolResult result = setup->call(
            QStringLiteral("batch"),
            expand(*setup, QStringLiteral("{\"operations\": [{\"tool\": \"set_metadata\", \"arguments\": "
                                          "{\"photos\": {p1}, \"rating\": 4}}, "
                                          "{\"tool\": \"write_metadata\", \"arguments\": {\"photos\": {p1}}}]}")));
        QVERIFY2(!isToolError(result), qPrintable(resultText(result)));
        const QString text = resultText(result);
        QVERIFY2(text.contains(QLatin1String("\n2. write_metadata: {\n    \"queued\": \"metadata of 1 photo(s), after "
                                             "the batch's edits are stored\"\n}\n")),
                 qPrintable(text));
        const QJsonObject data =
            QJsonDocument::fromJson(text.mid(text.lastIndexOf(QLatin1String("\n}\n{\n")) + 3).toUtf8()).object();
        const QJsonArray afterCommit = data.value(QLatin1String("after_commit")).toArray();
        QCOMPARE(afterCommit.size(), 1);
        QVERIFY2(!afterCommit.first().toObject().contains(QLatin1String("error")), qPrintable(text));
        QVERIFY(!data.contains(QLatin1String("note")));
        // The set-up gave the first photo a rating of 1, so a 4 in the file can only come from
        // step 1. Reading it with exiftool checks the file itself, not the catalog's view of it.
        QCOMPARE(pk::test::exiftoolTags(setup->photoPath(0), {QStringLiteral("XMP:Rating")})
                     .value(QLatin1String("XMP:Rating"))
                     .toInt(),
                 4);
        QCOMPARE(undoText(*setup), QStringLiteral("Batch"));
    }

    void failedFileWorkKeepsTheEdits()
    {
        auto setup = newSetup();
        QVERIFY2(setup->ok(), qPrintable(setup->error));
        // IMG_2.jpg has no file: its export fails after the commit.
        const ToolResult result = setup->call(
            QStringLiteral("batch"),
            expand(*setup, QStringLiteral("{\"name\": \"Edit and export\", \"operations\": [{\"tool\": "
                                          "\"set_develop_settings\", \"arguments\": {\"photos\": {p2}, "
                                          "\"settings\": {\"exposure\": 1}}}, {\"tool\": \"export_photos\", "
                                          "\"arguments\": {\"photos\": {p2}, \"spec\": {\"folder\": \"%1\"}}}]}")
                               .arg(setup->folder + QStringLiteral("/out"))));
        // The call counts as a success although the export fails: the edits are already committed
        // by then, and the trouble is reported in the summary.
        QVERIFY2(!isToolError(result), qPrintable(resultText(result)));
        const QString text = resultText(result);
        const QJsonObject data =
            QJsonDocument::fromJson(text.mid(text.lastIndexOf(QLatin1String("\n}\n{\n")) + 3).toUtf8()).object();
        QCOMPARE(data.value(QLatin1String("note")).toString(),
                 QStringLiteral("The edits were stored, but writing files had problems."));
        const QJsonObject entry = data.value(QLatin1String("after_commit")).toArray().first().toObject();
        // Only the start is compared; the rest of the message gives the reason.
        QVERIFY2(entry.value(QLatin1String("error")).toString().startsWith(QLatin1String("Nothing was exported. ")),
                 qPrintable(text));
        // Index 1 is the photo of {p2}, whose edit must survive the failed export.
        QCOMPARE(stored(*setup, 1).exposure, 1.0);
        QCOMPARE(undoText(*setup), QStringLiteral("Edit and export"));
    }

    void aFailingStepDropsTheQueuedExport()
    {
        auto setup = newSetup();
        QVERIFY2(setup->ok(), qPrintable(setup->error));
        const QString out = setup->folder + QStringLiteral("/never");
        // The export in step 1 is accepted and queued. Step 2 passes the batch's check and fails
        // only when it runs, because the photo has no step 99 in its history.
        const ToolResult result = setup->call(
            QStringLiteral("batch"),
            expand(*setup, QStringLiteral("{\"operations\": [{\"tool\": \"export_photos\", \"arguments\": "
                                          "{\"photos\": {p1}, \"spec\": {\"folder\": \"%1\"}}}, "
                                          "{\"tool\": \"history\", \"arguments\": {\"photo\": {p1}, "
                                          "\"action\": \"go_to\", \"step\": 99}}]}")
                               .arg(out)));
        QVERIFY(isToolError(result));
        // The expected message holds the photo's id, so it goes through expand() like the
        // arguments.
        QCOMPARE(resultText(result),
                 expand(*setup, QStringLiteral("Step 2 (history) failed, so nothing was changed: Photo {p1} has no "
                                               "history step 99.")));
        // The folder is not made by the test, so finding it would mean that the export had run in
        // spite of the failure.
        QVERIFY(!QFileInfo::exists(out));
        // A failing batch has to empty the queue as well as undo its edits.
        QCOMPARE(pk::headless::SessionTestAccess::queued(setup->session), 0);
    }

    void needsACatalog()
    {
        // A bare session without the usual set-up, so no catalog is open.
        Session session;
        McpServer server(&session);
        const ToolResult result =
            server.callTool(QStringLiteral("batch"), jsonObject(QStringLiteral("{\"operations\": [{\"tool\": "
                                                                               "\"history\"}]}")));
        QVERIFY(isToolError(result));
        // Compares with the session's own refusal, so the batch must pass on those words without a
        // step prefix, though its one step is an allowed one.
        QCOMPARE(resultText(result), session.requireCatalog().error);
    }
};

PK_TEST_CLASS(BatchToolTest)
#include "tst_batchtool.moc"
