// The main window's open catalog: opening, creating and choosing a catalog,
// adopting and releasing its workspace with the photo list, the catalog's
// background tasks in the status bar, the files dropped on or forwarded to
// the window, quitting with running tasks, and the backup and optimisation
// of the catalog.
#pragma once

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QStringList>

#include <memory>

class QStatusBar;

namespace pk::services {
class PhotoListModel;
class Workspace;
} // namespace pk::services

namespace pk::ui {

class MainWindow;
class TaskProgressWidget;

// The open catalog of one main window.
//
// GUI thread only. The window makes it at construction and it lives as long
// as the window; it owns at most one workspace and, with it, the photo list
// model (a child of the window). Every module and the filmstrip get the
// window's context again after each adoption and on release (without the
// workspace, before the old one is closed and deleted). Failures to open or
// create a catalog are warning boxes through the window's messageBox and
// leave the window with the catalog it had.
class WindowCatalog : public QObject
{
public:
    explicit WindowCatalog(MainWindow &window);
    ~WindowCatalog() override;

    pk::services::Workspace *workspace() const;
    pk::services::PhotoListModel *photoList() const;

    // Adds the list of the catalog's running tasks "shell.tasks" to the bar;
    // its cancel buttons cancel the task in the open catalog.
    void addTaskProgress(QStatusBar *bar);

    // Releases the open catalog, then owns this one (none is fine) and
    // shows it everywhere. Always true.
    bool adoptWorkspace(std::unique_ptr<pk::services::Workspace> workspace);
    // Closes the open catalog (without a backup of its own) after the
    // modules and the filmstrip dropped it; nothing without one.
    void releaseWorkspace();
    // True when that catalog is open afterwards (also when it already was);
    // false with the reason in error, the open catalog kept.
    bool openCatalogAt(const QString &path, QString *error = nullptr);
    // Asks where and creates a catalog there.
    void newCatalog();
    // Asks for a catalog file and opens it.
    void showOpenCatalogDialog();
    // The catalog of the command line, else the one the preferences name,
    // else the question (with recent catalogs), else the default catalog;
    // false when none could be opened.
    bool openStartupCatalog(const QString &catalogArgument);
    // Pushes the preview and performance preferences to the open catalog's
    // services; nothing without one.
    void applyPerformancePreferences();

    // One catalog file is opened (a failure is a warning box); anything else
    // goes to the import dialog.
    void openPaths(const QStringList &paths);
    // Raises the window and opens the first existing catalog file named
    // after the program; photo files of a later start are not imported.
    void onInstanceMessage(const QStringList &arguments);

    // With tasks running, asks whether to wait for them, cancel them or keep
    // working; false for keep working. Needs an open catalog.
    bool confirmQuitWithTasks();
    // Offers the backup the catalog's policy has due, with an integrity test
    // and optimisation when chosen. Needs an open catalog.
    void offerBackupOnClose();
    void optimiseCatalog();
    void backupCatalogNow();

private:
    void disconnectWorkspace();

    MainWindow &m_window;
    std::unique_ptr<pk::services::Workspace> m_workspace;
    pk::services::PhotoListModel *m_photoList = nullptr;
    QList<QMetaObject::Connection> m_connections;
    TaskProgressWidget *m_tasks = nullptr;
};

} // namespace pk::ui
