// XMP inside JPEG, PNG and TIFF files: writing and reading it back, image
// data and other metadata passing through, Extended XMP for large develop
// settings, and the files that are refused or left untouched.
#include "imageio/containers.h"
#include "imageio/filemetadata.h"
#include "imageio/formats/tiffxmp.h"
#include "imageio/formats/xmpnamespaces.h"
#include "imageio/imagemetadata.h"
#include "imageio/xmpmapping.h"

#include "jpegbytes.h"
#include "testmain.h"
#include "tst_tiffbuilder.h"
#include "tst_xmpfixtures.h"

#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QtTest>

using namespace pk::imageio;
using pk::imageio::detail::ContainerMetadata;

namespace {

// Gives the tests a look at the container level: the raw EXIF, ICC, XMP and Extended XMP blocks of
// a file, without the mapping to ImageMetadata. The result of the sniff is not returned, so a test
// notices an unrecognised file only through the fields it compares.
ContainerMetadata containerMetadataOf(const QByteArray &file)
{
    ContainerMetadata c;
    pk::imageio::detail::sniffContainer(QByteArrayView(file), c);
    return c;
}

// Wraps inner in a packet that declares the rdf, dc, cam and xmpNote prefixes; a property with
// another prefix must declare it itself, as the pkor ones in emptySettingsRemoveOldSettings do.
// The text goes in unescaped, which lets tests place faulty markup inside an otherwise sound
// packet.
QByteArray notePacketWith(const QByteArray &inner)
{
    return "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
           "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
           "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
           "xmlns:cam=\"http://example.com/cam/1.0/\" "
           "xmlns:xmpNote=\"http://ns.adobe.com/xmp/note/\">"
        + inner + "</rdf:Description></rdf:RDF></x:xmpmeta>";
}

// Develop settings whose compact JSON holds `length` filler characters.
QJsonObject bulkySettings(qsizetype length)
{
    // The letter a needs no escape in JSON or in XML, so each filler character adds exactly one
    // byte to the serialized packet. splitBoundary relies on this to hit a size to the byte.
    return QJsonObject { { QStringLiteral("processVersion"), 1 },
        { QStringLiteral("z"), QString(length, QLatin1Char('a')) } };
}

// The record that most writes here use. The first keyword is a hierarchy with its levels parted by
// a bar, and the round trip expects it back in that same form.
ImageMetadata sampleRecord()
{
    ImageMetadata m;
    m.title = QStringLiteral("Harbour");
    m.description = QStringLiteral("Boats at dusk");
    m.keywords = { QStringLiteral("Places|France|Paris"), QStringLiteral("Sea") };
    m.rating = 4;
    m.label = QStringLiteral("blue");
    return m;
}

} // namespace

