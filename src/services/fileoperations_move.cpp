// The two long file operations: moving photos to another folder and looking
// for files that went missing. Both run on the service's pool. The move
// worker touches no catalog; what it found for each photo is posted to the
// main thread, where the report changes and the catalog writes happen one
// photo after another, in the worker's order.
#include "catalog/catalog.h"
#include "catalog/photorecord.h"
#include "catalog/query.h"
#include "platform/pathcase.h"
#include "services/catalogrelay.h"
#include "services/filehelpers.h"
#include "services/fileoperations.h"
#include "services/fileoperations_p.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace pk::services {

using pk::catalog::Catalog;
using pk::catalog::PhotoId;
using pk::catalog::PhotoIds;
using pk::catalog::PhotoRecord;

namespace {

// Photos read in one go by the missing-file search, and so also the distance between two looks at
// its stop flags.
constexpr int kMissingChunk = 1000;

QString lastComponent(const QString &path)
{
    // A path that ends in a slash, such as "/", has no file name; the whole path is shown then.
    const QString name = QFileInfo(path).fileName();
    return name.isEmpty() ? path : name;
}

} // namespace

// One move run: what the worker needs, and the report that only the main
// thread changes (every posted call holds it until finished is emitted).
struct FileOperationsPrivate::MoveRun
{
    // Holds masters only, each id once (see movePhotos), so no file is moved twice.
    QList<PhotoRecord> records;
    QString destination;
    quint64 taskId = 0;
    std::shared_ptr<std::atomic_bool> cancel;
    std::shared_ptr<FileOpReport> report;
};

// Works out on the calling thread which files to move, then registers a task and queues runMove.
// Code 0 comes with the task id. Refusals return code 2 before a task exists, so no task is left
// without a run.
OpResult FileOperations::movePhotos(const PhotoIds &ids, const QString &destination)
{
    if (d->closing.load())
        return {2, 0, tr("The catalog is being closed.")};
    if (destination.trimmed().isEmpty())
        return {2, 0, tr("No destination folder was chosen.")};
    // Cleaned here because runMove compares this text with the cleaned folder of each photo to
    // find those already in place.
    const QString target = cleanPath(destination.trimmed());

    auto run = std::make_shared<FileOperationsPrivate::MoveRun>();
    QSet<PhotoId> seen;
    for (PhotoRecord record : d->catalog->photos(ids)) {
        // A virtual copy shares its master's file, so the master stands in for it. With master 5
        // and its copy 9 both chosen, 9 turns into 5 and the seen set drops the second one.
        if (record.masterId != 0)
            record = d->catalog->photo(record.masterId);
        if (record.id == 0 || seen.contains(record.id))
            continue;
        seen.insert(record.id);
        run->records.append(record);
    }
    if (run->records.isEmpty())
        return {2, 0, tr("No photo was chosen.")};

    const int n = int(run->records.size());
    run->destination = target;
    run->taskId = d->tasks->add(tr("Moving %n photo(s) to %1", nullptr, n).arg(lastComponent(target)), true);
    run->cancel = d->tasks->cancelFlag(run->taskId);
    run->report = std::make_shared<FileOpReport>();
    run->report->taskId = run->taskId;
    run->report->operation = QStringLiteral("move");
    // The lambda shares ownership of run, which keeps the records alive after this method returns.
    d->startRun(run->taskId, [this, run] { d->runMove(run); });
    return {0, run->taskId, QString()};
}

