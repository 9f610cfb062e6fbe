// Export service: a photo whose one render starts by shrinking it is decoded
// straight to the shrunk size, and the files it writes are byte for byte
// those of the export through the full-size decode, for several sizes,
// orientations, grey and colour photos, embedded profiles, raw files and
// settings that do and do not let the decode shrink.
#include "develop/settings/developsettings.h"
#include "dngwriter.h"
#include "imageio/decode.h"
#include "jpegbytes.h"
#include "testmain.h"
#include "tst_exportservice_fixture.h"

#include <QColorSpace>
#include <QDir>
#include <QImage>
#include <QtTest>

#include <atomic>
#include <cstdint>
#include <cstring>

using pk::catalog::PhotoId;
using pk::services::ExportReport;
using pk::services::ExportSettings;
using pk::test::ExportFixture;
using pk::test::failureReasons;

namespace {

// A noisy JPEG of width x height in the colour space given (0: none), with
// an EXIF segment holding the orientation.
QByteArray shrinkTestJpeg(int width, int height, int space, int orientation, bool grey = false)
{
    QImage image(width, height, QImage::Format_RGB32);
    std::uint32_t state = 5u;
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            const int n = int(state >> 27) - 16;
            line[x] = qRgb(std::clamp(x * 255 / width + n, 0, 255), std::clamp(y * 255 / height + n, 0, 255),
                           std::clamp(140 - n, 0, 255));
        }
    }
    if (grey)
        image = image.convertToFormat(QImage::Format_Grayscale8);
    if (space != 0)
        image.setColorSpace(QColorSpace(QColorSpace::NamedColorSpace(space)));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "JPG", 90))
        return {};
    return pk::test::jpegWithOrientation(jpeg, orientation);
}

// A noisy mosaic DNG of width x height with the orientation given and a few
// clipped rows.
QByteArray shrinkTestDng(int width, int height, int orientation)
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
        state = state * 1664525u + 1013904223u;
        const double n = (double(state >> 24) - 128.0) / 2048.0;
        if (y % 41 < 2)
            return {1.0, 1.0, 1.0};
        return {std::clamp(0.05 + 0.8 * x / width + n, 0.0, 1.0), std::clamp(0.1 + 0.7 * y / height + n, 0.0, 1.0),
                std::clamp(0.3 + n, 0.0, 1.0)};
    });
    return pk::test::dngBytes(spec);
}

struct ShrinkExport
{
    ExportReport report;
    QList<QByteArray> files; // in report order
    int deferredShrinks = 0;  // decodes that left their shrink to the export
};

