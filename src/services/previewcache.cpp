// The preview cache's lookups (memory, disk, render), its worker jobs on two
// pools, the batch task, and the file tree's maintenance (expiry, orphans).

#include "services/previewcache.h"

#include "catalog/catalog.h"
#include "catalog/photorecord.h"
#include "develop/settings/developsettings.h"
#include "imageio/decode.h"
#include "platform/fileaccess.h"
#include "services/readbudget.h"
#include "services/renderservice.h"

#include <QCache>
#include <QCryptographicHash>
#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QMutex>
#include <QPointer>
#include <QScopeGuard>
#include <QSet>
#include <QThreadPool>
#include <QWaitCondition>

#include <algorithm>
#include <atomic>
#include <climits>

namespace pk::services {

using pk::catalog::PhotoId;
using pk::catalog::PhotoIds;
using pk::catalog::PhotoRecord;

namespace {

// Serves photo thumbnails and previews from memory, from JPEG files below the root folder, or by
// rendering. Requests arrive on the cache's thread, which takes a snapshot of the photo as a
// PreviewJob and queues it; workers read, render and save, then post results back, so the
// in-memory cache and the signals stay on that thread. Two counters guard against stale work: a
// photo's generation drops late results in memory, and its file epoch removes late files on disk.
// shutdown must end all jobs before the private object goes, since they hold plain pointers to it.
constexpr int kThumbnailEdge = 320;

// The letter ends the file name, and expire and keptPicture search by it, so changing one would
// orphan the files already stored.
QChar sizeLetter(PreviewSize size)
{
    switch (size) {
    case PreviewSize::Thumbnail: return QLatin1Char('t');
    case PreviewSize::Standard: return QLatin1Char('s');
    case PreviewSize::Full: return QLatin1Char('f');
    }
    return QLatin1Char('s');
}

// Only ASCII letters and digits survive, so a digest can never add a folder
// step or a separator to a file name.
QString keyFromDigest(const QString &digest)
{
    // Keeps at most 40 characters: "ab-12_c" becomes "ab12c". Losing the underscore matters as
    // well, since pruneOrphans splits file names at it and expects three parts. A digest with
    // nothing usable gives "default".
    QString key;
    for (QChar c : digest) {
        const ushort u = c.unicode();
        if (u < 128 && ((u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z')))
            key.append(c);
        if (key.size() == 40)
            break;
    }
    return key.isEmpty() ? QStringLiteral("default") : key;
}

// Spreads photos over up to 256 x 256 folders by the first two bytes of the SHA-1 of the decimal
// id; id 1 lands in "35/6a". The folder depends on the id alone, so a photo's pictures under
// different keys lie together and can be found by one listing.
QString shardFolder(const QString &root, PhotoId id)
{
    const QByteArray hex =
        QCryptographicHash::hash(QByteArray::number(id), QCryptographicHash::Sha1).toHex();
    return root + QLatin1Char('/') + QString::fromLatin1(hex.left(2)) + QLatin1Char('/')
        + QString::fromLatin1(hex.mid(2, 2));
}

// For id 1, key "ab12" and the standard size this gives "<root>/35/6a/1_ab12_s.jpg". The key comes
// from the settings digest, so changed settings lead to another name and the old file is no longer
// hit.
QString previewPath(const QString &root, PhotoId id, const QString &key, PreviewSize size)
{
    return shardFolder(root, id) + QLatin1Char('/') + QString::number(id) + QLatin1Char('_') + key
        + QLatin1Char('_') + sizeLetter(size) + QStringLiteral(".jpg");
}

// The cached picture, or null; an unreadable file is deleted so that it is
// made again.
QImage readCached(const QString &path)
{
    if (!QFileInfo::exists(path))
        return {};
    QImageReader reader(path);
    QImage image = reader.read();
    if (image.isNull())
        QFile::remove(path);
    return image;
}

// The newest stored picture of that size of the photo under any key. For a
// photo whose file is gone these are its last good pictures, also when its
// settings changed since they were made.
QImage keptPicture(const QString &root, PhotoId id, PreviewSize size)
{
    if (root.isEmpty())
        return {};
    const QDir folder(shardFolder(root, id));
    const QString pattern = QString::number(id) + QStringLiteral("_*_") + sizeLetter(size) + QStringLiteral(".jpg");
    // QDir::Time lists the newest first. readCached deletes a file it cannot decode, and the loop
    // goes on to the next older one.
    for (const QString &name : folder.entryList({pattern}, QDir::Files, QDir::Time)) {
        const QImage image = readCached(folder.filePath(name));
        if (!image.isNull())
            return image;
    }
    return {};
}

// Shrinks but never enlarges: 2560 x 1920 becomes 320 x 240, while a 200 x 100 picture stays as it
// is. A null image has no width or height and passes through, so callers may hand one in.
QImage fitThumbnail(const QImage &image)
{
    if (image.width() > kThumbnailEdge || image.height() > kThumbnailEdge)
        return image.scaled(kThumbnailEdge, kThumbnailEdge, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

// still: whether the photo's files are still wanted once written; a file
// written while its photo's files were being deleted is removed again.
template<typename Still>
void savePreview(const QString &root, PhotoId id, const QString &key, PreviewSize size, const QImage &image,
                 int quality, Still still)
{
    if (image.isNull() || root.isEmpty())
        return;
    const QString folder = shardFolder(root, id);
    QDir dir;
    // Success is judged by the folder being there and not by mkpath's answer, so a folder that
    // another job made in the meantime counts too.
    for (int attempt = 0; attempt < 3 && !QFileInfo(folder).isDir(); ++attempt)
        dir.mkpath(folder);
    if (!QFileInfo(folder).isDir())
        return;
    const QString name = previewPath(root, id, key, size);
    const QString pattern = QString::number(id) + QStringLiteral("_*_") + sizeLetter(size) + QStringLiteral(".jpg");
    // Keeps one file per photo and size: pictures of the same size under other keys are removed,
    // while those of other sizes do not match the pattern.
    const QStringList older = QDir(folder).entryList({pattern}, QDir::Files);
    for (const QString &other : older) {
        const QString path = folder + QLatin1Char('/') + other;
        if (path != name)
            QFile::remove(path);
    }
    // Encoded first and written whole: a full disk fails the write instead
    // of leaving an empty or cut-off preview under the name.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "JPG", quality))
        return;
    buffer.close();
    // The epoch is checked after the write, and deleteFiles raises it before listing files. So
    // either the listing sees this file, or the check sees the new epoch and removes it; checking
    // before the write would leave a gap between the two.
    if (pk::platform::writeFileAtomically(name, bytes) && !still())
        QFile::remove(name);
}

} // namespace

// All a worker needs to know about one photo, copied on the cache's thread so that the job does
// not go back to the catalog.
struct PreviewJob
{
    PhotoId id = 0;
    QString filePath;
    bool isRaw = false;
    bool hasAdjustments = false;
    QString key;
    pk::develop::DevelopSettings settings;
    // The photo's file epoch when the job was queued.
    quint64 fileEpoch = 0;
    // The catalog marks the photo's file missing: the file is read first,
    // and only when that fails do the stored pictures stand in for it.
    bool missing = false;
};

// One batch task, shared by its jobs. done counts the jobs that ended, rendered or not, and the
// one that brings it to total closes the task.
struct Build
{
    quint64 taskId = 0;
    int total = 0;
    std::atomic_int done{0};
    std::shared_ptr<std::atomic_bool> cancel;
};

// What the cache shares with its running jobs; outlives the cache while a job
// holds it.
struct Shared
{
    QString root;
    // Atomic because the setters write these two on the cache's thread while workers read them.
    std::atomic_int jpegQuality{85};
    std::atomic_int standardEdge{2560};
    std::atomic_bool closing{false};
    QMutex mutex;
    QList<std::shared_ptr<Build>> builds;
    // Per photo, raised before its files are deleted, so that a job still
    // running for the old file does not leave its picture behind.
    mutable QMutex epochMutex;
    // A photo without an entry is at epoch 0. Entries are raised and never removed, so an old job
    // cannot meet its own number again.
    QHash<PhotoId, quint64> fileEpochs;
    // Thumbnail jobs queued or running: what the grid shows now. A batch job
    // starts only when there is none, so the cells on screen are filled
    // first and a batch of previews never keeps the cores from them.
    QMutex thumbnailMutex;
    QWaitCondition thumbnailsDone;
    int thumbnailJobs = 0;

    void thumbnailQueued()
    {
        QMutexLocker lock(&thumbnailMutex);
        ++thumbnailJobs;
    }

    void thumbnailEnded()
    {
        QMutexLocker lock(&thumbnailMutex);
        // Batch jobs are woken when the count reaches zero, not after each thumbnail.
        if (--thumbnailJobs <= 0) {
            thumbnailJobs = 0;
            thumbnailsDone.wakeAll();
        }
    }

    // Waits while thumbnail jobs are queued or running; the cache closing or
    // the batch being cancelled ends the wait (seen within 50 ms).
    void awaitThumbnails(CancelFlag cancel)
    {
        // wait releases the mutex while it sleeps, so thumbnailEnded can get in. The time limit is
        // needed because neither closing nor the cancel flag wakes the condition; the loop has to
        // look at them itself.
        QMutexLocker lock(&thumbnailMutex);
        while (thumbnailJobs > 0 && !closing.load() && !pk::image::isCancelled(cancel))
            thumbnailsDone.wait(&thumbnailMutex, 50);
    }

    quint64 fileEpoch(PhotoId id) const
    {
        QMutexLocker lock(&epochMutex);
        return fileEpochs.value(id, 0);
    }

    // Uses the epoch stored in the job as the condition: files deleted since the job was queued
    // make the two numbers differ.
    void save(const PreviewJob &job, PreviewSize size, const QImage &image) const
    {
        savePreview(root, job.id, job.key, size, image, jpegQuality.load(),
                    [this, &job] { return fileEpoch(job.id) == job.fileEpoch; });
    }
};

class PreviewCachePrivate
{
public:
    PreviewCache *q = nullptr;
    pk::catalog::Catalog *catalog = nullptr;
    RenderService *renderer = nullptr;
    TaskManager *tasks = nullptr;
    QString root;
    int standardEdge = 2560;
    std::shared_ptr<Shared> shared = std::make_shared<Shared>();
    QThreadPool thumbnailPool;
    QThreadPool previewPool;
    // Costs are in KiB (see putThumbnail), so the limit is 384 MiB. A 320 x 240 picture with 4
    // bytes a pixel costs 300, which leaves room for about 1310 of them.
    QCache<PhotoId, QImage> thumbnails{393216};
    // Photos with a thumbnail job under way. A view may ask at each repaint, and this set keeps
    // that from queueing the same job again.
    QSet<PhotoId> requestedThumbnails;
    QSet<qint64> pendingPreviews;
    // Raised when a photo's pictures become invalid. A job carries the number it started with, and
    // a result with an older number is dropped.
    QHash<PhotoId, int> generations;
    // Grows with each queued thumbnail, and QThreadPool starts higher priorities first, so the
    // cells asked for last, usually those now on screen, come before the ones scrolled past.
    int thumbnailPriority = 0;

    bool closing() const { return shared->closing.load(); }
    int generation(PhotoId id) const { return generations.value(id, 0); }
    void raiseGeneration(PhotoId id) { generations[id] = generation(id) + 1; }
    // Packs photo and size into one number: photo 10 takes the keys from 40 to 43. This holds
    // while the enum's values stay within 0 to 3.
    static qint64 pendingKey(PhotoId id, PreviewSize size) { return id * 4 + static_cast<int>(size); }

    // Call on the cache's thread. The epoch is taken here, when the job is made, so that a later
    // deletion of the files is noticed.
    PreviewJob jobFor(const PhotoRecord &record) const
    {
        PreviewJob job;
        job.fileEpoch = shared->fileEpoch(record.id);
        job.id = record.id;
        job.filePath = record.filePath();
        job.isRaw = record.isRaw;
        job.hasAdjustments = record.hasAdjustments;
        job.key = keyFromDigest(record.settingsDigest);
        job.settings = pk::develop::loadStoredSettings(record.developSettings, record.isRaw);
        job.missing = record.missing;
        return job;
    }

    static RenderRequest renderRequestFor(const PreviewJob &job, PreviewSize size, const QSize &target)
    {
        RenderRequest request;
        request.photo = job.id;
        request.filePath = job.filePath;
        request.settings = job.settings;
        request.previewSize = size;
        request.targetSize = target;
        request.withHistogram = false;
        request.allowPreliminary = false;
        request.cacheDecode = false;
        request.sharesReadBudget = true;
        return request;
    }

    // Runs on the cache's thread once the event loop gets to it; dropped with
    // the cache when it is gone.
    template<typename F>
    void post(F &&work)
    {
        QMetaObject::invokeMethod(q, std::forward<F>(work), Qt::QueuedConnection);
    }

    void putThumbnail(PhotoId id, const QImage &image)
    {
        // At least 1, so that tiny images still count towards the limit, and capped to fit the
        // cache's int cost.
        const qint64 kib = std::max<qint64>(1, image.sizeInBytes() / 1024);
        thumbnails.insert(id, new QImage(image), static_cast<int>(std::min<qint64>(kib, INT_MAX)));
    }

    // Hands a worker's picture to the cache's thread. final says that no better picture will
    // follow: the request mark is then lifted, even for a null image, so the photo may be asked
    // for again. A first, provisional picture leaves the mark in place.
    void deliverThumbnail(PhotoId id, int gen, const QImage &image, bool final)
    {
        post([this, id, gen, image, final] {
            // Tested before the mark is touched: after an invalidation the mark may belong to a
            // newer request, which an old job must not clear.
            if (generation(id) != gen || closing())
                return;
            if (final)
                requestedThumbnails.remove(id);
            if (image.isNull())
                return;
            putThumbnail(id, image);
            Q_EMIT q->thumbnailReady(id, image);
        });
    }

    // Replaces a thumbnail that is in memory and does nothing for others. A batch over thousands
    // of photos therefore does not push the visible ones out of the cache.
    void refreshThumbnail(PhotoId id, int gen, const QImage &image)
    {
        post([this, id, gen, image] {
            if (generation(id) != gen || closing() || !thumbnails.contains(id))
                return;
            putThumbnail(id, image);
            Q_EMIT q->thumbnailReady(id, image);
        });
    }

    // Tells, on the cache's thread, that the file of a photo marked missing
    // was read.
    void missingFileRead(PhotoId id)
    {
        post([this, id] {
            if (!closing())
                Q_EMIT q->missingFileRead(id);
        });
    }

    QImage storedThumbnail(const PreviewJob &job, bool anyKey) const;
    void queueThumbnail(const PhotoRecord &record);
    void runThumbnailJob(const PreviewJob &job, int gen);
    void runPreviewJob(const PreviewJob &job, PreviewSize size, int gen);
    void runBatchJob(const PreviewJob &job, const std::shared_ptr<Build> &build, PreviewSize size, int gen);
    void deleteFiles(PhotoId id);

    // The photos of ids that the catalog does not mark missing.
    PhotoIds notMissing(const PhotoIds &ids) const
    {
        QSet<PhotoId> missing;
        for (const PhotoRecord &record : catalog->photos(ids)) {
            if (record.id != 0 && record.missing)
                missing.insert(record.id);
        }
        // The common case gives the list back unchanged. Ids the catalog does not return are not
        // counted as missing either and stay in the result.
        if (missing.isEmpty())
            return ids;
        PhotoIds rest;
        for (PhotoId id : ids) {
            if (!missing.contains(id))
                rest.append(id);
        }
        return rest;
    }
};

void PreviewCachePrivate::queueThumbnail(const PhotoRecord &record)
{
    // Marked before the job starts, so a second request in the meantime finds it.
    requestedThumbnails.insert(record.id);
    const int gen = generation(record.id);
    thumbnailPriority = thumbnailPriority == INT_MAX ? 0 : thumbnailPriority + 1;
    const PreviewJob job = jobFor(record);
    // Counted before the pool gets the job, or a batch job could start in between. Each count is
    // matched by thumbnailEnded when the job runs; shutdown resets it for jobs that never did.
    shared->thumbnailQueued();
    thumbnailPool.start([this, job, gen] { runThumbnailJob(job, gen); }, thumbnailPriority);
}

// The thumbnail file of the job's key, else one made from its standard
// preview file; with anyKey then the newest of any key.
QImage PreviewCachePrivate::storedThumbnail(const PreviewJob &job, bool anyKey) const
{
    const std::shared_ptr<Shared> s = shared;
    QImage image = readCached(previewPath(s->root, job.id, job.key, PreviewSize::Thumbnail));
    if (image.isNull()) {
        const QImage standard = readCached(previewPath(s->root, job.id, job.key, PreviewSize::Standard));
        if (!standard.isNull()) {
            image = fitThumbnail(standard);
            // Saved under the same key, so the next lookup reads the small file directly.
            s->save(job, PreviewSize::Thumbnail, image);
        }
    }
    if (image.isNull() && anyKey)
        image = keptPicture(s->root, job.id, PreviewSize::Thumbnail);
    if (image.isNull() && anyKey)
        image = fitThumbnail(keptPicture(s->root, job.id, PreviewSize::Standard));
    return image;
}

// Works from the cheapest source to the dearest: stored file, picture embedded in the photo file,
// full render. Each way out after the closing check ends in a final delivery, because without one
// the photo would stay marked as requested.
void PreviewCachePrivate::runThumbnailJob(const PreviewJob &job, int gen)
{
    const std::shared_ptr<Shared> s = shared;
    // However the job ends, the batch jobs waiting for the grid may go on.
    const auto ended = qScopeGuard([&s] { s->thumbnailEnded(); });
    // A photo marked missing skips its stored picture at first, because only reading the file can
    // show that it is back.
    const QImage image = job.missing ? QImage() : storedThumbnail(job, false);
    if (!image.isNull()) {
        deliverThumbnail(job.id, gen, image, true);
        return;
    }
    if (s->closing.load())
        return;

    QImage embedded =
        fitThumbnail(loadSharedThumbnail(job.filePath, QSize(kThumbnailEdge, kThumbnailEdge), &s->closing));
    if (!embedded.isNull() && job.missing)
        missingFileRead(job.id);
    // For a photo that is neither raw nor adjusted the embedded picture already shows the final
    // look, so no render is needed. Otherwise it is shown in the meantime and the render below
    // replaces it.
    if (!embedded.isNull() && !job.isRaw && !job.hasAdjustments) {
        s->save(job, PreviewSize::Thumbnail, embedded);
        deliverThumbnail(job.id, gen, embedded, true);
        return;
    }
    if (!embedded.isNull())
        deliverThumbnail(job.id, gen, embedded, false);
    const RenderResult result =
        renderer->render(renderRequestFor(job, PreviewSize::Thumbnail, QSize(kThumbnailEdge, kThumbnailEdge)),
                         nullptr, &s->closing);
    // A result that merely repeats the embedded preview does not show the photo's settings. Saved
    // under their key, it would later be taken for a finished rendering.
    if (result.isValid() && !result.fromEmbeddedPreview)
        s->save(job, PreviewSize::Thumbnail, result.image);
    // Both ways of reading the file failed, so pictures made with earlier settings are accepted
    // now as well.
    if (embedded.isNull() && result.image.isNull() && job.missing) {
        // The file is still gone: its stored thumbnail stays in its place.
        const QImage kept = storedThumbnail(job, true);
        if (!kept.isNull()) {
            deliverThumbnail(job.id, gen, kept, true);
            return;
        }
    }
    // The embedded case was reported above; this one covers a file that gave no embedded picture
    // but could be rendered.
    if (embedded.isNull() && !result.image.isNull() && job.missing)
        missingFileRead(job.id);
    // Sent even when the image is null, to lift the request mark. An embedded picture delivered
    // before then stays in memory.
    deliverThumbnail(job.id, gen, result.image, true);
    // A failed render counts as a failure only if no embedded picture was there to show.
    if (embedded.isNull() && result.image.isNull()) {
        const PhotoId id = job.id;
        const QString error = result.error;
        post([this, id, error] {
            if (!closing())
                Q_EMIT q->previewFailed(id, error);
        });
    }
}

// Answers one requestPreview call. A stored file is used if there is one; otherwise the photo is
// rendered, with the embedded picture of a raw file sent ahead as a provisional previewReady. The
// closing post reports the result or the failure.
void PreviewCachePrivate::runPreviewJob(const PreviewJob &job, PreviewSize size, int gen)
{
    const std::shared_ptr<Shared> s = shared;
    const int bound = size == PreviewSize::Thumbnail ? kThumbnailEdge : s->standardEdge.load();
    const QString path = previewPath(s->root, job.id, job.key, size);
    QImage image = job.missing ? QImage() : readCached(path);
    QString error;
    if (!image.isNull()) {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // expire goes by the modification time, so a preview in use is marked as fresh. Doing this
        // after a day at the earliest, 86400 seconds, avoids a disk write each time it is viewed.
        if (QFileInfo(path).lastModified().toUTC().secsTo(now) >= 86400) {
            QFile file(path);
            if (file.open(QIODevice::ReadWrite))
                file.setFileTime(now, QFileDevice::FileModificationTime);
        }
    } else if (!s->closing.load()) {
        if (job.isRaw && size != PreviewSize::Thumbnail && !renderer->isCached(job.filePath, size)) {
            const QImage embedded = loadSharedThumbnail(job.filePath, QSize(bound, bound), &s->closing);
            if (!embedded.isNull()) {
                const PhotoId id = job.id;
                post([this, id, gen, embedded, size] {
                    if (generation(id) == gen && !closing())
                        Q_EMIT q->previewReady(id, embedded, size, true);
                });
            }
        }
        // Full passes an empty QSize, so the request names no bound; the other sizes ask for a
        // square box.
        const QSize target = size == PreviewSize::Full ? QSize() : QSize(bound, bound);
        const RenderResult result = renderer->render(renderRequestFor(job, size, target), nullptr, &s->closing);
        image = result.image;
        error = result.error;
        if (result.isValid() && !result.fromEmbeddedPreview) {
            s->save(job, size, image);
            // The large picture is at hand, so a missing thumbnail file is made from it by
            // scaling, without a second render.
            if (size != PreviewSize::Thumbnail
                && !QFileInfo::exists(previewPath(s->root, job.id, job.key, PreviewSize::Thumbnail))) {
                const QImage thumb = fitThumbnail(image);
                s->save(job, PreviewSize::Thumbnail, thumb);
                refreshThumbnail(job.id, gen, thumb);
            }
        }
        if (job.missing && !image.isNull())
            missingFileRead(job.id);
    }
    // The path skipped above for missing photos is tried now: first the current key, then the
    // newest picture under any key.
    if (job.missing && image.isNull()) {
        // The file is still gone: its stored preview stands in for it.
        image = readCached(path);
        if (image.isNull())
            image = keptPicture(s->root, job.id, size);
    }
    const PhotoId id = job.id;
    post([this, id, gen, image, error, size] {
        pendingPreviews.remove(pendingKey(id, size));
        if (generation(id) != gen || closing())
            return;
        if (!image.isNull())
            Q_EMIT q->previewReady(id, image, size, false);
        else
            Q_EMIT q->previewFailed(id, error.isEmpty() ? PreviewCache::tr("The preview could not be made.") : error);
    });
}

// Handles one photo of a batch. Files that exist are left alone, so running a batch again costs
// little. Sizes other than Thumbnail make the Standard file and derive the thumbnail from the same
// render.
void PreviewCachePrivate::runBatchJob(const PreviewJob &job, const std::shared_ptr<Build> &build, PreviewSize size,
                                      int gen)
{
    const std::shared_ptr<Shared> s = shared;
    const CancelFlag cancel = build->cancel.get();
    // Holds this worker until the grid's thumbnails are done. The cancel flag and closing are
    // tested again afterwards, as either may have ended the wait.
    s->awaitThumbnails(cancel);
    if (!s->closing.load() && !pk::image::isCancelled(cancel)) {
        QImage thumb;
        if (size != PreviewSize::Thumbnail
            && !QFileInfo::exists(previewPath(s->root, job.id, job.key, PreviewSize::Standard))) {
            const int edge = s->standardEdge.load();
            const RenderResult result =
                renderer->render(renderRequestFor(job, PreviewSize::Standard, QSize(edge, edge)), nullptr, cancel);
            if (result.isValid() && !result.fromEmbeddedPreview) {
                s->save(job, PreviewSize::Standard, result.image);
                thumb = fitThumbnail(result.image);
                s->save(job, PreviewSize::Thumbnail, thumb);
            }
        } else if (!QFileInfo::exists(previewPath(s->root, job.id, job.key, PreviewSize::Thumbnail))) {
            const RenderResult result = renderer->render(
                renderRequestFor(job, PreviewSize::Thumbnail, QSize(kThumbnailEdge, kThumbnailEdge)), nullptr, cancel);
            if (result.isValid() && !result.fromEmbeddedPreview) {
                thumb = result.image;
                s->save(job, PreviewSize::Thumbnail, thumb);
            }
        }
        if (!thumb.isNull())
            refreshThumbnail(job.id, gen, thumb);
    }
    // Counted for cancelled jobs as well, or the total would never be reached. fetch_add returns
    // the old value, so with three jobs the results are 1, 2 and 3, and exactly one job sees the
    // last.
    const int done = build->done.fetch_add(1) + 1;
    // While closing, shutdown finishes the tasks that remain in the list.
    if (s->closing.load())
        return;
    if (done < build->total) {
        tasks->update(build->taskId, double(done) / double(build->total), QFileInfo(job.filePath).fileName());
        return;
    }
    {
        // Taken off the list before finishing, so that shutdown does not finish the same task a
        // second time.
        QMutexLocker lock(&s->mutex);
        s->builds.removeAll(build);
    }
    tasks->finish(build->taskId, pk::image::isCancelled(cancel) ? TaskState::Cancelled : TaskState::Succeeded, QString(""));
}

void PreviewCachePrivate::deleteFiles(PhotoId id)
{
    if (root.isEmpty())
        return;
    {
        QMutexLocker lock(&shared->epochMutex);
        // Must come before the listing below: a job that writes after the listing then finds a
        // changed epoch and removes its own file.
        ++shared->fileEpochs[id];
    }
    QDir folder(shardFolder(root, id));
    // Matches all sizes and keys of this photo. The underscore after the number keeps photo 1 from
    // matching the files of photo 12.
    const QStringList names = folder.entryList({QString::number(id) + QStringLiteral("_*.jpg")}, QDir::Files);
    for (const QString &name : names)
        folder.remove(name);
}

// Sets up the pools and ties the cache to the catalog's signals. Without a catalog the root stays
// empty, which makes saving, deleting and the maintenance calls return early.
PreviewCache::PreviewCache(pk::catalog::Catalog *catalog, RenderService *renderer, TaskManager *tasks,
                           QObject *parent)
    : QObject(parent), d(std::make_unique<PreviewCachePrivate>())
{
    d->q = this;
    d->catalog = catalog;
    d->renderer = renderer;
    d->tasks = tasks;
    d->root = catalog ? catalog->previewsFolder() : QString();
    d->shared->root = d->root;
    d->thumbnailPool.setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
    // One preview job per core: a job decodes and encodes on its own thread
    // (only its pixel loops spread over the cores), so a batch of previews
    // runs as fast as the cores allow only with a job on each. Preview
    // requests (priority 1) still start before every waiting batch job.
    d->previewPool.setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
    // Registers the types by name so that they can be carried through queued signal connections.
    qRegisterMetaType<PreviewSize>();
    qRegisterMetaType<pk::catalog::PhotoIds>();
    if (catalog) {
        connect(catalog, &pk::catalog::Catalog::photosChanged, this,
                [this](const PhotoIds &ids, pk::catalog::ChangeFlags what) {
                    // A changed file must never show its old picture, so its
                    // files go too; a develop change gets new file names from
                    // the new digest and leaves the old ones to pruneOrphans.
                    // A photo whose file was found missing has no file that
                    // changed: its pictures are its last good ones and stay
                    // until a file is found for it, which clears the mark.
                    if (what & pk::catalog::Change::Record)
                        invalidate(ids, true);
                    else if (what & pk::catalog::Change::File)
                        invalidate(d->notMissing(ids), true);
                    else if (what & pk::catalog::Change::Develop)
                        invalidate(ids, false);
                });
        // Clears memory and makes running jobs' results stale. The files stay on disk until
        // pruneOrphans finds that their photo is gone.
        connect(catalog, &pk::catalog::Catalog::photosRemoved, this, [this](const PhotoIds &ids) {
            for (PhotoId id : ids) {
                d->raiseGeneration(id);
                d->thumbnails.remove(id);
                d->requestedThumbnails.remove(id);
            }
        });
    }
}

// The jobs use the private object through plain pointers, so they must have ended before it is
// destroyed.
PreviewCache::~PreviewCache()
{
    shutdown();
}

// Returns at once, with a null image if the thumbnail is not in memory; thumbnailReady brings it
// later. A record with id 0 queues nothing.
QImage PreviewCache::requestThumbnail(const PhotoRecord &record)
{
    if (const QImage *cached = d->thumbnails.object(record.id))
        return *cached;
    if (!d->requestedThumbnails.contains(record.id) && record.id != 0 && !d->closing())
        d->queueThumbnail(record);
    return {};
}

// For callers without a record. The catalog is read after the memory and request checks, so
// repeated calls for a pending photo cost no query.
QImage PreviewCache::requestThumbnail(PhotoId id)
{
    if (const QImage *cached = d->thumbnails.object(id))
        return *cached;
    if (d->requestedThumbnails.contains(id) || !d->catalog || d->closing())
        return {};
    const PhotoRecord record = d->catalog->photo(id);
    if (record.id != 0)
        d->queueThumbnail(record);
    return {};
}

QImage PreviewCache::cachedThumbnail(PhotoId id) const
{
    if (const QImage *cached = d->thumbnails.object(id))
        return *cached;
    return {};
}

// Answers through previewReady or previewFailed, also when a stored file exists. A second call for
// the same photo and size while the first is pending is dropped, as the first one's signal serves
// both.
void PreviewCache::requestPreview(PhotoId id, PreviewSize size)
{
    const qint64 key = PreviewCachePrivate::pendingKey(id, size);
    if (d->pendingPreviews.contains(key) || !d->catalog || d->closing())
        return;
    const PhotoRecord record = d->catalog->photo(id);
    if (record.id == 0) {
        Q_EMIT previewFailed(id, tr("The photo is not in the catalog."));
        return;
    }
    d->pendingPreviews.insert(key);
    const int gen = d->generation(id);
    const PreviewJob job = d->jobFor(record);
    PreviewCachePrivate *p = d.get();
    d->previewPool.start([p, job, size, gen] { p->runPreviewJob(job, size, gen); }, 1);
}

// Looks for the file of the photo's present settings; a picture left over from earlier settings
// does not count.
bool PreviewCache::hasPreviewFile(PhotoId id, PreviewSize size) const
{
    if (!d->catalog || d->root.isEmpty())
        return false;
    const PhotoRecord record = d->catalog->photo(id);
    if (record.id == 0)
        return false;
    return QFileInfo::exists(previewPath(d->root, id, keyFromDigest(record.settingsDigest), size));
}

// Queues one job for each photo the catalog knows and returns without waiting. If none is known,
// the result is a default one and no task is created.
OpResult PreviewCache::buildPreviews(const PhotoIds &ids, PreviewSize size)
{
    if (!d->catalog || !d->tasks || d->closing())
        return OpResult{2, 0, tr("No catalog is open.")};
    QList<PhotoRecord> records = d->catalog->photos(ids);
    records.erase(std::remove_if(records.begin(), records.end(), [](const PhotoRecord &r) { return r.id == 0; }),
                  records.end());
    if (records.isEmpty())
        return OpResult{};
    auto build = std::make_shared<Build>();
    // Fixed before the first job starts, since jobs compare their count with it to find the last
    // one.
    build->total = static_cast<int>(records.size());
    build->taskId = d->tasks->add(tr("Building previews for %n photo(s)", nullptr, build->total), true);
    build->cancel = d->tasks->cancelFlag(build->taskId);
    {
        QMutexLocker lock(&d->shared->mutex);
        // Listed before any job is queued, because the last job takes the entry off again and
        // shutdown needs it to cancel the batch.
        d->shared->builds.append(build);
    }
    PreviewCachePrivate *p = d.get();
    for (const PhotoRecord &record : records) {
        const PreviewJob job = d->jobFor(record);
        const int gen = d->generation(record.id);
        d->previewPool.start([p, job, build, size, gen] { p->runBatchJob(job, build, size, gen); }, -1);
    }
    return OpResult{0, build->taskId, QString()};
}

// Makes the pictures in memory obsolete and, if asked, those on disk. Lifting the request and
// pending marks lets a new request start while an old job is still running; the raised generation
// keeps that job's result from being shown.
void PreviewCache::invalidate(const PhotoIds &ids, bool deleteFiles)
{
    if (d->closing())
        return;
    for (PhotoId id : ids) {
        if (deleteFiles)
            d->deleteFiles(id);
        d->raiseGeneration(id);
        d->thumbnails.remove(id);
        d->requestedThumbnails.remove(id);
        for (PreviewSize size : {PreviewSize::Thumbnail, PreviewSize::Standard, PreviewSize::Full})
            d->pendingPreviews.remove(PreviewCachePrivate::pendingKey(id, size));
    }
    // Sent after the loop, so a view that asks again inside the signal finds the marks lifted for
    // all ids.
    if (!ids.isEmpty())
        Q_EMIT thumbnailsInvalidated(ids);
}

int PreviewCache::expire(PreviewSize size, int days)
{
    if (d->root.isEmpty())
        return 0;
    // Negative days count as 0. With days below 1 the date test in the loop is skipped and all
    // files of this size go; with 30, files changed within the last 30 days stay.
    const QDateTime limit = QDateTime::currentDateTimeUtc().addDays(-std::max(days, 0));
    int count = 0;
    QDirIterator it(d->root, {QStringLiteral("*_") + sizeLetter(size) + QStringLiteral(".jpg")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (days >= 1 && it.fileInfo().lastModified().toUTC() >= limit)
            continue;
        if (QFile::remove(path))
            ++count;
    }
    if (size == PreviewSize::Thumbnail)
        d->thumbnails.clear();
    return count;
}

// Deletes preview files whose photo has left the catalog or whose key is not that of the photo's
// present settings, and returns how many went.
int PreviewCache::pruneOrphans()
{
    if (d->root.isEmpty() || !d->catalog)
        return 0;
    struct Entry
    {
        QString path;
        PhotoId id;
        QString key;
    };
    // The whole tree is listed before anything is deleted, so the iterator does not walk folders
    // that are changing.
    QList<Entry> entries;
    QDirIterator it(d->root, {QStringLiteral("*.jpg")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // "12_ab12_t.jpg" gives the parts 12, ab12 and t. Names of another shape were not written
        // by this cache and are left alone.
        const QStringList parts = it.fileInfo().completeBaseName().split(QLatin1Char('_'));
        if (parts.size() != 3 || parts[2].size() != 1)
            continue;
        bool ok = false;
        const PhotoId id = parts[0].toLongLong(&ok);
        // toLongLong also accepts a sign, as in "+12", which previewPath does not write for such
        // an id, so the digits are checked as well.
        if (!ok || parts[0].isEmpty() || !std::all_of(parts[0].begin(), parts[0].end(), [](QChar c) { return c.isDigit(); }))
            continue;
        entries.append(Entry{path, id, parts[1]});
    }
    int count = 0;
    // Asks the catalog for at most 500 photos at a time: 1200 files need three rounds, starting at
    // 0, 500 and 1000.
    for (qsizetype start = 0; start < entries.size(); start += 500) {
        const qsizetype end = std::min<qsizetype>(start + 500, entries.size());
        PhotoIds ids;
        for (qsizetype i = start; i < end; ++i)
            ids.append(entries[i].id);
        QHash<PhotoId, QString> keys;
        for (const PhotoRecord &record : d->catalog->photos(ids))
            if (record.id != 0)
                keys.insert(record.id, keyFromDigest(record.settingsDigest));
        for (qsizetype i = start; i < end; ++i) {
            const auto found = keys.constFind(entries[i].id);
            // Counts a file only when it was really removed.
            if ((found == keys.constEnd() || *found != entries[i].key) && QFile::remove(entries[i].path))
                ++count;
        }
    }
    return count;
}

void PreviewCache::setJpegQuality(int quality)
{
    // Holds the quality within 30 to 100. It applies to files written from now on; stored ones are
    // not made again.
    d->shared->jpegQuality.store(std::clamp(quality, 30, 100));
}

void PreviewCache::setStandardSize(int edge)
{
    // Not below 320, the thumbnail's edge: 200 becomes 320, while 321 stays. The edge is not part
    // of the file name, so existing previews keep the size they were made with.
    d->standardEdge = edge < 321 ? 320 : edge;
    d->shared->standardEdge.store(d->standardEdge);
}

QString PreviewCache::rootFolder() const
{
    return d->root;
}

// The order matters: closing stops new requests and tells jobs to end, the queues are emptied, the
// running jobs are awaited, and after that the remaining tasks are finished. A second call, as
// from the destructor, finds nothing left to end.
void PreviewCache::shutdown()
{
    d->shared->closing.store(true);
    {
        // The lock is released before the wait below, because the last job of a batch takes the
        // same mutex and both sides would otherwise block forever.
        QMutexLocker lock(&d->shared->mutex);
        for (const auto &build : std::as_const(d->shared->builds))
            if (build->cancel)
                build->cancel->store(true);
    }
    // Emptied before waiting, so that waitForDone covers the jobs already running and not the
    // whole backlog.
    d->thumbnailPool.clear();
    d->previewPool.clear();
    d->thumbnailPool.waitForDone(-1);
    d->previewPool.waitForDone(-1);
    {
        // The jobs dropped from the queue never ran to say so.
        QMutexLocker lock(&d->shared->thumbnailMutex);
        d->shared->thumbnailJobs = 0;
    }
    {
        // Batches with dropped jobs never reach their total, so their tasks are closed here as
        // cancelled.
        QMutexLocker lock(&d->shared->mutex);
        if (d->tasks)
            for (const auto &build : std::as_const(d->shared->builds))
                d->tasks->finish(build->taskId, TaskState::Cancelled, QString(""));
        d->shared->builds.clear();
    }
    d->thumbnails.clear();
}

} // namespace pk::services
