// Reading and writing slideshow options key by key. The reader starts from a
// base record so that a template or a stored state missing some keys keeps
// the values in use for them.
#include "ui/output/slideshowoptions.h"

#include <algorithm>
#include <cmath>

namespace pk::ui {

namespace {

// An absent key yields an undefined value, for which isBool is false just as for the text "true"
// or the number 1. The field then keeps what the caller put there; no conversion between types is
// tried.
void readBool(const QJsonObject &object, const char *key, bool &field)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isBool())
        field = value.toBool();
}

// A number outside the limits is pulled to the nearer one instead of being refused: with 0 and
// 400, 500 becomes 400 and -3 becomes 0. The limits apply to values read here, not to a base value
// that stays because its key is missing.
void readNumber(const QJsonObject &object, const char *key, double low, double high, double &field)
{
    const QJsonValue value = object.value(QLatin1String(key));
    // NaN compares false with both limits, so clamping alone would let it through.
    if (value.isDouble() && std::isfinite(value.toDouble()))
        field = std::clamp(value.toDouble(), low, high);
}

// Integers are JSON numbers without a fractional part; clamping happens on
// the double so that a huge number cannot overflow the conversion.
bool readInteger(const QJsonValue &value, int low, int high, int &field)
{
    if (!value.isDouble())
        return false;
    const double number = value.toDouble();
    // 2.0 is taken as 2 while 2.5 is refused. Infinity equals its own truncation, so it needs the
    // separate test.
    if (!std::isfinite(number) || number != std::trunc(number))
        return false;
    // With limits -1 and 15, the number 99 is stored as 15 and still counts as read.
    field = int(std::clamp(number, double(low), double(high)));
    return true;
}

void readColor(const QJsonObject &object, const char *key, QColor &field)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isString())
        return;
    // QColor also understands colour names such as "red", so more spellings are accepted here than
    // colorText writes.
    const QColor color(value.toString());
    if (color.isValid())
        field = color;
}

void readOverlay(const QJsonObject &object, const char *key, SlideOverlay &field)
{
    const QJsonValue value = object.value(QLatin1String(key));
    // The field serves as base and as target. That works because fromJson returns a new value,
    // which is assigned only after the base has been read.
    if (!value.isUndefined())
        field = SlideOverlay::fromJson(value, field);
}

QString colorText(const QColor &color)
{
    // Half-transparent black becomes "#80000000". The short form drops the alpha, so it may be
    // used only when the alpha is 255; readColor takes both forms back.
    return color.name(color.alpha() == 255 ? QColor::HexRgb : QColor::HexArgb);
}

} // namespace

SlideOverlay SlideOverlay::fromJson(const QJsonValue &value, const SlideOverlay &base)
{
    if (!value.isObject())
        return base;
    const QJsonObject object = value.toObject();
    SlideOverlay overlay = base;
    readBool(object, "show", overlay.show);
    // The result is ignored on purpose of the fallback: when the number is refused, the position
    // copied from the base simply stays.
    readInteger(object.value(QLatin1String("position")), 0, 5, overlay.position);
    return overlay;
}

QJsonObject SlideOverlay::toJson() const
{
    return QJsonObject{{QStringLiteral("show"), show}, {QStringLiteral("position"), position}};
}

// The reads are independent, as no field's limits depend on another field, so their order is free.
// A new field needs a line here and one in toJson under the same key; otherwise stored options
// silently fall back to the base for it.
SlideshowOptions SlideshowOptions::fromJson(const QJsonObject &object, const SlideshowOptions &base)
{
    SlideshowOptions o = base;
    readBool(object, "zoomToFill", o.zoomToFill);
    readBool(object, "strokeBorder", o.strokeBorder);
    readNumber(object, "strokeWidth", 0.5, 40.0, o.strokeWidth);
    readColor(object, "strokeColor", o.strokeColor);
    readNumber(object, "marginLeft", 0.0, 400.0, o.marginLeft);
    readNumber(object, "marginTop", 0.0, 400.0, o.marginTop);
    readNumber(object, "marginRight", 0.0, 400.0, o.marginRight);
    readNumber(object, "marginBottom", 0.0, 400.0, o.marginBottom);
    readBool(object, "linkMargins", o.linkMargins);
    readOverlay(object, "title", o.title);
    readOverlay(object, "caption", o.caption);
    readOverlay(object, "fileName", o.fileName);
    readOverlay(object, "rating", o.rating);
    readOverlay(object, "counter", o.counter);
    readNumber(object, "fontSize", 8.0, 96.0, o.fontSize);
    readColor(object, "textColor", o.textColor);
    readBool(object, "textShadow", o.textShadow);
    readColor(object, "backdrop", o.backdrop);
    readBool(object, "introScreen", o.introScreen);
    readBool(object, "endingScreen", o.endingScreen);
    // A slide must stand for at least half a second, while a fade may be 0, which the player turns
    // into a hard cut.
    readNumber(object, "slideDuration", 0.5, 60.0, o.slideDuration);
    readNumber(object, "fadeDuration", 0.0, 10.0, o.fadeDuration);
    readBool(object, "shuffle", o.shuffle);
    readBool(object, "repeat", o.repeat);
    readBool(object, "panZoom", o.panZoom);
    // The lower limit has to stay at -1: that is the default, and a limit of 0 would turn it into
    // the index of a real screen.
    readInteger(object.value(QLatin1String("screen")), -1, 15, o.screen);
    return o;
}

// Each field is written even when it has its default value, so reading the object back does not
// depend on the base. Numbers come back unchanged only if they lie within the reader's limits; a
// strokeWidth of 60 would return as 40.
QJsonObject SlideshowOptions::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("zoomToFill"), zoomToFill);
    object.insert(QStringLiteral("strokeBorder"), strokeBorder);
    object.insert(QStringLiteral("strokeWidth"), strokeWidth);
    object.insert(QStringLiteral("strokeColor"), colorText(strokeColor));
    object.insert(QStringLiteral("marginLeft"), marginLeft);
    object.insert(QStringLiteral("marginTop"), marginTop);
    object.insert(QStringLiteral("marginRight"), marginRight);
    object.insert(QStringLiteral("marginBottom"), marginBottom);
    object.insert(QStringLiteral("linkMargins"), linkMargins);
    object.insert(QStringLiteral("title"), title.toJson());
    object.insert(QStringLiteral("caption"), caption.toJson());
    object.insert(QStringLiteral("fileName"), fileName.toJson());
    object.insert(QStringLiteral("rating"), rating.toJson());
    object.insert(QStringLiteral("counter"), counter.toJson());
    object.insert(QStringLiteral("fontSize"), fontSize);
    object.insert(QStringLiteral("textColor"), colorText(textColor));
    object.insert(QStringLiteral("textShadow"), textShadow);
    object.insert(QStringLiteral("backdrop"), colorText(backdrop));
    object.insert(QStringLiteral("introScreen"), introScreen);
    object.insert(QStringLiteral("endingScreen"), endingScreen);
    object.insert(QStringLiteral("slideDuration"), slideDuration);
    object.insert(QStringLiteral("fadeDuration"), fadeDuration);
    object.insert(QStringLiteral("shuffle"), shuffle);
    object.insert(QStringLiteral("repeat"), repeat);
    object.insert(QStringLiteral("panZoom"), panZoom);
    object.insert(QStringLiteral("screen"), screen);
    return object;
}

} // namespace pk::ui
