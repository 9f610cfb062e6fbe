// The slideshow player's playback: the states and their clock, fetching and
// caching images, the cross-fade, pausing, the catalog's changes and
// drawing a frame. The bar, the mouse, the keys and the edits are in
// slideshowcontrols.cpp.
#include "ui/output/slideshowplayer.h"
#include "ui/output/slideshowplayer_p.h"

#include "catalog/catalog.h"
#include "catalog/photorecord.h"
#include "platform/displayawake.h"
#include "services/previewcache.h"
#include "services/renderrequest.h"
#include "services/renderservice.h"
#include "services/slideshowplaylist.h"
#include "services/workspace.h"
#include "ui/theme/theme.h"

#include <QCloseEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace pk::ui {

namespace {

// Roughly sixty ticks a second, enough for smooth fades and pan and zoom.
constexpr int kTickMs = 16;
constexpr int kHideMs = 2500;
// The reload timer is single-shot and restarted by each resize, so a window being dragged asks for
// new images once, 160 ms after the last change.
constexpr int kReloadMs = 160;
// How long the blank opening and closing screens stay beyond the fade.
constexpr qint64 kScreenMs = 1200;
// Going above this number triggers pruneCache, which then drops whatever the show does not need
// near its current place, not just the surplus.
constexpr int kCacheLimit = 8;
constexpr int kPlayingToastMs = 900;
constexpr double kMinimumAspect = 0.05;
// Zoom to fill and pan and zoom crop the photo, so they need more pixels.
constexpr double kCropMargin = 1.3;

// Durations of two option records count as equal within this fraction.
bool nearlyEqual(double a, double b)
{
    // The 1.0 makes the tolerance absolute for small values: it is 1e-9 around 0 or 0.5, and
    // 4.8e-8 for a margin of 48.
    return std::abs(a - b) <= 1e-9 * std::max({1.0, std::abs(a), std::abs(b)});
}

// b is taken by value because the alignment overwrites its doubles. A double missing from the list
// below is still compared, but exactly, so rounding noise in it would count as a change.
bool sameOptions(const SlideshowOptions &a, SlideshowOptions b)
{
    // Take a's doubles where b's are within the tolerance, then compare exactly.
    const auto align = [](double from, double &to) {
        if (nearlyEqual(from, to))
            to = from;
    };
    align(a.strokeWidth, b.strokeWidth);
    align(a.marginLeft, b.marginLeft);
    align(a.marginTop, b.marginTop);
    align(a.marginRight, b.marginRight);
    align(a.marginBottom, b.marginBottom);
    align(a.fontSize, b.fontSize);
    align(a.slideDuration, b.slideDuration);
    align(a.fadeDuration, b.fadeDuration);
    return a == b;
}

} // namespace

SlideshowPlayerPrivate::SlideshowPlayerPrivate(SlideshowPlayer *player) : q(player) {}

qint64 SlideshowPlayerPrivate::now() const
{
    // Each stored time (fade, screen, slide start, pause, toast) comes from here, so they can be
    // subtracted from one another. A clock that was set replaces the elapsed timer.
    return clock ? clock() : elapsed.elapsed();
}

// The preview does not count as running although it shows a photo. Much depends on this: the tick,
// the playlist lookups and stop do nothing outside these four states.
bool SlideshowPlayerPrivate::running() const
{
    return state == State::Waiting || state == State::OpeningScreen || state == State::Playing
        || state == State::ClosingScreen;
}

qint64 SlideshowPlayerPrivate::fadeMs() const
{
    return qint64(options.fadeDuration * 1000.0);
}

qint64 SlideshowPlayerPrivate::slideMs() const
{
    return qint64(options.slideDuration * 1000.0);
}

QRect SlideshowPlayerPrivate::stageRect() const
{
    const QRect whole = q->rect();
    if (aspectRatio <= kMinimumAspect || whole.isEmpty())
        return whole;
    const double roomWidth = std::max(16, whole.width() - 24);
    const double roomHeight = std::max(16, whole.height() - 24);
    double width = roomHeight * aspectRatio;
    double height = roomHeight;
    if (width > roomWidth) {
        width = roomWidth;
        height = roomWidth / aspectRatio;
    }
    const int w = int(std::floor(width));
    const int h = int(std::floor(height));
    return QRect(int(std::lround((whole.width() - w) / 2.0)), int(std::lround((whole.height() - h) / 2.0)), w, h);
}

// ---------------------------------------------------------------- the clock

