// The metadata service's runs: starts on the main thread, read and write
// workers on a one-thread pool with their own catalog connections, apply
// steps back on the main thread, the automatic write and the table of
// metadata-file times.
#include "services/metadataservice.h"

#include "catalog/catalog.h"
#include "catalog/keywordrecord.h"
#include "catalog/photorecord.h"
#include "imageio/filemetadata.h"
#include "imageio/imagemetadata.h"
#include "imageio/readmetadata.h"
#include "imageio/sidecar.h"
#include "services/filehelpers.h"

#include <QDataStream>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QMetaObject>
#include <QPointer>
#include <QSet>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <utility>

namespace pk::services {

using pk::catalog::Catalog;
using pk::catalog::Change;
using pk::catalog::ChangeFlags;
using pk::catalog::PhotoId;
using pk::catalog::PhotoIds;
using pk::catalog::PhotoRecord;

namespace {

// Moves metadata between the catalog and the photos' files in runs of two halves. A start call
// registers a task and queues a worker, which collects results without touching the main catalog
// connection or the service's tables. The outcome is then posted to the main thread, where an
// apply step stores it, finishes the task and emits a report. Catalog changes also fill a set of
// pending photos that a timer turns into a write run, except while an apply step is making those
// changes. Stopping the pool is final: later starts are refused.
constexpr int kAutoWriteDelayMs = 3000;
const QString kWriteTimesKey = QStringLiteral("services/xmpWriteTimes");

// What a worker needs, copied on the main thread when the run starts.
struct RunJob
{
    PhotoIds ids;
    // Stays 0 when there is no task manager; cancel is then null, so workers test the pointer
    // before loading it.
    quint64 taskId = 0;
    std::shared_ptr<std::atomic_bool> cancel;
    // Set by the worker as it begins: a queued run that shutdown drops
    // never sets it, and shutdown ends its task.
    std::shared_ptr<std::atomic_bool> started;
    // The worker opens its own connection from this path instead of using the service's catalog
    // object.
    QString catalogPath;
};

// One photo of a read run, as the worker leaves it for the apply step.
struct ReadItem
{
    PhotoId id = 0;
    QString fileName;
    // Not empty: the photo failed with this message.
    QString message;
    // Starts as the catalog row the worker saw, with the file's values read over it. The apply
    // step takes only the read fields from it, because the rest may be out of date by then.
    PhotoRecord record;
    QStringList keywords;
    // False when the file holds no develop settings; the apply step then keeps those of the
    // catalog instead of clearing them.
    bool hasDevelop = false;
    // The metadata file's modification time, 0 when it does not exist.
    qint64 writeTime = 0;
};

// One photo of a write run.
struct WriteItem
{
    PhotoId id = 0;
    QString fileName;
    QString message;
    // The metadata went into the image file: its new facts follow.
    bool inFile = false;
    qint64 fileSize = 0;
    QDateTime modified;
    QString fingerprint;
    // A metadata file was written and writeTime is its modification time.
    bool noted = false;
    qint64 writeTime = 0;
};

// What a worker hands to its apply step. The items follow the order of the job's ids and stop
// early on a cancel, but those already finished are still applied. A connection error means that
// no photo was tried, so items is empty and cancelled is false.
template<typename Item>
struct RunOutcome
{
    quint64 taskId = 0;
    QList<Item> items;
    bool cancelled = false;
    QString connectionError;
};

// Milliseconds since the epoch, the unit of the whole writeTimes table.
qint64 modificationTime(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() ? info.lastModified().toMSecsSinceEpoch() : 0;
}

// The fields a read sets, copied over the record as the catalog holds it
// now, so that changes made while the worker read (stack, pick, folder,
// name, virtual copies) survive.
void copyReadFields(const PhotoRecord &read, bool withDevelop, PhotoRecord &into)
{
    into.fileSize = read.fileSize;
    into.fileModified = read.fileModified;
    into.fingerprint = read.fingerprint;
    into.fileType = read.fileType;
    into.isRaw = read.isRaw;
    into.width = read.width;
    into.height = read.height;
    into.orientation = read.orientation;
    into.captureTime = read.captureTime;
    into.cameraMake = read.cameraMake;
    into.cameraModel = read.cameraModel;
    into.lens = read.lens;
    into.focalLength = read.focalLength;
    into.aperture = read.aperture;
    into.exposureTime = read.exposureTime;
    into.iso = read.iso;
    into.flash = read.flash;
    into.hasGps = read.hasGps;
    into.gpsLat = read.gpsLat;
    into.gpsLon = read.gpsLon;
    into.gpsAlt = read.gpsAlt;
    into.title = read.title;
    into.caption = read.caption;
    into.copyright = read.copyright;
    into.creator = read.creator;
    into.label = read.label;
    into.rating = read.rating;
    // Only the rejected state comes from the file; a pick made meanwhile stays.
    if (read.flag == catalog::Flag::Rejected)
        into.flag = catalog::Flag::Rejected;
    else if (into.flag == catalog::Flag::Rejected)
        into.flag = catalog::Flag::Unflagged;
    // A file without develop settings must not wipe the adjustments the catalog holds, so these
    // three fields change together or not at all.
    if (withDevelop) {
        into.developSettings = read.developSettings;
        into.settingsDigest = read.settingsDigest;
        into.hasAdjustments = read.hasAdjustments;
    }
    // The file has just been read, so it exists and agrees with the catalog.
    into.missing = false;
    into.metadataDirty = false;
}

// True when storing `after` would change nothing a read sets (the dirty
// flag is cleared for the whole run by one call afterwards).
bool sameReadFields(const PhotoRecord &a, const PhotoRecord &b)
{
    // Compares the fields that copyReadFields sets, metadataDirty excepted. A field added there
    // has to be added here too, or a change in that field alone would be taken for no change and
    // never stored. The missing flag counts, so a photo whose file is back gets its row updated
    // even when nothing else differs.
    return a.fileSize == b.fileSize && a.fileModified == b.fileModified
           && a.fingerprint == b.fingerprint && a.fileType == b.fileType && a.isRaw == b.isRaw
           && a.width == b.width && a.height == b.height && a.orientation == b.orientation
           && a.captureTime == b.captureTime && a.cameraMake == b.cameraMake
           && a.cameraModel == b.cameraModel && a.lens == b.lens
           && a.focalLength == b.focalLength && a.aperture == b.aperture
           && a.exposureTime == b.exposureTime && a.iso == b.iso && a.flash == b.flash
           && a.hasGps == b.hasGps && a.gpsLat == b.gpsLat && a.gpsLon == b.gpsLon
           && a.gpsAlt == b.gpsAlt && a.title == b.title && a.caption == b.caption
           && a.copyright == b.copyright && a.creator == b.creator && a.label == b.label
           && a.rating == b.rating && a.flag == b.flag && a.developSettings == b.developSettings
           && a.settingsDigest == b.settingsDigest && a.hasAdjustments == b.hasAdjustments
           && a.missing == b.missing;
}

// Gives every photo exactly the keyword paths listed for it, as
// MetadataService::assignKeywords with replace does for one photo, but for
// a whole run at once: each distinct path is looked up once, and each
// keyword is taken from, or given to, all its photos in one catalog call.
// Photos that already carry their keywords cost one query and no write.
void replaceKeywords(Catalog *catalog, const QList<std::pair<PhotoId, QStringList>> &wanted)
{
    // Works in two steps: it first sorts the differences by keyword, then applies them. If photo 1
    // carries B and C but wants A and B, and photo 2 carries C but wants A, then losing holds C
    // for photos 1 and 2 and gaining holds A for both. That makes two catalog calls instead of
    // four, and B is not touched.
    QHash<QString, qint64> idOfPath;
    // Keywords in the order they were first noted. Iterating the hashes instead would make the
    // order of the catalog calls arbitrary.
    QList<qint64> keywordOrder;
    QHash<qint64, PhotoIds> gaining;
    QHash<qint64, PhotoIds> losing;
    const auto note = [&keywordOrder, &gaining, &losing](QHash<qint64, PhotoIds> &table,
                                                         qint64 keyword, PhotoId photo) {
        // Checked before the photo is added, and in both tables, so a keyword that one photo loses
        // and another gains is listed once.
        if (!gaining.contains(keyword) && !losing.contains(keyword))
            keywordOrder.append(keyword);
        table[keyword].append(photo);
    };
    for (const auto &[photo, paths] : wanted) {
        QList<qint64> ids;
        for (const QString &text : paths) {
            const QString path = text.trimmed();
            if (path.isEmpty())
                continue;
            auto found = idOfPath.constFind(path);
            if (found == idOfPath.cend())
                found = idOfPath.insert(path, catalog->ensureKeywordPath(path));
            // An id of 0 stands for a path that gave no keyword and is skipped. The contains test
            // drops repeats, such as "Sea" and " Sea", which are the same path once trimmed.
            if (*found != 0 && !ids.contains(*found))
                ids.append(*found);
        }
        QSet<qint64> carried;
        for (const pk::catalog::KeywordRecord &keyword : catalog->keywordsForPhoto(photo, false)) {
            carried.insert(keyword.id);
            if (!ids.contains(keyword.id))
                note(losing, keyword.id, photo);
        }
        for (const qint64 id : std::as_const(ids)) {
            if (!carried.contains(id))
                note(gaining, id, photo);
        }
    }
    for (const qint64 keyword : std::as_const(keywordOrder)) {
        if (losing.contains(keyword))
            catalog->unassignKeyword(losing.value(keyword), keyword);
    }
    for (const qint64 keyword : std::as_const(keywordOrder)) {
        if (gaining.contains(keyword))
            catalog->assignKeywords(gaining.value(keyword), {keyword});
    }
}

} // namespace

// State behind the service. The two worker methods run on the pool thread and use only their job,
// the closing flag, the task manager and q as the target for posting. The tables, the timer and
// the applying flag belong to the main thread and have no lock, so a worker must not touch them.
class MetadataServicePrivate
{
public:
    MetadataService *q = nullptr;
    Catalog *catalog = nullptr;
    // Guarded: a service may outlive its task manager during teardown.
    QPointer<TaskManager> taskManager;
    QThreadPool pool;
    // Set once by stopPool and never reset. It is atomic because workers poll it while the main
    // thread sets it.
    std::atomic_bool closing{false};
    bool autoWrite = false;
    // True while an apply step writes to the catalog. Without it, the change signals caused by a
    // read or write would schedule another automatic write of the same photos.
    bool applying = false;
    QTimer timer;
    // Photos changed since the last automatic write. Being a set, it holds a photo once however
    // often it changes.
    QSet<PhotoId> pending;
    // Photo id to the modification time of the file that holds its metadata, as last read or
    // written here. Kept in a catalog setting between sessions.
    QHash<qint64, qint64> writeTimes;
    // Tasks of started runs, with their workers' start flags.
    QList<std::pair<quint64, std::shared_ptr<std::atomic_bool>>> runs;

