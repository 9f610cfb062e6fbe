// Lookup, value and builder helpers of the XMP model, and the EXIF-style
// number formats (rationals, GPS coordinates) used inside XMP values.
#include "imageio/formats/xmppacket.h"

#include "imageio/formats/tiffdirectory.h"
#include "imageio/formats/xmpnamespaces.h"

#include <cmath>

namespace pk::imageio {

namespace {

// Reads and builds values in the XMP node tree and converts numbers to and from their text forms.
// Lookups match on namespace and name, and this test applies the same rule to the RDF elements
// that give arrays and structures their shape. Text and list access first look for an array
// container and fall back to the node's own value; the number lookup builds on the text access.
// The builders produce the same shapes that the lookups expect and filter their text through
// xmlSafe. The parsing helpers write their output argument only on success, so a caller's default
// survives a failure.
bool isRdf(const XmpNode &node, QLatin1StringView name)
{
    return node.namespaceUri == xmpns::kRdf && node.name == name;
}

// A locale-independent finite number of the whole (trimmed) text.
bool toFiniteDouble(QStringView text, double &value)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    // Qt also parses "inf" and "nan" as numbers, so a successful conversion is not enough.
    if (!ok || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

} // namespace

// The pointer refers into the packet's own list and must not be used after the packet is changed.
const XmpNode *findProperty(const XmpPacket &packet, QStringView namespaceUri, QStringView name)
{
    for (const XmpNode &node : packet) {
        if (node.name == name && node.namespaceUri == namespaceUri)
            return &node;
    }
    return nullptr;
}

int removeProperty(XmpPacket &packet, QStringView namespaceUri, QStringView name)
{
    return int(packet.removeIf([&](const XmpNode &node) {
        return node.name == name && node.namespaceUri == namespaceUri;
    }));
}

// Looks at direct children alone, and the result points into the node, so it lives no longer than
// the node's child list.
const XmpNode *arrayContainer(const XmpNode &node)
{
    for (const XmpNode &child : node.children) {
        if (isRdf(child, QLatin1StringView("Bag")) || isRdf(child, QLatin1StringView("Seq"))
            || isRdf(child, QLatin1StringView("Alt")))
            return &child;
    }
    return nullptr;
}

QString propertyText(const XmpNode &node)
{
    const XmpNode *container = arrayContainer(node);
    if (!container)
        return node.value.trimmed();
    const XmpNode *first = nullptr;
    for (const XmpNode &item : container->children) {
        if (!isRdf(item, QLatin1StringView("li")))
            continue;
        // Remembers the fallback while the loop goes on, because an x-default entry further down
        // still takes precedence.
        if (!first)
            first = &item;
        for (const XmpAttribute &attribute : item.attributes) {
            if (attribute.namespaceUri == xmpns::kXml && attribute.name == QLatin1StringView("lang")
                && attribute.value == QLatin1StringView("x-default"))
                return item.value.trimmed();
        }
    }
    // A container without any rdf:li gives an empty string.
    return first ? first->value.trimmed() : QString();
}

// For an array, empty items are kept so that an index in the list matches the position of its
// rdf:li. A simple property with blank text gives an empty list instead.
QStringList propertyItems(const XmpNode &node)
{
    QStringList items;
    const XmpNode *container = arrayContainer(node);
    if (!container) {
        const QString text = node.value.trimmed();
        if (!text.isEmpty())
            items.append(text);
        return items;
    }
    for (const XmpNode &item : container->children) {
        if (isRdf(item, QLatin1StringView("li")))
            items.append(item.value.trimmed());
    }
    return items;
}

bool propertyNumber(
    const XmpPacket &packet, QStringView namespaceUri, QStringView name, double &value)
{
    const XmpNode *node = findProperty(packet, namespaceUri, name);
    if (!node)
        return false;
    const QString text = propertyText(*node).trimmed();
    const qsizetype slash = text.indexOf(QLatin1Char('/'));
    // "5/2" gives 2.5. A leading slash, as in "/2", skips this branch and then fails as a plain
    // number; "5/2/3" fails because "2/3" is not a number.
    if (slash > 0) {
        double numerator = 0.0;
        double denominator = 0.0;
        if (!toFiniteDouble(QStringView(text).left(slash), numerator)
            || !toFiniteDouble(QStringView(text).mid(slash + 1), denominator) || denominator == 0.0)
            return false;
        const double quotient = numerator / denominator;
        // Two finite numbers can still overflow when divided, for example 1e308 by 1e-10.
        if (!std::isfinite(quotient))
            return false;
        value = quotient;
        return true;
    }
    return toFiniteDouble(text, value);
}

bool findField(const XmpNode &node, QStringView namespaceUri, QStringView name, QString &value)
{
    // Attributes are searched before child elements, so the attribute form wins when a field is
    // present in both.
    for (const XmpAttribute &attribute : node.attributes) {
        if (attribute.name == name && attribute.namespaceUri == namespaceUri) {
            value = attribute.value.trimmed();
            return true;
        }
    }
    for (const XmpNode &child : node.children) {
        if (child.name == name && child.namespaceUri == namespaceUri) {
            value = child.value.trimmed();
            return true;
        }
        // Depth is bounded by the reader's nesting limit.
        if (isRdf(child, QLatin1StringView("Description"))
            && findField(child, namespaceUri, name, value))
            return true;
    }
    return false;
}

// The prefix stays empty, as lookups do not use it.
XmpNode makeSimpleProperty(const QString &namespaceUri, const QString &name, const QString &value)
{
    XmpNode node;
    node.namespaceUri = namespaceUri;
    node.name = name;
    node.value = xmlSafe(value);
    return node;
}

XmpNode makeArrayProperty(const QString &namespaceUri, const QString &name,
    const QString &arrayType, const QStringList &items, bool languageAlternative)
{
    XmpNode container;
    container.namespaceUri = xmpns::kRdf;
    container.name = arrayType;
    container.children.reserve(items.size());
    for (const QString &item : items) {
        XmpNode li;
        li.namespaceUri = xmpns::kRdf;
        li.name = QStringLiteral("li");
        li.value = xmlSafe(item);
        // The tag goes on every item, and propertyText then returns the first of them.
        if (languageAlternative)
            li.attributes.append({ xmpns::kXml, QStringLiteral("xml"), QStringLiteral("lang"),
                QStringLiteral("x-default") });
        container.children.append(li);
    }
    XmpNode node;
    node.namespaceUri = namespaceUri;
    node.name = name;
    node.children.append(container);
    return node;
}

QString xmlSafe(const QString &text)
{
    // The test works on single UTF-16 units. Surrogates fall inside the allowed range, so a
    // character above U+FFFF keeps both of its halves.
    const auto allowed
        = [](char16_t c) { return c == 9 || c == 10 || c == 13 || (c >= 32 && c < 0xFFFE); };
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && allowed(text.at(i).unicode()))
        ++i;
    // Text with nothing to remove is returned as it is, sharing its data; a new string is built
    // only from the first bad character on.
    if (i == n)
        return text;
    QString result = text.left(i);
    for (; i < n; ++i) {
        const QChar c = text.at(i);
        if (allowed(c.unicode()))
            result.append(c);
    }
    return result;
}

QString formatRational(double value)
{
    // The fallback has a denominator of 1 because propertyNumber rejects a zero denominator; it
    // reads back as 0.
    if (!std::isfinite(value))
        return QStringLiteral("0/1");
    const detail::Rational r = detail::toRational(value, 1000000);
    return QStringLiteral("%1/%2").arg(r.numerator).arg(r.denominator);
}

QString formatGpsCoordinate(double value, QChar positive, QChar negative)
{
    // The sign is carried by the hemisphere letter alone: -73.25 with 'W' as the negative letter
    // gives "73,15.00000000W".
    double a = std::fabs(value);
    // Coordinates are at most 180 degrees; the bound keeps the integer
    // conversion defined for records that hold nonsense.
    if (!std::isfinite(a) || a > 1.0e9)
        a = 0.0;
    qint64 degrees = qint64(std::floor(a));
    QString minutes = QString::number((a - double(degrees)) * 60.0, 'f', 8);
    // Rounding to eight decimals can lift the minutes to 60. For 9.9999999999999 they come out as
    // "60.00000000", which is carried over to give "10,0.00000000".
    if (minutes.startsWith(QLatin1StringView("60."))) {
        minutes = QStringLiteral("0.00000000");
        ++degrees;
    }
    return QStringLiteral("%1,%2%3").arg(degrees).arg(minutes).arg(
        value < 0.0 ? negative : positive);
}

bool parseGpsCoordinate(const QString &text, double &value)
{
    QString body = text.trimmed();
    if (body.isEmpty())
        return false;
    double sign = 1.0;
    // Upper-casing accepts small letters too. Without a letter the sign factor stays at 1.
    const QChar last = body.back().toUpper();
    if (last == QLatin1Char('N') || last == QLatin1Char('E') || last == QLatin1Char('S')
        || last == QLatin1Char('W')) {
        if (last == QLatin1Char('S') || last == QLatin1Char('W'))
            sign = -1.0;
        body.chop(1);
    }
    const QStringList parts = body.split(QLatin1Char(','));
    // A lone letter such as "N" leaves an empty body, which splits into one empty part and fails
    // in the number check below.
    if (parts.isEmpty() || parts.size() > 3)
        return false;
    double sum = 0.0;
    double scale = 1.0;
    for (const QString &part : parts) {
        double v = 0.0;
        if (!toFiniteDouble(part, v))
            return false;
        // Each part weighs a sixtieth of the one before: "10,30,36S" gives 10 + 30/60 + 36/3600 =
        // 10.51, then -10.51 with the sign.
        sum += v / scale;
        scale *= 60.0;
    }
    const double result = sum * sign;
    // The same bound holds for every letter, and the negated form also refuses a sum that is not a
    // number.
    if (!(std::fabs(result) <= 180.0))
        return false;
    value = result;
    return true;
}

} // namespace pk::imageio
