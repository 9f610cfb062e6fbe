// The render driver: stage selection, the early downscale, mask rasterising,
// the fixed stage order, geometry and the post-crop effects, with the cancel
// flag read at every hand-over so that abandoned work never leaves the call.
#include "develop/pipeline/render.h"

#include "develop/pipeline/geometry.h"
#include "develop/pipeline/geometryplan.h"
#include "develop/pipeline/stagetable.h"
#include "develop/settings/developsettings.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <span>

namespace pk::develop {

using pk::image::ImageBuffer;

namespace {

// lround for sizes and offsets: never converts a non-finite or out-of-range
// value to int.
int roundToInt(double value)
{
    if (!std::isfinite(value))
        return 0;
    return int(std::lround(std::clamp(value, -double(1 << 30), double(1 << 30))));
}

} // namespace

ImageBuffer runPipeline(const ImageBuffer &image, const SourceFacts &facts,
                        const DevelopSettings &settings, const RenderOptions &options, int mode)
{
    pk::image::CancelFlag cancel = options.cancel;
    if (image.isNull() || pk::image::isCancelled(cancel))
        return {};

    StageContext context(settings, facts);
    context.maskView = mode == 1;
    context.fast = options.fast;
    context.cancel = cancel;
    context.radiusScale = facts.scale > 0.0 ? facts.scale : 1.0;

    StageFlags flags = stageFlags(settings, facts, options);
    if (context.maskView) {
        flags.sharpen = true;
        flags.vignette = false;
        flags.grain = false;
    }

    const std::span<const StageRow> table = stageTable();
    const bool anyStage = std::any_of(table.begin(), table.end(), [&](const StageRow &row) {
        return row.phase != StagePhase::Output && flags.*row.flag;
    });

    ImageBuffer work = image;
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
                context.radiusScale *= double(width) / double(image.width());
            }
        }
        if (pk::image::isCancelled(cancel))
            return {};

        for (const StageRow &row : table) {
            if (row.phase == StagePhase::Output || pk::image::isCancelled(cancel))
                continue;
            if (stageRuns(row, flags, !context.localMasks.empty()) && !row.run(work, context))
                return {};
        }
        if (pk::image::isCancelled(cancel))
            return {};
        context.localMasks.clear();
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
        stages::OutputFrame &frame = context.frame;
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
        frame.scale = frame.fullSize.width() * context.radiusScale / std::max(1, workOutput.width());
        work = ImageBuffer();

        for (const StageRow &row : table) {
            if (row.phase != StagePhase::Output || pk::image::isCancelled(cancel))
                continue;
            if (stageRuns(row, flags, false) && !row.run(result, context))
                return {};
        }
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
