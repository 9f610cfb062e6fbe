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

QString plain(QString text)
{
    return text.remove(QLatin1Char('&'));
}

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
    static const QStringList order{
        QStringLiteral("File"),     QStringLiteral("Edit"),    QStringLiteral("Library"), QStringLiteral("Photo"),
        QStringLiteral("Metadata"), QStringLiteral("Develop"), QStringLiteral("Settings"), QStringLiteral("Print"),
        QStringLiteral("Play"),     QStringLiteral("Tools"),   QStringLiteral("View")};
    return order;
}

QString menuTitle(const QString &plainTitle)
{
    static const QHash<QString, QString> titles{
        {QStringLiteral("File"), QStringLiteral("&File")},         {QStringLiteral("Edit"), QStringLiteral("&Edit")},
        {QStringLiteral("Library"), QStringLiteral("&Library")},   {QStringLiteral("Photo"), QStringLiteral("&Photo")},
        {QStringLiteral("Metadata"), QStringLiteral("&Metadata")}, {QStringLiteral("Develop"), QStringLiteral("&Develop")},
        {QStringLiteral("Settings"), QStringLiteral("&Settings")}, {QStringLiteral("Print"), QStringLiteral("P&rint")},
        {QStringLiteral("Play"), QStringLiteral("Pl&ay")},         {QStringLiteral("Tools"), QStringLiteral("&Tools")},
        {QStringLiteral("View"), QStringLiteral("&View")},         {QStringLiteral("Window"), QStringLiteral("&Window")},
        {QStringLiteral("Help"), QStringLiteral("&Help")}};
    return titles.value(plainTitle, plainTitle);
}

void MainWindow::createShortcutRegistry()
{
    d->registry = new ShortcutRegistry(this);
}

ShortcutRegistry *MainWindow::shortcutRegistry() const
{
    return d->registry;
}

QAction *MainWindow::registerAction(const QString &menu, const QString &objectName, const QString &text,
                                    const QKeySequence &shortcut, const ActionHandler &handler, int placement,
                                    const QString &submenu)
{
    auto *created = new QAction(text, this);
    created->setObjectName(objectName);
    created->setProperty("global", true);
    if (!shortcut.isEmpty())
        created->setShortcut(shortcut);
    created->setShortcutContext(Qt::WindowShortcut);
    if (handler)
        connect(created, &QAction::triggered, this, [handler] { handler(); });
    d->menuEntries.append({menu, submenu, created, placement});
    d->actions.insert(objectName, created);
    return created;
}

void MainWindow::addMenuSeparator(const QString &menu, int placement)
{
    d->menuEntries.append({menu, QString(), nullptr, placement});
}

QAction *MainWindow::action(const QString &objectName) const
{
    return d->actions.value(objectName, nullptr);
}