void SlideshowPlayerPrivate::tick()
{
    // The timer goes on firing during a pause, but nothing moves: no fade ends, no step is taken
    // and the toast does not expire. setPaused makes up for the lost time on resuming.
    if (!running() || paused)
        return;
    const qint64 time = now();
    bool repaint = false;
    if (!toastText.isEmpty() && time >= toastUntil) {
        toastText.clear();
        repaint = true;
    }
    // Ended before the states are looked at, so that the branches below see a finished fade in the
    // same tick and the old slide's images are released.
    if (fading && time - fadeStart >= fadeMs()) {
        fading = false;
        previous = Slide();
        repaint = true;
    }
    // With a fade of 1 second the opening screen lasts 2200 ms. The next test is deliberately not
    // an else, so a first photo that is already cached appears in this very tick.
    if (state == State::OpeningScreen && time - screenStart >= fadeMs() + kScreenMs)
        state = State::Waiting;
    // The show stands still here until the first photo's image has arrived, while the screen keeps
    // what it showed before. The state becomes Playing before showSlide, whose signal handlers may
    // ask for it.
    if (state == State::Waiting) {
        if (cache.contains(firstId)) {
            playlist->start(firstId);
            state = State::Playing;
            showSlide(playlist->currentId());
        } else {
            requestImage(firstId, true);
        }
    } else if (state == State::Playing) {
        // A step still waiting for its image is tried again on each tick and goes before the
        // slide's own clock, so a late image makes the current slide stay longer instead of
        // leaving a gap.
        if (pendingStep != 0) {
            advance();
        } else if (fading) {
            // The slide's duration is counted from the end of its fade: with a 1 second fade and 4
            // second slides, a new photo starts every 5 seconds if its image is ready.
            repaint = true;
        } else if (time - fadeEnd >= slideMs()) {
            pendingStep = 1;
            advance();
        }
    } else if (state == State::ClosingScreen) {
        if (fading) {
            repaint = true;
        } else if (time - screenStart >= fadeMs() + kScreenMs) {
            // stop changes the state and emits signals, so nothing further may be done in this
            // tick.
            q->stop();
            return;
        }
    }
    if (fading || (options.panZoom && state == State::Playing) || !toastText.isEmpty())
        repaint = true;
    if (repaint)
        q->update();
}

// Makes the photo the current slide and starts the fade from the one before; 0 gives a blank
// slide, used by the closing screen. The playlist must already have moved to the photo, because
// its position is read here for the counter and the signal.
void SlideshowPlayerPrivate::showSlide(PhotoId id)
{
    const qint64 time = now();
    previous = current;
    current = Slide();
    if (id != 0) {
        current.id = id;
        current.content.image = cache.value(id);
        refreshSlideInfo(current);
    }
    current.sequence = sequenceCounter++;
    current.startTime = time;
    fadeStart = time;
    fading = fadeMs() > 0;
    fadeEnd = time + fadeMs();
    // A step during a pause restarts the pause at the new slide. Paused at 5000, stepped at 8000
    // and resumed at 9000, the slide is shifted by 1000 only, so its start at 8000 becomes 9000
    // and not 12000.
    if (paused)
        pausedAt = time;
    if (id != 0) {
        Q_EMIT q->slideChanged(id, playlist->position());
        // Fetches the following photo while this one stands, so that the next advance usually
        // finds it cached.
        requestImage(playlist->peekNext(), false);
    }
    pruneCache();
    q->update();
}

void SlideshowPlayerPrivate::refreshSlideInfo(Slide &slide) const
{
    if (slide.id == 0)
        return;
    if (state == State::Preview) {
        slide.content.index = previewIndex;
        slide.content.count = previewCount;
    } else if (running()) {
        // The position is held at 0 or above so that a playlist without a current entry does not
        // give a negative index.
        slide.content.index = std::max(0, playlist->position());
        slide.content.count = int(playlist->order().size());
    }
    if (!workspace || !workspace->catalog())
        return;
    const pk::catalog::PhotoRecord record = workspace->catalog()->photo(slide.id);
    slide.content.title = record.title;
    slide.content.caption = record.caption;
    slide.content.fileName = record.fileName;
    slide.content.rating = record.rating;
}

