// TIFF directories: byte-exact serialisation in both byte orders, the setters'
// one-entry-per-tag rule, header checks, bounded directory reads, value access,
// text decoding and rational conversion.
#include "imageio/formats/tiffdirectory.h"

#include "testmain.h"
#include "tst_imagebytes.h"

#include <QFile>
#include <QTest>

#include <cmath>
#include <limits>

using namespace pk::imageio::detail;
using pk::test::hex;

namespace {

// Gives an empty array when the file can't be opened, so callers must test for that before
// comparing. The files hold hex text, and fromHex skips characters that aren't hex digits, so
// spaces and line breaks in them do no harm.
QByteArray tiffGolden(const QString &name)
{
    // The directory macro has to expand to a plain string literal, because it is joined to the
    // path after it at compile time.
    QFile file(QStringLiteral(ORLENTA_TEST_DATA_DIR "/tiff/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QByteArray::fromHex(file.readAll());
}

// A little-endian TIFF header followed by the given directory bytes at 8.
QByteArray tiffWith(const QByteArray &directory, bool littleEndian = true)
{
    // The last four bytes hold the first directory's offset, 8, which is the end of this header.
    // Only the header follows the flag, so the caller passes directory bytes already in the same
    // byte order.
    QByteArray out = littleEndian ? hex("49492A0008000000") : hex("4D4D002A00000008");
    return out + directory;
}

} // namespace

// A slot ending in _data fills the table for the slot of the same name, which runs once for each
// row. Expected entry values are written low byte first throughout, whatever the directory's byte
// order, since the setters store them that way and serialize swaps them on output.
class TiffDirectoryTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void exifBlockIsByteExact_data()
    {
        QTest::addColumn<bool>("littleEndian");
        QTest::addColumn<QString>("goldenFile");
        QTest::newRow("little-endian block") << true << "exifblock_le.hex";
        QTest::newRow("big-endian block") << false << "exifblock_be.hex";
    }

    void exifBlockIsByteExact()
    {
        QFETCH(bool, littleEndian);
        QFETCH(QString, goldenFile);
        ExifDirectories dirs;
        // Each directory carries its own byte order flag. All of them are set to agree with the
        // flag passed to exifTiffBlock below, including the GPS directory that stays empty.
        dirs.ifd0.littleEndian = dirs.exif.littleEndian = dirs.gps.littleEndian = littleEndian;
        dirs.ifd0.setShort(274, 6);
        dirs.ifd0.setAscii(271, QStringLiteral("Canon"));
        dirs.exif.setRational(33434, 0.004);
        const QByteArray expected = tiffGolden(goldenFile);
        // An unreadable golden file yields no bytes. This check reports that as its own failure
        // instead of as a byte difference in the next line.
        QVERIFY(!expected.isEmpty());
        QCOMPARE(exifTiffBlock(dirs, littleEndian).toHex(' '), expected.toHex(' '));
    }

    // TIFF wants entries in ascending tag order. The tags are set as 274, 256, 34665 and must come
    // back as 256, 274, 34665, so callers may use the setters in any order.
    void entriesAreWrittenInTagOrder()
    {
        Ifd ifd;
        ifd.setShort(274, 1);
        ifd.setLong(256, 640);
        ifd.setLong(34665, 0);
        // The 8 given to serialize must match where tiffWith puts the directory, because
        // out-of-line values would be addressed from it.
        const QByteArray bytes = tiffWith(serialize(ifd, 8, 0));
        QList<IfdEntryView> entries;
        QVERIFY(readDirectory(openTiff(bytes), 8, entries));
        QCOMPARE(entries.size(), 3);
        QCOMPARE(entries[0].tag, quint16(256));
        QCOMPARE(entries[1].tag, quint16(274));
        QCOMPARE(entries[2].tag, quint16(34665));
    }

    void settingATagTwiceKeepsTheSecondValue()
    {
        Ifd ifd;
        ifd.setShort(274, 3);
        ifd.setAscii(271, QStringLiteral("Make"));
        ifd.setShort(274, 8);
        QCOMPARE(ifd.entries.size(), 2);
        // Tag 274 is both the highest tag and the one set last, so this holds whether the list in
        // memory is kept sorted or in order of setting.
        QCOMPARE(ifd.entries.last().tag, quint16(274));
        QCOMPARE(ifd.entries.last().value, hex("0800"));
    }

    // An empty string neither adds an entry nor removes or blanks one set earlier, so a caller can
    // pass optional text without testing it first.
    void emptyAsciiChangesNothing()
    {
        Ifd ifd;
        ifd.setAscii(271, QString());
        QVERIFY(ifd.isEmpty());
        ifd.setAscii(271, QStringLiteral("Nikon"));
        ifd.setAscii(271, QString());
        QCOMPARE(ifd.entries.size(), 1);
        // The count includes the closing NUL: five letters give six bytes. The explicit length 6
        // takes in the literal's own terminator.
        QCOMPARE(ifd.entries[0].value, QByteArray("Nikon", 6));
        QCOMPARE(ifd.entries[0].count, quint32(6));
    }

    // A value of up to four bytes sits in the entry itself; a longer one is replaced there by its
    // offset. With one entry at offset 8 that offset is 8 + 2 + 12 + 4 = 26, the 1A in the rows
    // below.
    void valuePlacement_data()
    {
        QTest::addColumn<quint16>("type");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("littleEndian");
        QTest::addColumn<QByteArray>("expected"); // entry value field + data area

        QTest::newRow("one LONG is inline") << quint16(4) << hex("78563412") << true
                                            << hex("78563412");
        QTest::newRow("EXIF version 0232 is inline") << quint16(7) << QByteArray("0232") << true
                                                     << QByteArray("0232");
        // Single-byte types have nothing to swap, so big-endian output keeps the bytes as they
        // are.
        QTest::newRow("four GPS version bytes are inline")
            << quint16(1) << hex("02030000") << false << hex("02030000");
        // The value is swapped as a two-byte unit and then left-justified in the field: 02 00
        // becomes 00 02, followed by two zero bytes. Swapping the whole field would give 00 00 00
        // 02, which readers take as 0.
        QTest::newRow("SHORT 2 big-endian") << quint16(3) << hex("0200") << false << hex("00020000");
        QTest::newRow("SHORT 2 little-endian") << quint16(3) << hex("0200") << true << hex("02000000");
        QTest::newRow("ASCII of 5 characters goes out of line")
            << quint16(2) << QByteArray("Sony!", 6) << true
            << hex("1A000000") + QByteArray("Sony!", 6);
        // Seven bytes are padded to eight so that whatever follows starts at an even offset.
        QTest::newRow("7-byte value gets one pad byte")
            << quint16(7) << QByteArray("1234567") << true << hex("1A000000") + "1234567" + hex("00");
        // Numerator and denominator are swapped separately, four bytes each, and keep their order:
        // 01000000 FA000000 turns into 00000001 000000FA, that is 1 and 250.
        QTest::newRow("RATIONAL 1/250 big-endian")
            << quint16(5) << hex("01000000FA000000") << false << hex("0000001A00000001000000FA");
        QTest::newRow("SRATIONAL -1/3 big-endian")
            << quint16(10) << hex("FFFFFFFF03000000") << false << hex("0000001AFFFFFFFF00000003");
        QTest::newRow("DOUBLE is reversed as a whole")
            << quint16(12) << hex("0102030405060708") << false << hex("0000001A0807060504030201");
    }

    void valuePlacement()
    {
        QFETCH(quint16, type);
        QFETCH(QByteArray, value);
        QFETCH(bool, littleEndian);
        QFETCH(QByteArray, expected);
        Ifd ifd;
        ifd.littleEndian = littleEndian;
        ifd.setBytes(700, type, value);
        // setBytes takes the byte count; fix it up for multi-byte types.
        ifd.entries[0].count = quint32(value.size() / tiffTypeSize(type));
        const QByteArray bytes = serialize(ifd, 8, 0);
        // byteSize must predict exactly what serialize writes, because layouts such as TiffLayout
        // place the next directory by it before anything is serialised.
        QCOMPARE(qint64(bytes.size()), byteSize(ifd));
        // Entry count (2) + tag, type, count (8) precede the value field; the
        // data area follows the 4-byte next offset.
        const QByteArray field = bytes.mid(10, 4);
        // The data area starts after 2 + 12 + 4 = 18 bytes. For an inline value nothing is left
        // there, so the row expects just the four field bytes.
        const QByteArray data = bytes.mid(18);
        QCOMPARE(QByteArray(field + data).toHex(), expected.toHex());
    }

    // The GPS directory is reached through a pointer in the main directory, so that one has to be
    // written even when the caller set no tag in it.
    void gpsOnlyBlockStillWritesIfd0()
    {
        ExifDirectories dirs;
        dirs.gps.setBytes(0, 1, hex("02030000"));
        const QByteArray block = exifTiffBlock(dirs, true);
        const TiffView view = openTiff(block);
        QVERIFY(view.valid);
        QList<IfdEntryView> entries;
        QVERIFY(readDirectory(view, 8, entries));
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries[0].tag, quint16(34853));
        // The pointer is 8 + 2 + 12 + 4 = 26, so the GPS directory follows the main one directly
        // and the empty EXIF directory takes no room between them.
        QCOMPARE(unsignedValue(view, entries[0]), quint32(26));
        // The list still holds the entry of the first read. A size of 1 afterwards shows that
        // readDirectory replaces the contents and does not append.
        QVERIFY(readDirectory(view, 26, entries));
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries[0].tag, quint16(0));
    }

    // With nothing to store there is not even a header, so callers can use emptiness as the sign
    // that no block is needed.
    void emptyDirectoriesGiveNoBlock()
    {
        QVERIFY(exifTiffBlock(ExifDirectories(), true).isEmpty());
        QVERIFY(exifTiffBlock(ExifDirectories(), false).isEmpty());
    }

    // Directories appended to a larger file need offsets counted from the start of that file, not
    // from the start of their own bytes.
    void serializeDirectoriesAtBaseOffset()
    {
        ExifDirectories dirs;
        dirs.ifd0.setLong(256, 100);
        dirs.exif.setShort(34855, 400);
        const qint64 base = 1000;
        // Eight header bytes and 992 zeros make the file exactly 1000 bytes long, so the appended
        // directories really begin at base.
        QByteArray file = tiffWith(QByteArray(base - 8, '\0'));
        // Points the header at the directory: 1000 is 0x03E8, stored low byte first.
        file.replace(4, 4, hex("E8030000"));
        file += serializeDirectories(dirs, base);
        const TiffView view = openTiff(file);
        QVERIFY(view.valid);
        QList<IfdEntryView> entries;
        QVERIFY(readDirectory(view, base, entries));
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries[1].tag, quint16(34665));
        QList<IfdEntryView> exif;
        // Following the pointer proves it is absolute. One counted from base would land in the
        // zero filling, where the entry count reads as 0 and the size check below fails.
        QVERIFY(readDirectory(view, unsignedValue(view, entries[1]), exif));
        QCOMPARE(exif.size(), 1);
        QCOMPARE(numericValue(view, exif[0]), 400.0);
    }

    void roundTripInBothByteOrders_data()
    {
        QTest::addColumn<bool>("littleEndian");
        QTest::newRow("little-endian") << true;
        QTest::newRow("big-endian") << false;
    }

    void roundTripInBothByteOrders()
    {
        QFETCH(bool, littleEndian);
        ExifDirectories dirs;
        dirs.ifd0.littleEndian = dirs.exif.littleEndian = dirs.gps.littleEndian = littleEndian;
        // Three SHORTs take six bytes and go out of line, so array values are swapped element by
        // element in the data area as well.
        dirs.ifd0.setShorts(258, {8, 16, 32});
        dirs.ifd0.setLongs(273, {70000, 80000});
        // A RATIONAL is unsigned, so -5.0 can't be stored and is expected back as 0. The 300.0
        // beside it must survive.
        dirs.ifd0.setRationals(282, {300.0, -5.0});
        dirs.ifd0.setSRationals(37380, {-0.3333333333});
        dirs.ifd0.setAscii(315, QStringLiteral("Zoë Müller"));
        const QByteArray block = exifTiffBlock(dirs, littleEndian);
        const TiffView view = openTiff(block);
        QVERIFY(view.valid);
        QCOMPARE(view.littleEndian, littleEndian);
        QList<IfdEntryView> e;
        // Starts at a value a finished read would not leave behind, so the 0 checked below must
        // have been written by readDirectory.
        qint64 next = -1;
        QVERIFY(readDirectory(view, view.ifd0Offset, e, &next));
        QCOMPARE(next, qint64(0));
        QCOMPARE(e.size(), 5);
        QCOMPARE(numericValue(view, e[0], 2), 32.0);
        QCOMPARE(unsignedValue(view, e[1], 1), quint32(80000));
        QCOMPARE(numericValue(view, e[2], 0), 300.0);
        QCOMPARE(numericValue(view, e[2], 1), 0.0);
        // Entries come back by tag, not in the order they were set: 315 precedes 37380, which puts
        // the text at index 3 and the signed fraction at index 4.
        QCOMPARE(stringValue(view, e[3]), QStringLiteral("Zoë Müller"));
        QCOMPARE(numericValue(view, e[4]), -1.0 / 3.0);
    }

    void toRationalExamples_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<qint64>("numerator");
        QTest::addColumn<qint64>("denominator");
        QTest::newRow("0.004 is 1/250") << 0.004 << qint64(1) << qint64(250);
        QTest::newRow("2.8 is 14/5") << 2.8 << qint64(14) << qint64(5);
        QTest::newRow("35.5 is 71/2") << 35.5 << qint64(71) << qint64(2);
        // Here 1/3 would be off by about 3.3e-7, too much, so the six-digit fraction is kept. The
        // row for -0.3333333333 is off by about 3.3e-11 and does become -1/3.
        QTest::newRow("0.333333 stays decimal") << 0.333333 << qint64(333333) << qint64(1000000);
        QTest::newRow("1/3 is 1/3") << 1.0 / 3.0 << qint64(1) << qint64(3);
        QTest::newRow("tiny value is 0/1") << 0.000000001 << qint64(0) << qint64(1);
        QTest::newRow("-0.3333333333 is -1/3") << -0.3333333333 << qint64(-1) << qint64(3);
        // The numerator is limited to the signed 32-bit maximum, 2147483647. Larger values stop
        // there instead of wrapping to a negative number.
        QTest::newRow("3e9 saturates") << 3e9 << qint64(2147483647) << qint64(1);
        QTest::newRow("NaN is 0/1") << std::numeric_limits<double>::quiet_NaN() << qint64(0)
                                    << qint64(1);
        QTest::newRow("infinity is 0/1") << std::numeric_limits<double>::infinity() << qint64(0)
                                         << qint64(1);
        // The whole part 2147483646 and a next term of 1 give 2147483647/1. One more term, about
        // 9999, would need a numerator near 2.1e13, far past 32 bits, so the expansion has to end
        // here.
        QTest::newRow("huge continued fraction terms do not overflow")
            << 2147483646.9999 << qint64(2147483647) << qint64(1);
    }

    void toRationalExamples()
    {
        QFETCH(double, value);
        QFETCH(qint64, numerator);
        QFETCH(qint64, denominator);
        // The expected fractions hold for this second argument; changing it can change rows such
        // as 0.333333.
        const Rational r = toRational(value, 1000000);
        QCOMPARE(r.numerator, numerator);
        QCOMPARE(r.denominator, denominator);
    }

    void openTiffHeader_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<bool>("littleEndian");
        QTest::newRow("II 42") << hex("49492A00080000000000") << true << true;
        QTest::newRow("MM 42") << hex("4D4D002A000000080000") << true << false;
        QTest::newRow("II raw variant 85") << hex("49495500080000000000") << true << true;
        QTest::newRow("II raw variant 0x4F52") << hex("4949524F080000000000") << true << true;
        QTest::newRow("II raw variant 0x5352") << hex("49495253080000000000") << true << true;
        // BigTIFF uses 8-byte offsets and counts, so reading one as a classic TIFF would take its
        // fields from the wrong places.
        QTest::newRow("magic 43 (BigTIFF) is refused") << hex("49492B00080000000000") << false << true;
        // Nine bytes: the directory would start at 8, but its two-byte entry count doesn't fit.
        // The accepted rows are ten bytes long, the least that works.
        QTest::newRow("MM with no room for the entry count") << hex("4D4D002A0000000800") << false
                                                             << false;
        QTest::newRow("first offset past the end") << hex("49492A00FFFFFFFF0000") << false << true;
        QTest::newRow("mixed byte order mark") << hex("494D2A00080000000000") << false << true;
        QTest::newRow("seven bytes") << hex("49492A00080000") << false << true;
    }

    void openTiffHeader()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, valid);
        QFETCH(bool, littleEndian);
        const TiffView view = openTiff(bytes);
        QCOMPARE(view.valid, valid);
        // For a refused header the order and offset are not checked, so the littleEndian column
        // has no effect in those rows.
        if (valid) {
            QCOMPARE(view.littleEndian, littleEndian);
            QCOMPARE(view.ifd0Offset, qint64(8));
        }
    }

    void truncatedDirectoryYieldsWhatFits()
    {
        // Claims 100 entries; three complete ones and half of a fourth follow.
        QByteArray dir = hex("6400");
        // Each entry is 12 bytes: tag 256, type SHORT, count 1 and the value 1, 2 or 3. All three
        // share one tag, so the expected size of 3 also shows that the reader keeps duplicates.
        for (int i = 0; i < 3; ++i)
            dir += hex("0001030001000000") + QByteArray(1, char(i + 1)) + hex("000000");
        dir += hex("000103000100");
        const QByteArray bytes = tiffWith(dir);
        const TiffView view = openTiff(bytes);
        QList<IfdEntryView> entries;
        qint64 next = -1;
        QVERIFY(readDirectory(view, 8, entries, &next));
        QCOMPARE(entries.size(), 3);
        // The next offset would stand after all 100 claimed entries, at 8 + 2 + 1200 = 1210,
        // beyond the end of the data. It reads as 0, which ends a chain of directories.
        QCOMPARE(next, qint64(0));
        QCOMPARE(unsignedValue(view, entries[2]), quint32(3));
    }

    void badEntriesAreSkipped_data()
    {
        QTest::addColumn<QByteArray>("entry");
        QTest::newRow("type 0") << hex("0001000001000000 05000000");
        QTest::newRow("type 14") << hex("00010E0001000000 05000000");
        // Sixteen LONGs need 64 bytes from offset 26, but the whole file has 38.
        QTest::newRow("values past the end") << hex("0001040010000000 1A000000");
        // Four times 2^31 is 2^33, which is 0 in 32 bits. The length must be worked out in a wider
        // type, or this entry would seem to fit.
        QTest::newRow("count of 2^31 LONGs") << hex("0001040000000080 1A000000");
        QTest::newRow("count of 2^32-1 DOUBLEs") << hex("00010C00FFFFFFFF 1A000000");
        // In 32 bits, 2^32-1 plus 8 bytes wraps to 7 and would pass an end check, so the sum needs
        // a wider type too.
        QTest::newRow("offset of 2^32-1") << hex("0001020008000000 FFFFFFFF");
    }

    void badEntriesAreSkipped()
    {
        QFETCH(QByteArray, entry);
        // The bad entry, then one good SHORT; the next offset is read.
        const QByteArray dir = hex("0200") + entry + hex("0101030001000000 07000000") + hex("00000000");
        const QByteArray bytes = tiffWith(dir);
        const TiffView view = openTiff(bytes);
        QList<IfdEntryView> entries;
        QVERIFY(readDirectory(view, 8, entries));
        // A bad entry costs only itself. Entries have a fixed size of 12 bytes, so the reader can
        // step over one and still find the next.
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries[0].tag, quint16(257));
        QCOMPARE(unsignedValue(view, entries[0]), quint32(7));
    }

    void readDirectoryRefusesBadOffsets_data()
    {
        QTest::addColumn<qint64>("offset");
        QTest::newRow("offset inside the header") << qint64(4);
        // The file is 14 bytes long, so one byte is left at offset 13 where the entry count needs
        // two.
        QTest::newRow("offset at the last byte") << qint64(13);
        QTest::newRow("offset past the end") << qint64(1000);
        QTest::newRow("negative offset") << qint64(-2);
    }

    void readDirectoryRefusesBadOffsets()
    {
        QFETCH(qint64, offset);
        const QByteArray bytes = tiffWith(hex("000000000000"));
        const TiffView view = openTiff(bytes);
        QVERIFY(view.valid);
        // The list and the next offset start with leftovers, so the checks below show that a
        // failed read clears both and can't leave a caller with stale entries.
        QList<IfdEntryView> entries{IfdEntryView()};
        qint64 next = 5;
        QVERIFY(!readDirectory(view, offset, entries, &next));
        QVERIFY(entries.isEmpty());
        QCOMPARE(next, qint64(0));
    }

    // Values that don't fit inline are placed at 26, right after the single entry and the next
    // offset. Both readers are checked on the same entry, so each row also states how the unsigned
    // one treats fractions, signs and non-finite numbers.
    void numericValues_data()
    {
        QTest::addColumn<QByteArray>("entry"); // little-endian 12-byte entry
        QTest::addColumn<QByteArray>("data");  // bytes at offset 26
        QTest::addColumn<double>("numeric");
        QTest::addColumn<quint32>("unsignedResult");
        // A zero denominator reads as 0, so no infinity comes out of the division.
        QTest::newRow("RATIONAL with denominator 0") << hex("0001050001000000 1A000000")
                                                     << hex("0500000000000000") << 0.0 << 0u;
        QTest::newRow("DOUBLE infinity reads as 0") << hex("00010C0001000000 1A000000")
                                                    << hex("000000000000F07F") << 0.0 << 0u;
        QTest::newRow("DOUBLE NaN reads as 0") << hex("00010C0001000000 1A000000")
                                               << hex("000000000000F87F") << 0.0 << 0u;
        // The unsigned reader drops the fraction: 2.5 gives 2, and 1.5 further down gives 1.
        QTest::newRow("DOUBLE 2.5") << hex("00010C0001000000 1A000000")
                                    << hex("0000000000000440") << 2.5 << 2u;
        QTest::newRow("LONG 4294967295") << hex("0001040001000000 FFFFFFFF") << QByteArray()
                                         << 4294967295.0 << 4294967295u;
        // 0xFFFFFFF6 is -10 as a signed value. The unsigned reader gives 0 for it, not the wrapped
        // 4294967286, which could pass for a huge offset or length.
        QTest::newRow("negative SLONG unsigned is 0") << hex("0001090001000000 F6FFFFFF")
                                                      << QByteArray() << -10.0 << 0u;
        QTest::newRow("SSHORT -2") << hex("0001080001000000 FEFF0000") << QByteArray() << -2.0 << 0u;
        QTest::newRow("SBYTE -1") << hex("0001060001000000 FF000000") << QByteArray() << -1.0 << 0u;
        QTest::newRow("FLOAT 1.5") << hex("00010B0001000000 0000C03F") << QByteArray() << 1.5 << 1u;
        QTest::newRow("FLOAT infinity") << hex("00010B0001000000 0000807F") << QByteArray() << 0.0
                                        << 0u;
        QTest::newRow("SRATIONAL -3/2") << hex("00010A0001000000 1A000000")
                                        << hex("FDFFFFFF02000000") << -1.5 << 0u;
        QTest::newRow("IFD type reads as unsigned") << hex("00010D0001000000 10000000")
                                                    << QByteArray() << 16.0 << 16u;
    }

    void numericValues()
    {
        QFETCH(QByteArray, entry);
        QFETCH(QByteArray, data);
        QFETCH(double, numeric);
        QFETCH(quint32, unsignedResult);
        const QByteArray bytes = tiffWith(hex("0100") + entry + hex("00000000") + data);
        const TiffView view = openTiff(bytes);
        QList<IfdEntryView> entries;
        QVERIFY(readDirectory(view, 8, entries));
        QCOMPARE(entries.size(), 1);
        QCOMPARE(numericValue(view, entries[0]), numeric);
        QCOMPARE(unsignedValue(view, entries[0]), unsignedResult);
        QCOMPARE(numericValue(view, entries[0], 1), 0.0); // index past count
    }

    void stringValueOnlyForTextTypes_data()
    {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<QString>("text");
        QTest::newRow("ASCII inline") << hex("0001020004000000 41424300") << QStringLiteral("ABC");
        // The count is 3, so the text ends after the third byte without needing a NUL.
        QTest::newRow("UNDEFINED inline") << hex("0001070003000000 78797A00") << QStringLiteral("xyz");
        // The bytes would spell ABCD, but the type is numeric, so the type decides and not the
        // content.
        QTest::newRow("SHORT gives empty") << hex("0001030002000000 41424344") << QString();
        // A count of 0 doesn't make the entry bad: the directory read must still return it, and
        // only its text is empty.
        QTest::newRow("zero-length ASCII gives empty") << hex("0001020000000000 00000000")
                                                       << QString();
    }

    void stringValueOnlyForTextTypes()
    {
        QFETCH(QByteArray, entry);
        QFETCH(QString, text);
        const QByteArray bytes = tiffWith(hex("0100") + entry + hex("00000000"));
        const TiffView view = openTiff(bytes);
        QList<IfdEntryView> entries;
        QVERIFY(readDirectory(view, 8, entries));
        QCOMPARE(entries.size(), 1);
        QCOMPARE(stringValue(view, entries[0]), text);
    }

    void stringValueCapsAtOneMebibyte()
    {
        QByteArray big(0x100001, 'a');
        // The count 01001000 is 0x100001 read low byte first, one byte more than the cap.
        QByteArray bytes = tiffWith(hex("0100") + hex("00010200 01001000 1A000000") + hex("00000000"));
        bytes += big;
        const TiffView view = openTiff(bytes);
        QList<IfdEntryView> entries;
        QVERIFY(readDirectory(view, 8, entries));
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries[0].byteLength, qint64(0x100001));
        // The oversized entry is accepted by readDirectory, and the limit takes effect only when
        // its text is asked for. The result is then empty, not cut to the cap.
        QVERIFY(stringValue(view, entries[0]).isEmpty());
        // Shortens the view by hand to exactly 1 MiB, which is still allowed. Count and byte
        // length stay equal because ASCII has one byte per value.
        entries[0].count = entries[0].byteLength = 0x100000;
        QCOMPARE(stringValue(view, entries[0]).size(), 0x100000);
    }

    void decodeTextCases_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        // E9 opens a longer UTF-8 sequence but nothing follows it, so the bytes are invalid as
        // UTF-8. In Latin-1 the same byte is the accented e.
        QTest::newRow("invalid UTF-8 falls back to Latin-1")
            << hex("436166E9") << QStringLiteral("Caf\u00e9");
        // The length is passed because the constructor would otherwise stop at the NUL and leave
        // nothing to cut.
        QTest::newRow("cut at the first NUL") << QByteArray("abc\0def", 7) << QStringLiteral("abc");
        QTest::newRow("white space trimmed") << QByteArray("  padded \t ") << QStringLiteral("padded");
        // UTF-8 has to be tried first: Latin-1 accepts any byte and would turn C3 A9 into two
        // characters.
        QTest::newRow("valid UTF-8 kept") << QByteArray("Caf\xC3\xA9") << QStringLiteral("Caf\u00e9");
        QTest::newRow("empty") << QByteArray() << QString();
    }

    void decodeTextCases()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(decodeText(bytes), text);
    }
};

PK_TEST_CLASS(TiffDirectoryTest)
#include "tst_tiffdirectory.moc"
