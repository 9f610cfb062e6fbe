// The in-place cut of a working image. Each kept row moves to a place at or
// before its own, so rows moved in order from the top never overwrite a row
// not yet read. Two ways make that parallel:
// - In order, when the rows cut off above leave a wide gap: chunks of rows
//   are taken in order by the threads of one parallel call, and a chunk
//   waits only for the rows whose sources its landing places cover, which
//   the gap keeps well behind it. (One join, where waves of rows that could
//   land together took a join each, ten or so a cut.)
// - Bands, when the gap is a few rows (the geometry's cut of a thin halo),
//   where rows in order would wait on each other: the rows are split into
//   one band a thread, each moved in order by its own thread. A band's first
//   rows land on the sources of the last rows of the band before it, so
//   those few rows are set aside first; two joins in all.
#include "develop/pipeline/cutinplace.h"

#include "image/parallelrows.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

namespace pk::develop {

using pk::image::ImageBuffer;

namespace {

// Where the rows of one cut come from and go to, in floats from the start
// of the block: row y lands on [y * newStride, (y + 1) * newStride) and is
// read from first + y * oldStride on.
struct CutLayout
{
    float *pixels = nullptr;
    std::size_t oldStride = 0;
    std::size_t newStride = 0;
    std::size_t first = 0;
    int rows = 0;

