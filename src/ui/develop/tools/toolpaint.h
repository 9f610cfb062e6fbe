// The drawing helpers every develop tool and the develop canvas share: guide
// and shadow colours, pixel snapping, and outlined lines, rectangles,
// ellipses, handles, pins and labels that read on any photo.
#pragma once

#include <QColor>
#include <QPen>
#include <QPointF>
#include <QRectF>
#include <QString>

class QPainter;

namespace pk::ui::toolpaint {

// The current theme's accent colour.
QColor accentColor();
// The current theme's textBright colour at alpha 235.
QColor guideColor();
// The dark theme's window colour at alpha 150, whatever theme is in force:
// the outline that keeps guides visible on light and dark pictures alike.
QColor shadowColor();
// The dark theme's window colour at alpha 165 (the dimmed area outside a crop).
QColor shadeColor();

// Solid (or dashed 4, 3), square caps, bevel joins, never cosmetic.
QPen guidePen(const QColor &color, double width, bool dashed);

// The centre of the device pixel under point; a ratio of 0 or below counts as 1.
QPointF snapToPixel(const QPointF &point, double dpr);
// The rectangle between the snapped top-left and bottom-right corners.
QRectF snapRect(const QRectF &rect, double dpr);

// Every drawing function saves and restores the painter's state.
void drawOutlinedLine(QPainter &painter, QPointF p1, QPointF p2, const QColor &color, double dpr,
                      bool dashed);
void drawOutlinedRect(QPainter &painter, const QRectF &rect, const QColor &color, double dpr);
void drawOutlinedEllipse(QPainter &painter, const QPointF &centre, double rx, double ry,
                         const QColor &color, bool dashed);
void drawHandle(QPainter &painter, const QPointF &centre, bool active, double dpr, double size);
void drawPin(QPainter &painter, const QPointF &centre, bool selected);
// A rounded toast-coloured box of (advance + 12) x (font height + 6) at
// topLeft with the text centred in it, in the theme's small font.
void drawLabel(QPainter &painter, const QPointF &topLeft, const QString &text);
// The box drawLabel fills for text at topLeft.
QRectF labelRect(const QPointF &topLeft, const QString &text);

} // namespace pk::ui::toolpaint
