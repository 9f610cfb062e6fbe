// The crop tool on the after view: drags of the handles, the crop and the
// angle, the level line, keys, cursors, and the shade, guides, frame,
// handles and labels it paints.
#include "croptool.h"

#include "toolpaint.h"

#include "ui/develop/developsession.h"
#include "ui/widgets/imageview.h"

#include <QApplication>
#include <QCursor>
#include <QDateTime>
#include <QKeyEvent>
#include <QLineF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace pk::ui {

namespace {

// Turns mouse and key events into changes of the working crop and paints the result over the view.
// A press records the handle, rectangle and angles, and each move computes from that record, not
// from the previous move, so errors do not add up. Level mode runs beside this with its own start
// and end points and comes before the handles. Applying the crop, by Enter or a double click, goes
// through commit before closeRequested, while Esc reloads the stored crop first.
double directionDegrees(const QPointF &from, const QPointF &to)
{
    return std::atan2(to.y() - from.y(), to.x() - from.x()) * 180.0 / M_PI;
}

Qt::CursorShape cursorOf(CropTool::Handle handle, bool dragging)
{
    using H = CropTool::Handle;
    switch (handle) {
    case H::TopLeft:
    case H::BottomRight: return Qt::SizeFDiagCursor;
    case H::TopRight:
    case H::BottomLeft: return Qt::SizeBDiagCursor;
    case H::Top:
    case H::Bottom: return Qt::SizeVerCursor;
    case H::Left:
    case H::Right: return Qt::SizeHorCursor;
    case H::Move: return dragging ? Qt::ClosedHandCursor : Qt::OpenHandCursor;
    case H::Rotate: return Qt::CrossCursor;
    case H::None: break;
    }
    return Qt::ArrowCursor;
}

} // namespace

bool CropTool::mousePress(QMouseEvent *event, ImageView &view)
{
    if (event->button() != Qt::LeftButton || !m_session || m_session->photo() == 0)
        return false;
    m_pressPos = event->position();
    if (m_levelMode) {
        m_levelDrawing = true;
        // Both ends start at the press, so a repaint or a release before any move sees a line of
        // no length, which levelAngle answers with the current angle.
        m_levelStart = m_levelEnd = event->position();
        view.update();
        return true;
    }
    m_dragHandle = hitTest(event->position());
    m_rectAtPress = m_rect;
    m_angleAtPress = m_crop.angle;
    // Taken about the crop's centre, the same pivot mouseMove uses, so that the turn starts from
    // zero wherever the press was.
    m_pointerAngleAtPress = directionDegrees(view.imageRectToWidget(m_rect).center(), event->position());
    m_clickCandidate = m_dragHandle == Handle::Move;
    // Clearing the handle makes the release that follows a no-op, and clearing the click time
    // keeps it from counting towards another double click.
    if (event->type() == QEvent::MouseButtonDblClick && m_dragHandle == Handle::Move) {
        m_dragHandle = Handle::None;
        m_clickCandidate = false;
        m_lastClickMs = 0;
        commit();
        Q_EMIT closeRequested();
    }
    return true;
}

