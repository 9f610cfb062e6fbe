// The automatic analyses: tone proposals from percentiles, automatic and
// picked white balance, and the black-and-white mix from the image's colours.
#include "develop/pipeline/analysis.h"
#include "develop/settings/developsettings.h"
#include "image/imagebuffer.h"
#include "imagetestutil.h"
#include "testmain.h"

#include <QTest>

#include <cmath>

using namespace pk::develop;
using pk::image::ImageBuffer;
using pk::test::filledImage;

namespace {

// Channels lie interleaved as three floats per pixel, so pixel x starts 3 * x floats into its row.
// Nothing checks x and y here: callers must stay inside the image.
void setPixel(ImageBuffer &image, int x, int y, float r, float g, float b)
{
    float *p = image.row(y) + std::size_t(x) * 3;
    p[0] = r;
    p[1] = g;
    p[2] = b;
}

// Sets the two facts that the white balance falls back to and leaves the others at their defaults.
// Callers pass recognisable values such as 4300 and 7, so a result equal to them points to the
// fallback.
SourceFacts asShot(double temperature, double tint)
{
    SourceFacts facts;
    facts.asShotTemperature = temperature;
    facts.asShotTint = tint;
    return facts;
}

// The comparison is exact, since whole numbers of slider size have an exact double. NaN fails, as
// it is not equal to itself.
bool isWhole(double v)
{
    return v == std::round(v);
}

} // namespace

