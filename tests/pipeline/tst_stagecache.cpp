// Stage inputs kept between the renders of one stream: a sequence of edits
// rendered through the cache gives the same bytes as plain renders, the cache
// resumes at the stage that changed, and cancelled renders leave only whole
// stage inputs behind.
#include "develop/pipeline/render.h"
#include "develop/pipeline/stagetable.h"
#include "develop/settings/developsettings.h"
#include "image/imagebuffer.h"
#include "imagetestutil.h"
#include "testmain.h"

#include <QTest>

#include <atomic>
#include <cstring>
#include <functional>
#include <thread>

using namespace pk::develop;
using pk::image::ImageBuffer;
using pk::test::sameValues;
using pk::test::edgedTexture;

namespace {

// A typical edit with a stage on in every part of the pipeline.
DevelopSettings startingEdit()
{
    DevelopSettings s = DevelopSettings::defaults(true);
    s.whiteBalance = WhiteBalanceMode::Custom;
    s.temperature = 6100.0;
    s.tint = 6.0;
    s.lens.vignetteAmount = 20.0;
    s.detail.luminanceNoise = 20.0;
    s.exposure = 0.3;
    s.highlights = -30.0;
    s.shadows = 20.0;
    s.contrast = 10.0;
    s.vibrance = 10.0;
    s.clarity = 15.0;
    s.dehaze = 10.0;
    s.effects.vignetteAmount = -20.0;
    s.effects.grainAmount = 10.0;
    return s;
}

// The starting edit without lens vignetting and dehaze, so that a 1:1
// region is rendered from a part of the source.
DevelopSettings partReadingEdit()
{
    DevelopSettings s = startingEdit();
    s.lens.vignetteAmount = 0.0;
    s.dehaze = 0.0;
    return s;
}

Mask radialMask(double exposure)
{
    Mask mask;
    MaskComponent component;
    component.shape = MaskShape::Radial;
    mask.components.append(component);
    mask.adjust.exposure = exposure;
    return mask;
}

// The edits of one session, each applied to the settings of the one before.
QList<std::pair<const char *, std::function<void(DevelopSettings &)>>> editSequence()
{
    return {
        {"exposure 0.5", [](DevelopSettings &s) { s.exposure = 0.5; }},
        {"exposure 0.7", [](DevelopSettings &s) { s.exposure = 0.7; }},
        {"exposure 0.9", [](DevelopSettings &s) { s.exposure = 0.9; }},
        {"highlights -50", [](DevelopSettings &s) { s.highlights = -50.0; }},
        {"dehaze 20", [](DevelopSettings &s) { s.dehaze = 20.0; }},
        {"dehaze 25", [](DevelopSettings &s) { s.dehaze = 25.0; }},
        {"highlights -40 after dehaze", [](DevelopSettings &s) { s.highlights = -40.0; }},
        {"clarity 30", [](DevelopSettings &s) { s.clarity = 30.0; }},
        {"shadows 35 after clarity", [](DevelopSettings &s) { s.shadows = 35.0; }},
        {"white balance after clarity", [](DevelopSettings &s) { s.temperature = 5000.0; }},
        {"lens vignette", [](DevelopSettings &s) { s.lens.vignetteAmount = 35.0; }},
        {"exposure 1.0", [](DevelopSettings &s) { s.exposure = 1.0; }},
        {"mask added", [](DevelopSettings &s) { s.masks.append(radialMask(0.5)); }},
        {"mask exposure", [](DevelopSettings &s) { s.masks[0].adjust.exposure = 0.8; }},
        {"exposure 1.1", [](DevelopSettings &s) { s.exposure = 1.1; }},
        {"spot added",
         [](DevelopSettings &s) {
             Spot spot;
             spot.radius = 0.05;
             s.spots.append(spot);
         }},
        {"crop", [](DevelopSettings &s) {
             s.crop.enabled = true;
             s.crop.left = 0.1;
             s.crop.top = 0.15;
             s.crop.right = 0.85;
             s.crop.bottom = 0.9;
         }},
        {"exposure 0.2", [](DevelopSettings &s) { s.exposure = 0.2; }},
        {"sharpening", [](DevelopSettings &s) { s.detail.sharpenAmount = 60.0; }},
        {"colour", [](DevelopSettings &s) { s.hsl[1].saturation = 25.0; }},
        {"vignette style and amount",
         [](DevelopSettings &s) {
             s.effects.vignetteStyle = VignetteStyle::PaintOverlay;
             s.effects.vignetteAmount = -35.0;
         }},
        {"exposure 0.3 after vignette", [](DevelopSettings &s) { s.exposure = 0.3; }},
        {"grain size", [](DevelopSettings &s) { s.effects.grainSize = 60.0; }},
        {"grain off", [](DevelopSettings &s) { s.effects.grainAmount = 0.0; }},
        {"exposure 0.35 without grain", [](DevelopSettings &s) { s.exposure = 0.35; }},
        {"exposure 0.4", [](DevelopSettings &s) { s.exposure = 0.4; }},
        {"back to the start", [](DevelopSettings &s) { s = startingEdit(); }},
        {"exposure 0.6", [](DevelopSettings &s) { s.exposure = 0.6; }},
    };
}

int rowIndex(const char *name)
{
    const auto table = stageTable();
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (std::strcmp(table[i].name, name) == 0)
            return int(i);
    }
    return -1;
}

} // namespace

