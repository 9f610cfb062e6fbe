// Small value types that the pipeline, the decoders and the services share.
// Depends on nothing but the standard library, so every layer may include it.
#pragma once

#include <array>

namespace pk::develop {

// A 3 x 3 matrix of doubles, row-major: m[row * 3 + column].
using Matrix3 = std::array<double, 9>;

// The product a * b: applying b and then a to a column vector.
Matrix3 multiply3x3(const Matrix3 &a, const Matrix3 &b);

// A white balance as a colour temperature in kelvin and a tint.
struct WhiteBalanceValue
{
    double temperature = 0.0;
    double tint = 0.0;
};

// What the pipeline needs to know about the decoded source: whether it came
// from a raw file, its as-shot white balance (the reference of the white
// balance gains) and the decode scale (decoded width / full-resolution width).
struct SourceFacts
{
    bool raw = false;
    double asShotTemperature = 5500.0;
    double asShotTint = 0.0;
    double scale = 1.0;
};

} // namespace pk::develop
