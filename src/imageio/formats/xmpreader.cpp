// The XMP packet reader: finds every rdf:Description anywhere in the text and
// flattens their properties into one list, within fixed bounds on element
// count, nesting and text size so that hostile packets stay cheap. Tolerant
// for display and import; complete for writers, which must not merge a
// packet they only read in part.
#include "imageio/formats/xmppacket.h"

#include "imageio/formats/xmpnamespaces.h"
#include "imageio/imageiotext.h"

#include <QXmlStreamReader>

namespace pk::imageio {

namespace {

constexpr int kElementBudget = 200000;
constexpr int kMaxDepth = 24;
constexpr qsizetype kMaxText = qsizetype(1) << 26;

struct Reader
{
    QXmlStreamReader xml;
    int budget = kElementBudget;
    // False once a bound made the reader skip an element or drop text.
    bool whole = true;

    // Reads the element the reader stands on, at nesting depth `depth`
    // (a property is depth 1), up to and including its end element.
    XmpNode readNode(int depth)
    {
        XmpNode node;
        node.namespaceUri = xml.namespaceUri().toString();
        node.prefix = xml.prefix().toString();
        node.name = xml.name().toString();
        const QXmlStreamAttributes attributes = xml.attributes();
        node.attributes.reserve(attributes.size());
        for (const QXmlStreamAttribute &a : attributes)
            node.attributes.append({ a.namespaceUri().toString(), a.prefix().toString(),
                a.name().toString(), a.value().toString() });
        QString text;
        while (!xml.atEnd()) {
            const QXmlStreamReader::TokenType token = xml.readNext();
            if (token == QXmlStreamReader::EndElement)
                break;
            if (token == QXmlStreamReader::StartElement) {
                if (depth >= kMaxDepth || --budget < 1) {
                    whole = false;
                    xml.skipCurrentElement();
                    continue;
                }
                node.children.append(readNode(depth + 1));
            } else if (token == QXmlStreamReader::Characters) {
                if (text.size() < kMaxText)
                    text.append(xml.text());
                else
                    whole = false;
            }
        }
        if (node.children.isEmpty())
            node.value = text;
        return node;
    }

    void readDescription(XmpPacket &packet)
    {
        for (const QXmlStreamAttribute &a : xml.attributes()) {
            const QStringView uri = a.namespaceUri();
            if (uri.isEmpty() || uri == xmpns::kRdf || uri == xmpns::kXml)
                continue;
            XmpNode node;
            node.namespaceUri = uri.toString();
            node.prefix = a.prefix().toString();
            node.name = a.name().toString();
            node.value = a.value().toString();
            packet.append(node);
        }
        while (!xml.atEnd()) {
            const QXmlStreamReader::TokenType token = xml.readNext();
            if (token == QXmlStreamReader::EndElement)
                break;
            if (token != QXmlStreamReader::StartElement)
                continue;
            if (--budget < 1) {
                whole = false;
                xml.skipCurrentElement();
                continue;
            }
            packet.append(readNode(1));
        }
    }
};

// Reads every description of the text into `packet`. With `complete`, any
// XML error and any bound reached fail the read, so that only a packet read
// to its last byte is returned.
bool parse(const QByteArray &bytes, XmpPacket &packet, QString *error, bool complete)
{
    packet.clear();
    qsizetype length = bytes.size();
    while (length > 0 && bytes.at(length - 1) == '\0')
        --length;

    // QXmlStreamReader never fetches external entities; internal entity
    // expansion is capped by its own expansion limit.
    Reader reader;
    reader.xml.addData(length == bytes.size() ? bytes : bytes.first(length));
    bool found = false;
    while (!reader.xml.atEnd()) {
        if (reader.xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (reader.xml.namespaceUri() == xmpns::kRdf
            && reader.xml.name() == QLatin1StringView("Description")) {
            found = true;
            reader.readDescription(packet);
        }
    }
    const bool xmlError = reader.xml.hasError();
    if (found && (!complete || (!xmlError && reader.whole)))
        return true;
    packet.clear();
    if (error) {
        if (xmlError)
            *error = ImageIoText::tr("The XMP packet cannot be read: %1")
                         .arg(reader.xml.errorString());
        else if (found)
            *error = ImageIoText::tr(
                "The XMP packet is too large or too deeply nested to be read completely.");
        else
            *error = ImageIoText::tr("The XMP packet has no RDF description.");
    }
    return false;
}

} // namespace

bool parseXmpPacket(const QByteArray &bytes, XmpPacket &packet, QString *error)
{
    return parse(bytes, packet, error, false);
}

bool parseCompleteXmpPacket(const QByteArray &bytes, XmpPacket &packet, QString *error)
{
    return parse(bytes, packet, error, true);
}

} // namespace pk::imageio
