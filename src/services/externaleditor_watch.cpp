// Watching the files handed to the editor. An editor's save is often a burst
// of writes, or a new file renamed over the old one (after which the kernel
// watches nothing any more), so reports are gathered and handled once, 800 ms
// after the last, and a replaced file is watched again.
#include "catalog/catalog.h"
#include "catalog/photorecord.h"
#include "imageio/readmetadata.h"
#include "services/externaleditor.h"
#include "services/externaleditor_p.h"
#include "services/filehelpers.h"
#include "services/previewcache.h"
#include "services/renderservice.h"

#include <QFileInfo>

namespace pk::services {

using pk::catalog::PhotoId;
using pk::catalog::PhotoIds;
using pk::catalog::PhotoRecord;

void ExternalEditorPrivate::watch(const QString &path, PhotoId photo)
{
    watched.insert(path, photo);
    if (!watcher.files().contains(path))
        watcher.addPath(path);
}

void ExternalEditor::onFileChanged(const QString &path)
{
    const QString cleaned = cleanPath(path);
    if (!d->changed.contains(cleaned))
        d->changed.append(cleaned);
    d->timer.start();
}

void ExternalEditor::reloadChangedFiles()
{
    const QStringList paths = std::exchange(d->changed, QStringList());
    for (const QString &path : paths) {
        const PhotoId id = d->watched.value(path, 0);
        const QFileInfo info(path);
        if (id == 0 || !info.isFile())
            continue;
        if (!d->watcher.files().contains(path))
            d->watcher.addPath(path);
        PhotoRecord record = d->catalog->photo(id);
        if (record.id == 0)
            continue;
        const QSize size = pk::imageio::readMetadata(path).displaySize();
        if (!size.isEmpty() && (size.width() != record.width || size.height() != record.height)) {
            record.width = size.width();
            record.height = size.height();
            d->catalog->updatePhoto(record);
        }
        if (d->renderService)
            d->renderService->evictFile(path);
        d->catalog->updateFileInfo(id, info.size(), info.lastModified().toUTC(), fingerprintHex(path));
        if (d->previewCache)
            d->previewCache->invalidate({id}, true);
        Q_EMIT editedFileChanged(id);
    }
}

void ExternalEditor::forgetPhotos(const PhotoIds &ids)
{
    for (auto it = d->watched.begin(); it != d->watched.end();) {
        if (ids.contains(it.value())) {
            d->watcher.removePath(it.key());
            it = d->watched.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace pk::services
