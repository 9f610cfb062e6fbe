// The Develop module's shell: construction, the module interface, the
// context, the side-column layout, the toolbar, the colour readout and the
// latency figures.
#include "developmodule.h"

#include "adjustpanel.h"
#include "detailpreview.h"
#include "developcanvas.h"
#include "developleftpanel.h"
#include "developsession.h"
#include "navkeysoverlay.h"
#include "newpresetdialog.h"
#include "settingsgroupsdialog.h"
#include "settingsgroupswidget.h"
#include "tools/croptool.h"
#include "tools/hsltargettool.h"
#include "tools/masktool.h"
#include "tools/pointpickoverlay.h"
#include "tools/spottool.h"
#include "tools/whitebalancetool.h"

#include "catalog/catalog.h"
#include "services/developcontroller.h"
#include "services/jsonpresetstore.h"
#include "services/presetstore.h"
#include "services/workspace.h"
#include "ui/shell/mainwindow.h"
#include "ui/shell/messagebox.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"
#include "ui/widgets/elidedlabel.h"
#include "ui/widgets/histogramwidget.h"
#include "ui/widgets/imageview.h"
#include "ui/widgets/panelcolumn.h"
#include "ui/widgets/segmentedcontrol.h"
#include "ui/widgets/toastoverlay.h"

#include <QAction>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QToolButton>

#include <cmath>

