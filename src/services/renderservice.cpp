// The render service: request resolution against the catalog, the job table
// with tags and priorities, the decode cache with its pending decodes, and the
// synchronous renders and analyses that share it.
#include "services/renderservice.h"

#include "catalog/catalog.h"
#include "develop/pipeline/analysis.h"
#include "develop/pipeline/geometryplan.h"
#include "develop/pipeline/render.h"
#include "image/blockpool.h"
#include "image/histogram.h"
#include "imageio/decode.h"
#include "imageio/decodedimage.h"
#include "imageio/extensions.h"
#include "imageio/imagemetadata.h"
#include "imageio/readmetadata.h"
#include "services/readbudget.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QMutexLocker>
#include <QRunnable>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QWaitCondition>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <limits>

namespace pk::services {

using pk::develop::DevelopSettings;
using pk::image::ImageBuffer;

namespace {

// For error texts, which name the file without its folders.
QString fileNameOf(const QString &path)
{
    return QFileInfo(path).fileName();
}

// Long edge of image / long edge of full size; a long edge below 2 counts as 1.
double scaleOf(const QSize &image, const QSize &full)
{
    const int imageEdge = std::max(image.width(), image.height());
    const int fullEdge = std::max(full.width(), full.height());
    // Counting small edges as 1 keeps the division defined for an invalid size, whose edges are
    // -1. An image of 2560 x 1706 from a photo of 6000 x 4000 gives 2560 / 6000, about 0.427.
    return double(imageEdge < 2 ? 1 : imageEdge) / double(fullEdge < 2 ? 1 : fullEdge);
}

// Shrinks only: an image whose long edge is at most edge comes back as it is, so applying this
// twice does no harm.
ImageBuffer fitInto(const ImageBuffer &image, int edge)
{
    if (std::max(image.width(), image.height()) > edge)
        return image.scaledToFit(QSize(edge, edge));
    return image;
}

// The size fitInto gives an image of size; size itself when it fits.
QSize fittedSize(const QSize &size, int edge)
{
    if (std::max(size.width(), size.height()) <= edge || size.isEmpty())
        return size;
    // The short side is cut to a whole number: 6000 x 4000 with an edge of 2560 gives 2560 x 1706.
    const QSize s = size.scaled(QSize(edge, edge), Qt::KeepAspectRatio);
    // A thin strip could lose its short side altogether: 10000 x 2 scales to 2560 x 0, which
    // becomes 2560 x 1.
    return QSize(std::max(1, s.width()), std::max(1, s.height()));
}

} // namespace

// Shared by the job table, the pool's task and the queued reports. The request is completed before
// the job is registered and just read afterwards; cancelled is set from other threads, hence
// atomic. Renders receive the address of cancelled, so whoever runs one must hold the job
// meanwhile.
struct RenderJob
{
    quint64 id = 0;
    RenderRequest request;
    std::atomic<bool> cancelled{false};
};

// A decode in progress for one cache key, on which other callers for that key wait. done is
// guarded by cacheMutex. Waiters share ownership, since the entry leaves the pending table before
// they wake.
struct PendingDecode
{
    QWaitCondition condition;
    bool done = false;
};

// bytes is what the entry was charged in cacheBytes and must be given back unchanged when it
// leaves. A higher stamp means a more recent use.
struct CacheEntry
{
    DecodedPhoto decoded;
    qint64 bytes = 0;
    quint64 stamp = 0;
};

// cacheMutex guards the cache, the pending decodes, the byte counts and useClock; jobMutex guards
// jobs and tags. Decoding and developing run with none of these locks held, on a pool thread or on
// the caller's; job reports are queued to the thread of q, the one place where signals are
// emitted.
class RenderServicePrivate
{
    // Its messages are the render service's own.
    Q_DECLARE_TR_FUNCTIONS(pk::services::RenderService)

public:
    RenderService *q = nullptr;
    pk::catalog::Catalog *catalog = nullptr;
    QThreadPool pool;
    // Long edge of standard decodes, and the bound of a quick embedded picture when the request
    // gives no size.
    const int previewEdge = 2560;

    mutable QMutex cacheMutex;
    QHash<QString, std::shared_ptr<CacheEntry>> cache;
    QHash<QString, std::shared_ptr<PendingDecode>> pending;
    qint64 cacheBytes = 0;
    // 1536 MiB. At the 12 bytes per pixel that insert charges, this holds about 134 million
    // pixels, such as five decodes of 24 megapixels.
    qint64 cacheLimit = qint64(1536) * 1048576;
    // A counter rather than a time, so two uses never share a stamp and the eviction order is
    // definite.
    quint64 useClock = 0;

    // Stage inputs kept between the renders of the streams that re-render on
    // every edit, by tag. streamMutex is taken alone or inside cacheMutex,
    // never the other way round; streamEpoch counts the drops, so that a
    // render that started before a drop does not bring its inputs back.
    QMutex streamMutex;
    QHash<QString, pk::develop::StageCache> streams;
    quint64 streamEpoch = 0;

