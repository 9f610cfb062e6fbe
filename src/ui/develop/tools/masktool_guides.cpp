// The mask tool's guides, handles and pins on the after view, and the image
// they are kept in between repaints.
//
// Antialiased outlines and pins cost most of a repaint, and most repaints
// change none of them (a layer job finishing, the brush circle following the
// pointer, the picture sharpening in). So they are drawn from a scene, the
// widget positions and colours of everything drawn, into a transparent image
// at the painter's device scale; while the scene stays equal, a repaint only
// blends the device pixels that image holds anything in. Drawing the scene
// again keys on the scene itself, so no edit, selection, zoom or scroll needs
// to remember to drop the image.
#include "masktool.h"

#include "toolpaint.h"
#include "ui/develop/developsession.h"
#include "ui/widgets/imageview.h"

#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace pk::ui {

using pk::develop::MaskComponent;
using pk::develop::MaskShape;

namespace {

constexpr int kGuideOutlinePoints = 72;
constexpr double kGuideHandleSize = 7.0;
// How far a drawn guide reaches beyond the points it runs through, in widget
// pixels: half the widest pen (3), the snap to a device pixel, square caps
// and the antialiased fringe, with room to spare.
constexpr double kGuideReach = 4.0;
// A pin's radius is 7.
constexpr double kPinReach = 7.0 + kGuideReach;
constexpr double kHandleReach = kGuideHandleSize / 2.0 + kGuideReach;
// Straight guides and outlines are boxed in pieces of about this length, so
// a diagonal line across the view does not box the whole view.
constexpr double kGuidePiece = 48.0;
// Outline points a box holds.
constexpr int kOutlineGroup = 6;

// The part of the segment p1..p2 inside rect; false when none.
bool clipSegment(QPointF &p1, QPointF &p2, const QRectF &rect)
{
    const QPointF d = p2 - p1;
    double t0 = 0.0;
    double t1 = 1.0;
    const auto edge = [&](double p, double q) {
        if (p == 0.0)
            return q >= 0.0;
        const double t = q / p;
        if (p < 0.0) {
            if (t > t1)
                return false;
            t0 = std::max(t0, t);
        } else {
            if (t < t0)
                return false;
            t1 = std::min(t1, t);
        }
        return true;
    };
    if (!edge(-d.x(), p1.x() - rect.left()) || !edge(d.x(), rect.right() - p1.x())
        || !edge(-d.y(), p1.y() - rect.top()) || !edge(d.y(), rect.bottom() - p1.y()))
        return false;
    const QPointF start = p1;
    p1 = start + t0 * d;
    p2 = start + t1 * d;
    return true;
}

// The device pixels a widget rectangle touches within bounds.
QRect deviceBox(const QRectF &logical, double scale, const QRect &bounds)
{
    if (logical.isEmpty())
        return {};
    const QRectF device(logical.topLeft() * scale, logical.size() * scale);
    const QRectF clipped = device.intersected(QRectF(bounds));
    if (clipped.isEmpty())
        return {};
    const int left = int(std::floor(clipped.left()));
    const int top = int(std::floor(clipped.top()));
    const int right = int(std::ceil(clipped.right()));
    const int bottom = int(std::ceil(clipped.bottom()));
    return QRect(left, top, right - left, bottom - top).intersected(bounds);
}

QRectF around(const QPointF &centre, double reach)
{
    return {centre.x() - reach, centre.y() - reach, 2.0 * reach, 2.0 * reach};
}

void addSegment(QRegion &region, QPointF p1, QPointF p2, double scale, const QRect &bounds, const QRectF &view)
{
    const QRectF reachable = view.adjusted(-kGuideReach, -kGuideReach, kGuideReach, kGuideReach);
    if (!clipSegment(p1, p2, reachable))
        return;
    const QPointF d = p2 - p1;
    const int pieces = std::max(1, int(std::ceil(std::hypot(d.x(), d.y()) / kGuidePiece)));
    for (int k = 0; k < pieces; ++k) {
        const QPointF a = p1 + d * (double(k) / pieces);
        const QPointF b = p1 + d * (double(k + 1) / pieces);
        const QRectF box = QRectF(a, b).normalized().adjusted(-kGuideReach, -kGuideReach, kGuideReach, kGuideReach);
        region += deviceBox(box, scale, bounds);
    }
}

void addOutline(QRegion &region, const QPolygonF &outline, double scale, const QRect &bounds)
{
    const int n = int(outline.size());
    for (int k = 0; k < n; k += kOutlineGroup) {
        const QPointF first = outline.at(k);
        double left = first.x();
        double right = first.x();
        double top = first.y();
        double bottom = first.y();
        // Up to the first point of the next group, so the edge between is covered.
        for (int j = 1; j <= kOutlineGroup; ++j) {
            const QPointF p = outline.at((k + j) % n);
            left = std::min(left, p.x());
            right = std::max(right, p.x());
            top = std::min(top, p.y());
            bottom = std::max(bottom, p.y());
        }
        const QRectF box(QPointF(left - kGuideReach, top - kGuideReach), QPointF(right + kGuideReach, bottom + kGuideReach));
        region += deviceBox(box, scale, bounds);
    }
}

} // namespace

