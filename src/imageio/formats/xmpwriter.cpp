// The canonical XMP packet writer: one rdf:Description carrying every
// namespace declaration, every property as an element, one-space indentation
// and, on request, the xpacket wrapper without reserve padding.
#include "imageio/formats/xmppacket.h"

#include "imageio/formats/xmpnamespaces.h"

#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamWriter>

#include <algorithm>

namespace pk::imageio {

namespace {

struct Collected
{
    QString uri;
    QString prefix;
};

// The namespace URI as it goes to the XML writer. QXmlStreamWriter writes
// namespace declarations without escaping, so a URI holding "&", "<" or a
// quote would make the packet unreadable. Every URI is handed over already
// escaped (the writer only compares URIs, so the escaped text still names
// one namespace), and the reader resolves the references back. Characters
// XML does not allow are dropped, as in every other text of the packet.
QString declaredUri(const QString &uri)
{
    const auto special = [](QChar c) {
        return c == u'&' || c == u'<' || c == u'>' || c == u'"' || c.unicode() < 0x20
            || c.unicode() >= 0xFFFE;
    };
    if (std::none_of(uri.cbegin(), uri.cend(), special))
        return uri;
    QString out;
    out.reserve(uri.size() + 16);
    for (const QChar c : xmlSafe(uri)) {
        switch (c.unicode()) {
        case u'&': out += QLatin1StringView("&amp;"); break;
        case u'<': out += QLatin1StringView("&lt;"); break;
        case u'>': out += QLatin1StringView("&gt;"); break;
        case u'"': out += QLatin1StringView("&quot;"); break;
        case u'\t': out += QLatin1StringView("&#9;"); break;
        case u'\n': out += QLatin1StringView("&#10;"); break;
        case u'\r': out += QLatin1StringView("&#13;"); break;
        default: out += c;
        }
    }
    return out;
}

void collect(const XmpNode &node, QList<Collected> &out, QSet<QString> &seen)
{
    const auto add = [&](const QString &uri, const QString &prefix) {
        if (uri.isEmpty() || uri == xmpns::kRdf || uri == xmpns::kXml || uri == xmpns::kXmpMeta)
            return;
        if (seen.contains(uri))
            return;
        seen.insert(uri);
        out.append({ uri, prefix });
    };
    add(node.namespaceUri, node.prefix);
    for (const XmpAttribute &attribute : node.attributes)
        add(attribute.namespaceUri, attribute.prefix);
    for (const XmpNode &child : node.children)
        collect(child, out, seen);
}

void declareNamespaces(QXmlStreamWriter &writer, const XmpPacket &packet)
{
    static const QRegularExpression prefixPattern(QStringLiteral("^[A-Za-z_][A-Za-z0-9_.-]*$"));
    QList<Collected> namespaces;
    QSet<QString> seen;
    for (const XmpNode &node : packet)
        collect(node, namespaces, seen);
    QSet<QString> used { QStringLiteral("x"), QStringLiteral("rdf"), QStringLiteral("xml"),
        QStringLiteral("xmlns") };
    for (const Collected &ns : namespaces) {
        const QLatin1StringView known = xmpns::schemaPrefix(ns.uri);
        const QString prefix = known.isEmpty() ? ns.prefix : QString(known);
        if (!prefix.isEmpty() && !used.contains(prefix) && prefixPattern.match(prefix).hasMatch())
            writer.writeNamespace(declaredUri(ns.uri), prefix);
        used.insert(prefix);
    }
}

void writeNode(QXmlStreamWriter &writer, const XmpNode &node)
{
    if (node.name.isEmpty())
        return;
    if (node.namespaceUri.isEmpty())
        writer.writeStartElement(node.name);
    else
        writer.writeStartElement(declaredUri(node.namespaceUri), node.name);
    for (const XmpAttribute &attribute : node.attributes) {
        if (attribute.name.isEmpty())
            continue;
        const QString value = xmlSafe(attribute.value);
        if (attribute.namespaceUri.isEmpty())
            writer.writeAttribute(attribute.name, value);
        else if (attribute.namespaceUri == xmpns::kXml)
            writer.writeAttribute(QLatin1StringView("xml:") + attribute.name, value);
        else
            writer.writeAttribute(declaredUri(attribute.namespaceUri), attribute.name, value);
    }
    if (!node.children.isEmpty()) {
        for (const XmpNode &child : node.children)
            writeNode(writer, child);
    } else if (!node.value.isEmpty()) {
        writer.writeCharacters(xmlSafe(node.value));
    }
    writer.writeEndElement();
}

} // namespace

QByteArray serializeXmpPacket(const XmpPacket &packet, bool wrap)
{
    QByteArray out;
    QXmlStreamWriter writer(&out);
    writer.setAutoFormatting(true);
    writer.setAutoFormattingIndent(1);
    if (wrap)
        writer.writeProcessingInstruction(QStringLiteral("xpacket"),
            QStringLiteral("begin=\"%1\" id=\"W5M0MpCehiHzreSzNTczkc9d\"").arg(QChar(0xFEFF)));
    // Started by qualified name so that each wrapper declares its own
    // namespace on itself.
    writer.writeStartElement(QStringLiteral("x:xmpmeta"));
    writer.writeNamespace(xmpns::kXmpMeta, QStringLiteral("x"));
    writer.writeAttribute(
        xmpns::kXmpMeta, QStringLiteral("xmptk"), QStringLiteral("Pelkamor Orlenta"));
    writer.writeStartElement(QStringLiteral("rdf:RDF"));
    writer.writeNamespace(xmpns::kRdf, QStringLiteral("rdf"));
    writer.writeStartElement(xmpns::kRdf, QStringLiteral("Description"));
    declareNamespaces(writer, packet);
    writer.writeAttribute(xmpns::kRdf, QStringLiteral("about"), QString());
    for (const XmpNode &node : packet)
        writeNode(writer, node);
    writer.writeEndElement();
    writer.writeEndElement();
    writer.writeEndElement();
    if (wrap)
        writer.writeProcessingInstruction(QStringLiteral("xpacket"), QStringLiteral("end=\"w\""));

    qsizetype start = 0;
    while (start < out.size()
        && (out.at(start) == ' ' || out.at(start) == '\r' || out.at(start) == '\n'))
        ++start;
    return start ? out.mid(start) : out;
}

} // namespace pk::imageio