namespace pk::ui {

namespace {

// Applies to the fallback toast on the canvas; a toast shown through the context gets no duration
// from here.
constexpr int kToastMs = 1600;

// Halves go away from zero, as std::lround defines it: 12.5 becomes 13 and -12.5 becomes -13. The
// zoom and latency figures share it so that they round alike.
int roundHalfAway(double value)
{
    return int(std::lround(value));
}

// Searches the panel's whole child tree, so the column may sit at any depth. Null comes back for a
// missing panel or one without a column, and callers have to allow for it.
PanelColumn *columnOf(QWidget *panel)
{
    return panel ? panel->findChild<PanelColumn *>() : nullptr;
}

// The colour is written into the widget's own palette, so a theme change would not reach it
// without the connection below.
void fillWithWindowColour(QWidget *widget)
{
    widget->setAutoFillBackground(true);
    const auto apply = [widget] {
        QPalette palette = widget->palette();
        palette.setColor(QPalette::Window, Theme::color(Theme::window));
        widget->setPalette(palette);
    };
    apply();
    // The widget is the context object, so Qt drops the connection when it is destroyed and the
    // captured pointer is not used afterwards.
    QObject::connect(ThemeNotifier::instance(), &ThemeNotifier::changed, widget, apply);
}

} // namespace

// The parent owns the module through the usual QObject ownership.
IModule *createDevelopModule(QObject *parent)
{
    return new DevelopModule(parent);
}

// The order matters. The session comes first because the canvas and panels are built on it, the
// tools exist before they are connected, and the toolbar and actions are built before
// connectParts() and the two update calls, which work on them.
DevelopModule::DevelopModule(QObject *parent)
    : ModuleBase(QStringLiteral("develop"), tr("Develop"), parent)
{
    Theme::ensureResources();
    m_session = new DevelopSession(this);
    // The canvas and both panels are given no parent widget here. Whoever places them in a window
    // takes them over; the destructor deletes those that still have no parent.
    m_canvas = new DevelopCanvas(m_session);
    m_canvas->setObjectName(QStringLiteral("develop.canvas"));
    m_adjustPanel = new AdjustPanel(m_session);
    m_leftPanel = new LeftPanel(m_session, nullptr);

    createTools();
    ImageView *view = m_canvas->afterView();
    view->addOverlay(m_navKeys.get());
    view->addOverlay(m_pointPick);
    for (DevelopTool *tool : {static_cast<DevelopTool *>(m_cropTool), static_cast<DevelopTool *>(m_spotTool),
                              static_cast<DevelopTool *>(m_maskTool), static_cast<DevelopTool *>(m_whiteBalanceTool),
                              static_cast<DevelopTool *>(m_hslTargetTool)}) {
        if (!tool)
            continue;
        // Queued, so the tool is closed from the event loop and not in the middle of its own code
        // that emitted the signal.
        connect(tool, &DevelopTool::closeRequested, this, [this] { setTool(QString()); }, Qt::QueuedConnection);
        connect(tool, &DevelopTool::hintChanged, this, &DevelopModule::updateToolbar);
    }

    // The three questions are kept in replaceable function members, so their callers do not depend
    // on the dialogs. These defaults run a dialog through the main window when the context has one
    // and directly otherwise.
    chooseGroups = [this](QWidget *parent, const GroupsChoice &start) -> std::optional<GroupsChoice> {
        SettingsGroupsDialog dialog(start.title, start.message, start.acceptLabel, parent);
        dialog.groupsWidget()->setGroups(start.groups.toInt());
        const int result = context().window ? context().window->execDialog(&dialog) : dialog.exec();
        if (result != QDialog::Accepted)
            return std::nullopt;
        // Starting from a copy keeps the title, message and button label the caller passed in;
        // just the chosen groups are replaced.
        GroupsChoice answer = start;
        answer.groups = SettingsGroups::fromInt(dialog.groupsWidget()->groups());
        return answer;
    };
    askNewPreset = [this](QWidget *parent, const NewPresetFields &start) -> std::optional<NewPresetFields> {
        QStringList groupNames;
        pk::services::Workspace *workspace = m_session->workspace();
        if (workspace && workspace->presetStore()) {
            if (pk::services::JsonPresetStore *store = workspace->presetStore()->developPresets()) {
                // Offers a group when at least one of its presets is not built in. A group of two
                // built-in presets and one user preset is listed; a group of built-in presets
                // alone is left out.
                for (const QString &groupName : store->groups()) {
                    bool user = false;
                    for (const pk::services::Preset &preset : store->presetsInGroup(groupName))
                        user = user || !preset.builtin;
                    if (user && !groupNames.contains(groupName))
                        groupNames << groupName;
                }
            }
        }
        NewPresetDialog dialog(groupNames, parent);
        const int result = context().window ? context().window->execDialog(&dialog) : dialog.exec();
        if (result != QDialog::Accepted)
            return std::nullopt;
        // Fields the dialog does not ask for keep the values from the start record.
        NewPresetFields answer = start;
        answer.name = dialog.name();
        answer.group = dialog.group();
        answer.groups = SettingsGroups::fromInt(dialog.groups());
        return answer;
    };
    confirm = [this](QWidget *parent, const QString &title, const QString &message) {
        MessageBoxSpec spec;
        spec.objectName = QStringLiteral("developConfirm");
        spec.title = title;
        spec.text = message;
        spec.buttons = {tr("Yes"), tr("Cancel")};
        // The answer is an index into the buttons, 0 for Yes and 1 for Cancel. Default and Escape
        // both point at Cancel, so confirming takes a deliberate choice of Yes.
        spec.defaultButton = 1;
        spec.escapeButton = 1;
        spec.icon = 4;
        const int answer = context().window ? context().window->messageBox(spec)
                                            : execMessageBox(parent, spec);
        return answer == 0;
    };

    buildToolbar();
    createActions();
    connectParts();
    updateToolbar();
    updateActions();
}

// Takes things down in dependency order: active tools, the workspace, the overlays on the view,
// then the widgets. The session is a child of the module and is destroyed later by the QObject
// base, so it is still there while the panels go.
DevelopModule::~DevelopModule()
{
    for (DevelopTool *tool : {static_cast<DevelopTool *>(m_cropTool), static_cast<DevelopTool *>(m_spotTool),
                              static_cast<DevelopTool *>(m_maskTool), static_cast<DevelopTool *>(m_whiteBalanceTool),
                              static_cast<DevelopTool *>(m_hslTargetTool)}) {
        // The qualified call runs the base class version directly and skips the override of the
        // concrete tool.
        if (tool && tool->isActive())
            tool->DevelopTool::deactivate();
    }
    m_session->setWorkspace(nullptr);
    // The view holds plain pointers to the overlays, so they are taken off it before m_navKeys is
    // released.
    if (m_canvas) {
        m_canvas->afterView()->removeOverlay(m_navKeys.get());
        m_canvas->afterView()->removeOverlay(m_pointPick);
    }
    m_navKeys.reset();
    // The panels hold the session; they go before it, whoever owns them.
    for (QWidget *widget : {static_cast<QWidget *>(m_toolbar), static_cast<QWidget *>(m_leftPanel),
                            static_cast<QWidget *>(m_adjustPanel), static_cast<QWidget *>(m_canvas)}) {
        // A widget with a parent is deleted by that parent; deleting it here as well would pull it
        // out of a window still in use.
        if (widget && !widget->parent())
            delete widget;
    }
}

DevelopCanvas *DevelopModule::canvas() const
{
    return m_canvas;
}

AdjustPanel *DevelopModule::adjustPanel() const
{
    return m_adjustPanel;
}

LeftPanel *DevelopModule::developLeftPanel() const
{
    return m_leftPanel;
}

QWidget *DevelopModule::centerWidget()
{
    return m_canvas;
}

QWidget *DevelopModule::leftPanel()
{
    return m_leftPanel;
}

QWidget *DevelopModule::rightPanel()
{
    return m_adjustPanel;
}

QWidget *DevelopModule::toolbar()
{
    return m_toolbar;
}

bool DevelopModule::wantsFilmstrip() const
{
    return true;
}

// Moves the module to another workspace. The tool is closed first, while the old context and
// workspace are still in place for it to finish with.
void DevelopModule::setContext(const ModuleContext &context)
{
    setTool(QString());
    ModuleBase::setContext(context);
    // Has to come before restorePanels(), which finds its settings group through the catalog of
    // the session's workspace.
    m_session->setWorkspace(context.workspace);
    restorePanels();
    // A module already on screen gets no new activate() from here, so the session is activated
    // again for the new workspace.
    if (m_active)
        m_session->setActive(true);
    updateToolbar();
    updateActions();
}

// m_active is remembered so that a later setContext() knows whether to activate the session too.
void DevelopModule::activate()
{
    m_active = true;
    m_session->setActive(true);
    updateToolbar();
    updateActions();
}

// The tool is closed and the comparison ended while the session is still active, so the next
// activation starts with the plain After view and no tool.
void DevelopModule::deactivate()
{
    setTool(QString());
    if (m_canvas)
        m_canvas->setMode(DevelopCanvas::After);
    m_active = false;
    m_session->setActive(false);
}

QList<MenuContribution> DevelopModule::menuContributions()
{
    return m_actions.contributions();
}

// The context's toast takes the text alone, so the warning flag has an effect just in the
// fallback, where it picks the style of the toast drawn over the canvas.
void DevelopModule::showToast(const QString &text, bool warning)
{
    if (context().showToast) {
        context().showToast(text);
        return;
    }
    if (m_canvas)
        ToastOverlay::showMessage(m_canvas, text, kToastMs, warning ? ToastOverlay::Warning : ToastOverlay::Information);
}

// Prefers the context's window, then the top-level window holding the canvas. Null is possible and
// makes a dialog parentless.
QWidget *DevelopModule::dialogParent() const
{
    if (context().window)
        return context().window;
    return m_canvas ? m_canvas->window() : nullptr;
}

// --- Side-column layout ------------------------------------------------------

QString DevelopModule::panelStateGroup() const
{
    // The panel layout is kept per catalog: a catalog id of "abc" gives the group "develop/abc".
    // Without a catalog or an id the result is empty, which makes both restorePanels() and
    // savePanels() do nothing.
    pk::services::Workspace *workspace = m_session->workspace();
    if (!workspace || !workspace->catalog())
        return QString();
    const QString catalogId = workspace->catalog()->catalogId();
    if (catalogId.isEmpty())
        return QString();
    return QStringLiteral("develop/%1").arg(catalogId);
}

void DevelopModule::restorePanels()
{
    if (!m_leftPanel || !m_adjustPanel)
        return;
    const QString group = panelStateGroup();
    if (group.isEmpty())
        return;
    // Restoring can make a column report stateChanged, which is connected to savePanels(). Without
    // this flag, restoring the left column could store the right column's old layout over the
    // saved one before that has been applied.
    m_restoringPanels = true;
    QSettings settings;
    settings.beginGroup(group);
    const QByteArray left = settings.value(QStringLiteral("leftPanels")).toByteArray();
    const QByteArray right = settings.value(QStringLiteral("rightPanels")).toByteArray();
    // With nothing stored for a side, its column keeps the layout it has at the moment.
    if (!left.isEmpty())
        if (PanelColumn *column = columnOf(m_leftPanel))
            column->restoreState(left);
    if (!right.isEmpty())
        if (PanelColumn *column = columnOf(m_adjustPanel))
            column->restoreState(right);
    m_restoringPanels = false;
}

void DevelopModule::savePanels()
{
    if (m_restoringPanels || !m_leftPanel || !m_adjustPanel)
        return;
    const QString group = panelStateGroup();
    if (group.isEmpty())
        return;
    PanelColumn *left = columnOf(m_leftPanel);
    PanelColumn *right = columnOf(m_adjustPanel);
    // The two sides are written together or not at all, so the stored pair describes one moment.
    if (!left || !right)
        return;
    QSettings settings;
    settings.beginGroup(group);
    settings.setValue(QStringLiteral("leftPanels"), left->saveState());
    settings.setValue(QStringLiteral("rightPanels"), right->saveState());
}

// --- Toolbar -------------------------------------------------------------------

void DevelopModule::buildToolbar()
{
    // Created without a parent like the panels; the shell takes it through toolbar(), and the
    // destructor deletes it if nobody did.
    auto *bar = new QWidget;
    m_toolbar = bar;
    bar->setObjectName(QStringLiteral("develop.toolbar"));
    bar->setFixedHeight(32);
    fillWithWindowColour(bar);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(4);

    auto *icon = new QLabel(bar);
    icon->setPixmap(Icons::pixmap(QStringLiteral("before-after"), 16, bar->devicePixelRatioF(),
                                  Theme::color(Theme::text)));
    icon->setToolTip(tr("Before / After"));
    row->addWidget(icon);

    // The After view has no button: clicking the pressed button again leads back to it through
    // setCanvasMode(). The top and bottom split has none either, and updateToolbar() shows it on
    // the Split button.
    const struct
    {
        DevelopCanvas::Mode mode;
        QString text;
        QString tip;
    } modes[] = {
        {DevelopCanvas::Before, tr("Before"), tr("Show the before state only (\\)")},
        {DevelopCanvas::SideBySide, tr("Side by Side"), tr("Before and after, left and right (Y)")},
        {DevelopCanvas::TopBottom, tr("Top / Bottom"), tr("Before and after, top and bottom (Alt+Y)")},
        {DevelopCanvas::SplitLeftRight, tr("Split"), tr("One picture, half before and half after (Shift+Y)")},
    };
    for (const auto &mode : modes) {
        auto *button = new QToolButton(bar);
        button->setObjectName(QStringLiteral("develop.modeButton%1").arg(int(mode.mode)));
        button->setText(mode.text);
        button->setToolTip(mode.tip);
        button->setCheckable(true);
        // No button of this bar takes the focus, so a click leaves the keyboard where it was, for
        // example on the picture.
        button->setFocusPolicy(Qt::NoFocus);
        // A copy for the lambda, since the table it comes from is gone when this function returns.
        const DevelopCanvas::Mode canvasMode = mode.mode;
        connect(button, &QToolButton::clicked, this, [this, canvasMode] { setCanvasMode(canvasMode); });
        // Filed under the mode number, which updateToolbar() compares with the canvas mode to set
        // the checks.
        m_modeButtons.insert(int(mode.mode), button);
        row->addWidget(button);
    }

    m_beforeAfterBar = new QWidget(bar);
    m_beforeAfterBar->setObjectName(QStringLiteral("develop.beforeAfterBar"));
    auto *baRow = new QHBoxLayout(m_beforeAfterBar);
    baRow->setContentsMargins(8, 0, 0, 0);
    baRow->setSpacing(4);
    // Builds the three text buttons from a name and a member function. They live in a container of
    // their own so that updateToolbar() can hide them together when no comparison is shown.
    const auto plainButton = [this](const QString &name, const QString &text, const QString &tip,
                                    void (DevelopModule::*slot)()) {
        auto *button = new QPushButton(text, m_beforeAfterBar);
        button->setObjectName(name);
        button->setToolTip(tip);
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QPushButton::clicked, this, slot);
        return button;
    };
    baRow->addWidget(plainButton(QStringLiteral("develop.beforeToAfter"), tr("Before → After"),
                                 tr("Copy the before settings to the photo"), &DevelopModule::copyBeforeToAfter));
    baRow->addWidget(plainButton(QStringLiteral("develop.afterToBefore"), tr("After → Before"),
                                 tr("Make the current settings the before state"),
                                 &DevelopModule::copyAfterToBefore));
    baRow->addWidget(plainButton(QStringLiteral("develop.swap"), tr("Swap"), tr("Swap the before and after settings"),
                                 &DevelopModule::swapBeforeAfter));
    row->addWidget(m_beforeAfterBar);

