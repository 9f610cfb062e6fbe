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

const QString kView = QStringLiteral("View");
const QString kLibrary = QStringLiteral("Library");
const QString kPhoto = QStringLiteral("Photo");
const QString kMetadata = QStringLiteral("Metadata");
const QString kEdit = QStringLiteral("Edit");

constexpr int kCustomOrderKey = int(pk::catalog::SortKey::CustomOrder);

// The default shortcuts as Qt reads them.
QList<QKeySequence> keys(std::initializer_list<const char *> texts)
{
    QList<QKeySequence> result;
    for (const char *text : texts)
        result << QKeySequence::fromString(QLatin1String(text), QKeySequence::PortableText);
    return result;
}

// A digit key alone and with Shift.
QList<QKeySequence> digitKeys(int digit)
{
    const QString key = QString::number(digit);
    return {QKeySequence::fromString(key, QKeySequence::PortableText),
            QKeySequence::fromString(QStringLiteral("Shift+") + key, QKeySequence::PortableText)};
}

} // namespace

QAction *LibraryModule::addAction(const QString &menu, const QString &submenu, const QString &id, const QString &text,
                                  const QList<QKeySequence> &shortcuts, const Handler &handler)
{
    auto *action = new QAction(text, this);
    const QString name = QStringLiteral("library.") + id;
    action->setObjectName(name);
    if (!shortcuts.isEmpty())
        action->setShortcuts(shortcuts);
    action->setShortcutContext(Qt::WindowShortcut);
    connect(action, &QAction::triggered, this, [handler] { handler(); });
    m_contributions.append({menu, submenu, action});
    m_actions.insert(name, action);
    m_actionOrder.append(name);
    return action;
}

void LibraryModule::addSeparator(const QString &menu, const QString &submenu)
{
    m_contributions.append({menu, submenu, nullptr});
}

void LibraryModule::makeCurrent()
{
    if (!m_active && m_switchModule)
        m_switchModule(id());
}

void LibraryModule::addViewModeAction(const QString &actionId, const QString &text, const QString &key, int mode,
                                      bool global)
{
    QAction *action = addAction(kView, QString(), actionId, text,
                                {QKeySequence::fromString(key, QKeySequence::PortableText)}, [this, mode] {
                                    makeCurrent();
                                    m_core->setViewMode(ViewMode(mode));
                                });
    if (global)
        action->setProperty("global", true);
}