// Handles one photo at a time: looks for conflicts, moves the photo, then its sidecar and
// companion JPEG, and posts the catalog step. Failures are posted too, so they reach the report in
// the order they happened.
void FileOperationsPrivate::runMove(const std::shared_ptr<MoveRun> &run)
{
    // False means shutdown has already finished this task as cancelled, so the run must not touch
    // it again.
    if (!takeQueued(run->taskId))
        return;
    const std::shared_ptr<FileOpReport> report = run->report;
    const QString &destination = run->destination;
    const QDir target(destination);
    const auto fail = [this, report](PhotoId id, const QString &path, const QString &message) {
        post([report, id, path, message] { report->failures.append({id, path, message}); });
    };

    bool cancelled = false;
    const qsizetype n = run->records.size();
    for (qsizetype i = 0; i < n; ++i) {
        // Stops are noticed only between photos, so a stop never separates a photo from its
        // sidecar.
        if (closing.load() || (run->cancel && run->cancel->load())) {
            cancelled = true;
            break;
        }
        const PhotoRecord &record = run->records.at(i);
        // Progress counts the photos before this one: the third of four shows 2 / 4 = 0.5.
        tasks->update(run->taskId, double(i) / double(n), record.fileName);
        const QString source = record.filePath();
        // A photo already in the destination is passed over; it shows up neither as moved nor as
        // failed.
        if (cleanPath(record.folderPath).compare(destination, pk::platform::kPathCaseSensitivity) == 0)
            continue;

        // Everything that belongs to the photo must fit before anything moves.
        const QString sidecar = existingSidecar(source);
        // The companion is recorded by its bare file name, so it is looked up in the folder the
        // photo came from.
        const QDir origin = QFileInfo(source).dir();
        QString conflict;
        if (!sidecar.isEmpty() && QFileInfo::exists(target.filePath(QFileInfo(sidecar).fileName())))
            conflict = QFileInfo(sidecar).fileName();
        else if (!record.sidecarJpeg.isEmpty() && QFileInfo::exists(target.filePath(record.sidecarJpeg)))
            conflict = record.sidecarJpeg;
        QString error;
        if (!conflict.isEmpty()) {
            fail(record.id, source, FileOperations::tr("%1 already exists in the destination.").arg(conflict));
            continue;
        }
        // The photo goes first: if it cannot move, its sidecar and companion stay next to it.
        if (!Files::moveFile(source, target.filePath(record.fileName), &error)) {
            fail(record.id, source, error);
            continue;
        }

        // Holds one message; when both the sidecar and the companion fail, the companion's is the
        // one reported.
        QString partError;
        if (!sidecar.isEmpty()) {
            QString e;
            if (!Files::moveFile(sidecar, target.filePath(QFileInfo(sidecar).fileName()), &e))
                partError = e;
        }
        if (!record.sidecarJpeg.isEmpty()) {
            const QString companion = origin.filePath(record.sidecarJpeg);
            QString e;
            if (QFileInfo(companion).isFile() && !Files::moveFile(companion, target.filePath(record.sidecarJpeg), &e))
                partError = e;
        }
        if (!partError.isEmpty()) {
            // The loop goes on to the catalog step, since the photo itself has moved. Such a photo
            // can be listed both as failed and as moved.
            fail(record.id, source,
                 FileOperations::tr("The photo was moved, but not everything that belongs to it: %1").arg(partError));
        }

        // The catalog step: each photo is its own write, so an interrupted
        // run leaves the catalog matching what moved.
        const PhotoId id = record.id;
        const QString fileName = record.fileName;
        // Captured by value, destination too although it is a reference here, so the call needs
        // nothing from run when it executes later.
        post([this, report, id, fileName, destination, source] {
            const qint64 folder = catalog->ensureFolder(destination);
            if (folder != 0 && catalog->movePhoto(id, folder, fileName))
                report->photos.append(id);
            else
                report->failures.append({id, source, catalog->lastError()});
        });
    }
    // Photos that failed do not make the task fail; they are found in the report only.
    tasks->finish(run->taskId, cancelled ? TaskState::Cancelled : TaskState::Succeeded, QString());
    // Posted last, so it runs after every catalog step and the report is complete when finished is
    // emitted.
    post([this, report, cancelled] {
        report->cancelled = cancelled;
        Q_EMIT q->finished(*report);
    });
}

// An empty list of ids asks for the whole catalog; runFindMissing fills it in.
OpResult FileOperations::findMissing(const PhotoIds &ids)
{
    if (d->closing.load())
        return {2, 0, tr("The catalog is being closed.")};
    const quint64 taskId = d->tasks->add(tr("Looking for missing photos"), true);
    auto cancel = d->tasks->cancelFlag(taskId);
    const QString path = d->catalog->path();
    d->startRun(taskId, [this, ids, taskId, cancel, path] { d->runFindMissing(ids, taskId, cancel, path); });
    return {0, taskId, QString()};
}

// Tells whether the photo's file is gone, and marks the photos that use it. True also when the
// marks were already there.
bool FileOperations::markMissingIfGone(PhotoId id)
{
    if (d->closing.load())
        return false;
    PhotoRecord record = d->catalog->photo(id);
    if (record.id != 0 && record.masterId != 0)
        record = d->catalog->photo(record.masterId);
    if (record.id == 0 || QFileInfo(record.filePath()).isFile())
        return false;
    PhotoIds unmarked;
    // The master and its copies share one file, so they are marked together. With master 5, copies
    // 9 and 12 and only 9 marked, 5 and 12 are written.
    const PhotoIds sharing = PhotoIds{record.id} + d->catalog->virtualCopiesOf(record.id);
    for (const PhotoRecord &photo : d->catalog->photos(sharing)) {
        if (photo.id != 0 && !photo.missing)
            unmarked.append(photo.id);
    }
    // A refused write (a read-only catalog) leaves the marks as they were;
    // the file is gone all the same.
    if (!unmarked.isEmpty())
        d->catalog->setMissing(unmarked, true);
    return true;
}

