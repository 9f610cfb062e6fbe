// Export service: a raw file exported to at most half its size is decoded
// at LibRaw's half size and rendered from there. The output keeps the size
// it has through the full decode, for every kind of resize and crop; larger
// outputs keep the full decode; and on a raw full of detail, with the edits
// whose radii follow the photo's size, the web-sized file stays within a
// stated PSNR of the full decode's.
#include "develop/settings/developsettings.h"
#include "dngwriter.h"
#include "imageio/decode.h"
#include "testmain.h"
#include "tst_exportservice_fixture.h"

#include <QImage>
#include <QtTest>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>

using pk::catalog::PhotoId;
using pk::services::ExportReport;
using pk::services::ExportSettings;
using pk::test::ExportFixture;
using pk::test::failureReasons;

namespace {

// A mosaic DNG of width x height like a detailed photo: soft light and a
// slow change of hue, texture in every octave from 64 pixels down to 4 with
// the weight falling with the period as in natural scenes, hard-edged discs,
// thin dark lines, a band of clipped highlights and sensor noise, under a
// daylight-like camera neutral.
// Without edges, the discs, lines and clipped band are left out.
QByteArray detailedDng(int width, int height, int orientation = 1, bool edges = true)
{
    pk::test::DngSpec spec;
    spec.width = width;
    spec.height = height;
    spec.orientation = orientation;
    spec.asShotNeutral = {0.5, 1.0, 0.7};
    spec.blackLevel = 256;
    spec.whiteLevel = 16383;
    std::uint32_t state = 3u;
    spec.fill([&state, width, height, edges](int x, int y) -> std::array<double, 3> {
        state = state * 1664525u + 1013904223u;
        const double noise = (double(state >> 24) - 128.0) / 25600.0;
        const double u = double(x) / width;
        const double v = double(y) / height;
        double light = 0.12 + 0.3 * (1.0 - 0.5 * (u + v));
        const double hue = 2.0 * M_PI * (u + 0.5 * v);
        // Octaves of texture, each turned its own way.
        double texture = 0.0;
        for (int octave = 0; octave < 5; ++octave) {
            const double period = 64.0 / double(1 << octave);
            const double angle = 0.7 + 1.3 * octave;
            const double along = x * std::cos(angle) + y * std::sin(angle);
            const double across = -x * std::sin(angle) + y * std::cos(angle);
            texture += 0.16 / double(1 << octave) * std::sin(2.0 * M_PI * along / period)
                * std::cos(2.0 * M_PI * across / (1.7 * period));
        }
        light *= 1.0 + texture;
        // Every other block of 150 pixels holds a lighter disc with a hard
        // edge, and thin dark lines cross the picture.
        const int bx = x % 150 - 75;
        const int by = y % 150 - 75;
        if (edges && (x / 150 + y / 150) % 2 == 0 && bx * bx + by * by < 50 * 50)
            light *= 1.5;
        if (edges && (x + y) % 173 < 2)
            light *= 0.5;
        double r = light * (1.0 + 0.15 * std::cos(hue));
        double g = light * (1.0 + 0.15 * std::cos(hue - 2.1));
        double b = light * (1.0 + 0.15 * std::cos(hue + 2.1));
        // Clipped highlights in one band of rows.
        if (edges && y % 401 < 4)
            r = g = b = 1.5;
        return {std::clamp(0.5 * r + noise, 0.0, 1.0), std::clamp(g + noise, 0.0, 1.0),
                std::clamp(0.7 * b + noise, 0.0, 1.0)};
    });
    return pk::test::dngBytes(spec);
}

// What one export wrote, and how its decodes went.
struct RawExport
{
    ExportReport report;
    QImage image;
    int reducedDecodes = 0;
    int fullDecodes = 0;
};

// Exports the raw photo in a fixture of its own with the settings given;
// withHalf false takes the reduced decode away from the decoder, as it was
// before exports could ask for it. Counts decodes by the scale they came
// back at.
RawExport exportRaw(const QByteArray &dng, const pk::develop::DevelopSettings &develop, const ExportSettings &preset,
                    bool withHalf)
{
    RawExport result;
    ExportFixture f;
    if (!f.ok())
        return result;
    std::atomic<int> reduced{0};
    std::atomic<int> full{0};
    f.render->setDecoder([withHalf, &reduced, &full](const QString &path, const pk::imageio::DecodeOptions &options) {
        pk::imageio::DecodeOptions own = options;
        if (!withHalf)
            own.targetSizeFor = {};
        const pk::imageio::DecodedImage decoded = pk::imageio::decode(path, own);
        if (decoded.error.isEmpty())
            (decoded.scale < 1.0 ? reduced : full).fetch_add(1);
        return decoded;
    });
    const QString folder = f.folder(QStringLiteral("raws"));
    if (!pk::test::writeBytesTo(folder + QStringLiteral("/RAW_1.dng"), dng))
        return result;
    pk::catalog::PhotoRecord r;
    r.folderId = f.catalog->ensureFolder(folder);
    r.fileName = QStringLiteral("RAW_1.dng");
    r.fileType = QStringLiteral("dng");
    r.isRaw = true;
    r.developSettings = pk::develop::settingsBlob(develop);
    const PhotoId id = f.catalog->addPhoto(r);
    ExportSettings own = preset;
    own.folder = f.out();
    own.conflict = ExportSettings::ConflictOverwrite;
    result.report = f.exportOne({id}, own);
    if (result.report.exported.size() == 1)
        result.image = QImage(result.report.exported.first().path).convertToFormat(QImage::Format_RGB888);
    result.reducedDecodes = reduced.load();
    result.fullDecodes = full.load();
    return result;
}

// The peak signal-to-noise ratio of b against a, in dB, over the 8-bit
// channels, or with luma over the luma (0.299 R + 0.587 G + 0.114 B) alone;
// infinity for equal images, 0 for images of different sizes.
double psnr(const QImage &a, const QImage &b, bool luma = false)
{
    if (a.size() != b.size() || a.isNull())
        return 0.0;
    double sum = 0.0;
    for (int y = 0; y < a.height(); ++y) {
        const uchar *p = a.constScanLine(y);
        const uchar *q = b.constScanLine(y);
        for (int x = 0; x < a.width(); ++x, p += 3, q += 3) {
            if (luma) {
                const double d = 0.299 * (double(p[0]) - q[0]) + 0.587 * (double(p[1]) - q[1])
                    + 0.114 * (double(p[2]) - q[2]);
                sum += 3.0 * d * d;
                continue;
            }
            for (int c = 0; c < 3; ++c) {
                const double d = double(p[c]) - double(q[c]);
                sum += d * d;
            }
        }
    }
    const double mse = sum / (double(a.width()) * a.height() * 3.0);
    return mse == 0.0 ? std::numeric_limits<double>::infinity() : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// A PNG export (lossless, so only the two decodes differ) resized by mode.
ExportSettings pngPreset(int mode, double value)
{
    ExportSettings s;
    s.format = ExportSettings::Png;
    s.resize = mode;
    s.resizeLongEdge = int(value);
    s.resizePercent = value;
    s.resizeWidth = int(value);
    s.resizeHeight = int(value);
    s.resizeMegapixels = value;
    return s;
}

} // namespace

class TestExportServiceHalfRaw : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { pk::test::useTemporaryConfig(); }

