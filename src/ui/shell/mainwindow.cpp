// The main window's construction, its shell of splitters, sidebars and slots,
// the module switch, the layout kept between runs, and its destruction.
#include "ui/shell/mainwindow.h"

#include "ui/shell/lightsoutoverlay.h"
#include "ui/shell/mainwindow_p.h"
#include "ui/shell/shortcutregistry.h"

#include "services/photolistmodel.h"
#include "services/selectionmodel.h"
#include "services/taskmanager.h"
#include "services/workspace.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"
#include "ui/widgets/collapsiblesidebar.h"
#include "ui/widgets/segmentedcontrol.h"
#include "ui/widgets/taskprogresswidget.h"
#include "ui/widgets/toastoverlay.h"
#include "ui/widgets/typingkeyguard.h"
#include "ui/widgets/wheelguard.h"

#include <QHBoxLayout>
#include <QAction>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QSplitter>
#include <QStatusBar>

#include <algorithm>
#include <optional>

namespace pk::ui {

namespace {

constexpr int kCollapsedSize = 10;
constexpr int kMinimumCentre = 200;
// A drag that leaves a column this narrow or narrower is not remembered.
constexpr int kForgetBelow = 20;
// The panels' names in the saved list of collapsed panels, by WindowPanel.
const char *const kPanelNames[4] = {"top", "filmstrip", "left", "right"};

// The panel of a designed panel number, none outside 0..3.
std::optional<WindowPanel> panelOfNumber(int number)
{
    for (WindowPanel panel : kWindowPanels) {
        if (int(panel) == number)
            return panel;
    }
    return std::nullopt;
}

} // namespace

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

    d->preferences = AppPreferences::load();
    d->lightsOutDim = d->preferences.lightsOutDim;

    createUpdateChecker();
    createShortcutRegistry();
    createModules(modules, filmstrip);
    buildShell();
    buildStatusBar();
    buildActions();
    buildMenus();
    d->registry->load();
    createLightsOutOverlay();
    broadcastContext();
    updateActionStates();
    updateUndoRedoActions();
    updateStatusSummary();
    updateWindowTitle();
    resize(1440, 900);
    restoreLayout();
    if (!d->current && !d->modules.isEmpty())
        switchModule(d->modules.first()->id());
}

MainWindow::~MainWindow()
{
    d->closing = true;
    delete d->overlay.data();
    if (d->current)
        d->current->deactivate();
    releaseWorkspace();
    // The whole shell, with the module widgets in it, goes before the modules.
    delete takeCentralWidget();
    const QList<IModule *> modules = d->modules;
    d->modules.clear();
    d->current = nullptr;
    for (IModule *module : modules)
        delete module->object();
}

void MainWindow::createModules(const QList<ModuleRow> &rows, const FilmstripFactory &filmstrip)
{
    for (const ModuleRow &row : rows) {
        if (!row.factory)
            continue;
        if (IModule *module = row.factory(this))
            d->modules.append(module);
    }
    if (filmstrip)
        d->filmstrip = filmstrip(this);
}

