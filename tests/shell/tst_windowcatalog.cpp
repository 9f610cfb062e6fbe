// The main window's catalog life: the start-up catalog, the focus field left
// before a catalog goes, quitting with tasks and the backup offered at quit,
// drops and forwarded files, the shell commands and applying preferences.
// Message boxes and dialogs are answered through the window's handlers;
// catalogs, tasks and settings are real.
#include "modalhelper.h"
#include "shellfixture.h"
#include "testmain.h"

#include "catalog/catalog.h"
#include "services/exportservice.h"
#include "services/importtypes.h"
#include "services/selectionmodel.h"
#include "services/taskmanager.h"
#include "services/workspace.h"
#include "ui/dialogs/backuppromptdialog.h"
#include "ui/dialogs/pathprompt.h"
#include "ui/dialogs/reportdialog.h"
#include "ui/widgets/tagedit.h"
#include "ui/widgets/taskprogresswidget.h"
#include "ui/shell/apppreferences.h"
#include "ui/shell/messagebox.h"
#include "ui/shell/shortcutregistry.h"
#include "ui/shell/windowcatalog.h"
#include "ui/shell/windowdialogs.h"
#include "ui/theme/theme.h"
#include "workspacetestaccess.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>
#include <QTreeWidget>
#include <QCheckBox>
#include <QLineEdit>
#include <QTimer>
#include <QDir>
#include <QDirIterator>
#include <QMessageBox>
#include <QMimeData>
#include <QFontInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QUrl>
#include <QWidget>

using pk::test::ProbeLog;
using pk::ui::MainWindow;
using pk::ui::MessageBoxSpec;

namespace {

// Records every box and answers with a fixed index (-1: the escape index).
struct BoxRecorder
{
    // Copies of the specs in the order the window raised them, so a test can check the wording
    // afterwards as well as how many boxes there were. An empty list is the proof that nothing was
    // asked.
    QList<MessageBoxSpec> boxes;
    // Any value from 0 up is returned unchanged as an index into the spec's buttons: with "Wait
    // for Them", "Cancel Tasks and Quit", "Keep Working", the value 1 cancels the tasks.
    int answer = -1;
    // The handler keeps a pointer to this recorder, so the recorder must stay in place for as long
    // as the window can raise a box. The answer is read when a box comes up, so it may still be
    // changed after install.
    void install(MainWindow &window)
    {
        window.setMessageBoxHandler([this](const MessageBoxSpec &spec) {
            boxes << spec;
            return answer < 0 ? pk::ui::escapeIndex(spec) : answer;
        });
    }
};

// Counts the plain files directly in the folder and does not look into subfolders. A folder that
// does not exist gives 0, so a test may ask about a backup folder that was never made.
int backupFiles(const QString &folder)
{
    return int(QDir(folder).entryList(QDir::Files).size());
}

// The caller owns the returned object; a Qt drag or drop event only points at its data and does
// not delete it. Both callers below therefore put it into a unique_ptr that outlives the event.
QMimeData *urlData(const QList<QUrl> &urls)
{
    auto *data = new QMimeData;
    data->setUrls(urls);
    return data;
}

// Sends the window a synthetic drag entry and returns its verdict. sendEvent delivers
// synchronously, so the event can live on the stack and already holds the answer when the call
// returns.
bool dragAccepted(MainWindow &window, const QList<QUrl> &urls)
{
    std::unique_ptr<QMimeData> data(urlData(urls));
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, data.get(), Qt::LeftButton, {});
    QCoreApplication::sendEvent(&window, &enter);
    return enter.isAccepted();
}

// A drag that enters the window and is dropped on it; Qt delivers a drop
// only to the widget that accepted the drag's entry.
void drop(MainWindow &window, const QStringList &paths)
{
    QList<QUrl> urls;
    for (const QString &p : paths)
        urls << QUrl::fromLocalFile(p);
    // In a helper, QVERIFY returns from the helper only. A refused drag is recorded as a failure
    // and the drop is not sent, but the calling test runs on to its next statement.
    QVERIFY(dragAccepted(window, urls));
    // The drop needs mime data of its own, because the data used for the drag entry was deleted
    // when dragAccepted returned.
    std::unique_ptr<QMimeData> data(urlData(urls));
    QDropEvent event(QPointF(10, 10), Qt::CopyAction, data.get(), Qt::LeftButton, {});
    QCoreApplication::sendEvent(&window, &event);
}

