// The render driver: stage selection, the early downscale, mask rasterising,
// the fixed stage order, geometry and the post-crop effects, with the cancel
// flag read at every hand-over so that abandoned work never leaves the call.
#include "develop/pipeline/render.h"

#include "develop/pipeline/geometry.h"
#include "develop/pipeline/geometryplan.h"
#include "develop/settings/developsettings.h"
#include "develop/settings/settingvalues.h"
#include "develop/stages/color.h"
#include "develop/stages/detail.h"
#include "develop/stages/effects.h"
#include "develop/stages/lenscorrections.h"
#include "develop/stages/localadjust.h"
#include "develop/stages/localcontrast.h"
#include "develop/stages/maskraster.h"
#include "develop/stages/spots.h"
#include "develop/stages/tone.h"
#include "develop/stages/whitebalance.h"
#include "image/srgb.h"

#include <QImage>

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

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

// lround for sizes and offsets: never converts a non-finite or out-of-range
// value to int.
int roundToInt(double value)
{
    if (!std::isfinite(value))
        return 0;
    return int(std::lround(std::clamp(value, -double(1 << 30), double(1 << 30))));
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

} // namespace

StageFlags stageFlags(const DevelopSettings &settings, const SourceFacts &facts,
                      const RenderOptions &options)
{
    StageFlags f;
    f.whiteBalance = settings.whiteBalance != WhiteBalanceMode::AsShot
        && (settings.temperature != facts.asShotTemperature || settings.tint != facts.asShotTint);
    f.lens = settings.lens.removeChromaticAberration || nonZero(settings.lens.vignetteAmount)
        || nonZero(settings.lens.defringePurpleAmount) || nonZero(settings.lens.defringeGreenAmount);
    f.spots = !settings.spots.isEmpty();
    f.masks = anyActiveMask(settings, [](const MaskAdjust &) { return true; });
    f.noiseReduction = !options.skipDetail
        && (settings.detail.luminanceNoise > 0.0 || settings.detail.colorNoise > 0.0
            || anyActiveMask(settings, [](const MaskAdjust &a) { return nonZero(a.noise); }));
    f.exposure = nonZero(settings.exposure);
    f.highlightsShadows = nonZero(settings.highlights) || nonZero(settings.shadows)
        || anyActiveMask(settings, [](const MaskAdjust &a) {
               return nonZero(a.highlights) || nonZero(a.shadows);
           });
    const ToneCurve &curve = settings.toneCurve;
    f.toneLut = nonZero(settings.contrast) || nonZero(settings.whites) || nonZero(settings.blacks)
        || nonZero(curve.highlights) || nonZero(curve.lights) || nonZero(curve.darks)
        || nonZero(curve.shadows) || !isIdentityCurve(curve.rgb);
    f.channelCurves = !curve.channelCurvesAreIdentity();
    f.color = !stages::colorIsNeutral(settings);
    f.localContrast = nonZero(settings.texture) || nonZero(settings.clarity)
        || anyActiveMask(settings, [](const MaskAdjust &a) {
               return nonZero(a.texture) || nonZero(a.clarity);
           });
    f.dehaze = nonZero(settings.dehaze)
        || anyActiveMask(settings, [](const MaskAdjust &a) { return nonZero(a.dehaze); });
    f.sharpen = !options.skipDetail
        && (settings.detail.sharpenAmount > 0.0
            || anyActiveMask(settings, [](const MaskAdjust &a) { return a.sharpness > 0.0; }));
    f.vignette = nonZero(settings.effects.vignetteAmount) && !options.uncropped;
    f.grain = settings.effects.grainAmount > 0.0;
    return f;
}

