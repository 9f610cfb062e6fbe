// The scratch memory of each develop stage on the part of a 6000 x 4000 photo
// that a 1:1 region of 1600 x 1000 makes the early stages work on
// (2091 x 1511, at full resolution): the high-water of live heap over the
// stage's input while the stage runs. A region render's peak is the part plus
// the largest of these, so each stage shows what it alone adds. Blocks the
// pool holds count as held: they are live bytes the render keeps.
#include "benchedits.h"
#include "benchphoto.h"
#include "heapcount.h"
#include "develop/settings/developsettings.h"
#include "develop/stages/color.h"
#include "develop/stages/detail.h"
#include "develop/stages/effects.h"
#include "develop/stages/lenscorrections.h"
#include "develop/stages/localcontrast.h"
#include "develop/stages/planefilters.h"
#include "develop/stages/tone.h"
#include "develop/stages/whitebalance.h"
#include "image/blockpool.h"
#include "image/imagebuffer.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>


#include <algorithm>
#include <functional>

using namespace pk::develop;
using pk::image::ImageBuffer;

namespace {

// The part the early stages of a 1600 x 1000 region render in the middle of
// the photo work on, and the region's own buffer the peak line is set by.
constexpr int kPartWidth = 2091;
constexpr int kPartHeight = 1511;
constexpr double kRegionBytes = 1600.0 * 1000.0 * 3 * sizeof(float);

// The part's top-left pixel in the photo.
QPoint partOffset()
{
    return QPoint((pk::bench::kPhotoWidth - kPartWidth) / 2, (pk::bench::kPhotoHeight - kPartHeight) / 2);
}

const ImageBuffer &part()
{
    static const ImageBuffer image = pk::bench::noisyGradientPhoto().copy(
        QRect(partOffset(), QSize(kPartWidth, kPartHeight)));
    return image;
}

using StageCall = std::function<void(ImageBuffer &)>;

// Runs the stage on a private copy of the part. The pool is emptied first,
// so the copy is a fresh block and whatever the pool holds afterwards came
// from the stage. Counters: the stage's scratch in MB (the high-water over
// its input), and the part plus that scratch in region buffers (what the
// stage alone brings a region render's peak to).
void stagePeak(benchmark::State &state, const StageCall &call)
{
    long long worstScratch = 0;
    long long inputBytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        pk::image::BlockPool::instance().trim();
        const long long empty = pk::bench::liveHeapBytes();
        ImageBuffer work = part();
        work.detach();
        inputBytes = pk::bench::liveHeapBytes() - empty;
        const long long before = pk::bench::liveHeapBytes() - static_cast<long long>(pk::image::BlockPool::instance().heldBytes());
        pk::bench::resetHeapPeak();
        state.ResumeTiming();
        {
            // As a region render runs its stages on the part.
            const pk::develop::stages::BandScope bands;
            call(work);
        }
        worstScratch = std::max(worstScratch, pk::bench::heapPeakBytes() - before);
        benchmark::DoNotOptimize(work.constData());
    }
    state.counters["scratch_mb"] = double(worstScratch) / 1e6;
    state.counters["part_and_scratch_over_region_x"] = double(inputBytes + worstScratch) / kRegionBytes;
}

