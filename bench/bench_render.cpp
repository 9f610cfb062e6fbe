// Speed and memory of the whole render on a 6000 x 4000 photo: a preview of
// a typical edit into 1500 x 1000, a full-size render with every global stage,
// an exposure change and a drag resumed from kept stage inputs, 1:1 regions
// beside the full-size renders of the same edits,
// and each stage alone at both working sizes so the slowest one is visible.
// Wall time is the figure; CPU time of all threads is reported beside it
// because the machine may be shared.
#include "benchedits.h"
#include "benchphoto.h"
#include "heapcount.h"
#include "develop/pipeline/geometry.h"
#include "develop/pipeline/render.h"
#include "develop/settings/developsettings.h"
#include "develop/stages/color.h"
#include "develop/stages/detail.h"
#include "develop/stages/effects.h"
#include "develop/stages/lenscorrections.h"
#include "develop/stages/localcontrast.h"
#include "develop/stages/tone.h"
#include "develop/stages/whitebalance.h"
#include "image/blockpool.h"
#include "image/imagebuffer.h"
#include "image/parallelrows.h"
#include "image/pixelallocator.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

using namespace pk::develop;
using pk::image::ImageBuffer;

namespace {

constexpr int kWidth = pk::bench::kPhotoWidth;
constexpr int kHeight = pk::bench::kPhotoHeight;

// White balance, exposure, contrast, highlights and shadows, HSL, sharpening
// and luminance noise reduction.
const DevelopSettings &typicalEdit()
{
    static const DevelopSettings s = pk::bench::settingsFromJson(R"({"whiteBalance":"custom","temperature":6100,"tint":6,
        "exposure":0.35,"contrast":18,"highlights":-40,"shadows":30,
        "hsl":{"orange":{"saturation":12,"luminance":5},"blue":{"saturation":-10,"hue":4}},
        "detail":{"sharpenAmount":40,"luminanceNoise":25}})");
    return s;
}

void reportMemory(benchmark::State &state, long long peakOverInput)
{
    const double inputBytes = double(kWidth) * kHeight * 3 * sizeof(float);
    state.counters["peak_over_input_x"] = double(peakOverInput) / inputBytes;
}

// User and kernel CPU seconds of the whole process so far.
struct CpuSeconds
{
    double user = 0;
    double kernel = 0;
};

CpuSeconds processCpu()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return {seconds(usage.ru_utime), seconds(usage.ru_stime)};
}

void renderBenchmark(benchmark::State &state, const DevelopSettings &settings, const RenderOptions &options)
{
    const ImageBuffer &input = pk::bench::noisyGradientPhoto();
    long long worstPeak = 0;
    // The kernel's share of the renders' CPU time: page faults and the
    // zeroing of fresh memory show up here, not in the stages' own code.
    const CpuSeconds start = processCpu();
    for (auto _ : state) {
        // Blocks the pool holds between renders belong to the render's
        // footprint: they count from zero, not as part of the baseline.
        const long long before = pk::bench::liveHeapBytes() - static_cast<long long>(pk::image::BlockPool::instance().heldBytes());
        pk::bench::resetHeapPeak();
        ImageBuffer result = render(input, SourceFacts{true, 5500.0, 0.0, 1.0}, settings, options);
        worstPeak = std::max(worstPeak, pk::bench::heapPeakBytes() - before);
        benchmark::DoNotOptimize(result.constData());
        if (result.isNull())
            state.SkipWithError("null render");
    }
    const CpuSeconds end = processCpu();
    const double total = (end.user - start.user) + (end.kernel - start.kernel);
    state.counters["kernel_share"] = total > 0 ? (end.kernel - start.kernel) / total : 0.0;
    reportMemory(state, worstPeak);
}

void BM_PreviewTypicalEdit(benchmark::State &state)
{
    RenderOptions options;
    options.targetSize = QSize(1500, 1000);
    options.fast = true;
    renderBenchmark(state, typicalEdit(), options);
}

void BM_PreviewEveryGlobalStage(benchmark::State &state)
{
    RenderOptions options;
    options.targetSize = QSize(1500, 1000);
    options.fast = true;
    renderBenchmark(state, pk::bench::everyGlobalStageEdit(), options);
}

void BM_FullTypicalEdit(benchmark::State &state)
{
    renderBenchmark(state, typicalEdit(), RenderOptions());
}

