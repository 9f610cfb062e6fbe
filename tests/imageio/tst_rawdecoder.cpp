// Raw decoding through LibRaw on DNG files the tests write: colours through
// the camera matrix, half-size decoding, orientation, highlight roll-off,
// cancellation, failures, thumbnails and metadata.
#include "dngwriter.h"
#include "imageio/decodedimage.h"
#include "imageio/imagemetadata.h"
#include "imageio/orientation.h"
#include "imageio/rawdecoder.h"
#include "jpegbytes.h"
#include "testmain.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>

using pk::image::ImageBuffer;
using pk::imageio::DecodedImage;
using pk::imageio::DecodeOptions;
using pk::test::DngSpec;
namespace detail = pk::imageio::detail;

namespace {

using Vec3 = std::array<double, 3>;

const std::array<double, 9> kCameraMatrix{0.9, -0.2, -0.1, -0.3, 1.2, 0.1, 0.0, 0.1, 0.6};
// Linear sRGB (D65) to XYZ, as LibRaw applies it.
const double kSrgbToXyz[3][3] = {{0.412453, 0.357580, 0.180423},
                                 {0.212671, 0.715160, 0.072169},
                                 {0.019334, 0.119193, 0.950227}};

Vec3 cameraOf(const Vec3 &linearSrgb)
{
    Vec3 xyz{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            xyz[size_t(r)] += kSrgbToXyz[r][c] * linearSrgb[size_t(c)];
    Vec3 camera{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            camera[size_t(r)] += kCameraMatrix[size_t(r * 3 + c)] * xyz[size_t(c)];
    return camera;
}

double largest(const Vec3 &v) { return std::max({v[0], v[1], v[2]}); }

// The camera's raw values, as fractions of the white level, of a working-space
// colour when white (1, 1, 1) sits at the white level in its largest channel.
Vec3 rawOf(const Vec3 &linearSrgb)
{
    const double top = largest(cameraOf({1, 1, 1}));
    Vec3 camera = cameraOf(linearSrgb);
    for (double &v : camera)
        v /= top;
    return camera;
}

const Vec3 kColourPatch{0.45, 0.25, 0.12};

// Left half a 0.5 grey, right half a known colour; the camera neutral is that
// of D65 under the matrix.
DngSpec patchDng(DngSpec::Layout layout, int width = 64, int height = 48)
{
    DngSpec spec;
    spec.width = width;
    spec.height = height;
    spec.layout = layout;
    spec.colorMatrix1 = kCameraMatrix;
    spec.colorMatrix2 = kCameraMatrix;
    const Vec3 neutral = rawOf({1, 1, 1});
    spec.asShotNeutral = neutral;
    const Vec3 grey = rawOf({0.5, 0.5, 0.5});
    const Vec3 colour = rawOf(kColourPatch);
    spec.fill([&](int x, int) { return x < width / 2 ? grey : colour; });
    return spec;
}

QString writeFixture(const QTemporaryDir &dir, const DngSpec &spec, const QString &name = "photo.dng")
{
    const QString path = dir.filePath(name);
    return pk::test::writeDng(path, spec) ? path : QString();
}

QString writeBytes(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(bytes);
    return file.fileName();
}

Vec3 pixel(const ImageBuffer &buffer, int x, int y)
{
    const float *p = buffer.constRow(y) + 3 * x;
    return {p[0], p[1], p[2]};
}

QString describe(const Vec3 &v)
{
    return QStringLiteral("(%1, %2, %3)").arg(v[0]).arg(v[1]).arg(v[2]);
}

bool near(const Vec3 &a, const Vec3 &b, double tolerance)
{
    for (size_t k = 0; k < 3; ++k)
        if (!(std::fabs(a[k] - b[k]) <= tolerance))
            return false;
    return true;
}

bool sameRawBuffers(const ImageBuffer &a, const ImageBuffer &b)
{
    if (a.size() != b.size() || a.isNull())
        return false;
    return std::equal(a.constData(), a.constData() + a.pixelCount() * 3, b.constData());
}

QByteArray smallJpeg(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(QColor(20, 200, 40));
    // A red left edge tells how the thumbnail was turned.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width / 4; ++x)
            image.setPixelColor(x, y, QColor(230, 10, 10));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 95);
    return bytes;
}

// Fills a stretch of the stack below the caller with a byte pattern, so that
// a callee reading stack memory it never wrote sees that pattern.
__attribute__((noinline)) void scribbleStack(uchar pattern)
{
    volatile uchar area[256 * 1024];
    for (size_t i = 0; i < sizeof area; ++i)
        area[i] = uchar(pattern + i * 131);
}

} // namespace

class TestRawDecoder : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void colours_data()
    {
        QTest::addColumn<int>("layout");
        QTest::addColumn<double>("baselineExposure");
        QTest::newRow("CFA mosaic") << int(DngSpec::Layout::Cfa) << 0.0;
        QTest::newRow("linear raw") << int(DngSpec::Layout::Linear) << 0.0;
        QTest::newRow("CFA, baseline exposure +1") << int(DngSpec::Layout::Cfa) << 1.0;
        QTest::newRow("linear, baseline exposure -0.5") << int(DngSpec::Layout::Linear) << -0.5;
    }
    // A grey patch stays grey at its level, the colour patch lands where the
    // camera matrix says, both scaled by the baseline exposure.
    void colours()
    {
        QFETCH(int, layout);
        QFETCH(double, baselineExposure);
        DngSpec spec = patchDng(DngSpec::Layout(layout));
        spec.baselineExposure = baselineExposure;
        const QString path = writeFixture(m_dir, spec);
        const DecodedImage decoded = detail::decodeRaw(path, DecodeOptions());
        QVERIFY2(decoded.error.isEmpty(), qPrintable(decoded.error));
        QVERIFY(decoded.raw);
        QCOMPARE(decoded.image.size(), QSize(64, 48));
        QCOMPARE(decoded.fullSize, QSize(64, 48));
        QCOMPARE(decoded.scale, 1.0);
        const double gain = std::exp2(baselineExposure);
        const Vec3 grey = pixel(decoded.image, 16, 24);
        QVERIFY2(near(grey, {0.5 * gain, 0.5 * gain, 0.5 * gain}, 0.01 * gain), qPrintable(describe(grey)));
        const Vec3 colour = pixel(decoded.image, 48, 24);
        const Vec3 expected{kColourPatch[0] * gain, kColourPatch[1] * gain, kColourPatch[2] * gain};
        QVERIFY2(near(colour, expected, 0.01 * gain), qPrintable(describe(colour)));
        // The neutral is D65 under the camera matrix.
        QVERIFY2(std::fabs(decoded.asShotTemperature - 6504) < 30, qPrintable(QString::number(decoded.asShotTemperature)));
    }