    OpResult refusal(const PhotoIds &ids) const;
    RunJob newJob(const PhotoIds &ids, const QString &title);
    OpResult startRead(const PhotoIds &ids);
    OpResult startWrite(const PhotoIds &ids, const QString &title);
    void readWorker(const RunJob &job);
    void writeWorker(const RunJob &job);
    void applyRead(const RunOutcome<ReadItem> &outcome);
    void applyWrite(const RunOutcome<WriteItem> &outcome);
    void finishTask(quint64 taskId, TaskState state, const QString &detail = QString());
    void forgetRun(quint64 taskId);
    void loadWriteTimes();
    void saveWriteTimes();
    void scheduleChanged(const PhotoIds &ids, ChangeFlags what);
    void forgetRemoved(const PhotoIds &ids);
    void writePending();
    void stopPool();
};

MetadataService::MetadataService(Catalog *catalog, TaskManager *taskManager, QObject *parent)
    : QObject(parent), d(std::make_unique<MetadataServicePrivate>())
{
    // Lets the report be carried by queued signal connections.
    qRegisterMetaType<pk::services::MetadataReport>();
    d->q = this;
    d->catalog = catalog;
    d->taskManager = taskManager;
    // One thread makes the workers run one after another in the order they were started, so two
    // runs never work on the same file at once.
    d->pool.setMaxThreadCount(1);
    d->timer.setSingleShot(true);
    d->timer.setInterval(kAutoWriteDelayMs);
    // Never early: the write comes a full delay after the last change.
    d->timer.setTimerType(Qt::PreciseTimer);
    connect(&d->timer, &QTimer::timeout, this, [this] { d->writePending(); });
    if (catalog) {
        connect(catalog, &Catalog::photosChanged, this,
                [this](const PhotoIds &ids, ChangeFlags what) { d->scheduleChanged(ids, what); });
        connect(catalog, &Catalog::photosRemoved, this,
                [this](const PhotoIds &ids) { d->forgetRemoved(ids); });
        d->loadWriteTimes();
    }
}

MetadataService::~MetadataService()
{
    // Has to come before the private object is destroyed, since running and queued workers hold a
    // pointer to it. After an earlier shutdown this finds an idle pool and an empty run list.
    d->stopPool();
}

OpResult MetadataService::readFromFiles(const PhotoIds &ids)
{
    return d->startRead(ids);
}

OpResult MetadataService::saveToFiles(const PhotoIds &ids)
{
    return d->startWrite(ids, tr("Saving metadata to %n file(s)", nullptr, int(ids.size())));
}

void MetadataService::setAutoWrite(bool on)
{
    // Switching off also forgets the changes still waiting for the timer, so switching on again
    // does not write them. A run that has already started carries on.
    d->autoWrite = on;
    if (!on) {
        d->timer.stop();
        d->pending.clear();
    }
}

void MetadataService::shutdown()
{
    d->stopPool();
}

void MetadataServicePrivate::stopPool()
{
    // The order matters. The flag comes first, so that new runs are refused and a running worker
    // stops before its next photo. Clearing the pool then drops the queued workers, and the wait,
    // which has no time limit, lasts only until the running one returns. After that no start flag
    // can change, so the loop below can trust them.
    closing.store(true);
    pool.clear();
    pool.waitForDone(-1);
    // Runs that never started would otherwise stay registered for ever.
    for (const auto &[taskId, started] : std::as_const(runs)) {
        if (!started->load())
            finishTask(taskId, TaskState::Cancelled);
    }
    runs.clear();
}

OpResult MetadataServicePrivate::refusal(const PhotoIds &ids) const
{
    OpResult result;
    // Tested before the empty list, so a closing service says so whatever it is given. A result
    // left at code 0 means that the run may start.
    if (closing.load()) {
        result.code = 2;
        result.message = MetadataService::tr("The catalog is being closed.");
    } else if (ids.isEmpty()) {
        result.code = 2;
        result.message = MetadataService::tr("No photo was chosen.");
    }
    return result;
}

RunJob MetadataServicePrivate::newJob(const PhotoIds &ids, const QString &title)
{
    RunJob job;
    job.ids = ids;
    if (taskManager) {
        // Registered as cancellable; the shared flag is what the worker polls between photos.
        job.taskId = taskManager->add(title, true);
        job.cancel = taskManager->cancelFlag(job.taskId);
    }
    job.started = std::make_shared<std::atomic_bool>(false);
    job.catalogPath = catalog->path();
    // Listed before the worker is queued, so that stopPool can end the task of a run that never
    // gets its turn.
    runs.append({job.taskId, job.started});
    return job;
}

OpResult MetadataServicePrivate::startRead(const PhotoIds &ids)
{
    OpResult result = refusal(ids);
    if (result.code != 0)
        return result;
    const RunJob job =
        newJob(ids, MetadataService::tr("Reading metadata from %n file(s)", nullptr, int(ids.size())));
    // The lambda holds its own copy of the job, because the local one is gone before the worker
    // runs.
    pool.start([this, job] { readWorker(job); });
    result.taskId = job.taskId;
    return result;
}

OpResult MetadataServicePrivate::startWrite(const PhotoIds &ids, const QString &title)
{
    OpResult result = refusal(ids);
    if (result.code != 0)
        return result;
    // This run covers these photos, so the automatic write need not repeat them. The worker loads
    // each record only when it reaches the photo, and a change made after this point puts the
    // photo back in the set.
    for (const PhotoId id : ids)
        pending.remove(id);
    const RunJob job = newJob(ids, title);
    pool.start([this, job] { writeWorker(job); });
    result.taskId = job.taskId;
    return result;
}

void MetadataServicePrivate::readWorker(const RunJob &job)
{
    // Comes before anything else: from here on this worker answers for its task, and stopPool no
    // longer ends it.
    job.started->store(true);
    // The task manager and the service outlive every worker: shutdown and
    // the destructor wait for the pool.
    TaskManager *tasks = taskManager.data();
    RunOutcome<ReadItem> outcome;
    outcome.taskId = job.taskId;
    QString error;
    std::unique_ptr<Catalog> connection = Catalog::openSecondary(job.catalogPath, &error);
    if (!connection) {
        outcome.connectionError =
            error.isEmpty() ? MetadataService::tr("The catalog could not be opened.") : error;
    } else {
        const int count = int(job.ids.size());
        for (int i = 0; i < count; ++i) {
            // Asked only between photos, so the photo in hand is always completed.
            if (closing.load() || (job.cancel && job.cancel->load())) {
                outcome.cancelled = true;
                break;
            }
            ReadItem item;
            item.id = job.ids.at(i);
            item.record = connection->photo(item.id);
            item.fileName = item.record.fileName;
            // A record with id 0 means the photo was removed after the run was started.
            if (item.record.id == 0) {
                item.message = MetadataService::tr("The photo is no longer in the catalog.");
                outcome.items.append(item);
            } else if (item.record.masterId == 0) {
                // Emptied so that the read computes it from the file as it is.
                item.record.fingerprint.clear();
                const QString path = item.record.filePath();
                QJsonObject develop;
                if (!MetadataService::readFile(path, &item.record, &item.keywords, &develop,
                                               &item.message, true)) {
                    if (item.message.isEmpty())
                        item.message = MetadataService::tr("The file could not be read.");
                } else {
                    item.hasDevelop = !develop.isEmpty();
                    if (item.hasDevelop)
                        MetadataService::setDevelopJson(&item.record, develop);
                    item.record.missing = false;
                    item.record.metadataDirty = false;
                    // The time belongs to the file that carries the metadata: the image itself for
                    // types with embedded XMP, otherwise the sidecar, which may not exist and then
                    // gives 0.
                    item.writeTime = modificationTime(
                        MetadataService::supportsEmbeddedXmp(item.record.fileType)
                            ? path
                            : pk::imageio::sidecarPath(path));
                }
                // Reached by failed and successful reads alike; an empty message tells them apart.
                // A virtual copy leaves no item, since its master's file is not its own to read.
                outcome.items.append(item);
            }
            // Outside the branches, so skipped and failed photos count as well: after the second
            // of four photos the progress is 0.5.
            if (tasks)
                tasks->update(job.taskId, double(i + 1) / count, item.fileName);
        }
    }
    // Closes the worker's connection before the apply step is posted, so it is not still open when
    // the main thread starts to store the results.
    connection.reset();
    // On shutdown the results are dropped and the task is finished here, as no apply step will
    // follow to do it.
    if (closing.load()) {
        if (tasks)
            tasks->finish(job.taskId, TaskState::Cancelled);
        return;
    }
    // Queued with the service as its context, so it runs in the service's thread and is discarded
    // if the service is destroyed first. The outcome is copied because the worker's own ends with
    // this method.
    QMetaObject::invokeMethod(
        q, [this, outcome] { applyRead(outcome); }, Qt::QueuedConnection);
}

void MetadataServicePrivate::writeWorker(const RunJob &job)
{
    job.started->store(true);
    TaskManager *tasks = taskManager.data();
    RunOutcome<WriteItem> outcome;
    outcome.taskId = job.taskId;
    QString error;
    std::unique_ptr<Catalog> connection = Catalog::openSecondary(job.catalogPath, &error);
    if (!connection) {
        outcome.connectionError =
            error.isEmpty() ? MetadataService::tr("The catalog could not be opened.") : error;
    } else {
        const int count = int(job.ids.size());
        for (int i = 0; i < count; ++i) {
            if (closing.load() || (job.cancel && job.cancel->load())) {
                outcome.cancelled = true;
                break;
            }
            WriteItem item;
            item.id = job.ids.at(i);
            const PhotoRecord record = connection->photo(item.id);
            item.fileName = record.fileName;
            const QString path = record.filePath();
            if (record.id == 0) {
                item.message = MetadataService::tr("The photo is no longer in the catalog.");
            } else if (record.masterId != 0) {
                // A virtual copy shares its master's file: nothing to write.
            } else if (!QFileInfo(path).isFile()) {
                item.message = MetadataService::tr("The file is missing.");
            } else {
                const QStringList keywords =
                    MetadataService::keywordsForFile(connection.get(), record.id, false);
                const pk::imageio::ImageMetadata metadata =
                    MetadataService::metadataForPhoto(record, keywords);
                // Settings that are empty or not valid JSON give an empty object here rather than
                // an error.
                const QJsonObject develop =
                    QJsonDocument::fromJson(record.developSettings).object();
                QString reason;
                QString written;
                bool ok = false;
                if (MetadataService::supportsEmbeddedXmp(record.fileType)) {
                    written = path;
                    ok = pk::imageio::writeMetadata(path, metadata, develop, &reason);
                    if (ok) {
                        // Taken after the write, which has changed the file's size, time and
                        // content.
                        const QFileInfo info(path);
                        item.inFile = true;
                        item.fileSize = info.size();
                        item.modified = info.lastModified().toUTC();
                        item.fingerprint = fingerprintHex(path);
                    }
                } else {
                    // The sidecar names the offset that the photo's own
                    // metadata gives for the capture time's digits; the
                    // catalog keeps only the wall clock.
                    pk::imageio::ImageMetadata sidecar = metadata;
                    if (sidecar.captureTime.isValid())
                        sidecar.captureTime = pk::imageio::withOffsetOf(
                            sidecar.captureTime, pk::imageio::readMetadata(path).captureTime);
                    written = pk::imageio::sidecarPath(path);
                    ok = pk::imageio::writeSidecar(written, sidecar, develop, &reason);
                }
                if (ok) {
                    item.noted = true;
                    item.writeTime = modificationTime(written);
                } else {
                    item.message = reason.isEmpty()
                                       ? MetadataService::tr("The metadata could not be written.")
                                       : reason;
                }
            }
            // Added in every case. A virtual copy has neither a message nor a noted file, so the
            // apply step counts it as saved and clears its dirty flag without storing a time.
            outcome.items.append(item);
            if (tasks)
                tasks->update(job.taskId, double(i + 1) / count, item.fileName);
        }
    }
    connection.reset();
    if (closing.load()) {
        if (tasks)
            tasks->finish(job.taskId, TaskState::Cancelled);
        return;
    }
    QMetaObject::invokeMethod(
        q, [this, outcome] { applyWrite(outcome); }, Qt::QueuedConnection);
}

void MetadataServicePrivate::applyRead(const RunOutcome<ReadItem> &outcome)
{
    forgetRun(outcome.taskId);
    applying = true;
    MetadataReport report;
    report.taskId = outcome.taskId;
    report.cancelled = outcome.cancelled;
    if (!outcome.connectionError.isEmpty())
        report.failures.append({0, QString(), outcome.connectionError});

    // Groups all changes of the read into one batch that succeeds or rolls back as a whole. When a
    // batch is already open, the changes join it, and ending it is left to whoever opened it.
    const bool ownBatch = !catalog->isBatchOpen()
                          && catalog->beginBatch(MetadataService::tr("Read Metadata from Files"));
    PhotoIds readIds;
    for (const ReadItem &item : outcome.items) {
        if (item.message.isEmpty())
            readIds.append(item.id);
    }
    // The rows as they are now, fetched in one call. The worker's copies may be older than edits
    // made while it ran.
    QHash<PhotoId, PhotoRecord> current;
    for (const PhotoRecord &record : catalog->photos(readIds))
        current.insert(record.id, record);

    QList<std::pair<PhotoId, QStringList>> keywords;
    // Kept so that a rolled-back batch can take the times back too.
    const QHash<qint64, qint64> timesBefore = writeTimes;
    for (const ReadItem &item : outcome.items) {
        if (!item.message.isEmpty()) {
            report.failures.append({item.id, item.fileName, item.message});
            continue;
        }
        const auto found = current.constFind(item.id);
        // Removed between the worker's read and this step.
        if (found == current.cend()) {
            report.failures.append(
                {item.id, item.fileName, MetadataService::tr("The photo is no longer in the catalog.")});
            continue;
        }
        if (found->masterId != 0)
            continue;
        PhotoRecord record = *found;
        copyReadFields(item.record, item.hasDevelop, record);
        // A file read again unchanged needs no rewrite of its row.
        if (!sameReadFields(record, *found) && !catalog->updatePhoto(record)) {
            report.failures.append({item.id, item.fileName, catalog->lastError()});
            continue;
        }
        // Also done for rows that needed no update, since the keywords may differ even when every
        // field of the row is equal.
        keywords.append({item.id, item.keywords});
        report.photos.append(item.id);
        writeTimes.insert(item.id, item.writeTime);
    }
    replaceKeywords(catalog, keywords);
    if (!report.photos.isEmpty())
        catalog->setMetadataDirty(report.photos, false);

    // Photos that failed one by one do not change the state of a read; they are listed in the
    // report.
    TaskState state = outcome.cancelled ? TaskState::Cancelled : TaskState::Succeeded;
    QString detail = outcome.connectionError;
    if (!outcome.connectionError.isEmpty() && !outcome.cancelled)
        state = TaskState::Failed;
    if (ownBatch && !catalog->endBatch()) {
        // The batch rolled back: nothing of this read is in the catalog.
        detail = catalog->lastError();
        // Every photo counted as read so far becomes a failure with the batch's error, so the
        // report does not claim changes that were undone.
        for (const PhotoId id : std::as_const(report.photos)) {
            const auto found = current.constFind(id);
            report.failures.append({id, found != current.cend() ? found->fileName : QString(), detail});
        }
        report.photos.clear();
        writeTimes = timesBefore;
        state = TaskState::Failed;
    }
    // Comes after the service's own batch has ended, so the stored table holds either the new
    // times or the restored ones.
    saveWriteTimes();
    // Cleared before the signal, so that catalog changes made by its receivers are scheduled for
    // writing again.
    applying = false;
    finishTask(outcome.taskId, state, detail);
    Q_EMIT q->readFinished(report);
}

void MetadataServicePrivate::applyWrite(const RunOutcome<WriteItem> &outcome)
{
    forgetRun(outcome.taskId);
    applying = true;
    MetadataReport report;
    report.taskId = outcome.taskId;
    report.cancelled = outcome.cancelled;
    if (!outcome.connectionError.isEmpty())
        report.failures.append({0, QString(), outcome.connectionError});
    for (const WriteItem &item : outcome.items) {
        if (!item.message.isEmpty()) {
            report.failures.append({item.id, item.fileName, item.message});
            continue;
        }
        report.photos.append(item.id);
        // The rewritten file is the photo's file as the catalog knows it,
        // not a changed file to be re-read.
        if (item.inFile)
            catalog->updateFileInfo(item.id, item.fileSize, item.modified, item.fingerprint);
        if (item.noted)
            writeTimes.insert(item.id, item.writeTime);
    }
    // With nothing saved, neither the dirty flags nor the stored table need touching.
    if (!report.photos.isEmpty()) {
        catalog->setMetadataDirty(report.photos, false);
        saveWriteTimes();
    }
    applying = false;
    // A write fails as a whole only when nothing was saved: with one of three photos written the
    // task succeeds and the report lists the two failures, with none of three it fails.
    TaskState state = TaskState::Succeeded;
    if (outcome.cancelled)
        state = TaskState::Cancelled;
    else if (!outcome.connectionError.isEmpty()
             || (report.photos.isEmpty() && !report.failures.isEmpty()))
        state = TaskState::Failed;
    finishTask(outcome.taskId, state, outcome.connectionError);
    Q_EMIT q->writeFinished(report);
}

void MetadataServicePrivate::finishTask(quint64 taskId, TaskState state, const QString &detail)
{
    // The manager may be gone during teardown, and 0 marks a run that never had a task.
    if (taskManager && taskId != 0)
        taskManager->finish(taskId, state, detail);
}

void MetadataServicePrivate::forgetRun(quint64 taskId)
{
    // Runs without a task manager all share id 0 and are removed together, which costs nothing
    // because finishTask ignores that id.
    runs.erase(std::remove_if(runs.begin(), runs.end(),
                              [taskId](const auto &run) { return run.first == taskId; }),
               runs.end());
}

void MetadataServicePrivate::loadWriteTimes()
{
    // Reverses saveWriteTimes. Text that is absent, not valid Base64 or cut short leaves the table
    // empty.
    const QByteArray text = catalog->setting(kWriteTimesKey).toString().toLatin1();
    if (text.isEmpty())
        return;
    const auto decoded =
        QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return;
    QDataStream stream(*decoded);
    // Both sides fix the same stream version, so the stored bytes do not depend on the Qt version
    // that wrote them.
    stream.setVersion(QDataStream::Qt_6_0);
    // Read into a local table first, so a stream that breaks off halfway leaves no partial entries
    // in writeTimes.
    QHash<qint64, qint64> table;
    stream >> table;
    if (stream.status() == QDataStream::Ok)
        writeTimes = table;
}

void MetadataServicePrivate::saveWriteTimes()
{
    if (catalog->isReadOnly())
        return;
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_6_0);
    stream << writeTimes;
    // Base64 turns the binary stream into plain ASCII, which survives being stored as a text
    // setting.
    catalog->setSetting(kWriteTimesKey, QString::fromLatin1(bytes.toBase64()));
}

