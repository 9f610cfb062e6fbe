// The mcp command from outside: the transport over real pipes, the JSON-RPC
// replies, the tool list and bad input.
#include "clirunner.h"
#include "residentmemory.h"
#include "testmain.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

using pk::test::CliRun;
using pk::test::cliEnvironment;
using pk::test::McpSession;
using pk::test::runCli;

namespace {

// Compared with the whole of standard error, so the space before the line feed counts and any
// further output there fails the test.
const QByteArray kBanner = "orlenta-cli 1.0.0 MCP server ready. \n";
// Replies are compared byte for byte. QJsonObject keeps its keys sorted, hence "error", "id",
// "jsonrpc". The id is null because a line that does not parse yields none to echo.
const QByteArray kParseError = "{\"error\":{\"code\":-32700,\"message\":\"Parse error\"},\"id\":null,\"jsonrpc\":\"2.0\"}";
// Same code as kParseError, but with a "data" member naming the depth, so the tests can tell too
// deep from malformed.
const QByteArray kTooDeep = "{\"error\":{\"code\":-32700,\"data\":\"The message nests arrays and objects more than "
                           "1024 levels deep.\",\"message\":\"Parse error\"},\"id\":null,\"jsonrpc\":\"2.0\"}";
// The id is null even when the skipped line held one. The number in the text has to match
// kLineLimit: 64 * 1024 * 1024 = 67108864.
const QByteArray kTooLong = "{\"error\":{\"code\":-32600,\"message\":\"The message is longer than the 67108864 "
                           "bytes (64 MiB) a line may have; it was skipped unread.\"},\"id\":null,\"jsonrpc\":\"2.0\"}";
constexpr qsizetype kLineLimit = qsizetype(64) * 1024 * 1024;
// Only the value of "result", not a whole reply; replies_data() wraps it in the id and version.
const QByteArray kArgumentsError =
    "{\"content\":[{\"text\":\"\\\"arguments\\\" must be an object.\",\"type\":\"text\"}],\"isError\":true}";

// QJsonDocument takes only an array or an object at the top. The value is therefore wrapped in an
// array, and the two brackets are cut off again: {} becomes [{}], and mid(1, 4 - 2) gives {} back.
QByteArray compact(const QJsonValue &value)
{
    const QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return text.mid(1, text.size() - 2);
}

// Without a line feed, so callers can choose the line ending or leave it out.
QByteArray ping(int id)
{
    return "{\"jsonrpc\":\"2.0\",\"id\":" + QByteArray::number(id) + ",\"method\":\"ping\"}";
}

// The exact bytes of the reply to ping(id), with the keys in sorted order and again no line feed.
QByteArray pong(int id)
{
    return "{\"id\":" + QByteArray::number(id) + ",\"jsonrpc\":\"2.0\",\"result\":{}}";
}

// A ping whose params nest lists so deep that the whole message is `depth`
// levels deep (the message and its params count as two).
QByteArray deepPing(int id, int depth)
{
    // The message object is level 1 and params level 2, so depth - 2 lists follow: depth 1024
    // gives 1022 of them. The depth must be at least 2, or the count turns negative.
    return "{\"jsonrpc\":\"2.0\",\"id\":" + QByteArray::number(id) + ",\"method\":\"ping\",\"params\":{\"pad\":"
        + QByteArray(depth - 2, '[') + QByteArray(depth - 2, ']') + "}}";
}

// A failed read stays -1. Divided like the rest it would become 0, since -1 / 1024 is 0 in
// integers, and look like a real figure.
qint64 statusKiB(qint64 pid, const QByteArray &field)
{
    const qint64 bytes = pk::test::statusBytes(field, pid);
    return bytes < 0 ? -1 : bytes / 1024;
}

// VmRSS is what the process holds now and can fall again; the peak, VmHWM, cannot, so a test of
// returned memory needs this one.
qint64 residentKiB(qint64 pid)
{
    return statusKiB(pid, "VmRSS");
}

// The environment with AddressSanitizer told to hand freed memory back at
// once: it holds freed memory back on purpose, to catch late uses, and a
// test of the memory a process keeps has to see it come back.
QProcessEnvironment withoutQuarantine(QProcessEnvironment env)
{
    // Options already set are kept, with the new one joined on by a colon: "a=1" becomes
    // "a=1:quarantine_size_mb=0". It comes last so that it wins over an earlier value of the same
    // option. Without the sanitizer the variable has no effect.
    const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               (asan.isEmpty() ? QString() : asan + QLatin1Char(':')) + QStringLiteral("quarantine_size_mb=0"));
    return env;
}

} // namespace

// Qt Test runs the private slots in the order they are declared and calls a slot once for each row
// of its _data() partner. The tests start their own server processes, so no session state passes
// from one to the next; what they share is the temporary directory.
class McpTest : public QObject
{
    Q_OBJECT

private:
    // Shared by all tests and removed with the object, so tests that leave files behind use
    // different names below it.
    QTemporaryDir m_dir;

    QProcessEnvironment environment(const QString &name) const { return cliEnvironment(m_dir.filePath(name)); }

