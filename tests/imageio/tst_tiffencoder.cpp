// The TIFF writer: the LZW code stream bit for bit, the file layout and its
// tags, the predictor, refusals, and the files read back by Qt's reader and
// by libtiff (when its tools are installed) to the very same samples.
#include "imageio/formats/tiffencoder.h"

#include "testmain.h"
#include "tst_encodefixtures.h"

#include <QBuffer>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>

using namespace pk::imageio::detail;

namespace {

// A TIFF LZW reader (codes widened one code early) that also reports the
// next free code each time a Clear code arrives after the first one.
QByteArray lzwDecode(const QByteArray &stream, QList<int> *clearsAt = nullptr, bool *ok = nullptr)
{
    // The index in the table is the code. Two empty placeholders fill 256 and 257, the Clear and
    // End codes, so the first string learned gets 258.
    QList<QByteArray> table;
    const auto reset = [&table] {
        table.clear();
        for (int i = 0; i < 256; ++i)
            table.append(QByteArray(1, char(i)));
        table.append(QByteArray());
        table.append(QByteArray());
    };
    reset();
    QByteArray out;
    int width = 9;
    qint64 bitPos = 0;
    const qint64 totalBits = qint64(stream.size()) * 8;
    QByteArray previous;
    bool havePrevious = false;
    bool first = true;
    // Stays false until an End code is met. A stream that runs out of bits or holds an impossible
    // code returns what was decoded so far, with ok still false.
    if (ok)
        *ok = false;
    while (bitPos + width <= totalBits) {
        int code = 0;
        // Codes are packed with the highest bit first and may straddle bytes, so they are
        // collected bit by bit.
        for (int i = 0; i < width; ++i, ++bitPos)
            code = (code << 1) | ((uchar(stream[bitPos / 8]) >> (7 - bitPos % 8)) & 1);
        if (code == 256) {
            // The table size is the next free code, and it has to be noted before reset() shrinks
            // the table to 258. The Clear that opens the stream is left out, as it says nothing
            // about when the writer's table filled up.
            if (!first && clearsAt)
                clearsAt->append(int(table.size()));
            first = false;
            reset();
            width = 9;
            // After a Clear the next code has no predecessor, so it is output without adding a
            // string.
            havePrevious = false;
            continue;
        }
        if (code == 257) {
            if (ok)
                *ok = true;
            return out;
        }
        QByteArray entry;
        // The second branch covers a code the writer has only just made, which the reader doesn't
        // have yet. It must be the previous string plus its own first byte. In ABABABA, code 260
        // arrives while the table ends at 259; with AB as the previous string it means ABA.
        if (code < table.size() && (code < 256 || code > 257))
            entry = table[code];
        else if (code == table.size() && havePrevious)
            entry = previous + previous.left(1);
        else
            return out;
        out += entry;
        // The reader learns a string one code later than the writer, since its last byte is the
        // first byte of the following entry.
        if (havePrevious)
            table.append(previous + entry.left(1));
        previous = entry;
        havePrevious = true;
        // Codes widen one entry early: with 511 entries the next code is read at 10 bits, although
        // 511 itself would still fit in 9. Twelve bits is the limit, so the writer has to send
        // Clear before the codes run out.
        if (table.size() >= (1 << width) - 1 && width < 12)
            ++width;
    }
    return out;
}

QByteArray variedBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 seed = 99u;
    for (int i = 0; i < size; ++i) {
        // The seed wraps in unsigned arithmetic, which is well defined, so the bytes are the same
        // on every platform.
        seed = seed * 1103515245u + 12345u;
        // Each byte takes one of 24 values, shifted by 0 to 6 in blocks of 512. Strings repeat
        // enough to compress, yet new ones keep appearing and fill the table.
        bytes[i] = char((seed >> 16) % 24 + (i / 512) % 7);
    }
    return bytes;
}

// The samples of a strip, decompressed.
QByteArray stripSamples(const QByteArray &file, const pk::test::TiffTags &tags, int strip)
{
    const QByteArray data = file.mid(tags.value(273, strip), tags.value(279, strip));
    // Undoes the compression but not the predictor, so compressed strips come back as differences.
    // predictorDifferences relies on this.
    switch (tags.value(259)) {
    case 5:
        return lzwDecode(data);
    case 8: {
        QByteArray prefixed(4, '\0');
        // qUncompress expects the unpacked size as four big-endian bytes before the zlib data,
        // which a TIFF strip doesn't have. 16 MiB is more than any strip in these tests unpacks
        // to.
        qToBigEndian<quint32>(quint32(1 << 24), prefixed.data());
        return qUncompress(prefixed + data);
    }
    default:
        return data;
    }
}

} // namespace

