// The file operations' lifecycle and the operations that need no worker:
// new folders, deleting to the trash and removing from the catalog.
#include "services/fileoperations.h"

#include "catalog/catalog.h"
#include "catalog/photorecord.h"
#include "platform/trash.h"
#include "services/fileoperations_p.h"
#include "services/filehelpers.h"
#include "services/namingtemplate.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QSet>

namespace pk::services {

using pk::catalog::PhotoId;
using pk::catalog::PhotoIds;
using pk::catalog::PhotoRecord;

FileOperationsPrivate::FileOperationsPrivate(FileOperations *owner, pk::catalog::Catalog *cat, TaskManager *tm)
    : q(owner)
    , catalog(cat)
    , tasks(tm)
    , trashFile(&pk::platform::moveToTrash)
{
    // With a single thread, runs execute one after another in the order startRun queued them.
    pool.setMaxThreadCount(1);
}

void FileOperationsPrivate::startRun(quint64 taskId, std::function<void()> run)
{
    {
        // The id goes on the list before the pool gets the run. In the other order the run could
        // begin, and ask takeQueued for an id that is not there yet.
        QMutexLocker lock(&queuedMutex);
        queuedTasks.append(taskId);
    }
    pool.start(std::move(run));
}

// True when the id was still listed. Removal happens under the same mutex as the swap in stop, so
// an id goes either to the caller here or to stop, never to both.
bool FileOperationsPrivate::takeQueued(quint64 taskId)
{
    QMutexLocker lock(&queuedMutex);
    return queuedTasks.removeOne(taskId);
}

void FileOperationsPrivate::post(std::function<void()> work)
{
    // Queued even when called from q's own thread, so work never runs inside post. Calls posted by
    // one worker are delivered in the order it posted them.
    QMetaObject::invokeMethod(q, std::move(work), Qt::QueuedConnection);
}

// The order matters: the flag is set first, clear drops runs that have not begun, and the wait has
// no time limit. Only then is the list read, when no pool thread can still take an id from it. A
// second call finds the pool and list empty, so the destructor may follow shutdown.
void FileOperationsPrivate::stop()
{
    closing.store(true);
    pool.clear();
    pool.waitForDone(-1);
    QList<quint64> dropped;
    {
        QMutexLocker lock(&queuedMutex);
        dropped.swap(queuedTasks);
    }
    // The ids were swapped into a local list, so finish is called without holding the mutex.
    for (quint64 id : std::as_const(dropped)) {
        if (tasks)
            tasks->finish(id, TaskState::Cancelled, QString());
    }
    // The catalog steps and the finished signal of the last run are posted
    // calls; they are delivered now so that every moved file is recorded.
    QCoreApplication::sendPostedEvents(q, QEvent::MetaCall);
}

FileOperations::FileOperations(pk::catalog::Catalog *catalog, TaskManager *taskManager, QObject *parent)
    : QObject(parent)
    , d(std::make_unique<FileOperationsPrivate>(this, catalog, taskManager))
{
    // A queued connection to the finished signal can copy its report only when the type is
    // registered.
    qRegisterMetaType<FileOpReport>();
}

FileOperations::~FileOperations()
{
    // Runs while q is still a live object and d still exists, because stop delivers posted calls
    // that go through q.
    d->stop();
}

void FileOperations::shutdown()
{
    d->stop();
}

FileOperations::TrashFunction FileOperations::trashFile() const
{
    return d->trashFile;
}

void FileOperations::setTrashFile(TrashFunction trash)
{
    d->trashFile = std::move(trash);
}

QStringList FileOperations::filesOfPhoto(const PhotoRecord &record)
{
    const QString file = record.filePath();
    // The photo file is listed first and without checking that it exists; deletePhotos relies on
    // this order.
    QStringList files{file};
    const QString sidecar = existingSidecar(file);
    if (!sidecar.isEmpty())
        files.append(sidecar);
    if (!record.sidecarJpeg.isEmpty()) {
        const QString companion = QFileInfo(file).dir().filePath(record.sidecarJpeg);
        if (QFileInfo(companion).isFile())
            files.append(companion);
    }
    return files;
}

qint64 FileOperations::createFolder(const QString &parentFolder, const QString &name, QString *error)
{
    if (name.trimmed().isEmpty()) {
        setError(error, tr("A folder needs a name."));
        return 0;
    }
    const QString path =
        cleanPath(cleanPath(parentFolder) + QLatin1Char('/') + NamingTemplate::sanitizeFileName(name.trimmed()));
    // mkpath also succeeds for a folder that already exists, so such a folder goes on to be
    // entered in the catalog.
    if (!QDir().mkpath(path)) {
        setError(error, tr("The folder %1 could not be created.").arg(path));
        return 0;
    }
    const qint64 id = d->catalog->ensureFolder(path);
    if (id == 0)
        setError(error, d->catalog->lastError());
    return id;
}

FileOpReport FileOperations::deletePhotos(const PhotoIds &ids)
{
    FileOpReport report;
    report.operation = QStringLiteral("delete");
    PhotoIds marked;
    // Holds only ids already marked for removal, so an id that appears twice is neither trashed
    // nor listed again.
    QSet<PhotoId> seen;
    const auto mark = [&](PhotoId id) {
        if (!seen.contains(id)) {
            seen.insert(id);
            marked.append(id);
        }
    };
    for (const PhotoRecord &record : d->catalog->photos(ids)) {
        if (record.id == 0 || seen.contains(record.id))
            continue;
        // A virtual copy, or a photo whose file is already gone, has nothing to trash and only
        // leaves the catalog.
        if (record.masterId != 0 || !QFileInfo(record.filePath()).isFile()) {
            mark(record.id);
            continue;
        }
        const QStringList files = filesOfPhoto(record);
        // Set by the first file that goes, which is the photo file, since a failure there ends the
        // loop. If the photo goes but its sidecar fails, the flag stays true: one failure is
        // reported, the companion is still tried and the photo is still removed.
        bool photoGone = false;
        for (const QString &file : files) {
            if (d->trashFile && d->trashFile(file)) {
                photoGone = true;
                continue;
            }
            report.failures.append({record.id, file,
                                    tr("%1 could not be moved to the Trash.").arg(QFileInfo(file).fileName())});
            // Without its photo file a photo's other files stay where they are.
            if (!photoGone)
                break;
        }
        if (photoGone)
            mark(record.id);
    }
    // One call covers all marked photos. When the catalog refuses, report.photos stays empty and
    // the failure carries id 0 and no path, as it belongs to no single photo.
    if (!marked.isEmpty()) {
        if (d->catalog->removePhotos(marked))
            report.photos = marked;
        else
            report.failures.append({0, QString(), d->catalog->lastError()});
    }
    return report;
}

bool FileOperations::removeFromCatalog(const PhotoIds &ids)
{
    return d->catalog->removePhotos(ids);
}

} // namespace pk::services
