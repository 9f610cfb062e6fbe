// The mapping between ImageMetadata plus develop settings and XMP properties:
// the fixed order and forms written, the fallbacks accepted on reading, and
// the set of properties the system owns when packets are merged.
#include "imageio/xmpmapping.h"

#include "imageio/formats/xmpnamespaces.h"
#include "imageio/imagemetadata.h"

#include <QJsonDocument>
#include <QSet>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace pk::imageio {

namespace {

using namespace xmpns;

// Kept in lower case because normalizeColorLabel compares them with lowered text and
// capitaliseLabel compares them as they stand.
const std::array<QLatin1StringView, 5> kLabelNames { QLatin1StringView("red"),
    QLatin1StringView("yellow"), QLatin1StringView("green"), QLatin1StringView("blue"),
    QLatin1StringView("purple") };

// The line break keeps the two parts apart, so that a different split of the same characters
// cannot give the same key. An XML name cannot contain one.
QString key(QStringView uri, QStringView name)
{
    return uri + QLatin1Char('\n') + name;
}

// Built once, on the first call. mergeUnmanagedProperties never carries a listed property over
// from the old packet, so anything metadataToXmp writes must be listed here or a cleared value
// would come back. HasExtendedXMP is listed though it is not written, which makes a merge drop it.
// The properties read only as fallbacks, such as CreateDate and LensModel, are not listed and
// survive a merge.
const QSet<QString> &managedSet()
{
    static const QSet<QString> set = [] {
        struct Group
        {
            QLatin1StringView uri;
            std::initializer_list<const char *> names;
        };
        const Group groups[] = {
            { kDc, { "title", "description", "subject", "creator", "rights" } },
            { kXmp, { "Rating", "Label" } },
            { kPhotoshop, { "DateCreated" } },
            { kTiff, { "Make", "Model", "Orientation" } },
            { kExif,
                { "ExposureTime", "FNumber", "FocalLength", "FocalLengthIn35mmFilm",
                    "ISOSpeedRatings", "ExposureBiasValue", "Flash", "DateTimeOriginal",
                    "GPSLatitude", "GPSLongitude", "GPSAltitude", "GPSAltitudeRef" } },
            { kAux, { "Lens", "SerialNumber" } },
            { kPkor, { "DevelopSettings", "ProcessVersion", "hierarchicalSubject" } },
            { kXmpNote, { "HasExtendedXMP" } },
        };
        QSet<QString> s;
        for (const Group &g : groups) {
            for (const char *name : g.names)
                s.insert(key(QString(g.uri), QString::fromLatin1(name)));
        }
        return s;
    }();
    return set;
}

// Whole numbers for the 35 mm focal length and ISO: the value plus 0.5,
// truncated; the bound keeps the conversion defined for absurd records.
qint64 roundedWhole(double value)
{
    const double v = value + 0.5;
    // Also catches infinity, whose conversion to an integer would be undefined. An ordinary value
    // such as 27.6 becomes 28.1 and then 28.
    if (!(v < 9.0e18))
        return std::numeric_limits<qint64>::max();
    return qint64(v);
}

// Turns "red" into "Red" for the file, and normalizeColorLabel undoes it on reading. A label
// outside the list, the empty one included, passes through unchanged.
QString capitaliseLabel(const QString &label)
{
    for (QLatin1StringView name : kLabelNames) {
        if (label == name)
            return label.at(0).toUpper() + label.mid(1);
    }
    return label;
}

// The capture time's own digits, milliseconds only when not zero, and a
// zone suffix only for an offset the photo's metadata gave: a "Z" would make
// other programs move the camera's wall clock by the viewer's offset.
QString formatDate(const QDateTime &time)
{
    // Date and clock are taken in the time's own zone, with no conversion, so the digits written
    // are the ones the record holds.
    const QDate date = time.date();
    const QTime clock = time.time();
    const QLatin1Char zero('0');
    QString text = QStringLiteral("%1-%2-%3T%4:%5:%6")
                       .arg(date.year(), 4, 10, zero)
                       .arg(date.month(), 2, 10, zero)
                       .arg(date.day(), 2, 10, zero)
                       .arg(clock.hour(), 2, 10, zero)
                       .arg(clock.minute(), 2, 10, zero)
                       .arg(clock.second(), 2, 10, zero);
    if (clock.msec() != 0)
        text += QStringLiteral(".%1").arg(clock.msec(), 3, 10, zero);
    if (capturedWithOffset(time)) {
        const int offset = time.offsetFromUtc();
        // The sign is taken off before dividing, so that hours and minutes are both positive:
        // -12600 seconds is 210 minutes and gives "-03:30".
        const int minutes = std::abs(offset) / 60;
        text += QStringLiteral("%1%2:%3")
                    .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                    .arg(minutes / 60, 2, 10, zero)
                    .arg(minutes % 60, 2, 10, zero);
    }
    return text;
}

const XmpNode *prop(const XmpPacket &packet, QLatin1StringView uri, const char *name)
{
    return findProperty(packet, QString(uri), QString::fromLatin1(name));
}

bool number(const XmpPacket &packet, QLatin1StringView uri, const char *name, double &value)
{
    return propertyNumber(packet, QString(uri), QString::fromLatin1(name), value);
}

// A missing property and an empty one both give an empty string, so callers can keep the record's
// value in either case.
QString nonEmptyText(const XmpPacket &packet, QLatin1StringView uri, const char *name)
{
    const XmpNode *node = prop(packet, uri, name);
    return node ? propertyText(*node) : QString();
}

// When the packet has either keyword property, its keywords replace the record's list, even with
// an empty one. When it has neither, the record's list stays. Paths come first in the result, then
// the flat keywords that no path covers.
void readKeywords(const XmpPacket &packet, ImageMetadata &metadata)
{
    const XmpNode *flat = prop(packet, kDc, "subject");
    const XmpNode *paths = prop(packet, kPkor, "hierarchicalSubject");
    if (!flat && !paths)
        return;
    QStringList result;
    QSet<QString> parts;
    if (paths) {
        for (const QString &item : propertyItems(*paths)) {
            const QString path = normalizeKeywordPath(item);
            if (path.isEmpty())
                continue;
            result.append(path);
            // Every level of a path is noted, because other programs may list the parents as flat
            // keywords too. With the path "Places|Italy" and the flat keywords "Places", "Italy"
            // and "Sunset", the result is "Places|Italy" and "Sunset".
            for (const QString &part : path.split(QLatin1Char('|')))
                parts.insert(part);
        }
    }
    if (flat) {
        for (const QString &item : propertyItems(*flat)) {
            if (!item.isEmpty() && !parts.contains(item))
                result.append(item);
        }
    }
    result.removeDuplicates();
    metadata.keywords = result;
}

void readGps(const XmpPacket &packet, ImageMetadata &metadata)
{
    const XmpNode *lat = prop(packet, kExif, "GPSLatitude");
    const XmpNode *lon = prop(packet, kExif, "GPSLongitude");
    double latitude = 0.0;
    double longitude = 0.0;
    // A position is taken whole or not at all: if one coordinate is missing or malformed, or the
    // latitude is beyond 90 degrees, the record keeps the position it had.
    if (!lat || !lon || !parseGpsCoordinate(propertyText(*lat), latitude)
        || !parseGpsCoordinate(propertyText(*lon), longitude) || std::fabs(latitude) > 90.0)
        return;
    metadata.hasGps = true;
    metadata.latitude = latitude;
    metadata.longitude = longitude;
    // Cleared first so that an altitude from an earlier source is not paired with the new
    // position.
    metadata.altitude = 0.0;
    double altitude = 0.0;
    if (number(packet, kExif, "GPSAltitude", altitude)) {
        const XmpNode *ref = prop(packet, kExif, "GPSAltitudeRef");
        // A reference of 1 means below sea level, so an altitude of 12 becomes -12.
        if (ref && propertyText(*ref) == QLatin1StringView("1"))
            altitude = -altitude;
        metadata.altitude = altitude;
    }
}

// Lays the packet over a record that may already be filled. The descriptive texts are replaced
// whenever their property is present, even by an empty one, so a cleared title stays cleared.
// Camera fields change only for a non-empty text or a number in range, so a blank or zero entry
// does not erase what the record knows.
void readFields(const XmpPacket &packet, ImageMetadata &m)
{
    if (const XmpNode *n = prop(packet, kDc, "title"))
        m.title = propertyText(*n);
    if (const XmpNode *n = prop(packet, kDc, "description"))
        m.description = propertyText(*n);
    if (const XmpNode *n = prop(packet, kDc, "rights"))
        m.rights = propertyText(*n);
    if (const XmpNode *n = prop(packet, kDc, "creator")) {
        // Several creators become one string, such as "A, B". Empty items go first so that no
        // stray separators appear.
        QStringList items = propertyItems(*n);
        items.removeAll(QString());
        m.creator = items.join(QStringLiteral(", "));
    }
    readKeywords(packet, m);

    double v = 0.0;
    // Fractions are rounded and the result is limited to the XMP range, where -1 means rejected:
    // 3.6 becomes 4 and 7 becomes 5.
    if (number(packet, kXmp, "Rating", v))
        m.rating = int(std::clamp(std::round(v), -1.0, 5.0));
    if (const XmpNode *n = prop(packet, kXmp, "Label"))
        m.label = normalizeColorLabel(propertyText(*n));

    // The order is the precedence. A date that does not parse is passed over for the next one, and
    // if none parses the record keeps its capture time.
    for (const char *name : { "DateCreated", "DateTimeOriginal", "CreateDate" }) {
        const QLatin1StringView uri = qstrcmp(name, "DateCreated") == 0 ? kPhotoshop
            : qstrcmp(name, "DateTimeOriginal") == 0                    ? kExif
                                                                        : kXmp;
        const XmpNode *n = prop(packet, uri, name);
        if (!n)
            continue;
        const QDateTime time = parseXmpDate(propertyText(*n));
        if (time.isValid()) {
            m.captureTime = time;
            break;
        }
    }

    if (QString t = nonEmptyText(packet, kTiff, "Make"); !t.isEmpty())
        m.make = t;
    if (QString t = nonEmptyText(packet, kTiff, "Model"); !t.isEmpty())
        m.model = t;
    if (number(packet, kTiff, "Orientation", v) && v >= 1.0 && v <= 8.0)
        m.orientation = int(v);

    if (number(packet, kExif, "ExposureTime", v) && v > 0.0)
        m.exposureTime = v;
    if (number(packet, kExif, "FNumber", v) && v > 0.0)
        m.fNumber = v;
    if (number(packet, kExif, "FocalLength", v) && v > 0.0)
        m.focalLength = v;
    if (number(packet, kExif, "FocalLengthIn35mmFilm", v) && v > 0.0)
        m.focalLength35 = v;
    // The EXIF 2.3 name is tried when the older property is missing, unreadable or not positive.
    if (number(packet, kExif, "ISOSpeedRatings", v) && v > 0.0)
        m.iso = v;
    else if (number(packet, kExifEx, "PhotographicSensitivity", v) && v > 0.0)
        m.iso = v;
    // Zero and negative values are valid here, so unlike the fields above there is no test for a
    // positive number.
    if (number(packet, kExif, "ExposureBiasValue", v))
        m.exposureBias = v;
    if (const XmpNode *n = prop(packet, kExif, "Flash")) {
        QString fired;
        // Case is ignored because programs write both "True" and "true". A Flash structure without
        // Fired leaves the flag as it was.
        if (findField(*n, QString(kExif), QStringLiteral("Fired"), fired))
            m.flashFired = fired.compare(QLatin1StringView("true"), Qt::CaseInsensitive) == 0;
    }

    if (QString t = nonEmptyText(packet, kAux, "Lens"); !t.isEmpty())
        m.lens = t;
    else if (QString t2 = nonEmptyText(packet, kExifEx, "LensModel"); !t2.isEmpty())
        m.lens = t2;
    if (QString t = nonEmptyText(packet, kAux, "SerialNumber"); !t.isEmpty())
        m.serialNumber = t;
    else if (QString t2 = nonEmptyText(packet, kExifEx, "BodySerialNumber"); !t2.isEmpty())
        m.serialNumber = t2;

    readGps(packet, m);
}

} // namespace

