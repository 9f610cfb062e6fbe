// The main window's layout: its shell, the sizes kept between runs, the
// panels, full screen and lights out.
#include "ui/shell/windowlayout.h"

#include "ui/shell/imodule.h"
#include "ui/shell/lightsoutoverlay.h"
#include "ui/shell/windowslot.h"

#include "ui/widgets/collapsiblesidebar.h"
#include "ui/widgets/segmentedcontrol.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMainWindow>
#include <QMenuBar>
#include <QSettings>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>

namespace pk::ui {

namespace {

// Builds the window's shell once in build(), then moves widgets in and out of view through slots
// rather than creating or destroying them. showModule() decides which panels exist for the current
// module, and applySplitterSizes() turns the remembered sizes into splitter sizes. Drags flow the
// other way, through onSplitterMoved(). build() has to run before the methods that touch panels,
// slots or splitters. Module switches are only requested by signal; m_current changes when
// showModule() is called in answer. Full screen keeps its own stage number and reconciles it with
// what the window system reports.
constexpr int kCollapsedSize = 10;
// Space reserved for the centre along both splitters when the requested sizes are computed, so
// wide side columns or a tall filmstrip cannot claim everything.
constexpr int kMinimumCentre = 200;
// A drag that leaves a column this narrow or narrower is not remembered.
constexpr int kForgetBelow = 20;
// The panels' names in the saved list of collapsed panels, by WindowPanel.
const char *const kPanelNames[4] = {"top", "filmstrip", "left", "right"};

QSplitter *makeSplitter(Qt::Orientation orientation, const char *name, QWidget *parent)
{
    auto *splitter = new QSplitter(orientation, parent);
    splitter->setObjectName(QLatin1String(name));
    // A drag stops at a child's minimum size instead of snapping it to zero, so closing a panel
    // stays the job of CollapsibleSidebar, whose collapsed state is what gets saved.
    splitter->setChildrenCollapsible(false);
    splitter->setHandleWidth(1);
    return splitter;
}

} // namespace

WindowLayout::WindowLayout(QMainWindow &window)
    : m_window(window)
{
}

WindowLayout::~WindowLayout() = default;

void WindowLayout::build(const QList<IModule *> &modules, QWidget *filmstrip)
{
    // The modules are kept as plain pointers and used after build(), so they must outlive their
    // use here. Their order matters too: a picker segment's index is an index into this list.
    m_modules = modules;
    m_filmstrip = filmstrip;
    m_horizontal = makeSplitter(Qt::Horizontal, "shell.horizontalSplit", &m_window);
    m_window.setCentralWidget(m_horizontal);

    auto *left = new CollapsibleSidebar(CollapsibleSidebar::Left, m_horizontal);
    left->setObjectName(QStringLiteral("shell.leftPanels"));
    m_leftSlot = new WindowSlot(left);
    left->setContent(m_leftSlot);

    m_vertical = makeSplitter(Qt::Vertical, "shell.verticalSplit", m_horizontal);

    m_centerArea = new QWidget(m_vertical);
    m_centerArea->setObjectName(QStringLiteral("shell.centerArea"));
    auto *centerLayout = new QVBoxLayout(m_centerArea);
    centerLayout->setContentsMargins(0, 0, 0, 0);
    centerLayout->setSpacing(0);

    auto *top = new CollapsibleSidebar(CollapsibleSidebar::Top, m_centerArea);
    top->setObjectName(QStringLiteral("shell.topBar"));
    m_topSlot = new WindowSlot(top);
    top->setContent(m_topSlot);
    m_centerSlot = new WindowSlot(m_centerArea);
    m_centerSlot->setObjectName(QStringLiteral("shell.center"));
    m_centerSlot->setFocusPolicy(Qt::ClickFocus);
    m_toolbarSlot = new WindowSlot(m_centerArea);
    m_toolbarSlot->setObjectName(QStringLiteral("shell.toolbar"));
    centerLayout->addWidget(top, 0);
    centerLayout->addWidget(m_centerSlot, 1);
    centerLayout->addWidget(m_toolbarSlot, 0);

    auto *strip = new CollapsibleSidebar(CollapsibleSidebar::Bottom, m_vertical);
    strip->setObjectName(QStringLiteral("shell.filmstrip"));
    // Without a filmstrip the panel is still created, so the vertical splitter has two children
    // and m_panels has no gap; showModule() then keeps it hidden.
    if (filmstrip)
        strip->setContent(filmstrip);

    auto *right = new CollapsibleSidebar(CollapsibleSidebar::Right, m_horizontal);
    right->setObjectName(QStringLiteral("shell.rightPanels"));
    m_rightSlot = new WindowSlot(right);
    right->setContent(m_rightSlot);

    // The order of these calls fixes the splitter indexes that applySplitterSizes() and
    // onSplitterMoved() rely on: left 0, centre 1, right 2, and below, centre area 0 and filmstrip
    // 1.
    m_horizontal->addWidget(left);
    m_horizontal->addWidget(m_vertical);
    m_horizontal->addWidget(right);
    m_horizontal->setStretchFactor(0, 0);
    // Only the centre has a stretch factor, so resizing the window goes to the centre and the side
    // columns keep their widths.
    m_horizontal->setStretchFactor(1, 1);
    m_horizontal->setStretchFactor(2, 0);
    m_vertical->addWidget(m_centerArea);
    m_vertical->addWidget(strip);
    m_vertical->setStretchFactor(0, 1);
    m_vertical->setStretchFactor(1, 0);
    // The order must match the WindowPanel values (top 0, filmstrip 1, left 2, right 3), because
    // panel() indexes this array directly. It is not the order of the widgets in the splitters.
    m_panels = {top, strip, left, right};

    // Two passes are needed, since the tallest toolbar is known only after all have been seen.
    // With toolbars needing 32 and 40 pixels both become 40, so the centre does not change height
    // when the module changes. With no toolbars the height stays 0 and nothing is fixed.
    int toolbarHeight = 0;
    for (IModule *module : modules) {
        m_centerSlot->place(module->centerWidget());
        m_leftSlot->place(module->leftPanel());
        m_rightSlot->place(module->rightPanel());
        m_topSlot->place(module->topBar());
        if (QWidget *toolbar = module->toolbar()) {
            m_toolbarSlot->place(toolbar);
            toolbarHeight = std::max({toolbarHeight, toolbar->minimumHeight(), toolbar->sizeHint().height()});
        }
    }
    if (toolbarHeight > 0) {
        for (IModule *module : modules) {
            if (QWidget *toolbar = module->toolbar())
                toolbar->setFixedHeight(toolbarHeight);
        }
    }

    QMenuBar *bar = m_window.menuBar();
    auto *corner = new QWidget(bar);
    auto *cornerLayout = new QHBoxLayout(corner);
    cornerLayout->setContentsMargins(0, 1, 8, 1);
    m_picker = new SegmentedControl(corner);
    m_picker->setObjectName(QStringLiteral("shell.modulePicker"));
    // Clicking the picker leaves the keyboard focus where it was.
    m_picker->setFocusPolicy(Qt::NoFocus);
    for (IModule *module : modules)
        m_picker->addSegment(module->title(), QString(), QString());
    // No segment is marked until showModule() names one. This runs before the signal is connected,
    // so it cannot request a module.
    m_picker->setCurrentIndex(-1);
    cornerLayout->addWidget(m_picker);
    bar->setCornerWidget(corner, Qt::TopRightCorner);

    connect(m_picker, &SegmentedControl::currentChanged, this, [this](int index) {
        // The index can be -1, for no segment, which must not reach at().
        if (index >= 0 && index < m_modules.size())
            Q_EMIT moduleRequested(m_modules.at(index)->id());
    });
    connect(m_horizontal, &QSplitter::splitterMoved, this, &WindowLayout::onSplitterMoved);
    connect(m_vertical, &QSplitter::splitterMoved, this, &WindowLayout::onSplitterMoved);
    for (CollapsibleSidebar *panel : m_panels) {
        // Collapsing changes both the space a panel needs and the area the lights-out overlay
        // leaves open, so each change resizes first and then redraws.
        connect(panel, &CollapsibleSidebar::collapsedChanged, this, [this] {
            applySplitterSizes();
            updateLightsOut();
        });
    }
}

void WindowLayout::showModule(IModule *module, int index)
{
    m_current = module;
    m_centerSlot->showOnly(module->centerWidget());
    m_leftSlot->showOnly(module->leftPanel());
    m_rightSlot->showOnly(module->rightPanel());
    m_topSlot->showOnly(module->topBar());
    m_toolbarSlot->showOnly(m_toolbarVisible ? module->toolbar() : nullptr);

    // A module without a widget for a panel hides the whole panel, not just its content. This
    // comes before applySplitterSizes(), which gives hidden panels no space. The collapsed state
    // is untouched, so the panel comes back as it was with the next module that uses it.
    panel(WindowPanel::Left)->setVisible(module->leftPanel() != nullptr);
    panel(WindowPanel::Right)->setVisible(module->rightPanel() != nullptr);
    panel(WindowPanel::TopBar)->setVisible(module->topBar() != nullptr);
    panel(WindowPanel::Filmstrip)->setVisible(m_filmstrip && module->wantsFilmstrip());
    applySplitterSizes();
    m_picker->setCurrentIndex(index);
}

QWidget *WindowLayout::centre() const
{
    return m_centerSlot;
}

CollapsibleSidebar *WindowLayout::panel(WindowPanel which) const
{
    return m_panels[panelIndex(which)];
}

void WindowLayout::applySplitterSizes()
{
    // A hidden panel gets 0, a collapsed one its narrow strip and any other its remembered size.
    // isHidden() is used rather than isVisible(), which would be false for every panel while the
    // window itself is not shown yet.
    const auto sizeOf = [this](WindowPanel which, int expanded) {
        CollapsibleSidebar *sidebar = panel(which);
        if (sidebar->isHidden())
            return 0;
        return sidebar->isCollapsed() ? kCollapsedSize : expanded;
    };
    const int left = sizeOf(WindowPanel::Left, m_leftWidth);
    const int right = sizeOf(WindowPanel::Right, m_rightWidth);
    // The centre takes what the columns leave, but at least kMinimumCentre. At width 1000 with
    // columns of 280 and 312 it gets 408. At width 700 the sum is raised to 792 and the centre
    // gets 200; QSplitter then shrinks the three in proportion to fit.
    const int centre = std::max(m_horizontal->width(), left + right + kMinimumCentre) - left - right;
    m_horizontal->setSizes({left, centre, right});

    const int strip = sizeOf(WindowPanel::Filmstrip, m_filmstripHeight);
    m_vertical->setSizes({std::max(m_vertical->height(), strip + kMinimumCentre) - strip, strip});
}

void WindowLayout::onSplitterMoved()
{
    // Only a size the user can have meant is remembered. A collapsed panel measures about
    // kCollapsedSize and a hidden one 0, and storing either would lose the width to return to.
    // Dragging an open column from 280 to 15 also leaves 280 remembered.
    const auto keeps = [this](WindowPanel which, int size) {
        CollapsibleSidebar *sidebar = panel(which);
        return !sidebar->isHidden() && !sidebar->isCollapsed() && size > kForgetBelow;
    };
    const QList<int> across = m_horizontal->sizes();
    if (across.size() == 3) {
        if (keeps(WindowPanel::Left, across.at(0)))
            m_leftWidth = across.at(0);
        if (keeps(WindowPanel::Right, across.at(2)))
            m_rightWidth = across.at(2);
    }
    const QList<int> down = m_vertical->sizes();
    if (down.size() == 2 && keeps(WindowPanel::Filmstrip, down.at(1)))
        m_filmstripHeight = down.at(1);
    updateLightsOut();
}

bool WindowLayout::isPanelExpanded(WindowPanel which) const
{
    // Looks at the collapsed state alone, so a panel the current module hides can still count as
    // expanded.
    return !panel(which)->isCollapsed();
}

void WindowLayout::setPanelExpanded(WindowPanel which, bool expanded)
{
    panel(which)->setCollapsed(!expanded);
}

void WindowLayout::toggleAllPanels()
{
    bool anyExpanded = false;
    for (WindowPanel which : kWindowPanels)
        anyExpanded |= isPanelExpanded(which);
    // One open panel is enough to make this a collapse: with only the left one open, the first
    // call closes it and the second opens all four.
    for (WindowPanel which : kWindowPanels)
        setPanelExpanded(which, !anyExpanded);
}

void WindowLayout::toggleSidePanels()
{
    // Worked out before either panel changes, because the first call below would alter the answer
    // for the second.
    const bool bothCollapsed = !isPanelExpanded(WindowPanel::Left) && !isPanelExpanded(WindowPanel::Right);
    setPanelExpanded(WindowPanel::Left, bothCollapsed);
    setPanelExpanded(WindowPanel::Right, bothCollapsed);
}

void WindowLayout::setToolbarVisible(bool visible)
{
    m_toolbarVisible = visible;
    // Before the first showModule() there is no current module; the choice is then only stored,
    // and showModule() applies it.
    m_toolbarSlot->showOnly(visible && m_current ? m_current->toolbar() : nullptr);
    Q_EMIT toolbarVisibleChanged(visible);
}

bool WindowLayout::isToolbarVisible() const
{
    return m_toolbarVisible;
}

int WindowLayout::leftWidth() const
{
    return m_leftWidth;
}

int WindowLayout::rightWidth() const
{
    return m_rightWidth;
}

int WindowLayout::filmstripHeight() const
{
    return m_filmstripHeight;
}

void WindowLayout::restoreLayout()
{
    QSettings settings;
    const QByteArray geometry = settings.value(QStringLiteral("window/geometry")).toByteArray();
    if (!geometry.isEmpty())
        m_window.restoreGeometry(geometry);
    // The current member value is the fallback when nothing is stored. A stored 600 becomes 480,
    // and text that is not a number reads as 0 and becomes 220. The sizes are read before the
    // panels are collapsed below, since a collapse applies them to the splitters.
    m_leftWidth = std::clamp(settings.value(QStringLiteral("window/leftWidth"), m_leftWidth).toInt(), 220, 480);
    m_rightWidth = std::clamp(settings.value(QStringLiteral("window/rightWidth"), m_rightWidth).toInt(), 220, 480);
    m_filmstripHeight =
        std::clamp(settings.value(QStringLiteral("window/filmstripHeight"), m_filmstripHeight).toInt(), 60, 400);
    const QStringList collapsed = settings.value(QStringLiteral("window/panelsCollapsed")).toStringList();
    for (WindowPanel which : kWindowPanels)
        panel(which)->setCollapsed(collapsed.contains(QLatin1String(kPanelNames[panelIndex(which)])));
    // Set before the module is requested, because showModule() reads it to decide whether to show
    // the toolbar.
    m_toolbarVisible = settings.value(QStringLiteral("window/toolbarVisible"), true).toBool();

    const QString active = settings.value(QStringLiteral("window/activeModule")).toString();
    const bool known = std::any_of(m_modules.cbegin(), m_modules.cend(),
                                   [&active](IModule *module) { return module->id() == active; });
    if (known)
        Q_EMIT moduleRequested(active);
    else if (!m_modules.isEmpty())
        Q_EMIT moduleRequested(m_modules.first()->id());
    // Sets the value just read again so that toolbarVisibleChanged tells listeners about it.
    setToolbarVisible(m_toolbarVisible);
    applySplitterSizes();
}

void WindowLayout::saveLayout()
{
    QSettings settings;
    if (m_fullScreenStage == 0)
        settings.setValue(QStringLiteral("window/geometry"), m_window.saveGeometry());
    settings.setValue(QStringLiteral("window/leftWidth"), m_leftWidth);
    settings.setValue(QStringLiteral("window/rightWidth"), m_rightWidth);
    settings.setValue(QStringLiteral("window/filmstripHeight"), m_filmstripHeight);
    QStringList collapsed;
    for (WindowPanel which : kWindowPanels) {
        // At stage 2 every panel was collapsed by the stage itself, so the current states would
        // make the next run start with all panels closed. The states saved on entering the stage
        // are written instead.
        const bool expanded = m_fullScreenStage == 2 && m_savedPanelStatesValid
                                  ? m_savedPanelStates[panelIndex(which)]
                                  : isPanelExpanded(which);
        if (!expanded)
            collapsed << QLatin1String(kPanelNames[panelIndex(which)]);
    }
    settings.setValue(QStringLiteral("window/panelsCollapsed"), collapsed);
    settings.setValue(QStringLiteral("window/toolbarVisible"), m_toolbarVisible);
    settings.setValue(QStringLiteral("window/activeModule"), m_current ? m_current->id() : QString());
}

void WindowLayout::toggleFullScreen()
{
    QMenuBar *menuBar = m_window.menuBar();
    QStatusBar *statusBar = m_window.statusBar();
    if (m_fullScreenStage == 0) {
        m_fullScreenStage = 1;
        requestFullScreen(true);
    } else if (m_fullScreenStage == 1) {
        for (WindowPanel which : kWindowPanels) {
            // Each state is read just before its own panel is collapsed; the other way round,
            // every panel would be saved as closed.
            m_savedPanelStates[panelIndex(which)] = isPanelExpanded(which);
            setPanelExpanded(which, false);
        }
        m_savedPanelStatesValid = true;
        // Remembered so that leaving full screen does not show a menu bar that was already hidden
        // before stage 2.
        m_menuBarWasVisible = !menuBar->isHidden();
        menuBar->hide();
        statusBar->hide();
        m_fullScreenStage = 2;
    } else {
        if (m_savedPanelStatesValid) {
            for (WindowPanel which : kWindowPanels)
                setPanelExpanded(which, m_savedPanelStates[panelIndex(which)]);
        }
        m_savedPanelStatesValid = false;
        if (m_menuBarWasVisible)
            menuBar->show();
        statusBar->show();
        // The stage is set before the window is asked to change, so whatever runs during the
        // request already sees the new stage.
        m_fullScreenStage = 0;
        requestFullScreen(false);
    }
    Q_EMIT fullScreenStageChanged(m_fullScreenStage);
    updateLightsOut();
}

void WindowLayout::requestFullScreen(bool on)
{
    Qt::WindowStates state = m_window.windowState();
    if (on) {
        // Keeps only the maximised bit. A maximised window gets it back on leaving, while one that
        // was not maximised has the bit cleared even if the window manager set it meanwhile.
        m_stateBeforeFullScreen = state & Qt::WindowMaximized;
        state |= Qt::WindowFullScreen;
    } else {
        // A window manager may drop "maximised" on the way into full screen;
        // the window returns to the state it had before.
        state = (state & ~(Qt::WindowFullScreen | Qt::WindowMaximized)) | m_stateBeforeFullScreen;
    }
    // setWindowState() delivers its state change event during the call. The flag makes
    // windowStateChanged() skip that one, as it reflects the request and not the window system's
    // answer.
    m_settingWindowState = true;
    m_window.setWindowState(state);
    m_settingWindowState = false;
    m_fullScreenWanted = on;
    m_fullScreenPending = true;
    if (!m_fullScreenSettle) {
        m_fullScreenSettle = new QTimer(this);
        m_fullScreenSettle->setSingleShot(true);
        // Window managers report within a few milliseconds; one that has not
        // reported the wanted state by then refused it.
        m_fullScreenSettle->setInterval(1000);
        connect(m_fullScreenSettle, &QTimer::timeout, this, [this] {
            // Clearing the flag accepts whatever state the window now has. If full screen was
            // refused, followWindowState() finds stage 1 without a full-screen window and goes
            // back to 0.
            m_fullScreenPending = false;
            followWindowState();
        });
    }
    // Starting a running timer restarts it, so a second request gets the full waiting time.
    m_fullScreenSettle->start();
}

void WindowLayout::windowStateChanged(QEvent *event)
{
    if (m_settingWindowState)
        return;
    if (m_fullScreenPending) {
        // Only the window system's own (spontaneous) reports can be steps on
        // the way; a state the program sets itself is final.
        if (event->spontaneous() && m_window.isFullScreen() != m_fullScreenWanted)
            return;
        // The wanted state has arrived, or the program set another one, so the timer has nothing
        // left to decide.
        m_fullScreenPending = false;
        m_fullScreenSettle->stop();
    }
    followWindowState();
}

void WindowLayout::followWindowState()
{
    const bool full = m_window.isFullScreen();
    // When the stage already matches the window nothing is emitted, so a granted request is
    // announced once, by toggleFullScreen().
    if (m_fullScreenStage == 1 && !full)
        m_fullScreenStage = 0;
    else if (m_fullScreenStage == 0 && full)
        m_fullScreenStage = 1;
    else
        return; // Stage 2 keeps its hidden panels until the next press restores them.
    Q_EMIT fullScreenStageChanged(m_fullScreenStage);
    updateLightsOut();
}

int WindowLayout::fullScreenStage() const
{
    return m_fullScreenStage;
}

void WindowLayout::cycleLightsOut()
{
    m_lightsOutLevel = (m_lightsOutLevel + 1) % 3;
    updateLightsOut();
    Q_EMIT lightsOutLevelChanged(m_lightsOutLevel);
}

int WindowLayout::lightsOutLevel() const
{
    return m_lightsOutLevel;
}

void WindowLayout::setLightsOutDim(int percent)
{
    // Only stores the percentage; the overlay takes it up at the next updateLightsOut().
    m_lightsOutDim = percent;
}

void WindowLayout::createLightsOutOverlay()
{
    m_overlay = new LightsOutOverlay(&m_window);
}

void WindowLayout::deleteLightsOutOverlay()
{
    // Deleting null does nothing, so this may be called without an overlay. The QPointer clears
    // itself, after which updateLightsOut() returns early.
    delete m_overlay.data();
}

void WindowLayout::updateLightsOut()
{
    if (!m_overlay)
        return;
    QList<QWidget *> holes;
    if (m_current)
        holes << m_current->centerWidget();
    CollapsibleSidebar *strip = panel(WindowPanel::Filmstrip);
    if (m_filmstrip && strip && !strip->isHidden() && !strip->isCollapsed())
        holes << m_filmstrip;
    m_overlay->setHoles(holes);
    // Level 1 with a dim of 80 gives 0.8. Dividing by 100.0 matters, as integer division would
    // give 0 for every percentage below 100.
    const double opacity = m_lightsOutLevel == 0 ? 0.0 : m_lightsOutLevel == 1 ? m_lightsOutDim / 100.0 : 1.0;
    m_overlay->setOpacity(opacity);
}

} // namespace pk::ui
