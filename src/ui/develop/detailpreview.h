// The 1:1 view of the Detail section: a crop of the developed photo at full
// resolution, one image pixel per device pixel, so that sharpening and noise
// reduction can be judged while the canvas shows the whole picture.
#pragma once

#include "catalog/catalogtypes.h"
#include "services/renderrequest.h"

#include <QImage>
#include <QPointF>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace pk::services {
class RenderService;
}

namespace pk::ui {

class DevelopSession;

// Asks the session's render service for its crop itself, 350 ms after the
// last change (point, settings, photo, shown again), and never while the
// session has an edit open or its canvas render is still catching up: the
// crop must not compete with the main render. Only while the preview is
// visible and the session active; a collapsed section or another module
// costs nothing. Each request carries the tag renderTag(), so a newer one
// supersedes the older job in the service; only the result of the newest
// job is taken. A failed render keeps the last picture.
//
// GUI thread only. The session is not owned and must outlive the preview.
class DetailPreview : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kRenderDelayMs = 350;

    DetailPreview(DevelopSession *session, QWidget *parent = nullptr);
    ~DetailPreview() override;

    // The render tag of every request of the preview.
    static QString renderTag();

    // Moves the shown spot to p (normalised in the developed photo), each
    // coordinate limited to 0..1, a NaN read as 0.
    void setPoint(QPointF p);
    QPointF point() const { return m_point; }
    // Restarts the render timer when the preview is visible and the session
    // active; the panel calls it after every refresh from the settings.
    void scheduleRender();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The device pixel ratio used for the crop's size: the override when
    // positive, else the widget's own.
    void setDevicePixelRatioOverride(double ratio);
    double effectiveDevicePixelRatio() const;

    // Read access for the module and the tests.
    QImage image() const { return m_image; }
    quint64 pendingJob() const { return m_pendingJob; }
    const QTimer *renderTimer() const { return &m_renderTimer; }
    // The last request sent to the render service (default before the first).
    const pk::services::RenderRequest &lastRequest() const { return m_lastRequest; }

    // The timer's slot: asks for the crop when the preview may render now,
    // restarts the timer while an edit is open or the canvas is unsettled.
    void requestRender();
    // Forgets the awaited job and follows the session's render service.
    void connectRenderService();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    bool visibleAndActive() const;
    void onRenderFinished(const pk::services::RenderResult &result);
    void onPhotoChanged();

    DevelopSession *m_session;
    QPointer<pk::services::RenderService> m_renders;
    QMetaObject::Connection m_renderConnection;
    QPointF m_point{0.5, 0.5};
    QImage m_image;
    QTimer m_renderTimer;
    quint64 m_pendingJob = 0;
    QPointF m_pressPosition;
    QPointF m_pressPoint;
    double m_ratioOverride = 0.0;
    pk::services::RenderRequest m_lastRequest;
};

} // namespace pk::ui
