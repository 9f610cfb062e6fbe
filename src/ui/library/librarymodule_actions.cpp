// The Library's actions: each one named "library." + its id, with its text,
// default shortcuts, menu place and handler, made once in menu-bar order;
// and the check marks of the three checkable ones.
#include "ui/library/librarymodule.h"

#include "services/selectionmodel.h"
#include "ui/library/collectionspanel.h"
#include "ui/library/compareview.h"
#include "ui/library/filterbar.h"
#include "ui/library/librarycore.h"
#include "ui/library/libraryquery.h"
#include "ui/library/librarytoolbar.h"
#include "ui/library/loupeview.h"
#include "ui/library/photogridview.h"
#include "ui/theme/theme.h"
#include "ui/widgets/panelcolumn.h"

#include "catalog/query.h"

#include <QAction>
#include <QKeySequence>
#include <QStackedWidget>

namespace pk::ui {

namespace {

// Sets up the Library's commands and carries out those that need more than one call to the core.
// buildActions registers each action with a handler: commands on photos mostly go straight to
// LibraryCore, while view, filter, sort and toggle commands pass through the module methods
// further down. Those methods test m_center, m_filterBar or the query before using what depends on
// them, so a command whose target is absent does little or nothing. State lives in the filter bar,
// the query and the core, not in the actions; updateActionStates copies it back into the check
// marks once the actions exist and after each toggle.
constexpr int kCustomOrderKey = int(pk::catalog::SortKey::CustomOrder);

// A digit key alone and with Shift.
QStringList digitKeys(int digit)
{
    // Callers pass 0 to 5 for ratings and 6 to 9 for colour labels, so the two sets of shortcuts
    // do not overlap. The digit 3 gives "3" and "Shift+3".
    const QString key = QString::number(digit);
    return {key, QStringLiteral("Shift+") + key};
}

} // namespace

// Asks for a switch only while the module is inactive and a switch callback is set. Without a
// callback it does nothing, and the callers carry on with their own work.
void LibraryModule::makeCurrent()
{
    if (!m_active && m_switchModule)
        m_switchModule(id());
}

// The handler brings the Library to the front before it sets the mode, so a view key pressed in
// another module switches module and view together. The mode travels as an int and is cast to
// ViewMode only when the action fires.
void LibraryModule::addViewModeAction(const QString &actionId, const QString &text, const QString &key, int mode,
                                      bool global)
{
    // The declaration is kept in a variable so that the global mark can still be added below, for
    // the callers that ask for it.
    ActionBuilder::Declaration declared = m_actions.add(actionId, text).keys(QStringList{key}).menu(menus::View);
    declared.onTriggered([this, mode] {
        makeCurrent();
        m_core->setViewMode(ViewMode(mode));
    });
    if (global)
        declared.global();
}

// The order of the calls matters, as it gives the order within each menu. Handlers run later, so
// they capture loop counters and keys by value; a reference to a local would dangle once this
// returns.
void LibraryModule::buildActions()
{
    // Handlers copy this pointer, so m_core has to be set before this method runs and the core has
    // to outlive the actions. A core put in its place later would not reach handlers that captured
    // the old one.
    LibraryCore *core = m_core;

    // View, down to the filter bar.
    addViewModeAction(QStringLiteral("viewGrid"), tr("Grid"), QStringLiteral("G"), 0, true);
    // The number is cast straight to ViewMode, so 0 to 3 here must stay in step with the values of
    // that enum.
    addViewModeAction(QStringLiteral("viewLoupe"), tr("Loupe"), QStringLiteral("E"), 1, true);
    addViewModeAction(QStringLiteral("viewCompare"), tr("Compare"), QStringLiteral("C"), 2, true);
    addViewModeAction(QStringLiteral("viewSurvey"), tr("Survey"), QStringLiteral("N"), 3, true);
    m_actions.addSeparator(menus::View);
    m_actions.add(QStringLiteral("toggleZoom"), tr("Toggle Zoom"))
        .keys({"Z"})
        .menu(menus::View)
        .onTriggered([this] { toggleZoom(); });
    // On a US keyboard the plus sign is Shift and the equals key, so binding both spellings lets
    // Zoom In work without Shift.
    m_actions.add(QStringLiteral("zoomIn"), tr("Zoom In"))
        .keys({"Ctrl+=", "Ctrl++"})
        .menu(menus::View)
        .onTriggered([this] { zoomStep(true); });
    m_actions.add(QStringLiteral("zoomOut"), tr("Zoom Out"))
        .keys({"Ctrl+-"})
        .menu(menus::View)
        .onTriggered([this] { zoomStep(false); });
    // This changes the thumbnail size in whatever view is showing, while Zoom In does so only in
    // the grid. There both end in the same stepThumbnails call.
    m_actions.add(QStringLiteral("thumbnailsLarger"), tr("Larger Thumbnails"))
        .keys({"="})
        .menu(menus::View)
        .onTriggered([this] { stepThumbnails(kThumbnailStep); });
    m_actions.add(QStringLiteral("thumbnailsSmaller"), tr("Smaller Thumbnails"))
        .keys({"-"})
        .menu(menus::View)
        .onTriggered([this] { stepThumbnails(-kThumbnailStep); });
    m_actions.add(QStringLiteral("cycleCellStyle"), tr("Cycle Grid Cell Style"))
        .keys({"J"})
        .menu(menus::View)
        .onTriggered([this] { cycleCellStyle(); });
    m_actions.add(QStringLiteral("cycleInfo"), tr("Cycle Loupe Info Overlay"))
        .keys({"I"})
        .menu(menus::View)
        .onTriggered([this] { cycleInfo(); });
    m_actions.addSeparator(menus::View);
    // The shortcut is a single backslash once the C++ escape is resolved.
    m_actions.add(QStringLiteral("toggleFilterBar"), tr("Show Filter Bar"))
        .keys({"\\"})
        .menu(menus::View)
        .onTriggered([this] { toggleFilterBar(); })
        .checkable();

    // Library: filters and find.
    m_actions.add(QStringLiteral("enableFilters"), tr("Enable Filters"))
        .keys({"Ctrl+L"})
        .menu(menus::Library)
        .onTriggered([this] { toggleFilters(); })
        .checkable();
    m_actions.add(QStringLiteral("findText"), tr("Find…"))
        .keys({"Ctrl+F"})
        .menu(menus::Library)
        .onTriggered([this] { findText(); });
    m_actions.addSeparator(menus::Library);

    // View > Sort.
    const QString sort = tr("Sort");
    // The fields come from the toolbar's own list, so a field added there gets its menu entry
    // without a change here.
    for (const auto &[key, label] : LibraryToolbar::sortFields()) {
        // A plain copy is needed because a structured binding cannot portably be captured by a
        // lambda before C++20.
        const int sortKey = key;
        // The id is built from the catalog's name for the key, so renaming a key there also
        // renames its action, and two keys with one name would collide.
        m_actions.add(QStringLiteral("sort.") + pk::catalog::sortKeyName(pk::catalog::SortKey(key)), label)
            .menu(menus::View, sort)
            .onTriggered([this, sortKey] { sortBy(sortKey); });
    }
    m_actions.addSeparator(menus::View, sort);
    m_actions.add(QStringLiteral("sortDirection"), tr("Reverse Sort Direction"))
        .menu(menus::View, sort)
        .onTriggered([this] { reverseSort(); });

    // Photo.
    const QString setRating = tr("Set Rating");
    // Gives "No Rating" for 0, "1 Star" for 1 and, for example, "4 Stars" for 4. Select by Rating
    // further down uses it too, so both menus read the same.
    const auto ratingText = [](int n) {
        return n == 0 ? tr("No Rating") : n == 1 ? tr("1 Star") : tr("%1 Stars").arg(n);
    };
    // The ids run from setRating0 to setRating5, and showContextMenu looks them up by these names.
    // An id changed here alone would drop out of the context menu without an error.
    for (int n = 0; n <= 5; ++n)
        m_actions.add(QStringLiteral("setRating%1").arg(n), ratingText(n))
            .keys(digitKeys(n))
            .menu(menus::Photo, setRating)
            .onTriggered([core, n] { core->rateTargets(n); });
    m_actions.add(QStringLiteral("increaseRating"), tr("Increase Rating"))
        .keys({"]"})
        .menu(menus::Photo, setRating)
        .onTriggered([core] { core->adjustRating(1); });
    m_actions.add(QStringLiteral("decreaseRating"), tr("Decrease Rating"))
        .keys({"["})
        .menu(menus::Photo, setRating)
        .onTriggered([core] { core->adjustRating(-1); });
    const QString setFlag = tr("Set Flag");
    // Flags are passed as numbers: 1 for flagged, 0 for unflagged, -1 for rejected. Select by Flag
    // uses the same three.
    m_actions.add(QStringLiteral("flagPick"), tr("Flagged"))
        .keys({"P", "Shift+P"})
        .menu(menus::Photo, setFlag)
        .onTriggered([core] { core->flagTargets(1); });
    m_actions.add(QStringLiteral("flagUnflag"), tr("Unflagged"))
        .keys({"U", "Shift+U"})
        .menu(menus::Photo, setFlag)
        .onTriggered([core] { core->flagTargets(0); });
    m_actions.add(QStringLiteral("flagReject"), tr("Rejected"))
        .keys({"X", "Shift+X"})
        .menu(menus::Photo, setFlag)
        .onTriggered([core] { core->flagTargets(-1); });
    m_actions.add(QStringLiteral("toggleFlag"), tr("Toggle Flag"))
        .keys({"`"})
        .menu(menus::Photo, setFlag)
        .onTriggered([core] { core->togglePick(); });
    const QString setLabel = tr("Set Colour Label");
    // These words only build ids and are left out of translation on purpose of the lookup: the ids
    // stay the same in every language, while the text shown comes from Theme::labelName.
    const QStringList colours = {QStringLiteral("Red"), QStringLiteral("Yellow"), QStringLiteral("Green"),
                                 QStringLiteral("Blue"), QStringLiteral("Purple")};
    // Labels count from 1 and the list from 0, hence i - 1. Keys start after the ratings: label 1
    // gets 6 and label 4 gets 9. Label 5 would need 10, which is no single key, so it has no
    // shortcut.
    for (int i = 1; i <= 5; ++i)
        m_actions.add(QStringLiteral("label") + colours.at(i - 1), Theme::labelName(i))
            .keys(i <= 4 ? digitKeys(5 + i) : QStringList())
            .menu(menus::Photo, setLabel)
            .onTriggered([core, i] { core->labelTargets(i); });
    // Label 0 stands for no label, here and in selectLabelNone.
    m_actions.add(QStringLiteral("labelNone"), tr("None"))
        .menu(menus::Photo, setLabel)
        .onTriggered([core] { core->labelTargets(0); });
    m_actions.addSeparator(menus::Photo);
    m_actions.add(QStringLiteral("rotateLeft"), tr("Rotate Left"))
        .keys({"Ctrl+["})
        .menu(menus::Photo)
        .onTriggered([core] { core->rotate(pk::catalog::Turn::RotateLeft); });
    m_actions.add(QStringLiteral("rotateRight"), tr("Rotate Right"))
        .keys({"Ctrl+]"})
        .menu(menus::Photo)
        .onTriggered([core] { core->rotate(pk::catalog::Turn::RotateRight); });
    m_actions.add(QStringLiteral("flipHorizontal"), tr("Flip Horizontal"))
        .menu(menus::Photo)
        .onTriggered([core] { core->rotate(pk::catalog::Turn::FlipHorizontal); });
    m_actions.add(QStringLiteral("flipVertical"), tr("Flip Vertical"))
        .menu(menus::Photo)
        .onTriggered([core] { core->rotate(pk::catalog::Turn::FlipVertical); });
    m_actions.addSeparator(menus::Photo);
    m_actions.add(QStringLiteral("createVirtualCopy"), tr("Create Virtual Copy"))
        .keys({"Ctrl+'"})
        .menu(menus::Photo)
        .onTriggered([core] { core->createVirtualCopies(); });
    m_actions.add(QStringLiteral("addToQuickCollection"), tr("Add to Quick Collection"))
        .keys({"B"})
        .menu(menus::Photo)
        .onTriggered([core] { core->toggleQuickCollection(); });
    m_actions.add(QStringLiteral("addToTargetCollection"), tr("Add to Target Collection"))
        .keys({"Ctrl+Alt+B"})
        .menu(menus::Photo)
        .onTriggered([core] { core->addToTargetCollection(); });
    const QString stacking = tr("Stacking");
    m_actions.add(QStringLiteral("groupIntoStack"), tr("Group into Stack"))
        .keys({"Ctrl+G"})
        .menu(menus::Photo, stacking)
        .onTriggered([core] { core->groupIntoStack(); });
    m_actions.add(QStringLiteral("unstack"), tr("Unstack"))
        .keys({"Ctrl+Shift+G"})
        .menu(menus::Photo, stacking)
        .onTriggered([core] { core->unstack(); });
    m_actions.add(QStringLiteral("toggleStack"), tr("Collapse / Expand Stacks"))
        .keys({"S"})
        .menu(menus::Photo, stacking)
        .onTriggered([core] { core->toggleCollapseStacks(); });
    m_actions.add(QStringLiteral("autoStack"), tr("Auto-Stack by Capture Time…"))
        .menu(menus::Photo, stacking)
        .onTriggered([core] { core->autoStack(); });
    m_actions.addSeparator(menus::Photo);
    const QString developSettings = tr("Develop Settings");
    m_actions.add(QStringLiteral("copySettings"), tr("Copy Settings…"))
        .keys({"Ctrl+Shift+C"})
        .menu(menus::Photo, developSettings)
        .onTriggered([core] { core->copySettings(); });
    m_actions.add(QStringLiteral("pasteSettings"), tr("Paste Settings"))
        .keys({"Ctrl+Shift+V"})
        .menu(menus::Photo, developSettings)
        .onTriggered([core] { core->pasteSettings(); });
    m_actions.add(QStringLiteral("syncSettings"), tr("Sync Settings…"))
        .keys({"Ctrl+Shift+S"})
        .menu(menus::Photo, developSettings)
        .onTriggered([core] { core->syncSettings(); });
    // Goes through the module and not straight to the core, because the check mark has to be set
    // again after the change.
    m_actions.add(QStringLiteral("autoSync"), tr("Auto Sync"))
        .menu(menus::Photo, developSettings)
        .onTriggered([this] { toggleAutoSync(); })
        .checkable();
    m_actions.add(QStringLiteral("editInVantrel"), tr("Edit In Pelkamor Vantrel"))
        .keys({"Ctrl+E"})
        .menu(menus::Photo)
        .onTriggered([core] { core->editInVantrel(); });
    // On Linux the entry names the file manager; the id stays.
    m_actions.add(QStringLiteral("showInExplorer"), tr("Show in File Manager"))
        .keys({"Ctrl+R"})
        .menu(menus::Photo)
        .onTriggered([core] { core->showInExplorer(); });
    m_actions.add(QStringLiteral("goToFolder"), tr("Go to Folder in Library"))
        .menu(menus::Photo)
        .onTriggered([core] { core->goToFolder(); });
    m_actions.addSeparator(menus::Photo);
    m_actions.add(QStringLiteral("removePhotos"), tr("Remove Photo…"))
        .keys({"Delete"})
        .menu(menus::Photo)
        .onTriggered([core] { core->removeSelected(); });
    m_actions.add(QStringLiteral("deleteRejected"), tr("Delete Rejected Photos…"))
        .keys({"Ctrl+Backspace"})
        .menu(menus::Photo)
        .onTriggered([core] { core->deleteRejected(); });

    // Metadata.
    m_actions.add(QStringLiteral("syncMetadata"), tr("Sync Metadata…"))
        .menu(menus::Metadata)
        .onTriggered([core] { core->syncMetadata(); });
    m_actions.add(QStringLiteral("editCaptureTime"), tr("Edit Capture Time…"))
        .menu(menus::Metadata)
        .onTriggered([core] { core->editCaptureTime(); });
    m_actions.addSeparator(menus::Metadata);
    m_actions.add(QStringLiteral("saveMetadata"), tr("Save Metadata to File"))
        .keys({"Ctrl+S"})
        .menu(menus::Metadata)
        .onTriggered([core] { core->saveMetadataToFile(); });
    m_actions.add(QStringLiteral("readMetadata"), tr("Read Metadata from File…"))
        .menu(menus::Metadata)
        .onTriggered([core] { core->readMetadataFromFile(); });

    // Library: collections and files.
    m_actions.add(QStringLiteral("newCollection"), tr("New Collection…"))
        .menu(menus::Library)
        .onTriggered([this] {
        // The test of m_leftColumn covers m_collectionsPanel, which is used without a test of its
        // own. While the column is null the action does nothing; the next two actions follow the
        // same rule.
        if (m_leftColumn)
            m_collectionsPanel->createCollection(0);
    });
    m_actions.add(QStringLiteral("newSmartCollection"), tr("New Smart Collection…"))
        .menu(menus::Library)
        .onTriggered([this] {
        if (m_leftColumn)
            m_collectionsPanel->createSmartCollection(0);
    });
    m_actions.add(QStringLiteral("newCollectionSet"), tr("New Collection Set…"))
        .menu(menus::Library)
        .onTriggered([this] {
        if (m_leftColumn)
            m_collectionsPanel->createCollectionSet(0);
    });
    m_actions.addSeparator(menus::Library);
    m_actions.add(QStringLiteral("findMissingPhotos"), tr("Find Missing Photos"))
        .menu(menus::Library)
        .onTriggered([core] { core->findMissingPhotos(); });
    m_actions.add(QStringLiteral("locatePhoto"), tr("Find Missing Photo…"))
        .menu(menus::Library)
        .onTriggered([core] { core->locatePhoto(); });
    m_actions.add(QStringLiteral("synchronizeFolder"), tr("Synchronise Folder…"))
        .menu(menus::Library)
        .onTriggered([core] { core->synchronizeFolder(0); });

    // Edit: selection.
    m_actions.add(QStringLiteral("selectAll"), tr("Select All"))
        .keys({"Ctrl+A"})
        .menu(menus::Edit)
        .onTriggered([core] { core->selectAll(); });
    m_actions.add(QStringLiteral("selectNone"), tr("Select None"))
        .keys({"Ctrl+D"})
        .menu(menus::Edit)
        .onTriggered([this] { selectNone(); });
    m_actions.add(QStringLiteral("invertSelection"), tr("Invert Selection"))
        .menu(menus::Edit)
        .onTriggered([core] { core->invertSelection(); });
    const QString byFlag = tr("Select by Flag");
    m_actions.add(QStringLiteral("selectPicked"), tr("Flagged"))
        .menu(menus::Edit, byFlag)
        .onTriggered([core] { core->selectByFlag(1); });
    m_actions.add(QStringLiteral("selectUnflagged"), tr("Unflagged"))
        .menu(menus::Edit, byFlag)
        .onTriggered([core] { core->selectByFlag(0); });
    m_actions.add(QStringLiteral("selectRejected"), tr("Rejected"))
        .menu(menus::Edit, byFlag)
        .onTriggered([core] { core->selectByFlag(-1); });
    const QString byRating = tr("Select by Rating");
    // No shortcuts are given here, since the digit keys already set ratings.
    for (int n = 0; n <= 5; ++n)
        m_actions.add(QStringLiteral("selectRating%1").arg(n), ratingText(n))
            .menu(menus::Edit, byRating)
            .onTriggered([core, n] { core->selectByRating(n); });
    const QString byLabel = tr("Select by Colour Label");
    for (int i = 1; i <= 5; ++i)
        m_actions.add(QStringLiteral("selectLabel") + colours.at(i - 1), Theme::labelName(i))
            .menu(menus::Edit, byLabel)
            .onTriggered([core, i] { core->selectByLabel(i); });
    m_actions.add(QStringLiteral("selectLabelNone"), tr("No Label"))
        .menu(menus::Edit, byLabel)
        .onTriggered([core] { core->selectByLabel(0); });

    // Has to come last: the marks are set by looking actions up by id, and one not yet registered
    // would be skipped and keep its initial mark.
    updateActionStates();
}

// Reads the real state and writes it to the marks, never the other way round. QAction::setChecked
// emits toggled but not triggered, so setting a mark does not trigger the action again. An action
// that is not found is passed over.
void LibraryModule::updateActionStates()
{
    // isHidden reports only whether the bar itself was hidden. Unlike isVisible, it does not count
    // the bar as hidden merely because its window is not on screen yet, so the mark is right
    // during start-up too.
    if (QAction *filterBar = action(QStringLiteral("library.toggleFilterBar")))
        filterBar->setChecked(m_filterBar && !m_filterBar->isHidden());
    // With no query the mark is off.
    if (QAction *filters = action(QStringLiteral("library.enableFilters")))
        filters->setChecked(m_core->query() && m_core->query()->filtersEnabled());
    if (QAction *autoSync = action(QStringLiteral("library.autoSync")))
        autoSync->setChecked(m_core->autoSync());
}

// Works from the grid's present size, so a negative delta shrinks the thumbnails. No limit is
// applied here; the sum goes to setThumbnailSize as it is.
void LibraryModule::stepThumbnails(int delta)
{
    // m_center stands for the whole centre area. Once it is set, this method and the next ones use
    // m_grid, m_loupe and m_compare without testing them.
    if (!m_center)
        return;
    setThumbnailSize(m_grid->thumbnailSize() + delta);
}

// One command with two meanings: in the grid it changes the thumbnail size by one step, in Loupe
// and Compare it zooms the picture.
void LibraryModule::zoomStep(bool in)
{
    if (!m_center)
        return;
    const ViewMode mode = m_core->viewMode();
    if (mode == ViewMode::Grid) {
        stepThumbnails(in ? kThumbnailStep : -kThumbnailStep);
        return;
    }
    // Compare zooms its image view 0. The view may be null, and then the step is dropped.
    ImageView *view = mode == ViewMode::Compare ? m_compare->imageView(0) : m_loupe->imageView();
    if (!view)
        return;
    if (in)
        view->zoomIn();
    else
        view->zoomOut();
}

// From the grid or Survey this first opens the Loupe and then toggles the zoom there, so one key
// leads from a thumbnail to a zoomed picture.
void LibraryModule::toggleZoom()
{
    if (!m_center)
        return;
    const ViewMode mode = m_core->viewMode();
    if (mode != ViewMode::Loupe && mode != ViewMode::Compare)
        m_core->setViewMode(ViewMode::Loupe);
    // The mode is asked for again because the call above may just have changed it.
    ImageView *view = m_core->viewMode() == ViewMode::Compare ? m_compare->imageView(0) : m_loupe->imageView();
    // The zoom is centred on the middle of the view. Dividing by 2.0 keeps the half pixel: a width
    // of 801 gives 400.5.
    if (view)
        view->toggleZoomAt(QPointF(view->width() / 2.0, view->height() / 2.0));
}

void LibraryModule::cycleCellStyle()
{
    if (!m_center)
        return;
    // Steps 0, 1, 2 and back to 0, as (2 + 1) % 3 is 0. The 3 is the number of styles in the
    // cycle, so a further style needs it raised.
    m_grid->setCellStyle(PhotoGridView::CellStyle((m_grid->cellStyle() + 1) % 3));
    saveViewState();
}

void LibraryModule::cycleInfo()
{
    if (!m_center)
        return;
    // The same three-step cycle as the cell style. The view mode is not tested, so the overlay
    // setting also moves on while the grid is showing.
    m_loupe->setInfoMode((m_loupe->infoMode() + 1) % 3);
    saveViewState();
}

// A checkable action flips its own mark when triggered; the handlers of the
// three checkable actions set the marks from the state again at the end, so
// a toggle that could not be carried out leaves no false mark.
void LibraryModule::toggleFilterBar()
{
    // The new state is saved only when there is a bar to change.
    if (m_filterBar) {
        m_filterBar->setHidden(!m_filterBar->isHidden());
        saveViewState();
    }
    // Stands outside the test on purpose of the mark: with no filter bar, Qt has already flipped
    // it, and this call turns it off again.
    updateActionStates();
}

void LibraryModule::toggleFilters()
{
    if (LibraryQuery *query = m_core->query()) {
        // The new value is derived from the query and not from the action's mark, which has
        // already flipped by now.
        query->setFiltersEnabled(!query->filtersEnabled());
        // The message is chosen from the state read back after the call, so it reports what the
        // query now holds.
        m_core->showToast(query->filtersEnabled() ? tr("Filters on") : tr("Filters off"));
    }
    updateActionStates();
}

void LibraryModule::findText()
{
    // Comes first so that the focus goes to a module in front. m_filterBar is read only
    // afterwards, so a bar that came into being during the switch would be used as well.
    makeCurrent();
    if (m_filterBar)
        m_filterBar->focusTextSearch();
    updateActionStates();
}

void LibraryModule::sortBy(int key)
{
    // Refused before the query is touched, so the present sort order stays in force and the user
    // is told why.
    if (key == kCustomOrderKey && !m_core->sourceHasCustomOrder()) {
        m_core->showToast(tr("Custom Order is available in collections"));
        return;
    }
    // Only the field changes; the direction is carried over. reverseSort does the opposite,
    // keeping the field and flipping the direction.
    if (LibraryQuery *query = m_core->query())
        query->setSort(key, query->ascending());
}

void LibraryModule::reverseSort()
{
    if (LibraryQuery *query = m_core->query())
        query->setSort(query->sort(), !query->ascending());
}

void LibraryModule::toggleAutoSync()
{
    m_core->setAutoSync(!m_core->autoSync());
    // Reads the setting back from the core, as does the mark below, so message and mark agree.
    m_core->showToast(m_core->autoSync() ? tr("Auto Sync on: changes apply to every selected photo")
                                         : tr("Auto Sync off"));
    updateActionStates();
}

void LibraryModule::selectNone()
{
    // Does nothing while the core has no selection model.
    if (pk::services::SelectionModel *selection = m_core->selectionModel())
        selection->clear();
}

} // namespace pk::ui
