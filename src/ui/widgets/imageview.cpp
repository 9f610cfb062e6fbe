// Zoom, pan, linking, overlay dispatch and painting of the image view.
// Drawing a large photo small goes through a halving pyramid (a source at
// most twice the target width) and one cached scaled pixmap, so a repaint at
// an unchanged zoom is a plain pixmap copy; at 1:1 and above only the image
// pixels that touch the visible part are drawn.
//
// At high device pixel ratios a frame is millions of pixels, so a repaint
// must not touch a pixel twice or resample what is already at device
// resolution: the cached pixmap and an image shown at one image pixel per
// device pixel are copied row by row onto the device grid (the display
// rectangle's top-left is snapped to it), only within the dirty rectangle,
// and the canvas is filled only around an opaque picture copied that way.
#include "ui/widgets/imageview.h"

#include "image/parallelrows.h"
#include "ui/theme/theme.h"

#include <QCursor>
#include <QFontMetrics>
#include <QImage>
#include <QLineF>
#include <QList>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QRegion>
#include <QStringList>
#include <QTimer>
#include <QTransform>
#include <QtEvents>

#include <algorithm>
#include <cmath>
#include <utility>

namespace pk::ui {

namespace {

// Limits of a ratio set in Ratio mode, in device pixels per photo pixel. They equal the first and
// last entry of zoomSteps(), so stepping does not ask for a value that clampRatio() would change.
// Fit and Fill are not bound by them: a huge photo in a small widget may be shown below 1/16.
constexpr double kMinRatio = 1.0 / 16.0;
constexpr double kMaxRatio = 8.0;
// Side of the square at the top right that the spinner timer repaints. It has to enclose the disc
// that paintEvent() draws from width() - 30 to width() - 8 and from y 8 to 30, or parts of an old
// frame would stay on screen.
constexpr int kSpinnerCorner = 40;

// NaN would come back from the clamp unchanged, so callers test for a finite ratio first.
double clampRatio(double ratio)
{
    return std::clamp(ratio, kMinRatio, kMaxRatio);
}

bool isFinite(QPointF p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

// One pyramid level: every output pixel is the rounded mean of a 2 by 2
// block, channel by channel. Two channels share a 32-bit word in 16-bit lanes,
// which four bytes and the rounding term cannot overflow.
QImage halved(const QImage &source)
{
    QImage src = source;
    // The lane sums below need four 8-bit channels in one word. Alpha has to be premultiplied, so
    // that the colour of a transparent pixel carries no weight in the mean.
    if (src.format() != QImage::Format_RGB32 && src.format() != QImage::Format_ARGB32_Premultiplied)
        src = src.convertToFormat(src.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                        : QImage::Format_RGB32);
    // The integer division drops an odd last column or row: a source 101 pixels wide gives 50,
    // read from columns 0 to 99.
    const int width = src.width() / 2;
    const int height = src.height() / 2;
    QImage out(width, height, src.format());
    if (out.isNull())
        return out;
    // A call writes rows begin to end - 1 of out and only reads src. constScanLine() keeps the
    // source, whose pixels may be shared with the caller's image, from detaching into a copy.
    pk::image::parallelForRows(height, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const auto *top = reinterpret_cast<const quint32 *>(src.constScanLine(2 * y));
            const auto *bottom = reinterpret_cast<const quint32 *>(src.constScanLine(2 * y + 1));
            auto *row = reinterpret_cast<quint32 *>(out.scanLine(y));
            for (int x = 0; x < width; ++x) {
                const quint32 a = top[2 * x], b = top[2 * x + 1];
                const quint32 c = bottom[2 * x], e = bottom[2 * x + 1];
                // Bytes 0 and 2 of the four pixels are summed here, bytes 1 and 3 below. The added
                // 2 in each lane rounds the later division by 4: 10, 11, 12 and 12 give 45 + 2 =
                // 47, and 47 >> 2 = 11 for a mean of 11.25. The largest sum is 4 * 255 + 2 = 1022,
                // far below the 16 bits of a lane.
                const quint32 low = (a & 0x00ff00ffu) + (b & 0x00ff00ffu) + (c & 0x00ff00ffu)
                                    + (e & 0x00ff00ffu) + 0x00020002u;
                const quint32 high = ((a >> 8) & 0x00ff00ffu) + ((b >> 8) & 0x00ff00ffu)
                                     + ((c >> 8) & 0x00ff00ffu) + ((e >> 8) & 0x00ff00ffu)
                                     + 0x00020002u;
                // The shift pushes the two low bits of the upper lane into the top of the lower
                // one; the mask removes them before the halves are joined.
                row[x] = ((low >> 2) & 0x00ff00ffu) | (((high >> 2) & 0x00ff00ffu) << 8);
            }
        }
    });
    return out;
}

} // namespace

// State of one view. The position is held as mode, ratio and centre alone; rectangles and scale
// are computed from these, fullSize and the widget size when asked for, so a resize leaves no
// stored geometry to update except the clamped centre. The other members are the pictures, the
// caches derived from them, and the state of the current mouse press.
struct ImageViewPrivate
{
    // May have fewer pixels than the photo; drawing stretches it over sourceRect.
    QImage image;
    // Size of the photo in pixels, the measure for every zoom ratio whatever the size of image.
    // setImage() lets no empty size in, which the divisions by it rely on.
    QSize fullSize;
    // Part of the photo that image shows, in units of the photo from 0 to 1, as are detailRect and
    // center.
    QRectF sourceRect{0, 0, 1, 1};
    // Drawn on top of image. It is dropped as soon as detailRect no longer covers the visible
    // part.
    QImage detail;
    QRectF detailRect;
    ImageView::ZoomMode mode = ImageView::Fit;
    // Device pixels per photo pixel, used in Ratio mode only; Fit and Fill derive the scale from
    // the widget size.
    double ratio = 1.0;
    // The ratio zoomTo() set last, to which a click, the Z key or setZoomMode(Ratio) returns from
    // Fit or Fill.
    double lastRatio = 1.0;
    // The photo point shown in the middle of the widget.
    QPointF center{0.5, 0.5};
    // Entry i is image halved i + 1 times. The list has no key of its own, so it must be emptied
    // whenever image changes.
    QList<QImage> pyramid;
    QPixmap cached;
    // cacheKey() of the pyramid level that cached was scaled from, not of image.
    qint64 cachedKey = 0;
    QSize cachedSize;
    // Copies of the image (0) and the detail image (1) in a format the
    // raster engine copies as it is, for images given in another format.
    struct ScreenCopy
    {
        qint64 key = 0;
        QImage image;
    };
    std::array<ScreenCopy, 2> screen;
    // The enlarged image (0) and detail image (1) as last drawn: the view
    // geometry it was drawn for, and once that geometry came round twice,
    // its device pixels.
    struct EnlargedKey
    {
        qint64 image = 0;
        QRectF target;
        QRectF source;
        QRect device;
        double ratio = 0;
        bool smooth = false;
        bool operator==(const EnlargedKey &) const = default;
    };
    struct Enlarged
    {
        EnlargedKey key;
        // Tells a recorded key from the default one of an empty slot.
        bool seen = false;
        QImage image;
    };
    std::array<Enlarged, 2> enlarged;
    // In the order of adding, which is the paint order; input is offered in the reverse order. The
    // pointers are not owned.
    QList<ImageViewOverlay *> overlays;
    // The overlay that accepted the current press. It receives the moves and the release until the
    // button goes up or the overlay is removed.
    ImageViewOverlay *grabber = nullptr;
    // Links are mutual: syncWith() sets both ends and unlink() clears both.
    QPointer<ImageView> linked;
    // Set while this view hands its position to the linked one, so that a slot changing this view
    // meanwhile does not start a second transfer.
    bool passing = false;
    bool busy = false;
    int spinnerStep = 0;
    QTimer spinner;
    QStringList infoLines;
    QString placeholder;
    bool spaceHeld = false;
    bool panning = false;
    // No overlay took the press, so its moves and release are the view's own drag or click.
    bool pressOwned = false;
    // The press began as a pan, with the middle button or with Space held.
    bool pressPan = false;
    // Once set, the release no longer counts as a click.
    bool dragStarted = false;
    Qt::MouseButton pressButton = Qt::NoButton;
    QPointF pressPos;
    QPointF lastPos;
    // 0 means that the widget's own device pixel ratio applies.
    double dprOverride = 0.0;
    bool clickZoom = true;

