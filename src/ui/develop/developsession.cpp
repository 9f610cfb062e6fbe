// The develop session's object, photo and workspace lifecycle, edit calls
// and geometry. Its live rendering is in developsession_render.cpp.
#include "developsession.h"

#include "developsession_p.h"

#include "catalog/catalog.h"
#include "services/developcontroller.h"
#include "services/previewcache.h"
#include "services/selectionmodel.h"
#include "services/workspace.h"
#include "ui/widgets/imageview.h"

#include <cmath>

namespace pk::ui {

using pk::develop::DevelopSettings;
using pk::services::RenderService;

DevelopSession::DevelopSession(QObject *parent)
    : QObject(parent)
    , d(std::make_unique<DevelopSessionPrivate>())
{
    // Two threads bound the work of runInBackground, whose jobs can still be finishing for an old
    // photo when new ones start.
    d->pool.setMaxThreadCount(2);
    d->refineTimer.setSingleShot(true);
    d->refineTimer.setInterval(kRefineDelayMs);
    connect(&d->refineTimer, &QTimer::timeout, this, &DevelopSession::refineVisibleRegion);
}

DevelopSession::~DevelopSession()
{
    // Pool work holds copies only, but it calls into the render service; it
    // must be gone before anything it might touch is.
    moveOn();
    // Waits without a time limit. moveOn has already raised the cancel flag, so work that checks
    // it can end early.
    d->pool.waitForDone(-1);
    d->disconnectAll();
}

// Clearing the list lets setWorkspace fill it again with the connections of the next workspace.
void DevelopSessionPrivate::disconnectAll()
{
    for (const QMetaObject::Connection &connection : std::as_const(connections))
        QObject::disconnect(connection);
    connections.clear();
}

// Makes all running work stale. The generation number stops late callbacks, and the old flag asks
// the work itself to stop. The flag is replaced rather than reset, because running jobs share the
// old one and must go on seeing true.
void DevelopSession::moveOn()
{
    ++d->generation;
    d->cancel->store(true);
    d->cancel = std::make_shared<std::atomic_bool>(false);
    // A mask-preview render of the old generation reports to nobody.
    d->localRender = false;
}

// Workspace ----------------------------------------------------------------------

void DevelopSession::setWorkspace(pk::services::Workspace *workspace)
{
    // The attached flag tells a session that had no workspace from one whose pointer is null
    // although it was attached. In the second case passing null still runs the cleanup below.
    if (workspace == d->workspace && (workspace || !d->attached))
        return;
    moveOn();
    // Pool threads read renderRaw in decodeSource, so they must be finished before that pointer is
    // changed.
    d->pool.waitForDone(-1);

    // The old service is still known here; after the pointers are replaced its jobs could no
    // longer be cancelled.
    if (d->renders) {
        for (const QString &tag : {kCanvasTag, kDetailTag, kBeforeTag})
            d->renders->cancelTag(tag);
    }
    // An edit of the old catalog is dropped, not stored: the user is
    // leaving that catalog.
    if (d->controller && !d->controller->editIds().isEmpty())
        d->controller->cancelEdit();
    d->disconnectAll();

    d->workspace = workspace;
    d->attached = workspace != nullptr;
    d->renders = workspace ? workspace->renderService() : nullptr;
    // A plain atomic copy of the pointer, meant for decodeSource, which runs outside the GUI
    // thread.
    d->renderRaw.store(d->renders.data());
    d->previews = workspace ? workspace->previewCache() : nullptr;
    d->controller = workspace ? workspace->developController() : nullptr;
    d->selection = workspace ? workspace->selectionModel() : nullptr;
    // Job ids came from the old service and must not match a result of the new one.
    d->canvasJob = d->detailJob = d->beforeJob = 0;
    d->pending = false;
    d->localRender = false;
    d->cropOverride.reset();
    d->autoSync = false;
    d->uncropped = false;
    d->maskPreview = false;
    d->stats = RenderStats();
    d->refineTimer.stop();

    if (workspace) {
        // Every connection made here goes into the list, so that disconnectAll can cut the old
        // workspace off completely.
        d->connections << connect(workspace, &QObject::destroyed, this, &DevelopSession::onWorkspaceDestroyed);
        if (d->renders) {
            d->connections << connect(d->renders, &RenderService::renderFinished, this,
                                      &DevelopSession::onRenderFinished);
            d->connections << connect(d->renders, &RenderService::renderDropped, this,
                                      &DevelopSession::onRenderDropped);
        }
        if (d->controller) {
            auto *controller = d->controller.data();
            // The workspace deletes its develop controller before its render
            // service: pool work that decodes through the service must end
            // before the service goes, even when the workspace is deleted
            // without being let go first.
            d->connections << connect(controller, &QObject::destroyed, this, &DevelopSession::onWorkspaceDestroyed);
            d->connections << connect(controller, &pk::services::DevelopController::settingsChanged, this,
                                      &DevelopSession::onStoredSettingsChanged);
            d->connections << connect(controller, &pk::services::DevelopController::liveSettingsChanged, this,
                                      [this](PhotoId id, const DevelopSettings &settings) {
                                          // An edit can cover several photos when auto sync is on;
                                          // changes to the others do not affect what is shown
                                          // here.
                                          if (id != 0 && id == d->photo)
                                              applySettings(settings);
                                      });
            d->connections << connect(controller, &pk::services::DevelopController::beforeChanged, this,
                                      [this](PhotoId id) {
                                          if (id != 0 && id == d->photo)
                                              renderBefore();
                                      });
        }
        if (d->selection) {
            d->connections << connect(d->selection, &pk::services::SelectionModel::activeChanged, this,
                                      &DevelopSession::setPhoto);
            d->connections << connect(d->selection, &pk::services::SelectionModel::selectionChanged, this,
                                      &DevelopSession::selectionChanged);
        }
        if (d->previews) {
            d->connections << connect(d->previews, &pk::services::PreviewCache::previewReady, this,
                                      &DevelopSession::onPreviewReady);
        }
    }

    // Sent once all service pointers are in place, since listeners such as the navigator fetch the
    // new render service from their slot.
    Q_EMIT workspaceChanged();
    // A photo id of the old catalog means nothing in the new one, so the
    // photo is loaded even when the ids happen to match.
    loadPhoto(d->selection ? d->selection->active() : 0, true);
    Q_EMIT selectionChanged();
}

pk::services::Workspace *DevelopSession::workspace() const
{
    return d->workspace;
}

// Runs for whichever goes first, the controller or the workspace, and disconnecting here keeps the
// other from calling it again. The services are being torn down, so nothing is cancelled or
// committed through them; the pointers are just dropped. No signal is sent.
void DevelopSession::onWorkspaceDestroyed()
{
    moveOn();
    d->pool.waitForDone(-1);
    d->disconnectAll();
    d->workspace = nullptr;
    d->attached = false;
    d->renders = nullptr;
    d->renderRaw.store(nullptr);
    d->previews = nullptr;
    d->controller = nullptr;
    d->selection = nullptr;
    d->canvasJob = d->detailJob = d->beforeJob = 0;
    d->pending = false;
    d->refineTimer.stop();
    d->photo = 0;
    d->record = pk::catalog::PhotoRecord();
}

// Activation and views --------------------------------------------------------

void DevelopSession::setActive(bool active)
{
    if (active == d->active)
        return;
    d->active = active;
    if (active) {
        d->photo = 0;
        // Forced, because deactivation threw the images away and the active photo may be the same
        // as before.
        loadPhoto(d->selection ? d->selection->active() : 0, true);
        return;
    }
    // Leaving the module keeps an open edit, unlike a change of workspace, which cancels it.
    if (d->controller && !d->controller->editIds().isEmpty())
        d->controller->commitEdit(QString());
    cancelRenders();
    moveOn();
    // The images and both views are emptied, but the photo, its record and its settings stay, so
    // photo() still answers while the session is inactive.
    d->resultImage = QImage();
    d->shownImage = QImage();
    d->shownPlain = QImage();
    d->beforeImage = QImage();
    d->imageShown = false;
    if (d->view)
        d->view->clear();
    if (d->beforeView)
        d->beforeView->clear();
}

bool DevelopSession::isActive() const
{
    return d->active;
}

void DevelopSession::setView(ImageView *view)
{
    d->view = view;
}

void DevelopSession::setBeforeView(ImageView *view)
{
    d->beforeView = view;
}

ImageView *DevelopSession::view() const
{
    return d->view;
}

ImageView *DevelopSession::beforeView() const
{
    return d->beforeView;
}

// Photo ---------------------------------------------------------------------------

void DevelopSession::setPhoto(PhotoId id)
{
    loadPhoto(id, false);
}

// Replaces everything that belongs to the photo, then tells the listeners, then renders. An
// inactive session goes through the same steps without a thumbnail or a render, so its photo and
// settings keep following the selection.
void DevelopSession::loadPhoto(PhotoId id, bool force)
{
    if (id == d->photo && !force)
        return;
    // The open edit belongs to the old photo, so it is committed before d->photo changes.
    if (d->controller && !d->controller->editIds().isEmpty())
        d->controller->commitEdit(QString());
    cancelRenders();
    moveOn();

    d->photo = id;
    pk::catalog::Catalog *catalog = d->workspace ? d->workspace->catalog() : nullptr;
    d->record = id != 0 && catalog ? catalog->photo(id) : pk::catalog::PhotoRecord();
    // A photo the catalog does not know comes back with record id 0 and is treated as no photo
    // from here on.
    if (d->record.id == 0)
        d->photo = 0;

    // The override must be gone before recomputeOutputSize below, or the new photo would be
    // measured with the old one's crop.
    d->cropOverride.reset();
    d->maskPreview = false;
    d->sourceRaw = d->record.isRaw;
    // Starting values for every photo. Since sourceKnown is cleared with them, hasSourceInfo tells
    // callers that they do not come from the source.
    d->asShotTemperature = 5500.0;
    d->asShotTint = 0.0;
    d->decodeScale = 1.0;
    d->sourceKnown = false;
    d->resultImage = QImage();
    d->shownImage = QImage();
    d->shownPlain = QImage();
    d->beforeImage = QImage();
    d->imageShown = false;
    d->fileGone = false;
    d->histogram = pk::image::Histogram();

    // Live settings include an edit in progress. They are set before the output size, which is
    // computed from them.
    d->settings = d->photo != 0 && d->controller ? d->controller->liveSettings(d->photo) : DevelopSettings();
    recomputeOutputSize();

    if (d->view) {
        QImage thumbnail;
        // The cached thumbnail fills the view until a render arrives. It is given the final output
        // size and the full unit rectangle, so the view's geometry is already that of the finished
        // picture. In uncropped mode neither it nor the preview is used.
        if (d->photo != 0 && d->active && d->previews) {
            thumbnail = d->previews->cachedThumbnail(d->photo);
            if (!d->uncropped && d->previews->hasPreviewFile(d->photo, pk::services::PreviewSize::Standard))
                d->previews->requestPreview(d->photo, pk::services::PreviewSize::Standard);
        }
        if (d->photo != 0 && d->active && !thumbnail.isNull() && !d->uncropped)
            d->view->setImage(thumbnail.convertToFormat(QImage::Format_RGB32), d->outputSize, QRectF(0, 0, 1, 1));
        else
            d->view->clear();
    }
    if (d->beforeView)
        d->beforeView->clear();

    // All state is complete before the first signal, so a slot may read any part of the session.
    // Rendering is scheduled after them and so sees what the slots have changed.
    Q_EMIT photoChanged(d->photo);
    Q_EMIT settingsChanged(d->settings);
    Q_EMIT storedChanged();
    Q_EMIT histogramChanged(d->histogram);
    Q_EMIT imageChanged();

    if (d->photo != 0 && d->active && d->renders) {
        scheduleRender();
        renderBefore();
    }
}

DevelopSession::PhotoId DevelopSession::photo() const
{
    return d->photo;
}

const pk::catalog::PhotoRecord &DevelopSession::record() const
{
    return d->record;
}

const DevelopSettings &DevelopSession::settings() const
{
    return d->settings;
}

void DevelopSession::applySettings(const DevelopSettings &settings)
{
    // The same settings can arrive by both the live and the stored signal; the second arrival ends
    // here without another render.
    if (settings == d->settings)
        return;
    // Of all the settings, crop, transform and lens distortion are the ones taken to affect the
    // output size. A new setting that changes the geometry has to be added here, or the size goes
    // stale.
    const bool geometryChanged = !(settings.crop == d->settings.crop)
                                 || !(settings.transform == d->settings.transform)
                                 || settings.lens.distortion != d->settings.lens.distortion;
    d->settings = settings;
    if (geometryChanged)
        recomputeOutputSize();
    Q_EMIT settingsChanged(d->settings);
    scheduleRender();
}

void DevelopSession::onStoredSettingsChanged(const PhotoIds &ids)
{
    if (d->photo == 0 || !ids.contains(d->photo) || !d->controller)
        return;
    // After a live edit the settings often match already and applySettings does nothing, so
    // storedChanged is sent separately.
    applySettings(d->controller->liveSettings(d->photo));
    Q_EMIT storedChanged();
}

// Edits ---------------------------------------------------------------------------

void DevelopSession::setAutoSync(bool on)
{
    if (on == d->autoSync)
        return;
    d->autoSync = on;
    Q_EMIT autoSyncChanged(on);
}

bool DevelopSession::autoSync() const
{
    return d->autoSync;
}

// The current photo comes first, which applyLive relies on. With photo 7 current and 3, 7 and 9
// selected, auto sync gives 7, 3, 9; without it the list is just 7. No photo gives an empty list.
DevelopSession::PhotoIds DevelopSession::targetIds() const
{
    PhotoIds ids;
    if (d->photo == 0)
        return ids;
    ids << d->photo;
    if (d->autoSync && d->selection) {
        const PhotoIds selected = d->selection->selectedIds();
        for (PhotoId id : selected) {
            if (id != d->photo)
                ids << id;
        }
    }
    return ids;
}

void DevelopSession::beginEdit()
{
    if (!d->controller || d->photo == 0)
        return;
    d->controller->beginEdit(targetIds());
}

void DevelopSession::applyLive(const Edit &change)
{
    if (!d->controller || d->photo == 0 || !change)
        return;
    // Callers need not call beginEdit first. An edit is opened when there is none, or when the
    // open one does not start with the current photo.
    const PhotoIds open = d->controller->editIds();
    if (open.isEmpty() || open.first() != d->photo)
        d->controller->beginEdit(targetIds());
    d->controller->updateLive(change);
}

bool DevelopSession::commitEdit(const QString &label)
{
    // False here means that there was no edit to commit; otherwise the controller's own answer is
    // returned.
    if (!d->controller || d->photo == 0 || d->controller->editIds().isEmpty())
        return false;
    return d->controller->commitEdit(label);
}

void DevelopSession::cancelEdit()
{
    if (!d->controller || d->photo == 0)
        return;
    d->controller->cancelEdit();
}

bool DevelopSession::applyEdit(const Edit &change, const QString &label)
{
    if (!d->controller || d->photo == 0 || !change)
        return false;
    // Begin, change and commit in one call, for changes without a drag or other live phase.
    d->controller->beginEdit(targetIds());
    d->controller->updateLive(change);
    return d->controller->commitEdit(label);
}

bool DevelopSession::hasOpenEdit() const
{
    return d->controller && !d->controller->editIds().isEmpty();
}

int DevelopSession::selectionCount() const
{
    return d->selection ? d->selection->count() : 0;
}

DevelopSettings DevelopSession::defaultSettings() const
{
    return DevelopSettings::defaults(d->record.isRaw);
}

// Geometry ------------------------------------------------------------------------

QSize DevelopSession::sourceSize() const
{
    // A record without usable dimensions gets a 3 to 2 size, so that the geometry is not planned
    // for an empty source.
    if (d->record.width < 1 || d->record.height < 1)
        return QSize(3000, 2000);
    return QSize(d->record.width, d->record.height);
}

pk::develop::GeometryPlan DevelopSession::geometry() const
{
    // The override goes into a copy, so a crop still being tried out does not reach d->settings.
    DevelopSettings copy = d->settings;
    if (d->cropOverride)
        copy.crop = *d->cropOverride;
    return pk::develop::planGeometry(sourceSize(), copy, d->uncropped);
}

// Uses the current photo's source size with the settings given, and leaves the crop override out.
pk::develop::GeometryPlan DevelopSession::geometryFor(const DevelopSettings &settings, bool uncropped) const
{
    return pk::develop::planGeometry(sourceSize(), settings, uncropped);
}

void DevelopSession::recomputeOutputSize()
{
    // Without a photo the size is invalid rather than one derived from the fallback source size.
    d->outputSize = d->photo != 0 ? geometry().outputSize() : QSize();
}

void DevelopSession::setCropOverride(const std::optional<pk::develop::Crop> &crop)
{
    // Taken before the override is replaced, because the comparison below is between the crops in
    // effect, not between the overrides.
    const pk::develop::Crop before = d->cropOverride ? *d->cropOverride : d->settings.crop;
    if (crop.has_value() == d->cropOverride.has_value() && (!crop || *crop == *d->cropOverride))
        return;
    d->cropOverride = crop;
    const pk::develop::Crop after = crop ? *crop : d->settings.crop;
    // In the cropped view any difference changes the picture. Uncropped, the crop rectangle does
    // not, so moving its edges is stored without a render, while a new angle, flip or orientation
    // still renders.
    if (!d->uncropped) {
        if (after == before)
            return;
    } else if (after.orientation == before.orientation && after.flipHorizontal == before.flipHorizontal
               && after.flipVertical == before.flipVertical && after.angle == before.angle) {
        return;
    }
    recomputeOutputSize();
    scheduleRender();
}

const std::optional<pk::develop::Crop> &DevelopSession::cropOverride() const
{
    return d->cropOverride;
}

void DevelopSession::setUncropped(bool uncropped)
{
    if (uncropped == d->uncropped)
        return;
    d->uncropped = uncropped;
    // The output size is computed from the new mode and must be right before a render is
    // scheduled.
    recomputeOutputSize();
    scheduleRender();
}

bool DevelopSession::uncropped() const
{
    return d->uncropped;
}

QSize DevelopSession::outputSize() const
{
    return d->outputSize;
}

bool DevelopSession::sourceIsRaw() const
{
    return d->sourceRaw;
}

double DevelopSession::asShotTemperature() const
{
    return d->asShotTemperature;
}

double DevelopSession::asShotTint() const
{
    return d->asShotTint;
}

double DevelopSession::decodeScale() const
{
    return d->decodeScale;
}

bool DevelopSession::hasSourceInfo() const
{
    return d->sourceKnown;
}

// Other calls ---------------------------------------------------------------------

pk::services::DecodedPhoto DevelopSession::decodeSource(const QString &path, pk::image::CancelFlag cancel) const
{
    // Read without the GUI thread: the pointer changes only while the pool
    // is drained.
    RenderService *renders = d->renderRaw.load();
    // Without a workspace there is no service, and the caller gets an empty result.
    if (!renders)
        return pk::services::DecodedPhoto();
    return renders->decode(path, pk::services::PreviewSize::Standard, QSize(), cancel, true);
}

// Joins folder and name with exactly one added slash where it is missing: "a/b" and "c.jpg" give
// "a/b/c.jpg", and so does "a/b/". An empty folder gives the bare name.
QString DevelopSession::sourcePath() const
{
    const QString &folder = d->record.folderPath;
    if (folder.isEmpty())
        return d->record.fileName;
    if (folder.endsWith(QLatin1Char('/')))
        return folder + d->record.fileName;
    return folder + QLatin1Char('/') + d->record.fileName;
}

RenderService *DevelopSession::renderService() const
{
    return d->renders;
}

pk::services::DevelopController *DevelopSession::controller() const
{
    return d->controller;
}

void DevelopSession::runInBackground(std::function<void(pk::image::CancelFlag)> work, std::function<void()> done)
{
    // Both are taken when the work is queued, so a later moveOn makes this job stale even if it
    // has not started yet.
    const qint64 generation = d->generation;
    const std::shared_ptr<std::atomic_bool> cancel = d->cancel;
    // The captured shared pointer keeps the flag alive while the work uses the raw pointer to it.
    d->pool.start([this, generation, cancel, work = std::move(work), done = std::move(done)] {
        if (work)
            work(cancel.get());
        // Hands the end of the job back to the session's thread. The generation is compared there,
        // where moveOn also changes it, and done is skipped if the photo or workspace has moved
        // on.
        QMetaObject::invokeMethod(
            this,
            [this, generation, done] {
                if (generation == d->generation && done)
                    done();
            },
            Qt::QueuedConnection);
    });
}

QColor DevelopSession::colorAt(QPointF point) const
{
    const QImage &image = d->shownPlain;
    // Written as a negated range test so that a NaN coordinate is rejected too. 1.0 is already
    // outside.
    if (image.isNull() || !(point.x() >= 0.0 && point.x() < 1.0 && point.y() >= 0.0 && point.y() < 1.0))
        return QColor();
    // Scales the unit coordinate to a pixel: 0.75 in an image 200 wide gives column 150. The clamp
    // keeps rounding from going past the last column, 199.
    const int x = std::max(0, std::min(image.width() - 1, int(image.width() * point.x())));
    const int y = std::max(0, std::min(image.height() - 1, int(image.height() * point.y())));
    return image.pixelColor(x, y);
}

} // namespace pk::ui