// Tries to carry out pendingStep. If the neighbour's image is cached, the playlist moves and the
// slide changes; if not, the image is requested and pendingStep stays set, so tick calls again
// later. Only looking ahead before moving keeps the playlist in line with the photo on the screen.
void SlideshowPlayerPrivate::advance()
{
    const int step = pendingStep;
    const PhotoId target = step > 0 ? playlist->peekNext() : playlist->peekPrevious();
    if (target != 0 && cache.contains(target)) {
        if (step > 0)
            playlist->next();
        else
            playlist->previous();
        pendingStep = 0;
        showSlide(target);
        return;
    }
    if (target != 0) {
        requestImage(target, true);
        return;
    }
    // A target of 0 means there is no photo in that direction. Backwards the step is dropped and
    // the slide stays; forwards the show ends, by way of the closing screen if that is wanted.
    pendingStep = 0;
    if (step <= 0)
        return;
    if (options.endingScreen) {
        // The state is set before the blank slide is shown, so the next tick handles the closing
        // fade and not a slide's duration.
        state = State::ClosingScreen;
        screenStart = now();
        showSlide(0);
    } else {
        q->stop();
    }
}

// ---------------------------------------------------------------- images

void SlideshowPlayerPrivate::requestImage(PhotoId id, bool urgent)
{
    // An id stays in requested after its image has arrived, which makes repeated calls from tick
    // cheap. To fetch an image again, for instance at another size, the id has to be taken out
    // first, as reload and pruneCache do.
    if (id == 0 || requested.contains(id))
        return;
    requested.insert(id);
    const double factor = (options.zoomToFill || options.panZoom) ? kCropMargin : 1.0;
    const double scale = q->devicePixelRatioF() * factor;
    const QSize stage = stageRect().size();
    // The size is in device pixels. A stage of 1920 by 1080 at ratio 1 asks for 2496 by 1404 when
    // the photo may be cropped, and for its own size otherwise; very small stages still get at
    // least 320 by 240.
    const QSize size(std::max(320, int(std::ceil(stage.width() * scale))),
                     std::max(240, int(std::ceil(stage.height() * scale))));
    if (!workspace || !workspace->renderService())
        return;
    pk::services::RenderRequest request;
    request.photo = id;
    request.targetSize = size;
    request.previewSize = pk::services::PreviewSize::Standard;
    request.priority = urgent ? 2 : 1;
    // onRenderFinished reads the id back from this tag and cancelPendingRenders builds the same
    // text, so the three must agree.
    request.tag = tagPrefix + QString::number(id);
    request.withHistogram = false;
    request.allowPreliminary = true;
    workspace->renderService()->request(request);
}

void SlideshowPlayerPrivate::onRenderFinished(const pk::services::RenderResult &result)
{
    // The service's signal also brings results for other requesters; the prefix, which holds this
    // player's address, picks out its own.
    if (!result.tag.startsWith(tagPrefix))
        return;
    bool ok = false;
    const PhotoId id = QStringView(result.tag).mid(tagPrefix.size()).toLongLong(&ok);
    if (!ok || id == 0)
        return;
    // A preliminary image only helps while there is nothing yet; it must not replace one that is
    // already in the cache.
    if (result.preliminary && cache.contains(id))
        return;
    // A failed render is cached as a null image. Being in the cache is what tick and advance wait
    // for, so a photo that cannot be rendered passes as a slide without a picture instead of
    // holding up the show.
    QImage image = result.error.isEmpty() ? result.image : QImage();
    if (!image.isNull() && image.format() != QImage::Format_RGB32
        && image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_RGB32);
    // The slides hold their own QImage, so a new image has to be handed to them as well as to the
    // cache; this is how a sharper one replaces the preliminary one on the screen.
    cache.insert(id, image);
    if (current.id == id)
        current.content.image = image;
    if (previous.id == id)
        previous.content.image = image;
    pruneCache();
    // A show waiting for this image goes on at once instead of at the next timer tick.
    if (running())
        tick();
    q->update();
}

void SlideshowPlayerPrivate::onThumbnail(PhotoId id, const QImage &image)
{
    // A thumbnail is a stopgap for the current slide only. It stays out of the cache, since an
    // entry there would tell the show that the photo's render has arrived.
    if (id == 0 || current.id != id || !current.content.image.isNull() || cache.contains(id) || image.isNull())
        return;
    current.content.image = image;
    q->update();
}

void SlideshowPlayerPrivate::pruneCache()
{
    if (cache.size() <= kCacheLimit)
        return;
    // The photos on the screen, the first photo and the playlist's neighbours stay: at most six
    // ids, below the limit. The first is kept because a waiting show looks for it in the cache.
    QSet<PhotoId> keep{current.id, previous.id, firstId};
    if (running())
        keep << playlist->currentId() << playlist->peekNext() << playlist->peekPrevious();
    for (auto it = cache.begin(); it != cache.end();) {
        if (keep.contains(it.key())) {
            ++it;
        } else {
            // Without this the photo could never be fetched again, as requestImage skips ids it
            // has already asked for.
            requested.remove(it.key());
            it = cache.erase(it);
        }
    }
}

