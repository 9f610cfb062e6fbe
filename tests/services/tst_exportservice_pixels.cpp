// Export service: the pixels of an exported file are exactly those of the
// photo decoded, developed at the output size, resampled, sharpened and
// watermarked step by step through the same components, whatever the number
// of photos exported at once. Written losslessly (16-bit PNG), so any change
// in how an export reaches its pixels shows as a differing sample.
#include "develop/pipeline/geometryplan.h"
#include "develop/pipeline/render.h"
#include "develop/settings/developsettings.h"
#include "services/outputsharpening.h"
#include "testmain.h"
#include "tst_exportservice_fixture.h"

#include <QImage>
#include <QtTest>

#include <algorithm>

using pk::catalog::PhotoId;
using pk::services::ExportReport;
using pk::services::ExportSettings;
using pk::test::ExportFixture;
using pk::test::failureReasons;

namespace {

// A noisy JPEG written into folder and added to the catalog with the given
// develop settings; 0 when it could not be written.
PhotoId addDevelopedJpeg(ExportFixture &f, const QString &name, int width, int height,
                         const pk::develop::DevelopSettings &develop)
{
    const QString folder = f.folder(QStringLiteral("photos"));
    if (!pk::test::writeTestJpeg(folder + QLatin1Char('/') + name, width, height, 40))
        return 0;
    pk::catalog::PhotoRecord r;
    r.folderId = f.catalog->ensureFolder(folder);
    r.fileName = name;
    r.fileType = QStringLiteral("jpg");
    r.width = width;
    r.height = height;
    r.developSettings = pk::develop::settingsBlob(develop);
    return f.catalog->addPhoto(r);
}

// What an export with these settings should write for the photo at path:
// the steps done one by one, as 16-bit sRGB samples.
QImage pixelsByHand(pk::services::RenderService &render, const QString &path,
                    const pk::develop::DevelopSettings &develop, const ExportSettings &s)
{
    const pk::services::DecodedPhoto decoded =
        render.decode(path, pk::services::PreviewSize::Full, QSize(), nullptr, false);
    if (decoded.image.isNull())
        return QImage();
    const QSize full = pk::develop::planGeometry(decoded.image.size(), develop, false).outputSize();
    const QSize size = s.outputSize(full);
    pk::develop::RenderOptions options;
    if (size.width() < full.width() || size.height() < full.height())
        options.targetSize = size;
    pk::image::ImageBuffer image = pk::develop::render(decoded.image, decoded.facts(), develop, options);
    if (image.isNull())
        return QImage();
    if (image.size() != size)
        image = image.scaled(size.width(), size.height());
    pk::services::applyOutputSharpening(image, pk::services::SharpenMedia(s.sharpenFor),
                                        pk::services::SharpenAmount(s.sharpenAmount));
    if (!s.watermark.applyTo(image))
        return QImage();
    return image.toQImage16();
}

// The first differing sample as "x,y: got vs expected", or empty when the
// images hold the same samples.
QString firstDifference(const QImage &got, const QImage &expected)
{
    if (got.size() != expected.size())
        return QStringLiteral("size %1x%2 vs %3x%4")
            .arg(got.width())
            .arg(got.height())
            .arg(expected.width())
            .arg(expected.height());
    const QImage a = got.convertToFormat(QImage::Format_RGBX64);
    const QImage b = expected.convertToFormat(QImage::Format_RGBX64);
    for (int y = 0; y < a.height(); ++y) {
        const auto *p = reinterpret_cast<const quint16 *>(a.constScanLine(y));
        const auto *q = reinterpret_cast<const quint16 *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            for (int c = 0; c < 3; ++c) {
                if (p[4 * x + c] != q[4 * x + c])
                    return QStringLiteral("%1,%2 channel %3: %4 vs %5")
                        .arg(x)
                        .arg(y)
                        .arg(c)
                        .arg(p[4 * x + c])
                        .arg(q[4 * x + c]);
            }
        }
    }
    return QString();
}

} // namespace

