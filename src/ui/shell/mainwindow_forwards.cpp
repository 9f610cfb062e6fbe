// The main window's functions that are one-line forwards to the
// part doing the work: the layout, the open catalog, the actions and menus,
// the dialogs and the updates.
#include "ui/shell/mainwindow.h"

#include "ui/shell/mainwindow_p.h"

#include "services/exportsettings.h"
#include "services/workspace.h"

#include <optional>

namespace pk::ui {

namespace {

// The panel of a panel number, none outside 0..3.
std::optional<WindowPanel> panelOfNumber(int number)
{
    // Comparing with the known panels, instead of casting the number, keeps a value that is no
    // panel from reaching the layout.
    for (WindowPanel panel : kWindowPanels) {
        if (int(panel) == number)
            return panel;
    }
    return std::nullopt;
}

} // namespace

// For callers that know a panel by its number; a number without a panel counts as not expanded.
bool MainWindow::isPanelExpanded(int panel) const
{
    const std::optional<WindowPanel> which = panelOfNumber(panel);
    // Passing a WindowPanel picks the other overload, which asks the layout, so this doesn't call
    // itself.
    return which && isPanelExpanded(*which);
}

// A number without a panel is ignored and leaves the layout as it is.
void MainWindow::setPanelExpanded(int panel, bool expanded)
{
    if (const std::optional<WindowPanel> which = panelOfNumber(panel))
        setPanelExpanded(*which, expanded);
}

// Like the forwards below, this uses its part without testing the pointer, so it may run only
// while the parts exist. changeEvent, which Qt can call outside that span, tests d->layout itself.
void MainWindow::restoreLayout()
{
    d->layout->restoreLayout();
}

// closeEvent calls this once the close is certain, before the catalog is released.
void MainWindow::saveLayout()
{
    d->layout->saveLayout();
}

void MainWindow::applySplitterSizes()
{
    d->layout->applySplitterSizes();
}

bool MainWindow::isPanelExpanded(WindowPanel panel) const
{
    return d->layout->isPanelExpanded(panel);
}

void MainWindow::setPanelExpanded(WindowPanel panel, bool expanded)
{
    d->layout->setPanelExpanded(panel, expanded);
}

void MainWindow::toggleSidePanels()
{
    d->layout->toggleSidePanels();
}

void MainWindow::toggleAllPanels()
{
    d->layout->toggleAllPanels();
}

void MainWindow::setToolbarVisible(bool visible)
{
    d->layout->setToolbarVisible(visible);
}

int MainWindow::leftWidth() const
{
    return d->layout->leftWidth();
}

int MainWindow::rightWidth() const
{
    return d->layout->rightWidth();
}

int MainWindow::filmstripHeight() const
{
    return d->layout->filmstripHeight();
}

void MainWindow::toggleFullScreen()
{
    d->layout->toggleFullScreen();
}

void MainWindow::cycleLightsOut()
{
    d->layout->cycleLightsOut();
}

void MainWindow::updateLightsOut()
{
    d->layout->updateLightsOut();
}

int MainWindow::fullScreenStage() const
{
    return d->layout->fullScreenStage();
}

int MainWindow::lightsOutLevel() const
{
    return d->layout->lightsOutLevel();
}

// Null while no catalog is open, so callers test it first. The pointer is borrowed: don't keep it
// across releaseWorkspace, and fetch it again after anything that may have closed the catalog,
// such as a dialog.
pk::services::Workspace *MainWindow::workspace() const
{
    return d->catalog->workspace();
}

// Can be null as well; updateStatusSummary then counts zero photos.
pk::services::PhotoListModel *MainWindow::photoList() const
{
    return d->catalog->photoList();
}

// The caller gives up the workspace with the call, and a false result doesn't hand it back.
bool MainWindow::adoptWorkspace(std::unique_ptr<pk::services::Workspace> workspace)
{
    return d->catalog->adoptWorkspace(std::move(workspace));
}

// What shows the catalog's state isn't refreshed from here: closeEvent updates the actions and the
// status text itself after this call.
void MainWindow::releaseWorkspace()
{
    d->catalog->releaseWorkspace();
}

bool MainWindow::openCatalogAt(const QString &path, QString *error)
{
    return d->catalog->openCatalogAt(path, error);
}

void MainWindow::newCatalog()
{
    d->catalog->newCatalog();
}

void MainWindow::showOpenCatalogDialog()
{
    d->catalog->showOpenCatalogDialog();
}

bool MainWindow::openStartupCatalog(const QString &catalogArgument)
{
    return d->catalog->openStartupCatalog(catalogArgument);
}

void MainWindow::applyPerformancePreferences()
{
    d->catalog->applyPerformancePreferences();
}

// False means the user wants to stay: closeEvent then ignores the close, with the catalog still
// open and the layout not yet saved.
bool MainWindow::confirmQuitWithTasks()
{
    return d->catalog->confirmQuitWithTasks();
}

// Has to run while the catalog is open and after its typed text is committed, or the backup would
// lack that text.
void MainWindow::offerBackupOnClose()
{
    d->catalog->offerBackupOnClose();
}

void MainWindow::optimiseCatalog()
{
    d->catalog->optimiseCatalog();
}

void MainWindow::backupCatalogNow()
{
    d->catalog->backupCatalogNow();
}

// May open dialogs, so an event handler such as dropEvent calls it through a zero timer instead of
// directly.
void MainWindow::openPaths(const QStringList &paths)
{
    d->catalog->openPaths(paths);
}

void MainWindow::onInstanceMessage(const QStringList &arguments)
{
    d->catalog->onInstanceMessage(arguments);
}

QAction *MainWindow::action(const QString &objectName) const
{
    return d->actions->action(objectName);
}

QAction *MainWindow::registerAction(const QString &menu, const QString &objectName, const QString &text,
                                    const QKeySequence &shortcut, const ActionHandler &handler, int placement,
                                    const QString &submenu)
{
    return d->actions->registerAction(menu, objectName, text, shortcut, handler, placement, submenu);
}

void MainWindow::addMenuSeparator(const QString &menu, int placement)
{
    d->actions->addMenuSeparator(menu, placement);
}

// The registry is a child of the window, which deletes it; callers must not.
ShortcutRegistry *MainWindow::shortcutRegistry() const
{
    return d->actions->shortcutRegistry();
}

void MainWindow::fillRecentMenu()
{
    d->actions->fillRecentMenu();
}

void MainWindow::fillExportPresetMenu()
{
    d->actions->fillExportPresetMenu();
}

// Called after a change the actions depend on, such as the release of the catalog or the start of
// an export. The actions part is made last, so the constructors of the other parts must not reach
// this.
void MainWindow::updateActionStates()
{
    d->actions->updateActionStates();
}

// Separate from updateActionStates, so a change that touches both needs both calls, as in
// closeEvent.
void MainWindow::updateUndoRedoActions()
{
    d->actions->updateUndoRedoActions();
}

void MainWindow::setModuleActionsEnabled(int moduleIndex, bool active)
{
    d->actions->setModuleActionsEnabled(moduleIndex, active);
}

void MainWindow::syncPanelActions()
{
    d->actions->syncPanelActions();
}

// Returns the position of the chosen button in spec.buttons. With "Export and Open", "Export Only"
// and "Cancel", 1 stands for "Export Only"; reordering the buttons therefore changes what the
// callers' comparisons mean.
int MainWindow::messageBox(const MessageBoxSpec &spec)
{
    return d->dialogs->messageBox(spec);
}

int MainWindow::execDialog(QDialog *dialog)
{
    return d->dialogs->execDialog(dialog);
}

void MainWindow::openExternalUrl(const QUrl &url)
{
    d->dialogs->openExternalUrl(url);
}

// The handler is taken by value and moved on, here and in the two setters below, so a caller can
// pass a temporary or keep its own copy.
void MainWindow::setMessageBoxHandler(MessageBoxHandler handler)
{
    d->dialogs->setMessageBoxHandler(std::move(handler));
}

void MainWindow::setDialogHandler(DialogHandler handler)
{
    d->dialogs->setDialogHandler(std::move(handler));
}

void MainWindow::setUrlHandler(UrlHandler handler)
{
    d->dialogs->setUrlHandler(std::move(handler));
}

// The paths become the dialog's starting choice; the Import command passes none.
void MainWindow::showImportDialog(const QStringList &paths)
{
    d->dialogs->showImportDialog(paths);
}

// Reached from the Export command, and from exportWithPrevious when there are no earlier settings
// to use.
void MainWindow::showExportDialog()
{
    d->dialogs->showExportDialog();
}

void MainWindow::showPreferences()
{
    d->dialogs->showPreferences();
}

void MainWindow::showCatalogSettings()
{
    d->dialogs->showCatalogSettings();
}

void MainWindow::showShortcutEditor()
{
    d->dialogs->showShortcutEditor();
}

void MainWindow::showAbout()
{
    d->dialogs->showAbout();
}

void MainWindow::showExportReport(const pk::services::ExportReport &report)
{
    d->dialogs->showExportReport(report);
}

void MainWindow::showImportReport(const pk::services::ImportReport &report)
{
    d->dialogs->showImportReport(report);
}

// An empty list means there is nothing to export, and the caller should stop without a message of
// its own.
QList<qint64> MainWindow::photosToExport()
{
    return d->dialogs->photosToExport();
}

bool MainWindow::exportWithPrevious()
{
    return d->dialogs->exportWithPrevious();
}

bool MainWindow::exportWithPreset(const QString &presetId)
{
    return d->dialogs->exportWithPreset(presetId);
}

// The list is moved on, not copied again. Conflict answers are written into that copy, so the
// records a caller keeps stay as they were.
bool MainWindow::runExport(const QList<qint64> &ids, QList<pk::services::ExportSettings> settings)
{
    return d->dialogs->runExport(ids, std::move(settings));
}

// The updates part is made after the dialogs, the layout and the catalog, so the constructors of
// those three can't use this or the update functions below.
void MainWindow::setAutomaticUpdateChecks(bool allowed)
{
    d->updates->setAutomaticUpdateChecks(allowed);
}

void MainWindow::refreshUpdateSchedule()
{
    d->updates->refreshUpdateSchedule();
}

void MainWindow::checkForUpdatesNow()
{
    d->updates->checkForUpdatesNow();
}

void MainWindow::showUpdatePrompt(const pk::update::UpdateInfo &info)
{
    d->updates->showUpdatePrompt(info);
}

void MainWindow::downloadAndInstallUpdate(const pk::update::UpdateInfo &info)
{
    d->updates->downloadAndInstallUpdate(info);
}

} // namespace pk::ui
