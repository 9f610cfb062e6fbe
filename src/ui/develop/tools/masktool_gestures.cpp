// The mask tool's mouse gestures: new gradients, brush strokes, moving a
// mask by its pin and reshaping a gradient by its handles, with the hit
// tests and cursors they need.
//
// Gradient, move and handle gestures apply their whole change to the
// snapshot taken at the press on every step, so a long drag accumulates no
// error; a stroke appends only the dabs of its latest step.
#include "masktool.h"
#include "maskindex_p.h"

#include "ui/develop/developsession.h"
#include "ui/widgets/imageview.h"

#include <QCursor>
#include <QLineF>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pk::ui {

using pk::develop::BrushDab;
using pk::develop::DevelopSettings;
using pk::develop::Mask;
using pk::develop::MaskCombine;
using pk::develop::MaskComponent;
using pk::develop::MaskShape;

namespace {

// A gesture starts once the pointer is further than this from the press.
constexpr double kStartDistance = 3.0;
// Widget pixels, like the pin distance below, so handles and pins stay equally easy to hit at any
// zoom. Both limits are inclusive.
constexpr double kHandleDistance = 9.0;
constexpr double kPinDistance = 10.0;
// A fraction of the source width or height, not pixels: 0.005 of a 6000 pixel wide photo is 30
// pixels. It keeps a radius from reaching zero, where both handles of an axis would fall on the
// centre.
constexpr double kMinRadius = 0.005;

// A new gradient: the fields its shape does not use keep the defaults.
MaskComponent gradientComponent(MaskShape shape)
{
    // Also the base of a new brush component; startStroke then sets density and auto mask from the
    // brush options.
    MaskComponent c;
    c.shape = shape;
    c.combine = MaskCombine::Add;
    c.invert = false;
    c.p0 = QPointF(0.5, 0.25);
    c.p1 = QPointF(0.5, 0.75);
    c.center = QPointF(0.5, 0.5);
    c.radiusX = 0.25;
    c.radiusY = 0.25;
    c.angle = 0.0;
    c.feather = 50.0;
    c.dabs.clear();
    c.density = 100.0;
    c.autoMask = false;
    return c;
}

} // namespace

// The middle of a linear gradient is a plain average, so ends at (0.2, 0.4) and (0.6, 0.8) put the
// pin at (0.4, 0.6). A brush without dabs falls through to the frame's middle. Nothing is clamped,
// so a mask moved off the picture has its pin out there too.
QPointF MaskTool::pinPosition(const Mask &mask)
{
    if (mask.components.isEmpty())
        return {0.5, 0.5};
    const MaskComponent &c = mask.components.first();
    switch (c.shape) {
    case MaskShape::Linear:
        return (c.p0 + c.p1) / 2.0;
    case MaskShape::Radial:
        return c.center;
    case MaskShape::Brush:
        if (!c.dabs.isEmpty())
            return {c.dabs.first().x, c.dabs.first().y};
        break;
    }
    return {0.5, 0.5};
}

int MaskTool::pinAt(const QPointF &widgetPoint) const
{
    if (!m_session || !m_view)
        return -1;
    const auto &masks = m_session->settings().masks;
    // Searched from the last mask to the first, so where pins overlap the mask with the higher
    // index wins.
    for (int i = int(masks.size()) - 1; i >= 0; --i) {
        if (QLineF(sourceToWidget(pinPosition(masks.at(i))), widgetPoint).length() <= kPinDistance)
            return i;
    }
    return -1;
}

// The radii are fractions of the width and of the height, so the rotation has to be done in source
// pixels and scaled back afterwards. With a 6000 x 4000 source, radiusX 0.25 and an angle of 90,
// the offset is (0, 1500) pixels, which is (0, 0.375) normalised. A sign of -1 gives the handle on
// the opposite side.
QPointF MaskTool::radialHandlePoint(const MaskComponent &component, bool xAxis, double sign) const
{
    const QSize size = m_session ? m_session->sourceSize() : QSize();
    const double w = size.width();
    const double h = size.height();
    // Without a source size the division below has no meaning, so the handles collapse onto the
    // centre.
    if (w <= 0.0 || h <= 0.0)
        return sourceToWidget(component.center);
    const double a = component.angle * std::numbers::pi / 180.0;
    const QPointF offset = xAxis ? QPointF(component.radiusX * w * std::cos(a), component.radiusX * w * std::sin(a))
                                 : QPointF(-component.radiusY * h * std::sin(a), component.radiusY * h * std::cos(a));
    return sourceToWidget(component.center + sign * QPointF(offset.x() / w, offset.y() / h));
}

