// The white-balance colour science. Gains are computed once per render in
// double precision; the stage itself is three multiplications a pixel.
#include "develop/stages/whitebalance.h"

#include "develop/settings/settingvalues.h"
#include "develop/stages/plane.h"
#include "image/imagebuffer.h"

#include <algorithm>
#include <cmath>

namespace pk::develop::stages {

namespace {

using Vector3 = std::array<double, 3>;

// D65 with the Y the rest of the white-balance maths was tuned with.
constexpr Vector3 kD65{0.95047, 1.0000001, 1.08883};
// Row-major, XYZ to cone-like responses. Each row sums to about 1, so XYZ (1, 1, 1) stays near (1,
// 1, 1).
constexpr Matrix3 kBradford{0.8951, 0.2664, -0.1614, -0.7502, 1.7135, 0.0367,
                            0.0389, -0.0685, 1.0296};
// Inverse of kBradford, rounded to seven decimals; the two must be changed together, or adapting a
// white to itself would no longer give nearly the unit matrix.
constexpr Matrix3 kBradfordInverse{0.9869929, -0.1470543, 0.1599627, 0.4323053, 0.5183603,
                                   0.0492912, -0.0085287, 0.0400428, 0.9684867};
constexpr Matrix3 kXyzToSrgb{3.2404542, -1.5371385, -0.4985314, -0.969266, 1.8760108,
                             0.041556,  0.0556434,  -0.2040259, 1.0572252};
constexpr Matrix3 kSrgbToXyz{0.4124564, 0.3575761, 0.1804375, 0.2126729, 0.7151522,
                             0.072175,  0.0193339, 0.119192,  0.9503041};
// Tint units per unit of CIE 1960 distance: a tint of 150 lies 0.05 off the locus. Both
// conversions use it, which keeps them inverse to each other.
constexpr double kTintScale = 3000.0;
// Estimates are kept inside the ranges the settings accept.
constexpr const SettingKey<DevelopSettings> &kTemperatureRow =
    keyRow(globalKeys, &DevelopSettings::temperature);
constexpr const SettingKey<DevelopSettings> &kTintRow = keyRow(globalKeys, &DevelopSettings::tint);
// The three weights sum to 1, so dividing gains by their weighted sum leaves the luminance of grey
// unchanged.
constexpr double kLumaR = 0.2126;
constexpr double kLumaG = 0.7152;
constexpr double kLumaB = 0.0722;

Vector3 mul(const Matrix3 &m, const Vector3 &v)
{
    return {m[0] * v[0] + m[1] * v[1] + m[2] * v[2], m[3] * v[0] + m[4] * v[1] + m[5] * v[2],
            m[6] * v[0] + m[7] * v[1] + m[8] * v[2]};
}

// XYZ of the white with chromaticity (x, y), Y = 1; y is floored so that a
// degenerate chromaticity stays finite.
Vector3 whiteXyz(double x, double y)
{
    // For (0.3127, 0.3290) this gives about (0.950, 1, 1.089).
    const double yy = std::max(1e-6, y);
    return {x / yy, 1.0, (1.0 - x - yy) / yy};
}

// Two-sided Gaussian of the colour-matching fits.
double lobe(double lambda, double mu, double sigmaBelow, double sigmaAbove)
{
    // At lambda == mu both widths give t = 0, so the two halves meet at the peak value 1 without a
    // jump.
    const double t = (lambda - mu) / (lambda < mu ? sigmaBelow : sigmaAbove);
    return std::exp(-0.5 * t * t);
}

} // namespace

// Sums radiance times the fitted matching curves at 95 wavelengths, 5 nm apart. The step width and
// any constant factor of the radiance cancel in the final ratios, so neither is applied. The
// temperature must be above 0: at 0 every radiance is 0 and the result is 0 / 0.
std::pair<double, double> planckianUv(double temperature)
{
    double X = 0.0;
    double Y = 0.0;
    double Z = 0.0;
    for (int lambda = 360; lambda <= 830; lambda += 5) {
        const double l = double(lambda);
        const double lm = l * 1e-9;
        const double radiance = 1e-30 / ((std::exp(0.014388 / (lm * temperature)) - 1.0) * std::pow(lm, 5));
        const double xBar = 1.056 * lobe(l, 599.8, 37.9, 31.0) + 0.362 * lobe(l, 442.0, 16.0, 26.7)
                            - 0.065 * lobe(l, 501.1, 20.4, 26.2);
        const double yBar = 0.821 * lobe(l, 568.8, 46.9, 40.5) + 0.286 * lobe(l, 530.9, 16.3, 31.1);
        const double zBar = 1.217 * lobe(l, 437.0, 11.8, 36.0) + 0.681 * lobe(l, 459.0, 26.0, 13.8);
        X += xBar * radiance;
        Y += yBar * radiance;
        Z += zBar * radiance;
    }
    // X = Y = Z gives d = 19X and (u, v) = (0.2105, 0.3158).
    const double d = X + 15.0 * Y + 3.0 * Z;
    return {4.0 * X / d, 6.0 * Y / d};
}

// The static local runs its 591 integrations on the first call; threads arriving meanwhile wait
// for it, and later calls only read.
const PlanckianLocus &planckianLocusTable()
{
    static const PlanckianLocus table = [] {
        PlanckianLocus t;
        // 600 is included because readers interpolate from entry i to i + 1 with i up to 599.
        for (int mired = 10; mired <= 600; ++mired) {
            const auto [u, v] = planckianUv(1'000'000.0 / mired);
            t.u[std::size_t(mired)] = u;
            t.v[std::size_t(mired)] = v;
        }
        return t;
    }();
    return table;
}

// Interpolates the locus linearly in mireds, then steps off it at right angles by the tint. A tint
// that is not a number passes through to both results; whiteBalanceGains catches it at its end.
std::pair<double, double> xyFromTemperatureTint(double temperature, double tint)
{
    const PlanckianLocus &locus = planckianLocusTable();
    // std::max(1.0, NaN) is 1.0: a temperature that is not a number lands on
    // the same clamp as 0 K.
    const double m = std::clamp(1'000'000.0 / std::max(1.0, temperature), 10.0, 599.999999999);
    // The upper clamp just below 600 keeps i at 599 or less, so i + 1 stays inside the table. 1000
    // K is clamped from 1000 mired and uses i = 599; 5000 K gives i = 200 and f = 0.
    const int i = int(std::floor(m));
    const double f = m - i;
    const double du = locus.u[std::size_t(i + 1)] - locus.u[std::size_t(i)];
    const double dv = locus.v[std::size_t(i + 1)] - locus.v[std::size_t(i)];
    const double len = std::hypot(du, dv);
    const double s = tint / kTintScale;
    // (-dv, du) / len is the unit normal of the segment, so s is a true distance in (u, v).
    // temperatureTintFromXy measures its offset with the same sign.
    const double u = locus.u[std::size_t(i)] + f * du - (dv / len) * s;
    const double v = locus.v[std::size_t(i)] + f * dv + (du / len) * s;
    // Back from CIE 1960 to 1931: (0.2105, 0.3158) gives d = 1.8947 and (0.3333, 0.3333).
    const double d = 2.0 * u - 8.0 * v + 4.0;
    return {3.0 * u / d, 2.0 * v / d};
}

// Projects the point onto each of the 590 table segments and keeps the closest. If x or y is not a
// number no distance compares as smaller, and the starting values come back: about 5500 K and tint
// 0.
std::pair<double, double> temperatureTintFromXy(double x, double y)
{
    const PlanckianLocus &locus = planckianLocusTable();
    const double d = -2.0 * x + 12.0 * y + 3.0;
    const double u = 4.0 * x / d;
    const double v = 6.0 * y / d;
    double best = 1e30;
    double mired = 181.8;
    double offset = 0.0;
    for (int k = 10; k < 600; ++k) {
        const double uk = locus.u[std::size_t(k)];
        const double vk = locus.v[std::size_t(k)];
        const double du = locus.u[std::size_t(k + 1)] - uk;
        const double dv = locus.v[std::size_t(k + 1)] - vk;
        // Clamping t keeps the foot on the segment; past either end of the locus the nearest point
        // is the end itself.
        const double t = std::clamp(((u - uk) * du + (v - vk) * dv) / (du * du + dv * dv), 0.0, 1.0);
        const double ru = u - (uk + t * du);
        const double rv = v - (vk + t * dv);
        const double dist = ru * ru + rv * rv;
        if (dist < best) {
            best = dist;
            mired = k + t;
            // The cross product with the segment direction gives the signed distance across it.
            // Putting the offset (-dv, du) / len * s from xyFromTemperatureTint into it returns s.
            offset = (rv * du - ru * dv) / std::sqrt(du * du + dv * dv);
        }
    }
    return {1'000'000.0 / mired, kTintScale * offset};
}

// Scales the three cone responses separately so that sourceWhite lands on destinationWhite, up to
// the rounding of the constants. The source's cone responses must not be 0, since they are
// divisors.
Matrix3 bradfordAdaptation(const std::array<double, 3> &sourceWhite,
                           const std::array<double, 3> &destinationWhite)
{
    const Vector3 s = mul(kBradford, sourceWhite);
    const Vector3 d = mul(kBradford, destinationWhite);
    const Matrix3 diag{d[0] / s[0], 0.0, 0.0, 0.0, d[1] / s[1], 0.0, 0.0, 0.0, d[2] / s[2]};
    return multiply3x3(kBradfordInverse, multiply3x3(diag, kBradford));
}

// Finds the colour that the requested white has in an image already balanced for the as-shot
// white, and takes the reciprocals so that this colour becomes neutral. A higher temperature names
// a bluer white, so blue is turned down and the picture gets warmer.
WbGains whiteBalanceGains(double asShotTemperature, double asShotTint, double temperature,
                          double tint)
{
    WbGains gains;
    if (temperature == asShotTemperature && tint == asShotTint)
        return gains;
    const auto [x1, y1] = xyFromTemperatureTint(asShotTemperature, asShotTint);
    const auto [x2, y2] = xyFromTemperatureTint(temperature, tint);
    const Matrix3 adapt = bradfordAdaptation(whiteXyz(x1, y1), kD65);
    const Vector3 rgb = mul(kXyzToSrgb, mul(adapt, whiteXyz(x2, y2)));
    // A white outside sRGB can have a channel near or below 0. With (1.5, 0.9, -0.1) the floor is
    // 0.03, so blue gets 33.3 instead of a negative gain. No gain can exceed 50 times the
    // smallest.
    const double floor = 0.02 * std::max({rgb[0], rgb[1], rgb[2], 1e-6});
    const double gR = 1.0 / std::max(floor, rgb[0]);
    const double gG = 1.0 / std::max(floor, rgb[1]);
    const double gB = 1.0 / std::max(floor, rgb[2]);
    const double n = kLumaR * gR + kLumaG * gG + kLumaB * gB;
    const float r = float(gR / n);
    const float g = float(gG / n);
    const float b = float(gB / n);
    // A tint that is not a number poisons the whole chain; multiplying the
    // image by NaN would destroy it, so such a balance changes nothing.
    if (!std::isfinite(r) || !std::isfinite(g) || !std::isfinite(b))
        return gains;
    // The flag has to be cleared here: it defaults to true, and the stage would skip the image.
    return WbGains{r, g, b, false};
}

void applyWhiteBalance(pk::image::ImageBuffer &image, const WbGains &gains,
                       pk::image::CancelFlag cancel)
{
    // Tested before data() is called, so that a skipped image is not detached, and before the pass
    // is built, which would be empty for identity gains.
    if (gains.identity || image.isNull())
        return;
    float *base = image.data();
    const int width = image.width();
    const PixelRowPass pass = whiteBalanceRowPass(gains);
    // Rows are packed, three floats a pixel; widening to size_t before multiplying keeps large
    // images from overflowing int.
    forRows(image.height(), cancel, [&](int y) { pass(base + std::size_t(y) * std::size_t(width) * 3, width, y); });
}

PixelRowPass whiteBalanceRowPass(const WbGains &gains)
{
    if (gains.identity)
        return {};
    // The pass captures copies of the gains, so it may outlive the struct it was built from.
    const float gr = gains.r;
    const float gg = gains.g;
    const float gb = gains.b;
    return [gr, gg, gb](float *px, int width, int) {
        for (int x = 0; x < width; ++x) {
            px[3 * x] *= gr;
            px[3 * x + 1] *= gg;
            px[3 * x + 2] *= gb;
        }
    };
}

// Runs the gains' adaptation backwards, from D65 to the reference white, and looks up the
// temperature and tint of the result. Equal r, g and b therefore give back roughly the reference
// pair, as long as it lies within the setting ranges.
WhiteBalanceValue estimateWhiteBalance(double r, double g, double b, double referenceTemperature,
                                       double referenceTint)
{
    WhiteBalanceValue result{referenceTemperature, referenceTint};
    // The constant comes first in std::max, so a channel that is not a number also becomes 1e-6.
    const Vector3 colour{std::max(1e-6, r), std::max(1e-6, g), std::max(1e-6, b)};
    const auto [x0, y0] = xyFromTemperatureTint(referenceTemperature, referenceTint);
    const Matrix3 adapt = bradfordAdaptation(kD65, whiteXyz(x0, y0));
    const Vector3 xyz = mul(adapt, mul(kSrgbToXyz, colour));
    const double sum = xyz[0] + xyz[1] + xyz[2];
    // A sum that is not a number fails this test too, and the reference pair is kept.
    if (sum > 1e-9 && xyz[1] > 0.0) {
        const auto [temperature, tint] = temperatureTintFromXy(xyz[0] / sum, xyz[1] / sum);
        // The locus reaches from 1666.67 K to 100,000 K, further than the setting, so the estimate
        // still has to be limited.
        result.temperature = clampToRow(temperature, kTemperatureRow);
        result.tint = clampToRow(tint, kTintRow);
    }
    return result;
}

std::array<float, 3> localWhiteBalanceGains(double temperatureAmount, double tintAmount)
{
    const double c = 0.3 * unitAmount(temperatureAmount);
    const double s = unitAmount(tintAmount);
    // Tint moves red and blue together against green: with s = 1 and c = 0 the channels are 1.08,
    // 0.82 and 1.08 before normalising.
    const double k = 1.0 + 0.08 * s;
    const double r = (1.0 + c) * k;
    const double g = 1.0 - 0.18 * s;
    const double b = (1.0 - c) * k;
    // With c = 0.3 and s = 0 the channels 1.3, 1 and 0.7 give n = 1.0421 and gains of about 1.247,
    // 0.960 and 0.672.
    const double n = kLumaR * r + kLumaG * g + kLumaB * b;
    return {float(r / n), float(g / n), float(b / n)};
}

} // namespace pk::develop::stages
