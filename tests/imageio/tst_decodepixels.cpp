// JPEG decodes give exactly the pixels of Qt's own reader, converted to
// linear light: at full size and reduced, in colour and in grey, for the
// decoder that reads into an image of its own on huge pages.
#include "image/imagebuffer.h"
#include "imageio/decode.h"
#include "imageio/decodedimage.h"
#include "testmain.h"

#include <QImage>
#include <QImageReader>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstring>

using pk::image::ImageBuffer;

namespace {

// A noisy gradient of that size saved as a JPEG at path, in colour or grey.
bool writeNoisyJpeg(const QString &path, const QSize &size, bool grey)
{
    QImage image(size, QImage::Format_RGB32);
    QRandomGenerator random(23);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const int n = int(random.bounded(60)) - 30;
            line[x] = qRgb(std::clamp(x * 255 / size.width() + n, 0, 255),
                           std::clamp(y * 255 / size.height() + n, 0, 255), std::clamp(90 + n, 0, 255));
        }
    }
    if (grey)
        image = image.convertToFormat(QImage::Format_Grayscale8);
    return image.save(path, "JPEG", 85);
}

// Qt's reader on its own, at the given size (the stored size when invalid).
QImage readByQt(const QString &path, const QSize &scaled)
{
    QImageReader reader(path);
    reader.setAutoTransform(false);
    if (scaled.isValid())
        reader.setScaledSize(scaled);
    return reader.read();
}

bool sameValues(const ImageBuffer &a, const ImageBuffer &b)
{
    return a.size() == b.size() && !a.isNull()
        && std::memcmp(a.constData(), b.constData(), std::size_t(a.pixelCount()) * 3 * sizeof(float)) == 0;
}

} // namespace

class TestDecodePixels : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void jpegMatchesQtsReader_data()
    {
        QTest::addColumn<QSize>("stored");
        QTest::addColumn<bool>("grey");
        QTest::addColumn<QSize>("bound");
        QTest::addColumn<QSize>("decoded");
        QTest::newRow("colour, full size") << QSize(1203, 801) << false << QSize() << QSize(1203, 801);
        QTest::newRow("grey, full size") << QSize(1203, 801) << true << QSize() << QSize(1203, 801);
        QTest::newRow("colour, half size") << QSize(1203, 801) << false << QSize(500, 500) << QSize(602, 401);
        QTest::newRow("grey, quarter size") << QSize(1203, 801) << true << QSize(300, 300) << QSize(301, 201);
    }
    void jpegMatchesQtsReader()
    {
        QFETCH(QSize, stored);
        QFETCH(bool, grey);
        QFETCH(QSize, bound);
        QFETCH(QSize, decoded);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("photo.jpg"));
        QVERIFY(writeNoisyJpeg(path, stored, grey));

        pk::imageio::DecodeOptions options;
        options.targetSize = bound;
        const pk::imageio::DecodedImage result = pk::imageio::decode(path, options);
        QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
        QCOMPARE(result.image.size(), decoded);
        QCOMPARE(result.fullSize, stored);

        const QImage byQt = readByQt(path, decoded == stored ? QSize() : decoded);
        QCOMPARE(byQt.size(), decoded);
        QCOMPARE(byQt.format(), grey ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
        QVERIFY(sameValues(result.image, ImageBuffer::fromQImage(byQt)));
    }
};

PK_TEST_CLASS(TestDecodePixels)
#include "tst_decodepixels.moc"