void BM_FullEveryGlobalStage(benchmark::State &state)
{
    renderBenchmark(state, pk::bench::everyGlobalStageEdit(), RenderOptions());
}

// One stage on a private copy of the working image: the whole photo at full
// size (radius scale 1), or the 1500 x 1000 copy a preview's stages run on
// (radius scale 0.25, fast variants).
using StageCall = std::function<void(ImageBuffer &, double radiusScale, bool fast)>;

void stageBenchmark(benchmark::State &state, const StageCall &call)
{
    const bool preview = state.range(0) == 1;
    static const ImageBuffer previewInput = pk::bench::noisyGradientPhoto().scaled(1500, 1000);
    const ImageBuffer &input = preview ? previewInput : pk::bench::noisyGradientPhoto();
    const double radiusScale = preview ? 0.25 : 1.0;
    for (auto _ : state) {
        state.PauseTiming();
        ImageBuffer work = input;
        work.detach();
        state.ResumeTiming();
        call(work, radiusScale, preview);
        benchmark::DoNotOptimize(work.constData());
    }
    state.SetLabel(preview ? "1500x1000 fast" : "6000x4000");
}

const DevelopSettings &s()
{
    return pk::bench::everyGlobalStageEdit();
}

void BM_Stage01_WhiteBalance(benchmark::State &state)
{
    const stages::WbGains gains = stages::whiteBalanceGains(5500, 0, s().temperature, s().tint);
    stageBenchmark(state, [&](ImageBuffer &w, double, bool) { stages::applyWhiteBalance(w, gains, nullptr); });
}
void BM_Stage02_Lens(benchmark::State &state)
{
    stageBenchmark(state, [](ImageBuffer &w, double r, bool) {
        stages::applyLensCorrections(w, s().lens, r, nullptr);
    });
}
void BM_Stage04_NoiseReduction(benchmark::State &state)
{
    stageBenchmark(state, [](ImageBuffer &w, double r, bool fast) {
        stages::applyNoiseReduction(w, s().detail, nullptr, r, fast, nullptr);
    });
}
void BM_Stage05_Exposure(benchmark::State &state)
{
    stageBenchmark(state, [](ImageBuffer &w, double, bool) { stages::applyExposure(w, 0.35, nullptr); });
}
void BM_Stage07_HighlightsShadows(benchmark::State &state)
{
    stageBenchmark(state, [](ImageBuffer &w, double r, bool fast) {
        stages::applyHighlightsShadows(w, -0.4f, 0.3f, nullptr, nullptr, r, fast, nullptr);
    });
}
void BM_Stage08_ToneLut(benchmark::State &state)
{
    stageBenchmark(state, [](ImageBuffer &w, double, bool) {
        const stages::ToneLut lut(s().contrast, s().whites, s().blacks, &s().toneCurve);
        stages::applyToneLut(w, lut, nullptr, nullptr);
    });
}
void BM_Stage10_ChannelCurves(benchmark::State &state)
{
    stageBenchmark(state, [](ImageBuffer &w, double, bool) {
        stages::applyChannelCurves(w, s().toneCurve, nullptr);
    });
}
void BM_Stage11_Color(benchmark::State &state)
{
    stageBenchmark(state, [](ImageBuffer &w, double, bool) { stages::applyColor(w, s(), nullptr); });
}
void BM_Stage13_LocalContrast(benchmark::State &state)
{
    stageBenchmark(state, [](ImageBuffer &w, double r, bool fast) {
        stages::applyLocalContrast(w, 0.15f, 0.2f, nullptr, nullptr, r, fast, nullptr);
    });
}
void BM_Stage14_Dehaze(benchmark::State &state)
{
    stageBenchmark(state, [](ImageBuffer &w, double r, bool fast) {
        stages::applyDehaze(w, 0.1f, nullptr, r, fast, nullptr);
    });
}
void BM_Stage15_Sharpening(benchmark::State &state)
{
    stageBenchmark(state, [](ImageBuffer &w, double r, bool) {
        stages::applySharpening(w, s().detail, nullptr, r, nullptr);
    });
}
void BM_Stage16_Geometry(benchmark::State &state)
{
    stageBenchmark(state, [](ImageBuffer &w, double, bool fast) {
        GeometryRequest request;
        request.fast = fast;
        request.targetSize = fast ? QSize(1500, 1000) : QSize();
        ImageBuffer out = applyGeometry(w, s(), request);
        benchmark::DoNotOptimize(out.constData());
    });
}
void BM_Stage17_Vignette(benchmark::State &state)
{
    stageBenchmark(state, [](ImageBuffer &w, double r, bool) {
        stages::OutputFrame frame{w.size(), QPoint(0, 0), r};
        stages::applyVignette(w, s().effects, frame, nullptr);
    });
}
void BM_Stage18_Grain(benchmark::State &state)
{
    stageBenchmark(state, [](ImageBuffer &w, double r, bool) {
        stages::OutputFrame frame{w.size(), QPoint(0, 0), r};
        stages::applyGrain(w, s().effects, frame, nullptr);
    });
}