// The encoder is checked from the inside out: exact LZW codes first, then round trips through
// lzwDecode above, then tags and strips of whole files, and finally the pixels as other readers
// see them. An error in an early test usually explains failures in the later ones.
class TiffEncoderTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void lzwCodeStream_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("expected");
        // Codes 256 and 257 at 9 bits each make 18 bits, filled up with zeros to three bytes. Even
        // an empty stream therefore opens with Clear and closes with End.
        QTest::newRow("empty input is Clear and End") << QByteArray() << QByteArray::fromHex("804040");
        QTest::newRow("one byte") << QByteArray("A") << QByteArray::fromHex("80106020");
        // The codes are 256, 65, 66, 258, 260, 257. Here 258 is AB, and 260 is ABA, used as soon
        // as it is made. The 54 bits are padded to seven bytes.
        QTest::newRow("repeated pair reuses strings") << QByteArray("ABABABA")
                                                      << QByteArray::fromHex("80104850282404");
    }

    void lzwCodeStream()
    {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, expected);
        QCOMPARE(lzwEncode(input).toHex(), expected.toHex());
    }

    void lzwRoundTrips_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::newRow("widths 9 to 12 and resets") << variedBytes(200000);
        // In a run each code names the string made just before it, so after every Clear the
        // decoder keeps meeting codes it doesn't know yet.
        QTest::newRow("one long run") << QByteArray(100000, 'x');
        // Strings hardly ever repeat in these bytes, so codes of 9 to 12 bits mostly stand for
        // single bytes and the output is longer than the input. An output buffer sized by the
        // input would be too small.
        QTest::newRow("incompressible bytes grow the stream") << [] {
            QByteArray b(300000, Qt::Uninitialized);
            quint32 seed = 7u;
            for (char &c : b) {
                seed ^= seed << 13, seed ^= seed >> 17, seed ^= seed << 5;
                c = char(seed >> 24);
            }
            return b;
        }();
        QTest::newRow("every byte value") << [] {
            QByteArray b;
            // 7 and 256 share no factor, so every 256 steps go through all byte values once. The
            // sequence then repeats, 16 times in total.
            for (int i = 0; i < 4096; ++i)
                b.append(char(i * 7 % 256));
            return b;
        }();
    }

    void lzwRoundTrips()
    {
        QFETCH(QByteArray, input);
        bool ok = false;
        const QByteArray decoded = lzwDecode(lzwEncode(input), nullptr, &ok);
        // Shows that the stream ended with an End code. Matching bytes alone would not reveal that
        // it was left out.
        QVERIFY(ok);
        QCOMPARE(decoded.size(), input.size());
        QVERIFY(decoded == input);
    }

    void lzwClearsAfterLastCode()
    {
        // The reader has made codes up to 4092 when the writer, having made
        // 4093, sends Clear; the codes after it are read at 9 bits again.
        QList<int> clears;
        bool ok = false;
        const QByteArray input = variedBytes(200000);
        QCOMPARE(lzwDecode(lzwEncode(input), &clears, &ok), input);
        QVERIFY(ok);
        // Without this the loop below could pass on an empty list. Two later Clears also show that
        // the table is refilled correctly after a reset.
        QVERIFY(clears.size() >= 2);
        for (int next : clears)
            QCOMPARE(next, 4093);
    }

    void smallestFileLayout()
    {
        QImage image(1, 1, QImage::Format_RGB888);
        image.scanLine(0)[0] = 1;
        image.scanLine(0)[1] = 2;
        image.scanLine(0)[2] = 3;
        const QByteArray file = encodeTiff(image, QStringLiteral("none"), {}, {}, {});
        // The directory offset is 12 because the strip comes first: 8 header bytes, 3 sample bytes
        // and one zero that brings the directory to an even offset.
        QCOMPARE(file.left(12).toHex(), QByteArray("49492a000c000000010203") + "00");
        const pk::test::TiffTags tags = pk::test::readTiffTags(file);
        QVERIFY(tags.valid);
        QCOMPARE(tags.firstOffset, 12);
        // The tags must be in ascending order. Predictor (317) is not among them because nothing
        // is compressed.
        QCOMPARE(tags.order, (QList<int>{256, 257, 258, 259, 262, 273, 274, 277, 278, 279, 284}));
        QCOMPARE(file.size(), 12 + 2 + 11 * 12 + 4 + 6); // BitsPerSample's 6 bytes out of line
        QCOMPARE(tags.value(273), 8u);
        // The byte count is that of the samples alone; the padding byte after them is not
        // included.
        QCOMPARE(tags.value(279), 3u);
    }

    void refusals_data()
    {
        // No row combines a bad image with a bad compression name, so the order of the two checks
        // is left open.
        QTest::addColumn<QImage>("image");
        QTest::addColumn<QString>("compression");
        QTest::addColumn<QString>("message");
        const QString format = QStringLiteral("Unsupported pixel format for TIFF.");
        const QImage rgb(4, 4, QImage::Format_RGB888);
        QTest::newRow("null image") << QImage() << "none" << format;
        QTest::newRow("RGB32 image") << QImage(4, 4, QImage::Format_RGB32) << "none" << format;
        QTest::newRow("grey image") << QImage(4, 4, QImage::Format_Grayscale8) << "lzw" << format;
        QTest::newRow("compression names are case-sensitive")
            << rgb << "LZW" << "Unknown TIFF compression \"LZW\".";
        QTest::newRow("empty compression name") << rgb << "" << "Unknown TIFF compression \"\".";
        QTest::newRow("unknown compression") << rgb << "jpeg" << "Unknown TIFF compression \"jpeg\".";
    }

    void refusals()
    {
        QFETCH(QImage, image);
        QFETCH(QString, compression);
        QFETCH(QString, message);
        QString error;
        QVERIFY(encodeTiff(image, compression, {}, {}, {}, &error).isEmpty());
        QCOMPARE(error, message);
        // The error pointer is optional, and a refusal without one must still return an empty
        // array.
        QVERIFY(encodeTiff(image, compression, {}, {}, {}, nullptr).isEmpty());
    }

    void deflateAndZipAreOneCompression()
    {
        const QImage image = pk::test::encodeTestImage(37, 11, false);
        const QByteArray zip = encodeTiff(image, QStringLiteral("zip"), {}, {}, {});
        QVERIFY(!zip.isEmpty());
        // Compares the whole files, so the two names may not differ in any tag or in the
        // compressed data.
        QCOMPARE(encodeTiff(image, QStringLiteral("deflate"), {}, {}, {}), zip);
        QCOMPARE(pk::test::readTiffTags(zip).value(259), 8u);
    }

    void stripLayout_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("deep");
        QTest::addColumn<QString>("compression");
        QTest::addColumn<int>("rowsPerStrip");
        QTest::newRow("short image is one strip") << 10 << 5 << false << "none" << 5;
        // A strip takes as many whole rows as fit in 262144 bytes. A row of 1000 pixels is 3000
        // bytes, so 87 rows make 261000 and an 88th would go over. At 16 bits a row is 6000 bytes
        // and 43 rows fit.
        QTest::newRow("8-bit strips hold 256 KiB") << 1000 << 300 << false << "lzw" << 87;
        QTest::newRow("16-bit strips hold 256 KiB") << 1000 << 300 << true << "zip" << 43;
        // One row is 600000 bytes, more than the limit. A strip still holds at least one row, or
        // the rows per strip would come out as 0.
        QTest::newRow("over-wide 16-bit rows get a strip each") << 100000 << 3 << true << "none" << 1;
        QTest::newRow("odd strips are padded") << 3 << 40 << false << "lzw" << 40;
        QTest::newRow("odd uncompressed strips") << 1 << 300 << false << "none" << 300;
    }

    void stripLayout()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(bool, deep);
        QFETCH(QString, compression);
        QFETCH(int, rowsPerStrip);
        const QImage image = pk::test::encodeTestImage(width, height, deep);
        const QByteArray file = encodeTiff(image, compression, {}, {}, {});
        const pk::test::TiffTags tags = pk::test::readTiffTags(file);
        QVERIFY(tags.valid);
        QCOMPARE(tags.value(278), quint32(rowsPerStrip));
        // Rounds up so that a short last strip counts: 300 rows at 87 per strip give 386 / 87 = 4
        // strips.
        const int strips = (height + rowsPerStrip - 1) / rowsPerStrip;
        QCOMPARE(tags.values.value(273).size(), strips);
        QCOMPARE(tags.values.value(279).size(), strips);
        QCOMPARE(tags.value(258, 2), deep ? 16u : 8u);
        // The predictor tag must be present exactly when the data is compressed, since readers
        // undo the differencing on the strength of it.
        QCOMPARE(tags.values.contains(317), compression != QLatin1StringView("none"));
        qint64 at = 8;
        // Strips lie one after another from offset 8, each starting at an even offset. A count of
        // 3 moves the position from 8 to 12 and leaves the zero byte at 11.
        for (int s = 0; s < strips; ++s) {
            QCOMPARE(qint64(tags.value(273, s)), at);
            const quint32 count = tags.value(279, s);
            at += count + (count & 1);
            if (count & 1)
                QCOMPARE(file.at(qsizetype(at - 1)), '\0');
        }
        QCOMPARE(tags.firstOffset, at);
        const qint64 rowBytes = qint64(width) * (deep ? 6 : 3);
        // The last strip holds just the rows that remain, 300 - 3 * 87 = 39 in the 8-bit case, and
        // is not filled up to the full height.
        const int lastRows = height - (strips - 1) * rowsPerStrip;
        QCOMPARE(stripSamples(file, tags, strips - 1).size(), lastRows * rowBytes);
    }

    void predictorDifferences_data()
    {
        QTest::addColumn<bool>("deep");
        QTest::addColumn<QString>("compression");
        QTest::newRow("8-bit LZW") << false << "lzw";
        QTest::newRow("8-bit Deflate") << false << "deflate";
        QTest::newRow("16-bit LZW") << true << "lzw";
        QTest::newRow("16-bit Deflate") << true << "zip";
    }

    void predictorDifferences()
    {
        QFETCH(bool, deep);
        QFETCH(QString, compression);
        // A row of equal pixels becomes its first pixel followed by zeros;
        // a second row rising by one a pixel becomes ones (or 0xFFFF... for
        // the falling blue).
        QImage image(5, 2, deep ? QImage::Format_RGBX64 : QImage::Format_RGB888);
        for (int x = 0; x < 5; ++x) {
            if (deep) {
                quint16 *p0 = reinterpret_cast<quint16 *>(image.scanLine(0)) + 4 * x;
                quint16 *p1 = reinterpret_cast<quint16 *>(image.scanLine(1)) + 4 * x;
                // RGBX64 has four 16-bit values per pixel. The fourth is not a colour sample and
                // must not turn up in the file, so it has no counterpart in the expected bytes.
                p0[0] = 1000, p0[1] = 2000, p0[2] = 65535, p0[3] = 65535;
                p1[0] = quint16(100 + x), p1[1] = 7, p1[2] = quint16(50 - x), p1[3] = 65535;
            } else {
                uchar *p0 = image.scanLine(0) + 3 * x;
                uchar *p1 = image.scanLine(1) + 3 * x;
                p0[0] = 10, p0[1] = 20, p0[2] = 255;
                p1[0] = uchar(100 + x), p1[1] = 7, p1[2] = uchar(50 - x);
            }
        }
        const QByteArray file = encodeTiff(image, compression, {}, {}, {});
        const pk::test::TiffTags tags = pk::test::readTiffTags(file);
        QCOMPARE(tags.value(317), 2u);
        // Two short rows fit in one strip, so strip 0 holds the whole image.
        const QByteArray samples = stripSamples(file, tags, 0);
        QByteArray expected;
        const auto put = [&](int v) {
            if (deep) {
                // Low byte first, as in the file. The differences are taken between whole 16-bit
                // samples, so a borrow passes from the low byte into the high one.
                expected.append(char(v & 0xFF));
                expected.append(char((v >> 8) & 0xFF));
            } else {
                expected.append(char(v & 0xFF));
            }
        };
        const int mask = deep ? 0xFFFF : 0xFF;
        deep ? (put(1000), put(2000), put(65535)) : (put(10), put(20), put(255));
        for (int x = 1; x < 5; ++x)
            put(0), put(0), put(0);
        // Differencing starts afresh in each row: the second row opens with its own pixel values
        // and not with the distance from the row above.
        put(100), put(7), put(50);
        for (int x = 1; x < 5; ++x)
            put(1), put(0), put(-1 & mask);
        QCOMPARE(samples.toHex(), expected.toHex());
    }

    // The caller's directories are merged with the tags the encoder derives from the image. Tags
    // that describe the stored pixels follow the image, because a wrong width or predictor from
    // the caller would make the file unreadable; other tags pass through.
    void callerTagsKeptAndImageTagsWin()
    {
        ExifDirectories dirs;
        dirs.ifd0.setAscii(305, QStringLiteral("Pelkamor Orlenta"));
        dirs.ifd0.setShort(274, 6);
        dirs.ifd0.setLong(256, 9999);
        dirs.ifd0.setShort(317, 2);
        dirs.exif.setRational(33434, 0.004);
        dirs.gps.setBytes(0, 1, QByteArray::fromHex("02030000"));
        const QByteArray icc("profile bytes of some length");
        const QByteArray xmp("<x:xmpmeta/>");
        const QImage image = pk::test::encodeTestImage(6, 4, false);
        const QByteArray file = encodeTiff(image, QStringLiteral("none"), dirs, icc, xmp);
        const pk::test::TiffTags tags = pk::test::readTiffTags(file);
        QCOMPARE(tags.texts.value(305), QStringLiteral("Pelkamor Orlenta"));
        // The orientation comes back as 1 although the caller set 6.
        QCOMPARE(tags.value(274), 1u);
        QCOMPARE(tags.value(256), 6u);
        QVERIFY(!tags.values.contains(317)); // no predictor without compression
        QCOMPARE(tags.bytes.value(34675), icc);
        QCOMPARE(tags.bytes.value(700), xmp);
        QVERIFY(tags.values.contains(34665));
        QVERIFY(tags.values.contains(34853));
        const pk::test::TiffTags exif = pk::test::readTiffTags(file, tags.value(34665));
        // The EXIF directory holds exactly the caller's one tag, so the image's own tags went into
        // the main directory alone.
        QCOMPARE(exif.order, QList<int>{33434});
        const pk::test::TiffTags gps = pk::test::readTiffTags(file, tags.value(34853));
        QCOMPARE(gps.bytes.value(0).toHex(), QByteArray("02030000"));
    }

    void qtReadsSamePixels_data()
    {
        QTest::addColumn<bool>("deep");
        QTest::addColumn<QString>("compression");
        for (const char *c : {"none", "lzw", "deflate"}) {
            QTest::newRow(qPrintable(QStringLiteral("8-bit %1").arg(QLatin1StringView(c)))) << false << c;
            QTest::newRow(qPrintable(QStringLiteral("16-bit %1").arg(QLatin1StringView(c)))) << true << c;
        }
    }

    void qtReadsSamePixels()
    {
        QFETCH(bool, deep);
        QFETCH(QString, compression);
        // At 8 bits 290 rows fit in a strip, so the 257 rows are one strip. At 16 bits 145 fit,
        // which gives two and makes the reader join them.
        const QImage image = pk::test::encodeTestImage(301, 257, deep);
        QByteArray file = encodeTiff(image, compression, {}, {}, {});
        // The buffer reads from this array without owning it, so the array has to outlive the
        // reader.
        QBuffer buffer(&file);
        QImageReader reader(&buffer, "tiff");
        QImage read = reader.read();
        QVERIFY2(!read.isNull(), qPrintable(reader.errorString()));
        // Comparing images also compares their formats, and the reader may choose a different one
        // for the same samples.
        read = read.convertToFormat(image.format());
        QCOMPARE(read.size(), image.size());
        QVERIFY(read == image);
    }

    void libtiffReadsSamePixels_data() { qtReadsSamePixels_data(); }

    void libtiffReadsSamePixels()
    {
        QFETCH(bool, deep);
        QFETCH(QString, compression);
        // The tools are optional on a test machine, so their absence skips the test and does not
        // fail it.
        if (pk::test::libtiffTool("tiffcp").isEmpty())
            QSKIP("libtiff's tools (Debian package libtiff-tools) are not installed");
        QTemporaryDir dir;
        const QString in = dir.filePath(QStringLiteral("in.tif"));
        const QString out = dir.filePath(QStringLiteral("out.tif"));
        // Varied enough for LZW to reset its table several times per strip.
        const QImage image = pk::test::encodeTestImage(997, 211, deep);
        const QByteArray file = encodeTiff(image, compression, {}, {}, {});
        QFile f(in);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(file) == file.size());
        // Closing writes out buffered data, so the tool started below finds the complete file.
        f.close();
        QByteArray errors;
        // tiffcp rewrites the file without compression, so libtiff does the LZW or Deflate
        // decoding and undoes the predictor. The result needs just a plain pixel reader, and none
        // of the encoder's own code takes part in the check.
        QVERIFY2(pk::test::runLibtiffTool("tiffcp", {QStringLiteral("-c"), QStringLiteral("none"), in, out},
                                          nullptr, &errors),
                 errors.constData());
        QFile o(out);
        QVERIFY(o.open(QIODevice::ReadOnly));
        const QImage read = pk::test::uncompressedTiffPixels(o.readAll());
        QVERIFY(!read.isNull());
        QVERIFY(read == image);
    }
};

PK_TEST_CLASS(TiffEncoderTest)
#include "tst_tiffencoder.moc"
