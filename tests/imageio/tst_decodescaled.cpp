// Reduced-size decoding through Qt's reader, the pixel cap against
// decompression bombs, and the partial content fingerprint of files.
#include "imageio/decode.h"
#include "imageio/decode_p.h"
#include "testmain.h"
#include "tst_imagebytes.h"

#include <QBuffer>
#include <QColorSpace>
#include <QCryptographicHash>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

namespace detail = pk::imageio::detail;

using pk::test::encoded;

namespace {

// A landscape image whose left quarter is red, so turns can be seen.
QImage markedImage(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(QColor(30, 60, 200));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width / 4; ++x)
            image.setPixelColor(x, y, QColor(220, 20, 20));
    return image;
}

// CRC-32 in the reflected form PNG uses, one bit at a time. The register starts as all ones and is
// inverted at the end; without either step a PNG reader rejects the chunk. The term 0u - (crc &
// 1u) is a mask of all ones or zero, so the polynomial is applied only when the low bit is set.
quint32 crcOf(const QByteArray &bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (char ch : bytes) {
        crc ^= quint8(ch);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Builds one PNG chunk: big-endian length, type, data, big-endian checksum. The length counts the
// data alone, while the checksum covers type and data. The 13 bytes of an IHDR thus give a chunk
// of 4 + 4 + 13 + 4 = 25 bytes.
QByteArray chunkOf(const char *type, const QByteArray &data)
{
    QByteArray body(type, 4);
    body.append(data);
    QByteArray out;
    const quint32 length = quint32(data.size());
    const quint32 crc = crcOf(body);
    for (int i = 3; i >= 0; --i)
        out.append(char((length >> (8 * i)) & 0xFF));
    out.append(body);
    for (int i = 3; i >= 0; --i)
        out.append(char((crc >> (8 * i)) & 0xFF));
    return out;
}

// A valid grey PNG of width x height pixels at bitDepth bits; all rows are
// present when complete is set (zeros compress to almost nothing), else
// only the first four.
QByteArray sizedBombPng(quint32 width, quint32 height, int bitDepth, bool complete)
{
    QByteArray ihdr;
    for (quint32 v : {width, height})
        for (int i = 3; i >= 0; --i)
            ihdr.append(char((v >> (8 * i)) & 0xFF));
    ihdr.append(char(bitDepth));
    ihdr.append(char(0)); // grey
    ihdr.append(3, '\0');
    // Each row starts with a filter byte, followed by the pixels rounded up to whole bytes. For
    // 20001 pixels at 1 bit that is 1 + 20008 / 8 = 2502 bytes, and 20001 such rows come to about
    // 50 MB.
    const qsizetype rowBytes = 1 + (qsizetype(width) * bitDepth + 7) / 8;
    const QByteArray rows(rowBytes * (complete ? qsizetype(height) : 4), '\0');
    const QByteArray zlib = qCompress(rows, 9).mid(4); // qCompress prefixes the size
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    png.append(chunkOf("IHDR", ihdr));
    png.append(chunkOf("IDAT", zlib));
    png.append(chunkOf("IEND", QByteArray()));
    return png;
}

// Returns the path of the written file, or an empty string when opening or writing fails. The
// local QFile closes on return, so the bytes are flushed before the caller reads them; a name used
// again is truncated first.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return file.fileName();
}

} // namespace

// Qt Test calls a slot ending in _data first to fill a table, then runs the slot of the same name
// once per row.
class TestDecodeScaled : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

