// How the readers touch files: metadata and embedded thumbnails of large files
// cost a few small reads (counted through /proc/self/io), and paths that are
// no regular file (FIFOs, devices, folders) fail at once with the readers'
// usual results instead of blocking or reading without end.
#include "dngwriter.h"
#include "imageio/decode.h"
#include "imageio/decodedimage.h"
#include "imageio/filemetadata.h"
#include "imageio/imagemetadata.h"
#include "imageio/readmetadata.h"
#include "imageio/sidecar.h"
#include "jpegbytes.h"
#include "testmain.h"
#include "tst_imagebytes.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <functional>
#include <future>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using pk::imageio::DecodedImage;
using pk::imageio::DecodeOptions;
using pk::test::encoded;
using pk::test::filled;
using pk::test::put16;
using pk::test::put32;

namespace {

// Bytes this process has read through read(2) and its kin so far.
qint64 bytesReadSoFar()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> lines = io.readAll().split('\n');
    for (const QByteArray &line : lines)
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    return -1;
}

// Far beyond any metadata block: the part of the file that must not be read.
constexpr qint64 kHole = qint64(256) << 20;

void entry(QByteArray &out, int tag, int type, qint64 count, qint64 value)
{
    put16(out, tag);
    put16(out, type);
    put32(out, count);
    put32(out, value);
}

// A 4 x 4 grey TIFF whose pixels follow the header and whose directory, with
// the camera make, stands behind a hole of kHole bytes (a sparse file).
bool writeSparseTiff(const QString &path)
{
    QByteArray head("II", 2);
    put16(head, 42);
    const qint64 ifd = kHole;
    put32(head, ifd);
    head.append(16, char(0x80)); // the strip at offset 8
    QByteArray dir;
    put16(dir, 10);
    const qint64 makeAt = ifd + 2 + 10 * 12 + 4;
    entry(dir, 256, 3, 1, 4);
    entry(dir, 257, 3, 1, 4);
    entry(dir, 258, 3, 1, 8);
    entry(dir, 259, 3, 1, 1);
    entry(dir, 262, 3, 1, 1);
    entry(dir, 271, 2, 9, makeAt);
    entry(dir, 273, 4, 1, 8);
    entry(dir, 277, 3, 1, 1);
    entry(dir, 278, 3, 1, 4);
    entry(dir, 279, 4, 1, 16);
    put32(dir, 0);
    dir.append("Bigmaker", 9);
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(head) == head.size() && file.seek(ifd)
        && file.write(dir) == dir.size();
}

// bytes followed by a hole of kHole bytes.
bool writeWithHole(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size()
        && file.resize(bytes.size() + kHole);
}

// A JPEG with an EXIF segment holding a make and, in the second directory, a
// JPEG thumbnail.
QByteArray jpegWithThumbnail(const QByteArray &jpeg, const QByteArray &thumbnail)
{
    QByteArray tiff("II", 2);
    put16(tiff, 42);
    put32(tiff, 8);
    put16(tiff, 1);
    entry(tiff, 271, 2, 4, 0); // "Big" inline: patched below
    tiff[8 + 2 + 8] = 'B';
    tiff[8 + 2 + 9] = 'i';
    tiff[8 + 2 + 10] = 'g';
    tiff[8 + 2 + 11] = 0;
    const quint32 second = 26;
    put32(tiff, second);
    tiff += pk::test::thumbnailDirectory(thumbnail, second);
    return pk::test::withSegmentAfterStart(jpeg, pk::test::exifSegment(tiff));
}

} // namespace