// Tests the handles of the current component, which is the first one when the mask is selected as
// a whole. The result is a DragKind, so mousePress can store it unchanged as the gesture.
int MaskTool::handleAt(const QPointF &widgetPoint) const
{
    const MaskComponent *c = currentComponent();
    if (!c || !m_view)
        return NoDrag;
    const auto near = [&](const QPointF &handle) { return QLineF(handle, widgetPoint).length() <= kHandleDistance; };
    if (c->shape == MaskShape::Linear) {
        if (near(sourceToWidget(c->p0)))
            return LinearStart;
        if (near(sourceToWidget(c->p1)))
            return LinearEnd;
    } else if (c->shape == MaskShape::Radial) {
        // Both ends of an axis return the same kind, since dragging either one sets the same
        // radius.
        for (const double sign : {1.0, -1.0}) {
            if (near(radialHandlePoint(*c, true, sign)))
                return RadialXAxis;
            if (near(radialHandlePoint(*c, false, sign)))
                return RadialYAxis;
        }
    }
    return NoDrag;
}

// A handle takes precedence over a pin, and a pin over the cross of the drawing mode.
bool MaskTool::cursorAt(const QPointF &position, ImageView &, QCursor &cursor)
{
    if (handleAt(position) != NoDrag) {
        cursor = QCursor(Qt::SizeAllCursor);
        return true;
    }
    if (pinAt(position) >= 0) {
        cursor = QCursor(Qt::PointingHandCursor);
        return true;
    }
    if (m_drawingMode != NoDrawing) {
        cursor = QCursor(Qt::CrossCursor);
        return true;
    }
    return false;
}

bool MaskTool::hover(const QPointF &position, ImageView &)
{
    m_hoverPoint = position;
    // The view is repainted on hover just in brush mode. The position is stored in the other modes
    // as well.
    if (m_drawingMode == DrawBrush)
        updateView();
    return false;
}

// Decides the gesture by what lies under the pointer: handle, then pin, then drawing mode.
// Returning true takes the press from the view. Gradient, handle and pin gestures open no edit
// here; that waits until mouseMove sees real movement.
bool MaskTool::mousePress(QMouseEvent *event, ImageView &)
{
    if (event->button() != Qt::LeftButton || !m_session || m_session->photo() == 0)
        return false;
    m_pressPoint = event->position();
    m_started = false;
    // Taken before the gesture changes anything, as the later steps rebuild the masks from it.
    m_snapshot = m_session->settings();
    m_dragKind = NoDrag;
    // Handles are skipped in brush mode so that a stroke can begin on top of one. Pins are still
    // tested, so a press on a pin grabs the mask instead of painting.
    if (m_drawingMode != DrawBrush) {
        const int handle = handleAt(m_pressPoint);
        if (handle != NoDrag) {
            m_dragKind = handle;
            return true;
        }
    }
    const int pin = pinAt(m_pressPoint);
    if (pin >= 0) {
        // Pressing the pin of the mask already selected keeps its selected component.
        if (pin != m_selectedMask)
            setSelection(pin, -1);
        // Becomes MoveMask once the pointer passes the start distance; a plain click just selects.
        m_dragKind = PinPressed;
        return true;
    }
    switch (m_drawingMode) {
    case DrawLinear:
    case DrawRadial:
        // A gradient that would pass the caps is not started; the press is
        // still taken so the view does not pan.
        m_gestureNewMask = addsNewMask(m_snapshot);
        if (canInsertComponent(m_snapshot))
            m_dragKind = m_drawingMode == DrawLinear ? NewLinear : NewRadial;
        return true;
    case DrawBrush:
        startStroke(event->modifiers().testFlag(Qt::AltModifier));
        return true;
    default:
        return false;
    }
}

