// The colour plan (calibration matrix, HSL, mix and grading tables), the
// per-pixel colour pass and the shared hue helpers.
#include "develop/settings/developsettings.h"
#include "develop/stages/color.h"
#include "develop/stages/widelanes.h"
#include "image/imagebuffer.h"
#include "testmain.h"

#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

using namespace pk::develop::stages;
using pk::develop::DevelopSettings;
using pk::image::ImageBuffer;

namespace {

using Rgb = std::array<float, 3>;

// Runs the colour pass on one pixel (in a buffer tall enough to go parallel).
Rgb colourOf(const DevelopSettings &settings, Rgb in)
{
    // All 80 pixels get the same colour, so whichever one is read stands for the whole buffer. The
    // fill loop treats the rows as lying back to back.
    ImageBuffer image(2, 40);
    float *px = image.data();
    for (int i = 0; i < 80; ++i)
        for (int c = 0; c < 3; ++c)
            px[3 * i + c] = in[std::size_t(c)];
    applyColor(image, settings, nullptr);
    // Reads the second pixel of row 33 rather than the very first pixel, so a pass that stopped
    // early would show up here.
    const float *out = image.constRow(33) + 3;
    return {out[0], out[1], out[2]};
}

// The Rec. 709 weights for linear RGB. They sum to 1, so the luma of a grey is the grey value
// itself, which several expectations below use.
float luma(Rgb c)
{
    return 0.2126f * c[0] + 0.7152f * c[1] + 0.0722f * c[2];
}

// The limit itself still counts as near. NaN on either side gives false, so a NaN result fails the
// test instead of slipping through.
bool near(double a, double b, double tolerance)
{
    return std::abs(a - b) <= tolerance;
}

// Compares channel by channel, not by distance: a single channel beyond the tolerance is enough to
// fail.
bool near(Rgb a, Rgb b, double tolerance)
{
    return near(a[0], b[0], tolerance) && near(a[1], b[1], tolerance) && near(a[2], b[2], tolerance);
}

// The colour settings of the mixed-row cases, each reaching its own
// branches of the pass: 0 HSL, grading and vibrance; 1 calibration with
// shadow tint and negative vibrance; 2 black and white with mix and wheels;
// 3 every band at its limits; 4 saturation alone; 5 hue shifts alone, large
// enough to cross sectors; 6 luminance bands with positive vibrance and
// saturation; 7 every wheel with blending and balance and a calibration
// that lifts out-of-gamut pixels.
DevelopSettings settingsOfMix(int mix)
{
    // The numbers must stay in step with the rows of the two bit-comparison tests, which pass them
    // in. A number without a case of its own lands in the default branch, which is meant for 7.
    DevelopSettings s;
    switch (mix) {
    case 0:
        s.hsl[1].saturation = 12.0;
        s.hsl[1].luminance = 5.0;
        s.hsl[5].saturation = -10.0;
        s.hsl[5].hue = 4.0;
        s.colorGrading.shadows.hue = 220.0;
        s.colorGrading.shadows.saturation = 15.0;
        s.vibrance = 10.0;
        break;
    case 1:
        s.vibrance = -40.0;
        s.saturation = 30.0;
        s.calibration.shadowsTint = 20.0;
        s.calibration.redHue = 30.0;
        s.calibration.greenSaturation = -50.0;
        s.calibration.blueHue = -40.0;
        break;
    case 2:
        // The mix values below take effect only under this treatment.
        s.treatment = pk::develop::Treatment::BlackWhite;
        s.bwMix[0] = 30.0;
        s.bwMix[5] = -60.0;
        s.bwMix[3] = 10.0;
        s.colorGrading.highlights.hue = 40.0;
        s.colorGrading.highlights.saturation = 50.0;
        s.colorGrading.highlights.luminance = -20.0;
        s.colorGrading.global.luminance = 15.0;
        s.colorGrading.balance = 30.0;
        break;
    case 3:
        // The signs alternate with different periods: hue and luminance flip on every band, always
        // opposite to each other, while saturation is +100 on bands 0, 3 and 6. Bands 0 to 3
        // thereby meet all four sign pairs of hue and saturation.
        for (std::size_t k = 0; k < 8; ++k) {
            s.hsl[k].hue = k % 2 ? 100.0 : -100.0;
            s.hsl[k].saturation = k % 3 ? -100.0 : 100.0;
            s.hsl[k].luminance = k % 2 ? -100.0 : 100.0;
        }
        s.vibrance = 100.0;
        s.saturation = -100.0;
        s.calibration.redSaturation = 100.0;
        s.calibration.greenHue = -100.0;
        break;
    case 4:
        s.saturation = 45.0;
        break;
    case 5:
        // Neighbouring bands turn in opposite directions, so hues on either side of a band centre
        // are pulled apart or together instead of the whole circle turning evenly.
        for (std::size_t k = 0; k < 8; ++k)
            s.hsl[k].hue = k % 2 ? 85.0 : -70.0;
        break;
    case 6:
        // Only even bands are set. The odd ones between them stay at 0, so the luminance effect
        // has to fade in and out around the hue circle.
        s.hsl[0].luminance = 60.0;
        s.hsl[2].luminance = -80.0;
        s.hsl[4].luminance = 35.0;
        s.hsl[6].luminance = -25.0;
        s.vibrance = 70.0;
        s.saturation = -20.0;
        break;
    default:
        // The wheels get different hues and, apart from midtones and global, a luminance too, so a
        // mix-up between tonal ranges changes the result.
        s.colorGrading.shadows.hue = 200.0;
        s.colorGrading.shadows.saturation = 60.0;
        s.colorGrading.shadows.luminance = -30.0;
        s.colorGrading.midtones.hue = 30.0;
        s.colorGrading.midtones.saturation = 25.0;
        s.colorGrading.highlights.hue = 60.0;
        s.colorGrading.highlights.saturation = 40.0;
        s.colorGrading.highlights.luminance = 20.0;
        s.colorGrading.global.hue = 300.0;
        s.colorGrading.global.saturation = 10.0;
        s.colorGrading.blending = 20.0;
        s.colorGrading.balance = -60.0;
        s.calibration.redSaturation = -100.0;
        s.calibration.greenSaturation = -100.0;
        s.calibration.blueSaturation = -100.0;
        s.calibration.shadowsTint = -60.0;
        break;
    }
    return s;
}

// Rows of random pixels mixed with the values that take a pass's rare
// branches (NaN, infinities, negatives, denormals, huge values) and, every
// seventh pixel, greys.
ImageBuffer mixedRows(int width, int height, quint32 seed)
{
    ImageBuffer input(width, height);
    float *in = input.data();
    // 1e-40f is a denormal, below the smallest normal float of about 1.2e-38. 3e38f is close to
    // the largest float, so doubling it overflows to infinity. -0.0f equals 0.0f but differs in
    // its bits, which matters to the bitwise comparisons.
    const float odd[] = {0.0f, -0.0f, 1.0f, -1.0f, NAN, INFINITY, -INFINITY, 1e-8f, 1e-40f, 3e38f, 1e-6f};
    // A fixed seed gives the same rows on each run, so a reported pixel can be found again.
    QRandomGenerator random(seed);
    for (qint64 i = 0; i < input.pixelCount() * 3; ++i) {
        // Of 20 kinds, 3 take a value from the list above, 3 lie between -1 and 3, 4 are near
        // black below 0.02 and 10 cover 0 to 1.2. The kind is drawn per channel, so one pixel can
        // mix them.
        const int kind = random.bounded(20);
        if (kind < 3)
            in[i] = odd[random.bounded(int(std::size(odd)))];
        else if (kind < 6)
            in[i] = float(random.generateDouble() * 4.0 - 1.0);
        else
            in[i] = float(random.generateDouble() * (kind < 10 ? 0.02 : 1.2));
    }
    // Seven shares no factor with four or eight, so the greys move through each position of a
    // group. The first channel is copied whatever it holds, which also gives greys of NaN or
    // infinity.
    for (qint64 i = 0; i < input.pixelCount(); i += 7)
        in[3 * i + 1] = in[3 * i + 2] = in[3 * i];
    return input;
}

// Turns the eight-lane forms back on when a test leaves, failed or not.
struct WideLanesRestored
{
    // The switch is global, and QVERIFY and QFAIL leave the test function by returning. Without a
    // destructor a failed comparison would leave the eight-lane form off for the tests that
    // follow.
    ~WideLanesRestored() { setWideLanesAllowed(true); }
};

QString text(Rgb c)
{
    // Eight significant digits are enough to show a difference just above the usual tolerance of
    // 1e-6.
    return QStringLiteral("(%1, %2, %3)").arg(c[0], 0, 'g', 8).arg(c[1], 0, 'g', 8).arg(c[2], 0, 'g', 8);
}

// Linear RGB of a fully saturated hue at value v (the square-root domain of
// the hue analysis).
Rgb saturatedHue(float hue, float v)
{
    // With chroma equal to value the smallest channel is 0. Hue 120 at 0.6 gives (0, 0.6, 0) and,
    // squared back to linear, (0, 0.36, 0).
    const Rgb c = hsvToRgb(hue, v, v);
    return {c[0] * c[0], c[1] * c[1], c[2] * c[2]};
}

} // namespace

