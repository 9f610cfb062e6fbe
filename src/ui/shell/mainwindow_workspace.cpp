// The main window's side of a catalog's life: opening, creating and choosing
// a catalog, adopting and releasing its workspace, applying preferences,
// closing with running tasks and the backup offered at quit, and the reports
// of finished imports and exports.
#include "ui/shell/mainwindow.h"

#include "ui/shell/mainwindow_p.h"
#include "ui/shell/messagebox.h"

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
#include "ui/dialogs/reportdialog.h"
#include "ui/theme/theme.h"
#include "ui/widgets/taskprogresswidget.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QProgressDialog>
#include <QSettings>

namespace pk::ui {

namespace {

// A free function has no tr of its own, so the context is named by hand to find the text among
// MainWindow's translations.
QString catalogFilter()
{
    return QCoreApplication::translate("pk::ui::MainWindow", "Orlenta catalogs (*.pkcat)");
}

// The wait cursor over the whole application for the life of the object.
class WaitCursor
{
public:
    // Qt keeps override cursors on a stack, so each one set here must be restored exactly once;
    // the destructor does so on every way out of the scope.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    // A copy would set no cursor but still restore one, taking away a cursor that belongs to
    // someone else.
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

MessageBoxSpec warning(const QString &objectName, const QString &title, const QString &text,
                       const QString &informative)
{
    MessageBoxSpec spec;
    spec.objectName = objectName;
    spec.title = title;
    spec.text = text;
    spec.informativeText = informative;
    spec.buttons = {QCoreApplication::translate("pk::ui::MainWindow", "OK")};
    // The value of QMessageBox::Warning, to which execMessageBox casts it.
    spec.icon = 2;
    return spec;
}

} // namespace

// Null while no catalog is open, and already null while releaseWorkspace tells the modules to let
// go. The window keeps ownership.
pk::services::Workspace *MainWindow::workspace() const
{
    return d->workspace.get();
}

// Null without a workspace. The model is replaced with every catalog, so a caller must not keep
// the pointer across a change.
pk::services::PhotoListModel *MainWindow::photoList() const
{
    return d->photoList;
}

const AppPreferences &MainWindow::preferences() const
{
    return d->preferences;
}

// Takes ownership of an opened workspace and makes it the window's current one: the old one is
// released, the model is built, signals are connected, the modules are told and the window's state
// is refreshed. A null workspace only releases the current one. The result is true on every path.
bool MainWindow::adoptWorkspace(std::unique_ptr<pk::services::Workspace> workspace)
{
    using namespace pk::services;
    // The old workspace goes completely before the new one is stored, so the connection list and
    // the task widget start empty.
    releaseWorkspace();
    if (!workspace)
        return true;
    d->workspace = std::move(workspace);
    Workspace *ws = d->workspace.get();
    // Applied before the model exists, so the preview cache has its size and quality settings
    // before the model can ask it for anything.
    applyPerformancePreferences();
    Workspace::addRecentCatalog(ws->catalogPath());

    // The window is the parent, yet releaseWorkspace deletes the model by hand, because it must go
    // before the catalog and cache it was built on.
    d->photoList = new PhotoListModel(ws->catalog(), ws->previewCache(), this);
    d->photoList->setQuery(pk::catalog::Query());

    TaskManager *tasks = ws->taskManager();
    // Each connection that depends on this workspace is added to this list; disconnectWorkspace
    // cuts exactly what is in it. A new connection left out would miss that step.
    auto &c = d->workspaceConnections;
    c << connect(d->photoList, &PhotoListModel::countChanged, this, &MainWindow::updateStatusSummary);
    c << connect(ws->selectionModel(), &SelectionModel::changed, this, &MainWindow::updateStatusSummary);
    c << connect(ws->catalog()->undoStack(), &pk::catalog::UndoStack::changed, this,
                 &MainWindow::updateUndoRedoActions);
    c << connect(tasks, &TaskManager::taskAdded, this, [this](const TaskInfo &task) {
        // The task widget keys its rows by text, so add, update and remove must all turn the
        // number into the same string.
        const QString id = QString::number(task.id);
        d->tasks->addTask(id, task.title, task.cancellable);
        // addTask takes no progress or detail, so they follow at once; otherwise the row would
        // lack them until the next update.
        d->tasks->updateTask(id, task.progress, task.detail);
    });
    c << connect(tasks, &TaskManager::taskUpdated, this, [this](const TaskInfo &task) {
        d->tasks->updateTask(QString::number(task.id), task.progress, task.detail);
    });
    c << connect(tasks, &TaskManager::taskFinished, this,
                 [this](const TaskInfo &task) { d->tasks->removeTask(QString::number(task.id)); });
    c << connect(ws->exportService(), &ExportService::exportFinished, this, &MainWindow::showExportReport);
    c << connect(ws->importService(), &ImportService::importFinished, this, &MainWindow::showImportReport);
    // Tasks that were already there before the connections above were made sent their taskAdded
    // unheard, so they are listed by hand.
    for (const TaskInfo &task : tasks->tasks())
        d->tasks->addTask(QString::number(task.id), task.title, task.cancellable);

    // Comes after the workspace and the model are both in place, since the modules get their
    // context from here.
    broadcastContext();
    // Connected only after the broadcast, so a refresh emitted while the modules take in the
    // context selects nothing yet. The direct call below covers photos already listed, the
    // connection those that come with later refreshes.
    c << connect(d->photoList, &PhotoListModel::queryRefreshed, this, &MainWindow::selectFirstPhotoIfNone);
    selectFirstPhotoIfNone();
    updateActionStates();
    updateUndoRedoActions();
    updateStatusSummary();
    updateWindowTitle();
    if (ws->recoveredFromCrash())
        showToast(tr("Orlenta did not close properly last time. The catalog was checked and is fine."));
    return true;
}

void MainWindow::disconnectWorkspace()
{
    // The window outlives each workspace, so nothing would cut these links at this point by
    // itself. as_const keeps the loop from detaching the list.
    for (const QMetaObject::Connection &connection : std::as_const(d->workspaceConnections))
        disconnect(connection);
    d->workspaceConnections.clear();
}

// Takes the current workspace apart in a fixed order: users first, then signals, the model and the
// workspace itself. Does nothing when no catalog is open, so it may be called again.
void MainWindow::releaseWorkspace()
{
    if (!d->workspace)
        return;
    // Moved to a local so that workspace() already answers null during the broadcast, while the
    // old objects are still alive for the modules that are letting go of them.
    std::unique_ptr<pk::services::Workspace> workspace = std::move(d->workspace);
    pk::services::PhotoListModel *photoList = d->photoList;
    d->photoList = nullptr;
    // Modules and the filmstrip drop the old catalog before it goes.
    broadcastContext();
    d->tasks->clearTasks();
    // Cut before the model and the workspace go, so signals sent while they shut down do not reach
    // handlers that expect a current workspace.
    disconnectWorkspace();
    // The model was given pointers to the catalog and the preview cache, so it must go before the
    // workspace that provides them.
    delete photoList;
    // The window offers its own backup at quit, so the workspace makes none,
    // and the stored policy is never touched.
    workspace->close(false);
    // Destroyed here rather than at the end of the scope, so the old catalog is gone before the
    // status line is refreshed.
    workspace.reset();
    updateStatusSummary();
}

bool MainWindow::openCatalogAt(const QString &path, QString *error)
{
    // QFileInfo compares the files and not the spelling, so a relative path to the open catalog
    // also matches and nothing is reloaded.
    if (d->workspace && QFileInfo(path) == QFileInfo(d->workspace->catalogPath()))
        return true;
    QString message;
    // The new catalog is opened before the current one is released, so a failed open leaves the
    // window as it was. error may be null when the caller does not want the reason.
    std::unique_ptr<pk::services::Workspace> opened = pk::services::Workspace::open(path, &message);
    if (opened)
        return adoptWorkspace(std::move(opened));
    if (error)
        *error = message;
    return false;
}

void MainWindow::newCatalog()
{
    const QString start = QFileInfo(pk::services::Workspace::defaultCatalogPath()).absolutePath();
    const QString path = askForPath(PathKind::SaveFile, this, tr("New Catalog"), start, catalogFilter());
    // An empty path means the user cancelled.
    if (path.isEmpty())
        return;
    QString error;
    // As in openCatalogAt, the current catalog is given up only once the new one exists.
    std::unique_ptr<pk::services::Workspace> created = pk::services::Workspace::create(path, &error);
    if (created) {
        adoptWorkspace(std::move(created));
        return;
    }
    messageBox(warning(QStringLiteral("newCatalogFailed"), tr("New Catalog"),
                       tr("The catalog could not be created."), error));
}

void MainWindow::showOpenCatalogDialog()
{
    // Starts in the folder of the open catalog, or in the default folder when there is none.
    const QString current =
        d->workspace ? d->workspace->catalogPath() : pk::services::Workspace::defaultCatalogPath();
    const QString path = askForPath(PathKind::OpenFile, this, tr("Open Catalog"),
                                    QFileInfo(current).absolutePath(), catalogFilter());
    if (!path.isEmpty())
        openPaths({path});
}

// Tries the sources in turn: the command-line argument, the chosen catalog, the prompt, then the
// workspace's own startup choice. Each failure falls through to the next, and false means that the
// window is left without a catalog.
bool MainWindow::openStartupCatalog(const QString &catalogArgument)
{
    if (!catalogArgument.isEmpty()) {
        QString error;
        if (openCatalogAt(catalogArgument, &error))
            return true;
        // The user named this catalog, so its failure is reported before the search goes on.
        messageBox(warning(QStringLiteral("openCatalogFailed"), tr("Open Catalog"),
                           tr("The catalog %1 could not be opened.").arg(QDir::toNativeSeparators(catalogArgument)),
                           error));
    }
    // A failure here stays silent: no error pointer is passed and the next source is tried.
    if (d->preferences.catalogStart == AppPreferences::StartSpecific && !d->preferences.catalogSpecific.isEmpty()
        && openCatalogAt(d->preferences.catalogSpecific))
        return true;
    // With no recent catalogs, as on a first run, there is nothing to choose from and the prompt
    // is skipped.
    if (d->preferences.catalogStart == AppPreferences::StartPrompt
        && !pk::services::Workspace::recentCatalogs().isEmpty()) {
        showOpenCatalogDialog();
        // The dialog returns no result, so success is read from the workspace; after a cancel it
        // is still null and the last source is used.
        if (d->workspace)
            return true;
    }
    QString error;
    std::unique_ptr<pk::services::Workspace> startup = pk::services::Workspace::openStartupCatalog(&error);
    if (startup)
        return adoptWorkspace(std::move(startup));
    messageBox(warning(QStringLiteral("openCatalogFailed"), tr("Open Catalog"),
                       tr("Orlenta could not open or create its catalog. You can open another one with "
                          "File > Open Catalog."),
                       error));
    return false;
}

void MainWindow::applyPreferences(const AppPreferences &preferences)
{
    // Compared before d->preferences is overwritten below; afterwards the two would be equal and
    // the theme would never be applied again.
    const bool restyle =
        preferences.theme != d->preferences.theme || preferences.panelFontSize != d->preferences.panelFontSize;
    d->preferences = preferences;
    d->preferences.save();
    if (restyle)
        applyTheme(preferences.theme);
    d->lightsOutDim = preferences.lightsOutDim;
    updateLightsOut();
    applyUpdatePreferences();
    applyPerformancePreferences();
}

void MainWindow::applyTheme(const QString &theme)
{
    // Any name other than "light" means dark, and the stored value is normalised to one of the
    // two.
    const bool light = theme == QLatin1String("light");
    d->preferences.theme = light ? QStringLiteral("light") : QStringLiteral("dark");
    QSettings().setValue(QStringLiteral("appearance/theme"), d->preferences.theme);
    if (QAction *themeAction = action(light ? QStringLiteral("app.themeLight") : QStringLiteral("app.themeDark")))
        themeAction->setChecked(true);
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance())) {
        // Starts from the theme's font each time, so repeated calls do not add up: a 10 point font
        // becomes 9 for "small", however often this runs.
        QFont font = Theme::font();
        if (d->preferences.panelFontSize == QLatin1String("small"))
            font.setPointSizeF(font.pointSizeF() - 1);
        Theme::apply(*app, light, font);
    }
}

