// A read's memory gate against real files: a large decode asks once, before
// it reads, for the bytes it will hold (the file read whole and the decoded
// pixels, or a raw file's unpacked and processed samples), gives them back
// when it returns, and stops as cancelled when the gate says so; small reads
// do not ask, and one that cannot fit in the memory available is refused
// without waiting its turn.
#include "dngwriter.h"
#include "imageio/decode.h"
#include "imageio/decode_p.h"
#include "imageio/decodedimage.h"
#include "testmain.h"

#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <array>

using pk::imageio::DecodedImage;
using pk::imageio::DecodeOptions;
using pk::imageio::MemoryGate;

namespace {

// What a read asked of its gate and gave back.
struct GateLog
{
    bool allow = true;
    int asked = 0;
    quint64 askedBytes = 0;
    quint64 given = 0;

    MemoryGate gate()
    {
        MemoryGate g;
        g.acquire = [this](quint64 bytes) {
            ++asked;
            askedBytes += bytes;
            return allow;
        };
        g.release = [this](quint64 bytes) { given += bytes; };
        return g;
    }
};

} // namespace

class MemoryGateTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // The file for a row: name says its kind and size.
    QString writeFixture(const QString &name)
    {
        const QString path = m_dir.filePath(name);
        if (QFileInfo::exists(path))
            return path;
        if (name == QLatin1String("large.dng")) {
            pk::test::DngSpec spec;
            spec.width = 2400;
            spec.height = 1600;
            spec.fill([](int, int) { return std::array<double, 3>{0.4, 0.5, 0.3}; });
            return pk::test::writeDng(path, spec) ? path : QString();
        }
        const QSize size = name == QLatin1String("large.png")    ? QSize(3000, 2000)
                           : name == QLatin1String("large.jpg") ? QSize(4000, 3000)
                                                                : QSize(640, 480);
        QImage image(size, QImage::Format_RGB32);
        image.fill(QColor(90, 120, 200));
        return image.save(path, name.endsWith(QLatin1String(".png")) ? "PNG" : "JPG") ? path : QString();
    }

private Q_SLOTS:
    void cleanup() { pk::imageio::detail::overrideAvailableMemory(0); }

    void largeReadAsksOnceBeforeReading_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("read");
        QTest::addColumn<QSize>("bound");
        QTest::addColumn<bool>("withFile");
        QTest::addColumn<qint64>("pixelBytes");
        QTest::addColumn<bool>("allow");
        // Qt's PNG reader decodes at full size: the picture and its converted
        // copy, 16 bytes a pixel, beside the whole file.
        QTest::newRow("thumbnail of a large PNG") << "large.png" << "thumbnail" << QSize(256, 256) << true
                                                  << qint64(3000) * 2000 * 16 << true;
        QTest::newRow("thumbnail of a large PNG, stopped")
            << "large.png" << "thumbnail" << QSize(256, 256) << true << qint64(3000) * 2000 * 16 << false;
        // A decode holds the working image as well, 12 bytes a pixel more.
        QTest::newRow("standard decode of a large PNG") << "large.png" << "decode" << QSize(2560, 2560) << true
                                                        << qint64(3000) * 2000 * 28 << true;
        // Reduced to a half by DCT scaling, the smallest that covers 1500.
        QTest::newRow("reduced decode of a large JPEG") << "large.jpg" << "decode" << QSize(1500, 1500) << true
                                                        << qint64(2000) * 1500 * 28 << true;
        QTest::newRow("reduced decode of a large JPEG, stopped")
            << "large.jpg" << "decode" << QSize(1500, 1500) << true << qint64(2000) * 1500 * 28 << false;
        // LibRaw's unpacked samples (2 bytes) and its processed and working
        // images (20 bytes) a pixel; the file is read as LibRaw goes.
        QTest::newRow("full decode of a large DNG") << "large.dng" << "decode" << QSize() << false
                                                    << qint64(2400) * 1600 * 22 << true;
        QTest::newRow("full decode of a large DNG, stopped")
            << "large.dng" << "decode" << QSize() << false << qint64(2400) * 1600 * 22 << false;
        // 640 x 480 holds a few megabytes: not asked.
        QTest::newRow("decode of a small JPEG") << "small.jpg" << "decode" << QSize() << false << qint64(0) << true;
        QTest::newRow("thumbnail of a small JPEG") << "small.jpg" << "thumbnail" << QSize(256, 256) << false
                                                   << qint64(0) << true;
    }
    void largeReadAsksOnceBeforeReading()
    {
        QFETCH(QString, name);
        QFETCH(QString, read);
        QFETCH(QSize, bound);
        QFETCH(bool, withFile);
        QFETCH(qint64, pixelBytes);
        QFETCH(bool, allow);
        const QString path = writeFixture(name);
        QVERIFY(!path.isEmpty());
        const qint64 expected = pixelBytes + (withFile ? QFileInfo(path).size() : 0);

        GateLog log;
        log.allow = allow;
        bool madeImage = false;
        QString error;
        if (read == QLatin1String("thumbnail")) {
            madeImage = !pk::imageio::loadThumbnail(path, bound, log.gate()).isNull();
        } else {
            DecodeOptions options;
            options.targetSize = bound;
            options.memory = log.gate();
            const DecodedImage decoded = pk::imageio::decode(path, options);
            madeImage = !decoded.image.isNull();
            error = decoded.error;
        }
        QCOMPARE(log.asked, expected > 0 ? 1 : 0);
        QCOMPARE(log.askedBytes, quint64(expected));
        QCOMPARE(log.given, allow ? log.askedBytes : quint64(0));
        QCOMPARE(madeImage, allow);
        if (read == QLatin1String("decode"))
            QCOMPARE(error, allow ? QString() : QStringLiteral("Cancelled."));
    }

    void readThatCannotFitIsRefusedUnasked_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("read");
        QTest::addColumn<QSize>("bound");
        QTest::newRow("thumbnail of a large PNG") << "large.png" << "thumbnail" << QSize(256, 256);
        QTest::newRow("standard decode of a large PNG") << "large.png" << "decode" << QSize(2560, 2560);
        QTest::newRow("reduced decode of a large JPEG") << "large.jpg" << "decode" << QSize(1500, 1500);
        QTest::newRow("full decode of a large DNG") << "large.dng" << "decode" << QSize();
    }
    // Each of these needs more than 70 MiB: with only that available the read
    // fails as before, and never asks the gate, so it does not wait for the
    // reads in flight only to be refused.
    void readThatCannotFitIsRefusedUnasked()
    {
        QFETCH(QString, name);
        QFETCH(QString, read);
        QFETCH(QSize, bound);
        const QString path = writeFixture(name);
        QVERIFY(!path.isEmpty());
        pk::imageio::detail::overrideAvailableMemory(quint64(70) << 20);

        GateLog log;
        if (read == QLatin1String("thumbnail")) {
            QVERIFY(pk::imageio::loadThumbnail(path, bound, log.gate()).isNull());
        } else {
            DecodeOptions options;
            options.targetSize = bound;
            options.memory = log.gate();
            const DecodedImage decoded = pk::imageio::decode(path, options);
            QVERIFY(decoded.image.isNull());
            QCOMPARE(decoded.error, QStringLiteral("Not enough memory to decode %1.").arg(path));
        }
        QCOMPARE(log.asked, 0);
        QCOMPARE(log.given, quint64(0));
    }
};

PK_TEST_CLASS(MemoryGateTest)
#include "tst_memorygate.moc"
