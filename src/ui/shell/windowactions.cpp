// The main window's actions and menus: the table of its own actions, the
// menu bar merged from them and the modules' contributions, the catalog- and
// module-bound enabled states and the two submenus filled when they open.
#include "ui/shell/windowactions.h"

#include "ui/shell/actionbuilder.h"
#include "ui/shell/mainwindow.h"
#include "ui/shell/shortcutregistry.h"
#include "ui/shell/windowlayout.h"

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
    static const QStringList order{menus::File,     menus::Edit,    menus::Library,  menus::Photo,
                                   menus::Metadata, menus::Develop, menus::Settings, menus::Print,
                                   menus::Play,     menus::Tools,   menus::View};
    return order;
}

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

WindowActions::WindowActions(MainWindow &window)
    : m_window(window)
{
    m_registry = new ShortcutRegistry(&window);
    m_windowActions[0] = std::make_unique<ActionBuilder>(&window);
    m_windowActions[1] = std::make_unique<ActionBuilder>(&window);
}

WindowActions::~WindowActions() = default;

void WindowActions::build()
{
    buildActions();
    buildMenus();
}

ShortcutRegistry *WindowActions::shortcutRegistry() const
{
    return m_registry;
}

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
    const QList<IModule *> modules = m_window.modules();
    ActionBuilder &leading = *m_windowActions[0];
    ActionBuilder &trailing = *m_windowActions[1];
    const QString panels = MainWindow::tr("Panels");
    const QString theme = MainWindow::tr("Theme");

    leading.add(QStringLiteral("app.newCatalog"), MainWindow::tr("&New Catalog..."))
        .menu(menus::File)
        .global()
        .onTriggered([this] { m_window.newCatalog(); });
    leading.add(QStringLiteral("app.openCatalog"), MainWindow::tr("&Open Catalog..."))
        .keys({"Ctrl+O"})
        .menu(menus::File)
        .global()
        .onTriggered([this] { m_window.showOpenCatalogDialog(); });
    leading.addSeparator(menus::File);
    leading.add(QStringLiteral("app.import"), MainWindow::tr("&Import Photos..."))
        .keys({"Ctrl+Shift+I"})
        .menu(menus::File)
        .global()
        .icon("import")
        .onTriggered([this] { m_window.showImportDialog({}); });
    leading.add(QStringLiteral("app.export"), MainWindow::tr("&Export..."))
        .keys({"Ctrl+Shift+E"})
        .menu(menus::File)
        .global()
        .icon("export")
        .onTriggered([this] { m_window.showExportDialog(); });
    leading.add(QStringLiteral("app.exportPrevious"), MainWindow::tr("Export with &Previous"))
        .keys({"Ctrl+Alt+Shift+E"})
        .menu(menus::File)
        .global()
        .onTriggered([this] { m_window.exportWithPrevious(); });
    leading.addSeparator(menus::File);
    leading.add(QStringLiteral("app.catalogSettings"), MainWindow::tr("Catalog &Settings..."))
        .keys({"Ctrl+Alt+,"})
        .menu(menus::File)
        .global()
        .onTriggered([this] { m_window.showCatalogSettings(); });
    leading.add(QStringLiteral("app.optimizeCatalog"), MainWindow::tr("Optimise Catalog"))
        .menu(menus::File)
        .global()
        .onTriggered([this] { m_window.optimiseCatalog(); });
    leading.add(QStringLiteral("app.backupCatalog"), MainWindow::tr("Back Up Catalog Now"))
        .menu(menus::File)
        .global()
        .onTriggered([this] { m_window.backupCatalogNow(); });
    trailing.addSeparator(menus::File);
    trailing.add(QStringLiteral("app.exit"), MainWindow::tr("E&xit"))
        .keys({"Ctrl+Q"})
        .menu(menus::File)
        .global()
        .onTriggered([this] { m_window.close(); });

    m_undoAction = leading.add(QStringLiteral("app.undo"), MainWindow::tr("&Undo"))
                        .keys({"Ctrl+Z"})
                        .menu(menus::Edit)
                        .global()
                        .icon("undo")
                        .onTriggered([this] { undo(); });
    m_redoAction = leading.add(QStringLiteral("app.redo"), MainWindow::tr("&Redo"))
                        .keys({"Ctrl+Y", "Ctrl+Shift+Z"})
                        .menu(menus::Edit)
                        .global()
                        .icon("redo")
                        .onTriggered([this] { redo(); });
    leading.addSeparator(menus::Edit);
    trailing.addSeparator(menus::Edit);
    trailing.add(QStringLiteral("app.preferences"), MainWindow::tr("Pre&ferences..."))
        .keys({"Ctrl+,"})
        .menu(menus::Edit)
        .global()
        .icon("settings")
        .onTriggered([this] { m_window.showPreferences(); });
    trailing.add(QStringLiteral("app.shortcuts"), MainWindow::tr("&Keyboard Shortcuts..."))
        .menu(menus::Edit)
        .global()
        .onTriggered([this] { m_window.showShortcutEditor(); });

    trailing.addSeparator(menus::View);
    const QString panelTexts[4] = {MainWindow::tr("Show &Top Bar"), MainWindow::tr("Show &Filmstrip"),
                                   MainWindow::tr("Show &Left Panels"), MainWindow::tr("Show &Right Panels")};
    const char *const panelKeys[4] = {"F5", "F6", "F7", "F8"};
    for (WindowPanel panel : kWindowPanels) {
        const std::size_t at = panelIndex(panel);
        trailing.add(QLatin1String(kPanelActions[at]), panelTexts[at])
            .keys({panelKeys[at]})
            .menu(menus::View, panels)
            .global()
            .checkable(true)
            .onTriggered([this, panel] { m_window.setPanelExpanded(panel, !m_window.isPanelExpanded(panel)); });
    }
    trailing.add(QStringLiteral("app.toggleSides"), MainWindow::tr("Toggle &Side Panels"))
        .keys({"Tab"})
        .menu(menus::View, panels)
        .global()
        .onTriggered([this] { m_window.toggleSidePanels(); });
    trailing.add(QStringLiteral("app.toggleAll"), MainWindow::tr("Toggle &All Panels"))
        .keys({"Shift+Tab"})
        .menu(menus::View, panels)
        .global()
        .onTriggered([this] { m_window.toggleAllPanels(); });
    trailing.add(QStringLiteral("app.toggleToolbar"), MainWindow::tr("Show Tool&bar"))
        .keys({"T"})
        .menu(menus::View)
        .global()
        .checkable(true)
        .onTriggered([this] { m_window.setToolbarVisible(!m_window.windowLayout().isToolbarVisible()); });
    trailing.addSeparator(menus::View);
    trailing.add(QStringLiteral("app.fullScreen"), MainWindow::tr("&Full Screen"))
        .keys({"F"})
        .menu(menus::View)
        .global()
        .checkable(false)
        .icon("fullscreen")
        .onTriggered([this] { m_window.toggleFullScreen(); });
    trailing.add(QStringLiteral("app.lightsOut"), MainWindow::tr("Lights &Out"))
        .keys({"L"})
        .menu(menus::View)
        .global()
        .checkable(false)
        .icon("lights-out")
        .onTriggered([this] { m_window.cycleLightsOut(); });
    trailing.addSeparator(menus::View);
    const bool light = m_window.preferences().theme == QLatin1String("light");
    auto *themes = new QActionGroup(&m_window);
    themes->setExclusive(true);
    themes->addAction(trailing.add(QStringLiteral("app.themeDark"), MainWindow::tr("&Dark"))
                          .menu(menus::View, theme)
                          .global()
                          .checkable(!light)
                          .onTriggered([this] { m_window.applyTheme(QStringLiteral("dark")); }));
    themes->addAction(trailing.add(QStringLiteral("app.themeLight"), MainWindow::tr("&Light"))
                          .menu(menus::View, theme)
                          .global()
                          .checkable(light)
                          .onTriggered([this] { m_window.applyTheme(QStringLiteral("light")); }));

    for (int i = 0; i < modules.size(); ++i) {
        IModule *module = modules.at(i);
        const QString id = module->id();
        const QString digit = QStringLiteral("Ctrl+Alt+%1").arg(i + 1);
        leading.add(QStringLiteral("app.module.") + id, module->title())
            .keys(id == QLatin1String("develop") ? QStringList{digit, QStringLiteral("D")} : QStringList{digit})
            .menu(menus::Window)
            .global()
            .onTriggered([this, id] { m_window.switchModule(id); });
    }
    leading.addSeparator(menus::Window);
    leading.add(QStringLiteral("app.previousModule"), MainWindow::tr("Go Back to &Previous Module"))
        .keys({"Ctrl+Alt+Up"})
        .menu(menus::Window)
        .global()
        .onTriggered([this] { m_window.switchToPreviousModule(); });

    leading.add(QStringLiteral("app.documentation"), MainWindow::tr("&Documentation"))
        .keys({"F1"})
        .menu(menus::Help)
        .global()
        .onTriggered([this] { m_window.openExternalUrl(QUrl(QLatin1String(kManualUrl))); });
    leading.add(QStringLiteral("app.shortcutList"), MainWindow::tr("&Keyboard Shortcuts"))
        .keys({"Ctrl+/"})
        .menu(menus::Help)
        .global()
        .onTriggered([this] { m_window.showShortcutEditor(); });
    leading.addSeparator(menus::Help);
    leading.add(QStringLiteral("app.checkUpdates"), MainWindow::tr("Check for &Updates..."))
        .menu(menus::Help)
        .global()
        .onTriggered([this] { m_window.checkForUpdatesNow(); });
    leading.addSeparator(menus::Help);
    leading.add(QStringLiteral("app.about"), MainWindow::tr("&About Pelkamor Orlenta"))
        .menu(menus::Help)
        .global()
        .onTriggered([this] { m_window.showAbout(); });

    for (WindowPanel panel : kWindowPanels) {
        connect(m_window.windowLayout().panel(panel), &CollapsibleSidebar::collapsedChanged, this,
                [this] { syncPanelActions(); });
    }
}

