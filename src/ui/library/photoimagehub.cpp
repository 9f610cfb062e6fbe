// The Library's standard-preview memory and its bookkeeping of the previews
// it asked the preview cache for.
#include "photoimagehub.h"

#include "catalog/catalog.h"
#include "catalog/photorecord.h"
#include "services/previewcache.h"
#include "services/renderservice.h"

#include <algorithm>
#include <cmath>

namespace pk::ui {

namespace {

// Whole MiB, at least 1, so that the cache's total cost counts megabytes.
int costOf(const QImage &image)
{
    return std::max<int>(1, int(image.sizeInBytes() / (1024 * 1024)));
}

QImage toStoredFormat(const QImage &image)
{
    if (image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32_Premultiplied)
        return image;
    return image.convertToFormat(QImage::Format_RGB32);
}

} // namespace

PhotoImageHub::PhotoImageHub(QObject *parent)
    : QObject(parent)
    , m_cache(kMaxCostMiB)
{
}

PhotoImageHub::~PhotoImageHub() = default;

void PhotoImageHub::setServices(pk::catalog::Catalog *catalog, pk::services::PreviewCache *previews,
                                pk::services::RenderService *renders)
{
    for (const QMetaObject::Connection &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    m_cache.clear();
    m_pending.clear();
    m_failed.clear();
    m_catalog = catalog;
    m_previews = previews;
    m_renders = renders;
    if (!previews)
        return;
    using pk::services::PreviewCache;
    m_connections << connect(previews, &PreviewCache::previewReady, this,
                             [this](PhotoId id, const QImage &image, pk::services::PreviewSize size,
                                    bool preliminary) { onPreviewReady(id, image, int(size), preliminary); });
    m_connections << connect(previews, &PreviewCache::previewFailed, this,
                             [this](PhotoId id, const QString &) { onPreviewFailed(id); });
    m_connections << connect(previews, &PreviewCache::thumbnailReady, this,
                             [this](PhotoId id, const QImage &) { onThumbnailReady(id); });
    m_connections << connect(previews, &PreviewCache::thumbnailsInvalidated, this,
                             [this](const PhotoIds &ids) { onThumbnailsInvalidated(ids); });
}

QImage PhotoImageHub::image(PhotoId id, bool requestStandard)
{
    if (!m_previews || id == 0)
        return QImage();
    if (const QImage *cached = m_cache.object(id))
        return *cached;
    if (requestStandard)
        this->requestStandard(id);
    const QImage thumbnail = m_previews->cachedThumbnail(id);
    if (!thumbnail.isNull())
        return thumbnail;
    return m_previews->requestThumbnail(id);
}

bool PhotoImageHub::hasPreview(PhotoId id) const
{
    return m_cache.contains(id);
}

QSize PhotoImageHub::fullSize(PhotoId id, const QImage &image) const
{
    QSize size;
    if (m_catalog) {
        const pk::catalog::PhotoRecord record = m_catalog->photo(id);
        size = QSize(record.width, record.height);
    }
    if (image.isNull())
        return size;
    if (!size.isValid() || size.isEmpty())
        return image.size();
    const double a = double(image.width()) / double(image.height());
    const double c = double(size.width()) / double(size.height());
    if (std::abs(a - c) <= 0.02 * c)
        return size;
    // The recorded size does not match the picture's orientation: keep its
    // long edge and take the shape from the picture.
    const int longEdge = std::max(size.width(), size.height());
    if (a >= 1.0)
        return QSize(longEdge, std::max(1, int(std::lround(longEdge / a))));
    return QSize(std::max(1, int(std::lround(longEdge * a))), longEdge);
}

void PhotoImageHub::requestStandard(PhotoId id)
{
    if (!m_previews || m_pending.contains(id))
        return;
    m_failed.remove(id);
    m_pending.insert(id);
    m_previews->requestPreview(id, pk::services::PreviewSize::Standard);
}

bool PhotoImageHub::hasFailed(PhotoId id) const
{
    return m_failed.contains(id);
}

void PhotoImageHub::prefetch(const PhotoIds &ids)
{
    for (PhotoId id : ids) {
        if (id != 0 && !m_cache.contains(id))
            requestStandard(id);
    }
}

pk::catalog::Catalog *PhotoImageHub::catalog() const
{
    return m_catalog;
}

pk::services::PreviewCache *PhotoImageHub::previewCache() const
{
    return m_previews;
}

pk::services::RenderService *PhotoImageHub::renderService() const
{
    return m_renders;
}

void PhotoImageHub::onPreviewReady(PhotoId id, const QImage &image, int size, bool preliminary)
{
    if (size != int(pk::services::PreviewSize::Standard) || image.isNull())
        return;
    // A preview nobody here asked for is not taken.
    if (!m_pending.contains(id) && !m_cache.contains(id))
        return;
    if (!preliminary) {
        m_pending.remove(id);
        m_failed.remove(id);
    }
    const QImage stored = toStoredFormat(image);
    // Dropping the old picture first keeps QCache from evicting another
    // photo to make room for one that replaces it.
    m_cache.remove(id);
    m_cache.insert(id, new QImage(stored), costOf(stored));
    Q_EMIT imageChanged(id);
}

void PhotoImageHub::onPreviewFailed(PhotoId id)
{
    // Only a failure of a preview asked here is this hub's to remember; the
    // views then stop waiting for it.
    if (!m_pending.remove(id))
        return;
    m_failed.insert(id);
    Q_EMIT standardFailed(id);
}

void PhotoImageHub::onThumbnailReady(PhotoId id)
{
    if (m_cache.contains(id))
        return;
    Q_EMIT imageChanged(id);
}

void PhotoImageHub::onThumbnailsInvalidated(const PhotoIds &ids)
{
    for (PhotoId id : ids) {
        m_pending.remove(id);
        m_failed.remove(id);
        // The outdated picture stays on screen until its replacement arrives.
        if (m_cache.contains(id))
            requestStandard(id);
        else
            Q_EMIT imageChanged(id);
    }
}

} // namespace pk::ui
