// The render service's standard decode: a photo larger than the preview edge
// is fitted into it by the decoder as it converts, and the cached decode is
// bit for bit the file decoded for the preview edge and then fitted, with
// the same full size and scale; photos that fit are decoded as they are.
#include "dngwriter.h"
#include "imageio/decode.h"
#include "imageio/decodedimage.h"
#include "services/renderservice.h"
#include "testmain.h"

#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cstdint>
#include <cstring>

using pk::imageio::DecodedImage;
using pk::imageio::DecodeOptions;
using pk::services::DecodedPhoto;
using pk::services::PreviewSize;
using pk::services::RenderService;

namespace {

// The expected sizes in the rows and the comparison decode both rest on this edge. It has to equal
// the edge the service uses for PreviewSize::Standard, or the size and byte checks fail.
constexpr int kPreviewEdge = 2560;

// Red rises from left to right and green from top to bottom, with noise on each pixel, so a
// different way of resampling shows up in the bytes. The fixed seed gives the same pixels on each
// run.
bool writeNoisyJpeg(const QString &path, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    std::uint32_t state = 5u;
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // The unsigned arithmetic wraps modulo 2^32, which is well defined. The top five bits
            // give 0 to 31, so n runs from -16 to 15, and the clamps catch sums such as 0 - 16 at
            // the left edge.
            state = state * 1664525u + 1013904223u;
            const int n = int(state >> 27) - 16;
            line[x] = qRgb(std::clamp(x * 255 / width + n, 0, 255), std::clamp(y * 255 / height + n, 0, 255),
                           std::clamp(140 - n, 0, 255));
        }
    }
    return image.save(path, "JPEG", 90);
}

bool writeNoisyDng(const QString &path, int width, int height, int orientation)
{
    pk::test::DngSpec spec;
    spec.width = width;
    spec.height = height;
    spec.orientation = orientation;
    spec.asShotNeutral = {0.5, 1.0, 0.7};
    spec.blackLevel = 256;
    spec.whiteLevel = 16383;
    std::uint32_t state = 9u;
    spec.fill([&state, width, height](int x, int y) -> std::array<double, 3> {
        // The state is held by reference, so the noise runs on from pixel to pixel. With n from
        // -0.0625 to about 0.062, red at x = 0 can come to 0.05 - 0.0625 = -0.0125, which the
        // clamp lifts to 0.
        state = state * 1664525u + 1013904223u;
        const double n = (double(state >> 24) - 128.0) / 2048.0;
        return {std::clamp(0.05 + 0.8 * x / width + n, 0.0, 1.0), std::clamp(0.1 + 0.7 * y / height + n, 0.0, 1.0),
                std::clamp(0.3 + n, 0.0, 1.0)};
    });
    return pk::test::writeDng(path, spec);
}

} // namespace