class TestStageCache : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sequenceOfEditsGivesTheSameBytes_data()
    {
        QTest::addColumn<QSize>("target");
        QTest::addColumn<bool>("fast");
        QTest::newRow("preview into a quarter, fast") << QSize(100, 100) << true;
        QTest::newRow("preview into a quarter, full quality") << QSize(100, 100) << false;
        QTest::newRow("natural size") << QSize() << false;
    }

    void sequenceOfEditsGivesTheSameBytes()
    {
        QFETCH(QSize, target);
        QFETCH(bool, fast);
        const ImageBuffer image = edgedTexture(240, 160);
        const SourceFacts facts{true, 5500.0, 0.0, 1.0};
        RenderOptions options;
        options.targetSize = target;
        options.fast = fast;

        StageCache cache;
        DevelopSettings settings = startingEdit();
        QVERIFY(sameValues(renderCached(image, facts, settings, options, cache),
                           render(image, facts, settings, options)));
        for (const auto &[name, edit] : editSequence()) {
            edit(settings);
            const ImageBuffer cached = renderCached(image, facts, settings, options, cache);
            const ImageBuffer plain = render(image, facts, settings, options);
            QVERIFY2(!plain.isNull(), name);
            QVERIFY2(sameValues(cached, plain), name);
        }
    }

    // A 1:1 region that reads a part of the source is rendered from that
    // part; the kept whole-image stage inputs stay as they were, ready for
    // the next render of the whole view.
    void regionFromAPartLeavesTheKeptInputs()
    {
        const ImageBuffer image = edgedTexture(480, 320);
        const SourceFacts facts{true, 5500.0, 0.0, 0.5};
        DevelopSettings settings = partReadingEdit();
        RenderOptions options;
        StageCache cache;
        QVERIFY(!renderCached(image, facts, settings, options, cache).isNull());
        settings.exposure = 0.6;
        QVERIFY(!renderCached(image, facts, settings, options, cache).isNull());
        QVERIFY(cache.stage > 0);
        const StageCache before = cache;

        settings.exposure = 0.9;
        options.region = QRectF(0.4, 0.4, 0.2, 0.2);
        QVERIFY(!regionSourceRect(image.size(), facts, settings, options).isNull());
        QVERIFY(sameValues(renderCached(image, facts, settings, options, cache),
                           render(image, facts, settings, options)));
        QCOMPARE(cache.baseKey, before.baseKey);
        QCOMPARE(cache.stage, before.stage);
        QCOMPARE(cache.stageKey, before.stageKey);
        QVERIFY(cache.rowKeys == before.rowKeys);
        QCOMPARE(cache.stageInput.constData(), before.stageInput.constData());

        // The whole view again resumes from the kept input.
        options.region = QRectF();
        QVERIFY(sameValues(renderCached(image, facts, settings, options, cache),
                           render(image, facts, settings, options)));
    }

    // A region rendered from a part keeps the effects' fields made for its
    // own pixels: the next render of the same region only applies them, with
    // the bytes of a render made without a cache, and a region of another
    // size makes them again.
    void regionFromAPartKeepsItsEffectFields_data()
    {
        QTest::addColumn<QRectF>("region");
        QTest::addColumn<QRectF>("next");
        QTest::addColumn<bool>("kept");
        QTest::newRow("same region again") << QRectF(0.4, 0.4, 0.2, 0.2) << QRectF(0.4, 0.4, 0.2, 0.2) << true;
        QTest::newRow("a region of another size") << QRectF(0.4, 0.4, 0.2, 0.2) << QRectF(0.3, 0.35, 0.25, 0.3)
                                                  << false;
    }
    void regionFromAPartKeepsItsEffectFields()
    {
        QFETCH(QRectF, region);
        QFETCH(QRectF, next);
        QFETCH(bool, kept);
        const ImageBuffer image = edgedTexture(480, 320);
        const SourceFacts facts{true, 5500.0, 0.0, 0.5};
        DevelopSettings settings = partReadingEdit();
        RenderOptions options;
        options.region = region;
        QVERIFY(!regionSourceRect(image.size(), facts, settings, options).isNull());
        StageCache cache;
        QVERIFY(sameValues(renderCached(image, facts, settings, options, cache),
                           render(image, facts, settings, options)));
        QVERIFY(cache.effects.vignette && cache.effects.grain);
        const stages::EffectFields first = cache.effects;

        settings.exposure = 0.9;
        options.region = next;
        QVERIFY(sameValues(renderCached(image, facts, settings, options, cache),
                           render(image, facts, settings, options)));
        QCOMPARE(cache.effects.vignette == first.vignette, kept);
        QCOMPARE(cache.effects.grain == first.grain, kept);
    }

    // A region rendered from a part large enough for bands leaves its
    // stages' ring block with the stream: the next region render takes that
    // same block, unless a copy of the cache still shares it, and the
    // pixels are those of a render made without a cache.
    void regionPartsTakeTheirRingsFromTheStream()
    {
        const ImageBuffer image = edgedTexture(1400, 1000);
        const SourceFacts facts{true, 5500.0, 0.0, 1.0};
        DevelopSettings settings = partReadingEdit();
        RenderOptions options;
        options.region = QRectF(0.1, 0.1, 0.7, 0.7);
        QVERIFY(!regionSourceRect(image.size(), facts, settings, options).isNull());
        StageCache cache;
        QVERIFY(sameValues(renderCached(image, facts, settings, options, cache),
                           render(image, facts, settings, options)));
        QVERIFY(cache.bandRings && cache.bandRings->values.capacity() > 0);
        const float *block = cache.bandRings->values.data();

        settings.exposure = 0.9;
        QVERIFY(sameValues(renderCached(image, facts, settings, options, cache),
                           render(image, facts, settings, options)));
        QVERIFY(cache.bandRings);
        QCOMPARE(cache.bandRings->values.data(), block);

        // A copy sharing the block keeps it: the render takes its own.
        const StageCache copy = cache;
        settings.exposure = 0.5;
        QVERIFY(sameValues(renderCached(image, facts, settings, options, cache),
                           render(image, facts, settings, options)));
        QVERIFY(cache.bandRings && copy.bandRings);
        QVERIFY(cache.bandRings != copy.bandRings);
        QCOMPARE(copy.bandRings->values.data(), block);
    }

    // With dehaze on, a region through the cache takes dehaze's atmospheric
    // light from the whole picture once per source and settings before
    // dehaze, renders from a part and matches the whole render.
    void regionWithDehazeKeepsTheWholePictureLight_data()
    {
        QTest::addColumn<QRectF>("region");
        QTest::addColumn<bool>("fast");
        QTest::newRow("middle") << QRectF(0.4, 0.35, 0.2, 0.25) << false;
        QTest::newRow("top-left corner, fast") << QRectF(0.0, 0.0, 0.25, 0.2) << true;
        QTest::newRow("bottom-right corner") << QRectF(0.75, 0.8, 0.25, 0.2) << false;
    }

    void regionWithDehazeKeepsTheWholePictureLight()
    {
        QFETCH(QRectF, region);
        QFETCH(bool, fast);
        // Bright haze on the left only, so a part's own light would differ.
        ImageBuffer image = edgedTexture(480, 320);
        float *px = image.data();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width() / 5; ++x)
                for (int c = 0; c < 3; ++c)
                    px[(std::size_t(y) * std::size_t(image.width()) + std::size_t(x)) * 3 + std::size_t(c)] = 0.9f;
        const SourceFacts facts{true, 5500.0, 0.0, 0.4};
        DevelopSettings settings = startingEdit();
        settings.lens.vignetteAmount = 0.0;
        settings.dehaze = 40.0;
        settings.detail.sharpenAmount = 30.0;
        RenderOptions options;
        options.fast = fast;
        options.region = region;
        // Without a cache the region comes from the whole source.
        QVERIFY(regionSourceRect(image.size(), facts, settings, options).isNull());

        StageCache cache;
        const auto check = [&](const char *step) {
            const ImageBuffer part = renderCached(image, facts, settings, options, cache);
            const ImageBuffer plain = render(image, facts, settings, options);
            QVERIFY2(!part.isNull(), step);
            QVERIFY2(sameValues(part, plain), step);
        };
        check("first region");
        QVERIFY(!cache.lightKey.isEmpty());
        QVERIFY(cache.base.isNull());
        const QByteArray first = cache.lightKey;

        // Another region and an edit after dehaze keep the light.
        options.region = region.translated(region.x() > 0.5 ? -0.1 : 0.1, 0.05);
        settings.effects.vignetteAmount = -40.0;
        check("after dehaze");
        QCOMPARE(cache.lightKey, first);
        // An edit before dehaze takes it again.
        settings.exposure = 0.8;
        check("before dehaze");
        QVERIFY(cache.lightKey != first);
        const QByteArray second = cache.lightKey;
        // A whole render at another working size leaves it in place.
        options.region = QRectF();
        options.targetSize = QSize(120, 80);
        check("preview");
        QCOMPARE(cache.lightKey, second);
        cache.clear();
        QVERIFY(cache.lightKey.isEmpty() && cache.lightSource.isNull());
    }

    void resumesAtTheStageThatChanged()
    {
        const ImageBuffer image = edgedTexture(240, 160);
        const SourceFacts facts{true, 5500.0, 0.0, 1.0};
        RenderOptions options;
        options.targetSize = QSize(100, 100);
        StageCache cache;
        DevelopSettings settings = startingEdit();
        renderCached(image, facts, settings, options, cache);
        QVERIFY(!cache.base.isNull());
        QCOMPARE(cache.base.size(), QSize(100, 67));
        QVERIFY(cache.stageInput.isNull());

        settings.exposure = 0.6;
        renderCached(image, facts, settings, options, cache);
        QCOMPARE(cache.stage, rowIndex("exposure"));
        QVERIFY(!cache.stageInput.isNull());
        // The kept input is the exposure stage's: resuming from it again
        // leaves it as it is.
        const float *kept = cache.stageInput.constData();
        settings.exposure = 0.7;
        renderCached(image, facts, settings, options, cache);
        QCOMPARE(cache.stage, rowIndex("exposure"));
        QCOMPARE(cache.stageInput.constData(), kept);

        settings.lens.vignetteAmount = 40.0;
        renderCached(image, facts, settings, options, cache);
        QCOMPARE(cache.stage, rowIndex("lens"));
        // Two working images and the two effects' fields, one float a pixel
        // each (the output here is the working image's size).
        QVERIFY(cache.effects.vignette && cache.effects.grain);
        QCOMPARE(cache.effects.bytes(), 2 * cache.base.pixelCount() * qint64(sizeof(float)));
        QVERIFY(cache.bytes() <= 2 * cache.base.pixelCount() * 12 + cache.effects.bytes());

        // The fields of effects that no longer run are not kept.
        settings.effects.grainAmount = 0.0;
        renderCached(image, facts, settings, options, cache);
        QVERIFY(cache.effects.vignette && !cache.effects.grain);
        settings.effects.vignetteAmount = 0.0;
        renderCached(image, facts, settings, options, cache);
        QVERIFY(!cache.effects.vignette && !cache.effects.grain);

        // Another source image starts over.
        const ImageBuffer other = edgedTexture(240, 160);
        renderCached(other, facts, settings, options, cache);
        QCOMPARE(cache.source.constData(), other.constData());
        QVERIFY(cache.stageInput.isNull());
    }

    void cancelledRenderLeavesOnlyWholeInputs()
    {
        const ImageBuffer image = edgedTexture(240, 160);
        const SourceFacts facts{true, 5500.0, 0.0, 1.0};
        RenderOptions options;
        options.targetSize = QSize(100, 100);
        StageCache cache;
        DevelopSettings settings = startingEdit();
        renderCached(image, facts, settings, options, cache);
        settings.exposure = 0.9;
        renderCached(image, facts, settings, options, cache);

        // Set before the call: nothing runs and nothing in the cache changes.
        auto cancel = std::make_shared<std::atomic<bool>>(true);
        options.cancel = cancel.get();
        const QByteArray stageKey = cache.stageKey;
        const float *stageInput = cache.stageInput.constData();
        settings.exposure = 1.2;
        QVERIFY(renderCached(image, facts, settings, options, cache).isNull());
        QCOMPARE(cache.stageKey, stageKey);
        QCOMPARE(cache.stageInput.constData(), stageInput);

        // Set while the stages run, at whatever point the other thread gets
        // to it: the renders after it still give the plain renders' bytes.
        for (int attempt = 0; attempt < 4; ++attempt) {
            cancel->store(false);
            settings.highlights = -20.0 - attempt;
            settings.exposure = 0.5 + 0.1 * attempt;
            std::thread canceller([&] { cancel->store(true); });
            renderCached(image, facts, settings, options, cache);
            canceller.join();
            RenderOptions uncancelled = options;
            uncancelled.cancel = nullptr;
            settings.exposure += 0.05;
            QVERIFY(sameValues(renderCached(image, facts, settings, uncancelled, cache),
                               render(image, facts, settings, uncancelled)));
        }
    }

    void tableKeepsTheFixedOrder()
    {
        QStringList names;
        for (const StageRow &row : stageTable())
            names << QString::fromLatin1(row.name);
        QCOMPARE(names.join(QLatin1Char(' ')),
                 QStringLiteral("masks whiteBalance lens spots noiseReduction exposure localLinear "
                                "highlightsShadows toneLut localTone channelCurves color localColor "
                                "localContrast dehaze sharpen vignette grain"));
    }
};

PK_TEST_CLASS(TestStageCache)
#include "tst_stagecache.moc"
