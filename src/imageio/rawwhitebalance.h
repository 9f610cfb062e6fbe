// The as-shot white balance of a raw file as a colour temperature and tint:
// the camera's neutral through its colour matrices to a chromaticity, then
// the nearest point of the Planckian locus.
#pragma once

#include "develop/types.h"

class LibRaw;

namespace pk::imageio::detail {

// Reads colors, dng_version, cam_mul, dng_color and cam_xyz of an unpacked
// LibRaw object. Writes *temperature and *tint when the multipliers give a
// usable chromaticity (interpolating between the two calibration matrices of
// a DNG file); otherwise leaves both untouched.
void asShotWhiteBalance(const LibRaw &raw, double *temperature, double *tint);

// Temperature in kelvin (1667..25000) and tint (-150..150) of a CIE xy
// chromaticity; 5500 K and 0 when it is degenerate or not finite.
pk::develop::WhiteBalanceValue cctFromXy(double x, double y);

// Squared distance in CIE 1960 uv of the locus point at 10^6 / mired kelvin
// from (u, v).
double locusDistance(double mired, double u, double v);

// The inverse of a row-major 3 x 3 matrix. False, with *out untouched, when
// the determinant is not finite or its magnitude is below 1e-12.
bool invert3x3(const pk::develop::Matrix3 &m, pk::develop::Matrix3 *out);

} // namespace pk::imageio::detail