    QMutex jobMutex;
    // A job stays here until finishJob has run for it, even when it was cancelled long before.
    QHash<quint64, std::shared_ptr<RenderJob>> jobs;
    // The newest job of each tag; jobs it replaced are still in jobs but can no longer be found by
    // tag.
    QHash<QString, quint64> tags;
    // Starts at 1 because 0 stands for no job: request returns it when closing, and synchronous
    // renders carry it.
    std::atomic<quint64> nextJobId{1};
    std::atomic<bool> closing{false};

    // Started when the last job ends: the freed pixel blocks kept for the
    // next render go back to the system once nothing has been rendered for
    // a while.
    QTimer *idleTimer = nullptr;

    // Called without a lock, possibly from several threads at once, so a replacement has to cope
    // with parallel calls.
    RenderService::Decoder decoder = [](const QString &path, const pk::imageio::DecodeOptions &options) {
        return pk::imageio::decode(path, options);
    };
    RenderService::EmbeddedLoader embeddedLoader = [](const QString &path, const QSize &bound) {
        return pk::imageio::loadThumbnail(path, bound);
    };

    // Size and modification time are part of the key, so a file that was rewritten misses its old
    // entry, which then ages out. Standard and Thumbnail share the letter p. evictFile relies on
    // the absolute path and the first bar standing at the front.
    QString cacheKey(const QString &path, PreviewSize mode) const
    {
        const QFileInfo info(path);
        return info.absoluteFilePath() + QLatin1Char('|') + QString::number(info.size()) + QLatin1Char('|')
            + QString::number(info.lastModified().toMSecsSinceEpoch()) + QLatin1Char('|')
            + QLatin1Char(mode == PreviewSize::Full ? 'f' : 'p');
    }

    // Under cacheMutex: a hit renews the entry's stamp.
    std::shared_ptr<CacheEntry> hit(const QString &key)
    {
        const auto it = cache.constFind(key);
        if (it == cache.constEnd())
            return nullptr;
        it.value()->stamp = ++useClock;
        return it.value();
    }

    // The Develop canvas re-renders on every slider move from one decode;
    // it keeps the stage inputs of its last render.
    static bool keepsStageInputs(const RenderRequest &request)
    {
        return request.cacheDecode && request.tag == QLatin1String("develop-canvas");
    }

    // Drops every stream's stage inputs: with a decode leaving the cache,
    // under memory pressure and when the service closes.
    void dropStreams()
    {
        QMutexLocker lock(&streamMutex);
        streams.clear();
        // Counted even when streams is empty, since a render under way may hold its inputs in a
        // local copy.
        ++streamEpoch;
    }

    // Under cacheMutex: evicts the least recently used entry other than keep.
    bool evictOldest(const QString &keep)
    {
        // A scan of all entries for the lowest stamp. Returns false when nothing but keep is left;
        // an empty keep protects nothing, as no key is empty.
        auto oldest = cache.end();
        for (auto it = cache.begin(); it != cache.end(); ++it) {
            if (it.key() == keep)
                continue;
            if (oldest == cache.end() || it.value()->stamp < oldest.value()->stamp)
                oldest = it;
        }
        if (oldest == cache.end())
            return false;
        // Takes streamMutex inside cacheMutex, the order allowed for the two.
        dropStreams();
        cacheBytes -= oldest.value()->bytes;
        cache.erase(oldest);
        return true;
    }

    // Under cacheMutex.
    void insert(const QString &key, const DecodedPhoto &decoded)
    {
        auto entry = std::make_shared<CacheEntry>();
        entry->decoded = decoded;
        // A standard decode of 2560 x 1706 pixels is charged 52,408,320 bytes, about 50 MiB.
        entry->bytes = decoded.image.pixelCount() * 12;
        entry->stamp = ++useClock;
        // A decode larger than the whole limit is not stored, and nothing is evicted for it; the
        // caller still has its own result.
        if (entry->bytes > cacheLimit)
            return;
        // An entry replaced under the same key must give back its bytes first, or cacheBytes would
        // keep counting it.
        const auto old = cache.constFind(key);
        if (old != cache.constEnd())
            cacheBytes -= old.value()->bytes;
        cache.insert(key, entry);
        cacheBytes += entry->bytes;
        // The new entry is kept and older ones make room. With a limit of 100 and entries of 60
        // (oldest), 30 and 50 (new), the total of 140 drops to 80 after one eviction.
        while (cacheBytes > cacheLimit && cache.size() >= 2) {
            if (!evictOldest(key))
                break;
        }
    }

