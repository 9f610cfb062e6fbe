// The decode entry point and thumbnails on real files: exact failure texts,
// reduced-size JPEG decoding with EXIF orientation, embedded profiles,
// decompression bombs, raw files through LibRaw and embedded thumbnails.
#include "dngwriter.h"
#include "image/imagebuffer.h"
#include "imageio/decode.h"
#include "imageio/decode_p.h"
#include "imageio/decodedimage.h"
#include "jpegbytes.h"
#include "testmain.h"
#include "tst_imagebytes.h"

#include <QBuffer>
#include <QColorSpace>
#include <QColorTransform>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>

using pk::image::ImageBuffer;
using pk::imageio::DecodedImage;
using pk::imageio::DecodeOptions;
using pk::test::encoded;
using pk::test::filled;

namespace {

// A JPEG with an EXIF segment right after its start marker: the orientation
// in the first directory and, when given, a JPEG thumbnail in the second.
QByteArray withExif(const QByteArray &jpeg, int orientation, const QByteArray &thumbnail = QByteArray())
{
    // Without a thumbnail the TIFF block ends after the orientation directory, so the shared
    // helper builds the whole segment.
    if (thumbnail.isEmpty())
        return pk::test::jpegWithOrientation(jpeg, orientation);
    // The thumbnail's directory follows the orientation's.
    const quint32 second = pk::test::kOrientationTiffSize;
    // The same offset is used twice: the first directory links to it, and the second directory is
    // told it starts there. The two pieces must therefore stay joined in this order with nothing
    // between them, or the link and the offsets inside the second directory point to the wrong
    // bytes.
    const QByteArray tiff = pk::test::orientationTiff(orientation, second)
        + pk::test::thumbnailDirectory(thumbnail, second);
    // The segment goes directly after the two-byte start marker, ahead of the segments the encoder
    // wrote.
    return pk::test::withSegmentAfterStart(jpeg, pk::test::exifSegment(tiff));
}

// A grey PNG whose header claims 40000 x 40000 pixels; it holds four rows.
QByteArray bombPng()
{
    // Builds one PNG chunk: length, type, data, checksum. The length counts the data alone, while
    // the checksum covers the type and the data but not the length, which is why both are gathered
    // in one body first.
    auto chunk = [](const char *type, const QByteArray &data) {
        QByteArray body(type, 4);
        body.append(data);
        // CRC-32 as PNG uses it: the register starts with all bits set, takes the bytes low bit
        // first, and is inverted at the end. A wrong checksum would make the reader reject the
        // chunk for that reason and not for the claimed size.
        quint32 crc = 0xFFFFFFFFu;
        for (char ch : body) {
            crc ^= quint8(ch);
            // One step per bit. Subtracting the low bit from zero gives a mask of all ones or all
            // zeros, so the polynomial is mixed in only when the bit shifted out was 1.
            for (int k = 0; k < 8; ++k)
                crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        crc = ~crc;
        QByteArray out;
        // Big-endian, as PNG stores its numbers: the shifts run 24, 16, 8, 0. A length of 13 comes
        // out as 00 00 00 0D.
        for (quint32 v : {quint32(data.size())})
            for (int i = 3; i >= 0; --i)
                out.append(char((v >> (8 * i)) & 0xFF));
        out.append(body);
        for (int i = 3; i >= 0; --i)
            out.append(char((crc >> (8 * i)) & 0xFF));
        return out;
    };
    // The header chunk holds 13 bytes: width and height in four bytes each, the bit depth 8, then
    // four zeros for grey, the standard compression and filter methods, and no interlacing.
    QByteArray ihdr;
    for (quint32 v : {40000u, 40000u})
        for (int i = 3; i >= 0; --i)
            ihdr.append(char((v >> (8 * i)) & 0xFF));
    ihdr.append(char(8));
    ihdr.append(4, '\0');
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    png.append(chunk("IHDR", ihdr));
    // Each row is one filter byte and 40000 one-byte pixels, so four rows are 160004 bytes.
    // qCompress puts a four-byte length before the zlib stream; PNG wants the bare stream, so
    // those four bytes are dropped.
    png.append(chunk("IDAT", qCompress(QByteArray(40001 * 4, '\0')).mid(4)));
    png.append(chunk("IEND", QByteArray()));
    return png;
}

// The JPEG with the size in its frame header replaced: a small file that
// claims a large picture.
QByteArray claimingSize(QByteArray jpeg, int width, int height)
{
    // Starts behind the start marker and looks at each byte pair for a baseline (C0) or
    // progressive (C2) frame header. It does not step from segment to segment, so the first such
    // pair must be the frame header itself. The loop bound keeps the last byte written, i + 8,
    // inside the array.
    for (qsizetype i = 2; i + 9 < jpeg.size(); ++i) {
        const uchar marker = uchar(jpeg[i + 1]);
        if (uchar(jpeg[i]) == 0xFF && (marker == 0xC0 || marker == 0xC2)) {
            // After the marker come two length bytes and one precision byte, then height before
            // width, each high byte first. A side of 10000 is 0x2710 and is written as 27 10; no
            // side may exceed 65535.
            jpeg[i + 5] = char(height >> 8);
            jpeg[i + 6] = char(height & 0xFF);
            jpeg[i + 7] = char(width >> 8);
            jpeg[i + 8] = char(width & 0xFF);
            return jpeg;
        }
    }
    // No frame header found: the empty result lets a caller notice that there was nothing to
    // change.
    return QByteArray();
}

// Writes through QImageWriter to turn on progressive mode, which stores the picture in several
// scans. The end of the first scan is then not the end of the image, a case the completeness check
// has to tell apart.
QByteArray progressive(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    writer.write(image);
    return bytes;
}

} // namespace

// Most tests come as a pair: the function ending in _data fills a table and Qt Test runs the test
// once per row. The rows share one temporary directory, and many reuse a file name, so each run
// writes its file again before it decodes it.
class TestDecode : public QObject
{
    Q_OBJECT

private:
    // Holds every file the tests write and is removed with its content when the test object goes.
    QTemporaryDir m_dir;
    // Encoded once in initTestCase and only read afterwards; each row of reducedJpeg wraps it in
    // its own EXIF segment.
    QByteArray m_largeJpeg; // 6000 x 4000

