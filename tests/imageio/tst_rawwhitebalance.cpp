// As-shot white balance of raw files: the locus search, the matrix inverse,
// and the camera neutral of real DNG files unpacked by LibRaw.
#include "dngwriter.h"
#include "imageio/rawwhitebalance.h"
#include "testmain.h"

#include <QTest>

#include <libraw/libraw.h>

#include <cmath>
#include <memory>

using pk::develop::Matrix3;
using namespace pk::imageio::detail;

namespace {

// Both matrices are row-major: entries 3r to 3r + 2 turn XYZ into camera channel r, the order that
// neutralOf reads and nonDngUsesCameraMatrix copies. dngDualIlluminant relies on the two differing
// enough for the wrong one to shift the temperature clearly.
const std::array<double, 9> kMatrixD65{0.9, -0.2, -0.1, -0.3, 1.2, 0.1, 0.0, 0.1, 0.6};
const std::array<double, 9> kMatrixA{1.2, -0.4, -0.1, -0.2, 1.1, 0.1, 0.1, 0.0, 0.4};

// The camera's raw values of a neutral of chromaticity (x, y) under the
// XYZ-to-camera matrix m, largest value 1.
std::array<double, 3> neutralOf(const std::array<double, 9> &m, double x, double y)
{
    // XYZ is scaled to Y = 1, so y must not be 0. For D65 under kMatrixD65, (0.3127, 0.3290) gives
    // XYZ of about (0.950, 1, 1.089) and camera values of about (0.547, 1.024, 0.753); dividing by
    // the largest returns about (0.534, 1, 0.736).
    const double xyz[3] = {x / y, 1.0, (1.0 - x - y) / y};
    std::array<double, 3> n{};
    for (int r = 0; r < 3; ++r)
        n[size_t(r)] = m[size_t(r * 3)] * xyz[0] + m[size_t(r * 3 + 1)] * xyz[1] + m[size_t(r * 3 + 2)] * xyz[2];
    // The ratios between the channels carry the chromaticity, so dividing by a positive maximum
    // leaves it unchanged.
    const double top = std::max({n[0], n[1], n[2]});
    for (double &v : n)
        v /= top;
    return n;
}

// The member order matters: members are destroyed in reverse, so raw goes first, while the buffer
// it reads still exists. Moving the struct keeps the link too, because a moved QByteArray hands
// over its heap buffer and the address LibRaw holds stays the same.
struct Unpacked
{
    QByteArray bytes; // LibRaw reads from these; they outlive the object
    std::unique_ptr<LibRaw> raw;
};

Unpacked unpack(const pk::test::DngSpec &spec)
{
    // A failure at either step leaves raw null, which the tests check with QVERIFY(u.raw) before
    // using it. The || runs unpack() only after open_buffer() has succeeded.
    Unpacked u{pk::test::dngBytes(spec), std::make_unique<LibRaw>(0)};
    if (u.raw->open_buffer(u.bytes.data(), size_t(u.bytes.size())) != LIBRAW_SUCCESS
        || u.raw->unpack() != LIBRAW_SUCCESS)
        u.raw.reset();
    return u;
}

pk::test::DngSpec smallDng()
{
    pk::test::DngSpec spec;
    // LibRaw refuses images below 22 pixels a side.
    spec.width = 32;
    spec.height = 24;
    spec.fill([](int, int) { return std::array<double, 3>{0.3, 0.3, 0.3}; });
    return spec;
}

} // namespace