// Builds the packet in a fixed property order. Values that are unset are left out, but
// includeEmpty still writes the title, description, creator, rights, subject and label when they
// are empty, so that a reader such as readFields sees them as cleared. writeSidecar passes false
// and relies on the merge to drop cleared properties.
XmpPacket metadataToXmp(
    const ImageMetadata &m, const QJsonObject &developSettings, bool includeEmpty)
{
    XmpPacket packet;
    const QString dc = kDc;
    const QString alt = QStringLiteral("Alt");
    const auto langAlt = [&](const char *name, const QString &text) {
        if (!text.isEmpty() || includeEmpty)
            packet.append(makeArrayProperty(dc, QString::fromLatin1(name), alt, { text }, true));
    };
    const auto simple = [&](QLatin1StringView uri, const char *name, const QString &value) {
        packet.append(makeSimpleProperty(uri, QString::fromLatin1(name), value));
    };

    langAlt("title", m.title);
    langAlt("description", m.description);
    // The creator text is written as a single item, even when reading joined it from several
    // names. An empty creator gives an array without items, whereas langAlt writes one empty item.
    if (!m.creator.isEmpty() || includeEmpty)
        packet.append(makeArrayProperty(dc, QStringLiteral("creator"), QStringLiteral("Seq"),
            m.creator.isEmpty() ? QStringList() : QStringList { m.creator }, false));
    langAlt("rights", m.rights);

    // Each keyword goes into the flat list by its last level, and paths are also kept whole:
    // "Places|Italy" adds "Italy" to flat and the full path to paths, while "Sunset" goes to flat
    // only. readKeywords drops the repeated "Italy" again.
    QStringList flat;
    QStringList paths;
    for (const QString &keyword : m.keywords) {
        const QString path = normalizeKeywordPath(keyword);
        if (path.isEmpty())
            continue;
        const qsizetype bar = path.lastIndexOf(QLatin1Char('|'));
        if (bar >= 0)
            paths.append(path);
        const QString leaf = bar >= 0 ? path.mid(bar + 1) : path;
        if (!flat.contains(leaf))
            flat.append(leaf);
    }
    if (!flat.isEmpty() || includeEmpty)
        packet.append(
            makeArrayProperty(dc, QStringLiteral("subject"), QStringLiteral("Bag"), flat, false));
    if (!paths.isEmpty())
        packet.append(makeArrayProperty(
            kPkor, QStringLiteral("hierarchicalSubject"), QStringLiteral("Bag"), paths, false));

    // Written even when it is 0, unlike the optional fields below, so the packet always states a
    // rating.
    simple(kXmp, "Rating", QString::number(std::clamp(m.rating, -1, 5)));
    if (!m.label.isEmpty() || includeEmpty)
        simple(kXmp, "Label", capitaliseLabel(m.label));

    if (m.captureTime.isValid()) {
        const QString text = formatDate(m.captureTime);
        // Both properties get the same text, so it does not matter which of them a reader prefers.
        simple(kPhotoshop, "DateCreated", text);
        simple(kExif, "DateTimeOriginal", text);
    }
    if (!m.make.isEmpty())
        simple(kTiff, "Make", m.make);
    if (!m.model.isEmpty())
        simple(kTiff, "Model", m.model);
    if (m.orientation >= 1 && m.orientation <= 8)
        simple(kTiff, "Orientation", QString::number(m.orientation));

    if (m.exposureTime > 0.0)
        simple(kExif, "ExposureTime", formatRational(m.exposureTime));
    if (m.fNumber > 0.0)
        simple(kExif, "FNumber", formatRational(m.fNumber));
    if (m.focalLength > 0.0)
        simple(kExif, "FocalLength", formatRational(m.focalLength));
    if (m.focalLength35 > 0.0)
        simple(kExif, "FocalLengthIn35mmFilm", QString::number(roundedWhole(m.focalLength35)));
    if (m.iso > 0.0)
        packet.append(makeArrayProperty(kExif, QStringLiteral("ISOSpeedRatings"),
            QStringLiteral("Seq"), { QString::number(roundedWhole(m.iso)) }, false));
    if (m.exposureBias != 0.0)
        simple(kExif, "ExposureBiasValue", formatRational(m.exposureBias));
    // Only a fired flash is recorded. A false flag leaves the property out, because the record
    // cannot tell "did not fire" from "unknown".
    if (m.flashFired) {
        XmpNode flash;
        flash.namespaceUri = kExif;
        flash.name = QStringLiteral("Flash");
        // With this attribute the children of the element are read as the fields of a structure,
        // which is how readFields finds Fired.
        flash.attributes.append({ kRdf, QStringLiteral("rdf"), QStringLiteral("parseType"),
            QStringLiteral("Resource") });
        flash.children.append(
            makeSimpleProperty(kExif, QStringLiteral("Fired"), QStringLiteral("True")));
        packet.append(flash);
    }
    if (!m.lens.isEmpty())
        simple(kAux, "Lens", m.lens);
    if (!m.serialNumber.isEmpty())
        simple(kAux, "SerialNumber", m.serialNumber);

    if (m.hasGps) {
        simple(kExif, "GPSLatitude",
            formatGpsCoordinate(m.latitude, QLatin1Char('N'), QLatin1Char('S')));
        simple(kExif, "GPSLongitude",
            formatGpsCoordinate(m.longitude, QLatin1Char('E'), QLatin1Char('W')));
        // The record keeps 0 for a position without altitude: writing it
        // would put the photo at sea level.
        if (m.altitude != 0.0 && std::isfinite(m.altitude)) {
            // The value is written without its sign, and the reference carries it: -12.5 becomes
            // 12.5 with "1". readGps puts the sign back.
            simple(kExif, "GPSAltitude", formatRational(std::fabs(m.altitude)));
            simple(kExif, "GPSAltitudeRef",
                m.altitude < 0.0 ? QStringLiteral("1") : QStringLiteral("0"));
        }
    }

    if (!developSettings.isEmpty()) {
        qint64 version = 1;
        const QJsonValue pv = developSettings.value(QLatin1StringView("processVersion"));
        if (pv.isDouble()) {
            const double d = pv.toDouble();
            // Only a whole number is accepted, so 2.5 leaves the version at 1. The bound lies just
            // under 2^53, up to which a double holds every whole number exactly.
            if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e15)
                version = qint64(d);
        }
        simple(kPkor, "ProcessVersion", QString::number(version));
        simple(kPkor, "DevelopSettings",
            QString::fromUtf8(QJsonDocument(developSettings).toJson(QJsonDocument::Compact)));
    }
    return packet;
}

