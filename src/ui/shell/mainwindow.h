// The one top-level window of the window program: it hosts the modules and
// the status bar, owns the parts that do the window's work (layout, actions
// and menus, dialogs, the open catalog, updates) and keeps its own functions
// as the entry points to them.
#pragma once

#include "ui/dialogs/prompts.h"
#include "ui/shell/apppreferences.h"
#include "ui/shell/imodule.h"
#include "ui/shell/windowpanel.h"

#include <QList>
#include <QMainWindow>
#include <QStringList>

#include <functional>
#include <memory>

class QAction;
class QDialog;
class QKeySequence;
class QMenu;
class QUrl;

namespace pk::update {
struct UpdateInfo;
} // namespace pk::update

namespace pk::services {
class ExportSettings;
struct ExportReport;
struct ImportReport;
} // namespace pk::services

namespace pk::ui {

class MainWindowPrivate;
class ShortcutRegistry;
class WindowActions;
class WindowCatalog;
class WindowDialogs;
class WindowLayout;
class WindowUpdates;

// The main window.
//
// GUI thread only. It owns the modules (created from the module table in its
// order, a null factory result left out everywhere), the filmstrip when a
// filmstrip factory is given, and five parts it exposes, each owning its own
// state: the dialogs and prompts (windowDialogs), the layout (windowLayout),
// the open catalog (windowCatalog), the updates (windowUpdates) and the
// actions and menus (windowActions); each part's contract is on its class.
// The parts are a stack in that order: each is given the parts below it and
// tells those above it what changed by signals, and none knows the window;
// the window builds them and connects what they ask of it. The window's
// functions stay the entry points, most of them one-line forwards to the
// part that does the work, so a caller may use either. Every module
// and the filmstrip get a ModuleContext at construction (no workspace),
// after each adoption and on release (no workspace again, before the old
// workspace is closed and deleted). Before a release, and at close before
// its questions, the window's focus field is left as the user leaves it, so
// what was typed there goes into the catalog it was typed for
// (WindowCatalog::commitTypedText). Nothing modal blocks a caller that
// installs handlers: messageBox, execDialog and openExternalUrl hand their
// work to the installed handler instead of showing anything. Failures to
// open or create a catalog are shown as message boxes and leave the window
// with the catalog it had.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    using MessageBoxHandler = AskChoice;
    using DialogHandler = RunDialog;
    using UrlHandler = std::function<void(const QUrl &)>;
    using ActionHandler = std::function<void()>;

    explicit MainWindow(const QList<ModuleRow> &modules, const FilmstripFactory &filmstrip = {},
                        QWidget *parent = nullptr);
    ~MainWindow() override;

    // The window's parts, alive as long as the window.
    WindowLayout &windowLayout() const;
    WindowActions &windowActions() const;
    WindowDialogs &windowDialogs() const;
    WindowCatalog &windowCatalog() const;
    WindowUpdates &windowUpdates() const;

    // Modules.
    void switchModule(const QString &id);
    void switchToPreviousModule();
    IModule *moduleById(const QString &id) const;
    IModule *currentModule() const;
    QList<IModule *> modules() const;
    ModuleContext makeContext();
    void broadcastContext();
    // The window's named commands, the one list of them. Each runs under its
    // enumerator's name with a lower-case first letter ("import",
    // "catalogSettings"); modules run them by that name through their
    // context. A new command is an enumerator here and its case in
    // runCommand(Command), whose switch the compiler checks for every one.
    enum class Command { Import, Export, Preferences, CatalogSettings, Shortcuts, About };
    Q_ENUM(Command)
    static QString commandName(Command command);
    // Every command's name, in the enum's order.
    static QStringList commandNames();
    void runCommand(Command command);
    // A name of commandNames(), compared exactly. Any other name is a
    // programming error: a warning ("MainWindow::runCommand: no command
    // \"<name>\""), and nothing runs.
    void runCommand(const QString &name);
    void showToast(const QString &text);
    void selectFirstPhotoIfNone();

    // Preferences: applying stores them, restyles the application when the
    // theme or panel font size changed, and passes them to the lights-out
    // overlay, the updates and the open catalog.
    const AppPreferences &preferences() const;
    void applyPreferences(const AppPreferences &preferences);
    void applyTheme(const QString &theme);

    // Status texts.
    void updateStatusSummary();
    void updateWindowTitle();