class TestFileReading : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    // Runs work on a thread; a reader blocked on a FIFO is released by
    // opening the FIFO's other end, and the test fails.
    void runUnblocked(const QString &fifo, const std::function<void()> &work)
    {
        std::future<void> done = std::async(std::launch::async, work);
        if (done.wait_for(std::chrono::seconds(30)) == std::future_status::ready) {
            done.get();
            return;
        }
        const int writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close(writer);
        done.wait();
        QFAIL("the reader blocked on a FIFO");
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void metadataOfLargeFiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("make");
        QTest::addColumn<int>("width");
        QTest::newRow("TIFF with its directory at the end") << "big.tif" << "Bigmaker" << 4;
        QTest::newRow("JPEG with a long tail") << "big.jpg" << "Big" << 64;
        QTest::newRow("DNG with a long tail") << "big.dng" << "Testmaker" << 32;
    }
    void metadataOfLargeFiles()
    {
        QFETCH(QString, name);
        QFETCH(QString, make);
        QFETCH(int, width);
        const QString path = m_dir.filePath(name);
        if (name.endsWith(QLatin1String("tif"))) {
            QVERIFY(writeSparseTiff(path));
        } else if (name.endsWith(QLatin1String("jpg"))) {
            const QByteArray thumb = encoded(filled(32, 24, QColor(220, 20, 20)), "JPG");
            QVERIFY(writeWithHole(path, jpegWithThumbnail(encoded(filled(64, 48, QColor(20, 20, 220)), "JPG"), thumb)));
        } else {
            pk::test::DngSpec spec;
            spec.width = 32;
            spec.height = 24;
            spec.fill([](int, int) { return std::array<double, 3>{0.3, 0.3, 0.3}; });
            QVERIFY(writeWithHole(path, pk::test::dngBytes(spec)));
        }
        QVERIFY(QFileInfo(path).size() > kHole);

        const qint64 before = bytesReadSoFar();
        QVERIFY(before >= 0);
        const pk::imageio::ImageMetadata m = pk::imageio::readMetadata(path);
        const qint64 read = bytesReadSoFar() - before;
        QCOMPARE(m.make, make);
        QCOMPARE(m.width, width);
        QVERIFY2(read < (qint64(4) << 20), qPrintable(QStringLiteral("%1 bytes read").arg(read)));
    }

    // An embedded thumbnail is found and decoded without reading the file.
    void thumbnailOfLargeJpeg()
    {
        const QString path = m_dir.filePath(QStringLiteral("bigthumb.jpg"));
        const QByteArray thumb = encoded(filled(32, 24, QColor(220, 20, 20)), "JPG");
        QVERIFY(writeWithHole(path, jpegWithThumbnail(encoded(filled(64, 48, QColor(20, 20, 220)), "JPG"), thumb)));
        const qint64 before = bytesReadSoFar();
        const QImage image = pk::imageio::loadThumbnail(path, QSize());
        const qint64 read = bytesReadSoFar() - before;
        QCOMPARE(image.size(), QSize(32, 24));
        QVERIFY(image.pixelColor(16, 12).red() > 150);
        QVERIFY2(read < (qint64(4) << 20), qPrintable(QStringLiteral("%1 bytes read").arg(read)));
    }

    void notRegularFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("FIFO") << "fifo";
        QTest::newRow("character device") << "device";
        QTest::newRow("folder") << "folder";
    }
    void notRegularFiles()
    {
        QFETCH(QString, kind);
        const QString path = m_dir.filePath(kind + QStringLiteral(".jpg"));
        QFile::remove(path);
        if (kind == QLatin1String("fifo"))
            QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else if (kind == QLatin1String("device"))
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
        else
            QVERIFY(QDir(m_dir.path()).mkdir(kind + QStringLiteral(".jpg")));

        pk::imageio::ImageMetadata m;
        runUnblocked(path, [&] { m = pk::imageio::readMetadata(path); });
        QCOMPARE(m.width, 0);
        QVERIFY(m.make.isEmpty());

        DecodedImage decoded;
        runUnblocked(path, [&] { decoded = pk::imageio::decode(path, DecodeOptions()); });
        QCOMPARE(decoded.error, QStringLiteral("Cannot open %1: not a regular file").arg(path));
        QVERIFY(decoded.image.isNull());

        QImage thumb;
        runUnblocked(path, [&] { thumb = pk::imageio::loadThumbnail(path, QSize(64, 64)); });
        QVERIFY(thumb.isNull());

        const QString raw = m_dir.filePath(kind + QStringLiteral(".dng"));
        QVERIFY(QFile::rename(path, raw));
        runUnblocked(raw, [&] { decoded = pk::imageio::decode(raw, DecodeOptions()); });
        QCOMPARE(decoded.error, QStringLiteral("Cannot open %1: not a regular file").arg(raw));
        runUnblocked(raw, [&] { m = pk::imageio::readMetadata(raw); });
        QCOMPARE(m.width, 0);
    }

    // Each function that opens a photo or its sidecar by path refuses
    // anything but a regular file before reading, with its usual failure:
    // it never waits on a FIFO (a blocking open would wait for a writer for
    // good) nor reads a folder.
    void pathReadersRefuseWhatIsNoRegularFile_data()
    {
        QTest::addColumn<QString>("reader");
        QTest::addColumn<QString>("kind");
        for (const char *kind : {"fifo", "folder"}) {
            for (const char *reader : {"fingerprint", "sidecar", "embedded XMP", "metadata write",
                                       "sidecar write", "whole file"})
                QTest::addRow("%s of a %s", reader, kind) << QString::fromLatin1(reader) << QString::fromLatin1(kind);
        }
    }
    void pathReadersRefuseWhatIsNoRegularFile()
    {
        QFETCH(QString, reader);
        QFETCH(QString, kind);
        const QString path = m_dir.filePath(QStringLiteral("refused-") + kind
                                            + (reader.contains(QLatin1String("sidecar")) ? QStringLiteral(".xmp")
                                                                                        : QStringLiteral(".jpg")));
        if (!QFileInfo::exists(path)) {
            if (kind == QLatin1String("fifo"))
                QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
            else
                QVERIFY(QDir(m_dir.path()).mkdir(QFileInfo(path).fileName()));
        }
        const QString refused = QStringLiteral("Cannot open %1: not a regular file").arg(path);
        QString error;
        bool ok = true;
        if (reader == QLatin1String("fingerprint")) {
            QByteArray fingerprint("untouched");
            runUnblocked(path, [&] { fingerprint = pk::imageio::fileFingerprint(path); });
            QCOMPARE(fingerprint, QByteArray());
            return;
        }
        pk::imageio::ImageMetadata metadata;
        metadata.title = QStringLiteral("Title");
        if (reader == QLatin1String("sidecar")) {
            runUnblocked(path, [&] { ok = pk::imageio::readSidecar(path, &metadata, nullptr, &error); });
        } else if (reader == QLatin1String("embedded XMP")) {
            runUnblocked(path, [&] { ok = pk::imageio::readEmbeddedXmp(path, &metadata, nullptr, &error); });
        } else if (reader == QLatin1String("metadata write")) {
            runUnblocked(path, [&] { ok = pk::imageio::writeMetadata(path, metadata, QJsonObject(), &error); });
        } else if (reader == QLatin1String("sidecar write")) {
            // An existing sidecar that cannot be read is never replaced.
            runUnblocked(path, [&] { ok = pk::imageio::writeSidecar(path, metadata, QJsonObject(), &error); });
        } else {
            QByteArray bytes("untouched");
            runUnblocked(path, [&] { ok = pk::imageio::readWholeFile(path, bytes, &error); });
        }
        QVERIFY(!ok);
        QCOMPARE(error, refused);
        const QFileInfo after(path);
        QVERIFY(kind == QLatin1String("fifo") ? !after.isFile() && !after.isDir() : after.isDir());
    }
};

PK_TEST_CLASS(TestFileReading)
#include "tst_filereading.moc"