    // Logical widget pixels per photo pixel for a mode and ratio.
    double scaleFor(ImageView::ZoomMode forMode, double forRatio, QSizeF widget, double dpr) const
    {
        // Keeps the divisions below defined and the result positive while there is no photo or no
        // usable widget area.
        if (!fullSize.isValid() || fullSize.isEmpty() || widget.width() < 1 || widget.height() < 1)
            return 1.0;
        const double sx = widget.width() / fullSize.width();
        const double sy = widget.height() / fullSize.height();
        switch (forMode) {
        // A 6000 by 4000 photo in a 1200 by 900 widget has sx = 0.2 and sy = 0.225. Fit takes 0.2
        // and shows 1200 by 800; Fill takes 0.225 and shows 1350 by 900, with the sides cut off.
        case ImageView::Fit: return std::min(sx, sy);
        case ImageView::Fill: return std::max(sx, sy);
        case ImageView::Ratio: break;
        }
        // The ratio counts device pixels and the result logical ones: ratio 1 on a display with a
        // device pixel ratio of 2 gives 0.5.
        return forRatio / dpr;
    }

    // On each axis the photo is centred when it fits, else kept covering the widget.
    QPointF clampCenter(QPointF c, double scale, QSizeF widget) const
    {
        if (!fullSize.isValid() || fullSize.isEmpty())
            return {0.5, 0.5};
        auto axis = [scale](double value, double photo, double view) {
            const double shown = photo * scale;
            // The tolerance makes the axis that Fit fills exactly count as fitting in spite of
            // rounding.
            if (!std::isfinite(value) || shown <= view + 1e-6)
                return 0.5;
            // Half the view as a share of the shown photo. A side of 4000 pixels at scale 0.5
            // shows 2000; in a view of 800 half is 0.2, so the centre stays within 0.2 to 0.8. At
            // 0.2 the photo's edge lies at 400 - 0.2 * 2000 = 0, just on the widget's edge. As
            // shown exceeds view here, half is below 0.5 and the bounds are in order.
            const double half = (view / 2.0) / shown;
            return std::clamp(value, half, 1.0 - half);
        };
        return {axis(c.x(), fullSize.width(), widget.width()),
                axis(c.y(), fullSize.height(), widget.height())};
    }

    bool covers(QRectF rect, QRectF visible) const
    {
        // One photo pixel on the longer side is allowed for, so a rectangle rounded to whole photo
        // pixels does not fail by a fraction. Callers make sure that there is a photo, or this
        // would divide by an invalid size.
        const double t = 1.0 / std::max(fullSize.width(), fullSize.height());
        return rect.left() <= visible.left() + t && rect.top() <= visible.top() + t
               && rect.right() >= visible.right() - t && rect.bottom() >= visible.bottom() - t;
    }

    // The smallest level whose width is still at least t, or the first one
    // below 64 pixels; levels are built on demand and kept until the image changes.
    QImage levelForWidth(double t)
    {
        QImage current = image;
        int index = 0;
        // With an image 6000 wide and t = 1200 the loop passes 3000 and 1500 and stops there,
        // because 1200 is more than 750. The final resampling thus starts from 1500 pixels instead
        // of 6000.
        while (t <= current.width() / 2 && current.width() >= 64 && current.height() >= 64) {
            if (index >= pyramid.size())
                pyramid.append(halved(current));
            current = pyramid.at(index++);
        }
        return current;
    }

    // The image itself when the raster engine can copy it as it is, else a
    // converted copy kept until the image changes: a per-paint conversion of
    // every shown pixel would cost more than the copy.
    const QImage &screenImage(const QImage &source, int slot)
    {
        // The result refers to the argument itself or to the kept copy in the slot, so it must be
        // used before either of them changes.
        if (source.format() == QImage::Format_RGB32 || source.format() == QImage::Format_ARGB32_Premultiplied)
            return source;
        ScreenCopy &copy = screen[std::size_t(slot)];
        // cacheKey() changes with the pixels, so an equal key means that the copy is still right.
        if (copy.key != source.cacheKey() || copy.image.isNull()) {
            copy.image = source.convertToFormat(source.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                                         : QImage::Format_RGB32);
            copy.key = source.cacheKey();
        }
        return copy.image;
    }

    // The overlay added last, painted on top, is asked first for input. The list is a copy, so a
    // callback may add or remove overlays during a loop; the press, hover and key loops check that
    // an overlay is still registered before they call it.
    QList<ImageViewOverlay *> reversedOverlays() const
    {
        QList<ImageViewOverlay *> list(overlays.crbegin(), overlays.crend());
        return list;
    }
};

ImageView::ImageView(QWidget *parent)
    : QWidget(parent)
    , d(std::make_unique<ImageViewPrivate>())
{
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, moves with no button down would not arrive, and hover, cursor shapes and
    // mouseMovedNormalized depend on them.
    setMouseTracking(true);
    // Qt does not erase the background first, so each dirty pixel has to come from the canvas, the
    // picture or the opaque area of an overlay.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setAccessibleName(tr("Photo"));
    d->spinner.setInterval(90);
    connect(&d->spinner, &QTimer::timeout, this, [this] {
        // Twelve steps of 30 degrees at 90 ms make one turn in 1.08 seconds.
        d->spinnerStep = (d->spinnerStep + 1) % 12;
        update(QRect(width() - kSpinnerCorner, 0, kSpinnerCorner, kSpinnerCorner));
    });
    Theme::repaintOnChange(this);
}

// The partner's pointer back to this view is cleared here, while d still exists. Left to QPointer
// it would turn null only later, in the destruction of the base class, and could be followed in
// between.
ImageView::~ImageView()
{
    unlink();
}

// Content -------------------------------------------------------------------

