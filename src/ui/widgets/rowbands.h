// Drawing tall, thin strokes band by band of device rows, so that their
// blending stays on the painting thread.
#pragma once

#include <functional>

class QPainter;
class QRectF;

namespace pk::ui {

// The most device rows drawInRowBands gives one band.
inline constexpr int kMaxBandRows = 64;

// Runs `draw` once for every band of at most kMaxBandRows device rows across
// `area` (logical coordinates, the painter's current transform), with the
// painter clipped to that band as well; once when the area is no taller
// than one band or the painter maps its rectangles onto anything but
// rectangles. The raster engine shares a fill of more than about a hundred
// rows among its worker threads, and a tall, thin stroke (a divider, a
// guide) then costs far more in waking and awaiting those threads than in
// its few pixels. The bands meet without overlap and `draw` draws the same
// in each, so every pixel inside the area comes out as from one pass; `draw`
// must not paint outside the area.
void drawInRowBands(QPainter &painter, const QRectF &area, const std::function<void()> &draw);

} // namespace pk::ui
