// The main window's construction and destruction, its status bar, the module
// switch and the preferences.
#include "ui/shell/mainwindow.h"

#include "ui/shell/mainwindow_p.h"
#include "ui/shell/shortcutregistry.h"

#include "services/photolistmodel.h"
#include "services/selectionmodel.h"
#include "services/workspace.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"
#include "ui/widgets/toastoverlay.h"
#include "ui/widgets/typingkeyguard.h"
#include "ui/widgets/wheelguard.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QSettings>
#include <QStatusBar>

namespace pk::ui {

MainWindow::MainWindow(const QList<ModuleRow> &modules, const FilmstripFactory &filmstrip, QWidget *parent)
    : QMainWindow(parent)
    , d(std::make_unique<MainWindowPrivate>())
{
    Theme::ensureResources();
    setObjectName(QStringLiteral("mainWindow"));
    setWindowIcon(Icons::appIcon());
    setAcceptDrops(true);
    // Keys typed into a field and the wheel over a value go to the widget the
    // user works with, in this window and in every dialog it opens.
    new TypingKeyGuard(this);
    new WheelGuard(this);

    // Read before the parts are made, because the parts are constructed with it.
    d->preferences = AppPreferences::load();
    // The parts exist before the modules, which may ask the window for any
    // of them while they are made.
    d->registry = new ShortcutRegistry(this);
    // The order follows the constructor arguments: the catalog and the updates need the dialogs,
    // and the actions need all the others. Moving one up would dereference a pointer that is still
    // null.
    d->dialogs = std::make_unique<WindowDialogs>(*this, d->preferences, *d->registry);
    d->layout = std::make_unique<WindowLayout>(*this);
    d->catalog = std::make_unique<WindowCatalog>(*this, d->preferences, *d->dialogs);
    d->updates = std::make_unique<WindowUpdates>(*this, d->preferences, *d->dialogs);
    d->actions = std::make_unique<WindowActions>(*this, d->preferences, *d->registry, *d->dialogs, *d->layout,
                                                 *d->catalog, *d->updates);
    // Connected before any module exists, so a request that a module sets off while being made
    // already reaches the window.
    connectParts();
    d->layout->setLightsOutDim(d->preferences.lightsOutDim);

    // Must come before the layout and the actions are built, since both builds take the finished
    // module list.
    createModules(modules, filmstrip);
    d->layout->build(d->modules, d->filmstrip.widget);
    buildStatusBar();
    d->actions->build(d->modules);
    d->actions->shortcutRegistry()->load();
    d->layout->createLightsOutOverlay();
    // Hands out the context before the first switch below, so a module has been given one by the
    // time it is activated.
    broadcastContext();
    updateActionStates();
    updateUndoRedoActions();
    updateStatusSummary();
    updateWindowTitle();
    // The default size comes first, so that a restored layout has the last word.
    resize(1440, 900);
    restoreLayout();
    // A fallback for when nothing above has made a module current. With no modules at all
    // d->current stays null, which the other methods check for.
    if (!d->current && !d->modules.isEmpty())
        switchModule(d->modules.first()->id());
}

MainWindow::~MainWindow()
{
    // Set before any teardown step, so whatever those steps set off can already see that the
    // window is going.
    d->closing = true;
    d->layout->deleteLightsOutOverlay();
    // The current module is deactivated while its widgets and the workspace are still there to be
    // used.
    if (d->current)
        d->current->deactivate();
    releaseWorkspace();
    // The whole shell, with the module widgets in it, goes before the modules.
    delete takeCentralWidget();
    // Works on a copy and empties the members first, so a look-up made during the deletions finds
    // no modules instead of half-deleted ones.
    const QList<IModule *> modules = d->modules;
    d->modules.clear();
    d->current = nullptr;
    // Deleted through the QObject, which also takes the module off the window's list of children;
    // the window would otherwise delete it later.
    for (IModule *module : modules)
        delete module->object();
}

// The parts do not call the window for these things; they emit signals, and this one place decides
// which window method answers. It needs all the parts it names to exist.
void MainWindow::connectParts()
{
    // What the parts ask of the window.
    connect(d->dialogs.get(), &WindowDialogs::toastRequested, this, &MainWindow::showToast);
    connect(d->dialogs.get(), &WindowDialogs::moduleRequested, this, &MainWindow::switchModule);
    connect(d->dialogs.get(), &WindowDialogs::preferencesApplied, this, &MainWindow::applyPreferences);
    connect(d->layout.get(), &WindowLayout::moduleRequested, this, &MainWindow::switchModule);
    connect(d->catalog.get(), &WindowCatalog::toastRequested, this, &MainWindow::showToast);
    connect(d->actions.get(), &WindowActions::toastRequested, this, &MainWindow::showToast);
    connect(d->actions.get(), &WindowActions::moduleRequested, this, &MainWindow::switchModule);
    connect(d->actions.get(), &WindowActions::previousModuleRequested, this, &MainWindow::switchToPreviousModule);
    connect(d->actions.get(), &WindowActions::themeRequested, this, &MainWindow::applyTheme);

    // What follows the open catalog.
    connect(d->catalog.get(), &WindowCatalog::workspaceChanged, this, &MainWindow::broadcastContext);
    connect(d->catalog.get(), &WindowCatalog::workspaceOpened, this, [this] {
        selectFirstPhotoIfNone();
        updateStatusSummary();
        updateWindowTitle();
    });
    connect(d->catalog.get(), &WindowCatalog::photoListRefreshed, this, &MainWindow::selectFirstPhotoIfNone);
    connect(d->catalog.get(), &WindowCatalog::statusChanged, this, &MainWindow::updateStatusSummary);
}

WindowLayout &MainWindow::windowLayout() const
{
    return *d->layout;
}

WindowActions &MainWindow::windowActions() const
{
    return *d->actions;
}

WindowDialogs &MainWindow::windowDialogs() const
{
    return *d->dialogs;
}

WindowCatalog &MainWindow::windowCatalog() const
{
    return *d->catalog;
}

WindowUpdates &MainWindow::windowUpdates() const
{
    return *d->updates;
}

void MainWindow::createModules(const QList<ModuleRow> &rows, const FilmstripFactory &filmstrip)
{
    for (const ModuleRow &row : rows) {
        // Rows without a factory, and factories that return null, leave no gap. If the second of
        // three rows yields nothing, the third module gets index 1, and it is this index, not the
        // row number, that switchModule hands to the layout and the actions.
        if (!row.factory)
            continue;
        if (IModule *module = row.factory(this))
            d->modules.append(module);
    }
    // Runs after the modules are made. Without a factory the handle keeps its null widget, and
    // that null is what the layout is built with.
    if (filmstrip)
        d->filmstrip = filmstrip(this);
}

void MainWindow::buildStatusBar()
{
    statusBar()->setSizeGripEnabled(false);
    d->summary = new QLabel(statusBar());
    d->summary->setObjectName(QStringLiteral("shell.summary"));
    d->summary->setContentsMargins(8, 0, 0, 0);
    // The stretch of 1 gives the summary the spare width, which pushes what is added after it to
    // the right.
    statusBar()->addWidget(d->summary, 1);
    d->catalog->addTaskProgress(statusBar());
    d->updates->addIndicator(statusBar());
}

// Leaves the old module completely before entering the new one: deactivate, disable its actions,
// remember its id, then show, enable, activate and focus the next.
void MainWindow::switchModule(const QString &id)
{
    IModule *next = moduleById(id);
    // An unknown id or the module already shown changes nothing, so the remembered previous module
    // is kept as well.
    if (!next || next == d->current)
        return;
    if (d->current) {
        d->current->deactivate();
        d->actions->setModuleActionsEnabled(d->indexOf(d->current), false);
        // Recorded at each real switch, so going back twice returns to the start: from A to B,
        // then back to A, then to B again.
        d->previousModuleId = d->current->id();
    }
    // Must be set before the selection call below, which reads d->current and does nothing while
    // that is still the library.
    d->current = next;
    // Done before activate, so the module can start with an active photo when the list has one.
    if (next->id() != QLatin1String("library"))
        selectFirstPhotoIfNone();

    const int index = d->indexOf(next);
    d->layout->showModule(next, index);
    d->actions->setModuleActionsEnabled(index, true);
    d->actions->syncModuleSwitchActions(next);
    next->activate();
    // Focus moves last, once the widget is in place and its module active. A module may have no
    // centre widget.
    if (QWidget *center = next->centerWidget())
        center->setFocus();
    d->layout->updateLightsOut();
}

void MainWindow::switchToPreviousModule()
{
    // Does nothing until a first switch away from some module has recorded an id.
    if (!d->previousModuleId.isEmpty())
        switchModule(d->previousModuleId);
}

IModule *MainWindow::moduleById(const QString &id) const
{
    // If two modules share an id, the first in the list is found and the second cannot be reached
    // by id.
    for (IModule *module : d->modules) {
        if (module->id() == id)
            return module;
    }
    return nullptr;
}

IModule *MainWindow::currentModule() const
{
    return d->current;
}

QList<IModule *> MainWindow::modules() const
{
    return d->modules;
}

void MainWindow::showToast(const QString &text)
{
    ToastOverlay::showMessage(d->layout->centre(), text, 1600, ToastOverlay::Information);
}

void MainWindow::selectFirstPhotoIfNone()
{
    pk::services::Workspace *ws = workspace();
    pk::services::PhotoListModel *list = photoList();
    // The library is left out, so having no active photo there is allowed to stand. The null
    // checks cover the time while no catalog is open.
    if (!ws || !list || !d->current || d->current->id() == QLatin1String("library"))
        return;
    pk::services::SelectionModel *selection = ws->selectionModel();
    // An active id of 0 means no photo is active. An existing choice is kept, and the empty-list
    // test guards first() below.
    if (selection->active() != 0 || list->ids().isEmpty())
        return;
    selection->select(list->ids().first());
}

const AppPreferences &MainWindow::preferences() const
{
    return d->preferences;
}

void MainWindow::applyPreferences(const AppPreferences &preferences)
{
    // Compared before the new record overwrites the old one; afterwards the two would always be
    // equal and no restyle would happen.
    const bool restyle =
        preferences.theme != d->preferences.theme || preferences.panelFontSize != d->preferences.panelFontSize;
    d->preferences = preferences;
    d->preferences.save();
    // A new font size alone also goes through applyTheme, because the theme call sets the colours
    // and the font together.
    if (restyle)
        applyTheme(preferences.theme);
    d->layout->setLightsOutDim(preferences.lightsOutDim);
    d->layout->updateLightsOut();
    d->updates->applyPreferences();
    d->catalog->applyPerformancePreferences();
}

void MainWindow::applyTheme(const QString &theme)
{
    const bool light = theme == QLatin1String("light");
    // Any text other than "light" becomes "dark", the same rule that load applies to the stored
    // value.
    d->preferences.theme = light ? QStringLiteral("light") : QStringLiteral("dark");
    // Written here because the actions' theme request reaches this method directly, without the
    // save in applyPreferences.
    QSettings().setValue(QStringLiteral("appearance/theme"), d->preferences.theme);
    d->actions->checkTheme(d->preferences.theme);
    // Under an application object that is not a QApplication the cast gives null: the choice is
    // stored and checked in the menu, but no style is applied.
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance())) {
        QFont font = Theme::font();
        // Starts from a fresh theme font each time, so repeated calls do not shrink it further: 10
        // points become 9 and stay 9.
        if (d->preferences.panelFontSize == QLatin1String("small"))
            font.setPointSizeF(font.pointSizeF() - 1);
        Theme::apply(*app, light, font);
    }
}

} // namespace pk::ui