void MainWindow::buildActions()
{
    const QString file = QStringLiteral("File");
    const QString edit = QStringLiteral("Edit");
    const QString view = QStringLiteral("View");
    const QString window = QStringLiteral("Window");
    const QString help = QStringLiteral("Help");
    const QString panels = tr("Panels");
    const QString theme = tr("Theme");
    const auto key = [](const char *portable) {
        return QKeySequence::fromString(QLatin1String(portable), QKeySequence::PortableText);
    };
    const auto withIcon = [](QAction *a, const char *name) {
        a->setIcon(Icons::icon(QLatin1String(name)));
        return a;
    };
    const auto checkable = [](QAction *a, bool checked) {
        a->setCheckable(true);
        a->setChecked(checked);
        return a;
    };

    registerAction(file, QStringLiteral("app.newCatalog"), tr("&New Catalog..."), {}, [this] { newCatalog(); });
    registerAction(file, QStringLiteral("app.openCatalog"), tr("&Open Catalog..."), key("Ctrl+O"),
                   [this] { showOpenCatalogDialog(); });
    addMenuSeparator(file);
    withIcon(registerAction(file, QStringLiteral("app.import"), tr("&Import Photos..."), key("Ctrl+Shift+I"),
                            [this] { showImportDialog({}); }),
             "import");
    withIcon(registerAction(file, QStringLiteral("app.export"), tr("&Export..."), key("Ctrl+Shift+E"),
                            [this] { showExportDialog(); }),
             "export");
    registerAction(file, QStringLiteral("app.exportPrevious"), tr("Export with &Previous"), key("Ctrl+Alt+Shift+E"),
                   [this] { exportWithPrevious(); });
    addMenuSeparator(file);
    registerAction(file, QStringLiteral("app.catalogSettings"), tr("Catalog &Settings..."), key("Ctrl+Alt+,"),
                   [this] { showCatalogSettings(); });
    registerAction(file, QStringLiteral("app.optimizeCatalog"), tr("Optimise Catalog"), {},
                   [this] { optimiseCatalog(); });
    registerAction(file, QStringLiteral("app.backupCatalog"), tr("Back Up Catalog Now"), {},
                   [this] { backupCatalogNow(); });
    addMenuSeparator(file, 1);
    registerAction(file, QStringLiteral("app.exit"), tr("E&xit"), key("Ctrl+Q"), [this] { close(); }, 1);

    d->undoAction = withIcon(registerAction(edit, QStringLiteral("app.undo"), tr("&Undo"), key("Ctrl+Z"),
                                            [this] { undo(); }),
                             "undo");
    d->redoAction = withIcon(registerAction(edit, QStringLiteral("app.redo"), tr("&Redo"), key("Ctrl+Y"),
                                            [this] { redo(); }),
                             "redo");
    d->redoAction->setShortcuts({key("Ctrl+Y"), key("Ctrl+Shift+Z")});
    addMenuSeparator(edit);
    addMenuSeparator(edit, 1);
    withIcon(registerAction(edit, QStringLiteral("app.preferences"), tr("Pre&ferences..."), key("Ctrl+,"),
                            [this] { showPreferences(); }, 1),
             "settings");
    registerAction(edit, QStringLiteral("app.shortcuts"), tr("&Keyboard Shortcuts..."), {},
                   [this] { showShortcutEditor(); }, 1);

    addMenuSeparator(view, 1);
    const QString panelTexts[4] = {tr("Show &Top Bar"), tr("Show &Filmstrip"), tr("Show &Left Panels"),
                                   tr("Show &Right Panels")};
    const char *const panelKeys[4] = {"F5", "F6", "F7", "F8"};
    for (WindowPanel panel : kWindowPanels) {
        const std::size_t at = panelIndex(panel);
        checkable(registerAction(view, QLatin1String(kPanelActions[at]), panelTexts[at], key(panelKeys[at]),
                                 [this, panel] { setPanelExpanded(panel, !isPanelExpanded(panel)); }, 1, panels),
                  true);
    }
    registerAction(view, QStringLiteral("app.toggleSides"), tr("Toggle &Side Panels"), key("Tab"),
                   [this] { toggleSidePanels(); }, 1, panels);
    registerAction(view, QStringLiteral("app.toggleAll"), tr("Toggle &All Panels"), key("Shift+Tab"),
                   [this] { toggleAllPanels(); }, 1, panels);
    checkable(registerAction(view, QStringLiteral("app.toggleToolbar"), tr("Show Tool&bar"), key("T"),
                             [this] { setToolbarVisible(!d->toolbarVisible); }, 1),
              true);
    addMenuSeparator(view, 1);
    withIcon(checkable(registerAction(view, QStringLiteral("app.fullScreen"), tr("&Full Screen"), key("F"),
                                      [this] { toggleFullScreen(); }, 1),
                       false),
             "fullscreen");
    withIcon(checkable(registerAction(view, QStringLiteral("app.lightsOut"), tr("Lights &Out"), key("L"),
                                      [this] { cycleLightsOut(); }, 1),
                       false),
             "lights-out");
    addMenuSeparator(view, 1);
    const bool light = d->preferences.theme == QLatin1String("light");
    auto *themes = new QActionGroup(this);
    themes->setExclusive(true);
    themes->addAction(checkable(registerAction(view, QStringLiteral("app.themeDark"), tr("&Dark"), {},
                                               [this] { applyTheme(QStringLiteral("dark")); }, 1, theme),
                                !light));
    themes->addAction(checkable(registerAction(view, QStringLiteral("app.themeLight"), tr("&Light"), {},
                                               [this] { applyTheme(QStringLiteral("light")); }, 1, theme),
                                light));

    for (int i = 0; i < d->modules.size(); ++i) {
        IModule *module = d->modules.at(i);
        const QString id = module->id();
        const QKeySequence digit(Qt::CTRL | Qt::ALT | Qt::Key(Qt::Key_1 + i));
        QAction *switcher = registerAction(window, QStringLiteral("app.module.") + id, module->title(), digit,
                                           [this, id] { switchModule(id); });
        if (id == QLatin1String("develop"))
            switcher->setShortcuts({digit, key("D")});
    }
    addMenuSeparator(window);
    registerAction(window, QStringLiteral("app.previousModule"), tr("Go Back to &Previous Module"), key("Ctrl+Alt+Up"),
                   [this] { switchToPreviousModule(); });

    registerAction(help, QStringLiteral("app.documentation"), tr("&Documentation"), key("F1"),
                   [this] { openExternalUrl(QUrl(QLatin1String(kManualUrl))); });
    registerAction(help, QStringLiteral("app.shortcutList"), tr("&Keyboard Shortcuts"), key("Ctrl+/"),
                   [this] { showShortcutEditor(); });
    addMenuSeparator(help);
    registerAction(help, QStringLiteral("app.checkUpdates"), tr("Check for &Updates..."), {},
                   [this] { checkForUpdatesNow(); });
    addMenuSeparator(help);
    registerAction(help, QStringLiteral("app.about"), tr("&About Pelkamor Orlenta"), {}, [this] { showAbout(); });

    for (CollapsibleSidebar *panel : d->panels)
        connect(panel, &CollapsibleSidebar::collapsedChanged, this, &MainWindow::syncPanelActions);
}

