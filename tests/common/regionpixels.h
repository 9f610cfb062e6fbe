// Checks of region renders against the whole: where a region, given in
// fractions of the output, lands in pixels, and how far two renders' 8-bit
// forms are apart.
#pragma once

#include <QImage>
#include <QRect>
#include <QRectF>
#include <QSize>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace pk::test {

// The region's pixels in an output of size out, rounded and clamped as the
// renderers place a region: inside the output and at least one pixel wide
// and high.
inline QRect regionPixels(const QRectF &r, const QSize &out)
{
    const auto edge = [](double v, int size, int lo, int hi) {
        return int(std::clamp(std::round(v * size), double(lo), double(hi)));
    };
    const int l = edge(r.left(), out.width(), 0, out.width() - 1);
    const int t = edge(r.top(), out.height(), 0, out.height() - 1);
    const int rr = edge(r.right(), out.width(), l + 1, out.width());
    const int b = edge(r.bottom(), out.height(), t + 1, out.height());
    return QRect(l, t, rr - l, b - t);
}

// The largest difference of any channel between the 8-bit RGB forms of two
// pictures; 256, more than any, when their sizes differ.
inline int largestCodeDifference(const QImage &a, const QImage &b)
{
    const QImage qa = a.convertToFormat(QImage::Format_RGB888);
    const QImage qb = b.convertToFormat(QImage::Format_RGB888);
    if (qa.size() != qb.size())
        return 256;
    int largest = 0;
    for (int y = 0; y < qa.height(); ++y) {
        const uchar *ra = qa.constScanLine(y);
        const uchar *rb = qb.constScanLine(y);
        for (int x = 0; x < qa.width() * 3; ++x)
            largest = std::max(largest, std::abs(int(ra[x]) - int(rb[x])));
    }
    return largest;
}

} // namespace pk::test