    // Layout: forwards to windowLayout().
    void restoreLayout();
    void saveLayout();
    void applySplitterSizes();
    bool isPanelExpanded(WindowPanel panel) const;
    void setPanelExpanded(WindowPanel panel, bool expanded);
    // The same by panel number (the values of WindowPanel: 0 top bar,
    // 1 filmstrip, 2 left panels, 3 right panels); another number names no
    // panel, which is never expanded and does not change.
    bool isPanelExpanded(int panel) const;
    void setPanelExpanded(int panel, bool expanded);
    void toggleSidePanels();
    void toggleAllPanels();
    void setToolbarVisible(bool visible);
    int leftWidth() const;
    int rightWidth() const;
    int filmstripHeight() const;
    // Full screen in three stages and lights out in three levels.
    void toggleFullScreen();
    void cycleLightsOut();
    void updateLightsOut();
    int fullScreenStage() const;
    int lightsOutLevel() const;

    // The open catalog: forwards to windowCatalog().
    pk::services::Workspace *workspace() const;
    pk::services::PhotoListModel *photoList() const;
    // Always true; the workspace is owned from here on.
    bool adoptWorkspace(std::unique_ptr<pk::services::Workspace> workspace);
    void releaseWorkspace();
    bool openCatalogAt(const QString &path, QString *error = nullptr);
    void newCatalog();
    void showOpenCatalogDialog();
    bool openStartupCatalog(const QString &catalogArgument);
    void applyPerformancePreferences();
    bool confirmQuitWithTasks();
    void offerBackupOnClose();
    void optimiseCatalog();
    void backupCatalogNow();
    void openPaths(const QStringList &paths);
    void onInstanceMessage(const QStringList &arguments);

    // Actions and menus: forwards to windowActions(). action gives the
    // action filed under an object name (window actions and named module
    // actions), or null; registerAction and addMenuSeparator declare one
    // window entry before (placement 0) or after (1) the modules'
    // contributions to that menu.
    QAction *action(const QString &objectName) const;
    QAction *registerAction(const QString &menu, const QString &objectName, const QString &text,
                            const QKeySequence &shortcut, const ActionHandler &handler, int placement = 0,
                            const QString &submenu = QString());
    void addMenuSeparator(const QString &menu, int placement = 0);
    ShortcutRegistry *shortcutRegistry() const;
    void fillRecentMenu();
    void fillExportPresetMenu();
    void updateActionStates();
    void updateUndoRedoActions();
    void setModuleActionsEnabled(int moduleIndex, bool active);
    void syncPanelActions();

    // Message boxes, dialogs, addresses: forwards to windowDialogs().
    int messageBox(const MessageBoxSpec &spec);
    int execDialog(QDialog *dialog);
    void openExternalUrl(const QUrl &url);
    void setMessageBoxHandler(MessageBoxHandler handler);
    void setDialogHandler(DialogHandler handler);
    void setUrlHandler(UrlHandler handler);
    void showImportDialog(const QStringList &paths);
    void showExportDialog();
    void showPreferences();
    void showCatalogSettings();
    void showShortcutEditor();
    void showAbout();
    void showExportReport(const pk::services::ExportReport &report);
    void showImportReport(const pk::services::ImportReport &report);
    // The selected photos; without any, also the toast asking for some.
    QList<qint64> photosToExport();
    bool exportWithPrevious();
    bool exportWithPreset(const QString &presetId);
    // Validates, asks about existing files per "ask" record and starts the
    // export; true when it started.
    bool runExport(const QList<qint64> &ids, QList<pk::services::ExportSettings> settings);

    // Updates: forwards to windowUpdates(). setAutomaticUpdateChecks allows
    // (or forbids) the automatic schedule and refreshes it;
    // refreshUpdateSchedule follows "updates/autoCheck" and leaves a running
    // schedule alone.
    void setAutomaticUpdateChecks(bool allowed);
    void refreshUpdateSchedule();
    void checkForUpdatesNow();
    void showUpdatePrompt(const pk::update::UpdateInfo &info);
    void downloadAndInstallUpdate(const pk::update::UpdateInfo &info);

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // Connects what the parts ask of the window through their signals.
    void connectParts();
    void createModules(const QList<ModuleRow> &modules, const FilmstripFactory &filmstrip);
    void buildStatusBar();

    std::unique_ptr<MainWindowPrivate> d;
};

} // namespace pk::ui