ImageBuffer runPipeline(const ImageBuffer &image, const SourceFacts &facts,
                        const DevelopSettings &settings, const RenderOptions &options, int mode)
{
    pk::image::CancelFlag cancel = options.cancel;
    if (image.isNull() || pk::image::isCancelled(cancel))
        return {};

    const bool maskView = mode == 1;
    StageFlags flags = stageFlags(settings, facts, options);
    if (maskView) {
        flags.sharpen = true;
        flags.vignette = false;
        flags.grain = false;
    }

    ImageBuffer work = image;
    double radiusScale = facts.scale > 0.0 ? facts.scale : 1.0;

    const bool anyStage = flags.whiteBalance || flags.lens || flags.spots || flags.masks
        || flags.noiseReduction || flags.exposure || flags.highlightsShadows || flags.toneLut
        || flags.channelCurves || flags.color || flags.localContrast || flags.dehaze
        || flags.sharpen;

    if (anyStage) {
        // Early downscale: when the output is well below the photo's planned
        // size, every stage runs on a reduced copy.
        const QSize target = options.targetSize;
        if (target.width() > 0 && target.height() > 0) {
            const QSize planned = planGeometry(image.size(), settings, options.uncropped).outputSize();
            const double r = std::min(double(target.width()) / std::max(1, planned.width()),
                                      double(target.height()) / std::max(1, planned.height()));
            if (r < 0.9) {
                const int width = std::max(1, roundToInt(image.width() * r));
                const int height = std::max(1, roundToInt(image.height() * r));
                work = image.scaled(width, height);
                if (work.isNull())
                    return {};
                radiusScale *= double(width) / double(image.width());
            }
        }
        if (pk::image::isCancelled(cancel))
            return {};

        std::vector<LocalMask> localMasks;
        if (flags.masks) {
            const ImageBuffer maskSource = work;
            for (const Mask &mask : settings.masks) {
                if (!mask.isActive())
                    continue;
                pk::image::FloatVector coverage = rasterizeMask(mask, work.size(), &maskSource, cancel);
                if (pk::image::isCancelled(cancel))
                    return {};
                if (coverage.size() != std::size_t(work.width()) * std::size_t(work.height()))
                    continue;
                LocalMask local;
                local.adjust = &mask.adjust;
                local.coverage.width = work.width();
                local.coverage.height = work.height();
                local.coverage.values = std::move(coverage);
                localMasks.push_back(std::move(local));
            }
        }
        const bool hasLocal = !localMasks.empty();
        auto localPlane = [&](double MaskAdjust::*amount) {
            return hasLocal ? stages::localAmountPlane(localMasks, amount) : Plane();
        };
        const bool fast = options.fast;

        if (flags.whiteBalance && !pk::image::isCancelled(cancel)) {
            stages::applyWhiteBalance(work,
                                      stages::whiteBalanceGains(facts.asShotTemperature, facts.asShotTint,
                                                                settings.temperature, settings.tint),
                                      cancel);
        }
        if (flags.lens && !pk::image::isCancelled(cancel))
            stages::applyLensCorrections(work, settings.lens, radiusScale, cancel);
        if (flags.spots && !pk::image::isCancelled(cancel))
            applySpots(work, settings.spots, cancel);
        if (flags.noiseReduction && !pk::image::isCancelled(cancel)) {
            const Plane noise = localPlane(&MaskAdjust::noise);
            stages::applyNoiseReduction(work, settings.detail, planeOrNull(noise), radiusScale, fast,
                                        cancel);
        }
        if (flags.exposure && !pk::image::isCancelled(cancel))
            stages::applyExposure(work, clampToRow(settings.exposure, kExposureRow), cancel);
        if (hasLocal && !pk::image::isCancelled(cancel))
            stages::applyLocalLinear(work, localMasks, cancel);
        if (flags.highlightsShadows && !pk::image::isCancelled(cancel)) {
            const Plane highlights = localPlane(&MaskAdjust::highlights);
            const Plane shadows = localPlane(&MaskAdjust::shadows);
            stages::applyHighlightsShadows(work, stageAmount(settings.highlights),
                                           stageAmount(settings.shadows), planeOrNull(highlights),
                                           planeOrNull(shadows), radiusScale, fast, cancel);
        }
        if (flags.toneLut && !pk::image::isCancelled(cancel)) {
            const stages::ToneLut lut(settings.contrast, settings.whites, settings.blacks,
                                      &settings.toneCurve);
            stages::applyToneLut(work, lut, nullptr, cancel);
        }
        if (hasLocal && !pk::image::isCancelled(cancel))
            stages::applyLocalTone(work, localMasks, cancel);
        if (flags.channelCurves && !pk::image::isCancelled(cancel))
            stages::applyChannelCurves(work, settings.toneCurve, cancel);
        if (flags.color && !pk::image::isCancelled(cancel))
            stages::applyColor(work, settings, cancel);
        if (hasLocal && !pk::image::isCancelled(cancel))
            stages::applyLocalColor(work, localMasks, cancel);
        if (flags.localContrast && !pk::image::isCancelled(cancel)) {
            const Plane texture = localPlane(&MaskAdjust::texture);
            const Plane clarity = localPlane(&MaskAdjust::clarity);
            stages::applyLocalContrast(work, stageAmount(settings.texture), stageAmount(settings.clarity),
                                       planeOrNull(texture), planeOrNull(clarity), radiusScale, fast,
                                       cancel);
        }
        if (flags.dehaze && !pk::image::isCancelled(cancel)) {
            const Plane dehaze = localPlane(&MaskAdjust::dehaze);
            stages::applyDehaze(work, stageAmount(settings.dehaze), planeOrNull(dehaze), radiusScale, fast,
                                cancel);
        }
        if (flags.sharpen && !pk::image::isCancelled(cancel)) {
            if (maskView) {
                Plane edgeMask;
                stages::applySharpening(work, settings.detail, nullptr, radiusScale, cancel, &edgeMask);
                if (pk::image::isCancelled(cancel) || edgeMask.isEmpty())
                    return {};
                // Grey whose sRGB encoding is the mask value, so the 8-bit view
                // shows the mask itself.
                const std::size_t count = std::min(edgeMask.values.size(),
                                                   std::size_t(work.pixelCount()));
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
            } else {
                const Plane sharpness = localPlane(&MaskAdjust::sharpness);
                stages::applySharpening(work, settings.detail, planeOrNull(sharpness), radiusScale,
                                        cancel);
            }
        }
        if (pk::image::isCancelled(cancel))
            return {};
    }

    GeometryRequest request;
    request.targetSize = options.targetSize;
    request.region = options.region;
    request.uncropped = options.uncropped;
    request.fast = options.fast;
    request.cancel = cancel;
    ImageBuffer result = applyGeometry(work, settings, request);
    if (result.isNull() || pk::image::isCancelled(cancel))
        return {};

    if (flags.vignette || flags.grain) {
        const QRectF region = options.region;
        stages::OutputFrame frame;
        if (region.isValid()) {
            frame.fullSize = QSize(
                std::max(1, roundToInt(result.width() / std::max(region.width(), 1e-6))),
                std::max(1, roundToInt(result.height() / std::max(region.height(), 1e-6))));
            frame.offset = QPoint(roundToInt(region.x() * frame.fullSize.width()),
                                  roundToInt(region.y() * frame.fullSize.height()));
        } else {
            frame.fullSize = result.size();
        }
        const QSize workOutput = planGeometry(work.size(), settings, options.uncropped).outputSize();
        frame.scale = frame.fullSize.width() * radiusScale / std::max(1, workOutput.width());
        work = ImageBuffer();

        if (flags.vignette)
            stages::applyVignette(result, settings.effects, frame, cancel);
        if (flags.grain && !pk::image::isCancelled(cancel))
            stages::applyGrain(result, settings.effects, frame, cancel);
        if (pk::image::isCancelled(cancel))
            return {};
    }
    return result;
}

ImageBuffer render(const ImageBuffer &image, const SourceFacts &facts,
                   const DevelopSettings &settings, const RenderOptions &options)
{
    return runPipeline(image, facts, settings, options, 0);
}

QImage renderPreview(const ImageBuffer &image, const SourceFacts &facts,
                     const DevelopSettings &settings, const RenderOptions &options)
{
    const ImageBuffer result = runPipeline(image, facts, settings, options, 1);
    if (result.isNull())
        return QImage();
    return result.toQImage();
}

} // namespace pk::develop