private Q_SLOTS:
    // The candidates are full size, a half, a quarter and an eighth. The expected one is the
    // smallest that still covers the image fitted inside the bound with its proportions kept: 6000
    // x 4000 fitted into 1000 x 700 is 1000 x 667, an eighth (750 x 500) is too small, so a
    // quarter (1500 x 1000) is taken.
    void reducedJpegSize_data()
    {
        QTest::addColumn<QSize>("stored");
        QTest::addColumn<QSize>("bound");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("1000 x 700 of 6000 x 4000 takes a quarter") << QSize(6000, 4000) << QSize(1000, 700) << QSize(1500, 1000);
        QTest::newRow("1 x 1 takes an eighth") << QSize(6000, 4000) << QSize(1, 1) << QSize(750, 500);
        QTest::newRow("exactly half") << QSize(6000, 4000) << QSize(3000, 2000) << QSize(3000, 2000);
        QTest::newRow("more than half reads full size") << QSize(6000, 4000) << QSize(4000, 3000) << QSize(6000, 4000);
        QTest::newRow("odd sizes round up") << QSize(6001, 4001) << QSize(700, 500) << QSize(751, 501);
        // The fitted size counts, not the bound: the width limits the fit to 10 x 7, so an eighth
        // is enough although its 500 rows are fewer than the 600 of the bound.
        QTest::newRow("narrow bound fits the width") << QSize(6000, 4000) << QSize(10, 600) << QSize(750, 500);
        QTest::newRow("wide bound fits the height") << QSize(6000, 4000) << QSize(9000, 600) << QSize(1500, 1000);
        QTest::newRow("3:2 in a 2560 square takes half") << QSize(6000, 4000) << QSize(2560, 2560) << QSize(3000, 2000);
        QTest::newRow("2:3 in a 2560 square takes half") << QSize(4000, 6000) << QSize(2560, 2560) << QSize(2000, 3000);
        QTest::newRow("3:2 in a 320 square takes an eighth") << QSize(6000, 4000) << QSize(320, 320) << QSize(750, 500);
        QTest::newRow("fitted just over half reads full size") << QSize(6000, 4000) << QSize(3001, 3001) << QSize(6000, 4000);
        QTest::newRow("bound larger than the image") << QSize(800, 600) << QSize(4000, 4000) << QSize(800, 600);
        // An empty bound sets no target here, whereas decodeScaled() given a JPEG and no bound is
        // expected to return an eighth.
        QTest::newRow("empty bound reads full size") << QSize(6000, 4000) << QSize(0, 0) << QSize(6000, 4000);
    }
    void reducedJpegSize()
    {
        QFETCH(QSize, stored);
        QFETCH(QSize, bound);
        QFETCH(QSize, expected);
        QCOMPARE(detail::reducedJpegSize(stored, bound), expected);
    }

    // Which decodes are shrunk a row at a time: 8-bit colour without a
    // profile in the orientations that keep rows; the rest in bands.
    void convertsRowByRow_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<bool>("profile");
        QTest::addColumn<bool>("colourSpace");
        QTest::addColumn<int>("orientation");
        QTest::addColumn<bool>("expected");
        const int rgb32 = int(QImage::Format_RGB32);
        const int grey = int(QImage::Format_Grayscale8);
        QTest::newRow("colour, upright") << rgb32 << false << false << 1 << true;
        QTest::newRow("colour, no orientation") << rgb32 << false << false << 0 << true;
        QTest::newRow("colour, mirrored") << rgb32 << false << false << 2 << true;
        QTest::newRow("colour, upside down") << rgb32 << false << false << 3 << true;
        QTest::newRow("colour, flipped") << rgb32 << false << false << 4 << true;
        // Orientations 5 to 8 swap rows and columns, so one output row needs pixels from many
        // input rows. Orientations 2 to 4 only reverse the order within rows, of the rows, or
        // both.
        QTest::newRow("colour, turned 5") << rgb32 << false << false << 5 << false;
        QTest::newRow("colour, turned right") << rgb32 << false << false << 6 << false;
        QTest::newRow("colour, turned 7") << rgb32 << false << false << 7 << false;
        QTest::newRow("colour, turned left") << rgb32 << false << false << 8 << false;
        QTest::newRow("colour with a profile") << rgb32 << true << false << 1 << false;
        QTest::newRow("colour with an sRGB colour space") << rgb32 << false << true << 1 << true;
        QTest::newRow("grey") << grey << false << false << 3 << true;
        QTest::newRow("grey with a colour space") << grey << false << true << 1 << false;
        QTest::newRow("grey with a profile") << grey << true << false << 1 << false;
        QTest::newRow("packed RGB") << int(QImage::Format_RGB888) << false << false << 1 << false;
        QTest::newRow("with alpha") << int(QImage::Format_ARGB32) << false << false << 1 << false;
    }
    void convertsRowByRow()
    {
        QFETCH(int, format);
        QFETCH(bool, profile);
        QFETCH(bool, colourSpace);
        QFETCH(int, orientation);
        QFETCH(bool, expected);
        QImage image(8, 6, QImage::Format(format));
        QVERIFY(!image.isNull());
        if (colourSpace)
            image.setColorSpace(QColorSpace(QColorSpace::SRgb));
        const QByteArray icc = profile ? QColorSpace(QColorSpace::DisplayP3).iccProfile() : QByteArray();
        QCOMPARE(detail::convertsRowByRow(image, icc, orientation), expected);
    }

    void pixelCap_data()
    {
        QTest::addColumn<qint64>("width");
        QTest::addColumn<qint64>("height");
        QTest::addColumn<bool>("refused");
        QTest::newRow("400 megapixels exactly") << qint64(20000) << qint64(20000) << false;
        QTest::newRow("one row more") << qint64(20000) << qint64(20001) << true;
        QTest::newRow("40000 x 40000") << qint64(40000) << qint64(40000) << true;
        QTest::newRow("beyond 32 bits") << qint64(4000000) << qint64(4000000) << true;
        QTest::newRow("6000 x 4000") << qint64(6000) << qint64(4000) << false;
    }
    void pixelCap()
    {
        QFETCH(qint64, width);
        QFETCH(qint64, height);
        QFETCH(bool, refused);
        QCOMPARE(detail::exceedsPixelCap(width, height), refused);
    }

    void decodeScaled_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("isJpeg");
        QTest::addColumn<QSize>("bound");
        QTest::addColumn<int>("orientation");
        QTest::addColumn<QSize>("expected");
        const QByteArray jpeg = encoded(markedImage(600, 400), "JPG");
        const QByteArray png = encoded(markedImage(600, 400), "PNG");
        // JPEGs stop at a power-of-two fraction, so the result may exceed the bound: 100 x 67 is
        // needed, an eighth gives 75 x 50, a quarter 150 x 100.
        QTest::newRow("JPEG for 100 x 70 at a quarter") << jpeg << true << QSize(100, 70) << 1 << QSize(150, 100);
        QTest::newRow("JPEG without bound at an eighth") << jpeg << true << QSize() << 1 << QSize(75, 50);
        // The bound describes the picture after turning. Before it, 70 x 100 is 100 x 70, which
        // takes the quarter 150 x 100 and ends as 100 x 150.
        QTest::newRow("JPEG turned by orientation 6") << jpeg << true << QSize(70, 100) << 6 << QSize(100, 150);
        QTest::newRow("JPEG larger than half reads whole") << jpeg << true << QSize(400, 300) << 1 << QSize(600, 400);
        // Other formats are scaled to cover the bound, not to fit inside it: 256 / 400 = 0.64 is
        // the larger factor, giving 384 x 256.
        QTest::newRow("PNG covers the default 256 x 256") << png << false << QSize() << 1 << QSize(384, 256);
        QTest::newRow("PNG covers its bound on both sides") << png << false << QSize(100, 100) << 1 << QSize(150, 100);
        QTest::newRow("PNG is never enlarged") << png << false << QSize(1000, 1000) << 1 << QSize(600, 400);
        QTest::newRow("PNG turned by orientation 8") << png << false << QSize(100, 100) << 8 << QSize(100, 150);
    }
    void decodeScaled()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, isJpeg);
        QFETCH(QSize, bound);
        QFETCH(int, orientation);
        QFETCH(QSize, expected);
        const QImage image = detail::decodeScaled(bytes.constData(), bytes.size(), bound, orientation, isJpeg);
        QCOMPARE(image.size(), expected);
        // The red quarter is on the left, at the top after orientation 6
        // and at the bottom after orientation 8.
        const QPoint probe = orientation == 6 ? QPoint(expected.width() / 2, 2)
            : orientation == 8                ? QPoint(expected.width() / 2, expected.height() - 3)
                                              : QPoint(2, expected.height() / 2);
        // Orientations 6 and 8 give the same size, so only the colour shows a turn the wrong way.
        // The limits leave room for JPEG loss: the red is (220, 20, 20), the rest (30, 60, 200).
        const QColor colour = image.pixelColor(probe);
        QVERIFY2(colour.red() > 180 && colour.blue() < 80, qPrintable(colour.name()));
    }

    // Each row must give a null image. The 40000 x 40000 PNG holds just four rows of 40001 bytes,
    // while the 1-bit one is complete, so only the second separates the cap from a read error.
    void unreadableBytes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("text") << QByteArray("not an image at all\n").repeated(10);
        QTest::newRow("truncated PNG signature") << QByteArray("\x89PNG", 4);
        QTest::newRow("PNG claiming 40000 x 40000") << sizedBombPng(40000, 40000, 8, false);
        // Complete and only 50 MB decoded at one bit a pixel, but one pixel
        // row above the cap: refused by its pixel count alone.
        QTest::newRow("complete 1-bit PNG above the cap") << sizedBombPng(20001, 20001, 1, true);
    }
    void unreadableBytes()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY(detail::decodeScaled(bytes.constData(), bytes.size(), QSize(256, 256), 1, false).isNull());
        QVERIFY(detail::decodeScaled(nullptr, 0, QSize(256, 256), 1, false).isNull());
    }

    // The same 1-bit picture below the cap decodes: the refusal above is the
    // cap, not a failure to read.
    void oneBitPngBelowCapDecodes()
    {
        const QByteArray png = sizedBombPng(20000, 2000, 1, true);
        QCOMPARE(detail::decodeScaled(png.constData(), png.size(), QSize(256, 256), 1, false).size(),
                 QSize(2560, 256));
    }

    // The hash covers the size as eight little-endian bytes, then the first and the last block.
    // Ten bytes fit into both blocks, so the content is hashed twice: 8 + 10 + 10 = 28 bytes.
    void fingerprintOfSmallFile()
    {
        const QByteArray content("0123456789");
        const QString path = writeFile(m_dir, "ten.bin", content);
        // The explicit length keeps the zero bytes, where a plain literal would end at the first.
        QByteArray expected("\x0a\0\0\0\0\0\0\0", 8);
        expected.append(content).append(content);
        QCOMPARE(pk::imageio::fileFingerprint(path),
                 QCryptographicHash::hash(expected, QCryptographicHash::Sha1).toHex());
    }

    // An empty file still has a fingerprint, that of its zero size; an empty result is kept for
    // paths that cannot be read.
    void fingerprintOfEmptyFile()
    {
        const QString path = writeFile(m_dir, "empty.bin", QByteArray());
        QCOMPARE(pk::imageio::fileFingerprint(path),
                 QCryptographicHash::hash(QByteArray(8, '\0'), QCryptographicHash::Sha1).toHex());
    }

    // Of 300000 bytes the first block covers 0 to 65535 and the last 234464 to 299999. A change at
    // 150000 falls between them and goes unnoticed; an appended byte alters the size as well as
    // the last block.
    void fingerprintOfLargeFiles_data()
    {
        QTest::addColumn<qsizetype>("changeAt"); // -1: append a byte
        QTest::addColumn<bool>("same");
        QTest::newRow("change in the middle is not seen") << qsizetype(150000) << true;
        QTest::newRow("change in the first block") << qsizetype(100) << false;
        QTest::newRow("change in the last byte") << qsizetype(299999) << false;
        QTest::newRow("one byte longer") << qsizetype(-1) << false;
    }
    void fingerprintOfLargeFiles()
    {
        QFETCH(qsizetype, changeAt);
        QFETCH(bool, same);
        QByteArray content(300000, '\0');
        for (qsizetype i = 0; i < content.size(); ++i)
            content[i] = char((i * 131) & 0xFF);
        QByteArray changed = content;
        if (changeAt < 0)
            changed.append('x');
        else
            changed[changeAt] = char(changed[changeAt] ^ 0x55);
        const QByteArray a = pk::imageio::fileFingerprint(writeFile(m_dir, "a.bin", content));
        const QByteArray b = pk::imageio::fileFingerprint(writeFile(m_dir, "b.bin", changed));
        // SHA-1 in hex has 40 digits. This also stops two empty results from passing as equal.
        QCOMPARE(a.size(), 40);
        QCOMPARE(a, a.toLower());
        QCOMPARE(a == b, same);
    }

    // The first and the last 64 KiB after the size, as SHA-1 of the standard.
    void fingerprintOfLargeFileHashesBothEnds()
    {
        // i * 7 alone repeats every 256 bytes, so a block read 256 bytes off would look the same;
        // i / 251 breaks that period.
        QByteArray content(200003, '\0');
        for (qsizetype i = 0; i < content.size(); ++i)
            content[i] = char((i * 7 + i / 251) & 0xFF);
        const QString path = writeFile(m_dir, "large.bin", content);
        // 200003 is 0x30D43, stored with the low byte first. The last block starts at 134467, so
        // the two do not overlap.
        QByteArray expected("\x43\x0d\x03\0\0\0\0\0", 8);
        expected.append(content.left(65536)).append(content.right(65536));
        QCOMPARE(pk::imageio::fileFingerprint(path),
                 QCryptographicHash::hash(expected, QCryptographicHash::Sha1).toHex());
    }

    void fingerprintOfMissingFile()
    {
        QVERIFY(pk::imageio::fileFingerprint(m_dir.filePath("absent.jpg")).isEmpty());
        QVERIFY(pk::imageio::fileFingerprint(m_dir.path()).isEmpty());
    }
};

PK_TEST_CLASS(TestDecodeScaled)
#include "tst_decodescaled.moc"
