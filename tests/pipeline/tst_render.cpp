// The render driver: which stages a set of settings switches on, the early
// downscale and its radius scale, the sharpening-mask view, post-crop effects
// over region renders, and cancellation that never lets partial work out.
#include "develop/pipeline/geometry.h"
#include "develop/pipeline/render.h"
#include "develop/settings/developsettings.h"
#include "develop/stages/detail.h"
#include "image/imagebuffer.h"
#include "image/parallelrows.h"
#include "imagetestutil.h"
#include "testmain.h"

#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QThread>

#include <atomic>
#include <cmath>
#include <thread>
#include <utility>

using namespace pk::develop;
using pk::image::ImageBuffer;
using pk::test::filledImage;
using pk::test::edgedTexture;

namespace {

// Settings from a JSON patch over the non-raw defaults; the patch must read
// without problems.
DevelopSettings settingsFrom(const QByteArray &json)
{
    QStringList problems;
    const DevelopSettings s = DevelopSettings::applyJson(
        DevelopSettings::defaults(false), QJsonDocument::fromJson(json).object(), &problems, false);
    // Problems only reach the test log as a warning and the settings come back either way, so a
    // misspelt key in a patch shows up in the log and in whatever the calling test then compares.
    if (!problems.isEmpty())
        qWarning() << "settings problems" << problems;
    return s;
}

// Largest absolute difference of two buffers of one size; infinity when the
// sizes differ.
double maxDifference(const ImageBuffer &a, const ImageBuffer &b)
{
    // Two null buffers also count as infinitely different, so a render that failed on both sides
    // cannot pass a comparison with 0.0.
    if (a.size() != b.size() || a.isNull())
        return INFINITY;
    double worst = 0.0;
    const float *pa = a.constData();
    const float *pb = b.constData();
    // Pixels are three packed floats without row padding, so one flat index walks the whole image.
    // The count stays in qint64, as pixelCount times 3 can pass the range of int on large images.
    for (qint64 i = 0; i < a.pixelCount() * 3; ++i)
        worst = std::max(worst, double(std::fabs(pa[i] - pb[i])));
    return worst;
}

// Turns the flags into one string of names, parted by spaces and in the order of the table below,
// or an empty string when no stage is on. Expected strings must follow that order: "masks sharpen"
// matches, "sharpen masks" does not. A flag missing from the table goes unnoticed by these tests.
QString onFlags(const StageFlags &f)
{
    QStringList names;
    const std::pair<bool, const char *> all[] = {
        {f.whiteBalance, "whiteBalance"}, {f.lens, "lens"}, {f.spots, "spots"}, {f.masks, "masks"},
        {f.noiseReduction, "noiseReduction"}, {f.exposure, "exposure"},
        {f.highlightsShadows, "highlightsShadows"}, {f.toneLut, "toneLut"},
        {f.channelCurves, "channelCurves"}, {f.color, "color"}, {f.localContrast, "localContrast"},
        {f.dehaze, "dehaze"}, {f.sharpen, "sharpen"}, {f.vignette, "vignette"}, {f.grain, "grain"}};
    for (const auto &[on, name] : all)
        if (on)
            names.append(QLatin1String(name));
    return names.join(QLatin1Char(' '));
}

// Shared by the null, early-downscale and hand-over tests. It must keep some stage whose result
// depends on the radius scale, or the last check of earlyDownscale fails. It holds no crop,
// vignette or grain, because that test renders first and fits with applyGeometry afterwards: a
// crop would be taken twice, and the effects would be laid on before the fit instead of after it.
const char *const kTypicalEdit = R"({"whiteBalance":"custom","temperature":6200,"tint":8,
    "exposure":0.4,"contrast":15,"highlights":-30,"shadows":25,
    "hsl":{"orange":{"saturation":10}},"detail":{"sharpenAmount":40,"luminanceNoise":20},
    "clarity":20})";

} // namespace

