// The watermark record that exports draw over each photo: a text or a picture
// placed on a 3 x 3 grid, with its JSON form and the drawing itself.
#pragma once

#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QJsonObject>
#include <QRect>
#include <QSize>
#include <QString>

namespace pk::image {
class ImageBuffer;
}

namespace pk::services {

// A text or picture laid over an exported photo. A plain copyable value; the
// functions are re-entrant and draw on the caller's thread (export workers,
// the GUI thread for the editor's preview), which needs a QGuiApplication for
// fonts.
//
// Sizes are relative to the photo: size is the watermark's width in percent
// of the photo's width, the insets are percent of the photo's width and
// height. A missing font family falls back to the system's sans-serif font
// through fontconfig, so stored presets keep their family unchanged.
struct Watermark
{
    Q_DECLARE_TR_FUNCTIONS(pk::services::Watermark)

public:
    enum Kind : int { None = 0, Text = 1, Image = 2 };
    // Grid positions, row by row from the top left.
    enum Anchor : int {
        TopLeft = 0,
        Top = 1,
        TopRight = 2,
        Left = 3,
        Center = 4,
        Right = 5,
        BottomLeft = 6,
        Bottom = 7,
        BottomRight = 8,
    };

    int kind = None;
    QString text = QString(QChar(0x00A9)); // "\n" separates lines
    QString font = QStringLiteral("Segoe UI");
    bool bold = false;   // weight 700 instead of 400
    bool italic = false;
    QColor color = QColor(Qt::white); // alpha is not used
    bool shadow = true;  // a translucent black copy offset down and right
    QString image;       // path of the picture of an image watermark
    double opacity = 60.0; // percent, 0 to 100
    int anchor = BottomRight;
    double insetX = 3.0; // percent of the photo's width, 0 to 50
    double insetY = 3.0; // percent of the photo's height, 0 to 50
    double size = 25.0;  // percent of the photo's width, 1 to 100
    double rotation = 0.0; // degrees, positive turns clockwise

    // Reads the JSON form over the defaults; a missing key or a value of the
    // wrong type keeps the default, numbers are limited to their ranges and
    // an unknown kind, anchor or colour keeps none, bottom_right and white.
    static Watermark fromJson(const QJsonObject &object);
    // All fourteen keys; the colour as "#rrggbb" in lower case.
    QJsonObject toJson() const;

    // True when drawing it would change something: opacity above 0 and a
    // text that is not blank, or a picture path.
    bool isActive() const;

    // Draws the watermark into the linear-light buffer. Returns true when it
    // was drawn or there was nothing to draw; returns false with *error set
    // (when error is not null) and the buffer unchanged when the picture
    // cannot be read ("The watermark image %1 could not be read."). Only
    // regular files are read as pictures.
    bool applyTo(pk::image::ImageBuffer &buffer, QString *error = nullptr) const;

    // Field by field, numbers compared exactly.
    bool operator==(const Watermark &other) const;
    bool operator!=(const Watermark &other) const { return !(*this == other); }

private:
    friend struct WatermarkInspector;

    // The watermark drawn at its final size for a photo of that size, as
    // premultiplied ARGB32; a null image when there is nothing to draw or
    // (with *error set) when the picture cannot be read.
    QImage renderLayer(const QSize &photoSize, QString *error) const;
    // Where a layer of layerSize lies on a photo of photoSize, in pixels.
    QRect layerRect(const QSize &layerSize, const QSize &photoSize) const;
};

} // namespace pk::services