QMenu *WindowActions::findOrCreateSubmenu(QMenu *menu, const QString &title)
{
    const QString wanted = plain(title);
    for (QAction *entry : menu->actions()) {
        if (entry->menu() && plain(entry->menu()->title()) == wanted)
            return entry->menu();
    }
    return menu->addMenu(title);
}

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
    m_window.addAction(placed);
    m_registry->registerAction(placed, scope, menuPath(plainTitle, submenu, placed));
}

void WindowActions::placeWindowEntries(QMenu *menu, const QString &plainTitle, int placement)
{
    for (const MenuContribution &entry : m_windowActions[placement]->contributions()) {
        if (entry.menu != plainTitle)
            continue;
        if (!entry.action) {
            addSeparatorIfNeeded(menu);
            continue;
        }
        placeAction(menu, plainTitle, entry.submenu, entry.action, QString());
        const QString name = entry.action->objectName();
        if (name == QLatin1String("app.openCatalog")) {
            m_recentMenu = menu->addMenu(MainWindow::tr("Open &Recent"));
            m_recentMenu->setObjectName(QStringLiteral("menu.recent"));
            connect(m_recentMenu, &QMenu::aboutToShow, this, [this] { fillRecentMenu(); });
        } else if (name == QLatin1String("app.exportPrevious")) {
            m_exportPresetMenu = menu->addMenu(MainWindow::tr("Export with Prese&t"));
            m_exportPresetMenu->setObjectName(QStringLiteral("menu.exportPreset"));
            connect(m_exportPresetMenu, &QMenu::aboutToShow, this, [this] { fillExportPresetMenu(); });
        }
    }
}

