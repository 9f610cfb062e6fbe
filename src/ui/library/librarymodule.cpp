// The Library module: building the centre stack, the top bar, the toolbar and
// the two panel columns; showing the view mode; the empty-state texts; the
// per-catalog view state; the grid's badges; thumbnail size and zoom; and
// the filmstrip factory.
#include "ui/library/librarymodule.h"

#include "catalog/catalog.h"
#include "catalog/photorecord.h"
#include "catalog/query.h"
#include "services/selectionmodel.h"
#include "services/workspace.h"
#include "ui/library/catalogpanel.h"
#include "ui/dialogs/valueprompt.h"
#include "ui/library/collectionspanel.h"
#include "ui/library/compareview.h"
#include "ui/library/filmstrip.h"
#include "ui/library/filterbar.h"
#include "ui/library/folderspanel.h"
#include "ui/library/histogrampanel.h"
#include "ui/library/keywordingpanel.h"
#include "ui/library/keywordlistpanel.h"
#include "ui/library/librarycore.h"
#include "ui/library/libraryquery.h"
#include "ui/library/librarytoolbar.h"
#include "ui/library/loupeview.h"
#include "ui/library/metadatapanel.h"
#include "ui/library/navigatorpanel.h"
#include "ui/library/photogridview.h"
#include "ui/library/quickdeveloppanel.h"
#include "ui/library/surveyview.h"
#include "ui/shell/mainwindow.h"
#include "ui/theme/theme.h"
#include "ui/widgets/markpickers.h"
#include "ui/widgets/panelcolumn.h"
#include "ui/widgets/panelsection.h"
#include "ui/widgets/uihelpers.h"

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QSettings>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace pk::ui {

namespace {

// Builds the Library module's widgets around one controller, m_core, and keeps them in step with
// it. The constructor makes the controller, the centre stack, the panels and the actions, then
// connects the controller's signals to handlers that refresh the widgets. User input goes the
// other way: a click, a zoom or an opened photo calls the controller, whose signals bring the
// result back. A new context saves the old catalog's view state before the controller switches,
// and the state of the new one is restored in onContextChanged. The window can delete the widgets
// it took, so handlers test the guarded pointers first.
constexpr int kNoCatalogPage = 4;

// These strings are the keys on disk inside the catalog's settings group. Renaming one makes
// values saved under the old key unreadable, and the default applies again.
const QString kThumbnailSizeKey = QStringLiteral("thumbnailSize");
const QString kCellStyleKey = QStringLiteral("cellStyle");
const QString kLoupeInfoKey = QStringLiteral("loupeInfo");
const QString kFilterBarVisibleKey = QStringLiteral("filterBarVisible");
const QString kLeftPanelsKey = QStringLiteral("leftPanels");
const QString kRightPanelsKey = QStringLiteral("rightPanels");

// Puts a panel into a new section of the column. The state key is the fixed
// id, so a saved column state is read back whatever the language.
PanelSection *addPanelSection(PanelColumn *column, const QString &id, const QString &title, QWidget *panel)
{
    auto *section = new PanelSection(title);
    section->setObjectName(QStringLiteral("librarySection.") + id);
    section->setStateKey(id);
    section->setContent(panel);
    column->addSection(section);
    return section;
}

} // namespace

LibraryModule::LibraryModule(MainWindow *window)
    : ModuleBase(QStringLiteral("library"), tr("Library"), window)
{
    setObjectName(QStringLiteral("module.library"));
    Theme::ensureResources();
    // The controller comes first because the views, panels and toolbar take it as a constructor
    // argument.
    m_core = new LibraryCore(this);
    m_menuRunner = runPopupMenu;

    // The centre must be built before the panels: buildPanels hands the loupe's image view to the
    // navigator, so m_loupe has to exist by then.
    buildCenter();
    buildPanels();
    buildActions();

    // Connected after everything is built, so that no handler meets a half-made set of widgets.
    connect(m_core, &LibraryCore::viewModeChanged, this, &LibraryModule::applyViewMode);
    connect(m_core, &LibraryCore::contextChanged, this, &LibraryModule::onContextChanged);
    connect(m_core, &LibraryCore::queryChanged, this, &LibraryModule::onQueryChanged);
    connect(m_core, &LibraryCore::listChanged, this, &LibraryModule::updateEmptyState);
    connect(m_core, &LibraryCore::autoSyncChanged, this, &LibraryModule::updateActionStates);

    // Sets the first page by hand, as no signal has arrived yet. Without a catalog this is the
    // no-catalog page.
    applyViewMode();
}

LibraryModule::~LibraryModule()
{
    // Nothing may call back into a module that is going away: the columns
    // report state changes while their sections are torn down.
    for (QObject *sender : {static_cast<QObject *>(m_leftColumn.data()), static_cast<QObject *>(m_rightColumn.data())})
        if (sender)
            disconnect(sender, nullptr, this, nullptr);
    // Only what the window never took into its layout is still without
    // parent; the rest goes with the window. The views hold the controller,
    // which is a child of this object and therefore still alive here.
    const QList<QPointer<QWidget>> owned = {QPointer<QWidget>(m_center.data()),
                                            QPointer<QWidget>(m_leftColumn.data()),
                                            QPointer<QWidget>(m_rightColumn.data()), m_topBar,
                                            QPointer<QWidget>(m_toolbar.data())};
    // A guarded pointer reads null once the window has deleted its widget, so nothing is deleted
    // twice, and a widget with a parent is left to that parent.
    for (const QPointer<QWidget> &widget : owned) {
        if (widget && !widget->parent())
            delete widget.data();
    }
}

// Returns null once the window has deleted the stack, as do the accessors for the columns, the top
// bar and the toolbar below.
QWidget *LibraryModule::centerWidget()
{
    return m_center.data();
}

QWidget *LibraryModule::leftPanel()
{
    return m_leftColumn.data();
}

QWidget *LibraryModule::rightPanel()
{
    return m_rightColumn.data();
}

QWidget *LibraryModule::topBar()
{
    // Reached through the filter bar, whose parent is the top bar widget made in buildCenter. The
    // result is null as soon as the filter bar is gone.
    return m_filterBar ? m_filterBar->parentWidget() : nullptr;
}

QWidget *LibraryModule::toolbar()
{
    return m_toolbar.data();
}

bool LibraryModule::wantsFilmstrip() const
{
    return true;
}

void LibraryModule::setContext(const ModuleContext &context)
{
    // The state of the catalog being left goes into that catalog's group.
    if (m_core->catalog())
        saveViewState();
    // The keyword list, the longest of the panels' reads, starts on the new
    // catalog while the controller restores its query on this thread.
    if (m_keywordList)
        m_keywordList->prepareSwitch(context.workspace ? context.workspace->catalog() : nullptr);
    ModuleBase::setContext(context);
    m_switchModule = context.switchModule;
    // The controller is switched last: handlers that run on its signals, such as onContextChanged,
    // then already find the new m_switchModule and the base class's new context.
    m_core->setContext(context);
}

void LibraryModule::activate()
{
    // Set before applyViewMode, which reads it to decide whether a view may become active and take
    // the focus.
    m_active = true;
    // The grid, loupe, compare and survey pointers are plain and live inside the centre stack.
    // Testing m_center therefore stands for testing all four, here and in the other methods that
    // use them.
    if (!m_center)
        return;
    applyViewMode();
    if (m_histogram)
        m_histogram->setActive(true);
}

void LibraryModule::deactivate()
{
    m_active = false;
    if (!m_center)
        return;
    // The three views are switched off directly rather than through applyViewMode, so the current
    // page and the focus stay as they are.
    m_loupe->setActive(false);
    m_compare->setActive(false);
    m_survey->setActive(false);
    if (m_histogram)
        m_histogram->setActive(false);
    saveViewState();
}

QList<MenuContribution> LibraryModule::menuContributions()
{
    return m_actions.contributions();
}

QAction *LibraryModule::action(const QString &objectName) const
{
    return m_actions.named(objectName);
}

void LibraryModule::setMenuRunner(const MenuRunner &runner)
{
    m_menuRunner = runner;
}

QAction *LibraryModule::runMenu(QMenu *menu, const QPoint &globalPos)
{
    // Without a runner the result is null, which callers treat like a dismissed menu.
    return m_menuRunner ? m_menuRunner(*menu, globalPos) : nullptr;
}

// In compare the focus goes to an image view inside the watched widget. Escape pressed there
// reaches this filter when the child leaves the key unaccepted, because Qt then passes the key
// press on to the parent.
bool LibraryModule::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == m_compare || watched == m_survey) && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        m_core->setViewMode(ViewMode::Grid);
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void LibraryModule::buildCenter()
{
    m_center = new QStackedWidget;
    m_center->setObjectName(QStringLiteral("libraryCenter"));

    m_grid = new PhotoGridView(PhotoGridView::Grid, m_center);
    m_grid->setObjectName(QStringLiteral("libraryGrid"));
    m_loupe = new LoupeView(m_core, m_center);
    m_loupe->setObjectName(QStringLiteral("libraryLoupe"));
    m_compare = new CompareView(m_core, m_center);
    m_compare->setObjectName(QStringLiteral("libraryCompare"));
    m_survey = new SurveyView(m_core, m_center);
    m_survey->setObjectName(QStringLiteral("librarySurvey"));

    auto *noCatalog = new QWidget(m_center);
    noCatalog->setObjectName(QStringLiteral("libraryNoCatalogPage"));
    noCatalog->setAutoFillBackground(true);
    // The colour is applied once by hand and again on each theme change. The page is the
    // connection's context object, so the connection ends when the page is destroyed.
    const applyThemeBackground background{noCatalog, Theme::gridBackground};
    background();
    connect(ThemeNotifier::instance(), &ThemeNotifier::changed, noCatalog, background);
    auto *noCatalogLayout = new QVBoxLayout(noCatalog);
    m_noCatalogLabel = new QLabel(
        tr("No catalog open\n\nOpen or create a catalog from the File menu to see your photos here."), noCatalog);
    m_noCatalogLabel->setProperty("dim", true);
    m_noCatalogLabel->setObjectName(QStringLiteral("libraryNoCatalog"));
    m_noCatalogLabel->setAlignment(Qt::AlignCenter);
    m_noCatalogLabel->setWordWrap(true);
    QFont font = Theme::font();
    font.setPointSizeF(font.pointSizeF() + 2);
    m_noCatalogLabel->setFont(font);
    noCatalogLayout->addWidget(m_noCatalogLabel);

    // The order fixes the page indexes: grid 0, loupe 1, compare 2, survey 3 and the no-catalog
    // page 4. applyViewMode uses the number of the view mode as the index, so a reordered list
    // would show the wrong view, and kNoCatalogPage must match the last entry.
    for (QWidget *page : {static_cast<QWidget *>(m_grid), static_cast<QWidget *>(m_loupe),
                          static_cast<QWidget *>(m_compare), static_cast<QWidget *>(m_survey), noCatalog})
        m_center->addWidget(page);

    m_compare->installEventFilter(this);
    m_survey->installEventFilter(this);

    m_topBar = new QWidget;
    m_topBar->setObjectName(QStringLiteral("libraryTopBar"));
    auto *topLayout = new QVBoxLayout(m_topBar);
    topLayout->setContentsMargins(0, 0, 0, 0);
    m_filterBar = new FilterBar(m_core, m_topBar);
    topLayout->addWidget(m_filterBar);

    m_toolbar = new LibraryToolbar(m_core);
    // The toolbar works with the loupe's image view and starts from the grid's current thumbnail
    // size, so both views have to exist before it is set up.
    m_toolbar->setImageView(m_loupe->imageView());
    m_toolbar->setThumbnailSize(m_grid->thumbnailSize());

    connect(m_grid, &PhotoGridView::activated, this, &LibraryModule::onGridActivated);
    connect(m_grid, &PhotoGridView::ratingClicked, this, &LibraryModule::onRatingClicked);
    connect(m_grid, &PhotoGridView::flagClicked, this, &LibraryModule::onFlagClicked);
    connect(m_grid, &PhotoGridView::labelClicked, this, &LibraryModule::onLabelClicked);
    // The clicked photo's id is dropped, as the controller's toggle takes no photo.
    connect(m_grid, &PhotoGridView::stackBadgeClicked, this, [this](PhotoId) { m_core->toggleCollapseStacks(); });
    connect(m_grid, &PhotoGridView::contextMenuRequested, this, &LibraryModule::showContextMenu);
    connect(m_grid, &PhotoGridView::reorderRequested, m_core, &LibraryCore::reorderInCollection);
    // The button in the empty grid, whose text updateEmptyState sets, runs the window's import
    // command through the controller, so the module needs no import code of its own.
    connect(m_grid, &PhotoGridView::emptyActionClicked, this,
            [this] { m_core->runCommand(MainWindow::commandName(MainWindow::Command::Import)); });
    connect(m_loupe, &LoupeView::backRequested, this, [this] { m_core->setViewMode(ViewMode::Grid); });
    connect(m_survey, &SurveyView::activated, this, &LibraryModule::onSurveyActivated);
    connect(m_toolbar, &LibraryToolbar::thumbnailSizeChanged, this, &LibraryModule::setThumbnailSize);
    connect(m_toolbar, &LibraryToolbar::zoomRequested, this, &LibraryModule::zoomTo);
}