    void monochrome()
    {
        DngSpec spec;
        spec.width = 48;
        spec.height = 32;
        spec.layout = DngSpec::Layout::Mono;
        spec.fill([](int x, int) { return Vec3{x < 24 ? 0.25 : 0.97, 0, 0}; });
        const DecodedImage decoded = detail::decodeRaw(writeFixture(m_dir, spec, "mono.dng"), DecodeOptions());
        QVERIFY2(decoded.error.isEmpty(), qPrintable(decoded.error));
        QCOMPARE(decoded.asShotTemperature, 5500.0);
        const Vec3 dark = pixel(decoded.image, 10, 16);
        const Vec3 bright = pixel(decoded.image, 40, 16);
        QVERIFY2(near(dark, {0.25, 0.25, 0.25}, 0.002), qPrintable(describe(dark)));
        // Near the white level there is no roll-off: the value stays as it is.
        QVERIFY2(near(bright, {0.97, 0.97, 0.97}, 0.002), qPrintable(describe(bright)));
    }

    // A one-colour raw must not depend on anything LibRaw derives from its
    // colour matrix (LibRaw leaves part of that derivation uninitialised for
    // one-channel files): the same file decodes to the same bytes every time,
    // whatever ran before it on the thread and whatever its stack held.
    void monochromeIsStable()
    {
        DngSpec spec;
        spec.width = 40;
        spec.height = 24;
        spec.layout = DngSpec::Layout::Mono;
        spec.blackLevel = 256;
        spec.whiteLevel = 16383;
        spec.fill([](int x, int y) { return Vec3{x < 20 ? 0.1 + 0.01 * y : 0.8, 0, 0}; });
        const QString mono = writeFixture(m_dir, spec, "mono-stable.dng");
        const QString colour = writeFixture(m_dir, patchDng(DngSpec::Layout::Cfa), "colour-before.dng");

        const DecodedImage first = detail::decodeRaw(mono, DecodeOptions());
        QVERIFY2(first.error.isEmpty(), qPrintable(first.error));
        // The values are the samples scaled by black and white level.
        for (const int y : {0, 11, 23}) {
            const double level = 0.1 + 0.01 * y;
            const Vec3 dark = pixel(first.image, 5, y);
            QVERIFY2(near(dark, {level, level, level}, 0.002), qPrintable(describe(dark)));
        }
        const Vec3 bright = pixel(first.image, 30, 5);
        QVERIFY2(near(bright, {0.8, 0.8, 0.8}, 0.002), qPrintable(describe(bright)));

        for (int round = 0; round < 24; ++round) {
            const DecodedImage other = detail::decodeRaw(colour, DecodeOptions());
            QVERIFY2(other.error.isEmpty(), qPrintable(other.error));
            // Leave a different pattern on the stack each round, where the
            // decoder's frames will lie next.
            scribbleStack(uchar(round * 37 + 11));
            DecodedImage again;
            if (round % 3 == 2) {
                std::thread worker([&] {
                    scribbleStack(uchar(round * 53 + 7));
                    again = detail::decodeRaw(mono, DecodeOptions());
                });
                worker.join();
            } else {
                again = detail::decodeRaw(mono, DecodeOptions());
            }
            QVERIFY2(again.error.isEmpty(), qPrintable(again.error));
            QVERIFY2(sameRawBuffers(first.image, again.image), qPrintable(QStringLiteral("round %1").arg(round)));
        }
    }