QMenu *MainWindow::findOrCreateSubmenu(QMenu *menu, const QString &title)
{
    const QString wanted = plain(title);
    for (QAction *entry : menu->actions()) {
        if (entry->menu() && plain(entry->menu()->title()) == wanted)
            return entry->menu();
    }
    return menu->addMenu(title);
}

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
    addAction(placed);
    d->registry->registerAction(placed, scope, menuPath(plainTitle, submenu, placed));
}

void MainWindow::placeWindowEntries(QMenu *menu, const QString &plainTitle, int placement)
{
    for (const MenuEntry &entry : std::as_const(d->menuEntries)) {
        if (entry.menu != plainTitle || entry.placement != placement)
            continue;
        if (!entry.action) {
            addSeparatorIfNeeded(menu);
            continue;
        }
        placeAction(menu, plainTitle, entry.submenu, entry.action, QString());
        const QString name = entry.action->objectName();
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

void MainWindow::buildMenus()
{
    QMenuBar *bar = menuBar();
    bar->setNativeMenuBar(false);
    d->registry->clear();
    d->moduleActions.clear();
    for (int i = 0; i < d->modules.size(); ++i)
        d->moduleActions.append(QList<QAction *>());

    QList<QList<MenuContribution>> contributions;
    for (IModule *module : std::as_const(d->modules))
        contributions.append(module->menuContributions());

    QStringList titles = standardMenuOrder();
    for (const QList<MenuContribution> &list : std::as_const(contributions)) {
        for (const MenuContribution &contribution : list) {
            const QString title = plain(contribution.menu);
            if (!title.isEmpty() && !titles.contains(title) && title != QLatin1String("Window")
                && title != QLatin1String("Help"))
                titles << title;
        }
    }
    titles << QStringLiteral("Window") << QStringLiteral("Help");

    for (const QString &title : std::as_const(titles)) {
        auto *menu = new QMenu(menuTitle(title), bar);
        menu->setObjectName(QStringLiteral("menu.") + title);
        placeWindowEntries(menu, title, 0);
        for (int m = 0; m < d->modules.size(); ++m) {
            bool first = true;
            for (const MenuContribution &contribution : std::as_const(contributions[m])) {
                if (plain(contribution.menu) != title)
                    continue;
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
                const bool global = placed->property("global").toBool();
                if (!global && !d->moduleActions[m].contains(placed)) {
                    d->moduleActions[m].append(placed);
                    connect(placed, &QAction::enabledChanged, this,
                            [this, m, placed](bool enabled) { onModuleActionEnabledChanged(m, placed, enabled); });
                }
                placeAction(menu, title, contribution.submenu, placed,
                            global ? QString() : d->modules.at(m)->id());
                if (!placed->objectName().isEmpty())
                    d->actions.insert(placed->objectName(), placed);
            }
        }
        placeWindowEntries(menu, title, 1);
        while (!menu->actions().isEmpty() && menu->actions().last()->isSeparator())
            menu->removeAction(menu->actions().last());
        if (menu->actions().isEmpty()) {
            delete menu;
            continue;
        }
        bar->addMenu(menu);
        d->menus.insert(title, menu);
    }

    for (const QList<QAction *> &list : std::as_const(d->moduleActions)) {
        d->moduleActionGuard = true;
        for (QAction *moduleAction : list) {
            d->rememberedEnabled.insert(moduleAction, moduleAction->isEnabled());
            moduleAction->setEnabled(false);
        }
        d->moduleActionGuard = false;
    }
}

void MainWindow::setModuleActionsEnabled(int moduleIndex, bool active)
{
    if (moduleIndex < 0 || moduleIndex >= d->moduleActions.size())
        return;
    d->moduleActionGuard = true;
    for (QAction *moduleAction : std::as_const(d->moduleActions[moduleIndex])) {
        if (active) {
            moduleAction->setEnabled(d->rememberedEnabled.value(moduleAction, true));
        } else {
            d->rememberedEnabled.insert(moduleAction, moduleAction->isEnabled());
            moduleAction->setEnabled(false);
        }
    }
    d->moduleActionGuard = false;
}

void MainWindow::onModuleActionEnabledChanged(int moduleIndex, QAction *changed, bool enabled)
{
    if (d->moduleActionGuard || !enabled)
        return;
    if (d->current && d->indexOf(d->current) == moduleIndex)
        return;
    // An inactive module enabled its action: remember it and hold it back.
    d->rememberedEnabled.insert(changed, true);
    d->moduleActionGuard = true;
    changed->setEnabled(false);
    d->moduleActionGuard = false;
}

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
        QAction *item = d->recentMenu->addAction(escapeMnemonics(QDir::toNativeSeparators(path)));
        item->setCheckable(true);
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
        if (next != header)
            d->exportPresetMenu->addSection(escapeMnemonics(next));
        header = next;
        const QString id = preset.id;
        connect(d->exportPresetMenu->addAction(escapeMnemonics(preset.name)), &QAction::triggered, this,
                [this, id] { exportWithPreset(id); });
    }
}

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
    d->undoAction->setText(canUndo ? tr("&Undo %1").arg(escapeMnemonics(stack->undoText())) : tr("&Undo"));
    d->redoAction->setEnabled(canRedo);
    d->redoAction->setText(canRedo ? tr("&Redo %1").arg(escapeMnemonics(stack->redoText())) : tr("&Redo"));
}

