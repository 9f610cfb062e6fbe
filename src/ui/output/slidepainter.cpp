// The slide painter. Every length of the options is in pixels of a frame 1080
// high and is scaled by the frame's height, so the preview in the module and
// the full-screen show draw the same slide.
#include "ui/output/slidepainter.h"

#include "ui/theme/theme.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace pk::ui {

namespace {

// Draws a slide in layers: the photo, its border, then the text overlays. paintSlide gets the
// place of the photo from slidePhotoRect and the part of the image to show from sourceRect, then
// sorts the overlay lines into six slots and draws each slot as a stack of bands. Nothing is kept
// between calls: pan and zoom follow from progress and sequence alone, so a frame can be drawn
// again or out of order.
constexpr double kReferenceHeight = 1080.0;
constexpr double kMinimumPhotoSide = 8.0;
// At full zoom the source rectangle shrinks to 1 / 1.08 of its size, about 93 percent.
constexpr double kMotionZoom = 0.08;
constexpr double kTextInset = 36.0;
constexpr double kLineSpacing = 1.15;
// Keeps overlays legible in a small preview and the pixel size above zero: a font size of 12 in a
// frame 270 high would come to 3 pixels and is raised to 7.
constexpr int kMinimumFontPixels = 7;

// A point as fractions of the room left by the zoom: 0 is the left or top edge, 1 the right or
// bottom one.
struct Anchor
{
    double x;
    double y;
};
// Consecutive pairs of slides share an anchor, so one zooms in towards it and
// the next zooms out from it.
constexpr std::array<Anchor, 4> kAnchors{{{0.5, 0.5}, {0.2, 0.3}, {0.8, 0.4}, {0.4, 0.8}}};

// All four margins scale with the height: a left margin of 100 takes 50 pixels in a 960 x 540
// frame. The size check also catches the negative sizes that oversized margins produce, so the
// result has positive sides.
QRectF photoArea(const QRectF &frame, const SlideshowOptions &options)
{
    const double s = frame.height() / kReferenceHeight;
    QRectF area = frame.adjusted(options.marginLeft * s, options.marginTop * s, -options.marginRight * s,
                                 -options.marginBottom * s);
    if (area.width() < kMinimumPhotoSide || area.height() < kMinimumPhotoSide) {
        area = QRectF(0, 0, kMinimumPhotoSide, kMinimumPhotoSide);
        area.moveCenter(frame.center());
    }
    return area;
}

// Non-negative modulo, so negative sequence numbers still pick a valid anchor.
int wrap(int value, int modulus)
{
    const int rest = value % modulus;
    return rest < 0 ? rest + modulus : rest;
}

// Returns the part of the image to draw, in image pixels. The crop for zoomToFill comes first and
// the motion then works inside that crop, so the photo keeps its proportions throughout the
// movement.
QRectF sourceRect(const QSize &imageSize, const QRectF &target, const SlideshowOptions &options,
                  double progress, int sequence)
{
    QRectF source(0, 0, imageSize.width(), imageSize.height());
    if (options.zoomToFill && target.height() > 0 && source.height() > 0) {
        const double targetAspect = target.width() / target.height();
        const double imageAspect = source.width() / source.height();
        QSizeF size = source.size();
        // The longer side is cut to the target's aspect. A 6000 x 4000 image (1.5) in a 1920 x
        // 1080 target (1.78) keeps its width and is cut to a height of 3375, around the centre.
        if (imageAspect > targetAspect)
            size.setWidth(source.height() * targetAspect);
        else
            size.setHeight(source.width() / targetAspect);
        QRectF cropped(QPointF(), size);
        cropped.moveCenter(source.center());
        source = cropped;
    }
    if (progress >= 0.0) {
        const double t = std::clamp(progress, 0.0, 1.0);
        // w is the depth of the zoom: even slides run from 0 to 1, odd ones from 1 to 0. Slide 1
        // at progress 0.25 has w 0.75 and so zoom 1.06.
        const double w = wrap(sequence, 2) == 1 ? 1.0 - t : t;
        const double zoom = 1.0 + kMotionZoom * w;
        // Slides 0 and 1 use the first anchor, 2 and 3 the second; slide 8 starts over.
        const Anchor anchor = kAnchors[size_t(wrap(sequence / 2, 4))];
        const double width = source.width() / zoom;
        const double height = source.height() / zoom;
        // The room left over is shared out by a factor that moves from 0.5 to the anchor as w
        // grows. With a source 1080 wide at full zoom the width is 1000, the room 80, and anchor
        // 0.2 puts the left edge at 16. The factor stays between 0 and 1, so the rectangle never
        // leaves the source.
        const double left = source.left() + (source.width() - width) * (w * (anchor.x - 0.5) + 0.5);
        const double top = source.top() + (source.height() - height) * (w * (anchor.y - 0.5) + 0.5);
        source = QRectF(left, top, width, height);
    }
    return source;
}

// One overlay line; stars counts only for the Stars kind, which ignores the text.
struct Line
{
    enum Kind { Bold, Regular, Stars };
    Kind kind;
    QString text;
    int stars = 0;
};

QPolygonF starPolygon(QPointF centre, double outer)
{
    QPolygonF polygon;
    polygon.reserve(10);
    for (int k = 0; k < 10; ++k) {
        const double angle = k * std::numbers::pi / 5.0 - std::numbers::pi / 2.0;
        const double radius = k % 2 == 0 ? outer : 0.42 * outer;
        polygon << QPointF(centre.x() + radius * std::cos(angle), centre.y() + radius * std::sin(angle));
    }
    return polygon;
}

void drawText(QPainter &painter, const QRectF &band, const QString &text, const QFont &font, Qt::Alignment align,
              const SlideshowOptions &options, double offset)
{
    painter.setFont(font);
    const QString elided = QFontMetricsF(font).elidedText(text, Qt::ElideRight, band.width());
    const int flags = int(align | Qt::AlignVCenter | Qt::TextSingleLine);
    // The shadow is two passes under the text, the fainter and farther one first, which gives a
    // soft edge without a blur.
    if (options.textShadow) {
        const double far = 1.8 * offset;
        painter.setPen(QColor(0, 0, 0, 70));
        painter.drawText(band.translated(far, far), flags, elided);
        painter.setPen(QColor(0, 0, 0, 150));
        painter.drawText(band.translated(offset, offset), flags, elided);
    }
    painter.setPen(options.textColor);
    painter.drawText(band, flags, elided);
}

void drawStars(QPainter &painter, const QRectF &band, int rating, double ascent, int column,
               const SlideshowOptions &options, double offset)
{
    // Sizes follow the font: an ascent of 20 gives an outer radius of 10 and a step of 23, so the
    // row takes 115 and a centred one starts 57.5 left of the middle.
    const double outer = 0.5 * ascent;
    const double step = 2.3 * outer;
    double start = band.left();
    if (column == 1)
        start = band.center().x() - 2.5 * step;
    else if (column == 2)
        start = band.right() - 5.0 * step;
    // Stars above the rating are drawn at a quarter of the text colour's own opacity, so a rating
    // of 0 still shows five dim stars.
    QColor dim = options.textColor;
    dim.setAlphaF(dim.alphaF() * 0.25f);
    painter.setPen(Qt::NoPen);
    for (int star = 1; star <= 5; ++star) {
        const QPolygonF polygon = starPolygon(QPointF(start + outer, band.center().y()), outer);
        if (options.textShadow) {
            painter.setBrush(QColor(0, 0, 0, 130));
            painter.drawPolygon(polygon.translated(offset, offset));
        }
        painter.setBrush(star <= rating ? options.textColor : dim);
        painter.drawPolygon(polygon);
        start += step;
    }
}

} // namespace

