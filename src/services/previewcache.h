// The preview cache: thumbnails, standard and full-size previews of the
// catalog's photos as JPEG files beside the catalog, thumbnails also in memory,
// made on the cache's own worker pools through the render service.
#pragma once

#include "catalog/catalogtypes.h"
#include "services/renderrequest.h"
#include "services/taskmanager.h"

#include <QImage>
#include <QObject>
#include <QString>

#include <memory>

namespace pk::catalog {
class Catalog;
struct PhotoRecord;
}

namespace pk::services {

class RenderService;
class PreviewCachePrivate;

// Pictures of photos, looked up in memory (thumbnails), then on disk, then
// rendered. Files live in root / hex[0..1] / hex[2..3] / "<id>_<key>_<t|s|f>.jpg",
// hex being the SHA-1 of the decimal photo id and key the photo's settings
// digest reduced to at most 40 ASCII letters and digits ("default" when none),
// so no catalog value can lead a file outside root.
//
// Lives on the GUI thread, which owns the catalog connection it reads; every
// public operation is called there. Results come as signals on that thread;
// a result of work for a photo that changed meanwhile, or that finishes after
// shutdown, is dropped silently. A requested preview ends with exactly one
// previewReady (preliminary false) or previewFailed, unless it went stale.
// File errors are silent: an unwritable preview folder only means that
// nothing is kept on disk, and an unreadable cached file is deleted and made
// again.
//
// A photo the catalog marks missing is read from its file first; when that
// read fails its stored pictures stand in (for a thumbnail those of any
// settings key, the newest first), and when it succeeds missingFileRead
// tells that the file is back. Marking a photo missing keeps its stored
// pictures: only a change of a file that is there deletes them. Catalog, render service and task manager are not owned and must
// outlive the cache (or its shutdown).
class PreviewCache : public QObject
{
    Q_OBJECT

public:
    PreviewCache(pk::catalog::Catalog *catalog, RenderService *renderer, TaskManager *tasks,
                 QObject *parent = nullptr);
    ~PreviewCache() override;

    // The thumbnail from memory, or a null image after starting its job.
    QImage requestThumbnail(const pk::catalog::PhotoRecord &record);
    QImage requestThumbnail(pk::catalog::PhotoId id);
    // The thumbnail from memory only; null when absent.
    QImage cachedThumbnail(pk::catalog::PhotoId id) const;
    // Answered by previewReady or previewFailed.
    void requestPreview(pk::catalog::PhotoId id, PreviewSize size);
    bool hasPreviewFile(pk::catalog::PhotoId id, PreviewSize size) const;
    // A cancellable task that makes missing thumbnails (size Thumbnail), or
    // missing standard previews and their thumbnails (any other size).
    OpResult buildPreviews(const pk::catalog::PhotoIds &ids, PreviewSize size);
    // Forgets the photos' pictures; with deleteFiles also deletes their files.
    void invalidate(const pk::catalog::PhotoIds &ids, bool deleteFiles);
    // Deletes files of that size older than days (every one when days < 1).
    int expire(PreviewSize size, int days);
    // Deletes files of photos that are gone or whose key is stale.
    int pruneOrphans();
    void setJpegQuality(int quality);
    void setStandardSize(int edge);
    // The root of the file tree; empty without a catalog.
    QString rootFolder() const;
    // Stops every job and waits for the running ones; nothing is emitted
    // afterwards and requests do nothing.
    void shutdown();

Q_SIGNALS:
    void thumbnailReady(pk::catalog::PhotoId id, const QImage &image);
    void previewReady(pk::catalog::PhotoId id, const QImage &image, pk::services::PreviewSize size,
                      bool preliminary);
    void previewFailed(pk::catalog::PhotoId id, const QString &error);
    void thumbnailsInvalidated(const pk::catalog::PhotoIds &ids);
    // A read of the file of a photo marked missing succeeded.
    void missingFileRead(pk::catalog::PhotoId id);

private:
    std::unique_ptr<PreviewCachePrivate> d;
    friend class PreviewCachePrivate;
};

} // namespace pk::services