    // Runs the decoder and completes its answer without touching the cache. The result is either a
    // photo with fullSize and scale filled in, or an error with nothing else set; no exception
    // from the decoder gets out.
    DecodedPhoto fileDecode(const QString &path, PreviewSize mode, const QSize &size, CancelFlag cancel,
                            const std::function<QSize(const QSize &, const pk::develop::SourceFacts &)> &shrinkTo = {},
                            bool deferShrink = false,
                            const std::function<QSize(const QSize &)> &targetSizeFor = {},
                            bool sharesReadBudget = false)
    {
        pk::imageio::DecodeOptions options;
        if (sharesReadBudget)
            options.memory = readGate(cancel);
        options.shrinkTo = shrinkTo;
        options.deferShrink = deferShrink;
        options.targetSizeFor = targetSizeFor;
        if (mode == PreviewSize::Standard) {
            options.targetSize = QSize(previewEdge, previewEdge);
            // The standard decode is the decode fitted into the preview edge:
            // the decoder shrinks it as it converts, bit for bit as fitInto
            // would, without making the larger working image first.
            if (!shrinkTo) {
                options.shrinkTo = [edge = previewEdge](const QSize &decoded, const pk::develop::SourceFacts &) {
                    return fittedSize(decoded, edge);
                };
            }
        }
        else if (mode == PreviewSize::Thumbnail)
            options.targetSize = size.isEmpty() ? QSize(320, 320) : size;
        options.applyOrientation = true;
        options.cancel = cancel;

        DecodedPhoto photo;
        // An exception escaping here would skip the end of decode, where the pending entry is
        // removed, and callers waiting for the same key would wait until cancelled. It would also
        // leave a pool thread's task, which Qt does not support.
        try {
            static_cast<pk::imageio::DecodedImage &>(photo) = decoder(path, options);
        } catch (const std::exception &e) {
            photo = DecodedPhoto();
            // An exception may carry an empty text, but an empty error would mean success, so a
            // general message takes its place.
            photo.error = e.what()[0] ? QString::fromLocal8Bit(e.what()) : tr("The file could not be decoded.");
        } catch (...) {
            photo = DecodedPhoto();
            photo.error = tr("The file could not be decoded.");
        }
        // A null image is no failure while a deferred shrink is still to be done.
        if (photo.error.isEmpty() && photo.image.isNull() && !photo.pendingShrink)
            photo.error = tr("%1 could not be decoded.").arg(fileNameOf(path));
        // Drops whatever else the decoder filled in, so a failed result cannot be taken for a
        // partial picture.
        if (!photo.error.isEmpty()) {
            DecodedPhoto failed;
            failed.error = photo.error;
            return failed;
        }
        // Without a size from the decoder, the decoded image counts as full size.
        if (photo.fullSize.isEmpty())
            photo.fullSize = photo.image.size();
        if (mode == PreviewSize::Standard) {
            // Its image is the standard decode itself, whether the decoder
            // fitted it or fitInto does.
            if (photo.shrunkFrom.isValid() && !shrinkTo)
                photo.shrunkFrom = QSize();
            photo.image = fitInto(photo.image, previewEdge);
        }
        // After a shrink chosen by the caller, the scale is that of the decode before shrinking: a
        // 6000 x 4000 photo decoded in full and then shrunk to 1500 x 1000 keeps scale 1, not
        // 0.25.
        photo.scale = scaleOf(photo.shrunkFrom.isValid() ? photo.shrunkFrom : photo.image.size(), photo.fullSize);
        return photo;
    }

    DecodedPhoto embeddedPreview(const QString &path, const QSize &bound)
    {
        const QImage picture = embeddedLoader(path, bound);
        DecodedPhoto photo;
        if (picture.isNull()) {
            photo.error = tr("%1 has no embedded preview.").arg(fileNameOf(path));
            return photo;
        }
        photo.image = ImageBuffer::fromQImage(picture);
        photo.fromEmbeddedPreview = true;
        const QSize display = pk::imageio::readMetadata(path).displaySize();
        const int pictureEdge = std::max(picture.width(), picture.height());
        const int displayEdge = std::max(display.width(), display.height());
        // fullSize keeps the picture's proportions at the photo's long edge: a picture of 1620 x
        // 1080 in a photo of 6000 x 4000 gives 6000 x 4000 and a scale of 0.27. If the metadata
        // names no size or a smaller one, the picture itself counts as full size.
        if (display.isEmpty() || displayEdge < pictureEdge)
            photo.fullSize = picture.size();
        else
            photo.fullSize = picture.size().scaled(displayEdge, displayEdge, Qt::KeepAspectRatio);
        photo.scale = scaleOf(picture.size(), photo.fullSize);
        return photo;
    }

    // Completes photo, path and settings; false with error on failure.
    bool resolve(RenderRequest &request, pk::catalog::Catalog *given, QString *error)
    {
        pk::catalog::Catalog *db = given ? given : catalog;
        // The catalog is asked only when something is missing, so a request with both path and
        // settings works without one.
        if (request.photo != 0 && (request.filePath.isEmpty() || !request.settings)) {
            if (!db) {
                *error = tr("No catalog is open.");
                return false;
            }
            const pk::catalog::PhotoRecord record = db->photo(request.photo);
            // An id other than the one asked for means the photo was not found.
            if (record.id != request.photo) {
                *error = tr("Photo %1 is not in the catalog.").arg(request.photo);
                return false;
            }
            if (request.filePath.isEmpty())
                request.filePath = record.filePath();
            if (!request.settings)
                request.settings = pk::develop::loadStoredSettings(record.developSettings, record.isRaw);
        }
        if (request.filePath.isEmpty()) {
            *error = tr("No photo was given.");
            return false;
        }
        // Reached when a path was given without a photo or settings. From here on the settings are
        // present, which callers rely on when they dereference them.
        if (!request.settings)
            request.settings = DevelopSettings::defaults(pk::imageio::isRawFile(request.filePath));
        return true;
    }

