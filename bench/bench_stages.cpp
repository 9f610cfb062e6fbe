// Speed of the develop stages on a 6000 x 4000 image or plane, beside a plain
// parallel copy of the same data as the memory-bandwidth yardstick.
#include "benchphoto.h"
#include "develop/settings/developsettings.h"
#include "develop/stages/color.h"
#include "develop/stages/detail.h"
#include "develop/stages/localadjust.h"
#include "develop/stages/localcontrast.h"
#include "develop/stages/maskraster.h"
#include "develop/stages/planefilters.h"
#include "develop/stages/spots.h"
#include "develop/stages/tone.h"
#include "develop/stages/whitebalance.h"
#include "image/imagebuffer.h"
#include "image/parallelrows.h"
#include "benchmain.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <cmath>
#include <cstring>

using namespace pk::develop::stages;
using pk::image::ImageBuffer;

namespace {

// Times develop stages one at a time through Google Benchmark, so that each figure can be set
// against the copy benchmarks at the top. Stages that change their input in place get a new
// private copy per iteration, made while the clock is stopped; code that only reads, such as the
// guided filter, the mask rasterizer and the source search, works straight from shared or prepared
// input. The shared inputs are built once and handed out as const references, so no benchmark may
// alter them. Results pass through DoNotOptimize, which keeps the compiler from dropping the work.
// The registrations at the end decide what runs and in which unit it is reported.
constexpr int kWidth = pk::bench::kPhotoWidth;
constexpr int kHeight = pk::bench::kPhotoHeight;

const Plane &sourcePlane()
{
    // Built on the first call and kept for the process. The callers reach it before their loop or
    // with the timer paused, so the encoding of the photo is not counted in whichever plane
    // benchmark happens to run first.
    static const Plane plane = encodedNormPlane(pk::bench::noisyGradientPhoto(), nullptr);
    return plane;
}

// A private copy of the source image made outside the timed region.
ImageBuffer freshImage(benchmark::State &state)
{
    // PauseTiming is only valid while the benchmark loop is running, so this helper must be called
    // from inside the loop body, not before it.
    state.PauseTiming();
    ImageBuffer image = pk::bench::noisyGradientPhoto();
    // Detaching here forces the private pixels to exist before the clock restarts. Without it, the
    // first write of the stage could pay for the copy and the figure would mix the two.
    image.detach();
    state.ResumeTiming();
    return image;
}

void BM_ParallelCopyImage(benchmark::State &state)
{
    const ImageBuffer &src = pk::bench::noisyGradientPhoto();
    // The destination is allocated once and reused, so after the first pass the loop measures
    // moving the data rather than obtaining memory.
    ImageBuffer dst(kWidth, kHeight);
    for (auto _ : state) {
        pk::bench::parallelCopy(src, dst);
        benchmark::DoNotOptimize(dst.constData());
    }
}

void BM_ParallelCopyPlane(benchmark::State &state)
{
    const Plane &src = sourcePlane();
    Plane dst(kWidth, kHeight);
    for (auto _ : state) {
        // Each worker gets a half-open range of rows and copies it with a single memcpy, which
        // relies on the rows of a Plane lying back to back without padding. The ranges do not
        // overlap, so the workers need no locking. Over all ranges this moves 6000 * 4000 floats
        // of 4 bytes, 96 MB.
        pk::image::parallelForRows(kHeight, [&](int begin, int end) {
            std::memcpy(dst.row(begin), src.row(begin), std::size_t(end - begin) * kWidth * sizeof(float));
        });
        benchmark::DoNotOptimize(dst.values.data());
    }
}

// The copy into a freshly allocated plane: what any filter pays for a new
// full-size plane before it computes anything.
void BM_AllocatingCopyPlane(benchmark::State &state)
{
    const Plane &src = sourcePlane();
    for (auto _ : state) {
        // Declared inside the loop on purpose: construction and destruction of the plane are timed
        // too. The gap to BM_ParallelCopyPlane is the price of a new plane.
        Plane dst(kWidth, kHeight);
        pk::image::parallelForRows(kHeight, [&](int begin, int end) {
            std::memcpy(dst.row(begin), src.row(begin), std::size_t(end - begin) * kWidth * sizeof(float));
        });
        benchmark::DoNotOptimize(dst.values.data());
    }
}

void BM_GuidedFilterR40(benchmark::State &state)
{
    const Plane &src = sourcePlane();
    for (auto _ : state) {
        // The filter leaves its source alone and returns a new plane, so no copy is needed between
        // iterations. Its time includes the result's memory, which makes BM_AllocatingCopyPlane
        // the fitting yardstick rather than the copy into a reused plane.
        Plane out = guidedFilter(src, 40.0, 0.01f, false, nullptr);
        benchmark::DoNotOptimize(out.values.data());
    }
}

void BM_BoxBlurR10(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        // The blur works in place, so every iteration starts from the unblurred plane; otherwise
        // each round would blur the result of the one before.
        Plane plane = sourcePlane();
        state.ResumeTiming();
        boxBlur(plane, 10, nullptr);
        benchmark::DoNotOptimize(plane.values.data());
    }
}