class TestRenderServiceStandard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void standardDecodeIsTheFittedDecode_data()
    {
        QTest::addColumn<bool>("raw");
        // The size written to the file, before the orientation is applied; "expected" is the size
        // after turning and fitting.
        QTest::addColumn<QSize>("stored");
        QTest::addColumn<int>("orientation");
        QTest::addColumn<QSize>("expected");
        QTest::addColumn<bool>("fittedByDecoder");
        // Half size gives 2700 x 1800, fitted to 2560 x 1706.
        QTest::newRow("raw, fitted after half size") << true << QSize(5400, 3600) << 1 << QSize(2560, 1706) << true;
        // Half size gives 2700 x 1800, turned to 1800 x 2700. Fitting the long edge leaves 1800 *
        // 2560 / 2700 = 1706.67 for the width, cut to 1706.
        QTest::newRow("raw turned right, fitted after half size")
            << true << QSize(5400, 3600) << 6 << QSize(1706, 2560) << true;
        // Half size gives 2560 x 1700, which fits.
        QTest::newRow("raw that half size fits") << true << QSize(5120, 3400) << 1 << QSize(2560, 1700) << false;
        // Half size would not cover the edge: the full decode is fitted.
        QTest::newRow("raw fitted from full size") << true << QSize(4000, 2600) << 1 << QSize(2560, 1664) << true;
        QTest::newRow("JPEG, fitted") << false << QSize(3000, 2000) << 1 << QSize(2560, 1706) << true;
        QTest::newRow("JPEG that fits") << false << QSize(2400, 1600) << 1 << QSize(2400, 1600) << false;
    }
    void standardDecodeIsTheFittedDecode()
    {
        QFETCH(bool, raw);
        QFETCH(QSize, stored);
        QFETCH(int, orientation);
        QFETCH(QSize, expected);
        QFETCH(bool, fittedByDecoder);
        QTemporaryDir dir;
        const QString path = dir.filePath(raw ? QStringLiteral("photo.dng") : QStringLiteral("photo.jpg"));
        QVERIFY(raw ? writeNoisyDng(path, stored.width(), stored.height(), orientation)
                    : writeNoisyJpeg(path, stored.width(), stored.height()));

        RenderService service(nullptr);
        // Atomic, so the count holds whichever thread the service decodes on.
        std::atomic<int> shrunkByDecoder{0};
        service.setDecoder([&shrunkByDecoder](const QString &file, const DecodeOptions &options) {
            const DecodedImage decoded = pk::imageio::decode(file, options);
            if (decoded.shrunkFrom.isValid())
                shrunkByDecoder.fetch_add(1);
            return decoded;
        });
        const DecodedPhoto standard = service.decode(path, PreviewSize::Standard);
        QVERIFY2(standard.error.isEmpty(), qPrintable(standard.error));
        // The pixels alone can't tell who did the fitting, so the count checks that the decoder
        // did it, and did it once.
        QCOMPARE(shrunkByDecoder.load(), fittedByDecoder ? 1 : 0);
        QCOMPARE(standard.image.size(), expected);
        // The mark the decoder sets on its own result must not reach the photo the service hands
        // out.
        QVERIFY(!standard.shrunkFrom.isValid());

        // The road before: the file decoded for the preview edge, then fitted.
        DecodeOptions options;
        options.targetSize = QSize(kPreviewEdge, kPreviewEdge);
        const DecodedImage plain = pk::imageio::decode(path, options);
        QVERIFY2(plain.error.isEmpty(), qPrintable(plain.error));
        // A decode within the edge is compared as it is, without a pass through the scaler.
        const pk::image::ImageBuffer fitted = std::max(plain.image.width(), plain.image.height()) > kPreviewEdge
            ? plain.image.scaledToFit(QSize(kPreviewEdge, kPreviewEdge))
            : plain.image;
        // The sizes have to agree first, because memcmp reads the fitted image's pixel count, at
        // three floats a pixel, from both buffers.
        QCOMPARE(standard.image.size(), fitted.size());
        QVERIFY(std::memcmp(standard.image.constData(), fitted.constData(),
                            std::size_t(fitted.pixelCount()) * 3 * sizeof(float))
                == 0);
        // An invalid full size means the decoded image already has the full size.
        const QSize full = plain.fullSize.isValid() ? plain.fullSize : plain.image.size();
        QCOMPARE(standard.fullSize, full);
        // The scale is the ratio of the long edges, so it also holds for turned photos: a full
        // size of 3000 x 2000 fitted to 2560 x 1706 gives 2560 / 3000, about 0.853.
        QCOMPARE(standard.scale, double(std::max(expected.width(), expected.height()))
                                     / double(std::max(full.width(), full.height())));
        QCOMPARE(standard.facts().asShotTemperature, plain.asShotTemperature);
        // The decoder refers to the counter, which is declared after the service and so destroyed
        // before it. Shutting down here happens while the counter still exists.
        service.shutdown();
    }
};

PK_TEST_CLASS(TestRenderServiceStandard)
#include "tst_renderservice_standard.moc"