    row->addSpacing(8);
    m_clipButton = new QToolButton(bar);
    m_clipButton->setObjectName(QStringLiteral("develop.clipButton"));
    m_clipButton->setIcon(Icons::icon(QStringLiteral("histogram-clip")));
    m_clipButton->setIconSize(QSize(16, 16));
    m_clipButton->setToolTip(tr("Show shadow and highlight clipping (J)"));
    m_clipButton->setCheckable(true);
    m_clipButton->setFocusPolicy(Qt::NoFocus);
    // Uses clicked and not toggled: setChecked() in updateToolbar() emits toggled but not clicked,
    // so refreshing the button cannot start another round of setClipping().
    connect(m_clipButton, &QToolButton::clicked, this, [this](bool on) { setClipping(on); });
    row->addWidget(m_clipButton);

    row->addSpacing(8);
    m_toolHint = new ElidedLabel(bar);
    m_toolHint->setObjectName(QStringLiteral("develop.toolHint"));
    m_toolHint->setDim(true);
    m_toolHint->setAlignment(Qt::AlignCenter);
    // The hint has the sole stretch factor in the row, so it takes up the free width and keeps the
    // zoom controls at the right end.
    row->addWidget(m_toolHint, 1);

    m_doneButton = new QPushButton(tr("Done"), bar);
    m_doneButton->setObjectName(QStringLiteral("develop.toolDone"));
    m_doneButton->setFocusPolicy(Qt::NoFocus);
    // An empty name means no tool, here and throughout the module, so Done closes whichever tool
    // is open.
    connect(m_doneButton, &QPushButton::clicked, this, [this] { setTool(QString()); });
    row->addWidget(m_doneButton);