void BM_GaussianBlurSigma1_5(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        Plane plane = sourcePlane();
        state.ResumeTiming();
        gaussianBlur(plane, 1.5, nullptr);
        benchmark::DoNotOptimize(plane.values.data());
    }
}

void BM_WhiteBalance(benchmark::State &state)
{
    for (auto _ : state) {
        ImageBuffer image = freshImage(state);
        // The gains are worked out inside the timed region, from 5500 and tint 0 to 6500 and tint
        // 10, so the figure covers both the gains and their application to the pixels.
        applyWhiteBalance(image, whiteBalanceGains(5500.0, 0.0, 6500.0, 10.0), nullptr);
        benchmark::DoNotOptimize(image.constData());
    }
}

// A curve with all four region sliders set and no channel left as a straight identity: at input
// 0.5 red gives 0.55 and green 0.48, while blue is narrowed to 0.03 to 0.97. The points are listed
// by rising x. The tone and per-pixel benchmarks share it, so a change here shifts all of their
// figures.
pk::develop::ToneCurve benchCurve()
{
    pk::develop::ToneCurve curve;
    curve.highlights = -20.0;
    curve.lights = 10.0;
    curve.darks = -10.0;
    curve.shadows = 15.0;
    curve.rgb = {QPointF(0, 0.02), QPointF(0.3, 0.25), QPointF(0.7, 0.78), QPointF(1, 1)};
    curve.red = {QPointF(0, 0), QPointF(0.5, 0.55), QPointF(1, 1)};
    curve.green = {QPointF(0, 0), QPointF(0.5, 0.48), QPointF(1, 1)};
    curve.blue = {QPointF(0, 0.03), QPointF(1, 0.97)};
    return curve;
}

// Every tone slider plus the master and red, green and blue curves: exposure,
// highlights and shadows, the tone table and the channel curves.
void BM_ToneAll(benchmark::State &state)
{
    const pk::develop::ToneCurve curve = benchCurve();
    for (auto _ : state) {
        ImageBuffer image = freshImage(state);
        applyExposure(image, 0.7, nullptr);
        applyHighlightsShadows(image, -0.6f, 0.4f, nullptr, nullptr, 1.0, false, nullptr);
        // Built anew per iteration, so the table's cost is part of this figure. BM_ToneLutBuild
        // times the same construction with the same arguments alone, which lets the two be
        // separated.
        const ToneLut lut(25.0, 15.0, -10.0, &curve);
        applyToneLut(image, lut, nullptr, nullptr);
        applyChannelCurves(image, curve, nullptr);
        benchmark::DoNotOptimize(image.constData());
    }
}

void BM_ToneLutBuild(benchmark::State &state)
{
    const pk::develop::ToneCurve curve = benchCurve();
    for (auto _ : state) {
        const ToneLut lut(25.0, 15.0, -10.0, &curve);
        benchmark::DoNotOptimize(lut.table().data());
    }
}