void LibraryModule::buildPanels()
{
    m_leftColumn = new PanelColumn;
    m_leftColumn->setObjectName(QStringLiteral("libraryLeftPanel"));
    m_navigator = new NavigatorPanel(m_core);
    m_navigator->setImageView(m_loupe->imageView());
    m_catalogPanel = new CatalogPanel(m_core);
    m_foldersPanel = new FoldersPanel(m_core);
    m_collectionsPanel = new CollectionsPanel(m_core);
    addPanelSection(m_leftColumn, QStringLiteral("navigator"), tr("Navigator"), m_navigator);
    addPanelSection(m_leftColumn, QStringLiteral("catalog"), tr("Catalog"), m_catalogPanel);
    addPanelSection(m_leftColumn, QStringLiteral("folders"), tr("Folders"), m_foldersPanel);
    PanelSection *collections
        = addPanelSection(m_leftColumn, QStringLiteral("collections"), tr("Collections"), m_collectionsPanel);
    collections->addHeaderWidget(m_collectionsPanel->createButton());
    // The signal carries the zoom mode as a plain int, which is turned back into the enum for
    // zoomTo.
    connect(m_navigator, &NavigatorPanel::zoomRequested, this,
            [this](int mode, double ratio) { zoomTo(ImageView::ZoomMode(mode), ratio); });

    m_rightColumn = new PanelColumn;
    m_rightColumn->setObjectName(QStringLiteral("libraryRightPanel"));
    m_histogram = new HistogramPanel(m_core);
    addPanelSection(m_rightColumn, QStringLiteral("histogram"), tr("Histogram"), m_histogram);
    m_quickDevelop = new QuickDevelopPanel(m_core);
    addPanelSection(m_rightColumn, QStringLiteral("quickDevelop"), tr("Quick Develop"), m_quickDevelop);
    m_keywording = new KeywordingPanel(m_core);
    addPanelSection(m_rightColumn, QStringLiteral("keywording"), tr("Keywording"), m_keywording);
    m_keywordList = new KeywordListPanel(m_core);
    addPanelSection(m_rightColumn, QStringLiteral("keywordList"), tr("Keyword List"), m_keywordList);
    m_metadata = new MetadataPanel(m_core);
    addPanelSection(m_rightColumn, QStringLiteral("metadata"), tr("Metadata"), m_metadata);

    // Connected after the sections were added, so that filling the columns does not trigger a
    // save. From here on a changed section writes the whole view state, not just its own column.
    connect(m_leftColumn, &PanelColumn::stateChanged, this, &LibraryModule::saveViewState);
    connect(m_rightColumn, &PanelColumn::stateChanged, this, &LibraryModule::saveViewState);
}

