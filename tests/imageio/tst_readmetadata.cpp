// readMetadata: one record from a file's EXIF, IPTC, XMP, ICC profile and
// (raw files) LibRaw, with XMP winning for descriptive fields, EXIF for
// camera data, and embedded XMP never changing size or orientation.
#include "imageio/formats/tiffxmp.h"
#include "imageio/readmetadata.h"

#include "dngwriter.h"
#include "jpegbytes.h"
#include "testmain.h"
#include "tst_xmpfixtures.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace pk::imageio;

namespace {

// The inner markup is inserted without escaping, so it must be well-formed XML and use only the
// prefixes declared here: x, rdf, dc, tiff, exif and xmp.
QByteArray packetWith(const QByteArray &inner)
{
    return "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
           "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
           "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
           "xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\" "
           "xmlns:exif=\"http://ns.adobe.com/exif/1.0/\" "
           "xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">"
        + inner + "</rdf:Description></rdf:RDF></x:xmpmeta>";
}

// Only the low 16 bits are kept, high byte first: 300 becomes 01 2C. A length above 65535 would be
// cut.
QByteArray bigEndian16(int v)
{
    QByteArray b(2, '\0');
    b[0] = char((v >> 8) & 0xFF);
    b[1] = char(v & 0xFF);
    return b;
}

// The JPEG at path with an APP13 Photoshop segment holding an IPTC title
// (dataset 2:05) and caption (2:120) inserted after its SOI marker.
bool putIptc(const QString &path, const QByteArray &title, const QByteArray &caption)
{
    QByteArray iptc;
    // A dataset is the marker 1C, the record number 2, the dataset number, a two-byte length and
    // the text. "From IPTC" has 9 characters, so its header is 1C 02 05 00 09 and the whole entry
    // takes 14 bytes.
    for (const auto &[dataset, text] : { std::pair { 5, title }, std::pair { 120, caption } }) {
        iptc += char(0x1C);
        iptc += char(2);
        iptc += char(dataset);
        iptc += bigEndian16(int(text.size()));
        iptc += text;
    }
    // The explicit length keeps the zero bytes, at which a plain C string would end. After the
    // signature come the resource id 0404, which marks IPTC data, and an empty name padded to two
    // bytes.
    QByteArray resource("8BIM\x04\x04\0\0", 8);
    // The size field has four bytes, big-endian: these two zeros are its upper half and
    // bigEndian16 supplies the lower.
    resource += char(0);
    resource += char(0);
    resource += bigEndian16(int(iptc.size()));
    resource += iptc;
    // Resource data are padded to an even length, and the padding byte is not counted in the size
    // written above. The header has 12 bytes, so the total is odd exactly when the IPTC data are.
    if (resource.size() % 2)
        resource += '\0';
    // The signature is 13 characters plus its terminating zero, hence the length 14.
    QByteArray payload("Photoshop 3.0\0", 14);
    payload += resource;
    const QByteArray file = pk::test::readBytes(path);
    return pk::test::writeBytes(
        path, pk::test::withSegmentAfterStart(file, pk::test::jpegSegment(0xED, payload)));
}

} // namespace