void MaskTool::setGuideCaching(bool on)
{
    m_guideCaching = on;
    if (!on)
        m_guideCache = GuideCache();
    updateView();
}

bool MaskTool::guideCaching() const
{
    return m_guideCaching;
}

int MaskTool::guideCacheBuilds() const
{
    return m_guideCacheBuilds;
}

MaskTool::GuideScene MaskTool::guideScene(const ImageView &view) const
{
    GuideScene scene;
    scene.viewRect = QRectF(view.rect());
    scene.dpr = view.effectiveDevicePixelRatio();
    scene.guide = toolpaint::guideColor();
    scene.shadow = toolpaint::shadowColor();
    scene.accent = toolpaint::accentColor();
    if (const MaskComponent *c = currentComponent()) {
        if (c->shape == MaskShape::Linear) {
            scene.shape = int(MaskShape::Linear);
            scene.a = sourceToWidget(c->p0);
            scene.b = sourceToWidget(c->p1);
            scene.handles = {scene.a, scene.b};
            scene.activeHandles = {m_dragKind == LinearStart, m_dragKind == LinearEnd};
        } else if (c->shape == MaskShape::Radial) {
            scene.shape = int(MaskShape::Radial);
            const QSize size = m_session->sourceSize();
            const double w = std::max(1, size.width());
            const double h = std::max(1, size.height());
            const double angle = c->angle * std::numbers::pi / 180.0;
            const double cosAngle = std::cos(angle);
            const double sinAngle = std::sin(angle);
            const auto outline = [&](double scale) {
                QPolygonF polygon;
                polygon.reserve(kGuideOutlinePoints);
                for (int k = 0; k < kGuideOutlinePoints; ++k) {
                    const double t = k * 2.0 * std::numbers::pi / kGuideOutlinePoints;
                    const double ox = c->radiusX * w * std::cos(t) * scale;
                    const double oy = c->radiusY * h * std::sin(t) * scale;
                    const double rx = ox * cosAngle - oy * sinAngle;
                    const double ry = ox * sinAngle + oy * cosAngle;
                    polygon << sourceToWidget(c->center + QPointF(rx / w, ry / h));
                }
                return polygon;
            };
            scene.outer = outline(1.0);
            if (c->feather > 1.0 && c->feather < 99.0)
                scene.inner = outline(1.0 - c->feather / 100.0);
            for (const double sign : {1.0, -1.0}) {
                scene.handles << radialHandlePoint(*c, true, sign) << radialHandlePoint(*c, false, sign);
                scene.activeHandles << (m_dragKind == RadialXAxis) << (m_dragKind == RadialYAxis);
            }
        }
    }
    const auto &masks = m_session->settings().masks;
    scene.pins.reserve(masks.size());
    for (const auto &mask : masks)
        scene.pins << sourceToWidget(pinPosition(mask));
    scene.selectedPin = m_selectedMask;
    return scene;
}