// Brings the page, the active flags, the focus and the empty text in line with the controller. It
// only reads the controller's mode, so calling it again is harmless and it can also run from
// activate and onContextChanged.
void LibraryModule::applyViewMode()
{
    if (!m_center)
        return;
    const bool hasCatalog = m_core->catalog() != nullptr;
    // Keeps the index within the four view pages, so a mode value outside the range can never
    // select the no-catalog page: 4 would become 3, the survey.
    const int mode = std::clamp(int(m_core->viewMode()), 0, 3);
    m_center->setCurrentIndex(hasCatalog ? mode : kNoCatalogPage);
    // A view is active only while the module is active, a catalog is open and its own mode is
    // shown. At most one of the three therefore gets true.
    m_loupe->setActive(m_active && hasCatalog && mode == int(ViewMode::Loupe));
    m_compare->setActive(m_active && hasCatalog && mode == int(ViewMode::Compare));
    m_survey->setActive(m_active && hasCatalog && mode == int(ViewMode::Survey));
    if (!hasCatalog) {
        updateEmptyState();
        return;
    }
    if (m_active) {
        QWidget *target = nullptr;
        switch (ViewMode(mode)) {
        case ViewMode::Grid:
            target = m_grid;
            break;
        case ViewMode::Loupe:
            target = m_loupe->imageView();
            break;
        case ViewMode::Compare:
            target = m_compare->imageView(0);
            break;
        case ViewMode::Survey:
            target = m_survey;
            break;
        }
        // The focus moves only to a view that is really on screen. isVisible is also false while a
        // parent is hidden, for instance before the window shows this module.
        if (target && target->isVisible())
            target->setFocus(Qt::OtherFocusReason);
        if (mode == int(ViewMode::Grid))
            m_grid->scrollToActive();
    }
    updateEmptyState();
}

