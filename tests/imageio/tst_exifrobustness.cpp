// Damaged EXIF data: truncated directories, loops, huge counts, offsets past
// the end, unknown types and BigTIFF headers are rejected or read partially,
// and every truncation and many byte mutations of a real block parse without
// a fault (the sanitizers watch the reads) and with sane fields.
#include "imageio/formats/exifreader.h"
#include "imageio/formats/iptc.h"
#include "imageio/formats/tiffdirectory.h"
#include "imageio/imagemetadata.h"

#include "testmain.h"
#include "tst_imagebytes.h"
#include "tst_tiffbuilder.h"

#include <QRandomGenerator>
#include <QTest>

using namespace pk::imageio;
using namespace pk::imageio::detail;
using pk::test::fakeJpeg;
using pk::test::TiffLayout;
using pk::test::hex;

namespace {

// A block with every kind of directory the walk follows.
QByteArray richBlock(bool littleEndian)
{
    // Directory 0 is the main one, 1 holds EXIF, 2 GPS, 3 is a SubIFD with the larger image and 4
    // the JPEG thumbnail. The zeros set for pointer tags are placeholders that link replaces.
    TiffLayout t;
    t.littleEndian = littleEndian;
    t.dirs.resize(5);
    Ifd &ifd0 = t.dirs[0];
    ifd0.setLong(256, 4000);
    ifd0.setLong(257, 3000);
    ifd0.setAscii(271, QStringLiteral("Maker"));
    ifd0.setShort(274, 6);
    ifd0.setAscii(306, QStringLiteral("2020:01:01 10:00:00"));
    ifd0.setLong(330, 0);
    ifd0.setLong(34665, 0);
    ifd0.setLong(34853, 0);
    ifd0.setBytes(700, 1, QByteArray("<x:xmpmeta/>"));
    t.dirs[1].setRational(33434, 0.004);
    t.dirs[1].setAscii(36867, QStringLiteral("2021:07:04 09:30:15"));
    // A saturated ISO next to a LONG fallback, so parsing this block also runs through the ISO
    // fallback.
    t.dirs[1].setShort(34855, 65535);
    t.dirs[1].setLong(34866, 102400);
    t.dirs[2].setAscii(1, QStringLiteral("N"));
    t.dirs[2].setRationals(2, {48, 30, 0});
    t.dirs[2].setAscii(3, QStringLiteral("E"));
    t.dirs[2].setRationals(4, {2, 15, 0});
    t.dirs[3].setLong(256, 6000);
    t.dirs[3].setLong(257, 4000);
    t.dirs[4].setLong(513, 0);
    t.dirs[4].setLong(514, 64);
    // Only directory 4 is chained to IFD0. Directories 1 to 3 are reached through pointer tags, so
    // they end their own chains with -1.
    t.next = {4, -1, -1, -1, -1};
    t.blobs = {fakeJpeg(64)};
    t.link = [](QList<Ifd> &d, const QList<qint64> &o, const QList<qint64> &b) {
        d[0].setLong(330, quint32(o[3]));
        d[0].setLong(34665, quint32(o[1]));
        d[0].setLong(34853, quint32(o[2]));
        d[4].setLong(513, quint32(b[0]));
    };
    return t.build();
}

bool rangeInside(const BlockRange &r, qint64 size)
{
    // Both signs are tested before the sum, or a negative length could hide an offset past the
    // end.
    return r.offset >= 0 && r.length >= 0 && r.offset + r.length <= size;
}

// Parses with every flag combination; fails the test on insane fields.
void parseAndCheck(const QByteArray &bytes)
{
    // Bit 0 of flags turns on reading of dimensions and bit 1 the preference for the largest
    // image, so 0 to 3 covers the four combinations.
    for (int flags = 0; flags < 4; ++flags) {
        ImageMetadata md;
        TiffBlockLocations loc;
        parseExif(bytes, flags & 1, flags & 2, md, &loc);
        QVERIFY(md.width >= 0 && md.width < (1 << 30));
        QVERIFY(md.height >= 0 && md.height < (1 << 30));
        // These ranges also hold for input that yields nothing, such as an empty array, so the
        // defaults of ImageMetadata have to lie within them.
        QVERIFY(md.orientation >= 1 && md.orientation <= 8);
        QVERIFY(md.rating >= 0 && md.rating <= 5);
        // A rational with a zero denominator, easily produced by a changed byte, must not come
        // through as infinity or NaN.
        QVERIFY(qIsFinite(md.exposureTime) && qIsFinite(md.fNumber) && qIsFinite(md.iso));
        QVERIFY(!md.hasGps || (qAbs(md.latitude) <= 90 && qAbs(md.longitude) <= 180));
        for (const BlockRange &r : {loc.xmp, loc.iptc, loc.photoshop, loc.icc, loc.thumbnail,
                                    loc.preview})
            QVERIFY(rangeInside(r, bytes.size()));
    }
}

} // namespace