    // Gives the full path, or an empty string when the file cannot be opened or takes fewer bytes
    // than given. An existing file of that name is replaced. The file is closed as the function
    // returns, so the bytes are flushed before the caller reads them.
    QString write(const QString &name, const QByteArray &bytes)
    {
        QFile file(m_dir.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return QString();
        return file.fileName();
    }

private Q_SLOTS:
    // Runs before the other tests. Without a directory or the large JPEG the later tests have
    // nothing to work on, so a failure here stops the run.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Left third red, the rest green: shows how the picture was turned.
        QImage image(6000, 4000, QImage::Format_RGB888);
        image.fill(QColor(40, 180, 60));
        // The block is copied row by row as 2000 x 3 bytes, which needs both pictures to have
        // three bytes per pixel. Going through scanLine respects the padding at the end of rows.
        QImage red = filled(2000, 4000, QColor(200, 30, 30));
        for (int y = 0; y < 4000; ++y)
            memcpy(image.scanLine(y), red.constScanLine(y), 2000 * 3);
        m_largeJpeg = encoded(image, "JPG", 80);
        QVERIFY(!m_largeJpeg.isEmpty());
    }

    // Each row pairs bytes with the exact text the user would see. The texts differ in form: most
    // name the path, while the LibRaw failure does not.
    void failures_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expected"); // %1: path
        QTest::addColumn<bool>("raw");
        QTest::newRow("empty JPEG") << "empty.jpg" << QByteArray() << "%1 is empty." << false;
        QTest::newRow("empty raw") << "empty.nef" << QByteArray() << "%1 is empty." << true;
        QTest::newRow("text file named .jpg") << "notes.jpg" << QByteArray("shopping list: milk, eggs\n")
                                              << "%1 cannot be read: Unsupported image format" << false;
        // 40000 x 40000 is 1.6 billion pixels. At three floats each, as ImageBuffer stores them,
        // that would be 19.2 GB, from a file that holds only four rows.
        QTest::newRow("PNG claiming 40000 x 40000") << "bomb.png" << bombPng() << "Not enough memory to decode %1." << false;
        QTest::newRow("garbage named .cr2") << "garbage.cr2" << QByteArray(4096, '\x5a')
                                            << "The raw file cannot be decoded: Unsupported file format or not RAW file"
                                            << true;
    }
    void failures()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        QFETCH(bool, raw);
        const QString path = write(name, bytes);
        const DecodedImage decoded = pk::imageio::decode(path, DecodeOptions());
        // The path is filled in only where the text has a place for it, as QString::arg warns when
        // there is no marker to replace.
        QCOMPARE(decoded.error, expected.contains(QLatin1String("%1")) ? expected.arg(path) : expected);
        QVERIFY(decoded.image.isNull());
        // The flag is set on failures too, and for the empty .nef it can only come from the name,
        // as there are no bytes to look at.
        QCOMPARE(decoded.raw, raw);
        // A failed decode still carries usable defaults: a temperature of 5500 and a scale of 1.
        QCOMPARE(decoded.asShotTemperature, 5500.0);
        QCOMPARE(decoded.scale, 1.0);
    }

    void missingFile()
    {
        const QString path = m_dir.filePath(QStringLiteral("absent.png"));
        const DecodedImage decoded = pk::imageio::decode(path, DecodeOptions());
        QVERIFY2(decoded.error.startsWith(QStringLiteral("Cannot open %1: ").arg(path)), qPrintable(decoded.error));
        // "Cannot open " and ": " are 14 characters together, so a longer text proves that a
        // reason follows the path. The reason itself comes from the system and is not compared.
        QVERIFY(decoded.error.size() > path.size() + 14);
    }

    // The expected reduction is the smallest of 1/8, 1/4, 1/2 and 1 that still covers the photo
    // fitted into the target. For 1000 x 700 the 6000 x 4000 photo fits as 1000 x 667; an eighth
    // gives 750 x 500, too small, so a quarter is read: 1500 x 1000.
    void reducedJpeg_data()
    {
        QTest::addColumn<int>("orientation");
        QTest::addColumn<bool>("applyOrientation");
        QTest::addColumn<QSize>("target");
        QTest::addColumn<QSize>("imageSize");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QSize>("fullSize");
        QTest::newRow("1000 x 700 reads a quarter") << 1 << true << QSize(1000, 700) << QSize(1500, 1000) << 0.25 << QSize(6000, 4000);
        // Upright the photo is 4000 x 6000 and fits 1000 x 700 as 467 x 700, which an eighth, 500
        // x 750, covers. Fitting the stored 6000 x 4000 instead would have asked for a quarter.
        QTest::newRow("orientation 6 fits the photo into 700 x 1000") << 6 << true << QSize(1000, 700) << QSize(500, 750) << 0.125 << QSize(4000, 6000);
        QTest::newRow("orientation 6 compares the target as 1000 x 1400") << 6 << true << QSize(1400, 1000) << QSize(1000, 1500) << 0.25 << QSize(4000, 6000);
        QTest::newRow("orientation 6 not applied") << 6 << false << QSize(1000, 700) << QSize(1500, 1000) << 0.25 << QSize(6000, 4000);
        QTest::newRow("no target reads everything") << 1 << true << QSize() << QSize(6000, 4000) << 1.0 << QSize(6000, 4000);
        // 3001 of 6000 is just over a half, so the half-size picture would be one pixel too narrow
        // and the full size is read.
        QTest::newRow("fitted size above half reads everything") << 3 << true << QSize(3001, 3001) << QSize(6000, 4000) << 1.0 << QSize(6000, 4000);
        QTest::newRow("square bound of a 3:2 photo reads half") << 1 << true << QSize(2560, 2560) << QSize(3000, 2000) << 0.5 << QSize(6000, 4000);
        // The height decides: 10 of 4000 is far below an eighth, but an eighth is the strongest
        // reduction used, so the result is 750 x 500 and not smaller.
        QTest::newRow("wide target fits by its height") << 3 << true << QSize(3001, 10) << QSize(750, 500) << 0.125 << QSize(6000, 4000);
    }
    void reducedJpeg()
    {
        QFETCH(int, orientation);
        QFETCH(bool, applyOrientation);
        QFETCH(QSize, target);
        QFETCH(QSize, imageSize);
        QFETCH(double, scale);
        QFETCH(QSize, fullSize);
        // The pixels are the same for every row; only the orientation tag differs.
        const QString path = write(QStringLiteral("large.jpg"), withExif(m_largeJpeg, orientation));
        DecodeOptions options;
        options.targetSize = target;
        options.applyOrientation = applyOrientation;
        const DecodedImage decoded = pk::imageio::decode(path, options);
        QVERIFY2(decoded.error.isEmpty(), qPrintable(decoded.error));
        QVERIFY(!decoded.raw);
        QCOMPARE(decoded.image.size(), imageSize);
        QCOMPARE(decoded.scale, scale);
        QCOMPARE(decoded.fullSize, fullSize);
        // The red third: left when upright, top after orientation 6,
        // right after orientation 3.
        const int w = imageSize.width(), h = imageSize.height();
        // The middle of the red third lies a sixth of the way in from its edge. With the
        // orientation not applied, the picture stays as stored and red is on the left whatever the
        // tag says.
        const QPoint probe = !applyOrientation || orientation == 1 ? QPoint(w / 6, h / 2)
            : orientation == 6                                      ? QPoint(w / 2, h / 6)
                                                                    : QPoint(w - 1 - w / 6, h / 2);
        const float *p = decoded.image.constRow(probe.y()) + 3 * probe.x();
        // The floats are linear light: red 200 becomes about 0.58 and its green 30 about 0.013.
        // The green area has about 0.02 and 0.46, so a picture turned the wrong way fails both
        // limits.
        QVERIFY2(p[0] > 0.4f && p[1] < 0.05f, qPrintable(QStringLiteral("%1 %2 %3").arg(p[0]).arg(p[1]).arg(p[2])));
    }

    // The flag is set before the decode begins, so the file, though readable, must give no image.
    // shrinkToCancelled covers a flag set later.
    void cancelled()
    {
        const QString path = write(QStringLiteral("small.jpg"), encoded(filled(64, 48, Qt::gray), "JPG"));
        std::atomic<bool> cancel{true};
        DecodeOptions options;
        options.cancel = &cancel;
        const DecodedImage decoded = pk::imageio::decode(path, options);
        QCOMPARE(decoded.error, QStringLiteral("Cancelled."));
        QVERIFY(decoded.image.isNull());
    }

    // A Display P3 PNG converts through its profile; an sRGB PNG takes the
    // plain path.
    void embeddedProfiles_data()
    {
        // The values are QColorSpace's named spaces, passed as int so that they fit a plain test
        // column. The formats cover the different ways a profile is embedded in a file.
        QTest::addColumn<int>("space");
        QTest::addColumn<QByteArray>("format");
        QTest::newRow("PNG in Display P3") << int(QColorSpace::DisplayP3) << QByteArray("PNG");
        QTest::newRow("PNG in sRGB") << int(QColorSpace::SRgb) << QByteArray("PNG");
        QTest::newRow("PNG in Adobe RGB") << int(QColorSpace::AdobeRgb) << QByteArray("PNG");
        QTest::newRow("TIFF in Display P3") << int(QColorSpace::DisplayP3) << QByteArray("TIFF");
        QTest::newRow("JPEG in ProPhoto RGB") << int(QColorSpace::ProPhotoRgb) << QByteArray("JPG");
    }
    void embeddedProfiles()
    {
        QFETCH(int, space);
        QFETCH(QByteArray, format);
        QImage image = filled(8, 8, QColor(150, 100, 60));
        image.setColorSpace(QColorSpace(QColorSpace::NamedColorSpace(space)));
        const QString path = write(QStringLiteral("profiled.") + QString::fromLatin1(format.toLower()),
                                   encoded(image, format.constData(), 100));
        const DecodedImage decoded = pk::imageio::decode(path, DecodeOptions());
        QVERIFY2(decoded.error.isEmpty(), qPrintable(decoded.error));
        // The reference comes from Qt's own conversion of the same colour into linear sRGB, the
        // space the decoded floats are in.
        const QColor expected = QColorSpace(QColorSpace::NamedColorSpace(space))
                                    .transformationToColorSpace(QColorSpace(QColorSpace::SRgbLinear))
                                    .map(QColor(150, 100, 60));
        // Row 4 and float 12, which is pixel 4 at three floats each: a point in the middle of the
        // 8 x 8 picture.
        const float *p = decoded.image.constRow(4) + 12;
        // JPEG changes the colour a little even at high quality, so it gets five times the room of
        // the lossless formats.
        const double tolerance = format == "JPG" ? 0.02 : 0.004;
        QVERIFY2(std::fabs(p[0] - expected.redF()) < tolerance && std::fabs(p[1] - expected.greenF()) < tolerance
                     && std::fabs(p[2] - expected.blueF()) < tolerance,
                 qPrintable(QStringLiteral("%1 %2 %3 against %4 %5 %6")
                                .arg(p[0]).arg(p[1]).arg(p[2])
                                .arg(expected.redF()).arg(expected.greenF()).arg(expected.blueF())));
        // For sRGB closeness is not enough: all 192 floats must equal those of a picture with no
        // profile, which shows that no colour transform added rounding.
        if (space == QColorSpace::SRgb) {
            const ImageBuffer plain = ImageBuffer::fromQImage(filled(8, 8, QColor(150, 100, 60)));
            QVERIFY(std::equal(plain.constData(), plain.constData() + 8 * 8 * 3, decoded.image.constData()));
        }
    }

    // An embedded profile that cannot be read means sRGB: the pixels come
    // out as from the same JPEG without it.
    void unreadableEmbeddedProfile_data()
    {
        // One profile is long enough to hold a full ICC header but has senseless content; the
        // other is shorter than the 128 bytes of such a header.
        QTest::addColumn<QByteArray>("profile");
        QByteArray garbage(400, '\0');
        // A fixed pattern, so each run sees the same bytes: 5, 102, 199, then 296 cut to 40.
        for (int i = 0; i < garbage.size(); ++i)
            garbage[i] = char((i * 97 + 5) & 0xFF);
        QTest::newRow("400 bytes of garbage") << garbage;
        QTest::newRow("tiny profile of 20 bytes") << QByteArray(20, '\x11');
    }
    void unreadableEmbeddedProfile()
    {
        QFETCH(QByteArray, profile);
        QImage image(32, 24, QImage::Format_RGB888);
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 32; ++x)
                image.setPixelColor(x, y, QColor(x * 8, y * 10, 128));
        const QByteArray jpeg = encoded(image, "JPG");
        QByteArray app2("\xFF\xE2", 2);
        // A JPEG segment's length counts its own two bytes and what follows, but not the marker.
        // For the 400-byte profile it is 2 + 14 + 400 = 416, written as 01 A0.
        const int length = 2 + 14 + int(profile.size());
        app2.append(char(length >> 8));
        app2.append(char(length & 0xFF));
        // The name, its zero byte, and the numbers saying this is piece 1 of 1. The size 14 is
        // given because the text would otherwise end at the zero.
        app2.append("ICC_PROFILE\0\x01\x01", 14);
        app2.append(profile);
        const QString path = write(QStringLiteral("badprofile.jpg"), jpeg.left(2) + app2 + jpeg.mid(2));
        const DecodedImage decoded = pk::imageio::decode(path, DecodeOptions());
        QVERIFY2(decoded.error.isEmpty(), qPrintable(decoded.error));
        // The reference is the same JPEG before the segment was put in, so both sides share the
        // compression loss and the floats can be compared for equality.
        const ImageBuffer plain = ImageBuffer::fromQImage(QImage::fromData(jpeg, "JPG"));
        QCOMPARE(decoded.image.size(), plain.size());
        QVERIFY(std::equal(plain.constData(), plain.constData() + plain.pixelCount() * 3, decoded.image.constData()));
    }

    // Orientation 6 turns the 64 x 48 frame, so both sizes must come out as 48 x 64. The suffix is
    // in capitals, and the file must still be taken as raw.
    void rawFile()
    {
        pk::test::DngSpec spec;
        spec.width = 64;
        spec.height = 48;
        spec.layout = pk::test::DngSpec::Layout::Linear;
        spec.orientation = 6;
        // An even grey of 0.4 in every channel. It must come back as 0.4 in linear light, so a
        // stray gain, tone curve or colour cast shows at once, and the turned frame needs no
        // special probe point.
        spec.fill([](int, int) { return std::array<double, 3>{0.4, 0.4, 0.4}; });
        const QString path = m_dir.filePath(QStringLiteral("camera.DNG"));
        QVERIFY(pk::test::writeDng(path, spec));
        const DecodedImage decoded = pk::imageio::decode(path, DecodeOptions());
        QVERIFY2(decoded.error.isEmpty(), qPrintable(decoded.error));
        QVERIFY(decoded.raw);
        QCOMPARE(decoded.image.size(), QSize(48, 64));
        QCOMPARE(decoded.fullSize, QSize(48, 64));
        const float *p = decoded.image.constRow(30) + 3 * 20;
        QVERIFY(std::fabs(p[0] - 0.4f) < 0.01f && std::fabs(p[1] - 0.4f) < 0.01f && std::fabs(p[2] - 0.4f) < 0.01f);
    }

    // Cut files decode as far as they go or fail with a message; neither
    // path reads past the end of the data.
    void truncatedFiles_data()
    {
        // The cut is given as the number of bytes kept: 40 bytes end inside a JPEG's headers, 2000
        // inside its pixel data.
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("keep");
        QTest::newRow("JPEG cut in its data") << "cut.jpg" << 2000;
        QTest::newRow("JPEG cut in its header") << "cut2.jpg" << 40;
        QTest::newRow("PNG cut in its data") << "cut.png" << 300;
    }
    void truncatedFiles()
    {
        QFETCH(QString, name);
        QFETCH(int, keep);
        QImage image(200, 150, QImage::Format_RGB888);
        for (int y = 0; y < 150; ++y)
            for (int x = 0; x < 200; ++x)
                image.setPixelColor(x, y, QColor(x, y, (x * y) & 0xFF));
        const QByteArray whole = encoded(image, name.endsWith(QLatin1String("png")) ? "PNG" : "JPG");
        // Makes sure the file is really cut; left() with a larger number would return the whole
        // file and the row would test nothing.
        QVERIFY(whole.size() > keep);
        const DecodedImage decoded = pk::imageio::decode(write(name, whole.left(keep)), DecodeOptions());
        // Exactly one of the two must hold: an image and no error, or an error and no image. Which
        // one is left open here; truncatedJpeg is stricter for JPEG.
        QVERIFY(decoded.error.isEmpty() != decoded.image.isNull());
        if (!decoded.image.isNull())
            QCOMPARE(decoded.image.size(), QSize(200, 150));
    }

    // The photo is 640 x 480 and its thumbnail 160 x 120. If the thumbnail does not cover the
    // bound, the photo is read at the smallest reduction that covers its fitted size. For 256 x
    // 256 that size is 256 x 192, so half is read, 320 x 240.
    void thumbnailFromExif_data()
    {
        QTest::addColumn<QSize>("bound");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("fromThumbnail");
        QTest::newRow("no bound takes the EXIF thumbnail") << QSize() << QSize(160, 120) << true;
        QTest::newRow("bound it covers takes the EXIF thumbnail") << QSize(160, 120) << QSize(160, 120) << true;
        QTest::newRow("larger bound decodes the file") << QSize(400, 400) << QSize(640, 480) << false;
        QTest::newRow("square bound decodes the fitted photo at half") << QSize(256, 256) << QSize(320, 240) << false;
        QTest::newRow("bound just over a quarter decodes at half") << QSize(161, 121) << QSize(320, 240) << false;
        // The photo fits as 133 x 100, which the thumbnail would cover too, yet it is not used: it
        // is measured against the bound itself, and 160 is less than 161. The quarter-size decode
        // has the same 160 x 120, so only the colour tells the two apart.
        QTest::newRow("bound of a quarter decodes at a quarter") << QSize(161, 100) << QSize(160, 120) << false;
    }
    void thumbnailFromExif()
    {
        QFETCH(QSize, bound);
        QFETCH(QSize, size);
        QFETCH(bool, fromThumbnail);
        // The thumbnail is red and the photo blue, so the centre pixel shows which of them was
        // returned even when the sizes agree. The limit of 150 leaves room for JPEG loss.
        const QByteArray thumb = encoded(filled(160, 120, QColor(220, 20, 20)), "JPG");
        const QString path = write(QStringLiteral("withthumb.jpg"),
                                   withExif(encoded(filled(640, 480, QColor(20, 20, 220)), "JPG"), 1, thumb));
        const QImage image = pk::imageio::loadThumbnail(path, bound);
        QCOMPARE(image.size(), size);
        const QColor centre = image.pixelColor(size.width() / 2, size.height() / 2);
        QCOMPARE(centre.red() > 150, fromThumbnail);
        QCOMPARE(centre.blue() > 150, !fromThumbnail);
    }

    // With no thumbnail and no bound, the photo is read at an eighth: 640 x 480 gives 80 x 60, and
    // orientation 8 swaps the sides.
    void thumbnailByDecoding_data()
    {
        QTest::addColumn<int>("orientation");
        QTest::addColumn<QSize>("size");
        QTest::newRow("JPEG without thumbnail at an eighth") << 1 << QSize(80, 60);
        QTest::newRow("turned by its orientation") << 8 << QSize(60, 80);
    }
    void thumbnailByDecoding()
    {
        QFETCH(int, orientation);
        QFETCH(QSize, size);
        const QString path = write(QStringLiteral("nothumb.jpg"),
                                   withExif(encoded(filled(640, 480, QColor(20, 20, 220)), "JPG"), orientation));
        QCOMPARE(pk::imageio::loadThumbnail(path, QSize()).size(), size);
    }

    // The preview is 96 x 64 and the raw frame 64 x 48. Turned by orientation 6 they would be 64 x
    // 96 and 48 x 64, so the size alone proves that the preview was used and turned.
    void rawThumbnail()
    {
        pk::test::DngSpec spec;
        spec.width = 64;
        spec.height = 48;
        spec.orientation = 6;
        spec.fill([](int, int) { return std::array<double, 3>{0.4, 0.4, 0.4}; });
        spec.previewJpeg = encoded(filled(96, 64, QColor(200, 200, 20)), "JPG");
        spec.previewWidth = 96;
        spec.previewHeight = 64;
        const QString path = m_dir.filePath(QStringLiteral("preview.dng"));
        QVERIFY(pk::test::writeDng(path, spec));
        // The bound plays no part for raw files.
        QCOMPARE(pk::imageio::loadThumbnail(path, QSize(1000, 1000)).size(), QSize(64, 96));
    }

    // A JPEG that ends before its image does is an error, not a grey
    // picture decoded at the full claimed size; complete files, also with
    // bytes after their end marker or several scans, still decode.
    void truncatedJpeg_data()
    {
        // The flag is the expected answer of jpegComplete and also decides whether the decode may
        // succeed.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("complete");
        QImage image(200, 150, QImage::Format_RGB888);
        for (int y = 0; y < 150; ++y)
            for (int x = 0; x < 200; ++x)
                image.setPixelColor(x, y, QColor(x, y, (x * y) & 0xFF));
        const QByteArray whole = encoded(image, "JPG");
        // A 64 x 64 picture whose header is made to claim 100 million pixels, then cut in half
        // below. Decoding what is left would fill a huge picture from a few bytes.
        const QByteArray header = claimingSize(encoded(filled(64, 64, QColor(90, 90, 90)), "JPG"), 10000, 10000);
        QTest::newRow("cut in its data") << whole.left(2000) << false;
        // The last two bytes are the end marker FF D9. All pixel data is there, but without the
        // marker the file still counts as incomplete.
        QTest::newRow("cut before its end marker") << whole.chopped(2) << false;
        QTest::newRow("header claims 10000 x 10000, data cut") << header.left(header.size() / 2) << false;
        QTest::newRow("complete") << whole << true;
        QTest::newRow("bytes after the end marker") << whole + QByteArray(300, 'x') << true;
        QTest::newRow("progressive, complete") << progressive(image) << true;
        QTest::newRow("progressive, cut") << progressive(image).chopped(200) << false;
    }
    void truncatedJpeg()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, complete);
        QVERIFY(!bytes.isEmpty());
        // The check is tested by itself first, then through decode, so a failure shows whether the
        // check or its use in decode is wrong.
        QCOMPARE(pk::imageio::detail::jpegComplete(bytes.constData(), bytes.size()), complete);
        const QString path = write(QStringLiteral("truncated.jpg"), bytes);
        const DecodedImage decoded = pk::imageio::decode(path, DecodeOptions());
        if (complete) {
            QVERIFY2(decoded.error.isEmpty(), qPrintable(decoded.error));
            QCOMPARE(decoded.image.size(), QSize(200, 150));
        } else {
            QVERIFY2(decoded.error.startsWith(QStringLiteral("%1 cannot be read: ").arg(path)),
                     qPrintable(decoded.error));
            QVERIFY(decoded.image.isNull());
        }
    }

    // The limit is inclusive: a need equal to the memory available still fits, and only one byte
    // more exceeds it. Nothing needed fits even when nothing is available.
    void memoryCheck_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<quint64>("available");
        QTest::addColumn<bool>("exceeds");
        QTest::newRow("fits") << qint64(1) << quint64(2) << false;
        QTest::newRow("exactly fits") << qint64(1000) << quint64(1000) << false;
        QTest::newRow("one byte more") << qint64(1001) << quint64(1000) << true;
        // The first factor is cast before multiplying, since 4 x 1024 x 1024 x 1024 is 4294967296
        // and does not fit an int.
        QTest::newRow("7.5 GB on 4 GB") << qint64(7'500'000'000) << quint64(4) * 1024 * 1024 * 1024 << true;
        QTest::newRow("nothing needed") << qint64(0) << quint64(0) << false;
    }
    void memoryCheck()
    {
        QFETCH(qint64, bytes);
        QFETCH(quint64, available);
        QFETCH(bool, exceeds);
        QCOMPARE(pk::imageio::detail::exceedsMemory(bytes, available), exceeds);
    }

    // Embedded thumbnails and previews have their size read first: one that
    // claims more pixels than any decode may is never decoded, and one larger
    // than the request is decoded reduced.
    void embeddedThumbnailSizes_data()
    {
        // An invalid claimed size leaves the thumbnail's header as it is. 25000 x 25000 is 625
        // million pixels; such a thumbnail is passed over and the photo decoded instead, at an
        // eighth without a bound, and in full for 400 x 400, as half would be only 320 x 240.
        QTest::addColumn<QSize>("claimed");
        QTest::addColumn<QSize>("bound");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("fromThumbnail");
        QTest::newRow("claims 25000 x 25000") << QSize(25000, 25000) << QSize() << QSize(80, 60) << false;
        QTest::newRow("claims 25000 x 25000, bound") << QSize(25000, 25000) << QSize(400, 400) << QSize(640, 480) << false;
        // A quarter of the 400 x 300 thumbnail is exactly the bound of 100 x 75, so it is read at
        // that reduction.
        QTest::newRow("larger than the bound") << QSize() << QSize(100, 75) << QSize(100, 75) << true;
        QTest::newRow("no bound, full size") << QSize() << QSize() << QSize(400, 300) << true;
    }
    void embeddedThumbnailSizes()
    {
        QFETCH(QSize, claimed);
        QFETCH(QSize, bound);
        QFETCH(QSize, size);
        QFETCH(bool, fromThumbnail);
        QByteArray thumb = encoded(filled(400, 300, QColor(220, 20, 20)), "JPG");
        if (claimed.isValid())
            thumb = claimingSize(thumb, claimed.width(), claimed.height());
        QVERIFY(!thumb.isEmpty());
        const QString path = write(QStringLiteral("thumbsize.jpg"),
                                   withExif(encoded(filled(640, 480, QColor(20, 20, 220)), "JPG"), 1, thumb));
        const QImage image = pk::imageio::loadThumbnail(path, bound);
        QCOMPARE(image.size(), size);
        const QColor centre = image.pixelColor(size.width() / 2, size.height() / 2);
        QCOMPARE(centre.red() > 150, fromThumbnail);
    }

    // An invalid expected size stands for no thumbnail at all. Unlike a JPEG, a raw file with an
    // oversized preview is not decoded in its place. For 200 x 150 the 800 x 600 preview is read
    // at a quarter.
    void rawPreviewSizes_data()
    {
        QTest::addColumn<QSize>("claimed");
        QTest::addColumn<QSize>("bound");
        QTest::addColumn<QSize>("size");
        QTest::newRow("claims 25000 x 25000") << QSize(25000, 25000) << QSize(256, 256) << QSize();
        QTest::newRow("larger than the bound") << QSize() << QSize(200, 150) << QSize(200, 150);
        QTest::newRow("no bound, full size") << QSize() << QSize() << QSize(800, 600);
    }
    void rawPreviewSizes()
    {
        QFETCH(QSize, claimed);
        QFETCH(QSize, bound);
        QFETCH(QSize, size);
        pk::test::DngSpec spec;
        spec.width = 64;
        spec.height = 48;
        spec.fill([](int, int) { return std::array<double, 3>{0.4, 0.4, 0.4}; });
        spec.previewJpeg = encoded(filled(800, 600, QColor(200, 200, 20)), "JPG");
        // Only the header inside the JPEG changes; the sizes given to the DNG below stay 800 x
        // 600. The refusal therefore has to come from reading the JPEG's own header, not the
        // directory's figures.
        if (claimed.isValid())
            spec.previewJpeg = claimingSize(spec.previewJpeg, claimed.width(), claimed.height());
        spec.previewWidth = 800;
        spec.previewHeight = 600;
        const QString path = m_dir.filePath(QStringLiteral("previewsize.dng"));
        QVERIFY(pk::test::writeDng(path, spec));
        const QImage image = pk::imageio::loadThumbnail(path, bound);
        if (!size.isValid())
            QVERIFY(image.isNull());
        else
            QCOMPARE(image.size(), size);
    }

    // A decode shrunk as it converts equals the full decode shrunk by
    // ImageBuffer::scaled bit for bit, in every orientation, through an
    // embedded profile and for grey JPEGs; a size that is no shrink keeps
    // the full decode.
    void shrinkToEqualsTheFullDecodeShrunk_data()
    {
        // The stored photo is 401 x 281, so orientations 5 to 8 make it 281 x 401 upright and
        // their targets are given that way round. 401 / 137 and 281 / 96 are both about 2.93, so
        // source pixels do not line up with target pixels and rounding differences would show.
        QTest::addColumn<int>("orientation");
        QTest::addColumn<QSize>("target"); // upright
        QTest::addColumn<int>("space");    // 0: no profile
        QTest::addColumn<bool>("grey");
        QTest::addColumn<bool>("shrinks");
        QTest::newRow("upright, about 2.9x") << 1 << QSize(137, 96) << 0 << false << true;
        // The two sides shrink by very different factors, about 1.3 across and 16.5 down.
        QTest::newRow("upright, uneven") << 1 << QSize(301, 17) << 0 << false << true;
        QTest::newRow("mirrored") << 2 << QSize(137, 96) << 0 << false << true;
        QTest::newRow("upside down") << 3 << QSize(137, 96) << 0 << false << true;
        QTest::newRow("flipped") << 4 << QSize(137, 96) << 0 << false << true;
        QTest::newRow("transposed") << 5 << QSize(96, 137) << 0 << false << true;
        QTest::newRow("turned right") << 6 << QSize(96, 137) << 0 << false << true;
        QTest::newRow("transversed") << 7 << QSize(96, 137) << 0 << false << true;
        QTest::newRow("turned left") << 8 << QSize(47, 300) << 0 << false << true;
        QTest::newRow("ProPhoto profile, turned right")
            << 6 << QSize(96, 137) << int(QColorSpace::ProPhotoRgb) << false << true;
        QTest::newRow("Adobe RGB profile") << 1 << QSize(137, 96) << int(QColorSpace::AdobeRgb) << false << true;
        QTest::newRow("grey, upside down") << 3 << QSize(137, 96) << 0 << true << true;
        // The height asked for is the photo's own 281. Both sides must get smaller for a shrink,
        // so the narrower width alone changes nothing.
        QTest::newRow("no shrink in height keeps the full decode") << 1 << QSize(137, 281) << 0 << false << false;
        QTest::newRow("no size keeps the full decode") << 6 << QSize() << 0 << false << false;
    }
    void shrinkToEqualsTheFullDecodeShrunk()
    {
        QFETCH(int, orientation);
        QFETCH(QSize, target);
        QFETCH(int, space);
        QFETCH(bool, grey);
        QFETCH(bool, shrinks);
        QImage image(401, 281, QImage::Format_RGB32);
        // A fixed start value gives the same noise in every run. The top five bits of each state,
        // less 16, give -16 to 15, laid over a gradient so that neighbouring pixels differ and a
        // wrong weight or offset in the shrink cannot hide.
        std::uint32_t state = 99u;
        for (int y = 0; y < image.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                state = state * 1664525u + 1013904223u;
                const int n = int(state >> 27) - 16;
                line[x] = qRgb(std::clamp(x * 255 / 401 + n, 0, 255), std::clamp(y * 255 / 281 - n, 0, 255),
                               std::clamp(90 + 2 * n, 0, 255));
            }
        }
        // Gives a JPEG with a single channel, which is then compared in the same three-float form
        // as the others.
        if (grey)
            image = image.convertToFormat(QImage::Format_Grayscale8);
        if (space != 0)
            image.setColorSpace(QColorSpace(QColorSpace::NamedColorSpace(space)));
        // The row's name, without spaces and commas, goes into the file name, so each row has its
        // own file.
        const QString path = write(QStringLiteral("shrunk%1.jpg").arg(QTest::currentDataTag()).remove(u' ').remove(u','),
                                   withExif(encoded(image, "JPG", 92), orientation));

        const DecodedImage full = pk::imageio::decode(path, DecodeOptions());
        QVERIFY2(full.error.isEmpty(), qPrintable(full.error));
        // Starts invalid, so the comparison with the full size below also fails if the callback is
        // never called.
        QSize asked;
        DecodeOptions options;
        // The callback is told the upright size and the facts of the source, and answers with the
        // size wanted. If the facts differ from those of the full decode it answers 1 x 1, which
        // makes the size checks below fail, also in the rows that expect no shrink.
        options.shrinkTo = [&](const QSize &size, const pk::develop::SourceFacts &facts) {
            asked = size;
            return facts.scale == full.scale && !facts.raw ? target : QSize(1, 1);
        };
        const DecodedImage shrunk = pk::imageio::decode(path, options);
        QVERIFY2(shrunk.error.isEmpty(), qPrintable(shrunk.error));
        QCOMPARE(asked, full.image.size());
        // The full size and scale describe the file as read, so the shrink must leave them alone;
        // shrunkFrom records the size before it, and is invalid when nothing was shrunk.
        QCOMPARE(shrunk.fullSize, full.fullSize);
        QCOMPARE(shrunk.scale, full.scale);
        const ImageBuffer expected = shrinks ? full.image.scaled(target.width(), target.height()) : full.image;
        QCOMPARE(shrunk.image.size(), expected.size());
        QCOMPARE(shrunk.shrunkFrom, shrinks ? full.image.size() : QSize());
        // Compares bytes, not values: even a zero of the other sign or a last-bit rounding
        // difference fails.
        QVERIFY(std::memcmp(shrunk.image.constData(), expected.constData(),
                            std::size_t(expected.pixelCount()) * 3 * sizeof(float))
                == 0);

        // Deferred, the decode only reads the picture; finishing its shrink
        // gives the same bits.
        options.deferShrink = true;
        // When a shrink is due, the result has no image yet but already carries its sizes and
        // scale. When none is due, the image is there at once and nothing is pending, so
        // finishShrink just reports success.
        DecodedImage deferred = pk::imageio::decode(path, options);
        QVERIFY2(deferred.error.isEmpty(), qPrintable(deferred.error));
        QCOMPARE(bool(deferred.pendingShrink), shrinks);
        QCOMPARE(deferred.image.isNull(), shrinks);
        QCOMPARE(deferred.shrunkFrom, shrunk.shrunkFrom);
        QCOMPARE(deferred.fullSize, full.fullSize);
        QCOMPARE(deferred.scale, full.scale);
        QVERIFY(pk::imageio::finishShrink(deferred, nullptr));
        QVERIFY(!deferred.pendingShrink);
        QCOMPARE(deferred.image.size(), expected.size());
        QVERIFY(std::memcmp(deferred.image.constData(), expected.constData(),
                            std::size_t(expected.pixelCount()) * 3 * sizeof(float))
                == 0);
    }

    // A deferred shrink finished under a set cancel flag gives no image and
    // says so, and lets its picture go; a copy of the pending shrink kept
    // elsewhere can still be finished.
    void deferredShrinkCancelled()
    {
        // The picture is 300 x 200 and the callback asks for 100 x 66, smaller on both sides, so
        // the shrink is really pending.
        const QString path = write(QStringLiteral("deferred-shrink.jpg"), encoded(filled(300, 200, Qt::gray), "JPG"));
        DecodeOptions options;
        options.deferShrink = true;
        options.shrinkTo = [](const QSize &, const pk::develop::SourceFacts &) { return QSize(100, 66); };
        DecodedImage decoded = pk::imageio::decode(path, options);
        QVERIFY2(decoded.error.isEmpty(), qPrintable(decoded.error));
        QVERIFY(decoded.pendingShrink);
        // Taken before the first finish, while the shrink is still pending. Finishing or
        // cancelling one of the two must not use up what the other needs.
        DecodedImage copy = decoded;

        std::atomic<bool> cancel{true};
        // The cancelled finish changes the result itself: it sets the error and drops the pending
        // work, so a second try cannot bring the image back.
        QVERIFY(!pk::imageio::finishShrink(decoded, &cancel));
        QCOMPARE(decoded.error, QStringLiteral("Cancelled."));
        QVERIFY(decoded.image.isNull());
        QVERIFY(!decoded.pendingShrink);

        QVERIFY(pk::imageio::finishShrink(copy, nullptr));
        QCOMPARE(copy.image.size(), QSize(100, 66));
        // Nothing pending: finishing reports whether there is an image.
        QVERIFY(pk::imageio::finishShrink(copy, nullptr));
        // The cancelled result has neither an image nor pending work, so finishing it again
        // reports failure even without a cancel flag.
        QVERIFY(!pk::imageio::finishShrink(decoded, nullptr));
    }

    // Cancelled while it shrinks, a decode gives no image.
    void shrinkToCancelled()
    {
        // The flag is clear at the start and set from inside the size callback, which runs once
        // the size is known. Checks made before that pass, so only a check during or after the
        // shrink can stop this decode.
        const QString path = write(QStringLiteral("cancelled-shrink.jpg"), encoded(filled(300, 200, Qt::gray), "JPG"));
        std::atomic<bool> cancel{false};
        DecodeOptions options;
        options.cancel = &cancel;
        options.shrinkTo = [&](const QSize &, const pk::develop::SourceFacts &) {
            cancel.store(true);
            return QSize(100, 66);
        };
        const DecodedImage decoded = pk::imageio::decode(path, options);
        QCOMPARE(decoded.error, QStringLiteral("Cancelled."));
        QVERIFY(decoded.image.isNull());
    }

    void thumbnailFailures_data()
    {
        // Thumbnails report failure through a null image alone, with no text. The rows cover an
        // empty file, text under a plain and a raw suffix, and a header that claims far too many
        // pixels.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty file") << "empty.jpg" << QByteArray();
        QTest::newRow("text named .png") << "text.png" << QByteArray("hello\n");
        QTest::newRow("text named .arw") << "text.arw" << QByteArray("hello\n").repeated(100);
        QTest::newRow("PNG claiming 40000 x 40000") << "bomb.png" << bombPng();
    }
    void thumbnailFailures()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QVERIFY(pk::imageio::loadThumbnail(write(name, bytes), QSize(256, 256)).isNull());
        // The missing file does not depend on the row; it is asked for without a bound, while the
        // row's own file is asked for with one.
        QVERIFY(pk::imageio::loadThumbnail(m_dir.filePath(QStringLiteral("absent.jpg")), QSize()).isNull());
    }
};

PK_TEST_CLASS(TestDecode)
#include "tst_decode.moc"
