// Device-pixel pictures for the tests of views that draw on the device grid:
// a pattern whose every pixel differs from its neighbours, and a widget
// painted at a device pixel ratio of the test's choosing.
#pragma once

#include <QImage>
#include <QRegion>
#include <QSize>

class QWidget;

namespace pk::test {

// Every pixel differs from its neighbours, so a copy that is a pixel off or
// resampled cannot match it. Made as RGB32, then converted to the format.
QImage pixelPattern(QSize size, QImage::Format format = QImage::Format_RGB32);

// The widget painted at a device pixel ratio: into a device-sized image
// (filled magenta first) through render() for a ratio of its own, or grabbed
// at the screen's ratio when ratio is 0 or below. With a region only that
// region is painted; its top-left corner stays in place. Returned as RGB32.
QImage devicePixelShot(QWidget &widget, double ratio, const QRegion &region = QRegion());

} // namespace pk::test
