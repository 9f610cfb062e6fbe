// The white-balance selector's loupe and background measurement.
#include "whitebalancetool.h"

#include "toolpaint.h"

#include "develop/types.h"
#include "services/renderservice.h"
#include "ui/develop/developsession.h"
#include "ui/develop/sliderdefs.h"
#include "ui/widgets/imageview.h"

#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <memory>

namespace pk::ui {

using pk::develop::DevelopSettings;

// Shows a magnified patch of the preview beside the pointer and turns a left click into a custom
// white balance. Hovering stores the position and colour that paint later reads, and requests the
// repaint. Releasing the button starts pickAt, which maps the point to the source picture and
// measures it in the background. The busy flag spans the time from that start to the completion,
// which applies the edit before it emits its signals. A null session is tolerated throughout:
// hovering then yields an invalid colour and clicks do nothing.
WhiteBalanceTool::WhiteBalanceTool(DevelopSession *session, QObject *parent)
    : DevelopTool(session, parent)
{
    if (m_session) {
        connect(m_session, &DevelopSession::photoChanged, this, [this] { m_busy = false; });
    }
}

QString WhiteBalanceTool::id() const
{
    return QStringLiteral("wb");
}

QString WhiteBalanceTool::title() const
{
    return tr("White Balance Selector");
}

QString WhiteBalanceTool::hint() const
{
    return tr("Click something that should be neutral grey");
}

void WhiteBalanceTool::deactivate()
{
    // A negative x marks the pointer as absent, which makes paint return before drawing the loupe.
    m_hoverPos = QPointF(-1.0, -1.0);
    m_busy = false;
    DevelopTool::deactivate();
}

bool WhiteBalanceTool::mousePress(QMouseEvent *event, ImageView &)
{
    // Nothing is measured on the press; the position at release is the one that counts.
    return event->button() == Qt::LeftButton;
}

bool WhiteBalanceTool::mouseRelease(QMouseEvent *event, ImageView &)
{
    if (event->button() != Qt::LeftButton)
        return false;
    pickAt(event->position());
    return true;
}

bool WhiteBalanceTool::hover(const QPointF &position, ImageView &view)
{
    m_hoverPos = position;
    m_hoverColor = m_session ? m_session->colorAt(view.widgetToImage(position)) : QColor();
    view.update();
    return false;
}

bool WhiteBalanceTool::keyPress(QKeyEvent *event, ImageView &)
{
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        Q_EMIT closeRequested();
        return true;
    default:
        return false;
    }
}

bool WhiteBalanceTool::cursorAt(const QPointF &, ImageView &, QCursor &cursor)
{
    cursor = QCursor(Qt::CrossCursor);
    return true;
}

void WhiteBalanceTool::pickAt(const QPointF &widgetPos)
{
    if (!m_view || !m_session || m_session->photo() == 0 || m_busy)
        return;
    const QPointF p = m_view->widgetToImage(widgetPos);
    // Written as a negated range test so that a NaN coordinate is rejected too; the edges 0 and 1
    // count as inside.
    if (!(p.x() >= 0.0 && p.x() <= 1.0 && p.y() >= 0.0 && p.y() <= 1.0))
        return;
    const QPointF source = m_session->geometry().outputToSource(p);
    pk::services::RenderRequest request;
    request.filePath = m_session->sourcePath();
    request.settings = m_session->settings();
    pk::services::RenderService *service = m_session->renderService();
    if (!service)
        return;
    // Set only after the last early return, because no completion would follow those returns to
    // clear it.
    m_busy = true;
    // Both lambdas share ownership of this value: the worker writes it and the completion reads
    // it, after pickAt itself has returned.
    auto value = std::make_shared<pk::develop::WhiteBalanceValue>(pk::develop::WhiteBalanceValue{5500.0, 0.0});
    // The service outlives the session's pool work: the session drains its
    // pool before it lets a workspace (and its render service) go.
    m_session->runInBackground(
        [service, request, source, value](pk::image::CancelFlag cancel) {
            const auto [temperature, tint] = service->whiteBalanceAt(request, source, nullptr, cancel);
            value->temperature = temperature;
            value->tint = tint;
        },
        [guard = QPointer<WhiteBalanceTool>(this), value] {
            // The tool may have been destroyed while the measurement ran.
            if (!guard)
                return;
            guard->m_busy = false;
            // Clamping keeps an extreme measurement within the allowed range: 1500 K is applied as
            // 2000 K.
            const double temperature = std::clamp(value->temperature, kMinKelvin, kMaxKelvin);
            const double tint = std::clamp(value->tint, -kMaxTint, kMaxTint);
            guard->m_session->applyEdit(
                [temperature, tint](DevelopSettings &settings) {
                    settings.whiteBalance = pk::develop::WhiteBalanceMode::Custom;
                    settings.temperature = temperature;
                    settings.tint = tint;
                },
                QString());
            Q_EMIT guard->picked();
            // A slot connected to picked may delete the tool, so the guard is tested again before
            // the second signal.
            if (guard)
                Q_EMIT guard->closeRequested();
        });
}

