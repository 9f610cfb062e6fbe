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

#include <array>
#include <functional>
#include <memory>

class QAction;
class QActionGroup;
class QMenu;

namespace pk::ui {

class ActionBuilder;
class MainWindow;
class ShortcutRegistry;

// The actions and menus of one main window.
//
// GUI thread only. The window makes it at construction, before its modules,
// and it lives as long as the window. Every action, the shortcut registry,
// the menus and the module groups are children of the window (the window
// holds every placed action, so its shortcuts work while the menu bar is
// hidden). build() runs once, after the modules and the shell exist: it
// declares the window's actions and builds the menu bar in the standard
// order, the modules' own menus after "View", then "Window" and "Help";
// within a menu the window's leading entries, each module's contributions in
// module order, then the window's trailing entries; a menu left empty is
// dropped. Each placed action is filed with the registry in menu order,
// scoped to its module unless it is global. Every module starts held back:
// its actions are disabled through its group until the switch gives them
// back.
class WindowActions : public QObject
{
public:
    using Handler = std::function<void()>;

    explicit WindowActions(MainWindow &window);
    ~WindowActions() override;

    void build();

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
    void syncModuleSwitchActions();
    // One step of the open catalog's undo stack, with a toast naming it;
    // nothing when there is none.
    void undo();
    void redo();

private:
    void buildActions();
    void buildMenus();
    QMenu *findOrCreateSubmenu(QMenu *menu, const QString &title);
    void addSeparatorIfNeeded(QMenu *menu);
    void placeWindowEntries(QMenu *menu, const QString &plainTitle, int placement);
    void placeAction(QMenu *menu, const QString &plainTitle, const QString &submenu, QAction *action,
                     const QString &scope);

    MainWindow &m_window;
    ShortcutRegistry *m_registry = nullptr;
    // The window's own actions: [0] those placed before the modules'
    // contributions to a menu, [1] those placed after them.
    std::array<std::unique_ptr<ActionBuilder>, 2> m_windowActions;
    // Module actions by object name, filed as the menus are built.
    QHash<QString, QAction *> m_actions;
    QAction *m_undoAction = nullptr;
    QAction *m_redoAction = nullptr;
    QHash<QString, QMenu *> m_menus;
    // One non-exclusive group a module holding its module-local actions:
    // disabling the group holds them back while Qt keeps each action's own
    // enabled choice for when the group is enabled again.
    QList<QActionGroup *> m_moduleGroups;
    QPointer<QMenu> m_recentMenu;
    QPointer<QMenu> m_exportPresetMenu;
};

} // namespace pk::ui