void LibraryModule::buildActions()
{
    LibraryCore *core = m_core;

    // View, down to the filter bar.
    addViewModeAction(QStringLiteral("viewGrid"), tr("Grid"), QStringLiteral("G"), 0, true);
    addViewModeAction(QStringLiteral("viewLoupe"), tr("Loupe"), QStringLiteral("E"), 1, true);
    addViewModeAction(QStringLiteral("viewCompare"), tr("Compare"), QStringLiteral("C"), 2, true);
    addViewModeAction(QStringLiteral("viewSurvey"), tr("Survey"), QStringLiteral("N"), 3, true);
    addSeparator(kView, QString());
    addAction(kView, QString(), QStringLiteral("toggleZoom"), tr("Toggle Zoom"), keys({"Z"}), [this] { toggleZoom(); });
    addAction(kView, QString(), QStringLiteral("zoomIn"), tr("Zoom In"), keys({"Ctrl+=", "Ctrl++"}),
              [this] { zoomStep(true); });
    addAction(kView, QString(), QStringLiteral("zoomOut"), tr("Zoom Out"), keys({"Ctrl+-"}), [this] { zoomStep(false); });
    addAction(kView, QString(), QStringLiteral("thumbnailsLarger"), tr("Larger Thumbnails"), keys({"="}),
              [this] { stepThumbnails(kThumbnailStep); });
    addAction(kView, QString(), QStringLiteral("thumbnailsSmaller"), tr("Smaller Thumbnails"), keys({"-"}),
              [this] { stepThumbnails(-kThumbnailStep); });
    addAction(kView, QString(), QStringLiteral("cycleCellStyle"), tr("Cycle Grid Cell Style"), keys({"J"}),
              [this] { cycleCellStyle(); });
    addAction(kView, QString(), QStringLiteral("cycleInfo"), tr("Cycle Loupe Info Overlay"), keys({"I"}),
              [this] { cycleInfo(); });
    addSeparator(kView, QString());
    addAction(kView, QString(), QStringLiteral("toggleFilterBar"), tr("Show Filter Bar"), keys({"\\"}),
              [this] { toggleFilterBar(); })
        ->setCheckable(true);

    // Library: filters and find.
    addAction(kLibrary, QString(), QStringLiteral("enableFilters"), tr("Enable Filters"), keys({"Ctrl+L"}),
              [this] { toggleFilters(); })
        ->setCheckable(true);
    addAction(kLibrary, QString(), QStringLiteral("findText"), tr("Find…"), keys({"Ctrl+F"}), [this] { findText(); });
    addSeparator(kLibrary, QString());

    // View > Sort.
    const QString sort = tr("Sort");
    for (const auto &[key, label] : LibraryToolbar::sortFields()) {
        const int sortKey = key;
        addAction(kView, sort, QStringLiteral("sort.") + pk::catalog::sortKeyName(pk::catalog::SortKey(key)), label, {},
                  [this, sortKey] { sortBy(sortKey); });
    }
    addSeparator(kView, sort);
    addAction(kView, sort, QStringLiteral("sortDirection"), tr("Reverse Sort Direction"), {}, [this] { reverseSort(); });

    // Photo.
    const QString setRating = tr("Set Rating");
    const auto ratingText = [](int n) {
        return n == 0 ? tr("No Rating") : n == 1 ? tr("1 Star") : tr("%1 Stars").arg(n);
    };
    for (int n = 0; n <= 5; ++n)
        addAction(kPhoto, setRating, QStringLiteral("setRating%1").arg(n), ratingText(n), digitKeys(n),
                  [core, n] { core->rateTargets(n); });
    addAction(kPhoto, setRating, QStringLiteral("increaseRating"), tr("Increase Rating"), keys({"]"}),
              [core] { core->adjustRating(1); });
    addAction(kPhoto, setRating, QStringLiteral("decreaseRating"), tr("Decrease Rating"), keys({"["}),
              [core] { core->adjustRating(-1); });
    const QString setFlag = tr("Set Flag");
    addAction(kPhoto, setFlag, QStringLiteral("flagPick"), tr("Flagged"), keys({"P", "Shift+P"}),
              [core] { core->flagTargets(1); });
    addAction(kPhoto, setFlag, QStringLiteral("flagUnflag"), tr("Unflagged"), keys({"U", "Shift+U"}),
              [core] { core->flagTargets(0); });
    addAction(kPhoto, setFlag, QStringLiteral("flagReject"), tr("Rejected"), keys({"X", "Shift+X"}),
              [core] { core->flagTargets(-1); });
    addAction(kPhoto, setFlag, QStringLiteral("toggleFlag"), tr("Toggle Flag"), keys({"`"}),
              [core] { core->togglePick(); });
    const QString setLabel = tr("Set Colour Label");
    const QStringList colours = {QStringLiteral("Red"), QStringLiteral("Yellow"), QStringLiteral("Green"),
                                 QStringLiteral("Blue"), QStringLiteral("Purple")};
    for (int i = 1; i <= 5; ++i)
        addAction(kPhoto, setLabel, QStringLiteral("label") + colours.at(i - 1), Theme::labelName(i),
                  i <= 4 ? digitKeys(5 + i) : QList<QKeySequence>(), [core, i] { core->labelTargets(i); });
    addAction(kPhoto, setLabel, QStringLiteral("labelNone"), tr("None"), {}, [core] { core->labelTargets(0); });
    addSeparator(kPhoto, QString());
    addAction(kPhoto, QString(), QStringLiteral("rotateLeft"), tr("Rotate Left"), keys({"Ctrl+["}),
              [core] { core->rotate(pk::catalog::Turn::RotateLeft); });
    addAction(kPhoto, QString(), QStringLiteral("rotateRight"), tr("Rotate Right"), keys({"Ctrl+]"}),
              [core] { core->rotate(pk::catalog::Turn::RotateRight); });
    addAction(kPhoto, QString(), QStringLiteral("flipHorizontal"), tr("Flip Horizontal"), {},
              [core] { core->rotate(pk::catalog::Turn::FlipHorizontal); });
    addAction(kPhoto, QString(), QStringLiteral("flipVertical"), tr("Flip Vertical"), {},
              [core] { core->rotate(pk::catalog::Turn::FlipVertical); });
    addSeparator(kPhoto, QString());
    addAction(kPhoto, QString(), QStringLiteral("createVirtualCopy"), tr("Create Virtual Copy"), keys({"Ctrl+'"}),
              [core] { core->createVirtualCopies(); });
    addAction(kPhoto, QString(), QStringLiteral("addToQuickCollection"), tr("Add to Quick Collection"), keys({"B"}),
              [core] { core->toggleQuickCollection(); });
    addAction(kPhoto, QString(), QStringLiteral("addToTargetCollection"), tr("Add to Target Collection"),
              keys({"Ctrl+Alt+B"}), [core] { core->addToTargetCollection(); });
    const QString stacking = tr("Stacking");
    addAction(kPhoto, stacking, QStringLiteral("groupIntoStack"), tr("Group into Stack"), keys({"Ctrl+G"}),
              [core] { core->groupIntoStack(); });
    addAction(kPhoto, stacking, QStringLiteral("unstack"), tr("Unstack"), keys({"Ctrl+Shift+G"}),
              [core] { core->unstack(); });
    addAction(kPhoto, stacking, QStringLiteral("toggleStack"), tr("Collapse / Expand Stacks"), keys({"S"}),
              [core] { core->toggleCollapseStacks(); });
    addAction(kPhoto, stacking, QStringLiteral("autoStack"), tr("Auto-Stack by Capture Time…"), {},
              [core] { core->autoStack(); });
    addSeparator(kPhoto, QString());
    const QString developSettings = tr("Develop Settings");
    addAction(kPhoto, developSettings, QStringLiteral("copySettings"), tr("Copy Settings…"), keys({"Ctrl+Shift+C"}),
              [core] { core->copySettings(); });
    addAction(kPhoto, developSettings, QStringLiteral("pasteSettings"), tr("Paste Settings"), keys({"Ctrl+Shift+V"}),
              [core] { core->pasteSettings(); });
    addAction(kPhoto, developSettings, QStringLiteral("syncSettings"), tr("Sync Settings…"), keys({"Ctrl+Shift+S"}),
              [core] { core->syncSettings(); });
    addAction(kPhoto, developSettings, QStringLiteral("autoSync"), tr("Auto Sync"), {}, [this] { toggleAutoSync(); })
        ->setCheckable(true);
    addAction(kPhoto, QString(), QStringLiteral("editInVantrel"), tr("Edit In Pelkamor Vantrel"), keys({"Ctrl+E"}),
              [core] { core->editInVantrel(); });
    // On Linux the entry names the file manager; the id stays.
    addAction(kPhoto, QString(), QStringLiteral("showInExplorer"), tr("Show in File Manager"), keys({"Ctrl+R"}),
              [core] { core->showInExplorer(); });
    addAction(kPhoto, QString(), QStringLiteral("goToFolder"), tr("Go to Folder in Library"), {},
              [core] { core->goToFolder(); });
    addSeparator(kPhoto, QString());
    addAction(kPhoto, QString(), QStringLiteral("removePhotos"), tr("Remove Photo…"), keys({"Delete"}),
              [core] { core->removeSelected(); });
    addAction(kPhoto, QString(), QStringLiteral("deleteRejected"), tr("Delete Rejected Photos…"),
              keys({"Ctrl+Backspace"}), [core] { core->deleteRejected(); });

    // Metadata.
    addAction(kMetadata, QString(), QStringLiteral("syncMetadata"), tr("Sync Metadata…"), {},
              [core] { core->syncMetadata(); });
    addAction(kMetadata, QString(), QStringLiteral("editCaptureTime"), tr("Edit Capture Time…"), {},
              [core] { core->editCaptureTime(); });
    addSeparator(kMetadata, QString());
    addAction(kMetadata, QString(), QStringLiteral("saveMetadata"), tr("Save Metadata to File"), keys({"Ctrl+S"}),
              [core] { core->saveMetadataToFile(); });
    addAction(kMetadata, QString(), QStringLiteral("readMetadata"), tr("Read Metadata from File…"), {},
              [core] { core->readMetadataFromFile(); });

    // Library: collections and files.
    addAction(kLibrary, QString(), QStringLiteral("newCollection"), tr("New Collection…"), {}, [this] {
        if (m_leftColumn)
            m_collectionsPanel->createCollection(0);
    });
    addAction(kLibrary, QString(), QStringLiteral("newSmartCollection"), tr("New Smart Collection…"), {}, [this] {
        if (m_leftColumn)
            m_collectionsPanel->createSmartCollection(0);
    });
    addAction(kLibrary, QString(), QStringLiteral("newCollectionSet"), tr("New Collection Set…"), {}, [this] {
        if (m_leftColumn)
            m_collectionsPanel->createCollectionSet(0);
    });
    addSeparator(kLibrary, QString());
    addAction(kLibrary, QString(), QStringLiteral("findMissingPhotos"), tr("Find Missing Photos"), {},
              [core] { core->findMissingPhotos(); });
    addAction(kLibrary, QString(), QStringLiteral("locatePhoto"), tr("Find Missing Photo…"), {},
              [core] { core->locatePhoto(); });
    addAction(kLibrary, QString(), QStringLiteral("synchronizeFolder"), tr("Synchronise Folder…"), {},
              [core] { core->synchronizeFolder(0); });

    // Edit: selection.
    addAction(kEdit, QString(), QStringLiteral("selectAll"), tr("Select All"), keys({"Ctrl+A"}),
              [core] { core->selectAll(); });
    addAction(kEdit, QString(), QStringLiteral("selectNone"), tr("Select None"), keys({"Ctrl+D"}),
              [this] { selectNone(); });
    addAction(kEdit, QString(), QStringLiteral("invertSelection"), tr("Invert Selection"), {},
              [core] { core->invertSelection(); });
    const QString byFlag = tr("Select by Flag");
    addAction(kEdit, byFlag, QStringLiteral("selectPicked"), tr("Flagged"), {}, [core] { core->selectByFlag(1); });
    addAction(kEdit, byFlag, QStringLiteral("selectUnflagged"), tr("Unflagged"), {}, [core] { core->selectByFlag(0); });
    addAction(kEdit, byFlag, QStringLiteral("selectRejected"), tr("Rejected"), {}, [core] { core->selectByFlag(-1); });
    const QString byRating = tr("Select by Rating");
    for (int n = 0; n <= 5; ++n)
        addAction(kEdit, byRating, QStringLiteral("selectRating%1").arg(n), ratingText(n), {},
                  [core, n] { core->selectByRating(n); });
    const QString byLabel = tr("Select by Colour Label");
    for (int i = 1; i <= 5; ++i)
        addAction(kEdit, byLabel, QStringLiteral("selectLabel") + colours.at(i - 1), Theme::labelName(i), {},
                  [core, i] { core->selectByLabel(i); });
    addAction(kEdit, byLabel, QStringLiteral("selectLabelNone"), tr("No Label"), {}, [core] { core->selectByLabel(0); });

    updateActionStates();
}