// Runs both when a catalog is adopted and when preferences change, so it must also cope with
// having no workspace.
void MainWindow::applyPerformancePreferences()
{
    if (!d->workspace)
        return;
    pk::services::PreviewCache *previews = d->workspace->previewCache();
    previews->setStandardSize(d->preferences.previewStandardSize);
    previews->setJpegQuality(d->preferences.previewQuality);
    // Zero or less means that full previews are never expired from here.
    if (d->preferences.discardFullPreviewDays > 0)
        previews->expire(pk::services::PreviewSize::Full, d->preferences.discardFullPreviewDays);
    pk::services::RenderService *render = d->workspace->renderService();
    // Widened before the multiplication: 4096 MB is 4294967296 bytes, which does not fit in 32
    // bits.
    render->setCacheLimit(qint64(d->preferences.decodeCacheMb) * 1048576);
    // Zero or less leaves the service's own thread count alone.
    if (d->preferences.renderThreads > 0)
        render->setThreadCount(d->preferences.renderThreads);
}

// Asks its questions while everything is still intact, so refusing leaves the window fully usable;
// the teardown starts only after the last chance to refuse.
void MainWindow::closeEvent(QCloseEvent *event)
{
    // A further close event after the teardown is accepted at once, without asking or releasing
    // again.
    if (d->closing) {
        event->accept();
        return;
    }
    if (d->workspace) {
        if (!confirmQuitWithTasks()) {
            event->ignore();
            return;
        }
        // Must come before releaseWorkspace, because the backup needs the open catalog. It cannot
        // stop the quit.
        offerBackupOnClose();
    }
    d->closing = true;
    saveLayout();
    releaseWorkspace();
    updateActionStates();
    updateUndoRedoActions();
    updateStatusSummary();
    event->accept();
}

