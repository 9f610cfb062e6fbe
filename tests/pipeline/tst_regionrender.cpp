// Region renders: a region is rendered from the part of the source it reads
// (widened by the halos of the neighbourhood stages) and equals the same part
// of the whole render; stage mixes that read the whole picture and unusable
// regions give what the whole picture gives, as before.
#include "develop/pipeline/geometry.h"
#include "develop/pipeline/render.h"
#include "develop/settings/developsettings.h"
#include "image/imagebuffer.h"
#include "imagetestutil.h"
#include "testmain.h"

#include <QImage>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cmath>
#include <limits>

using namespace pk::develop;
using pk::image::ImageBuffer;
using pk::test::sameValues;

namespace {

ImageBuffer texturedImage(int width, int height)
{
    ImageBuffer image(width, height);
    float *px = image.data();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            float *p = px + (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3;
            const float base = 0.05f + 0.6f * float(x) / float(width) + 0.2f * float(y) / float(height);
            const float pattern = ((x / 3 + y / 5) % 2) ? 0.04f : -0.04f;
            p[0] = base * 1.1f + pattern;
            p[1] = base + pattern * float(x % 7) / 7.0f;
            p[2] = base * 0.8f - pattern;
        }
    return image;
}

DevelopSettings mix(const QString &name)
{
    DevelopSettings s = DevelopSettings::defaults(false);
    s.whiteBalance = WhiteBalanceMode::Custom;
    s.temperature = 6300.0;
    s.exposure = 0.4;
    s.contrast = 20.0;
    s.toneCurve.red = {QPointF(0, 0), QPointF(0.5, 0.56), QPointF(1, 1)};
    s.vibrance = 15.0;
    s.hsl[5].saturation = -20.0;
    if (name == QLatin1String("per-pixel stages and post-crop effects")) {
        s.effects.vignetteAmount = -30.0;
        s.effects.grainAmount = 20.0;
    } else if (name == QLatin1String("with clarity and sharpening")) {
        s.clarity = 30.0;
        s.detail.sharpenAmount = 50.0;
    } else if (name == QLatin1String("with lens vignetting")) {
        s.lens.vignetteAmount = 40.0;
    }
    return s;
}

void applyGeometryVariant(DevelopSettings &s, const QString &name)
{
    if (name == QLatin1String("rotated")) {
        s.crop.angle = 7.0;
    } else if (name == QLatin1String("cropped")) {
        s.crop.enabled = true;
        s.crop.left = 0.1;
        s.crop.top = 0.2;
        s.crop.right = 0.85;
        s.crop.bottom = 0.9;
    } else if (name == QLatin1String("quarter turn, flipped and cropped")) {
        s.crop.orientation = 90;
        s.crop.flipHorizontal = true;
        s.crop.enabled = true;
        s.crop.left = 0.15;
        s.crop.right = 0.95;
    } else if (name == QLatin1String("perspective and distortion")) {
        s.transform.vertical = 20.0;
        s.lens.distortion = 15.0;
    }
}

// The region's pixels inside an output of size out, rounded and clamped as
// the geometry stage does.
QRect pixelRect(const QRectF &r, const QSize &out)
{
    const auto edge = [](double v, int size, int lo, int hi) {
        return int(std::clamp(std::round(v * size), double(lo), double(hi)));
    };
    const int l = edge(r.left(), out.width(), 0, out.width() - 1);
    const int t = edge(r.top(), out.height(), 0, out.height() - 1);
    const int rr = edge(r.right(), out.width(), l + 1, out.width());
    const int b = edge(r.bottom(), out.height(), t + 1, out.height());
    return QRect(l, t, rr - l, b - t);
}

// The per-pixel mix with one group of neighbourhood stages added, or with a
// stage that reads the whole picture or a pixel's place in it.
DevelopSettings neighbourhoodMix(const QString &name)
{
    DevelopSettings s = mix(QStringLiteral("per-pixel stages"));
    const bool all = name == QLatin1String("every halo stage");
    if (all || name == QLatin1String("noise reduction")) {
        s.detail.luminanceNoise = 40.0;
        s.detail.colorNoise = 50.0;
    }
    if (all || name == QLatin1String("highlights and shadows")) {
        s.highlights = -50.0;
        s.shadows = 40.0;
    }
    if (all || name == QLatin1String("texture and clarity")) {
        s.texture = 30.0;
        s.clarity = -25.0;
    }
    if (all) {
        s.detail.sharpenAmount = 60.0;
        s.detail.sharpenMasking = 30.0;
        s.effects.vignetteAmount = -30.0;
        s.effects.grainAmount = 20.0;
    }
    if (name == QLatin1String("dehaze")) {
        s.dehaze = 30.0;
        s.clarity = 20.0;
    } else if (name == QLatin1String("chromatic aberration")) {
        s.lens.removeChromaticAberration = true;
        s.detail.sharpenAmount = 40.0;
    } else if (name == QLatin1String("a spot")) {
        Spot spot;
        spot.center = QPointF(0.2, 0.3);
        spot.source = QPointF(0.7, 0.6);
        spot.radius = 0.05;
        s.spots.append(spot);
        s.texture = 20.0;
    } else if (name == QLatin1String("a mask")) {
        Mask mask;
        MaskComponent c;
        c.shape = MaskShape::Linear;
        mask.components.append(c);
        mask.adjust.exposure = 0.5;
        s.masks.append(mask);
        s.highlights = -30.0;
    }
    return s;
}

// The largest difference between the two images' 8-bit sRGB forms.
int largestCodeDifference(const ImageBuffer &a, const ImageBuffer &b)
{
    const QImage qa = a.toQImage().convertToFormat(QImage::Format_RGB888);
    const QImage qb = b.toQImage().convertToFormat(QImage::Format_RGB888);
    if (qa.size() != qb.size())
        return 256;
    int largest = 0;
    for (int y = 0; y < qa.height(); ++y) {
        const uchar *ra = qa.constScanLine(y);
        const uchar *rb = qb.constScanLine(y);
        for (int x = 0; x < qa.width() * 3; ++x)
            largest = std::max(largest, std::abs(int(ra[x]) - int(rb[x])));
    }
    return largest;
}

} // namespace

