// The main window's private state, shared by its source files.
#pragma once

#include "ui/shell/actionbuilder.h"
#include "ui/shell/apppreferences.h"
#include "ui/shell/imodule.h"
#include "ui/shell/mainwindow.h"
#include "update/updateinfo.h"

#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

#include <array>
#include <memory>

class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QPushButton;
class QSplitter;
class QTimer;

namespace pk::services {
class PhotoListModel;
class Workspace;
} // namespace pk::services

namespace pk::update {
class UpdateChecker;
class UpdateDownloader;
} // namespace pk::update

namespace pk::ui {

class CollapsibleSidebar;
class LightsOutOverlay;
class SegmentedControl;
class ShortcutRegistry;

class TaskProgressWidget;

// One place in the shell that shows at most one of the widgets placed in it.
class MainWindow::Slot : public QWidget
{
public:
    explicit Slot(QWidget *parent)
        : QWidget(parent)
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    // The slot becomes the widget's parent; the widget stays hidden.
    void place(QWidget *widget)
    {
        if (!widget || m_widgets.contains(widget))
            return;
        widget->setParent(this);
        layout()->addWidget(widget);
        widget->hide();
        m_widgets.append(widget);
    }
    // Shows that widget (or none) and hides every other.
    void showOnly(QWidget *widget)
    {
        for (const QPointer<QWidget> &w : m_widgets) {
            if (w && w != widget)
                w->hide();
        }
        if (widget)
            widget->show();
        m_shown = widget;
    }
    QWidget *shown() const { return m_shown; }

private:
    QList<QPointer<QWidget>> m_widgets;
    QPointer<QWidget> m_shown;
};

// Where a panel stands in the window's per-panel tables.
constexpr std::size_t panelIndex(WindowPanel panel)
{
    return std::size_t(panel);
}

class MainWindowPrivate
{
public:
    CollapsibleSidebar *panel(WindowPanel which) const { return panels[panelIndex(which)]; }

    QList<IModule *> modules;
    FilmstripHandle filmstrip;
    IModule *current = nullptr;
    QString previousModuleId;

    std::unique_ptr<pk::services::Workspace> workspace;
    pk::services::PhotoListModel *photoList = nullptr;
    QList<QMetaObject::Connection> workspaceConnections;

    QSplitter *horizontal = nullptr;
    QSplitter *vertical = nullptr;
    QWidget *centerArea = nullptr;
    // Indexed by WindowPanel, through panel().
    std::array<CollapsibleSidebar *, 4> panels{};
    MainWindow::Slot *leftSlot = nullptr;
    MainWindow::Slot *rightSlot = nullptr;
    MainWindow::Slot *topSlot = nullptr;
    MainWindow::Slot *centerSlot = nullptr;
    MainWindow::Slot *toolbarSlot = nullptr;
    SegmentedControl *picker = nullptr;

    int leftWidth = 280;
    int rightWidth = 312;
    int filmstripHeight = 130;
    bool toolbarVisible = true;
    int fullScreenStage = 0;
    int lightsOutLevel = 0;
    int lightsOutDim = 80;
    // Indexed by WindowPanel.
    std::array<bool, 4> savedPanelStates{};
    bool savedPanelStatesValid = false;
    bool menuBarWasVisible = true;
    // A full-screen change the window asked for that the window system has
    // not reported yet. A window manager reports it in steps (from a
    // maximised window X11 passes through "not maximised" and "maximised"
    // before "full screen"), so its reports of other states are steps on the
    // way until the wanted state arrives or the settle timer gives up.
    bool fullScreenPending = false;
    bool fullScreenWanted = false;
    bool settingWindowState = false;
    Qt::WindowStates stateBeforeFullScreen;
    QTimer *fullScreenSettle = nullptr;

    ShortcutRegistry *registry = nullptr;
    // The window's own actions: [0] those placed before the modules'
    // contributions to a menu, [1] those placed after them.
    std::array<std::unique_ptr<ActionBuilder>, 2> windowActions;
    // Module actions by object name, filed as the menus are built.
    QHash<QString, QAction *> actions;
    QAction *undoAction = nullptr;
    QAction *redoAction = nullptr;
    QHash<QString, QMenu *> menus;
    // One non-exclusive group a module holding its module-local actions:
    // disabling the group holds them back while Qt keeps each action's own
    // enabled choice for when the group is enabled again.
    QList<QActionGroup *> moduleGroups;
    QPointer<QMenu> recentMenu;
    QPointer<QMenu> exportPresetMenu;
    QPointer<LightsOutOverlay> overlay;

    QLabel *summary = nullptr;
    TaskProgressWidget *tasks = nullptr;
    QPushButton *updateIndicator = nullptr;

    bool automaticUpdateChecksAllowed = false;
    pk::update::UpdateChecker *updateChecker = nullptr;
    QPointer<pk::update::UpdateDownloader> downloader;
    // The last update a check announced; never cleared.
    pk::update::UpdateInfo pendingUpdate;
    bool manualUpdateCheckPending = false;
    AppPreferences preferences;
    MainWindow::MessageBoxHandler messageBoxHandler;
    MainWindow::DialogHandler dialogHandler;
    MainWindow::UrlHandler urlHandler;
    bool closing = false;

    int indexOf(const IModule *module) const { return int(modules.indexOf(const_cast<IModule *>(module))); }
};

} // namespace pk::ui
