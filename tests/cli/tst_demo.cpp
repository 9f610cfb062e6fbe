// What a new user first meets of the console program: the README's command
// list, which must match the program's own usage, and the demo script that
// `scripts/run.sh cli` runs on three photos it writes.
#include "clirunner.h"
#include "testmain.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using pk::test::CliRun;
using pk::test::cliEnvironment;
using pk::test::runCli;

namespace {

QString repositoryFile(const QString &name)
{
    return QDir::cleanPath(QStringLiteral(ORLENTA_TEST_DATA_DIR "/../../") + name);
}

QString fileText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The command lines "orlenta-cli WORD ..." of a text, each simplified, in
// their order; `indent` is the text before each.
QStringList commandLines(const QString &text, const QString &indent)
{
    QStringList lines;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        if (line.startsWith(indent + QStringLiteral("orlenta-cli ")))
            lines.append(line.simplified());
    }
    return lines;
}

} // namespace

class DemoTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // The README's console section lists the commands exactly as the
    // program's usage gives them, render included.
    void readmeListsTheUsageCommands()
    {
        const QString readme = fileText(repositoryFile(QStringLiteral("README.md")));
        const qsizetype start = readme.indexOf(QStringLiteral("## The console program"));
        QVERIFY(start >= 0);
        const qsizetype end = readme.indexOf(QStringLiteral("\n## "), start + 1);
        const QString section = readme.mid(start, end < 0 ? -1 : end - start);

        const CliRun run = runCli({QStringLiteral("--help")}, cliEnvironment(m_dir.filePath(QStringLiteral("help"))));
        QCOMPARE(run.exitCode, 0);
        const QStringList usage = commandLines(QString::fromUtf8(run.out), QStringLiteral("  "));
        QVERIFY(usage.size() >= 4);
        QCOMPARE(commandLines(section, QStringLiteral("    ")), usage);
        // Each command has its paragraph.
        for (const QString &line : usage) {
            const QString command = line.section(QLatin1Char(' '), 1, 1);
            if (!command.startsWith(QLatin1String("--")))
                QVERIFY2(section.contains(QStringLiteral("- `%1`").arg(command)), qPrintable(command));
        }
    }

    // The demo imports the photos beside it, rates and develops one and
    // finds it by its rating; the photo then renders through its catalog.
    void demoScriptShowsWhatTheConsoleIsFor()
    {
        const QString folder = m_dir.filePath(QStringLiteral("demo"));
        // Three different pictures: the import skips duplicates.
        int width = 300;
        for (const char *name : {"harbour", "meadow", "sunset"}) {
            QVERIFY(pk::test::writeImage(folder + QStringLiteral("/photos/%1.jpg").arg(QLatin1String(name)), width,
                                         200, "JPG"));
            width += 12;
        }
        const QProcessEnvironment env = cliEnvironment(folder + QStringLiteral("/env"));
        CliRun run = runCli({QStringLiteral("run"), repositoryFile(QStringLiteral("scripts/demo.json")),
                             QStringLiteral("--catalog"), QStringLiteral("Demo.pkcat")},
                            env, {}, folder);
        QCOMPARE(run.err, QStringLiteral("Created the catalog %1/Demo.pkcat\n").arg(folder).toUtf8());
        QCOMPARE(run.exitCode, 0);
        QStringList tools;
        QJsonObject imported;
        QJsonObject found;
        for (const QByteArray &line : run.outLines()) {
            const QJsonObject step = QJsonDocument::fromJson(line).object();
            QVERIFY2(step.value(QLatin1String("ok")).toBool(), line.constData());
            const QString tool = step.value(QLatin1String("tool")).toString();
            tools.append(tool);
            if (tool == QLatin1String("import_photos"))
                imported = step.value(QLatin1String("result")).toObject();
            if (tool == QLatin1String("search_photos"))
                found = step.value(QLatin1String("result")).toObject();
        }
        QVERIFY2(tools.contains(QLatin1String("import_photos")), qPrintable(tools.join(' ')));
        QVERIFY2(tools.contains(QLatin1String("set_metadata")), qPrintable(tools.join(' ')));
        QCOMPARE(imported.value(QLatin1String("imported")).toInt(), 3);
        const QJsonArray photos = found.value(QLatin1String("photos")).toArray();
        QCOMPARE(photos.size(), 1);
        QVERIFY2(QJsonDocument(photos.first().toObject()).toJson().contains("harbour.jpg"),
                 QJsonDocument(found).toJson().constData());

        run = runCli({QStringLiteral("render"), QStringLiteral("photos/harbour.jpg"), QStringLiteral("-o"),
                      QStringLiteral("harbour-developed.jpg"), QStringLiteral("--size"), QStringLiteral("200"),
                      QStringLiteral("--catalog"), QStringLiteral("Demo.pkcat")},
                     env, {}, folder);
        QCOMPARE(run.err, QByteArray());
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.out.startsWith("Rendered photos/harbour.jpg to "));
        QCOMPARE(QImage(folder + QStringLiteral("/harbour-developed.jpg")).size(), QSize(200, 133));
    }
};

PK_TEST_CLASS(DemoTest)
#include "tst_demo.moc"