void BM_Peak01_WhiteBalance(benchmark::State &state)
{
    const stages::WbGains gains = stages::whiteBalanceGains(5500, 0, pk::bench::everyGlobalStageEdit().temperature, pk::bench::everyGlobalStageEdit().tint);
    stagePeak(state, [&](ImageBuffer &w) { stages::applyWhiteBalance(w, gains, nullptr); });
}
void BM_Peak02_Lens(benchmark::State &state)
{
    stagePeak(state, [](ImageBuffer &w) { stages::applyLensCorrections(w, pk::bench::everyGlobalStageEdit().lens, 1.0, nullptr); });
}
// The same stage as a region render runs it: on the part, laid out in the
// whole photo, with the aberration scales estimated from the whole beforehand.
void BM_Peak03_LensOnPart(benchmark::State &state)
{
    stages::LensPart lensPart;
    lensPart.whole = QSize(pk::bench::kPhotoWidth, pk::bench::kPhotoHeight);
    lensPart.offset = partOffset();
    lensPart.scales = stages::CaScales{0.0012, -0.0009};
    stagePeak(state, [&](ImageBuffer &w) {
        stages::applyLensCorrections(w, pk::bench::everyGlobalStageEdit().lens, 1.0, nullptr, &lensPart);
    });
}
void BM_Peak04_NoiseReduction(benchmark::State &state)
{
    stagePeak(state, [](ImageBuffer &w) { stages::applyNoiseReduction(w, pk::bench::everyGlobalStageEdit().detail, nullptr, 1.0, false, nullptr); });
}
void BM_Peak05_Exposure(benchmark::State &state)
{
    stagePeak(state, [](ImageBuffer &w) { stages::applyExposure(w, 0.35, nullptr); });
}
void BM_Peak07_HighlightsShadows(benchmark::State &state)
{
    stagePeak(state, [](ImageBuffer &w) {
        stages::applyHighlightsShadows(w, -0.4f, 0.3f, nullptr, nullptr, 1.0, false, nullptr);
    });
}
void BM_Peak08_ToneLut(benchmark::State &state)
{
    stagePeak(state, [](ImageBuffer &w) {
        const stages::ToneLut lut(pk::bench::everyGlobalStageEdit().contrast, pk::bench::everyGlobalStageEdit().whites, pk::bench::everyGlobalStageEdit().blacks, &pk::bench::everyGlobalStageEdit().toneCurve);
        stages::applyToneLut(w, lut, nullptr, nullptr);
    });
}
void BM_Peak10_ChannelCurves(benchmark::State &state)
{
    stagePeak(state, [](ImageBuffer &w) { stages::applyChannelCurves(w, pk::bench::everyGlobalStageEdit().toneCurve, nullptr); });
}
void BM_Peak11_Color(benchmark::State &state)
{
    stagePeak(state, [](ImageBuffer &w) { stages::applyColor(w, pk::bench::everyGlobalStageEdit(), nullptr); });
}
void BM_Peak13_LocalContrast(benchmark::State &state)
{
    stagePeak(state, [](ImageBuffer &w) {
        stages::applyLocalContrast(w, 0.15f, 0.2f, nullptr, nullptr, 1.0, false, nullptr);
    });
}
void BM_Peak14_Dehaze(benchmark::State &state)
{
    stagePeak(state, [](ImageBuffer &w) { stages::applyDehaze(w, 0.1f, nullptr, 1.0, false, nullptr); });
}
void BM_Peak15_Sharpening(benchmark::State &state)
{
    stagePeak(state, [](ImageBuffer &w) { stages::applySharpening(w, pk::bench::everyGlobalStageEdit().detail, nullptr, 1.0, nullptr); });
}
void BM_Peak17_Vignette(benchmark::State &state)
{
    stagePeak(state, [](ImageBuffer &w) {
        const stages::OutputFrame frame{w.size(), QPoint(0, 0), 1.0};
        stages::applyVignette(w, pk::bench::everyGlobalStageEdit().effects, frame, nullptr);
    });
}
void BM_Peak18_Grain(benchmark::State &state)
{
    stagePeak(state, [](ImageBuffer &w) {
        const stages::OutputFrame frame{w.size(), QPoint(0, 0), 1.0};
        stages::applyGrain(w, pk::bench::everyGlobalStageEdit().effects, frame, nullptr);
    });
}

} // namespace

#define PK_PEAK_BENCHMARK(name) \
    BENCHMARK(name)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(3)
PK_PEAK_BENCHMARK(BM_Peak01_WhiteBalance);
PK_PEAK_BENCHMARK(BM_Peak02_Lens);
PK_PEAK_BENCHMARK(BM_Peak03_LensOnPart);
PK_PEAK_BENCHMARK(BM_Peak04_NoiseReduction);
PK_PEAK_BENCHMARK(BM_Peak05_Exposure);
PK_PEAK_BENCHMARK(BM_Peak07_HighlightsShadows);
PK_PEAK_BENCHMARK(BM_Peak08_ToneLut);
PK_PEAK_BENCHMARK(BM_Peak10_ChannelCurves);
PK_PEAK_BENCHMARK(BM_Peak11_Color);
PK_PEAK_BENCHMARK(BM_Peak13_LocalContrast);
PK_PEAK_BENCHMARK(BM_Peak14_Dehaze);
PK_PEAK_BENCHMARK(BM_Peak15_Sharpening);
PK_PEAK_BENCHMARK(BM_Peak17_Vignette);
PK_PEAK_BENCHMARK(BM_Peak18_Grain);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // The part is cut once before any measurement.
    benchmark::DoNotOptimize(part().constData());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
