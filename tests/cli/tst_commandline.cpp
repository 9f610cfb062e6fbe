// The console program from outside: usage and exit codes, the settings
// folder, the --catalog step and the run command.
#include "clirunner.h"
#include "testmain.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using pk::test::CliRun;
using pk::test::cliEnvironment;
using pk::test::runCli;

namespace {

// Reads the expected usage text from the test data folder anew on each call. When the file cannot
// be opened the result is an empty array and no error is raised here; usageGoldenIsTheWholeText
// then fails on its size.
QByteArray usageText()
{
    QFile file(QStringLiteral(ORLENTA_TEST_DATA_DIR "/cli/usage.txt"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// 64 * 1024 * 1024 is 67108864, the same number the refusal message in
// scriptsThatCannotBeRead_data spells out, so the two change together. Both sides of the limit are
// tested: a script of this size runs, one byte more is refused.
constexpr qint64 kScriptLimit = qint64(64) * 1024 * 1024;

// The whole of standard error for wrong run arguments, line feed included, since runUsage compares
// it byte for byte.
const QByteArray kRunUsage = "run takes one script file: orlenta-cli run SCRIPT.json [--catalog FILE.pkcat] "
                             "[--keep-going]\n";

} // namespace

// Each slot starts the program as a child process, so tests affect one another only through what
// is left on disk below m_dir. Rows of one slot share their environment folder, and often a script
// name and a catalog path too; a new test needs names of its own to start clean.
class CommandLineTest : public QObject
{
    Q_OBJECT

private:
    // One folder serves all slots and rows and is removed with the test object. Files made by one
    // row are still there for the next.
    QTemporaryDir m_dir;

    // Only composes the name and creates nothing, which is why badScripts can check that the
    // folder "bad" does not exist after a run.
    QString path(const QString &name) const { return m_dir.filePath(name); }

    // A script file holding `json`, under a name of its own.
    QString script(const QString &name, const QByteArray &json) const
    {
        // WriteOnly truncates, so a row that reuses a name such as shape.json replaces the script
        // of the row before. The file is closed when the function returns, hence before a child
        // process can open it. A failed open or a short write gives an empty path.
        QFile file(path(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(json) != json.size())
            return {};
        return file.fileName();
    }

    // A fresh environment below its own folder.
    QProcessEnvironment environment(const QString &name) const { return cliEnvironment(path(name)); }

private Q_SLOTS:
    void usageGoldenIsTheWholeText()
    {
        // The startup rows compare the program with whatever the golden file holds, so they cannot
        // notice a change made to both. The size, line count, first line and last line are fixed
        // here for that reason; a new usage text needs new numbers in this slot as well.
        const QByteArray usage = usageText();
        QCOMPARE(usage.size(), 979);
        QCOMPARE(usage.count('\n'), 17);
        QVERIFY(usage.startsWith("orlenta-cli 1.0.0 - Pelkamor Orlenta without its window\n\n"));
        QVERIFY(usage.endsWith("\nExit codes: 0 done, 1 failed, 2 wrong usage.\n\n"));
    }

    // Asking for help or giving no arguments puts the usage on standard output, with exit code 0
    // and 2 respectively. An unknown word leaves standard output empty and puts the complaint, a
    // blank line and the usage on standard error, with exit code 2.
    void startup_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("display");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<QByteArray>("err");

        const QByteArray usage = usageText();
        const QByteArray unknown = "Unknown command 'Run'.\n\n" + usage;
        // Each of the seven rows in the loop is made twice, with DISPLAY unset and with DISPLAY
        // set to :99, so that startup is shown not to depend on a display. The text in `where`
        // keeps the two row names apart.
        for (const QString &display : {QString(), QStringLiteral(":99")}) {
            const QByteArray where = display.isEmpty() ? " (no display)" : " (display :99, no server)";
            // The name is a temporary that lives until the end of the statement; that is long
            // enough because newRow copies it.
            QTest::newRow(QByteArray("no arguments: usage, exit 2" + where).constData()) << QStringList() << display << 2 << usage
                                                                  << QByteArray();
            QTest::newRow(QByteArray("-h x: usage, exit 0" + where).constData()) << QStringList{"-h", "x"} << display << 0 << usage
                                                        << QByteArray();
            QTest::newRow(QByteArray("help run: usage, exit 0" + where).constData())
                << QStringList{"help", "run"} << display << 0 << usage << QByteArray();
            QTest::newRow(QByteArray("--help: usage, exit 0" + where).constData()) << QStringList{"--help"} << display << 0 << usage
                                                          << QByteArray();
            QTest::newRow(QByteArray("version" + where).constData()) << QStringList{"version"} << display << 0
                                             << QByteArray("orlenta-cli 1.0.0\n") << QByteArray();
            QTest::newRow(QByteArray("--version x" + where).constData()) << QStringList{"--version", "x"} << display << 0
                                                 << QByteArray("orlenta-cli 1.0.0\n") << QByteArray();
            QTest::newRow(QByteArray("Run is no command" + where).constData()) << QStringList{"Run"} << display << 2 << QByteArray()
                                                       << unknown;
        }
        // Command words are matched by case: "help" is known and "Help" is not, just as "version"
        // is known and "-V" is not.
        QTest::newRow("Help is no help word")
            << QStringList{"Help"} << QString() << 2 << QByteArray() << ("Unknown command 'Help'.\n\n" + usage);
        QTest::newRow("-V is no version word")
            << QStringList{"-V"} << QString() << 2 << QByteArray() << ("Unknown command '-V'.\n\n" + usage);
        // "-platform offscreen" is expected to be taken out before the program looks at its
        // arguments, so the outcome is that of an empty command line: usage on standard output and
        // exit code 2. In the next row "version" moves up to first place in the same way.
        QTest::newRow("only Qt's own options: no arguments")
            << QStringList{"-platform", "offscreen"} << QString() << 2 << usageText() << QByteArray();
        QTest::newRow("version after Qt's own options")
            << QStringList{"-platform", "offscreen", "version"} << QString() << 0 << QByteArray("orlenta-cli 1.0.0\n")
            << QByteArray();
        // The first argument alone decides the command, so the complaint is about 'x' and the
        // later "version" has no effect.
        QTest::newRow("version only as the first argument")
            << QStringList{"x", "version"} << QString() << 2 << QByteArray() << ("Unknown command 'x'.\n\n" + usage);
    }

    void startup()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, display);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, out);
        QFETCH(QByteArray, err);

        // cliEnvironment removes DISPLAY, so an empty `display` leaves it unset rather than set to
        // an empty text.
        QProcessEnvironment env = environment(QStringLiteral("startup"));
        if (!display.isEmpty())
            env.insert(QStringLiteral("DISPLAY"), display);
        const CliRun run = runCli(arguments, env);
        // `crashed` is also true when the program is still running after the wait, so a hang fails
        // here. A program that could not be started leaves it false, with exit code -1 and empty
        // output, and fails in the comparisons below.
        QVERIFY(!run.crashed);
        QCOMPARE(run.err, err);
        QCOMPARE(run.out, out);
        QCOMPARE(run.exitCode, exitCode);
    }