void SlideshowPlayerPrivate::reload()
{
    // Cached images stay in use until the new ones arrive, so the picture does not vanish while a
    // resized stage waits for its render.
    requested.clear();
    requestImage(current.id, true);
}

// ---------------------------------------------------------------- catalog

void SlideshowPlayerPrivate::onPhotosChanged(const pk::catalog::PhotoIds &ids)
{
    if (current.id == 0 || !ids.contains(current.id))
        return;
    refreshSlideInfo(current);
    q->update();
}

void SlideshowPlayerPrivate::onPhotosRemoved(const pk::catalog::PhotoIds &ids)
{
    for (const PhotoId id : ids) {
        cache.remove(id);
        requested.remove(id);
        // Asked anew for each id, because removing an earlier one may have stopped the show; the
        // rest then only leave the cache.
        if (!running())
            continue;
        const bool wasCurrent = playlist->currentId() == id;
        playlist->remove(id);
        if (playlist->order().isEmpty()) {
            q->stop();
            continue;
        }
        // The playlist has already chosen its new current photo. Waiting for it as if it were the
        // first leaves the old slide on the screen until the new image can be faded in.
        if (wasCurrent) {
            firstId = playlist->currentId();
            state = State::Waiting;
            requestImage(firstId, true);
        } else if (id == firstId && (state == State::Waiting || state == State::OpeningScreen)) {
            // The show has not reached its first photo yet: begin with the
            // first photo left instead of waiting for one that is gone.
            firstId = playlist->order().constFirst();
            requestImage(firstId, true);
        }
    }
    q->update();
}

// ---------------------------------------------------------------- drawing

void SlideshowPlayerPrivate::paintSlideAt(QPainter &painter, const QRectF &rect, Slide &slide, qint64 time,
                                          double devicePixelRatio)
{
    if (slide.id == 0)
        return;
    // The movement covers the slide's own fade in, its standing time and the fade to the next
    // slide. With 1 and 4 seconds that is 6000 ms, so 3000 ms after the start the progress is 0.5.
    // The scale changes from frame to frame, so no prepared image is used.
    if (options.panZoom && running()) {
        const double span = 2.0 * double(fadeMs()) + double(slideMs());
        const double progress = span > 0 ? std::clamp(double(time - slide.startTime) / span, 0.0, 1.0) : 0.0;
        paintSlide(painter, rect, slide.content, options, progress, slide.sequence);
        return;
    }
    const QImage &image = slide.content.image;
    const QRectF place = slidePhotoRect(rect, image.size(), options);
    const QSize pixels(int(std::lround(place.width() * devicePixelRatio)),
                       int(std::lround(place.height() * devicePixelRatio)));
    if (image.isNull() || pixels.isEmpty()) {
        paintSlide(painter, rect, slide.content, options, -1.0, slide.sequence);
        return;
    }
    // The key changes with the image, the target size and the fill mode, so smooth scaling is done
    // once per slide and not for each frame of a fade.
    const qint64 key = image.cacheKey() ^ (qint64(pixels.width()) << 44) ^ (qint64(pixels.height()) << 24)
        ^ (options.zoomToFill ? 1 : 0);
    if (slide.prepared.isNull() || slide.preparedKey != key) {
        QImage source = image;
        if (options.zoomToFill) {
            // Cuts the largest centred part with the target's aspect. For 1600 by 800 pixels, a
            // 3000 by 2000 image gives 3000 by 1500 from y 250; a 3000 by 1000 image would need a
            // height of 1500, so it gives 2000 by 1000 from x 500.
            const double aspect = double(pixels.width()) / pixels.height();
            int width = image.width();
            int height = int(std::lround(width / aspect));
            if (height > image.height()) {
                height = image.height();
                width = int(std::lround(height * aspect));
            }
            width = std::clamp(width, 1, image.width());
            height = std::clamp(height, 1, image.height());
            source = image.copy((image.width() - width) / 2, (image.height() - height) / 2, width, height);
        }
        if (source.size() != pixels)
            source = source.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        slide.prepared = source;
        slide.preparedKey = key;
    }
    // The copy lets paintSlide draw the scaled image while the slide keeps the full one for later
    // sizes.
    SlideContent content = slide.content;
    content.image = slide.prepared;
    paintSlide(painter, rect, content, options, -1.0, slide.sequence);
}

