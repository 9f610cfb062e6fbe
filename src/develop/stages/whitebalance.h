// White balance: the black-body locus, conversions between temperature/tint
// and chromaticity, the Bradford gains of the white-balance stage, the inverse
// estimate used by the automatic white balance and picker, and the simple
// gains of local adjustments.
#pragma once

#include "develop/stages/plane.h"
#include "develop/types.h"
#include "image/cancelflag.h"

#include <array>
#include <utility>

namespace pk::image {
class ImageBuffer;
}

namespace pk::develop::stages {

// Channel gains of one white balance. The default changes nothing and tells
// the stage to skip the image.
struct WbGains
{
    float r = 1.0f;
    float g = 1.0f;
    float b = 1.0f;
    bool identity = true;
};

// CIE 1960 (u, v) of the black body for every whole mired 10..600, indexed
// directly by mired (entries below 10 are unused). Built once, thread-safe.
struct PlanckianLocus
{
    std::array<double, 601> u{};
    std::array<double, 601> v{};
};
const PlanckianLocus &planckianLocusTable();

// CIE 1960 (u, v) of a black body at temperature kelvin, by spectral
// integration over 360..830 nm.
std::pair<double, double> planckianUv(double temperature);

// CIE 1931 (x, y) of the white named by temperature and tint. Temperatures
// are limited to the locus (100,000 K .. 1666.67 K); 0 and below count as 1 K.
std::pair<double, double> xyFromTemperatureTint(double temperature, double tint);

// The temperature and tint of the nearest point of the locus to (x, y);
// the tint is the signed distance from the locus (positive towards green).
std::pair<double, double> temperatureTintFromXy(double x, double y);

// The Bradford chromatic adaptation from sourceWhite to destinationWhite
// (both XYZ), row-major.
Matrix3 bradfordAdaptation(const std::array<double, 3> &sourceWhite,
                           const std::array<double, 3> &destinationWhite);

// Gains that turn an image delivered at the as-shot white balance into one
// rendered at (temperature, tint). Identity when both pairs are equal. The
// gains keep the luminance of grey. Gains that cannot be formed (a tint that
// is not a number) fall back to the identity.
WbGains whiteBalanceGains(double asShotTemperature, double asShotTint, double temperature,
                          double tint);

// Multiplies every pixel by the gains, in place; nothing is clamped. Identity
// gains leave the image untouched (not even detached).
void applyWhiteBalance(pk::image::ImageBuffer &image, const WbGains &gains,
                       pk::image::CancelFlag cancel);

// applyWhiteBalance as a row pass (see runRowPasses), with the same bits;
// empty for identity gains.
PixelRowPass whiteBalanceRowPass(const WbGains &gains);

// The temperature and tint that render the linear colour (r, g, b), measured
// in an image delivered at the reference pair, as neutral; clamped to
// 2000..50000 K and -150..150. The reference pair when no estimate can be made.
WhiteBalanceValue estimateWhiteBalance(double r, double g, double b, double referenceTemperature,
                                       double referenceTint);

// Gains of a local adjustment's temperature and tint amounts (-100..100):
// warmer for positive temperature, more magenta for positive tint, grey keeps
// its luminance. Amounts that are not numbers count as 0.
std::array<float, 3> localWhiteBalanceGains(double temperatureAmount, double tintAmount);

} // namespace pk::develop::stages
