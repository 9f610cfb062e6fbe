// Settings edited in memory can hold any double, NaN and the infinities
// included (the JSON reader refuses them, the window's edits do not pass
// through it). Whatever one numeric value holds, a render gives finite pixels.
#include "develop/pipeline/render.h"
#include "develop/settings/developsettings.h"
#include "develop/settings/settingskeys.h"
#include "image/imagebuffer.h"
#include "testmain.h"

#include <QTest>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

using namespace pk::develop;
using pk::image::ImageBuffer;

namespace {

// One numeric value of the settings, named as its JSON path.
struct ValueCase
{
    // Path such as "hsl.<band>.<key>", used in the test row's tag. finitePixels also reads its
    // start to choose the treatment, so the "bwMix" prefix carries meaning.
    QString name;
    // Writes the number into the settings it is handed. Some setters index into masks, components,
    // dabs and spots without checking, so the settings must come from everythingOn, which fills
    // those lists.
    std::function<void(DevelopSettings &, double)> set;
};

// Settings under which every stage runs, so that each value reaches the
// stage that reads it: a white balance away from the as-shot one, lens
// corrections, a heal and a clone spot, a mask of every shape with every
// local amount set, every global amount, both curves, colour, detail,
// transform, crop and both post-crop effects.
DevelopSettings everythingOn(bool blackWhite)
{
    // Later lines replace only what they name; every other field keeps the value it has in the
    // defaults.
    DevelopSettings s = DevelopSettings::defaults(true);
    s.treatment = blackWhite ? Treatment::BlackWhite : Treatment::Color;
    s.whiteBalance = WhiteBalanceMode::Custom;
    s.temperature = 6500;
    s.tint = 12;
    // Gives each two-sided value, one whose minimum is below zero, a fifth of its maximum: a row
    // with maximum 100 gets 20. Rows starting at zero or above are left alone.
    for (const auto &row : globalKeys) {
        // Tint is skipped so that the 12 set above survives; the loop would otherwise replace it.
        if (row.minimum < 0 && row.field != &DevelopSettings::tint)
            s.*row.field = row.maximum / 5.0;
    }
    s.toneCurve.highlights = -20;
    s.toneCurve.lights = 15;
    s.toneCurve.darks = -10;
    s.toneCurve.shadows = 20;
    // Inner points sit off the diagonal (0.3 goes down to 0.25, 0.7 up to 0.78), so the curve is
    // not the identity and has to be applied.
    s.toneCurve.rgb = {{0, 0}, {0.3, 0.25}, {0.7, 0.78}, {1, 1}};
    s.toneCurve.red = {{0, 0}, {0.5, 0.55}, {1, 1}};
    for (int band = 0; band < kHueBandCount; ++band) {
        s.hsl[std::size_t(band)] = HslBand{10.0 + band, -15.0 + band, 5.0 - band};
        // Band 0 gets -30 and each later band 10 more, so the mix holds values on both sides of
        // zero; band 3 gets exactly 0.
        s.bwMix[std::size_t(band)] = 10.0 * (band - 3);
    }
    s.colorGrading.shadows = ColorWheel{220, 20, -10};
    s.colorGrading.midtones = ColorWheel{40, 15, 5};
    s.colorGrading.highlights = ColorWheel{60, 25, 10};
    s.colorGrading.global = ColorWheel{300, 10, 0};
    s.colorGrading.blending = 60;
    s.colorGrading.balance = 20;
    s.detail.sharpenAmount = 60;
    s.detail.sharpenMasking = 20;
    s.detail.luminanceNoise = 30;
    s.detail.luminanceContrast = 20;
    s.detail.colorNoise = 40;
    s.lens.removeChromaticAberration = true;
    s.lens.distortion = 15;
    s.lens.vignetteAmount = 30;
    s.lens.defringePurpleAmount = 6;
    s.lens.defringeGreenAmount = 4;
    s.transform.vertical = 10;
    s.transform.horizontal = -8;
    s.transform.rotate = 2;
    s.transform.aspect = 5;
    s.transform.scale = 105;
    s.transform.offsetX = 3;
    s.transform.offsetY = -2;
    s.crop.enabled = true;
    s.crop.angle = 3;
    s.crop.left = 0.05;
    s.crop.top = 0.08;
    s.crop.right = 0.93;
    s.crop.bottom = 0.9;
    s.crop.aspectRatio = 1.5;
    s.effects.vignetteAmount = -40;
    s.effects.vignetteHighlights = 30;
    s.effects.vignetteRoundness = 20;
    s.effects.grainAmount = 30;
    for (const auto &row : calibrationKeys)
        s.calibration.*row.field = 12;

    Mask mask;
    mask.id = QStringLiteral("m1");
    mask.amount = 80;
    MaskComponent linear;
    MaskComponent radial;
    radial.shape = MaskShape::Radial;
    radial.combine = MaskCombine::Add;
    radial.angle = 20;
    MaskComponent brush;
    brush.shape = MaskShape::Brush;
    brush.combine = MaskCombine::Subtract;
    brush.autoMask = true;
    // Places the dabs at x = 0.2, 0.35, 0.5 and 0.65 along one horizontal line. At least two are
    // needed, since allCases writes to dabs[1].
    for (int i = 0; i < 4; ++i) {
        BrushDab dab;
        dab.x = 0.2 + 0.15 * i;
        dab.y = 0.5;
        dab.radius = 0.08;
        brush.dabs.append(dab);
    }
    // The order matters: allCases addresses the brush as components[2] and counts on three
    // components in all.
    mask.components = {linear, radial, brush};
    // Each local amount gets a quarter of its maximum, so a row with maximum 100 becomes 25.
    for (const auto &row : maskAdjustKeys)
        mask.adjust.*row.field = row.maximum / 4.0;
    s.masks = {mask};

    Spot heal;
    heal.id = QStringLiteral("s1");
    heal.center = QPointF(0.3, 0.3);
    heal.source = QPointF(0.6, 0.4);
    heal.radius = 0.05;
    // The copy keeps the heal spot's source and radius; only id, mode and centre differ below.
    Spot clone = heal;
    clone.id = QStringLiteral("s2");
    clone.mode = SpotMode::Clone;
    clone.center = QPointF(0.7, 0.7);
    s.spots = {heal, clone};
    return s;
}

// Adds one case per row of a key table. The function record finds the struct inside whichever
// settings a test later builds, so no case is tied to one object. Callers name Record explicitly,
// because a lambda passed for a std::function parameter would otherwise make deduction fail.
template <class Record, std::size_t N>
void addCases(std::vector<ValueCase> &cases, const QString &prefix,
              const std::array<SettingKey<Record>, N> &table,
              const std::function<Record &(DevelopSettings &)> &record)
{
    for (const SettingKey<Record> &row : table) {
        const auto field = row.field;
        // Both captures are copies. The parameter record usually refers to a temporary that ends
        // with the addCases call, while the stored setter lives on in the list.
        cases.push_back({prefix + QLatin1String(row.key),
                         [record, field](DevelopSettings &s, double v) { record(s).*field = v; }});
    }
}

// Every numeric value of the key tables, once for every place it occurs in
// the settings above, and the black-and-white mix.
const std::vector<ValueCase> &allCases()
{
    // Built on the first call and kept for the whole run. The data function stores positions in
    // this list and the test looks them up again, so both must see the same order.
    static const std::vector<ValueCase> cases = [] {
        std::vector<ValueCase> all;
        // The lambdas spell out a reference return type; a deduced one would drop the reference,
        // and the setter has to write into the settings themselves.
        addCases<DevelopSettings>(all, QString(), globalKeys, [](DevelopSettings &s) -> DevelopSettings & { return s; });
        addCases<ToneCurve>(all, QStringLiteral("toneCurve."), toneCurveKeys,
                            [](DevelopSettings &s) -> ToneCurve & { return s.toneCurve; });
        for (int band = 0; band < kHueBandCount; ++band) {
            const QString name = QLatin1String(hueBands[std::size_t(band)].name);
            addCases<HslBand>(all, QStringLiteral("hsl.%1.").arg(name), hslBandKeys,
                              [band](DevelopSettings &s) -> HslBand & { return s.hsl[std::size_t(band)]; });
            // The mix is a plain array of numbers with no key table, so its cases are added by
            // hand.
            all.push_back({QStringLiteral("bwMix.%1").arg(name), [band](DevelopSettings &s, double v) {
                               s.bwMix[std::size_t(band)] = v;
                           }});
        }
        const std::pair<const char *, ColorWheel ColorGrading::*> wheels[] = {
            {"shadows", &ColorGrading::shadows},
            {"midtones", &ColorGrading::midtones},
            {"highlights", &ColorGrading::highlights},
            {"global", &ColorGrading::global},
        };
        for (const auto &[name, wheel] : wheels) {
            // A plain copy for the lambda to capture, since C++17 does not let a lambda capture a
            // structured binding.
            const auto member = wheel;
            addCases<ColorWheel>(all, QStringLiteral("colorGrading.%1.").arg(QLatin1String(name)),
                                 colorWheelKeys,
                                 [member](DevelopSettings &s) -> ColorWheel & { return s.colorGrading.*member; });
        }
        addCases<ColorGrading>(all, QStringLiteral("colorGrading."), colorGradingKeys,
                               [](DevelopSettings &s) -> ColorGrading & { return s.colorGrading; });
        addCases<Detail>(all, QStringLiteral("detail."), detailKeys,
                         [](DevelopSettings &s) -> Detail & { return s.detail; });
        addCases<LensCorrections>(all, QStringLiteral("lens."), lensKeys,
                                  [](DevelopSettings &s) -> LensCorrections & { return s.lens; });
        addCases<Transform>(all, QStringLiteral("transform."), transformKeys,
                            [](DevelopSettings &s) -> Transform & { return s.transform; });
        addCases<Crop>(all, QStringLiteral("crop."), cropKeys, [](DevelopSettings &s) -> Crop & { return s.crop; });
        addCases<Effects>(all, QStringLiteral("effects."), effectsKeys,
                          [](DevelopSettings &s) -> Effects & { return s.effects; });
        addCases<Calibration>(all, QStringLiteral("calibration."), calibrationKeys,
                              [](DevelopSettings &s) -> Calibration & { return s.calibration; });
        addCases<Mask>(all, QStringLiteral("masks[0]."), maskKeys,
                       [](DevelopSettings &s) -> Mask & { return s.masks[0]; });
        addCases<MaskAdjust>(all, QStringLiteral("masks[0].adjust."), maskAdjustKeys,
                             [](DevelopSettings &s) -> MaskAdjust & { return s.masks[0].adjust; });
        // The bound matches the three components built in everythingOn. Every shape gets every key
        // of the table, whichever keys that shape goes by.
        for (int c = 0; c < 3; ++c) {
            addCases<MaskComponent>(all, QStringLiteral("masks[0].components[%1].").arg(c), maskComponentKeys,
                                    [c](DevelopSettings &s) -> MaskComponent & { return s.masks[0].components[c]; });
        }
        // Dab 1 has a neighbour on either side, so the odd value sits inside the stroke and not at
        // its end.
        addCases<BrushDab>(all, QStringLiteral("masks[0].components[2].dabs[1]."), brushDabKeys,
                           [](DevelopSettings &s) -> BrushDab & { return s.masks[0].components[2].dabs[1]; });
        for (int k = 0; k < 2; ++k) {
            addCases<Spot>(all, QStringLiteral("spots[%1].").arg(k), spotKeys,
                           [k](DevelopSettings &s) -> Spot & { return s.spots[k]; });
        }
        return all;
    }();
    return cases;
}

// A textured picture with an edge and a bright patch, so that neighbourhood
// stages, defringing and highlight handling all see something.
ImageBuffer testPicture()
{
    // Each case renders this picture four times, so its size weighs directly on the test's running
    // time.
    const int width = 48;
    const int height = 32;
    ImageBuffer image(width, height);
    float *px = image.data();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Three floats a pixel, rows one after another: x = 2, y = 1 starts at (48 + 2) * 3 =
            // 150.
            float *p = px + (std::size_t(y) * width + std::size_t(x)) * 3;
            // Rises from 0.03 in the top left corner to about 0.71 in the bottom right.
            const float base = 0.03f + 0.5f * float(x) / width + 0.2f * float(y) / height;
            // A checkerboard of cells 2 wide and 3 high, alternating between 0.05 and -0.02.
            const float pattern = ((x / 2 + y / 3) % 2) ? 0.05f : -0.02f;
            // Covers x 31 to 39 and y 9 to 19. Its channels all lie above 1, which gives the hard
            // edge and the overbright samples.
            const bool patch = x > 30 && x < 40 && y > 8 && y < 20;
            p[0] = patch ? 1.4f : base * 1.2f + pattern;
            p[1] = patch ? 1.2f : base + pattern;
            // The pattern is subtracted here and added in the other channels, so the texture
            // varies in colour too. Blue can dip below zero: at x = 0, y = 3 it is about 0.034 -
            // 0.05 = -0.016.
            p[2] = patch ? 1.6f : base * 0.7f - pattern;
        }
    }
    return image;
}