// The colour functions are checked on plain numbers first, then asShotWhiteBalance on small DNG
// files built in memory. Qt Test runs a slot once for each row that the slot of the same name plus
// _data adds.
class TestRawWhiteBalance : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cctFromXy_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("y");
        QTest::addColumn<double>("kelvin");
        QTest::addColumn<double>("tint");
        QTest::addColumn<double>("kelvinTolerance");
        // D65 and D50 lie off the Planckian locus, hence tints near 10, while standard light A
        // lies almost on it and gets a tint near 0.
        QTest::newRow("D65") << 0.3127 << 0.3290 << 6507.0 << 9.8 << 3.0;
        QTest::newRow("D50") << 0.3457 << 0.3585 << 4999.0 << 10.0 << 3.0;
        QTest::newRow("standard light A") << 0.4476 << 0.4074 << 2854.0 << -0.4 << 3.0;
        // Points this far from the locus get their tint clamped to 150 either way. The temperature
        // is skipped, since -1 fails the kelvin > 0 test, but it must still lie in the allowed
        // range.
        QTest::newRow("far below the locus") << 0.33 << 0.20 << -1.0 << -150.0 << 0.0;
        QTest::newRow("far above the locus") << 0.33 << 0.55 << -1.0 << 150.0 << 0.0;
        // Past either end of the temperature range the result stops at the limit, 25000 K or 1667
        // K.
        QTest::newRow("bluer than 25000 K") << 0.22 << 0.21 << 25000.0 << -1000.0 << 1.0;
        QTest::newRow("redder than 1667 K") << 0.62 << 0.37 << 1667.0 << -1000.0 << 1.0;
        // Input that cannot be converted gives the fallback of 5500 K and tint 0 instead of
        // passing NaN on.
        QTest::newRow("not finite") << qQNaN() << 0.3 << 5500.0 << 0.0 << 0.0;
        QTest::newRow("infinite") << 0.3 << qInf() << 5500.0 << 0.0 << 0.0;
        // The conversion to CIE 1960 u, v divides by -2x + 12y + 3, which is -3 + 0 + 3 = 0 here,
        // so finite input alone is not enough for a result.
        QTest::newRow("degenerate denominator") << 1.5 << 0.0 << 5500.0 << 0.0 << 0.0;
    }
    // kelvin -1 or tint -1000 mean "not checked".
    void cctFromXy()
    {
        QFETCH(double, x);
        QFETCH(double, y);
        QFETCH(double, kelvin);
        QFETCH(double, tint);
        QFETCH(double, kelvinTolerance);
        // The full qualification is needed: inside the class the slot cctFromXy() hides the
        // function that the using directive brings in. The call to invert3x3 below is qualified
        // for the same reason.
        const pk::develop::WhiteBalanceValue value = pk::imageio::detail::cctFromXy(x, y);
        // A NaN result fails here as well, because comparisons with NaN are false.
        QVERIFY(value.temperature >= 1667.0 && value.temperature <= 25000.0);
        QVERIFY(value.tint >= -150.0 && value.tint <= 150.0);
        if (kelvin > 0)
            QVERIFY2(std::fabs(value.temperature - kelvin) <= kelvinTolerance,
                     qPrintable(QString::number(value.temperature, 'f', 2)));
        if (tint > -1000)
            QVERIFY2(std::fabs(value.tint - tint) <= 0.15, qPrintable(QString::number(value.tint, 'f', 3)));
    }

    void locusDistanceIsZeroOnTheLocus()
    {
        // 10^6 / 200 = 5000 K: the locus point there is (u, v) at distance 0,
        // and any point off it is farther away.
        const double t = 5000.0;
        // These rational polynomials must agree with the locus that locusDistance uses, or the
        // distance below would not drop under 1e-20. At 5000 K they give about (0.2115, 0.3230).
        const double u = (0.860117757 + 1.54118254e-4 * t + 1.28641212e-7 * t * t)
            / (1.0 + 8.42420235e-4 * t + 7.08145163e-7 * t * t);
        const double v = (0.317398726 + 4.22806245e-5 * t + 4.20481691e-8 * t * t)
            / (1.0 - 2.89741816e-5 * t + 1.61456053e-7 * t * t);
        QVERIFY(locusDistance(200.0, u, v) < 1e-20);
        // The function returns the squared distance: a shift of 0.01 in u gives 0.01 * 0.01 =
        // 1e-4.
        QVERIFY(std::fabs(locusDistance(200.0, u + 0.01, v) - 1e-4) < 1e-12);
    }

    void invert3x3_data()
    {
        QTest::addColumn<Matrix3>("m");
        QTest::addColumn<bool>("invertible");
        QTest::newRow("camera matrix") << Matrix3{0.9, -0.2, -0.1, -0.3, 1.2, 0.1, 0.0, 0.1, 0.6} << true;
        // The determinant is 1 although the diagonal is all zeros, so elimination without row
        // swaps would divide by zero on it.
        QTest::newRow("permutation") << Matrix3{0, 1, 0, 0, 0, 1, 1, 0, 0} << true;
        QTest::newRow("singular, determinant 0") << Matrix3{1, 2, 3, 2, 4, 6, 1, 1, 1} << false;
        QTest::newRow("all zero") << Matrix3{} << false;
        // The determinant is 1e-15, not 0, so the inverse must be refused below some threshold and
        // not just at exactly zero.
        QTest::newRow("nearly singular") << Matrix3{1e-5, 0, 0, 0, 1e-5, 0, 0, 0, 1e-5} << false;
        QTest::newRow("not finite") << Matrix3{qInf(), 0, 0, 0, 1, 0, 0, 0, 1} << false;
    }
    void invert3x3()
    {
        QFETCH(Matrix3, m);
        QFETCH(bool, invertible);
        // A refused inverse must leave the output untouched, which the sentinel makes visible.
        const Matrix3 sentinel{7, 7, 7, 7, 7, 7, 7, 7, 7};
        Matrix3 inverse = sentinel;
        QCOMPARE(pk::imageio::detail::invert3x3(m, &inverse), invertible);
        if (!invertible) {
            QCOMPARE(inverse, sentinel);
            return;
        }
        const Matrix3 product = pk::develop::multiply3x3(m, inverse);
        // In row-major order the diagonal has indices 0, 4 and 8, the multiples of 4, where the
        // identity matrix holds 1.
        for (int i = 0; i < 9; ++i)
            QVERIFY(std::fabs(product[size_t(i)] - (i % 4 == 0 ? 1.0 : 0.0)) < 1e-12);
    }

    // The camera neutral of a D65 grey under the D65 matrix. With illuminants
    // A and D65 the interpolation settles on the D65 matrix; with two D65
    // illuminants there is nothing to interpolate and the first matrix (the
    // one for A) is used as it stands, which gives a different answer.
    void dngDualIlluminant_data()
    {
        QTest::addColumn<int>("illuminant1");
        QTest::addColumn<int>("illuminant2");
        QTest::addColumn<bool>("d65MatrixFirst");
        QTest::addColumn<bool>("nearD65");
        // Code 17 is standard light A and 21 is D65. The first two rows swap illuminants and
        // matrices together, so the order in the file must not change the answer.
        QTest::newRow("A then D65 interpolate") << 17 << 21 << false << true;
        QTest::newRow("D65 then A interpolate") << 21 << 17 << true << true;
        QTest::newRow("both D65 use the first matrix") << 21 << 21 << false << false;
    }
    void dngDualIlluminant()
    {
        QFETCH(int, illuminant1);
        QFETCH(int, illuminant2);
        QFETCH(bool, d65MatrixFirst);
        QFETCH(bool, nearD65);
        pk::test::DngSpec spec = smallDng();
        spec.colorMatrix1 = d65MatrixFirst ? kMatrixD65 : kMatrixA;
        spec.colorMatrix2 = d65MatrixFirst ? kMatrixA : kMatrixD65;
        spec.illuminant1 = illuminant1;
        spec.illuminant2 = illuminant2;
        spec.asShotNeutral = neutralOf(kMatrixD65, 0.3127, 0.3290);
        const Unpacked u = unpack(spec);
        QVERIFY(u.raw);
        // Starting at -1 makes an output that was not written fail in both branches below.
        double kelvin = -1, tint = -1;
        asShotWhiteBalance(*u.raw, &kelvin, &tint);
        if (nearD65) {
            QVERIFY2(std::fabs(kelvin - 6507) < 8, qPrintable(QString::number(kelvin)));
            QVERIFY2(std::fabs(tint - 9.8) < 0.5, qPrintable(QString::number(tint)));
        } else {
            QVERIFY2(kelvin > 0 && std::fabs(kelvin - 6507) > 200, qPrintable(QString::number(kelvin)));
        }
    }

    // A warm neutral (standard light A) under the A matrix: the interpolation
    // clamps to the A matrix and lands on about 2854 K.
    void dngWarmNeutral()
    {
        // The illuminants stay at the DngSpec defaults, so putting the A matrix first depends on
        // those defaults.
        pk::test::DngSpec spec = smallDng();
        spec.colorMatrix1 = kMatrixA;
        spec.colorMatrix2 = kMatrixD65;
        spec.asShotNeutral = neutralOf(kMatrixA, 0.4476, 0.4074);
        const Unpacked u = unpack(spec);
        QVERIFY(u.raw);
        double kelvin = -1, tint = -1;
        asShotWhiteBalance(*u.raw, &kelvin, &tint);
        QVERIFY2(std::fabs(kelvin - 2854) < 8, qPrintable(QString::number(kelvin)));
    }

    void nothingWrittenWithoutUsableMultipliers_data()
    {
        QTest::addColumn<int>("zeroChannel");
        QTest::addColumn<bool>("mono");
        QTest::newRow("monochrome camera") << -1 << true;
        QTest::newRow("zero red multiplier") << 0 << false;
        QTest::newRow("zero green multiplier") << 1 << false;
        QTest::newRow("negative blue multiplier") << 2 << false;
    }
    void nothingWrittenWithoutUsableMultipliers()
    {
        QFETCH(int, zeroChannel);
        QFETCH(bool, mono);
        pk::test::DngSpec spec = smallDng();
        if (mono) {
            spec.layout = pk::test::DngSpec::Layout::Mono;
            spec.fill([](int, int) { return std::array<double, 3>{0.3, 0.3, 0.3}; });
        }
        const Unpacked u = unpack(spec);
        QVERIFY(u.raw);
        // The multipliers are overwritten after unpacking, so the DNG itself stays ordinary. The
        // monochrome row instead confirms that LibRaw reports a single colour, so that it really
        // tests that case.
        if (zeroChannel >= 0)
            u.raw->imgdata.color.cam_mul[zeroChannel] = zeroChannel == 2 ? -1.0f : 0.0f;
        else
            QCOMPARE(u.raw->imgdata.idata.colors, 1);
        // Plausible values go in and must come out unchanged, so a caller can preset its own
        // defaults.
        double kelvin = 5500, tint = 0;
        asShotWhiteBalance(*u.raw, &kelvin, &tint);
        QCOMPARE(kelvin, 5500.0);
        QCOMPARE(tint, 0.0);
    }

    // Files that are not DNG carry one XYZ-to-camera matrix in cam_xyz.
    void nonDngUsesCameraMatrix()
    {
        pk::test::DngSpec spec = smallDng();
        spec.asShotNeutral = neutralOf(kMatrixD65, 0.3457, 0.3585);
        const Unpacked u = unpack(spec);
        QVERIFY(u.raw);
        // Clearing the version after unpacking makes the DNG count as another raw format, while
        // its as-shot neutral stays in place. cam_xyz has one row per camera channel, matching the
        // row-major constant.
        u.raw->imgdata.idata.dng_version = 0;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                u.raw->imgdata.color.cam_xyz[r][c] = float(kMatrixD65[size_t(r * 3 + c)]);
        double kelvin = -1, tint = -1;
        asShotWhiteBalance(*u.raw, &kelvin, &tint);
        QVERIFY2(std::fabs(kelvin - 4999) < 8, qPrintable(QString::number(kelvin)));
        QVERIFY2(std::fabs(tint - 10.0) < 0.5, qPrintable(QString::number(tint)));
    }
};

PK_TEST_CLASS(TestRawWhiteBalance)
#include "tst_rawwhitebalance.moc"