void LibraryModule::onContextChanged()
{
    if (!m_center)
        return;
    m_grid->setModel(m_core->listModel());
    m_grid->setSelectionModel(m_core->selectionModel());
    // The state is restored before the view mode is applied, so the grid scrolls to the active
    // photo with the thumbnail size of the new catalog already set. Without a catalog the restore
    // returns at once and applyViewMode shows the no-catalog page.
    restoreViewState();
    applyViewMode();
    updateActionStates();
}

void LibraryModule::onQueryChanged()
{
    if (!m_center)
        return;
    // Dragging photos into a new order is offered only where the source keeps a custom order; the
    // grid's reorder signal goes straight to the controller.
    m_grid->setReorderEnabled(m_core->sourceHasCustomOrder());
    updateEmptyState();
    updateActionStates();
}

// Prepares the text whether or not the list is empty; no photo count is checked here. Without a
// catalog or query both strings stay empty, which clears what an earlier source had set.
void LibraryModule::updateEmptyState()
{
    if (!m_center)
        return;
    QString text;
    QString button;
    const LibraryQuery *query = m_core->query();
    if (m_core->catalog() && query) {
        using pk::catalog::SourceKind;
        // The filter is tested before the source. A filtered folder without matches thus gets the
        // filter text and no import button, since its photos may merely be hidden.
        if (query->isFiltering()) {
            text = tr("No photos match the filter");
        } else {
            switch (SourceKind(query->sourceKind())) {
            case SourceKind::AllPhotos:
                text = tr("This catalog has no photos yet");
                button = tr("Import…");
                break;
            case SourceKind::Folder:
                text = tr("No photos in this folder");
                button = tr("Import…");
                break;
            case SourceKind::Collection:
            case SourceKind::QuickCollection:
                text = tr("This collection is empty.\nDrag photos onto it in the Collections panel, or press B to "
                          "add the selected photos.");
                break;
            case SourceKind::PreviousImport:
                text = tr("Nothing has been imported yet");
                button = tr("Import…");
                break;
            case SourceKind::Missing:
                text = tr("No photos are missing");
                break;
            // The source kind arrives as a number, so any kind not listed above gets a neutral
            // text without a button.
            default:
                text = tr("No photos here");
                break;
            }
        }
    }
    m_grid->setEmptyState(text, button);
}

