// The main window's actions and menus: its own actions, the menu bar merged
// from them and the modules' contributions, the shortcut registry, the
// module-local action groups, the catalog- and undo-bound enabled states and
// the two submenus filled when they open.
#pragma once

#include <QHash>
#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>

class QAction;
class QActionGroup;
class QMainWindow;
class QMenu;

namespace pk::ui {

class ActionBuilder;
struct AppPreferences;
class IModule;
class ShortcutRegistry;
class WindowCatalog;
class WindowDialogs;
class WindowLayout;
class WindowUpdates;

// The standard top-level menus in menu-bar order, by plain title:
// "File", "Edit", "Library", "Photo", "Metadata", "Develop", "Settings",
// "Print", "Play", "Tools", "View".
const QStringList &standardMenuOrder();
// The shown title of a plain menu title ("Print" gives "P&rint"); a title
// outside the 13 known ones (the standard ones, "Window" and "Help") is
// returned unchanged.
QString menuTitle(const QString &plainTitle);

// The actions and menus of one main window.
//
// GUI thread only. The top of the window's parts: it is given the window, the
// window's preferences (the theme checked at first), the shortcut registry and
// every other part, whose work its actions start directly. It follows them by
// their signals: the panel toggles, "Show Toolbar", "Full Screen" and "Lights
// Out" follow the layout; the catalog actions and Undo and Redo follow the
// open catalog; "Export with Previous" follows the exports. What only the
// window can do it asks for by signals: moduleRequested,
// previousModuleRequested, themeRequested and toastRequested. The window makes
// it at construction, before its modules, and it lives as long as the window.
// Every action, the menus and the module groups are children of the window
// (the window holds every placed action, so its shortcuts work while the menu
// bar is hidden). build() runs once, after the modules and the shell exist: it
// declares the window's actions and builds the menu bar in the standard order,
// the modules' own menus after "View", then "Window" and "Help"; within a menu
// the window's leading entries, each module's contributions in module order,
// then the window's trailing entries; a menu left empty is dropped. Each
// placed action is filed with the registry in menu order, scoped to its module
// unless it is global. Every module starts held back: its actions are disabled
// through its group until the switch gives them back.
class WindowActions : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<void()>;

    WindowActions(QMainWindow &window, const AppPreferences &preferences, ShortcutRegistry &registry,
                  WindowDialogs &dialogs, WindowLayout &layout, WindowCatalog &catalog, WindowUpdates &updates);
    ~WindowActions() override;

    // The window's actions and the menu bar over those modules, in their
    // order.
    void build(const QList<IModule *> &modules);

    // The action filed under an object name (window actions and named module
    // actions), or null.
    QAction *action(const QString &objectName) const;
    // One window entry in that menu (or its submenu), placed before
    // (placement 0) or after (1) the modules' contributions; only before
    // build() has any effect on the menus.
    QAction *registerAction(const QString &menu, const QString &objectName, const QString &text,
                            const QKeySequence &shortcut, const Handler &handler, int placement = 0,
                            const QString &submenu = QString());
    void addMenuSeparator(const QString &menu, int placement = 0);
    ShortcutRegistry *shortcutRegistry() const;

    // The recent catalogs, the open one checked.
    void fillRecentMenu();
    // The open catalog's export presets under their group headers.
    void fillExportPresetMenu();
    // Enables the catalog actions while a catalog is open, and "Export with
    // Previous" while there are previous settings too.
    void updateActionStates();
    // Undo and Redo follow the open catalog's undo stack, naming the step.
    void updateUndoRedoActions();
    // Holds back (false) or gives back (true) the module-local actions of the
    // module at that index by disabling or enabling its action group; an
    // action keeps the enabled state its module gave it, also while held
    // back. An index outside the module list does nothing.
    void setModuleActionsEnabled(int moduleIndex, bool active);
    // The panel toggles' check marks follow the panels.
    void syncPanelActions();
    // The module switch actions are checkable, the current module's checked.
    void syncModuleSwitchActions(const IModule *current);
    // Checks the theme action of that theme ("light", else dark).
    void checkTheme(const QString &theme);
    // One step of the open catalog's undo stack, with a toast naming it;
    // nothing when there is none.
    void undo();
    void redo();

Q_SIGNALS:
    // The window is asked to switch to the module with that id, or back to
    // the previous one.
    void moduleRequested(const QString &id);
    void previousModuleRequested();
    // The window is asked to apply that theme ("dark" or "light").
    void themeRequested(const QString &theme);
    void toastRequested(const QString &text);

private:
    void buildActions();
    void buildMenus();
    QMenu *findOrCreateSubmenu(QMenu *menu, const QString &title);
    void addSeparatorIfNeeded(QMenu *menu);
    void placeWindowEntries(QMenu *menu, const QString &plainTitle, int placement);
    void placeAction(QMenu *menu, const QString &plainTitle, const QString &submenu, QAction *action,
                     const QString &scope);

    QMainWindow &m_window;
    const AppPreferences &m_preferences;
    ShortcutRegistry &m_registry;
    WindowDialogs &m_dialogs;
    WindowLayout &m_layout;
    WindowCatalog &m_catalog;
    WindowUpdates &m_updates;
    QList<IModule *> m_modules;
    // The window's own actions: [0] those placed before the modules'
    // contributions to a menu, [1] those placed after them.
    std::array<std::unique_ptr<ActionBuilder>, 2> m_windowActions;
    // Module actions by object name, filed as the menus are built.
    QHash<QString, QAction *> m_actions;
    // The window's actions whose state the part keeps, as declared.
    QAction *m_openCatalogAction = nullptr;
    QAction *m_exportPreviousAction = nullptr;
    QList<QAction *> m_catalogActions;
    QAction *m_undoAction = nullptr;
    QAction *m_redoAction = nullptr;
    // Indexed by WindowPanel.
    std::array<QAction *, 4> m_panelActions{};
    QAction *m_toolbarAction = nullptr;
    QAction *m_fullScreenAction = nullptr;
    QAction *m_lightsOutAction = nullptr;
    QAction *m_themeDarkAction = nullptr;
    QAction *m_themeLightAction = nullptr;
    // In module order.
    QList<QAction *> m_moduleActions;
    QHash<QString, QMenu *> m_menus;
    // One non-exclusive group a module holding its module-local actions:
    // disabling the group holds them back while Qt keeps each action's own
    // enabled choice for when the group is enabled again.
    QList<QActionGroup *> m_moduleGroups;
    QPointer<QMenu> m_recentMenu;
    QPointer<QMenu> m_exportPresetMenu;
};

} // namespace pk::ui
