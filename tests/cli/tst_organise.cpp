// The organising tools from outside: a script run by the built orlenta-cli
// creates keywords and collections, lists them, searches and meets the
// tools' refusals, each answered on its own output line.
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

// The whole scenario sits in one slot because its steps lean on each other: step 2 lists the
// keyword made by step 1, step 4 is refused because of the collection made by step 3, and step 8
// undoes that collection. The checks pick answers by position, so a step added in the middle
// shifts the indexes after it.
class OrganiseCliTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    QString path(const QString &name) const { return m_dir.filePath(name); }

    // Returns an empty string when the file cannot be opened or is written short. The QFile closes
    // as it leaves scope, so the bytes are on disk before the command reads them.
    QString script(const QString &name, const QByteArray &json) const
    {
        QFile file(path(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(json) != json.size())
            return {};
        return file.fileName();
    }

private Q_SLOTS:
    void aScriptOfOrganisingTools()
    {
        // Step 4 asks for "owls" although step 3 made "Owls": the refusal quotes the stored
        // spelling, so names are matched without regard to case.
        const QString file = script(
            QStringLiteral("organise.json"),
            "[{\"tool\": \"keywords\", \"arguments\": {\"action\": \"create\", \"keyword\": \"animal|owl\"}},"
            " {\"tool\": \"keywords\", \"arguments\": {}},"
            " {\"tool\": \"collections\", \"arguments\": {\"action\": \"create_smart\", \"name\": \"Owls\","
            "  \"rules\": {\"keywords\": [\"owl\"]}}},"
            " {\"tool\": \"collections\", \"arguments\": {\"action\": \"add\", \"collection\": \"owls\", \"photos\": 1}},"
            " {\"tool\": \"search_photos\", \"arguments\": {\"detail\": true}},"
            " {\"tool\": \"set_metadata\", \"arguments\": {\"photos\": 1, \"rating\": 3}},"
            " {\"tool\": \"stack\", \"arguments\": {\"action\": \"auto\", \"folder\": \"/nowhere\"}},"
            " {\"tool\": \"undo\"}]");
        // Nothing here makes the folder "organise" or the catalog in it; the run has to create
        // both.
        const QString catalog = path(QStringLiteral("organise/o"));
        const CliRun run = runCli({QStringLiteral("run"), QStringLiteral("--keep-going"), file,
                                   QStringLiteral("--catalog"), catalog},
                                  cliEnvironment(path(QStringLiteral("organise-env"))));
        // Steps 4, 6 and 7 are refused, which is enough for exit code 1. With --keep-going the
        // steps after a refusal still run, hence eight lines.
        QCOMPARE(run.exitCode, 1);
        const QList<QByteArray> lines = run.outLines();
        QCOMPARE(lines.size(), 8);
        QList<QJsonObject> steps;
        for (const QByteArray &line : lines)
            steps.append(QJsonDocument::fromJson(line).object());

        const QJsonObject created = steps.at(0).value("result").toObject();
        QCOMPARE(created.value("keyword").toString(), QStringLiteral("animal|owl"));
        // Creating "animal|owl" makes two keywords, the parent and its child. The id that step 1
        // returned belongs to the child, listed second.
        const QJsonArray keywords = steps.at(1).value("result").toObject().value("keywords").toArray();
        QCOMPARE(keywords.size(), 2);
        QCOMPARE(keywords.at(1).toObject().value("id"), created.value("id"));

        const QJsonObject smart = steps.at(2).value("result").toObject();
        QCOMPARE(smart.value("kind").toString(), QStringLiteral("smart"));
        QCOMPARE(smart.value("photos").toInt(), 0);
        QCOMPARE(steps.at(3).value("error").toString(),
                 QStringLiteral("\"Owls\" is a smart collection: its photos can't be chosen by hand."));
        // Compared as raw bytes, which also pins the key order and the spacing. Steps count from 1
        // and the list from 0, so lines.at(4) is step 5.
        QCOMPARE(lines.at(4), QByteArray("{\"ok\":true,\"result\":{\"offset\":0,\"photos\":[],\"returned\":0,"
                                         "\"total\":0},\"step\":5,\"tool\":\"search_photos\"}"));
        QCOMPARE(steps.at(5).value("error").toString(), QStringLiteral("There is no photo with id 1 in the catalog."));
        QCOMPARE(steps.at(6).value("error").toString(),
                 QStringLiteral("\"folder\" is required for \"auto\": the path of a folder of the catalog "
                                "(catalog_info lists them)."));
        // The last change was the smart collection: undo takes it back.
        QCOMPARE(steps.at(7).value("result").toObject().value("undone").toArray(),
                 QJsonArray{QStringLiteral("Create Collection")});
    }
};

PK_TEST_CLASS(OrganiseCliTest)

#include "tst_organise.moc"