    void settingsFolderHoldsTheRecentList()
    {
        // The root is kept in a variable, and cliEnvironment called directly, because the checks
        // below look into the settings and home folders under it.
        const QString root = path(QStringLiteral("settingsdir"));
        QProcessEnvironment env = cliEnvironment(root);
        // With XDG_CONFIG_HOME unset, the native store would be ~/.config.
        env.remove(QStringLiteral("XDG_CONFIG_HOME"));
        const QString settings = root + QStringLiteral("/settings");
        // The path is given without a suffix and the program adds one: "Trip" becomes "Trip.pkcat"
        // in the creation message and in the recent list.
        const QString catalog = root + QStringLiteral("/Trip");
        const CliRun run = runCli({QStringLiteral("run"), script(QStringLiteral("settings.json"), "[]"),
                                   QStringLiteral("--catalog"), catalog},
                                  env);
        // An empty list is no script: nothing is opened, nothing recorded.
        QCOMPARE(run.exitCode, 2);

        const CliRun info = runCli({QStringLiteral("run"),
                                    script(QStringLiteral("settings2.json"), "{\"tool\": \"catalog_info\"}"),
                                    QStringLiteral("--catalog"), catalog},
                                   env);
        QCOMPARE(info.err, "Created the catalog " + catalog.toUtf8() + ".pkcat\n");
        QCOMPARE(info.exitCode, 0);

        // The settings file must lie below ORLENTA_CLI_SETTINGS_DIR, which cliEnvironment points
        // at `settings`. It is read after the program has ended, so the list has to be written by
        // then.
        QFile ini(settings + QStringLiteral("/Pelkamor LLC/Orlenta CLI.ini"));
        QVERIFY(ini.open(QIODevice::ReadOnly));
        QVERIFY(ini.readAll().contains((catalog + QStringLiteral(".pkcat")).toUtf8()));
        // HOME is root/home, so a .config folder there would mean that something had gone to the
        // native store instead.
        QVERIFY(!QFileInfo::exists(root + QStringLiteral("/home/.config")));
    }

