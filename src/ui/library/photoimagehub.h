// The Library's shared in-memory supply of photo pictures for the large
// views: standard previews kept in memory, thumbnails taken from the
// preview cache, and the services the views render and look up through.
#pragma once

#include "catalog/catalogtypes.h"

#include <QCache>
#include <QImage>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSize>

namespace pk::catalog {
class Catalog;
} // namespace pk::catalog

namespace pk::services {
class PreviewCache;
class RenderService;
} // namespace pk::services

namespace pk::ui {

// One per Library, shared by its loupe, compare and survey views and the
// navigator. Holds up to about 384 MiB of standard previews (cost of an
// entry: its byte size in whole MiB, at least 1), evicting the least
// recently used; reading through image counts as a use, hasPreview does not.
// A standard preview is taken only when this hub asked for it or already
// holds one of the photo. imageChanged tells the views that a better picture
// of a photo may be available; standardFailed that the standard preview
// asked here failed, which hasFailed then says until the photo's pictures
// are invalidated or its standard preview is asked for again. GUI thread
// only.
class PhotoImageHub : public QObject
{
    Q_OBJECT

public:
    using PhotoId = pk::catalog::PhotoId;
    using PhotoIds = pk::catalog::PhotoIds;

    static constexpr int kMaxCostMiB = 384;

    explicit PhotoImageHub(QObject *parent = nullptr);
    ~PhotoImageHub() override;

    // Forgets every picture and request of the previous services and
    // listens to the new preview cache. Any of them may be null.
    void setServices(pk::catalog::Catalog *catalog, pk::services::PreviewCache *previews,
                     pk::services::RenderService *renders);

    // The best picture available now: the standard preview held in memory,
    // else the preview cache's thumbnail (whose build is started when
    // missing); null without a preview cache or for photo 0. With
    // requestStandard, a missing standard preview is asked for.
    QImage image(PhotoId id, bool requestStandard);
    bool hasPreview(PhotoId id) const;
    // The photo's full pixel size as the catalog records it, turned to match
    // the picture's orientation when the two disagree.
    QSize fullSize(PhotoId id, const QImage &image) const;
    void requestStandard(PhotoId id);
    // Whether the last standard preview asked for the photo failed.
    bool hasFailed(PhotoId id) const;
    void prefetch(const PhotoIds &ids);
    // The cost of the standard previews held, in MiB (at most kMaxCostMiB).
    int cachedCostMiB() const { return int(m_cache.totalCost()); }

    pk::catalog::Catalog *catalog() const;
    pk::services::PreviewCache *previewCache() const;
    pk::services::RenderService *renderService() const;

Q_SIGNALS:
    void imageChanged(pk::catalog::PhotoId id);
    void standardFailed(pk::catalog::PhotoId id);

private:
    void onPreviewReady(PhotoId id, const QImage &image, int size, bool preliminary);
    void onPreviewFailed(PhotoId id);
    void onThumbnailReady(PhotoId id);
    void onThumbnailsInvalidated(const PhotoIds &ids);

    QPointer<pk::catalog::Catalog> m_catalog;
    QPointer<pk::services::PreviewCache> m_previews;
    QPointer<pk::services::RenderService> m_renders;
    QList<QMetaObject::Connection> m_connections;
    QCache<PhotoId, QImage> m_cache;
    QSet<PhotoId> m_pending;
    QSet<PhotoId> m_failed;
};

} // namespace pk::ui
