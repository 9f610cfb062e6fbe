// The one tool table: the tool list, the input schemas, the batch steps and
// the dispatch all come from its rows, and a call that lacks a required key
// gets the tool's own message before the tool runs.
#include "catalog/undostack.h"
#include "headless/mcp/batchsteps.h"
#include "headless/mcp/mcpserver.h"
#include "headless/mcp/tooltable.h"
#include "headless/session/acceptedkeys.h"
#include "sessionfixture.h"
#include "testmain.h"

#include <QJsonArray>
#include <QSet>
#include <QTest>

using namespace pk::headless;
using pk::test::jsonObject;

namespace {

// The message says "photos" even where the missing key is "photo": get_photo, get_develop_settings
// and history expect this text too. Texts are compared whole, so a change of wording in the tool
// has to be made here as well.
const char *const kNeedPhotos = "\"photos\" is required: an id, a path, a list of those, or a search spec such as "
                            "{\"rating\": {\">=\": 4}}.";
const char *const kNeedImage = "\"photo\" is required: a photo id, or the path of a photo or image file.";
const char *const kNeedSettings = "\"settings\" is required: a develop settings object such as {\"exposure\": 0.3, "
                              "\"toneCurve\": {\"lights\": 10}}.";
const char *const kNeedPreset = "\"preset\" is required: a preset's name or id (list_presets shows them).";
const char *const kNeedFrom = "\"from\" is required: the photo whose settings are copied.";
const char *const kNeedPaths = "\"paths\" is required: the files and folders to import.";

// One required key left out of a call whose other arguments would make the
// tool fail otherwise, or do something, if it ran.
struct MissingCase
{
    // The tool and key name the data row and, joined with a dot, form the entry that the coverage
    // test looks up. The arguments are JSON text handed to the fixture as they stand, and the
    // message is the full expected answer.
    const char *tool;
    const char *key;
    const char *arguments;
    const char *message;
};

// A row leaves out one required key and supplies the tool's others, so the message can only be
// about that key. set_develop_settings therefore has two rows: one without photos, whose exposure
// of 99 must not be what gets reported, and one with photos but no settings.
const MissingCase kMissingCases[] = {
    {"new_catalog", "path", "{}",
     "\"path\" is required: where to create the catalog, e.g. D:/Photos/Trip.pkcat."},
    {"import_photos", "paths", "{\"mode\": \"copy\"}", kNeedPaths},
    {"get_photo", "photo", "{}", kNeedPhotos},
    {"set_metadata", "photos", "{\"rating\": 9}", kNeedPhotos},
    {"get_develop_settings", "photo", "{\"all\": \"yes\"}", kNeedPhotos},
    {"set_develop_settings", "photos", "{\"settings\": {\"exposure\": 99}}", kNeedPhotos},
    {"set_develop_settings", "settings", "{\"photos\": 1}", kNeedSettings},
    {"auto_tone", "photos", "{\"white_balance\": \"yes\"}", kNeedPhotos},
    {"apply_preset", "photos", "{\"preset\": \"No Such Preset\"}", kNeedPhotos},
    {"apply_preset", "preset", "{\"photos\": 1}", kNeedPreset},
    {"copy_settings", "from", "{\"photos\": 1}", kNeedFrom},
    {"copy_settings", "photos", "{\"from\": 1, \"groups\": [\"nope\"]}", kNeedPhotos},
    {"history", "photo", "{\"action\": \"nope\"}", kNeedPhotos},
    {"render_image", "photo", "{\"max_size\": 1}", kNeedImage},
    {"histogram", "photo", "{\"bins\": 7}", kNeedImage},
    {"export_photos", "photos", "{}", kNeedPhotos},
    {"virtual_copy", "photos", "{\"name\": \"Copy\"}", kNeedPhotos},
    {"remove_photos", "photos", "{}", kNeedPhotos},
    {"write_metadata", "photos", "{}", kNeedPhotos},
    {"batch", "operations", "{\"name\": \"Batch\"}",
     "\"operations\" is a list of {\"tool\": name, \"arguments\": {...}}."},
};

// Both required keys left out: the tool names the one it reads first, and
// every tool reads its photo selection last.
const MissingCase kBothMissing[] = {
    {"set_develop_settings", "photos and settings", "{\"name\": \"Step\"}", kNeedSettings},
    {"apply_preset", "photos and preset", "{\"group\": \"User\"}", kNeedPreset},
    {"copy_settings", "from and photos", "{\"groups\": [\"all\"]}", kNeedFrom},
};

// Keeps the order of the table, which matters because the tools/list answer is compared with it as
// a list, not as a set.
QStringList rowNames()
{
    QStringList names;
    for (const ToolRow &row : toolRows())
        names.append(QLatin1String(row.name));
    return names;
}

} // namespace