void MainWindow::buildShell()
{
    d->horizontal = new QSplitter(Qt::Horizontal, this);
    d->horizontal->setObjectName(QStringLiteral("shell.horizontalSplit"));
    d->horizontal->setChildrenCollapsible(false);
    d->horizontal->setHandleWidth(1);
    setCentralWidget(d->horizontal);

    auto *left = new CollapsibleSidebar(CollapsibleSidebar::Left, d->horizontal);
    left->setObjectName(QStringLiteral("shell.leftPanels"));
    d->leftSlot = new Slot(left);
    left->setContent(d->leftSlot);

    d->vertical = new QSplitter(Qt::Vertical, d->horizontal);
    d->vertical->setObjectName(QStringLiteral("shell.verticalSplit"));
    d->vertical->setChildrenCollapsible(false);
    d->vertical->setHandleWidth(1);

    d->centerArea = new QWidget(d->vertical);
    d->centerArea->setObjectName(QStringLiteral("shell.centerArea"));
    auto *centerLayout = new QVBoxLayout(d->centerArea);
    centerLayout->setContentsMargins(0, 0, 0, 0);
    centerLayout->setSpacing(0);

    auto *top = new CollapsibleSidebar(CollapsibleSidebar::Top, d->centerArea);
    top->setObjectName(QStringLiteral("shell.topBar"));
    d->topSlot = new Slot(top);
    top->setContent(d->topSlot);
    d->centerSlot = new Slot(d->centerArea);
    d->centerSlot->setObjectName(QStringLiteral("shell.center"));
    d->centerSlot->setFocusPolicy(Qt::ClickFocus);
    d->toolbarSlot = new Slot(d->centerArea);
    d->toolbarSlot->setObjectName(QStringLiteral("shell.toolbar"));
    centerLayout->addWidget(top, 0);
    centerLayout->addWidget(d->centerSlot, 1);
    centerLayout->addWidget(d->toolbarSlot, 0);

    auto *strip = new CollapsibleSidebar(CollapsibleSidebar::Bottom, d->vertical);
    strip->setObjectName(QStringLiteral("shell.filmstrip"));
    if (d->filmstrip.widget)
        strip->setContent(d->filmstrip.widget);

    auto *right = new CollapsibleSidebar(CollapsibleSidebar::Right, d->horizontal);
    right->setObjectName(QStringLiteral("shell.rightPanels"));
    d->rightSlot = new Slot(right);
    right->setContent(d->rightSlot);

    d->horizontal->addWidget(left);
    d->horizontal->addWidget(d->vertical);
    d->horizontal->addWidget(right);
    d->horizontal->setStretchFactor(0, 0);
    d->horizontal->setStretchFactor(1, 1);
    d->horizontal->setStretchFactor(2, 0);
    d->vertical->addWidget(d->centerArea);
    d->vertical->addWidget(strip);
    d->vertical->setStretchFactor(0, 1);
    d->vertical->setStretchFactor(1, 0);
    d->panels = {top, strip, left, right};

    int toolbarHeight = 0;
    for (IModule *module : std::as_const(d->modules)) {
        d->centerSlot->place(module->centerWidget());
        d->leftSlot->place(module->leftPanel());
        d->rightSlot->place(module->rightPanel());
        d->topSlot->place(module->topBar());
        if (QWidget *toolbar = module->toolbar()) {
            d->toolbarSlot->place(toolbar);
            toolbarHeight = std::max({toolbarHeight, toolbar->minimumHeight(), toolbar->sizeHint().height()});
        }
    }
    if (toolbarHeight > 0) {
        for (IModule *module : std::as_const(d->modules)) {
            if (QWidget *toolbar = module->toolbar())
                toolbar->setFixedHeight(toolbarHeight);
        }
    }

    auto *corner = new QWidget(menuBar());
    auto *cornerLayout = new QHBoxLayout(corner);
    cornerLayout->setContentsMargins(0, 1, 8, 1);
    d->picker = new SegmentedControl(corner);
    d->picker->setObjectName(QStringLiteral("shell.modulePicker"));
    d->picker->setFocusPolicy(Qt::NoFocus);
    for (IModule *module : std::as_const(d->modules))
        d->picker->addSegment(module->title(), QString(), QString());
    d->picker->setCurrentIndex(-1);
    cornerLayout->addWidget(d->picker);
    menuBar()->setCornerWidget(corner, Qt::TopRightCorner);

    connect(d->picker, &SegmentedControl::currentChanged, this, [this](int index) {
        if (index >= 0 && index < d->modules.size())
            switchModule(d->modules.at(index)->id());
    });
    connect(d->horizontal, &QSplitter::splitterMoved, this, &MainWindow::onSplitterMoved);
    connect(d->vertical, &QSplitter::splitterMoved, this, &MainWindow::onSplitterMoved);
    for (CollapsibleSidebar *panel : d->panels) {
        connect(panel, &CollapsibleSidebar::collapsedChanged, this, [this] {
            applySplitterSizes();
            updateLightsOut();
        });
    }
}

void MainWindow::buildStatusBar()
{
    statusBar()->setSizeGripEnabled(false);
    d->summary = new QLabel(statusBar());
    d->summary->setObjectName(QStringLiteral("shell.summary"));
    d->summary->setContentsMargins(8, 0, 0, 0);
    statusBar()->addWidget(d->summary, 1);

    d->tasks = new TaskProgressWidget(statusBar());
    d->tasks->setObjectName(QStringLiteral("shell.tasks"));
    statusBar()->addPermanentWidget(d->tasks);
    connect(d->tasks, &TaskProgressWidget::cancelRequested, this, [this](const QString &id) {
        bool ok = false;
        const quint64 task = id.toULongLong(&ok, 10);
        if (d->workspace && ok)
            d->workspace->taskManager()->requestCancel(task);
    });

    d->updateIndicator = new QPushButton(statusBar());
    d->updateIndicator->setObjectName(QStringLiteral("updateIndicator"));
    d->updateIndicator->setFlat(true);
    d->updateIndicator->setCursor(Qt::PointingHandCursor);
    d->updateIndicator->hide();
    statusBar()->addPermanentWidget(d->updateIndicator);
    connect(d->updateIndicator, &QPushButton::clicked, this, &MainWindow::onUpdateIndicatorClicked);
}