    // Develops a decoded photo into result (an 8-bit picture) or into buffer.
    void develop(const RenderRequest &request, const DecodedPhoto &decoded, const QSize &size,
                 CancelFlag cancel, RenderResult &result, ImageBuffer *buffer)
    {
        DevelopSettings settings = *request.settings;
        // An embedded preview has already been developed by the camera, so the photo's settings
        // would come on top of that. The crop alone is kept, to give the framing of the final
        // picture.
        if (decoded.fromEmbeddedPreview) {
            const pk::develop::Crop crop = settings.crop;
            settings = DevelopSettings();
            settings.crop = crop;
        }
        pk::develop::RenderOptions options;
        options.targetSize = size;
        options.region = request.region;
        options.uncropped = request.uncropped;
        options.fast = request.previewSize != PreviewSize::Full;
        options.skipDetail = request.previewSize == PreviewSize::Thumbnail;
        options.cancel = cancel;

        const bool keepStages = !decoded.fromEmbeddedPreview && keepsStageInputs(request);
        pk::develop::StageCache stages;
        quint64 epoch = 0;
        // The inputs are copied out and the lock released before rendering, so other streams and
        // dropStreams need not wait for a whole render.
        if (keepStages) {
            QMutexLocker lock(&streamMutex);
            stages = streams.value(request.tag);
            epoch = streamEpoch;
        }
        ImageBuffer developed;
        try {
            if (keepStages) {
                developed = pk::develop::renderCached(decoded.image, decoded.facts(), settings, options, stages);
                QMutexLocker lock(&streamMutex);
                if (epoch == streamEpoch)
                    streams.insert(request.tag, std::move(stages));
            } else {
                developed = pk::develop::render(decoded.image, decoded.facts(), settings, options);
            }
        } catch (const std::exception &e) {
            result.error = e.what()[0] ? QString::fromLocal8Bit(e.what()) : tr("The photo could not be rendered.");
            return;
        } catch (...) {
            result.error = tr("The photo could not be rendered.");
            return;
        }
        // A null buffer stands for both cancelling and failing; the flag tells which text applies.
        if (developed.isNull()) {
            result.error = pk::image::isCancelled(cancel) ? tr("Cancelled.") : tr("The photo could not be rendered.");
            return;
        }
        result.fromEmbeddedPreview = decoded.fromEmbeddedPreview;
        // Planned from the full size of the photo, not from the decode, so a standard and a full
        // render of the same settings agree on it.
        result.outputSize = pk::develop::planGeometry(decoded.fullSize, settings, request.uncropped).outputSize();
        // Callers wanting the buffer get it before the conversion to 8 bits and without a
        // histogram.
        if (buffer) {
            *buffer = std::move(developed);
            return;
        }
        result.image = developed.toQImage();
        if (request.withHistogram)
            result.histogram = pk::image::histogram(result.image);
    }

    // The common path of jobs and synchronous renders: an optional quick picture, then the decode
    // through the cache, then the development. The request must have been through resolve. buffer
    // and preliminary may be null; failures come back in the result's error.
    RenderResult renderResolved(const RenderRequest &request, CancelFlag cancel, ImageBuffer *buffer,
                                const std::function<void(const RenderResult &)> &preliminary)
    {
        RenderResult result;
        result.tag = request.tag;
        result.photo = request.photo;
        result.region = request.region.isNull() ? QRectF(0, 0, 1, 1) : request.region;
        if (request.filePath.isEmpty() || !request.settings) {
            result.error = tr("The render request names no photo.");
            return result;
        }
        QSize size = request.targetSize;
        if (request.previewSize == PreviewSize::Thumbnail && size.isEmpty())
            size = QSize(320, 320);

        // A quick picture is worth making when the decode is slow: for raw files, not for
        // thumbnails, and only if the caller takes early results.
        if (preliminary && request.allowPreliminary && pk::imageio::isRawFile(request.filePath)
            && request.previewSize != PreviewSize::Thumbnail) {
            bool cached = false;
            {
                // Built before locking, since it reads the file's size and time from disk.
                const QString key = cacheKey(request.filePath, request.previewSize);
                QMutexLocker lock(&cacheMutex);
                cached = hit(key) != nullptr;
            }
            // With the decode at hand the final picture follows soon, so no quick one is made.
            if (!cached) {
                const QSize bound = size.isEmpty() ? QSize(previewEdge, previewEdge) : size;
                const DecodedPhoto embedded = embeddedPreview(request.filePath, bound);
                if (embedded.error.isEmpty() && !pk::image::isCancelled(cancel)) {
                    RenderResult early = result;
                    develop(request, embedded, size, cancel, early, nullptr);
                    if (early.isValid()) {
                        early.preliminary = true;
                        preliminary(early);
                    }
                }
            }
        }

        QSize decodeBound = size;
        const pk::develop::Crop &crop = request.settings->crop;
        // The bound applies to the whole decode, but a cropped thumbnail shows just a part, so the
        // decode is made larger. A crop of half the width and full height gives f = 0.5 and a
        // bound of 640 x 640, leaving about 320 pixels across the crop.
        if (request.previewSize == PreviewSize::Thumbnail && crop.enabled && !request.uncropped) {
            double f = std::min(crop.right - crop.left, crop.bottom - crop.top);
            // NaN is sorted out first because std::clamp would let it through and its cast to int
            // is undefined. The lower bound of 0.25 limits the decode to four times the size, 1280
            // for 320, however tight the crop.
            f = std::isnan(f) ? 1.0 : std::clamp(f, 0.25, 1.0);
            decodeBound = QSize(int(size.width() / f), int(size.height() / f));
        }
        const DecodedPhoto decoded = q->decode(request.filePath, request.previewSize, decodeBound, cancel,
                                               request.cacheDecode, request.sharesReadBudget);
        if (decoded.error.isEmpty() && !decoded.image.isNull()) {
            // A decode that ran to its end may be in the cache by now, so cancelling here saves
            // just the development.
            if (pk::image::isCancelled(cancel))
                result.error = tr("Cancelled.");
            else
                develop(request, decoded, size, cancel, result, buffer);
        } else {
            result.error = decoded.error;
        }
        return result;
    }