// Breaks the catalog's references behind the window's back.
bool breakReferences(const QString &path)
{
    // A named connection keeps this access apart from Qt's default connection. The name is fixed,
    // so the connection has to be removed again before the helper can add it a second time.
    const QString name = QStringLiteral("breaker");
    bool ok = false;
    {
        // The inner block destroys the database handle and the query before removeDatabase is
        // called. Qt warns that the connection is still in use if either of them outlives that
        // call.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        // The new photo row names a folder id that the catalog is not expected to hold. SQLite
        // enforces foreign keys per connection and by default leaves them off, so this plain
        // connection can store the dangling reference. If the open fails, the insert is not tried
        // and the helper returns false.
        ok = db.open()
             && QSqlQuery(db).exec(QStringLiteral("INSERT INTO photos(folder_id, file_name) VALUES(7070, 'x.jpg')"));
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

} // namespace

// Each test builds its own ShellEnvironment ahead of its window or catalog, so the environment is
// also destroyed after them. A slot named like a test with _data added supplies the rows for it,
// and QFETCH reads a row's values by column name. A failing QVERIFY or QCOMPARE returns from the
// slot at once, so anything global has to be put back before a check that may fail.
class TestWindowCatalog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The catalog's part on its own, on the dialogs' part under a plain
    // widget: it hands the dialogs each workspace, tells what changed by its
    // signals in the order the window needs them, and asks its questions
    // through the dialogs.
    void theCatalogStandsOnTheDialogs()
    {
        pk::test::ShellEnvironment env;
        const QString path = env.path(QStringLiteral("Alone.pkcat"));
        QVERIFY(pk::test::makeCatalog(path, 0));
        QMainWindow window;
        const pk::ui::AppPreferences preferences;
        auto *registry = new pk::ui::ShortcutRegistry(&window);
        pk::ui::WindowDialogs dialogs(window, preferences, *registry);
        // The catalog is declared after the dialogs it is given, so it is destroyed before them.
        // Keep the order window, preferences, registry, dialogs, catalog, as each later object
        // takes references to earlier ones.
        pk::ui::WindowCatalog catalog(window, preferences, dialogs);
        catalog.addTaskProgress(window.statusBar());
        // Each signal with whether the catalog gives a workspace at that moment.
        QStringList told;
        // Makes one slot per signal name. The workspace is looked up when the signal fires, not
        // when the test reads the list, so "changed+" means a workspace was already in place when
        // the change was told and "changed-" means it was already gone. Only the pointer to the
        // name is captured, which is enough for string literals.
        const auto record = [&told, &catalog](const char *name) {
            return [&told, &catalog, name] {
                told << QLatin1String(name) + QLatin1String(catalog.workspace() ? "+" : "-");
            };
        };
        connect(&catalog, &pk::ui::WindowCatalog::workspaceChanged, this, record("changed"));
        connect(&catalog, &pk::ui::WindowCatalog::workspaceOpened, this, record("opened"));
        connect(&catalog, &pk::ui::WindowCatalog::statusChanged, this, record("status"));
        QStringList toasts;
        connect(&dialogs, &pk::ui::WindowDialogs::toastRequested, this,
                [&toasts](const QString &text) { toasts << text; });
        QList<MessageBoxSpec> boxes;
        // Taking the escape index stands for a user who dismisses the box, and it keeps a real
        // modal box from blocking the test.
        dialogs.setMessageBoxHandler([&boxes](const MessageBoxSpec &spec) {
            boxes << spec;
            return pk::ui::escapeIndex(spec);
        });

        QVERIFY(catalog.openCatalogAt(path));
        // The exact comparison fixes three things: the change is told before the opening, both
        // come while the workspace is available, and opening alone sends no status signal.
        QCOMPARE(told, (QStringList{QStringLiteral("changed+"), QStringLiteral("opened+")}));
        QVERIFY(catalog.photoList());
        // The dialogs work on the catalog they were handed.
        QVERIFY(dialogs.photosToExport().isEmpty());
        // This toast is the evidence of the handover. Exporting without a catalog shows no toast
        // at all, as a row of runCommandNames checks, so being asked for a selection means the
        // dialogs know the workspace.
        QCOMPARE(toasts, QStringList{QStringLiteral("Select the photos to export first")});
        told.clear();
        const pk::catalog::PhotoIds added = pk::test::addPhotoRows(catalog.workspace()->catalog(), 1);
        QCOMPARE(added.size(), 1);
        // Selecting a photo has to reach the status signal through the workspace's selection
        // model. The check uses contains and not an exact list, so further signals around the
        // selection do no harm.
        catalog.workspace()->selectionModel()->select(added.first());
        QVERIFY(told.contains(QStringLiteral("status+")));

        // A catalog that cannot be opened is a box through the dialogs, and
        // the open one stays.
        told.clear();
        // The pointer is kept to show that the failed open leaves the very same workspace object
        // in place, and not a reopened one.
        pk::services::Workspace *open = catalog.workspace();
        catalog.openPaths({env.path(QStringLiteral("missing.pkcat"))});
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.first().objectName, QStringLiteral("openCatalogFailed"));
        QCOMPARE(catalog.workspace(), open);
        // A failed open must be silent towards the window: a changed or opened signal here would
        // make it rebuild its modules for a catalog that was never swapped.
        QVERIFY(told.isEmpty());

        catalog.releaseWorkspace();
        // Both signals carry a minus, so the catalog has already given up its workspace when it
        // tells of the change. A slot on workspaceChanged must therefore cope with a null
        // workspace.
        QCOMPARE(told, (QStringList{QStringLiteral("changed-"), QStringLiteral("status-")}));
        QVERIFY(!catalog.photoList());
        // The import dialog answers with the toast for a missing catalog, which shows that the
        // dialogs were told to let go of the workspace too and do not keep a stale pointer.
        dialogs.showImportDialog({});
        QCOMPARE(toasts.last(), QStringLiteral("Open a catalog before importing photos"));
    }

    void startupCatalogArgumentOpens()
    {
        pk::test::ShellEnvironment env;
        // The suffix is in capitals on purpose: a catalog given as an argument must open whatever
        // the case of its extension.
        const QString path = env.path(QStringLiteral("X.PKCAT"));
        QVERIFY(pk::test::makeCatalog(path, 0));
        ProbeLog log;
        MainWindow window(pk::test::fourProbes(&log));
        BoxRecorder boxes;
        boxes.install(window);
        QVERIFY(window.openStartupCatalog(path));
        QCOMPARE(window.workspace()->catalogPath(), path);
        QVERIFY(boxes.boxes.isEmpty());
    }

    void aFailingArgumentIsReportedAndTheRecentCatalogOpens()
    {
        pk::test::ShellEnvironment env;
        // The path of this catalog is never given to the window. It has to be found as the recent
        // catalog once the argument has failed.
        const QString recent = env.path(QStringLiteral("Recent.pkcat"));
        QVERIFY(pk::test::makeCatalog(recent, 0));
        const QString broken = env.path(QStringLiteral("broken.pkcat"));
        // The file exists but holds plain text, so the failure comes from reading its content and
        // not from a missing path. It is closed before the window starts so that the text is on
        // disk.
        QFile text(broken);
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("this is no catalog");
        text.close();
        ProbeLog log;
        MainWindow window(pk::test::fourProbes(&log));
        BoxRecorder boxes;
        boxes.install(window);
        // The result tells whether any catalog is open in the end, not whether the argument
        // worked, so it is true here although the argument was refused.
        QVERIFY(window.openStartupCatalog(broken));
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].objectName, QStringLiteral("openCatalogFailed"));
        QCOMPARE(boxes.boxes[0].title, QStringLiteral("Open Catalog"));
        QCOMPARE(boxes.boxes[0].text, QStringLiteral("The catalog %1 could not be opened.").arg(broken));
        // Only the presence of the detail text is checked, so the test does not depend on how the
        // cause of the failure is worded.
        QVERIFY(!boxes.boxes[0].informativeText.isEmpty());
        QCOMPARE(boxes.boxes[0].buttons, QStringList{"OK"});
        QCOMPARE(boxes.boxes[0].icon, 2);
        QCOMPARE(window.workspace()->catalogPath(), recent);
    }

    void aFailingSpecificCatalogFallsBackSilently()
    {
        pk::test::ShellEnvironment env;
        // The start-up choice is read from the settings, so both values must be stored before
        // openStartupCatalog runs. The named catalog is never created.
        QSettings().setValue(QStringLiteral("catalog/start"), QStringLiteral("specific"));
        QSettings().setValue(QStringLiteral("catalog/specific"), env.path(QStringLiteral("gone.pkcat")));
        ProbeLog log;
        MainWindow window(pk::test::fourProbes(&log));
        BoxRecorder boxes;
        boxes.install(window);
        QVERIFY(window.openStartupCatalog(QString()));
        // This is the difference from a failing argument: a catalog named in the settings that has
        // gone missing leads to the default catalog without a box.
        QVERIFY(boxes.boxes.isEmpty());
        QCOMPARE(window.workspace()->catalogPath(), pk::services::Workspace::defaultCatalogPath());
        // The full path is spelled out besides the comparison with defaultCatalogPath, so the test
        // also notices if the default moves or leaves the environment's own home folder.
        QCOMPARE(window.workspace()->catalogPath(), env.path(QStringLiteral("home/Pictures/Orlenta/Orlenta.pkcat")));
    }

    void promptWithoutRecentCatalogAsksNothing()
    {
        pk::test::ShellEnvironment env;
        QSettings().setValue(QStringLiteral("catalog/start"), QStringLiteral("prompt"));
        int prompts = 0;
        // An empty string stands for a cancelled prompt. The counter is what matters here: with
        // the start-up choice on "prompt" but no recent catalog, the window must go on without
        // asking.
        pk::ui::setPathPromptHandler([&prompts](pk::ui::PathKind, const QString &, const QString &, const QString &) {
            ++prompts;
            return QString();
        });
        ProbeLog log;
        MainWindow window(pk::test::fourProbes(&log));
        const bool opened = window.openStartupCatalog(QString());
        // The prompt handler is set through a free function and is shared by the whole process,
        // and it refers to a local counter. It is cleared before the first QVERIFY, because a
        // failing check would leave the slot with the handler still installed.
        pk::ui::setPathPromptHandler({});
        QVERIFY(opened);
        QCOMPARE(prompts, 0);
        QVERIFY(window.workspace());
    }

    void promptWithARecentCatalogAsks()
    {
        pk::test::ShellEnvironment env;
        const QString recent = env.path(QStringLiteral("Recent.pkcat"));
        const QString chosen = env.path(QStringLiteral("Chosen.pkcat"));
        QVERIFY(pk::test::makeCatalog(recent, 0));
        QVERIFY(pk::test::makeCatalog(chosen, 0));
        QSettings().setValue(QStringLiteral("catalog/start"), QStringLiteral("prompt"));
        QString title;
        // The chosen path is given only for an open-file prompt with the expected filter; any
        // other prompt counts as cancelled. A wrong kind or filter thus shows up at the end, where
        // the catalog that opened is compared with the chosen one.
        pk::ui::setPathPromptHandler([&](pk::ui::PathKind kind, const QString &t, const QString &, const QString &f) {
            title = t;
            return kind == pk::ui::PathKind::OpenFile && f == QStringLiteral("Orlenta catalogs (*.pkcat)") ? chosen
                                                                                                        : QString();
        });
        ProbeLog log;
        MainWindow window(pk::test::fourProbes(&log));
        const bool opened = window.openStartupCatalog(QString());
        pk::ui::setPathPromptHandler({});
        QVERIFY(opened);
        QCOMPARE(title, QStringLiteral("Open Catalog"));
        QCOMPARE(window.workspace()->catalogPath(), chosen);
    }

    void aDefaultCatalogThatCannotBeMadeLeavesNoCatalog()
    {
        pk::test::ShellEnvironment env;
        // A file where the Pictures folder should be.
        QDir(env.path(QStringLiteral("home/Pictures"))).removeRecursively();
        // With a plain file in the place of the folder, the directories below it cannot be
        // created, so making the default catalog fails without any change to permissions.
        QFile blocker(env.path(QStringLiteral("home/Pictures")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        ProbeLog log;
        MainWindow window(pk::test::fourProbes(&log));
        BoxRecorder boxes;
        boxes.install(window);
        // Here false means that every fallback has failed: there is neither an argument nor a
        // recent catalog, and the default one cannot be made. The window must stay usable in that
        // state, with a null workspace and a summary that says so.
        QVERIFY(!window.openStartupCatalog(QString()));
        QVERIFY(!window.workspace());
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].objectName, QStringLiteral("openCatalogFailed"));
        QCOMPARE(boxes.boxes[0].text, QStringLiteral("Orlenta could not open or create its catalog. You can open "
                                                     "another one with File > Open Catalog."));
        QCOMPARE(pk::test::summaryText(window), QStringLiteral("No catalog is open"));
    }

    void closingWithoutCatalogAsksNothing()
    {
        pk::test::ShellEnvironment env;
        ProbeLog log;
        MainWindow window(pk::test::fourProbes(&log));
        BoxRecorder boxes;
        boxes.install(window);
        int dialogs = 0;
        // The comma operator counts the dialog first and then returns Rejected as the handler's
        // answer.
        window.setDialogHandler([&dialogs](QDialog *) { return ++dialogs, int(QDialog::Rejected); });
        window.show();
        QVERIFY(window.close());
        QVERIFY(boxes.boxes.isEmpty());
        QCOMPARE(dialogs, 0);
        // The active module is stored on closing even if no catalog was ever open, so saving the
        // window's state must not depend on a workspace.
        QCOMPARE(QSettings().value(QStringLiteral("window/activeModule")).toString(), QStringLiteral("library"));
    }

    // The window's focus field is left as the user leaves it before the
    // modules drop the catalog: a keyword editor, which adds its text on the
    // next turn of the event loop, has added it while the catalog is still
    // open, whether the window closes or opens another catalog, and also
    // when another window was the active one.
    void theFocusFieldIsLeftBeforeTheCatalogGoes_data()
    {
        // The two flags span four rows: closing or switching, each with the window active and with
        // another window active.
        QTest::addColumn<bool>("close");
        QTest::addColumn<bool>("leftForAnother");
        QTest::newRow("window closed") << true << false;
        QTest::newRow("window closed while another is active") << true << true;
        QTest::newRow("another catalog opened") << false << false;
        QTest::newRow("another catalog opened while another window is active") << false << true;
    }
    void theFocusFieldIsLeftBeforeTheCatalogGoes()
    {
        QFETCH(bool, close);
        QFETCH(bool, leftForAnother);
        pk::test::ShellEnvironment env;
        const QString path = env.path(QStringLiteral("Trip.pkcat"));
        const QString other = env.path(QStringLiteral("Other.pkcat"));
        QVERIFY(pk::test::makeCatalog(path, 0));
        QVERIFY(pk::test::makeCatalog(other, 0));
        ProbeLog log;
        MainWindow window(pk::test::fourProbes(&log));
        BoxRecorder boxes;
        boxes.install(window);
        window.setDialogHandler([](QDialog *) { return int(QDialog::Rejected); });
        QVERIFY(window.openCatalogAt(path));
        window.show();
        window.activateWindow();
        // A widget has focus only while its window is the active one, so the hasFocus check below
        // would be unreliable without this wait.
        QVERIFY(QTest::qWaitForWindowActive(&window));

        auto *tags = new pk::ui::TagEdit(window.currentModule()->leftPanel());
        tags->show();
        // The field writes into the same log as the probe modules, so the order between its text
        // and the modules' calls can be read from one list. The catalog is compared by path at the
        // moment the tags arrive: text that comes too late is logged with "no catalog", also when
        // another catalog is open by then.
        QObject::connect(tags, &pk::ui::TagEdit::tagsAdded, tags, [&log, &window, path](const QStringList &added) {
            const bool open = window.workspace() && window.workspace()->catalogPath() == path;
            log.calls << QStringLiteral("field:%1 in %2").arg(added.join(QLatin1Char(',')),
                                                              open ? QStringLiteral("its catalog")
                                                                   : QStringLiteral("no catalog"));
        });
        QTRY_VERIFY(tags->isVisible());
        tags->input()->setFocus(Qt::MouseFocusReason);
        QVERIFY(tags->input()->hasFocus());
        QTest::keyClicks(tags->input(), QStringLiteral("harbour"));
        // Declared outside the condition so that the second window, if shown, stays open and
        // active until the close or the switch below is done.
        QWidget elsewhere;
        if (leftForAnother) {
            elsewhere.resize(200, 100);
            elsewhere.show();
            elsewhere.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&elsewhere));
            // Moving to another window must not by itself add the keyword. Were the text already
            // gone here, the rest of the row would no longer test what happens when the catalog
            // goes.
            QCOMPARE(tags->input()->text(), QStringLiteral("harbour"));
        }
        // Marks the end of the calls made by start-up and by opening the first catalog, so that
        // only what the close or the switch causes is examined.
        const qsizetype before = log.calls.size();

        if (close)
            QVERIFY(window.close());
        else
            QVERIFY(window.openCatalogAt(other));
        const QStringList calls = log.calls.mid(before);
        QVERIFY(!calls.isEmpty());
        // The field's entry has to come before any module call, the setContext call included. Just
        // one entry is allowed, since leaving the field and a later delayed turn of the event loop
        // could otherwise both add the same keyword.
        QCOMPARE(calls.first(), QStringLiteral("field:harbour in its catalog"));
        QVERIFY(calls.contains(QStringLiteral("library:setContext")));
        QCOMPARE(calls.count(QStringLiteral("field:harbour in its catalog")), 1);
        QVERIFY(!tags->input()->hasFocus());
    }

    void quittingWithRunningTasks_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<bool>("cancelled");
        // The answers are button indexes in the order checked below: 0 waits, 1 cancels, 2 keeps
        // working. Escape has to lead to index 2, so dismissing the box never quits. Waiting
        // closes the window with the cancel flags still unset.
        QTest::newRow("Keep Working") << 2 << false << false;
        QTest::newRow("Escape") << -1 << false << false;
        QTest::newRow("Cancel Tasks and Quit") << 1 << true << true;
        QTest::newRow("Wait for Them") << 0 << true << false;
    }
    void quittingWithRunningTasks()
    {
        QFETCH(int, answer);
        QFETCH(bool, closes);
        QFETCH(bool, cancelled);
        pk::test::ShellEnvironment env;
        const QString path = env.path(QStringLiteral("Trip.pkcat"));
        QVERIFY(pk::test::makeCatalog(path, 0));
        ProbeLog log;
        MainWindow window(pk::test::fourProbes(&log));
        QVERIFY(window.openCatalogAt(path));
        pk::services::TaskManager *tasks = window.workspace()->taskManager();
        QList<quint64> ids;
        for (const char *title : {"Importing photos", "Exporting photos", "Building previews"})
            ids << tasks->add(QLatin1String(title), true);
        // The flags are fetched up front as shared pointers. In the rows that close the window the
        // workspace and its task manager are gone by the time the flags are read, and the shared
        // ownership keeps them valid.
        QList<std::shared_ptr<std::atomic_bool>> flags;
        for (quint64 id : ids)
            flags << tasks->cancelFlag(id);
        // The running count is polled, as it may catch up with the added tasks only after the
        // event loop has run. The question at quit depends on it.
        QTRY_COMPARE(tasks->runningCount(), 3);

        BoxRecorder boxes;
        boxes.answer = answer;
        window.setMessageBoxHandler([&](const MessageBoxSpec &spec) {
            boxes.boxes << spec;
            // A zero-delay timer runs only when control is back in an event loop, so the tasks
            // finish after this answer has been returned and while the window is waiting.
            // Finishing them here directly would leave nothing to wait for. With the manager as
            // context, the timer does not fire once the manager is gone.
            if (answer == 0) {
                // The tasks end while the window waits for them.
                QTimer::singleShot(0, tasks, [tasks, ids] {
                    for (quint64 id : ids)
                        tasks->finish(id, pk::services::TaskState::Succeeded);
                });
            }
            return answer < 0 ? pk::ui::escapeIndex(spec) : answer;
        });
        window.setDialogHandler([](QDialog *) { return int(QDialog::Rejected); });
        window.show();
        const bool closed = window.close();
        QCOMPARE(boxes.boxes.size(), 1);
        const MessageBoxSpec &box = boxes.boxes.first();
        QCOMPARE(box.objectName, QStringLiteral("closeWithTasks"));
        QCOMPARE(box.title, QStringLiteral("Quit Orlenta"));
        QCOMPARE(box.text, QStringLiteral("3 background tasks are still running."));
        QCOMPARE(box.informativeText, QStringLiteral("Importing photos\nExporting photos\nBuilding previews"));
        QCOMPARE(box.buttons, (QStringList{"Wait for Them", "Cancel Tasks and Quit", "Keep Working"}));
        QCOMPARE(box.defaultButton, 0);
        QCOMPARE(pk::ui::escapeIndex(box), 2);
        QCOMPARE(closed, closes);
        // The workspace must be released exactly when the window closes. After "Keep Working" or
        // Escape it has to be still there, with its tasks untouched.
        QCOMPARE(window.workspace() == nullptr, closes);
        for (const auto &flag : flags)
            QCOMPARE(flag->load(), cancelled);
    }

    void oneRunningTaskIsCountedInTheSingular()
    {
        pk::test::ShellEnvironment env;
        const QString path = env.path(QStringLiteral("Trip.pkcat"));
        QVERIFY(pk::test::makeCatalog(path, 0));
        ProbeLog log;
        MainWindow window(pk::test::fourProbes(&log));
        QVERIFY(window.openCatalogAt(path));
        window.workspace()->taskManager()->add(QStringLiteral("Importing photos"), false);
        BoxRecorder boxes;
        boxes.install(window);
        // The question is asked directly, without closing the window. The recorder takes the
        // escape index, which means staying, so the result is false.
        QVERIFY(!window.confirmQuitWithTasks());
        QCOMPARE(boxes.boxes.first().text, QStringLiteral("1 background task is still running."));
    }

    // A due backup is offered at quit only for a catalog that holds photos;
    // neither an empty catalog nor a skipped prompt writes a backup.
    void noBackupAtQuit_data()
    {
        QTest::addColumn<int>("photos");
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("prompts");

        // The empty catalog's row answers with Accepted on purpose. If a prompt did appear, it
        // would be accepted and could write a backup, so the mistake would show in the file count
        // as well as in the number of prompts.
        QTest::newRow("an empty catalog gets no prompt") << 0 << int(QDialog::Accepted) << 0;
        QTest::newRow("skipping the prompt writes nothing") << 2 << int(QDialog::Rejected) << 1;
    }

    void noBackupAtQuit()
    {
        QFETCH(int, photos);
        QFETCH(int, answer);
        QFETCH(int, prompts);
        pk::test::ShellEnvironment env;
        const QString path = env.path(QStringLiteral("Trip.pkcat"));
        QVERIFY(pk::test::makeCatalog(path, photos));
        ProbeLog log;
        MainWindow window(pk::test::fourProbes(&log));
        QVERIFY(window.openCatalogAt(path));
        window.workspace()->setBackupPolicy(pk::services::Workspace::EveryTime);
        // Checks the precondition: if no backup were due, the row that expects no prompt would
        // pass without testing anything.
        QVERIFY(window.workspace()->isBackupDue());
        // The folder is read now because closing the window releases the workspace that knows it.
        const QString folder = window.workspace()->backupFolder();
        int shown = 0;
        window.setDialogHandler([&shown, answer](QDialog *) { return ++shown, answer; });
        window.show();
        QVERIFY(window.close());
        QCOMPARE(shown, prompts);
        QCOMPARE(backupFiles(folder), 0);
    }

    void theBackupPromptWritesABackup()
    {
        pk::test::ShellEnvironment env;
        const QString path = env.path(QStringLiteral("Trip.pkcat"));
        QVERIFY(pk::test::makeCatalog(path, 3));
        ProbeLog log;
        MainWindow window(pk::test::fourProbes(&log));
        QVERIFY(window.openCatalogAt(path));
        window.workspace()->setBackupPolicy(pk::services::Workspace::EveryTime);
        const QString folder = env.path(QStringLiteral("chosen backups"));
        QString shownName;
        QString shownFolder;
        window.setDialogHandler([&](QDialog *dialog) {
            // The handler receives whatever dialog the window would show, so the cast picks out
            // the backup prompt and all others are rejected.
            auto *prompt = qobject_cast<pk::ui::BackupPromptDialog *>(dialog);
            if (!prompt)
                return int(QDialog::Rejected);
            // The folder offered at first has to be read before the line edit is overwritten with
            // the chosen one. The edit is found by its object name, so renaming it in the dialog
            // makes findChild return null.
            shownFolder = prompt->backupFolder();
            shownName = prompt->objectName();
            prompt->findChild<QLineEdit *>(QStringLiteral("backupFolder"))->setText(folder);
            return int(QDialog::Accepted);
        });
        BoxRecorder boxes;
        boxes.install(window);
        window.show();
        QVERIFY(window.close());
        QCOMPARE(shownName, QStringLiteral("backupPrompt"));
        // The folder first offered is "Backups" next to the catalog file, while the backup itself
        // must go to the folder typed into the prompt.
        QCOMPARE(shownFolder, env.path(QStringLiteral("Backups")));
        QVERIFY(boxes.boxes.isEmpty());
        QCOMPARE(backupFiles(folder), 1);

        // Closing never rewrote the stored policy.
        std::unique_ptr<pk::services::Workspace> again = pk::services::Workspace::open(path);
        // The catalog is opened afresh once the window has closed, so both values come from what
        // was stored in it. The new folder must be remembered and the policy must be as it was
        // set.
        QCOMPARE(again->backupPolicy(), int(pk::services::Workspace::EveryTime));
        QCOMPARE(again->backupFolder(), folder);
    }

    void aCatalogFailingTheIntegrityTestIsNotBackedUp()
    {
        pk::test::ShellEnvironment env;
        const QString path = env.path(QStringLiteral("Trip.pkcat"));
        QVERIFY(pk::test::makeCatalog(path, 2));
        ProbeLog log;
        MainWindow window(pk::test::fourProbes(&log));
        QVERIFY(window.openCatalogAt(path));
        window.workspace()->setBackupPolicy(pk::services::Workspace::EveryTime);
        // The row is added through a separate connection while the window has the catalog open.
        // This comes after the policy has been stored, and the damage is there to be found when
        // the backup is accepted at quit.
        QVERIFY(breakReferences(path));
        const QString folder = window.workspace()->backupFolder();
        window.setDialogHandler([](QDialog *dialog) {
            auto *prompt = qobject_cast<pk::ui::BackupPromptDialog *>(dialog);
            if (!prompt)
                return int(QDialog::Rejected);
            // The test relies on the integrity check being ticked by default. Were it not, the
            // prompt would be rejected here, no box would appear and the count of boxes below
            // would fail.
            if (!prompt->testIntegrity())
                return int(QDialog::Rejected);
            // Optimizing is requested as well, so that the missing shell/lastOptimize setting
            // further down shows that a failed integrity test stops the optimizing along with the
            // backup.
            prompt->findChild<QCheckBox *>(QStringLiteral("backupOptimize"))->setChecked(true);
            return int(QDialog::Accepted);
        });
        BoxRecorder boxes;
        boxes.install(window);
        window.show();
        // A failed integrity test prevents the backup but not the quit: the window reports it in
        // one box and still closes.
        QVERIFY(window.close());
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].objectName, QStringLiteral("backupIntegrityFailed"));
        QCOMPARE(boxes.boxes[0].title, QStringLiteral("Back Up Catalog"));
        QCOMPARE(boxes.boxes[0].text,
                 QStringLiteral("The catalog did not pass the integrity test, so it was not backed up over your good "
                                "backups. Restore the most recent backup from %1.")
                     .arg(folder));
        QVERIFY(!boxes.boxes[0].informativeText.isEmpty());
        QCOMPARE(backupFiles(folder), 0);
        std::unique_ptr<pk::services::Workspace> again = pk::services::Workspace::open(path);
        QVERIFY(!again->catalog()->setting(QStringLiteral("shell/lastOptimize")).isValid());
        QCOMPARE(again->backupPolicy(), int(pk::services::Workspace::EveryTime));
    }

    void aReadOnlyCatalogIsLeftUntouchedAtQuit()
    {
        pk::test::ShellEnvironment env;
        const QString path = env.path(QStringLiteral("Trip.pkcat"));
        {
            std::unique_ptr<pk::services::Workspace> ws = pk::services::Workspace::create(path);
            QCOMPARE(pk::test::addPhotoRows(ws->catalog(), 2).size(), 2);
            // With two photos and this policy, a writable catalog would be offered a backup at
            // quit, as the tests above show. That no dialog appears below is therefore owed to the
            // read-only state.
            ws->setBackupPolicy(pk::services::Workspace::EveryTime);
            ws->close(false);
        }
        // Hashes the whole file, so a single changed byte is noticed. The first digest is taken
        // after the block above has closed the catalog and before the window sees it; the second
        // is taken after the window has closed.
        const auto digest = [&path] {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1)
                                                  : QByteArray();
        };
        const QByteArray before = digest();
        ProbeLog log;
        MainWindow window(pk::test::fourProbes(&log));
        // The window is handed a workspace built around a catalog opened read-only, through the
        // access class for tests, in place of opening the path itself.
        window.adoptWorkspace(pk::services::WorkspaceTestAccess::adopt(pk::catalog::Catalog::openReadOnly(path)));
        QVERIFY(window.workspace());
        int dialogs = 0;
        // Accepting any dialog makes the test stricter: a backup prompt shown by mistake would go
        // ahead and leave its traces in the counts below.
        window.setDialogHandler([&dialogs](QDialog *) { return ++dialogs, int(QDialog::Accepted); });
        window.show();
        QVERIFY(window.close());
        QCOMPARE(dialogs, 0);
        QCOMPARE(digest(), before);
        QCOMPARE(backupFiles(env.path(QStringLiteral("Backups"))), 0);
    }

    void cancellingFromTheTaskWidgetSetsTheCancelFlag()
    {
        pk::test::ShellEnvironment env;
        const QString path = env.path(QStringLiteral("Trip.pkcat"));
        QVERIFY(pk::test::makeCatalog(path, 0));
        ProbeLog log;
        MainWindow window(pk::test::fourProbes(&log));
        QVERIFY(window.openCatalogAt(path));
        pk::services::TaskManager *tasks = window.workspace()->taskManager();
        const quint64 id = tasks->add(QStringLiteral("Exporting photos"), true);
        const quint64 other = tasks->add(QStringLiteral("Importing photos"), true);
        auto *widget = pk::test::part<pk::ui::TaskProgressWidget>(window, "shell.tasks");
        // The task widget may appear only after the event loop has run, so its visibility is
        // polled.
        QTRY_VERIFY(widget->isVisibleTo(&window));
        // The signal is emitted directly in place of a click and carries the task number as text.
        // Only the flag of that task may be set; the second task is there to show that the others
        // are left alone.
        Q_EMIT widget->cancelRequested(QString::number(id));
        QVERIFY(tasks->cancelFlag(id)->load());
        QVERIFY(!tasks->cancelFlag(other)->load());
        // Text that is no task number changes nothing.
        Q_EMIT widget->cancelRequested(QStringLiteral("x%1").arg(other));
        QVERIFY(!tasks->cancelFlag(other)->load());
    }

    void exportAndImportReports()
    {
        pk::test::ShellEnvironment env;
        ProbeLog log;
        MainWindow window(pk::test::fourProbes(&log));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QString summary;
        QList<QStringList> rows;
        QString title;
        // Reads the report dialog's contents while it exists and then rejects it. The variables
        // keep their values when no dialog comes, so an empty title proves that only a toast was
        // shown.
        window.setDialogHandler([&](QDialog *dialog) {
            title = dialog->windowTitle();
            summary = dialog->findChild<QLabel *>(QStringLiteral("reportSummary"))->text();
            auto *list = dialog->findChild<QTreeWidget *>(QStringLiteral("reportRows"));
            for (int i = 0; i < list->topLevelItemCount(); ++i)
                rows << QStringList{list->topLevelItem(i)->text(0), list->topLevelItem(i)->text(1)};
            return int(QDialog::Rejected);
        });

        pk::services::ExportReport nothing;
        window.showExportReport(nothing);
        QCOMPARE(pk::test::toastText(window), QStringLiteral("0 photos exported"));
        QVERIFY(title.isEmpty());

        pk::services::ExportReport exported;
        // Two photos exported and one failure give the summary "2 photos exported, 1 could not be
        // exported." and a single row. It is the failure that calls for a dialog; the empty report
        // before it had to make do with a toast.
        exported.exported = {{1, QStringLiteral("/out/a.jpg"), 0}, {2, QStringLiteral("/out/b.jpg"), 0}};
        exported.failed = {{3, QStringLiteral("c.jpg"), QStringLiteral("Disk full"), 0}};
        window.showExportReport(exported);
        QCOMPARE(title, QStringLiteral("Export Report"));
        QCOMPARE(summary, QStringLiteral("2 photos exported, 1 could not be exported."));
        QCOMPARE(rows, (QList<QStringList>{{"c.jpg", "Disk full"}}));

        // Duplicates and a cancelled run are not failures, so one photo, two duplicates and the
        // cancelled mark are joined into one toast. The same report with one failure added opens
        // the dialog further down.
        pk::services::ImportReport imported;
        imported.photos = {1};
        imported.duplicates = {QStringLiteral("/in/d.jpg"), QStringLiteral("/in/e.jpg")};
        imported.cancelled = true;
        window.showImportReport(imported);
        QCOMPARE(pk::test::toastText(window), QStringLiteral("1 photo imported, 2 duplicates skipped, cancelled"));

        // The handler appends to the rows, so those of the export report are removed before the
        // next dialog is read.
        rows.clear();
        imported.failures = {{QStringLiteral("/in/f.jpg"), QStringLiteral("Unreadable")}};
        window.showImportReport(imported);
        QCOMPARE(title, QStringLiteral("Import Report"));
        QCOMPARE(summary, QStringLiteral("1 photo imported, 2 duplicates skipped, cancelled, 1 could not be imported."));
        QCOMPARE(rows, (QList<QStringList>{{"/in/f.jpg", "Unreadable"}}));
    }

    void messageBoxGoesToTheHandler()
    {
        pk::test::ShellEnvironment env;
        ProbeLog log;
        MainWindow window(pk::test::fourProbes(&log));
        MessageBoxSpec spec;
        spec.objectName = QStringLiteral("updatePrompt");
        spec.buttons = {QStringLiteral("Install Now"), QStringLiteral("Not Now")};
        QString shownName;
        // messageBox does not return until its box is closed, so the answer has to be arranged
        // before the call.
        pk::test::answerNextModal([&](QWidget *box) {
            shownName = box->objectName();
            box->close();
        });
        // Without a handler a real box is shown. Closing it without pressing a button yields the
        // escape index, here 1 for "Not Now".
        QCOMPARE(window.messageBox(spec), 1);
        QCOMPARE(shownName, QStringLiteral("updatePrompt"));
        // The handler's number is passed on unchanged, even 7 for a spec with only two buttons. A
        // handler is therefore responsible for returning an index that the caller understands.
        window.setMessageBoxHandler([](const MessageBoxSpec &) { return 7; });
        QCOMPARE(window.messageBox(spec), 7);
    }

    void dropsOfCatalogsAndPhotos()
    {
        pk::test::ShellEnvironment env;
        QDir().mkpath(env.path(QStringLiteral("dir")));
        const QString a = env.path(QStringLiteral("dir/a.PKCAT"));
        const QString b = env.path(QStringLiteral("dir/b.pkcat"));
        QVERIFY(pk::test::makeCatalog(a, 0));
        QVERIFY(pk::test::makeCatalog(b, 0));
        ProbeLog log;
        MainWindow window(pk::test::fourProbes(&log));
        BoxRecorder boxes;
        boxes.install(window);

        // A web address is refused as early as the drag entry, while a local file is accepted.
        QVERIFY(!dragAccepted(window, {QUrl(QStringLiteral("https://example.com/photo.jpg"))}));
        QVERIFY(dragAccepted(window, {QUrl::fromLocalFile(a)}));

        // Two catalogs, or a catalog and a photo, go to the import entry
        // point, which without a catalog answers with its toast.
        drop(window, {a, b});
        // The photo does not exist on disk. That the window still takes the drop shows that the
        // decision to accept it rests on the paths.
        drop(window, {a, env.path(QStringLiteral("dir/photo.jpg"))});
        // Opening a dropped catalog is put off until after the drop event, as the polling further
        // down allows for. The events are run here so that a catalog opened by mistake would be
        // noticed.
        QCoreApplication::processEvents();
        QVERIFY(!window.workspace());

        drop(window, {a});
        QTRY_VERIFY(window.workspace());
        QCOMPARE(window.workspace()->catalogPath(), a);
        pk::services::Workspace *first = window.workspace();
        // The detour through ".." names the catalog that is already open. It has to be recognised
        // as the same file and left open, which the unchanged workspace pointer shows.
        drop(window, {env.path(QStringLiteral("dir/../dir/a.PKCAT"))});
        QCoreApplication::processEvents();
        QCOMPARE(window.workspace(), first);

        drop(window, {env.path(QStringLiteral("dir/missing.pkcat"))});
        // The failure is reported after the drop has returned, so the box is polled for. The
        // catalog that was open stays.
        QTRY_COMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].objectName, QStringLiteral("openCatalogFailed"));
        QCOMPARE(boxes.boxes[0].text, QStringLiteral("The catalog could not be opened."));
        QCOMPARE(window.workspace(), first);
    }

    void forwardedArgumentsOpenOnlyACatalog()
    {
        pk::test::ShellEnvironment env;
        const QString a = env.path(QStringLiteral("a.pkcat"));
        QVERIFY(pk::test::makeCatalog(a, 0));
        ProbeLog log;
        MainWindow window(pk::test::fourProbes(&log));
        BoxRecorder boxes;
        boxes.install(window);
        // The forwarded list starts with the program's own path, as a command line does. A photo
        // in it opens nothing.
        window.onInstanceMessage({QStringLiteral("/usr/bin/PelkamorOrlenta"), env.path(QStringLiteral("p.jpg"))});
        QVERIFY(!window.workspace());
        // A leading dash marks an option even if the rest is the path of a real catalog, and a
        // catalog that does not exist is passed over. Neither raises a box, unlike the failing
        // start-up argument.
        window.onInstanceMessage({QStringLiteral("prog"), QStringLiteral("-") + a, env.path(QStringLiteral("no.pkcat"))});
        QVERIFY(!window.workspace());
        QVERIFY(boxes.boxes.isEmpty());
        window.onInstanceMessage({QStringLiteral("prog"), a});
        QVERIFY(window.workspace());
        QCOMPARE(window.workspace()->catalogPath(), a);
        // The test never calls show, so it is the forwarded message that brings the window up.
        QVERIFY(window.isVisible());
    }

    void runCommandNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("catalogOpen");
        QTest::addColumn<QString>("toast");
        // An empty toast column means that no toast may appear. Rows for names the window does not
        // know, such as "Import" with a capital letter, also show that the comparison is
        // case-sensitive.
        QTest::newRow("catalogSettings without catalog") << "catalogSettings" << false << "No catalog is open";
        QTest::newRow("import without catalog") << "import" << false << "Open a catalog before importing photos";
        QTest::newRow("export without catalog") << "export" << false << "";
        QTest::newRow("export without selection") << "export" << true << "Select the photos to export first";
        QTest::newRow("Import in capitals") << "Import" << false << "";
        QTest::newRow("unknown") << "nothing" << false << "";
        QTest::newRow("a Library command") << "editCaptureTime" << true << "";
    }
    void runCommandNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, catalogOpen);
        QFETCH(QString, toast);
        // A name the window does not handle is said on standard error.
        const QStringList known = MainWindow::commandNames();
        // Set up before the window exists, so that the whole run is covered. For a known name any
        // such warning fails the test; for an unknown name the exact warning is expected, and
        // QTest fails the test if it never comes.
        if (known.contains(name))
            QTest::failOnWarning(QRegularExpression(QStringLiteral("no command")));
        else
            QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("MainWindow::runCommand: no command \"%1\"").arg(name)));
        pk::test::ShellEnvironment env;
        ProbeLog log;
        MainWindow window(pk::test::fourProbes(&log));
        if (catalogOpen) {
            const QString path = env.path(QStringLiteral("Trip.pkcat"));
            QVERIFY(pk::test::makeCatalog(path, 1));
            QVERIFY(window.openCatalogAt(path));
        }
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The command goes through the context most recently handed to a module, which is the way
        // a module would run it, and not through the window directly.
        log.contexts.last().runCommand(name);
        QCOMPARE(pk::test::toastText(window), toast);
    }

    // Modules run commands by name, so the names are what the enum must keep.
    void commandNamesFollowTheEnum()
    {
        // The comparison covers the order as well as the spelling, so a command that is added,
        // renamed or moved in the enum has to be entered here too.
        QCOMPARE(MainWindow::commandNames(),
                 (QStringList{"import", "export", "preferences", "catalogSettings", "shortcuts", "about"}));
        QCOMPARE(MainWindow::commandName(MainWindow::Command::CatalogSettings), QStringLiteral("catalogSettings"));
        QTest::failOnWarning(QRegularExpression(QStringLiteral("no command")));
        pk::test::ShellEnvironment env;
        ProbeLog log;
        MainWindow window(pk::test::fourProbes(&log));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // This is the overload that takes the enum value. It must lead to the same action as the
        // name "import" in the rows above.
        window.runCommand(MainWindow::Command::Import);
        QCOMPARE(pk::test::toastText(window), QStringLiteral("Open a catalog before importing photos"));
    }

    void applyingPreferences()
    {
        pk::test::ShellEnvironment env;
        ProbeLog log;
        MainWindow window(pk::test::fourProbes(&log));
        auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
        pk::ui::AppPreferences p = window.preferences();
        p.previewQuality = 55;
        const QString sheetBefore = app->styleSheet();
        // The marker shows whether the application's style sheet is rebuilt. Changing only the
        // preview quality must store the value and leave the sheet alone; changing the panel font
        // size must replace it.
        app->setStyleSheet(QStringLiteral("/* marker */"));
        window.applyPreferences(p);
        QCOMPARE(app->styleSheet(), QStringLiteral("/* marker */"));
        QCOMPARE(QSettings().value(QStringLiteral("previews/quality")).toInt(), 55);

        p.panelFontSize = QStringLiteral("small");
        window.applyPreferences(p);
        QVERIFY(app->styleSheet() != QStringLiteral("/* marker */"));
        // Small is one point below normal: 8 and then 9 again after switching back.
        QCOMPARE(QApplication::font().pointSizeF(), 8.0);
        p.panelFontSize = QStringLiteral("normal");
        window.applyPreferences(p);
        QCOMPARE(QApplication::font().pointSizeF(), 9.0);
        QCOMPARE(QSettings().value(QStringLiteral("appearance/theme")).toString(), QStringLiteral("dark"));
        // The style sheet belongs to the application object, which the tests in this process
        // share, so the one found at the start is put back.
        app->setStyleSheet(sheetBefore);
    }

    // The panel font size reaches widgets that are already on screen, in
    // both directions and in both themes.
    void panelFontSizeReachesShownWidgets_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::newRow("dark") << QStringLiteral("dark");
        QTest::newRow("light") << QStringLiteral("light");
    }
    void panelFontSizeReachesShownWidgets()
    {
        QFETCH(QString, theme);
        pk::test::ShellEnvironment env;
        ProbeLog log;
        MainWindow window(pk::test::fourProbes(&log));
        auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
        const QString sheetBefore = app->styleSheet();
        // The theme is applied before the normal size is measured, so that the later steps differ
        // from it by the font size alone.
        window.applyTheme(theme);
        QWidget *left = window.findChild<QWidget *>(QStringLiteral("library.left"));
        QVERIFY(left);
        // The label is a child of a panel that the window already has, so it stands for the
        // widgets whose font must follow a change made while they are on screen.
        auto *label = new QLabel(QStringLiteral("Folders"), left);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(label->isVisible());
        const qreal normal = pk::ui::Theme::font().pointSizeF();
        QCOMPARE(label->font().pointSizeF(), normal);

        pk::ui::AppPreferences p = window.preferences();
        p.theme = theme;
        p.panelFontSize = QStringLiteral("small");
        window.applyPreferences(p);
        QCOMPARE(QApplication::font().pointSizeF(), normal - 1);
        // Widgets already shown may get the new font only after further events, so the label is
        // polled. The application font, by contrast, must have changed when applyPreferences
        // returns. With a normal size of 9 both come to 8.
        QTRY_COMPARE(label->font().pointSizeF(), normal - 1);
        QCOMPARE(left->font().pointSizeF(), normal - 1);
        // QFontInfo describes the font that is really used after matching, so this compares the
        // rendered sizes and not only the requested ones.
        QCOMPARE(QFontInfo(label->font()).pointSizeF(), QFontInfo(QApplication::font()).pointSizeF());

        // A widget made afterwards gets it too.
        auto *later = new QLabel(QStringLiteral("Collections"), left);
        // The label is shown explicitly because a child added to a visible parent stays hidden
        // until then. Its size is checked at once, with no waiting for events.
        later->show();
        QCOMPARE(later->font().pointSizeF(), normal - 1);

        // Going back to normal is a case of its own: both the older and the newer label must grow
        // again and not keep the small size.
        p.panelFontSize = QStringLiteral("normal");
        window.applyPreferences(p);
        QTRY_COMPARE(label->font().pointSizeF(), normal);
        QCOMPARE(later->font().pointSizeF(), normal);
        app->setStyleSheet(sheetBefore);
    }
};

// The class is declared in a source file and uses Q_OBJECT, so its generated moc file has to be
// included below, after the class definition, for the signals and slots to link.
PK_TEST_CLASS(TestWindowCatalog)
#include "tst_windowcatalog.moc"