// HSL in all three tables, colour grading and vibrance in one colour pass.
void BM_ColorHslGradingVibrance(benchmark::State &state)
{
    pk::develop::DevelopSettings settings;
    // Three different HSL entries each move a different property, so hue, saturation and luminance
    // all have work to do in the one applyColor call.
    settings.hsl[0].hue = 20.0;
    settings.hsl[2].saturation = -30.0;
    settings.hsl[5].luminance = 25.0;
    settings.colorGrading.shadows = {220.0, 30.0, -10.0};
    settings.colorGrading.highlights = {40.0, 20.0, 5.0};
    settings.vibrance = 35.0;
    for (auto _ : state) {
        ImageBuffer image = freshImage(state);
        applyColor(image, settings, nullptr);
        benchmark::DoNotOptimize(image.constData());
    }
}

// The tone table, channel curves and colour of a preview (1500 x 1000): one
// sweep over the rows per stage, against the one sweep that the render runs
// them in when they follow each other (same results; the ratio is the gain).
struct PerPixelRun
{
    pk::develop::DevelopSettings settings;
    ImageBuffer input;
};

// Both per-pixel benchmarks take their settings and pixels from this one object, built on first
// use; their ratio means something only as long as neither has inputs of its own.
const PerPixelRun &perPixelRun()
{
    static const PerPixelRun run = [] {
        PerPixelRun r;
        r.settings.contrast = 18.0;
        r.settings.toneCurve = benchCurve();
        r.settings.hsl[1].saturation = 12.0;
        r.settings.hsl[1].luminance = 5.0;
        r.settings.hsl[5].saturation = -10.0;
        r.settings.hsl[5].hue = 4.0;
        r.settings.colorGrading.shadows = {220.0, 15.0, 0.0};
        r.settings.vibrance = 10.0;
        // A sixteenth of the photo's pixels (1.5 instead of 24 million) at the same 3:2 shape.
        r.input = pk::bench::noisyGradientPhoto().scaled(1500, 1000);
        return r;
    }();
    return run;
}

// The preview's counterpart of freshImage, with the same rule: call it only inside the benchmark
// loop.
ImageBuffer freshPreview(benchmark::State &state)
{
    state.PauseTiming();
    ImageBuffer image = perPixelRun().input;
    image.detach();
    state.ResumeTiming();
    return image;
}

void BM_PerPixelRunSweepPerStage(benchmark::State &state)
{
    const pk::develop::DevelopSettings &s = perPixelRun().settings;
    for (auto _ : state) {
        ImageBuffer image = freshPreview(state);
        // The table is built inside the loop here and in BM_PerPixelRunOneSweep alike, so the
        // setup weighs on both sides and the difference comes from how the rows are swept.
        applyToneLut(image, ToneLut(s.contrast, s.whites, s.blacks, &s.toneCurve), nullptr, nullptr);
        applyChannelCurves(image, s.toneCurve, nullptr);
        applyColor(image, s, nullptr);
        benchmark::DoNotOptimize(image.constData());
    }
}

void BM_PerPixelRunOneSweep(benchmark::State &state)
{
    const pk::develop::DevelopSettings &s = perPixelRun().settings;
    for (auto _ : state) {
        ImageBuffer image = freshPreview(state);
        // The passes are listed in the order in which BM_PerPixelRunSweepPerStage calls its
        // stages; each pass takes the previous one's output, so another order would compute a
        // different picture. The ToneLut temporary lives until the end of this whole statement,
        // and so outlasts the sweep.
        runRowPasses(image,
                     {toneLutRowPass(ToneLut(s.contrast, s.whites, s.blacks, &s.toneCurve)),
                      channelCurvesRowPass(s.toneCurve), colorRowPass(s)},
                     nullptr);
        benchmark::DoNotOptimize(image.constData());
    }
}

