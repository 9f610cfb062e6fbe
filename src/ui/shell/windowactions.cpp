// The main window's actions and menus: the table of its own actions, the
// menu bar merged from them and the modules' contributions, the catalog- and
// module-bound enabled states and the two submenus filled when they open.
#include "ui/shell/windowactions.h"

#include "ui/shell/actionbuilder.h"
#include "ui/shell/apppreferences.h"
#include "ui/shell/shortcutregistry.h"
#include "ui/shell/windowcatalog.h"
#include "ui/shell/windowdialogs.h"
#include "ui/shell/windowlayout.h"
#include "ui/shell/windowtext.h"
#include "ui/shell/windowupdates.h"

#include "catalog/catalog.h"
#include "catalog/undostack.h"
#include "services/exportservice.h"
#include "services/presetstore.h"
#include "services/workspace.h"
#include "ui/theme/icons.h"
#include "ui/widgets/collapsiblesidebar.h"
#include "ui/widgets/uihelpers.h"

#include <QAction>
#include <QActionGroup>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QUrl>

namespace pk::ui {

namespace {

const char *const kManualUrl = "https://www.pelkamor.com/Apps/orlenta/manual";
// The panels' toggle actions, by WindowPanel.
const char *const kPanelActions[4] = {"app.toggleTop", "app.toggleFilmstrip", "app.toggleLeft", "app.toggleRight"};

// Callers may run before buildActions() has set the pointer, so null is accepted.
// QAction::setChecked() emits toggled but not triggered, so syncing a check mark from the layout's
// state does not look like a user's click.
void setChecked(QAction *action, bool checked)
{
    if (action)
        action->setChecked(checked);
}

// Removes the mnemonic marker, so that "&File" and "File" compare as the same menu.
QString plain(QString text)
{
    return text.remove(QLatin1Char('&'));
}

// Builds the readable location kept in the registry. A top-level entry has two parts; one in a
// submenu has three, such as "View > Panels > Show Filmstrip". The action's text is taken as it is
// now, so later text changes do not reach the path.
QString menuPath(const QString &plainTitle, const QString &submenu, const QAction *action)
{
    QStringList parts{plainTitle};
    if (!submenu.isEmpty())
        parts << plain(submenu);
    parts << plain(action->text());
    return parts.join(QStringLiteral(" > "));
}

} // namespace

const QStringList &standardMenuOrder()
{
    // Window and Help are left out on purpose: buildMenus() appends them after any extra menus the
    // modules bring, so they stay at the right end of the bar.
    static const QStringList order{menus::File,     menus::Edit,    menus::Library,  menus::Photo,
                                   menus::Metadata, menus::Develop, menus::Settings, menus::Print,
                                   menus::Play,     menus::Tools,   menus::View};
    return order;
}

QString menuTitle(const QString &plainTitle)
{
    // The mnemonic letters differ from each other: Photo takes P, so Print uses R and Play uses A.
    // A new title needs a letter not yet used here. Titles missing from the table, such as a
    // module's own menu, are shown unchanged and without a mnemonic.
    static const QHash<QString, QString> titles{
        {menus::File, QStringLiteral("&File")},         {menus::Edit, QStringLiteral("&Edit")},
        {menus::Library, QStringLiteral("&Library")},   {menus::Photo, QStringLiteral("&Photo")},
        {menus::Metadata, QStringLiteral("&Metadata")}, {menus::Develop, QStringLiteral("&Develop")},
        {menus::Settings, QStringLiteral("&Settings")}, {menus::Print, QStringLiteral("P&rint")},
        {menus::Play, QStringLiteral("Pl&ay")},         {menus::Tools, QStringLiteral("&Tools")},
        {menus::View, QStringLiteral("&View")},         {menus::Window, QStringLiteral("&Window")},
        {menus::Help, QStringLiteral("&Help")}};
    return titles.value(plainTitle, plainTitle);
}

WindowActions::WindowActions(QMainWindow &window, const AppPreferences &preferences, ShortcutRegistry &registry,
                             WindowDialogs &dialogs, WindowLayout &layout, WindowCatalog &catalog,
                             WindowUpdates &updates)
    : m_window(window)
    , m_preferences(preferences)
    , m_registry(registry)
    , m_dialogs(dialogs)
    , m_layout(layout)
    , m_catalog(catalog)
    , m_updates(updates)
{
    // Index 0 collects the entries placed before the modules' entries in each menu, index 1 those
    // placed after them.
    m_windowActions[0] = std::make_unique<ActionBuilder>(&window);
    m_windowActions[1] = std::make_unique<ActionBuilder>(&window);

    // The check marks follow the layout's signals rather than the click itself, so they are also
    // right when the state changes by another route. Full screen and lights out have several
    // steps; every value but 0 counts as checked.
    connect(&layout, &WindowLayout::toolbarVisibleChanged, this,
            [this](bool visible) { setChecked(m_toolbarAction, visible); });
    connect(&layout, &WindowLayout::fullScreenStageChanged, this,
            [this](int stage) { setChecked(m_fullScreenAction, stage != 0); });
    connect(&layout, &WindowLayout::lightsOutLevelChanged, this,
            [this](int level) { setChecked(m_lightsOutAction, level != 0); });
    // A newly opened workspace brings another undo stack, so the undo and redo entries are
    // refreshed along with the catalog-bound ones.
    connect(&catalog, &WindowCatalog::workspaceOpened, this, [this] {
        updateActionStates();
        updateUndoRedoActions();
    });
    connect(&catalog, &WindowCatalog::undoStackChanged, this, &WindowActions::updateUndoRedoActions);
    connect(&dialogs, &WindowDialogs::exportStateChanged, this, &WindowActions::updateActionStates);
}

WindowActions::~WindowActions() = default;

// The order matters: buildMenus() places what buildActions() put into the two builders. The module
// list is stored first because both steps read it, and its order fixes the module indexes used
// later.
void WindowActions::build(const QList<IModule *> &modules)
{
    m_modules = modules;
    buildActions();
    buildMenus();
}

ShortcutRegistry *WindowActions::shortcutRegistry() const
{
    return &m_registry;
}

// Adds an entry to one of the two builders; it reaches a menu only when buildMenus() walks them,
// so it has to be called before build(). Placement 0 puts it ahead of the modules' entries, any
// other value after them.
QAction *WindowActions::registerAction(const QString &menu, const QString &objectName, const QString &text,
                                       const QKeySequence &shortcut, const Handler &handler, int placement,
                                       const QString &submenu)
{
    return m_windowActions[placement == 0 ? 0 : 1]
        ->add(objectName, text)
        .keys(QList<QKeySequence>{shortcut})
        .menu(menu, submenu)
        .onTriggered(handler)
        .global();
}

void WindowActions::addMenuSeparator(const QString &menu, int placement)
{
    m_windowActions[placement == 0 ? 0 : 1]->addSeparator(menu);
}

// The window's own actions are searched first and win over a module action of the same name.
// Module actions are known only after buildMenus() has placed them; an unknown name gives null.
QAction *WindowActions::action(const QString &objectName) const
{
    for (const std::unique_ptr<ActionBuilder> &builder : m_windowActions) {
        if (QAction *found = builder ? builder->named(objectName) : nullptr)
            return found;
    }
    return m_actions.value(objectName, nullptr);
}

void WindowActions::buildActions()
{
    ActionBuilder &leading = *m_windowActions[0];
    ActionBuilder &trailing = *m_windowActions[1];
    const QString panels = WindowText::tr("Panels");
    const QString theme = WindowText::tr("Theme");

    leading.add(QStringLiteral("app.newCatalog"), WindowText::tr("&New Catalog..."))
        .menu(menus::File)
        .global()
        .onTriggered([this] { m_catalog.newCatalog(); });
    // Kept in a member not only as a handle: placeWindowEntries() compares against it to put the
    // Open Recent submenu directly below.
    m_openCatalogAction = leading.add(QStringLiteral("app.openCatalog"), WindowText::tr("&Open Catalog..."))
                              .keys({"Ctrl+O"})
                              .menu(menus::File)
                              .global()
                              .onTriggered([this] { m_catalog.showOpenCatalogDialog(); });
    leading.addSeparator(menus::File);
    // Actions collected in m_catalogActions need an open catalog; updateActionStates() enables and
    // disables them together. New Catalog and Open Catalog stay out, since they are how one gets a
    // catalog.
    m_catalogActions << leading.add(QStringLiteral("app.import"), WindowText::tr("&Import Photos..."))
                            .keys({"Ctrl+Shift+I"})
                            .menu(menus::File)
                            .global()
                            .icon("import")
                            .onTriggered([this] { m_dialogs.showImportDialog({}); });
    m_catalogActions << leading.add(QStringLiteral("app.export"), WindowText::tr("&Export..."))
                            .keys({"Ctrl+Shift+E"})
                            .menu(menus::File)
                            .global()
                            .icon("export")
                            .onTriggered([this] { m_dialogs.showExportDialog(); });
    // Not part of m_catalogActions because an open catalog is not enough: it also needs settings
    // from an earlier export. It also marks the place of the Export with Preset submenu.
    m_exportPreviousAction = leading.add(QStringLiteral("app.exportPrevious"), WindowText::tr("Export with &Previous"))
                                 .keys({"Ctrl+Alt+Shift+E"})
                                 .menu(menus::File)
                                 .global()
                                 .onTriggered([this] { m_dialogs.exportWithPrevious(); });
    leading.addSeparator(menus::File);
    m_catalogActions << leading.add(QStringLiteral("app.catalogSettings"), WindowText::tr("Catalog &Settings..."))
                            .keys({"Ctrl+Alt+,"})
                            .menu(menus::File)
                            .global()
                            .onTriggered([this] { m_dialogs.showCatalogSettings(); });
    m_catalogActions << leading.add(QStringLiteral("app.optimizeCatalog"), WindowText::tr("Optimise Catalog"))
                            .menu(menus::File)
                            .global()
                            .onTriggered([this] { m_catalog.optimiseCatalog(); });
    m_catalogActions << leading.add(QStringLiteral("app.backupCatalog"), WindowText::tr("Back Up Catalog Now"))
                            .menu(menus::File)
                            .global()
                            .onTriggered([this] { m_catalog.backupCatalogNow(); });
    trailing.addSeparator(menus::File);
    trailing.add(QStringLiteral("app.exit"), WindowText::tr("E&xit"))
        .keys({"Ctrl+Q"})
        .menu(menus::File)
        .global()
        .onTriggered([this] { m_window.close(); });

    m_undoAction = leading.add(QStringLiteral("app.undo"), WindowText::tr("&Undo"))
                       .keys({"Ctrl+Z"})
                       .menu(menus::Edit)
                       .global()
                       .icon("undo")
                       .onTriggered([this] { undo(); });
    // Both key sequences are defaults. Once the user stores a shortcut of their own, the registry
    // replaces the whole list with that one.
    m_redoAction = leading.add(QStringLiteral("app.redo"), WindowText::tr("&Redo"))
                       .keys({"Ctrl+Y", "Ctrl+Shift+Z"})
                       .menu(menus::Edit)
                       .global()
                       .icon("redo")
                       .onTriggered([this] { redo(); });
    // Both builders add a separator here so that module entries in between are set off on both
    // sides. Without any such entries, addSeparatorIfNeeded() lets only one through.
    leading.addSeparator(menus::Edit);
    trailing.addSeparator(menus::Edit);
    trailing.add(QStringLiteral("app.preferences"), WindowText::tr("Pre&ferences..."))
        .keys({"Ctrl+,"})
        .menu(menus::Edit)
        .global()
        .icon("settings")
        .onTriggered([this] { m_dialogs.showPreferences(); });
    trailing.add(QStringLiteral("app.shortcuts"), WindowText::tr("&Keyboard Shortcuts..."))
        .menu(menus::Edit)
        .global()
        .onTriggered([this] { m_dialogs.showShortcutEditor(); });

    trailing.addSeparator(menus::View);
    const QString panelTexts[4] = {WindowText::tr("Show &Top Bar"), WindowText::tr("Show &Filmstrip"),
                                   WindowText::tr("Show &Left Panels"), WindowText::tr("Show &Right Panels")};
    const char *const panelKeys[4] = {"F5", "F6", "F7", "F8"};
    // The names, texts and keys are parallel arrays read with the same panelIndex(), so they must
    // keep one order: index 1 is app.toggleFilmstrip, "Show &Filmstrip" and F6. The handler flips
    // the layout's state instead of reading the action's check mark, which syncPanelActions() sets
    // afterwards.
    for (WindowPanel panel : kWindowPanels) {
        const std::size_t at = panelIndex(panel);
        m_panelActions[at] =
            trailing.add(QLatin1String(kPanelActions[at]), panelTexts[at])
                .keys({panelKeys[at]})
                .menu(menus::View, panels)
                .global()
                .checkable(true)
                .onTriggered([this, panel] { m_layout.setPanelExpanded(panel, !m_layout.isPanelExpanded(panel)); });
    }
    trailing.add(QStringLiteral("app.toggleSides"), WindowText::tr("Toggle &Side Panels"))
        .keys({"Tab"})
        .menu(menus::View, panels)
        .global()
        .onTriggered([this] { m_layout.toggleSidePanels(); });
    trailing.add(QStringLiteral("app.toggleAll"), WindowText::tr("Toggle &All Panels"))
        .keys({"Shift+Tab"})
        .menu(menus::View, panels)
        .global()
        .onTriggered([this] { m_layout.toggleAllPanels(); });
    m_toolbarAction = trailing.add(QStringLiteral("app.toggleToolbar"), WindowText::tr("Show Tool&bar"))
                          .keys({"T"})
                          .menu(menus::View)
                          .global()
                          .checkable(true)
                          .onTriggered([this] { m_layout.setToolbarVisible(!m_layout.isToolbarVisible()); });
    trailing.addSeparator(menus::View);
    m_fullScreenAction = trailing.add(QStringLiteral("app.fullScreen"), WindowText::tr("&Full Screen"))
                             .keys({"F"})
                             .menu(menus::View)
                             .global()
                             .checkable(false)
                             .icon("fullscreen")
                             .onTriggered([this] { m_layout.toggleFullScreen(); });
    m_lightsOutAction = trailing.add(QStringLiteral("app.lightsOut"), WindowText::tr("Lights &Out"))
                            .keys({"L"})
                            .menu(menus::View)
                            .global()
                            .checkable(false)
                            .icon("lights-out")
                            .onTriggered([this] { m_layout.cycleLightsOut(); });
    trailing.addSeparator(menus::View);
    // Any value other than "light" counts as dark, the same rule checkTheme() uses, so exactly one
    // of the two actions is given true.
    const bool light = m_preferences.theme == QLatin1String("light");
    // The exclusive group unchecks the other theme when one is checked. That is why checkTheme()
    // needs to touch only a single action.
    auto *themes = new QActionGroup(&m_window);
    themes->setExclusive(true);
    m_themeDarkAction = trailing.add(QStringLiteral("app.themeDark"), WindowText::tr("&Dark"))
                            .menu(menus::View, theme)
                            .global()
                            .checkable(!light)
                            .onTriggered([this] { Q_EMIT themeRequested(QStringLiteral("dark")); });
    m_themeLightAction = trailing.add(QStringLiteral("app.themeLight"), WindowText::tr("&Light"))
                             .menu(menus::View, theme)
                             .global()
                             .checkable(light)
                             .onTriggered([this] { Q_EMIT themeRequested(QStringLiteral("light")); });
    themes->addAction(m_themeDarkAction);
    themes->addAction(m_themeLightAction);

    // One switch action is appended per module in list order, so m_moduleActions and m_modules
    // share indexes; syncModuleSwitchActions() depends on that. Keys count from one: the module at
    // index 0 gets Ctrl+Alt+1. The develop module also answers to D. The handler captures the id
    // by value because it outlives the loop.
    for (int i = 0; i < m_modules.size(); ++i) {
        IModule *module = m_modules.at(i);
        const QString id = module->id();
        const QString digit = QStringLiteral("Ctrl+Alt+%1").arg(i + 1);
        m_moduleActions << leading.add(QStringLiteral("app.module.") + id, module->title())
                               .keys(id == QLatin1String("develop") ? QStringList{digit, QStringLiteral("D")}
                                                                    : QStringList{digit})
                               .menu(menus::Window)
                               .global()
                               .onTriggered([this, id] { Q_EMIT moduleRequested(id); });
    }
    leading.addSeparator(menus::Window);
    leading.add(QStringLiteral("app.previousModule"), WindowText::tr("Go Back to &Previous Module"))
        .keys({"Ctrl+Alt+Up"})
        .menu(menus::Window)
        .global()
        .onTriggered([this] { Q_EMIT previousModuleRequested(); });

    leading.add(QStringLiteral("app.documentation"), WindowText::tr("&Documentation"))
        .keys({"F1"})
        .menu(menus::Help)
        .global()
        .onTriggered([this] { m_dialogs.openExternalUrl(QUrl(QLatin1String(kManualUrl))); });
    // Opens the same dialog as app.shortcuts but needs its own object name, since the registry
    // ignores a repeated id.
    leading.add(QStringLiteral("app.shortcutList"), WindowText::tr("&Keyboard Shortcuts"))
        .keys({"Ctrl+/"})
        .menu(menus::Help)
        .global()
        .onTriggered([this] { m_dialogs.showShortcutEditor(); });
    leading.addSeparator(menus::Help);
    leading.add(QStringLiteral("app.checkUpdates"), WindowText::tr("Check for &Updates..."))
        .menu(menus::Help)
        .global()
        .onTriggered([this] { m_updates.checkForUpdatesNow(); });
    leading.addSeparator(menus::Help);
    leading.add(QStringLiteral("app.about"), WindowText::tr("&About Pelkamor Orlenta"))
        .menu(menus::Help)
        .global()
        .onTriggered([this] { m_dialogs.showAbout(); });

    // Panels can also be collapsed without these actions, so the check marks are synced from the
    // panels' own signal. The layout's panels must therefore exist before build() is called.
    for (WindowPanel panel : kWindowPanels) {
        connect(m_layout.panel(panel), &CollapsibleSidebar::collapsedChanged, this, [this] { syncPanelActions(); });
    }
}

// Titles are compared without ampersands, so a module's "&Panels" lands in the window's "Panels"
// instead of making a second submenu. The first caller's spelling is the one shown.
QMenu *WindowActions::findOrCreateSubmenu(QMenu *menu, const QString &title)
{
    const QString wanted = plain(title);
    for (QAction *entry : menu->actions()) {
        if (entry->menu() && plain(entry->menu()->title()) == wanted)
            return entry->menu();
    }
    return menu->addMenu(title);
}

// Skips the separator at the top of a menu and after another separator. Callers can thus ask for
// one freely, even when the entries around it turn out to be absent.
void WindowActions::addSeparatorIfNeeded(QMenu *menu)
{
    const QList<QAction *> entries = menu->actions();
    if (!entries.isEmpty() && !entries.last()->isSeparator())
        menu->addSeparator();
}

void WindowActions::placeAction(QMenu *menu, const QString &plainTitle, const QString &submenu, QAction *placed,
                                const QString &scope)
{
    QMenu *target = submenu.isEmpty() ? menu : findOrCreateSubmenu(menu, submenu);
    target->addAction(placed);
    // Adding the action to the window as well keeps its shortcut working while the menu bar is
    // hidden; an action that sits only in a menu of a hidden bar would not react to its keys.
    m_window.addAction(placed);
    // Registering here, in the order of placement, makes the registry's entries follow the menus
    // from left to right and top to bottom.
    m_registry.registerAction(placed, scope, menuPath(plainTitle, submenu, placed));
}

// Places the window's own entries of one builder for one menu; placement is used directly as the
// index, so it must be 0 or 1.
void WindowActions::placeWindowEntries(QMenu *menu, const QString &plainTitle, int placement)
{
    for (const MenuContribution &entry : m_windowActions[placement]->contributions()) {
        if (entry.menu != plainTitle)
            continue;
        // An entry without an action stands for a separator.
        if (!entry.action) {
            addSeparatorIfNeeded(menu);
            continue;
        }
        // The empty scope marks the action as active everywhere, so its keys clash with those of
        // every module.
        placeAction(menu, plainTitle, entry.submenu, entry.action, QString());
        if (entry.action == m_openCatalogAction) {
            m_recentMenu = menu->addMenu(WindowText::tr("Open &Recent"));
            m_recentMenu->setObjectName(QStringLiteral("menu.recent"));
            // The submenu is filled each time it is about to open, so it shows the list as it is
            // then and nothing has to keep it up to date in between.
            connect(m_recentMenu, &QMenu::aboutToShow, this, [this] { fillRecentMenu(); });
        } else if (entry.action == m_exportPreviousAction) {
            m_exportPresetMenu = menu->addMenu(WindowText::tr("Export with Prese&t"));
            m_exportPresetMenu->setObjectName(QStringLiteral("menu.exportPreset"));
            connect(m_exportPresetMenu, &QMenu::aboutToShow, this, [this] { fillExportPresetMenu(); });
        }
    }
}

void WindowActions::buildMenus()
{
    const QList<IModule *> &modules = m_modules;
    QMenuBar *bar = m_window.menuBar();
    // Keeps the bar inside the window on platforms that would otherwise move it to a system-wide
    // one.
    bar->setNativeMenuBar(false);
    // The registry is emptied first because it ignores ids it already holds; entries from an
    // earlier build would keep their old place and scope.
    m_registry.clear();
    qDeleteAll(m_moduleGroups);
    m_moduleGroups.clear();
    // Every module starts held back; its switch enables its group.
    for (int i = 0; i < modules.size(); ++i) {
        auto *group = new QActionGroup(&m_window);
        // The group serves only to enable and disable a module's actions together. The default
        // policy would be exclusive and would let just one checkable action of the module stay
        // checked.
        group->setExclusionPolicy(QActionGroup::ExclusionPolicy::None);
        group->setEnabled(false);
        m_moduleGroups.append(group);
    }

    // Each module is asked once and the lists are kept, since the loops below go through them
    // again for every menu title.
    QList<QList<MenuContribution>> contributions;
    for (IModule *module : std::as_const(modules))
        contributions.append(module->menuContributions());

    QStringList titles = standardMenuOrder();
    for (const QList<MenuContribution> &list : std::as_const(contributions)) {
        // Menus that only modules name are added in the order they first appear, after the
        // standard ones. Window and Help are skipped here because they follow right after the
        // loop; otherwise they would be listed twice.
        for (const MenuContribution &contribution : list) {
            const QString title = plain(contribution.menu);
            if (!title.isEmpty() && !titles.contains(title) && title != menus::Window && title != menus::Help)
                titles << title;
        }
    }
    titles << menus::Window << menus::Help;

    for (const QString &title : std::as_const(titles)) {
        auto *menu = new QMenu(menuTitle(title), bar);
        menu->setObjectName(QStringLiteral("menu.") + title);
        placeWindowEntries(menu, title, 0);
        for (int m = 0; m < modules.size(); ++m) {
            bool first = true;
            for (const MenuContribution &contribution : std::as_const(contributions[m])) {
                if (plain(contribution.menu) != title)
                    continue;
                // Only a module's first entry in a menu asks for a separator, which sets each
                // module's block apart from what stands above it.
                if (first)
                    addSeparatorIfNeeded(menu);
                first = false;
                QMenu *target = contribution.submenu.isEmpty() ? menu
                                                               : findOrCreateSubmenu(menu, contribution.submenu);
                if (!contribution.action) {
                    addSeparatorIfNeeded(target);
                    continue;
                }
                QAction *placed = contribution.action;
                // An action whose "global" property is true stays out of the module's group, so
                // switching modules does not disable it, and it is registered with an empty scope.
                // Others are bound to their module's group and registered under its id, so two
                // modules may use the same keys.
                const bool global = placed->property("global").toBool();
                if (!global)
                    m_moduleGroups[m]->addAction(placed);
                placeAction(menu, title, contribution.submenu, placed,
                            global ? QString() : modules.at(m)->id());
                if (!placed->objectName().isEmpty())
                    m_actions.insert(placed->objectName(), placed);
            }
        }
        placeWindowEntries(menu, title, 1);
        // A separator can end up last when nothing followed it, so trailing ones are taken off. A
        // menu that held only separators is empty after this and is dropped instead of being
        // shown.
        while (!menu->actions().isEmpty() && menu->actions().last()->isSeparator())
            menu->removeAction(menu->actions().last());
        if (menu->actions().isEmpty()) {
            delete menu;
            continue;
        }
        bar->addMenu(menu);
        m_menus.insert(title, menu);
    }
}

// An index outside the list is ignored, which includes every index before build(). Enabling the
// group leaves alone an action that was disabled explicitly, so a module's own disabled states
// survive a switch.
void WindowActions::setModuleActionsEnabled(int moduleIndex, bool active)
{
    if (moduleIndex < 0 || moduleIndex >= m_moduleGroups.size())
        return;
    m_moduleGroups[moduleIndex]->setEnabled(active);
}

void WindowActions::syncModuleSwitchActions(const IModule *current)
{
    for (int i = 0; i < m_moduleActions.size(); ++i) {
        QAction *switcher = m_moduleActions.at(i);
        // The switch actions are built without a check mark and become checkable at the first
        // sync. Every one is set on each call, so a click on the current module cannot leave its
        // mark off; a null current clears them all.
        switcher->setCheckable(true);
        switcher->setChecked(m_modules.at(i) == current);
    }
}

void WindowActions::checkTheme(const QString &theme)
{
    setChecked(theme == QLatin1String("light") ? m_themeLightAction : m_themeDarkAction, true);
}

void WindowActions::syncPanelActions()
{
    for (WindowPanel panel : kWindowPanels)
        setChecked(m_panelActions[panelIndex(panel)], m_layout.isPanelExpanded(panel));
}

void WindowActions::fillRecentMenu()
{
    if (!m_recentMenu)
        return;
    m_recentMenu->clear();
    const QStringList recent = pk::services::Workspace::recentCatalogs();
    // The path stays empty when no catalog is open, and the test below then ticks nothing.
    const QString open = m_catalog.workspace() ? m_catalog.workspace()->catalogPath() : QString();
    for (const QString &path : recent) {
        QAction *item = m_recentMenu->addAction(escapeMnemonics(QDir::toNativeSeparators(path)));
        item->setCheckable(true);
        // QFileInfo compares the files' locations rather than the text, so different spellings of
        // one path still match.
        item->setChecked(!open.isEmpty() && QFileInfo(open) == QFileInfo(path));
        // The path is captured by value because the list it comes from is gone when the user
        // clicks.
        connect(item, &QAction::triggered, this, [this, path] { m_catalog.openPaths({path}); });
    }
    // A disabled line tells the user why the menu is empty.
    if (recent.isEmpty())
        m_recentMenu->addAction(WindowText::tr("No recent catalogs"))->setEnabled(false);
}

void WindowActions::fillExportPresetMenu()
{
    if (!m_exportPresetMenu)
        return;
    m_exportPresetMenu->clear();
    pk::services::Workspace *workspace = m_catalog.workspace();
    if (!workspace) {
        m_exportPresetMenu->addAction(WindowText::tr("Open a catalog first"))->setEnabled(false);
        return;
    }
    QString header;
    // A heading is added only when it differs from the previous preset's: two built-in presets
    // followed by one in group A give two headings. Presets of one group must therefore be next to
    // each other in the store, or their heading appears again. Presets without a group at the very
    // start get none, as header starts empty.
    for (const pk::services::Preset &preset : workspace->presetStore()->exportPresets()->presets()) {
        const QString next = preset.builtin ? WindowText::tr("Built-in") : preset.group;
        if (next != header)
            m_exportPresetMenu->addSection(escapeMnemonics(next));
        header = next;
        const QString id = preset.id;
        connect(m_exportPresetMenu->addAction(escapeMnemonics(preset.name)), &QAction::triggered, this,
                [this, id] { m_dialogs.exportWithPreset(id); });
    }
}

void WindowActions::updateActionStates()
{
    pk::services::Workspace *workspace = m_catalog.workspace();
    const bool open = workspace != nullptr;
    for (QAction *catalogAction : std::as_const(m_catalogActions))
        catalogAction->setEnabled(open);
    // The tests run from left to right, so the workspace is used only when there is one.
    if (m_exportPreviousAction)
        m_exportPreviousAction->setEnabled(open && workspace->exportService()
                                           && pk::services::ExportService::hasPreviousSettings());
    if (m_exportPresetMenu)
        m_exportPresetMenu->setEnabled(open);
}

void WindowActions::updateUndoRedoActions()
{
    if (!m_undoAction || !m_redoAction)
        return;
    // Without an open catalog there is no stack, and both actions then go back to their plain text
    // and are disabled.
    pk::catalog::UndoStack *stack = m_catalog.workspace() ? m_catalog.workspace()->catalog()->undoStack() : nullptr;
    const bool canUndo = stack && stack->canUndo();
    const bool canRedo = stack && stack->canRedo();
    m_undoAction->setEnabled(canUndo);
    // The step's name is added to the entry, so an undo text of "Rating" gives "&Undo Rating". It
    // is escaped because an ampersand in it would be read as a mnemonic.
    m_undoAction->setText(canUndo ? WindowText::tr("&Undo %1").arg(escapeMnemonics(stack->undoText()))
                                  : WindowText::tr("&Undo"));
    m_redoAction->setEnabled(canRedo);
    m_redoAction->setText(canRedo ? WindowText::tr("&Redo %1").arg(escapeMnemonics(stack->redoText()))
                                  : WindowText::tr("&Redo"));
}

void WindowActions::undo()
{
    pk::catalog::UndoStack *stack = m_catalog.workspace() ? m_catalog.workspace()->catalog()->undoStack() : nullptr;
    // Checked again here because the call can come from somewhere other than the enabled menu
    // entry.
    if (!stack || !stack->canUndo())
        return;
    // The text is read before the step runs; afterwards the stack would name the step before it.
    // The toast appears only when undo() reports success.
    const QString text = stack->undoText();
    if (stack->undo())
        Q_EMIT toastRequested(WindowText::tr("Undo %1").arg(text));
}

void WindowActions::redo()
{
    pk::catalog::UndoStack *stack = m_catalog.workspace() ? m_catalog.workspace()->catalog()->undoStack() : nullptr;
    if (!stack || !stack->canRedo())
        return;
    // As in undo(), the name has to be taken first, since a successful redo() moves the stack on
    // to the next step.
    const QString text = stack->redoText();
    if (stack->redo())
        Q_EMIT toastRequested(WindowText::tr("Redo %1").arg(text));
}

} // namespace pk::ui