void ImageView::setImage(const QImage &image, QSize fullSize, QRectF sourceRect)
{
    // An unusable image counts as a request to clear, so hasImage() implies a fullSize with both
    // sides above zero.
    if (image.isNull() || !fullSize.isValid() || fullSize.isEmpty()) {
        clear();
        return;
    }
    const bool had = hasImage();
    // -1 differs from every real zoom, so the first image emits zoomChanged.
    const double oldZoom = had ? zoomRatio() : -1.0;
    // An image for a photo of the same size, such as a new rendering, keeps the position and emits
    // no signal.
    const bool sameSize = had && d->fullSize == fullSize;
    d->image = image;
    d->fullSize = fullSize;
    // A rectangle with a non-finite edge describes nothing and counts as not valid.
    const bool finiteRect = std::isfinite(sourceRect.x()) && std::isfinite(sourceRect.y())
                            && std::isfinite(sourceRect.width()) && std::isfinite(sourceRect.height());
    d->sourceRect = finiteRect && sourceRect.isValid() ? sourceRect : QRectF(0, 0, 1, 1);
    d->detail = QImage();
    d->detailRect = QRectF();
    // Levels are looked up by index alone, so old ones left here would be drawn in place of the
    // new image. The caches below compare keys and are emptied to free their memory.
    d->pyramid.clear();
    d->cached = QPixmap();
    d->cachedKey = 0;
    d->cachedSize = QSize();
    d->screen = {};
    d->enlarged = {};
    if (!sameSize)
        d->center = QPointF(0.5, 0.5);
    // Mode and ratio survive from the previous photo, so the centre is checked against the scale
    // they give for the new size.
    d->center = d->clampCenter(d->center, displayScale(), size());
    update();
    if (sameSize)
        return;
    // A slot may delete the view; d must not be touched after an emit before this has been tested.
    const QPointer<ImageView> self(this);
    Q_EMIT viewChanged();
    if (!self)
        return;
    const double zoom = zoomRatio();
    if (!qFuzzyCompare(zoom, oldZoom))
        Q_EMIT zoomChanged(zoom);
}

// Mode, ratio, lastRatio and the overlays are kept, so the next image appears in the same zoom
// mode. viewChanged is emitted only if there was an image to remove.
void ImageView::clear()
{
    const bool had = hasImage();
    d->image = QImage();
    d->fullSize = QSize();
    d->sourceRect = QRectF(0, 0, 1, 1);
    d->detail = QImage();
    d->detailRect = QRectF();
    d->pyramid.clear();
    d->cached = QPixmap();
    d->cachedKey = 0;
    d->cachedSize = QSize();
    d->screen = {};
    d->enlarged = {};
    d->center = QPointF(0.5, 0.5);
    update();
    if (had)
        Q_EMIT viewChanged();
}

// Takes a sharper image for the part rect of the photo, and only if it covers all that is visible
// now. A refused image returns false and leaves an earlier detail image in place.
bool ImageView::setDetailImage(const QImage &image, QRectF rect)
{
    if (!hasImage() || image.isNull() || !rect.isValid() || !d->covers(rect, visibleRect()))
        return false;
    d->detail = image;
    d->detailRect = rect;
    update();
    return true;
}

bool ImageView::hasImage() const
{
    return !d->image.isNull() && d->fullSize.isValid();
}

void ImageView::setInfoLines(const QStringList &lines)
{
    if (lines == d->infoLines)
        return;
    d->infoLines = lines;
    update();
}

void ImageView::setPlaceholderText(const QString &text)
{
    d->placeholder = text;
    update();
}

// The timer runs only while busy. A repeated call with the same value leaves it alone, so the
// spinner does not stutter.
void ImageView::setBusy(bool busy)
{
    if (busy == d->busy)
        return;
    d->busy = busy;
    if (busy)
        d->spinner.start();
    else
        d->spinner.stop();
    update();
}

QImage ImageView::image() const
{
    return d->image;
}

QSize ImageView::fullSize() const
{
    return d->fullSize;
}

QRectF ImageView::sourceRect() const
{
    return d->sourceRect;
}

QImage ImageView::detailImage() const
{
    return d->detail;
}

QRectF ImageView::detailRect() const
{
    return d->detailRect;
}

bool ImageView::isBusy() const
{
    return d->busy;
}

// Zoom and position ------------------------------------------------------------

ImageView::ZoomMode ImageView::zoomMode() const
{
    return d->mode;
}

void ImageView::setZoomMode(ZoomMode mode)
{
    switch (mode) {
    // From Fit or Fill this returns to the last ratio zoomed to; in Ratio mode it changes nothing.
    case Ratio: setZoomRatio(d->mode == Ratio ? d->ratio : d->lastRatio); return;
    // Fill and Fit pass the current ratio only to fill the parameter; applyView() stores a ratio
    // in Ratio mode alone.
    case Fill: applyView(Fill, d->ratio, d->center, false); return;
    case Fit: applyView(Fit, d->ratio, QPointF(0.5, 0.5), false); return;
    }
}

void ImageView::setZoomRatio(double ratio)
{
    zoomTo(ratio, QPointF(width() / 2.0, height() / 2.0));
}

// Switches to Ratio mode and keeps the photo point under anchor where it is, as far as
// clampCenter() lets it near the edges. Without an image only mode and ratio are recorded, for the
// next photo.
void ImageView::zoomTo(double ratio, QPointF anchor)
{
    if (!std::isfinite(ratio))
        return;
    const double r = clampRatio(ratio);
    d->lastRatio = r;
    if (!isFinite(anchor))
        anchor = QPointF(width() / 2.0, height() / 2.0);
    QPointF c = d->center;
    if (hasImage()) {
        // Read before applyView(), as the mapping still uses the old scale and centre.
        const QPointF p = widgetToImage(anchor);
        const double scale = r / effectiveDevicePixelRatio();
        // Solves displayRect() for the centre. Widget 1000 wide, photo 4000, device pixel ratio 1,
        // centre 0.5, ratio 0.5 to 1, anchor at 750: the point is (750 + 500) / 2000 = 0.625, the
        // new centre 0.625 - 250 / 4000 = 0.5625. The left edge then lies at 500 - 2250 = -1750,
        // and 0.625 * 4000 - 1750 is 750 again.
        c = QPointF(p.x() - (anchor.x() - width() / 2.0) / (scale * d->fullSize.width()),
                    p.y() - (anchor.y() - height() / 2.0) / (scale * d->fullSize.height()));
    }
    applyView(Ratio, r, c, false);
}

// Goes to the first step above the current zoom, also from Fit or Fill. The margin of 0.1 percent
// skips the step the view is already at in spite of rounding: from 0.3333 the next is 1/2, not
// 1/3. At the last step nothing happens.
void ImageView::zoomIn()
{
    const double z = zoomRatio();
    for (double step : zoomSteps()) {
        if (step > z * 1.001) {
            setZoomRatio(step);
            return;
        }
    }
}

void ImageView::zoomOut()
{
    const double z = zoomRatio();
    // Held in a variable because zoomSteps() returns by value: two calls would give iterators into
    // two different arrays.
    const auto steps = zoomSteps();
    for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
        if (*it < z * 0.999) {
            setZoomRatio(*it);
            return;
        }
    }
}