void WindowActions::buildMenus()
{
    const QList<IModule *> modules = m_window.modules();
    QMenuBar *bar = m_window.menuBar();
    bar->setNativeMenuBar(false);
    m_registry->clear();
    qDeleteAll(m_moduleGroups);
    m_moduleGroups.clear();
    // Every module starts held back; its switch enables its group.
    for (int i = 0; i < modules.size(); ++i) {
        auto *group = new QActionGroup(&m_window);
        group->setExclusionPolicy(QActionGroup::ExclusionPolicy::None);
        group->setEnabled(false);
        m_moduleGroups.append(group);
    }

    QList<QList<MenuContribution>> contributions;
    for (IModule *module : std::as_const(modules))
        contributions.append(module->menuContributions());

    QStringList titles = standardMenuOrder();
    for (const QList<MenuContribution> &list : std::as_const(contributions)) {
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
                if (!global)
                    m_moduleGroups[m]->addAction(placed);
                placeAction(menu, title, contribution.submenu, placed,
                            global ? QString() : modules.at(m)->id());
                if (!placed->objectName().isEmpty())
                    m_actions.insert(placed->objectName(), placed);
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
        m_menus.insert(title, menu);
    }
}

void WindowActions::setModuleActionsEnabled(int moduleIndex, bool active)
{
    if (moduleIndex < 0 || moduleIndex >= m_moduleGroups.size())
        return;
    m_moduleGroups[moduleIndex]->setEnabled(active);
}