// Each test writes its own file into a QTemporaryDir, which removes it again when the test ends,
// and then checks the one record that readMetadata returns.
class TestReadMetadata : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void xmpNeverChangesOrientation()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.jpg"));
        QVERIFY(pk::test::saveTestImage(path, "jpg"));
        // EXIF says orientation 1 and the packet below says 6, so the result shows which of the
        // two was used.
        const QByteArray exif
            = pk::test::exifBlock(QStringLiteral("Canon"), QStringLiteral("EOS R5"), 1);
        const QByteArray xmp
            = packetWith("<tiff:Orientation>6</tiff:Orientation>"
                         "<tiff:Model>Other</tiff:Model><xmp:Rating>3</xmp:Rating>");
        QVERIFY(pk::test::putJpegMetadata(path, &exif, &xmp));
        const ImageMetadata m = readMetadata(path);
        QCOMPARE(m.orientation, 1);
        QCOMPARE(m.width, 24);
        QCOMPARE(m.height, 16);
        QCOMPARE(m.model, QStringLiteral("EOS R5")); // EXIF camera data win
        QCOMPARE(m.make, QStringLiteral("Canon"));
        // Only the packet holds a rating. Finding it proves that the XMP was read, so the values
        // above are not right merely because the packet was skipped.
        QCOMPARE(m.rating, 3);
    }

    void xmpTitleWinsOverIptc()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.jpg"));
        QVERIFY(pk::test::saveTestImage(path, "jpg"));
        const QByteArray xmp = packetWith("<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">From "
                                          "XMP</rdf:li></rdf:Alt></dc:title>");
        QVERIFY(pk::test::putJpegMetadata(path, nullptr, &xmp));
        // The IPTC goes in second: putIptc reads the file back and inserts one segment, so the XMP
        // written before stays. The title is then in both blocks but the caption only in IPTC,
        // which shows that sources are combined field by field.
        QVERIFY(putIptc(path, "From IPTC", "Caption from IPTC"));
        const ImageMetadata m = readMetadata(path);
        QCOMPARE(m.title, QStringLiteral("From XMP"));
        QCOMPARE(m.description, QStringLiteral("Caption from IPTC"));
    }

    void exposureBiasPrecedence_data()
    {
        QTest::addColumn<double>("exposureTime");
        QTest::addColumn<double>("bias");
        QTest::newRow("EXIF without exposure data keeps the XMP bias") << 0.0 << -0.7;
        // The expected bias is 0.0, not the packet's -0.7: once EXIF has an exposure time, the
        // bias is no longer taken from XMP, even where EXIF states none.
        QTest::newRow("EXIF with an exposure time gives its own bias") << 0.01 << 0.0;
    }
    void exposureBiasPrecedence()
    {
        QFETCH(double, exposureTime);
        QFETCH(double, bias);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.jpg"));
        QVERIFY(pk::test::saveTestImage(path, "jpg"));
        const QByteArray exif
            = pk::test::exifBlock(QStringLiteral("Canon"), QStringLiteral("EOS"), 1, exposureTime);
        const QByteArray xmp = packetWith("<exif:ExposureBiasValue>-7/10</exif:ExposureBiasValue>"
                                          "<exif:ExposureTime>1/2</exif:ExposureTime>");
        QVERIFY(pk::test::putJpegMetadata(path, &exif, &xmp));
        const ImageMetadata m = readMetadata(path);
        QCOMPARE(m.exposureBias, bias);
        // Without an exposure time in EXIF, the packet's 1/2 is used and gives 0.5.
        QCOMPARE(m.exposureTime, exposureTime > 0.0 ? exposureTime : 0.5);
    }

    void sizesAndProfiles_data()
    {
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<bool>("profile");
        // The flag says whether a profile is expected in the saved file. Both directions count, so
        // a profile turning up for the BMP fails the test as well.
        QTest::newRow("PNG without EXIF, size from its header") << QByteArray("png") << true;
        QTest::newRow("BMP, size from the Qt reader") << QByteArray("bmp") << false;
        QTest::newRow("JPEG, size from its frame") << QByteArray("jpg") << true;
        QTest::newRow("WebP, size from its header") << QByteArray("webp") << true;
    }
    void sizesAndProfiles()
    {
        QFETCH(QByteArray, format);
        QFETCH(bool, profile);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.") + QString::fromLatin1(format));
        QVERIFY(pk::test::saveTestImage(path, format.constData()));
        const ImageMetadata m = readMetadata(path);
        QCOMPARE(m.width, 24);
        QCOMPARE(m.height, 16);
        // None of these files is given an orientation, and 1, the upright position, is the
        // default.
        QCOMPARE(m.orientation, 1);
        QCOMPARE(!m.iccProfile.isEmpty(), profile);
        QCOMPARE(!m.iccDescription.isEmpty(), profile);
    }

    void xmpInsidePngAndTiff_data()
    {
        QTest::addColumn<QByteArray>("format");
        QTest::newRow("PNG") << QByteArray("png");
        QTest::newRow("TIFF") << QByteArray("tif");
    }
    void xmpInsidePngAndTiff()
    {
        QFETCH(QByteArray, format);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.") + QString::fromLatin1(format));
        QVERIFY(pk::test::saveTestImage(path, format.constData()));
        QByteArray xmp
            = packetWith("<xmp:Label>Green</xmp:Label><exif:GPSLatitude>10,30N</exif:GPSLatitude>"
                         "<exif:GPSLongitude>20,15W</exif:GPSLongitude>");
        // The PNG helper changes the file in place, while updateTiffXmp works on bytes in memory,
        // so the TIFF has to be read and written back here.
        if (format == "png") {
            QVERIFY(pk::test::putPngMetadata(path, nullptr, &xmp));
        } else {
            QByteArray out;
            QVERIFY(pk::imageio::detail::updateTiffXmp(pk::test::readBytes(path), xmp, out));
            QVERIFY(pk::test::writeBytes(path, out));
        }
        const ImageMetadata m = readMetadata(path);
        // The label comes back in lower case although the packet says "Green".
        QCOMPARE(m.label, QStringLiteral("green"));
        QVERIFY(m.hasGps);
        // XMP coordinates are degrees, minutes and a hemisphere letter: 10,30N is 10 + 30/60 =
        // 10.5, and 20,15W is -(20 + 15/60) = -20.25, negative for west.
        QCOMPARE(m.latitude, 10.5);
        QCOMPARE(m.longitude, -20.25);
        QCOMPARE(m.width, 24);
    }

    void brokenXmpIsIgnored()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.jpg"));
        QVERIFY(pk::test::saveTestImage(path, "jpg"));
        const QByteArray exif
            = pk::test::exifBlock(QStringLiteral("Canon"), QStringLiteral("EOS"), 8);
        // The tags are left open and the prefixes undeclared, so no XML parser can accept the
        // packet. The EXIF data beside it must still come through.
        const QByteArray xmp("<x:xmpmeta><rdf:Description><dc:title>");
        QVERIFY(pk::test::putJpegMetadata(path, &exif, &xmp));
        const ImageMetadata m = readMetadata(path);
        QCOMPARE(m.orientation, 8);
        QCOMPARE(m.make, QStringLiteral("Canon"));
        // Orientation 8 is a quarter turn, so the stored 24 by 16 is shown as 16 by 24.
        QCOMPARE(m.displaySize(), QSize(16, 24));
    }

    void rawFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.dng"));
        pk::test::DngSpec spec;
        spec.width = 64;
        spec.height = 48;
        spec.orientation = 6;
        spec.dateTime = QStringLiteral("2021:02:03 04:05:06");
        spec.fill([](int, int) { return std::array<double, 3> { 0.2, 0.3, 0.4 }; });
        QVERIFY(pk::test::writeDng(path, spec));
        const ImageMetadata m = readMetadata(path);
        QCOMPARE(m.orientation, 6);
        // The size is only required to be positive and is not tied to the 64 by 48 of the spec.
        // Make and model below are the DngSpec defaults, since the spec sets neither.
        QVERIFY(m.width > 0 && m.height > 0);
        QCOMPARE(m.make, QStringLiteral("Testmaker"));
        QCOMPARE(m.model, QStringLiteral("Synthetic One"));
        QVERIFY(m.captureTime.isValid());
        QVERIFY(m.iccProfile.isEmpty());
        QVERIFY(m.iccDescription.isEmpty());
    }

    void unreadableFiles_data()
    {
        QTest::addColumn<QByteArray>("content");
        // A null QByteArray means that no file is written at all, while QByteArray("") is empty
        // but not null and gives a file of zero bytes. The isNull() check in the test depends on
        // this difference.
        QTest::newRow("missing file") << QByteArray();
        QTest::newRow("empty file") << QByteArray("");
        QTest::newRow("not an image") << QByteArray("plain text, no picture");
        // The APP1 segment claims 0x40 = 64 bytes, but the data end 10 bytes after the length
        // field. The literal is split because \x40 followed directly by the E of Exif would be
        // read as one longer hex escape.
        QTest::newRow("truncated JPEG") << QByteArray("\xFF\xD8\xFF\xE1\x00\x40"
                                                      "Exif\0\0II*\0",
            16);
    }
    void unreadableFiles()
    {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.jpg"));
        if (!content.isNull())
            QVERIFY(pk::test::writeBytes(path, content));
        const ImageMetadata m = readMetadata(path);
        // In all four cases the result is the default record, so a caller recognises an unreadable
        // image by its zero size.
        QCOMPARE(m.width, 0);
        QCOMPARE(m.height, 0);
        QCOMPARE(m.orientation, 1);
        QVERIFY(!m.captureTime.isValid());
        QVERIFY(m.make.isEmpty());
        QVERIFY(m.title.isEmpty());
        QVERIFY(m.iccProfile.isEmpty());
    }
};

PK_TEST_CLASS(TestReadMetadata)
#include "tst_readmetadata.moc"
