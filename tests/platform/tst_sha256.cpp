// SHA-256 on both paths, the SHA instructions and the portable code: the
// standard's test messages, agreement with Qt's SHA-256 on every short
// length and on data fed in odd-sized pieces, and the start over after a
// result.
#include "platform/sha256.h"
#include "testmain.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator>
#include <QTest>

#include <functional>

using pk::platform::Sha256;
using Engine = Sha256::Engine;

// Makes the engine a Qt meta type so that a test table can have a column of it. The macro has to
// stand outside every namespace.
Q_DECLARE_METATYPE(Sha256::Engine)

namespace {

// Gives the raw 32 bytes, not hex, as Sha256::result() does, so the two can be compared directly.
QByteArray qtDigest(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

// The same size and seed give the same bytes on each run, so a failing case can be repeated.
QByteArray randomBytes(qsizetype size, quint32 seed)
{
    QRandomGenerator random(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &c : bytes)
        c = char(random.bounded(256));
    return bytes;
}

// One row a path: the portable code, and the SHA instructions where this
// processor has them (the portable code again where it has not).
void addEngineRows(const char *name, const std::function<void(QTestData &)> &fill)
{
    for (const Engine engine : {Engine::Portable, Engine::Automatic}) {
        const char *path = engine == Engine::Portable ? "portable" : "sha instructions";
        QTestData &row = QTest::addRow("%s, %s", name, path);
        // The engine goes in first, so each table must declare its "engine" column first and fill
        // must add the other values in column order.
        row << engine;
        fill(row);
    }
}

// Whether the kernel lists the SHA extensions among this processor's flags.
bool processorListsShaInstructions()
{
    QFile info(QStringLiteral("/proc/cpuinfo"));
    if (!info.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : info.readAll().split('\n')) {
        // The first flags line decides. Splitting at spaces compares whole words, so a longer flag
        // that merely contains the name does not match.
        if (line.startsWith("flags"))
            return line.split(' ').contains("sha_ni");
    }
    return false;
}

// The flags the kernel lists for the first processor.
QList<QByteArray> processorFlags()
{
    QFile info(QStringLiteral("/proc/cpuinfo"));
    if (!info.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray &line : info.readAll().split('\n')) {
        if (line.startsWith("flags"))
            return line.split(' ');
    }
    // An empty list means the file could not be opened or has no line starting with "flags"; the
    // caller then skips its comparison.
    return {};
}

} // namespace

// Data tables run the same input through both engines, and the results are held against fixed
// digests or Qt's own hash.
class TestSha256 : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void standardMessages_data()
    {
        QTest::addColumn<Engine>("engine");
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<int>("repeat");
        QTest::addColumn<QByteArray>("digest");
        addEngineRows("empty", [](QTestData &row) {
            row << QByteArray() << 1
                << QByteArray("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
        });
        addEngineRows("abc", [](QTestData &row) {
            row << QByteArray("abc") << 1
                << QByteArray("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
        });
        // 448 bits are 56 bytes. With the padding byte and the 8-byte length that makes 65, one
        // more than a 64-byte block holds, so the padding needs a second block.
        addEngineRows("448 bits", [](QTestData &row) {
            row << QByteArray("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq") << 1
                << QByteArray("248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
        });
        addEngineRows("896 bits", [](QTestData &row) {
            row << QByteArray("abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrs"
                              "mnopqrstnopqrstu")
                << 1 << QByteArray("cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1");
        });
        addEngineRows("one million a in one piece", [](QTestData &row) {
            row << QByteArray(1000000, 'a') << 1
                << QByteArray("cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
        });
        // 1000 pieces of 1000 bytes form the same message as the row above, so the digest must be
        // the same however the data is cut.
        addEngineRows("one million a in pieces of 1000", [](QTestData &row) {
            row << QByteArray(1000, 'a') << 1000
                << QByteArray("cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
        });
    }

    void standardMessages()
    {
        QFETCH(Engine, engine);
        QFETCH(QByteArray, message);
        QFETCH(int, repeat);
        QFETCH(QByteArray, digest);
        Sha256 hash(engine);
        for (int i = 0; i < repeat; ++i)
            hash.add(message);
        const QByteArray result = hash.result();
        // The result is raw bytes, and the table holds hex, hence the toHex() in the next check.
        QCOMPARE(result.size(), 32);
        QCOMPARE(result.toHex(), digest);
    }

    void enginePaths()
    {
        // The portable engine must stay portable even on a processor that has the instructions;
        // otherwise the "portable" rows would test the fast path twice.
        QVERIFY(!Sha256(Engine::Portable).usesShaInstructions());
        QCOMPARE(Sha256().usesShaInstructions(), Sha256::hasShaInstructions());
        // Where the processor has the extensions, the fast path must be taken.
        if (!processorListsShaInstructions())
            QSKIP("this processor has no SHA instructions");
        QVERIFY(Sha256::hasShaInstructions());
        QVERIFY(Sha256().usesShaInstructions());
    }

    // The detection reads CPUID itself; the kernel's own reading of it must
    // agree, both ways: the SHA extensions with SSSE3 and SSE4.1 beside them.
    void detectionAgreesWithTheKernel()
    {
        const QList<QByteArray> flags = processorFlags();
        if (flags.isEmpty() || !flags.contains("sse2"))
            QSKIP("no x86 processor flags to compare with");
        // All three flags are needed: a processor listing sha_ni without ssse3 or sse4_1 must
        // count as having no usable SHA instructions.
        const bool listed = flags.contains("sha_ni") && flags.contains("ssse3") && flags.contains("sse4_1");
        QCOMPARE(Sha256::hasShaInstructions(), listed);
    }

    void everyShortLengthAgreesWithQt_data()
    {
        QTest::addColumn<Engine>("engine");
        // The engine is the only column, so there is nothing left to fill in.
        addEngineRows("lengths 0 to 300", [](QTestData &) {});
    }

    void everyShortLengthAgreesWithQt()
    {
        QFETCH(Engine, engine);
        // Every length around the padding's edges (55, 56, 63, 64, 119, 120
        // …) in one pass.
        for (int length = 0; length <= 300; ++length) {
            // The seed changes with the length, so a shorter input is not simply the start of a
            // longer one. At 55 bytes the padding just fills one block (55 + 1 + 8 = 64); at 56 it
            // spills into another.
            const QByteArray bytes = randomBytes(length, quint32(80 + length));
            Sha256 hash(engine);
            hash.add(bytes);
            QVERIFY2(hash.result() == qtDigest(bytes), QByteArray::number(length).constData());
        }
    }

    void piecesOfOddSizesAgreeWithQt_data()
    {
        QTest::addColumn<Engine>("engine");
        QTest::addColumn<QList<int>>("pieces");
        addEngineRows("single bytes", [](QTestData &row) { row << QList<int>{1}; });
        addEngineRows("primes", [](QTestData &row) { row << QList<int>{3, 7, 13, 31, 61, 127, 251}; });
        // The running totals are 63, 127, 192, 193 and 322, so pieces end just before a block
        // boundary, exactly on one (192 = 3 * 64) and just after it.
        addEngineRows("around one block", [](QTestData &row) { row << QList<int>{63, 64, 65, 1, 129}; });
        // The 0 checks that adding nothing in mid-message leaves the hash unchanged.
        addEngineRows("large and small", [](QTestData &row) { row << QList<int>{4099, 0, 5, 8191}; });
    }

    void piecesOfOddSizesAgreeWithQt()
    {
        QFETCH(Engine, engine);
        QFETCH(QList<int>, pieces);
        // 20011 bytes are 312 blocks and 43 bytes, so the message ends inside a block.
        const QByteArray bytes = randomBytes(20011, 76);
        Sha256 hash(engine);
        qsizetype at = 0;
        for (int i = 0; at < bytes.size(); ++i) {
            // The sizes repeat in a cycle and the last piece is cut to what remains. With 4099, 0,
            // 5, 8191 the eighth piece starts at 16399 and shrinks to 3612. A list needs at least
            // one size above 0, or the loop would not end.
            const qsizetype size = std::min<qsizetype>(pieces.at(i % pieces.size()), bytes.size() - at);
            hash.add(bytes.constData() + at, size);
            at += size;
        }
        QCOMPARE(hash.result().toHex(), qtDigest(bytes).toHex());
    }

    void aResultStartsOver_data()
    {
        QTest::addColumn<Engine>("engine");
        addEngineRows("after a result", [](QTestData &) {});
    }

    void aResultStartsOver()
    {
        QFETCH(Engine, engine);
        Sha256 hash(engine);
        hash.add(randomBytes(1000, 3));
        // The digest is dropped on purpose: the call matters because it must clear the 1000 bytes,
        // or they would be part of the next digest.
        hash.result();
        hash.add(QByteArrayView("abc"));
        QCOMPARE(hash.result(), qtDigest("abc"));
        // Nothing was added since the last result, so this must be the digest of the empty message
        // and not that of "abc" again.
        QCOMPARE(hash.result(), qtDigest(QByteArray()));
    }
};

PK_TEST_CLASS(TestSha256)
#include "tst_sha256.moc"
