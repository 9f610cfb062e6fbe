// The mask tool's coverage layer, computed on the session's pool at a
// reduced size, and its drawing of the layer and the brush circle on the
// after view (the guides, handles and pins are in masktool_guides.cpp).
//
// At most one layer job runs; requests made meanwhile collapse into one more
// job after it, so the layer keeps up with live gestures and is never older
// than one job.
#include "masktool.h"

#include "develop/stages/maskraster.h"
#include "image/parallelrows.h"
#include "toolpaint.h"
#include "ui/develop/developsession.h"
#include "ui/theme/theme.h"
#include "ui/widgets/imageview.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

namespace pk::ui {

using pk::develop::Mask;
using pk::develop::MaskComponent;
using pk::develop::MaskShape;

namespace {

constexpr double kOverlayOpacity = 0.55;

QSize fitInto(QSize size, int bound)
{
    return size.scaled(QSize(bound, bound), Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

// The smallest rectangle holding every pixel of a premultiplied image whose
// alpha is not 0; the whole image in another format; empty when all of it is
// transparent.
QRect coveredBounds(const QImage &image)
{
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        return image.rect();
    const int width = image.width();
    int top = -1;
    int bottom = -1;
    int left = width;
    int right = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        int first = 0;
        while (first < width && qAlpha(line[first]) == 0)
            ++first;
        if (first == width)
            continue;
        int last = width - 1;
        while (qAlpha(line[last]) == 0)
            --last;
        if (top < 0)
            top = y;
        bottom = y;
        left = std::min(left, first);
        right = std::max(right, last);
    }
    if (top < 0)
        return {};
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

} // namespace

QImage rasterizeOverlay(const Mask &mask, const pk::develop::GeometryPlan &geometry, QSize sourceSize,
                        QColor colour, int bound, const pk::image::ImageBuffer *source)
{
    if (sourceSize.isEmpty() || bound < 1)
        return {};
    // A disabled mask still shows its shape while it is selected.
    Mask shown = mask;
    shown.enabled = true;
    const bool withSource = source && !source->isNull();
    const QSize raster = withSource ? source->size() : fitInto(sourceSize, bound);
    const auto coverage = pk::develop::rasterizeMask(shown, raster, withSource ? source : nullptr, nullptr);
    const int columns = raster.width();
    const int rows = raster.height();
    if (coverage.size() != std::size_t(columns) * std::size_t(rows))
        return {};
    const QSize out = fitInto(geometry.outputSize(), bound);
    QImage image(out, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    const bool identity = geometry.isIdentity();
    const uint red = uint(colour.red());
    const uint green = uint(colour.green());
    const uint blue = uint(colour.blue());
    const int width = out.width();
    const int height = out.height();
    const float *samples = coverage.data();
    const auto alphaOf = [](float c) {
        return uint(std::clamp(int(c * float(kOverlayOpacity) * 255.0f + 0.5f), 0, 255));
    };
    // Premultiplied pixels by alpha, so the loops divide nothing.
    std::array<QRgb, 256> pixels{};
    for (uint t = 0; t < 256; ++t)
        pixels[t] = (t << 24) | ((red * t / 255) << 16) | ((green * t / 255) << 8) | (blue * t / 255);
    const auto pixelOf = [&pixels](uint t) { return pixels[t]; };
    if (identity) {
        // Output and source coincide: the sample column depends on the
        // column alone and the sample row on the row alone.
        std::vector<int> columnOf(static_cast<std::size_t>(width));
        for (int j = 0; j < width; ++j)
            columnOf[std::size_t(j)] = std::min(columns - 1, int(columns * ((j + 0.5) / width)));
        // A table lookup a pixel: cheaper on this thread than spreading it.
        for (int i = 0; i < height; ++i) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(i));
            const int row = std::min(rows - 1, int(rows * ((i + 0.5) / height)));
            const float *sampleRow = samples + std::size_t(row) * std::size_t(columns);
            for (int j = 0; j < width; ++j)
                line[j] = pixelOf(alphaOf(sampleRow[columnOf[std::size_t(j)]]));
        }
        return image;
    }
    pk::image::parallelForRows(height, [&](int begin, int end) {
        for (int i = begin; i < end; ++i) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(i));
            const double v = (i + 0.5) / height;
            for (int j = 0; j < width; ++j) {
                const QPointF p = geometry.outputToSource(QPointF((j + 0.5) / width, v));
                float c = 0.0f;
                if (p.x() >= 0.0 && p.x() < 1.0 && p.y() >= 0.0 && p.y() < 1.0) {
                    const int row = std::min(rows - 1, int(rows * p.y()));
                    const int column = std::min(columns - 1, int(columns * p.x()));
                    c = samples[std::size_t(row) * std::size_t(columns) + std::size_t(column)];
                }
                line[j] = pixelOf(alphaOf(c));
            }
        }
    });
    return image;
}

int MaskTool::overlayBound(const ImageView *view)
{
    if (!view)
        return 640;
    return std::clamp(int(0.6 * std::max(view->width(), view->height())), 256, 900);
}

