// Files and folders the user may not use, from outside: the built
// orlenta-cli, bound by permission bits even when the tests run as root,
// imports, renders, opens and makes catalogs where the bits refuse it, and
// each refusal names the path and the system's reason instead of calling
// the photo damaged or missing.
#include "clirunner.h"
#include "permissionbits.h"
#include "testmain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

using pk::test::CliRun;
using pk::test::PermissionsChange;
using pk::test::cliEnvironment;
using pk::test::runCli;
using pk::test::runCliBoundByPermissions;
using pk::test::writeImage;

namespace {

// Read and search for owner, group and others, with no write bit (0555): the folder can be entered
// and listed, but no entry can be made in it. Setting all three classes alike makes the result
// independent of which one the process falls under.
constexpr QFileDevice::Permissions kReadSearchOnly = QFileDevice::ReadOwner | QFileDevice::ExeOwner
                                                     | QFileDevice::ReadGroup | QFileDevice::ExeGroup
                                                     | QFileDevice::ReadOther | QFileDevice::ExeOther;

// True only if every byte was written. The file is closed on return, so a command started
// afterwards reads it complete.
bool writeScriptFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

// One data-driven slot covers every refusal. A row gives the arguments, the script and the exact
// error text as templates, since the case's folder is only known once the slot runs. The slot then
// builds the folder, takes the permissions away and runs the command.
class PermissionsTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    // Numbers the case folders (case1, case2 and so on), so that files and permission changes of
    // one row never meet those of another.
    int m_made = 0;

private Q_SLOTS:
    // In each case's folder: a catalog and a photo that may be used, a photo
    // that may not be read ("in/locked.jpg"), a folder that may not be
    // searched ("shut", holding a catalog and a photo) and one that may not
    // be written ("readonly"). "{script}" is a script file of the case's
    // tool calls.
    void refusalsNameThePermission_data()
    {
        QTest::addColumn<QStringList>("arguments");
        // An empty script means that no script file is written, as for the render rows.
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("err");

        const QStringList run{"run", "{script}"};
        const QString info = QStringLiteral("[{\"tool\": \"catalog_info\"}]");
        // Texts are filled in two rounds: arg() puts in a path that still begins with "{dir}", and
        // the slot replaces "{dir}" with the real folder.
        const QString denied = QStringLiteral("Cannot open %1: Permission denied\n");
        const QString unwritable =
            QStringLiteral("The catalog %1 cannot be created because the folder %2 cannot be written: "
                           "Permission denied\n");

        // The folder "in" holds nothing but the locked photo, so the import ends with nothing and
        // says so before the reason. The next row names its file directly and gets the reason
        // alone.
        QTest::newRow("import_photos of a photo that may not be read")
            << run + QStringList{"--catalog", "{dir}/Library.pkcat"}
            << "[{\"tool\": \"import_photos\", \"arguments\": {\"paths\": \"{dir}/in\"}}]"
            << "Step 1 (import_photos) failed: Nothing was imported: " + denied.arg("{dir}/in/locked.jpg");
        QTest::newRow("import_photos of a photo in a folder that may not be searched")
            << run + QStringList{"--catalog", "{dir}/Library.pkcat"}
            << "[{\"tool\": \"import_photos\", \"arguments\": {\"paths\": [\"{dir}/shut/a.jpg\"]}}]"
            << "Step 1 (import_photos) failed: " + denied.arg("{dir}/shut/a.jpg");
        QTest::newRow("open_catalog in a folder that may not be searched")
            << run << "[{\"tool\": \"open_catalog\", \"arguments\": {\"path\": \"{dir}/shut/Library.pkcat\"}}]"
            << "Step 1 (open_catalog) failed: " + denied.arg("{dir}/shut/Library.pkcat");
        // The catalog given on the command line is opened before any step runs, so this refusal
        // carries no "Step 1" prefix, unlike the open_catalog row.
        QTest::newRow("run --catalog in a folder that may not be searched")
            << run + QStringList{"--catalog", "{dir}/shut/Library.pkcat"} << info
            << denied.arg("{dir}/shut/Library.pkcat");
        QTest::newRow("render of a photo in a folder that may not be searched")
            << QStringList{"render", "{dir}/shut/a.jpg", "-o", "{dir}/out.jpg"} << QString()
            << denied.arg("{dir}/shut/a.jpg");
        QTest::newRow("render --catalog in a folder that may not be searched")
            << QStringList{"render", "{dir}/photo.jpg", "-o", "{dir}/out.jpg", "--catalog",
                           "{dir}/shut/Library.pkcat"}
            << QString() << denied.arg("{dir}/shut/Library.pkcat");
        QTest::newRow("new_catalog in a folder that may not be written")
            << run << "[{\"tool\": \"new_catalog\", \"arguments\": {\"path\": \"{dir}/readonly/New\"}}]"
            << "Step 1 (new_catalog) failed: " + unwritable.arg("{dir}/readonly/New.pkcat", "{dir}/readonly");
        // "sub" does not exist, so the message blames "readonly", the nearest folder that does,
        // while still naming the full catalog path with its added suffix.
        QTest::newRow("new_catalog below a folder that may not be written")
            << run << "[{\"tool\": \"new_catalog\", \"arguments\": {\"path\": \"{dir}/readonly/sub/New\"}}]"
            << "Step 1 (new_catalog) failed: " + unwritable.arg("{dir}/readonly/sub/New.pkcat", "{dir}/readonly");
        QTest::newRow("run --catalog in a folder that may not be written")
            << run + QStringList{"--catalog", "{dir}/readonly/New.pkcat"} << info
            << unwritable.arg("{dir}/readonly/New.pkcat", "{dir}/readonly");
    }

