// The histogram section: request coalescing and result filtering.
#include "histogrampanel.h"

#include "librarycore.h"
#include "librarytexts.h"
#include "photoimagehub.h"

#include "catalog/catalog.h"
#include "services/renderrequest.h"
#include "services/renderservice.h"
#include "ui/widgets/histogramwidget.h"

#include <QTimer>
#include <QVBoxLayout>

namespace pk::ui {

namespace {

// Signals from the core restart one single-shot timer; when it fires, refresh() writes the info
// line and, if the panel is visible, sends a tagged render request. The answer comes back through
// the service's renderFinished signal, where the tag, m_requestedPhoto and the active photo decide
// whether its histogram is shown. The service is looked up through the hub at each refresh, so the
// connection to it is made on demand and moved when the service has changed.
const QString kHistogramTag = QStringLiteral("library-histogram");

} // namespace

HistogramPanel::HistogramPanel(LibraryCore *core, QWidget *parent)
    : QWidget(parent)
    , m_core(core)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 4);
    m_histogram = new HistogramWidget(this);
    m_histogram->setReadoutVisible(false);
    layout->addWidget(m_histogram);

    m_refreshTimer = new QTimer(this);
    m_refreshTimer->setSingleShot(true);
    m_refreshTimer->setInterval(kRefreshDelayMs);
    connect(m_refreshTimer, &QTimer::timeout, this, &HistogramPanel::refresh);

    if (!core)
        return;
    connect(core, &LibraryCore::activeChanged, this, &HistogramPanel::scheduleRefresh);
    connect(core, &LibraryCore::contextChanged, this, [this] {
        clearAll();
        // With 0 here, a render of the former catalog that finishes late fails the photo
        // comparison in onRenderFinished().
        m_requestedPhoto = 0;
        scheduleRefresh();
    });
    connect(core, &LibraryCore::developChanged, this, [this](const pk::catalog::PhotoIds &ids) {
        const PhotoId active = m_core->activePhoto();
        if (active != 0 && ids.contains(active))
            scheduleRefresh();
    });
    connect(core, &LibraryCore::photosChanged, this,
            [this](const pk::catalog::PhotoIds &ids, pk::catalog::ChangeFlags what) {
                using pk::catalog::Change;
                if (!(what & (Change::Metadata | Change::Develop | Change::File)))
                    return;
                const PhotoId active = m_core->activePhoto();
                if (active != 0 && ids.contains(active))
                    scheduleRefresh();
            });
}

HistogramPanel::~HistogramPanel()
{
    disconnect(m_serviceConnection);
}

void HistogramPanel::setActive(bool on)
{
    // Switching off drops a waiting refresh but does not cancel a render already requested.
    m_active = on;
    if (on)
        m_refreshTimer->start();
    else
        m_refreshTimer->stop();
}

void HistogramPanel::scheduleRefresh()
{
    // Starting a running timer begins its delay anew: changes at 0, 50 and 100 ms give one refresh
    // at 190 ms.
    if (m_active)
        m_refreshTimer->start();
}

bool HistogramPanel::isRefreshPending() const
{
    return m_refreshTimer->isActive();
}

void HistogramPanel::clearAll()
{
    m_histogram->clear();
    m_histogram->setInfoText(QString());
}

void HistogramPanel::connectService(pk::services::RenderService *service)
{
    // m_service becomes null when the service is destroyed, so a new service is connected even if
    // it has the old one's address.
    if (m_serviceConnection && m_service == service)
        return;
    disconnect(m_serviceConnection);
    m_service = service;
    m_serviceConnection = connect(service, &pk::services::RenderService::renderFinished, this,
                                  &HistogramPanel::onRenderFinished);
}

void HistogramPanel::refresh()
{
    const PhotoId photo = m_core ? m_core->activePhoto() : 0;
    PhotoImageHub *hub = m_core ? m_core->imageHub() : nullptr;
    pk::services::RenderService *service = hub ? hub->renderService() : nullptr;
    pk::catalog::Catalog *catalog = m_core ? m_core->catalog() : nullptr;
    if (photo == 0 || !service || !catalog) {
        clearAll();
        return;
    }
    m_histogram->setInfoText(exposureText(catalog->photo(photo)));
    if (!isVisible())
        return;
    connectService(service);

    pk::services::RenderRequest request;
    request.photo = photo;
    request.targetSize = QSize(kRenderSize, kRenderSize);
    request.previewSize = pk::services::PreviewSize::Thumbnail;
    request.tag = kHistogramTag;
    request.withHistogram = true;
    // onRenderFinished() does not test for preliminary results, so none may be asked for.
    request.allowPreliminary = false;
    request.cacheDecode = false;
    m_requestedPhoto = photo;
    service->request(request);
}

void HistogramPanel::onRenderFinished(const pk::services::RenderResult &result)
{
    // The core is tested before its active photo is read. A rejected result leaves the histogram
    // on view as it is.
    if (result.tag != kHistogramTag || result.photo != m_requestedPhoto || !m_core
        || result.photo != m_core->activePhoto() || !result.error.isEmpty() || result.image.isNull())
        return;
    m_histogram->setHistogram(result.histogram);
}

void HistogramPanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // While hidden only the info line followed the active photo.
    scheduleRefresh();
}

} // namespace pk::ui
