// The XMP packet model: the tolerant bounded reader, the canonical writer
// (golden texts), the value helpers and the EXIF-style number formats.
#include "imageio/formats/xmpnamespaces.h"
#include "imageio/formats/xmppacket.h"

#include "testmain.h"

#include <QFile>
#include <QtTest>

using namespace pk::imageio;

namespace {

// Test data goes through the XMP reader, writer and value helpers, and the results are checked
// against literal values, stored golden files or the packet that was put in. Most reader tests
// build XML with wrapDescription, parse it into an XmpPacket and look up a property; the writer
// tests serialize a packet, inspect the bytes or parse them again, and compare node trees with
// compareNodes. samplePacket feeds both the golden texts and the round trip, so a change to it
// also needs new golden files. Slots with a matching _data slot run once per row of that table.
const QString kRdfUri = QString(xmpns::kRdf);
const QString kDcUri = QString(xmpns::kDc);
const QString kXmpUri = QString(xmpns::kXmp);

// Puts `inner` inside one rdf:Description. The rdf, dc and xmp prefixes are declared on the RDF
// element, so the fragments passed in may use those three without declaring them; any other prefix
// would make the text malformed. `attributes` lands in the opening tag after rdf:about.
QByteArray wrapDescription(const QByteArray &inner, const QByteArray &attributes = {})
{
    return "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
           "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" "
           "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
           "xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">"
           "<rdf:Description rdf:about=\"\" "
        + attributes + ">" + inner + "</rdf:Description></rdf:RDF></x:xmpmeta>";
}

// Reads a stored expected text as raw bytes, since the writer's output is compared byte for byte.
// A file that cannot be opened gives an empty array, so callers must check for emptiness to tell a
// missing file from a writer difference.
QByteArray golden(const QString &name)
{
    QFile file(QStringLiteral(ORLENTA_TEST_DATA_DIR "/xmp/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// A packet that uses every form the writer knows: language alternative,
// ordered array, a structure with an rdf attribute, a foreign property, an
// attribute in no namespace and characters that need escaping.
XmpPacket samplePacket()
{
    // The order of the appends matters: the round-trip test addresses the title as index 0 and the
    // foreign property as index 5, and the golden files hold the same sequence.
    XmpPacket packet;
    packet.append(makeArrayProperty(kDcUri, QStringLiteral("title"), QStringLiteral("Alt"),
        { QStringLiteral("Fish & \"Chips\" <2>") }, true));
    packet.append(makeArrayProperty(kDcUri, QStringLiteral("subject"), QStringLiteral("Bag"),
        { QStringLiteral("Paris"), QStringLiteral("Travel") }, false));
    // An array with no items must survive as an empty container and not vanish from the packet.
    packet.append(
        makeArrayProperty(kDcUri, QStringLiteral("creator"), QStringLiteral("Seq"), {}, false));
    packet.append(makeSimpleProperty(kXmpUri, QStringLiteral("Rating"), QStringLiteral("3")));
    // The structure is built by hand, with its field as a child node and rdf:parseType="Resource"
    // as an ordinary attribute, the RDF form that lets fields sit directly inside the property
    // element.
    XmpNode flash;
    flash.namespaceUri = QString(xmpns::kExif);
    flash.name = QStringLiteral("Flash");
    flash.attributes.append({ kRdfUri, QStringLiteral("rdf"), QStringLiteral("parseType"),
        QStringLiteral("Resource") });
    flash.children.append(
        makeSimpleProperty(QString(xmpns::kExif), QStringLiteral("Fired"), QStringLiteral("True")));
    packet.append(flash);
    XmpNode foreign = makeSimpleProperty(QStringLiteral("http://example.com/other/"),
        QStringLiteral("Note"), QStringLiteral("a\tb"));
    foreign.prefix = QStringLiteral("other");
    // The newline, carriage return and tab are there because an XML parser turns literal ones in
    // an attribute value into spaces. They only read back unchanged if the writer emits them as
    // character references.
    foreign.attributes.append(
        { QString(), QString(), QStringLiteral("plain"), QStringLiteral("line\nbreak\r\ttab") });
    packet.append(foreign);
    return packet;
}

// Compares two nodes and, by recursion, everything below them. Prefixes are left out on purpose:
// the writer may replace them, and in XML a name is identified by its namespace URI and local name
// alone. A failed QCOMPARE marks the running test as failed and leaves this call.
void compareNodes(const XmpNode &a, const XmpNode &b)
{
    QCOMPARE(a.namespaceUri, b.namespaceUri);
    QCOMPARE(a.name, b.name);
    QCOMPARE(a.value, b.value);
    // The sizes are compared before the loop because it indexes both lists with the bound of the
    // first; with a shorter second list it would read past the end.
    QCOMPARE(a.attributes.size(), b.attributes.size());
    for (qsizetype i = 0; i < a.attributes.size(); ++i) {
        QCOMPARE(a.attributes[i].namespaceUri, b.attributes[i].namespaceUri);
        QCOMPARE(a.attributes[i].name, b.attributes[i].name);
        QCOMPARE(a.attributes[i].value, b.attributes[i].value);
    }
    QCOMPARE(a.children.size(), b.children.size());
    for (qsizetype i = 0; i < a.children.size(); ++i)
        compareNodes(a.children[i], b.children[i]);
}

// A property nested `levels` deep, each level an element of its own.
QByteArray nested(int levels)
{
    // Closing tags are prepended while opening tags are appended, so they come out in reverse
    // order: nested(2) gives <dc:l1><dc:l2>deep</dc:l2></dc:l1>. The number in each name lets a
    // test tell which level it reached.
    QByteArray open;
    QByteArray close;
    for (int i = 1; i <= levels; ++i) {
        open += "<dc:l" + QByteArray::number(i) + ">";
        close.prepend("</dc:l" + QByteArray::number(i) + ">");
    }
    return open + "deep" + close;
}

} // namespace

// In the table-driven tests, QFETCH finds a column by its name and needs the type given to
// addColumn, so a renamed or retyped column must be changed in both the _data slot and its test.
class TestXmpPacket : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Pins the prefix and URI of each schema namespace as literal text. The expected strings must
    // not be built from the constants under test, or a wrong constant would agree with itself.
    void namespaceTable()
    {
        // The URIs are part of the file format: a change breaks every file
        // written before it.
        QCOMPARE(std::size(xmpns::kSchemaNamespaces), size_t(9));
        const QStringList expected {
            QStringLiteral("dc=http://purl.org/dc/elements/1.1/"),
            QStringLiteral("xmp=http://ns.adobe.com/xap/1.0/"),
            QStringLiteral("photoshop=http://ns.adobe.com/photoshop/1.0/"),
            QStringLiteral("exif=http://ns.adobe.com/exif/1.0/"),
            QStringLiteral("tiff=http://ns.adobe.com/tiff/1.0/"),
            QStringLiteral("aux=http://ns.adobe.com/exif/1.0/aux/"),
            QStringLiteral("exifEX=http://cipa.jp/exif/1.0/"),
            QStringLiteral("xmpNote=http://ns.adobe.com/xmp/note/"),
            QStringLiteral("pkor=http://ns.pelkamor.com/orlenta/1.0/"),
        };
        // Joining prefix and URI into one string per entry checks the pairing as well as the order
        // of the table, and a failure shows the differing entry in readable form.
        QStringList actual;
        for (const auto &ns : xmpns::kSchemaNamespaces)
            actual.append(QString(ns.prefix) + QLatin1Char('=') + QString(ns.uri));
        QCOMPARE(actual, expected);
        QCOMPARE(
            QString(xmpns::kRdf), QStringLiteral("http://www.w3.org/1999/02/22-rdf-syntax-ns#"));
        QCOMPARE(QString(xmpns::kXml), QStringLiteral("http://www.w3.org/XML/1998/namespace"));
        QCOMPARE(QString(xmpns::kXmpMeta), QStringLiteral("adobe:ns:meta/"));
        QCOMPARE(QString(xmpns::schemaPrefix(QStringLiteral("http://cipa.jp/exif/1.0/"))),
            QStringLiteral("exifEX"));
        // A URI that is not in the table gives an empty prefix, not an error.
        QVERIFY(xmpns::schemaPrefix(QStringLiteral("http://example.com/")).isEmpty());
    }

    void goldenText_data()
    {
        QTest::addColumn<bool>("wrap");
        QTest::addColumn<QString>("file");
        QTest::newRow("wrapped packet") << true << QStringLiteral("packet-wrapped.xmp");
        QTest::newRow("bare packet") << false << QStringLiteral("packet-bare.xmp");
    }
    void goldenText()
    {
        QFETCH(bool, wrap);
        QFETCH(QString, file);
        const QByteArray expected = golden(file);
        // Without this check a missing golden file would show up as a puzzling text difference;
        // here the failure names the file.
        QVERIFY2(!expected.isEmpty(), qPrintable(file));
        QCOMPARE(serializeXmpPacket(samplePacket(), wrap), expected);
    }

    // Even without properties the writer emits the full frame with a self-closed description,
    // which the reader needs because it rejects a packet that has no rdf:Description. The text
    // ends right after the closing tag, with no final newline.
    void emptyPacketGolden()
    {
        QCOMPARE(serializeXmpPacket({}, false),
            QByteArray("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\" x:xmptk=\"Pelkamor Orlenta\">\n"
                       " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
                       "  <rdf:Description rdf:about=\"\"/>\n"
                       " </rdf:RDF>\n"
                       "</x:xmpmeta>"));
    }

    void writtenPacketReadsBack()
    {
        const XmpPacket packet = samplePacket();
        XmpPacket read;
        QString error;
        // The error text is evaluated only when the check fails, after the parse has filled it, so
        // the report shows the reader's own message.
        QVERIFY2(parseXmpPacket(serializeXmpPacket(packet, true), read, &error), qPrintable(error));
        QCOMPARE(read.size(), packet.size());
        for (qsizetype i = 0; i < packet.size(); ++i)
            compareNodes(read[i], packet[i]);
        // compareNodes ignores prefixes, so two are checked here: one from the namespace table,
        // which samplePacket never set, and one that was set by hand on the foreign property.
        QCOMPARE(read[0].prefix, QStringLiteral("dc"));
        QCOMPARE(read[5].prefix, QStringLiteral("other"));
    }

    // A property may be written as an attribute of the description or as a child element, and a
    // packet may hold several descriptions. The reader flattens them all into one list in document
    // order, without merging duplicates. The text also has no x:xmpmeta around the RDF element,
    // which is accepted.
    void attributeAndElementFormsInTwoDescriptions()
    {
        const QByteArray text
            = "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" "
              "xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">"
              "<rdf:Description rdf:about=\"\" xmp:Rating=\"2\" xml:lang=\"en\"/>"
              "<rdf:Description rdf:about=\"\"><xmp:Rating>4</xmp:Rating></rdf:Description>"
              "</rdf:RDF>";
        XmpPacket packet;
        QVERIFY(parseXmpPacket(text, packet));
        // Two properties and no more: rdf:about and xml:lang on the description are neither
        // properties themselves nor, as the later check shows, attributes of the rating.
        QCOMPARE(packet.size(), 2);
        const XmpNode *rating = findProperty(packet, kXmpUri, u"Rating");
        QVERIFY(rating);
        // With duplicates the first in document order wins, so the lookup gives 2 and not 4.
        QCOMPARE(rating->value, QStringLiteral("2"));
        QVERIFY(rating->attributes.isEmpty());
        QCOMPARE(packet[1].value, QStringLiteral("4"));
        // Unlike the lookup, removal takes out every match and returns how many there were, so an
        // older duplicate cannot reappear as the current value.
        QCOMPARE(removeProperty(packet, kXmpUri, u"Rating"), 2);
        QVERIFY(packet.isEmpty());
    }

    // Input that departs from a plain packet but must still yield its title. Each row breaks or
    // stretches one thing, such as padding, the root element, text after the root or the encoding.
    void readerTolerance_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("title");
        const QByteArray inner = "<dc:title>Sea</dc:title>";
        QTest::newRow("trailing NUL bytes")
            << (wrapDescription(inner) + QByteArray(5, '\0')) << QStringLiteral("Sea");
        QTest::newRow("root that is not XMP")
            << QByteArray("<html><body xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" "
                          "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><rdf:Description>"
                          "<dc:title>Sea</dc:title></rdf:Description></body></html>")
            << QStringLiteral("Sea");
        QTest::newRow("garbage after the root")
            << (wrapDescription(inner) + "<broken") << QStringLiteral("Sea");
        QTest::newRow("xpacket wrapper and comments")
            << ("<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><!-- c -->"
                   + wrapDescription(inner) + "<?xpacket end=\"w\"?>")
            << QStringLiteral("Sea");
        // The reader keeps whitespace in the node's value; trimming is left to the value helpers,
        // as the propertyText rows show.
        QTest::newRow("text kept untrimmed")
            << wrapDescription("<dc:title>  Sea \n</dc:title>") << QStringLiteral("  Sea \n");
        QTest::newRow("CDATA text")
            << wrapDescription("<dc:title><![CDATA[a<b]]></dc:title>") << QStringLiteral("a<b");
        // The encoding is detected from the byte-order mark; the trailing
        // NUL of the last UTF-16 unit goes with the padding, which costs
        // only the text after the description.
        const QString utf16Text
            = QString::fromUtf8(wrapDescription("<dc:title>M\u00e9r</dc:title>"));
        QByteArray utf16("\xFF\xFE", 2);
        // size() counts 16-bit units, so the byte count is twice that.
        utf16.append(reinterpret_cast<const char *>(utf16Text.utf16()), utf16Text.size() * 2);
        QTest::newRow("UTF-16 with byte-order mark") << utf16 << QStringLiteral("M\u00e9r");
    }
    void readerTolerance()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, title);
        XmpPacket packet;
        QString error;
        QVERIFY2(parseXmpPacket(text, packet, &error), qPrintable(error));
        const XmpNode *node = findProperty(packet, kDcUri, u"title");
        QVERIFY(node);
        QCOMPARE(node->value, title);
    }

    // The rows fall into two groups with different messages: text the XML parser cannot get
    // through, and well-formed XML that holds no rdf:Description.
    void readerFailures_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("messageStart");
        QTest::newRow("malformed XML") << QByteArray("<x:xmpmeta><rdf:RDF>")
                                       << QStringLiteral("The XMP packet cannot be read: ");
        QTest::newRow("empty bytes")
            << QByteArray() << QStringLiteral("The XMP packet cannot be read: ");
        QTest::newRow("only NUL bytes")
            << QByteArray(16, '\0') << QStringLiteral("The XMP packet cannot be read: ");
        QTest::newRow("well formed without description")
            << QByteArray("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>")
            << QStringLiteral("The XMP packet has no RDF description.");
        // The local names RDF and Description match here, only the URI differs, so a reader that
        // went by names alone would wrongly accept this text.
        QTest::newRow("description in the wrong namespace")
            << QByteArray("<r:RDF xmlns:r=\"http://example.com/rdf#\"><r:Description/></r:RDF>")
            << QStringLiteral("The XMP packet has no RDF description.");
    }
    void readerFailures()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, messageStart);
        // The packet starts with a property in it, so the emptiness check below proves that a
        // failed parse clears old content and does not leave it to be taken for the result.
        XmpPacket packet { makeSimpleProperty(
            kXmpUri, QStringLiteral("Rating"), QStringLiteral("1")) };
        QString error;
        QVERIFY(!parseXmpPacket(text, packet, &error));
        QVERIFY(packet.isEmpty());
        // Only the start is compared, because what follows the colon is detail that differs
        // between the malformed inputs.
        QVERIFY2(error.startsWith(messageStart), qPrintable(error));
        QVERIFY(!parseXmpPacket(text, packet)); // no message wanted
    }

    // Levels are counted from the property element itself, so l1 is depth 1. Input beyond the
    // limit is cut off rather than refused.
    void nestingIsBoundedAt24Levels()
    {
        XmpPacket packet;
        QVERIFY(parseXmpPacket(wrapDescription(nested(26)), packet));
        QCOMPARE(packet.size(), 1);
        const XmpNode *node = &packet[0];
        int depth = 1;
        while (!node->children.isEmpty()) {
            node = &node->children[0];
            ++depth;
        }
        QCOMPARE(depth, 24);
        QCOMPARE(node->name, QStringLiteral("l24"));
        // With 26 levels the text "deep" sits in l26. Since l25 is skipped with all it contains,
        // the text is lost and does not move up into l24.
        QVERIFY(node->value.isEmpty()); // its element children were skipped

        // Exactly 24 levels still fit, text included. The same packet is reused, so finding "deep"
        // also shows that a parse replaces the old content; had it appended, packet[0] would still
        // be the truncated tree.
        QVERIFY(parseXmpPacket(wrapDescription(nested(24)), packet));
        // The pointer has to be taken again because the second parse rewrote the packet it pointed
        // into.
        node = &packet[0];
        while (!node->children.isEmpty())
            node = &node->children[0];
        QCOMPARE(node->value, QStringLiteral("deep"));
    }

    void elementBudget()
    {
        // 200,005 properties: only 199,999 elements enter the packet.
        QByteArray inner;
        inner.reserve(200005 * 12);
        for (int i = 0; i < 200005; ++i)
            inner += "<dc:p>1</dc:p>";
        XmpPacket packet;
        // Running over the budget is no failure: the parse returns true and the surplus elements
        // are left out.
        QVERIFY(parseXmpPacket(wrapDescription(inner), packet));
        QCOMPARE(packet.size(), 199999);
    }

    // Three document type declarations put in front of an ordinary packet: an entity that names a
    // local file, a parameter entity that does the same, and entities nested so that their
    // expansion explodes.
    void entitiesAreNeverFetched_data()
    {
        QTest::addColumn<QByteArray>("text");
        const QByteArray body
            = wrapDescription("<dc:title>&ext;</dc:title><dc:rights>ok</dc:rights>");
        QTest::newRow("external system entity")
            << ("<!DOCTYPE x:xmpmeta [<!ENTITY ext SYSTEM \"file:///etc/hostname\">]>" + body);
        QTest::newRow("external parameter entity")
            << ("<!DOCTYPE x:xmpmeta [<!ENTITY % p SYSTEM \"file:///etc/hostname\"> %p;"
                "<!ENTITY ext \"x\">]>"
                   + body);
        // Each level repeats the one before it ten times. l1 stands for 10 copies of "lol", l2 for
        // 100 and l9 for 10^9, about 3 billion characters from a declaration of a few hundred
        // bytes.
        QByteArray laughs = "<!DOCTYPE x:xmpmeta [<!ENTITY ext \"lol\">";
        laughs += "<!ENTITY l1 \"&ext;&ext;&ext;&ext;&ext;&ext;&ext;&ext;&ext;&ext;\">";
        for (int i = 2; i <= 9; ++i) {
            const QByteArray prev = "&l" + QByteArray::number(i - 1) + ";";
            laughs += "<!ENTITY l" + QByteArray::number(i) + " \"" + prev.repeated(10) + "\">";
        }
        laughs += "]>";
        QTest::newRow("exponential entity expansion")
            << (laughs + wrapDescription("<dc:title>&l9;</dc:title>"));
    }
    void entitiesAreNeverFetched()
    {
        QFETCH(QByteArray, text);
        QFile hostFile(QStringLiteral("/etc/hostname"));
        QByteArray host;
        // The host name file is read so that its content can be searched for in the parsed values.
        // If it cannot be read, `host` stays empty and that check is skipped, because every string
        // contains the empty string.
        if (hostFile.open(QIODevice::ReadOnly))
            host = hostFile.readAll().trimmed();
        XmpPacket packet;
        // The return value is ignored on purpose: the reader may refuse such input or accept it
        // without the entity. What counts is only what ends up in the packet.
        parseXmpPacket(text, packet);
        for (const XmpNode &node : packet) {
            // Nothing from outside the packet, and no runaway expansion.
            if (!host.isEmpty())
                QVERIFY(!node.value.contains(QString::fromUtf8(host)));
            QVERIFY(node.value.size() < 100000);
        }
    }

    // The writer keeps a node's own prefix when it can and otherwise generates one. The four nodes
    // cover an unsuitable prefix, a prefix that two URIs claim, and a prefix that disagrees with
    // the namespace table.
    void prefixesOfForeignNamespaces()
    {
        XmpPacket packet;
        XmpNode odd = makeSimpleProperty(
            QStringLiteral("http://example.com/a/"), QStringLiteral("One"), QStringLiteral("1"));
        odd.prefix = QStringLiteral("pr\u00e9");
        XmpNode first = makeSimpleProperty(
            QStringLiteral("http://example.com/b/"), QStringLiteral("Two"), QStringLiteral("2"));
        first.prefix = QStringLiteral("same");
        XmpNode second = makeSimpleProperty(
            QStringLiteral("http://example.com/c/"), QStringLiteral("Three"), QStringLiteral("3"));
        second.prefix = QStringLiteral("same");
        XmpNode tablePrefix
            = makeSimpleProperty(kDcUri, QStringLiteral("title"), QStringLiteral("t"));
        tablePrefix.prefix = QStringLiteral("elements");
        packet << odd << first << second << tablePrefix;
        const QByteArray text = serializeXmpPacket(packet, false);
        // The prefix with the accented letter is not used; the node gets the generated n1,
        // declared on its own element.
        QVERIFY2(text.contains("<n1:One xmlns:n1=\"http://example.com/a/\">1</n1:One>"),
            text.constData());
        QVERIFY(text.contains("xmlns:same=\"http://example.com/b/\""));
        QVERIFY(text.contains("<same:Two>2</same:Two>"));
        // "same" already belongs to the second node's URI, so the third node needs another prefix.
        // The generated numbers go on from n1 to n2.
        QVERIFY2(text.contains("<n2:Three xmlns:n2=\"http://example.com/c/\">3</n2:Three>"),
            text.constData());
        // For a URI in the namespace table the table's prefix wins over the node's own, so
        // "elements" is dropped in favour of dc.
        QVERIFY(text.contains("<dc:title>t</dc:title>"));
        XmpPacket read;
        QVERIFY(parseXmpPacket(text, read));
        QCOMPARE(read.size(), 4);
        // The comparison holds although three of the four prefixes changed, because compareNodes
        // looks at URIs and local names.
        for (qsizetype i = 0; i < 4; ++i)
            compareNodes(read[i], packet[i]);
    }

    // Namespace URIs may hold characters XML escapes; the written packet
    // still reads back, with every URI as it was, whether the URI is
    // declared on the description or on the element that uses it.
    void namespaceUrisAreEscaped_data()
    {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<QString>("prefix");
        // QtTest stores a plain C string streamed into a row as a QString, which is what the
        // column expects.
        QTest::newRow("ampersand") << QStringLiteral("http://example.com/?a=1&b=2") << "ex";
        QTest::newRow("less-than") << QStringLiteral("http://example.com/<v1>/") << "ex";
        QTest::newRow("double quote") << QStringLiteral("http://example.com/\"q\"/") << "ex";
        // The URI contains the literal characters &amp; as well. They must come back as those five
        // characters, so the writer has to escape their ampersand too and cannot assume that the
        // text is already escaped.
        QTest::newRow("all three") << QStringLiteral("urn:x:&<\">&amp;") << "ex";
        QTest::newRow("all three, generated prefix") << QStringLiteral("urn:x:&<\">&amp;") << "";
    }
    void namespaceUrisAreEscaped()
    {
        QFETCH(QString, uri);
        QFETCH(QString, prefix);
        XmpNode property = makeSimpleProperty(uri, QStringLiteral("Note"), QStringLiteral("1"));
        property.prefix = prefix;
        // A second URI, used by an attribute and by an element without any prefix set, makes the
        // writer find a prefix for it in both places. It extends the first URI, so the two must be
        // told apart by their full text.
        const QString other = uri + QStringLiteral("other&");
        property.attributes.append({ other, QString(), QStringLiteral("kind"), QStringLiteral("k") });
        XmpNode structure;
        structure.namespaceUri = other;
        structure.name = QStringLiteral("Struct");
        structure.children.append(makeSimpleProperty(uri, QStringLiteral("Field"), QStringLiteral("f")));
        const XmpPacket packet { property, structure };
        for (const bool wrap : { false, true }) {
            const QByteArray text = serializeXmpPacket(packet, wrap);
            XmpPacket read;
            QString error;
            QVERIFY2(parseCompleteXmpPacket(text, read, &error),
                qPrintable(error + QLatin1Char('\n') + QString::fromUtf8(text)));
            QCOMPARE(read.size(), 2);
            for (qsizetype i = 0; i < 2; ++i)
                compareNodes(read[i], packet[i]);
            // Written again (now with the prefixes read), it still reads back.
            XmpPacket again;
            // The nodes now carry the prefixes the reader found, possibly generated ones, so the
            // second pass takes another route through the prefix choice. It is compared with the
            // original packet, so an error cannot hide by being the same in both passes.
            QVERIFY2(parseCompleteXmpPacket(serializeXmpPacket(read, wrap), again, &error),
                qPrintable(error));
            QCOMPARE(again.size(), 2);
            for (qsizetype i = 0; i < 2; ++i)
                compareNodes(again[i], packet[i]);
        }
    }

    // A node without a name cannot become an XML element, so the writer leaves it out with its
    // value and goes on with the next one; the rating after it survives.
    void nodeWithoutNameIsOmitted()
    {
        XmpPacket packet { XmpNode(),
            makeSimpleProperty(kXmpUri, QStringLiteral("Rating"), QStringLiteral("1")) };
        packet[0].value = QStringLiteral("lost");
        const QByteArray text = serializeXmpPacket(packet, false);
        QVERIFY(!text.contains("lost"));
        XmpPacket read;
        QVERIFY(parseXmpPacket(text, read));
        QCOMPARE(read.size(), 1);
    }

    void forbiddenCharactersAreDropped()
    {
        // XML 1.0 allows no control characters below U+0020 except tab, line feed and carriage
        // return, and it excludes U+FFFE and U+FFFF. The emoji is a surrogate pair in a QString,
        // so it also checks that valid pairs are not dropped unit by unit.
        const QString input = QStringLiteral("a\u000Bb") + QChar(0) + QStringLiteral("\t\n\r")
            + QChar(0xFFFE) + QChar(0xFFFF) + QStringLiteral("\U0001F600z");
        QCOMPARE(xmlSafe(input), QStringLiteral("ab\t\n\r\U0001F600z"));
        XmpNode node = makeSimpleProperty(kDcUri, QStringLiteral("x"), QStringLiteral("ok"));
        // The raw characters are set directly on the node, so it is the writer that must filter
        // them, in element text and in attribute values alike. Left in, they would make the output
        // malformed and the parse below would fail.
        node.value = QStringLiteral("v\u0001w");
        node.attributes.append(
            { QString(), QString(), QStringLiteral("a"), QStringLiteral("p\u0002q") });
        XmpPacket read;
        QVERIFY(parseXmpPacket(serializeXmpPacket({ node }, true), read));
        QCOMPARE(read[0].value, QStringLiteral("vw"));
        QCOMPARE(read[0].attributes[0].value, QStringLiteral("pq"));
    }

    // One property is read in two ways: as a single text and as a list of items. Both trim
    // whitespace, and the items keep document order whichever entry the single text prefers.
    void propertyText_data()
    {
        QTest::addColumn<QByteArray>("inner");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("x-default entry preferred")
            << QByteArray("<dc:t><rdf:Alt><rdf:li xml:lang=\"de\">Meer</rdf:li>"
                          "<rdf:li xml:lang=\"x-default\"> Sea </rdf:li></rdf:Alt></dc:t>")
            << QStringLiteral("Sea")
            << QStringList { QStringLiteral("Meer"), QStringLiteral("Sea") };
        // The language tag is matched exactly, so X-Default does not count and the first entry is
        // used instead.
        QTest::newRow("x-default in other letter case is not the default")
            << QByteArray("<dc:t><rdf:Alt><rdf:li xml:lang=\"de\">Meer</rdf:li>"
                          "<rdf:li xml:lang=\"X-Default\">Sea</rdf:li></rdf:Alt></dc:t>")
            << QStringLiteral("Meer")
            << QStringList { QStringLiteral("Meer"), QStringLiteral("Sea") };
        // A blank item stays in the list as an empty string, so this bag still has three items. A
        // blank simple value, in the last row, gives an empty list instead.
        QTest::newRow("bag gives its first item, empty items kept")
            << QByteArray("<dc:t><rdf:Bag><rdf:li>a</rdf:li><rdf:li> "
                          "</rdf:li><rdf:li>b</rdf:li></rdf:Bag></dc:t>")
            << QStringLiteral("a")
            << QStringList { QStringLiteral("a"), QString(), QStringLiteral("b") };
        QTest::newRow("container without items")
            << QByteArray("<dc:t><rdf:Seq/></dc:t>") << QString() << QStringList();
        QTest::newRow("simple value trimmed")
            << QByteArray("<dc:t>  one  </dc:t>") << QStringLiteral("one")
            << QStringList { QStringLiteral("one") };
        QTest::newRow("empty simple value")
            << QByteArray("<dc:t>  </dc:t>") << QString() << QStringList();
    }
    void propertyText()
    {
        QFETCH(QByteArray, inner);
        QFETCH(QString, text);
        QFETCH(QStringList, items);
        XmpPacket packet;
        QVERIFY(parseXmpPacket(wrapDescription(inner), packet));
        const XmpNode *node = findProperty(packet, kDcUri, u"t");
        QVERIFY(node);
        // The qualified name is needed because this slot is also called propertyText; inside the
        // class the plain name would find the slot and not the library function.
        QCOMPARE(pk::imageio::propertyText(*node), text);
        QCOMPARE(propertyItems(*node), items);
    }

    // Numbers may be rationals or decimals. The value column counts only in rows that succeed; in
    // the others it is a filler.
    void propertyNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<double>("value");
        QTest::newRow("rational with spaces") << QStringLiteral("  5/2 ") << true << 2.5;
        QTest::newRow("negative rational") << QStringLiteral("-1/3") << true << -1.0 / 3.0;
        QTest::newRow("decimal with exponent") << QStringLiteral("1.5e1") << true << 15.0;
        QTest::newRow("zero denominator") << QStringLiteral("1/0") << false << 0.0;
        QTest::newRow("slash first") << QStringLiteral("/5") << false << 0.0;
        QTest::newRow("infinity") << QStringLiteral("inf") << false << 0.0;
        QTest::newRow("not a number") << QStringLiteral("nan") << false << 0.0;
        // Both parts are valid doubles, but the quotient would be 1e616, far above the largest
        // double of about 1.8e308. The result has to be checked for being finite after the
        // division, not just the operands before it.
        QTest::newRow("overflowing quotient") << QStringLiteral("1e308/1e-308") << false << 0.0;
        QTest::newRow("text") << QStringLiteral("five") << false << 0.0;
        QTest::newRow("decimal comma") << QStringLiteral("2,5") << false << 0.0;
    }
    void propertyNumber()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(double, value);
        const XmpPacket packet { makeSimpleProperty(kXmpUri, QStringLiteral("N"), text) };
        // A start value that no row expects shows that a failed conversion leaves the output
        // untouched, so callers can keep a default in it.
        double result = -99.0;
        QCOMPARE(pk::imageio::propertyNumber(packet, kXmpUri, u"N", result), ok);
        if (ok)
            QCOMPARE(result, value);
        else
            QCOMPARE(result, -99.0);
        QVERIFY(!pk::imageio::propertyNumber(packet, kXmpUri, u"Missing", result));
    }

    // RDF allows several spellings for the same structure, and the first four rows must all give
    // the field f the value v. The first row also shows that the value is trimmed.
    void structureFields_data()
    {
        QTest::addColumn<QByteArray>("inner");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("value");
        QTest::newRow("attribute shorthand")
            << QByteArray("<dc:s dc:f=\" v \"/>") << true << QStringLiteral("v");
        QTest::newRow("parseType resource")
            << QByteArray("<dc:s rdf:parseType=\"Resource\"><dc:f>v</dc:f></dc:s>") << true
            << QStringLiteral("v");
        QTest::newRow("nested description attribute")
            << QByteArray("<dc:s><rdf:Description dc:f=\"v\"/></dc:s>") << true
            << QStringLiteral("v");
        QTest::newRow("nested description element")
            << QByteArray("<dc:s><rdf:Description><dc:f>v</dc:f></rdf:Description></dc:s>") << true
            << QStringLiteral("v");
        QTest::newRow("field in another namespace")
            << QByteArray("<dc:s xmp:f=\"v\"/>") << false << QString();
    }
    void structureFields()
    {
        QFETCH(QByteArray, inner);
        QFETCH(bool, found);
        QFETCH(QString, value);
        XmpPacket packet;
        QVERIFY(parseXmpPacket(wrapDescription(inner), packet));
        QString result;
        QCOMPARE(findField(packet.at(0), kDcUri, u"f", result), found);
        // In the row where nothing is found this checks that the output is still the empty string
        // it started as.
        QCOMPARE(result, value);
    }

    // The result is a reduced fraction with the denominator always written, so 2.8 becomes 14/5
    // rather than 28/10 and 50 becomes 50/1. A minus sign stays with the numerator, and values
    // that are not finite become 0/1.
    void formatRational_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("1/250 s") << 0.004 << QStringLiteral("1/250");
        QTest::newRow("f/2.8") << 2.8 << QStringLiteral("14/5");
        QTest::newRow("whole number") << 50.0 << QStringLiteral("50/1");
        QTest::newRow("negative third") << -1.0 / 3.0 << QStringLiteral("-1/3");
        QTest::newRow("not a number") << qQNaN() << QStringLiteral("0/1");
        QTest::newRow("infinity") << qInf() << QStringLiteral("0/1");
    }
    void formatRational()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(pk::imageio::formatRational(value), text);
    }

    // The format is whole degrees, a comma, minutes with eight decimals and a letter in place of
    // the sign. For 48.8566 the fraction 0.8566 times 60 gives 51.396 minutes.
    void gpsFormat_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("Paris latitude") << 48.8566 << QStringLiteral("48,51.39600000N");
        QTest::newRow("south") << -33.5 << QStringLiteral("33,30.00000000S");
        // The minutes are 59.9999999994, which round to 60.00000000 at eight decimals. The carry
        // must go into the degrees, giving 11,0 and never 10,60.
        QTest::newRow("minutes round to a full degree")
            << 10.99999999999 << QStringLiteral("11,0.00000000N");
        // Negative zero compares equal to zero, so the letter must follow from a comparison with
        // zero and not from the sign bit.
        QTest::newRow("negative zero is positive") << -0.0 << QStringLiteral("0,0.00000000N");
    }
    void gpsFormat()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(formatGpsCoordinate(value, QLatin1Char('N'), QLatin1Char('S')), text);
    }

    // Accepts one to three comma-separated parts and an optional letter in either case, with
    // spaces around the text ignored. An empty part is an error and does not count as zero.
    void gpsParse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<double>("value");
        QTest::newRow("degrees and minutes") << QStringLiteral("48,51.396N") << true << 48.8566;
        // 2 + 21/60 + 7.92/3600 = 2 + 0.35 + 0.0022 = 2.3522, negative because of the W. The next
        // row gives the same place in decimal minutes, 21.132/60 = 0.3522.
        QTest::newRow("degrees minutes seconds west")
            << QStringLiteral("2,21,7.92W") << true << -2.3522;
        QTest::newRow("lower-case letter") << QStringLiteral(" 2,21.132w ") << true << -2.3522;
        QTest::newRow("decimal degrees without letter") << QStringLiteral("12.5") << true << 12.5;
        QTest::newRow("above 180") << QStringLiteral("200,0E") << false << 0.0;
        QTest::newRow("lone letter") << QStringLiteral("N") << false << 0.0;
        QTest::newRow("four parts") << QStringLiteral("1,2,3,4N") << false << 0.0;
        QTest::newRow("empty part") << QStringLiteral("1,,3N") << false << 0.0;
        QTest::newRow("empty text") << QStringLiteral("  ") << false << 0.0;
        QTest::newRow("infinite part") << QStringLiteral("inf,0N") << false << 0.0;
    }
    void gpsParse()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(double, value);
        double result = 0.0;
        QCOMPARE(parseGpsCoordinate(text, result), ok);
        if (ok)
            QVERIFY2(qAbs(result - value) < 1e-9, qPrintable(QString::number(result, 'g', 17)));
    }
};

// The moc file is included below because the Q_OBJECT class is defined in this source file and not
// in a header, and the generated code has to see its definition.
PK_TEST_CLASS(TestXmpPacket)
#include "tst_xmppacket.moc"