// Either continues the current brush component or inserts a new one, and opens the edit already at
// the press, because the first dab is painted there.
void MaskTool::startStroke(bool erase)
{
    const MaskComponent *current = currentComponent();
    if (!m_newMask && current && current->shape == MaskShape::Brush) {
        m_dragKind = BrushStroke;
        m_session->beginEdit();
        m_editOpen = true;
        m_strokeMask = m_selectedMask;
        // A mask selected as a whole stands for its first component, the same one currentComponent
        // returned above.
        m_strokeComponent = m_selectedComponent >= 0 ? m_selectedComponent : 0;
        m_label = erase ? tr("Erase Brush Stroke") : tr("Brush Stroke");
    } else {
        m_gestureNewMask = addsNewMask(m_snapshot);
        // Returns with the drag kind still NoDrag and no edit open, so the following moves and the
        // release do nothing.
        if (!canInsertComponent(m_snapshot))
            return;
        m_dragKind = BrushStroke;
        MaskComponent brush = gradientComponent(MaskShape::Brush);
        brush.density = m_brushDensity;
        brush.autoMask = m_autoMask;
        m_session->beginEdit();
        m_editOpen = true;
        // The indexes are worked out from the snapshot, before the insertion: with three masks, a
        // new one gets index 3. mouseRelease selects the stroke by these same indexes.
        if (m_gestureNewMask) {
            m_strokeMask = int(m_snapshot.masks.size());
            m_strokeComponent = 0;
        } else {
            m_strokeMask = m_selectedMask;
            m_strokeComponent = int(m_snapshot.masks.at(m_selectedMask).components.size());
        }
        // The component has to exist before addDabs runs, since its edit looks the target up by
        // index and drops the dabs if it is not there.
        m_session->applyLive([this, brush](DevelopSettings &s) { insertComponent(s, brush); });
        m_label = m_gestureNewMask ? tr("Add Brush Mask") : tr("Add Brush to Mask");
    }
    // Paints one dab at the press, so a click without movement leaves a mark.
    addDabs(m_pressPoint, m_pressPoint, erase, true);
    updateView();
}

// Places dabs along the segment in widget space and appends them to the stroke's component. With
// first set it places a single dab at to and ignores from.
void MaskTool::addDabs(const QPointF &from, const QPointF &to, bool erase, bool first)
{
    // Converts the brush size to a normalised radius: size 10 gives 0.02.
    const double radius = m_brushSize / 500.0;
    QList<BrushDab> dabs;
    const auto dabAt = [&](const QPointF &widget) {
        const QPointF source = widgetToSource(widget);
        BrushDab dab;
        dab.x = source.x();
        dab.y = source.y();
        dab.radius = radius;
        dab.feather = m_brushFeather;
        dab.flow = m_brushFlow;
        dab.erase = erase;
        dabs.append(dab);
    };
    if (first) {
        dabAt(to);
        m_lastDabPoint = to;
    } else {
        // A quarter of the on-screen radius keeps the stroke smooth at every
        // zoom; the part of the segment past the last dab carries over.
        const double onScreen = widgetRadius(widgetToSource(to), radius);
        // An on-screen radius of 20 gives a spacing of 5. A segment of 12 then gets dabs at 5 and
        // 10, and the last 2 pixels count towards the next step. The minimum of one pixel bounds
        // the number of dabs when the brush is tiny on screen.
        const double spacing = std::max(onScreen * 0.25, 1.0);
        const double length = QLineF(from, to).length();
        // The last dab point stays where it is, so short moves add up until they span one spacing.
        // This also covers a zero length, which would otherwise divide by zero below.
        if (spacing > length)
            return;
        const int n = int(std::floor(length / spacing));
        const QPointF step = (to - from) / length * spacing;
        for (int i = 1; i <= n; ++i)
            dabAt(from + step * i);
        m_lastDabPoint = from + step * n;
    }
    const int mask = m_strokeMask;
    const int component = m_strokeComponent;
    m_session->applyLive([mask, component, dabs](DevelopSettings &s) {
        if (!validComponent(s, mask, component))
            return;
        QList<BrushDab> &target = s.masks[mask].components[component].dabs;
        // At the cap the list is cut rather than refused: with 99998 dabs stored and 5 new ones,
        // the first 2 are appended.
        const qsizetype room = kMaxDabs - target.size();
        if (room <= 0)
            return;
        if (room >= dabs.size())
            target.append(dabs);
        else
            target.append(dabs.first(room));
    });
}

