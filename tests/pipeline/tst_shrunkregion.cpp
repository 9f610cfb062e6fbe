// Regions of renders that shrink the photo first: only the part of the
// reduced working image that the region reads is shrunk, from the source
// pixels under it, and the region equals the same part of the whole render
// at that size.
#include "develop/pipeline/geometryplan.h"
#include "develop/pipeline/render.h"
#include "develop/pipeline/shrinkpart.h"
#include "develop/settings/developsettings.h"
#include "image/imagebuffer.h"
#include "imagetestutil.h"
#include "regionpixels.h"
#include "testmain.h"

#include <QImage>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdlib>

using namespace pk::develop;
using pk::image::ImageBuffer;
using pk::test::edgedTexture;
using pk::test::sameValues;

namespace {

// A copy of image whose pixels outside keep are all set to a bright value
// that no stage would leave unnoticed.
ImageBuffer poisonedOutside(const ImageBuffer &image, const QRect &keep)
{
    ImageBuffer copy = image;
    float *px = copy.data();
    for (int y = 0; y < copy.height(); ++y)
        for (int x = 0; x < copy.width(); ++x) {
            // QRect::contains counts the edge pixels as inside, so exactly the pixels of keep
            // survive. A null keep contains nothing and would leave the whole copy poisoned.
            if (keep.contains(x, y))
                continue;
            // Pixels are three packed floats with no padding between rows. At width 400, pixel (2,
            // 1) starts at float (1 * 400 + 2) * 3 = 1206. The casts make the product run in
            // std::size_t rather than int.
            float *p = px + (std::size_t(y) * std::size_t(copy.width()) + std::size_t(x)) * 3;
            p[0] = 40.0f;
            p[1] = 0.0f;
            p[2] = 25.0f;
        }
    return copy;
}

// The stages of one mix on top of a per-pixel base edit.
DevelopSettings shrunkMix(const QString &name)
{
    // The names below must match the row names in regionOfAShrinkingRender_data letter for letter.
    // "per-pixel stages" has no branch on purpose: it gets this base edit alone, as would any name
    // that matches nothing.
    DevelopSettings s = DevelopSettings::defaults(true);
    s.whiteBalance = WhiteBalanceMode::Custom;
    s.temperature = 6100.0;
    s.tint = 6.0;
    s.exposure = 0.35;
    s.contrast = 18.0;
    s.vibrance = 12.0;
    s.hsl[1].saturation = 12.0;
    s.hsl[5].hue = 4.0;
    if (name == QLatin1String("typical edit")) {
        s.highlights = -40.0;
        s.shadows = 30.0;
        s.detail.sharpenAmount = 40.0;
        s.detail.luminanceNoise = 25.0;
    } else if (name == QLatin1String("every halo stage and the post-crop effects")) {
        s.highlights = -40.0;
        s.shadows = 30.0;
        s.texture = 25.0;
        s.clarity = 20.0;
        s.detail.sharpenAmount = 60.0;
        s.detail.sharpenMasking = 20.0;
        s.detail.luminanceNoise = 30.0;
        s.detail.colorNoise = 40.0;
        s.effects.vignetteAmount = -30.0;
        s.effects.grainAmount = 20.0;
    } else if (name == QLatin1String("lens vignetting and defringing")) {
        s.lens.vignetteAmount = 40.0;
        s.lens.defringePurpleAmount = 10.0;
        s.clarity = 15.0;
    } else if (name == QLatin1String("a spot fed from outside the region")) {
        // With no crop or rotation, the centre (0.5, 0.45) falls in the "middle" region (0.4 to
        // 0.6 by 0.375 to 0.625) while the source (0.08, 0.1) lies well outside it. The source
        // pixels must therefore be fetched from elsewhere in the photo.
        Spot spot;
        spot.mode = SpotMode::Clone;
        spot.center = QPointF(0.5, 0.45);
        spot.source = QPointF(0.08, 0.1);
        spot.radius = 0.04;
        spot.feather = 40.0;
        s.spots.append(spot);
        s.texture = 20.0;
    } else if (name == QLatin1String("a mask")) {
        Mask mask;
        MaskComponent c;
        c.shape = MaskShape::Radial;
        c.center = QPointF(0.45, 0.4);
        c.radiusX = 0.2;
        c.radiusY = 0.3;
        mask.components.append(c);
        mask.adjust.exposure = 0.6;
        mask.adjust.clarity = 30.0;
        s.masks.append(mask);
        s.shadows = 20.0;
    } else if (name == QLatin1String("dehaze")) {
        s.dehaze = 30.0;
        s.detail.sharpenAmount = 30.0;
    }
    return s;
}

// "none" matches neither branch and leaves the crop settings as they are. Both other cases alter
// the geometry the region is measured in, so the caller must apply this before it plans the output
// size.
void applyShrunkGeometry(DevelopSettings &s, const QString &name)
{
    if (name == QLatin1String("rotated")) {
        s.crop.angle = 5.0;
    } else if (name == QLatin1String("cropped")) {
        s.crop.enabled = true;
        s.crop.left = 0.1;
        s.crop.top = 0.15;
        s.crop.right = 0.9;
        s.crop.bottom = 0.95;
    }
}

} // namespace

