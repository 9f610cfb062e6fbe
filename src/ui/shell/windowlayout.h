// The main window's layout: the shell of splitters, collapsible panels and
// slots the modules' widgets are placed in, the module picker, the sizes and
// panel states kept between runs, full screen in three stages and lights out
// in three levels.
#pragma once

#include "ui/shell/windowpanel.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <array>

class QEvent;
class QMainWindow;
class QSplitter;
class QTimer;
class QWidget;

namespace pk::ui {

class CollapsibleSidebar;
class IModule;
class LightsOutOverlay;
class SegmentedControl;
class WindowSlot;

// The layout of one main window.
//
// GUI thread only. It stands on no other part: it is given the window (whose
// central widget, menu bar, status bar and window state it manages), the
// modules and the filmstrip at build(), and the current module at every
// showModule(). It lives as long as the window; build() makes the shell the
// window's central widget, so the widgets belong to the window and go with its
// central widget. It asks for a module switch with moduleRequested and reports
// the toolbar, the full-screen stage and the lights-out level each time it
// sets them, so the check marks of the window's actions follow. The layout
// keeps the remembered sizes (left and right column widths, filmstrip height)
// apart from the splitters' current sizes: a collapsed or hidden panel keeps
// its remembered size. restoreLayout and saveLayout read and write QSettings
// ("window/..."); a stored size outside its range is clamped. Every change of
// a panel, a splitter, the full-screen stage or the lights-out level redraws
// the lights-out overlay.
class WindowLayout : public QObject
{
    Q_OBJECT

public:
    explicit WindowLayout(QMainWindow &window);
    ~WindowLayout() override;

    // Makes the shell: the top bar, centre and toolbar slots, the filmstrip
    // panel (holding the filmstrip when there is one), the left and right
    // panels, and the module picker in the menu bar's corner; places every
    // module's widgets, hidden, and gives every toolbar the height of the
    // tallest one. Picking a module in the picker asks for it
    // (moduleRequested).
    void build(const QList<IModule *> &modules, QWidget *filmstrip);
    // Shows that module's widgets and panels (the filmstrip when the module
    // wants it), sizes the splitters and marks it in the picker.
    void showModule(IModule *module, int index);
    // The slot of the modules' centre widgets, where toasts are shown.
    QWidget *centre() const;
    CollapsibleSidebar *panel(WindowPanel which) const;

    // Reads the stored geometry, sizes, collapsed panels, toolbar and active
    // module (the first module when none is stored or it is gone) and asks
    // for that module (moduleRequested).
    void restoreLayout();
    // Writes them; in full screen the geometry is left as stored, and at
    // stage 2 the panel states are those from before the stage.
    void saveLayout();
    void applySplitterSizes();
    bool isPanelExpanded(WindowPanel panel) const;
    void setPanelExpanded(WindowPanel panel, bool expanded);
    // Collapses both side panels unless both are collapsed; then expands
    // both.
    void toggleSidePanels();
    // Collapses every panel unless all are collapsed; then expands all.
    void toggleAllPanels();
    // Shows or hides the current module's toolbar; toolbarVisibleChanged
    // follows.
    void setToolbarVisible(bool visible);
    bool isToolbarVisible() const;
    int leftWidth() const;
    int rightWidth() const;
    int filmstripHeight() const;

    // Full screen: 0 windowed, 1 full screen, 2 full screen without panels,
    // menu bar and status bar; each call moves one stage on (2 back to 0,
    // restoring the panels); fullScreenStageChanged follows.
    void toggleFullScreen();
    int fullScreenStage() const;
    // The window's state changed: a full-screen change the window system
    // made itself (or refused) moves the stage between 0 and 1.
    void windowStateChanged(QEvent *event);

    // Lights out: 0 off, 1 dimmed by the dim percentage, 2 black, around
    // the centre widget and the filmstrip; lightsOutLevelChanged follows.
    void cycleLightsOut();
    int lightsOutLevel() const;
    void setLightsOutDim(int percent);
    // Redraws the overlay around the current module's centre widget and the
    // expanded filmstrip; nothing while there is no overlay.
    void updateLightsOut();
    void createLightsOutOverlay();
    void deleteLightsOutOverlay();

Q_SIGNALS:
    // The window is asked to switch to the module with that id.
    void moduleRequested(const QString &id);
    // Emitted each time these are set, also to the value they had.
    void toolbarVisibleChanged(bool visible);
    void fullScreenStageChanged(int stage);
    void lightsOutLevelChanged(int level);

private:
    void onSplitterMoved();
    // Asks the window system for full screen (or back) and waits for its
    // report; followWindowState moves the stage between 0 and 1 to match the
    // window's state and reports the stage.
    void requestFullScreen(bool on);
    void followWindowState();

    QMainWindow &m_window;
    QList<IModule *> m_modules;
    IModule *m_current = nullptr;
    QWidget *m_filmstrip = nullptr;
    QSplitter *m_horizontal = nullptr;
    QSplitter *m_vertical = nullptr;
    QWidget *m_centerArea = nullptr;
    // Indexed by WindowPanel, through panel().
    std::array<CollapsibleSidebar *, 4> m_panels{};
    WindowSlot *m_leftSlot = nullptr;
    WindowSlot *m_rightSlot = nullptr;
    WindowSlot *m_topSlot = nullptr;
    WindowSlot *m_centerSlot = nullptr;
    WindowSlot *m_toolbarSlot = nullptr;
    SegmentedControl *m_picker = nullptr;

    int m_leftWidth = 280;
    int m_rightWidth = 312;
    int m_filmstripHeight = 130;
    bool m_toolbarVisible = true;
    int m_fullScreenStage = 0;
    int m_lightsOutLevel = 0;
    int m_lightsOutDim = 80;
    // Indexed by WindowPanel.
    std::array<bool, 4> m_savedPanelStates{};
    bool m_savedPanelStatesValid = false;
    bool m_menuBarWasVisible = true;
    // A full-screen change the window asked for that the window system has
    // not reported yet. A window manager reports it in steps (from a
    // maximised window X11 passes through "not maximised" and "maximised"
    // before "full screen"), so its reports of other states are steps on the
    // way until the wanted state arrives or the settle timer gives up.
    bool m_fullScreenPending = false;
    bool m_fullScreenWanted = false;
    bool m_settingWindowState = false;
    Qt::WindowStates m_stateBeforeFullScreen;
    QTimer *m_fullScreenSettle = nullptr;
    QPointer<LightsOutOverlay> m_overlay;
};

} // namespace pk::ui