    // What an analysis measures: the resolved request and its photo's
    // standard decode, or why there is none.
    struct AnalysisInput
    {
        RenderRequest request;
        DecodedPhoto decoded;
        // When true, request.settings is present even if the decode then failed; autoTone depends
        // on this.
        bool resolved = false;
        QString error;
    };

    // Resolves the request against the catalog (null = the service's) and
    // decodes its photo in standard size through the cache; error says why
    // when either fails or the cancel flag is seen.
    AnalysisInput analysisInput(const RenderRequest &request, pk::catalog::Catalog *catalog,
                                CancelFlag cancel)
    {
        AnalysisInput input;
        input.request = request;
        input.resolved = resolve(input.request, catalog, &input.error);
        if (!input.resolved)
            return input;
        input.decoded = q->decode(input.request.filePath, PreviewSize::Standard, QSize(), cancel, true);
        if (!input.decoded.error.isEmpty())
            input.error = input.decoded.error;
        else if (input.decoded.image.isNull())
            input.error = tr("%1 could not be decoded.").arg(fileNameOf(input.request.filePath));
        else if (pk::image::isCancelled(cancel))
            input.error = tr("Cancelled.");
        return input;
    }

    // On the service's thread: unregisters the job and reports its end.
    void finishJob(const std::shared_ptr<RenderJob> &job, const RenderResult &result, bool emitAfterClosing)
    {
        {
            QMutexLocker lock(&jobMutex);
            jobs.remove(job->id);
            // The tag is removed only while it still names this job. If job 8 replaced job 7, the
            // end of job 7 must leave the tag with job 8.
            const auto tag = tags.constFind(job->request.tag);
            if (!job->request.tag.isEmpty() && tag != tags.constEnd() && tag.value() == job->id)
                tags.erase(tag);
            if (jobs.isEmpty())
                idleTimer->start();
        }
        // Past the locked block, because a slot may call request or cancel, which take jobMutex
        // again.
        if (closing.load() && !emitAfterClosing)
            return;
        // A job cancelled after its picture was finished still counts as dropped, so a superseded
        // picture does not arrive late.
        if (job->cancelled.load())
            Q_EMIT q->renderDropped(job->id, job->request.tag);
        else
            Q_EMIT q->renderFinished(result);
    }