    row->addSpacing(8);
    auto *zoomOut = new QToolButton(bar);
    zoomOut->setObjectName(QStringLiteral("develop.zoomOutButton"));
    zoomOut->setIcon(Icons::icon(QStringLiteral("zoom-out")));
    zoomOut->setToolTip(tr("Zoom out (Ctrl+-)"));
    zoomOut->setFocusPolicy(Qt::NoFocus);
    connect(zoomOut, &QToolButton::clicked, this, [this] {
        if (m_canvas)
            m_canvas->afterView()->zoomOut();
    });
    row->addWidget(zoomOut);
    m_zoomControl = new SegmentedControl(bar);
    m_zoomControl->setObjectName(QStringLiteral("develop.zoomControl"));
    m_zoomControl->addSegment(tr("Fit"));
    m_zoomControl->addSegment(tr("Fill"));
    m_zoomControl->addSegment(tr("1:1"));
    m_zoomControl->setFocusPolicy(Qt::NoFocus);
    // The index follows the order in which the segments were added: 0 Fit, 1 Fill, 2 1:1.
    // updateToolbar() uses the same numbers in the other direction, so a new or moved segment has
    // to be changed in both places.
    connect(m_zoomControl, &SegmentedControl::segmentClicked, this, [this](int index) {
        if (!m_canvas)
            return;
        ImageView *view = m_canvas->afterView();
        if (index == 0)
            view->setZoomMode(ImageView::Fit);
        else if (index == 1)
            view->setZoomMode(ImageView::Fill);
        else
            view->setZoomRatio(1.0);
    });
    row->addWidget(m_zoomControl);
    auto *zoomIn = new QToolButton(bar);
    zoomIn->setObjectName(QStringLiteral("develop.zoomInButton"));
    zoomIn->setIcon(Icons::icon(QStringLiteral("zoom-in")));
    zoomIn->setToolTip(tr("Zoom in (Ctrl+=)"));
    zoomIn->setFocusPolicy(Qt::NoFocus);
    connect(zoomIn, &QToolButton::clicked, this, [this] {
        if (m_canvas)
            m_canvas->afterView()->zoomIn();
    });
    row->addWidget(zoomIn);

