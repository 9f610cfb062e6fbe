// The window side of updating against the loopback HTTPS server: the
// schedule as the preferences set it, the indicator after an automatic
// check, the messages after a manual one, the download dialog, the digest
// check and the hand-over of the verified package (recorded instead of
// opening a file manager). Every message box is answered through the
// window's handler.
#include "httpsserver.h"
#include "shellfixture.h"
#include "testmain.h"

#include "ui/shell/apppreferences.h"
#include "ui/shell/mainwindow.h"
#include "ui/shell/messagebox.h"
#include "ui/shell/shortcutregistry.h"
#include "ui/shell/windowdialogs.h"
#include "ui/shell/windowupdates.h"
#include "update/updatechecker.h"
#include "update/updatedownloader.h"
#include "update/updateinfo.h"
#include "update/updateinstaller.h"

#include <QAction>
#include <QCryptographicHash>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMainWindow>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>

#include <functional>
#include <memory>

using pk::test::HttpsTestServer;
using pk::ui::MainWindow;
using pk::ui::MessageBoxSpec;

namespace {

// Returns the digest as 64 lowercase hex digits, the form in which serveRelease() writes it into
// the feed's "sha256" field.
QString sha256Of(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Records every box; answers by object name (the escape index otherwise)
// and runs an optional step before answering.
struct Boxes
{
    // Copies of the specs in the order the boxes were asked for. References and pointers into this
    // list hold until the next box is appended, so read them once the last expected box has come.
    QList<MessageBoxSpec> shown;
    // Button index by object name. For "updatePrompt" the buttons are "Download and Install" and
    // "Later", so an answer of 0 starts the download.
    QHash<QString, int> answers;
    // Steps run after the box is recorded and before its answer is returned, so a test can change
    // the world while the question is still open.
    QHash<QString, std::function<void(const MessageBoxSpec &)>> before;

    // The handler keeps a pointer to this object, so the object must stay in place for as long as
    // the window may ask something.
    void install(MainWindow &window)
    {
        window.setMessageBoxHandler([this](const MessageBoxSpec &spec) {
            shown << spec;
            // value() gives an empty function for a name without a step, and an empty
            // std::function tests false, so such boxes go straight to their answer.
            if (const auto step = before.value(spec.objectName))
                step(spec);
            // A box no test has prepared for is answered as if it had been dismissed. For the
            // update prompt this means that no download starts.
            return answers.value(spec.objectName, pk::ui::escapeIndex(spec));
        });
    }
    // Keeps order and repeats. Comparing the whole list therefore checks both the sequence of
    // boxes and that no extra box has appeared so far.
    QStringList names() const
    {
        QStringList list;
        for (const MessageBoxSpec &spec : shown)
            list << spec.objectName;
        return list;
    }
    // Finds the first box of that name, or null if it was not shown. The pointer leads into shown,
    // so callers wait for the expected names first and then use the result without asking for
    // further boxes.
    const MessageBoxSpec *find(const QString &name) const
    {
        for (const MessageBoxSpec &spec : shown) {
            if (spec.objectName == name)
                return &spec;
        }
        return nullptr;
    }
};

// Packages handed over instead of being shown in a file manager.
struct HandOvers
{
    QStringList paths;
    // The hand-over function is set for the whole process, not for one window. Creating this
    // object on the test's stack limits the replacement to that test.
    HandOvers()
    {
        // Returning true reports the hand-over as done, so the updater goes on as after a success
        // while nothing is opened. The flag passed along with the path is ignored.
        pk::update::setPackageHandOver([this](const QString &path, bool) {
            paths << path;
            return true;
        });
    }
    // Takes the recorder out again. It holds a pointer to this object, so leaving it in place
    // would let a later hand-over write into a destroyed list.
    ~HandOvers() { pk::update::setPackageHandOver({}); }
};

// Searches the window's children by type and gives null if there is no checker. Tests use it to
// reach the schedule, the feed and the failure signal, which they don't read through the window
// itself.
pk::update::UpdateChecker *checkerOf(MainWindow &window)
{
    return window.findChild<pk::update::UpdateChecker *>();
}

// The timer is a named child of the checker. Its interval shows which delay the schedule was
// started with, so the tests can check a one-minute delay without waiting for it.
QTimer *firstCheckTimer(MainWindow &window)
{
    return checkerOf(window)->findChild<QTimer *>(QStringLiteral("update.firstCheck"));
}

// Tests ask this button for isHidden() and not isVisible(): in a window that was never shown a
// child is not visible, even if it was told to show.
QPushButton *indicator(MainWindow &window)
{
    return pk::test::part<QPushButton>(window, "updateIndicator");
}

// Looks the dialog up afresh on each call and gives null when there is none. A repeated check such
// as QTRY_VERIFY(!downloadDialog(window)) thus notices its deletion, which a stored pointer could
// not.
QProgressDialog *downloadDialog(MainWindow &window)
{
    return window.findChild<QProgressDialog *>(QStringLiteral("updateDownload"));
}

// The window's updater asks the test server for the feed at path.
struct FeedVariable
{
    // Tests create this before their window, so the variable is already there when the updater is
    // built. Being declared earlier, it is also removed after the window is destroyed.
    explicit FeedVariable(const QUrl &url) { qputenv("PELKAMOR_UPDATE_FEED", url.toEncoded()); }
    // Without this a later test would still be sent to this feed, and the channel from the
    // preferences would have no effect there.
    ~FeedVariable() { qunsetenv("PELKAMOR_UPDATE_FEED"); }
};

} // namespace

// The tests share one HTTPS server, while settings, window and recorded boxes are made anew in
// each test. A typical run serves a release, sets the feed variable, builds a window, installs the
// answers, starts a check and then waits for the list of boxes.
class TestUpdatePrompts : public QObject
{
    Q_OBJECT

private:
    // Created in initTestCase() and dropped in cleanupTestCase(). Responses set by one test stay
    // on it for the following ones, which is why the paths must differ.
    std::unique_ptr<HttpsTestServer> server;
    // Counts the served releases. The number becomes part of the paths, so the first release lies
    // under /w/1/ and the second under /w/2/, and neither answers for the other.
    int serial = 0;