    void runTwiceWithCatalog()
    {
        // The folder "twice" does not exist yet, so the first round also has to make the catalog's
        // parent folder.
        const QString catalog = path(QStringLiteral("twice/t"));
        const QString file = script(QStringLiteral("twice.json"), "[{\"tool\": \"catalog_info\", \"arguments\": {}}]");
        const QProcessEnvironment env = environment(QStringLiteral("twice-env"));

        // The first round creates the catalog and says so on standard error. The second finds it,
        // opens it and says nothing; the result line is checked in the same way both times.
        for (int round = 1; round <= 2; ++round) {
            const CliRun run = runCli({QStringLiteral("run"), file, QStringLiteral("--catalog"), catalog}, env);
            QCOMPARE(run.err, round == 1 ? "Created the catalog " + catalog.toUtf8() + ".pkcat\n" : QByteArray());
            QCOMPARE(run.exitCode, 0);
            const QList<QByteArray> lines = run.outLines();
            QCOMPARE(lines.size(), 1);
            const QJsonObject line = QJsonDocument::fromJson(lines.first()).object();
            QCOMPARE(line.value(QLatin1String("ok")).toBool(), true);
            QCOMPARE(line.value(QLatin1String("step")).toInt(), 1);
            QCOMPARE(line.value(QLatin1String("tool")).toString(), QStringLiteral("catalog_info"));
            // A tool's data object is carried as an object.
            QCOMPARE(line.value(QLatin1String("result")).toObject().value(QLatin1String("catalog")).toString(),
                     catalog + QStringLiteral(".pkcat"));
        }
        // Nothing may be left under the name without the suffix: the catalog is t.pkcat alone.
        QVERIFY(!QFileInfo::exists(catalog));
    }

    void keepGoing_data()
    {
        // `lines` counts the result lines on standard output. A failed step still gets its line,
        // so stopping at step 2 gives 2 lines and running on gives 3. With --keep-going the
        // failure is told by its result line alone and `err` is empty.
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("lines");
        QTest::addColumn<QByteArray>("err");

        QTest::newRow("stops at the failure") << QStringList() << 2
                                              << QByteArray("Step 2 (nope) failed: Unknown tool: nope\n");
        QTest::newRow("--keep-going runs on") << QStringList{"--keep-going"} << 3 << QByteArray();
        QTest::newRow("--keep-going twice, anywhere")
            << QStringList{"--keep-going", "--keep-going"} << 3 << QByteArray();
    }