bool MaskTool::mouseMove(QMouseEvent *event, ImageView &)
{
    if (m_dragKind == NoDrag)
        return false;
    const QPointF pointer = event->position();
    if (!m_started) {
        // The move is taken but has no effect yet, which keeps a shaky click from becoming a drag.
        // Once started, a gesture goes on even if the pointer comes back to the press point.
        if (QLineF(pointer, m_pressPoint).length() <= kStartDistance)
            return true;
        m_started = true;
        if (m_dragKind == PinPressed)
            m_dragKind = MoveMask;
        // A stroke opened its edit in startStroke; opening another here would unbalance the single
        // commit at the release.
        if (m_dragKind != BrushStroke) {
            m_session->beginEdit();
            m_editOpen = true;
        }
    }
    applyDrag(pointer, event->modifiers());
    updateView();
    return true;
}

void MaskTool::applyDrag(const QPointF &pointer, Qt::KeyboardModifiers modifiers)
{
    const QSize size = m_session->sourceSize();
    // At least 1, because the sizes are divisors below and an empty source size would give zero or
    // less.
    const double w = std::max(1, size.width());
    const double h = std::max(1, size.height());
    // A local copy that the edit functions capture by value, so they do not depend on the member.
    const DevelopSettings snapshot = m_snapshot;
    switch (m_dragKind) {
    case NewLinear: {
        QPointF end = pointer;
        // Shift snaps the direction to multiples of 45 degrees and keeps the length. A drag of
        // (100, 30) has an angle of about 16.7 degrees, which rounds to 0, so the end lies about
        // 104.4 pixels straight to the right. Done in widget space, so the angle is the one seen
        // on screen.
        if (modifiers.testFlag(Qt::ShiftModifier)) {
            const QPointF d = pointer - m_pressPoint;
            const double length = std::hypot(d.x(), d.y());
            const double step = std::numbers::pi / 4.0;
            const double angle = std::round(std::atan2(d.y(), d.x()) / step) * step;
            end = m_pressPoint + QPointF(length * std::cos(angle), length * std::sin(angle));
        }
        MaskComponent c = gradientComponent(MaskShape::Linear);
        c.p0 = widgetToSource(m_pressPoint);
        c.p1 = widgetToSource(end);
        m_session->applyLive([this, snapshot, c](DevelopSettings &s) {
            // Puts back the masks of the press first; otherwise each mouse move would insert one
            // more gradient.
            s.masks = snapshot.masks;
            insertComponent(s, c);
        });
        m_label = m_gestureNewMask ? tr("Add Linear Gradient Mask") : tr("Add Linear Gradient to Mask");
        break;
    }
    case NewRadial: {
        MaskComponent c = gradientComponent(MaskShape::Radial);
        c.center = widgetToSource(m_pressPoint);
        const QPointF p = widgetToSource(pointer);
        c.radiusX = std::max(std::abs(p.x() - c.center.x()), kMinRadius);
        c.radiusY = std::max(std::abs(p.y() - c.center.y()), kMinRadius);
        // Shift makes a circle in source pixels from the larger radius. With a 6000 x 4000 source
        // and both radii at 0.1, the pixel radii are 600 and 400; 600 wins, giving 0.1 and 0.15.
        if (modifiers.testFlag(Qt::ShiftModifier)) {
            const double r = std::max(c.radiusY * h, c.radiusX * w);
            c.radiusX = r / w;
            c.radiusY = r / h;
        }
        m_session->applyLive([this, snapshot, c](DevelopSettings &s) {
            s.masks = snapshot.masks;
            insertComponent(s, c);
        });
        m_label = m_gestureNewMask ? tr("Add Radial Gradient Mask") : tr("Add Radial Gradient to Mask");
        break;
    }
    case BrushStroke:
        // Alt is read at each step, so a stroke can change between painting and erasing midway.
        // The history label stays the one chosen at the press.
        addDabs(m_lastDabPoint, pointer, modifiers.testFlag(Qt::AltModifier), false);
        break;
    case MoveMask: {
        // Both points are converted before subtracting, which gives the shift in source
        // coordinates. It is measured from the press, so it has to be added to the snapshot's
        // masks, not to the result of the previous step.
        const QPointF delta = widgetToSource(pointer) - widgetToSource(m_pressPoint);
        const int mask = m_selectedMask;
        m_session->applyLive([snapshot, mask, delta](DevelopSettings &s) {
            s.masks = snapshot.masks;
            if (mask < 0 || mask >= s.masks.size())
                return;
            // Shifts the geometry fields of each component without looking at its shape, so the
            // components keep their positions relative to each other.
            for (MaskComponent &c : s.masks[mask].components) {
                c.p0 += delta;
                c.p1 += delta;
                c.center += delta;
                for (BrushDab &dab : c.dabs) {
                    dab.x += delta.x();
                    dab.y += delta.y();
                }
            }
        });
        m_label = tr("Move Mask");
        break;
    }
    case LinearStart:
    case LinearEnd: {
        const int mask = m_selectedMask;
        // The same fallback as in currentComponent, so the edit reaches the component whose handle
        // was hit.
        const int component = m_selectedComponent >= 0 ? m_selectedComponent : 0;
        const bool start = m_dragKind == LinearStart;
        const QPointF p = widgetToSource(pointer);
        m_session->applyLive([snapshot, mask, component, start, p](DevelopSettings &s) {
            s.masks = snapshot.masks;
            if (!validComponent(s, mask, component))
                return;
            MaskComponent &c = s.masks[mask].components[component];
            (start ? c.p0 : c.p1) = p;
        });
        m_label = tr("Edit Linear Gradient");
        break;
    }
    case RadialXAxis:
    case RadialYAxis: {
        const int mask = m_selectedMask;
        const int component = m_selectedComponent >= 0 ? m_selectedComponent : 0;
        const bool xAxis = m_dragKind == RadialXAxis;
        const QPointF p = widgetToSource(pointer);
        // The inverse of radialHandlePoint: the pointer's offset from the centre is turned back by
        // the component's angle in pixels, and the part along the dragged axis becomes the radius.
        // With 6000 x 4000, an angle of 90 and an offset of (0, 0.375), dy is 1500 and radiusX is
        // 1500 / 6000 = 0.25. The absolute value lets both ends of the axis work alike; the other
        // radius is untouched.
        m_session->applyLive([snapshot, mask, component, xAxis, p, w, h](DevelopSettings &s) {
            s.masks = snapshot.masks;
            if (!validComponent(s, mask, component))
                return;
            MaskComponent &c = s.masks[mask].components[component];
            const double dx = (p.x() - c.center.x()) * w;
            const double dy = (p.y() - c.center.y()) * h;
            const double a = c.angle * std::numbers::pi / 180.0;
            if (xAxis)
                c.radiusX = std::max(std::abs(std::sin(a) * dy + std::cos(a) * dx) / w, kMinRadius);
            else
                c.radiusY = std::max(std::abs(std::cos(a) * dy - std::sin(a) * dx) / h, kMinRadius);
        });
        m_label = tr("Edit Radial Gradient");
        break;
    }
    default:
        break;
    }
}