    m_zoomLabel = new QLabel(bar);
    m_zoomLabel->setObjectName(QStringLiteral("develop.zoomLabel"));
    // The minimum width keeps the neighbours from moving while the text switches between empty and
    // a short percentage.
    m_zoomLabel->setMinimumWidth(40);
    m_zoomLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(m_zoomLabel);
    m_latencyLabel = new QLabel(bar);
    m_latencyLabel->setObjectName(QStringLiteral("develop.latency"));
    m_latencyLabel->setProperty("dim", true);
    m_latencyLabel->setMinimumWidth(48);
    m_latencyLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(m_latencyLabel);
}

// Wires parts that must already exist: the canvas, both panels and the overlay are used here
// without a check. Menu actions are looked up by name when a signal arrives, not now. Calling this
// twice would double the connections.
void DevelopModule::connectParts()
{
    AdjustPanel *panel = m_adjustPanel;
    connect(panel, &AdjustPanel::toolRequested, this, &DevelopModule::toggleTool);
    // Switching the target off asks for no tool at all, the same as the Done button.
    connect(panel, &AdjustPanel::hslTargetRequested, this,
            [this](bool on) { setTool(on ? QStringLiteral("hslTarget") : QString()); });
    // The grid is visible for the length of a transform gesture, and the view is asked to repaint
    // so that it appears and goes at once.
    connect(panel, &AdjustPanel::transformGesture, this, [this](bool active) {
        if (!m_canvas)
            return;
        m_canvas->setGridVisible(active);
        m_canvas->afterView()->update();
    });
    // Picking takes two steps: arming the overlay here, then its picked signal below, which hands
    // the point to the detail preview. The focus moves to the view because the request came from a
    // control in the side panel.
    connect(panel, &AdjustPanel::detailPickRequested, this, [this] {
        m_pointPick->setArmed(true);
        if (m_canvas)
            m_canvas->afterView()->setFocus(Qt::OtherFocusReason);
    });
    connect(m_pointPick, &PointPickOverlay::picked, this, [this](QPointF point) {
        if (m_adjustPanel && m_adjustPanel->detailPreview())
            m_adjustPanel->detailPreview()->setPoint(point);
    });
    connect(panel, &AdjustPanel::previousRequested, this, &DevelopModule::pastePrevious);
    connect(panel, &AdjustPanel::resetAllRequested, this, &DevelopModule::resetAll);
    // Triggers the action instead of calling a function, so the panel button and the menu command
    // run the same code. A disabled action ignores the trigger.
    connect(panel, &AdjustPanel::syncRequested, this, [this] { action(QStringLiteral("develop.syncSettings"))->trigger(); });
    connect(panel, &AdjustPanel::autoSyncToggled, this, &DevelopModule::setAutoSync);
    connect(panel, &AdjustPanel::toastRequested, this, [this](const QString &text) { showToast(text, true); });
    // The histogram has its own way to switch the clipping display, so the toolbar button has to
    // follow it.
    connect(panel->histogram(), &HistogramWidget::clippingOverlayToggled, this, &DevelopModule::updateToolbar);
    if (PanelColumn *column = columnOf(m_adjustPanel))
        connect(column, &PanelColumn::stateChanged, this, &DevelopModule::savePanels);
    // Either column changing saves both, since savePanels() writes the pair.
    if (PanelColumn *column = columnOf(m_leftPanel))
        connect(column, &PanelColumn::stateChanged, this, &DevelopModule::savePanels);
    connect(m_leftPanel, &LeftPanel::newPresetRequested, this,
            [this] { action(QStringLiteral("develop.newPreset"))->trigger(); });

    ImageView *view = m_canvas->afterView();
    connect(view, &ImageView::mouseMovedNormalized, this, &DevelopModule::showReadout);
    connect(view, &ImageView::mouseLeft, this, [this] {
        if (m_adjustPanel)
            m_adjustPanel->histogram()->clearReadout();
    });
    connect(view, &ImageView::zoomChanged, this, &DevelopModule::updateToolbar);
    connect(view, &ImageView::zoomModeChanged, this, &DevelopModule::updateToolbar);
    // A view emptied (a photo whose file is gone, no photo) changes no zoom,
    // but its percentage no longer describes a picture.
    connect(view, &ImageView::viewChanged, this, &DevelopModule::updateZoomLabel);
    connect(m_canvas, &DevelopCanvas::modeChanged, this, &DevelopModule::updateToolbar);

    connect(m_session, &DevelopSession::statsChanged, this, &DevelopModule::updateLatency);
    connect(m_session, &DevelopSession::photoChanged, this, &DevelopModule::onPhotoChanged);
    connect(m_session, &DevelopSession::selectionChanged, this, &DevelopModule::updateActions);
    connect(m_session, &DevelopSession::workspaceChanged, this, &DevelopModule::updateActions);
    // The session holds the auto sync state and the menu check follows it, so a change made from
    // the panel shows in the menu as well.
    connect(m_session, &DevelopSession::autoSyncChanged, this, [this](bool on) {
        if (QAction *action = m_actions.named(QStringLiteral("develop.autoSync")))
            action->setChecked(on);
    });
}

