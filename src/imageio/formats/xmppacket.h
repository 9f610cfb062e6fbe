// The in-memory XMP model: a flat ordered list of properties, each a tree of
// elements with attributes and text, with the lookup, value and builder
// helpers the metadata mapping works with, and the packet reader and writer.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace pk::imageio {

// One attribute of an element as read; the prefix is informative only.
struct XmpAttribute
{
    QString namespaceUri;
    QString prefix;
    QString name;
    QString value;
};

// One element. Identity is (namespaceUri, name), compared exactly; the prefix
// never takes part. `value` is kept only when the element has no children.
// Copies share their lists until one of them is changed.
struct XmpNode
{
    QString namespaceUri;
    QString prefix;
    QString name;
    QList<XmpAttribute> attributes;
    QList<XmpNode> children;
    QString value;
};

// The top-level properties of a packet in document order. Several nodes may
// share one identity; every lookup takes the first.
using XmpPacket = QList<XmpNode>;

// Replaces `packet` with the properties of the packet text in `bytes`.
// Hostile input is bounded, not refused: at most 199,999 elements below the
// descriptions, 24 levels per property, 2^26 UTF-16 units of text per
// element. No external entity is ever resolved. On failure returns false,
// leaves the packet empty and sets `error` when given.
bool parseXmpPacket(const QByteArray &bytes, XmpPacket &packet, QString *error = nullptr);
// The same, but only a packet read whole: any XML error (also after the
// descriptions) or any bound reached fails. Writers merge only such a
// packet, so that a rewrite never drops what the tolerant read skipped.
bool parseCompleteXmpPacket(
    const QByteArray &bytes, XmpPacket &packet, QString *error = nullptr);

// The canonical UTF-8 text of the packet: one rdf:Description with every
// namespace declared on it, every property as an element, one-space
// indentation; with `wrap` enclosed in the xpacket instructions. Never fails.
QByteArray serializeXmpPacket(const XmpPacket &packet, bool wrap);

// The first node with that identity, or null.
const XmpNode *findProperty(const XmpPacket &packet, QStringView namespaceUri, QStringView name);
// Removes every node with that identity; returns how many were removed.
int removeProperty(XmpPacket &packet, QStringView namespaceUri, QStringView name);

// The first child that is an rdf:Bag, rdf:Seq or rdf:Alt, or null.
const XmpNode *arrayContainer(const XmpNode &node);
// The trimmed text of a simple property, or the x-default entry (else the
// first entry) of an array.
QString propertyText(const XmpNode &node);
// The trimmed items of an array property, empty ones included; a simple
// non-empty value gives a one-item list.
QStringList propertyItems(const XmpNode &node);
// A finite number or rational ("5/2") of the property; false when missing or
// not a number.
bool propertyNumber(
    const XmpPacket &packet, QStringView namespaceUri, QStringView name, double &value);
// A structure field in attribute, element or nested-description form.
bool findField(const XmpNode &node, QStringView namespaceUri, QStringView name, QString &value);

// A simple property built by the system (empty prefix).
XmpNode makeSimpleProperty(const QString &namespaceUri, const QString &name, const QString &value);
// An array property holding one container of `arrayType` ("Bag", "Seq" or
// "Alt") with an rdf:li per item, each tagged xml:lang="x-default" when
// `languageAlternative`. The container is present even with no items.
XmpNode makeArrayProperty(const QString &namespaceUri, const QString &name,
    const QString &arrayType, const QStringList &items, bool languageAlternative);
// The text without the characters XML 1.0 does not allow.
QString xmlSafe(const QString &text);

// "numerator/denominator" with denominators up to 1,000,000; 0/1 for values
// that are not finite.
QString formatRational(double value);
// "degrees,minutes" with eight decimals and the hemisphere letter.
QString formatGpsCoordinate(double value, QChar positive, QChar negative);
// Reads "d", "d,m" or "d,m,s" with an optional N/E/S/W letter; false for
// anything else or an absolute value above 180.
bool parseGpsCoordinate(const QString &text, double &value);

} // namespace pk::imageio
