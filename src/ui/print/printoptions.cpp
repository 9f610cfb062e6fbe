// The JSON forms of the Print module's options and of its paper.
#include "ui/print/printoptions.h"

#include <QLocale>
#include <QMarginsF>
#include <QPageSize>
#include <QSize>
#include <QSizeF>

#include <algorithm>
#include <cmath>

namespace pk::ui {

namespace {

// The largest side a custom paper may have, 200 inches: beyond it a page
// image or PDF page cannot be made sensibly.
constexpr int kMaxPaperPoints = 14400;
// Marks paper whose size is given by "width" and "height" instead of by its id.
constexpr int kCustomId = int(QPageSize::Custom);
constexpr int kLastId = int(QPageSize::LastPageSize);

// The fallback goes through the clamp too, so a default outside low to high is also pulled into
// range. QJsonValue::toInt returns its argument for a number that isn't whole or doesn't fit an
// int. With a range of 1 to 100 and a fallback of 92, a stored 250 gives 100, while 50.5 gives 92.
int readInt(const QJsonObject &json, const char *key, int fallback, int low, int high)
{
    const QJsonValue value = json.value(QLatin1String(key));
    const int read = value.isDouble() ? value.toInt(fallback) : fallback;
    return std::clamp(read, low, high);
}

double readDouble(const QJsonObject &json, const char *key, double fallback, double low, double high)
{
    const QJsonValue value = json.value(QLatin1String(key));
    double read = value.isDouble() ? value.toDouble(fallback) : fallback;
    // This has to come before the clamp: std::clamp hands a NaN back unchanged, and an infinity
    // would turn into one of the limits instead of the default.
    if (!std::isfinite(read))
        read = fallback;
    return std::clamp(read, low, high);
}

// There is no conversion between types: a stored 1 or "true" counts as absent and gives the
// fallback.
bool readBool(const QJsonObject &json, const char *key, bool fallback)
{
    const QJsonValue value = json.value(QLatin1String(key));
    return value.isBool() ? value.toBool() : fallback;
}

// QLocale separates the US and UK imperial systems from the metric one, so both count as not
// metric here.
bool isMetric()
{
    return QLocale().measurementSystem() == QLocale::MetricSystem;
}

// The size goes in without regard to orientation, since QPageLayout swaps the sides for landscape
// itself. A caller that swapped them beforehand would get them swapped twice.
QPageLayout makeLayout(const QPageSize &size, QPageLayout::Orientation orientation)
{
    QPageLayout layout(size, orientation, QMarginsF(0, 0, 0, 0), QPageLayout::Point, QMarginsF(0, 0, 0, 0));
    layout.setMode(QPageLayout::FullPageMode);
    return layout;
}

QPageSize localeDefaultSize()
{
    return QPageSize(isMetric() ? QPageSize::A4 : QPageSize::Letter);
}

} // namespace

// Works on a copy of the defaults, so a field without a line here silently keeps its default. A
// new field needs a line here and one in toJson under the same key.
PrintOptions PrintOptions::fromJson(const QJsonObject &json, const PrintOptions &defaults)
{
    PrintOptions o = defaults;
    // The number is clamped before the cast, so the result is one of the three enumerators: 7
    // becomes 2, JpegFiles. Another enumerator would need a higher limit here.
    o.target = PrintTarget(readInt(json, "target", int(defaults.target), 0, 2));
    o.jpegQuality = readInt(json, "jpegQuality", defaults.jpegQuality, 1, 100);
    o.customFileSize = readBool(json, "customFileSize", defaults.customFileSize);
    // The file size runs from half an inch (36 points) to 200 inches, the same upper limit as
    // kMaxPaperPoints.
    o.customWidth = readDouble(json, "customWidth", defaults.customWidth, 36, 14400);
    o.customHeight = readDouble(json, "customHeight", defaults.customHeight, 36, 14400);
    o.repeatOne = readBool(json, "repeatOne", defaults.repeatOne);
    o.keepSquare = readBool(json, "keepSquare", defaults.keepSquare);
    o.units = readInt(json, "units", defaults.units, 0, 3);
    o.showGuides = readBool(json, "showGuides", defaults.showGuides);
    o.rulers = readBool(json, "rulers", defaults.rulers);
    o.guideMargins = readBool(json, "guideMargins", defaults.guideMargins);
    o.guideCells = readBool(json, "guideCells", defaults.guideCells);
    o.guideDimensions = readBool(json, "guideDimensions", defaults.guideDimensions);
    o.strokeWidth = readDouble(json, "strokeWidth", defaults.strokeWidth, 0.1, 72);
    // An empty string is still a string, so it replaces the default text; a missing key or null
    // does not.
    const QJsonValue identity = json.value(QLatin1String("identityText"));
    o.identityText = identity.isString() ? identity.toString() : defaults.identityText;
    o.sharpenMedia = readInt(json, "sharpenMedia", defaults.sharpenMedia, 2, 3);
    o.lastRows = readInt(json, "lastRows", defaults.lastRows, 1, 15);
    o.lastColumns = readInt(json, "lastColumns", defaults.lastColumns, 1, 15);
    return o;
}

// The target is written as its number, so the enumerators' values are part of the stored form and
// can't be renumbered without changing what older records mean.
QJsonObject PrintOptions::toJson() const
{
    return {
        {QStringLiteral("target"), int(target)},
        {QStringLiteral("jpegQuality"), jpegQuality},
        {QStringLiteral("customFileSize"), customFileSize},
        {QStringLiteral("customWidth"), customWidth},
        {QStringLiteral("customHeight"), customHeight},
        {QStringLiteral("repeatOne"), repeatOne},
        {QStringLiteral("keepSquare"), keepSquare},
        {QStringLiteral("units"), units},
        {QStringLiteral("showGuides"), showGuides},
        {QStringLiteral("rulers"), rulers},
        {QStringLiteral("guideMargins"), guideMargins},
        {QStringLiteral("guideCells"), guideCells},
        {QStringLiteral("guideDimensions"), guideDimensions},
        {QStringLiteral("strokeWidth"), strokeWidth},
        {QStringLiteral("identityText"), identityText},
        {QStringLiteral("sharpenMedia"), sharpenMedia},
        {QStringLiteral("lastRows"), lastRows},
        {QStringLiteral("lastColumns"), lastColumns},
    };
}

QPageLayout defaultPageLayout()
{
    return makeLayout(localeDefaultSize(), QPageLayout::Portrait);
}

int defaultUnits()
{
    return isMetric() ? 1 : 0;
}

// On reading, a standard id alone decides the size; the width and height matter for custom paper.
// Rounding to whole points means that a custom size of 500.4 points comes back as 500.
QJsonObject pageLayoutToJson(const QPageLayout &layout)
{
    const QPageSize size = layout.pageSize();
    const QSizeF points = size.size(QPageSize::Point);
    return {
        {QStringLiteral("id"), int(size.id())},
        {QStringLiteral("width"), int(std::lround(points.width()))},
        {QStringLiteral("height"), int(std::lround(points.height()))},
        {QStringLiteral("name"), size.name()},
        {QStringLiteral("landscape"), layout.orientation() == QPageLayout::Landscape},
    };
}

QPageLayout pageLayoutFromJson(const QJsonObject &json, const QPageLayout &base)
{
    QPageSize size = base.pageSize();
    if (json.contains(QLatin1String("id"))) {
        // An id that isn't a whole number falls back to the custom one, so the size is then looked
        // for in "width" and "height".
        const int id = json.value(QLatin1String("id")).toInt(kCustomId);
        // Ids are checked before the cast below, so that a number outside the enumeration never
        // becomes a PageSizeId.
        if (id == kCustomId || id < 0 || id > kLastId) {
            // Sizes are read as doubles first so that a huge number is
            // refused rather than wrapped by the integer conversion.
            const double width = json.value(QLatin1String("width")).toDouble(0);
            const double height = json.value(QLatin1String("height")).toDouble(0);
            // A missing or non-numeric side reads as 0 and fails here, as a NaN would, which
            // leaves the base size in place. Accepted sides lose their fraction in the conversion:
            // 612.9 becomes 612.
            if (width >= 1 && height >= 1 && width <= kMaxPaperPoints && height <= kMaxPaperPoints) {
                // QPageSize matches sizes loosely by default, so one within a few points of a
                // standard paper takes on that paper's size and id instead of staying custom.
                size = QPageSize(QSize(int(width), int(height)), json.value(QLatin1String("name")).toString());
            }
        } else {
            size = QPageSize(QPageSize::PageSizeId(id));
        }
    }
    // Reached with an invalid size when the base layout itself has none and the JSON gave no
    // usable one.
    if (!size.isValid())
        size = localeDefaultSize();
    QPageLayout::Orientation orientation = base.orientation();
    const QJsonValue landscape = json.value(QLatin1String("landscape"));
    if (landscape.isBool())
        orientation = landscape.toBool() ? QPageLayout::Landscape : QPageLayout::Portrait;
    return makeLayout(size, orientation);
}

} // namespace pk::ui