void SlideshowPlayerPrivate::paintToast(QPainter &painter, const QRectF &stage, qint64 time)
{
    // Sizes are for a stage 1080 pixels high and shrink with it, but not below 0.6, so the text
    // stays readable in a small preview.
    const double k = std::max(0.6, stage.height() / 1080.0);
    QFont font = Theme::boldFont();
    font.setPixelSize(std::max(12, int(std::lround(20.0 * k))));
    const QFontMetricsF metrics(font);
    const double width = metrics.horizontalAdvance(toastText) + 36.0 * k;
    const double height = metrics.height() + 16.0 * k;
    const QRectF box(stage.center().x() - width / 2.0, stage.bottom() - 0.17 * stage.height() - height, width,
                     height);
    // The toast fades out over its last 300 ms: with 150 ms left it is half as strong. During a
    // pause it stays at full strength, as its end time does not count then.
    const double g = paused ? 1.0 : std::clamp(double(toastUntil - time) / 300.0, 0.0, 1.0);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    QColor background = Theme::color(Theme::toastBackground);
    background.setAlphaF(float(g * 0.88));
    painter.setBrush(background);
    painter.drawRoundedRect(box, height / 2.0, height / 2.0);
    QColor text = Theme::color(Theme::toastText);
    text.setAlphaF(float(g));
    painter.setPen(text);
    painter.setFont(font);
    painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, toastText);
    painter.restore();
}

// The flag keeps acquire and release in pairs however often this is called. The platform object is
// created only when first needed, unless setDisplayAwake has supplied one.
void SlideshowPlayerPrivate::keepDisplayAwake(bool on)
{
    if (on == displayAwake)
        return;
    if (on && !awake)
        awake = std::make_unique<pk::platform::DisplayAwake>();
    if (awake) {
        if (on)
            awake->acquire();
        else
            awake->release();
    }
    displayAwake = on;
}

// ================================================================ the player

SlideshowPlayer::SlideshowPlayer(QWidget *parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), d(std::make_unique<SlideshowPlayerPrivate>(this))
{
    Theme::ensureResources();
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    // Qt does not clear the background for such a widget, so paintEvent has to fill the area
    // around the stage as well as the stage.
    setAttribute(Qt::WA_OpaquePaintEvent);

    d->playlist = new pk::services::SlideshowPlaylist(this);
    // The address makes the prefix different for each living player, so several can share one
    // render service.
    d->tagPrefix = QStringLiteral("slideshow/%1/").arg(quintptr(this), 0, 16);
    d->elapsed.start();

    d->tickTimer = new QTimer(this);
    d->tickTimer->setObjectName(QStringLiteral("slideshow.tickTimer"));
    d->tickTimer->setInterval(kTickMs);
    d->tickTimer->setTimerType(Qt::PreciseTimer);
    connect(d->tickTimer, &QTimer::timeout, this, [this] { d->tick(); });
    d->hideTimer = new QTimer(this);
    d->hideTimer->setObjectName(QStringLiteral("slideshow.hideTimer"));
    d->hideTimer->setInterval(kHideMs);
    d->hideTimer->setSingleShot(true);
    connect(d->hideTimer, &QTimer::timeout, this, [this] { d->onHideTimer(); });
    d->reloadTimer = new QTimer(this);
    d->reloadTimer->setObjectName(QStringLiteral("slideshow.reloadTimer"));
    d->reloadTimer->setInterval(kReloadMs);
    d->reloadTimer->setSingleShot(true);
    connect(d->reloadTimer, &QTimer::timeout, this, [this] { d->reload(); });

    d->bar = SlideshowPlayerPrivate::createControlBar(this);
    d->bar->hide();
    d->updateControlBar();
    connect(Theme::notifier(), &ThemeNotifier::changed, this, [this] {
        d->updateControlBar();
        update();
    });
}

SlideshowPlayer::~SlideshowPlayer()
{
    // Nothing of the workspace may reach a player that is half gone.
    delete d->context;
    d->context = nullptr;
    d->tickTimer->stop();
    d->hideTimer->stop();
    d->reloadTimer->stop();
    d->keepDisplayAwake(false);
}

