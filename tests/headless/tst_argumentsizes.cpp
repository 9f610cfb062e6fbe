// The size limits on a tool call's arguments: a text over 1 Mi characters,
// a keyword list over 10,000 names and develop settings over 64 MiB of JSON
// are refused by name before anything is parsed, at any depth, and the call
// changes nothing; values at the limits pass.
#include "catalog/undostack.h"
#include "headless/mcp/toolresult.h"
#include "headless/session/inputlimits.h"
#include "headless/session/toolargs.h"
#include "sessionfixture.h"
#include "testmain.h"

#include <QJsonArray>
#include <QTest>

using namespace pk::headless;

namespace {

// Checks that oversized arguments are refused with a message naming the path of the offending
// value, and that values at the limits get through. The helpers build the expected messages and
// the oversized values, and the data rows pair them up. Each refused row goes first to
// argumentSizeError() and then through the server's dispatch into a fresh catalog, so both must
// give the same text and the catalog must stay as it was. initTestCase() has to make the
// environment first, because the catalogs lie in its folder.
QString longText(const char *path)
{
    return QStringLiteral("\"%1\" is longer than the 1048576 characters a text may have.").arg(QLatin1String(path));
}

// The limits stand in these texts as digits, not as the constants, and the comparison is exact, so
// a change of limit or wording has to be made here too.
QString longList(const char *path)
{
    return QStringLiteral("\"%1\" holds more than the 10000 names a keyword list may have.").arg(QLatin1String(path));
}

QString largeSettingsMessage(const char *path)
{
    return QStringLiteral("\"%1\" is larger than the 67108864 bytes of JSON develop settings may have.")
        .arg(QLatin1String(path));
}

// The letter takes one UTF-16 unit in a QString and one byte in UTF-8 JSON, so the length counts
// the same for the text limit and for the settings limit.
QString textOf(qsizetype length)
{
    return QString(length, QLatin1Char('t'));
}

// The names k0, k1 and so on are short and distinct, so only their number can break a limit.
QJsonArray namesOf(qsizetype count)
{
    QJsonArray names;
    for (qsizetype i = 0; i < count; ++i)
        names.append(QStringLiteral("k%1").arg(i));
    return names;
}

// A settings object whose compact JSON is just over 64 MiB, every text in it
// within the text limit.
const QJsonObject &largeSettings()
{
    // Built on the first call and kept for the whole run; the rows that use it share one copy of
    // the data instead of building 64 MiB each.
    static const QJsonObject settings = [] {
        QJsonArray parts;
        // 64 texts of 1,048,576 characters make 67,108,864 bytes, exactly the limit; the quotes,
        // commas and keys around them push the JSON over it.
        for (int i = 0; i < 64; ++i)
            parts.append(textOf(kMaxTextLength));
        return QJsonObject{{QStringLiteral("exposure"), 1}, {QStringLiteral("masks"), parts}};
    }();
    return settings;
}

} // namespace

class ArgumentSizesTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<pk::test::SessionEnvironment> environment;