// One exposure change after a render of every global stage into 1500 x 1000,
// resumed from the stage inputs the previous render kept (compare with
// BM_PreviewEveryGlobalStage, the full re-render of the same preview).
void BM_PreviewExposureChangeCached(benchmark::State &state)
{
    const ImageBuffer &input = pk::bench::noisyGradientPhoto();
    const SourceFacts facts{true, 5500.0, 0.0, 1.0};
    RenderOptions options;
    options.targetSize = QSize(1500, 1000);
    options.fast = true;
    DevelopSettings settings = pk::bench::everyGlobalStageEdit();
    StageCache cache;
    renderCached(input, facts, settings, options, cache);
    settings.exposure += 0.05;
    renderCached(input, facts, settings, options, cache);
    int step = 0;
    for (auto _ : state) {
        settings.exposure = 0.35 + 0.01 * (++step % 50);
        ImageBuffer result = renderCached(input, facts, settings, options, cache);
        benchmark::DoNotOptimize(result.constData());
        if (result.isNull())
            state.SkipWithError("null render");
    }
}

// A drag of 30 exposure values in a row into 1500 x 1000, each render after
// the one before: the median time of one render of the drag.
void BM_PreviewExposureDrag30(benchmark::State &state)
{
    const ImageBuffer &input = pk::bench::noisyGradientPhoto();
    const SourceFacts facts{true, 5500.0, 0.0, 1.0};
    RenderOptions options;
    options.targetSize = QSize(1500, 1000);
    options.fast = true;
    std::vector<double> medians;
    for (auto _ : state) {
        DevelopSettings settings = pk::bench::everyGlobalStageEdit();
        StageCache cache;
        renderCached(input, facts, settings, options, cache);
        std::vector<double> times;
        for (int i = 1; i <= 30; ++i) {
            settings.exposure = 0.35 + 0.02 * i;
            const auto start = std::chrono::steady_clock::now();
            ImageBuffer result = renderCached(input, facts, settings, options, cache);
            times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                                .count());
            benchmark::DoNotOptimize(result.constData());
        }
        std::nth_element(times.begin(), times.begin() + 15, times.end());
        medians.push_back(times[15]);
    }
    std::sort(medians.begin(), medians.end());
    state.counters["median_render_ms"] = medians[medians.size() / 2];
}

// The bytes of the block behind a pixel vector of the given bytes: large
// ones take whole huge pages.
long long keptBlockBytes(std::size_t bytes)
{
    const std::size_t page = pk::platform::kHugePageSize;
    return static_cast<long long>(bytes < pk::image::kLargeBlockBytes ? bytes : (bytes + page - 1) / page * page);
}

// A 1:1 region of 1600 x 1000 pixels in the middle of the full-size output;
// peak heap use over the region's own buffer. With cached, the renders go
// through one stream's cache, whose first render (untimed) takes what stages
// need from the whole picture (the aberration scales, dehaze's light): what
// a 1:1 view costs while it pans.
void regionBenchmark(benchmark::State &state, const DevelopSettings &settings, bool cached)
{
    const ImageBuffer &input = pk::bench::noisyGradientPhoto();
    RenderOptions options;
    options.region = QRectF(double(kWidth - 1600) / 2 / kWidth, double(kHeight - 1000) / 2 / kHeight,
                            1600.0 / kWidth, 1000.0 / kHeight);
    const SourceFacts facts{true, 5500.0, 0.0, 1.0};
    StageCache cache;
    if (cached && renderCached(input, facts, settings, options, cache).isNull())
        state.SkipWithError("null first render");
    long long worstPeak = 0;
    for (auto _ : state) {
        // Blocks the pool holds between renders belong to the render's
        // footprint: they count from zero, not as part of the baseline. So
        // does the ring block the stream keeps for its next region render.
        const long long kept = cache.bandRings ? keptBlockBytes(cache.bandRings->values.capacity() * sizeof(float)) : 0;
        const long long before =
            pk::bench::liveHeapBytes() - static_cast<long long>(pk::image::BlockPool::instance().heldBytes()) - kept;
        pk::bench::resetHeapPeak();
        ImageBuffer result = cached ? renderCached(input, facts, settings, options, cache)
                                    : render(input, facts, settings, options);
        worstPeak = std::max(worstPeak, pk::bench::heapPeakBytes() - before);
        benchmark::DoNotOptimize(result.constData());
        if (result.isNull() || result.size() != QSize(1600, 1000))
            state.SkipWithError("wrong region render");
    }
    state.counters["peak_over_region_x"] = double(worstPeak) / (1600.0 * 1000.0 * 3 * sizeof(float));
}

