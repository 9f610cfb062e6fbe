// The zlib inflate: round trips with Qt's zlib at every block type, the
// header rules, damaged streams and the output cap against inflate bombs.
#include "imageio/formats/inflate.h"

#include "testmain.h"
#include "tst_imagebytes.h"

#include <QRandomGenerator>
#include <QTest>

using namespace pk::imageio::detail;
using pk::test::hex;

namespace {

// zlib stream of Qt's compressor (without qCompress's length prefix).
QByteArray zlib(const QByteArray &data, int level)
{
    // The prefix is the uncompressed size in four big-endian bytes. What is left is a plain zlib
    // stream: a two-byte header, the DEFLATE blocks and a four-byte Adler-32.
    return qCompress(data, level).mid(4);
}

// Writes DEFLATE bits: plain values least significant bit first, Huffman
// codes most significant bit first.
struct BitWriter
{
    QByteArray bytes;
    // Bits taken in the last byte. Starting at 8 marks it as full, so the first bit() appends a
    // byte and an unused writer holds none.
    int used = 8;

    void bit(int b)
    {
        if (used == 8) {
            bytes.append('\0');
            used = 0;
        }
        // A fresh byte is zero, so only 1 bits are written, from bit 0 upwards: value(1, 1)
        // followed by value(1, 2) sends 1, 1, 0 and leaves the byte 0x03.
        if (b)
            bytes[bytes.size() - 1] = char(uchar(bytes.back()) | (1 << used));
        ++used;
    }
    void value(unsigned v, int n)
    {
        for (int i = 0; i < n; ++i)
            bit((v >> i) & 1);
    }
    // A decoder matches a Huffman code from its top bit on, so that bit goes out first: code(1, 7)
    // sends six zeros and then a one, where value(1, 7) would send the one first.
    void code(unsigned c, int n)
    {
        for (int i = n - 1; i >= 0; --i)
            bit((c >> i) & 1);
    }
};

QByteArray zlibOf(const BitWriter &w)
{
    // 0x7801 names method 8 without a dictionary and equals 31 * 991, so the header passes its
    // check and a failure comes from the bits after it. No Adler-32 is appended.
    return hex("7801") + w.bytes;
}

QByteArray sample(const QString &kind, int size)
{
    // A kind that matches no branch below, such as "zeros", keeps this zero fill.
    QByteArray data(size, '\0');
    // Seeding with the size gives the same bytes on each run.
    QRandomGenerator random(size);
    // The text repeats every 44 bytes, the length of its literal. The runs are 300 equal bytes
    // each with values 0 to 6, so their pattern repeats only after 2,100 bytes.
    for (int i = 0; i < size; ++i) {
        if (kind == QLatin1String("random"))
            data[i] = char(random.bounded(256));
        else if (kind == QLatin1String("text"))
            data[i] = "the quick brown fox jumps over the lazy dog "[i % 44];
        else if (kind == QLatin1String("runs"))
            data[i] = char((i / 300) % 7);
    }
    return data;
}

} // namespace

class InflateTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void roundTrip_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("level");
        // A stored block holds at most 65,535 bytes, so 200,000 bytes need at least four, and the
        // decoder has to find the byte boundary again before each length field.
        QTest::newRow("stored blocks (level 0)") << "random" << 200000 << 0;
        QTest::newRow("short text, fixed codes") << "text" << 60 << 9;
        QTest::newRow("long text, dynamic codes") << "text" << 100000 << 9;
        QTest::newRow("random data, level 1") << "random" << 70000 << 1;
        QTest::newRow("runs with long distances") << "runs" << 300000 << 6;
        QTest::newRow("zeros") << "zeros" << 1000000 << 9;
        QTest::newRow("one byte") << "text" << 1 << 9;
    }

    void roundTrip()
    {
        QFETCH(QString, kind);
        QFETCH(int, size);
        QFETCH(int, level);
        const QByteArray data = sample(kind, size);
        // Old content must be replaced, not appended to.
        QByteArray out("stale");
        // The cap is the exact size, so a decoder that wants room beyond the last byte fails here.
        QVERIFY(inflateZlib(zlib(data, level), data.size(), out));
        QCOMPARE(out.size(), data.size());
        QVERIFY(out == data);
    }

    void outputCap_data()
    {
        QTest::addColumn<int>("cap");
        QTest::addColumn<bool>("ok");
        QTest::newRow("cap equal to the size") << 1000 << true;
        QTest::newRow("cap one byte short") << 999 << false;
        QTest::newRow("cap 0") << 0 << false;
    }

    void outputCap()
    {
        QFETCH(int, cap);
        QFETCH(bool, ok);
        const QByteArray data = sample(QStringLiteral("text"), 1000);
        QByteArray out;
        QCOMPARE(inflateZlib(zlib(data, 9), cap, out), ok);
        // Output is all or nothing: with a cap of 999 the bytes that would still fit are not
        // handed back either.
        QCOMPARE(out.isEmpty(), !ok);
    }

    void inflateBombStopsAtTheCap()
    {
        // 64 MiB of zeros compress to about 64 KiB.
        const QByteArray bomb = zlib(QByteArray(64 * 1024 * 1024, '\0'), 9);
        QVERIFY(bomb.size() < 256 * 1024);
        QByteArray out;
        QVERIFY(!inflateZlib(bomb, 1024 * 1024, out));
        QVERIFY(out.isEmpty());
        // An empty result could still hold a large buffer, so the capacity is checked too: it has
        // to stay near the 1 MiB cap, far from the 64 MiB the stream unpacks to.
        QVERIFY(out.capacity() < 4 * 1024 * 1024);
    }

    void storedBlockLengths_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QByteArray>("expected");
        // fromHex skips the spaces. 01 is a final stored block padded to the byte, 0500 is length
        // 5 in little-endian order and FAFF is 0xFFFA, its bitwise complement.
        QTest::newRow("length 5 with complement 0xFFFA") << hex("7801 01 0500 FAFF 68656C6C6F") << true
                                                         << QByteArray("hello");
        QTest::newRow("length 5 with complement 0xFFFB") << hex("7801 01 0500 FBFF 68656C6C6F") << false
                                                         << QByteArray();
        QTest::newRow("stored data cut short") << hex("7801 01 0500 FAFF 68656C") << false
                                               << QByteArray();
        QTest::newRow("stored header cut short") << hex("7801 01 0500") << false << QByteArray();
        // Empty output can also be a success, so callers have to go by the return value.
        QTest::newRow("empty stored block") << hex("7801 01 0000 FFFF") << true << QByteArray();
        // 00 leaves the final bit clear, so the decoder must go on to the second block and append
        // "llo" to "he".
        QTest::newRow("two blocks, the first not final")
            << hex("7801 00 0200 FDFF 6865 01 0300 FCFF 6C6C6F") << true << QByteArray("hello");
    }

    void storedBlockLengths()
    {
        QFETCH(QByteArray, stream);
        QFETCH(bool, ok);
        QFETCH(QByteArray, expected);
        QByteArray out("stale");
        QCOMPARE(inflateZlib(stream, 1000, out), ok);
        QCOMPARE(out, expected);
    }

    void headerRules_data()
    {
        // Behind its two header bytes each longer row carries a valid empty stored block, so the
        // refusal has to come from the header. 0x7802 leaves remainder 1 when divided by 31.
        QTest::addColumn<QByteArray>("stream");
        QTest::newRow("one byte") << hex("78");
        QTest::newRow("method 7") << hex("7701 01 0000 FFFF");
        QTest::newRow("check not a multiple of 31") << hex("7802 01 0000 FFFF");
        QTest::newRow("preset dictionary") << hex("7820 01 0000 FFFF"); // 0x7820 % 31 == 0
    }

    void headerRules()
    {
        QFETCH(QByteArray, stream);
        QByteArray out;
        QVERIFY(!inflateZlib(stream, 1000, out));
        QVERIFY(out.isEmpty());
    }

    void damagedStreams_data()
    {
        QTest::addColumn<QByteArray>("stream");

        // Each stream built by hand opens with the final-block bit and a two-bit block type: 1 for
        // fixed codes, 2 for dynamic codes, 3 reserved.
        BitWriter type3;
        type3.value(1, 1);
        type3.value(3, 2);
        QTest::newRow("block type 3") << zlibOf(type3);

        BitWriter farBack; // fixed block: length 3 at distance 1 with no output yet
        farBack.value(1, 1);
        farBack.value(1, 2);
        // The seven-bit fixed codes count up from 0 at symbol 256, so code 1 is 257, which means
        // length 3 without extra bits.
        farBack.code(1, 7);  // symbol 257
        farBack.code(0, 5);  // distance symbol 0
        QTest::newRow("distance before the start") << zlibOf(farBack);

        BitWriter length286;
        length286.value(1, 1);
        length286.value(1, 2);
        // The eight-bit fixed codes from 0xC0 count up from symbol 280, so 0xC6 is 286, which has
        // a code but stands for no length.
        length286.code(0xC6, 8); // symbol 286
        QTest::newRow("length symbol 286") << zlibOf(length286);

        BitWriter dist30;
        dist30.value(1, 1);
        dist30.value(1, 2);
        // One byte of output comes first, so the match is not refused merely for having nothing
        // behind it.
        dist30.code(0x30, 8); // literal 0
        dist30.code(1, 7);    // symbol 257
        dist30.code(30, 5);   // distance symbol 30
        QTest::newRow("distance symbol 30") << zlibOf(dist30);

        BitWriter tooManyLengths;
        tooManyLengths.value(1, 1);
        tooManyLengths.value(2, 2);
        // The field holds the count less 257: 30 + 257 = 287, one above the 286 allowed.
        tooManyLengths.value(30, 5); // 287 literal/length codes
        tooManyLengths.value(0, 5);
        tooManyLengths.value(0, 4);
        // Zero bits as padding give the decoder more to read, so the input does not simply end
        // after the counts.
        tooManyLengths.value(0, 32);
        QTest::newRow("287 literal/length codes") << zlibOf(tooManyLengths);

        BitWriter tooManyDistances;
        tooManyDistances.value(1, 1);
        tooManyDistances.value(2, 2);
        tooManyDistances.value(0, 5);
        // The field holds the count less 1: 30 + 1 = 31, one above the 30 allowed.
        tooManyDistances.value(30, 5); // 31 distance codes
        tooManyDistances.value(0, 4);
        tooManyDistances.value(0, 32);
        QTest::newRow("31 distance codes") << zlibOf(tooManyDistances);

        BitWriter incomplete; // code-length code with a single length-1 code
        incomplete.value(1, 1);
        incomplete.value(2, 2);
        incomplete.value(0, 5);
        incomplete.value(0, 5);
        incomplete.value(0, 4); // four code-length lengths: 16, 17, 18, 0
        // Only symbol 16 gets a code, one bit long, so the bit pattern 1 belongs to no symbol and
        // half of the code space is unused.
        incomplete.value(1, 3);
        incomplete.value(0, 3);
        incomplete.value(0, 3);
        incomplete.value(0, 3);
        incomplete.value(0, 32);
        QTest::newRow("incomplete code-length code") << zlibOf(incomplete);

        BitWriter repeatFirst; // code lengths for 16 and 18 of length 1; first symbol repeats
        repeatFirst.value(1, 1);
        repeatFirst.value(2, 2);
        repeatFirst.value(0, 5);
        repeatFirst.value(0, 5);
        repeatFirst.value(0, 4);
        repeatFirst.value(1, 3); // 16
        repeatFirst.value(0, 3); // 17
        repeatFirst.value(1, 3); // 18
        repeatFirst.value(0, 3); // 0
        // With one-bit codes for 16 and 18, the lower symbol gets 0 and the higher gets 1. The two
        // extra bits after it ask for three copies of a previous length that does not exist.
        repeatFirst.code(0, 1);  // symbol 16 with nothing before it
        repeatFirst.value(0, 2);
        repeatFirst.value(0, 32);
        QTest::newRow("repeat with nothing to repeat") << zlibOf(repeatFirst);

        BitWriter noEnd; // all 258 lengths zero through code 18: no end-of-block code
        noEnd.value(1, 1);
        noEnd.value(2, 2);
        noEnd.value(0, 5);
        noEnd.value(0, 5);
        noEnd.value(0, 4);
        noEnd.value(1, 3);
        noEnd.value(0, 3);
        noEnd.value(1, 3);
        noEnd.value(0, 3);
        for (int i = 0; i < 2; ++i) {
            noEnd.code(1, 1);        // symbol 18
            noEnd.value(127, 7);     // 138 zeros
        }
        noEnd.value(0, 32);
        QTest::newRow("no end-of-block code") << zlibOf(noEnd);

        const QByteArray good = zlib(sample(QStringLiteral("text"), 5000), 9);
        QTest::newRow("stream cut in half") << good.left(good.size() / 2);
        // The last four bytes are the Adler-32, which inflateZlib ignores, so cutting only those
        // would do no damage. Six also takes two bytes of block data.
        QTest::newRow("stream without its last block bytes") << good.left(good.size() - 6);
    }

    void damagedStreams()
    {
        QFETCH(QByteArray, stream);
        QByteArray out("stale");
        // The cap is far above the 5,000 bytes of the longest sample, so it is not what fails
        // these rows.
        QVERIFY(!inflateZlib(stream, 1 << 20, out));
        QVERIFY(out.isEmpty());
    }

    void checksumAndTrailingBytesAreIgnored()
    {
        const QByteArray data = sample(QStringLiteral("text"), 3000);
        QByteArray stream = zlib(data, 9);
        // Flips every bit of the last Adler-32 byte, so the stored checksum cannot match the data.
        stream[stream.size() - 1] = char(~stream.back());
        stream += "trailing garbage";
        QByteArray out;
        QVERIFY(inflateZlib(stream, data.size(), out));
        QCOMPARE(out, data);
    }

    void randomStreamsNeverOverrun()
    {
        QRandomGenerator random(99);
        for (int round = 0; round < 3000; ++round) {
            // A valid header lets the random bytes reach the block decoder instead of being
            // refused at once.
            QByteArray stream = hex("7801");
            const int n = int(random.bounded(300));
            for (int i = 0; i < n; ++i)
                stream.append(char(random.bounded(256)));
            // The copy is made at the final length, without the spare capacity that append may
            // have left behind the data, so a read past the end is not hidden by it.
            const QByteArray exact(stream.constData(), stream.size());
            QByteArray out;
            // Random bits may happen to form a valid stream, so both outcomes are accepted, each
            // with its own rule for the output.
            if (inflateZlib(exact, 4096, out))
                QVERIFY(out.size() <= 4096);
            else
                QVERIFY(out.isEmpty());
        }
    }
};

PK_TEST_CLASS(InflateTest)
#include "tst_inflate.moc"
