// The MCP tool list, its input schemas and key documentation, and the
// server's instructions text.
#include "headless/mcp/batchsteps.h"
#include "headless/mcp/instructions.h"
#include "headless/mcp/mcpserver.h"
#include "headless/mcp/toollist.h"
#include "headless/session/acceptedkeys.h"
#include "headless/session/session.h"
#include "testmain.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTest>

using namespace pk::headless;

namespace {

// The list is built from a new session in which no catalog has been opened. The session is
// declared first because the server holds a pointer to it and must not outlive it.
QJsonObject toolList()
{
    Session session;
    return McpServer(&session).toolList();
}

// Searches by name. An unknown name gives an empty object, and further lookups in that come out as
// undefined instead of failing.
QJsonObject toolDefinition(const QString &name)
{
    const QJsonArray tools = toolList().value(QLatin1String("tools")).toArray();
    for (const QJsonValue &tool : tools) {
        if (tool.toObject().value(QLatin1String("name")).toString() == name)
            return tool.toObject();
    }
    return {};
}

QJsonObject schemaOf(const QString &tool)
{
    return toolDefinition(tool).value(QLatin1String("inputSchema")).toObject();
}

// QJsonDocument takes only an array or an object at the top, so the value is wrapped in an array
// and the outer brackets are cut off again: ["array"] has 9 bytes, of which the middle 7 remain.
QString compactValue(const QJsonValue &value)
{
    QJsonArray wrapper{value};
    const QByteArray text = QJsonDocument(wrapper).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(text.mid(1, text.size() - 2));
}

} // namespace

