// The XMP mapping of metadata and develop settings: the golden sidecar
// texts, the round trip of every field, keywords, labels, ratings, dates,
// GPS, flash and the merge that keeps other programs' properties.
#include "imageio/formats/xmpnamespaces.h"
#include "imageio/imagemetadata.h"
#include "imageio/xmpmapping.h"

#include "testmain.h"
#include "timezoneoverride.h"

#include <QFile>
#include <QJsonDocument>
#include <QTimeZone>
#include <QtTest>

using namespace pk::imageio;

namespace {

// The namespace constants are turned into QString once, because the data columns and the property
// builders below are given QString. Lookups take a URI and a local name, so the prefix written in
// a packet plays no part in finding a property.
const QString kDcNamespaceUri = QString(xmpns::kDc);
const QString kXmpNamespaceUri = QString(xmpns::kXmp);
const QString kPkorUri = QString(xmpns::kPkor);
const QString kExifUri = QString(xmpns::kExif);

// A file that cannot be opened gives an empty array, not an error. The caller checks for that
// before comparing, so a missing golden file fails with its name and not as a text difference.
QByteArray xmpGolden(const QString &name)
{
    // The data directory macro has to expand to a string literal, because it is joined to the
    // folder name by literal concatenation inside QStringLiteral.
    QFile file(QStringLiteral(ORLENTA_TEST_DATA_DIR "/xmp/") + name);
    // Opened without QIODevice::Text, so line ends arrive as they are stored. The comparison is
    // byte for byte, and translating them on one platform would change its outcome.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Wraps property elements in the smallest RDF around them. The inner text is inserted as it is, so
// it must be well-formed and may use just the prefixes declared here. A test that needs another
// one declares it on its own element, as wrongNamespacesAreNotRead does.
QByteArray rdfDescription(const QByteArray &inner)
{
    return "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" "
           "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
           "xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" "
           "xmlns:exif=\"http://ns.adobe.com/exif/1.0/\" "
           "xmlns:photoshop=\"http://ns.adobe.com/photoshop/1.0/\" "
           "xmlns:exifEX=\"http://cipa.jp/exif/1.0/\" "
           "xmlns:aux=\"http://ns.adobe.com/exif/1.0/aux/\" "
           "xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\" "
           "xmlns:pkor=\"http://ns.pelkamor.com/orlenta/1.0/\">"
           "<rdf:Description rdf:about=\"\">"
        + inner + "</rdf:Description></rdf:RDF>";
}

// Parses the wrapped properties and applies them to a copy of start, so a field the packet does
// not supply comes back with its value from start. QVERIFY leaves a function without returning a
// value and so does not fit here; a parse failure is logged instead. The null pointer means that
// develop settings are not asked for.
ImageMetadata readInto(const QByteArray &inner, const ImageMetadata &start = {})
{
    XmpPacket packet;
    if (!parseXmpPacket(rdfDescription(inner), packet))
        qWarning("packet did not parse");
    ImageMetadata m = start;
    xmpToMetadata(packet, &m, nullptr);
    return m;
}

// This record and sidecar-full.xmp belong together: changing a value here changes the text that
// goldenSidecarTexts expects. roundTripOfEveryField also repeats several of these values as
// literals.
ImageMetadata fullXmpRecord()
{
    ImageMetadata m;
    // Non-zero on purpose, so the round trip can tell a size that was dropped from one that was
    // written: the width comes back as 0.
    m.width = 8192;
    m.height = 5464;
    m.orientation = 6;
    // The offset is 7200 seconds, or +02:00. It must not be zero, because a zero offset is written
    // without a zone and would then read back as local time.
    m.captureTime = QDateTime(QDate(2024, 5, 1), QTime(18, 30, 15), QTimeZone(7200));
    m.make = QStringLiteral("Canon");
    m.model = QStringLiteral("EOS R5");
    m.lens = QStringLiteral("RF50mm F1.8 STM");
    m.serialNumber = QStringLiteral("012345");
    m.focalLength = 50.0;
    m.focalLength35 = 50.0;
    m.fNumber = 2.8;
    m.exposureTime = 0.004;
    m.iso = 400.0;
    // A third has no exact binary or decimal form, so this value shows whether the written text
    // keeps enough precision. QCOMPARE allows doubles a tiny relative difference.
    m.exposureBias = -1.0 / 3.0;
    m.flashFired = true;
    m.hasGps = true;
    m.latitude = 48.8566;
    m.longitude = 2.3522;
    m.altitude = 35.5;
    m.title = QStringLiteral("Evening at the harbour");
    m.description = QStringLiteral("Boats & lights");
    m.rights = QStringLiteral("\u00a9 2024 Ann Lee");
    m.creator = QStringLiteral("Ann Lee, Bo Chen");
    // The second keyword equals the last part of the first. Both are covered by one path when read
    // back, so three keywords go in and two come out.
    m.keywords = { QStringLiteral("Places|France|Paris"), QStringLiteral("Paris"),
        QStringLiteral("Travel") };
    m.rating = 4;
    m.label = QStringLiteral("red");
    return m;
}

// Parsing JSON gives a QJsonObject that compares by keys and values. Invalid text would give an
// empty object without any error, so the literal has to stay valid JSON.
QJsonObject settingsObject()
{
    return QJsonDocument::fromJson(R"({"processVersion":1,"exposure":0.5})").object();
}

} // namespace

// Qt Test runs each private slot as a test, and a slot with a matching _data slot once for each
// row. The pairing is by name, so both have to be renamed together.
class TestXmpMapping : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void goldenSidecarTexts_data()
    {
        QTest::addColumn<ImageMetadata>("metadata");
        QTest::addColumn<QJsonObject>("settings");
        QTest::addColumn<bool>("includeEmpty");
        QTest::addColumn<QString>("file");
        QTest::newRow("every field and develop settings")
            << fullXmpRecord() << settingsObject() << false << QStringLiteral("sidecar-full.xmp");
        QTest::newRow("default record")
            << ImageMetadata() << QJsonObject() << false << QStringLiteral("sidecar-minimal.xmp");
        // Out-of-range input: a rating of -3 has to be written as -1, the same rule that ratings()
        // checks, and 0 lies outside the values 1 to 8 that EXIF defines for orientation.
        ImageMetadata rejected;
        rejected.rating = -3;
        rejected.orientation = 0;
        QTest::newRow("empty texts kept for a file, rejected rating")
            << rejected << QJsonObject() << true << QStringLiteral("infile-empty.xmp");
    }
    void goldenSidecarTexts()
    {
        QFETCH(ImageMetadata, metadata);
        QFETCH(QJsonObject, settings);
        QFETCH(bool, includeEmpty);
        QFETCH(QString, file);
        const QByteArray expected = xmpGolden(file);
        QVERIFY2(!expected.isEmpty(), qPrintable(file));
        // The comparison is on serialized bytes, so the order of the properties, the prefixes and
        // the white space count as much as the values.
        const QByteArray actual
            = serializeXmpPacket(metadataToXmp(metadata, settings, includeEmpty), true);
        // QCOMPARE leaves the function on failure and shows a long byte array in shortened form,
        // so the whole text is logged before it. Without noquote the line breaks would be printed
        // as escapes.
        if (actual != expected)
            qWarning().noquote() << QString::fromUtf8(actual);
        QCOMPARE(actual, expected);
    }

