// Area-averaging shrink of one part of an image. It runs the taps and the
// portable kernels of ImageBuffer::scaled's shrink in both directions, summed
// in the same order, only for the output pixels asked for, so the part equals
// the same pixels of the whole shrunk image bit for bit while reading only
// the source rows and columns under it.
#include "develop/pipeline/shrinkpart.h"

#include "image/areashrink.h"
#include "image/parallelrows.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace pk::develop {

using pk::image::ImageBuffer;

namespace {

using pk::image::detail::ShrinkTaps;

// The taps of outputs j0 .. j1 - 1 of a line of count inputs shrunk to n,
// the very taps of ImageBuffer::scaled's shrink.
ShrinkTaps partTaps(int count, int n, int j0, int j1)
{
    return pk::image::detail::shrinkTaps(count, double(count) / double(n), j0, j1);
}

// The input span [begin, end) that the taps read.
std::pair<int, int> tapSpan(const ShrinkTaps &taps)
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

    const ShrinkTaps across =
        partTaps(image.width(), size.width(), wanted.left(), wanted.x() + wanted.width());
    const ShrinkTaps down = partTaps(image.height(), size.height(), wanted.top(), wanted.y() + wanted.height());
    ImageBuffer result(wanted.width(), wanted.height());
    const std::ptrdiff_t inStride = std::ptrdiff_t(image.width()) * 3;
    const std::ptrdiff_t stride = std::ptrdiff_t(wanted.width()) * 3;
    const float *const in = image.constData();
    float *const out = result.data();
    // Each output row sums its input rows, each shrunk to the part's columns
    // in a row buffer of the worker, in increasing order, with the kernels
    // of the whole image's shrink.
    pk::image::parallelForRows(wanted.height(), [&](int begin, int end) {
        std::vector<double> acc(static_cast<std::size_t>(stride));
        std::vector<float> shrunk(static_cast<std::size_t>(stride));
        float *const h = shrunk.data();
        for (int j = begin; j < end; ++j) {
            const std::size_t js = std::size_t(j);
            std::fill(acc.begin(), acc.end(), 0.0);
            const double *w = down.weights.data() + down.offset[js];
            for (int k = 0; k < down.count[js]; ++k) {
                pk::image::detail::shrinkRowPortable(across, wanted.width(), image.width(),
                                                     in + std::ptrdiff_t(down.first[js] + k) * inStride, h);
                pk::image::detail::accumulateRowPortable(acc.data(), h, w[k], stride);
            }
            pk::image::detail::writeNormalised(acc.data(), down.sums[js], out + std::ptrdiff_t(j) * stride, stride);
        }
    });
    return result;
}

} // namespace pk::develop