class TestRegionRender : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void regionEqualsThatPartOfTheWhole_data()
    {
        QTest::addColumn<QString>("stages");
        QTest::addColumn<QString>("geometry");
        QTest::addColumn<QRectF>("region");
        QTest::addColumn<bool>("fast");
        const QList<std::pair<const char *, QRectF>> regions = {
            {"top-left corner", QRectF(0.0, 0.0, 0.25, 0.25)},
            {"bottom-right corner", QRectF(0.75, 0.75, 0.25, 0.25)},
            {"middle", QRectF(0.375, 0.25, 0.25, 0.5)},
        };
        for (const char *stages : {"per-pixel stages", "with clarity and sharpening", "with lens vignetting"}) {
            for (const char *geometry : {"none", "rotated", "cropped", "quarter turn, flipped and cropped",
                                         "perspective and distortion"}) {
                for (const auto &[where, region] : regions) {
                    for (bool fast : {false, true}) {
                        QTest::addRow("%s, %s, %s%s", stages, geometry, where, fast ? ", fast" : "")
                            << QString::fromLatin1(stages) << QString::fromLatin1(geometry) << region << fast;
                    }
                }
            }
        }
        // The post-crop effects are laid over the whole frame; regions whose
        // edges fall on whole pixels see the same frame.
        QTest::newRow("post-crop effects, middle")
            << QStringLiteral("per-pixel stages and post-crop effects") << QStringLiteral("none")
            << QRectF(0.25, 0.25, 0.5, 0.5) << false;
        QTest::newRow("post-crop effects, corner")
            << QStringLiteral("per-pixel stages and post-crop effects") << QStringLiteral("none")
            << QRectF(0.75, 0.0, 0.25, 0.25) << true;
        // Unusable regions: the geometry stage's clamping, as before.
        const double nan = std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("region outside the picture") << QStringLiteral("per-pixel stages")
                                                    << QStringLiteral("rotated") << QRectF(1.5, 1.5, 0.5, 0.5)
                                                    << false;
        QTest::newRow("empty region") << QStringLiteral("per-pixel stages") << QStringLiteral("cropped")
                                      << QRectF(0.2, 0.2, 0.0, 0.0) << false;
        QTest::newRow("region with a NaN edge") << QStringLiteral("per-pixel stages")
                                                << QStringLiteral("none") << QRectF(nan, 0.2, 0.3, 0.3) << false;
    }

    void regionEqualsThatPartOfTheWhole()
    {
        QFETCH(QString, stages);
        QFETCH(QString, geometry);
        QFETCH(QRectF, region);
        QFETCH(bool, fast);
        static const ImageBuffer image = texturedImage(240, 160);
        const SourceFacts facts{false, 5500.0, 0.0, 1.0};
        DevelopSettings settings = mix(stages);
        applyGeometryVariant(settings, geometry);

        RenderOptions options;
        options.fast = fast;
        const ImageBuffer whole = render(image, facts, settings, options);
        QVERIFY(!whole.isNull());
        options.region = region;
        const ImageBuffer part = render(image, facts, settings, options);
        QVERIFY(!part.isNull());
        const bool usable = region.isValid() && std::isfinite(region.x());
        const QRect rect = usable ? pixelRect(region, whole.size()) : QRect(QPoint(0, 0), whole.size());
        QCOMPARE(part.size(), rect.size());
        QVERIFY(sameValues(part, whole.copy(rect)));
    }

    void neighbourhoodStagesRenderFromAPart_data()
    {
        QTest::addColumn<QString>("stages");
        QTest::addColumn<QString>("geometry");
        QTest::addColumn<QRectF>("region");
        QTest::addColumn<bool>("fast");
        QTest::addColumn<double>("scale");
        // Whether the render reads only a part of the source.
        QTest::addColumn<bool>("partial");
        const QList<std::pair<const char *, QRectF>> regions = {
            {"top-left corner", QRectF(0.0, 0.0, 0.2, 0.25)},
            {"bottom-right corner", QRectF(0.8, 0.75, 0.2, 0.25)},
            {"middle", QRectF(0.4, 0.375, 0.2, 0.25)},
        };
        const QList<std::pair<const char *, bool>> mixes = {
            {"noise reduction", true},      {"highlights and shadows", true},
            {"texture and clarity", true},  {"every halo stage", true},
            {"dehaze", false},              {"chromatic aberration", false},
            {"a spot", false},              {"a mask", false},
        };
        for (const auto &[stages, partial] : mixes) {
            for (const char *geometry : {"none", "rotated", "quarter turn, flipped and cropped"}) {
                for (int i = 0; i < regions.size(); ++i) {
                    const bool fast = i == 1;
                    QTest::addRow("%s, %s, %s%s", stages, geometry, regions[i].first, fast ? ", fast" : "")
                        << QString::fromLatin1(stages) << QString::fromLatin1(geometry) << regions[i].second
                        << fast << (std::strcmp(stages, "every halo stage") == 0 ? 0.5 : 1.0) << partial;
                }
            }
        }
        // Other radius scales change the halos and the block grid.
        for (double scale : {0.35, 0.2}) {
            for (bool fast : {false, true}) {
                QTest::addRow("every halo stage, rotated, middle, radius scale %g%s", scale, fast ? ", fast" : "")
                    << QStringLiteral("every halo stage") << QStringLiteral("rotated")
                    << QRectF(0.45, 0.3, 0.15, 0.3) << fast << scale << true;
            }
        }
    }

    void neighbourhoodStagesRenderFromAPart()
    {
        QFETCH(QString, stages);
        QFETCH(QString, geometry);
        QFETCH(QRectF, region);
        QFETCH(bool, fast);
        QFETCH(double, scale);
        QFETCH(bool, partial);
        static const ImageBuffer image = texturedImage(400, 280);
        const SourceFacts facts{false, 5500.0, 0.0, scale};
        DevelopSettings settings = neighbourhoodMix(stages);
        applyGeometryVariant(settings, geometry);

        RenderOptions options;
        options.fast = fast;
        const ImageBuffer whole = render(image, facts, settings, options);
        QVERIFY(!whole.isNull());
        options.region = region;
        const QRect read = regionSourceRect(image.size(), facts, settings, options);
        QCOMPARE(!read.isNull(), partial);
        if (partial) {
            QVERIFY(QRect(QPoint(0, 0), image.size()).contains(read));
            QVERIFY(read.width() < image.width() || read.height() < image.height());
        }
        const ImageBuffer part = render(image, facts, settings, options);
        QVERIFY(!part.isNull());
        const QRect rect = pixelRect(region, whole.size());
        QCOMPARE(part.size(), rect.size());
        const ImageBuffer expected = whole.copy(rect);
        QVERIFY2(largestCodeDifference(part, expected) <= 1, qPrintable(stages));
        // The whole-frame path gives the very same values.
        if (!partial)
            QVERIFY(sameValues(part, expected));
    }

    void sourceRectCoversOnlyWhatTheRegionReads_data()
    {
        QTest::addColumn<QString>("geometry");
        QTest::addColumn<bool>("part");
        QTest::newRow("no geometry") << QStringLiteral("none") << true;
        QTest::newRow("rotated") << QStringLiteral("rotated") << true;
        QTest::newRow("perspective and distortion") << QStringLiteral("perspective and distortion") << true;
    }

    void sourceRectCoversOnlyWhatTheRegionReads()
    {
        QFETCH(QString, geometry);
        QFETCH(bool, part);
        DevelopSettings settings;
        applyGeometryVariant(settings, geometry);
        GeometryRequest request;
        request.region = QRectF(0.4, 0.4, 0.2, 0.2);
        const QSize source(2400, 1600);
        const QRect rect = geometrySourceRect(source, settings, request);
        QCOMPARE(!rect.isNull(), part);
        QVERIFY(QRect(QPoint(0, 0), source).contains(rect));
        // A fifth of the output in each direction reads well under half of the
        // source in each direction.
        QVERIFY(rect.width() < source.width() / 2);
        QVERIFY(rect.height() < source.height() / 2);

        // No region, or a reduction that shrinks the whole source first: no part.
        request.region = QRectF();
        QVERIFY(geometrySourceRect(source, settings, request).isNull());
        request.region = QRectF(0.4, 0.4, 0.2, 0.2);
        request.targetSize = QSize(200, 200);
        QVERIFY(geometrySourceRect(source, settings, request).isNull());
    }
};

PK_TEST_CLASS(TestRegionRender)
#include "tst_regionrender.moc"
