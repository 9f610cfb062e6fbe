// The export configuration's name tables, its lenient JSON reader and writer,
// its validation and the output size of a resize.
#include "services/exportsettings.h"

#include "services/namingtemplate.h"

#include <QJsonValue>

#include <algorithm>
#include <climits>
#include <cmath>

namespace pk::services {

namespace {

// The widest output side outputSize hands out. Stored presets may ask for
// sizes whose product with a large source does not fit an int; the export
// refuses anything this large with its own message.
constexpr double kMaxOutputSide = double(INT_MAX / 2);

// Reads one JSON object into settings, field by field, collecting messages
// about unknown names when asked to.
class Reader
{
public:
    // Keeps a reference to the object and a bare pointer to the list, so both must outlive the
    // reader; in fromJson they do, because the reader is a local there. A null list turns the
    // messages off without changing what is read.
    Reader(const QJsonObject &object, QStringList *messages)
        : m_object(object)
        , m_messages(messages)
    {
    }

    // Turns a stored name into its position in the table, which is the number the field holds:
    // "tiff" in formatNames is found at index 2, the value of Tiff. A missing key leaves the field
    // alone silently, while a name outside the table leaves it alone with a message.
    void enumeration(const char *key, int &field, const QStringList &names)
    {
        const QJsonValue value = m_object.value(QLatin1String(key));
        if (value.isUndefined())
            return;
        // A value that is not a string reads as an empty string here. No table holds an empty
        // name, so such a value is handled as an unknown name.
        const QString text = value.toString();
        const qsizetype index = names.indexOf(text);
        if (index >= 0) {
            field = int(index);
            return;
        }
        // The message lists the whole table, so the caller sees the accepted spellings. The
        // comparison is case-sensitive: "JPEG" is reported although "jpeg" is accepted.
        if (m_messages) {
            *m_messages << ExportSettings::tr("\"%1\": \"%2\" is not one of %3.")
                               .arg(QLatin1String(key), text, names.join(QLatin1String(", ")));
        }
    }

    void text(const char *key, QString &field)
    {
        const QJsonValue value = m_object.value(QLatin1String(key));
        if (!value.isUndefined())
            field = value.toString();
    }

    // Only a real JSON true or false counts; 1 or "true" leaves the field as it was.
    void boolean(const char *key, bool &field)
    {
        const QJsonValue value = m_object.value(QLatin1String(key));
        if (value.isBool())
            field = value.toBool();
    }

    // A JSON number that is a whole number fitting an int, clamped.
    void integer(const char *key, int &field, int low, int high)
    {
        const QJsonValue value = m_object.value(QLatin1String(key));
        if (!value.isDouble())
            return;
        const double number = value.toDouble();
        // A NaN differs from its own floor, so the first test also rejects it. The range test must
        // come before the cast below, because converting a double that does not fit an int is
        // undefined behaviour.
        if (number != std::floor(number) || number < double(INT_MIN) || number > double(INT_MAX))
            return;
        // Whole numbers outside the allowed range are pulled to the nearest limit instead of being
        // dropped: quality 150 becomes 100 and quality 0 becomes 1, whereas 85.5 never gets here
        // and keeps the default.
        field = std::clamp(int(number), low, high);
    }

    void number(const char *key, double &field, double low, double high)
    {
        const QJsonValue value = m_object.value(QLatin1String(key));
        // std::clamp hands a NaN back unchanged, since every comparison with it is false, so it
        // has to be refused before clamping. Fractions are welcome here, unlike in integer().
        if (value.isDouble() && !std::isnan(value.toDouble()))
            field = std::clamp(value.toDouble(), low, high);
    }

