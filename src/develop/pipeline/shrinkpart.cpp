// Area-averaging shrink of one part of an image. The taps, the order of the
// sums and the arithmetic are those of ImageBuffer::scaled's shrink in both
// directions, computed only for the output pixels asked for, so the part
// equals the same pixels of the whole shrunk image bit for bit while reading
// only the source rows and columns under it.
#include "develop/pipeline/shrinkpart.h"

#include "image/parallelrows.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace pk::develop {

using pk::image::ImageBuffer;

namespace {

// The taps of outputs j0..j1 - 1 of a line of count inputs shrunk to n:
// output j covers [j * s, (j + 1) * s) of the input, and each input t weighs
// by its overlap with that span.
struct PartTaps
{
    std::vector<int> first;
    std::vector<int> count;
    std::vector<int> offset;
    std::vector<double> weights;
    std::vector<double> sums;
};

PartTaps partTaps(int count, int n, int j0, int j1)
{
    const double s = double(count) / double(n);
    PartTaps taps;
    const std::size_t outputs = std::size_t(std::max(0, j1 - j0));
    taps.first.resize(outputs);
    taps.count.resize(outputs);
    taps.offset.resize(outputs);
    taps.sums.resize(outputs);
    for (int j = j0; j < j1; ++j) {
        const std::size_t js = std::size_t(j - j0);
        const double start = j * s;
        const double end = (j + 1) * s;
        const int t0 = int(std::floor(start));
        const int t1 = std::min(count, int(std::ceil(end)));
        taps.first[js] = t0;
        taps.offset[js] = int(taps.weights.size());
        double sum = 0.0;
        for (int t = t0; t < t1; ++t) {
            const double w = std::min(end, double(t + 1)) - std::max(start, double(t));
            if (w > 0.0) {
                taps.weights.push_back(w);
                sum += w;
            } else {
                taps.weights.push_back(0.0);
            }
        }
        taps.count[js] = t1 - t0;
        taps.sums[js] = sum;
    }
    return taps;
}

// The input span [begin, end) that the taps read.
std::pair<int, int> tapSpan(const PartTaps &taps)
{
    int begin = 0;
    int end = 0;
    for (std::size_t j = 0; j < taps.first.size(); ++j) {
        if (taps.count[j] <= 0)
            continue;
        if (end <= begin) {
            begin = taps.first[j];
            end = taps.first[j] + taps.count[j];
        } else {
            begin = std::min(begin, taps.first[j]);
            end = std::max(end, taps.first[j] + taps.count[j]);
        }
    }
    return {begin, end};
}

// One source row shrunk to the part's columns.
void shrinkPartRow(const PartTaps &taps, const float *row, float *o)
{
    const std::size_t n = taps.first.size();
    for (std::size_t j = 0; j < n; ++j) {
        const float *v = row + std::ptrdiff_t(taps.first[j]) * 3;
        const double *w = taps.weights.data() + taps.offset[j];
        double r = 0.0, g = 0.0, b = 0.0;
        for (int k = 0; k < taps.count[j]; ++k, v += 3) {
            r += w[k] * v[0];
            g += w[k] * v[1];
            b += w[k] * v[2];
        }
        const double sum = taps.sums[j];
        o[j * 3 + 0] = sum > 0.0 ? float(r / sum) : 0.0f;
        o[j * 3 + 1] = sum > 0.0 ? float(g / sum) : 0.0f;
        o[j * 3 + 2] = sum > 0.0 ? float(b / sum) : 0.0f;
    }
}

// Whether image.scaled(size) shrinks in both directions, the case computed
// part by part here.
bool shrinksBoth(const QSize &source, const QSize &size)
{
    return size.width() >= 1 && size.height() >= 1 && size.width() < source.width()
        && size.height() < source.height();
}

} // namespace

QRect shrunkPartSource(const QSize &sourceSize, const QSize &size, const QRect &part)
{
    if (sourceSize.isEmpty() || size.width() < 1 || size.height() < 1)
        return QRect();
    const QRect wanted = part & QRect(QPoint(0, 0), size);
    if (wanted.isEmpty())
        return QRect();
    if (size == sourceSize)
        return wanted;
    if (!shrinksBoth(sourceSize, size))
        return QRect(QPoint(0, 0), sourceSize);
    const auto [left, right] =
        tapSpan(partTaps(sourceSize.width(), size.width(), wanted.left(), wanted.x() + wanted.width()));
    const auto [top, bottom] =
        tapSpan(partTaps(sourceSize.height(), size.height(), wanted.top(), wanted.y() + wanted.height()));
    if (right <= left || bottom <= top)
        return QRect();
    return QRect(left, top, right - left, bottom - top);
}

ImageBuffer shrunkPart(const ImageBuffer &image, const QSize &size, const QRect &part)
{
    if (image.isNull() || size.width() < 1 || size.height() < 1)
        return ImageBuffer();
    const QRect wanted = part & QRect(QPoint(0, 0), size);
    if (wanted.isEmpty())
        return ImageBuffer();
    if (size == image.size())
        return image.copy(wanted);
    if (!shrinksBoth(image.size(), size))
        return image.scaled(size.width(), size.height()).copy(wanted);

    const PartTaps across =
        partTaps(image.width(), size.width(), wanted.left(), wanted.x() + wanted.width());
    const PartTaps down = partTaps(image.height(), size.height(), wanted.top(), wanted.y() + wanted.height());
    ImageBuffer result(wanted.width(), wanted.height());
    const std::ptrdiff_t inStride = std::ptrdiff_t(image.width()) * 3;
    const std::ptrdiff_t stride = std::ptrdiff_t(wanted.width()) * 3;
    const float *const in = image.constData();
    float *const out = result.data();
    // Each output row sums its input rows, each shrunk to the part's columns
    // in a row buffer of the worker, in increasing order.
    pk::image::parallelForRows(wanted.height(), [&](int begin, int end) {
        std::vector<double> acc(static_cast<std::size_t>(stride));
        std::vector<float> shrunk(static_cast<std::size_t>(stride));
        float *const h = shrunk.data();
        for (int j = begin; j < end; ++j) {
            const std::size_t js = std::size_t(j);
            std::fill(acc.begin(), acc.end(), 0.0);
            const double *w = down.weights.data() + down.offset[js];
            for (int k = 0; k < down.count[js]; ++k) {
                shrinkPartRow(across, in + std::ptrdiff_t(down.first[js] + k) * inStride, h);
                const double weight = w[k];
                double *a = acc.data();
                for (std::ptrdiff_t i = 0; i < stride; ++i)
                    a[i] += weight * h[i];
            }
            float *o = out + std::ptrdiff_t(j) * stride;
            const double sum = down.sums[js];
            if (sum > 0.0) {
                for (std::ptrdiff_t i = 0; i < stride; ++i)
                    o[i] = float(acc[std::size_t(i)] / sum);
            } else {
                std::fill(o, o + stride, 0.0f);
            }
        }
    });
    return result;
}

} // namespace pk::develop