bool CropTool::mouseMove(QMouseEvent *event, ImageView &view)
{
    const QPointF pos = event->position();
    if (m_levelDrawing) {
        m_levelEnd = pos;
        view.update();
        return true;
    }
    if (m_dragHandle == Handle::None)
        return false;
    // Once cleared it stays so until the next press: a drag that returns to its start is not a
    // click.
    if (QLineF(m_pressPos, pos).length() > 2.0)
        m_clickCandidate = false;
    const QRectF d = view.displayRect();
    // Without a displayed area the travel cannot be scaled; the event is still taken, so the drag
    // goes on.
    if (!(d.width() > 0.0 && d.height() > 0.0))
        return true;
    const QPointF travel = pos - m_pressPos;
    // Widget travel as a share of the whole frame: 90 pixels over a frame shown 900 wide is 0.1.
    const QPointF delta(travel.x() / d.width(), travel.y() / d.height());

    if (m_dragHandle == Handle::Rotate) {
        // The centre comes from the rectangle at the press, so the pivot stays put even when the
        // new angle changes m_rect.
        double turn = directionDegrees(view.imageRectToWidget(m_rectAtPress).center(), pos) - m_pointerAngleAtPress;
        // Directions jump from 180 to -180 at the left of the centre. Going from 170 to -170 reads
        // as -340, and the wrap makes it the true 20.
        while (turn > 180.0)
            turn -= 360.0;
        while (turn < -180.0)
            turn += 360.0;
        // Shift rounds the turn, not the resulting angle: starting at 1.3, a turn of 2.6 ends at
        // 4.3.
        if (event->modifiers() & Qt::ShiftModifier)
            turn = std::round(turn);
        setAngle(m_angleAtPress + turn);
        return true;
    }

    QRectF candidate;
    if (m_dragHandle == Handle::Move) {
        // The frame's sides are kept here as well because constrainRect hands the candidate back
        // untouched when constrain is off. The crop stops at a side and keeps its size.
        candidate = m_rectAtPress.translated(delta);
        if (candidate.left() < 0.0)
            candidate.moveLeft(0.0);
        if (candidate.top() < 0.0)
            candidate.moveTop(0.0);
        if (candidate.right() > 1.0)
            candidate.moveRight(1.0);
        if (candidate.bottom() > 1.0)
            candidate.moveBottom(1.0);
    } else {
        candidate = resizeRect(m_dragHandle, m_rectAtPress, delta);
    }
    // Starting from the current rectangle lets the crop advance from where the drag has brought
    // it. The one at the press serves when the current one is outside the picture.
    const QRectF fallback = isInsideImage(m_rect) ? m_rect : m_rectAtPress;
    const QRectF next = constrainRect(fallback, candidate);
    // A picture with no room at all about the centre gives no rectangle:
    // the crop then stays as it is.
    if (next.isValid() && next.width() > 0.0)
        m_rect = next;
    // From the first drag step the rectangle is the user's own: currentCrop stores it, and fitRect
    // no longer swaps it for the automatic crop.
    m_enabled = true;
    // The session gets the new crop before cropChanged goes out, so listeners find both in step.
    // The panel is left until the release.
    updateOverride();
    Q_EMIT cropChanged();
    view.update();
    return true;
}

bool CropTool::mouseRelease(QMouseEvent *event, ImageView &view)
{
    if (m_levelDrawing) {
        m_levelDrawing = false;
        m_levelEnd = event->position();
        // Computed before setAngle, since levelAngle relies on the angle the picture had while the
        // line was drawn.
        const double a = levelAngle(m_levelStart, m_levelEnd);
        // One line ends the mode; it is cleared ahead of syncPanel so that the panel shows it off.
        m_levelMode = false;
        syncPanel();
        view.update();
        setAngle(a);
        return true;
    }
    if (m_dragHandle == Handle::None)
        return false;
    m_dragHandle = Handle::None;
    syncPanel();
    view.update();
    if (m_clickCandidate) {
        m_clickCandidate = false;
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // Pairs two plain clicks inside the crop, for a second press that arrives as an ordinary
        // one. With an interval of 400 ms, clicks at 1000 and 1300 apply the crop; the time is
        // then zeroed, so a third click starts a new pair.
        if (m_lastClickMs != 0 && now - m_lastClickMs < QApplication::doubleClickInterval()) {
            m_lastClickMs = 0;
            commit();
            Q_EMIT closeRequested();
        } else {
            m_lastClickMs = now;
        }
    }
    return true;
}

bool CropTool::keyPress(QKeyEvent *event, ImageView &view)
{
    switch (event->key()) {
    case Qt::Key_O:
        return command(QStringLiteral("overlay"));
    case Qt::Key_X:
        return command(QStringLiteral("swap"));
    case Qt::Key_Escape:
        // In level mode Esc only leaves that mode and keeps the working crop; another Esc discards
        // it. Clearing m_levelDrawing also makes a pending release harmless.
        if (m_levelMode) {
            m_levelMode = false;
            m_levelDrawing = false;
            syncPanel();
            view.update();
            return true;
        }
        // Reloading has to come before the close request: leaving the tool commits, and commit
        // writes nothing only because the working crop matches the stored one again.
        loadFromSettings();
        updateOverride();
        syncPanel();
        Q_EMIT cropChanged();
        view.update();
        Q_EMIT closeRequested();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        commit();
        Q_EMIT closeRequested();
        return true;
    default:
        return false;
    }
}

bool CropTool::cursorAt(const QPointF &position, ImageView &, QCursor &cursor)
{
    if (m_levelMode) {
        cursor = QCursor(Qt::CrossCursor);
        return true;
    }
    // During a drag the handle taken at the press decides the cursor, even when the pointer has
    // run off it.
    const bool dragging = m_dragHandle != Handle::None;
    cursor = QCursor(cursorOf(dragging ? m_dragHandle : hitTest(position), dragging));
    return true;
}

