// The interface through which tools, grids and pickers draw on an image view
// and take its input.
#pragma once

class QCursor;
class QImage;
class QKeyEvent;
class QMouseEvent;
class QPainter;
class QPixmap;
class QPointF;
class QRect;
class QRectF;

namespace pk::ui {

class ImageView;

// An overlay has no data of its own; a tool derives from it beside QObject.
// The view never owns an overlay: a tool adds itself when it becomes active
// and removes itself when it is deactivated or destroyed. Painting runs in
// the order the overlays were added; input runs from the last added to the
// first and stops at the first slot that returns true. The first mousePress
// that returns true grabs the mouse: that overlay alone then gets every move
// and the release. Positions are widget coordinates. GUI thread only.
class ImageViewOverlay
{
public:
    virtual ~ImageViewOverlay();

    // Draws on the view above the image; the painter is saved and restored
    // around the call, with antialiasing and smooth pixmap transforms on.
    virtual void paint(QPainter &painter, ImageView &view);
    // The part of the view, in widget coordinates, that the next paint()
    // covers with opaque pixels whatever lies below; empty (the default)
    // when it covers nothing for sure. While the view shows a picture it asks
    // every overlay right before it draws, and leaves its picture and canvas
    // out of the whole device pixels inside these areas, so an overlay that
    // reports more than it then paints leaves stale pixels behind.
    virtual QRectF opaqueArea(ImageView &view);
    // Whether the overlay took the press (and with it the mouse grab). A
    // double click arrives here as a press whose type is a double click.
    virtual bool mousePress(QMouseEvent *event, ImageView &view);
    virtual bool mouseMove(QMouseEvent *event, ImageView &view);
    virtual bool mouseRelease(QMouseEvent *event, ImageView &view);
    // A move without grab or pan of the view; true repaints the view.
    virtual bool hover(const QPointF &position, ImageView &view);
    // True consumes the key before the view's own keys.
    virtual bool keyPress(QKeyEvent *event, ImageView &view);
    // True when the overlay wrote the cursor to show at the position.
    virtual bool cursorAt(const QPointF &position, ImageView &view, QCursor &cursor);
};

// Draws the source rectangle of a picture made for device pixels (one
// picture pixel a device pixel), its top-left pixel on the device pixel at
// the logical point `topLeft`; `ratio` is the view's device pixel ratio. When
// the painter maps logical to device pixels by that ratio and whole device
// pixels alone, and `topLeft` lies on the device grid, the rows are copied as
// they are: no resampling, and no scaling pass per paint. Any other painter
// gets the same picture drawn through its transform. The picture's own
// device pixel ratio is not used.
// Whether drawDevicePixels at `topLeft` copies rows: the painter maps logical
// to device pixels by `ratio` and whole device pixels alone, and `topLeft`
// lies on the device grid.
bool landsOnDevicePixels(const QPainter &painter, const QPointF &topLeft, double ratio);
void drawDevicePixels(QPainter &painter, const QPointF &topLeft, const QImage &picture, const QRect &source,
                      double ratio);
void drawDevicePixels(QPainter &painter, const QPointF &topLeft, const QPixmap &picture, const QRect &source,
                      double ratio);

} // namespace pk::ui