    // Clipped sensor values of a warm-balanced camera differ per channel after
    // white balance; the roll-off pulls them together, so clipped areas are
    // neutral rather than tinted.
    void clippedHighlightsRollOffToNeutral()
    {
        DngSpec spec = patchDng(DngSpec::Layout::Linear);
        spec.fill([](int x, int) { return x < 32 ? Vec3{1.0, 1.0, 1.0} : Vec3{0.2, 0.2, 0.2}; });
        const DecodedImage decoded = detail::decodeRaw(writeFixture(m_dir, spec, "clipped.dng"), DecodeOptions());
        QVERIFY2(decoded.error.isEmpty(), qPrintable(decoded.error));
        const Vec3 clipped = pixel(decoded.image, 10, 10);
        QVERIFY2(std::fabs(clipped[0] - clipped[1]) < 1e-3 && std::fabs(clipped[1] - clipped[2]) < 1e-3,
                 qPrintable(describe(clipped)));
        QVERIFY2(clipped[1] >= 0.999, qPrintable(describe(clipped)));
        // Values well below the clip level are not touched: an unbalanced
        // camera grey stays tinted.
        const Vec3 low = pixel(decoded.image, 50, 10);
        QVERIFY2(std::fabs(low[0] - low[2]) > 0.02, qPrintable(describe(low)));
    }

    void sizes_data()
    {
        QTest::addColumn<QSize>("target");
        QTest::addColumn<int>("orientation");
        QTest::addColumn<bool>("applyOrientation");
        QTest::addColumn<QSize>("imageSize");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QSize>("fullSize");
        QTest::newRow("small target decodes at half size") << QSize(100, 70) << 1 << true << QSize(300, 200) << 0.5 << QSize(600, 400);
        QTest::newRow("target of exactly half") << QSize(300, 200) << 1 << true << QSize(300, 200) << 0.5 << QSize(600, 400);
        QTest::newRow("target one pixel above half") << QSize(301, 201) << 1 << true << QSize(600, 400) << 1.0 << QSize(600, 400);
        QTest::newRow("a square bound is met by the photo fitted into it") << QSize(256, 256) << 1 << true << QSize(300, 200) << 0.5 << QSize(600, 400);
        QTest::newRow("a bound wider than half but flatter than the photo") << QSize(301, 200) << 1 << true << QSize(300, 200) << 0.5 << QSize(600, 400);
        QTest::newRow("a fitted size above half") << QSize(400, 400) << 1 << true << QSize(600, 400) << 1.0 << QSize(600, 400);
        QTest::newRow("large target decodes at full size") << QSize(400, 300) << 1 << true << QSize(600, 400) << 1.0 << QSize(600, 400);
        QTest::newRow("no target") << QSize() << 1 << true << QSize(600, 400) << 1.0 << QSize(600, 400);
        QTest::newRow("empty target") << QSize(0, 0) << 1 << true << QSize(600, 400) << 1.0 << QSize(600, 400);
        QTest::newRow("flip 6 applied gives portrait") << QSize(70, 100) << 6 << true << QSize(200, 300) << 0.5 << QSize(400, 600);
        QTest::newRow("flip 6 applied, portrait target too tall for half") << QSize(201, 301) << 6 << true << QSize(400, 600) << 1.0 << QSize(400, 600);
        QTest::newRow("flip 6 applied, a square bound fits the portrait") << QSize(256, 256) << 6 << true << QSize(200, 300) << 0.5 << QSize(400, 600);
        QTest::newRow("flip 6 not applied stays landscape") << QSize(100, 70) << 6 << false << QSize(300, 200) << 0.5 << QSize(600, 400);
    }
    void sizes()
    {
        QFETCH(QSize, target);
        QFETCH(int, orientation);
        QFETCH(bool, applyOrientation);
        QFETCH(QSize, imageSize);
        QFETCH(double, scale);
        QFETCH(QSize, fullSize);
        DngSpec spec = patchDng(DngSpec::Layout::Cfa, 600, 400);
        spec.orientation = orientation;
        DecodeOptions options;
        options.targetSize = target;
        options.applyOrientation = applyOrientation;
        const DecodedImage decoded = detail::decodeRaw(writeFixture(m_dir, spec, "sizes.dng"), options);
        QVERIFY2(decoded.error.isEmpty(), qPrintable(decoded.error));
        QCOMPARE(decoded.image.size(), imageSize);
        QCOMPARE(decoded.scale, scale);
        QCOMPARE(decoded.fullSize, fullSize);
        // Half size keeps the colours: the grey half is on the left, or on
        // top once turned by orientation 6.
        const bool turned = applyOrientation && orientation == 6;
        const Vec3 grey = turned ? pixel(decoded.image, imageSize.width() / 2, imageSize.height() / 4)
                                 : pixel(decoded.image, imageSize.width() / 4, imageSize.height() / 2);
        QVERIFY2(near(grey, {0.5, 0.5, 0.5}, 0.01), qPrintable(describe(grey)));
    }