    // Serves a feed announcing version with a package of these bytes (the
    // feed's digest is that of digestOf) and returns the feed's path.
    QString serveRelease(const QString &version, const QByteArray &bytes, bool mandatory = false,
                         const QByteArray &digestOf = QByteArray(), HttpsTestServer::Response package = {})
    {
        // The first call with version "2.0" gives /w/1/Orlenta-2.0.deb for the package and
        // /w/1/latest.json for the feed. The last part of the package path matters: tests look for
        // a file of that name in the download folder.
        const QByteArray id = QByteArray::number(++serial);
        const QByteArray packagePath = "/w/" + id + "/Orlenta-" + version.toLatin1() + ".deb";
        // The bytes fill in the body only if the caller left the response at its defaults. A 404,
        // a body of its own, such as half of the package, or a generated body is served as given.
        if (package.body.isEmpty() && package.generatedBytes < 0 && package.status == 200)
            package.body = bytes;
        server->setResponse(packagePath, package);
        // The size is that of bytes and the digest may come from other data. Passing "another
        // package" as digestOf gives a feed whose size fits and whose digest does not. isNull()
        // tells an argument left out from one that is empty on purpose.
        QJsonObject feed{{QStringLiteral("version"), version},
                         {QStringLiteral("url"), server->url(QString::fromLatin1(packagePath)).toString()},
                         {QStringLiteral("sha256"), sha256Of(digestOf.isNull() ? bytes : digestOf)},
                         {QStringLiteral("size"), qint64(bytes.size())},
                         {QStringLiteral("notes"), QStringLiteral("Faster previews.")},
                         {QStringLiteral("mandatory"), mandatory}};
        const QByteArray feedPath = "/w/" + id + "/latest.json";
        HttpsTestServer::Response response;
        response.body = QJsonDocument(feed).toJson(QJsonDocument::Compact);
        server->setResponse(feedPath, response);
        return QString::fromLatin1(feedPath);
    }