void LibraryModule::saveViewState()
{
    // m_restoring blocks saves that the columns' stateChanged could cause in the middle of a
    // restore. The other tests cover a closed catalog and widgets the window has already deleted.
    if (m_restoring || !m_core->catalog() || !m_center || !m_leftColumn || !m_rightColumn || !m_filterBar)
        return;
    QSettings settings;
    settings.beginGroup(m_core->settingsGroup());
    settings.setValue(kThumbnailSizeKey, m_grid->thumbnailSize());
    settings.setValue(kCellStyleKey, m_grid->cellStyle());
    settings.setValue(kLoupeInfoKey, m_loupe->infoMode());
    // isHidden tells whether the bar itself was hidden. isVisible would also be false whenever the
    // module is not on screen, and the bar would then be stored as switched off.
    settings.setValue(kFilterBarVisibleKey, !m_filterBar->isHidden());
    settings.setValue(kLeftPanelsKey, m_leftColumn->saveState());
    settings.setValue(kRightPanelsKey, m_rightColumn->saveState());
}

void LibraryModule::restoreViewState()
{
    if (!m_core->catalog() || !m_center || !m_leftColumn || !m_rightColumn || !m_filterBar || !m_toolbar)
        return;
    // Set for the whole restore. Otherwise a save set off by the left column's restoreState could
    // write the right column's old state over the stored one before it is read below.
    m_restoring = true;
    QSettings settings;
    settings.beginGroup(m_core->settingsGroup());
    // A missing value gives 180. Text that is no number reads as 0 and is raised to 96, and a
    // stored 1000 is lowered to 420.
    const int size = std::clamp(settings.value(kThumbnailSizeKey, kDefaultThumbnailSize).toInt(), kMinThumbnailSize,
                                kMaxThumbnailSize);
    m_grid->setThumbnailSize(size);
    m_toolbar->setThumbnailSize(size);
    // The clamp keeps the number within 0 to 2 before the cast, so a damaged setting cannot
    // produce a cell style outside that range.
    m_grid->setCellStyle(PhotoGridView::CellStyle(std::clamp(settings.value(kCellStyleKey, 0).toInt(), 0, 2)));
    m_loupe->setInfoMode(settings.value(kLoupeInfoKey, 0).toInt());
    m_filterBar->setHidden(!settings.value(kFilterBarVisibleKey, true).toBool());
    const QByteArray left = settings.value(kLeftPanelsKey).toByteArray();
    // A catalog without a stored state leaves the column as it stands.
    if (!left.isEmpty())
        m_leftColumn->restoreState(left);
    const QByteArray right = settings.value(kRightPanelsKey).toByteArray();
    if (!right.isEmpty())
        m_rightColumn->restoreState(right);
    m_restoring = false;
}

