// The Print module's derived state: the page photo list and layout, the
// current page and its controls, the preview's images at the size the
// screen needs, the wiring to a workspace and the syncing of controls.
#include "ui/print/printmodule.h"

#include "catalog/catalog.h"
#include "services/namingtemplate.h"
#include "services/previewcache.h"
#include "services/renderrequest.h"
#include "services/renderservice.h"
#include "services/selectionmodel.h"
#include "services/taskmanager.h"
#include "ui/widgets/panelcolumn.h"

#include <QAction>
#include <QPrinter>
#include <QSet>

#include <algorithm>

namespace pk::ui {

namespace {

// onRenderFinished drops results whose tag lacks this prefix, so renders asked for by other code
// never land in m_rendered.
const QString kTagPrefix = QStringLiteral("print-preview/");
// The pixel size assumed for a photo whose record does not know it.
constexpr int kUnknownWidth = 3000;
// Both values stand in together when either stored side is below 1, which gives the photo a 3:2
// landscape shape for sizing its render.
constexpr int kUnknownHeight = 2000;

} // namespace

QString PrintModule::previewTag(pk::catalog::PhotoId id)
{
    // There is one tag per photo, so id 42 gives "print-preview/42". cancelPreviewRenders builds
    // the same string again to name the render it withdraws.
    return kTagPrefix + QString::number(id);
}

// With 950 requested, a need of 1000 compares 95000 with 95000 and reuses the image, while 1001
// compares 95000 with 95095 and renders again. A smaller need never renders again. The products
// are 64-bit so that large edges cannot overflow.
bool PrintModule::needsRender(int requestedLongEdge, int neededLongEdge)
{
    // A small zoom step reuses the image: only a need more than 100/95 of
    // the last request asks again.
    return qint64(requestedLongEdge) * 100 < qint64(neededLongEdge) * 95;
}

QSizeF PrintModule::pageSizePoints() const
{
    // The custom size counts only while JPEG files are the target; for the other targets it stays
    // stored but has no effect. The size used otherwise is the whole sheet, with no margins taken
    // off.
    if (m_options.target == JpegFiles && m_options.customFileSize)
        return QSizeF(m_options.customWidth, m_options.customHeight);
    return m_pageLayout.fullRect(QPageLayout::Point).size();
}

void PrintModule::setSettings(const pk::services::PrintSettings &settings)
{
    m_settings = settings;
    changeCycle();
}

void PrintModule::setOptions(const PrintOptions &options)
{
    m_options = options;
    changeCycle();
}

void PrintModule::setPageLayout(const QPageLayout &layout)
{
    m_pageLayout = layout;
    // The mode is set on the stored copy before the printer receives it, so the preview and the
    // printer work from the same full page layout.
    m_pageLayout.setMode(QPageLayout::FullPageMode);
    if (m_printer)
        m_printer->setPageLayout(m_pageLayout);
    changeCycle();
}

// The layout is rebuilt before the controls are synced because some controls show values taken
// from it, such as the cell sliders while cells are fitted to the page. While syncControls runs,
// m_syncing makes this a no-op, so a control that reports the value just written to it does not
// start another round.
void PrintModule::changeCycle()
{
    if (m_syncing)
        return;
    relayout();
    syncControls();
    markStateDirty();
}

// Rebuilds everything that depends on the photos, settings or page size, and pushes it to the
// preview. It does not mark the state dirty, so it also serves changes that come from outside,
// such as a new photo list.
void PrintModule::relayout()
{
    pk::catalog::PhotoIds list = workspace() ? photos() : pk::catalog::PhotoIds();
    const QSizeF pageSize = pageSizePoints();
    if (m_options.repeatOne && !list.isEmpty()) {
        // A trial layout for one photo tells how many cells a page holds. With four cells, the
        // list 7, 9 becomes 7, 7, 7, 7, 9, 9, 9, 9, so each photo fills its own page. The minimum
        // of 1 keeps the photos in the list should the layout report no cells.
        const int n = std::max(1, pk::services::PrintLayout(m_settings, pageSize, 1).cellsPerPage());
        pk::catalog::PhotoIds repeated;
        repeated.reserve(list.size() * n);
        for (const pk::catalog::PhotoId id : list) {
            for (int i = 0; i < n; ++i)
                repeated << id;
        }
        list = std::move(repeated);
    }
    m_pagePhotos = std::move(list);
    m_printLayout = m_pagePhotos.isEmpty()
        ? pk::services::PrintLayout()
        : pk::services::PrintLayout(m_settings, pageSize, int(m_pagePhotos.size()));
    // The current page survives a relayout where it can. On index 5 with three pages left it falls
    // back to index 2, and with no pages it is 0.
    m_currentPage = std::clamp(m_currentPage, 0, std::max(int(m_printLayout.pages.size()) - 1, 0));
    if (m_preview) {
        m_preview->setPrintLayout(m_printLayout, currentPageCaptions());
        m_preview->setCurrentPage(m_currentPage);
    }
    // A layout change moves the highlight but must not turn the page, hence false.
    syncActivePhoto(false);
    updatePageControls();
    // Image requests are left to the timer. Starting it again restarts its wait, so a quick run of
    // changes need not ask for images at every step.
    m_previewTimer.start();
    Q_EMIT layoutChanged();
}

void PrintModule::showPage(int page)
{
    // Callers may pass any number, since it is brought into range here. If it lands on the page
    // already shown nothing happens, not even an image refresh.
    const int target = std::clamp(page, 0, std::max(int(m_printLayout.pages.size()) - 1, 0));
    if (target == m_currentPage)
        return;
    m_currentPage = target;
    if (m_preview) {
        // m_currentPage has to be updated before this block, because currentPageCaptions reads it
        // to decide which captions to fill.
        m_preview->setCurrentPage(m_currentPage);
        m_preview->setCaptions(currentPageCaptions());
    }
    updatePageControls();
    refreshPreviewImages();
}

void PrintModule::updatePageControls()
{
    const int pages = int(m_printLayout.pages.size());
    if (m_pageLabel) {
        m_pageLabel->setText(pages == 0 ? tr("No pages") : tr("Page %1 of %2").arg(m_currentPage + 1).arg(pages));
    }
    // With no pages this is false and all four page actions are disabled. On a single page both
    // comparisons below fail, with the same result.
    const bool usable = workspace() && pages > 0;
    for (const char *id : {"firstPage", "previousPage"}) {
        if (QAction *a = action(QLatin1String(id)))
            a->setEnabled(usable && m_currentPage > 0);
    }
    for (const char *id : {"nextPage", "lastPage"}) {
        if (QAction *a = action(QLatin1String(id)))
            a->setEnabled(usable && m_currentPage < pages - 1);
    }
}

// Loads the records not yet cached with one catalog call, asking once for an id that occurs
// several times, as on a repeated page. An id the catalog does not return stays absent from
// m_records, so callers check each lookup.
void PrintModule::fetchRecords(const pk::catalog::PhotoIds &ids)
{
    pk::services::Workspace *ws = workspace();
    if (!ws || !ws->catalog())
        return;
    pk::catalog::PhotoIds missing;
    QSet<pk::catalog::PhotoId> seen;
    for (const pk::catalog::PhotoId id : ids) {
        if (!m_records.contains(id) && !seen.contains(id)) {
            seen.insert(id);
            missing << id;
        }
    }
    if (missing.isEmpty())
        return;
    for (const pk::catalog::PhotoRecord &record : ws->catalog()->photos(missing))
        m_records.insert(record.id, record);
}

// The result has one entry for each entry of m_pagePhotos, but only those on the current page hold
// text. With ten photos and four cells a page, the second page fills entries 4 to 7 and leaves the
// rest empty. It must therefore be called again after each page change.
QStringList PrintModule::currentPageCaptions()
{
    pk::services::Workspace *ws = workspace();
    if (!m_settings.showCaption || !ws || !ws->catalog() || m_printLayout.pages.isEmpty())
        return {};
    const QList<int> onPage = m_printLayout.photosOnPage(m_currentPage);
    pk::catalog::PhotoIds ids;
    for (const int index : onPage) {
        if (index >= 0 && index < m_pagePhotos.size())
            ids << m_pagePhotos.at(index);
    }
    fetchRecords(ids);
    QStringList captions;
    captions.reserve(m_pagePhotos.size());
    for (qsizetype i = 0; i < m_pagePhotos.size(); ++i)
        captions << QString();
    const pk::services::NamingTemplate naming = pk::services::NamingTemplate::parse(m_settings.captionTemplate);
    for (const int index : onPage) {
        if (index < 0 || index >= m_pagePhotos.size())
            continue;
        const auto found = m_records.constFind(m_pagePhotos.at(index));
        if (found == m_records.constEnd())
            continue;
        // The position is counted from one over the whole list, not the page, so the first photo
        // on page two of a four-cell layout passes 5.
        captions[index] = naming.render(naming.valuesFor(*found, QString()), index + 1, 0);
    }
    return captions;
}

// Id 0 means that no photo is active, and the index stays -1, as it does when the active photo is
// not in the list. When photos repeat, indexOf finds the first copy.
void PrintModule::syncActivePhoto(bool showActivePage)
{
    int index = -1;
    pk::services::Workspace *ws = workspace();
    if (ws && ws->selectionModel() && ws->selectionModel()->active() != 0)
        index = int(m_pagePhotos.indexOf(ws->selectionModel()->active()));
    if (m_preview)
        m_preview->setHighlightedPhoto(index);
    if (showActivePage && index >= 0 && !m_printLayout.pages.isEmpty()) {
        // Pages are filled in list order, so index 9 with four cells a page is on page index 2.
        const int cells = std::max(1, m_printLayout.cellsPerPage());
        showPage(index / cells);
    }
}

// Prefers the rendered image and falls back to the thumbnail, so a cell can show something while
// its render is pending. When neither exists the result is a null image.
QImage PrintModule::previewImage(int index) const
{
    const pk::catalog::PhotoId id = index >= 0 && index < m_pagePhotos.size() ? m_pagePhotos.at(index) : 0;
    const auto rendered = m_rendered.constFind(id);
    if (rendered != m_rendered.constEnd())
        return *rendered;
    return m_thumbnails.value(id);
}

void PrintModule::refreshPreviewImages()
{
    // This call does the work the timer was waiting for, so a pending run is dropped even when the
    // checks below return early.
    m_previewTimer.stop();
    pk::services::Workspace *ws = workspace();
    if (!isActive() || !ws || !m_preview || m_printLayout.pages.isEmpty() || !ws->previewCache()
        || !ws->renderService() || !ws->catalog())
        return;
    const pk::services::PrintLayout::Page &page = m_printLayout.pages.at(m_currentPage);
    pk::catalog::PhotoIds onPage;
    for (const pk::services::PrintLayout::Cell &cell : page.cells) {
        if (cell.index >= 0 && cell.index < m_pagePhotos.size())
            onPage << m_pagePhotos.at(cell.index);
    }
    fetchRecords(onPage);
    const QSet<pk::catalog::PhotoId> current(onPage.cbegin(), onPage.cend());
    // Above the limit every image not on the current page goes, so the images of one page may
    // still exceed it. The requested size is removed with the image; otherwise a later visit to
    // that page would count the photo as already requested and never get it back.
    if (m_rendered.size() > kMaxRenderedImages) {
        for (auto it = m_rendered.begin(); it != m_rendered.end();) {
            if (current.contains(it.key())) {
                ++it;
                continue;
            }
            m_requested.remove(it.key());
            it = m_rendered.erase(it);
        }
    }
    if (m_thumbnails.size() > kMaxThumbnails) {
        for (auto it = m_thumbnails.begin(); it != m_thumbnails.end();)
            it = current.contains(it.key()) ? std::next(it) : m_thumbnails.erase(it);
    }
    const int dpi = m_preview->previewDpi();
    bool repaint = false;
    QSet<pk::catalog::PhotoId> done;
    for (const pk::services::PrintLayout::Cell &cell : page.cells) {
        if (cell.index < 0 || cell.index >= m_pagePhotos.size())
            continue;
        const pk::catalog::PhotoId id = m_pagePhotos.at(cell.index);
        // A repeated photo needs one thumbnail and one render, however many cells show it.
        if (done.contains(id))
            continue;
        done.insert(id);
        const auto record = m_records.constFind(id);
        if (record == m_records.constEnd())
            continue;
        if (!m_thumbnails.contains(id)) {
            const QImage thumbnail = ws->previewCache()->requestThumbnail(*record);
            // A null result means the thumbnail is not at hand yet; one that arrives later is
            // stored by onThumbnailReady.
            if (!thumbnail.isNull()) {
                m_thumbnails.insert(id, thumbnail);
                repaint = true;
            }
        }
        const QSize photoSize = record->width < 1 || record->height < 1 ? QSize(kUnknownWidth, kUnknownHeight)
                                                                         : QSize(record->width, record->height);
        const QSize needed = m_printLayout.pixelSizeFor(cell, photoSize, dpi);
        const int longEdge = std::max(needed.width(), needed.height());
        if (longEdge <= 0)
            continue;
        const auto requested = m_requested.constFind(id);
        // m_requested holds the long edge asked for, not the one received, so a render still under
        // way is not asked for twice.
        if (requested != m_requested.constEnd() && !needsRender(*requested, longEdge))
            continue;
        pk::services::RenderRequest request;
        request.photo = id;
        request.targetSize = needed;
        request.tag = previewTag(id);
        request.withHistogram = false;
        ws->renderService()->request(request);
        ++m_previewRequests;
        m_requested.insert(id, longEdge);
    }
    if (repaint)
        m_preview->update();
}

// Withdraws only renders for photos that have no image yet. Erasing the requested size makes the
// next refresh ask again, while entries with an image keep theirs and need no new render at the
// same size.
void PrintModule::cancelPreviewRenders()
{
    pk::services::Workspace *ws = workspace();
    for (auto it = m_requested.begin(); it != m_requested.end();) {
        if (m_rendered.contains(it.key())) {
            ++it;
            continue;
        }
        if (ws && ws->renderService())
            ws->renderService()->cancelTag(previewTag(it.key()));
        it = m_requested.erase(it);
    }
}

// The rendered image is left in place, so the old picture stays visible until its replacement
// arrives. With the requested size gone, the next refresh renders the photo again whatever its
// size on screen.
void PrintModule::invalidatePhotos(const pk::catalog::PhotoIds &ids)
{
    for (const pk::catalog::PhotoId id : ids) {
        m_requested.remove(id);
        m_thumbnails.remove(id);
    }
    m_previewTimer.start();
}

void PrintModule::onRenderFinished(const pk::services::RenderResult &result)
{
    if (!result.tag.startsWith(kTagPrefix))
        return;
    if (result.error.isEmpty() && !result.image.isNull()) {
        // A preliminary image may fill an empty cell but must not replace an image already shown.
        if (result.preliminary && m_rendered.contains(result.photo))
            return;
        m_rendered.insert(result.photo, result.image);
        if (m_preview)
            m_preview->update();
        return;
    }
    // After a failed render the size is forgotten so that a later refresh can try again. An
    // earlier image of the photo stays.
    m_requested.remove(result.photo);
}

void PrintModule::onThumbnailReady(pk::catalog::PhotoId id, const QImage &image)
{
    if (image.isNull() || !m_pagePhotos.contains(id))
        return;
    m_thumbnails.insert(id, image);
    if (m_preview)
        m_preview->update();
}

void PrintModule::onPhotosChanged(const pk::catalog::PhotoIds &ids)
{
    // The stale records go first, since currentPageCaptions fetches only records missing from the
    // cache.
    for (const pk::catalog::PhotoId id : ids)
        m_records.remove(id);
    if (m_preview && m_settings.showCaption)
        m_preview->setCaptions(currentPageCaptions());
}

void PrintModule::photoListChanged()
{
    relayout();
    syncControls();
}

void PrintModule::setContext(const ModuleContext &context)
{
    m_previewTimer.stop();
    // The renders must be cancelled before the base class takes the new context, while workspace()
    // still gives the workspace they were requested from.
    cancelPreviewRenders();
    OutputModule::setContext(context);
}

void PrintModule::refresh()
{
    m_thumbnails.clear();
    m_rendered.clear();
    m_requested.clear();
    m_records.clear();
    m_job = nullptr;
    m_lastReport = pk::services::PrintReport();

    pk::services::Workspace *ws = workspace();
    // The guard is the context object of every connection below. When it is destroyed Qt drops
    // them, so signals from an earlier workspace no longer reach the lambdas.
    QObject *guard = contextGuard();
    if (ws) {
        m_job = new pk::services::PrintJob(ws->catalog(), ws->renderService(), ws->taskManager(), guard);
        connect(m_job, &pk::services::PrintJob::finished, guard,
                [this](const pk::services::PrintReport &report) { onPrintFinished(report); });
        if (pk::services::RenderService *render = ws->renderService()) {
            connect(render, &pk::services::RenderService::renderFinished, guard,
                    [this](const pk::services::RenderResult &result) { onRenderFinished(result); });
        }
        if (pk::services::PreviewCache *cache = ws->previewCache()) {
            connect(cache, &pk::services::PreviewCache::thumbnailReady, guard,
                    [this](pk::catalog::PhotoId id, const QImage &image) { onThumbnailReady(id, image); });
            connect(cache, &pk::services::PreviewCache::thumbnailsInvalidated, guard,
                    [this](const pk::catalog::PhotoIds &ids) { invalidatePhotos(ids); });
        }
        if (pk::catalog::Catalog *catalog = ws->catalog()) {
            connect(catalog, &pk::catalog::Catalog::photosChanged, guard,
                    [this](const pk::catalog::PhotoIds &ids, pk::catalog::ChangeFlags) { onPhotosChanged(ids); });
        }
        if (pk::services::SelectionModel *selection = ws->selectionModel()) {
            connect(selection, &pk::services::SelectionModel::activeChanged, guard,
                    [this](pk::catalog::PhotoId) { syncActivePhoto(true); });
        }
    }
    if (m_preview) {
        m_preview->setEmptyText(ws ? tr("There are no photos to print.\nSelect photos in the filmstrip or choose "
                                        "another source in the Library.")
                                   : tr("Open a catalog to print photos."));
    }
    // Every action is first set by the workspace alone. relayout and syncControls then narrow the
    // page actions and printOne, so they have to come after this loop.
    for (QAction *a : m_actions.byName())
        a->setEnabled(ws != nullptr);
    relayout();
    syncControls();
}

void PrintModule::onActivate()
{
    syncActivePhoto(true);
    // Nothing is requested while the module is inactive, and showPage does nothing when the page
    // stays the same, so the images are asked for explicitly here.
    refreshPreviewImages();
}

void PrintModule::onDeactivate()
{
    m_previewTimer.stop();
    cancelPreviewRenders();
}

void PrintModule::syncControls()
{
    if (m_syncing)
        return;
    m_syncing = true;
    // The binder writes the model into the controls while m_syncing is set, so changeCycle ignores
    // whatever they emit in response.
    m_binder.refresh();
    const bool toPrinter = m_options.target == Printer;
    if (m_printButton)
        m_printButton->setText(toPrinter ? tr("Printer…") : tr("Print to File…"));
    if (m_printOneButton)
        m_printOneButton->setVisible(toPrinter);
    if (QAction *print = action(QStringLiteral("print")))
        print->setText(toPrinter ? tr("Print…") : tr("Print to File…"));
    if (QAction *printOne = action(QStringLiteral("printOne")))
        printOne->setEnabled(toPrinter && workspace());
    action(QStringLiteral("showGuides"))->setChecked(m_options.showGuides);
    action(QStringLiteral("showRulers"))->setChecked(m_options.rulers);
    if (m_preview) {
        action(QStringLiteral("zoomFit"))->setChecked(m_preview->zoomMode() == PrintPreviewWidget::FitPage);
        action(QStringLiteral("zoomActual"))->setChecked(m_preview->zoomMode() != PrintPreviewWidget::FitPage);
        PrintPreviewWidget::Guides guides;
        guides.rulers = m_options.rulers;
        // Each kind of guide needs both the general switch and its own, so hiding the guides keeps
        // the individual choices. The rulers follow their own option only.
        guides.margins = m_options.showGuides && m_options.guideMargins;
        guides.cells = m_options.showGuides && m_options.guideCells;
        guides.dimensions = m_options.showGuides && m_options.guideDimensions;
        m_preview->setGuides(guides);
        m_preview->setUnits(m_options.units);
    }
    if (m_rightPanel)
        m_rightPanel->setEnabled(workspace() != nullptr);
    m_syncing = false;
}

} // namespace pk::ui