private Q_SLOTS:
    void initTestCase()
    {
        environment = std::make_unique<pk::test::SessionEnvironment>();
        QVERIFY(environment->isValid());
    }

    void cleanupTestCase() { environment.reset(); }

    void refusedByName_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QJsonObject>("arguments");
        QTest::addColumn<QString>("message");

        // 1,048,577 characters, the smallest length that is refused.
        const QString over = textOf(kMaxTextLength + 1);
        QTest::newRow("set_metadata title")
            << QStringLiteral("set_metadata")
            << QJsonObject{{"photos", 1}, {"title", over}}
            << longText("title");
        QTest::newRow("set_metadata caption")
            << QStringLiteral("set_metadata")
            << QJsonObject{{"photos", 1}, {"caption", over}}
            << longText("caption");
        QTest::newRow("search text")
            << QStringLiteral("search_photos")
            << QJsonObject{{"text", over}}
            << longText("text");
        // Keys of nested objects are joined with dots in the reported path.
        QTest::newRow("search text inside photos")
            << QStringLiteral("remove_photos")
            << QJsonObject{{"photos", QJsonObject{{"text", over}}}}
            << longText("photos.text");
        // List elements are counted from zero, so the second entry is photos[1]; the valid first
        // entry does not stop the search.
        QTest::newRow("a path in a list of photos")
            << QStringLiteral("remove_photos")
            << QJsonObject{{"photos", QJsonArray{1, over}}}
            << longText("photos[1]");
        QTest::newRow("a raw filter's rule value")
            << QStringLiteral("search_photos")
            << QJsonObject{{"filter", QJsonObject{{"rules", QJsonArray{QJsonObject{{"field", "title"},
                                                                                   {"op", "contains"},
                                                                                   {"value", over}}}}}}}
            << longText("filter.rules[0].value");
        QTest::newRow("collection name")
            << QStringLiteral("collections")
            << QJsonObject{{"action", "create"}, {"name", over}}
            << longText("name");
        QTest::newRow("import paths")
            << QStringLiteral("import_photos")
            << QJsonObject{{"paths", over}}
            << longText("paths");
        QTest::newRow("catalog path")
            << QStringLiteral("open_catalog")
            << QJsonObject{{"path", over}}
            << longText("path");
        QTest::newRow("export folder")
            << QStringLiteral("export_photos")
            << QJsonObject{{"photos", 1}, {"spec", QJsonObject{{"folder", over}}}}
            << longText("spec.folder");
        // Two names are far below the count limit, so here the text limit applies to a single name
        // in the list.
        QTest::newRow("a keyword name")
            << QStringLiteral("keywords")
            << QJsonObject{{"action", "add"}, {"photos", 1}, {"keywords", QJsonArray{"owl", over}}}
            << longText("keywords[1]");
        // The path starts at the batch's own arguments and the message has no "Step 1" prefix: the
        // whole call is measured before a step is run.
        QTest::newRow("a batch step's title")
            << QStringLiteral("batch")
            << QJsonObject{{"operations",
                            QJsonArray{QJsonObject{{"tool", "set_metadata"},
                                                   {"arguments", QJsonObject{{"photos", 1}, {"title", over}}}}}}}
            << longText("operations[0].arguments.title");
        QTest::newRow("keywords to add")
            << QStringLiteral("keywords")
            << QJsonObject{{"action", "add"}, {"photos", 1}, {"keywords", namesOf(kMaxKeywordNames + 1)}}
            << longList("keywords");
        QTest::newRow("keywords to search")
            << QStringLiteral("search_photos")
            << QJsonObject{{"keywords", namesOf(kMaxKeywordNames + 1)}}
            << longList("keywords");
        // The size message is expected rather than one about the path, so the size is checked
        // before the import looks at its files.
        QTest::newRow("keywords of an import")
            << QStringLiteral("import_photos")
            << QJsonObject{{"paths", "/nowhere"}, {"keywords", namesOf(kMaxKeywordNames + 1)}}
            << longList("keywords");
        QTest::newRow("set_develop_settings settings")
            << QStringLiteral("set_develop_settings")
            << QJsonObject{{"photos", 1}, {"settings", largeSettings()}}
            << largeSettingsMessage("settings");
        QTest::newRow("render_image settings")
            << QStringLiteral("render_image")
            << QJsonObject{{"photo", 1}, {"settings", largeSettings()}}
            << largeSettingsMessage("settings");
        QTest::newRow("import develop_settings")
            << QStringLiteral("import_photos")
            << QJsonObject{{"paths", "/nowhere"}, {"develop_settings", largeSettings()}}
            << largeSettingsMessage("develop_settings");
    }

    void refusedByName()
    {
        QFETCH(QString, tool);
        QFETCH(QJsonObject, arguments);
        QFETCH(QString, message);
        // Asks the check alone first, which tells a wrong message apart from a dispatch that does
        // not apply it.
        QCOMPARE(argumentSizeError(arguments), message);

        // The row's name becomes the catalog's folder, so row names must stay unique and usable as
        // a folder name.
        pk::test::SessionSetup setup(*environment, QString::fromLatin1(QTest::currentDataTag()), 1);
        QVERIFY2(setup.ok(), qPrintable(setup.error));
        // Photo 1 is the one photo of the catalog.
        QCOMPARE(setup.photos, pk::catalog::PhotoIds{1});
        // Taken after the set-up, so steps the set-up itself may have made do not count.
        const int steps = setup.catalog()->undoStack()->count();
        const ToolResult result = setup.server.callTool(tool, arguments);
        QVERIFY(isToolError(result));
        QCOMPARE(resultText(result), message);
        QCOMPARE(setup.catalog()->undoStack()->count(), steps);
        QCOMPARE(setup.catalog()->photo(1).title, QString());
        // One remove_photos row lists the valid photo 1 before the long text; a tool that had
        // started on the list would lower this count.
        QCOMPARE(setup.catalog()->photoCount(), 1);
    }

    // Values at the limits pass the size check (the tool may still refuse
    // them for other reasons).
    void atTheLimits_data()
    {
        QTest::addColumn<QJsonObject>("arguments");

        const QString full = textOf(kMaxTextLength);
        QTest::newRow("a text") << QJsonObject{{"title", full}};
        QTest::newRow("a nested text") << QJsonObject{{"photos", QJsonObject{{"text", full}}}};
        QTest::newRow("a keyword list") << QJsonObject{{"keywords", namesOf(kMaxKeywordNames)}};
        // 10,001 entries pass here because the count limit belongs to keyword lists, not to lists
        // in general.
        QTest::newRow("a long list of something else") << QJsonObject{{"photos", namesOf(kMaxKeywordNames + 1)}};
        // A copy, so taking a part out below leaves the shared settings object of the other rows
        // whole.
        QJsonObject settings = largeSettings();
        QJsonArray parts = settings.value(QLatin1String("masks")).toArray();
        parts.removeLast();
        settings.insert(QStringLiteral("masks"), parts);
        // 63 texts are 66,060,288 bytes, and the few hundred bytes of JSON syntax around them stay
        // well below 67,108,864.
        QTest::newRow("settings of 63 MiB") << QJsonObject{{"settings", settings}};
        // The byte limit goes by the argument's name: the same object that is refused as settings
        // passes as spec, since each text in it is within the text limit.
        QTest::newRow("a large object under another name") << QJsonObject{{"spec", largeSettings()}};
    }

    void atTheLimits()
    {
        QFETCH(QJsonObject, arguments);
        QCOMPARE(argumentSizeError(arguments), QString());
    }

    // A title at the limit is stored whole.
    void aTextAtTheLimitIsStored()
    {
        pk::test::SessionSetup setup(*environment, QStringLiteral("fullsize"), 1);
        QVERIFY2(setup.ok(), qPrintable(setup.error));
        const QString full = textOf(kMaxTextLength);
        const ToolResult result = setup.server.callTool(
            QStringLiteral("set_metadata"), QJsonObject{{"photos", setup.photos.first()}, {"title", full}});
        // Only the first 300 characters are printed, so a message that repeated the title could
        // not flood the log.
        QVERIFY2(!isToolError(result), qPrintable(resultText(result).left(300)));
        QCOMPARE(setup.catalog()->photo(setup.photos.first()).title, full);
    }
};

PK_TEST_CLASS(ArgumentSizesTest)
#include "tst_argumentsizes.moc"