    void keepGoing()
    {
        QFETCH(QStringList, options);
        QFETCH(int, lines);
        QFETCH(QByteArray, err);

        const QString file = script(QStringLiteral("keepgoing.json"),
                                    "[{\"tool\": \"catalog_info\"}, {\"tool\": \"nope\", \"arguments\": {}},"
                                    " {\"tool\": \"catalog_info\"}]");
        const QStringList arguments = QStringList{QStringLiteral("run")} + options
                                      + QStringList{file, QStringLiteral("--catalog"), path(QStringLiteral("keepgoing/k"))};
        const CliRun run = runCli(arguments, environment(QStringLiteral("keepgoing-env")));
        // The exit code is 1 in all rows: --keep-going lets the later steps run but does not turn
        // a run with a failed step into a success.
        QCOMPARE(run.exitCode, 1);
        // The catalog may have been made by an earlier row.
        QByteArray stderrWithoutCreation = run.err;
        const QByteArray created = "Created the catalog " + path(QStringLiteral("keepgoing/k")).toUtf8() + ".pkcat\n";
        if (stderrWithoutCreation.startsWith(created))
            stderrWithoutCreation.remove(0, created.size());
        QCOMPARE(stderrWithoutCreation, err);
        const QList<QByteArray> out = run.outLines();
        QCOMPARE(out.size(), lines);
        // The lines are compared as bytes, which fixes the key order as error, ok, result, step,
        // tool. That is why a successful line starts with "ok" and ends with its step and tool.
        // Reading index 1 is valid because the size check above has already ended the slot when
        // the count is wrong.
        QCOMPARE(out.at(1), QByteArray("{\"error\":\"Unknown tool: nope\",\"ok\":false,\"step\":2,\"tool\":\"nope\"}"));
        QVERIFY(out.at(0).startsWith("{\"ok\":true,\"result\":{"));
        if (lines == 3)
            QVERIFY(out.at(2).endsWith(",\"step\":3,\"tool\":\"catalog_info\"}"));
    }

    void scriptShapes_data()
    {
        // These scripts are odd but accepted, so the call itself fails: exit code 1 and one result
        // line. The scripts in badScripts_data are refused as a whole, with exit code 2 and no
        // output.
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QList<QByteArray>>("out");

        QTest::newRow("a list element that is no object runs as the empty tool")
            << QByteArray("[5]") << 1
            << QList<QByteArray>{"{\"error\":\"Unknown tool: \",\"ok\":false,\"step\":1,\"tool\":\"\"}"};
        QTest::newRow("a tool name that is no text")
            << QByteArray("[{\"tool\": 7}]") << 1
            << QList<QByteArray>{"{\"error\":\"Unknown tool: \",\"ok\":false,\"step\":1,\"tool\":\"\"}"};
        // The single object is treated as a list of one, so its step is 1. The tool name is
        // matched by case: catalog_info exists, Catalog_Info does not.
        QTest::newRow("one object with a tool member is one call")
            << QByteArray("{\"tool\": \"Catalog_Info\", \"arguments\": {}}") << 1
            << QList<QByteArray>{
                   "{\"error\":\"Unknown tool: Catalog_Info\",\"ok\":false,\"step\":1,\"tool\":\"Catalog_Info\"}"};
        // The list [1] is dropped as if no arguments had been given, so new_catalog complains
        // about the missing path and not about the type of its arguments.
        QTest::newRow("arguments that are no object count as none")
            << QByteArray("[{\"tool\": \"new_catalog\", \"arguments\": [1]}]") << 1
            << QList<QByteArray>{"{\"error\":\"\\\"path\\\" is required: where to create the catalog, e.g. "
                                 "D:/Photos/Trip.pkcat.\",\"ok\":false,\"step\":1,\"tool\":\"new_catalog\"}"};
    }

