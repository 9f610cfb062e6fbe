// WebP RIFF container: chunk scanning within the RIFF size and the file,
// canvas sizes of VP8X, VP8 and VP8L, metadata reading, and the writer's new
// VP8X with the right flags, checked by Qt's decoder.
#include "imageio/containers.h"
#include "imageio/formats/webpcontainer.h"

#include "testmain.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImage>
#include <QTest>

using namespace pk::imageio::detail;

namespace {

// Builds the bytes by shifting, so the result is little-endian on any host: 1000 becomes E8 03 00
// 00.
QByteArray le32(quint32 v)
{
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char((v >> (8 * i)) & 0xFF);
    return b;
}

// The size field counts the data alone. Data of odd length gets a zero byte after it that the size
// leaves out, so "odd" is stored with size 3 but takes 4 bytes.
QByteArray riffChunk(const QByteArray &type, const QByteArray &data)
{
    QByteArray out = type + le32(quint32(data.size())) + data;
    if (data.size() % 2)
        out += '\0';
    return out;
}

QByteArray riff(const QByteArray &chunks)
{
    // The RIFF size covers the "WEBP" tag and the chunks, hence the 4, but not the 8 bytes of
    // "RIFF" and the size field itself.
    return "RIFF" + le32(quint32(chunks.size() + 4)) + "WEBP" + chunks;
}

// Both dimensions are odd and differ, so a swapped or rounded size is noticed. With alpha, the
// values run from 40 to 40 + 32 * 6 = 232, so each pixel is partly transparent.
QImage webpTestImage(bool alpha)
{
    QImage image(33, 21, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgba(x * 7, y * 11, 90, alpha ? 40 + x * 6 : 255));
    return image;
}

// Qt's writer switches to lossless coding at quality 100, which is how the tests obtain files with
// a VP8L chunk.
QByteArray qtWebp(bool alpha, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    webpTestImage(alpha).save(&buffer, "WEBP", quality);
    return bytes;
}

// Lists the top-level chunk types in file order, so a test can check both which chunks are there
// and how they are arranged.
QList<QByteArray> riffTypesOf(const QByteArray &file)
{
    QList<RiffChunk> chunks;
    scanWebpChunks(file, chunks);
    QList<QByteArray> types;
    for (const RiffChunk &c : chunks)
        types.append(c.type);
    return types;
}

// Returns the first chunk of the type without its header and padding, or an empty array if there
// is none.
QByteArray chunkData(const QByteArray &file, const QByteArray &type)
{
    QList<RiffChunk> chunks;
    scanWebpChunks(file, chunks);
    for (const RiffChunk &c : chunks)
        if (c.type == type)
            return file.mid(c.offset, c.length);
    return {};
}

// ARGB32 keeps the alpha channel, so comparing two results also covers transparency; the colour
// space is dropped because adding a profile would otherwise make equal pixels differ.
QImage decodedWebp(const QByteArray &file)
{
    QImage image = QImage::fromData(file, "WEBP").convertToFormat(QImage::Format_ARGB32);
    image.setColorSpace(QColorSpace());
    return image;
}

// A lossy key-frame header of the given size (enough for the size fields).
QByteArray vp8Header(int width, int height)
{
    // Three bytes of frame tag, whose lowest bit is clear for a key frame, and then the start code
    // 9D 01 2A. Width and height follow as 14-bit values; the 0x3F masks keep the two scaling bits
    // above them at zero.
    QByteArray d("\x10\x02\x00\x9D\x01\x2A", 6);
    d += char(width & 0xFF);
    d += char((width >> 8) & 0x3F);
    d += char(height & 0xFF);
    d += char((height >> 8) & 0x3F);
    return d;
}

QByteArray vp8lHeader(int width, int height, bool alpha)
{
    // Packs width - 1 into bits 0 to 13, height - 1 into bits 14 to 27 and the alpha flag into bit
    // 28. A width of 16384 is stored as 0x3FFF, the largest value that fits.
    const quint32 b = quint32(width - 1) | (quint32(height - 1) << 14) | (alpha ? 1u << 28 : 0u);
    return QByteArray(1, char(0x2F)) + le32(b);
}

} // namespace

class WebpContainerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void canvasSizes_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QSize>("size");
        // The payload has a flags byte, three reserved bytes and then width - 1 and height - 1 as
        // 24-bit little-endian numbers. Setting the lowest and highest width bytes shows that all
        // three are put together.
        QByteArray vp8x(10, '\0');
        vp8x[4] = char(0x1F); // width - 1 = 0x03001F
        vp8x[6] = char(0x03);
        vp8x[7] = char(0x0F); // height - 1 = 0x0F
        // The image chunk claims 7 x 7, so the expected size can only come from VP8X, which takes
        // precedence.
        QTest::newRow("VP8X") << riff(riffChunk("VP8X", vp8x) + riffChunk("VP8 ", vp8Header(7, 7)))
                              << QSize(0x030020, 0x10);
        QTest::newRow("VP8 key frame") << riff(riffChunk("VP8 ", vp8Header(1000, 700))) << QSize(1000, 700);
        QTest::newRow("VP8L") << riff(riffChunk("VP8L", vp8lHeader(16384, 3, false))) << QSize(16384, 3);
        // A payload that cannot be understood leaves the size at 0 x 0, while the container is
        // still recognised as WebP.
        QTest::newRow("VP8 without start code") << riff(riffChunk("VP8 ", QByteArray(10, '\1')))
                                                << QSize(0, 0);
        QTest::newRow("VP8L without signature") << riff(riffChunk("VP8L", QByteArray(5, '\1')))
                                                << QSize(0, 0);
        QTest::newRow("Qt lossy file") << qtWebp(false, 80) << QSize(33, 21);
        QTest::newRow("Qt file with alpha") << qtWebp(true, 80) << QSize(33, 21);
        QTest::newRow("Qt lossless file") << qtWebp(true, 100) << QSize(33, 21);
    }

    void canvasSizes()
    {
        QFETCH(QByteArray, file);
        QFETCH(QSize, size);
        ContainerMetadata md;
        sniffContainer(file, md);
        QCOMPARE(md.kind, int(ContainerMetadata::Webp));
        QCOMPARE(QSize(int(md.width), int(md.height)), size);
    }

    void scanner_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("chunks");
        // The VP8 chunk takes 8 + 10 = 18 bytes. The EXIF chunk takes 8 + 3 and one byte of
        // padding, 12 in all.
        const QByteArray two = riffChunk("VP8 ", vp8Header(4, 4)) + riffChunk("EXIF", "odd");
        QTest::newRow("two chunks, odd one padded") << riff(two) << true << 2;
        QTest::newRow("RIFF size beyond the file is read to the file's end")
            << "RIFF" + le32(1000000) + "WEBP" + two << true << 2;
        // 4 + 18 covers the "WEBP" tag and the first chunk, so the EXIF chunk lies outside the
        // RIFF container and must not be listed.
        QTest::newRow("RIFF size shorter than the file stops early")
            << "RIFF" + le32(4 + 18) + "WEBP" + two << true << 1;
        // An oversized RIFF size is tolerated, but an oversized chunk is an error: it announces
        // 5000 bytes and only 4 follow.
        QTest::newRow("chunk size past the end") << riff(QByteArray("VP8 ") + le32(5000) + "abcd")
                                                 << false << 0;
        QTest::newRow("tiny RIFF has no chunks") << "RIFF" + le32(4) + "WEBP" << true << 0;
        QTest::newRow("not WEBP") << "RIFF" + le32(4) + "WAVE" << false << 0;
    }

    void scanner()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, ok);
        QFETCH(int, chunks);
        QList<RiffChunk> list;
        QCOMPARE(scanWebpChunks(file, list), ok);
        QCOMPARE(list.size(), chunks);
    }

    void readerTakesFirstBlocks()
    {
        // The profile comes after the image here, so the reader may not depend on the usual order.
        // Each of EXIF and XMP appears twice to show that the later one does not overwrite the
        // first.
        const QByteArray file = riff(riffChunk("VP8 ", vp8Header(4, 4)) + riffChunk("ICCP", "profile")
                                     + riffChunk("EXIF", QByteArray("Exif\0\0TIFF", 10))
                                     + riffChunk("XMP ", "<x/>") + riffChunk("EXIF", "SECOND")
                                     + riffChunk("XMP ", "<second/>"));
        ContainerMetadata md;
        readWebpMetadata(file, md);
        QCOMPARE(md.icc, QByteArray("profile"));
        // The six bytes "Exif\0\0" that some files put before the TIFF data are stripped, leaving
        // the last 4 of the 10 bytes.
        QCOMPARE(md.exif.toByteArray(), QByteArray("TIFF"));
        QCOMPARE(md.xmp, QByteArray("<x/>"));
    }

    void writerBuildsVp8x_data()
    {
        QTest::addColumn<bool>("alpha");
        QTest::addColumn<int>("quality");
        QTest::addColumn<bool>("withIcc");
        QTest::addColumn<bool>("withExif");
        QTest::addColumn<bool>("withXmp");
        // The expected first byte of VP8X is the sum of 0x20 for a profile, 0x10 for alpha, 0x08
        // for EXIF and 0x04 for XMP. Everything except alpha gives 0x2C.
        QTest::addColumn<int>("flags");
        // The order matters as well: VP8X comes first, the profile precedes the image data, and
        // EXIF and XMP follow it.
        QTest::addColumn<QList<QByteArray>>("types");
        QTest::newRow("lossy file with a new profile")
            << false << 80 << true << false << false << 0x20
            << QList<QByteArray>{"VP8X", "ICCP", "VP8 "};
        QTest::newRow("lossy file with everything")
            << false << 80 << true << true << true << 0x2C
            << QList<QByteArray>{"VP8X", "ICCP", "VP8 ", "EXIF", "XMP "};
        QTest::newRow("alpha keeps its flag and ALPH chunk")
            << true << 80 << false << true << false << 0x18
            << QList<QByteArray>{"VP8X", "ALPH", "VP8 ", "EXIF"};
        // A lossless image holds its transparency inside VP8L, so there is no ALPH chunk, yet the
        // alpha flag must be set.
        QTest::newRow("lossless file with alpha and XMP")
            << true << 100 << false << false << true << 0x14
            << QList<QByteArray>{"VP8X", "VP8L", "XMP "};
    }

    void writerBuildsVp8x()
    {
        QFETCH(bool, alpha);
        QFETCH(int, quality);
        QFETCH(bool, withIcc);
        QFETCH(bool, withExif);
        QFETCH(bool, withXmp);
        QFETCH(int, flags);
        QFETCH(QList<QByteArray>, types);
        const QByteArray input = qtWebp(alpha, quality);
        const QByteArray icc = withIcc ? QColorSpace(QColorSpace::AdobeRgb).iccProfile() : QByteArray();
        // Eleven bytes, an odd number, so the writer has to add padding; the comparison further
        // down shows that the padding does not come back as data.
        const QByteArray exif = withExif ? QByteArray("II*\0\x08\0\0\0\0\0\0", 11) : QByteArray();
        const QByteArray xmp = withXmp ? QByteArray("<x:xmpmeta/>") : QByteArray();
        QByteArray out;
        QVERIFY(writeWebpMetadata(input, exif, xmp, icc, out));
        // This has to pass before the VP8X payload is indexed below, since chunkData returns an
        // empty array for a chunk that is not there.
        QCOMPARE(riffTypesOf(out), types);
        const QByteArray vp8x = chunkData(out, "VP8X");
        QCOMPARE(int(uchar(vp8x[0])), flags);
        QCOMPARE(vp8x.mid(4).toHex(), QByteArray("200000140000")); // 32 and 20, i.e. 33 x 21
        // The RIFF size must describe the finished file, including chunk headers and padding, less
        // its own first 8 bytes.
        QCOMPARE(out.mid(4, 4), le32(quint32(out.size() - 8)));
        ContainerMetadata md;
        readWebpMetadata(out, md);
        QCOMPARE(md.icc, icc);
        QCOMPARE(md.exif.toByteArray(), exif);
        QCOMPARE(md.xmp, xmp);
        QCOMPARE(decodedWebp(out), decodedWebp(input));
    }

    void nothingToWriteReturnsTheInput()
    {
        const QByteArray input = qtWebp(false, 80);
        QByteArray out;
        // With no block to add, the simple file is not turned into an extended one with a VP8X
        // chunk; the bytes come back unchanged.
        QVERIFY(writeWebpMetadata(input, {}, {}, {}, out));
        QCOMPARE(out, input);
    }

    void incompleteOrAnimatedFilesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("file");
        QByteArray vp8x(10, '\0');
        vp8x[0] = char(0x02); // animation
        // The only VP8 chunk is nested in the data of ANMF. A scan of the top level does not meet
        // it, so the file counts as having no still image.
        QTest::newRow("animation without a still image")
            << riff(riffChunk("VP8X", vp8x) + riffChunk("ANIM", QByteArray(6, '\0'))
                    + riffChunk("ANMF", QByteArray(16, '\0') + riffChunk("VP8 ", vp8Header(1, 1))));
        QTest::newRow("no image chunk") << riff(riffChunk("EXIF", "x"));
        // The header is well formed, but VP8X stores width - 1, which has no value for a width of
        // zero.
        QTest::newRow("zero width") << riff(riffChunk("VP8 ", vp8Header(0, 5)));
        QTest::newRow("truncated chunk") << riff(QByteArray("VP8 ") + le32(5000) + "abcd");
        QTest::newRow("not RIFF") << QByteArray("GIF89a-not-a-webp");
    }

    void incompleteOrAnimatedFilesAreRefused()
    {
        QFETCH(QByteArray, file);
        QByteArray out("untouched");
        QString message;
        // Passes an EXIF block so that there is something to write; an empty request could be
        // answered with the input as it is.
        QVERIFY(!writeWebpMetadata(file, QByteArray("EXIF"), {}, {}, out, &message));
        QCOMPARE(message, QStringLiteral("The file is not a complete WebP image."));
        QCOMPARE(out, QByteArray("untouched"));
    }

    void everyTruncationReadsSafely()
    {
        const QByteArray full = riff(riffChunk("VP8X", QByteArray(10, '\0')) + riffChunk("ICCP", "icc")
                                     + riffChunk("VP8 ", vp8Header(4, 4)) + riffChunk("EXIF", "Exif\0\0T")
                                     + riffChunk("XMP ", "<x/>"));
        // Covers each proper prefix, starting with the empty one, so the cut falls in every
        // header, size field, payload and padding byte once.
        for (qsizetype n = 0; n < full.size(); ++n) {
            // Copies the prefix into a buffer of its own. A view of the full array would have the
            // missing bytes right behind it, and reading too far would go unnoticed.
            const QByteArray cut(full.constData(), n);
            ContainerMetadata md;
            sniffContainer(cut, md);
            // The EXIF block is a view of the input, so its end may not lie beyond the cut. A null
            // view means that no block was found.
            QVERIFY(md.exif.isNull() || md.exif.data() + md.exif.size() <= cut.constData() + n);
        }
    }
};

PK_TEST_CLASS(WebpContainerTest)
#include "tst_webpcontainer.moc"
