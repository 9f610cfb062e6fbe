// The in-place cut of a working image. Each kept row moves to a place at or
// before its own, so rows move in order from the top. Rows move in waves:
// a wave takes as many rows as can land without reaching any source row of
// the same wave, and those rows are copied in parallel; the first waves are
// as tall as the rows cut off above and grow as the narrower rows gain on
// the wider ones.
#include "develop/pipeline/cutinplace.h"

#include "image/parallelrows.h"

#include <algorithm>
#include <cstring>

namespace pk::develop {

using pk::image::ImageBuffer;

bool cutInPlace(ImageBuffer &image, const QRect &rect)
{
    if (image.isNull() || rect.isEmpty() || !image.rect().contains(rect))
        return false;
    if (rect == image.rect())
        return true;
    ImageBuffer::Data *d = image.detach();
    const std::size_t oldStride = std::size_t(d->width) * 3;
    const std::size_t newStride = std::size_t(rect.width()) * 3;
    const std::size_t first = std::size_t(rect.y()) * oldStride + std::size_t(rect.x()) * 3;
    float *pixels = d->pixels.data();
    const int rows = rect.height();
    int done = 0;
    while (done < rows) {
        // Row y lands on [y * newStride, (y + 1) * newStride) and is read from
        // first + y * oldStride on: the wave [done, end) may copy in parallel
        // when its last landing place ends before its first source starts.
        const std::size_t firstSource = first + std::size_t(done) * oldStride;
        int end = int(std::min<std::size_t>(std::size_t(rows), firstSource / newStride));
        if (end <= done) {
            std::memmove(pixels + std::size_t(done) * newStride, pixels + firstSource, newStride * sizeof(float));
            ++done;
            continue;
        }
        const int start = done;
        pk::image::parallelForRows(end - start, [&](int begin, int stop) {
            for (int y = start + begin; y < start + stop; ++y)
                std::memcpy(pixels + std::size_t(y) * newStride, pixels + first + std::size_t(y) * oldStride,
                            newStride * sizeof(float));
        });
        done = end;
    }
    d->width = rect.width();
    d->height = rect.height();
    // Shrinking keeps the vector's block: nothing is allocated or copied.
    d->pixels.resize(std::size_t(rect.width()) * std::size_t(rect.height()) * 3);
    return true;
}

} // namespace pk::develop
