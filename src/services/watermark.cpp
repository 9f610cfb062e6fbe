// The watermark: its JSON form, the layer drawn once at its final size, and
// the blend of that layer into the linear-light photo inside its clipped
// rectangle only.
#include "services/watermark.h"

#include "image/imagebuffer.h"
#include "image/parallelrows.h"
#include "image/srgb.h"

#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QImageReader>
#include <QJsonValue>
#include <QPainter>
#include <QStringList>
#include <QTransform>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <vector>

namespace pk::services {

namespace {

// Turns a stored watermark into pixels blended over a photo. applyTo drives the drawing: it
// returns early when there is nothing to draw, has renderLayer produce a premultiplied layer at
// its final size and angle, asks layerRect where that layer lies, and mixes the part inside the
// photo into the buffer. Opacity enters only in that last step, so the layer does not depend on
// it. Reading and writing JSON share the name table below, where a name's index is the anchor's
// value, so its order must match the Anchor enum.
constexpr std::array<const char *, 9> kAnchorNames = {
    "top_left", "top", "top_right", "left", "center", "right", "bottom_left", "bottom", "bottom_right",
};

// Rounds to the nearest int, halves away from zero; values beyond the int
// range are held at its ends and NaN gives 0, so no stored number can make
// the conversion undefined.
int roundToInt(double value)
{
    if (std::isnan(value))
        return 0;
    // The bounds are half the int range, about 1.07 billion either way, which leaves room to add a
    // layer's width or height to a rounded position without overflow.
    return int(std::lround(std::clamp(value, double(INT_MIN / 2), double(INT_MAX / 2))));
}

// linear[a * 256 + c]: the linear-light value of channel c of a premultiplied
// pixel with alpha a (un-premultiplied, limited to 1). Built once; turns the
// per-pixel division and power into one load.
const std::vector<float> &unpremultipliedLinear()
{
    // A function-local static is initialised once even when several export workers arrive
    // together; later calls only read it.
    static const std::vector<float> table = [] {
        std::vector<float> values(256 * 256, 0.0f);
        // Row 0 stays zero: alpha 0 has no straight colour and would divide by zero. applyTo skips
        // such pixels and never reads that row.
        for (int a = 1; a < 256; ++a) {
            for (int c = 0; c < 256; ++c) {
                // With a = 128 and c = 64 the straight value is 0.5, which is then converted to
                // linear light. A channel above its alpha would exceed 1 and is held there.
                const float straight = std::min(1.0f, (float(c) / 255.0f) / (float(a) / 255.0f));
                values[std::size_t(a) * 256 + std::size_t(c)] = pk::image::srgbToLinear(straight);
            }
        }
        return values;
    }();
    return table;
}

// The widest of the lines in the font, at least 1 pixel.
double widestLine(const QFontMetricsF &metrics, const QStringList &lines)
{
    double widest = 0.0;
    for (const QString &line : lines)
        widest = std::max(widest, metrics.horizontalAdvance(line));
    // The floor of 1 keeps the division by this width in renderLayer defined when no line has any
    // advance.
    return std::max(1.0, widest);
}

} // namespace

Watermark Watermark::fromJson(const QJsonObject &object)
{
    Watermark w;
    const auto readString = [&](const char *key, QString &field) {
        const QJsonValue value = object.value(QLatin1String(key));
        if (value.isString())
            field = value.toString();
    };
    const auto readBool = [&](const char *key, bool &field) {
        const QJsonValue value = object.value(QLatin1String(key));
        if (value.isBool())
            field = value.toBool();
    };
    const auto readNumber = [&](const char *key, double &field, double low, double high) {
        const QJsonValue value = object.value(QLatin1String(key));
        // NaN is turned away before the clamp, which would let it through, so the default stays.
        if (value.isDouble() && !std::isnan(value.toDouble()))
            field = std::clamp(value.toDouble(), low, high);
    };

    const QString kindName = object.value(QLatin1String("kind")).toString();
    // A missing kind, or one that is not a string, matches neither name and gives None.
    w.kind = kindName == QLatin1String("text") ? Text : kindName == QLatin1String("image") ? Image : None;
    readString("text", w.text);
    readString("font", w.font);
    readBool("bold", w.bold);
    readBool("italic", w.italic);
    const QJsonValue colorValue = object.value(QLatin1String("color"));
    if (colorValue.isString()) {
        const QColor color = QColor::fromString(colorValue.toString());
        if (color.isValid())
            w.color = color;
    }
    readBool("shadow", w.shadow);
    readString("image", w.image);
    readNumber("opacity", w.opacity, 0.0, 100.0);
    const QString anchorName = object.value(QLatin1String("anchor")).toString();
    // An unknown name matches nothing and leaves the default anchor in place.
    for (std::size_t i = 0; i < kAnchorNames.size(); ++i) {
        if (anchorName == QLatin1String(kAnchorNames[i]))
            w.anchor = int(i);
    }
    readNumber("insetX", w.insetX, 0.0, 50.0);
    readNumber("insetY", w.insetY, 0.0, 50.0);
    readNumber("size", w.size, 1.0, 100.0);
    const QJsonValue rotationValue = object.value(QLatin1String("rotation"));
    // The angle is stored without a range limit; renderLayer reduces it to one turn when drawing.
    if (rotationValue.isDouble())
        w.rotation = rotationValue.toDouble();
    return w;
}

QJsonObject Watermark::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("kind"), kind == Text    ? QStringLiteral("text")
                                          : kind == Image ? QStringLiteral("image")
                                                          : QStringLiteral("none"));
    object.insert(QStringLiteral("text"), text);
    object.insert(QStringLiteral("font"), font);
    object.insert(QStringLiteral("bold"), bold);
    object.insert(QStringLiteral("italic"), italic);
    // The alpha is dropped here, in line with renderLayer, which draws the text with full alpha
    // whatever the colour holds.
    object.insert(QStringLiteral("color"), color.name(QColor::HexRgb).toLower());
    object.insert(QStringLiteral("shadow"), shadow);
    object.insert(QStringLiteral("image"), image);
    object.insert(QStringLiteral("opacity"), opacity);
    // The anchor is a plain int that any caller can set, so it is clamped before it indexes the
    // table; layerRect clamps it the same way.
    object.insert(QStringLiteral("anchor"), QLatin1String(kAnchorNames[std::size_t(std::clamp(anchor, 0, 8))]));
    object.insert(QStringLiteral("insetX"), insetX);
    object.insert(QStringLiteral("insetY"), insetY);
    object.insert(QStringLiteral("size"), size);
    object.insert(QStringLiteral("rotation"), rotation);
    return object;
}