// Returns true when the window may close. Needs an open workspace, which closeEvent checks first.
bool MainWindow::confirmQuitWithTasks()
{
    pk::services::TaskManager *manager = d->workspace->taskManager();
    const QList<pk::services::TaskInfo> tasks = manager->tasks();
    const int n = int(tasks.size());
    if (n == 0)
        return true;
    QStringList titles;
    for (const pk::services::TaskInfo &task : tasks)
        titles << task.title;
    MessageBoxSpec spec;
    spec.objectName = QStringLiteral("closeWithTasks");
    spec.title = tr("Quit Orlenta");
    spec.text = countText(n, tr("1 background task is still running."), tr("%L1 background tasks are still running."));
    spec.informativeText = titles.join(QLatin1Char('\n'));
    spec.buttons = {tr("Wait for Them"), tr("Cancel Tasks and Quit"), tr("Keep Working")};
    spec.icon = 4;
    const int answer = messageBox(spec);
    if (answer == 1) {
        // Asks the tasks to stop and returns without waiting for them here.
        manager->cancelAll();
        return true;
    }
    if (answer != 0)
        return false;

    // The range 0 to 0 shows a busy bar, as the remaining time is unknown.
    QProgressDialog progress(tr("Finishing background tasks..."), tr("Cancel Tasks"), 0, 0, this);
    progress.setObjectName(QStringLiteral("finishingTasks"));
    progress.setWindowTitle(tr("Finishing..."));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    // A nested loop keeps the window painting and the tasks' signals arriving while this function
    // waits for the running count to reach zero.
    QEventLoop loop;
    connect(manager, &pk::services::TaskManager::runningCountChanged, &loop, [&loop](int count) {
        if (count == 0)
            loop.quit();
    });
    // Cancelling does not end the wait itself; it stops the tasks, and the loop still ends through
    // the count.
    connect(&progress, &QProgressDialog::canceled, manager, &pk::services::TaskManager::cancelAll);
    progress.show();
    // The tasks may have finished while the question was open. The signal for zero would then be
    // past, and entering the loop would wait for one that may never come.
    if (manager->runningCount() > 0)
        loop.exec();
    return true;
}

