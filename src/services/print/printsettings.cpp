// Reading and writing print settings as JSON: every number clamped to its
// range, colours as "#rrggbb", the style as a word.

#include "services/print/printsettings.h"

#include <QJsonValue>

#include <algorithm>
#include <cmath>

namespace pk::services {

namespace {

// The two words stored under the style key. fromJson compares with this one alone, so changing its
// text would make contact sheets that are already stored read back as single images.
const QString kContactSheet = QStringLiteral("contact_sheet");
const QString kSingleImage = QStringLiteral("single_image");

// A missing key, another JSON type or a number that is not finite gives fallback, and whatever is
// chosen is then clamped. With fallback 36 and the range 0 to 2000, 5000 gives 2000, -3 gives 0
// and the string "40" gives 36.
double readDouble(const QJsonObject &json, const char *key, double fallback, double low, double high)
{
    const QJsonValue value = json.value(QLatin1StringView(key));
    const double number = value.isDouble() ? value.toDouble() : fallback;
    // The finite test has to come before the clamp: NaN compares false with both bounds, so
    // std::clamp would hand it on unchanged.
    return std::clamp(std::isfinite(number) ? number : fallback, low, high);
}

// A non-integral number keeps the default, as another JSON type does.
int readInt(const QJsonObject &json, const char *key, int fallback, int low, int high)
{
    const QJsonValue value = json.value(QLatin1StringView(key));
    double number = fallback;
    if (value.isDouble()) {
        const double given = value.toDouble();
        // 45.0 counts as an integer and, for rows, is then clamped to 30; 2.5 leaves the fallback
        // in place rather than being rounded.
        if (std::isfinite(given) && std::trunc(given) == given)
            number = given;
    }
    // Clamped as a double first, so huge values never overflow the cast.
    return int(std::clamp(number, double(low), double(high)));
}

// The value must be a JSON boolean; 1 or "true" keeps the fallback.
bool readBool(const QJsonObject &json, const char *key, bool fallback)
{
    return json.value(QLatin1StringView(key)).toBool(fallback);
}

// Takes what QColor accepts as a name, so "red" is read as well as "#ff0000". A missing key or
// another JSON type turns into empty text and so gives the fallback.
QColor readColor(const QJsonObject &json, const char *key, const QColor &fallback)
{
    const QString text = json.value(QLatin1StringView(key)).toString();
    if (text.isEmpty() || !QColor::isValidColorName(text))
        return fallback;
    const QColor color = QColor::fromString(text);
    return color.isValid() ? color : fallback;
}

// HexRgb leaves out the alpha channel: a half transparent red is written as "#ff0000" and read
// back opaque.
QString colorText(const QColor &color)
{
    return color.name(QColor::HexRgb);
}

} // namespace

// Each default comes from the freshly made s, so the header stays the one place where defaults are
// set. The ranges are set here, and the keys must match those in toJson.
PrintSettings PrintSettings::fromJson(const QJsonObject &json)
{
    PrintSettings s;
    // Any other word, a missing key or another JSON type selects SingleImage.
    s.style = json.value(QLatin1StringView("style")).toString() == kContactSheet ? ContactSheet : SingleImage;
    // Each margin is checked by itself and not against a page size, which is not known here, so
    // together they may still exceed the page.
    s.marginLeft = readDouble(json, "marginLeft", s.marginLeft, 0.0, 2000.0);
    s.marginTop = readDouble(json, "marginTop", s.marginTop, 0.0, 2000.0);
    s.marginRight = readDouble(json, "marginRight", s.marginRight, 0.0, 2000.0);
    s.marginBottom = readDouble(json, "marginBottom", s.marginBottom, 0.0, 2000.0);
    // At least one row and one column, so a grid is never empty; at most 30 x 30, which is 900
    // cells on a page.
    s.rows = readInt(json, "rows", s.rows, 1, 30);
    s.columns = readInt(json, "columns", s.columns, 1, 30);
    s.spacingH = readDouble(json, "spacingH", s.spacingH, 0.0, 500.0);
    s.spacingV = readDouble(json, "spacingV", s.spacingV, 0.0, 500.0);
    s.autoCellSize = readBool(json, "autoCellSize", s.autoCellSize);
    // Read even when autoCellSize is on, so a size entered earlier is kept for when it is turned
    // off.
    s.cellWidth = readDouble(json, "cellWidth", s.cellWidth, 4.0, 10000.0);
    s.cellHeight = readDouble(json, "cellHeight", s.cellHeight, 4.0, 10000.0);
    s.zoomToFill = readBool(json, "zoomToFill", s.zoomToFill);
    s.rotateToFit = readBool(json, "rotateToFit", s.rotateToFit);
    s.photoBorder = readDouble(json, "photoBorder", s.photoBorder, 0.0, 500.0);
    s.strokeWidth = readDouble(json, "strokeWidth", s.strokeWidth, 0.0, 50.0);
    s.strokeColor = readColor(json, "strokeColor", s.strokeColor);
    s.showCaption = readBool(json, "showCaption", s.showCaption);
    // Tells a missing key from an empty text: an empty template is kept, while a missing key
    // leaves the default, which toString would replace with an empty string.
    if (json.contains(QLatin1StringView("captionTemplate")))
        s.captionTemplate = json.value(QLatin1StringView("captionTemplate")).toString();
    s.captionSize = readDouble(json, "captionSize", s.captionSize, 4.0, 72.0);
    // Needs no test for the key, because the default is empty as well.
    s.identityText = json.value(QLatin1StringView("identityText")).toString();
    s.identitySize = readDouble(json, "identitySize", s.identitySize, 4.0, 144.0);
    s.identityAtTop = readBool(json, "identityAtTop", s.identityAtTop);
    s.pageNumbers = readBool(json, "pageNumbers", s.pageNumbers);
    s.cropMarks = readBool(json, "cropMarks", s.cropMarks);
    // As with the caption template, a missing key must not wipe out the default family.
    if (json.contains(QLatin1StringView("fontFamily")))
        s.fontFamily = json.value(QLatin1StringView("fontFamily")).toString();
    s.textColor = readColor(json, "textColor", s.textColor);
    s.pageColor = readColor(json, "pageColor", s.pageColor);
    s.resolution = readInt(json, "resolution", s.resolution, 36, 1200);
    // An integer outside the range goes to the nearest bound, not to the default: 9 becomes 3 and
    // -1 becomes 0.
    s.sharpenMedia = readInt(json, "sharpenMedia", s.sharpenMedia, 0, 3);
    s.sharpenAmount = readInt(json, "sharpenAmount", s.sharpenAmount, 0, 2);
    s.iccProfile = json.value(QLatin1StringView("iccProfile")).toString();
    s.renderingIntent = readInt(json, "renderingIntent", s.renderingIntent, 0, 3);
    return s;
}

// A field added to the struct needs a line here and one in fromJson under the same key; otherwise
// it falls back to its default the next time the settings are read.
QJsonObject PrintSettings::toJson() const
{
    QJsonObject json;
    json.insert(QLatin1StringView("style"), style == ContactSheet ? kContactSheet : kSingleImage);
    json.insert(QLatin1StringView("marginLeft"), marginLeft);
    json.insert(QLatin1StringView("marginTop"), marginTop);
    json.insert(QLatin1StringView("marginRight"), marginRight);
    json.insert(QLatin1StringView("marginBottom"), marginBottom);
    json.insert(QLatin1StringView("rows"), rows);
    json.insert(QLatin1StringView("columns"), columns);
    json.insert(QLatin1StringView("spacingH"), spacingH);
    json.insert(QLatin1StringView("spacingV"), spacingV);
    json.insert(QLatin1StringView("autoCellSize"), autoCellSize);
    json.insert(QLatin1StringView("cellWidth"), cellWidth);
    json.insert(QLatin1StringView("cellHeight"), cellHeight);
    json.insert(QLatin1StringView("zoomToFill"), zoomToFill);
    json.insert(QLatin1StringView("rotateToFit"), rotateToFit);
    json.insert(QLatin1StringView("photoBorder"), photoBorder);
    json.insert(QLatin1StringView("strokeWidth"), strokeWidth);
    json.insert(QLatin1StringView("strokeColor"), colorText(strokeColor));
    json.insert(QLatin1StringView("showCaption"), showCaption);
    json.insert(QLatin1StringView("captionTemplate"), captionTemplate);
    json.insert(QLatin1StringView("captionSize"), captionSize);
    json.insert(QLatin1StringView("identityText"), identityText);
    json.insert(QLatin1StringView("identitySize"), identitySize);
    json.insert(QLatin1StringView("identityAtTop"), identityAtTop);
    json.insert(QLatin1StringView("pageNumbers"), pageNumbers);
    json.insert(QLatin1StringView("cropMarks"), cropMarks);
    json.insert(QLatin1StringView("fontFamily"), fontFamily);
    json.insert(QLatin1StringView("textColor"), colorText(textColor));
    json.insert(QLatin1StringView("pageColor"), colorText(pageColor));
    json.insert(QLatin1StringView("resolution"), resolution);
    json.insert(QLatin1StringView("sharpenMedia"), sharpenMedia);
    json.insert(QLatin1StringView("sharpenAmount"), sharpenAmount);
    json.insert(QLatin1StringView("iccProfile"), iccProfile);
    json.insert(QLatin1StringView("renderingIntent"), renderingIntent);
    return json;
}

} // namespace pk::services