    // Goes through the serialized text and not just the node list, so escaping and parsing are
    // covered too. The result is read into a default record, so a value that differs from the
    // default can only have come from the packet.
    void roundTripOfEveryField()
    {
        const ImageMetadata written = fullXmpRecord();
        XmpPacket packet;
        QVERIFY(parseXmpPacket(
            serializeXmpPacket(metadataToXmp(written, settingsObject(), false), true), packet));
        ImageMetadata read;
        QJsonObject settings;
        xmpToMetadata(packet, &read, &settings);
        QCOMPARE(settings, settingsObject());
        QCOMPARE(read.width, 0); // no XMP form
        QCOMPARE(read.orientation, 6);
        QCOMPARE(read.captureTime, written.captureTime);
        QCOMPARE(read.captureTime.offsetFromUtc(), 7200);
        QCOMPARE(read.make, written.make);
        QCOMPARE(read.model, written.model);
        QCOMPARE(read.lens, written.lens);
        QCOMPARE(read.serialNumber, written.serialNumber);
        QCOMPARE(read.focalLength, 50.0);
        QCOMPARE(read.focalLength35, 50.0);
        QCOMPARE(read.fNumber, 2.8);
        QCOMPARE(read.exposureTime, 0.004);
        QCOMPARE(read.iso, 400.0);
        QCOMPARE(read.exposureBias, -1.0 / 3.0);
        QVERIFY(read.flashFired);
        QVERIFY(read.hasGps);
        // Positions are held as degrees and decimal minutes, so 48.8566 becomes 48 degrees and
        // 0.8566 * 60 = 51.396 minutes. Dividing by 60 again may leave a rounding error; 1e-9
        // degrees is about a tenth of a millimetre on the ground.
        QVERIFY(qAbs(read.latitude - 48.8566) < 1e-9);
        QVERIFY(qAbs(read.longitude - 2.3522) < 1e-9);
        QCOMPARE(read.altitude, 35.5);
        QCOMPARE(read.title, written.title);
        QCOMPARE(read.description, written.description);
        QCOMPARE(read.rights, written.rights);
        QCOMPARE(read.creator, written.creator);
        // The written list also had the flat keyword "Paris". It is a part of the path, so reading
        // drops it and keeps the path, which comes before the flat keywords.
        QCOMPARE(read.keywords,
            (QStringList { QStringLiteral("Places|France|Paris"), QStringLiteral("Travel") }));
        QCOMPARE(read.rating, 4);
        QCOMPARE(read.label, QStringLiteral("red"));
    }

    void absentValuesLeaveTheRecordAlone()
    {
        // Zero bias, unfired flash and empty make are not written, so the
        // record read into keeps its own values.
        ImageMetadata written;
        written.title = QStringLiteral("t");
        // These values differ from those of a default record, so a field that reading resets
        // instead of leaving alone shows up. The rating is left out of this test because it is
        // written even when it is 0, as ratings() checks.
        ImageMetadata start;
        start.make = QStringLiteral("Nikon");
        start.exposureBias = 0.7;
        start.flashFired = true;
        start.keywords = { QStringLiteral("old") };
        start.captureTime = QDateTime(QDate(2020, 1, 1), QTime(1, 2, 3));
        start.hasGps = true;
        start.latitude = 1.0;
        XmpPacket packet = metadataToXmp(written, {}, false);
        ImageMetadata read = start;
        xmpToMetadata(packet, &read, nullptr);
        QCOMPARE(read.make, start.make);
        QCOMPARE(read.exposureBias, 0.7);
        QVERIFY(read.flashFired);
        QCOMPARE(read.keywords, start.keywords);
        QCOMPARE(read.captureTime, start.captureTime);
        QVERIFY(read.hasGps);
        QCOMPARE(read.title, QStringLiteral("t"));
    }

