// The render service: background and synchronous renders of photos through
// the develop pipeline, the shared decode cache behind them, and the
// automatic analyses of the Develop module.
#pragma once

#include "catalog/catalogtypes.h"
#include "develop/types.h"
#include "image/imagebuffer.h"
#include "services/renderrequest.h"
#include "services/taskmanager.h"

#include <QObject>
#include <QPointF>
#include <QSize>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <utility>

namespace pk::catalog {
class Catalog;
}
namespace pk::imageio {
struct DecodeOptions;
struct DecodedImage;
}

namespace pk::services {

// A decoded photo as the cache holds it: the decoded pixels with their source
// facts and full size, whether they came from the camera's embedded preview,
// or an error text. Copies share the pixels.
struct DecodedPhoto
{
    pk::image::ImageBuffer image;
    bool raw = false;
    double asShotTemperature = 5500.0;
    double asShotTint = 0.0;
    // Long edge of image / long edge of fullSize.
    double scale = 1.0;
    QSize fullSize;
    bool fromEmbeddedPreview = false;
    QString error;

    pk::develop::SourceFacts facts() const
    {
        return pk::develop::SourceFacts{raw, asShotTemperature, asShotTint, scale};
    }
};

class RenderServicePrivate;

// Renders photos on its own pool (request, with renderFinished or
// renderDropped later on the service's thread), or synchronously on the
// caller's thread (render, loadImage, the analyses). Every job that request
// returned an id for ends with exactly one final renderFinished or
// renderDropped unless the service is shut down first; preliminary pictures
// of raw files may come before it. Decodes go through one cache keyed by
// path, size, modification time and mode: one decode per key at a time
// (later callers wait for it), least recently used entries evicted by bytes.
// Every operation may be called from any thread; request resolves photo ids
// against the service's catalog, so it belongs on that catalog's thread.
// After shutdown, request returns 0 and nothing more is emitted.
class RenderService : public QObject
{
    Q_OBJECT

public:
    using Decoder = std::function<pk::imageio::DecodedImage(const QString &, const pk::imageio::DecodeOptions &)>;
    using EmbeddedLoader = std::function<QImage(const QString &, const QSize &)>;

    explicit RenderService(pk::catalog::Catalog *catalog, QObject *parent = nullptr);
    ~RenderService() override;

    // Queues a render; 0 when the service is closing.
    quint64 request(const RenderRequest &request);
    RenderResult render(const RenderRequest &request, pk::catalog::Catalog *catalog = nullptr,
                        CancelFlag cancel = nullptr);
    // A linear float render (no 8-bit picture, no histogram); null on error.
    pk::image::ImageBuffer loadImage(const RenderRequest &request, pk::catalog::Catalog *catalog = nullptr,
                                     QString *error = nullptr, CancelFlag cancel = nullptr,
                                     QSize *outputSize = nullptr, bool *fromEmbeddedPreview = nullptr);
    DecodedPhoto decode(const QString &path, PreviewSize mode, const QSize &size = QSize(),
                        CancelFlag cancel = nullptr, bool cache = true);
    bool isCached(const QString &path, PreviewSize mode);
    void evictFile(const QString &path);
    void setCacheLimit(qint64 bytes);
    void setThreadCount(int count);
    void cancel(quint64 jobId);
    void cancelTag(const QString &tag);
    void cancelAll();

    pk::develop::DevelopSettings autoTone(const RenderRequest &request, pk::catalog::Catalog *catalog = nullptr);
    std::array<double, 8> autoBlackAndWhite(const RenderRequest &request, pk::catalog::Catalog *catalog = nullptr);
    std::pair<double, double> estimateWhiteBalance(const RenderRequest &request,
                                                   pk::catalog::Catalog *catalog = nullptr);
    std::pair<double, double> whiteBalanceAt(const RenderRequest &request, const QPointF &point,
                                             pk::catalog::Catalog *catalog = nullptr);

    // Stops everything: cancels every job, drops queued ones, waits for the
    // running ones. Nothing is emitted afterwards.
    void shutdown();

    // Replace the file decoder and the embedded-preview loader (the image
    // file code's decode and loadThumbnail by default). Set before use.
    void setDecoder(Decoder decoder);
    void setEmbeddedLoader(EmbeddedLoader loader);

    // Bytes the decode cache holds now, and its limit.
    qint64 cacheBytes() const;
    qint64 cacheLimit() const;
    int threadCount() const;

Q_SIGNALS:
    void renderFinished(const pk::services::RenderResult &result);
    void renderDropped(quint64 jobId, const QString &tag);

private:
    std::unique_ptr<RenderServicePrivate> d;
    friend class RenderServicePrivate;
};

} // namespace pk::services
