// The stage table: every stage's "is it needed" test beside its run, in the
// pipeline's fixed order. The driver walks the rows; stageFlags reads the
// tests. A new stage is one row here and one flag in StageFlags.
#include "develop/pipeline/stagetable.h"

#include "develop/settings/developsettings.h"
#include "develop/settings/settingvalues.h"
#include "develop/stages/color.h"
#include "develop/stages/detail.h"
#include "develop/stages/lenscorrections.h"
#include "develop/stages/localcontrast.h"
#include "develop/stages/maskraster.h"
#include "develop/stages/planefilters.h"
#include "develop/stages/spots.h"
#include "develop/stages/tone.h"
#include "develop/stages/whitebalance.h"
#include "image/parallelrows.h"
#include "image/srgb.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

namespace pk::develop {

using pk::image::ImageBuffer;
using stages::LocalMask;
using stages::Plane;

namespace {

// Exposure is applied within the range the settings accept.
constexpr const SettingKey<DevelopSettings> &kExposureRow =
    keyRow(globalKeys, &DevelopSettings::exposure);

// x != 0 holds for NaN too, which is what the flag table wants.
bool nonZero(double x)
{
    return x != 0.0;
}

// A -100..100 settings amount as the -1..1 float a stage reads.
float stageAmount(double value)
{
    return float(unitAmount(value));
}

template <typename Test>
bool anyActiveMask(const DevelopSettings &settings, Test test)
{
    for (const Mask &mask : settings.masks) {
        if (mask.isActive() && test(mask.adjust))
            return true;
    }
    return false;
}

// A local amount plane, or none when no mask sets that amount.
const Plane *planeOrNull(const Plane &plane)
{
    return plane.isEmpty() ? nullptr : &plane;
}

// Masks: every active mask rasterised over the working image, which is also
// the source of automatic masking. A coverage of any other size than one
// value per working pixel leaves that mask out.
bool masksNeeded(const DevelopSettings &s, const SourceFacts &, const RenderOptions &)
{
    return anyActiveMask(s, [](const MaskAdjust &) { return true; });
}

// On a part, masks are laid out over the whole working image and evaluated
// on the part's pixels only; automatic masking reads the whole input.
bool runMasks(ImageBuffer &work, StageContext &c)
{
    const ImageBuffer maskSource = work;
    const bool onPart = !c.part.isNull();
    if (onPart && (!c.wholeInput || c.wholeInput->size() != c.wholeSize || c.part.size() != work.size()))
        return false;
    const QSize size = onPart ? c.wholeSize : work.size();
    const ImageBuffer *source = onPart ? c.wholeInput : &maskSource;
    for (const Mask &mask : c.settings.masks) {
        if (!mask.isActive())
            continue;
        pk::image::FloatVector coverage = rasterizeMask(mask, size, source, c.cancel, c.part);
        if (pk::image::isCancelled(c.cancel))
            return false;
        if (coverage.size() != std::size_t(work.width()) * std::size_t(work.height()))
            continue;
        LocalMask local;
        local.adjust = &mask.adjust;
        local.coverage.width = work.width();
        local.coverage.height = work.height();
        local.coverage.values = std::move(coverage);
        c.localMasks.push_back(std::move(local));
    }
    return true;
}

bool whiteBalanceNeeded(const DevelopSettings &s, const SourceFacts &f, const RenderOptions &)
{
    return s.whiteBalance != WhiteBalanceMode::AsShot
        && (s.temperature != f.asShotTemperature || s.tint != f.asShotTint);
}

stages::WbGains whiteBalanceGainsOf(const StageContext &c)
{
    return stages::whiteBalanceGains(c.facts.asShotTemperature, c.facts.asShotTint, c.settings.temperature,
                                     c.settings.tint);
}

bool runWhiteBalance(ImageBuffer &work, StageContext &c)
{
    stages::applyWhiteBalance(work, whiteBalanceGainsOf(c), c.cancel);
    return true;
}

stages::PixelRowPass whiteBalancePass(const ImageBuffer &, const StageContext &c)
{
    return stages::whiteBalanceRowPass(whiteBalanceGainsOf(c));
}

// lens.distortion belongs to the geometry stage.
bool lensNeeded(const DevelopSettings &s, const SourceFacts &, const RenderOptions &)
{
    return s.lens.removeChromaticAberration || nonZero(s.lens.vignetteAmount)
        || nonZero(s.lens.defringePurpleAmount) || nonZero(s.lens.defringeGreenAmount);
}

bool runLens(ImageBuffer &work, StageContext &c)
{
    const bool onPart = !c.part.isNull();
    if (!onPart && !c.caScales) {
        stages::applyLensCorrections(work, c.settings.lens, c.radiusScale, c.cancel);
        return true;
    }
    if (onPart && c.settings.lens.removeChromaticAberration && !c.caScales)
        return false;
    stages::LensPart part;
    part.whole = onPart ? c.wholeSize : work.size();
    part.offset = onPart ? c.part.topLeft() : QPoint();
    part.scales = c.caScales.value_or(stages::CaScales());
    stages::applyLensCorrections(work, c.settings.lens, c.radiusScale, c.cancel, &part);
    return true;
}

QRect lensReads(const QRect &wanted, const QSize &whole, const StageContext &c)
{
    return stages::lensReadRect(c.settings.lens, c.radiusScale, c.caScales ? &*c.caScales : nullptr, whole,
                                wanted);
}

bool spotsNeeded(const DevelopSettings &s, const SourceFacts &, const RenderOptions &)
{
    return !s.spots.isEmpty();
}

bool runSpots(ImageBuffer &work, StageContext &c)
{
    if (c.part.isNull())
        applySpots(work, c.settings.spots, c.cancel);
    else
        applySpots(work, c.settings.spots, c.cancel, c.wholeSize, c.part.topLeft());
    return true;
}

// Masks read no pixels of the image they are given beyond the place itself.
QRect masksReads(const QRect &wanted, const QSize &, const StageContext &)
{
    return wanted;
}

QRect spotsReads(const QRect &wanted, const QSize &whole, const StageContext &c)
{
    return spotsReadRect(c.settings.spots, whole, wanted);
}

// A local noise amount of either sign switches noise reduction on.
bool noiseNeeded(const DevelopSettings &s, const SourceFacts &, const RenderOptions &o)
{
    return !o.skipDetail
        && (s.detail.luminanceNoise > 0.0 || s.detail.colorNoise > 0.0
            || anyActiveMask(s, [](const MaskAdjust &a) { return nonZero(a.noise); }));
}

bool runNoise(ImageBuffer &work, StageContext &c)
{
    const Plane noise = c.localPlane(&MaskAdjust::noise);
    stages::applyNoiseReduction(work, c.settings.detail, planeOrNull(noise), c.radiusScale, c.fast, c.cancel);
    return true;
}

bool exposureNeeded(const DevelopSettings &s, const SourceFacts &, const RenderOptions &)
{
    return nonZero(s.exposure);
}

bool runExposure(ImageBuffer &work, StageContext &c)
{
    stages::applyExposure(work, clampToRow(c.settings.exposure, kExposureRow), c.cancel);
    return true;
}

stages::PixelRowPass exposurePass(const ImageBuffer &, const StageContext &c)
{
    return stages::exposureRowPass(clampToRow(c.settings.exposure, kExposureRow));
}

bool runLocalLinear(ImageBuffer &work, StageContext &c)
{
    stages::applyLocalLinear(work, c.localMasks, c.cancel);
    return true;
}

bool highlightsShadowsNeeded(const DevelopSettings &s, const SourceFacts &, const RenderOptions &)
{
    return nonZero(s.highlights) || nonZero(s.shadows)
        || anyActiveMask(s, [](const MaskAdjust &a) { return nonZero(a.highlights) || nonZero(a.shadows); });
}

bool runHighlightsShadows(ImageBuffer &work, StageContext &c)
{
    const Plane highlights = c.localPlane(&MaskAdjust::highlights);
    const Plane shadows = c.localPlane(&MaskAdjust::shadows);
    stages::applyHighlightsShadows(work, stageAmount(c.settings.highlights), stageAmount(c.settings.shadows),
                                   planeOrNull(highlights), planeOrNull(shadows), c.radiusScale, c.fast,
                                   c.cancel);
    return true;
}

// The master point curve counts; the channel curves have their own row.
bool toneLutNeeded(const DevelopSettings &s, const SourceFacts &, const RenderOptions &)
{
    const ToneCurve &curve = s.toneCurve;
    return nonZero(s.contrast) || nonZero(s.whites) || nonZero(s.blacks) || nonZero(curve.highlights)
        || nonZero(curve.lights) || nonZero(curve.darks) || nonZero(curve.shadows)
        || !isIdentityCurve(curve.rgb);
}

stages::PixelRowPass highlightsShadowsPass(const ImageBuffer &input, const StageContext &c)
{
    return stages::highlightsShadowsRowPass(input, stageAmount(c.settings.highlights), stageAmount(c.settings.shadows),
                                            c.localPlane(&MaskAdjust::highlights), c.localPlane(&MaskAdjust::shadows),
                                            c.radiusScale, c.fast, c.cancel);
}

bool runToneLut(ImageBuffer &work, StageContext &c)
{
    const stages::ToneLut lut(c.settings.contrast, c.settings.whites, c.settings.blacks,
                              &c.settings.toneCurve);
    stages::applyToneLut(work, lut, nullptr, c.cancel);
    return true;
}

stages::PixelRowPass toneLutPass(const ImageBuffer &, const StageContext &c)
{
    return stages::toneLutRowPass(stages::ToneLut(c.settings.contrast, c.settings.whites, c.settings.blacks,
                                                  &c.settings.toneCurve));
}

bool runLocalTone(ImageBuffer &work, StageContext &c)
{
    stages::applyLocalTone(work, c.localMasks, c.cancel);
    return true;
}

bool channelCurvesNeeded(const DevelopSettings &s, const SourceFacts &, const RenderOptions &)
{
    return !s.toneCurve.channelCurvesAreIdentity();
}

bool runChannelCurves(ImageBuffer &work, StageContext &c)
{
    stages::applyChannelCurves(work, c.settings.toneCurve, c.cancel);
    return true;
}

stages::PixelRowPass channelCurvesPass(const ImageBuffer &, const StageContext &c)
{
    return stages::channelCurvesRowPass(c.settings.toneCurve);
}

bool colorNeeded(const DevelopSettings &s, const SourceFacts &, const RenderOptions &)
{
    return !stages::colorIsNeutral(s);
}

bool runColor(ImageBuffer &work, StageContext &c)
{
    stages::applyColor(work, c.settings, c.cancel);
    return true;
}

stages::PixelRowPass colorPass(const ImageBuffer &, const StageContext &c)
{
    return stages::colorRowPass(c.settings);
}

bool runLocalColor(ImageBuffer &work, StageContext &c)
{
    stages::applyLocalColor(work, c.localMasks, c.cancel);
    return true;
}

bool localContrastNeeded(const DevelopSettings &s, const SourceFacts &, const RenderOptions &)
{
    return nonZero(s.texture) || nonZero(s.clarity)
        || anyActiveMask(s, [](const MaskAdjust &a) { return nonZero(a.texture) || nonZero(a.clarity); });
}

bool runLocalContrast(ImageBuffer &work, StageContext &c)
{
    const Plane texture = c.localPlane(&MaskAdjust::texture);
    const Plane clarity = c.localPlane(&MaskAdjust::clarity);
    stages::applyLocalContrast(work, stageAmount(c.settings.texture), stageAmount(c.settings.clarity),
                               planeOrNull(texture), planeOrNull(clarity), c.radiusScale, c.fast, c.cancel);
    return true;
}

bool dehazeNeeded(const DevelopSettings &s, const SourceFacts &, const RenderOptions &)
{
    return nonZero(s.dehaze) || anyActiveMask(s, [](const MaskAdjust &a) { return nonZero(a.dehaze); });
}

bool runDehaze(ImageBuffer &work, StageContext &c)
{
    const Plane dehaze = c.localPlane(&MaskAdjust::dehaze);
    stages::applyDehaze(work, stageAmount(c.settings.dehaze), planeOrNull(dehaze), c.radiusScale, c.fast,
                        c.cancel, c.dehazeLight ? &*c.dehazeLight : nullptr);
    return true;
}

// A negative local sharpness alone does not switch sharpening on.
bool sharpenNeeded(const DevelopSettings &s, const SourceFacts &, const RenderOptions &o)
{
    return !o.skipDetail
        && (s.detail.sharpenAmount > 0.0
            || anyActiveMask(s, [](const MaskAdjust &a) { return a.sharpness > 0.0; }));
}

// Writes grey whose sRGB encoding is the mask value, so the 8-bit view shows
// the mask itself.
void showEdgeMask(ImageBuffer &work, const Plane &edgeMask)
{
    const std::size_t count = std::min(edgeMask.values.size(), std::size_t(work.pixelCount()));
    float *pixels = work.data();
    const float *values = edgeMask.values.data();
    const int width = work.width();
    pk::image::parallelForRows(work.height(), [&](int begin, int end) {
        const std::size_t first = std::size_t(begin) * std::size_t(width);
        const std::size_t last = std::min(count, std::size_t(end) * std::size_t(width));
        for (std::size_t i = first; i < last; ++i) {
            const float v = pk::image::srgbToLinear(values[i]);
            pixels[i * 3] = v;
            pixels[i * 3 + 1] = v;
            pixels[i * 3 + 2] = v;
        }
    });
}

bool runSharpen(ImageBuffer &work, StageContext &c)
{
    if (!c.maskView) {
        const Plane sharpness = c.localPlane(&MaskAdjust::sharpness);
        stages::applySharpening(work, c.settings.detail, planeOrNull(sharpness), c.radiusScale, c.cancel);
        return true;
    }
    Plane edgeMask;
    stages::applySharpening(work, c.settings.detail, nullptr, c.radiusScale, c.cancel, &edgeMask);
    if (pk::image::isCancelled(c.cancel) || edgeMask.isEmpty())
        return false;
    showEdgeMask(work, edgeMask);
    return true;
}

// The post-crop vignette follows the crop, so the crop tool's view has none.
bool vignetteNeeded(const DevelopSettings &s, const SourceFacts &, const RenderOptions &o)
{
    return nonZero(s.effects.vignetteAmount) && !o.uncropped;
}

bool runVignette(ImageBuffer &result, StageContext &c)
{
    stages::applyVignette(result, c.settings.effects, c.frame, c.cancel, c.effectFields);
    return true;
}

// With fields kept by a stream, the vignette and the grain go over the
// output rows in one sweep.
stages::PixelRowPass vignettePass(const ImageBuffer &result, const StageContext &c)
{
    if (!c.effectFields)
        return {};
    return stages::vignetteRowPass(c.settings.effects, c.frame, result.size(), c.cancel, *c.effectFields);
}

bool grainNeeded(const DevelopSettings &s, const SourceFacts &, const RenderOptions &)
{
    return s.effects.grainAmount > 0.0;
}

bool runGrain(ImageBuffer &result, StageContext &c)
{
    stages::applyGrain(result, c.settings.effects, c.frame, c.cancel, c.effectFields);
    return true;
}

stages::PixelRowPass grainPass(const ImageBuffer &result, const StageContext &c)
{
    if (!c.effectFields)
        return {};
    return stages::grainRowPass(c.settings.effects, c.frame, result.size(), c.cancel, *c.effectFields);
}

// What each stage reads, for telling two renders' stage inputs apart.
void addCurve(StageDigest &d, const PointCurve &curve)
{
    d.add(int(curve.size()));
    for (const QPointF &point : curve)
        d.add(point);
}

void addToneCurve(StageDigest &d, const ToneCurve &c)
{
    for (double v : {c.highlights, c.lights, c.darks, c.shadows, c.shadowSplit, c.midtoneSplit,
                     c.highlightSplit})
        d.add(v);
    for (const PointCurve *curve : {&c.rgb, &c.red, &c.green, &c.blue})
        addCurve(d, *curve);
}

void addDetail(StageDigest &d, const Detail &x)
{
    for (double v : {x.sharpenAmount, x.sharpenRadius, x.sharpenDetail, x.sharpenMasking, x.luminanceNoise,
                     x.luminanceDetail, x.luminanceContrast, x.colorNoise, x.colorDetail, x.colorSmoothness})
        d.add(v);
}

void addWheel(StageDigest &d, const ColorWheel &w)
{
    d.add(w.hue);
    d.add(w.saturation);
    d.add(w.luminance);
}

void addMaskAdjust(StageDigest &d, const MaskAdjust &a)
{
    for (double v : {a.exposure, a.contrast, a.highlights, a.shadows, a.whites, a.blacks, a.temperature,
                     a.tint, a.texture, a.clarity, a.dehaze, a.saturation, a.sharpness, a.noise, a.colorHue,
                     a.colorSaturation})
        d.add(v);
}

// Masks feed every stage after them through their coverage and amounts.
void digestMasks(StageDigest &d, const DevelopSettings &s)
{
    d.add(int(s.masks.size()));
    for (const Mask &mask : s.masks) {
        d.add(mask.enabled);
        d.add(mask.amount);
        addMaskAdjust(d, mask.adjust);
        d.add(int(mask.components.size()));
        for (const MaskComponent &c : mask.components) {
            d.add(c.shape);
            d.add(c.combine);
            d.add(c.invert);
            d.add(c.p0);
            d.add(c.p1);
            d.add(c.center);
            for (double v : {c.radiusX, c.radiusY, c.angle, c.feather, c.density})
                d.add(v);
            d.add(c.autoMask);
            d.add(int(c.dabs.size()));
            for (const BrushDab &dab : c.dabs) {
                for (double v : {dab.x, dab.y, dab.radius, dab.feather, dab.flow})
                    d.add(v);
                d.add(dab.erase);
            }
        }
    }
}

void digestWhiteBalance(StageDigest &d, const DevelopSettings &s)
{
    d.add(s.whiteBalance);
    d.add(s.temperature);
    d.add(s.tint);
}

void digestLens(StageDigest &d, const DevelopSettings &s)
{
    const LensCorrections &l = s.lens;
    d.add(l.removeChromaticAberration);
    for (double v : {l.distortion, l.vignetteAmount, l.vignetteMidpoint, l.defringePurpleAmount,
                     l.defringeGreenAmount, l.defringePurpleHueLow, l.defringePurpleHueHigh,
                     l.defringeGreenHueLow, l.defringeGreenHueHigh})
        d.add(v);
}

void digestSpots(StageDigest &d, const DevelopSettings &s)
{
    d.add(int(s.spots.size()));
    for (const Spot &spot : s.spots) {
        d.add(spot.mode);
        d.add(spot.center);
        d.add(spot.source);
        d.add(spot.radius);
        d.add(spot.feather);
        d.add(spot.opacity);
    }
}

void digestDetail(StageDigest &d, const DevelopSettings &s)
{
    addDetail(d, s.detail);
}

void digestExposure(StageDigest &d, const DevelopSettings &s)
{
    d.add(s.exposure);
}

void digestHighlightsShadows(StageDigest &d, const DevelopSettings &s)
{
    d.add(s.highlights);
    d.add(s.shadows);
}

void digestToneLut(StageDigest &d, const DevelopSettings &s)
{
    d.add(s.contrast);
    d.add(s.whites);
    d.add(s.blacks);
    addToneCurve(d, s.toneCurve);
}

void digestChannelCurves(StageDigest &d, const DevelopSettings &s)
{
    addToneCurve(d, s.toneCurve);
}

void digestColor(StageDigest &d, const DevelopSettings &s)
{
    d.add(s.treatment);
    d.add(s.vibrance);
    d.add(s.saturation);
    for (const HslBand &band : s.hsl) {
        d.add(band.hue);
        d.add(band.saturation);
        d.add(band.luminance);
    }
    for (double v : s.bwMix)
        d.add(v);
    const ColorGrading &g = s.colorGrading;
    for (const ColorWheel *wheel : {&g.shadows, &g.midtones, &g.highlights, &g.global})
        addWheel(d, *wheel);
    d.add(g.blending);
    d.add(g.balance);
    const Calibration &c = s.calibration;
    for (double v : {c.shadowsTint, c.redHue, c.redSaturation, c.greenHue, c.greenSaturation, c.blueHue,
                     c.blueSaturation})
        d.add(v);
}

void digestLocalContrast(StageDigest &d, const DevelopSettings &s)
{
    d.add(s.texture);
    d.add(s.clarity);
}

void digestDehaze(StageDigest &d, const DevelopSettings &s)
{
    d.add(s.dehaze);
}

// How far a pixel reads through a model computed on blocks of factor
// pixels: it takes the two coefficient cells around it (the bilinear
// upsampling, whose cells are those of its own block and one neighbour on
// the side its centre leans to) and each cell the cells within `cells` of it
// (the box passes). Counted from the pixel's place in its block, the far edge
// of the farthest block read is at most (cells + 1) * factor + factor / 2
// pixels away on either side, whole blocks only, so a part laid on the grid
// never reads a block it holds only in part. At a factor of 1 the model is
// applied without upsampling and the reach is cells; the one more pixel the
// formula gives then is a margin.
int reducedReach(double cells, int factor)
{
    return int(std::min((cells + 1.0) * factor + factor / 2, double(1 << 24)));
}

// The halo of guidedFilter at this radius: its block reduction and two box
// passes of the reduced radius, upsampled.
StageHalo guidedHalo(double radius, bool fast)
{
    const stages::GuidedGeometry g = stages::guidedGeometry(radius, fast);
    return {reducedReach(2.0 * g.radius, g.factor), g.factor};
}

StageHalo combine(StageHalo a, StageHalo b)
{
    return {std::max(a.radius, b.radius), std::lcm(a.grid, b.grid)};
}

StageHalo noiseHalo(const StageContext &c)
{
    const Detail &detail = c.settings.detail;
    StageHalo halo;
    // Luminance smoothing always takes the finer reduction.
    halo = guidedHalo(std::max(2.5 * c.radiusScale, 1.0), false);
    const double F = (clampSetting(detail.colorSmoothness, 0.0, 100.0) * 9.0 / 100.0 + 3.0) * c.radiusScale;
    return combine(halo, guidedHalo(std::max(F, 1.0), c.fast));
}

StageHalo highlightsShadowsHalo(const StageContext &c)
{
    return guidedHalo(std::max(24.0 * c.radiusScale, 2.0), c.fast);
}

StageHalo localContrastHalo(const StageContext &c)
{
    return combine(guidedHalo(std::max(40.0 * c.radiusScale, 2.0), c.fast),
                   guidedHalo(std::max(4.0 * c.radiusScale, 1.0), c.fast));
}

// The Gaussian's taps (three sigmas, at least one) and the edge mask's
// one-pixel gradient of the blur.
StageHalo sharpenHalo(const StageContext &c)
{
    const double sigma = c.radiusScale * clampSetting(c.settings.detail.sharpenRadius, 0.5, 3.0);
    return {std::max(1, int(std::ceil(3.0 * std::min(sigma, 1.0e4)))) + 1, 1};
}

// Dehaze reads its reduced dark plane through a 3 x 3 minimum and a guided
// model of radius 4 (two box passes), upsampled: nine cells beyond the two
// around each pixel. Its atmospheric light must come from the whole picture.
StageHalo dehazeHalo(const StageContext &c)
{
    if (!c.dehazeLight)
        return {-1, 1};
    const int q = stages::dehazeBlock(c.radiusScale, c.fast);
    if (q > 512)
        return {-1, 1};
    return {reducedReach(2.0 * 4.0 + 1.0, q), q};
}

using P = StagePhase;
using F = StageFlags;

constexpr std::array<StageRow, 18> kStages {{
    {"masks", P::Prepare, &F::masks, masksNeeded, false, false, runMasks, digestMasks, nullptr, masksReads, nullptr},
    {"whiteBalance", P::Working, &F::whiteBalance, whiteBalanceNeeded, false, true, runWhiteBalance, digestWhiteBalance, nullptr, nullptr, whiteBalancePass},
    {"lens", P::Working, &F::lens, lensNeeded, false, false, runLens, digestLens, nullptr, lensReads, nullptr},
    {"spots", P::Working, &F::spots, spotsNeeded, false, false, runSpots, digestSpots, nullptr, spotsReads, nullptr},
    {"noiseReduction", P::Working, &F::noiseReduction, noiseNeeded, false, false, runNoise, digestDetail, noiseHalo, nullptr, nullptr},
    {"exposure", P::Working, &F::exposure, exposureNeeded, false, true, runExposure, digestExposure, nullptr, nullptr, exposurePass},
    {"localLinear", P::Working, &F::masks, nullptr, true, true, runLocalLinear, nullptr, nullptr, nullptr, nullptr},
    {"highlightsShadows", P::Working, &F::highlightsShadows, highlightsShadowsNeeded, false, false,
     runHighlightsShadows, digestHighlightsShadows, highlightsShadowsHalo, nullptr, highlightsShadowsPass},
    {"toneLut", P::Working, &F::toneLut, toneLutNeeded, false, true, runToneLut, digestToneLut, nullptr, nullptr, toneLutPass},
    {"localTone", P::Working, &F::masks, nullptr, true, true, runLocalTone, nullptr, nullptr, nullptr, nullptr},
    {"channelCurves", P::Working, &F::channelCurves, channelCurvesNeeded, false, true, runChannelCurves, digestChannelCurves, nullptr, nullptr, channelCurvesPass},
    {"color", P::Working, &F::color, colorNeeded, false, true, runColor, digestColor, nullptr, nullptr, colorPass},
    {"localColor", P::Working, &F::masks, nullptr, true, true, runLocalColor, nullptr, nullptr, nullptr, nullptr},
    {"localContrast", P::Working, &F::localContrast, localContrastNeeded, false, false, runLocalContrast, digestLocalContrast, localContrastHalo, nullptr, nullptr},
    {"dehaze", P::Working, &F::dehaze, dehazeNeeded, false, false, runDehaze, digestDehaze, dehazeHalo, nullptr, nullptr},
    {"sharpen", P::Working, &F::sharpen, sharpenNeeded, false, false, runSharpen, digestDetail, sharpenHalo, nullptr, nullptr},
    {"vignette", P::Output, &F::vignette, vignetteNeeded, false, false, runVignette, nullptr, nullptr, nullptr, vignettePass},
    {"grain", P::Output, &F::grain, grainNeeded, false, false, runGrain, nullptr, nullptr, nullptr, grainPass},
}};

} // namespace

Plane StageContext::localPlane(double MaskAdjust::*amount) const
{
    return localMasks.empty() ? Plane() : stages::localAmountPlane(localMasks, amount);
}

std::span<const StageRow> stageTable()
{
    return kStages;
}

StageFlags stageFlags(const DevelopSettings &settings, const SourceFacts &facts, const RenderOptions &options)
{
    StageFlags flags;
    for (const StageRow &row : kStages) {
        if (row.needed)
            flags.*row.flag = row.needed(settings, facts, options);
    }
    return flags;
}

} // namespace pk::develop