void LibraryModule::onGridActivated(PhotoId id)
{
    // A photo that is already selected only becomes the active one, so a selection of several
    // photos survives the move to the loupe. Id 0 leaves the selection alone, but the loupe still
    // opens.
    if (pk::services::SelectionModel *selection = m_core->selectionModel(); selection && id != 0) {
        if (selection->isSelected(id))
            selection->setActive(id);
        else
            selection->select(id);
    }
    m_core->setViewMode(ViewMode::Loupe);
}

// Unlike the grid, this calls select even for a photo that is already selected.
void LibraryModule::onSurveyActivated(PhotoId id)
{
    if (pk::services::SelectionModel *selection = m_core->selectionModel())
        selection->select(id);
    m_core->setViewMode(ViewMode::Loupe);
}

// Clicking a badge on a selected photo acts on the whole selection, on any other photo only on
// that one. With 5, 7 and 9 selected, a click on 7 gives all three, while a click on 12 gives just
// 12 and leaves the selection unchanged.
pk::catalog::PhotoIds LibraryModule::badgeTargets(PhotoId clicked) const
{
    pk::services::SelectionModel *selection = m_core->selectionModel();
    if (selection && selection->isSelected(clicked))
        return selection->selectedIds();
    return {clicked};
}

void LibraryModule::onRatingClicked(PhotoId id, int rating)
{
    if (!m_core->selectionModel() || !m_core->catalog())
        return;
    // The clicked photo alone decides between setting and clearing, and the result goes to all
    // targets. If it has 3 stars, clicking the third star sets 0 on every target, and clicking the
    // fourth sets 4, whatever the others had.
    const int stored = m_core->catalog()->photo(id).rating;
    m_core->setRating(badgeTargets(id), rating == stored ? 0 : rating);
}

