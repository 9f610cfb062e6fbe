// The built window program, started as a user would start it: a screenshot
// run on a fresh home, and second starts handing their arguments to a
// running instance (this test process listens as that instance); and the
// identity its start sets, with the name of its desktop entry.
#include "programidentity.h"
#include "programrun.h"
#include "shellenvironment.h"
#include "testmain.h"

#include "ui/shell/singleinstance.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

// Most tests here set up a ShellEnvironment, start the program through runWindowProgram and judge
// it from outside, by its exit code, its error output and the files it leaves. For the hand-off
// tests this process must already be listening on SingleInstance::serverName() when the program
// starts, and a signal spy or the server's pending connections then show what reached it. The
// desktop entry test starts no program: it sets the identity in this process and puts the old one
// back.
class TestProgram : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void screenshotRunOnAFreshHome()
    {
        pk::test::ShellEnvironment env;
        // With the Pictures folder gone, the run has to create the whole path down to the catalog,
        // not just the file.
        QDir(env.path(QStringLiteral("home/Pictures"))).removeRecursively();
        const QString png = env.path(QStringLiteral("a.png"));
        const pk::test::ProgramRun run = pk::test::runWindowProgram({QStringLiteral("--screenshot=") + png});
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 0);
        const QString catalog = env.path(QStringLiteral("home/Pictures/Orlenta/Orlenta.pkcat"));
        QVERIFY(QFileInfo(catalog).isFile());
        // SQLite deletes its -wal and -shm side files when the last connection closes properly, so
        // a leftover here would mean the program ended with the catalog still open.
        QVERIFY(!QFileInfo::exists(catalog + QStringLiteral("-wal")));
        QVERIFY(!QFileInfo::exists(catalog + QStringLiteral("-shm")));
        const QImage picture(png);
        QCOMPARE(picture.size(), QSize(1440, 900));

        QSettings written(env.settingsFile(), QSettings::IniFormat);
        // value(0) gives an empty string for an empty list, so a missing key fails the comparison
        // instead of reading out of range.
        QCOMPARE(written.value(QStringLiteral("catalogs/recent")).toStringList().value(0), catalog);
        QCOMPARE(written.value(QStringLiteral("window/activeModule")).toString(), QStringLiteral("library"));

        // A second run opens the same file.
        const QDateTime before = QFileInfo(catalog).birthTime();
        const pk::test::ProgramRun again = pk::test::runWindowProgram({QStringLiteral("--screenshot=") + png});
        QCOMPARE(again.exitCode, 0);
        QSettings reread(env.settingsFile(), QSettings::IniFormat);
        // The whole list is compared this time, so a second entry for the same catalog would fail.
        // The unchanged birth time below shows that the file was not replaced by a new one.
        QCOMPARE(reread.value(QStringLiteral("catalogs/recent")).toStringList(), QStringList{catalog});
        QCOMPARE(QFileInfo(catalog).birthTime(), before);
        QCOMPARE(QDir(env.path(QStringLiteral("home/Pictures/Orlenta"))).entryList({QStringLiteral("*.pkcat")}),
                 QStringList{QStringLiteral("Orlenta.pkcat")});
    }

    void aScreenshotThatCannotBeWrittenFails()
    {
        pk::test::ShellEnvironment env;
        // The parent folder is never created, so saving the picture has to fail.
        const QString png = env.path(QStringLiteral("no such folder/a.png"));
        const pk::test::ProgramRun run = pk::test::runWindowProgram({QStringLiteral("--screenshot=") + png});
        QCOMPARE(run.exitCode, 1);
        QVERIFY(run.standardError.contains(QStringLiteral("Could not write the screenshot %1").arg(png).toLocal8Bit()));
    }

    void aScreenshotRunNeitherHandsOffNorListens()
    {
        pk::test::ShellEnvironment env;
        pk::ui::SingleInstance instance(pk::ui::SingleInstance::serverName());
        // False means that no other instance took the arguments and this object now listens under
        // the name.
        QVERIFY(!instance.forwardOrListen({}));
        QSignalSpy received(&instance, &pk::ui::SingleInstance::messageReceived);
        const pk::test::ProgramRun run =
            pk::test::runWindowProgram({QStringLiteral("--screenshot=") + env.path(QStringLiteral("b.png"))});
        QCOMPARE(run.exitCode, 0);
        // The picture shows that the run did its own work although an instance was listening; the
        // zero count shows that it sent that instance nothing.
        QVERIFY(QFileInfo::exists(env.path(QStringLiteral("b.png"))));
        QCOMPARE(received.size(), 0);
    }

    void aSecondStartHandsItsArgumentsToTheInstance()
    {
        pk::test::ShellEnvironment env;
        QDir().mkpath(env.path(QStringLiteral("work/rel")));
        // This file exists while missing.jpg does not, and the expected list below depends on that
        // difference.
        QFile catalog(env.path(QStringLiteral("work/rel/x.pkcat")));
        QVERIFY(catalog.open(QIODevice::WriteOnly));
        catalog.close();
        pk::ui::SingleInstance instance(pk::ui::SingleInstance::serverName());
        QVERIFY(!instance.forwardOrListen({}));
        QSignalSpy received(&instance, &pk::ui::SingleInstance::messageReceived);

        // The program starts in work, so rel/x.pkcat must arrive as the absolute path of
        // work/rel/x.pkcat, since the receiver may have another working directory. The flag and
        // the name without a file must arrive unchanged.
        const pk::test::ProgramRun run =
            pk::test::runWindowProgram({QStringLiteral("rel/x.pkcat"), QStringLiteral("-flag"), QStringLiteral("missing.jpg")},
                                       env.path(QStringLiteral("work")));
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 0);
        qInfo("second start ended after %lld ms", run.elapsedMs);
        // The message may already have arrived during the run. wait() only notices signals emitted
        // after it is called, so the count is tested first; otherwise an early message would end
        // in a timeout.
        QVERIFY(received.size() == 1 || received.wait(pk::test::kWaitMs));
        QCOMPARE(received.size(), 1);
        const QStringList arguments = received.first().first().toStringList();
        // mid(1) leaves the first entry of the message out of the comparison.
        QCOMPARE(arguments.mid(1), (QStringList{env.path(QStringLiteral("work/rel/x.pkcat")), QStringLiteral("-flag"),
                                                QStringLiteral("missing.jpg")}));
        // No window and no settings: the second start ends before either.
        QVERIFY(!QFileInfo::exists(env.settingsFile()));
    }

    void anInstanceThatNeverReadsStillEndsTheSecondStart()
    {
        pk::test::ShellEnvironment env;
        QLocalServer silent;
        // A bare local server accepts the connection but nothing here reads from it, so the second
        // start must end without any answer.
        QVERIFY(silent.listen(pk::ui::SingleInstance::serverName()));
        const pk::test::ProgramRun run = pk::test::runWindowProgram({QStringLiteral("a.jpg")});
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 0);
        // Shows that the program did connect, and did not end early for some other reason.
        QVERIFY(silent.hasPendingConnections());
    }

    // The program names the desktop entry it is installed with, so that
    // desktops that know windows by it put the window with its launcher.
    void theProgramNamesItsDesktopEntry()
    {
        // These values belong to the whole process, so they are saved in the order in which at(0)
        // to at(4) restore them.
        const QStringList before{QCoreApplication::organizationName(), QCoreApplication::organizationDomain(),
                                 QCoreApplication::applicationName(), QCoreApplication::applicationVersion(),
                                 QGuiApplication::desktopFileName()};
        pk::app::setProgramIdentity();
        const QString named = QGuiApplication::desktopFileName();
        // Restoring comes before the checks because a failing QCOMPARE returns from the function
        // at once and would leave the changed identity to later tests.
        QCoreApplication::setOrganizationName(before.at(0));
        QCoreApplication::setOrganizationDomain(before.at(1));
        QCoreApplication::setApplicationName(before.at(2));
        QCoreApplication::setApplicationVersion(before.at(3));
        QGuiApplication::setDesktopFileName(before.at(4));

        // completeBaseName() drops only the last suffix: org.example.App.desktop would give
        // org.example.App, where baseName() would stop at org.
        QCOMPARE(named, QFileInfo(QStringLiteral(ORLENTA_DESKTOP_ENTRY)).completeBaseName());
        QVERIFY(QFileInfo(QStringLiteral(ORLENTA_DESKTOP_ENTRY)).isFile());
    }
};

PK_TEST_CLASS(TestProgram)
#include "tst_program.moc"
