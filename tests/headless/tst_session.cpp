// The session's catalog tools and the tool dispatch, called the way every
// client calls them (McpServer::callTool) over real catalog files and the
// real workspace: creating, opening, switching and describing catalogs, the
// no-catalog answer, the temporary catalog, name and key checks and the
// result helpers.
#include "catalog/catalog.h"
#include "catalog/collectionrecord.h"
#include "catalog/photorecord.h"
#include "catalog/undostack.h"
#include "headless/mcp/mcpserver.h"
#include "headless/mcp/toolresult.h"
#include "headless/session/acceptedkeys.h"
#include "headless/session/session.h"
#include "services/workspace.h"
#include "permissionbits.h"
#include "sessionfixture.h"
#include "testmain.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <sys/stat.h>

using namespace pk::headless;
using pk::test::dataOf;
using pk::test::kNoCatalog;
using pk::test::jsonObject;

namespace {

// The text is built through a JSON object so that quotes or backslashes in a path are escaped. The
// callers pass it on as text and it is parsed again there.
QString argumentsWithPath(const QString &path)
{
    return pk::test::compact(QJsonObject{{QStringLiteral("path"), path}});
}

} // namespace

// Each test drives a session of its own, either a bare Session with an McpServer or a SessionSetup
// that comes with a catalog and photos. What they share is the environment, with its folders, home
// and stored settings. The list of recent catalogs therefore carries over from one test to the
// next, and tests that depend on it set it up first.
class SessionCatalogTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<pk::test::SessionEnvironment> environment;
    // A test with a data table runs once per row in the same environment. The counter gives each
    // run a folder of its own, so it doesn't meet the files of the row before.
    int made = 0;

    // A folder name no earlier case used.
    QString uniqueName(const QString &prefix) { return prefix + QString::number(++made); }