// Works as a switch: asking for the mode already shown returns to After. With Side by Side on
// screen, its button or shortcut ends the comparison. Without a photo the request is treated as
// After, whatever the number.
void DevelopModule::setCanvasMode(int mode)
{
    if (!m_canvas)
        return;
    const DevelopCanvas::Mode requested =
        m_session->photo() != 0 ? DevelopCanvas::modeFromNumber(mode) : DevelopCanvas::After;
    const DevelopCanvas::Mode result = requested == m_canvas->mode() ? DevelopCanvas::After : requested;
    // A comparison closes the open tool first; going back to After needs no such step and leaves
    // the tool choice alone.
    if (result != DevelopCanvas::After)
        setTool(QString());
    m_canvas->setMode(result);
}

// Photo id 0 stands for no photo, in which case this and the two actions below do nothing.
void DevelopModule::copyBeforeToAfter()
{
    pk::services::DevelopController *controller = m_session->controller();
    if (controller && m_session->photo() != 0)
        controller->copyBeforeToAfter(m_session->photo());
}

void DevelopModule::copyAfterToBefore()
{
    pk::services::DevelopController *controller = m_session->controller();
    if (controller && m_session->photo() != 0)
        controller->copyAfterToBefore(m_session->photo());
}

void DevelopModule::swapBeforeAfter()
{
    pk::services::DevelopController *controller = m_session->controller();
    const pk::catalog::PhotoId photo = m_session->photo();
    if (!controller || photo == 0)
        return;
    // Both states are copied before either is written, because the first write replaces one of
    // them. With A before and B after, setBefore() stores B and setSettings() then applies the
    // saved A.
    const pk::develop::DevelopSettings before = controller->beforeSettings(photo);
    const pk::develop::DevelopSettings current = m_session->settings();
    controller->setBefore(photo, current);
    controller->setSettings({photo}, before, tr("Swap Before and After"));
}