    // The flag decides between two meanings: a title missing from the packet leaves the reader's
    // title alone, while one that is present but empty clears it. Without includeEmpty an emptied
    // title could not be passed on.
    void includeEmptyTitle()
    {
        ImageMetadata m;
        QVERIFY(!findProperty(metadataToXmp(m, {}, false), kDcNamespaceUri, u"title"));
        const XmpPacket packet = metadataToXmp(m, {}, true);
        const XmpNode *title = findProperty(packet, kDcNamespaceUri, u"title");
        QVERIFY(title);
        // A title is a language alternative: the property holds an Alt container, whose items
        // carry the text and a language attribute. Each pointer is verified before use because
        // QVERIFY returns from the test on failure, which keeps the next line from dereferencing
        // null.
        const XmpNode *alt = arrayContainer(*title);
        QVERIFY(alt);
        QCOMPARE(alt->name, QStringLiteral("Alt"));
        QCOMPARE(alt->children.size(), 1);
        // QString compares a null and an empty string as equal, so either form of the item's value
        // passes here.
        QCOMPARE(alt->children[0].value, QString());
        QCOMPARE(alt->children[0].attributes[0].value, QStringLiteral("x-default"));
        // An empty title in a packet clears the field.
        ImageMetadata read;
        read.title = QStringLiteral("old");
        xmpToMetadata(packet, &read, nullptr);
        QCOMPARE(read.title, QString());
    }

    void ratings_data()
    {
        QTest::addColumn<int>("rating");
        QTest::addColumn<QString>("written");
        QTest::newRow("rating 7 is clamped to 5") << 7 << QStringLiteral("5");
        QTest::newRow("rating -3 becomes rejected") << -3 << QStringLiteral("-1");
        QTest::newRow("unrated is written as 0") << 0 << QStringLiteral("0");
        QTest::newRow("rejected stays -1") << -1 << QStringLiteral("-1");
    }
    // The node has to exist even for 0 without includeEmpty. An unrated record therefore replaces
    // an older rating on a merge, as mergeKeepsForeignProperties checks, where a 5 gives way to 0.
    void ratings()
    {
        QFETCH(int, rating);
        QFETCH(QString, written);
        ImageMetadata m;
        m.rating = rating;
        const XmpPacket packet = metadataToXmp(m, {}, false);
        const XmpNode *node = findProperty(packet, kXmpNamespaceUri, u"Rating");
        QVERIFY(node);
        QCOMPARE(node->value, written);
    }