// One export of the photo bytes in a fixture of its own, with the decoder
// given the shrink the export asks for or not; counts the decodes that came
// back shrunk.
ShrinkExport exportShrinkPhoto(const QByteArray &photo, bool raw, const pk::develop::DevelopSettings &develop,
                               const QList<ExportSettings> &presets, bool allowShrink, std::atomic<int> &shrunk)
{
    ShrinkExport result;
    ExportFixture f;
    if (!f.ok())
        return result;
    std::atomic<int> deferred{0};
    f.render->setDecoder(
        [allowShrink, &shrunk, &deferred](const QString &path, const pk::imageio::DecodeOptions &options) {
            pk::imageio::DecodeOptions own = options;
            if (!allowShrink)
                own.shrinkTo = {};
            const pk::imageio::DecodedImage decoded = pk::imageio::decode(path, own);
            if (decoded.shrunkFrom.isValid())
                shrunk.fetch_add(1);
            if (decoded.pendingShrink)
                deferred.fetch_add(1);
            return decoded;
        });
    const QString folder = f.folder(QStringLiteral("photos"));
    const QString name = raw ? QStringLiteral("IMG_1.dng") : QStringLiteral("IMG_1.jpg");
    if (!pk::test::writeBytesTo(folder + QLatin1Char('/') + name, photo))
        return result;
    pk::catalog::PhotoRecord r;
    r.folderId = f.catalog->ensureFolder(folder);
    r.fileName = name;
    r.fileType = raw ? QStringLiteral("dng") : QStringLiteral("jpg");
    r.isRaw = raw;
    r.developSettings = pk::develop::settingsBlob(develop);
    const PhotoId id = f.catalog->addPhoto(r);
    QList<ExportSettings> own = presets;
    for (qsizetype i = 0; i < own.size(); ++i)
        own[i].folder = f.folder(QStringLiteral("out%1").arg(i));
    result.report = f.exportBatch({id}, own);
    for (const ExportReport::FileEntry &entry : result.report.exported) {
        QFile file(entry.path);
        result.files.append(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    }
    result.deferredShrinks = deferred.load();
    return result;
}

// The edits of an edited photo in these tests: exposure, clarity and a
// vignette, and detail sharpening where sharpened.
void applyShrinkTestEdits(pk::develop::DevelopSettings &develop, bool sharpened)
{
    develop.exposure = 0.3;
    develop.clarity = 20.0;
    if (sharpened)
        develop.detail.sharpenAmount = 40.0;
    develop.effects.vignetteAmount = -20.0;
}

// A JPEG export to longEdge pixels, sharpened for the screen, with a text
// watermark.
ExportSettings shrinkTestPreset(int longEdge, const QString &watermark)
{
    ExportSettings web;
    web.quality = 82;
    web.resize = ExportSettings::ResizeLongEdge;
    web.resizeLongEdge = longEdge;
    web.sharpenFor = pk::services::SharpenScreen;
    web.watermark.kind = pk::services::Watermark::Text;
    web.watermark.text = watermark;
    return web;
}

// Exports the photo with the decoder allowed to shrink and without, and
// checks that both succeed, that shrunkDecodes decodes came back shrunk (none
// without; a JPEG's shrink left to the export, a raw file's made as it is
// converted), and that every preset wrote a file of its long edge whose
// bytes are those of the full-size decode's file.
void verifyShrunkExportMatchesFull(const QByteArray &photo, bool raw, const pk::develop::DevelopSettings &develop,
                                   const QList<ExportSettings> &presets, int shrunkDecodes)
{
    std::atomic<int> shrunkCount{0};
    std::atomic<int> plainShrunk{0};
    const ShrinkExport fused = exportShrinkPhoto(photo, raw, develop, presets, true, shrunkCount);
    const ShrinkExport plain = exportShrinkPhoto(photo, raw, develop, presets, false, plainShrunk);
    QVERIFY2(fused.report.failed.isEmpty(), qPrintable(failureReasons(fused.report).join(u'\n')));
    QVERIFY2(plain.report.failed.isEmpty(), qPrintable(failureReasons(plain.report).join(u'\n')));
    QCOMPARE(fused.files.size(), presets.size());
    QCOMPARE(plain.files.size(), presets.size());
    QCOMPARE(shrunkCount.load(), shrunkDecodes);
    QCOMPARE(plainShrunk.load(), 0);
    QCOMPARE(fused.deferredShrinks, raw ? 0 : shrunkDecodes);
    QCOMPARE(plain.deferredShrinks, 0);
    for (qsizetype i = 0; i < presets.size(); ++i) {
        QVERIFY(!fused.files.at(i).isEmpty());
        const QImage written = QImage::fromData(fused.files.at(i));
        QCOMPARE(std::max(written.width(), written.height()), presets.at(i).resizeLongEdge);
        QVERIFY2(fused.files.at(i) == plain.files.at(i), qPrintable(QStringLiteral("file %1 differs").arg(i)));
    }
}

} // namespace