    // Runs `mcp` over the whole input at once.
    CliRun serve(const QByteArray &input, const QStringList &extra = {})
    {
        // Calls through here share the one name "serve". Tests that open a catalog pick a name of
        // their own instead.
        return runCli(QStringList{QStringLiteral("mcp")} + extra, environment(QStringLiteral("serve")), input);
    }

    QJsonObject toolsList()
    {
        // With no reply, value(0) gives an empty array, which parses to an empty object. The
        // caller's checks on the tools then fail instead of this helper crashing.
        const CliRun run = serve("{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"tools/list\"}\n");
        return QJsonDocument::fromJson(run.outLines().value(0)).object().value(QLatin1String("result")).toObject();
    }

    QJsonObject tool(const QJsonObject &list, const QString &name)
    {
        for (const QJsonValue &entry : list.value(QLatin1String("tools")).toArray()) {
            if (entry.toObject().value(QLatin1String("name")).toString() == name)
                return entry.toObject();
        }
        // An unknown name gives an empty object, so a renamed tool shows up as a failed comparison
        // in toolList().
        return {};
    }

private Q_SLOTS:
    void closedInputEndsAtOnce()
    {
        // No input at all still has to give the banner and exit code 0: the end of input is the
        // normal way to stop the server.
        const CliRun run = serve({});
        QVERIFY(!run.crashed);
        QCOMPARE(run.err, kBanner);
        QCOMPARE(run.out, QByteArray());
        QCOMPARE(run.exitCode, 0);
    }