// The tests work at three levels: the helpers and the plan's tables are checked directly, single
// pixels are sent through the whole pass by colourOf, and finally random rows are compared bit by
// bit between ways of running the same pass.
class ColorTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaultsAreNeutral()
    {
        DevelopSettings s;
        QVERIFY(colorIsNeutral(s));
        ImageBuffer image(4, 4);
        image.data()[0] = 0.3f;
        // The pixel is written before this copy is made. Afterwards both buffers share their
        // storage until one of them is written to.
        const ImageBuffer shared = image;
        applyColor(image, s, nullptr);
        // This compares addresses, not pixels: neutral settings must return before asking for
        // writable data, or the buffer would be copied for nothing.
        QCOMPARE(image.constData(), shared.constData());
        // Wheel hues, blending, balance and the mix do not count.
        s.colorGrading.shadows.hue = 120.0;
        s.colorGrading.blending = 10.0;
        s.colorGrading.balance = 40.0;
        s.bwMix[3] = 50.0;
        QVERIFY(colorIsNeutral(s));
        // The treatment alone is enough, since it removes colour even with a flat mix.
        s.treatment = pk::develop::Treatment::BlackWhite;
        QVERIFY(!colorIsNeutral(s));
        // Starting from fresh settings leaves one possible cause for each check.
        s = DevelopSettings();
        s.colorGrading.global.luminance = 1.0;
        QVERIFY(!colorIsNeutral(s));
        s = DevelopSettings();
        // NaN is not equal to 0, so it must count as a change and not be taken for a neutral
        // slider.
        s.calibration.blueSaturation = double(NAN);
        QVERIFY(!colorIsNeutral(s));
    }

    // The nine values are in row order, one row per output channel. With red hue +100 the green
    // row is 0.2, 0.8, 0, so pure red (1, 0, 0) becomes (1, 0.2, 0) and moves towards orange. With
    // red saturation +100 it becomes (1, -0.25, -0.25).
    void calibrationMatrix_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<double>("value");
        QTest::addColumn<QList<float>>("matrix");
        QTest::newRow("red hue +100") << "redHue" << 100.0 << QList<float>{1, 0, 0, 0.2f, 0.8f, 0, 0, 0, 1};
        QTest::newRow("red saturation +100")
            << "redSaturation" << 100.0 << QList<float>{1, 0, 0, -0.25f, 1.25f, 0, -0.25f, 0, 1.25f};
        QTest::newRow("red hue -100 feeds blue") << "redHue" << -100.0 << QList<float>{1, 0, 0, 0, 1, 0, 0.2f, 0, 0.8f};
        QTest::newRow("green hue +100 feeds blue") << "greenHue" << 100.0 << QList<float>{1, 0, 0, 0, 1, 0, 0, 0.2f, 0.8f};
        QTest::newRow("blue hue beyond 100 acts as 100")
            << "blueHue" << 300.0 << QList<float>{0.8f, 0, 0.2f, 0, 1, 0, 0, 0, 1};
    }
    void calibrationMatrix()
    {
        QFETCH(QString, field);
        QFETCH(double, value);
        QFETCH(QList<float>, matrix);
        DevelopSettings s;
        pk::develop::Calibration &c = s.calibration;
        // The last branch takes whatever name is left as blueHue, so a row for another slider
        // needs its own branch here.
        if (field == QLatin1String("redHue"))
            c.redHue = value;
        else if (field == QLatin1String("redSaturation"))
            c.redSaturation = value;
        else if (field == QLatin1String("greenHue"))
            c.greenHue = value;
        else
            c.blueHue = value;
        // The plan is read directly, since a single pixel through the pass could not show which of
        // the nine coefficients is off.
        const ColorPlan plan = makeColorPlan(s);
        QVERIFY(plan.calibrationActive);
        for (int i = 0; i < 9; ++i)
            QVERIFY2(near(plan.matrix[std::size_t(i)], matrix[i], 1e-6), qPrintable(QString::number(i)));
        // Rows sum to 1: grey stays grey.
        const Rgb grey = colourOf(s, {0.4f, 0.4f, 0.4f});
        QVERIFY(near(grey, Rgb{0.4f, 0.4f, 0.4f}, 1e-6));
    }

    void calibrationGamutGuard()
    {
        // Red saturation +100 pushes green's row negative for a pure red pixel;
        // the guard lifts the smallest channel to 0 at the same luma.
        DevelopSettings s;
        s.calibration.redSaturation = 100.0;
        const Rgb in{0.5f, 0.0f, 0.0f};
        // What the matrix alone gives: -0.25 * 0.5 = -0.125 in green and blue. Its luma is 0.1063
        // - 0.0984 = 0.0079. With both small channels at 0, keeping that luma leaves a red of
        // about 0.0079 / 0.2126 = 0.037.
        const Rgb raw{0.5f, -0.125f, -0.125f};
        const Rgb out = colourOf(s, in);
        QVERIFY2(near(std::min({out[0], out[1], out[2]}), 0.0, 1e-6), qPrintable(text(out)));
        QVERIFY(near(luma(out), luma(raw), 1e-6));
        // A pixel that was already negative is not guarded.
        const Rgb negative = colourOf(s, {0.5f, -0.1f, 0.0f});
        // The matrix gives green -0.25 * 0.5 + 1.25 * -0.1 = -0.25. A guard that acted here would
        // have brought it up to 0.
        QVERIFY(negative[1] < -0.1f);
    }

    // A tint of +100 scales red and blue by 1.05 and green by 0.85, towards magenta. The effect
    // fades with luma and is gone at 0.25, which is why that exact limit has a row.
    void shadowsTint_data()
    {
        QTest::addColumn<float>("value");
        QTest::addColumn<Rgb>("factors");
        QTest::newRow("black-ish pixels get the full tint") << 0.0f << Rgb{1.05f, 0.85f, 1.05f};
        QTest::newRow("linear luma 0.25 and above is untouched") << 0.25f << Rgb{1.0f, 1.0f, 1.0f};
        QTest::newRow("bright pixels are untouched") << 0.8f << Rgb{1.0f, 1.0f, 1.0f};
    }
    void shadowsTint()
    {
        QFETCH(float, value);
        QFETCH(Rgb, factors);
        DevelopSettings s;
        s.calibration.shadowsTint = 100.0;
        // A tiny base keeps luma at 0 to float precision for the first row.
        const float v = value > 0.0f ? value : 1e-12f;
        const Rgb out = colourOf(s, {v, v, v});
        // The tolerance follows the value. For the base of 1e-12 it is about 1e-15, or 0.1 %, fine
        // enough to tell 0.85 from 1; a plain 1e-6 would accept almost anything there.
        QVERIFY2(near(out, Rgb{v * factors[0], v * factors[1], v * factors[2]}, 1e-6 * std::max(v, 1e-12f) + 1e-15),
                 qPrintable(text(out)));
    }

    // Red's band is uneven: it ends at orange, 30 degrees up, but reaches 60 degrees down to
    // magenta at 300. Half the shift is therefore found at 15 on one side and at 330 on the other.
    // Entry 360 must repeat entry 0 so that the table's end joins its start.
    void redHueTable_data()
    {
        QTest::addColumn<int>("hue");
        QTest::addColumn<float>("shift");
        QTest::newRow("30 at 0") << 0 << 30.0f;
        QTest::newRow("30 at 360") << 360 << 30.0f;
        QTest::newRow("15 at 15") << 15 << 15.0f;
        QTest::newRow("15 at 330") << 330 << 15.0f;
        QTest::newRow("0 at 30") << 30 << 0.0f;
        QTest::newRow("0 at 200") << 200 << 0.0f;
        QTest::newRow("0 at 300") << 300 << 0.0f;
    }
    void redHueTable()
    {
        QFETCH(int, hue);
        QFETCH(float, shift);
        DevelopSettings s;
        s.hsl[0].hue = 100.0;
        const ColorPlan plan = makeColorPlan(s);
        QVERIFY(plan.hueActive);
        QVERIFY(!plan.saturationActive);
        // The table is indexed by hue, so a hue shift obliges the pass to work out the hue of its
        // pixels.
        QVERIFY(plan.needsHue);
        QVERIFY(near(plan.hueTable[std::size_t(hue)], shift, 1e-5));
    }

    void hslTablesFollowTheTreatment()
    {
        DevelopSettings s;
        // Band 2 is centred on hue 60. There its weight is 1, so 40 appears in the table as the
        // full 40 / 100 = 0.4.
        s.hsl[2].saturation = 40.0;
        s.bwMix[2] = 40.0;
        ColorPlan plan = makeColorPlan(s);
        QVERIFY(plan.saturationActive);
        QVERIFY(!plan.mixActive);
        QVERIFY(near(plan.saturationTable[60], 0.4, 1e-6));
        QVERIFY(near(plan.mixTable[60], 0.4, 1e-6)); // always filled
        // The sliders keep their values; the treatment alone decides which of the two tables the
        // pass uses.
        s.treatment = pk::develop::Treatment::BlackWhite;
        plan = makeColorPlan(s);
        QVERIFY(!plan.saturationActive);
        QVERIFY(plan.mixActive);
    }

    void hueShiftRotatesAndKeepsLuma()
    {
        DevelopSettings s;
        s.hsl[3].hue = 100.0; // green +30 degrees, towards aqua
        const Rgb in = saturatedHue(120.0f, 0.6f);
        const Rgb out = colourOf(s, in);
        const Hsv hsv = rgbToHsv(out[0], out[1], out[2]);
        QVERIFY2(near(hsv.hue, 150.0, 0.05), qPrintable(QString::number(hsv.hue)));
        // Turning (0, 0.36, 0) to hue 150 would give (0, 0.36, 0.09) and raise the luma from
        // 0.2575 to 0.2640. The pass has to take that back, and a difference of 0.0065 is far
        // beyond the tolerance.
        QVERIFY(near(luma(out), luma(in), 1e-6));
    }

    // At -100 a band darkens by one stop, a factor of 2^-1 = 0.5, on all three channels. The
    // effect depends on colour: grey has no hue to belong to a band and must keep its value.
    void luminanceBand_data()
    {
        QTest::addColumn<Rgb>("pixel");
        QTest::addColumn<float>("factor");
        QTest::newRow("saturated blue loses one stop") << saturatedHue(240.0f, 0.7f) << 0.5f;
        QTest::newRow("grey is unchanged") << Rgb{0.3f, 0.3f, 0.3f} << 1.0f;
        QTest::newRow("saturated red is another band") << saturatedHue(0.0f, 0.7f) << 1.0f;
    }
    void luminanceBand()
    {
        QFETCH(Rgb, pixel);
        QFETCH(float, factor);
        DevelopSettings s;
        s.hsl[5].luminance = -100.0;
        const Rgb out = colourOf(s, pixel);
        QVERIFY2(near(out, Rgb{pixel[0] * factor, pixel[1] * factor, pixel[2] * factor}, 1e-6), qPrintable(text(out)));
    }

    void blackAndWhite()
    {
        DevelopSettings s;
        s.treatment = pk::develop::Treatment::BlackWhite;
        s.hsl[0].saturation = 100.0; // ignored
        s.vibrance = 100.0;          // ignored
        s.saturation = 50.0;         // ignored
        // Its luma is 0.1276 + 0.1430 + 0.0072 = 0.2778, the value expected in all three channels.
        const Rgb in{0.6f, 0.2f, 0.1f};
        const Rgb out = colourOf(s, in);
        QVERIFY2(near(out, Rgb{luma(in), luma(in), luma(in)}, 1e-7), qPrintable(text(out)));

        // The mix brightens a saturated red by up to a stop.
        s.bwMix[0] = 100.0;
        const Rgb red = saturatedHue(0.0f, 0.8f);
        const Rgb mixed = colourOf(s, red);
        // Red sits on the centre of band 0, so +100 gives the full factor of 2: a luma of 0.2126 *
        // 0.64 = 0.136 becomes 0.272.
        QVERIFY(near(mixed[0], 2.0 * luma(red), 1e-6));
        // Exact equality holds because a grey result carries one value in its channels.
        QCOMPARE(mixed[0], mixed[2]);

        // Grading and calibration still apply.
        s.bwMix[0] = 0.0;
        s.colorGrading.global.luminance = 100.0;
        const Rgb graded = colourOf(s, in);
        // A wheel's luminance of 100 is worth 0.8 stops, a factor of about 1.74.
        QVERIFY(near(graded[0], luma(in) * std::exp2(0.8), 1e-5));
    }

    void saturation_data()
    {
        QTest::addColumn<double>("saturation");
        QTest::addColumn<Rgb>("pixel");
        QTest::addColumn<Rgb>("expected");
        const Rgb p{0.6f, 0.3f, 0.1f};
        const float y = luma(p);
        QTest::newRow("-100 gives the luma") << -100.0 << p << Rgb{y, y, y};
        // The limit that keeps the smallest channel at 0 is luma / (luma - smallest). With a
        // channel already below 0 it drops under 1, here to about 0.93, and a boost would turn
        // into a loss, so such a pixel is left as it is.
        QTest::newRow("+100 with a negative channel is unchanged") << 100.0 << Rgb{0.6f, -0.01f, 0.1f} << Rgb{0.6f, -0.01f, 0.1f};
        // Blue is 0.2 here and not 0.1 so that the limit stays out of play: 0.357 - 0.157 * 1.5 =
        // 0.12 is still positive, whereas the first pixel would end at about -0.025.
        const Rgb q{0.6f, 0.3f, 0.2f};
        const float yq = luma(q);
        QTest::newRow("+50 scales chroma by 1.5")
            << 50.0 << q << Rgb{yq + (q[0] - yq) * 1.5f, yq + (q[1] - yq) * 1.5f, yq + (q[2] - yq) * 1.5f};
        // The wanted factor is 2, but blue reaches 0 earlier, at 0.349 / 0.249 = 1.40. All three
        // channels use that smaller factor, which keeps the hue and the luma.
        const float cap = y / (y - 0.1f);
        QTest::newRow("+100 never pushes a channel below 0")
            << 100.0 << p << Rgb{y + (p[0] - y) * cap, y + (p[1] - y) * cap, 0.0f};
    }
    void saturation()
    {
        QFETCH(double, saturation);
        QFETCH(Rgb, pixel);
        QFETCH(Rgb, expected);
        DevelopSettings s;
        s.saturation = saturation;
        const Rgb out = colourOf(s, pixel);
        QVERIFY2(near(out, expected, 1e-6), qPrintable(text(out)));
    }

    void vibranceSparesSkin()
    {
        // At equal saturation, hue 25 gets half the boost of hue 50 or more
        // away; the boost is measured as chroma growth.
        DevelopSettings s;
        s.vibrance = 100.0;
        // Value 0.7 and chroma 0.2 give each hue the same saturation, and the smallest channel,
        // 0.5 squared, leaves room to grow before the limit at 0 sets in.
        const auto boost = [&](float hue) {
            const Rgb in = [&] {
                const Rgb c = hsvToRgb(hue, 0.2f, 0.7f);
                return Rgb{c[0] * c[0], c[1] * c[1], c[2] * c[2]};
            }();
            const Rgb out = colourOf(s, in);
            // Red's distance from the luma grows by the same factor as the chroma. This needs red
            // to lie well above the luma, as it does at both hues used, 25 and 340; for a hue
            // where the two meet, the quotient would be useless.
            return (out[0] - luma(out)) / (in[0] - luma(in)) - 1.0f;
        };
        const float skin = boost(25.0f);
        const float other = boost(340.0f);
        QVERIFY2(skin > 0.0f && near(skin, 0.5 * other, 1e-3), qPrintable(QStringLiteral("%1 %2").arg(skin).arg(other)));
        // Negative vibrance desaturates.
        s.vibrance = -100.0;
        const Rgb in{0.6f, 0.3f, 0.1f};
        const Rgb out = colourOf(s, in);
        // The gap between the largest and the smallest channel stands for the chroma; the next
        // check makes sure it shrank around the luma and not through darkening.
        QVERIFY(out[0] - out[2] < in[0] - in[2]);
        QVERIFY(near(luma(out), luma(in), 1e-6));
    }

    void gradingTable()
    {
        DevelopSettings s;
        s.colorGrading.global.saturation = 100.0;
        s.colorGrading.global.hue = 0.0; // red
        const ColorPlan plan = makeColorPlan(s);
        QVERIFY(plan.gradingActive);
        const Rgb d = hueTint(0.0f);
        // The global wheel ignores the tone, so entries from the first to the last, 256, must hold
        // the same factors. The table has 257 entries of three channels.
        for (int j = 0; j <= 256; j += 64)
            for (std::size_t c = 0; c < 3; ++c)
                QVERIFY(near(plan.gradingTable[std::size_t(j) * 3 + c], std::max(0.0, 1.0 + 0.6 * d[c]), 1e-6));

        // Blending 50, balance 0: shadows fade out by m = f + g' = 0.6,
        // highlights start at h = 0.4 and are full by h + l = 0.875.
        DevelopSettings t;
        // Opposite signs make the two wheels easy to tell apart: above 1 the shadows are at work,
        // below 1 the highlights.
        t.colorGrading.shadows.luminance = 100.0;
        t.colorGrading.highlights.luminance = -100.0;
        const ColorPlan split = makeColorPlan(t);
        // Red alone is read, since luminance scales the channels alike. The tones asked for are
        // multiples of 1/256, for example 0.625 is entry 160, so rounding picks no neighbour.
        const auto entry = [&](double m) { return split.gradingTable[std::size_t(std::lround(m * 256.0)) * 3]; };
        QVERIFY(near(entry(0.0), std::exp2(0.8), 1e-6));   // all shadow
        QVERIFY(near(entry(0.125), std::exp2(0.8), 1e-6)); // up to f
        // At 0.625 the shadows have ended. The highlights have come 0.225 / 0.475 = 0.474 of their
        // way, which the smooth step t * t * (3 - 2 * t) turns into 0.461, so the factor is
        // 2^(-0.8 * 0.461) = 0.775.
        QVERIFY(near(entry(0.625), std::exp2(-0.8 * (3 - 2 * (0.225 / 0.475)) * std::pow(0.225 / 0.475, 2)), 1e-5));
        QVERIFY(near(entry(1.0), std::exp2(-0.8), 1e-6));  // all highlight
    }

    void gradingAppliesByLuma()
    {
        DevelopSettings s;
        s.colorGrading.highlights.luminance = 50.0;
        const Rgb bright = colourOf(s, {1.0f, 1.0f, 1.0f});
        QVERIFY(near(bright[0], std::exp2(0.4), 1e-5));
        // So dark a pixel lies well below the start of the highlights at 0.4, so their wheel must
        // leave it alone.
        const Rgb dark = colourOf(s, {0.001f, 0.001f, 0.001f});
        QVERIFY(near(dark[0], 0.001, 1e-8));
    }

    void helpers_data()
    {
        QTest::addColumn<float>("hue");
        QTest::addColumn<Rgb>("rgb");
        QTest::newRow("0 is red") << 0.0f << Rgb{1, 0, 0};
        QTest::newRow("60 is yellow") << 60.0f << Rgb{1, 1, 0};
        QTest::newRow("180 is cyan") << 180.0f << Rgb{0, 1, 1};
        QTest::newRow("300 is magenta") << 300.0f << Rgb{1, 0, 1};
        QTest::newRow("420 wraps to 60") << 420.0f << Rgb{1, 1, 0};
        QTest::newRow("-60 wraps to 300") << -60.0f << Rgb{1, 0, 1};
        QTest::newRow("90 is between yellow and green") << 90.0f << Rgb{0.5f, 1, 0};
    }
    void helpers()
    {
        QFETCH(float, hue);
        QFETCH(Rgb, rgb);
        QVERIFY(near(hsvToRgb(hue, 1.0f, 1.0f), rgb, 1e-6));
        // Round trip through the square-root domain of rgbToHsv.
        const Rgb lin{rgb[0] * rgb[0] * 0.25f, rgb[1] * rgb[1] * 0.25f, rgb[2] * rgb[2] * 0.25f};
        const Hsv hsv = rgbToHsv(lin[0], lin[1], lin[2]);
        QVERIFY(near(hsv.value, 0.5, 1e-6));
        QVERIFY(near(hsv.chroma, 0.5, 1e-6));
        // Brings the hue into 0 to 360, as rgbToHsv returns it. floor, unlike truncation, also
        // works below 0: -60 gives -1 turn and so 300.
        const float wrapped = hue - std::floor(hue / 360.0f) * 360.0f;
        QVERIFY2(near(hsv.hue, wrapped, 1e-3), qPrintable(QString::number(hsv.hue)));
    }

    void hsvEdgeCases()
    {
        // Grey has chroma 0, by which the hue calculation must not divide; its hue is set to 0
        // instead.
        const Hsv grey = rgbToHsv(0.2f, 0.2f, 0.2f);
        QCOMPARE(grey.hue, 0.0f);
        QCOMPARE(grey.chroma, 0.0f);
        // Negative channels count as 0, since they have no square root: this reads as (0, 0.5, 0),
        // a pure green.
        const Hsv negative = rgbToHsv(-1.0f, 0.25f, -0.5f);
        QCOMPARE(negative.value, 0.5f);
        QCOMPARE(negative.hue, 120.0f);
        // The tiny blue puts the hue a hair below 360, where a float could round up to it. The cap
        // keeps the result inside the range that a hue may have.
        QVERIFY(rgbToHsv(1.0f, 0.0f, 1e-12f).hue <= 359.999f);
        // Turning a NaN into an integer sector number is undefined in C++, so the helper has to
        // catch it first. The colour it returns does not matter.
        const Rgb nan = hsvToRgb(float(NAN), 1.0f, 1.0f);
        Q_UNUSED(nan); // must not be undefined behaviour
    }

    // Between two centres the weight follows t * t * (3 - 2 * t). Hue 75 is a quarter of the way
    // from yellow at 60 to green at 120, so green gets 0.0625 * 2.5 = 0.15625. Hue -30 is 330,
    // halfway between magenta, band 7, and red.
    void bandWeights_data()
    {
        QTest::addColumn<float>("hue");
        QTest::addColumn<int>("band");
        QTest::addColumn<float>("weight");
        QTest::newRow("at a centre the band has it all") << 120.0f << 3 << 1.0f;
        QTest::newRow("halfway red-orange") << 15.0f << 0 << 0.5f;
        QTest::newRow("halfway magenta-red goes to red") << 330.0f << 0 << 0.5f;
        QTest::newRow("a quarter of yellow-green") << 75.0f << 3 << 0.15625f;
        QTest::newRow("negative hue wraps") << -30.0f << 7 << 0.5f;
        QTest::newRow("NaN adds nothing") << float(NAN) << 0 << 0.0f;
    }
    void bandWeights()
    {
        QFETCH(float, hue);
        QFETCH(int, band);
        QFETCH(float, weight);
        // The array must start at zero: for a NaN hue the call leaves it as it was.
        std::array<float, 8> w{};
        hslBandWeights(hue, w);
        QVERIFY(near(w[std::size_t(band)], weight, 1e-6));
        float sum = 0.0f;
        for (float v : w)
            sum += v;
        // A sum of 1 means that the same setting on all bands acts evenly on all hues, with no
        // ripple between the centres.
        QVERIFY(near(sum, std::isnan(hue) ? 0.0 : 1.0, 1e-6));
    }

    // A tint is a signed offset and not a colour: the grading table uses it as 1 + 0.6 * tint. It
    // is scaled so that its largest part is 1 in size, and the channels opposite the hue are
    // negative, so they are lowered.
    void tints()
    {
        const Rgb red = hueTint(0.0f);
        QVERIFY(near(red[0], 1.0, 1e-6));
        QVERIFY(red[1] < 0.0f && red[2] < 0.0f);
        const Rgb blue = hueTint(240.0f);
        QVERIFY(near(std::max({std::abs(blue[0]), std::abs(blue[1]), std::abs(blue[2])}), 1.0, 1e-6));
        QVERIFY(blue[2] > 0.0f);
    }

    // Rows are worked four pixels at a time; each pixel must still get the
    // bits it gets alone, whatever its neighbours hold (NaN, infinities,
    // negatives, greys). Only a NaN's sign may differ, as it may between
    // builds of the same arithmetic.
    void rowGivesEachPixelItsOwnBits_data()
    {
        QTest::addColumn<int>("mix");
        QTest::newRow("hsl, grading and vibrance") << 0;
        QTest::newRow("calibration with shadow tint, negative vibrance") << 1;
        QTest::newRow("black and white with mix and wheels") << 2;
        QTest::newRow("every band at its limits") << 3;
        QTest::newRow("saturation alone") << 4;
        QTest::newRow("hue shifts across sectors") << 5;
        QTest::newRow("luminance bands, vibrance and saturation") << 6;
        QTest::newRow("every wheel and a calibration that lifts") << 7;
    }

    void rowGivesEachPixelItsOwnBits()
    {
        QFETCH(int, mix);
        const DevelopSettings s = settingsOfMix(mix);
        // Neutral settings would leave both images untouched, and the comparison would pass
        // without testing anything.
        QVERIFY(!colorIsNeutral(s));

        // 211 is 8 * 26 + 3, so each row also ends in single pixels that fill no group.
        const int width = 211;
        const int height = 23;
        const ImageBuffer input = mixedRows(width, height, 2024 + quint32(mix));

        ImageBuffer whole = input;
        applyColor(whole, s, nullptr);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // A 1 x 1 buffer has no neighbours, so its result depends on this pixel alone.
                ImageBuffer single(1, 1);
                std::copy(input.constRow(y) + 3 * x, input.constRow(y) + 3 * x + 3, single.data());
                applyColor(single, s, nullptr);
                for (int c = 0; c < 3; ++c) {
                    const float alone = single.constData()[c];
                    const float inRow = whole.constRow(y)[3 * x + c];
                    if (std::isnan(alone) && std::isnan(inRow))
                        continue;
                    // Comparing bits is stricter than ==, which takes 0 and -0 as equal. A NaN on
                    // just one side also ends up here and fails.
                    if (std::memcmp(&alone, &inRow, sizeof(float)) != 0)
                        QFAIL(qPrintable(QStringLiteral("pixel %1, %2 channel %3: %4 alone, %5 in the row")
                                             .arg(x).arg(y).arg(c).arg(double(alone), 0, 'g', 9)
                                             .arg(double(inRow), 0, 'g', 9)));
                }
            }
        }
    }

    // The eight-lane form (where the processor has it) and the four-lane
    // form must give every pixel of the same rows the same bits. Only a
    // NaN's sign may differ, as it may between builds of the same
    // arithmetic (the compiler may swap the operands of an addition).
    // Widths leave groups of four and single pixels after the groups of
    // eight, or have no group of eight at all.
    void wideAndPortableFormsGiveTheSameBits_data()
    {
        // 213 is 8 * 26 + 4 + 1, so a row uses the group of eight, the group of four and the
        // single pixel. A width of 7 leaves one group of four and three singles.
        QTest::addColumn<int>("mix");
        QTest::addColumn<int>("width");
        QTest::newRow("hsl, grading and vibrance") << 0 << 213;
        QTest::newRow("calibration with shadow tint, negative vibrance") << 1 << 213;
        QTest::newRow("black and white with mix and wheels") << 2 << 213;
        QTest::newRow("every band at its limits") << 3 << 213;
        QTest::newRow("saturation alone") << 4 << 213;
        QTest::newRow("hue shifts across sectors") << 5 << 213;
        QTest::newRow("luminance bands, vibrance and saturation") << 6 << 213;
        QTest::newRow("every wheel and a calibration that lifts") << 7 << 213;
        QTest::newRow("a row of seven has no group of eight") << 0 << 7;
        QTest::newRow("a row of sixteen is two groups of eight") << 3 << 16;
    }

    void wideAndPortableFormsGiveTheSameBits()
    {
        QFETCH(int, mix);
        QFETCH(int, width);
        // Asked before the switch is touched: without the eight-lane form there is nothing to
        // compare.
        if (!wideLanesSupported())
            QSKIP("this processor has no eight-lane form");
        // It has to be a named object made before the first switch; an unnamed one would be
        // destroyed at the end of this very line.
        const WideLanesRestored restore;
        const DevelopSettings s = settingsOfMix(mix);
        const int height = 29;
        const ImageBuffer input = mixedRows(width, height, 7001 + quint32(mix) + quint32(width));

        ImageBuffer portable = input;
        setWideLanesAllowed(false);
        // This check and its counterpart below make sure the two runs really take different forms;
        // otherwise equal bits would mean nothing.
        QVERIFY(!wideLanesInUse());
        applyColor(portable, s, nullptr);
        ImageBuffer wide = input;
        setWideLanesAllowed(true);
        QVERIFY(wideLanesInUse());
        applyColor(wide, s, nullptr);

        for (int y = 0; y < height; ++y) {
            // x counts floats and not pixels, so the message splits it into pixel x / 3 and
            // channel x % 3.
            for (int x = 0; x < width * 3; ++x) {
                const float a = portable.constRow(y)[x];
                const float b = wide.constRow(y)[x];
                if (std::isnan(a) && std::isnan(b))
                    continue;
                if (std::memcmp(&a, &b, sizeof(float)) != 0)
                    QFAIL(qPrintable(QStringLiteral("pixel %1, %2 channel %3: %4 four-wide, %5 eight-wide")
                                         .arg(x / 3).arg(y).arg(x % 3).arg(double(a), 0, 'g', 9)
                                         .arg(double(b), 0, 'g', 9)));
            }
        }
        // The rows really went through the pass.
        QVERIFY(std::memcmp(input.constData(), wide.constData(), std::size_t(width) * height * 3 * sizeof(float)) != 0);
    }
};

// As Q_OBJECT is used in a .cpp file, the moc include below is what supplies the class's
// meta-object code; it needs the full class above it.
PK_TEST_CLASS(ColorTest)
#include "tst_color.moc"