    float *target(int y) const { return pixels + std::size_t(y) * newStride; }
    const float *source(int y) const { return pixels + first + std::size_t(y) * oldStride; }
};

// The rows cut in chunks of consecutive rows taken in order by the threads
// of one parallel call; a chunk moves its rows in order once the rows its
// landing places would overwrite are done.
void cutInOrder(const CutLayout &cut, std::size_t gapRows)
{
    const int threads = pk::image::parallelThreads();
    const int chunkRows = int(std::clamp<std::size_t>(gapRows / 4, 1, std::size_t(std::max(1, cut.rows / (threads * 4)))));
    const int chunks = (cut.rows + chunkRows - 1) / chunkRows;
    std::vector<std::atomic<bool>> done(static_cast<std::size_t>(chunks));
    // Chunks [0, prefix) are all done.
    std::atomic<int> prefix{0};
    const auto move = [&](int k) {
        const int begin = k * chunkRows;
        const int end = std::min(cut.rows, begin + chunkRows);
        // The earlier rows whose sources start before this chunk's last
        // landing place ends must be done. They lie in earlier chunks,
        // which threads already hold, so the wait always ends.
        const std::size_t lastLanding = std::size_t(end) * cut.newStride;
        int needed = 0;
        if (lastLanding > cut.first)
            needed = int(std::min<std::size_t>(std::size_t(begin),
                                               (lastLanding - cut.first + cut.oldStride - 1) / cut.oldStride));
        const int neededChunks = (needed + chunkRows - 1) / chunkRows;
        for (int p = prefix.load(std::memory_order_acquire); p < neededChunks;
             p = prefix.load(std::memory_order_acquire))
            prefix.wait(p, std::memory_order_acquire);
        for (int y = begin; y < end; ++y)
            std::memmove(cut.target(y), cut.source(y), cut.newStride * sizeof(float));
        done[std::size_t(k)].store(true, std::memory_order_release);
        // Two chunks that end together each store their own flag and then
        // read the other's. Without a full fence between the store and the
        // reads, each may read the other's flag as still clear (a store can
        // wait in its core's buffer past a later load, on x86 too), neither
        // moves the prefix past both, and every later chunk waits for ever.
        std::atomic_thread_fence(std::memory_order_seq_cst);
        bool advanced = false;
        int p = prefix.load(std::memory_order_acquire);
        while (p < chunks && done[std::size_t(p)].load(std::memory_order_acquire)) {
            if (prefix.compare_exchange_weak(p, p + 1, std::memory_order_acq_rel)) {
                ++p;
                advanced = true;
            }
        }
        if (advanced)
            prefix.notify_all();
    };
    pk::image::parallelForChunks(chunks, move);
}

// The rows cut in bands, when the rows set aside stay within an eighth of
// the image; false, with nothing moved, otherwise.
bool cutInBands(const CutLayout &cut)
{
    const int bands = std::min(pk::image::parallelThreads(), cut.rows / 8);
    if (bands < 2)
        return false;
    // Band b holds rows [start[b], start[b + 1]) and sets aside its rows
    // from keep[b] on: those whose sources reach into the landing places of
    // band b + 1, which that band may overwrite before band b reads them.
    std::vector<int> start(static_cast<std::size_t>(bands) + 1);
    std::vector<int> keep(static_cast<std::size_t>(bands));
    std::vector<std::size_t> kept(static_cast<std::size_t>(bands) + 1, 0);
    for (int b = 0; b <= bands; ++b)
        start[std::size_t(b)] = int(qint64(cut.rows) * b / bands);
    for (int b = 0; b < bands; ++b) {
        const int next = start[std::size_t(b) + 1];
        int from = next;
        if (b + 1 < bands) {
            // The first row whose source ends past where band b + 1 starts
            // to land.
            const std::size_t landing = std::size_t(next) * cut.newStride;
            const std::size_t reach = cut.first + cut.newStride;
            from = reach >= landing ? 0 : int((landing - reach) / cut.oldStride) + 1;
            from = std::min(from, next);
        }
        // A band whose whole rows the next one overwrites gains nothing.
        if (from <= start[std::size_t(b)])
            return false;
        keep[std::size_t(b)] = from;
        kept[std::size_t(b) + 1] = kept[std::size_t(b)] + std::size_t(next - from);
    }
    const std::size_t keptRows = kept[std::size_t(bands)];
    if (keptRows * 8 > std::size_t(cut.rows))
        return false;

    // From the heap, not the block pool: a pooled block would stay held
    // beside the next render's planes, and an eighth of the rows is small
    // enough for the heap to keep warm.
    const std::unique_ptr<float[]> aside = std::make_unique_for_overwrite<float[]>(keptRows * cut.newStride);
    pk::image::parallelForChunks(bands, [&](int b) {
        float *to = aside.get() + kept[std::size_t(b)] * cut.newStride;
        for (int y = keep[std::size_t(b)]; y < start[std::size_t(b) + 1]; ++y, to += cut.newStride)
            std::memcpy(to, cut.source(y), cut.newStride * sizeof(float));
    });
    pk::image::parallelForChunks(bands, [&](int b) {
        for (int y = start[std::size_t(b)]; y < keep[std::size_t(b)]; ++y)
            std::memmove(cut.target(y), cut.source(y), cut.newStride * sizeof(float));
        const float *from = aside.get() + kept[std::size_t(b)] * cut.newStride;
        for (int y = keep[std::size_t(b)]; y < start[std::size_t(b) + 1]; ++y, from += cut.newStride)
            std::memcpy(cut.target(y), from, cut.newStride * sizeof(float));
    });
    return true;
}

} // namespace

bool cutInPlace(ImageBuffer &image, const QRect &rect)
{
    if (image.isNull() || rect.isEmpty() || !image.rect().contains(rect))
        return false;
    if (rect == image.rect())
        return true;
    ImageBuffer::Data *d = image.detach();
    CutLayout cut;
    cut.pixels = d->pixels.data();
    cut.oldStride = std::size_t(d->width) * 3;
    cut.newStride = std::size_t(rect.width()) * 3;
    cut.first = std::size_t(rect.y()) * cut.oldStride + std::size_t(rect.x()) * 3;
    cut.rows = rect.height();
    // Bands only where the gap is too short for rows in order to overlap.
    const std::size_t gapRows = cut.first / cut.newStride;
    const int threads = pk::image::parallelThreads();
    if (threads < 2 || gapRows * std::size_t(threads) * 4 >= std::size_t(cut.rows) || !cutInBands(cut))
        cutInOrder(cut, gapRows);
    d->width = rect.width();
    d->height = rect.height();
    // Shrinking keeps the vector's block: nothing is allocated or copied.
    d->pixels.resize(std::size_t(rect.width()) * std::size_t(rect.height()) * 3);
    return true;
}

} // namespace pk::develop