    void replies_data()
    {
        // One row is the raw bytes of a whole session and the exact reply lines expected, in
        // order. Many rows end in a good ping to show that the server goes on after the bad line.
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QList<QByteArray>>("replies");

        // The carriage return before the line feed belongs to the line ending and must not reach
        // the parser.
        QTest::newRow("ping ending in CR LF")
            << QByteArray("{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}\r\n") << QList<QByteArray>{pong(1)};
        QTest::newRow("a last line without a line feed") << ping(4) << QList<QByteArray>{pong(4)};
        // The first three lines are valid JSON but no objects, and get the same answer as broken
        // JSON. Four bad lines give four replies: one failure does not end the session.
        QTest::newRow("a list, a number, a text, broken JSON")
            << QByteArray("[1]\n7\n\"x\"\n{oops\n")
            << QList<QByteArray>{kParseError, kParseError, kParseError, kParseError};
        // The two pings in the list are not answered one by one; the whole line gets a single
        // error with a null id.
        QTest::newRow("a batch request is a parse error")
            << ("[" + ping(1) + "," + ping(2) + "]\n") << QList<QByteArray>{kParseError};
        // A missing method is read as an empty name, so the message ends right after the colon and
        // space. The missing "jsonrpc" member is accepted.
        QTest::newRow("an id without a method")
            << QByteArray("{\"id\":\"a\"}\n")
            << QList<QByteArray>{"{\"error\":{\"code\":-32601,\"message\":\"Method not found: \"},\"id\":\"a\","
                                 "\"jsonrpc\":\"2.0\"}"};
        // The id is a list here and is echoed unchanged inside an error too.
        QTest::newRow("an unknown method names it")
            << QByteArray("{\"jsonrpc\":\"2.0\",\"id\":[1],\"method\":\"tools/nope\"}\n")
            << QList<QByteArray>{"{\"error\":{\"code\":-32601,\"message\":\"Method not found: tools/nope\"},"
                                 "\"id\":[1],\"jsonrpc\":\"2.0\"}"};
        // A message without an id gets no reply, even for ping and initialize, which would answer
        // if they had one. Only the two pings with ids show up.
        QTest::newRow("notifications give no line, known or not")
            << ("{\"jsonrpc\":\"2.0\",\"method\":\"notifications/initialized\"}\n" + ping(1)
                + "\n{\"method\":\"nope\"}\n{\"method\":\"ping\"}\n{\"method\":\"initialize\"}\n" + ping(2) + "\n")
            << QList<QByteArray>{pong(1), pong(2)};
        QTest::newRow("empty lines and lone carriage returns give no line")
            << ("\n\r\n\r\n\n" + ping(1) + "\r\n\r\n" + ping(2) + "\n\n")
            << QList<QByteArray>{pong(1), pong(2)};
        // Only one carriage return is taken off the end: "\r\r\n" leaves "\r", which is not empty
        // and so goes to the parser and fails.
        QTest::newRow("a line of only a carriage return and more is parsed")
            << QByteArray("\r\r\n") << QList<QByteArray>{kParseError};
        // Only a line feed ends a line. The first two pings therefore form one line with two
        // messages, which does not parse, and neither is answered.
        QTest::newRow("a lone carriage return inside a line")
            << (ping(1) + "\r" + ping(2) + "\n" + ping(3) + "\n") << QList<QByteArray>{kParseError, pong(3)};
        // The error has to be a parse error, not an unknown method: the bytes are rejected before
        // the method name is looked at.
        QTest::newRow("invalid UTF-8 in a text")
            << QByteArray("{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"p\xff\xfeng\"}\n" + ping(2) + "\n")
            << QList<QByteArray>{kParseError, pong(2)};
        // 0xC3 starts a two-byte character, but 0x28 cannot continue one.
        QTest::newRow("invalid UTF-8 outside a text")
            << QByteArray("\xc3\x28\n" + ping(2) + "\n") << QList<QByteArray>{kParseError, pong(2)};
        // The NUL is added as a single char because a QByteArray made from a string literal stops
        // at the first NUL.
        QTest::newRow("a NUL byte") << (QByteArray("{\"id\":1,") + '\0' + "\"method\":\"ping\"}\n" + ping(2) + "\n")
                                    << QList<QByteArray>{kParseError, pong(2)};
        // This row and the next pin the limit from both sides: 1024 levels are answered as a
        // normal ping, 1025 are not.
        QTest::newRow("JSON 1024 levels deep is read")
            << (deepPing(1, 1024) + "\n" + ping(2) + "\n") << QList<QByteArray>{pong(1), pong(2)};
        QTest::newRow("JSON 1025 levels deep names the depth")
            << (deepPing(1, 1025) + "\n" + ping(2) + "\n") << QList<QByteArray>{kTooDeep, pong(2)};
        // The lists are never closed, yet the reply names the depth: that limit is met before the
        // missing ends are noticed.
        QTest::newRow("a list 100000 levels deep names the depth")
            << (QByteArray(100000, '[') + "\n" + ping(2) + "\n") << QList<QByteArray>{kTooDeep, pong(2)};
        // An id of null still counts as an id and gets a reply, unlike a missing one. Fractions
        // and objects come back unchanged as well.
        QTest::newRow("ids come back as they were")
            << QByteArray("{\"id\":\"x y\",\"method\":\"ping\"}\n{\"id\":null,\"method\":\"ping\"}\n"
                          "{\"id\":2.5,\"method\":\"ping\"}\n{\"id\":{\"a\":1},\"method\":\"ping\"}\n")
            << QList<QByteArray>{"{\"id\":\"x y\",\"jsonrpc\":\"2.0\",\"result\":{}}",
                                 "{\"id\":null,\"jsonrpc\":\"2.0\",\"result\":{}}",
                                 "{\"id\":2.5,\"jsonrpc\":\"2.0\",\"result\":{}}",
                                 "{\"id\":{\"a\":1},\"jsonrpc\":\"2.0\",\"result\":{}}"};
        for (const QByteArray &value : {QByteArray("[]"), QByteArray("\"x\""), QByteArray("5"), QByteArray("true")}) {
            // newRow() copies the name, so the temporary it is built from may go away. The reply
            // is a result with isError set, not a JSON-RPC error, because the method itself was
            // found.
            QTest::newRow(QByteArray("tools/call with arguments " + value).constData())
                << ("{\"jsonrpc\":\"2.0\",\"id\":3,\"method\":\"tools/call\",\"params\":{\"name\":\"catalog_info\","
                    "\"arguments\":"
                    + value + "}}\n")
                << QList<QByteArray>{"{\"id\":3,\"jsonrpc\":\"2.0\",\"result\":" + kArgumentsError + "}"};
        }
        // Missing params are read like an empty object, so the tool name is empty and the text
        // ends after the colon and space.
        QTest::newRow("tools/call without params runs the empty tool name")
            << QByteArray("{\"id\":3,\"method\":\"tools/call\"}\n")
            << QList<QByteArray>{"{\"id\":3,\"jsonrpc\":\"2.0\",\"result\":{\"content\":[{\"text\":\"Unknown tool: \","
                                 "\"type\":\"text\"}],\"isError\":true}}"};
        // Null counts as no arguments and gets past the check of the rows above. The text about no
        // open catalog comes from the tool, which proves that it ran.
        QTest::newRow("tools/call with null arguments runs the tool")
            << QByteArray("{\"id\":3,\"method\":\"tools/call\",\"params\":{\"name\":\"catalog_info\",\"arguments\":null}}\n")
            << QList<QByteArray>{"{\"id\":3,\"jsonrpc\":\"2.0\",\"result\":{\"content\":[{\"text\":\"No catalog is open. "
                                 "Call open_catalog (the path of a .pkcat file; no path opens the default catalog) or "
                                 "new_catalog first.\",\"type\":\"text\"}],\"isError\":true}}"};
        // The arguments are an object, so the call gets through to the check of the keys, which
        // names both the wrong key and the accepted one.
        QTest::newRow("a tool's failure is a result, not an error")
            << QByteArray("{\"id\":4,\"method\":\"tools/call\",\"params\":{\"name\":\"undo\",\"arguments\":{\"step\":1}}}\n")
            << QList<QByteArray>{"{\"id\":4,\"jsonrpc\":\"2.0\",\"result\":{\"content\":[{\"text\":\"Unknown key "
                                 "\\\"step\\\" in undo. Accepted: steps.\",\"type\":\"text\"}],\"isError\":true}}"};
    }

    void replies()
    {
        QFETCH(QByteArray, input);
        QFETCH(QList<QByteArray>, replies);

        const CliRun run = serve(input);
        QVERIFY(!run.crashed);
        QCOMPARE(run.outLines(), replies);
        // Every reply ends in a single line feed, and nothing else is on
        // standard output.
        QCOMPARE(run.out.count('\n'), replies.size());
        // Replies end in a bare line feed even where the request ended in CR LF.
        QVERIFY(!run.out.contains('\r'));
        // Bad input is reported in the replies alone; standard error holds nothing but the banner.
        QCOMPARE(run.err, kBanner);
        QCOMPARE(run.exitCode, 0);
    }

