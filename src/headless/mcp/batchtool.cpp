// The batch tool's checks, its step function and its answer.
#include "headless/mcp/batchtool.h"

#include "headless/mcp/batchsteps.h"
#include "headless/mcp/mcpserver.h"
#include "headless/session/session.h"
#include "headless/session/toolargs.h"
#include "headless/session/translate_p.h"

namespace pk::headless {

namespace {

// A step that is not an object, or whose "tool" is not a string, gives an empty name, which
// runBatchTool then refuses because it is not in the step list.
QString stepTool(const QJsonValue &step)
{
    return step.toObject().value(QLatin1String("tool")).toString();
}

} // namespace

// A non-empty return value is the failure message. Lines of the steps before the failure stay in
// the list, so the caller must drop them when the batch fails.
QString runBatchSteps(McpServer &server, const QJsonArray &operations, QStringList &lines)
{
    for (qsizetype i = 0; i < operations.size(); ++i) {
        const QString number = QString::number(i + 1);
        const QString tool = stepTool(operations.at(i));
        // Missing or non-object arguments become an empty object and are left to the tool's own
        // checks.
        const QJsonObject arguments = operations.at(i).toObject().value(QLatin1String("arguments")).toObject();
        const ToolResult result = server.callTool(tool, arguments);
        // The three-argument form of arg() fills all places in one pass, so a "%1" inside a tool's
        // message is not replaced.
        if (isToolError(result))
            return headlessText("Step %1 (%2) failed, so nothing was changed: %3")
                .arg(number, tool, resultText(result));
        lines.append(QStringLiteral("%1. %2: %3").arg(number, tool, resultText(result)));
    }
    return QString();
}

QString operationsRequiredMessage()
{
    return headlessText("\"operations\" is a list of {\"tool\": name, \"arguments\": {...}}.");
}

// Works in two phases: names and keys of all steps are checked first, then the steps run inside
// Session::runBatch. Wrong values inside a step's arguments only show up in the second phase, as
// that step's failure.
ToolResult runBatchTool(McpServer &server, Session &session, const QJsonObject &arguments)
{
    const QJsonValue operationsValue = arguments.value(QLatin1String("operations"));
    const QJsonArray operations = operationsValue.toArray();
    if (!operationsValue.isArray() || operations.isEmpty())
        return textResult(operationsRequiredMessage(), true);

    // Every step is checked before the first one runs.
    const QStringList steps = batchSteps();
    const QStringList stepKeys{QStringLiteral("tool"), QStringLiteral("arguments")};
    for (qsizetype i = 0; i < operations.size(); ++i) {
        const QString number = QString::number(i + 1);
        const QString tool = stepTool(operations.at(i));
        if (!steps.contains(tool))
            return textResult(headlessText("Step %1: \"%2\" can't be part of a batch. Batch steps: %3.")
                                  .arg(number, tool, steps.join(QLatin1String(", "))),
                              true);
        // Refuses a misspelt key such as "args", which would otherwise run the tool with no
        // arguments.
        const QString unknown =
            unknownKeyError(operations.at(i).toObject(), stepKeys, headlessText("step %1").arg(number));
        if (!unknown.isEmpty())
            return textResult(unknown, true);
    }

    const QJsonValue nameValue = arguments.value(QLatin1String("name"));
    // Only a missing or non-string name gets the default; an empty string is passed on as it is.
    const QString name = nameValue.isString() ? nameValue.toString() : headlessText("Batch");
    QStringList lines;
    // The lambda holds references to locals of this call, so it must not be kept after runBatch
    // returns.
    const Session::Result result =
        session.runBatch(name, [&] { return runBatchSteps(server, operations, lines); });
    // The collected step lines are left out of an error answer, since they describe edits that did
    // not last.
    if (!result.ok())
        return textResult(result.error, true);
    QString text = headlessText("Batch done as one undo step.") + QLatin1Char('\n') + lines.join(QLatin1Char('\n'));
    if (!result.data.isEmpty())
        text += QLatin1Char('\n') + jsonText(result.data);
    return textResult(text, false);
}

} // namespace pk::headless