// Shadows and highlights are switched together. The toolbar is refreshed last because it reads the
// state from the session; a refresh caused by the histogram alone could still have seen the old
// one.
void DevelopModule::setClipping(bool on)
{
    if (m_adjustPanel)
        m_adjustPanel->histogram()->setClippingIndicators(on, on);
    m_session->setClipping(on, on);
    updateToolbar();
}

// Reads everything anew from the canvas, session and current tool instead of taking arguments, so
// different signals can share it and an extra call does no harm. It returns early if the bar or
// the canvas is missing.
void DevelopModule::updateToolbar()
{
    if (!m_toolbar || !m_canvas)
        return;
    const int mode = int(m_canvas->mode());
    // The Split button stands for both directions of the split, so it is checked for the top and
    // bottom one too.
    for (auto it = m_modeButtons.cbegin(); it != m_modeButtons.cend(); ++it)
        it.value()->setChecked(it.key() == mode || (it.key() == DevelopCanvas::SplitLeftRight &&
                                                     mode == DevelopCanvas::SplitTopBottom));
    m_beforeAfterBar->setVisible(mode != DevelopCanvas::After);

    // One button shows two flags and counts as on when either end is marked.
    const bool clip = m_session->clipShadows() || m_session->clipHighlights();
    m_clipButton->setChecked(clip);
    if (QAction *action = m_actions.named(QStringLiteral("develop.showClipping")))
        action->setChecked(clip);

    DevelopTool *tool = toolFor(m_currentTool);
    m_toolHint->setText(tool ? tool->hint() : QString());
    m_doneButton->setVisible(tool != nullptr);

    ImageView *view = m_canvas->afterView();
    // -1 leaves no segment selected, as at a ratio of 0.5. The modes are tested before the ratio,
    // so a picture that happens to fit at exactly 1.0 still shows Fit. The ratio is compared with
    // a small tolerance because it is a floating-point value.
    int segment = -1;
    if (view->zoomMode() == ImageView::Fit)
        segment = 0;
    else if (view->zoomMode() == ImageView::Fill)
        segment = 1;
    else if (std::abs(view->zoomRatio() - 1.0) < 1e-6)
        segment = 2;
    m_zoomControl->setCurrentIndex(segment);
    updateZoomLabel();
}