// Fill counts like Fit here: both go to the last ratio at the point, and Ratio goes back to Fit.
void ImageView::toggleZoomAt(QPointF point)
{
    if (d->mode == Ratio)
        applyView(Fit, d->ratio, QPointF(0.5, 0.5), false);
    else
        zoomTo(d->lastRatio, point);
}

void ImageView::setCenter(QPointF center)
{
    if (isFinite(center))
        applyView(d->mode, d->ratio, center, false);
}

QPointF ImageView::center() const
{
    return d->center;
}

// The distance is in logical widget pixels and says how far the picture moves, so the centre moves
// the other way. 100 pixels to the right on a photo shown 2000 wide take the centre from 0.5 to
// 0.45. An axis on which the photo fits stays centred.
void ImageView::panBy(QPointF distance)
{
    if (!hasImage() || !isFinite(distance))
        return;
    const double scale = displayScale();
    applyView(d->mode, d->ratio,
              QPointF(d->center.x() - distance.x() / (d->fullSize.width() * scale),
                      d->center.y() - distance.y() / (d->fullSize.height() * scale)),
              false);
}

// Device pixels per photo pixel in any mode, so Fit and Fill can be compared with the steps and
// the snap to 1:1.
double ImageView::zoomRatio() const
{
    return effectiveDevicePixelRatio() * displayScale();
}

double ImageView::effectiveDevicePixelRatio() const
{
    return d->dprOverride > 0 ? d->dprOverride : devicePixelRatioF();
}

void ImageView::setDevicePixelRatioOverride(double ratio)
{
    d->dprOverride = std::isfinite(ratio) && ratio > 0 ? ratio : 0.0;
    // In Ratio mode the scale depends on the device pixel ratio, so the allowed range of the
    // centre may have changed.
    d->center = d->clampCenter(d->center, displayScale(), size());
    update();
}

// Decides whether a left drag, the wheel and the arrow keys pan. The tolerance keeps a fitted
// photo from counting as larger through rounding.
bool ImageView::isLargerThanView() const
{
    if (!hasImage())
        return false;
    const double scale = displayScale();
    return d->fullSize.width() * scale > width() + 1e-6
           || d->fullSize.height() * scale > height() + 1e-6;
}

void ImageView::setClickZoomEnabled(bool enabled)
{
    d->clickZoom = enabled;
}

bool ImageView::isClickZoomEnabled() const
{
    return d->clickZoom;
}

QString ImageView::zoomLabel(double ratio)
{
    if (!std::isfinite(ratio) || ratio <= 0)
        return {};
    if (ratio >= 1) {
        const double n = std::round(ratio);
        // 2.004 gives "2:1", while 1.5 is no whole ratio and ends as "150%".
        if (std::abs(ratio - n) < 0.005)
            return QStringLiteral("%1:1").arg(qint64(n));
    } else {
        const double inverse = 1.0 / ratio;
        const double n = std::round(inverse);
        // The margin grows with the inverse, as small ratios have large ones: 0.0626 gives 15.97,
        // within 0.08 of 16, hence "1:16". For 2/3 the inverse 1.5 is half a unit away from 2, so
        // the label is "67%".
        if (std::abs(inverse - n) < 0.005 * inverse)
            return QStringLiteral("1:%1").arg(qint64(n));
    }
    return QStringLiteral("%1%").arg(qint64(std::llround(ratio * 100)));
}

// The values must ascend: zoomIn() takes the first larger one and zoomOut(), walking backwards,
// the first smaller one.
std::array<double, 11> ImageView::zoomSteps()
{
    return {1.0 / 16, 1.0 / 8, 1.0 / 4, 1.0 / 3, 1.0 / 2, 2.0 / 3, 1.0, 2.0, 3.0, 4.0, 8.0};
}

double ImageView::displayScale() const
{
    return d->scaleFor(d->mode, d->ratio, size(), effectiveDevicePixelRatio());
}

// Common path of zooming, panning and linked changes: store the new view, drop a detail image that
// no longer covers it, emit viewChanged, zoomModeChanged and zoomChanged as they apply, then hand
// the view to the linked one. It returns false only if a slot destroyed this view, after which no
// member may be used. fromLink marks a change that came from the partner and must not go back to
// it.
bool ImageView::applyView(ZoomMode mode, double ratio, QPointF center, bool fromLink)
{
    // Taken before anything is stored, since the zoom follows from mode and ratio.
    const double oldZoom = zoomRatio();
    const ZoomMode oldMode = d->mode;
    const double oldRatio = d->ratio;
    const QPointF oldCenter = d->center;
    if (mode == Ratio && std::isfinite(ratio))
        d->ratio = clampRatio(ratio);
    d->mode = mode;
    // Mode and ratio have to be stored by now, because displayScale() reads both.
    d->center = d->clampCenter(isFinite(center) ? center : oldCenter, displayScale(), size());
    // Compared after clamping, so a pan against the edge emits nothing and is not passed on.
    if (d->mode == oldMode && d->ratio == oldRatio && d->center == oldCenter)
        return true;
    if (!d->detail.isNull() && !d->covers(d->detailRect, visibleRect())) {
        d->detail = QImage();
        d->detailRect = QRectF();
    }
    update();
    // A slot may destroy this view; every emit is checked.
    const QPointer<ImageView> self(this);
    Q_EMIT viewChanged();
    if (!self)
        return false;
    if (d->mode != oldMode) {
        Q_EMIT zoomModeChanged(d->mode);
        if (!self)
            return false;
    }
    const double zoom = zoomRatio();
    if (std::abs(zoom - oldZoom) > 1e-9) {
        Q_EMIT zoomChanged(zoom);
        if (!self)
            return false;
    }
    // The stored values are passed on rather than the arguments, as a slot may have changed the
    // view during the emits. The partner clamps the centre for its own size.
    if (d->linked && !fromLink && !d->passing) {
        d->passing = true;
        const QPointer<ImageView> other = d->linked;
        other->applyView(d->mode, d->ratio, d->center, true);
        // The partner's slots may destroy this view too, and then passing cannot be reset.
        if (!self)
            return false;
        d->passing = false;
    }
    return true;
}

// Geometry ---------------------------------------------------------------------

QRectF ImageView::displayRect() const
{
    if (!d->fullSize.isValid())
        return {};
    const double s = displayScale();
    const double w = d->fullSize.width() * s;
    const double h = d->fullSize.height() * s;
    // Puts the photo point center in the middle of the widget: with a widget 800 wide, a photo
    // shown 2000 wide and centre 0.3, the left edge lies at 400 - 600 = -200.
    return {width() / 2.0 - w * d->center.x(), height() / 2.0 - h * d->center.y(), w, h};
}

// Points beside the photo give values below 0 or above 1; callers that need a point on the photo
// have to check. Without a photo area the result is (0, 0).
QPointF ImageView::widgetToImage(QPointF point) const
{
    const QRectF r = displayRect();
    if (r.width() <= 0 || r.height() <= 0)
        return {0, 0};
    return {(point.x() - r.left()) / r.width(), (point.y() - r.top()) / r.height()};
}