// The first sample that is not finite, or -1.
qint64 firstNonFinite(const ImageBuffer &image)
{
    // The result counts samples, not pixels: dividing by 3 gives the pixel, the remainder its
    // channel. An image without samples also gives -1, so callers check for a null image first.
    const float *p = image.constData();
    for (qint64 i = 0; i < image.pixelCount() * 3; ++i) {
        if (!std::isfinite(p[i]))
            return i;
    }
    return -1;
}

} // namespace

// Qt Test fills the table from finitePixels_data and then runs finitePixels once per row. A row
// carries only a position in allCases, a value and the quality flag, and the settings are built
// anew each time. baseRunsEveryStage checks the unmodified settings, without which a passing table
// would prove little.
class TestNonFiniteSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void finitePixels_data()
    {
        // Types and order must match the values streamed into each row below and the QFETCH calls
        // in finitePixels.
        QTest::addColumn<int>("index");
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("fast");
        const double values[] = {std::numeric_limits<double>::quiet_NaN(),
                                 std::numeric_limits<double>::infinity(),
                                 -std::numeric_limits<double>::infinity()};
        const char *const names[] = {"nan", "+inf", "-inf"};
        const std::vector<ValueCase> &cases = allCases();
        for (int k = 0; k < 3; ++k) {
            for (std::size_t i = 0; i < cases.size(); ++i) {
                // Held in a variable so that the pointer handed to newRow stays valid during the
                // call.
                const QByteArray name = (cases[i].name + QLatin1String(" = ") + QLatin1String(names[k])).toUtf8();
                QTest::newRow(name.constData()) << int(i) << values[k] << false;
            }
        }
        // The reduced-quality variants of the neighbourhood stages, once.
        for (std::size_t i = 0; i < cases.size(); ++i) {
            // The suffix keeps this tag apart from the full-quality NaN row of the same case. For
            // n cases the table has 3n + n rows.
            const QByteArray name = (cases[i].name + QLatin1String(" = nan, fast")).toUtf8();
            QTest::newRow(name.constData()) << int(i) << values[0] << true;
        }
    }

    void finitePixels()
    {
        QFETCH(int, index);
        QFETCH(double, value);
        QFETCH(bool, fast);
        const ValueCase &valueCase = allCases()[std::size_t(index)];
        // The mix cases render in black and white, all others in colour. Changing the prefix in
        // allCases alone would quietly send the mix cases through the colour treatment.
        const bool blackWhite = valueCase.name.startsWith(QLatin1String("bwMix"));
        DevelopSettings settings = everythingOn(blackWhite);
        // Must follow everythingOn, which creates the lists the setter indexes. Exactly one number
        // is replaced; the rest stay finite.
        valueCase.set(settings, value);

        // The as-shot 5200 and 4 differ from the 6500 and 12 in the settings, so the white balance
        // has work to do. baseRunsEveryStage repeats these facts and should be kept in step.
        SourceFacts facts;
        facts.raw = true;
        facts.asShotTemperature = 5200;
        facts.asShotTint = 4;
        RenderOptions options;
        options.fast = fast;
        const ImageBuffer result = render(testPicture(), facts, settings, options);
        // Checked first, since a null result has no samples to scan and must not count as a pass.
        QVERIFY(!result.isNull());
        const qint64 bad = firstNonFinite(result);
        // The inner condition keeps bad = -1 from reading before the first sample, should the
        // message be built for a passing check.
        QVERIFY2(bad < 0, qPrintable(QStringLiteral("sample %1 of %2 is %3")
                                         .arg(bad)
                                         .arg(result.pixelCount() * 3)
                                         .arg(bad < 0 ? 0.0 : double(result.constData()[bad]))));
    }

    // The settings above give finite pixels and run every stage, so that the
    // table above tests what it claims to.
    void baseRunsEveryStage()
    {
        // Both treatments are checked because finitePixels uses both.
        for (const bool blackWhite : {false, true}) {
            const DevelopSettings settings = everythingOn(blackWhite);
            SourceFacts facts;
            facts.raw = true;
            facts.asShotTemperature = 5200;
            facts.asShotTint = 4;
            const StageFlags f = stageFlags(settings, facts, RenderOptions());
            // One flag left off fails the test. A change to everythingOn that idles a stage is
            // thus caught here, where the table would simply go on passing.
            QVERIFY(f.whiteBalance && f.lens && f.spots && f.masks && f.noiseReduction && f.exposure
                    && f.highlightsShadows && f.toneLut && f.channelCurves && f.color
                    && f.localContrast && f.dehaze && f.sharpen && f.vignette && f.grain);
            const ImageBuffer result = render(testPicture(), facts, settings, RenderOptions());
            QVERIFY(!result.isNull());
            // QCOMPARE is given the same type on both sides, hence the cast to firstNonFinite's
            // return type.
            QCOMPARE(firstNonFinite(result), qint64(-1));
        }
    }
};

PK_TEST_CLASS(TestNonFiniteSettings)
#include "tst_nonfinite.moc"