private Q_SLOTS:
    void initTestCase()
    {
        environment = std::make_unique<pk::test::SessionEnvironment>();
        QVERIFY(environment->isValid());
    }

    // By now the sessions are gone, since each one is local to its test function, so nothing still
    // has a catalog open when the environment goes.
    void cleanupTestCase() { environment.reset(); }

    void newCatalogMakesTheFileAndAnswersAnEmptySummary()
    {
        Session session;
        // The server keeps a pointer to the session. Declaring it second means it is destroyed
        // first, so that pointer never outlives what it points to.
        McpServer server(&session);
        const QString base = environment->path(QStringLiteral("new"));
        // The path names folders that don't exist yet and has no suffix. The call is expected to
        // create the folders and to add .pkcat.
        const ToolResult result = server.callTool(QStringLiteral("new_catalog"),
                                                  jsonObject(argumentsWithPath(base + QStringLiteral("/a/b/cat"))));
        QVERIFY2(!isToolError(result), qPrintable(resultText(result)));
        const QString file = base + QStringLiteral("/a/b/cat.pkcat");
        QVERIFY(QFileInfo(file).isFile());

        const QJsonObject data = dataOf(result);
        QCOMPARE(data.value(QStringLiteral("catalog")).toString(), file);
        QCOMPARE(data.value(QStringLiteral("name")).toString(), QStringLiteral("cat"));
        QCOMPARE(data.value(QStringLiteral("photos")), QJsonValue(0));
        QCOMPARE(data.value(QStringLiteral("folders")), QJsonValue(QJsonArray()));
        QCOMPARE(data.value(QStringLiteral("collections")), QJsonValue(QJsonArray()));
        QCOMPARE(data.value(QStringLiteral("keywords")), QJsonValue(0));
        QCOMPARE(data.value(QStringLiteral("previous_import")), QJsonValue(0));
        // With nothing to undo, the key is there and holds null; it is not left out. The temporary
        // key below works the other way and appears only for a temporary catalog.
        QCOMPARE(data.value(QStringLiteral("undo")), QJsonValue(QJsonValue::Null));
        QCOMPARE(data.value(QStringLiteral("redo")), QJsonValue(QJsonValue::Null));
        QCOMPARE(data.value(QStringLiteral("raw_support")), QJsonValue(true));
        QVERIFY(!data.contains(QStringLiteral("temporary")));
        // The ten keys checked above are all there may be. A key added to the summary fails here
        // until the test knows about it.
        QCOMPARE(data.size(), 10);
        // catalog_info answers the same summary.
        QCOMPARE(dataOf(server.callTool(QStringLiteral("catalog_info"), {})), data);
    }

    void newCatalogRefusals_data()
    {
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<QString>("message");
        QTest::newRow("no path") << "{}"
                                 << "\"path\" is required: where to create the catalog, e.g. D:/Photos/Trip.pkcat.";
        // The path is trimmed before it is judged, so blanks count as no path at all and get the
        // same message as an empty object.
        QTest::newRow("blanks") << "{\"path\": \"   \"}"
                                << "\"path\" is required: where to create the catalog, e.g. D:/Photos/Trip.pkcat.";
        // A value of the wrong type has a message of its own and isn't treated as missing.
        QTest::newRow("a number") << "{\"path\": 5}"
                                  << "\"path\" must be text.";
        // The path is missing here too, so this row also shows that the keys are checked before
        // the required argument.
        QTest::newRow("an unknown key") << "{\"file\": \"x\"}"
                                        << "Unknown key \"file\" in new_catalog. Accepted: path.";
        // The doubled backslash leaves the escape for the JSON parser, which turns it into a real
        // NUL. File functions that take C strings would stop there and use /tmp/new, a different
        // file from the one asked for.
        QTest::newRow("a NUL in the path") << "{\"path\": \"/tmp/new\\u0000cat.pkcat\"}"
                                           << "The path holds a NUL character, which no file name can have.";
    }

    void newCatalogRefusals()
    {
        QFETCH(QString, arguments);
        QFETCH(QString, message);
        Session session;
        McpServer server(&session);
        const ToolResult result = server.callTool(QStringLiteral("new_catalog"), jsonObject(arguments));
        QVERIFY(isToolError(result));
        QCOMPARE(resultText(result), message);
        // After a refusal a fresh session must still have no workspace, not one that is half open.
        QVERIFY(session.workspace() == nullptr);
    }

    void newCatalogOverAnExistingFileKeepsTheOpenCatalog()
    {
        pk::test::SessionSetup setup(*environment, QStringLiteral("existing"), 2);
        QVERIFY2(setup.ok(), qPrintable(setup.error));
        // The address is kept to be compared later. The same pointer means the workspace was
        // neither closed nor replaced, which equal contents alone would not show.
        pk::services::Workspace *before = setup.session.workspace();
        const ToolResult result = setup.call(QStringLiteral("new_catalog"), argumentsWithPath(setup.catalogPath));
        QVERIFY(isToolError(result));
        // Only part of the message is checked. What counts is that the file of the open catalog is
        // neither overwritten nor opened.
        QVERIFY2(resultText(result).contains(QStringLiteral("already exists")), qPrintable(resultText(result)));
        QCOMPARE(setup.session.workspace(), before);
    }

    void aRelativePathIsResolvedAgainstTheCurrentFolder()
    {
        const QString previous = QDir::currentPath();
        const QString here = environment->path(QStringLiteral("relative"));
        QVERIFY(QDir().mkpath(here));
        QVERIFY(QDir::setCurrent(here));
        Session session;
        McpServer server(&session);
        // The folder sub is never created, so the ".." has to be resolved in the text of the path
        // and not on the disk. The result is Rel in the current folder, with the suffix added.
        const ToolResult made = server.callTool(QStringLiteral("new_catalog"),
                                                jsonObject(QStringLiteral("{\"path\": \"sub/../Rel\"}")));
        const ToolResult opened = server.callTool(QStringLiteral("open_catalog"),
                                                  jsonObject(QStringLiteral("{\"path\": \"./Rel.pkcat\"}")));
        // The current folder belongs to the whole process. It is restored before the results are
        // checked, because a failing check returns at once and would leave later tests in the
        // wrong folder.
        QVERIFY(QDir::setCurrent(previous));
        QVERIFY2(!isToolError(made), qPrintable(resultText(made)));
        QCOMPARE(dataOf(made).value(QStringLiteral("catalog")).toString(), here + QStringLiteral("/Rel.pkcat"));
        QVERIFY2(!isToolError(opened), qPrintable(resultText(opened)));
        // The whole summaries are compared, so the two relative spellings must lead to the same
        // file and the same contents.
        QCOMPARE(dataOf(opened), dataOf(made));
    }

    void withoutACatalogEveryOtherToolAnswersTheNoCatalogMessage()
    {
        Session session;
        McpServer server(&session);
        // The loop runs over the server's own list of tools, so a newly added tool is covered
        // without a change here. One that checks its arguments before the catalog needs valid ones
        // below, or it will answer with a different message.
        for (const QString &tool : toolNames()) {
            if (tool == QLatin1String("open_catalog") || tool == QLatin1String("new_catalog"))
                continue;
            // Every tool answers the no-catalog message. get_develop_settings
            // leaves the catalog check to its photo selection, which first
            // asks for a photo; batch checks its steps before it opens the
            // batch. The render tools also render loose files without a
            // catalog; a photo id needs one.
            QJsonObject arguments;
            if (tool == QLatin1String("get_develop_settings") || tool == QLatin1String("render_image")
                || tool == QLatin1String("histogram"))
                arguments.insert(QStringLiteral("photo"), 1);
            // The list needs one valid step. An empty one would be refused for its own sake, as
            // the row for batch in dispatchChecksNamesAndKeys_data shows.
            if (tool == QLatin1String("batch"))
                arguments = jsonObject(QStringLiteral("{\"operations\": [{\"tool\": \"history\"}]}"));
            const ToolResult result = server.callTool(tool, arguments);
            QVERIFY2(isToolError(result), qPrintable(tool));
            QCOMPARE(resultText(result), QString::fromLatin1(kNoCatalog));
        }
        QCOMPARE(resultText(server.callTool(QStringLiteral("catalog_info"), {})), QString::fromLatin1(kNoCatalog));
        QCOMPARE(resultText(server.callTool(QStringLiteral("undo"), {})), QString::fromLatin1(kNoCatalog));
        QCOMPARE(resultText(server.callTool(QStringLiteral("redo"), {})), QString::fromLatin1(kNoCatalog));
        // From here on the session is called directly, without the server, to show that its own
        // methods refuse as well and don't depend on the dispatch.
        QCOMPARE(session.requireCatalog().error, QString::fromLatin1(kNoCatalog));
        QString error;
        QVERIFY(session.selectPhotos(QJsonValue(1), &error).isEmpty());
        QCOMPARE(error, QString::fromLatin1(kNoCatalog));
        // The callback would return a result without an error, so the message can only come from
        // runEdit itself.
        QCOMPARE(session.runEdit(QStringLiteral("Edit"), [] { return Session::Result(); }).error,
                 QString::fromLatin1(kNoCatalog));
        QCOMPARE(session.runBatch(QString(), [] { return QString(); }).error, QString::fromLatin1(kNoCatalog));
    }

    void openCatalogOfAMissingFileKeepsTheOpenCatalog()
    {
        pk::test::SessionSetup setup(*environment, QStringLiteral("missing"), 1);
        QVERIFY2(setup.ok(), qPrintable(setup.error));
        pk::services::Workspace *before = setup.session.workspace();
        const ToolResult result = setup.call(QStringLiteral("open_catalog"), QStringLiteral("{\"path\": \"/no/such.pkcat\"}"));
        QVERIFY(isToolError(result));
        QCOMPARE(resultText(result), QStringLiteral("There is no catalog at /no/such.pkcat. new_catalog creates one."));
        QCOMPARE(setup.session.workspace(), before);
        // Beyond the unchanged pointer, the catalog still has to answer, with the one photo it was
        // set up with.
        QCOMPARE(dataOf(setup.call(QStringLiteral("catalog_info"))).value(QStringLiteral("photos")), QJsonValue(1));
    }

    void openCatalogOfAFolderFailsAndKeepsTheOpenCatalog()
    {
        pk::test::SessionSetup setup(*environment, QStringLiteral("folderpath"), 1);
        QVERIFY2(setup.ok(), qPrintable(setup.error));
        pk::services::Workspace *before = setup.session.workspace();
        // The folder has the name of a catalog file, so the suffix alone can't give it away.
        const QString folder = setup.folder + QStringLiteral("/Folder.pkcat");
        QVERIFY(QDir().mkpath(folder));
        const ToolResult opened = setup.call(QStringLiteral("open_catalog"), argumentsWithPath(folder));
        QVERIFY(isToolError(opened));
        // Here it is enough that there is some message. The exact wording for a folder is checked
        // in openCatalogOfWhatIsNoFile.
        QVERIFY(!resultText(opened).isEmpty());
        const ToolResult made = setup.call(QStringLiteral("new_catalog"), argumentsWithPath(folder));
        QVERIFY(isToolError(made));
        QVERIFY(!resultText(made).isEmpty());
        QCOMPARE(setup.session.workspace(), before);
    }

    // What is at the path is named when it is no catalog file; a link to
    // nothing is as missing as no file.
    void openCatalogOfWhatIsNoFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        const QString special = QStringLiteral(
            "%1 is not a regular file (it is a pipe, a device or a socket), so it is not read.");
        // {folder} is filled in by the test function, because the folder of a row is not made
        // until the row runs. The %1 is filled in here, so the path appears in the message as it
        // does in the argument.
        QTest::newRow("a FIFO") << "{folder}/pipe.pkcat" << special.arg(QStringLiteral("{folder}/pipe.pkcat"));
        QTest::newRow("a device") << "/dev/null" << special.arg(QStringLiteral("/dev/null"));
        QTest::newRow("a folder") << "{folder}/Folder.pkcat" << "{folder}/Folder.pkcat is a folder, not a file.";
        QTest::newRow("a symbolic-link loop")
            << "{folder}/loop-a.pkcat"
            << "{folder}/loop-a.pkcat cannot be reached: its symbolic links lead round in a loop.";
        // This link is not part of the loop and only points at one of its members. Following it
        // still never reaches a file.
        QTest::newRow("a link into a loop")
            << "{folder}/into.pkcat" << "{folder}/into.pkcat cannot be reached: its symbolic links lead round in a loop.";
        QTest::newRow("a link to nothing")
            << "{folder}/dangling.pkcat" << "There is no catalog at {folder}/dangling.pkcat. new_catalog creates one.";
        QTest::newRow("a NUL in the path")
            << "{folder}/Library.pkcat\\u0000x" << "The path holds a NUL character, which no file name can have.";
        QTest::newRow("a catalog in a folder that may not be searched")
            << "{folder}/shut/Library.pkcat" << "Cannot open {folder}/shut/Library.pkcat: Permission denied";
    }

    void openCatalogOfWhatIsNoFile()
    {
        QFETCH(QString, name);
        QFETCH(QString, message);
        // The setup opens a catalog with one photo. The test ends by checking that this catalog
        // outlived the refused call.
        pk::test::SessionSetup setup(*environment, uniqueName(QStringLiteral("nofile")), 1);
        QVERIFY2(setup.ok(), qPrintable(setup.error));
        const QString folder = setup.folder;
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/Folder.pkcat")));
        // Opening a pipe for reading waits until someone opens it for writing, and nobody does
        // here. The kind of file has to be known before it is opened, or the call would hang.
        QCOMPARE(::mkfifo(QFile::encodeName(folder + QStringLiteral("/pipe.pkcat")).constData(), 0600), 0);
        // QFile::link takes the target first and the name of the link second. loop-a is made while
        // loop-b does not exist yet, which is allowed because a symbolic link may point at
        // nothing. The next line closes the loop.
        QVERIFY(QFile::link(folder + QStringLiteral("/loop-b.pkcat"), folder + QStringLiteral("/loop-a.pkcat")));
        QVERIFY(QFile::link(folder + QStringLiteral("/loop-a.pkcat"), folder + QStringLiteral("/loop-b.pkcat")));
        QVERIFY(QFile::link(folder + QStringLiteral("/loop-a.pkcat"), folder + QStringLiteral("/into.pkcat")));
        QVERIFY(QFile::link(folder + QStringLiteral("/nowhere.pkcat"), folder + QStringLiteral("/dangling.pkcat")));
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/shut")));
        // This is a copy of a real catalog, so only the permission of its folder can keep it from
        // being opened. It has to be made before the next line shuts the folder.
        QVERIFY(QFile::copy(setup.catalogPath, folder + QStringLiteral("/shut/Library.pkcat")));
        const pk::test::PermissionsChange shut(folder + QStringLiteral("/shut"), pk::test::kUnsearchable);
        QVERIFY(shut.changed());
        pk::services::Workspace *before = setup.session.workspace();

        // The name goes into the JSON text before parsing, so that the escape in the NUL row
        // becomes a real character. The folder is put in after parsing, on the plain string, so
        // its path needs no escaping.
        QJsonObject arguments = jsonObject(QStringLiteral("{\"path\": \"%1\"}").arg(name));
        arguments.insert(QStringLiteral("path"), arguments.value(QStringLiteral("path")).toString().replace(
                                                     QStringLiteral("{folder}"), folder));
        // Declared outside the block so that it outlasts the permission guard. The checks and the
        // later catalog_info call then run without the guard.
        ToolResult result;
        {
            // Bound as any user is, root included; the refusal comes before
            // anything leaves this thread.
            const pk::test::PermissionBitsBind bound;
            QVERIFY(bound.active());
            result = setup.server.callTool(QStringLiteral("open_catalog"), arguments);
        }
        QVERIFY(isToolError(result));
        QCOMPARE(resultText(result), QString(message).replace(QStringLiteral("{folder}"), folder));
        QCOMPARE(setup.session.workspace(), before);
        QCOMPARE(dataOf(setup.call(QStringLiteral("catalog_info"))).value(QStringLiteral("photos")), QJsonValue(1));
    }

    void newCatalogOverASymbolicLinkLoop()
    {
        const QString folder = environment->path(uniqueName(QStringLiteral("newloop")));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::link(folder + QStringLiteral("/b.pkcat"), folder + QStringLiteral("/a.pkcat")));
        QVERIFY(QFile::link(folder + QStringLiteral("/a.pkcat"), folder + QStringLiteral("/b.pkcat")));
        Session session;
        McpServer server(&session);
        // The argument has no suffix, so the loop is met only at the completed name a.pkcat, and
        // that is the name the message gives.
        const ToolResult result =
            server.callTool(QStringLiteral("new_catalog"), jsonObject(argumentsWithPath(folder + QStringLiteral("/a"))));
        QVERIFY(isToolError(result));
        QCOMPARE(resultText(result),
                 folder + QStringLiteral("/a.pkcat cannot be reached: its symbolic links lead round in a loop."));
        QVERIFY(session.workspace() == nullptr);
    }

    void theOpenCatalogSpelledDifferentlyIsNotReopened_data()
    {
        QTest::addColumn<QString>("spelling");
        // %1 stands for the folder of the setup. The x in this spelling does not exist, so the
        // path has to be compared after cleaning its text.
        QTest::newRow("with ..") << "%1/x/../Library.pkcat";
        QTest::newRow("with . and a doubled slash") << "%1/.//Library.pkcat";
        QTest::newRow("with blanks around it") << "  %1/Library.pkcat ";
    }

    void theOpenCatalogSpelledDifferentlyIsNotReopened()
    {
        QFETCH(QString, spelling);
        pk::test::SessionSetup setup(*environment, uniqueName(QStringLiteral("same")), 3);
        QVERIFY2(setup.ok(), qPrintable(setup.error));
        pk::services::Workspace *before = setup.session.workspace();
        // Makes an undo entry to look for afterwards. Its name, Set Rating, is expected in the
        // summary at the end.
        QVERIFY(setup.catalog()->setRating({setup.photos.first()}, 5));
        const ToolResult result = setup.call(QStringLiteral("open_catalog"), argumentsWithPath(spelling.arg(setup.folder)));
        QVERIFY2(!isToolError(result), qPrintable(resultText(result)));
        // The same workspace, with its undo history: nothing was reopened.
        QCOMPARE(setup.session.workspace(), before);
        const QJsonObject data = dataOf(result);
        QCOMPARE(data.value(QStringLiteral("photos")), QJsonValue(3));
        QCOMPARE(data.value(QStringLiteral("undo")).toString(), QStringLiteral("Set Rating"));
    }

    void openCatalogSwitchesAndKeepsTheRecentList()
    {
        pk::test::SessionSetup first(*environment, QStringLiteral("switch-a"), 2);
        QVERIFY2(first.ok(), qPrintable(first.error));
        pk::test::SessionSetup second(*environment, QStringLiteral("switch-b"), 4);
        QVERIFY2(second.ok(), qPrintable(second.error));
        // Let the second session go: its catalog file stays.
        const QString secondPath = second.catalogPath;
        const ToolResult result = first.call(QStringLiteral("open_catalog"), argumentsWithPath(secondPath));
        QVERIFY2(!isToolError(result), qPrintable(resultText(result)));
        // The photo counts differ, two in the first catalog and four in the second, so the number
        // shows which of them answered.
        QCOMPARE(dataOf(result).value(QStringLiteral("photos")), QJsonValue(4));
        QCOMPARE(first.session.workspace()->catalogPath(), secondPath);
        // The newest catalog comes first in the list. value(0) gives an empty string if the list
        // is empty, so the comparison fails cleanly where an index would go out of range.
        QCOMPARE(pk::test::storedRecentCatalogs().value(0), secondPath);
    }

    void openCatalogWithoutPathOpensTheStartUpCatalog()
    {
        pk::test::SessionSetup setup(*environment, QStringLiteral("startup"), 1);
        QVERIFY2(setup.ok(), qPrintable(setup.error));
        // Nothing recent that still exists: the default catalog, created.
        QSettings().remove(QStringLiteral("catalogs/recent"));
        const QString defaultPath = pk::services::Workspace::defaultCatalogPath();
        // A guard before the call below, which creates the file. Unless the default path lies in
        // the home folder of the environment, the test stops here and leaves the user's own
        // catalog alone.
        QVERIFY2(defaultPath.startsWith(environment->home()), qPrintable(defaultPath));
        const ToolResult result = setup.call(QStringLiteral("open_catalog"));
        QVERIFY2(!isToolError(result), qPrintable(resultText(result)));
        QCOMPARE(dataOf(result).value(QStringLiteral("catalog")).toString(), defaultPath);
        QVERIFY(QFileInfo(defaultPath).isFile());
        // And now the most recent one, which is the default catalog again.
        QVERIFY(!isToolError(setup.call(QStringLiteral("open_catalog"), argumentsWithPath(setup.catalogPath))));
        // The setup's catalog was opened last, so it is now the most recent one that exists and
        // wins over the default. An empty object works the same as no arguments.
        const ToolResult again = setup.call(QStringLiteral("open_catalog"), QStringLiteral("{}"));
        QCOMPARE(dataOf(again).value(QStringLiteral("catalog")).toString(), setup.catalogPath);
    }

    void catalogInfoListsFoldersCollectionsKeywordsAndUndo()
    {
        pk::test::SessionSetup setup(*environment, QStringLiteral("info"), 0);
        QVERIFY2(setup.ok(), qPrintable(setup.error));
        pk::catalog::Catalog *catalog = setup.catalog();
        // A top folder without photos of its own, a subfolder without photos
        // (left out) and one below it with two.
        catalog->ensureFolder(QStringLiteral("/empty"));
        catalog->ensureFolder(QStringLiteral("/top"));
        catalog->ensureFolder(QStringLiteral("/top/middle"));
        const qint64 deep = catalog->ensureFolder(QStringLiteral("/top/middle/deep"));
        const qint64 top = catalog->findFolder(QStringLiteral("/top"));
        QVERIFY(deep != 0 && top != 0);
        pk::catalog::PhotoIds ids;
        // Two photos go into the deep folder and one into /top. So /top has one of its own and
        // three with its subfolders, and the deep one has two in both counts. ids.size() is read
        // before the append, which gives the names P0, P1 and P2.
        for (const qint64 folder : {deep, deep, top}) {
            pk::catalog::PhotoRecord record;
            record.folderId = folder;
            record.fileName = QStringLiteral("P%1.jpg").arg(ids.size());
            ids.append(catalog->addPhoto(record));
        }
        // Zebra is created before Alpha on purpose: the list below has them the other way round,
        // so it is sorted by name and not by creation.
        QVERIFY(catalog->createCollection(QStringLiteral("Zebra"), int(pk::catalog::CollectionKind::Regular), 0) != 0);
        QVERIFY(catalog->createCollection(QStringLiteral("Alpha"), int(pk::catalog::CollectionKind::Regular), 0) != 0);
        // One path makes a keyword for each of its parts, hence the count of 3 below.
        QVERIFY(catalog->ensureKeywordPath(QStringLiteral("a|b|c")) != 0);
        // This has to be the last change before the summary is read, since undo names the latest
        // one.
        QVERIFY(catalog->setRating({ids.first()}, 3));

        const QJsonObject data = dataOf(setup.call(QStringLiteral("catalog_info")));
        QCOMPARE(data.value(QStringLiteral("photos")), QJsonValue(3));
        // The array is wrapped in an object because compact() is called with one. Both top folders
        // are listed, even the one without photos, while /top/middle is missing because it holds
        // none itself and is not a top folder.
        QCOMPARE(pk::test::compact(QJsonObject{{QStringLiteral("f"), data.value(QStringLiteral("folders"))}}),
                 QStringLiteral("{\"f\":[{\"path\":\"/empty\",\"photos\":0,\"with_subfolders\":0},"
                                "{\"path\":\"/top\",\"photos\":1,\"with_subfolders\":3},"
                                "{\"path\":\"/top/middle/deep\",\"photos\":2,\"with_subfolders\":2}]}"));
        // The extra parentheses are needed: the preprocessor does not see braces as grouping, so
        // the comma between the names would split the macro's arguments.
        QCOMPARE(data.value(QStringLiteral("collections")).toArray(),
                 (QJsonArray{QStringLiteral("Alpha"), QStringLiteral("Zebra")}));
        QCOMPARE(data.value(QStringLiteral("keywords")), QJsonValue(3));
        QCOMPARE(data.value(QStringLiteral("undo")), QJsonValue(QStringLiteral("Set Rating")));
        QCOMPARE(data.value(QStringLiteral("redo")), QJsonValue(QJsonValue::Null));
        // The undo goes straight to the catalog's stack and not through the tool. The summary must
        // follow it all the same, with the entry now under redo.
        QVERIFY(catalog->undoStack()->undo());
        const QJsonObject after = dataOf(setup.call(QStringLiteral("catalog_info")));
        QCOMPARE(after.value(QStringLiteral("redo")), QJsonValue(QStringLiteral("Set Rating")));
        // The Quick Collection is listed once it holds photos.
        QVERIFY(catalog->addToCollection(catalog->quickCollectionId(), {ids.first()}));
        QCOMPARE(dataOf(setup.call(QStringLiteral("catalog_info"))).value(QStringLiteral("collections")).toArray(),
                 (QJsonArray{QStringLiteral("Alpha"), QStringLiteral("Quick Collection"), QStringLiteral("Zebra")}));
    }

    void catalogInfoListsAtMost200Folders()
    {
        pk::test::SessionSetup setup(*environment, QStringLiteral("many"), 0);
        QVERIFY2(setup.ok(), qPrintable(setup.error));
        // The numbers are padded to three digits, so sorting by name is the same as counting. Of
        // 205 folders the first 200 are f000 to f199, and the last five are cut off.
        for (int i = 0; i < 205; ++i)
            QVERIFY(setup.catalog()->ensureFolder(QStringLiteral("/f%1").arg(i, 3, 10, QLatin1Char('0'))) != 0);
        const QJsonArray folders = dataOf(setup.call(QStringLiteral("catalog_info"))).value(QStringLiteral("folders")).toArray();
        QCOMPARE(folders.size(), 200);
        QCOMPARE(folders.last().toObject().value(QStringLiteral("path")).toString(), QStringLiteral("/f199"));
    }

    void theTemporaryCatalog()
    {
        Session session;
        McpServer server(&session);
        const Session::Result opened = session.openTemporaryCatalog();
        QVERIFY2(opened.ok(), qPrintable(opened.error));
        QCOMPARE(opened.data.value(QStringLiteral("temporary")), QJsonValue(true));
        QCOMPARE(opened.data.value(QStringLiteral("name")).toString(), QStringLiteral("Temporary"));
        // The path and the folder are copied out now, because the workspace they come from is
        // replaced further down and they are still needed to check the disk.
        const QString file = session.workspace()->catalogPath();
        const QString folder = QFileInfo(file).absolutePath();
        QVERIFY(QFileInfo(file).isFile());
        QVERIFY(!pk::test::storedRecentCatalogs().contains(file));
        // Workspace::Never as the policy: a catalog that is deleted with its session gets no
        // backups.
        QCOMPARE(session.workspace()->backupPolicy(), int(pk::services::Workspace::Never));

        // catalog_info describes it; every other tool sees no catalog.
        const ToolResult info = server.callTool(QStringLiteral("catalog_info"), {});
        QVERIFY(!isToolError(info));
        QCOMPARE(dataOf(info).value(QStringLiteral("temporary")), QJsonValue(true));
        QCOMPARE(resultText(server.callTool(QStringLiteral("undo"), {})), QString::fromLatin1(kNoCatalog));
        // The arguments are valid, so the answer comes from the missing catalog and not from the
        // check of the keys.
        QCOMPARE(resultText(server.callTool(QStringLiteral("redo"), jsonObject(QStringLiteral("{\"steps\": 2}")))),
                 QString::fromLatin1(kNoCatalog));
        QCOMPARE(session.runEdit(QStringLiteral("Edit"), [] { return Session::Result(); }).error,
                 QString::fromLatin1(kNoCatalog));
        QString error;
        QVERIFY(session.photosArgument(jsonObject(QStringLiteral("{\"photos\": 1}")), &error).isEmpty());
        QCOMPARE(error, QString::fromLatin1(kNoCatalog));

        // A second temporary catalog replaces the first and its folder.
        QVERIFY(session.openTemporaryCatalog().ok());
        const QString secondFile = session.workspace()->catalogPath();
        // The whole folder has to be gone, not just the catalog file in it. The next check makes
        // sure the second catalog did not simply take over the first one's path.
        QVERIFY(!QFileInfo::exists(folder));
        QVERIFY(secondFile != file);

        // Opening another catalog deletes the temporary folder.
        const QString other = environment->path(QStringLiteral("after-temporary/Other"));
        const ToolResult made = server.callTool(QStringLiteral("new_catalog"), jsonObject(argumentsWithPath(other)));
        QVERIFY2(!isToolError(made), qPrintable(resultText(made)));
        QVERIFY(!dataOf(made).contains(QStringLiteral("temporary")));
        QVERIFY(!session.isTemporaryCatalog());
        QVERIFY(!QFileInfo::exists(QFileInfo(secondFile).absolutePath()));
        QVERIFY(!pk::test::storedRecentCatalogs().contains(secondFile));
        QVERIFY(pk::test::storedRecentCatalogs().contains(other + QStringLiteral(".pkcat")));
        // A successful result has no isError key at all, and value() gives undefined for a missing
        // key. The new catalog has nothing to undo, and that is no error either.
        QVERIFY(server.callTool(QStringLiteral("undo"), {}).value(QStringLiteral("isError")).isUndefined());
    }

    void theTemporaryFolderGoesWithTheSession()
    {
        QString folder;
        {
            // The inner block ends the session while the test goes on, so that the disk can be
            // looked at after its destructor has run. The folder name is kept outside for that.
            Session session;
            QVERIFY(session.openTemporaryCatalog().ok());
            folder = QFileInfo(session.workspace()->catalogPath()).absolutePath();
            QVERIFY(QFileInfo::exists(folder));
        }
        QVERIFY(!QFileInfo::exists(folder));
    }

    // Closing the temporary catalog leaves the recent list of real catalogs
    // as it was, and still takes the temporary file off it when something
    // put it back while it was open.
    void closingTheTemporaryCatalogKeepsTheRecentList_data()
    {
        QTest::addColumn<bool>("putBack");
        QTest::newRow("left off") << false;
        QTest::newRow("put back") << true;
    }

    void closingTheTemporaryCatalogKeepsTheRecentList()
    {
        QFETCH(bool, putBack);
        // The counter is appended to the name of the file, so each row makes its own catalog in
        // the same folder, recent-kept.
        const QString real = environment->path(uniqueName(QStringLiteral("recent-kept/Real")));
        {
            // This session ends before the temporary one starts. What remains of it is the file
            // and its entry at the head of the list of recent catalogs.
            Session session;
            QVERIFY(session.newCatalog(real).ok());
        }
        const QString realFile = real + QStringLiteral(".pkcat");
        QCOMPARE(pk::test::storedRecentCatalogs().value(0), realFile);

        QString temporary;
        {
            Session session;
            QVERIFY(session.openTemporaryCatalog().ok());
            temporary = session.workspace()->catalogPath();
            QCOMPARE(pk::test::storedRecentCatalogs().value(0), realFile);
            if (putBack) {
                // Puts the file on the list the way any caller could. The check that follows
                // confirms it took first place, so the later absence is due to the closing and not
                // to an entry that was never made.
                pk::services::Workspace::addRecentCatalog(temporary);
                QCOMPARE(pk::test::storedRecentCatalogs().value(0), temporary);
            }
        }
        // Read after the session has ended. The real catalog must be first again, so taking the
        // temporary one off removes its entry and leaves the rest in place.
        const QStringList stored = pk::test::storedRecentCatalogs();
        QVERIFY(!stored.contains(temporary));
        QCOMPARE(stored.value(0), realFile);
    }

    void dispatchChecksNamesAndKeys_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<QString>("message");
        // A tool without arguments has its own wording, as there are no accepted keys to list.
        QTest::newRow("catalog_info with a key") << "catalog_info" << "{\"x\": 1}" << "catalog_info takes no arguments.";
        QTest::newRow("a name in the wrong case") << "Catalog_Info" << "{}" << "Unknown tool: Catalog_Info";
        // The message ends in a blank after the colon, because the name that follows is empty.
        QTest::newRow("an empty name") << "" << "{}" << "Unknown tool: ";
        QTest::newRow("no such tool") << "delete_everything" << "{}" << "Unknown tool: delete_everything";
        QTest::newRow("undo with step") << "undo" << "{\"step\": 1}" << "Unknown key \"step\" in undo. Accepted: steps.";
        QTest::newRow("open_catalog with a number") << "open_catalog" << "{\"path\": 5}" << "\"path\" must be text.";
        // Null is a value that was given, so it is refused. Leaving the path out is different and
        // opens the start-up catalog.
        QTest::newRow("open_catalog with null") << "open_catalog" << "{\"path\": null}" << "\"path\" must be text.";
        // photos is missing as well, but the unknown key is the fault reported.
        QTest::newRow("its keys are checked first")
            << "remove_photos" << "{\"ids\": 1}" << "Unknown key \"ids\" in remove_photos. Accepted: photos.";
        QTest::newRow("batch") << "batch" << "{\"operations\": []}"
                               << "\"operations\" is a list of {\"tool\": name, \"arguments\": {...}}.";
        QTest::newRow("render_image without a photo")
            << "render_image" << "{}" << "\"photo\" is required: a photo id, or the path of a photo or image file.";
    }

    void dispatchChecksNamesAndKeys()
    {
        QFETCH(QString, tool);
        QFETCH(QString, arguments);
        QFETCH(QString, message);
        // A catalog is open for each row, so the no-catalog answer can't come up in place of the
        // message under test.
        pk::test::SessionSetup setup(*environment, uniqueName(QStringLiteral("dispatch")), 0);
        QVERIFY2(setup.ok(), qPrintable(setup.error));
        const ToolResult result = setup.call(tool, arguments);
        QVERIFY(isToolError(result));
        QCOMPARE(resultText(result), message);
        QCOMPARE(result.value(QStringLiteral("content")).toArray().size(), 1);
    }

    void resultHelpers()
    {
        QCOMPARE(jsonText(QJsonObject()), QStringLiteral("{\n}"));
        // The keys come out sorted, a before b, whatever the order in the input. The indent is
        // four blanks and the text ends without a line feed.
        QCOMPARE(jsonText(jsonObject(QStringLiteral("{\"b\": [1], \"a\": \"x\"}"))),
                 QStringLiteral("{\n    \"a\": \"x\",\n    \"b\": [\n        1\n    ]\n}"));
        Session::Result empty;
        const ToolResult fine = toolResult(empty);
        QCOMPARE(resultText(fine), QStringLiteral("{\n}"));
        QVERIFY(!isToolError(fine));
        // Success is shown by leaving the key out, not by setting it to false. Code that reads the
        // raw object has to treat a missing key as success.
        QVERIFY(!fine.contains(QStringLiteral("isError")));
        QCOMPARE(pk::test::compact(fine), QStringLiteral("{\"content\":[{\"text\":\"{\\n}\",\"type\":\"text\"}]}"));
        const ToolResult failed = toolResult(Session::Result::failure(QStringLiteral("Bad.")));
        QVERIFY(isToolError(failed));
        QCOMPARE(resultText(failed), QStringLiteral("Bad."));
        QCOMPARE(pk::test::compact(textItem(QStringLiteral("t"))), QStringLiteral("{\"text\":\"t\",\"type\":\"text\"}"));
        // Several items: texts joined by line feeds, other items skipped.
        ToolResult mixed = textResult(QStringLiteral("one"), false);
        QJsonArray content = mixed.value(QStringLiteral("content")).toArray();
        // The image goes in front so that the first item is not a text. resultText must look at
        // the type of each item and can't just take the first.
        content.prepend(QJsonObject{{QStringLiteral("type"), QStringLiteral("image")}, {QStringLiteral("data"), QStringLiteral("AA==")}});
        content.append(textItem(QStringLiteral("two")));
        // The array taken out above is a copy, as JSON values are in Qt, so the changed one has to
        // be put back into the result.
        mixed.insert(QStringLiteral("content"), content);
        QCOMPARE(resultText(mixed), QStringLiteral("one\ntwo"));
    }

    void sharedHelpers_data()
    {
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("message");
        QTest::newRow("absent: the default") << "{}" << "list" << "";
        QTest::newRow("allowed") << "{\"action\": \"add\"}" << "add" << "";
        // An action that isn't allowed comes back as empty text along with the message. The names
        // are matched by case, and the message quotes what was given.
        QTest::newRow("other case") << "{\"action\": \"Add\"}" << ""
                                    << "\"action\": \"Add\" is not one of list, add, remove.";
        // The default applies only when the key is absent. A value that is not text is refused,
        // and it shows as empty quotes because it reads as an empty string.
        QTest::newRow("a number reads as empty text") << "{\"action\": 3}" << ""
                                                      << "\"action\": \"\" is not one of list, add, remove.";
    }

    void sharedHelpers()
    {
        QFETCH(QString, arguments);
        QFETCH(QString, action);
        QFETCH(QString, message);
        QString error;
        QCOMPARE(readAction(jsonObject(arguments), QStringLiteral("list"),
                            {QStringLiteral("list"), QStringLiteral("add"), QStringLiteral("remove")}, &error),
                 action);
        QCOMPARE(error, message);
        // The last id is 2 to the power of 32 plus 1, which would shrink to 1 if it passed through
        // 32 bits. The ids also keep the order they were given in and are not sorted.
        QCOMPARE(pk::test::compact(QJsonObject{{QStringLiteral("ids"), idsJson({3, 1, 4294967297LL})}}),
                 QStringLiteral("{\"ids\":[3,1,4294967297]}"));
        // The "." and the doubled slash vanish, "c/.." cancels itself and the last slash is
        // dropped, which leaves /a/b/d. The next check has a relative path, which is put behind
        // the current directory.
        QCOMPARE(absoluteCleanPath(QStringLiteral("/a/./b//c/../d/")), QStringLiteral("/a/b/d"));
        QCOMPARE(absoluteCleanPath(QStringLiteral("x/y")), QDir::currentPath() + QStringLiteral("/x/y"));
    }
};

PK_TEST_CLASS(SessionCatalogTest)

#include "tst_session.moc"
