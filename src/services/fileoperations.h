// Operations that change where photo files live, or whether the catalog still
// finds them: new folders, moves, renames, deleting to the trash, removing
// from the catalog, pointing missing photos and folders at their new place,
// and the search for files that went missing.
#pragma once

#include "catalog/catalogtypes.h"
#include "services/metadataservice.h"
#include "services/taskmanager.h"

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace pk::catalog {
class Catalog;
struct PhotoRecord;
} // namespace pk::catalog

namespace pk::services {

// The outcome of a move, a search for missing files or a delete; a plain value.
struct FileOpReport
{
    // The task that ran the operation; 0 for a delete.
    quint64 taskId = 0;
    // "move", "missing" or "delete".
    QString operation;
    // move: the photos whose new place the catalog recorded; missing: every
    // checked photo whose file is not there; delete: the photos removed from
    // the catalog.
    pk::catalog::PhotoIds photos;
    // One entry per problem, in the order met.
    QList<PhotoFailure> failures;
    // The run stopped early: its task was cancelled or the service shut down.
    bool cancelled = false;
};

class FileOperationsPrivate;

// A photo's files are one unit: the photo file, its XMP sidecar when one
// exists and its companion JPEG when the record names one. A virtual copy has
// no file of its own: moves, renames and relocations act on its master, and
// deleting one only removes it from the catalog.
//
// Threads: every operation is called, and every signal emitted, on the thread
// that owns the catalog (the main thread). movePhotos and findMissing run on
// the service's own one-thread pool, one run at a time in the order started,
// and end with exactly one finished signal unless the service is closed
// before the run starts. The move worker never touches a catalog: each photo
// it moved or failed on is handed to the main thread as a queued call, and
// these calls change the run's report and write the catalog in the order the
// worker reached the photos; finished comes after the last of them. The
// search works through its own catalog connection and relays its changes.
//
// Failures: the synchronous operations return false, 0 or a report, and write
// a translated message to the error text (when not null) only on failure.
// Starts return an OpResult (code 2 and a message when refused). Problems of
// single photos never stop a run; they are listed in the report.
//
// shutdown (and the destructor) refuse later starts, drop runs not yet
// started, wait for the running one and deliver the calls it has posted, so
// that every file it moved is recorded before shutdown returns.
class FileOperations : public QObject
{
    Q_OBJECT

public:
    // Moves one file to the trash; true when it went.
    using TrashFunction = std::function<bool(const QString &path)>;

    FileOperations(pk::catalog::Catalog *catalog, TaskManager *taskManager, QObject *parent = nullptr);
    ~FileOperations() override;

    // Creates parent/name (the name trimmed and made safe) on disk with any
    // missing parents, then in the catalog. The folder's catalog id; 0 on
    // failure (a folder made on disk stays when the catalog refuses it).
    qint64 createFolder(const QString &parentFolder, const QString &name, QString *error = nullptr);
    // Starts moving the photos' files into destination, then recording each
    // move in the catalog (not undoable: a move is bookkeeping).
    OpResult movePhotos(const pk::catalog::PhotoIds &ids, const QString &destination);
    // Moves the photos' files to the trash and removes the photos from the
    // catalog in one undo step. A photo whose own file cannot be moved stays.
    FileOpReport deletePhotos(const pk::catalog::PhotoIds &ids);
    // Removes the photos from the catalog only; false with the catalog's
    // last error.
    bool removeFromCatalog(const pk::catalog::PhotoIds &ids);
    // Renames the photo's file, sidecar and companion; the extension cannot
    // change. When the catalog refuses the new name the files get their old
    // names back.
    bool renamePhoto(pk::catalog::PhotoId id, const QString &newName, QString *error = nullptr);
    // Renames the folder on disk and in the catalog (folders below follow);
    // renamed back on disk when the catalog refuses.
    bool renameFolder(qint64 folderId, const QString &newName, QString *error = nullptr);
    // Points a missing photo at its file, and relinks the other missing photos
    // of its old folder found under their own names beside it. The number of
    // photos relinked (1 + neighbours); 0 on failure.
    int relocatePhoto(pk::catalog::PhotoId id, const QString &newFilePath, QString *error = nullptr);
    // Points a catalog folder at its new place and clears the missing marks
    // of what is found there.
    bool relocateFolder(qint64 folderId, const QString &newFolderPath, QString *error = nullptr);
    // Starts checking which photos' files are missing (all photos when ids is
    // empty, then also the folders' missing marks).
    OpResult findMissing(const pk::catalog::PhotoIds &ids);
    // For a reader whose read of the photo's file failed: whether the file
    // is gone from the place the catalog records (not a regular file there).
    // When it is, the photo and every photo sharing its file (its master and
    // virtual copies) get the catalog's missing mark, as the search above
    // sets it: no undo step, a file change for the views. False for a photo
    // the catalog does not hold and for a file that is there, damaged or not.
    bool markMissingIfGone(pk::catalog::PhotoId id);
    // For a reader whose read of the photo's file succeeded: when the photo
    // is marked missing and its file is a regular file at the recorded place
    // again, the photo and every photo sharing its file lose the mark, as
    // the search above clears it: no undo step, a file change for the views.
    // True when marks were cleared.
    bool clearMissingIfFound(pk::catalog::PhotoId id);
    void shutdown();

    // The photo file, then its sidecar and its companion JPEG when they exist.
    static QStringList filesOfPhoto(const pk::catalog::PhotoRecord &record);

    // How a file goes to the trash (pk::platform::moveToTrash by default).
    TrashFunction trashFile() const;
    void setTrashFile(TrashFunction trash);

Q_SIGNALS:
    // Once per movePhotos and findMissing run, after its catalog changes.
    void finished(const pk::services::FileOpReport &report);

private:
    friend class FileOperationsPrivate;
    std::unique_ptr<FileOperationsPrivate> d;
};

} // namespace pk::services

Q_DECLARE_METATYPE(pk::services::FileOpReport)