// Kept apart from updateToolbar() so that viewChanged can refresh the figure alone. A ratio of
// 0.333 reads 33%, and 1.0 reads 100%. With no image or an empty size the label is blank, since a
// percentage would describe nothing.
void DevelopModule::updateZoomLabel()
{
    const ImageView *view = m_canvas->afterView();
    if (!view->hasImage() || view->fullSize().isEmpty())
        m_zoomLabel->setText(QString());
    else
        m_zoomLabel->setText(tr("%1%").arg(roundHalfAway(view->zoomRatio() * 100.0)));
}

void DevelopModule::showReadout(QPointF point)
{
    if (!m_adjustPanel)
        return;
    const QColor colour = m_session->colorAt(point);
    // No valid colour at this point, so the old figures are cleared instead of being left standing
    // for a place the pointer has left.
    if (!colour.isValid()) {
        m_adjustPanel->histogram()->clearReadout();
        return;
    }
    // QColor gives each channel as 0 to 1 and the histogram is passed percentages, so 0.5 becomes
    // 50.
    m_adjustPanel->histogram()->setReadout(colour.redF() * 100.0, colour.greenF() * 100.0, colour.blueF() * 100.0);
}

// The label carries the latest latency, while the average and the render time go to the tooltip.
// All three are rounded to whole milliseconds, so 12.5 shows as 13 ms.
void DevelopModule::updateLatency()
{
    const RenderStats &stats = m_session->stats();
    m_latencyLabel->setText(tr("%1 ms").arg(roundHalfAway(stats.lastLatencyMs)));
    m_latencyLabel->setToolTip(tr("Time from the last change to its image on screen (average %1 ms, render %2 ms)")
                                   .arg(roundHalfAway(stats.meanLatencyMs))
                                   .arg(roundHalfAway(stats.lastRenderMs)));
}

} // namespace pk::ui