// Either pointer may be null. The two outputs behave differently: metadata fields that the packet
// lacks keep their values, while the develop settings are always reset first, so a packet without
// them cannot leave old settings behind.
void xmpToMetadata(const XmpPacket &packet, ImageMetadata *metadata, QJsonObject *developSettings)
{
    if (metadata)
        readFields(packet, *metadata);
    if (!developSettings)
        return;
    *developSettings = QJsonObject();
    if (const XmpNode *n = prop(packet, kPkor, "DevelopSettings")) {
        const QJsonDocument document = QJsonDocument::fromJson(n->value.toUtf8());
        // Text that is not valid JSON, or whose top level is not an object, counts as no settings
        // and reports no error.
        if (document.isObject())
            *developSettings = document.object();
    }
}

// The match is exact and case-sensitive in both the namespace and the name.
bool isManagedProperty(QStringView namespaceUri, QStringView name)
{
    return managedSet().contains(key(namespaceUri, name));
}

// The new packet wins. An old property is added only when it is not managed and the new packet
// does not have it. A managed property missing from the new packet is therefore deleted, which is
// how clearing a title removes it from a sidecar. The additions follow the new properties in their
// old order.
void mergeUnmanagedProperties(XmpPacket &newPacket, const XmpPacket &oldPacket)
{
    for (const XmpNode &node : oldPacket) {
        if (isManagedProperty(node.namespaceUri, node.name))
            continue;
        if (findProperty(newPacket, node.namespaceUri, node.name))
            continue;
        newPacket.append(node);
    }
}

