// The main window's open catalog: opening, creating and choosing a catalog,
// adopting and releasing its workspace with the photo list, the text typed
// for it committed before it goes, the catalog's background tasks in the
// status bar, the files dropped on or forwarded to the window, quitting with
// running tasks, and the backup and optimisation of the catalog.
#pragma once

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QStringList>

#include <memory>

class QStatusBar;
class QWidget;

namespace pk::services {
class PhotoListModel;
class Workspace;
} // namespace pk::services

namespace pk::ui {

struct AppPreferences;
class TaskProgressWidget;
class WindowDialogs;

// The open catalog of one main window.
//
// GUI thread only. It stands on the dialogs' part: it is given the window (the
// parent of its prompts and of the photo list), the window's preferences and
// the dialogs, which ask its questions, report finished imports and exports,
// and are handed every workspace it adopts or releases. It lives as long as
// the window and owns at most one workspace and, with it, the photo list model
// (a child of the window). It tells the window and the parts above it what
// changed by signals, all emitted synchronously: workspaceChanged when the
// workspace and photo list it gives changed (after an adoption's connections
// are made, and on release before the old one is closed and deleted),
// workspaceOpened at the end of an adoption, statusChanged when the photo
// count, the selection or the open catalog changed, undoStackChanged with the
// open catalog's undo stack, photoListRefreshed after the photo list ran its
// query again, and toastRequested. Failures to open or create a catalog are
// warning boxes through the dialogs' messageBox and leave the window with the
// catalog it had.
class WindowCatalog : public QObject
{
    Q_OBJECT

public:
    WindowCatalog(QWidget &window, const AppPreferences &preferences, WindowDialogs &dialogs);
    ~WindowCatalog() override;

    pk::services::Workspace *workspace() const;
    pk::services::PhotoListModel *photoList() const;

    // Adds the list of the catalog's running tasks "shell.tasks" to the bar;
    // its cancel buttons cancel the task in the open catalog. Called once,
    // before the first adoption.
    void addTaskProgress(QStatusBar *bar);

    // Releases the open catalog, then owns this one (none is fine) and
    // shows it everywhere. Always true.
    bool adoptWorkspace(std::unique_ptr<pk::services::Workspace> workspace);
    // Closes the open catalog (without a backup of its own) after the
    // window's text field was left (commitTypedText) and the modules and the
    // filmstrip dropped it; nothing without one.
    void releaseWorkspace();
    // Leaves the window's focus field as the user leaves it, so that what
    // was typed there goes to the photos it was typed for, in the open
    // catalog, now: the field loses the focus (a field of a window left for
    // another is sent its focus-out all the same), and a field that finishes
    // leaving on the next turn of the event loop finishes here. Nothing
    // without a focus field.
    void commitTypedText();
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

Q_SIGNALS:
    void workspaceChanged();
    void workspaceOpened();
    void statusChanged();
    void undoStackChanged();
    void photoListRefreshed();
    void toastRequested(const QString &text);

private:
    void disconnectWorkspace();

    QWidget &m_window;
    const AppPreferences &m_preferences;
    WindowDialogs &m_dialogs;
    std::unique_ptr<pk::services::Workspace> m_workspace;
    pk::services::PhotoListModel *m_photoList = nullptr;
    QList<QMetaObject::Connection> m_connections;
    TaskProgressWidget *m_tasks = nullptr;
};

} // namespace pk::ui
