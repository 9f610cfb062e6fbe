// Speed of the image buffer's conversions and resampler on a 6000 x 4000
// buffer, beside a plain parallel copy of the same buffer (the memory-speed
// reference), and the fixed overhead of parallelForRows, on the work team and
// on the global pool alone (its reference).
#include "benchphoto.h"
#include "image/imagebuffer.h"
#include "image/parallelrows.h"

#include <QImage>

#include <benchmark/benchmark.h>


using pk::image::ImageBuffer;

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

const ImageBuffer &source()
{
    static const ImageBuffer buffer = [] {
        ImageBuffer b(kWidth, kHeight);
        float *p = b.data();
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                float *px = p + (std::ptrdiff_t(y) * kWidth + x) * 3;
                px[0] = float(x) / kWidth;
                px[1] = float(y) / kHeight;
                px[2] = float((x + y) % 1000) / 1000.0f;
            }
        return b;
    }();
    return buffer;
}

// Reference: copies the float buffer row by row through parallelForRows.
void BM_ParallelCopy(benchmark::State &state)
{
    const ImageBuffer &src = source();
    ImageBuffer dst(src.width(), src.height());
    for (auto _ : state) {
        pk::bench::parallelCopy(src, dst);
        benchmark::ClobberMemory();
    }
}

// Reference: the same copy into a freshly allocated buffer each time, which
// adds the cost of first touching new pages (every conversion below pays it
// for its result).
void BM_ParallelCopyFresh(benchmark::State &state)
{
    const ImageBuffer &src = source();
    for (auto _ : state) {
        ImageBuffer copy = src;
        benchmark::DoNotOptimize(copy.data()); // detaches: a parallel copy into new memory
    }
}

void BM_ToQImage(benchmark::State &state)
{
    const ImageBuffer &src = source();
    for (auto _ : state) {
        QImage image = src.toQImage();
        benchmark::DoNotOptimize(image.constBits());
    }
}

void BM_ToQImage16(benchmark::State &state)
{
    const ImageBuffer &src = source();
    for (auto _ : state) {
        QImage image = src.toQImage16();
        benchmark::DoNotOptimize(image.constBits());
    }
}

void BM_FromQImageRgb888(benchmark::State &state)
{
    const QImage image = source().toQImage();
    for (auto _ : state) {
        ImageBuffer b = ImageBuffer::fromQImage(image);
        benchmark::DoNotOptimize(b.constData());
    }
}

void BM_ScaledTo1500x1000(benchmark::State &state)
{
    const ImageBuffer &src = source();
    for (auto _ : state) {
        ImageBuffer b = src.scaled(1500, 1000);
        benchmark::DoNotOptimize(b.constData());
    }
}

void BM_ParallelForRowsEmpty4000(benchmark::State &state)
{
    for (auto _ : state)
        pk::image::parallelForRows(4000, [](int begin, int end) { benchmark::DoNotOptimize(begin + end); });
}

// Reference for the above: the same calls spread over the global pool alone,
// whose workers are woken for every call.
void BM_ParallelForRowsEmpty4000PoolOnly(benchmark::State &state)
{
    const pk::image::PoolOnlyScope poolOnly;
    for (auto _ : state)
        pk::image::parallelForRows(4000, [](int begin, int end) { benchmark::DoNotOptimize(begin + end); });
}

} // namespace

BENCHMARK(BM_ParallelCopy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ParallelCopyFresh)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ToQImage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ToQImage16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FromQImageRgb888)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ScaledTo1500x1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ParallelForRowsEmpty4000)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ParallelForRowsEmpty4000PoolOnly)->Unit(benchmark::kMicrosecond)->UseRealTime();

BENCHMARK_MAIN();