// With zoomToFill the whole area is the target and sourceRect does the cropping. Otherwise a 6000
// x 4000 image in a 1920 x 1080 area becomes 1620 x 1080, with 150 free on each side.
QRectF slidePhotoRect(const QRectF &frame, const QSize &imageSize, const SlideshowOptions &options)
{
    const QRectF area = photoArea(frame, options);
    if (options.zoomToFill || imageSize.isEmpty())
        return area;
    const QSizeF fitted = QSizeF(imageSize).scaled(area.size(), Qt::KeepAspectRatio);
    QRectF target(QPointF(), fitted);
    target.moveCenter(area.center());
    return target;
}

void paintSlide(QPainter &painter, const QRectF &frame, const SlideContent &content,
                const SlideshowOptions &options, double progress, int sequence)
{
    painter.save();
    // Intersecting keeps a clip the caller has already set.
    painter.setClipRect(frame, Qt::IntersectClip);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    const double s = frame.height() / kReferenceHeight;

    if (!content.image.isNull()) {
        const QRectF target = slidePhotoRect(frame, content.image.size(), options);
        painter.drawImage(target, content.image, sourceRect(content.image.size(), target, options, progress, sequence));
        if (options.strokeBorder && options.strokeWidth > 0.0) {
            const double width = std::max(1.0, options.strokeWidth * s);
            QPen pen(options.strokeColor, width, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            // A pen is centred on its line, so moving the rectangle in by half the width keeps the
            // whole border on the photo.
            const double half = width / 2.0;
            painter.drawRect(target.adjusted(half, half, -half, -half));
        }
    }

    // Slots 0 to 2 are the top left, centre and right, 3 to 5 the same at the bottom. Overlays
    // sharing a slot stack in the order they are appended below.
    std::array<QList<Line>, 6> lineSlots;
    // Records built in code rather than read from JSON may hold any position.
    const auto slotOf = [](const SlideOverlay &overlay) { return size_t(std::clamp(overlay.position, 0, 5)); };
    if (options.title.show && !content.title.isEmpty())
        lineSlots[slotOf(options.title)].append({Line::Bold, content.title});
    if (options.caption.show && !content.caption.isEmpty())
        lineSlots[slotOf(options.caption)].append({Line::Regular, content.caption});
    if (options.fileName.show && !content.fileName.isEmpty())
        lineSlots[slotOf(options.fileName)].append({Line::Regular, content.fileName});
    if (options.rating.show)
        lineSlots[slotOf(options.rating)].append({Line::Stars, {}, std::clamp(content.rating, 0, 5)});
    if (options.counter.show && content.count >= 1)
        lineSlots[slotOf(options.counter)].append(
            {Line::Regular, QStringLiteral("%1 / %2").arg(content.index + 1).arg(content.count)});

    QFont regular = Theme::font();
    regular.setPixelSize(std::max(kMinimumFontPixels, int(std::lround(options.fontSize * s))));
    QFont bold = regular;
    bold.setWeight(QFont::Bold);
    const QFontMetricsF metrics(regular);
    // Bold lines and stars use the regular font's height too, so the stack height is simply lines
    // times lineHeight.
    const double lineHeight = kLineSpacing * metrics.height();
    const QRectF textArea = frame.adjusted(kTextInset * s, kTextInset * s, -kTextInset * s, -kTextInset * s);
    const double offset = std::max(1.0, 1.6 * s);
    static constexpr std::array<Qt::Alignment, 3> kColumns{Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};

    for (int slot = 0; slot < 6; ++slot) {
        const QList<Line> &lines = lineSlots[size_t(slot)];
        if (lines.isEmpty())
            continue;
        const int column = slot % 3;
        // Bottom slots start high enough for their last line to end at the text area's edge: three
        // lines of 30 start 90 above it.
        double top = slot < 3 ? textArea.top() : textArea.bottom() - lineHeight * lines.size();
        for (const Line &line : lines) {
            const QRectF band(textArea.left(), top, textArea.width(), lineHeight);
            if (line.kind == Line::Stars)
                drawStars(painter, band, line.stars, metrics.ascent(), column, options, offset);
            else
                drawText(painter, band, line.text, line.kind == Line::Bold ? bold : regular, kColumns[size_t(column)],
                         options, offset);
            top += lineHeight;
        }
    }
    painter.restore();
}

} // namespace pk::ui