bool Watermark::isActive() const
{
    // Written as a negation so that a NaN opacity also counts as inactive.
    if (!(opacity > 0.0))
        return false;
    return (kind == Text && !text.trimmed().isEmpty()) || (kind == Image && !image.isEmpty());
}

bool Watermark::operator==(const Watermark &other) const
{
    // A field added to the record has to be added here and in both JSON functions, or changes to
    // it go unnoticed or are lost on saving.
    return kind == other.kind && text == other.text && font == other.font && bold == other.bold
        && italic == other.italic && color == other.color && shadow == other.shadow
        && image == other.image && opacity == other.opacity && anchor == other.anchor
        && insetX == other.insetX && insetY == other.insetY && size == other.size
        && rotation == other.rotation;
}

QImage Watermark::renderLayer(const QSize &photoSize, QString *error) const
{
    // A 4000 pixel wide photo with size 25 gives a target of 1000 pixels; the floor of 4 keeps
    // something drawable on tiny photos.
    const double target = std::max(4.0, photoSize.width() * std::clamp(size, 1.0, 100.0) / 100.0);
    QImage layer;

    if (kind == Image) {
        QImage picture;
        // Only regular files: a device or a FIFO named by a preset or a tool
        // argument would hang the reader or exhaust memory.
        if (QFileInfo(image).isFile()) {
            QImageReader reader(image);
            // Must be set before read, so that a picture with stored orientation data comes out
            // upright and its width is measured after turning.
            reader.setAutoTransform(true);
            picture = reader.read();
        }
        if (picture.isNull()) {
            if (error)
                *error = tr("The watermark image %1 could not be read.").arg(image);
            return QImage();
        }
        // Only the width is set; the height follows from the picture's proportions. applyTo relies
        // on the premultiplied 32-bit format when it reads the pixels.
        layer = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                    .scaledToWidth(std::max(1, roundToInt(target)), Qt::SmoothTransformation);
        // A picture so narrow that its scaled copy cannot be held is as
        // unusable as one that cannot be read; never report it as drawn.
        if (layer.isNull()) {
            if (error)
                *error = tr("The watermark image %1 could not be read.").arg(image);
            return QImage();
        }
    } else if (kind == Text && !text.isEmpty()) {
        const QStringList lines = text.split(QLatin1Char('\n'));
        QFont face(font);
        face.setWeight(bold ? QFont::Bold : QFont::Normal);
        face.setItalic(italic);
        // The text is measured at a trial size of 100 pixels and scaled in proportion: if the
        // widest line takes 800 pixels and the target is 1000, the font becomes 125 pixels. The
        // limits of 4 and 4000 win over the target for very long or very short texts.
        face.setPixelSize(100);
        const double width100 = widestLine(QFontMetricsF(face), lines);
        const int pixelSize = std::clamp(roundToInt(target * 100.0 / width100), 4, 4000);
        face.setPixelSize(pixelSize);
        // Measured again at the final size, because hinting and rounding keep glyph widths from
        // scaling exactly.
        const QFontMetricsF metrics(face);
        const double widest = widestLine(metrics, lines);
        const double spacing = metrics.lineSpacing();
        const double offset = shadow ? std::max(0.06 * pixelSize, 1.0) : 0.0;
        // The margin gives room to glyphs that reach past their advance, and to the shadow. At 125
        // pixels with a shadow the offset is 7.5 and the margin is 18.75 + 7.5 rounded up, 27. It
        // is added outside the measured text, so the layer is wider than the text itself.
        const double margin = std::ceil(0.15 * pixelSize + offset);
        layer = QImage(int(std::ceil(2.0 * margin + widest)), int(std::ceil(spacing * lines.size() + 2.0 * margin)),
                       QImage::Format_ARGB32_Premultiplied);
        if (layer.isNull())
            return QImage();
        // A new QImage holds uninitialised pixels; without the fill they would be blended into the
        // photo around the text.
        layer.fill(Qt::transparent);

        QPainter painter(&layer);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setFont(face);
        // drawText takes the baseline, so the ascent is added to reach it from the top margin;
        // each further line lies one line spacing lower.
        const auto drawLines = [&](const QColor &pen, double shift) {
            painter.setPen(pen);
            for (int i = 0; i < lines.size(); ++i)
                painter.drawText(QPointF(margin + shift, margin + shift + metrics.ascent() + i * spacing), lines[i]);
        };
        // The shadow goes first so that the text covers it where they overlap.
        if (shadow)
            drawLines(QColor(0, 0, 0, 150), offset);
        QColor opaque = color;
        opaque.setAlpha(255);
        drawLines(opaque, 0.0);
    } else {
        return QImage();
    }

    // Reduced modulo 360 first: the same turn, and no precision lost to a
    // huge stored angle.
    if (std::fmod(std::fabs(rotation), 360.0) > 0.000001) {
        layer = layer.transformed(QTransform().rotate(std::fmod(rotation, 360.0)), Qt::SmoothTransformation)
                    .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    return layer;
}

QRect Watermark::layerRect(const QSize &layerSize, const QSize &photoSize) const
{
    // The cell number splits into column and row of the 3 x 3 grid: 5 (Right) gives column 2 and
    // row 1.
    const int cell = std::clamp(anchor, 0, 8);
    const int column = cell % 3;
    const int row = cell / 3;
    const double insetLeft = insetX * photoSize.width() / 100.0;
    const double insetTop = insetY * photoSize.height() / 100.0;
    // Negative when the layer is larger than the photo; the position may then lie outside it, and
    // applyTo clips.
    const double freeWidth = double(photoSize.width()) - layerSize.width();
    const double freeHeight = double(photoSize.height()) - layerSize.height();
    // On a 4000 x 3000 photo, a 1000 x 200 layer at BottomRight with insets of 3 lands at x = 3000
    // - 120 = 2880 and y = 2800 - 90 = 2710. The middle column and row ignore their inset.
    const double x = column == 0 ? insetLeft : column == 1 ? freeWidth / 2.0 : freeWidth - insetLeft;
    const double y = row == 0 ? insetTop : row == 1 ? freeHeight / 2.0 : freeHeight - insetTop;
    return QRect(QPoint(roundToInt(x), roundToInt(y)), layerSize);
}

bool Watermark::applyTo(pk::image::ImageBuffer &buffer, QString *error) const
{
    if (!isActive() || buffer.isNull())
        return true;

    // A local string is used so that a failure is recognised even when the caller passes no error
    // pointer.
    QString layerError;
    const QImage layer = renderLayer(buffer.size(), &layerError);
    if (layer.isNull()) {
        if (error)
            *error = layerError;
        // Without a message the null layer counts as nothing to draw, which is a success.
        return layerError.isEmpty();
    }

    const QRect placed = layerRect(layer.size(), buffer.size());
    const QRect clipped = placed.intersected(buffer.rect());
    if (clipped.isEmpty())
        return true;

    const float weight = float(std::clamp(opacity, 0.0, 100.0) / 100.0);
    const float *linear = unpremultipliedLinear().data();
    const int bufferWidth = buffer.width();
    float *pixels = buffer.data();
    // The row numbers count from the top of the clipped rectangle. Each row writes only its own
    // pixels, so rows can run on different threads without locking.
    pk::image::parallelForRows(clipped.height(), [&](int begin, int end) {
        for (int i = begin; i < end; ++i) {
            const int y = clipped.y() + i;
            // Skips the layer columns cut off at the left: a layer placed at x = -50 is clipped to
            // 0, and reading starts at its pixel 50.
            const auto *src = reinterpret_cast<const QRgb *>(layer.constScanLine(y - placed.y()))
                + (clipped.x() - placed.x());
            // The buffer holds three floats per pixel and rows without padding. The index is
            // computed in size_t because width times height times 3 can exceed an int.
            float *dst = pixels + (std::size_t(y) * std::size_t(bufferWidth) + std::size_t(clipped.x())) * 3;
            for (int x = 0; x < clipped.width(); ++x) {
                const QRgb pixel = src[x];
                const int alpha = qAlpha(pixel);
                if (alpha == 0)
                    continue;
                // At opacity 60 a fully opaque pixel gets w = 0.6: white (1.0) over a photo value
                // of 0.2 gives 0.4 * 0.2 + 0.6 = 0.68. The table supplies the colour without its
                // alpha, so the alpha counts only once, through w.
                const float w = float(alpha) / 255.0f * weight;
                const float *row = linear + std::size_t(alpha) * 256;
                float *out = dst + 3 * x;
                out[0] = (1.0f - w) * out[0] + w * row[qRed(pixel)];
                out[1] = (1.0f - w) * out[1] + w * row[qGreen(pixel)];
                out[2] = (1.0f - w) * out[2] + w * row[qBlue(pixel)];
            }
        }
    });
    return true;
}

} // namespace pk::services