QPointF ImageView::imageToWidget(QPointF normalized) const
{
    const QRectF r = displayRect();
    return {r.left() + normalized.x() * r.width(), r.top() + normalized.y() * r.height()};
}

QRectF ImageView::imageRectToWidget(QRectF normalized) const
{
    return QRectF(imageToWidget(normalized.topLeft()), imageToWidget(normalized.bottomRight()));
}

QRectF ImageView::visibleRect() const
{
    if (!hasImage())
        return {};
    const QRectF r(widgetToImage(QPointF(0, 0)), widgetToImage(QPointF(width(), height())));
    // Cuts off the margins beside a photo smaller than the widget.
    return r.intersected(QRectF(0, 0, 1, 1));
}

// Overlays and linking -------------------------------------------------------------

void ImageView::addOverlay(ImageViewOverlay *overlay)
{
    // The bare pointer is stored and not deleted here, so an overlay has to be out of the list
    // before it is destroyed.
    if (!overlay || d->overlays.contains(overlay))
        return;
    d->overlays.append(overlay);
    update();
}

void ImageView::removeOverlay(ImageViewOverlay *overlay)
{
    // A removed overlay must not receive the remaining moves and the release of its press.
    if (d->grabber == overlay)
        d->grabber = nullptr;
    if (d->overlays.removeAll(overlay) > 0)
        update();
}

// Links two views; other takes over the mode, ratio and centre of this one. Earlier links of both
// are undone first, so a view has at most one partner. A null other just unlinks.
void ImageView::syncWith(ImageView *other)
{
    if (other == this || (other && other == d->linked))
        return;
    unlink();
    if (!other)
        return;
    other->unlink();
    d->linked = other;
    other->d->linked = this;
    // The signals that applyView() emits may destroy the other view.
    const QPointer<ImageView> guard(other);
    other->applyView(d->mode, d->ratio, d->center, true);
    // Lets both views jump to the same ratio when they next leave Fit.
    if (guard)
        other->d->lastRatio = d->lastRatio;
}

void ImageView::unlink()
{
    if (!d->linked)
        return;
    // Clears the far end only if it still points back here.
    if (d->linked->d->linked == this)
        d->linked->d->linked = nullptr;
    d->linked = nullptr;
}

ImageView *ImageView::linkedView() const
{
    return d->linked;
}

QSize ImageView::minimumSizeHint() const
{
    return {64, 64};
}

// Painting -----------------------------------------------------------------------

void ImageView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const QRect dirty = event->rect().intersected(rect());
    const QColor canvas = Theme::color(Theme::canvas);
    if (hasImage()) {
        // Empty when opaque overlays hide the whole dirty rectangle; the picture is then not drawn
        // at all.
        const QList<QRectF> areas = pictureAreas(painter, dirty);
        // The dirty rectangle needs no clip of its own: the paint event's
        // region clips the painter already.
        const bool clipped = areas.size() != 1 || areas.first() != QRectF(dirty);
        for (const QRectF &area : areas) {
            // The clip and the render hints that drawImagePart() sets must not reach the next area
            // or the overlays.
            painter.save();
            if (clipped)
                painter.setClipRect(area, Qt::IntersectClip);
            // The base image brings the canvas colour along. The detail image passes an invalid
            // colour, so it does not wipe out what was just drawn beneath it.
            drawImagePart(painter, d->image, d->sourceRect, true, area, canvas);
            if (!d->detail.isNull())
                drawImagePart(painter, d->detail, d->detailRect, false, area, QColor());
            painter.restore();
        }
        // Without a detail image its converted and enlarged copies would only hold memory.
        if (d->detail.isNull()) {
            d->screen[1] = {};
            d->enlarged[1] = {};
        }
    } else {
        painter.fillRect(dirty, canvas);
    }
    if (!hasImage() && !d->placeholder.isEmpty()) {
        painter.setFont(Theme::font());
        painter.setPen(Theme::color(Theme::text));
        painter.drawText(QRectF(rect()).adjusted(16, 16, -16, -16),
                         Qt::AlignCenter | Qt::TextWordWrap, d->placeholder);
    }

    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // A copy, with a check before each call, since painting an overlay may remove overlays from
    // the list.
    const QList<ImageViewOverlay *> overlays = d->overlays;
    for (ImageViewOverlay *overlay : overlays) {
        if (!d->overlays.contains(overlay))
            continue;
        painter.save();
        overlay->paint(painter, *this);
        painter.restore();
    }

    if (!d->infoLines.isEmpty()) {
        const QFont font = Theme::font();
        const QFontMetrics metrics(font);
        int widest = 0;
        for (const QString &line : std::as_const(d->infoLines))
            widest = std::max(widest, metrics.horizontalAdvance(line));
        const int lineHeight = metrics.height() + 2;
        const QRectF box(8, 8, widest + 16, lineHeight * d->infoLines.size() + 8);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::color(Theme::toastBackground));
        painter.drawRoundedRect(box, 4, 4);
        painter.setFont(font);
        painter.setPen(Theme::color(Theme::toastText));
        double y = box.top() + 4;
        for (const QString &line : std::as_const(d->infoLines)) {
            painter.drawText(QRectF(box.left() + 8, y, widest, lineHeight),
                             Qt::AlignLeft | Qt::AlignVCenter, line);
            y += lineHeight;
        }
    }

    if (d->busy) {
        const QRectF disc(width() - 30, 8, 22, 22);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::color(Theme::toastBackground));
        painter.drawEllipse(disc);
        const QRectF ring = disc.adjusted(5.5, 5.5, -5.5, -5.5);
        const QColor text = Theme::color(Theme::toastText);
        QColor faint = text;
        faint.setAlpha(70);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(faint, 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter.drawEllipse(ring);
        painter.setPen(QPen(text, 2, Qt::SolidLine, Qt::RoundCap, Qt::BevelJoin));
        // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock. The start
        // goes from the top clockwise, 30 degrees a step, so step 3 starts at 0 degrees; the
        // negative span draws 100 degrees clockwise.
        painter.drawArc(ring, (90 - 30 * d->spinnerStep) * 16, -100 * 16);
    }
}

// Returns the parts of the dirty rectangle that no opaque overlay hides, in logical coordinates,
// so that covered pixels are not painted twice.
QList<QRectF> ImageView::pictureAreas(const QPainter &painter, const QRect &dirty)
{
    const double dpr = effectiveDevicePixelRatio();
    QRegion covered;
    if (landsOnDevicePixels(painter, QPointF(0, 0), dpr)) {
        const QRectF widget(rect());
        const QList<ImageViewOverlay *> overlays = d->overlays;
        for (ImageViewOverlay *overlay : overlays) {
            const QRectF area = overlay->opaqueArea(*this).intersected(widget);
            if (area.isEmpty())
                continue;
            // Only the device pixels the area covers whole.
            const QRect device(QPoint(int(std::ceil(area.left() * dpr - 1e-6)), int(std::ceil(area.top() * dpr - 1e-6))),
                               QPoint(int(std::floor(area.right() * dpr + 1e-6)) - 1,
                                      int(std::floor(area.bottom() * dpr + 1e-6)) - 1));
            if (!device.isEmpty())
                covered += device;
        }
    }
    if (covered.isEmpty())
        return {QRectF(dirty)};
    // Rounded outwards, so no dirty pixel is left out. left() + width() is used because
    // QRect::right() is one less than the real edge.
    const QRect device(QPoint(int(std::floor(dirty.left() * dpr)), int(std::floor(dirty.top() * dpr))),
                       QPoint(int(std::ceil((dirty.left() + dirty.width()) * dpr)) - 1,
                              int(std::ceil((dirty.top() + dirty.height()) * dpr)) - 1));
    QList<QRectF> areas;
    // The rectangles of a QRegion do not overlap, so each pixel falls into one area at most.
    for (const QRect &part : QRegion(device).subtracted(covered))
        areas.append(QRectF(QPointF(part.topLeft()) / dpr, QSizeF(part.size()) / dpr));
    return areas;
}