// Each test builds its own image, so the slots share no state. In a uniform image the percentiles
// and means equal the pixel itself, which is what lets the expected numbers be worked out by hand.
class TestAnalysis : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Without pixels there is nothing to measure, so each analysis must return its fallback: the
    // tone settings passed in, the as-shot white balance, or a mix of zeros.
    void emptyImage()
    {
        DevelopSettings current = DevelopSettings::defaults(false);
        // Values away from the defaults let the comparison tell returned settings from freshly
        // made defaults.
        current.exposure = 1.25;
        current.contrast = 12;
        QVERIFY(autoTone(ImageBuffer(), SourceFacts(), current) == current);
        // The name is qualified because the slot autoWhiteBalance hides the free function inside
        // this class. The same goes for autoBlackWhiteMix; autoTone and pickWhiteBalance have no
        // slot of exactly that name.
        const WhiteBalanceValue wb = pk::develop::autoWhiteBalance(ImageBuffer(), asShot(4300, 7));
        QCOMPARE(wb.temperature, 4300.0);
        QCOMPARE(wb.tint, 7.0);
        const WhiteBalanceValue picked = pickWhiteBalance(ImageBuffer(), asShot(4300, 7), QPointF(0.5, 0.5));
        QCOMPARE(picked.temperature, 4300.0);
        QCOMPARE(picked.tint, 7.0);
        for (const double v : pk::develop::autoBlackWhiteMix(ImageBuffer()))
            QCOMPARE(v, 0.0);
    }

    // The rows follow 0.65 * log2(0.16 / luma): 0.04 gives 0.65 * 2 = 1.3 and 1.28 gives 0.65 * -3
    // = -1.95. Black would ask for an endless lift, so there the limit of 3 decides.
    void autoToneExposure_data()
    {
        QTest::addColumn<float>("level");
        QTest::addColumn<double>("exposure");
        QTest::newRow("mid grey of luma 0.16 needs none") << 0.16f << 0.0;
        QTest::newRow("luma 0.04 is lifted by 1.3 EV") << 0.04f << 1.3;
        QTest::newRow("black is clamped to +3") << 0.0f << 3.0;
        QTest::newRow("luma 1.28 is lowered by 1.95 EV") << 1.28f << -1.95;
    }

    void autoToneExposure()
    {
        QFETCH(float, level);
        QFETCH(double, exposure);
        const DevelopSettings result = autoTone(filledImage(50, 40, level, level, level), SourceFacts(),
                                                DevelopSettings::defaults(false));
        // So tight a tolerance works although 0.04f is inexact, because the exposure is rounded to
        // steps of 0.05 and the expected values lie on such steps.
        QVERIFY2(std::fabs(result.exposure - exposure) < 1e-9, qPrintable(QString::number(result.exposure)));
    }

    // Brightening may not push the 99th percentile past 1.3.
    void autoToneHeadroomLimitsBrightening()
    {
        // Five bright rows are 5 % of the pixels, so the 99th percentile falls on 0.65 while the
        // median stays at 0.01. The 2.6 EV wanted for the median would take 0.65 to about 3.9.
        ImageBuffer image = filledImage(100, 100, 0.01f, 0.01f, 0.01f);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 100; ++x)
                setPixel(image, x, y, 0.65f, 0.65f, 0.65f);
        const DevelopSettings result = autoTone(image, SourceFacts(), DevelopSettings::defaults(false));
        // log2(1.3 / 0.65) = 1 stop of headroom, below 0.65 * log2(16) = 2.6.
        QVERIFY2(std::fabs(result.exposure - 1.0) < 1e-9, qPrintable(QString::number(result.exposure)));
    }

    void autoToneValuesAreRoundedAndBounded()
    {
        // t runs through 0, 0.01 and so on up to 1 in scattered order. The three curves then
        // spread both tone and colour, with red reaching 1.4 and blue staying at 0.01 or above.
        ImageBuffer image(97, 61);
        for (int y = 0; y < 61; ++y)
            for (int x = 0; x < 97; ++x) {
                const float t = float((x * 7 + y * 13) % 101) / 100.0f;
                setPixel(image, x, y, t * t * 1.4f, t * 0.9f, t * t * t * 0.7f + 0.01f);
            }
        DevelopSettings current = DevelopSettings::defaults(false);
        // Clarity is no part of the automatic tone; 33 must come through unchanged.
        current.clarity = 33;
        const DevelopSettings r = autoTone(image, SourceFacts(), current);
        // Dividing, rounding and multiplying back shows that the exposure lies on a multiple of
        // 0.05. The small tolerance is needed because 0.05 has no exact binary form.
        QVERIFY(std::fabs(std::round(r.exposure / 0.05) * 0.05 - r.exposure) < 1e-12);
        for (const double v : {r.contrast, r.highlights, r.shadows, r.whites, r.blacks, r.vibrance, r.saturation})
            QVERIFY(isWhole(v));
        // The ranges are lopsided: highlights may only be lowered, shadows only raised, and
        // vibrance and saturation may not go below 0.
        QVERIFY(r.highlights >= -70 && r.highlights <= 0);
        QVERIFY(r.shadows >= 0 && r.shadows <= 60);
        QVERIFY(r.whites >= -70 && r.whites <= 50);
        QVERIFY(r.blacks >= -60 && r.blacks <= 25);
        QVERIFY(r.contrast >= -15 && r.contrast <= 35);
        QVERIFY(r.vibrance >= 0 && r.vibrance <= 30);
        QVERIFY(r.saturation >= 0 && r.saturation <= 8);
        QCOMPARE(r.clarity, 33.0);
    }

    // A grey image has colourfulness 0: vibrance 0.3 * 90 = 27 and
    // saturation 0.15 * 40 = 6.
    void autoToneColourOfAGreyImage()
    {
        // At 0.16 the exposure is 0, so the other values come from the level as it stands. The m
        // used further down is its square root, 0.4.
        const DevelopSettings r = autoTone(filledImage(40, 40, 0.16f, 0.16f, 0.16f), SourceFacts(),
                                           DevelopSettings::defaults(false));
        QCOMPARE(r.vibrance, 27.0);
        QCOMPARE(r.saturation, 6.0);
        // m = 0.4 everywhere: no spread, so sd = 0 and contrast = 0.2 * 250 capped at 35.
        QCOMPARE(r.contrast, 35.0);
        QCOMPARE(r.highlights, 0.0);
        QCOMPARE(r.shadows, 0.0);
    }

    // The current white balance is applied before measuring.
    void autoToneMeasuresAfterTheWhiteBalance()
    {
        // The same grey gives vibrance 27 and saturation 6 when it stays neutral, so those are the
        // baseline. At 9000 it gets a cast, and a more colourful image is given less of a boost.
        const ImageBuffer image = filledImage(40, 40, 0.16f, 0.16f, 0.16f);
        DevelopSettings current = DevelopSettings::defaults(false);
        current.whiteBalance = WhiteBalanceMode::Custom;
        current.temperature = 9000;
        const DevelopSettings warm = autoTone(image, SourceFacts(), current);
        // One of the two falling is enough: both are rounded to whole numbers, so a small loss can
        // vanish in one of them.
        QVERIFY2(warm.saturation < 6.0 || warm.vibrance < 27.0,
                 qPrintable(QString("%1 %2").arg(warm.vibrance).arg(warm.saturation)));
    }

    void autoWhiteBalance_data()
    {
        QTest::addColumn<float>("r");
        QTest::addColumn<float>("g");
        QTest::addColumn<float>("b");
        QTest::addColumn<int>("direction"); // -1 cooler than as shot, 0 as shot, +1 warmer

        QTest::newRow("neutral grey stays at as shot") << 0.3f << 0.3f << 0.3f << 0;
        QTest::newRow("warm greys lower the temperature") << 0.4f << 0.3f << 0.2f << -1;
        QTest::newRow("cool greys raise the temperature") << 0.2f << 0.3f << 0.4f << 1;
    }

    // Warm light has the lower colour temperature. A warm cast in the greys is read as warm light
    // and must land at least 500 below the as-shot 5500, a cool cast at least 500 above it.
    void autoWhiteBalance()
    {
        QFETCH(float, r);
        QFETCH(float, g);
        QFETCH(float, b);
        QFETCH(int, direction);
        const WhiteBalanceValue wb = pk::develop::autoWhiteBalance(filledImage(64, 48, r, g, b), asShot(5500, 0));
        if (direction == 0) {
            // A grey of 0.3 is neither dark nor clipped, so this result is an estimate and not the
            // fallback, and it gets a small tolerance.
            QVERIFY2(std::fabs(wb.temperature - 5500.0) < 5.0, qPrintable(QString::number(wb.temperature)));
            QVERIFY2(std::fabs(wb.tint) < 1.0, qPrintable(QString::number(wb.tint)));
        } else if (direction < 0) {
            QVERIFY2(wb.temperature < 5000.0, qPrintable(QString::number(wb.temperature)));
        } else {
            QVERIFY2(wb.temperature > 6000.0, qPrintable(QString::number(wb.temperature)));
        }
    }

    // Each row breaks one condition for a usable pixel across the whole image. The dark row has a
    // luma of about 0.012. NaN needs its own row because comparisons with it are false, so a check
    // that merely rejects values out of range would let it in.
    void autoWhiteBalanceWithoutUsablePixels_data()
    {
        QTest::addColumn<float>("r");
        QTest::addColumn<float>("g");
        QTest::addColumn<float>("b");
        QTest::newRow("every pixel clipped above 0.95") << 0.98f << 0.4f << 0.3f;
        QTest::newRow("every pixel darker than luma 0.02") << 0.01f << 0.012f << 0.015f;
        QTest::newRow("a negative channel") << 0.3f << 0.3f << -0.01f;
        QTest::newRow("not a number") << float(NAN) << 0.3f << 0.3f;
    }

    void autoWhiteBalanceWithoutUsablePixels()
    {
        QFETCH(float, r);
        QFETCH(float, g);
        QFETCH(float, b);
        const WhiteBalanceValue wb = pk::develop::autoWhiteBalance(filledImage(30, 30, r, g, b), asShot(4100, -12));
        QCOMPARE(wb.temperature, 4100.0);
        QCOMPARE(wb.tint, -12.0);
    }

    // The picked square has a radius of 0.4 % of the long side, at least 2:
    // grey inside it, strong red just outside it. A larger square would see
    // the red and move away from as shot.
    void pickWhiteBalanceSquare_data()
    {
        // In the first row 0.4 % of 1000 is 4; in the others 0.4 is raised to 2. The middle of 100
        // pixels is pixel 50, so the square spans 48 to 52. Around the last pixel, 99, the image
        // edge cuts it to 97 to 99.
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<QRect>("square");
        QTest::newRow("1000 x 800 at the corner: radius 4, 25 pixels")
            << QSize(1000, 800) << QPointF(0, 0) << QRect(0, 0, 5, 5);
        QTest::newRow("100 x 100 in the middle: radius 2")
            << QSize(100, 100) << QPointF(0.5, 0.5) << QRect(48, 48, 5, 5);
        QTest::newRow("beyond the bottom right is clamped to the last pixel")
            << QSize(100, 100) << QPointF(3.0, 7.0) << QRect(97, 97, 3, 3);
        QTest::newRow("not a number picks the first pixel")
            << QSize(100, 100) << QPointF(qQNaN(), qQNaN()) << QRect(0, 0, 3, 3);
    }

    void pickWhiteBalanceSquare()
    {
        QFETCH(QSize, size);
        QFETCH(QPointF, point);
        QFETCH(QRect, square);
        ImageBuffer image = filledImage(size.width(), size.height(), 0.6f, 0.05f, 0.05f);
        // QRect::bottom() and right() are the last row and column inside the rectangle, hence <=
        // in both loops.
        for (int y = square.top(); y <= square.bottom(); ++y)
            for (int x = square.left(); x <= square.right(); ++x)
                setPixel(image, x, y, 0.3f, 0.3f, 0.3f);
        const WhiteBalanceValue wb = pickWhiteBalance(image, asShot(5500, 0), point);
        // This only shows that the square is not too large; a smaller one would see nothing but
        // grey as well. The second pick below covers that side.
        QVERIFY2(std::fabs(wb.temperature - 5500.0) < 5.0, qPrintable(QString::number(wb.temperature)));

        // One red pixel on the square's edge moves the estimate.
        setPixel(image, square.left(), square.top(), 3.0f, 0.05f, 0.05f);
        // The changed pixel is a corner, so the area must be a full square, neither smaller nor
        // round. At 3.0 it lifts the mean red of 25 pixels from 0.3 to 0.408. It counts although
        // the automatic estimate drops pixels above 0.95.
        const WhiteBalanceValue moved = pickWhiteBalance(image, asShot(5500, 0), point);
        QVERIFY(std::fabs(moved.temperature - 5500.0) > 5.0);
    }

    void pickWhiteBalanceOnBlackIsAsShot()
    {
        // Black has no ratio between its channels from which a light colour could be found.
        const WhiteBalanceValue wb = pickWhiteBalance(filledImage(50, 50, 0, 0, 0), asShot(3200, 4), QPointF(0.5, 0.5));
        QCOMPARE(wb.temperature, 3200.0);
        QCOMPARE(wb.tint, 4.0);
    }

    // Index 0 is red, 3 green and 5 blue. A pure colour sits on the centre of its band, so that
    // band takes its whole factor, -10, -22 or -12, and the neighbours stay at 0.
    void autoBlackWhiteMix_data()
    {
        QTest::addColumn<float>("r");
        QTest::addColumn<float>("g");
        QTest::addColumn<float>("b");
        QTest::addColumn<QList<double>>("expected");
        QTest::newRow("grey has no colour") << 0.3f << 0.3f << 0.3f << QList<double>{0, 0, 0, 0, 0, 0, 0, 0};
        QTest::newRow("pure green darkens green fully")
            << 0.0f << 0.5f << 0.0f << QList<double>{0, 0, 0, -22, 0, 0, 0, 0};
        QTest::newRow("pure red darkens red fully")
            << 0.5f << 0.0f << 0.0f << QList<double>{-10, 0, 0, 0, 0, 0, 0, 0};
        QTest::newRow("pure blue darkens blue fully")
            << 0.0f << 0.0f << 0.5f << QList<double>{0, 0, 0, 0, 0, -12, 0, 0};
        QTest::newRow("black is skipped") << 0.0f << 0.0f << 0.0f << QList<double>{0, 0, 0, 0, 0, 0, 0, 0};
    }

    void autoBlackWhiteMix()
    {
        QFETCH(float, r);
        QFETCH(float, g);
        QFETCH(float, b);
        QFETCH(QList<double>, expected);
        const std::array<double, 8> mix = pk::develop::autoBlackWhiteMix(filledImage(20, 20, r, g, b));
        QCOMPARE(QList<double>(mix.begin(), mix.end()), expected);
    }

    // A faint colour gets a share of the factor: mean weighted saturation
    // below 1/12 scales it down.
    void autoBlackWhiteMixScalesWithSaturation()
    {
        // The green factor is -22, and 0.242 * -22 = -5.3 rounds to -5.
        const std::array<double, 8> mix = pk::develop::autoBlackWhiteMix(filledImage(20, 20, 0.24f, 0.25f, 0.24f));
        // s = (0.5 - 0.4899) / 0.5 = 0.0202; 12 s = 0.242 of the green factor.
        QCOMPARE(mix[3], -5.0);
    }
};

// The moc include has to follow the class: a Q_OBJECT class declared in a .cpp file needs its
// generated code compiled in that same file.
PK_TEST_CLASS(TestAnalysis)
#include "tst_analysis.moc"
