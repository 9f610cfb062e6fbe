// Contrast between two colours as the web accessibility guidelines measure
// it: the ratio of their relative luminances, each plus 0.05, from 1 (the
// same) to 21 (black on white). Marks meant to be seen need 3 or more.
#pragma once

#include <QColor>

#include <algorithm>
#include <cmath>

namespace pk::test {

inline double relativeLuminance(const QColor &color)
{
    auto linear = [](int channel) {
        const double c = channel / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(color.red()) + 0.7152 * linear(color.green()) + 0.0722 * linear(color.blue());
}

inline double contrastRatio(const QColor &a, const QColor &b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace pk::test