namespace {

// Fills the area with the colour except for the part inside `covered`, a
// rectangle on the device grid that a copied picture has painted already.
void fillAround(QPainter &painter, const QRectF &area, const QRectF &covered, const QColor &color)
{
    const QRectF whole(area);
    const QRectF inner = covered.intersected(whole);
    if (inner.isEmpty()) {
        painter.fillRect(area, color);
        return;
    }
    // Top and bottom bands take the full width, left and right ones just the height between. For
    // an area of 100 by 80 with 60 by 50 covered at (20, 10) they are 100 by 10, 100 by 20 and
    // twice 20 by 50: the 5000 pixels that remain of 8000, none filled twice.
    const QRectF bands[] = {
        QRectF(whole.left(), whole.top(), whole.width(), inner.top() - whole.top()),
        QRectF(whole.left(), inner.bottom(), whole.width(), whole.bottom() - inner.bottom()),
        QRectF(whole.left(), inner.top(), inner.left() - whole.left(), inner.height()),
        QRectF(inner.right(), inner.top(), whole.right() - inner.right(), inner.height()),
    };
    for (const QRectF &band : bands)
        if (band.width() > 0 && band.height() > 0)
            painter.fillRect(band, color);
}

} // namespace

// Draws image over the part n of the photo, within dirty. It chooses by scale: shrunk through a
// cached pixmap or directly, copied at one to one, or enlarged from a kept copy or directly. The
// flag pyramid marks the base image and also selects cache slot 0; the detail image uses slot 1.
// An invalid background means that nothing is filled.
void ImageView::drawImagePart(QPainter &painter, const QImage &image, QRectF n, bool pyramid, const QRectF &dirty,
                              const QColor &background)
{
    const bool fills = background.isValid();
    // The canvas under the picture, for every way of drawing it but an
    // opaque copy, which fills around itself afterwards.
    const auto fillUnder = [&] {
        if (fills)
            painter.fillRect(dirty, background);
    };
    if (image.isNull() || n.width() <= 0 || n.height() <= 0) {
        fillUnder();
        return;
    }
    const double dpr = effectiveDevicePixelRatio();
    QRectF D = displayRect();
    // Moves the photo by at most half a device pixel on each axis so that it can be copied without
    // resampling: at 1.5 a left edge of 10.2 is 15.3 device pixels, rounded to 15, which is 10.
    D.moveTopLeft(QPointF(std::round(D.left() * dpr) / dpr, std::round(D.top() * dpr) / dpr));
    // Where the whole image would lie in the widget; V below is the part of it that can be seen.
    const QRectF T(D.left() + n.left() * D.width(), D.top() + n.top() * D.height(),
                   n.width() * D.width(), n.height() * D.height());
    const QRectF V = T.intersected(QRectF(rect()));
    if (V.isEmpty()) {
        fillUnder();
        return;
    }
    // Device pixels per pixel of this image, not of the photo: an image 1500 wide drawn over 1200
    // logical pixels at a device pixel ratio of 2 has k = 1.6.
    const double k = T.width() * dpr / image.width();
    const bool opaque = !image.hasAlphaChannel();

    // The small margin leaves a k of 1 with rounding noise to the plain copy further down.
    if (k < 0.999999) {
        d->enlarged[pyramid ? 0 : 1] = {};
        const QImage S = pyramid ? d->levelForWidth(T.width() * dpr) : image;
        const QSize P(std::max(1, int(std::lround(T.width() * dpr))),
                      std::max(1, int(std::lround(T.height() * dpr))));
        const qint64 widgetPixels = std::max<qint64>(
            1, qint64(std::lround(width() * dpr)) * qint64(std::lround(height() * dpr)));
        // The whole scaled picture is kept only if it has at most twice the pixels of the widget,
        // which limits memory and lets small pans reuse it. For a widget of 1000 by 800 the limit
        // is 1.6 million: 1500 by 1000 is cached, 1800 by 1200 is not and has just its visible
        // part scaled on every paint.
        if (pyramid && widgetPixels * 2 >= qint64(P.width()) * P.height()) {
            if (S.cacheKey() != d->cachedKey || P != d->cachedSize || d->cached.isNull()) {
                // The ratio goes on the image: set on the pixmap, it would
                // detach it and copy every pixel once more.
                QImage scaled = S.scaled(P, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
                scaled.setDevicePixelRatio(dpr);
                d->cached = QPixmap::fromImage(std::move(scaled));
                d->cachedKey = S.cacheKey();
                d->cachedSize = P;
            }
            painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
            const bool copied = opaque && landsOnDevicePixels(painter, T.topLeft(), dpr);
            // A picture with alpha, or one off the device grid, needs the canvas beneath it first.
            // An opaque copy is surrounded with it afterwards.
            if (!copied)
                fillUnder();
            drawDevicePixels(painter, T.topLeft(), d->cached, d->cached.rect(), dpr);
            if (copied && fills)
                fillAround(painter, dirty, QRectF(T.topLeft(), QSizeF(d->cached.size()) / dpr), background);
            return;
        }
        fillUnder();
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        // Pixels of the level per logical pixel, used to find the part of the level that lies
        // under V.
        const double sx = S.width() / T.width();
        const double sy = S.height() / T.height();
        painter.drawImage(V, S,
                          QRectF(sx * (V.left() - T.left()), (V.top() - T.top()) * sy,
                                 sx * V.width(), V.height() * sy));
        return;
    }

    // One image pixel a device pixel, from a whole device pixel on: the
    // pixels that meet the dirty rectangle are copied as they are.
    const double kh = T.height() * dpr / image.height();
    if (std::abs(k - 1.0) <= 1e-6 && std::abs(kh - 1.0) <= 1e-6 && landsOnDevicePixels(painter, T.topLeft(), dpr)) {
        d->enlarged[pyramid ? 0 : 1] = {};
        // Relative to the image's corner and still in logical units. It is then scaled, rounded
        // outwards and cut to the image: at a device pixel ratio of 2 a left edge of 10.25 is 20.5
        // and starts at pixel 20.
        const QRectF wanted = dirty.intersected(V).translated(-T.topLeft());
        const QRect part =
            wanted.isEmpty()
                ? QRect()
                : QRect(QPoint(int(std::floor(wanted.left() * dpr)), int(std::floor(wanted.top() * dpr))),
                        QPoint(int(std::ceil(wanted.right() * dpr)) - 1, int(std::ceil(wanted.bottom() * dpr)) - 1))
                      .intersected(image.rect());
        const QImage &source = d->screenImage(image, pyramid ? 0 : 1);
        if (!opaque)
            fillUnder();
        if (!part.isEmpty())
            drawDevicePixels(painter, T.topLeft(), source, part, dpr);
        if (opaque && fills) {
            // An empty rectangle makes fillAround() fill the whole area.
            const QRectF covered = part.isEmpty()
                                       ? QRectF()
                                       : QRectF(T.topLeft() + QPointF(part.topLeft()) / dpr,
                                                QSizeF(part.size()) / dpr);
            fillAround(painter, dirty, covered, background);
        }
        return;
    }

    fillUnder();
    const double m = image.width() / T.width();
    const double o = image.height() / T.height();
    // Whole image pixels that touch the visible part. An image 1000 wide drawn 4000 wide has m =
    // 0.25; if V runs from 1001 to 1403 within it, x0 is 250 and x1 is 351, so 101 columns are
    // drawn.
    const int x0 = std::clamp(int(std::floor((V.left() - T.left()) * m)), 0, image.width() - 1);
    const int y0 = std::clamp(int(std::floor((V.top() - T.top()) * o)), 0, image.height() - 1);
    const int x1 = std::min(image.width(), int(std::ceil((V.right() - T.left()) * m)));
    const int y1 = std::min(image.height(), int(std::ceil((V.bottom() - T.top()) * o)));
    // At least one column and one row remain, even for a sliver of a visible area.
    const int w = std::max(x0 + 1, x1) - x0;
    const int h = std::max(y0 + 1, y1) - y0;
    const double zoom = zoomRatio();
    // Above 2:1 photo pixels are shown as hard squares, but only if the image holds about one
    // pixel per photo pixel. At zoom 4 an image of half the photo's size has k = 8, more than 4.2,
    // and is smoothed, as its squares would not be photo pixels.
    const bool crisp = zoom > 2.000001 && k <= zoom * 1.05;
    const bool smooth = k > 1.000001 && !crisp;
    // Computed back from the whole pixels, so the grid of enlarged pixels stays in place while
    // panning. It may reach beyond V; in the example above it starts at 1000 and is 404 wide.
    const QRectF target(T.left() + x0 / m, T.top() + y0 / o, w / m, h / o);
    const QRectF source(x0, y0, w, h);

    // An enlarged picture is resampled into a device-sized copy of the
    // visible part once a view geometry is painted a second time; later
    // repaints at that geometry (a tool's hover, the spinner, a drag on an
    // overlay) copy it. A geometry painted once (a pan, a zoom step) is drawn
    // directly, so panning costs no more than before.
    if (landsOnDevicePixels(painter, QPointF(0, 0), dpr)) {
        const QRect device(QPoint(int(std::floor(V.left() * dpr)), int(std::floor(V.top() * dpr))),
                           QPoint(int(std::ceil(V.right() * dpr)) - 1, int(std::ceil(V.bottom() * dpr)) - 1));
        // dirty is not part of the key: a repaint of a small corner counts as a repeat too, and
        // the kept copy holds the entire visible part.
        const ImageViewPrivate::EnlargedKey key{image.cacheKey(), target, source, device, dpr, smooth};
        ImageViewPrivate::Enlarged &kept = d->enlarged[pyramid ? 0 : 1];
        if (kept.seen && kept.key == key) {
            if (kept.image.isNull()) {
                QImage copy(device.size(), QImage::Format_ARGB32_Premultiplied);
                // Starting transparent lets the canvas already filled show through an image with
                // alpha.
                copy.fill(Qt::transparent);
                QPainter offscreen(&copy);
                // Turns logical widget coordinates into pixels of the copy: at a device pixel
                // ratio of 2 and device.left() = 40, x = 30 lands on 60 - 40 = 20.
                offscreen.setWorldTransform(QTransform(dpr, 0, 0, dpr, -device.left(), -device.top()));
                offscreen.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
                offscreen.drawImage(target, image, source);
                offscreen.end();
                kept.image = copy;
            }
            drawDevicePixels(painter, QPointF(device.topLeft()) / dpr, kept.image, kept.image.rect(), dpr);
            return;
        }
        // Records the geometry and frees the pixels of the previous one; the next paint with the
        // same key fills the copy.
        kept = {key, true, QImage()};
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    painter.drawImage(target, image, source);
}

// Input --------------------------------------------------------------------------

void ImageView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (!hasImage())
        return;
    // The widget size enters both the scale of Fit and Fill and the allowed range of the centre.
    d->center = d->clampCenter(d->center, displayScale(), size());
    if (!d->detail.isNull() && !d->covers(d->detailRect, visibleRect())) {
        d->detail = QImage();
        d->detailRect = QRectF();
    }
    const QPointer<ImageView> self(this);
    Q_EMIT viewChanged();
    // In Ratio mode the zoom does not depend on the widget size.
    if (self && (d->mode == Fit || d->mode == Fill))
        Q_EMIT zoomChanged(zoomRatio());
}

void ImageView::mousePressEvent(QMouseEvent *event)
{
    d->pressPos = d->lastPos = event->position();
    d->dragStarted = false;
    d->pressButton = event->button();
    d->pressPan = false;
    // These presses pan at once and are not offered to the overlays.
    if ((event->button() == Qt::LeftButton && d->spaceHeld) || event->button() == Qt::MiddleButton) {
        d->panning = true;
        d->pressOwned = true;
        d->pressPan = true;
        setCursor(Qt::ClosedHandCursor);
    } else {
        const QPointer<ImageView> self(this);
        for (ImageViewOverlay *overlay : d->reversedOverlays()) {
            if (!d->overlays.contains(overlay))
                continue;
            if (overlay->mousePress(event, *this)) {
                // The overlay may have destroyed the view, so d is used only after this test.
                if (!self)
                    return;
                // An overlay that removed itself during the press must not be kept as the grabber.
                if (d->overlays.contains(overlay))
                    d->grabber = overlay;
                update();
                event->accept();
                return;
            }
            if (!self)
                return;
        }
        d->pressOwned = true;
    }
    event->accept();
}

void ImageView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Qt sends a double click in place of the second press; handled as a press, the second click
    // works like the first.
    mousePressEvent(event);
}