// Ends the gesture and commits it as one step. The release position itself is not applied; the
// last mouse move decides the result.
bool MaskTool::mouseRelease(QMouseEvent *event, ImageView &)
{
    if (event->button() != Qt::LeftButton || m_dragKind == NoDrag)
        return false;
    const int kind = m_dragKind;
    m_dragKind = NoDrag;
    // Not set after a click on a pin or handle without movement, so such a click records no step.
    if (m_editOpen) {
        m_editOpen = false;
        m_session->commitEdit(m_label);
    }
    if (kind == BrushStroke) {
        // With this cleared and the brush component selected, the next press continues the same
        // component. The brush mode stays on, while a gradient mode ends after one gradient.
        m_newMask = false;
        setSelection(m_strokeMask, m_strokeComponent);
    } else if ((kind == NewLinear || kind == NewRadial) && m_started) {
        const auto &masks = m_session->settings().masks;
        // A new mask is expected at the end of the list, so its index comes from the count after
        // the commit. A click that never became a drag does not get here and leaves the drawing
        // mode on.
        const int mask = m_gestureNewMask ? int(masks.size()) - 1 : m_selectedMask;
        m_drawingMode = NoDrawing;
        // The new component is the last one of its mask. If the mask index no longer fits the
        // current settings, the selection is cleared.
        if (mask >= 0 && mask < masks.size())
            setSelection(mask, int(masks.at(mask).components.size()) - 1);
        else
            setSelection(-1, -1);
        Q_EMIT hintChanged();
    }
    rebuildTree();
    syncOptions();
    refreshOverlay();
    updateView();
    return true;
}

} // namespace pk::ui