void BM_NoiseReductionLuminanceAndColour(benchmark::State &state)
{
    pk::develop::Detail detail;
    // Luminance and colour noise are both set, so the figure is their joint cost and cannot be
    // split between them.
    detail.luminanceNoise = 40.0;
    detail.colorNoise = 25.0;
    for (auto _ : state) {
        ImageBuffer image = freshImage(state);
        applyNoiseReduction(image, detail, nullptr, 1.0, false, nullptr);
        benchmark::DoNotOptimize(image.constData());
    }
}

void BM_Sharpening(benchmark::State &state)
{
    pk::develop::Detail detail;
    detail.sharpenAmount = 60.0;
    detail.sharpenRadius = 1.0;
    detail.sharpenDetail = 25.0;
    detail.sharpenMasking = 20.0;
    for (auto _ : state) {
        ImageBuffer image = freshImage(state);
        applySharpening(image, detail, nullptr, 1.0, nullptr);
        benchmark::DoNotOptimize(image.constData());
    }
}

// Wraps one component in a mask with a nonzero exposure. The rasterizing benchmarks use only the
// coverage that comes out; BM_LocalLinearOneMask also applies the adjustment.
pk::develop::Mask maskWith(pk::develop::MaskComponent component)
{
    pk::develop::Mask mask;
    mask.components.append(component);
    mask.adjust.exposure = 0.5;
    return mask;
}

void BM_MaskRadial(benchmark::State &state)
{
    pk::develop::MaskComponent c;
    c.shape = pk::develop::MaskShape::Radial;
    c.center = QPointF(0.45, 0.55);
    c.radiusX = 0.3;
    c.radiusY = 0.2;
    c.angle = 20.0;
    c.feather = 60.0;
    const pk::develop::Mask mask = maskWith(c);
    for (auto _ : state) {
        // The coverage is a new full-size vector in each iteration, so its allocation is timed
        // along with the rasterizing.
        pk::image::FloatVector coverage = pk::develop::rasterizeMask(mask, QSize(kWidth, kHeight), nullptr, nullptr);
        benchmark::DoNotOptimize(coverage.data());
    }
}

void BM_MaskLinear(benchmark::State &state)
{
    pk::develop::MaskComponent c;
    c.shape = pk::develop::MaskShape::Linear;
    c.p0 = QPointF(0.2, 0.1);
    c.p1 = QPointF(0.6, 0.7);
    const pk::develop::Mask mask = maskWith(c);
    for (auto _ : state) {
        pk::image::FloatVector coverage = pk::develop::rasterizeMask(mask, QSize(kWidth, kHeight), nullptr, nullptr);
        benchmark::DoNotOptimize(coverage.data());
    }
}

// A stroke of 200 overlapping dabs of radius 0.02 across the picture.
void BM_MaskBrush200Dabs(benchmark::State &state)
{
    pk::develop::MaskComponent c;
    c.shape = pk::develop::MaskShape::Brush;
    // The dabs advance 0.004 in x, from 0.1 to 0.896, while y swings between about 0.3 and 0.7.
    // One step moves y by at most 0.01, so neighbouring centres stay closer than the radius of
    // 0.02 and most covered pixels are visited by several dabs.
    for (int i = 0; i < 200; ++i) {
        pk::develop::BrushDab dab;
        dab.x = 0.1 + 0.8 * i / 200.0;
        dab.y = 0.5 + 0.2 * std::sin(i * 0.05);
        dab.radius = 0.02;
        dab.feather = 50.0;
        dab.flow = 60.0;
        c.dabs.append(dab);
    }
    const pk::develop::Mask mask = maskWith(c);
    for (auto _ : state) {
        pk::image::FloatVector coverage = pk::develop::rasterizeMask(mask, QSize(kWidth, kHeight), nullptr, nullptr);
        benchmark::DoNotOptimize(coverage.data());
    }
}