// Each test works in its own temporary folder, so the tests share no state and can run in any
// order. A slot ending in _data fills the rows for the slot of the same name. The refusal tests
// follow one pattern: take the file's bytes, let writeMetadata fail, check the message, then
// compare the bytes again, so that a refusal after a partial write would also be caught.
class TestXmpInFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // WebP is left out on purpose: refusedFiles expects a write into that format to be turned
    // down.
    void roundTripPerFormat_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("format");
        QTest::newRow("JPEG") << QStringLiteral("a.jpg") << QByteArray("jpg");
        QTest::newRow("PNG") << QStringLiteral("a.png") << QByteArray("png");
        QTest::newRow("TIFF") << QStringLiteral("a.tif") << QByteArray("tif");
    }
    void roundTripPerFormat()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, format);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        QVERIFY(pk::test::saveTestImage(path, format.constData()));
        const QImage before(path);
        // Taken before the first write, as the file is changed in place and the old ICC profile
        // could not be compared afterwards.
        const ContainerMetadata oldContainer = containerMetadataOf(pk::test::readBytes(path));

        QString error;
        // A file fresh from Qt holds no packet, which is reported as a failure with its own
        // message rather than as an empty record. Both output pointers may be null when only the
        // outcome matters.
        QVERIFY(!readEmbeddedXmp(path, nullptr, nullptr, &error));
        QCOMPARE(error, QStringLiteral("The file has no XMP metadata."));

        const QJsonObject settings { { QStringLiteral("processVersion"), 1 },
            { QStringLiteral("contrast"), 20 } };
        QVERIFY2(writeMetadata(path, sampleRecord(), settings, &error), qPrintable(error));
        ImageMetadata read;
        QJsonObject readSettings;
        QVERIFY2(readEmbeddedXmp(path, &read, &readSettings, &error), qPrintable(error));
        QCOMPARE(read.title, QStringLiteral("Harbour"));
        QCOMPARE(read.description, QStringLiteral("Boats at dusk"));
        QCOMPARE(read.keywords, sampleRecord().keywords);
        QCOMPARE(read.rating, 4);
        QCOMPARE(read.label, QStringLiteral("blue"));
        QCOMPARE(readSettings, settings);

        // Pixels and the colour profile pass through unchanged.
        const QImage after(path);
        QVERIFY(!after.isNull());
        // For the JPEG row this also shows that the compressed image data was carried over:
        // decoding and compressing it again could shift pixel values.
        QCOMPARE(after, before);
        const ContainerMetadata newContainer = containerMetadataOf(pk::test::readBytes(path));
        QCOMPARE(newContainer.icc, oldContainer.icc);

        // A second write replaces the packet instead of adding one.
        ImageMetadata second = sampleRecord();
        second.title = QStringLiteral("Second");
        QVERIFY(writeMetadata(path, second, settings, &error));
        QVERIFY(readEmbeddedXmp(path, &read, nullptr));
        // Readers take the first packet in a file, so a second one added behind it would leave the
        // title at "Harbour" here.
        QCOMPARE(read.title, QStringLiteral("Second"));
    }

    void bigEndianTiff()
    {
        // A 2 x 1 RGB strip in Motorola byte order; Qt writes only Intel order.
        pk::test::TiffLayout layout;
        layout.littleEndian = false;
        pk::imageio::detail::Ifd ifd;
        ifd.setLong(256, 2);
        ifd.setLong(257, 1);
        ifd.setShorts(258, { 8, 8, 8 });
        ifd.setShort(259, 1);
        ifd.setShort(262, 2);
        // The byte count must match the blob below: 2 pixels x 1 row x 3 samples x 1 byte = 6.
        ifd.setLong(273, 0);
        ifd.setShort(277, 3);
        ifd.setLong(278, 1);
        ifd.setLong(279, 6);
        layout.dirs = { ifd };
        // The length is given because the pixels contain zero bytes; without it the array would
        // end after the first byte. The two pixels are red (FF 00 00) and blue (00 00 FF), so
        // swapped channels or pixels would show.
        layout.blobs = { QByteArray("\xFF\x00\x00\x00\x00\xFF", 6) };
        // The strip offset is known only once the blobs have been placed, so the 0 set for tag 273
        // above is a placeholder that this callback replaces with the offset of the first blob. It
        // stays a single LONG, so the entry keeps its type and count.
        layout.link = [](QList<pk::imageio::detail::Ifd> &dirs, const QList<qint64> &,
                          const QList<qint64> &blobs) { dirs[0].setLong(273, quint32(blobs[0])); };
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("mm.tif"));
        QVERIFY(pk::test::writeBytes(path, layout.build()));
        const QImage before(path);
        QVERIFY(!before.isNull());
        QString error;
        QVERIFY2(writeMetadata(path, sampleRecord(), QJsonObject(), &error), qPrintable(error));
        // The writer has to keep the file's byte order; a switch to Intel order would make the
        // file start with "II".
        QVERIFY(pk::test::readBytes(path).startsWith("MM"));
        ImageMetadata read;
        QVERIFY2(readEmbeddedXmp(path, &read, nullptr, &error), qPrintable(error));
        QCOMPARE(read.title, QStringLiteral("Harbour"));
        // Decoding again proves that the strip offset still leads to the pixel data after the
        // directory was changed.
        QCOMPARE(QImage(path), before);
    }

    // Checks what a rewrite must leave alone, the EXIF block and a property of another program,
    // next to what it must change, a title that the new record leaves empty.
    void jpegKeepsExifAndForeignProperties()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.jpg"));
        QVERIFY(pk::test::saveTestImage(path, "jpg"));
        const QByteArray exif
            = pk::test::exifBlock(QStringLiteral("Canon"), QStringLiteral("EOS R5"), 6);
        const QByteArray xmp = notePacketWith(
            "<cam:Shots>12</cam:Shots>"
            "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Old</rdf:li></rdf:Alt></dc:title>");
        QVERIFY(pk::test::putJpegMetadata(path, &exif, &xmp));

        ImageMetadata cleared; // title cleared
        QString error;
        QVERIFY2(writeMetadata(path, cleared, QJsonObject(), &error), qPrintable(error));
        const QByteArray file = pk::test::readBytes(path);
        const ContainerMetadata c = containerMetadataOf(file);
        // The block is compared byte for byte, so even an equivalent EXIF block written out anew
        // with another layout would fail.
        QCOMPARE(c.exif.toByteArray(), exif);
        XmpPacket packet;
        QVERIFY(parseXmpPacket(c.xmp, packet));
        QCOMPARE(
            findProperty(packet, QStringLiteral("http://example.com/cam/1.0/"), u"Shots")->value,
            QStringLiteral("12"));
        // The cleared title stays as an empty language alternative.
        const XmpNode *title = findProperty(packet, QString(xmpns::kDc), u"title");
        QVERIFY(title);
        QVERIFY(arrayContainer(*title));
        // One child, not none: the x-default entry remains with empty text, so the file says that
        // the title is empty instead of saying nothing about it.
        QCOMPARE(arrayContainer(*title)->children.size(), 1);
        QCOMPARE(propertyText(*title), QString());
        ImageMetadata read;
        // Preset so that the check below can tell a reader that stores the empty title from one
        // that skips empty values and leaves the old text in place.
        read.title = QStringLiteral("stale");
        QVERIFY(readEmbeddedXmp(path, &read, nullptr));
        QCOMPARE(read.title, QString());
    }

    // Follows one large packet through the whole path: the write splits it, the container holds a
    // main packet and an extension, and the read joins them again. The filler alone (66,000 bytes)
    // is above the 65,502 bytes a main packet may have.
    void extendedXmpSplitAndJoin()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("big.jpg"));
        QVERIFY(pk::test::saveTestImage(path, "jpg"));
        const QJsonObject settings = bulkySettings(66000);
        const QByteArray whole
            = serializeXmpPacket(metadataToXmp(sampleRecord(), settings, true), true);
        // Guards the test itself: with a packet that fits in one segment nothing would be split,
        // and the checks below would not be testing the split.
        QVERIFY(whole.size() > 65502 && whole.size() < 75000);

        QString error;
        QVERIFY2(writeMetadata(path, sampleRecord(), settings, &error), qPrintable(error));
        const ContainerMetadata c = containerMetadataOf(pk::test::readBytes(path));
        XmpPacket main;
        QVERIFY(parseXmpPacket(c.xmp, main));
        // Only the bulky settings move to the extension. The process version stays in the main
        // packet, where it can be read without joining the two.
        QVERIFY(!findProperty(main, QString(xmpns::kPkor), u"DevelopSettings"));
        QCOMPARE(findProperty(main, QString(xmpns::kPkor), u"ProcessVersion")->value,
            QStringLiteral("1"));
        const XmpNode *marker = findProperty(main, QString(xmpns::kXmpNote), u"HasExtendedXMP");
        QVERIFY(marker);
        QCOMPARE(c.extendedXmp.size(), 1);
        const QByteArray extended = c.extendedXmp.constBegin().value();
        // The marker links the two parts: it holds the MD5 digest of the extension's bytes as 32
        // upper-case hex digits. toHex gives lower case, hence toUpper.
        QCOMPARE(marker->value.toLatin1(),
            QCryptographicHash::hash(extended, QCryptographicHash::Md5).toHex().toUpper());
        // The extension is bare XML; the xpacket wrapper belongs to the main packet alone.
        QVERIFY(!extended.startsWith("<?xpacket"));

        ImageMetadata read;
        QJsonObject readSettings;
        QVERIFY2(readEmbeddedXmp(path, &read, &readSettings, &error), qPrintable(error));
        QCOMPARE(readSettings, settings);
        QCOMPARE(read.title, QStringLiteral("Harbour"));
        XmpPacket joined;
        QVERIFY(parseXmpWithExtension(c.xmp, c.extendedXmp, joined));
        // The marker describes how the file stores the packet and is dropped on joining. If it
        // stayed, a later write could carry it on as an ordinary property that points to an
        // extension no longer there.
        QVERIFY(!findProperty(joined, QString(xmpns::kXmpNote), u"HasExtendedXMP"));
        QVERIFY(findProperty(joined, QString(xmpns::kPkor), u"DevelopSettings"));

        // A rewrite keeps one extension, not the old one as a foreign property.
        QVERIFY(writeMetadata(path, sampleRecord(), settings, &error));
        QVERIFY(readEmbeddedXmp(path, nullptr, &readSettings));
        QCOMPARE(readSettings, settings);
    }

    void splitBoundary_data()
    {
        QTest::addColumn<qsizetype>("size");
        QTest::addColumn<bool>("split");
        QTest::newRow("65,502 bytes stay whole") << qsizetype(65502) << false;
        QTest::newRow("65,503 bytes are split") << qsizetype(65503) << true;
    }
    // Checks both sides of the limit: a packet of exactly 65,502 bytes stays in one piece, and one
    // byte more moves the settings out.
    void splitBoundary()
    {
        QFETCH(qsizetype, size);
        QFETCH(bool, split);
        // Measures the packet with no filler, so that size - base characters bring it to the
        // wanted size. If the frame took 1,500 bytes, the first row would need 64,002 characters
        // to reach 65,502.
        const qsizetype base
            = serializeXmpPacket(metadataToXmp({}, bulkySettings(0), false), true).size();
        const XmpPacket packet = metadataToXmp({}, bulkySettings(size - base), false);
        // Confirms the one-byte-per-character sum above; should the serializer ever change its
        // output length with the content, this fails here and not at the split.
        QCOMPARE(serializeXmpPacket(packet, true).size(), size);
        QByteArray main, extended, guid;
        QString error;
        QVERIFY2(splitXmpForJpeg(packet, main, extended, guid, &error), qPrintable(error));
        QCOMPARE(!extended.isEmpty(), split);
        // An unsplit packet comes back with an empty guid as well as an empty extension, so either
        // can be used to tell the cases apart.
        QCOMPARE(guid.size(), split ? 32 : 0);
        QVERIFY(main.size() <= 65502);
        QCOMPARE(packet.size(), 4); // the caller's packet does not change
    }

    void tooLargeWithoutSettingsIsRefused()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.jpg"));
        QVERIFY(pk::test::saveTestImage(path, "jpg"));
        const QByteArray before = pk::test::readBytes(path);
        ImageMetadata m;
        // 70,000 characters are above the 65,502-byte limit on their own, and a description is not
        // among the things that move to an extension.
        m.description = QString(70000, QLatin1Char('d'));
        QString error;
        QVERIFY(!writeMetadata(path, m, QJsonObject(), &error));
        QCOMPARE(error, QStringLiteral("The metadata is too large to be stored in a JPEG file."));
        QCOMPARE(pk::test::readBytes(path), before);
        // Settings moved out are not enough when the rest is too large too.
        QVERIFY(!writeMetadata(path, m, bulkySettings(100), &error));
        QCOMPARE(error, QStringLiteral("The metadata is too large to be stored in a JPEG file."));
        QCOMPARE(pk::test::readBytes(path), before);
    }

    void missingExtensionReadsMainPacket()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.jpg"));
        QVERIFY(pk::test::saveTestImage(path, "jpg"));
        const QByteArray xmp = notePacketWith(
            "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Main</rdf:li></rdf:Alt></dc:title>"
            "<xmpNote:HasExtendedXMP>0123456789ABCDEF0123456789ABCDEF</xmpNote:HasExtendedXMP>");
        // Null for the EXIF block keeps what the file has. No extension is passed, so the marker
        // in the packet refers to chunks that the file does not hold.
        QVERIFY(pk::test::putJpegMetadata(path, nullptr, &xmp));
        ImageMetadata read;
        // Preset to show that the settings are cleared when the file has none; otherwise a caller
        // reusing its object would apply the settings of another image.
        QJsonObject settings { { QStringLiteral("stale"), 1 } };
        QVERIFY(readEmbeddedXmp(path, &read, &settings));
        QCOMPARE(read.title, QStringLiteral("Main"));
        QVERIFY(settings.isEmpty());
    }

    void brokenExtensionIsIgnored()
    {
        const QByteArray main
            = notePacketWith("<cam:A>1</cam:A><xmpNote:HasExtendedXMP> G </xmpNote:HasExtendedXMP>");
        // The key is a bare "G" while the marker's text reads " G " with spaces, so the lookup has
        // to trim the marker to find this entry.
        QHash<QByteArray, QByteArray> extended { { QByteArray("G"), QByteArray("<not xml") } };
        XmpPacket packet;
        QVERIFY(parseXmpWithExtension(main, extended, packet));
        // The main packet has two properties, cam:A and the marker. A count of one shows that the
        // marker is dropped even when the extension behind it is ignored.
        QCOMPARE(packet.size(), 1);
        extended[QByteArray("G")] = notePacketWith("<cam:A>2</cam:A><cam:B>3</cam:B>");
        QVERIFY(parseXmpWithExtension(main, extended, packet));
        QCOMPARE(packet.size(), 3);
        // The main packet's value wins where both hold a property.
        QCOMPARE(findProperty(packet, QStringLiteral("http://example.com/cam/1.0/"), u"A")->value,
            QStringLiteral("1"));
        QString error;
        // The leniency covers the extension only: a main packet that cannot be parsed is an error
        // although a readable extension is at hand.
        QVERIFY(!parseXmpWithExtension("<junk", extended, packet, &error));
        QVERIFY(error.startsWith(QStringLiteral("The XMP packet cannot be read: ")));
    }

    // Builds a compressed iTXt chunk by hand and expects the same record as from the chunk that
    // the project's own writer makes.
    void compressedPngChunkReadsTheSame()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.png"));
        QVERIFY(pk::test::saveTestImage(path, "png"));
        const QByteArray xmp = serializeXmpPacket(metadataToXmp(sampleRecord(), {}, false), true);
        QByteArray data("XML:com.adobe.xmp");
        // Ends the keyword. It is appended on its own because an array made from a string literal
        // stops before the terminating zero.
        data += '\0';
        data += '\1'; // compressed
        data += '\0'; // zlib
        data += '\0'; // no language
        data += '\0'; // no translated keyword
        // qCompress puts a four-byte length before the zlib stream. PNG stores the bare stream, so
        // those bytes are cut off.
        data += qCompress(xmp).mid(4);
        QByteArray file = pk::test::readBytes(path);
        // A PNG ends with the IEND chunk, which has no data and so takes 12 bytes: length, type
        // and checksum at 4 each. This places the new chunk just before it.
        file.insert(file.size() - 12, pk::imageio::detail::pngChunk("iTXt", data));
        QVERIFY(pk::test::writeBytes(path, file));
        ImageMetadata compressed;
        QVERIFY(readEmbeddedXmp(path, &compressed, nullptr));

        const QString plainPath = dir.filePath(QStringLiteral("b.png"));
        QVERIFY(pk::test::saveTestImage(plainPath, "png"));
        QVERIFY(pk::test::putPngMetadata(plainPath, nullptr, &xmp));
        ImageMetadata plain;
        QVERIFY(readEmbeddedXmp(plainPath, &plain, nullptr));
        QCOMPARE(compressed.title, plain.title);
        QCOMPARE(compressed.keywords, plain.keywords);
        QCOMPARE(compressed.rating, plain.rating);
        // Without this fixed value the comparisons above would also pass if both reads gave empty
        // records.
        QCOMPARE(compressed.title, QStringLiteral("Harbour"));
    }

    // The rows cover the two grounds for refusal: a camera raw file name, and content of a kind
    // that cannot be written.
    void refusedFiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message");
        const QString raw = QStringLiteral(
            "Camera raw files are never modified; their metadata goes into a sidecar file.");
        const QString kind = QStringLiteral("Metadata cannot be written into this kind of file.");
        // The content is a plain TIFF header, so only the file name can lead to the raw file
        // message. The length is given because of the zero bytes inside.
        QTest::newRow("DNG") << QStringLiteral("a.dng") << QByteArray("II*\0\x08\0\0\0", 8) << raw;
        QTest::newRow("CR2 in upper case")
            << QStringLiteral("a.CR2") << QByteArray("II*\0\x08\0\0\0", 8) << raw;
        // Here the name would be accepted and the content decides: the "+" (43) in place of "*"
        // (42) after the byte order marks a BigTIFF.
        QTest::newRow("BigTIFF") << QStringLiteral(
            "a.tif") << QByteArray("II+\0\x08\0\0\0\x10\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 24)
                                 << kind;
        // Empty content tells the test to save a real WebP image instead of writing these bytes.
        QTest::newRow("WebP") << QStringLiteral("a.webp") << QByteArray() << kind;
        // A .jpg name does not make a JPEG: the content has to bear it out.
        QTest::newRow("text file") << QStringLiteral("a.jpg") << QByteArray("hello") << kind;
    }
    void refusedFiles()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        if (content.isEmpty())
            QVERIFY(pk::test::saveTestImage(path, "webp"));
        else
            QVERIFY(pk::test::writeBytes(path, content));
        const QByteArray before = pk::test::readBytes(path);
        QString error;
        QVERIFY(!writeMetadata(path, sampleRecord(), QJsonObject(), &error));
        QCOMPARE(error, message);
        QCOMPARE(pk::test::readBytes(path), before);
    }

    // The folder does not exist, so any attempt to open the file would give a "Cannot open"
    // message. Getting the raw file message instead shows that the name is judged first. The .jpg
    // path in the same folder is the counter-check: it does reach the open and fails there.
    void rawPathIsNotOpened()
    {
        QString error;
        QVERIFY(!writeMetadata(QStringLiteral("/no/such/folder/IMG_1.NEF"), {}, {}, &error));
        QCOMPARE(error,
            QStringLiteral(
                "Camera raw files are never modified; their metadata goes into a sidecar file."));
        QVERIFY(!writeMetadata(QStringLiteral("/no/such/folder/IMG_1.jpg"), {}, {}, &error));
        QVERIFY(error.startsWith(QStringLiteral("Cannot open /no/such/folder/IMG_1.jpg: ")));
    }

    void unparsableEmbeddedPacketIsNotReplaced_data()
    {
        QTest::addColumn<QByteArray>("format");
        QTest::newRow("JPEG") << QByteArray("jpg");
        QTest::newRow("PNG") << QByteArray("png");
    }
    void unparsableEmbeddedPacketIsNotReplaced()
    {
        QFETCH(QByteArray, format);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.") + QString::fromLatin1(format));
        QVERIFY(pk::test::saveTestImage(path, format.constData()));
        // The prefixes are not declared and no element is closed, so not even a tolerant read gets
        // anything from it. That is why reading fails here too, unlike in the test of partly
        // readable packets.
        const QByteArray broken("<x:xmpmeta><rdf:Description>unterminated");
        QVERIFY(format == "jpg" ? pk::test::putJpegMetadata(path, nullptr, &broken)
                                : pk::test::putPngMetadata(path, nullptr, &broken));
        const QByteArray before = pk::test::readBytes(path);
        QString error;
        QVERIFY(!writeMetadata(path, sampleRecord(), QJsonObject(), &error));
        QVERIFY2(error.startsWith(QStringLiteral("Cannot update ") + path
                     + QStringLiteral(": The XMP packet cannot be read: ")),
            qPrintable(error));
        QCOMPARE(pk::test::readBytes(path), before);
        QVERIFY(!readEmbeddedXmp(path, nullptr, nullptr, &error));
        QVERIFY(error.startsWith(QStringLiteral("The XMP packet cannot be read: ")));
    }

    // A packet read only in part would lose the rest on a rewrite.
    void partlyReadableEmbeddedPacketIsNotReplaced_data()
    {
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QByteArray>("packet");
        for (const char *format : { "jpg", "png", "tif" }) {
            // Passed as the "small" argument, which leaves out the packet with 210,000 elements
            // for JPEG. At 18 bytes each those make about 3.8 MB, far more than a segment can
            // hold.
            const bool jpeg = QByteArrayView(format) == "jpg";
            for (const auto &[name, packet] : pk::test::partlyReadablePackets(jpeg))
                QTest::addRow("%s, %s", format, name) << QByteArray(format) << packet;
        }
    }
    void partlyReadableEmbeddedPacketIsNotReplaced()
    {
        QFETCH(QByteArray, format);
        QFETCH(QByteArray, packet);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.") + QString::fromLatin1(format));
        QVERIFY(pk::test::saveTestImage(path, format.constData()));
        if (format == "jpg") {
            QVERIFY(pk::test::putJpegMetadata(path, nullptr, &packet));
        } else if (format == "png") {
            QVERIFY(pk::test::putPngMetadata(path, nullptr, &packet));
        } else {
            QByteArray out;
            // The packet is put in below the level of writeMetadata, which would itself refuse a
            // file in this state once the packet is there.
            QVERIFY(pk::imageio::detail::updateTiffXmp(pk::test::readBytes(path), packet, out));
            QVERIFY(pk::test::writeBytes(path, out));
        }
        const QByteArray before = pk::test::readBytes(path);
        QString error;
        QVERIFY(!writeMetadata(path, sampleRecord(), QJsonObject(), &error));
        // Only the start of the reason is compared, as it differs with the kind of fault in each
        // row.
        QVERIFY2(error.startsWith(QStringLiteral("Cannot update ") + path
                     + QStringLiteral(": The XMP packet ")),
            qPrintable(error));
        QCOMPARE(pk::test::readBytes(path), before);
        ImageMetadata read;
        QVERIFY2(readEmbeddedXmp(path, &read, nullptr, &error), qPrintable(error));
        // The title stands ahead of the fault in each of these packets, so the tolerant read for
        // display still finds it. Reading and rewriting thus apply different standards to the same
        // bytes.
        QCOMPARE(read.title, QStringLiteral("Old"));
    }

    // An Extended XMP that cannot be read whole goes with the main packet
    // on a rewrite: the write is refused, the file kept.
    void partlyReadableExtensionIsNotReplaced_data()
    {
        QTest::addColumn<QByteArray>("extension");
        // Another program's property of about 80 KB, behind the fault.
        const QByteArray bulky = "<cam:Profile>" + QByteArray(80000, 'p') + "</cam:Profile>";
        const QByteArray whole = notePacketWith(bulky);
        QTest::newRow("does not parse") << QByteArray("<x:xmpmeta><rdf:Description>") + bulky;
        QTest::newRow("mismatched end tag")
            << notePacketWith("<cam:A>1</cam:B>" + bulky);
        // Three quarters of the text is about 60,000 bytes, which falls inside the run of filler:
        // the property is open and its end tag is gone.
        QTest::newRow("cut short") << whole.first(whole.size() * 3 / 4);
    }
    void partlyReadableExtensionIsNotReplaced()
    {
        QFETCH(QByteArray, extension);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.jpg"));
        QVERIFY(pk::test::saveTestImage(path, "jpg"));
        // The digest is taken from the faulty text itself, so marker and chunks agree and the
        // parse is the only thing left that can fail.
        const QByteArray guid = QCryptographicHash::hash(extension, QCryptographicHash::Md5)
                                    .toHex()
                                    .toUpper();
        const QByteArray main = notePacketWith(
            "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Main</rdf:li></rdf:Alt></dc:title>"
            "<xmpNote:HasExtendedXMP>"
            + guid + "</xmpNote:HasExtendedXMP>");
        QVERIFY(pk::test::putJpegMetadata(path, nullptr, &main, extension, guid));
        // Makes sure that the extension arrives in the container complete and under its guid.
        // Otherwise the refusal below could come from lost chunks, which is the subject of
        // incompleteExtensionIsNotReplaced.
        QCOMPARE(containerMetadataOf(pk::test::readBytes(path)).extendedXmp.value(guid), extension);
        const QByteArray before = pk::test::readBytes(path);
        QString error;
        QVERIFY(!writeMetadata(path, sampleRecord(), QJsonObject(), &error));
        QVERIFY2(error.startsWith(QStringLiteral("Cannot update ") + path
                     + QStringLiteral(": The XMP packet ")),
            qPrintable(error));
        QCOMPARE(pk::test::readBytes(path), before);
        // Reading for display still takes the main packet.
        ImageMetadata read;
        QVERIFY2(readEmbeddedXmp(path, &read, nullptr, &error), qPrintable(error));
        QCOMPARE(read.title, QStringLiteral("Main"));
    }

    // Extended XMP chunks the reader leaves out, or a gap between chunks,
    // mean the file holds more than was read: the rewrite, which replaces
    // every chunk, is refused and the file kept.
    void incompleteExtensionIsNotReplaced_data()
    {
        QTest::addColumn<QList<QByteArray>>("chunks"); // full length, offset, text
        const QByteArray bulky = "<cam:Profile>" + QByteArray(80000, 'p') + "</cam:Profile>";
        const QByteArray whole = notePacketWith(bulky);
        // Packs one chunk as "full offset text" in a single byte array; the test takes it apart
        // again and builds the binary header from the two numbers.
        const auto chunk = [](qint64 full, qint64 offset, const QByteArray &text) -> QByteArray {
            return QByteArray::number(full) + ' ' + QByteArray::number(offset) + ' ' + text;
        };
        const qint64 size = whole.size();
        // 67,108,865 is 64 x 1024 x 1024 + 1, one byte above 64 MiB. The offsets are in order and
        // the text is all there, so the claimed length is the only fault.
        QTest::newRow("every chunk claims more than 64 MiB")
            << QList<QByteArray>{chunk(67108865, 0, whole.first(60000)),
                                 chunk(67108865, 60000, whole.sliced(60000))};
        // The two chunks differ by one byte in the full length they state, so they cannot belong
        // to the same text.
        QTest::newRow("a chunk's full length disagrees")
            << QList<QByteArray>{chunk(size, 0, whole.first(60000)),
                                 chunk(size + 1, 60000, whole.sliced(60000))};
        // Bytes 30,000 to 49,999 are in neither chunk, although both state the right full length.
        QTest::newRow("a gap inside the text")
            << QList<QByteArray>{chunk(size, 0, whole.first(30000)),
                                 chunk(size, 50000, whole.sliced(50000))};
    }
    void incompleteExtensionIsNotReplaced()
    {
        QFETCH(QList<QByteArray>, chunks);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.jpg"));
        QVERIFY(pk::test::saveTestImage(path, "jpg"));
        // A fixed id in place of a digest; marker and chunks carry the same one, which is enough
        // to link them.
        const QByteArray guid(32, 'E');
        const QByteArray main = notePacketWith(
            "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Main</rdf:li></rdf:Alt></dc:title>"
            "<xmpNote:HasExtendedXMP>"
            + guid + "</xmpNote:HasExtendedXMP>");
        QVERIFY(pk::test::putJpegMetadata(path, nullptr, &main));
        // The chunks go before the start of scan.
        QByteArray segments;
        for (const QByteArray &row : chunks) {
            const QList<QByteArray> parts = row.split(' ');
            const qint64 full = parts[0].toLongLong();
            const qint64 offset = parts[1].toLongLong();
            // The XML contains spaces too, so split cuts it into many parts and only the first two
            // are of use. The text is taken from the row itself, past both numbers and their two
            // spaces: for "80400 60000 " that is 5 + 5 + 2 = 12 bytes.
            const QByteArray text = row.sliced(parts[0].size() + parts[1].size() + 2);
            // The length of 35 counts the zero byte that ends the identifier. After it come the
            // 32-character guid, the full length, the offset and the text.
            QByteArray payload("http://ns.adobe.com/xmp/extension/\0", 35);
            payload += guid;
            // Both numbers go in as four bytes, highest first: 67,108,865 becomes 04 00 00 01.
            // With 60,000 bytes of text the payload comes to 60,075 bytes, which still fits in a
            // segment.
            for (const qint64 value : {full, offset})
                for (int shift = 24; shift >= 0; shift -= 8)
                    payload += char((value >> shift) & 0xFF);
            payload += text;
            segments += pk::test::jpegSegment(0xE1, payload);
        }
        QByteArray file = pk::test::readBytes(path);
        QList<pk::imageio::detail::JpegSegment> found;
        qint64 sos = -1;
        // Finds the offset of the start of scan; segments inserted behind it would end up in the
        // compressed image data.
        QVERIFY(pk::imageio::detail::scanJpegSegments(file, found, sos));
        file.insert(sos, segments);
        QVERIFY(pk::test::writeBytes(path, file));
        const QByteArray before = pk::test::readBytes(path);
        QString error;
        QVERIFY(!writeMetadata(path, sampleRecord(), QJsonObject(), &error));
        QCOMPARE(error, QStringLiteral("Cannot update ") + path
                     + QStringLiteral(": The Extended XMP of the file is incomplete."));
        QCOMPARE(pk::test::readBytes(path), before);
        // Reading for display still takes the main packet.
        ImageMetadata read;
        QVERIFY2(readEmbeddedXmp(path, &read, nullptr, &error), qPrintable(error));
        QCOMPARE(read.title, QStringLiteral("Main"));
    }

    // Readers take a file's first XMP block and a rewrite replaces them
    // all: a second packet, or one that cannot be unpacked, stops it.
    void unreadXmpBlocksAreNotReplaced_data()
    {
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QByteArray>("block"); // inserted after the file's own packet
        QTest::addColumn<QString>("reason");
        const QByteArray second = pk::test::foreignHistoryPacket("<cam:Second>2</cam:Second>");
        // 29 is the length of the identifier with its closing zero byte. The packet itself is
        // sound, so its being the second one is the only ground for refusal.
        QTest::newRow("JPEG, second XMP segment")
            << QByteArray("jpg")
            << pk::test::jpegSegment(0xE1, QByteArray("http://ns.adobe.com/xap/1.0/\0", 29) + second)
            << QStringLiteral("The file holds more than one XMP packet.");
        const QByteArray keyword("XML:com.adobe.xmp\0", 18);
        // The four zero bytes after the keyword mean not compressed, method 0, no language and no
        // translated keyword.
        QTest::newRow("PNG, second XMP chunk")
            << QByteArray("png")
            << pk::imageio::detail::pngChunk(
                   "iTXt", QByteArray(keyword + QByteArray("\0\0\0\0", 4) + second))
            << QStringLiteral("The file holds more than one XMP packet.");
        // The first byte after the keyword marks the text as compressed, but "not zlib" is no zlib
        // stream.
        QTest::newRow("PNG, XMP chunk that does not inflate")
            << QByteArray("png")
            << pk::imageio::detail::pngChunk(
                   "iTXt", QByteArray(keyword + QByteArray("\1\0\0\0not zlib", 12)))
            << QStringLiteral("The XMP packet of the file cannot be unpacked.");
    }
    void unreadXmpBlocksAreNotReplaced()
    {
        QFETCH(QByteArray, format);
        QFETCH(QByteArray, block);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.") + QString::fromLatin1(format));
        QVERIFY(pk::test::saveTestImage(path, format.constData()));
        const bool jpeg = format == "jpg";
        // The row that cannot be unpacked gets no packet beforehand, so the bad chunk is the
        // file's only XMP and the refusal cannot be for a second packet.
        if (!reason.contains(QLatin1String("unpacked"))) {
            // The file's own packet comes first, so readers take it.
            const QByteArray first = pk::test::foreignHistoryPacket();
            QVERIFY(jpeg ? pk::test::putJpegMetadata(path, nullptr, &first)
                         : pk::test::putPngMetadata(path, nullptr, &first));
        }
        // The block goes before the start of scan, or before IEND.
        QByteArray file = pk::test::readBytes(path);
        QList<pk::imageio::detail::JpegSegment> segments;
        qint64 sos = -1;
        if (jpeg)
            QVERIFY(pk::imageio::detail::scanJpegSegments(file, segments, sos));
        // sos is set for JPEG alone and stays -1 for PNG, where the place is the 12-byte IEND
        // chunk at the end.
        file.insert(jpeg ? sos : file.size() - 12, block);
        QVERIFY(pk::test::writeBytes(path, file));
        const QByteArray before = pk::test::readBytes(path);
        QString error;
        QVERIFY(!writeMetadata(path, sampleRecord(), QJsonObject(), &error));
        QCOMPARE(error, QStringLiteral("Cannot update ") + path + QStringLiteral(": ") + reason);
        QCOMPARE(pk::test::readBytes(path), before);
    }

    // Empty settings mean that the image has none, not that the old ones are kept; otherwise edits
    // that were reset would come back at the next read.
    void emptySettingsRemoveOldSettings()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.png"));
        QVERIFY(pk::test::saveTestImage(path, "png"));
        const QByteArray xmp = notePacketWith(
            "<cam:Shots>3</cam:Shots>"
            "<pkor:DevelopSettings "
            "xmlns:pkor=\"http://ns.pelkamor.com/orlenta/1.0/\">{\"exposure\":1}</"
            "pkor:DevelopSettings>"
            "<pkor:ProcessVersion "
            "xmlns:pkor=\"http://ns.pelkamor.com/orlenta/1.0/\">1</pkor:ProcessVersion>");
        QVERIFY(pk::test::putPngMetadata(path, nullptr, &xmp));
        QVERIFY(writeMetadata(path, ImageMetadata(), QJsonObject()));
        XmpPacket packet;
        QVERIFY(parseXmpPacket(containerMetadataOf(pk::test::readBytes(path)).xmp, packet));
        QVERIFY(!findProperty(packet, QString(xmpns::kPkor), u"DevelopSettings"));
        QVERIFY(!findProperty(packet, QString(xmpns::kPkor), u"ProcessVersion"));
        // Only the program's own properties are removed; the foreign one in the same description
        // has to survive.
        QVERIFY(findProperty(packet, QStringLiteral("http://example.com/cam/1.0/"), u"Shots"));
    }
};

PK_TEST_CLASS(TestXmpInFile)
#include "tst_xmpinfile.moc"