    void initialize_data()
    {
        // A raw piece of JSON with its leading comma, pasted in after the method. The empty row
        // thus leaves params out altogether.
        QTest::addColumn<QByteArray>("params");
        QTest::addColumn<QString>("version");

        QTest::newRow("2024-11-05 is echoed") << QByteArray(",\"params\":{\"protocolVersion\":\"2024-11-05\"}")
                                             << "2024-11-05";
        QTest::newRow("2025-03-26 is echoed") << QByteArray(",\"params\":{\"protocolVersion\":\"2025-03-26\"}")
                                             << "2025-03-26";
        QTest::newRow("2025-06-18 is echoed") << QByteArray(",\"params\":{\"protocolVersion\":\"2025-06-18\"}")
                                             << "2025-06-18";
        // From here on no row names one of the three known versions in a usable form, and the
        // answer falls back to the latest of them.
        QTest::newRow("an unknown version") << QByteArray(",\"params\":{\"protocolVersion\":\"2099-01-01\"}")
                                            << "2025-06-18";
        // The number has the digits of a known version but is not turned into text.
        QTest::newRow("a version that is no text") << QByteArray(",\"params\":{\"protocolVersion\":20241105}")
                                                   << "2025-06-18";
        QTest::newRow("no version") << QByteArray(",\"params\":{}") << "2025-06-18";
        QTest::newRow("no params") << QByteArray() << "2025-06-18";
        // The list holds a known version, but only a member of an object is looked up, so it has
        // no effect.
        QTest::newRow("params that are no object") << QByteArray(",\"params\":[\"2024-11-05\"]") << "2025-06-18";
    }

    void initialize()
    {
        QFETCH(QByteArray, params);
        QFETCH(QString, version);

        const CliRun run = serve("{\"jsonrpc\":\"2.0\",\"id\":0,\"method\":\"initialize\"" + params + "}\n");
        QCOMPARE(run.outLines().size(), 1);
        const QJsonObject reply = QJsonDocument::fromJson(run.outLines().first()).object();
        // The default of -1 tells a missing id from the real id 0.
        QCOMPARE(reply.value(QLatin1String("id")).toInt(-1), 0);
        const QJsonObject result = reply.value(QLatin1String("result")).toObject();
        // keys() returns the names sorted, so this list must be in alphabetical order, and a
        // further member fails the test.
        QCOMPARE(result.keys(), QStringList({"capabilities", "instructions", "protocolVersion", "serverInfo"}));
        QCOMPARE(result.value(QLatin1String("protocolVersion")).toString(), version);
        QCOMPARE(compact(result.value(QLatin1String("serverInfo"))),
                 QByteArray("{\"name\":\"orlenta\",\"title\":\"Pelkamor Orlenta\",\"version\":\"1.0.0\"}"));
        QCOMPARE(compact(result.value(QLatin1String("capabilities"))), QByteArray("{\"tools\":{\"listChanged\":false}}"));
        const QByteArray instructions = result.value(QLatin1String("instructions")).toString().toUtf8();
        // The size is in UTF-8 bytes, not characters. Size and line count come before the hash
        // because they give a readable hint at what changed; an edit to the text means updating
        // all three values.
        QCOMPARE(instructions.size(), 13505);
        QCOMPARE(instructions.count('\n'), 166);
        QCOMPARE(QCryptographicHash::hash(instructions, QCryptographicHash::Sha256).toHex(),
                 QByteArray("bf1e97f66fdf0813137e0b4cdb4d6ff7cc357b3242c5ff67ea4e8f2c3f20f7b9"));
    }

