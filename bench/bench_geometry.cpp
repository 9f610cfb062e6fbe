// Speed of the geometry plan and stage, the post-crop effects and the lens
// corrections on a 6000 x 4000 buffer, beside a plain parallel copy of the
// same buffer as the memory-speed reference.
#include "benchphoto.h"
#include "develop/pipeline/geometry.h"
#include "develop/pipeline/geometryplan.h"
#include "develop/settings/developsettings.h"
#include "develop/stages/effects.h"
#include "develop/stages/lenscorrections.h"
#include "image/imagebuffer.h"
#include "image/parallelrows.h"

#include <benchmark/benchmark.h>

#include <cmath>

using namespace pk::develop;
using pk::image::ImageBuffer;

namespace {

// Times pixel stages and one planning call with Google Benchmark. The pixel benchmarks share one
// picture, which source() builds on its first call and keeps until the process ends. Geometry
// calls read it and return a new buffer, while the effect and lens stages edit a buffer in place
// and so work on a copy of their own. Such a copy shares its pixels with the picture until data()
// or a stage writes to it, and that detach costs a full copy.
constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

// A textured photo stand-in: soft squares with a slight red magnification,
// so that the aberration estimate has edges to find.
const ImageBuffer &source()
{
    static const ImageBuffer buffer = [] {
        ImageBuffer b(kWidth, kHeight);
        // Taken once before the rows are split up, so the workers share one plain pointer and
        // write to separate rows without a lock.
        float *p = b.data();
        const double cx = kWidth / 2.0, cy = kHeight / 2.0;
        pk::image::parallelForRows(kHeight, [&](int begin, int end) {
            for (int y = begin; y < end; ++y)
                for (int x = 0; x < kWidth; ++x) {
                    const auto f = [](double u, double v) {
                        // The sines cross zero every 25π (about 79) pixels across and 31π (about
                        // 97) down; tanh steepens those crossings into edges. Values stay within
                        // about 0.10 to 0.80, so nothing clips.
                        const double s = std::sin(u / 25.0) * std::sin(v / 31.0);
                        return float(0.45 + 0.35 * std::tanh(3.0 * s));
                    };
                    float *px = p + (std::ptrdiff_t(y) * kWidth + x) * 3;
                    const double u = x + 0.5, v = y + 0.5;
                    // Sampling nearer the centre enlarges the pattern: at the left and right
                    // borders, 3000 pixels out, red is shifted by about 2.4 pixels against green.
                    px[0] = f(cx + (u - cx) / 1.0008, cy + (v - cy) / 1.0008);
                    px[1] = f(u, v);
                    px[2] = f(u, v) * 0.8f + 0.05f;
                }
        });
        return b;
    }();
    return buffer;
}

void BM_ParallelCopy(benchmark::State &state)
{
    const ImageBuffer &src = source();
    ImageBuffer dst(src.width(), src.height());
    for (auto _ : state) {
        pk::bench::parallelCopy(src, dst);
        // Makes the compiler treat the written pixels as used, so the copy can't be dropped as
        // dead work.
        benchmark::ClobberMemory();
    }
}

void BM_Rotate2DegreesFull(benchmark::State &state)
{
    DevelopSettings s;
    s.crop.angle = 2;
    for (auto _ : state) {
        ImageBuffer out = applyGeometry(source(), s, GeometryRequest());
        benchmark::DoNotOptimize(out.constData());
    }
}

void BM_Rotate2DegreesTo1500x1000(benchmark::State &state)
{
    DevelopSettings s;
    s.crop.angle = 2;
    GeometryRequest r;
    r.targetSize = QSize(1500, 1000);
    for (auto _ : state) {
        ImageBuffer out = applyGeometry(source(), s, r);
        benchmark::DoNotOptimize(out.constData());
    }
}

void BM_QuarterTurn(benchmark::State &state)
{
    DevelopSettings s;
    s.crop.orientation = 90;
    for (auto _ : state) {
        ImageBuffer out = applyGeometry(source(), s, GeometryRequest());
        benchmark::DoNotOptimize(out.constData());
    }
}

void BM_VignetteAndGrain(benchmark::State &state)
{
    Effects e;
    e.vignetteAmount = -40;
    e.vignetteHighlights = 30;
    e.grainAmount = 40;
    stages::OutputFrame frame;
    frame.fullSize = QSize(kWidth, kHeight);
    ImageBuffer img = source();
    img.data(); // detach once, outside the timing
    for (auto _ : state) {
        stages::applyVignette(img, e, frame, nullptr);
        stages::applyGrain(img, e, frame, nullptr);
        benchmark::ClobberMemory();
    }
}

void BM_ChromaticAberration(benchmark::State &state)
{
    LensCorrections lens;
    lens.removeChromaticAberration = true;
    for (auto _ : state) {
        // A new copy per pass, so that each estimate meets the original red shift and not an
        // already corrected picture. The time therefore includes detaching the copy.
        ImageBuffer img = source();
        stages::applyLensCorrections(img, lens, 1.0, nullptr);
        benchmark::DoNotOptimize(img.constData());
    }
}

void BM_Defringe(benchmark::State &state)
{
    LensCorrections lens;
    lens.defringePurpleAmount = 10;
    lens.defringeGreenAmount = 10;
    ImageBuffer img = source();
    // Detaches before the loop; later passes then run on the output of the earlier ones.
    img.data();
    for (auto _ : state) {
        stages::applyLensCorrections(img, lens, 1.0, nullptr);
        benchmark::ClobberMemory();
    }
}

void BM_PlanGeometry(benchmark::State &state)
{
    DevelopSettings s;
    s.crop.angle = 2.5;
    s.transform.vertical = 15;
    s.transform.constrainCrop = true;
    for (auto _ : state) {
        // Planning takes only the picture's size, never its pixels.
        GeometryPlan plan = planGeometry(QSize(kWidth, kHeight), s, false);
        benchmark::DoNotOptimize(plan.crop());
    }
}

} // namespace

// Wall time is reported because the rows run on several threads, and the main thread's CPU time
// would miss the workers' share.
BENCHMARK(BM_ParallelCopy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Rotate2DegreesFull)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Rotate2DegreesTo1500x1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QuarterTurn)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VignetteAndGrain)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ChromaticAberration)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Defringe)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlanGeometry)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