// Every global stage on, without a cache: lens corrections and dehaze need
// the whole picture, so the region renders the whole frame.
void BM_Region1to1EveryGlobalStage(benchmark::State &state)
{
    regionBenchmark(state, pk::bench::everyGlobalStageEdit(), false);
}

// The same through a stream's cache, which keeps the whole-picture
// statistics: the region renders from a part.
void BM_Region1to1EveryGlobalStageCached(benchmark::State &state)
{
    regionBenchmark(state, pk::bench::everyGlobalStageEdit(), true);
}

// White balance, exposure, tone and colour only: the stages a region render
// runs on the part of the photo it shows.
const DevelopSettings &perPixelStages()
{
    static const DevelopSettings s = pk::bench::settingsFromJson(R"({"whiteBalance":"custom","temperature":6100,"tint":6,
        "exposure":0.35,"contrast":18,"whites":10,"blacks":-5,
        "toneCurve":{"darks":-10,"rgb":[[0,0],[0.5,0.55],[1,1]],"red":[[0,0],[0.5,0.52],[1,1]]},
        "hsl":{"orange":{"saturation":12,"luminance":5},"blue":{"saturation":-10,"hue":4}},
        "vibrance":10,"effects":{"vignetteAmount":-25,"grainAmount":15},
        "detail":{"sharpenAmount":0,"colorNoise":0}})");
    return s;
}

// The same 1:1 region with per-pixel stages only (and the post-crop
// effects), against BM_FullPerPixelStages, the whole full-size render.
void BM_Region1to1PerPixelStages(benchmark::State &state)
{
    regionBenchmark(state, perPixelStages(), false);
}

// Every global stage whose neighbourhood a region can widen its part by:
// the every-global-stage edit without lens corrections and dehaze, which
// read the whole picture (a region with them renders the whole frame).
const DevelopSettings &haloStages()
{
    static const DevelopSettings s = pk::bench::settingsFromJson(R"({"whiteBalance":"custom","temperature":6100,"tint":6,
        "detail":{"sharpenAmount":40,"luminanceNoise":25,"colorNoise":25},
        "exposure":0.35,"contrast":18,"highlights":-40,"shadows":30,"whites":10,"blacks":-5,
        "toneCurve":{"darks":-10,"rgb":[[0,0],[0.5,0.55],[1,1]],"red":[[0,0],[0.5,0.52],[1,1]]},
        "hsl":{"orange":{"saturation":12,"luminance":5},"blue":{"saturation":-10,"hue":4}},
        "colorGrading":{"shadows":{"hue":220,"saturation":15}},"vibrance":10,
        "texture":15,"clarity":20,
        "effects":{"vignetteAmount":-25,"grainAmount":15}})");
    return s;
}

// The 1:1 region with the halo stages, against BM_FullHaloStages, the
// whole full-size render of the same edit.
void BM_Region1to1HaloStages(benchmark::State &state)
{
    regionBenchmark(state, haloStages(), false);
}

// The halo-stage edit with dehaze, through a stream's cache that already
// holds dehaze's whole-picture light.
void BM_Region1to1HaloStagesDehazeCached(benchmark::State &state)
{
    DevelopSettings settings = haloStages();
    settings.dehaze = 10.0;
    regionBenchmark(state, settings, true);
}

