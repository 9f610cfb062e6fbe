// The 1:1 detail preview: the region arithmetic of its crop, the debounced
// request to the render service, dragging to pan, and painting.
#include "ui/develop/detailpreview.h"

#include "services/renderservice.h"
#include "ui/develop/developsession.h"
#include "ui/theme/theme.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace pk::ui {

namespace {

// std::clamp would pass a NaN through, because its comparisons with NaN are false, and the crop's
// position would be lost.
double unitClamp(double v)
{
    return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0);
}

} // namespace

DetailPreview::DetailPreview(DevelopSession *session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
{
    setCursor(Qt::OpenHandCursor);
    setToolTip(tr("The picture at 1:1. Drag to move, or pick a point on the canvas."));
    // Starting a running timer begins its wait anew, so a burst of changes ends in one request
    // after the last of them.
    m_renderTimer.setSingleShot(true);
    m_renderTimer.setInterval(kRenderDelayMs);
    connect(&m_renderTimer, &QTimer::timeout, this, &DetailPreview::requestRender);
    connect(m_session, &DevelopSession::workspaceChanged, this, &DetailPreview::connectRenderService);
    connect(m_session, &DevelopSession::photoChanged, this, &DetailPreview::onPhotoChanged);
    // The session may already have a service, so the first connection doesn't wait for
    // workspaceChanged.
    connectRenderService();
    Theme::repaintOnChange(this);
}

DetailPreview::~DetailPreview() = default;

QString DetailPreview::renderTag()
{
    return QStringLiteral("develop-detailpreview");
}

void DetailPreview::connectRenderService()
{
    // The awaited job belongs to the service being left, and its number must not be matched
    // against results of the next one.
    m_pendingJob = 0;
    disconnect(m_renderConnection);
    m_renders = m_session->renderService();
    if (m_renders)
        m_renderConnection = connect(m_renders, &pk::services::RenderService::renderFinished, this,
                                     &DetailPreview::onRenderFinished);
}

bool DetailPreview::visibleAndActive() const
{
    // This is the flag behind isVisible(), which is also cleared when a parent is hidden, as in a
    // collapsed section.
    return testAttribute(Qt::WA_WState_Visible) && m_session->isActive();
}

void DetailPreview::scheduleRender()
{
    if (visibleAndActive())
        m_renderTimer.start();
}

void DetailPreview::setPoint(QPointF p)
{
    m_point = QPointF(unitClamp(p.x()), unitClamp(p.y()));
    scheduleRender();
}

QSize DetailPreview::sizeHint() const
{
    return {264, 120};
}

QSize DetailPreview::minimumSizeHint() const
{
    return {120, 120};
}

void DetailPreview::setDevicePixelRatioOverride(double ratio)
{
    m_ratioOverride = ratio;
}

double DetailPreview::effectiveDevicePixelRatio() const
{
    return m_ratioOverride > 0.0 ? m_ratioOverride : devicePixelRatioF();
}

// Conditions are checked again here because they may have changed during the delay. A return in
// the first check leaves the timer stopped until something calls scheduleRender, while a busy
// session restarts it and is asked again after another delay.
void DetailPreview::requestRender()
{
    pk::services::RenderService *renders = m_session->renderService();
    const QSize output = m_session->outputSize();
    if (!renders || m_session->photo() == 0 || !visibleAndActive() || output.isEmpty())
        return;
    if (m_session->hasOpenEdit() || !m_session->isSettled()) {
        m_renderTimer.start();
        return;
    }
    const double r = effectiveDevicePixelRatio();
    // The share of the photo that fills the widget at one image pixel per device pixel. A width of
    // 264 at ratio 2 covers 528 pixels, which is 0.1 of an output 5280 wide. A photo smaller than
    // the widget is limited to 1.0 and shown whole.
    const double w = std::min(1.0, width() * r / output.width());
    const double h = std::min(1.0, height() * r / output.height());
    // Centred on the point, then pushed inside the edges. With x at 0.98 and a width of 0.1, the
    // region 0.93..1.03 becomes 0.9..1.0. As no side exceeds 1, the shift from one edge can't push
    // it past the other. m_point itself keeps its value.
    QRectF region(m_point.x() - w / 2.0, m_point.y() - h / 2.0, w, h);
    // Moved back inside the photo, never shrunk: the crop keeps its 1:1 size.
    if (region.left() < 0.0)
        region.moveLeft(0.0);
    if (region.top() < 0.0)
        region.moveTop(0.0);
    if (region.right() > 1.0)
        region.moveRight(1.0);
    if (region.bottom() > 1.0)
        region.moveBottom(1.0);

    pk::services::RenderRequest request;
    request.photo = m_session->photo();
    // With the file and the settings given, the service has nothing to look
    // up in the catalog while the request is made on the GUI thread.
    request.filePath = m_session->sourcePath();
    request.settings = m_session->settings();
    // This is the size of the whole developed photo, not of the crop; the region picks the part of
    // it.
    request.targetSize = output;
    request.region = region;
    request.previewSize = pk::services::PreviewSize::Full;
    request.priority = 0;
    request.withHistogram = false;
    request.allowPreliminary = false;
    request.tag = renderTag();
    m_lastRequest = request;
    m_pendingJob = renders->request(request);
}

void DetailPreview::onRenderFinished(const pk::services::RenderResult &result)
{
    // Zero means that no job is awaited. Results of other jobs and preliminary ones are ignored,
    // and the wait goes on.
    if (m_pendingJob == 0 || result.jobId != m_pendingJob || result.preliminary)
        return;
    // Cleared before the error is looked at, so a failed job ends the wait too.
    m_pendingJob = 0;
    if (result.error.isEmpty() && !result.image.isNull()) {
        m_image = result.image;
        update();
    }
}

void DetailPreview::onPhotoChanged()
{
    // Dropping the picture at once lets the placeholder show until the new photo's crop arrives.
    m_image = QImage();
    m_point = QPointF(0.5, 0.5);
    // A crop of the photo before must not land on this one.
    m_pendingJob = 0;
    update();
    scheduleRender();
}

void DetailPreview::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // scheduleRender does nothing while the preview is hidden, so a change made in that time is
    // caught up with here.
    scheduleRender();
}

