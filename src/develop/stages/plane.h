// The single-channel float plane that the develop stages blur, filter and
// reduce, and the row runner that every stage drives its pixel rows through.
#pragma once

#include "image/cancelflag.h"
#include "image/imagebuffer.h"
#include "image/parallelrows.h"
#include "image/pixelallocator.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <vector>

namespace pk::develop::stages {

// A width x height grid of floats, row-major (sample (x, y) at y * width + x).
// A plain value: copying copies the samples, moving takes them and leaves the
// source's values empty (its width and height stay). The plane is empty when
// values is empty; every filter treats an empty plane as a no-op.
struct Plane
{
    int width = 0;
    int height = 0;
    pk::image::FloatVector values;

    Plane() = default;
    // A plane of width x height samples all equal to fill; a non-positive side
    // leaves it with no samples.
    Plane(int w, int h, float fill = 0.0f)
        : width(w)
        , height(h)
        , values(w > 0 && h > 0 ? std::size_t(w) * std::size_t(h) : 0, fill)
    {
    }

    // A plane of width x height whose samples are left unset, for a plane
    // the caller fills completely before anything reads it. Its pages are
    // then first touched by the parallel pass that fills it, instead of by
    // one thread writing zeros that are overwritten at once.
    static Plane uninitialised(int w, int h)
    {
        Plane plane;
        plane.width = w;
        plane.height = h;
        if (w > 0 && h > 0)
            plane.values.resize(std::size_t(w) * std::size_t(h));
        return plane;
    }

    // A copy made by parallel rows: a full-size plane is too large for one
    // thread to copy (and fault in) while the others wait.
    Plane parallelCopy() const
    {
        Plane copy = uninitialised(width, height);
        if (copy.values.size() != values.size())
            return *this;
        const std::size_t w = std::size_t(width);
        const float *from = values.data();
        float *to = copy.values.data();
        pk::image::parallelForRows(height, [&](int begin, int end) {
            std::copy(from + std::size_t(begin) * w, from + std::size_t(end) * w, to + std::size_t(begin) * w);
        });
        return copy;
    }

    bool isEmpty() const { return values.empty(); }
    float *row(int y) { return values.data() + std::size_t(y) * std::size_t(width); }
    const float *row(int y) const { return values.data() + std::size_t(y) * std::size_t(width); }
};

// The plane when it holds exactly one sample per pixel of the image, else
// null. Stages index planes by the image's rows and columns, so a plane of
// any other size would be read out of bounds: it is ignored instead.
inline const Plane *matchingPlane(const Plane *plane, const pk::image::ImageBuffer &image)
{
    return plane && plane->width == image.width() && plane->height == image.height()
                   && plane->values.size() == std::size_t(image.pixelCount())
               ? plane
               : nullptr;
}

// A per-pixel stage made ready for one render: applies itself to one row of
// width interleaved RGB pixels in place, row y of the image. Each pixel's
// result depends on that pixel alone (and on planes the pass made from the
// stage's input beforehand), so passes of consecutive stages can be run row
// by row in one sweep (see runRowPasses) with the same result as one sweep
// per stage. An empty pass: the stage has nothing to do.
using PixelRowPass = std::function<void(float *px, int width, int y)>;

// Runs rowFunction(y) for every row 0..rows-1, spread over the thread pool.
// Each worker reads the cancel flag (null = never cancelled) before every row
// and abandons the rest of its range once it is set, so a cancelled call
// returns with some rows done and some untouched; callers discard the result.
template <typename RowFunction>
void forRows(int rows, pk::image::CancelFlag cancel, RowFunction &&rowFunction)
{
    const std::function<void(int, int)> range = [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            if (pk::image::isCancelled(cancel))
                return;
            rowFunction(y);
        }
    };
    pk::image::parallelForRows(rows, range);
}

// Runs the passes over every row of image, one after the other on each row
// while it is at hand, in one parallel sweep; empty passes are skipped. A
// cancelled call leaves some rows untouched; callers discard the result.
inline void runRowPasses(pk::image::ImageBuffer &image, const std::vector<PixelRowPass> &passes,
                         pk::image::CancelFlag cancel)
{
    if (image.isNull())
        return;
    std::vector<const PixelRowPass *> active;
    for (const PixelRowPass &pass : passes) {
        if (pass)
            active.push_back(&pass);
    }
    if (active.empty())
        return;
    float *pixels = image.data();
    const int width = image.width();
    forRows(image.height(), cancel, [&](int y) {
        float *row = pixels + std::size_t(y) * std::size_t(width) * 3;
        for (const PixelRowPass *pass : active)
            (*pass)(row, width, y);
    });
}

} // namespace pk::develop::stages
