// The main window's side of a catalog's life: opening, creating and choosing
// a catalog, adopting and releasing its workspace (the text typed for it
// committed first), files handed to the window, closing with running tasks
// and the backup offered at quit.
#include "ui/shell/windowcatalog.h"

#include "ui/shell/apppreferences.h"
#include "ui/shell/messagebox.h"
#include "ui/shell/windowdialogs.h"
#include "ui/shell/windowtext.h"

#include "catalog/catalog.h"
#include "catalog/query.h"
#include "catalog/undostack.h"
#include "services/exportservice.h"
#include "services/importservice.h"
#include "services/photolistmodel.h"
#include "services/previewcache.h"
#include "services/renderservice.h"
#include "services/selectionmodel.h"
#include "services/taskmanager.h"
#include "services/workspace.h"
#include "ui/dialogs/backuppromptdialog.h"
#include "ui/dialogs/pathprompt.h"
#include "ui/widgets/taskprogresswidget.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QFocusEvent>
#include <QList>
#include <QPointer>
#include <QProgressDialog>
#include <QStatusBar>
#include <QWidget>

namespace pk::ui {

namespace {

// The suffix in the pattern is the one isCatalogPath() and onInstanceMessage() test for, so the
// three must change together.
QString catalogFilter()
{
    return WindowText::tr("Orlenta catalogs (*.pkcat)");
}

// Goes by the name alone, without touching the disk: "Trip.PKCAT" passes even if no such file
// exists, and the open that follows reports the failure.
bool isCatalogPath(const QString &path)
{
    return path.endsWith(QLatin1String(".pkcat"), Qt::CaseInsensitive);
}

// The wait cursor over the whole application for the life of the object.
class WaitCursor
{
public:
    // Qt stacks override cursors, so each one set needs exactly one restore. The destructor gives
    // it on every way out of the scope, and a copy would restore twice.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

} // namespace

WindowCatalog::WindowCatalog(QWidget &window, const AppPreferences &preferences, WindowDialogs &dialogs)
    : m_window(window)
    , m_preferences(preferences)
    , m_dialogs(dialogs)
{
}

// Defined here, where workspace.h is included, because deleting the held workspace needs its
// complete type. The orderly close is the work of releaseWorkspace(), which this does not run.
WindowCatalog::~WindowCatalog() = default;

// Null while no catalog is open. Ownership stays here, so a caller must let go of the pointer when
// workspaceChanged is emitted.
pk::services::Workspace *WindowCatalog::workspace() const
{
    return m_workspace.get();
}

// Already null while releaseWorkspace() emits workspaceChanged, although the old model lives until
// the listeners have returned.
pk::services::PhotoListModel *WindowCatalog::photoList() const
{
    return m_photoList;
}

// Must run before the first workspace is adopted, since adoptWorkspace() uses m_tasks without a
// null test. The cancel connection is kept out of m_connections and so outlasts a change of
// catalog.
void WindowCatalog::addTaskProgress(QStatusBar *bar)
{
    m_tasks = new TaskProgressWidget(bar);
    m_tasks->setObjectName(QStringLiteral("shell.tasks"));
    bar->addPermanentWidget(m_tasks);
    connect(m_tasks, &TaskProgressWidget::cancelRequested, this, [this](const QString &id) {
        bool ok = false;
        // The widget knows tasks by text, the manager by number: adoptWorkspace() writes the id in
        // decimal and this reads it back. Text that is no number leaves ok false and cancels
        // nothing.
        const quint64 task = id.toULongLong(&ok, 10);
        if (m_workspace && ok)
            m_workspace->taskManager()->requestCancel(task);
    });
}

// Takes ownership and replaces the open workspace; null only closes it. The result is true in both
// cases, so callers can return it as their own success.
bool WindowCatalog::adoptWorkspace(std::unique_ptr<pk::services::Workspace> workspace)
{
    using namespace pk::services;
    // Emits workspaceChanged with workspace() null if a catalog was open, so a swap gives
    // listeners two such signals: one to drop the old catalog, one to take up the new.
    releaseWorkspace();
    if (!workspace)
        return true;
    m_workspace = std::move(workspace);
    Workspace *ws = m_workspace.get();
    m_dialogs.setWorkspace(ws);
    applyPerformancePreferences();
    Workspace::addRecentCatalog(ws->catalogPath());

    // The window is the parent, but releaseWorkspace() deletes the model itself: it is built on
    // this workspace's catalog and preview cache and must go before them.
    m_photoList = new PhotoListModel(ws->catalog(), ws->previewCache(), &m_window);
    // Set before countChanged is connected, so this first query causes no statusChanged; listeners
    // meet the model with its query in place.
    m_photoList->setQuery(pk::catalog::Query());

    TaskManager *tasks = ws->taskManager();
    // Every connection to an object of this workspace belongs in this list, because
    // disconnectWorkspace() cuts only what it finds there.
    auto &c = m_connections;
    c << connect(m_photoList, &PhotoListModel::countChanged, this, &WindowCatalog::statusChanged);
    c << connect(ws->selectionModel(), &SelectionModel::changed, this, &WindowCatalog::statusChanged);
    c << connect(ws->catalog()->undoStack(), &pk::catalog::UndoStack::changed, this,
                 &WindowCatalog::undoStackChanged);
    c << connect(tasks, &TaskManager::taskAdded, this, [this](const TaskInfo &task) {
        const QString id = QString::number(task.id);
        m_tasks->addTask(id, task.title, task.cancellable);
        // addTask() takes no progress or detail, so a task that already has some would show
        // without them until its next update.
        m_tasks->updateTask(id, task.progress, task.detail);
    });
    c << connect(tasks, &TaskManager::taskUpdated, this, [this](const TaskInfo &task) {
        m_tasks->updateTask(QString::number(task.id), task.progress, task.detail);
    });
    c << connect(tasks, &TaskManager::taskFinished, this,
                 [this](const TaskInfo &task) { m_tasks->removeTask(QString::number(task.id)); });
    c << connect(ws->exportService(), &ExportService::exportFinished, &m_dialogs, &WindowDialogs::showExportReport);
    c << connect(ws->importService(), &ImportService::importFinished, &m_dialogs, &WindowDialogs::showImportReport);
    // Tasks already in the manager sent their taskAdded before the connections above existed, so
    // their rows are added by hand.
    for (const TaskInfo &task : tasks->tasks())
        m_tasks->addTask(QString::number(task.id), task.title, task.cancellable);

    Q_EMIT workspaceChanged();
    // Connected only after workspaceChanged, so refreshes the listeners set off directly while
    // taking up the new catalog are not passed on as photoListRefreshed.
    c << connect(m_photoList, &PhotoListModel::queryRefreshed, this, &WindowCatalog::photoListRefreshed);
    Q_EMIT workspaceOpened();
    if (ws->recoveredFromCrash())
        Q_EMIT toastRequested(
            WindowText::tr("Orlenta did not close properly last time. The catalog was checked and is fine."));
    return true;
}

// After this, signals sent while the old workspace closes no longer reach this object or the
// dialogs.
void WindowCatalog::disconnectWorkspace()
{
    for (const QMetaObject::Connection &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
}

// Works in three steps: the field loses the focus, which is when editors commit; an inactive
// window's field is sent the focus-out by hand; then calls the field has queued are run at once.
void WindowCatalog::commitTypedText()
{
    QWidget *field = m_window.focusWidget();
    if (!field)
        return;
    // The field and the widgets it sits in, short of the window, whose own
    // queued work (a dropped file opening) has nothing to do with the field;
    // committing may delete some of them.
    QList<QPointer<QWidget>> around;
    for (QWidget *widget = field; widget && widget != &m_window; widget = widget->parentWidget())
        around << widget;
    // Both are taken before clearFocus(): afterwards hasFocus() could no longer tell an active
    // window from an inactive one, and the commit may delete the field, which the QPointer then
    // shows as null.
    const QPointer<QWidget> left(field);
    const bool focused = field->hasFocus();
    field->clearFocus();
    if (!focused && left) {
        // The window is not the active one: its field kept the focus for the
        // user's return and gets no focus-out from clearFocus.
        QFocusEvent leave(QEvent::FocusOut, Qt::OtherFocusReason);
        QCoreApplication::sendEvent(left, &leave);
    }
    // A field may finish leaving on the next turn of the event loop (the
    // keyword editor turns its text into keywords then). That turn's calls
    // for the field and the widgets around it run now, while the catalog the
    // text was typed for is still open.
    for (const QPointer<QWidget> &widget : std::as_const(around)) {
        // Only queued calls are delivered, and only to this widget; its other posted events wait
        // for the event loop. The null test is repeated each round because an earlier round may
        // have deleted the widget.
        if (widget)
            QCoreApplication::sendPostedEvents(widget, QEvent::MetaCall);
    }
}

// The order matters: commit the text, hide the workspace from callers, let listeners drop it, cut
// the connections, delete the model, then close. Does nothing when no catalog is open.
void WindowCatalog::releaseWorkspace()
{
    if (!m_workspace)
        return;
    // Text typed for this catalog goes into it before anything drops it.
    commitTypedText();
    // Moving it into a local makes workspace() null for the listeners while the old objects stay
    // alive, so they can still detach from them. A nested call returns at the test above.
    std::unique_ptr<pk::services::Workspace> workspace = std::move(m_workspace);
    pk::services::PhotoListModel *photoList = m_photoList;
    m_photoList = nullptr;
    m_dialogs.setWorkspace(nullptr);
    // Modules and the filmstrip drop the old catalog before it goes.
    Q_EMIT workspaceChanged();
    // With the connections cut, no taskFinished would remove the remaining rows, so they are
    // cleared here.
    m_tasks->clearTasks();
    disconnectWorkspace();
    delete photoList;
    // The window offers its own backup at quit, so the workspace makes none,
    // and the stored policy is never touched.
    workspace->close(false);
    workspace.reset();
    // Sent last, so whoever redraws the status finds the catalog fully gone.
    Q_EMIT statusChanged();
}

// A failed open leaves the current catalog in place, since the old one is released only in
// adoptWorkspace(), once the new one is in hand. The error text is optional and written only on
// failure.
bool WindowCatalog::openCatalogAt(const QString &path, QString *error)
{
    // QFileInfo compares locations, not text, so a relative path to the open catalog matches its
    // absolute one. That counts as success, with no release and no signals.
    if (m_workspace && QFileInfo(path) == QFileInfo(m_workspace->catalogPath()))
        return true;
    QString message;
    std::unique_ptr<pk::services::Workspace> opened = pk::services::Workspace::open(path, &message);
    if (opened)
        return adoptWorkspace(std::move(opened));
    if (error)
        *error = message;
    return false;
}

// The open catalog is released only after the new one has been created; a cancelled dialog or a
// failed creation leaves it open.
void WindowCatalog::newCatalog()
{
    const QString start = QFileInfo(pk::services::Workspace::defaultCatalogPath()).absolutePath();
    const QString path =
        askForPath(PathKind::SaveFile, &m_window, WindowText::tr("New Catalog"), start, catalogFilter());
    if (path.isEmpty())
        return;
    QString error;
    std::unique_ptr<pk::services::Workspace> created = pk::services::Workspace::create(path, &error);
    if (created) {
        adoptWorkspace(std::move(created));
        return;
    }
    m_dialogs.messageBox(warningBox(QStringLiteral("newCatalogFailed"), WindowText::tr("New Catalog"),
                                 WindowText::tr("The catalog could not be created."), error));
}

// Starts in the open catalog's folder, or the default catalog's when none is open. The choice goes
// through openPaths(), which reports a failed open itself.
void WindowCatalog::showOpenCatalogDialog()
{
    const QString current =
        m_workspace ? m_workspace->catalogPath() : pk::services::Workspace::defaultCatalogPath();
    const QString path = askForPath(PathKind::OpenFile, &m_window, WindowText::tr("Open Catalog"),
                                    QFileInfo(current).absolutePath(), catalogFilter());
    if (!path.isEmpty())
        openPaths({path});
}

// Tries in turn the command-line catalog, the one set in the preferences, the user's choice, and
// the workspace's own startup catalog. False means all that applied failed, and the window stays
// without a catalog.
bool WindowCatalog::openStartupCatalog(const QString &catalogArgument)
{
    if (!catalogArgument.isEmpty()) {
        QString error;
        // A bad argument is reported but does not end the start: the steps below still run.
        if (openCatalogAt(catalogArgument, &error))
            return true;
        m_dialogs.messageBox(warningBox(
            QStringLiteral("openCatalogFailed"), WindowText::tr("Open Catalog"),
            WindowText::tr("The catalog %1 could not be opened.").arg(QDir::toNativeSeparators(catalogArgument)),
            error));
    }
    const AppPreferences &preferences = m_preferences;
    // No error text is asked for: if the set catalog does not open, the start moves on to the
    // startup catalog without a message.
    if (preferences.catalogStart == AppPreferences::StartSpecific && !preferences.catalogSpecific.isEmpty()
        && openCatalogAt(preferences.catalogSpecific))
        return true;
    // Without recent catalogs, as on a first start, there is nothing to choose from and the
    // question is skipped.
    if (preferences.catalogStart == AppPreferences::StartPrompt
        && !pk::services::Workspace::recentCatalogs().isEmpty()) {
        showOpenCatalogDialog();
        // The dialog returns no result, so the workspace itself tells whether a catalog was
        // opened; a cancel or failure falls through.
        if (m_workspace)
            return true;
    }
    QString error;
    std::unique_ptr<pk::services::Workspace> startup = pk::services::Workspace::openStartupCatalog(&error);
    if (startup)
        return adoptWorkspace(std::move(startup));
    m_dialogs.messageBox(warningBox(QStringLiteral("openCatalogFailed"), WindowText::tr("Open Catalog"),
                                 WindowText::tr("Orlenta could not open or create its catalog. You can open another "
                                                "one with File > Open Catalog."),
                                 error));
    return false;
}

// adoptWorkspace() runs this for each catalog it takes in, so returning early without one loses
// nothing.
void WindowCatalog::applyPerformancePreferences()
{
    if (!m_workspace)
        return;
    const AppPreferences &preferences = m_preferences;
    pk::services::PreviewCache *previews = m_workspace->previewCache();
    previews->setStandardSize(preferences.previewStandardSize);
    previews->setJpegQuality(preferences.previewQuality);
    // Zero or less turns the expiry off; 30 hands a limit of 30 days to the cache.
    if (preferences.discardFullPreviewDays > 0)
        previews->expire(pk::services::PreviewSize::Full, preferences.discardFullPreviewDays);
    pk::services::RenderService *render = m_workspace->renderService();
    // Megabytes to bytes, widened before multiplying: 4096 gives 4294967296, which would overflow
    // a 32-bit int.
    render->setCacheLimit(qint64(preferences.decodeCacheMb) * 1048576);
    // Zero or less leaves the render service's own thread count alone.
    if (preferences.renderThreads > 0)
        render->setThreadCount(preferences.renderThreads);
}

// Only a single catalog path is opened. A longer list goes whole to the import dialog, even if it
// holds a catalog, as with "a.pkcat" and "b.jpg".
void WindowCatalog::openPaths(const QStringList &paths)
{
    if (paths.size() == 1 && isCatalogPath(paths.first())) {
        QString error;
        if (openCatalogAt(paths.first(), &error))
            return;
        m_dialogs.messageBox(warningBox(QStringLiteral("openCatalogFailed"), WindowText::tr("Open Catalog"),
                                     WindowText::tr("The catalog could not be opened."), error));
        return;
    }
    m_dialogs.showImportDialog(paths);
}

// Brings the window forward whatever the arguments hold, then opens the first existing catalog
// file among them and ignores the rest.
void WindowCatalog::onInstanceMessage(const QStringList &arguments)
{
    // Clears only the minimized bit, so a window that was maximized or full screen before being
    // minimized comes back that way.
    m_window.setWindowState((m_window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    m_window.show();
    m_window.raise();
    m_window.activateWindow();
    for (const QString &argument : arguments) {
        if (argument.startsWith(QLatin1Char('-')))
            continue;
        const QFileInfo info(argument);
        // suffix() is the part after the last dot, without the dot: "trip.old.pkcat" gives
        // "pkcat". isFile() leaves out folders and missing files.
        if (info.isFile() && info.suffix().compare(QLatin1String("pkcat"), Qt::CaseInsensitive) == 0) {
            // Photo files of a later start are not imported: only a catalog counts.
            openPaths({info.absoluteFilePath()});
            return;
        }
    }
}

// Needs an open workspace. True lets the quit go on, false keeps the window open.
bool WindowCatalog::confirmQuitWithTasks()
{
    pk::services::TaskManager *manager = m_workspace->taskManager();
    const QList<pk::services::TaskInfo> tasks = manager->tasks();
    const int n = int(tasks.size());
    if (n == 0)
        return true;
    QStringList titles;
    for (const pk::services::TaskInfo &task : tasks)
        titles << task.title;
    MessageBoxSpec spec;
    spec.objectName = QStringLiteral("closeWithTasks");
    spec.title = WindowText::tr("Quit Orlenta");
    spec.text = countText(n, WindowText::tr("1 background task is still running."),
                          WindowText::tr("%L1 background tasks are still running."));
    spec.informativeText = titles.join(QLatin1Char('\n'));
    // The answer below is an index into this list: 0 waits, 1 cancels and quits, and any other
    // value keeps working. Reordering the buttons means changing those tests.
    spec.buttons = {WindowText::tr("Wait for Them"), WindowText::tr("Cancel Tasks and Quit"),
                    WindowText::tr("Keep Working")};
    spec.icon = 4;
    const int answer = m_dialogs.messageBox(spec);
    if (answer == 1) {
        manager->cancelAll();
        return true;
    }
    if (answer != 0)
        return false;

    // A range of 0 to 0 makes Qt show a busy bar without a percentage, as the time left is not
    // known.
    QProgressDialog progress(WindowText::tr("Finishing background tasks..."), WindowText::tr("Cancel Tasks"), 0, 0,
                             &m_window);
    progress.setObjectName(QStringLiteral("finishingTasks"));
    progress.setWindowTitle(WindowText::tr("Finishing..."));
    progress.setWindowModality(Qt::WindowModal);
    // Without this Qt would hold the dialog back for its default delay of four seconds.
    progress.setMinimumDuration(0);
    QEventLoop loop;
    // The loop is the context object, so the connection ends with it and the lambda cannot run on
    // a dead reference.
    connect(manager, &pk::services::TaskManager::runningCountChanged, &loop, [&loop](int count) {
        if (count == 0)
            loop.quit();
    });
    // Cancelling does not leave the loop: it still waits for the running count to reach zero.
    connect(&progress, &QProgressDialog::canceled, manager, &pk::services::TaskManager::cancelAll);
    progress.show();
    // The tasks may have ended while the question was on screen. No further change to zero would
    // then come, and the loop would never quit.
    if (manager->runningCount() > 0)
        loop.exec();
    return true;
}

// Needs an open workspace, so it must run before releaseWorkspace(), which closes without a
// backup. A catalog without photos is not offered one.
void WindowCatalog::offerBackupOnClose()
{
    pk::services::Workspace *ws = m_workspace.get();
    if (!ws->isBackupDue() || ws->catalog()->photoCount() < 1)
        return;
    BackupPromptDialog prompt(ws->catalogName(), QDir::toNativeSeparators(ws->backupFolder()), &m_window);
    if (m_dialogs.execDialog(&prompt) != QDialog::Accepted)
        return;
    // Stored before the backup runs, because backupNow() takes no path and the messages below read
    // the folder back from the workspace.
    const QString folder = prompt.backupFolder();
    if (!folder.isEmpty() && folder != ws->backupFolder())
        ws->setBackupFolder(folder);

    bool integrityFailed = false;
    bool attempted = false;
    QString report;
    QString backup;
    {
        WaitCursor wait;
        // With the test unticked the check is skipped and the backup runs. A failed check skips
        // both backup and optimising, and its report goes into the warning.
        if (!prompt.testIntegrity() || ws->checkIntegrity(&report)) {
            attempted = true;
            backup = ws->backupNow();
            // Optimising comes after the backup, and its time is stored, in UTC, only when it
            // succeeds.
            if (prompt.optimizeAfterBackup() && ws->optimiseCatalog())
                ws->catalog()->setSetting(QStringLiteral("shell/lastOptimize"),
                                          QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
        } else {
            integrityFailed = true;
        }
    }
    const QString where = QDir::toNativeSeparators(ws->backupFolder());
    if (integrityFailed) {
        m_dialogs.messageBox(warningBox(QStringLiteral("backupIntegrityFailed"), WindowText::tr("Back Up Catalog"),
                                     WindowText::tr("The catalog did not pass the integrity test, so it was not "
                                                    "backed up over your good backups. Restore the most recent "
                                                    "backup from %1.")
                                         .arg(where),
                                     report));
    } else if (attempted && backup.isEmpty()) {
        m_dialogs.messageBox(warningBox(QStringLiteral("backupFailed"), WindowText::tr("Back Up Catalog"),
                                     WindowText::tr("The backup could not be written to %1.").arg(where), QString()));
    }
}

// Stores the same "shell/lastOptimize" setting as the quit path, and only on success. The wait
// cursor's block ends before the toast is sent.
void WindowCatalog::optimiseCatalog()
{
    if (!m_workspace)
        return;
    bool done = false;
    {
        WaitCursor wait;
        done = m_workspace->optimiseCatalog();
    }
    if (done) {
        m_workspace->catalog()->setSetting(QStringLiteral("shell/lastOptimize"),
                                           QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
        Q_EMIT toastRequested(WindowText::tr("The catalog was optimised"));
    } else {
        Q_EMIT toastRequested(WindowText::tr("The catalog could not be optimised while tasks are using it"));
    }
}

// Backs up at once, without the prompt, the due test or the integrity test of
// offerBackupOnClose(). An empty path from backupNow() means failure.
void WindowCatalog::backupCatalogNow()
{
    if (!m_workspace)
        return;
    QString path;
    {
        WaitCursor wait;
        path = m_workspace->backupNow();
    }
    if (path.isEmpty()) {
        m_dialogs.messageBox(warningBox(QStringLiteral("backupFailed"), WindowText::tr("Back Up Catalog"),
                                     WindowText::tr("The backup could not be written to %1.")
                                         .arg(QDir::toNativeSeparators(m_workspace->backupFolder())),
                                     QString()));
        return;
    }
    // The path names the backup itself; absolutePath() drops the last part, so the toast shows
    // only its folder.
    Q_EMIT toastRequested(
        WindowText::tr("Catalog backed up to %1").arg(QDir::toNativeSeparators(QFileInfo(path).absolutePath())));
}

} // namespace pk::ui