// Offers a backup only when one is due and the catalog holds at least one photo. Declining the
// dialog skips the backup and the quit goes on.
void MainWindow::offerBackupOnClose()
{
    pk::services::Workspace *ws = d->workspace.get();
    if (!ws->isBackupDue() || ws->catalog()->photoCount() < 1)
        return;
    BackupPromptDialog prompt(ws->catalogName(), QDir::toNativeSeparators(ws->backupFolder()), this);
    if (execDialog(&prompt) != QDialog::Accepted)
        return;
    const QString folder = prompt.backupFolder();
    // Stored before the backup runs, and only when it really differs, so an empty field does not
    // wipe the current folder.
    if (!folder.isEmpty() && folder != ws->backupFolder())
        ws->setBackupFolder(folder);

    // Two flags tell three outcomes apart: the integrity test failed, the backup was tried and
    // gave no path, or it worked.
    bool integrityFailed = false;
    bool attempted = false;
    QString report;
    QString backup;
    {
        // The inner scope ends before the message boxes, so they do not appear under a wait
        // cursor.
        WaitCursor wait;
        // The test runs only when the user asked for it. When it fails, no backup is made, and
        // report carries the reason to the message below.
        if (!prompt.testIntegrity() || ws->checkIntegrity(&report)) {
            attempted = true;
            backup = ws->backupNow();
            // The time is recorded only when the optimisation succeeded, in UTC so that it does
            // not depend on the local time zone.
            if (prompt.optimizeAfterBackup() && ws->optimiseCatalog())
                ws->catalog()->setSetting(QStringLiteral("shell/lastOptimize"),
                                          QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
        } else {
            integrityFailed = true;
        }
    }
    // Read again here, since the folder may have been changed above.
    const QString where = QDir::toNativeSeparators(ws->backupFolder());
    if (integrityFailed) {
        messageBox(warning(QStringLiteral("backupIntegrityFailed"), tr("Back Up Catalog"),
                           tr("The catalog did not pass the integrity test, so it was not backed up over your "
                              "good backups. Restore the most recent backup from %1.")
                               .arg(where),
                           report));
    } else if (attempted && backup.isEmpty()) {
        messageBox(warning(QStringLiteral("backupFailed"), tr("Back Up Catalog"),
                           tr("The backup could not be written to %1.").arg(where), QString()));
    }
}

void MainWindow::optimiseCatalog()
{
    if (!d->workspace)
        return;
    bool done = false;
    {
        // Scoped to the work, so the normal cursor is back before the toast.
        WaitCursor wait;
        done = d->workspace->optimiseCatalog();
    }
    if (done) {
        d->workspace->catalog()->setSetting(QStringLiteral("shell/lastOptimize"),
                                            QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
        showToast(tr("The catalog was optimised"));
    } else {
        showToast(tr("The catalog could not be optimised while tasks are using it"));
    }
}

void MainWindow::backupCatalogNow()
{
    if (!d->workspace)
        return;
    QString path;
    {
        WaitCursor wait;
        path = d->workspace->backupNow();
    }
    // backupNow signals failure by an empty path, so no reason can be shown beyond the folder.
    if (path.isEmpty()) {
        messageBox(warning(QStringLiteral("backupFailed"), tr("Back Up Catalog"),
                           tr("The backup could not be written to %1.")
                               .arg(QDir::toNativeSeparators(d->workspace->backupFolder())),
                           QString()));
        return;
    }
    // Names the folder rather than the backup file.
    showToast(tr("Catalog backed up to %1").arg(QDir::toNativeSeparators(QFileInfo(path).absolutePath())));
}

void MainWindow::showExportReport(const pk::services::ExportReport &report)
{
    updateActionStates();
    // The summary grows by one part for each outcome that occurred: 3 exported and 1 skipped reads
    // "3 photos exported, 1 skipped (already there)".
    QStringList parts{countText(int(report.exported.size()), tr("1 photo exported"), tr("%L1 photos exported"))};
    if (!report.skippedExisting.isEmpty())
        parts << tr("%L1 skipped (already there)").arg(report.skippedExisting.size());
    if (report.cancelled)
        parts << tr("cancelled");
    if (!report.failed.isEmpty())
        parts << tr("%L1 could not be exported").arg(report.failed.size());
    // Without failures a passing toast is enough, even after a cancel; failures open a dialog that
    // lists each file with its reason.
    if (report.failed.isEmpty()) {
        showToast(parts.join(QStringLiteral(", ")));
        return;
    }
    QList<ReportRow> rows;
    for (const pk::services::ExportReport::Failure &failure : report.failed)
        rows.append({failure.fileName, failure.reason});
    ReportDialog dialog(tr("Export Report"), parts.join(QStringLiteral(", ")) + QLatin1Char('.'), rows, this);
    execDialog(&dialog);
}

// Works like showExportReport: a toast when nothing failed, otherwise a dialog with one row for
// each failure. 5 imported and 1 duplicate reads "5 photos imported, 1 duplicate skipped".
void MainWindow::showImportReport(const pk::services::ImportReport &report)
{
    QStringList parts{countText(int(report.photos.size()), tr("1 photo imported"), tr("%L1 photos imported"))};
    if (!report.duplicates.isEmpty())
        parts << countText(int(report.duplicates.size()), tr("1 duplicate skipped"), tr("%L1 duplicates skipped"));
    if (report.cancelled)
        parts << tr("cancelled");
    if (!report.failures.isEmpty())
        parts << tr("%L1 could not be imported").arg(report.failures.size());
    if (report.failures.isEmpty()) {
        showToast(parts.join(QStringLiteral(", ")));
        return;
    }
    QList<ReportRow> rows;
    for (const pk::services::ImportFailure &failure : report.failures)
        rows.append({QDir::toNativeSeparators(failure.path), failure.message});
    ReportDialog dialog(tr("Import Report"), parts.join(QStringLiteral(", ")) + QLatin1Char('.'), rows, this);
    execDialog(&dialog);
}

} // namespace pk::ui