    void orientations_data()
    {
        QTest::addColumn<int>("orientation");
        for (int o = 1; o <= 8; ++o)
            QTest::newRow(qPrintable(QStringLiteral("orientation %1").arg(o))) << o;
    }
    // Turning during the conversion gives exactly what turning the stored
    // image afterwards gives.
    void orientations()
    {
        QFETCH(int, orientation);
        DngSpec spec;
        spec.width = 40;
        spec.height = 30;
        spec.layout = DngSpec::Layout::Linear;
        spec.colorMatrix1 = kCameraMatrix;
        spec.colorMatrix2 = kCameraMatrix;
        spec.asShotNeutral = rawOf({1, 1, 1});
        spec.orientation = orientation;
        spec.fill([](int x, int y) { return Vec3{0.01 * x, 0.02 * y, 0.3}; });
        const QString path = writeFixture(m_dir, spec, "orientation.dng");
        DecodeOptions stored;
        stored.applyOrientation = false;
        const DecodedImage plain = detail::decodeRaw(path, stored);
        const DecodedImage upright = detail::decodeRaw(path, DecodeOptions());
        QVERIFY2(plain.error.isEmpty() && upright.error.isEmpty(), qPrintable(plain.error + upright.error));
        QCOMPARE(plain.image.size(), QSize(40, 30));
        QVERIFY(sameRawBuffers(upright.image, detail::orientedBuffer(plain.image, orientation)));
        QCOMPARE(upright.fullSize, orientation >= 5 ? QSize(30, 40) : QSize(40, 30));
    }

    void shrunkDecode_data()
    {
        QTest::addColumn<int>("layout");
        QTest::addColumn<int>("orientation");
        QTest::addColumn<QSize>("stored");
        QTest::addColumn<QSize>("target");
        QTest::addColumn<int>("divisor"); // of the decode's size; 0 asks for a size no smaller
        QTest::addColumn<bool>("shrinks");
        const int cfa = int(DngSpec::Layout::Cfa);
        const int linear = int(DngSpec::Layout::Linear);
        const int mono = int(DngSpec::Layout::Mono);
        QTest::newRow("mosaic to a third") << cfa << 1 << QSize(600, 400) << QSize() << 3 << true;
        QTest::newRow("mosaic, odd ratio") << cfa << 1 << QSize(601, 403) << QSize() << 7 << true;
        // Wide rows make several bands, so bands that share a row meet.
        QTest::newRow("wide mosaic, many bands") << cfa << 1 << QSize(3000, 600) << QSize() << 4 << true;
        QTest::newRow("mosaic, upside down") << cfa << 3 << QSize(600, 400) << QSize() << 3 << true;
        QTest::newRow("mosaic, turned right") << cfa << 6 << QSize(600, 400) << QSize() << 5 << true;
        QTest::newRow("mosaic, turned left and mirrored") << cfa << 5 << QSize(500, 300) << QSize() << 2 << true;
        QTest::newRow("mosaic, turned left") << cfa << 8 << QSize(600, 400) << QSize() << 3 << true;
        QTest::newRow("linear raw") << linear << 1 << QSize(300, 200) << QSize() << 3 << true;
        QTest::newRow("half size, then shrunk") << cfa << 6 << QSize(600, 400) << QSize(100, 150) << 2 << true;
        QTest::newRow("a size no smaller keeps the full decode") << cfa << 1 << QSize(600, 400) << QSize() << 0 << false;
        QTest::newRow("one-colour sensors keep the full decode") << mono << 1 << QSize(300, 200) << QSize() << 3 << false;
    }
    // A decode asked to shrink converts LibRaw's rows straight into the
    // shrink: the same bytes as the full decode shrunk afterwards, with the
    // full decode's size and facts handed to the question and reported.
    void shrunkDecode()
    {
        QFETCH(int, layout);
        QFETCH(int, orientation);
        QFETCH(QSize, stored);
        QFETCH(QSize, target);
        QFETCH(int, divisor);
        QFETCH(bool, shrinks);
        DngSpec spec;
        spec.width = stored.width();
        spec.height = stored.height();
        spec.layout = DngSpec::Layout(layout);
        spec.colorMatrix1 = kCameraMatrix;
        spec.colorMatrix2 = kCameraMatrix;
        spec.asShotNeutral = rawOf({1, 1, 1});
        spec.orientation = orientation;
        spec.blackLevel = 256;
        spec.whiteLevel = 16383;
        quint32 noise = 3;
        // A noisy gradient with a clipped stripe, so the roll-off is used.
        spec.fill([&noise, stored](int x, int y) {
            noise = noise * 1664525u + 1013904223u;
            const double n = (double(noise >> 24) - 128.0) / 2048.0;
            if (y % 37 < 3)
                return Vec3{1.0, 1.0, 1.0};
            return Vec3{std::clamp(0.05 + 0.9 * x / stored.width() + n, 0.0, 1.0),
                        std::clamp(0.1 + 0.8 * y / stored.height() + n, 0.0, 1.0), std::clamp(0.3 + n, 0.0, 1.0)};
        });
        const QString path = writeFixture(m_dir, spec, "shrunk.dng");
        DecodeOptions plainOptions;
        plainOptions.targetSize = target;
        const DecodedImage full = detail::decodeRaw(path, plainOptions);
        QVERIFY2(full.error.isEmpty(), qPrintable(full.error));

        QSize asked;
        pk::develop::SourceFacts seen;
        DecodeOptions options = plainOptions;
        options.shrinkTo = [&](const QSize &decoded, const pk::develop::SourceFacts &facts) {
            asked = decoded;
            seen = facts;
            return divisor > 0 ? QSize(decoded.width() / divisor, decoded.height() / divisor) : decoded;
        };
        const DecodedImage shrunk = detail::decodeRaw(path, options);
        QVERIFY2(shrunk.error.isEmpty(), qPrintable(shrunk.error));
        if (layout != int(DngSpec::Layout::Mono)) {
            QCOMPARE(asked, full.image.size());
            QCOMPARE(seen.raw, true);
            QCOMPARE(seen.scale, full.scale);
            QCOMPARE(seen.asShotTemperature, full.asShotTemperature);
            QCOMPARE(seen.asShotTint, full.asShotTint);
        }
        QCOMPARE(shrunk.scale, full.scale);
        QCOMPARE(shrunk.fullSize, full.fullSize);
        QCOMPARE(shrunk.asShotTemperature, full.asShotTemperature);
        QCOMPARE(shrunk.asShotTint, full.asShotTint);
        const ImageBuffer expected =
            shrinks ? full.image.scaled(full.image.width() / divisor, full.image.height() / divisor) : full.image;
        QCOMPARE(shrunk.shrunkFrom, shrinks ? full.image.size() : QSize());
        QCOMPARE(shrunk.image.size(), expected.size());
        QVERIFY(!expected.isNull());
        QVERIFY(std::memcmp(shrunk.image.constData(), expected.constData(),
                            std::size_t(expected.pixelCount()) * 3 * sizeof(float))
                == 0);
    }