void LibraryModule::updateActionStates()
{
    if (QAction *filterBar = action(QStringLiteral("library.toggleFilterBar")))
        filterBar->setChecked(m_filterBar && !m_filterBar->isHidden());
    if (QAction *filters = action(QStringLiteral("library.enableFilters")))
        filters->setChecked(m_core->query() && m_core->query()->filtersEnabled());
    if (QAction *autoSync = action(QStringLiteral("library.autoSync")))
        autoSync->setChecked(m_core->autoSync());
}

void LibraryModule::stepThumbnails(int delta)
{
    if (!m_center)
        return;
    setThumbnailSize(m_grid->thumbnailSize() + delta);
}

void LibraryModule::zoomStep(bool in)
{
    if (!m_center)
        return;
    const ViewMode mode = m_core->viewMode();
    if (mode == ViewMode::Grid) {
        stepThumbnails(in ? kThumbnailStep : -kThumbnailStep);
        return;
    }
    ImageView *view = mode == ViewMode::Compare ? m_compare->imageView(0) : m_loupe->imageView();
    if (!view)
        return;
    if (in)
        view->zoomIn();
    else
        view->zoomOut();
}

void LibraryModule::toggleZoom()
{
    if (!m_center)
        return;
    const ViewMode mode = m_core->viewMode();
    if (mode != ViewMode::Loupe && mode != ViewMode::Compare)
        m_core->setViewMode(ViewMode::Loupe);
    ImageView *view = m_core->viewMode() == ViewMode::Compare ? m_compare->imageView(0) : m_loupe->imageView();
    if (view)
        view->toggleZoomAt(QPointF(view->width() / 2.0, view->height() / 2.0));
}

