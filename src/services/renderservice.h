// The render service: background and synchronous renders of photos through
// the develop pipeline, the shared decode cache behind them, and the
// automatic analyses of the Develop module.
#pragma once

#include "catalog/catalogtypes.h"
#include "develop/types.h"
#include "image/imagebuffer.h"
#include "imageio/decodedimage.h"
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
namespace pk::services {

// A decoded photo as the cache holds it: the decode (pixels, source facts,
// full size or an error text) and whether the pixels are the camera's
// embedded preview. The service sets scale to long edge of image / long edge
// of fullSize (of the decode it was shrunk from, for a shrunk decode).
// Copies share the pixels.
struct DecodedPhoto : pk::imageio::DecodedImage
{
    bool fromEmbeddedPreview = false;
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
    // With sharesReadBudget a file read waits within the shared read budget
    // (see RenderRequest::sharesReadBudget).
    DecodedPhoto decode(const QString &path, PreviewSize mode, const QSize &size = QSize(),
                        CancelFlag cancel = nullptr, bool cache = true, bool sharesReadBudget = false);
    // The decode for one render that starts by shrinking it: the cached full
    // decode when there is one, else the file decoded with shrinkTo (see
    // DecodeOptions), which is not cached. shrunkFrom tells which came back;
    // fullSize and the facts are the decode's either way. With deferShrink
    // the file's shrink may be left to pk::imageio::finishShrink (see
    // DecodeOptions::deferShrink). With targetSizeFor a raw file may be
    // decoded reduced (see DecodeOptions::targetSizeFor); scale then says
    // so, and shrinkTo is given the reduced decode's size and facts.
    DecodedPhoto decodeShrunk(const QString &path,
                              const std::function<QSize(const QSize &, const pk::develop::SourceFacts &)> &shrinkTo,
                              CancelFlag cancel = nullptr, bool deferShrink = false,
                              const std::function<QSize(const QSize &)> &targetSizeFor = {});
    bool isCached(const QString &path, PreviewSize mode);
    void evictFile(const QString &path);
    void setCacheLimit(qint64 bytes);
    void setThreadCount(int count);
    void cancel(quint64 jobId);
    void cancelTag(const QString &tag);
    void cancelAll();

    // The analyses resolve the request and measure its photo's standard
    // decode (cached). When resolving or decoding fails, or the cancel flag
    // is seen, error (when given) gets the reason and the result is the
    // neutral one: the request's settings unchanged (autoTone; defaults when
    // it has none and could not be resolved), eight zeros (autoBlackAndWhite),
    // 5500 K and tint 0 (the white balances). Callers tell a measured result
    // from a neutral one by the error alone: on success it is set empty.
    pk::develop::DevelopSettings autoTone(const RenderRequest &request, pk::catalog::Catalog *catalog = nullptr,
                                          QString *error = nullptr);
    std::array<double, 8> autoBlackAndWhite(const RenderRequest &request, pk::catalog::Catalog *catalog = nullptr,
                                            CancelFlag cancel = nullptr, QString *error = nullptr);
    std::pair<double, double> estimateWhiteBalance(const RenderRequest &request,
                                                   pk::catalog::Catalog *catalog = nullptr,
                                                   QString *error = nullptr);
    // point is in normalised coordinates of the decoded image.
    std::pair<double, double> whiteBalanceAt(const RenderRequest &request, const QPointF &point,
                                             pk::catalog::Catalog *catalog = nullptr,
                                             CancelFlag cancel = nullptr, QString *error = nullptr);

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