void SlideshowPlayer::setWorkspace(pk::services::Workspace *workspace)
{
    // The show is stopped and its renders cancelled while the old workspace is still set; after
    // the assignment below the requests could no longer be withdrawn from its service.
    stop();
    cancelPendingRenders();
    delete d->context;
    // All connections to the workspace use this object as their context, so deleting it cuts them
    // together, here and in the destructor.
    d->context = new QObject(this);
    d->workspace = workspace;
    d->cache.clear();
    d->requested.clear();
    d->current = SlideshowPlayerPrivate::Slide();
    d->previous = SlideshowPlayerPrivate::Slide();
    d->fading = false;
    d->state = State::Idle;
    if (workspace) {
        if (auto *render = workspace->renderService())
            connect(render, &pk::services::RenderService::renderFinished, d->context,
                    [this](const pk::services::RenderResult &result) { d->onRenderFinished(result); });
        if (auto *previews = workspace->previewCache())
            connect(previews, &pk::services::PreviewCache::thumbnailReady, d->context,
                    [this](pk::catalog::PhotoId id, const QImage &image) { d->onThumbnail(id, image); });
        if (auto *catalog = workspace->catalog()) {
            connect(catalog, &pk::catalog::Catalog::photosChanged, d->context,
                    [this](const pk::catalog::PhotoIds &ids) { d->onPhotosChanged(ids); });
            connect(catalog, &pk::catalog::Catalog::photosRemoved, d->context,
                    [this](const pk::catalog::PhotoIds &ids) { d->onPhotosRemoved(ids); });
        }
        // A workspace that goes away during a show ends it.
        connect(workspace, &QObject::destroyed, d->context, [this] { stop(); });
    }
    update();
}

pk::services::Workspace *SlideshowPlayer::workspace() const
{
    return d->workspace.data();
}

// Takes effect during a show too. Options equal within the rounding tolerance are ignored, and the
// old values are kept.
void SlideshowPlayer::setOptions(const SlideshowOptions &options)
{
    if (sameOptions(d->options, options))
        return;
    const SlideshowOptions old = d->options;
    d->options = options;
    d->playlist->loop = options.repeat;
    d->playlist->slideDuration = std::max(0.1, options.slideDuration);
    d->playlist->fadeDuration = std::max(0.0, options.fadeDuration);
    // Outside a show the playlist is left alone, since start sets the shuffling itself.
    if (options.shuffle != old.shuffle && isRunning())
        d->playlist->setShuffle(options.shuffle, 0);
    // These two decide whether images are requested with the crop margin, so the current photo is
    // fetched again at the new size.
    if (options.zoomToFill != old.zoomToFill || options.panZoom != old.panZoom) {
        d->requested.clear();
        d->requestImage(d->current.id, true);
    }
    update();
}

const SlideshowOptions &SlideshowPlayer::options() const
{
    return d->options;
}

void SlideshowPlayer::setAspectRatio(double ratio)
{
    if (ratio == d->aspectRatio)
        return;
    d->aspectRatio = ratio;
    d->positionControlBar();
    if (d->current.id != 0)
        d->reloadTimer->start();
    update();
}

double SlideshowPlayer::aspectRatio() const
{
    return d->aspectRatio;
}

// Ignored during a show, which owns the current slide. The state is set before refreshSlideInfo,
// which takes the index and count given here only in the preview state.
void SlideshowPlayer::setPreviewPhoto(PhotoId id, int index, int count)
{
    if (isRunning())
        return;
    d->previewIndex = index;
    d->previewCount = count;
    if (id != 0) {
        d->state = State::Preview;
        // The same photo keeps its image and gets only fresh texts, so repeated calls do not make
        // the picture flicker.
        if (id == d->current.id) {
            d->refreshSlideInfo(d->current);
        } else {
            d->current = SlideshowPlayerPrivate::Slide();
            d->current.id = id;
            d->current.content.image = d->cache.value(id);
            d->refreshSlideInfo(d->current);
            if (d->current.content.image.isNull() && d->workspace && d->workspace->previewCache())
                d->current.content.image = d->workspace->previewCache()->requestThumbnail(id);
        }
        d->requestImage(id, true);
    } else {
        d->current = SlideshowPlayerPrivate::Slide();
        d->state = State::Idle;
    }
    update();
}

void SlideshowPlayer::setMessage(const QString &message)
{
    if (message == d->message)
        return;
    d->message = message;
    update();
}

