// The navigator's render requests, result matching and painting.
#include "developnavigator.h"

#include "developsession.h"

#include "services/renderrequest.h"
#include "services/renderservice.h"
#include "ui/theme/theme.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace pk::ui {

using pk::services::RenderRequest;
using pk::services::RenderResult;
using pk::services::RenderService;

namespace {
const QString kNavigatorTag = QStringLiteral("develop-navigator");
} // namespace

NavigatorView::NavigatorView(DevelopSession *session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(kDebounceMs);
    connect(&m_timer, &QTimer::timeout, this, &NavigatorView::requestRender);
    // Without a session the view still works as a widget, but it has no service and requests
    // nothing.
    if (m_session) {
        connect(m_session, &DevelopSession::workspaceChanged, this, &NavigatorView::connectRenderService);
        connect(m_session, &DevelopSession::photoChanged, this, &NavigatorView::onPhotoChanged);
        // Each change restarts the running timer, so changes at 0, 100 and 200 ms lead to one
        // render at 420 ms. During a preview the session's settings are not what is shown.
        connect(m_session, &DevelopSession::settingsChanged, this, [this] {
            if (!m_preview)
                m_timer.start();
        });
    }
    // The session may already have a workspace, whose signal came before this view was connected.
    connectRenderService();
    Theme::repaintOnChange(this);
}

void NavigatorView::connectRenderService()
{
    // A job id of the old service must not be matched against results of the new one.
    m_outstanding = 0;
    // Cuts the lambda connection as well, because it was made with this view as its context
    // object.
    if (m_service)
        disconnect(m_service, nullptr, this, nullptr);
    m_service = m_session ? m_session->renderService() : nullptr;
    if (!m_service)
        return;
    connect(m_service, &RenderService::renderFinished, this, &NavigatorView::onRenderFinished);
    connect(m_service, &RenderService::renderDropped, this,
            [this](quint64 jobId, const QString &) { onRenderDropped(jobId); });
}

void NavigatorView::onPhotoChanged()
{
    m_image = QImage();
    m_preview.reset();
    m_label.clear();
    m_timer.stop();
    update();
    // Queued, so the render is requested after the session has finished sending its signals for
    // the new photo.
    QMetaObject::invokeMethod(this, &NavigatorView::requestRender, Qt::QueuedConnection);
}

void NavigatorView::setPreview(const std::optional<pk::develop::DevelopSettings> &settings,
                               const QString &label)
{
    m_preview = settings;
    m_label = settings ? label : QString();
    // The request below already uses the current settings, so a pending debounced one would only
    // repeat it.
    m_timer.stop();
    requestRender();
    update();
}

// The 16 logical pixels are the two 8 pixel margins of paintEvent. A 280 by 176 view at ratio 2
// asks for 528 by 320. The floors keep a view that is not laid out yet from asking for a tiny
// picture.
QSize NavigatorView::targetSize() const
{
    const double ratio = devicePixelRatioF();
    const auto side = [ratio](int logical, int floor) {
        const double value = double(std::max(logical, floor) - 16) * ratio;
        return std::max(64, int(std::lround(value)));
    };
    return QSize(side(width(), 240), side(height(), 160));
}

void NavigatorView::requestRender()
{
    // An inactive session gets no navigator renders either, and the picture shown stays as it is.
    if (!m_service || !m_session || m_session->photo() <= 0 || !m_session->isActive())
        return;
    RenderRequest request;
    request.photo = m_session->photo();
    request.settings = m_preview ? *m_preview : m_session->settings();
    request.targetSize = targetSize();
    request.previewSize = pk::services::PreviewSize::Standard;
    request.priority = m_preview ? 1 : 0;
    request.tag = kNavigatorTag;
    request.withHistogram = false;
    request.allowPreliminary = false;
    // Overwriting the id is what makes a late result of an earlier request fail the match in
    // onRenderFinished.
    m_outstanding = m_service->request(request);
}

void NavigatorView::onRenderFinished(const RenderResult &result)
{
    // Zero means that nothing is awaited, so it is ruled out before the ids are compared.
    if (m_outstanding == 0 || result.jobId != m_outstanding || result.preliminary)
        return;
    m_outstanding = 0;
    // On an error the previous picture stays.
    if (result.error.isEmpty() && !result.image.isNull()) {
        m_image = result.image;
        update();
    }
}

void NavigatorView::onRenderDropped(quint64 jobId)
{
    // The drop may concern an older, superseded job; the newer id must then stay.
    if (jobId == m_outstanding)
        m_outstanding = 0;
}

QSize NavigatorView::sizeHint() const
{
    return QSize(280, 176);
}

QSize NavigatorView::minimumSizeHint() const
{
    return QSize(220, 140);
}

void NavigatorView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Theme::color(Theme::canvas));
    const QRect area = rect().adjusted(8, 8, -8, -8);
    if (!m_image.isNull() && area.width() > 0 && area.height() > 0) {
        // Fits the whole picture and centres it: a 480 by 320 image in a 264 by 160 area becomes
        // 240 by 160, with its left edge at 8 + 12 = 20.
        const QSizeF fitted = QSizeF(m_image.size()).scaled(QSizeF(area.size()), Qt::KeepAspectRatio);
        const QPointF topLeft(std::round(area.x() + (area.width() - fitted.width()) / 2.0),
                              std::round(area.y() + (area.height() - fitted.height()) / 2.0));
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(QRectF(topLeft, fitted), m_image);
    }
    if (!m_label.isEmpty()) {
        const QFont font = Theme::smallFont();
        painter.setFont(font);
        const QFontMetrics metrics(font);
        // The box starts at 8 and adds 12 to the text width, so the longest text ends the box 4
        // pixels before the right edge.
        const QString text = metrics.elidedText(m_label, Qt::ElideRight, std::max(0, width() - 24));
        const int boxWidth = metrics.horizontalAdvance(text) + 12;
        const int boxHeight = metrics.height() + 4;
        const QRect box(8, height() - 8 - boxHeight, boxWidth, boxHeight);
        painter.fillRect(box, Theme::color(Theme::toastBackground));
        painter.setPen(Theme::color(Theme::toastText));
        painter.drawText(box, Qt::AlignCenter, text);
    }
}

} // namespace pk::ui