    const QJsonValue value(const char *key) const { return m_object.value(QLatin1String(key)); }

private:
    const QJsonObject &m_object;
    QStringList *m_messages;
};

// The writing counterpart of enumeration(). A number outside the table falls back to the first
// name, so a format of 9 is written as "jpeg" and reads back as 0. The table must not be empty,
// because first() needs an element.
QString nameOf(const QStringList &names, int value)
{
    return value >= 0 && value < names.size() ? names.at(value) : names.first();
}

} // namespace

// In this and the following tables the position of a name is the number kept in the field, so the
// order must match the enumerators exactly. Inserting a name in the middle shifts the later ones,
// and renaming one makes JSON that was already stored fall back to the default.
const QStringList &ExportSettings::destinationNames()
{
    static const QStringList names{QStringLiteral("folder"), QStringLiteral("same_as_original")};
    return names;
}

const QStringList &ExportSettings::conflictNames()
{
    static const QStringList names{QStringLiteral("ask"), QStringLiteral("unique"), QStringLiteral("overwrite"),
                                   QStringLiteral("skip")};
    return names;
}

const QStringList &ExportSettings::formatNames()
{
    static const QStringList names{QStringLiteral("jpeg"), QStringLiteral("png"), QStringLiteral("tiff"),
                                   QStringLiteral("webp"), QStringLiteral("original")};
    return names;
}

const QStringList &ExportSettings::resizeNames()
{
    // Matches the Resize enumerators one by one: "none" is ResizeNone at 0 and "percentage" is
    // ResizePercentage at 5. outputSize switches on these same numbers.
    static const QStringList names{QStringLiteral("none"),         QStringLiteral("long_edge"),
                                   QStringLiteral("short_edge"),   QStringLiteral("width_height"),
                                   QStringLiteral("megapixels"),   QStringLiteral("percentage")};
    return names;
}

// The numbers for this table and the next are not declared in ExportSettings but come in with the
// sharpening header, so a change to the order there has to be repeated here.
const QStringList &ExportSettings::sharpenForNames()
{
    static const QStringList names{QStringLiteral("none"), QStringLiteral("screen"), QStringLiteral("matte"),
                                   QStringLiteral("glossy")};
    return names;
}

const QStringList &ExportSettings::sharpenAmountNames()
{
    static const QStringList names{QStringLiteral("low"), QStringLiteral("standard"), QStringLiteral("high")};
    return names;
}

const QStringList &ExportSettings::metadataNames()
{
    static const QStringList names{QStringLiteral("all"), QStringLiteral("all_except_camera_and_location"),
                                   QStringLiteral("copyright_only"), QStringLiteral("none")};
    return names;
}

const QStringList &ExportSettings::postActionNames()
{
    static const QStringList names{QStringLiteral("none"), QStringLiteral("reveal"), QStringLiteral("vantrel"),
                                   QStringLiteral("application")};
    return names;
}

// Derives the list by writing out a default object, so a key added to toJson is accepted at once.
// fromJson still needs its own line to read it, or the key would pass without a message and have
// no effect. toJson must not call this function, as the static would then be initialised
// recursively.
const QStringList &ExportSettings::acceptedKeys()
{
    // QJsonObject keeps its keys sorted, so this is already in key order.
    static const QStringList keys = ExportSettings().toJson().keys();
    return keys;
}

ExportSettings ExportSettings::fromJson(const QJsonObject &object, QStringList *messages)
{
    // Begins with the member defaults, so a key absent from the object needs no handling of its
    // own.
    ExportSettings s;
    // Unknown keys are looked for only when someone wants to hear about them; they never influence
    // the result. This pass comes before the fields are read, which puts its messages first in the
    // list.
    if (messages) {
        const QStringList &accepted = acceptedKeys();
        for (const QString &key : object.keys()) {
            if (!accepted.contains(key)) {
                *messages << tr("Unknown export setting \"%1\". Accepted: %2.")
                                 .arg(key, accepted.join(QLatin1String(", ")));
            }
        }
    }

    // The order of the calls below is the order in which unknown names are reported. The limits
    // passed here repeat the ranges noted beside the fields in the header, so the two have to be
    // changed together.
    Reader read(object, messages);
    read.enumeration("destination", s.destination, destinationNames());
    read.text("folder", s.folder);
    read.text("subfolder", s.subfolder);
    read.enumeration("conflict", s.conflict, conflictNames());
    read.boolean("addToCatalog", s.addToCatalog);
    read.text("nameTemplate", s.nameTemplate);
    read.integer("sequenceStart", s.sequenceStart, 0, 999'999'999);
    read.text("customText", s.customText);
    read.enumeration("format", s.format, formatNames());
    read.integer("quality", s.quality, 1, 100);
    read.boolean("limitFileSize", s.limitFileSize);
    read.integer("limitFileSizeKb", s.limitFileSizeKb, 10, 1'000'000);
    if (!read.value("bitDepth").isUndefined()) {
        const QJsonValue depth = read.value("bitDepth");
        // Just the number 16 selects 16 bits. Every other value that is present, such as 12 or the
        // string "16", gives 8.
        s.bitDepth = depth.isDouble() && depth.toDouble() == 16.0 ? 16 : 8;
    }
    if (!read.value("tiffCompression").isUndefined()) {
        const QString compression = read.value("tiffCompression").toString();
        // Compression is stored as text rather than as a table index, so it is checked by hand:
        // "none" and "zip" pass through, and everything else, "lzw" included, ends as "lzw".
        s.tiffCompression = compression == QLatin1String("none") || compression == QLatin1String("zip")
            ? compression
            : QStringLiteral("lzw");
    }
    read.text("colorSpace", s.colorSpace);
    read.text("iccProfile", s.iccProfile);
    read.integer("renderingIntent", s.renderingIntent, 0, 3);
    read.enumeration("resize", s.resize, resizeNames());
    read.integer("resizeLongEdge", s.resizeLongEdge, 1, 100'000);
    read.integer("resizeWidth", s.resizeWidth, 1, 100'000);
    read.integer("resizeHeight", s.resizeHeight, 1, 100'000);
    read.number("resizeMegapixels", s.resizeMegapixels, 0.01, 1000.0);
    read.number("resizePercent", s.resizePercent, 1.0, 1000.0);
    read.boolean("dontEnlarge", s.dontEnlarge);
    read.number("dpi", s.dpi, 1.0, 10'000.0);
    read.enumeration("sharpenFor", s.sharpenFor, sharpenForNames());
    read.enumeration("sharpenAmount", s.sharpenAmount, sharpenAmountNames());
    read.enumeration("metadata", s.metadata, metadataNames());
    read.boolean("removeLocation", s.removeLocation);
    read.boolean("keywordsAsHierarchy", s.keywordsAsHierarchy);
    // Anything but an object leaves the default watermark in place. Fields inside the object are
    // left to the watermark's own reader.
    if (read.value("watermark").isObject())
        s.watermark = Watermark::fromJson(read.value("watermark").toObject());
    read.enumeration("postAction", s.postAction, postActionNames());
    read.text("postApplication", s.postApplication);
    return s;
}

// Writes every field, including those the current choices do not use, because acceptedKeys takes
// its list from this output. Each key must be spelled exactly as in fromJson, or the setting is
// lost on the way back.
QJsonObject ExportSettings::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("destination"), nameOf(destinationNames(), destination));
    o.insert(QStringLiteral("folder"), folder);
    o.insert(QStringLiteral("subfolder"), subfolder);
    o.insert(QStringLiteral("conflict"), nameOf(conflictNames(), conflict));
    o.insert(QStringLiteral("addToCatalog"), addToCatalog);
    o.insert(QStringLiteral("nameTemplate"), nameTemplate);
    o.insert(QStringLiteral("sequenceStart"), sequenceStart);
    o.insert(QStringLiteral("customText"), customText);
    o.insert(QStringLiteral("format"), nameOf(formatNames(), format));
    o.insert(QStringLiteral("quality"), quality);
    o.insert(QStringLiteral("limitFileSize"), limitFileSize);
    o.insert(QStringLiteral("limitFileSizeKb"), limitFileSizeKb);
    o.insert(QStringLiteral("bitDepth"), bitDepth);
    o.insert(QStringLiteral("tiffCompression"), tiffCompression);
    o.insert(QStringLiteral("colorSpace"), colorSpace);
    o.insert(QStringLiteral("iccProfile"), iccProfile);
    o.insert(QStringLiteral("renderingIntent"), renderingIntent);
    o.insert(QStringLiteral("resize"), nameOf(resizeNames(), resize));
    o.insert(QStringLiteral("resizeLongEdge"), resizeLongEdge);
    o.insert(QStringLiteral("resizeWidth"), resizeWidth);
    o.insert(QStringLiteral("resizeHeight"), resizeHeight);
    o.insert(QStringLiteral("resizeMegapixels"), resizeMegapixels);
    o.insert(QStringLiteral("resizePercent"), resizePercent);
    o.insert(QStringLiteral("dontEnlarge"), dontEnlarge);
    o.insert(QStringLiteral("dpi"), dpi);
    o.insert(QStringLiteral("sharpenFor"), nameOf(sharpenForNames(), sharpenFor));
    o.insert(QStringLiteral("sharpenAmount"), nameOf(sharpenAmountNames(), sharpenAmount));
    o.insert(QStringLiteral("metadata"), nameOf(metadataNames(), metadata));
    o.insert(QStringLiteral("removeLocation"), removeLocation);
    o.insert(QStringLiteral("keywordsAsHierarchy"), keywordsAsHierarchy);
    o.insert(QStringLiteral("watermark"), watermark.toJson());
    o.insert(QStringLiteral("postAction"), nameOf(postActionNames(), postAction));
    o.insert(QStringLiteral("postApplication"), postApplication);
    return o;
}

QStringList ExportSettings::validate() const
{
    return validate(nullptr);
}

// Collects all problems instead of stopping at the first. Every append to problems is paired with
// one to about, which keeps the two lists the same length, so index i in both speaks of the same
// problem.
QStringList ExportSettings::validate(QStringList *keys) const
{
    QStringList problems;
    QStringList about;
    // The folder matters only when exporting to a chosen folder. Trimming makes a path of nothing
    // but spaces count as empty.
    if (destination == DestinationFolder && folder.trimmed().isEmpty()) {
        problems << tr("Choose a destination folder.");
        about << QStringLiteral("folder");
    }
    // The template is parsed only for its error text, which is passed on as it is; an empty error
    // means the template is usable.
    const NamingTemplate names = NamingTemplate::parse(nameTemplate);
    if (!names.error.isEmpty()) {
        problems << names.error;
        about << QStringLiteral("nameTemplate");
    }
    if (colorSpace == QLatin1String("custom") && iccProfile.isEmpty() && format != Original) {
        problems << tr("Choose an ICC profile, or another colour space.");
        about << QStringLiteral("iccProfile");
    }
    if (postAction == PostApplication && postApplication.isEmpty()) {
        problems << tr("Choose the application to open the exported photos with.");
        about << QStringLiteral("postApplication");
    }
    // The caller's list is replaced, not appended to, so it is also emptied when there are no
    // problems.
    if (keys)
        *keys = about;
    return problems;
}

QString ExportSettings::fileExtension(const QString &originalSuffix) const
{
    switch (format) {
    case Jpeg:
        return QStringLiteral("jpg");
    case Png:
        return QStringLiteral("png");
    case Tiff:
        return QStringLiteral("tif");
    case Webp:
        return QStringLiteral("webp");
    default:
        return originalSuffix;
    }
}

// Reduces every resize mode to one factor applied to both sides, which keeps the proportions apart
// from rounding. A 6000 x 4000 source with a long edge of 2048 gets 2048 / 6000 = 0.3413 and comes
// out as 2048 x 1365.
QSize ExportSettings::outputSize(const QSize &source) const
{
    const double w = source.width();
    const double h = source.height();
    if (w <= 0 || h <= 0)
        return source;

    double scale = 1.0;
    switch (resize) {
    case ResizeNone:
        return source;
    case ResizeLongEdge:
        scale = resizeLongEdge / std::max(w, h);
        break;
    case ResizeShortEdge:
        // The short edge shares the resizeLongEdge field: 2048 on a 6000 x 4000 source gives
        // 0.512, hence 3072 x 2048.
        scale = resizeLongEdge / std::min(w, h);
        break;
    case ResizeWidthHeight:
        // The smaller factor makes the picture fit inside the box without cropping. For 6000 x
        // 4000 in 1920 x 1080 the factors are 0.32 and 0.27; 0.27 wins and gives 1620 x 1080.
        scale = std::min(resizeHeight / h, resizeWidth / w);
        break;
    case ResizeMegapixels:
        // The area grows with the square of the factor, hence the root: 12 megapixels from 6000 x
        // 4000 is the root of 0.5, about 0.7071, giving 4243 x 2828. The product is taken in
        // doubles, so a huge source cannot overflow an int.
        scale = std::sqrt(resizeMegapixels * 1'000'000.0 / (w * h));
        break;
    case ResizePercentage:
        scale = resizePercent / 100.0;
        break;
    default:
        break;
    }
    // A NaN factor fails this comparison and falls through to the check below.
    if (dontEnlarge && scale >= 1.0)
        return source;

    // Values set in code rather than read from JSON are not clamped: a NaN
    // scale keeps the source, and sides are held to a range an int holds.
    if (std::isnan(scale))
        return source;
    // Rounding comes first and the clamp second, so a thin side cannot vanish: 10000 x 10 at a
    // factor of 0.01 gives 100 and 0.1, and the latter rounds to 0 and is raised to 1. The cast
    // comes last, when the value is known to fit.
    const auto side = [&](double length) {
        return int(std::clamp(std::round(length * scale), 1.0, kMaxOutputSide));
    };
    return QSize(side(w), side(h));
}

// Builds a new list on each call, so the names follow the translation in force at that moment.
// Every preset starts from the defaults and sets only what differs, so changing a default in the
// header changes the presets too.
QList<QPair<QString, ExportSettings>> ExportSettings::builtInPresets()
{
    QList<QPair<QString, ExportSettings>> presets;

    ExportSettings full;
    full.quality = 92;
    presets.append({tr("Full-size JPEG"), full});

    ExportSettings web;
    web.quality = 82;
    // dontEnlarge keeps its default of true, so a source whose long edge is already 2048 or less
    // is not scaled up.
    web.resize = ResizeLongEdge;
    web.resizeLongEdge = 2048;
    web.sharpenFor = SharpenScreen;
    web.dpi = 72.0;
    presets.append({tr("Web 2048 px"), web});

    ExportSettings email;
    email.quality = 75;
    email.resize = ResizeLongEdge;
    email.resizeLongEdge = 1200;
    email.sharpenFor = SharpenScreen;
    email.metadata = MetadataCopyrightOnly;
    email.removeLocation = true;
    email.dpi = 72.0;
    presets.append({tr("Email 1200 px"), email});

    ExportSettings tiff;
    tiff.format = Tiff;
    tiff.bitDepth = 16;
    tiff.tiffCompression = QStringLiteral("zip");
    tiff.colorSpace = QStringLiteral("prophoto");
    presets.append({tr("16-bit TIFF"), tiff});

    ExportSettings original;
    original.format = Original;
    presets.append({tr("Original"), original});

    return presets;
}

} // namespace pk::services