// The tests look at the table from two sides: what the server publishes and dispatches, and what a
// call gets back when a key is missing. Sessions are made per test or per data row, so only the
// environment and the name counter are shared between them.
class ToolTableTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the other tests. A failed check here makes Qt Test skip them, so they can
    // use m_environment without testing it for null.
    void initTestCase()
    {
        m_environment = std::make_unique<pk::test::SessionEnvironment>();
        QVERIFY(m_environment->isValid());
    }

    // Asks the server for its list once, then walks the reply and the table side by side by index,
    // comparing the published schema, the lookup functions and the batch list with the same row.
    void listSchemasBatchAndDispatchComeFromTheRows()
    {
        Session session;
        // The server is given the session's address, so the session is declared first and is
        // destroyed last.
        McpServer server(&session);
        const QByteArray reply =
            server.handleMessage(QByteArrayLiteral(R"({"jsonrpc": "2.0", "id": 1, "method": "tools/list"})"));
        // A missing or mistyped level of the reply turns into an empty object or array, so a bad
        // answer ends as an empty list that fails the next comparison.
        const QJsonArray tools =
            QJsonDocument::fromJson(reply).object().value(QLatin1String("result")).toObject().value(
                QLatin1String("tools")).toArray();
        QStringList listed;
        for (const QJsonValue &tool : tools)
            listed.append(tool.toObject().value(QLatin1String("name")).toString());
        // This has to pass before the loop below, which uses an index into the reply to pick the
        // table row; a failed comparison leaves the test here.
        QCOMPARE(listed, rowNames());
        QCOMPARE(toolNames(), rowNames());
        QCOMPARE(rowNames().size(), 26);
        // The set drops duplicates, so 26 distinct names out of 26 rows means that no name occurs
        // twice. Adding a tool changes both numbers.
        QCOMPARE(QSet<QString>(listed.begin(), listed.end()).size(), 26);

        QStringList steps;
        for (qsizetype i = 0; i < tools.size(); ++i) {
            const ToolRow &row = toolRows().at(i);
            const QString name = QLatin1String(row.name);
            const QJsonObject schema = tools.at(i).toObject().value(QLatin1String("inputSchema")).toObject();
            // QJsonObject::keys() returns sorted names, so a sorted copy is compared. The row
            // itself keeps its order, which the acceptedKeys() check further down relies on.
            QStringList accepted = row.keys;
            accepted.sort();
            QCOMPARE(schema.value(QLatin1String("properties")).toObject().keys(), accepted);
            QStringList required;
            for (const RequiredKey &key : row.required) {
                required.append(QLatin1String(key.key));
                // A required key that the row does not accept could not be supplied by any valid
                // call.
                QVERIFY2(row.keys.contains(QLatin1String(key.key)), qPrintable(name));
            }
            // The order of the required keys counts here. A schema without a "required" entry
            // reads as an empty list, which fits a row that requires nothing.
            QCOMPARE(schema.value(QLatin1String("required")).toVariant().toStringList(), required);
            QVERIFY2(row.handler, qPrintable(name));
            // Compares addresses: the lookup must return the table's own row, not an equal copy.
            QCOMPARE(findToolRow(name), &row);
            QCOMPARE(acceptedKeys(name), row.keys);
            if (row.batch != BatchUse::Refused)
                steps.append(name);
        }
        const QStringList batch = batchSteps();
        // Compared as sets, because the batch steps may be listed in another order than the rows.
        QCOMPARE(QSet<QString>(steps.begin(), steps.end()), QSet<QString>(batch.begin(), batch.end()));
        QVERIFY(!findToolRow(QStringLiteral("nope")));
        QVERIFY(!findToolRow(QStringLiteral("Catalog_Info")));
    }

    // Every name of the table dispatches: without a catalog each tool runs
    // and answers something other than the unknown-tool message, and a name
    // outside the table answers only that.
    void dispatchKnowsExactlyTheTableNames()
    {
        Session session;
        McpServer server(&session);
        for (const QString &name : rowNames()) {
            if (name == QLatin1String("open_catalog") || name == QLatin1String("new_catalog"))
                continue; // they would make catalogs in the working folder
            // Empty arguments are enough, since a complaint about the catalog or a missing key
            // also shows that the name was found.
            const QString text = resultText(server.callTool(name, {}));
            QVERIFY2(!text.startsWith(QStringLiteral("Unknown tool")), qPrintable(name));
        }
        QCOMPARE(resultText(server.callTool(QStringLiteral("nope"), {})), QStringLiteral("Unknown tool: nope"));
        // "batch" is a tool and "Batch" is not: names match by exact case, and the answer repeats
        // the name as it was sent.
        QCOMPARE(resultText(server.callTool(QStringLiteral("Batch"), {})), QStringLiteral("Unknown tool: Batch"));
    }

    void missingRequiredKeyGetsTheToolsOwnMessage_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<QString>("message");
        // The label is built from the row, for example "get_photo without photo", so a failure
        // names the tool and key.
        for (const MissingCase &one : kMissingCases)
            QTest::addRow("%s without %s", one.tool, one.key)
                << QString::fromLatin1(one.tool) << QString::fromLatin1(one.arguments)
                << QString::fromUtf8(one.message);
        // Here the key field holds words for the label only, as in "copy_settings without from and
        // photos". That is why these rows stay out of the coverage test.
        for (const MissingCase &one : kBothMissing)
            QTest::addRow("%s without %s", one.tool, one.key)
                << QString::fromLatin1(one.tool) << QString::fromLatin1(one.arguments)
                << QString::fromUtf8(one.message);
    }

    void missingRequiredKeyGetsTheToolsOwnMessage()
    {
        QFETCH(QString, tool);
        QFETCH(QString, arguments);
        QFETCH(QString, message);
        // The counter gives the data rows different names, missing1, missing2 and so on, so that
        // one row's setup does not meet what an earlier one left in the shared environment.
        pk::test::SessionSetup setup(*m_environment, QStringLiteral("missing%1").arg(++m_made), 2);
        QVERIFY2(setup.ok(), qPrintable(setup.error));
        // Taken before the call, so the later comparison does not depend on how many photos the
        // fixture makes.
        const int photos = setup.catalog()->photoCount();
        const ToolResult result = setup.call(tool, arguments);
        QVERIFY(isToolError(result));
        QCOMPARE(resultText(result), message);
        // Nothing ran: no photo came or went, and no undo step was made.
        QCOMPARE(setup.catalog()->photoCount(), photos);
        // This relies on the setup itself leaving no undo step behind.
        QVERIFY(!setup.catalog()->undoStack()->canUndo());
    }

    // The cases above cover every required key of every row, and nothing else.
    void everyRequiredKeyHasACase()
    {
        // Entries look like "batch.operations". Set equality works both ways: a new required key
        // without a case fails, and so does a case whose key is no longer required.
        QSet<QString> required;
        for (const ToolRow &row : toolRows()) {
            for (const RequiredKey &key : row.required)
                required.insert(QLatin1String(row.name) + QLatin1Char('.') + QLatin1String(key.key));
        }
        QSet<QString> covered;
        for (const MissingCase &one : kMissingCases)
            covered.insert(QLatin1String(one.tool) + QLatin1Char('.') + QLatin1String(one.key));
        QCOMPARE(covered, required);
    }

    // The tool's own check gives the same text when the session method is
    // called directly, as a script or a test of the session does.
    void theToolsOwnReadersGiveTheSameText()
    {
        pk::test::SessionSetup setup(*m_environment, QStringLiteral("direct"), 1);
        QVERIFY2(setup.ok(), qPrintable(setup.error));
        Session &session = setup.session;
        QCOMPARE(session.getPhoto({}).error, QString::fromUtf8(kNeedPhotos));
        QCOMPARE(session.removePhotos({}).error, QString::fromUtf8(kNeedPhotos));
        QCOMPARE(session.renderImage({}).error, QString::fromUtf8(kNeedImage));
        // The photos are given, so the settings are the one required key left to complain about;
        // the preset and "from" checks below work the same way.
        QCOMPARE(session.setDevelopSettings(jsonObject(QStringLiteral("{\"photos\": 1}"))).error,
                 QString::fromUtf8(kNeedSettings));
        QCOMPARE(session.applyPreset(jsonObject(QStringLiteral("{\"photos\": 1}"))).error,
                 QString::fromUtf8(kNeedPreset));
        QCOMPARE(session.copySettings(jsonObject(QStringLiteral("{\"photos\": 1}"))).error,
                 QString::fromUtf8(kNeedFrom));
        QCOMPARE(session.importPhotos({}).error, QString::fromUtf8(kNeedPaths));
    }

    // Without a catalog the no-catalog message keeps its place before a
    // missing key, as it always had.
    void noCatalogComesBeforeAMissingKey()
    {
        // No catalog is opened in this session, so a call that also lacks a key has two possible
        // complaints, and the test fixes which one wins.
        Session session;
        McpServer server(&session);
        QCOMPARE(resultText(server.callTool(QStringLiteral("get_photo"), {})),
                 QString::fromLatin1(pk::test::kNoCatalog));
        const QJsonObject onePhoto = jsonObject(QStringLiteral("{\"photos\": 1}"));
        QCOMPARE(resultText(server.callTool(QStringLiteral("apply_preset"), onePhoto)),
                 QString::fromLatin1(pk::test::kNoCatalog));
        // render_image is the exception: it also takes the path of an image file, and without a
        // catalog it still answers with its own missing-key message.
        QCOMPARE(resultText(server.callTool(QStringLiteral("render_image"), {})), QString::fromUtf8(kNeedImage));
    }

private:
    // Held by pointer so that it is built in initTestCase(), where its validity can be checked.
    std::unique_ptr<pk::test::SessionEnvironment> m_environment;
    int m_made = 0;
};

PK_TEST_CLASS(ToolTableTest)

#include "tst_tooltable.moc"
