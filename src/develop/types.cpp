/*
 * Multiplies two row-major 3 x 3 matrices into a separate result, so neither argument is modified.
 */
#include "develop/types.h"

namespace pk::develop {

Matrix3 multiply3x3(const Matrix3 &a, const Matrix3 &b)
{
    Matrix3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i * 3 + j] = a[i * 3] * b[j] + a[i * 3 + 1] * b[3 + j] + a[i * 3 + 2] * b[6 + j];
    return r;
}

} // namespace pk::develop