// One local stage (exposure, temperature and tint) for one radial mask.
void BM_LocalLinearOneMask(benchmark::State &state)
{
    pk::develop::MaskComponent c;
    c.shape = pk::develop::MaskShape::Radial;
    c.radiusX = 0.35;
    c.radiusY = 0.35;
    pk::develop::Mask mask = maskWith(c);
    mask.adjust.temperature = 20.0;
    std::vector<LocalMask> masks(1);
    // Only a pointer is stored, so mask must outlive masks and stay in place while the loop runs.
    masks[0].adjust = &mask.adjust;
    // Rasterized once, ahead of the loop: only the application of the adjustment is timed, as the
    // cost of the mask itself is measured by BM_MaskRadial.
    const pk::image::FloatVector coverage = pk::develop::rasterizeMask(mask, QSize(kWidth, kHeight), nullptr, nullptr);
    // The Plane constructor sets the dimensions, then the values are replaced. The coverage was
    // rasterized at the same kWidth x kHeight, which keeps the value count in step with those
    // dimensions.
    masks[0].coverage = Plane(kWidth, kHeight);
    masks[0].coverage.values = coverage;
    for (auto _ : state) {
        ImageBuffer image = freshImage(state);
        applyLocalLinear(image, masks, nullptr);
        benchmark::DoNotOptimize(image.constData());
    }
}

void BM_ClarityAndTexture(benchmark::State &state)
{
    for (auto _ : state) {
        ImageBuffer image = freshImage(state);
        applyLocalContrast(image, 0.3f, 0.4f, nullptr, nullptr, 1.0, false, nullptr);
        benchmark::DoNotOptimize(image.constData());
    }
}

void BM_Dehaze(benchmark::State &state)
{
    for (auto _ : state) {
        ImageBuffer image = freshImage(state);
        applyDehaze(image, 0.4f, nullptr, 1.0, false, nullptr);
        benchmark::DoNotOptimize(image.constData());
    }
}

void BM_Heal100Spots(benchmark::State &state)
{
    QList<pk::develop::Spot> spots;
    for (int i = 0; i < 100; ++i) {
        pk::develop::Spot spot;
        spot.mode = pk::develop::SpotMode::Heal;
        // A 10 x 10 grid: i = 37 is column 7, row 3, with its centre at (0.68, 0.32) and its
        // source at (0.71, 0.34). The last source is at (0.89, 0.88), so all of them lie within
        // the picture, and a spacing of 0.09 against a radius of 0.01 keeps the spots apart.
        spot.center = QPointF(0.05 + 0.09 * (i % 10), 0.05 + 0.09 * (i / 10));
        spot.source = QPointF(spot.center.x() + 0.03, spot.center.y() + 0.02);
        spot.radius = 0.01;
        spots.append(spot);
    }
    for (auto _ : state) {
        ImageBuffer image = freshImage(state);
        pk::develop::applySpots(image, spots, nullptr);
        benchmark::DoNotOptimize(image.constData());
    }
}

void BM_AutoSpotSource(benchmark::State &state)
{
    const ImageBuffer &image = pk::bench::noisyGradientPhoto();
    for (auto _ : state) {
        // The search only reads the image, so all iterations use the shared photo and ask for the
        // same spot; the returned point is the sole result to keep alive.
        const QPointF source = pk::develop::autoSpotSource(image, QPointF(0.4, 0.6), 0.01);
        benchmark::DoNotOptimize(source);
    }
}

} // namespace

// The stages spread work over threads, so MeasureProcessCPUTime counts the CPU time of the whole
// process rather than of the main thread alone. UseRealTime makes wall-clock time decide the
// number of iterations. CPU time well above wall time shows that the work ran in parallel.
BENCHMARK(BM_ParallelCopyImage)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_ParallelCopyPlane)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_AllocatingCopyPlane)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_GuidedFilterR40)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_BoxBlurR10)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_GaussianBlurSigma1_5)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_WhiteBalance)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_ToneAll)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_ToneLutBuild)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_ColorHslGradingVibrance)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_PerPixelRunSweepPerStage)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_PerPixelRunOneSweep)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_NoiseReductionLuminanceAndColour)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_Sharpening)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_MaskRadial)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_MaskLinear)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_MaskBrush200Dabs)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_LocalLinearOneMask)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_ClarityAndTexture)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_Dehaze)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_Heal100Spots)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_AutoSpotSource)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->UseRealTime();

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return pk::bench::runBenchmarks(argc, argv);
}