class TestExportServiceShrunk : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { pk::test::useTemporaryConfig(); }

    void shrunkDecodeWritesTheSameFile_data()
    {
        QTest::addColumn<bool>("raw");
        QTest::addColumn<bool>("edited");
        QTest::addColumn<bool>("cropped");
        QTest::addColumn<int>("orientation");
        QTest::addColumn<int>("space"); // 0: no profile
        QTest::addColumn<int>("longEdge");
        QTest::addColumn<bool>("twoSizes");
        QTest::addColumn<bool>("shrinks");
        QTest::newRow("edited, long edge 300") << false << true << false << 1 << 0 << 300 << false << true;
        QTest::newRow("edited, long edge 137") << false << true << false << 1 << 0 << 137 << false << true;
        QTest::newRow("edited, turned right") << false << true << false << 6 << 0 << 300 << false << true;
        QTest::newRow("edited, upside down") << false << true << false << 3 << 0 << 251 << false << true;
        QTest::newRow("edited, turned left") << false << true << false << 8 << 0 << 200 << false << true;
        QTest::newRow("edited and cropped, turned right") << false << true << true << 6 << 0 << 250 << false << true;
        QTest::newRow("edited, Display P3 profile, turned right")
            << false << true << false << 6 << int(QColorSpace::DisplayP3) << 300 << false << true;
        // No stage before the geometry: an untouched frame is the photo
        // shrunk to the output size, a cropped one is resampled from the
        // whole photo.
        QTest::newRow("untouched") << false << false << false << 1 << 0 << 300 << false << true;
        QTest::newRow("untouched, turned left") << false << false << false << 8 << 0 << 400 << false << true;
        QTest::newRow("untouched but cropped") << false << false << true << 1 << 0 << 300 << false << false;
        // Near the photo's size no early downscale is made.
        QTest::newRow("edited, near full size") << false << true << false << 1 << 0 << 860 << false << false;
        // Two renders of different sizes share one full-size decode.
        QTest::newRow("edited, two sizes") << false << true << false << 6 << 0 << 300 << true << false;
        // Raw files: LibRaw's rows are converted straight into the shrink.
        QTest::newRow("raw, edited") << true << true << false << 1 << 0 << 300 << false << true;
        QTest::newRow("raw, edited, turned right") << true << true << false << 6 << 0 << 251 << false << true;
        QTest::newRow("raw, untouched, turned left") << true << false << false << 8 << 0 << 200 << false << true;
        // A raw file's own defaults run stages before the geometry, so a
        // cropped raw still starts from a shrunk working image.
        QTest::newRow("raw, untouched but cropped") << true << false << true << 1 << 0 << 300 << false << true;
        QTest::newRow("raw, edited, near full size") << true << true << false << 1 << 0 << 860 << false << false;
        QTest::newRow("raw, edited, two sizes") << true << true << false << 3 << 0 << 300 << true << false;
    }
    void shrunkDecodeWritesTheSameFile()
    {
        QFETCH(bool, raw);
        QFETCH(bool, edited);
        QFETCH(bool, cropped);
        QFETCH(int, orientation);
        QFETCH(int, space);
        QFETCH(int, longEdge);
        QFETCH(bool, twoSizes);
        QFETCH(bool, shrinks);
        const QByteArray photo =
            raw ? shrinkTestDng(900, 620, orientation) : shrinkTestJpeg(900, 620, space, orientation);
        QVERIFY(!photo.isEmpty());
        pk::develop::DevelopSettings develop = pk::develop::DevelopSettings::defaults(raw);
        if (cropped) {
            develop.crop.enabled = true;
            develop.crop.left = 0.1;
            develop.crop.bottom = 0.9;
        }
        if (edited)
            applyShrinkTestEdits(develop, true);
        const ExportSettings web = shrinkTestPreset(longEdge, QStringLiteral("\u00A9 Shrink Test"));
        QList<ExportSettings> presets{web};
        if (twoSizes) {
            ExportSettings png = web;
            png.format = ExportSettings::Png;
            png.resizeLongEdge = longEdge / 2;
            presets.append(png);
        }
        verifyShrunkExportMatchesFull(photo, raw, develop, presets, shrinks ? 1 : 0);
    }

    // Photos without a profile of their own, in orientations that keep
    // rows as rows, are decoded and shrunk a row at a time; colour and grey
    // photos, mirrored and upside down, write the same files as through
    // the full-size decode.
    void rowByRowDecodeWritesTheSameFile_data()
    {
        QTest::addColumn<int>("orientation");
        QTest::addColumn<bool>("grey");
        QTest::addColumn<int>("space"); // 0: no profile
        QTest::addColumn<bool>("edited");
        QTest::addColumn<int>("longEdge");
        QTest::newRow("colour, no orientation") << 0 << false << 0 << true << 300;
        QTest::newRow("colour, mirrored") << 2 << false << 0 << true << 300;
        QTest::newRow("colour, upside down, untouched") << 3 << false << 0 << false << 211;
        QTest::newRow("colour, flipped") << 4 << false << 0 << true << 257;
        QTest::newRow("grey, upright") << 1 << true << 0 << true << 300;
        QTest::newRow("grey, mirrored, untouched") << 2 << true << 0 << false << 199;
        QTest::newRow("grey, upside down") << 3 << true << 0 << true << 300;
        QTest::newRow("colour with an sRGB profile") << 1 << false << int(QColorSpace::SRgb) << true << 300;
        QTest::newRow("grey with a profile, turned right") << 6 << true << int(QColorSpace::SRgb) << true << 300;
    }
    void rowByRowDecodeWritesTheSameFile()
    {
        QFETCH(int, orientation);
        QFETCH(bool, grey);
        QFETCH(int, space);
        QFETCH(bool, edited);
        QFETCH(int, longEdge);
        const QByteArray photo = shrinkTestJpeg(900, 620, space, orientation, grey);
        QVERIFY(!photo.isEmpty());
        pk::develop::DevelopSettings develop = pk::develop::DevelopSettings::defaults(false);
        if (edited)
            applyShrinkTestEdits(develop, false);
        verifyShrunkExportMatchesFull(photo, false, develop,
                                      {shrinkTestPreset(longEdge, QStringLiteral("\u00A9 Row Test"))}, 1);
    }

    // The render service hands out its cached full decode as it is, and
    // otherwise decodes shrunk without caching, with the facts, full size
    // and scale of the full decode.
    void decodeShrunkTakesTheCachedFullDecode()
    {
        ExportFixture f;
        QVERIFY(f.ok());
        const QString path = f.folder(QStringLiteral("photos")) + QStringLiteral("/IMG_1.jpg");
        QVERIFY(pk::test::writeBytesTo(path, shrinkTestJpeg(300, 200, 0, 6)));
        const auto third = [](const QSize &size, const pk::develop::SourceFacts &) {
            return QSize(size.width() / 3, size.height() / 3);
        };

        const pk::services::DecodedPhoto full =
            f.render->decode(path, pk::services::PreviewSize::Full, QSize(), nullptr, true);
        QVERIFY(full.error.isEmpty());
        QCOMPARE(full.image.size(), QSize(200, 300));
        pk::services::DecodedPhoto decoded = f.render->decodeShrunk(path, third);
        QCOMPARE(decoded.image.constData(), full.image.constData());
        QVERIFY(!decoded.shrunkFrom.isValid());

        f.render->evictFile(path);
        decoded = f.render->decodeShrunk(path, third);
        QVERIFY(decoded.error.isEmpty());
        QCOMPARE(decoded.shrunkFrom, QSize(200, 300));
        QCOMPARE(decoded.image.size(), QSize(66, 100));
        QCOMPARE(decoded.fullSize, full.fullSize);
        QCOMPARE(decoded.scale, full.scale);
        QVERIFY(!f.render->isCached(path, pk::services::PreviewSize::Full));

        // Asked to, the service leaves the shrink to the caller, with the
        // same sizes and facts and, once finished, the same pixels.
        pk::services::DecodedPhoto later = f.render->decodeShrunk(path, third, nullptr, true);
        QVERIFY(later.error.isEmpty());
        QVERIFY(later.pendingShrink);
        QVERIFY(later.image.isNull());
        QCOMPARE(later.shrunkFrom, decoded.shrunkFrom);
        QCOMPARE(later.fullSize, decoded.fullSize);
        QCOMPARE(later.scale, decoded.scale);
        QVERIFY(pk::imageio::finishShrink(later, nullptr));
        QCOMPARE(later.image.size(), decoded.image.size());
        QVERIFY(std::memcmp(later.image.constData(), decoded.image.constData(),
                            std::size_t(decoded.image.pixelCount()) * 3 * sizeof(float))
                == 0);
        QVERIFY(!f.render->isCached(path, pk::services::PreviewSize::Full));
    }
};

PK_TEST_CLASS(TestExportServiceShrunk)
#include "tst_exportservice_shrunk.moc"
