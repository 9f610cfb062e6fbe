// The Library module of the window: the four centre views over the open
// catalog, the two panel columns, the filter bar, the toolbar, the Library's
// actions with their menu places and the grid's context menu; and the
// factory of the filmstrip that the window shows under every module.
#pragma once

#include "catalog/catalogtypes.h"
#include "ui/dialogs/prompts.h"
#include "ui/shell/actionbuilder.h"
#include "ui/shell/imodule.h"
#include "ui/shell/modulebase.h"
#include "ui/widgets/imageview.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>

class QAction;
class QKeySequence;
class QLabel;
class QMenu;
class QPoint;
class QStackedWidget;

namespace pk::ui {

class CatalogPanel;
class CollectionsPanel;
class CompareView;
class FilterBar;
class FoldersPanel;
class HistogramPanel;
class KeywordingPanel;
class KeywordListPanel;
class LibraryCore;
class LibraryToolbar;
class LoupeView;
class MainWindow;
class MetadataPanel;
class NavigatorPanel;
class PanelColumn;
class PhotoGridView;
class QuickDevelopPanel;
class SurveyView;

// The module with the id "library". It owns the Library controller and
// builds every widget once, in its constructor. The widgets the window takes
// into its layout (the centre stack "libraryCenter", the top bar
// "libraryTopBar" with the filter bar, the toolbar and the two columns
// "libraryLeftPanel" and "libraryRightPanel") are made without parent and
// held through guarded pointers; every other widget lives inside one of
// them. Destroying the module deletes only those the window never took.
//
// The view state (thumbnail size, cell style, loupe overlay, filter-bar
// visibility, both columns' section states) is kept per catalog in the
// controller's settings group. Its actions are children of the module,
// named "library." + id; only the four view-mode actions carry the dynamic
// property "global". GUI thread only.
class LibraryModule : public ModuleBase
{
    Q_OBJECT

public:
    using PhotoId = pk::catalog::PhotoId;

    static constexpr int kMinThumbnailSize = 96;
    static constexpr int kMaxThumbnailSize = 420;
    static constexpr int kDefaultThumbnailSize = 180;
    static constexpr int kThumbnailStep = 24;

    explicit LibraryModule(MainWindow *window);
    ~LibraryModule() override;

    QWidget *centerWidget() override;
    QWidget *leftPanel() override;
    QWidget *rightPanel() override;
    QWidget *topBar() override;
    QWidget *toolbar() override;
    bool wantsFilmstrip() const override;
    void setContext(const ModuleContext &context) override;
    void activate() override;
    void deactivate() override;
    QList<MenuContribution> menuContributions() override;

    LibraryCore *core() const { return m_core; }
    bool isActive() const { return m_active; }
    // The action of that full objectName ("library." + id), null when none.
    QAction *action(const QString &objectName) const;
    // Every action's objectName in creation order.
    QStringList actionNames() const { return m_actions.names(); }

    void applyViewMode();
    void updateEmptyState();
    void updateActionStates();
    void saveViewState();
    void restoreViewState();
    // Clamped to 96..420; the grid and the toolbar's control follow, then
    // the view state is saved.
    void setThumbnailSize(int size);
    // Switches to the loupe unless loupe or compare is shown, then zooms the
    // compare view's select image (in compare) or the loupe's image.
    void zoomTo(ImageView::ZoomMode mode, double ratio);
    // The grid's context menu at a global position; id 0 is empty space.
    void showContextMenu(PhotoId id, const QPoint &globalPos);

    // Runs a popup menu at a global position and returns the chosen action
    // (null when dismissed). Tests replace it to pick an entry; the default
    // is QMenu::exec.
    using MenuRunner = RunMenu;
    void setMenuRunner(const MenuRunner &runner);

    // Installed on the compare and survey views: Escape there goes back to
    // the grid and is consumed.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildCenter();
    void buildPanels();
    // Declares every action through m_actions.
    void buildActions();
    void addViewModeAction(const QString &id, const QString &text, const QString &key, int mode, bool global);
    void makeCurrent();
    void onContextChanged();
    void onQueryChanged();
    void onGridActivated(PhotoId id);
    void onSurveyActivated(PhotoId id);
    pk::catalog::PhotoIds badgeTargets(PhotoId clicked) const;
    void onRatingClicked(PhotoId id, int rating);
    void onFlagClicked(PhotoId id);
    void onLabelClicked(PhotoId id, const QPoint &globalPos);
    void stepThumbnails(int delta);
    void zoomStep(bool in);
    void toggleZoom();
    void cycleCellStyle();
    void cycleInfo();
    void toggleFilterBar();
    void toggleFilters();
    void findText();
    void sortBy(int key);
    void reverseSort();
    void toggleAutoSync();
    void selectNone();
    QAction *runMenu(QMenu *menu, const QPoint &globalPos);

    LibraryCore *m_core = nullptr;
    bool m_active = false;
    bool m_restoring = false;
    QPointer<QStackedWidget> m_center;
    PhotoGridView *m_grid = nullptr;
    LoupeView *m_loupe = nullptr;
    CompareView *m_compare = nullptr;
    SurveyView *m_survey = nullptr;
    QLabel *m_noCatalogLabel = nullptr;
    QPointer<FilterBar> m_filterBar;
    QPointer<QWidget> m_topBar;
    QPointer<LibraryToolbar> m_toolbar;
    QPointer<PanelColumn> m_leftColumn;
    QPointer<PanelColumn> m_rightColumn;
    NavigatorPanel *m_navigator = nullptr;
    CatalogPanel *m_catalogPanel = nullptr;
    FoldersPanel *m_foldersPanel = nullptr;
    CollectionsPanel *m_collectionsPanel = nullptr;
    HistogramPanel *m_histogram = nullptr;
    QuickDevelopPanel *m_quickDevelop = nullptr;
    KeywordingPanel *m_keywording = nullptr;
    // Guarded: a switch tells it first, also after the window deleted the
    // columns it took.
    QPointer<KeywordListPanel> m_keywordList;
    MetadataPanel *m_metadata = nullptr;
    ActionBuilder m_actions{this, QStringLiteral("library.")};
    std::function<void(const QString &)> m_switchModule;
    MenuRunner m_menuRunner;
};

// Makes the Library module with the window as its parent.
IModule *createLibraryModule(MainWindow *window);

// Makes the one filmstrip with the window as parent; the handle's function
// hands it a context while it exists and does nothing once it is gone.
FilmstripHandle createFilmstrip(QWidget *window);

} // namespace pk::ui