void LibraryModule::onFlagClicked(PhotoId id)
{
    if (!m_core->selectionModel() || !m_core->catalog())
        return;
    // A picked photo turns the targets unflagged; every other flag turns them picked. As with
    // ratings, only the clicked photo's flag is looked at.
    const Flag flag = m_core->catalog()->photo(id).flag;
    m_core->setFlag(badgeTargets(id), flagValue(flag == Flag::Picked ? Flag::Unflagged : Flag::Picked));
}

void LibraryModule::onLabelClicked(PhotoId id, const QPoint &globalPos)
{
    if (!m_core->selectionModel() || !m_center)
        return;
    QMenu menu(m_grid);
    menu.setObjectName(QStringLiteral("libraryLabelMenu"));
    // Each entry carries its label number as data, 1 to 5, and None carries 0, so the chosen
    // action can be passed on without comparing translated texts.
    for (int label = 1; label <= 5; ++label)
        menu.addAction(Theme::labelName(label))->setData(label);
    menu.addSeparator();
    menu.addAction(tr("None"))->setData(0);
    QAction *chosen = runMenu(&menu, globalPos);
    // The photos are taken after the menu closed: the selection may have
    // changed meanwhile.
    if (chosen && m_core->selectionModel())
        m_core->setColorLabel(badgeTargets(id), chosen->data().toInt());
}

void LibraryModule::setThumbnailSize(int size)
{
    // Clamped once here so that the grid and the toolbar receive the same number: a request for
    // 430 gives 420 in both.
    const int clamped = std::clamp(size, kMinThumbnailSize, kMaxThumbnailSize);
    if (m_center)
        m_grid->setThumbnailSize(clamped);
    if (m_toolbar)
        m_toolbar->setThumbnailSize(clamped);
    saveViewState();
}

void LibraryModule::zoomTo(ImageView::ZoomMode mode, double ratio)
{
    if (!m_center)
        return;
    const ViewMode current = m_core->viewMode();
    if (current != ViewMode::Loupe && current != ViewMode::Compare)
        m_core->setViewMode(ViewMode::Loupe);
    // The mode is read again because the call above may have changed it. Starting from the grid,
    // the target is then the loupe's image.
    ImageView *target = m_core->viewMode() == ViewMode::Compare ? m_compare->imageView(0) : m_loupe->imageView();
    if (!target)
        return;
    // The ratio counts only for modes other than Fit and Fill; for those two it is ignored.
    if (mode == ImageView::Fit || mode == ImageView::Fill)
        target->setZoomMode(mode);
    else
        target->setZoomRatio(ratio);
}

IModule *createLibraryModule(MainWindow *window)
{
    return new LibraryModule(window);
}

FilmstripHandle createFilmstrip(QWidget *window)
{
    Theme::ensureResources();
    auto *strip = new FilmstripWidget(window);
    // The window owns the strip and may delete it while the returned function is still held. The
    // function therefore captures the guarded pointer, as a plain one would dangle.
    const QPointer<FilmstripWidget> guarded(strip);
    return {strip, [guarded](const ModuleContext &context) {
                if (guarded)
                    guarded->setContext(context);
            }};
}

} // namespace pk::ui