void MainWindow::switchModule(const QString &id)
{
    IModule *next = moduleById(id);
    if (!next || next == d->current)
        return;
    if (d->current) {
        d->current->deactivate();
        setModuleActionsEnabled(d->indexOf(d->current), false);
        d->previousModuleId = d->current->id();
    }
    d->current = next;
    if (next->id() != QLatin1String("library"))
        selectFirstPhotoIfNone();

    d->centerSlot->showOnly(next->centerWidget());
    d->leftSlot->showOnly(next->leftPanel());
    d->rightSlot->showOnly(next->rightPanel());
    d->topSlot->showOnly(next->topBar());
    d->toolbarSlot->showOnly(d->toolbarVisible ? next->toolbar() : nullptr);

    d->panel(WindowPanel::Left)->setVisible(next->leftPanel() != nullptr);
    d->panel(WindowPanel::Right)->setVisible(next->rightPanel() != nullptr);
    d->panel(WindowPanel::TopBar)->setVisible(next->topBar() != nullptr);
    d->panel(WindowPanel::Filmstrip)->setVisible(d->filmstrip.widget && next->wantsFilmstrip());
    applySplitterSizes();

    const int index = d->indexOf(next);
    setModuleActionsEnabled(index, true);
    syncModuleSwitchActions();
    d->picker->setCurrentIndex(index);
    next->activate();
    if (QWidget *center = next->centerWidget())
        center->setFocus();
    updateLightsOut();
}

void MainWindow::switchToPreviousModule()
{
    if (!d->previousModuleId.isEmpty())
        switchModule(d->previousModuleId);
}

IModule *MainWindow::moduleById(const QString &id) const
{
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
    ToastOverlay::showMessage(d->centerSlot, text, 1600, ToastOverlay::Information);
}

void MainWindow::selectFirstPhotoIfNone()
{
    if (!d->workspace || !d->photoList || !d->current || d->current->id() == QLatin1String("library"))
        return;
    pk::services::SelectionModel *selection = d->workspace->selectionModel();
    if (selection->active() != 0 || d->photoList->ids().isEmpty())
        return;
    selection->select(d->photoList->ids().first());
}

void MainWindow::applySplitterSizes()
{
    const auto sizeOf = [this](WindowPanel panel, int expanded) {
        CollapsibleSidebar *sidebar = d->panel(panel);
        if (sidebar->isHidden())
            return 0;
        return sidebar->isCollapsed() ? kCollapsedSize : expanded;
    };
    const int left = sizeOf(WindowPanel::Left, d->leftWidth);
    const int right = sizeOf(WindowPanel::Right, d->rightWidth);
    const int centre = std::max(d->horizontal->width(), left + right + kMinimumCentre) - left - right;
    d->horizontal->setSizes({left, centre, right});

    const int strip = sizeOf(WindowPanel::Filmstrip, d->filmstripHeight);
    d->vertical->setSizes({std::max(d->vertical->height(), strip + kMinimumCentre) - strip, strip});
}

void MainWindow::onSplitterMoved()
{
    const auto keeps = [this](WindowPanel panel, int size) {
        CollapsibleSidebar *sidebar = d->panel(panel);
        return !sidebar->isHidden() && !sidebar->isCollapsed() && size > kForgetBelow;
    };
    const QList<int> across = d->horizontal->sizes();
    if (across.size() == 3) {
        if (keeps(WindowPanel::Left, across.at(0)))
            d->leftWidth = across.at(0);
        if (keeps(WindowPanel::Right, across.at(2)))
            d->rightWidth = across.at(2);
    }
    const QList<int> down = d->vertical->sizes();
    if (down.size() == 2 && keeps(WindowPanel::Filmstrip, down.at(1)))
        d->filmstripHeight = down.at(1);
    updateLightsOut();
}