// The typical edit with local work: two masks (a radial one and a brush
// stroke with automatic masking) and a few spots in and around the region,
// one healed from well outside it.
const DevelopSettings &localEdits()
{
    static const DevelopSettings s = pk::bench::settingsFromJson(R"({"whiteBalance":"custom","temperature":6100,"tint":6,
        "exposure":0.35,"contrast":18,"highlights":-40,"shadows":30,
        "hsl":{"orange":{"saturation":12,"luminance":5},"blue":{"saturation":-10,"hue":4}},
        "detail":{"sharpenAmount":40,"luminanceNoise":25},
        "masks":[{"amount":100,"adjust":{"exposure":0.6,"clarity":30},
                  "components":[{"shape":"radial","center":[0.45,0.5],"radiusX":0.2,"radiusY":0.25}]},
                 {"amount":80,"adjust":{"saturation":-30,"shadows":20},
                  "components":[{"shape":"brush","autoMask":true,
                                 "dabs":[{"x":0.48,"y":0.48,"radius":0.02},{"x":0.52,"y":0.5,"radius":0.03}]}]}],
        "spots":[{"mode":"heal","center":[0.5,0.5],"source":[0.3,0.3],"radius":0.01},
                 {"mode":"clone","center":[0.56,0.45],"source":[0.6,0.4],"radius":0.015}]})");
    return s;
}

void BM_Region1to1LocalEdits(benchmark::State &state)
{
    if (localEdits().masks.size() != 2 || localEdits().spots.size() != 2)
        state.SkipWithError("the masks and spots did not parse");
    regionBenchmark(state, localEdits(), false);
}

void BM_FullLocalEdits(benchmark::State &state)
{
    renderBenchmark(state, localEdits(), RenderOptions());
}

void BM_FullHaloStages(benchmark::State &state)
{
    renderBenchmark(state, haloStages(), RenderOptions());
}

void BM_FullPerPixelStages(benchmark::State &state)
{
    renderBenchmark(state, perPixelStages(), RenderOptions());
}

// The early downscale of a preview: 6000 x 4000 to 1500 x 1000.
void BM_EarlyDownscale(benchmark::State &state)
{
    const ImageBuffer &input = pk::bench::noisyGradientPhoto();
    for (auto _ : state) {
        ImageBuffer small = input.scaled(1500, 1000);
        benchmark::DoNotOptimize(small.constData());
    }
}

} // namespace

BENCHMARK(BM_PreviewTypicalEdit)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_PreviewEveryGlobalStage)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_FullTypicalEdit)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(3);
BENCHMARK(BM_FullEveryGlobalStage)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(3);
BENCHMARK(BM_PreviewExposureChangeCached)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_PreviewExposureDrag30)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(3);
BENCHMARK(BM_Region1to1EveryGlobalStage)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(3);
BENCHMARK(BM_Region1to1EveryGlobalStageCached)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_Region1to1PerPixelStages)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_Region1to1HaloStages)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_Region1to1HaloStagesDehazeCached)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_FullHaloStages)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(3);
BENCHMARK(BM_FullPerPixelStages)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(3);
BENCHMARK(BM_Region1to1LocalEdits)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_FullLocalEdits)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(3);
BENCHMARK(BM_EarlyDownscale)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
#define PK_STAGE_BENCHMARK(name) \
    BENCHMARK(name)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()
PK_STAGE_BENCHMARK(BM_Stage01_WhiteBalance);
PK_STAGE_BENCHMARK(BM_Stage02_Lens);
PK_STAGE_BENCHMARK(BM_Stage04_NoiseReduction);
PK_STAGE_BENCHMARK(BM_Stage05_Exposure);
PK_STAGE_BENCHMARK(BM_Stage07_HighlightsShadows);
PK_STAGE_BENCHMARK(BM_Stage08_ToneLut);
PK_STAGE_BENCHMARK(BM_Stage10_ChannelCurves);
PK_STAGE_BENCHMARK(BM_Stage11_Color);
PK_STAGE_BENCHMARK(BM_Stage13_LocalContrast);
PK_STAGE_BENCHMARK(BM_Stage14_Dehaze);
PK_STAGE_BENCHMARK(BM_Stage15_Sharpening);
PK_STAGE_BENCHMARK(BM_Stage16_Geometry);
PK_STAGE_BENCHMARK(BM_Stage17_Vignette);
PK_STAGE_BENCHMARK(BM_Stage18_Grain);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // The source photo is built once before any timing.
    benchmark::DoNotOptimize(pk::bench::noisyGradientPhoto().constData());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
