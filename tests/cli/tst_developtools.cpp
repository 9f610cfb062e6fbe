// The develop tools, the history tool and the batch tool from outside: a
// script run by the built orlenta-cli over a new catalog, one output line a
// call.
#include "clirunner.h"
#include "testmain.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using pk::test::CliRun;
using pk::test::cliEnvironment;
using pk::test::runCli;

namespace {

// The refusal of "undo" in a batch pastes this list in through %1 and compares the whole message.
// A change to the names the program prints, or to their order, has to be made here as well.
const QString kBatchSteps = QStringLiteral(
    "set_metadata, keywords, collections, set_develop_settings, auto_tone, apply_preset, copy_settings, history, "
    "virtual_copy, stack, remove_photos, export_photos, write_metadata");

} // namespace

// A case goes through runOne, which writes a script holding a single call, starts the program on
// it and parses the one line printed. Cases therefore share no catalog and can run alone or in
// another order; what they share is the temporary folder and the counter that keeps their names
// apart.
class DevelopToolsCliTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    // Counts the calls made so far, so that one run can't meet the script, catalog or environment
    // of an earlier one.
    int m_runs = 0;

    // Runs one call as a script over a new catalog; the call's output line.
    QJsonObject runOne(const QByteArray &call)
    {
        // The first call gives run1.json, the catalog run1/c and the environment folder run1-env.
        const QString name = QStringLiteral("run%1").arg(++m_runs);
        QFile file(m_dir.filePath(name + QStringLiteral(".json")));
        // A script is a JSON array, so the single call is put in brackets. A failed write gives an
        // empty object, whose missing "ok" and "error" then fail the caller's comparisons.
        if (!file.open(QIODevice::WriteOnly) || file.write("[" + call + "]") <= 0)
            return {};
        // Closing flushes the file's buffer; the other process could otherwise read an empty or
        // partial script.
        file.close();
        const CliRun run = runCli({QStringLiteral("run"), file.fileName(), QStringLiteral("--catalog"),
                                   m_dir.filePath(name + QStringLiteral("/c"))},
                                  cliEnvironment(m_dir.filePath(name + QStringLiteral("-env"))));
        const QList<QByteArray> lines = run.outLines();
        // One call must give one line; a crash, no output or extra lines end as the same empty
        // object. The exit code isn't looked at here.
        if (run.crashed || lines.size() != 1)
            return {};
        return QJsonDocument::fromJson(lines.first()).object();
    }

private Q_SLOTS:
    void refusals_data()
    {
        QTest::addColumn<QByteArray>("call");
        QTest::addColumn<QString>("error");

        QTest::newRow("batch of nothing")
            << QByteArray("{\"tool\": \"batch\", \"arguments\": {\"operations\": []}}")
            << QStringLiteral("\"operations\" is a list of {\"tool\": name, \"arguments\": {...}}.");
        // "undo" is refused by its name as a step, and steps are counted from 1 in the message.
        QTest::newRow("undo in a batch")
            << QByteArray("{\"tool\": \"batch\", \"arguments\": {\"operations\": [{\"tool\": \"undo\"}]}}")
            << QStringLiteral("Step 1: \"undo\" can't be part of a batch. Batch steps: %1.").arg(kBatchSteps);
        QTest::newRow("a step with an extra key")
            << QByteArray("{\"tool\": \"batch\", \"arguments\": {\"operations\": [{\"tool\": \"history\", \"x\": 1}]}}")
            << QStringLiteral("Unknown key \"x\" in step 1. Accepted: tool, arguments.");
        // The step's own error follows the prefix that names it, here the one for a "history" call
        // without "photos".
        QTest::newRow("a failing step")
            << QByteArray("{\"tool\": \"batch\", \"arguments\": {\"operations\": [{\"tool\": \"history\"}]}}")
            << QStringLiteral("Step 1 (history) failed, so nothing was changed: \"photos\" is required: an id, a "
                              "path, a list of those, or a search spec such as {\"rating\": {\">=\": 4}}.");
        // Action names are case-sensitive: "List" is refused although "list" is accepted.
        QTest::newRow("history action List")
            << QByteArray("{\"tool\": \"history\", \"arguments\": {\"photo\": 1, \"action\": \"List\"}}")
            << QStringLiteral("\"action\": \"List\" is not one of list, go_to, snapshots, create_snapshot, "
                              "apply_snapshot, delete_snapshot.");
        // An explicit null is refused, not taken as if the key had been left out.
        QTest::newRow("replace null")
            << QByteArray("{\"tool\": \"set_develop_settings\", \"arguments\": {\"photos\": 1, \"settings\": {}, "
                          "\"replace\": null}}")
            << QStringLiteral("\"replace\" must be true or false.");
        QTest::newRow("list_presets kind Export")
            << QByteArray("{\"tool\": \"list_presets\", \"arguments\": {\"kind\": \"Export\"}}")
            << QStringLiteral("\"kind\" must be \"develop\" or \"export\".");
    }

    void refusals()
    {
        QFETCH(QByteArray, call);
        QFETCH(QString, error);
        const QJsonObject line = runOne(call);
        // Compared as a JSON value because a missing "ok" is undefined and differs from false;
        // toBool() would turn it into false and let an empty object pass.
        QCOMPARE(line.value(QLatin1String("ok")), QJsonValue(false));
        QCOMPARE(line.value(QLatin1String("error")).toString(), error);
    }

    void exportPresetsAreListed()
    {
        const QJsonObject line = runOne(
            "{\"tool\": \"list_presets\", \"arguments\": {\"kind\": \"export\", \"include_settings\": true}}");
        QCOMPARE(line.value(QLatin1String("ok")), QJsonValue(true));
        const QJsonArray presets =
            line.value(QLatin1String("result")).toObject().value(QLatin1String("presets")).toArray();
        // A lower bound, so presets can be added at the end, but the one checked below must stay
        // second.
        QVERIFY(presets.size() >= 5);
        const QJsonObject web = presets.at(1).toObject();
        QCOMPARE(web.value(QLatin1String("id")).toString(), QStringLiteral("builtin.export.web-2048-px"));
        QCOMPARE(web.value(QLatin1String("group")).toString(), QStringLiteral("Orlenta Presets"));
        QCOMPARE(web.value(QLatin1String("builtin")), QJsonValue(true));
        const QJsonObject settings = web.value(QLatin1String("settings")).toObject();
        QCOMPARE(settings.value(QLatin1String("quality")).toInt(), 82);
        QCOMPARE(settings.value(QLatin1String("resize_long_edge")).toInt(), 2048);
        QCOMPARE(settings.value(QLatin1String("dpi")).toInt(), 72);
    }
};

PK_TEST_CLASS(DevelopToolsCliTest)
#include "tst_developtools.moc"