void LibraryModule::cycleCellStyle()
{
    if (!m_center)
        return;
    m_grid->setCellStyle(PhotoGridView::CellStyle((m_grid->cellStyle() + 1) % 3));
    saveViewState();
}

void LibraryModule::cycleInfo()
{
    if (!m_center)
        return;
    m_loupe->setInfoMode((m_loupe->infoMode() + 1) % 3);
    saveViewState();
}

// A checkable action flips its own mark when triggered; the handlers of the
// three checkable actions set the marks from the state again at the end, so
// a toggle that could not be carried out leaves no false mark.
void LibraryModule::toggleFilterBar()
{
    if (m_filterBar) {
        m_filterBar->setHidden(!m_filterBar->isHidden());
        saveViewState();
    }
    updateActionStates();
}

void LibraryModule::toggleFilters()
{
    if (LibraryQuery *query = m_core->query()) {
        query->setFiltersEnabled(!query->filtersEnabled());
        m_core->showToast(query->filtersEnabled() ? tr("Filters on") : tr("Filters off"));
    }
    updateActionStates();
}

void LibraryModule::findText()
{
    makeCurrent();
    if (m_filterBar)
        m_filterBar->focusTextSearch();
    updateActionStates();
}

void LibraryModule::sortBy(int key)
{
    if (key == kCustomOrderKey && !m_core->sourceHasCustomOrder()) {
        m_core->showToast(tr("Custom Order is available in collections"));
        return;
    }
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
    m_core->showToast(m_core->autoSync() ? tr("Auto Sync on: changes apply to every selected photo")
                                         : tr("Auto Sync off"));
    updateActionStates();
}

void LibraryModule::selectNone()
{
    if (pk::services::SelectionModel *selection = m_core->selectionModel())
        selection->clear();
}

} // namespace pk::ui
