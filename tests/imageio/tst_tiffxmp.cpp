// The in-place XMP update of TIFF files in both byte orders, and the
// container sniffer's recognition of every kind; Qt's TIFF reader checks
// that updated files keep their pixels.
#include "imageio/containers.h"
#include "imageio/formats/exifreader.h"
#include "imageio/formats/tiffxmp.h"
#include "imageio/imagemetadata.h"

#include "testmain.h"
#include "tst_tiffbuilder.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImage>
#include <QTest>

using namespace pk::imageio;
using namespace pk::imageio::detail;
using pk::test::TiffLayout;

namespace {

// An uncompressed 8-bit RGB TIFF of 6 x 4 pixels in the given byte order.
QByteArray rgbTiff(bool littleEndian, const QByteArray &xmp = {})
{
    // The 24 pixels differ from one another in red or green, and no channel overflows a byte: red
    // peaks at 5 * 40 = 200, green at 3 * 60 = 180, and blue falls from 200 to 100. A shifted or
    // swapped pixel therefore shows up in a comparison.
    QByteArray pixels;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            {
                pixels += char(x * 40);
                pixels += char(y * 60);
                pixels += char(200 - x * 20);
            }
    TiffLayout t;
    t.littleEndian = littleEndian;
    t.dirs.resize(1);
    Ifd &d = t.dirs[0];
    d.setShort(256, 6);
    d.setShort(257, 4);
    d.setShorts(258, {8, 8, 8});
    d.setShort(259, 1);
    d.setShort(262, 2);
    // The strip offset is not known until the layout is built, so 0 only reserves the entry; the
    // link callback below overwrites it with the real position of the pixel blob.
    d.setLong(273, 0);
    d.setShort(277, 3);
    d.setShort(278, 4);
    d.setLong(279, quint32(pixels.size()));
    // Without XMP the directory holds nine entries. The tests count on that number, so a tag added
    // here changes the expected totals below.
    if (!xmp.isEmpty())
        d.setBytes(700, 1, xmp);
    t.blobs = {pixels};
    // Receives the blob offsets in its last argument; b[0] belongs to the pixels, the only blob.
    // Without this step the strip would point at the file header.
    t.link = [](QList<Ifd> &dirs, const QList<qint64> &, const QList<qint64> &b) {
        dirs[0].setLong(273, quint32(b[0]));
    };
    return t.build();
}

// Finds the packet through parseExif's reported block location and cuts it out of the file bytes,
// so the tests compare what is really stored. The parsed metadata itself is thrown away.
QByteArray xmpOf(const QByteArray &tiff)
{
    ImageMetadata scratch;
    TiffBlockLocations loc;
    parseExif(tiff, false, false, scratch, &loc);
    return tiff.mid(loc.xmp.offset, loc.xmp.length);
}

// Normalises the format and drops the colour space, so that comparing two results is a matter of
// size and pixels. A file that cannot be decoded stays a null image through the conversion, which
// lets callers test isNull().
QImage decodedTiff(const QByteArray &file)
{
    QImage image = QImage::fromData(file, "TIFF").convertToFormat(QImage::Format_RGB32);
    image.setColorSpace(QColorSpace());
    return image;
}

} // namespace

class TiffXmpTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void updateKeepsByteOrderAndPixels_data()
    {
        QTest::addColumn<bool>("littleEndian");
        QTest::newRow("little-endian TIFF") << true;
        QTest::newRow("big-endian TIFF stays big-endian") << false;
    }

    void updateKeepsByteOrderAndPixels()
    {
        QFETCH(bool, littleEndian);
        const QByteArray input = rgbTiff(littleEndian);
        // Two null images would compare equal at the end, so the input has to be decodable for the
        // pixel comparison to mean anything.
        QVERIFY(!decodedTiff(input).isNull());
        const QByteArray packet("<x:xmpmeta>odd</x:xmpmeta>"); // odd length
        QByteArray out;
        QVERIFY(updateTiffXmp(input, packet, out));
        QCOMPARE(out.left(2), littleEndian ? QByteArray("II") : QByteArray("MM"));
        // The first four bytes are the byte order mark and the magic number. Bytes 4 to 7 hold the
        // offset of the first directory, which an update may change, so the comparison of old
        // bytes resumes at 8.
        QVERIFY(out.startsWith(input.left(4)));
        QCOMPARE(out.mid(8, input.size() - 8), input.mid(8)); // old bytes stay
        const TiffView view = openTiff(out);
        QVERIFY(view.valid);
        // TIFF requires a directory to begin on an even offset.
        QCOMPARE(view.ifd0Offset % 2, 0);
        QCOMPARE(xmpOf(out), packet);
        QList<IfdEntryView> entries;
        QVERIFY(readDirectory(view, view.ifd0Offset, entries));
        // The nine entries from rgbTiff plus the new one for XMP.
        QCOMPARE(entries.size(), 10);
        // TIFF wants entries in ascending tag order. The strict comparison also rules out a tag
        // that appears twice.
        for (int i = 1; i < entries.size(); ++i)
            QVERIFY(entries[i - 1].tag < entries[i].tag);
        // 700 is higher than the other tags used here, the largest of which is 279, so the new
        // entry has to be sorted to the end.
        QCOMPARE(entries.last().tag, quint16(700));
        QCOMPARE(entries.last().type, quint16(1));
        QCOMPARE(decodedTiff(out), decodedTiff(input));
    }

    void secondUpdateReplacesThePacket()
    {
        // The input already carries a packet, so both updates must replace an entry and neither
        // may add a second one.
        const QByteArray input = rgbTiff(false, "<first/>");
        QByteArray once, twice;
        QVERIFY(updateTiffXmp(input, "<second/>", once));
        QVERIFY(updateTiffXmp(once, "<third/>", twice));
        QCOMPARE(xmpOf(twice), QByteArray("<third/>"));
        const TiffView view = openTiff(twice);
        QList<IfdEntryView> entries;
        QVERIFY(readDirectory(view, view.ifd0Offset, entries));
        // Reading the packet back would not reveal a leftover entry with the same tag, so the
        // entries are counted directly.
        QCOMPARE(std::count_if(entries.begin(), entries.end(),
                               [](const IfdEntryView &e) { return e.tag == 700; }),
                 1);
        // The earlier directories are still in the file.
        QCOMPARE(twice.mid(8, once.size() - 8), once.mid(8));
        QCOMPARE(decodedTiff(twice), decodedTiff(input));
    }

    void emptyPacketRemovesTheEntry()
    {
        const QByteArray input = rgbTiff(true, "<old/>");
        QByteArray out;
        // An empty packet is a request to remove the XMP, not to store a block of zero length; the
        // call still succeeds and the pixels stay readable.
        QVERIFY(updateTiffXmp(input, {}, out));
        QVERIFY(xmpOf(out).isEmpty());
        QCOMPARE(decodedTiff(out), decodedTiff(input));
    }

    void nextDirectoryOffsetIsKept()
    {
        TiffLayout t;
        t.dirs.resize(2);
        t.dirs[0].setShort(274, 1);
        t.dirs[1].setAscii(271, QStringLiteral("Second"));
        // Links the first directory to the second, so the rewritten first directory has a next
        // offset that it could lose.
        t.next = {1, -1};
        const QByteArray input = t.build();
        QByteArray out;
        QVERIFY(updateTiffXmp(input, "<x/>", out));
        const TiffView view = openTiff(out);
        QList<IfdEntryView> entries;
        qint64 next = 0;
        QVERIFY(readDirectory(view, view.ifd0Offset, entries, &next));
        // The first directory follows the 8-byte header and takes 2 bytes of count, 12 for its one
        // entry and 4 for the next offset, 18 in all. The second one therefore starts at 26 and
        // must still be reached there.
        QCOMPARE(next, qint64(8 + 18));
    }

    void refusals_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("error");
        const QString notTiff = QStringLiteral("The file is not a TIFF image.");
        // The magic number is 0x2B, 43, where a classic TIFF has 42.
        QTest::newRow("BigTIFF") << QByteArray::fromHex("49492B00080000000000000000000000") << notTiff;
        QTest::newRow("raw variant with magic 85") << QByteArray::fromHex("4949550008000000000000000000")
                                                   << notTiff;
        QTest::newRow("not a TIFF") << QByteArray("\xFF\xD8\xFF\xE0", 4) << notTiff;
        // The offset 0xFF is 255, but the file is only 8 bytes long.
        QTest::newRow("first offset past the end") << QByteArray::fromHex("49492A00FF000000") << notTiff;
        // The count promises five entries of 12 bytes, yet only 8 bytes follow. fromHex skips the
        // spaces, which are there for reading.
        QTest::newRow("entries run past the end")
            << QByteArray::fromHex("49492A0008000000 0500 0001030001000000") << "The TIFF directory is damaged.";
        // The single entry is complete with its 12 bytes, but the file ends where the 4-byte
        // offset of the next directory should be.
        QTest::newRow("next offset missing")
            << QByteArray::fromHex("49492A0008000000 0100 000103000100000001000000")
            << "The TIFF directory is damaged.";
    }

    void refusals()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, error);
        // A recognisable value in the output shows that a refused update does not clear or partly
        // fill the caller's array.
        QByteArray out("untouched");
        QString message;
        QVERIFY(!updateTiffXmp(file, "<x/>", out, &message));
        QCOMPARE(message, error);
        QCOMPARE(out, QByteArray("untouched"));
    }

    void fullDirectoryCannotTakeAnotherEntry()
    {
        // 65,535 entries (none of them XMP): one more would not fit the count.
        QByteArray file = QByteArray::fromHex("49492A0008000000FFFF");
        // One whole little-endian entry of 12 bytes: tag 1, type 3, count 1, value 1. Repeating
        // the tag does no harm to this test, which is about the number of entries.
        QByteArray entry = QByteArray::fromHex("0100030001000000 01000000");
        for (int i = 0; i < 0xFFFF; ++i)
            file += entry;
        // The next offset completes the directory. Without it the file would be refused as
        // truncated, with the same message, and the limit on the count would go untested.
        file += QByteArray(4, '\0');
        QByteArray out("untouched");
        QString message;
        QVERIFY(!updateTiffXmp(file, "<x/>", out, &message));
        QCOMPARE(message, QStringLiteral("The TIFF directory is damaged."));
    }

    void sniffer_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("kind");
        QTest::newRow("JPEG") << QByteArray("\xFF\xD8\xFF\xE0\x00\x02\xFF\xDA", 8) << int(ContainerMetadata::Jpeg);
        QTest::newRow("FF D8 without a third FF") << QByteArray("\xFF\xD8\x00", 3) << int(ContainerMetadata::None);
        QTest::newRow("PNG") << QByteArray("\x89PNG\r\n\x1a\n", 8) << int(ContainerMetadata::Png);
        // The length is given explicitly because the size field contains zero bytes, at which a
        // plain string literal would be cut off.
        QTest::newRow("WebP") << QByteArray("RIFF\x04\0\0\0WEBP", 12) << int(ContainerMetadata::Webp);
        QTest::newRow("RIFF WAVE") << QByteArray("RIFF\x04\0\0\0WAVE", 12) << int(ContainerMetadata::None);
        QTest::newRow("TIFF") << rgbTiff(false) << int(ContainerMetadata::Tiff);
        // The bytes 52 4F read as 0x4F52 in little-endian order. The sniffer accepts this magic
        // number as TIFF, although it is not 42.
        QTest::newRow("raw variant 0x4F52") << QByteArray::fromHex("4949524F080000000000")
                                            << int(ContainerMetadata::Tiff);
        QTest::newRow("BigTIFF") << QByteArray::fromHex("49492B00080000000000") << int(ContainerMetadata::None);
        QTest::newRow("text") << QByteArray("hello world") << int(ContainerMetadata::None);
        QTest::newRow("empty") << QByteArray() << int(ContainerMetadata::None);
    }

    void sniffer()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, kind);
        ContainerMetadata md;
        sniffContainer(file, md);
        QCOMPARE(md.kind, kind);
        if (kind == ContainerMetadata::Tiff) {
            // Equal pointers mean that the EXIF block is a view of the whole file and not a copy,
            // so the file's bytes must outlive the metadata that refers to them.
            QCOMPARE(md.exif.data(), file.constData());
            QCOMPARE(md.exif.size(), file.size());
        }
    }
};

PK_TEST_CLASS(TiffXmpTest)
#include "tst_tiffxmp.moc"