void ImageView::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF position = event->position();
    const QPointer<ImageView> self(this);
    if (hasImage()) {
        Q_EMIT mouseMovedNormalized(widgetToImage(position));
        if (!self)
            return;
    }
    if (d->grabber) {
        d->grabber->mouseMove(event, *this);
        if (!self)
            return;
        update();
    } else if (d->pressOwned) {
        // Up to 4 logical pixels of movement still count as a click. A press that pans already
        // starts at the first move.
        if (!d->dragStarted
            && (d->panning || QLineF(d->pressPos, position).length() >= 4.0)) {
            d->dragStarted = true;
            // Drags with other buttons, or of a photo that fits, do not pan, but they still stop
            // the release from being a click.
            if (d->pressButton == Qt::LeftButton && isLargerThanView())
                d->panning = true;
            updateCursorAt(position);
        }
        if (d->panning) {
            // Measured from the previous event, since lastPos follows every move.
            panBy(position - d->lastPos);
            if (!self)
                return;
        }
    } else {
        for (ImageViewOverlay *overlay : d->reversedOverlays()) {
            if (!d->overlays.contains(overlay))
                continue;
            // The topmost overlay that handles the hover ends the search, so those below it are
            // not told.
            const bool handled = overlay->hover(position, *this);
            if (!self)
                return;
            if (handled) {
                update();
                break;
            }
        }
        updateCursorAt(position);
    }
    d->lastPos = position;
    event->accept();
}

