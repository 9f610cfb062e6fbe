// Overlay drawing shared by the develop tools and the canvas. Guides are
// drawn twice, a wide dark shadow under a thin light line, so that they stay
// visible on any picture.
#include "toolpaint.h"

#include "ui/theme/theme.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace pk::ui::toolpaint {

namespace {

// Draws the guides, handles, pins and labels that go over a picture, in colours taken from the
// theme. Outlined shapes get a 3-unit shadow pass first and the thin coloured pass second; the
// other order would cover the guide. Rectangles, handles and axis-parallel lines are snapped to
// device pixel centres and drawn without antialiasing, while ellipses and pins keep their exact
// position and are antialiased. A pixel ratio of 0 or below becomes 1 because snapping divides by
// it.
double effectiveRatio(double dpr)
{
    return dpr > 0.0 ? dpr : 1.0;
}

QColor darkWindow(int alpha)
{
    QColor c = Theme::colorFor(Theme::window, false);
    c.setAlpha(alpha);
    return c;
}

} // namespace

QColor accentColor()
{
    return Theme::color(Theme::accent);
}

QColor guideColor()
{
    QColor c = Theme::color(Theme::textBright);
    c.setAlpha(235);
    return c;
}

QColor shadowColor()
{
    return darkWindow(150);
}

QColor shadeColor()
{
    return darkWindow(165);
}

QPen guidePen(const QColor &color, double width, bool dashed)
{
    QPen pen(color, width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    pen.setCosmetic(false);
    // Qt counts dash lengths in pen widths, so at width 1.2 the pattern is 4.8 and 3.6 units,
    // before the square caps lengthen each dash.
    if (dashed)
        pen.setDashPattern({4.0, 3.0});
    return pen;
}

QPointF snapToPixel(const QPointF &point, double dpr)
{
    const double d = effectiveRatio(dpr);
    // At ratio 2, x = 10.3 is 20.6 device pixels, floors to 20, moves to the centre 20.5 and
    // returns as 10.25.
    return {(std::floor(point.x() * d) + 0.5) / d, (std::floor(point.y() * d) + 0.5) / d};
}

QRectF snapRect(const QRectF &rect, double dpr)
{
    return QRectF(snapToPixel(rect.topLeft(), dpr), snapToPixel(rect.bottomRight(), dpr));
}

void drawOutlinedLine(QPainter &painter, QPointF p1, QPointF p2, const QColor &color, double dpr,
                      bool dashed)
{
    painter.save();
    // Slanted lines are left unsnapped, since moving their ends would change the angle, and they
    // keep the caller's antialiasing hint.
    if (p1.x() == p2.x() || p1.y() == p2.y()) {
        painter.setRenderHint(QPainter::Antialiasing, false);
        p1 = snapToPixel(p1, dpr);
        p2 = snapToPixel(p2, dpr);
    }
    // The shadow stays solid under a dashed guide, so the gaps show shadow rather than bare
    // picture.
    painter.setPen(guidePen(shadowColor(), 3.0, false));
    painter.drawLine(p1, p2);
    painter.setPen(guidePen(color, 1.0, dashed));
    painter.drawLine(p1, p2);
    painter.restore();
}

void drawOutlinedRect(QPainter &painter, const QRectF &rect, const QColor &color, double dpr)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);
    const QRectF r = snapRect(rect, dpr);
    painter.setPen(guidePen(shadowColor(), 3.0, false));
    painter.drawRect(r);
    painter.setPen(guidePen(color, 1.0, false));
    painter.drawRect(r);
    painter.restore();
}

void drawOutlinedEllipse(QPainter &painter, const QPointF &centre, double rx, double ry,
                         const QColor &color, bool dashed)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(guidePen(shadowColor(), 3.0, false));
    painter.drawEllipse(centre, rx, ry);
    painter.setPen(guidePen(color, 1.2, dashed));
    painter.drawEllipse(centre, rx, ry);
    painter.restore();
}

void drawHandle(QPainter &painter, const QPointF &centre, bool active, double dpr, double size)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    // Rounds down to an even side so that half of it is whole: size 9 gives side 8, reaching 4
    // either side of the snapped centre.
    const double side = 2.0 * std::floor(size / 2.0);
    const QPointF c = snapToPixel(centre, dpr);
    painter.setPen(guidePen(shadowColor(), 1.0, false));
    painter.setBrush(active ? accentColor() : guideColor());
    painter.drawRect(QRectF(c.x() - side / 2.0, c.y() - side / 2.0, side, side));
    painter.restore();
}

void drawPin(QPainter &painter, const QPointF &centre, bool selected)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(guidePen(shadowColor(), 3.0, false));
    painter.drawEllipse(centre, 7.0, 7.0);
    painter.setPen(guidePen(guideColor(), 1.5, false));
    painter.setBrush(selected ? accentColor() : shadowColor());
    painter.drawEllipse(centre, 7.0, 7.0);
    if (selected) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(guideColor());
        painter.drawEllipse(centre, 2.0, 2.0);
    }
    painter.restore();
}

QRectF labelRect(const QPointF &topLeft, const QString &text)
{
    const QFontMetricsF metrics(Theme::smallFont());
    // With the text centred, the extra 12 and 6 leave margins of 6 at each side and 3 above and
    // below.
    return QRectF(topLeft, QSizeF(metrics.horizontalAdvance(text) + 12.0, metrics.height() + 6.0));
}

void drawLabel(QPainter &painter, const QPointF &topLeft, const QString &text)
{
    painter.save();
    // This must be the font labelRect measures with, or the box would not match the text.
    painter.setFont(Theme::smallFont());
    const QRectF box = labelRect(topLeft, text);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::color(Theme::toastBackground));
    painter.drawRoundedRect(box, 3.0, 3.0);
    painter.setPen(Theme::color(Theme::toastText));
    painter.drawText(box, Qt::AlignCenter, text);
    painter.restore();
}

} // namespace pk::ui::toolpaint