class TestExportServicePixels : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { pk::test::useTemporaryConfig(); }

    void pixelsEqualTheStepsDoneByHand_data()
    {
        QTest::addColumn<int>("photos");
        QTest::addColumn<int>("longEdge");
        QTest::addColumn<bool>("edited");
        QTest::addColumn<bool>("cropped");
        // Untouched photos skip every develop stage: the geometry stage
        // alone brings them to size.
        QTest::newRow("untouched, reduced") << 1 << 256 << false << false;
        // Edits run the stages on a reduced copy.
        QTest::newRow("edited, reduced") << 1 << 256 << true << false;
        QTest::newRow("edited and cropped, reduced") << 1 << 300 << true << true;
        // Enlargements render at full size and are resampled afterwards.
        QTest::newRow("untouched, enlarged") << 1 << 1400 << false << false;
        QTest::newRow("edited, near full size") << 1 << 880 << true << false;
        // Four photos at once on four workers.
        QTest::newRow("six photos at once") << 6 << 256 << true << false;
    }
    void pixelsEqualTheStepsDoneByHand()
    {
        QFETCH(int, photos);
        QFETCH(int, longEdge);
        QFETCH(bool, edited);
        QFETCH(bool, cropped);
        ExportFixture f;
        QVERIFY(f.ok());
        f.service->setMachineFigures([] { return std::pair<int, quint64>(16, 16ull << 30); });

        pk::develop::DevelopSettings develop = pk::develop::DevelopSettings::defaults(false);
        if (edited) {
            develop.exposure = 0.4;
            develop.contrast = 20.0;
            develop.detail.sharpenAmount = 30.0;
        }
        if (cropped) {
            develop.crop.enabled = true;
            develop.crop.left = 0.1;
            develop.crop.top = 0.05;
            develop.crop.right = 0.8;
            develop.crop.bottom = 0.9;
        }
        pk::catalog::PhotoIds ids;
        for (int i = 0; i < photos; ++i) {
            const PhotoId id = addDevelopedJpeg(f, QStringLiteral("IMG_%1.jpg").arg(i), 900 + 12 * i, 600, develop);
            QVERIFY(id != 0);
            ids.append(id);
        }

        ExportSettings s = f.jpegSettings();
        s.format = ExportSettings::Png;
        s.bitDepth = 16;
        s.resize = ExportSettings::ResizeLongEdge;
        s.resizeLongEdge = longEdge;
        s.dontEnlarge = false;
        s.sharpenFor = pk::services::SharpenScreen;
        s.watermark.kind = pk::services::Watermark::Text;
        s.watermark.text = QStringLiteral("\u00A9 Pixel Test");
        const ExportReport report = f.exportOne(ids, s);
        QVERIFY2(report.failed.isEmpty(), qPrintable(failureReasons(report).join(u'\n')));
        QCOMPARE(report.exported.size(), qsizetype(photos));
        QCOMPARE(f.service->workerThreadCount(), 4);

        // The export reads the settings back from the catalog's stored form.
        const pk::develop::DevelopSettings stored =
            pk::develop::loadStoredSettings(pk::develop::settingsBlob(develop), false);
        for (const ExportReport::FileEntry &entry : report.exported) {
            const QImage written(entry.path);
            QVERIFY2(!written.isNull(), qPrintable(entry.path));
            QCOMPARE(written.depth(), 64);
            const QImage expected = pixelsByHand(*f.render, f.pathOf(entry.photo), stored, s);
            QVERIFY(!expected.isNull());
            QCOMPARE(std::max(written.width(), written.height()), longEdge);
            const QString difference = firstDifference(written, expected);
            QVERIFY2(difference.isEmpty(), qPrintable(entry.path + QStringLiteral(": ") + difference));
        }
    }
};

PK_TEST_CLASS(TestExportServicePixels)
#include "tst_exportservice_pixels.moc"
