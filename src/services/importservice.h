// The workspace's service for bringing files into the catalog: scanning
// files and folders for photos that can be imported, the volumes offered as
// import sources, comparing a catalog folder with the disk, importing
// (adding in place, copying or moving) and synchronising a folder.
#pragma once

#include "services/importtypes.h"
#include "services/taskmanager.h"

#include <QObject>

#include <functional>
#include <memory>

namespace pk::catalog {
class Catalog;
} // namespace pk::catalog

namespace pk::services {

class PreviewCache;
class ImportServicePrivate;

// Lives on the main thread with the workspace's catalog; scan, cancelScan,
// compareFolder and shutdown are called there, and every signal is emitted
// there. Scans and comparisons run on the service's own pool of two threads,
// each worker on its own catalog connection (opened from the catalog's
// path); the catalog, task manager and preview cache are not owned and must
// outlive the service (or its shutdown).
//
// Ids: scans and comparisons take their ids from one sequence starting at 1,
// so an id is never 0 and never names both. A started scan sends
// scanProgress (0 of 0 first, then once a chunk of 128 files) and then
// exactly one scanFinished, whose list is empty when the scan was cancelled;
// a comparison sends one folderDiffReady. A worker that ends after shutdown
// delivers nothing, and after shutdown scan and compareFolder return 0 and
// start nothing. An import or synchronisation is a task of its own: zero or
// more photosImported, then exactly one importFinished (none after
// shutdown); its writes go through the worker's connection and are not
// undoable from the window.
class ImportService : public QObject
{
    Q_OBJECT

public:
    // Reports the files done and the total so far; called on the scanning thread.
    using ScanProgress = std::function<void(int done, int total)>;

    ImportService(pk::catalog::Catalog *catalog, TaskManager *tasks, PreviewCache *previews,
                  QObject *parent = nullptr);
    ~ImportService() override;

    // Starts scanning paths (files and folders) in the background as the
    // cancellable task "Looking for photos"; returns the scan id, 0 when the
    // service is closing.
    quint64 scan(const QStringList &paths, const ScanOptions &options);
    // Asks a running scan to stop; unknown or delivered ids are ignored.
    void cancelScan(quint64 scanId);

    // The supported files under paths, prepared (sizes, times, fingerprints
    // when asked), checked against catalog when it is given and duplicates
    // are looked for, sorted by capture time and then path. Runs on the
    // caller's thread, which must own catalog; the metadata reading is
    // spread over the global thread pool in chunks of 128 files. Paths that
    // do not exist are skipped; a set cancel flag ends it early with what it
    // has (unprepared candidates keep their defaults). progress and cancel
    // may be empty or null.
    static QList<ImportCandidate> scanNow(const QStringList &paths, const ScanOptions &options,
                                          pk::catalog::Catalog *catalog, CancelFlag cancel,
                                          const ScanProgress &progress);

    // The mounted volumes that can hold photos, valid and ready, in the
    // system's order; removable ones with a "DCIM" folder are camera cards.
    static QList<ImportVolume> listVolumes();

    // Starts comparing the catalog folder with the disk; the result comes as
    // folderDiffReady with the returned request id. 0 when closing.
    quint64 compareFolder(qint64 folderId, bool includeSubfolders);
    // The comparison itself, on the caller's thread over a connection it
    // owns. An unknown folder gives a diff with that id and nothing else; a
    // set cancel flag ends the walk early.
    static FolderDiff computeFolderDiff(pk::catalog::Catalog &catalog, qint64 folderId,
                                        bool includeSubfolders, CancelFlag cancel);

    // Starts importing the candidates in the background as one cancellable
    // task; importFinished follows with the report. Refused (code 2) with
    // "No photo was chosen." for an empty list and "The catalog is being
    // closed." after shutdown.
    OpResult importCandidates(const QList<ImportCandidate> &candidates, const ImportOptions &options);
    // Brings a catalog folder in step with the disk as one task: imports the
    // diff's new files where they are (the options' mode is ignored), reads
    // its changed photos again (their keywords are not applied) and marks
    // its missing photos missing, or removes them when asked and their
    // folder still exists. Refused with "The folder is already in step with
    // the catalog." for an empty diff.
    OpResult synchronize(const FolderDiff &diff, const SyncOptions &sync, const ImportOptions &options);

    // The import itself, synchronously on the caller's thread over a
    // connection that thread owns. Candidates are prepared in parallel on
    // the global pool in chunks (16 when copying or moving, 128 when adding
    // in place); each chunk's photos are written in one batch, and in move
    // mode a source file is deleted only after its photo's chunk committed
    // (every copy was verified over its whole content). cancel, progress
    // and imported may be null or empty; imported gets each chunk's new
    // photos after they are committed.
    static ImportReport importNow(pk::catalog::Catalog &catalog, const QList<ImportCandidate> &candidates,
                                  const ImportOptions &options, CancelFlag cancel,
                                  const ProgressCallback &progress,
                                  const std::function<void(const pk::catalog::PhotoIds &)> &imported);
    // The folder into which a copy or move import places the candidate.
    static QString destinationFolder(const ImportCandidate &candidate, const ImportOptions &options);

    // Refuses new work, cancels every scan, drops the workers not started and
    // waits, without a time limit, for the running ones.
    void shutdown();

Q_SIGNALS:
    void scanProgress(quint64 scanId, int done, int total);
    void scanFinished(quint64 scanId, const QList<pk::services::ImportCandidate> &candidates);
    void photosImported(const pk::catalog::PhotoIds &ids);
    void importFinished(const pk::services::ImportReport &report);
    void folderDiffReady(quint64 requestId, const pk::services::FolderDiff &diff);

private:
    // Registers the task and starts the worker of an import or
    // synchronisation; diff is null for a plain import.
    OpResult startImport(const QList<ImportCandidate> &candidates, const ImportOptions &options,
                         const FolderDiff *diff, const SyncOptions &sync);
    // Main-thread end of an import: previews, then importFinished.
    void deliverImport(const ImportReport &report, bool buildPreviews, bool standardPreviews);
    // Main-thread end of a scan: forgets its id and announces the result.
    void deliverScan(quint64 scanId, const QList<ImportCandidate> &candidates);

    std::unique_ptr<ImportServicePrivate> d;
};

} // namespace pk::services