// Returns false only for an empty list; a running show is stopped first and emits finished. The
// closing tick may show the first photo at once, so slideChanged can come before this returns.
bool SlideshowPlayer::start(const PhotoIds &photos, PhotoId startId)
{
    if (photos.isEmpty())
        return false;
    if (isRunning())
        stop();
    d->playlist->loop = d->options.repeat;
    d->playlist->slideDuration = std::max(0.1, d->options.slideDuration);
    d->playlist->fadeDuration = std::max(0.0, d->options.fadeDuration);
    d->playlist->setShuffle(d->options.shuffle, 0);
    d->playlist->setPhotos(photos);
    const PhotoIds order = d->playlist->order();
    // A start photo that is 0 or not in the list falls back to the first of the playing order,
    // which is known only after shuffling and photos have been set.
    d->firstId = photos.contains(startId) && startId != 0 ? startId : (order.isEmpty() ? 0 : order.constFirst());

    const qint64 time = d->now();
    d->paused = false;
    d->pendingStep = 0;
    d->toastText.clear();
    d->toastUntil = 0;
    d->sequenceCounter = 0;
    d->screenStart = time;
    if (d->options.introScreen) {
        // The photo shown in the preview fades into the blank opening screen; without one there is
        // nothing to fade from.
        d->previous = d->current;
        d->current = SlideshowPlayerPrivate::Slide();
        d->fading = d->options.fadeDuration > 0 && d->previous.id != 0;
        d->fadeStart = time;
        d->state = State::OpeningScreen;
    } else {
        // The preview's slide stays current, so it remains visible until the first image is ready
        // and then serves as the start of the first fade.
        d->previous = SlideshowPlayerPrivate::Slide();
        d->fading = false;
        d->state = State::Waiting;
    }
    d->requestImage(d->firstId, true);
    d->keepDisplayAwake(true);
    d->tickTimer->start();
    d->hideTimer->start();
    setFocus(Qt::OtherFocusReason);
    d->updateControlBar();
    d->tick();
    update();
    return true;
}

void SlideshowPlayer::stop()
{
    // This test makes finished come once per show, however many of closing, workspace changes and
    // the last slide lead here.
    if (!isRunning())
        return;
    d->tickTimer->stop();
    d->hideTimer->stop();
    d->keepDisplayAwake(false);
    if (d->cursorHidden) {
        unsetCursor();
        d->cursorHidden = false;
    }
    d->bar->hide();
    const bool wasPaused = d->paused;
    d->paused = false;
    d->pendingStep = 0;
    d->fading = false;
    d->previous = SlideshowPlayerPrivate::Slide();
    d->toastText.clear();
    d->toastUntil = 0;
    // The last photo stays on the screen as a preview. After the closing screen there is none, so
    // the player becomes idle.
    d->state = d->current.id != 0 ? State::Preview : State::Idle;
    update();
    if (wasPaused) {
        d->updateControlBar();
        Q_EMIT pausedChanged(false);
    }
    Q_EMIT finished();
}

void SlideshowPlayer::setPaused(bool paused)
{
    if (!isRunning() || paused == d->paused)
        return;
    const qint64 time = d->now();
    if (paused) {
        d->paused = true;
        d->pausedAt = time;
        // Set directly and not through showToast, because it needs no end time: it stays until
        // resuming replaces it.
        d->toastText = tr("Paused");
    } else {
        // Moves the stored times forward by the length of the pause. A slide started at 9000,
        // paused at 10000 and resumed at 13000 gets the start 12000, so it has still been shown
        // for 1000 ms.
        const qint64 shift = time - d->pausedAt;
        d->paused = false;
        d->fadeStart += shift;
        d->fadeEnd += shift;
        d->screenStart += shift;
        d->current.startTime += shift;
        d->previous.startTime += shift;
        showToast(tr("Playing"), kPlayingToastMs);
    }
    d->updateControlBar();
    update();
    Q_EMIT pausedChanged(paused);
}

void SlideshowPlayer::togglePause()
{
    setPaused(!d->paused);
}

// A running fade is cut short so that the new one starts from the whole current slide. If the next
// image is missing, the step stays pending; further calls set it to 1 again and do not add up.
void SlideshowPlayer::next()
{
    if (d->state != State::Playing)
        return;
    if (d->fading) {
        d->fading = false;
        d->previous = SlideshowPlayerPrivate::Slide();
    }
    d->pendingStep = 1;
    d->advance();
    update();
}

void SlideshowPlayer::previous()
{
    if (d->state != State::Playing)
        return;
    if (d->fading) {
        d->fading = false;
        d->previous = SlideshowPlayerPrivate::Slide();
    }
    // Replaces a pending forward step, so the last direction asked for wins. At the first photo of
    // a show that has nothing before it, advance drops the step.
    d->pendingStep = -1;
    d->advance();
    update();
}

void SlideshowPlayer::cancelPendingRenders()
{
    if (d->workspace && d->workspace->renderService()) {
        // An id that was requested but is not cached has no result yet. Clearing the set
        // afterwards allows each photo to be requested again.
        for (const PhotoId id : std::as_const(d->requested))
            if (!d->cache.contains(id))
                d->workspace->renderService()->cancelTag(d->tagPrefix + QString::number(id));
    }
    d->requested.clear();
}

bool SlideshowPlayer::isRunning() const
{
    return d->running();
}

bool SlideshowPlayer::isPaused() const
{
    return d->paused;
}

SlideshowPlayer::State SlideshowPlayer::state() const
{
    return d->state;
}

