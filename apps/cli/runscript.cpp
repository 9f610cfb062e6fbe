// The run command: a script of tool calls, one compact JSON line per call on
// standard output, the outcome in the exit code.
#include "commandline.h"
#include "output.h"

#include "headless/mcp/mcpserver.h"
#include "headless/mcp/toolresult.h"
#include "headless/session/inputlimits.h"
#include "headless/session/session.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace pk::cli {

namespace {

// The calls of a script document: a list's elements, or one object that has
// a "tool" member; anything else holds no calls.
QJsonArray scriptCalls(const QJsonDocument &document)
{
    if (document.isArray())
        return document.array();
    if (document.isObject() && document.object().contains(QLatin1String("tool")))
        return QJsonArray{document.object()};
    return {};
}

// Qt's document parser refuses a top-level number, text, true, false or
// null; such a file is still valid JSON, merely no list of calls.
bool isLoneJsonValue(const QByteArray &text)
{
    QJsonParseError error;
    const QJsonDocument wrapped = QJsonDocument::fromJson('[' + text + ']', &error);
    return error.error == QJsonParseError::NoError && wrapped.array().size() == 1;
}

QJsonObject outputLine(int step, const QString &tool, const headless::ToolResult &result)
{
    QJsonObject line{
        {QLatin1String("step"), step},
        {QLatin1String("tool"), tool},
    };
    const QString text = headless::resultText(result);
    if (headless::isToolError(result)) {
        line.insert(QLatin1String("ok"), false);
        line.insert(QLatin1String("error"), text);
        return line;
    }
    line.insert(QLatin1String("ok"), true);
    // A tool's data object travels as an object; other texts (a batch's
    // step lines) as a string.
    const QJsonDocument parsed = QJsonDocument::fromJson(text.toUtf8());
    if (parsed.isObject())
        line.insert(QLatin1String("result"), parsed.object());
    else
        line.insert(QLatin1String("result"), text);
    return line;
}

} // namespace

int runScript(QStringList arguments, headless::Session &session, headless::McpServer &server)
{
    bool missingValue = false;
    const QString catalogPath = takeOptionValue(arguments, QStringLiteral("--catalog"), missingValue);
    const bool keepGoing = arguments.removeAll(QStringLiteral("--keep-going")) > 0;
    if (missingValue || arguments.size() != 1 || arguments.first().startsWith(QLatin1String("--"))) {
        printErrorLine(cliText("run takes one script file: orlenta-cli run SCRIPT.json [--catalog FILE.pkcat] "
                               "[--keep-going]"));
        return 2;
    }

    const QString scriptPath = arguments.first();
    const QString shownPath = QDir::toNativeSeparators(scriptPath);
    const QString tooLarge = cliText("Cannot read %1: it is larger than the %2 bytes (64 MiB) a script may have")
                                 .arg(shownPath, QString::number(headless::kMaxScriptBytes));
    // Only a regular file is opened: a FIFO would block the open, a device
    // such as /dev/zero never ends. The read stops one byte past the limit,
    // so a file that grew since is refused too.
    const QFileInfo info(scriptPath);
    if (info.exists() && !info.isFile()) {
        printErrorLine(cliText("Cannot read %1: it is not a regular file").arg(shownPath));
        return 1;
    }
    if (info.size() > headless::kMaxScriptBytes) {
        printErrorLine(tooLarge);
        return 1;
    }
    QFile file(scriptPath);
    if (!file.open(QIODevice::ReadOnly)) {
        printErrorLine(cliText("Cannot read %1").arg(shownPath));
        return 1;
    }
    const QByteArray text = file.read(headless::kMaxScriptBytes + 1);
    file.close();
    if (text.size() > headless::kMaxScriptBytes) {
        printErrorLine(tooLarge);
        return 1;
    }

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text, &parseError);
    const bool parseFailed = parseError.error != QJsonParseError::NoError && !isLoneJsonValue(text);
    const QJsonArray calls = parseFailed ? QJsonArray() : scriptCalls(document);
    if (calls.isEmpty()) {
        const QString detail = parseFailed ? QStringLiteral(" (%1)").arg(parseError.errorString()) : QString();
        printErrorLine(cliText("%1: expected a JSON list of tool calls [{\"tool\": ..., \"arguments\": {...}}]%2")
                           .arg(QDir::toNativeSeparators(scriptPath), detail));
        return 2;
    }

    // Only a script that was read whole opens or creates a catalog.
    if (!openCatalogOption(session, catalogPath))
        return 1;

    int exitCode = 0;
    for (qsizetype i = 0; i < calls.size(); ++i) {
        const int step = int(i + 1);
        const QJsonObject call = calls.at(i).toObject();
        const QString tool = call.value(QLatin1String("tool")).toString();
        const QJsonObject callArguments = call.value(QLatin1String("arguments")).toObject();
        const headless::ToolResult result = server.callTool(tool, callArguments);
        printLine(QString::fromUtf8(QJsonDocument(outputLine(step, tool, result)).toJson(QJsonDocument::Compact)));
        if (!headless::isToolError(result))
            continue;
        exitCode = 1;
        if (!keepGoing) {
            printErrorLine(cliText("Step %1 (%2) failed: %3").arg(QString::number(step), tool,
                                                                   headless::resultText(result)));
            break;
        }
    }
    return exitCode;
}

} // namespace pk::cli
