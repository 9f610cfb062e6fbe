// The zoomable, pannable photo view that the loupe, compare and develop
// canvases are built on, with the overlays through which tools draw on it.
#pragma once

#include "ui/widgets/imageviewoverlay.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QStringList>
#include <QWidget>

#include <array>
#include <memory>

class QImage;

namespace pk::ui {

struct ImageViewPrivate;

// Shows one image that stands for a photo of a given full size (the image
// may be a smaller preview), optionally a sharper detail image for part of
// the photo, info lines in a box, a busy spinner and a placeholder text.
// Every geometry is computed from the full size. Normalised coordinates run
// from (0, 0) at the photo's top-left to (1, 1) at its bottom-right; the zoom
// ratio is device pixels per photo pixel and is clamped to 1/16 .. 8.
//
// Every zoom and pan goes through one apply step, which emits viewChanged,
// then zoomModeChanged when the mode changed, then zoomChanged when the ratio
// changed, and passes the new view on to a linked view (without echo back).
// A change that changes nothing emits nothing. Overlays are not owned; the
// linked view is watched and unlinks itself when destroyed. GUI thread only.
class ImageView : public QWidget
{
    Q_OBJECT
public:
    enum ZoomMode { Fit = 0, Fill = 1, Ratio = 2 };
    Q_ENUM(ZoomMode)

    explicit ImageView(QWidget *parent = nullptr);
    ~ImageView() override;

    // A null image or a full size that is not valid or empty clears the view.
    // An image for the same full size as the one shown keeps mode, ratio and
    // centre and emits nothing; a new full size recentres and emits
    // viewChanged and zoomChanged (when the ratio changed). An invalid source
    // rectangle stands for the whole photo. Always drops the detail image.
    void setImage(const QImage &image, QSize fullSize, QRectF sourceRect = QRectF(0, 0, 1, 1));
    // Emits viewChanged when an image was shown.
    void clear();
    // False, changing nothing, without a shown image, for a null image, an
    // invalid rectangle, or a rectangle that misses the visible region by more
    // than 1 / max(full width, full height) on any side.
    bool setDetailImage(const QImage &image, QRectF rect);
    bool hasImage() const;
    void setInfoLines(const QStringList &lines);
    void setPlaceholderText(const QString &text);
    void setBusy(bool busy);

    QImage image() const;
    QSize fullSize() const;
    QRectF sourceRect() const;
    QImage detailImage() const;
    QRectF detailRect() const;
    bool isBusy() const;

    ZoomMode zoomMode() const;
    void setZoomMode(ZoomMode mode);
    // Zooms about the widget's centre. Non-finite ratios are ignored.
    void setZoomRatio(double ratio);
    // Zooms keeping the photo point under the anchor; a non-finite anchor
    // stands for the widget's centre.
    void zoomTo(double ratio, QPointF anchor);
    void zoomIn();
    void zoomOut();
    // In mode Ratio back to Fit, otherwise to the last ratio about the point.
    void toggleZoomAt(QPointF point);
    // Keeps mode and ratio; the centre is clamped so the photo covers the
    // widget on every axis where it is larger. A non-finite centre is ignored.
    void setCenter(QPointF center);
    QPointF center() const;
    // Pans by widget pixels: a positive x moves the photo to the right.
    void panBy(QPointF distance);
    double zoomRatio() const;
    double effectiveDevicePixelRatio() const;
    // Used in place of the widget's device pixel ratio when positive.
    void setDevicePixelRatioOverride(double ratio);
    bool isLargerThanView() const;

    // While on (the default) a plain left click toggles the zoom at the
    // click; off, a click is only reported through clickedNormalized.
    void setClickZoomEnabled(bool enabled);
    bool isClickZoomEnabled() const;

    static QString zoomLabel(double ratio);
    static std::array<double, 11> zoomSteps();

    QRectF displayRect() const;
    QPointF widgetToImage(QPointF point) const;
    QPointF imageToWidget(QPointF normalized) const;
    QRectF imageRectToWidget(QRectF normalized) const;
    QRectF visibleRect() const;

    void addOverlay(ImageViewOverlay *overlay);
    void removeOverlay(ImageViewOverlay *overlay);

    // Links the two views so that mode, zoom and centre follow each other;
    // the other view takes this view's at once.
    void syncWith(ImageView *other);
    void unlink();
    ImageView *linkedView() const;

    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void viewChanged();
    void zoomChanged(double ratio);
    void zoomModeChanged(pk::ui::ImageView::ZoomMode mode);
    void mouseMovedNormalized(QPointF normalized);
    void mouseLeft();
    void clickedNormalized(QPointF normalized, Qt::MouseButton button,
                           Qt::KeyboardModifiers modifiers);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    friend struct ImageViewPrivate;
    // Returns false when the view was destroyed by a slot on the way.
    bool applyView(ZoomMode mode, double ratio, QPointF center, bool fromLink);
    double displayScale() const;
    void updateCursorAt(QPointF position);
    // The parts of the dirty rectangle the picture is drawn in: all of it,
    // or, when the painter maps widget pixels onto whole device pixels, what
    // the overlays' opaque areas leave of it, as rectangles of whole device
    // pixels. Empty when the overlays cover all of it.
    QList<QRectF> pictureAreas(const QPainter &painter, const QRect &dirty);
    // Draws the image that stands for the normalised rectangle, as far as it
    // meets the area (the painter is clipped to it). With a valid background
    // the area is first filled with it, except where an opaque image is
    // copied onto device pixels and covers it anyway.
    void drawImagePart(QPainter &painter, const QImage &image, QRectF normalized, bool pyramid, const QRectF &area,
                       const QColor &background);

    std::unique_ptr<ImageViewPrivate> d;
};

} // namespace pk::ui