bool MainWindow::isPanelExpanded(WindowPanel panel) const
{
    return !d->panel(panel)->isCollapsed();
}

void MainWindow::setPanelExpanded(WindowPanel panel, bool expanded)
{
    d->panel(panel)->setCollapsed(!expanded);
}

bool MainWindow::isPanelExpanded(int panel) const
{
    const std::optional<WindowPanel> which = panelOfNumber(panel);
    return which && isPanelExpanded(*which);
}

void MainWindow::setPanelExpanded(int panel, bool expanded)
{
    if (const std::optional<WindowPanel> which = panelOfNumber(panel))
        setPanelExpanded(*which, expanded);
}

void MainWindow::toggleAllPanels()
{
    bool anyExpanded = false;
    for (WindowPanel panel : kWindowPanels)
        anyExpanded |= isPanelExpanded(panel);
    for (WindowPanel panel : kWindowPanels)
        setPanelExpanded(panel, !anyExpanded);
}

void MainWindow::toggleSidePanels()
{
    const bool bothCollapsed = !isPanelExpanded(WindowPanel::Left) && !isPanelExpanded(WindowPanel::Right);
    setPanelExpanded(WindowPanel::Left, bothCollapsed);
    setPanelExpanded(WindowPanel::Right, bothCollapsed);
}

void MainWindow::setToolbarVisible(bool visible)
{
    d->toolbarVisible = visible;
    d->toolbarSlot->showOnly(visible && d->current ? d->current->toolbar() : nullptr);
    if (QAction *toggle = action(QStringLiteral("app.toggleToolbar")))
        toggle->setChecked(visible);
}

int MainWindow::leftWidth() const
{
    return d->leftWidth;
}

int MainWindow::rightWidth() const
{
    return d->rightWidth;
}

int MainWindow::filmstripHeight() const
{
    return d->filmstripHeight;
}

void MainWindow::restoreLayout()
{
    QSettings settings;
    const QByteArray geometry = settings.value(QStringLiteral("window/geometry")).toByteArray();
    if (!geometry.isEmpty())
        restoreGeometry(geometry);
    d->leftWidth = std::clamp(settings.value(QStringLiteral("window/leftWidth"), d->leftWidth).toInt(), 220, 480);
    d->rightWidth = std::clamp(settings.value(QStringLiteral("window/rightWidth"), d->rightWidth).toInt(), 220, 480);
    d->filmstripHeight =
        std::clamp(settings.value(QStringLiteral("window/filmstripHeight"), d->filmstripHeight).toInt(), 60, 400);
    const QStringList collapsed = settings.value(QStringLiteral("window/panelsCollapsed")).toStringList();
    for (WindowPanel panel : kWindowPanels)
        d->panel(panel)->setCollapsed(collapsed.contains(QLatin1String(kPanelNames[panelIndex(panel)])));
    d->toolbarVisible = settings.value(QStringLiteral("window/toolbarVisible"), true).toBool();

    const QString active = settings.value(QStringLiteral("window/activeModule")).toString();
    if (moduleById(active))
        switchModule(active);
    else if (!d->modules.isEmpty())
        switchModule(d->modules.first()->id());
    setToolbarVisible(d->toolbarVisible);
    applySplitterSizes();
}

void MainWindow::saveLayout()
{
    QSettings settings;
    if (d->fullScreenStage == 0)
        settings.setValue(QStringLiteral("window/geometry"), saveGeometry());
    settings.setValue(QStringLiteral("window/leftWidth"), d->leftWidth);
    settings.setValue(QStringLiteral("window/rightWidth"), d->rightWidth);
    settings.setValue(QStringLiteral("window/filmstripHeight"), d->filmstripHeight);
    QStringList collapsed;
    for (WindowPanel panel : kWindowPanels) {
        const bool expanded = d->fullScreenStage == 2 && d->savedPanelStatesValid
                                  ? d->savedPanelStates[panelIndex(panel)]
                                  : isPanelExpanded(panel);
        if (!expanded)
            collapsed << QLatin1String(kPanelNames[panelIndex(panel)]);
    }
    settings.setValue(QStringLiteral("window/panelsCollapsed"), collapsed);
    settings.setValue(QStringLiteral("window/toolbarVisible"), d->toolbarVisible);
    settings.setValue(QStringLiteral("window/activeModule"), d->current ? d->current->id() : QString());
}

} // namespace pk::ui