    // Writes the stored preference directly. Callers do this before building the window, so that
    // the window starts with the value and needs no applyPreferences().
    void setAutoCheck(bool on) { QSettings().setValue(QStringLiteral("updates/autoCheck"), on); }

private Q_SLOTS:
    void initTestCase()
    {
        pk::test::trustTestAuthority();
        // This is the version the feeds are measured against: 2.0 and 2.1 count as updates, and a
        // feed announcing 1.0.0 counts as up to date.
        QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));
        server = std::make_unique<HttpsTestServer>();
        QVERIFY(server->isListening());
    }
    void cleanupTestCase() { server.reset(); }

    // The updates' part on the dialogs' part in a plain QMainWindow: a check
    // the user asked for shows its status message and asks its question
    // through the dialogs.
    void theUpdatesStandOnTheDialogs()
    {
        pk::test::ShellEnvironment env;
        setAutoCheck(false);
        const FeedVariable feed(server->url(serveRelease(QStringLiteral("2.0"), "pkg")));
        QMainWindow window;
        const pk::ui::AppPreferences preferences;
        // The registry belongs to the window, while the two parts below live on the stack. They
        // are declared after the window and so are destroyed before it.
        auto *registry = new pk::ui::ShortcutRegistry(&window);
        pk::ui::WindowDialogs dialogs(window, preferences, *registry);
        pk::ui::WindowUpdates updates(window, preferences, dialogs);
        updates.addIndicator(window.statusBar());
        QStringList asked;
        // The handler is set on the dialogs and not on the updates, so a recorded name shows that
        // the question took its way through them.
        dialogs.setMessageBoxHandler([&asked](const MessageBoxSpec &spec) {
            asked << spec.objectName;
            return pk::ui::escapeIndex(spec);
        });
        updates.checkForUpdatesNow();
        // Compared without waiting: the message has to be there as soon as the call returns, while
        // the server's answer needs the event loop.
        QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("Checking for updates..."));
        QTRY_COMPARE(asked, QStringList{QStringLiteral("updatePrompt")});
        QVERIFY(!window.findChild<QProgressDialog *>(QStringLiteral("updateDownload")));
        QVERIFY(window.findChild<QPushButton *>(QStringLiteral("updateIndicator"))->isHidden());
    }

    void withoutAutoCheckOnlyTheActionChecks()
    {
        pk::test::ShellEnvironment env;
        setAutoCheck(false);
        const FeedVariable feed(server->url(serveRelease(QStringLiteral("2.0"), "pkg")));
        MainWindow window(pk::ui::defaultModuleTable());
        Boxes boxes;
        boxes.install(window);
        // Allowing automatic checks is not enough by itself. The stored preference is off, so
        // there must still be no schedule; both conditions have to hold.
        window.setAutomaticUpdateChecks(true);
        QVERIFY(!checkerOf(window)->isScheduled());

        window.action(QStringLiteral("app.checkUpdates"))->trigger();
        QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("Checking for updates..."));
        QTRY_COMPARE(boxes.names(), QStringList{QStringLiteral("updatePrompt")});
        // This reference stays good because the prompt is the last box of the test: nothing is
        // appended to the list after it.
        const MessageBoxSpec &prompt = boxes.shown.first();
        QCOMPARE(prompt.title, QStringLiteral("Update Available"));
        QCOMPARE(prompt.text, QStringLiteral("Orlenta 2.0 is available."));
        QCOMPARE(prompt.informativeText, QStringLiteral("Faster previews."));
        QCOMPARE(prompt.buttons, QStringList({QStringLiteral("Download and Install"), QStringLiteral("Later")}));
        QCOMPARE(prompt.icon, 1);
        // A manual check leaves the indicator alone; "Later" starts nothing.
        QVERIFY(indicator(window)->isHidden());
        QVERIFY(!downloadDialog(window));
        // Checking by hand must not start the automatic schedule as a side effect.
        QVERIFY(!checkerOf(window)->isScheduled());
    }

    void theScheduleFollowsThePreferences()
    {
        pk::test::ShellEnvironment env;
        MainWindow window(pk::ui::defaultModuleTable());
        pk::update::UpdateChecker *checker = checkerOf(window);
        QVERIFY(checker);
        // With no channel stored, the stable feed is the default.
        QCOMPARE(checker->feed().name, QStringLiteral("Stable"));
        // Until start-up allows it there is no schedule.
        window.refreshUpdateSchedule();
        QVERIFY(!checker->isScheduled());
        window.setAutomaticUpdateChecks(true);
        QVERIFY(checker->isScheduled());
        // The interval is in milliseconds, so the first automatic check is due one minute after
        // checks are allowed.
        QCOMPARE(firstCheckTimer(window)->interval(), 60000);

        // This is a copy: editing it changes nothing in the window until applyPreferences()
        // receives it.
        pk::ui::AppPreferences preferences = window.preferences();
        preferences.autoCheckUpdates = false;
        window.applyPreferences(preferences);
        QVERIFY(!checker->isScheduled());
        preferences.autoCheckUpdates = true;
        window.applyPreferences(preferences);
        QVERIFY(checker->isScheduled());
        QCOMPARE(firstCheckTimer(window)->interval(), 60000);

        // Applying again unchanged leaves a running schedule as it is.
        checker->setSchedule({true, 3600000, 86400000});
        // The schedule set just before waits an hour, 3600000 ms, instead of the usual 60000. If
        // applying unchanged preferences restarted the schedule, the interval would fall back to
        // 60000 and the next comparison would fail.
        window.applyPreferences(preferences);
        QCOMPARE(firstCheckTimer(window)->interval(), 3600000);
        QVERIFY(firstCheckTimer(window)->isActive());

        // The channel chooses the feed.
        preferences.updateChannel = QStringLiteral("beta");
        window.applyPreferences(preferences);
        QCOMPARE(checker->feed().name, QStringLiteral("Beta"));
        // Going back as well shows that the feed follows a change in both directions and does not
        // stick to the last special channel.
        preferences.updateChannel = QStringLiteral("stable");
        window.applyPreferences(preferences);
        QCOMPARE(checker->feed().name, QStringLiteral("Stable"));
    }

    void theFeedVariableWinsOverTheChannel()
    {
        pk::test::ShellEnvironment env;
        QSettings().setValue(QStringLiteral("updates/channel"), QStringLiteral("beta"));
        {
            MainWindow window(pk::ui::defaultModuleTable());
            // This is the control case: without the variable the stored channel decides. The block
            // ends the first window before the variable is set for the second.
            QCOMPARE(checkerOf(window)->feed().name, QStringLiteral("Beta"));
        }
        const FeedVariable feed(server->url(QStringLiteral("/custom.json")));
        MainWindow window(pk::ui::defaultModuleTable());
        QCOMPARE(checkerOf(window)->feed().name, QStringLiteral("Custom"));
        // Applying preferences chooses a feed again. The stored channel is still "beta", so this
        // is the step at which it could wrongly replace the custom feed.
        window.applyPreferences(window.preferences());
        QCOMPARE(checkerOf(window)->feed().url, server->url(QStringLiteral("/custom.json")));
    }

    void anAutomaticCheckShowsOnlyTheIndicator()
    {
        pk::test::ShellEnvironment env;
        const FeedVariable feed(server->url(serveRelease(QStringLiteral("2.0"), "pkg")));
        MainWindow window(pk::ui::defaultModuleTable());
        Boxes boxes;
        boxes.install(window);
        // The first check comes after 10 ms and the next one an hour later, so just one check
        // happens while the test runs.
        checkerOf(window)->setSchedule({true, 10, 3600000});
        QTRY_VERIFY(!indicator(window)->isHidden());
        QCOMPARE(indicator(window)->text(), QStringLiteral("Update available: 2.0"));
        QCOMPARE(indicator(window)->toolTip(),
                 QStringLiteral("Orlenta 2.0 is available. Click to see what's new and update."));
        QCOMPARE(indicator(window)->accessibleName(), QStringLiteral("Update available: 2.0"));
        // Checked once the indicator is up, which is when the result has been handled: an
        // automatic result must not interrupt with a box.
        QVERIFY(boxes.shown.isEmpty());

        QTest::mouseClick(indicator(window), Qt::LeftButton);
        // Compared without waiting, since the prompt opens within the click. The update found
        // earlier is used, and no new check is needed.
        QCOMPARE(boxes.names(), QStringList{QStringLiteral("updatePrompt")});
        QCOMPARE(boxes.shown.first().text, QStringLiteral("Orlenta 2.0 is available."));
        // "Later" keeps the indicator.
        QVERIFY(!indicator(window)->isHidden());
    }

    void aMandatoryUpdateCanBePostponed()
    {
        pk::test::ShellEnvironment env;
        const FeedVariable feed(server->url(serveRelease(QStringLiteral("2.1"), "pkg", true)));
        MainWindow window(pk::ui::defaultModuleTable());
        Boxes boxes;
        boxes.install(window);
        window.checkForUpdatesNow();
        QTRY_COMPARE(boxes.names(), QStringList{QStringLiteral("updatePrompt")});
        // The mandatory flag adds a sentence to the text but takes no choice away: the buttons
        // stay the same and declining starts no download.
        QCOMPARE(boxes.shown.first().text, QStringLiteral("Orlenta 2.1 is available. This update is required."));
        QCOMPARE(boxes.shown.first().buttons,
                 QStringList({QStringLiteral("Download and Install"), QStringLiteral("Later")}));
        QVERIFY(!downloadDialog(window));
    }

    void manualResults_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("informative");
        // The response for /w/current.json is set in the test function, and none is set for
        // /w/missing.json, so that check fails. Neither name can meet a path from serveRelease(),
        // which puts a number after /w/.
        QTest::newRow("up to date") << "/w/current.json" << "updateUpToDate"
                                    << "You're up to date. Orlenta 1.0.0 is the latest version." << false;
        QTest::newRow("a failed check") << "/w/missing.json" << "updateCheckFailed"
                                        << "Couldn't contact the update server. Please try again later." << true;
    }
    void manualResults()
    {
        QFETCH(QString, path);
        QFETCH(QString, box);
        QFETCH(QString, text);
        QFETCH(bool, informative);
        pk::test::ShellEnvironment env;
        HttpsTestServer::Response current;
        // A feed with nothing but a version is enough here, because a result of "up to date" needs
        // neither a package nor a digest.
        current.body = "{\"version\":\"1.0.0\"}";
        server->setResponse("/w/current.json", current);
        const FeedVariable feed(server->url(path));
        MainWindow window(pk::ui::defaultModuleTable());
        Boxes boxes;
        boxes.install(window);
        window.checkForUpdatesNow();
        QTRY_COMPARE(boxes.names(), QStringList{box});
        const MessageBoxSpec &spec = boxes.shown.first();
        QCOMPARE(spec.title, QStringLiteral("Check for Updates"));
        QCOMPARE(spec.text, text);
        QCOMPARE(spec.buttons, QStringList{QStringLiteral("OK")});
        // The two results differ in more than their text: the failure has a different icon and
        // adds details, while the other box has none.
        QCOMPARE(spec.icon, informative ? 2 : 1);
        QCOMPARE(!spec.informativeText.isEmpty(), informative);
        QVERIFY(indicator(window)->isHidden());
    }

    void anAutomaticFailureIsOnlyLogged()
    {
        pk::test::ShellEnvironment env;
        const FeedVariable feed(server->url(QStringLiteral("/w/missing-auto.json")));
        MainWindow window(pk::ui::defaultModuleTable());
        Boxes boxes;
        boxes.install(window);
        // Has to be announced before the message is logged. Qt Test also fails the test if the
        // message never comes, so this line checks the logging as well.
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("^Background update check failed: .+")));
        // The spy is attached before the schedule starts, so the signal of a check that fails
        // quickly cannot be missed.
        QSignalSpy failed(checkerOf(window), &pk::update::UpdateChecker::updateCheckFailed);
        checkerOf(window)->setSchedule({true, 10, 3600000});
        QVERIFY(failed.wait(pk::test::kWaitMs));
        QVERIFY(boxes.shown.isEmpty());
        QVERIFY(indicator(window)->isHidden());
    }

    void theDownloadDialogFollowsProgressAndCancels_data()
    {
        QTest::addColumn<bool>("sized");
        QTest::newRow("512 of 1024 bytes") << true;
        QTest::newRow("unknown size") << false;
    }
    void theDownloadDialogFollowsProgressAndCancels()
    {
        QFETCH(bool, sized);
        pk::test::ShellEnvironment env;
        const QByteArray bytes = HttpsTestServer::patternBytes(1024);
        HttpsTestServer::Response held;
        // Only the first 512 of 1024 bytes are sent and the connection stays open. The download
        // can neither finish nor fail by itself and waits at the halfway point until the test
        // cancels it.
        held.body = bytes.left(512);
        held.holdOpen = true;
        held.bodyDelayMs = 150;
        // The feed names a size of 1024 bytes in both rows, yet only the row with a content length
        // expects a percentage. The dialog thus follows the length the transfer reports, not the
        // one in the feed.
        if (sized)
            held.contentLength = 1024;
        else
            held.chunked = true;
        const FeedVariable feed(server->url(serveRelease(QStringLiteral("2.0"), bytes, false, {}, held)));
        MainWindow window(pk::ui::defaultModuleTable());
        Boxes boxes;
        boxes.answers[QStringLiteral("updatePrompt")] = 0;
        boxes.install(window);
        window.checkForUpdatesNow();
        QTRY_VERIFY(downloadDialog(window));
        QProgressDialog *dialog = downloadDialog(window);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Downloading Update"));
        QCOMPARE(dialog->labelText(), QStringLiteral("Downloading Orlenta 2.0..."));
        QCOMPARE(dialog->windowModality(), Qt::WindowModal);
        QVERIFY(indicator(window)->isHidden());
        if (sized) {
            // 512 of 1024 bytes make 50 on a scale of 100.
            QTRY_COMPARE(dialog->value(), 50);
            QCOMPARE(dialog->maximum(), 100);
        } else {
            // A range from 0 to 0 makes a progress dialog show a busy bar, which is used when the
            // total is unknown.
            QTRY_COMPARE(dialog->maximum(), 0);
            QCOMPARE(dialog->minimum(), 0);
        }
        const QString folder = pk::update::UpdateDownloader::downloadFolder();
        // The partial file must exist before the cancel, or the empty folder found afterwards
        // would prove nothing.
        QTRY_COMPARE(QDir(folder).entryList(QDir::Files).size(), 1);

        QPushButton *cancel = nullptr;
        // QProgressDialog has no getter for its cancel button, so the button is found among the
        // children by its text.
        for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
            if (button->text() == QLatin1String("Cancel"))
                cancel = button;
        }
        QVERIFY(cancel);
        cancel->click();
        // From here on the stored dialog pointer may be dangling; only a fresh lookup is used.
        QTRY_VERIFY(!downloadDialog(window));
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList());
        // Leaves 50 ms for a late box to appear. Cancelling ends the transfer early, and this must
        // not be reported to the user as a failed download.
        QTest::qWait(50);
        QCOMPARE(boxes.names(), QStringList{QStringLiteral("updatePrompt")});
    }

    void aDownloadThatFailsIsReported()
    {
        pk::test::ShellEnvironment env;
        HttpsTestServer::Response missing;
        // The feed itself is served properly and only the package is missing, so the failure comes
        // after the prompt. The status and the body keep serveRelease() from filling in the real
        // bytes.
        missing.status = 404;
        missing.body = "gone";
        const FeedVariable feed(server->url(serveRelease(QStringLiteral("2.0"), "pkg", false, {}, missing)));
        MainWindow window(pk::ui::defaultModuleTable());
        Boxes boxes;
        boxes.answers[QStringLiteral("updatePrompt")] = 0;
        boxes.install(window);
        window.checkForUpdatesNow();
        QTRY_COMPARE(boxes.names(), QStringList({QStringLiteral("updatePrompt"), QStringLiteral("updateDownloadFailed")}));
        const MessageBoxSpec *failed = boxes.find(QStringLiteral("updateDownloadFailed"));
        QCOMPARE(failed->title, QStringLiteral("Update"));
        QCOMPARE(failed->text, QStringLiteral("The update could not be downloaded."));
        QVERIFY(!failed->informativeText.isEmpty());
        // The dialog may still exist when the box is answered, so its removal is awaited and not
        // tested at once.
        QTRY_VERIFY(!downloadDialog(window));
    }

    void aDownloadFailingVerificationIsDeleted()
    {
        pk::test::ShellEnvironment env;
        HandOvers handOvers;
        // The served bytes and the announced size agree at 11 bytes; only the digest belongs to
        // other data. The download therefore completes and fails in the digest comparison.
        const FeedVariable feed(
            server->url(serveRelease(QStringLiteral("2.0"), "the package", false, "another package")));
        MainWindow window(pk::ui::defaultModuleTable());
        Boxes boxes;
        boxes.answers[QStringLiteral("updatePrompt")] = 0;
        boxes.install(window);
        window.checkForUpdatesNow();
        QTRY_COMPARE(boxes.names(),
                     QStringList({QStringLiteral("updatePrompt"), QStringLiteral("updateVerificationFailed")}));
        const MessageBoxSpec *failed = boxes.find(QStringLiteral("updateVerificationFailed"));
        QCOMPARE(failed->text,
                 QStringLiteral("The downloaded update failed its integrity check and will not be installed."));
        QCOMPARE(failed->icon, 2);
        // Checked without waiting: once the box has been answered, no file with a wrong digest may
        // be left in the folder.
        QCOMPARE(QDir(pk::update::UpdateDownloader::downloadFolder()).entryList(QDir::Files), QStringList());
        QVERIFY(handOvers.paths.isEmpty());
        QTRY_VERIFY(!downloadDialog(window));
    }

    void aVerifiedDownloadIsShownOrKept_data()
    {
        QTest::addColumn<int>("answer");
        // The value is the index of the button pressed in the "updateInstall" box, in the order
        // the buttons are listed there.
        QTest::newRow("Show Package") << 0;
        QTest::newRow("Not Now") << 1;
    }
    void aVerifiedDownloadIsShownOrKept()
    {
        QFETCH(int, answer);
        pk::test::ShellEnvironment env;
        HandOvers handOvers;
        const QByteArray bytes = HttpsTestServer::patternBytes(100000);
        const FeedVariable feed(server->url(serveRelease(QStringLiteral("2.0"), bytes)));
        MainWindow window(pk::ui::defaultModuleTable());
        // The window is shown so that the later isVisible() says something: handing over a package
        // must neither close nor hide it.
        window.show();
        Boxes boxes;
        boxes.answers[QStringLiteral("updatePrompt")] = 0;
        boxes.answers[QStringLiteral("updateInstall")] = answer;
        boxes.install(window);
        window.checkForUpdatesNow();
        QTRY_COMPARE(boxes.names(), QStringList({QStringLiteral("updatePrompt"), QStringLiteral("updateInstall")}));
        const MessageBoxSpec *install = boxes.find(QStringLiteral("updateInstall"));
        QCOMPARE(install->title, QStringLiteral("Install Update"));
        QCOMPARE(install->text, QStringLiteral("Orlenta 2.0 has been downloaded and verified."));
        QCOMPARE(install->informativeText,
                 QStringLiteral("Orlenta does not install updates on this system. Install the package with your "
                                "system's package manager, then start Orlenta again."));
        QCOMPARE(install->buttons, QStringList({QStringLiteral("Show Package"), QStringLiteral("Not Now")}));
        QCOMPARE(install->icon, 4);

        const QString package = pk::update::UpdateDownloader::downloadFolder() + QStringLiteral("/Orlenta-2.0.deb");
        // The package stays in the folder with either answer, so a user who chose "Not Now" still
        // has the file.
        QVERIFY(QFileInfo::exists(package));
        // Comparing the whole list checks for exactly one hand-over after "Show Package" and none
        // after "Not Now".
        QCOMPARE(handOvers.paths, answer == 0 ? QStringList{package} : QStringList());
        QVERIFY(window.isVisible());
        QTRY_VERIFY(!downloadDialog(window));
        // A third box would mean that the hand-over was reported as a failure or that a question
        // was asked twice.
        QCOMPARE(boxes.shown.size(), 2);
    }

    void aPackageDeletedBeforeShowPackageIsReported()
    {
        pk::test::ShellEnvironment env;
        HandOvers handOvers;
        const FeedVariable feed(server->url(serveRelease(QStringLiteral("2.0"), "pkg")));
        MainWindow window(pk::ui::defaultModuleTable());
        Boxes boxes;
        boxes.answers[QStringLiteral("updatePrompt")] = 0;
        boxes.answers[QStringLiteral("updateInstall")] = 0;
        const QString package = pk::update::UpdateDownloader::downloadFolder() + QStringLiteral("/Orlenta-2.0.deb");
        // The file vanishes while the question is open: after the digest check has passed and
        // before the answer is acted upon. The path is captured by value and so does not depend on
        // the local variable.
        boxes.before[QStringLiteral("updateInstall")] = [package](const MessageBoxSpec &) {
            QFile::remove(package);
        };
        boxes.install(window);
        window.checkForUpdatesNow();
        QTRY_COMPARE(boxes.names(), QStringList({QStringLiteral("updatePrompt"), QStringLiteral("updateInstall"),
                                                 QStringLiteral("updateInstallFailed")}));
        const MessageBoxSpec *failed = boxes.find(QStringLiteral("updateInstallFailed"));
        QCOMPARE(failed->title, QStringLiteral("Update"));
        QCOMPARE(failed->text, QStringLiteral("The installer could not be started."));
        QCOMPARE(failed->informativeText, QStringLiteral("Update package does not exist: %1").arg(package));
        // The answer was "Show Package", yet the recorder stays empty: a missing file must be
        // noticed before the hand-over function is called.
        QVERIFY(handOvers.paths.isEmpty());
    }
};

// The class has Q_OBJECT in a .cpp file, so the .moc file included below has to follow its
// definition.
PK_TEST_CLASS(TestUpdatePrompts)
#include "tst_updateprompts.moc"