    // Which decode a 600 x 400 raw gets, and that the file has the size the
    // full decode gives it.
    void halfSizeWhenTheOutputFitsIntoIt_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("cropRight"); // 1: no crop
        QTest::addColumn<int>("orientation");
        QTest::addColumn<bool>("half");
        QTest::newRow("long edge of a third") << int(ExportSettings::ResizeLongEdge) << 200.0 << 1.0 << 1 << true;
        QTest::newRow("long edge of exactly half") << int(ExportSettings::ResizeLongEdge) << 300.0 << 1.0 << 1 << true;
        QTest::newRow("long edge one above half") << int(ExportSettings::ResizeLongEdge) << 301.0 << 1.0 << 1 << false;
        QTest::newRow("long edge of a third, turned right")
            << int(ExportSettings::ResizeLongEdge) << 200.0 << 1.0 << 6 << true;
        QTest::newRow("short edge of half, turned left")
            << int(ExportSettings::ResizeShortEdge) << 200.0 << 1.0 << 8 << true;
        QTest::newRow("short edge above half") << int(ExportSettings::ResizeShortEdge) << 201.0 << 1.0 << 1 << false;
        QTest::newRow("30 percent") << int(ExportSettings::ResizePercentage) << 30.0 << 1.0 << 1 << true;
        QTest::newRow("50 percent") << int(ExportSettings::ResizePercentage) << 50.0 << 1.0 << 1 << true;
        QTest::newRow("60 percent") << int(ExportSettings::ResizePercentage) << 60.0 << 1.0 << 1 << false;
        QTest::newRow("width and height of a third")
            << int(ExportSettings::ResizeWidthHeight) << 200.0 << 1.0 << 1 << true;
        QTest::newRow("a quarter of the megapixels") << int(ExportSettings::ResizeMegapixels) << 0.06 << 1.0 << 1
                                                     << true;
        QTest::newRow("a third of the megapixels") << int(ExportSettings::ResizeMegapixels) << 0.08 << 1.0 << 1
                                                   << false;
        QTest::newRow("no resize") << int(ExportSettings::ResizeNone) << 0.0 << 1.0 << 1 << false;
        // The crop keeps 40 % of the width and 80 % of the height: 240 x 320
        // pixels of the full decode, 120 x 160 of the half one.
        QTest::newRow("cropped, long edge fits the half crop")
            << int(ExportSettings::ResizeLongEdge) << 120.0 << 0.4 << 1 << true;
        QTest::newRow("cropped, long edge above the half crop")
            << int(ExportSettings::ResizeLongEdge) << 200.0 << 0.4 << 1 << false;
        QTest::newRow("cropped 30 percent") << int(ExportSettings::ResizePercentage) << 30.0 << 0.4 << 1 << true;
    }
    void halfSizeWhenTheOutputFitsIntoIt()
    {
        QFETCH(int, mode);
        QFETCH(double, value);
        QFETCH(double, cropRight);
        QFETCH(int, orientation);
        QFETCH(bool, half);
        const QByteArray dng = detailedDng(600, 400, orientation);
        pk::develop::DevelopSettings develop = pk::develop::DevelopSettings::defaults(true);
        if (cropRight < 1.0) {
            develop.crop.enabled = true;
            develop.crop.right = cropRight;
            develop.crop.top = 0.2;
        }
        const ExportSettings preset = pngPreset(mode, value);
        const RawExport fast = exportRaw(dng, develop, preset, true);
        const RawExport full = exportRaw(dng, develop, preset, false);
        QVERIFY2(fast.report.failed.isEmpty(), qPrintable(failureReasons(fast.report).join(u'\n')));
        QVERIFY2(full.report.failed.isEmpty(), qPrintable(failureReasons(full.report).join(u'\n')));
        QVERIFY(!fast.image.isNull());
        QVERIFY(!full.image.isNull());
        QCOMPARE(fast.reducedDecodes, half ? 1 : 0);
        QCOMPARE(fast.fullDecodes, half ? 0 : 1);
        QCOMPARE(full.reducedDecodes, 0);
        QCOMPARE(fast.image.size(), full.image.size());
        // A full decode on both roads writes the same pixels.
        if (!half)
            QCOMPARE(psnr(full.image, fast.image), std::numeric_limits<double>::infinity());
    }

    // The web-sized export of a detailed 12 MP raw from the half-size decode
    // against the same export from the full decode, untouched and with the
    // edits whose radii and positions follow the photo's size: detail,
    // noise reduction, clarity, spots, a brushed and a radial mask, lens
    // corrections, the vignette and grain. Textures at every scale keep a
    // PSNR of 40 dB. Hard edges, lines one or two pixels wide and clipped
    // bands keep 28 dB: half size takes red and blue from one site of each
    // 2 x 2 block, half a sensor pixel off the block's centre and without
    // any low-pass, so such edges gain colour fringes of about a sixth of an
    // output pixel that the full decode's demosaicing does not make
    // (measured 29.3 dB on this picture, 45.8 dB without them).
    void webSizedExportMatchesTheFullDecode_data()
    {
        QTest::addColumn<bool>("edges");
        QTest::addColumn<bool>("edited");
        QTest::addColumn<int>("orientation");
        QTest::addColumn<double>("minimumDb");
        QTest::newRow("textures, raw defaults") << false << false << 1 << 40.0;
        QTest::newRow("textures, edited, turned right") << false << true << 6 << 40.0;
        QTest::newRow("hard edges, lines and clipped bands") << true << false << 1 << 28.0;
    }
    void webSizedExportMatchesTheFullDecode()
    {
        QFETCH(bool, edges);
        QFETCH(bool, edited);
        QFETCH(int, orientation);
        QFETCH(double, minimumDb);
        const QByteArray dng = detailedDng(4200, 2800, orientation, edges);
        pk::develop::DevelopSettings develop = pk::develop::DevelopSettings::defaults(true);
        if (edited) {
            develop.exposure = 0.3;
            develop.clarity = 25.0;
            develop.texture = 20.0;
            develop.detail.sharpenAmount = 60.0;
            develop.detail.luminanceNoise = 30.0;
            develop.detail.colorNoise = 40.0;
            develop.lens.removeChromaticAberration = true;
            develop.lens.vignetteAmount = 30.0;
            develop.effects.vignetteAmount = -25.0;
            develop.effects.grainAmount = 30.0;
            pk::develop::Spot spot;
            spot.center = QPointF(0.3, 0.4);
            spot.source = QPointF(0.6, 0.55);
            spot.radius = 0.03;
            develop.spots.append(spot);
            pk::develop::Mask brushed;
            brushed.id = QStringLiteral("brushed");
            pk::develop::MaskComponent brush;
            brush.shape = pk::develop::MaskShape::Brush;
            for (int i = 0; i < 12; ++i)
                brush.dabs.append(pk::develop::BrushDab{0.2 + 0.05 * i, 0.3 + 0.02 * i, 0.04, 60.0, 100.0, false});
            brushed.components.append(brush);
            brushed.adjust.exposure = 0.7;
            brushed.adjust.sharpness = 40.0;
            develop.masks.append(brushed);
            pk::develop::Mask radial;
            radial.id = QStringLiteral("radial");
            pk::develop::MaskComponent ellipse;
            ellipse.shape = pk::develop::MaskShape::Radial;
            ellipse.center = QPointF(0.7, 0.6);
            ellipse.radiusX = 0.15;
            ellipse.radiusY = 0.2;
            radial.components.append(ellipse);
            radial.adjust.clarity = 50.0;
            radial.adjust.noise = 40.0;
            develop.masks.append(radial);
        }
        ExportSettings web = pngPreset(ExportSettings::ResizeLongEdge, 2048);
        web.sharpenFor = pk::services::SharpenScreen;

        const RawExport fast = exportRaw(dng, develop, web, true);
        const RawExport full = exportRaw(dng, develop, web, false);
        QVERIFY2(fast.report.failed.isEmpty(), qPrintable(failureReasons(fast.report).join(u'\n')));
        QVERIFY2(full.report.failed.isEmpty(), qPrintable(failureReasons(full.report).join(u'\n')));
        QCOMPARE(fast.reducedDecodes, 1);
        QCOMPARE(full.fullDecodes, 1);
        QCOMPARE(fast.image.size(), orientation == 6 ? QSize(1365, 2048) : QSize(2048, 1365));
        QCOMPARE(fast.image.size(), full.image.size());
        const double db = psnr(full.image, fast.image);
        const double lumaDb = psnr(full.image, fast.image, true);
        qInfo("PSNR of the half-size road against the full decode: %.2f dB, of its luma %.2f dB", db, lumaDb);
        QVERIFY2(db >= minimumDb, qPrintable(QStringLiteral("PSNR %1 dB").arg(db)));
    }
};

PK_TEST_CLASS(TestExportServiceHalfRaw)
#include "tst_exportservice_halfraw.moc"
