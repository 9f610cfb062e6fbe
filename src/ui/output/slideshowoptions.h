// The options of one slideshow: how each photo sits on the slide, which texts
// are laid over it, how long slides and fades last, and their JSON form.
#pragma once

#include <QColor>
#include <QJsonObject>
#include <QJsonValue>

namespace pk::ui {

// One text overlay of a slide: whether it is drawn and in which of the six
// slots (0 top left, 1 top centre, 2 top right, 3 bottom left, 4 bottom
// centre, 5 bottom right).
struct SlideOverlay
{
    bool show = false;
    int position = 0;

    // Reads {"show", "position"} over the base. A value that is not an object
    // gives the base; inside it, a key of the wrong type keeps the base's field
    // and "position" is clamped to 0 to 5.
    static SlideOverlay fromJson(const QJsonValue &value, const SlideOverlay &base);
    QJsonObject toJson() const;

    bool operator==(const SlideOverlay &) const = default;
};

// A plain value record; the field names are the JSON keys. Lengths are pixels
// of a frame 1080 pixels high and scale with the height of the frame drawn.
struct SlideshowOptions
{
    bool zoomToFill = false;
    bool strokeBorder = false;
    double strokeWidth = 2.0;
    QColor strokeColor = QColor(255, 255, 255);
    double marginLeft = 48.0;
    double marginTop = 48.0;
    double marginRight = 48.0;
    double marginBottom = 48.0;
    // Only the settings panel reads it; the painter ignores it.
    bool linkMargins = true;
    SlideOverlay title{false, 3};
    SlideOverlay caption{false, 4};
    SlideOverlay fileName{false, 3};
    SlideOverlay rating{false, 0};
    SlideOverlay counter{false, 5};
    double fontSize = 24.0;
    QColor textColor = QColor(255, 255, 255);
    bool textShadow = true;
    QColor backdrop = QColor(0, 0, 0);
    bool introScreen = false;
    bool endingScreen = false;
    double slideDuration = 4.0;
    double fadeDuration = 1.0;
    bool shuffle = false;
    bool repeat = false;
    bool panZoom = false;
    // Index of the screen for the full-screen show; -1 lets the module pick.
    int screen = -1;

    // A copy of the base in which every key present in the object replaces
    // its field after conversion and clamping. Absent keys, values of the
    // wrong type, colour texts Qt cannot parse and unknown keys leave the base
    // as it is; nothing is reported.
    static SlideshowOptions fromJson(const QJsonObject &object, const SlideshowOptions &base);
    // All 26 keys; colours as "#rrggbb" when opaque, else "#aarrggbb".
    QJsonObject toJson() const;

    bool operator==(const SlideshowOptions &) const = default;
};

} // namespace pk::ui
