// The checksum of verified copies: its values follow the XXH64 construction,
// the pieces the bytes arrive in do not matter, and damage anywhere, in a
// whole stripe or in the last few bytes, and a changed length change it.
#include "services/contenthash.h"
#include "testmain.h"

#include <QTest>

#include <algorithm>

using pk::services::ContentHash;

namespace {

// Pseudo-random bytes from a linear congruential generator with a fixed seed: a given size gives
// the same bytes on every run, so a failure can be repeated.
QByteArray content(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 state = 2024u;
    for (qsizetype i = 0; i < size; ++i) {
        // The unsigned 32-bit arithmetic wraps, which serves as the generator's modulus. The byte
        // is taken from the top because the low bits of such a generator repeat after short
        // periods.
        state = state * 1664525u + 1013904223u;
        bytes[i] = char(state >> 24);
    }
    return bytes;
}

// The reference for the piecewise test: the whole input is handed over in a single add.
quint64 hashOf(const QByteArray &bytes)
{
    ContentHash hash;
    hash.add(bytes.constData(), bytes.size());
    return hash.result();
}

} // namespace

class ContentHashTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void knownValues_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<quint64>("expected");

        QTest::newRow("empty input") << QByteArray() << quint64(0xEF46DB3751D8E999ull);
        QTest::newRow("three bytes, final mix only") << QByteArray("abc") << quint64(0x44BC2CF5AD770999ull);
    }

    void knownValues()
    {
        QFETCH(QByteArray, input);
        QFETCH(quint64, expected);
        QCOMPARE(hashOf(input), expected);
    }

    void piecesDoNotMatter_data()
    {
        QTest::addColumn<int>("pieceSize");

        QTest::newRow("single bytes") << 1;
        QTest::newRow("7 bytes, never stripe-aligned") << 7;
        QTest::newRow("31 bytes, one short of a stripe") << 31;
        QTest::newRow("one stripe") << 32;
        QTest::newRow("33 bytes") << 33;
        QTest::newRow("a copy chunk's worth") << 65536;
    }

    void piecesDoNotMatter()
    {
        QFETCH(int, pieceSize);
        // 200003 bytes are 6250 stripes of 32 and 3 bytes more, so a tail is covered too. With
        // pieces of 65536 the loop adds three full pieces and a last one of 3395 bytes.
        const QByteArray bytes = content(200003);
        ContentHash pieces;
        for (qsizetype at = 0; at < bytes.size(); at += pieceSize)
            pieces.add(bytes.constData() + at, std::min<qsizetype>(pieceSize, bytes.size() - at));
        QCOMPARE(pieces.result(), hashOf(bytes));
    }

    void damageChangesTheHash_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("position");

        QTest::newRow("first byte") << 100000 << 0;
        QTest::newRow("middle of a stripe") << 100000 << 50013;
        QTest::newRow("last byte of the last whole stripe") << 100000 << 99999 - 100000 % 32;
        QTest::newRow("in the trailing bytes") << 100000 << 99998;
        // 13 bytes do not fill a stripe of 32, so this row covers damage in an input that has no
        // whole stripe.
        QTest::newRow("short input") << 13 << 5;
    }

    void damageChangesTheHash()
    {
        QFETCH(int, size);
        QFETCH(int, position);
        const QByteArray bytes = content(size);
        // The lowest bit, the highest bit and then the whole byte are flipped. XOR with a non-zero
        // mask changes the byte, so the two inputs do differ.
        for (const char flip : {char(0x01), char(0x80), char(0xff)}) {
            QByteArray damaged = bytes;
            damaged[position] = char(damaged[position] ^ flip);
            QVERIFY(hashOf(damaged) != hashOf(bytes));
        }
    }

    // A copy cut short or padded with zeros does not pass for the original.
    void lengthCounts()
    {
        const QByteArray bytes = content(4096);
        QVERIFY(hashOf(bytes + QByteArray(1, '\0')) != hashOf(bytes));
        QVERIFY(hashOf(bytes.left(4095)) != hashOf(bytes));
        // Both inputs are zeros in whole stripes, so length is the one difference the hash can
        // show.
        QVERIFY(hashOf(QByteArray(64, '\0')) != hashOf(QByteArray(32, '\0')));
    }
};

PK_TEST_CLASS(ContentHashTest)
#include "tst_contenthash.moc"