    void toolList()
    {
        const QJsonObject list = toolsList();
        const QJsonArray tools = list.value(QLatin1String("tools")).toArray();
        // The count and both ends of the list are fixed, so adding or removing a tool, or moving
        // the first or last one, has to be matched here.
        QCOMPARE(tools.size(), 26);
        QCOMPARE(tools.first().toObject().value(QLatin1String("name")).toString(), QStringLiteral("catalog_info"));
        QCOMPARE(tools.last().toObject().value(QLatin1String("name")).toString(), QStringLiteral("batch"));

        QCOMPARE(compact(tool(list, QStringLiteral("catalog_info")).value(QLatin1String("inputSchema"))),
                 QByteArray("{\"additionalProperties\":false,\"properties\":{},\"type\":\"object\"}"));
        const QJsonObject search = tool(list, QStringLiteral("search_photos")).value(QLatin1String("inputSchema")).toObject();
        // This count also shows that the tool was found; on an empty object the next check, that
        // nothing is required, would pass by itself.
        QCOMPARE(search.value(QLatin1String("properties")).toObject().size(), 29);
        QVERIFY(!search.contains(QLatin1String("required")));
        QCOMPARE(compact(tool(list, QStringLiteral("import_photos")).value(QLatin1String("inputSchema")).toObject().value(
                     QLatin1String("required"))),
                 QByteArray("[\"paths\"]"));
        const QJsonObject render = tool(list, QStringLiteral("render_image"))
                                       .value(QLatin1String("inputSchema"))
                                       .toObject()
                                       .value(QLatin1String("properties"))
                                       .toObject();
        // In JSON Schema a property without a type accepts any kind of value.
        QVERIFY(!render.value(QLatin1String("photo")).toObject().contains(QLatin1String("type")));
        QCOMPARE(compact(render.value(QLatin1String("region")).toObject().value(QLatin1String("items"))),
                 QByteArray("{\"type\":\"number\"}"));
        // An empty schema for the items likewise accepts anything as a preset.
        QCOMPARE(compact(tool(list, QStringLiteral("export_photos"))
                             .value(QLatin1String("inputSchema"))
                             .toObject()
                             .value(QLatin1String("properties"))
                             .toObject()
                             .value(QLatin1String("presets"))
                             .toObject()
                             .value(QLatin1String("items"))),
                 QByteArray("{}"));
        // Every tool has a description, and a schema that forbids other keys.
        for (const QJsonValue &entry : tools) {
            const QJsonObject definition = entry.toObject();
            QVERIFY(!definition.value(QLatin1String("description")).toString().isEmpty());
            // Compared as a QJsonValue because toBool() would also give false for a missing key;
            // an undefined value is not equal to false.
            QCOMPARE(definition.value(QLatin1String("inputSchema")).toObject().value(QLatin1String("additionalProperties")),
                     QJsonValue(false));
        }
    }

    void conversation()
    {
        // One process answers both requests, so the catalog made by the first is still open for
        // the second.
        McpSession session(environment(QStringLiteral("conversation")));
        // No suffix is given on purpose: the reply further down must name the path with .pkcat
        // added.
        const QString catalog = m_dir.filePath(QStringLiteral("conversation/Trip"));
        // The path is pasted into the JSON without escaping, so it must hold no quotes or
        // backslashes.
        const QJsonObject created = session.request(
            "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"tools/call\",\"params\":{\"name\":\"new_catalog\","
            "\"arguments\":{\"path\":\""
            + catalog.toUtf8() + "\"}}}");
        const QJsonObject result = created.value(QLatin1String("result")).toObject();
        // Success leaves isError out instead of setting it to false, so the test is for the key,
        // not its value.
        QVERIFY(!result.contains(QLatin1String("isError")));
        const QString text =
            result.value(QLatin1String("content")).toArray().first().toObject().value(QLatin1String("text")).toString();
        // The data object is shown as indented JSON.
        QVERIFY(text.startsWith(QStringLiteral("{\n    \"")));
        // The tool's data travels as text inside the reply, so it has to be parsed a second time.
        const QJsonObject data = QJsonDocument::fromJson(text.toUtf8()).object();
        QCOMPARE(data.value(QLatin1String("catalog")).toString(), catalog + QStringLiteral(".pkcat"));
        QCOMPARE(data.value(QLatin1String("photos")).toInt(-1), 0);

        // The call has no arguments and succeeds only because a catalog is open; without one,
        // replies_data() expects an error.
        const QJsonObject info = session.request(
            "{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"tools/call\",\"params\":{\"name\":\"catalog_info\"}}");
        QCOMPARE(info.value(QLatin1String("id")).toInt(), 2);
        QVERIFY(!info.value(QLatin1String("result")).toObject().contains(QLatin1String("isError")));
        // The session is finished first, so that standard error is complete when it is compared.
        QCOMPARE(session.finish(), 0);
        QCOMPARE(session.errorOutput(), kBanner);
    }

    void catalogOption_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("err");
        QTest::addColumn<int>("exitCode");