QDateTime parseXmpDate(const QString &text)
{
    const QString t = text.trimmed();
    // The form with milliseconds is tried before the plain one, so that a fraction of a second is
    // kept.
    QDateTime time = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (time.isValid())
        return time;
    time = QDateTime::fromString(t, Qt::ISODate);
    if (time.isValid())
        return time;
    // A date-time without zone that the local zone skips (the hour its
    // clocks move forward) still holds the camera's digits: they are kept,
    // marked UTC as the program keeps capture times, rather than lost. Text
    // that names a zone does not parse with the added "Z"; any other text
    // that does must be a reading the local zone skips.
    const QString asUtc = t + QLatin1Char('Z');
    time = QDateTime::fromString(asUtc, Qt::ISODateWithMs);
    if (!time.isValid())
        time = QDateTime::fromString(asUtc, Qt::ISODate);
    // The time is accepted only when the same digits are invalid in the local zone, which shows
    // that the skipped hour was the reason for the failure above.
    if (time.isValid() && !QDateTime(time.date(), time.time(), Qt::LocalTime).isValid())
        return time;
    const QDate date = QDate::fromString(t, Qt::ISODate);
    if (date.isValid()) {
        // A zone may move its clocks at midnight, so even 00:00 can be missing from a day. Then
        // UTC holds the digits.
        const QDateTime midnight(date, QTime(0, 0), Qt::LocalTime);
        return midnight.isValid() ? midnight : QDateTime(date, QTime(0, 0), Qt::UTC);
    }
    // An invalid time tells readFields to try the next date property.
    return {};
}

// Trims each level and drops the empty ones, so " Places | | Italy " becomes "Places|Italy". Text
// with nothing but bars and spaces gives an empty string, which the callers skip.
QString normalizeKeywordPath(const QString &text)
{
    QStringList parts;
    for (const QString &part : text.split(QLatin1Char('|'))) {
        const QString trimmed = part.trimmed();
        if (!trimmed.isEmpty())
            parts.append(trimmed);
    }
    return parts.join(QLatin1Char('|'));
}

// Ignores case for the five known colours, so " RED" becomes "red". Any other label is a user's
// own text and keeps its case, losing only the outer spaces.
QString normalizeColorLabel(const QString &text)
{
    const QString trimmed = text.trimmed();
    const QString lower = trimmed.toLower();
    for (QLatin1StringView name : kLabelNames) {
        if (lower == name)
            return lower;
    }
    return trimmed;
}

} // namespace pk::imageio
