// The import service object: its pool and closing flag, the asynchronous
// scan and folder comparison, the volume list and the shutdown. Workers open
// their own catalog connections and hand results back as queued calls on the
// service, which emits them on the main thread unless it is closing.
#include "services/importservice_p.h"

#include "catalog/catalog.h"
#include "platform/volumes.h"
#include "services/filehelpers.h"

#include <QDir>
#include <QFileInfo>

namespace pk::services {

ImportService::ImportService(pk::catalog::Catalog *catalog, TaskManager *tasks, PreviewCache *previews,
                             QObject *parent)
    : QObject(parent)
    , d(std::make_unique<ImportServicePrivate>())
{
    // Queued signal delivery copies arguments through the meta-type system, so these types must be
    // known to it before the first signal is sent.
    qRegisterMetaType<ImportReport>();
    qRegisterMetaType<FolderDiff>();
    qRegisterMetaType<QList<ImportCandidate>>();
    d->catalog = catalog;
    d->tasks = tasks;
    d->previews = previews;
    // A third worker waits in the pool's queue until one of two running ones ends.
    d->pool.setMaxThreadCount(2);
}

ImportService::~ImportService()
{
    // Workers hold a plain pointer to this object, so they must have ended before d is destroyed.
    shutdown();
}

// The order matters: closing is set first so that no new work is accepted, and the queue is
// emptied before waiting, or the queued workers would still run. A second call, such as the
// destructor's, finds nothing left to wait for.
void ImportService::shutdown()
{
    d->closing->store(true);
    for (const auto &flag : std::as_const(d->scans))
        flag->store(true);
    d->pool.clear();
    d->pool.waitForDone(-1);
}

quint64 ImportService::scan(const QStringList &paths, const ScanOptions &options)
{
    if (d->isClosing())
        return 0;
    const quint64 scanId = d->nextId.fetch_add(1);
    // Shared between the hash and the worker, so the flag outlives whichever lets go of it first.
    auto scanCancel = std::make_shared<std::atomic_bool>(false);
    d->scans.insert(scanId, scanCancel);

    TaskManager *tasks = d->tasks;
    quint64 taskId = 0;
    std::shared_ptr<std::atomic_bool> taskCancel;
    if (tasks) {
        taskId = tasks->add(tr("Looking for photos"), true);
        taskCancel = tasks->cancelFlag(taskId);
    }
    // Only the path goes to the worker, which opens a connection of its own from it.
    const QString catalogPath = d->catalog ? d->catalog->path() : QString();
    const std::shared_ptr<std::atomic_bool> closing = d->closing;
    ImportService *service = this;

    d->pool.start([=] {
        std::unique_ptr<pk::catalog::Catalog> connection;
        if (!catalogPath.isEmpty())
            connection = pk::catalog::Catalog::openSecondary(catalogPath);
        // Without a connection the scan still lists and prepares the files;
        // it only cannot tell which of them the catalog holds.

        std::atomic_bool stop{false};
        // Three sources can end a scan: cancelScan, shutdown and the task's own flag. scanNow
        // takes a single flag, so each progress call folds them into stop.
        auto stopAsked = [&] {
            return scanCancel->load() || closing->load() || (taskCancel && taskCancel->load());
        };
        const ScanProgress progress = [&](int done, int total) {
            if (stopAsked())
                stop.store(true);
            // A negative fraction is sent while the total is unknown. With 300 files the calls
            // bring 128, 256 and 300 done, so about 0.43, 0.85 and 1.0.
            if (tasks)
                tasks->update(taskId, total < 1 ? -1.0 : double(done) / total, QString());
            QMetaObject::invokeMethod(
                service,
                [service, scanId, done, total] {
                    // Asked again on the main thread, because closing may have been set after this
                    // call was queued.
                    if (!service->d->isClosing())
                        Q_EMIT service->scanProgress(scanId, done, total);
                },
                Qt::QueuedConnection);
        };

        QList<ImportCandidate> candidates;
        // Besides announcing the scan, this first call picks up a cancel made while the worker was
        // still queued, so that no file is listed then.
        progress(0, 0);
        if (!stop.load())
            candidates = scanNow(paths, options, connection.get(), &stop, progress);
        // Closed here, on the thread that opened it, before the result is handed over.
        connection.reset();

        // The flags are read once more, since a cancel may have arrived after the last progress
        // call.
        const bool wasCancelled = stop.load() || scanCancel->load() || (taskCancel && taskCancel->load());
        if (tasks)
            tasks->finish(taskId, wasCancelled ? TaskState::Cancelled : TaskState::Succeeded, QString());
        // Comes after finish, so the task is ended even when the result is no longer delivered.
        if (closing->load())
            return;
        // A partial list is dropped, but the empty one is still delivered so that deliverScan
        // forgets the id.
        if (wasCancelled)
            candidates.clear();
        // The service outlives its workers: shutdown waits for them.
        QMetaObject::invokeMethod(
            service, [service, scanId, candidates] { service->deliverScan(scanId, candidates); },
            Qt::QueuedConnection);
    });
    return scanId;
}

void ImportService::deliverScan(quint64 scanId, const QList<ImportCandidate> &candidates)
{
    // Removed before the signal, so a slot that calls cancelScan with this id finds nothing.
    d->scans.remove(scanId);
    if (d->isClosing())
        return;
    Q_EMIT scanFinished(scanId, candidates);
}

void ImportService::cancelScan(quint64 scanId)
{
    const auto found = d->scans.constFind(scanId);
    if (found != d->scans.cend())
        found.value()->store(true);
}

quint64 ImportService::compareFolder(qint64 folderId, bool includeSubfolders)
{
    if (d->isClosing())
        return 0;
    const quint64 requestId = d->nextId.fetch_add(1);
    const QString catalogPath = d->catalog ? d->catalog->path() : QString();
    const std::shared_ptr<std::atomic_bool> closing = d->closing;
    ImportService *service = this;

    d->pool.start([=] {
        FolderDiff diff;
        if (!catalogPath.isEmpty()) {
            // The closing flag doubles as the cancel flag; the worker's shared copy keeps it alive
            // during the walk.
            if (auto connection = pk::catalog::Catalog::openSecondary(catalogPath))
                diff = computeFolderDiff(*connection, folderId, includeSubfolders, closing.get());
        }
        if (closing->load())
            return;
        // Without a catalog path or a connection the diff stays at its defaults, with folder id 0,
        // and is sent all the same, so the request is answered.
        QMetaObject::invokeMethod(
            service,
            [service, requestId, diff] {
                if (!service->d->isClosing())
                    Q_EMIT service->folderDiffReady(requestId, diff);
            },
            Qt::QueuedConnection);
    });
    return requestId;
}

QList<ImportVolume> ImportService::listVolumes()
{
    QList<ImportVolume> result;
    const QList<pk::platform::MountedVolume> mounted = pk::platform::mountedVolumes();
    for (const pk::platform::MountedVolume &m : mounted) {
        ImportVolume v;
        v.rootPath = m.rootPath;
        v.name = m.name.isEmpty() ? m.rootPath : m.name;
        v.removable = m.removable;
        const QString dcim = QDir(m.rootPath).filePath(QStringLiteral("DCIM"));
        // A plain file of that name does not count; dcimPath then stays empty.
        if (QFileInfo(dcim).isDir())
            v.dcimPath = cleanPath(dcim);
        v.bytesTotal = m.bytesTotal;
        v.bytesAvailable = m.bytesAvailable;
        result.append(v);
    }
    return result;
}

} // namespace pk::services