void WindowActions::syncModuleSwitchActions()
{
    const QList<IModule *> modules = m_window.modules();
    for (IModule *module : std::as_const(modules)) {
        if (QAction *switcher = action(QStringLiteral("app.module.") + module->id())) {
            switcher->setCheckable(true);
            switcher->setChecked(module == m_window.currentModule());
        }
    }
}

void WindowActions::syncPanelActions()
{
    for (WindowPanel panel : kWindowPanels) {
        if (QAction *toggle = action(QLatin1String(kPanelActions[panelIndex(panel)])))
            toggle->setChecked(m_window.isPanelExpanded(panel));
    }
}

void WindowActions::fillRecentMenu()
{
    if (!m_recentMenu)
        return;
    m_recentMenu->clear();
    const QStringList recent = pk::services::Workspace::recentCatalogs();
    const QString open = m_window.workspace() ? m_window.workspace()->catalogPath() : QString();
    for (const QString &path : recent) {
        QAction *item = m_recentMenu->addAction(escapeMnemonics(QDir::toNativeSeparators(path)));
        item->setCheckable(true);
        item->setChecked(!open.isEmpty() && QFileInfo(open) == QFileInfo(path));
        connect(item, &QAction::triggered, this, [this, path] { m_window.openPaths({path}); });
    }
    if (recent.isEmpty())
        m_recentMenu->addAction(MainWindow::tr("No recent catalogs"))->setEnabled(false);
}

void WindowActions::fillExportPresetMenu()
{
    if (!m_exportPresetMenu)
        return;
    m_exportPresetMenu->clear();
    if (!m_window.workspace()) {
        m_exportPresetMenu->addAction(MainWindow::tr("Open a catalog first"))->setEnabled(false);
        return;
    }
    QString header;
    for (const pk::services::Preset &preset : m_window.workspace()->presetStore()->exportPresets()->presets()) {
        const QString next = preset.builtin ? MainWindow::tr("Built-in") : preset.group;
        if (next != header)
            m_exportPresetMenu->addSection(escapeMnemonics(next));
        header = next;
        const QString id = preset.id;
        connect(m_exportPresetMenu->addAction(escapeMnemonics(preset.name)), &QAction::triggered, this,
                [this, id] { m_window.exportWithPreset(id); });
    }
}

void WindowActions::updateActionStates()
{
    const bool open = m_window.workspace() != nullptr;
    for (const char *name : {"app.import", "app.export", "app.catalogSettings", "app.optimizeCatalog",
                             "app.backupCatalog"}) {
        if (QAction *catalogAction = action(QLatin1String(name)))
            catalogAction->setEnabled(open);
    }
    if (QAction *previous = action(QStringLiteral("app.exportPrevious")))
        previous->setEnabled(open && m_window.workspace()->exportService()
                             && pk::services::ExportService::hasPreviousSettings());
    if (m_exportPresetMenu)
        m_exportPresetMenu->setEnabled(open);
}

void WindowActions::updateUndoRedoActions()
{
    if (!m_undoAction || !m_redoAction)
        return;
    pk::catalog::UndoStack *stack = m_window.workspace() ? m_window.workspace()->catalog()->undoStack() : nullptr;
    const bool canUndo = stack && stack->canUndo();
    const bool canRedo = stack && stack->canRedo();
    m_undoAction->setEnabled(canUndo);
    m_undoAction->setText(canUndo ? MainWindow::tr("&Undo %1").arg(escapeMnemonics(stack->undoText()))
                                  : MainWindow::tr("&Undo"));
    m_redoAction->setEnabled(canRedo);
    m_redoAction->setText(canRedo ? MainWindow::tr("&Redo %1").arg(escapeMnemonics(stack->redoText()))
                                  : MainWindow::tr("&Redo"));
}

void WindowActions::undo()
{
    pk::catalog::UndoStack *stack = m_window.workspace() ? m_window.workspace()->catalog()->undoStack() : nullptr;
    if (!stack || !stack->canUndo())
        return;
    const QString text = stack->undoText();
    if (stack->undo())
        m_window.showToast(MainWindow::tr("Undo %1").arg(text));
}

void WindowActions::redo()
{
    pk::catalog::UndoStack *stack = m_window.workspace() ? m_window.workspace()->catalog()->undoStack() : nullptr;
    if (!stack || !stack->canRedo())
        return;
    const QString text = stack->redoText();
    if (stack->redo())
        m_window.showToast(MainWindow::tr("Redo %1").arg(text));
}

} // namespace pk::ui