// The tests look less at exact values than at what must hold for arbitrary bytes: parsing ends,
// fields stay in range and recorded blocks lie inside the input.
class ExifRobustnessTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void damagedInputs_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("make"); // what survives, if anything

        const QByteArray rich = richBlock(true);
        // Ten bytes are the 8-byte TIFF header and the 2-byte entry count of a directory placed
        // right behind it.
        QTest::newRow("directory cut after its count") << rich.left(10) << QString();
        QTest::newRow("directory cut inside an entry") << rich.left(40) << QString();
        QTest::newRow("entry count 65535 with no entries") << hex("49492A0008000000FFFF") << QString();
        // BigTIFF has the version number 43 (2B) where classic TIFF has 42 (2A), and its offsets
        // are wider, so it can't be read with the classic layout.
        QTest::newRow("BigTIFF header") << hex("49492B00080000001000000000000000 0100") << QString();
        QTest::newRow("empty") << QByteArray() << QString();
        QTest::newRow("header only") << hex("4D4D002A00000008") << QString();

        // IFD0 with Make "Maker" at 26, then the given 12-byte entry.
        auto withEntry = [](const char *entry) {
            // Offsets are hexadecimal: 8 bytes of header, 2 of count, two entries of 12 and 4 for
            // the next pointer make 38, or 0x26, where the text starts.
            QByteArray b = hex("49492A0008000000 0200 0F01020006000000 26000000") + hex(entry)
                           + hex("00000000") + QByteArray("Maker\0", 6);
            return b;
        };
        // 2^31 values of 4 bytes are 2^33 bytes, which is 0 in 32-bit arithmetic, so a size
        // computed that way would slip past a bounds check.
        QTest::newRow("LONG count 2^31") << withEntry("0001040000000080 26000000") << "Maker";
        QTest::newRow("ASCII count 2^32-1") << withEntry("32010200FFFFFFFF 26000000") << "Maker";
        QTest::newRow("EXIF pointer past the end") << withEntry("6987040001000000 FFFFFF7F")
                                                   << "Maker";
        QTest::newRow("GPS pointer to the header") << withEntry("2588040001000000 04000000")
                                                   << "Maker";
        QTest::newRow("SubIFD count 2^31 inline") << withEntry("4A01040000000080 08000000")
                                                  << "Maker";
        QTest::newRow("SubIFD pointing at IFD0") << withEntry("4A01040001000000 08000000")
                                                 << "Maker";
        QTest::newRow("EXIF pointer at IFD0") << withEntry("6987040001000000 08000000") << "Maker";
        // An entry whose type is unknown has no known element size. It is to be skipped alone,
        // without losing the Make entry before it.
        QTest::newRow("type 0 entry") << withEntry("1201000001000000 06000000") << "Maker";
        QTest::newRow("type 14 entry") << withEntry("12010E0001000000 06000000") << "Maker";

        // Two directories pointing at each other.
        TiffLayout loop;
        loop.dirs.resize(2);
        loop.dirs[0].setAscii(271, QStringLiteral("Loop"));
        // Each directory is the other's successor, so a check against only the current directory
        // would miss this loop.
        loop.next = {1, 0};
        QTest::newRow("loop between two directories") << loop.build() << "Loop";

        // SubIFDs nested 100 deep: each points at the next.
        TiffLayout deep;
        deep.dirs.resize(100);
        for (Ifd &d : deep.dirs)
            d.setLong(330, 0);
        deep.dirs[0].setAscii(271, QStringLiteral("Deep"));
        // The last directory keeps its placeholder 0, since it has no successor. Make sits in the
        // first one, so it must survive wherever the descent stops.
        deep.link = [](QList<Ifd> &d, const QList<qint64> &o, const QList<qint64> &) {
            for (int i = 0; i + 1 < d.size(); ++i)
                d[i].setLong(330, quint32(o[i + 1]));
        };
        QTest::newRow("SubIFDs nested 100 deep") << deep.build() << "Deep";
    }

    void damagedInputs()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, make);
        parseAndCheck(bytes);
        ImageMetadata md;
        parseExif(bytes, true, true, md);
        QCOMPARE(md.make, make);
    }

    void everyTruncationOfARichBlock_data()
    {
        QTest::addColumn<bool>("littleEndian");
        QTest::newRow("little-endian") << true;
        QTest::newRow("big-endian") << false;
    }

    void everyTruncationOfARichBlock()
    {
        QFETCH(bool, littleEndian);
        const QByteArray full = richBlock(littleEndian);
        {
            ImageMetadata md;
            TiffBlockLocations loc;
            // Proves first that the intact block reaches each kind of directory: the size comes
            // from the SubIFD, the ISO from its fallback, the date from EXIF and not from IFD0's
            // 2020. Otherwise the truncations could pass on a block that is hardly read.
            parseExif(full, true, true, md, &loc);
            QCOMPARE(QSize(md.width, md.height), QSize(6000, 4000));
            QCOMPARE(md.iso, 102400.0);
            QVERIFY(md.hasGps);
            QCOMPARE(md.captureTime.date(), QDate(2021, 7, 4));
            QCOMPARE(loc.preview.length, qint64(64));
        }
        for (qsizetype n = 0; n < full.size(); ++n) {
            // A copy of exactly n bytes, so the sanitizer sees any read past it.
            const QByteArray cut(full.constData(), n);
            parseAndCheck(cut);
            // A failed QVERIFY in parseAndCheck() leaves only that helper, so the loop has to ask
            // for the failure itself to stop and report the length.
            if (QTest::currentTestFailed())
                QFAIL(qPrintable(QStringLiteral("truncated at %1").arg(n)));
        }
    }

    void mutatedBlocks()
    {
        const QByteArray full = richBlock(true);
        // A fixed seed makes each run use the same mutations, so a failing round can be repeated.
        QRandomGenerator random(20260101);
        for (int round = 0; round < 3000; ++round) {
            QByteArray bytes = full;
            // bounded(8) gives 0 to 7, so 1 to 8 bytes are overwritten. About one round in four is
            // also cut short.
            const int changes = 1 + int(random.bounded(8));
            for (int c = 0; c < changes; ++c)
                bytes[random.bounded(int(bytes.size()))] = char(random.bounded(256));
            if (random.bounded(4) == 0)
                bytes.truncate(random.bounded(int(bytes.size())));
            parseAndCheck(bytes);
            if (QTest::currentTestFailed())
                QFAIL(qPrintable(QStringLiteral("round %1: %2").arg(round).arg(QString::fromLatin1(bytes.toHex()))));
        }
    }

    void randomIptcBytes()
    {
        QRandomGenerator random(7);
        for (int round = 0; round < 2000; ++round) {
            QByteArray bytes(int(random.bounded(200)), '\0');
            // About a third of the bytes are the marker that begins an IPTC dataset. With evenly
            // random bytes it would turn up once in 256, and the parser would seldom get past its
            // first check.
            for (char &c : bytes)
                c = random.bounded(3) == 0 ? char(0x1C) : char(random.bounded(256));
            const QByteArray exact(bytes.constData(), bytes.size());
            ImageMetadata md;
            readIptc(exact, md);
            // A dataset needs at least a 5-byte header, so 199 bytes can't hold more than 39
            // keywords. A higher count would mean that bytes were read twice or past the end.
            QVERIFY(md.keywords.size() <= exact.size() / 5);
        }
    }
};

PK_TEST_CLASS(ExifRobustnessTest)
#include "tst_exifrobustness.moc"