// Drives render, renderPreview and stageFlags through Qt Test, where a slot ending in _data
// supplies the rows for the slot of the same name. Results are mostly checked against the same
// work put together by hand from applyGeometry, applySharpening or a second render, so most checks
// need no stored reference pictures. Several tests add a counter-check that the edit really
// changes pixels, without which equal results would prove nothing.
class TestRender : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each patch lies over the neutral defaults, so what a row expects comes from the few settings
    // it names. Rows that expect an empty string matter as much as the others: they pin down
    // settings that must not cost a stage.
    void flags_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<bool>("skipDetail");
        QTest::addColumn<bool>("uncropped");
        QTest::addColumn<QString>("expected");

        // The two trailing switches default to off and come in the order skipDetail, uncropped. A
        // row that needs only uncropped therefore has to pass false, true.
        const auto row = [](const char *name, const char *json, const char *expected,
                            bool skipDetail = false, bool uncropped = false) {
            QTest::newRow(name) << QByteArray(json) << skipDetail << uncropped << QString::fromLatin1(expected);
        };
        row("defaults switch nothing on", "{}", "");
        row("as shot with another temperature: no white balance", R"({"temperature":6500})", "");
        // The patch leaves temperature and tint at their defaults, which equal the as-shot pair of
        // a default SourceFacts. Custom mode alone is no reason to run the stage.
        row("custom at the as-shot values: no white balance", R"({"whiteBalance":"custom"})", "");
        row("custom warmer: white balance", R"({"whiteBalance":"custom","temperature":6500})",
            "whiteBalance");
        row("custom tint only: white balance", R"({"whiteBalance":"custom","tint":5})", "whiteBalance");
        row("chromatic aberration: lens", R"({"lens":{"removeChromaticAberration":true}})", "lens");
        row("lens vignette: lens", R"({"lens":{"vignetteAmount":20}})", "lens");
        row("purple fringe: lens", R"({"lens":{"defringePurpleAmount":5}})", "lens");
        // Distortion moves pixels instead of changing their values, so it belongs to the geometry
        // step and sets no flag here.
        row("distortion alone is geometry", R"({"lens":{"distortion":20}})", "");
        row("a spot", R"({"spots":[{"center":[0.3,0.3]}]})", "spots");
        row("luminance noise", R"({"detail":{"luminanceNoise":10}})", "noiseReduction");
        row("colour noise", R"({"detail":{"colorNoise":10}})", "noiseReduction");
        row("skipDetail drops noise reduction and sharpening",
            R"({"detail":{"luminanceNoise":10,"sharpenAmount":40}})", "", true);
        row("exposure", R"({"exposure":-0.5})", "exposure");
        row("shadows", R"({"shadows":10})", "highlightsShadows");
        row("contrast", R"({"contrast":10})", "toneLut");
        row("parametric darks", R"({"toneCurve":{"darks":-10}})", "toneLut");
        // Three points on the diagonal are still the identity, so the decision has to look at the
        // shape of the curve and not at whether points were given.
        row("identity master curve", R"({"toneCurve":{"rgb":[[0,0],[0.5,0.5],[1,1]]}})", "");
        row("bent master curve", R"({"toneCurve":{"rgb":[[0,0],[0.5,0.6],[1,1]]}})", "toneLut");
        // The split by itself changes no tone while the parametric amounts are 0. The bwMix row
        // without the bw treatment and the wheel hue row without saturation follow the same rule:
        // a setting that only shapes another does not count while that other one is neutral.
        row("split alone", R"({"toneCurve":{"midtoneSplit":40}})", "");
        row("bent red curve", R"({"toneCurve":{"red":[[0,0],[0.5,0.6],[1,1]]}})", "channelCurves");
        row("black and white", R"({"treatment":"bw"})", "color");
        row("bw mix alone", R"({"bwMix":{"red":20}})", "");
        row("vibrance", R"({"vibrance":10})", "color");
        row("wheel hue alone", R"({"colorGrading":{"shadows":{"hue":200}}})", "");
        row("wheel saturation", R"({"colorGrading":{"shadows":{"hue":200,"saturation":20}}})", "color");
        row("texture", R"({"texture":10})", "localContrast");
        row("dehaze", R"({"dehaze":-10})", "dehaze");
        row("sharpening", R"({"detail":{"sharpenAmount":40}})", "sharpen");
        row("vignette", R"({"effects":{"vignetteAmount":-50}})", "vignette");
        // The arguments are skipDetail false and uncropped true. Of the two effects only the
        // vignette is dropped.
        row("uncropped drops vignette, keeps grain",
            R"({"effects":{"vignetteAmount":-50,"grainAmount":20}})", "grain", false, true);
        // A mask counts when it is enabled, has an amount other than 0, has a component and
        // adjusts something that shows; the rows below take these away one at a time. Its exposure
        // sets only the masks flag, and the global exposure flag stays off.
        row("active mask with exposure",
            R"({"masks":[{"components":[{"shape":"radial"}],"adjust":{"exposure":1}}]})", "masks");
        row("disabled mask",
            R"({"masks":[{"enabled":false,"components":[{"shape":"radial"}],"adjust":{"clarity":20}}]})", "");
        row("mask at amount 0",
            R"({"masks":[{"amount":0,"components":[{"shape":"radial"}],"adjust":{"clarity":20}}]})", "");
        row("mask without components", R"({"masks":[{"adjust":{"clarity":20}}]})", "");
        row("mask with only a colour hue",
            R"({"masks":[{"components":[{"shape":"radial"}],"adjust":{"colorHue":120}}]})", "");
        // Clarity, highlights and dehaze in a mask also switch on the stage that carries them out,
        // although the global amount is 0. Otherwise the local amounts would have no stage to go
        // to.
        row("mask clarity", R"({"masks":[{"components":[{"shape":"radial"}],"adjust":{"clarity":20}}]})",
            "masks localContrast");
        row("mask highlights",
            R"({"masks":[{"components":[{"shape":"radial"}],"adjust":{"highlights":-20}}]})",
            "masks highlightsShadows");
        row("mask dehaze", R"({"masks":[{"components":[{"shape":"radial"}],"adjust":{"dehaze":20}}]})",
            "masks dehaze");
        // The sign decides here. With a global amount of 0 there is no sharpening for a negative
        // value to take away, so the stage stays off; noise works the other way round, and there
        // the negative value switches the stage on.
        row("negative mask sharpness does not sharpen",
            R"({"masks":[{"components":[{"shape":"radial"}],"adjust":{"sharpness":-40}}]})", "masks");
        row("positive mask sharpness sharpens",
            R"({"masks":[{"components":[{"shape":"radial"}],"adjust":{"sharpness":40}}]})",
            "masks sharpen");
        row("negative mask noise reduces noise",
            R"({"masks":[{"components":[{"shape":"radial"}],"adjust":{"noise":-40}}]})",
            "masks noiseReduction");
    }

    // Comparing the whole string catches a stage that is on by mistake as well as one that is
    // missing.
    void flags()
    {
        QFETCH(QByteArray, settings);
        QFETCH(bool, skipDetail);
        QFETCH(bool, uncropped);
        QFETCH(QString, expected);
        RenderOptions options;
        options.skipDetail = skipDetail;
        options.uncropped = uncropped;
        QCOMPARE(onFlags(stageFlags(settingsFrom(settings), SourceFacts(), options)), expected);
    }

    // NaN is unequal to 0, so a test for "not 0" keeps the stage on, while one written as "above
    // or below 0" would drop it silently. The fields are set directly because JSON has no NaN.
    void flagsTreatNotANumberAsSet()
    {
        DevelopSettings s = DevelopSettings::defaults(false);
        s.exposure = std::nan("");
        s.dehaze = std::nan("");
        QCOMPARE(onFlags(stageFlags(s, SourceFacts(), RenderOptions())), QString("exposure dehaze"));
    }

    void whiteBalanceComparesWithTheSourceAsShotPair()
    {
        const DevelopSettings s = settingsFrom(R"({"whiteBalance":"custom","temperature":4800,"tint":3})");
        SourceFacts facts;
        facts.raw = true;
        facts.asShotTemperature = 4800;
        facts.asShotTint = 3;
        // Both values match the as-shot pair of this source, so custom mode has nothing to change.
        QVERIFY(!stageFlags(s, facts, RenderOptions()).whiteBalance);
        // Only the tint now differs, 3 against 0, and one differing value is enough to need the
        // stage.
        facts.asShotTint = 0;
        QVERIFY(stageFlags(s, facts, RenderOptions()).whiteBalance);
    }

    void nullInputAndEarlyCancelGiveNull()
    {
        const DevelopSettings s = settingsFrom(kTypicalEdit);
        QVERIFY(render(ImageBuffer(), SourceFacts(), s, RenderOptions()).isNull());
        // The flag is raised before the calls begin, so the outcome does not depend on timing.
        // Options hold only a pointer to it, which means the flag has to outlive both renders.
        std::atomic<bool> cancel{true};
        RenderOptions options;
        options.cancel = &cancel;
        QVERIFY(render(edgedTexture(40, 30), SourceFacts(), s, options).isNull());
        QVERIFY(renderPreview(edgedTexture(40, 30), SourceFacts(), s, options).isNull());
    }

    void neutralSettingsGoStraightToGeometry()
    {
        const ImageBuffer input = edgedTexture(64, 48);
        const DevelopSettings s = DevelopSettings::defaults(false);
        // No stage and no geometry change: the input itself comes back.
        const ImageBuffer same = render(input, SourceFacts(), s, RenderOptions());
        // Comparing addresses, not values, shows that no pixel was copied: the result shares the
        // input's block.
        QCOMPARE(same.constData(), input.constData());

        RenderOptions options;
        options.targetSize = QSize(16, 16);
        GeometryRequest request;
        // The 64 x 48 frame is fitted into the 16 x 16 box by the smaller ratio, 16 / 64 = 0.25,
        // which gives 16 x 12.
        request.targetSize = options.targetSize;
        const ImageBuffer expected = applyGeometry(input, s, request);
        const ImageBuffer result = render(input, SourceFacts(), s, options);
        QCOMPARE(result.size(), QSize(16, 12));
        // QCOMPARE is tolerant for doubles, but its tolerance is relative, so against 0.0 it
        // passes only for a difference of exactly zero.
        QCOMPARE(maxDifference(result, expected), 0.0);
    }

    // The stages run on a copy shrunk by r = min(target / planned output) when
    // r < 0.9, with the radius scale multiplied by the shrink; at 0.9 or more
    // they run at full size and the geometry stage alone resamples.
    void earlyDownscale_data()
    {
        QTest::addColumn<QSize>("input");
        QTest::addColumn<QSize>("target");
        QTest::addColumn<double>("decodeScale");
        QTest::addColumn<QSize>("stageSize");
        QTest::addColumn<double>("radiusScale");

        // The ratios are 120 / 480 = 0.25 and 120 / 320 = 0.375; the smaller one wins, so the
        // stages see 120 x 80 and radii scaled by 0.25.
        QTest::newRow("4:1 shrink runs at a quarter") << QSize(480, 320) << QSize(120, 120) << 1.0
                                                      << QSize(120, 80) << 0.25;
        // The source is already at half scale, so the radius scale becomes 0.5 x 0.25 = 0.125. The
        // pixel size of the stages is the same as in the row above.
        QTest::newRow("decode scale multiplies") << QSize(480, 320) << QSize(120, 120) << 0.5
                                                 << QSize(120, 80) << 0.125;
        QTest::newRow("negative decode scale counts as 1")
            << QSize(480, 320) << QSize(120, 120) << -2.0 << QSize(120, 80) << 0.25;
        // 112 / 120 = 0.933 is not below 0.9, so the stages run on all 120 x 80 pixels and only
        // the final fit makes the picture smaller.
        QTest::newRow("r 0.933 keeps full size") << QSize(120, 80) << QSize(112, 112) << 1.0
                                                 << QSize(120, 80) << 1.0;
        // An empty target asks for no resizing, which leaves the decode scale alone to set the
        // radii.
        QTest::newRow("decode scale 0.5 without shrink") << QSize(120, 80) << QSize() << 0.5
                                                         << QSize(120, 80) << 0.5;
    }

    void earlyDownscale()
    {
        QFETCH(QSize, input);
        QFETCH(QSize, target);
        QFETCH(double, decodeScale);
        QFETCH(QSize, stageSize);
        QFETCH(double, radiusScale);

        const ImageBuffer image = edgedTexture(input.width(), input.height());
        const DevelopSettings s = settingsFrom(kTypicalEdit);
        SourceFacts facts;
        facts.scale = decodeScale;
        RenderOptions options;
        options.targetSize = target;
        const ImageBuffer result = render(image, facts, s, options);

        // The same stages run by hand on a copy of stageSize at radiusScale,
        // then fitted by the geometry stage.
        SourceFacts reduced;
        reduced.scale = radiusScale;
        // Default options carry no target, so this render cannot shrink a second time, and its
        // scale already includes the shrink. In the rows without an early shrink stageSize is the
        // input's own size, and scaled must then give the same pixels back.
        const ImageBuffer staged = render(image.scaled(stageSize.width(), stageSize.height()), reduced, s,
                                          RenderOptions());
        GeometryRequest request;
        request.targetSize = target;
        const ImageBuffer expected = applyGeometry(staged, s, request);
        QVERIFY(!result.isNull());
        QCOMPARE(maxDifference(result, expected), 0.0);

        // The radius scale matters for this edit, so a wrong one would show.
        SourceFacts wrong;
        wrong.scale = radiusScale * 2.0;
        // Both renders start from the same pixels and differ in the scale alone, so any difference
        // comes from the radii.
        const ImageBuffer other = render(image.scaled(stageSize.width(), stageSize.height()), wrong, s,
                                         RenderOptions());
        QVERIFY(maxDifference(other, staged) > 1e-4);
    }

    // A source handed over gives the same result bit for bit as one only
    // read and is left null; stages that work in place then do so in the
    // source's own pixels instead of a copy, so their result is the
    // handed-over block.
    void handedOverSourceRendersTheSame_data()
    {
        // inPlace marks the row in which the result must lie in the handed-over block. In the
        // other rows false means that the address is not checked, not that it has to differ.
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QSize>("target");
        QTest::addColumn<bool>("inPlace");
        QTest::newRow("typical edit at full size") << QByteArray(kTypicalEdit) << QSize() << false;
        QTest::newRow("noise reduction and sharpening")
            << QByteArray(R"({"detail":{"sharpenAmount":60,"colorNoise":25,"luminanceNoise":20}})") << QSize()
            << true;
        // 40 / 120 is a third, well below 0.9, so the stages work on a shrunk copy and not in the
        // source's own pixels.
        QTest::newRow("typical edit shrunk early") << QByteArray(kTypicalEdit) << QSize(40, 40) << false;
        QTest::newRow("a mask over the first stage's input")
            << QByteArray(R"({"exposure":0.5,"masks":[{"components":[{"shape":"radial","center":[0.25,0.25],
                "radiusX":0.1,"radiusY":0.1,"feather":0}],"adjust":{"exposure":1}}]})")
            << QSize() << false;
    }
    void handedOverSourceRendersTheSame()
    {
        QFETCH(QByteArray, json);
        QFETCH(QSize, target);
        QFETCH(bool, inPlace);
        const DevelopSettings s = settingsFrom(json);
        RenderOptions options;
        options.targetSize = target;
        const ImageBuffer read = edgedTexture(120, 80);
        // Passed as a const lvalue, the source cannot be taken over, so this is the path that only
        // reads.
        const ImageBuffer expected = render(read, SourceFacts(), s, options);
        QVERIFY(!expected.isNull());

        // The deep copy gives the handed source a block of its own. Work in place then cannot
        // touch the pixels of the reference input, and an equal address later proves that the
        // block was reused.
        ImageBuffer handed = pk::test::deepCopy(read);
        // The address has to be noted before the move, since the buffer is null afterwards.
        const float *const block = handed.constData();
        const ImageBuffer result = render(std::move(handed), SourceFacts(), s, options);
        // Reading the moved-from buffer is intended: being left null is part of what render
        // promises here.
        QVERIFY(handed.isNull());
        QVERIFY(pk::test::sameValues(result, expected));
        if (inPlace)
            QCOMPARE(result.constData(), block);
    }

    void exposureIsClampedToFiveStops()
    {
        const ImageBuffer image = edgedTexture(40, 30);
        DevelopSettings outside = DevelopSettings::defaults(false);
        // The value goes straight into the field, so the limit under test is the render's own and
        // not one that reading a patch might apply.
        outside.exposure = 7.0;
        const ImageBuffer seven = render(image, SourceFacts(), outside, RenderOptions());
        const ImageBuffer five = render(image, SourceFacts(), settingsFrom(R"({"exposure":5})"), RenderOptions());
        QCOMPARE(maxDifference(seven, five), 0.0);
    }

    void maskOnlyChangesWhereItCovers()
    {
        const ImageBuffer image = filledImage(80, 80, 0.2f, 0.2f, 0.2f);
        const DevelopSettings s = settingsFrom(
            R"({"masks":[{"components":[{"shape":"radial","center":[0.25,0.25],
                "radiusX":0.1,"radiusY":0.1,"feather":0}],"adjust":{"exposure":1}}]})");
        const ImageBuffer result = render(image, SourceFacts(), s, RenderOptions());
        QVERIFY(!result.isNull());
        // Centre 0.25 of 80 is pixel 20, and radius 0.1 spans 8 pixels with a hard edge, as the
        // feather is 0. Pixel (20, 20) is thus the middle of the mask, while (60, 60) lies 40
        // pixels away on both axes. The + 1 picks green.
        const float inside = result.constRow(20)[20 * 3 + 1];
        const float outside = result.constRow(60)[60 * 3 + 1];
        QVERIFY2(inside > 0.3f, qPrintable(QString::number(inside)));
        QCOMPARE(outside, 0.2f);
    }

    // The local noise plane reaches the stage: a mask lowering the noise
    // amount everywhere gives a result different from the global amount alone.
    void maskNoiseReachesNoiseReduction()
    {
        const ImageBuffer image = edgedTexture(60, 40);
        const DevelopSettings global = settingsFrom(R"({"detail":{"luminanceNoise":60}})");
        const DevelopSettings local = settingsFrom(
            R"({"detail":{"luminanceNoise":60},"masks":[{"components":[{"shape":"radial","radiusX":2,
                "radiusY":2}],"adjust":{"noise":-40}}]})");
        const ImageBuffer globalOnly = render(image, SourceFacts(), global, RenderOptions());
        const ImageBuffer withMask = render(image, SourceFacts(), local, RenderOptions());
        // First shows that the global amount changes the picture at all; only then does the next
        // check say something about the mask.
        QVERIFY(maxDifference(globalOnly, image) > 1e-4);
        QVERIFY(maxDifference(withMask, globalOnly) > 1e-4);
    }

    void uncroppedRenderHasNoVignette()
    {
        const ImageBuffer image = filledImage(60, 40, 0.3f, 0.3f, 0.3f);
        RenderOptions options;
        options.uncropped = true;
        const ImageBuffer vignetted = render(
            image, SourceFacts(), settingsFrom(R"({"effects":{"vignetteAmount":-50}})"), options);
        // With the vignette dropped no stage is left, so the picture has to come back unchanged.
        QCOMPARE(maxDifference(vignetted, image), 0.0);
        const ImageBuffer grained = render(
            image, SourceFacts(), settingsFrom(R"({"effects":{"vignetteAmount":-50,"grainAmount":40}})"),
            options);
        // The same vignette plus grain does change the picture, so uncropped leaves the grain in
        // place.
        QVERIFY(maxDifference(grained, image) > 1e-4);
        options.uncropped = false;
        const ImageBuffer cropped = render(
            image, SourceFacts(), settingsFrom(R"({"effects":{"vignetteAmount":-50}})"), options);
        // Counter-check with the crop view back on: the first float is the red of the top left
        // corner, which the vignette must darken from 0.3 to below 0.29.
        QVERIFY(cropped.constData()[0] < 0.29f);
    }

    // A region render places its vignette and grain as the whole render does.
    void regionRenderMatchesThePartOfTheWhole()
    {
        const ImageBuffer image = edgedTexture(160, 120);
        const DevelopSettings s = settingsFrom(
            R"({"exposure":0.3,"effects":{"vignetteAmount":-60,"grainAmount":50,"grainSize":10}})");
        const ImageBuffer whole = render(image, SourceFacts(), s, RenderOptions());
        RenderOptions options;
        options.region = QRectF(0.5, 0.5, 0.5, 0.5);
        const ImageBuffer part = render(image, SourceFacts(), s, options);
        // Half of 160 x 120 starting at the middle is the rectangle 80, 60, 80 x 60, the one cut
        // from the whole render below.
        QCOMPARE(part.size(), QSize(80, 60));
        // A small tolerance is allowed here, unlike in the tests that ask for a difference of
        // zero.
        QVERIFY(maxDifference(part, whole.copy(QRect(80, 60, 80, 60))) < 1e-5);
        // The opposite quarter must differ clearly, or the match above could also come from a
        // picture that looks the same everywhere.
        QVERIFY(maxDifference(part, whole.copy(QRect(0, 0, 80, 60))) > 1e-3);
    }

    // In these rows the settings must not decide whether the mask is shown: it appears with no
    // sharpening set, with detail skipped, and without the effects that a normal render would lay
    // over it.
    void sharpeningMaskView_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<bool>("skipDetail");
        QTest::newRow("sharpening neutral in the settings") << QByteArray("{}") << false;
        QTest::newRow("skipDetail still sharpens") << QByteArray(R"({"detail":{"sharpenMasking":60}})") << true;
        QTest::newRow("vignette and grain are never applied")
            << QByteArray(R"({"detail":{"sharpenMasking":30},"effects":{"vignetteAmount":-80,"grainAmount":60}})")
            << false;
    }

    void sharpeningMaskView()
    {
        QFETCH(QByteArray, settings);
        QFETCH(bool, skipDetail);
        const ImageBuffer image = edgedTexture(64, 48);
        const DevelopSettings s = settingsFrom(settings);
        RenderOptions options;
        options.skipDetail = skipDetail;
        const QImage view = renderPreview(image, SourceFacts(), s, options);
        QCOMPARE(view.size(), QSize(64, 48));

        // The stage sharpens its image in place, so it gets a working buffer whose pixels are then
        // ignored; only the mask it writes out is compared.
        ImageBuffer scratch = image;
        pk::develop::stages::Plane mask;
        pk::develop::stages::applySharpening(scratch, s.detail, nullptr, 1.0, nullptr, &mask);
        // Confirms that the stage filled the mask even where the settings ask for no sharpening,
        // and guards the row reads in the loop below.
        QCOMPARE(mask.values.size(), std::size_t(64 * 48));
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) {
                const QRgb pixel = view.pixel(x, y);
                // Mask values from 0 to 1 map to grey levels 0 to 255, rounded to nearest: 0.5
                // gives 127.5 and so 128.
                const int expected = int(std::lround(std::clamp(mask.row(y)[x], 0.0f, 1.0f) * 255.0f));
                QCOMPARE(qRed(pixel), qGreen(pixel));
                QCOMPARE(qBlue(pixel), qGreen(pixel));
                // One level of slack allows for the preview rounding differently on its way to 8
                // bits.
                QVERIFY2(std::abs(qGreen(pixel) - expected) <= 1,
                         qPrintable(QString("%1,%2: %3 vs %4").arg(x).arg(y).arg(qGreen(pixel)).arg(expected)));
            }
    }

    // Whenever the flag is raised, the result is either the complete render
    // or null: never a partly processed picture.
    void cancellationNeverLeaksPartialWork_data()
    {
        QTest::addColumn<int>("delayMicroseconds");
        // The delays are spread so that the flag may rise before, during or after the render.
        // Where it really falls depends on the machine, which is why the test accepts both
        // outcomes.
        for (int delay : {0, 200, 1000, 3000, 8000, 20000, 50000})
            QTest::newRow(qPrintable(QString("cancel after %1 us").arg(delay))) << delay;
    }

    void cancellationNeverLeaksPartialWork()
    {
        QFETCH(int, delayMicroseconds);
        const ImageBuffer image = edgedTexture(240, 160);
        const DevelopSettings s = settingsFrom(
            R"({"whiteBalance":"custom","temperature":6200,"exposure":0.4,"contrast":15,"highlights":-30,
                "detail":{"sharpenAmount":40,"luminanceNoise":20},"clarity":20,"dehaze":10,
                "masks":[{"components":[{"shape":"radial"}],"adjust":{"exposure":0.5}}],
                "effects":{"vignetteAmount":-30,"grainAmount":20}})");
        RenderOptions options;
        // 200 / 240 = 0.833 is below 0.9, so the cancelled renders also go through the early
        // downscale.
        options.targetSize = QSize(200, 200);
        // Rendered before options.cancel is set, so nothing can interrupt the reference.
        const ImageBuffer reference = render(image, SourceFacts(), s, options);
        QVERIFY(!reference.isNull());

        for (int attempt = 0; attempt < 3; ++attempt) {
            // A fresh flag for each attempt, since the previous one is already raised and gone
            // with its scope; options must point to the new one before render runs.
            std::atomic<bool> cancel{false};
            options.cancel = &cancel;
            std::thread canceller([&] {
                // The factor moves the moment of cancelling between attempts: the 1000 row waits
                // 1000, 2000 and then 3000 microseconds.
                std::this_thread::sleep_for(std::chrono::microseconds(delayMicroseconds * (attempt + 1)));
                cancel.store(true);
            });
            const ImageBuffer result = render(image, SourceFacts(), s, options);
            // Join before the check: QVERIFY returns from the function on failure, and destroying
            // a thread that is still joinable ends the program. The thread also writes to the flag
            // by reference, so it must be finished before the flag goes out of scope.
            canceller.join();
            QVERIFY(result.isNull() || maxDifference(result, reference) == 0.0);
        }
    }
};

// The class is declared in a .cpp file with Q_OBJECT, so its moc output has to be included below,
// after the class definition.
PK_TEST_CLASS(TestRender)
#include "tst_render.moc"
