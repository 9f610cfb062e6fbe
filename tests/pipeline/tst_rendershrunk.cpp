// Renders given only the first shrink of their source (the early downscale,
// or the geometry's shrink of an untouched frame): the working size is the
// one render shrinks to, exactly when render starts by shrinking, and
// rendering from that shrunk image gives render's result bit for bit, with
// the radii and effect fields still scaled from the source's size.
#include "develop/pipeline/geometryplan.h"
#include "develop/pipeline/render.h"
#include "develop/settings/developsettings.h"
#include "image/imagebuffer.h"
#include "imagetestutil.h"
#include "testmain.h"

#include <QTest>

using namespace pk::develop;
using pk::image::ImageBuffer;
using pk::test::edgedTexture;
using pk::test::sameValues;

namespace {

// Settings of one named edit; "untouched" runs no stage before the geometry.
DevelopSettings shrunkRenderEdit(const QString &name, bool raw)
{
    DevelopSettings s = DevelopSettings::defaults(raw);
    if (name == QLatin1String("untouched"))
        return s;
    if (name == QLatin1String("only effects")) {
        s.effects.vignetteAmount = -30.0;
        s.effects.grainAmount = 20.0;
        return s;
    }
    if (name == QLatin1String("only a crop")) {
        s.crop.enabled = true;
        s.crop.left = 0.1;
        s.crop.right = 0.8;
        return s;
    }
    s.exposure = 0.3;
    s.contrast = 15.0;
    if (name == QLatin1String("halo stages and effects")) {
        s.highlights = -35.0;
        s.shadows = 25.0;
        s.clarity = 20.0;
        s.texture = 15.0;
        s.detail.sharpenAmount = 50.0;
        s.detail.luminanceNoise = 20.0;
        s.effects.vignetteAmount = -25.0;
        s.effects.grainAmount = 15.0;
    } else if (name == QLatin1String("a mask, cropped and turned")) {
        Mask mask;
        MaskComponent c;
        c.shape = MaskShape::Radial;
        c.center = QPointF(0.4, 0.5);
        c.radiusX = 0.25;
        c.radiusY = 0.2;
        mask.components.append(c);
        mask.adjust.exposure = 0.5;
        s.masks.append(mask);
        s.crop.enabled = true;
        s.crop.left = 0.05;
        s.crop.top = 0.1;
        s.crop.right = 0.9;
        s.crop.bottom = 0.95;
        s.crop.angle = 4.0;
    } else if (name == QLatin1String("lens and dehaze")) {
        s.lens.vignetteAmount = 30.0;
        s.lens.removeChromaticAberration = true;
        s.dehaze = 25.0;
    }
    return s;
}

} // namespace

class TestRenderShrunk : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void renderFromTheShrunkSourceEqualsRender_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<bool>("raw");
        QTest::addColumn<QSize>("target");
        QTest::addColumn<QRectF>("region");
        QTest::addColumn<bool>("shrinks");
        QTest::newRow("exposure, about 3x") << "exposure" << false << QSize(200, 200) << QRectF() << true;
        QTest::newRow("halo stages and effects, 5x") << "halo stages and effects" << false << QSize(120, 120)
                                                     << QRectF() << true;
        QTest::newRow("halo stages of a raw photo") << "halo stages and effects" << true << QSize(250, 90)
                                                    << QRectF() << true;
        QTest::newRow("a mask, cropped and turned") << "a mask, cropped and turned" << false << QSize(180, 180)
                                                    << QRectF() << true;
        QTest::newRow("lens and dehaze") << "lens and dehaze" << false << QSize(150, 150) << QRectF() << true;
        // No stage before the geometry: an untouched frame is the source
        // shrunk to the output size, with the effects laid over it.
        QTest::newRow("untouched") << "untouched" << false << QSize(200, 200) << QRectF() << true;
        QTest::newRow("untouched, a raw photo") << "untouched" << true << QSize(333, 100) << QRectF() << true;
        QTest::newRow("only effects") << "only effects" << false << QSize(160, 160) << QRectF() << true;
        // The geometry's shrink is made however little the output is below
        // the photo's size.
        QTest::newRow("untouched, near full size") << "untouched" << false << QSize(590, 590) << QRectF() << true;
        // No shrink first: a cropped frame is resampled from the source, and
        // so is a target too close to the photo's size, no target, or a
        // region.
        QTest::newRow("only a crop") << "only a crop" << false << QSize(200, 200) << QRectF() << false;
        QTest::newRow("untouched, no target") << "untouched" << false << QSize() << QRectF() << false;
        QTest::newRow("near full size") << "exposure" << false << QSize(580, 580) << QRectF() << false;
        QTest::newRow("no target") << "exposure" << false << QSize() << QRectF() << false;
        QTest::newRow("a region") << "exposure" << false << QSize(200, 200) << QRectF(0.2, 0.2, 0.5, 0.5)
                                  << false;
    }
    void renderFromTheShrunkSourceEqualsRender()
    {
        QFETCH(QString, edit);
        QFETCH(bool, raw);
        QFETCH(QSize, target);
        QFETCH(QRectF, region);
        QFETCH(bool, shrinks);
        const ImageBuffer source = edgedTexture(600, 420);
        const DevelopSettings settings = shrunkRenderEdit(edit, raw);
        SourceFacts facts;
        facts.raw = raw;
        facts.asShotTemperature = raw ? 5200.0 : 5500.0;
        RenderOptions options;
        options.targetSize = target;
        options.region = region;

        const QSize work = renderWorkingSize(source.size(), facts, settings, options);
        QCOMPARE(work != source.size(), shrinks);
        const ImageBuffer shrunk = source.scaled(work.width(), work.height());
        const ImageBuffer fromShrunk = renderShrunk(shrunk, source.size(), facts, settings, options);
        if (!shrinks) {
            // Nothing to start from but the source itself.
            QVERIFY(fromShrunk.isNull());
            return;
        }
        QVERIFY(work.width() < source.width() && work.height() < source.height());
        const ImageBuffer expected = render(source, facts, settings, options);
        QVERIFY(!expected.isNull());
        QCOMPARE(fromShrunk.size(), expected.size());
        QVERIFY(sameValues(fromShrunk, expected));
        // A shrunk image of another size is refused.
        QVERIFY(renderShrunk(source.scaled(work.width() - 1, work.height()), source.size(), facts, settings,
                             options)
                    .isNull());
    }
};

PK_TEST_CLASS(TestRenderShrunk)
#include "tst_rendershrunk.moc"