void MetadataServicePrivate::scheduleChanged(const PhotoIds &ids, ChangeFlags what)
{
    // Only these kinds of change affect what is written to a file; others do not start the timer.
    const ChangeFlags scheduling = ChangeFlags(Change::Metadata) | Change::Develop | Change::Keywords;
    if (!autoWrite || applying || !(what & scheduling))
        return;
    for (const PhotoId id : ids)
        pending.insert(id);
    // Starting a running timer begins its delay anew. With changes at 0 and 2 seconds, one write
    // of both follows at 5 seconds.
    timer.start();
}

void MetadataServicePrivate::forgetRemoved(const PhotoIds &ids)
{
    for (const PhotoId id : ids) {
        // Keeps the timer from starting a write for a photo that no longer exists.
        pending.remove(id);
        writeTimes.remove(id);
    }
}

void MetadataServicePrivate::writePending()
{
    timer.stop();
    // An explicit save may have taken every waiting photo while the timer ran on.
    if (pending.isEmpty())
        return;
    // A set has no fixed order; sorting makes the run go through the photos by ascending id.
    PhotoIds ids(pending.cbegin(), pending.cend());
    std::sort(ids.begin(), ids.end());
    pending.clear();
    // A refusal (the service is closing) is dropped: nothing to tell anyone.
    startWrite(ids, MetadataService::tr("Saving metadata"));
}

} // namespace pk::services