void MainWindow::undo()
{
    pk::catalog::UndoStack *stack = d->workspace ? d->workspace->catalog()->undoStack() : nullptr;
    if (!stack || !stack->canUndo())
        return;
    const QString text = stack->undoText();
    if (stack->undo())
        showToast(tr("Undo %1").arg(text));
}

void MainWindow::redo()
{
    pk::catalog::UndoStack *stack = d->workspace ? d->workspace->catalog()->undoStack() : nullptr;
    if (!stack || !stack->canRedo())
        return;
    const QString text = stack->redoText();
    if (stack->redo())
        showToast(tr("Redo %1").arg(text));
}

void MainWindow::toggleFullScreen()
{
    if (d->fullScreenStage == 0) {
        d->fullScreenStage = 1;
        requestFullScreen(true);
    } else if (d->fullScreenStage == 1) {
        for (WindowPanel panel : kWindowPanels) {
            d->savedPanelStates[panelIndex(panel)] = isPanelExpanded(panel);
            setPanelExpanded(panel, false);
        }
        d->savedPanelStatesValid = true;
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
    if (QAction *fullScreen = action(QStringLiteral("app.fullScreen")))
        fullScreen->setChecked(d->fullScreenStage != 0);
    updateLightsOut();
}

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
    d->fullScreenSettle->start();
}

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

void MainWindow::updateLightsOut()
{
    if (!d->overlay)
        return;
    QList<QWidget *> holes;
    if (d->current)
        holes << d->current->centerWidget();
    CollapsibleSidebar *strip = d->panel(WindowPanel::Filmstrip);
    if (d->filmstrip.widget && strip && !strip->isHidden() && !strip->isCollapsed())
        holes << d->filmstrip.widget;
    d->overlay->setHoles(holes);
    const double opacity = d->lightsOutLevel == 0 ? 0.0 : d->lightsOutLevel == 1 ? d->lightsOutDim / 100.0 : 1.0;
    d->overlay->setOpacity(opacity);
}

} // namespace pk::ui