    // Runs on a pool thread. A job cancelled while queued skips its render but is still reported,
    // so that finishJob removes it from the table.
    void runJob(const std::shared_ptr<RenderJob> &job)
    {
        RenderResult result;
        if (!job->cancelled.load() && !closing.load()) {
            const auto preliminary = [this, job](const RenderResult &early) {
                RenderResult withId = early;
                withId.jobId = job->id;
                // Queued before the final report, so it arrives first. The flags are tested again
                // on the service's thread, as the job may be cancelled between posting and
                // delivery.
                QMetaObject::invokeMethod(q, [this, job, withId] {
                    if (!job->cancelled.load() && !closing.load())
                        Q_EMIT q->renderFinished(withId);
                }, Qt::QueuedConnection);
            };
            result = renderResolved(job->request, &job->cancelled, nullptr, preliminary);
        }
        result.jobId = job->id;
        if (!closing.load()) {
            QMetaObject::invokeMethod(q, [this, job, result] { finishJob(job, result, false); },
                                      Qt::QueuedConnection);
        }
    }
};

RenderService::RenderService(pk::catalog::Catalog *catalog, QObject *parent)
    : QObject(parent)
    , d(std::make_unique<RenderServicePrivate>())
{
    // Lets results travel through queued signal connections.
    qRegisterMetaType<pk::services::RenderResult>();
    d->q = this;
    d->catalog = catalog;
    // Half the processor's threads, between 2 and 4: 4 threads give 2, 6 give 3, and 8 or more
    // give 4.
    d->pool.setMaxThreadCount(std::clamp(QThread::idealThreadCount() / 2, 2, 4));
    // A child, so that it lives on the service's thread.
    d->idleTimer = new QTimer(this);
    d->idleTimer->setSingleShot(true);
    d->idleTimer->setInterval(2000);
    // request does not stop the timer, so jobs may have arrived since it was started; then the
    // blocks are kept for them.
    connect(d->idleTimer, &QTimer::timeout, this, [p = d.get()] {
        QMutexLocker lock(&p->jobMutex);
        if (p->jobs.isEmpty())
            pk::image::BlockPool::instance().trim();
    });
}

RenderService::~RenderService()
{
    // Tasks in the pool use the private object by plain pointer, so they must have ended before it
    // is destroyed.
    shutdown();
}

// Returns at once with the job's id. A request that cannot be resolved gets an id too, and its
// error arrives through renderFinished like any other result.
quint64 RenderService::request(const RenderRequest &request)
{
    if (d->closing.load())
        return 0;
    auto job = std::make_shared<RenderJob>();
    job->id = d->nextJobId.fetch_add(1);
    job->request = request;
    QString error;
    // Done on the caller's thread, so the pool's threads have no need of the service's catalog.
    const bool resolved = d->resolve(job->request, nullptr, &error);
    {
        QMutexLocker lock(&d->jobMutex);
        if (!job->request.tag.isEmpty()) {
            const auto older = d->tags.constFind(job->request.tag);
            // The older job is just flagged here; it leaves the table and is reported as dropped
            // when its own end is handled. This happens even if the new request could not be
            // resolved.
            if (older != d->tags.constEnd()) {
                const auto olderJob = d->jobs.constFind(older.value());
                if (olderJob != d->jobs.constEnd())
                    olderJob.value()->cancelled.store(true);
            }
            d->tags.insert(job->request.tag, job->id);
        }
        // Registered before the task starts, so its end finds it in the table.
        d->jobs.insert(job->id, job);
    }
    if (resolved) {
        RenderServicePrivate *p = d.get();
        d->pool.start([p, job] { p->runJob(job); }, request.priority);
    } else {
        RenderResult result;
        result.jobId = job->id;
        result.tag = job->request.tag;
        result.photo = job->request.photo;
        result.error = error;
        RenderServicePrivate *p = d.get();
        // Queued rather than emitted here, so a caller on the service's thread has the id before
        // the signal comes. Passing true lets the error out even if closing has begun since.
        QMetaObject::invokeMethod(this, [p, job, result] { p->finishJob(job, result, true); },
                                  Qt::QueuedConnection);
    }
    return job->id;
}

// Renders on the calling thread, outside the pool and the job table: the tag supersedes nothing,
// jobId stays 0 and no quick picture is made. The decode cache is shared with the jobs.
RenderResult RenderService::render(const RenderRequest &request, pk::catalog::Catalog *catalog,
                                   CancelFlag cancel)
{
    RenderRequest resolved = request;
    QString error;
    if (!d->resolve(resolved, catalog, &error)) {
        RenderResult result;
        result.tag = request.tag;
        result.photo = request.photo;
        result.error = error;
        return result;
    }
    return d->renderResolved(resolved, cancel, nullptr, nullptr);
}

ImageBuffer RenderService::loadImage(const RenderRequest &request, pk::catalog::Catalog *catalog,
                                     QString *error, CancelFlag cancel, QSize *outputSize,
                                     bool *fromEmbeddedPreview)
{
    RenderRequest resolved = request;
    QString text;
    ImageBuffer buffer;
    // outputSize and fromEmbeddedPreview are written only once the request is resolved; before
    // that they keep the caller's values.
    if (d->resolve(resolved, catalog, &text)) {
        const RenderResult result = d->renderResolved(resolved, cancel, &buffer, nullptr);
        text = result.error;
        if (outputSize)
            *outputSize = result.outputSize;
        if (fromEmbeddedPreview)
            *fromEmbeddedPreview = result.fromEmbeddedPreview;
    }
    if (error)
        *error = text;
    return text.isEmpty() ? buffer : ImageBuffer();
}

// Full and Standard decodes go through the cache, and callers asking for the same key at once
// share one decode where it can be cached. Thumbnails use what the cache holds but are neither
// stored nor shared.
DecodedPhoto RenderService::decode(const QString &path, PreviewSize mode, const QSize &size, CancelFlag cancel,
                                   bool cache, bool sharesReadBudget)
{
    const QString fullKey = d->cacheKey(path, PreviewSize::Full);
    const QString previewKey = d->cacheKey(path, PreviewSize::Standard);

    if (mode == PreviewSize::Thumbnail) {
        {
            QMutexLocker lock(&d->cacheMutex);
            // The standard decode is tried first as the smaller one to develop from. Either may be
            // larger than size asks for, so the caller must not rely on that bound.
            std::shared_ptr<CacheEntry> entry = d->hit(previewKey);
            if (!entry)
                entry = d->hit(fullKey);
            if (entry)
                return entry->decoded;
        }
        return d->fileDecode(path, mode, size, cancel, {}, false, {}, sharesReadBudget);
    }

    const QString &key = mode == PreviewSize::Full ? fullKey : previewKey;
    std::shared_ptr<PendingDecode> mine;
    std::shared_ptr<CacheEntry> fullEntry;
    {
        QMutexLocker lock(&d->cacheMutex);
        // After a wait the cache is looked up again. If the other decode failed or was not to be
        // cached, there is neither an entry nor a pending one, and this caller decodes for itself.
        for (;;) {
            if (const auto entry = d->hit(key))
                return entry->decoded;
            const auto waiting = d->pending.constFind(key);
            if (waiting == d->pending.constEnd())
                break;
            const std::shared_ptr<PendingDecode> other = waiting.value();
            while (!other->done) {
                // Waiting releases cacheMutex. Setting a cancel flag wakes nobody, so the wait
                // ends every 20 ms to look at it.
                other->condition.wait(&d->cacheMutex, 20);
                if (pk::image::isCancelled(cancel) || d->closing.load()) {
                    DecodedPhoto cancelled;
                    cancelled.error = tr("Cancelled.");
                    return cancelled;
                }
            }
        }
        if (mode == PreviewSize::Standard)
            fullEntry = d->hit(fullKey);
        mine = std::make_shared<PendingDecode>();
        // Claimed under the same lock as the failed lookup, so two callers cannot both take the
        // key. From here each path must reach the end of the method, or the waiters are left
        // behind.
        d->pending.insert(key, mine);
    }

    DecodedPhoto result;
    // A full decode in the cache is shrunk instead of reading the file again; the scale has to
    // follow the smaller image.
    if (fullEntry) {
        result = fullEntry->decoded;
        result.image = fitInto(result.image, d->previewEdge);
        result.scale = scaleOf(result.image.size(), result.fullSize);
    } else {
        result = d->fileDecode(path, mode, size, cancel, {}, false, {}, sharesReadBudget);
    }

    QMutexLocker lock(&d->cacheMutex);
    // Stored before the pending entry is removed and under one lock, so woken callers find the
    // result at once. Errors are not stored, which lets a later call try again.
    if (result.error.isEmpty() && !result.image.isNull() && cache)
        d->insert(key, result);
    d->pending.remove(key);
    mine->done = true;
    mine->condition.wakeAll();
    return result;
}

// A full decode in the cache is returned as it is, without shrinkTo, so the caller must be ready
// for an unshrunk image. A fresh decode is not put into the cache.
DecodedPhoto RenderService::decodeShrunk(
    const QString &path, const std::function<QSize(const QSize &, const pk::develop::SourceFacts &)> &shrinkTo,
    CancelFlag cancel, bool deferShrink, const std::function<QSize(const QSize &)> &targetSizeFor)
{
    {
        QMutexLocker lock(&d->cacheMutex);
        if (const auto entry = d->hit(d->cacheKey(path, PreviewSize::Full)))
            return entry->decoded;
    }
    return d->fileDecode(path, PreviewSize::Full, QSize(), cancel, shrinkTo, deferShrink, targetSizeFor);
}

bool RenderService::isCached(const QString &path, PreviewSize mode)
{
    const QString key = d->cacheKey(path, mode);
    QMutexLocker lock(&d->cacheMutex);
    // The question counts as a use and renews the entry's stamp. Thumbnail asks about the standard
    // decode, whose key it shares.
    return d->hit(key) != nullptr;
}

void RenderService::evictFile(const QString &path)
{
    // Matches both decode sizes and entries of earlier versions of the file. The closing bar keeps
    // a path from matching longer ones that begin with it, as a.jpg would a.jpg2.
    const QString prefix = QFileInfo(path).absoluteFilePath() + QLatin1Char('|');
    // Before cacheMutex is taken, though the other order would be allowed too; no stage inputs of
    // the file may outlive its decode.
    d->dropStreams();
    QMutexLocker lock(&d->cacheMutex);
    for (auto it = d->cache.begin(); it != d->cache.end();) {
        if (it.key().startsWith(prefix, Qt::CaseSensitive)) {
            d->cacheBytes -= it.value()->bytes;
            // erase returns the next entry, so the iterator moves on by itself only in the other
            // branch.
            it = d->cache.erase(it);
        } else {
            ++it;
        }
    }
}

void RenderService::setCacheLimit(qint64 bytes)
{
    d->dropStreams();
    QMutexLocker lock(&d->cacheMutex);
    // Zero or a negative limit empties the cache and keeps later images from being stored.
    d->cacheLimit = bytes < 1 ? 0 : bytes;
    // Unlike insert, this protects no entry, so even the last one may go.
    while (d->cacheBytes > d->cacheLimit && !d->cache.isEmpty())
        d->evictOldest(QString());
    lock.unlock();
    // Memory is being given back: so are the freed blocks kept for reuse.
    pk::image::BlockPool::instance().trim();
}

void RenderService::setThreadCount(int count)
{
    // Counts below 1 are raised to 1, so queued jobs can still run.
    d->pool.setMaxThreadCount(count < 2 ? 1 : count);
}

// Sets the flag and returns without waiting. The job ends at its next check and is then reported
// as dropped; an unknown or finished id is ignored.
void RenderService::cancel(quint64 jobId)
{
    QMutexLocker lock(&d->jobMutex);
    const auto job = d->jobs.constFind(jobId);
    if (job != d->jobs.constEnd())
        job.value()->cancelled.store(true);
}

// Reaching the newest job is enough, as older ones of the tag were cancelled when it replaced
// them. An empty tag is never registered and so cancels nothing.
void RenderService::cancelTag(const QString &tag)
{
    QMutexLocker lock(&d->jobMutex);
    const auto id = d->tags.constFind(tag);
    if (id == d->tags.constEnd())
        return;
    const auto job = d->jobs.constFind(id.value());
    if (job != d->jobs.constEnd())
        job.value()->cancelled.store(true);
}

// Synchronous renders are not in the table and go on until their own flag is set.
void RenderService::cancelAll()
{
    QMutexLocker lock(&d->jobMutex);
    for (const auto &job : std::as_const(d->jobs))
        job->cancelled.store(true);
}

namespace {

// Hands an analysis's error text to the caller's destination.
void report(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

} // namespace

// On failure the settings come back unchanged: the caller's own, or plain defaults if it gave
// none, when the request cannot be resolved, and the resolved ones when the decode fails.
DevelopSettings RenderService::autoTone(const RenderRequest &request, pk::catalog::Catalog *catalog,
                                        QString *error)
{
    const auto input = d->analysisInput(request, catalog, nullptr);
    report(error, input.error);
    if (!input.resolved)
        return request.settings ? *request.settings : DevelopSettings();
    if (!input.error.isEmpty())
        return *input.request.settings;
    return pk::develop::autoTone(input.decoded.image, input.decoded.facts(), *input.request.settings);
}

// Returns eight zeros on failure, so error has to be read to tell that from a measured mix.
std::array<double, 8> RenderService::autoBlackAndWhite(const RenderRequest &request, pk::catalog::Catalog *catalog,
                                                       CancelFlag cancel, QString *error)
{
    const auto input = d->analysisInput(request, catalog, cancel);
    report(error, input.error);
    if (!input.error.isEmpty())
        return {};
    return pk::develop::autoBlackWhiteMix(input.decoded.image);
}

std::pair<double, double> RenderService::estimateWhiteBalance(const RenderRequest &request,
                                                              pk::catalog::Catalog *catalog, QString *error)
{
    const auto input = d->analysisInput(request, catalog, nullptr);
    report(error, input.error);
    // The fallback of 5500 and 0 looks like a measured value; error tells them apart.
    if (!input.error.isEmpty())
        return {5500.0, 0.0};
    const pk::develop::WhiteBalanceValue wb = pk::develop::autoWhiteBalance(input.decoded.image,
                                                                            input.decoded.facts());
    return {wb.temperature, wb.tint};
}

// Works like estimateWhiteBalance, with the same fallback, but measures at point and can be
// cancelled.
std::pair<double, double> RenderService::whiteBalanceAt(const RenderRequest &request, const QPointF &point,
                                                        pk::catalog::Catalog *catalog, CancelFlag cancel,
                                                        QString *error)
{
    const auto input = d->analysisInput(request, catalog, cancel);
    report(error, input.error);
    if (!input.error.isEmpty())
        return {5500.0, 0.0};
    const pk::develop::WhiteBalanceValue wb = pk::develop::pickWhiteBalance(input.decoded.image,
                                                                            input.decoded.facts(), point);
    return {wb.temperature, wb.tint};
}

// The order matters: closing refuses new requests and frees callers waiting in decode, the flags
// shorten running renders, and the wait ends before the stage inputs are dropped. Calling it again
// is harmless, as the destructor does; it belongs on the service's thread because it stops the
// timer.
void RenderService::shutdown()
{
    d->closing.store(true);
    {
        QMutexLocker lock(&d->jobMutex);
        for (const auto &job : std::as_const(d->jobs))
            job->cancelled.store(true);
    }
    // Takes out tasks that have not started; these jobs get no final signal.
    d->pool.clear();
    d->pool.waitForDone(-1);
    d->dropStreams();
    d->idleTimer->stop();
    pk::image::BlockPool::instance().trim();
}

// Replaced without a lock while pool threads may read it, so this belongs before the first
// request.
void RenderService::setDecoder(Decoder decoder)
{
    d->decoder = std::move(decoder);
}

// Like setDecoder, to be called before renders are running.
void RenderService::setEmbeddedLoader(EmbeddedLoader loader)
{
    d->embeddedLoader = std::move(loader);
}

// The charged size of the stored decodes, not the memory of renders in progress or of kept stage
// inputs.
qint64 RenderService::cacheBytes() const
{
    QMutexLocker lock(&d->cacheMutex);
    return d->cacheBytes;
}

qint64 RenderService::cacheLimit() const
{
    QMutexLocker lock(&d->cacheMutex);
    return d->cacheLimit;
}

int RenderService::threadCount() const
{
    return d->pool.maxThreadCount();
}

} // namespace pk::services
