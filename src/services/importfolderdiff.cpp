// Comparing a catalog folder with the files on disk: which files are new,
// which photos lost their file and which files changed since the catalog
// read them. The folder's photos are read with one query and matched by a
// hash of their paths, so each file on disk costs a constant number of
// look-ups.
#include "services/importservice_p.h"

#include "catalog/catalog.h"
#include "catalog/photorecord.h"
#include "catalog/query.h"
#include "imageio/extensions.h"
#include "services/filehelpers.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cstdlib>

namespace pk::services {

namespace {

// File systems with two-second time stamps (FAT) and copies between file
// systems move modification times by up to this much without a change.
constexpr qint64 kTimeToleranceMs = 2000;

QString joined(const QString &folder, const QString &name)
{
    if (folder.isEmpty())
        return name;
    if (folder.endsWith(QLatin1Char('/')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

bool hasChanged(const pk::catalog::PhotoRecord &photo, const QFileInfo &file)
{
    if (photo.missing)
        return true;
    if (file.size() != photo.fileSize)
        return true;
    // An unknown time on either side gives 0: nothing to compare.
    return std::llabs(file.lastModified().msecsTo(photo.fileModified)) > kTimeToleranceMs;
}

} // namespace

FolderDiff ImportService::computeFolderDiff(pk::catalog::Catalog &catalog, qint64 folderId,
                                            bool includeSubfolders, CancelFlag cancel)
{
    FolderDiff diff;
    diff.folderId = folderId;
    diff.includeSubfolders = includeSubfolders;
    const pk::catalog::FolderRecord folder = catalog.folder(folderId);
    if (folder.id == 0)
        return diff;
    diff.folderPath = folder.path;

    pk::catalog::Query query;
    query.kind = pk::catalog::SourceKind::Folder;
    query.id = folderId;
    query.recursive = includeSubfolders;
    query.collapseStacks = false;
    const QList<pk::catalog::PhotoRecord> photos = catalog.photos(catalog.query(query));

    // Virtual copies share their master's file and are left out.
    QHash<QString, qsizetype> byPath;
    QSet<QString> companions;
    byPath.reserve(photos.size());
    for (qsizetype i = 0; i < photos.size(); ++i) {
        const pk::catalog::PhotoRecord &p = photos[i];
        if (p.masterId != 0)
            continue;
        byPath.insert(detail::pathKey(p.filePath()), i);
        if (!p.sidecarJpeg.isEmpty())
            companions.insert(detail::pathKey(joined(p.folderPath, p.sidecarJpeg)));
    }

    QSet<QString> seen;
    seen.reserve(byPath.size());
    bool complete = true;
    QDirIterator it(folder.path, QDir::Files,
                    includeSubfolders ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
    while (it.hasNext()) {
        if (pk::image::isCancelled(cancel)) {
            complete = false;
            break;
        }
        const QString path = cleanPath(it.next());
        if (!pk::imageio::isSupportedFile(path))
            continue;
        const QString key = detail::pathKey(path);
        seen.insert(key);
        const auto found = byPath.constFind(key);
        if (found != byPath.cend()) {
            const pk::catalog::PhotoRecord &photo = photos[found.value()];
            if (hasChanged(photo, it.fileInfo()))
                diff.changedPhotos.append(photo.id);
        } else if (!companions.contains(key)) {
            diff.newFiles.append(path);
        }
    }

    // A walk cut short has not seen every file, so it cannot tell which are
    // gone; listing the unseen ones as missing would invite removing them.
    if (complete) {
        for (auto i = byPath.cbegin(); i != byPath.cend(); ++i) {
            if (!seen.contains(i.key()))
                diff.missingPhotos.append(photos[i.value()].id);
        }
    }

    std::sort(diff.newFiles.begin(), diff.newFiles.end(), [](const QString &a, const QString &b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    std::sort(diff.missingPhotos.begin(), diff.missingPhotos.end());
    std::sort(diff.changedPhotos.begin(), diff.changedPhotos.end());
    return diff;
}

} // namespace pk::services