void MaskTool::drawGuides(QPainter &painter, const GuideScene &scene)
{
    if (scene.shape == int(MaskShape::Linear)) {
        const QPointF d = scene.b - scene.a;
        const double length = std::hypot(d.x(), d.y());
        if (length > 1.0) {
            const QPointF across =
                QPointF(-d.y(), d.x()) / length * (scene.viewRect.width() + scene.viewRect.height());
            painter.save();
            painter.setClipRect(scene.viewRect);
            const QPointF middle = (scene.a + scene.b) / 2.0;
            toolpaint::drawOutlinedLine(painter, scene.a - across, scene.a + across, scene.guide, scene.dpr, false);
            toolpaint::drawOutlinedLine(painter, middle - across, middle + across, scene.guide, scene.dpr, true);
            toolpaint::drawOutlinedLine(painter, scene.b - across, scene.b + across, scene.guide, scene.dpr, false);
            painter.restore();
        }
    } else if (scene.shape == int(MaskShape::Radial)) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setBrush(Qt::NoBrush);
        const QPen shadow = toolpaint::guidePen(scene.shadow, 3.0, false);
        painter.setPen(shadow);
        painter.drawPolygon(scene.outer);
        painter.setPen(toolpaint::guidePen(scene.guide, 1.2, false));
        painter.drawPolygon(scene.outer);
        if (!scene.inner.isEmpty()) {
            painter.setPen(shadow);
            painter.drawPolygon(scene.inner);
            painter.setPen(toolpaint::guidePen(scene.guide, 1.2, true));
            painter.drawPolygon(scene.inner);
        }
        painter.restore();
    }
    for (int i = 0; i < scene.handles.size(); ++i)
        toolpaint::drawHandle(painter, scene.handles.at(i), scene.activeHandles.value(i), scene.dpr,
                              kGuideHandleSize);
    for (int i = 0; i < scene.pins.size(); ++i)
        toolpaint::drawPin(painter, scene.pins.at(i), i == scene.selectedPin);
}

bool MaskTool::paintCachedGuides(QPainter &painter, const GuideScene &scene)
{
    if (!m_guideCaching)
        return false;
    // A blit lands on whole device pixels only under a plain scale with a
    // whole-pixel offset; anything else is drawn directly.
    const QTransform device = painter.deviceTransform();
    const double scale = device.m11();
    if (device.type() > QTransform::TxScale || scale <= 0.0 || device.m22() != scale
        || device.dx() != std::round(device.dx()) || device.dy() != std::round(device.dy())
        || painter.compositionMode() != QPainter::CompositionMode_SourceOver || painter.opacity() != 1.0)
        return false;
    const QSize size(int(std::ceil(scene.viewRect.width() * scale)), int(std::ceil(scene.viewRect.height() * scale)));
    if (size.isEmpty())
        return true;
    const int hints = int(painter.renderHints());
    GuideCache &cache = m_guideCache;
    if (!cache.valid || cache.scale != scale || cache.hints != hints || cache.image.size() != size
        || !(cache.scene == scene)) {
        if (cache.image.size() != size) {
            cache.image = QImage(size, QImage::Format_ARGB32_Premultiplied);
            if (cache.image.isNull()) {
                cache = GuideCache();
                return false;
            }
            cache.image.fill(Qt::transparent);
        } else {
            // Only what the last scene drew needs clearing.
            for (const QRect &r : cache.drawn) {
                for (int y = r.top(); y <= r.bottom(); ++y)
                    std::memset(cache.image.scanLine(y) + std::size_t(r.left()) * 4, 0, std::size_t(r.width()) * 4);
            }
        }
        cache.image.setDevicePixelRatio(scale);
        const QRect bounds = cache.image.rect();
        QRegion drawn;
        if (scene.shape == int(MaskShape::Linear)) {
            const QPointF d = scene.b - scene.a;
            const double length = std::hypot(d.x(), d.y());
            if (length > 1.0) {
                const QPointF across =
                    QPointF(-d.y(), d.x()) / length * (scene.viewRect.width() + scene.viewRect.height());
                const QPointF middle = (scene.a + scene.b) / 2.0;
                for (const QPointF &p : {scene.a, middle, scene.b})
                    addSegment(drawn, p - across, p + across, scale, bounds, scene.viewRect);
            }
        } else if (scene.shape == int(MaskShape::Radial)) {
            addOutline(drawn, scene.outer, scale, bounds);
            addOutline(drawn, scene.inner, scale, bounds);
        }
        for (const QPointF &handle : scene.handles)
            drawn += deviceBox(around(handle, kHandleReach), scale, bounds);
        for (const QPointF &pin : scene.pins)
            drawn += deviceBox(around(pin, kPinReach), scale, bounds);
        QPainter layer(&cache.image);
        layer.setRenderHints(layer.renderHints(), false);
        layer.setRenderHints(QPainter::RenderHints(hints), true);
        drawGuides(layer, scene);
        layer.end();
        cache.drawn = drawn;
        cache.scene = scene;
        cache.scale = scale;
        cache.hints = hints;
        cache.valid = true;
        ++m_guideCacheBuilds;
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    for (const QRect &r : cache.drawn)
        painter.drawImage(QPointF(r.topLeft()) / scale, cache.image, QRectF(r));
    painter.restore();
    return true;
}

} // namespace pk::ui
