// The fingerprint's SHA-1: digests equal Qt's for every length around the
// block and padding boundaries, whatever the pieces the bytes arrive in.
#include "imageio/sha1.h"
#include "testmain.h"

#include <QCryptographicHash>
#include <QTest>

#include <algorithm>

using pk::imageio::Sha1;

namespace {

QByteArray content(qsizetype size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 state = seed * 2654435761u + 7u;
    for (qsizetype i = 0; i < size; ++i) {
        state = state * 1664525u + 1013904223u;
        bytes[i] = char(state >> 24);
    }
    return bytes;
}

} // namespace

class Sha1Test : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void knownDigest()
    {
        Sha1 hash;
        hash.add(QByteArray("abc"));
        QCOMPARE(hash.result().toHex(), QByteArray("a9993e364706816aba3e25717850c26c9cd0d89d"));
    }

    void equalsQtForEveryLength()
    {
        // Every length up to three blocks: the padding fits in the last
        // block or needs one more (55, 56, 63, 64 and 119, 120 bytes).
        for (int length = 0; length <= 192; ++length) {
            const QByteArray bytes = content(length, quint32(length));
            Sha1 hash;
            hash.add(bytes);
            QCOMPARE(hash.result(), QCryptographicHash::hash(bytes, QCryptographicHash::Sha1));
        }
    }

    void piecesDoNotMatter_data()
    {
        QTest::addColumn<int>("pieceSize");

        QTest::newRow("single bytes") << 1;
        QTest::newRow("13 bytes, never block-aligned") << 13;
        QTest::newRow("one short of a block") << 63;
        QTest::newRow("one block") << 64;
        QTest::newRow("a fingerprint block") << 65536;
    }

    void piecesDoNotMatter()
    {
        QFETCH(int, pieceSize);
        const QByteArray bytes = content(140001, 3);
        Sha1 hash;
        for (qsizetype at = 0; at < bytes.size(); at += pieceSize)
            hash.add(bytes.constData() + at, std::min<qsizetype>(pieceSize, bytes.size() - at));
        QCOMPARE(hash.result(), QCryptographicHash::hash(bytes, QCryptographicHash::Sha1));
    }
};

PK_TEST_CLASS(Sha1Test)
#include "tst_sha1.moc"
