// PNG chunks: CRCs, scanning, reading size, profile, EXIF and XMP (plain and
// compressed), and the writer's replacement, ordering and dropping rules,
// with Qt's decoder checking that every written file keeps its pixels.
#include "imageio/containers.h"
#include "imageio/formats/pngchunks.h"

#include "testmain.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImage>
#include <QTest>

using namespace pk::imageio::detail;

namespace {

// Builds PNG files in memory, either from Qt's encoder with extra chunks spliced in or by hand
// from the signature and single chunks, and passes them to the scanner, the reader and the writer.
// What the writer produces is taken apart again with the same scanner, so a scanner fault can show
// up in the writer's tests too. Qt's decoder serves as the independent judge of the pixels. The
// signature is the only thing the tests share, and it is constant, so they can run in any order.
const QByteArray kSignature("\x89PNG\r\n\x1a\n", 8);

// pngChunk over a built QByteArray (string-builder expressions included).
QByteArray chunk(const QByteArray &type, const QByteArray &data)
{
    return pngChunk(type, data);
}

QImage pngTestImage()
{
    QImage image(40, 30, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgba(x * 6, y * 8, 128, 100 + x));
    return image;
}

QByteArray qtPng()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    pngTestImage().save(&buffer, "PNG");
    return bytes;
}

QList<PngChunk> chunksOf(const QByteArray &file)
{
    QList<PngChunk> chunks;
    // The result is ignored: for a damaged file the list holds the chunks read before the fault.
    scanPngChunks(file, chunks);
    return chunks;
}

QList<QByteArray> chunkTypesOf(const QByteArray &file)
{
    QList<QByteArray> types;
    for (const PngChunk &c : chunksOf(file))
        types.append(c.type);
    return types;
}

QByteArray dataOf(const QByteArray &file, const PngChunk &c)
{
    // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC. The offset points at
    // the length, so the data starts 8 bytes on.
    return file.mid(c.offset + 8, c.length);
}

// Qt's PNG with `extra` chunks inserted right after IHDR (and `tail` after IEND).
QByteArray pngWith(const QByteArray &extra, const QByteArray &tail = {})
{
    const QByteArray base = qtPng();
    const QList<PngChunk> chunks = chunksOf(base);
    // The 12 covers length, type and CRC. IHDR starts at 8 behind the signature and holds 13
    // bytes, so the extra chunks go in at 8 + 13 + 12 = 33.
    const qint64 afterIhdr = chunks[0].offset + chunks[0].length + 12;
    const PngChunk &iend = chunks.last();
    return base.left(afterIhdr) + extra + base.mid(afterIhdr, iend.offset + 12 - afterIhdr) + tail;
}

// The iTXt fields in order are the keyword with its zero, the compression flag and method, the
// language and an empty translated keyword, each ended by a zero, then the text. The lengths are
// given because a literal would otherwise end at its first zero byte.
QByteArray xmpText(const QByteArray &packet, bool compressed)
{
    QByteArray data("XML:com.adobe.xmp\0", 18);
    data += compressed ? QByteArray("\x01\x00", 2) : QByteArray("\x00\x00", 2);
    data += QByteArray("en\0\0", 4);
    // qCompress puts a 4-byte length before the zlib stream; PNG wants the bare stream, so those
    // bytes are cut off here and wherever a compressed chunk is built.
    data += compressed ? qCompress(packet).mid(4) : packet;
    return chunk("iTXt", data);
}

QImage decodedPng(const QByteArray &file)
{
    QImage image = QImage::fromData(file, "PNG").convertToFormat(QImage::Format_ARGB32);
    // The tests change or remove the profile, so the colour space is cleared to leave only pixel
    // values to compare. This drops the tag and converts nothing.
    image.setColorSpace(QColorSpace());
    return image;
}

bool crcsValid(const QByteArray &file)
{
    for (const PngChunk &c : chunksOf(file)) {
        // The CRC covers type and data but not the length field, hence the start at offset + 4 and
        // the 4 extra bytes.
        const QByteArray typeAndData = file.mid(c.offset + 4, c.length + 4);
        const QByteArray stored = file.mid(c.offset + 8 + c.length, 4);
        const quint32 crc = crc32(typeAndData);
        // number() drops leading zeros, so a CRC of 0xab12 is padded to 0000ab12 to give four
        // big-endian bytes like the stored ones.
        const QByteArray expected = QByteArray::fromHex(QByteArray::number(crc, 16).rightJustified(8, '0'));
        if (stored != expected)
            return false;
    }
    return true;
}

} // namespace

class PngChunksTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void crcOfKnownChunks_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<quint32>("crc");
        QTest::newRow("IEND") << QByteArray("IEND") << 0xAE426082u;
        QTest::newRow("check string 123456789") << QByteArray("123456789") << 0xCBF43926u;
        QTest::newRow("nothing") << QByteArray() << 0u;
    }

    void crcOfKnownChunks()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(quint32, crc);
        QCOMPARE(crc32(bytes), crc);
        // An empty chunk is 12 bytes: length 0, the letters 49454e44 and the CRC of the first row.
        QCOMPARE(chunk("IEND", {}).toHex(), QByteArray("0000000049454e44ae426082"));
    }

    void scanner_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("chunks");
        const QByteArray ihdr = chunk("IHDR", QByteArray(13, '\1'));
        const QByteArray iend = chunk("IEND", {});
        QTest::newRow("IHDR and IEND") << kSignature + ihdr + iend << true << 2;
        QTest::newRow("bytes after IEND are not read") << kSignature + ihdr + iend + "junk" << true
                                                       << 2;
        QTest::newRow("no IEND") << kSignature + ihdr << false << 1;
        // One byte of the CRC is missing. The scan fails, but IHDR, read before it, stays in the
        // list, so the count is 1.
        QTest::newRow("truncated chunk") << kSignature + ihdr + iend.left(11) << false << 1;
        // 0x7FFFFFFF is the largest length PNG allows; adding the 12 bytes around the data would
        // overflow a signed 32-bit sum, so the bounds check must not be made that way.
        QTest::newRow("length past the end")
            << kSignature + ihdr + QByteArray("\x7F\xFF\xFF\xFFtEXt", 8) + iend << false << 1;
        QTest::newRow("no signature") << ihdr + iend << false << 0;
    }

    void scanner()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, ok);
        QFETCH(int, chunks);
        QList<PngChunk> list;
        QCOMPARE(scanPngChunks(file, list), ok);
        QCOMPARE(list.size(), chunks);
    }

    void readerFindsSizeProfileExifAndXmp_data()
    {
        QTest::addColumn<bool>("compressedXmp");
        QTest::newRow("plain XMP text") << false;
        QTest::newRow("compressed XMP text") << true;
    }

    void readerFindsSizeProfileExifAndXmp()
    {
        QFETCH(bool, compressedXmp);
        const QByteArray profile = QColorSpace(QColorSpace::SRgb).iccProfile();
        const QByteArray packet = "<x:xmpmeta>" + QByteArray(5000, 'p') + "</x:xmpmeta>";
        const QByteArray iccp = chunk("iCCP", QByteArray("sRGB\0\0", 6) + qCompress(profile).mid(4));
        // A second EXIF block and a second XMP text follow the first ones, and the checks below
        // expect the first of each to win. TIFFDATA is no real EXIF: the reader hands the bytes
        // over without parsing them.
        const QByteArray file = pngWith(iccp + chunk("eXIf", "TIFFDATA") + xmpText(packet, compressedXmp)
                                        + chunk("eXIf", "SECOND") + xmpText("<second/>", false));
        ContainerMetadata md;
        sniffContainer(file, md);
        QCOMPARE(md.kind, int(ContainerMetadata::Png));
        QCOMPARE(QSize(int(md.width), int(md.height)), QSize(40, 30));
        QCOMPARE(md.icc, profile);
        QCOMPARE(md.exif.toByteArray(), QByteArray("TIFFDATA"));
        QCOMPARE(md.xmp, packet);
    }

    void readerRefusesBadBlocks_data()
    {
        QTest::addColumn<QByteArray>("chunk");
        // 32 MiB is 33554432 bytes, so this is one byte over the limit. Zeros pack into a tiny
        // stream, which means the limit has to act on the inflated size and not on the chunk's
        // length.
        const QByteArray bigProfile = qCompress(QByteArray(33554433, '\0'), 9).mid(4);
        QTest::newRow("profile inflating beyond 32 MiB")
            << chunk("iCCP", QByteArray("big\0\0", 5) + bigProfile);
        QTest::newRow("profile with compression method 1")
            << chunk("iCCP", QByteArray("p\0\1", 3) + qCompress("abc").mid(4));
        // A PNG keyword has at most 79 bytes and a closing zero; 90 letters without a zero leave
        // no place where the profile could start.
        QTest::newRow("profile name without end in 80 bytes")
            << chunk("iCCP", QByteArray(90, 'n'));
        QTest::newRow("damaged compressed XMP")
            << chunk("iTXt", QByteArray("XML:com.adobe.xmp\0\1\0\0\0", 22) + "not zlib");
        QTest::newRow("XMP text without its language end")
            << chunk("iTXt", QByteArray("XML:com.adobe.xmp\0\0\0enxx", 24));
    }

    void readerRefusesBadBlocks()
    {
        // This local hides the helper function of the same name for the rest of the slot.
        QFETCH(QByteArray, chunk);
        ContainerMetadata md;
        readPngMetadata(pngWith(chunk), md);
        QVERIFY(md.icc.isEmpty());
        QVERIFY(md.xmp.isEmpty());
        // A bad block costs only itself: the size from IHDR is still reported.
        QCOMPARE(md.width, 40u);
    }

    void hugeHeaderSizeIsIgnored()
    {
        // The width is 0x40000000 = 1073741824, which PNG itself permits, so the refusal is the
        // reader's own limit. The height of 16 is harmless, yet both stay 0: the size is taken as
        // a pair or not at all.
        QByteArray ihdr = QByteArray::fromHex("40000000 00000010 0806000000");
        const QByteArray file = kSignature + chunk("IHDR", ihdr) + chunk("IEND", {});
        ContainerMetadata md;
        readPngMetadata(file, md);
        QCOMPARE(md.width, 0u);
        QCOMPARE(md.height, 0u);
    }

    void nullPointersKeepTheChunks()
    {
        const QByteArray input = pngWith(chunk("tEXt", "Title\0Sea") + chunk("gAMA", QByteArray("\0\0\xB1\x8F", 4)),
                                         "trailing bytes");
        QByteArray out;
        QVERIFY(writePngMetadata(input, nullptr, nullptr, nullptr, 0, out));
        QCOMPARE(chunkTypesOf(out), chunkTypesOf(input));
        QVERIFY(!out.contains("trailing bytes"));
        // The tail is 14 bytes long; apart from it the output must equal the input byte for byte.
        // Null pointers and a resolution of 0 mean keep what is there.
        QCOMPARE(out, input.left(input.size() - 14));
        QCOMPARE(decodedPng(out), decodedPng(input));
    }

    void emptyProfileDropsColourChunks()
    {
        const QByteArray input = pngWith(chunk("sRGB", QByteArray(1, '\0')) + chunk("gAMA", QByteArray("\0\0\xB1\x8F", 4))
                                         + chunk("cHRM", QByteArray(32, '\1'))
                                         + chunk("iCCP", QByteArray("x\0\0", 3) + qCompress("p").mid(4)));
        const QByteArray empty;
        QByteArray out;
        // A pointer to an empty array asks for removal, unlike a null pointer, which keeps the
        // chunks. All four colour chunks go together, as any one left behind would still describe
        // the colours.
        QVERIFY(writePngMetadata(input, nullptr, nullptr, &empty, 0, out));
        const QList<QByteArray> types = chunkTypesOf(out);
        for (const char *dropped : {"sRGB", "gAMA", "cHRM", "iCCP"})
            QVERIFY2(!types.contains(dropped), dropped);
        QCOMPARE(decodedPng(out), decodedPng(input));
    }

    void writerPlacesAndReplacesChunks()
    {
        const QByteArray profile = QColorSpace(QColorSpace::DisplayP3).iccProfile();
        const QByteArray input = pngWith(chunk("pHYs", QByteArray("\0\0\0\1\0\0\0\1\0", 9))
                                         + chunk("eXIf", "OLD") + xmpText("<old/>", false)
                                         + chunk("iTXt", QByteArray("Comment\0\0\0\0\0hi", 14))
                                         + chunk("zTXt", QByteArray("Note\0\0", 6) + qCompress("z").mid(4)));
        // The smallest TIFF block: a little-endian header pointing to offset 8, and there a
        // directory with no entries.
        const QByteArray exif("II*\0\x08\0\0\0\0\0", 10);
        const QByteArray xmp("<x:xmpmeta>new</x:xmpmeta>");
        QByteArray out;
        QVERIFY(writePngMetadata(input, &exif, &xmp, &profile, 300, out));
        QVERIFY(crcsValid(out));
        const QList<PngChunk> chunks = chunksOf(out);
        QList<QByteArray> types;
        for (const PngChunk &c : chunks)
            types.append(c.type);
        // PNG requires the profile before the image data, and the writer puts it straight after
        // IHDR. This check also makes chunks[2] below the pHYs chunk.
        QCOMPARE(types.mid(0, 3), (QList<QByteArray>{"IHDR", "iCCP", "pHYs"}));
        QCOMPARE(types.count("pHYs"), 1);
        QCOMPARE(types.count("eXIf"), 1);
        QCOMPARE(types.count("zTXt"), 1);
        const qsizetype firstIdat = types.indexOf("IDAT");
        QCOMPARE(types[firstIdat - 2], QByteArray("eXIf"));
        QCOMPARE(types[firstIdat - 1], QByteArray("iTXt"));
        QCOMPARE(types.last(), QByteArray("IEND"));
        // 300 / 0.0254 is 11811.02, rounded to 11811 = 0x2e23, once for each axis, and the final
        // 01 says the unit is the metre.
        QCOMPARE(dataOf(out, chunks[2]).toHex(), QByteArray("00002e2300002e2301"));
        // Only the iTXt with the XMP keyword is replaced; other texts of the same chunk type stay.
        QVERIFY(out.contains(QByteArray("Comment\0\0\0\0\0hi", 14)));
        QVERIFY(!out.contains("<old/>"));

        ContainerMetadata md;
        readPngMetadata(out, md);
        QCOMPARE(md.icc, profile);
        QCOMPARE(md.exif.toByteArray(), exif);
        QCOMPARE(md.xmp, xmp);
        QCOMPARE(decodedPng(out), decodedPng(input));
        QCOMPARE(QImage::fromData(out, "PNG").colorSpace(), QColorSpace(QColorSpace::DisplayP3));
    }

    void resolution_data()
    {
        QTest::addColumn<double>("dpi");
        QTest::addColumn<QByteArray>("pixelsPerMetre");
        QTest::newRow("300 dpi is 11,811 per metre") << 300.0 << QByteArray("00002e23");
        QTest::newRow("72 dpi is 2,835 per metre") << 72.0 << QByteArray("00000b13");
        // Converting 1e30 to an integer is undefined in C++, so the cap at 0x7fffffff has to be
        // applied while the value is still a double.
        QTest::newRow("absurd resolution is capped") << 1e30 << QByteArray("7fffffff");
    }

    void resolution()
    {
        QFETCH(double, dpi);
        QFETCH(QByteArray, pixelsPerMetre);
        QByteArray out;
        QVERIFY(writePngMetadata(qtPng(), nullptr, nullptr, nullptr, dpi, out));
        for (const PngChunk &c : chunksOf(out)) {
            if (c.type == "pHYs")
                QCOMPARE(dataOf(out, c).toHex(), pixelsPerMetre + pixelsPerMetre + "01");
        }
        // The loop above passes when there is no pHYs at all, so its presence is checked
        // separately.
        QVERIFY(chunkTypesOf(out).contains("pHYs"));
    }

    void fileWithoutImageDataGetsMetadataBeforeIend()
    {
        const QByteArray input = kSignature + chunk("IHDR", QByteArray::fromHex("00000001000000010800000000"))
                                 + chunk("tEXt", "a\0b") + chunk("IEND", {});
        const QByteArray exif("EXIF"), xmp("<x/>");
        QByteArray out;
        // Metadata normally goes before the first IDAT; with none in the file, IEND is the
        // fallback position, and tEXt keeps its place ahead of the new chunks.
        QVERIFY(writePngMetadata(input, &exif, &xmp, nullptr, 0, out));
        QCOMPARE(chunkTypesOf(out), (QList<QByteArray>{"IHDR", "tEXt", "eXIf", "iTXt", "IEND"}));
    }

    void incompleteFilesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("file");
        const QByteArray good = qtPng();
        QTest::newRow("no IEND") << good.left(good.size() - 12);
        QTest::newRow("cut inside a chunk") << good.left(good.size() / 2);
        // Every chunk here is whole and IEND is present, so a successful scan is not enough: the
        // writer must also check that IHDR comes first. mid(8) drops the second signature.
        QTest::newRow("first chunk not IHDR")
            << kSignature + chunk("tEXt", "a\0b") + good.mid(8);
        QTest::newRow("not a PNG") << QByteArray("GIF89a");
    }

    void incompleteFilesAreRefused()
    {
        QFETCH(QByteArray, file);
        const QByteArray exif("EXIF");
        // Filled beforehand to show that a refused write leaves the caller's output as it was.
        QByteArray out("untouched");
        QString message;
        QVERIFY(!writePngMetadata(file, &exif, nullptr, nullptr, 0, out, &message));
        QCOMPARE(message, QStringLiteral("The file is not a complete PNG image."));
        QCOMPARE(out, QByteArray("untouched"));
    }

    void everyTruncationReadsSafely()
    {
        const QByteArray full = pngWith(chunk("iCCP", QByteArray("p\0\0", 3) + qCompress("profile").mid(4))
                                        + chunk("eXIf", "EXIF") + xmpText("<x/>", true));
        for (qsizetype n = 0; n < full.size(); ++n) {
            // A copy of exactly n bytes, so reading past the cut leaves its memory instead of
            // quietly finding the rest of the full file.
            const QByteArray cut(full.constData(), n);
            ContainerMetadata md;
            sniffContainer(cut, md);
            // A block that was found must end inside the cut file; a declared length running past
            // n may not be passed on.
            QVERIFY(md.exif.isNull() || md.exif.data() + md.exif.size() <= cut.constData() + n);
        }
    }
};

PK_TEST_CLASS(PngChunksTest)
#include "tst_pngchunks.moc"