// The golden file pins the whole list. The other slots pin the rules behind it, so that a failure
// points to a cause: the order of the tools, single schema entries, the key documentation, the
// required keys, the batch steps and the instructions text.
class ToolListTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void listMatchesTheGoldenFile()
    {
        QFile golden(QStringLiteral(ORLENTA_TEST_DATA_DIR "/headless/toollist.json"));
        QVERIFY(golden.open(QIODevice::ReadOnly));
        const QJsonObject expected = QJsonDocument::fromJson(golden.readAll()).object();
        // Text that cannot be parsed gives an empty object, so this stops a broken golden file
        // before the comparison.
        QVERIFY(!expected.isEmpty());
        const QJsonObject actual = toolList();
        // Tool by tool first, so a difference names its tool.
        const QJsonArray expectedTools = expected.value(QLatin1String("tools")).toArray();
        const QJsonArray actualTools = actual.value(QLatin1String("tools")).toArray();
        // The sizes are compared first because the loop reads both arrays by the same index.
        QCOMPARE(actualTools.size(), expectedTools.size());
        for (int i = 0; i < expectedTools.size(); ++i)
            QCOMPARE(compactValue(actualTools.at(i)), compactValue(expectedTools.at(i)));
        // Covers whatever the list holds besides "tools". The comparison works on compact text
        // with sorted keys, so key order and spacing in the golden file do not matter, while array
        // order does.
        QCOMPARE(compactValue(actual), compactValue(expected));
    }

    void listOrder()
    {
        const QJsonArray tools = toolList().value(QLatin1String("tools")).toArray();
        QCOMPARE(tools.size(), 26);
        QCOMPARE(tools.first().toObject().value(QLatin1String("name")).toString(), QStringLiteral("catalog_info"));
        QCOMPARE(tools.last().toObject().value(QLatin1String("name")).toString(), QStringLiteral("batch"));
        // The order in toolNames() is the order a client sees, from catalog_info to batch.
        for (int i = 0; i < tools.size(); ++i)
            QCOMPARE(tools.at(i).toObject().value(QLatin1String("name")).toString(), toolNames().at(i));
    }

    void schemas_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");

        // The empty path selects the whole schema. Even a tool without arguments has "properties",
        // and additionalProperties is false, so it declares that it takes no keys.
        QTest::newRow("catalog_info takes nothing")
            << "catalog_info" << ""
            << "{\"additionalProperties\":false,\"properties\":{},\"type\":\"object\"}";
        QTest::newRow("new_catalog requires its path") << "new_catalog" << "required" << "[\"path\"]";
        // Without required keys the entry is left out altogether and not written as an empty list.
        QTest::newRow("open_catalog requires nothing") << "open_catalog" << "required" << "undefined";
        // The same key can have two descriptions: a row for one tool wins over the plain row, as
        // with open_catalog here and new_catalog below.
        QTest::newRow("open_catalog's own path row")
            << "open_catalog" << "properties/path"
            << "{\"description\":\"Full path of a .pkcat file. Omit to open the default catalog (the one used last).\",\"type\":\"string\"}";
        QTest::newRow("new_catalog's plain path row")
            << "new_catalog" << "properties/path"
            << "{\"description\":\"Full path of the catalog file (.pkcat).\",\"type\":\"string\"}";
        QTest::newRow("search_photos requires nothing") << "search_photos" << "required" << "undefined";
        QTest::newRow("import_photos requires paths") << "import_photos" << "required" << "[\"paths\"]";
        QTest::newRow("copy_settings requires in table order")
            << "copy_settings" << "required" << "[\"from\",\"photos\"]";
        // A photo may be an id or a path, so no single type is stated.
        QTest::newRow("render photo has no type")
            << "render_image" << "properties/photo"
            << "{\"description\":\"A photo id or path; the path of an image file that is not in the catalog also works.\"}";
        QTest::newRow("region holds numbers")
            << "render_image" << "properties/region/items" << "{\"type\":\"number\"}";
        // An empty items schema sets no condition on the elements.
        QTest::newRow("presets hold anything") << "export_photos" << "properties/presets/items" << "{}";
        QTest::newRow("presets are an array") << "export_photos" << "properties/presets/type" << "\"array\"";
        QTest::newRow("spec is an object") << "export_photos" << "properties/spec/type" << "\"object\"";
        QTest::newRow("operations hold objects")
            << "batch" << "properties/operations/items" << "{\"type\":\"object\"}";
        QTest::newRow("keywords hold texts") << "keywords" << "properties/keywords/items" << "{\"type\":\"string\"}";
        // Without a type, because a number and a comparison object are both valid here.
        // set_metadata takes only a number of stars and so states integer.
        QTest::newRow("search rating takes the plain row")
            << "search_photos" << "properties/rating"
            << "{\"description\":\"0..5 or a comparison: {\\\">=\\\": 3}, {\\\"between\\\": [3, 5]}.\"}";
        QTest::newRow("set_metadata rating takes its own row")
            << "set_metadata" << "properties/rating" << "{\"description\":\"0..5 stars.\",\"type\":\"integer\"}";
        QTest::newRow("non-array keys carry no items") << "search_photos" << "properties/limit/items" << "undefined";
    }

    void schemas()
    {
        QFETCH(QString, tool);
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QJsonValue value = schemaOf(tool);
        // Walks down one key per step. Empty parts are skipped, since the empty path would
        // otherwise look up a key with an empty name. A step into something that is no object
        // yields undefined.
        for (const QString &step : path.split(QLatin1Char('/'), Qt::SkipEmptyParts))
            value = value.toObject().value(step);
        // JSON has no text for undefined, so that case gets its word before compactValue is
        // called.
        QCOMPARE(value.isUndefined() ? QStringLiteral("undefined") : compactValue(value), expected);
    }

    void propertyCounts_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<int>("count");

        // The 28 keys of a search spec and "detail" make 29.
        QTest::newRow("search_photos") << "search_photos" << 29;
        QTest::newRow("import_photos") << "import_photos" << 20;
        QTest::newRow("set_metadata") << "set_metadata" << 10;
        QTest::newRow("catalog_info") << "catalog_info" << 0;
    }

    void propertyCounts()
    {
        QFETCH(QString, tool);
        QFETCH(int, count);
        QCOMPARE(schemaOf(tool).value(QLatin1String("properties")).toObject().size(), count);
    }

    // A key added to acceptedKeys without a documentation row would reach clients with no
    // description. The failure message names the pair as tool.key.
    void everyAcceptedKeyHasADocRow()
    {
        for (const QString &tool : toolNames()) {
            for (const QString &key : acceptedKeys(tool)) {
                const QJsonObject schema = propertySchema(tool, key);
                QVERIFY2(!schema.value(QLatin1String("description")).toString().isEmpty(),
                         qPrintable(tool + QLatin1Char('.') + key));
            }
        }
    }

    // A row is named either by the plain key or by tool.key. Names must be unique, or one of two
    // rows would be ambiguous. For a plain row this slot checks the uniqueness and the type, not
    // whether a tool uses it.
    void keyDocRowsAreUniqueAndUsed()
    {
        QCOMPARE(int(keyDocs().size()), 102);
        QSet<QString> names;
        for (const KeyDoc &row : keyDocs()) {
            const QString name = QLatin1String(row.name);
            QVERIFY2(!names.contains(name), qPrintable(name));
            names.insert(name);
            const QString type = QLatin1String(row.type);
            // An empty type is allowed and stands for a key that states none, such as photo in
            // render_image.
            QVERIFY2(type.isEmpty()
                         || QStringList({"string", "integer", "boolean", "array", "object"}).contains(type),
                     qPrintable(name));
            // A tool-specific row names a tool that accepts the key.
            const int dot = name.indexOf(QLatin1Char('.'));
            // Split at the first dot: "batch.name" has it at index 5, which gives the tool "batch"
            // and the key "name". A plain name has no dot, and indexOf returns -1.
            if (dot >= 0)
                QVERIFY2(acceptedKeys(name.left(dot)).contains(name.mid(dot + 1)), qPrintable(name));
        }
        QCOMPARE(QString::fromUtf8(keyDocs().front().name), QStringLiteral("photos"));
        QCOMPARE(QString::fromUtf8(keyDocs().back().name), QStringLiteral("batch.name"));
    }

    // For a key without a row the schema is an empty object, and this is what lets
    // everyAcceptedKeyHasADocRow find a missing row by its empty description.
    void unknownKeyHasAnEmptySchema()
    {
        QCOMPARE(compactValue(propertySchema(QStringLiteral("undo"), QStringLiteral("no_such_key"))), QStringLiteral("{}"));
    }

    void everyToolHasADescription()
    {
        for (const QString &tool : toolNames())
            QVERIFY2(!toolDescription(tool).isEmpty(), qPrintable(tool));
        // Unknown tools give empty answers, not an error.
        QVERIFY(toolDescription(QStringLiteral("nope")).isEmpty());
        QVERIFY(requiredKeys(QStringLiteral("nope")).isEmpty());
        for (const QString &tool : toolNames()) {
            // The schemas refuse keys that are not listed, so a required key outside the accepted
            // ones would make every call of the tool invalid.
            for (const QString &key : requiredKeys(tool))
                QVERIFY2(acceptedKeys(tool).contains(key), qPrintable(tool + QLatin1Char('.') + key));
        }
    }

    void batchDescriptionNamesTheSteps()
    {
        const QStringList steps = batchSteps();
        QCOMPARE(steps.size(), 13);
        // The text runs on to the sentence after the list, so a step added behind write_metadata
        // fails here too.
        QVERIFY(toolDescription(QStringLiteral("batch"))
                    .contains(QStringLiteral("Steps: set_metadata, keywords, collections, set_develop_settings, "
                                             "auto_tone, apply_preset, copy_settings, history, virtual_copy, stack, "
                                             "remove_photos, export_photos, write_metadata. export_photos")));
        // Each step is also a tool in its own right and goes by the same name.
        for (const QString &step : steps)
            QVERIFY2(toolNames().contains(step), qPrintable(step));
    }

    // Any change to the wording, even of one blank, fails this slot, and the size, the line count
    // and the hash then have to be renewed together.
    void instructionsAreByteExact()
    {
        const QByteArray bytes = serverInstructions().toUtf8();
        // Size and line count come before the hash because their failure says how far the text is
        // off, while a hash only says that it differs. The size counts UTF-8 bytes, not
        // characters.
        QCOMPARE(bytes.size(), 13505);
        QCOMPARE(bytes.count('\n'), 166);
        QVERIFY(bytes.endsWith('\n'));
        QCOMPARE(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex(),
                 QByteArray("bf1e97f66fdf0813137e0b4cdb4d6ff7cc357b3242c5ff67ea4e8f2c3f20f7b9"));
    }

    void instructionsEndWithTheSettingsSchema()
    {
        const QString text = serverInstructions();
        QVERIFY(text.startsWith(QStringLiteral("Pelkamor Orlenta is a photo organiser")));
        // The settings schema follows its heading directly, after a blank line.
        QVERIFY(text.contains(QStringLiteral("\n\nDEVELOP SETTINGS\nDevelop settings JSON (process version 1).")));
    }
};

PK_TEST_CLASS(ToolListTest)

#include "tst_toollist.moc"
