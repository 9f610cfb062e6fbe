// Encoding rendered buffers: formats and their size limits, colour spaces and
// embedded profiles, bit depths, resolution, the metadata modes read back from
// the written files, the JPEG byte-limit search, and the written pixels and
// EXIF read back by Qt, libtiff and exiftool.
#include "imageio/colorspaces.h"
#include "imageio/containers.h"
#include "imageio/encode.h"
#include "imageio/readmetadata.h"

#include "image/imagebuffer.h"

#include "testmain.h"
#include "tst_encodefixtures.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

using namespace pk::imageio;
using pk::image::ImageBuffer;

namespace {

// Smooth colour ramps with some texture, in linear light.
ImageBuffer testBuffer(int width, int height)
{
    ImageBuffer buffer(width, height);
    for (int y = 0; y < height; ++y) {
        float *row = buffer.row(y);
        for (int x = 0; x < width; ++x) {
            // The divisor is held at 1 or more, so a buffer one pixel wide or high gives 0 instead
            // of dividing by zero.
            row[3 * x] = float(x) / float(std::max(1, width - 1));
            row[3 * x + 1] = float(y) / float(std::max(1, height - 1));
            row[3 * x + 2] = float((x * 7 + y * 13) % 17) / 16.0f;
        }
    }
    return buffer;
}

// Everything but the format keeps the defaults that defaults() pins, so a test sets only what it
// is about.
EncodeOptions optionsFor(const QString &format)
{
    EncodeOptions o;
    o.format = format;
    return o;
}

// Metadata with every group filled. The values have to differ from those of an empty record, or
// exportMetadataModes() could not tell a dropped field from a kept one. Size and orientation also
// differ from the buffers encoded with it, so a file that copied them instead of describing its
// own pixels is noticed.
ImageMetadata fullRecord()
{
    ImageMetadata m;
    m.width = 4000;
    m.height = 3000;
    m.orientation = 6;
    m.captureTime = QDateTime(QDate(2021, 7, 4), QTime(9, 30, 15, 70), QTimeZone(7200));
    m.make = QStringLiteral("Maker");
    m.model = QStringLiteral("Model X");
    m.lens = QStringLiteral("Lens 50");
    m.serialNumber = QStringLiteral("SN1");
    m.focalLength = 50;
    m.fNumber = 2.8;
    m.exposureTime = 0.004;
    // Above 65535, the most that the 16-bit EXIF ISO field can hold.
    m.iso = 102400;
    m.exposureBias = -0.7;
    m.flashFired = true;
    m.hasGps = true;
    m.latitude = -33.8568;
    m.longitude = 151.2153;
    m.altitude = -12.5;
    m.title = QStringLiteral("Harbour");
    m.description = QStringLiteral("Boats at dusk");
    m.rights = QStringLiteral("Ann Lee");
    m.creator = QStringLiteral("Ann Lee");
    m.keywords = {QStringLiteral("Sea")};
    m.rating = 4;
    m.label = QStringLiteral("red");
    return m;
}

detail::ContainerMetadata containerOf(const QByteArray &file)
{
    detail::ContainerMetadata c;
    detail::sniffContainer(file, c);
    return c;
}

// TIFF keeps the profile in tag 34675, so it is read from the tags; the other formats go through
// containerOf(). Files are told apart by the little-endian mark II, and a big-endian TIFF would
// take the second path.
QByteArray embeddedIcc(const QByteArray &file)
{
    if (file.startsWith("II"))
        return pk::test::readTiffTags(file).bytes.value(34675);
    return containerOf(file).icc;
}

// Returns an empty path when the file cannot be opened or fully written. The file is closed on
// return, so other programs can read it at once; the directory must outlive the path.
QString writeTemp(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return {};
    return path;
}

// Taken by value because QBuffer needs a non-const array that lives as long as the reading. The
// reader gets no file name and goes by the content; a failure gives a null image.
QImage qtRead(QByteArray bytes)
{
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer);
    return reader.read();
}

} // namespace

class EncodeTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Other tests lean on these values: exiftoolReadsExif() sets neither the resolution nor the
    // metadata mode, and expects 300 dpi and the full record.
    void defaults()
    {
        const EncodeOptions o;
        QCOMPARE(o.format, QStringLiteral("jpeg"));
        QCOMPARE(o.quality, 90);
        QCOMPARE(o.maxBytes, 0);
        QCOMPARE(o.bitDepth, 8);
        QCOMPARE(o.tiffCompression, QStringLiteral("lzw"));
        QCOMPARE(o.colorSpace, QStringLiteral("srgb"));
        QVERIFY(o.iccProfile.isEmpty());
        QCOMPARE(o.intent, 1);
        QCOMPARE(o.dpi, 300.0);
        QCOMPARE(o.metadata.orientation, 1);
        QCOMPARE(o.metadataMode, 0);
        QCOMPARE(o.removeLocation, false);
    }

    // Format names are matched without regard to case, and jpg and tif are accepted beside jpeg
    // and tiff. The kind comes from the written bytes, not from the name asked for.
    void formats_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("kind");
        QTest::newRow("JPG in capitals is a JPEG") << "JPG" << int(detail::ContainerMetadata::Jpeg);
        QTest::newRow("jpeg") << "jpeg" << int(detail::ContainerMetadata::Jpeg);
        QTest::newRow("PNG") << "PNG" << int(detail::ContainerMetadata::Png);
        QTest::newRow("tif") << "tif" << int(detail::ContainerMetadata::Tiff);
        QTest::newRow("TIFF") << "TIFF" << int(detail::ContainerMetadata::Tiff);
        QTest::newRow("WebP") << "WebP" << int(detail::ContainerMetadata::Webp);
    }

    void formats()
    {
        QFETCH(QString, format);
        QFETCH(int, kind);
        QString error;
        const QByteArray file = encodeImage(testBuffer(40, 30), optionsFor(format), &error);
        QVERIFY2(!file.isEmpty(), qPrintable(error));
        const detail::ContainerMetadata c = containerOf(file);
        QCOMPARE(c.kind, kind);
        const QImage read = qtRead(file);
        QCOMPARE(read.size(), QSize(40, 30));
    }

    // Each row must yield an empty result and exactly the given message. Besides its own wrong
    // input, every row also carries the unknown TIFF compression that refusals() sets.
    void refusals_data()
    {
        QTest::addColumn<ImageBuffer>("buffer");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("colorSpace");
        QTest::addColumn<QByteArray>("icc");
        QTest::addColumn<QString>("message");
        const ImageBuffer small = testBuffer(8, 8);
        const QString noImage = QStringLiteral("There is no image to encode.");
        QTest::newRow("empty buffer") << ImageBuffer() << "jpeg" << "srgb" << QByteArray() << noImage;
        QTest::newRow("zero width") << ImageBuffer(0, 10) << "png" << "srgb" << QByteArray() << noImage;
        // A TIFF row with the bad compression as well, yet the missing image is what gets
        // reported: the buffer has to be checked before the compression.
        QTest::newRow("negative size") << ImageBuffer(-5, -5) << "tiff" << "srgb" << QByteArray() << noImage;
        QTest::newRow("bmp is unknown") << small << "bmp" << "srgb" << QByteArray()
                                        << "Unknown output format \"bmp\".";
        QTest::newRow("empty format is unknown") << small << "" << "srgb" << QByteArray()
                                                 << "Unknown output format \"\".";
        // JPEG stores each side in 16 bits, so 65535 is the most; a single row keeps the buffer
        // small.
        QTest::newRow("70,000 pixels wide is too large for JPEG")
            << ImageBuffer(70000, 1) << "jpg" << "srgb" << QByteArray()
            << "The image is too large for a JPEG file (65,535 pixels per side).";
        // One pixel beyond the largest WebP side, 2^14 - 1 = 16383; widestWebpPasses() covers the
        // other side of the limit.
        QTest::newRow("16,384 pixels wide is too large for WebP")
            << ImageBuffer(16384, 1) << "webp" << "srgb" << QByteArray()
            << "The image is too large for a WebP file (16,383 pixels per side).";
        QTest::newRow("16,384 pixels high is too large for WebP")
            << ImageBuffer(1, 16384) << "webp" << "srgb" << QByteArray()
            << "The image is too large for a WebP file (16,383 pixels per side).";
        QTest::newRow("custom space without profile")
            << small << "jpeg" << "Custom" << QByteArray()
            << "No colour profile was given for the custom colour space.";
        QTest::newRow("unknown colour space") << small << "jpeg" << "Rec2020" << QByteArray()
                                              << "Unknown colour space \"Rec2020\".";
        QTest::newRow("custom profile that is no profile")
            << small << "png" << "custom" << QByteArray(300, 'x')
            << "The colour profile cannot be used for output (an RGB profile is needed).";
        QTest::newRow("unknown TIFF compression")
            << small << "tiff" << "srgb" << QByteArray() << "Unknown TIFF compression \"jpeg\".";
    }

    void refusals()
    {
        QFETCH(ImageBuffer, buffer);
        QFETCH(QString, format);
        QFETCH(QString, colorSpace);
        QFETCH(QByteArray, icc);
        QFETCH(QString, message);
        EncodeOptions o = optionsFor(format);
        o.colorSpace = colorSpace;
        o.iccProfile = icc;
        o.tiffCompression = QStringLiteral("JPEG");
        QString error;
        QVERIFY(encodeImage(buffer, o, &error).isEmpty());
        QCOMPARE(error, message);
    }

    // The exact limit must be accepted, which a comparison with >= instead of > would break. Four
    // rows keep the picture small.
    void widestWebpPasses()
    {
        QString error;
        const QByteArray file = encodeImage(testBuffer(16383, 4), optionsFor(QStringLiteral("webp")), &error);
        QVERIFY2(!file.isEmpty(), qPrintable(error));
        QCOMPARE(containerOf(file).width, 16383u);
    }

    void profiles_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("colorSpace");
        QTest::addColumn<QString>("profileKey");
        // Four formats by three colour spaces make twelve rows. Display P3 as the custom profile
        // differs from the sRGB default, so falling back to the default would be seen.
        for (const char *f : {"jpeg", "png", "tiff", "webp"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1 in AdobeRGB written in capitals").arg(QLatin1StringView(f))))
                << f << "ADOBERGB" << "adobergb";
            QTest::newRow(qPrintable(QStringLiteral("%1 in sRGB").arg(QLatin1StringView(f)))) << f << "srgb" << "srgb";
            QTest::newRow(qPrintable(QStringLiteral("%1 in a custom profile").arg(QLatin1StringView(f))))
                << f << "custom" << "displayp3";
        }
    }

    void profiles()
    {
        QFETCH(QString, format);
        QFETCH(QString, colorSpace);
        QFETCH(QString, profileKey);
        EncodeOptions o = optionsFor(format);
        o.colorSpace = colorSpace;
        const QByteArray wanted = ColorSpaces::profileBytes(profileKey);
        // An empty wanted profile would compare equal to a file with none embedded.
        QVERIFY(!wanted.isEmpty());
        if (colorSpace == QLatin1StringView("custom"))
            o.iccProfile = wanted;
        // Mode 3 drops the metadata but must keep the profile: without it the colour values of a
        // wide space would be read as another space and look wrong.
        for (int mode : {0, 3}) {
            o.metadataMode = mode;
            QString error;
            const QByteArray file = encodeImage(testBuffer(32, 16), o, &error);
            QVERIFY2(!file.isEmpty(), qPrintable(error));
            QCOMPARE(embeddedIcc(file), wanted);
        }
    }

    // In these rows only 16 asks for deep output, and only PNG and TIFF give it; 12, or 16 asked
    // of JPEG or WebP, falls back to 8 without an error.
    void bitDepth_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("bitDepth");
        QTest::addColumn<bool>("deep");
        QTest::newRow("16-bit PNG") << "png" << 16 << true;
        QTest::newRow("16-bit TIFF") << "tiff" << 16 << true;
        QTest::newRow("8-bit TIFF") << "tiff" << 8 << false;
        QTest::newRow("12 bits means 8") << "png" << 12 << false;
        QTest::newRow("16 bits asked of JPEG gives 8") << "jpeg" << 16 << false;
        QTest::newRow("16 bits asked of WebP gives 8") << "webp" << 16 << false;
    }

    void bitDepth()
    {
        QFETCH(QString, format);
        QFETCH(int, bitDepth);
        QFETCH(bool, deep);
        EncodeOptions o = optionsFor(format);
        o.bitDepth = bitDepth;
        const ImageBuffer buffer = testBuffer(64, 48);
        const QByteArray file = encodeImage(buffer, o, nullptr);
        QVERIFY(!file.isEmpty());
        const QImage read = qtRead(file);
        QVERIFY(!read.isNull());
        // A QImage with 16 bits a channel has 64 bits a pixel; with 8 bits a channel it has 32 at
        // most.
        QCOMPARE(read.depth() == 64, deep);
        // Lossless formats read back as exactly what the conversion made.
        if (format == QLatin1StringView("png") || format == QLatin1StringView("tiff")) {
            // The expected pixels come from the same conversion with the default space and intent
            // 1, so this tests the writing and reading, not the colour conversion.
            const QImage expected = ColorSpaces::convertForOutput(buffer, ColorSpaces::profileBytes(QStringLiteral("srgb")),
                                                                  deep ? 16 : 8, 1);
            // QImage compares format as well as pixels, and Qt may read a file into another
            // layout. The colour space taken from the embedded profile is cleared so that it plays
            // no part.
            QImage plain = read.convertToFormat(expected.format());
        plain.setColorSpace(QColorSpace());
        QVERIFY(plain == expected);
        }
    }

    void lossyPixelsStayClose_data()
    {
        QTest::addColumn<QString>("format");
        QTest::newRow("JPEG") << "jpeg";
        QTest::newRow("WebP") << "webp";
    }

    void lossyPixelsStayClose()
    {
        QFETCH(QString, format);
        // Smooth ramps with constant blue, unlike testBuffer(), whose pixel-sized texture lossy
        // compression would alter much more.
        ImageBuffer buffer(96, 64);
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 96; ++x) {
                float *p = buffer.row(y) + 3 * x;
                p[0] = float(x) / 95.0f, p[1] = float(y) / 63.0f, p[2] = 0.25f;
            }
        }
        const QImage read = qtRead(encodeImage(buffer, optionsFor(format))).convertToFormat(QImage::Format_RGB888);
        const QImage expected = buffer.toQImage();
        QCOMPARE(read.size(), expected.size());
        double sum = 0;
        for (int y = 0; y < read.height(); ++y)
            for (int i = 0; i < read.width() * 3; ++i)
                sum += std::abs(int(read.constScanLine(y)[i]) - int(expected.constScanLine(y)[i]));
        // Mean difference per channel, below 4 of 255 levels. With 96 x 64 x 3 = 18432 samples the
        // sum has to stay under 73728; the message prints the sum, not the mean.
        QVERIFY2(sum / (read.width() * read.height() * 3) < 4.0, qPrintable(QString::number(sum)));
    }

    void libtiffReadsWrittenTiff_data()
    {
        QTest::addColumn<int>("bitDepth");
        QTest::addColumn<QString>("compression");
        QTest::newRow("16-bit LZW") << 16 << "LZW";
        QTest::newRow("16-bit Deflate") << 16 << "deflate";
        QTest::newRow("8-bit uncompressed") << 8 << "None";
    }

    void libtiffReadsWrittenTiff()
    {
        QFETCH(int, bitDepth);
        QFETCH(QString, compression);
        if (pk::test::libtiffTool("tiffcp").isEmpty())
            QSKIP("libtiff's tools (Debian package libtiff-tools) are not installed");
        EncodeOptions o = optionsFor(QStringLiteral("tiff"));
        o.bitDepth = bitDepth;
        o.tiffCompression = compression;
        o.metadata = fullRecord();
        const ImageBuffer buffer = testBuffer(333, 77);
        const QByteArray file = encodeImage(buffer, o);
        QVERIFY(!file.isEmpty());
        QTemporaryDir dir;
        const QString in = writeTemp(dir, QStringLiteral("in.tif"), file);
        const QString out = dir.filePath(QStringLiteral("out.tif"));
        QByteArray errors;
        // tiffcp has to decode the file to rewrite it without compression, so libtiff judges both
        // the structure and the compressed data, and the reader below can take the pixels as they
        // are.
        QVERIFY2(pk::test::runLibtiffTool("tiffcp", {QStringLiteral("-c"), QStringLiteral("none"), in, out}, nullptr,
                                          &errors),
                 errors.constData());
        QFile f(out);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QImage read = pk::test::uncompressedTiffPixels(f.readAll());
        const QImage expected =
            ColorSpaces::convertForOutput(buffer, ColorSpaces::profileBytes(QStringLiteral("srgb")), bitDepth, 1);
        QVERIFY(!read.isNull());
        QVERIFY(read == expected);
    }

    void resolution_data()
    {
        QTest::addColumn<QString>("format");
        QTest::newRow("JPEG") << "jpeg";
        QTest::newRow("PNG") << "png";
    }

    void resolution()
    {
        QFETCH(QString, format);
        EncodeOptions o = optionsFor(format);
        o.dpi = 300;
        const QImage read = qtRead(encodeImage(testBuffer(10, 10), o));
        // 300 dpi / 0.0254 m = 11811.02 dots per metre, stored as a whole number.
        QCOMPARE(read.dotsPerMeterX(), 11811);
        QCOMPARE(read.dotsPerMeterY(), 11811);
        // TIFF is checked in both rows through its tags: 282 is the horizontal resolution, 296 the
        // unit, where 2 means inch.
        o.format = QStringLiteral("tiff");
        const pk::test::TiffTags tags = pk::test::readTiffTags(encodeImage(testBuffer(10, 10), o));
        QCOMPARE(tags.values.value(282), (QList<quint32>{300}));
        QCOMPARE(tags.value(296), 2u);
    }

    // PNG stores the resolution as a 32-bit integer, and converting a double beyond that range is
    // undefined in C++, so the value has to be limited first. The test asks only that a file is
    // written, not which value it holds.
    void hugeResolutionIsHeld()
    {
        EncodeOptions o = optionsFor(QStringLiteral("png"));
        o.dpi = std::numeric_limits<double>::infinity();
        QString error;
        QVERIFY2(!encodeImage(testBuffer(4, 4), o, &error).isEmpty(), qPrintable(error));
        o.dpi = 1e300;
        QVERIFY(!encodeImage(testBuffer(4, 4), o, &error).isEmpty());
    }

    // The last four columns say which groups of fields survive. Location goes when the mode drops
    // it or removeLocation is set, so mode 1 loses it although the flag is false; an unknown mode
    // behaves like 3, which keeps the least.
    void exportMetadataModes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("removeLocation");
        QTest::addColumn<bool>("descriptive");
        QTest::addColumn<bool>("camera");
        QTest::addColumn<bool>("location");
        QTest::addColumn<bool>("rights");
        QTest::newRow("all") << 0 << false << true << true << true << true;
        QTest::newRow("all without location") << 0 << true << true << true << false << true;
        QTest::newRow("all but camera and location") << 1 << false << true << false << false << true;
        QTest::newRow("copyright only") << 2 << false << false << false << false << true;
        QTest::newRow("copyright only without location") << 2 << true << false << false << false << true;
        QTest::newRow("none") << 3 << false << false << false << false << false;
        QTest::newRow("unknown mode copies nothing") << 7 << false << false << false << false << false;
    }

    void exportMetadataModes()
    {
        QFETCH(int, mode);
        QFETCH(bool, removeLocation);
        QFETCH(bool, descriptive);
        QFETCH(bool, camera);
        QFETCH(bool, location);
        QFETCH(bool, rights);
        ImageMetadata source = fullRecord();
        source.iccDescription = QStringLiteral("Profile");
        source.iccProfile = "icc";
        const ImageMetadata m = exportMetadata(source, mode, removeLocation);
        // Comparing the equality with the expected flag tests both directions: a field that should
        // go must differ from the source, one that should stay must match.
        QCOMPARE(m.title == source.title, descriptive);
        QCOMPARE(m.keywords == source.keywords, descriptive);
        QCOMPARE(m.rating == source.rating, descriptive);
        QCOMPARE(m.captureTime == source.captureTime, descriptive);
        // Creator counts as descriptive and goes in mode 2, although rights holds the same text
        // and stays.
        QCOMPARE(m.creator == source.creator, descriptive);
        QCOMPARE(m.make == source.make, camera);
        QCOMPARE(m.lens == source.lens, camera);
        QCOMPARE(m.iso == source.iso, camera);
        QCOMPARE(m.flashFired, camera);
        QCOMPARE(m.hasGps, location);
        QCOMPARE(m.latitude == source.latitude, location);
        QCOMPARE(m.altitude == source.altitude, location);
        QCOMPARE(m.rights == source.rights, rights);
        // Size, orientation and profile travel in every mode.
        QCOMPARE(m.width, 4000);
        QCOMPARE(m.height, 3000);
        QCOMPARE(m.orientation, 6);
        QCOMPARE(m.iccDescription, source.iccDescription);
        QCOMPARE(m.iccProfile, source.iccProfile);
    }

    void metadataReadBack_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("mode");
        for (const char *f : {"jpeg", "png", "tiff", "webp"}) {
            for (int mode : {0, 1, 3})
                QTest::newRow(qPrintable(QStringLiteral("%1 mode %2").arg(QLatin1StringView(f)).arg(mode))) << f << mode;
        }
    }

    void metadataReadBack()
    {
        QFETCH(QString, format);
        QFETCH(int, mode);
        EncodeOptions o = optionsFor(format);
        o.metadata = fullRecord();
        o.metadataMode = mode;
        o.developSettings = QJsonObject{{QStringLiteral("exposure"), 0.5}};
        QString error;
        const QByteArray file = encodeImage(testBuffer(48, 32), o, &error);
        QVERIFY2(!file.isEmpty(), qPrintable(error));
        const QByteArray xmp = file.startsWith("II") ? pk::test::readTiffTags(file).bytes.value(700) : containerOf(file).xmp;
        QCOMPARE(xmp.isEmpty(), mode == 3);
        // The develop settings are written only with the full metadata; mode 1 keeps an XMP packet
        // without them.
        if (mode != 3)
            QCOMPARE(xmp.contains("DevelopSettings"), mode == 0);
        QTemporaryDir dir;
        const QString path = writeTemp(dir, QStringLiteral("out.") + format, file);
        const ImageMetadata m = readMetadata(path);
        // Size and orientation describe the 48 x 32 pixels written, not the 4000 x 3000 with
        // orientation 6 in the record. A copied 6 would make viewers turn the picture.
        QCOMPARE(m.width, 48);
        QCOMPARE(m.height, 32);
        QCOMPARE(m.orientation, 1);
        QCOMPARE(m.title, mode == 3 ? QString() : QStringLiteral("Harbour"));
        QCOMPARE(m.rating, mode == 3 ? 0 : 4);
        QCOMPARE(m.captureTime.isValid(), mode != 3);
        QCOMPARE(m.make, mode == 0 ? QStringLiteral("Maker") : QString());
        QCOMPARE(m.iso, mode == 0 ? 102400.0 : 0.0);
        QCOMPARE(m.hasGps, mode == 0);
        QCOMPARE(m.rights, mode == 3 ? QString() : QStringLiteral("Ann Lee"));
    }

    void byteLimit_data()
    {
        QTest::addColumn<int>("limitQuality"); // the limit is the file size at this quality; 0: below quality 1
        QTest::newRow("limit below quality 1 fails") << 0;
        QTest::newRow("limit of the quality-1 file") << 1;
        QTest::newRow("limit of a middle quality") << 63;
        QTest::newRow("generous limit picks quality 100") << 100;
    }

    // Encodes at all 100 qualities to learn the sizes, sets a limit from them and checks that the
    // search returns the best file that fits. The result is identified by its bytes, so equal
    // input must give equal output.
    void byteLimit()
    {
        QFETCH(int, limitQuality);
        const ImageBuffer buffer = testBuffer(120, 90);
        EncodeOptions o = optionsFor(QStringLiteral("jpeg"));
        // Metadata counts towards the limit, so it has to be in the measured files too.
        o.metadata = fullRecord();
        QList<qint64> sizes(101, 0);
        QList<QByteArray> files(101);
        for (int q = 1; q <= 100; ++q) {
            o.quality = q;
            files[q] = encodeImage(buffer, o);
            sizes[q] = files[q].size();
        }
        // The quality is set to 50, yet the generous limit is expected to give 100: with a byte
        // limit the option does not cap the search.
        o.quality = 50;
        // One byte below the quality-1 file, 1 GiB, or the exact size of the chosen quality, which
        // must still count as fitting.
        o.maxBytes = limitQuality == 0 ? sizes[1] - 1 : limitQuality == 100 ? 1 << 30 : sizes[limitQuality];
        QString error;
        const QByteArray result = encodeImage(buffer, o, &error);
        if (limitQuality == 0) {
            QVERIFY(result.isEmpty());
            QCOMPARE(error, QStringLiteral("The image cannot be made to fit in %1 bytes; reduce its size.").arg(o.maxBytes));
            return;
        }
        QVERIFY2(!result.isEmpty(), qPrintable(error));
        QVERIFY(result.size() <= o.maxBytes);
        // -1 if the result matches none of the measured files, 0 if it is empty; both fail the
        // next check.
        const int q = int(files.indexOf(result));
        QVERIFY(q >= 1);
        // The best fit: the next quality up does not fit, and where sizes
        // grow with quality no higher quality fits at all.
        QVERIFY(q == 100 || sizes[q + 1] > o.maxBytes);
        // A JPEG may shrink when quality rises by a step, and then a higher quality could fit as
        // well. The stronger check therefore applies only when the sizes never fall.
        bool monotonic = true;
        for (int i = 2; i <= 100; ++i)
            monotonic = monotonic && sizes[i] >= sizes[i - 1];
        if (monotonic) {
            for (int i = q + 1; i <= 100; ++i)
                QVERIFY(sizes[i] > o.maxBytes);
        }
        if (limitQuality == 100)
            QCOMPARE(q, 100);
    }

    void exiftoolReadsExif_data()
    {
        QTest::addColumn<QString>("format");
        QTest::newRow("JPEG") << "jpeg";
        QTest::newRow("TIFF") << "tiff";
        QTest::newRow("PNG") << "png";
        QTest::newRow("WebP") << "webp";
    }

    void exiftoolReadsExif()
    {
        QFETCH(QString, format);
        const QString exiftool = QStandardPaths::findExecutable(QStringLiteral("exiftool"));
        if (exiftool.isEmpty())
            QSKIP("exiftool is not installed");
        EncodeOptions o = optionsFor(format);
        o.metadata = fullRecord();
        QTemporaryDir dir;
        const QString path = writeTemp(dir, QStringLiteral("out.") + format, encodeImage(testBuffer(30, 20), o));
        QVERIFY(!path.isEmpty());
        QProcess process;
        // -j prints JSON, -n gives numbers instead of text, and -EXIF:all leaves out XMP, so a
        // value present only there cannot pass.
        process.start(exiftool, {QStringLiteral("-j"), QStringLiteral("-n"), QStringLiteral("-EXIF:all"), path});
        QVERIFY(process.waitForFinished(60000));
        // The JSON is an array with one object per file. If exiftool fails, the object is empty
        // and the comparisons below fail.
        const QJsonObject tags = QJsonDocument::fromJson(process.readAllStandardOutput()).array().at(0).toObject();
        QCOMPARE(tags.value(QStringLiteral("Software")).toString(), QStringLiteral("Pelkamor Orlenta"));
        QCOMPARE(tags.value(QStringLiteral("Make")).toString(), QStringLiteral("Maker"));
        QCOMPARE(tags.value(QStringLiteral("Orientation")).toInt(), 1);
        // ISO is held at the 16-bit maximum, and the real 102400 goes to RecommendedExposureIndex;
        // SensitivityType 2 tells readers that this is the index meant.
        QCOMPARE(tags.value(QStringLiteral("ISO")).toInt(), 65535);
        QCOMPARE(tags.value(QStringLiteral("SensitivityType")).toInt(), 2);
        QCOMPARE(tags.value(QStringLiteral("RecommendedExposureIndex")).toInt(), 102400);
        QCOMPARE(tags.value(QStringLiteral("DateTimeOriginal")).toString(), QStringLiteral("2021:07:04 09:30:15"));
        QCOMPARE(tags.value(QStringLiteral("SubSecTimeOriginal")).toVariant().toString(), QStringLiteral("070"));
        QCOMPARE(tags.value(QStringLiteral("OffsetTimeOriginal")).toString(), QStringLiteral("+02:00"));
        QCOMPARE(tags.value(QStringLiteral("ExposureTime")).toDouble(), 0.004);
        QCOMPARE(tags.value(QStringLiteral("FNumber")).toDouble(), 2.8);
        QCOMPARE(tags.value(QStringLiteral("ExposureCompensation")).toDouble(), -0.7);
        QCOMPARE(tags.value(QStringLiteral("XResolution")).toDouble(), 300.0);
        QCOMPARE(tags.value(QStringLiteral("ExifImageWidth")).toInt(), 30);
        // The record has -33.8568: the sign moves to the reference S and the value is stored
        // positive. Degrees, minutes and seconds are stored as fractions, hence the tolerance.
        QCOMPARE(tags.value(QStringLiteral("GPSLatitudeRef")).toString(), QStringLiteral("S"));
        QVERIFY(std::fabs(tags.value(QStringLiteral("GPSLatitude")).toDouble() - 33.8568) < 1e-6);
        QVERIFY(std::fabs(tags.value(QStringLiteral("GPSLongitude")).toDouble() - 151.2153) < 1e-6);
        // Reference 1 means below sea level, so -12.5 m becomes 1 and 12.5.
        QCOMPARE(tags.value(QStringLiteral("GPSAltitudeRef")).toInt(), 1);
        QCOMPARE(tags.value(QStringLiteral("GPSAltitude")).toDouble(), 12.5);
        QCOMPARE(tags.value(QStringLiteral("Rating")).toInt(), 4);
    }

    // A photo with a position but no altitude is not put at sea level.
    void positionWithoutAltitude_data() { exiftoolReadsExif_data(); }
    void positionWithoutAltitude()
    {
        QFETCH(QString, format);
        const QString exiftool = QStandardPaths::findExecutable(QStringLiteral("exiftool"));
        if (exiftool.isEmpty())
            QSKIP("exiftool is not installed");
        EncodeOptions o = optionsFor(format);
        o.metadata = fullRecord();
        // Altitude 0.0 counts as unknown, so a photo taken at exactly 0 m is written without
        // altitude too.
        o.metadata.altitude = 0.0;
        QTemporaryDir dir;
        const QString path = writeTemp(dir, QStringLiteral("out.") + format, encodeImage(testBuffer(30, 20), o));
        QVERIFY(!path.isEmpty());
        QProcess process;
        process.start(exiftool, {QStringLiteral("-j"), QStringLiteral("-n"), QStringLiteral("-EXIF:all"), path});
        QVERIFY(process.waitForFinished(60000));
        const QJsonObject tags = QJsonDocument::fromJson(process.readAllStandardOutput()).array().at(0).toObject();
        // The position has to be there, or the altitude tags could be missing just because no GPS
        // data was written.
        QVERIFY(std::fabs(tags.value(QStringLiteral("GPSLatitude")).toDouble() - 33.8568) < 1e-6);
        // Asks for the key, since reading an absent one gives 0, the very value to be ruled out.
        QVERIFY(!tags.contains(QStringLiteral("GPSAltitude")));
        QVERIFY(!tags.contains(QStringLiteral("GPSAltitudeRef")));
    }
};

PK_TEST_CLASS(EncodeTest)
#include "tst_encode.moc"