// True only when marks were really removed: unlike in markMissingIfGone, a refused write gives
// false.
bool FileOperations::clearMissingIfFound(PhotoId id)
{
    if (d->closing.load())
        return false;
    // Called after every successful render: a photo without the mark costs
    // one read of its record.
    PhotoRecord record = d->catalog->photo(id);
    if (record.id == 0 || !record.missing)
        return false;
    if (record.masterId != 0)
        record = d->catalog->photo(record.masterId);
    if (record.id == 0 || !QFileInfo(record.filePath()).isFile())
        return false;
    PhotoIds marked;
    const PhotoIds sharing = PhotoIds{record.id} + d->catalog->virtualCopiesOf(record.id);
    for (const PhotoRecord &photo : d->catalog->photos(sharing)) {
        if (photo.id != 0 && photo.missing)
            marked.append(photo.id);
    }
    return !marked.isEmpty() && d->catalog->setMissing(marked, false);
}

// Tests each photo's file on the pool thread and writes the marks through its own connection, so
// only the finished signal is posted. The ids come by value because an empty list is filled here.
void FileOperationsPrivate::runFindMissing(PhotoIds ids, quint64 taskId, std::shared_ptr<std::atomic_bool> cancel,
                                           QString catalogPath)
{
    if (!takeQueued(taskId))
        return;
    FileOpReport report;
    report.taskId = taskId;
    report.operation = QStringLiteral("missing");
    // The posted call takes a copy of the report, as the original is a local that ends with the
    // run.
    const auto deliver = [this, taskId](const FileOpReport &done, TaskState state, const QString &detail) {
        tasks->finish(taskId, state, detail);
        post([this, done] { Q_EMIT q->finished(done); });
    };

    QString error;
    std::unique_ptr<Catalog> connection = Catalog::openSecondary(catalogPath, &error);
    if (!connection) {
        // Id 0 with an empty path marks a failure that belongs to no single photo.
        report.failures.append({0, QString(), error});
        deliver(report, TaskState::Failed, error);
        return;
    }
    forwardCatalogSignals(connection.get(), catalog);

    // Noted before ids is filled, because the folder check further down depends on it.
    const bool wholeCatalog = ids.isEmpty();
    if (wholeCatalog) {
        pk::catalog::Query all;
        all.kind = pk::catalog::SourceKind::AllPhotos;
        all.recursive = true;
        all.sort = pk::catalog::SortKey::CaptureTime;
        all.ascending = true;
        all.collapseStacks = false;
        ids = connection->query(all);
    }

    PhotoIds newlyMissing;
    PhotoIds found;
    const qsizetype total = ids.size();
    // With 2500 ids the chunks start at 0, 1000 and 2000, the last holding 500, and progress shows
    // 0, 0.4 and 0.8.
    for (qsizetype start = 0; start < total; start += kMissingChunk) {
        if (closing.load() || (cancel && cancel->load())) {
            report.cancelled = true;
            break;
        }
        const PhotoIds chunk = ids.mid(start, kMissingChunk);
        for (const PhotoRecord &record : connection->photos(chunk)) {
            if (record.id == 0)
                continue;
            if (QFileInfo(record.filePath()).isFile()) {
                if (record.missing)
                    found.append(record.id);
            } else {
                // The report lists every missing photo, while only those without a mark are
                // written. If B is gone and marked and C is gone and unmarked, the report has both
                // and newlyMissing has C.
                report.photos.append(record.id);
                if (!record.missing)
                    newlyMissing.append(record.id);
            }
        }
        tasks->update(taskId, double(start) / double(std::max<qsizetype>(total, 1)));
    }

    // Marks found so far are stored even after a stop, so the work done counts.
    if (!newlyMissing.isEmpty() && !connection->setMissing(newlyMissing, true))
        report.failures.append({0, QString(), connection->lastError()});
    if (!found.isEmpty() && !connection->setMissing(found, false))
        report.failures.append({0, QString(), connection->lastError()});
    // Folders are checked only in a full, uninterrupted search of the whole catalog.
    if (wholeCatalog && !report.cancelled) {
        for (const pk::catalog::FolderRecord &folder : connection->folders()) {
            const bool exists = QFileInfo(folder.path).isDir();
            // Equal values mean a wrong mark: a folder that exists but is marked missing, or one
            // that is gone and unmarked. Others cost no write.
            if (exists == folder.missing && !connection->setFolderMissing(folder.id, !exists))
                report.failures.append({0, folder.path, connection->lastError()});
        }
    }
    // Closed before the result goes out, so the connection is gone by the time finished is
    // emitted.
    connection.reset();
    deliver(report, report.cancelled ? TaskState::Cancelled : TaskState::Succeeded, QString());
}

} // namespace pk::services