void DetailPreview::mousePressEvent(QMouseEvent *event)
{
    // Moves are measured from this position and point, not from the previous move, so rounding and
    // the clamping at the edges don't add up during a drag.
    m_pressPosition = event->position();
    m_pressPoint = m_point;
}

void DetailPreview::mouseMoveEvent(QMouseEvent *event)
{
    const QSize output = m_session->outputSize();
    if (!(event->buttons() & Qt::LeftButton) || output.isEmpty())
        return;
    // The picture follows the pointer: dragging right brings content from
    // the left into view.
    const double r = effectiveDevicePixelRatio();
    const QPointF moved = event->position() - m_pressPosition;
    // The distance is turned into device pixels and then into a share of the photo. At ratio 2 and
    // an output 5280 wide, 66 to the right lowers x by 132 / 5280 = 0.025. Each move restarts the
    // timer, so the shown crop changes only after the pointer rests.
    m_point = QPointF(unitClamp(m_pressPoint.x() - moved.x() * r / output.width()),
                      unitClamp(m_pressPoint.y() - moved.y() * r / output.height()));
    scheduleRender();
}

void DetailPreview::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    painter.fillRect(rect(), Theme::color(Theme::canvas));
    if (m_image.isNull()) {
        if (m_session->photo() != 0) {
            painter.setFont(Theme::smallFont());
            painter.setPen(Theme::color(Theme::textDim));
            painter.drawText(rect(), Qt::AlignCenter, tr("1:1 preview"));
        }
    } else {
        // Dividing by the ratio gives the size in the painter's units, so one image pixel lands on
        // one device pixel: 528 pixels at ratio 2 are drawn 264 wide. A smaller crop is centred on
        // the canvas colour.
        const double r = effectiveDevicePixelRatio();
        const QSizeF logical(m_image.width() / r, m_image.height() / r);
        const QRectF target(QPointF((width() - logical.width()) / 2.0, (height() - logical.height()) / 2.0),
                            logical);
        painter.drawImage(target, m_image);
    }
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Theme::color(Theme::border));
    painter.setBrush(Qt::NoBrush);
    // The half-pixel inset keeps the one-pixel border inside the widget on all four sides.
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

} // namespace pk::ui
