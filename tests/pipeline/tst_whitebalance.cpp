// The black-body locus, temperature/tint conversions, white-balance gains,
// the stage itself, the inverse estimate and the local gains.
#include "develop/stages/whitebalance.h"
#include "image/imagebuffer.h"
#include "testmain.h"

#include <QTest>

#include <cmath>

using namespace pk::develop::stages;

namespace {

// The Rec. 709 weights add up to 1, so this is the luminance a grey of 1 has after the gains. A
// result of 1 means that the gains keep the brightness of grey.
double luma(const WbGains &g)
{
    return 0.2126 * g.r + 0.7152 * g.g + 0.0722 * g.b;
}

} // namespace

// Works upwards from the locus and its table through the conversions between xy and
// temperature/tint to the gains, and from there to the stage and the inverse estimate. Most checks
// are properties, such as round trips, channel order and preserved luminance, rather than stored
// results. Gains take the as-shot pair first and the target pair second; swapping them reverses
// warm and cool.
class WhiteBalanceTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void locusNearKnownWhites()
    {
        // The black body at 6500 K sits close to (0.1986, 0.3071) in CIE 1960
        // and at 2856 K (illuminant A) close to (0.2560, 0.3495); the fitted
        // colour-matching functions land within a few thousandths.
        const auto [u65, v65] = planckianUv(6500.0);
        QVERIFY(std::abs(u65 - 0.1986) < 0.004);
        QVERIFY(std::abs(v65 - 0.3071) < 0.004);
        const auto [uA, vA] = planckianUv(2856.0);
        QVERIFY(std::abs(uA - 0.2560) < 0.004);
        QVERIFY(std::abs(vA - 0.3495) < 0.004);
        const PlanckianLocus &table = planckianLocusTable();
        // The table is indexed in mired, a million divided by kelvin: entry 200 is 5000 K and
        // entry 600 about 1667 K.
        QCOMPARE(table.u[200], planckianUv(5000.0).first);
        QCOMPARE(table.v[600], planckianUv(1'000'000.0 / 600).second);
    }

    void temperatureClamps_data()
    {
        QTest::addColumn<double>("temperature");
        QTest::addColumn<double>("sameAs");
        QTest::newRow("200000 K is the 10 mired entry") << 200000.0 << 100000.0;
        // 1000 K would be 1000 mired, beyond the table's end at 600. The expected temperature lies
        // a hair before entry 600. At the other end 200000 K would be 5 mired, below the first
        // usable entry at 10.
        QTest::newRow("1000 K is the last entry") << 1000.0 << 1'000'000.0 / 599.999999999;
        QTest::newRow("0 K counts as 1 K") << 0.0 << 1'000'000.0 / 599.999999999;
        QTest::newRow("negative counts as 1 K") << -50.0 << 1'000'000.0 / 599.999999999;
        QTest::newRow("NaN counts as 1 K") << double(NAN) << 1'000'000.0 / 599.999999999;
    }
    void temperatureClamps()
    {
        QFETCH(double, temperature);
        QFETCH(double, sameAs);
        // A tint other than 0 shows that the clamp also settles the offset from the locus, not
        // just the point on it.
        const auto a = xyFromTemperatureTint(temperature, 10.0);
        const auto b = xyFromTemperatureTint(sameAs, 10.0);
        QCOMPARE(a.first, b.first);
        QCOMPARE(a.second, b.second);
    }

    void roundTripOnTheLocus_data()
    {
        QTest::addColumn<double>("temperature");
        // The outer values sit at the ends of the table: 1667 K is 599.9 mired, just inside 600,
        // and 100000 K is exactly 10.
        for (double t : {1667.0, 2000.0, 2856.0, 4000.0, 5500.0, 6500.0, 10000.0, 25000.0, 50000.0, 100000.0})
            QTest::newRow(qPrintable(QStringLiteral("%1 K").arg(t))) << t;
    }
    void roundTripOnTheLocus()
    {
        QFETCH(double, temperature);
        const auto [x, y] = xyFromTemperatureTint(temperature, 0.0);
        const auto [t, tint] = temperatureTintFromXy(x, y);
        // The error is relative because the range is wide: it allows 0.0017 K at 1667 K and 0.1 K
        // at 100000 K.
        QVERIFY2(std::abs(t - temperature) / temperature < 1e-6, qPrintable(QString::number(t)));
        QVERIFY(std::abs(tint) < 1e-6);
    }

    void roundTripWithTint()
    {
        const auto [x, y] = xyFromTemperatureTint(20000.0, -30.0);
        const auto [t, tint] = temperatureTintFromXy(x, y);
        // Off the locus the trip back is not exact, so the expected value is 20026 K, not 20000 K.
        // One mired is about 400 K here, so the difference is under 0.07 mired; at 5000 K one
        // mired is only about 25 K.
        QVERIFY2(std::abs(t - 20026.0) < 15.0, qPrintable(QString::number(t)));
        QVERIFY(std::abs(tint + 30.0) < 0.5);
        // Away from the steep end the tint comes back almost exactly.
        const auto [x2, y2] = xyFromTemperatureTint(5000.0, 25.0);
        const auto [t2, tint2] = temperatureTintFromXy(x2, y2);
        QVERIFY(std::abs(t2 - 5000.0) < 20.0);
        QVERIFY(std::abs(tint2 - 25.0) < 0.5);
    }

    void positiveTintIsMagenta()
    {
        // The tint moves towards green for positive offsets in (u, v); the
        // gains invert it, so a positive tint setting lowers green.
        const auto [xg, yg] = xyFromTemperatureTint(5500.0, 30.0);
        const auto [x0, y0] = xyFromTemperatureTint(5500.0, 0.0);
        // Only y is compared, since a higher y means a greener white point. The other halves of
        // the pairs are named because a structured binding must name every element.
        QVERIFY(yg > y0);
        Q_UNUSED(xg);
        Q_UNUSED(x0);
    }

    void bradfordIdentityAndInverse()
    {
        const std::array<double, 3> d65{0.95047, 1.0000001, 1.08883};
        const pk::develop::Matrix3 same = bradfordAdaptation(d65, d65);
        // The matrix is stored row by row, so indices 0, 4 and 8 are the diagonal, where i % 4 is
        // 0.
        for (int i = 0; i < 9; ++i)
            QVERIFY(std::abs(same[std::size_t(i)] - (i % 4 == 0 ? 1.0 : 0.0)) < 1e-6);
        const std::array<double, 3> a{1.0985, 1.0, 0.35585};
        const pk::develop::Matrix3 forward = bradfordAdaptation(a, d65);
        // The adapted source white is the destination white.
        for (int row = 0; row < 3; ++row) {
            // Multiplies one matrix row by the source white. The matrix acts on a column vector,
            // so a transposed result would fail here, though it would pass the identity check
            // above.
            const double v = forward[std::size_t(row * 3)] * a[0] + forward[std::size_t(row * 3 + 1)] * a[1]
                             + forward[std::size_t(row * 3 + 2)] * a[2];
            QVERIFY(std::abs(v - d65[std::size_t(row)]) < 1e-5);
        }
    }

    void gainsDirection_data()
    {
        QTest::addColumn<double>("temperature");
        QTest::addColumn<double>("tint");
        QTest::addColumn<QString>("order");
        QTest::newRow("6500 K is warmer") << 6500.0 << 0.0 << "r>g>b";
        QTest::newRow("4000 K is cooler") << 4000.0 << 0.0 << "b>r";
        QTest::newRow("tint +20 is magenta") << 5500.0 << 20.0 << "g<r,b";
        QTest::newRow("tint -20 is green") << 5500.0 << -20.0 << "g>r,b";
    }
    void gainsDirection()
    {
        QFETCH(double, temperature);
        QFETCH(double, tint);
        QFETCH(QString, order);
        // The picture was shot at 5500 K and is rendered as if the light had been the given one. A
        // bluer light such as 6500 K calls for more red and less blue, hence the warmer result.
        const WbGains g = whiteBalanceGains(5500.0, 0.0, temperature, tint);
        QVERIFY(!g.identity);
        // The strings must match those of the data rows exactly: any other text falls through to
        // the last branch and is checked as "g>r,b".
        if (order == QLatin1String("r>g>b"))
            QVERIFY(g.r > g.g && g.g > g.b);
        else if (order == QLatin1String("b>r"))
            QVERIFY(g.b > g.r);
        else if (order == QLatin1String("g<r,b"))
            QVERIFY(g.g < g.r && g.g < g.b);
        else
            QVERIFY(g.g > g.r && g.g > g.b);
        // Whatever the direction, the gains are scaled so that grey keeps its luminance.
        QVERIFY(std::abs(luma(g) - 1.0) < 1e-6);
    }

    void gainsKeepGreyLuminance_data()
    {
        QTest::addColumn<double>("asShotT");
        QTest::addColumn<double>("asShotTint");
        QTest::addColumn<double>("t");
        QTest::addColumn<double>("tint");
        QTest::newRow("tungsten to daylight") << 2850.0 << 0.0 << 6500.0 << 0.0;
        QTest::newRow("shade with tint") << 7500.0 << 10.0 << 3000.0 << -40.0;
        QTest::newRow("extreme cold target") << 5500.0 << 0.0 << 50000.0 << 150.0;
        QTest::newRow("extreme warm target") << 5500.0 << 0.0 << 2000.0 << -150.0;
        // 0 K is clamped like any temperature below the table, so the gains must still be finite
        // and normalised.
        QTest::newRow("zero temperature target") << 5500.0 << 0.0 << 0.0 << 0.0;
    }
    void gainsKeepGreyLuminance()
    {
        QFETCH(double, asShotT);
        QFETCH(double, asShotTint);
        QFETCH(double, t);
        QFETCH(double, tint);
        const WbGains g = whiteBalanceGains(asShotT, asShotTint, t, tint);
        QVERIFY(!g.identity);
        // Checked before the luminance so that a division by a vanishing channel is reported as
        // such.
        QVERIFY(std::isfinite(g.r) && std::isfinite(g.g) && std::isfinite(g.b));
        QVERIFY(std::abs(luma(g) - 1.0) < 1e-6);
        // The floor keeps every channel within 50 times the strongest gain's
        // reciprocal: no gain exceeds 50 times the smallest.
        const float smallest = std::min({g.r, g.g, g.b});
        // The factor 1.0001 allows for rounding to float. With a smallest gain of 0.1, for
        // example, the largest may be 5.
        QVERIFY(std::max({g.r, g.g, g.b}) <= 50.0f * smallest * 1.0001f);
    }

    void equalPairsAreIdentity()
    {
        const WbGains g = whiteBalanceGains(4321.0, 7.0, 4321.0, 7.0);
        QVERIFY(g.identity);
        QCOMPARE(g.r, 1.0f);
        pk::image::ImageBuffer image(4, 3);
        image.data()[5] = 0.7f;
        // The copy is made after the write through data(), because writing afterwards would detach
        // the image and the address check below would fail for that reason alone.
        const pk::image::ImageBuffer shared = image;
        applyWhiteBalance(image, g, nullptr);
        QCOMPARE(image.constData(), shared.constData()); // not even detached
        QCOMPARE(image.constData()[5], 0.7f);
    }

    void notANumberSettings()
    {
        // A NaN temperature counts as a difference and lands on the 1 K clamp:
        // the reddest light rendered neutral, so a much cooler picture.
        const WbGains cold = whiteBalanceGains(5500.0, 0.0, double(NAN), 0.0);
        QVERIFY(!cold.identity);
        QVERIFY(cold.b > cold.r);
        // A NaN tint would turn every pixel into NaN; it changes nothing.
        const WbGains tint = whiteBalanceGains(5500.0, 0.0, 5000.0, double(NAN));
        QVERIFY(tint.identity);
    }

    void applyMultipliesUnclamped()
    {
        // The 140 pixels are spread over 70 short rows, so the loop below covers many rows and not
        // just one long one.
        pk::image::ImageBuffer image(2, 70);
        float *px = image.data();
        for (int i = 0; i < 140; ++i) {
            px[3 * i] = 2.0f;
            px[3 * i + 1] = -0.5f;
            px[3 * i + 2] = 0.25f;
        }
        // The products are 3.0, -0.25 and 1.0: a value above 1 and a negative one must both come
        // through without clamping. The flag is false because these gains are to be applied.
        applyWhiteBalance(image, WbGains{1.5f, 0.5f, 4.0f, false}, nullptr);
        for (int i = 0; i < 140; ++i) {
            QCOMPARE(image.constData()[3 * i], 3.0f);
            QCOMPARE(image.constData()[3 * i + 1], -0.25f);
            QCOMPARE(image.constData()[3 * i + 2], 1.0f);
        }
    }

    void estimateNeutralisesTheColour_data()
    {
        QTest::addColumn<double>("r");
        QTest::addColumn<double>("g");
        QTest::addColumn<double>("b");
        QTest::addColumn<double>("refT");
        QTest::addColumn<double>("refTint");
        QTest::newRow("warm cast at 5500 K") << 0.6 << 0.5 << 0.35 << 5500.0 << 0.0;
        QTest::newRow("cool cast at 5500 K") << 0.35 << 0.45 << 0.6 << 5500.0 << 0.0;
        QTest::newRow("green cast at 4000 K") << 0.4 << 0.5 << 0.4 << 4000.0 << 10.0;
    }
    void estimateNeutralisesTheColour()
    {
        QFETCH(double, r);
        QFETCH(double, g);
        QFETCH(double, b);
        QFETCH(double, refT);
        QFETCH(double, refTint);
        const pk::develop::WhiteBalanceValue wb = estimateWhiteBalance(r, g, b, refT, refTint);
        // The estimate is fed back with the same reference pair; a temperature and tint mean
        // nothing for the gains without the pair they are measured against.
        const WbGains gains = whiteBalanceGains(refT, refTint, wb.temperature, wb.tint);
        const double outR = r * gains.r;
        const double outG = g * gains.g;
        const double outB = b * gains.b;
        // Only the ratios to green are tested, within 1 percent, because the estimate makes the
        // colour neutral and says nothing about its brightness.
        QVERIFY2(std::abs(outR / outG - 1.0) < 0.01 && std::abs(outB / outG - 1.0) < 0.01,
                 qPrintable(QStringLiteral("%1 %2 %3").arg(outR).arg(outG).arg(outB)));
    }

    void estimateSpecialColours_data()
    {
        QTest::addColumn<double>("r");
        QTest::addColumn<double>("g");
        QTest::addColumn<double>("b");
        QTest::addColumn<QString>("expect");
        QTest::newRow("grey returns the reference") << 0.3 << 0.3 << 0.3 << "reference";
        // Black and negative input have no colour of their own. Once the channels are raised to a
        // common floor they are equal and count as grey.
        QTest::newRow("black returns the reference") << 0.0 << 0.0 << 0.0 << "reference";
        QTest::newRow("negative channels are floored") << -1.0 << -1.0 << -1.0 << "reference";
        QTest::newRow("reddish is below 5500 K") << 0.8 << 0.5 << 0.4 << "colder";
        QTest::newRow("pure blue is clamped") << 0.0 << 0.0 << 1.0 << "clamped";
        QTest::newRow("pure green is clamped") << 0.0 << 1.0 << 0.0 << "clamped";
    }
    void estimateSpecialColours()
    {
        QFETCH(double, r);
        QFETCH(double, g);
        QFETCH(double, b);
        QFETCH(QString, expect);
        const pk::develop::WhiteBalanceValue wb = estimateWhiteBalance(r, g, b, 5500.0, 0.0);
        if (expect == QLatin1String("reference")) {
            // Grey goes through the conversions and back, so the reference returns within 1 K
            // rather than exactly.
            QVERIFY2(std::abs(wb.temperature - 5500.0) < 1.0, qPrintable(QString::number(wb.temperature)));
            QVERIFY(std::abs(wb.tint) < 0.05);
        } else if (expect == QLatin1String("colder")) {
            // "colder" means a lower number of kelvins: a reddish colour is taken as the sign of a
            // warmer light.
            QVERIFY(wb.temperature < 5500.0);
        } else {
            QVERIFY(wb.temperature >= 2000.0 && wb.temperature <= 50000.0);
            QVERIFY(wb.tint >= -150.0 && wb.tint <= 150.0);
            // The limits are 2000 to 50000 K and -150 to 150. Pure primaries must end on at least
            // one of them, and exact comparison works because a clamped value is the limit itself.
            QVERIFY(wb.temperature == 2000.0 || wb.temperature == 50000.0 || std::abs(wb.tint) == 150.0);
        }
    }

    void localGains_data()
    {
        QTest::addColumn<double>("temperature");
        QTest::addColumn<double>("tint");
        QTest::addColumn<double>("sameTemperature");
        QTest::addColumn<double>("sameTint");
        QTest::newRow("zero is neutral") << 0.0 << 0.0 << 0.0 << 0.0;
        QTest::newRow("beyond 100 acts as 100") << 150.0 << -300.0 << 100.0 << -100.0;
        QTest::newRow("NaN counts as 0") << double(NAN) << 40.0 << 0.0 << 40.0;
    }
    void localGains()
    {
        QFETCH(double, temperature);
        QFETCH(double, tint);
        QFETCH(double, sameTemperature);
        QFETCH(double, sameTint);
        const auto g = localWhiteBalanceGains(temperature, tint);
        QCOMPARE(g, localWhiteBalanceGains(sameTemperature, sameTint));
        QVERIFY(std::abs(0.2126 * g[0] + 0.7152 * g[1] + 0.0722 * g[2] - 1.0) < 1e-6);
        if (sameTemperature == 0.0 && sameTint == 0.0)
            QCOMPARE(g, (std::array<float, 3>{1.0f, 1.0f, 1.0f}));
        // From here on the checks do not depend on the data row. A positive temperature raises red
        // and lowers blue, the same direction as a higher target temperature in the global gains.
        const auto warm = localWhiteBalanceGains(50.0, 0.0);
        QVERIFY(warm[0] > warm[1] && warm[1] > warm[2]);
        const auto magenta = localWhiteBalanceGains(0.0, 50.0);
        // Red and blue are compared exactly: the tint alone must move green against the two others
        // without separating them.
        QVERIFY(magenta[1] < magenta[0] && magenta[0] == magenta[2]);
    }
};

PK_TEST_CLASS(WhiteBalanceTest)
#include "tst_whitebalance.moc"
