// The records the import service hands out and takes: files found by a scan,
// what a scan does, how a catalog folder differs from the disk, the volumes
// offered as import sources, and how an import runs and what it reports.
// Plain values, copied freely; the ones that travel through queued signals
// are registered by the service.
#pragma once

#include "catalog/catalogtypes.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

namespace pk::services {

// One supported file found by a scan. A default candidate has empty texts,
// zero numbers, invalid times and false flags; fileSize, modified and
// captureTime are filled when the candidate is prepared.
struct ImportCandidate
{
    // Absolute, cleaned path ("/" separators, no trailing "/").
    QString path;
    // The JPEG beside this raw file that is imported with it; empty otherwise.
    QString pairedJpeg;
    // The cleaned folder given to the scan under which the file was found,
    // or the file's own folder when the file was given directly.
    QString sourceRoot;
    qint64 fileSize = 0;
    // Modification time as the file system reports it (local time).
    QDateTime modified;
    // The camera's wall-clock reading marked as UTC (not converted); without
    // one in the metadata, the wall-clock reading of modified, likewise.
    QDateTime captureTime;
    // Hex fingerprint; empty unless the scan was asked to find duplicates.
    QString fingerprint;
    bool isRaw = false;
    // The catalog holds a master photo under this path.
    bool inCatalog = false;
    // When not inCatalog: the lowest id of the master photos with the same
    // fingerprint; 0 when none, or when no catalog check was made.
    pk::catalog::PhotoId duplicateOf = 0;
};

// What a scan does.
struct ScanOptions
{
    // Folders are searched with all their subfolders; else only their files.
    bool recursive = true;
    // A JPEG beside a raw file of the same name rides along with the raw file.
    bool pairRawJpeg = true;
    // Fingerprints are computed and, given a catalog, every candidate is
    // checked against it by path and by fingerprint.
    bool findDuplicates = true;
};

// How a catalog folder differs from the files on disk. Empty when all three
// lists are empty.
struct FolderDiff
{
    qint64 folderId = 0;
    // As the catalog stores it; empty when the folder is unknown.
    QString folderPath;
    bool includeSubfolders = true;
    // Cleaned paths of supported files the catalog does not hold, sorted
    // without regard to case.
    QStringList newFiles;
    // Photos whose file was not found, ascending.
    pk::catalog::PhotoIds missingPhotos;
    // Photos whose file changed since it was read, or came back while the
    // photo was marked missing, ascending.
    pk::catalog::PhotoIds changedPhotos;

    bool isEmpty() const
    {
        return newFiles.isEmpty() && missingPhotos.isEmpty() && changedPhotos.isEmpty();
    }
};

// One mounted volume the import can read from.
struct ImportVolume
{
    QString rootPath;
    // The volume label, or the root path when there is none.
    QString name;
    bool removable = false;
    // The cleaned path of "DCIM" directly under the root when it exists.
    QString dcimPath;
    qint64 bytesTotal = 0;
    qint64 bytesAvailable = 0;
};

// How an import places and marks the photos it brings in.
struct ImportOptions
{
    // 0 add in place, 1 copy under destinationRoot, 2 move there.
    int mode = 0;
    QString destinationRoot;
    // 0 the root itself, 1 by date, 2 customSubfolder, 3 keep the source folders.
    int subfolder = 1;
    QString dateFormat = QStringLiteral("yyyy/yyyy-MM-dd");
    QString customSubfolder;
    // File-name template for copied or moved photos; empty keeps the names.
    QString renameTemplate;
    int sequenceStart = 1;
    QString customText;
    // When not empty, every file copied or moved is copied here a second time.
    QString backupFolder;
    // Develop settings (possibly partial) for photos whose files bring none.
    QJsonObject developPreset;
    // Keyword paths given to every photo besides its file's own; a photo
    // that gains one has unsaved metadata, while its file's own keywords
    // leave it as read.
    QStringList keywords;
    QString copyright;
    QString creator;
    pk::catalog::CollectionId collection = 0;
    bool skipDuplicates = true;
    bool useSidecars = true;
    bool buildPreviews = true;
    // Standard previews when true, thumbnails when false.
    bool standardPreviews = true;
};

// What synchronising a folder from a FolderDiff does.
struct SyncOptions
{
    bool importNew = true;
    // Missing photos are removed from the catalog; else marked missing.
    bool removeMissing = false;
    bool rereadChanged = true;
};

// One problem met by an import: the file concerned and a translated message.
struct ImportFailure
{
    QString path;
    QString message;
};

// The outcome of one import or synchronisation.
struct ImportReport
{
    // The task that ran it; 0 when run without a task.
    quint64 taskId = 0;
    // The import session recorded; 0 when none.
    qint64 sessionId = 0;
    // The photos added, in the order they were added.
    pk::catalog::PhotoIds photos;
    // Source paths skipped as duplicates.
    QStringList duplicates;
    QList<ImportFailure> failures;
    bool cancelled = false;
    qint64 elapsedMs = 0;
};

} // namespace pk::services

Q_DECLARE_METATYPE(pk::services::ImportCandidate)
Q_DECLARE_METATYPE(pk::services::FolderDiff)
Q_DECLARE_METATYPE(pk::services::ImportReport)