// The first tests call shrunkPart and shrunkPartSource directly, the later ones go through the
// full render. When both kinds fail, start with the direct ones. Qt Test pairs each test with its
// _data slot by name, so rename them together.
class TestShrunkRegion : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void shrunkPartIsThatPartOfTheShrunkImage_data()
    {
        QTest::addColumn<QSize>("source");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QRect>("part");
        // Whether it may read less than the whole source.
        QTest::addColumn<bool>("lessThanAll");
        // Each target pixel covers 2 x 2 source pixels here, so the part lies over the 160 x 120
        // source pixels that start at (100, 80).
        QTest::newRow("half, middle") << QSize(400, 280) << QSize(200, 140) << QRect(50, 40, 80, 60) << true;
        QTest::newRow("odd ratio, top-left corner")
            << QSize(401, 283) << QSize(150, 97) << QRect(0, 0, 40, 30) << true;
        // The part sticks out of the 150 x 97 target on both sides and is clipped to 20 x 17
        // pixels at (130, 80).
        QTest::newRow("odd ratio, past the bottom-right corner")
            << QSize(401, 283) << QSize(150, 97) << QRect(130, 80, 50, 50) << true;
        QTest::newRow("a third, one pixel") << QSize(300, 210) << QSize(100, 70) << QRect(33, 41, 1, 1) << true;
        QTest::newRow("the whole") << QSize(400, 280) << QSize(123, 86) << QRect(0, 0, 123, 86) << false;
        QTest::newRow("same size") << QSize(200, 140) << QSize(200, 140) << QRect(20, 30, 50, 40) << true;
        // Width shrinks from 200 to 120 but height grows from 140 to 180. Such a mixed resize is
        // expected to name the whole source, however small the part is.
        QTest::newRow("enlarged one way") << QSize(200, 140) << QSize(120, 180) << QRect(10, 20, 30, 40) << false;
    }

    void shrunkPartIsThatPartOfTheShrunkImage()
    {
        QFETCH(QSize, source);
        QFETCH(QSize, size);
        QFETCH(QRect, part);
        QFETCH(bool, lessThanAll);
        const ImageBuffer image = edgedTexture(source.width(), source.height());
        // shrunkPart gets the unclipped part, so the size check below also proves that it clips to
        // the target by itself.
        const QRect wanted = part & QRect(QPoint(0, 0), size);
        const ImageBuffer expected = image.scaled(size.width(), size.height()).copy(wanted);
        const ImageBuffer got = shrunkPart(image, size, part);
        QCOMPARE(got.size(), wanted.size());
        QVERIFY(sameValues(got, expected));

        // It reads nothing outside the source pixels it names.
        const QRect read = shrunkPartSource(source, size, part);
        QVERIFY(!read.isNull());
        QVERIFY(QRect(QPoint(0, 0), source).contains(read));
        // This checks both directions: rows marked true must read less than the whole source, and
        // rows marked false must name exactly all of it.
        QCOMPARE(read != QRect(QPoint(0, 0), source), lessThanAll);
        // If the shrink touched even one pixel beyond read, the poison would be averaged into the
        // result and the values would differ.
        QVERIFY(sameValues(shrunkPart(poisonedOutside(image, read), size, part), expected));
    }

    void shrunkPartOfNothing()
    {
        const ImageBuffer image = edgedTexture(100, 80);
        // The part begins at x = 60, past the 50 pixel wide target, so nothing is left after
        // clipping. The lines below cover the same part for the source rectangle, a target without
        // width, a null image and a null part.
        QVERIFY(shrunkPart(image, QSize(50, 40), QRect(60, 10, 10, 10)).isNull());
        QVERIFY(shrunkPartSource(image.size(), QSize(50, 40), QRect(60, 10, 10, 10)).isNull());
        QVERIFY(shrunkPart(image, QSize(0, 40), QRect(0, 0, 10, 10)).isNull());
        QVERIFY(shrunkPart(ImageBuffer(), QSize(50, 40), QRect(0, 0, 10, 10)).isNull());
        QVERIFY(shrunkPart(image, QSize(50, 40), QRect()).isNull());
    }

    void regionOfAShrinkingRender_data()
    {
        QTest::addColumn<QString>("stages");
        QTest::addColumn<QString>("geometry");
        QTest::addColumn<QRectF>("region");
        QTest::addColumn<double>("factor");
        // Whether the render reads only a part of the source.
        QTest::addColumn<bool>("partial");
        // Whether the region equals the whole render's part bit for bit
        // (else within one 8-bit code value).
        QTest::addColumn<bool>("exact");
        const QList<std::pair<const char *, QRectF>> regions = {
            {"middle", QRectF(0.4, 0.375, 0.2, 0.25)},
            {"top-left corner", QRectF(0.0, 0.0, 0.3, 0.3)},
            {"bottom-right corner", QRectF(0.7, 0.75, 0.3, 0.25)},
        };
        struct MixRow
        {
            const char *name;
            bool partial;
            bool exact;
        };
        // A mix with partial false has to make regionSourceRect return a null rectangle. The two
        // mixes that are not exact are the ones that set luminanceNoise.
        const QList<MixRow> mixes = {
            {"per-pixel stages", true, true},
            {"typical edit", true, false},
            {"every halo stage and the post-crop effects", true, false},
            {"lens vignetting and defringing", true, true},
            {"a spot fed from outside the region", true, true},
            {"a mask", false, true},
            {"dehaze", false, true},
        };
        for (const MixRow &mix : mixes) {
            for (const char *geometry : {"none", "rotated", "cropped"}) {
                // The index also picks the ratio: region 1, the top-left corner, is rendered at
                // 0.37 and the others at 0.5. Reordering the regions moves the uneven ratio to
                // another one.
                for (int i = 0; i < regions.size(); ++i) {
                    // Half size, and a ratio that does not divide the source.
                    const double factor = i == 1 ? 0.37 : 0.5;
                    QTest::addRow("%s, %s, %s, %g", mix.name, geometry, regions[i].first, factor)
                        << QString::fromLatin1(mix.name) << QString::fromLatin1(geometry) << regions[i].second
                        << factor << mix.partial << mix.exact;
                }
            }
        }
    }

    void regionOfAShrinkingRender()
    {
        QFETCH(QString, stages);
        QFETCH(QString, geometry);
        QFETCH(QRectF, region);
        QFETCH(double, factor);
        QFETCH(bool, partial);
        QFETCH(bool, exact);
        static const ImageBuffer image = edgedTexture(600, 400);
        const SourceFacts facts{true, 5500.0, 0.0, 1.0};
        DevelopSettings settings = shrunkMix(stages);
        applyShrunkGeometry(settings, geometry);

        // The target is a fraction of the size after crop and rotation, not of the photo.
        // Otherwise the cropped rows would shrink by a different ratio than their factor says.
        const QSize planned = planGeometry(image.size(), settings, false).outputSize();
        RenderOptions options;
        options.targetSize = QSize(int(std::lround(planned.width() * factor)),
                                   int(std::lround(planned.height() * factor)));
        // The reference must be rendered before options.region is set, because the same options
        // object serves the later calls.
        const ImageBuffer whole = render(image, facts, settings, options);
        QVERIFY(!whole.isNull());
        // Guards the premise of the test: without a real reduction the rows would pass without
        // exercising the shrinking path.
        QVERIFY(whole.width() < planned.width());

        options.region = region;
        const QRect rect = pk::test::regionPixels(region, whole.size());
        const ImageBuffer expected = whole.copy(rect);
        const ImageBuffer part = render(image, facts, settings, options);
        QCOMPARE(part.size(), rect.size());
        // Exact rows compare the float buffers. The others are compared after conversion to 8-bit
        // images, where a difference of one code value is accepted.
        if (exact)
            QVERIFY(sameValues(part, expected));
        else
            QVERIFY(pk::test::largestCodeDifference(part.toQImage(), expected.toQImage()) <= 1);

        const QRect read = regionSourceRect(image.size(), facts, settings, options);
        QCOMPARE(!read.isNull(), partial);
        // A null read ends the test here, since the checks below need a real rectangle: poisoning
        // around a null one would overwrite the entire photo.
        if (!partial)
            return;
        QVERIFY(QRect(QPoint(0, 0), image.size()).contains(read));
        // One smaller side is enough, because a region near full height or width may still need
        // the full extent in that direction.
        QVERIFY(read.width() < image.width() || read.height() < image.height());
        // The render reads nothing outside that rectangle.
        QVERIFY(sameValues(render(poisonedOutside(image, read), facts, settings, options), part));
        // A stream's cache gives the same region and keeps no working image
        // of a part.
        StageCache cache;
        QVERIFY(sameValues(renderCached(image, facts, settings, options, cache), part));
        // The cache started empty, so anything in it now would come from this partial render.
        QVERIFY(cache.isEmpty());
    }

    // The sharpening-mask view still shrinks the whole photo.
    void maskViewOfAShrinkingRegion()
    {
        static const ImageBuffer image = edgedTexture(600, 400);
        const SourceFacts facts{true, 5500.0, 0.0, 1.0};
        const DevelopSettings settings = shrunkMix(QStringLiteral("typical edit"));
        RenderOptions options;
        options.targetSize = QSize(300, 200);
        const QImage whole = renderPreview(image, facts, settings, options);
        QCOMPARE(whole.size(), QSize(300, 200));
        options.region = QRectF(0.25, 0.25, 0.5, 0.5);
        const QImage part = renderPreview(image, facts, settings, options);
        // The region of a quarter to three quarters of 300 x 200 gives x = 75, y = 50 and a size
        // of 150 x 100. These are whole numbers, so no rounding enters and the images can be
        // compared for equality.
        QCOMPARE(part, whole.copy(75, 50, 150, 100));
    }
};

// The class declares Q_OBJECT inside a .cpp file, so the moc output has to be included here, after
// the full class definition.
PK_TEST_CLASS(TestShrunkRegion)
#include "tst_shrunkregion.moc"