    void refusalsNameThePermission()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, script);
        QFETCH(QString, err);
        QVERIFY(m_dir.isValid());
        const QString dir = m_dir.filePath(QStringLiteral("case%1").arg(++m_made));
        // Takes the text by value, so the template passed in stays unchanged.
        const auto place = [&dir](QString text) { return text.replace(QStringLiteral("{dir}"), dir); };

        for (const char *folder : {"in", "shut", "readonly"})
            QVERIFY(QDir().mkpath(dir + QLatin1Char('/') + QLatin1String(folder)));
        for (const char *photo : {"photo.jpg", "in/locked.jpg", "shut/a.jpg"})
            QVERIFY(writeImage(dir + QLatin1Char('/') + QLatin1String(photo), 120, 80, "JPG"));
        // The catalogs are made by the command itself, under paths without a suffix; the rows
        // refer to them as Library.pkcat.
        QVERIFY(writeScriptFile(dir + QStringLiteral("/make.json"),
                          place(QStringLiteral("[{\"tool\": \"new_catalog\", \"arguments\": {\"path\": \"{dir}/Library\"}},"
                                               " {\"tool\": \"new_catalog\", \"arguments\": {\"path\": "
                                               "\"{dir}/shut/Library\"}}]"))
                              .toUtf8()));
        const QProcessEnvironment environment = cliEnvironment(dir + QStringLiteral("/env"));
        // An ordinary run, made while all folders still have their full permissions: a catalog
        // could not be placed in "shut" once it is closed.
        const CliRun made = runCli({QStringLiteral("run"), dir + QStringLiteral("/make.json")}, environment);
        QVERIFY2(made.exitCode == 0, made.err.constData());
        if (!script.isEmpty())
            QVERIFY(writeScriptFile(dir + QStringLiteral("/script.json"), place(script).toUtf8()));

        // The empty set removes every permission bit of the photo. These changes must follow all
        // the writing above, and they are named locals so that the objects live until the slot
        // ends, past the run and the checks.
        const PermissionsChange unreadable(dir + QStringLiteral("/in/locked.jpg"), {});
        const PermissionsChange unsearchable(dir + QStringLiteral("/shut"), pk::test::kUnsearchable);
        const PermissionsChange unwritable(dir + QStringLiteral("/readonly"), kReadSearchOnly);
        // If a change did not take hold, the command would meet no obstacle and the row would
        // prove nothing, so the case stops here.
        QVERIFY(unreadable.changed() && unsearchable.changed() && unwritable.changed());
        // QFETCH made a local copy, so the arguments can be rewritten in place without touching
        // the row's data.
        for (QString &argument : arguments)
            argument = place(argument).replace(QStringLiteral("{script}"), dir + QStringLiteral("/script.json"));
        const CliRun run = runCliBoundByPermissions(arguments, environment);
        QVERIFY(!run.crashed);
        // The full error output is compared, so an extra line or a second message fails the case
        // too.
        QCOMPARE(QString::fromUtf8(run.err), place(err));
        QCOMPARE(run.exitCode, 1);
        QVERIFY(!QFileInfo::exists(dir + QStringLiteral("/out.jpg")));
        // Nothing may be left in the folder, neither a partial catalog nor the "sub" folder of the
        // nested case. Listing still works because the read and search bits were kept.
        QCOMPARE(QDir(dir + QStringLiteral("/readonly")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList());
    }
};

PK_TEST_CLASS(PermissionsTest)

#include "tst_permissions.moc"