void SlideshowPlayer::showToast(const QString &text, int milliseconds)
{
    d->toastText = text;
    d->toastUntil = d->now() + milliseconds;
    update();
}

SlideshowPlayer::PhotoId SlideshowPlayer::currentPhoto() const
{
    return d->current.id;
}

QString SlideshowPlayer::toastText() const
{
    return d->toastText;
}

QString SlideshowPlayer::tagPrefix() const
{
    return d->tagPrefix;
}

SlideshowPlayer::PhotoIds SlideshowPlayer::cachedPhotos() const
{
    return d->cache.keys();
}

pk::services::SlideshowPlaylist *SlideshowPlayer::playlist() const
{
    return d->playlist;
}

QRect SlideshowPlayer::stageRect() const
{
    return d->stageRect();
}

void SlideshowPlayer::renderFrame(QPainter &painter, const QRectF &stage, double devicePixelRatio)
{
    // During a pause each frame is drawn for the moment it began, so a repaint does not move a
    // fade or pan and zoom.
    const qint64 time = d->paused ? d->pausedAt : d->now();
    painter.fillRect(stage, d->options.backdrop);
    if (d->state != State::Idle || d->current.id != 0) {
        if (!d->fading) {
            d->paintSlideAt(painter, stage, d->current, time, devicePixelRatio);
        } else {
            d->paintSlideAt(painter, stage, d->previous, time, devicePixelRatio);
            const QSize pixels(int(std::lround(stage.width() * devicePixelRatio)),
                               int(std::lround(stage.height() * devicePixelRatio)));
            // The layer is kept between frames and replaced only when the stage's pixel size
            // changes. A new image has ratio 1, so the ratio is set again afterwards.
            if (d->fadeLayer.size() != pixels)
                d->fadeLayer = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
            d->fadeLayer.setDevicePixelRatio(devicePixelRatio);
            // The new slide is drawn complete with its backdrop and then blended as one picture.
            // Blending its photo and texts one by one would let them show through each other.
            d->fadeLayer.fill(d->options.backdrop);
            {
                // The inner block ends this painter before the layer is drawn onto the stage.
                QPainter layer(&d->fadeLayer);
                d->paintSlideAt(layer, QRectF(QPointF(0, 0), stage.size()), d->current, time, devicePixelRatio);
            }
            const qint64 span = d->fadeMs();
            const double t = span > 0 ? std::clamp(double(time - d->fadeStart) / double(span), 0.0, 1.0) : 1.0;
            // Eases the fade in and out: a quarter of the way through, the opacity is about 0.16,
            // halfway 0.5.
            painter.setOpacity((3.0 - 2.0 * t) * t * t);
            painter.drawImage(stage.topLeft(), d->fadeLayer);
            painter.setOpacity(1.0);
        }
        if (!d->toastText.isEmpty())
            d->paintToast(painter, stage, time);
    } else if (!d->message.isEmpty()) {
        painter.save();
        painter.setFont(Theme::font());
        QColor color = d->options.textColor;
        color.setAlphaF(0.6f);
        painter.setPen(color);
        painter.drawText(stage.adjusted(24, 24, -24, -24), Qt::AlignCenter | Qt::TextWordWrap, d->message);
        painter.restore();
    }
}

// Stored times are not converted, so the clock should be changed only between shows. An empty
// function returns to the elapsed timer.
void SlideshowPlayer::setClock(Clock clock)
{
    d->clock = std::move(clock);
}

qint64 SlideshowPlayer::now() const
{
    return d->now();
}

void SlideshowPlayer::setDisplayAwake(std::unique_ptr<pk::platform::DisplayAwake> awake)
{
    // During a show the hold passes from the old object to the new one, so each gets matching
    // calls.
    if (d->displayAwake && d->awake)
        d->awake->release();
    d->awake = std::move(awake);
    if (d->displayAwake && d->awake)
        d->awake->acquire();
}

void SlideshowPlayer::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    const QRect stage = d->stageRect();
    if (stage != rect()) {
        painter.fillRect(rect(), Theme::color(Theme::canvas));
        // Keeps the slide's drawing from spilling onto the canvas around the stage.
        painter.setClipRect(stage);
    }
    renderFrame(painter, QRectF(stage), devicePixelRatioF());
}

void SlideshowPlayer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    d->positionControlBar();
    if (d->current.id != 0)
        d->reloadTimer->start();
}

void SlideshowPlayer::closeEvent(QCloseEvent *event)
{
    // Closing the window during a show thus also lets the display sleep again and emits finished.
    stop();
    event->accept();
}

} // namespace pk::ui
