// A catalog file in a temporary folder with the render service and preview
// cache that make its photos' pictures, shut down in order when it goes; the
// photos' files are written beside the catalog by the tests that use it.
#pragma once

#include "catalog/catalog.h"
#include "catalog/photorecord.h"
#include "services/previewcache.h"
#include "services/renderservice.h"
#include "services/taskmanager.h"

#include <QImage>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace pk::test {

struct CachedCatalog
{
    QTemporaryDir dir;
    std::unique_ptr<pk::catalog::Catalog> catalog;
    std::unique_ptr<pk::services::RenderService> renderer;
    pk::services::TaskManager tasks;
    std::unique_ptr<pk::services::PreviewCache> cache;
    // The temporary folder's row; 0 when the catalog could not be made.
    qint64 folder = 0;

    explicit CachedCatalog(const QString &catalogName)
    {
        catalog = pk::catalog::Catalog::create(dir.filePath(catalogName));
        if (!catalog)
            return;
        folder = catalog->ensureFolder(dir.path());
        renderer = std::make_unique<pk::services::RenderService>(catalog.get());
        cache = std::make_unique<pk::services::PreviewCache>(catalog.get(), renderer.get(), &tasks);
    }

    ~CachedCatalog()
    {
        if (cache)
            cache->shutdown();
        if (renderer)
            renderer->shutdown();
    }

    // Writes image as the file name in the folder (in format, "PNG" or
    // "JPG") and adds it to the catalog with r's other fields; 0 when either
    // fails.
    pk::catalog::PhotoId addImage(const QString &name, const QImage &image, const char *format,
                                  pk::catalog::PhotoRecord r = {})
    {
        if (!image.save(dir.filePath(name), format, format == QByteArrayView("JPG") ? 90 : -1))
            return 0;
        r.folderId = folder;
        r.fileName = name;
        r.fileType = QString::fromLatin1(format);
        r.width = image.width();
        r.height = image.height();
        return catalog->addPhoto(r);
    }
};

} // namespace pk::test
