// Starting an import or a folder synchronisation as a background task, and
// the worker that runs it on the service's pool over its own catalog
// connection. Writes made through that connection are not undoable from the
// window; their change signals are relayed to the workspace's catalog.
#include "services/importservice_p.h"

#include "catalog/catalog.h"
#include "catalog/photorecord.h"
#include "services/catalogrelay.h"
#include "services/metadataservice.h"
#include "services/previewcache.h"

#include <QFileInfo>
#include <QMap>

namespace pk::services {

namespace {

// Reads changed photos again from their files (keywords are not applied)
// and marks or removes missing ones. Photos of a folder that is itself gone
// are only marked missing: a disconnected drive must not wipe their edits.
void synchronizeExisting(pk::catalog::Catalog &catalog, const FolderDiff &diff, const SyncOptions &sync,
                         ImportReport &report)
{
    // Each photo's failure goes into the report and the loop moves on, so one unreadable file does
    // not stop the others.
    if (sync.rereadChanged) {
        for (const pk::catalog::PhotoId id : diff.changedPhotos) {
            pk::catalog::PhotoRecord record = catalog.photo(id);
            // A record with id 0 or with a masterId set is passed over silently, with no failure
            // entry.
            if (record.id == 0 || record.masterId != 0)
                continue;
            // Cleared before the read so that the fingerprint of the old contents cannot be
            // carried into updatePhoto.
            record.fingerprint.clear();
            const QString path = detail::joinPath(record.folderPath, record.fileName);
            QJsonObject develop;
            QString error;
            // On failure updatePhoto is not reached, so the catalog keeps the record as it was,
            // including its old fingerprint.
            if (!MetadataService::readFile(path, &record, nullptr, &develop, &error, true)) {
                report.failures.append({path, error});
                continue;
            }
            // An empty object leaves the develop settings already in the record in place.
            if (!develop.isEmpty())
                MetadataService::setDevelopJson(&record, develop);
            record.missing = false;
            if (!catalog.updatePhoto(record))
                report.failures.append({path, catalog.lastError()});
        }
    }
    if (diff.missingPhotos.isEmpty())
        return;
    if (!sync.removeMissing) {
        if (!catalog.setMissing(diff.missingPhotos, true))
            report.failures.append({QString(), catalog.lastError()});
        return;
    }
    // Sorts the missing photos by whether their folder still exists; only those in an existing
    // folder may be removed.
    pk::catalog::PhotoIds removable, goneFolders;
    // Serves as a sorted set of paths, the bool being unused: three photos from one lost folder
    // give one entry and so one message.
    QMap<QString, bool> folders;
    for (const pk::catalog::PhotoRecord &record : catalog.photos(diff.missingPhotos)) {
        if (QFileInfo(record.folderPath).isDir()) {
            removable.append(record.id);
        } else {
            goneFolders.append(record.id);
            folders.insert(record.folderPath, true);
        }
    }
    // A failed removal is reported but does not keep the other group from being marked below.
    if (!removable.isEmpty() && !catalog.removePhotos(removable))
        report.failures.append({QString(), catalog.lastError()});
    if (!goneFolders.isEmpty()) {
        if (!catalog.setMissing(goneFolders, true))
            report.failures.append({QString(), catalog.lastError()});
        for (auto it = folders.cbegin(); it != folders.cend(); ++it)
            report.failures.append(
                {it.key(), ImportService::tr("The folder is not on disk; its photos were marked missing, not removed.")});
    }
}

} // namespace

// Code 2 with task id 0 means nothing was started. The null diff makes the worker skip the
// synchronisation steps.
OpResult ImportService::importCandidates(const QList<ImportCandidate> &candidates, const ImportOptions &options)
{
    if (candidates.isEmpty())
        return {2, 0, tr("No photo was chosen.")};
    return startImport(candidates, options, nullptr, SyncOptions{});
}

// Passes no candidates, because the worker builds that list itself by scanning the new files of
// the diff.
OpResult ImportService::synchronize(const FolderDiff &diff, const SyncOptions &sync, const ImportOptions &options)
{
    if (diff.isEmpty())
        return {2, 0, tr("The folder is already in step with the catalog.")};
    // The caller's options are const, so a copy carries the forced mode 0, whatever mode was asked
    // for.
    ImportOptions inPlace = options;
    inPlace.mode = 0;
    return startImport({}, inPlace, &diff, sync);
}

OpResult ImportService::startImport(const QList<ImportCandidate> &candidates, const ImportOptions &options,
                                    const FolderDiff *diff, const SyncOptions &sync)
{
    if (d->isClosing())
        return {2, 0, tr("The catalog is being closed.")};
    TaskManager *tasks = d->tasks;
    const QString title = diff ? tr("Synchronizing %1").arg(QFileInfo(diff->folderPath).fileName())
                               : tr("Importing %n photo(s)", nullptr, int(candidates.size()));
    // Without a task manager the id stays 0 and the cancel flag null; the worker checks both
    // pointers before use.
    const quint64 taskId = tasks ? tasks->add(title, true) : 0;
    const std::shared_ptr<std::atomic_bool> taskCancel = tasks ? tasks->cancelFlag(taskId) : nullptr;
    const QString catalogPath = d->catalog ? d->catalog->path() : QString();
    const std::shared_ptr<std::atomic_bool> closing = d->closing;
    const bool hasDiff = diff != nullptr;
    // The job may run after the caller's diff is gone, so it gets a copy; hasDiff remembers
    // whether there was one.
    const FolderDiff diffCopy = diff ? *diff : FolderDiff();
    pk::catalog::Catalog *mainCatalog = d->catalog;
    ImportService *service = this;

    // Everything is captured by value, but tasks, mainCatalog and service are bare pointers and
    // must outlive the job. The closing flag is shared, so it stays valid by itself.
    d->pool.start([=] {
        std::atomic_bool stop{false};
        ImportReport report;
        QString error;
        std::unique_ptr<pk::catalog::Catalog> connection =
            catalogPath.isEmpty() ? nullptr : pk::catalog::Catalog::openSecondary(catalogPath, &error);
        const bool connectionFailed = !connection;
        if (connectionFailed && error.isEmpty())
            error = tr("No catalog is open.");
        if (connection) {
            if (mainCatalog)
                forwardCatalogSignals(connection.get(), mainCatalog);
            // Folds closing and the task's cancel into the single stop flag. It runs only from the
            // scan and progress callbacks, and stop is never reset.
            const auto stopAsked = [&] {
                if (closing->load() || (taskCancel && taskCancel->load()))
                    stop.store(true);
            };
            QList<ImportCandidate> list = candidates;
            // The scan of a large folder also heeds a cancel.
            if (hasDiff && sync.importNew && !diffCopy.newFiles.isEmpty())
                list = scanNow(diffCopy.newFiles, ScanOptions{}, connection.get(), &stop,
                               [&](int, int) { stopAsked(); });
            // An unknown total is passed on as -1; otherwise 3 of 12 gives 0.25. The cast prevents
            // integer division, which would give 0.
            const ProgressCallback progress = [&](int done, int total, const QString &text) {
                stopAsked();
                if (tasks)
                    tasks->update(taskId, total < 1 ? -1.0 : double(done) / total, text);
            };
            // Queued to the service's thread, where closing is tested again because it may have
            // begun while the call waited.
            const auto imported = [service](const pk::catalog::PhotoIds &ids) {
                QMetaObject::invokeMethod(
                    service,
                    [service, ids] {
                        if (!service->d->isClosing())
                            Q_EMIT service->photosImported(ids);
                    },
                    Qt::QueuedConnection);
            };
            // This assignment replaces the whole report, so it must come before
            // synchronizeExisting, which appends its failures to it.
            if (!list.isEmpty())
                report = importNow(*connection, list, options, &stop, progress, imported);
            if (hasDiff && !stop.load())
                synchronizeExisting(*connection, diffCopy, sync, report);
            // The worker's connection is closed before the task is marked finished and before the
            // result is delivered.
            connection.reset();
        } else {
            report.failures.append({QString(), error});
        }
        report.taskId = taskId;
        if (stop.load())
            report.cancelled = true;
        if (tasks) {
            // Only a failed connection makes the task Failed; failures of single photos stay in
            // the report and the state can still be Succeeded.
            const TaskState state = connectionFailed ? TaskState::Failed
                                    : report.cancelled ? TaskState::Cancelled
                                                       : TaskState::Succeeded;
            tasks->finish(taskId, state, connectionFailed ? error : QString());
        }
        // When closing, the task has still been finished above, but no result is posted to the
        // service.
        if (closing->load())
            return;
        const bool previews = options.buildPreviews;
        const bool standard = options.standardPreviews;
        QMetaObject::invokeMethod(
            service, [service, report, previews, standard] { service->deliverImport(report, previews, standard); },
            Qt::QueuedConnection);
    });
    // Code 0 says only that the job was queued; its outcome arrives later through importFinished.
    return {0, taskId, QString()};
}

// Last step of a run, called through the service's event queue. Previews are requested before the
// signal, and standardPreviews matters only when buildPreviews is set.
void ImportService::deliverImport(const ImportReport &report, bool buildPreviews, bool standardPreviews)
{
    if (d->isClosing())
        return;
    if (d->previews && buildPreviews && !report.photos.isEmpty())
        d->previews->buildPreviews(report.photos, standardPreviews ? PreviewSize::Standard : PreviewSize::Thumbnail);
    Q_EMIT importFinished(report);
}

} // namespace pk::services