void MaskTool::refreshOverlay()
{
    const Mask *mask = nullptr;
    if (m_session && m_selectedMask >= 0 && m_selectedMask < m_session->settings().masks.size())
        mask = &m_session->settings().masks.at(m_selectedMask);
    if (!m_active || !m_overlayVisible || !mask || mask->components.isEmpty()) {
        m_overlayPending = false;
        if (!m_overlayImage.isNull()) {
            m_overlayImage = QImage();
            Q_EMIT overlayChanged();
            updateView();
        }
        return;
    }
    if (m_overlayBusy) {
        m_overlayPending = true;
        return;
    }
    m_overlayBusy = true;
    m_overlayPending = false;
    ++m_overlayJobs;
    const Mask copy = *mask;
    const pk::develop::GeometryPlan geometry = plan();
    const QSize sourceSize = m_session->sourceSize();
    const QColor colour = Theme::color(Theme::error);
    const int bound = overlayBound(m_view);
    const bool autoMask = std::any_of(copy.components.cbegin(), copy.components.cend(), [](const MaskComponent &c) {
        return c.shape == MaskShape::Brush && c.autoMask;
    });
    const QString path = m_session->sourcePath();
    const auto holder = std::make_shared<QImage>();
    DevelopSession *session = m_session;
    QPointer<MaskTool> self(this);
    m_session->runInBackground(
        [=](pk::image::CancelFlag cancel) {
            std::optional<pk::image::ImageBuffer> shrunk;
            if (autoMask) {
                // Without a decoded source the brush shows without its colour restriction.
                const auto decoded = session->decodeSource(path, cancel);
                if (decoded.error.isEmpty() && !decoded.image.isNull())
                    shrunk = decoded.image.scaledToFit(QSize(bound, bound));
            }
            *holder = rasterizeOverlay(copy, geometry, sourceSize, colour, bound, shrunk ? &*shrunk : nullptr);
        },
        [self, holder] {
            if (self)
                self->overlayFinished(*holder);
        });
}

void MaskTool::overlayFinished(const QImage &image)
{
    m_overlayBusy = false;
    if (m_active && m_overlayVisible) {
        m_overlayImage = image;
        Q_EMIT overlayChanged();
        updateView();
    }
    if (m_overlayPending)
        refreshOverlay();
}

// Painting --------------------------------------------------------------------------

void MaskTool::paint(QPainter &painter, ImageView &view)
{
    if (!view.hasImage() || !m_session)
        return;
    paintCoverage(painter, view);

    const GuideScene scene = guideScene(view);
    if (!paintCachedGuides(painter, scene))
        drawGuides(painter, scene);

    // The circle follows the pointer on every move, so it is never cached.
    if (m_drawingMode == DrawBrush && m_hoverPoint.x() >= 0.0 && m_dragKind != MoveMask) {
        const QPointF centre = m_dragKind == BrushStroke ? m_lastDabPoint : m_hoverPoint;
        const double r = std::max(widgetRadius(widgetToSource(centre), m_brushSize / 500.0), 2.0);
        const QColor guide = toolpaint::guideColor();
        toolpaint::drawOutlinedEllipse(painter, centre, r, r, guide, false);
        if (m_brushFeather > 1.0) {
            const double inner = (1.0 - m_brushFeather / 100.0) * r;
            toolpaint::drawOutlinedEllipse(painter, centre, inner, inner, guide, true);
        }
    }
}

void MaskTool::paintCoverage(QPainter &painter, ImageView &view)
{
    if (!m_overlayVisible || m_overlayImage.isNull())
        return;
    const double dpr = view.effectiveDevicePixelRatio();
    const QRectF viewRect = QRectF(view.rect());
    painter.save();
    painter.setClipRect(viewRect);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    const QRectF display = view.displayRect();
    const QSize device = (display.size() * dpr).toSize();
    // Scaling the layer on every repaint costs more than the rest of the
    // drawing, so it is scaled once per layer and display size, as long
    // as that stays within a few times the view.
    const QSizeF viewDevice = viewRect.size() * dpr;
    if (double(device.width()) * device.height() <= 4.0 * viewDevice.width() * viewDevice.height()) {
        if (m_scaledOverlayKey != m_overlayImage.cacheKey() || m_scaledOverlay.size() != device) {
            m_scaledOverlay = m_overlayImage.scaled(device, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            m_scaledOverlay.setDevicePixelRatio(dpr);
            m_scaledOverlayKey = m_overlayImage.cacheKey();
            m_scaledOverlayBounds = coveredBounds(m_scaledOverlay);
        }
        // On whole device pixels the cached layer is blended without
        // resampling, and only where it covers anything.
        const QPointF origin(std::round(display.left() * dpr) / dpr, std::round(display.top() * dpr) / dpr);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        if (!m_scaledOverlayBounds.isEmpty())
            painter.drawImage(origin + QPointF(m_scaledOverlayBounds.topLeft()) / dpr, m_scaledOverlay,
                              QRectF(m_scaledOverlayBounds));
    } else {
        painter.drawImage(display, m_overlayImage);
    }
    painter.restore();
}

} // namespace pk::ui
