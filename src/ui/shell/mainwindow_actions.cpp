// The main window's actions and menus: the table of its own actions, the
// menu bar merged from them and the modules' contributions, the catalog- and
// module-bound enabled states, the two submenus filled when they open, full
// screen and lights out.
#include "ui/shell/mainwindow.h"

#include "ui/shell/lightsoutoverlay.h"
#include "ui/shell/mainwindow_p.h"
#include "ui/shell/shortcutregistry.h"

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
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>

namespace pk::ui {

namespace {

const char *const kManualUrl = "https://www.pelkamor.com/Apps/orlenta/manual";
// The panels' toggle actions, by WindowPanel.
const char *const kPanelActions[4] = {"app.toggleTop", "app.toggleFilmstrip", "app.toggleLeft", "app.toggleRight"};

// Works on its own copy, since remove edits in place. Titles are compared after this step, so
// "P&rint" and "Print" name the same menu wherever the mnemonic was put.
QString plain(QString text)
{
    return text.remove(QLatin1Char('&'));
}

// Builds the location text handed to the shortcut registry in placeAction. "View", "Panels" and an
// action "Show &Top Bar" give "View > Panels > Show Top Bar"; an empty submenu drops the middle
// part.
QString menuPath(const QString &plainTitle, const QString &submenu, const QAction *action)
{
    QStringList parts{plainTitle};
    if (!submenu.isEmpty())
        parts << plain(submenu);
    parts << plain(action->text());
    return parts.join(QStringLiteral(" > "));
}

} // namespace

// Window and Help are left out on purpose: buildMenus appends them after the titles that modules
// bring along, so they stay last on the bar.
const QStringList &standardMenuOrder()
{
    static const QStringList order{menus::File,     menus::Edit,    menus::Library,  menus::Photo,
                                   menus::Metadata, menus::Develop, menus::Settings, menus::Print,
                                   menus::Play,     menus::Tools,   menus::View};
    return order;
}

// A title without an entry is returned unchanged, so a menu introduced by a module appears without
// a mnemonic. The letters in the table are distinct, which is why Print uses R and Play uses A
// beside Photo's P; a new entry needs a free letter.
QString menuTitle(const QString &plainTitle)
{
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

// Has to run before registerAction, addMenuSeparator, buildActions and buildMenus, which use the
// registry or the builders without a null check. Builder 0 collects the entries placed before the
// modules' contributions, builder 1 those placed after them.
void MainWindow::createShortcutRegistry()
{
    d->registry = new ShortcutRegistry(this);
    d->windowActions[0] = std::make_unique<ActionBuilder>(this);
    d->windowActions[1] = std::make_unique<ActionBuilder>(this);
}

ShortcutRegistry *MainWindow::shortcutRegistry() const
{
    return d->registry;
}

// Any placement other than 0 counts as trailing. The call just files the action with its builder;
// the entry reaches a menu when buildMenus reads that builder's contributions, so register before
// the menus are built.
QAction *MainWindow::registerAction(const QString &menu, const QString &objectName, const QString &text,
                                    const QKeySequence &shortcut, const ActionHandler &handler, int placement,
                                    const QString &submenu)
{
    return d->windowActions[placement == 0 ? 0 : 1]
        ->add(objectName, text)
        .keys(QList<QKeySequence>{shortcut})
        .menu(menu, submenu)
        .onTriggered(handler)
        .global();
}

void MainWindow::addMenuSeparator(const QString &menu, int placement)
{
    d->windowActions[placement == 0 ? 0 : 1]->addSeparator(menu);
}

// The window's builders are asked first, so a window action hides a module action of the same
// object name. Module actions are found once buildMenus has filed them in d->actions. The null
// test on the builder allows a lookup before createShortcutRegistry.
QAction *MainWindow::action(const QString &objectName) const
{
    for (const std::unique_ptr<ActionBuilder> &builder : d->windowActions) {
        if (QAction *found = builder ? builder->named(objectName) : nullptr)
            return found;
    }
    return d->actions.value(objectName, nullptr);
}

// Declares the window's actions without touching the menu bar. Entries of one builder appear in a
// menu in the order they are added here, so moving a statement moves the entry. The modules and
// the panels must already exist, because the loops below read them.
void MainWindow::buildActions()
{
    ActionBuilder &leading = *d->windowActions[0];
    ActionBuilder &trailing = *d->windowActions[1];
    const QString panels = tr("Panels");
    const QString theme = tr("Theme");

    leading.add(QStringLiteral("app.newCatalog"), tr("&New Catalog...")).menu(menus::File).global().onTriggered([this] {
        newCatalog();
    });
    leading.add(QStringLiteral("app.openCatalog"), tr("&Open Catalog..."))
        .keys({"Ctrl+O"})
        .menu(menus::File)
        .global()
        .onTriggered([this] { showOpenCatalogDialog(); });
    leading.addSeparator(menus::File);
    leading.add(QStringLiteral("app.import"), tr("&Import Photos..."))
        .keys({"Ctrl+Shift+I"})
        .menu(menus::File)
        .global()
        .icon("import")
        .onTriggered([this] { showImportDialog({}); });
    leading.add(QStringLiteral("app.export"), tr("&Export..."))
        .keys({"Ctrl+Shift+E"})
        .menu(menus::File)
        .global()
        .icon("export")
        .onTriggered([this] { showExportDialog(); });
    leading.add(QStringLiteral("app.exportPrevious"), tr("Export with &Previous"))
        .keys({"Ctrl+Alt+Shift+E"})
        .menu(menus::File)
        .global()
        .onTriggered([this] { exportWithPrevious(); });
    leading.addSeparator(menus::File);
    leading.add(QStringLiteral("app.catalogSettings"), tr("Catalog &Settings..."))
        .keys({"Ctrl+Alt+,"})
        .menu(menus::File)
        .global()
        .onTriggered([this] { showCatalogSettings(); });
    leading.add(QStringLiteral("app.optimizeCatalog"), tr("Optimise Catalog"))
        .menu(menus::File)
        .global()
        .onTriggered([this] { optimiseCatalog(); });
    leading.add(QStringLiteral("app.backupCatalog"), tr("Back Up Catalog Now"))
        .menu(menus::File)
        .global()
        .onTriggered([this] { backupCatalogNow(); });
    trailing.addSeparator(menus::File);
    // Exit closes the window instead of quitting the application directly, so it passes through
    // closeEvent and the questions asked there.
    trailing.add(QStringLiteral("app.exit"), tr("E&xit")).keys({"Ctrl+Q"}).menu(menus::File).global().onTriggered([this] {
        close();
    });

    d->undoAction = leading.add(QStringLiteral("app.undo"), tr("&Undo"))
                        .keys({"Ctrl+Z"})
                        .menu(menus::Edit)
                        .global()
                        .icon("undo")
                        .onTriggered([this] { undo(); });
    d->redoAction = leading.add(QStringLiteral("app.redo"), tr("&Redo"))
                        .keys({"Ctrl+Y", "Ctrl+Shift+Z"})
                        .menu(menus::Edit)
                        .global()
                        .icon("redo")
                        .onTriggered([this] { redo(); });
    leading.addSeparator(menus::Edit);
    // The leading entries of Edit end with a separator too. When no module adds to this menu the
    // two requests meet, and addSeparatorIfNeeded keeps one line.
    trailing.addSeparator(menus::Edit);
    trailing.add(QStringLiteral("app.preferences"), tr("Pre&ferences..."))
        .keys({"Ctrl+,"})
        .menu(menus::Edit)
        .global()
        .icon("settings")
        .onTriggered([this] { showPreferences(); });
    trailing.add(QStringLiteral("app.shortcuts"), tr("&Keyboard Shortcuts..."))
        .menu(menus::Edit)
        .global()
        .onTriggered([this] { showShortcutEditor(); });

    trailing.addSeparator(menus::View);
    const QString panelTexts[4] = {tr("Show &Top Bar"), tr("Show &Filmstrip"), tr("Show &Left Panels"),
                                   tr("Show &Right Panels")};
    const char *const panelKeys[4] = {"F5", "F6", "F7", "F8"};
    for (WindowPanel panel : kWindowPanels) {
        const std::size_t at = panelIndex(panel);
        trailing.add(QLatin1String(kPanelActions[at]), panelTexts[at])
            .keys({panelKeys[at]})
            .menu(menus::View, panels)
            .global()
            .checkable(true)
            .onTriggered([this, panel] { setPanelExpanded(panel, !isPanelExpanded(panel)); });
    }
    trailing.add(QStringLiteral("app.toggleSides"), tr("Toggle &Side Panels"))
        .keys({"Tab"})
        .menu(menus::View, panels)
        .global()
        .onTriggered([this] { toggleSidePanels(); });
    trailing.add(QStringLiteral("app.toggleAll"), tr("Toggle &All Panels"))
        .keys({"Shift+Tab"})
        .menu(menus::View, panels)
        .global()
        .onTriggered([this] { toggleAllPanels(); });
    trailing.add(QStringLiteral("app.toggleToolbar"), tr("Show Tool&bar"))
        .keys({"T"})
        .menu(menus::View)
        .global()
        .checkable(true)
        .onTriggered([this] { setToolbarVisible(!d->toolbarVisible); });
    trailing.addSeparator(menus::View);
    trailing.add(QStringLiteral("app.fullScreen"), tr("&Full Screen"))
        .keys({"F"})
        .menu(menus::View)
        .global()
        .checkable(false)
        .icon("fullscreen")
        .onTriggered([this] { toggleFullScreen(); });
    trailing.add(QStringLiteral("app.lightsOut"), tr("Lights &Out"))
        .keys({"L"})
        .menu(menus::View)
        .global()
        .checkable(false)
        .icon("lights-out")
        .onTriggered([this] { cycleLightsOut(); });
    trailing.addSeparator(menus::View);
    // Any stored value other than "light", an empty one included, counts as dark for these two
    // entries.
    const bool light = d->preferences.theme == QLatin1String("light");
    auto *themes = new QActionGroup(this);
    // Exclusive, so choosing one theme unticks the other and a click on the ticked one leaves it
    // ticked.
    themes->setExclusive(true);
    themes->addAction(trailing.add(QStringLiteral("app.themeDark"), tr("&Dark"))
                          .menu(menus::View, theme)
                          .global()
                          .checkable(!light)
                          .onTriggered([this] { applyTheme(QStringLiteral("dark")); }));
    themes->addAction(trailing.add(QStringLiteral("app.themeLight"), tr("&Light"))
                          .menu(menus::View, theme)
                          .global()
                          .checkable(light)
                          .onTriggered([this] { applyTheme(QStringLiteral("light")); }));

    for (int i = 0; i < d->modules.size(); ++i) {
        IModule *module = d->modules.at(i);
        const QString id = module->id();
        // The digit follows the module's position, not its id: the first module gets Ctrl+Alt+1,
        // the second Ctrl+Alt+2. Reordering the module table therefore moves these default
        // shortcuts.
        const QString digit = QStringLiteral("Ctrl+Alt+%1").arg(i + 1);
        leading.add(QStringLiteral("app.module.") + id, module->title())
            .keys(id == QLatin1String("develop") ? QStringList{digit, QStringLiteral("D")} : QStringList{digit})
            .menu(menus::Window)
            .global()
            .onTriggered([this, id] { switchModule(id); });
    }
    leading.addSeparator(menus::Window);
    leading.add(QStringLiteral("app.previousModule"), tr("Go Back to &Previous Module"))
        .keys({"Ctrl+Alt+Up"})
        .menu(menus::Window)
        .global()
        .onTriggered([this] { switchToPreviousModule(); });

    leading.add(QStringLiteral("app.documentation"), tr("&Documentation"))
        .keys({"F1"})
        .menu(menus::Help)
        .global()
        .onTriggered([this] { openExternalUrl(QUrl(QLatin1String(kManualUrl))); });
    leading.add(QStringLiteral("app.shortcutList"), tr("&Keyboard Shortcuts"))
        .keys({"Ctrl+/"})
        .menu(menus::Help)
        .global()
        .onTriggered([this] { showShortcutEditor(); });
    leading.addSeparator(menus::Help);
    leading.add(QStringLiteral("app.checkUpdates"), tr("Check for &Updates..."))
        .menu(menus::Help)
        .global()
        .onTriggered([this] { checkForUpdatesNow(); });
    leading.addSeparator(menus::Help);
    leading.add(QStringLiteral("app.about"), tr("&About Pelkamor Orlenta")).menu(menus::Help).global().onTriggered([this] {
        showAbout();
    });

    // The ticks follow the panels' own signal, so a panel collapsed by other means than its menu
    // entry updates its tick as well.
    for (CollapsibleSidebar *panel : d->panels)
        connect(panel, &CollapsibleSidebar::collapsedChanged, this, &MainWindow::syncPanelActions);
}

// Looks among the direct entries of this menu and compares titles without mnemonics, so "&Panels"
// from a module joins the window's "Panels" instead of making a second submenu. The title that
// came first stays on display.
QMenu *MainWindow::findOrCreateSubmenu(QMenu *menu, const QString &title)
{
    const QString wanted = plain(title);
    for (QAction *entry : menu->actions()) {
        if (entry->menu() && plain(entry->menu()->title()) == wanted)
            return entry->menu();
    }
    return menu->addMenu(title);
}

// Prevents a separator at the top of a menu and two in a row, so callers may ask for one freely. A
// separator left at the end is removed by buildMenus.
void MainWindow::addSeparatorIfNeeded(QMenu *menu)
{
    const QList<QAction *> entries = menu->actions();
    if (!entries.isEmpty() && !entries.last()->isSeparator())
        menu->addSeparator();
}

void MainWindow::placeAction(QMenu *menu, const QString &plainTitle, const QString &submenu, QAction *placed,
                             const QString &scope)
{
    QMenu *target = submenu.isEmpty() ? menu : findOrCreateSubmenu(menu, submenu);
    target->addAction(placed);
    // The action is added to the window as well as to the menu, which ties its shortcut to the
    // window. Without this the shortcut would hang on the menu bar alone, and the second full
    // screen stage hides that bar.
    addAction(placed);
    // An empty scope stands for an action that works in every module; otherwise the scope is the
    // id of the module that owns it.
    d->registry->registerAction(placed, scope, menuPath(plainTitle, submenu, placed));
}

// Window entries are matched by exact title, without removing mnemonics, so they have to be
// declared with the plain menu name. An entry without an action is a separator and goes into the
// menu itself, even if it names a submenu.
void MainWindow::placeWindowEntries(QMenu *menu, const QString &plainTitle, int placement)
{
    for (const MenuContribution &entry : d->windowActions[placement]->contributions()) {
        if (entry.menu != plainTitle)
            continue;
        if (!entry.action) {
            addSeparatorIfNeeded(menu);
            continue;
        }
        placeAction(menu, plainTitle, entry.submenu, entry.action, QString());
        const QString name = entry.action->objectName();
        // Two submenus are anchored to the entry they follow, recognised by object name. Renaming
        // either action without changing this test would lose its submenu. Both are filled on
        // aboutToShow, so they reflect the recent list and the presets at the moment they open.
        if (name == QLatin1String("app.openCatalog")) {
            d->recentMenu = menu->addMenu(tr("Open &Recent"));
            d->recentMenu->setObjectName(QStringLiteral("menu.recent"));
            connect(d->recentMenu, &QMenu::aboutToShow, this, &MainWindow::fillRecentMenu);
        } else if (name == QLatin1String("app.exportPrevious")) {
            d->exportPresetMenu = menu->addMenu(tr("Export with Prese&t"));
            d->exportPresetMenu->setObjectName(QStringLiteral("menu.exportPreset"));
            connect(d->exportPresetMenu, &QMenu::aboutToShow, this, &MainWindow::fillExportPresetMenu);
        }
    }
}

// Goes title by title: leading window entries, then each module's contributions in module order,
// then trailing window entries. The registry and the module groups are emptied first because
// placing the actions fills them again. buildActions has to come before this.
void MainWindow::buildMenus()
{
    QMenuBar *bar = menuBar();
    // Keeps the bar inside the window on platforms that have a shared system menu bar, so that
    // hiding it in full screen takes effect.
    bar->setNativeMenuBar(false);
    d->registry->clear();
    // Deleting a group releases its actions without deleting them, so the modules' actions survive
    // and can join the new groups.
    qDeleteAll(d->moduleGroups);
    d->moduleGroups.clear();
    // Every module starts held back; its switch enables its group.
    for (int i = 0; i < d->modules.size(); ++i) {
        auto *group = new QActionGroup(this);
        // The groups exist to enable and disable a module's actions together. The default policy
        // is exclusive and would turn a module's checkable actions into alternatives of one
        // another.
        group->setExclusionPolicy(QActionGroup::ExclusionPolicy::None);
        group->setEnabled(false);
        d->moduleGroups.append(group);
    }

    // Each module is asked once, and the list index matches d->modules and d->moduleGroups; the
    // loops below rely on that shared index.
    QList<QList<MenuContribution>> contributions;
    for (IModule *module : std::as_const(d->modules))
        contributions.append(module->menuContributions());

    QStringList titles = standardMenuOrder();
    for (const QList<MenuContribution> &list : std::as_const(contributions)) {
        for (const MenuContribution &contribution : list) {
            const QString title = plain(contribution.menu);
            // New titles join in the order the modules mention them. With 11 standard titles, a
            // module's own "&Slides" becomes the 12th, and Window and Help follow as 13th and
            // 14th. Those two are skipped here so they are not listed twice.
            if (!title.isEmpty() && !titles.contains(title) && title != menus::Window && title != menus::Help)
                titles << title;
        }
    }
    titles << menus::Window << menus::Help;

    for (const QString &title : std::as_const(titles)) {
        auto *menu = new QMenu(menuTitle(title), bar);
        menu->setObjectName(QStringLiteral("menu.") + title);
        placeWindowEntries(menu, title, 0);
        for (int m = 0; m < d->modules.size(); ++m) {
            bool first = true;
            for (const MenuContribution &contribution : std::as_const(contributions[m])) {
                if (plain(contribution.menu) != title)
                    continue;
                // Each module's block is set off by a separator, requested at its first entry for
                // this title, so a module that adds nothing here leaves no line behind.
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
                // An action without the "global" property reads as false and is bound to its
                // module: it joins the group that is enabled on a switch and is registered under
                // the module's id. A global action stays out of the group and remains usable in
                // every module.
                const bool global = placed->property("global").toBool();
                if (!global)
                    d->moduleGroups[m]->addAction(placed);
                placeAction(menu, title, contribution.submenu, placed,
                            global ? QString() : d->modules.at(m)->id());
                // Unnamed actions cannot be looked up through action(). If two modules use the
                // same object name, the one placed later replaces the earlier in the table.
                if (!placed->objectName().isEmpty())
                    d->actions.insert(placed->objectName(), placed);
            }
        }
        placeWindowEntries(menu, title, 1);
        // Removes separators that ended up last, for instance when a trailing separator had no
        // entry after it. A menu that held nothing else is then empty and is deleted, so the bar
        // shows no title without entries.
        while (!menu->actions().isEmpty() && menu->actions().last()->isSeparator())
            menu->removeAction(menu->actions().last());
        if (menu->actions().isEmpty()) {
            delete menu;
            continue;
        }
        bar->addMenu(menu);
        d->menus.insert(title, menu);
    }
}

// An index outside the groups is ignored. Enabling the group does not revive an action that was
// disabled on its own; Qt keeps that one disabled.
void MainWindow::setModuleActionsEnabled(int moduleIndex, bool active)
{
    if (moduleIndex < 0 || moduleIndex >= d->moduleGroups.size())
        return;
    d->moduleGroups[moduleIndex]->setEnabled(active);
}

// Has to run after d->current changes, or the tick stays on the old module. The actions are made
// checkable here first, because Qt ignores setChecked on an action that is not.
void MainWindow::syncModuleSwitchActions()
{
    for (IModule *module : std::as_const(d->modules)) {
        if (QAction *switcher = action(QStringLiteral("app.module.") + module->id())) {
            switcher->setCheckable(true);
            switcher->setChecked(module == d->current);
        }
    }
}

void MainWindow::syncPanelActions()
{
    for (WindowPanel panel : kWindowPanels) {
        // setChecked does not emit triggered, so updating the tick does not run the toggle handler
        // and cannot fold the panel again.
        if (QAction *toggle = action(QLatin1String(kPanelActions[panelIndex(panel)])))
            toggle->setChecked(isPanelExpanded(panel));
    }
}

void MainWindow::fillRecentMenu()
{
    if (!d->recentMenu)
        return;
    d->recentMenu->clear();
    const QStringList recent = pk::services::Workspace::recentCatalogs();
    const QString open = d->workspace ? d->workspace->catalogPath() : QString();
    for (const QString &path : recent) {
        // The shown text has native separators and escaped ampersands, so a folder named "A&B"
        // keeps its ampersand. The handler captures the original path, not this text.
        QAction *item = d->recentMenu->addAction(escapeMnemonics(QDir::toNativeSeparators(path)));
        item->setCheckable(true);
        // Comparing QFileInfo objects matches the files and not the spelling of their paths. The
        // empty test keeps every entry unticked while no catalog is open.
        item->setChecked(!open.isEmpty() && QFileInfo(open) == QFileInfo(path));
        connect(item, &QAction::triggered, this, [this, path] { openPaths({path}); });
    }
    if (recent.isEmpty())
        d->recentMenu->addAction(tr("No recent catalogs"))->setEnabled(false);
}

void MainWindow::fillExportPresetMenu()
{
    if (!d->exportPresetMenu)
        return;
    d->exportPresetMenu->clear();
    if (!d->workspace) {
        d->exportPresetMenu->addAction(tr("Open a catalog first"))->setEnabled(false);
        return;
    }
    QString header;
    for (const pk::services::Preset &preset : d->workspace->presetStore()->exportPresets()->presets()) {
        const QString next = preset.builtin ? tr("Built-in") : preset.group;
        // A heading is added whenever the group differs from that of the preset before, so presets
        // of one group must be neighbours. Groups Built-in, Built-in, Web give two headings; A, B,
        // A would give three.
        if (next != header)
            d->exportPresetMenu->addSection(escapeMnemonics(next));
        header = next;
        // The id is copied for the handler, so the entry does not depend on the preset object
        // after the menu is filled.
        const QString id = preset.id;
        connect(d->exportPresetMenu->addAction(escapeMnemonics(preset.name)), &QAction::triggered, this,
                [this, id] { exportWithPreset(id); });
    }
}

// Call it after a catalog is opened or released and after an export, since all three change what
// is possible. Exporting with the previous settings needs an open catalog, its export service and
// remembered settings; testing open first keeps the null workspace from being used.
void MainWindow::updateActionStates()
{
    const bool open = d->workspace != nullptr;
    for (const char *name : {"app.import", "app.export", "app.catalogSettings", "app.optimizeCatalog",
                             "app.backupCatalog"}) {
        if (QAction *catalogAction = action(QLatin1String(name)))
            catalogAction->setEnabled(open);
    }
    if (QAction *previous = action(QStringLiteral("app.exportPrevious")))
        previous->setEnabled(open && d->workspace->exportService()
                             && pk::services::ExportService::hasPreviousSettings());
    if (d->exportPresetMenu)
        d->exportPresetMenu->setEnabled(open);
}

void MainWindow::updateUndoRedoActions()
{
    if (!d->undoAction || !d->redoAction)
        return;
    pk::catalog::UndoStack *stack = d->workspace ? d->workspace->catalog()->undoStack() : nullptr;
    const bool canUndo = stack && stack->canUndo();
    const bool canRedo = stack && stack->canRedo();
    d->undoAction->setEnabled(canUndo);
    // The step's name goes into the entry, so "Rotate" gives "&Undo Rotate". It is escaped so that
    // an ampersand in the name is not taken for a mnemonic. The stack is read only when canUndo
    // holds, which implies it is not null.
    d->undoAction->setText(canUndo ? tr("&Undo %1").arg(escapeMnemonics(stack->undoText())) : tr("&Undo"));
    d->redoAction->setEnabled(canRedo);
    d->redoAction->setText(canRedo ? tr("&Redo %1").arg(escapeMnemonics(stack->redoText())) : tr("&Redo"));
}

void MainWindow::undo()
{
    pk::catalog::UndoStack *stack = d->workspace ? d->workspace->catalog()->undoStack() : nullptr;
    if (!stack || !stack->canUndo())
        return;
    // Read before undoing, because afterwards the stack names the next step. The toast appears
    // only when the undo succeeded.
    const QString text = stack->undoText();
    if (stack->undo())
        showToast(tr("Undo %1").arg(text));
}

void MainWindow::redo()
{
    pk::catalog::UndoStack *stack = d->workspace ? d->workspace->catalog()->undoStack() : nullptr;
    if (!stack || !stack->canRedo())
        return;
    // As in undo, the name is taken before the stack moves on.
    const QString text = stack->redoText();
    if (stack->redo())
        showToast(tr("Redo %1").arg(text));
}

// Each press moves one stage: 0 to 1 enters full screen, 1 to 2 also hides the panels, menu bar
// and status bar, and 2 to 0 restores them and leaves full screen.
void MainWindow::toggleFullScreen()
{
    if (d->fullScreenStage == 0) {
        d->fullScreenStage = 1;
        requestFullScreen(true);
    } else if (d->fullScreenStage == 1) {
        for (WindowPanel panel : kWindowPanels) {
            // Each panel's state is saved before that panel is collapsed; the other order would
            // save "collapsed" for all of them and leave nothing to restore.
            d->savedPanelStates[panelIndex(panel)] = isPanelExpanded(panel);
            setPanelExpanded(panel, false);
        }
        d->savedPanelStatesValid = true;
        // isHidden tells whether the bar itself was hidden, regardless of whether the window is on
        // screen. A menu bar the user had already hidden thus stays hidden on the way back.
        d->menuBarWasVisible = !menuBar()->isHidden();
        menuBar()->hide();
        statusBar()->hide();
        d->fullScreenStage = 2;
    } else {
        if (d->savedPanelStatesValid) {
            for (WindowPanel panel : kWindowPanels)
                setPanelExpanded(panel, d->savedPanelStates[panelIndex(panel)]);
        }
        d->savedPanelStatesValid = false;
        if (d->menuBarWasVisible)
            menuBar()->show();
        statusBar()->show();
        d->fullScreenStage = 0;
        requestFullScreen(false);
    }
    // The tick is set from the stage because the action flips itself on each press: going from
    // stage 1 to 2 it would untick although the window is still full screen.
    if (QAction *fullScreen = action(QStringLiteral("app.fullScreen")))
        fullScreen->setChecked(d->fullScreenStage != 0);
    updateLightsOut();
}

// Asks for the change and then waits, since the window manager decides when or whether it happens.
// Only the maximised bit is remembered from the state before.
void MainWindow::requestFullScreen(bool on)
{
    Qt::WindowStates state = windowState();
    if (on) {
        d->stateBeforeFullScreen = state & Qt::WindowMaximized;
        state |= Qt::WindowFullScreen;
    } else {
        // A window manager may drop "maximised" on the way into full screen;
        // the window returns to the state it had before.
        state = (state & ~(Qt::WindowFullScreen | Qt::WindowMaximized)) | d->stateBeforeFullScreen;
    }
    // Setting the state sends a change event before the call returns; the flag marks such events
    // as the window's own.
    d->settingWindowState = true;
    setWindowState(state);
    d->settingWindowState = false;
    d->fullScreenWanted = on;
    d->fullScreenPending = true;
    if (!d->fullScreenSettle) {
        d->fullScreenSettle = new QTimer(this);
        d->fullScreenSettle->setSingleShot(true);
        // Window managers report within a few milliseconds; one that has not
        // reported the wanted state by then refused it.
        d->fullScreenSettle->setInterval(1000);
        connect(d->fullScreenSettle, &QTimer::timeout, this, [this] {
            d->fullScreenPending = false;
            followWindowState();
        });
    }
    // Starting a running timer begins its second anew, so two quick presses are judged once, after
    // the later one.
    d->fullScreenSettle->start();
}

// Brings the stage in line with the real window state when the two disagree, for instance after a
// refused request: stage 1 without full screen returns to 0. It changes no window state itself, so
// it cannot set off another request.
void MainWindow::followWindowState()
{
    const bool full = isFullScreen();
    if (d->fullScreenStage == 1 && !full)
        d->fullScreenStage = 0;
    else if (d->fullScreenStage == 0 && full)
        d->fullScreenStage = 1;
    else
        return; // Stage 2 keeps its hidden panels until the next press restores them.
    if (QAction *fullScreen = action(QStringLiteral("app.fullScreen")))
        fullScreen->setChecked(d->fullScreenStage != 0);
    updateLightsOut();
}

int MainWindow::fullScreenStage() const
{
    return d->fullScreenStage;
}

void MainWindow::cycleLightsOut()
{
    // The levels run 0, 1, 2 and back to 0, as (2 + 1) % 3 is 0.
    d->lightsOutLevel = (d->lightsOutLevel + 1) % 3;
    updateLightsOut();
    if (QAction *lightsOut = action(QStringLiteral("app.lightsOut")))
        lightsOut->setChecked(d->lightsOutLevel != 0);
}

int MainWindow::lightsOutLevel() const
{
    return d->lightsOutLevel;
}

void MainWindow::createLightsOutOverlay()
{
    d->overlay = new LightsOutOverlay(this);
}

// Needs calling whenever the current module, the filmstrip or the level changes, as the holes are
// worked out afresh each time. Before the overlay exists it does nothing.
void MainWindow::updateLightsOut()
{
    if (!d->overlay)
        return;
    QList<QWidget *> holes;
    if (d->current)
        holes << d->current->centerWidget();
    CollapsibleSidebar *strip = d->panel(WindowPanel::Filmstrip);
    // A hidden or collapsed filmstrip gets no hole, otherwise the overlay would leave a gap where
    // no photos are shown.
    if (d->filmstrip.widget && strip && !strip->isHidden() && !strip->isCollapsed())
        holes << d->filmstrip.widget;
    d->overlay->setHoles(holes);
    // Level 1 takes its opacity from the preference in percent, so 80 gives 0.8; level 2 covers
    // everything outside the holes completely.
    const double opacity = d->lightsOutLevel == 0 ? 0.0 : d->lightsOutLevel == 1 ? d->lightsOutDim / 100.0 : 1.0;
    d->overlay->setOpacity(opacity);
}

} // namespace pk::ui