    // The text is read as a number or a fraction, rounded with halves going away from zero, and
    // limited to -1 to 5. So 7/2 is 3.5 and gives 4, and -0.5 gives -1, which means rejected. The
    // limit has to apply before the conversion to int, because 1e300 does not fit and converting
    // it would be undefined.
    void ratingsRead_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("rating");
        QTest::newRow("2.5 rounds up") << QStringLiteral("2.5") << 3;
        QTest::newRow("-0.5 rounds away from zero") << QStringLiteral("-0.5") << -1;
        QTest::newRow("9 is clamped") << QStringLiteral("9") << 5;
        QTest::newRow("7/2 counts as 3.5") << QStringLiteral("7/2") << 4;
        QTest::newRow("huge value") << QStringLiteral("1e300") << 5;
        QTest::newRow("unreadable keeps the old rating") << QStringLiteral("many") << 2;
    }
    // The row with unreadable text is the only one that expects 2, so a reader that simply left
    // the old rating in place would fail the others. The text goes into the XML unescaped, so a
    // row must not contain markup characters.
    void ratingsRead()
    {
        QFETCH(QString, text);
        QFETCH(int, rating);
        ImageMetadata start;
        start.rating = 2;
        QCOMPARE(readInto("<xmp:Rating>" + text.toUtf8() + "</xmp:Rating>", start).rating, rating);
    }

    // The flat column is what dc:subject holds: the last part of each path and each flat keyword,
    // in order and without repeats. The paths column is the hierarchical property. The readBack
    // column is separate because reading merges the two lists and may return fewer keywords than
    // were written.
    void keywordsWritten_data()
    {
        QTest::addColumn<QStringList>("keywords");
        QTest::addColumn<QStringList>("flat");
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QStringList>("readBack");
        QTest::newRow("path, its leaf and a flat keyword")
            << QStringList { QStringLiteral("Places|France|Paris"), QStringLiteral("Paris"),
                   QStringLiteral("Travel") }
            << QStringList { QStringLiteral("Paris"), QStringLiteral("Travel") }
            << QStringList { QStringLiteral("Places|France|Paris") }
            << QStringList { QStringLiteral("Places|France|Paris"), QStringLiteral("Travel") };
        QTest::newRow("leaf before path is written once")
            << QStringList { QStringLiteral("Paris"), QStringLiteral("Places|France|Paris") }
            << QStringList { QStringLiteral("Paris") }
            << QStringList { QStringLiteral("Places|France|Paris") }
            << QStringList { QStringLiteral("Places|France|Paris") };
        // Paths are split at the bar, each part is trimmed and empty parts are dropped, leaving
        // Places, France and Paris. The second keyword has no part left and vanishes from both
        // properties.
        QTest::newRow("stray spaces and empty parts normalised")
            << QStringList { QStringLiteral(" Places | |France|  Paris "), QStringLiteral(" | ") }
            << QStringList { QStringLiteral("Paris") }
            << QStringList { QStringLiteral("Places|France|Paris") }
            << QStringList { QStringLiteral("Places|France|Paris") };
        // On writing, a flat keyword is dropped only if it repeats an entry, so "France" stays
        // beside the leaf "Paris". On reading, a flat keyword equal to any part of a path counts
        // as covered by it, so here the round trip does not return the list it started from.
        QTest::newRow("part of a path is absorbed on reading")
            << QStringList { QStringLiteral("France"), QStringLiteral("Places|France|Paris") }
            << QStringList { QStringLiteral("France"), QStringLiteral("Paris") }
            << QStringList { QStringLiteral("Places|France|Paris") }
            << QStringList { QStringLiteral("Places|France|Paris") };
        // Repeats are found by exact comparison, so both spellings survive. The empty paths column
        // stands for a packet with no hierarchical property.
        QTest::newRow("flat keywords differ in case")
            << QStringList { QStringLiteral("sea"), QStringLiteral("Sea") }
            << QStringList { QStringLiteral("sea"), QStringLiteral("Sea") } << QStringList()
            << QStringList { QStringLiteral("sea"), QStringLiteral("Sea") };
    }
    void keywordsWritten()
    {
        QFETCH(QStringList, keywords);
        QFETCH(QStringList, flat);
        QFETCH(QStringList, paths);
        QFETCH(QStringList, readBack);
        ImageMetadata m;
        m.keywords = keywords;
        const XmpPacket packet = metadataToXmp(m, {}, false);
        const XmpNode *subject = findProperty(packet, kDcNamespaceUri, u"subject");
        QVERIFY(subject);
        QCOMPARE(propertyItems(*subject), flat);
        QCOMPARE(arrayContainer(*subject)->name, QStringLiteral("Bag"));
        const XmpNode *hierarchical = findProperty(packet, kPkorUri, u"hierarchicalSubject");
        // Without a path the property has to be missing altogether; an empty array would fail
        // here.
        QCOMPARE(hierarchical != nullptr, !paths.isEmpty());
        if (hierarchical)
            QCOMPARE(propertyItems(*hierarchical), paths);
        ImageMetadata read;
        xmpToMetadata(packet, &read, nullptr);
        QCOMPARE(read.keywords, readBack);
    }

    void keywordsRead()
    {
        // The path is normalised and the lone bar yields nothing. From the flat list the empty
        // item and the second "Travel" are dropped, and "Paris" is absorbed by the path. The path
        // comes first in the result although dc:subject comes first in the packet.
        const ImageMetadata m = readInto(
            "<dc:subject><rdf:Bag><rdf:li>Travel</rdf:li><rdf:li></rdf:li><rdf:li>Paris</rdf:li>"
            "<rdf:li>Travel</rdf:li></rdf:Bag></dc:subject>"
            "<pkor:hierarchicalSubject><rdf:Bag><rdf:li>Places | France|Paris</rdf:li>"
            "<rdf:li>|</rdf:li></rdf:Bag></pkor:hierarchicalSubject>");
        QCOMPARE(m.keywords,
            (QStringList { QStringLiteral("Places|France|Paris"), QStringLiteral("Travel") }));
        // Neither property present: the old keywords stay.
        ImageMetadata start;
        start.keywords = { QStringLiteral("kept") };
        QCOMPARE(readInto("<xmp:Rating>1</xmp:Rating>", start).keywords, start.keywords);
        // An empty subject clears them.
        QVERIFY(readInto("<dc:subject><rdf:Bag/></dc:subject>", start).keywords.isEmpty());
    }

    // The record keeps the colour names in lower case and the packet has them capitalised. Other
    // labels pass unchanged in both directions, so "Approved" must not be lowered on reading. The
    // last row shows that the directions differ: "Blue" is written as it is, but reads back as the
    // colour name "blue".
    void labels_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("readBack");
        QTest::newRow("red written capitalised")
            << QStringLiteral("red") << QStringLiteral("Red") << QStringLiteral("red");
        QTest::newRow("purple") << QStringLiteral("purple") << QStringLiteral("Purple")
                                << QStringLiteral("purple");
        QTest::newRow("other label unchanged")
            << QStringLiteral("Approved") << QStringLiteral("Approved")
            << QStringLiteral("Approved");
        QTest::newRow("capitalised name is not one of the five when written")
            << QStringLiteral("Blue") << QStringLiteral("Blue") << QStringLiteral("blue");
    }
    void labels()
    {
        QFETCH(QString, label);
        QFETCH(QString, written);
        QFETCH(QString, readBack);
        ImageMetadata m;
        m.label = label;
        const XmpPacket packet = metadataToXmp(m, {}, false);
        QCOMPARE(findProperty(packet, kXmpNamespaceUri, u"Label")->value, written);
        ImageMetadata read;
        xmpToMetadata(packet, &read, nullptr);
        QCOMPARE(read.label, readBack);
    }

    // Outer spaces are removed before the name is matched, so the padded "Purple" is still
    // recognised. A label that is not a colour name is trimmed too, but keeps its case and inner
    // spaces.
    void labelRead()
    {
        QCOMPARE(readInto("<xmp:Label>  Purple </xmp:Label>").label, QStringLiteral("purple"));
        QCOMPARE(normalizeColorLabel(QStringLiteral(" To Do ")), QStringLiteral("To Do"));
    }

    // Writing puts the whole text into one item and does not split at the comma. Reading joins
    // several items with a comma and a space and skips blank ones, so two separate creators become
    // a single item once the record is written again.
    void creators()
    {
        ImageMetadata m;
        m.creator = QStringLiteral("A, B");
        const XmpPacket packet = metadataToXmp(m, {}, false);
        QCOMPARE(propertyItems(*findProperty(packet, kDcNamespaceUri, u"creator")),
            QStringList { QStringLiteral("A, B") });
        QCOMPARE(
            readInto("<dc:creator><rdf:Seq><rdf:li>A</rdf:li><rdf:li> </rdf:li><rdf:li>B</rdf:li>"
                     "</rdf:Seq></dc:creator>")
                .creator,
            QStringLiteral("A, B"));
    }

    // The rows fix which property supplies the time: DateCreated is preferred to CreateDate
    // wherever it stands in the packet, and one that cannot be parsed is passed over for
    // DateTimeOriginal. If nothing parses, as with month 13, the record keeps its old time.
    void captureTimes_data()
    {
        QTest::addColumn<QByteArray>("inner");
        QTest::addColumn<QDateTime>("time");
        QTest::newRow("create date only")
            << QByteArray("<xmp:CreateDate>2023-02-03T04:05:06Z</xmp:CreateDate>")
            << QDateTime(QDate(2023, 2, 3), QTime(4, 5, 6), Qt::UTC);
        QTest::newRow("unparsable date created falls back to the original time")
            << QByteArray(
                   "<photoshop:DateCreated>yesterday</photoshop:DateCreated>"
                   "<exif:DateTimeOriginal>2023-02-03T04:05:06.250+01:00</exif:DateTimeOriginal>")
            << QDateTime(QDate(2023, 2, 3), QTime(4, 5, 6, 250), QTimeZone(3600));
        QTest::newRow("date without time is local midnight")
            << QByteArray("<photoshop:DateCreated>2023-02-03</photoshop:DateCreated>")
            << QDateTime(QDate(2023, 2, 3), QTime(0, 0), Qt::LocalTime);
        QTest::newRow("date created wins")
            << QByteArray("<xmp:CreateDate>2001-01-01T00:00:00</xmp:CreateDate>"
                          "<photoshop:DateCreated>2023-02-03T04:05:06</photoshop:DateCreated>")
            << QDateTime(QDate(2023, 2, 3), QTime(4, 5, 6), Qt::LocalTime);
        QTest::newRow("invalid month keeps the old time")
            << QByteArray("<photoshop:DateCreated>2023-13-03T04:05:06</photoshop:DateCreated>")
            << QDateTime(QDate(1999, 9, 9), QTime(9, 9, 9));
    }
    void captureTimes()
    {
        QFETCH(QByteArray, inner);
        QFETCH(QDateTime, time);
        ImageMetadata start;
        start.captureTime = QDateTime(QDate(1999, 9, 9), QTime(9, 9, 9));
        const QDateTime read = readInto(inner, start).captureTime;
        // QDateTime compares instants, so two equal times may still name different offsets. The
        // offset is therefore checked as well, and the local-time mark after it, since a machine
        // running on UTC has the same offset for local time and UTC.
        QCOMPARE(read, time);
        QCOMPARE(read.offsetFromUtc(), time.offsetFromUtc());
        QCOMPARE(read.timeSpec() == Qt::LocalTime, time.timeSpec() == Qt::LocalTime);
    }

    void dateTexts_data()
    {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QString>("text");
        QTest::newRow("local time has no zone") << QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5),
            Qt::LocalTime) << QStringLiteral("2024-01-02T03:04:05");
        // The program's capture times are wall clocks marked as UTC: written
        // as their digits, never as an instant.
        QTest::newRow("UTC is written as its digits alone")
            << QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC) << QStringLiteral("2024-01-02T03:04:05");
        QTest::newRow("a zero offset is written as its digits alone")
            << QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), QTimeZone(0)) << QStringLiteral("2024-01-02T03:04:05");
        // 5 * 3600 + 1800 is 19800 seconds, written as +05:30.
        QTest::newRow("a positive offset")
            << QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), QTimeZone(5 * 3600 + 1800))
            << QStringLiteral("2024-01-02T03:04:05+05:30");
        // The 7 milliseconds are padded to three digits, because ".7" would mean 700. The offset
        // of -18000 seconds becomes -05:00.
        QTest::newRow("milliseconds only when not zero")
            << QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5, 7), QTimeZone(-5 * 3600))
            << QStringLiteral("2024-01-02T03:04:05.007-05:00");
    }
    void dateTexts()
    {
        QFETCH(QDateTime, time);
        QFETCH(QString, text);
        ImageMetadata m;
        m.captureTime = time;
        const XmpPacket packet = metadataToXmp(m, {}, false);
        // The capture time goes into both properties with identical text, so a reader that knows
        // just one of them sees the same time.
        QCOMPARE(findProperty(packet, QString(xmpns::kPhotoshop), u"DateCreated")->value, text);
        QCOMPARE(findProperty(packet, kExifUri, u"DateTimeOriginal")->value, text);
        // Read back, the digits are the same; a time that names no offset
        // reads as local time.
        const QDateTime back = parseXmpDate(text);
        QCOMPARE(back.date(), time.date());
        QCOMPARE(back.time(), time.time());
        // True only for a time whose text ends in an offset. UTC and a zero offset are written
        // without one and read back as local time, which is another instant on most machines; for
        // those rows only the digits and the local mark are compared.
        const bool namesOffset = time.timeSpec() != Qt::UTC && time.timeSpec() != Qt::LocalTime
            && time.offsetFromUtc() != 0;
        if (namesOffset || time.timeSpec() == Qt::LocalTime)
            QCOMPARE(back, time);
        else
            QCOMPARE(back.timeSpec(), Qt::LocalTime);
    }

    // Under a zone with daylight saving time, a wall clock of the hour its
    // clocks skip is still read with its digits.
    void skippedLocalHourKeepsItsDigits_data()
    {
        // On this date clocks in Berlin go from 02:00 straight to 03:00, so 02:30 and 02:59:59.250
        // do not exist there as local times, while 03:00 does. The spaces around the second text
        // also check that it is trimmed.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("digits"); // marked UTC only to carry the digits
        QTest::newRow("date and time") << QStringLiteral("2024-03-31T02:30:00")
                                       << QDateTime(QDate(2024, 3, 31), QTime(2, 30), Qt::UTC);
        QTest::newRow("with milliseconds") << QStringLiteral(" 2024-03-31T02:59:59.250 ")
                                           << QDateTime(QDate(2024, 3, 31), QTime(2, 59, 59, 250), Qt::UTC);
        QTest::newRow("the hour after stays local") << QStringLiteral("2024-03-31T03:00:00")
                                                    << QDateTime(QDate(2024, 3, 31), QTime(3, 0), Qt::UTC);
    }
    void skippedLocalHourKeepsItsDigits()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, digits);
        // Has to be set before the text is parsed, because local time is resolved in the zone of
        // the process. On a machine whose own zone skips no hour that night, the case would
        // otherwise not arise.
        const pk::test::TimeZoneOverride zone("Europe/Berlin");
        const QDateTime read = parseXmpDate(text);
        // Even a skipped time has to come back valid, though no such local time exists. That is
        // why the local mark is required below only for times the zone has.
        QVERIFY(read.isValid());
        // Date and time are compared separately because digits is marked UTC; comparing the whole
        // values would compare instants.
        QCOMPARE(read.date(), digits.date());
        QCOMPARE(read.time(), digits.time());
        // A time the zone has is still local time.
        if (QDateTime(digits.date(), digits.time(), Qt::LocalTime).isValid())
            QCOMPARE(read.timeSpec(), Qt::LocalTime);
        // Text naming a zone keeps its zone.
        const QDateTime named = parseXmpDate(text.trimmed() + QStringLiteral("+01:00"));
        // A fixed offset skips no hour, so 02:30:00+01:00 is an ordinary time. The text is trimmed
        // before the offset is appended, or the second row would have a space in front of it.
        QCOMPARE(named.time(), digits.time());
        QCOMPARE(named.offsetFromUtc(), 3600);
    }

    // Fired may be an attribute of a nested description or a child element, and its case does not
    // matter. A plain number in Flash has no Fired part and is not decoded, so the flag stays as
    // it was.
    void flash_data()
    {
        QTest::addColumn<QByteArray>("inner");
        QTest::addColumn<bool>("fired");
        QTest::newRow("nested description with Fired False")
            << QByteArray("<exif:Flash><rdf:Description exif:Fired=\"False\"/></exif:Flash>")
            << false;
        QTest::newRow("lower-case true element") << QByteArray(
            "<exif:Flash rdf:parseType=\"Resource\"><exif:Fired>true</exif:Fired></exif:Flash>")
                                                 << true;
        QTest::newRow("flash without Fired leaves it")
            << QByteArray("<exif:Flash>16</exif:Flash>") << true;
    }
    void flash()
    {
        QFETCH(QByteArray, inner);
        QFETCH(bool, fired);
        ImageMetadata start;
        // Starting from true lets the False row show a real change and the row without Fired show
        // that the old value stays.
        start.flashFired = true;
        QCOMPARE(readInto(inner, start).flashFired, fired);
    }

    void gps_data()
    {
        QTest::addColumn<QByteArray>("inner");
        QTest::addColumn<bool>("hasGps");
        QTest::addColumn<double>("latitude");
        QTest::addColumn<double>("longitude");
        QTest::addColumn<double>("altitude");
        // 48 + 51.396 / 60 gives 48.8566, and 2 + 21.132 / 60 gives 2.3522, which the W turns
        // negative.
        QTest::newRow("Paris") << QByteArray(
            "<exif:GPSLatitude>48,51.396N</exif:GPSLatitude><exif:GPSLongitude>2,21.132W</"
            "exif:GPSLongitude>")
                               << true << 48.8566 << -2.3522 << 0.0;
        // The altitude itself has no sign; a reference of 1 places it below sea level, so 50/1
        // becomes -50.
        QTest::newRow("below sea level") << QByteArray(
            "<exif:GPSLatitude>1,0N</exif:GPSLatitude><exif:GPSLongitude>2,0E</exif:GPSLongitude>"
            "<exif:GPSAltitude>50/1</exif:GPSAltitude><exif:GPSAltitudeRef>1</exif:GPSAltitudeRef>")
                                         << true << 1.0 << 2.0 << -50.0;
        // Latitude ends at 90 degrees. One bad coordinate rejects the whole position, so the valid
        // longitude and altitude are not taken either. A missing coordinate has the same effect in
        // the next row.
        QTest::newRow("latitude of 95 degrees refused") << QByteArray(
            "<exif:GPSLatitude>95,0N</exif:GPSLatitude><exif:GPSLongitude>2,0E</exif:GPSLongitude>"
            "<exif:GPSAltitude>50/1</exif:GPSAltitude>") << false
                                                        << 7.0 << 8.0 << 9.0;
        QTest::newRow("longitude missing")
            << QByteArray("<exif:GPSLatitude>1,0N</exif:GPSLatitude>") << false << 7.0 << 8.0
            << 9.0;
    }
    void gps()
    {
        QFETCH(QByteArray, inner);
        QFETCH(bool, hasGps);
        QFETCH(double, latitude);
        QFETCH(double, longitude);
        QFETCH(double, altitude);
        ImageMetadata start;
        // These mark the old position: a rejected one has to leave all three as they are. An
        // accepted position without altitude sets the altitude to 0, as the Paris row expects, so
        // the height of the old place is not joined to the new one.
        start.latitude = 7.0;
        start.longitude = 8.0;
        start.altitude = 9.0;
        const ImageMetadata m = readInto(inner, start);
        QCOMPARE(m.hasGps, hasGps);
        QVERIFY(qAbs(m.latitude - latitude) < 1e-9);
        QVERIFY(qAbs(m.longitude - longitude) < 1e-9);
        QCOMPARE(m.altitude, altitude);
    }

    // A position without altitude is written without one; it would
    // otherwise read back as sea level in every other program.
    void altitudeIsWrittenOnlyWhenKnown_data()
    {
        // An altitude of 0 stands for an unknown one. The others are written as unsigned fractions
        // with the sign in the reference: 35.5 is 71/2 with 0, and -12.5 is 25/2 with 1.
        QTest::addColumn<double>("altitude");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("reference");
        QTest::newRow("no altitude") << 0.0 << QString() << QString();
        QTest::newRow("above sea level") << 35.5 << QStringLiteral("71/2") << QStringLiteral("0");
        QTest::newRow("below sea level") << -12.5 << QStringLiteral("25/2") << QStringLiteral("1");
    }
    void altitudeIsWrittenOnlyWhenKnown()
    {
        QFETCH(double, altitude);
        QFETCH(QString, written);
        QFETCH(QString, reference);
        ImageMetadata m;
        m.hasGps = true;
        m.latitude = 48.8566;
        m.longitude = 2.3522;
        m.altitude = altitude;
        // Run with both settings because includeEmpty must not bring an unknown altitude into the
        // packet.
        for (const bool includeEmpty : { false, true }) {
            const XmpPacket packet = metadataToXmp(m, QJsonObject(), includeEmpty);
            QVERIFY(findProperty(packet, kExifUri, u"GPSLatitude"));
            const XmpNode *value = findProperty(packet, kExifUri, u"GPSAltitude");
            const XmpNode *ref = findProperty(packet, kExifUri, u"GPSAltitudeRef");
            // A missing node is compared as an empty string, which is what the empty columns of
            // the first row stand for.
            QCOMPARE(value ? value->value : QString(), written);
            QCOMPARE(ref ? ref->value : QString(), reference);
            ImageMetadata read;
            // Differs from every row, so the first one shows that a position read without altitude
            // resets the old value to 0.
            read.altitude = 3.0;
            xmpToMetadata(packet, &read, nullptr);
            QVERIFY(read.hasGps);
            QCOMPARE(read.altitude, altitude);
        }
    }

    void wrongNamespacesAreNotRead()
    {
        // Same local names under look-alike URIs belong to other schemas.
        ImageMetadata start;
        start.title = QStringLiteral("kept");
        start.rating = 2;
        // Each URI misses the real one by a detail: version 1.0 for 1.1, no final slash, and upper
        // case. Namespace names are compared character by character, so none of them may match.
        // The elements declare their own prefixes because the usual ones are bound to the real
        // URIs in the wrapper.
        const QByteArray inner
            = "<old:title xmlns:old=\"http://purl.org/dc/elements/1.0/\">Wrong</old:title>"
              "<x2:Rating xmlns:x2=\"http://ns.adobe.com/xap/1.0\">5</x2:Rating>"
              "<DC:title xmlns:DC=\"HTTP://PURL.ORG/DC/ELEMENTS/1.1/\">Upper</DC:title>";
        const ImageMetadata m = readInto(inner, start);
        QCOMPARE(m.title, QStringLiteral("kept"));
        QCOMPARE(m.rating, 2);
    }

    void cameraFallbacks()
    {
        // The sensitivity, lens and serial number come from exifEX here because the packet has no
        // other usable source; the blank aux:Lens must not hide the lens model. An orientation of
        // 6.5 reads as 6, and the negative f-number is not taken.
        const ImageMetadata m
            = readInto("<exifEX:PhotographicSensitivity>3200</exifEX:PhotographicSensitivity>"
                       "<exifEX:LensModel>Zoom 24-70</exifEX:LensModel><aux:Lens>  </aux:Lens>"
                       "<exifEX:BodySerialNumber>99</exifEX:BodySerialNumber>"
                       "<tiff:Orientation>6.5</tiff:Orientation><exif:ExposureBiasValue>0/1</"
                       "exif:ExposureBiasValue>"
                       "<exif:FNumber>-4</exif:FNumber>");
        QCOMPARE(m.iso, 3200.0);
        QCOMPARE(m.lens, QStringLiteral("Zoom 24-70"));
        QCOMPARE(m.serialNumber, QStringLiteral("99"));
        QCOMPARE(m.orientation, 6);
        QCOMPARE(m.fNumber, 0.0);
        ImageMetadata start;
        start.exposureBias = 1.0;
        start.orientation = 3;
        // A zero bias that is present in the packet overwrites the old 1.0, unlike a missing one,
        // which would leave it. An orientation of 9 is outside 1 to 8, so the old 3 stays.
        const ImageMetadata m2 = readInto("<exif:ExposureBiasValue>0/1</exif:ExposureBiasValue>"
                                          "<tiff:Orientation>9</tiff:Orientation>",
            start);
        QCOMPARE(m2.exposureBias, 0.0);
        QCOMPARE(m2.orientation, 3);
    }

    void developSettings_data()
    {
        QTest::addColumn<QByteArray>("inner");
        QTest::addColumn<QJsonObject>("settings");
        QTest::newRow("object") << QByteArray(
            "<pkor:DevelopSettings>{\"exposure\":1}</pkor:DevelopSettings>")
                                << QJsonObject { { QStringLiteral("exposure"), 1 } };
        QTest::newRow("array is not settings")
            << QByteArray("<pkor:DevelopSettings>[1]</pkor:DevelopSettings>") << QJsonObject();
        QTest::newRow("invalid JSON")
            << QByteArray("<pkor:DevelopSettings>{exposure</pkor:DevelopSettings>")
            << QJsonObject();
        QTest::newRow("no settings property")
            << QByteArray("<xmp:Rating>1</xmp:Rating>") << QJsonObject();
    }
    void developSettings()
    {
        QFETCH(QByteArray, inner);
        QFETCH(QJsonObject, settings);
        XmpPacket packet;
        QVERIFY(parseXmpPacket(rdfDescription(inner), packet));
        // Settings behave differently from metadata fields: the output is replaced in every case,
        // so the stale key has to disappear even when the packet has no usable settings. The null
        // record pointer shows that settings can be read alone.
        QJsonObject read { { QStringLiteral("stale"), true } };
        xmpToMetadata(packet, nullptr, &read);
        QCOMPARE(read, settings);
    }

    // Only a whole number stored as a JSON number counts as a version. Everything else falls back
    // to 1, so 2.5 is not cut to 2 and the text "2" is not converted.
    void processVersion_data()
    {
        QTest::addColumn<QJsonObject>("settings");
        QTest::addColumn<QString>("version");
        QTest::newRow("given") << QJsonObject { { QStringLiteral("processVersion"), 3 } }
                               << QStringLiteral("3");
        QTest::newRow("missing") << QJsonObject { { QStringLiteral("exposure"), 1 } }
                                 << QStringLiteral("1");
        QTest::newRow("fractional")
            << QJsonObject { { QStringLiteral("processVersion"), 2.5 } } << QStringLiteral("1");
        QTest::newRow("text") << QJsonObject {
            { QStringLiteral("processVersion"), QStringLiteral("2") }
        } << QStringLiteral("1");
    }
    void processVersion()
    {
        QFETCH(QJsonObject, settings);
        QFETCH(QString, version);
        const XmpPacket packet = metadataToXmp({}, settings, false);
        QCOMPARE(findProperty(packet, kPkorUri, u"ProcessVersion")->value, version);
        // The packet keeps its properties in order, and the settings have to come last.
        QCOMPARE(packet.last().name, QStringLiteral("DevelopSettings"));
    }

    void mergeKeepsForeignProperties()
    {
        XmpPacket old;
        XmpNode foreign = makeSimpleProperty(QStringLiteral("http://example.com/cam/"),
            QStringLiteral("Shots"), QStringLiteral("12"));
        foreign.prefix = QStringLiteral("cam");
        foreign.attributes.append(
            { QString(), QString(), QStringLiteral("a"), QStringLiteral("b") });
        // The old packet mixes properties that must survive with ones the program manages, and
        // holds CreateDate twice. Of these seven, Shots, the first CreateDate and LensModel are
        // carried over. The title, rating and settings are managed and are left behind, and the
        // second CreateDate is a repeat.
        old << foreign
            << makeArrayProperty(kDcNamespaceUri, QStringLiteral("title"), QStringLiteral("Alt"),
                   { QStringLiteral("Old") }, true)
            << makeSimpleProperty(
                   kXmpNamespaceUri, QStringLiteral("CreateDate"), QStringLiteral("2020-01-01"))
            << makeSimpleProperty(kXmpNamespaceUri, QStringLiteral("Rating"), QStringLiteral("5"))
            << makeSimpleProperty(kPkorUri, QStringLiteral("DevelopSettings"), QStringLiteral("{}"))
            << makeSimpleProperty(
                   kXmpNamespaceUri, QStringLiteral("CreateDate"), QStringLiteral("1999-01-01"))
            << makeSimpleProperty(
                   QString(xmpns::kExifEx), QStringLiteral("LensModel"), QStringLiteral("L"));
        XmpPacket merged = metadataToXmp({}, {}, false);
        // Taken before the merge, since it marks where the carried-over properties start. They are
        // appended in their old order, so they sit at own, own + 1 and own + 2.
        const qsizetype own = merged.size();
        mergeUnmanagedProperties(merged, old);
        QCOMPARE(merged.size(), own + 3);
        QCOMPARE(merged[own].name, QStringLiteral("Shots"));
        QCOMPARE(merged[own].prefix, QStringLiteral("cam"));
        QCOMPARE(merged[own].attributes.size(), 1);
        QCOMPARE(merged[own + 1].value, QStringLiteral("2020-01-01"));
        QCOMPARE(merged[own + 2].name, QStringLiteral("LensModel"));
        // The new packet has neither a title nor settings, and the old ones must not come back: a
        // managed property missing from the new packet counts as removed.
        QVERIFY(!findProperty(merged, kDcNamespaceUri, u"title"));
        QVERIFY(!findProperty(merged, kPkorUri, u"DevelopSettings"));
        QCOMPARE(findProperty(merged, kXmpNamespaceUri, u"Rating")->value, QStringLiteral("0"));
    }

    // A managed property is one the merge never carries over. CreateDate and exifEX:LensModel are
    // read as fallbacks but not managed, so they survive a merge. HasExtendedXMP is managed
    // because it refers to an extended packet that belongs to the old data.
    void managedSet_data()
    {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("managed");
        QTest::newRow("dc:subject") << kDcNamespaceUri << QStringLiteral("subject") << true;
        QTest::newRow("exif:GPSAltitudeRef")
            << kExifUri << QStringLiteral("GPSAltitudeRef") << true;
        QTest::newRow("xmpNote:HasExtendedXMP")
            << QString(xmpns::kXmpNote) << QStringLiteral("HasExtendedXMP") << true;
        QTest::newRow("pkor:hierarchicalSubject")
            << kPkorUri << QStringLiteral("hierarchicalSubject") << true;
        QTest::newRow("xmp:CreateDate is not managed")
            << kXmpNamespaceUri << QStringLiteral("CreateDate") << false;
        QTest::newRow("names compare case-sensitively")
            << kDcNamespaceUri << QStringLiteral("Title") << false;
        QTest::newRow("exifEX:LensModel is not managed")
            << QString(xmpns::kExifEx) << QStringLiteral("LensModel") << false;
    }
    void managedSet()
    {
        QFETCH(QString, uri);
        QFETCH(QString, name);
        QFETCH(bool, managed);
        QCOMPARE(isManagedProperty(uri, name), managed);
    }
};

// Q_OBJECT is used in a source file here, so the generated moc code has to be included after the
// class, as the next line does.
PK_TEST_CLASS(TestXmpMapping)
#include "tst_xmpmapping.moc"
