// The develop session's live rendering: one canvas render at a time with the
// newest settings, the clipping overlay on the session's pool, the sharper
// render of the visible region, the before picture and the sharpening-mask
// preview.
#include "developsession.h"

#include "developsession_p.h"

#include "develop/pipeline/render.h"
#include "services/fileoperations.h"
#include "ui/develop/clippingoverlay.h"
#include "ui/theme/theme.h"

#include <QCoreApplication>
#include <QDir>

#include <algorithm>
#include <cmath>

namespace pk::ui {

using pk::services::PreviewSize;
using pk::services::RenderRequest;
using pk::services::RenderResult;

namespace {

// Part of the visible rectangle added on each side of a refine render.
constexpr double kRefineMargin = 0.10;
// The shown picture is sharp enough within this factor of what the zoom needs.
constexpr double kSharpEnough = 1.05;

// Regions are given in parts of the whole picture, from 0 to 1 on both axes, so they stay valid at
// any pixel size.
const QRectF kWhole(0, 0, 1, 1);

} // namespace

QSize DevelopSession::previewSize(const ImageView *view)
{
    QSize size(1024, 1024);
    // Both sides must exceed 64 pixels; a view that is wide but only 40 pixels high still gets the
    // fallback size.
    if (view && view->width() > 64 && view->height() > 64) {
        const double ratio = view->effectiveDevicePixelRatio();
        // Rounding up keeps the render from being smaller than the view: 901 x 601 at a ratio of
        // 1.5 is 1351.5 x 901.5 and becomes 1352 x 902.
        size = QSize(int(std::ceil(view->width() * ratio)), int(std::ceil(view->height() * ratio)));
    }
    // The minimum holds for each side separately, so 300 x 100 becomes 300 x 256.
    return size.expandedTo(QSize(256, 256));
}

// Fills in only what the canvas and the refine render share; the caller adds size, priority, tag
// and the rest. renderBefore builds its own request, because the before picture uses the
// controller's before settings and neither the crop override nor the uncropped state.
RenderRequest DevelopSession::makeRenderRequest() const
{
    RenderRequest request;
    request.photo = d->photo;
    pk::develop::DevelopSettings settings = d->settings;
    // The override goes into the copy, so a temporary crop reaches the picture without changing
    // the session's settings.
    if (d->cropOverride)
        settings.crop = *d->cropOverride;
    request.settings = settings;
    request.uncropped = d->uncropped;
    return request;
}

// Scheduling ----------------------------------------------------------------------

void DevelopSession::scheduleRender()
{
    if (!d->active || d->photo == 0 || !d->renders)
        return;
    // Each call is a new version, even while a render is running. Results are compared with this
    // number to tell whether they are still current.
    ++d->version;
    ++d->stats.renderRequests;
    d->pending = true;
    // The clock starts with the first change that no render has taken up yet and later changes
    // leave it running. With changes at 0, 30 and 60 ms during a render, the next picture's
    // latency counts from 0.
    if (!d->latency.isValid())
        d->latency.start();
    if (d->detailJob != 0) {
        d->renders->cancel(d->detailJob);
        d->detailJob = 0;
        // Nothing of that render will be shown.
        if (d->view)
            d->view->setBusy(false);
    }
    // Starting a running timer begins its delay again, so the refine pass waits until the changes
    // pause.
    d->refineTimer.start();
    startRender();
}

// May be called at any time: it returns at once unless a change is waiting and neither a canvas
// job nor a local render is running. scheduleRender calls it, and so does the end of each current
// render, which is how changes made meanwhile get their turn.
void DevelopSession::startRender()
{
    if (!d->pending || !d->active || d->photo == 0 || !d->renders || d->canvasJob != 0 || d->localRender)
        return;
    d->pending = false;
    // One render covers all changes up to now. If version 5 was in flight while 6, 7 and 8 came
    // in, the next render stands for 8, and 6 and 7 are never rendered by themselves.
    d->inFlightVersion = d->version;
    // The clock moves over to the running render and is stopped here, so that the next change
    // starts one of its own.
    d->inFlightLatency = d->latency;
    d->latency.invalidate();
    d->renderTimer.start();
    ++d->stats.rendersStarted;
    // The mask preview is rendered on the session's pool instead of by a service job; localRender
    // then takes the place of canvasJob as the mark of a render in flight.
    if (d->maskPreview) {
        startLocalRender();
        return;
    }
    RenderRequest request = makeRenderRequest();
    request.targetSize = previewSize(d->view);
    // Remembered so that viewSizeChanged can tell whether the view has outgrown or undercut the
    // last canvas request.
    d->requestedSize = request.targetSize;
    request.previewSize = PreviewSize::Standard;
    request.priority = 2;
    request.tag = kCanvasTag;
    request.withHistogram = true;
    request.allowPreliminary = true;
    d->canvasJob = d->renders->request(request);
    // An id of 0 means no job is tracked, so no result will be matched to it. The version is
    // counted as displayed here, or isSettled would stay false.
    if (d->canvasJob == 0)
        d->displayedVersion = std::max(d->displayedVersion, d->inFlightVersion);
}

// Detail and before jobs are not waited for, but a detail picture that is already being presented
// is, since it counts in presentsInFlight.
bool DevelopSession::isSettled() const
{
    return !d->pending && d->canvasJob == 0 && !d->localRender && d->presentsInFlight == 0
           && d->displayedVersion == d->version;
}

qint64 DevelopSession::version() const
{
    return d->version;
}

qint64 DevelopSession::displayedVersion() const
{
    return d->displayedVersion;
}

void DevelopSession::cancelRenders()
{
    if (d->renders) {
        for (const QString &tag : {kCanvasTag, kDetailTag, kBeforeTag})
            d->renders->cancelTag(tag);
    }
    // The late result of a cancelled detail job no longer matches any id, so nothing else would
    // take the busy state away.
    if (d->detailJob != 0 && d->view)
        d->view->setBusy(false);
    // With the ids at 0, results and drop messages still on their way are ignored, and a dropped
    // canvas job is not started again.
    d->canvasJob = d->detailJob = d->beforeJob = 0;
    d->pending = false;
    d->refineTimer.stop();
}

// Results -------------------------------------------------------------------------

void DevelopSession::onRenderFinished(const RenderResult &result)
{
    // An idle field holds 0, so a result with id 0 would otherwise be taken for that of a job.
    if (result.jobId == 0)
        return;
    if (result.jobId == d->canvasJob) {
        if (result.preliminary) {
            // A preliminary picture only fills a view that has no rendered picture yet. The job
            // remains in flight, so canvasJob is kept for the final result.
            if (!d->imageShown && result.isValid() && d->view && !d->uncropped)
                d->view->setImage(result.image.convertToFormat(QImage::Format_RGB32), d->outputSize, kWhole);
            return;
        }
        // Cleared before startRender is called below, which refuses to start while a canvas job is
        // set.
        d->canvasJob = 0;
        d->stats.lastRenderMs = double(d->renderTimer.elapsed());
        if (!result.isValid()) {
            // A failed version is finished too; without this the session would never settle. A
            // picture already shown stays in the view unless the file is gone.
            d->displayedVersion = std::max(d->displayedVersion, d->inFlightVersion);
            if (markIfFileGone()) {
                showFileGone();
            } else if (d->view && !d->imageShown) {
                d->view->setPlaceholderText(result.error.isEmpty() ? tr("This photo could not be rendered.")
                                                                   : result.error);
            }
            // The message is what this change brought to the screen: the
            // readout gives its time, not nothing or another photo's. No
            // frame was shown, so the frame figures stay as they are.
            if (d->inFlightLatency.isValid())
                d->stats.lastLatencyMs = double(d->inFlightLatency.elapsed());
            Q_EMIT statsChanged();
        } else {
            d->fileGone = false;
            // Kept without the overlay, so that setClipping can present it again without a new
            // render.
            d->resultImage = result.image;
            d->resultSize = result.outputSize;
            d->outputSize = result.outputSize;
            d->histogram = result.histogram;
            Q_EMIT histogramChanged(d->histogram);
            presentImage(result.image, result.outputSize, kWhole, d->inFlightVersion, false, d->inFlightLatency);
            if (!d->sourceKnown && d->renders && d->photo != 0) {
                const QString path = sourcePath();
                // The facts are read only while the decode is in the cache. Otherwise sourceKnown
                // stays false and the next successful canvas render tries again.
                if (d->renders->isCached(path, PreviewSize::Standard)) {
                    const pk::services::DecodedPhoto decoded = d->renders->decode(path, PreviewSize::Standard);
                    if (decoded.error.isEmpty() && !decoded.image.isNull()) {
                        d->sourceRaw = decoded.raw;
                        d->asShotTemperature = decoded.asShotTemperature;
                        d->asShotTint = decoded.asShotTint;
                        d->decodeScale = decoded.scale;
                        d->sourceKnown = true;
                        Q_EMIT sourceInfoChanged();
                    }
                }
            }
        }
        startRender();
        return;
    }
    if (result.jobId == d->detailJob) {
        d->detailJob = 0;
        // scheduleRender raises the version with each change, so a detail render of an older
        // version would put old settings over the new picture. When it is still current, the busy
        // state lasts until presentImage has delivered it.
        if (result.isValid() && d->version == d->detailVersion) {
            presentImage(result.image, result.outputSize, result.region, d->detailVersion, true, QElapsedTimer());
        } else if (d->view) {
            d->view->setBusy(false);
        }
        return;
    }
    if (result.jobId == d->beforeJob) {
        d->beforeJob = 0;
        if (!result.isValid() || result.preliminary)
            return;
        const qint64 generation = d->generation;
        const QImage image = result.image;
        const QSize size = result.outputSize;
        // The conversion runs on the pool to keep the GUI thread free. The photo may change or the
        // before picture be hidden in that time, hence the two checks once back on the GUI thread.
        d->pool.start([this, generation, image, size] {
            QImage converted = image.convertToFormat(QImage::Format_RGB32);
            QMetaObject::invokeMethod(
                this,
                [this, generation, converted, size] {
                    if (generation != d->generation || !d->beforeVisible)
                        return;
                    d->beforeImage = converted;
                    if (d->beforeView)
                        d->beforeView->setImage(converted, size, kWhole);
                    Q_EMIT beforeImageChanged();
                },
                Qt::QueuedConnection);
        });
    }
}

void DevelopSession::onRenderDropped(quint64 jobId, const QString &tag)
{
    Q_UNUSED(tag);
    if (jobId == 0)
        return;
    if (jobId == d->canvasJob) {
        ++d->stats.rendersDropped;
        d->canvasJob = 0;
        // The changes the dropped job stood for are not on screen yet, so they are marked as
        // waiting again. Their clock is put back too, unless a newer change has already started
        // one.
        if (d->active && d->photo != 0) {
            d->pending = true;
            if (!d->latency.isValid())
                d->latency = d->inFlightLatency;
            startRender();
        }
    } else if (jobId == d->detailJob) {
        d->detailJob = 0;
        if (d->view)
            d->view->setBusy(false);
    } else if (jobId == d->beforeJob) {
        d->beforeJob = 0;
    }
}

// Presenting ----------------------------------------------------------------------

void DevelopSession::presentImage(const QImage &image, QSize size, QRectF region, qint64 version, bool detail,
                                  QElapsedTimer latency)
{
    // Numbers the presents in the order they were started, because the two pool threads can finish
    // them in another order.
    const qint64 sequence = ++d->presentSequence;
    ++d->presentsInFlight;
    // Everything the pool needs is copied here on the GUI thread; the pool part does not read the
    // session's state, which may change meanwhile.
    const bool shadows = d->clipShadows;
    const bool highlights = d->clipHighlights;
    const QRgb shadow = Theme::color(Theme::histogramBlue).rgb();
    const QRgb highlight = Theme::color(Theme::error).rgb();
    const qint64 generation = d->generation;

    d->pool.start([=, this] {
        QImage plain = image.convertToFormat(QImage::Format_RGB32);
        const QImage shown = withClipping(plain, shadows, highlights, shadow, highlight);
        QMetaObject::invokeMethod(
            this,
            [=, this] {
                // Counted down before any return, so that dropped presents do not hold up
                // isSettled and the refine pass.
                --d->presentsInFlight;
                if (generation != d->generation || !d->active)
                    return;
                if (!d->view) {
                    // Nothing can show it, but the version it stood for is
                    // done, or the session would never settle.
                    if (!detail)
                        d->displayedVersion = std::max(d->displayedVersion, version);
                    return;
                }
                if (detail) {
                    d->view->setBusy(false);
                    // A detail picture fits only the version it was rendered for, and must not
                    // cover the mask preview or the message about a file that is gone.
                    if (d->version == version && !d->maskPreview && !d->fileGone)
                        d->view->setDetailImage(shown, region);
                    return;
                }
                // If present 5 arrives before present 4, lastShownSequence is 5 and 4 is left out,
                // so an older picture never replaces a newer one.
                if (sequence < d->lastShownSequence) {
                    d->displayedVersion = std::max(d->displayedVersion, version);
                    ++d->stats.framesOvertaken;
                    return;
                }
                d->lastShownSequence = sequence;
                // A normal render that finishes after the mask preview was turned on is not shown,
                // yet its version still counts as done.
                if (!d->maskPreview) {
                    d->view->setImage(shown, size, region);
                    d->shownImage = shown;
                    d->shownPlain = plain;
                    d->imageShown = true;
                }
                d->displayedVersion = std::max(d->displayedVersion, version);
                // A present with a stopped clock, as setClipping makes, answers no new render and
                // stays out of the figures.
                if (latency.isValid()) {
                    const double ms = double(latency.elapsed());
                    RenderStats &s = d->stats;
                    ++s.framesShown;
                    s.lastLatencyMs = ms;
                    s.maxLatencyMs = std::max(s.maxLatencyMs, ms);
                    // Running mean without a stored sum; framesShown must already include this
                    // frame. A mean of 40 ms over two frames and a third of 70 ms give 40 + 30 / 3
                    // = 50 ms.
                    s.meanLatencyMs += (ms - s.meanLatencyMs) / s.framesShown;
                    Q_EMIT statsChanged();
                }
                Q_EMIT imageChanged();
            },
            Qt::QueuedConnection);
    });
}

// Refine pass ---------------------------------------------------------------------

void DevelopSession::refineVisibleRegion()
{
    if (!d->active || d->photo == 0 || !d->view || !d->renders || d->maskPreview)
        return;
    // The refine pass builds on the finished canvas picture, so it tries again after another delay
    // while one is still coming.
    if (d->pending || d->canvasJob != 0 || d->presentsInFlight > 0) {
        d->refineTimer.start();
        return;
    }
    ImageView *view = d->view;
    if (!view->hasImage() || d->outputSize.isEmpty())
        return;
    const double zoom = view->zoomRatio();
    // Compares the width the zoom needs with the width at hand. For an output 6000 wide at zoom
    // 0.5, 3000 pixels are needed: a picture 2900 wide is enough (3045 with the tolerance), one
    // 2000 wide (2100) is refined.
    if (d->outputSize.width() * zoom <= kSharpEnough * view->image().width())
        return;
    if (!view->detailImage().isNull())
        return;
    const QRectF visible = view->visibleRect();
    if (visible.isEmpty())
        return;
    // The margin leaves room for small pans. A visible range from 0.4 to 0.6 grows to 0.38 to
    // 0.62; one from 0 to 0.5 ends up as 0 to 0.55, as the part outside the picture is cut off.
    const QRectF widened = visible
                               .adjusted(-kRefineMargin * visible.width(), -kRefineMargin * visible.height(),
                                         kRefineMargin * visible.width(), kRefineMargin * visible.height())
                               .intersected(kWhole);
    // Above a zoom of 1 the output has no further pixels to offer, so the size stops at the output
    // size. The target is that of the whole picture, with the region choosing the part: 6000 wide
    // at zoom 0.5 gives 3000, at zoom 2 still 6000.
    const double e = std::min(zoom, 1.0);
    const QSize target(std::max(1, int(std::lround(d->outputSize.width() * e))),
                       std::max(1, int(std::lround(d->outputSize.height() * e))));
    RenderRequest request = makeRenderRequest();
    request.targetSize = target;
    request.region = widened;
    request.previewSize = PreviewSize::Full;
    request.priority = 1;
    request.tag = kDetailTag;
    request.withHistogram = false;
    request.allowPreliminary = false;
    // onRenderFinished compares this with the current version to drop a detail that a change has
    // outdated.
    d->detailVersion = d->version;
    d->detailJob = d->renders->request(request);
    if (d->detailJob != 0)
        view->setBusy(true);
}

// Before picture ------------------------------------------------------------------

void DevelopSession::renderBefore()
{
    if (!d->active || d->photo == 0 || !d->beforeVisible || !d->renders || !d->controller)
        return;
    RenderRequest request;
    request.photo = d->photo;
    request.settings = d->controller->beforeSettings(d->photo);
    // Without a visible before-view, the main view gives the size.
    const ImageView *target = d->beforeView && d->beforeView->isVisible() ? d->beforeView.data() : d->view.data();
    request.targetSize = previewSize(target);
    request.previewSize = PreviewSize::Standard;
    request.priority = 1;
    request.tag = kBeforeTag;
    request.withHistogram = false;
    request.allowPreliminary = false;
    // A repeated call overwrites the id, so the result of an earlier before job is ignored.
    d->beforeJob = d->renders->request(request);
}

void DevelopSession::setBeforeVisible(bool visible)
{
    if (visible == d->beforeVisible)
        return;
    d->beforeVisible = visible;
    if (visible) {
        renderBefore();
    } else {
        // A before picture already being converted is not stopped by this; its last step checks
        // beforeVisible instead.
        if (d->renders)
            d->renders->cancelTag(kBeforeTag);
        d->beforeJob = 0;
    }
}

bool DevelopSession::isBeforeVisible() const
{
    return d->beforeVisible;
}

// Mask preview --------------------------------------------------------------------

void DevelopSession::setMaskPreview(bool on)
{
    if (on == d->maskPreview)
        return;
    // Set before the render is scheduled, since startRender reads it to choose between the service
    // and the local render. Pictures still on their way from the other mode check it again before
    // they are shown.
    d->maskPreview = on;
    scheduleRender();
}

bool DevelopSession::maskPreview() const
{
    return d->maskPreview;
}

void DevelopSession::startLocalRender()
{
    // Keeps startRender from starting a second render until the GUI part below has cleared it.
    d->localRender = true;
    const qint64 generation = d->generation;
    const qint64 version = d->inFlightVersion;
    const QString path = sourcePath();
    pk::develop::DevelopSettings settings = d->settings;
    if (d->cropOverride)
        settings.crop = *d->cropOverride;
    const QSize target = previewSize(d->view);
    const bool uncropped = d->uncropped;
    const QElapsedTimer latency = d->inFlightLatency;
    pk::services::RenderService *renders = d->renders;
    // The work holds its own reference, so the flag outlives the session's replacement of it while
    // the decode and the render use the plain pointer.
    const std::shared_ptr<std::atomic_bool> cancel = d->cancel;

    d->pool.start([=, this] {
        QImage image;
        const pk::services::DecodedPhoto decoded =
            renders->decode(path, PreviewSize::Standard, QSize(), cancel.get(), true);
        if (decoded.error.isEmpty() && !decoded.image.isNull()) {
            pk::develop::RenderOptions options;
            options.targetSize = target;
            options.uncropped = uncropped;
            options.cancel = cancel.get();
            image = pk::develop::renderPreview(decoded.image, decoded.facts(), settings, options)
                        .convertToFormat(QImage::Format_RGB32);
        }
        QMetaObject::invokeMethod(
            this,
            [=, this] {
                if (generation != d->generation)
                    return;
                d->localRender = false;
                // An empty image, after a failed decode for instance, leaves the view as it is.
                if (!image.isNull() && d->view && d->maskPreview) {
                    d->view->setImage(image, d->outputSize, kWhole);
                    d->shownImage = image;
                    d->shownPlain = image;
                    ++d->stats.framesShown;
                    if (latency.isValid())
                        d->stats.lastLatencyMs = double(latency.elapsed());
                    Q_EMIT imageChanged();
                    Q_EMIT statsChanged();
                }
                // Done even without a picture, so that the session settles; startRender then takes
                // up any change made during the local render.
                d->displayedVersion = std::max(d->displayedVersion, version);
                startRender();
            },
            Qt::QueuedConnection);
    });
}

// Clipping, view size and placeholders --------------------------------------------

void DevelopSession::setClipping(bool shadows, bool highlights)
{
    if (shadows == d->clipShadows && highlights == d->clipHighlights)
        return;
    d->clipShadows = shadows;
    d->clipHighlights = highlights;
    // With everything settled only the overlay differs, so the last render is presented again
    // under its old version, with a stopped clock. In every other case a new render is scheduled,
    // and presentImage reads the new flags when that render arrives.
    if (!d->resultImage.isNull() && d->active && !d->pending && d->canvasJob == 0 && !d->localRender
        && d->presentsInFlight == 0 && d->displayedVersion == d->version) {
        presentImage(d->resultImage, d->resultSize, kWhole, d->displayedVersion, false, QElapsedTimer());
        d->refineTimer.start();
    } else {
        scheduleRender();
    }
}

bool DevelopSession::clipShadows() const
{
    return d->clipShadows;
}

bool DevelopSession::clipHighlights() const
{
    return d->clipHighlights;
}

void DevelopSession::viewSizeChanged()
{
    if (!d->active || d->photo == 0)
        return;
    // A resize that leads to the same target size, such as between two sizes below the minimum,
    // needs no new canvas render.
    if (previewSize(d->view) != d->requestedSize || d->resultImage.isNull())
        scheduleRender();
    renderBefore();
}

void DevelopSession::onPreviewReady(PhotoId id, const QImage &image, PreviewSize size, bool preliminary)
{
    Q_UNUSED(size);
    Q_UNUSED(preliminary);
    // Cached previews only bridge the time until the first rendered picture, and must not hide the
    // message about a file that is gone.
    if (id == 0 || id != d->photo || d->imageShown || d->fileGone || !d->view || d->uncropped || image.isNull()
        || !d->active)
        return;
    // Previews can arrive in any order of size: one 512 wide does not replace one 1024 wide, nor
    // does another of equal width.
    if (d->view->hasImage() && d->view->image().width() >= image.width())
        return;
    d->view->setImage(image.convertToFormat(QImage::Format_RGB32), d->outputSize, kWhole);
}

// The file gone ---------------------------------------------------------------------

// Asks the file operations whether the current photo's file is gone from its
// recorded place; they mark the photo missing when it is.
bool DevelopSession::markIfFileGone()
{
    if (d->photo == 0 || !d->workspace)
        return false;
    return d->workspace->fileOperations()->markMissingIfGone(d->photo);
}

// Nothing of an earlier picture may stay on the canvas as if it showed this
// file: the views are emptied, presents still on their way are dropped, and
// the after-view names the file that cannot be found.
void DevelopSession::showFileGone()
{
    d->fileGone = true;
    // Presents are shown from this number on. With presentSequence at 7 it becomes 8: presents up
    // to 7 still on their way are overtaken, while the next one gets 8 and is shown.
    d->lastShownSequence = d->presentSequence + 1;
    d->resultImage = QImage();
    d->shownImage = QImage();
    d->shownPlain = QImage();
    d->imageShown = false;
    // Noted before the picture is emptied, so that beforeImageChanged is sent only if there was
    // one.
    const bool hadBefore = !d->beforeImage.isNull();
    d->beforeImage = QImage();
    d->histogram = pk::image::Histogram();
    if (d->view) {
        d->view->clear();
        d->view->setPlaceholderText(
            tr("The file of this photo cannot be found:\n%1").arg(QDir::toNativeSeparators(sourcePath())));
    }
    if (d->beforeView)
        d->beforeView->clear();
    // The signals come last, so that listeners which read the session back find the emptied state.
    Q_EMIT histogramChanged(d->histogram);
    if (hadBefore)
        Q_EMIT beforeImageChanged();
    Q_EMIT imageChanged();
}

QImage DevelopSession::image() const
{
    return d->resultImage;
}

QImage DevelopSession::shownImage() const
{
    return d->shownImage;
}

QImage DevelopSession::beforeImage() const
{
    return d->beforeImage;
}

// Refers to the session's own histogram, whose content changes with each successful canvas render;
// copy it to keep a particular state.
const pk::image::Histogram &DevelopSession::histogram() const
{
    return d->histogram;
}

const QTimer *DevelopSession::refineTimer() const
{
    return &d->refineTimer;
}

const RenderStats &DevelopSession::stats() const
{
    return d->stats;
}

} // namespace pk::ui
