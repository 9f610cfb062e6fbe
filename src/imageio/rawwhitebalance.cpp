// Camera multipliers to temperature and tint. All arithmetic is in double;
// the DNG dual-illuminant matrix is interpolated in inverse temperature, as
// the DNG colour model does, and re-evaluated at each estimate.
#include "imageio/rawwhitebalance.h"

#include <libraw/libraw.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace pk::imageio::detail {

using pk::develop::Matrix3;
using pk::develop::WhiteBalanceValue;

namespace {

// A rational fit in kelvin to the u coordinate of the Planckian locus in CIE 1960 uv. At 5000 K it
// is about 4.8467 / 22.9157 = 0.2115, and vLocus gives about 0.3230.
double uLocus(double t)
{
    return (0.860117757 + 1.54118254e-4 * t + 1.28641212e-7 * t * t)
        / (1.0 + 8.42420235e-4 * t + 7.08145163e-7 * t * t);
}

double vLocus(double t)
{
    return (0.317398726 + 4.22806245e-5 * t + 4.20481691e-8 * t * t)
        / (1.0 - 2.89741816e-5 * t + 1.61456053e-7 * t * t);
}

// The codes are EXIF LightSource values, for example 17 for standard light A and 21 for D65. An
// unknown code counts as 5500 K, so two unknown codes look equally warm and asShotWhiteBalance
// does not interpolate between them.
double illuminantKelvin(int code)
{
    switch (code) {
    case 2: case 14: return 4230;
    case 3: case 17: return 2856;
    case 10: return 6500;
    case 11: return 7500;
    case 12: return 6430;
    case 13: return 5000;
    case 15: return 3450;
    case 18: return 4874;
    case 19: return 6774;
    case 20: return 5503;
    case 21: return 6504;
    case 22: return 7504;
    case 23: return 5003;
    case 24: return 3200;
    default: return 5500;
    }
}

struct Xy
{
    double x;
    double y;
};

// The chromaticity of the camera neutral n under the XYZ-to-camera matrix a,
// when it is plausible.
std::optional<Xy> neutralChromaticity(const Matrix3 &a, const double n[3])
{
    Matrix3 inverse{};
    if (!invert3x3(a, &inverse))
        return std::nullopt;
    double xyz[3];
    for (int r = 0; r < 3; ++r)
        xyz[r] = inverse[r * 3] * n[0] + inverse[r * 3 + 1] * n[1] + inverse[r * 3 + 2] * n[2];
    const double s = xyz[0] + xyz[1] + xyz[2];
    // The comparisons are written negated so that a NaN sum or Y is rejected as well. The lower
    // bound also keeps the divisions below away from zero.
    if (!(s > 1e-9) || !(xyz[1] > 0))
        return std::nullopt;
    const double x = xyz[0] / s;
    const double y = xyz[1] / s;
    if (!(x > 0.05 && x < 0.75 && y > 0.05 && y < 0.85))
        return std::nullopt;
    return Xy{x, y};
}

// Drops the fourth camera row, which is enough because asShotWhiteBalance accepts three-colour
// cameras only.
Matrix3 firstThreeByThree(const float m[4][3])
{
    Matrix3 out{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out[size_t(r * 3 + c)] = double(m[r][c]);
    return out;
}

} // namespace

bool invert3x3(const Matrix3 &m, Matrix3 *out)
{
    // Copying all nine entries first lets m and *out be the same matrix.
    const double a = m[0], b = m[1], c = m[2];
    const double d = m[3], e = m[4], f = m[5];
    const double g = m[6], h = m[7], i = m[8];
    const double c00 = e * i - f * h;
    const double c01 = f * g - d * i;
    const double c02 = d * h - e * g;
    // Expansion along the first row. The same three cofactors, scaled by 1 / det, become the first
    // column of the inverse.
    const double det = a * c00 + b * c01 + c * c02;
    if (!std::isfinite(det) || std::fabs(det) < 1e-12)
        return false;
    const double k = 1.0 / det;
    *out = {c00 * k, (c * h - b * i) * k, (b * f - c * e) * k,
            c01 * k, (a * i - c * g) * k, (c * d - a * f) * k,
            c02 * k, (b * g - a * h) * k, (a * e - b * d) * k};
    return true;
}

double locusDistance(double mired, double u, double v)
{
    // Mired is a million divided by kelvin, so 200 mired is 5000 K. The result stays squared
    // because the search only compares distances.
    const double t = 1e6 / mired;
    const double du = uLocus(t) - u;
    const double dv = vLocus(t) - v;
    return du * du + dv * dv;
}

WhiteBalanceValue cctFromXy(double x, double y)
{
    WhiteBalanceValue result{5500.0, 0.0};
    // The shared denominator of the xy to CIE 1960 uv conversion. Zero, negative or NaN values
    // would give no usable u and v, so they return the default.
    const double d = 12.0 * y - 2.0 * x + 3.0;
    if (!std::isfinite(x) || !std::isfinite(y) || !(d > 1e-9))
        return result;
    const double u = 4.0 * x / d;
    const double v = 6.0 * y / d;

    // The search runs from 40 mired (25000 K) to 599.88 mired (1667 K), and 112 of these steps
    // span it exactly. Changing the range means changing the step, the count and both limits below
    // together.
    const double step = 4.9989287856714375;
    double best = 40.0;
    double bestDistance = locusDistance(best, u, v);
    // The coarse scan finds the neighbourhood of the global minimum, since the golden-section
    // search that follows only narrows one bracket.
    for (int k = 1; k <= 112; ++k) {
        const double m = 40.0 + k * step;
        const double f = locusDistance(m, u, v);
        if (f < bestDistance) {
            bestDistance = f;
            best = m;
        }
    }
    double lo = std::max(best - step, 40.0);
    double hi = std::min(best + step, 599.880023995201);
    const double phi = 0.6180339887498949;
    double x1 = hi - phi * (hi - lo);
    double x2 = lo + phi * (hi - lo);
    double f1 = locusDistance(x1, u, v);
    double f2 = locusDistance(x2, u, v);
    // Each pass keeps 0.618 of the bracket and reuses one of the two inner points, so it needs one
    // new distance. Sixty passes shrink a bracket of 10 mired to about 3e-12.
    for (int i = 0; i < 60; ++i) {
        if (f2 <= f1) {
            lo = x1;
            x1 = x2;
            f1 = f2;
            x2 = lo + phi * (hi - lo);
            f2 = locusDistance(x2, u, v);
        } else {
            hi = x2;
            x2 = x1;
            f2 = f1;
            x1 = hi - phi * (hi - lo);
            f1 = locusDistance(x1, u, v);
        }
    }
    const double t = 1e6 / ((lo + hi) / 2.0);
    const double du = uLocus(t) - u;
    const double dv = vLocus(t) - v;
    // Tint is 3000 times the uv distance from the locus: 0.01 gives 30, and the limit of 150 is
    // reached at 0.05. Points below the locus in v get a negative tint.
    double tint = 3000.0 * std::sqrt(du * du + dv * dv);
    if (v < vLocus(t))
        tint = -tint;
    result.temperature = std::clamp(t, 1667.0, 25000.0);
    result.tint = std::clamp(tint, -150.0, 150.0);
    return result;
}

void asShotWhiteBalance(const LibRaw &raw, double *temperature, double *tint)
{
    const libraw_data_t &data = raw.imgdata;
    const float *mul = data.color.cam_mul;
    if (data.idata.colors != 3 || !(mul[0] > 0) || !(mul[1] > 0) || !(mul[2] > 0))
        return;
    // The camera's response to neutral is the reciprocal of its multipliers: 2, 1, 1.6 give 0.5,
    // 1, 0.625. Their common scale cancels when the chromaticity is formed.
    const double n[3] = {1.0 / mul[0], 1.0 / mul[1], 1.0 / mul[2]};
    auto write = [&](const Xy &xy) {
        const WhiteBalanceValue value = cctFromXy(xy.x, xy.y);
        *temperature = value.temperature;
        *tint = value.tint;
    };

    if (data.idata.dng_version != 0) {
        Matrix3 a[2];
        double t[2];
        bool invertible[2];
        for (int i = 0; i < 2; ++i) {
            a[i] = firstThreeByThree(data.color.dng_color[i].colormatrix);
            t[i] = illuminantKelvin(data.color.dng_color[i].illuminant);
            Matrix3 unused{};
            invertible[i] = invert3x3(a[i], &unused);
        }
        // Temperatures closer than 1 K would make the denominator of the interpolation weight
        // vanish or nearly so.
        if (invertible[0] && invertible[1] && std::fabs(t[0] - t[1]) > 1) {
            const int hiIndex = t[0] > t[1] ? 0 : 1;
            const Matrix3 &aHi = a[hiIndex];
            const Matrix3 &aLo = a[1 - hiIndex];
            const double tHi = t[hiIndex];
            const double tLo = t[1 - hiIndex];
            double estimate = 5000.0;
            WhiteBalanceValue value{};
            bool complete = true;
            for (int pass = 0; pass < 8; ++pass) {
                // The weight of the warmer illuminant's matrix. With 6504 K and 2856 K, an
                // estimate of 5000 K gives about 0.235. The clamp stops extrapolation beyond
                // either calibration.
                const double u = std::clamp((1.0 / estimate - 1.0 / tHi) / (1.0 / tLo - 1.0 / tHi), 0.0, 1.0);
                Matrix3 mixed{};
                for (size_t k = 0; k < 9; ++k)
                    mixed[k] = (1.0 - u) * aHi[k] + u * aLo[k];
                const std::optional<Xy> xy = neutralChromaticity(mixed, n);
                // One implausible pass abandons the interpolation and leaves the outputs
                // untouched, so that each matrix can be tried alone below.
                if (!xy) {
                    complete = false;
                    break;
                }
                value = cctFromXy(xy->x, xy->y);
                estimate = value.temperature;
            }
            if (complete) {
                *temperature = value.temperature;
                *tint = value.tint;
                return;
            }
        }
        // The first matrix that gives a plausible chromaticity wins. A singular one is skipped
        // because neutralChromaticity returns nothing for it.
        for (int i = 0; i < 2; ++i) {
            if (const std::optional<Xy> xy = neutralChromaticity(a[i], n)) {
                write(*xy);
                return;
            }
        }
    }
    // Reached by files that are not DNG and by DNG files whose own matrices gave no result. If
    // this fails too, the caller's values stay.
    if (const std::optional<Xy> xy = neutralChromaticity(firstThreeByThree(data.color.cam_xyz), n))
        write(*xy);
}

} // namespace pk::imageio::detail