        // This line is the whole of standard error: with wrong usage the banner is not printed.
        const QByteArray usage = "mcp takes only --catalog FILE.pkcat\n";
        QTest::newRow("--catalog as the last argument") << QStringList{"--catalog"} << usage << 2;
        QTest::newRow("another argument") << QStringList{"x"} << usage << 2;
        QTest::newRow("--catalog and another argument") << QStringList{"--catalog", "a", "b"} << usage << 2;
        QTest::newRow("--catalog twice") << QStringList{"--catalog", "a", "--catalog", "b"} << usage << 2;
    }

    void catalogOption()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, err);
        QFETCH(int, exitCode);

        // Standard input stays open: wrong usage must not read it.
        QProcess process;
        process.setProcessEnvironment(environment(QStringLiteral("mcpusage")));
        // The rows give the relative name "a", so a catalog created by mistake would land here,
        // where the last check looks for it.
        process.setWorkingDirectory(m_dir.path());
        process.start(pk::test::cliBinary(), QStringList{QStringLiteral("mcp")} + arguments);
        QVERIFY(process.waitForFinished(pk::test::kWaitMs));
        QCOMPARE(process.readAllStandardError(), err);
        QCOMPARE(process.readAllStandardOutput(), QByteArray());
        QCOMPARE(process.exitCode(), exitCode);
        // The arguments are checked as a whole before the first use: "--catalog a b" must not
        // create the catalog and then complain about b.
        QVERIFY(!QFileInfo::exists(m_dir.filePath(QStringLiteral("a.pkcat"))));
    }

    void catalogOptionCreatesThenOpens()
    {
        const QString catalog = m_dir.filePath(QStringLiteral("mcpcatalog/m"));
        const QProcessEnvironment env = environment(QStringLiteral("mcpcatalog-env"));
        const QByteArray info = "{\"id\":1,\"method\":\"tools/call\",\"params\":{\"name\":\"catalog_info\"}}\n";
        // Both rounds use the same path and environment. The first finds no file and creates it,
        // the second opens what the first left behind.
        for (int round = 1; round <= 2; ++round) {
            const CliRun run = runCli({QStringLiteral("mcp"), QStringLiteral("--catalog"), catalog}, env, info);
            // The line about the new catalog comes before the banner, and opening an existing one
            // prints nothing extra.
            QCOMPARE(run.err, (round == 1 ? "Created the catalog " + catalog.toUtf8() + ".pkcat\n" : QByteArray())
                                  + kBanner);
            QCOMPARE(run.exitCode, 0);
            // catalog_info works on the first line of input, so the option has opened the catalog
            // without a call to open_catalog.
            QVERIFY(!run.out.contains("isError"));
            QVERIFY(run.out.contains("m.pkcat"));
        }
    }

    void linesDuringALongCallAreAnsweredInOrder()
    {
        // No tool of the session waits for background work yet, so the long
        // call is a tools/call whose one line is big enough to keep the main
        // thread parsing and checking for a while; the pings behind it reach
        // the queue meanwhile, and standard input closes before the answer.
        QByteArray big = "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"tools/call\",\"params\":{\"name\":\"catalog_info\","
                         "\"arguments\":{\"filler\":[";
        // 25 bytes, so about 335,000 of them fill the 8 MiB. That is a lot of small values to
        // parse, yet far below the line limit.
        const QByteArray item = "{\"a\":[1,2,3],\"b\":\"text\"},";
        while (big.size() < 8 * 1024 * 1024)
            big += item;
        // The empty object takes up the comma left by the last item; the brackets then close the
        // list, the arguments, the params and the message.
        big += "{}]}}}\n";
        QByteArray input = big;
        // The big call is answered first although it takes longest. Its arguments are not empty,
        // so the tool refuses them without a catalog being needed.
        QList<QByteArray> expected{"{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":{\"content\":[{\"text\":\"catalog_info takes "
                                   "no arguments.\",\"type\":\"text\"}],\"isError\":true}}"};
        for (int id = 2; id <= 40; ++id) {
            // Both line endings are mixed in: ids divisible by 3 end in CR LF, the others in a
            // line feed.
            input += ping(id) + (id % 3 ? "\n" : "\r\n");
            // A notification after every fifth id must leave no gap or extra line, so 40 replies
            // are expected: the big one and 39 pongs.
            if (id % 5 == 0)
                input += "{\"jsonrpc\":\"2.0\",\"method\":\"notifications/progress\"}\n";
            expected.append(pong(id));
        }
        const CliRun run = serve(input);
        QVERIFY(!run.crashed);
        QCOMPARE(run.outLines(), expected);
        QCOMPARE(run.exitCode, 0);
    }

    void linesDuringAnImportAreAnsweredAfterIt()
    {
        // import_photos waits for the import service in a nested event loop;
        // the lines read meanwhile, and the end of the input, must wait for
        // its answer and then be answered in order.
        const QString photos = m_dir.filePath(QStringLiteral("waiting/photos"));
        constexpr int kPhotos = 40;
        for (int i = 0; i < kPhotos; ++i)
            // Each of its own size: equal files would import as duplicates.
            QVERIFY(pk::test::writeImage(photos + QStringLiteral("/IMG_%1.png").arg(i), 320 + i, 240, "PNG"));
        QByteArray input = "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"tools/call\",\"params\":{\"name\":"
                           "\"import_photos\",\"arguments\":{\"paths\":[\""
                           + photos.toUtf8() + "\"]}}}\n";
        // Kept apart from the import's reply, which is checked by its fields and not as fixed
        // text.
        QList<QByteArray> expectedPongs;
        for (int id = 2; id <= 30; ++id) {
            input += ping(id) + "\n";
            expectedPongs.append(pong(id));
        }
        // The option opens the catalog before any input is read, so the import can be the very
        // first line with the pings right behind it.
        const CliRun run = runCli({QStringLiteral("mcp"), QStringLiteral("--catalog"),
                                   m_dir.filePath(QStringLiteral("waiting/Library"))},
                                  environment(QStringLiteral("waiting-env")), input);
        QVERIFY(!run.crashed);
        QCOMPARE(run.exitCode, 0);
        const QList<QByteArray> lines = run.outLines();
        // One reply for the import and 29 pongs, 30 lines in all.
        QCOMPARE(lines.size(), 1 + expectedPongs.size());
        const QJsonObject reply = QJsonDocument::fromJson(lines.first()).object();
        QCOMPARE(reply.value(QLatin1String("id")).toInt(), 1);
        const QJsonObject result = reply.value(QLatin1String("result")).toObject();
        // On failure the whole reply is printed, as it holds the tool's error text.
        QVERIFY2(!result.contains(QLatin1String("isError")), lines.first().constData());
        const QJsonObject data = QJsonDocument::fromJson(result.value(QLatin1String("content"))
                                                             .toArray()
                                                             .first()
                                                             .toObject()
                                                             .value(QLatin1String("text"))
                                                             .toString()
                                                             .toUtf8())
                                     .object();
        QCOMPARE(data.value(QLatin1String("imported")).toInt(), kPhotos);
        QCOMPARE(lines.mid(1), expectedPongs);
    }

    void hugeLineIsAnsweredAndItsMemoryComesBack()
    {
        McpSession session(withoutQuarantine(environment(QStringLiteral("huge"))));
        // The answered ping makes sure that the server is up before its memory is measured; taken
        // too early, the figure would count start-up as growth.
        QCOMPARE(session.request(ping(1)).value(QLatin1String("id")).toInt(), 1);
        const qint64 before = residentKiB(session.pid());
        // Zero or -1 would mean that the figure could not be read, and the comparison at the end
        // would be meaningless.
        QVERIFY(before > 0);

        // 60 MB that do not parse, then 60 MB of valid JSON: both within the
        // line limit, so both are read and parsed.
        session.send(QByteArray(60 * 1024 * 1024, 'x') + '\n');
        // The reply is awaited before the next line is sent, so the big lines are handled one at a
        // time.
        QCOMPARE(session.readLine(), kParseError);
        QByteArray valid = "{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"ping\",\"params\":{\"pad\":\"";
        valid += QByteArray(60 * 1024 * 1024, 'y');
        valid += "\"}}\n";
        session.send(valid);
        valid = QByteArray();
        QCOMPARE(session.readLine(), pong(2));
        QCOMPARE(session.request(ping(3)).value(QLatin1String("id")).toInt(), 3);

        // 100 MB that do not parse, then 100 MB of valid JSON: both over the
        // limit, skipped unread and answered with the limit.
        session.send(QByteArray(100 * 1024 * 1024, 'x') + '\n');
        // The same bytes gave a parse error at 60 MB; now the length is reported instead. The
        // valid request that follows gets the same answer, without its id 4.
        QCOMPARE(session.readLine(), kTooLong);
        valid = "{\"jsonrpc\":\"2.0\",\"id\":4,\"method\":\"ping\",\"params\":{\"pad\":\"";
        valid += QByteArray(100 * 1024 * 1024, 'y');
        valid += "\"}}\n";
        session.send(valid);
        valid = QByteArray();
        QCOMPARE(session.readLine(), kTooLong);
        QCOMPARE(session.request(ping(5)).value(QLatin1String("id")).toInt(), 5);

        // Taken after the reply to ping 5, when the server is done with the last big line.
        const qint64 after = residentKiB(session.pid());
        qInfo("resident memory: %lld KiB before, %lld KiB after two 60 MB and two 100 MB lines", before, after);
        // The limit is 65536 KiB of growth. Keeping both 60 MB lines would already add 122880 KiB.
        QVERIFY2(after - before < 64 * 1024, qPrintable(QStringLiteral("%1 KiB kept").arg(after - before)));
        QCOMPARE(session.finish(), 0);
    }

    void bigLinesWaitInThePipeWhileTheServerIsBusy()
    {
        // The server's replies go to a pipe of the test's own, read only
        // when the test chooses: until then the server is stuck writing its
        // replies to tools/list. The 20 lines of 60 MB sent meanwhile have
        // to stay in the pipe, not in the server's memory; once the replies
        // are read, every line is answered in order.
        int replies[2];
        // O_CLOEXEC keeps both ends from staying open in the server under their own numbers; the
        // copy made by dup2 does not carry the flag.
        QCOMPARE(::pipe2(replies, O_CLOEXEC), 0);
        QProcess process;
        process.setProcessEnvironment(withoutQuarantine(environment(QStringLiteral("busy"))));
        // Runs in the child just before the program is executed, after QProcess has set up its own
        // channels, so this pipe replaces standard output. The descriptor is captured by value.
        process.setChildProcessModifier([out = replies[1]] { ::dup2(out, STDOUT_FILENO); });
        // The test's own write end can be closed only after the start, since the child copies it.
        // It has to be closed then, or the reader below would never see the end of the output.
        process.start(pk::test::cliBinary(), {QStringLiteral("mcp")});
        ::close(replies[1]);
        QVERIFY(process.waitForStarted(pk::test::kWaitMs));

        // A pipe holds a limited number of bytes, so several long replies are asked for to make
        // the server block on writing.
        constexpr int kLists = 10;
        for (int id = 1; id <= kLists; ++id)
            process.write("{\"jsonrpc\":\"2.0\",\"id\":" + QByteArray::number(id) + ",\"method\":\"tools/list\"}\n");
        // One array shared by every write, so the test itself holds 60 MB.
        const QByteArray big = QByteArray(60 * 1024 * 1024, 'x') + '\n';
        constexpr int kBigLines = 20;
        for (int i = 0; i < kBigLines; ++i)
            process.write(big);
        // A marker behind the big lines: its reply must come last.
        process.write(ping(100) + '\n');
        // Until the server takes no more for a few seconds, or has taken it
        // all.
        while (process.bytesToWrite() > 0 && process.waitForBytesWritten(3000)) {
        }
        // Read while nobody takes the replies yet. The peak is used, not the current size, so
        // memory that was taken and freed again counts too.
        const qint64 busyPeak = statusKiB(process.processId(), "VmHWM");

        QByteArray answered;
        // Reading needs a thread of its own: this one is busy feeding the server, which cannot go
        // on until its replies are taken. Only the reader touches the buffer until join().
        std::thread reader([&answered, in = replies[0]] {
            char chunk[65536];
            // read() gives 0 once the last write end is closed, which happens when the server
            // exits. An interrupted call is repeated, any other error ends the loop.
            for (ssize_t got; (got = ::read(in, chunk, sizeof chunk)) != 0;) {
                if (got < 0 && errno == EINTR)
                    continue;
                if (got < 0)
                    break;
                answered.append(chunk, got);
            }
        });
        while (process.bytesToWrite() > 0 && process.waitForBytesWritten(pk::test::kWaitMs)) {
        }
        // Closed only after the writing is done; the server then sees the end of its input and can
        // exit.
        process.closeWriteChannel();
        // Kept in a variable, not checked at once: a failing QVERIFY returns from the function,
        // and destroying a thread that was not joined ends the whole program.
        const bool finished = process.waitForFinished(pk::test::kWaitMs);
        // From here on the buffer belongs to this thread alone and is complete.
        reader.join();
        ::close(replies[0]);
        QVERIFY(finished);
        QCOMPARE(process.exitCode(), 0);

        qInfo("peak resident memory: %lld KiB while busy with %d lines of 60 MB sent", busyPeak, kBigLines);
        // All 20 lines read ahead would be 1.2 GB and more.
        QVERIFY(busyPeak > 0);
        // 409600 KiB leaves room for a few lines in memory, but is a third of the 1228800 KiB that
        // all 20 would take.
        QVERIFY2(busyPeak < 400 * 1024, qPrintable(QStringLiteral("%1 KiB at the peak").arg(busyPeak)));
        QList<QByteArray> lines = answered.split('\n');
        // The text ends in a line feed, so split() leaves an empty last piece. Taking it off also
        // proves that the last reply was ended properly.
        QCOMPARE(lines.takeLast(), QByteArray());
        // 10 lists, 20 parse errors and one pong make 31 lines.
        QCOMPARE(lines.size(), kLists + kBigLines + 1);
        for (int id = 1; id <= kLists; ++id)
            QVERIFY(lines.at(id - 1).startsWith(
                QByteArray("{\"id\":" + QByteArray::number(id) + ",\"jsonrpc\":\"2.0\",\"result\":{\"tools\":")));
        // The big lines take the places 10 to 29, right behind the lists.
        for (int i = 0; i < kBigLines; ++i)
            QCOMPARE(lines.at(kLists + i), kParseError);
        QCOMPARE(lines.last(), pong(100));
    }

    // A line over the limit is answered with the limit, and the next line
    // on the same pipe is read and answered as usual.
    void lineLimit_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("reply");

        // This row and the next fix the exact border: 67108865 bytes are skipped, 67108864 are
        // still read and then fail as JSON.
        QTest::newRow("one byte over the limit") << QByteArray(kLineLimit + 1, 'x') << kTooLong;
        QTest::newRow("at the limit: read, and no JSON") << QByteArray(kLineLimit, 'x') << kParseError;
        // The line has one byte more than the limit before its line feed, but the carriage return
        // is part of the ending and does not count.
        QTest::newRow("at the limit with a carriage return") << QByteArray(kLineLimit, 'x') + '\r' << kParseError;
        QByteArray request = ping(7);
        // Inserted before the closing brace, so the request stays valid JSON and only its length
        // is wrong.
        request.insert(request.size() - 1, ",\"params\":{\"pad\":\"" + QByteArray(kLineLimit, 'p') + "\"}");
        QTest::newRow("a valid request over the limit") << request << kTooLong;
        // Brackets alone would also break the depth limit. The answer names the length, so that
        // check comes first and nothing is parsed.
        QTest::newRow("a request of 200 MB") << QByteArray(200 * 1024 * 1024, '[') << kTooLong;
    }

    void lineLimit()
    {
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, reply);
        McpSession session(environment(QStringLiteral("limit")));
        QCOMPARE(session.request(ping(1)), QJsonDocument::fromJson(pong(1)).object());
        // Sent together, so the second request is already behind the long line while that is being
        // skipped; skipping must stop exactly at the line feed.
        session.send(line + '\n' + ping(2) + '\n');
        line = QByteArray();
        QCOMPARE(session.readLine(), reply);
        QCOMPARE(session.readLine(), pong(2));
        // The last line may end without a line feed, over the limit or not.
        session.send(QByteArray(kLineLimit + 10, 'z'));
        // Ending the session closes the input, and only that ends the last line.
        QCOMPARE(session.finish(), 0);
        // Exactly one reply is left, so the end of the input does not produce a second one for the
        // same line.
        QCOMPARE(session.remainingOutput(), kTooLong + '\n');
    }
};

PK_TEST_CLASS(McpTest)

#include "tst_mcp.moc"
