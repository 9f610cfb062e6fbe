// Renaming photos and folders, and pointing missing photos and folders at
// their new place. Renames change the disk first and the catalog second; a
// catalog move is not undoable, so when the catalog refuses, the files are
// renamed back here. A rename never replaces anything already there.
#include "catalog/catalog.h"
#include "catalog/photorecord.h"
#include "catalog/query.h"
#include "platform/pathcase.h"
#include "platform/renamefile.h"
#include "services/filehelpers.h"
#include "services/fileoperations.h"
#include "services/fileoperations_p.h"
#include "services/namingtemplate.h"

#include <QDir>
#include <QFileInfo>

namespace pk::services {

using pk::catalog::PhotoId;
using pk::catalog::PhotoIds;
using pk::catalog::PhotoRecord;

namespace {

// Anything at path, a dangling link included.
bool occupied(const QString &path)
{
    // exists() follows a link and is false when its target is gone, so the link itself is asked
    // for as well.
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// The photo's own record, or its master's for a virtual copy.
PhotoRecord fileOwner(pk::catalog::Catalog *catalog, PhotoId id)
{
    // An unknown id, or a copy whose master cannot be read, gives a record with id 0, which
    // callers must test.
    PhotoRecord record = catalog->photo(id);
    if (record.id != 0 && record.masterId != 0)
        record = catalog->photo(record.masterId);
    return record;
}

// One file renamed in a rename, so that it can be renamed back.
struct Renamed
{
    // Both are full paths, as renaming back needs no other knowledge of the photo.
    QString from;
    QString to;
};

} // namespace

// Checks every target name first, then renames the photo, its sidecar and its companion JPEG, and
// last tells the catalog. For a virtual copy this renames the master's file.
bool FileOperations::renamePhoto(PhotoId id, const QString &newName, QString *error)
{
    const PhotoRecord record = fileOwner(d->catalog, id);
    if (record.id == 0) {
        setError(error, tr("The photo is not in the catalog."));
        return false;
    }
    if (newName.trimmed().isEmpty()) {
        setError(error, tr("A photo needs a file name."));
        return false;
    }
    QString name = NamingTemplate::sanitizeFileName(newName.trimmed());
    const QString suffix = QFileInfo(record.fileName).suffix();
    // The file type must survive, so the old suffix is added unless the new name has it in any
    // case. For IMG_1.CR2, "beach" becomes "beach.CR2", "beach.cr2" stays and "beach.jpg" becomes
    // "beach.jpg.CR2".
    if (!suffix.isEmpty() && QFileInfo(name).suffix().compare(suffix, Qt::CaseInsensitive) != 0)
        name += QLatin1Char('.') + suffix;
    if (name == record.fileName)
        return true;

    const QString current = record.filePath();
    if (!QFileInfo(current).isFile()) {
        setError(error, tr("%1 is missing.").arg(record.fileName));
        return false;
    }
    const QDir folder(record.folderPath);
    const QString newPath = folder.filePath(name);
    // Only the last suffix is cut: "a.b.CR2" gives "a.b", so the sidecar becomes "a.b.xmp" and the
    // companion keeps its own suffix after "a.b".
    const QString newBase = QFileInfo(name).completeBaseName();
    const QString sidecar = existingSidecar(cleanPath(current));
    const QString newSidecar = folder.filePath(newBase + QStringLiteral(".xmp"));
    const QString companion = record.sidecarJpeg.isEmpty() ? QString() : folder.filePath(record.sidecarJpeg);
    const QString newCompanion =
        companion.isEmpty() ? QString() : folder.filePath(newBase + QLatin1Char('.') + QFileInfo(companion).suffix());

    // A sidecar or companion whose name stays the same (the base name kept)
    // is not in the way of itself.
    const auto blocked = [](const QString &from, const QString &to) {
        // An empty from means the photo has no such file, so its target does not matter.
        return !from.isEmpty() && cleanPath(from) != cleanPath(to) && occupied(to);
    };
    // All targets are tested before the first rename, so a conflict is refused with nothing to
    // undo.
    if (occupied(newPath) || blocked(sidecar, newSidecar) || blocked(companion, newCompanion)) {
        setError(error, tr("A file named %1 already exists in this folder.").arg(name));
        return false;
    }

    QList<Renamed> renamed;
    // A file that appeared after the test above still makes this fail instead of being
    // overwritten.
    if (!pk::platform::renameNoReplace(current, newPath)) {
        setError(error, tr("%1 could not be renamed.").arg(record.fileName));
        return false;
    }
    renamed.append({current, newPath});
    // Only renames that succeeded join the list, so renameBack never touches a file that kept its
    // name.
    if (!sidecar.isEmpty() && cleanPath(sidecar) != cleanPath(newSidecar)
        && pk::platform::renameNoReplace(sidecar, newSidecar))
        renamed.append({sidecar, newSidecar});
    // The record's companion name may change only if the file on disk did.
    bool companionRenamed = false;
    if (!companion.isEmpty() && cleanPath(companion) != cleanPath(newCompanion) && QFileInfo(companion).isFile()
        && pk::platform::renameNoReplace(companion, newCompanion)) {
        renamed.append({companion, newCompanion});
        companionRenamed = true;
    }

    const auto renameBack = [&renamed] {
        for (auto it = renamed.crbegin(); it != renamed.crend(); ++it)
            pk::platform::renameNoReplace(it->to, it->from);
    };
    // The folder stays the same and only the name changes. On refusal the list is undone, newest
    // first.
    if (!d->catalog->movePhoto(record.id, record.folderId, name)) {
        setError(error, d->catalog->lastError());
        renameBack();
        return false;
    }
    if (companionRenamed) {
        // Read again after movePhoto, because the earlier record still has the old file name and
        // saving it would put that name back.
        PhotoRecord updated = d->catalog->photo(record.id);
        updated.sidecarJpeg = QFileInfo(newCompanion).fileName();
        // The catalog would otherwise name a companion that is no longer
        // there; the companion keeps its old name instead.
        if (!d->catalog->updatePhoto(updated))
            pk::platform::renameNoReplace(newCompanion, companion);
    }
    return true;
}

// Renames the folder within its parent, on disk first and then in the catalog, and takes the disk
// rename back if the catalog refuses.
bool FileOperations::renameFolder(qint64 folderId, const QString &newName, QString *error)
{
    const pk::catalog::FolderRecord folder = d->catalog->folder(folderId);
    if (folder.id == 0 || newName.trimmed().isEmpty()) {
        setError(error, tr("The folder is not in the catalog."));
        return false;
    }
    const QString name = NamingTemplate::sanitizeFileName(newName.trimmed());
    // Only the last part of the path is replaced: "/photos/2023" with the name "2024" gives
    // "/photos/2024".
    const QString target = cleanPath(QFileInfo(folder.path).path() + QLatin1Char('/') + name);
    if (target == folder.path)
        return true;
    if (occupied(target)) {
        setError(error, tr("%1 already exists.").arg(target));
        return false;
    }
    if (!pk::platform::renameNoReplace(folder.path, target)) {
        setError(error, tr("The folder %1 could not be renamed. A program may be using a file in it.").arg(folder.name));
        return false;
    }
    if (!d->catalog->moveFolder(folderId, target)) {
        setError(error, d->catalog->lastError());
        pk::platform::renameNoReplace(target, folder.path);
        return false;
    }
    return true;
}

// Points the catalog at a file that is already in its new place; nothing on disk moves. Returns
// how many photos were relinked, so 0 means failure and success is at least 1.
int FileOperations::relocatePhoto(PhotoId id, const QString &newFilePath, QString *error)
{
    const PhotoRecord record = fileOwner(d->catalog, id);
    const QString path = cleanPath(newFilePath);
    if (record.id == 0) {
        setError(error, tr("The photo is not in the catalog."));
        return 0;
    }
    const QFileInfo info(path);
    if (!info.isFile()) {
        setError(error, tr("%1 does not exist.").arg(path));
        return 0;
    }
    const PhotoId holder = d->catalog->findByPath(path);
    // The path may already belong to this same photo, which is then simply refreshed. Taking
    // another photo's path would leave two masters on one file.
    if (holder != 0 && holder != record.id) {
        setError(error, tr("%1 is already in the catalog as another photo.").arg(info.fileName()));
        return 0;
    }
    const QString newFolder = cleanPath(info.path());
    const qint64 folderId = d->catalog->ensureFolder(newFolder);
    if (folderId == 0 || !d->catalog->movePhoto(record.id, folderId, info.fileName())) {
        setError(error, d->catalog->lastError());
        return 0;
    }
    // The chosen file may differ from the one last read, so its size, time and fingerprint are
    // stored anew. The neighbours relinked below keep their stored values.
    d->catalog->updateFileInfo(record.id, info.size(), info.lastModified().toUTC(), fingerprintHex(path));

    // The rest of the old folder is often where this photo went too.
    pk::catalog::Query neighbours;
    neighbours.kind = pk::catalog::SourceKind::Folder;
    // This record was read before movePhoto, so its folderId still names the old folder.
    neighbours.id = record.folderId;
    neighbours.recursive = false;
    neighbours.sort = pk::catalog::SortKey::CaptureTime;
    neighbours.ascending = true;
    neighbours.collapseStacks = false;
    PhotoIds relinked{record.id};
    const QDir folder(newFolder);
    for (const PhotoRecord &other : d->catalog->photos(d->catalog->query(neighbours))) {
        // Left alone are virtual copies, which follow their master, the photo just relinked, and
        // photos whose file is still in the old folder.
        if (other.masterId != 0 || other.id == record.id || QFileInfo(other.filePath()).isFile())
            continue;
        const QString candidate = folder.filePath(other.fileName);
        // A neighbour is matched by file name alone, and only to a file no photo holds yet. If A
        // was located and B lies beside it but C does not, A and B are relinked and the result is
        // 2.
        if (QFileInfo(candidate).isFile() && d->catalog->findByPath(candidate) == 0
            && d->catalog->movePhoto(other.id, folderId, other.fileName))
            relinked.append(other.id);
    }
    d->catalog->setMissing(relinked, false);
    return int(relinked.size());
}

// Gives the folder a new path in the catalog, then clears the missing marks of whatever is found
// there. The files are expected to be in place already; nothing on disk moves.
bool FileOperations::relocateFolder(qint64 folderId, const QString &newFolderPath, QString *error)
{
    const QString path = cleanPath(newFolderPath);
    if (!QFileInfo(path).isDir()) {
        setError(error, tr("%1 does not exist.").arg(path));
        return false;
    }
    if (!d->catalog->moveFolder(folderId, path)) {
        setError(error, d->catalog->lastError());
        return false;
    }
    d->catalog->setFolderMissing(folderId, false);

    // Queried after moveFolder, so that the file paths tested below start with the new folder
    // path.
    pk::catalog::Query below;
    below.kind = pk::catalog::SourceKind::Folder;
    below.id = folderId;
    below.recursive = true;
    PhotoIds back;
    for (const PhotoRecord &record : d->catalog->photos(d->catalog->query(below))) {
        // Photos not found at the new place keep their mark.
        if (record.missing && QFileInfo(record.filePath()).isFile())
            back.append(record.id);
    }
    if (!back.isEmpty())
        d->catalog->setMissing(back, false);

    // The closing slash keeps "/photos/2024-old" from counting as part of "/photos/2024". The
    // folder itself does not match either; its mark was cleared above.
    const QString prefix = path + QLatin1Char('/');
    for (const pk::catalog::FolderRecord &folder : d->catalog->folders()) {
        // A subfolder that did not come along stays marked as missing.
        if (folder.missing && folder.path.startsWith(prefix, pk::platform::kPathCaseSensitivity)
            && QFileInfo(folder.path).isDir())
            d->catalog->setFolderMissing(folder.id, false);
    }
    return true;
}

} // namespace pk::services