QPointF WhiteBalanceTool::loupeOrigin(const QPointF &pos, const QSize &viewSize)
{
    double x = pos.x() + 18.0;
    double y = pos.y() + 18.0;
    // The loupe flips when it and a 4-unit margin would pass the right edge. In a view 400 wide, a
    // pointer at x = 380 gives 398 + 74 = 472, so the loupe moves to 380 - 18 - 70 = 292.
    if (x + kLoupeSize + 4 > viewSize.width())
        x = pos.x() - 18.0 - kLoupeSize;
    // The vertical test allows 26 rather than 4, and the flip goes up a further 22, to leave room
    // for the readout under the loupe.
    if (y + kLoupeSize + 26 > viewSize.height())
        y = pos.y() - 18.0 - kLoupeSize - 22.0;
    return {std::round(x), std::round(y)};
}

QString WhiteBalanceTool::readout(const QColor &color)
{
    // The final % has no digit after it, so arg leaves it as a literal percent sign.
    return tr("R %1  G %2  B %3 %")
        .arg(color.redF() * 100.0, 0, 'f', 1)
        .arg(color.greenF() * 100.0, 0, 'f', 1)
        .arg(color.blueF() * 100.0, 0, 'f', 1);
}

void WhiteBalanceTool::paint(QPainter &painter, ImageView &view)
{
    if (m_hoverPos.x() < 0.0 || !m_hoverColor.isValid() || !m_session)
        return;
    const QImage preview = m_session->image();
    if (preview.isNull())
        return;
    const int w = preview.width();
    const int h = preview.height();
    const QPointF n = view.widgetToImage(m_hoverPos);
    const int cx = int(w * n.x());
    const int cy = int(h * n.y());
    const QPointF origin = loupeOrigin(m_hoverPos, view.size());

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < kCells; ++i) {
        for (int j = 0; j < kCells; ++j) {
            // Offsets run from -3 to 3 around the pixel under the pointer: cx = 500 shows columns
            // 497 to 503. Clamping repeats the border pixels at the picture's edge, and also
            // handles cx = w, which a position of 1.0 produces.
            const int px = std::clamp(cx + j - 3, 0, w - 1);
            const int py = std::clamp(cy + i - 3, 0, h - 1);
            painter.fillRect(QRectF(origin.x() + j * kCellSize, origin.y() + i * kCellSize, kCellSize, kCellSize),
                             preview.pixelColor(px, py));
        }
    }
    painter.restore();
    const double d = view.effectiveDevicePixelRatio();
    toolpaint::drawOutlinedRect(painter, QRectF(origin, QSizeF(kLoupeSize, kLoupeSize)), toolpaint::guideColor(), d);
    // The centre cell has index 3 both ways, hence the offset 3 x 10 = 30; it marks the pixel
    // under the pointer.
    toolpaint::drawOutlinedRect(painter, QRectF(origin + QPointF(30, 30), QSizeF(kCellSize, kCellSize)),
                                toolpaint::accentColor(), d);
    toolpaint::drawLabel(painter, origin + QPointF(0, 74), readout(m_hoverColor));
}

} // namespace pk::ui