    // A decode to be shrunk that is cancelled while LibRaw processes ends
    // with "Cancelled." and no image.
    void shrunkDecodeCancelled()
    {
        DngSpec spec;
        spec.width = 1200;
        spec.height = 800;
        spec.fill([](int x, int y) { return Vec3{0.2 + 0.0005 * x, 0.3, 0.1 + 0.0005 * y}; });
        const QString path = writeFixture(m_dir, spec, "shrunk-cancel.dng");
        std::atomic<bool> cancel{false};
        DecodeOptions options;
        options.cancel = &cancel;
        options.shrinkTo = [&cancel](const QSize &decoded, const pk::develop::SourceFacts &) {
            // Asked once LibRaw has unpacked the file: cancel from here on.
            cancel.store(true);
            return QSize(decoded.width() / 4, decoded.height() / 4);
        };
        const DecodedImage decoded = detail::decodeRaw(path, options);
        QCOMPARE(decoded.error, QStringLiteral("Cancelled."));
        QVERIFY(decoded.image.isNull());
        QCOMPARE(detail::runningRawDecodes(), 0);
    }

    void failures_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expected"); // %1 is the path; a trailing * matches any rest
        QTest::newRow("empty file") << QByteArray() << "%1 is empty.";
        QTest::newRow("text file") << QByteArray("just some words, not a raw file\n").repeated(20)
                                   << "The raw file cannot be decoded: *";
        QTest::newRow("tiny file") << QByteArray("II*\0", 4) << "The raw file cannot be decoded: *";
        const QByteArray dng = pk::test::dngBytes(patchDng(DngSpec::Layout::Cfa));
        QTest::newRow("header and directory only") << dng.left(600) << "The raw file cannot be decoded: *";
    }
    void failures()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        const QString path = writeBytes(m_dir, QStringLiteral("bad.nef"), bytes);
        const DecodedImage decoded = detail::decodeRaw(path, DecodeOptions());
        QVERIFY(decoded.raw);
        QVERIFY(decoded.image.isNull());
        if (expected.endsWith(QLatin1Char('*')))
            QVERIFY2(decoded.error.startsWith(expected.chopped(1)) && decoded.error.size() > expected.size(),
                     qPrintable(decoded.error));
        else
            QCOMPARE(decoded.error, expected.arg(path));
    }

    // A header that claims 40000 x 20000 pixels is refused before anything
    // of that size is allocated.
    void pixelCap()
    {
        DngSpec spec;
        spec.width = 40000;
        spec.height = 20000;
        const QString path = writeFixture(m_dir, spec, "huge.dng");
        const DecodedImage decoded = detail::decodeRaw(path, DecodeOptions());
        QCOMPARE(decoded.error, QStringLiteral("Not enough memory to decode %1.").arg(path));
        QVERIFY(decoded.image.isNull());
    }

    void missingFile()
    {
        const QString path = m_dir.filePath(QStringLiteral("absent.cr2"));
        const DecodedImage decoded = detail::decodeRaw(path, DecodeOptions());
        QVERIFY(decoded.raw);
        QVERIFY(decoded.image.isNull());
        QVERIFY2(decoded.error.startsWith(QStringLiteral("Cannot open %1: ").arg(path)), qPrintable(decoded.error));
    }

    // A file cut inside its pixel data decodes as far as it goes or fails
    // with a message; it never reads past its end.
    void truncatedPixelData()
    {
        const QByteArray dng = pk::test::dngBytes(patchDng(DngSpec::Layout::Cfa));
        const QString path = writeBytes(m_dir, QStringLiteral("cut.dng"), dng.left(dng.size() / 2));
        const DecodedImage decoded = detail::decodeRaw(path, DecodeOptions());
        QVERIFY(decoded.raw);
        QVERIFY(decoded.error.isEmpty() != decoded.image.isNull());
    }

    void cancelledBeforeStart()
    {
        const QString path = writeFixture(m_dir, patchDng(DngSpec::Layout::Cfa));
        std::atomic<bool> cancel{true};
        DecodeOptions options;
        options.cancel = &cancel;
        const DecodedImage decoded = detail::decodeRaw(path, options);
        QCOMPARE(decoded.error, QStringLiteral("Cancelled."));
        QVERIFY(decoded.image.isNull());
    }

    // The flag is set from another thread while LibRaw works on a large
    // mosaic; LibRaw's progress handler or the next check point stops it.
    void cancelledWhileProcessing()
    {
        DngSpec spec;
        spec.width = 3000;
        spec.height = 2000;
        spec.fill([](int x, int y) { return Vec3{0.2 + 0.0001 * x, 0.3, 0.1 + 0.0001 * y}; });
        const QString path = writeFixture(m_dir, spec, "large.dng");
        std::atomic<bool> cancel{false};
        DecodeOptions options;
        options.cancel = &cancel;
        std::thread canceller([&cancel] {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            cancel.store(true);
        });
        const DecodedImage decoded = detail::decodeRaw(path, options);
        canceller.join();
        QCOMPARE(decoded.error, QStringLiteral("Cancelled."));
        QVERIFY(decoded.image.isNull());
        QVERIFY(decoded.raw);
    }

    // LibRaw's OpenMP steps get the decode's share of the cores; the
    // calling thread's own OpenMP setting is the same afterwards.
    void openMpSettingRestored()
    {
        auto get = reinterpret_cast<int (*)()>(dlsym(RTLD_DEFAULT, "omp_get_max_threads"));
        auto set = reinterpret_cast<void (*)(int)>(dlsym(RTLD_DEFAULT, "omp_set_num_threads"));
        if (!get || !set)
            QSKIP("LibRaw is built without OpenMP here");
        set(3);
        const DecodedImage decoded = detail::decodeRaw(writeFixture(m_dir, patchDng(DngSpec::Layout::Cfa)), DecodeOptions());
        QVERIFY2(decoded.error.isEmpty(), qPrintable(decoded.error));
        QCOMPARE(get(), 3);
    }

    void decodeThreads_data()
    {
        QTest::addColumn<int>("running");
        QTest::addColumn<int>("cores");
        QTest::addColumn<int>("threads");
        QTest::newRow("alone on 8 cores takes all") << 1 << 8 << 8;
        QTest::newRow("alone on 2 cores takes both") << 1 << 2 << 2;
        QTest::newRow("two on 8 share and take one more") << 2 << 8 << 5;
        QTest::newRow("three on 8 round down and take one more") << 3 << 8 << 3;
        QTest::newRow("eight on 8 take one more each") << 8 << 8 << 2;
        QTest::newRow("two on 2 never pass the cores") << 2 << 2 << 2;
        QTest::newRow("more decodes than cores keep one") << 12 << 8 << 1;
        QTest::newRow("unknown core count keeps one") << 1 << 0 << 1;
        QTest::newRow("no count running is taken as one") << 0 << 4 << 4;
    }
    void decodeThreads()
    {
        QFETCH(int, running);
        QFETCH(int, cores);
        QFETCH(int, threads);
        QCOMPARE(detail::rawDecodeThreads(running, cores), threads);
    }

    // A decode cancelled while LibRaw runs with its threads (alone, so with
    // every core, or beside another decode that goes on) ends with
    // "Cancelled." and no image, leaves no decode counted as running, and the
    // other decode still delivers its full result. Leaks show under the
    // sanitizer's leak check.
    void cancelledWhileThreaded_data()
    {
        QTest::addColumn<bool>("beside");
        QTest::newRow("alone") << false;
        QTest::newRow("beside another decode") << true;
    }
    void cancelledWhileThreaded()
    {
        QFETCH(bool, beside);
        DngSpec spec;
        spec.width = 3000;
        spec.height = 2000;
        spec.fill([](int x, int y) { return Vec3{0.2 + 0.0001 * x, 0.3, 0.1 + 0.0001 * y}; });
        const QString path = writeFixture(m_dir, spec, "threaded.dng");
        const QString small = writeFixture(m_dir, patchDng(DngSpec::Layout::Cfa), "after.dng");
        QCOMPARE(detail::runningRawDecodes(), 0);

        // The other decode is as large and starts first, so that the two
        // overlap.
        DecodedImage other;
        std::atomic<bool> otherDone{false};
        std::thread otherThread;
        if (beside) {
            otherThread = std::thread([&] {
                other = detail::decodeRaw(path, DecodeOptions());
                otherDone.store(true);
            });
            while (detail::runningRawDecodes() < 1 && !otherDone.load())
                std::this_thread::yield();
        }
        std::atomic<bool> cancel{false};
        std::atomic<bool> mainDone{false};
        DecodeOptions options;
        options.cancel = &cancel;
        // Cancels once this decode is counted as running (beside the other
        // while that one runs); from then on LibRaw's progress steps or the
        // decoder's own check points must stop it.
        std::thread canceller([&] {
            for (;;) {
                const int running = detail::runningRawDecodes();
                if (mainDone.load())
                    return;
                if (running >= 2 || (running >= 1 && (!beside || otherDone.load())))
                    break;
                std::this_thread::yield();
            }
            cancel.store(true);
        });
        const DecodedImage decoded = detail::decodeRaw(path, options);
        mainDone.store(true);
        canceller.join();
        if (otherThread.joinable())
            otherThread.join();
        QCOMPARE(decoded.error, QStringLiteral("Cancelled."));
        QVERIFY(decoded.image.isNull());
        QCOMPARE(detail::runningRawDecodes(), 0);
        if (beside) {
            QVERIFY2(other.error.isEmpty(), qPrintable(other.error));
            QVERIFY(!other.image.isNull());
        }
        // A decode after the cancelled one runs to the end with all its
        // threads and gives the whole image.
        const DecodedImage again = detail::decodeRaw(small, DecodeOptions());
        QVERIFY2(again.error.isEmpty(), qPrintable(again.error));
        QVERIFY(!again.image.isNull());
        QCOMPARE(detail::runningRawDecodes(), 0);
    }

    void flipToOrientation_data()
    {
        QTest::addColumn<int>("flip");
        QTest::addColumn<int>("orientation");
        const int table[][2] = {{0, 1}, {1, 2}, {2, 4}, {3, 3}, {4, 5}, {5, 8}, {6, 6}, {7, 7}, {8, 1}, {-1, 1}, {0xFFFF, 1}};
        for (const auto &row : table)
            QTest::newRow(qPrintable(QStringLiteral("flip %1").arg(row[0]))) << row[0] << row[1];
    }
    void flipToOrientation()
    {
        QFETCH(int, flip);
        QFETCH(int, orientation);
        QCOMPARE(detail::flipToOrientation(flip), orientation);
    }

    // The embedded preview has no orientation of its own, so the camera's
    // flip turns it: orientation 6 makes the 64 x 48 preview portrait with
    // its red left edge at the top.
    void thumbnailTurnedByCameraFlip_data()
    {
        QTest::addColumn<int>("orientation");
        QTest::addColumn<QSize>("size");
        QTest::newRow("upright camera") << 1 << QSize(64, 48);
        QTest::newRow("camera turned, orientation 6") << 6 << QSize(48, 64);
    }
    void thumbnailTurnedByCameraFlip()
    {
        QFETCH(int, orientation);
        QFETCH(QSize, size);
        DngSpec spec = patchDng(DngSpec::Layout::Cfa);
        spec.orientation = orientation;
        spec.previewJpeg = smallJpeg(64, 48);
        spec.previewWidth = 64;
        spec.previewHeight = 48;
        const QByteArray bytes = pk::test::dngBytes(spec);
        const QImage thumb = detail::rawThumbnail(bytes.constData(), bytes.size());
        QCOMPARE(thumb.size(), size);
        const QColor corner = orientation == 6 ? thumb.pixelColor(size.width() / 2, 2) : thumb.pixelColor(2, size.height() / 2);
        QVERIFY2(corner.red() > 180 && corner.green() < 60, qPrintable(corner.name()));
    }

    // A JPEG preview with an EXIF orientation of its own is turned by that,
    // not by the camera's flip.
    void thumbnailOwnOrientation()
    {
        DngSpec spec = patchDng(DngSpec::Layout::Cfa);
        spec.orientation = 6;
        const QByteArray jpeg = smallJpeg(64, 48);
        // The preview's own EXIF holds only Orientation = 3.
        spec.previewJpeg = pk::test::jpegWithOrientation(jpeg, 3);
        spec.previewWidth = 64;
        spec.previewHeight = 48;
        const QByteArray bytes = pk::test::dngBytes(spec);
        const QImage thumb = detail::rawThumbnail(bytes.constData(), bytes.size());
        QCOMPARE(thumb.size(), QSize(64, 48));
        // Turned half round: the red edge is now on the right.
        const QColor right = thumb.pixelColor(61, 24);
        QVERIFY2(right.red() > 180 && right.green() < 60, qPrintable(right.name()));
    }

    // An uncompressed RGB preview comes back as a bitmap, turned by the flip.
    void bitmapThumbnail()
    {
        DngSpec spec = patchDng(DngSpec::Layout::Cfa);
        spec.orientation = 8;
        spec.previewWidth = 40;
        spec.previewHeight = 30;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x)
                spec.previewRgb.append(x < 10 ? QByteArray("\xe6\x0a\x0a", 3) : QByteArray("\x14\xc8\x28", 3));
        const QByteArray bytes = pk::test::dngBytes(spec);
        const QImage thumb = detail::rawThumbnail(bytes.constData(), bytes.size());
        QCOMPARE(thumb.size(), QSize(30, 40));
        // Orientation 8 turns a quarter anticlockwise: the left edge goes to
        // the bottom.
        QCOMPARE(thumb.pixelColor(15, 38), QColor(0xe6, 0x0a, 0x0a));
        QCOMPARE(thumb.pixelColor(15, 2), QColor(0x14, 0xc8, 0x28));
    }

    void thumbnailFailures_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("no bytes") << QByteArray();
        QTest::newRow("garbage") << QByteArray(5000, 'q');
        QTest::newRow("DNG without preview") << pk::test::dngBytes(patchDng(DngSpec::Layout::Cfa));
    }
    void thumbnailFailures()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY(detail::rawThumbnail(bytes.isEmpty() ? nullptr : bytes.constData(), bytes.size()).isNull());
    }

    void metadata()
    {
        DngSpec spec = patchDng(DngSpec::Layout::Cfa, 80, 60);
        spec.orientation = 8;
        spec.make = QStringLiteral("Testmaker");
        spec.model = QStringLiteral("Synthetic One");
        spec.dateTime = QStringLiteral("2023:05:17 10:20:30");
        spec.artist = QStringLiteral("A. Photographer");
        spec.description = QStringLiteral("Harbour at dawn");
        const QByteArray bytes = pk::test::dngBytes(spec);
        pk::imageio::ImageMetadata record;
        QVERIFY(detail::readRawMetadata(bytes.constData(), bytes.size(), record));
        QCOMPARE(record.width, 80);
        QCOMPARE(record.height, 60);
        QCOMPARE(record.orientation, 8);
        QCOMPARE(record.make, QStringLiteral("Testmaker"));
        QCOMPARE(record.model, QStringLiteral("Synthetic One"));
        QCOMPARE(record.creator, QStringLiteral("A. Photographer"));
        QCOMPARE(record.description, QStringLiteral("Harbour at dawn"));
        QCOMPARE(record.captureTime, QDateTime(QDate(2023, 5, 17), QTime(10, 20, 30)));

        // Fields the record already has are kept, apart from size and
        // orientation.
        pk::imageio::ImageMetadata filled;
        filled.make = QStringLiteral("From EXIF");
        filled.creator = QStringLiteral("From XMP");
        filled.captureTime = QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5));
        filled.width = 1;
        filled.orientation = 3;
        QVERIFY(detail::readRawMetadata(bytes.constData(), bytes.size(), filled));
        QCOMPARE(filled.make, QStringLiteral("From EXIF"));
        QCOMPARE(filled.creator, QStringLiteral("From XMP"));
        QCOMPARE(filled.captureTime, QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5)));
        QCOMPARE(filled.description, QStringLiteral("Harbour at dawn"));
        QCOMPARE(filled.model, QStringLiteral("Synthetic One"));
        QCOMPARE(filled.width, 80);
        QCOMPARE(filled.orientation, 8);
    }

    void metadataOfNonRawLeavesRecordAlone()
    {
        const QByteArray garbage(3000, 'z');
        pk::imageio::ImageMetadata record;
        record.make = QStringLiteral("Kept");
        record.orientation = 6;
        QVERIFY(!detail::readRawMetadata(garbage.constData(), garbage.size(), record));
        QVERIFY(!detail::readRawMetadata(nullptr, 0, record));
        QCOMPARE(record.make, QStringLiteral("Kept"));
        QCOMPARE(record.orientation, 6);
        QCOMPARE(record.width, 0);
    }
};

PK_TEST_CLASS(TestRawDecoder)
#include "tst_rawdecoder.moc"
