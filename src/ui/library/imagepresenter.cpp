// The image presenter: thumbnail, then standard preview, then a detail
// render of the visible region while zoomed in.
#include "imagepresenter.h"

#include "photoimagehub.h"

#include "services/previewcache.h"
#include "services/renderrequest.h"
#include "services/renderservice.h"
#include "ui/widgets/imageview.h"

#include <algorithm>
#include <cmath>

namespace pk::ui {

namespace {

// Part of the visible rectangle added on each side, so that small pans need
// no new render.
constexpr double kDetailMargin = 0.15;
// The shown picture is sharp enough within this factor of what the zoom needs.
constexpr double kSharpEnough = 1.05;

} // namespace

ImagePresenter::ImagePresenter(ImageView *view, PhotoImageHub *hub, QObject *parent)
    : QObject(parent)
    , m_view(view)
    , m_hub(hub)
    , m_tag(QStringLiteral("library-detail-%1").arg(quintptr(this), 0, 16))
{
    m_detailTimer.setSingleShot(true);
    m_detailTimer.setInterval(kDetailDelayMs);
    connect(&m_detailTimer, &QTimer::timeout, this, &ImagePresenter::requestDetail);
    if (hub) {
        connect(hub, &PhotoImageHub::imageChanged, this, [this](PhotoId id) {
            if (id == m_photo && m_active)
                refresh();
        });
        connect(hub, &PhotoImageHub::standardFailed, this, [this](PhotoId id) {
            if (id == m_photo && m_active)
                refresh();
        });
    }
    if (view) {
        connect(view, &ImageView::viewChanged, this, [this] {
            if (m_active && m_photo != 0)
                m_detailTimer.start();
        });
    }
}

ImagePresenter::~ImagePresenter()
{
    if (m_renders)
        m_renders->cancelTag(m_tag);
}

void ImagePresenter::cancelDetail()
{
    if (m_hub && m_hub->renderService())
        m_hub->renderService()->cancelTag(m_tag);
}

void ImagePresenter::setPhoto(PhotoId id)
{
    if (id == m_photo)
        return;
    m_photo = id;
    m_shownKey = 0;
    m_fullSize = QSize();
    m_detailTimer.stop();
    cancelDetail();
    if (id == 0) {
        if (m_view) {
            m_view->clear();
            m_view->setBusy(false);
        }
        return;
    }
    if (m_active)
        showAnew();
}

void ImagePresenter::setActive(bool on)
{
    if (on == m_active)
        return;
    m_active = on;
    if (on) {
        showAnew();
        return;
    }
    m_detailTimer.stop();
    cancelDetail();
}

// A photo put on the view (again) asks once more for a standard preview
// that failed before: its file may be back.
void ImagePresenter::showAnew()
{
    if (m_hub && m_photo != 0 && m_hub->hasFailed(m_photo))
        m_hub->requestStandard(m_photo);
    refresh();
}

void ImagePresenter::refresh()
{
    if (m_photo == 0 || !m_view || !m_hub)
        return;
    QImage image;
    if (pk::services::PreviewCache *previews = m_hub->previewCache()) {
        if (m_hub->hasPreview(m_photo)) {
            image = m_hub->image(m_photo, false);
        } else {
            // A failed preview is asked for again only when the photo is
            // put on the view again, not on every refresh.
            if (!m_hub->hasFailed(m_photo))
                m_hub->requestStandard(m_photo);
            image = previews->cachedThumbnail(m_photo);
            if (image.isNull())
                image = previews->requestThumbnail(m_photo);
        }
    }
    if (!image.isNull() && image.cacheKey() != m_shownKey) {
        m_shownKey = image.cacheKey();
        const QSize size = m_hub->fullSize(m_photo, image);
        // A full size within 2 pixels of the shown one is kept, so that the
        // view keeps its zoom and centre when the standard preview replaces
        // the thumbnail.
        const bool keep = m_fullSize.isValid() && std::abs(m_fullSize.width() - size.width()) <= 2
                          && std::abs(m_fullSize.height() - size.height()) <= 2;
        if (!keep)
            m_fullSize = size;
        m_view->setImage(image, m_fullSize, QRectF(0, 0, 1, 1));
        Q_EMIT imageShown(m_photo);
        m_detailTimer.start();
    }
    if (!m_view)
        return;
    // With nothing of this photo to show, the previous photo's picture must
    // not stand in for it.
    if (image.isNull() && m_shownKey == 0 && m_hub->hasFailed(m_photo) && m_view->hasImage())
        m_view->clear();
    m_view->setBusy(!m_hub->hasPreview(m_photo) && !m_hub->hasFailed(m_photo));
}

void ImagePresenter::requestDetail()
{
    if (!m_hub || !m_view)
        return;
    pk::services::RenderService *renders = m_hub->renderService();
    if (!renders || m_photo == 0 || !m_active || !m_view->hasImage())
        return;
    const QSize full = m_view->fullSize();
    if (!full.isValid() || !m_hub->hasPreview(m_photo))
        return;
    const double ratio = std::min(1.0, m_view->zoomRatio());
    if (full.width() * ratio <= kSharpEnough * m_view->image().width()) {
        renders->cancelTag(m_tag);
        return;
    }
    const QRectF visible = m_view->visibleRect();
    if (visible.isEmpty())
        return;
    const QRectF region = visible
                              .adjusted(-kDetailMargin * visible.width(), -kDetailMargin * visible.height(),
                                        kDetailMargin * visible.width(), kDetailMargin * visible.height())
                              .intersected(QRectF(0, 0, 1, 1));
    if (!m_view->detailImage().isNull() && m_view->detailRect().contains(visible))
        return;
    if (m_renders != renders) {
        disconnect(m_resultConnection);
        m_renders = renders;
        m_resultConnection = connect(renders, &pk::services::RenderService::renderFinished, this,
                                     &ImagePresenter::onRenderFinished);
    }
    pk::services::RenderRequest request;
    request.photo = m_photo;
    request.targetSize = QSize(std::max(1, int(std::ceil(full.width() * ratio))),
                               std::max(1, int(std::ceil(full.height() * ratio))));
    request.region = region;
    request.previewSize = pk::services::PreviewSize::Full;
    request.priority = 2;
    request.tag = m_tag;
    request.withHistogram = false;
    request.allowPreliminary = false;
    renders->request(request);
}

void ImagePresenter::onRenderFinished(const pk::services::RenderResult &result)
{
    if (result.tag != m_tag || result.photo != m_photo || m_photo == 0 || !result.error.isEmpty()
        || result.image.isNull() || result.preliminary || !m_view)
        return;
    const QRectF region = result.region.isValid() && !result.region.isEmpty() ? result.region : QRectF(0, 0, 1, 1);
    QImage image = result.image;
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_RGB32);
    m_view->setDetailImage(image, region);
}

} // namespace pk::ui