    void scriptShapes()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, exitCode);
        QFETCH(QList<QByteArray>, out);

        const QString file = script(QStringLiteral("shape.json"), json);
        const CliRun run = runCli({QStringLiteral("run"), file}, environment(QStringLiteral("shapes")));
        QCOMPARE(run.outLines(), out);
        QCOMPARE(run.exitCode, exitCode);
        // The expected standard error is derived from the expected result line. Parsing undoes the
        // JSON escapes, so \"path\" in the line becomes "path" in the message. For the script [5]
        // the tool is empty and the message reads "Step 1 () failed: Unknown tool: ". The step is
        // written as 1 because each row holds a single call; a longer script would need it taken
        // from the line.
        const QJsonObject last = QJsonDocument::fromJson(out.last()).object();
        QCOMPARE(QString::fromUtf8(run.err),
                 QStringLiteral("Step 1 (%1) failed: %2\n")
                     .arg(last.value(QLatin1String("tool")).toString(), last.value(QLatin1String("error")).toString()));
    }

    void badScripts_data()
    {
        QTest::addColumn<QByteArray>("json");
        // True when the text is not valid JSON, in which case the parser's message follows in
        // brackets. False when the JSON is valid but is neither a non-empty list nor an object
        // with a tool, in which case there is no detail to add. "1, 2" belongs to the first kind,
        // since a JSON text holds one value.
        QTest::addColumn<bool>("parseFails");

        QTest::newRow("an open brace") << QByteArray("{") << true;
        QTest::newRow("trailing garbage") << QByteArray("[] x") << true;
        QTest::newRow("an empty file") << QByteArray() << true;
        QTest::newRow("an object without tool") << QByteArray("{\"arguments\": {}}") << false;
        QTest::newRow("an empty list") << QByteArray("[]") << false;
        QTest::newRow("a number") << QByteArray("5") << false;
        QTest::newRow("a text") << QByteArray("\"catalog_info\"") << false;
        QTest::newRow("null") << QByteArray(" null ") << false;
        QTest::newRow("two numbers") << QByteArray("1, 2") << true;
    }

    void badScripts()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, parseFails);

        const QString file = script(QStringLiteral("bad.json"), json);
        const QString catalog = path(QStringLiteral("bad/never"));
        const CliRun run = runCli({QStringLiteral("run"), file, QStringLiteral("--catalog"), catalog},
                                  environment(QStringLiteral("bad-env")));
        // The same bytes are parsed here to get the parser's own wording, so the test does not
        // depend on how Qt phrases its errors.
        QJsonParseError error;
        QJsonDocument::fromJson(json, &error);
        const QString detail = parseFails ? QStringLiteral(" (%1)").arg(error.errorString()) : QString();
        QCOMPARE(QString::fromUtf8(run.err),
                 file + QStringLiteral(": expected a JSON list of tool calls [{\"tool\": ..., \"arguments\": {...}}]")
                     + detail + QLatin1Char('\n'));
        QCOMPARE(run.out, QByteArray());
        QCOMPARE(run.exitCode, 2);
        // Wrong usage never opens or creates a catalog.
        QVERIFY(!QFileInfo::exists(catalog + QStringLiteral(".pkcat")));
        // Not even the catalog's parent folder may be made, so the script has to be judged before
        // any work on the catalog begins.
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("bad"))));
    }

    void missingScript()
    {
        const QString missing = path(QStringLiteral("no-such-script.json"));
        const CliRun run = runCli({QStringLiteral("run"), missing}, environment(QStringLiteral("missing")));
        // A script that cannot be read counts as a failure, exit code 1, whereas a script that is
        // read but has the wrong shape is wrong usage, exit code 2.
        QCOMPARE(run.err, "Cannot read " + missing.toUtf8() + "\n");
        QCOMPARE(run.out, QByteArray());
        QCOMPARE(run.exitCode, 1);
    }

    // Only a regular file within the size limit is read as a script: a FIFO
    // would block the open, /dev/zero never ends, and a huge file would be
    // parsed whole. Each is refused before a catalog is opened.
    void scriptsThatCannotBeRead_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("reason");

        const QString fifo = path(QStringLiteral("script.fifo"));
        // mkfifo fails if the name is already taken, so no other test may use script.fifo. A
        // failed check here leaves the data function before the rows are added.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        const QString notRegular = QStringLiteral(": it is not a regular file");
        const QString tooLarge = QStringLiteral(": it is larger than the 67108864 bytes (64 MiB) a script may have");
        QTest::newRow("a FIFO") << fifo << notRegular;
        QTest::newRow("/dev/zero") << QStringLiteral("/dev/zero") << notRegular;
        QTest::newRow("a folder") << m_dir.path() << notRegular;

        // Sparse: its size is all that counts.
        const QString big = script(QStringLiteral("big.json"), "[]");
        // Growing the file from 2 bytes to 67108865 leaves a hole after "[]" instead of writing 64
        // MiB.
        QVERIFY(QFile::resize(big, kScriptLimit + 1));
        QTest::newRow("one byte over the limit") << big << tooLarge;
        const QString huge = script(QStringLiteral("huge.json"), "[]");
        // The qint64 comes first so that the product is computed in 64 bits: 3221225472 does not
        // fit in a 32-bit int.
        QVERIFY(QFile::resize(huge, qint64(3) * 1024 * 1024 * 1024));
        QTest::newRow("3 GB") << huge << tooLarge;
        // The size that counts is that of the link's target, while the message names the link, the
        // path that was given.
        const QString link = path(QStringLiteral("link-to-big.json"));
        QVERIFY(QFile::link(big, link));
        QTest::newRow("a link to a file over the limit") << link << tooLarge;
    }

    void scriptsThatCannotBeRead()
    {
        QFETCH(QString, file);
        QFETCH(QString, reason);
        const QString catalog = path(QStringLiteral("unread/never"));
        const CliRun run = runCli({QStringLiteral("run"), file, QStringLiteral("--catalog"), catalog},
                                  environment(QStringLiteral("unread-env")));
        // This is the check that catches a blocked open of the FIFO or an endless read of
        // /dev/zero: the program would still be running when the wait ends, which runCli reports
        // as crashed.
        QVERIFY(!run.crashed);
        QCOMPARE(QString::fromUtf8(run.err), QStringLiteral("Cannot read ") + file + reason + QLatin1Char('\n'));
        QCOMPARE(run.out, QByteArray());
        QCOMPARE(run.exitCode, 1);
        QVERIFY(!QFileInfo::exists(catalog + QStringLiteral(".pkcat")));
    }

    // A script of exactly the limit runs, and so does one behind a link.
    void scriptAtTheLimitRuns()
    {
        QByteArray json = "[{\"tool\": \"catalog_info\", \"arguments\": {}}]";
        // Spaces after the closing bracket are allowed in JSON, so the padding brings the file to
        // exactly the limit without changing its meaning.
        json += QByteArray(kScriptLimit - json.size(), ' ');
        const QString file = script(QStringLiteral("limit.json"), json);
        QCOMPARE(QFileInfo(file).size(), kScriptLimit);
        // Releases the 64 MiB buffer before the child processes read the file themselves.
        json = QByteArray();
        const QString link = path(QStringLiteral("link-to-limit.json"));
        QVERIFY(QFile::link(file, link));
        const QString catalog = path(QStringLiteral("limit/c"));
        // Both runs use the same catalog: the first creates it and the second opens it. Standard
        // error is therefore not compared, as it differs between the two.
        for (const QString &name : {file, link}) {
            const CliRun run = runCli({QStringLiteral("run"), name, QStringLiteral("--catalog"), catalog},
                                      environment(QStringLiteral("limit-env")));
            QCOMPARE(run.exitCode, 0);
            QCOMPARE(run.outLines().size(), 1);
            QVERIFY(run.outLines().first().contains("\"ok\":true"));
        }
    }

    void runUsage_data()
    {
        QTest::addColumn<QStringList>("arguments");

        // None of the files named in these rows exists, yet usage and exit code 2 are expected,
        // not "Cannot read" and 1. So the arguments must be checked in full before the script is
        // opened.
        QTest::newRow("no script") << QStringList();
        QTest::newRow("two scripts") << QStringList{"a.json", "b.json"};
        QTest::newRow("a script path beginning with --") << QStringList{"--a.json"};
        QTest::newRow("--catalog without a value") << QStringList{"a.json", "--catalog"};
        QTest::newRow("--catalog twice") << QStringList{"a.json", "--catalog", "x", "--catalog", "y"};
    }

    void runUsage()
    {
        QFETCH(QStringList, arguments);
        // The child runs in the test folder, so the relative name "x" from the row with --catalog
        // twice would become x.pkcat there, where the last check looks for it.
        const CliRun run = runCli(QStringList{QStringLiteral("run")} + arguments,
                                  environment(QStringLiteral("runusage")), {}, m_dir.path());
        QCOMPARE(run.err, kRunUsage);
        QCOMPARE(run.out, QByteArray());
        QCOMPARE(run.exitCode, 2);
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("x.pkcat"))));
    }

    void catalogTakesTheNextArgumentWhateverItIs()
    {
        // "--keep-going" right after --catalog is the catalog's path, so the
        // run stops at its failure.
        const QString work = path(QStringLiteral("dashes"));
        // The folder has to exist before the run because it is the child's working directory. The
        // relative catalog name is resolved against it, and the creation message shows the full
        // path.
        QVERIFY(QDir().mkpath(work));
        const QString file = script(QStringLiteral("dashes.json"),
                                    "[{\"tool\": \"catalog_info\"}, {\"tool\": \"nope\"}, {\"tool\": \"catalog_info\"}]");
        const CliRun run = runCli({QStringLiteral("run"), file, QStringLiteral("--catalog"),
                                   QStringLiteral("--keep-going")},
                                  environment(QStringLiteral("dashes-env")), {}, work);
        QCOMPARE(run.err, "Created the catalog " + work.toUtf8() + "/--keep-going.pkcat\n"
                              "Step 2 (nope) failed: Unknown tool: nope\n");
        // Two lines and not three: step 3 did not run, so "--keep-going" was not also taken as an
        // option.
        QCOMPARE(run.outLines().size(), 2);
        QCOMPARE(run.exitCode, 1);
        QVERIFY(QFileInfo::exists(work + QStringLiteral("/--keep-going.pkcat")));
    }

    void catalogThatCannotBeMade()
    {
        // A regular file where the catalog's folder would have to be.
        QFile blocker(path(QStringLiteral("blocker")));
        // Opening for writing creates the empty file. "blocker/c" then needs a folder where a file
        // stands, which fails for root too, unlike a folder closed by permission bits.
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QString file = script(QStringLiteral("blocked.json"), "[{\"tool\": \"catalog_info\"}]");
        const CliRun run = runCli({QStringLiteral("run"), file, QStringLiteral("--catalog"),
                                   path(QStringLiteral("blocker/c"))},
                                  environment(QStringLiteral("blocked-env")));
        // The wording of the failure is left open; what counts is that something is said and that
        // it is not a creation message.
        QVERIFY(!run.err.isEmpty());
        QVERIFY(!run.err.startsWith("Created"));
        QCOMPARE(run.out, QByteArray());
        QCOMPARE(run.exitCode, 1);
    }

    // A --catalog path with something other than a file at it is refused
    // for what is there: neither opened as missing nor made anew. A path
    // given to new_catalog that holds a NUL is refused for that.
    void catalogsThatAreNoFiles_data()
    {
        // An empty catalog means that the run gets no --catalog, and the path under test is then
        // inside the script. `script` holds the JSON text, not a file name.
        QTest::addColumn<QString>("catalog");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("err");

        const QString folder = path(QStringLiteral("nocatalog"));
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/album")));
        QCOMPARE(::mkfifo(QFile::encodeName(folder + QStringLiteral("/pipe.pkcat")).constData(), 0600), 0);
        // The first link is made while its target does not exist yet, which a symbolic link
        // allows; the second points back at it and closes the loop.
        QVERIFY(QFile::link(folder + QStringLiteral("/loop-b.pkcat"), folder + QStringLiteral("/loop-a.pkcat")));
        QVERIFY(QFile::link(folder + QStringLiteral("/loop-a.pkcat"), folder + QStringLiteral("/loop-b.pkcat")));
        const QString info = QStringLiteral("[{\"tool\": \"catalog_info\"}]");
        QTest::newRow("a FIFO") << folder + QStringLiteral("/pipe.pkcat") << info
                                << folder + QStringLiteral("/pipe.pkcat is not a regular file (it is a pipe, a device or "
                                                          "a socket), so it is not read.\n");
        QTest::newRow("a device") << QStringLiteral("/dev/null") << info
                                  << QStringLiteral("/dev/null is not a regular file (it is a pipe, a device or a "
                                                    "socket), so it is not read.\n");
        QTest::newRow("a folder") << folder + QStringLiteral("/album") << info
                                  << folder + QStringLiteral("/album is a folder, not a file.\n");
        QTest::newRow("a symbolic-link loop")
            << folder + QStringLiteral("/loop-a.pkcat") << info
            << folder + QStringLiteral("/loop-a.pkcat cannot be reached: its symbolic links lead round in a loop.\n");
        // The path ends in "loop-b" but the message names "loop-b.pkcat": the suffix is added
        // before the path is looked at, so the loop is met.
        QTest::newRow("new_catalog over a symbolic-link loop")
            << QString()
            << QStringLiteral("[{\"tool\": \"new_catalog\", \"arguments\": {\"path\": \"%1/loop-b\"}}]").arg(folder)
            << QStringLiteral("Step 1 (new_catalog) failed: %1/loop-b.pkcat cannot be reached: its symbolic links "
                              "lead round in a loop.\n")
                   .arg(folder);
        QTest::newRow("new_catalog with a NUL in the path")
            << QString()
            << QStringLiteral("[{\"tool\": \"new_catalog\", \"arguments\": {\"path\": \"%1/new\\u0000.pkcat\"}}]")
                   .arg(folder)
            << QStringLiteral("Step 1 (new_catalog) failed: The path holds a NUL character, which no file name can "
                              "have.\n");
    }

    void catalogsThatAreNoFiles()
    {
        QFETCH(QString, catalog);
        QFETCH(QString, script);
        QFETCH(QString, err);
        // The fetched `script` hides the method of the same name, so the call needs `this->`.
        const QString file = this->script(QStringLiteral("nofile.json"), script.toUtf8());
        QStringList arguments{QStringLiteral("run"), file};
        if (!catalog.isEmpty())
            arguments << QStringLiteral("--catalog") << catalog;
        // QDir::System is needed for the listing to include the FIFO and the links that lead
        // nowhere. The environment lies in a folder beside this one, so the equal lists before and
        // after show that the run itself added or removed no name here.
        const QStringList before = QDir(path(QStringLiteral("nocatalog"))).entryList(QDir::AllEntries | QDir::System);
        const CliRun run = runCli(arguments, environment(QStringLiteral("nofile-env")));
        QVERIFY(!run.crashed);
        QCOMPARE(QString::fromUtf8(run.err), err);
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(QDir(path(QStringLiteral("nocatalog"))).entryList(QDir::AllEntries | QDir::System), before);
    }

    void renderIsACommand()
    {
        // The word is known (no usage text); rendering itself is not here yet.
        const CliRun run = runCli({QStringLiteral("render")}, environment(QStringLiteral("render")));
        // An unknown word would give "Unknown command 'render'." and the usage text, as the
        // startup rows show for "Run". What render does print is not fixed here.
        QVERIFY(!run.err.contains("Unknown command"));
        QCOMPARE(run.out, QByteArray());
        QVERIFY(run.exitCode != 0);
    }
};

PK_TEST_CLASS(CommandLineTest)

#include "tst_commandline.moc"