void CropTool::paint(QPainter &painter, ImageView &view)
{
    if (!view.hasImage() || !view.fullSize().isValid() || view.fullSize().isEmpty())
        return;
    const double d = view.effectiveDevicePixelRatio();
    const QRectF c = toolpaint::snapRect(view.imageRectToWidget(m_rect), d);

    // Shade outside the crop.
    const QRectF shown = view.displayRect().intersected(QRectF(view.rect()));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    QPainterPath shade;
    // With the odd-even rule the inner rectangle becomes a hole, so one fill darkens the picture
    // around the crop and leaves the crop clear.
    shade.setFillRule(Qt::OddEvenFill);
    shade.addRect(shown);
    shade.addRect(c.intersected(shown));
    painter.fillPath(shade, toolpaint::shadeColor());
    painter.restore();

    // Guides.
    QColor guide = toolpaint::guideColor();
    guide.setAlpha(120);
    painter.save();
    painter.setClipRect(c);
    painter.setPen(toolpaint::guidePen(guide, 1.0, false));
    painter.setBrush(Qt::NoBrush);
    const auto vertical = [&](double f) {
        painter.setRenderHint(QPainter::Antialiasing, false);
        const QPointF top = toolpaint::snapToPixel(QPointF(c.left() + c.width() * f, c.top()), d);
        const QPointF bottom = toolpaint::snapToPixel(QPointF(c.left() + c.width() * f, c.bottom()), d);
        painter.drawLine(top, bottom);
    };
    const auto horizontal = [&](double f) {
        painter.setRenderHint(QPainter::Antialiasing, false);
        const QPointF left = toolpaint::snapToPixel(QPointF(c.left(), c.top() + c.height() * f), d);
        const QPointF right = toolpaint::snapToPixel(QPointF(c.right(), c.top() + c.height() * f), d);
        painter.drawLine(left, right);
    };
    const auto both = [&](double f) {
        vertical(f);
        horizontal(f);
    };
    // While turning, eleven extra lines each way give level and plumb references, on top of the
    // chosen guide and even when that is None.
    if (m_dragHandle == Handle::Rotate) {
        for (int i = 1; i < 12; ++i)
            both(i / 12.0);
    }
    switch (m_guide) {
    case Guide::Thirds:
        both(1.0 / 3.0);
        both(2.0 / 3.0);
        break;
    case Guide::Diagonal: {
        painter.setRenderHint(QPainter::Antialiasing, true);
        // Lines at 45 degrees from each corner, as long as the shorter side allows, not corner to
        // corner: in a 300 x 200 crop the one from the top left ends at (200, 200).
        const double s = std::min(c.width(), c.height());
        painter.drawLine(c.topLeft(), c.topLeft() + QPointF(s, s));
        painter.drawLine(c.topRight(), c.topRight() + QPointF(-s, s));
        painter.drawLine(c.bottomLeft(), c.bottomLeft() + QPointF(s, -s));
        painter.drawLine(c.bottomRight(), c.bottomRight() + QPointF(-s, -s));
        break;
    }
    case Guide::GoldenRatio:
        both(0.381966);
        both(0.618034);
        break;
    case Guide::Grid:
        for (int i = 1; i < 6; ++i)
            both(i / 6.0);
        break;
    case Guide::None:
        break;
    }
    painter.restore();

    toolpaint::drawOutlinedRect(painter, c, toolpaint::guideColor(), d);
    // Relies on the enum's order: 0 to 7 are the resize handles, Move and Rotate come after. Drawn
    // once the clip is restored, as handles reach beyond the crop.
    for (int h = 0; h < 8; ++h)
        toolpaint::drawHandle(painter, handlePos(Handle(h)), Handle(h) == m_dragHandle, d, 7.0);

    if (m_dragHandle == Handle::Rotate || m_levelDrawing) {
        // A level line shows the angle its release would set, not its own slope.
        const double angle = m_levelDrawing ? levelAngle(m_levelStart, m_levelEnd) : m_crop.angle;
        toolpaint::drawLabel(painter, c.center() - QPointF(28.0, 12.0), tr("%1\u00b0").arg(angle, 0, 'f', 2));
    }
    if (m_levelDrawing) {
        toolpaint::drawOutlinedLine(painter, m_levelStart, m_levelEnd, toolpaint::accentColor(), d, true);
        toolpaint::drawHandle(painter, m_levelStart, true, d, 5.0);
        toolpaint::drawHandle(painter, m_levelEnd, true, d, 5.0);
    }
}

} // namespace pk::ui