void ImageView::mouseReleaseEvent(QMouseEvent *event)
{
    const QPointF position = event->position();
    const QPointer<ImageView> self(this);
    if (d->grabber) {
        ImageViewOverlay *grabber = d->grabber;
        // Cleared before the call, as the overlay may remove or delete itself while handling the
        // release.
        d->grabber = nullptr;
        grabber->mouseRelease(event, *this);
        if (!self)
            return;
        update();
    } else if (d->pressOwned && event->button() == d->pressButton) {
        // The release of another button does not click.
        const bool panPress =
            d->pressPan && !(d->pressButton == Qt::LeftButton && !d->spaceHeld);
        if (!d->dragStarted && !panPress && hasImage()) {
            Q_EMIT clickedNormalized(widgetToImage(position), event->button(), event->modifiers());
            if (!self)
                return;
            // The signal goes out before the zoom changes, so receivers get the point while the
            // old view is still in place.
            if (d->clickZoom && event->button() == Qt::LeftButton
                && event->modifiers() == Qt::NoModifier) {
                toggleZoomAt(position);
                if (!self)
                    return;
            }
        }
    }
    d->panning = false;
    d->pressOwned = false;
    updateCursorAt(position);
    event->accept();
}

// A running pan comes first, then Space, then the topmost overlay that names a cursor, and last
// the hand that shows whether the photo can be dragged.
void ImageView::updateCursorAt(QPointF position)
{
    if (d->panning) {
        setCursor(Qt::ClosedHandCursor);
        return;
    }
    if (d->spaceHeld) {
        setCursor(Qt::OpenHandCursor);
        return;
    }
    for (ImageViewOverlay *overlay : d->reversedOverlays()) {
        QCursor cursor;
        if (overlay->cursorAt(position, *this, cursor)) {
            setCursor(cursor);
            return;
        }
    }
    setCursor(isLargerThanView() ? Qt::OpenHandCursor : Qt::ArrowCursor);
}

void ImageView::wheelEvent(QWheelEvent *event)
{
    if (!hasImage()) {
        // Ignored wheel events go on to the parent widget, which may scroll.
        event->ignore();
        return;
    }
    if (event->modifiers() & Qt::ControlModifier) {
        // Touchpads send small high-resolution deltas: a fraction of a notch
        // zooms a little instead of nothing.
        const double steps = event->angleDelta().y() / 120.0;
        if (steps != 0) {
            // One notch of 120 multiplies the zoom by 1.2; a quarter of it gives about 1.047.
            const double f = zoomRatio() * std::pow(1.2, steps);
            // Close to 1:1 the zoom snaps to it, as repeated factors of 1.2 would rarely hit it:
            // 0.87 * 1.2 = 1.044 becomes 1.
            zoomTo(std::abs(f - 1.0) <= 0.06 ? 1.0 : f, event->position());
        }
        event->accept();
        return;
    }
    if (isLargerThanView()) {
        // Pixel distances are used where the device reports them; otherwise one notch moves 48
        // logical pixels.
        QPointF distance = !event->pixelDelta().isNull()
                               ? QPointF(event->pixelDelta())
                               : QPointF(event->angleDelta()) / 120.0 * 48.0;
        // Swapping the axes makes a vertical wheel pan sideways.
        if (event->modifiers() & Qt::ShiftModifier)
            distance = QPointF(distance.y(), distance.x());
        panBy(distance);
        event->accept();
        return;
    }
    event->ignore();
}

void ImageView::keyPressEvent(QKeyEvent *event)
{
    const QPointer<ImageView> self(this);
    for (ImageViewOverlay *overlay : d->reversedOverlays()) {
        if (!d->overlays.contains(overlay))
            continue;
        const bool handled = overlay->keyPress(event, *this);
        if (!self)
            return;
        if (handled) {
            update();
            event->accept();
            return;
        }
    }
    const bool plain = event->modifiers() == Qt::NoModifier;
    switch (event->key()) {
    case Qt::Key_Space:
        // The repeats of a held key need no second change of flag and cursor.
        if (!event->isAutoRepeat()) {
            d->spaceHeld = true;
            setCursor(d->panning ? Qt::ClosedHandCursor : Qt::OpenHandCursor);
        }
        event->accept();
        return;
    case Qt::Key_Plus:
    // On many keyboards plus is the shifted equals key, so zooming in works without Shift.
    case Qt::Key_Equal:
        zoomIn();
        event->accept();
        return;
    case Qt::Key_Minus:
        zoomOut();
        event->accept();
        return;
    case Qt::Key_Z:
        if (!plain)
            break;
        if (d->mode == Ratio) {
            applyView(Fit, d->ratio, QPointF(0.5, 0.5), false);
        } else {
            const QPoint pointer = mapFromGlobal(QCursor::pos());
            // Zooms at the pointer if it is over the view, else at the middle.
            const QPointF anchor = rect().contains(pointer) && underMouse()
                                       ? QPointF(pointer)
                                       : QPointF(width() / 2.0, height() / 2.0);
            zoomTo(d->lastRatio, anchor);
        }
        event->accept();
        return;
    case Qt::Key_Home:
        // Already in Fit the key is left to the base class, so a parent can use it.
        if (d->mode == Fit)
            break;
        applyView(Fit, d->ratio, QPointF(0.5, 0.5), false);
        event->accept();
        return;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down: {
        if (!plain || !isLargerThanView())
            break;
        const int key = event->key();
        // The key names the direction of looking, so the picture moves the opposite way: Left
        // shifts it 64 pixels to the right.
        panBy(key == Qt::Key_Left    ? QPointF(64, 0)
              : key == Qt::Key_Right ? QPointF(-64, 0)
              : key == Qt::Key_Up    ? QPointF(0, 64)
                                     : QPointF(0, -64));
        event->accept();
        return;
    }
    default: break;
    }
    QWidget::keyPressEvent(event);
}

void ImageView::keyReleaseEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
        d->spaceHeld = false;
        // No mouse position comes with a key event, so the last one seen is used. A pan in
        // progress goes on until the button is released.
        updateCursorAt(d->lastPos);
        event->accept();
        return;
    }
    QWidget::keyReleaseEvent(event);
}

void ImageView::focusOutEvent(QFocusEvent *event)
{
    // The release of Space would go to another widget, and the flag would stay set.
    d->spaceHeld = false;
    QWidget::focusOutEvent(event);
}

void ImageView::leaveEvent(QEvent *event)
{
    Q_EMIT mouseLeft();
    QWidget::leaveEvent(event);
}

} // namespace pk::ui
