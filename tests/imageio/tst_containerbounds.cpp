// Files whose container declares more bytes than they hold (a PNG chunk
// claiming 1.6 GB, a flipped bit in a length, a JPEG segment, WebP chunk or
// TIFF strip past the end) are refused as damaged before Qt's readers see
// them, which would allocate what the length claims; whole files still read.
// And a thumbnail that would read a whole file larger than the memory
// available is refused before it reads it.
#include "imageio/decode.h"
#include "imageio/decode_p.h"
#include "imageio/decodedimage.h"
#include "imageio/formats/containerbounds.h"
#include "testmain.h"
#include "tst_imagebytes.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using pk::imageio::DecodedImage;
using pk::imageio::DecodeOptions;
using pk::test::encoded;
using pk::test::put16;
using pk::test::put32;

namespace {

void putBE32(QByteArray &out, qint64 v)
{
    for (int i = 3; i >= 0; --i)
        out.append(char((v >> (8 * i)) & 0xFF));
}

void setLE32(QByteArray &bytes, qsizetype at, qint64 v)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char((v >> (8 * i)) & 0xFF);
}

QImage picture()
{
    QImage image(40, 30, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 6, y * 8, 120));
    }
    return image;
}

QByteArray png() { return encoded(picture(), "PNG"); }

// A PNG with a text chunk after its header that claims `length` bytes.
QByteArray pngWithTextClaiming(qint64 length)
{
    const QByteArray whole = png();
    const qsizetype afterHeader = 8 + 12 + 13; // signature, IHDR
    QByteArray text;
    putBE32(text, length);
    text.append("tEXt");
    text.append("Comment\0damaged", 15);
    return whole.first(afterHeader) + text + whole.sliced(afterHeader);
}

// The offset of the first PNG chunk of the type.
qsizetype pngChunkAt(const QByteArray &bytes, const char *type)
{
    return bytes.indexOf(type) - 4;
}

// A JPEG whose first segment after the start marker claims more bytes than
// the file holds.
QByteArray jpegWithLongSegment()
{
    QByteArray bytes = encoded(picture(), "JPEG");
    // FF D8, then the first segment's marker and length.
    bytes[4] = char(0xFF);
    bytes[5] = char(0xFF);
    return bytes;
}

// A 4 x 4 grey TIFF: header, 16 bytes of pixels, one directory.
QByteArray tiff(qint64 stripBytes, qint64 entries = 9)
{
    QByteArray out("II", 2);
    put16(out, 42);
    put32(out, 24);
    out.append(16, char(0x80));
    const auto entry = [&out](int tag, int type, qint64 count, qint64 value) {
        put16(out, tag);
        put16(out, type);
        put32(out, count);
        put32(out, value);
    };
    put16(out, int(entries));
    entry(256, 3, 1, 4);
    entry(257, 3, 1, 4);
    entry(258, 3, 1, 8);
    entry(259, 3, 1, 1);
    entry(262, 3, 1, 1);
    entry(273, 4, 1, 8);
    entry(277, 3, 1, 1);
    entry(278, 3, 1, 4);
    entry(279, 4, 1, stripBytes);
    put32(out, 0);
    return out;
}

QByteArray webp() { return encoded(picture(), "WEBP", 80); }

// Bytes this process has read through read(2) and its kin so far.
qint64 bytesReadByThisProcess()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> lines = io.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return -1;
}

} // namespace

class ContainerBoundsTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return QString();
        return path;
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    void cleanup() { pk::imageio::detail::overrideAvailableMemory(0); }

    void declaredLengths_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("fit");

        QTest::newRow("whole PNG") << "whole.png" << png() << true;
        QTest::newRow("PNG text chunk claiming 1.6 GB") << "text.png" << pngWithTextClaiming(1'600'000'000) << false;
        {
            QByteArray flipped = png();
            const qsizetype at = pngChunkAt(flipped, "IDAT");
            flipped[at] = char(uchar(flipped[at]) | 0x40); // one bit of the length
            QTest::newRow("PNG data length with a flipped bit") << "flipped.png" << flipped << false;
        }
        QTest::newRow("PNG cut in its data") << "cut.png" << png().chopped(30) << false;
        QTest::newRow("PNG with bytes after its end") << "tail.png" << png() + QByteArray(100, 'x') << true;

        QTest::newRow("whole JPEG") << "whole.jpg" << encoded(picture(), "JPEG") << true;
        QTest::newRow("JPEG segment past the end") << "segment.jpg" << jpegWithLongSegment() << false;

        QTest::newRow("whole TIFF") << "whole.tif" << tiff(16) << true;
        QTest::newRow("TIFF strip past the end") << "strip.tif" << tiff(0x40000000) << false;
        QTest::newRow("TIFF directory past the end") << "entries.tif" << tiff(16, 4000) << false;
        {
            QByteArray bytes = tiff(16);
            setLE32(bytes, 4, 0x7FFFFFF0);
            QTest::newRow("TIFF first directory past the end") << "first.tif" << bytes << false;
        }
        QTest::newRow("Qt's own TIFF") << "qt.tif" << encoded(picture(), "TIFF") << true;

        QTest::newRow("whole WebP") << "whole.webp" << webp() << true;
        {
            QByteArray riff = webp();
            setLE32(riff, 4, 0x60000000);
            QTest::newRow("WebP RIFF size past the end") << "riff.webp" << riff << false;
        }
        {
            QByteArray chunk = webp();
            setLE32(chunk, 16, 0x60000000); // the first chunk's length
            QTest::newRow("WebP chunk past the end") << "chunk.webp" << chunk << false;
        }
        QTest::newRow("not a container") << "plain.bmp" << encoded(picture(), "BMP") << true;
    }
    void declaredLengths()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, fit);
        QVERIFY(bytes.size() > 16);
        QCOMPARE(pk::imageio::detail::declaredLengthsFit(bytes), fit);

        const QString path = write(name, bytes);
        QVERIFY(!path.isEmpty());
        const DecodedImage decoded = pk::imageio::decode(path, DecodeOptions());
        const QImage thumbnail = pk::imageio::loadThumbnail(path, QSize(20, 20));
        if (fit) {
            QVERIFY2(decoded.error.isEmpty(), qPrintable(decoded.error));
            QCOMPARE(decoded.image.size(), QSize(name == QLatin1String("whole.tif") ? 4 : 40,
                                                 name == QLatin1String("whole.tif") ? 4 : 30));
            QVERIFY(!thumbnail.isNull());
        } else {
            QCOMPARE(decoded.error, QStringLiteral("%1 cannot be read: the file is damaged: it declares more "
                                                   "data than it holds")
                                        .arg(path));
            QVERIFY(decoded.image.isNull());
            QVERIFY(thumbnail.isNull());
        }
    }

    // The thumbnail of a file that has no embedded one reads the whole file;
    // when that is more than the memory available, it is refused before
    // the read. With the memory there, the same file gives its thumbnail.
    void thumbnailReadIsBoundedByMemory()
    {
        // A PNG followed by a hole: 200 MiB that cost no disk.
        const QString path = m_dir.filePath(QStringLiteral("large.png"));
        {
            QFile file(path);
            const QByteArray bytes = png();
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
            QVERIFY(file.resize(qint64(200) << 20));
        }
        pk::imageio::detail::overrideAvailableMemory(quint64(100) << 20);
        const qint64 before = bytesReadByThisProcess();
        QVERIFY(before >= 0);
        QVERIFY(pk::imageio::loadThumbnail(path, QSize(20, 20)).isNull());
        const qint64 read = bytesReadByThisProcess() - before;
        QVERIFY2(read < (qint64(4) << 20), qPrintable(QStringLiteral("%1 bytes read").arg(read)));

        pk::imageio::detail::overrideAvailableMemory(quint64(8) << 30);
        const QImage thumbnail = pk::imageio::loadThumbnail(path, QSize(20, 20));
        QVERIFY(!thumbnail.isNull());
        QCOMPARE(thumbnail.size(), QSize(27, 20));
    }
};

PK_TEST_CLASS(ContainerBoundsTest)
#include "tst_containerbounds.moc"
